// The game rules' type registration: one line per type.
#include "game/rules/VnGameRulesTypes.h"

#include "core/object/VnTypeRecord.h"
#include "core/seams/VnLibraryServices.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/rules/VnKrovalSpeechLights.h"
#include "game/rules/VnSaveNodes.h"

// Names the services first, then the types, each with its base type, a four-letter code, the
// address of a manager's instance pointer and a size. Managers pass 0 as the size, the Def nodes
// VN_DEF_NODE_IMAGE_SIZE and the Sg nodes VN_SG_NODE_OBJECT_SIZE. The codes differ from one
// another, and a new type needs one of its own.
void VnRegisterGameRulesTypes()
{
    // On false nothing below runs, so neither the services nor the types are added.
    if (!VnTypeRecord::BeginLibraryRegistration("game_rules")) return;

    // The interfaces this library calls up through, for the start-up check of their providers.
    VN_LIBRARY_SERVICE_ADD(VnActHost);
    // Adds the five screen interfaces in one call; their list is kept beside their definitions.
    VnAddGameScreenServices();
    VN_LIBRARY_SERVICE_ADD(VnGameScriptServices);
    VN_LIBRARY_SERVICE_ADD(VnNarrativeDisplayFactory);
    VN_LIBRARY_SERVICE_ADD(VnKrovalSpeechFactory);

    // The address of the instance pointer is passed, not its value, so the manager need not exist
    // yet when the types are registered.
    VnManagerBase** ppGame = &VnAdventureGameManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnAdventureGameManager, VnManagerBase, "VAGM", ppGame, 0);
    VN_ADD_NODE_TYPE(VnDefSaveNode, VnDefNode, "VSVD", ppGame, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgSaveNode, VnSgNode, "VSVS", ppGame, VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnAdventureGame_NarrativeManager, VnManagerBase, "VNAM",
                        &VnAdventureGame_NarrativeManager::ms_pInstance, 0);
    VN_ADD_MANAGER_TYPE(VnAdventureGame_InventoryManager, VnManagerBase, "VINM",
                        &VnAdventureGame_InventoryManager::ms_pInstance, 0);
    // The item nodes, inventory and collectable alike, are registered with the game manager's
    // pointer, as the save nodes are, and not with that of the inventory or collectables manager.
    VN_ADD_NODE_TYPE(VnDefInventoryItemNode, VnDefNode, "VIID", ppGame, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgInventoryItemNode, VnSgNode, "VIIS", ppGame, VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefCollectableItemNode, VnDefNode, "VCID", ppGame, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgCollectableItemNode, VnSgNode, "VCIS", ppGame, VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnAdventureGame_CollectablesManager, VnManagerBase, "VACM",
                        &VnAdventureGame_CollectablesManager::ms_pInstance, 0);
    VN_ADD_MANAGER_TYPE(VnAdventureGame_ObjectivesManager, VnManagerBase, "VAOM",
                        &VnAdventureGame_ObjectivesManager::ms_pInstance, 0);
    // The interactable nodes differ from the other nodes here: they are tied to their own
    // manager's pointer, which is why it has a variable of its own.
    VnManagerBase** ppInteractables = &VnAdventureGame_InteractablesManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnAdventureGame_InteractablesManager, VnManagerBase, "VITM", ppInteractables, 0);
    VN_ADD_NODE_TYPE(VnDefInteractableNode, VnDefNode, "VIAD", ppInteractables, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgInteractableNode, VnSgNode, "VIAS", ppInteractables, VN_SG_NODE_OBJECT_SIZE);
}
