// The adventure-game camera controller on its own (no physics: segments are
// not cut): the springs' lerp step, the orbit's bearing step bounded by the
// speed limit, the elevation put back on its limit, the point-of-interest
// transition through its four states with blend times of 0, and the view
// matrix; frame times that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnAdventureGameCamera.h"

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
    rig.camera->BeginPOI(0.0f, -1.0f, 0.0f, false, false);
    rig.camera->AddUserInput(10.0f, 10.0f); // ignored during a transition
    EXPECT_EQ(0.0f, rig.camera->m_fBearingTarget);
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
