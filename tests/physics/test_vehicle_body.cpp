// The vehicle body on its own: the extra downward force while no wheel
// touches the ground, the air resistance that grows with the square of the
// speed, the binding to a car model's tagged nodes, and placing the car on
// the ground under it, and the generic record reaching the shape and wheels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "physics/VnCollisionShapes.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleRecording.h"
#include "physics/vehicles/VehicleWheel.h"
#include "tests/anim/test_anim_fixture.h"
#include "tests/physics/test_track_cars.h"
#include "tests/physics/test_vehicle_track.h"

namespace
{
constexpr float kBodyStep = 1.0f / 60.0f;

struct VehicleBodyTrack : VnTestTrackCars
{
    // The test track's heights: flat, with the bank rising 1 in 5 across 40 < x < 60.
    void SetUp() override { track.Build(manager); }
};

// The scene's node types, for the model's nodes.
struct VehicleBodyModel : animtest::AnimTest
{};

VnSgTransformNode* AddNode(VnSgNode* pParent, const char* pcTag, float x, float y, float z)
{
    auto* p = new VnSgTransformNode();
    p->SetTag(pcTag);
    p->GetLocalMatrixForEdit()->vTran.Set(x, y, z, 1.0f);
    pParent->AddChild(p);
    return p;
}
} // namespace

// Dropped from rest 20 m above the track, no wheel reaches the ground for
// 0.25 s (15 steps): gravity and the air drag together, 9.81 + 8 = 17.81
// m/s2, give 4.4525 m/s down; with no air drag 9.81 x 0.25 = 2.4525; with a
// drag of -20, 29.81 x 0.25 = 7.4525. (The air resistance at these speeds
// takes off under 4 mm/s.)
TEST_F(VehicleBodyTrack, AirborneTheAirDragAddsToGravity)
{
    const struct
    {
        float fAirDrag, fSpeed;
    } cases[] = {{-8.0f, -4.4525f}, {0.0f, -2.4525f}, {-20.0f, -7.4525f}};
    float x = -20.0f;
    for (const auto& c : cases) {
        VehicleBody& car = AddCar(x, 20.0f, 0.0f);
        x += 10.0f;
        car.m_Generic.m_fAirDrag = c.fAirDrag;
        car.linearDamping = car.angularDamping = 0.0f;
        Run(15);
        EXPECT_EQ(0u, car.GetGroundedWheelCount()) << c.fAirDrag;
        EXPECT_NEAR(c.fSpeed, car.linearVelocity.y, 0.005f) << c.fAirDrag;
    }
}

// With gravity off and no damping, only the air resistance acts: each step
// takes 0.05 x v x |v| x dt x dt off the speed (the force is scaled by the
// step). Then 1/v grows by 0.05 / 3600 a step: after 60 steps from 40 m/s,
// 1/40 + 60 x 0.05 / 3600 = 0.0258333, so 38.710 m/s; from 20 m/s,
// 0.05 + 0.000833 = 0.0508333, so 19.672 m/s; with no drag constant 40 stays 40.
TEST_F(VehicleBodyTrack, AirResistanceGrowsWithTheSquareOfTheSpeed)
{
    const struct
    {
        float fDrag, fFrom, fAfter;
    } cases[] = {{0.05f, 40.0f, 38.710f}, {0.05f, 20.0f, 19.672f}, {0.0f, 40.0f, 40.0f}};
    float x = -20.0f;
    for (const auto& c : cases) {
        VehicleBody& car = AddCar(x, 30.0f, -50.0f);
        x += 10.0f;
        car.m_Generic.m_fDragConstant = c.fDrag;
        car.linearDamping = car.angularDamping = 0.0f;
        car.motionFlags &= ~VN_MOTION_GRAVITY;
        car.SetLinearVelocity(VnVector4(0.0f, 0.0f, c.fFrom));
        Run(60);
        EXPECT_NEAR(c.fAfter, car.linearVelocity.z, 0.01f) << c.fFrom << " " << c.fDrag;
        EXPECT_NEAR(0.0f, car.linearVelocity.y, 1e-4f) << c.fFrom << " " << c.fDrag;
    }
}

// The model: the front mounts are the "Hard" nodes under a chassis node
// raised 0.1 m and moved 0.5 m forward; the rear has none and takes the
// wheels' places under their struts. Tags are matched whatever their case.
// The mounts give the loads worked for the test car (front 2941.8 N, rear
// 2649.9 N, rear springs x 0.9008).
TEST_F(VehicleBodyModel, TheMountsComeFromTheHardOrWheelNodesAndSetTheLoads)
{
    VehicleBody car;
    car.Setup();
    car.BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
    // The model's root stands where the model was put in the world; the mounts are the car's own.
    VnTNodeRef<VnSgTransformNode> root(new VnSgTransformNode());
    root->GetLocalMatrixForEdit()->vTran.Set(40.0f, 2.0f, -7.0f, 1.0f);
    VnSgTransformNode* pChassis = AddNode(root.Get(), "Chassis", 0.0f, 0.1f, 0.5f);
    AddNode(pChassis, "HardFL", -0.8f, -0.1f, 0.68f);
    AddNode(pChassis, "hardfr", 0.8f, -0.1f, 0.68f);
    VnSgTransformNode* apWheels[4];
    const char* const apcStruts[4] = {"StrutFL", "StrutFR", "StrutRL", "StrutRR"};
    const char* const apcWheels[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    const float afStrut[4][3] = {
        {-0.8f, 0.0f, 0.6f}, {0.8f, 0.0f, 0.6f}, {-0.8f, -0.1f, -1.81f}, {0.8f, -0.1f, -1.81f}};
    for (int i = 0; i < 4; ++i) {
        VnSgTransformNode* pStrut = AddNode(pChassis, apcStruts[i], afStrut[i][0], afStrut[i][1], afStrut[i][2]);
        apWheels[i] = AddNode(pStrut, apcWheels[i], 0.0f, 0.0f, 0.0f);
    }
    car.BindToModel(root.Get());
    const float afMount[4][2] = {{-0.8f, 1.18f}, {0.8f, 1.18f}, {-0.8f, -1.31f}, {0.8f, -1.31f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(apWheels[i], car.m_apWheels[i]->m_pWheelNode) << i;
        const VnVector4& m = car.m_apAxles[i / 2]->m_Struts[i % 2].m_vMountPoint;
        EXPECT_NEAR(afMount[i][0], m.x, 1e-5f) << i;
        EXPECT_NEAR(0.0f, m.y, 1e-5f) << i;
        EXPECT_NEAR(afMount[i][1], m.z, 1e-5f) << i;
    }
    EXPECT_NEAR(2941.8f, car.m_apWheels[VN_WHEEL_FR]->m_fStaticLoad, 0.05f);
    EXPECT_NEAR(2649.9f, car.m_apWheels[VN_WHEEL_RL]->m_fStaticLoad, 0.05f);
    EXPECT_NEAR(0.9008f, car.m_apAxles[1]->m_fSpringConstantMultiplier, 0.0001f);
}

// A tag found twice: the scene's search looks at a whole row of siblings
// before anything below them, so the strut, wheel and hard nodes in the
// root's own row (and the wheel right under that strut) win over earlier
// ones one level deeper under the body node that comes first.
TEST_F(VehicleBodyModel, ATagInTheRootsRowWinsOverOneDeeperUnderAnEarlierSibling)
{
    VehicleBody car;
    car.Setup();
    VnTNodeRef<VnSgTransformNode> root(new VnSgTransformNode());
    VnSgTransformNode* pBody = AddNode(root.Get(), "Body", 0.0f, 0.0f, 0.0f);
    AddNode(pBody, "HardFL", -0.5f, 0.0f, 1.0f);
    AddNode(AddNode(pBody, "StrutFL", -0.5f, 0.0f, 1.0f), "WheelFL", 0.0f, 0.0f, 0.0f);
    AddNode(root.Get(), "HardFL", -0.75f, 0.25f, 1.5f);
    VnSgTransformNode* pStrut = AddNode(root.Get(), "StrutFL", -0.75f, 0.0f, 1.5f);
    VnSgTransformNode* pWheel = AddNode(pStrut, "WheelFL", 0.0f, 0.0f, 0.0f);
    car.BindToModel(root.Get());
    EXPECT_EQ(pStrut, car.m_apWheels[VN_WHEEL_FL]->m_pStrutNode);
    EXPECT_EQ(pWheel, car.m_apWheels[VN_WHEEL_FL]->m_pWheelNode);
    const VnVector4& m = car.m_apAxles[0]->m_Struts[0].m_vMountPoint;
    EXPECT_EQ(-0.75f, m.x);
    EXPECT_EQ(0.25f, m.y);
    EXPECT_EQ(1.5f, m.z);
}

// Placed on the ground, the car's centre of mass stands the wheel's radius
// and spring (0.3 + 0.12 m) above the ground under it: 0.42 on the flat, 2.42
// on the bank 10 m into its 1 in 5 rise (the car level). The search reaches
// 2 m either side of the car's origin: from 3 m up over the flat nothing is
// found and the car stays (its centre 0.465 m above its origin). Without the
// snap it stays where it is.
TEST_F(VehicleBodyTrack, PlacedOnTheGroundItStandsOnItsWheelsReach)
{
    const struct
    {
        const char* pcName;
        float x, fFrom;
        int32_t bSnap;
        float fCentre; // the centre of mass's height after
    } cases[] = {{"flat", -20.0f, 1.5f, 1, 0.42f},
                 {"bank", 50.0f, 3.0f, 1, 2.42f},
                 {"out of reach", -10.0f, 3.0f, 1, 3.465f},
                 {"no snap", 0.0f, 1.5f, 0, 1.965f}};
    for (const auto& c : cases) {
        VehicleBody& car = AddCar(c.x, c.fFrom, 0.0f);
        // Its rays look for the ground only (category 1), as the arcade car's do: not at its own box (category 2).
        car.GetActiveShape()->SetCollisionGroup(2);
        car.m_uiGroundRayMask = 1;
        VnTNodeRef<VnSgTransformNode> node(new VnSgTransformNode());
        car.SetAttachedNode(node.Get());
        car.PlaceOnGround(c.bSnap);
        EXPECT_NEAR(c.fCentre, car.position.y, 1e-4f) << c.pcName;
        EXPECT_NEAR(c.fCentre - 0.465f, car.worldTransform.vTran.y, 1e-4f) << c.pcName;
        EXPECT_NEAR(c.x, car.worldTransform.vTran.x, 1e-4f) << c.pcName;
        car.SetAttachedNode(nullptr);
    }
}

// The front wheels' share of the steering by speed: all of it below 10 mph,
// 0.3 from 100 mph, and between them (1 - j) x 0.3 + j with j = (100 - mph) / 100:
// 0.9265 at 10.5 mph, 0.65 at 50, 0.37 at 90.
TEST(VehicleBodyInputs, TheSteeringFadesBetweenTenAndAHundredMph)
{
    VehicleBody car;
    car.Setup();
    const struct
    {
        float fMph, fShare;
    } cases[] = {{0.0f, 1.0f},   {9.5f, 1.0f},   {10.5f, 0.9265f}, {50.0f, 0.65f},
                 {90.0f, 0.37f}, {101.0f, 0.3f}, {150.0f, 0.3f}};
    for (const auto& c : cases) {
        car.linearVelocity.Set(0.0f, 0.0f, c.fMph / VN_MPS_TO_MPH);
        car.UpdateInputs(kBodyStep);
        EXPECT_NEAR(c.fShare, car.m_apWheels[VN_WHEEL_FL]->m_fSteerMultiplier, 1e-4f) << c.fMph;
        EXPECT_NEAR(c.fShare, car.m_apWheels[VN_WHEEL_FR]->m_fSteerMultiplier, 1e-4f) << c.fMph;
    }
}

// The ground contact: a wheel is on the ground on a drivable surface (here
// road, dirt and cobbles, not a wall); the car's surfaces are those of all its
// wheels together; the grounded time counts from the step after the wheels
// came down and ends the step after they left.
TEST(VehicleBodyGround, TheGroundedWheelsTheirSurfacesAndTheTimeOnTheGround)
{
    VehicleBody car;
    car.Setup();
    for (VehicleWheel* p : car.m_apWheels) p->m_uiSurfaceFlags = 0;
    car.UpdateGroundContact(0.25f);
    car.UpdateGroundContact(0.25f);
    ASSERT_EQ(0.0f, car.GetGroundedTime());
    const uint32_t auiFlags[4] = {e_SURFACE_ROAD, e_SURFACE_DIRT, e_SURFACE_WALL, e_SURFACE_COBBLES};
    for (int i = 0; i < 4; ++i) car.m_apWheels[i]->m_uiSurfaceFlags = auiFlags[i];
    car.UpdateGroundContact(0.25f);
    EXPECT_EQ(3u, car.GetGroundedWheelCount());
    EXPECT_EQ(e_SURFACE_ROAD | e_SURFACE_DIRT | e_SURFACE_WALL | e_SURFACE_COBBLES, car.m_uiGroundSurfaces);
    EXPECT_EQ(0.0f, car.GetGroundedTime());
    car.UpdateGroundContact(0.25f);
    EXPECT_EQ(0.25f, car.GetGroundedTime());
    for (VehicleWheel* p : car.m_apWheels) p->m_uiSurfaceFlags = 0;
    car.UpdateGroundContact(0.25f);
    EXPECT_EQ(0u, car.GetGroundedWheelCount());
    EXPECT_EQ(0u, car.m_uiGroundSurfaces);
    EXPECT_EQ(0.5f, car.GetGroundedTime());
    car.UpdateGroundContact(0.25f);
    EXPECT_EQ(0.0f, car.GetGroundedTime());
}

// The front wheels' share of the drive is kept within 0 and 1.
TEST(VehicleBodyGround, TheDriveRatioIsKeptBetweenNoneAndAll)
{
    VehicleBody car;
    car.Setup();
    const struct
    {
        float fGiven, fKept;
    } cases[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        VehicleGenericParams record;
        record.m_fDriveRatio = c.fGiven;
        car.ApplyGenericParams(record);
        EXPECT_EQ(c.fKept, car.m_Generic.m_fDriveRatio) << c.fGiven;
    }
}

// A running engine in first gear is coupled to the wheels only with the
// clutch below 0.05, a wheel on the ground and no gear change under way: its revs then follow the
// fastest wheel, 20 rad/s x 2.74 x 4.5 x 9.549296 = 2354.9 rpm, and the wheels
// are held to the gear's top speed (its limit is set whether coupled or not).
TEST(VehicleBodyGround, TheEngineFollowsTheWheelsOnlyWithTheClutchInAndAWheelDown)
{
    VehicleBody car;
    car.Setup();
    VehicleEngine& engine = *car.m_pEngine;
    engine.SetRunning(1);
    engine.m_iState = VN_ENGINE_RUNNING;
    for (VehicleWheel* p : car.m_apWheels) p->m_fAngularVelocity = 20.0f;
    const struct
    {
        float fClutch;
        uint32_t uiGrounded;
        bool bCoupled;
        float fShiftTimer = 0.0f;
    } cases[] = {{0.0f, 4, true},  {0.04f, 1, true}, {0.05f, 4, false},
                 {0.3f, 4, false}, {0.0f, 0, false}, {0.0f, 4, false, 0.1f}};
    for (const auto& c : cases) {
        engine.m_fClutch = c.fClutch;
        engine.m_fShiftTimer = c.fShiftTimer;
        engine.m_iGear = 1;
        engine.m_fRpm = 1000.0f;
        car.m_uiGroundedWheels = c.uiGrounded;
        car.UpdateDrivetrain(0.0f);
        EXPECT_EQ(c.bCoupled, car.m_apWheels[VN_WHEEL_RL]->m_bLimitAngularVelocity) << c.fClutch;
        // The first gear's top: 6800 rpm / (2.74 x 4.5 x 9.549296) = 57.752 rad/s.
        EXPECT_NEAR(57.752f, car.m_apWheels[VN_WHEEL_RL]->m_fMaxAngularVelocity, 0.01f) << c.fClutch;
        EXPECT_NEAR(c.bCoupled ? 2354.86f : 1000.0f, engine.m_fRpm, 0.1f) << c.fClutch << " " << c.uiGrounded;
    }
    EXPECT_NEAR(57.752f, engine.GetMaxWheelSpeed(1), 0.01f);
}

// The engine is told the speed of the wheel turning fastest either way, with
// its sign (the first of equals): backwards too.
TEST(VehicleBodyGround, TheEngineHearsTheWheelTurningFastestEitherWay)
{
    VehicleBody car;
    car.Setup();
    car.m_pEngine->m_fClutch = 1.0f;
    const struct
    {
        float afSpin[4], fSpeed;
    } cases[] = {{{1.0f, -5.0f, 2.0f, 3.0f}, -5.0f},
                 {{4.0f, 2.0f, -4.0f, 1.0f}, 4.0f},
                 {{-1.0f, -2.0f, -3.0f, -2.5f}, -3.0f},
                 {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f}};
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) car.m_apWheels[i]->m_fAngularVelocity = c.afSpin[i];
        car.UpdateDrivetrain(0.0f);
        EXPECT_EQ(c.fSpeed, car.m_pEngine->m_fWheelSpeed) << c.fSpeed;
    }
}

// A front wheel turns by its largest angle times its share of the steering
// (the speed's fade) times the driver's input.
TEST(VehicleBodyInputs, TheFrontWheelsTurnByTheirShareOfTheSteering)
{
    VehicleBody car;
    car.Setup();
    VehicleWheel& wheel = *car.m_apWheels[VN_WHEEL_FL];
    const float fMax = wheel.m_fMaxSteerAngle;
    ASSERT_GT(fMax, 0.0f);
    const struct
    {
        float fShare, fInput, fOfMax;
    } cases[] = {{1.0f, 1.0f, 1.0f}, {0.5f, 1.0f, 0.5f}, {0.3f, -0.5f, -0.15f}};
    for (const auto& c : cases) {
        wheel.m_fSteerMultiplier = c.fShare;
        wheel.m_fSteerInput = c.fInput;
        wheel.Update(kBodyStep);
        EXPECT_FLOAT_EQ(fMax * c.fOfMax, wheel.m_fSteerAngle) << c.fShare << " " << c.fInput;
    }
}

// A recording of three steps holds frames 0 to 2 and no fourth.
TEST(VehicleBodyRecording, FramesAreFoundOnlyWithinTheRecording)
{
    VehicleBody car;
    car.Setup();
    VehicleRecording recording(car);
    ASSERT_TRUE(recording.Start(10));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(recording.RecordStep());
    EXPECT_EQ(3u, recording.GetCount());
    EXPECT_NE(nullptr, recording.GetFrame(2));
    EXPECT_EQ(nullptr, recording.GetFrame(3));
    EXPECT_EQ(nullptr, recording.GetFrame(10));
}

// A recording holds from one frame to an hour at 60 steps a second (216000
// frames); asked for none or more it takes nothing, and what it held is gone.
TEST(VehicleBodyRecording, ARecordingHoldsOneFrameToAnHour)
{
    VehicleBody car;
    car.Setup();
    VehicleRecording recording(car);
    const struct
    {
        uint32_t uiFrames;
        bool bTaken;
    } rows[] = {{1, true}, {216000, true}, {0, false}, {216001, false}};
    for (const auto& r : rows) {
        ASSERT_TRUE(recording.Start(2));
        ASSERT_TRUE(recording.RecordStep());
        EXPECT_EQ(recording.Start(r.uiFrames), r.bTaken) << r.uiFrames;
        EXPECT_EQ(recording.GetCount(), 0u) << r.uiFrames;
        EXPECT_EQ(recording.RecordStep(), r.bTaken) << r.uiFrames;
    }
}

// The box's half sizes for the contacts: 0.9 m across and 2 m (and the
// shape's 1 mm margin) along; the handbrake holds both rear wheels; an
// automatic car reverses on the reverse pedal only with the accelerator up;
// no braking distance is asked of a car slower than the speed it is to stop at.
TEST(VehicleBodyInputs, TheBoxsHalfSizesTheHandbrakeTheAutoReverseAndTheStopBelowTheSpeed)
{
    VehicleBody car;
    car.Setup();
    car.BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
    EXPECT_FLOAT_EQ(0.9f, car.m_fHalfWidth);
    EXPECT_NEAR(2.001f, car.m_fHalfLength, 1e-4f);
    car.m_fHandbrake = 0.75f;
    car.ApplyInputs();
    EXPECT_EQ(0.75f, car.m_apWheels[VN_WHEEL_RL]->m_fHandbrake);
    EXPECT_EQ(0.75f, car.m_apWheels[VN_WHEEL_RR]->m_fHandbrake);
    EXPECT_EQ(0.0f, car.m_apWheels[VN_WHEEL_FL]->m_fHandbrake);
    car.m_pEngine->SetRunning(1);
    car.m_pEngine->m_iState = VN_ENGINE_RUNNING;
    const struct
    {
        float fReverse, fAccelerator;
        bool bAuto;
    } pedals[] = {{1.0f, 0.0f, true}, {1.0f, 0.5f, false}, {0.05f, 0.0f, false}};
    for (const auto& p : pedals) {
        car.m_fReverse = p.fReverse;
        car.m_fAccelerator = p.fAccelerator;
        car.UpdateDrivetrain(0.0f);
        EXPECT_EQ(p.bAuto, car.m_pEngine->m_bAutoReverse != 0) << p.fReverse << " " << p.fAccelerator;
    }
    car.linearVelocity.Set(0.0f, 0.0f, 5.0f);
    for (VehicleWheel* w : car.m_apWheels) w->m_fAngularVelocity = 5.0f / w->m_fRollingRadius;
    EXPECT_EQ(0.0f, car.EstimateBrakingDistance(6.0f, kBodyStep));
}

// Driven directly (input mode 1), the steering takes its target at once,
// either way, up to full lock; the car's top speed in its top gear, here the
// first: 57.752 rad/s x 0.316 m x 2.2369363 = 40.823 mph.
TEST(VehicleBodyInputs, DirectSteeringEitherWayAndTheTopSpeedInMph)
{
    VehicleBody car;
    car.Setup();
    car.SetInputMode(1);
    const struct
    {
        float fTarget, fSteering;
    } cases[] = {{-0.5f, -0.5f}, {0.75f, 0.75f}, {-2.0f, -1.0f}, {2.0f, 1.0f}};
    for (const auto& c : cases) {
        car.m_fSteeringTarget = c.fTarget;
        car.UpdateInputs(kBodyStep);
        EXPECT_EQ(c.fSteering, car.m_fSteering) << c.fTarget;
    }
    car.m_pEngine->m_uiTopGear = 1;
    EXPECT_NEAR(40.823f, car.GetMaxSpeedMph(), 0.01f);
}

// The record reaches the body's shape and wheels: the centre of mass becomes
// the shape's centre, the restitution, dynamic and static friction its
// material (the box below it too), the mass the body's, and each wheel pushes
// at the force offset mirrored to its side: x flips on the right, z at the rear.
TEST(VehicleBodyGround, TheGenericRecordReachesTheShapeTheBodyAndEachWheel)
{
    VehicleBody car;
    car.Setup();
    car.BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
    VehicleGenericParams record;
    record.m_vCentreOfMass.Set(0.0f, 0.4f, 0.1f);
    record.m_fCarMass = 1500.0f;
    record.m_fRestitution = 0.2f;
    record.m_fDynamicFriction = 0.7f;
    record.m_fStaticFriction = 0.9f;
    record.m_vForceOffset.Set(0.1f, -0.2f, 0.3f);
    car.ApplyGenericParams(record);
    const VnCollisionShape* pShape = car.GetActiveShape();
    ASSERT_NE(nullptr, pShape);
    EXPECT_FLOAT_EQ(0.4f, pShape->localCentre.y);
    EXPECT_FLOAT_EQ(0.1f, pShape->localCentre.z);
    EXPECT_FLOAT_EQ(1500.0f, car.mass);
    ASSERT_EQ(VN_SHAPE_COMPOUND, pShape->GetShapeKind());
    const VnCollisionShape* pBox = static_cast<const VnCompoundShape*>(pShape)->GetChild(0).m_pShape;
    for (const VnCollisionShape* p : {pShape, pBox}) {
        EXPECT_FLOAT_EQ(0.2f, p->restitution);
        EXPECT_FLOAT_EQ(0.7f, p->friction);
        EXPECT_FLOAT_EQ(0.9f, p->secondFriction);
    }
    const float afOffset[4][3] = {
        {0.1f, -0.2f, 0.3f}, {-0.1f, -0.2f, 0.3f}, {0.1f, -0.2f, -0.3f}, {-0.1f, -0.2f, -0.3f}};
    for (int i = 0; i < 4; ++i) {
        const VnVector4& o = car.m_apWheels[i]->m_vForceOffset;
        EXPECT_FLOAT_EQ(afOffset[i][0], o.x) << i;
        EXPECT_FLOAT_EQ(afOffset[i][1], o.y) << i;
        EXPECT_FLOAT_EQ(afOffset[i][2], o.z) << i;
    }
}

// Shown, a wheel's node spins about its axle (its own x) by the spin angle
// and its strut's node turns about its up by the steering angle; both keep
// their places.
TEST_F(VehicleBodyModel, TheWheelSpinsAboutItsAxleAndTheStrutTurnsWithTheSteering)
{
    VehicleBody car;
    car.Setup();
    VnTNodeRef<VnSgTransformNode> root(new VnSgTransformNode());
    VnSgTransformNode* pStrut = AddNode(root.Get(), "StrutFL", -0.8f, 0.0f, 1.18f);
    VnSgTransformNode* pWheel = AddNode(pStrut, "WheelFL", 0.0f, -0.1f, 0.0f);
    VehicleWheel& w = *car.m_apWheels[VN_WHEEL_FL];
    w.BindNodes(pStrut, pWheel);
    w.m_fSpinAngle = 0.5f;
    w.m_fSteerAngle = 0.3f;
    w.UpdateNodes();
    const VnMatrix44& spun = *pWheel->GetLocalMatrix();
    EXPECT_EQ(VnVector4(1, 0, 0, 0), VnVector4(spun.vRowX.x, spun.vRowX.y, spun.vRowX.z, 0));
    EXPECT_NEAR(std::cos(0.5f), spun.vRowY.y, 1e-6f);
    EXPECT_NEAR(std::sin(0.5f), std::fabs(spun.vRowY.z), 1e-6f);
    EXPECT_NEAR(-0.1f, spun.vTran.y, 1e-6f);
    const VnMatrix44& turned = *pStrut->GetLocalMatrix();
    EXPECT_EQ(VnVector4(0, 1, 0, 0), VnVector4(turned.vRowY.x, turned.vRowY.y, turned.vRowY.z, 0));
    EXPECT_NEAR(std::cos(0.3f), turned.vRowX.x, 1e-6f);
    EXPECT_NEAR(std::sin(0.3f), std::fabs(turned.vRowX.z), 1e-6f);
    EXPECT_NEAR(-0.8f, turned.vTran.x, 1e-6f);
    EXPECT_NEAR(1.18f, turned.vTran.z, 1e-6f);
    // The strut turns the way the wheel rolls: its forward row is the wheel's forward axis, steered either way.
    w.m_uiSurfaceFlags = e_SURFACE_ROAD;
    w.m_vContactNormal.Set(0, 1, 0);
    for (const float fInput : {1.0f, -1.0f}) {
        w.m_fSteerInput = fInput;
        car.UpdatePredicted(0.0f);
        w.Update(1.0f / 60.0f);
        ASSERT_GT(std::fabs(w.m_fSteerAngle), 0.1f) << fInput;
        w.UpdateNodes();
        const VnMatrix44& m = *pStrut->GetLocalMatrix();
        EXPECT_NEAR(m.vRowZ.x, w.m_vForwardAxis.x, 1e-5f) << fInput;
        EXPECT_NEAR(m.vRowZ.z, w.m_vForwardAxis.z, 1e-5f) << fInput;
    }
}

// A car whose ground contact is told, not found.
struct GroundedCar : VehicleBody
{
    uint32_t uiWheelsDown = 0;
    void UpdateGroundContact(float) override { m_uiGroundedWheels = uiWheelsDown; }
};

// The air drag (-8 m/s2 here) pushes the car down only while no wheel at all
// is on the ground, and only a body that falls: 8 x 1140 = 9120 N. At rest
// and without its own gravity nothing else pushes it up or down.
TEST(VehicleBodyGround, TheAirDragPushesOnlyWhileNoWheelIsDown)
{
    GroundedCar car;
    car.Setup();
    car.m_bOwnGravity = false;
    const struct
    {
        uint32_t uiDown;
        bool bFalls;
        float fForceY;
    } cases[] = {{0, true, -9120.0f}, {1, true, 0.0f}, {2, true, 0.0f}, {4, true, 0.0f}, {0, false, 0.0f}};
    for (const auto& c : cases) {
        car.uiWheelsDown = c.uiDown;
        car.motionFlags = c.bFalls ? (car.motionFlags | VN_MOTION_GRAVITY) : (car.motionFlags & ~VN_MOTION_GRAVITY);
        car.ClearForces();
        car.ApplyGravity(kBodyStep);
        EXPECT_NEAR(c.fForceY, car.force.y, 0.01f) << c.uiDown << " " << c.bFalls;
    }
}

// A replayed frame gives each target back from its own bits, in steps of a
// fifteenth for the pedals and of 2/63 for the steering: accelerator 0.55 ->
// 8/15, brake 0.45 -> 6/15, handbrake 0.25 -> 3/15, clutch 0.85 -> 12/15,
// steering -0.5 -> -1 + 15 x 2/63 = -0.52381.
TEST(VehicleBodyRecording, EachTargetReplaysFromItsOwnBits)
{
    VehicleBody car;
    car.Setup();
    car.m_fAcceleratorTarget = 0.55f;
    car.m_fBrakeTarget = 0.45f;
    car.m_fHandbrakeTarget = 0.25f;
    car.m_fClutchTarget = 0.85f;
    car.m_fSteeringTarget = -0.5f;
    VehicleFrame f;
    car.RecordFrame(f);
    car.ClearInputs();
    car.ApplyInterpolatedFrame(f, f, 0.0f);
    EXPECT_NEAR(8.0f / 15.0f, car.m_fAcceleratorTarget, 1e-6f);
    EXPECT_NEAR(6.0f / 15.0f, car.m_fBrakeTarget, 1e-6f);
    EXPECT_NEAR(3.0f / 15.0f, car.m_fHandbrakeTarget, 1e-6f);
    EXPECT_NEAR(12.0f / 15.0f, car.m_fClutchTarget, 1e-6f);
    EXPECT_NEAR(-0.52381f, car.m_fSteeringTarget, 1e-5f);
}

namespace
{
// A transform node that has a model box, as an entity of the car's model has.
struct BoxedNode : VnSgTransformNode
{
    BoxedNode(const VnVector4& vMin, const VnVector4& vMax)
    {
        m_box.m_vMin = vMin;
        m_box.m_vMax = vMax;
    }
    bool GetModelBox(VnAabb& box) const override
    {
        box = m_box;
        return true;
    }
    VnAabb m_box;
};
} // namespace

// A wheel's radius and half width come from the boxes of the entities under its
// node, each brought into the wheel node's frame through the nodes between: a
// tyre moved 0.05 outwards (x -0.05 to 0.15, y and z +-0.32) and, under a node
// raised 0.02, a hub of +-0.12 by +-0.3 (y -0.28 to 0.32) give x -0.12 to 0.15
// and y -0.32 to 0.32: radius 0.32, half width 0.135. Without an entity the
// wheel keeps its size.
TEST_F(VehicleBodyModel, TheWheelsSizeIsTheBoxOfTheEntitiesUnderItsNode)
{
    VehicleBody car;
    car.Setup();
    VehicleWheel& w = *car.m_apWheels[VN_WHEEL_RL];
    const float fRadius = w.m_fRadius, fHalfWidth = w.m_fHalfWidth;
    VnTNodeRef<VnSgTransformNode> root(new VnSgTransformNode());
    VnSgTransformNode* pStrut = AddNode(root.Get(), "StrutRL", -0.8f, 0.0f, -1.31f);
    VnSgTransformNode* pWheel = AddNode(pStrut, "WheelRL", 0.0f, 0.0f, 0.0f);
    w.BindNodes(pStrut, pWheel);
    EXPECT_EQ(w.m_fRadius, fRadius) << "no entity: the default size";
    EXPECT_EQ(w.m_fHalfWidth, fHalfWidth);
    auto* pTyre = new BoxedNode(VnVector4(-0.1f, -0.32f, -0.32f), VnVector4(0.1f, 0.32f, 0.32f));
    pTyre->GetLocalMatrixForEdit()->vTran.Set(0.05f, 0.0f, 0.0f, 1.0f);
    pWheel->AddChild(pTyre);
    VnSgTransformNode* pRaised = AddNode(pWheel, "Raised", 0.0f, 0.02f, 0.0f);
    pRaised->AddChild(new BoxedNode(VnVector4(-0.12f, -0.3f, -0.3f), VnVector4(0.12f, 0.3f, 0.3f)));
    w.BindNodes(pStrut, pWheel);
    EXPECT_NEAR(w.m_fRadius, 0.32f, 1e-6f);
    EXPECT_NEAR(w.m_fHalfWidth, 0.135f, 1e-6f);
}

// The collision box is the body entity's model box; the arcade car adds the same
// box on the body's level (its centre's height 0) for mask 0x80 only and keeps
// its half height for the barrier test; both boxes are in the cars' group 2.
// A body without a model box leaves the shape as it was (half height 1).
TEST_F(VehicleBodyModel, TheCollisionShapeIsTheBodysModelBox)
{
    BoxedNode body(VnVector4(-0.9f, 0.2f, -2.1f), VnVector4(0.9f, 1.0f, 1.9f));
    VehicleBody plain;
    plain.Setup();
    plain.BuildCollisionShape(&body);
    auto* pShape = dynamic_cast<VnCompoundShape*>(plain.GetActiveShape());
    ASSERT_NE(pShape, nullptr);
    ASSERT_EQ(pShape->GetChildCount(), 1u);
    const VnCompoundShape::Child& box = pShape->GetChild(0);
    EXPECT_NEAR(box.m_Local.vTran.y, 0.6f, 1e-6f);
    EXPECT_NEAR(box.m_Local.vTran.z, -0.1f, 1e-6f);
    const VnVector4 h = static_cast<const VnBoxShape*>(box.m_pShape)->halfExtents;
    EXPECT_NEAR(h.x, 0.9f, 1e-6f);
    EXPECT_NEAR(h.y, 0.4f, 1e-6f);
    EXPECT_NEAR(h.z, 2.0f, 1e-6f);
    EXPECT_NEAR(plain.m_fHalfWidth, 0.9f, 1e-6f);

    VehicleActorBody arcade;
    arcade.Setup();
    VnSgTransformNode bare;
    arcade.BuildCollisionShape(&bare);
    EXPECT_EQ(arcade.GetBoxHalfHeight(), 1.0f);
    arcade.BuildCollisionShape(&body);
    auto* pArcade = dynamic_cast<VnCompoundShape*>(arcade.GetActiveShape());
    ASSERT_NE(pArcade, nullptr);
    ASSERT_EQ(pArcade->GetChildCount(), 2u);
    const VnCompoundShape::Child& low = pArcade->GetChild(1);
    EXPECT_EQ(low.m_Local.vTran.y, 0.0f);
    EXPECT_NEAR(low.m_Local.vTran.z, -0.1f, 1e-6f);
    EXPECT_EQ(low.m_pShape->collisionMask, 0x80u);
    EXPECT_NEAR(static_cast<const VnBoxShape*>(low.m_pShape)->halfExtents.y, 0.4f, 1e-6f);
    EXPECT_NEAR(arcade.GetBoxHalfHeight(), 0.4f, 1e-6f);
    EXPECT_EQ(pArcade->collisionGroup, 2u);
}
