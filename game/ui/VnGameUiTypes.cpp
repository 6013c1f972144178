// The game screens' type registration: one line per type.
#include "game/ui/VnGameUiTypes.h"

#include "core/object/VnTypeRecord.h"
#include "core/seams/VnLibraryServices.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/VnFrontEndScriptServices.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "game/ui/overlays/VnHudRadarNodes.h"
#include "game/ui/overlays/VnHudRadarTargets.h"

// Registers the services first, then the radar node types and the three screen managers.
void VnRegisterGameUiTypes()
{
    // When the registration is refused, the function leaves before adding any service or type.
    if (!VnTypeRecord::BeginLibraryRegistration("game_ui")) return;

    // The interfaces this library calls up through, for the start-up check of their providers.
    VN_LIBRARY_SERVICE_ADD(VnHudRadarTargetServices);
    VN_LIBRARY_SERVICE_ADD(VnFrontEndScriptServices);

    // This is the address of the manager's static pointer, not its present value, so the
    // registration does not need the game manager to exist yet.
    VnManagerBase** ppGame = &VnAdventureGameManager::ms_pInstance;
    VN_ADD_NODE_TYPE(VnDefHudRadar, VnDefNode, "VAHR", ppGame, VN_DEF_NODE_IMAGE_SIZE);
    // This code differs from the one above only in the case of its last letter, so the two must be
    // compared case-sensitively.
    VN_ADD_NODE_TYPE(VnSgHudRadar, VnSgNode, "VAHr", ppGame, VN_SG_NODE_OBJECT_SIZE);
    // Each manager type passes the address of its own static pointer, unlike the radar nodes,
    // which share the game manager's.
    VN_ADD_MANAGER_TYPE(VnAdventureGame_PauseManager, VnManagerBase, "VAPM", &VnAdventureGame_PauseManager::ms_pManager,
                        0);
    VN_ADD_MANAGER_TYPE(VnAdventureGame_DecisionManager, VnManagerBase, "VDEM",
                        &VnAdventureGame_DecisionManager::ms_pManager, 0);
    VN_ADD_MANAGER_TYPE(VnAdventureGame_OverlayManager, VnManagerBase, "VOVE",
                        &VnAdventureGame_OverlayManager::ms_pManager, 0);
}
