#include "physics/VnPhysicsTypes.h"

#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "physics/VnCollisionMesh.h"

namespace
{
// The physics manager takes this slot when it exists; until then collision
// meshes are owned by no manager.
VnManagerBase* g_pPhysicsManagerSlot = nullptr;
} // namespace

void VnRegisterPhysicsTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("physics")) return;
    VnManagerBase** ppManager = &g_pPhysicsManagerSlot;
    VN_ADD_NODE_TYPE(VnCollObject_Mesh, VnNodeBase, "VCMN", ppManager, VN_COLL_MESH_STORED_SIZE);

    VnRegisterImageDecoder(VN_CLASSID("VCMN"), [](VnObjectBase* p, const VnStoredImage& image) {
        return static_cast<VnCollObject_Mesh*>(p)->DecodeImage(image);
    });
}
