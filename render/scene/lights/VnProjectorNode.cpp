/*
 * Draws a projector's texture onto other geometry by appending changed copies of the receivers'
 * render commands. On the node side, Update registers the projector with its area once;
 * ScenePreRender then hands it over while it is in range and queues LateUpdate, which sets up the
 * camera and derives m_TextureMatrix. On the manager side, ApplyProjectors makes one copy of a
 * receiver's command for each projector that CollectProjectors accepts from the stack. The two
 * sides meet in m_bHasProjection: until LateUpdate has succeeded once, a projector on the stack is
 * passed over.
 */
#include "render/scene/lights/VnProjectorNode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/entities/VnEntityFrame.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/views/VnOffscreenView.h"

namespace
{
// Needed only for SetPerspectiveFov: the view values and the camera's own fields of view stay in
// degrees.
constexpr float kProjectorDegreesToRadians = 0.017453292f;
// Ext flag of definitions made from a chunk.
constexpr uint32_t kProjectorMadeFromChunk = 1u << 14;
// Sampling-state addressing of U and V: border, both ways.
constexpr uint32_t kBorderAddressing = (3u << 6) | (3u << 8);
} // namespace

// Vectors are rows, so the last row is scaled by w and the bias can be applied before the
// perspective divide. Clip x of -w, 0 and w becomes 0, 0.5w and w; clip y of w becomes 0 and of -w
// becomes w. z and w pass through unchanged.
const VnMatrix44 VnProjectiveTextureBias({0.5f, 0.0f, 0.0f, 0.0f}, {0.0f, -0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                                         {0.5f, 0.5f, 0.0f, 1.0f});

bool VnProjectorViewIsValid(float fHorizFov, float fVertFov, float fNearZ, float fFarZ)
{
    // A NaN fails its comparison, so it is refused without a test of its own. An infinite far
    // plane would pass the comparisons, hence isfinite; the near plane is finite because it lies
    // below the far one.
    return fHorizFov > 0.0f && fHorizFov < 180.0f && fVertFov > 0.0f && fVertFov < 180.0f && fNearZ > 0.0f &&
           fFarZ > fNearZ && std::isfinite(fFarZ);
}

void VnProjectorLookAt(VnMatrix44& out, const VnMatrix44& rWorld)
{
    const VnVector4 eye(rWorld.vTran.x, rWorld.vTran.y, rWorld.vTran.z, 1.0f);
    // The target is the eye moved by the world Z row. With an identity world matrix the eye is (0,
    // 0, 0), the target (0, 0, 1) and the up vector (0, -1, 0).
    const VnVector4 target(eye.x + rWorld.vRowZ.x, eye.y + rWorld.vRowZ.y, eye.z + rWorld.vRowZ.z, 1.0f);
    const VnVector4 up(-rWorld.vRowY.x, -rWorld.vRowY.y, -rWorld.vRowY.z, 0.0f);
    out.SetLookAt(eye, target, up);
}

VnSgSceneNode* VnCurrentProjectorArea()
{
    VnSceneGraphManager* pScenes = VnSceneGraphManager::GetInstance();
    if (!pScenes) return nullptr;
    if (auto* pArea = VnNodeAs<VnSgSceneNode>(pScenes->GetCurrentArea())) return pArea;
    return pScenes->GetCurrentScene();
}

void VnTakeQuadMaterial(VnSgEntityNode& rNode, bool bWhiten, uint32_t uiColours, VnNodeRef& rMaterial,
                        VnNodeRef& rTexture)
{
    VnResEntity* pMesh = rNode.GetMesh();
    if (!pMesh) return;
    if (bWhiten && pMesh->GetColourStreamCount() > 0) {
        // A colour takes four bytes, so 0xFF in each makes it opaque white. A count given by the
        // caller is used as it is and must fit the mesh's colour streams.
        const uint32_t uiCount = uiColours ? uiColours : pMesh->GetVertexCount();
        for (uint32_t s = 0; s < pMesh->GetColourStreamCount(); ++s) {
            if (uint8_t* pColours = pMesh->GetStreamData(VN_STREAM_COLOUR, s))
                std::memset(pColours, 0xFF, 4u * uiCount);
        }
        pMesh->UpdateBuffers(0, uiCount, 0, uiColours ? uiColours : pMesh->GetIndexCount());
    }
    if (pMesh->m_Sections.empty() || pMesh->m_Sections[0].m_Batches.empty()) return;
    VnNodeBase* pBatchMaterial = pMesh->m_Sections[0].m_Batches[0].m_Material.Get();
    // Stored before the cast: a batch material of another type is still handed out, and only the
    // texture is then left as the caller had it.
    rMaterial = pBatchMaterial;
    auto* pMaterial = VnNodeAs<VnDefMaterialNode>(pBatchMaterial);
    if (pMaterial && pMaterial->GetLayerCount() > 0) rTexture = pMaterial->GetLayerTexture(0).Get();
}

void VnProjectorManager::MakeProjectionMaterial(VnDefMaterialNode& rOut, VnDefMaterialNode& rProjector,
                                                VnDefTextureNode* pTexture)
{
    // The copy comes first because the changes below are made on top of it; the projector's own
    // material keeps its state.
    rProjector.CopyInto(&rOut);
    // Blended over what the receiver drew, texels of alpha 0 (the border
    // outside the projector's view) left out; drawn by the projector program.
    rOut.m_uiState0 |= VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST;
    rOut.m_uiTextureFlags |= 0x60u;
    rOut.SetShaderKind(VN_PROJECTOR_SHADER_KIND);
    // One layer: the slide, read at the projected coordinates and nowhere
    // else (border addressing both ways).
    rOut.RemoveAllLayers();
    // ApplyProjectors passes null when the projector's texture node is not a VnDefTextureNode. The
    // material still gets its one layer, without a texture set on it.
    if (!pTexture) {
        rOut.AddTextureLayer();
        return;
    }
    // This changes the texture object itself, not a frame copy, so the border addressing stays on
    // it after the draw. The other sampling bits are kept.
    pTexture->m_uiSamplingState = (pTexture->m_uiSamplingState & ~VnSampling::AddressBits) | kBorderAddressing;
    rOut.SetLayerTexture(0, pTexture);
}

// --- manager ---

VnProjectorManager::VnProjectorManager() = default;

// Repeats the hand-back of Close, so that a manager destroyed while still open does not stay
// behind as the program's projector stack.
VnProjectorManager::~VnProjectorManager() { m_seam.HandBack(this); }

VnProjectorManager* VnProjectorManager::GetInstance() { return VnNodeAs<VnProjectorManager>(ms_pInstance); }

void VnProjectorManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon("Icons/VnProjectorNode.bmp");
        ms_pTypeRecord->SetCategory("Gfx");
    }
}

int VnProjectorManager::Open()
{
    m_seam.Take(this);
    return 1;
}

int VnProjectorManager::Close()
{
    m_seam.HandBack(this);
    return VnManagerBase::Close();
}

uint32_t VnProjectorManager::CollectProjectors(VnNodeBase** apOut, uint32_t uiCapacity) const
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    const VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    if (pWindow && pWindow->HasBaseFlags(VN_OFFSCREEN_BASE_FLAG))
        return 0; // shadow-pass and offscreen windows take no projections
    uint32_t uiCount = 0;
    // Accepted projectors are packed without gaps: a stack of A, B and C with B inactive writes A,
    // C and answers 2. The loop ends early once the output is full.
    for (uint32_t i = 0; i < GetProjectorTop() && uiCount < uiCapacity; ++i) {
        auto* pProjector = VnNodeAs<VnSgProjectorNode>(GetProjector(i));
        if (!pProjector || !pProjector->HasBaseFlags(VN_BF_ACTIVE_RENDER) || !pProjector->GetCamera()) continue;
        // One that never had a projection (bad fields of view) would throw its
        // slide through the identity: it is left out until it has one.
        if (!pProjector->HasProjection()) continue;
        // Nor one without a texture to throw: its copies would wash the
        // receivers in the material's plain colour.
        if (!pProjector->GetMaterial() || !pProjector->GetTexture()) continue;
        apOut[uiCount++] = pProjector;
    }
    return uiCount;
}

uint32_t VnProjectorManager::ApplyProjectors(VnRenderCommand& rCommand)
{
    VnEntityCommandView original{rCommand};
    VnEntityFrameLink* pLink = original.FrameLink();
    // The owner is needed for the world matrix below, so a command without an entity frame link,
    // records or owner gets no projections.
    if (!pLink || !pLink->m_pRecords || !pLink->m_pRecords->m_pOwner || GetProjectorTop() == 0) return 0;
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    if (!pWindow) return 0;
    VnNodeBase* apProjectors[VN_PROJECTOR_STACK_CAPACITY];
    const uint32_t uiProjectors = CollectProjectors(apProjectors, VN_PROJECTOR_STACK_CAPACITY);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    const VnMatrix44& rWorld = pLink->m_pRecords->m_pOwner->GetWorldMatrix(uiBuffer);
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    uint32_t uiCopies = 0;
    for (uint32_t i = 0; i < uiProjectors; ++i) {
        // The plain cast is enough, because CollectProjectors writes only nodes that passed the
        // checked cast to this type.
        auto* pProjector = static_cast<VnSgProjectorNode*>(apProjectors[i]);
        VnRenderCommand copy = rCommand;
        VnEntityCommandView view{copy};
        // The copy gets a chain of its own: the original's blocks are linked
        // again rather than grown, so the original never carries the projector's registers.
        VnShaderConstantChain vertex;
        // Only the links are new; the register data is shared with the original command, so it
        // must not be written through this chain.
        for (VnShaderConstantBlock* pBlock = original.VertexHead(); pBlock; pBlock = pBlock->m_pNext)
            vertex.Link(pBlock->m_uiFirst, pBlock->m_uiCount, pBlock->m_pfData);
        VnMatrix44 local;
        pProjector->GetLocalProjectorMatrix(local, rWorld);
        // Four registers, one for each row of the transposed matrix. On failure the loop ends, but
        // copies already appended stay in the window's list and are counted.
        if (!vertex.Append(72, 4, &local.vRowX.x)) break; // the frame's arena is used up
        const VnVector4& rPosition = pProjector->GetWorldMatrix(uiBuffer).vTran;
        const VnVector4 position(rPosition.x, rPosition.y, rPosition.z, 0.0f);
        vertex.Append(43, 1, &position.x);
        view.SetVertexHead(vertex.m_pHead);
        auto* pMaterial = VnNodeAs<VnDefMaterialNode>(pProjector->GetMaterial());
        VnDefMaterialNode* pFrame = pMaterials && pMaterial ? pMaterials->AcquireFrameMaterial() : nullptr;
        // Without a frame material the copy is still appended, with the material override it took
        // over from the original command.
        if (pFrame) {
            MakeProjectionMaterial(*pFrame, *pMaterial, VnNodeAs<VnDefTextureNode>(pProjector->GetTexture()));
            view.SetMaterialOverride(pFrame);
        }
        // The count goes up only after the window has taken the copy, so the answer matches what
        // was really appended.
        if (!pWindow->AppendRenderCommand(VN_RL_PROJECTOR, copy)) break;
        ++uiCopies;
    }
    return uiCopies;
}

// --- definition and header ---

int VnDefProjectorHeader::CreateDefNode()
{
    VnTNodeRef<VnDefProjectorNode> definition(new VnDefProjectorNode());
    // The definition belongs to the projector manager, not the entity manager.
    FillDefNode(*definition, VnProjectorManager::GetInstance());
    // Assigns only the VnProjectorView part, that is the two fields of view and the near and far
    // distances; the entity part was filled by FillDefNode.
    static_cast<VnProjectorView&>(*definition) = *this;
    definition->SetExtFlagBits(kProjectorMadeFromChunk);
    return definition->OnLoaded();
}

// --- instance ---

VnSgProjectorNode::~VnSgProjectorNode()
{
    m_material.Release();
    m_texture.Release();
    m_area.Release();
    m_camera.Release();
}

VnSgCameraNode* VnSgProjectorNode::GetCamera() const { return VnNodeAs<VnSgCameraNode>(m_camera.Get()); }

int VnSgProjectorNode::OnInit()
{
    if (!VnSgTransformNode::OnInit()) return 0;
    VnTNodeRef<VnSgCameraNode> camera = VnNewOffscreenCamera();
    char acName[256];
    // Long names are cut, not overrun: the prefix takes 11 of the 255 usable characters, which
    // leaves 244 for the node's name.
    std::snprintf(acName, sizeof(acName), "VnSgCamera_%s", GetNameOrNoName());
    camera->SetName(acName);
    m_camera = camera.Get();
    VnTakeQuadMaterial(*this, true, 0, m_material, m_texture);
    m_TextureMatrix.SetIdentity();
    return 1;
}

void VnSgProjectorNode::Cleanup()
{
    // With the camera gone, ScenePreRender and LateUpdate return early and CollectProjectors
    // leaves the projector out.
    m_camera.Release();
    VnSgEntityNode::Cleanup();
}

void VnSgProjectorNode::Update()
{
    // m_area doubles as the mark that registration is done. While no area is found it stays empty,
    // so a later Update tries again; OnDetach empties it too.
    if (m_area || (GetExtFlags() & VN_EF_DISABLE_RENDER) || !HasBaseFlags(VN_BF_ACTIVE_RENDER)) return;
    VnSgSceneNode* pArea = VnCurrentProjectorArea();
    if (!pArea) return;
    pArea->AddProjector(this);
    pArea->RegisterProjector(this);
    m_area = pArea;
    VnSeams::Windows().AppendLateUpdate(this);
}

void VnSgProjectorNode::ScenePreRender()
{
    if ((GetExtFlags() & VN_EF_DISABLE_RENDER) || !HasBaseFlags(VN_BF_ACTIVE_RENDER)) return;
    VnSgSceneNode* pArea = VnCurrentProjectorArea();
    VnSgCameraNode* pCamera = GetCamera();
    if (!pArea || !pCamera) return;
    float fRange = 1000000.0f;
    if (VnProjectorManager* pManager = VnProjectorManager::GetInstance()) fRange = pManager->GetRange();
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    // Stays true when there is no viewer to measure from, so the projector is then handed over at
    // any distance.
    bool bInRange = true;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgTransformNode* pViewer = pCameras ? pCameras->GetActiveCamera() : VnSeams::Cameras().GetCurrentCamera();
    if (pViewer) {
        const VnVector4& a = pViewer->GetWorldMatrix(uiBuffer).vTran;
        // This is the position LateUpdate copied into the camera, not one read from the projector
        // node itself.
        const VnVector4& b = pCamera->GetWorldMatrix(uiBuffer).vTran;
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        // Compares squares to avoid a root. With a range of 50, an offset of (30, 40, 0) gives
        // 2500 < 2500, which is false: a viewer exactly at the range is outside it.
        bInRange = dx * dx + dy * dy + dz * dz < fRange * fRange;
    }
    if (bInRange) pArea->AddProjector(this);
    // Queued even when out of range, so the camera and matrices keep following the node and the
    // next range test sees its new position.
    VnSeams::Windows().AppendLateUpdate(this);
}

void VnSgProjectorNode::LateUpdate()
{
    if (VnEntityManager* pEntities = VnEntityManager::GetInstance(); pEntities && !pEntities->m_uiEnableProjector)
        return;
    VnSgCameraNode* pCamera = GetCamera();
    if (!pCamera) return;
    VnProjectorView view;
    // Without a definition the view is 90 by 90 degrees, near 0.01, and far 10 in place of the
    // struct's default of 1000.
    view.m_fFarZ = 10.0f;
    if (auto* pDefinition = VnNodeAs<VnDefProjectorNode>(GetDefinition())) view = *pDefinition;
    // A projection cannot be made from these: the projector keeps its last
    // matrices (identity before the first good update) and says so once.
    if (!VnProjectorViewIsValid(view.m_fHorizFov, view.m_fVertFov, view.m_fNearZ, view.m_fFarZ)) {
        if (!m_uiWarned)
            VnLog("projector \"%s\": fields of view %g x %g degrees, near %g, far %g make no projection; it is not "
                  "updated",
                  GetNameOrNoName(), view.m_fHorizFov, view.m_fVertFov, view.m_fNearZ, view.m_fFarZ);
        m_uiWarned = 1;
        return;
    }
    pCamera->SetPerspective(1);
    pCamera->SetNearZ(view.m_fNearZ);
    pCamera->SetFarZ(view.m_fFarZ);

    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    const VnMatrix44& rWorld = GetWorldMatrix(uiBuffer);
    VnMatrix44 viewMatrix = VnMatrix44::MakeIdentity();
    VnProjectorLookAt(viewMatrix, rWorld);

    pCamera->SetHorizFov(view.m_fHorizFov);
    pCamera->SetVertFov(view.m_fVertFov);
    VnMatrix44 projection = VnMatrix44::MakeIdentity();
    projection.SetPerspectiveFov(view.m_fHorizFov * kProjectorDegreesToRadians,
                                 view.m_fVertFov * kProjectorDegreesToRadians, pCamera->GetAspect(), view.m_fNearZ,
                                 view.m_fFarZ);

    const VnVector4& vPort = pCamera->GetViewPort();
    // The viewport is x, y, width and height as fractions of the full view, y counted from the
    // top. The full view (0, 0, 1, 1) needs no correction.
    if (pCamera->IsViewPortEnabled() && !(vPort.x == 0.0f && vPort.y == 0.0f && vPort.z == 1.0f && vPort.w == 1.0f)) {
        VnMatrix44 shift;
        // Stretches the viewport's part of clip space over the whole range. For (0.5, 0, 0.5, 1)
        // the shift in x is 1 - 0.5 - 1 = -0.5 and the scale 1 / 0.5 = 2, so clip x from 0 to 1
        // becomes -1 to 1.
        shift.SetTranslation(1.0f - vPort.z - 2.0f * vPort.x, -(1.0f - vPort.w - 2.0f * vPort.y), 0.0f);
        VnMatrix44 scale = VnMatrix44::MakeIdentity();
        // A viewport with zero width or height keeps a scale of 1 on that axis, which avoids a
        // division by zero.
        scale.vRowX.x = vPort.z != 0.0f ? 1.0f / vPort.z : 1.0f;
        scale.vRowY.y = vPort.w != 0.0f ? 1.0f / vPort.w : 1.0f;
        projection = projection * shift * scale;
    }

    // Must come before GetViewProjection is read below, or the texture matrix would be built from
    // the camera's previous matrices.
    pCamera->SetViewAndProjection(viewMatrix, projection);
    // Row vectors are multiplied from the left, so a world position goes through view, projection
    // and then the bias.
    m_TextureMatrix = pCamera->GetViewProjection() * VnProjectiveTextureBias;
    m_bHasProjection = true;

    pCamera->GetWorldMatrixForWrite(uiBuffer) = rWorld;
    pCamera->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    pCamera->BuildFrustumFromMatrix(rWorld);
    pCamera->ClearProjectionChanged();
}

void VnSgProjectorNode::OnDetach()
{
    auto* pArea = VnNodeAs<VnSgSceneNode>(m_area.Get());
    // A projector that never registered has nothing to undo, and its active flag is left alone.
    if (!pArea) return;
    ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    VnNodeRefList& rRegistered = pArea->GetRegisteredProjectors();
    const int iIndex = rRegistered.IndexOf(this);
    if (iIndex >= 0) {
        VnNodeRef removed;
        rRegistered.RemoveAt(iIndex, removed);
    }
    // Comes last because pArea is borrowed from this reference. Afterwards Update can register the
    // node again, once its active flag has been set anew.
    m_area.Release();
}

void VnSgProjectorNode::GetLocalProjectorMatrix(VnMatrix44& out, const VnMatrix44& rWorld) const
{
    // Takes local positions through the world to texture space. If the product were a plain move
    // by 5 in x, the transposed first row would be (1, 0, 0, 5), and its dot product with (2, 0,
    // 0, 1) gives 7.
    out.Multiply(rWorld, m_TextureMatrix);
    out.Transpose();
}
