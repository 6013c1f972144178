/*
 * Takes the scene-render seam in Open and gives it up in Close, answering its calls largely by
 * passing them on: light records to the light manager, shadow requests to the shadow manager, draw
 * commands to the mesh resource. The light and shadow managers are looked up at each call and not
 * kept, so either may be missing; the call then does nothing, or gives null or default settings.
 * It also makes entity definitions, generated meshes and stream rings for other code.
 */
#include "render/scene/entities/VnEntityManager.h"

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnLatestInstance.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnShaderCache.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnEntityFrame.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnShadowManager.h"
#include "render/scene/mesh/VnKindListSet.h"
#include "render/scene/mesh/VnMeshDraw.h"
#include "render/scene/mesh/VnMeshMaterialBinder.h"
#include "render/scene/mesh/VnMeshStreamRing.h"
#include "render/scene/mesh/VnResEntity.h"

VnManagerBase* VnEntityManager::ms_pInstance = nullptr;

VnEntityManager::VnEntityManager()
{
    SetName("VnEntityManager");
    SetPriority(VN_ENTITY_MANAGER_PRIORITY);
}

VnEntityManager::~VnEntityManager()
{
    // Repeats two steps of Close, so that a manager destroyed without being closed does not stay
    // registered as the instance or in the seam.
    VnLatestInstance<VnEntityManager>::Forget(this);
    VnSeams::RemoveSceneRender(this);
}

VnEntityManager* VnEntityManager::GetInstance() { return VnLatestInstance<VnEntityManager>::Get(ms_pInstance); }

void VnEntityManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetIcon("Icons/VnEntityNode.bmp");
    ms_pTypeRecord->SetIcon2("Icons/VnEntityNode.bmp");
    ms_pTypeRecord->SetCategory("Gfx");
    // The type record's icons and category are set before this check; the three settings are added
    // only when the table is this type's own.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    const VnAttributeType uintType(VN_ATTR_UINT32);
    // The table is given the members' addresses, so these entries refer to this manager object.
    pTable->AddChild(VnAttributeDesc("m_uiEnableProjector", uintType, &m_uiEnableProjector));
    pTable->AddChild(VnAttributeDesc("m_uiEnableReflectors", uintType, &m_uiEnableReflectors));
    pTable->AddChild(VnAttributeDesc("m_uiReflectorUpdateFreq", uintType, &m_uiReflectorUpdateFreq));
}

int VnEntityManager::Open()
{
    VnLatestInstance<VnEntityManager>::Remember(this);
    VnSeams::SetSceneRender(this);
    // Programs take the declaration of the vertex buffers of the mesh being
    // drawn: one interleaved stream, or a stream per kind.
    VnShaderCache::GetInstance().SetInterleavedQuery(&VnIsDrawnMeshInterleaved);
    VnInstallEntityMaterialLinks(true);
    // Each Open puts these two back to 1, whatever they were set to before.
    m_uiEnableProjector = 1;
    m_uiReflectorUpdateFreq = 1;
    // The settings may have applied a quality before this manager took the
    // seam: its reflector switch would have been lost.
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance())
        m_uiEnableReflectors = pWindows->GetGraphicsSettings().GetReflectorSwitch();
    return 1;
}

int VnEntityManager::Close()
{
    VnLatestInstance<VnEntityManager>::Forget(this);
    VnSeams::RemoveSceneRender(this);
    // Takes back the function that Open installed, so the shader cache no longer asks about the
    // drawn mesh once the manager is closed.
    VnShaderCache::GetInstance().SetInterleavedQuery(nullptr);
    VnInstallEntityMaterialLinks(false);
    return VnManagerBase::Close();
}

// The light half of the scene-render seam belongs to the light manager; the
// entity manager, which holds the seam, passes it on (nothing without one).
void VnEntityManager::ResetWindowLights()
{
    if (VnLightManager* pLights = VnLightManager::GetInstance()) pLights->ResetWindowLights();
}
void VnEntityManager::PushLightRecord(const float* pfRecord)
{
    if (VnLightManager* pLights = VnLightManager::GetInstance()) pLights->PushLightRecord(pfRecord);
}
void VnEntityManager::PopLightRecord()
{
    if (VnLightManager* pLights = VnLightManager::GetInstance()) pLights->PopLightRecord();
}
void VnEntityManager::PushBoundsRecord(const float* pfRecord)
{
    if (VnLightManager* pLights = VnLightManager::GetInstance()) pLights->PushBoundsRecord(pfRecord);
}
void VnEntityManager::PopBoundsRecord()
{
    if (VnLightManager* pLights = VnLightManager::GetInstance()) pLights->PopBoundsRecord();
}

// With iRegister 0 the manager does not list the definition, so the caller has to hold on to the
// returned reference. With iWithResource 0 it has no mesh until SetResource is called.
VnTNodeRef<VnDefEntityNode> VnEntityManager::CreateDefEntity(int iRegister, int iWithResource)
{
    VnTNodeRef<VnDefEntityNode> definition(new VnDefEntityNode());
    if (iWithResource) definition->SetResource(new VnResEntity());
    if (iRegister) AddDefNode(definition);
    return definition;
}

VnTNodeRef<VnDefRuntimeEntityNode> VnEntityManager::CreateGeneratedMesh(int iRegister, int iWithResource)
{
    VnTNodeRef<VnDefRuntimeEntityNode> definition(new VnDefRuntimeEntityNode());
    definition->SetName("Fountain");
    if (iWithResource) {
        VnTNodeRef<VnResEntity> mesh(new VnResEntity());
        // The mesh is marked dynamic before the definition receives it, and so before any stream
        // can be allocated through the definition. Without a resource the definition's allocate
        // calls return 0.
        mesh->m_uiMeshFlags |= VN_MESH_DYNAMIC;
        definition->SetResource(mesh);
    }
    if (iRegister) AddDefNode(definition);
    return definition;
}

VnTNodeRef<VnKindListSet> VnEntityManager::CreateKindListSet()
{
    return VnTNodeRef<VnKindListSet>(new VnKindListSet());
}

// The caller owns the ring; a null resource gives a null ring, so the result must be tested.
std::unique_ptr<VnMeshStreamRing> VnEntityManager::CreateDynamicStream(uint32_t uiKind, VnResEntity* pResource,
                                                                       uint32_t uiBufferCount)
{
    if (!pResource) return nullptr;
    return std::make_unique<VnMeshStreamRing>(pResource, uiKind, uiBufferCount);
}

void VnEntityManager::DrawMesh(VnNodeBase* pMesh, VnRenderCommand& rCommand)
{
    // Read from the node's type record, not by a cast: this runs for every command drawn.
    if (!pMesh || !pMesh->IsKindOf(VnResEntity::ms_pTypeRecord)) return;
    auto* pResource = static_cast<VnResEntity*>(pMesh);
    VnMeshDrawCommand command;
    VnEntityCommandToDraw(rCommand, command);
    // The conversion takes everything else from the render command but does not fill in the mesh.
    command.m_pMesh = pResource;
    pResource->Draw(command);
}

// Drops just the last-mesh entry, while the release and restore calls below reset the device cache
// as a whole.
void VnEntityManager::ClearLastDrawnMesh() { VnGetMeshDeviceCache().m_pLastMesh = nullptr; }

void VnEntityManager::ReleaseDeviceObjects()
{
    VnMeshBuffers::ReleaseDefaultPool();
    // The cache remembers the last mesh drawn, whose buffers may just have gone, so it is reset
    // after the release; the restore does the same once the buffers are made anew.
    VnGetMeshDeviceCache().Reset();
}

void VnEntityManager::RestoreDeviceObjects()
{
    VnMeshBuffers::RecreateDefaultPool();
    VnGetMeshDeviceCache().Reset();
}

// --- shadows ---

void VnEntityManager::GetShadowSettings(VnShadowSettings& out)
{
    // Defaults are written first, so without a shadow manager the caller gets those and not
    // leftovers in its struct.
    out = VnShadowSettings();
    const VnShadowManager* pShadows = VnShadowManager::GetInstance();
    if (!pShadows) return;
    out.m_uiEnableShadowMapping = pShadows->m_uiEnableShadowMapping;
    out.m_uiShadowMapSmoothingPasses = pShadows->m_uiShadowMapSmoothingPasses;
    out.m_uiShadowSmoothingPasses = pShadows->m_uiShadowSmoothingPasses;
    out.m_uiMaxShadowCasters = pShadows->m_uiMaxShadowCasters;
    // The count is read with the render index, not the update index that frame constants use, so
    // it belongs to the frame being drawn.
    out.m_uiCascadesSubmitted = pShadows->GetSubmittedCount(VnApplicationBase::GetRenderIndex());
}

void VnEntityManager::SetMaxShadowCasters(uint32_t uiCount)
{
    if (VnShadowManager* pShadows = VnShadowManager::GetInstance()) pShadows->m_uiMaxShadowCasters = uiCount;
}

void VnEntityManager::SetShadowMapping(uint32_t uiOn)
{
    VnShadowManager* pShadows = VnShadowManager::GetInstance();
    // Quality cannot switch on a shadow map that was never made.
    if (pShadows) pShadows->m_uiEnableShadowMapping = (uiOn && pShadows->GetShadowMap()) ? 1u : 0u;
}

VnNodeBase* VnEntityManager::GetShadowMapTexture()
{
    const VnShadowManager* pShadows = VnShadowManager::GetInstance();
    return pShadows ? pShadows->GetShadowMap() : nullptr;
}

void VnEntityManager::PreparePlayerView(VnNodeBase* pWindow)
{
    VnShadowManager* pShadows = VnShadowManager::GetInstance();
    auto* pPlayer = VnNodeAs<VnSgWindowNode>(pWindow);
    // A node that is not a window is ignored, and no cascades are prepared.
    if (!pShadows || !pPlayer) return;
    // The cascades follow the camera the window is drawn from: the camera
    // manager's current one (the debug camera while it is on), else the window's.
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCurrent = pCameras ? pCameras->GetActiveCamera() : nullptr;
    // The window is passed along even when the camera comes from the camera manager, so the two
    // need not belong together.
    pShadows->PrepareCascades(pCurrent ? pCurrent : pPlayer->GetActiveCamera(), pPlayer);
}

void VnEntityManager::BeginProjectedShadow(uint32_t uiIndex)
{
    if (VnShadowManager* pShadows = VnShadowManager::GetInstance()) pShadows->BeginProjectedShadowTexture(uiIndex);
}

void VnEntityManager::EndProjectedShadow(uint32_t uiIndex)
{
    if (VnShadowManager* pShadows = VnShadowManager::GetInstance()) pShadows->EndProjectedShadowTexture(uiIndex);
}

// Gives null without a shadow manager, so callers must be ready to draw without the texture.
VnNodeBase* VnEntityManager::GetProjectedShadowTexture(uint32_t uiIndex)
{
    const VnShadowManager* pShadows = VnShadowManager::GetInstance();
    return pShadows ? pShadows->GetProjectedShadowTexture(uiIndex) : nullptr;
}
