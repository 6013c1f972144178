// The audio library's type registration: one line per type, in the order of
// the engine's type table.
#include "audio/VnAudioTypes.h"

#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnTypeRecord.h"

void VnRegisterAudioTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("audio")) return;

    VnManagerBase** ppManager = &VnAudioManagerBase::ms_pInstance;
    VN_ADD_TYPE_(Manager, VnAudioManagerBase, VnManagerBase, "VAUB", ppManager, 0, nullptr);
    VN_ADD_MANAGER_TYPE(VnAudioManager, VnAudioManagerBase, "VAUM", ppManager, 0);
    VN_ADD_HEADER_TYPE(VnDefAudioHeader, VnChunkHeaderBase, "VAUH", ppManager, VN_DEF_AUDIO_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefAudioNode, VnDefTransformNode, "VAUD", ppManager, 0);
    VN_ADD_NODE_TYPE(VnSgAudioNode, VnSgTransformNode, "VAUI", ppManager, 0);
    VnRegisterAudioHeaderDecoder();
}
