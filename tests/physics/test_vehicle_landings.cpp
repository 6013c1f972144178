// The arcade car's reactions: landings by air time and height, car and wall hits, spin-outs, ice
// walls, surface loops, speed traps and barriers.
#include "tests/physics/vehicle_actor_fixture.h"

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
