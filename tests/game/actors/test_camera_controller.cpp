// The adventure-game camera controller on its own: the springs' lerp step, the
// orbit's bearing step bounded by the speed limit, the elevation put back on
// its limit, the point-of-interest transition through its four states with
// blend times of 0, and the view matrix; frame times that are not numbers.
// With its collision test on, against walls of a collision world: the pull-in
// in front of a wall that carries the camera's surface bit (and through one
// that does not), the near plane's corner rays, the slide round the target and
// the rule that carries the camera only with motion along the view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnRayProbe.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/debugdraw/VnDebugManager.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestNavMesh.h"
#include "tests/support/engine/VnTestRecordingDebug.h"

namespace
{
void ExpectPoint(const VnVector4& v, float x, float y, float z, const char* pc)
{
    EXPECT_NEAR(x, v.x, 1e-4f) << pc;
    EXPECT_NEAR(y, v.y, 1e-4f) << pc;
    EXPECT_NEAR(z, v.z, 1e-4f) << pc;
}

struct Rig
{
    Rig()
    {
        camera->SetTargetDistance(3.0f, true);
        camera->SetLookAtTarget(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), true);
        camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -3.0f, 0.0f), true);
        camera->SetFlags(VnSgAdventureGame_CameraController::DISABLE_PHYSICS_COLLISION, true);
    }
    VnTNodeRef<VnSgAdventureGame_CameraController> camera{new VnSgAdventureGame_CameraController()};
    VnTNodeRef<VnSgTransformNode> actor{new VnSgTransformNode()};
};
} // namespace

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

namespace
{
// The camera's surface: what the acts' walls carry (walkers' wall 0x100 and the camera's 0x1000).
constexpr uint32_t kCameraWall = 0x1100;
constexpr uint32_t kWalkersWallOnly = 0x100;

// A collision world of upright walls (quads of two triangles, facing the origin's side) and a controller whose
// ray probe casts in it, collision on; it looks at the origin from (0, 0, -3).
struct CameraControllerWalls : ::testing::Test
{
    VnPhysicsManager manager;
    VnManagerBase* pSavedInstance = nullptr;
    VnTestNavMesh walls;
    VnSgRigidBodyNode body;
    VnTNodeRef<VnSgAdventureGame_CameraController> camera{new VnSgAdventureGame_CameraController()};
    VnTNodeRef<VnSgTransformNode> actor{new VnSgTransformNode()};

    void SetUp() override
    {
        pSavedInstance = VnPhysicsManager::ms_pInstance;
        VnPhysicsManager::ms_pInstance = &manager;
        camera->SetTargetDistance(3.0f, true);
        camera->SetLookAtTarget(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), true);
        camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -3.0f, 0.0f), true);
    }
    void TearDown() override
    {
        camera.Release();
        manager.RemoveAllBodies();
        VnPhysicsManager::ms_pInstance = pSavedInstance;
    }
    // A quad a, b, c, d of surface s, as two triangles wound so that the front faces the rays cast at it.
    void Quad(const VnVector4& a, const VnVector4& b, const VnVector4& c, const VnVector4& d, int32_t s)
    {
        const uint32_t n = static_cast<uint32_t>(walls.vertices.size());
        walls.vertices.insert(walls.vertices.end(), {a, b, c, d});
        walls.triangles.push_back({{n, n + 1, n + 2}, s});
        walls.triangles.push_back({{n, n + 2, n + 3}, s});
    }
    // The wall across the view at z -2 (x and y -5..5, facing +z) with the logic flags given.
    void BackWall(uint32_t uiFlags)
    {
        walls.surfaces.push_back({0, uiFlags});
        Quad(VnVector4(-5, -5, -2, 0), VnVector4(5, -5, -2, 0), VnVector4(5, 5, -2, 0), VnVector4(-5, 5, -2, 0),
             static_cast<int32_t>(walls.surfaces.size()) - 1);
    }
    // A wall along the view at x -0.2 (z -5..-1, y -5..5, facing +x), the camera's surface.
    void SideWall()
    {
        walls.surfaces.push_back({0, kCameraWall});
        Quad(VnVector4(-0.2f, -5, -5, 0), VnVector4(-0.2f, 5, -5, 0), VnVector4(-0.2f, 5, -1, 0),
             VnVector4(-0.2f, -5, -1, 0), static_cast<int32_t>(walls.surfaces.size()) - 1);
    }
    // The walls go into the world and the controller gets its probe there.
    void Build()
    {
        ASSERT_NE(walls.Build("Walls"), nullptr);
        body.SetShape(new VnCollMeshShape(walls.mesh));
        body.SetWorldTransform(VnMatrix44::MakeIdentity());
        body.SetStatic(true);
        manager.AddStaticBody(&body);
        camera->m_pProbe = new VnRayProbe();
        camera->m_pProbe->SetWorld(manager.GetCollisionWorld(), 1);
    }
};
} // namespace

// A controller without a probe gets its own at its next frame, in the physics manager's collision world: the wall
// there stops the camera (following from (0, 0, -3), at z -1.8) as it does with a probe given by hand.
TEST_F(CameraControllerWalls, TheFrameGivesAControllerWithoutAProbeOneInThePhysicsWorld)
{
    BackWall(kCameraWall);
    Build();
    camera->m_pProbe->SetWorld(nullptr, 0);
    delete camera->m_pProbe;
    camera->m_pProbe = nullptr;
    camera->Update();
    ASSERT_NE(nullptr, camera->m_pProbe);
    camera->SetTargetNode(actor);
    camera->m_uiFollowing = 1;
    camera->UpdateFollow(1.0f / 60.0f);
    ExpectPoint(camera->m_vPositionTarget, 0.0f, 0.0f, -1.8f, "target");
    ExpectPoint(camera->m_position.m_vValue, 0.0f, 0.0f, -1.8f, "camera");
}

TEST_F(CameraControllerWalls, TheCameraStopsInFrontOfAWallThatCarriesItsSurfaceBitOnly)
{
    // Following from (0, 0, -3) with the wall at z -2: both the target and the camera end WallOffsetRadius (0.2)
    // in front of it, at z -1.8; a wall marked for walkers only is looked through.
    const struct
    {
        uint32_t uiFlags;
        float fZ;
    } cases[] = {{kCameraWall, -1.8f}, {kWalkersWallOnly, -3.0f}};
    BackWall(cases[0].uiFlags);
    Build();
    for (const auto& c : cases) {
        walls.surfaces[0].m_uiLogicFlags = c.uiFlags;
        camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -3.0f, 0.0f), true);
        camera->SetTargetNode(actor);
        camera->m_uiFollowing = 1;
        camera->UpdateFollow(1.0f / 60.0f);
        ExpectPoint(camera->m_vPositionTarget, 0.0f, 0.0f, c.fZ, "target");
        ExpectPoint(camera->m_position.m_vValue, 0.0f, 0.0f, c.fZ, "camera");
    }
    // The segment on its own: the hit at z -2 less the offset along it.
    walls.surfaces[0].m_uiLogicFlags = kCameraWall;
    ExpectPoint(camera->CollideSegment(VnVector4(0, 1, 0, 0), VnVector4(0, 1, -4, 0), false), 0.0f, 1.0f, -1.8f,
                "segment");
    // A segment that ends short of the wall is left alone.
    ExpectPoint(camera->CollideSegment(VnVector4(0, 0, 0, 0), VnVector4(0, 0, -1.5f, 0), false), 0.0f, 0.0f, -1.5f,
                "short of it");
    // Each of the two switches keeps its own point out of the walls' way: the target, the camera, both.
    using Camera = VnSgAdventureGame_CameraController;
    const struct
    {
        uint32_t uiFlags;
        float fTargetZ, fCameraZ;
    } switches[] = {{0u, -1.8f, -1.8f},
                    {Camera::DISABLE_TARGET_PHYSICS, -3.0f, -1.8f},
                    {Camera::DISABLE_CURRENT_PHYSICS, -1.8f, -3.0f},
                    {Camera::DISABLE_TARGET_PHYSICS | Camera::DISABLE_CURRENT_PHYSICS, -3.0f, -3.0f}};
    for (const auto& c : switches) {
        camera->m_uiFlags = c.uiFlags;
        camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -3.0f, 0.0f), true);
        camera->AvoidCollisions();
        ExpectPoint(camera->m_vPositionTarget, 0.0f, 0.0f, c.fTargetZ, "target");
        ExpectPoint(camera->m_position.m_vValue, 0.0f, 0.0f, c.fCameraZ, "camera");
    }
}

TEST_F(CameraControllerWalls, ANearPlaneCornerInAWallPushesTheCameraBackByItsBlockedPart)
{
    // The camera at (0, 0, -3) looking at the origin: HorizFov and VertFov 90, NearZ 0.5 and an aspect of 2 (its
    // reciprocal 0.5 narrows the width): half width 0.5 x tan 45 x 0.5 = 0.25, half height tan 45 x 0.5 = 0.5. The
    // near plane's centre c = (0, 0, -2.5); the corners (-1, -1) and (-1, 1) at x -0.25 cross the side wall at
    // x -0.2, 4/5 of the way: each is blocked by (0.05, -+0.1, 0); the sum (0.1, 0, 0) moves the camera.
    SideWall();
    Build();
    VnTNodeRef<VnSgCameraNode> lens(new VnSgCameraNode());
    lens->SetHorizFov(90.0f);
    lens->SetVertFov(90.0f);
    lens->SetNearZ(0.5f);
    lens->SetAspect(2.0f);
    camera->SetCameraNode(lens);
    ExpectPoint(camera->CollideSegment(VnVector4(0, 0, 0, 0), VnVector4(0, 0, -3, 0), true), 0.1f, 0.0f, -3.0f,
                "pushed back");
    // The records of the four corner rays, in the order (-1, -1), (-1, 1), (1, 1), (1, -1).
    ExpectPoint(camera->m_aProbes[0].m_vFrom, 0.0f, 0.0f, -2.5f, "from");
    ExpectPoint(camera->m_aProbes[0].m_vTo, -0.25f, -0.5f, -2.5f, "corner 0");
    ExpectPoint(camera->m_aProbes[0].m_vHit, -0.2f, -0.4f, -2.5f, "hit 0");
    ExpectPoint(camera->m_aProbes[1].m_vHit, -0.2f, 0.4f, -2.5f, "hit 1");
    ExpectPoint(camera->m_aProbes[2].m_vTo, 0.25f, 0.5f, -2.5f, "corner 2");
    ExpectPoint(camera->m_aProbes[2].m_vHit, 0.0f, 0.0f, 0.0f, "no hit 2");
    // Without the near-plane test, or with an orthographic camera, the corners are not cast.
    ExpectPoint(camera->CollideSegment(VnVector4(0, 0, 0, 0), VnVector4(0, 0, -3, 0), false), 0.0f, 0.0f, -3.0f,
                "no near plane");
    lens->SetPerspective(0);
    ExpectPoint(camera->CollideSegment(VnVector4(0, 0, 0, 0), VnVector4(0, 0, -3, 0), true), 0.0f, 0.0f, -3.0f,
                "orthographic");
}

TEST_F(CameraControllerWalls, TheCameraSlidesRoundTheTargetTowardTheSideWhereItsTargetLies)
{
    // The camera 1 m from the look-at point (the origin), SwingRadiusOutter 2 and DistanceMin 0: v = 0.5, a step of
    // (1 - v)^2 x 2 x dt = 0.05 at dt 0.1. E = (0, 0, 1) toward the look-at point.
    const struct
    {
        const char* pcWhat;
        VnVector4 target;
        VnVector4 expected;
    } cases[] = {
        // The target beyond, to +x: A = (1, 0, 2)/sqrt 5, s = |E.A| = 0.894427; slide = (1 - s)(1, 0, 0) + s up.
        {"to the side", {1.0f, 0.0f, 1.0f, 0.0f}, {0.0052786f, 0.0447214f, -1.0f, 0.0f}},
        {"to the other side", {-1.0f, 0.0f, 1.0f, 0.0f}, {-0.0052786f, 0.0447214f, -1.0f, 0.0f}},
        // The target straight beyond: in line, straight up.
        {"in line", {0.0f, 0.0f, 2.0f, 0.0f}, {0.0f, 0.05f, -1.0f, 0.0f}},
        // The target on the camera's side of the look-at point: no slide.
        {"on its side", {0.5f, 0.0f, -2.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -1.0f, 0.0f), true);
        camera->SetPositionTarget(c.target, false);
        camera->SlideAroundTarget(0.1f);
        ExpectPoint(camera->m_position.m_vValue, c.expected.x, c.expected.y, c.expected.z, c.pcWhat);
    }
    // The same slide round a look-at point away from the origin, at (10, 0, 5).
    camera->SetLookAtTarget(VnVector4(10.0f, 0.0f, 5.0f, 0.0f), true);
    camera->SetPositionTarget(VnVector4(10.0f, 0.0f, 4.0f, 0.0f), true);
    camera->SetPositionTarget(VnVector4(11.0f, 0.0f, 6.0f, 0.0f), false);
    camera->SlideAroundTarget(0.1f);
    ExpectPoint(camera->m_position.m_vValue, 10.0052786f, 0.0447214f, 4.0f, "away from the origin");
    camera->SetLookAtTarget(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), true);
    // With DistanceMin 0.5 the swing counts from there: v = (1 - 0.5) / (2 - 0.5) = 1/3, a step of (2/3)^2 x 2 x 0.1 =
    // 0.0888889, straight up for a target in line.
    camera->DistanceMin = 0.5f;
    camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -1.0f, 0.0f), true);
    camera->SetPositionTarget(VnVector4(0.0f, 0.0f, 2.0f, 0.0f), false);
    camera->SlideAroundTarget(0.1f);
    ExpectPoint(camera->m_position.m_vValue, 0.0f, 0.0888889f, -1.0f, "from the least distance");
    camera->DistanceMin = 0.0f;
    // Switched off, the camera stays where it is.
    camera->m_uiFlags |= VnSgAdventureGame_CameraController::DISABLE_SLIDE_AROUND_TARGET;
    camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -1.0f, 0.0f), true);
    camera->SetPositionTarget(VnVector4(0.0f, 0.0f, 2.0f, 0.0f), false);
    camera->SlideAroundTarget(0.1f);
    ExpectPoint(camera->m_position.m_vValue, 0.0f, 0.0f, -1.0f, "switched off");
}

TEST_F(CameraControllerWalls, OnlyMotionAlongTheViewCarriesTheCamera)
{
    // The camera's X row (1, 0, 0): a = |X . u| of the actor's motion u; w = clamp((a - 0.8) x 5, 0, 1); the
    // position target (0, 0, -3) moves by m (1 - w).
    VnTNodeRef<VnSgTransformNode> lens(new VnSgTransformNode());
    for (uint32_t ui = 0; ui < 2; ++ui) lens->GetWorldMatrixForWrite(ui) = VnMatrix44::MakeIdentity();
    camera->SetCameraNode(lens);
    camera->SetTargetNode(actor);
    camera->m_uiFollowing = 1;
    const struct
    {
        const char* pcWhat;
        VnVector4 motion;
        VnVector4 expected;
    } cases[] = {
        {"along the view", {0.0f, 0.0f, 0.1f, 0.0f}, {0.0f, 0.0f, -2.9f, 0.0f}},
        {"across the view", {0.1f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -3.0f, 0.0f}},
        // a = 0.9: w = 0.5, half of m = (0.09, 0, 0.0435890).
        {"between", {0.09f, 0.0f, 0.0435890f, 0.0f}, {0.045f, 0.0f, -2.9782055f, 0.0f}},
    };
    // With the follow-rotate switch off every motion carries the camera whole, across the view as well.
    for (const bool bWhole : {false, true}) {
        camera->SetFlags(VnSgAdventureGame_CameraController::DISABLE_FOLLOW_ROTATE, bWhole);
        for (const auto& c : cases) {
            // The motion between the frame buffers, wherever the actor stands (here from (2, 0, 5)).
            VnMatrix44 before = VnMatrix44::MakeIdentity(), now = VnMatrix44::MakeIdentity();
            before.vTran = VnVector4(2.0f, 0.0f, 5.0f, 1.0f);
            now.vTran = VnVector4(2.0f + c.motion.x, c.motion.y, 5.0f + c.motion.z, 1.0f);
            actor->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = before;
            actor->GetWorldMatrixForWrite(VnApplicationBase::GetRenderIndex()) = now;
            camera->SetLookAtTarget(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), true);
            camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -3.0f, 0.0f), true);
            camera->Orbit(1.0f / 60.0f);
            const VnVector4 e = bWhole ? c.motion + VnVector4(0.0f, 0.0f, -3.0f, 0.0f) : c.expected;
            ExpectPoint(camera->m_vPositionTarget, e.x, e.y, e.z, c.pcWhat);
        }
    }
}

using RecordingDebug = VnTestRecordingDebug;

// The debug view outside the debug camera: the two sight lines, the line to the followed node, the 16-segment
// circle of the distance kept round the look-at point and the four lines to the far corners of the camera's view
// volume; no crosses and no near-plane records (those are the debug camera's).
TEST(CameraControllerDebugView, LinesCircleAndViewVolume)
{
    RecordingDebug debug;
    VnManagerBase* pSaved = VnDebugManager::ms_pInstance;
    VnDebugManager::ms_pInstance = &debug;
    VnTNodeRef<VnSgAdventureGame_CameraController> camera(new VnSgAdventureGame_CameraController());
    VnTNodeRef<VnSgTransformNode> actor(new VnSgTransformNode());
    VnTNodeRef<VnSgCameraNode> lens(new VnSgCameraNode());
    for (uint32_t ui = 0; ui < 2; ++ui) {
        actor->GetWorldMatrixForWrite(ui) = VnMatrix44::MakeIdentity();
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran = VnVector4(0.0f, 1.0f, -3.0f, 1.0f);
        lens->GetWorldMatrixForWrite(ui) = m;
    }
    VnFrustum volume;
    volume.m_uiCornerCount = 8;
    for (uint32_t i = 0; i < 8; ++i) volume.m_aCorners[i] = VnVector4(static_cast<float>(i), 2.0f, 5.0f, 0.0f);
    lens->SetFrustum(volume);
    camera->SetTargetNode(actor);
    camera->SetCameraNode(lens);
    camera->SetTargetDistance(2.0f, true);
    camera->SetLookAtTarget(VnVector4(0.0f, 1.5f, 0.0f, 0.0f), true);
    camera->SetPositionTarget(VnVector4(0.0f, 1.5f, -2.0f, 0.0f), true);
    camera->DebugRender();
    VnDebugManager::ms_pInstance = pSaved;

    ASSERT_EQ(debug.m_lines.size(), 7u);
    EXPECT_EQ(debug.m_lines[0].uiFrom, 0xFFFFFFFFu); // the camera to its look-at point
    EXPECT_EQ(debug.m_lines[1].uiFrom, 0xFFFFFF00u); // the position target to the target look-at point
    EXPECT_EQ(debug.m_lines[2].uiFrom, 0xFF00FF00u); // the camera to the followed node
    for (size_t i = 3; i < 7; ++i) {
        EXPECT_EQ(debug.m_lines[i].uiFrom, 0xFFFF00FFu) << i;
        ExpectPoint(debug.m_lines[i].a, 0.0f, 1.0f, -3.0f, "from the camera's place");
        ExpectPoint(debug.m_lines[i].b, static_cast<float>(i - 3), 2.0f, 5.0f, "to a far corner");
    }
    EXPECT_TRUE(debug.m_crosses.empty());
    // 16 segments of radius 2 round (0, 1.5, 0), level.
    EXPECT_EQ(debug.m_uiPolylineColour, 0xFF00FFFFu);
    ASSERT_EQ(debug.m_polyline.size(), 17u);
    ExpectPoint(debug.m_polyline[0], 2.0f, 1.5f, 0.0f, "first point");
    ExpectPoint(debug.m_polyline[4], 0.0f, 1.5f, 2.0f, "a quarter round");
}

// In debug-camera mode the view adds crosses at the camera (white) and its target (yellow), half size 1, and the
// four near-plane corner rays of the last collision test, red at the near plane's centre to orange at the corner,
// with an orange cross of half size 0.05 where each met a wall.
TEST(CameraControllerDebugView, TheDebugCameraAddsCrossesAndTheNearPlaneRays)
{
    RecordingDebug debug;
    VnCameraManager cameras;
    cameras.SetMode(VN_CAMERA_MODE_DEBUG);
    VnManagerBase* pSavedDebug = VnDebugManager::ms_pInstance;
    VnManagerBase* pSavedCameras = VnCameraManager::ms_pInstance;
    VnDebugManager::ms_pInstance = &debug;
    VnCameraManager::ms_pInstance = &cameras;
    VnTNodeRef<VnSgAdventureGame_CameraController> camera(new VnSgAdventureGame_CameraController());
    for (int i = 0; i < 4; ++i)
        camera->m_aProbes[i] =
            VnCameraProbeRecord{VnVector4(0.0f, 0.0f, -2.5f, 0.0f), VnVector4(static_cast<float>(i), 1.0f, -2.5f, 0.0f),
                                VnVector4(0.0f, 0.0f, 0.0f, 0.0f)};
    camera->DebugRender();
    VnDebugManager::ms_pInstance = pSavedDebug;
    VnCameraManager::ms_pInstance = pSavedCameras;

    const std::vector<uint32_t> crosses = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFFFF8000u,
                                           0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u};
    EXPECT_EQ(debug.m_crosses, crosses);
    // Two sight lines, then the four corner rays (no followed node, no camera node).
    ASSERT_EQ(debug.m_lines.size(), 6u);
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(debug.m_lines[i].uiFrom, 0xFFFF0000u) << i;
        EXPECT_EQ(debug.m_lines[i].uiTo, 0xFFFF8000u) << i;
        ExpectPoint(debug.m_lines[i].b, static_cast<float>(i - 2), 1.0f, -2.5f, "the corner");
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
