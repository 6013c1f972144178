// The material library's type registration: one line per type, in the order of
// the engine's renderer table.
#include "render/materials/VnRenderMaterialsTypes.h"

#include "core/object/VnTypeRecord.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"

void VnRegisterRenderMaterialsTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("render_materials")) return;

    VN_ADD_ABSTRACT_NODE_TYPE(VnMaterialManagerBase, VnManagerBase, "VMAM", nullptr, VN_MATERIAL_MANAGER_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnMaterialManager, VnMaterialManagerBase, "VMAT", &VnMaterialManagerBase::ms_pInstance,
                        VN_MATERIAL_MANAGER_OBJECT_SIZE);
    VN_ADD_HEADER_TYPE(VnDefMaterialHeader, VnChunkHeaderBase, "VMDH", &VnMaterialManagerBase::ms_pInstance,
                       VN_DEF_MATERIAL_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefMaterialNode, VnDefNode, "VMDN", &VnMaterialManagerBase::ms_pInstance,
                     VN_DEF_MATERIAL_NODE_IMAGE_SIZE);
}
