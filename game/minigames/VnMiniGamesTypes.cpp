// The mini-games' type registration: one line per type.
#include "game/minigames/VnMiniGamesTypes.h"

#include "core/object/VnTypeRecord.h"
#include "core/seams/VnLibraryServices.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/minigames/VnMiniGameScriptServices.h"

void VnRegisterMiniGamesTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("game_minigames")) return;

    // The interfaces this library calls up through, for the start-up check of their providers.
    VN_LIBRARY_SERVICE_ADD(VnMiniGameScriptServices);

    VnManagerBase** ppManager = &VnAdventureGame_MiniGameManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnAdventureGame_MiniGameManager, VnManagerBase, "VMGM", ppManager, 0);
}
