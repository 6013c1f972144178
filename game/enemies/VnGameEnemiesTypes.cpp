// The enemies' type registration: one line per type.
#include "game/enemies/VnGameEnemiesTypes.h"

#include "core/object/VnTypeRecord.h"
#include "game/enemies/VnFoeController.h"
#include "game/enemies/VnKrovalNodes.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "game/enemies/VnMetraslaveNodes.h"
#include "game/enemies/props/VnPropNodes.h"
#include "game/enemies/props/VnPropSharkNodes.h"
#include "game/enemies/props/VnPropVineNodes.h"
#include "game/enemies/props/VnPropVisEyeNodes.h"

// A false return from BeginLibraryRegistration skips the whole list, so nothing is registered in
// that call. The rows hand on the same manager slot and name the type, its base and a
// four-character code; the codes all differ, some by one letter (MTMS, MTNS, MTSS), so a new row
// needs an unused one.
void VnRegisterGameEnemiesTypes(VnManagerBase** ppGameManager)
{
    if (!VnTypeRecord::BeginLibraryRegistration("game_enemies")) return;

    // Has no scene partner row, because the type makes no instance.
    VN_ADD_NODE_TYPE(VnDefActorLookHeresAnAnimStreamForYou, VnDefNode, "DHAF", ppGameManager, 0);
    VN_ADD_NODE_TYPE(Corvane_DefMetramatActorNode, VnDefActorNode, "MTMD", ppGameManager, 0);
    VN_ADD_NODE_TYPE(Corvane_SgMetramatActorNode, VnSgActorNode, "MTMS", ppGameManager, 0);
    VN_ADD_NODE_TYPE(Corvane_DefMetramanActorNode, VnDefActorNode, "MTND", ppGameManager, 0);
    VN_ADD_NODE_TYPE(Corvane_SgMetramanActorNode, VnSgActorNode, "MTNS", ppGameManager, 0);
    VN_ADD_NODE_TYPE(Corvane_DefMetraslaveActorNode, VnDefActorNode, "MTSD", ppGameManager, 0);
    VN_ADD_NODE_TYPE(Corvane_SgMetraslaveActorNode, VnSgActorNode, "MTSS", ppGameManager, 0);
    VN_ADD_NODE_TYPE(Corvane_DefKrovalActorNode, VnDefActorNode, "KRVD", ppGameManager, 0);
    VN_ADD_NODE_TYPE(Corvane_SgKrovalActorNode, VnSgActorNode, "KRVS", ppGameManager, 0);
    // VnDefPropNode and VnSgPropNode are listed before the shark, vine and eye rows that name them
    // as base, so a base is registered ahead of the types built on it; keep that order when adding
    // a prop.
    VN_ADD_NODE_TYPE(VnDefPropNode, VnDefNode, "VPRD", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnSgPropNode, VnSgNode, "VPRS", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnDefPropSharkNode, VnDefPropNode, "VP2D", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnSgPropSharkNode, VnSgPropNode, "VP2S", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnDefPropVineNode, VnDefPropNode, "VP1D", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnSgPropVineNode, VnSgPropNode, "VP1S", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnDefPropVisEyeNode, VnDefPropNode, "VP0D", ppGameManager, 0);
    VN_ADD_NODE_TYPE(VnSgPropVisEyeNode, VnSgPropNode, "VP0S", ppGameManager, 0);
}
