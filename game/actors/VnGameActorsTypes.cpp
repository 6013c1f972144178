// The actors' type registration: one line per type.
#include "game/actors/VnGameActorsTypes.h"

#include "core/object/VnTypeRecord.h"
#include "game/actors/VnActorNodes.h"

void VnRegisterGameActorsTypes(VnManagerBase** ppGameManager)
{
    if (!VnTypeRecord::BeginLibraryRegistration("game_actors")) return;

    VN_ADD_NODE_TYPE(VnDefActorNode, VnDefNode, "VARD", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnSgActorNode, VnSgNode, "VARS", ppGameManager, 0);
    // The enemy kinds' pairs (and the animation-stream naming node) are registered with the enemies.
}
