// The vehicle's engine, gearbox and driver inputs: the torque curve, gears and rev cut, the automatic
// gearbox's choices and waits, the clutch, starting and stopping, steering, accelerator, handbrake and
// the driver's keys and buttons.
#include "tests/physics/vehicles_fixture.h"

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
