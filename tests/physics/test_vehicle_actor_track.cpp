// The arcade car on its track: righting itself, its own gravity, levelling in the air, struts past
// their reach, the room to leave the ground, two cars meeting and placing on the ground.
#include "tests/physics/vehicle_actor_fixture.h"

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
