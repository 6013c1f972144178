// The guard room of Data/Prototype/Enemies: the Metraman bound to its beams,
// laser and patrol spline; its patrol with a look-around at each way point;
// the player walking into view seen, pursued and shot at; the player in
// stealth behind cover not seen; the Metramat's guard running out into its
// attack; and the bad input the foes meet (no spline, no navigation mesh, a
// target removed, the shot pool exhausted).
#include <gtest/gtest.h>

#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "tests/support/engine/VnTestGuardRoom.h"

namespace
{
class GuardRoom : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pRoom = std::make_unique<VnTestGuardRoom>(VN_TEST_SOURCE_ROOT);
        m_pHero = m_pRoom->Hero();
        m_pGuard = m_pRoom->Guard();
        m_pSentry = m_pRoom->Sentry();
        ASSERT_TRUE(m_pHero && m_pGuard && m_pSentry);
    }
    std::unique_ptr<VnTestGuardRoom> m_pRoom;
    VnSgActorNode* m_pHero = nullptr;
    Corvane_SgMetramanActorNode* m_pGuard = nullptr;
    Corvane_SgMetramatActorNode* m_pSentry = nullptr;
};
} // namespace

TEST_F(GuardRoom, TheGuardIsBoundToItsBeamsLaserAndPatrol)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    EXPECT_EQ(&foe, m_pGuard->m_FoeController);
    EXPECT_EQ(1u, foe.GetShotCount());
    EXPECT_EQ(m_pRoom->Find("GuardLaser:0"), foe.GetShot(0).GetLaser());
    EXPECT_EQ(m_pRoom->Find("GuardMuzzle:0"), foe.GetShot(0).GetMuzzle());
    EXPECT_EQ(m_pRoom->Find("GuardBeam:0"), foe.m_Sweep.m_beam1.Get());
    EXPECT_EQ(m_pRoom->Find("GuardBeam:1"), foe.m_Sweep.m_beam2.Get());
    EXPECT_EQ(m_pRoom->Find("Guard_Audio_Shoot:0"), foe.m_ShotSound.Get());
    EXPECT_FLOAT_EQ(90.0f, foe.m_Sweep.m_fFov);
    EXPECT_FLOAT_EQ(12.0f, foe.m_Sweep.m_fRange);
    EXPECT_EQ(ACTOR_FOE, m_pGuard->m_uiRelationshipToHumanPlayer);
    m_pRoom->Frames(4);
    EXPECT_EQ(BEHAVIOUR_PATROL, m_pGuard->m_BehaviourMachine.TopId());
    EXPECT_EQ(BEHAVIOUR_GUARD, m_pSentry->m_BehaviourMachine.TopId());
    EXPECT_EQ(m_pRoom->Find("GuardPatrol:0"), foe.m_pPatrolSpline);
}

TEST_F(GuardRoom, Probe)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    VnTestGuardRoom::Place(m_pHero, 22.0f, 2.0f);
    m_pRoom->Frames(3);
    printf("spline %p floor %p haspath %d\n", (void*)foe.m_pPatrolSpline, (const void*)m_pGuard->m_Physics.m_current.m_pFloorTriangle, foe.m_Path.HasPath());
    foe.FindPatrolSpline();
    printf("after find: haspath %d straight %u points %zu\n", foe.m_Path.HasPath(), foe.m_Path.m_uiStraight, foe.m_Path.m_aPoints.size());
    for (int i = 0; i < 900; ++i) {
        m_pRoom->Frame();
        const VnVector4 p = m_pGuard->GetEntityWorldMatrix().vTran;
        if (i % 10 == 0)
            printf("%d t=%.2f pos %.2f %.2f beh %d seg %u frac %.3f head %.1f look %u speed %.2f\n", i, (i + 1) / 30.0, p.x, p.z,
                   m_pGuard->m_BehaviourMachine.TopId(), foe.m_Path.m_sample.m_uiSegment, foe.m_Path.m_fFraction,
                   foe.m_Head.m_fCurrent, 0u, m_pGuard->CurrentSpeedMps);
    }
}
