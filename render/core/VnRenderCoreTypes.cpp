#include "render/core/VnRenderCoreTypes.h"

#include "core/object/VnTypeRecord.h"
#include "render/core/VnCameraHeader.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"

void VnRegisterRenderCoreTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("render_core")) return;

    VN_ADD_NODE_TYPE(VnDefCameraNode, VnDefTransformNode, "VCEN", &VnCameraManager::ms_pInstance,
                     VN_DEF_CAMERA_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnSgCameraNode, VnSgTransformNode, "VCIN", &VnCameraManager::ms_pInstance,
                     VN_SG_CAMERA_NODE_OBJECT_SIZE);
    VN_ADD_HEADER_TYPE(VnDefCameraHeader, VnChunkHeaderBase, "VCEH", &VnCameraManager::ms_pInstance,
                       VN_DEF_CAMERA_HEADER_IMAGE_SIZE);
    VN_ADD_HEADER_TYPE(VnSgCameraHeader, VnChunkHeaderBase, "VCIH", &VnCameraManager::ms_pInstance,
                       VN_SG_CAMERA_HEADER_IMAGE_SIZE);
    VN_ADD_MANAGER_TYPE(VnCameraManager, VnManagerBase, "VCAM", &VnCameraManager::ms_pInstance,
                        VN_CAMERA_MANAGER_OBJECT_SIZE);
}
