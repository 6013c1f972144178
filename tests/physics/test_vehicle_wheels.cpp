// The vehicle's tyres and wheels: the tyre formula and its built-in sets, the handbrake tyre, slip
// angles and amounts, loads, grip and where the forces act.
#include "tests/physics/vehicles_fixture.h"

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
