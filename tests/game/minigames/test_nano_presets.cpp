/*
 * Sets the nano game up afresh under three seeds, records its catalyst colours, applies the easy
 * preset and compares every catalyst's active flag and colour with fixed or recorded values.
 */
#include <gtest/gtest.h>

#include "game/minigames/Halvix_MiniNano.h"
#include "test_minigame_fixture.h"

namespace
{
class NanoPresets : public MiniGameStage
{
protected:
    // Looks the game up by type in m_mini on each call, so the fixture keeps no pointer of its
    // own.
    Halvix_MiniNano& Game() { return *m_mini.GameOf<Halvix_MiniNano>(); }
};
} // namespace

// "Easy" makes catalysts 0, 2, 4 and 6 active and colours 0 (4), 2 (5) and 6 (6); catalyst 4 keeps its colour from
// the set-up, as do the inactive ones, and catalyst 3 becomes colour 3.
TEST_F(NanoPresets, EasyLeavesCatalystFourTheColourItWasSetUpWith)
{
    for (uint32_t uiSeed = 1; uiSeed <= 3; ++uiSeed) {
        VnAdventureGame_MiniGameBase::SeedRandom(uiSeed);
        Game().Release();
        Game().Setup();
        int aiBefore[Halvix_MiniNano::CATALYSTS];
        // Must run between Setup() and Easy(): taken later, entries 1, 4, 5 and 7 would compare
        // the preset's result with itself.
        for (int k = 0; k < Halvix_MiniNano::CATALYSTS; ++k) aiBefore[k] = Game().GetCatalystColour(k);
        Game().Easy();
        const int aiActive[Halvix_MiniNano::CATALYSTS] = {1, 0, 1, 0, 1, 0, 1, 0};
        const int aiColour[Halvix_MiniNano::CATALYSTS] = {4,           aiBefore[1], 5, 3,
                                                          aiBefore[4], aiBefore[5], 6, aiBefore[7]};
        for (int k = 0; k < Halvix_MiniNano::CATALYSTS; ++k) {
            EXPECT_EQ(Game().GetCatalystActive(k), aiActive[k]) << "seed " << uiSeed << " catalyst " << k;
            EXPECT_EQ(Game().GetCatalystColour(k), aiColour[k]) << "seed " << uiSeed << " catalyst " << k;
        }
    }
}
