// In the actor room: the changes of gait into the creep wait for the hero's
// animation controller (the player's control and a follower for its playing
// state to run, a waiting hero for it to leave its transition); a waiting
// actor's entity is recomputed every frame; a follower takes a climbable wall
// on its way; a follower caught far behind is nudged on towards its goal in
// five ray-checked steps; and a path-find's debug view.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "anim/VnAnimControllerNodes.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnNodeBase.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBehaviourStates.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestPointNode.h"
#include "tests/support/engine/VnTestRecordingDebug.h"
#include "tests/support/engine/VnTestScreenTexts.h"

namespace
{
// The hero's figure with the slow change into the creep and the creep itself.
class ActorGaitAndFollow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pSaved = VnPhysicsManager::ms_pInstance;
        VnPhysicsManager::ms_pInstance = &m_physics;
        const std::string description =
            VnTestHeroDescriptionWithStates(VN_TEST_SOURCE_ROOT, {"IdleToCrouch", "CreepMove"});
        ASSERT_FALSE(description.empty());
        m_pRoom = std::make_unique<VnTestActorRoom>(VN_TEST_SOURCE_ROOT,
                                                    VnTestFigureNodeFile(VN_TEST_SOURCE_ROOT, description));
        m_pHero = m_pRoom->Hero();
        ASSERT_NE(nullptr, m_pHero);
        for (int i = 0; i < 3; ++i) m_pRoom->Frame();
        m_pHero->PlaceAt(VnMatrix44::MakeIdentity());
        ASSERT_NE(nullptr, m_pHero->GetAnimController());
        m_pHead = m_pHero->GetAnimController()->GetActiveHead();
        ASSERT_NE(nullptr, m_pHead);
        ASSERT_EQ(VN_AC_RUNNING, m_pHead->m_uiState);
    }
    void TearDown() override
    {
        if (m_pHead) m_pHead->m_uiState = VN_AC_RUNNING;
        m_pRoom.reset();
        VnPhysicsManager::ms_pInstance = m_pSaved;
    }
    // The behaviour switched to, over the walk, and the hero in stealth.
    VnActorStateBase* Behave(int32_t iBehaviour)
    {
        m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pHero->m_BehaviourMachine.Switch(iBehaviour, ACTOR_SWITCH_REPLACE);
        m_pHero->AI().SetStealth(1);
        return m_pHero->m_BehaviourMachine.GetTop();
    }
    VnActorState_Behaviour_PATHFINDTO* Follow(VnNodeBase* pTarget)
    {
        m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pHero->SetTarget(pTarget);
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
        return static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pHero->m_BehaviourMachine.GetTop());
    }

    VnPhysicsManager m_physics; // an empty world: every ray is free
    VnManagerBase* m_pSaved = nullptr;
    std::unique_ptr<VnTestActorRoom> m_pRoom;
    VnSgActorNode* m_pHero = nullptr;
    VnAnimControllerState* m_pHead = nullptr;
};

// The player's control, a follower and a waiting hero each hold the walk while the controller is not ready for the
// change, and start the change into the creep (standing: the slow one, "_IdleToCrouch") once it is.
TEST_F(ActorGaitAndFollow, TheChangeIntoTheCreepWaitsForTheController)
{
    VnTNodeRef<VnSgTransformNode> leader = VnTestPointNode(0.0f, 0.0f, 4.0f);
    struct Case
    {
        const char* pcName;
        int32_t iBehaviour;
        uint32_t uiHeldState; // a state of the playing record that holds the walk
    };
    // The waiting hero first, while the walk alone plays: later rows leave the change queued, a transition.
    const Case cases[] = {{"waiting", BEHAVIOUR_WAIT, VN_AC_BLENDING_IN},
                          {"player", BEHAVIOUR_HUMANCONTROL, VN_AC_BLENDING_IN},
                          {"follower", BEHAVIOUR_FOLLOW, VN_AC_ANIMS_ENDED}};
    for (const Case& c : cases) {
        if (c.iBehaviour == BEHAVIOUR_FOLLOW) m_pHero->SetTarget(leader.Get());
        VnActorStateBase* pBehaviour = Behave(c.iBehaviour);
        ASSERT_EQ(c.iBehaviour, pBehaviour->GetId()) << c.pcName;
        m_pHead->m_uiState = c.uiHeldState;
        pBehaviour->Update();
        EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId()) << c.pcName;
        m_pHead->m_uiState = VN_AC_RUNNING;
        pBehaviour->Update();
        EXPECT_EQ(ACTION_MOVE_TO_STEALTH, m_pHero->m_ActionMachine.TopId()) << c.pcName;
        m_pHero->AI().SetStealth(0);
    }
}

TEST_F(ActorGaitAndFollow, AWaitingActorsEntityIsRecomputedEveryFrame)
{
    VnActorStateBase* pWait = Behave(BEHAVIOUR_WAIT);
    m_pHero->AI().SetStealth(0);
    VnSgTransformNode* pEntity = m_pHero->GetEntityTransform();
    pEntity->ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    pWait->Update();
    EXPECT_TRUE(pEntity->HasExtFlags(VN_EF_TRANSFORM_CHANGED));
}

// A follower steering along its path meets a climbable wall 1 m ahead, facing it: it climbs, and steers no further
// this frame. Without auto-traversal it steers on (the approach speed 2 m from its goal is a quarter of the walk).
TEST_F(ActorGaitAndFollow, AFollowerClimbsAClimbableWallOnItsWay)
{
    VnTNodeRef<VnSgTransformNode> leader = VnTestPointNode(0.0f, 0.0f, 6.0f);
    VnSurfaceWords climbable;
    climbable.m_uiLogicFlags = 0x400;
    VnCollisionTriangle wall;
    wall.surfaceWords = &climbable;
    for (const uint32_t uiTraverse : {1u, 0u}) {
        VnActorState_Behaviour_PATHFINDTO* pFollow = Follow(leader.Get());
        ASSERT_EQ(BEHAVIOUR_FOLLOW, pFollow->GetId());
        pFollow->m_path.m_aPoints = {VnVector4(0.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f),
                                     VnVector4(0.0f, 0.0f, 2.0f, 0.0f), VnVector4(0.0f, 0.0f, 3.0f, 0.0f),
                                     VnVector4(0.0f, 0.0f, 4.0f, 0.0f)};
        pFollow->m_path.BuildSpline();
        ASSERT_TRUE(pFollow->m_path.HasPath());
        pFollow->m_fDistanceToGoal = 2.0f;
        VnActorProbeResults& r = m_pHero->m_Physics.m_current;
        r.m_fWallDistance = 1.0f;
        r.m_bBlocked = 0;
        r.m_bHasWallPart = 1;
        r.m_pWallTriangle = &wall;
        r.m_vWallNormal = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
        r.m_WallFrame.m_pPart = &wall;
        r.m_WallFrame.m_vExtent = VnVector4(2.0f, 1.0f, 0.0f, 0.0f);
        m_pHero->SetAutoTraverse(uiTraverse);
        m_pHero->Movement().SetTargetSpeed(0.0f);
        pFollow->SteeringStep();
        EXPECT_EQ(uiTraverse ? ACTION_CLIMB_1M : ACTION_MOVING, m_pHero->m_ActionMachine.TopId()) << uiTraverse;
        const float fMax = m_pHero->AI().MaxSpeed();
        EXPECT_FLOAT_EQ(uiTraverse ? 0.0f : 0.75f * fMax, m_pHero->Movement().GetTargetSpeed()) << uiTraverse;
    }
}

// The hero follows a goal straight ahead along +z with its path planned; its follow distance is 5 m. Caught (no
// nearer its path than last frame) more than 3.5 x 5 = 17.5 m from the goal and not sneaking, it is moved on from its
// place raised 0.1 m by 1/6 + 1/5 + 1/4 + 1/3 + 1/2 = 1.45 m; otherwise it stays.
TEST_F(ActorGaitAndFollow, AFollowerCaughtFarBehindIsNudgedOnTowardsItsGoal)
{
    struct Case
    {
        const char* pcName;
        float fGoalZ;
        uint32_t uiStealth;
        float fY, fZ;
    };
    const Case cases[] = {{"20 m behind", 20.0f, 0, 0.1f, 1.45f},
                          {"17 m behind", 17.0f, 0, 0.0f, 0.0f},
                          {"sneaking", 20.0f, 1, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        m_pHero->PlaceAt(VnMatrix44::MakeIdentity());
        VnTNodeRef<VnSgTransformNode> goal = VnTestPointNode(0.0f, 0.0f, c.fGoalZ);
        VnActorState_Behaviour_PATHFINDTO* pFollow = Follow(goal.Get());
        m_pHero->AI().SetFollowDistance(5.0f);
        m_pHero->AI().SetStealth(c.uiStealth);
        pFollow->m_vGoal = VnVector4(0.0f, 0.0f, c.fGoalZ, 1.0f); // planned already: the goal has not moved
        pFollow->m_path.m_aPoints = {VnVector4(0.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f),
                                     VnVector4(0.0f, 0.0f, 2.0f, 0.0f), VnVector4(0.0f, 0.0f, 3.0f, 0.0f),
                                     VnVector4(0.0f, 0.0f, c.fGoalZ, 0.0f)};
        pFollow->m_path.BuildSpline();
        ASSERT_TRUE(pFollow->m_path.HasPath()) << c.pcName;
        pFollow->TrackingStep();
        const VnVector4& at = m_pHero->GetEntityTransform()->GetLocalMatrix()->vTran;
        EXPECT_NEAR(0.0f, at.x, 1e-5f) << c.pcName;
        EXPECT_NEAR(c.fY, at.y, 1e-5f) << c.pcName;
        EXPECT_NEAR(c.fZ, at.z, 1e-5f) << c.pcName;
        m_pHero->AI().SetStealth(0);
    }
}
// The way points joined purple to magenta, each with a 0.5 m tick; a timed move writes its time, share done, distance
// to the goal across the ground and sub-state: 0.5 s of 2 s done, the goal (3, 4) from the hero at the origin.
TEST_F(ActorGaitAndFollow, APathFindShowsItsWayPointsAndItsTimedMove)
{
    VnTNodeRef<VnSgTransformNode> leader = VnTestPointNode(3.0f, 0.0f, 4.0f);
    VnActorState_Behaviour_PATHFINDTO* pFollow = Follow(leader.Get());
    ASSERT_EQ(BEHAVIOUR_FOLLOW, pFollow->GetId());
    pFollow->m_path.m_aPoints = {VnVector4(0.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f),
                                 VnVector4(0.0f, 0.0f, 2.0f, 0.0f)};
    pFollow->m_fTimeToMove = 2.0f;
    pFollow->m_fElapsed = 0.5f;
    pFollow->m_goalFrame.vTran = VnVector4(3.0f, 0.0f, 4.0f, 1.0f);
    pFollow->m_iSubState = PATHFIND_FOLLOWINGPATH;
    VnTestRecordingDebug debug;
    VnTestRecordingDebugScope scope(debug);
    VnTestScreenTexts texts;
    pFollow->DebugRender();
    ASSERT_GE(debug.m_lines.size(), 5u);
    const struct
    {
        uint32_t uiFrom, uiTo;
        float fAy, fAz, fBy, fBz;
    } expected[] = {{0xFFFF00FFu, 0xFFFF00FFu, 0.0f, 0.0f, 0.5f, 0.0f},
                    {0xFF800080u, 0xFFFF00FFu, 0.0f, 0.0f, 0.0f, 1.0f},
                    {0xFFFF00FFu, 0xFFFF00FFu, 0.0f, 1.0f, 0.5f, 1.0f},
                    {0xFF800080u, 0xFFFF00FFu, 0.0f, 1.0f, 0.0f, 2.0f},
                    {0xFFFF00FFu, 0xFFFF00FFu, 0.0f, 2.0f, 0.5f, 2.0f}};
    for (size_t i = 0; i < 5; ++i) {
        const VnTestRecordingDebug::Line& l = debug.m_lines[i];
        EXPECT_EQ(expected[i].uiFrom, l.uiFrom) << i;
        EXPECT_EQ(expected[i].uiTo, l.uiTo) << i;
        EXPECT_EQ(expected[i].fAy, l.a.y) << i;
        EXPECT_EQ(expected[i].fAz, l.a.z) << i;
        EXPECT_EQ(expected[i].fBy, l.b.y) << i;
        EXPECT_EQ(expected[i].fBz, l.b.z) << i;
    }
    ASSERT_EQ(1u, texts.texts.size());
    EXPECT_EQ("VnActorState_Behaviour_PATHFINDTO: TimeToMove: 2.00 Percent:0.25 Delta:5.000000 m FOLLOWINGPATH",
              texts.texts[0]);
    EXPECT_EQ(10.0f, texts.places[0].x);
    EXPECT_EQ(500.0f, texts.places[0].y);
}
} // namespace
