/*
 * Renders the surroundings of an entity into the six faces of the cube texture found in its mesh's
 * material. A definition creates the instance, whose OnInit prepares one window and camera per
 * face and looks up the texture. Each Update works out whether a render is due and which mode
 * would follow; Render, called while a viewer's window is drawn, commits that mode, places the
 * cameras and queues the face windows on that window. The two share m_bRender, m_uiMode and
 * m_uiNextMode, so a render that is skipped stays pending.
 */
#include "render/scene/views/VnCubeEnvNode.h"

#include <cstdio>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/views/VnRenderTargetNode.h"

namespace
{
constexpr const char* kCubeEnvIcon = "Icons/VnCubeEnvNode.bmp";
constexpr uint32_t kCubeEnvDebugColour = 0x80FFC0C0u;
} // namespace

// In each row right is up cross forward, for example (0,1,0) x (0,0,1) = (1,0,0), so the axes can
// be written straight into a camera matrix. The row number is also the face number given to
// SetRenderTarget, so reordering the rows would move the views to other faces.
const VnCubeFaceAxes VN_CUBE_FACES[6] = {
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // x-ve
    {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},  // x+ve
    {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}},  // y+ve
    {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}},  // y-ve
    {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},   // z+ve
    {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}}, // z-ve
};

int VnDefCubeEnvNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                     int iCreateChildren)
{
    VnTNodeRef<VnSgCubeEnvNode> instance(new VnSgCubeEnvNode());
    // Before the instance set-up, which makes the face windows.
    instance->m_bClearColour = (m_uiRenderFlags & VN_CEF_CLEAR_COLOUR) ? 1u : 0u;
    // The cube takes the definition's scattering, not its fog.
    StartInstance(*instance, uiKey, pcName, pParent, iCreateChildren, false);
    instance->m_Scatter = m_Scatter;
    instance->m_uiMode = m_uiRenderFlags & VN_RTF_MODE_MASK;
    instance->m_uiNextMode = instance->m_uiMode;
    AddInstanceBounds(*instance);
    // Its mesh is drawn in the windows its definition allows, like any entity's.
    ApplyInstanceRenderFlags(*instance);
    out = instance.Get();
    return 1;
}

void VnDefCubeEnvNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefEntityNode::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) ms_pTypeRecord->SetIcon(kCubeEnvIcon);
}

void VnDefCubeEnvHeader::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefEntityHeader::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) ms_pTypeRecord->SetIcon(kCubeEnvIcon);
}

int VnDefCubeEnvHeader::CreateDefNode()
{
    VnTNodeRef<VnDefCubeEnvNode> definition(new VnDefCubeEnvNode());
    FillDefNode(*definition);
    // Carries over the render flags that CreateInstance, Reset and Update later take the mode,
    // rate and clear bit from.
    definition->CopyViewFields(*this);
    return definition->OnLoaded();
}

VnSgCubeEnvNode::VnSgCubeEnvNode() { SetExtFlagBits(VN_EF_RENDERS_SUBTREE); }

VnSgCubeEnvNode::~VnSgCubeEnvNode()
{
    m_pTexture.Release();
    for (uint32_t i = 0; i < 6; ++i) {
        m_pFaceWindows[i].Release();
        m_pFaceCameras[i].Release();
    }
    // The list holds plain pointers, so it is emptied before the reference to the scene root it
    // may point at is given up.
    m_SceneList.RemoveAll();
    m_pSceneRoot.Release();
}

VnSgWindowNode* VnSgCubeEnvNode::GetFaceWindow(uint32_t i) const
{
    return i < 6 ? VnNodeAs<VnSgWindowNode>(m_pFaceWindows[i].Get()) : nullptr;
}

VnSgCameraNode* VnSgCubeEnvNode::GetFaceCamera(uint32_t i) const
{
    return i < 6 ? VnNodeAs<VnSgCameraNode>(m_pFaceCameras[i].Get()) : nullptr;
}

VnDefCubeEnvNode* VnSgCubeEnvNode::GetCubeDefinition() const { return VnNodeAs<VnDefCubeEnvNode>(GetDefinition()); }

// Leaves the face slots empty, so a following OnInit builds all six again. The texture reference
// is not dropped here.
void VnSgCubeEnvNode::Cleanup()
{
    VnSgEntityNode::Cleanup();
    m_pSceneRoot.Release();
    m_SceneList.RemoveAll();
    for (uint32_t i = 0; i < 6; ++i) {
        m_pFaceWindows[i].Release();
        m_pFaceCameras[i].Release();
    }
}

int VnSgCubeEnvNode::OnInit()
{
    VnSgEntityNode::OnInit();
    for (uint32_t i = 0; i < 6; ++i) {
        // Faces that are already complete are kept, so a repeated OnInit only fills the gaps.
        if (m_pFaceWindows[i] && m_pFaceCameras[i]) continue;
        VnNodeRef window;
        VnSgWindowNode* pWindow = VnNewOffscreenWindow(window);
        VnTNodeRef<VnSgCameraNode> camera = VnNewOffscreenCamera();
        // Faces finished before the failure stay in their slots.
        if (!pWindow || !camera) return 0;
        pWindow->SetName("VnSgCubeEnvNode");
        camera->SetName("VnSgCubeEnvNode");
        pWindow->SetFlags(0, 1u << 4);
        // Keeps the window's present target and changes only the face number; Render puts the cube
        // texture in.
        pWindow->SetRenderTarget(pWindow->GetRenderTarget(), i);
        // Committed, so that a reset of the nodes keeps the offscreen mark.
        pWindow->SetBaseFlagBits(VN_OFFSCREEN_BASE_FLAG | VN_BF_ACTIVE_UPDATE);
        pWindow->CommitBaseFlags();
        camera->SetBaseFlagBits(VN_OFFSCREEN_BASE_FLAG | VN_BF_ACTIVE_UPDATE);
        camera->CommitBaseFlags();
        pWindow->SetActiveCamera(camera.Get());
        pWindow->ClearRequestedCamera();
        // The clear choice is read only while a window is being made; changing m_bClearColour
        // afterwards does not reach existing windows.
        pWindow->SetFlags(m_bClearColour ? VN_WF_CLEAR_COLOUR : 0u, (1u << 5) | VN_WF_CLEAR_COLOUR);
        // Six square views of 90 degrees meet exactly at their edges. A narrower angle would leave
        // gaps between the faces, a wider one would overlap them.
        camera->SetVertFov(90.0f);
        camera->SetHorizFov(90.0f);
        camera->ReleaseCurrentArea();
        pWindow->SetAspectMode(0);
        camera->SetNearZ(0.01f);
        pWindow->SetFlags(VN_WF_REFLECTOR_RENDER | VN_WF_CUBE_ENV_RENDER,
                          VN_WF_NORMAL_RENDER | VN_WF_RENDER_TARGET_RENDER | VN_WF_REFLECTOR_RENDER |
                              VN_WF_CUBE_ENV_RENDER);
        // Stored only once both nodes are set up, so the test at the top of the loop never takes a
        // half-prepared face for a finished one.
        m_pFaceWindows[i] = pWindow;
        m_pFaceCameras[i] = camera.Get();
    }
    VnResEntity* pMesh = GetMesh();
    if (!GetCubeDefinition() || !pMesh) return 0;
    // Any offset set before this call is lost; set it after OnInit.
    m_vOffset.Set(0.0f, 0.0f, 0.0f, 0.0f);
    for (const VnMeshSection& rSection : pMesh->m_Sections) {
        // Only a section's first batch is looked at. The first section that has a material there
        // decides, even when that material has no layers, in which case m_pTexture stays as it
        // was.
        if (rSection.m_Batches.empty() || !rSection.m_Batches[0].m_Material) continue;
        if (auto* pMaterial = VnNodeAs<VnDefMaterialNode>(rSection.m_Batches[0].m_Material.Get()))
            if (pMaterial->GetLayerCount() > 0) m_pTexture = pMaterial->GetLayerTexture(0).Get();
        break;
    }
    return 1;
}

int VnSgCubeEnvNode::Reset()
{
    m_fTimer = 0.0f;
    m_bRender = 1;
    if (VnDefCubeEnvNode* pDefinition = GetCubeDefinition()) m_uiMode = pDefinition->m_uiRenderFlags & VN_RTF_MODE_MASK;
    return VnSgTransformNode::Reset();
}

void VnSgCubeEnvNode::Update()
{
    // The mode itself changes only when a render happens (or at reset), so a
    // render-once node keeps asking until one is done.
    m_uiNextMode = m_uiMode;
    VnDefCubeEnvNode* pDefinition = GetCubeDefinition();
    // The rate sits above the three mode bits: flags of 0xF1 give mode 1 and a rate of 30. Without
    // a definition the rate is 0.
    const uint32_t uiRate = pDefinition ? (pDefinition->m_uiRenderFlags >> VN_RTF_RATE_SHIFT) & 0xFFu : 0;
    VnStepRenderUpdateMode(m_uiNextMode, m_bRender, m_fTimer, uiRate, VnSeams::Frame().GetFrameDeltaTime());
}

void VnSgCubeEnvNode::Render()
{
    VnSgEntityNode::Render();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pCurrent = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    auto* pTexture = VnNodeAs<VnDefTextureNode>(m_pTexture.Get());
    // Offscreen windows are turned away because the face windows draw the scene too, and this
    // node's mesh in it would queue the faces again from within their own render.
    if (!pCurrent || pCurrent->HasBaseFlags(VN_OFFSCREEN_BASE_FLAG) || !pTexture || !GetCubeDefinition() ||
        !VnRenderTextureReady(pTexture, m_Warned, GetNameOrNoName()) || !m_bRender)
        return;
    // Spares six scene renders while nothing uses the texture. A render-once node goes ahead
    // regardless. Returning here leaves m_bRender and m_uiMode alone, so the request stands.
    if (!pTexture->WasBoundRecently() && m_uiMode != VN_RENDER_UPDATE_ONCE) return;
    m_uiMode = m_uiNextMode;
    // Lowered before the faces are queued, so a second viewer's window drawn before the next
    // request does not queue them again. The first window to get here supplies the background, far
    // plane and scenes.
    m_bRender = 0;

    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    const VnVector4& rPosition = GetWorldMatrix(uiBuffer).vTran;
    VnSgCameraNode* pViewer = pCurrent->GetActiveCamera();
    const float* pfClear = pCurrent->GetClearColour();
    for (uint32_t i = 0; i < 6; ++i) {
        VnSgWindowNode* pWindow = GetFaceWindow(i);
        VnSgCameraNode* pCamera = GetFaceCamera(i);
        if (!pWindow || !pCamera) continue;
        pWindow->SetClearColour(pfClear[0], pfClear[1], pfClear[2], pfClear[3]);
        const VnCubeFaceAxes& rFace = VN_CUBE_FACES[i];
        // The axes come from the table and not from the node's matrix, so the faces stay aligned
        // with the world however the node is turned. The offset is likewise added along world
        // axes: (0, 1, 0) lifts the cameras by one unit even on a tilted node.
        VnMatrix44& rLocal = *pCamera->GetLocalMatrixForEdit();
        rLocal.vRowX.Set(rFace.afRight[0], rFace.afRight[1], rFace.afRight[2], 0.0f);
        rLocal.vRowY.Set(rFace.afUp[0], rFace.afUp[1], rFace.afUp[2], 0.0f);
        rLocal.vRowZ.Set(rFace.afForward[0], rFace.afForward[1], rFace.afForward[2], 0.0f);
        rLocal.vTran.Set(rPosition.x + m_vOffset.x, rPosition.y + m_vOffset.y, rPosition.z + m_vOffset.z, 1.0f);
        // The near plane keeps the 0.01 from OnInit; without a viewer camera the far plane keeps
        // its last value.
        if (pViewer) pCamera->SetFarZ(pViewer->GetFarZ());
        pCamera->UpdateWorldMatrix();
        pCamera->SyncWorldMatrixBuffers();
        // One entry in the node's own list is enough to replace the viewer's scenes altogether, so
        // calling GetSceneRoot changes what the cube shows. The address of the list is passed, not
        // a copy.
        pWindow->SetSceneListOverride(m_SceneList.GetCount() ? &m_SceneList : &pCurrent->GetScenes());
        pCurrent->AddDependentWindow(pWindow);
        pWindow->SetRenderTarget(m_pTexture.Get(), i);
    }
}

void VnSgCubeEnvNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgEntityNode::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) ms_pTypeRecord->SetIcon(kCubeEnvIcon);
}

void VnSgCubeEnvNode::DebugRender()
{
    const VnVector4& rPosition = GetUpdateWorldMatrix().vTran;
    // The same sum that Render uses for its cameras, so the text marks the true viewpoint.
    const VnVector4 at(rPosition.x + m_vOffset.x, rPosition.y + m_vOffset.y, rPosition.z + m_vOffset.z, 0.0f);
    char acText[300];
    // A long leaf name is cut to fit the buffer, which can cost the coordinates after it.
    std::snprintf(acText, sizeof(acText), "(%s), %2.2f, %2.2f, %2.2f", GetLeafName(), static_cast<double>(at.x),
                  static_cast<double>(at.y), static_cast<double>(at.z));
    VnSeams::Overlay().DrawText3D(kCubeEnvDebugColour, at, 4, acText, -1, 1);
}

VnNodeRef& VnSgCubeEnvNode::GetSceneRoot()
{
    // The list keeps only a plain pointer to the root, and m_pSceneRoot is what holds it alive.
    // Since a reference to that member is returned, assigning another node through it would leave
    // the list pointing at the old one.
    if (!m_pSceneRoot) {
        VnTNodeRef<VnSgNode> root(new VnSgNode());
        root->SetName("VnCubeEnvSceneRoot");
        m_pSceneRoot = root.Get();
        m_SceneList.Add(root.Get());
    }
    return m_pSceneRoot;
}
