// The actor's ledge moves and climbs: the walk's or the creep's animation, root motion held and the
// switches given back after, the slide to the start, the answer to pushes, and the climb's facing,
// fit along the wall and carry by the share of its slide.
#include "tests/game/actors/actor_actions_fixture.h"

// A climb or a drop plays the walk's animation over the walk ("_ClimbUp1m", "_ClimbDown1m") and the creep's over the
// creep ("_CreepToClimbUp1m", "_CreepToClimbDown1m"); over any other action, none.
TEST(ActorActions, ALedgeMovePlaysTheWalksOrTheCreepsAnimationByTheActionBelow)
{
    const auto pRoom = RoomWithStates({"ClimbUp1m", "CreepToClimbUp1m", "ClimbDown1m", "CreepToClimbDown1m"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    VnActorState_Action_MOVING walk;
    VnActorState_Action_STEALTH creep;
    VnActorState_Action_RESTING rest;
    struct Case
    {
        VnActorStateBase* pBelow;
        const char* pcClimb;
        const char* pcDrop;
    };
    const Case cases[] = {{&walk, "Hero_ClimbUp1m", "Hero_ClimbDown1m"},
                          {&creep, "Hero_CreepToClimbUp1m", "Hero_CreepToClimbDown1m"},
                          {&rest, nullptr, nullptr}};
    auto name = [](const VnAnimControllerState* p) -> std::string {
        return p && p->m_pDefinition ? p->m_pDefinition->GetName() : "none";
    };
    for (const Case& c : cases) {
        VnActorState_Action_CLIMB_1M climb;
        climb.m_pNext = c.pBelow;
        climb.StartClimb(*pHero);
        EXPECT_EQ(c.pcClimb ? c.pcClimb : "none", name(climb.m_Move.m_pRecord)) << c.pBelow->GetName();
        VnActorState_Action_DROP_1M drop;
        drop.m_pNext = c.pBelow;
        drop.StartDrop(*pHero);
        EXPECT_EQ(c.pcDrop ? c.pcDrop : "none", name(drop.m_Move.m_pRecord)) << c.pBelow->GetName();
    }
}

// While a climb's or a drop's animation (here a one-second stand) plays, the move holds the actor to its root
// motion: anim motion on, no turn on the spot for the climb, no answer to pushes, no sticking to the floor, no
// gravity, no target speed (the drop also keeps its facing and moves nowhere); the frame after the animation's last
// (30 frames of 1/30 s), the move ends, every switch comes back as it was (all on, or all off) and the walk is on top
// again. The climb's animation runs from the second frame; the drop, which leaves what the controller had queued,
// runs from the third. The actor stands where the move starts (slide 0): 0.5 m (its radius) before a 1 m wall facing
// it, or on a 1 m ledge.
TEST(ActorActions, ALedgeMovesAnimationHoldsTheActorToItsRootMotionAndGivesTheSwitchesBackAfter)
{
    const auto pRoom = RoomWithStates({"ClimbUp1m", "ClimbDown1m"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    ASSERT_EQ(0.5f, pHero->m_Physics.m_fCapsuleRadius);
    pHero->m_BehaviourMachine.UnwindAll(); // the moves alone write the motion values
    VnCollisionTriangle part;
    struct Case
    {
        int32_t iAction;
        int iFirst; // the first frame of the animation running
        float fHeroZ;
        VnVector4 rowX, rowZ, frameAt;
        uint32_t uiSwitches; // the four switches before the move, and after it
    };
    const VnVector4 climbX(-1.0f, 0.0f, 0.0f, 0.0f), climbZ(0.0f, 0.0f, -1.0f, 0.0f), climbAt(0.0f, 0.5f, 0.0f, 1.0f);
    const VnVector4 dropX(1.0f, 0.0f, 0.0f, 0.0f), dropZ(0.0f, 0.0f, 1.0f, 0.0f), dropAt(0.0f, -0.5f, 0.5f, 1.0f);
    const Case cases[] = {
        {ACTION_CLIMB_1M, 2, -0.5f, climbX, climbZ, climbAt, 1u},
        {ACTION_DROP_1M, 3, 0.0f, dropX, dropZ, dropAt, 1u},
        {ACTION_CLIMB_1M, 2, -0.5f, climbX, climbZ, climbAt, 0u},
        {ACTION_DROP_1M, 3, 0.0f, dropX, dropZ, dropAt, 0u},
    };
    for (const Case& c : cases) {
        GiveLedgeFrame(pHero, part, c.fHeroZ, c.rowX, c.rowZ, c.frameAt);
        pHero->SetAnimMotion(c.uiSwitches);
        pHero->SetTurnOnSpot(c.uiSwitches);
        pHero->SetStickToFloor(c.uiSwitches);
        pHero->SetGravity(c.uiSwitches);
        pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        pHero->m_ActionMachine.Switch(c.iAction, ACTOR_SWITCH_PUSH);
        ASSERT_EQ(c.iAction, pHero->m_ActionMachine.TopId());
        for (int i = 1; i <= c.iFirst + 30; ++i) {
            pHero->Movement().SetTargetSpeed(2.0f);
            pHero->Movement().SetMoveDirection(VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
            if (c.iAction == ACTION_DROP_1M) pHero->Movement().SetFacing(VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
            pRoom->Frame();
            if (i < c.iFirst || i >= c.iFirst + 30) continue;
            ASSERT_EQ(c.iAction, pHero->m_ActionMachine.TopId()) << i;
            EXPECT_EQ(1u, pHero->GetAnimMotion()) << c.iAction << " " << i;
            EXPECT_EQ(0u, pHero->m_Physics.PhysicsResponse) << c.iAction << " " << i;
            EXPECT_EQ(0u, pHero->GetStickToFloor()) << c.iAction << " " << i;
            EXPECT_EQ(0u, pHero->GetGravity()) << c.iAction << " " << i;
            EXPECT_EQ(0.0f, pHero->Movement().GetTargetSpeed()) << c.iAction << " " << i;
            if (c.iAction == ACTION_CLIMB_1M) {
                EXPECT_EQ(0u, pHero->GetTurnOnSpot()) << i;
            } else {
                EXPECT_EQ(0.0f, pHero->Movement().GetMoveDirection().x) << i;
                EXPECT_EQ(1.0f, pHero->Movement().GetFacing().z) << i;
            }
        }
        EXPECT_EQ(ACTION_MOVING, pHero->m_ActionMachine.TopId()) << c.iAction;
        EXPECT_EQ(0.0f, pHero->Movement().GetTargetSpeed()) << c.iAction;
        if (c.iAction == ACTION_DROP_1M) {
            EXPECT_EQ(0.0f, pHero->Movement().GetMoveDirection().x);
        }
        EXPECT_EQ(c.uiSwitches, pHero->GetAnimMotion()) << c.iAction;
        EXPECT_EQ(c.uiSwitches, pHero->GetTurnOnSpot()) << c.iAction;
        EXPECT_EQ(c.uiSwitches, pHero->GetStickToFloor()) << c.iAction;
        EXPECT_EQ(c.uiSwitches, pHero->GetGravity()) << c.iAction;
    }
}

// A climb cleared while its animation still blends in (0.5 s, the controller's next state, not yet its head) stops
// that animation: it blends out and ends within a few frames, and the walk's animation stays the head. Cleared after
// the blend (the animation is the head), the climb leaves it running for the controller to fade. The hero stands where
// the climb starts, 0.5 m before a 1 m wall facing it, so the animation is asked for on the first frame and starts
// blending on it.
TEST(ActorActions, AClimbClearedWhileItsAnimationBlendsInStopsThatAnimation)
{
    const auto pRoom = RoomWithStates({"ClimbUp1m"}, "0.5");
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    VnSgAnimControllerNode* pController = pHero->GetAnimController();
    ASSERT_NE(nullptr, pController);
    pHero->m_BehaviourMachine.UnwindAll();
    VnCollisionTriangle part;
    struct Case
    {
        int iFrames;      // frames from the climb's start to its clearing
        uint32_t uiState; // the animation's state just before the clearing
        bool bStopped;    // ended (idle) five frames after the clearing
    };
    // Frames of 1/30 s: after frame k its weight is (k - 1)/15 + 0.01, whole from frame 16.
    const Case cases[] = {{1, VN_AC_BLENDING_IN, true}, {15, VN_AC_BLENDING_IN, true}, {16, VN_AC_RUNNING, false}};
    for (const Case& c : cases) {
        GiveLedgeFrame(pHero, part, -0.5f, VnVector4(-1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, -1.0f, 0.0f),
                       VnVector4(0.0f, 0.5f, 0.0f, 1.0f));
        pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
        auto* pClimb = static_cast<VnActorState_Action_CLIMB_1M*>(pHero->m_ActionMachine.GetTop());
        ASSERT_EQ(ACTION_CLIMB_1M, pClimb->GetId());
        for (int i = 0; i < c.iFrames; ++i) pRoom->Frame();
        VnAnimControllerState* pRecord = pClimb->m_Move.m_pRecord;
        ASSERT_NE(nullptr, pRecord) << c.iFrames;
        ASSERT_EQ(ACTION_CLIMB_1M, pHero->m_ActionMachine.TopId()) << c.iFrames;
        ASSERT_EQ(c.uiState, pRecord->m_uiState) << c.iFrames;
        EXPECT_EQ(c.uiState == VN_AC_BLENDING_IN, pController->GetNextState() == pRecord) << c.iFrames;
        const VnAnimControllerState* pHead = pController->GetActiveHead();
        ASSERT_NE(nullptr, pHead);
        pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        EXPECT_EQ(c.bStopped ? VN_AC_STOP : VN_AC_RUNNING, pRecord->m_uiState) << c.iFrames;
        for (int i = 0; i < 5; ++i) pRoom->Frame();
        if (c.bStopped) {
            EXPECT_EQ(VN_AC_IDLE, pRecord->m_uiState) << c.iFrames;
            EXPECT_EQ(nullptr, pController->GetNextState()) << c.iFrames;
            EXPECT_EQ(pHead, pController->GetActiveHead()) << c.iFrames;
        }
        for (int i = 0; i < 40; ++i) pRoom->Frame(); // the climb's animation played out before the next row
    }
}

// A climb turns the actor to face its ledge: the level part of the ledge's facing row reversed, made unit, with the
// up row upright and the first row up x forward. A ledge facing (nearly) straight up has no level heading to give:
// with a level part of 2^-20 (under a millionth) the actor keeps the rows and the facing it had (+X here); from 2^-19
// it turns, as far as such a ledge leans. The climb plays no animation here (nothing below it).
TEST(ActorActions, AClimbFacesTheLedgeAndKeepsItsHeadingWhereTheLedgeFacesStraightUp)
{
    const auto pRoom = RoomWithStates({"ClimbUp1m"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    pHero->m_BehaviourMachine.UnwindAll();
    const float fBelow = 9.5367432e-7f, fAbove = 1.9073486e-6f; // 2^-20, 2^-19
    struct Case
    {
        const char* pcWhat;
        VnVector4 ledgeZ;     // the ledge frame's facing row
        VnVector4 rowZ, rowX; // the actor's rows after the climb's start
    };
    const VnVector4 keptZ(1.0f, 0.0f, 0.0f, 0.0f), keptX(0.0f, 0.0f, -1.0f, 0.0f);
    const Case cases[] = {
        {"level, facing +Z", VnVector4(0.0f, 0.0f, 1.0f, 0.0f), VnVector4(0.0f, 0.0f, -1.0f, 0.0f),
         VnVector4(-1.0f, 0.0f, 0.0f, 0.0f)},
        {"leaning (0, 0.6, 0.8)", VnVector4(0.0f, 0.6f, 0.8f, 0.0f), VnVector4(0.0f, 0.0f, -1.0f, 0.0f),
         VnVector4(-1.0f, 0.0f, 0.0f, 0.0f)},
        {"straight up", VnVector4(0.0f, 1.0f, 0.0f, 0.0f), keptZ, keptX},
        {"level part 2^-20", VnVector4(fBelow, 1.0f, 0.0f, 0.0f), keptZ, keptX},
        {"level part 2^-19", VnVector4(fAbove, 1.0f, 0.0f, 0.0f), VnVector4(-1.0f, 0.0f, 0.0f, 0.0f),
         VnVector4(0.0f, 0.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        VnSgTransformNode* pEntity = pHero->GetEntityTransform();
        VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit();
        *pLocal = VnMatrix44::MakeIdentity();
        pLocal->vRowX = keptX;
        pLocal->vRowZ = keptZ;
        pEntity->MarkTransformTreeChanged(pEntity, nullptr);
        pEntity->SyncWorldMatrixBuffers();
        pHero->Movement().SetFacing(keptZ);
        VnActorState_Action_CLIMB_1M climb;
        climb.m_Move.m_Ledge.vRowZ = c.ledgeZ;
        climb.m_Move.m_vPoint = VnVector4(0.0f, 1.0f, 2.0f, 0.0f);
        climb.StartClimb(*pHero);
        const VnMatrix44& m = *pEntity->GetLocalMatrix();
        const VnVector4 afWant[] = {c.rowX, VnVector4(0.0f, 1.0f, 0.0f, 0.0f), c.rowZ};
        const VnVector4 afGot[] = {m.vRowX, m.vRowY, m.vRowZ};
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(afWant[r].x, afGot[r].x, 1e-6f) << c.pcWhat << " row " << r;
            EXPECT_NEAR(afWant[r].y, afGot[r].y, 1e-6f) << c.pcWhat << " row " << r;
            EXPECT_NEAR(afWant[r].z, afGot[r].z, 1e-6f) << c.pcWhat << " row " << r;
        }
        EXPECT_NEAR(c.rowZ.x, pHero->Movement().GetFacing().x, 1e-6f) << c.pcWhat;
        EXPECT_NEAR(c.rowZ.z, pHero->Movement().GetFacing().z, 1e-6f) << c.pcWhat;
        // Placed at the climb's start point whatever its heading.
        EXPECT_EQ(1.0f, m.vTran.y) << c.pcWhat;
        EXPECT_EQ(2.0f, m.vTran.z) << c.pcWhat;
    }
}

// While a climb or a drop slides the actor to its start point (1 m: 0.64 s), the actor is the
// move's to carry: anim motion, sticking to the floor and gravity off, no speed; the climb also turns at 10 and plays
// no turn on the spot, the drop gives no answer to pushes and holds the walk's depth as it was (0.3). Then the move's
// animation starts at the start point: 0.5 m (the radius) before the 1 m wall, or on the ledge. In frames of 1/30 s
// the climb slides while its time so far, k/30 at frame k, is within the 0.64 s (19 frames); the drop counts the frame
// that reaches the 0.64 s too (20 frames).
TEST(ActorActions, ALedgeMoveSlidingToItsStartHoldsTheActorsSwitchesOff)
{
    const auto pRoom = RoomWithStates({"ClimbUp1m", "ClimbDown1m"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    pHero->m_BehaviourMachine.UnwindAll();
    VnCollisionTriangle part;
    struct Case
    {
        int32_t iAction;
        int iSliding; // frames
        float fHeroZ, fStartZ;
        VnVector4 rowX, rowZ, frameAt;
    };
    const Case cases[] = {
        {ACTION_CLIMB_1M, 19, -1.5f, -0.5f, VnVector4(-1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, -1.0f, 0.0f),
         VnVector4(0.0f, 0.5f, 0.0f, 1.0f)},
        {ACTION_DROP_1M, 20, -1.0f, 0.0f, VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f),
         VnVector4(0.0f, -0.5f, 0.5f, 1.0f)},
    };
    for (const Case& c : cases) {
        GiveLedgeFrame(pHero, part, c.fHeroZ, c.rowX, c.rowZ, c.frameAt);
        pHero->SetAnimMotion(1);
        pHero->SetTurnOnSpot(1);
        pHero->SetStickToFloor(1);
        pHero->SetGravity(1);
        pHero->m_Physics.PhysicsResponse = 1;
        pHero->Movement().SetAnimDepth(0.3f);
        pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        pHero->m_ActionMachine.Switch(c.iAction, ACTOR_SWITCH_PUSH);
        ASSERT_EQ(c.iAction, pHero->m_ActionMachine.TopId());
        VnActorLedgeMove& move =
            c.iAction == ACTION_CLIMB_1M
                ? static_cast<VnActorState_Action_CLIMB_1M*>(pHero->m_ActionMachine.GetTop())->m_Move
                : static_cast<VnActorState_Action_DROP_1M*>(pHero->m_ActionMachine.GetTop())->m_Move;
        EXPECT_NEAR(0.64f, move.m_fSlideTime, 1e-6f) << c.iAction;
        int iSliding = 0;
        for (int i = 0; i < 40 && move.m_iPhase == 1; ++i) {
            pHero->Movement().SetSpeed(2.0f);
            pHero->Movement().SetTargetSpeed(2.0f);
            pHero->Movement().SetAnimDepth(0.9f); // as the walk would ask
            pRoom->Frame();
            if (move.m_iPhase != 1) break;
            ++iSliding;
            EXPECT_EQ(0u, pHero->GetAnimMotion()) << c.iAction << " " << i;
            EXPECT_EQ(0u, pHero->GetStickToFloor()) << c.iAction << " " << i;
            EXPECT_EQ(0u, pHero->GetGravity()) << c.iAction << " " << i;
            EXPECT_EQ(0.0f, pHero->Movement().GetCurrentSpeed()) << c.iAction << " " << i;
            EXPECT_EQ(0.0f, pHero->Movement().GetTargetSpeed()) << c.iAction << " " << i;
            if (c.iAction == ACTION_CLIMB_1M) {
                EXPECT_EQ(0u, pHero->GetTurnOnSpot()) << i;
                EXPECT_EQ(10.0f, pHero->Movement().GetTurnSpeedOverride()) << i;
                // From +Z toward the wall's reversed facing row, +Z too: (1 - k) +Z + k +Z.
                EXPECT_NEAR(1.0f, pHero->Movement().GetFacing().z, 1e-5f) << i;
            } else {
                EXPECT_EQ(0u, pHero->m_Physics.PhysicsResponse) << i;
                EXPECT_EQ(0.3f, pHero->Movement().GetAnimDepth()) << i;
            }
        }
        EXPECT_EQ(c.iSliding, iSliding) << c.iAction;
        EXPECT_EQ(2, move.m_iPhase) << c.iAction;
        if (c.iAction == ACTION_CLIMB_1M) {
            EXPECT_EQ(0.0f, pHero->Movement().GetAnimDepth()); // the climb starts still
        }
        EXPECT_NEAR(c.fStartZ, move.m_vStart.z, 1e-5f) << c.iAction;
        for (int i = 0; i < 40 && pHero->m_ActionMachine.TopId() == c.iAction; ++i) pRoom->Frame();
        ASSERT_EQ(ACTION_MOVING, pHero->m_ActionMachine.TopId()) << c.iAction;
        EXPECT_EQ(-1.0f, pHero->Movement().GetTurnSpeedOverride()) << c.iAction; // its own turning back
    }
}

// What a ledge move gives back to the actor's answer to pushes: on only when the actor collides and answers, is in
// no cut-scene and its definition lets it collide at all.
TEST(ActorActions, ALedgeMoveGivesTheAnswerToPushesBackOnlyWhereEverythingAllowedIt)
{
    const auto pRoom = RoomWithStates({"ClimbUp1m"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    auto* pDefinition = const_cast<VnDefActorNode*>(pHero->GetActorDefinition());
    ASSERT_NE(nullptr, pDefinition);
    pHero->m_BehaviourMachine.UnwindAll();
    VnCollisionTriangle part;
    struct Case
    {
        uint32_t uiCollision, uiResponse, uiCutscene, uiMaster;
        uint32_t uiSaved;
    };
    const Case cases[] = {{1, 1, ACTOR_CUTSCENE_NONE, 1, 1},
                          {0, 1, ACTOR_CUTSCENE_NONE, 1, 0},
                          {1, 0, ACTOR_CUTSCENE_NONE, 1, 0},
                          {1, 1, ACTOR_CUTSCENE_PASSIVE, 1, 0},
                          {1, 1, ACTOR_CUTSCENE_NONE, 0, 0}};
    for (const Case& c : cases) {
        GiveLedgeFrame(pHero, part, -0.5f, VnVector4(-1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, -1.0f, 0.0f),
                       VnVector4(0.0f, 0.5f, 0.0f, 1.0f));
        pHero->m_Physics.PhysicsCollision = c.uiCollision;
        pHero->m_Physics.PhysicsResponse = c.uiResponse;
        pHero->SetCutscene(c.uiCutscene);
        pDefinition->m_Physics.MasterPhysicsCollisionEnabled = c.uiMaster;
        pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
        auto* pClimb = static_cast<VnActorState_Action_CLIMB_1M*>(pHero->m_ActionMachine.GetTop());
        ASSERT_EQ(ACTION_CLIMB_1M, pClimb->GetId());
        EXPECT_EQ(c.uiSaved, pClimb->m_Move.m_uiSavedResponse)
            << c.uiCollision << c.uiResponse << c.uiCutscene << c.uiMaster;
        pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        EXPECT_EQ(c.uiSaved, pHero->m_Physics.PhysicsResponse)
            << c.uiCollision << c.uiResponse << c.uiCutscene << c.uiMaster;
    }
    pHero->SetCutscene(ACTOR_CUTSCENE_NONE);
    pDefinition->m_Physics.MasterPhysicsCollisionEnabled = 1;
}

// A climb starts at the wall where the actor stands along it, held in from the wall's ends by the body's radius (0.5):
// on a wall 2 m wide from 0.5 m left to 0.5 m right of its middle, on one narrower than the body at its middle; and
// one radius out from the wall, or where the actor stands when it is closer. The wall faces -Z at z = 0, 1 m high.
TEST(ActorActions, AClimbStartsAlongTheWallWhereTheBodyFits)
{
    const auto pRoom = RoomWithStates({"ClimbUp1m"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    pHero->m_BehaviourMachine.UnwindAll();
    VnCollisionTriangle part;
    struct Case
    {
        float x, z;   // the actor
        float fWidth; // the wall's
        float px, pz; // the start point
    };
    const Case cases[] = {
        {0.3f, -1.5f, 2.0f, 0.3f, -0.5f},   {0.5f, -1.5f, 2.0f, 0.5f, -0.5f}, {0.8f, -1.5f, 2.0f, 0.5f, -0.5f},
        {-2.0f, -1.5f, 2.0f, -0.5f, -0.5f}, {0.3f, -1.5f, 0.8f, 0.0f, -0.5f}, {0.3f, -0.2f, 2.0f, 0.3f, -0.2f},
    };
    for (const Case& c : cases) {
        GiveLedgeFrame(pHero, part, c.z, VnVector4(-1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, -1.0f, 0.0f),
                       VnVector4(0.0f, 0.5f, 0.0f, 1.0f));
        pHero->m_Physics.m_current.m_WallFrame.m_vExtent.x = c.fWidth;
        VnSgTransformNode* pEntity = pHero->GetEntityTransform();
        pEntity->GetLocalMatrixForEdit()->vTran = VnVector4(c.x, 0.0f, c.z, 1.0f);
        pEntity->MarkTransformTreeChanged(pEntity, nullptr);
        pEntity->SyncWorldMatrixBuffers();
        pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
        auto* pClimb = static_cast<VnActorState_Action_CLIMB_1M*>(pHero->m_ActionMachine.GetTop());
        ASSERT_EQ(ACTION_CLIMB_1M, pClimb->GetId());
        const VnVector4& p = pClimb->m_Move.m_vPoint;
        EXPECT_NEAR(c.px, p.x, 1e-6f) << c.x << " " << c.z << " " << c.fWidth;
        EXPECT_NEAR(0.0f, p.y, 1e-6f) << c.x << " " << c.z << " " << c.fWidth;
        EXPECT_NEAR(c.pz, p.z, 1e-6f) << c.x << " " << c.z << " " << c.fWidth;
        pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
    }
}

// Sliding to its start point, a climb turns the actor from the way it faced toward the wall's reversed facing row by
// the share of the slide done, k = t / 0.64 s after t: from +X to +Z, (1 - k, 0, k), not made unit; and carries it
// by the same share, from z -1.5 to -0.5. Frames of 1/30 s: k = j / 19.2 at frame j.
TEST(ActorActions, AClimbTurnsAndCarriesTheActorByTheShareOfItsSlide)
{
    const auto pRoom = RoomWithStates({"ClimbUp1m"});
    VnSgActorNode* pHero = pRoom->Hero();
    ASSERT_NE(nullptr, pHero);
    pHero->m_BehaviourMachine.UnwindAll();
    VnCollisionTriangle part;
    GiveLedgeFrame(pHero, part, -1.5f, VnVector4(-1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, -1.0f, 0.0f),
                   VnVector4(0.0f, 0.5f, 0.0f, 1.0f));
    VnSgTransformNode* pEntity = pHero->GetEntityTransform();
    VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit();
    pLocal->vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    pLocal->vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    pEntity->MarkTransformTreeChanged(pEntity, nullptr);
    pEntity->UpdateWorldMatrix();
    pEntity->SyncWorldMatrixBuffers();
    pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
    pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
    ASSERT_EQ(ACTION_CLIMB_1M, pHero->m_ActionMachine.TopId());
    struct Step
    {
        int iFrame;
        float k;
    };
    int iDone = 0;
    for (const Step& s : {Step{1, 0.0520833f}, Step{10, 0.5208333f}, Step{19, 0.9895833f}}) {
        for (; iDone < s.iFrame; ++iDone) pRoom->Frame();
        ASSERT_EQ(ACTION_CLIMB_1M, pHero->m_ActionMachine.TopId()) << s.iFrame;
        EXPECT_NEAR(1.0f - s.k, pHero->Movement().GetFacing().x, 1e-4f) << s.iFrame;
        EXPECT_NEAR(s.k, pHero->Movement().GetFacing().z, 1e-4f) << s.iFrame;
        EXPECT_NEAR(-1.5f + s.k, pEntity->GetLocalMatrix()->vTran.z, 1e-4f) << s.iFrame;
    }
}
