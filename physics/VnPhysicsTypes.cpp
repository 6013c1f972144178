/*
 * Registers the physics library's node, header and manager types under four-character ids, then
 * ties image decoders to two of those ids.
 */
#include "physics/VnPhysicsTypes.h"

#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnDefCollisionNode.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnSgBodyInstanceNode.h"

void VnRegisterPhysicsTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("physics")) return;
    // The address of the instance pointer is passed, not its value, so registration does not need
    // the manager to exist yet.
    VnManagerBase** ppManager = &VnPhysicsManager::ms_pInstance;
    VN_ADD_NODE_TYPE(VnCollObject_Mesh, VnNodeBase, "VCMN", ppManager, VN_COLL_MESH_STORED_SIZE);
    VN_ADD_NODE_TYPE(VnSgBodyInstanceNode, VnSgTransformNode, "VPBN", ppManager, VN_SG_TRANSFORM_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefCollisionNode, VnDefNode, "VCDN", ppManager, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_HEADER_TYPE(VnDefCollisionHeader, VnChunkHeaderBase, "VCDH", ppManager, VN_DEF_COLLISION_HEADER_SIZE);
    VN_ADD_MANAGER_TYPE(VnPhysicsManager, VnManagerBase, "VPHM", ppManager, 0);

    // Each decoder casts without a check, so its id must be the one its class was registered under
    // above.
    VnRegisterImageDecoder(VN_CLASSID("VCDH"), [](VnObjectBase* p, const VnStoredImage& image) {
        return static_cast<VnDefCollisionHeader*>(p)->DecodeImage(image);
    });
    VnRegisterImageDecoder(VN_CLASSID("VCMN"), [](VnObjectBase* p, const VnStoredImage& image) {
        return static_cast<VnCollObject_Mesh*>(p)->DecodeImage(image);
    });
}
