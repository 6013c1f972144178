// The core library's type registration: one line per type, in the order of
// the engine's type table. The application's start-up calls this (with the
// other libraries' registration functions) before anything else runs.
#include "core/VnDefNode.h"
#include "core/VnManagerBase.h"
#include "core/VnNodeBase.h"
#include "core/VnSgManager.h"
#include "core/VnSgNode.h"
#include "core/VnTypeRecord.h"

void VnRegisterCoreTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("core")) return;

    VnTypeRecord::AddNodeType(&VnNodeBase::ms_pTypeRecord, "VnNodeBase", nullptr, VN_CLASSID("VCNB"), nullptr,
                              VN_NODE_BASE_IMAGE_SIZE, &VnNodeBase::CreateObject);
    VnTypeRecord::AddNodeType(&VnManagerBase::ms_pTypeRecord, "VnManagerBase", &VnNodeBase::ms_pTypeRecord,
                              VN_CLASSID("VMMB"), nullptr, 0, nullptr);
    VnTypeRecord::AddNodeType(&VnDefNode::ms_pTypeRecord, "VnDefNode", &VnNodeBase::ms_pTypeRecord,
                              VN_CLASSID("VBDN"), &VnSgManager::ms_pInstance, VN_DEF_NODE_IMAGE_SIZE,
                              &VnDefNode::CreateObject);
    VnTypeRecord::AddManagerType(&VnSgManager::ms_pTypeRecord, "VnSgManager", &VnManagerBase::ms_pTypeRecord,
                                 VN_CLASSID("VSGM"), &VnSgManager::ms_pInstance, 0, &VnSgManager::CreateObject);
    VnTypeRecord::AddNodeType(&VnSgNode::ms_pTypeRecord, "VnSgNode", &VnNodeBase::ms_pTypeRecord,
                              VN_CLASSID("VCSN"), &VnSgManager::ms_pInstance, VN_SG_NODE_OBJECT_SIZE,
                              &VnSgNode::CreateObject);
}
