// The walk's choice of a turn on the spot from the facing seen by the actor: the share of the turn it
// plays as its weight, worked by hand; the changes of gait into and out of the creep by the speed; the
// sneak, one-animation actions and death. Ledge moves and climbs have a file of their own.
#include "tests/game/actors/actor_actions_fixture.h"

TEST(ActorActions, TheTurnOnTheSpotAndItsShareFollowTheFacing)
{
    const float c = std::sin(5.0f * 0.017453292f); // a threshold of 5 degrees
    struct Case
    {
        const char* pcName;
        float fwd, side;
        int32_t iTurn; // 0 none, 1 90 left, 2 90 right, 3 180 left, 4 180 right
        float fScale;
    };
    const Case cases[] = {
        {"44 degrees off: within 45, no turn", 0.7193398f, 0.6946584f, 0, 1.0f},
        {"60 degrees left: 90 left, 60/90", 0.5f, 0.8660254f, 1, 2.0f / 3.0f},
        {"about 53 degrees right: 90 right, 2 asin(0.8)/pi", 0.6f, -0.8f, 2, 0.5903345f},
        {"120 degrees left: 180 left, 120/180", -0.5f, 0.8660254f, 3, 2.0f / 3.0f},
        {"150 degrees right: 180 right", -0.8660254f, -0.5f, 4, 5.0f / 6.0f},
        {"exactly sideways at 90 with no side: none", 0.5f, 0.0f, 0, 1.0f},
    };
    for (const Case& k : cases) {
        float fScale = -1.0f;
        EXPECT_EQ(k.iTurn, VnActorState_Action_MOVING::ChooseTurn(k.fwd, k.side, c, fScale)) << k.pcName;
        EXPECT_NEAR(k.fScale, fScale, 1e-5f) << k.pcName;
    }
    // A threshold of 30 degrees (c = 0.5): a facing 60 degrees off (forward 0.5, its limit) turns; 53 (0.6) does not.
    const Case wide[] = {{"60 degrees left at the limit: 90 left", 0.5f, 0.8660254f, 1, 2.0f / 3.0f},
                         {"about 53 degrees left: within 60, no turn", 0.6f, 0.8f, 0, 1.0f}};
    for (const Case& k : wide) {
        float fScale = -1.0f;
        EXPECT_EQ(k.iTurn, VnActorState_Action_MOVING::ChooseTurn(k.fwd, k.side, 0.5f, fScale)) << k.pcName;
        EXPECT_NEAR(k.fScale, fScale, 1e-5f) << k.pcName;
    }
    // Straight behind: left or right, whole, each about half the time (a one-sided draw would take a third or
    // none of 300 turns to one side; the seeded draws keep the count the same every run).
    VnRandom::GetInstance().Seed(5);
    int iLeft = 0;
    for (int n = 0; n < 300; ++n) {
        float fScale = 0.0f;
        const int32_t i = VnActorState_Action_MOVING::ChooseTurn(-0.9999999f, 0.0f, c, fScale);
        ASSERT_TRUE(i == 3 || i == 4) << n;
        EXPECT_EQ(1.0f, fScale);
        iLeft += i == 3 ? 1 : 0;
    }
    EXPECT_GE(iLeft, 120);
    EXPECT_LE(iLeft, 180);
}

// Standing (asked for no speed), the gait changes into and out of the creep by the speed the actor still has: below
// 2 m/s the slow change ("_IdleToCrouch", "_CrouchToIdle"), from 2 m/s the fast one ("_IdleToCreep",
// "_CreepToIdle"). The hero's figure with the four changes added.
TEST(ActorActions, AStandingChangeOfGaitIsTheSlowOneBelowTwoMetresASecond)
{
    const auto pRoom = RoomWithStates({"IdleToCrouch", "IdleToCreep", "CrouchToIdle", "CreepToIdle"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    struct Case
    {
        int32_t iAction;
        float fSpeed;
        const char* pcState;
    };
    const Case cases[] = {
        {ACTION_MOVE_TO_STEALTH, 0.0f, "Hero_IdleToCrouch"},  {ACTION_MOVE_TO_STEALTH, 1.99f, "Hero_IdleToCrouch"},
        {ACTION_MOVE_TO_STEALTH, 2.0f, "Hero_IdleToCreep"},   {ACTION_STEALTH_TO_MOVE, 0.0f, "Hero_CrouchToIdle"},
        {ACTION_STEALTH_TO_MOVE, 1.99f, "Hero_CrouchToIdle"}, {ACTION_STEALTH_TO_MOVE, 2.0f, "Hero_CreepToIdle"},
    };
    for (const Case& c : cases) {
        pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        pHero->Movement().SetTargetSpeed(0.0f);
        pHero->Movement().SetSpeed(c.fSpeed);
        pHero->m_ActionMachine.Switch(c.iAction, ACTOR_SWITCH_PUSH);
        ASSERT_EQ(c.iAction, pHero->m_ActionMachine.TopId()) << c.pcState;
        VnActorStateBase* pTop = pHero->m_ActionMachine.GetTop();
        const VnAnimControllerState* pRecord = c.iAction == ACTION_MOVE_TO_STEALTH
                                                   ? static_cast<VnActorState_Action_MoveToStealth*>(pTop)->m_pRecord
                                                   : static_cast<VnActorState_Action_StealthToMove*>(pTop)->m_pRecord;
        ASSERT_NE(nullptr, pRecord) << c.pcState;
        ASSERT_NE(nullptr, pRecord->m_pDefinition) << c.pcState;
        EXPECT_STREQ(c.pcState, pRecord->m_pDefinition->GetName()) << c.fSpeed;
    }
}

// Asked to finish while its loop is not running, the sneak holds the stack (busy) until the controller has settled:
// nothing queued and the head running, or two seconds gone. Frames of 1/30 s: from 1.9 s the timer reaches 1.9333 and
// the sneak still waits; from 1.99 s it reaches 2.0233 and lets go. Entered again, it starts afresh.
TEST(ActorActions, LeavingTheCreepWaitsForTheControllerToSettleTwoSecondsAtMost)
{
    const auto pRoom = RoomWithStates({"CreepMove", "Wave"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    VnSgAnimControllerNode* pController = pHero->GetAnimController();
    ASSERT_NE(nullptr, pController);
    ASSERT_NEAR(1.0f / 30.0f, vn_actor::FrameSeconds(), 1e-7f);
    pHero->AI().SetStealth(1); // the behaviour keeps the sneak
    ActorStateMachine& actions = pHero->m_ActionMachine;
    ASSERT_EQ(1, actions.Switch(ACTION_STEALTH, ACTOR_SWITCH_PUSH));
    auto* pSneak = static_cast<VnActorState_Action_STEALTH*>(actions.GetTop());
    ASSERT_EQ(ACTION_STEALTH, pSneak->GetId());
    pRoom->Frame();
    VnAnimControllerState* pCreep = pSneak->m_pCreep;
    ASSERT_NE(nullptr, pCreep);
    ASSERT_EQ(pCreep, pController->GetActiveHead());
    ASSERT_EQ(VN_AC_RUNNING, pCreep->m_uiState);
    ASSERT_EQ(0u, pController->GetPendingCount());

    // The loop running: it finishes at once.
    pSneak->Finish();
    EXPECT_EQ(ACTOR_STATE_FINISHED, pSneak->GetStatus());
    EXPECT_FALSE(pSneak->m_bExiting);

    struct Case
    {
        const char* pcName;
        uint32_t uiCreep;  // the loop's state
        bool bQueued;      // another state asked of the controller
        float fWaited;     // seconds already waited
        int32_t iStatus;   // after one update
        float fTimerAfter; // seconds waited after it
    };
    const Case cases[] = {
        {"the loop blending in", VN_AC_BLENDING_IN, false, 0.0f, ACTOR_STATE_BUSY, 1.0f / 30.0f},
        {"the loop ready to start", VN_AC_READY_TO_START, false, 0.0f, ACTOR_STATE_BUSY, 1.0f / 30.0f},
        {"running with a state queued", VN_AC_RUNNING, true, 0.0f, ACTOR_STATE_BUSY, 1.0f / 30.0f},
        {"running, nothing queued", VN_AC_RUNNING, false, 0.0f, ACTOR_STATE_FINISHED, 1.0f / 30.0f},
        {"blending in at 1.9 s", VN_AC_BLENDING_IN, false, 1.9f, ACTOR_STATE_BUSY, 1.9333333f},
        {"blending in at 1.99 s", VN_AC_BLENDING_IN, false, 1.99f, ACTOR_STATE_FINISHED, 2.0233333f},
        {"queued at 1.99 s", VN_AC_RUNNING, true, 1.99f, ACTOR_STATE_FINISHED, 2.0233333f},
    };
    for (const Case& c : cases) {
        pController->ClearPendingStates(false);
        pCreep->m_uiState = VN_AC_STOP; // not running when asked to finish
        pSneak->Finish();
        ASSERT_EQ(ACTOR_STATE_BUSY, pSneak->GetStatus()) << c.pcName;
        ASSERT_TRUE(pSneak->m_bExiting) << c.pcName;
        EXPECT_EQ(0.0f, pSneak->m_fExitTimer) << c.pcName;
        pCreep->m_uiState = c.uiCreep;
        if (c.bQueued) {
            ASSERT_NE(nullptr, pController->PlayState(VnString("Wave"), 0)) << c.pcName;
        }
        ASSERT_EQ(c.bQueued ? 1u : 0u, pController->GetPendingCount()) << c.pcName;
        pSneak->m_fExitTimer = c.fWaited;
        pSneak->Update();
        EXPECT_EQ(c.iStatus, pSneak->GetStatus()) << c.pcName;
        EXPECT_EQ(c.iStatus == ACTOR_STATE_BUSY, pSneak->m_bExiting) << c.pcName;
        EXPECT_NEAR(c.fTimerAfter, pSneak->m_fExitTimer, 1e-6f) << c.pcName;
    }

    // Taken off while still waiting and entered again: it starts ready, not leaving, and its updates keep it so.
    pController->ClearPendingStates(false);
    pCreep->m_uiState = VN_AC_STOP;
    pSneak->Finish();
    pSneak->Update();
    ASSERT_EQ(ACTOR_STATE_BUSY, pSneak->GetStatus());
    ASSERT_EQ(-1, actions.PopUnlessBusy(1));
    pCreep->m_uiState = VN_AC_RUNNING;
    ASSERT_EQ(1, actions.Switch(ACTION_STEALTH, ACTOR_SWITCH_PUSH));
    ASSERT_EQ(pSneak, actions.GetTop()); // the same state from the free list
    EXPECT_EQ(ACTOR_STATE_READY, pSneak->GetStatus());
    EXPECT_FALSE(pSneak->m_bExiting);
    EXPECT_EQ(0.0f, pSneak->m_fExitTimer);
    pSneak->Update();
    EXPECT_EQ(ACTOR_STATE_READY, pSneak->GetStatus());

    // Through the machine: a walk asked for waits behind the busy sneak and takes its place once the loop runs.
    pCreep = pSneak->m_pCreep;
    ASSERT_NE(nullptr, pCreep);
    pCreep->m_uiState = VN_AC_BLENDING_IN;
    EXPECT_EQ(0, actions.Switch(ACTION_MOVING, ACTOR_SWITCH_REPLACE));
    EXPECT_EQ(ACTOR_REQUEST_REPLACE, actions.GetPendingKind());
    pHero->AI().SetStealth(0);
    pCreep->m_uiState = VN_AC_RUNNING;
    pRoom->Frame();
    EXPECT_EQ(ACTION_MOVING, actions.TopId());
}

// A sneak takes the creep's loop where the controller already has it: queued to follow the running state, the loop is
// taken as it is and not asked for again.
TEST(ActorActions, ASneakTakesTheCreepsLoopAlreadyQueuedNext)
{
    const auto pRoom = RoomWithStates({"CreepMove"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    VnSgAnimControllerNode* pController = pHero->GetAnimController();
    ASSERT_NE(nullptr, pController);
    ASSERT_NE(nullptr, pController->PlayState(VnString("Hero_CreepMove"), VN_AC_MODE_FOLLOW));
    pRoom->Frame();
    VnAnimControllerState* pNext = pController->GetNextState();
    ASSERT_NE(nullptr, pNext);
    ASSERT_STREQ("Hero_CreepMove", pNext->m_pDefinition->GetName());
    ASSERT_NE(pNext, pController->GetActiveHead());
    ActorStateMachine& actions = pHero->m_ActionMachine;
    ASSERT_EQ(1, actions.Switch(ACTION_STEALTH, ACTOR_SWITCH_PUSH));
    ASSERT_EQ(ACTION_STEALTH, actions.TopId());
    EXPECT_EQ(pNext, static_cast<VnActorState_Action_STEALTH*>(actions.GetTop())->m_pCreep);
    EXPECT_EQ(0u, pController->GetPendingCount());
    EXPECT_EQ(pNext, pController->GetNextState());
}

// A sneak needs the creep's loop: entered on an actor whose controller has gone, it gives way at once, even after an
// earlier entry with a controller found its loop.
TEST(ActorActions, ASneakEnteredWithoutAControllerGivesWayAtOnce)
{
    const auto pRoom = RoomWithStates({"CreepMove"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    ActorStateMachine& actions = pHero->m_ActionMachine;
    const int32_t iBelow = actions.TopId();
    ASSERT_NE(ACTION_STEALTH, iBelow);
    ASSERT_EQ(1, actions.Switch(ACTION_STEALTH, ACTOR_SWITCH_PUSH));
    auto* pSneak = static_cast<VnActorState_Action_STEALTH*>(actions.GetTop());
    ASSERT_EQ(ACTION_STEALTH, pSneak->GetId());
    ASSERT_NE(nullptr, pSneak->m_pCreep);
    actions.PopUnlessBusy(1);
    ASSERT_EQ(iBelow, actions.TopId());
    const VnNodeRef controller = pHero->m_AnimController; // kept alive: only the actor lets it go
    pHero->m_AnimController.Release();
    actions.Switch(ACTION_STEALTH, ACTOR_SWITCH_PUSH);
    EXPECT_EQ(iBelow, actions.TopId());
    EXPECT_EQ(nullptr, pSneak->m_pCreep);
    pHero->m_AnimController = controller;
}

// Entered, the walk asks the controller for the figure's move unless the move already plays: over another state the
// move is queued; over the move nothing is asked again.
TEST(ActorActions, TheWalkAsksForTheMoveOnlyWhereItDoesNotPlayAlready)
{
    const auto pRoom = RoomWithStates({"Wave"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    VnSgAnimControllerNode* pController = pHero->GetAnimController();
    ASSERT_NE(nullptr, pController);
    auto head = [pController] {
        const VnAnimControllerState* p = pController->GetActiveHead();
        return std::string(p && p->m_pDefinition ? p->m_pDefinition->GetName() : "none");
    };
    ASSERT_EQ("Hero_Move", head());
    ASSERT_EQ(0u, pController->GetPendingCount());
    ASSERT_EQ(1, pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
    EXPECT_EQ(0u, pController->GetPendingCount());
    ASSERT_NE(nullptr, pController->PlayState(VnString("Wave"), 0));
    pRoom->Frame();
    ASSERT_EQ("Hero_Wave", head());
    ASSERT_EQ(0u, pController->GetPendingCount());
    ASSERT_EQ(1, pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
    EXPECT_EQ(1u, pController->GetPendingCount());
    pRoom->Frame();
    EXPECT_EQ("Hero_Move", head());
}

// A change of gait holds its place while its animation waits, starts or plays, and gives way once it has ended or is
// on its way out: into the creep it becomes the sneak; out of it, it gives way to the walk below, or becomes the walk
// where none is below.
TEST(ActorActions, AChangeOfGaitHoldsUntilItsAnimationEndsThenGivesWay)
{
    const auto pRoom = RoomWithStates({"IdleToCrouch", "CrouchToIdle", "CreepMove"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    ActorStateMachine& actions = pHero->m_ActionMachine;
    struct Case
    {
        const char* pcName;
        int32_t iAction;
        bool bWalkBelow;
        uint32_t uiState, uiReserved, uiActive; // the change's record before the update
        int32_t iTop;
        uint32_t uiDepth;
    };
    const int32_t kIn = ACTION_MOVE_TO_STEALTH, kOut = ACTION_STEALTH_TO_MOVE;
    const Case cases[] = {
        {"in: playing", kIn, true, VN_AC_RUNNING, 0, 1, kIn, 2},
        {"in: blending in", kIn, true, VN_AC_BLENDING_IN, 0, 1, kIn, 2},
        {"in: ready to start", kIn, true, VN_AC_READY_TO_START, 1, 0, kIn, 2},
        {"in: waiting, reserved", kIn, true, VN_AC_IDLE, 1, 0, kIn, 2},
        {"in: idle and let go", kIn, true, VN_AC_IDLE, 0, 0, ACTION_STEALTH, 2},
        {"in: running and let go", kIn, true, VN_AC_RUNNING, 0, 0, ACTION_STEALTH, 2},
        {"in: blending out", kIn, true, VN_AC_BLENDING_OUT, 0, 1, ACTION_STEALTH, 2},
        {"in: waiting for its end", kIn, true, VN_AC_WAITING_FOR_END, 0, 1, ACTION_STEALTH, 2},
        {"in: stopping", kIn, true, VN_AC_STOP, 0, 1, ACTION_STEALTH, 2},
        {"in: ended", kIn, true, VN_AC_ENDED, 0, 0, ACTION_STEALTH, 2},
        {"out: playing", kOut, true, VN_AC_RUNNING, 0, 1, kOut, 2},
        {"out: reserved", kOut, true, VN_AC_READY_TO_START, 1, 0, kOut, 2},
        {"out: ended over the walk", kOut, true, VN_AC_ENDED, 0, 0, ACTION_MOVING, 1},
        {"out: ended alone", kOut, false, VN_AC_ENDED, 0, 0, ACTION_MOVING, 1},
    };
    for (const Case& c : cases) {
        pHero->Movement().SetTargetSpeed(0.0f);
        pHero->Movement().SetSpeed(0.0f);
        if (c.bWalkBelow) {
            ASSERT_EQ(1, actions.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH)) << c.pcName;
            ASSERT_EQ(1, actions.Switch(c.iAction, ACTOR_SWITCH_PUSH)) << c.pcName;
        } else {
            ASSERT_EQ(1, actions.Switch(c.iAction, ACTOR_SWITCH_CLEAR_AND_PUSH)) << c.pcName;
        }
        ASSERT_EQ(c.iAction, actions.TopId()) << c.pcName;
        VnActorStateBase* pTop = actions.GetTop();
        VnAnimControllerState* pRecord = c.iAction == kIn
                                             ? static_cast<VnActorState_Action_MoveToStealth*>(pTop)->m_pRecord
                                             : static_cast<VnActorState_Action_StealthToMove*>(pTop)->m_pRecord;
        ASSERT_NE(nullptr, pRecord) << c.pcName;
        const uint32_t uiState = pRecord->m_uiState, uiReserved = pRecord->m_uiReserved, uiActive = pRecord->m_uiActive;
        pRecord->m_uiState = c.uiState;
        pRecord->m_uiReserved = c.uiReserved;
        pRecord->m_uiActive = c.uiActive;
        pTop->Update();
        EXPECT_EQ(c.iTop, actions.TopId()) << c.pcName;
        EXPECT_EQ(c.uiDepth, actions.GetDepth()) << c.pcName;
        pRecord->m_uiState = uiState;
        pRecord->m_uiReserved = uiReserved;
        pRecord->m_uiActive = uiActive;
    }
}

// A one-animation action stays while its animation waits or plays and pops once it has ended; one that holds the actor
// still (the interaction) asks for no speed each frame its animation plays, one that moves (the step back) does not.
TEST(ActorActions, AOneAnimationActionHoldsTheActorStillOnlyIfItsKindDoesAndPopsOnceItEnds)
{
    const auto pRoom = RoomWithStates({"Interact_1m", "MoveAway"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    ActorStateMachine& actions = pHero->m_ActionMachine;
    struct Case
    {
        const char* pcName;
        int32_t iAction;
        uint32_t uiReserved, uiActive; // the animation's record before the update
        float fTargetAfter;            // asked for 2 m/s before it
        int32_t iTop;
    };
    const Case cases[] = {
        {"interaction playing", ACTION_INTERACT_1M, 0, 1, 0.0f, ACTION_INTERACT_1M},
        {"interaction waiting to start", ACTION_INTERACT_1M, 1, 0, 2.0f, ACTION_INTERACT_1M},
        {"interaction ended", ACTION_INTERACT_1M, 0, 0, 2.0f, ACTION_MOVING},
        {"step back playing", ACTION_STEP_BACK, 0, 1, 2.0f, ACTION_STEP_BACK},
        {"step back ended", ACTION_STEP_BACK, 0, 0, 2.0f, ACTION_MOVING},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(1, actions.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH)) << c.pcName;
        ASSERT_EQ(1, actions.Switch(c.iAction, ACTOR_SWITCH_PUSH)) << c.pcName;
        ASSERT_EQ(c.iAction, actions.TopId()) << c.pcName;
        auto* pAction = static_cast<VnActorSingleAnimAction*>(actions.GetTop());
        VnAnimControllerState* pRecord = pAction->m_pRecord;
        ASSERT_NE(nullptr, pRecord) << c.pcName;
        const uint32_t uiReserved = pRecord->m_uiReserved, uiActive = pRecord->m_uiActive;
        pRecord->m_uiReserved = c.uiReserved;
        pRecord->m_uiActive = c.uiActive;
        pHero->Movement().SetTargetSpeed(2.0f);
        pAction->Update();
        EXPECT_EQ(c.fTargetAfter, pHero->Movement().GetTargetSpeed()) << c.pcName;
        EXPECT_EQ(c.iTop, actions.TopId()) << c.pcName;
        EXPECT_EQ(c.iTop == ACTION_MOVING ? 1u : 2u, actions.GetDepth()) << c.pcName;
        pRecord->m_uiReserved = uiReserved;
        pRecord->m_uiActive = uiActive;
    }
}

// Standing with the facing turned away, the walk plays the turn on the spot that the facing asks for (60 degrees to
// one side: a quarter turn; 120 degrees: a half turn, both at a weight of 2/3), takes over the actor's turning (its
// turn speed 0) and keeps the facing it turns to; within 45 degrees no turn plays.
TEST(ActorActions, AStandingWalkPlaysTheTurnOnTheSpotTheFacingAsksFor)
{
    const auto pRoom = RoomWithStates({"Turn90_L", "Turn90_R", "Turn180_L", "Turn180_R"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    ASSERT_EQ(1u, pHero->GetActorDefinition()->TurnOnSpotAnimsEnabled);
    const VnMatrix44 world = pHero->GetEntityWorldMatrix();
    ASSERT_NEAR(1.0f, world.vRowX.x, 1e-6f);
    ASSERT_NEAR(1.0f, world.vRowZ.z, 1e-6f);
    struct Case
    {
        float x, z; // the facing
        int32_t iTurn;
        const char* pcState;
    };
    const Case cases[] = {
        {0.8660254f, 0.5f, 1, "Hero_Turn90_L"},   {-0.8660254f, 0.5f, 2, "Hero_Turn90_R"},
        {0.8660254f, -0.5f, 3, "Hero_Turn180_L"}, {-0.8660254f, -0.5f, 4, "Hero_Turn180_R"},
        {0.5f, 0.8660254f, 0, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(1, pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
        auto* pWalk = static_cast<VnActorState_Action_MOVING*>(pHero->m_ActionMachine.GetTop());
        pHero->SetAnimMotion(1);
        pHero->SetTurnOnSpot(1);
        pHero->Movement().SetSpeed(0.0f);
        pHero->Movement().OverrideTurnSpeed(3.0f);
        pHero->Movement().SetFacing(VnVector4(c.x, 0.0f, c.z, 0.0f));
        pWalk->Update();
        EXPECT_EQ(c.iTurn, pWalk->m_iTurn) << c.x << " " << c.z;
        if (!c.pcState) {
            EXPECT_EQ(nullptr, pWalk->m_pTurn);
            EXPECT_EQ(3.0f, pHero->Movement().GetTurnSpeedOverride());
            continue;
        }
        ASSERT_NE(nullptr, pWalk->m_pTurn) << c.pcState;
        ASSERT_NE(nullptr, pWalk->m_pTurn->m_pDefinition) << c.pcState;
        EXPECT_STREQ(c.pcState, pWalk->m_pTurn->m_pDefinition->GetName());
        EXPECT_NEAR(2.0f / 3.0f, pWalk->m_pTurn->m_fWeightScale, 1e-5f) << c.pcState;
        EXPECT_EQ(0.0f, pHero->Movement().GetTurnSpeedOverride()) << c.pcState;
        EXPECT_NEAR(c.x, pWalk->m_vDesired.x, 1e-6f) << c.pcState;
        EXPECT_NEAR(c.z, pWalk->m_vDesired.z, 1e-6f) << c.pcState;
        EXPECT_EQ(0.0f, pWalk->m_fTurnTime) << c.pcState;
        EXPECT_EQ(1.0f, pWalk->m_vTurnForward.z) << c.pcState; // the body still faces +Z
        // Another action asked for: the turn is forgotten and the actor's own turning comes back.
        pWalk->OnSwitchRequest(ACTION_STEP_BACK);
        EXPECT_EQ(0, pWalk->m_iTurn) << c.pcState;
        EXPECT_EQ(nullptr, pWalk->m_pTurn) << c.pcState;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(0.0f, pWalk->m_vDesired.v[i]) << c.pcState << " " << i;
            EXPECT_EQ(0.0f, pWalk->m_vTurnForward.v[i]) << c.pcState << " " << i;
        }
        EXPECT_EQ(-1.0f, pHero->Movement().GetTurnSpeedOverride()) << c.pcState;
    }
    // The definition's threshold in degrees widens the facing left alone: at the default 5 degrees a facing about 53
    // degrees left (forward 0.6) turns a quarter; at 30 (sin 30 = 0.5, so a turn from forward 0.5 down) it does not,
    // while one about 66 degrees left (forward 0.4) still does.
    auto* pDefinition = const_cast<VnDefActorNode*>(pHero->GetActorDefinition());
    const float fThreshold = pDefinition->TurnOnSpotAnimsTheshold;
    ASSERT_EQ(5.0f, fThreshold);
    struct Wide
    {
        float fDegrees, x, z;
        int32_t iTurn;
    };
    for (const Wide& c : {Wide{5.0f, 0.8f, 0.6f, 1}, Wide{30.0f, 0.8f, 0.6f, 0}, Wide{30.0f, 0.9165151f, 0.4f, 1}}) {
        pDefinition->TurnOnSpotAnimsTheshold = c.fDegrees;
        ASSERT_EQ(1, pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
        auto* pWalk = static_cast<VnActorState_Action_MOVING*>(pHero->m_ActionMachine.GetTop());
        pHero->SetAnimMotion(1);
        pHero->SetTurnOnSpot(1);
        pHero->Movement().SetSpeed(0.0f);
        pHero->Movement().SetFacing(VnVector4(c.x, 0.0f, c.z, 0.0f));
        pWalk->Update();
        EXPECT_EQ(c.iTurn, pWalk->m_iTurn) << c.fDegrees << " " << c.z;
        pWalk->OnSwitchRequest(ACTION_STEP_BACK);
    }
    pDefinition->TurnOnSpotAnimsTheshold = fThreshold;
}

// A death with its animation (here a one-second stand, 30 frames of 1/30 s) leaves the actor's actions free while it
// plays and locks them once it has ended; the death state's record is the animation's. The animation runs from the
// second frame through the 31st; the controller ends it in the 32nd, after the actor's own update, so the death sees
// it ended in the 33rd.
TEST(ActorActions, ADeathLocksTheActionsOnceItsAnimationHasEnded)
{
    const auto pRoom = RoomWithStates({"death"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    pHero->m_BehaviourMachine.UnwindAll();
    ASSERT_EQ(1, pHero->m_ActionMachine.Switch(ACTION_DEATH, ACTOR_SWITCH_CLEAR_AND_PUSH));
    auto* pDeath = static_cast<VnActorState_Action_DEATH*>(pHero->m_ActionMachine.GetTop());
    ASSERT_EQ(ACTION_DEATH, pDeath->GetId());
    ASSERT_NE(nullptr, pDeath->m_pRecord);
    ASSERT_NE(nullptr, pDeath->m_pRecord->m_pDefinition);
    EXPECT_STREQ("Hero_death", pDeath->m_pRecord->m_pDefinition->GetName());
    for (int i = 1; i <= 33; ++i) {
        pRoom->Frame();
        EXPECT_EQ(i == 33, pHero->m_ActionMachine.IsTopBusy()) << i;
    }
    // Locked: a later push waits behind it.
    EXPECT_EQ(0, pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_PUSH));
    EXPECT_EQ(ACTION_DEATH, pHero->m_ActionMachine.TopId());
}
