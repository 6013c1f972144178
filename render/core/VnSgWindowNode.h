// VnSgWindowNode (class id VWIN): one render pass of the frame. A window has a
// camera, a viewport in the virtual 1000 x 1000 screen, a render target (the
// back buffer or a render texture), clear values, the scenes it draws and, per
// frame buffer, its passes with their render lists. The window manager updates
// and renders the windows in its window order; windows that entities need
// during a frame (mirrors, environment maps) are added as dependent windows of
// the window being rendered and are updated and rendered right after its
// scene walk. The render job (RunJob) executes the other buffer's passes.
//
// The device steps (BeginDevicePass ... EndOcclusionQuery) do nothing here;
// the Direct3D window class overrides them.
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/log/VnLog.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnFogSettings.h"
#include "core/scene/VnSgNode.h"
#include "render/core/VnRenderList.h"

class VnSgCameraNode;
class VnWindowManagerBase;

// Window flags (property "m_uiFlags").
enum VnWindowFlag : uint32_t
{
    VN_WF_CLEAR_COLOUR = 1u << 0,            // "ClearColourRGBA"
    VN_WF_CLEAR_DEPTH = 1u << 1,             // "ClearDepth"
    VN_WF_CLEAR_STENCIL = 1u << 2,           // "ClearStencil"
    VN_WF_REFLECTOR_RENDER = 1u << 7,        // "ReflectorRender"
    VN_WF_RENDER_TARGET_RENDER = 1u << 8,    // "RenderTargetRender"
    VN_WF_CUBE_ENV_RENDER = 1u << 9,         // "CubeEnvRender"
    VN_WF_NORMAL_RENDER = 1u << 10,          // "NormalRender"
    VN_WF_ALLOW_ROS_DEBUG = 1u << 12,        // "AllowVnRosDebug"
    VN_WF_ALLOW_ROS_DEBUG_CAMERA = 1u << 13, // "AllowVnRosDebugCamera"
    VN_WF_SHADOW_MAP = 1u << 14,             // the render job sets the slope-scaled depth bias
    VN_WF_BLOOM_DRAWN = 1u << 15,            // cleared when the next job starts
    VN_WF_ACCUMULATION_DRAWN = 1u << 17,     // stays set
    VN_WF_PLAYER_VIEW = 1u << 18,            // "PlayerView"
    VN_WF_IN_BLOOM = 1u << 19,
    VN_WF_IN_GLOW = 1u << 20,
    VN_WF_IN_ACCUMULATION = 1u << 21,
};
inline constexpr uint32_t VN_WINDOW_FLAGS_DEFAULT = 0x41Fu;

// The viewport and clear colour as they were when a buffer's frame rendered.
struct VnWindowSnapshot
{
    float m_fX = 0.0f, m_fY = 0.0f, m_fWidth = 0.0f, m_fHeight = 0.0f;
    uint32_t m_uiColour = 0;
};

// Packs four 0..1 floats (red, green, blue, alpha) as a D3DCOLOR, each scaled
// by 255, clamped to 0..255 and truncated toward zero.
uint32_t VnPackClearColour(const float afRgba[4]);

class VnSgWindowNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgWindowNode)

public:
    VnSgWindowNode();
    ~VnSgWindowNode() override;

    // --- node operations overridden ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int OnInit() override;
    int ReadAttributes(VnAttribute* pElement) override;
    void Render() override;
    void Update() override;
    void OnSelected(VnNodeBase* pSource) override;
    // The render job.
    void RunJob(void* pContext) override;
    void BeginRender() override;
    void EndRender() override;

    // --- flags, viewport and camera ---
    virtual uint32_t GetFlags() { return m_uiFlags; }
    virtual uint32_t SetFlags(uint32_t uiSet, uint32_t uiMask);
    virtual void SetViewport(float fX, float fY, float fWidth, float fHeight);
    virtual float* GetViewport() { return m_afViewport; }
    virtual void SetAspectMode(uint32_t uiMode) { m_uiAspectMode = uiMode; }
    virtual uint32_t GetAspectMode() { return m_uiAspectMode; }
    virtual void SetActiveCamera(VnSgCameraNode* pCamera);
    virtual void ReleaseActiveCamera();
    virtual void PickAt(float fX, float fY, void* pArgument);

    // --- scenes and dependent windows ---
    // The reference is dropped.
    virtual void AddScene(VnNodeRef& scene);
    virtual void RemoveScene(VnNodeBase* pScene);
    virtual void ClearScenes() { m_aScenes.SetSize(0); }
    virtual void AddDependentWindow(VnSgWindowNode* pWindow);
    // A window of this frame (the window manager's AllocateFrameWindow): its
    // scenes are walked with this window's, with its own camera as the active
    // one, and its passes are drawn when this window's frame is, before this
    // window's own passes, in the order added.
    void AddFrameWindow(VnSgWindowNode* pWindow);
    uint32_t GetFrameWindowCount(uint32_t uiBuffer) const { return m_aaFrameWindows[uiBuffer & 1].GetCount(); }
    // Drops what a pooled window's last frame set (target, scenes, override
    // material, camera, flags, the no-post-effects switch) and marks it a
    // frame window: its passes wait for the window it was added to.
    void ForgetFrameUse();
    void SetFrameWindow(bool b) { m_bFrameWindow = b; }

    // --- the render job's steps (a device window fills in its device's) ---
    virtual void RenderHook() {}
    virtual void BeginDevicePass() {}
    virtual void EndDevicePass() {}
    virtual void ApplyClearAndEye() {}
    virtual void RenderLists();
    virtual void BeginOcclusionQuery() {}
    virtual uint32_t EndOcclusionQuery() { return 0; }
    virtual void PoolHook() {}

    // --- other operations ---
    // A new pass for the update buffer with these clears, colour, depth and
    // stencil; nothing when the arena is full.
    void AddPass(uint32_t uiClearFlags, uint32_t uiColour, float fDepth, uint32_t uiStencil, uint32_t uiStencilTest);
    // Queues a copy of the command on the list of the update buffer's last
    // pass and answers the copy. Null (the command is dropped, with a log) when
    // the list id is out of range, the arena is full or the window has no pass
    // for the update buffer.
    VnRenderCommand* AppendRenderCommand(int32_t iList, const VnRenderCommand& command);
    // A node command (only the node and the key set); 1 when queued.
    int AppendNodeCommand(int32_t iList, VnNodeBase* pNode, float fKey = 0.0f);
    VnNodeRef* GetActiveCameraRef() { return &m_activeCamera; }
    VnSgCameraNode* GetActiveCamera() const;
    VnSgCameraNode* GetRequestedCamera() const;
    void SetRequestedCamera(VnSgCameraNode* pCamera);
    void ClearRequestedCamera() { m_requestedCamera.Release(); }
    uint32_t GetTargetWidth() const;
    uint32_t GetTargetHeight() const;
    // The render target texture node (null: the back buffer) and its cube face.
    void SetRenderTarget(VnNodeBase* pTexture, uint32_t uiFace = 0);
    VnNodeBase* GetRenderTarget() const { return m_renderTarget.Get(); }
    uint32_t GetRenderTargetFace() const { return m_uiTargetFace; }
    void SetOverrideMaterial(VnNodeBase* pMaterial) { m_overrideMaterial = pMaterial; }
    VnNodeBase* GetOverrideMaterial() const { return m_overrideMaterial.Get(); }
    void SetClearColour(float fRed, float fGreen, float fBlue, float fAlpha);
    const float* GetClearColour() const { return m_afClearColour; }
    uint32_t GetPackedClearColour() const { return m_uiPackedClearColour; }
    float GetClearDepth() const { return m_fClearDepth; }
    void SetClearDepth(float f) { m_fClearDepth = f; }
    // The fourth component of the ambient constant of every entity lit while
    // this window is current. The lit shaders start from the ambient, so it
    // scales their output alpha: at 1 (a new window) meshes keep the alpha
    // their material gives them.
    float GetAmbientScalar() const { return m_fAmbientScalar; }
    void SetAmbientScalar(float f) { m_fAmbientScalar = f; }
    float GetMinZ() const { return m_fMinZ; }
    float GetMaxZ() const { return m_fMaxZ; }
    // The scenes drawn: another window's list when overridden.
    void SetSceneListOverride(Vn_TArray<VnSgNode*>* pScenes) { m_pSceneOverride = pScenes; }
    Vn_TArray<VnSgNode*>& GetScenes() { return m_aScenes; }
    const VnWindowSnapshot& GetSnapshot(uint32_t uiBuffer) const { return m_aSnapshot[uiBuffer & 1]; }
    uint32_t GetDependentWindowCount(uint32_t uiBuffer) const { return m_aaDependent[uiBuffer & 1].GetCount(); }
    VnWindowPass* GetFirstPass(uint32_t uiBuffer) const { return m_apPassHead[uiBuffer & 1]; }
    VnWindowPass* GetLastPass(uint32_t uiBuffer) const { return m_apPassTail[uiBuffer & 1]; }
    uint32_t GetPassCount(uint32_t uiBuffer) const { return m_auiPassCount[uiBuffer & 1]; }
    // Unlinks every pass of the buffer (the arena keeps their memory).
    void EmptyPassList(uint32_t uiBuffer);
    VnWindowPass* GetCurrentPass() const { return m_pCurrentPass; }
    void SetCurrentPass(VnWindowPass* pPass) { m_pCurrentPass = pPass; }
    uint32_t HasCommands(uint32_t uiBuffer) const { return m_auiHasCommands[uiBuffer & 1]; }
    void SetPerFrameRef(VnNodeBase* pNode) { m_perFrameRef = pNode; }
    void AddOcclusionListener(VnNodeBase* pNode) { m_aOcclusionListeners.Add(pNode); }
    uint32_t GetOcclusionResult() const { return m_uiOcclusionResult; }
    uint32_t GetPostEffectDrawn() const { return m_uiPostEffectDrawn; }
    uint32_t GetAccumulationDrawn() const { return m_uiAccumulationDrawn; }
    uint32_t GetProjectedShadowFlag(uint32_t uiFrame, uint32_t i) const { return m_aauiShadowFlags[uiFrame & 1][i]; }
    float* GetLightRecord() { return m_afLightRecord; }
    float* GetBoundsRecord() { return m_afBounds; }
    // A target window that must be visible for the window to render (null: the main window).
    void SetTargetWindowVisible(int (*pfnVisible)(void*), void* pWindow)
    {
        m_pfnTargetVisible = pfnVisible;
        m_pTargetWindow = pWindow;
    }
    // The fog and scattering an offscreen node hands its window (plain copies).
    void SetFogAndScatter(const VnFogSettings& rFog, const VnAtmosScatterSettings& rScatter)
    {
        m_Fog = rFog;
        m_Scatter = rScatter;
    }
    const VnFogSettings& GetFog() const { return m_Fog; }
    const VnAtmosScatterSettings& GetScatter() const { return m_Scatter; }

protected:
    // Runs one list of the current pass (sorted, drawn, emptied).
    void RunList(int32_t iList);
    // Draws the mesh commands of a list only (the glow's first pass).
    void DrawListMeshes(int32_t iList);
    VnWindowManagerBase* GetWindowManager() const;
    // Logs a refused pass or command (once per kind and frame).
    void LogRefusal(uint32_t uiKind, const char* pcText);
    // Draws the passes of the buffer's frame windows and forgets them.
    void RunFrameWindows(uint32_t uiBuffer);

    VnWindowPass* m_apPassHead[2] = {nullptr, nullptr};
    VnWindowPass* m_apPassTail[2] = {nullptr, nullptr};
    uint32_t m_auiPassCount[2] = {0, 0};
    VnNodeRef m_overrideMaterial;
    float m_fUnusedA = 1.0f;
    float m_fUnusedB = 0.45f;
    VnNodeRef m_requestedCamera;
    float m_fMinZ = 0.0f;
    float m_fMaxZ = 1.0f;
    float m_afLightRecord[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    float m_afBounds[4] = {-1.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_uiFlags = VN_WINDOW_FLAGS_DEFAULT;
    uint32_t m_aauiShadowFlags[2][10] = {};
    uint32_t m_uiPostEffectDrawn = 0;
    uint32_t m_uiAccumulationDrawn = 0;
    VnNodeRef m_activeCamera;
    VnNodeRef m_perFrameRef;
    Vn_TArray<VnSgNode*>* m_pSceneOverride = nullptr;
    Vn_TArray<VnSgNode*> m_aScenes;
    VnWindowSnapshot m_aSnapshot[2];
    float m_afViewport[4] = {0.0f, 0.0f, 1000.0f, 1000.0f};
    uint32_t m_uiPackedClearColour = 0;
    float m_afClearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_fClearDepth = 1.0f;
    float m_fAmbientScalar = 1.0f;
    uint32_t m_uiAspectMode = 1;
    Vn_TArray<VnSgWindowNode*> m_aaDependent[2];
    // Pooled windows of the frame: they live at least three frames, longer than their passes wait.
    Vn_TArray<VnSgWindowNode*> m_aaFrameWindows[2];
    bool m_bFrameWindow = false;
    VnNodeRef m_renderTarget;
    uint32_t m_uiTargetFace = 0;
    VnNodeRef m_secondTarget;
    VnWindowPass* m_pCurrentPass = nullptr;
    uint32_t m_auiHasCommands[2] = {0, 0};
    Vn_TArray<VnNodeBase*> m_aOcclusionListeners;
    uint32_t m_uiOcclusionResult = 0;
    // The light-list positions saved by BeginRender.
    uint32_t m_uiSavedFirstLightEnd = 0;
    uint32_t m_uiSavedSecondLightCount = 0;
    uint32_t m_uiPushedRecords = 0; // bit 0 light record, bit 1 bounds
    VnLogOnce m_RefusalLog;
    int (*m_pfnTargetVisible)(void*) = nullptr;
    void* m_pTargetWindow = nullptr;
    VnFogSettings m_Fog;
    VnAtmosScatterSettings m_Scatter;
};

// Window definitions: no properties of their own.
class VnDefWindowNodeBase : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefWindowNodeBase)
};

class VnDefWindowNode : public VnDefWindowNodeBase
{
    VN_DECLARE_TYPE(VnDefWindowNode)

public:
    // A window of the window manager's class, initialised from this definition
    // and added to the window order; one count in out.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
};
