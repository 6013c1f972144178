// The drive mode's car (the arcade car with its TestCar.xml tuning) on a
// flat static box floor, where its wheels' rays meet a convex shape (their
// normals come from the box's face): at full throttle with the wheels
// straight it holds its line, and in a sustained hard turn it leans on its
// springs without rolling onto its body. On floors from 600 m to 6 km across
// (its wheels' rays, a metre long, start a few tens of centimetres over a
// face whose corners are hundreds of metres off) it drives straight at half
// throttle too.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "physics/vehicles/VehicleAxle.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleParams.h"
#include "tests/physics/test_vehicle_track.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
constexpr float kCarStep = 1.0f / 60.0f;

struct BoxFloor : ::testing::Test
{
    VnPhysicsManager manager;
    std::unique_ptr<VnSgRigidBodyNode> floor;
    std::unique_ptr<VehicleActorBody> car;

    void SetUp() override { Build(300.0f); }
    // A floor fHalf m either way of the origin, its top at y 0, and the car on it.
    void Build(float fHalf)
    {
        manager.RemoveAllBodies();
        floor = std::make_unique<VnSgRigidBodyNode>();
        floor->SetShape(new VnBoxShape(VnVector4(fHalf, 0.5f, fHalf)));
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran.Set(0, -0.5f, 0, 1);
        floor->SetWorldTransform(m);
        floor->SetStatic(true);
        manager.AddStaticBody(floor.get());

        // As the drive mode makes its car.
        const std::string text = VnTestReadWholeFile(VN_TEST_SOURCE_ROOT "/Data/Prototype/Vehicles/TestCar.xml");
        VehicleParams params;
        ASSERT_EQ(params.LoadText(text.c_str(), "TestCar.xml"), 1);
        car = VnTestMakeCarBody<VehicleActorBody>();
        car->GetActiveShape()->SetCollisionGroup(2);
        ASSERT_EQ(params.Apply(car.get(), VN_VEHICLE_ALL), 1);
        car->SetUseJumpHeight(0);
        car->m_pEngine->SetRunning(1);
        car->m_pEngine->m_iState = VN_ENGINE_RUNNING;
        car->SetInputMode(1);
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        at.vTran.Set(0, 0.34f, -250.0f, 1);
        car->SetWorldTransform(at);
        manager.AddBody(car.get());
        for (int i = 0; i < 60; ++i) manager.Step(kCarStep);
    }
    void TearDown() override { manager.RemoveAllBodies(); }
    float Speed() const
    {
        return std::sqrt(car->linearVelocity.x * car->linearVelocity.x + car->linearVelocity.z * car->linearVelocity.z);
    }
};
} // namespace

TEST_F(BoxFloor, FullThrottleWithStraightWheelsHoldsItsLine)
{
    const float x0 = car->position.x, z0 = car->position.z;
    car->m_fAcceleratorTarget = 1.0f;
    car->m_fSteeringTarget = 0.0f;
    int iSteps = 0;
    float fWorst = 0.0f;
    for (; iSteps < 60 * 120 && car->position.z < z0 + 200.0f; ++iSteps) {
        manager.Step(kCarStep);
        fWorst = std::fmax(fWorst, std::fabs(car->position.x - x0));
    }
    ASSERT_GE(car->position.z, z0 + 200.0f) << "never drove 200 m";
    EXPECT_LT(fWorst, 0.1f) << "drifted off its line";
    EXPECT_EQ(car->IsRolled(), 0u);
    EXPECT_EQ(car->GetGroundedWheelCount(), 4u);
}

TEST_F(BoxFloor, AHalfGTurnLeansButDoesNotRollOntoTheBody)
{
    car->m_fAcceleratorTarget = 1.0f;
    for (int i = 0; i < 60 * 60 && Speed() < 14.0f; ++i) manager.Step(kCarStep);
    ASSERT_GE(Speed(), 14.0f);
    // Hold the steering and the speed; measure the sideways acceleration
    // (speed times the rate of turning) and the lean.
    car->m_fSteeringTarget = 1.0f;
    float fMostG = 0.0f, fLowestUp = 1.0f;
    int iHardSteps = 0;
    for (int i = 0; i < 60 * 8; ++i) {
        car->m_fAcceleratorTarget = Speed() < 14.0f ? 1.0f : 0.0f;
        manager.Step(kCarStep);
        const float g = Speed() * std::fabs(car->angularVelocity.y) / 9.81f;
        fMostG = std::fmax(fMostG, g);
        if (g >= 0.5f) ++iHardSteps;
        fLowestUp = std::fmin(fLowestUp, car->worldTransform.vRowY.y);
        ASSERT_EQ(car->IsRolled(), 0u) << "rolled at step " << i;
    }
    EXPECT_GE(iHardSteps, 120) << "the turn never held half a g for 2 s (most " << fMostG << " g)";
    // Leaning on the springs, not on the body's corner (10 degrees; the body
    // touches at about 20). The lean is about 8.8 degrees: the wheels'
    // contacts push and never pull the body down.
    EXPECT_GT(fLowestUp, std::cos(10.0f * 0.017453292f));
    EXPECT_EQ(car->GetGroundedWheelCount(), 4u);
}

TEST_F(BoxFloor, HalfThrottleHoldsItsLineOnFloorsUpToSixKilometresAcross)
{
    for (const float fHalf : {300.0f, 500.0f, 3000.0f}) {
        Build(fHalf);
        if (HasFatalFailure()) return;
        const float x0 = car->position.x, z0 = car->position.z;
        car->m_fAcceleratorTarget = 0.5f;
        car->m_fSteeringTarget = 0.0f;
        float fWorst = 0.0f;
        for (int i = 0; i < 60 * 180 && car->position.z < z0 + 200.0f; ++i) {
            manager.Step(kCarStep);
            fWorst = std::fmax(fWorst, std::fabs(car->position.x - x0));
        }
        ASSERT_GE(car->position.z, z0 + 200.0f) << "never drove 200 m on the floor of " << fHalf;
        EXPECT_LT(fWorst, 0.1f) << "drifted off its line on the floor of " << fHalf;
        EXPECT_EQ(car->GetGroundedWheelCount(), 4u) << fHalf;
    }
}
