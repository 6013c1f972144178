/*
 * Gathers one window's draw work during the update and draws it in the render job. Render walks
 * the scenes, whose nodes append commands to the newest pass; RunJob takes the passes from the
 * front and RenderLists draws their lists in a fixed order. Passes, has-commands words, snapshots
 * and the lists of dependent and frame windows exist twice, picked by the low bit of the update
 * index when filled and of the render index when drawn. A pass has to exist before a command can
 * be appended, so Render adds one when none is queued.
 */
#include "render/core/VnSgWindowNode.h"

#include <cstring>

#include "core/log/VnLog.h"
#include "core/maths/VnColour.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnEffectsServices.h"
#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnPrimServices.h"
#include "core/seams/VnSceneRenderServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTextureServices.h"
#include "host/gpu/VnGpuDevice.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/threads/VnThread.h"
#include "platform/threads/VnThreadManager.h"
#include "render/core/VnBlitManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnPostProcessManager.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
constexpr uint32_t VN_WINDOW_RENDER_WALK_MASK = 0x281;
// Render states the render job sets directly.
constexpr uint32_t VN_RS_SLOPE_SCALE_DEPTH_BIAS = 175; // D3DRS_SLOPESCALEDEPTHBIAS

// The device state cache takes and compares render states as 32-bit words, so a float state is
// passed by its bit pattern, not converted to an integer: 1.0f becomes 0x3F800000, not 1.
uint32_t BiasBits(float f)
{
    uint32_t ui;
    std::memcpy(&ui, &f, 4);
    return ui;
}
// Sorts one list of a pass as the render settings ask; the commands in order.
VnRenderCommand* SortRenderList(VnRenderListSet& lists, int32_t iList)
{
    // Sorting can change both ends of the list. The new head comes back as the result and the tail
    // is rewritten through its address, so the set's two pointers keep describing the same chain.
    lists.m_apHead[iList] =
        VnSortRenderCommands(lists.m_apHead[iList], VnGetRenderSettings().m_auiSortMode[iList], &lists.m_apTail[iList]);
    return lists.m_apHead[iList];
}

// True when the list filter of the render settings lets a list draw.
bool ListPassesFilter(int32_t iList)
{
    // -1 lets all lists through; any other value names the single list that may draw.
    const int32_t iFilter = VnGetRenderSettings().m_iListFilter;
    return iFilter == iList || iFilter == -1;
}
} // namespace

uint32_t VnPackClearColour(const float afRgba[4])
{
    return VnColour::FromUnit(VnVector4(afRgba[0], afRgba[1], afRgba[2], afRgba[3]));
}

// ---------------------------------------------------------------------------

VnSgWindowNode::VnSgWindowNode() = default;

// The callers use the kinds 1, 2, 4 and 8, one for each reason. Render resets the log once it is
// past its visibility test, which is what lets the same kind be reported again in a later frame.
void VnSgWindowNode::LogRefusal(uint32_t uiKind, const char* pcText)
{
    // Once per kind and frame, so that a producer's fault does not flood the log.
    m_RefusalLog.Log(uiKind, "%s", pcText);
}

// Cleanup leaves the requested camera and the override material held, so these two are let go here
// at the latest.
VnSgWindowNode::~VnSgWindowNode()
{
    m_activeCamera.Release();
    m_requestedCamera.Release();
    m_perFrameRef.Release();
    m_renderTarget.Release();
    m_secondTarget.Release();
    m_overrideMaterial.Release();
}

// The node's own manager wins when it really is a window manager; otherwise the global instance is
// used. The result can be null, and callers have to test it.
VnWindowManagerBase* VnSgWindowNode::GetWindowManager() const
{
    if (VnWindowManagerBase* p = VnNodeAs<VnWindowManagerBase>(GetManager())) return p;
    return VnWindowManagerBase::GetInstance();
}

void VnSgWindowNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetIcon("Icons/VnWindowNode.bmp");
    ms_pTypeRecord->SetIcon2("Icons/VnWindowNode.bmp");
    // The icons above are set whichever table was passed. The attributes below go in only when the
    // table passes this test.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;

    // The flag word is written whole; the named bits are views of it.
    const uint32_t uiBit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT;
    // Group entries carry no storage, hence the null pointer they are declared with; they only
    // head the entries that follow them.
    const VnAttributeType group(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT);
    pTable->AddChild(VnAttributeDesc(
        "ClearColour", VnAttributeType(VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR, 0.0f, 1.0f), m_afClearColour));
    // Ties an attribute name to one bit of m_uiFlags. The number is a bit position, not a mask: 13
    // stands for 0x2000.
    struct BitView
    {
        const char* m_pcName;
        int m_iBit;
    };
    static const BitView s_aClear[] = {{"ClearColourRGBA", 0},
                                       {"ClearDepth", 1},
                                       {"ClearStencil", 2},
                                       {"AllowVnRosDebugCamera", 13},
                                       {"AllowVnRosDebug", 12}};
    for (const BitView& bit : s_aClear)
        pTable->AddChild(VnAttributeDesc(bit.m_pcName, VnAttributeType(uiBit), &m_uiFlags, 1, bit.m_iBit));
    pTable->AddChild(VnAttributeDesc("Render Target", group, nullptr));
    static const BitView s_aModes[] = {
        {"ReflectorRender", 7}, {"RenderTargetRender", 8}, {"CubeEnvRender", 9}, {"NormalRender", 10}};
    for (const BitView& bit : s_aModes)
        pTable->AddChild(VnAttributeDesc(bit.m_pcName, VnAttributeType(uiBit), &m_uiFlags, 1, bit.m_iBit));
    pTable->AddChild(VnAttributeDesc("m_uiFlags", VnAttributeType(VN_ATTR_UINT32), &m_uiFlags));
    pTable->AddChild(VnAttributeDesc("Camera", group, nullptr));
    pTable->AddChild(VnAttributeDesc("Active_Camera", VnAttributeType(VN_ATTR_NODEREF), &m_activeCamera));
    pTable->AddChild(VnAttributeDesc("PlayerView", VnAttributeType(uiBit), &m_uiFlags, 1, 18));
}

void VnSgWindowNode::Cleanup()
{
    m_activeCamera.Release();
    m_perFrameRef.Release();
    m_renderTarget.Release();
    m_secondTarget.Release();
    VnSgNode::Cleanup();
}

int VnSgWindowNode::OnInit()
{
    m_fMinZ = 0.0f;
    m_fMaxZ = 1.0f;
    // Both buffers start with the viewport as it stands before SetViewport below. Render later
    // overwrites the snapshot of the buffer it fills.
    for (auto& snapshot : m_aSnapshot) {
        snapshot.m_fX = m_afViewport[0];
        snapshot.m_fY = m_afViewport[1];
        snapshot.m_fWidth = m_afViewport[2];
        snapshot.m_fHeight = m_afViewport[3];
    }
    CommitFullState();
    VnWindowManagerBase* pManager = GetWindowManager();
    // The window starts out covering the manager's whole virtual screen; 1000 x 1000 stands in
    // when there is no manager.
    SetViewport(0.0f, 0.0f, pManager ? pManager->GetVirtualWidth() : 1000.0f,
                pManager ? pManager->GetVirtualHeight() : 1000.0f);
    // The packed word and the floats must name the same colour: 0xA2 is 162, so each channel is
    // 162/255, and alpha is 0 in both.
    m_uiPackedClearColour = 0x00A2A2A2u;
    m_afClearColour[0] = m_afClearColour[1] = m_afClearColour[2] = 162.0f / 255.0f;
    m_afClearColour[3] = 0.0f;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    SetActiveCamera(pCameras ? pCameras->GetDefaultCamera() : nullptr);
    CommitFullState();
    // With the same bits as value and mask, both switches are turned on and the other flags stay
    // as they are.
    SetFlags(VN_WF_ALLOW_ROS_DEBUG | VN_WF_ALLOW_ROS_DEBUG_CAMERA,
             VN_WF_ALLOW_ROS_DEBUG | VN_WF_ALLOW_ROS_DEBUG_CAMERA);
    return 1;
}

// The attribute table points straight at the float colour, so reading bypasses SetClearColour. The
// packed copy has to be made again once the base class has read the values.
int VnSgWindowNode::ReadAttributes(VnAttribute* pElement)
{
    const int iResult = VnSgNode::ReadAttributes(pElement);
    m_uiPackedClearColour = VnPackClearColour(m_afClearColour);
    return iResult;
}

void VnSgWindowNode::OnSelected(VnNodeBase* pSource)
{
    if (VnWindowManagerBase* pManager = GetWindowManager()) pManager->SetSelectedWindow(this);
    VnSgNode::OnSelected(pSource);
}

// Clears the bits of the mask, then sets those of uiSet. With flags 0x5, set 0x2 and mask 0x6, 0x5
// keeps 0x1 and the result is 0x3. Bits of uiSet outside the mask are set too. Returns the whole
// new word.
uint32_t VnSgWindowNode::SetFlags(uint32_t uiSet, uint32_t uiMask)
{
    m_uiFlags = uiSet | (m_uiFlags & ~uiMask);
    return m_uiFlags;
}

void VnSgWindowNode::SetViewport(float fX, float fY, float fWidth, float fHeight)
{
    m_afViewport[0] = fX;
    m_afViewport[1] = fY;
    m_afViewport[2] = fWidth;
    m_afViewport[3] = fHeight;
}

// Changes the floats and the packed word together; code that writes the array directly has to pack
// it again itself.
void VnSgWindowNode::SetClearColour(float fRed, float fGreen, float fBlue, float fAlpha)
{
    m_afClearColour[0] = fRed;
    m_afClearColour[1] = fGreen;
    m_afClearColour[2] = fBlue;
    m_afClearColour[3] = fAlpha;
    m_uiPackedClearColour = VnPackClearColour(m_afClearColour);
}

// Stores the window's own camera and nothing more. Update, AddPass and PickAt use the camera
// manager's active camera, so this one takes effect only when someone makes it the manager's, as
// Render does for dependent and frame windows.
void VnSgWindowNode::SetActiveCamera(VnSgCameraNode* pCamera) { m_activeCamera = pCamera; }
VnSgCameraNode* VnSgWindowNode::GetActiveCamera() const { return static_cast<VnSgCameraNode*>(m_activeCamera.Get()); }
VnSgCameraNode* VnSgWindowNode::GetRequestedCamera() const
{
    return static_cast<VnSgCameraNode*>(m_requestedCamera.Get());
}
void VnSgWindowNode::SetRequestedCamera(VnSgCameraNode* pCamera) { m_requestedCamera = pCamera; }
void VnSgWindowNode::ReleaseActiveCamera() { m_activeCamera.Release(); }

// Turns a point in the window into a pick ray of the camera manager's active camera, written to
// pArgument, which must point to VnVector4 storage. Without a manager, camera or output, or with
// an empty viewport, nothing is written.
void VnSgWindowNode::PickAt(float fX, float fY, void* pArgument)
{
    VnWindowManagerBase* pManager = GetWindowManager();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    if (!pManager || !pCamera || !pArgument || m_afViewport[2] == 0.0f || m_afViewport[3] == 0.0f) return;
    const float fW = pManager->GetVirtualWidth();
    const float fH = pManager->GetVirtualHeight();
    // Maps the viewport to -1..1 on each axis. With a virtual width of 1000 and a viewport at x
    // 500, 500 wide, fX 750 gives 250 * 2 / 500 - 1 = 0, the middle. The axis is not flipped: fY
    // at the viewport's start gives -1.
    const float fNx = ((fX - m_afViewport[0]) * (fW / m_afViewport[2])) / (fW * 0.5f) - 1.0f;
    const float fNy = ((fY - m_afViewport[1]) * (fH / m_afViewport[3])) / (fH * 0.5f) - 1.0f;
    pCamera->GetPickRay(fNx, fNy, static_cast<VnVector4*>(pArgument));
}

// Uses up the caller's reference, even when the node is no VnSgNode and is not added. The list
// holds plain pointers, so something else has to keep the scene alive for as long as it is listed.
void VnSgWindowNode::AddScene(VnNodeRef& scene)
{
    if (VnSgNode* pScene = VnNodeAs<VnSgNode>(scene.Get())) m_aScenes.Add(pScene);
    scene.Release();
}

// Takes out the first match and stops, so a scene added twice stays listed once. Leaving at once
// also means the shifted indices are not used.
void VnSgWindowNode::RemoveScene(VnNodeBase* pScene)
{
    for (uint32_t i = 0; i < m_aScenes.GetCount(); ++i) {
        if (m_aScenes[i] == pScene) {
            m_aScenes.RemoveAt(i);
            return;
        }
    }
}

// The window is rendered by this one's Render, after its own scenes. No check for duplicates: a
// window added twice is rendered twice.
void VnSgWindowNode::AddDependentWindow(VnSgWindowNode* pWindow)
{
    if (pWindow) m_aaDependent[VnApplicationBase::GetUpdateIndex() & 1].Add(pWindow);
}

// The window itself is refused because Render calls Render on the windows listed here and would
// call itself without end.
void VnSgWindowNode::AddFrameWindow(VnSgWindowNode* pWindow)
{
    if (pWindow && pWindow != this) m_aaFrameWindows[VnApplicationBase::GetUpdateIndex() & 1].Add(pWindow);
}

// Draws the listed windows that have work and empties the list, so that none is drawn twice.
// RunJob picks its buffer from the render index by itself, so uiBuffer has to be the render index
// too; both callers pass that.
void VnSgWindowNode::RunFrameWindows(uint32_t uiBuffer)
{
    Vn_TArray<VnSgWindowNode*>& windows = m_aaFrameWindows[uiBuffer & 1];
    for (uint32_t i = 0; i < windows.GetCount(); ++i)
        if (windows[i]->m_auiHasCommands[uiBuffer & 1] == 1) windows[i]->RunJob(nullptr);
    windows.SetSize(0);
}

// Readies a window for another use as a frame window. Viewport, clear colour and queued passes are
// left alone, so the next user has to set the first two. The flag set here makes Render skip the
// managers and leave the job to the window it is added to.
void VnSgWindowNode::ForgetFrameUse()
{
    m_bFrameWindow = true;
    m_renderTarget.Release();
    m_uiTargetFace = 0;
    m_aScenes.SetSize(0);
    m_pSceneOverride = nullptr;
    m_overrideMaterial.Release();
    m_activeCamera.Release();
    m_uiFlags = VN_WINDOW_FLAGS_DEFAULT;
    m_uiAspectMode = 1;
    m_fAmbientScalar = 1.0f;
    ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);
}

void VnSgWindowNode::SetRenderTarget(VnNodeBase* pTexture, uint32_t uiFace)
{
    m_renderTarget = pTexture;
    m_uiTargetFace = uiFace;
}

// Falls back on the manager's default target when no texture is set or its size cannot be had. 0
// means that no size is known, which Update takes as a reason to leave the camera's aspect alone.
uint32_t VnSgWindowNode::GetTargetWidth() const
{
    uint32_t uiWidth = 0, uiHeight = 0;
    if (m_renderTarget && VnSeams::Textures().GetTextureSize(m_renderTarget.Get(), uiWidth, uiHeight)) return uiWidth;
    VnWindowManagerBase* pManager = GetWindowManager();
    return pManager ? pManager->GetDefaultTargetWidth() : 0;
}

uint32_t VnSgWindowNode::GetTargetHeight() const
{
    uint32_t uiWidth = 0, uiHeight = 0;
    if (m_renderTarget && VnSeams::Textures().GetTextureSize(m_renderTarget.Get(), uiWidth, uiHeight)) return uiHeight;
    VnWindowManagerBase* pManager = GetWindowManager();
    return pManager ? pManager->GetDefaultTargetHeight() : 0;
}

// Forgets the passes without freeing them, since their memory comes from the manager's allocator
// for the frame. The has-commands word is not touched.
void VnSgWindowNode::EmptyPassList(uint32_t uiBuffer)
{
    const uint32_t b = uiBuffer & 1;
    m_apPassHead[b] = m_apPassTail[b] = nullptr;
    m_auiPassCount[b] = 0;
}

// ---------------------------------------------------------------------------
// Update side

void VnSgWindowNode::Update()
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    if (m_uiAspectMode == 1 && pCamera) {
        const float fTargetWidth = static_cast<float>(GetTargetWidth());
        const float fTargetHeight = static_cast<float>(GetTargetHeight());
        // An empty target or viewport has no aspect; the camera keeps its own.
        if (fTargetWidth > 0.0f && m_afViewport[2] != 0.0f && m_afViewport[3] != 0.0f) {
            // Height over width: a 1920 x 1080 target gives 0.5625, and with a square 1000 x 1000
            // viewport that is also the aspect set below. Mode word 2 scales it by 4/3, to 0.75.
            float fRatio = fTargetHeight / fTargetWidth;
            VnApplication* pApp = VnGetPlatformApplication();
            if (pApp && pApp->GetDisplaySettings()->m_uiModeWord == 2) fRatio *= 1.3333334f;
            pCamera->SetAspect((1.0f / (m_afViewport[3] / m_afViewport[2])) * fRatio);
        }
    }
    const uint32_t uiMask = VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE;
    // Both flags have to be set and the camera must not be held. The world matrix is brought up to
    // date here because AddPass copies it when the window is rendered next.
    if (pCamera && (pCamera->GetBaseFlags() & uiMask) == uiMask && pCamera->GetHeld() == 0) {
        pCamera->UpdateWorldMatrix();
        pCamera->OnTransformUpdated();
    }
}

// Queues a pass at the end of this frame's list and copies the camera's matrices and the clear
// values into it. Commands appended from then on go to this pass, so the order of AddPass and
// AppendRenderCommand calls decides which pass draws what.
void VnSgWindowNode::AddPass(uint32_t uiClearFlags, uint32_t uiColour, float fDepth, uint32_t uiStencil,
                             uint32_t uiStencilTest)
{
    // Done before the new pass becomes the tail, since the tail is where AppendRenderCommand puts
    // commands.
    VnSeams::Prims().Flush();
    VnWindowManagerBase* pManager = GetWindowManager();
    VnWindowPass* pPass = pManager ? pManager->AllocPassMemory() : nullptr;
    // When memory runs out the earlier tail stays in place. Later commands then join that pass or,
    // if there is none, are refused.
    if (!pPass) {
        LogRefusal(1, "VnSgWindowNode: the frame's render memory is full; a window pass is dropped");
        return;
    }
    const uint32_t b = VnApplicationBase::GetUpdateIndex() & 1;
    pPass->m_pNext = nullptr;
    // Linked in at the tail while RunJob takes from the head, so passes are drawn in the order
    // they were added.
    pPass->m_pPrev = m_apPassTail[b];
    if (m_apPassTail[b])
        m_apPassTail[b]->m_pNext = pPass;
    else
        m_apPassHead[b] = pPass;
    m_apPassTail[b] = pPass;
    ++m_auiPassCount[b];
    // A queued pass is work for the render job: even with no commands it clears the target.
    m_auiHasCommands[b] = 1;

    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    if (VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr) {
        // The pass gets its own copies, so changing the active camera for another window or the
        // next frame does not alter what is queued. The transposes are made once here.
        pPass->m_CameraWorld = pCamera->GetWorldMatrix(b);
        pPass->m_CameraWorldT = pPass->m_CameraWorld;
        pPass->m_CameraWorldT.Transpose();
        pPass->m_ViewProjection = pCamera->GetViewProjection();
        pPass->m_ViewProjectionT = pPass->m_ViewProjection;
        pPass->m_ViewProjectionT.Transpose();
    } else {
        pPass->m_CameraWorld = pPass->m_CameraWorldT = VnMatrix44::MakeIdentity();
        pPass->m_ViewProjection = pPass->m_ViewProjectionT = VnMatrix44::MakeIdentity();
    }
    pPass->m_fClearDepth = fDepth;
    pPass->m_uiClearStencil = uiStencil;
    pPass->m_uiClearColour = uiColour;
    // Bits 0 to 2 hold the clear flags and bit 3 the stencil test; the higher bits are kept. Clear
    // flags 3 with the stencil test on give 0xB.
    pPass->m_uiPassWord = (pPass->m_uiPassWord & ~0xFu) | ((uiStencilTest & 1u) << 3) | (uiClearFlags & 7u);
    VnSeams::Prims().BeginFrame();
}

// Copies the command into frame memory and appends it to the newest pass. The result points to
// that copy, which the caller may still change but must not keep beyond the frame; null means the
// command was dropped.
VnRenderCommand* VnSgWindowNode::AppendRenderCommand(int32_t iList, const VnRenderCommand& command)
{
    if (iList < 0 || iList >= VN_RENDER_LIST_COUNT) {
        LogRefusal(2, "VnSgWindowNode: a render command names no render list; it is dropped");
        return nullptr;
    }
    VnWindowManagerBase* pManager = GetWindowManager();
    VnRenderCommand* pCopy = pManager ? pManager->AllocRenderCommand() : nullptr;
    if (!pCopy) {
        LogRefusal(4, "VnSgWindowNode: the frame's render memory is full; render commands are dropped");
        return nullptr;
    }
    *pCopy = command;
    const uint32_t b = VnApplicationBase::GetUpdateIndex() & 1;
    m_auiHasCommands[b] = 1;
    VnWindowPass* pPass = m_apPassTail[b];
    if (!pPass) {
        LogRefusal(8, "VnSgWindowNode: a render command came before the window's pass; it is dropped");
        return nullptr;
    }
    pPass->m_lists.Append(iList, pCopy);
    return pCopy;
}

// The command is zeroed first, so it has no mesh: RunList then just calls PrepareRender on the
// node. 1 when it was queued.
int VnSgWindowNode::AppendNodeCommand(int32_t iList, VnNodeBase* pNode, float fKey)
{
    VnRenderCommand command{};
    command.m_pNode = pNode;
    command.m_fKey = fKey;
    return AppendRenderCommand(iList, command) ? 1 : 0;
}

// Puts the window's light and bounds records and its own lights in force for the scene walk.
// EndRender has to follow, or they would leak into the next window.
void VnSgWindowNode::BeginRender()
{
    VnSceneRenderServices& scene = VnSeams::SceneRender();
    VnLightServices& lights = VnSeams::Lights();
    // Bit 0 notes a pushed light record, bit 1 a bounds record. EndRender goes by these bits and
    // not by the values, which may change while the scenes are walked.
    m_uiPushedRecords = 0;
    if (m_afLightRecord[1] > 0.0f) {
        scene.PushLightRecord(m_afLightRecord);
        m_uiPushedRecords |= 1;
    }
    if (m_afBounds[0] > 0.0f) {
        scene.PushBoundsRecord(m_afBounds);
        m_uiPushedRecords |= 2;
    }
    // The lengths of the active light lists before this window adds to them; EndRender hands them
    // back to cut off what the loop below appends.
    m_uiSavedFirstLightEnd = lights.GetActiveLightEnd(0);
    m_uiSavedSecondLightCount = lights.GetSecondActiveLightCount();
    for (uint32_t i = 0; i < m_aListA.GetCount(); ++i) {
        VnNodeBase* pNode = static_cast<VnNodeBase*>(m_aListA[i]);
        if (!pNode || !(pNode->GetBaseFlags() & VN_BF_ENABLED)) continue;
        uint32_t uiDefFlags = 0;
        float fBrightness = 0.0f;
        if (!lights.GetLightData(pNode, uiDefFlags, fBrightness)) continue;
        // Written as a negated "greater than" so that a brightness that is not a number is skipped
        // as well as one at or below the minimum.
        if (!(fBrightness > VN_LIGHT_MIN_BRIGHTNESS)) continue;
        lights.AppendActiveLight((uiDefFlags & VN_LIGHT_DEF_SECOND_LIST_MASK) ? 1 : 0, pNode, fBrightness);
    }
}

void VnSgWindowNode::EndRender()
{
    VnSceneRenderServices& scene = VnSeams::SceneRender();
    if (m_uiPushedRecords & 1) scene.PopLightRecord();
    if (m_uiPushedRecords & 2) scene.PopBoundsRecord();
    m_uiPushedRecords = 0;
    VnSeams::Lights().RestoreActiveLights(m_uiSavedFirstLightEnd, m_uiSavedSecondLightCount);
}

// Fills this frame's buffer from the scenes, renders the windows that hang on this one, then hands
// the drawing to the GPU thread or does it at once. BeginRender and EndRender enclose the scene
// walk, the hook and the managers, so all of them work under this window's lights and records.
void VnSgWindowNode::Render()
{
    // Leaves before anything is reset or queued. Without a callback the window counts as visible.
    if (m_pfnTargetVisible && !m_pfnTargetVisible(m_pTargetWindow)) return;
    m_RefusalLog.Reset();
    VnApplication* pApp = VnGetPlatformApplication();
    if (pApp) {
        // The bit belongs to the application, not to the window, so it is set or cleared for each
        // window rendered.
        if (m_renderTarget)
            pApp->SetStartupFlagBits(VN_SF_WINDOW_TARGET);
        else
            pApp->ClearStartupFlagBits(VN_SF_WINDOW_TARGET);
    }
    // Has to come before BeginRender, which notes the ends of the light lists and appends this
    // window's lights after them.
    VnSeams::SceneRender().ResetWindowLights();
    BeginRender();

    const uint32_t b = VnApplicationBase::GetUpdateIndex() & 1;
    // Uses no clear flags. AddPass also sets the has-commands word, so a window with empty scenes
    // still gets its job; the branch without one below is left for cases such as a pass that found
    // no memory.
    if (!m_apPassTail[b]) AddPass(0, VnPackClearColour(m_afClearColour), m_fClearDepth, 0, 0);
    VnSeams::Prims().BeginFrame();

    // An override replaces the window's own scene list; the two are not combined.
    Vn_TArray<VnSgNode*>& scenes = m_pSceneOverride ? *m_pSceneOverride : m_aScenes;
    for (uint32_t i = 0; i < scenes.GetCount(); ++i)
        if (scenes[i]) scenes[i]->RenderTree(VN_WINDOW_RENDER_WALK_MASK);

    RenderHook();
    // A frame window draws its own scenes only: the managers' frame (shadow cascades, particles, screens) is
    // the windows' of the frame, not a texture's.
    if (pApp && !m_bFrameWindow) pApp->RenderManagers();
    EndRender();
    // The last batched primitives have to be flushed before the job that draws this buffer is
    // handed over below.
    VnSeams::Prims().Flush();

    // Packed the same way as the pass colour, so the two never disagree.
    m_uiPackedClearColour = VnPackClearColour(m_afClearColour);
    // Stored per buffer, so changing the viewport or colour for the next frame does not touch what
    // was stored for this one.
    VnWindowSnapshot& snapshot = m_aSnapshot[b];
    snapshot.m_fX = m_afViewport[0];
    snapshot.m_fY = m_afViewport[1];
    snapshot.m_fWidth = m_afViewport[2];
    snapshot.m_fHeight = m_afViewport[3];
    snapshot.m_uiColour = m_uiPackedClearColour;

    Vn_TArray<VnSgWindowNode*>& frameWindows = m_aaFrameWindows[b];
    Vn_TArray<VnSgWindowNode*>& dependents = m_aaDependent[b];
    if (dependents.GetCount() || frameWindows.GetCount()) {
        VnWindowManagerBase* pManager = GetWindowManager();
        VnCameraManager* pCameras = VnCameraManager::GetInstance();
        // Holds the active camera while the loop puts other cameras in its place, so that it can
        // be restored afterwards.
        VnTNodeRef<VnSgCameraNode> kept(pCameras ? pCameras->GetActiveCamera() : nullptr);
        // Dependents may add more dependents; the count is read every time.
        for (uint32_t i = 0; i < frameWindows.GetCount() + dependents.GetCount(); ++i) {
            VnSgWindowNode* pWindow =
                i < frameWindows.GetCount() ? frameWindows[i] : dependents[i - frameWindows.GetCount()];
            // Update and AddPass take the camera from the camera manager, so window and camera are
            // switched before the calls. Update comes first because Render copies the matrices it
            // refreshes.
            if (pManager) pManager->SetCurrentWindow(pWindow);
            if (pCameras) pCameras->SetActiveCamera(pWindow->GetActiveCamera());
            pWindow->Update();
            pWindow->Render();
        }
        if (pManager) pManager->SetCurrentWindow(this);
        if (pCameras) pCameras->SetActiveCamera(kept.Get());
    }

    // A frame window's passes are drawn with the frame of the window it was added to (its job runs then); one
    // that only clears its texture has nothing queued, but its job must still run to clear it.
    if (m_bFrameWindow && (m_auiHasCommands[b] == 1 || (m_renderTarget && (m_uiFlags & VN_WF_CLEAR_COLOUR)))) {
        // 1 is the value RunFrameWindows looks for before it runs the job.
        m_auiHasCommands[b] = 1;
    } else if (m_auiHasCommands[b] == 1) {
        // The GPU thread gets the job only when the queue is on and the thread exists; otherwise
        // the window is drawn right here, inside Render.
        VnThreadManager* pThreads = pApp ? pApp->GetThreadManager() : nullptr;
        if (pThreads && pThreads->IsJobQueueOn() && pThreads->GetGpuThread())
            pThreads->GetGpuThread()->AddJob(this, 0);
        else
            RunJob(nullptr);
    } else {
        // No job will draw this shadow map, so it must not stay in the count of pending ones.
        if (m_uiFlags & VN_WF_SHADOW_MAP) VnSeams::SceneRender().DecrementPendingShadows(b);
        EmptyPassList(b);
        m_pCurrentPass = nullptr;
        // No job will empty this buffer's dependent windows: they have had their
        // turn, and must not be rendered again (and again) when the buffer comes back.
        dependents.SetSize(0);
        // Nor draw the frame windows of the frame being drawn: they go now, before the next frame's are added.
        RunFrameWindows(VnApplicationBase::GetRenderIndex());
    }
    m_perFrameRef.Release();
}

// ---------------------------------------------------------------------------
// Render side

void VnSgWindowNode::RunJob(void*)
{
    const uint32_t b = VnApplicationBase::GetRenderIndex() & 1;
    // The frame windows of this frame draw first (into their own targets).
    RunFrameWindows(b);
    VnWindowManagerBase* pManager = GetWindowManager();
    // Set after the frame windows have run, because each of their jobs leaves the rendering window
    // null at its end.
    if (pManager) pManager->SetRenderingWindow(this);
    m_uiFlags &= ~VN_WF_BLOOM_DRAWN;
    BeginDevicePass();
    // Shadow-map windows draw with the slope-scaled depth bias of the render settings.
    VnDeviceStateCache& cache = VnDeviceStateCache::GetInstance();
    bool bBias = false;
    if (m_uiFlags & VN_WF_SHADOW_MAP) {
        // Compared as bits, as the cache stores them. bBias notes that this job changed the state,
        // so that it resets only what it set itself; a state the cache does not know yet is set in
        // any case.
        const uint32_t uiBias = BiasBits(VnGetRenderSettings().m_fShadowDepthBias);
        if (!cache.IsRenderStateKnown(VN_RS_SLOPE_SCALE_DEPTH_BIAS) ||
            cache.GetRenderState(VN_RS_SLOPE_SCALE_DEPTH_BIAS) != uiBias) {
            cache.SetRenderState(VN_RS_SLOPE_SCALE_DEPTH_BIAS, uiBias);
            bBias = true;
        }
    }
    // Each pass leaves the queue before it is drawn. The tail is null when the loop ends, and that
    // is what makes Render add a fresh pass when this buffer is filled again.
    while (VnWindowPass* pPass = m_apPassHead[b]) {
        m_apPassHead[b] = pPass->m_pNext;
        if (m_apPassHead[b])
            m_apPassHead[b]->m_pPrev = nullptr;
        else
            m_apPassTail[b] = nullptr;
        // Tested first so that the unsigned count cannot wrap below 0.
        if (m_auiPassCount[b]) --m_auiPassCount[b];
        m_pCurrentPass = pPass;
        ApplyClearAndEye();
        RenderLists();
    }
    EndDevicePass();
    // 0 is the bit pattern of 0.0f, so windows drawn after this one get no slope-scaled bias.
    if (bBias) cache.SetRenderState(VN_RS_SLOPE_SCALE_DEPTH_BIAS, 0);
    if (pManager) pManager->SetRenderingWindow(nullptr);
    m_pCurrentPass = nullptr;
    // Cleared after all passes are done; while it is 1, RunFrameWindows would run the job.
    m_auiHasCommands[b] = 0;
}

// Sorts, draws and empties one list of the current pass. The filter holds back just the meshes:
// nodes are still prepared and the list is still cleared. Clearing means a list can be run once
// per pass; DrawListMeshes serves a list that has to be drawn twice.
void VnSgWindowNode::RunList(int32_t iList)
{
    VnWindowPass* pPass = m_pCurrentPass;
    if (!pPass || pPass->m_lists.IsEmpty(iList)) return;
    VnRenderListSet& lists = pPass->m_lists;
    VnSceneRenderServices& scene = VnSeams::SceneRender();
    const bool bNoPost = (GetBaseFlags() & VN_BF_NO_POST_EFFECTS) != 0;
    // The overlay's meshes ignore the filter and draw exactly on windows with post effects.
    const bool bDraw = iList == VN_RL_VNROS_RENDER ? !bNoPost : ListPassesFilter(iList);
    for (VnRenderCommand* pCommand = SortRenderList(lists, iList); pCommand; pCommand = pCommand->m_pNext) {
        if (pCommand->m_pMesh && bDraw) scene.DrawMesh(pCommand->m_pMesh, *pCommand);
        if (pCommand->m_pNode) pCommand->m_pNode->PrepareRender();
    }
    lists.Clear(iList);
}

// Draws the meshes but neither prepares the nodes nor clears the list, so that RunList can go over
// the same commands afterwards. The glow pass relies on this.
void VnSgWindowNode::DrawListMeshes(int32_t iList)
{
    VnWindowPass* pPass = m_pCurrentPass;
    if (!pPass || pPass->m_lists.IsEmpty(iList)) return;
    VnRenderCommand* pFirst = SortRenderList(pPass->m_lists, iList);
    if (!ListPassesFilter(iList)) return;
    for (VnRenderCommand* pCommand = pFirst; pCommand; pCommand = pCommand->m_pNext)
        if (pCommand->m_pMesh) VnSeams::SceneRender().DrawMesh(pCommand->m_pMesh, *pCommand);
}

// Draws the current pass in numbered steps whose order matters, since later steps draw over or
// read what earlier ones left in the target. With VN_BF_NO_POST_EFFECTS set, the smoothing of the
// shadow map, glow, bloom, the scene copy and accumulation are left out.
void VnSgWindowNode::RenderLists()
{
    VnWindowPass* pPass = m_pCurrentPass;
    if (!pPass) return;
    VnRenderListSet& lists = pPass->m_lists;
    VnWindowManagerBase* pManager = GetWindowManager();
    // RunJob has made this window the rendering one, so the fallback covers running without a
    // manager.
    VnSgWindowNode* pRendering = pManager && pManager->GetRenderingWindow() ? pManager->GetRenderingWindow() : this;
    const bool bNoPost = (GetBaseFlags() & VN_BF_NO_POST_EFFECTS) != 0;
    VnSceneRenderServices& scene = VnSeams::SceneRender();
    VnTextureServices& textures = VnSeams::Textures();
    VnEffectsServices& effects = VnSeams::Effects();
    VnPostProcessManager* pPost = VnPostProcessManager::GetInstance();
    VnBlitManager* pBlits = VnBlitManager::GetInstance();
    auto hookBefore = [pManager]() {
        if (pManager) pManager->BeforeEffectPass();
    };
    auto hookAfter = [pManager]() {
        if (pManager) pManager->AfterEffectPass();
    };

    // 1. Shadow-map smoothing.
    VnShadowSettings shadows;
    scene.GetShadowSettings(shadows);
    if (shadows.m_uiShadowMapSmoothingPasses && !bNoPost && shadows.m_uiEnableShadowMapping) {
        pRendering->m_uiFlags |= VN_WF_SHADOW_MAP;
        VnNodeBase* pMap = scene.GetShadowMapTexture();
        uint32_t uiWidth = 0, uiHeight = 0;
        if (pMap && pPost && pBlits && textures.GetTextureSize(pMap, uiWidth, uiHeight)) {
            const uint32_t uiFormat = textures.GetTextureFlags(pMap) & VN_TEXTURE_FORMAT_MASK;
            // A scratch target in the map's own format and at half its width: a map 2048 wide gets
            // one of 1024. The smoothing passes go back and forth between the two.
            VnNodeBase* pTarget = pPost->GetScreenMultipleRenderTarget(8, uiWidth / 2, 0, uiFormat);
            pBlits->PingPong(pMap, pTarget, static_cast<int32_t>(shadows.m_uiShadowMapSmoothingPasses));
        }
        pRendering->m_uiFlags &= ~VN_WF_SHADOW_MAP;
    }

    // 2. Projected shadows.
    uint32_t uiCasters = shadows.m_uiMaxShadowCasters;
    // The loop index picks a list, a texture and a flag slot, so it must stay below the number of
    // projected shadow textures.
    if (uiCasters > VN_PROJECTED_SHADOW_TEXTURES) uiCasters = VN_PROJECTED_SHADOW_TEXTURES;
    scene.SetMaxShadowCasters(uiCasters);
    for (uint32_t i = 0; i < uiCasters; ++i) {
        const int32_t iList = VN_RL_TO_PROJ_SHADOW_TEX0 + static_cast<int32_t>(i);
        const uint32_t uiHasNow = lists.IsEmpty(iList) ? 0u : 1u;
        m_aauiShadowFlags[0][i] = uiHasNow;
        // Row 0 holds whether the list has commands now, row 1 whether it had them last time. A
        // list that had commands and is now empty goes through begin and end once more: states 1,
        // 0, 0 give run, run, skip.
        if (uiHasNow || m_aauiShadowFlags[1][i]) {
            scene.BeginProjectedShadow(i);
            RunList(iList);
            scene.EndProjectedShadow(i);
            if (shadows.m_uiShadowSmoothingPasses && pPost && pBlits) {
                VnNodeBase* pTexture = scene.GetProjectedShadowTexture(i);
                uint32_t uiWidth = 0, uiHeight = 0;
                if (pTexture && textures.GetTextureSize(pTexture, uiWidth, uiHeight)) {
                    // Here the scratch target has a quarter of the texture's width, 128 for a
                    // texture 512 wide.
                    VnNodeBase* pTarget = pPost->GetScreenMultipleRenderTarget(4, uiWidth / 4, 0, 0);
                    pBlits->PingPong(pTexture, pTarget, static_cast<int32_t>(shadows.m_uiShadowSmoothingPasses));
                }
            }
        }
        m_aauiShadowFlags[1][i] = uiHasNow;
    }

    // 3.-6. Sky and the main lists.
    hookAfter();
    RunList(VN_RL_PRE_SKY);
    if (!lists.IsEmpty(VN_RL_TO_SKY)) {
        RunList(VN_RL_TO_SKY);
        // The sky's depth values go, so that whatever the main lists draw covers it however near
        // its meshes were. Without sky commands there is nothing to remove.
        if (pBlits) pBlits->ClearDepthStencil();
    }
    static const int32_t s_aiMain[] = {VN_RL_DEFAULT_OPAQUE, VN_RL_POST_OPAQUE,   VN_RL_DEFAULT_REFLECTION,
                                       VN_RL_DEFAULT_ALPHA,  VN_RL_DEFAULT_LAYER, VN_RL_POST_ALPHA};
    // Opaque lists come before the alpha ones, because blending needs the finished background
    // already in the target.
    for (int32_t iList : s_aiMain) RunList(iList);

    // 7. Glow.
    if (!lists.IsEmpty(VN_RL_GLOW)) {
        m_uiFlags |= VN_WF_IN_GLOW;
        if (!bNoPost) {
            m_uiPostEffectDrawn = 1;
            hookBefore();
            // Keeps the window's override material alive while two glow materials take its place;
            // it is put back after the second round.
            VnNodeRef kept(pRendering->GetOverrideMaterial());
            effects.BeginGlowPass();
            VnNodeRef glow;
            VnSeams::Materials().FindMaterial(glow, "Vn_Material_Glow_Add");
            pRendering->SetOverrideMaterial(glow.Get());
            // First of two rounds over the same commands. This one draws with the add material
            // between begin and end and leaves the list filled; RunList below draws it again with
            // the sub material and empties it.
            DrawListMeshes(VN_RL_GLOW);
            effects.EndGlowPass();
            effects.RenderGlowNode();
            VnSeams::Materials().FindMaterial(glow, "Vn_Material_Glow_Sub");
            pRendering->SetOverrideMaterial(glow.Get());
            RunList(VN_RL_GLOW);
            pRendering->SetOverrideMaterial(kept.Get());
            kept.Release();
            effects.CompositeGlow();
        }
        m_uiFlags &= ~VN_WF_IN_GLOW;
    }

    // 8. Bloom.
    if (!effects.IsBloomEnabled() || lists.IsEmpty(VN_RL_BLOOM)) {
        lists.Clear(VN_RL_BLOOM);
    } else {
        m_uiFlags |= VN_WF_IN_BLOOM;
        if (!bNoPost) {
            // RunJob clears this bit at its start, so after the job it tells whether one of the
            // passes drew bloom.
            pRendering->m_uiFlags |= VN_WF_BLOOM_DRAWN;
            hookBefore();
            effects.BeginBloomPass();
            RunList(VN_RL_BLOOM);
            effects.EndBloomPass();
            m_uiPostEffectDrawn = 1;
        }
        m_uiFlags &= ~VN_WF_IN_BLOOM;
    }

    // 9. Projectors and shadows.
    static const int32_t s_aiProjectors[] = {VN_RL_PROJECTOR, VN_RL_TO_SHADOW_MAP, VN_RL_PROJECTED_SHADOWS,
                                             VN_RL_POST_PROJECTOR};
    for (int32_t iList : s_aiProjectors) RunList(iList);

    // 10. The scene copy into the 512-wide kind-7 target, when someone asked for one.
    if (!bNoPost && pManager && pManager->GetDefaultWindow() == this && pPost &&
        pPost->PeekTarget(VN_POST_TARGET_KIND_SCENE_COPY, 512)) {
        hookBefore();
        VnNodeBase* pTarget = pPost->GetScreenMultipleRenderTarget(VN_POST_TARGET_KIND_SCENE_COPY, 512, 0, 0);
        VnClockManager* pClock = VnClockManager::GetInstance();
        const uint32_t uiFrame = pClock ? pClock->GetFrameCounter() : 0;
        if (pTarget && pBlits) {
            const uint32_t uiStamp = textures.GetFrameStamp(pTarget);
            // Copies only for a target stamped in this frame or the one before: at counter 100 the
            // stamps 100 and 99 pass and 98 does not. At counter 0 the subtraction wraps to the
            // largest value, which does no harm in a test for equality.
            if ((uiStamp == uiFrame || uiStamp == uiFrame - 1) && pManager->GetDefaultWindow() == this &&
                !(GetBaseFlags() & VN_BF_NO_POST_EFFECTS)) {
                pBlits->CopyRenderTarget(pTarget);
                pBlits->FillTarget(pTarget, 8, VnGetRenderSettings().m_uiSceneCopyAlpha);
            }
        }
        hookAfter();
    }

    // 11. Accumulation.
    if (!effects.IsAccumulationEnabled() || lists.IsEmpty(VN_RL_ACCUMULATE)) {
        // The target is cleared once when accumulation stops: the word is 1 after a pass that
        // accumulated, and the first pass without it clears the target and the word.
        if (m_uiAccumulationDrawn) {
            effects.ClearAccumulateTarget();
            m_uiAccumulationDrawn = 0;
        }
    } else {
        m_uiFlags |= VN_WF_IN_ACCUMULATION;
        if (!bNoPost) {
            pRendering->m_uiFlags |= VN_WF_ACCUMULATION_DRAWN;
            hookBefore();
            effects.BeginAccumulatePass();
            RunList(VN_RL_ACCUMULATE);
            effects.EndAccumulatePass();
            hookAfter();
            m_uiAccumulationDrawn = 1;
        }
        m_uiFlags &= ~VN_WF_IN_ACCUMULATION;
    }

    // 12., 13. Depth of field and post processing.
    static const int32_t s_aiPost[] = {VN_RL_POST_ACCUMULATE, VN_RL_PRE_DOF,        VN_RL_DOF,
                                       VN_RL_POST_DOF,        VN_RL_REFRACTION,     VN_RL_PRE_POST_PROC,
                                       VN_RL_POST_PROC,       VN_RL_POST_POST_PROC, VN_RL_VNROS_RENDER};
    // These lists run on windows without post effects too; RunList holds back just the meshes of
    // the last one there.
    for (int32_t iList : s_aiPost) RunList(iList);

    // 14. Occlusion queries.
    m_uiOcclusionResult = 0;
    if (!lists.IsEmpty(VN_RL_OCCLUSION_QUERY)) {
        const int32_t iList = VN_RL_OCCLUSION_QUERY;
        const bool bDraw = ListPassesFilter(iList);
        const bool bSkipNodes = (scene.GetRenderDebugFlags() & VN_RENDER_DEBUG_SKIP_OCCLUSION_NODES) != 0;
        uintptr_t k = 0;
        // Each command gets a query of its own, and k is its place in the sorted order. A command
        // whose mesh is filtered out still runs its query, so k and the results stay in step.
        for (VnRenderCommand* pCommand = SortRenderList(lists, iList); pCommand; pCommand = pCommand->m_pNext, ++k) {
            BeginOcclusionQuery();
            if (pCommand->m_pMesh && bDraw) scene.DrawMesh(pCommand->m_pMesh, *pCommand);
            if (pCommand->m_pNode && !bSkipNodes) pCommand->m_pNode->PrepareRender();
            const uint32_t uiResult = EndOcclusionQuery();
            m_uiOcclusionResult = uiResult;
            // Result and index travel in pointer parameters but are plain numbers; a listener must
            // convert them back and never follow them.
            for (uint32_t i = 0; i < m_aOcclusionListeners.GetCount(); ++i)
                m_aOcclusionListeners[i]->NoOp47(reinterpret_cast<void*>(static_cast<uintptr_t>(uiResult)),
                                                 reinterpret_cast<void*>(k));
        }
        lists.Clear(iList);
    }

    // 15. Temporary windows drop what they hold.
    if (GetBaseFlags() & VN_BF_TEMP_WINDOW) {
        VnSgCameraNode* pCamera = GetActiveCamera();
        if (pCamera && (pCamera->GetBaseFlags() & VN_BF_TEMP_WINDOW)) {
            // This reference keeps the camera alive while the window lets go of it and it is
            // unlinked from its parent. A camera without the temporary bit is merely released
            // further down.
            VnTNodeRef<VnSgCameraNode> camera(pCamera);
            m_activeCamera.Release();
            if (camera->GetParent()) camera->Unlink(1, 1);
        }
        m_renderTarget.Release();
        m_perFrameRef.Release();
        ClearScenes();
        ReleaseActiveCamera();
        m_overrideMaterial.Release();
    }

    // 16.
    m_aaDependent[VnApplicationBase::GetRenderIndex() & 1].SetSize(0);
    // No texture stays bound after a pass, so one that becomes a render target next is not still
    // bound for reading.
    textures.UnbindAllTextures();
}

// ---------------------------------------------------------------------------

int VnDefWindowNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                    int iCreateChildren)
{
    VnWindowManagerBase* pManager = VnWindowManagerBase::GetInstance();
    // The manager makes the window when there is one, so it can supply a class of its own derived
    // from this one.
    VnTNodeRef<VnSgWindowNode> instance(pManager ? pManager->CreateWindowNode() : new VnSgWindowNode());
    if (!instance) return 0;
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    // Added after InitInstance, so the manager does not list a window that has not been set up.
    if (pManager) pManager->AddWindow(instance);
    // The caller's reference is taken before the local one ends, so the new window is held
    // throughout. On the failure path above, out is left as it was.
    out = instance.Get();
    return 1;
}
