// The mini-games' type registration: one line per type.
#include "game/minigames/VnMiniGamesTypes.h"

#include "core/object/VnTypeRecord.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"

void VnRegisterMiniGamesTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("game_minigames")) return;

    VnManagerBase** ppManager = &VnAdventureGame_MiniGameManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnAdventureGame_MiniGameManager, VnManagerBase, "VMGM", ppManager, 0);
}
