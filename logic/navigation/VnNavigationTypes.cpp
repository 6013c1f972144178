/*
 * Registers the navigation and AI managers with the navigation node types, then connects the mesh
 * drawing hooks and the image decoders. The guard at the top makes a refused registration skip all
 * of it, hooks and decoders included.
 */
#include "logic/navigation/VnNavigationTypes.h"

#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "logic/navigation/VnNavMesh.h"
#include "logic/navigation/VnNavMeshManager.h"
#include "logic/navigation/VnNavMeshNodes.h"

void VnRegisterNavigationTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("navigation")) return;

    VnManagerBase** ppNavigation = &VnNavMeshManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnNavMeshManager, VnManagerBase, "VNMM", ppNavigation, 0);
    // Registered under VnNodeBase, not under the collision mesh class, which is why
    // VnDefNavMeshNode::CreateInstance finds its mesh with dynamic_cast.
    VN_ADD_NODE_TYPE(VnResNavMesh, VnNodeBase, "VNRN", ppNavigation, VN_COLL_MESH_STORED_SIZE);
    VN_ADD_NODE_TYPE(VnDefNavMeshNode, VnDefNode, "VNDN", ppNavigation, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_HEADER_TYPE(VnDefNavMeshHeader, VnChunkHeaderBase, "VNDH", ppNavigation, VN_DEF_NAV_MESH_HEADER_SIZE);
    VN_ADD_NODE_TYPE(VnDefNavMeshHoleNode, VnDefTransformNode, "VNHD", ppNavigation, VN_DEF_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgNavMeshHoleNode, VnSgTransformNode, "VNHS", ppNavigation, VN_SG_TRANSFORM_NODE_OBJECT_SIZE);
    VnManagerBase** ppAI = &VnAIManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnAIManager, VnManagerBase, "VAIM", ppAI, 0);

    // Every collision mesh drawn follows the navigation debug mode and "ShowPvs".
    VnCollisionMeshDrawHooks::ms_pfnShowPvs = [] { return VnNavDebugSettings::ms_uiShowPvs != 0; };
    // The debug mode is read inside the hook at each call, so a changed setting shows without
    // registering again.
    VnCollisionMeshDrawHooks::ms_pfnTriangleColour = [](const VnCollObject_Mesh& mesh, uint32_t uiTriangle,
                                                        uint32_t uiColour, bool bShaded) {
        return VnNavDebugTriangleColour(mesh, uiTriangle, VnNavDebugSettings::ms_uiDebugInfo, uiColour, bShaded);
    };
    // The class id must be the one registered above for the same type, because the static_cast in
    // each decoder checks nothing at run time.
    VnRegisterImageDecoder(VN_CLASSID("VNDH"), [](VnObjectBase* p, const VnStoredImage& image) {
        return static_cast<VnDefNavMeshHeader*>(p)->DecodeImage(image);
    });
    VnRegisterImageDecoder(VN_CLASSID("VNRN"), [](VnObjectBase* p, const VnStoredImage& image) {
        return static_cast<VnResNavMesh*>(p)->DecodeImage(image);
    });
}
