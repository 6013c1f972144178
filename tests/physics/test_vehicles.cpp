// Vehicles: the tyre formula, the engine and gearbox, the driver inputs, the
// suspension's rest on the test track, driving and braking, the parameter
// file and recorded drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostFile.h"
#include "physics/VnContactManifold.h"
#include "physics/vehicles/TyreModel.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "physics/vehicles/VehicleDriverControls.h"
#include "physics/vehicles/VehicleParams.h"
#include "physics/vehicles/VehicleRecording.h"
#include "platform/files/VnFileManager.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnKeyCodes.h"
#include "tests/physics/test_track_cars.h"
#include "tests/physics/test_vehicle_track.h"
#include "tests/support/engine/VnTestStandIn.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestFileFaults.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
constexpr float kStep = 1.0f / 60.0f;

struct Track : VnTestTrackCars
{
    void SetUp() override { track.Build(manager, 60, -60.0f, -60.0f, true); }
    static void StartEngine(VehicleBody& car)
    {
        car.m_pEngine->SetRunning(1);
        car.m_pEngine->m_iState = VN_ENGINE_RUNNING;
    }
};

// A car standing at the origin, named "RedCar".
std::unique_ptr<VehicleBody> RedCar()
{
    std::unique_ptr<VehicleBody> car = VnTestMakeCar(0, 0, 0);
    car->name = "RedCar";
    return car;
}

// The recording started with room for uiRoom frames, uiFrames of them taken, then saved under pcSaveAs when one is
// given. Call with ASSERT_NO_FATAL_FAILURE.
void RecordFrames(VehicleRecording& rRecording, uint32_t uiRoom, uint32_t uiFrames, const char* pcSaveAs = nullptr)
{
    ASSERT_TRUE(rRecording.Start(uiRoom));
    for (uint32_t i = 0; i < uiFrames; ++i) ASSERT_TRUE(rRecording.RecordStep());
    if (pcSaveAs) {
        ASSERT_TRUE(rRecording.Save(pcSaveAs));
    }
}
} // namespace

// The formula at loads, slips and cambers worked by hand (double precision):
// set 0 at 3000 N: B = 0.0405060, C 2.1, D 2801.1, E = -0.354 x 3 + 0.707 = -0.355;
// 2 degrees 473.580 N, 8 degrees 1729.048 N; at 4000 N and -5 degrees (E = -0.709)
// -1501.687 N; camber 0.5 at 3000 N and 8 degrees 1644.555 N (BCD x 0.989, Sh
// -0.014, Sv = 3 x (-14.8 x 3 x 0.5) = -66.6); the handbrake set (1) with its
// horizontal shift, 3000 N and 8 degrees 977.985 N, 2000 N and -3 degrees -252.541 N.
TEST(TyreModel, TheFormulaAtLoadsSlipsAndCambersWorkedByHand)
{
    const struct
    {
        uint32_t uiSet;
        float fLoad, fSlip, fCamber, fForce;
    } rows[] = {{0, 3000.0f, 2.0f, 0.0f, 473.580f},    {0, 3000.0f, 8.0f, 0.0f, 1729.048f},
                {0, 4000.0f, -5.0f, 0.0f, -1501.687f}, {0, 3000.0f, 8.0f, 0.5f, 1644.555f},
                {1, 3000.0f, 8.0f, 0.0f, 977.985f},    {1, 2000.0f, -3.0f, 0.0f, -252.541f}};
    for (const auto& r : rows) {
        TyreModel tyre;
        tyre.SetDefaults(r.uiSet);
        tyre.m_fLoad = r.fLoad;
        tyre.m_fSlipAngle = r.fSlip;
        tyre.m_fCamber = r.fCamber;
        tyre.Evaluate();
        EXPECT_NEAR(tyre.m_fLateralForce, r.fForce, 0.05f)
            << "set " << r.uiSet << ", " << r.fLoad << " N, " << r.fSlip << " degrees, camber " << r.fCamber;
    }
}

// The two built-in sets (0 for the plain tyre, any low byte for the handbrake's):
// the longitudinal blocks carry no force today but are written into every saved
// parameter file, so a wrong number there reaches the next car loaded from it.
TEST(TyreModel, TheBuiltInSetsHoldTheirCoefficients)
{
    const float afLateral[2][TyreModel::LATERAL_COUNT] = {
        {2.1f, -22.1f, 1000.0f, 720.0f, 17.62f, 0.022f, -0.354f, 0.707f, -0.028f, 0.0f, 0.0f, -14.8f, 0.0f, 0.0f, 0.0f},
        {1.0f, 50.0f, 1000.0f, 358.0f, 17.0f, 0.0f, -0.7f, 0.25f, 0.0f, -0.006111f, -0.03224f, 0.0f, 0.0f, 0.0f, 0.0f}};
    const float afLongitudinal[2][TyreModel::LONGITUDINAL_COUNT] = {
        {1.0f, -21.3f, 1920.0f, 49.6f, 226.0f, 0.069f, -0.006f, 0.056f, 0.486f, 0.0f, 0.0f, 0.0f, 0.0f},
        {1.65f, 0.0f, 1688.0f, 0.0f, 229.0f, 0.0f, 0.0f, 0.0f, -10.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
    const struct
    {
        uint32_t uiSelector;
        int iSet;
    } rows[] = {{0, 0}, {1, 1}, {0xFF, 1}, {0x100, 0}};
    for (const auto& r : rows) {
        TyreModel tyre;
        tyre.SetDefaults(r.uiSelector);
        for (int i = 0; i < TyreModel::LATERAL_COUNT; ++i)
            EXPECT_EQ(tyre.m_afLateral[i], afLateral[r.iSet][i]) << "selector " << r.uiSelector << ", lateral " << i;
        for (int i = 0; i < TyreModel::LONGITUDINAL_COUNT; ++i)
            EXPECT_EQ(tyre.m_afLongitudinal[i], afLongitudinal[r.iSet][i])
                << "selector " << r.uiSelector << ", longitudinal " << i;
    }
}

TEST(TyreModel, LoadThresholdPeakAndSign)
{
    TyreModel tyre;
    tyre.m_fSlipAngle = 10.0f;
    tyre.m_fLoad = 0.0009f;
    tyre.Evaluate();
    EXPECT_EQ(tyre.m_fLateralForce, 0.0f);
    tyre.m_fLoad = 0.001f;
    tyre.Evaluate();
    EXPECT_GT(tyre.m_fLateralForce, 0.0f);
    EXPECT_LT(tyre.m_fLateralForce, 0.001f);
    // Set 0 at 3000 N: D = 3 x (-22.1 x 3 + 1000) = 2801.1 N, reached but never passed.
    tyre.m_fLoad = 3000.0f;
    float fPeak = 0.0f;
    for (float a = 0.0f; a <= 40.0f; a += 0.01f) {
        tyre.m_fSlipAngle = a;
        tyre.Evaluate();
        fPeak = std::max(fPeak, tyre.m_fLateralForce);
    }
    EXPECT_NEAR(fPeak, 2801.1f, 0.5f);
    EXPECT_LE(fPeak, 2801.2f);
    tyre.m_fSlipAngle = 5.0f;
    tyre.Evaluate();
    const float fRight = tyre.m_fLateralForce;
    tyre.m_fSlipAngle = -5.0f;
    tyre.Evaluate();
    EXPECT_EQ(tyre.m_fLateralForce, -fRight);
    // Coefficients that make C x D vanish give no grip rather than an infinite force.
    float a[TyreModel::LATERAL_COUNT];
    std::copy(tyre.m_afLateral, tyre.m_afLateral + TyreModel::LATERAL_COUNT, a);
    a[0] = 0.0f;
    tyre.SetLateralCoefficients(a);
    tyre.Evaluate();
    EXPECT_EQ(tyre.m_fLateralForce, 0.0f);
    EXPECT_STREQ(TyreModel::GetParameterName(14), "Vertical Shift at load=0");
    EXPECT_EQ(TyreModel::GetParameterName(15), nullptr);
}

// A new engine's curve is the nine points of the default table, in rpm order.
TEST(VehicleEngine, ANewEngineHasTheNinePointDefaultCurve)
{
    const TorqueCurve::Point aWant[] = {{1000, 150}, {2000, 162}, {2500, 176}, {3500, 203}, {4000, 208},
                                        {4500, 210}, {5500, 203}, {6500, 190}, {6800, 176}};
    VehicleEngine engine;
    ASSERT_EQ(engine.m_TorqueCurve.GetCount(), 9u);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(engine.m_TorqueCurve.GetPoint(i).rpm, aWant[i].rpm) << i;
        EXPECT_EQ(engine.m_TorqueCurve.GetPoint(i).torque, aWant[i].torque) << i;
    }
}

TEST(VehicleEngine, CurveGearsAndRevCut)
{
    VehicleEngine e;
    EXPECT_FLOAT_EQ(e.m_TorqueCurve.Evaluate(4250.0f), 209.0f * 1.1f);
    EXPECT_EQ(e.m_TorqueCurve.Evaluate(6800.0f), 176.0f);
    EXPECT_EQ(e.m_TorqueCurve.Evaluate(800.0f), 150.0f);
    EXPECT_EQ(e.m_fRpm, 1000.0f);
    EXPECT_EQ(e.SetGear(2, 0), 2);
    EXPECT_FLOAT_EQ(e.m_fShiftTimer, 0.15f);
    e.m_iState = VN_ENGINE_RUNNING;
    EXPECT_EQ(e.GetDriveTorque(), 0.0f); // during the change
    e.SetGear(1, 1);
    e.SetGear(0, 0);
    EXPECT_FLOAT_EQ(e.m_fShiftTimer, 0.045f);
    e.SetGear(VN_GEAR_NEUTRAL, 0);
    EXPECT_EQ(e.m_fShiftTimer, 0.0f);
    e.ShiftBy(5); // from neutral: from the last gear (reverse), one up
    EXPECT_EQ(e.m_iGear, 1);
    EXPECT_EQ(e.SetGear(9, 1), 6);
    e.ShiftBy(1);
    EXPECT_EQ(e.m_iGear, 6);
    e.SetGear(1, 1);
    e.ShiftBy(-1); // from first down into reverse
    EXPECT_EQ(e.m_iGear, 0);
    e.ShiftBy(-1); // and no lower
    EXPECT_EQ(e.m_iGear, 0);
    // At exactly 6800 rpm the engine is at its top, not past it: no cut.
    e.SetRpm(6800.0f);
    EXPECT_EQ(e.m_fRpm, 6800.0f);
    EXPECT_EQ(e.m_fRevCutTimer, 0.0f);
    // Pushed past 6800 rpm: held at 6800 with a 0.07 s cut losing 4000 rpm a second.
    e.SetRpm(7000.0f);
    EXPECT_EQ(e.m_fRpm, 6800.0f);
    EXPECT_FLOAT_EQ(e.m_fRevCutTimer, 0.07f);
    e.Update(0.01f);
    EXPECT_FLOAT_EQ(e.m_fRpm, 6760.0f);
    // Slow wheels: first gear, or reverse with the automatic reverse.
    e.SetGear(3, 1);
    e.m_fAutoShiftDelay = 0.0f;
    e.m_fWheelSpeed = 10.0f;
    e.Update(kStep);
    EXPECT_EQ(e.m_iGear, 1);
    e.m_bAutoReverse = true;
    e.m_fAutoShiftDelay = 0.0f;
    e.m_fShiftTimer = 0.0f;
    e.Update(kStep);
    EXPECT_EQ(e.m_iGear, 0);
}

// The automatic gearbox picks the forward gear whose engine speed is the
// highest below 5800 and above 2000 rpm (2.74 x wheel speed x ratio x
// 9.549296): at 20 rad/s first (2355 rpm), at 50 second (first would be 5889),
// at 100 fourth (third 6018, fourth 4710), at 200 sixth (5756); at 15 rad/s
// (first 1766) and at 300 (sixth 8634) none, and the gear stays; at 10 rad/s
// or less first gear.
TEST(VehicleEngine, TheAutomaticGearboxPicksTheHighestEngineSpeedWithinItsWindow)
{
    const struct
    {
        float fWheelSpeed;
        int32_t iChosen, iGear;
    } cases[] = {{20.0f, 1, 1},  {50.0f, 2, 2},   {100.0f, 4, 4}, {200.0f, 6, 6},
                 {15.0f, -1, 3}, {300.0f, -1, 3}, {10.0f, 1, 1},  {-40.0f, 1, 1}};
    for (const auto& c : cases) {
        VehicleEngine e;
        e.SetGear(3, 1);
        e.m_fWheelSpeed = c.fWheelSpeed;
        e.Update(kStep);
        EXPECT_EQ(c.iChosen, e.m_iSelectedGear) << c.fWheelSpeed;
        EXPECT_EQ(c.iGear, e.m_iGear) << c.fWheelSpeed;
    }
}

// After an automatic change the gearbox waits half a second of driving before
// the next: in steps of 1/8 s the change to second takes the clutch 0.15 s
// (two steps without drive), then the wait runs 0.375, 0.25, 0.125, 0 and
// fourth comes in the sixth step.
TEST(VehicleEngine, AnAutomaticChangeWaitsHalfASecondOfDrivingForTheNext)
{
    VehicleEngine e;
    e.m_fWheelSpeed = 50.0f;
    e.Update(0.125f);
    EXPECT_EQ(2, e.m_iGear);
    EXPECT_FLOAT_EQ(0.025f, e.m_fShiftTimer);
    e.m_fWheelSpeed = 100.0f;
    for (int i = 2; i <= 5; ++i) {
        e.Update(0.125f);
        EXPECT_EQ(2, e.m_iGear) << "step " << i;
    }
    EXPECT_EQ(4, e.m_iSelectedGear);
    e.Update(0.125f);
    EXPECT_EQ(4, e.m_iGear);
    EXPECT_FLOAT_EQ(0.5f, e.m_fAutoShiftDelay);
}

// With the clutch in the engine revs freely towards 1000 + 5800 x throttle:
// up at 10000 rpm a second, down at 4000, never past the target.
TEST(VehicleEngine, ADeclutchedEngineRevsUpFastAndFallsSlowly)
{
    VehicleEngine e;
    e.m_fClutch = 1.0f;
    const struct
    {
        float fThrottle, fSeconds, fRpm;
    } steps[] = {{1.0f, 0.1f, 2000.0f},  {1.0f, 0.4f, 6000.0f},  {1.0f, 0.1f, 6800.0f},
                 {0.0f, 0.25f, 5800.0f}, {0.5f, 0.25f, 4800.0f}, {0.5f, 0.25f, 3900.0f}};
    for (const auto& s : steps) {
        e.m_fThrottle = s.fThrottle;
        for (float t = 0.0f; t < s.fSeconds - 1e-4f; t += 0.05f) e.Update(0.05f);
        EXPECT_NEAR(s.fRpm, e.m_fRpm, 0.5f) << s.fThrottle << " " << s.fSeconds;
    }
    EXPECT_EQ(0.0f, e.m_fRevCutTimer);
}

// Full throttle for 0.1 s from 1000 rpm: an engine not held by the wheels revs
// up by 10000 rpm a second, to 2000; one held (in drive, clutch out to 0.05,
// a wheel down) stays at 1000 for the wheels to set. A manual box in neutral
// is never held, an automatic one always drives.
TEST(VehicleEngine, OnlyAnEngineInDriveWithTheClutchOutAndAWheelDownIsHeldByTheWheels)
{
    const struct
    {
        int32_t bManual, iGear;
        float fClutch;
        uint32_t bOffGround;
        float fRpm;
    } cases[] = {
        {1, VN_GEAR_NEUTRAL, 0.0f, 0, 2000.0f},
        {1, 1, 0.0f, 0, 1000.0f},
        {1, 1, 0.05f, 0, 1000.0f},
        {1, 1, 0.06f, 0, 2000.0f},
        {1, 1, 0.0f, 1, 2000.0f},
        {0, 1, 0.0f, 0, 1000.0f},
    };
    for (const auto& c : cases) {
        VehicleEngine e;
        e.m_bManualGears = c.bManual;
        e.SetGear(c.iGear, 1);
        e.m_fClutch = c.fClutch;
        e.m_bWheelsOffGround = c.bOffGround;
        e.m_fThrottle = 1.0f;
        ASSERT_EQ(e.m_fRpm, 1000.0f);
        e.Update(0.1f);
        EXPECT_NEAR(e.m_fRpm, c.fRpm, 0.01f) << c.bManual << " " << c.iGear << " " << c.fClutch << " " << c.bOffGround;
    }
}

// The engine drives only running, between shifts, in gear, with the clutch
// under 0.05 and a wheel down: at 1000 rpm the curve's 150 Nm (at its first
// point, reached from above: times the multiplier 1.1) times the ratio and
// the final drive, 165 x 4.5 x 2.74 = 2034.45 in first, 165 x -6.17 x 2.74 =
// -2789.457 in reverse.
TEST(VehicleEngine, TheDriveTorqueNeedsTheClutchOutAGearAndTheGround)
{
    const struct
    {
        int32_t iGear;
        float fClutch;
        uint32_t bOffGround;
        float fTorque;
    } cases[] = {{1, 0.0f, 0, 2034.45f}, {1, 0.04f, 0, 2034.45f},          {1, 0.05f, 0, 0.0f},     {1, 0.3f, 0, 0.0f},
                 {1, 0.0f, 1, 0.0f},     {VN_GEAR_NEUTRAL, 0.0f, 0, 0.0f}, {0, 0.0f, 0, -2789.457f}};
    for (const auto& c : cases) {
        VehicleEngine e;
        e.m_iState = VN_ENGINE_RUNNING;
        e.SetGear(c.iGear, 1);
        e.m_fClutch = c.fClutch;
        e.m_bWheelsOffGround = c.bOffGround;
        EXPECT_NEAR(c.fTorque, e.GetDriveTorque(), 0.01f) << c.iGear << " " << c.fClutch << " " << c.bOffGround;
    }
}

// The engine starts only when stopped and stops only when not stopped; a
// change restarts its state timer, anything else leaves engine and timer be.
TEST(VehicleEngine, StartingAndStoppingOnlyFromTheirOwnStates)
{
    const struct
    {
        int32_t iFrom, bOn, iTo;
        float fTimer;
    } cases[] = {{VN_ENGINE_STOPPED, 1, VN_ENGINE_STARTING, 0.0f},  {VN_ENGINE_RUNNING, 1, VN_ENGINE_RUNNING, 2.0f},
                 {VN_ENGINE_STARTING, 1, VN_ENGINE_STARTING, 2.0f}, {VN_ENGINE_RUNNING, 0, VN_ENGINE_STOPPING, 0.0f},
                 {VN_ENGINE_STOPPED, 0, VN_ENGINE_STOPPED, 2.0f},   {VN_ENGINE_STARTING, 0, VN_ENGINE_STOPPING, 0.0f}};
    for (const auto& c : cases) {
        VehicleEngine e;
        e.m_iState = c.iFrom;
        e.m_fStateTimer = 2.0f;
        e.SetRunning(c.bOn);
        EXPECT_EQ(c.iTo, e.m_iState) << c.iFrom << " " << c.bOn;
        EXPECT_EQ(c.fTimer, e.m_fStateTimer) << c.iFrom << " " << c.bOn;
    }
}

// Starting and stopping take half a second of updates: at 0.5 s the engine is still starting (or stopping),
// just past it running (or stopped).
TEST(VehicleEngine, StartingAndStoppingTakeHalfASecond)
{
    VehicleEngine e;
    e.SetRunning(1);
    const struct
    {
        float fDt;
        int32_t iState;
    } starting[] = {{0.25f, VN_ENGINE_STARTING}, {0.25f, VN_ENGINE_STARTING}, {0.01f, VN_ENGINE_RUNNING}};
    for (const auto& r : starting) {
        e.Update(r.fDt);
        EXPECT_EQ(e.m_iState, r.iState) << e.m_fStateTimer;
    }
    e.SetRunning(0);
    e.Update(0.5f);
    EXPECT_EQ(e.m_iState, VN_ENGINE_STOPPING);
    e.Update(0.01f);
    EXPECT_EQ(e.m_iState, VN_ENGINE_STOPPED);
}

TEST(VehicleInputs, SteeringReturnsThenTurnsAndTargetsClamp)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->m_fSteering = 0.8f;
    car->m_fSteeringTarget = -1.0f;
    // Back to the centre at 6.6666665 a second: 0.12 s, reached in the 8th step.
    for (int i = 0; i < 7; ++i) car->UpdateInputs(kStep);
    EXPECT_GT(car->m_fSteering, 0.0f);
    car->UpdateInputs(kStep);
    EXPECT_EQ(car->m_fSteering, 0.0f);
    // Then to -1 at 3.6363635 a second: 0.275 s, 16.5 steps.
    for (int i = 0; i < 16; ++i) car->UpdateInputs(kStep);
    EXPECT_NEAR(car->m_fSteering, -16.0f * 3.6363635f / 60.0f, 1e-5f);
    car->UpdateInputs(kStep);
    EXPECT_EQ(car->m_fSteering, -1.0f);
    // Out of range and not a number, in both modes.
    for (uint32_t uiMode : {0u, 1u}) {
        car->SetInputMode(uiMode);
        car->m_fAccelerator = 0.0f;
        car->m_fAcceleratorTarget = 2.0f;
        car->m_fBrakeTarget = std::numeric_limits<float>::quiet_NaN();
        for (int i = 0; i < 12; ++i) car->UpdateInputs(kStep);
        EXPECT_EQ(car->m_fAccelerator, 1.0f) << uiMode;
        EXPECT_EQ(car->m_fBrake, 0.0f) << uiMode;
    }
    // dt 0 moves nothing.
    car->SetInputMode(0);
    car->m_fAcceleratorTarget = 0.0f;
    car->UpdateInputs(0.0f);
    EXPECT_EQ(car->m_fAccelerator, 1.0f);
}

// Towards the centre the steering moves at its return rate, 6.6666665 a
// second (0.111111 a step of 1/60 s), from either side and whether the
// target lies beyond the centre or short of it; away from the centre at its
// turning rate, 3.6363635 a second (0.060606 a step). Four steps each.
TEST(VehicleInputs, TheSteeringReturnsAtItsOwnRateFromEitherSide)
{
    const struct
    {
        float fFrom, fTarget, fAfter;
    } cases[] = {{0.8f, -1.0f, 0.355556f},
                 {-0.8f, 1.0f, -0.355556f},
                 {0.8f, 0.2f, 0.355556f},
                 {-0.8f, -0.2f, -0.355556f},
                 {0.8f, 0.5f, 0.5f},
                 {-0.8f, -0.5f, -0.5f},
                 {0.2f, 0.8f, 0.442424f},
                 {-0.2f, -0.8f, -0.442424f},
                 // Back to the centre in the first step (0.1 < 0.111111), where the return stops; then three
                 // steps of turning towards the target: 3 x 0.060606.
                 {-0.1f, 1.0f, 0.181818f},
                 {0.1f, -1.0f, -0.181818f}};
    for (const auto& c : cases) {
        auto car = VnTestMakeCar(0, 0, 0);
        car->m_fSteering = c.fFrom;
        car->m_fSteeringTarget = c.fTarget;
        for (int i = 0; i < 4; ++i) car->UpdateInputs(kStep);
        EXPECT_NEAR(c.fAfter, car->m_fSteering, 1e-5f) << c.fFrom << " -> " << c.fTarget;
    }
}

// Driven directly, each input takes its own target at once (within its
// range), and both front wheels, only they, take the steering.
TEST(VehicleInputs, DirectInputsTakeTheirOwnTargetsAndBothFrontWheelsSteer)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->SetInputMode(1);
    car->m_fAcceleratorTarget = 0.3f;
    car->m_fBrakeTarget = 0.6f;
    car->m_fClutchTarget = 0.2f;
    car->m_fReverseTarget = 0.8f;
    car->m_fSteeringTarget = -0.4f;
    car->m_fHandbrakeTarget = 0.0f;
    car->UpdateInputs(kStep);
    EXPECT_EQ(0.3f, car->m_fAccelerator);
    EXPECT_EQ(0.6f, car->m_fBrake);
    EXPECT_EQ(0.2f, car->m_fClutch);
    EXPECT_EQ(0.8f, car->m_fReverse);
    EXPECT_EQ(-0.4f, car->m_fSteering);
    car->ApplyInputs();
    EXPECT_EQ(-0.4f, car->m_apWheels[VN_WHEEL_FL]->m_fSteerInput);
    EXPECT_EQ(-0.4f, car->m_apWheels[VN_WHEEL_FR]->m_fSteerInput);
    EXPECT_EQ(0.0f, car->m_apWheels[VN_WHEEL_RL]->m_fSteerInput);
    EXPECT_EQ(0.0f, car->m_apWheels[VN_WHEEL_RR]->m_fSteerInput);
}

// The engine takes the accelerator as its throttle and the clutch pedal as its clutch.
TEST(VehicleInputs, TheEngineTakesTheAcceleratorAndTheClutch)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->m_fAccelerator = 0.7f;
    car->m_fBrake = 0.2f;
    car->m_fClutch = 0.4f;
    car->ApplyInputs();
    EXPECT_EQ(0.7f, car->m_pEngine->m_fThrottle);
    EXPECT_EQ(0.4f, car->m_pEngine->m_fClutch);
}

// Each wheel's handbrake tyre takes the second set of coefficients (shape
// 1.0, load influence 50) and its road tyre the first (2.1, -22.1).
TEST(VehicleWheel, TheHandbrakeTyreHasItsOwnCoefficients)
{
    auto car = VnTestMakeCar(0, 0, 0);
    for (const VehicleWheel* p : car->m_apWheels) {
        EXPECT_EQ(1.0f, p->m_HandbrakeTyre.m_afLateral[0]);
        EXPECT_EQ(50.0f, p->m_HandbrakeTyre.m_afLateral[1]);
        EXPECT_EQ(1.65f, p->m_HandbrakeTyre.m_afLongitudinal[0]);
        EXPECT_EQ(2.1f, p->m_Tyre.m_afLateral[0]);
        EXPECT_EQ(-22.1f, p->m_Tyre.m_afLateral[1]);
    }
}

// The handbrake tyre's sideways force is its formula's force times the slip speed |sin(slip) x ground
// speed|: at 3000 N and a slip of 0.1 rad (5.7296 degrees) the handbrake set gives 698.182 N; at 10 m/s the
// slip speed is 0.998334 (697.018 N), at 4 m/s 0.399334 (278.807 N); off the ground nothing.
TEST(VehicleWheel, TheHandbrakeTyresForceGrowsWithTheSlipSpeed)
{
    auto car = VnTestMakeCar(0, 0, 0);
    VehicleWheel& w = *car->m_apWheels[VN_WHEEL_RL];
    const struct
    {
        uint32_t uiSurface;
        float fSpeed, fForce;
    } rows[] = {{e_SURFACE_ROAD, 10.0f, 697.018f}, {e_SURFACE_ROAD, 4.0f, 278.807f}, {0u, 10.0f, 0.0f}};
    for (const auto& r : rows) {
        w.m_uiSurfaceFlags = r.uiSurface;
        w.m_fLoad = 3000.0f;
        w.m_fSlipAngle = 0.1f;
        w.m_fGroundSpeed = r.fSpeed;
        w.ComputeForces();
        EXPECT_NEAR(w.m_fHandbrakeLateralForce, r.fForce, 0.05f) << r.fSpeed << " m/s, surface " << r.uiSurface;
    }
    // Below the tyre model's speed the road tyre gives the whole demand, sin 0.1 x 4 x 3000 = 1198.001 N; the
    // handbrake blends it toward the handbrake tyre's 278.807 N by its travel: half on, 738.404 N.
    const struct
    {
        float fHandbrake, fForce;
    } blend[] = {{0.0f, 1198.001f}, {0.5f, 738.404f}, {1.0f, 278.807f}};
    for (const auto& b : blend) {
        w.m_uiSurfaceFlags = e_SURFACE_ROAD;
        w.m_fLoad = 3000.0f;
        w.m_fSlipAngle = 0.1f;
        w.m_fGroundSpeed = 4.0f;
        w.m_fHandbrake = b.fHandbrake;
        w.ComputeForces();
        EXPECT_NEAR(w.m_fLateralForce, b.fForce, 0.05f) << "handbrake " << b.fHandbrake;
    }
}

// The handbrake goes on at its own speed, not the pedals': at 5 a second (the default) 0.05 s takes it to
// 0.25 while the pedals at 10 would be at 0.5.
TEST(VehicleInputs, TheHandbrakeMovesAtItsOwnSpeed)
{
    auto car = VnTestMakeCar(0, 0, 0);
    ASSERT_EQ(car->m_fHandbrakeSpeed, 5.0f);
    ASSERT_EQ(car->m_fPedalSpeed, 10.0f);
    car->m_fHandbrakeTarget = 1.0f;
    car->m_fAcceleratorTarget = 1.0f;
    car->UpdateInputs(0.05f);
    EXPECT_NEAR(car->m_fHandbrake, 0.25f, 1e-6f);
    EXPECT_NEAR(car->m_fAccelerator, 0.5f, 1e-6f);
}

TEST(VehicleInputs, AutomaticReverseBrakesWithTheAccelerator)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->m_pEngine->m_iState = VN_ENGINE_RUNNING;
    car->m_pEngine->SetGear(VN_GEAR_REVERSE, 1);
    car->m_fAccelerator = 1.0f;
    car->m_fReverse = 0.0f;
    car->m_fHandbrake = 1.0f;
    car->ApplyInputs();
    for (VehicleWheel* p : car->m_apWheels) {
        EXPECT_EQ(p->m_fDriveTorque, 0.0f);
        EXPECT_EQ(p->m_fBrake, 1.0f);
        EXPECT_EQ(p->m_fHandbrake, 0.0f);
    }
    // A shift request of +3 with manual gears moves one gear; without, it is dropped.
    car->m_pEngine->m_bManualGears = 1;
    car->m_iShiftRequest = 3;
    car->ApplyInputs();
    EXPECT_EQ(car->m_pEngine->m_iGear, 1);
    EXPECT_EQ(car->m_iShiftRequest, 0);
}

TEST(VehicleBody, StaticLoadsFromTheMounts)
{
    VehicleBody car;
    car.Setup();
    // All mounts at the origin: a quarter of the weight each.
    EXPECT_FLOAT_EQ(car.m_apWheels[0]->m_fStaticLoad, 1140.0f * 9.81f * 0.25f);
    EXPECT_EQ(car.m_apAxles[1]->m_fSpringConstantMultiplier, 1.0f);
    auto placed = VnTestMakeCar(0, 0, 0);
    EXPECT_NEAR(placed->m_apWheels[VN_WHEEL_FL]->m_fStaticLoad, 2941.8f, 0.05f);
    EXPECT_NEAR(placed->m_apWheels[VN_WHEEL_RR]->m_fStaticLoad, 2649.9f, 0.05f);
    EXPECT_NEAR(placed->m_apAxles[1]->m_fSpringConstantMultiplier, 0.9008f, 0.0001f);
    // Held: only vertical motion stays free.
    placed->SetHeld(1);
    EXPECT_EQ(placed->motionFlags & 0x3Fu, 0x3Du);
    placed->SetHeld(0);
    EXPECT_EQ(placed->motionFlags & 0x3Fu, 0u);
}

TEST(VehicleWheel, SlipAngleFollowsTheSteering)
{
    auto car = VnTestMakeCar(0, 0, 0);
    VehicleWheel& w = *car->m_apWheels[VN_WHEEL_FL];
    w.m_uiSurfaceFlags = e_SURFACE_ROAD;
    w.m_vContactNormal.Set(0, 1, 0);
    w.m_fSteerInput = 1.0f; // pi/8
    car->UpdatePredicted(0.0f);
    car->linearVelocity.Set(0, 0, 5);
    w.Update(kStep);
    EXPECT_NEAR(w.m_fSlipAngle, 0.3926991f, 1e-5f);
    car->linearVelocity.Set(0, 0, -5);
    w.Update(kStep);
    EXPECT_NEAR(w.m_fSlipAngle, -0.3926991f, 1e-5f);
    // Rolling straight on at 5 m/s the drawn wheel (radius 0.35) turns at 5 / 0.35 = 14.285714 rad/s, the
    // physics' wheel (rolling radius 0.316) at 5 / 0.316 = 15.822785.
    w.m_fSteerInput = 0.0f;
    w.m_fRadius = 0.35f;
    car->linearVelocity.Set(0, 0, 5);
    w.Update(kStep);
    EXPECT_NEAR(w.m_fVisualAngularVelocity, 14.285714f, 1e-4f);
    EXPECT_NEAR(w.m_fAngularVelocity, 15.822785f, 1e-4f);
    w.m_fRadius = 0.3f;
    w.m_fSteerInput = 1.0f;
    // At rest the wheel is taken to roll its own way: no slip, however it is steered.
    car->linearVelocity.Set(0, 0, 0);
    w.Update(kStep);
    EXPECT_NEAR(w.m_fSlipAngle, 0.0f, 1e-5f);
    w.m_fSteerInput = -0.5f;
    w.Update(kStep);
    EXPECT_NEAR(w.m_fSlipAngle, 0.0f, 1e-5f);
    w.m_fSteerInput = 1.0f;
    // A wall under the wheel is no road: no load and no forces.
    w.m_uiSurfaceFlags = e_SURFACE_WALL;
    w.m_vSpringForce.Set(0, 3000, 0);
    w.Update(kStep);
    EXPECT_EQ(w.m_fLateralForce, 0.0f);
    EXPECT_EQ(w.m_fLongitudinalForce, 0.0f);
    // The spin angle stays in range at any speed.
    w.m_fVisualAngularVelocity = 1e6f;
    w.m_uiSurfaceFlags = 0;
    w.Update(1.0f);
    EXPECT_LE(std::fabs(w.m_fSpinAngle), VN_WHEEL_SPIN_RANGE);
}

// At rest each spring carries its wheel's static load: front 2941.8 N =
// (0.12 - e) x 30 x 1140, so e = 0.12 - 0.086018 = 0.033982 m; the rear
// multiplier 0.9008 gives the rear the same compression. The springs measure
// the pose predicted under gravity alone, g dt^2 = 9.81 / 3600 = 0.002725 m
// lower, so the body's origin rests at 0.3 + 0.033982 + 0.002725 = 0.336707.
// (Without the body's velocity damping, whose floor stops a body short of its
// rest by up to 5 mm here.)
// A plain wheel bears what its spring pushes along the contact normal, but
// never more than its static load (2941.8 N at the front) and never less
// than nothing; off the ground nothing.
TEST(VehicleWheel, TheLoadIsTheSpringsPushUpToTheStaticLoad)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->UpdatePredicted(0.0f);
    VehicleWheel& w = *car->m_apWheels[VN_WHEEL_FL];
    const struct
    {
        uint32_t uiSurface;
        float fSpringY, fNormalY, fLoad;
    } cases[] = {{e_SURFACE_ROAD, 1000.0f, 1.0f, 1000.0f},
                 {e_SURFACE_ROAD, 5000.0f, 1.0f, 2941.8f},
                 {e_SURFACE_ROAD, 2000.0f, 0.6f, 1200.0f},
                 {e_SURFACE_ROAD, -500.0f, 1.0f, 0.0f},
                 {0, 1000.0f, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        w.m_uiSurfaceFlags = c.uiSurface;
        w.m_vContactNormal.Set(0.0f, c.fNormalY, c.fNormalY == 1.0f ? 0.0f : 0.8f);
        w.m_vSpringForce.Set(0.0f, c.fSpringY, 0.0f);
        w.Update(kStep);
        EXPECT_NEAR(c.fLoad, w.m_fLoad, 0.1f) << c.fSpringY << " " << c.fNormalY;
    }
}

namespace
{
// A wheel whose slip forces are told, not worked out.
struct ToldSlipWheel : VehicleWheel
{
    float fSide = 0.0f, fForward = 0.0f;
    void ComputeForces() override
    {
        m_fLateralForce = m_fLongitudinalForce = 0.0f;
        m_fSideSlipForce = fSide;
        m_fForwardSlipForce = fForward;
    }
};
} // namespace

// The slip amounts the effects show: sideways none up to 10000 N, then
// rising by 1 per 40000 N to all of it from 50000 N; forwards 1 per 10000 N
// up to all of it; either way round.
TEST(VehicleWheel, SlipAmountsRiseFromTheirThresholdsToOne)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->UpdatePredicted(0.0f);
    ToldSlipWheel w;
    w.Init(car.get());
    w.m_uiSurfaceFlags = e_SURFACE_ROAD;
    w.m_vContactNormal.Set(0, 1, 0);
    const struct
    {
        float fSide, fSideAmount, fForward, fForwardAmount;
    } cases[] = {{5000.0f, 0.0f, 0.0f, 0.0f},      {10000.0f, 0.0f, 2500.0f, 0.25f},
                 {30000.0f, 0.5f, -5000.0f, 0.5f}, {-30000.0f, 0.5f, 10000.0f, 1.0f},
                 {50000.0f, 1.0f, 9000.0f, 0.9f},  {60000.0f, 1.0f, -20000.0f, 1.0f}};
    for (const auto& c : cases) {
        w.fSide = c.fSide;
        w.fForward = c.fForward;
        w.Update(kStep);
        EXPECT_NEAR(c.fSideAmount, w.m_fSideSlipAmount, 1e-5f) << c.fSide;
        EXPECT_NEAR(c.fForwardAmount, w.m_fForwardSlipAmount, 1e-5f) << c.fForward;
    }
}

namespace
{
struct HeardContacts : VehicleListener
{
    std::vector<VnVector4> at, normals;
    int32_t OnContact(VnSgBodyNode*, VnVector4& p, VnVector4& n, const VnCollisionTriangle*) override
    {
        at.push_back(p);
        normals.push_back(n);
        return 0;
    }
};
} // namespace

// The listener hears each contact in use that is not the car's own, at the
// car's position plus its own arm, with the normal pointing away from the car
// (the manifold's normal points from B to A: turned when the car is A).
TEST(VehicleBody, TheListenerHearsContactsFromTheCarsSide)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->position.Set(10.0f, 1.0f, -4.0f);
    HeardContacts heard;
    car->m_pVehicleListener = &heard;
    VnSgRigidBodyNode other;
    for (bool bCarIsA : {true, false}) {
        heard.at.clear();
        heard.normals.clear();
        VnContactManifold manifold;
        manifold.m_pObjectA = bCarIsA ? static_cast<VnCollisionObject*>(car.get()) : &other;
        manifold.m_pObjectB = bCarIsA ? static_cast<VnCollisionObject*>(&other) : car.get();
        manifold.m_uiNumPoints = 3;
        for (VnContactPoint& p : manifold.m_Points) {
            p.flags = VN_CONTACT_IN_USE;
            p.normal.Set(0, 0.6f, 0.8f);
            p.rA.Set(1, 2, 3);
            p.rB.Set(-1, -2, -3);
        }
        manifold.m_Points[1].userData = car->OwnContactMark();
        manifold.m_Points[2].flags = 0;
        car->OnContactManifold(manifold);
        ASSERT_EQ(1u, heard.at.size()) << bCarIsA;
        const float s = bCarIsA ? 1.0f : -1.0f;
        EXPECT_EQ(VnVector4(10.0f + s, 1.0f + 2.0f * s, -4.0f + 3.0f * s, 0.0f), heard.at[0]) << bCarIsA;
        EXPECT_EQ(VnVector4(0.0f, -0.6f * s, -0.8f * s, 0.0f), heard.normals[0]) << bCarIsA;
    }
    car->m_pVehicleListener = nullptr;
}

// A plain wheel's grip falls from its friction (3.5 at the front) to 85 % of
// it as the drive force it passes rises to 3000 N: the sideways force is held
// at load x (2.975 + 0.525 x (1 - F / 3000)), 2941.8 N x 3.5 = 10296.3 N with
// no drive, 9524.1 at 1500 N, 8751.9 from 3000 N. (Steered a full 22.5
// degrees at 20 m/s the tyre asks for far more; no rolling drag here.) A
// force backwards (1500 N) keeps the whole grip.
TEST(VehicleWheel, TheGripFallsToEightyFivePercentAsTheDriveForceReaches3000N)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->UpdatePredicted(0.0f);
    VehicleWheel& w = *car->m_apWheels[VN_WHEEL_FL];
    ASSERT_EQ(3.5f, w.m_fFriction);
    ASSERT_NEAR(2941.8f, w.m_fStaticLoad, 0.05f);
    w.m_fRollingDrag = 0.0f;
    const struct
    {
        float fDrive, fSideways;
    } cases[] = {{0.0f, 10296.3f}, {1500.0f, 9524.1f}, {3000.0f, 8751.9f}, {4000.0f, 8751.9f}, {-1500.0f, 10296.3f}};
    for (const auto& c : cases) {
        w.m_uiSurfaceFlags = e_SURFACE_ROAD;
        w.m_vContactNormal.Set(0, 1, 0);
        w.m_vSpringForce.Set(0, 5000.0f, 0);
        w.m_fSteerInput = 1.0f;
        car->linearVelocity.Set(0, 0, 20.0f);
        w.m_fDriveTorque = c.fDrive * w.m_fRollingRadius;
        w.Update(kStep);
        EXPECT_NEAR(c.fSideways, std::fabs(w.m_fLateralForce), 1.0f) << c.fDrive;
    }
}

// Below 20 mph (8.9408 m/s) a plain wheel's sideways force is the demand
// itself; from exactly 20 mph the tyre gives it. Steered by a quarter
// (pi/32, 5.625 degrees) with a load of 1000 N: the demand sin(pi/32) x v x
// 1000 is 876.27 N at 8.94 m/s; the tyre's 432.815 N (C 2.1, D 977.9, B
// 0.039667, E 0.353 at 1 kN) times the slip speed sin(pi/32) x 8.9408 gives
// 379.30 N.
TEST(VehicleWheel, TheTyreModelTakesOverAtTwentyMilesAnHour)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->UpdatePredicted(0.0f);
    VehicleWheel& w = *car->m_apWheels[VN_WHEEL_FL];
    for (const auto& [fSpeed, fSideways] : {std::pair{8.94f, 876.27f}, std::pair{8.9408f, 379.30f}}) {
        w.m_uiSurfaceFlags = e_SURFACE_ROAD;
        w.m_vContactNormal.Set(0, 1, 0);
        w.m_vSpringForce.Set(0, 1000.0f, 0);
        w.m_fSteerInput = 0.25f;
        car->linearVelocity.Set(0, 0, fSpeed);
        w.Update(kStep);
        ASSERT_EQ(w.m_fLoad, 1000.0f);
        EXPECT_NEAR(fSideways, std::fabs(w.m_fLateralForce), 0.05f) << fSpeed;
    }
}

// A wheel's forces act at its contact point moved by its force offset turned
// with the car: turned a quarter about y, the offset (0.1, -0.2, 0.3) lies at
// (0.3, -0.2, -0.1), so a contact at (1, 0, 2) pushes at (1.3, -0.2, 1.9).
TEST(VehicleWheel, TheForcesActAtTheContactMovedByTheTurnedOffset)
{
    auto car = VnTestMakeCar(0, 0, 0);
    VnMatrix44 turned = VnMatrix44::MakeIdentity();
    turned.vRowX.Set(0, 0, -1);
    turned.vRowZ.Set(1, 0, 0);
    car->SetWorldTransform(turned);
    car->UpdatePredicted(0.0f);
    VehicleWheel& w = *car->m_apWheels[VN_WHEEL_FL];
    w.m_vForceOffset.Set(0.1f, -0.2f, 0.3f);
    w.m_vContactPoint.Set(1.0f, 0.0f, 2.0f);
    w.m_uiSurfaceFlags = 0;
    w.Update(kStep);
    EXPECT_NEAR(1.3f, w.m_vForcePoint.x, 1e-6f);
    EXPECT_NEAR(-0.2f, w.m_vForcePoint.y, 1e-6f);
    EXPECT_NEAR(1.9f, w.m_vForcePoint.z, 1e-6f);
}

// A plain wheel's handbrake slows its spin by its share: rolling straight at
// 10 m/s it turns at 10 / 0.316 = 31.6456 rad/s, half that with the handbrake
// half on, none with it full on.
TEST(VehicleWheel, TheHandbrakeSlowsAPlainWheelsSpinByItsShare)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->UpdatePredicted(0.0f);
    VehicleWheel& w = *car->m_apWheels[VN_WHEEL_RL];
    const struct
    {
        float fHandbrake, fSpin;
    } cases[] = {{0.0f, 31.6456f}, {0.5f, 15.8228f}, {1.0f, 0.0f}};
    for (const auto& c : cases) {
        w.m_uiSurfaceFlags = e_SURFACE_ROAD;
        w.m_vContactNormal.Set(0, 1, 0);
        w.m_vSpringForce.Set(0, 2000.0f, 0);
        car->linearVelocity.Set(0, 0, 10.0f);
        w.m_fHandbrake = c.fHandbrake;
        w.Update(kStep);
        EXPECT_NEAR(c.fSpin, w.m_fAngularVelocity, 1e-3f) << c.fHandbrake;
    }
}

TEST_F(Track, RestsOnItsSuspensionAtTheWorkedHeight)
{
    VehicleBody& car = AddCar(0, 0.45f, 0);
    car.linearDamping = car.angularDamping = 0.0f;
    Run(600);
    EXPECT_NEAR(car.worldTransform.vTran.y, 0.336707f, 0.0002f);
    for (VehicleAxle* a : car.m_apAxles)
        for (const SuspensionStrut& s : a->m_Struts) EXPECT_NEAR(s.m_fExtension, 0.033982f, 0.0002f);
    EXPECT_EQ(car.GetGroundedWheelCount(), 4u);
    EXPECT_NEAR(car.linearVelocity.x, 0.0f, 1e-3f);
    EXPECT_NEAR(car.linearVelocity.z, 0.0f, 1e-3f);
}

// Full throttle held in first gear: the engine limit stops the wheels at
// 6800 rpm, 6800 / (2.74 x 4.5 x 9.549296) = 57.752 rad/s, which is
// 57.752 x 0.316 = 18.25 m/s on the rolling radius.
TEST_F(Track, StandingStartInFirstGearReachesTheGearsTopSpeed)
{
    VehicleBody& car = AddCar(0, 0.34f, -35.0f);
    StartEngine(car);
    car.m_pEngine->m_bManualGears = 1;
    car.SetInputMode(1);
    car.m_fAcceleratorTarget = 1.0f;
    Run(60);
    EXPECT_EQ(car.m_pEngine->m_iGear, 1);
    EXPECT_GT(car.linearVelocity.z, 3.0f);
    Run(330);
    EXPECT_NEAR(car.linearVelocity.z, 18.25f, 0.5f);
    EXPECT_NEAR(car.m_pEngine->m_fRpm, 6800.0f, 300.0f);
    EXPECT_NEAR(car.linearVelocity.x, 0.0f, 0.05f);
}

// From 15 m/s with full brakes and the engine off: four wheels at 3000 N each
// stop the car in 15^2 / (2 x 12000 / 1140) = 10.69 m; if weight transfer took
// the rear brakes' grip away entirely it would be 21.4 m.
TEST_F(Track, BrakingDistance)
{
    VehicleBody& car = AddCar(0, 0.334f, -20.0f);
    Run(120);
    car.SetLinearVelocity(VnVector4(0, 0, 15));
    car.SetInputMode(1);
    car.m_fBrakeTarget = 1.0f;
    const float z0 = car.position.z;
    Run(240);
    const float fDistance = car.position.z - z0;
    // Stopped, up to one step's braking (12000 N / 1140 kg / 60 = 0.175 m/s) either way.
    EXPECT_LT(std::fabs(car.linearVelocity.z), 0.18f);
    EXPECT_GT(fDistance, 10.69f);
    EXPECT_LT(fDistance, 21.4f);
}

TEST(VehicleBody, EstimatedBrakingDistanceAndNoEndlessLoop)
{
    auto car = VnTestMakeCar(0, 0, 0);
    // 4 x 2850 N on 1140 kg is 10 m/s^2: at 10 m/s and 0.1 s steps the speed
    // falls by 1 a step, covering (9 + 8 + ... + 0) x 0.1 = 4.5 m.
    for (VehicleWheel* p : car->m_apWheels) {
        p->m_fBrakeTorque = 2850.0f;
        p->m_fRollingDrag = 0.0f;
        p->m_fAngularVelocity = 1.0f;
    }
    car->linearDamping = 0.0f;
    car->linearVelocity.Set(0, 0, 10);
    EXPECT_NEAR(car->EstimateBrakingDistance(0.0f, 0.1f), 4.5f, 1e-4f);
    // Slower than the speed asked for, or with the front wheel rolling backwards: no distance.
    EXPECT_EQ(car->EstimateBrakingDistance(12.0f, 0.1f), 0.0f);
    car->m_apWheels[VN_WHEEL_FL]->m_fAngularVelocity = -1.0f;
    EXPECT_EQ(car->EstimateBrakingDistance(0.0f, 0.1f), 0.0f);
    car->m_apWheels[VN_WHEEL_FL]->m_fAngularVelocity = 1.0f;
    // No braking force at all: an answer, not a hang.
    for (VehicleWheel* p : car->m_apWheels) p->m_fBrakeTorque = 0.0f;
    EXPECT_EQ(car->EstimateBrakingDistance(0.0f, kStep), 1000000.0f);
    EXPECT_EQ(car->EstimateBrakingDistance(0.0f, 0.0f), 1000000.0f);
}

// The ground under a wheel: a surface number the car knows (2, 5, 6, 9, 15 to 18, 20 to 22, 26) gives its own flag;
// no triangle, no surface words, number 0 or a number the car does not know (1, 3, 31) are road.
TEST(VehicleSurfaces, KnownNumbersGiveTheirFlagAndTheRestAreRoad)
{
    EXPECT_EQ(VnVehicleSurfaceFlag(nullptr), static_cast<uint32_t>(e_SURFACE_ROAD));
    VnCollisionTriangle bare;
    EXPECT_EQ(VnVehicleSurfaceFlag(&bare), static_cast<uint32_t>(e_SURFACE_ROAD));
    const struct
    {
        uint32_t uiNumber, uiFlag;
    } rows[] = {{0, 0x10000},   {1, 0x10000},    {2, 0x4},      {3, 0x10000},  {5, 0x20},
                {9, 0x200},     {15, 0x8000},    {16, 0x10000}, {18, 0x40000}, {20, 0x100000},
                {22, 0x400000}, {26, 0x4000000}, {27, 0x10000}, {31, 0x10000}};
    for (const auto& r : rows) {
        VnSurfaceWords words{r.uiNumber << 4, 0x80};
        VnCollisionTriangle triangle;
        triangle.surfaceWords = &words;
        EXPECT_EQ(VnVehicleSurfaceFlag(&triangle), r.uiFlag) << r.uiNumber;
    }
}

TEST(VehicleRecording, FrameWordsPackAndNeutralSurvives)
{
    EXPECT_EQ(VnVehicleQuantize(0.0f, -1, 1, 8), 31u);
    EXPECT_NEAR(VnVehicleDequantize(31, -1, 1, 8), -0.015873f, 1e-6f);
    EXPECT_EQ(VnVehicleQuantize(1.0f, 0, 1, 4), 15u);
    EXPECT_EQ(VnVehicleDequantize(15, 0, 1, 4), 1.0f);
    // Out of range values stay inside their field.
    EXPECT_EQ(VnVehicleQuantize(2.0f, 0, 1, 4), 15u);
    EXPECT_EQ(VnVehicleQuantize(-3.0f, 0, 1, 4), 0u);
    // A value that is not a number is taken as the low end.
    EXPECT_EQ(VnVehicleQuantize(std::numeric_limits<float>::quiet_NaN(), 0, 1, 4), 0u);
    EXPECT_EQ(VnVehicleQuantize(std::numeric_limits<float>::quiet_NaN(), -1, 1, 8), 0u);
    auto car = VnTestMakeCar(0, 0, 0);
    car->m_fAcceleratorTarget = 2.0f; // would spill into the brake's bits unclamped
    VehicleFrame f;
    f.m_uiWordB = 0xF0000000u;
    for (int32_t iGear = -1; iGear <= 7; ++iGear) {
        car->m_pEngine->m_uiTopGear = 7;
        car->m_pEngine->SetGear(iGear, 1);
        for (int i = 0; i < 4; ++i) {
            car->m_apWheels[i]->m_fSideSlipAmount = static_cast<float>(i + 1) / 15.0f;
            car->m_apWheels[i]->m_fForwardSlipAmount = static_cast<float>(i + 5) / 15.0f;
        }
        car->RecordFrame(f);
        EXPECT_EQ(f.m_uiWordA & 0xFFu, 0x0Fu);
        EXPECT_EQ(f.m_uiWordB & 0xF0000000u, 0xF0000000u);
        car->m_pEngine->SetGear(3, 1);
        car->ApplyInterpolatedFrame(f, f, 0.0f);
        EXPECT_EQ(car->m_pEngine->m_iGear, iGear);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(car->m_apWheels[i]->m_fSideSlipAmount, static_cast<float>(i + 1) / 15.0f);
            EXPECT_FLOAT_EQ(car->m_apWheels[i]->m_fForwardSlipAmount, static_cast<float>(i + 5) / 15.0f);
        }
    }
}

TEST_F(Track, RecordedDriveReplaysToTheSamePositionsAndFilesNameTheirCar)
{
    VnTestUserHome home;
    VehicleBody& car = AddCar(0, 0.34f, -30.0f);
    car.name = "RedCar";
    StartEngine(car);
    car.SetInputMode(1);
    car.m_fAcceleratorTarget = 1.0f;
    car.m_fSteeringTarget = 0.3f;
    VehicleRecording recording(car);
    ASSERT_TRUE(recording.Start(120));
    std::vector<VnVector4> positions;
    for (int i = 0; i < 120; ++i) {
        Run(1);
        ASSERT_TRUE(recording.RecordStep());
        positions.push_back(car.position);
    }
    EXPECT_FALSE(recording.RecordStep()); // full
    ASSERT_TRUE(recording.Save("drive-1"));
    manager.RemoveBody(&car);
    VehicleRecording loaded(car);
    ASSERT_TRUE(loaded.Load("drive-1"));
    ASSERT_EQ(loaded.GetCount(), 120u);
    for (int i : {0, 37, 119}) {
        ASSERT_TRUE(loaded.PlayAt(static_cast<float>(i) * kStep, kStep));
        EXPECT_FLOAT_EQ(car.position.x, positions[i].x) << i;
        EXPECT_FLOAT_EQ(car.position.z, positions[i].z) << i;
    }
    EXPECT_NEAR(car.m_fSteeringTarget, VnVehicleDequantize(VnVehicleQuantize(0.3f, -1, 1, 8), -1, 1, 8), 1e-6f);
    // A step that is not above 0, or a time that is not a number, plays nothing and leaves the car where it is.
    const VnVector4 before = car.position;
    EXPECT_FALSE(loaded.PlayAt(1.0f, 0.0f));
    EXPECT_FALSE(loaded.PlayAt(1.0f, -kStep));
    EXPECT_FALSE(loaded.PlayAt(std::numeric_limits<float>::quiet_NaN(), kStep));
    EXPECT_EQ(car.position.x, before.x);
    EXPECT_EQ(car.position.z, before.z);
    // Between two frames the body is placed between them: a quarter of the way from the 37th to the 38th.
    ASSERT_TRUE(loaded.PlayAt(37.25f * kStep, kStep));
    ASSERT_GT(positions[38].z - positions[37].z, 0.05f);
    EXPECT_NEAR(car.position.z, positions[37].z + 0.25f * (positions[38].z - positions[37].z), 1e-4f);
    EXPECT_NEAR(car.position.x, positions[37].x + 0.25f * (positions[38].x - positions[37].x), 1e-4f);
    // Another car refuses it and keeps what it had; so does a cut file and a bad name.
    auto other = VnTestMakeCar(0, 0, 0);
    other->name = "BlueCar";
    VehicleRecording refused(*other);
    EXPECT_FALSE(refused.Load("drive-1"));
    const std::string path = VehicleRecording::PathFor("drive-1");
    ASSERT_EQ(path, home.GameFolder() + "Recordings/drive-1");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 20u + 6u + 120u * 60u);
    EXPECT_FALSE(loaded.Decode(bytes.data(), bytes.size() - 1, "cut"));
    EXPECT_EQ(loaded.GetCount(), 120u);
    // A header and name that say no frames follow, and none do: refused.
    std::vector<uint8_t> empty(bytes.begin(), bytes.begin() + 26);
    for (int i = 12; i < 16; ++i) empty[i] = 0;
    EXPECT_FALSE(loaded.Decode(empty.data(), empty.size(), "empty"));
    EXPECT_EQ(loaded.GetCount(), 120u);
    // A version other than this program's, older or newer, is refused; the same bytes with it are taken.
    for (const int iStep : {1, -1}) {
        std::vector<uint8_t> other = bytes;
        other[4] = static_cast<uint8_t>(other[4] + iStep);
        EXPECT_FALSE(loaded.Decode(other.data(), other.size(), "other version")) << iStep;
        EXPECT_EQ(loaded.GetCount(), 120u);
    }
    // A frame's state that is not a number (the first frame's first float) is refused.
    {
        std::vector<uint8_t> nan = bytes;
        const uint8_t aucNaN[4] = {0x00, 0x00, 0xC0, 0x7F};
        for (int i = 0; i < 4; ++i) nan[26 + i] = aucNaN[i];
        EXPECT_FALSE(loaded.Decode(nan.data(), nan.size(), "not a number"));
        EXPECT_EQ(loaded.GetCount(), 120u);
    }
    EXPECT_TRUE(loaded.Decode(bytes.data(), bytes.size(), "drive-1"));
    EXPECT_EQ(VehicleRecording::PathFor("../drive"), "");
    EXPECT_EQ(VehicleRecording::PathFor("a/b"), "");
    EXPECT_EQ(VehicleRecording::PathFor(".hidden"), "");
}

// A two-frame recording of "RedCar" is 20 + 6 + 2 x 60 = 146 bytes: magic (0), version (4), frame size (8),
// count (12), name length (16), the name (20), the frames (26). Each damage is refused and the three frames
// held before stay; the bytes as saved are taken.
TEST(VehicleBodyRecording, EachDamageToTheHeaderOrLengthIsRefusedAndTheHeldFramesStay)
{
    VnTestUserHome home;
    auto car = RedCar();
    VehicleRecording two(*car);
    ASSERT_NO_FATAL_FAILURE(RecordFrames(two, 2, 2, "two"));
    std::ifstream in(VehicleRecording::PathFor("two"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 146u);
    auto word = [](std::vector<uint8_t> b, size_t uiAt, uint32_t u) {
        for (int i = 0; i < 4; ++i) b[uiAt + i] = static_cast<uint8_t>(u >> (8 * i));
        return b;
    };
    auto byteAt = [](std::vector<uint8_t> b, size_t uiAt, uint8_t c) {
        b[uiAt] = c;
        return b;
    };
    const uint32_t uiFrameSize = bytes[8] | (bytes[9] << 8) | (bytes[10] << 16) | (bytes[11] << 24);
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    const struct
    {
        const char* pcWhat;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"magic", byteAt(bytes, 0, static_cast<uint8_t>(bytes[0] + 1))},
        {"frame size", word(bytes, 8, uiFrameSize + 4)},
        {"name length 256", word(bytes, 16, 256)},
        {"name length 5", word(bytes, 16, 5)},
        {"name", byteAt(bytes, 20, 'r')},
        {"count 3", word(bytes, 12, 3)},
        {"count 1", word(bytes, 12, 1)},
        {"a byte more", longer},
    };
    VehicleRecording held(*car);
    ASSERT_NO_FATAL_FAILURE(RecordFrames(held, 3, 3));
    for (const auto& c : cases) {
        EXPECT_FALSE(held.Decode(c.bytes.data(), c.bytes.size(), c.pcWhat)) << c.pcWhat;
        EXPECT_EQ(held.GetCount(), 3u) << c.pcWhat;
    }
    EXPECT_TRUE(held.Decode(bytes.data(), bytes.size(), "as saved"));
    EXPECT_EQ(held.GetCount(), 2u);
}

// A recording's name: letters, digits, '_', '-' and '.' (not first), at most 255 of them.
TEST(VehicleBodyRecording, ANameIsTakenOnlyFromItsOwnLettersAndLength)
{
    VnTestUserHome home;
    const struct
    {
        std::string name;
        bool bTaken;
    } cases[] = {
        {"", false},
        {"a b", false},
        {"a/b", false},
        {"..", false},
        {".a", false},
        {"a:b", false},
        {"Az_09-x.rec", true},
        {"z", true},
        {"Z", true},
        {"0", true},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
    };
    for (const auto& c : cases) {
        const std::string path = VehicleRecording::PathFor(c.name.c_str());
        EXPECT_EQ(path, c.bTaken ? home.GameFolder() + "Recordings/" + c.name : std::string()) << c.name;
    }
    EXPECT_EQ(VehicleRecording::PathFor(nullptr), "");
}

// A recording file that reads as nothing is not loaded (what was held stays), and a save whose file cannot be
// made (a plain file stands where the recordings' folder goes) reports its failure.
TEST(VehicleBodyRecording, AnEmptyFileIsNotLoadedAndASaveThatCannotBeMadeFails)
{
    VnTestUserHome home;
    auto car = RedCar();
    VehicleRecording recording(*car);
    ASSERT_NO_FATAL_FAILURE(RecordFrames(recording, 2, 1, "one"));
    VehicleRecording loaded(*car);
    ASSERT_TRUE(loaded.Load("one"));
    ASSERT_EQ(loaded.GetCount(), 1u);
    std::ofstream(VehicleRecording::PathFor("empty")).flush();
    EXPECT_FALSE(loaded.Load("empty"));
    EXPECT_EQ(loaded.GetCount(), 1u);
    EXPECT_FALSE(loaded.Load("missing"));
    EXPECT_EQ(loaded.GetCount(), 1u);

    const std::string folder = home.GameFolder() + "Recordings";
    for (const char* pcName : {"one", "empty"}) std::remove((folder + "/" + pcName).c_str());
    ASSERT_EQ(std::remove(folder.c_str()), 0);
    std::ofstream(folder) << "not a folder";
    EXPECT_FALSE(recording.Save("two"));
}

namespace
{
struct ParamsFile : ::testing::Test
{
    VnTestUserHome home;
    std::string Path(const char* pcName) const { return home.Path() + "/" + pcName; }
    // The file's text without its saved-on comment (which holds the time).
    static std::string Text(VehicleBody& car)
    {
        VnString text;
        EXPECT_TRUE(VehicleParams::WriteText(car, text));
        std::string out = text.GetCStr();
        const size_t uiStart = out.find("<!-- Vornic Xml File Saved On");
        if (uiStart != std::string::npos) out.erase(uiStart, out.find('\n', uiStart) - uiStart);
        return out;
    }
    static std::string Replace(std::string text, const std::string& from, const std::string& to)
    {
        const size_t i = text.find(from);
        EXPECT_NE(i, std::string::npos) << from;
        if (i != std::string::npos) text.replace(i, from.size(), to);
        return text;
    }
};
} // namespace

TEST_F(ParamsFile, RoundTripThroughTheFile)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->m_apWheels[VN_WHEEL_FR]->m_fBrakeTorque = 2500.0f;
    car->m_apWheels[VN_WHEEL_RL]->m_fFriction = 4.25f;
    car->m_apAxles[0]->m_fSpringStrength = 32.5f;
    car->m_Generic.m_fCarMass = 1300.0f;
    car->m_pEngine->m_uiTopGear = 5;
    car->m_pEngine->m_afGearRatios[5] = 1.25f;
    car->m_pEngine->m_TorqueCurve.AddPoint(7000.0f, 150.0f);
    car->SetGravityFactor(1.5f);
    car->m_Generic.m_fAirDrag = -6.5f;
    car->m_Generic.m_fDragConstant = 0.07f;
    const std::string text = Text(*car);
    EXPECT_NE(text.find("<Gen_AirDrag>-6.500000 </Gen_AirDrag>"), std::string::npos);
    EXPECT_NE(text.find("<Gen_AirOrientateCar>00000001 </Gen_AirOrientateCar>"), std::string::npos);
    EXPECT_NE(text.find("<TC_RPM_Point_0>1000.000000 </TC_RPM_Point_0>"), std::string::npos);
    ASSERT_EQ(VehicleParams().Save(Path("car.xml").c_str(), car.get()), 1);
    VehicleParams params;
    ASSERT_EQ(params.Load(Path("car.xml").c_str()), 1);
    auto fresh = VnTestMakeCar(0, 0, 0);
    ASSERT_EQ(params.Apply(fresh.get(), VN_VEHICLE_ALL), 1);
    for (VehicleWheel* p : fresh->m_apWheels) EXPECT_EQ(p->m_fBrakeTorque, 2500.0f); // FR's, once for all four
    EXPECT_EQ(fresh->m_apWheels[VN_WHEEL_RL]->m_fFriction, 4.25f);
    EXPECT_EQ(fresh->m_apAxles[1]->m_fSpringStrength, 32.5f); // the rear takes the front's
    EXPECT_EQ(fresh->mass, 1300.0f);
    EXPECT_EQ(fresh->m_pEngine->m_uiTopGear, 5u);
    EXPECT_EQ(fresh->m_pEngine->m_afGearRatios[5], 1.25f);
    EXPECT_EQ(fresh->m_pEngine->m_TorqueCurve.GetCount(), 10u);
    EXPECT_EQ(fresh->m_pEngine->m_TorqueCurve.GetMaxRpm(), 7000.0f);
    EXPECT_EQ(fresh->gravityFactor, 1.5f); // the file's factor lasts
    EXPECT_EQ(fresh->m_Generic.m_fAirDrag, -6.5f);
    EXPECT_EQ(fresh->m_Generic.m_fDragConstant, 0.07f);
    EXPECT_EQ(Text(*fresh), text);
    // A root other than "Sect_Root" is not loaded, and then nothing applies.
    VehicleParams other;
    EXPECT_EQ(other.LoadText("<?xml version=\"1.0\"?>\n<Root></Root>\n", "other"), 0);
    EXPECT_EQ(other.Apply(fresh.get(), VN_VEHICLE_ALL), 0);
}

TEST_F(ParamsFile, BadValuesAreRefusedWholeAndChangeNothing)
{
    auto car = VnTestMakeCar(0, 0, 0);
    const std::string good = Text(*car);
    struct Case
    {
        const char* what;
        std::string text;
        uint32_t uiFlags;
    };
    const Case cases[] = {
        {"gears past the table", Replace(good, "<Gear_Num>00000006 ", "<Gear_Num>00000008 "), VN_VEHICLE_ALL},
        {"no gears", Replace(good, "<Gear_Num>00000006 ", "<Gear_Num>00000000 "), VN_VEHICLE_ENGINE},
        {"zero mass", Replace(good, "<Gen_CarMass>1140.000000 ", "<Gen_CarMass>0.000000 "), VN_VEHICLE_ALL},
        {"negative mass", Replace(good, "<Gen_CarMass>1140.000000 ", "<Gen_CarMass>-5.000000 "), VN_VEHICLE_ALL},
        {"NaN mass", Replace(good, "<Gen_CarMass>1140.000000 ", "<Gen_CarMass>nan "), VN_VEHICLE_ALL},
        {"negative spring", Replace(good, "<Susp_SpringLength>0.120000 ", "<Susp_SpringLength>-0.1 "),
         VN_VEHICLE_SUSPENSION},
        {"zero ratio", Replace(good, "<Gear_Ratio_2>2.900000 ", "<Gear_Ratio_2>0.000000 "), VN_VEHICLE_ENGINE},
        {"zero final drive", Replace(good, "<Gear_Final_Drive>2.740000 ", "<Gear_Final_Drive>0 "), VN_VEHICLE_ENGINE},
        {"missing torque point", Replace(good, "<TC_Torque_Point_3>", "<TC_Torque_Pt_3>"), VN_VEHICLE_ENGINE},
        {"too many points", Replace(good, "<TC_Num_Points>00000009 ", "<TC_Num_Points>00000041 "), VN_VEHICLE_ENGINE},
        {"short tyre block", Replace(good, "<Pacejka_Lat>2.100000 ", "<Pacejka_Lat>"), VN_VEHICLE_TYRES},
        {"not hexadecimal", Replace(good, "<Gen_EnableAnims>00000001 ", "<Gen_EnableAnims>yes "), VN_VEHICLE_ALL},
        {"zero inertia", Replace(good, "<Gen_Inertia>1.432987 ", "<Gen_Inertia>0.0 "), VN_VEHICLE_ALL},
        {"rpm below zero", Replace(good, "<TC_RPM_Point_0>1000.000000 ", "<TC_RPM_Point_0>-0.5 "), VN_VEHICLE_ENGINE},
    };
    for (const Case& c : cases) {
        auto target = VnTestMakeCar(0, 0, 0);
        target->m_apWheels[0]->m_fFriction = 2.0f; // a value the file would change
        VehicleParams params;
        ASSERT_EQ(params.LoadText(c.text.c_str(), c.what), 1) << c.what;
        EXPECT_EQ(params.Apply(target.get(), c.uiFlags), 0) << c.what;
        EXPECT_EQ(target->m_apWheels[0]->m_fFriction, 2.0f) << c.what;
        EXPECT_EQ(target->mass, 1140.0f) << c.what;
        EXPECT_EQ(target->m_pEngine->m_uiTopGear, 6u) << c.what;
    }
    // A curve of 64 points is the largest a file may hold.
    {
        auto big = VnTestMakeCar(0, 0, 0);
        for (int i = 0; i < 55; ++i) big->m_pEngine->m_TorqueCurve.AddPoint(7000.0f + 10.0f * i, 150.0f);
        ASSERT_EQ(64u, big->m_pEngine->m_TorqueCurve.GetCount());
        const std::string text = Text(*big);
        VehicleParams params;
        ASSERT_EQ(params.LoadText(text.c_str(), "64 points"), 1);
        auto target = VnTestMakeCar(0, 0, 0);
        EXPECT_EQ(params.Apply(target.get(), VN_VEHICLE_ENGINE), 1);
        EXPECT_EQ(64u, target->m_pEngine->m_TorqueCurve.GetCount());
    }
    // Seven gears is the limit, and one torque point leaves the curve as it is.
    std::string seven = Replace(good, "<Gear_Num>00000006 ", "<Gear_Num>00000007 ");
    seven = Replace(seven, "<TC_Num_Points>00000009 ", "<TC_Num_Points>00000001 ");
    VehicleParams params;
    ASSERT_EQ(params.LoadText(seven.c_str(), "seven"), 1);
    EXPECT_EQ(params.Apply(car.get(), VN_VEHICLE_ENGINE), 1);
    EXPECT_EQ(car->m_pEngine->m_uiTopGear, 7u);
    EXPECT_EQ(car->m_pEngine->m_TorqueCurve.GetCount(), 9u);
    // One gear is the least a car may have.
    VehicleParams one;
    ASSERT_EQ(one.LoadText(Replace(good, "<Gear_Num>00000006 ", "<Gear_Num>00000001 ").c_str(), "one gear"), 1);
    auto single = VnTestMakeCar(0, 0, 0);
    EXPECT_EQ(one.Apply(single.get(), VN_VEHICLE_ENGINE), 1);
    EXPECT_EQ(single->m_pEngine->m_uiTopGear, 1u);
    // A torque point at 0 rpm is not below zero: taken.
    VehicleParams zero;
    ASSERT_EQ(
        zero.LoadText(Replace(good, "<TC_RPM_Point_0>1000.000000 ", "<TC_RPM_Point_0>0.000000 ").c_str(), "zero rpm"),
        1);
    auto target = VnTestMakeCar(0, 0, 0);
    EXPECT_EQ(zero.Apply(target.get(), VN_VEHICLE_ENGINE), 1);
    EXPECT_EQ(target->m_pEngine->m_TorqueCurve.GetMinRpm(), 0.0f);
}

// Every value that may not be negative: -0.5 refuses the whole file (nothing
// changes), 0 is taken. A value followed by more than its number is refused;
// a car in a gear above the file's top gear is put in the top gear at once.
TEST_F(ParamsFile, EachValueThatMayNotBeNegativeIsRefusedBelowZeroAndTakenAtZero)
{
    auto car = VnTestMakeCar(0, 0, 0);
    const std::string good = Text(*car);
    auto with = [&good](const std::string& name, const std::string& value) {
        std::string text = good;
        const std::string open = "<" + name + ">";
        const size_t uiStart = text.find(open);
        EXPECT_NE(uiStart, std::string::npos) << name;
        if (uiStart == std::string::npos) return text;
        const size_t uiFrom = uiStart + open.size();
        text.replace(uiFrom, text.find("</" + name + ">", uiFrom) - uiFrom, value);
        return text;
    };
    const char* const kNames[] = {
        "Wheel_FrictionFrontLeftSide",
        "Wheel_FrictionFrontRightSide",
        "Wheel_FrictionRearLeftSide",
        "Wheel_FrictionRearRightSide",
        "Wheel_BrakeTorque",
        "Wheel_HandBrakeTorque",
        "Wheel_HandBrakeInfluence",
        "Wheel_RollingDrag",
        "Susp_SpringStrength",
        "Susp_SpringLength",
        "Susp_SpringDamping",
        "Susp_DriveableExt",
        "Gen_PedalSpeed",
        "Gen_HandbrakeSpeed",
        "Gen_DragConst",
        "Gen_Restitution",
        "Gen_sFriction",
        "Gen_dFriction",
        "Gen_SteerSpeed",
        "Gen_RestoreSteerSpeed",
        "Gear_Clutch_Timer",
    };
    for (const char* pcName : kNames) {
        VehicleParams below, zero;
        ASSERT_EQ(below.LoadText(with(pcName, "-0.5 ").c_str(), pcName), 1) << pcName;
        ASSERT_EQ(zero.LoadText(with(pcName, "0 ").c_str(), pcName), 1) << pcName;
        auto target = VnTestMakeCar(0, 0, 0);
        target->m_apWheels[0]->m_fFriction = 2.0f; // a value the file would change
        EXPECT_EQ(below.Apply(target.get(), VN_VEHICLE_ALL), 0) << pcName;
        EXPECT_EQ(target->m_apWheels[0]->m_fFriction, 2.0f) << pcName;
        EXPECT_EQ(zero.Apply(target.get(), VN_VEHICLE_ALL), 1) << pcName;
    }
    // An inertia must be above zero about each axis.
    for (const char* pcInertia : {"0 1 1 ", "1 0 1 ", "1 1 0 ", "1 -1 1 "}) {
        VehicleParams flat;
        ASSERT_EQ(flat.LoadText(with("Gen_Inertia", pcInertia).c_str(), pcInertia), 1);
        auto target = VnTestMakeCar(0, 0, 0);
        EXPECT_EQ(flat.Apply(target.get(), VN_VEHICLE_INERTIA), 0) << pcInertia;
    }
    VehicleParams unit;
    ASSERT_EQ(unit.LoadText(with("Gen_Inertia", "1 1 1 ").c_str(), "unit inertia"), 1);
    auto unitCar = VnTestMakeCar(0, 0, 0);
    EXPECT_EQ(unit.Apply(unitCar.get(), VN_VEHICLE_INERTIA), 1);
    EXPECT_EQ(unitCar->m_Generic.m_vInertia.y, 1.0f);
    VehicleParams trailing;
    ASSERT_EQ(trailing.LoadText(with("Wheel_BrakeTorque", "3000 x").c_str(), "trailing"), 1);
    auto target = VnTestMakeCar(0, 0, 0);
    target->m_apWheels[0]->m_fFriction = 2.0f;
    EXPECT_EQ(trailing.Apply(target.get(), VN_VEHICLE_WHEELS), 0);
    EXPECT_EQ(target->m_apWheels[0]->m_fFriction, 2.0f);
    // Three gears for a car in fifth: third at once, no shift running.
    VehicleParams three;
    ASSERT_EQ(three.LoadText(with("Gear_Num", "00000003 ").c_str(), "three gears"), 1);
    target->m_pEngine->SetGear(5, 1);
    EXPECT_EQ(three.Apply(target.get(), VN_VEHICLE_ENGINE), 1);
    EXPECT_EQ(target->m_pEngine->m_iGear, 3);
    EXPECT_EQ(target->m_pEngine->m_fShiftTimer, 0.0f);
    // A car in second keeps it.
    target->m_pEngine->SetGear(2, 1);
    EXPECT_EQ(three.Apply(target.get(), VN_VEHICLE_ENGINE), 1);
    EXPECT_EQ(target->m_pEngine->m_iGear, 2);
}

// Each section flag applies its own values and nothing else: a car whose every
// section differs from a fresh car's is saved, and the file is applied to fresh
// cars one flag at a time (and with all of them). The values the file carries
// once come from FR (and the front axle) and reach all four wheels (both axles).
TEST_F(ParamsFile, EachSectionFlagAppliesItsOwnValuesOnly)
{
    auto source = VnTestMakeCar(0, 0, 0);
    VehicleWheel* const* w = source->m_apWheels;
    w[VN_WHEEL_FL]->m_fFriction = 3.1f;
    w[VN_WHEEL_RR]->m_fFriction = 3.4f;
    w[VN_WHEEL_FR]->m_fBrakeTorque = 2600.0f;
    w[VN_WHEEL_FR]->m_fHandbrakeTorque = 4100.0f;
    w[VN_WHEEL_FR]->m_fHandbrakeInfluence = 0.45f;
    w[VN_WHEEL_FR]->m_fRollingDrag = 0.33f;
    w[VN_WHEEL_FL]->m_fMaxSteerAngle = 0.5f;
    w[VN_WHEEL_FR]->m_fMaxSteerAngle = 0.375f;
    source->m_fSteerSpeed = 2.25f;
    source->m_fRestoreSteerSpeed = 3.5f;
    source->m_apAxles[0]->m_fSpringStrength = 31.0f;
    source->m_apAxles[0]->m_fSpringLength = 0.15f;
    source->m_apAxles[0]->m_fSpringDamping = 2.5f;
    source->m_apAxles[0]->m_fDriveableExtension = 0.0625f;
    source->m_fPedalSpeed = 7.5f;
    source->m_fHandbrakeSpeed = 9.5f;
    source->m_Generic.m_fCarMass = 1250.0f;
    source->m_Generic.m_fAirDrag = -4.0f;
    source->m_Generic.m_fRestitution = 0.125f;
    source->m_Generic.m_vCentreOfMass = VnVector4(0.0f, 0.25f, 0.125f);
    source->m_Generic.m_vInertia = VnVector4(1.5f, 1.625f, 0.5f);
    source->m_Generic.m_vForceOffset = VnVector4(0.0f, 0.0f, 0.375f);
    source->m_pEngine->m_fFinalDrive = 3.25f;
    source->m_pEngine->m_uiTopGear = 5;
    source->m_pEngine->m_fClutchTime = 0.375f;
    w[VN_WHEEL_FR]->m_Tyre.m_afLateral[0] = 1.75f;
    w[VN_WHEEL_FR]->m_HandbrakeTyre.m_afLongitudinal[2] = 1234.5f;
    ASSERT_EQ(VehicleParams().Save(Path("sections.xml").c_str(), source.get()), 1);
    VehicleParams params;
    ASSERT_EQ(params.Load(Path("sections.xml").c_str()), 1);

    struct Probe
    {
        const char* pcName;
        uint32_t uiFlag;
        std::function<float(VehicleBody&)> get;
        float fWant; // the source's value, as the file carries it
    };
    const Probe probes[] = {
        {"FL friction", VN_VEHICLE_WHEELS, [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_FL]->m_fFriction; }, 3.1f},
        {"RR friction", VN_VEHICLE_WHEELS, [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_RR]->m_fFriction; }, 3.4f},
        {"RL brake torque", VN_VEHICLE_WHEELS, [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_RL]->m_fBrakeTorque; },
         2600.0f},
        {"FL handbrake torque", VN_VEHICLE_WHEELS,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_FL]->m_fHandbrakeTorque; }, 4100.0f},
        {"RR handbrake influence", VN_VEHICLE_WHEELS,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_RR]->m_fHandbrakeInfluence; }, 0.45f},
        {"RL rolling drag", VN_VEHICLE_WHEELS, [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_RL]->m_fRollingDrag; },
         0.33f},
        {"FL steer angle", VN_VEHICLE_STEERING,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_FL]->m_fMaxSteerAngle; }, 0.5f},
        {"FR steer angle", VN_VEHICLE_STEERING,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_FR]->m_fMaxSteerAngle; }, 0.375f},
        {"steer speed", VN_VEHICLE_STEERING, [](VehicleBody& c) { return c.m_fSteerSpeed; }, 2.25f},
        {"restore steer speed", VN_VEHICLE_STEERING, [](VehicleBody& c) { return c.m_fRestoreSteerSpeed; }, 3.5f},
        {"rear spring strength", VN_VEHICLE_SUSPENSION,
         [](VehicleBody& c) { return c.m_apAxles[1]->m_fSpringStrength; }, 31.0f},
        {"front spring length", VN_VEHICLE_SUSPENSION, [](VehicleBody& c) { return c.m_apAxles[0]->m_fSpringLength; },
         0.15f},
        {"rear damping", VN_VEHICLE_SUSPENSION, [](VehicleBody& c) { return c.m_apAxles[1]->m_fSpringDamping; }, 2.5f},
        {"rear driveable extension", VN_VEHICLE_SUSPENSION,
         [](VehicleBody& c) { return c.m_apAxles[1]->m_fDriveableExtension; }, 0.0625f},
        {"pedal speed", VN_VEHICLE_GENERIC, [](VehicleBody& c) { return c.m_fPedalSpeed; }, 7.5f},
        {"handbrake speed", VN_VEHICLE_GENERIC, [](VehicleBody& c) { return c.m_fHandbrakeSpeed; }, 9.5f},
        {"mass", VN_VEHICLE_GENERIC, [](VehicleBody& c) { return c.mass; }, 1250.0f},
        {"air drag", VN_VEHICLE_GENERIC, [](VehicleBody& c) { return c.m_Generic.m_fAirDrag; }, -4.0f},
        {"restitution", VN_VEHICLE_GENERIC, [](VehicleBody& c) { return c.m_Generic.m_fRestitution; }, 0.125f},
        {"centre of mass y", VN_VEHICLE_CENTRE_OF_MASS, [](VehicleBody& c) { return c.m_Generic.m_vCentreOfMass.y; },
         0.25f},
        {"centre of mass z", VN_VEHICLE_CENTRE_OF_MASS, [](VehicleBody& c) { return c.m_Generic.m_vCentreOfMass.z; },
         0.125f},
        {"inertia y", VN_VEHICLE_INERTIA, [](VehicleBody& c) { return c.m_Generic.m_vInertia.y; }, 1.625f},
        {"force offset z", VN_VEHICLE_FORCE_OFFSET, [](VehicleBody& c) { return c.m_Generic.m_vForceOffset.z; },
         0.375f},
        {"final drive", VN_VEHICLE_ENGINE, [](VehicleBody& c) { return c.m_pEngine->m_fFinalDrive; }, 3.25f},
        {"top gear", VN_VEHICLE_ENGINE, [](VehicleBody& c) { return static_cast<float>(c.m_pEngine->m_uiTopGear); },
         5.0f},
        {"clutch time", VN_VEHICLE_ENGINE, [](VehicleBody& c) { return c.m_pEngine->m_fClutchTime; }, 0.375f},
        {"RL tyre a0", VN_VEHICLE_TYRES,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_RL]->m_Tyre.m_afLateral[0]; }, 1.75f},
        {"FL handbrake tyre b2", VN_VEHICLE_TYRES,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_FL]->m_HandbrakeTyre.m_afLongitudinal[2]; }, 1234.5f},
    };
    auto plain = VnTestMakeCar(0, 0, 0);
    for (const Probe& p : probes) ASSERT_NE(p.fWant, p.get(*plain)) << p.pcName << " differs in the source";
    const uint32_t auiFlags[] = {VN_VEHICLE_SUSPENSION,
                                 VN_VEHICLE_WHEELS,
                                 VN_VEHICLE_ENGINE,
                                 VN_VEHICLE_GENERIC,
                                 VN_VEHICLE_TYRES,
                                 VN_VEHICLE_CENTRE_OF_MASS,
                                 VN_VEHICLE_FORCE_OFFSET,
                                 VN_VEHICLE_INERTIA,
                                 VN_VEHICLE_STEERING,
                                 VN_VEHICLE_ALL,
                                 0u};
    for (const uint32_t uiFlags : auiFlags) {
        auto target = VnTestMakeCar(0, 0, 0);
        ASSERT_EQ(params.Apply(target.get(), uiFlags), 1) << std::hex << uiFlags;
        for (const Probe& p : probes)
            EXPECT_EQ(p.get(*target), (p.uiFlag & uiFlags) ? p.fWant : p.get(*plain))
                << p.pcName << " with flags 0x" << std::hex << uiFlags;
    }
}

// The arcade car's switches ride in the generic section: the two after-touch turns and the air levelling,
// contact kinds and reactions switches come back from the file under the generic flag, and only under it.
TEST_F(ParamsFile, TheActorSwitchesTravelUnderTheGenericFlag)
{
    auto MakeActor = [] {
        auto car = std::make_unique<VehicleActorBody>();
        car->Setup();
        car->BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
        car->ApplyGenericParams(car->m_Generic);
        return car;
    };
    auto source = MakeActor();
    VehicleActorSwitches set;
    set.m_fTurnHandbrake = 0.75f;
    set.m_fTurnNormal = 0.25f;
    set.m_bAutoLevel = 0;
    set.m_bContactKinds = 0;
    set.m_bReactionsEnabled = 0;
    source->SetActorSwitches(set);
    ASSERT_EQ(VehicleParams().Save(Path("arcade.xml").c_str(), source.get()), 1);
    VehicleParams params;
    ASSERT_EQ(params.Load(Path("arcade.xml").c_str()), 1);
    // The target's own switches (none the file's or the defaults) are kept when the generic flag is not given.
    VehicleActorSwitches own;
    own.m_fTurnHandbrake = 0.125f;
    own.m_fTurnNormal = 0.5f;
    own.m_bAutoLevel = 0;
    own.m_bContactKinds = 1;
    own.m_bReactionsEnabled = 0;
    for (const uint32_t uiFlags :
         {static_cast<uint32_t>(VN_VEHICLE_GENERIC), static_cast<uint32_t>(VN_VEHICLE_SUSPENSION)}) {
        auto target = MakeActor();
        target->SetActorSwitches(own);
        ASSERT_EQ(params.Apply(target.get(), uiFlags), 1);
        const VehicleActorSwitches got = target->GetActorSwitches();
        const VehicleActorSwitches& want = uiFlags == VN_VEHICLE_GENERIC ? set : own;
        EXPECT_EQ(got.m_fTurnHandbrake, want.m_fTurnHandbrake) << uiFlags;
        EXPECT_EQ(got.m_fTurnNormal, want.m_fTurnNormal) << uiFlags;
        EXPECT_EQ(got.m_bAutoLevel, want.m_bAutoLevel) << uiFlags;
        EXPECT_EQ(got.m_bContactKinds, want.m_bContactKinds) << uiFlags;
        EXPECT_EQ(got.m_bReactionsEnabled, want.m_bReactionsEnabled) << uiFlags;
    }
    // A file from before the switches (none of their five lines) keeps the car's own under the generic flag.
    std::string older;
    std::istringstream lines(Text(*source));
    for (std::string line; std::getline(lines, line);) {
        bool bSwitch = false;
        for (const char* pcName : {"Gen_HandbrakeAfterTouch", "Gen_DefaultAfterTouch", "Gen_AirOrientateCar",
                                   "Gen_OverrideCollision", "Gen_EnableAnims"})
            bSwitch = bSwitch || line.find(pcName) != std::string::npos;
        if (!bSwitch) older += line + "\n";
    }
    ASSERT_EQ(older.find("AfterTouch"), std::string::npos);
    VehicleParams before;
    ASSERT_EQ(before.LoadText(older.c_str(), "older"), 1);
    auto target = MakeActor();
    target->SetActorSwitches(own);
    ASSERT_EQ(before.Apply(target.get(), VN_VEHICLE_GENERIC), 1);
    const VehicleActorSwitches got = target->GetActorSwitches();
    EXPECT_EQ(got.m_fTurnHandbrake, 0.125f);
    EXPECT_EQ(got.m_fTurnNormal, 0.5f);
    EXPECT_EQ(got.m_bAutoLevel, 0u);
    EXPECT_EQ(got.m_bContactKinds, 1u);
    EXPECT_EQ(got.m_bReactionsEnabled, 0u);
}

// A file that cannot be read leaves the parameters not loaded (a load that
// failed after a good one applies nothing): missing, empty, or not a document.
// A file that cannot be made is not saved, and an existing file is replaced
// only by a whole new one.
TEST_F(ParamsFile, AFileThatCannotBeReadOrMadeIsRefused)
{
    auto car = VnTestMakeCar(0, 0, 0);
    ASSERT_EQ(VehicleParams().Save(Path("good.xml").c_str(), car.get()), 1);
    {
        std::ofstream(Path("empty.xml")).flush();
        std::ofstream(Path("text.xml")) << "not a document <<<";
    }
    for (const char* pcName : {"missing.xml", "empty.xml", "text.xml"}) {
        VehicleParams params;
        ASSERT_EQ(params.Load(Path("good.xml").c_str()), 1) << pcName;
        EXPECT_EQ(params.Load(Path(pcName).c_str()), 0) << pcName;
        EXPECT_EQ(params.Apply(car.get(), VN_VEHICLE_ALL), 0) << pcName << ": nothing applies";
    }
    // The same for a text given directly that is no document, or not a vehicle's: even flags 0 apply nothing.
    for (const char* pcText : {"not a document <<<", "<?xml version=\"1.0\"?>\n<Root></Root>\n"}) {
        VehicleParams params;
        ASSERT_EQ(params.Load(Path("good.xml").c_str()), 1) << pcText;
        EXPECT_EQ(params.Apply(car.get(), 0), 1) << pcText;
        EXPECT_EQ(params.LoadText(pcText, "bad text"), 0) << pcText;
        EXPECT_EQ(params.Apply(car.get(), 0), 0) << pcText << ": nothing applies";
    }
    EXPECT_EQ(VehicleParams().Load(nullptr), 0);
    EXPECT_EQ(VehicleParams().Save(Path("no/such/folder/car.xml").c_str(), car.get()), 0);
    EXPECT_EQ(VehicleParams().Save(nullptr, car.get()), 0);
    EXPECT_EQ(VehicleParams().Save(Path("none.xml").c_str(), nullptr), 0);
    // Saving over a file replaces it whole: the new car's mass is what loads.
    car->m_Generic.m_fCarMass = 1500.0f;
    ASSERT_EQ(VehicleParams().Save(Path("good.xml").c_str(), car.get()), 1);
    VehicleParams params;
    ASSERT_EQ(params.Load(Path("good.xml").c_str()), 1);
    auto fresh = VnTestMakeCar(0, 0, 0);
    ASSERT_EQ(params.Apply(fresh.get(), VN_VEHICLE_GENERIC), 1);
    EXPECT_EQ(fresh->mass, 1500.0f);
}

// A save that fails anywhere (a write cut short, a full disk, the last byte,
// a flush, a close, a rename) reports 0 and keeps the previous file whole and
// leaves no temporary file: both through the game's file manager (the path
// below its data root) and straight to the host's files.
TEST_F(ParamsFile, ASaveThatFailsAnywhereKeepsThePreviousFile)
{
    struct Fault
    {
        const char* pcWhat;
        std::function<void(VnTestFileFaults&, size_t)> arm;
    };
    const Fault faults[] = {
        {"a write cut short after 40 bytes", [](VnTestFileFaults& f, size_t) { f.FailWritesAfter(40); }},
        {"a full disk", [](VnTestFileFaults& f, size_t) { f.FailWritesAfter(0); }},
        {"the last byte not written", [](VnTestFileFaults& f, size_t uiSize) { f.FailWritesAfter(uiSize - 1); }},
        {"a failing flush", [](VnTestFileFaults& f, size_t) { f.FailSync(); }},
        {"a failing close", [](VnTestFileFaults& f, size_t) { f.FailClose(); }},
        {"a failing rename", [](VnTestFileFaults& f, size_t) { f.FailRename(); }},
    };
    VnFileManager files;
    VnHostClearFolderCache();
    files.SetDataRoot(home.Path().c_str());
    VnTestStandIn standIn(VnFileManager::ms_pInstance, &files);
    for (const bool bManager : {true, false}) {
        VnFileManager::ms_pInstance = bManager ? &files : nullptr;
        const std::string name = bManager ? "managed.xml" : Path("host.xml");
        const std::string host = Path(bManager ? "managed.xml" : "host.xml");
        auto car = VnTestMakeCar(0, 0, 0);
        car->m_Generic.m_fCarMass = 1200.0f;
        ASSERT_EQ(VehicleParams().Save(name.c_str(), car.get()), 1) << bManager;
        const std::string before = VnTestReadWholeFile(host);
        ASSERT_NE(before.find("1200"), std::string::npos) << bManager;
        car->m_Generic.m_fCarMass = 1500.0f;
        for (const Fault& fault : faults) {
            {
                VnTestFileFaults armed;
                fault.arm(armed, before.size());
                EXPECT_EQ(VehicleParams().Save(name.c_str(), car.get()), 0) << fault.pcWhat << " " << bManager;
            }
            EXPECT_EQ(VnTestReadWholeFile(host), before) << fault.pcWhat << " " << bManager;
            std::ifstream temporary(host + ".saving");
            EXPECT_FALSE(temporary.is_open()) << fault.pcWhat << " " << bManager;
            VehicleParams params;
            ASSERT_EQ(params.Load(name.c_str()), 1) << fault.pcWhat << " " << bManager;
            auto fresh = VnTestMakeCar(0, 0, 0);
            ASSERT_EQ(params.Apply(fresh.get(), VN_VEHICLE_GENERIC), 1) << fault.pcWhat << " " << bManager;
            EXPECT_EQ(fresh->mass, 1200.0f) << fault.pcWhat << " " << bManager;
        }
        // Once the disk behaves, the file is replaced.
        ASSERT_EQ(VehicleParams().Save(name.c_str(), car.get()), 1) << bManager;
        VehicleParams params;
        ASSERT_EQ(params.Load(name.c_str()), 1) << bManager;
        auto fresh = VnTestMakeCar(0, 0, 0);
        ASSERT_EQ(params.Apply(fresh.get(), VN_VEHICLE_GENERIC), 1) << bManager;
        EXPECT_EQ(fresh->mass, 1500.0f) << bManager;
    }
    // Through the file manager a path outside its folders is refused; a file that is not there does not load.
    VnFileManager::ms_pInstance = &files;
    auto car = VnTestMakeCar(0, 0, 0);
    EXPECT_EQ(VehicleParams().Save("../outside.xml", car.get()), 0);
    std::ifstream outside(home.Path() + "/../outside.xml");
    EXPECT_FALSE(outside.is_open());
    EXPECT_EQ(VehicleParams().Load("missing.xml"), 0);
    standIn.PutBack();
    files.Close();
}

// Cars that pile up cast their suspension rays from inside each other's
// boxes: a ray starting inside a convex shape hits at its start.
TEST(VehicleRays, RayStartingInsideABoxHitsAtItsStart)
{
    VnBoxShape box(VnVector4(0.9f, 0.3f, 2.0f));
    const VnMatrix44 at = VnMatrix44::MakeIdentity();
    // The second start once kept the solver adding points past its four.
    const VnVector4 starts[] = {{0, 0, 0}, {-0.837437928f, -0.231118694f, -0.930495083f}, {0.2f, 0.25f, 0.3f}};
    for (const VnVector4& from : starts) {
        VnRayHit hit;
        ASSERT_TRUE(CastRayAgainstConvex(hit, box, from, VnVector4(0, -20.6f, 0), at)) << from.x;
        EXPECT_EQ(hit.m_fFraction, 0.0f) << from.x;
    }
}

namespace
{
struct Keys : VnInputKeyboard
{
    void Hold(uint32_t uiKey) { m_auiCurrent[uiKey] = 1; }
    void Press(uint32_t uiKey) { m_auiPressedKeys[uiKey] = 1; }
};
struct Pad : VnInputDevice
{
    Pad() : VnInputDevice(VN_INPUT_GAMEPAD) {}
    void SetUpMaps() override {}
    void Poll() override {}
    void Set(uint32_t uiHeld, float fStickX)
    {
        m_uiHeld = uiHeld;
        m_afChannels[VN_IC_LAX] = fStickX;
    }
    void Press(uint32_t uiPressed) { m_uiPressed = uiPressed; }
};
} // namespace

// Each control on its own, the car rolling forwards at 5 m/s (so that the brake brakes): the arrows and
// WASD, the pad's buttons 1, 2 and 4, Space, and a press of Q / E or the pad's shoulders to shift.
TEST(VehicleDriverControls, EachKeyAndButtonAloneGivesItsOwnTarget)
{
    const struct
    {
        const char* pcName;
        uint32_t uiKey, uiPressedKey, uiButton, uiPressedButton;
        float fAccelerate, fBrake, fSteer, fHandbrake;
        int32_t iShift;
    } rows[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"up", VN_DRIVE_KEY_UP, 0, 0, 0, 1, 0, 0, 0, 0},
        {"W", VN_KEY_W, 0, 0, 0, 1, 0, 0, 0, 0},
        {"pad 1", 0, 0, VN_IB_PBTN1, 0, 1, 0, 0, 0, 0},
        {"down", VN_DRIVE_KEY_DOWN, 0, 0, 0, 0, 1, 0, 0, 0},
        {"S", VN_KEY_S, 0, 0, 0, 0, 1, 0, 0, 0},
        {"pad 2", 0, 0, VN_IB_PBTN2, 0, 0, 1, 0, 0, 0},
        {"left", VN_DRIVE_KEY_LEFT, 0, 0, 0, 0, 0, 1, 0, 0},
        {"A", VN_KEY_A, 0, 0, 0, 0, 0, 1, 0, 0},
        {"right", VN_DRIVE_KEY_RIGHT, 0, 0, 0, 0, 0, -1, 0, 0},
        {"D", VN_KEY_D, 0, 0, 0, 0, 0, -1, 0, 0},
        {"space", VN_DRIVE_KEY_SPACE, 0, 0, 0, 0, 0, 0, 1, 0},
        {"pad 4", 0, 0, VN_IB_PBTN4, 0, 0, 0, 0, 1, 0},
        {"Q", 0, VN_DRIVE_KEY_Q, 0, 0, 0, 0, 0, 0, -1},
        {"E", 0, VN_DRIVE_KEY_E, 0, 0, 0, 0, 0, 0, 1},
        {"left shoulder", 0, 0, 0, VN_IB_LAS1, 0, 0, 0, 0, -1},
        {"right shoulder", 0, 0, 0, VN_IB_RAS1, 0, 0, 0, 0, 1},
    };
    auto car = VnTestMakeCar(0, 0, 0);
    for (const auto& r : rows) {
        Keys keys;
        Pad pad;
        if (r.uiKey) keys.Hold(r.uiKey);
        if (r.uiPressedKey) keys.Press(r.uiPressedKey);
        pad.Set(r.uiButton, 0.0f);
        pad.Press(r.uiPressedButton);
        car->linearVelocity.Set(0, 0, 5);
        car->m_iShiftRequest = 0;
        VehicleDriverControls::Apply(*car, &keys, &pad);
        EXPECT_EQ(car->m_fAcceleratorTarget, r.fAccelerate) << r.pcName;
        EXPECT_EQ(car->m_fBrakeTarget, r.fBrake) << r.pcName;
        EXPECT_EQ(car->m_fReverseTarget, 0.0f) << r.pcName;
        EXPECT_EQ(car->m_fSteeringTarget, r.fSteer) << r.pcName;
        EXPECT_EQ(car->m_fHandbrakeTarget, r.fHandbrake) << r.pcName;
        EXPECT_EQ(car->m_iShiftRequest, r.iShift) << r.pcName;
    }
}

TEST(VehicleDriverControls, KeysAndPadBecomeTargets)
{
    auto car = VnTestMakeCar(0, 0, 0);
    Keys keys;
    keys.Hold(VN_DRIVE_KEY_UP);
    keys.Hold(VN_DRIVE_KEY_RIGHT);
    VehicleDriverControls::Apply(*car, &keys, nullptr);
    EXPECT_EQ(car->m_fAcceleratorTarget, 1.0f);
    EXPECT_EQ(car->m_fSteeringTarget, -1.0f); // +X is the driver's left
    EXPECT_EQ(car->m_fBrakeTarget, 0.0f);
    // Down brakes while the car rolls forwards faster than 1 m/s, else reverses.
    Keys down;
    down.Hold(VN_DRIVE_KEY_DOWN);
    car->linearVelocity.Set(0, 0, 5);
    VehicleDriverControls::Apply(*car, &down, nullptr);
    EXPECT_EQ(car->m_fBrakeTarget, 1.0f);
    EXPECT_EQ(car->m_fReverseTarget, 0.0f);
    car->linearVelocity.Set(0, 0, 0.5f);
    VehicleDriverControls::Apply(*car, &down, nullptr);
    EXPECT_EQ(car->m_fBrakeTarget, 0.0f);
    EXPECT_EQ(car->m_fReverseTarget, 1.0f);
    // The limit, 1 m/s forwards: at 0.99 it reverses, at 1 it brakes.
    for (const float fForward : {0.99f, 1.0f}) {
        car->linearVelocity.Set(0, 0, fForward);
        VehicleDriverControls::Apply(*car, &down, nullptr);
        EXPECT_EQ(car->m_fReverseTarget, fForward < 1.0f ? 1.0f : 0.0f) << fForward;
        EXPECT_EQ(car->m_fBrakeTarget, fForward < 1.0f ? 0.0f : 1.0f) << fForward;
    }
    // The pad's stick outside its dead zone steers over the keys; NaN does not.
    Pad pad;
    pad.Set(VN_IB_PBTN4, 0.5f);
    VehicleDriverControls::Apply(*car, &keys, &pad);
    EXPECT_EQ(car->m_fSteeringTarget, -0.5f);
    EXPECT_EQ(car->m_fHandbrakeTarget, 1.0f);
    pad.Set(0, 0.1f);
    VehicleDriverControls::Apply(*car, &keys, &pad);
    EXPECT_EQ(car->m_fSteeringTarget, -1.0f);
    pad.Set(0, std::numeric_limits<float>::quiet_NaN());
    VehicleDriverControls::Apply(*car, nullptr, &pad);
    EXPECT_EQ(car->m_fSteeringTarget, 0.0f);
    // The dead zone's edge, 0.15, steers nothing; just past it the stick steers (turned: +X is left), and a
    // stick past its end is held at full lock.
    const struct
    {
        float fStick, fSteer;
    } rows[] = {{0.15f, 0.0f}, {-0.15f, 0.0f}, {0.16f, -0.16f}, {-0.2f, 0.2f}, {1.5f, -1.0f}, {-3.0f, 1.0f}};
    for (const auto& r : rows) {
        pad.Set(0, r.fStick);
        VehicleDriverControls::Apply(*car, nullptr, &pad);
        EXPECT_EQ(car->m_fSteeringTarget, r.fSteer) << r.fStick;
    }
}

namespace
{
// The overlay's text calls and the debug lines' screen calls, as drawn.
struct ScreenLog : VnOverlayServices, VnDebugLineDrawer
{
    struct Line
    {
        float x, y;
        uint32_t colour;
        std::string text;
    };
    void DrawScreenText(uint32_t uiColour, const VnVector4& at, int, const char* pcText, int) override
    {
        lines.push_back({at.x, at.y, uiColour, pcText});
    }
    void DrawRect2D(uint32_t, float x0, float y0, float x1, float y1) override { rects.push_back({x0, y0, x1, y1}); }
    const Line* Find(const char* pcStart) const
    {
        for (const Line& l : lines)
            if (l.text.rfind(pcStart, 0) == 0) return &l;
        return nullptr;
    }
    std::vector<Line> lines;
    std::vector<std::vector<float>> rects;
};

struct Displays : ::testing::Test
{
    ScreenLog log;
    void SetUp() override
    {
        VnSeams::SetOverlay(&log);
        VnSeams::SetDebugLines(&log);
    }
    void TearDown() override { VnSeams::ResetAll(); }
};
} // namespace

TEST_F(Displays, GearWheelSuspensionAndInputLinesWhereTheyBelong)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->m_bDebugBody = false;
    car->m_bDebugGear = car->m_bDebugWheels = car->m_bDebugSuspension = car->m_bDebugInputs = true;
    car->m_apWheels[VN_WHEEL_FR]->m_uiSurfaceFlags = e_SURFACE_ROAD;
    car->m_apAxles[1]->m_Struts[0].m_fExtension = 0.05f;
    car->DebugRender(true);
    const struct
    {
        const char* pcStart; // how the line begins
        float fY;
    } rows[] = {
        // Top gear 6: gear lines from y 920 - 120 = 800 down to 920, the status at 940.
        {"Gear R: ", 800.0f},
        {"Gear 6 ", 920.0f},
        {"Status Stopped, Speed 0.00 Mph", 940.0f},
        // Wheels: 120 pixels a wheel.
        {"FL: SuspF", 20.0f},
        {"FR: SuspF", 140.0f},
        // Axles: front at 100 and 220, rear at 340 and 460, the left line with the left strut.
        {"Susp RearLeft: Ext 0.050", 340.0f},
        {"Susp FrontRight: Ext 0.120", 220.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pcStart);
        const ScreenLog::Line* pLine = log.Find(row.pcStart);
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(pLine->y, row.fY);
    }
    // The wheels' lines are green when touching something, red when not.
    EXPECT_EQ(log.Find("FL: SuspF")->colour, 0xFFFF0000u);
    EXPECT_EQ(log.Find("FR: SuspF")->colour, 0xFF00FF00u);
    // The input bars: four white frames 10 x 400 with their bottom at 925.
    ASSERT_EQ(log.rects.size(), 4u);
    EXPECT_EQ(log.rects[3], (std::vector<float>{80, 525, 90, 925}));
    ASSERT_NE(log.Find("Accel 0.00(0.00), Brake"), nullptr);
    // Top gear 7 starts the gear lines at 780.
    log.lines.clear();
    car->m_pEngine->m_uiTopGear = 7;
    car->DebugGearText();
    EXPECT_EQ(log.Find("Gear R: ")->y, 780.0f);
}

namespace
{
struct ContactCount : VehicleListener
{
    int32_t OnContact(VnSgBodyNode*, VnVector4&, VnVector4&, const VnCollisionTriangle*) override
    {
        ++contacts;
        return 0;
    }
    void OnPreStep(float) override { ++steps; }
    int contacts = 0;
    int steps = 0;
};
} // namespace

// Dropped from 2 m the springs bottom out: the axles' own contacts hold the
// tyres at the road (the lowest point of a tyre stays within 5 cm of it, the
// body's origin above 0.3 - 0.05) and are never reported to the listener as
// the car's touches.
TEST_F(Track, BottomedOutSpringsHoldTheTyresAtTheRoad)
{
    VehicleBody& car = AddCar(0, 2.0f, 0);
    ContactCount listener;
    car.m_pVehicleListener = &listener;
    float fLowest = 10.0f;
    bool bBottomed = false;
    for (int i = 0; i < 180; ++i) {
        Run(1);
        fLowest = std::min(fLowest, car.worldTransform.vTran.y);
        for (VehicleAxle* a : car.m_apAxles)
            for (const SuspensionStrut& s : a->m_Struts) bBottomed |= s.m_fExtension == 0.0f;
    }
    EXPECT_TRUE(bBottomed);
    EXPECT_GT(fLowest, 0.25f);
    EXPECT_EQ(listener.contacts, 0);
    EXPECT_EQ(listener.steps, 180);
    car.m_pVehicleListener = nullptr;
}

// The arcade car's wheel: the static load whatever the spring, the handbrake
// braking a straight-rolling wheel, and no friction clamp.
TEST(VehicleActorWheel, StaticLoadHandbrakeBrakingAndNoClamp)
{
    auto car = VnTestMakeCar(0, 0, 0);
    VehicleActorWheel w;
    w.Init(car.get());
    w.m_fStaticLoad = 2649.9f;
    w.m_uiSurfaceFlags = e_SURFACE_ROAD;
    w.m_vContactNormal.Set(0, 1, 0);
    w.m_vSpringForce.Set(0, 100, 0);
    car->UpdatePredicted(0.0f);
    // Straight ahead at 5 m/s with half the handbrake: s = (1 - 0 / 15) x 0.5,
    // brake c = 0.5, so -max(3000 x 0.5, 4500 x 0.5) - 4 x 5 = -2270 N.
    car->linearVelocity.Set(0, 0, 5);
    w.m_fHandbrake = 0.5f;
    w.Update(kStep);
    EXPECT_EQ(w.m_fLoad, 2649.9f);
    EXPECT_NEAR(w.m_fLongitudinalForce, -2270.0f, 0.01f);
    // Sliding sideways at 8 m/s (slip -pi/2) without the handbrake: the demand
    // sin(-pi/2) x 8 x 2649.9 = -21199.2 N, unclamped (the base wheel would
    // hold it at load x grip = 2649.9 x 4.5 = 11924.55 N).
    car->linearVelocity.Set(8, 0, 0);
    w.m_fHandbrake = 0.0f;
    w.m_fFriction = 4.5f;
    w.Update(kStep);
    EXPECT_NEAR(w.m_fLateralForce, -21199.2f, 0.05f);
    VehicleWheel& base = *car->m_apWheels[VN_WHEEL_RL];
    base.m_fStaticLoad = 2649.9f;
    base.m_uiSurfaceFlags = e_SURFACE_ROAD;
    base.m_vContactNormal.Set(0, 1, 0);
    base.m_vSpringForce.Set(0, 2649.9f, 0);
    base.Update(kStep);
    EXPECT_NEAR(base.m_fLateralForce, -11924.55f, 0.05f);
    // Off the road nothing.
    w.m_uiSurfaceFlags = 0;
    w.Update(kStep);
    EXPECT_EQ(w.m_fLoad, 0.0f);
    EXPECT_EQ(w.m_fLateralForce, 0.0f);
}

// The arcade wheel's forward slip (what the skid effects read): with the
// handbrake on (above 0.001) it is handbrake x 6500 N x a ramp from 0 at
// 15 m/s to 1 at 50 m/s; otherwise the longitudinal demand past the grip
// (1 x load 2649.9 N). Straight ahead, braking fully at 5 m/s the demand is
// -3000 - 4 x 5 = -3020 N, 370.1 N past the grip.
TEST(VehicleActorWheel, TheForwardSlipRampsWithTheHandbrakeOrIsTheDemandPastTheGrip)
{
    auto car = VnTestMakeCar(0, 0, 0);
    VehicleActorWheel w;
    w.Init(car.get());
    w.m_fStaticLoad = 2649.9f;
    w.m_fLongitudinalFriction = 1.0f;
    w.m_uiSurfaceFlags = e_SURFACE_ROAD;
    w.m_vContactNormal.Set(0, 1, 0);
    car->UpdatePredicted(0.0f);
    const struct
    {
        float fHandbrake, fBrake, fSpeed, fSlip;
    } rows[] = {
        {0.5f, 0.0f, 10.0f, 0.0f},    {0.5f, 0.0f, 14.0f, 0.0f},    {0.5f, 0.0f, 15.0f, 0.0f},
        {0.5f, 0.0f, 32.5f, 1625.0f}, {0.5f, 0.0f, 50.0f, 3250.0f}, {0.5f, 0.0f, 60.0f, 3250.0f},
        {1.0f, 0.0f, 32.5f, 3250.0f}, {0.0f, 1.0f, 5.0f, 370.1f},   {0.0f, 0.0f, 5.0f, 0.0f},
        {0.001f, 1.0f, 5.0f, 370.1f},
    };
    for (const auto& r : rows) {
        car->linearVelocity.Set(0, 0, r.fSpeed);
        w.m_fHandbrake = r.fHandbrake;
        w.m_fBrake = r.fBrake;
        w.Update(kStep);
        EXPECT_NEAR(w.m_fForwardSlipForce, r.fSlip, 0.05f) << r.fHandbrake << " " << r.fBrake << " " << r.fSpeed;
    }
}

// The plain wheel's sideways grip with the handbrake on: load x (3 + (1 - h) x (4.5 + bonus - 3)), the grip
// bonus kept in the road's share. Sliding sideways at 8 m/s the force is held at that limit: h 0.5 with a
// bonus of 1, 2649.9 x 4.25 = 11262.075 N; without it 2649.9 x 3.75 = 9937.125 N; h 1, 2649.9 x 3 = 7949.7 N.
TEST(VehicleWheel, TheHandbrakesGripKeepsTheBonusInTheRoadsShare)
{
    auto car = VnTestMakeCar(0, 0, 0);
    VehicleWheel& w = *car->m_apWheels[VN_WHEEL_RL];
    w.m_fStaticLoad = 2649.9f;
    w.m_uiSurfaceFlags = e_SURFACE_ROAD;
    w.m_vContactNormal.Set(0, 1, 0);
    w.m_vSpringForce.Set(0, 2649.9f, 0);
    ASSERT_EQ(4.5f, w.m_fFriction);
    ASSERT_EQ(3.0f, w.m_fHandbrakeFriction);
    car->UpdatePredicted(0.0f);
    const struct
    {
        float fHandbrake, fBonus, fLimit;
    } rows[] = {{0.5f, 1.0f, 11262.075f}, {0.5f, 0.0f, 9937.125f}, {1.0f, 1.0f, 7949.7f}};
    for (const auto& r : rows) {
        car->linearVelocity.Set(8, 0, 0);
        car->m_fGripBonus = r.fBonus;
        w.m_fHandbrake = r.fHandbrake;
        w.Update(kStep);
        EXPECT_NEAR(std::fabs(w.m_fLateralForce), r.fLimit, 0.05f) << r.fHandbrake << " " << r.fBonus;
    }
}

// A drive by keys as a player presses them, through the driver controls each
// frame. Up for 2 s from rest, then Down held: Down brakes the car to a stop
// and, once it is slower than 1 m/s, reverses it. From the speed v when Down
// is pressed the stop takes at least v^2 / (2 x 12000 / 1140) (every brake at
// once) and at most twice that (the rear brakes' grip gone; the pedal's ramp
// fits in between). A second car holding Up and Right turns right, towards -X.
TEST_F(Track, ScriptedKeysDriveBrakeReverseAndTurn)
{
    VehicleBody& car = AddCar(0, 0.334f, -40.0f);
    VehicleBody& turner = AddCar(20.0f, 0.334f, -40.0f);
    StartEngine(car);
    StartEngine(turner);
    Run(60);
    Keys up, down, upRight;
    up.Hold(VN_DRIVE_KEY_UP);
    down.Hold(VN_DRIVE_KEY_DOWN);
    upRight.Hold(VN_DRIVE_KEY_UP);
    upRight.Hold(VN_DRIVE_KEY_RIGHT);
    auto step = [&](Keys& keys, Keys& turnerKeys) {
        VehicleDriverControls::Apply(car, &keys, nullptr);
        VehicleDriverControls::Apply(turner, &turnerKeys, nullptr);
        manager.Step(kStep);
    };

    const float z0 = car.position.z;
    for (int i = 0; i < 120; ++i) step(up, upRight);
    const float zA = car.position.z, v = car.linearVelocity.z;
    EXPECT_GT(v, 3.0f);
    EXPECT_GT(zA, z0 + 3.0f);
    EXPECT_NEAR(car.position.x, 0.0f, 0.01f);
    // The turner went right: off to -X, its nose turned towards -X.
    EXPECT_LT(turner.position.x, 20.0f - 1.0f);
    EXPECT_LT(turner.worldTransform.vRowZ.x, -0.1f);
    EXPECT_GT(turner.position.z, z0 + 1.0f);

    float zStop = zA;
    int iSteps = 0;
    for (; iSteps < 600 && car.linearVelocity.z > 0.0f; ++iSteps) {
        step(down, down);
        zStop = std::max(zStop, car.position.z);
    }
    ASSERT_LT(iSteps, 600);
    const float fMin = v * v / (2.0f * 12000.0f / 1140.0f);
    EXPECT_GT(zStop - zA, fMin);
    EXPECT_LT(zStop - zA, 2.0f * fMin);

    for (int i = 0; i < 120; ++i) step(down, down);
    EXPECT_LT(car.linearVelocity.z, -1.0f);
    EXPECT_LT(car.position.z, zStop - 2.0f);
    EXPECT_NEAR(car.position.x, 0.0f, 0.05f);
}

// A car at 12 m/s up a ramp rising 1 in 4 over z -6..0 to 1.5 m, then a
// drop: it leaves the ramp's end and flies, never sinking into the ramp on
// the way up (the ground's faces push along their own normals).
TEST(VehicleJump, At12MetresASecondACarJumpsOffARampRisingOneInFour)
{
    auto height = [](float, float z) { return z > -6.0f && z <= 0.0f ? (z + 6.0f) * 0.25f : 0.0f; };
    VnPhysicsManager manager;
    VnTestTrack track;
    track.Build(manager, VnTestGridTerrain(80, 0.5f, -10.0f, -30.0f, height));
    std::unique_ptr<VehicleBody> car = VnTestMakeCar(0.0f, 0.34f, -25.0f);
    manager.AddBody(car.get());
    for (int i = 0; i < 60; ++i) manager.Step(kStep);
    car->SetLinearVelocity(VnVector4(0, 0, 12.0f));
    float fLowest = 10.0f;
    int iAirSteps = 0;
    for (int i = 0; i < 300 && iAirSteps < 6; ++i) {
        manager.Step(kStep);
        if (car->position.z > -6.0f && car->position.z < 0.0f)
            fLowest = std::min(fLowest, car->worldTransform.vTran.y - height(0.0f, car->position.z));
        if (car->position.z > 0.0f && car->GetGroundedWheelCount() == 0) ++iAirSteps;
    }
    EXPECT_EQ(6, iAirSteps);
    EXPECT_GT(car->worldTransform.vTran.y, 1.3f);
    EXPECT_GT(fLowest, 0.0f);
    manager.RemoveAllBodies();
}
