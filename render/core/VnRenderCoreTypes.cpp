#include "render/core/VnRenderCoreTypes.h"

#include "core/object/VnTypeRecord.h"
#include "render/core/VnCameraHeader.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"

void VnRegisterRenderCoreTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("render_core")) return;

    VnTypeRecord::AddNodeType(&VnDefCameraNode::ms_pTypeRecord, "VnDefCameraNode", &VnDefTransformNode::ms_pTypeRecord,
                              VN_CLASSID("VCEN"), &VnCameraManager::ms_pInstance, VN_DEF_CAMERA_NODE_OBJECT_SIZE,
                              &VnDefCameraNode::CreateObject);
    VnTypeRecord::AddNodeType(&VnSgCameraNode::ms_pTypeRecord, "VnSgCameraNode", &VnSgTransformNode::ms_pTypeRecord,
                              VN_CLASSID("VCIN"), &VnCameraManager::ms_pInstance, VN_SG_CAMERA_NODE_OBJECT_SIZE,
                              &VnSgCameraNode::CreateObject);
    VnTypeRecord::AddHeaderType(&VnDefCameraHeader::ms_pTypeRecord, "VnDefCameraHeader",
                                &VnChunkHeaderBase::ms_pTypeRecord, VN_CLASSID("VCEH"), &VnCameraManager::ms_pInstance,
                                VN_DEF_CAMERA_HEADER_IMAGE_SIZE, &VnDefCameraHeader::CreateObject);
    VnTypeRecord::AddHeaderType(&VnSgCameraHeader::ms_pTypeRecord, "VnSgCameraHeader",
                                &VnChunkHeaderBase::ms_pTypeRecord, VN_CLASSID("VCIH"), &VnCameraManager::ms_pInstance,
                                VN_SG_CAMERA_HEADER_IMAGE_SIZE, &VnSgCameraHeader::CreateObject);
    VnTypeRecord::AddManagerType(&VnCameraManager::ms_pTypeRecord, "VnCameraManager", &VnManagerBase::ms_pTypeRecord,
                                 VN_CLASSID("VCAM"), &VnCameraManager::ms_pInstance, 368,
                                 &VnCameraManager::CreateObject);
}
