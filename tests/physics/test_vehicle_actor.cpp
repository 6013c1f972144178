// The arcade car: velocity steering, queued impulses, settling, spin-outs, roll states, the torque fade,
// the driver override while knocked out, the slide memory, debug text and the owner's values. Its
// landings and reactions, and its runs on the track, have files of their own.
#include "tests/physics/vehicle_actor_fixture.h"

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
