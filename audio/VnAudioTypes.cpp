// The audio library's type registration: one line per type, in the order of
// the engine's type table.
#include "audio/VnAudioTypes.h"

#include "audio/VnAudioManager.h"
#include "core/object/VnTypeRecord.h"

void VnRegisterAudioTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("audio")) return;

    VnManagerBase** ppManager = &VnAudioManagerBase::ms_pInstance;
    VN_ADD_TYPE_(Manager, VnAudioManagerBase, VnManagerBase, "VAUB", ppManager, 0, nullptr);
    VN_ADD_MANAGER_TYPE(VnAudioManager, VnAudioManagerBase, "VAUM", ppManager, 0);
}
