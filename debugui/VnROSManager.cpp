/*
 * Runs the debug overlay: one manager owns a set of overlay windows, a bitmap font and a few timed
 * messages, and shows them over the selected or default window. Open registers it with the
 * application and as the overlay seam, OnInit builds the font, windows, camera and scene, and
 * Cleanup takes them apart. Each frame Update reads the devices, toggles debug mode and hands the
 * mouse to the windows, while RenderInWindow runs the debug drawing and then draws each shown
 * window through the primitives' transform. Strings end in DrawRun, whose sizes come from
 * UpdateFontScale and so depend on the window current at that moment.
 */
#include "debugui/VnROSManager.h"

#include <string>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnSeams.h"
#include "debugui/VnFrameTiming.h"
#include "debugui/tweaker/VnROSTweeker.h"
#include "debugui/windows/VnROSMouseWindow.h"
#include "debugui/windows/VnROSStatsWindows.h"
#include "debugui/windows/VnROSTextureWindow.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnTextureManager.h"

VnManagerBase* VnROSManager::ms_pInstance = nullptr;

namespace
{
// Texture coordinates stop this far inside a cell so that neighbours never bleed in.
constexpr float kCellInset = 0.001f;
// Mouse buttons and the Alt key as the overlay reads them.
constexpr uint32_t kRouteLeft = 0x20u, kRouteRight = 0x10u, kRouteMiddle = 0x40u;
constexpr uint32_t kKeyLeftAlt = 226;
// Base flag of nodes that picking passes over.
constexpr uint32_t kBaseNotPicked = 0x8u;

// Writes one vertex into the reserved holder. v counts from the start of the holder, not of the
// reservation, so the caller adds m_uiFirstVertex first. Texture coordinates lie as pairs of
// floats: vertex 5 uses entries 10 and 11.
void SetFontVertex(VnPrimReservation& r, uint32_t v, float x, float y, float z, float u, float t, uint32_t uiColour)
{
    VnPrimDataPosCol* h = r.m_pHolder;
    h->m_pPositions[v] = VnVector4(x, y, z, 0.0f);
    h->m_pColours[v] = uiColour;
    h->m_apUvs[0][v * 2] = u;
    h->m_apUvs[0][v * 2 + 1] = t;
}
} // namespace

// ---------------------------------------------------------------------------
// Message lines

void VnROSMessageLine::SetText(const char* pcText)
{
    // A null text empties the line but still restarts its timer. The timer starts from
    // m_fDisplayTime, so that field has to be set before the first call; OnInit gives each line of
    // the manager 2 seconds.
    m_text = pcText ? pcText : "";
    m_fTimeLeft = m_fDisplayTime;
}

// Draws the line with an alpha that falls with the time left, keeping only the colour part of
// m_uiColour. With 1 second left of 2, the share is 0.5, 0.5 * 255 is cut to 127, and the alpha
// byte becomes 0x7F.
void VnROSMessageLine::Draw()
{
    if (!(m_fTimeLeft > 0.0f)) return;
    VnROSManager* pRos = VnROSManager::GetInstance();
    if (!pRos) return;
    // A display time of zero would divide by zero, so such a line is drawn at full alpha instead.
    const float fShare = m_fDisplayTime != 0.0f ? m_fTimeLeft / m_fDisplayTime : 1.0f;
    int iAlpha = static_cast<int>(fShare * 255.0f);
    // The time left may exceed the display time, for example when the latter was lowered after
    // SetText. Without the clamp the alpha would overflow its eight bits when shifted.
    iAlpha = iAlpha < 0 ? 0 : (iAlpha > 255 ? 255 : iAlpha);
    const uint32_t uiColour = (m_uiColour & 0x00FFFFFFu) | (static_cast<uint32_t>(iAlpha) << 24);
    const float afAt[3] = {m_fX, m_fY, 0.0f};
    pRos->DrawText(uiColour, afAt, m_uiAlignment, m_text.GetCStr(), -1);
}

// ---------------------------------------------------------------------------
// Construction and the manager's life

VnROSManager::VnROSManager()
{
    SetName("VnROSManager");
    SetPriority(10000);
}

VnROSManager::~VnROSManager()
{
    // Close withdraws the overlay too; doing it here as well covers a manager destroyed without
    // Close, which would otherwise leave the seam pointing at a dead object.
    VnSeams::RemoveOverlay(this);
    // Only the registered instance clears the pointer, so the end of a second manager leaves the
    // first one reachable.
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

// The pointer is held as the base type and cast back on each call. Callers such as
// VnROSMessageLine::Draw test the result for null, since text may be asked for when no manager
// exists.
VnROSManager* VnROSManager::GetInstance() { return VnNodeAs<VnROSManager>(ms_pInstance); }

// Fills the table only when it belongs to this type's own record. A table of another type is
// passed to the base class, so each class adds its attributes to its own table alone.
void VnROSManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) {
        VnManagerBase::DeclareAttributes(pTable, pMenu);
        return;
    }
    ms_pTypeRecord->SetCategory("Core");
    pTable->AddChild(VnAttributeDesc("m_bDebugSelected",
                                     VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT),
                                     &m_bDebugSelected));
    pTable->AddChild(VnAttributeDesc("CameraMoveSpeed",
                                     VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT | VN_ATTR_EDITOR_BIT25),
                                     &m_fCameraMoveSpeed));
    pTable->AddChild(VnAttributeDesc("m_uiVornicAdministrator", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT),
                                     &m_uiVornicAdministrator));
    pTable->AddChild(VnAttributeDesc("EditZoomPopLength", VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT),
                                     &m_fEditZoomPopLength));
    pTable->AddChild(
        VnAttributeDesc("EditZoomDistMax", VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT), &m_fEditZoomDistMax));
    VnAttribute* pMode = pTable->AddChild(
        VnAttributeDesc("InputMode", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM), &m_uiInputMode));
    if (pMode) {
        // The order of these calls fixes each name's position in the list: 0 is Disabled, 1 is
        // VNROS_MODE_DEFAULT and 2 is VNROS_MODE_EDIT. Keep the order when adding a name.
        pMode->GetValueNames().Add(VnString("Disabled"));
        pMode->GetValueNames().Add(VnString("VNROS_MODE_DEFAULT"));
        pMode->GetValueNames().Add(VnString("VNROS_MODE_EDIT"));
    }
}

// Joins the application's update, frame flip and render lists. Without an application these are
// skipped, but the overlay is still set and the call still reports success, so text can be drawn
// through the seam.
int VnROSManager::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) {
        pApp->AddUpdateManager(this);
        pApp->AddFrameFlipManager(this);
        // Its drawing runs in the render walk of the window it shows in.
        pApp->AddRenderManager(this);
    }
    VnSeams::SetOverlay(this);
    return 1;
}

int VnROSManager::Close()
{
    VnSeams::RemoveOverlay(this);
    return VnManagerBase::Close();
}

// Builds everything the overlay draws with. The font comes first because the materials take its
// texture, and the camera comes before the overlay window that is given it. Managers that are
// absent are skipped, so a partly built overlay is a valid result and the getters may return null.
int VnROSManager::OnInit()
{
    CreateFont();
    if (VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance()) {
        m_Material2D = pMaterials->FindMaterial("Vn_Material_VnROS_Tex2D");
        m_Material3D = pMaterials->FindMaterial("Vn_Material_VnROS_Tex3D");
        // Both font materials sample the same picture from layer 0. A material that was not found,
        // or is of another type, is passed over.
        for (VnNodeBase* pNode : {m_Material2D.Get(), m_Material3D.Get()})
            if (auto* pMaterial = VnNodeAs<VnDefMaterialNode>(pNode)) pMaterial->SetLayerTexture(0, GetFontTexture());
    }
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pDebugCamera = pCameras ? pCameras->GetDebugCamera() : nullptr;
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    // Without a window manager the screen is taken as 1000 by 1000 units, the same fallback the
    // text functions use.
    const float W = pWindows ? pWindows->GetVirtualWidth() : 1000.0f;
    const float H = pWindows ? pWindows->GetVirtualHeight() : 1000.0f;
    std::string statsName = "VnROS: Stats ";
    if (VnApplication* pApp = VnGetPlatformApplication()) statsName += pApp->GetTitle().GetCStr();

    auto* pHistogram = new VnROSFpsHistogramWindow();
    m_HistogramWindow = pHistogram;
    InitOverlayWindow(pHistogram, pDebugCamera, "VnROS: Stats Fps Histogram", 50.0f);
    // InitOverlayWindow has just written the common 550 by 800 viewport, so a window with a size
    // of its own must set it after that call, as the menu window below also does.
    pHistogram->SetViewport(50.0f, 50.0f, 575.0f, 300.0f);
    AddOverlayWindow(pHistogram);

    auto* pRaw = new VnROSRawStatsWindow();
    m_RawStatsWindow = pRaw;
    InitScreenWindow(pRaw, pDebugCamera, "VnROS: RawStats", W, H);
    // InitScreenWindow leaves the render flag alone, unlike InitOverlayWindow, so a full-screen
    // window that should start hidden has to clear it here.
    pRaw->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    AddOverlayWindow(pRaw);

    auto* pStats = new VnROSStatsWindow();
    m_StatsWindow = pStats;
    InitOverlayWindow(pStats, pDebugCamera, statsName.c_str(), 50.0f);
    pStats->SetFlags(0, VN_WF_ALLOW_ROS_DEBUG);
    AddOverlayWindow(pStats);

    auto* pTexture = new VnROSTextureWindow();
    m_TextureWindow = pTexture;
    InitOverlayWindow(pTexture, pDebugCamera, "VnROS: Textures", 100.0f);
    AddOverlayWindow(pTexture);

    auto* pOutput = new VnROSOutputWindow();
    m_OutputWindow = pOutput;
    InitOverlayWindow(pOutput, pDebugCamera, "VnROS: Output", 150.0f);
    AddOverlayWindow(pOutput);

    auto* pMenu = new VnROSMenuWindow();
    m_MenuWindow = pMenu;
    InitOverlayWindow(pMenu, pDebugCamera, "VnROS: Menu", 100.0f);
    pMenu->SetViewport(0.0f, 0.0f, 150.0f, 200.0f);
    AddOverlayWindow(pMenu);

    // Added last, so it is drawn after the other overlay windows, and RouteMouse, which goes
    // through the list backwards, looks at it first.
    auto* pMouse = new VnROSMouseWindow();
    m_MouseWindow = pMouse;
    InitScreenWindow(pMouse, pDebugCamera, "VnROS: Mouse", W, H);
    pMouse->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
    AddOverlayWindow(pMouse);

    // DebugDrawManagers calls DebugRender only on managers with the debug render flag. Without
    // that bit here, the messages, safe frames and frame statistics would not be drawn.
    SetBaseFlags(GetBaseFlags() | VN_BF_ACTIVE_DEBUG_RENDER | VN_BF_ACTIVE_RENDER | VN_BF_ENABLED);

    if (pCameras) {
        VnTNodeRef<VnSgCameraNode> camera;
        pCameras->CreateCamera(camera);
        if (camera) {
            camera->SetName("VnRosCamera");
            camera->SetOrthoScaleX(1.0f);
            camera->SetHorizFov(45.0f);
            camera->SetVertFov(45.0f);
            camera->SetNearZ(100.0f);
            camera->SetFarZ(1500.0f);
            camera->m_vTranslate = VnVector4(0.0f, 0.0f, -900.0f, 0.0f);
            // The same position goes into both the translation field and the local matrix, so that
            // the two agree when the state is committed.
            if (VnMatrix44* pLocal = camera->GetLocalMatrixForEdit())
                pLocal->vTran = VnVector4(0.0f, 0.0f, -900.0f, 1.0f);
            camera->CommitFullState();
            m_OverlayCamera = camera.Get();
        }
    }
    if (pWindows) {
        VnNodeRef node;
        pWindows->NewWindow(node);
        if (auto* pWindow = VnNodeAs<VnSgWindowNode>(node.Get())) {
            pWindow->SetBaseFlagBits(kBaseNotPicked);
            pWindow->SetViewport(0.0f, 0.0f, W, H);
            pWindow->SetFlags(0, VN_WF_CLEAR_COLOUR);
            pWindow->SetClearColour(162.0f / 255.0f, 162.0f / 255.0f, 162.0f / 255.0f, 0.0f);
            pWindow->SetName("VnROSWindow");
            // If the camera could not be created, m_OverlayCamera is empty and the window is given
            // whatever the cast of a null node yields.
            pWindow->SetActiveCamera(VnNodeAs<VnSgCameraNode>(m_OverlayCamera.Get()));
            pWindow->CommitFullState();
            pWindow->SetFlags(0, VN_WF_ALLOW_ROS_DEBUG | VN_WF_ALLOW_ROS_DEBUG_CAMERA);
            pWindows->AddWindow(pWindow);
            m_OverlayWindow = pWindow;
            if (VnSceneGraphManager* pScenes = VnSceneGraphManager::GetInstance()) {
                VnTNodeRef<VnSgSceneNode> scene;
                pScenes->CreateSceneNode(scene);
                if (scene) {
                    scene->SetName("VnROSScene");
                    VnNodeRef sceneRef(scene.Get());
                    pWindow->AddScene(sceneRef);
                    m_OverlayScene = scene.Get();
                    // The scene takes the tweeker node as its first child while m_TweekerNode
                    // keeps a reference of its own. Cleanup unlinks the node from the scene before
                    // it lets that reference go.
                    auto* pTweeker = new VnROSTweekerNode();
                    m_TweekerNode = pTweeker;
                    scene->AddChildFirst(pTweeker);
                }
            }
            // The window starts disabled. Its flags and scenes have changed since the first
            // commit, so its state is committed a second time.
            pWindow->ClearBaseFlagBits(VN_BF_ENABLED);
            pWindow->CommitFullState();
        }
    }
    for (uint32_t i = 0; i < 5; ++i) {
        m_aMessages[i].m_fDisplayTime = 2.0f;
        m_aMessages[i].m_fX = 800.0f;
        m_aMessages[i].m_fY = 32.0f;
    }
    m_aMessages[4].m_fX = 500.0f;
    m_aMessages[4].m_fY = 100.0f;
    // Alignment 4 centres the text on its point in both directions; see AlignText.
    m_aMessages[4].m_uiAlignment = 4;
    return 1;
}

// Common set-up for the movable windows: offset by s from the top left corner in both directions
// and hidden until something sets the render flag. It runs the window's OnInit first, so the
// values written here win over the ones set there.
void VnROSManager::InitOverlayWindow(VnROSOverlayWindow* pWindow, VnSgCameraNode* pCamera, const char* pcName, float s)
{
    pWindow->OnInit();
    pWindow->SetViewport(s, s, 550.0f, 800.0f);
    pWindow->SetClearColour(0.0f, 0.0f, 0.0f, 0.0f);
    pWindow->SetName(pcName);
    pWindow->SetFlags(0, VN_WF_CLEAR_COLOUR | VN_WF_CLEAR_DEPTH | 0x10u);
    pWindow->SetActiveCamera(pCamera);
    pWindow->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
}

// Set-up for windows that cover the whole screen. It neither calls the window's OnInit nor touches
// the render flag, so the caller decides whether the window is shown.
void VnROSManager::InitScreenWindow(VnROSOverlayWindow* pWindow, VnSgCameraNode* pCamera, const char* pcName, float W,
                                    float H)
{
    pWindow->SetViewport(0.0f, 0.0f, W, H);
    pWindow->SetClearColour(0.0f, 0.0f, 0.0f, 0.0f);
    pWindow->SetName(pcName);
    pWindow->SetActiveCamera(pCamera);
}

void VnROSManager::AddOverlayWindow(VnROSOverlayWindow* pWindow)
{
    // The manager's node list is what RenderInWindow and RouteMouse walk. The order of these calls
    // is therefore the drawing order, and the reverse of the order in which windows are offered
    // the mouse.
    AddSgNode(pWindow);
    pWindow->CommitFullState();
}

void VnROSManager::Cleanup()
{
    // The windows first (each leaves this manager's list as it goes), then the
    // nodes handed back to the manager, the font's materials and texture, the
    // base's clean-up, and last the overlay's scene, window and camera.
    for (VnNodeRef* pRef : {&m_OutputWindow, &m_MouseWindow, &m_TextureWindow, &m_StatsWindow, &m_HistogramWindow,
                            &m_MenuWindow, &m_RawStatsWindow}) {
        // The node leaves the list while m_ references still hold it; releasing first could leave
        // a raw pointer to a destroyed window.
        if (VnNodeBase* pNode = pRef->Get()) RemoveSgNode(pNode);
        pRef->Release();
    }
    // The captured window is one of those just removed, and this reference would otherwise keep it
    // alive.
    m_CapturedWindow.Release();
    for (int i = 0; i < m_HeldNodes.GetCount(); ++i) RemoveSgNode(m_HeldNodes.GetAt(i));
    m_HeldNodes.Free();
    m_Material2D = nullptr;
    m_Material3D = nullptr;
    m_FontTexture = nullptr;
    VnManagerBase::Cleanup();
    if (auto* pTweeker = VnNodeAs<VnSgNode>(m_TweekerNode.Get())) pTweeker->Unlink(0, 1);
    m_TweekerNode.Release();
    // This raw pointer stays usable only while m_OverlayWindow holds the node, so every use of it
    // comes before that reference is released below.
    auto* pWindow = VnNodeAs<VnSgWindowNode>(m_OverlayWindow.Get());
    if (pWindow && m_OverlayScene) pWindow->RemoveScene(m_OverlayScene.Get());
    m_OverlayScene.Release();
    if (pWindow)
        if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance()) {
            // The window is taken out of the drawing order as well as the manager's node list,
            // undoing AddWindow and NewWindow before the last reference goes.
            pWindows->GetWindowOrder().Remove(pWindow);
            pWindows->RemoveSgNode(pWindow);
        }
    m_OverlayWindow.Release();
    if (m_OverlayCamera)
        if (VnCameraManager* pCameras = VnCameraManager::GetInstance()) pCameras->RemoveSgNode(m_OverlayCamera.Get());
    m_OverlayCamera.Release();
}

// The overlay windows are not registered types, so only the language can tell them apart.
VnROSMouseWindow* VnROSManager::GetMouseWindow() const { return dynamic_cast<VnROSMouseWindow*>(m_MouseWindow.Get()); }
VnROSTextureWindow* VnROSManager::GetTextureWindow() const
{
    return dynamic_cast<VnROSTextureWindow*>(m_TextureWindow.Get());
}
VnROSStatsWindow* VnROSManager::GetStatsWindow() const { return dynamic_cast<VnROSStatsWindow*>(m_StatsWindow.Get()); }
VnROSFpsHistogramWindow* VnROSManager::GetHistogramWindow() const
{
    return dynamic_cast<VnROSFpsHistogramWindow*>(m_HistogramWindow.Get());
}
VnROSRawStatsWindow* VnROSManager::GetRawStatsWindow() const
{
    return dynamic_cast<VnROSRawStatsWindow*>(m_RawStatsWindow.Get());
}
VnROSOutputWindow* VnROSManager::GetOutputWindow() const
{
    return dynamic_cast<VnROSOutputWindow*>(m_OutputWindow.Get());
}
VnROSMenuWindow* VnROSManager::GetMenuWindow() const { return dynamic_cast<VnROSMenuWindow*>(m_MenuWindow.Get()); }
VnSgCameraNode* VnROSManager::GetOverlayCamera() const { return VnNodeAs<VnSgCameraNode>(m_OverlayCamera.Get()); }
VnSgWindowNode* VnROSManager::GetOverlayWindow() const { return VnNodeAs<VnSgWindowNode>(m_OverlayWindow.Get()); }
VnSgSceneNode* VnROSManager::GetOverlayScene() const { return VnNodeAs<VnSgSceneNode>(m_OverlayScene.Get()); }
VnROSTweekerNode* VnROSManager::GetTweekerNode() const { return dynamic_cast<VnROSTweekerNode*>(m_TweekerNode.Get()); }
VnTweekerRootPanel* VnROSManager::GetTweekerRoot() const
{
    VnROSTweekerNode* pNode = GetTweekerNode();
    return pNode ? pNode->GetRoot() : nullptr;
}
VnROSOverlayWindow* VnROSManager::GetCapturedWindow() const
{
    return dynamic_cast<VnROSOverlayWindow*>(m_CapturedWindow.Get());
}

// Fixes the devices that Update reads, in place of the application's own. Passing null for both
// goes back to looking them up each frame; passing just one leaves the other absent.
void VnROSManager::SetInputDevices(VnInputDevice* pKeyboard, VnInputDevice* pMouse)
{
    m_pKeyboard = pKeyboard;
    m_pMouse = pMouse;
    m_bDevicesGiven = pKeyboard || pMouse;
}

// One step of the overlay. Device lookup, frame timing and the toggle key run in either mode;
// mouse routing, debug commands and the debug camera run only while the mode is 1.
void VnROSManager::Update()
{
    // The lookup is repeated each frame, so a device that appears, vanishes or is replaced is
    // noticed without any notification.
    if (!m_bDevicesGiven) {
        VnApplication* pApp = VnGetPlatformApplication();
        auto* pInput = VnNodeAs<VnInputManagerBase>(pApp ? pApp->GetInputManager() : nullptr);
        m_pKeyboard = pInput ? pInput->GetTableEntry(VN_IKT_KEYBOARD, 0) : nullptr;
        m_pMouse = pInput ? pInput->GetTableEntry(VN_IKT_MOUSE, 0) : nullptr;
    }
    // Timer 0 of this frame's statistics: the frame time (nothing else in the engine writes it).
    if (VnClockManager* pClock = VnClockManager::GetInstance())
        VnFrameStats::Get(VnApplicationBase::GetUpdateIndex()).m_afTimers[0] += pClock->GetUnscaledFrameDelta();
    auto* pKeys = VnInputKeyboard::FromDevice(m_pKeyboard);
    // The key acts on release, so holding it down does not flip the mode again and again. It works
    // only while debugging is allowed, and because the mode is tested afterwards, switching on
    // takes effect in this same frame.
    if (pKeys && pKeys->WasKeyReleased(kToggleKey) && m_uiDebugAllowed) SetDebugMode(m_uiDebugMode ? 0 : 1);
    if (m_uiDebugMode != 1) return;
    RouteMouse();
    HandleRosDebugCommand();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    if (pCameras && pCameras->IsDebugCameraMode() && pCameras->GetDebugCamera())
        UpdateDebugCamera(VnNodeRef(pCameras->GetDebugCamera()), 0);
}

void VnROSManager::ShowTexture(VnNodeBase* pTexture)
{
    if (VnROSTextureWindow* pWindow = GetTextureWindow()) pWindow->ShowTexture(pTexture);
}

void VnROSManager::SetTextureAlphaBlend(uint32_t ui)
{
    if (VnROSTextureWindow* pWindow = GetTextureWindow()) pWindow->m_bAlphaBlend = ui;
}

// Passes the release on so that the mouse window can drop a node it refers to before the pointer
// goes stale.
void VnROSManager::OnNodeReleased(VnNodeBase* pNode)
{
    if (VnROSMouseWindow* pWindow = GetMouseWindow()) pWindow->ForgetNode(pNode);
}

// ---------------------------------------------------------------------------
// The overlay windows each frame

bool VnROSManager::IsOverlayTarget(VnSgWindowNode* pWindow)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (!pWindows || !pWindow) return false;
    VnSgWindowNode* pTarget =
        pWindows->GetSelectedWindow() ? pWindows->GetSelectedWindow() : pWindows->GetDefaultWindow();
    return pWindow == pTarget && !(pWindow->GetBaseFlags() & VN_BF_NO_POST_EFFECTS);
}

void VnROSManager::DebugDrawManagers()
{
    // The frame's debug draw: every manager whose debug drawing is switched on
    // (the overlay itself, and those the debug keys or a paused start switch
    // on) draws its view, in opening order. Without an application the overlay
    // still draws its own.
    VnApplicationBase* pApp = VnApplicationBase::GetInstance();
    if (!pApp || !pApp->GetFirstManager()) {
        if (GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER) DebugRender();
        return;
    }
    for (VnManagerBase* p = pApp->GetFirstManager(); p; p = p->GetNextManager()) {
        if (p->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER) p->DebugRender();
    }
}

// Called in the render walk, once per window, and acts only for the overlay's target. It changes
// three shared things, the primitives' transform, the current window and the active camera, and
// has to restore them all before it returns, or the rest of the walk would draw with the overlay's
// settings.
void VnROSManager::RenderInWindow()
{
    // The overlay windows are not windows the renderer walks: each draws into
    // the target window's lists, placed by the primitives' transform.
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    VnSgWindowNode* pTarget = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    if (!pPrims || !IsOverlayTarget(pTarget)) return;
    // Holds a reference to the target while the managers and windows draw, since it is made
    // current again at the end.
    VnNodeRef target(pTarget);
    pPrims->ResetTransform();
    // Runs before the mode test, because managers may have debug drawing switched on while the
    // overlay's own mode is off.
    DebugDrawManagers();
    if (m_uiDebugMode != 1) return;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnNodeRef camera(pCameras ? pCameras->GetActiveCamera() : nullptr);
    const float W = pWindows->GetVirtualWidth(), H = pWindows->GetVirtualHeight();
    for (VnNodeBase* pNode = GetFirstSgNode(); pNode; pNode = NextSg(pNode)) {
        // The overlay windows are not registered types, so only the language can tell them apart.
        auto* pWindow = dynamic_cast<VnROSOverlayWindow*>(pNode);
        if (!pWindow) continue;
        // Each window takes over the camera active on entry, replacing the debug camera it was
        // given in OnInit.
        pWindow->SetActiveCamera(VnNodeAs<VnSgCameraNode>(camera.Get()));
        // UpdateFontScale reads the current window's viewport, so text gets the right size only if
        // this is set before DrawContents.
        pWindows->SetCurrentWindow(pWindow);
        if (pCameras) pCameras->SetActiveCamera(pWindow->GetActiveCamera());
        // Updating and drawing have separate flags: a hidden window with the update flag still
        // gets its Update here.
        if (pWindow->GetBaseFlags() & VN_BF_ACTIVE_UPDATE) pWindow->Update();
        if (!(pWindow->GetBaseFlags() & VN_BF_ACTIVE_RENDER)) continue;
        const float* v = pWindow->GetViewport();
        // Window contents are laid out in whole-screen units and shrunk into the viewport. On a
        // screen 1000 wide, a viewport at x 50 with width 575 scales by 0.575, so x 0 lands on 50
        // and x 1000 on 625. A screen size of zero leaves the scale at 1.
        VnMatrix44 place = VnMatrix44::MakeIdentity();
        place.vRowX.x = W != 0.0f ? v[2] / W : 1.0f;
        place.vRowY.y = H != 0.0f ? v[3] / H : 1.0f;
        place.vTran = VnVector4(v[0], v[1], 0.0f, 1.0f);
        pPrims->SetTransform(place);
        pWindow->DrawContents();
    }
    pPrims->ResetTransform();
    if (pCameras) pCameras->SetActiveCamera(VnNodeAs<VnSgCameraNode>(camera.Get()));
    pWindows->SetCurrentWindow(pTarget);
}

// Hands pointer moves, presses and the wheel to the overlay windows. The result is 1 while the
// left Alt key or the right button is held, else 0; without a mouse only the key counts.
int VnROSManager::RouteMouse()
{
    VnInputDevice* pMouse = m_pMouse;
    VnInputDevice* pKeys = m_pKeyboard;
    if (!pMouse) return pKeys && pKeys->IsDown(kKeyLeftAlt) ? 1 : 0;
    const float x = pMouse->GetChannel(0), y = pMouse->GetChannel(1);
    const bool bLeftDown = pMouse->IsDown(kRouteLeft) != 0;
    VnROSOverlayWindow* pCaptured = GetCapturedWindow();
    // The captured window gets moves wherever the pointer is, so a drag continues when the pointer
    // leaves its rectangle. This is done before new presses are handed out, so an old drag ends
    // before another window can capture.
    if (pCaptured && bLeftDown) pCaptured->OnMouseMove(x, y);
    // Letting the button go ends the captured window's move or resize.
    if (pCaptured && pMouse->WasReleased(kRouteLeft)) pCaptured->OnMouseUp();

    const bool bLeft = pMouse->WasPressed(kRouteLeft) != 0;
    const bool bRight = pMouse->WasPressed(kRouteRight) != 0;
    const bool bMiddle = pMouse->WasPressed(kRouteMiddle) != 0;
    const float fWheel = pMouse->GetChannel(2);
    // The list runs from the last drawn (on top) back; every shown window takes
    // part in the focus, the first one under the pointer takes the presses.
    std::vector<VnROSOverlayWindow*> order;
    for (VnNodeBase* pNode = GetFirstSgNode(); pNode; pNode = NextSg(pNode))
        if (auto* pWindow = dynamic_cast<VnROSOverlayWindow*>(pNode)) order.push_back(pWindow);
    bool bTaken = false;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        VnROSOverlayWindow* pWindow = *it;
        // A hidden window, or one without this flag, neither takes presses nor blocks the windows
        // beneath it.
        if (!(pWindow->GetBaseFlags() & VN_BF_ACTIVE_RENDER) || !(pWindow->GetFlags() & 0x8u)) continue;
        // The menu learns the pointer position each time, even when a window above it takes the
        // press, so this must stay ahead of the test that skips the others.
        if (auto* pMenu = dynamic_cast<VnROSMenuWindow*>(pWindow)) {
            pMenu->m_afPointer[0] = x;
            pMenu->m_afPointer[1] = y;
        }
        // A left press gives the focus to the window it goes to; every other one loses it.
        const bool bTakes = !bTaken && VnROSOverlayWindow::RectContains(pWindow->GetViewport(), x, y);
        if (bLeft) {
            if (bTakes)
                pWindow->SetBaseFlagBits(VN_BF_ROS_FOCUS);
            else
                pWindow->ClearBaseFlagBits(VN_BF_ROS_FOCUS);
        }
        if (!bTakes) continue;
        bTaken = true;
        if (bLeft) pWindow->OnMouseDown(x, y);
        if (bRight) pWindow->OnRightMouseDown(x, y);
        if (bMiddle) pWindow->OnMiddleMouseDown(x, y);
        if (fWheel != 0.0f) pWindow->Scroll(fWheel);
        // A press captures the window for the moves that follow. Turning the wheel alone does not.
        if (bLeft || bRight || bMiddle) m_CapturedWindow = pWindow;
    }
    return (pKeys && pKeys->IsDown(kKeyLeftAlt)) || pMouse->IsDown(kRouteRight) ? 1 : 0;
}

VnDefTextureNode* VnROSManager::GetFontTexture() const { return VnNodeAs<VnDefTextureNode>(m_FontTexture.Get()); }

// ---------------------------------------------------------------------------
// Debug mode

void VnROSManager::SetDebugMode(uint32_t uiOn)
{
    if (uiOn == m_uiDebugMode) return;
    m_uiDebugMode = uiOn;
    VnApplication* pApp = VnGetPlatformApplication();
    if (!pApp) return;
    std::string title = pApp->GetTitle().GetCStr();
    if (uiOn) {
        title += kDebugTitleSuffix;
    } else {
        const std::string suffix = kDebugTitleSuffix;
        // Removes every occurrence of the suffix, not just the last. The search resumes at the
        // place of the cut, since the text after it has moved there.
        for (size_t at = title.find(suffix); at != std::string::npos; at = title.find(suffix, at))
            title.erase(at, suffix.size());
    }
    pApp->SetName(title.c_str());
}

void VnROSManager::SetDebugAllowed(uint32_t ui)
{
    m_uiDebugAllowed = ui;
    // Withdrawing permission also ends a debug mode already running; granting it again does not
    // switch the mode back on.
    if (!ui) SetDebugMode(0);
}

// ---------------------------------------------------------------------------
// Debug drawing

void VnROSManager::DebugRender()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    // Safe frame mode 1 tints the inner area, 2 tints the border and 3 does both. This comes
    // before the debug mode test, so the frames show even with the overlay off.
    if (pDebug && (m_uiSafeFrameMode == 1 || m_uiSafeFrameMode == 3)) {
        const float at[2] = {75.0f, 75.0f};
        pDebug->FillRect2D(at, 850.0f, 850.0f, 0x3F00FF00u, 0x3F00FF00u);
    }
    if (pDebug && (m_uiSafeFrameMode == 2 || m_uiSafeFrameMode == 3)) {
        // Each entry is x, y, width, height. The side bars start at 75 and are 850 high, so they
        // meet the top and bottom bars without overlapping, which would make the see-through
        // colour denser at the corners.
        const float bars[4][4] = {{0, 0, 1000, 75}, {0, 925, 1000, 75}, {0, 75, 75, 850}, {925, 75, 75, 850}};
        for (const auto& b : bars) pDebug->FillRect2D(b, b[2], b[3], 0x3FFF0000u, 0x3FFF0000u);
    }
    if (m_uiDebugMode != 1) return;
    if (pDebug && m_SurfacePick.m_bSurfacePickValid) {
        const VnVector4* c = m_SurfacePick.m_SurfaceCorner;
        // The modulo closes the triangle: the edges run 0 to 1, 1 to 2 and 2 to 0.
        for (uint32_t i = 0; i < 3; ++i) pDebug->DrawLineColours(0xFFFF0000u, 0xFFFF0000u, c[i], c[(i + 1) % 3]);
        pDebug->DrawCross(0xFF00FF00u, m_SurfacePick.m_SurfacePoint, 1.0f);
    }
    m_aMessages[0].m_fY = 32.0f;
    for (uint32_t i = 1; i < 4; ++i)
        m_aMessages[i].m_fY = m_aMessages[i - 1].m_fY + (m_aMessages[i - 1].m_fTimeLeft > 0.0f ? 16.0f : 0.0f);
    for (VnROSMessageLine& line : m_aMessages) line.Draw();
    DrawFrameStatistics();
}

// Measures the frame time and writes the statistics at the top left. Values whose manager is
// absent keep the defaults of VnFrameStatsInputs, so the text is produced either way.
void VnROSManager::DrawFrameStatistics()
{
    VnFrameTiming& timing = VnFrameTiming::GetInstance();
    VnClockManager* pClock = VnClockManager::GetInstance();
    if (pClock) timing.Measure(pClock->GetClockTime());
    VnFrameStatsInputs in;
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance()) {
        pWindows->GetBackBufferSize(in.m_uiWidth, in.m_uiHeight);
        // Four bytes for each pixel: a width of 1920 gives a pitch of 7680.
        in.m_uiPitch = in.m_uiWidth * 4;
    }
    if (pClock) in.m_uiFrame = pClock->GetFrameCounter();
    if (VnApplication* pApp = VnGetPlatformApplication()) in.m_uiGameCycle = pApp->GetCounter();
    char acText[512];
    VnFormatFrameStats(acText, sizeof(acText), timing, in);
    const float afAt[3] = {32.0f, 32.0f, 0.0f};
    DrawText(0xFFFFFFFFu, afAt, 0, acText, -1);
}

// ---------------------------------------------------------------------------
// The font

void VnROSManager::CreateFont()
{
    // The picture is stored red, green, blue, alpha; the texture takes blue, green, red, alpha.
    std::string pixels(reinterpret_cast<const char*>(FontPicture()), 256 * 256 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    if (VnTextureManager* pTextures = VnTextureManager::GetInstance()) {
        VnTNodeRef<VnDefTextureNode> texture;
        pTextures->CreateRenderTexture(texture, "VnrosFont", 256, 256, 1, 1, pixels.data(), nullptr);
        if (texture) texture->SetName("VnT_Texture_VnROS_Font");
        m_FontTexture = texture.Get();
    }
    for (uint32_t i = 0; i < kGlyphTableSize; ++i) m_afGlyphU[i] = m_afGlyphV[i] = 0.0f;
    // The picture is a grid of 16 by 16 cells, each 1/16 = 0.0625 wide and high, and cell 0
    // belongs to code 32. For 'A', code 65, k is 33: column 1 and row 2, so u is 0.0625 and v is
    // 0.125. The table must hold at least 288 entries.
    for (uint32_t k = 0; k < 256; ++k) {
        m_afGlyphU[32 + k] = static_cast<float>(k % 16) * 0.0625f;
        m_afGlyphV[32 + k] = static_cast<float>(k / 16) * 0.0625f;
    }
    m_fCellDu = m_fCellDv = 0.0625f;
}

void VnROSManager::GetGlyphRect(uint32_t uiCode, float& u, float& v, float& du, float& dv) const
{
    // A code beyond the table falls back to entry 0, which CreateFont leaves at the first cell,
    // the same one code 32 uses.
    const uint32_t c = uiCode < kGlyphTableSize ? uiCode : 0;
    u = m_afGlyphU[c];
    v = m_afGlyphV[c];
    du = m_fCellDu;
    dv = m_fCellDv;
}

// Works out how many screen units one font pixel takes, so that glyphs keep their size in pixels
// whatever the window. DrawText and DrawText3D call it first; DrawGlyph does not and uses the
// scale last worked out.
void VnROSManager::UpdateFontScale()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    if (!pWindow) return;
    const float W = pWindows->GetVirtualWidth(), H = pWindows->GetVirtualHeight();
    uint32_t uiBw = 0, uiBh = 0;
    pWindows->GetBackBufferSize(uiBw, uiBh);
    const float* pfViewport = pWindow->GetViewport();
    // A window or back buffer of no size keeps the previous scale rather than dividing by zero.
    if (uiBw == 0 || uiBh == 0 || pfViewport[2] == 0.0f || pfViewport[3] == 0.0f) return;
    // The first factor turns pixels into screen units, the second undoes the shrinking that
    // RenderInWindow's transform applies. With W 1000, a back buffer 2000 wide and a viewport 500
    // wide, the scale is 0.5 * 2 = 1. A glyph is then 16 units, drawn as 8 units after the
    // transform, which is 16 pixels.
    m_fPixelScaleX = (W / static_cast<float>(uiBw)) * (W / pfViewport[2]);
    m_fPixelScaleY = (H / static_cast<float>(uiBh)) * (H / pfViewport[3]);
    m_fGlyphWidth = 16.0f * m_fPixelScaleX;
    m_fLineHeight = 16.0f * m_fPixelScaleY;
}

// Moves the position from the anchor point to the top left corner of the block. The number is 3 *
// column + row, with columns left, centre, right and rows top, middle, bottom. A block of 200 by
// 16 anchored at (500, 100) with alignment 4 starts at (400, 92). Numbers above 8 leave the
// position alone.
void VnROSManager::AlignText(float* pfPosition, uint32_t uiAlignment, float fWidth, float fHeight) const
{
    static constexpr float kX[9] = {0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1};
    static constexpr float kY[9] = {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1};
    if (uiAlignment > 8) return;
    pfPosition[0] -= fWidth * kX[uiAlignment];
    pfPosition[1] -= fHeight * kY[uiAlignment];
}

// ---------------------------------------------------------------------------
// Text

void VnROSManager::WriteQuad(VnPrimReservation& r, uint32_t uiQuad, uint32_t uiCode, float x, float y, float z,
                             float gw, float gh, uint32_t uiColour) const
{
    const uint32_t c = (uiCode & 0xFFu);
    const float u = m_afGlyphU[c] + kCellInset, v = m_afGlyphV[c] + kCellInset;
    const float u1 = u + m_fCellDu - kCellInset, v1 = v + m_fCellDv - kCellInset;
    const uint32_t b = r.m_uiFirstVertex + uiQuad * 4;
    SetFontVertex(r, b, x, y, z, u, v, uiColour);
    SetFontVertex(r, b + 1, x + gw, y, z, u1, v, uiColour);
    SetFontVertex(r, b + 2, x + gw, y + gh, z, u1, v1, uiColour);
    SetFontVertex(r, b + 3, x, y + gh, z, u, v1, uiColour);
    // One strip for the whole text: each quad after the first is joined by two repeated indices.
    uint16_t* pi = r.m_pHolder->m_pIndices + r.m_uiFirstIndex + (uiQuad == 0 ? 0 : uiQuad * 6 - 2);
    if (uiQuad > 0) {
        // Repeating the last index of the previous quad, b - 2, and the first of this one gives
        // triangles of no area that draw nothing. Two extra indices also keep each quad starting
        // at an even place in the strip, so the winding stays the same.
        pi[0] = static_cast<uint16_t>(b - 2);
        pi[1] = static_cast<uint16_t>(b);
        pi += 2;
    }
    pi[0] = static_cast<uint16_t>(b);
    pi[1] = static_cast<uint16_t>(b + 1);
    // The corners are numbered round the rectangle, while a strip zigzags, so corner 3 comes
    // before corner 2.
    pi[2] = static_cast<uint16_t>(b + 3);
    pi[3] = static_cast<uint16_t>(b + 2);
}

void VnROSManager::DrawGlyph(uint32_t uiCode, const float* pfPosition, uint32_t uiColour)
{
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pPrims) return;
    VnPrimReservation r;
    if (!pPrims->ReserveVertices(m_Material2D.Get(), VN_PRIM_TRIANGLESTRIP, 4, 4, r, VN_RL_VNROS_RENDER)) return;
    WriteQuad(r, 0, uiCode & 0xFFu, pfPosition[0], pfPosition[1], pfPosition[2], m_fGlyphWidth, m_fLineHeight,
              uiColour);
    // Four vertices and two triangles, which is what WriteQuad leaves for quad 0.
    pPrims->Commit(r, 4, 2, -1);
}

// Draws text from a top left corner in two passes, one that counts the visible glyphs and one that
// writes them. Returns the width reached on the last line written, or 0 if nothing was drawn. The
// font scale must be up to date, and pcText must not be null. Bytes are read as unsigned so that
// codes above 127 do not turn negative.
float VnROSManager::DrawRun(uint32_t uiColour, float x0, float y0, float z, const char* pcText, int iMaxGlyphs,
                            float fScale, bool bScaledLineFeed)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    const float W = pWindows ? pWindows->GetVirtualWidth() : 1000.0f;
    const float H = pWindows ? pWindows->GetVirtualHeight() : 1000.0f;
    const auto* pc = reinterpret_cast<const unsigned char*>(pcText);
    const float gw = m_fGlyphWidth * fScale, gh = m_fLineHeight * fScale;
    const float fLineStep = bScaledLineFeed ? gh : 0.99f * m_fLineHeight;

    // Count the glyphs first: the reservation is made once for the whole text.
    uint32_t uiGlyphs = 0;
    {
        float x = x0, y = y0, fLine = 0.0f;
        int iCounted = 0;
        // A negative limit means no limit: iCounted then stays at 0 and does not meet it. With a
        // limit, spaces count towards it and line feeds do not. The writing pass below has to use
        // the same limits and advances, or its glyphs would not match this count.
        for (const unsigned char* p = pc; *p && iCounted != iMaxGlyphs; ++p) {
            // Going past the right or bottom edge ends the whole run, not just the current line.
            if (fLine > W || x > W || y > H) break;
            if (*p == '\n') {
                x = x0;
                y += fLineStep;
                fLine = 0.0f;
                continue;
            }
            const float fAdvance =
                *p <= 32 ? m_fGlyphWidth * 0.5f : fScale * static_cast<float>(GlyphAdvancePixels(*p)) * m_fPixelScaleX;
            if (*p > 32) ++uiGlyphs;
            x += fAdvance;
            fLine += fAdvance;
            if (iMaxGlyphs >= 0) ++iCounted;
        }
    }
    // Leaves before reserving, so text made only of spaces and line feeds costs no primitives.
    if (uiGlyphs == 0) return 0.0f;
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pPrims) return 0.0f;

    float fLine = 0.0f;
    // A holder takes at most 2999 vertices: a long text goes in several strips.
    constexpr uint32_t kMaxQuads = VN_PRIM_MAX_RESERVE_INDICES / 6;
    // The position, the count and the text pointer live outside the batch loop, so each strip
    // carries on exactly where the last one stopped.
    float x = x0, y = y0;
    int iCounted = 0;
    const unsigned char* p = pc;
    while (uiGlyphs > 0) {
        const uint32_t uiBatch = uiGlyphs < kMaxQuads ? uiGlyphs : kMaxQuads;
        VnPrimReservation r;
        if (!pPrims->ReserveVertices(m_Material2D.Get(), VN_PRIM_TRIANGLESTRIP, uiBatch * 6, uiBatch * 4, r,
                                     VN_RL_VNROS_RENDER))
            return fLine;
        uint32_t n = 0;
        for (; *p && iCounted != iMaxGlyphs && n < uiBatch; ++p) {
            if (fLine > W || x > W || y > H) break;
            if (*p == '\n') {
                x = x0;
                y += fLineStep;
                fLine = 0.0f;
                continue;
            }
            float fAdvance = m_fGlyphWidth * 0.5f;
            if (*p > 32) {
                // WriteQuad is given the quad's number within this batch, since each reservation
                // starts a new strip.
                WriteQuad(r, n++, *p, x, y, z, gw, gh, uiColour);
                fAdvance = fScale * static_cast<float>(GlyphAdvancePixels(*p)) * m_fPixelScaleX;
            }
            x += fAdvance;
            fLine += fAdvance;
            if (iMaxGlyphs >= 0) ++iCounted;
        }
        if (n == 0) {
            // A reservation that received no quads is still committed, with zero counts, so that
            // every successful reserve is matched by a Commit.
            pPrims->Commit(r, 0, 0, 0);
            break;
        }
        // A strip of 6n - 2 indices forms 6n - 4 triangles, the joining ones included. Three
        // glyphs give 12 vertices, 16 indices and 14 triangles.
        pPrims->Commit(r, 4 * n, 6 * n - 4, static_cast<int32_t>(6 * n - 2));
        // A batch that was not filled means the text or a limit ran out, so the loop ends. If a
        // batch held 499 quads, 700 glyphs would go out as 499 and then 201.
        uiGlyphs = n < uiBatch ? 0 : uiGlyphs - n;
    }
    return fLine;
}

// Draws text in screen units, aligned as a block: it measures the widest line and the total
// height, shifts the start through AlignText and leaves the writing to DrawRun. Null text, or text
// with no visible glyph, returns 0.
float VnROSManager::DrawText(uint32_t uiColour, const float* pfPosition, uint32_t uiAlignment, const char* pcText,
                             int iMaxGlyphs)
{
    UpdateFontScale();
    if (!pcText) return 0.0f;
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    const float W = pWindows ? pWindows->GetVirtualWidth() : 1000.0f;
    const float H = pWindows ? pWindows->GetVirtualHeight() : 1000.0f;
    // Measure the block.
    float fLine = 0.0f, fWidest = 0.0f, fHeight = m_fLineHeight;
    uint32_t uiGlyphs = 0;
    const float x = pfPosition[0], y = pfPosition[1];
    for (const auto* p = reinterpret_cast<const unsigned char*>(pcText); *p; ++p) {
        if (fLine > W || x > W || y > H) break;
        if (*p == '\n') {
            fWidest = fWidest > fLine ? fWidest : fLine;
            fLine = 0.0f;
            fHeight += m_fLineHeight;
        } else if (*p <= 32) {
            fLine += m_fGlyphWidth * 0.5f;
        } else {
            fLine += static_cast<float>(GlyphAdvancePixels(*p)) * m_fPixelScaleX;
            ++uiGlyphs;
        }
    }
    if (uiGlyphs == 0) return 0.0f;
    // The last line has no line feed to close it, so its width is compared here.
    fWidest = fWidest > fLine ? fWidest : fLine;
    float at[2] = {x, y};
    AlignText(at, uiAlignment, fWidest, fHeight);
    return DrawRun(uiColour, at[0], at[1], pfPosition[2], pcText, iMaxGlyphs, 1.0f, false);
}

// Draws text at a world position: the point goes through the primitives' current transform, then
// the active camera, and the text is laid out flat around the resulting screen point. Nothing is
// drawn without an active camera.
void VnROSManager::DrawText3D(uint32_t uiColour, const float* pfWorld, uint32_t uiAlignment, const char* pcText, int,
                              float fScale)
{
    if (!pcText || !*pcText) return;
    UpdateFontScale();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    if (!pCamera) return;
    VnMatrix44 world = VnMatrix44::MakeIdentity();
    if (VnPrimManager* pPrims = VnPrimManager::GetInstance()) world = *pPrims->GetTransform();
    VnVector4 placed;
    VnVector4::MulMatrix(placed, VnVector4(pfWorld[0], pfWorld[1], pfWorld[2], 1.0f), world);
    VnVector4 clip;
    VnVector4::MulMatrix(clip, placed, pCamera->GetViewProjection());
    // Amounts to asking for a clip z above zero. With a near distance of 100 and a clip z of -5
    // the test is 100 < 95, so the text is dropped before WorldToScreen is asked about a point in
    // front of the near plane.
    if (!(pCamera->GetNearZ() < clip.z + pCamera->GetNearZ())) return;
    VnVector4 screen;
    pCamera->WorldToScreen(screen, placed);
    // The camera answers render-target pixels; text is placed in screen units.
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance()) {
        uint32_t uiW = 0, uiH = 0;
        pWindows->GetRenderTargetSize(uiW, uiH);
        if (uiW && uiH) {
            // On a target 1920 pixels wide with a virtual width of 1000, pixel 960 becomes 500. A
            // target of no size skips the step and so avoids dividing by zero.
            screen.x *= pWindows->GetVirtualWidth() / static_cast<float>(uiW);
            screen.y *= pWindows->GetVirtualHeight() / static_cast<float>(uiH);
        }
    }
    float fLine = 0.0f, fWidest = 0.0f, fHeight = m_fLineHeight;
    for (const auto* p = reinterpret_cast<const unsigned char*>(pcText); *p; ++p) {
        if (*p == '\n') {
            fWidest = fWidest > fLine ? fWidest : fLine;
            fLine = 0.0f;
            fHeight += m_fLineHeight;
        } else {
            fLine += static_cast<float>(GlyphAdvancePixels(*p)) * m_fPixelScaleX;
        }
    }
    fWidest = fWidest > fLine ? fWidest : fLine;
    float at[2] = {screen.x, screen.y};
    // The block was measured at scale 1, so both sizes are scaled here to match the glyphs and the
    // scaled line step that DrawRun is asked for.
    AlignText(at, uiAlignment, fScale * fWidest, fScale * fHeight);
    DrawRun(uiColour, at[0], at[1], screen.z, pcText, -1, fScale, true);
}

// ---------------------------------------------------------------------------
// The overlay seam

void VnROSManager::DrawText3D(uint32_t uiColour, const VnVector4& world, int iAlignment, const char* pcText,
                              int iUnused, int iScale)
{
    const float af[3] = {world.x, world.y, world.z};
    // The float array picks the other overload, so this does not call itself. A negative alignment
    // turns into a large unsigned number, which AlignText leaves unshifted.
    DrawText3D(uiColour, af, static_cast<uint32_t>(iAlignment), pcText, iUnused, static_cast<float>(iScale));
}

// Seam entry for text in screen units. The width that DrawText returns is dropped, and z is passed
// through as the depth of the quads.
void VnROSManager::DrawScreenText(uint32_t uiColour, const VnVector4& at, int iAlignment, const char* pcText,
                                  int iMaxGlyphs)
{
    const float af[3] = {at.x, at.y, at.z};
    DrawText(uiColour, af, static_cast<uint32_t>(iAlignment), pcText, iMaxGlyphs);
}
