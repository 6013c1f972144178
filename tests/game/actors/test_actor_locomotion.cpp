// The locomotion in the actor room (no navigation mesh: no gravity, no
// sticking to the floor): the speed spring eased toward the target and held
// at the caps, the turn toward the facing blended by frame time x turn speed,
// the animation's own turn and the facing that follows it, the step of speed x
// time along the forward axis, and frame times that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "core/maths/VnQuaternion.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestScreenTexts.h"

namespace
{
class ActorLocomotion : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pRoom->Frame();
        m_pRoom->Frame();
        // The locomotion alone: no behaviour writes the motion values.
        m_pHero->m_BehaviourMachine.UnwindAll();
        m_pBody = m_pHero->GetEntityTransform();
        ASSERT_NE(nullptr, m_pBody);
    }
    // A quarter turn about +Y: its x axis along world -z, its z axis along +x.
    static VnMatrix44 QuarterTurn()
    {
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
        m.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
        return m;
    }
    // The transform above the hero's body placed as the matrix says; its place before is answered, to put back.
    VnMatrix44 PlaceParent(const VnMatrix44& place)
    {
        auto* pParent = VnNodeAs<VnSgTransformNode>(m_pBody->GetParent());
        EXPECT_NE(nullptr, pParent);
        if (!pParent) return place;
        const VnMatrix44 before = *pParent->GetLocalMatrix();
        *pParent->GetLocalMatrixForEdit() = place;
        pParent->MarkTransformTreeChanged(pParent, nullptr);
        return before;
    }
    VnMatrix44 ParentPlace() const
    {
        auto* pParent = VnNodeAs<VnSgTransformNode>(m_pBody->GetParent());
        return pParent ? *pParent->GetLocalMatrix() : VnMatrix44::MakeIdentity();
    }
    VnSgTransformNode* m_pBody = nullptr;
};
} // namespace

TEST_F(ActorLocomotion, TheSpeedSpringEasesTowardTheTargetAndStopsAtTheCaps)
{
    // Frames of 1/30 s; acceleration strength 4: critically damped, c = 4, the
    // step 1/30 s is shorter than 1/c. First frame: v = 4 x 2 / 30 = 0.266667,
    // speed = v / 30 = 0.008889; the step along +Z is speed / 30 = 0.000296 m.
    m_pHero->MoveInDirection(VnVector4(0.0f, 0.0f, 1.0f, 0.0f), 2.0f);
    m_pRoom->Frame();
    EXPECT_NEAR(0.0088889f, m_pHero->Movement().GetCurrentSpeed(), 1e-6f);
    EXPECT_NEAR(0.00029630f, m_pBody->GetLocalMatrix()->vTran.z, 1e-7f);
    EXPECT_NEAR(0.0f, m_pBody->GetLocalMatrix()->vTran.x, 1e-7f);
    // The step's record: it started at the origin, 0.000296 m longer than the step before (none), which it now is.
    EXPECT_EQ(0.0f, m_pHero->Movement().GetPlacedPosition().z);
    EXPECT_NEAR(0.00029630f, m_pHero->Movement().GetStepLengthChange(), 1e-7f);
    EXPECT_NEAR(0.00029630f, m_pHero->Movement().GetPrevMotionDelta().z, 1e-7f);
    // Second frame: v = 0.266667 + (4 x 1.991111 - 4 x 0.266667) / 30 = 0.496593, speed 0.008889 + 0.496593 / 30 =
    // 0.025442; the step 0.025442 / 30 = 0.000848 m starts where the first ended and is 0.000552 m longer.
    m_pRoom->Frame();
    EXPECT_NEAR(0.00029630f, m_pHero->Movement().GetPlacedPosition().z, 1e-7f);
    EXPECT_NEAR(0.025442f, m_pHero->Movement().GetCurrentSpeed(), 1e-5f);
    EXPECT_NEAR(0.000552f, m_pHero->Movement().GetStepLengthChange(), 1e-6f);
    // A target above both caps: the speed stops at min(CurrentMaxSpeed 6, MaxSpeedMps 6).
    m_pHero->Movement().SetTargetSpeed(50.0f);
    for (int i = 0; i < 300; ++i) m_pRoom->Frame();
    EXPECT_FLOAT_EQ(6.0f, m_pHero->Movement().GetCurrentSpeed());
    m_pHero->AI().SetSpeedLimits(m_pHero->AI().MinSpeed(), 4.0f);
    m_pRoom->Frame();
    EXPECT_FLOAT_EQ(4.0f, m_pHero->Movement().GetCurrentSpeed());
    // A script's maximum above the actor's own: the actor's own holds (5 of 8).
    m_pHero->AI().SetSpeedLimits(m_pHero->AI().MinSpeed(), 8.0f);
    m_pHero->Movement().SetMaxSpeed(5.0f);
    for (int i = 0; i < 300; ++i) m_pRoom->Frame();
    EXPECT_FLOAT_EQ(5.0f, m_pHero->Movement().GetCurrentSpeed());
}

// The walk's animation runs faster only past its fastest stride: at full depth and above the move state's fastest
// speed (3 m/s here) its rate is the speed over that speed; below it, or short of full depth, it plays at 1.
TEST_F(ActorLocomotion, TheMoveStatePlaysFasterOnlyPastItsFastestSpeedAtFullDepth)
{
    VnSgAnimControllerNode* pController = m_pHero->GetAnimController();
    ASSERT_NE(nullptr, pController);
    VnAnimControllerState* pMove = pController->GetActiveHead();
    ASSERT_NE(nullptr, pMove);
    ASSERT_NE(nullptr, std::strstr(pMove->m_pDefinition->GetName(), "_Move"));
    pMove->m_aDepthSpeed = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 3.0f}};
    m_pHero->SetAnimMotion(0); // the depth stays as set
    struct Case
    {
        float fDepth, fSpeed, fRate;
    };
    const Case cases[] = {
        {1.0f, 4.5f, 1.5f}, {0.999f, 6.0f, 2.0f}, {1.0f, 3.0f, 1.0f}, {0.99f, 4.5f, 1.0f}, {1.0f, 2.0f, 1.0f}};
    for (const Case& c : cases) {
        m_pHero->Movement().SetAnimDepth(c.fDepth);
        m_pHero->Movement().SetSpeed(c.fSpeed);
        m_pHero->Movement().SetTargetSpeed(c.fSpeed);
        m_pHero->Movement().UpdateSpeed();
        EXPECT_FLOAT_EQ(c.fRate, pMove->m_fSpeedFactor) << c.fDepth << " " << c.fSpeed;
    }
}

// The walk's depth from the speed, by the definition's mode: LINEAR the speed over the lower of the two caps (6 m/s
// here), UNIT the speed times its multiplier (0.25), both held to 0..1; SPEEDMATCH at a standstill 0, else the move
// state's depth for the speed. Under the threshold speed (0.5 m/s here) the depth is 0; at it, the mode's.
TEST_F(ActorLocomotion, TheWalksDepthFollowsTheSpeedByTheDefinitionsModeFromItsThreshold)
{
    auto* pDefinition = const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition());
    ASSERT_NE(nullptr, pDefinition);
    const uint32_t uiMode = pDefinition->AnimDepthMode;
    const float fMultiplier = pDefinition->LinearAnimDepthSpeedMultiplier;
    pDefinition->LinearAnimDepthSpeedMultiplier = 0.25f;
    m_pHero->Movement().SetMaxSpeed(6.0f);
    m_pHero->AI().SetSpeedLimits(m_pHero->AI().MinSpeed(), 8.0f);
    m_pHero->Movement().SetAnimDepthThreshold(0.5f);
    struct Case
    {
        uint32_t uiMode; // 0 LINEAR, 1 SPEEDMATCH, 2 UNIT
        float fSpeed, fDepth;
    };
    // SPEEDMATCH reads the move state's table of depths by speed (here depth 0.5 at 1 m/s, 1 at 3 m/s): 2 m/s lies half
    // way, 0.75; from the fastest speed on, 1. A mode the definition does not know leaves the depth as it was (0.7).
    VnSgAnimControllerNode* pController = m_pHero->GetAnimController();
    ASSERT_NE(nullptr, pController);
    VnAnimControllerState* pMove = pController->GetActiveHead();
    ASSERT_NE(nullptr, pMove);
    pMove->m_aDepthSpeed = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 3.0f}};
    ASSERT_EQ(pMove, pController->FindDepthState());
    const Case cases[] = {{0, 3.0f, 0.5f}, {0, 9.0f, 1.0f}, {0, 0.5f, 0.5f / 6.0f}, {0, 0.49f, 0.0f},
                          {2, 2.0f, 0.5f}, {2, 6.0f, 1.0f}, {2, 0.5f, 0.125f},      {2, 0.49f, 0.0f},
                          {1, 0.0f, 0.0f}, {1, 1.0f, 0.5f}, {1, 2.0f, 0.75f},       {1, 4.5f, 1.0f},
                          {3, 2.0f, 0.7f}};
    for (const Case& c : cases) {
        pDefinition->AnimDepthMode = c.uiMode;
        m_pHero->Movement().SetAnimDepth(0.7f);
        m_pHero->Movement().SetSpeed(c.fSpeed);
        m_pHero->Movement().SetAnimDepthFromSpeed();
        EXPECT_FLOAT_EQ(c.fDepth, m_pHero->Movement().GetAnimDepth()) << c.uiMode << " " << c.fSpeed;
    }
    // A top speed as low as a creep's (0.05 m/s) still divides: LINEAR at 0.02 m/s is 0.4 of the way, not the
    // speed times the multiplier.
    m_pHero->AI().SetSpeedLimits(m_pHero->AI().MinSpeed(), 0.05f);
    m_pHero->Movement().SetAnimDepthThreshold(0.01f);
    pDefinition->AnimDepthMode = 0;
    m_pHero->Movement().SetSpeed(0.02f);
    m_pHero->Movement().SetAnimDepthFromSpeed();
    EXPECT_NEAR(0.4f, m_pHero->Movement().GetAnimDepth(), 1e-6f);
    m_pHero->AI().SetSpeedLimits(m_pHero->AI().MinSpeed(), 8.0f);
    // SPEEDMATCH at a standstill is 0 whatever the depth was, also asked directly (not only under the threshold).
    pDefinition->AnimDepthMode = 1;
    m_pHero->Movement().SetAnimDepth(0.7f);
    EXPECT_EQ(0.0f, m_pHero->Movement().SpeedToAnimDepth(0.0f));
    pDefinition->AnimDepthMode = uiMode;
    pDefinition->LinearAnimDepthSpeedMultiplier = fMultiplier;
}

TEST_F(ActorLocomotion, TheTurnBlendsTowardTheFacingByFrameTimeTimesTurnSpeed)
{
    // From +Z toward +X with turn speed 5 at 1/30 s: w = 1/6 of the way from
    // the identity to a quarter turn about Y, q = (0, 0.117851, 0, 0.951184)
    // normalised = (0, 0.122960, 0, 0.992420): a turn of 14.1266 degrees, the
    // forward axis (sin, 0, cos) = (0.244050, 0, 0.969762).
    m_pHero->MoveInDirection(VnVector4(1.0f, 0.0f, 0.0f, 0.0f), 0.0f);
    m_pRoom->Frame();
    const VnVector4 z = m_pBody->GetLocalMatrix()->vRowZ;
    EXPECT_NEAR(0.244050f, z.x, 1e-4f);
    EXPECT_NEAR(0.0f, z.y, 1e-6f);
    EXPECT_NEAR(0.969762f, z.z, 1e-4f);
    for (int i = 0; i < 120; ++i) m_pRoom->Frame();
    EXPECT_NEAR(1.0f, m_pBody->GetLocalMatrix()->vRowZ.x, 1e-4f);
}

// The facing is a direction in the world: under a parent turned a quarter about +Y (its z along world +x) the entity
// turns in its parent's space toward world +z, local -x. The first frame turns the local forward to (-0.244050, 0,
// 0.969762) as above, in the world (0.969762, 0, 0.244050); in the end the world forward is +z.
TEST_F(ActorLocomotion, TheTurnIsTowardTheFacingInTheWorldUnderATurnedParent)
{
    const VnMatrix44 parentPlace = PlaceParent(QuarterTurn());
    m_pRoom->Frame();
    m_pRoom->Frame();
    ASSERT_NEAR(1.0f, m_pHero->GetForward().x, 1e-5f);
    m_pHero->MoveInDirection(VnVector4(0.0f, 0.0f, 1.0f, 0.0f), 0.0f);
    m_pRoom->Frame();
    const VnVector4 local = m_pBody->GetLocalMatrix()->vRowZ;
    EXPECT_NEAR(-0.244050f, local.x, 1e-4f);
    EXPECT_NEAR(0.969762f, local.z, 1e-4f);
    EXPECT_NEAR(0.969762f, m_pHero->GetForward().x, 1e-4f);
    EXPECT_NEAR(0.244050f, m_pHero->GetForward().z, 1e-4f);
    for (int i = 0; i < 120; ++i) m_pRoom->Frame();
    const VnVector4 forward = m_pHero->GetForward();
    EXPECT_NEAR(0.0f, forward.x, 1e-4f);
    EXPECT_NEAR(1.0f, forward.z, 1e-4f);
    PlaceParent(parentPlace);
}

// An animation that turns the actor (root rotation) turns all three axes of its entity, and the facing follows the
// new forward axis in the world, so that the next frame's turn does not undo it. A quarter turn about +Y,
// q = (0, 0.707107, 0, 0.707107), is the rotation whose rows are x (0, 0, -1), y (0, 1, 0), z (1, 0, 0). From the
// identity the entity's rows become those; from a quarter turn already (x (0, 0, -1), z (1, 0, 0)) x becomes -1 times
// z's row, (-1, 0, 0), and z becomes x's row, (0, 0, -1): a half turn. Under a parent turned a quarter (its x along
// world -z, its z along +x), the identity turned a quarter has local z (1, 0, 0), in the world the parent's x, (0, 0,
// -1).
TEST_F(ActorLocomotion, ARootTurnTurnsTheWholeEntityAndTheFacingFollowsIt)
{
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    const VnMatrix44 quarter = QuarterTurn();
    const VnMatrix44 parentPlace = ParentPlace(); // no turn
    struct Case
    {
        const char* pcName;
        bool bParentTurned, bEntityTurned;
        VnVector4 x, z, facing;
    };
    const Case cases[] = {
        {"from the identity", false, false, {0, 0, -1, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"from a quarter turn", false, true, {-1, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}},
        {"under a turned parent", true, false, {0, 0, -1, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}},
    };
    for (const Case& c : cases) {
        PlaceParent(c.bParentTurned ? quarter : parentPlace);
        m_pRoom->Frame();
        m_pRoom->Frame();
        *m_pBody->GetLocalMatrixForEdit() = c.bEntityTurned ? quarter : VnMatrix44::MakeIdentity();
        m_pHero->SetAnimMotion(1);
        m_pHero->Movement().SetSpeed(0.0f);
        m_pHero->Movement().SetFacing(VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
        m_pHero->Movement().StartFrame();
        pAnimator->m_vRootTranslationDelta = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        pAnimator->m_qRootRotationDelta = VnQuaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f);
        m_pHero->Movement().ComputeStep();
        const VnMatrix44& local = *m_pBody->GetLocalMatrix();
        const VnVector4& facing = m_pHero->Movement().GetFacing();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c.x[i], local.vRowX[i], 1e-5f) << c.pcName << " x " << i;
            EXPECT_NEAR(i == 1 ? 1.0f : 0.0f, local.vRowY[i], 1e-5f) << c.pcName << " y " << i;
            EXPECT_NEAR(c.z[i], local.vRowZ[i], 1e-5f) << c.pcName << " z " << i;
            EXPECT_NEAR(c.facing[i], facing[i], 1e-5f) << c.pcName << " facing " << i;
        }
        EXPECT_EQ(0.0f, local.vRowZ.w) << c.pcName;
        EXPECT_EQ(0.0f, facing.w) << c.pcName;
    }
    pAnimator->m_qRootRotationDelta = VnQuaternion::MakeIdentity();
    PlaceParent(parentPlace);
}

// The actor turns toward its facing only under the walk, the sneak or no action at all: at rest the facing waits (a
// first frame's turn from +z toward +x is 14.1266 degrees, forward x 0.244050, as above).
TEST_F(ActorLocomotion, TheTurnTowardTheFacingWaitsAtRest)
{
    struct Case
    {
        int32_t iAction; // -1: none
        float fForwardX;
    };
    const Case cases[] = {{ACTION_MOVING, 0.244050f}, {-1, 0.244050f}, {ACTION_RESTING, 0.0f}};
    for (const Case& c : cases) {
        *m_pBody->GetLocalMatrixForEdit() = VnMatrix44::MakeIdentity();
        m_pBody->MarkTransformTreeChanged(m_pBody, nullptr);
        m_pBody->SyncWorldMatrixBuffers();
        m_pHero->m_ActionMachine.UnwindAll();
        if (c.iAction >= 0) m_pHero->m_ActionMachine.Switch(c.iAction, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pHero->MoveInDirection(VnVector4(1.0f, 0.0f, 0.0f, 0.0f), 0.0f);
        m_pRoom->Frame();
        EXPECT_NEAR(c.fForwardX, m_pBody->GetLocalMatrix()->vRowZ.x, 1e-4f) << c.iAction;
    }
}

TEST_F(ActorLocomotion, AStallTurnsAsFarAsOneSecondWould)
{
    // From +Z toward +X with turn speed 5, a frame of 10 s taken as 1 s: w = 5 of the way from the identity to a
    // quarter turn about Y (the blend is not limited to 1), q = (0, 3.535534, 0, -0.464466) normalised =
    // (0, 0.991481, 0, -0.130252): a turn of 194.968 degrees, the forward axis (-0.258284, 0, -0.966069).
    m_pRoom->m_frames.m_fDelta = 10.0f;
    m_pHero->MoveInDirection(VnVector4(1.0f, 0.0f, 0.0f, 0.0f), 0.0f);
    m_pRoom->Frame();
    const VnVector4 z = m_pBody->GetLocalMatrix()->vRowZ;
    EXPECT_NEAR(-0.258284f, z.x, 1e-4f);
    EXPECT_NEAR(-0.966069f, z.z, 1e-4f);
}

TEST_F(ActorLocomotion, FrameTimesThatAreNotNumbersMoveNothing)
{
    m_pHero->MoveInDirection(VnVector4(0.0f, 0.0f, 1.0f, 0.0f), 2.0f);
    for (float f : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f}) {
        m_pRoom->m_frames.m_fDelta = f;
        m_pRoom->Frame();
        const VnMatrix44* pLocal = m_pBody->GetLocalMatrix();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(pLocal->At(r, c))) << f;
        EXPECT_TRUE(std::isfinite(m_pHero->Movement().GetCurrentSpeed()));
    }
    // Speeds that are not numbers: a target becomes 0 and the speed eases toward it (deceleration 12, critically
    // damped, 1/30 s from 1 at rest: v = -12 / 30 = -0.4, speed 1 - 0.4 / 30 = 0.986667); a current speed that is not
    // a number becomes 0; an infinite one is held at the cap (6).
    m_pRoom->m_frames.m_fDelta = 1.0f / 30.0f;
    m_pRoom->Frame();
    const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
    struct Speeds
    {
        float fCurrent, fTarget, fNewCurrent, fNewTarget;
    };
    const Speeds speeds[] = {
        {1.0f, kNaN, 0.986667f, 0.0f}, {kNaN, 2.0f, 0.0f, 2.0f}, {kNaN, kNaN, 0.0f, 0.0f}, {kInf, 2.0f, 6.0f, 2.0f}};
    for (const Speeds& c : speeds) {
        m_pHero->Movement().SetSpeed(c.fCurrent);
        m_pHero->Movement().SetTargetSpeed(c.fTarget);
        m_pHero->Movement().UpdateSpeed();
        EXPECT_NEAR(c.fNewCurrent, m_pHero->Movement().GetCurrentSpeed(), 1e-5f) << c.fCurrent << " " << c.fTarget;
        EXPECT_EQ(c.fNewTarget, m_pHero->Movement().GetTargetSpeed()) << c.fCurrent << " " << c.fTarget;
    }
    m_pHero->Movement().SetSpeed(0.0f);
    m_pHero->MoveInDirection(VnVector4(0.0f, 0.0f, 1.0f, 0.0f), 2.0f);
    // A stall of ten seconds moves the hero no more than one second would.
    m_pRoom->m_frames.m_fDelta = 10.0f;
    const float fBefore = m_pBody->GetLocalMatrix()->vTran.z;
    m_pRoom->Frame();
    EXPECT_LE(m_pBody->GetLocalMatrix()->vTran.z - fBefore, 6.0f + 1e-4f);
}

TEST_F(ActorLocomotion, TheLedgeStopSlowsThePlayerAtTheEdge)
{
    // Capsule radius 0.5, MaxSpeedMps 6. Ledge 0.8 m away: d = 0.3, the target
    // becomes max(0.3 x 6, 1) = 1.8; 1.0 m: d = 0.5, 3.0; 0.6 m with a drop of
    // -2 m: d = 0.1 < 0.25, the current speed is held at 0.1 and the spring
    // stops there (its value the speed, its rate 0), but not over a drop of
    // exactly -1.1 m; 0.75 m: d = 0.25, only capped (1.5); 3 m: nothing. The
    // nearer of the ledge and the floor's edge counts.
    const float kNone = VnActorProbeResults::kNone;
    struct Case
    {
        float fLedge, fEdge, fDrop, fTarget, fCurrent;
    };
    const Case cases[] = {{0.8f, kNone, -2.0f, 1.8f, 4.0f},  {1.0f, kNone, -2.0f, 3.0f, 4.0f},
                          {0.6f, kNone, -2.0f, 6.0f, 0.1f},  {0.6f, kNone, -0.5f, 6.0f, 4.0f},
                          {3.0f, kNone, -2.0f, 6.0f, 4.0f},  {kNone, 0.8f, -2.0f, 1.8f, 4.0f},
                          {3.0f, 1.0f, -2.0f, 3.0f, 4.0f},   {kNone, kNone, -2.0f, 6.0f, 4.0f},
                          {0.75f, kNone, -2.0f, 1.5f, 4.0f}, {0.6f, kNone, -1.1f, 6.0f, 4.0f}};
    for (const Case& c : cases) {
        m_pHero->Movement().SetTargetSpeed(6.0f);
        m_pHero->Movement().SetSpeed(4.0f, 2.0f);
        m_pHero->m_Physics.m_current.m_fLedgeDistance = c.fLedge;
        m_pHero->m_Physics.m_current.m_fFloorEdgeDistance = c.fEdge;
        m_pHero->m_Physics.m_current.m_fDrop = c.fDrop;
        m_pHero->ApplyStopAtLedge();
        EXPECT_NEAR(c.fTarget, m_pHero->Movement().GetTargetSpeed(), 1e-5f)
            << c.fLedge << " " << c.fEdge << " " << c.fDrop;
        EXPECT_NEAR(c.fCurrent, m_pHero->Movement().GetCurrentSpeed(), 1e-5f)
            << c.fLedge << " " << c.fEdge << " " << c.fDrop;
        EXPECT_NEAR(c.fCurrent, m_pHero->Movement().GetSpeedSpring().m_fValue, 1e-5f) << c.fLedge << " " << c.fDrop;
        EXPECT_EQ(c.fCurrent == 4.0f ? 2.0f : 0.0f, m_pHero->Movement().GetSpeedSpring().m_fVelocity)
            << c.fLedge << " " << c.fDrop;
    }
    // Standing at the edge, nothing is slowed.
    m_pHero->Movement().SetTargetSpeed(6.0f);
    m_pHero->Movement().SetSpeed(0.0f);
    m_pHero->m_Physics.m_current.m_fLedgeDistance = 0.8f;
    m_pHero->m_Physics.m_current.m_fFloorEdgeDistance = VnActorProbeResults::kNone;
    m_pHero->ApplyStopAtLedge();
    EXPECT_FLOAT_EQ(6.0f, m_pHero->Movement().GetTargetSpeed());
    // At 0.6 m a creep (target 0.05) is stopped at the edge like a run (current min(4, 0.1)); a target of 0 is only
    // capped at max(0.1 x 6, 1) and stays 0, and the current speed is left to the spring.
    for (const auto& [fTarget, fCurrent] : {std::pair{0.05f, 0.1f}, {0.0f, 4.0f}}) {
        m_pHero->Movement().SetTargetSpeed(fTarget);
        m_pHero->Movement().SetSpeed(4.0f);
        m_pHero->m_Physics.m_current.m_fLedgeDistance = 0.6f;
        m_pHero->m_Physics.m_current.m_fDrop = -2.0f;
        m_pHero->ApplyStopAtLedge();
        EXPECT_FLOAT_EQ(fTarget, m_pHero->Movement().GetTargetSpeed()) << fTarget;
        EXPECT_NEAR(fCurrent, m_pHero->Movement().GetCurrentSpeed(), 1e-6f) << fTarget;
    }
    // A creep is slowed at the edge as a run is: at 0.05 m/s, 0.8 m from the ledge, the target becomes 1.8.
    m_pHero->Movement().SetTargetSpeed(6.0f);
    m_pHero->Movement().SetSpeed(0.05f);
    m_pHero->m_Physics.m_current.m_fLedgeDistance = 0.8f;
    m_pHero->m_Physics.m_current.m_fFloorEdgeDistance = VnActorProbeResults::kNone;
    m_pHero->ApplyStopAtLedge();
    EXPECT_NEAR(1.8f, m_pHero->Movement().GetTargetSpeed(), 1e-5f);
    // Switched off, nothing changes.
    m_pHero->Movement().SetSpeed(4.0f);
    m_pHero->StopAtLedge = 0;
    m_pHero->Movement().SetTargetSpeed(6.0f);
    m_pHero->m_Physics.m_current.m_fLedgeDistance = 0.8f;
    m_pHero->ApplyStopAtLedge();
    EXPECT_FLOAT_EQ(6.0f, m_pHero->Movement().GetTargetSpeed());
}

// The speed read-out, only under "DebugSpeed": the move state's table at x 800 from y 300 down in steps of 16, the
// target, current and actual speed beside its graph, a line per animation of the state, and at x 100 from y 850
// the speeds per second and per frame (frames of 1/30 s here). The actual speed is the last step over the clock's
// unscaled frame time, which the room's clock leaves at its 0.02 s: 0.05 m in 0.02 s, 2.5 m/s.
TEST_F(ActorLocomotion, TheSpeedReadOutListsTheDepthTableAndTheSpeedsOnlyUnderDebugSpeed)
{
    VnTestScreenTexts overlay;
    VnSgAnimControllerNode* pController = m_pHero->GetAnimController();
    ASSERT_NE(nullptr, pController);
    VnAnimControllerState* pMove = pController->GetActiveHead();
    ASSERT_NE(nullptr, pMove);
    pMove->m_aDepthSpeed = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 3.0f}};
    ASSERT_EQ(pMove, pController->FindDepthState());
    VnActorMovement& movement = m_pHero->Movement();
    movement.SetTargetSpeed(2.0f);
    movement.SetSpeed(1.5f);
    movement.SetAnimDepth(0.25f);
    const VnVector4 none(0.0f, 0.0f, 0.0f, 0.0f);
    movement.SetDeltas(none, VnVector4(0.03f, 0.0f, 0.04f, 0.0f), none);
    m_pHero->m_uiDebugFlags = ACTOR_DEBUG_RAYS;
    m_pHero->DebugRenderLocomotion();
    EXPECT_TRUE(overlay.texts.empty());

    m_pHero->m_uiDebugFlags = ACTOR_DEBUG_SPEED;
    m_pHero->DebugRenderLocomotion();
    const size_t uiAnims = pMove->m_aAnims.size();
    ASSERT_EQ(3u + 3u + uiAnims + 5u, overlay.texts.size());
    const std::vector<std::string> table = {"Depth 0.000000, Mps 0.000000",
                                            "Depth 0.500000, Mps 1.000000",
                                            "Depth 1.000000, Mps 3.000000",
                                            "TMps : 2.00",
                                            "CMps : 1.50",
                                            "AMps : 2.50"};
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i], overlay.texts[i]) << i;
    EXPECT_EQ(800.0f, overlay.places[0].x);
    EXPECT_EQ(300.0f, overlay.places[0].y);
    EXPECT_EQ(332.0f, overlay.places[2].y);
    for (size_t i = 0; i < uiAnims; ++i) EXPECT_EQ(0u, overlay.texts[6 + i].rfind("ACAnim[0" + std::to_string(i), 0));
    const std::vector<std::string> speeds = {"TMps:2.000000", "CMps:1.500000", "AMps:2.500000 AD:0.25", "CMpf:0.050000",
                                             "AMpf:0.050000 AD:0.25"};
    for (size_t i = 0; i < speeds.size(); ++i) {
        const size_t k = 6 + uiAnims + i;
        EXPECT_EQ(speeds[i], overlay.texts[k]) << i;
        EXPECT_EQ(100.0f, overlay.places[k].x);
        EXPECT_EQ(850.0f + 16.0f * static_cast<float>(i), overlay.places[k].y);
    }
}
