// The actor room of Data/Prototype/Actors: the hero actor bound to its figure (entity, rig
// channels, controller and its "_Move" state, its own camera), its start, standing turns and root
// motion, bearings, the cut-scene messages, the entities it lists, a reset, and records and calls that
// are bad. Its look, focus, fades and what scripts ask of it have files of their own.
#include "tests/game/actors/actor_room_fixture.h"

// An actor's start: resting goes on its action stack first, then the default behaviour, whose entry puts moving over
// resting; in the first frame the default behaviour gives way to the saved one (the hero's: WAIT), which finds
// moving on top and keeps the stack.
TEST_F(ActorRoom, RightAfterStartTheActorMovesOverRestingUnderTheDefaultBehaviour)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    m_pHero->m_ActionMachine.UnwindAll();
    m_pHero->SetAnimMotion(0); // as a ledge move or a scripted move leaves it
    ASSERT_EQ(1, m_pHero->OnInit());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion()); // a start moves by the animation again
    auto stacks = [this] {
        std::string text;
        for (ActorStateMachine* pMachine : {&m_pHero->m_ActionMachine, &m_pHero->m_BehaviourMachine}) {
            for (VnActorStateBase* p = pMachine->GetTop(); p; p = p->m_pNext) text += std::to_string(p->GetId()) + " ";
            text += "/ ";
        }
        return text;
    };
    // Action ids: MOVING 1, RESTING 0; behaviour ids: DEFAULT 1, WAIT 10.
    EXPECT_EQ("1 0 / 1 / ", stacks());
    m_pRoom->Frame();
    EXPECT_EQ("1 0 / 10 / ", stacks());
}

TEST_F(ActorRoom, TheHeroIsBoundToItsFigure)
{
    EXPECT_EQ(m_pBody, m_pHero->m_Entity.Get());
    ASSERT_EQ(1u, m_pHero->Visibility().GetEntityCount());
    EXPECT_EQ(m_pBody, m_pHero->Visibility().GetEntity(0));
    // Rig channels: root 0, neck 1, head 2; the figure has no torso.
    EXPECT_EQ(2, m_pHero->m_iHeadChannel);
    EXPECT_EQ(1, m_pHero->m_iNeckChannel);
    EXPECT_EQ(-1, m_pHero->m_iTorsoChannel);
    EXPECT_EQ(m_pRoom->Find("HeroController:0"), m_pHero->m_AnimController.Get());
    EXPECT_EQ(1, m_pHero->m_iMoveStateIndex); // "Hero_Move", the second state
    auto* pCamera = VnNodeAs<VnSgNode>(m_pHero->m_ActorCamera.Get());
    ASSERT_NE(nullptr, pCamera);
    EXPECT_STREQ("Hero:0_ActorCameraNode", pCamera->GetName());
    EXPECT_EQ(m_pHero, pCamera->GetParent());
    // Its own camera: a 60 by 60 degree perspective view from 1 m to 2.5 m, 0.857 m up and a metre behind the actor.
    auto* pCameraDef = VnNodeAs<VnDefCameraNode>(pCamera->GetDefinition());
    ASSERT_NE(nullptr, pCameraDef);
    EXPECT_EQ(60.0f, pCameraDef->m_fHorizFov);
    EXPECT_EQ(60.0f, pCameraDef->m_fVertFov);
    EXPECT_EQ(1.0f, pCameraDef->m_fNearZ);
    EXPECT_EQ(2.5f, pCameraDef->m_fFarZ);
    EXPECT_EQ(1u, pCameraDef->m_uiPerspective);
    EXPECT_EQ(m_pHero->GetDefinition(), pCameraDef->GetParent()); // kept with the actor's definition
    ExpectRow(pCameraDef->GetLocalMatrix()->vTran, 0.0f, 0.857f, -1.0f, "own camera");
    // The machines after loading: moving, and the default behaviour, which in
    // its first frame became the saved behaviour (WAIT); the hero is the player.
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(m_pHero, m_pRoom->m_services.GetPlayerActor());
    EXPECT_EQ(m_pHero, m_pRoom->m_services.GetControlledActor());
    // Facing the entity's +Z; with no navigation mesh neither gravity nor sticking to the floor.
    ExpectRow(m_pHero->Movement().GetFacing(), 0.0f, 0.0f, 1.0f, "facing");
    EXPECT_EQ(0u, m_pHero->GetGravity());
    EXPECT_EQ(0u, m_pHero->GetStickToFloor());
    EXPECT_EQ(0u, m_pHero->m_Physics.PhysicsCollision);
    // The game manager owns the actor: the script host's "GetActor" finds it in its instance list.
    VnManagerBase* pGame = m_pRoom->World().App().FindManagerByName("VnAdventureGameManager");
    ASSERT_NE(nullptr, pGame);
    bool bListed = false;
    for (VnNodeBase* p = pGame->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) bListed = bListed || p == m_pHero;
    EXPECT_TRUE(bListed);
    // Binding again makes no second camera and finds the same controller.
    VnNodeBase* pFirstCamera = m_pHero->m_ActorCamera.Get();
    m_pHero->BindSceneNodes();
    EXPECT_EQ(pFirstCamera, m_pHero->m_ActorCamera.Get());
    EXPECT_EQ(m_pRoom->Find("HeroController:0"), m_pHero->m_AnimController.Get());
}

// Teetering on an edge stops the walk's depth and its root motion for the teeter's animation; when it ends (here at
// once: the figure has no "_TeeterOnEdge") the root motion is as it was before, and the walk is back on top.
TEST_F(ActorRoom, TeeteringOnAnEdgeGivesTheRootMotionBackAsItWas)
{
    for (uint32_t uiMotion : {1u, 0u}) {
        m_pHero->m_ActionMachine.UnwindAll();
        m_pHero->m_ActionMachine.Push(ACTION_MOVING);
        m_pHero->SetAnimMotion(uiMotion);
        m_pHero->Movement().SetAnimDepth(0.6f);
        m_pHero->m_ActionMachine.Switch(ACTION_WOBBLE_FRONT, ACTOR_SWITCH_PUSH);
        EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId()) << uiMotion;
        EXPECT_EQ(uiMotion, m_pHero->GetAnimMotion());
        EXPECT_EQ(0.0f, m_pHero->Movement().GetAnimDepth()) << uiMotion;
    }
}

// Leaving stealth on the move (the target speed 0.1 m/s or more: no crouch to play) goes straight back to the walk:
// pushed above a walk (as a waiting actor's stealth is) it gives way to that walk, alone it becomes the walk.
TEST_F(ActorRoom, LeavingStealthOnTheMoveReturnsToTheWalkBelowOrBecomesTheWalk)
{
    ActorStateMachine& actions = m_pHero->m_ActionMachine;
    m_pHero->Movement().SetTargetSpeed(0.1f);
    ASSERT_EQ(1, actions.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
    actions.Switch(ACTION_STEALTH_TO_MOVE, ACTOR_SWITCH_PUSH);
    EXPECT_EQ(ACTION_MOVING, actions.TopId());
    EXPECT_EQ(1u, actions.GetDepth());
    actions.Switch(ACTION_STEALTH_TO_MOVE, ACTOR_SWITCH_CLEAR_AND_PUSH);
    EXPECT_EQ(ACTION_MOVING, actions.TopId());
    EXPECT_EQ(1u, actions.GetDepth());
}

// Standing with its facing a quarter turn to the side, a walk whose figure has no turn-on-the-spot animation forgets
// the turn at once: nothing is left chosen, and the actor's turn speed stays its own.
TEST_F(ActorRoom, AStandingTurnWithoutItsAnimationIsForgottenAtOnce)
{
    ASSERT_EQ(1, m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
    auto* pWalk = dynamic_cast<VnActorState_Action_MOVING*>(m_pHero->m_ActionMachine.GetTop());
    ASSERT_NE(nullptr, pWalk);
    ASSERT_EQ(1u, const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition())->TurnOnSpotAnimsEnabled);
    m_pHero->SetAnimMotion(1);
    m_pHero->SetTurnOnSpot(1);
    m_pHero->Movement().SetSpeed(0.0f);
    m_pHero->Movement().OverrideTurnSpeed(3.0f);
    const VnVector4 side = m_pHero->GetEntityWorldMatrix().vRowX;
    m_pHero->Movement().SetFacing(VnVector4(side.x, 0.0f, side.z, 0.0f));
    for (int i = 0; i < 2; ++i) {
        pWalk->Update();
        EXPECT_EQ(0, pWalk->m_iTurn) << i;
        EXPECT_EQ(0, pWalk->m_iChosen) << i;
    }
    EXPECT_EQ(3.0f, m_pHero->Movement().GetTurnSpeedOverride());
}

// While a turn on the spot plays, the walk holds still over the move's first quarter second, then fades the turn's
// weight out to the move's first second (1 - k^2, k = (t - 0.25) / 0.75: 8/9 at 0.5 s, 0.36 at 0.85 s) with the speed
// held to 1 m/s while the turn runs, and at a second stops the turn; a turn that has ended is forgotten. Idle for more
// than 0.1 s (not at 0.1 s), the actor stands whether the turn plays on or has ended.
TEST_F(ActorRoom, AStandingTurnHoldsTheWalkBackWhileItPlays)
{
    ASSERT_EQ(1, m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
    auto* pWalk = dynamic_cast<VnActorState_Action_MOVING*>(m_pHero->m_ActionMachine.GetTop());
    ASSERT_NE(nullptr, pWalk);
    m_pHero->SetAnimMotion(1);
    m_pHero->SetTurnOnSpot(1);
    struct Case
    {
        float fMoveTime, fIdleTime, fSpeed;
        uint32_t uiState, uiActive;
        float fSpeedAfter, fWeightAfter;
        uint32_t uiStateAfter;
        int32_t iTurnAfter;
    };
    const Case cases[] = {
        {0.1f, 0.0f, 3.0f, VN_AC_RUNNING, 1, 0.0f, 1.0f, VN_AC_RUNNING, 1},
        {0.25f, 0.0f, 3.0f, VN_AC_RUNNING, 1, 1.0f, 1.0f, VN_AC_RUNNING, 1}, // the hold over at 0.25 s: k = 0
        {0.5f, 0.0f, 3.0f, VN_AC_RUNNING, 1, 1.0f, 8.0f / 9.0f, VN_AC_RUNNING, 1},
        {0.85f, 0.0f, 3.0f, VN_AC_RUNNING, 1, 1.0f, 0.36f, VN_AC_RUNNING, 1}, // k = 0.8
        {0.5f, 0.0f, 0.6f, VN_AC_RUNNING, 1, 0.6f, 8.0f / 9.0f, VN_AC_RUNNING, 1},
        {0.5f, 0.0f, 3.0f, VN_AC_BLENDING_IN, 1, 3.0f, 8.0f / 9.0f, VN_AC_BLENDING_IN, 1},
        {1.0f, 0.0f, 3.0f, VN_AC_RUNNING, 1, 3.0f, 1.0f, VN_AC_STOP, 1},
        {0.5f, 0.0f, 3.0f, VN_AC_ENDED, 0, 3.0f, 1.0f, VN_AC_ENDED, 0},
        {0.5f, 0.1f, 3.0f, VN_AC_RUNNING, 1, 1.0f, 8.0f / 9.0f, VN_AC_RUNNING, 1},
        {0.5f, 0.11f, 3.0f, VN_AC_RUNNING, 1, 0.0f, 8.0f / 9.0f, VN_AC_RUNNING, 1},
        {1.0f, 0.5f, 3.0f, VN_AC_BLENDING_IN, 1, 0.0f, 1.0f, VN_AC_BLENDING_IN, 1},
        {0.5f, 0.11f, 3.0f, VN_AC_ENDED, 0, 0.0f, 1.0f, VN_AC_ENDED, 0},
    };
    for (const Case& c : cases) {
        VnAnimControllerState turn;
        turn.m_uiState = c.uiState;
        turn.m_uiActive = c.uiActive;
        pWalk->m_iTurn = pWalk->m_iChosen = 1;
        pWalk->m_pTurn = &turn;
        m_pHero->m_fMoveTime = c.fMoveTime;
        m_pHero->m_fIdleTime = c.fIdleTime;
        m_pHero->Movement().SetSpeed(c.fSpeed);
        m_pHero->Movement().SetSpeed(m_pHero->Movement().GetCurrentSpeed(), 2.0f);
        m_pHero->Movement().OverrideTurnSpeed(0.0f);
        pWalk->Update();
        EXPECT_NEAR(c.fSpeedAfter, m_pHero->Movement().GetCurrentSpeed(), 1e-6f)
            << c.fMoveTime << " " << c.fIdleTime << " " << c.fSpeed;
        EXPECT_NEAR(c.fWeightAfter, turn.m_fWeightScale, 1e-6f) << c.fMoveTime;
        EXPECT_EQ(c.uiStateAfter, turn.m_uiState) << c.fMoveTime;
        EXPECT_EQ(c.iTurnAfter, pWalk->m_iTurn) << c.fMoveTime;
        // The walk's own turning comes back once the turn is forgotten.
        EXPECT_EQ(c.iTurnAfter ? 0.0f : -1.0f, m_pHero->Movement().GetTurnSpeedOverride()) << c.fMoveTime;
        pWalk->m_pTurn = nullptr;
    }
}

TEST_F(ActorRoom, AnActiveCutSceneUnwindsTheMachinesToMovingAndWait)
{
    m_pHero->SetBehaviour("patrol");
    ASSERT_EQ(BEHAVIOUR_PATROL, m_pHero->m_BehaviourMachine.TopId());
    // A wait pushed over the patrol goes with it: the cut-scene leaves the wait alone on the stack.
    ASSERT_EQ(1, m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_PUSH));
    ASSERT_LE(2u, m_pHero->m_BehaviourMachine.GetDepth());
    // Half faded, and gone in her invisibility fade (0.5 s out: two steps of 0.25 s): the cut-scene shows her whole.
    m_pHero->SetEntityAlpha(0.3f);
    ASSERT_FLOAT_EQ(0.3f, m_pBody->m_Colours.ColourMul.w);
    m_pHero->Visibility().StartFading(1.0f, 1.0f, 0.5f, 0.5f);
    m_pHero->Visibility().Step(0.25f);
    m_pHero->Visibility().Step(0.25f);
    ASSERT_FLOAT_EQ(1.0f, m_pHero->Visibility().GetInvisibility());
    ASSERT_NEAR(0.1f, m_pHero->Visibility().GetVisibility(), 1e-6f);
    // Her head turned and the box in her focus: the cut-scene lets go of both.
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    pAnimator->SetChannelOverride(2, 1.0f, 0.0f, 0.0f, VnMatrix44::MakeIdentity(), 1);
    m_pHero->Perception().SetFocus(m_pBox, m_pBox);
    VnMessage start;
    start.SetTarget(m_pHero);
    start.SetText("StartActiveCutScene");
    start.Send();
    EXPECT_EQ(ACTOR_CUTSCENE_ACTIVE, m_pHero->GetCutscene());
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(1u, m_pHero->m_ActionMachine.GetDepth());
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(1u, m_pHero->m_BehaviourMachine.GetDepth());
    EXPECT_FALSE(m_pRoom->m_services.m_bDialogue);
    EXPECT_FLOAT_EQ(1.0f, m_pBody->m_Colours.ColourMul.w);
    EXPECT_EQ(0.0f, m_pHero->Visibility().GetInvisibility());
    EXPECT_EQ(1.0f, m_pHero->Visibility().GetVisibility());
    EXPECT_EQ(0.0f, pAnimator->GetOverride(2).m_fRotationWeight);
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusInteractable());
    VnMessage end;
    end.SetTarget(m_pHero);
    end.SetText("EndActiveCutScene");
    end.Send();
    EXPECT_EQ(ACTOR_CUTSCENE_NONE, m_pHero->GetCutscene());
    EXPECT_TRUE(m_pRoom->m_services.m_bDialogue);
    EXPECT_EQ(1, m_pRoom->m_services.m_iCameraResets);
}

// A bearing is measured from where the actor stands and the way it faces, in degrees, plus to its right: at
// (2, 0, 3) facing +z, a point at (4, 1, 5) is 45 degrees right, (-1, 0, 3) 90 left, (2, 0, 1) straight behind
// (180); turned to face +x there, (5, 0, 3) is ahead and (2, 0, 8) 90 left.
TEST_F(ActorRoom, ABearingIsMeasuredFromWhereTheActorStandsAndTheWayItFaces)
{
    struct Case
    {
        bool bFacingX;
        VnVector4 point;
        float fBearing;
    };
    const Case cases[] = {{false, VnVector4(4.0f, 1.0f, 5.0f, 0.0f), 45.0f},
                          {false, VnVector4(-1.0f, 0.0f, 3.0f, 0.0f), -90.0f},
                          {false, VnVector4(2.0f, 0.0f, 1.0f, 0.0f), 180.0f},
                          {true, VnVector4(5.0f, 0.0f, 3.0f, 0.0f), 0.0f},
                          {true, VnVector4(2.0f, 0.0f, 8.0f, 0.0f), -90.0f}};
    for (const Case& c : cases) {
        VnMatrix44 place = VnMatrix44::MakeIdentity();
        if (c.bFacingX) {
            place.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
            place.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
        }
        place.vTran = VnVector4(2.0f, 0.0f, 3.0f, 1.0f);
        ASSERT_NE(nullptr, m_pHero->PlaceAt(place));
        EXPECT_NEAR(c.fBearing,
                    std::fabs(m_pHero->GetBearingTo(c.point)) == 180.0f ? 180.0f : m_pHero->GetBearingTo(c.point),
                    1e-4f)
            << c.point.x << " " << c.point.z << " " << c.bFacingX;
    }
}

TEST_F(ActorRoom, BearingsAndTheWallsSlowDown)
{
    EXPECT_NEAR(0.0f, m_pHero->GetBearingTo(VnVector4(0.0f, 0.0f, 5.0f, 0.0f)), 1e-4f);
    EXPECT_NEAR(90.0f, m_pHero->GetBearingTo(VnVector4(5.0f, 3.0f, 0.0f, 0.0f)), 1e-4f);
    EXPECT_NEAR(-90.0f, m_pHero->GetBearingTo(VnVector4(-1.0f, 0.0f, 0.0f, 0.0f)), 1e-4f);
    // The player walking into a wall (its normal facing the hero) at 6 m/s:
    // with a 1.2 m start distance, a 0.8 m wall distance less the 0.5 m
    // capsule radius is 0.3 m, ratio 0.25, 6 x 0.25 = 1.5 m/s; at 0.6 m (0.1
    // m after the radius) 6 x 1/12 = 0.5, held at 0.75.
    m_pHero->SetBehaviour("pc");
    m_pHero->m_Physics.PhysicsCollision = 1;
    m_pHero->m_Physics.WallStartStopDistance = 1.2f;
    m_pHero->m_Physics.m_current.m_bHasWallPart = true;
    m_pHero->m_Physics.m_current.m_vWallNormal = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    const float afWall[][2] = {{0.8f, 1.5f}, {0.6f, 0.75f}, {2.0f, 6.0f}};
    for (const auto& row : afWall) {
        m_pHero->Movement().SetSpeed(6.0f);
        m_pHero->Movement().SetTargetSpeed(6.0f);
        m_pHero->m_Physics.m_current.m_fWallDistance = row[0];
        m_pHero->ApplySlowForWalls();
        EXPECT_NEAR(row[1], m_pHero->Movement().GetTargetSpeed(), 1e-5f) << row[0];
    }
    // The capsule's radius comes off only for a wall the hero faces (more than 45 degrees against it) that is not
    // ground (its normal's y under 0.7071); the slowed speed is held at the hero's maximum; no slowing in a cut-scene,
    // with the slowing switched off or for an actor the player does not control.
    struct Case
    {
        const char* pcWhat;
        VnVector4 normal;
        float fDistance, fMax;
        float fExpected;
        int32_t iAction = ACTION_MOVING;
    };
    const Case cases[] = {
        {"a wall beside", VnVector4(1.0f, 0.0f, 0.0f, 0.0f), 0.8f, 8.0f, 4.0f}, // 6 x 0.8 / 1.2
        {"a slope", VnVector4(0.0f, 0.75f, -0.6614378f, 0.0f), 0.8f, 8.0f, 4.0f},
        {"a wall 50 degrees off", VnVector4(0.7660444f, 0.0f, -0.6427876f, 0.0f), 0.8f, 8.0f, 4.0f},
        {"a wall 40 degrees off", VnVector4(0.6427876f, 0.0f, -0.7660444f, 0.0f), 0.8f, 8.0f, 1.5f},
        {"held at the maximum", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), 1.1f, 2.0f, 2.0f}, // 6 x 0.6 / 1.2 = 3
        {"cut-scene", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), 0.8f, 8.0f, 6.0f},
        {"switched off", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), 0.8f, 8.0f, 6.0f},
        {"waiting", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), 0.8f, 8.0f, 6.0f},
        // Only the walk (and the stagger forward) slow down: at rest the target speed is left as it is.
        {"resting", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), 0.8f, 8.0f, 6.0f, ACTION_RESTING},
    };
    const float fOwnMax = m_pHero->Movement().GetMaxSpeed();
    for (const Case& c : cases) {
        const std::string what = c.pcWhat;
        m_pHero->SetCutscene(what == "cut-scene" ? ACTOR_CUTSCENE_ACTIVE : ACTOR_CUTSCENE_NONE);
        m_pHero->SlowForWalls = what == "switched off" ? 0 : 1;
        m_pHero->m_BehaviourMachine.Switch(what == "waiting" ? BEHAVIOUR_WAIT : BEHAVIOUR_HUMANCONTROL,
                                           ACTOR_SWITCH_REPLACE);
        if (m_pHero->m_ActionMachine.TopId() != c.iAction)
            m_pHero->m_ActionMachine.Switch(c.iAction, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(c.iAction, m_pHero->m_ActionMachine.TopId()) << c.pcWhat;
        m_pHero->Movement().SetMaxSpeed(c.fMax);
        m_pHero->Movement().SetSpeed(6.0f);
        m_pHero->Movement().SetTargetSpeed(6.0f);
        m_pHero->m_Physics.m_current.m_vWallNormal = c.normal;
        m_pHero->m_Physics.m_current.m_fWallDistance = c.fDistance;
        m_pHero->ApplySlowForWalls();
        EXPECT_NEAR(c.fExpected, m_pHero->Movement().GetTargetSpeed(), 1e-5f) << c.pcWhat;
    }
    m_pHero->SetCutscene(ACTOR_CUTSCENE_NONE);
    m_pHero->Movement().SetMaxSpeed(fOwnMax);
}

TEST_F(ActorRoom, BadRecordsLeaveTheActorInertWithOneMessage)
{
    VnTestLogCapture log;
    // An actor whose entity is missing from the level, one on an entity
    // without a rig, and a definition whose behaviour and relationship are out of range.
    const char* pcLevel = R"(<VornicVistaProject>
    <D-VETM-VMDE><VnNodeName>Plain</VnNodeName></D-VETM-VMDE>
    <D-VAGM-VARD>
        <VnNodeName>Broken</VnNodeName>
        <VnDefActorNode>
            <m_uiRelationshipToHumanPlayer>00000009 </m_uiRelationshipToHumanPlayer>
            <StartUp_Behaviour>00000063 </StartUp_Behaviour>
        </VnDefActorNode>
    </D-VAGM-VARD>
    <I-VETM-VSEN>
        <VnNodeName>Plain:0</VnNodeName>
        <VnParent>VSCM-VSCN:ActorRoom</VnParent>
        <VnDefNodeName>Plain</VnDefNodeName>
    </I-VETM-VSEN>
    <I-VAGM-VARS>
        <VnNodeName>Lost:0</VnNodeName>
        <VnParent>VETM-VSEN:NoSuchEntity:0</VnParent>
        <VnDefNodeName>Broken</VnDefNodeName>
    </I-VAGM-VARS>
    <I-VAGM-VARS>
        <VnNodeName>Stiff:0</VnNodeName>
        <VnParent>VETM-VSEN:Plain:0</VnParent>
        <VnDefNodeName>Broken</VnDefNodeName>
    </I-VAGM-VARS>
</VornicVistaProject>)";
    VnNodeRef level = m_pRoom->LoadProject("Broken.vvp", pcLevel);
    m_pRoom->Scene()->PostLoadTree();
    auto* pStiff = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Stiff:0"));
    ASSERT_NE(nullptr, pStiff);
    EXPECT_EQ(-1, pStiff->m_iHeadChannel);
    EXPECT_FALSE(pStiff->m_AnimController);
    EXPECT_EQ(ACTOR_FRIEND, pStiff->m_uiRelationshipToHumanPlayer);
    EXPECT_EQ(BEHAVIOUR_DEFAULT, pStiff->Start_Behaviour);
    EXPECT_TRUE(log.Contains("Actor \"Stiff:0\": \"StartUp_Behaviour\" is 99, outside 0 to 25; the value is not taken"))
        << log.GetText();
    EXPECT_TRUE(log.Contains("Actor \"Stiff:0\": \"m_uiRelationshipToHumanPlayer\" is 9, outside 0 to 2"))
        << log.GetText();
    EXPECT_TRUE(log.Contains("Actor \"Stiff:0\": its entity has no animator; the head keeps still")) << log.GetText();
    // Frames, operations and a reset on both never fail; the lost actor does nothing.
    auto* pLost = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Lost:0"));
    for (VnSgActorNode* p : {pStiff, pLost}) {
        if (!p) continue;
        p->Update();
        p->SetBehaviour("guard");
        p->Face(1.0f);
        p->PlayAnim(m_pBox, 1.0f, 0.0f, 0.0f);
        p->TeleportToOrigin();
        p->Reset();
        p->Perception().UpdateLookAt(1.0f / 30.0f);
    }
    // The message of an animator-less entity is said once, however often the actor binds.
    pStiff->BindSceneNodes();
    pStiff->BindSceneNodes();
    size_t uiCount = 0;
    for (size_t at = log.GetText().find("has no animator"); at != std::string::npos;
         at = log.GetText().find("has no animator", at + 1))
        ++uiCount;
    EXPECT_EQ(1u, uiCount);
}

// A definition's top speed is taken from 0 to 1000 m/s, both ends included; anything else (past either end, not a
// number, infinite) is refused with a message naming the value, and the actor keeps the speed it had.
TEST_F(ActorRoom, ADefinitionsTopSpeedIsTakenFromZeroToAThousandMetresASecond)
{
    VnTNodeRef<VnDefActorNode> pDefinition(new VnDefActorNode());
    struct Case
    {
        float fGiven;
        float fKept;
        const char* pcSaid; // null: taken without a word
    };
    const Case cases[] = {
        {1000.0f, 1000.0f, nullptr},
        {0.0f, 0.0f, nullptr},
        {4.5f, 4.5f, nullptr},
        // the float just above 1000, printed as 1000
        {std::nextafter(1000.0f, 2000.0f), 4.5f, "\"MaxSpeedMps\" is 1000, outside 0 to 1000; the value is not taken"},
        {-0.001f, 4.5f, "\"MaxSpeedMps\" is -0.001, outside 0 to 1000"},
        {std::numeric_limits<float>::infinity(), 4.5f, "\"MaxSpeedMps\" is inf, outside 0 to 1000"},
        {std::nanf(""), 4.5f, "\"MaxSpeedMps\" is nan, outside 0 to 1000"},
    };
    for (const Case& c : cases) {
        VnTestLogCapture log;
        pDefinition->MaxSpeedMps = c.fGiven;
        m_pHero->ApplyDefinition(*pDefinition);
        EXPECT_EQ(c.fKept, m_pHero->Movement().GetMaxSpeed()) << c.fGiven;
        if (c.pcSaid)
            EXPECT_TRUE(log.Contains(c.pcSaid)) << log.GetText();
        else
            EXPECT_EQ(std::string::npos, log.GetText().find("MaxSpeedMps")) << log.GetText();
    }
}

TEST_F(ActorRoom, AnActorTakenOutOfTheSceneForgetsThePlayerAndToleratesCalls)
{
    VnNodeRef hold = m_pHero;
    m_pHero->Unlink(1, 1);
    m_pHero->OnDetachTree();
    m_pHero->Cleanup();
    EXPECT_EQ(nullptr, m_pRoom->m_services.GetPlayerActor());
    EXPECT_EQ(nullptr, m_pRoom->m_services.GetControlledActor());
    EXPECT_EQ(nullptr, m_pHero->GetParent());
    m_pHero->SetBehaviour("wait");
    m_pHero->Update();
    m_pHero->Perception().PickInteractFocus();
    m_pHero->StopAnim(0.5f);
    // Its entity is no longer its to move.
    EXPECT_EQ(nullptr, m_pHero->m_Entity.Get());
    EXPECT_EQ(nullptr, m_pHero->PlaceAt(VnMatrix44::MakeIdentity()));
    ExpectRow(m_pBody->GetWorldMatrix(0).vTran, 0.0f, 0.0f, 0.0f, "the entity stays");
}

// A level unloaded under a held actor takes the figure's blocks with it: the
// actor's list of entities counts them, so reading it (as a reset or the
// Kroval's colours do) never reaches a freed block, and leaving lets them go.
TEST_F(ActorRoom, TheEntitiesTheActorListsStayReadableUntilItLetsThemGo)
{
    VnNodeBase* pBlock = nullptr;
    {
        VnTNodeRef<VnSgEntityNode> block(new VnSgEntityNode());
        m_pBody->AddChild(block.Get());
        pBlock = block.Get();
        m_pHero->BindSceneNodes();
        ASSERT_EQ(2u, m_pHero->Visibility().GetEntityCount());
        EXPECT_EQ(pBlock, m_pHero->Visibility().GetEntity(1));
        // The level goes: the block is unlinked and the last outside count dropped.
        block->Unlink(1, 1);
    }
    ASSERT_EQ(2u, m_pHero->Visibility().GetEntityCount());
    m_pHero->Visibility().GetEntity(1)->m_Colours.EnableGlow = 1;
    EXPECT_EQ(1u, pBlock->GetRefCount());
    // The next reading of the figure no longer finds the block.
    m_pHero->Reset();
    ASSERT_EQ(1u, m_pHero->Visibility().GetEntityCount());
    EXPECT_EQ(m_pBody, m_pHero->Visibility().GetEntity(0));
}

// The figure's entities are listed depth first with the children in their order, past nodes that are not entities:
// the body, then its first child A and A's child, then the entity under a plain transform, then the last child B.
TEST_F(ActorRoom, TheFiguresEntitiesAreListedDepthFirstInTheirOrder)
{
    VnTNodeRef<VnSgEntityNode> a(new VnSgEntityNode()), aBelow(new VnSgEntityNode()), tBelow(new VnSgEntityNode()),
        b(new VnSgEntityNode());
    VnTNodeRef<VnSgTransformNode> t(new VnSgTransformNode());
    m_pBody->AddChild(a.Get());
    a->AddChild(aBelow.Get());
    m_pBody->AddChild(t.Get());
    t->AddChild(tBelow.Get());
    m_pBody->AddChild(b.Get());
    m_pHero->Visibility().CollectEntities(m_pBody);
    const VnSgEntityNode* const expected[] = {m_pBody, a.Get(), aBelow.Get(), tBelow.Get(), b.Get()};
    ASSERT_EQ(5u, m_pHero->Visibility().GetEntityCount());
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(expected[i], m_pHero->Visibility().GetEntity(i)) << i;
}

// A calm actor that can turn on the spot, standing (0.05 m/s at the most), leaves the turn to the turn's animation;
// alerted, without turns on the spot, or moving faster (0.06 m/s), its own turning takes it toward its facing (a
// quarter turn to the side here).
TEST_F(ActorRoom, OnlyACalmActorLeavesItsStandingTurnToTheAnimation)
{
    ASSERT_EQ(1, m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
    ASSERT_EQ(1u, const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition())->TurnOnSpotAnimsEnabled);
    ASSERT_GE(m_pHero->m_iMoveStateIndex, 0);
    ASSERT_TRUE(m_pHero->m_AnimController);
    struct Case
    {
        uint32_t uiAlert, uiTurnOnSpot;
        float fSpeed;
        bool bTurns;
    };
    for (const Case& c : {Case{ACTOR_ALERT_GREEN, 1, 0.0f, false}, Case{ACTOR_ALERT_GREEN, 1, 0.05f, false},
                          Case{ACTOR_ALERT_GREEN, 1, 0.06f, true}, Case{ACTOR_ALERT_AMBER, 1, 0.0f, true},
                          Case{ACTOR_ALERT_RED, 1, 0.0f, true}, Case{ACTOR_ALERT_GREEN, 0, 0.0f, true}}) {
        m_pHero->PlaceAt(VnMatrix44::MakeIdentity());
        m_pHero->SetAnimMotion(1);
        m_pHero->SetTurnOnSpot(c.uiTurnOnSpot);
        m_pHero->AI().SetAlertLevelQuietly(c.uiAlert);
        m_pHero->Movement().SetSpeed(c.fSpeed);
        m_pHero->Movement().OverrideTurnSpeed(3.0f);
        m_pHero->Movement().SetFacing(VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
        m_pHero->Movement().TurnToFacing();
        const VnVector4 forward = m_pHero->GetEntityTransform()->GetLocalMatrix()->vRowZ;
        if (c.bTurns)
            EXPECT_GT(forward.x, 0.01f) << c.uiAlert << c.uiTurnOnSpot << " " << c.fSpeed;
        else
            EXPECT_EQ(0.0f, forward.x) << c.uiAlert << c.uiTurnOnSpot << " " << c.fSpeed;
    }
    m_pHero->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
}

// Root motion shorter than the speed asks is made up along the animation's own step where the figure allows sliding:
// a step of 1 cm at 3 m/s becomes 3 m/s x the frame time; without sliding the step stays 1 cm, and a step already
// long enough is kept.
TEST_F(ActorRoom, RootMotionShortOfTheSpeedSlidesTheRestAlongItsStepWhereAllowed)
{
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    auto* pDefinition = const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition());
    const float fDt = VnGetFrameDeltaTime();
    ASSERT_GT(fDt, 0.0f);
    struct Case
    {
        uint32_t uiSliding;
        float fStep, fExpected;
    };
    for (const Case& c : {Case{1, 0.01f, 3.0f * fDt}, Case{0, 0.01f, 0.01f}, Case{1, 0.5f, 0.5f}}) {
        pDefinition->AnimMotionAllowSliding = c.uiSliding;
        m_pHero->SetAnimMotion(1);
        m_pHero->Movement().SetSpeed(3.0f);
        m_pHero->Movement().StartFrame();
        pAnimator->m_vRootTranslationDelta = VnVector4(0.0f, 0.0f, c.fStep, 0.0f);
        pAnimator->m_qRootRotationDelta = VnQuaternion::MakeIdentity();
        m_pHero->Movement().ComputeStep();
        const VnVector4 forward = m_pHero->GetForward();
        const VnVector4& d = m_pHero->Movement().GetMotionDelta();
        EXPECT_NEAR(c.fExpected, std::sqrt(d.LengthSq3()), 1e-5f) << c.uiSliding << " " << c.fStep;
        EXPECT_NEAR(c.fExpected, d.Dot3(forward), 1e-5f) << c.uiSliding << " " << c.fStep;
    }
    pDefinition->AnimMotionAllowSliding = 0;
    pAnimator->m_vRootTranslationDelta = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
}

// Standing idle is the walk's state at rest: at depth 0 only.
TEST_F(ActorRoom, StandingIdleIsTheWalksStateAtDepthZeroOnly)
{
    VnAnimControllerState* pHead = m_pHero->GetAnimController()->GetActiveHead();
    ASSERT_NE(nullptr, pHead);
    ASSERT_NE(nullptr, std::strstr(pHead->m_pDefinition->GetName(), "_Move"));
    for (const auto& [fDepth, iIdle] : {std::pair{0.0f, 1}, std::pair{0.5f, 0}, std::pair{1.0f, 0}}) {
        pHead->m_fDepth = fDepth;
        EXPECT_EQ(iIdle, m_pHero->AI().IsStandingIdle()) << fDepth;
    }
    pHead->m_fDepth = 0.0f;
}

// A reset (a level restarted) puts back what the level gave the actor and forgets what play made of it: the saved
// behaviour is the start behaviour, both machines are empty, no cut-scene, fully visible with the definition's
// invisibility, the falls and motion forgotten; its perception green, unwatched, out of stealth areas with a full
// stealth level, the stealth music on, a minute out of stealth areas, no targets, the follow distance its own and the
// speeds 0 to 6 m/s.
TEST_F(ActorRoom, AResetPutsBackWhatTheLevelGaveAndForgetsWhatPlayMade)
{
    VnActorAIManager& ai = m_pHero->AI();
    VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(1.0f, 0.0f, 1.0f);
    m_pHero->Start_Behaviour = BEHAVIOUR_GUARD;
    m_pHero->SaveGame_Behaviour = BEHAVIOUR_FOLLOW;
    m_pHero->SetCutscene(ACTOR_CUTSCENE_ACTIVE);
    m_pHero->Visibility().SetVisibility(0.25f);
    m_pHero->Visibility().SetStartInvisibility(0.5f);
    m_pHero->Visibility().SetInvisibility(0.75f);
    m_pHero->Movement().SetFalling(2.0f);
    m_pHero->SetAnimMotion(0);
    m_pHero->Movement().OverrideTurnSpeed(3.0f);
    m_pHero->SetCurrentActorType(ACTOR_NPC);
    ai.SetAlertLevelQuietly(ACTOR_ALERT_RED);
    ai.SetSensorsActive(1);
    ai.SetStealth(1);
    ai.SetStealthArea(1);
    ai.SetLastEnemyAlert(ACTOR_ALERT_AMBER);
    ai.SetMoveWalls(1);
    ai.SetMoveDuration(4.0f);
    ai.SetStealthLevel(0.25f);
    ai.SetStealthMusic(0);
    ai.SetStealthAreaTime(3.0f);
    ai.SetSavedTarget(point.Get());
    ai.SetSpline(point.Get());
    ai.SetFocus(point.Get());
    ai.SetAim(point.Get());
    m_pHero->Perception().Sensors()[0].m_fLevel = 1.5f;
    m_pHero->Perception().Sensors()[0].m_detected = m_pHero;
    const float fOwnFollow = ai.FollowDistance();
    ai.SetFollowDistance(fOwnFollow + 7.0f);
    ai.SetSpeedLimits(1.0f, 2.0f);
    m_pHero->m_ControlInput.MoveDirection = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    m_pHero->m_PrevControlInput.MoveDirection = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    m_pHero->Movement().SetPlacedPosition(VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
    m_pHero->SetCallback(point.Get(), "OnAnimDone");
    m_pBody->m_Colours.EnableGlow = 1;
    m_pBody->m_Colours.GlowColourAdd = VnVector4(1.0f, 0.0f, 0.0f, 0.5f);
    m_pHero->m_Physics.PhysicsCollision = 0;
    m_pHero->m_Physics.PhysicsResponse = 0;
    ASSERT_TRUE(m_pHero->m_ActorCamera);
    m_pHero->Reset();
    // The body's switches are on again for the level's next start.
    EXPECT_EQ(1u, m_pHero->m_Physics.PhysicsCollision);
    EXPECT_EQ(1u, m_pHero->m_Physics.PhysicsResponse);
    // The controls, the placed position, the callback, the figure's glow and the actor's own camera are gone.
    EXPECT_EQ(0.0f, m_pHero->m_ControlInput.MoveDirection.z);
    EXPECT_EQ(0.0f, m_pHero->m_PrevControlInput.MoveDirection.z);
    ExpectRow(m_pHero->Movement().GetPlacedPosition(), 0.0f, 0.0f, 0.0f, "placed position");
    EXPECT_FALSE(m_pHero->m_animCallback);
    EXPECT_EQ(0u, m_pBody->m_Colours.EnableGlow);
    EXPECT_EQ(0.0f, m_pBody->m_Colours.GlowColourAdd.w);
    EXPECT_FALSE(m_pHero->m_ActorCamera);
    EXPECT_EQ(BEHAVIOUR_GUARD, m_pHero->SaveGame_Behaviour);
    EXPECT_EQ(0u, m_pHero->m_BehaviourMachine.GetDepth());
    EXPECT_EQ(0u, m_pHero->m_ActionMachine.GetDepth());
    EXPECT_EQ(ACTOR_CUTSCENE_NONE, m_pHero->GetCutscene());
    EXPECT_EQ(1.0f, m_pHero->Visibility().GetVisibility());
    EXPECT_EQ(0.5f, m_pHero->Visibility().GetInvisibility());
    EXPECT_EQ(0u, m_pHero->Movement().IsFalling());
    EXPECT_EQ(0.0f, m_pHero->Movement().GetFallTime());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion());
    EXPECT_EQ(-1.0f, m_pHero->Movement().GetTurnSpeedOverride());
    EXPECT_EQ(m_pHero->m_ActorType, m_pHero->GetCurrentActorType());
    EXPECT_EQ(ACTOR_HUMAN_CONTROLLED, m_pHero->GetCurrentActorType());
    EXPECT_EQ(ACTOR_ALERT_GREEN, ai.AlertLevel());
    EXPECT_EQ(0u, ai.SensorsActive());
    EXPECT_EQ(0u, ai.Stealth());
    EXPECT_EQ(0u, ai.StealthArea());
    EXPECT_EQ(ACTOR_ALERT_GREEN, ai.LastEnemyAlert());
    EXPECT_EQ(0u, ai.MoveWalls());
    EXPECT_EQ(0.0f, ai.MoveDuration());
    EXPECT_EQ(1.0f, ai.StealthLevel());
    EXPECT_EQ(1u, ai.StealthMusic());
    EXPECT_EQ(60.0f, ai.StealthAreaTime());
    for (const VnNodeBase* p : {ai.SavedTarget(), ai.Spline(), ai.Focus(), ai.Aim()}) EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0.0f, m_pHero->Perception().Sensors()[0].m_fLevel);
    EXPECT_EQ(nullptr, m_pHero->Perception().Sensors()[0].m_detected.Get());
    EXPECT_EQ(fOwnFollow, ai.SavedFollowDistance());
    EXPECT_EQ(0.0f, ai.MinSpeed());
    EXPECT_EQ(6.0f, ai.MaxSpeed());
}

// Each frame of the player's actor: the HUD shows the stealth icon while it is in a stealth area and the highest
// alert the game reports; the behaviour on top is published; a focus or aim target that is switched off is let go,
// one switched on kept. Another actor (an NPC) tells the HUD nothing.
TEST_F(ActorRoom, EachFrameThePlayerTellsTheHudAndLetsGoOfTargetsSwitchedOff)
{
    VnTestActorServices& services = m_pRoom->m_services;
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    services.m_iHighestAlert = 2;
    for (uint32_t uiArea : {1u, 0u}) {
        m_pHero->AI().SetStealthArea(uiArea);
        services.m_iStealthIcon = -1;
        services.m_iHudAlert = -1;
        m_pRoom->Frame();
        EXPECT_EQ(static_cast<int>(uiArea), services.m_iStealthIcon);
        EXPECT_EQ(2, services.m_iHudAlert);
        EXPECT_EQ(BEHAVIOUR_HUMANCONTROL, m_pHero->Current_Behaviour);
    }
    VnTNodeRef<VnSgTransformNode> on = VnTestPointNode(0.0f, 1.7f, 2.0f), off = VnTestPointNode(0.0f, 1.7f, 2.0f);
    on->SetBaseFlagBits(VN_BF_ENABLED);
    off->ClearBaseFlagBits(VN_BF_ENABLED);
    for (const auto& [pFocus, pAim] : {std::pair{on.Get(), off.Get()}, std::pair{off.Get(), on.Get()}}) {
        m_pHero->AI().SetFocus(pFocus);
        m_pHero->AI().SetAim(pAim);
        m_pRoom->Frame();
        EXPECT_EQ(pFocus == on.Get() ? on.Get() : nullptr, m_pHero->AI().Focus());
        EXPECT_EQ(pAim == on.Get() ? on.Get() : nullptr, m_pHero->AI().Aim());
    }
    m_pHero->AI().ClearFocus();
    m_pHero->AI().ClearAim();
    // An NPC: nothing to the HUD.
    m_pHero->SetCurrentActorType(ACTOR_NPC);
    services.m_iStealthIcon = -1;
    services.m_iHudAlert = -1;
    m_pRoom->Frame();
    EXPECT_EQ(-1, services.m_iStealthIcon);
    EXPECT_EQ(-1, services.m_iHudAlert);
}

// A dialogue event goes to the node tagged "lua_dialogue" (in any case) below the actor, searched depth first: a
// node tagged otherwise is passed over, and the tagged one below it is found.
TEST_F(ActorRoom, ADialogueEventGoesToTheNodeTaggedForDialogueBelowTheActor)
{
    VnTNodeRef<VnSgNode> other(new VnSgNode()), script(new VnSgNode());
    other->SetName("Props");
    other->SetTag("lua_props");
    script->SetTag("LUA_Dialogue");
    m_pHero->AddChild(other.Get());
    other->AddChild(script.Get());
    auto& calls = m_pRoom->m_services.m_scriptCalls;
    calls.clear();
    VnSgActorNode::TriggerDialogue(m_pHero, "Hello", true);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("Props Hello", calls[0]);
}

// transform.
TEST_F(ActorRoom, AnActorWithoutAnEntityIsPlacedAndReadThroughTheNodesAboveIt)
{
    VnTNodeRef<VnSgActorNode> bare(new VnSgActorNode());
    EXPECT_EQ(nullptr, bare->GetTransform());
    VnMatrix44 world = VnMatrix44::MakeIdentity();
    world.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    world.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    world.vTran = VnVector4(3.0f, 0.5f, -2.0f, 1.0f);
    EXPECT_EQ(nullptr, bare->PlaceAt(world));
    m_pBox->AddChild(bare.Get());
    ASSERT_EQ(nullptr, bare->GetEntityTransform());
    EXPECT_EQ(m_pBox, bare->GetTransform());
    const VnMatrix44* pPlaced = bare->PlaceAt(world);
    EXPECT_EQ(m_pBox->GetLocalMatrix(), pPlaced);
    ExpectRow(m_pBox->GetLocalMatrix()->vTran, 3.0f, 0.5f, -2.0f, "box placed");
    ExpectRow(m_pBox->GetLocalMatrix()->vRowZ, 1.0f, 0.0f, 0.0f, "box turned");
    bare->Unlink(1, 1);
    // Below a plain node below the box: the box is still the nearest transform.
    VnTNodeRef<VnSgNode> plain(new VnSgNode());
    m_pBox->AddChild(plain.Get());
    plain->AddChild(bare.Get());
    EXPECT_EQ(m_pBox, bare->GetTransform());
    bare->Unlink(1, 1);
    // Below a plain transform that is no entity, under a plain node: the transform, and no place to set.
    VnTNodeRef<VnSgNode> top(new VnSgNode());
    VnTNodeRef<VnSgTransformNode> joint(new VnSgTransformNode());
    top->AddChild(joint.Get());
    VnTNodeRef<VnSgNode> between(new VnSgNode());
    joint->AddChild(between.Get());
    between->AddChild(bare.Get());
    EXPECT_EQ(joint.Get(), bare->GetTransform());
    const VnMatrix44 before = *joint->GetLocalMatrix();
    EXPECT_EQ(nullptr, bare->PlaceAt(world));
    EXPECT_EQ(before.vTran.x, joint->GetLocalMatrix()->vTran.x);
    bare->Unlink(1, 1);
}

// An actor node made with no definition and put on an entity binds to it and is updated with the scene: it has no
// ground settings to move by, so the box it sits on stays at its place (0, 0.5, 1.2) and nothing is read from a
// definition it does not have.
TEST_F(ActorRoom, AnActorWithoutADefinitionOnAnEntityLeavesItWhereItIs)
{
    VnTNodeRef<VnSgActorNode> bare(new VnSgActorNode());
    m_pBox->AddChild(bare.Get());
    bare->OnPostLoad();
    ASSERT_EQ(m_pBox, bare->GetEntityTransform());
    for (int i = 0; i < 3; ++i) {
        bare->Update();
        m_pRoom->Frame();
    }
    ExpectRow(m_pBox->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran, 0.0f, 0.5f, 1.2f, "box");
}
