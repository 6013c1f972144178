// The game screens' type registration: one line per type.
#include "game/ui/VnGameUiTypes.h"

#include "core/object/VnTypeRecord.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnHudRadarNodes.h"

void VnRegisterGameUiTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("game_ui")) return;

    VnManagerBase** ppGame = &VnAdventureGameManager::ms_pInstance;
    VN_ADD_NODE_TYPE(VnDefHudRadar, VnDefNode, "VAHR", ppGame, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgHudRadar, VnSgNode, "VAHr", ppGame, VN_SG_NODE_OBJECT_SIZE);
}
