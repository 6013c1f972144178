// The game rules' type registration: one line per type.
#include "game/rules/VnGameRulesTypes.h"

#include "core/object/VnTypeRecord.h"
#include "game/rules/VnAdventureGameManager.h"

void VnRegisterGameRulesTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("game_rules")) return;

    VnManagerBase** ppGame = &VnAdventureGameManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnAdventureGameManager, VnManagerBase, "VAGM", ppGame, 0);
}
