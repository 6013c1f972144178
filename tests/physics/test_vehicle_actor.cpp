// The arcade car: velocity steering, landings by air time and height,
// queued impulses, settling, levelling, roll recovery, the torque fade, the
// driver override while knocked out and the recorded reaction.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/maths/VnRandom.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "physics/VnContactManifold.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "tests/physics/test_physics_util.h"
#include "tests/physics/test_vehicle_track.h"

namespace
{
constexpr float kActorStep = 1.0f / 60.0f;

struct FakeReactionPlayer : VehicleReactionPlayer
{
    bool IsPlaying() const override { return playing; }
    void Start(bool bLoop) override
    {
        playing = true;
        loop = bLoop;
        ++starts;
    }
    void Stop() override { playing = false; }
    void EndLoop() override { loop = false; }
    float GetElapsed() const override { return elapsed; }
    float GetDuration() const override { return 1.0f; }
    bool playing = false;
    bool loop = false;
    int starts = 0;
    float elapsed = 0.0f;
};

std::unique_ptr<VehicleActorBody> MakeActor()
{
    std::unique_ptr<VehicleActorBody> car = VnTestMakeCarBody<VehicleActorBody>();
    car->GetActiveShape()->SetCollisionGroup(2);
    return car;
}

void OnRoad(VehicleActorBody& car)
{
    for (VehicleWheel* p : car.m_apWheels) {
        p->m_uiSurfaceFlags = e_SURFACE_ROAD;
        p->m_vContactNormal.Set(0, 1, 0);
    }
    car.m_uiGroundedWheels = 4;
}

struct Landings : ::testing::Test
{
    std::unique_ptr<VehicleActorBody> car = MakeActor();
    FakeReactionPlayer players[VN_REACTION_SLOTS];
    void SetUp() override
    {
        for (int i = 0; i < VN_REACTION_SLOTS; ++i) car->SetReactionPlayer(i, &players[i]);
        OnRoad(*car);
    }
    // A manifold of the car, as its first body, with the other body: that many points, all still to be filled.
    VnContactManifold CarAgainst(VnCollisionObject* pOther, uint32_t uiPoints)
    {
        VnContactManifold m;
        m.m_pObjectA = car.get();
        m.m_pObjectB = pOther;
        m.m_uiNumPoints = uiPoints;
        return m;
    }
    int32_t Land(float fAirTime, float fHeight)
    {
        car->StopReaction();
        car->ClearImpulseState();
        car->m_fAirTime = fAirTime;
        car->m_fAirYDelta = fHeight;
        car->CheckLanding(kActorStep);
        EXPECT_EQ(car->m_fAirTime, 0.0f);
        EXPECT_EQ(car->m_fAirYDelta, 0.0f);
        return car->GetReaction();
    }
    // The car at 15 m/s along z touches rOther, put 2 m to its +x (closing speed 0): their contact after one
    // pre-solve, for the test to solve again.
    VnContactPoint HitAlongside(VehicleActorBody& rOther)
    {
        rOther.position.Set(2, 0, 0);
        car->linearVelocity.Set(0, 0, 15);
        VnContactPoint point;
        point.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | 1u;
        car->OnContactPreSolve(point, car.get(), &rOther, kActorStep);
        return point;
    }
};
} // namespace

// The bands' exact limits: a flight of more than 0.25 s reacts; below 4.5 m a medium hit, from 4.5 m and below
// 6 m the big hit, from 6 m none (the kick instead).
TEST_F(Landings, EachBandEndsAtItsExactLimit)
{
    const struct
    {
        float fAirTime, fHeight;
        int32_t iWant; // -2: either medium hit
    } rows[] = {
        {0.25f, 3.0f, VN_REACTION_NONE},
        {0.2501f, 3.0f, -2},
        {0.3f, 4.4999f, -2},
        {0.3f, 4.5f, VN_REACTION_BIG_HIT},
        {0.3f, 5.9999f, VN_REACTION_BIG_HIT},
        {0.3f, 6.0f, VN_REACTION_NONE},
    };
    for (const auto& r : rows) {
        const int32_t iGot = Land(r.fAirTime, r.fHeight);
        if (r.iWant == -2)
            EXPECT_TRUE(iGot == VN_REACTION_MEDIUM_HIT_LEFT || iGot == VN_REACTION_MEDIUM_HIT_RIGHT)
                << r.fAirTime << " s, " << r.fHeight << " m: " << iGot;
        else
            EXPECT_EQ(iGot, r.iWant) << r.fAirTime << " s, " << r.fHeight << " m";
    }
}

TEST_F(Landings, EachHeightBandPlaysItsReaction)
{
    EXPECT_EQ(Land(0.2f, 3.0f), VN_REACTION_NONE); // too short a flight
    const int32_t iMedium = Land(0.3f, 3.0f);
    EXPECT_TRUE(iMedium == VN_REACTION_MEDIUM_HIT_LEFT || iMedium == VN_REACTION_MEDIUM_HIT_RIGHT) << iMedium;
    EXPECT_EQ(Land(0.3f, 5.0f), VN_REACTION_BIG_HIT);
    // From 7 m: an upward kick near the tail and no reaction.
    EXPECT_EQ(Land(0.3f, 7.0f), VN_REACTION_NONE);
    EXPECT_EQ(car->m_bImpulsePending, 1u);
    EXPECT_GT(car->m_vPendingForce.y, 0.0f);
    // On stairs, or on the roof, none.
    car->m_uiGroundSurfaces = e_SURFACE_STAIRS;
    EXPECT_EQ(Land(0.3f, 3.0f), VN_REACTION_NONE);
    car->m_uiGroundSurfaces = 0;
    for (VehicleWheel* p : car->m_apWheels) p->m_vContactNormal.Set(0, -1, 0);
    EXPECT_EQ(Land(0.3f, 3.0f), VN_REACTION_NONE);
    // A replayed step (no time) never divides by it.
    for (VehicleWheel* p : car->m_apWheels) p->m_vContactNormal.Set(0, 1, 0);
    car->ClearImpulseState();
    car->m_fAirTime = 0.3f;
    car->m_fAirYDelta = 9.0f;
    car->CheckLanding(0.0f);
    EXPECT_EQ(car->m_bImpulsePending, 0u);
}

TEST_F(Landings, PrioritiesAndSurfaceLoops)
{
    car->PlayReactionByPriority(VN_REACTION_BIG_HIT);
    car->PlayReactionByPriority(VN_REACTION_MEDIUM_HIT_LEFT); // lower priority: ignored
    EXPECT_EQ(car->GetReaction(), VN_REACTION_BIG_HIT);
    car->PlayReaction(VN_REACTION_SPINOUT_SMALL);
    EXPECT_EQ(car->GetReaction(), VN_REACTION_SPINOUT_SMALL);
    EXPECT_FALSE(players[VN_REACTION_BIG_HIT].playing);
    car->StopReaction();
    car->PlaySurfaceLoop(VN_REACTION_DIRT, true, 20.0f);
    EXPECT_EQ(car->GetReaction(), VN_REACTION_NONE);
    car->PlaySurfaceLoop(VN_REACTION_DIRT, true, 21.0f);
    EXPECT_EQ(car->GetReaction(), VN_REACTION_DIRT);
    EXPECT_TRUE(players[VN_REACTION_DIRT].loop);
    car->PlaySurfaceLoop(VN_REACTION_DIRT, true, 10.0f);
    EXPECT_FALSE(players[VN_REACTION_DIRT].loop); // ends at the end of its cycle
    EXPECT_EQ(car->GetReaction(), VN_REACTION_DIRT);
    players[VN_REACTION_DIRT].playing = false;
    car->EndFinishedReaction();
    EXPECT_EQ(car->GetReaction(), VN_REACTION_NONE);
    car->ForceReaction(VN_REACTION_DIRT);
    EXPECT_EQ(car->GetReaction(), VN_REACTION_NONE);
    car->ForceReaction(VN_REACTION_TALK);
    EXPECT_EQ(car->GetReaction(), VN_REACTION_TALK);
    EXPECT_TRUE(players[VN_REACTION_TALK].loop);
    EXPECT_STREQ(VehicleActorBody::GetReactionName(2), "big_hit");
    EXPECT_EQ(VehicleActorBody::GetReactionName(19), nullptr);
}

TEST_F(Landings, RecordedReactionsReplayOnlyInTheirFirstHalf)
{
    car->PlayReactionByPriority(VN_REACTION_BIG_HIT);
    players[VN_REACTION_BIG_HIT].elapsed = 0.75f;
    car->m_uiUser[2] = 5;
    VehicleActorFrame f;
    f.m_uiActorWord = 0xFFF00000u;
    car->RecordFrame(f);
    EXPECT_EQ(f.m_uiActorWord & 31u, 18u);
    EXPECT_EQ(f.m_uiActorWord & 0xFFF00000u, 0xFFF00000u);
    EXPECT_EQ((f.m_uiActorWord >> 7) & 7u, 5u);
    players[VN_REACTION_BIG_HIT].elapsed = 0.25f;
    car->RecordFrame(f);
    EXPECT_EQ(f.m_uiActorWord & 31u, 2u);
    car->StopReaction();
    car->m_uiUser[2] = 0;
    car->ApplyInterpolatedFrame(f, f, 0.0f);
    EXPECT_EQ(car->GetReaction(), VN_REACTION_BIG_HIT);
    EXPECT_EQ(car->m_uiUser[2], 5u);
    // A looping cobbles frame (16) replays nothing.
    car->StopReaction();
    f.m_uiActorWord = (f.m_uiActorWord & ~31u) | 16u;
    car->ApplyInterpolatedFrame(f, f, 0.0f);
    EXPECT_EQ(car->GetReaction(), VN_REACTION_NONE);
}

TEST(VehicleActor, ImpulsesQueueOnceAndSettle)
{
    auto car = MakeActor();
    EXPECT_EQ(car->ApplyImpulseAtPoint(VnVector4(0, 1000, 0), VnVector4(0, 0, 0)), 1);
    EXPECT_EQ(car->IsKnockedOut(), 1u);
    EXPECT_EQ(car->ApplyImpulseAtPoint(VnVector4(0, 1000, 0), VnVector4(0, 0, 0)), 0); // refused
    EXPECT_FLOAT_EQ(car->linearDamping, 0.1f);
    EXPECT_FLOAT_EQ(car->angularDamping, 0.25f);
    // While "spinout_small" plays a spin-out answers 1 and queues nothing.
    car->ClearImpulseState();
    FakeReactionPlayer spin;
    car->SetReactionPlayer(VN_REACTION_SPINOUT_SMALL, &spin);
    car->PlayReaction(VN_REACTION_SPINOUT_SMALL);
    EXPECT_EQ(car->SpinOut(), 1);
    EXPECT_EQ(car->m_bImpulsePending, 0u);
    // A launched car keeps its vertical speed and loses 3% of its horizontal speed a step.
    car->StopReaction();
    EXPECT_EQ(car->Launch(), 1);
    EXPECT_EQ(car->m_bRollRecovery, 0u);
    car->m_bImpulsePending = 0;
    car->linearVelocity.Set(10, 5, -20);
    car->m_uiGroundedWheels = 0;
    car->SettleAfterImpulse(kActorStep);
    EXPECT_FLOAT_EQ(car->linearVelocity.x, 9.7f);
    EXPECT_FLOAT_EQ(car->linearVelocity.y, 5.0f);
    EXPECT_FLOAT_EQ(car->linearVelocity.z, -19.4f);
    // At rest on three wheels: held after half a second and no longer knocked out.
    car->linearVelocity.Set(0, 0, 0);
    car->m_uiGroundedWheels = 3;
    for (int i = 0; i < 29; ++i) car->SettleAfterImpulse(kActorStep);
    EXPECT_EQ(car->IsKnockedOut(), 1u); // 29/60 s at rest
    car->SettleAfterImpulse(kActorStep);
    car->SettleAfterImpulse(kActorStep); // past 0.5 s
    EXPECT_EQ(car->IsKnockedOut(), 0u);
    EXPECT_EQ(car->m_bHeld, 1u);
}

// A spin-out kicks the car up at a point a metre behind its centre and a quarter metre to one side, the side
// drawn at random: over sixteen spin-outs both sides come up, and never another place.
TEST(VehicleActor, ASpinOutIsKickedOnEitherSideAtRandom)
{
    auto car = MakeActor();
    VnRandom::GetInstance().Seed(121);
    int aiSides[2] = {0, 0};
    for (int i = 0; i < 16; ++i) {
        car->ClearImpulseState();
        ASSERT_EQ(car->SpinOut(), 1) << i;
        const VnVector4& at = car->m_vPendingOffset;
        EXPECT_EQ(std::fabs(at.x), 0.25f) << i;
        EXPECT_NEAR(at.z, -1.0f, 1e-6f) << i;
        ++aiSides[at.x > 0.0f ? 1 : 0];
    }
    EXPECT_GT(aiSides[0], 0);
    EXPECT_GT(aiSides[1], 0);
}

// A knocked-out car on three wheels that has not been down a second settles only once it is still: under 1 m/s
// and under 0.25 rad/s of spin (0.3 rad/s is not still, 0.2 is).
TEST(VehicleActor, AKnockedOutCarSettlesOnlyOnceItIsStill)
{
    const struct
    {
        float fSpin;
        uint32_t bKnockedOut;
    } rows[] = {{0.3f, 1u}, {0.2f, 0u}};
    for (const auto& r : rows) {
        auto car = MakeActor();
        ASSERT_EQ(car->ApplyImpulseAtPoint(VnVector4(0, 1, 0), VnVector4(0, 0, 0)), 1);
        car->m_bImpulsePending = 0;
        car->m_uiGroundedWheels = 3;
        car->linearVelocity.Set(0, 0, 0);
        car->angularVelocity.Set(0, r.fSpin, 0);
        car->SettleAfterImpulse(kActorStep);
        EXPECT_EQ(car->IsKnockedOut(), r.bKnockedOut) << r.fSpin;
    }
}

TEST(VehicleActor, KnockedOutDriverIsOverridden)
{
    auto car = MakeActor();
    car->m_pEngine->m_fThrottle = 0.7f;
    car->m_pEngine->m_fClutch = 0.2f;
    car->m_fAccelerator = 1.0f;
    car->m_fSteering = 0.5f;
    car->m_fHandbrake = 1.0f;
    car->ApplyImpulseAtPoint(VnVector4(0, 1, 0), VnVector4(0, 0, 0));
    car->ApplyInputs();
    for (VehicleWheel* p : car->m_apWheels) {
        EXPECT_EQ(p->m_fBrake, 1.0f);
        EXPECT_EQ(p->m_fDriveTorque, 0.0f);
    }
    EXPECT_EQ(car->m_apWheels[VN_WHEEL_FL]->m_fSteerInput, 0.5f);
    EXPECT_EQ(car->m_apWheels[VN_WHEEL_RL]->m_fHandbrake, 0.0f);
    EXPECT_EQ(car->m_pEngine->m_fThrottle, 0.7f);
    EXPECT_EQ(car->m_pEngine->m_fClutch, 0.2f);
    EXPECT_EQ(car->m_fAccelerator, 0.0f);
}

TEST(VehicleActor, VelocitySteeringAndTorqueFade)
{
    auto car = MakeActor();
    OnRoad(*car);
    car->linearVelocity.Set(0, 0, 10);
    car->m_fHandbrake = 0.5f;
    car->m_fSteering = 1.0f;
    car->SteerVelocity(kActorStep);
    // Turned by 0.5 / 60 rad about up: (10 sin a, 0, 10 cos a).
    EXPECT_NEAR(car->linearVelocity.x, 10.0f * std::sin(0.5f / 60.0f), 1e-5f);
    EXPECT_NEAR(car->linearVelocity.z, 10.0f * std::cos(0.5f / 60.0f), 1e-5f);
    car->m_fHandbrake = 0.0f; // turn normal 0: no turn
    const VnVector4 before = car->linearVelocity;
    car->SteerVelocity(kActorStep);
    EXPECT_EQ(car->linearVelocity, before);
    car->m_uiGroundedWheels = 0; // in the air never
    car->m_fHandbrake = 0.5f;
    car->SteerVelocity(kActorStep);
    EXPECT_EQ(car->linearVelocity, before);
    // Halfway along the curve (3900 rpm of 1000..6800): band 1, -0.65 fading over 4 s.
    car->m_pEngine->m_fRpm = 3900.0f;
    car->StartTorqueFade();
    EXPECT_EQ(car->GetTorqueFadeBand(), 1);
    car->UpdateTorqueFade(1.0f);
    EXPECT_FLOAT_EQ(car->m_pEngine->m_TorqueCurve.m_fExtraMultiplier, 0.75f * -0.65f);
    car->UpdateTorqueFade(3.0f);
    EXPECT_EQ(car->GetTorqueFadeBand(), 9);
    EXPECT_EQ(car->m_pEngine->m_TorqueCurve.m_fExtraMultiplier, 0.0f);
}

// The fade's band comes from where the engine speed lies along the curve
// (1000..6800 rpm, 5800 wide), each band with its own share of the torque taken
// away; a quarter of the 4 s gone leaves three quarters of that share.
TEST(VehicleActor, EachTorqueFadeBandTakesItsOwnShare)
{
    struct Row
    {
        float fRpm; // 1000 + u * 5800
        int32_t iBand;
        float fShare;
    };
    const Row rows[] = {
        {1000.0f, 0, -0.85f}, {2682.0f, 0, -0.85f}, // u 0, 0.29
        {2798.0f, 1, -0.65f}, {3842.0f, 1, -0.65f}, // u 0.31, 0.49
        {3958.0f, 2, -0.45f}, {5002.0f, 2, -0.45f}, // u 0.51, 0.69
        {5118.0f, 3, -0.25f}, {5582.0f, 3, -0.25f}, // u 0.71, 0.79
        {5698.0f, 4, 0.0f},   {5930.0f, 4, 0.0f},   // u 0.81, 0.85
        {6046.0f, 5, -0.25f}, {6220.0f, 5, -0.25f}, // u 0.87, 0.9
        {6336.0f, 6, -0.35f}, {6365.0f, 6, -0.35f}, // u 0.92, 0.925
        {6452.0f, 7, -0.45f}, {6539.0f, 7, -0.45f}, // u 0.94, 0.955
        {6626.0f, 8, -0.55f}, {6800.0f, 8, -0.55f}, // u 0.97, 1
        {7500.0f, 8, -0.55f},                       // past the curve's top
    };
    for (const Row& r : rows) {
        auto car = MakeActor();
        car->m_pEngine->m_fRpm = r.fRpm;
        car->m_pEngine->m_TorqueCurve.m_fExtraMultiplier = 7.0f;
        car->StartTorqueFade();
        EXPECT_EQ(car->GetTorqueFadeBand(), r.iBand) << r.fRpm;
        car->UpdateTorqueFade(1.0f);
        EXPECT_FLOAT_EQ(car->m_pEngine->m_TorqueCurve.m_fExtraMultiplier, 0.75f * r.fShare) << r.fRpm;
    }
}

// The velocity turns about the car's own up: rolled 30 degrees about its
// forward axis, 10 m/s forward turned by 0.5 / 60 rad becomes (10 cos 30 sin
// a, 10 sin 30 sin a, 10 cos a), partly upward along the bank.
TEST(VehicleActor, TheVelocityTurnsAboutTheCarsOwnUp)
{
    auto car = MakeActor();
    OnRoad(*car);
    const float r = 30.0f * 0.017453292f, a = 0.5f / 60.0f;
    VnMatrix44 rolled = VnMatrix44::MakeIdentity();
    rolled.vRowX.Set(std::cos(r), std::sin(r), 0);
    rolled.vRowY.Set(-std::sin(r), std::cos(r), 0);
    car->SetWorldTransform(rolled);
    car->linearVelocity.Set(0, 0, 10);
    car->m_fHandbrake = 0.5f;
    car->m_fSteering = 1.0f;
    car->SteerVelocity(kActorStep);
    EXPECT_NEAR(10.0f * std::cos(r) * std::sin(a), car->linearVelocity.x, 1e-5f);
    EXPECT_NEAR(10.0f * std::sin(r) * std::sin(a), car->linearVelocity.y, 1e-5f);
    EXPECT_NEAR(10.0f * std::cos(a), car->linearVelocity.z, 1e-5f);
}

// Knocked out the car is damped 0.1 (moving) and 0.25 (turning); settled
// again, both go back to 0.01.
TEST(VehicleActor, AKnockedOutCarIsDampedUntilItSettles)
{
    auto car = MakeActor();
    ASSERT_EQ(1, car->QueueImpulse(VnVector4(0, 1000, 0), car->position));
    EXPECT_EQ(0.1f, car->linearDamping);
    EXPECT_EQ(0.25f, car->angularDamping);
    car->ClearImpulseState();
    EXPECT_EQ(0.01f, car->linearDamping);
    EXPECT_EQ(0.01f, car->angularDamping);
}

// On its right side at rest: the roll state is worked out from the rows and
// the car is turned back at pi rad/s about its forward axis.
TEST(VehicleActor, RollStateFromTheRows)
{
    auto car = MakeActor();
    car->m_uiGroundedWheels = 0;
    VnMatrix44 side = VnMatrix44::MakeIdentity();
    side.vRowX.Set(0, 1, 0);
    side.vRowY.Set(-1, 0, 0);
    car->m_PredictedMatrix = side;
    car->RecoverRoll();
    EXPECT_EQ(car->m_iRollState, 2);
    EXPECT_EQ(car->IsRolled(), 1u);
    EXPECT_NEAR(car->angularVelocity.z, -3.1415927f, 1e-6f);
    // Nose down: state 3.
    car->m_iRollState = 0;
    car->linearVelocity.Set(10, 0, 0); // too fast for the side test
    VnMatrix44 nose = VnMatrix44::MakeIdentity();
    nose.vRowY.Set(0, 0, 1);
    nose.vRowZ.Set(0, -1, 0);
    car->m_PredictedMatrix = nose;
    car->RecoverRoll();
    EXPECT_EQ(car->m_iRollState, 3);
    // It turns at pi a second about z x y = (-1, 0, 0); nose up (state 4) about y x z = (1, 0, 0).
    EXPECT_NEAR(car->angularVelocity.x, -3.1415927f, 1e-6f);
    car->m_iRollState = 0;
    nose.vRowY.Set(0, 0, -1);
    nose.vRowZ.Set(0, 1, 0);
    car->m_PredictedMatrix = nose;
    car->RecoverRoll();
    EXPECT_EQ(car->m_iRollState, 4);
    EXPECT_NEAR(car->angularVelocity.x, 3.1415927f, 1e-6f);
}

// On its side with no wheel down, the car picks a side roll only while
// slower than 5 m/s: lying on its left (its x up) it turns at pi a second
// about -z, on its right about +z; faster it keeps rolling freely.
TEST(VehicleActor, ASideRollIsChosenOnlyBelowFiveMetresASecond)
{
    const struct
    {
        float fXUp, fSpeed;
        int32_t iState;
        float fSpinZ;
    } cases[] = {{1.0f, 0.0f, 2, -3.1415927f}, {1.0f, 4.5f, 2, -3.1415927f}, {1.0f, 4.99f, 2, -3.1415927f},
                 {1.0f, 5.01f, 0, 0.0f},       {-1.0f, 0.0f, 1, 3.1415927f}, {-1.0f, 4.5f, 1, 3.1415927f},
                 {-1.0f, 7.0f, 0, 0.0f}};
    for (const auto& c : cases) {
        auto car = MakeActor();
        car->m_uiGroundedWheels = 0;
        VnMatrix44 side = VnMatrix44::MakeIdentity();
        side.vRowX.Set(0, c.fXUp, 0);
        side.vRowY.Set(-c.fXUp, 0, 0);
        car->m_PredictedMatrix = side;
        car->linearVelocity.Set(c.fSpeed, 0, 0);
        car->RecoverRoll();
        EXPECT_EQ(c.iState, car->m_iRollState) << c.fXUp << " " << c.fSpeed;
        EXPECT_NEAR(c.fSpinZ, car->angularVelocity.z, 1e-5f) << c.fXUp << " " << c.fSpeed;
    }
}

// With the handbrake pulled fully (influence 1) a rear arcade wheel's grip is
// the handbrake tyre's force times the handbrake friction 3.0; half pulled,
// the two tyres' mean times (4.5 + 3.0) / 2 = 3.75; released, the road tyre
// times the rear friction 4.5. (At 10 m/s, 20 degrees of slip.)
TEST(VehicleActor, TheHandbrakeBlendsTheGripOfItsOwnTyre)
{
    auto car = MakeActor();
    car->UpdatePredicted(0.0f);
    VehicleActorWheel& w = *static_cast<VehicleActorWheel*>(car->m_apWheels[VN_WHEEL_RL]);
    w.m_uiSurfaceFlags = e_SURFACE_ROAD;
    w.m_vContactNormal.Set(0, 1, 0);
    ASSERT_EQ(4.5f, w.m_fFriction);
    ASSERT_EQ(3.0f, w.m_fHandbrakeFriction);
    const float a = 20.0f * 0.017453292f;
    const struct
    {
        float fHandbrake, fFriction, fRoadShare;
    } cases[] = {{1.0f, 3.0f, 0.0f}, {0.5f, 3.75f, 0.5f}, {0.0f, 4.5f, 1.0f}};
    for (const auto& c : cases) {
        car->linearVelocity.Set(-10.0f * std::sin(a), 0, 10.0f * std::cos(a));
        w.m_fHandbrake = c.fHandbrake;
        w.Update(kActorStep);
        const float fTyres =
            c.fRoadShare * w.m_Tyre.m_fLateralForce + (1.0f - c.fRoadShare) * w.m_HandbrakeTyre.m_fLateralForce;
        ASSERT_GT(std::fabs(fTyres), 100.0f) << c.fHandbrake;
        EXPECT_NEAR(c.fFriction * fTyres, w.m_fLateralForce, std::fabs(fTyres) * 1e-4f) << c.fHandbrake;
    }
}

namespace
{
struct ActorTrack : ::testing::Test
{
    VnPhysicsManager manager;
    VnTestTrack track;
    void SetUp() override { track.Build(manager, 20, -20.0f, -20.0f, true); }
    void TearDown() override { manager.RemoveAllBodies(); }
    // A level car with its body's origin put at (x, y, z), added to the manager.
    std::unique_ptr<VehicleActorBody> CarAt(float x, float y, float z)
    {
        auto car = MakeActor();
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        at.vTran.Set(x, y, z, 1);
        car->SetWorldTransform(at);
        manager.AddBody(car.get());
        return car;
    }
    // A car set down with its body 0.34 m up and stepped 30 times: it stands on the track.
    std::unique_ptr<VehicleActorBody> SettledCar()
    {
        auto car = CarAt(0, 0.34f, 0);
        for (int i = 0; i < 30; ++i) manager.Step(kActorStep);
        return car;
    }
};
} // namespace

TEST_F(ActorTrack, ARolledCarRightsItself)
{
    auto car = MakeActor();
    VnMatrix44 side = VnMatrix44::MakeIdentity();
    side.vRowX.Set(0, 1, 0);
    side.vRowY.Set(-1, 0, 0);
    side.vTran.Set(0, 0.95f, 0, 1);
    car->SetWorldTransform(side);
    manager.AddBody(car.get());
    for (int i = 0; i < 240; ++i) manager.Step(kActorStep);
    EXPECT_GT(car->worldTransform.vRowY.y, 0.9f);
    EXPECT_EQ(car->IsRolled(), 0u);
    EXPECT_EQ(car->GetGroundedWheelCount(), 4u);
    manager.RemoveBody(car.get());
}

TEST_F(ActorTrack, RestsAndDrivesOnItsOwnGravity)
{
    auto car = CarAt(0, 0.4f, -10);
    for (int i = 0; i < 120; ++i) manager.Step(kActorStep);
    EXPECT_EQ(car->GetGroundedWheelCount(), 4u);
    EXPECT_NEAR(car->linearVelocity.y, 0.0f, 0.05f);
    car->m_pEngine->m_iState = VN_ENGINE_RUNNING;
    car->SetInputMode(1);
    car->m_fAcceleratorTarget = 1.0f;
    for (int i = 0; i < 120; ++i) manager.Step(kActorStep);
    EXPECT_GT(car->linearVelocity.z, 5.0f);
    EXPECT_EQ(car->IsRolled(), 0u);
    manager.RemoveBody(car.get());
}

// With no axle down and moving, the car turns its up towards the normal of
// the ground below it about up x normal (of length sin a): at a / dt, the
// whole tilt in one step, when that is slow enough (1 degree: 0.017452 x
// 1.0472 rad/s), else at most a quarter turn a second (30 degrees: 0.5 x
// 1.5708; 60 degrees: 0.86603 x 1.5708). The down ray is live after a step.
TEST_F(ActorTrack, WithNoAxleDownItLevelsAtMostAQuarterTurnASecond)
{
    auto car = CarAt(0, 6.0f, 0);
    manager.Step(kActorStep);
    ASSERT_TRUE(car->m_DownProbe.HasHit());
    ASSERT_EQ(0u, car->GetGroundedWheelCount());
    const struct
    {
        float fDegrees, fSpinX;
    } cases[] = {{1.0f, -0.018276f}, {30.0f, -0.785398f}, {60.0f, -1.360350f}};
    for (const auto& c : cases) {
        const float a = c.fDegrees * 0.017453292f;
        car->m_PredictedMatrix.vRowY.Set(0, std::cos(a), std::sin(a));
        car->m_PredictedMatrix.vRowZ.Set(0, -std::sin(a), std::cos(a));
        car->SetLinearVelocity(VnVector4(0, 0, 5));
        car->SetAngularVelocity(VnVector4(0, 2, 0));
        car->AutoLevel(kActorStep);
        EXPECT_NEAR(c.fSpinX, car->angularVelocity.x, 1e-4f) << c.fDegrees;
        EXPECT_EQ(0.0f, car->angularVelocity.y) << c.fDegrees;
        EXPECT_EQ(0.0f, car->angularVelocity.z) << c.fDegrees;
    }
    manager.RemoveBody(car.get());
}

// A wall of surface number 2 across the road at z = 5, facing the car (a
// flat grid stood on its edge). The front ray of a car crossing it grants a
// jump only head on, within 16 degrees (cos 0.9612617): at 0, 10 and 15
// degrees of heading, not at 17 or 30, where the jump height is cleared.
// The same wall numbered 19 or 24 holds the jump open at any angle; numbered
// 16 (road) it clears the jump.
TEST(VehicleActor, ASurfaceTwoGrantsAJumpOnlyHeadOnWithinSixteenDegrees)
{
    VnPhysicsManager manager;
    VnSurfaceWords words{2u << 4, 0x80};
    VnNodeRef meshRef;
    VnCollObject_Mesh* pMesh =
        VnTestMeshOf(VnTestGridTerrain(10, 2.0f, -10.0f, -10.0f, [](float, float) { return 0.0f; }), words, meshRef);
    ASSERT_NE(pMesh, nullptr);
    VnSgRigidBodyNode wall;
    wall.SetShape(new VnCollMeshShape(pMesh));
    wall.GetActiveShape()->SetCollisionGroup(0x10);
    VnMatrix44 stood = VnMatrix44::MakeIdentity();
    stood.vRowY.Set(0, 0, -1);
    stood.vRowZ.Set(0, 1, 0);
    stood.vTran.Set(0, 0, 5, 1);
    wall.SetWorldTransform(stood);
    wall.SetStatic(true);
    manager.AddStaticBody(&wall);
    // A car outside the world casts its front ray through the program's manager.
    VnManagerBase* pPrevious = VnPhysicsManager::ms_pInstance;
    VnPhysicsManager::ms_pInstance = &manager;
    // Surfaces 19 and 24 hold the car's jump open at any angle (timer -1);
    // another number clears it.
    const struct
    {
        uint32_t uiSurface;
        float fDegrees, fHeight, fTimer;
    } cases[] = {{2, 0.0f, 1000000.0f, 1.0f},   {2, 10.0f, 1000000.0f, 1.0f}, {2, 15.0f, 1000000.0f, 1.0f},
                 {2, 17.0f, 0.0f, 0.0f},        {2, 30.0f, 0.0f, 0.0f},       {24, 30.0f, 1000000.0f, -1.0f},
                 {19, 0.0f, 1000000.0f, -1.0f}, {16, 0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        words.m_uiMaterial = c.uiSurface << 4;
        auto car = MakeActor();
        const float a = c.fDegrees * 0.017453292f;
        const VnVector4 heading(std::sin(a), 0.0f, std::cos(a));
        const VnVector4 front(0.0f, 0.5f, 5.3f);
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        at.vRowX.Set(std::cos(a), 0.0f, -std::sin(a));
        at.vRowZ.Set(heading.x, 0.0f, heading.z);
        const VnVector4 origin = front - heading * 2.3f;
        at.vTran.Set(origin.x, origin.y, origin.z, 1.0f);
        car->SetWorldTransform(at);
        car->position.Set(origin.x, origin.y, origin.z);
        car->m_vFrontPoint = front - heading;
        car->m_fJumpHeight = 5.0f;
        car->ProbeFront();
        EXPECT_EQ(c.fHeight, car->m_fJumpHeight) << c.uiSurface << " " << c.fDegrees;
        EXPECT_EQ(c.fTimer, car->m_fJumpTimer) << c.uiSurface << " " << c.fDegrees;
    }
    VnPhysicsManager::ms_pInstance = pPrevious;
    manager.RemoveAllBodies();
}

// In the air the car keeps the greatest height it has had over the ground
// below for its landing: 6 m up and then put 3 m up, it still holds about 6.
TEST_F(ActorTrack, InTheAirItRemembersItsGreatestHeightForTheLanding)
{
    auto car = CarAt(0, 6.0f, 0);
    manager.Step(kActorStep);
    ASSERT_EQ(0u, car->GetGroundedWheelCount());
    EXPECT_NEAR(6.0f, car->m_fAirYDelta, 0.05f);
    VnMatrix44 lower = VnMatrix44::MakeIdentity();
    lower.vTran.Set(0, 3.0f, 0, 1);
    car->SetWorldTransform(lower);
    manager.Step(kActorStep);
    ASSERT_EQ(0u, car->GetGroundedWheelCount());
    EXPECT_NEAR(6.0f, car->m_fAirYDelta, 0.05f);
    manager.RemoveBody(car.get());
}

// Past its wheel's reach (0.3 + 0.12 + half the 0.1 driveable extension =
// 0.47 m from the mount) a strut whose partner is down holds the car to the
// ground it found with a contact: the mounts 0.46 m over the road (the body's
// centre 0.465 above them) add none, 0.48 m adds one for each of the four.
// (Those contacts go in the car's own manifold with the road, key -4.)
TEST_F(ActorTrack, AStrutPastItsReachHoldsTheCarToTheGround)
{
    auto car = SettledCar();
    ASSERT_EQ(4u, car->GetGroundedWheelCount());
    CollisionQuery* pWorld = manager.GetCollisionWorld();
    const struct
    {
        float fMountHeight;
        uint32_t uiContacts;
    } cases[] = {{0.46f, 0}, {0.48f, 4}};
    for (const auto& c : cases) {
        car->position.Set(0.0f, 0.465f + c.fMountHeight, 0.0f);
        car->rotation = VnMatrix44::MakeIdentity();
        car->HoldWheelsToGround(pWorld);
        VnContactManifold* pManifold = pWorld->GetManifold(track.ground.get(), car.get(), -4);
        ASSERT_NE(nullptr, pManifold);
        EXPECT_EQ(c.uiContacts, pManifold->GetNumPoints()) << c.fMountHeight;
    }
    manager.RemoveBody(car.get());
}

// With room to leave the ground (no jump height asked) a strut past its reach is held down only while the wheel
// across its axle is down: with the front right wheel alone down, only the front left strut (x -0.8) is held,
// and only to turn the car.
TEST_F(ActorTrack, AStrutPastItsReachIsHeldOnlyWhileTheWheelAcrossIsDown)
{
    auto car = SettledCar();
    ASSERT_EQ(4u, car->GetGroundedWheelCount());
    car->SetUseJumpHeight(0);
    car->position.Set(0.0f, 0.465f + 0.48f, 0.0f);
    car->rotation = VnMatrix44::MakeIdentity();
    for (VehicleWheel* p : car->m_apWheels) p->m_uiSurfaceFlags = 0;
    car->m_apWheels[VN_WHEEL_FR]->m_uiSurfaceFlags = e_SURFACE_ROAD;
    CollisionQuery* pWorld = manager.GetCollisionWorld();
    car->HoldWheelsToGround(pWorld);
    VnContactManifold* pManifold = pWorld->GetManifold(track.ground.get(), car.get(), -4);
    ASSERT_NE(nullptr, pManifold);
    ASSERT_EQ(1u, pManifold->GetNumPoints());
    const VnContactPoint& held = pManifold->m_Points[0];
    EXPECT_NEAR(held.worldA.x, -0.8f, 0.01f);
    EXPECT_NEAR(held.worldB.x, -0.8f, 0.01f);
    EXPECT_EQ((held.flags & VN_CONTACT_IMPULSE_MODE_MASK) >> VN_CONTACT_IMPULSE_MODE_SHIFT, 2u);
    manager.RemoveBody(car.get());
}

// How far a strut may be past its reach (0.47 m) before it is held, with no wheel down across its axle (the
// mounts 0.48 m over the road): the jump height the front probe last granted, held to MaxCanLeaveGround except
// on the surfaces that grant it for good (timer -1); without jump heights MaxCanLeaveGround itself; never
// below 1e-6 m.
TEST_F(ActorTrack, TheRoomToLeaveTheGroundIsTheJumpsHeightHeldToTheMaximum)
{
    const struct
    {
        const char* pcWhat;
        uint32_t bUseJump;
        float fJumpHeight, fJumpTimer, fMaxCanLeave;
        uint32_t uiContacts;
    } cases[] = {
        {"no jump: 1e-6 m", 1, 0.0f, 0.0f, 1000000.0f, 4},
        {"a jump: all the room", 1, 1000000.0f, 1.0f, 1000000.0f, 0},
        {"a jump held to 0.005 m", 1, 1000000.0f, 1.0f, 0.005f, 4},
        {"granted for good: not held to 0.005 m", 1, 1000000.0f, -1.0f, 0.005f, 0},
        {"no jump heights: 0.005 m", 0, 1000000.0f, 1.0f, 0.005f, 4},
        {"no jump heights: 0.02 m", 0, 0.0f, 0.0f, 0.02f, 0},
    };
    for (const auto& c : cases) {
        auto car = SettledCar();
        ASSERT_EQ(4u, car->GetGroundedWheelCount()) << c.pcWhat;
        car->SetUseJumpHeight(c.bUseJump);
        car->SetMaxCanLeaveGround(c.fMaxCanLeave);
        car->m_fJumpHeight = c.fJumpHeight;
        car->m_fJumpTimer = c.fJumpTimer;
        car->position.Set(0.0f, 0.465f + 0.48f, 0.0f);
        car->rotation = VnMatrix44::MakeIdentity();
        for (VehicleWheel* p : car->m_apWheels) p->m_uiSurfaceFlags = 0;
        CollisionQuery* pWorld = manager.GetCollisionWorld();
        car->HoldWheelsToGround(pWorld);
        VnContactManifold* pManifold = pWorld->GetManifold(track.ground.get(), car.get(), -4);
        ASSERT_NE(nullptr, pManifold) << c.pcWhat;
        EXPECT_EQ(c.uiContacts, pManifold->GetNumPoints()) << c.pcWhat;
        manager.RemoveBody(car.get());
    }
}

// At 15 m/s alongside a car 2 m to its +x (closing speed 0): a small hit on
// the right, the velocity turned by 180/m degrees, m in 4..8 (22.5 to 45),
// away from the other car, and scaled by 0.85 to 12.75 m/s; a second touch
// within 0.15 s changes nothing.
TEST_F(Landings, CarHitTurnsAndScales)
{
    VehicleActorBody other;
    VnContactPoint point = HitAlongside(other);
    const VnVector4 v = car->linearVelocity;
    EXPECT_NEAR(std::sqrt(v.LengthSq3()), 12.75f, 1e-4f);
    const float fDegrees = std::atan2(-v.x, v.z) * 57.29578f;
    EXPECT_GE(fDegrees, 22.5f - 1e-3f);
    EXPECT_LE(fDegrees, 45.0f + 1e-3f);
    const int32_t r = car->GetReaction();
    EXPECT_TRUE(r == 13 || r == 14) << r;
    EXPECT_FLOAT_EQ(car->m_fHitCooldown, 0.15f);
    car->OnContactPreSolve(point, car.get(), &other, kActorStep);
    EXPECT_EQ(car->linearVelocity, v);
    // Closing faster than 42 m/s: "spinout_small" at once.
    car->StopReaction();
    car->m_fHitCooldown = 0.0f;
    car->linearVelocity.Set(-50, 0, 0);
    car->OnContactPreSolve(point, car.get(), &other, kActorStep);
    EXPECT_EQ(car->GetReaction(), VN_REACTION_SPINOUT_SMALL);
}

// The closing speed sorts a car hit: above 42 m/s a spin-out at once; from 36 to 42 the hard side hit (5 or
// 6); below 36 a small hit (10, 11, 13 or 14).
TEST_F(Landings, TheClosingSpeedChoosesSpinOutHardOrSmallHit)
{
    VehicleActorBody other;
    other.position.Set(2, 0, 0);
    const struct
    {
        float fClosing;
        std::vector<int32_t> reactions;
    } rows[] = {{42.1f, {VN_REACTION_SPINOUT_SMALL}}, {41.9f, {5, 6}}, {36.1f, {5, 6}}, {35.9f, {10, 11, 13, 14}}};
    for (const auto& r : rows) {
        car->StopReaction();
        car->m_fHitCooldown = 0.0f;
        car->linearVelocity.Set(-r.fClosing, 0, 0);
        VnContactPoint point;
        point.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | 1u;
        car->OnContactPreSolve(point, car.get(), &other, kActorStep);
        const int32_t iGot = car->GetReaction();
        EXPECT_NE(std::find(r.reactions.begin(), r.reactions.end(), iGot), r.reactions.end())
            << r.fClosing << ": " << iGot;
    }
    // A body of category 0x200000 spins the car out at any closing speed; another category does not.
    for (const uint32_t uiCategory : {0x200000u, 0x100000u}) {
        VehicleActorBody heavy;
        heavy.position.Set(2, 0, 0);
        heavy.categoryBits = uiCategory;
        car->StopReaction();
        car->m_fHitCooldown = 0.0f;
        car->linearVelocity.Set(-10.0f, 0, 0);
        VnContactPoint point;
        point.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | 1u;
        car->OnContactPreSolve(point, car.get(), &heavy, kActorStep);
        if (uiCategory == 0x200000u)
            EXPECT_EQ(car->GetReaction(), VN_REACTION_SPINOUT_SMALL);
        else
            EXPECT_NE(car->GetReaction(), VN_REACTION_SPINOUT_SMALL);
    }
}

// A slide's wall normal stays in mind for five steps: each step takes one off.
TEST(VehicleActor, TheSlideMemoryRunsOutInFiveSteps)
{
    auto car = MakeActor();
    car->m_fSlideMemory = 5.0f;
    for (const float fLeft : {4.0f, 3.0f, 2.0f, 1.0f, 0.0f, 0.0f}) {
        car->ApplyGravity(kActorStep);
        EXPECT_EQ(car->m_fSlideMemory, fLeft);
    }
}

// After a car hit another is ignored for 0.15 s, counted down by the
// sub-steps: 0.13333 after one sixtieth, 0.06667 after five, none after ten.
TEST_F(Landings, TheCarHitCoolDownRunsOutWithTheSteps)
{
    VehicleActorBody other;
    HitAlongside(other);
    ASSERT_FLOAT_EQ(0.15f, car->m_fHitCooldown);
    const struct
    {
        int iSteps;
        float fLeft;
    } cases[] = {{1, 0.133333f}, {4, 0.066667f}, {5, 0.0f}};
    for (const auto& c : cases) {
        for (int i = 0; i < c.iSteps; ++i) car->ApplyGravity(kActorStep);
        EXPECT_NEAR(c.fLeft, car->m_fHitCooldown, 1e-5f) << c.iSteps;
    }
}

// Driven into a wall (surface 18) on the road, a car reacts by how it hits:
// steered hard (over 0.6 either way), within 25 degrees of head on and faster
// than 14 m/s it spins out away from the side it hit with (5 on its +x side,
// 6 on its -x); slower, or steered less, from 5 m/s it takes a small hit on
// that side (13 or 14 on +x, 10 or 11 on -x); under 5 m/s nothing.
TEST_F(Landings, AWallHitReactsBySteeringAngleSpeedAndSide)
{
    VnSurfaceWords words{18u << 4, 0x80};
    VnCollisionTriangle wall;
    wall.surfaceWords = &words;
    const struct
    {
        float fSteering, fSpeed, fSide;
        int32_t iFirst, iSecond;
    } cases[] = {{0.7f, 20.0f, 0.5f, 5, 5},
                 {-0.7f, 20.0f, -0.5f, 6, 6},
                 {0.5f, 20.0f, 0.5f, 13, 14},
                 {0.7f, 14.0f, 0.5f, 13, 14},
                 {0.7f, 20.0f, -0.5f, 6, 6},
                 {0.0f, 5.0f, -0.5f, 10, 11},
                 {0.0f, 4.9f, 0.5f, VN_REACTION_NONE, VN_REACTION_NONE}};
    for (const auto& c : cases) {
        car->StopReaction();
        car->m_fSteering = c.fSteering;
        car->angularVelocity.SetZero();
        car->linearVelocity.Set(0, 0, c.fSpeed);
        VnContactPoint point;
        point.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | 3u; // a wall contact
        point.normal.Set(0, 0, -1);
        point.rA.Set(c.fSide, 0.0f, 2.0f);
        point.triangle = &wall;
        car->OnContactPreSolve(point, car.get(), nullptr, kActorStep);
        const int32_t r = car->GetReaction();
        EXPECT_TRUE(r == c.iFirst || r == c.iSecond) << c.fSteering << " " << c.fSpeed << " " << c.fSide << ": " << r;
        EXPECT_NEAR(c.fSpeed, car->m_fImpactVel, 1e-4f);
        EXPECT_NEAR(0.0f, car->m_fImpactAngle, 0.1f);
    }
    // The spin-out hit again: in the air (no wheel down) the wall does not react, nor does a
    // contact of another kind (ice slide, plain) with the wheels down.
    const struct
    {
        const char* pcName;
        uint32_t uiGrounded, uiKind;
    } quiet[] = {{"in the air", 0, 3}, {"ice slide", 4, 2}, {"plain", 4, 0}};
    for (const auto& q : quiet) {
        car->StopReaction();
        car->m_uiGroundedWheels = q.uiGrounded;
        car->m_fSteering = 0.7f;
        car->angularVelocity.SetZero();
        car->linearVelocity.Set(0, 0, 20.0f);
        car->m_fImpactVel = -1.0f;
        VnContactPoint point;
        point.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | q.uiKind;
        point.normal.Set(0, 0, -1);
        point.rA.Set(0.5f, 0.0f, 2.0f);
        point.triangle = &wall;
        car->OnContactPreSolve(point, car.get(), nullptr, kActorStep);
        EXPECT_EQ(car->GetReaction(), VN_REACTION_NONE) << q.pcName;
        EXPECT_EQ(car->m_fImpactVel, -1.0f) << q.pcName << ": the impact is not measured";
    }
    car->m_uiGroundedWheels = 4;
}

// A wall that moves counts by its own point's speed: coming on at 5 m/s and
// turning at 2 rad/s about y with the contact 1 m along its x, its point
// comes on at 5 + 2 = 7 m/s, so a car at 10 m/s meets it at 17 m/s, whether
// the car is the contact's first body or its second.
TEST_F(Landings, AMovingWallIsMetAtTheSpeedOfItsOwnPoint)
{
    VnSurfaceWords words{18u << 4, 0x80};
    VnCollisionTriangle wallFace;
    wallFace.surfaceWords = &words;
    VnSgRigidBodyNode wall;
    wall.linearVelocity.Set(0, 0, -5.0f);
    wall.angularVelocity.Set(0, 2.0f, 0);
    for (const bool bCarFirst : {true, false}) {
        car->StopReaction();
        car->m_fSteering = 0.0f;
        car->angularVelocity.SetZero();
        car->linearVelocity.Set(0, 0, 10.0f);
        VnContactPoint point;
        point.flags = VN_CONTACT_IN_USE | (bCarFirst ? VN_CONTACT_APPLY_A : VN_CONTACT_APPLY_B) | 3u;
        point.normal.Set(0, 0, bCarFirst ? -1.0f : 1.0f);
        (bCarFirst ? point.rA : point.rB).Set(0.5f, 0.0f, 2.0f);
        (bCarFirst ? point.rB : point.rA).Set(1.0f, 0.0f, 0.0f);
        point.triangle = &wallFace;
        if (bCarFirst)
            car->OnContactPreSolve(point, car.get(), &wall, kActorStep);
        else
            car->OnContactPreSolve(point, &wall, car.get(), kActorStep);
        EXPECT_NEAR(car->m_fImpactVel, 17.0f, 1e-4f) << bCarFirst;
        EXPECT_NEAR(car->m_fImpactAngle, 0.0f, 0.1f) << bCarFirst;
    }
}

// Over 20 mph on cobbles the cobbles loop plays, but not on cobbled stairs.
TEST_F(Landings, TheCobblesLoopPlaysOnCobblesButNotOnStairs)
{
    car->linearVelocity.Set(0, 0, 14.0f); // 31.3 mph
    const struct
    {
        uint32_t uiSurfaces;
        int32_t iReaction;
    } cases[] = {{e_SURFACE_COBBLES, VN_REACTION_COBBLES},
                 {e_SURFACE_COBBLES | e_SURFACE_STAIRS, VN_REACTION_NONE},
                 {e_SURFACE_ROAD, VN_REACTION_NONE}};
    for (const auto& c : cases) {
        car->StopReaction();
        car->m_uiGroundSurfaces = c.uiSurfaces;
        car->UpdateSurfaceLoops();
        EXPECT_EQ(c.iReaction, car->GetReaction()) << c.uiSurfaces;
    }
}

namespace
{
struct ReactionsHeard : VehicleListener
{
    int iForced = -1, iStarted = -1;
    void OnReactionForced(int32_t i) override { iForced = i; }
    void OnReactionStarted(int32_t i) override { iStarted = i; }
};
} // namespace

// A forced spin-out (0 or 1) is told to the owner as forced; a forced hit
// (2 to 14) as started by priority.
TEST_F(Landings, AForcedSpinOutIsToldAsForcedAndAForcedHitAsStarted)
{
    ReactionsHeard heard;
    car->SetListener(&heard);
    car->ForceReaction(1);
    EXPECT_EQ(1, heard.iForced);
    EXPECT_EQ(-1, heard.iStarted);
    car->StopReaction();
    car->ForceReaction(5);
    EXPECT_EQ(5, heard.iStarted);
    EXPECT_EQ(1, heard.iForced);
    car->SetListener(nullptr);
}

namespace
{
struct ActorTextLog : VnOverlayServices
{
    void DrawScreenText(uint32_t, const VnVector4& at, int, const char* pcText, int) override
    {
        if (at.y == 940.0f) third = pcText;
    }
    std::string third;
};
} // namespace

// The third line lists only the ground flags that are set, each with a comma, in a fixed order.
TEST(VehicleActor, DebugTextListsTheGroundSurfaces)
{
    ActorTextLog log;
    VnSeams::SetOverlay(&log);
    auto car = MakeActor();
    car->m_bShowDebugText = true;
    car->m_bDebugBody = false;
    car->m_uiGroundSurfaces = e_SURFACE_DIRT | e_SURFACE_ROAD;
    car->DebugRender(true);
    EXPECT_EQ(log.third, "none 0.00 e_SURFACE_ROAD,e_SURFACE_DIRT,");
    car->m_uiGroundSurfaces = 0;
    car->DebugRender(true);
    EXPECT_EQ(log.third, "none 0.00 ");
    VnSeams::ResetAll();
}

// Two arcade cars (category bit 6 marks a car) meeting head on at 15 m/s
// each through the whole step: the hit is owner-handled, each car turns and
// slows by the hit's rule, and neither leaves the road or its wheels.
TEST_F(ActorTrack, TwoCarsMeetThroughTheSolver)
{
    auto a = MakeActor();
    auto b = MakeActor();
    FakeReactionPlayer players[2][VN_REACTION_SLOTS];
    VehicleActorBody* cars[2] = {a.get(), b.get()};
    for (int k = 0; k < 2; ++k) {
        cars[k]->categoryBits |= 0x40;
        for (int i = 0; i < VN_REACTION_SLOTS; ++i) cars[k]->SetReactionPlayer(i, &players[k][i]);
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        if (k == 1) {
            at.vRowX.Set(-1, 0, 0);
            at.vRowZ.Set(0, 0, -1);
        }
        at.vTran.Set(k == 0 ? 0.0f : 0.6f, 0.34f, k == 0 ? -8.0f : 8.0f, 1);
        cars[k]->SetWorldTransform(at);
        manager.AddBody(cars[k]);
    }
    for (int i = 0; i < 30; ++i) manager.Step(kActorStep);
    a->SetLinearVelocity(VnVector4(0, 0, 15));
    b->SetLinearVelocity(VnVector4(0, 0, -15));
    bool bHit = false;
    for (int i = 0; i < 60; ++i) {
        manager.Step(kActorStep);
        bHit |= a->m_fHitCooldown > 0.0f || b->m_fHitCooldown > 0.0f;
    }
    EXPECT_TRUE(bHit);
    for (VehicleActorBody* p : cars) {
        EXPECT_TRUE(std::isfinite(p->position.x) && std::isfinite(p->position.y) && std::isfinite(p->position.z));
        EXPECT_GT(p->worldTransform.vRowY.y, 0.5f);
        EXPECT_LT(std::fabs(p->position.y - 0.8f), 0.5f);
        manager.RemoveBody(p);
    }
}

// The arcade car's own gravity: the world's gravity scale times the body's
// factor while a wheel is down, plain gravity in the air. Factor 0.5 and
// 1140 kg: 1140 x -9.81 x 0.5 = -5591.7 N down from one wheel on, -11183.4 in the air.
TEST(VehicleActor, ItsOwnGravityIsScaledFromTheFirstWheelDown)
{
    auto car = MakeActor();
    car->SetGravityFactor(0.5f);
    ASSERT_EQ(1.0f, VnSgBodyNode::ms_fGravityScale);
    const struct
    {
        uint32_t uiDown;
        float fForceY;
    } cases[] = {{0, -11183.4f}, {1, -5591.7f}, {2, -5591.7f}, {4, -5591.7f}};
    for (const auto& c : cases) {
        car->m_uiGroundedWheels = c.uiDown;
        car->ClearForces();
        car->ApplyVehicleGravity();
        EXPECT_NEAR(c.fForceY, car->force.y, 0.05f) << c.uiDown;
    }
}

// A landing reacts only on ground within 50 degrees of the car's up (the
// wheels' contact normal tilted by the angle about z): 0, 45 and 49 degrees
// react, 51, 60 and 90 do not.
TEST_F(Landings, OnlyGroundWithinFiftyDegreesOfItsUpMakesALandingReact)
{
    const struct
    {
        float fDegrees;
        bool bReacts;
    } cases[] = {{0.0f, true}, {45.0f, true}, {49.0f, true}, {51.0f, false}, {60.0f, false}, {90.0f, false}};
    for (const auto& c : cases) {
        const float a = c.fDegrees * 0.017453292f;
        for (VehicleWheel* p : car->m_apWheels) p->m_vContactNormal.Set(std::sin(a), std::cos(a), 0.0f);
        EXPECT_EQ(c.bReacts, Land(0.3f, 3.0f) != VN_REACTION_NONE) << c.fDegrees;
    }
}

// The velocity turns by (turn base + the handbrake's or the normal turn) x
// steering x dt about the car's up: base 0.3, normal 0.2, handbrake 0.5, at
// 10 m/s along z and 1/60 s: 0.5/60 rad gives x = 0.083332, -0.8/60 gives
// -0.133329, half steering 0.25/60 gives 0.041666.
TEST(VehicleActor, TheVelocityTurnsByTheBaseAndTheHandbrakesOrNormalTurn)
{
    auto car = MakeActor();
    OnRoad(*car);
    car->SetTurnBase(0.3f);
    car->SetTurnNormal(0.2f);
    car->SetTurnHandbrake(0.5f);
    const struct
    {
        float fHandbrake, fSteering, fX;
    } cases[] = {{0.0f, 1.0f, 0.083332f}, {0.5f, -1.0f, -0.133329f}, {0.0f, 0.5f, 0.041666f}};
    for (const auto& c : cases) {
        car->linearVelocity.Set(0, 0, 10);
        car->m_fHandbrake = c.fHandbrake;
        car->m_fSteering = c.fSteering;
        car->SteerVelocity(kActorStep);
        EXPECT_NEAR(c.fX, car->linearVelocity.x, 1e-5f) << c.fHandbrake << " " << c.fSteering;
    }
}

// With a wheel on the ground the car's contacts with the ground (category
// bit 1) lose their friction and bounce, so the wheels alone hold it; in the
// air, or against other objects, they keep them.
TEST(VehicleActor, GroundContactsLoseTheirFrictionFromTheFirstWheelDown)
{
    auto car = MakeActor();
    VnSgBodyNode ground, crate;
    ground.categoryBits = 0x1u;
    crate.categoryBits = 0x4u;
    const struct
    {
        VnSgBodyNode* pOther;
        uint32_t uiDown;
        float fFriction;
    } cases[] = {{&ground, 0, 0.5f}, {&ground, 1, 0.0f}, {&ground, 4, 0.0f}, {&crate, 4, 0.5f}};
    for (const auto& c : cases) {
        car->m_uiGroundedWheels = c.uiDown;
        VnContactManifold m;
        m.m_pObjectA = car.get();
        m.m_pObjectB = c.pOther;
        m.m_uiNumPoints = 1;
        m.m_Points[0].friction = m.m_Points[0].secondFriction = m.m_Points[0].restitution = 0.5f;
        car->OnContactManifold(m);
        EXPECT_EQ(c.fFriction, m.m_Points[0].friction) << c.uiDown;
        EXPECT_EQ(c.fFriction, m.m_Points[0].secondFriction) << c.uiDown;
        EXPECT_EQ(c.fFriction, m.m_Points[0].restitution) << c.uiDown;
    }
}

// Knocked out, the car spins at most a turn a second about each axis.
TEST(VehicleActor, AKnockedOutCarSpinsAtMostATurnASecondAboutEachAxis)
{
    auto car = MakeActor();
    car->angularVelocity.Set(10.0f, -10.0f, 10.0f);
    car->ClampSpin();
    EXPECT_FLOAT_EQ(6.2831855f, car->angularVelocity.x);
    EXPECT_FLOAT_EQ(-6.2831855f, car->angularVelocity.y);
    EXPECT_FLOAT_EQ(6.2831855f, car->angularVelocity.z);
}

// The owner's six values go into the recorded word in their own bits and come
// back as they were: 1, 0, 5, 9, 1, 12.
TEST(VehicleActor, TheOwnersValuesReplayFromTheirOwnBits)
{
    auto car = MakeActor();
    const uint32_t auiValues[6] = {1, 0, 5, 9, 1, 12};
    car->SetUser1(auiValues[0]);
    car->SetUser2(auiValues[1]);
    car->SetUser3(auiValues[2]);
    car->SetUser4(auiValues[3]);
    car->SetUser5(auiValues[4]);
    car->SetUser6(auiValues[5]);
    VehicleActorFrame f;
    car->RecordFrame(f);
    for (uint32_t& u : car->m_uiUser) u = 0;
    car->ApplyInterpolatedFrame(f, f, 0.0f);
    const uint32_t auiGot[6] = {car->GetUser1(), car->GetUser2(), car->GetUser3(),
                                car->GetUser4(), car->GetUser5(), car->GetUser6()};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(auiValues[i], auiGot[i]) << i;
}

// A wall contact glances the car off: the part of its velocity into the wall
// goes, the upward part shrinks with the horizontal share left, a speed above
// 20 loses 1 %, the car turns toward its new way by at most 0.2 rad, and a
// contact that sank into the wall pushes the car out at depth / step.
TEST_F(Landings, AWallGlancesTheCarOffAlongItself)
{
    const struct
    {
        const char* pcName;
        VnVector4 v;    // the car's velocity
        float fHeading; // the car's forward axis turned about y from +z (radians)
        VnVector4 want; // its velocity after
        float fTurn;    // angular velocity about y after
    } cases[] = {
        // n (-1, 0, 0): o = -4, t = (0, 0, 3).
        {"along the wall, facing along it", VnVector4(4, 0, 3), 0.0f, VnVector4(0, 0, 3), 0.0f},
        // t = (0, 2, 3), y x 9 / 25.
        {"rising", VnVector4(4, 2, 3), 0.0f, VnVector4(0, 0.72f, 3), 0.0f},
        // |u| = 30 > 20: 29.7.
        {"fast", VnVector4(40, 0, 30), 0.0f, VnVector4(0, 0, 29.7f), 0.0f},
        // Facing 0.1 rad off the new way: turned by 0.1 about -y (f x g = (0, -sin 0.1, 0)).
        {"a little turned", VnVector4(4, 0, 3), 0.1f, VnVector4(0, 0, 3), -0.1f},
        // 0.5 rad off: at most 0.2.
        {"much turned", VnVector4(4, 0, 3), 0.5f, VnVector4(0, 0, 3), -0.2f},
        // Moving away from the wall (o = 4 > 0): untouched.
        {"moving away", VnVector4(-4, 0, 3), 0.0f, VnVector4(-4, 0, 3), 0.0f},
        {"drifting away slowly", VnVector4(-0.5f, 0, 3), 0.0f, VnVector4(-0.5f, 0, 3), 0.0f},
        // No horizontal speed: untouched.
        {"straight down", VnVector4(0, -3, 0), 0.0f, VnVector4(0, -3, 0), 0.0f},
    };
    for (const auto& c : cases) {
        car->angularVelocity.SetZero();
        car->pseudoLinearVelocity.SetZero();
        car->worldTransform = VnMatrix44::MakeIdentity();
        car->worldTransform.vRowZ.Set(std::sin(c.fHeading), 0.0f, std::cos(c.fHeading));
        car->worldTransform.vRowX.Set(std::cos(c.fHeading), 0.0f, -std::sin(c.fHeading));
        car->linearVelocity = c.v;
        VnContactPoint point;
        point.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | 3u;
        point.normal.Set(-1, 0, 0);
        car->OnContactPostSolve(point, car.get(), nullptr, kActorStep);
        EXPECT_NEAR(car->linearVelocity.x, c.want.x, 1e-5f) << c.pcName;
        EXPECT_NEAR(car->linearVelocity.y, c.want.y, 1e-5f) << c.pcName;
        EXPECT_NEAR(car->linearVelocity.z, c.want.z, 1e-5f) << c.pcName;
        EXPECT_NEAR(car->angularVelocity.y, c.fTurn, 1e-5f) << c.pcName;
        EXPECT_NE(point.flags & VN_CONTACT_DROP, 0u) << c.pcName << ": the solver leaves the point";
        EXPECT_EQ(point.debugColour, 0xFFFFFF00u) << c.pcName;
        EXPECT_EQ(car->pseudoLinearVelocity.x, 0.0f) << c.pcName;
    }
    // As the second body the normal is turned: (1, 0, 0) seen from B is (-1, 0, 0) for the car.
    car->worldTransform = VnMatrix44::MakeIdentity();
    car->linearVelocity.Set(4, 0, 3);
    VnContactPoint asB;
    asB.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_B | 3u;
    asB.normal.Set(1, 0, 0);
    car->OnContactPostSolve(asB, nullptr, car.get(), kActorStep);
    EXPECT_NEAR(car->linearVelocity.x, 0.0f, 1e-5f);
    // Without its apply bit the point is not the car's to handle.
    car->linearVelocity.Set(4, 0, 3);
    VnContactPoint other;
    other.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_B | 3u;
    other.normal.Set(-1, 0, 0);
    car->OnContactPostSolve(other, car.get(), nullptr, kActorStep);
    EXPECT_EQ(car->linearVelocity.x, 4.0f);
    // Sunk 0.01 into the wall: pushed out at 0.01 x 60 = 0.6 along n; a second push the same way adds up.
    car->pseudoLinearVelocity.Set(0, 0, 5);
    for (const float fWant : {-0.6f, -1.2f}) {
        car->linearVelocity.Set(4, 0, 3);
        VnContactPoint sunk;
        sunk.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | 3u;
        sunk.normal.Set(-1, 0, 0);
        sunk.addedDepth = 0.01f;
        car->OnContactPostSolve(sunk, car.get(), nullptr, kActorStep);
        EXPECT_NEAR(car->pseudoLinearVelocity.x, fWant, 1e-5f);
        EXPECT_EQ(car->pseudoLinearVelocity.z, 0.0f) << "a push across the old one replaces it";
    }
}

// Fast along an ice wall the car slides: its horizontal speed kept, turned along
// the wall, the pending slide used once, the wall's normal kept in mind for five
// steps, and "slide_hit" played on the side it goes.
TEST_F(Landings, AnIceWallSlideKeepsTheSpeedAlongTheWall)
{
    // v = (4, 1, 3) against n = (-1, 0, 0): s = 5, t = (0, 0, 1), u = (0, 0.6, 5).
    car->worldTransform = VnMatrix44::MakeIdentity();
    car->linearVelocity.Set(4, 1, 3);
    car->angularVelocity.Set(0, 1, 0);
    car->m_vSlideNormal.Set(-1, 0, 0);
    car->m_vSlideContactNormal.Set(-0.8f, 0.6f, 0.0f);
    car->m_fSlidePending = 1.0f;
    VnContactPoint point;
    point.flags = VN_CONTACT_DROP | 2u;
    car->OnContactPostSolve(point, car.get(), nullptr, kActorStep);
    EXPECT_NEAR(car->pseudoLinearVelocity.x, -4.0f, 1e-5f);
    EXPECT_NEAR(car->pseudoLinearVelocity.y, -0.4f, 1e-5f);
    EXPECT_NEAR(car->pseudoLinearVelocity.z, 2.0f, 1e-5f);
    EXPECT_EQ(car->angularVelocity.y, 0.0f);
    EXPECT_EQ(car->GetReaction(), 3);
    EXPECT_EQ(car->m_fSlidePending, 0.0f);
    EXPECT_EQ(car->m_fSlideMemory, 5.0f);
    EXPECT_EQ(car->m_vPrevSlideNormal.x, -0.8f);
    EXPECT_EQ(car->m_vPrevSlideNormal.y, 0.6f);
    // Going the other way along the wall (u . X < 0): the other side's reaction.
    car->StopReaction();
    car->pseudoLinearVelocity.SetZero();
    car->linearVelocity.Set(4, 0, -3);
    car->worldTransform.vRowX.Set(0, 0, 1);
    car->m_fSlidePending = 1.0f;
    car->OnContactPostSolve(point, car.get(), nullptr, kActorStep);
    EXPECT_EQ(car->GetReaction(), 4);
    // Used once: a second kind-2 point of the step changes nothing.
    car->pseudoLinearVelocity.SetZero();
    car->OnContactPostSolve(point, car.get(), nullptr, kActorStep);
    EXPECT_EQ(car->pseudoLinearVelocity.x, 0.0f);
    // Moving away from the wall: no slide.
    car->linearVelocity.Set(-4, 0, 3);
    car->m_fSlidePending = 1.0f;
    car->OnContactPostSolve(point, car.get(), nullptr, kActorStep);
    EXPECT_EQ(car->pseudoLinearVelocity.x, 0.0f);
}

// Sorting an ice wall's contacts: above 18 m/s (324 m2/s2) they are slides,
// left to the car (not in use, dropped, magenta), and the best-scoring one
// becomes the pending slide; at 17.99 m/s the ice wall is a plain wall.
TEST_F(Landings, AnIceWallIsASlideOnlyAboveEighteenMetresASecond)
{
    VnSurfaceWords ice{20u << 4, 0x80};
    VnCollisionTriangle wall;
    wall.surfaceWords = &ice;
    VnSgBodyNode other;
    other.categoryBits = 0x1u;
    for (const float fSpeed : {18.01f, 17.99f}) {
        car->m_fSlidePending = 0.0f;
        car->m_fSlideMemory = 0.0f;
        car->linearVelocity.Set(0, 0, fSpeed);
        VnContactManifold m = CarAgainst(&other, 2);
        for (uint32_t i = 0; i < 2; ++i) {
            m.m_Points[i].triangle = &wall;
            m.m_Points[i].flags = VN_CONTACT_IN_USE;
            m.m_Points[i].addedDepth = 0.01f;
        }
        // The car goes along r = (0, 0, 1); as the first body each point scores -h . r.
        m.m_Points[0].normal.Set(0.8f, 0.0f, -0.6f); // scores 0.6
        m.m_Points[1].normal.Set(0.6f, 0.0f, -0.8f); // scores 0.8: the winner
        car->OnPrepareManifold(m);
        const uint32_t uiKind = fSpeed > 18.0f ? 2u : 3u;
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(m.m_Points[i].flags & 0xFu, uiKind) << fSpeed << " point " << i;
            EXPECT_EQ((m.m_Points[i].flags & VN_CONTACT_IN_USE) != 0, uiKind == 3u) << fSpeed << " point " << i;
        }
        if (uiKind == 2u) {
            EXPECT_EQ(m.m_Points[0].debugColour, 0xFFFF00FFu);
            EXPECT_NE(m.m_Points[0].flags & VN_CONTACT_DROP, 0u);
            EXPECT_EQ(car->m_fSlidePending, 1.0f);
            EXPECT_NEAR(car->m_fSlideScore, 0.8f, 1e-6f);
            // The slide normal is the winner's h with the sign opposite to the scoring one (we are A: h itself).
            EXPECT_NEAR(car->m_vSlideNormal.x, 0.6f, 1e-6f);
            EXPECT_NEAR(car->m_vSlideNormal.z, -0.8f, 1e-6f);
            EXPECT_NEAR(car->m_vSlideContactNormal.z, -0.8f, 1e-6f);
        } else {
            EXPECT_EQ(car->m_fSlidePending, 0.0f);
        }
    }
}

// Speed traps (category bit 5) spin a car out above 55 mph (24.6 m/s) and make
// every point's impulse mode 1; barriers (bit 1) of another arcade car push a car
// that is on top of them off sideways or backwards at 15 times its mass.
TEST_F(Landings, SpeedTrapsAndBarriersAnswerTheirContacts)
{
    VnSgBodyNode trap;
    trap.categoryBits = 0x20u;
    for (const float fSpeed : {24.5f, 24.7f}) {
        car->StopReaction();
        car->m_uiGroundedWheels = 0;
        car->linearVelocity.Set(0, 0, fSpeed);
        VnContactManifold m = CarAgainst(&trap, 1);
        car->OnContactManifold(m);
        EXPECT_EQ(car->GetReaction(), fSpeed > 24.6f ? VN_REACTION_SPINOUT_SMALL : VN_REACTION_NONE) << fSpeed;
        EXPECT_NE(car->m_uiTouchedCategories & 0x20u, 0u);
    }
    auto barrier = MakeActor();
    barrier->categoryBits |= 0x2u;
    barrier->position.Set(0, 0, 0);
    barrier->worldTransform = VnMatrix44::MakeIdentity();
    car->worldTransform = VnMatrix44::MakeIdentity();
    car->m_bBarrierContacts = 1;
    const struct
    {
        VnVector4 at;
        float fPushX, fPushZ;
        bool bPushed;
    } cases[] = {{VnVector4(0.5f, 2.0f, 1.0f), 1, 0, true},   // on top, ahead and to the right: our +X
                 {VnVector4(-0.5f, 2.0f, 1.0f), -1, 0, true}, // ahead and to the left: -X
                 {VnVector4(0.5f, 2.0f, -1.0f), 0, -1, true}, // behind: -Z
                 {VnVector4(0.5f, 0.1f, 1.0f), 0, 0, false}}; // not on top
    for (const auto& c : cases) {
        car->m_bBarrierPushPending = 0;
        car->m_vBarrierPush.SetZero();
        car->position = c.at;
        VnContactManifold m = CarAgainst(barrier.get(), 1);
        m.m_Points[0].friction = 0.5f;
        car->OnContactManifold(m);
        EXPECT_EQ(car->m_bBarrierPushPending != 0, c.bPushed) << c.at.x << " " << c.at.y << " " << c.at.z;
        EXPECT_NEAR(car->m_vBarrierPush.x, c.fPushX * car->mass * 15.0f, 1e-2f);
        EXPECT_NEAR(car->m_vBarrierPush.z, c.fPushZ * car->mass * 15.0f, 1e-2f);
        EXPECT_EQ(m.m_Points[0].friction, c.bPushed ? 0.0f : 0.5f);
        // Upright on top of it the point takes impulse mode 0, else mode 1.
        EXPECT_EQ((m.m_Points[0].flags & VN_CONTACT_IMPULSE_MODE_MASK) >> VN_CONTACT_IMPULSE_MODE_SHIFT,
                  c.bPushed ? 0u : 1u);
    }
    // Leaning more than 45 degrees (up axis y 0.7) on top of it: mode 1.
    car->worldTransform.vRowY.Set(0.0f, 0.7f, 0.714143f, 0.0f);
    car->position = VnVector4(0.5f, 2.0f, 1.0f);
    {
        VnContactManifold m = CarAgainst(barrier.get(), 1);
        car->OnContactManifold(m);
        EXPECT_EQ((m.m_Points[0].flags & VN_CONTACT_IMPULSE_MODE_MASK) >> VN_CONTACT_IMPULSE_MODE_SHIFT, 1u);
    }
    car->worldTransform = VnMatrix44::MakeIdentity();
    // Barrier contacts switched off: the point is not in use.
    car->m_bBarrierContacts = 0;
    VnContactManifold m = CarAgainst(barrier.get(), 1);
    m.m_Points[0].flags = VN_CONTACT_IN_USE;
    car->OnContactManifold(m);
    EXPECT_EQ(m.m_Points[0].flags & VN_CONTACT_IN_USE, 0u);
}

// Placed on the ground, an arcade car starts afresh: its front probe point 0.3 m
// beyond its half length ahead, and every state of the last drive cleared:
// jump, slide, hit cool-down, roll, touched categories, barrier push, air time,
// torque fade, the knock-out; roll recovery and barrier contacts on again.
TEST_F(ActorTrack, PlacedOnTheGroundTheCarStartsAfresh)
{
    auto car = MakeActor();
    VnMatrix44 at = VnMatrix44::MakeIdentity();
    at.vTran.Set(0, 1.5f, -10, 1);
    car->SetWorldTransform(at);
    manager.AddBody(car.get());
    car->m_uiGroundRayMask = 1;
    VnTNodeRef<VnSgTransformNode> node(new VnSgTransformNode());
    car->SetAttachedNode(node.Get());
    car->m_fJumpHeight = car->m_fJumpTimer = 1.0f;
    car->m_fSlideMemory = 5.0f;
    car->m_fSlidePending = 1.0f;
    car->m_vSlideContactNormal.Set(1, 0, 0);
    car->m_fSlideScore = 0.5f;
    car->m_fHitCooldown = 0.1f;
    car->m_iRollState = 2;
    car->m_uiTouchedCategories = 0x21u;
    car->m_vBarrierPush.Set(100, 0, 0);
    car->m_bBarrierPushPending = 1;
    car->m_fAirTime = 1.5f;
    car->m_fAirYDelta = 3.0f;
    car->m_bRollRecovery = 0;
    car->m_bBarrierContacts = 0;
    car->m_fTorqueFadeTime = 2.0f;
    car->m_bKnockedOut = 1;
    car->PlaceOnGround(1);
    // Along the car's own forward axis (the road it stands on may lean a little), at the half length of its
    // box's world bounds (2 and the collision margin, 0.001) and 0.3 m more.
    const VnVector4& z = car->worldTransform.vRowZ;
    EXPECT_NEAR(car->m_vFrontPoint.x, car->position.x + 2.301f * z.x, 1e-5f);
    EXPECT_NEAR(car->m_vFrontPoint.y, car->position.y + 2.301f * z.y, 1e-5f);
    EXPECT_NEAR(car->m_vFrontPoint.z, car->position.z + 2.301f * z.z, 1e-5f);
    EXPECT_GT(z.z, 0.99f);
    EXPECT_LT(car->position.y, 1.5f) << "snapped down to the road";
    EXPECT_EQ(car->m_fJumpHeight, 0.0f);
    EXPECT_EQ(car->m_fJumpTimer, 0.0f);
    EXPECT_EQ(car->m_fSlideMemory, 0.0f);
    EXPECT_EQ(car->m_fSlidePending, 0.0f);
    EXPECT_EQ(car->m_vSlideContactNormal.x, 0.0f);
    EXPECT_EQ(car->m_fSlideScore, 0.0f);
    EXPECT_EQ(car->m_fHitCooldown, 0.0f);
    EXPECT_EQ(car->m_iRollState, 0);
    EXPECT_EQ(car->m_uiTouchedCategories, 0u);
    EXPECT_EQ(car->m_vBarrierPush.x, 0.0f);
    EXPECT_EQ(car->m_bBarrierPushPending, 0u);
    EXPECT_EQ(car->m_fAirTime, 0.0f);
    EXPECT_EQ(car->m_fAirYDelta, 0.0f);
    EXPECT_EQ(car->m_bRollRecovery, 1u);
    EXPECT_EQ(car->m_bBarrierContacts, 1u);
    EXPECT_EQ(car->m_fTorqueFadeTime, 0.0f);
    EXPECT_EQ(car->IsKnockedOut(), 0u);
    car->SetAttachedNode(nullptr);
    manager.RemoveBody(car.get());
}
