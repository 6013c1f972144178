// The companion's follow on the walk course: the follow distance (the stealth's, the detected or
// the saved one), the approach speed, stepping away from a leader too close, a target removed or
// gone, no path to the leader, and what a follower tells its leader.
#include "tests/game/actors/actor_course_fixture.h"

TEST_F(ActorCourse, TheCompanionFollowsTheWalkAndEndsWithinItsFollowDistance)
{
    // The hero walks alone (no behaviour of its own) 2 m/s along +Z for 3 s, then stops.
    LineUp(8.0f, 0.0f);
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->AI().SetFollowDistance(3.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    m_pCompanion->SaveGame_Behaviour = BEHAVIOUR_FOLLOW;
    for (int i = 0; i < 90; ++i) {
        m_pHero->MoveInDirection(VnVector4(0.0f, 0.0f, 1.0f, 0.0f), 2.0f);
        m_pRoom->Frame();
    }
    const float fHeroZ = m_pHero->GetEntityWorldMatrix().vTran.z;
    EXPECT_GT(fHeroZ, 10.0f);
    m_pHero->StopMotion();
    for (int i = 0; i < 240; ++i) m_pRoom->Frame();
    // Far behind at first (8 m > 3 m), it closed up: within 3 m, and no nearer than the step-away distance.
    const float d = Distance(m_pHero, m_pCompanion);
    EXPECT_LE(d, 3.0f);
    EXPECT_GT(d, 0.75f);
    EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_LT(std::fabs(m_pCompanion->Movement().GetTargetSpeed()), 1e-6f);
}

// A level may name the leader's actor itself as the target (not its transform, as the scripts' SetTarget gives): the
// follower walks to the leader's entity all the same, 8 m off at first, and ends within its 3 m.
TEST_F(ActorCourse, AFollowerWhoseTargetIsTheLeadersActorWalksToItsEntity)
{
    LineUp(8.0f, 0.0f);
    m_pCompanion->AI().ClearSavedTarget();
    m_pCompanion->AI().SetTarget(m_pHero);
    m_pCompanion->AI().SetFollowDistance(3.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 240; ++i) m_pRoom->Frame();
    const float d = Distance(m_pHero, m_pCompanion);
    EXPECT_LE(d, 3.0f);
    EXPECT_GT(d, 0.75f);
}

// A follower standing by its leader (within the 3 m) whose target goes stays where it stands: no speed asked, and a
// second later it has not moved.
TEST_F(ActorCourse, AFollowTargetRemovedWhileTheCompanionStandsLeavesItStanding)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 12.0f, 4.0f);
    Place(m_pCompanion, 12.0f, 2.0f);
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->AI().SetFollowDistance(3.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 30; ++i) m_pRoom->Frame();
    ASSERT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
    const VnVector4 before = m_pCompanion->GetEntityWorldMatrix().vTran;
    m_pCompanion->AI().ClearSavedTarget();
    m_pCompanion->AI().ClearTarget();
    for (int i = 0; i < 30; ++i) {
        m_pRoom->Frame();
        ASSERT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed()) << i;
    }
    const VnVector4 after = m_pCompanion->GetEntityWorldMatrix().vTran;
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.z, after.z);
    EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
}

TEST_F(ActorCourse, AFollowTargetRemovedMidWalkLeavesTheCompanionStanding)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 12.0f, 20.0f);
    Place(m_pCompanion, 12.0f, 2.0f);
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 20; ++i) m_pRoom->Frame();
    EXPECT_GT(m_pCompanion->Movement().GetTargetSpeed(), 0.0f);
    m_pCompanion->AI().ClearSavedTarget();
    m_pCompanion->AI().ClearTarget();
    for (int i = 0; i < 60; ++i) m_pRoom->Frame();
    EXPECT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
    EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
    const VnVector4 p = m_pCompanion->GetEntityWorldMatrix().vTran;
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
}

TEST_F(ActorCourse, TheFollowDistanceIsTheStealthsTheDetectedOrTheSavedOne)
{
    // Stealth 1 m, detected 2 m, saved 3 m. Inside a stealth area the hero sneaking gives the stealth distance and
    // walking the detected one; outside, the detected distance holds for 10 s after the hero left an area.
    VnActorAIManager& ai = m_pCompanion->AI();
    ai.SetFollowDistances(1.0f, 2.0f, 3.0f);
    struct Case
    {
        uint32_t uiArea, uiStealth;
        float fAreaTime; // seconds since the hero was last in a stealth area
        float fExpected;
    };
    const Case cases[] = {{1, 1, 60.0f, 1.0f}, {1, 0, 60.0f, 2.0f}, {0, 1, 60.0f, 3.0f}, {0, 0, 60.0f, 3.0f},
                          {0, 0, 9.99f, 2.0f}, {0, 0, 10.0f, 3.0f}, {1, 1, 0.0f, 1.0f},  {0, 0, 0.0f, 2.0f}};
    for (const Case& c : cases) {
        ai.SetStealthArea(c.uiArea);
        ai.SetStealth(c.uiStealth);
        ai.SetStealthAreaTime(c.fAreaTime);
        EXPECT_EQ(c.fExpected, ai.GetFollowDistance()) << c.uiArea << c.uiStealth << " " << c.fAreaTime;
    }
}

// Within 3 m of its leader a follower on its way takes the approach speed at once, as its current speed (its speed
// spring stilled); further off the speed is left to ease. Follow distance 1 m, leader standing still, no minimum:
// at 2.5 m the approach is 7/8 of the maximum (1.75 m/s of 2, 0.875 of 1); at 4 m the full maximum, as the target.
TEST_F(ActorCourse, AFollowerWithinThreeMetresTakesTheApproachSpeedAtOnce)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pWatcher, 40.0f, 40.0f);
    Place(m_pHero, 12.0f, 10.0f);
    VnActorAIManager& ai = m_pCompanion->AI();
    ai.SetFollowDistances(1.0f, 1.0f, 1.0f);
    m_pCompanion->SetTarget(m_pHero);
    struct Case
    {
        float fBehind, fMax;
        float fTarget, fCurrent;
    };
    const Case cases[] = {{2.5f, 2.0f, 1.75f, 1.75f}, {2.5f, 1.0f, 0.875f, 0.875f}, {4.0f, 2.0f, 2.0f, 0.3f}};
    for (const Case& c : cases) {
        Place(m_pCompanion, 12.0f, 10.0f - c.fBehind);
        m_pRoom->Frame();
        ai.SetSpeedLimits(0.0f, c.fMax);
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
        m_pCompanion->Movement().SetSpeed(0.3f, 5.0f);
        m_pCompanion->m_BehaviourMachine.GetTop()->Update();
        EXPECT_FLOAT_EQ(c.fTarget, m_pCompanion->Movement().GetTargetSpeed()) << c.fBehind << " " << c.fMax;
        EXPECT_FLOAT_EQ(c.fCurrent, m_pCompanion->Movement().GetCurrentSpeed()) << c.fBehind << " " << c.fMax;
        EXPECT_EQ(c.fCurrent == 0.3f ? 5.0f : 0.0f, m_pCompanion->Movement().GetSpeedSpring().m_fVelocity) << c.fBehind;
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    }
}

// The player's awareness of the other side: the highest alert among the opposing actors (neutral ones and its own
// side not counted, a level past red counted as red) against the last one seen gives the player's dialogue event:
// green to any alert "DetectedByEnemy", amber to red "SeenByEnemy", amber to green "EnemiesReturnToPatrol", red to
// less "LostSightOfEnemy"; only for the player, only in a stealth area. Each event passes a one-in-two draw, so each
// row is tried until it is said (forty tries for the rows that say nothing).
TEST_F(ActorCourse, ThePlayersAwarenessEventsFollowTheHighestOpposingAlert)
{
    AddDialogueNode(m_pHero);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    m_pCompanion->m_uiRelationshipToHumanPlayer = ACTOR_NEUTRAL;
    m_pCompanion->AI().SetAlertLevelQuietly(ACTOR_ALERT_RED); // neutral: never counted
    VnActorAIManager& ai = m_pHero->AI();
    const float dt = 1.0f / 30.0f;
    struct Case
    {
        uint32_t uiLast, uiFoe;
        const char* pcEvent; // nullptr: none
    };
    const uint32_t G = ACTOR_ALERT_GREEN, A = ACTOR_ALERT_AMBER, R = ACTOR_ALERT_RED;
    const Case cases[] = {{G, A, "DetectedByEnemy"},
                          {G, R, "DetectedByEnemy"},
                          {A, R, "SeenByEnemy"},
                          {A, 3, "SeenByEnemy"},
                          {A, G, "EnemiesReturnToPatrol"},
                          {R, A, "LostSightOfEnemy"},
                          {R, G, "LostSightOfEnemy"},
                          {G, G, nullptr},
                          {A, A, nullptr},
                          {R, R, nullptr}};
    for (uint32_t uiArea : {1u, 0u}) {
        ai.SetStealthArea(uiArea);
        for (const Case& c : cases) {
            m_recorder.m_events.clear();
            for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) {
                ai.SetLastEnemyAlert(c.uiLast);
                m_pWatcher->AI().SetAlertLevelQuietly(c.uiFoe);
                ai.UpdateAwarenessWithTime(dt);
                EXPECT_EQ(std::min(c.uiFoe, R), ai.LastEnemyAlert()) << c.uiLast << " " << c.uiFoe;
            }
            const std::vector<std::string> expected = c.pcEvent && uiArea
                                                          ? std::vector<std::string>{std::string("Hero:0 ") + c.pcEvent}
                                                          : std::vector<std::string>{};
            EXPECT_EQ(expected, m_recorder.m_events) << uiArea << ": " << c.uiLast << " to " << c.uiFoe;
        }
    }
    // Not the player: nothing said, though the alert is followed.
    ai.SetStealthArea(1);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    m_recorder.m_events.clear();
    for (int i = 0; i < 40; ++i) {
        ai.SetLastEnemyAlert(G);
        m_pWatcher->AI().SetAlertLevelQuietly(R);
        ai.UpdateAwarenessWithTime(dt);
    }
    EXPECT_TRUE(m_recorder.m_events.empty());
    EXPECT_EQ(R, ai.LastEnemyAlert());
}

// A follower within its follow distance of a leader standing still stops: no target speed, and its current speed
// eased by a quarter each update it stays there (2 m/s, then 1.5, then 1.125).
TEST_F(ActorCourse, AFollowerWithinItsDistanceStopsAndShedsAQuarterOfItsSpeedEachUpdate)
{
    // 2 m behind: within the 3 m it keeps when detected.
    VnActorState_Behaviour_FOLLOW* pFollow = StartFollowing(10.0f, 8.0f);
    m_pCompanion->AI().SetFollowDistances(m_pCompanion->AI().StealthFollowDistance(), 3.0f,
                                          m_pCompanion->AI().SavedFollowDistance());
    m_pCompanion->AI().SetStealthAreaTime(0.0f);
    ASSERT_EQ(3.0f, m_pCompanion->AI().GetFollowDistance());
    m_pCompanion->Movement().SetSpeed(2.0f);
    m_pCompanion->Movement().SetTargetSpeed(2.0f);
    for (float fExpected : {1.5f, 1.125f}) {
        pFollow->Update();
        EXPECT_EQ(fExpected, m_pCompanion->Movement().GetCurrentSpeed());
        EXPECT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
        EXPECT_EQ(PATHFIND_IDLE, pFollow->m_iSubState);
        EXPECT_FLOAT_EQ(2.0f, pFollow->m_fDistanceToGoal);
    }
    // Beyond it (4 m) it plans and walks again.
    Place(m_pHero, 12.0f, 12.0f);
    pFollow->Update();
    EXPECT_EQ(PATHFIND_FOLLOWINGPATH, pFollow->m_iSubState);
    EXPECT_GT(m_pCompanion->Movement().GetTargetSpeed(), 0.0f);
}

// A follower closer than its step-away distance (0.75 m) steps away: the step-away goes over the follow (and reads
// as "follow"); with the leader behind it walks off at 1.5 m/s; once the leader is beyond the distance the step-away
// ends and the follow carries on.
TEST_F(ActorCourse, AFollowerTooCloseStepsAwayUntilItsLeaderIsBeyondTheStepAwayDistance)
{
    StartFollowing(10.0f, 10.5f)->Update(); // facing +Z: the leader is behind it
    ASSERT_EQ(BEHAVIOUR_MOVE_AWAY, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(2u, m_pCompanion->m_BehaviourMachine.GetDepth());
    EXPECT_STREQ("follow", m_pCompanion->GetBehaviour());
    EXPECT_EQ(1.5f, m_pCompanion->Movement().GetTargetSpeed());
    m_pCompanion->Movement().SetTargetSpeed(0.0f);
    m_pCompanion->m_BehaviourMachine.GetTop()->Update(); // still within 0.75 m
    EXPECT_EQ(1.5f, m_pCompanion->Movement().GetTargetSpeed());
    EXPECT_EQ(BEHAVIOUR_MOVE_AWAY, m_pCompanion->m_BehaviourMachine.TopId());
    Place(m_pCompanion, 12.0f, 10.8f); // 0.8 m: clear
    m_pCompanion->m_BehaviourMachine.GetTop()->Update();
    EXPECT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
    EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
}

// A follower hands its leader its stealth level each update, and sneaks (moving gives way to the way into stealth)
// only while its own stealth is set.
TEST_F(ActorCourse, AFollowerTellsItsLeaderItsStealthAndSneaksOnlyInStealth)
{
    LineUp(20.0f, 2.0f);
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 3; ++i) m_pRoom->Frame();
    ASSERT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
    ASSERT_EQ(ACTION_MOVING, m_pCompanion->m_ActionMachine.TopId());
    for (const float fLevel : {0.5f, 0.125f}) {
        m_pHero->AI().SetFollowerStealth(1.0f);
        m_pCompanion->AI().SetStealthLevel(fLevel);
        m_pCompanion->AI().SetStealth(0);
        m_pCompanion->m_BehaviourMachine.GetTop()->Update();
        EXPECT_EQ(fLevel, m_pHero->AI().FollowerStealth());
        EXPECT_EQ(ACTION_MOVING, m_pCompanion->m_ActionMachine.TopId()) << fLevel;
    }
    m_pCompanion->AI().SetStealth(1);
    m_pCompanion->m_BehaviourMachine.GetTop()->Update();
    EXPECT_NE(ACTION_MOVING, m_pCompanion->m_ActionMachine.TopId());
}

// A follower too close to a leader ahead of it steps back (the companion has no step-back animation, so the step
// back ends at once) and is not given the walk-off speed, however many updates it stays within the step-away
// distance; with the leader behind, it walks off at 1.5 m/s.
TEST_F(ActorCourse, AFollowerTooCloseToALeaderAheadStepsBackInsteadOfWalkingOff)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pWatcher, 40.0f, 40.0f);
    Place(m_pHero, 12.0f, 10.0f);
    struct Case
    {
        float fCompanionZ; // facing +Z: 9.5 has the leader 0.5 m ahead, 10.5 0.5 m behind
        float fTarget;
    };
    for (const Case& c : {Case{9.5f, 0.0f}, Case{10.5f, 1.5f}}) {
        Place(m_pCompanion, 12.0f, c.fCompanionZ);
        m_pRoom->Frame();
        m_pCompanion->SetTarget(m_pHero);
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
        m_pCompanion->Movement().SetTargetSpeed(0.0f);
        m_pCompanion->m_BehaviourMachine.GetTop()->Update();
        ASSERT_EQ(BEHAVIOUR_MOVE_AWAY, m_pCompanion->m_BehaviourMachine.TopId()) << c.fCompanionZ;
        EXPECT_EQ(c.fTarget, m_pCompanion->Movement().GetTargetSpeed()) << c.fCompanionZ;
        m_pCompanion->Movement().SetTargetSpeed(0.0f);
        m_pCompanion->m_BehaviourMachine.GetTop()->Update(); // still within 0.75 m
        EXPECT_EQ(BEHAVIOUR_MOVE_AWAY, m_pCompanion->m_BehaviourMachine.TopId()) << c.fCompanionZ;
        EXPECT_EQ(c.fTarget, m_pCompanion->Movement().GetTargetSpeed()) << c.fCompanionZ;
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_CLEAR_AND_PUSH);
    }
}

// A follower with no path to its leader (no navigation mesh found under it) stops following its old path and waits
// idle; with the mesh under it again it plans and follows again.
TEST_F(ActorCourse, AFollowerWithNoPathToItsLeaderWaitsUntilThereIsOne)
{
    auto* pFollow = StartFollowing(10.0f, 2.0f);
    const VnCollisionTriangle* pFloor = m_pCompanion->m_Physics.m_current.m_pFloorTriangle;
    ASSERT_NE(nullptr, pFloor);
    ASSERT_EQ(BEHAVIOUR_FOLLOW, pFollow->GetId());
    struct Step
    {
        float fLeaderZ;
        bool bFloor;
        int32_t iSubState;
    };
    for (const Step& s : {Step{10.0f, true, PATHFIND_FOLLOWINGPATH}, Step{11.0f, false, PATHFIND_IDLE},
                          Step{12.0f, true, PATHFIND_FOLLOWINGPATH}}) {
        Place(m_pHero, 12.0f, s.fLeaderZ);
        m_pCompanion->m_Physics.m_current.m_pFloorTriangle = s.bFloor ? pFloor : nullptr;
        pFollow->Update();
        EXPECT_EQ(s.iSubState, pFollow->m_iSubState) << s.fLeaderZ;
    }
}

// A follower stops when its leader is within its follow distance and the path left is too: at exactly the distance
// (3 m) it stops, shedding a quarter of its speed; a hundredth of a metre beyond, it walks on.
TEST_F(ActorCourse, AFollowerStopsAtExactlyItsFollowDistance)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pWatcher, 40.0f, 40.0f);
    Place(m_pHero, 12.0f, 10.0f);
    m_pCompanion->AI().SetFollowDistances(3.0f, 3.0f, 3.0f);
    m_pCompanion->SetTarget(m_pHero);
    struct Case
    {
        float fCompanionZ;
        int32_t iSubState;
        float fSpeed; // from 2 m/s
    };
    for (const Case& c : {Case{7.0f, PATHFIND_IDLE, 1.5f}, Case{6.99f, PATHFIND_FOLLOWINGPATH, 2.0f}}) {
        Place(m_pCompanion, 12.0f, c.fCompanionZ);
        m_pRoom->Frame();
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
        auto* pFollow = static_cast<VnActorState_Behaviour_FOLLOW*>(m_pCompanion->m_BehaviourMachine.GetTop());
        ASSERT_EQ(BEHAVIOUR_FOLLOW, pFollow->GetId());
        ASSERT_EQ(3.0f, m_pCompanion->AI().GetFollowDistance());
        m_pCompanion->Movement().SetSpeed(2.0f);
        pFollow->Update();
        EXPECT_EQ(c.iSubState, pFollow->m_iSubState) << c.fCompanionZ;
        EXPECT_EQ(c.fSpeed, m_pCompanion->Movement().GetCurrentSpeed()) << c.fCompanionZ;
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    }
}

// Stepping away from a target that has gone (the follow's target taken away), there is nothing left to step away
// from: at its next update the step-away stops the actor and gives way to the follow below it.
TEST_F(ActorCourse, AStepAwayWhoseTargetHasGoneGivesWayToTheFollow)
{
    StartFollowing(10.0f, 10.5f)->Update(); // 0.5 m from the leader, within the 0.75 m step-away distance
    ASSERT_EQ(BEHAVIOUR_MOVE_AWAY, m_pCompanion->m_BehaviourMachine.TopId());
    ASSERT_EQ(1.5f, m_pCompanion->Movement().GetTargetSpeed());
    m_pCompanion->AI().ClearSavedTarget();
    m_pCompanion->AI().ClearTarget();
    ASSERT_EQ(nullptr, m_pCompanion->AI().CurrentTarget());
    m_pCompanion->m_BehaviourMachine.GetTop()->Update();
    EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
}

// A follower whose target goes says so once, however long it stands; found again and lost again, it says so again.
TEST_F(ActorCourse, AFollowerSaysOnceEachTimeItsTargetGoes)
{
    auto* pFollow = StartFollowing(20.0f, 2.0f);
    ASSERT_EQ(BEHAVIOUR_FOLLOW, pFollow->GetId());
    VnTestLogCapture log;
    auto said = [&log]() {
        size_t n = 0;
        for (const std::string& line : log.GetLines())
            if (line.find("Companion:0: the target to follow has gone") != std::string::npos) ++n;
        return n;
    };
    for (const size_t nSaid : {size_t{1}, size_t{2}}) {
        m_pCompanion->AI().ClearSavedTarget();
        m_pCompanion->AI().ClearTarget();
        for (int i = 0; i < 3; ++i) pFollow->Update();
        EXPECT_EQ(nSaid, said());
        m_pCompanion->SetTarget(m_pHero);
        pFollow->Update();
        EXPECT_EQ(nSaid, said());
    }
}

// A follower on its way stops once its leader is within 0.2 m, however short its follow distance (0.1 m here): at
// exactly 0.2 m it stops and waits idle; at the next float beyond it plans on. The follower is not walking (it rests),
// so it does not step away either.
TEST_F(ActorCourse, AFollowerOnItsWayStopsWithinAFifthOfAMetre)
{
    struct Case
    {
        float fLeaderZ; // the follower at z 0
        int32_t iSubState;
    };
    for (const Case& c : {Case{0.2f, PATHFIND_IDLE}, Case{std::nextafter(0.2f, 1.0f), PATHFIND_FOLLOWINGPATH}}) {
        auto* pFollow = StartFollowing(8.0f, 0.0f);
        m_pCompanion->AI().SetFollowDistances(0.1f, 0.1f, 0.1f);
        m_pCompanion->AI().SetStealthAreaTime(60.0f);
        ASSERT_EQ(0.1f, m_pCompanion->AI().GetFollowDistance());
        pFollow->Update();
        ASSERT_EQ(PATHFIND_FOLLOWINGPATH, pFollow->m_iSubState);
        m_pCompanion->m_ActionMachine.Switch(ACTION_RESTING, ACTOR_SWITCH_PUSH);
        Place(m_pHero, 12.0f, c.fLeaderZ);
        pFollow->Update();
        EXPECT_EQ(c.iSubState, pFollow->m_iSubState) << c.fLeaderZ;
        EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId()) << c.fLeaderZ;
        if (c.iSubState == PATHFIND_IDLE) {
            EXPECT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
        }
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    }
}
