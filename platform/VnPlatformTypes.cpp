#include "platform/VnPlatformTypes.h"

#include "core/VnManagerBase.h"
#include "core/VnTypeRecord.h"
#include "platform/VnClockManager.h"
#include "platform/VnThreadManager.h"

void VnRegisterPlatformTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("platform")) return;

    VnTypeRecord::AddManagerType(&VnClockManager::ms_pTypeRecord, "VnClockManager", &VnManagerBase::ms_pTypeRecord,
                                 VN_CLASSID("VCLM"), &VnClockManager::ms_pInstance, 0, &VnClockManager::CreateObject);
    VnTypeRecord::AddManagerType(&VnThreadManager::ms_pTypeRecord, "VnThreadManager", &VnManagerBase::ms_pTypeRecord,
                                 VN_CLASSID("VMTM"), &VnThreadManager::ms_pInstance, 0,
                                 &VnThreadManager::CreateObject);
}
