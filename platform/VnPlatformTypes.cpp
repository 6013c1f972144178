#include "platform/VnPlatformTypes.h"

#include "core/object/VnManagerBase.h"
#include "core/object/VnTypeRecord.h"
#include "platform/VnClockManager.h"
#include "platform/VnFileManager.h"
#include "platform/VnInputManager.h"
#include "platform/VnPackFileManager.h"
#include "platform/VnThreadManager.h"

void VnRegisterPlatformTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("platform")) return;

    VnTypeRecord::AddManagerType(&VnClockManager::ms_pTypeRecord, "VnClockManager", &VnManagerBase::ms_pTypeRecord,
                                 VN_CLASSID("VCLM"), &VnClockManager::ms_pInstance, 0, &VnClockManager::CreateObject);
    VnTypeRecord::AddManagerType(&VnThreadManager::ms_pTypeRecord, "VnThreadManager", &VnManagerBase::ms_pTypeRecord,
                                 VN_CLASSID("VMTM"), &VnThreadManager::ms_pInstance, 0, &VnThreadManager::CreateObject);
    VnTypeRecord::AddManagerType(&VnPackFileManager::ms_pTypeRecord, "VnPackFileManager",
                                 &VnManagerBase::ms_pTypeRecord, VN_CLASSID("VPFM"), &VnPackFileManager::ms_pInstance,
                                 0, &VnPackFileManager::CreateObject);
    VnTypeRecord::AddNodeType(&VnFileManagerBase::ms_pTypeRecord, "VnFileManagerBase", &VnManagerBase::ms_pTypeRecord,
                              VN_CLASSID("VFMB"), nullptr, 0, nullptr);
    VnTypeRecord::AddManagerType(&VnFileManager::ms_pTypeRecord, "VnFileManager", &VnFileManagerBase::ms_pTypeRecord,
                                 VN_CLASSID("VFIM"), &VnFileManager::ms_pInstance, 0, &VnFileManager::CreateObject);
    VnTypeRecord::AddNodeType(&VnDefAsyncFileHandle::ms_pTypeRecord, "VnDefAsyncFileHandle", &VnDefNode::ms_pTypeRecord,
                              VN_CLASSID("VMFH"), nullptr, 0, nullptr);
    VnTypeRecord::AddNodeType(&VnInputManagerBase::ms_pTypeRecord, "VnInputManagerBase", &VnManagerBase::ms_pTypeRecord,
                              VN_CLASSID("VIPB"), nullptr, 0, nullptr);
    VnTypeRecord::AddManagerType(&VnInputManager::ms_pTypeRecord, "VnInputManager", &VnInputManagerBase::ms_pTypeRecord,
                                 VN_CLASSID("VIPM"), &VnInputManager::ms_pInstance, 0, &VnInputManager::CreateObject);
}
