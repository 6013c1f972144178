// The actors' type registration: one line per type.
#include "game/actors/VnGameActorsTypes.h"

#include "core/object/VnTypeRecord.h"
#include "core/seams/VnLibraryServices.h"
#include "game/actors/VnActorDialogue.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorInputNodes.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"

void VnRegisterGameActorsTypes(VnManagerBase** ppGameManager)
{
    if (!VnTypeRecord::BeginLibraryRegistration("game_actors")) return;

    // The interfaces this library calls up through, for the start-up check of their providers.
    VnAddActorServices();
    VN_LIBRARY_SERVICE_ADD(VnActorDialogueServices);

    VN_ADD_NODE_TYPE(VnDefActorNode, VnDefNode, "VARD", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnSgActorNode, VnSgNode, "VARS", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnDefThirdPersonInputControlNode, VnDefNode, "VICD", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnSgThirdPersonInputControlNode, VnSgNode, "VICS", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnDefAdventureGame_CameraController, VnDefNode, "VACC", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnSgAdventureGame_CameraController, VnSgNode, "VACc", ppGameManager, 0);
    // The enemy kinds' pairs (and the animation-stream naming node) are registered with the enemies.
}
