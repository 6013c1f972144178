// The scene renderer's type registration: one line per type, in the order of
// the engine's renderer table. The blit, material and texture types of that
// table register with their own libraries; their places are marked here.
#include "render/scene/VnRenderSceneTypes.h"

#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnDefRuntimeEntityNodeBase.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnLocatorNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "render/scene/lights/VnLightTemplateNode.h"
#include "render/scene/lights/VnPlsVolume.h"
#include "render/scene/lights/VnProjectorNode.h"
#include "render/scene/lights/VnShadowManager.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/views/VnCubeEnvNode.h"
#include "render/scene/views/VnReflectorNode.h"
#include "render/scene/views/VnRenderTargetNode.h"
#include "render/scene/visibility/VnArea.h"
#include "render/scene/visibility/VnPvsVolume.h"

// Fills the type registry with the scene renderer's types, then adds the image decoders. A type
// receives the address of its manager's static instance pointer, not the manager itself, so the
// calls written here don't depend on a manager having been created.
void VnRegisterRenderSceneTypes()
{
    // A false answer leaves before anything is added, the decoder registrations at the end
    // included, so one call registers both types and decoders or neither.
    if (!VnTypeRecord::BeginLibraryRegistration("render_scene")) return;

    VnManagerBase** ppEntities = &VnEntityManager::ms_pInstance;
    // (VnBlitManagerBase "VBMB" and VnBlitManager "VBLM" come first, from the renderer core)
    VN_ADD_ABSTRACT_NODE_TYPE(VnResEntityBase, VnNodeBase, "VMUK", ppEntities, VN_RES_ENTITY_BASE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnResEntity, VnResEntityBase, "VMER", ppEntities, VN_RES_ENTITY_IMAGE_SIZE);
    // The parent named here, VnDefRenderNode, is registered further down, as is VnSgRenderNode for
    // the next line. Entries therefore don't run base first, and sorting them by inheritance would
    // break the table's order.
    VN_ADD_NODE_TYPE(VnDefEntityNode, VnDefRenderNode, "VMDE", ppEntities, 0);
    VN_ADD_NODE_TYPE(VnSgEntityNode, VnSgRenderNode, "VSEN", ppEntities, 0);
    VN_ADD_HEADER_TYPE(VnDefEntityHeader, VnChunkHeaderBase, "VEDH", ppEntities, VN_DEF_ENTITY_HEADER_IMAGE_SIZE);
    // The one manager entry that states an object size; the other managers of this function pass
    // 0.
    VN_ADD_MANAGER_TYPE(VnEntityManager, VnManagerBase, "VETM", ppEntities, VN_ENTITY_MANAGER_OBJECT_SIZE);
    // Neither render-node base belongs to a manager: these two entries pass null where the others
    // pass the address of a manager pointer.
    VN_ADD_NODE_TYPE(VnSgRenderNode, VnSgTransformNode, "VSRN", nullptr, 0);
    VN_ADD_NODE_TYPE(VnDefRenderNode, VnDefTransformNode, "VDRN", nullptr, 0);
    // (the material and texture managers, headers, resources and definitions
    //  register here, from the materials library)
    VN_ADD_HEADER_TYPE(VnDefLocatorHeader, VnChunkHeaderBase, "VODH", ppEntities, VN_DEF_LOCATOR_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefLocatorNode, VnDefTransformNode, "VODN", ppEntities, 0);
    VN_ADD_NODE_TYPE(VnSgLocatorNode, VnSgTransformNode, "VOIN", ppEntities, 0);
    // VnDefInstanceHeader and VnDefPvsHeader reuse the locator header's image size, so a change to
    // that constant moves all three.
    VN_ADD_HEADER_TYPE(VnDefInstanceHeader, VnChunkHeaderBase, "VIDH", ppEntities, VN_DEF_LOCATOR_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefInstanceNode, VnDefTransformNode, "VIDN", ppEntities, 0);
    // Not to be mixed up with the volume types further down: VPVH and VPVN belong to the entity
    // manager and a transform-based definition, VVPH and VVPN to VnPVSManager and a definition
    // derived straight from VnDefNode.
    VN_ADD_HEADER_TYPE(VnDefPvsHeader, VnChunkHeaderBase, "VPVH", ppEntities, VN_DEF_LOCATOR_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefPvsNode, VnDefTransformNode, "VPVN", ppEntities, 0);
    // The runtime-entity base and its definitions: no factory, made only by code.
    VN_ADD_ABSTRACT_NODE_TYPE(VnDefRuntimeEntityNodeBase, VnDefEntityNode, "VMUK", ppEntities, 0);
    // VMUK stands on the three abstract entries of this function, this one, its base and
    // VnResEntityBase, so that id can't tell them apart.
    VN_ADD_ABSTRACT_NODE_TYPE(VnDefRuntimeEntityNode, VnDefRuntimeEntityNodeBase, "VMUK", ppEntities, 0);
    // Render targets; their instances use the entity instance's record.
    VN_ADD_HEADER_TYPE(VnDefRenderTargetHeader, VnChunkHeaderBase, "VTDH", ppEntities,
                       VN_DEF_OFFSCREEN_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefRenderTargetNode, VnDefEntityNode, "VTDN", ppEntities, 0);
    VN_ADD_HEADER_TYPE(VnDefReflectorHeader, VnChunkHeaderBase, "VRDH", ppEntities, VN_DEF_OFFSCREEN_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefReflectorNode, VnDefEntityNode, "VRDN", ppEntities, 0);
    VN_ADD_NODE_TYPE(VnSgReflectorNode, VnSgEntityNode, "VRIN", ppEntities, 0);
    VN_ADD_HEADER_TYPE(VnDefCubeEnvHeader, VnChunkHeaderBase, "VCVH", ppEntities, VN_DEF_OFFSCREEN_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefCubeEnvNode, VnDefEntityNode, "VCVD", ppEntities, 0);
    VN_ADD_NODE_TYPE(VnSgCubeEnvNode, VnSgEntityNode, "VCVI", ppEntities, 0);
    // The light manager and its nodes.
    VnManagerBase** ppLights = &VnLightManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnLightManager, VnManagerBase, "VLIM", ppLights, 0);
    VN_ADD_NODE_TYPE(VnDefLightNode, VnDefTransformNode, "VDLN", ppLights, 0);
    VN_ADD_NODE_TYPE(VnSgLightNode, VnSgTransformNode, "VSLN", ppLights, 0);
    VN_ADD_HEADER_TYPE(VnDefLightHeader, VnChunkHeaderBase, "VLDH", ppLights, VN_DEF_LIGHT_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefLightTemplateNode, VnDefTemplateNode, "VLLD", ppLights, 0);
    VN_ADD_NODE_TYPE(VnSgLightTemplateNode, VnSgTemplateNode, "VLLS", ppLights, 0);
    VN_ADD_HEADER_TYPE(VnDefLightTemplateHeader, VnDefTemplateHeader, "VLLH", ppLights,
                       VN_DEF_TEMPLATE_HEADER_IMAGE_SIZE);
    VN_ADD_HEADER_TYPE(VnDefPlsVolumeHeader, VnChunkHeaderBase, "VLPH", ppLights, VN_DEF_PLS_VOLUME_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefPlsVolumeNode, VnDefNode, "VLPN", ppLights, 0);
    VN_ADD_NODE_TYPE(VnResPlsVolume, VnNodeBase, "VLPR", ppLights, VN_RES_PLS_VOLUME_IMAGE_SIZE);
    // The visibility-set manager and its volumes.
    VnManagerBase** ppPvs = &VnPVSManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnPVSManager, VnManagerBase, "VMPV", ppPvs, 0);
    VN_ADD_HEADER_TYPE(VnDefPvsVolumeHeader, VnChunkHeaderBase, "VVPH", ppPvs, VN_DEF_PVS_VOLUME_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefPvsVolumeNode, VnDefNode, "VVPN", ppPvs, 0);
    VN_ADD_NODE_TYPE(VnResPvsVolume, VnNodeBase, "VVPR", ppPvs, VN_RES_PVS_VOLUME_IMAGE_SIZE);
    // Portals, then areas.
    VnManagerBase** ppPortals = &VnPortalManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnPortalManager, VnManagerBase, "VPOM", ppPortals, 0);
    VnManagerBase** ppAreas = &VnAreaManager::ms_pInstance;
    VN_ADD_HEADER_TYPE(VnDefAreaHeader, VnChunkHeaderBase, "VMAH", ppAreas, VN_DEF_AREA_HEADER_IMAGE_SIZE);
    // Areas and projectors are entities by inheritance but are registered with their own manager's
    // pointer, so the parent type doesn't tell which manager a type belongs to.
    VN_ADD_NODE_TYPE(VnDefAreaNode, VnDefEntityNode, "VDAN", ppAreas, 0);
    VN_ADD_NODE_TYPE(VnSgAreaNode, VnSgEntityNode, "VSAN", ppAreas, 0);
    VN_ADD_MANAGER_TYPE(VnAreaManager, VnManagerBase, "VARM", ppAreas, 0);
    // Projectors, the shadow manager and shadow projectors.
    VnManagerBase** ppProjectors = &VnProjectorManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnProjectorManager, VnManagerBase, "VPJM", ppProjectors, 0);
    VN_ADD_NODE_TYPE(VnDefProjectorNode, VnDefEntityNode, "VPDN", ppProjectors, 0);
    VN_ADD_NODE_TYPE(VnSgProjectorNode, VnSgEntityNode, "VPSN", ppProjectors, 0);
    VN_ADD_HEADER_TYPE(VnDefProjectorHeader, VnChunkHeaderBase, "VPDH", ppProjectors,
                       VN_DEF_PROJECTOR_HEADER_IMAGE_SIZE);
    VnManagerBase** ppShadows = &VnShadowManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnShadowManager, VnManagerBase, "VSHM", ppShadows, 0);
    // Shadow projectors register a definition and a header here but no instance type, and the
    // header shares the projector header's image size.
    VN_ADD_NODE_TYPE(VnDefShadowProjectorNode, VnDefEntityNode, "VSHD", ppShadows, 0);
    VN_ADD_HEADER_TYPE(VnDefShadowHeader, VnChunkHeaderBase, "VSHH", ppShadows, VN_DEF_PROJECTOR_HEADER_IMAGE_SIZE);
    VnRegisterRenderSceneImageDecoders();
    VnRegisterLightHeaderDecoder();
    VnRegisterPlsVolumeDecoders();
    VnRegisterAreaHeaderDecoder();
    VnRegisterSceneHeaderDecoders();
}

namespace
{
// Decoder callback for a stored mesh. An object that isn't a VnResEntity yields 0 with nothing
// read; otherwise the result of the mesh's own DecodeFields is passed on. The fixed text takes the
// place of a file name, which this callback isn't given.
int DecodeMeshImage(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pMesh = VnObjectAs<VnResEntity>(pObject);
    return pMesh ? pMesh->DecodeFields(image.GetData(), image.GetSize(), "binary node file") : 0;
}

int DecodeEntityHeaderImage(VnObjectBase* pObject, const VnStoredImage& image)
{
    // The language decides: the view headers derive from this class but are registered beside it.
    auto* pHeader = dynamic_cast<VnDefEntityHeader*>(pObject);
    // The false keeps the decoder away from the chunk-header base fields; with true it would write
    // class id, name, tag, parent and base flags over what the loader stored. A null or unrelated
    // object yields 0.
    return pHeader ? pHeader->DecodeFields(image.GetData(), image.GetSize(), "binary node file", false) : 0;
}
} // namespace

void VnRegisterRenderSceneImageDecoders()
{
    // These ids must stay equal to those given to VnResEntity and VnDefEntityHeader at
    // registration; VEDH is also compared with the word at offset 8 when the header is decoded.
    VnRegisterImageDecoder(VN_CLASSID("VMER"), &DecodeMeshImage);
    VnRegisterImageDecoder(VN_CLASSID("VEDH"), &DecodeEntityHeaderImage);
}
