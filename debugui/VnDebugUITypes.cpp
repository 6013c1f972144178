/*
 * Registers the manager type VnROSManager with its static instance pointer, unless
 * BeginLibraryRegistration refuses "debugui".
 */
#include "debugui/VnDebugUITypes.h"

#include "core/object/VnTypeRecord.h"
#include "debugui/VnROSManager.h"

void VnRegisterDebugUITypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("debugui")) return;
    VN_ADD_MANAGER_TYPE(VnROSManager, VnManagerBase, "VMRM", &VnROSManager::ms_pInstance, 0);
}
