// The game screens' registration: the radar's two node types and the pause, decision and overlay managers, each
// once, under the game manager or its own manager variable, and the interfaces the screens call up through named for
// the start-up check.
#include <gtest/gtest.h>

#include <string>

#include "core/VnCoreTypes.h"
#include "core/object/VnClassId.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnLibraryServices.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/VnGameUiTypes.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "tests/support/engine/VnTestRegistry.h"

TEST(GameUiTypes, TheRadarsNodesAndThePauseDecisionAndOverlayManagersOnceAndTheirServicesNamed)
{
    const auto find = [](uint32_t uiClassId, int& rCount) {
        VnTypeRecord* pFound = nullptr;
        rCount = 0;
        for (VnTypeRecord* r = VnTypeRecord::GetFirst(); r; r = r->GetNext())
            if (r->GetClassId() == uiClassId) {
                pFound = r;
                ++rCount;
            }
        return pFound;
    };
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterGameUiTypes});
    VnRegisterGameUiTypes(); // a second call adds nothing
    const struct
    {
        char a, b, c, d;
        VnManagerBase** ppManager;
    } cases[] = {{'V', 'A', 'H', 'R', &VnAdventureGameManager::ms_pInstance},
                 {'V', 'A', 'H', 'r', &VnAdventureGameManager::ms_pInstance},
                 {'V', 'A', 'P', 'M', &VnAdventureGame_PauseManager::ms_pManager},
                 {'V', 'D', 'E', 'M', &VnAdventureGame_DecisionManager::ms_pManager},
                 {'V', 'O', 'V', 'E', &VnAdventureGame_OverlayManager::ms_pManager}};
    for (const auto& c : cases) {
        SCOPED_TRACE((std::string{c.a, c.b, c.c, c.d}));
        int n = 0;
        const VnTypeRecord* p = find(VnMakeClassId(c.a, c.b, c.c, c.d), n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(p->GetManagerVariable(), c.ppManager);
    }
    for (const char* pcService : {"VnHudRadarTargetServices", "VnFrontEndScriptServices"}) {
        int iNamed = 0;
        for (const VnLibraryServiceEntry& e : VnGetLibraryServices()) iNamed += std::string(e.pcName) == pcService;
        EXPECT_EQ(iNamed, 1) << pcService;
    }
}
