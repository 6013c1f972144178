/*
 * Shows on a mesh's own texture what a camera held by the node sees. The definition unpacks its
 * flag word into an instance, whose OnInit measures the quad, takes the texture from its material
 * and then builds the camera and window, in that order because the window is given both. From then
 * on Update steps a clock that raises m_bRender and moves the camera to the node, and Render takes
 * the request by queueing the window under the one being drawn. m_bRender links the two: a request
 * stays up until a Render passes its checks or the mode withdraws it.
 */
#include "render/scene/views/VnRenderTargetNode.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/lights/VnProjectorNode.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnResEntity.h"

namespace
{
constexpr uint32_t kWindowFlagBit4 = 1u << 4;

// Reads three floats from each point. Points (0,0,0) and (3,4,0) give 25, so 5; an edge shorter
// than about 1.2e-7 counts as exactly 0.
float EdgeLength(const float* pA, const float* pB)
{
    const float dx = pB[0] - pA[0], dy = pB[1] - pA[1], dz = pB[2] - pA[2];
    const float fSquared = dx * dx + dy * dy + dz * dz;
    return fSquared < VN_RT_MIN_SQUARED_LENGTH ? 0.0f : std::sqrt(fSquared);
}
} // namespace

// Apart from the never mode this does not lower ruiRender: the caller clears it once it has used
// the request.
void VnStepRenderUpdateMode(uint32_t& ruiMode, uint32_t& ruiRender, float& rfTimer, uint32_t uiRate, float fFrameTime)
{
    switch (ruiMode) {
    case VN_RENDER_UPDATE_NEVER:
        // Withdraws even the request that a new or freshly reset node starts with.
        ruiRender = 0;
        break;
    case VN_RENDER_UPDATE_ONCE:
        ruiRender = 1;
        // The next step finds the done mode and falls to the default branch, so the single request
        // waits as long as the caller needs to take it.
        ruiMode = VN_RENDER_UPDATE_DONE;
        break;
    case VN_RENDER_UPDATE_ALWAYS:
        ruiRender = 1;
        break;
    case VN_RENDER_UPDATE_RATE: {
        // With 4 renders per second and frames of 0.125 s, the first step requests and leaves 0.25
        // - 0.125 = 0.125; the second requests nothing and leaves 0; the third requests again.
        if (rfTimer <= 0.0f) {
            ruiRender = 1;
            // A rate of 0 renders once: the timer never runs down again.
            const uint32_t uiPerSecond = uiRate & VN_RTR_RATE_MASK;
            // Adding to the timer, instead of assigning, carries over the time by which the last
            // frame overshot, so the average rate holds.
            rfTimer += uiPerSecond ? 1.0f / static_cast<float>(uiPerSecond) : std::numeric_limits<float>::infinity();
        }
        rfTimer -= fFrameTime;
        break;
    }
    // The done mode and unlisted values leave the flag and timer as they are.
    default:
        break;
    }
}

bool VnRenderTextureReady(VnDefTextureNode* pTexture, VnLogOnce& rWarned, const char* pcNode)
{
    const VnResTexture* pResource = pTexture ? pTexture->GetTextureResource() : nullptr;
    // A missing texture or resource is refused silently; only a resource of zero size is reported.
    if (!pResource) return false;
    if (pResource->m_uiWidth && pResource->m_uiHeight) return true;
    rWarned.Log(1, "\"%s\": its render texture \"%s\" has no size (%u x %u); nothing is rendered into it", pcNode,
                pTexture->GetNameOrNoName(), pResource->m_uiWidth, pResource->m_uiHeight);
    return false;
}

// --- definition ---

int VnDefRenderTargetNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                          VnSgNode* pParent, int iCreateChildren)
{
    VnTNodeRef<VnSgRenderTargetNode> instance(new VnSgRenderTargetNode());
    StartInstance(*instance, uiKey, pcName, pParent, iCreateChildren, true);
    // Example: flags 0x8F3 give mode 3 and a rate word of 286, which is 30 renders per second plus
    // the keep-camera bit (256).
    instance->m_uiMode = m_uiRenderFlags & VN_RTF_MODE_MASK;
    instance->m_uiRate = m_uiRenderFlags >> VN_RTF_RATE_SHIFT;
    AddInstanceBounds(*instance);
    // Its mesh is drawn in the windows its definition allows, like any entity's.
    ApplyInstanceRenderFlags(*instance);
    instance->SetExtFlagBits(1u << 14);
    out = instance.Get();
    return 1;
}

int VnDefRenderTargetHeader::CreateDefNode()
{
    // The entity fields and the view fields are both copied before OnLoaded runs, whose result is
    // handed back to the caller.
    VnTNodeRef<VnDefRenderTargetNode> definition(new VnDefRenderTargetNode());
    FillDefNode(*definition);
    definition->CopyViewFields(*this);
    definition->SetExtFlagBits(1u << 14);
    return definition->OnLoaded();
}

// --- instance ---

VnSgRenderTargetNode::~VnSgRenderTargetNode()
{
    // The window goes first, since it was given the camera and the texture as its view and target.
    m_pWindow.Release();
    m_pCamera.Release();
    m_pTexture.Release();
}

VnSgCameraNode* VnSgRenderTargetNode::GetCamera() const { return VnNodeAs<VnSgCameraNode>(m_pCamera.Get()); }

VnSgWindowNode* VnSgRenderTargetNode::GetWindow() const { return VnNodeAs<VnSgWindowNode>(m_pWindow.Get()); }

// Without exactly four vertices the size and normal keep their values, but the texture is still
// looked for.
void VnSgRenderTargetNode::MeasureQuad()
{
    VnResEntity* pMesh = GetMesh();
    if (!pMesh) return;
    if (pMesh->GetVertexCount() == 4) {
        if (const auto* pPositions = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0))) {
            // Positions are four floats apart, so these are the edges from vertex 0 to 1 and from
            // 0 to 2. Vertices (0,0,0), (2,0,0), (0,1,0) give width 2 and height 1.
            m_fWidth = EdgeLength(pPositions, pPositions + 4);
            m_fHeight = EdgeLength(pPositions, pPositions + 8);
        }
        // The first vertex's normal stands for the whole quad, which is taken to be flat.
        if (const auto* pNormals = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_NORMAL, 0)))
            m_vNormal.Set(pNormals[0], pNormals[1], pNormals[2], pNormals[3]);
        // The quad shows the texture unlit by its vertex colours.
        for (uint32_t s = 0; s < pMesh->GetColourStreamCount(); ++s) {
            if (uint8_t* pColours = pMesh->GetStreamData(VN_STREAM_COLOUR, s)) std::memset(pColours, 0xFF, 4 * 4);
        }
        pMesh->UpdateBuffers(0, 4, 0, 0);
    }
    // Only the first batch of the first section supplies the texture; if it has none, m_pTexture
    // stays as it was.
    if (pMesh->m_Sections.empty() || pMesh->m_Sections[0].m_Batches.empty()) return;
    auto* pMaterial = VnNodeAs<VnDefMaterialNode>(pMesh->m_Sections[0].m_Batches[0].m_Material.Get());
    if (pMaterial && pMaterial->GetLayerCount() > 0) m_pTexture = pMaterial->GetLayerTexture(0).Get();
}

// Each part is made only while its reference is empty, so a repeated OnInit keeps the existing
// pair, including a camera passed to SetCamera.
void VnSgRenderTargetNode::CreateCameraAndWindow()
{
    auto* pDefinition = VnNodeAs<VnDefRenderTargetNode>(GetDefinition());
    if (!m_pCamera) {
        VnTNodeRef<VnSgCameraNode> camera = VnNewOffscreenCamera();
        // Committed, so that a reset of the nodes keeps the offscreen mark
        // (projectors and nested views tell an offscreen window by it).
        camera->SetBaseFlagBits(VN_OFFSCREEN_BASE_FLAG);
        camera->CommitBaseFlags();
        camera->ReleaseCurrentArea();
        // Without a definition the camera keeps the view that VnNewOffscreenCamera gave it.
        if (pDefinition) {
            camera->SetHorizFov(pDefinition->m_fHorizFov);
            camera->SetVertFov(pDefinition->m_fVertFov);
            camera->SetNearZ(pDefinition->m_fNearZ);
            camera->SetFarZ(pDefinition->m_fFarZ);
        }
        char acName[256];
        std::snprintf(acName, sizeof(acName), "CameraForRenderTarget_%s", GetNameOrNoName());
        camera->SetName(acName);
        m_pCamera = camera.Get();
    }
    if (!m_pWindow) {
        VnNodeRef window;
        VnSgWindowNode* pWindow = VnNewOffscreenWindow(window);
        // m_pWindow stays empty here, so Render queues nothing and a later OnInit tries again.
        if (!pWindow) return;
        pWindow->SetActiveCamera(GetCamera());
        // The first argument holds the new values and the second the bits they apply to: the
        // render-target bit is set and the other listed bits are cleared.
        pWindow->SetFlags(VN_WF_RENDER_TARGET_RENDER, kWindowFlagBit4 | VN_WF_NORMAL_RENDER | VN_WF_CUBE_ENV_RENDER |
                                                          VN_WF_REFLECTOR_RENDER | VN_WF_ALLOW_ROS_DEBUG_CAMERA |
                                                          VN_WF_PLAYER_VIEW | VN_WF_RENDER_TARGET_RENDER);
        pWindow->SetBaseFlagBits(VN_OFFSCREEN_BASE_FLAG);
        pWindow->CommitBaseFlags();
        pWindow->ClearRequestedCamera();
        pWindow->SetName("VnSgRenderTargetNode");
        // The camera keeps its own fields of view.
        pWindow->SetAspectMode(0);
        pWindow->SetActiveCamera(GetCamera());
        // The texture may be null when the material had no layer; Render then stops at its texture
        // check before it queues the window.
        pWindow->SetRenderTarget(m_pTexture.Get());
        m_pWindow = pWindow;
    }
}

int VnSgRenderTargetNode::OnInit()
{
    const int iResult = VnSgEntityNode::OnInit();
    MeasureQuad();
    CreateCameraAndWindow();
    return iResult;
}

int VnSgRenderTargetNode::Reset()
{
    // A timer of zero makes the rate mode request a render at the very next step.
    m_fTimer = 0.0f;
    m_bRender = 1;
    // Reading the mode again turns a finished render-once target from done back to once, so it
    // refreshes once more after a reset.
    if (auto* pDefinition = VnNodeAs<VnDefRenderTargetNode>(GetDefinition()))
        m_uiMode = pDefinition->m_uiRenderFlags & VN_RTF_MODE_MASK;
    return VnSgTransformNode::Reset();
}

void VnSgRenderTargetNode::Update()
{
    VnStepRenderUpdateMode(m_uiMode, m_bRender, m_fTimer, m_uiRate, VnSeams::Frame().GetFrameDeltaTime());
    VnSgCameraNode* pCamera = GetCamera();
    // The clock has already been stepped, so a node that leaves its camera alone still refreshes
    // on schedule.
    if (!pCamera || (m_uiRate & VN_RTR_KEEP_CAMERA)) return;
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    const VnMatrix44& rWorld = GetWorldMatrix(uiBuffer);
    *pCamera->GetLocalMatrixForEdit() = rWorld;
    VnMatrix44& rCameraWorld = pCamera->GetWorldMatrixForWrite(uiBuffer);
    rCameraWorld = rWorld;
    // Takes the node's scale out of the view: axes of length 2 on a doubled node become length 1
    // for the camera.
    rCameraWorld.Orthonormalise3x3();
    // The flag is raised for this one call and lowered again right after it.
    pCamera->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    pCamera->Update();
    pCamera->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE);
}

void VnSgRenderTargetNode::Render()
{
    // The quad itself is drawn first, whatever becomes of its view below.
    VnSgEntityNode::Render();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pCurrent = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    VnSgWindowNode* pWindow = GetWindow();
    // An offscreen window queues no further views, so two targets that see each other cannot
    // recurse; the quad is still drawn there with the texture it has.
    if (!m_bRender || !pCurrent || !pWindow || pCurrent->HasBaseFlags(VN_OFFSCREEN_BASE_FLAG)) return;
    // A quad that was not drawn lately is not refreshed; the flag stays set.
    auto* pTexture = VnNodeAs<VnDefTextureNode>(m_pTexture.Get());
    if (!VnRenderTextureReady(pTexture, m_Warned, GetNameOrNoName()) || !pTexture->WasBoundRecently()) return;
    // A view no projection can take (a zero field of view, near not below far)
    // would draw through whatever projection the camera had: nothing is drawn.
    if (VnSgCameraNode* pCamera = GetCamera()) {
        if (!VnProjectorViewIsValid(pCamera->GetHorizFov(), pCamera->GetVertFov(), pCamera->GetNearZ(),
                                    pCamera->GetFarZ())) {
            m_Warned.Log(2,
                         "Render target \"%s\": its view (%g x %g degrees, %g to %g) cannot be projected; nothing "
                         "is rendered",
                         GetNameOrNoName(), pCamera->GetHorizFov(), pCamera->GetVertFov(), pCamera->GetNearZ(),
                         pCamera->GetFarZ());
            return;
        }
    }
    // Cleared only after the checks above, so a refused refresh stays pending. It also keeps a
    // second window in the same frame from queueing the view again.
    m_bRender = 0;
    pWindow->SetClearColour(1.0f, 1.0f, 1.0f, 1.0f);
    pWindow->SetFlags(VN_WF_CLEAR_COLOUR | VN_WF_CLEAR_DEPTH, VN_WF_CLEAR_COLOUR | VN_WF_CLEAR_DEPTH);
    // A window with no scenes of its own borrows the current window's list through a pointer, so
    // that list has to stay in place while this window uses it.
    if (pWindow->GetScenes().GetCount() == 0) pWindow->SetSceneListOverride(&pCurrent->GetScenes());
    pCurrent->AddDependentWindow(pWindow);
    pWindow->SetFogAndScatter(m_Fog, m_Scatter);
}

// Works before the window exists too, as the window picks up m_pCamera when it is made. Unless the
// rate word has the keep-camera bit, the next Update moves this camera to the node.
void VnSgRenderTargetNode::SetCamera(VnSgCameraNode* pCamera)
{
    m_pCamera = pCamera;
    if (VnSgWindowNode* pWindow = GetWindow()) pWindow->SetActiveCamera(pCamera);
}
