// The adventure-game camera controller on its own: the springs' lerp step, the orbit's bearing step
// bounded by the speed limit, the elevation put back on its limit, the point-of-interest transition
// through its four states with blend times of 0, the view matrix, the follow step's limits, and frame
// times that are not numbers. Its collision test against walls has a file of its own.
#include "tests/game/actors/camera_controller_fixture.h"

TEST(CameraController, ASpringOf400LerpsToItsTargetInOneFrameOf60th)
{
    Rig rig;
    rig.camera->SetFlags(VnSgAdventureGame_CameraController::SPRING_LERP, true);
    rig.camera->SetPositionTarget(VnVector4(1.0f, 2.0f, -3.0f, 0.0f), false);
    rig.camera->UpdateSprings(1.0f / 60.0f); // 400 / 60 > 1: the whole way
    ExpectPoint(rig.camera->m_position.m_vValue, 1.0f, 2.0f, -3.0f, "position");
    rig.camera->SetLookAtTarget(VnVector4(0.0f, 3.0f, 0.0f, 0.0f), false);
    rig.camera->UpdateSprings(1.0f / 60.0f); // 200 / 60 > 1 too
    ExpectPoint(rig.camera->m_lookAt.m_vValue, 0.0f, 3.0f, 0.0f, "look-at");
}

// The look-at offset's spring (strength 1) lerps a sixtieth of the way in a frame of 1/60 s: 0.6 m up gives 0.01 m,
// then 0.01 + 0.59/60 = 0.0198333 m.
TEST(CameraController, TheLookAtOffsetLerpsASixtiethOfTheWayInAFrameOf60th)
{
    Rig rig;
    rig.camera->SetFlags(VnSgAdventureGame_CameraController::SPRING_LERP, true);
    rig.camera->m_vOffsetTarget = VnVector4(0.0f, 0.6f, 0.0f, 0.0f);
    rig.camera->UpdateSprings(1.0f / 60.0f);
    ExpectPoint(rig.camera->m_offset.m_vValue, 0.0f, 0.01f, 0.0f, "one frame");
    rig.camera->UpdateSprings(1.0f / 60.0f);
    ExpectPoint(rig.camera->m_offset.m_vValue, 0.0f, 0.0198333f, 0.0f, "two frames");
}

TEST(CameraController, TheBearingStepIsBoundedByItsSpeedLimit)
{
    // D = (0, 0, -1) from the look-at to the camera, S = up x D = (-1, 0, 0);
    // 360 degrees a second at 1/60 s bound the step to 0.104720 rad whatever
    // the stick gave: D' = cos b D - sin b S = (0.104528, 0, -0.994522) at 3 m.
    Rig rig;
    rig.camera->SetTargetNode(rig.actor);
    rig.camera->m_uiFollowing = 1;
    rig.camera->m_bearing.m_fValue = 10.0f;
    rig.camera->Orbit(1.0f / 60.0f);
    ExpectPoint(rig.camera->m_vPositionTarget, 0.313585f, 0.0f, -2.983565f, "bounded");
    // Without following nothing turns.
    rig.camera->m_uiFollowing = 0;
    rig.camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -3.0f, 0.0f), true);
    rig.camera->Orbit(1.0f / 60.0f);
    ExpectPoint(rig.camera->m_vPositionTarget, 0.0f, 0.0f, -3.0f, "not following");
}

TEST(CameraController, AnElevationAboveTheLimitIsPutBackAtTheSameBearingAndDistance)
{
    Rig rig;
    rig.camera->SetTargetNode(rig.actor);
    rig.camera->m_uiFollowing = 1;
    const float a = 80.0f * 0.017453292f;
    rig.camera->SetPositionTarget(VnVector4(0.0f, 3.0f * std::sin(a), -3.0f * std::cos(a), 0.0f), true);
    rig.camera->m_elevation.m_fValue = 0.3f;
    rig.camera->ClampElevation(true); // 60 degrees: (0, 3 sin 60, -3 cos 60)
    ExpectPoint(rig.camera->m_position.m_vValue, 0.0f, 2.598076f, -1.5f, "current");
    EXPECT_EQ(0.0f, rig.camera->m_elevation.m_fValue); // the elevation input is cancelled
    rig.camera->ClampElevation(false);
    ExpectPoint(rig.camera->m_vPositionTarget, 0.0f, 2.598076f, -1.5f, "target");
}

TEST(CameraController, APointOfInterestWithBlendsOf0RunsThroughItsStates)
{
    Rig rig;
    rig.camera->SetPOILookAt(VnVector4(5.0f, 1.0f, 5.0f, 0.0f));
    rig.camera->SetPOIPosition(VnVector4(5.0f, 2.0f, 0.0f, 0.0f));
    rig.camera->AddUserInput(10.0f, 10.0f); // turns asked for before the point are dropped as it begins
    rig.camera->m_bearing.m_fVelocity = rig.camera->m_elevation.m_fVelocity = 2.0f;
    rig.camera->BeginPOI(0.0f, -1.0f, 0.0f, false, false);
    for (float f : {rig.camera->m_fBearingTarget, rig.camera->m_fElevationTarget, rig.camera->m_bearing.m_fVelocity,
                    rig.camera->m_elevation.m_fVelocity})
        EXPECT_EQ(0.0f, f);
    rig.camera->AddUserInput(10.0f, 10.0f); // ignored during a transition
    EXPECT_EQ(0.0f, rig.camera->m_fBearingTarget);
    EXPECT_EQ(0.0f, rig.camera->m_fElevationTarget);
    const float fDt = 1.0f / 30.0f;
    rig.camera->m_camera = rig.actor.Get(); // any node takes the view matrix
    rig.camera->Step(fDt);
    EXPECT_EQ(VnSgAdventureGame_CameraController::POI_HOLD, rig.camera->m_uiPoiState);
    ExpectPoint(rig.camera->m_position.m_vValue, 5.0f, 2.0f, 0.0f, "on the point");
    for (int i = 0; i < 10; ++i) rig.camera->Step(fDt); // a negative hold waits for the release
    EXPECT_EQ(VnSgAdventureGame_CameraController::POI_HOLD, rig.camera->m_uiPoiState);
    rig.camera->ReleasePOI();
    rig.camera->Step(fDt);
    EXPECT_EQ(VnSgAdventureGame_CameraController::POI_BLEND_OUT, rig.camera->m_uiPoiState);
    rig.camera->Step(fDt);
    EXPECT_EQ(VnSgAdventureGame_CameraController::POI_NONE, rig.camera->m_uiPoiState);
    // Released where it stood, the targets are the point's.
    ExpectPoint(rig.camera->m_position.m_vValue, 5.0f, 2.0f, 0.0f, "released");
    // The view looks from the position at the look-at point: forward (0, -1, 5) normalised.
    const VnMatrix44& view = rig.actor->GetLocalMatrix()[0];
    ExpectPoint(view.vTran, 5.0f, 2.0f, 0.0f, "view position");
    ExpectPoint(view.vRowZ, 0.0f, -0.196116f, 0.980581f, "view forward");
}

// The view's up is the target's: on a target rolled 30 degrees about +Z (its up (0.5, 0.866025, 0)) a camera at the
// origin looking along +Z has that same up row; on an upright target, +Y.
TEST(CameraController, TheViewTakesItsUpFromTheTarget)
{
    Rig rig;
    rig.camera->SetTargetNode(rig.actor);
    rig.camera->SetPositionTarget(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), true);
    rig.camera->SetLookAtTarget(VnVector4(0.0f, 0.0f, 5.0f, 0.0f), true);
    for (const auto& [fSin, fCos] : {std::pair{0.5f, 0.8660254f}, {0.0f, 1.0f}}) {
        for (uint32_t b = 0; b < 2; ++b) {
            VnMatrix44& m = rig.actor->GetWorldMatrixForWrite(b);
            m = VnMatrix44::MakeIdentity();
            m.vRowX = VnVector4(fCos, -fSin, 0.0f, 0.0f);
            m.vRowY = VnVector4(fSin, fCos, 0.0f, 0.0f);
        }
        rig.camera->BuildViewMatrix();
        ExpectPoint(rig.camera->m_view.vRowZ, 0.0f, 0.0f, 1.0f, "forward");
        ExpectPoint(rig.camera->m_view.vRowY, fSin, fCos, 0.0f, "up");
    }
    // A camera on the very point it looks at looks along +Z; elsewhere along the way to the point, unit length:
    // from (1, 2, 3) to (4, 6, 3), (0.6, 0.8, 0) (the up taken from the upright target).
    for (const auto& [position, fX, fY, fZ] : {std::tuple{VnVector4(1.0f, 2.0f, 3.0f, 0.0f), 0.0f, 0.0f, 1.0f},
                                               std::tuple{VnVector4(1.0f, 2.0f, 3.0f, 0.0f), 0.6f, 0.8f, 0.0f}}) {
        rig.camera->SetPositionTarget(position, true);
        rig.camera->SetLookAtTarget(fZ == 1.0f ? position : VnVector4(4.0f, 6.0f, 3.0f, 0.0f), true);
        rig.camera->BuildViewMatrix();
        ExpectPoint(rig.camera->m_view.vRowZ, fX, fY, fZ, "forward");
        ExpectPoint(rig.camera->m_view.vTran, 1.0f, 2.0f, 3.0f, "place");
    }
}

// A point of interest with a blend in of 1 s, a hold of 0.5 s and a blend out of 1 s, in steps of 0.25 s: the camera
// moves from its targets onto the point along the blend curve 0.5 + 0.5 cos((cos(pi t) + 1) pi / 2), slow at both ends
// (0.051991 a quarter in, 0.5 half way, 0.948009 three quarters in), holds there, and goes back the same way.
TEST(CameraController, APointOfInterestBlendsInHoldsAndBlendsOutAlongItsCurve)
{
    Rig rig;
    rig.camera->m_camera = rig.actor.Get();
    rig.camera->SetPOILookAt(VnVector4(4.0f, 1.0f, 8.0f, 0.0f));
    rig.camera->SetPOIPosition(VnVector4(4.0f, 2.0f, 1.0f, 0.0f));
    rig.camera->BeginPOI(1.0f, 0.5f, 1.0f, false, false);
    using C = VnSgAdventureGame_CameraController;
    struct Step
    {
        uint32_t uiState; // after the step
        float s;          // the share of the way from the targets to the point
    };
    const Step steps[] = {{C::POI_BLEND_IN, 0.0519905f}, {C::POI_BLEND_IN, 0.5f},
                          {C::POI_BLEND_IN, 0.9480095f}, {C::POI_BLEND_IN, 1.0f},
                          {C::POI_HOLD, 1.0f},           {C::POI_HOLD, 1.0f},
                          {C::POI_BLEND_OUT, 1.0f},      {C::POI_BLEND_OUT, 0.9480095f},
                          {C::POI_BLEND_OUT, 0.5f},      {C::POI_BLEND_OUT, 0.0519905f},
                          {C::POI_BLEND_OUT, 0.0f},      {C::POI_NONE, 0.0f}};
    int i = 0;
    for (const Step& step : steps) {
        rig.camera->Step(0.25f);
        ++i;
        EXPECT_EQ(step.uiState, rig.camera->m_uiPoiState) << i;
        // Position from (0, 0, -3) to (4, 2, 1); look-at from (0, 0, 0) to (4, 1, 8).
        const VnVector4& p = rig.camera->m_position.m_vValue;
        const VnVector4& l = rig.camera->m_lookAt.m_vValue;
        EXPECT_NEAR(4.0f * step.s, p.x, 1e-4f) << i;
        EXPECT_NEAR(2.0f * step.s, p.y, 1e-4f) << i;
        EXPECT_NEAR(-3.0f + 4.0f * step.s, p.z, 1e-4f) << i;
        EXPECT_NEAR(4.0f * step.s, l.x, 1e-4f) << i;
        EXPECT_NEAR(1.0f * step.s, l.y, 1e-4f) << i;
        EXPECT_NEAR(8.0f * step.s, l.z, 1e-4f) << i;
    }
}

// A point of interest follows the nodes it was given only where it is told to keep them; a node not kept is
// forgotten and the point given stands: look-at node at (4, 1, 8), position node at (4, 2, 1), the points (-1, 0, 5)
// and (-1, 3, 0); with no blend the camera is on them in the first step.
TEST(CameraController, APointOfInterestKeepsOnlyTheNodesItIsToldToKeep)
{
    Rig rig;
    VnTNodeRef<VnSgTransformNode> lookNode(new VnSgTransformNode()), placeNode(new VnSgTransformNode());
    for (uint32_t b = 0; b < 2; ++b) {
        lookNode->GetWorldMatrixForWrite(b).SetTranslation(4.0f, 1.0f, 8.0f);
        placeNode->GetWorldMatrixForWrite(b).SetTranslation(4.0f, 2.0f, 1.0f);
    }
    for (const bool bKeepLook : {false, true})
        for (const bool bKeepPlace : {false, true}) {
            rig.camera->SetPOILookAtNode(lookNode.Get());
            rig.camera->SetPOIPositionNode(placeNode.Get());
            rig.camera->SetPOILookAt(VnVector4(-1.0f, 0.0f, 5.0f, 0.0f));
            rig.camera->SetPOIPosition(VnVector4(-1.0f, 3.0f, 0.0f, 0.0f));
            rig.camera->BeginPOI(0.0f, -1.0f, 0.0f, bKeepLook, bKeepPlace);
            rig.camera->Step(0.25f);
            ASSERT_EQ(VnSgAdventureGame_CameraController::POI_HOLD, rig.camera->m_uiPoiState);
            const char* pc =
                bKeepLook ? (bKeepPlace ? "both kept" : "look-at kept") : (bKeepPlace ? "position kept" : "none");
            if (bKeepLook)
                ExpectPoint(rig.camera->m_lookAt.m_vValue, 4.0f, 1.0f, 8.0f, pc);
            else
                ExpectPoint(rig.camera->m_lookAt.m_vValue, -1.0f, 0.0f, 5.0f, pc);
            if (bKeepPlace)
                ExpectPoint(rig.camera->m_position.m_vValue, 4.0f, 2.0f, 1.0f, pc);
            else
                ExpectPoint(rig.camera->m_position.m_vValue, -1.0f, 3.0f, 0.0f, pc);
            rig.camera->m_uiPoiState = VnSgAdventureGame_CameraController::POI_NONE;
        }
}

// A stalled frame moves the camera as one second at most: 1.5 s into a blend of 4 s the camera stands where a second
// takes it, a quarter of the way along the curve (0.0519905 of the way, as above).
TEST(CameraController, AStalledFrameMovesTheCameraAsOneSecond)
{
    Rig rig;
    rig.camera->m_camera = rig.actor.Get();
    rig.camera->SetPOILookAt(VnVector4(4.0f, 1.0f, 8.0f, 0.0f));
    rig.camera->SetPOIPosition(VnVector4(4.0f, 2.0f, 1.0f, 0.0f));
    rig.camera->BeginPOI(4.0f, 0.5f, 1.0f, false, false);
    rig.camera->Step(1.5f);
    EXPECT_EQ(VnSgAdventureGame_CameraController::POI_BLEND_IN, rig.camera->m_uiPoiState);
    EXPECT_NEAR(4.0f * 0.0519905f, rig.camera->m_position.m_vValue.x, 1e-4f);
    EXPECT_NEAR(8.0f * 0.0519905f, rig.camera->m_lookAt.m_vValue.z, 1e-4f);
}

// A reset forgets the target and the player's turns and puts every spring on its target at rest.
TEST(CameraController, AResetForgetsTheTargetAndTheTurnsAndSettlesOnTheTargets)
{
    Rig rig;
    rig.camera->SetTargetNode(rig.actor.Get());
    rig.camera->SetPositionTarget(VnVector4(1.0f, 2.0f, -4.0f, 0.0f), false);
    rig.camera->AddUserInput(0.5f, 0.25f);
    rig.camera->m_bearing.m_fValue = 10.0f;
    rig.camera->m_bearing.m_fVelocity = 3.0f;
    rig.camera->m_elevation.m_fValue = -5.0f;
    rig.camera->m_position.m_vVelocity = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
    rig.camera->m_vOffsetTarget = VnVector4(0.0f, 0.5f, 0.25f, 0.0f);
    rig.camera->Reset();
    ExpectPoint(rig.camera->m_offset.m_vValue, 0.0f, 0.5f, 0.25f, "offset");
    EXPECT_EQ(nullptr, rig.camera->m_target.Get());
    for (float f : {rig.camera->m_fBearingTarget, rig.camera->m_fElevationTarget, rig.camera->m_bearing.m_fValue,
                    rig.camera->m_bearing.m_fVelocity, rig.camera->m_elevation.m_fValue,
                    rig.camera->m_elevation.m_fVelocity, rig.camera->m_position.m_vVelocity.x})
        EXPECT_EQ(0.0f, f);
    ExpectPoint(rig.camera->m_position.m_vValue, 1.0f, 2.0f, -4.0f, "position");
    EXPECT_EQ(3.0f, rig.camera->m_distance.m_fValue);
}

// The follow step without a target: the camera is put on the line from the look-at point at its distance held within
// the limits (2 to 5 m here: 8 m is brought to 5, 1 m pushed out to 2), unless that is switched off; the force flags
// put the current position or look-at on their targets at once. A frame of 0 moves no spring.
// Following a target, the follow step puts the camera and its target position back within the elevation limits
// (-25 to 60 degrees) at the same bearing and distance: 3 m from the look-at point at 80 degrees up goes to 60,
// (0, 3 sin 60, -3 cos 60); 80 down goes to -25, (0, -3 sin 25, -3 cos 25); 30 up stays. Not following, the camera
// stays at 80.
TEST(CameraController, TheFollowStepHoldsTheCameraAndItsTargetWithinTheElevationLimits)
{
    struct Case
    {
        float fDegrees; // the camera's elevation over the look-at point
        bool bFollowing;
        float y, z; // where the camera and its target stand after the step
    };
    const Case cases[] = {
        {80.0f, true, 2.598076f, -1.5f},
        {-80.0f, true, -1.267855f, -2.718924f},
        {30.0f, true, 1.5f, -2.598076f},
        {80.0f, false, 2.954423f, -0.520945f},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.camera->SetTargetNode(rig.actor);
        rig.camera->m_uiFollowing = c.bFollowing ? 1 : 0;
        const float a = c.fDegrees * 0.017453292f;
        rig.camera->SetPositionTarget(VnVector4(0.0f, 3.0f * std::sin(a), -3.0f * std::cos(a), 0.0f), true);
        rig.camera->UpdateFollow(0.0f);
        ExpectPoint(rig.camera->m_position.m_vValue, 0.0f, c.y, c.z, "current");
        ExpectPoint(rig.camera->m_vPositionTarget, 0.0f, c.y, c.z, "target");
    }
}

TEST(CameraController, TheFollowStepHoldsTheDistanceLimitsAndForcesWhatItsFlagsSay)
{
    using C = VnSgAdventureGame_CameraController;
    struct Case
    {
        const char* pcWhat;
        uint32_t uiFlags;
        float fFrom; // the camera's distance behind the look-at point (on -Z)
        float fZ;    // where it stands after the step
    };
    const Case cases[] = {{"too far", 0, 8.0f, -5.0f},
                          {"too near", 0, 1.0f, -2.0f},
                          {"within", 0, 3.5f, -3.5f},
                          {"too far, the distance not applied", C::DISABLE_APPLY_SET_DISTANCE, 8.0f, -8.0f}};
    for (const Case& c : cases) {
        Rig rig;
        rig.camera->DistanceMin = 2.0f;
        rig.camera->DistanceMax = 5.0f;
        rig.camera->SetFlags(c.uiFlags, true);
        rig.camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -c.fFrom, 0.0f), true);
        rig.camera->UpdateFollow(0.0f);
        ExpectPoint(rig.camera->m_position.m_vValue, 0.0f, 0.0f, c.fZ, c.pcWhat);
    }
    for (const bool bForce : {false, true}) {
        Rig rig;
        rig.camera->SetFlags(C::FORCE_CURRENT_POSITION_TO_TARGET | C::FORCE_CURRENT_LOOK_AT_TO_TARGET, bForce);
        rig.camera->SetPositionTarget(VnVector4(3.0f, 0.0f, 1.0f, 0.0f), false);
        rig.camera->SetLookAtTarget(VnVector4(0.0f, 0.0f, 1.0f, 0.0f), false);
        rig.camera->UpdateFollow(0.0f);
        ExpectPoint(rig.camera->m_lookAt.m_vValue, 0.0f, 0.0f, bForce ? 1.0f : 0.0f, bForce ? "look, forced" : "look");
        ExpectPoint(rig.camera->m_position.m_vValue, bForce ? 3.0f : 0.0f, 0.0f, bForce ? 1.0f : -3.0f,
                    bForce ? "position, forced" : "position");
    }
    // The player's turns outside a point of interest: the stick times its multipliers (0.05 each).
    Rig rig;
    // The look-at offset's reset: its target at once, its current value too when snapped, at rest.
    for (const bool bSnap : {false, true}) {
        rig.camera->m_vOffsetTarget = rig.camera->m_offset.m_vValue = VnVector4(0.0f, 0.5f, 0.0f, 0.0f);
        rig.camera->m_offset.m_vVelocity = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
        rig.camera->ResetLookAtOffset(bSnap);
        ExpectPoint(rig.camera->m_vOffsetTarget, 0.0f, 0.0f, 0.0f, "offset target");
        ExpectPoint(rig.camera->m_offset.m_vValue, 0.0f, bSnap ? 0.0f : 0.5f, 0.0f, "offset");
        EXPECT_EQ(bSnap ? 0.0f : 1.0f, rig.camera->m_offset.m_vVelocity.y) << bSnap;
    }
    rig.camera->AddUserInput(2.0f, -4.0f);
    EXPECT_FLOAT_EQ(0.1f, rig.camera->m_fBearingTarget);
    EXPECT_FLOAT_EQ(-0.2f, rig.camera->m_fElevationTarget);
}

TEST(CameraController, FrameTimesThatAreNotNumbersLeaveItFinite)
{
    Rig rig;
    rig.camera->m_camera = rig.actor.Get();
    rig.camera->SetPositionTarget(VnVector4(1.0f, 1.0f, -4.0f, 0.0f), false);
    for (float f : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -5.0f, 1e30f}) {
        rig.camera->Step(f);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(rig.camera->m_view.At(r, c))) << f;
    }
}

TEST(CameraController, TheTargetDistanceStaysWithinItsLimits)
{
    VnTNodeRef<VnSgAdventureGame_CameraController> camera(new VnSgAdventureGame_CameraController());
    camera->DistanceMin = 1.5f;
    camera->DistanceMax = 6.0f;
    // Asked for, then kept: below the least, the limits themselves, within, beyond the most; not a number is refused.
    const float afAsked[] = {0.5f, 1.5f, 4.0f, 6.0f, 9.0f, std::nanf("")};
    const float afKept[] = {1.5f, 1.5f, 4.0f, 6.0f, 6.0f, 6.0f};
    for (size_t i = 0; i < 6; ++i) {
        camera->SetTargetDistance(afAsked[i], true);
        EXPECT_EQ(camera->TargetDistance, afKept[i]) << afAsked[i];
    }
    // The current distance is held within the limits as they stand after its spring's step: limits narrowed above
    // it bring it down to the new most (6 to 4), raised past it bring it up to the new least (4 to 5).
    camera->SetTargetDistance(6.0f, true);
    camera->DistanceMax = 4.0f;
    camera->UpdateSprings(1.0f / 30.0f);
    EXPECT_EQ(4.0f, camera->m_distance.m_fValue);
    camera->DistanceMin = 5.0f;
    camera->DistanceMax = 8.0f;
    camera->UpdateSprings(1.0f / 30.0f);
    EXPECT_EQ(5.0f, camera->m_distance.m_fValue);
}

// The elevation limits follow their settings on springs of strength 10 (critically damped): moved from -25 and 60 to
// -10 and 45, one frame of 1/60 s gives each a speed of 10 x 15 / 60 = 2.5 degrees a second toward its setting, so
// 2.5 / 60 = 0.041667 of a degree; ten seconds later they are there.
TEST(CameraController, TheElevationLimitsSpringTowardTheirSettings)
{
    Rig rig;
    rig.camera->ElevationMin = -10.0f;
    rig.camera->ElevationMax = 45.0f;
    rig.camera->UpdateSprings(1.0f / 60.0f);
    EXPECT_NEAR(-24.958333f, rig.camera->m_minElevation.m_fValue, 1e-4f);
    EXPECT_NEAR(59.958333f, rig.camera->m_maxElevation.m_fValue, 1e-4f);
    for (int i = 0; i < 600; ++i) rig.camera->UpdateSprings(1.0f / 60.0f);
    EXPECT_NEAR(-10.0f, rig.camera->m_minElevation.m_fValue, 1e-3f);
    EXPECT_NEAR(45.0f, rig.camera->m_maxElevation.m_fValue, 1e-3f);
}

// Each spring moves by its own strength. Lerped over 1 ms, each goes its strength x 0.001 of the way (one unit away):
// the position 0.4, the look-at 0.2, the look-at offset 0.001, the distance 0.01, the elevation 0.2 (from 0.5: 0.7)
// and the bearing 0.4 (from 0.5: 0.9). Sprung (critically damped, damping 2 sqrt(400) = 40), the position and the
// bearing go from 0 toward 1 in frames of 1/60 s: v = 400 / 60 = 6.666667, x = v / 60 = 0.111111; then v += (400 x
// 0.888889 - 40 x 6.666667) / 60 = 8.148148, x = 0.111111 + 8.148148 / 60 = 0.246914. The distance the camera keeps
// springs (strength 10) from where the follow step put it, 4 m out, toward the distance wanted, 3 m: v = 10 x -1 / 60 =
// -0.166667, 4 - v / 60 = 3.997222.
TEST(CameraController, EachSpringMovesByItsOwnStrength)
{
    Rig rig;
    rig.camera->SetFlags(VnSgAdventureGame_CameraController::SPRING_LERP, true);
    rig.camera->SetPositionTarget(VnVector4(1.0f, 0.0f, -3.0f, 0.0f), false);
    rig.camera->SetLookAtTarget(VnVector4(0.0f, 1.0f, 0.0f, 0.0f), false);
    rig.camera->m_vOffsetTarget = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    rig.camera->TargetDistance = 4.0f;
    rig.camera->m_elevation.m_fValue = rig.camera->m_bearing.m_fValue = 0.5f;
    rig.camera->m_fElevationTarget = 1.5f;
    rig.camera->m_fBearingTarget = 1.5f;
    rig.camera->UpdateSprings(0.001f);
    EXPECT_NEAR(0.4f, rig.camera->m_position.m_vValue.x, 1e-6f);
    EXPECT_NEAR(0.2f, rig.camera->m_lookAt.m_vValue.y, 1e-6f);
    EXPECT_NEAR(0.001f, rig.camera->m_offset.m_vValue.z, 1e-7f);
    EXPECT_NEAR(3.01f, rig.camera->m_distance.m_fValue, 1e-6f);
    EXPECT_NEAR(0.7f, rig.camera->m_elevation.m_fValue, 1e-6f);
    EXPECT_NEAR(0.9f, rig.camera->m_bearing.m_fValue, 1e-6f);
    Rig sprung;
    sprung.camera->SetPositionTarget(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), true);
    sprung.camera->SetPositionTarget(VnVector4(1.0f, 0.0f, 0.0f, 0.0f), false);
    sprung.camera->m_fBearingTarget = 1.0f;
    sprung.camera->UpdateSprings(1.0f / 60.0f);
    EXPECT_NEAR(0.111111f, sprung.camera->m_position.m_vValue.x, 1e-5f);
    EXPECT_NEAR(6.666667f, sprung.camera->m_position.m_vVelocity.x, 1e-4f);
    EXPECT_NEAR(0.111111f, sprung.camera->m_bearing.m_fValue, 1e-5f);
    sprung.camera->UpdateSprings(1.0f / 60.0f);
    EXPECT_NEAR(0.246914f, sprung.camera->m_position.m_vValue.x, 1e-5f);
    EXPECT_NEAR(0.246914f, sprung.camera->m_bearing.m_fValue, 1e-5f);
    Rig kept;
    kept.camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -4.0f, 0.0f), true);
    kept.camera->UpdateFollow(1.0f / 60.0f);
    ASSERT_NEAR(-4.0f, kept.camera->m_position.m_vValue.z, 1e-6f);
    EXPECT_NEAR(3.0f, kept.camera->m_distance.m_fValue, 1e-6f);
    EXPECT_NEAR(3.997222f, kept.camera->m_actualDistance.m_fValue, 1e-5f);
}

// The frame steps the controller by the clock's frame time (the room's 1/30 s) and writes the view into the camera
// node: the look-at offset (strength 1, lerped) goes a thirtieth of the way to 0.6 m up, 0.02 m, and the camera at
// (0, 0, -3) looks along (0, 0.02, 3) normalised, (0, 0.006667, 0.999978). Without a camera node, while the clock is
// paused or while the game returns to the menus nothing moves; returning to the menus also lets the controller's ray
// probe go, and the next frame after takes a new one from the physics manager.
TEST(CameraController, TheFrameStepsByTheClocksFrameTimeUnlessPausedOrLeavingForTheMenus)
{
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    VnClockManager* pClock = VnClockManager::GetInstance();
    ASSERT_NE(nullptr, pClock);
    ASSERT_NEAR(1.0f / 30.0f, VnGetFrameDeltaTime(), 1e-7f);
    VnPhysicsManager manager;
    VnManagerBase* pSaved = VnPhysicsManager::ms_pInstance;
    VnPhysicsManager::ms_pInstance = &manager;
    {
        Rig rig;
        rig.camera->SetFlags(VnSgAdventureGame_CameraController::SPRING_LERP, true);
        rig.camera->m_vOffsetTarget = VnVector4(0.0f, 0.6f, 0.0f, 0.0f);
        VnTNodeRef<VnSgTransformNode> view(new VnSgTransformNode());
        struct Case
        {
            const char* pcName;
            bool bCamera, bPaused, bLeaving;
            float fOffset;
            bool bProbe;
        };
        const Case cases[] = {{"no camera node", false, false, false, 0.0f, true},
                              {"paused", true, true, false, 0.0f, true},
                              {"leaving for the menus", true, false, true, 0.0f, false},
                              {"running", true, false, false, 0.02f, true}};
        for (const Case& c : cases) {
            rig.camera->m_offset.m_vValue = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
            *view->GetLocalMatrixForEdit() = VnMatrix44::MakeIdentity();
            rig.camera->m_camera = c.bCamera ? view.Get() : nullptr;
            if (c.bPaused) {
                pClock->RequestPause();
                pClock->Tick();
                ASSERT_TRUE(pClock->IsPaused());
            }
            room.m_services.m_bReturningToMenus = c.bLeaving;
            rig.camera->Update();
            room.m_services.m_bReturningToMenus = false;
            if (c.bPaused) {
                pClock->RequestResume();
                pClock->Tick();
                ASSERT_FALSE(pClock->IsPaused());
            }
            EXPECT_NEAR(c.fOffset, rig.camera->m_offset.m_vValue.y, 1e-6f) << c.pcName;
            EXPECT_EQ(c.bProbe, rig.camera->m_pProbe != nullptr) << c.pcName;
            const VnMatrix44& local = *view->GetLocalMatrix();
            if (c.fOffset > 0.0f) {
                ExpectPoint(local.vTran, 0.0f, 0.0f, -3.0f, c.pcName);
                ExpectPoint(local.vRowZ, 0.0f, 0.006667f, 0.999978f, c.pcName);
            } else {
                ExpectPoint(local.vTran, 0.0f, 0.0f, 0.0f, c.pcName);
                ExpectPoint(local.vRowZ, 0.0f, 0.0f, 1.0f, c.pcName);
            }
        }
    }
    VnPhysicsManager::ms_pInstance = pSaved;
}

// Cleaning up lets go of what the controller holds: its ray probe, the followed node and both nodes of a point of
// interest; the camera node it writes stays its own.
TEST(CameraController, CleaningUpLetsGoOfTheProbeTheTargetAndThePointsNodes)
{
    Rig rig;
    VnTNodeRef<VnSgTransformNode> look(new VnSgTransformNode()), place(new VnSgTransformNode());
    rig.camera->SetTargetNode(rig.actor);
    rig.camera->SetCameraNode(rig.actor);
    rig.camera->SetPOILookAtNode(look.Get());
    rig.camera->SetPOIPositionNode(place.Get());
    rig.camera->m_pProbe = new VnRayProbe();
    rig.camera->Cleanup();
    EXPECT_EQ(nullptr, rig.camera->m_pProbe);
    EXPECT_EQ(nullptr, rig.camera->m_target.Get());
    EXPECT_EQ(nullptr, rig.camera->m_poiLookAtNode.Get());
    EXPECT_EQ(nullptr, rig.camera->m_poiPositionNode.Get());
    EXPECT_EQ(rig.actor.Get(), rig.camera->m_camera.Get());
}
