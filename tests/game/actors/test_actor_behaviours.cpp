// The walk course (the actor room with a companion and a watcher): facing, timed moves along a path
// and by speed, the dead locking their actions, the setters' limits, the wait unwinding, taking the
// player's control, a reset, the ring, and an actor taken out. The follow and the senses have files
// of their own.
#include "tests/game/actors/actor_course_fixture.h"

// The limits are exact: 10 m/s and 100 m are accepted, the next floats above them (10.000001, 100.000008) refused.
TEST_F(ActorCourse, TheSettersKeepTheirLimitsAndReportTheRest)
{
    VnActorAIManager& ai = m_pCompanion->AI();
    struct Case
    {
        int iSetter; // 0 min speed, 1 max speed, 2 follow distance
        float v;
        float fExpected;
        const char* pcMessage; // "" when accepted
    };
    const Case cases[] = {
        {0, 10.0f, 10.0f, ""},
        {0, 10.000001f, 10.0f, "Speed must be less than or equal to ten?, 10.000001 (Companion:0)\n"},
        {0, 0.0f, 10.0f, "Speed must be between larger than zero, 0.000000 (Companion:0)\n"},
        {0, 10.25f, 10.0f, "Speed must be less than or equal to ten?, 10.250000 (Companion:0)\n"},
        {0, 0.5f, 0.5f, ""},
        {1, 10.5f, 6.0f, "Speed must be less than or equal to ten?, 10.500000 (Companion:0)\n"},
        {1, -2.0f, 6.0f, "Speed must be between larger than zero, -2.000000 (Companion:0)\n"},
        {1, 10.0f, 10.0f, ""},
        {1, 10.000001f, 10.0f, "Speed must be less than or equal to ten?, 10.000001 (Companion:0)\n"},
        {1, 2.5f, 2.5f, ""},
        {1, 0.01f, 0.01f, ""}, // anything above zero
        {2, 0.0f, 5.0f, "Distance must be between larger than zero, 0.000000 (Companion:0)\n"},
        {2, 0.05f, 0.05f, ""},
        {2, 5.0f, 5.0f, ""},
        {2, 100.0f, 100.0f, ""},
        {2, 100.00001f, 100.0f, "Distance must be less than or equal to 100, 100.000008 (Companion:0)\n"},
        {2, 150.0f, 100.0f, "Distance must be less than or equal to 100, 150.000000 (Companion:0)\n"},
        {2, -1.0f, 100.0f, "Distance must be between larger than zero, -1.000000 (Companion:0)\n"},
    };
    for (const Case& c : cases) {
        m_recorder.m_errors.clear();
        ai.SetMoveDuration(2.0f); // a timed move's time, given up for an accepted maximum speed only
        if (c.iSetter == 0) ai.SetMinSpeed(c.v);
        if (c.iSetter == 1) ai.SetMaxSpeed(c.v);
        if (c.iSetter == 2) ai.SetFollowDistance(c.v);
        const float fValue = c.iSetter == 0 ? ai.MinSpeed() : c.iSetter == 1 ? ai.MaxSpeed() : ai.SavedFollowDistance();
        EXPECT_EQ(c.fExpected, fValue) << c.v;
        if (*c.pcMessage) {
            ASSERT_EQ(1u, m_recorder.m_errors.size()) << c.v;
            EXPECT_EQ(c.pcMessage, m_recorder.m_errors[0]);
        } else {
            EXPECT_TRUE(m_recorder.m_errors.empty()) << c.v;
        }
        EXPECT_EQ(c.iSetter == 1 && !*c.pcMessage ? 0.0f : 2.0f, ai.MoveDuration()) << c.iSetter << " " << c.v;
    }
    // An alert level that is not one of the three changes nothing.
    m_recorder.m_errors.clear();
    ai.SetAlertLevel(7);
    EXPECT_EQ(ACTOR_ALERT_GREEN, ai.AlertLevel());
    ASSERT_EQ(1u, m_recorder.m_errors.size());
    EXPECT_EQ("Alert level must be 0, 1 or 2, 7 (Companion:0)\n", m_recorder.m_errors[0]);
    ai.SetAlertLevel(ACTOR_ALERT_RED);
    EXPECT_EQ(ACTOR_ALERT_RED, ai.AlertLevel());
    EXPECT_EQ(1u, m_recorder.m_errors.size());
}

TEST_F(ActorCourse, FaceTurnsOnTheSineEaseAndThenWaits)
{
    // From +Z toward a target on +X over 2 s: halfway the ease is 0.5, the blend (0.5, 0, 0.5) normalised.
    FaceTheWatcher(2.0f);
    for (int i = 0; i < 30; ++i) m_pRoom->Frame();
    EXPECT_EQ(BEHAVIOUR_FACE, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(BEHAVIOUR_FACE, m_pCompanion->SaveGame_Behaviour); // a checkpoint mid-turn turns again
    EXPECT_NEAR(0.7071068f, m_pCompanion->Movement().GetFacing().x, 1e-3f);
    EXPECT_NEAR(0.7071068f, m_pCompanion->Movement().GetFacing().z, 1e-3f);
    for (int i = 0; i < 31; ++i) m_pRoom->Frame();
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->SaveGame_Behaviour);
}

// A face turns without the standing-turn animations and gives them back at its end only where the definition allows
// them and the actor had them on.
TEST_F(ActorCourse, AFaceGivesBackTheStandingTurnOnlyWhereTheDefinitionAndTheActorHadIt)
{
    auto* pDef = const_cast<VnDefActorNode*>(m_pCompanion->GetActorDefinition());
    ASSERT_NE(nullptr, pDef);
    const uint32_t uiOwn = pDef->TurnOnSpotAnimsEnabled;
    struct Case
    {
        uint32_t uiAllowed, uiHad, uiAfter;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 0, 0}}) {
        pDef->TurnOnSpotAnimsEnabled = c.uiAllowed;
        m_pCompanion->SetTurnOnSpot(c.uiHad);
        FaceTheWatcher(0.1f);
        ASSERT_EQ(BEHAVIOUR_FACE, m_pCompanion->m_BehaviourMachine.TopId());
        EXPECT_EQ(0u, m_pCompanion->GetTurnOnSpot()) << c.uiAllowed << c.uiHad;
        for (int i = 0; i < 10; ++i) m_pRoom->Frame();
        ASSERT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
        EXPECT_EQ(c.uiAfter, m_pCompanion->GetTurnOnSpot()) << c.uiAllowed << c.uiHad;
    }
    pDef->TurnOnSpotAnimsEnabled = uiOwn;
}

// However short a face, it turns over its time: 0.1 s from +Z to +X at 1/30 s frames eases by
// sin(t pi - pi / 2) / 2 + 1/2, 0.25 at t = 1/3 and 0.75 at 2/3, the blend of the two ways made unit.
TEST_F(ActorCourse, AFaceOfATenthOfASecondTurnsOverItsFrames)
{
    FaceTheWatcher(0.1f);
    const float afFacing[][2] = {{0.316228f, 0.948683f}, {0.948683f, 0.316228f}}; // (1, 3) and (3, 1) made unit
    for (const auto& f : afFacing) {
        m_pRoom->Frame();
        ASSERT_EQ(BEHAVIOUR_FACE, m_pCompanion->m_BehaviourMachine.TopId());
        EXPECT_NEAR(f[0], m_pCompanion->Movement().GetFacing().x, 1e-4f);
        EXPECT_NEAR(f[1], m_pCompanion->Movement().GetFacing().z, 1e-4f);
    }
    for (int i = 0; i < 2; ++i) m_pRoom->Frame();
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
}

TEST_F(ActorCourse, TheDeadLockTheirActionsAndReportEveryFrame)
{
    // An explosion: the event is raised forced; the companion has no death animation, so its
    // DEATH action is over at its first update and stays busy; every frame after reports.
    AddDialogueNode(m_pCompanion);
    m_pCompanion->m_uiDeathCause = ACTOR_DEATH_EXPLOSION;
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_DEAD, ACTOR_SWITCH_REPLACE);
    EXPECT_EQ(std::vector<std::string>{"Companion:0 DeathByExplosion"}, m_recorder.m_events);
    EXPECT_EQ(ACTION_DEATH, m_pCompanion->m_ActionMachine.TopId());
    EXPECT_EQ(1u, m_pCompanion->m_ActionMachine.GetDepth());
    m_pRoom->Frame();
    EXPECT_TRUE(m_pCompanion->m_ActionMachine.IsTopBusy());
    for (int i = 0; i < 4; ++i) m_pRoom->Frame();
    EXPECT_EQ(4, m_recorder.m_iDeaths);
    // A later push waits behind the busy death.
    EXPECT_EQ(0, m_pCompanion->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_PUSH));
    m_pRoom->Frame();
    EXPECT_EQ(ACTION_DEATH, m_pCompanion->m_ActionMachine.TopId());
}

TEST_F(ActorCourse, ATimedMoveTurnsAlongItsPathAndEndsFacingTheGoal)
{
    // From (12, 0) facing -X to a goal 8 m along +Z that faces +X, in 2 s.
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 40.0f, 40.0f);
    Place(m_pWatcher, 44.0f, 40.0f);
    Place(m_pCompanion, 12.0f, 0.0f);
    VnSgTransformNode* pBody = m_pCompanion->GetEntityTransform();
    VnMatrix44* pLocal = pBody->GetLocalMatrixForEdit();
    pLocal->vRowX = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    pLocal->vRowZ = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    pBody->MarkTransformTreeChanged(pBody, nullptr);
    pBody->SyncWorldMatrixBuffers();
    const VnTNodeRef<VnSgTransformNode> goal = Goal(12.0f, 8.0f, true);
    m_pRoom->Frame();
    m_pCompanion->SetTarget(goal.Get());
    m_pCompanion->SetMoveTime(2.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frame(); // planned
    // The first 1/30 s: the ease gives 0.5 (1 - cos(pi / 60)) = 0.000685 of the
    // 8 m, 0.0055 m, so the start's heading still weighs 1 - sin(0.0055 / 0.15 x
    // pi / 2) = 0.9427 against the path's: the blend turns 85.28 degrees from +Z toward -X.
    m_pRoom->Frame();
    EXPECT_NEAR(-0.99661f, m_pCompanion->Movement().GetFacing().x, 2e-3f);
    EXPECT_NEAR(0.0823f, m_pCompanion->Movement().GetFacing().z, 5e-3f);
    for (int i = 0; i < 29; ++i) m_pRoom->Frame();
    // Halfway (1 s of 2: the ease at 0.5), 4 m along: heading along the path.
    const VnVector4 mid = m_pCompanion->GetEntityWorldMatrix().vTran;
    EXPECT_NEAR(12.0f, mid.x, 0.05f);
    EXPECT_NEAR(4.0f, mid.z, 0.3f);
    EXPECT_NEAR(0.0f, m_pCompanion->Movement().GetFacing().x, 1e-3f);
    EXPECT_NEAR(1.0f, m_pCompanion->Movement().GetFacing().z, 1e-3f);
    for (int i = 0; i < 35; ++i) m_pRoom->Frame();
    // Arrived: at the goal, turned to its heading, waiting.
    const VnMatrix44 end = m_pCompanion->GetEntityWorldMatrix();
    EXPECT_NEAR(12.0f, end.vTran.x, 1e-3f);
    EXPECT_NEAR(8.0f, end.vTran.z, 1e-3f);
    EXPECT_NEAR(1.0f, end.vRowZ.x, 1e-3f);
    EXPECT_NEAR(0.0f, end.vRowZ.z, 1e-3f);
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
}

TEST_F(ActorCourse, TheApproachSpeedRampsOverTheLastThreeMetresWithinTheSpeedLimits)
{
    // a = clamp(1 + (d - 3) / 4, 0, 1) of the maximum: 4 m/s at 3 m and beyond, 3 at 2 m, 2 at 1 m, 1 at 0 m;
    // never under the minimum speed.
    Place(m_pCompanion, 0.0f, 0.0f);
    Place(m_pWatcher, 5.0f, 0.0f);
    m_pCompanion->SetTarget(m_pWatcher);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    auto* pFollow = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    ASSERT_NE(nullptr, pFollow);
    ASSERT_EQ(BEHAVIOUR_FOLLOW, pFollow->GetId());
    struct Case
    {
        float fMin, fMax, fDistance, fExpected;
    };
    const Case cases[] = {{0.0f, 4.0f, 10.0f, 4.0f}, {0.0f, 4.0f, 3.0f, 4.0f}, {0.0f, 4.0f, 2.0f, 3.0f},
                          {0.0f, 4.0f, 1.0f, 2.0f},  {0.0f, 4.0f, 0.0f, 1.0f}, {1.5f, 4.0f, 0.0f, 1.5f},
                          {1.5f, 4.0f, 1.0f, 2.0f}};
    for (const Case& c : cases) {
        m_pCompanion->AI().SetSpeedLimits(c.fMin, c.fMax);
        pFollow->m_fDistanceToGoal = c.fDistance;
        EXPECT_FLOAT_EQ(c.fExpected, pFollow->GetApproachSpeed()) << c.fMin << " " << c.fDistance;
    }
}

// A move timed by the speed takes the distance over the maximum speed (8 m at 2 m/s: 4 s) and gives the default
// maximum (6 m/s) back for what follows; the walk's depth follows the eased move's speed.
TEST_F(ActorCourse, AMoveBySpeedTakesTheDistanceOverTheSpeedAndRestoresTheDefault)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 40.0f, 40.0f);
    Place(m_pWatcher, 44.0f, 40.0f);
    Place(m_pCompanion, 12.0f, 0.0f);
    VnTNodeRef<VnSgTransformNode> goal = VnTestPointNode(12.0f, 0.0f, 8.0f);
    m_pRoom->Frame();
    m_pCompanion->SetTarget(goal.Get());
    m_pCompanion->AI().SetMaxSpeed(2.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frame(); // planned
    auto* pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_MOVE, pMove->GetId());
    EXPECT_FLOAT_EQ(4.0f, pMove->m_fTimeToMove);
    EXPECT_EQ(6.0f, m_pCompanion->AI().MaxSpeed());
    // The eased move: z after k frames of 1/30 s is 4 (1 - cos(pi k / 120)); the walk's depth is each frame's speed
    // over the 6 m/s maximum, 5 times the frame's step.
    const float afZ[] = {0.0013707f, 0.0054819f, 0.0123307f};
    const float afDepth[] = {0.0068535f, 0.020556f, 0.034244f};
    for (int k = 0; k < 3; ++k) {
        m_pRoom->Frame();
        const VnVector4 at = m_pCompanion->GetEntityWorldMatrix().vTran;
        EXPECT_NEAR(12.0f, at.x, 1e-5f) << k;
        EXPECT_NEAR(afZ[k], at.z, 2e-5f) << k;
        EXPECT_NEAR(afDepth[k], m_pCompanion->Movement().GetAnimDepth(), 1e-4f) << k;
    }
}

// A timed move with nothing to plan over (the actor off the navigation mesh) puts the actor at its goal's x and z at
// once and arrives: the next update waits, and the saved game keeps the wait. A timed move without a move time and
// without a maximum speed takes one second.
TEST_F(ActorCourse, ATimedMoveWithNoPlanArrivesAtOnceAndWithNoSpeedTakesASecond)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 30.0f, 36.0f);
    Place(m_pWatcher, 44.0f, 44.0f);
    Place(m_pCompanion, 40.0f, 40.0f); // beyond the course's 24 m of mesh
    VnTNodeRef<VnSgTransformNode> goal = VnTestPointNode(43.0f, 0.0f, 38.0f);
    m_pRoom->Frame();
    m_pCompanion->SetTarget(goal.Get());
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    m_pCompanion->SaveGame_Behaviour = BEHAVIOUR_MOVE;
    auto* pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_MOVE, pMove->GetId());
    pMove->Update();
    EXPECT_EQ(PATHFIND_REACHEDGOAL, pMove->m_iSubState);
    const VnMatrix44* pLocal = m_pCompanion->GetEntityTransform()->GetLocalMatrix();
    EXPECT_EQ(43.0f, pLocal->vTran.x);
    EXPECT_EQ(38.0f, pLocal->vTran.z);
    pMove->Update();
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->SaveGame_Behaviour);

    // On the mesh, no move time and no maximum speed: one second, whatever the distance (8 m here).
    Place(m_pCompanion, 12.0f, 0.0f);
    for (uint32_t b = 0; b < 2; ++b) goal->GetWorldMatrixForWrite(b).SetTranslation(12.0f, 0.0f, 8.0f);
    m_pRoom->Frame();
    m_pCompanion->AI().SetSpeedLimits(m_pCompanion->AI().MinSpeed(), 0.0f);
    m_pCompanion->AI().SetMoveDuration(0.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    pMove->Update();
    ASSERT_EQ(PATHFIND_FOLLOWINGPATH, pMove->m_iSubState);
    EXPECT_EQ(1.0f, pMove->m_fTimeToMove);
    EXPECT_EQ(0.0f, m_pCompanion->AI().MaxSpeed());

    // The second runs out: the actor stands on the goal and the walk's leftover motion is dropped, so nothing
    // carries it on past the goal.
    pMove->m_fElapsed = 1.0f;
    m_pCompanion->Movement().SetDeltas(VnVector4(0.1f, 0.0f, 0.2f, 0.0f), VnVector4(0.1f, 0.0f, 0.2f, 0.0f),
                                       VnVector4(0.0f, 0.0f, 0.3f, 0.0f));
    pMove->Update();
    EXPECT_EQ(PATHFIND_REACHEDGOAL, pMove->m_iSubState);
    pLocal = m_pCompanion->GetEntityTransform()->GetLocalMatrix();
    EXPECT_EQ(12.0f, pLocal->vTran.x);
    EXPECT_EQ(8.0f, pLocal->vTran.z);
    for (const VnVector4* p :
         {&m_pCompanion->Movement().GetMotionDelta(), &m_pCompanion->Movement().GetPrevMotionDelta(),
          &m_pCompanion->Movement().GetBodyDisplacement()})
        EXPECT_EQ(0.0f, p->LengthSq3());
}

// A timed move calls the script's animation callback when it arrives, once, and not while it walks. Off the
// navigation mesh it arrives at its first update; the callback runs at the next, as the move gives way to the wait.
TEST_F(ActorCourse, ATimedMoveCallsTheAnimationCallbackOnceItArrives)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 30.0f, 36.0f);
    Place(m_pWatcher, 44.0f, 44.0f);
    Place(m_pCompanion, 40.0f, 40.0f);
    const VnTNodeRef<VnSgTransformNode> goal = Goal(43.0f, 38.0f);
    m_pRoom->Frame();
    AddDialogueNode(m_pCompanion);
    m_pCompanion->SetCallback(m_dialogue.back().Get(), "OnArrived");
    m_pCompanion->SetTarget(goal.Get());
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    auto* pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_MOVE, pMove->GetId());
    pMove->Update();
    ASSERT_EQ(PATHFIND_REACHEDGOAL, pMove->m_iSubState);
    EXPECT_TRUE(m_recorder.m_events.empty());
    EXPECT_TRUE(m_pCompanion->m_animCallback);
    pMove->Update();
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(std::vector<std::string>{"Companion:0 OnArrived"}, m_recorder.m_events);
    EXPECT_FALSE(m_pCompanion->m_animCallback);
    for (int i = 0; i < 3; ++i) m_pRoom->Frame();
    EXPECT_EQ(1u, m_recorder.m_events.size());
}

// An actor is made with the ring the game gives it; once loaded the ring is named after the actor's parent's tag and
// set up, once however often the actor loads; a reset and a clean-up each empty it. Leaving, the actor lets the
// player and the controlled actor go only where they are itself, and tells the screens.
TEST_F(ActorCourse, AnActorsRingIsNamedAfterItsParentSetUpOnceAndEmptiedOnResetAndCleanUp)
{
    RingMaker game;
    VnInstallActorServices(game);
    VnTNodeRef<VnSgTransformNode> crate(new VnSgTransformNode());
    crate->SetTag("Crate");
    m_pRoom->Scene()->AddChild(crate.Get());
    VnTNodeRef<VnSgActorNode> bare(new VnSgActorNode());
    ASSERT_EQ(1u, game.m_rings.size());
    NotedRing& ring = *game.m_rings[0];
    EXPECT_EQ(&ring, bare->GetInventory());
    crate->AddChild(bare.Get());
    EXPECT_EQ("(none)", ring.m_owner);
    for (int i = 0; i < 2; ++i) bare->OnPostLoad();
    EXPECT_EQ("Crate", ring.m_owner);
    EXPECT_EQ(1, ring.m_iSetUps);
    EXPECT_EQ(0, ring.m_iClears);
    bare->Reset();
    EXPECT_EQ(1, ring.m_iClears);
    struct Case
    {
        VnSgActorNode* pPlayer;
        bool bLetGo;
    };
    for (const Case& c : {Case{m_pHero, false}, Case{bare.Get(), true}}) {
        game.SetPlayerActor(c.pPlayer);
        game.SetControlledActor(c.pPlayer);
        bare->Cleanup();
        EXPECT_EQ(c.bLetGo ? nullptr : c.pPlayer, game.GetPlayerActor()) << c.bLetGo;
        EXPECT_EQ(c.bLetGo ? nullptr : c.pPlayer, game.GetControlledActor()) << c.bLetGo;
        ASSERT_FALSE(game.m_leaving.empty());
        EXPECT_EQ(bare.Get(), game.m_leaving.back());
    }
    EXPECT_EQ(3, ring.m_iClears);
    EXPECT_EQ(2u, game.m_leaving.size());
    crate->Unlink(1, 1);
    VnInstallActorServices(m_recorder);
}

// Loaded again with its return to the origin set, an actor puts its entity back where the level placed it (the
// course's bodies stand at the origin, unturned) and faces as it does; without it the entity stays where it was
// moved to, turned to +X.
TEST_F(ActorCourse, AnActorReturningToItsOriginOnLoadPutsItsEntityBackWhereTheLevelPlacedIt)
{
    for (const uint32_t uiReturn : {0u, 1u}) {
        VnSgTransformNode* pBody = m_pCompanion->GetEntityTransform();
        VnMatrix44* pLocal = pBody->GetLocalMatrixForEdit();
        pLocal->vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
        pLocal->vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
        pLocal->vTran = VnVector4(5.0f, 0.0f, 7.0f, 1.0f);
        pBody->MarkTransformTreeChanged(pBody, nullptr);
        pBody->UpdateWorldMatrix();
        pBody->SyncWorldMatrixBuffers();
        m_pCompanion->ReturnToOriginOnLoad = uiReturn;
        m_pCompanion->OnPostLoad();
        const VnMatrix44& m = *pBody->GetLocalMatrix();
        EXPECT_EQ(uiReturn ? 0.0f : 5.0f, m.vTran.x) << uiReturn;
        EXPECT_EQ(uiReturn ? 0.0f : 7.0f, m.vTran.z) << uiReturn;
        EXPECT_NEAR(uiReturn ? 0.0f : 1.0f, m_pCompanion->Movement().GetFacing().x, 1e-6f) << uiReturn;
        EXPECT_NEAR(uiReturn ? 1.0f : 0.0f, m_pCompanion->Movement().GetFacing().z, 1e-6f) << uiReturn;
    }
}

// A timed move carries the actor along its path by code, its animation's own motion off, and gives the motion switch
// back as it was (on or off) once it has arrived. 2 m along +Z in half a second: 15 frames of 1/30 s.
TEST_F(ActorCourse, ATimedMoveTurnsTheAnimationsMotionOffAndGivesItBackAtTheGoal)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 30.0f, 36.0f);
    Place(m_pWatcher, 44.0f, 44.0f);
    const VnTNodeRef<VnSgTransformNode> goal = Goal(12.0f, 4.0f);
    for (const uint32_t uiMotion : {1u, 0u}) {
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
        Place(m_pCompanion, 12.0f, 2.0f);
        m_pRoom->Frame();
        m_pCompanion->SetAnimMotion(uiMotion);
        m_pCompanion->SetTarget(goal.Get());
        m_pCompanion->SetMoveTime(0.5f);
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
        m_pRoom->Frame(); // planned
        auto* pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
        ASSERT_EQ(BEHAVIOUR_MOVE, pMove->GetId()) << uiMotion;
        ASSERT_EQ(PATHFIND_FOLLOWINGPATH, pMove->m_iSubState) << uiMotion;
        for (int i = 0; i < 10; ++i) {
            m_pRoom->Frame();
            EXPECT_EQ(0u, m_pCompanion->GetAnimMotion()) << uiMotion << " " << i;
        }
        for (int i = 0; i < 10; ++i) m_pRoom->Frame();
        ASSERT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId()) << uiMotion;
        EXPECT_EQ(uiMotion, m_pCompanion->GetAnimMotion()) << uiMotion;
        EXPECT_NEAR(4.0f, m_pCompanion->GetEntityWorldMatrix().vTran.z, 1e-3f) << uiMotion;
    }
}

// Taken out of the scene, an actor lets the player and the controlled actor go only where they are itself: the
// companion leaving keeps the hero as both.
TEST_F(ActorCourse, AnActorTakenOutLetsThePlayerGoOnlyWhereItIsThePlayer)
{
    struct Case
    {
        VnSgActorNode* pLeaving;
        bool bLetGo;
    };
    for (const Case& c : {Case{m_pCompanion, false}, Case{m_pHero, true}}) {
        m_recorder.SetPlayerActor(m_pHero);
        m_recorder.SetControlledActor(m_pHero);
        c.pLeaving->OnDetach();
        EXPECT_EQ(c.bLetGo ? nullptr : m_pHero, m_recorder.GetPlayerActor()) << c.pLeaving->GetName();
        EXPECT_EQ(c.bLetGo ? nullptr : m_pHero, m_recorder.GetControlledActor()) << c.pLeaving->GetName();
    }
}

// A reset faces the actor the way its entity faces, whatever facing it was given since, and forgets what its probes
// found (no ground, no wall, no ledge).
TEST_F(ActorCourse, AResetFacesTheActorAsItsEntityFacesAndForgetsWhatItsProbesFound)
{
    struct Case
    {
        VnVector4 rowX, rowZ; // the entity's
    };
    for (const Case& c : {Case{VnVector4(0.0f, 0.0f, -1.0f, 0.0f), VnVector4(1.0f, 0.0f, 0.0f, 0.0f)},
                          Case{VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f)}}) {
        VnSgTransformNode* pBody = m_pCompanion->GetEntityTransform();
        VnMatrix44* pLocal = pBody->GetLocalMatrixForEdit();
        pLocal->vRowX = c.rowX;
        pLocal->vRowZ = c.rowZ;
        pBody->MarkTransformTreeChanged(pBody, nullptr);
        pBody->UpdateWorldMatrix();
        pBody->SyncWorldMatrixBuffers();
        m_pCompanion->Movement().SetFacing(VnVector4(-0.6f, 0.0f, -0.8f, 0.0f));
        // What the probes last found (this frame's and the one before) is forgotten too.
        VnActorPhysics& physics = m_pCompanion->m_Physics;
        for (VnActorProbeResults* p : {&physics.m_current, &physics.m_previous}) {
            p->m_bGroundHit = true;
            p->m_fWallDistance = 0.5f;
            p->m_fLedgeDistance = 1.0f;
        }
        m_pCompanion->Reset();
        EXPECT_NEAR(c.rowZ.x, m_pCompanion->Movement().GetFacing().x, 1e-6f) << c.rowZ.x;
        EXPECT_NEAR(c.rowZ.z, m_pCompanion->Movement().GetFacing().z, 1e-6f) << c.rowZ.x;
        for (const VnActorProbeResults* p : {&physics.m_current, &physics.m_previous}) {
            EXPECT_FALSE(p->m_bGroundHit);
            EXPECT_EQ(-1.0f, p->m_fWallDistance);
            EXPECT_EQ(3.4028235e37f, p->m_fLedgeDistance);
        }
    }
}

// A timed move shorter than 0.3 m has no stretch to turn along: it turns from the start's heading (+Z) to the goal's
// (+X) by the ease of the share walked, itself eased over the time, the two headings blended and made unit. 0.2 m in
// 2 s, frames of 1/30 s: a quarter of the time (15 frames) eases to 0.5 - 0.5 sin 45 = 0.146447 of the way, and that
// to 0.5 - 0.5 cos(0.146447 pi) = 0.051995, a turn of 2 atan(0.051995 sin 45 / (1 - 0.051995 (1 - cos 45))) = 4.276
// degrees; half the time gives half of 90, 45 degrees; arrived (a frame after the 2 s), it faces +X and waits.
TEST_F(ActorCourse, ATimedMoveTooShortToTurnAlongBlendsItsStartAndGoalHeadings)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 30.0f, 36.0f);
    Place(m_pWatcher, 44.0f, 44.0f);
    Place(m_pCompanion, 12.0f, 2.0f);
    const VnTNodeRef<VnSgTransformNode> goal = Goal(12.0f, 2.2f, true);
    m_pRoom->Frame();
    m_pCompanion->SetTarget(goal.Get());
    m_pCompanion->SetMoveTime(2.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frame(); // planned
    auto* pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_MOVE, pMove->GetId());
    ASSERT_EQ(PATHFIND_FOLLOWINGPATH, pMove->m_iSubState);
    struct Step
    {
        int iFrames; // more
        float x, z;  // the heading
    };
    for (const Step& s : {Step{15, 0.074567f, 0.997216f}, Step{15, 0.707107f, 0.707107f}, Step{32, 1.0f, 0.0f}}) {
        for (int i = 0; i < s.iFrames; ++i) m_pRoom->Frame();
        const VnVector4 forward = m_pCompanion->GetEntityTransform()->GetLocalMatrix()->vRowZ;
        EXPECT_NEAR(s.x, forward.x, 1e-3f) << s.iFrames;
        EXPECT_NEAR(s.z, forward.z, 1e-3f) << s.iFrames;
    }
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
}

// Taking the player's control, an actor becomes the player and walks: a walk already on top is kept, anything else
// gets the walk pushed over it (stealth or not, short of a sneak on top).
TEST_F(ActorCourse, TakingThePlayersControlMakesThePlayerAndPushesTheWalkUnlessItIsOnTop)
{
    struct Case
    {
        uint32_t uiStealth;
        int32_t iBelow, iTop; // the action stack before
        uint32_t uiDepth;     // after, the walk on top
    };
    const Case cases[] = {{0, ACTION_MOVING, ACTION_RESTING, 3},
                          {1, ACTION_MOVING, ACTION_RESTING, 3},
                          {0, ACTION_RESTING, ACTION_MOVING, 2},
                          {1, ACTION_RESTING, ACTION_MOVING, 2}};
    for (const Case& c : cases) {
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
        m_pCompanion->m_ActionMachine.Switch(c.iBelow, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pCompanion->m_ActionMachine.Switch(c.iTop, ACTOR_SWITCH_PUSH);
        ASSERT_EQ(2u, m_pCompanion->m_ActionMachine.GetDepth());
        m_pCompanion->AI().SetStealth(c.uiStealth);
        m_recorder.SetPlayerActor(m_pHero);
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(BEHAVIOUR_HUMANCONTROL, m_pCompanion->m_BehaviourMachine.TopId());
        EXPECT_EQ(m_pCompanion, m_recorder.GetPlayerActor()) << c.uiStealth << " " << c.iTop;
        EXPECT_EQ(ACTION_MOVING, m_pCompanion->m_ActionMachine.TopId()) << c.uiStealth << " " << c.iTop;
        EXPECT_EQ(c.uiDepth, m_pCompanion->m_ActionMachine.GetDepth()) << c.uiStealth << " " << c.iTop;
    }
    m_pCompanion->AI().SetStealth(0);
}

// A timed move gives the actor's collisions back at its end only where they were on, the actor in no cut-scene and
// its definition letting it collide at all; otherwise it ends with them off. (Off the navigation mesh it arrives at
// its first update and gives way to the wait at the next.)
TEST_F(ActorCourse, ATimedMoveGivesTheCollisionsBackOnlyWhereEverythingAllowedThem)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 30.0f, 36.0f);
    Place(m_pWatcher, 44.0f, 44.0f);
    auto* pDefinition = const_cast<VnDefActorNode*>(m_pCompanion->GetActorDefinition());
    ASSERT_NE(nullptr, pDefinition);
    const VnTNodeRef<VnSgTransformNode> goal = Goal(43.0f, 38.0f);
    struct Case
    {
        uint32_t uiCollision, uiCutscene, uiMaster;
        uint32_t uiAfter;
    };
    const Case cases[] = {{1, ACTOR_CUTSCENE_NONE, 1, 1},
                          {0, ACTOR_CUTSCENE_NONE, 1, 0},
                          {1, ACTOR_CUTSCENE_PASSIVE, 1, 0},
                          {1, ACTOR_CUTSCENE_NONE, 0, 0}};
    for (const Case& c : cases) {
        Place(m_pCompanion, 40.0f, 40.0f);
        m_pRoom->Frame();
        m_pCompanion->m_Physics.PhysicsCollision = c.uiCollision;
        m_pCompanion->SetCutscene(c.uiCutscene);
        pDefinition->m_Physics.MasterPhysicsCollisionEnabled = c.uiMaster;
        m_pCompanion->SetTarget(goal.Get());
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
        for (int i = 0; i < 2; ++i) m_pCompanion->m_BehaviourMachine.GetTop()->Update();
        ASSERT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
        EXPECT_EQ(c.uiAfter, m_pCompanion->m_Physics.PhysicsCollision)
            << c.uiCollision << " " << c.uiCutscene << " " << c.uiMaster;
    }
    m_pCompanion->SetCutscene(ACTOR_CUTSCENE_NONE);
    pDefinition->m_Physics.MasterPhysicsCollisionEnabled = 1;
}

// The first behaviour gives way, at its first update, to the saved behaviour when that has a class; saved as itself,
// or as an id with no class, the actor stays in it without entering it again (a rest pushed over the walk stays).
TEST_F(ActorCourse, TheFirstBehaviourGivesWayOnlyToASavedBehaviourWithAClass)
{
    int32_t iClassless = -1;
    for (int32_t i = 0; i < BEHAVIOUR_COUNT && iClassless < 0; ++i)
        if (!m_pCompanion->m_BehaviourMachine.HasPrototype(i)) iClassless = i;
    ASSERT_GE(iClassless, 0);
    struct Case
    {
        int32_t iSaved, iAfter;
    };
    for (const Case& c : {Case{BEHAVIOUR_WAIT, BEHAVIOUR_WAIT}, Case{BEHAVIOUR_DEFAULT, BEHAVIOUR_DEFAULT},
                          Case{iClassless, BEHAVIOUR_DEFAULT}}) {
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_DEFAULT, ACTOR_SWITCH_CLEAR_AND_PUSH);
        ASSERT_EQ(BEHAVIOUR_DEFAULT, m_pCompanion->m_BehaviourMachine.TopId());
        m_pCompanion->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pCompanion->m_ActionMachine.Switch(ACTION_RESTING, ACTOR_SWITCH_PUSH);
        m_pCompanion->SaveGame_Behaviour = c.iSaved;
        m_pCompanion->m_BehaviourMachine.GetTop()->Update();
        EXPECT_EQ(c.iAfter, m_pCompanion->m_BehaviourMachine.TopId()) << c.iSaved;
        if (c.iAfter == BEHAVIOUR_DEFAULT) {
            EXPECT_EQ(ACTION_RESTING, m_pCompanion->m_ActionMachine.TopId()) << c.iSaved;
        }
    }
}
