// The core library's type registration: one line per type, in the order of
// the engine's type table. The application's start-up calls this (with the
// other libraries' registration functions) before anything else runs.
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefSceneNode.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnFolderManager.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgManager.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/scene/VnSgTransformNode.h"

void VnRegisterCoreTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("core")) return;

    VnTypeRecord::AddNodeType(&VnNodeBase::ms_pTypeRecord, "VnNodeBase", nullptr, VN_CLASSID("VCNB"), nullptr,
                              VN_NODE_BASE_IMAGE_SIZE, &VnNodeBase::CreateObject);
    VnTypeRecord::AddNodeType(&VnManagerBase::ms_pTypeRecord, "VnManagerBase", &VnNodeBase::ms_pTypeRecord,
                              VN_CLASSID("VMMB"), nullptr, 0, nullptr);
    VnTypeRecord::AddNodeType(&VnDefNode::ms_pTypeRecord, "VnDefNode", &VnNodeBase::ms_pTypeRecord, VN_CLASSID("VBDN"),
                              &VnSgManager::ms_pInstance, VN_DEF_NODE_IMAGE_SIZE, &VnDefNode::CreateObject);
    VnTypeRecord::AddHeaderType(&VnChunkHeaderBase::ms_pTypeRecord, "VnChunkHeaderBase", nullptr, VN_CLASSID("VCHB"),
                                &VnSgManager::ms_pInstance, VN_CHUNK_HEADER_IMAGE_SIZE,
                                &VnChunkHeaderBase::CreateObject);
    VnTypeRecord::AddNodeType(&VnDefTransformNode::ms_pTypeRecord, "VnDefTransformNode", &VnDefNode::ms_pTypeRecord,
                              VN_CLASSID("VDTN"), nullptr, VN_DEF_TRANSFORM_NODE_IMAGE_SIZE,
                              &VnDefTransformNode::CreateObject);
    VnTypeRecord::AddNodeType(&VnSgTransformNode::ms_pTypeRecord, "VnSgTransformNode", &VnSgNode::ms_pTypeRecord,
                              VN_CLASSID("VSTn"), nullptr, VN_SG_TRANSFORM_NODE_OBJECT_SIZE,
                              &VnSgTransformNode::CreateObject);
    VnTypeRecord::AddManagerType(&VnSgManager::ms_pTypeRecord, "VnSgManager", &VnManagerBase::ms_pTypeRecord,
                                 VN_CLASSID("VSGM"), &VnSgManager::ms_pInstance, 0, &VnSgManager::CreateObject);
    VnTypeRecord::AddNodeType(&VnSgNode::ms_pTypeRecord, "VnSgNode", &VnNodeBase::ms_pTypeRecord, VN_CLASSID("VCSN"),
                              &VnSgManager::ms_pInstance, VN_SG_NODE_OBJECT_SIZE, &VnSgNode::CreateObject);
    VnTypeRecord::AddManagerType(&VnSceneGraphManager::ms_pTypeRecord, "VnSceneGraphManager",
                                 &VnManagerBase::ms_pTypeRecord, VN_CLASSID("VSCM"), &VnSceneGraphManager::ms_pInstance,
                                 216, &VnSceneGraphManager::CreateObject);
    VnTypeRecord::AddNodeType(&VnDefSceneNode::ms_pTypeRecord, "VnDefSceneNode", &VnDefNode::ms_pTypeRecord,
                              VN_CLASSID("VSDN"), &VnSceneGraphManager::ms_pInstance, 304,
                              &VnDefSceneNode::CreateObject);
    VnTypeRecord::AddHeaderType(
        &VnDefSceneHeader::ms_pTypeRecord, "VnDefSceneHeader", &VnChunkHeaderBase::ms_pTypeRecord, VN_CLASSID("VSDH"),
        &VnSceneGraphManager::ms_pInstance, VN_DEF_SCENE_HEADER_IMAGE_SIZE, &VnDefSceneHeader::CreateObject);
    VnTypeRecord::AddNodeType(&VnSgSceneNode::ms_pTypeRecord, "VnSgSceneNode", &VnSgNode::ms_pTypeRecord,
                              VN_CLASSID("VSCN"), &VnSceneGraphManager::ms_pInstance, 352,
                              &VnSgSceneNode::CreateObject);
    VnTypeRecord::AddManagerType(&VnFolderManager::ms_pTypeRecord, "VnFolderManager", &VnManagerBase::ms_pTypeRecord,
                                 VN_CLASSID("VFLM"), &VnFolderManager::ms_pInstance, 192,
                                 &VnFolderManager::CreateObject);
    VnTypeRecord::AddNodeType(&VnDefFolderNode::ms_pTypeRecord, "VnDefFolderNode", &VnDefTransformNode::ms_pTypeRecord,
                              VN_CLASSID("VFLD"), &VnFolderManager::ms_pInstance, VN_DEF_TRANSFORM_NODE_IMAGE_SIZE,
                              &VnDefFolderNode::CreateObject);
    VnTypeRecord::AddNodeType(&VnSgFolderNode::ms_pTypeRecord, "VnSgFolderNode", &VnSgTransformNode::ms_pTypeRecord,
                              VN_CLASSID("VFLS"), &VnFolderManager::ms_pInstance, VN_SG_TRANSFORM_NODE_OBJECT_SIZE,
                              &VnSgFolderNode::CreateObject);
    // (ramp and template types register here when they exist)
    VnTypeRecord::AddManagerType(&VnMessageManager::ms_pTypeRecord, "VnMessageManager", &VnManagerBase::ms_pTypeRecord,
                                 VN_CLASSID("VMMM"), &VnMessageManager::ms_pSingleton, 0,
                                 &VnMessageManager::CreateObject);
}
