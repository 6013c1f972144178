// VnROSManager (class id VMRM): the debug and editor overlay. It owns the
// overlay font and the text operations the whole engine draws its debug text
// with (screen text and text at a projected world point), five timed message
// lines, the safe-frame guides and the debug-mode switch that marks the
// application's title. It is the engine's overlay seam while it is open.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSceneServices.h"

class VnDefMaterialNode;
class VnDefTextureNode;
class VnInputDevice;
class VnROSOverlayWindow;
class VnROSMouseWindow;
class VnROSTextureWindow;
class VnROSStatsWindow;
class VnROSFpsHistogramWindow;
class VnROSRawStatsWindow;
class VnROSOutputWindow;
class VnROSMenuWindow;
class VnSgCameraNode;
class VnSgSceneNode;
class VnSgWindowNode;
class VnTweekerRootPanel;
class VnROSTweekerNode;

// One timed message at a fixed place on the screen.
class VnROSMessageLine
{
public:
    VnROSMessageLine() = default;
    // Shows the text again for the display time.
    void SetText(const char* pcText);
    // Draws the text faded by the time left (nothing once it has run out).
    void Draw();

    VnString m_text;
    uint32_t m_uiColour = 0xFFFFFFFFu;
    float m_fTimeLeft = 0.0f;
    float m_fDisplayTime = 1.0f;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    uint32_t m_uiAlignment = 0;
};

// The three corners of a picked triangle and the hit point.
struct VnROSSurfacePick
{
    VnVector4 m_SurfaceCorner[3];
    VnVector4 m_SurfacePoint;
    uint32_t m_bSurfacePickValid = 0;
};

// The manager's render hook and the overlay seam's render are two operations
// of the same name; these two steps keep them apart.
class VnROSManagerRenderStep : public VnManagerBase
{
public:
    void Render() override { RenderInWindow(); }
    virtual void RenderInWindow() {}
};
class VnROSOverlaySeamStep : public VnOverlayServices
{
public:
    void Render() override { RenderAfterWindow(); }
    virtual void RenderAfterWindow() {}
};

class VnROSManager : public VnROSManagerRenderStep, public VnROSOverlaySeamStep
{
    VN_DECLARE_TYPE(VnROSManager)

public:
    static constexpr uint32_t kGlyphTableSize = 288;
    static constexpr const char* kDebugTitleSuffix = " (VnROS Debug Mode)";

    VnROSManager();
    ~VnROSManager() override;

    static VnManagerBase* ms_pInstance;
    static VnROSManager* GetInstance();

    // --- manager operations ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int OnInit() override;
    void DebugRender() override;
    int Open() override;
    int Close() override;
    // Each frame: F12 (let go) switches the overlay on and off while it is
    // allowed; while it is on, the mouse goes to its windows, the debug keys
    // run and the debug camera flies. Without devices given by a host, the
    // input manager's first keyboard and mouse are read.
    void Update() override;
    static constexpr uint32_t kToggleKey = 69;
    // In the render walk of the window the overlay shows in (the selected
    // window, else the default one), before its lists close: the debug draw
    // (safe frames, surface pick, message lines, frame figures), then, while
    // debug mode is on, each overlay window's update and drawing in its own
    // 1000 by 1000 space mapped onto its viewport.
    void RenderInWindow() override;
    // Every manager with its debug drawing switched on draws its view.
    void DebugDrawManagers();
    // Whether the current window is the one the overlay shows in.
    static bool IsOverlayTarget(VnSgWindowNode* pWindow);

    // --- overlay operations ---
    // Moves a block's reference point to its top-left corner (alignment 0 to 8).
    virtual void AlignText(float* pfPosition, uint32_t uiAlignment, float fWidth, float fHeight) const;
    virtual void CreateFont();
    virtual void UpdateFontScale();
    virtual void SetDebugMode(uint32_t uiOn);
    virtual uint32_t IsDebugMode() const { return m_uiDebugMode; }
    virtual uint32_t IsEditEnabled() const { return m_uiEditEnabled; }
    virtual void SetEditEnabled(uint32_t ui) { m_uiEditEnabled = ui; }
    // Screen text; the width of the last line drawn (0 when the text has no glyph).
    // iMaxGlyphs -1: no limit.
    virtual float DrawText(uint32_t uiColour, const float* pfPosition, uint32_t uiAlignment, const char* pcText,
                           int iMaxGlyphs);
    virtual void DrawText3D(uint32_t uiColour, const float* pfWorld, uint32_t uiAlignment, const char* pcText,
                            int iUnused, float fScale);
    virtual void DrawGlyph(uint32_t uiCode, const float* pfPosition, uint32_t uiColour);
    virtual float GetGlyphWidth() const { return m_fGlyphWidth; }
    virtual float GetLineHeight() const { return m_fLineHeight; }
    virtual uint32_t IsDebugAllowed() const { return m_uiDebugAllowed; }
    // Measures this frame and writes the frame statistics in the top-left corner.
    void DrawFrameStatistics();
    virtual void SetDebugAllowed(uint32_t ui);
    // Gives this frame's mouse presses to the overlay windows, the top one first;
    // 1 while Alt or the right button is held.
    virtual int RouteMouse();
    virtual VnNodeRef* GetMouseWindowRef() { return &m_MouseWindow; }
    // When the texture window exists: shows that texture / sets its alpha blending.
    virtual void ShowTexture(VnNodeBase* pTexture);
    virtual void SetTextureAlphaBlend(uint32_t ui);
    // When the mouse window exists: it drops the node.
    virtual void OnNodeReleased(VnNodeBase* pNode);

    // --- debug commands ---
    // This frame's debug keys: manager debug drawing, camera tools, windows,
    // time scale, pause and memory reports, with feedback in the message lines.
    virtual void HandleRosDebugCommand();
    // Shows or hides an overlay window.
    void ToggleWindow(VnNodeBase* pWindow);
    // A manager's debug drawing with its two option bits (bits 5 and 4 of its flags).
    static void ToggleManagerDebugRender(const char* pcManager, uint32_t a, uint32_t b);
    static void ToggleManagerDebugRenderA(const char* pcManager, uint32_t a);
    static void ForceManagerDebugRender(const char* pcManager, uint32_t a, uint32_t b);
    static void ClearManagerDebugRender(const char* pcManager);
    // The main window's clear colour (a grid preset); also ends the random background.
    void SetGridColours(uint32_t uiBackground, const float afMul[4], const float afAdd[4]);
    // The editor grid's keys and the render, light, scene, focus and parallax switches.
    void HandleFunctionKeys(bool bShift, bool bCtrl, bool bAlt);
    void HandleSettingKeys(bool bShift, bool bCtrl);
    void HandleWindowAndCameraKeys(bool bShift, bool bCtrl);
    void HandleClockKeys(bool bShift, bool bCtrl);
    void HandleGridAndRenderKeys(bool bShift, bool bCtrl);
    uint32_t m_uiLightCycle = 0;
    uint32_t m_uiAnimatorCycle = 0;
    uint32_t m_uiBackgroundRequest = 0;
    static uint32_t ms_uiMemoryMark;
    static uint32_t ms_uiNavMeshDebugMode;

    // --- the debug camera ---
    // Flies the camera while the camera manager is in debug-camera mode: pad,
    // then (pad 0 only) keyboard and mouse; the reference is let go of after.
    virtual void UpdateDebugCamera(VnNodeRef camera, uint32_t uiPad);
    // Each adds this frame's moves (x, y, z) and turns (yaw, pitch); 0 without its device.
    int ReadPadCamera(uint32_t uiPad, float afInput[5]);
    int ReadKeyboardCamera(float afInput[5]);
    int ReadMouseCamera(float afInput[5]);
    // Puts the debug camera half the orbit distance from the selected transform node, looking at it.
    void FrameSelection();
    // The camera speed after the right-Control step: 4, 10, 100, 1, 0.1, 0.01, 0, then 4 again.
    static float NextCameraSpeed(float fSpeed);
    float GetCameraMoveSpeed() const { return m_fCameraMoveSpeed; }
    void SetCameraMoveSpeed(float f) { m_fCameraMoveSpeed = f; }
    float GetOrbitDistance() const { return m_fOrbitDistance; }
    void SetOrbitDistance(float f) { m_fOrbitDistance = f; }
    uint32_t GetInputMode() const { return m_uiInputMode; }
    void SetInputMode(uint32_t ui) { m_uiInputMode = ui; }
    uint32_t m_uiEntityPick = 0;
    // A pad the camera reads instead of the input manager's (tests and hosts).
    void SetPadDevice(VnInputDevice* pPad) { m_pPad = pPad; }
    VnInputDevice* GetPad(uint32_t uiPad) const;

    // The devices the overlay reads (the input manager's keyboard and mouse fit;
    // null: the overlay reads no keys or buttons).
    void SetInputDevices(VnInputDevice* pKeyboard, VnInputDevice* pMouse);
    VnInputDevice* GetKeyboard() const { return m_pKeyboard; }
    VnInputDevice* GetMouse() const { return m_pMouse; }
    // The window that took the last press while the left button stays down.
    VnROSOverlayWindow* GetCapturedWindow() const;

    VnROSMouseWindow* GetMouseWindow() const;
    VnROSTextureWindow* GetTextureWindow() const;
    VnROSStatsWindow* GetStatsWindow() const;
    VnROSFpsHistogramWindow* GetHistogramWindow() const;
    VnROSRawStatsWindow* GetRawStatsWindow() const;
    VnROSOutputWindow* GetOutputWindow() const;
    VnROSMenuWindow* GetMenuWindow() const;
    VnSgCameraNode* GetOverlayCamera() const;
    VnSgWindowNode* GetOverlayWindow() const;
    VnSgSceneNode* GetOverlayScene() const;
    VnNodeRefList& GetHeldNodes() { return m_HeldNodes; }
    // The tweaker's root panel (null before the set-up).
    virtual VnTweekerRootPanel* GetTweekerRoot() const;
    VnROSTweekerNode* GetTweekerNode() const;

    // The top-left texture coordinate of a code's cell, and the cell size.
    void GetGlyphRect(uint32_t uiCode, float& u, float& v, float& du, float& dv) const;
    // Advance of a printable code in font pixels (16 less its trim).
    static uint32_t GlyphAdvancePixels(uint32_t uiCode);
    // The font picture as stored: 256 by 256 pixels of red, green, blue, alpha.
    static const uint8_t* FontPicture();

    VnROSMessageLine& GetMessageLine(uint32_t i) { return m_aMessages[i % 5]; }
    VnROSSurfacePick& GetSurfacePick() { return m_SurfacePick; }
    uint32_t m_uiSafeFrameMode = 0;
    VnDefTextureNode* GetFontTexture() const;
    VnNodeBase* GetFontTextureNode() const { return m_FontTexture.Get(); }
    VnNodeBase* GetMaterial2D() const { return m_Material2D.Get(); }
    float GetPixelScaleX() const { return m_fPixelScaleX; }
    float GetPixelScaleY() const { return m_fPixelScaleY; }

    // --- the overlay seam ---
    int IsActive() override { return static_cast<int>(m_uiDebugMode); }
    void DrawText3D(uint32_t uiColour, const VnVector4& world, int iAlignment, const char* pcText, int iUnused,
                    int iScale) override;
    void DrawScreenText(uint32_t uiColour, const VnVector4& at, int iAlignment, const char* pcText,
                        int iMaxGlyphs) override;
    void ClearFrameWord() override { m_aiEntityDebugWords[2] = 0; }
    void ForgetNode(VnNodeBase* pNode) override { OnNodeReleased(pNode); }

private:
    // Writes one glyph quad at the pen into the reservation's next four vertices.
    void WriteQuad(struct VnPrimReservation& r, uint32_t uiQuad, uint32_t uiCode, float x, float y, float z, float gw,
                   float gh, uint32_t uiColour) const;
    // Lays out and draws a text with cell size gw by gh and the given scale.
    float DrawRun(uint32_t uiColour, float x, float y, float z, const char* pcText, int iMaxGlyphs, float fScale,
                  bool bScaledBlank);

    uint32_t m_uiDebugMode = 0;
    uint32_t m_uiDebugAllowed = 1;
    uint32_t m_uiEditEnabled = 1;
    // Properties.
    uint32_t m_bDebugSelected = 0;
    float m_fCameraMoveSpeed = 4.0f;
    uint32_t m_uiVornicAdministrator = 0;
    float m_fEditZoomPopLength = 100.0f;
    float m_fEditZoomDistMax = 1500.0f;
    uint32_t m_uiInputMode = 0;
    float m_fOrbitDistance = 10.0f;

    // One overlay window: its viewport at (s, s) 550 by 800, clear colour 0, the
    // name and camera, hidden; then listed on this manager and committed.
    void InitOverlayWindow(VnROSOverlayWindow* pWindow, VnSgCameraNode* pCamera, const char* pcName, float s);
    // A window over the whole virtual screen (W by H), clear colour 0, with its name and camera.
    void InitScreenWindow(VnROSOverlayWindow* pWindow, VnSgCameraNode* pCamera, const char* pcName, float W, float H);
    void AddOverlayWindow(VnROSOverlayWindow* pWindow);

    VnNodeRef m_OverlayCamera;
    VnNodeRef m_OverlayWindow;
    VnNodeRef m_OverlayScene;
    VnNodeRef m_TweekerNode;
    VnNodeRef m_OutputWindow;
    VnNodeRef m_MouseWindow;
    VnNodeRef m_TextureWindow;
    VnNodeRef m_StatsWindow;
    VnNodeRef m_RawStatsWindow;
    VnNodeRef m_HistogramWindow;
    VnNodeRef m_MenuWindow;
    VnNodeRef m_CapturedWindow;
    VnNodeRefList m_HeldNodes;
    VnInputDevice* m_pKeyboard = nullptr;
    VnInputDevice* m_pMouse = nullptr;
    VnInputDevice* m_pPad = nullptr;
    bool m_bDevicesGiven = false;
    float m_afSavedPointer[2] = {0.0f, 0.0f};
    VnNodeRef m_Material2D;
    VnNodeRef m_Material3D;
    VnNodeRef m_FontTexture;
    float m_afGlyphU[kGlyphTableSize] = {};
    float m_afGlyphV[kGlyphTableSize] = {};
    float m_fCellDu = 0.0f;
    float m_fCellDv = 0.0f;
    float m_fGlyphWidth = 0.0f;
    float m_fLineHeight = 0.0f;
    float m_fPixelScaleX = 0.0f;
    float m_fPixelScaleY = 0.0f;
    VnROSSurfacePick m_SurfacePick;
    int32_t m_aiEntityDebugWords[3] = {-2, -1, 0};
    VnROSMessageLine m_aMessages[5];
};
