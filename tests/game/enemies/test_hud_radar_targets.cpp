// The stealth radar's targets in the guard room with the prop yard over it: the
// live foes and the vine, in radar space (origin at the hero, z horizontal from
// the camera towards the hero), each with its level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnEnemyRadarTargets.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "game/enemies/props/VnPropVineNodes.h"
#include "game/ui/overlays/VnHudRadarNodes.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestGuardRoom.h"

namespace
{
struct Seen
{
    float x, y, z;
    uint32_t uiLevel;
};

std::vector<Seen> Collect(VnManagerBase& manager, const VnMatrix44& toRadar)
{
    std::vector<VnHudRadarTarget> targets;
    VnSgHudRadar::CollectTargets(manager, toRadar, targets);
    std::vector<Seen> seen;
    for (const VnHudRadarTarget& t : targets)
        seen.push_back({t.m_position.x, t.m_position.y, t.m_position.z, t.m_uiLevel});
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.x < b.x; });
    return seen;
}
} // namespace

TEST(HudRadarTargets, TheVineShowsBesideTheLiveFoesWithTheLevelOfItsState)
{
    const uint32_t auiExpected[] = {0, 0, 0, 2, 1, 2, 0, 0}; // START ... KILLED
    for (int32_t i = VN_VINE_START; i <= VN_VINE_KILLED; ++i) EXPECT_EQ(auiExpected[i], VnVineRadarLevel(i)) << i;

    VnTestGuardRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    VnNodeRef yard = room.Room().LoadProject("PropYard.vvp", VnTestPropYardProject(VN_TEST_SOURCE_ROOT));
    room.Room().Scene()->PostLoadTree();
    auto* pVine = VnNodeAs<VnSgPropVineNode>(room.Find("Vine:0"));
    auto* pSlave = VnNodeAs<VnSgActorNode>(room.Find("Slave:0"));
    ASSERT_TRUE(pVine && pSlave && room.Guard() && room.Sentry());
    VnManagerBase* pManager = room.Hero()->GetManager();
    ASSERT_NE(pManager, nullptr);

    // Hero at (10, 0, 10), camera at (10, 5, 0): radar space is the world moved by (-10, 0, -10).
    VnTestGuardRoom::Place(room.Hero(), 10.0f, 10.0f);
    VnTestGuardRoom::Place(room.Guard(), 13.0f, 14.0f);
    VnTestGuardRoom::Place(room.Sentry(), 10.0f, 30.0f);
    room.Guard()->AI().SetAlertLevelQuietly(1);
    room.Sentry()->AI().SetAlertLevelQuietly(0);
    // The slave is switched off: it does not show.
    pSlave->ClearBaseFlagBits(VN_BF_ENABLED);
    pVine->m_iState = VN_VINE_AGITATED_HIGH;
    VnMatrix44 toRadar;
    ASSERT_TRUE(
        VnSgHudRadar::MakeRadarSpace(VnVector4(10.0f, 0.0f, 10.0f, 1.0f), VnVector4(10.0f, 5.0f, 0.0f, 1.0f), toRadar));

    // Without the enemies' provider the radar knows the foes only.
    std::vector<Seen> seen = Collect(*pManager, toRadar);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0].x, 0.0f, 1e-4f);
    EXPECT_NEAR(seen[0].z, 20.0f, 1e-4f);
    EXPECT_EQ(seen[0].uiLevel, 0u);
    EXPECT_NEAR(seen[1].x, 3.0f, 1e-4f);
    EXPECT_NEAR(seen[1].z, 4.0f, 1e-4f);
    EXPECT_EQ(seen[1].uiLevel, 1u);

    // With it the vine at (-10, 0, 10) shows too, amber while most agitated, red while striking.
    VnEnemyRadarTargets vines;
    VnHudRadarTargetServices* pPrevious = VnHudRadarTargetServices::Set(&vines);
    seen = Collect(*pManager, toRadar);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0].x, -20.0f, 1e-4f);
    EXPECT_NEAR(seen[0].y, 0.0f, 1e-4f);
    EXPECT_NEAR(seen[0].z, 0.0f, 1e-4f);
    EXPECT_EQ(seen[0].uiLevel, 1u);
    pVine->m_iState = VN_VINE_ATTACK;
    seen = Collect(*pManager, toRadar);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].uiLevel, 2u);
    // A vine switched off is not shown, nor one whose entity is switched off or no longer updated.
    struct Case
    {
        const char* pcName;
        VnNodeBase* pNode;
        uint32_t uiBit;
    };
    for (const Case& c : {Case{"vine off", pVine, VN_BF_ENABLED}, Case{"vine not updated", pVine, VN_BF_ACTIVE_UPDATE},
                          Case{"entity off", pVine->GetEntity(), VN_BF_ENABLED},
                          Case{"entity not updated", pVine->GetEntity(), VN_BF_ACTIVE_UPDATE}}) {
        ASSERT_NE(nullptr, c.pNode) << c.pcName;
        c.pNode->ClearBaseFlagBits(c.uiBit);
        EXPECT_EQ(Collect(*pManager, toRadar).size(), 2u) << c.pcName;
        c.pNode->SetBaseFlagBits(c.uiBit);
        EXPECT_EQ(Collect(*pManager, toRadar).size(), 3u) << c.pcName;
    }
    // Likewise a foe whose entity is switched off, or which or whose entity is no longer updated.
    for (const Case& c : {Case{"foe's entity off", room.Guard()->GetEntity(), VN_BF_ENABLED},
                          Case{"foe's entity not updated", room.Guard()->GetEntity(), VN_BF_ACTIVE_UPDATE},
                          Case{"foe not updated", room.Guard(), VN_BF_ACTIVE_UPDATE}}) {
        ASSERT_NE(nullptr, c.pNode) << c.pcName;
        c.pNode->ClearBaseFlagBits(c.uiBit);
        EXPECT_EQ(Collect(*pManager, toRadar).size(), 2u) << c.pcName;
        c.pNode->SetBaseFlagBits(c.uiBit);
        EXPECT_EQ(Collect(*pManager, toRadar).size(), 3u) << c.pcName;
    }
    pSlave->SetBaseFlagBits(VN_BF_ENABLED);
    VnHudRadarTargetServices::Set(pPrevious);
}
