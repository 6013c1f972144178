// Vehicles: the body's static loads and listener, the suspension's rest on the test track, driving and
// braking, surfaces, rays, displays and the jump. The engine and inputs, the wheels and the files have
// files of their own.
#include "tests/physics/vehicles_fixture.h"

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
