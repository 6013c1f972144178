// The guard room of Data/Prototype/Enemies: the Metraman bound to its beams,
// laser and patrol spline; its patrol with a look-around at each way point;
// the player walking into view seen, pursued and shot at; the player in
// stealth behind cover not seen; the Metramat's guard running out into its
// attack; and the bad input the foes meet (no spline, no navigation mesh, a
// target removed, the shot pool exhausted); a following Metraslave setting off
// only once its leader is beyond its follow distance.
// The metra foes have a file of their own.
#include "tests/game/enemies/guard_room_fixture.h"

TEST_F(GuardRoom, TheGuardIsBoundToItsBeamsLaserAndPatrol)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    EXPECT_EQ(&foe, m_pGuard->GetFoeController());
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
    // On its patrol spline, which saved games keep; leaving the patrol leaves the spline too.
    m_pRoom->Frames(60);
    EXPECT_EQ(1u, foe.OnPatrolSpline);
    m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frame();
    EXPECT_EQ(0u, foe.OnPatrolSpline);
}

TEST_F(GuardRoom, ThePatrolLooksAroundOnceAtEachWayPoint)
{
    // Frames of 1/32 s (exact in binary, so 32 of them make 1 s to the bit).
    // "Patrol_Pause_Time" 4 and "Patrol_Pause_Angle" 70: at each new segment
    // the head turns to +35 degrees in 1 s, to -35 in 2 s and back to 0 in
    // 1 s, each turn starting the frame after the last one ended: the pause
    // starts at frame f, the head is at +35 after frame f + 31, -35 after
    // f + 95, 0 after f + 127; f + 128 ends the pause and f + 129 walks on.
    m_pRoom->Room().m_frames.m_fDelta = 1.0f / 32.0f;
    m_pHero->AI().SetStealthArea(0);
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pRoom->Frames(2);
    ASSERT_NE(nullptr, Patrol());
    int iFrame = 0, iLastStart = 0;
    for (uint32_t uiSegment = 1; uiSegment <= 3; ++uiSegment) {
        while (!Patrol()->m_uiLookAround && iFrame < 900) {
            m_pRoom->Frame();
            ++iFrame;
        }
        ASSERT_TRUE(Patrol()->m_uiLookAround) << uiSegment;
        EXPECT_EQ(uiSegment, Patrol()->m_uiLastPauseSegment);
        // The first stop comes on the way to the second way point, 4 m on: the
        // look-ahead sees the new segment 1 to 2 m before it, so after 2 to 3 m
        // at 1 m/s at most, plus up to 1.5 s lost while the speed builds up.
        const float fWalked = static_cast<float>(iFrame - iLastStart) / 32.0f;
        if (uiSegment == 1) {
            EXPECT_GE(fWalked, 2.0f);
            EXPECT_LE(fWalked, 4.5f);
        }
        const int f = iFrame;
        const VnVector4 stop = m_pGuard->GetEntityWorldMatrix().vTran;
        struct Mark
        {
            int iAfter;
            float fHead;
        };
        for (Mark m : {Mark{31, 35.0f}, Mark{95, -35.0f}, Mark{127, 0.0f}}) {
            while (iFrame < f + m.iAfter) {
                m_pRoom->Frame();
                ++iFrame;
                EXPECT_EQ(0.0f, m_pGuard->Movement().GetTargetSpeed());
            }
            EXPECT_FLOAT_EQ(m.fHead, foe.m_Head.m_fCurrent) << uiSegment << " +" << m.iAfter;
            EXPECT_TRUE(foe.m_Head.IsFinished()) << uiSegment << " +" << m.iAfter;
            EXPECT_TRUE(Patrol()->m_uiLookAround) << uiSegment;
        }
        m_pRoom->Frame();
        ++iFrame;
        EXPECT_FALSE(Patrol()->m_uiLookAround) << uiSegment;
        EXPECT_EQ(0.0f, m_pGuard->Movement().GetTargetSpeed());
        m_pRoom->Frame();
        ++iFrame;
        EXPECT_FLOAT_EQ(1.0f, m_pGuard->Movement().GetTargetSpeed()) << uiSegment;
        // It stopped on the square (x 12 or 16, or z 16 or 20, within the deceleration's drift).
        const bool bOnSide = std::fabs(stop.x - 12.0f) < 0.2f || std::fabs(stop.x - 16.0f) < 0.2f ||
                             std::fabs(stop.z - 16.0f) < 0.2f || std::fabs(stop.z - 20.0f) < 0.2f;
        EXPECT_TRUE(bOnSide) << stop.x << " " << stop.z;
        iLastStart = iFrame;
    }
    EXPECT_EQ(1u, foe.OnPatrolSpline);
}

TEST_F(GuardRoom, ThePlayerWalkingIntoViewIsSeenPursuedAndShotAt)
{
    // The hero stands 10 m down -Z from the guard's start, a wall 4 m behind
    // the hero. Seen (sight warning full within 0.3 s), the guard stops for
    // "PursueDelay" (3 s), pursues, stops to shoot: it raises its arm (its
    // rig has no such state: half a second) and fires along -Z; the bolt
    // passes beside the hero (the muzzle is 0.5 m to her side, her capsule
    // 0.375 m wide) and ricochets off the wall.
    m_pRoom->AddWall(12.0f, 1.0f, 5.8f, 6.0f, 2.0f, 0.2f);
    m_pRoom->Frames(2);
    HeroPlays(12.0f, 10.0f);
    VnFoeController& foe = m_pGuard->m_Foe;
    std::vector<int32_t> behaviours{m_pGuard->m_BehaviourMachine.TopId()};
    int iFirstShot = -1;
    for (int i = 0; i < 180 && foe.GetShot(0).m_uiRicochets == 0; ++i) {
        m_pRoom->Frame();
        if (behaviours.back() != m_pGuard->m_BehaviourMachine.TopId())
            behaviours.push_back(m_pGuard->m_BehaviourMachine.TopId());
        if (iFirstShot < 0 && foe.m_uiShotsFired) iFirstShot = i;
    }
    EXPECT_EQ((std::vector<int32_t>{BEHAVIOUR_PATROL, BEHAVIOUR_PURSUE}), behaviours);
    EXPECT_EQ(ACTOR_ALERT_RED, m_pGuard->AI().AlertLevel());
    // 3 s of pause after the warning filled (at most 0.3 s), then 0.5 s of the arm: 3.5 to 3.9 s.
    EXPECT_GE(iFirstShot, 105);
    EXPECT_LE(iFirstShot, 118);
    // One recoil (half a second) later a second bolt is on its way as the first ricochets.
    EXPECT_EQ(2u, foe.m_uiShotsFired);
    EXPECT_EQ(1u, foe.GetShot(0).m_uiRicochets);
    EXPECT_NEAR(6.0f, foe.GetShot(0).GetPosition().z, 1e-3f);
    EXPECT_EQ(BEHAVIOUR_HUMANCONTROL, m_pHero->m_BehaviourMachine.TopId());
    // The beams show red while the hero is in a stealth area.
    EXPECT_FLOAT_EQ(1.0f, foe.m_Sweep.m_vTargetColour.x);
    EXPECT_FLOAT_EQ(0.0f, foe.m_Sweep.m_vTargetColour.y);
    EXPECT_FLOAT_EQ(1.0f, foe.m_Sweep.m_vTargetColour.w);
    // The player leaving the stealth areas ends the pursuit at once.
    m_pHero->AI().SetStealthArea(0);
    m_pRoom->Frame();
    EXPECT_EQ(BEHAVIOUR_PATROL, m_pGuard->m_BehaviourMachine.TopId());
}

TEST_F(GuardRoom, ThePlayerInStealthBehindCoverIsNotSeen)
{
    // The guard stands guard at its start; the hero 8 m ahead in plain view,
    // first outside every stealth area (the foe's sensors ignore it and its
    // beams fade out), then inside one behind a wall.
    m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
    m_pGuard->SaveGame_Behaviour = BEHAVIOUR_GUARD;
    HeroPlays(12.0f, 12.0f, 0);
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pRoom->Frames(60);
    EXPECT_EQ(0.0f, m_pGuard->Perception().Sensors()[0].m_fLevel);
    EXPECT_EQ(0.0f, foe.m_Sweep.m_vTargetColour.w);
    EXPECT_FALSE(foe.m_Sweep.GetBeam(0)->HasBaseFlags(VN_BF_ENABLED));
    m_pRoom->AddWall(12.0f, 1.0f, 16.0f, 6.0f, 2.0f, 0.2f);
    m_pHero->AI().SetStealthArea(1);
    m_pRoom->Frames(90);
    EXPECT_EQ(0.0f, m_pGuard->Perception().Sensors()[0].m_fLevel);
    EXPECT_EQ(nullptr, m_pGuard->Perception().Sensors()[0].m_detected.Get());
    EXPECT_EQ(ACTOR_ALERT_GREEN, m_pGuard->AI().AlertLevel());
    EXPECT_EQ(0u, foe.m_uiShotsFired);
    // The beams show green, cut by the wall: its face 3.8 m ahead, met at up
    // to 45 degrees off the look (half the field of view), so 3.8 to 3.8 / cos 45 = 3.8 x 1.414214 = 5.37401 m.
    EXPECT_FLOAT_EQ(1.0f, foe.m_Sweep.m_vTargetColour.w);
    EXPECT_FLOAT_EQ(1.0f, foe.m_Sweep.m_vTargetColour.y);
    for (int i = 0; i < 2; ++i) {
        VnSgSfxSwoosh* pBeam = foe.m_Sweep.GetBeam(i);
        ASSERT_NE(nullptr, pBeam);
        EXPECT_TRUE(pBeam->HasBaseFlags(VN_BF_ENABLED));
        EXPECT_GE(pBeam->Length, 3.8f - 1e-4f);
        EXPECT_LE(pBeam->Length, 5.37402f);
    }
}

// A foe's sight line leaves its feet at 0.5 m while it is calm and at 1.5 m once it is alerted, and runs level to
// the same height over the one it looks at: a wall 1 m high between the guard at (12, 0, 20) and the hero at
// (12, 0, 12) hides her from the calm look only.
TEST_F(GuardRoom, AWaistHighWallHidesTheHeroFromACalmLookButNotFromAnAlertedOne)
{
    HeroPlays(12.0f, 12.0f, 1);
    m_pRoom->Frames(1);
    EXPECT_TRUE(m_pGuard->Perception().HasLineOfSight(*m_pHero)) << "no wall";
    m_pRoom->AddWall(12.0f, 0.5f, 16.0f, 3.0f, 0.5f, 0.2f);
    m_pRoom->Frames(1);
    struct Case
    {
        uint32_t uiAlert;
        bool bSeen;
    };
    for (const Case& c : {Case{ACTOR_ALERT_GREEN, false}, Case{ACTOR_ALERT_AMBER, true}, Case{ACTOR_ALERT_RED, true}}) {
        m_pGuard->AI().SetAlertLevelQuietly(c.uiAlert);
        EXPECT_EQ(c.bSeen, m_pGuard->Perception().HasLineOfSight(*m_pHero)) << c.uiAlert;
    }
    // The same on a floor 2 m up: the look runs level from the guard's eye (2.5 m when calm) to the hero standing
    // as high, so a wall from 2 m to 3 m hides the hero from a calm look and not from an alerted one (3.5 m).
    m_pRoom->AddWall(12.0f, 2.5f, 16.0f, 3.0f, 0.5f, 0.2f);
    m_pRoom->Frames(1);
    for (VnSgActorNode* p : {static_cast<VnSgActorNode*>(m_pGuard), m_pHero})
        for (uint32_t b = 0; b < 2; ++b) p->GetEntityTransform()->GetWorldMatrixForWrite(b).vTran.y = 2.0f;
    for (const Case& c : {Case{ACTOR_ALERT_GREEN, false}, Case{ACTOR_ALERT_RED, true}}) {
        m_pGuard->AI().SetAlertLevelQuietly(c.uiAlert);
        EXPECT_EQ(c.bSeen, m_pGuard->Perception().HasLineOfSight(*m_pHero)) << "2 m up, " << c.uiAlert;
    }
}

TEST_F(GuardRoom, TheSentryAttacksWhenItsGuardDelayRunsOut)
{
    // The hero 8 m in front of the Metramat: within its sight warning (12 m)
    // but not its danger cone (6 m). The first frame it is seen the sentry
    // turns amber and gets ready; "GuardDelay" (1.5 s, 48 frames of 1/32 s)
    // later it turns red and attacks.
    m_pRoom->Room().m_frames.m_fDelta = 1.0f / 32.0f;
    m_pRoom->Frames(2);
    HeroPlays(4.0f, 12.0f);
    int iSeen = -1;
    int iFrame = 0;
    while (m_pSentry->m_BehaviourMachine.TopId() != BEHAVIOUR_ATTACK && iFrame < 200) {
        m_pRoom->Frame();
        ++iFrame;
        if (iSeen < 0 && m_pSentry->AI().AlertLevel() == ACTOR_ALERT_AMBER) iSeen = iFrame;
    }
    ASSERT_GE(iSeen, 0);
    EXPECT_EQ(iSeen + 48, iFrame);
    EXPECT_EQ(ACTOR_ALERT_RED, m_pSentry->AI().AlertLevel());
}

TEST_F(GuardRoom, BadInputLeavesTheFoesStandingAndFinite)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pRoom->Frames(2);
    // The shot pool: five shots in quick succession make four lasers once, reused later.
    for (int i = 0; i < 5; ++i) m_pGuard->Fire();
    EXPECT_EQ(5u, foe.GetShotCount());
    VnNodeBase* pFifth = foe.GetShot(4).GetLaser();
    m_pRoom->Frames(150); // 50 m at 20 m/s and more
    for (int i = 0; i < 5; ++i) m_pGuard->Fire();
    EXPECT_EQ(5u, foe.GetShotCount());
    EXPECT_EQ(pFifth, foe.GetShot(4).GetLaser());
    // Exhausted: twenty in flight, the twenty-first finds shot 0 flying and fires nothing.
    for (int i = 0; i < 16; ++i) m_pGuard->Fire();
    EXPECT_EQ(20u, foe.GetShotCount());
    EXPECT_EQ(20u + 5u, foe.m_uiShotsFired);
    // No patrol spline: the guard stays where it is and only looks around.
    m_pRoom->Frames(150);
    foe.m_Path.m_pSpline = nullptr;
    VnNodeBase* pSpline = m_pRoom->Find("GuardPatrol:0");
    ASSERT_NE(nullptr, pSpline);
    pSpline->Unlink(1, 1);
    m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
    m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_PATROL, ACTOR_SWITCH_REPLACE);
    // Frames of 1/32 s: the first turn of the look-around ends after 32.
    m_pRoom->Room().m_frames.m_fDelta = 1.0f / 32.0f;
    m_pRoom->Frames(32);
    EXPECT_EQ(nullptr, foe.m_pPatrolSpline);
    EXPECT_TRUE(Patrol() && Patrol()->m_uiLookAround);
    EXPECT_FLOAT_EQ(35.0f, foe.m_Head.m_fCurrent);
    // Its walk's speed fades; then it stays where it stopped.
    m_pRoom->Frames(64);
    const VnVector4 at = m_pGuard->GetEntityWorldMatrix().vTran;
    m_pRoom->Frames(64);
    VnVector4 moved = m_pGuard->GetEntityWorldMatrix().vTran - at;
    EXPECT_LT(moved.Length3(), 1e-3f);
    // Off the navigation mesh: the pursuit cannot be planned and gives up at once.
    VnTestGuardRoom::Place(m_pGuard, 40.0f, 40.0f);
    m_pRoom->Frames(2);
    m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_PURSUE, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frame();
    EXPECT_EQ(BEHAVIOUR_PATROL, m_pGuard->m_BehaviourMachine.TopId());
    const VnVector4 p = m_pGuard->GetEntityWorldMatrix().vTran;
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_TRUE(std::isfinite(foe.m_Head.m_fCurrent) && std::isfinite(foe.m_Torso.m_fCurrent));
}

TEST_F(GuardRoom, AFullDangerSensorEndsInOneKillingShotOrArc)
{
    // The Metraman guarding, the hero 4 m ahead in its danger cone (6 m, 40
    // degrees: full after 1 s x 16 / 36 = 0.44 s): it attacks with exactly
    // one homing shot, which reaches the hero and kills it with a beam.
    m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frames(2);
    HeroPlays(12.0f, 16.0f);
    VnFoeController& foe = m_pGuard->m_Foe;
    RunUntilTheHeroDies(150);
    EXPECT_EQ(BEHAVIOUR_DEAD, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(ACTOR_DEATH_BEAM, m_pHero->m_uiDeathCause);
    EXPECT_EQ(BEHAVIOUR_ATTACK, m_pGuard->m_BehaviourMachine.TopId());
    EXPECT_EQ(1u, foe.m_uiShotsFired);
    EXPECT_EQ(m_pHero, foe.GetShot(0).GetHitActor());
    EXPECT_EQ(0u, foe.GetShot(0).m_uiRicochets);
    m_pRoom->Frames(60);
    EXPECT_EQ(1u, foe.m_uiShotsFired);
}

TEST_F(GuardRoom, AStraightShotKillsTheHeroItHitsAndGlancesOffAnotherFoe)
{
    // The guard stands guard at (12, 0, 20) looking down -Z; its muzzle is at
    // (12.5, 1.4, 19.4). A straight shot ("Fire" from a script) flies along
    // -Z at 20 m/s; whoever stands 6 m down its line, at (12.5, 0, 14),
    // meets it. Outside every stealth area nobody is sensed, so the guard
    // fires only these shots.
    struct Case
    {
        const char* pcName;
        bool bHero; // the hero stands in the line, else the sentry does
    };
    for (const Case& c : {Case{"the hero", true}, Case{"the sentry", false}}) {
        // A fresh room for each case.
        if (!c.bHero) {
            m_pRoom.reset();
            SetUp();
        }
        m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
        HeroPlays(c.bHero ? 12.5f : 2.0f, c.bHero ? 14.0f : 4.0f, 0);
        if (!c.bHero) VnTestGuardRoom::Place(m_pSentry, 12.5f, 14.0f);
        m_pRoom->Frames(2);
        ASSERT_NE(nullptr, m_pHero->m_Physics.m_pBody) << c.pcName;
        VnFoeController& foe = m_pGuard->m_Foe;
        m_pGuard->Fire();
        ASSERT_EQ(1u, foe.m_uiShotsFired) << c.pcName;
        // The charge (0.125 s: four frames of 1/30 s), then 5.4 m to the capsule's near side at 2/3 m a frame.
        m_pRoom->Frames(20);
        VnFoeShot& shot = foe.GetShot(0);
        EXPECT_FALSE(shot.IsInFlight()) << c.pcName;
        EXPECT_TRUE(shot.IsHitCategory2()) << c.pcName;
        if (c.bHero) {
            EXPECT_EQ(m_pHero, shot.GetHitActor()) << c.pcName;
            EXPECT_EQ(0u, shot.m_uiRicochets) << c.pcName;
            EXPECT_EQ(BEHAVIOUR_DEAD, m_pHero->m_BehaviourMachine.TopId()) << c.pcName;
            EXPECT_EQ(ACTOR_DEATH_BEAM, m_pHero->m_uiDeathCause) << c.pcName;
        } else {
            // Another foe is no one the shot harms: it glances off the sentry's capsule, whose near side is at
            // z 14.375 (a standing capsule's radius is 0.75 x 0.5 m).
            EXPECT_EQ(nullptr, shot.GetHitActor()) << c.pcName;
            EXPECT_EQ(1u, shot.m_uiRicochets) << c.pcName;
            EXPECT_NEAR(14.375f, shot.GetPosition().z, 0.01f) << c.pcName;
            EXPECT_EQ(BEHAVIOUR_HUMANCONTROL, m_pHero->m_BehaviourMachine.TopId()) << c.pcName;
            EXPECT_NE(BEHAVIOUR_DEAD, m_pSentry->m_BehaviourMachine.TopId()) << c.pcName;
        }
    }
}

TEST_F(GuardRoom, TheSightBeamsReachPastTheFoesOwnBody)
{
    // The beams leave 1 m ahead of the guard's look point; a body as wide as
    // 1.5 m about the guard (its capsule's standing radius, 0.75 x 2 m) takes
    // them in (the body is made again at that size). With the hero in a
    // stealth area (the beams show) and nothing else in the way they reach
    // the whole range of the guard's sight, 12 m.
    m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
    m_pGuard->m_Physics.ReleaseBody();
    m_pGuard->m_Physics.m_fCapsuleRadius = 2.0f;
    HeroPlays(2.0f, 4.0f);
    m_pRoom->Frames(3);
    for (int i = 0; i < 2; ++i) {
        VnSgSfxSwoosh* pBeam = m_pGuard->m_Foe.m_Sweep.GetBeam(i);
        ASSERT_NE(nullptr, pBeam);
        EXPECT_FLOAT_EQ(12.0f, pBeam->Length) << i;
    }
}

TEST_F(GuardRoom, AnAlertedPatrolStopsAndTurnsItsHeadBackOverThePursuitDelay)
{
    // The hero 10 m ahead fills the guard's sight warning: it stops, faces the
    // hero and turns its head from wherever it looked back to the front over
    // "PursueDelay" (3 s).
    m_pRoom->Frames(2);
    HeroPlays(12.0f, 10.0f);
    VnFoeController& foe = m_pGuard->m_Foe;
    int iFrames = 0;
    while (!(Patrol() && Patrol()->m_fAlertPause != 0.0f) && iFrames < 60) {
        foe.m_Head.SetTarget(40.0f, 0.0f);
        m_pRoom->Frame();
        ++iFrames;
    }
    ASSERT_TRUE(Patrol() && Patrol()->m_fAlertPause != 0.0f);
    EXPECT_EQ(0.0f, foe.m_Head.m_fTarget);
    EXPECT_EQ(3.0f, foe.m_Head.m_fDuration);
    EXPECT_EQ(0.0f, m_pGuard->Movement().GetTargetSpeed());
    // Facing the hero: the level way from the guard to her.
    const VnVector4 g = m_pGuard->GetEntityWorldMatrix().vTran, h = m_pHero->GetEntityWorldMatrix().vTran;
    const float dx = h.x - g.x, dz = h.z - g.z, d = std::sqrt(dx * dx + dz * dz);
    ASSERT_GT(d, 1.0f);
    EXPECT_NEAR(dx / d, m_pGuard->Movement().GetFacing().x, 1e-3f);
    EXPECT_NEAR(dz / d, m_pGuard->Movement().GetFacing().z, 1e-3f);
}

// A patrolling guard stops for the pursuit delay (3 s) as soon as any one of its warning sensors is full: the sight's
// (0), the motion's (4) or the hearing's (2); a full danger sensor alone (1) is no warning, and the patrol goes on.
TEST_F(GuardRoom, AnyFullWarningSensorStopsThePatrolForThePursuitDelay)
{
    m_pRoom->Frames(2);
    const struct
    {
        int iSensor;
        float fPause;
    } cases[] = {{0, 3.0f}, {4, 3.0f}, {2, 3.0f}, {1, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iSensor);
        MetramanActorBehaviour_PATROL* pPatrol = Patrol();
        ASSERT_NE(nullptr, pPatrol);
        pPatrol->m_fAlertPause = 0.0f;
        for (VnActorSensor& s : m_pGuard->Perception().Sensors()) {
            s.m_detected.Release();
            s.m_fLevel = 0.0f;
        }
        VnActorSensor& full = m_pGuard->Perception().Sensors()[c.iSensor];
        ASSERT_NE(nullptr, full.m_pDef);
        ASSERT_GT(full.m_pDef->m_fWarmUp, 0.0f);
        full.m_fLevel = full.m_pDef->m_fWarmUp;
        pPatrol->Update();
        EXPECT_EQ(c.fPause, pPatrol->m_fAlertPause);
    }
}

TEST_F(GuardRoom, ADangerFilledDuringAnAlertedStopEndsItAtOnce)
{
    // Seen 10 m ahead, the guard stops for "PursueDelay" (3 s, 96 frames of
    // 1/32 s); the hero stepping up to 3 m ahead fills its sight danger, and the
    // stop ends there: the guard is off after the hero well within half the delay.
    m_pRoom->Room().m_frames.m_fDelta = 1.0f / 32.0f;
    m_pRoom->Frames(2);
    HeroPlays(12.0f, 10.0f);
    int iFrames = 0;
    while (!(Patrol() && Patrol()->m_fAlertPause != 0.0f) && iFrames < 60) {
        m_pRoom->Frame();
        ++iFrames;
    }
    ASSERT_TRUE(Patrol() && Patrol()->m_fAlertPause != 0.0f);
    const VnVector4 guard = m_pGuard->GetEntityWorldMatrix().vTran;
    VnTestGuardRoom::Place(m_pHero, guard.x, guard.z - 3.0f);
    iFrames = 0;
    while (m_pGuard->m_BehaviourMachine.TopId() == BEHAVIOUR_PATROL && iFrames < 120) {
        m_pRoom->Frame();
        ++iFrames;
    }
    EXPECT_NE(BEHAVIOUR_PATROL, m_pGuard->m_BehaviourMachine.TopId());
    EXPECT_LT(iFrames, 48);
}

// A saved game's patrol: a foe that was on its patrol spline takes it up again at the saved place (the middle of the
// square's second side, where the saved game put it), without a look-around for the segment it stands on, and keeps
// the place saved as it walks; one sent back to its start ("ReturnToOriginOnLoad") starts its way from the beginning.
TEST_F(GuardRoom, APatrolTakenUpAgainResumesWhereItWasSavedUnlessSentBackToItsStart)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pHero->AI().SetStealthArea(0);
    m_pRoom->Frames(2);
    ASSERT_NE(nullptr, Patrol());
    for (uint32_t uiBack : {0u, 1u}) {
        m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
        m_pGuard->ReturnToOriginOnLoad = uiBack;
        VnActorPath saved;
        saved.Start(VnNodeAs<VnSgSplineNode>(m_pRoom->Find("GuardPatrol:0")), 0.375f);
        ASSERT_TRUE(saved.HasPath());
        VnTestGuardRoom::Place(m_pGuard, saved.m_sample.m_vPosition.x, saved.m_sample.m_vPosition.z);
        foe.OnPatrolSpline = 1;
        foe.PatrolSplineTime = 0.375f;
        m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_PATROL, ACTOR_SWITCH_REPLACE);
        ASSERT_NE(nullptr, Patrol()) << uiBack;
        ASSERT_EQ(m_pRoom->Find("GuardPatrol:0"), foe.m_pPatrolSpline) << uiBack;
        if (uiBack) {
            EXPECT_EQ(0.0f, foe.m_Path.m_fFraction);
            continue;
        }
        EXPECT_EQ(foe.m_pPatrolSpline, foe.m_Path.m_pSpline);
        EXPECT_EQ(0.375f, foe.m_Path.m_fFraction);
        EXPECT_EQ(1u, Patrol()->m_uiLastPauseSegment);
        m_pRoom->Frames(30);
        EXPECT_FALSE(Patrol()->m_uiLookAround);
        EXPECT_EQ(1u, foe.OnPatrolSpline);
        EXPECT_GT(foe.PatrolSplineTime, 0.375f);
        EXPECT_LT(foe.PatrolSplineTime, 0.5f);
        EXPECT_NEAR(foe.m_Path.m_fFraction, foe.PatrolSplineTime, 0.02f);
    }
}

// The pursuit's own steps, one update at a time (the guard's sensors set by hand, the player in a stealth area): it
// plans to the target locator; a locator moved since gives a new plan to the new place; a path it comes no closer
// to is dropped, and without a path it stops and goes back to its patrol; at the end of its path it stops and goes
// back too; a full danger sensor stands it still and attacks.
TEST_F(GuardRoom, APursuitFollowsItsLocatorGivesUpAStalledPathAndAttacksOnAFullDanger)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pRoom->Frames(2);
    HeroPlays(2.0f, 2.0f);
    m_pRoom->Room().m_services.SetControlledActor(m_pHero);
    m_pHero->AI().SetStealthArea(1);
    const VnVector4 at = m_pGuard->GetEntityWorldMatrix().vTran;
    VnTNodeRef<VnSgTransformNode> mark(new VnSgTransformNode());
    auto markAt = [&](float x, float z) {
        for (uint32_t b = 0; b < 2; ++b) mark->GetWorldMatrixForWrite(b).SetTranslation(x, 0.0f, z);
        foe.PlaceTargetLocator(mark.Get());
    };
    auto pursue = [&]() {
        for (VnActorSensor& s : m_pGuard->Perception().Sensors()) {
            s.m_detected.Release();
            s.m_fLevel = 0.0f;
        }
        m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_PURSUE, ACTOR_SWITCH_REPLACE);
        return static_cast<FoeActorBehaviour_PURSUE*>(m_pGuard->m_BehaviourMachine.GetTop());
    };
    markAt(at.x, at.z - 8.0f);
    FoeActorBehaviour_PURSUE* pPursue = pursue();
    ASSERT_EQ(BEHAVIOUR_PURSUE, m_pGuard->m_BehaviourMachine.TopId());
    ASSERT_TRUE(foe.m_Path.HasPath());
    EXPECT_FLOAT_EQ(at.z - 8.0f, foe.m_Path.m_aPoints.back().z);
    // The locator moves 4 m to the side: a new plan there.
    markAt(at.x + 4.0f, at.z - 8.0f);
    pPursue->Update();
    ASSERT_EQ(BEHAVIOUR_PURSUE, m_pGuard->m_BehaviourMachine.TopId());
    EXPECT_FLOAT_EQ(at.x + 4.0f, pPursue->m_vGoal.x);
    ASSERT_TRUE(foe.m_Path.HasPath());
    EXPECT_FLOAT_EQ(at.x + 4.0f, foe.m_Path.m_aPoints.back().x);
    EXPECT_FLOAT_EQ(at.z - 8.0f, foe.m_Path.m_aPoints.back().z);
    // Part way along, and no closer to the path than the frame before: the path is dropped and the pursuit ends.
    foe.m_Path.SetFraction(0.25f);
    pPursue->m_vLast = m_pGuard->GetEntityWorldMatrix().vTran;
    pPursue->Update();
    EXPECT_EQ(BEHAVIOUR_PATROL, m_pGuard->m_BehaviourMachine.TopId());
    EXPECT_EQ(0.0f, m_pGuard->Movement().GetTargetSpeed());
    // Closer than the frame before, it walks on.
    pPursue = pursue();
    ASSERT_TRUE(foe.m_Path.HasPath());
    foe.m_Path.SetFraction(0.25f);
    pPursue->m_vLast = VnVector4(at.x - 30.0f, 0.0f, at.z + 30.0f, 0.0f);
    pPursue->Update();
    EXPECT_EQ(BEHAVIOUR_PURSUE, m_pGuard->m_BehaviourMachine.TopId());
    EXPECT_TRUE(foe.m_Path.HasPath());
    EXPECT_FLOAT_EQ(1.0f, m_pGuard->Movement().GetTargetSpeed());
    // At the end of its path: it stops and patrols again.
    foe.m_Path.SetFraction(1.0f);
    pPursue->m_vLast = VnVector4(at.x - 30.0f, 0.0f, at.z + 30.0f, 0.0f);
    pPursue->Update();
    EXPECT_EQ(BEHAVIOUR_PATROL, m_pGuard->m_BehaviourMachine.TopId());
    EXPECT_EQ(0.0f, m_pGuard->Movement().GetTargetSpeed());
    // A full danger sensor (its warm-up reached, 100 %), the sight's (1) or the hearing's (3): it stands and attacks;
    // 99 % is not enough.
    const struct
    {
        int iSensor;
        float fShare;
        int32_t iBehaviour;
    } dangers[] = {{1, 0.99f, BEHAVIOUR_PURSUE},
                   {1, 1.0f, BEHAVIOUR_ATTACK},
                   {3, 0.99f, BEHAVIOUR_PURSUE},
                   {3, 1.0f, BEHAVIOUR_ATTACK}};
    for (const auto& c : dangers) {
        SCOPED_TRACE("sensor " + std::to_string(c.iSensor) + " at " + std::to_string(c.fShare));
        pPursue = pursue();
        m_pGuard->Movement().SetTargetSpeed(1.0f);
        VnActorSensor& danger = m_pGuard->Perception().Sensors()[c.iSensor];
        ASSERT_NE(nullptr, danger.m_pDef);
        ASSERT_GT(danger.m_pDef->m_fWarmUp, 0.0f);
        danger.m_fLevel = danger.m_pDef->m_fWarmUp * c.fShare;
        pPursue->Update();
        EXPECT_EQ(c.iBehaviour, m_pGuard->m_BehaviourMachine.TopId());
        if (c.iBehaviour == BEHAVIOUR_ATTACK) {
            EXPECT_EQ(0.0f, m_pGuard->Movement().GetTargetSpeed());
        }
    }
    // The player steps out of every stealth area: the chase is given up at the next update, back to the patrol.
    pPursue = pursue();
    m_pHero->AI().SetStealthArea(0);
    pPursue->Update();
    EXPECT_EQ(BEHAVIOUR_PATROL, m_pGuard->m_BehaviourMachine.TopId());
}

// At the end of its patrol spline the foe takes the way back to its start, and forgets the segment it last paused
// at, so that the next round pauses at every way point again.
TEST_F(GuardRoom, AtTheEndOfItsPatrolTheFoeStartsTheRoundAfreshForItsPauses)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pHero->AI().SetStealthArea(0);
    m_pRoom->Frames(2);
    ASSERT_NE(nullptr, Patrol());
    for (VnActorSensor& s : m_pGuard->Perception().Sensors()) {
        s.m_detected.Release();
        s.m_fLevel = 0.0f;
    }
    foe.m_Path.Start(foe.m_pPatrolSpline, 1.0f);
    ASSERT_TRUE(foe.m_Path.HasPath());
    Patrol()->m_uiLastPauseSegment = 3;
    Patrol()->m_uiLookAround = 0;
    Patrol()->Update();
    EXPECT_EQ(0u, Patrol()->m_uiLastPauseSegment);
    EXPECT_EQ(0.0f, foe.m_Path.m_fFraction);
}
