// The camera controller with its collision test on, against walls of a collision world: the pull-in
// in front of a wall that carries the camera's surface bit (and through one that does not), the near
// plane's corner rays, the slide round the target, the rule that carries the camera only with motion
// along the view, and the debug view's lines.
#include "tests/game/actors/camera_controller_fixture.h"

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
    camera->m_position.m_vVelocity = VnVector4(0.5f, 0.0f, -0.25f, 0.0f);
    camera->m_bearing.m_fValue = 0.25f;
    camera->m_bearing.m_fVelocity = 1.0f;
    camera->m_fBearingTarget = 0.5f;
    camera->m_elevation.m_fValue = -0.125f;
    camera->m_elevation.m_fVelocity = 2.0f;
    camera->m_fElevationTarget = -1.0f;
    VnTestScreenTexts screen;
    camera->DebugRender();
    VnDebugManager::ms_pInstance = pSaved;
    // Three white lines of numbers at (100, 100), (100, 116) and (100, 132): the position, its velocity and its
    // target; the bearing, its velocity and its target; the elevation's.
    const std::vector<std::string> texts = {
        "Pos p (0.000000,1.500000,-2.000000) v (0.500000,0.000000,-0.250000) T(0.000000,1.500000,-2.000000)",
        "Bearing p (0.250000) v (1.000000) T (0.500000)", "Elev p (-0.125000) v (2.000000) T (-1.000000)"};
    EXPECT_EQ(texts, screen.texts);
    ASSERT_EQ(3u, screen.places.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(0xFFFFFFFFu, screen.colours[i]) << i;
        EXPECT_EQ(100.0f, screen.places[i].x) << i;
        EXPECT_EQ(100.0f + 16.0f * static_cast<float>(i), screen.places[i].y) << i;
    }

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
