#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "core/maths/VnMatrix44.h"
#include "render/core/VnFrustum.h"
#include "tests/support/engine/VnTestMaths.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{

constexpr float kHalfPi = 1.5707964f;
constexpr float kTol = 1e-5f;

// Clip-space depth z / w of a view-space point.
float Depth(const VnMatrix44& proj, float fViewZ)
{
    VnVector4 clip;
    VnVector4::MulMatrix(clip, VnVector4(0.0f, 0.0f, fViewZ, 1.0f), proj);
    return clip.z / clip.w;
}

const VnMatrix44 kSentinel({9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9});

// A perspective of near 1 and far 101 with the x and y scales given: z' = 1.01 z - 1.01, w' = z.
void ExpectPerspective101(const VnMatrix44& m, float fScaleX, float fScaleY)
{
    EXPECT_NEAR(m.vRowX.x, fScaleX, kTol);
    EXPECT_NEAR(m.vRowY.y, fScaleY, kTol);
    EXPECT_FLOAT_EQ(m.vRowZ.z, 1.01f);
    EXPECT_FLOAT_EQ(m.vTran.z, -1.01f);
    EXPECT_EQ(m.vRowZ.w, 1.0f);
    EXPECT_EQ(m.vTran.w, 0.0f);
}

// A closed volume of a camera with the given world matrix, 90-degree angles,
// near 1 and far 10.
VnFrustum MakeClosed(const VnMatrix44& world)
{
    VnFrustum f;
    VnBuildFrustumCorners(f.m_aCorners, VnVector4(1.0f, 1.0f, 1.0f), VnVector4(10.0f, 10.0f, 10.0f), 0, nullptr);
    for (VnVector4& c : f.m_aCorners) VnTransformPoint(c, c, world);
    f.m_vEye = world.vTran;
    f.m_iClosed = 1;
    f.UpdatePlanes();
    return f;
}

} // namespace

TEST(CameraProjection, PerspectiveMapsNearAndFarToZeroAndOne)
{
    VnMatrix44 m = kSentinel;
    m.SetPerspectiveFov(kHalfPi, kHalfPi, 1.0f, 1.0f, 101.0f);
    ExpectPerspective101(m, 1.0f, 1.0f);
    EXPECT_EQ(m.vRowX.y, 0.0f); // everything else cleared
    EXPECT_EQ(m.vTran.x, 0.0f);
    EXPECT_NEAR(Depth(m, 1.0f), 0.0f, kTol);
    EXPECT_NEAR(Depth(m, 101.0f), 1.0f, kTol);

    // Two independent angles; the aspect multiplies the x scale.
    m.SetPerspectiveFov(2.0f * std::atan(2.0f), kHalfPi, 0.75f, 1.0f, 10.0f);
    EXPECT_NEAR(m.vRowX.x, 0.5f * 0.75f, kTol);
    EXPECT_NEAR(m.vRowY.y, 1.0f, kTol);
}

TEST(CameraProjection, PerspectiveRefusesDegenerateInput)
{
    struct Case
    {
        float h, v, n, f;
    };
    const Case aCases[] = {{kHalfPi, 0.0f, 1, 10},
                           {0.0f, kHalfPi, 1, 10},
                           {-1.0f, kHalfPi, 1, 10},
                           {NAN, kHalfPi, 1, 10},
                           {kHalfPi, kHalfPi, 5, 5}};
    for (const Case& c : aCases) {
        VnMatrix44 m = kSentinel;
        m.SetPerspectiveFov(c.h, c.v, 1.0f, c.n, c.f);
        EXPECT_EQ(m, kSentinel);
    }
    VnMatrix44 m = kSentinel;
    m.SetPerspectiveVertFov(kHalfPi, 1.0f, 3.0f, 3.0f);
    EXPECT_EQ(m, kSentinel);
    m.SetOrthographic(0.5f, 0.5f, 3.0f, 3.0f);
    EXPECT_EQ(m, kSentinel);
}

TEST(CameraProjection, VerticalFovUsesOneAngleForBothAxes)
{
    VnMatrix44 m = kSentinel;
    m.SetPerspectiveVertFov(kHalfPi, 0.5f, 1.0f, 101.0f);
    ExpectPerspective101(m, 0.5f, 1.0f);
}

TEST(CameraProjection, OrthographicMapsNearToZeroAndFarToOne)
{
    VnMatrix44 m = kSentinel;
    m.SetOrthographic(0.5f, 0.5f, 1.0f, 101.0f);
    EXPECT_EQ(m.vRowX, VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m.vRowY, VnVector4(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(m.vRowZ.z, 0.01f);
    EXPECT_FLOAT_EQ(m.vTran.z, -0.01f);
    EXPECT_EQ(m.vTran.w, 1.0f);
    EXPECT_NEAR(Depth(m, 1.0f), 0.0f, kTol);
    EXPECT_NEAR(Depth(m, 101.0f), 1.0f, kTol);
    EXPECT_NEAR(Depth(m, 51.0f), 0.5f, kTol);
}

TEST(CameraProjection, EulerRadiansWritesRotationRowsOnly)
{
    VnMatrix44 m;
    m.SetTranslation(1.0f, 2.0f, 3.0f);
    m.SetRotationEulerRadians(0.0f, kHalfPi, 0.0f);
    ExpectVecNear(m.vRowX, VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    ExpectVecNear(m.vRowY, VnVector4(0.0f, 1.0f, 0.0f, 0.0f));
    ExpectVecNear(m.vRowZ, VnVector4(-1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m.vTran, VnVector4(1.0f, 2.0f, 3.0f, 1.0f));
}

TEST(CameraLookAt, LooksAlongZWithLocalXOnTheLeft)
{
    VnMatrix44 m = kSentinel;
    m.SetLookAt(VnVector4(0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 10.0f), VnVector4(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(m, VnMatrix44({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}));
    VnVector4 view;
    VnTransformPoint(view, VnVector4(1.0f, 0.0f, 5.0f), m);
    ExpectVecNear(view, VnVector4(-1.0f, 0.0f, 5.0f, 0.0f));
}

TEST(CameraLookAt, MovedEyeEndsAtTheViewOrigin)
{
    const VnVector4 eye(3.0f, 4.0f, -2.0f), target(-1.0f, 6.0f, 5.0f);
    VnMatrix44 m;
    m.SetLookAt(eye, target, VnVector4(0.0f, 1.0f, 0.0f));
    VnVector4 v;
    VnTransformPoint(v, eye, m);
    ExpectVecNear(v, VnVector4(0.0f, 0.0f, 0.0f, 0.0f), 1e-5f);
    // The target lies straight ahead at its distance.
    VnTransformPoint(v, target, m);
    const float fDist = (target - eye).Length3();
    ExpectVecNear(v, VnVector4(0.0f, 0.0f, fDist, 0.0f), 1e-4f);
    // Up stays up (view y grows with world y).
    VnVector4 vUp;
    VnTransformPoint(vUp, eye + VnVector4(0.0f, 1.0f, 0.0f), m);
    EXPECT_GT(vUp.y, 0.9f);
}

TEST(CameraLookAt, FallsBackToAnotherUpOrLeavesTheMatrix)
{
    // Straight up with up (0, 1, 0): world Z becomes the up vector.
    VnMatrix44 m = kSentinel;
    m.SetLookAt(VnVector4(0.0f, 0.0f, 0.0f), VnVector4(0.0f, 5.0f, 0.0f), VnVector4(0.0f, 1.0f, 0.0f));
    ExpectVecNear(VnVector4(m.vRowX.y, m.vRowY.y, m.vRowZ.y, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    ExpectVecNear(VnVector4(m.vRowX.z, m.vRowY.z, m.vRowZ.z, 0.0f), VnVector4(0.0f, 1.0f, 0.0f, 0.0f));

    // Along x with a zero up vector: world Y is used.
    m = kSentinel;
    m.SetLookAt(VnVector4(0.0f, 0.0f, 0.0f), VnVector4(5.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 0.0f));
    ExpectVecNear(VnVector4(m.vRowX.y, m.vRowY.y, m.vRowZ.y, 0.0f), VnVector4(0.0f, 1.0f, 0.0f, 0.0f));

    // No direction: unchanged.
    m = kSentinel;
    m.SetLookAt(VnVector4(1.0f, 2.0f, 3.0f), VnVector4(1.0f, 2.0f, 3.0f), VnVector4(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(m, kSentinel);
    m.SetLookAt(VnVector4(NAN, 0.0f, 0.0f), VnVector4(1.0f, 2.0f, 3.0f), VnVector4(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(m, kSentinel);
}

TEST(FrustumCorners, FullViewAndViewportPart)
{
    VnVector4 a[8];
    VnBuildFrustumCorners(a, VnVector4(1.0f, 2.0f, 1.0f), VnVector4(10.0f, 20.0f, 10.0f), 0, nullptr);
    const VnVector4 aExpect[8] = {{-10, -20, 10, 0}, {-10, 20, 10, 0}, {10, 20, 10, 0}, {10, -20, 10, 0},
                                  {-1, -2, 1, 0},    {-1, 2, 1, 0},    {1, 2, 1, 0},    {1, -2, 1, 0}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], aExpect[i]) << "corner " << i;

    // The top-left quarter of the image: local x 0..1 (local +X is on the
    // left) and local y 0..1.
    const VnVector4 vp(0.0f, 0.0f, 0.5f, 0.5f);
    VnBuildFrustumCorners(a, VnVector4(1.0f, 1.0f, 1.0f), VnVector4(1.0f, 1.0f, 1.0f), 1, &vp);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(a[i].x == 0.0f || a[i].x == 1.0f) << i;
        EXPECT_TRUE(a[i].y == 0.0f || a[i].y == 1.0f) << i;
        EXPECT_EQ(a[i].z, 1.0f);
    }
    EXPECT_EQ(a[0], VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(a[2], VnVector4(1.0f, 1.0f, 1.0f, 0.0f));

    // A viewport of zero size, or none, is ignored.
    const VnVector4 empty(0.25f, 0.25f, 0.0f, 0.5f);
    VnBuildFrustumCorners(a, VnVector4(1.0f, 1.0f, 1.0f), VnVector4(1.0f, 1.0f, 1.0f), 1, &empty);
    EXPECT_EQ(a[0], VnVector4(-1.0f, -1.0f, 1.0f, 0.0f));
    VnBuildFrustumCorners(a, VnVector4(1.0f, 1.0f, 1.0f), VnVector4(1.0f, 1.0f, 1.0f), 1, nullptr);
    EXPECT_EQ(a[0], VnVector4(-1.0f, -1.0f, 1.0f, 0.0f));
}

TEST(FrustumCorners, TinyNearFaceShrinksToAMillimetre)
{
    VnVector4 a[8];
    VnBuildFrustumCorners(a, VnVector4(0.0f, 0.0f, 0.0f), VnVector4(10.0f, 10.0f, 10.0f), 0, nullptr);
    ExpectVecNear(a[4], VnVector4(-0.001f, -0.001f, 0.001f, 0.0f), 1e-9f);
    ExpectVecNear(a[6], VnVector4(0.001f, 0.001f, 0.001f, 0.0f), 1e-9f);
}

TEST(Frustum, ClosedVolumePlanesPointInwards)
{
    const VnFrustum f = MakeClosed(VnMatrix44::MakeIdentity());
    EXPECT_EQ(f.m_uiPlaneCount, 6u);
    EXPECT_EQ(f.m_uiCornerCount, 8u);
    ExpectVecNear(f.m_aPlanes[VnFrustum::PLANE_NEAR], VnVector4(0.0f, 0.0f, 1.0f, -1.0f));
    ExpectVecNear(f.m_aPlanes[VnFrustum::PLANE_FAR], VnVector4(0.0f, 0.0f, -1.0f, 10.0f));
    const float h = 0.70710677f;
    ExpectVecNear(f.m_aPlanes[VnFrustum::PLANE_LEFT], VnVector4(h, 0.0f, h, 0.0f));
    ExpectVecNear(f.m_aPlanes[VnFrustum::PLANE_RIGHT], VnVector4(-h, 0.0f, h, 0.0f));
    ExpectVecNear(f.m_aPlanes[VnFrustum::PLANE_TOP], VnVector4(0.0f, -h, h, 0.0f));
    ExpectVecNear(f.m_aPlanes[VnFrustum::PLANE_BOTTOM], VnVector4(0.0f, h, h, 0.0f));

    EXPECT_EQ(f.ContainsPoint(VnVector4(0.0f, 0.0f, 5.0f)), 1);
    const VnVector4 aOutside[] = {{0, 0, 0.5f}, {0, 0, 11}, {6, 0, 5}, {-6, 0, 5}, {0, 6, 5}, {0, -6, 5}};
    for (const VnVector4& p : aOutside) EXPECT_EQ(f.ContainsPoint(p), 0) << p.x << " " << p.y << " " << p.z;

    // The box is that of the corners alone.
    EXPECT_EQ(f.m_Bounds.m_vMin, VnVector4(-10.0f, -10.0f, 1.0f, 0.0f));
    EXPECT_EQ(f.m_Bounds.m_vMax, VnVector4(10.0f, 10.0f, 10.0f, 0.0f));
    EXPECT_EQ(f.m_Bounds.m_vMin2, f.m_Bounds.m_vMin);
    EXPECT_EQ(f.m_Bounds.m_vMax2, f.m_Bounds.m_vMax);
}

TEST(Frustum, ClosedVolumeFollowsTheCameraTransform)
{
    VnMatrix44 world;
    world.SetRotationEuler(0.0f, 90.0f, 0.0f); // local +Z becomes world -X
    world.vTran.Set(100.0f, 0.0f, 0.0f, 1.0f);
    const VnFrustum f = MakeClosed(world);
    EXPECT_EQ(f.ContainsPoint(VnVector4(95.0f, 0.0f, 0.0f)), 1);
    EXPECT_EQ(f.ContainsPoint(VnVector4(105.0f, 0.0f, 0.0f)), 0);
    EXPECT_EQ(f.ContainsPoint(VnVector4(99.5f, 0.0f, 0.0f)), 0); // before the near plane

    // A box the planes see: in front, straddling, behind.
    VnAabb box;
    box.Set(VnVector4(94.0f, -1.0f, -1.0f), VnVector4(96.0f, 1.0f, 1.0f));
    EXPECT_NE(box.ClassifyPlanes(f.m_uiPlaneCount, f.m_aPlanes), 0);
    box.Set(VnVector4(101.0f, -1.0f, -1.0f), VnVector4(103.0f, 1.0f, 1.0f));
    EXPECT_EQ(box.ClassifyPlanes(f.m_uiPlaneCount, f.m_aPlanes), 0);
}

TEST(Frustum, ClosedVolumeOfAMirroredCameraStillPointsInwards)
{
    // A mirror's camera: its X axis turned round (determinant -1), so the
    // corners wind the other way; the planes must still face the inside.
    VnMatrix44 world = VnMatrix44::MakeIdentity();
    world.vRowX.Set(-1.0f, 0.0f, 0.0f, 0.0f);
    const VnFrustum f = MakeClosed(world);
    ExpectVecNear(f.m_aPlanes[VnFrustum::PLANE_NEAR], VnVector4(0.0f, 0.0f, 1.0f, -1.0f));
    ExpectVecNear(f.m_aPlanes[VnFrustum::PLANE_FAR], VnVector4(0.0f, 0.0f, -1.0f, 10.0f));
    EXPECT_EQ(f.ContainsPoint(VnVector4(0.0f, 0.0f, 5.0f)), 1);
    EXPECT_EQ(f.ContainsPoint(VnVector4(4.9f, -4.9f, 5.0f)), 1);
    const VnVector4 aOutside[] = {{0, 0, 0.5f}, {0, 0, 11}, {6, 0, 5}, {-6, 0, 5}, {0, 6, 5}, {0, -6, 5}};
    for (const VnVector4& p : aOutside) EXPECT_EQ(f.ContainsPoint(p), 0) << p.x << " " << p.y << " " << p.z;
}

TEST(Frustum, DegenerateClosedFaceGetsTheFallbackPlane)
{
    VnFrustum f;
    VnBuildFrustumCorners(f.m_aCorners, VnVector4(1.0f, 1.0f, 1.0f), VnVector4(10.0f, 10.0f, 10.0f), 0, nullptr);
    f.m_aCorners[1] = f.m_aCorners[0]; // plane 0 loses an edge
    f.m_iClosed = 1;
    f.UpdatePlanes();
    EXPECT_EQ(f.m_aPlanes[0], VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
}

TEST(Frustum, OpenVolumeHasOnePlanePerEdge)
{
    VnFrustum f;
    f.Reset();
    f.m_vEye.Set(0.0f, 0.0f, 0.0f, 7.0f);
    const VnVector4 aPortal[4] = {{-1, -1, 5, 0}, {-1, 1, 5, 0}, {1, 1, 5, 0}, {1, -1, 5, 0}};
    for (int i = 0; i < 4; ++i) f.m_aCorners[i] = aPortal[i];
    f.m_uiCornerCount = 4;
    f.UpdatePlanes();
    EXPECT_EQ(f.m_uiPlaneCount, 4u);
    EXPECT_EQ(f.m_vEye.w, 0.0f);
    EXPECT_EQ(f.ContainsPoint(VnVector4(0.0f, 0.0f, 20.0f)), 1);
    EXPECT_EQ(f.ContainsPoint(VnVector4(0.5f, -0.5f, 5.0f)), 1);
    EXPECT_EQ(f.ContainsPoint(VnVector4(3.0f, 0.0f, 5.0f)), 0);
    EXPECT_EQ(f.ContainsPoint(VnVector4(0.0f, -3.0f, 5.0f)), 0);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(f.m_aPlanes[i].Length3(), 1.0f, kTol);
        EXPECT_NEAR(f.m_aPlanes[i].w, 0.0f, kTol); // every plane passes through the eye
    }
    // The box reaches 1000 units from the eye along each corner direction.
    const float fReach = 1000.0f / std::sqrt(27.0f);
    EXPECT_NEAR(f.m_Bounds.m_vMax.x, fReach, 1e-3f);
    EXPECT_NEAR(f.m_Bounds.m_vMin.y, -fReach, 1e-3f);
    EXPECT_NEAR(f.m_Bounds.m_vMax.z, 5.0f * fReach, 1e-2f);
    EXPECT_EQ(f.m_Bounds.m_vMin.z, 0.0f); // the eye itself

    f.m_uiCornerCount = 0;
    f.UpdatePlanes();
    EXPECT_EQ(f.m_uiPlaneCount, 0u);
    EXPECT_EQ(f.m_Bounds.m_vMin, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(f.m_Bounds.m_vMax, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST(Frustum, OpenVolumeDegenerateEdgeExcludesNothing)
{
    VnFrustum f;
    const VnVector4 aPortal[4] = {{-1, -1, 5, 0}, {-1, 1, 5, 0}, {-1, 1, 5, 0}, {1, -1, 5, 0}}; // repeated corner
    for (int i = 0; i < 4; ++i) f.m_aCorners[i] = aPortal[i];
    f.m_uiCornerCount = 4;
    f.UpdatePlanes();
    ASSERT_EQ(f.m_uiPlaneCount, 4u);
    EXPECT_EQ(f.m_aPlanes[1], VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    for (uint32_t i = 0; i < 4; ++i) {
        for (float fV : {f.m_aPlanes[i].x, f.m_aPlanes[i].y, f.m_aPlanes[i].z, f.m_aPlanes[i].w})
            EXPECT_TRUE(std::isfinite(fV));
    }
    EXPECT_EQ(f.ContainsPoint(VnVector4(-0.5f, 0.0f, 10.0f)), 1);
}

TEST(Frustum, OpenVolumeWithTooManyCornersIsBounded)
{
    VnTestLogCapture log;
    VnFrustum f;
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * 0.785398f;
        f.m_aCorners[i].Set(std::cos(a), std::sin(a), 5.0f, 0.0f);
    }
    f.m_uiCornerCount = 12;
    f.UpdatePlanes();
    const std::vector<std::string> lines = log.GetLines();
    EXPECT_EQ(f.m_uiCornerCount, 8u);
    EXPECT_EQ(f.m_uiPlaneCount, 8u);
    EXPECT_EQ(lines.size(), 1u);
}

TEST(Frustum, ResetAndCopy)
{
    VnFrustum f = MakeClosed(VnMatrix44::MakeIdentity());
    f.m_aCorners[3].w = 5.0f;
    f.m_vEye.w = 6.0f;
    f.m_Bounds.m_vMax.w = 7.0f;

    const VnFrustum copy(f);
    EXPECT_EQ(copy.m_uiPlaneCount, 6u);
    EXPECT_EQ(copy.m_iClosed, 1);
    EXPECT_EQ(copy.m_aPlanes[5], f.m_aPlanes[5]);
    EXPECT_EQ(copy.m_aCorners[3].w, 0.0f);
    EXPECT_EQ(copy.m_vEye.w, 0.0f);
    EXPECT_EQ(copy.m_Bounds.m_vMax.w, 0.0f);
    EXPECT_EQ(copy.m_Bounds.m_vMax.x, 10.0f);

    VnFrustum assigned;
    assigned = f;
    EXPECT_EQ(assigned.m_aPlanes[4], f.m_aPlanes[4]);
    EXPECT_EQ(assigned.m_aCorners[3].w, 0.0f);

    const VnVector4 vPlane2 = f.m_aPlanes[2];
    const VnVector4 vCorner = f.m_aCorners[6];
    f.Reset();
    EXPECT_EQ(f.m_uiPlaneCount, 0u);
    EXPECT_EQ(f.m_uiCornerCount, 0u);
    EXPECT_EQ(f.m_iClosed, 0);
    EXPECT_EQ(f.m_aPlanes[0], VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(f.m_aPlanes[2], vPlane2); // the rest is kept
    EXPECT_EQ(f.m_aCorners[6], vCorner);
    EXPECT_EQ(f.m_Bounds.m_vMin, VnVector4(1000000.0f, 1000000.0f, 1000000.0f, 0.0f));
    EXPECT_EQ(f.m_Bounds.m_vMax2, VnVector4(-1000000.0f, -1000000.0f, -1000000.0f, 0.0f));
}

TEST(Frustum, ClipSegment)
{
    const VnFrustum f = MakeClosed(VnMatrix44::MakeIdentity());
    VnVector4 s(9, 9, 9, 9), e(9, 9, 9, 9);

    // Wholly outside one plane: dropped, outputs untouched.
    EXPECT_EQ(f.ClipSegment(VnVector4(20.0f, 0.0f, 5.0f), VnVector4(30.0f, 0.0f, 5.0f), s, e), 0);
    EXPECT_EQ(s, VnVector4(9, 9, 9, 9));

    // Crossing the near plane: starts on it.
    ASSERT_EQ(f.ClipSegment(VnVector4(0.0f, 0.0f, 0.0f, 1.0f), VnVector4(0.0f, 0.0f, 5.0f, 1.0f), s, e), 1);
    ExpectVecNear(s, VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    ExpectVecNear(e, VnVector4(0.0f, 0.0f, 5.0f, 0.0f));

    // Through the whole volume: clipped at both ends.
    ASSERT_EQ(f.ClipSegment(VnVector4(0.0f, 0.0f, 20.0f), VnVector4(0.0f, 0.0f, -20.0f), s, e), 1);
    ExpectVecNear(s, VnVector4(0.0f, 0.0f, 10.0f, 0.0f));
    ExpectVecNear(e, VnVector4(0.0f, 0.0f, 1.0f, 0.0f));

    // Across a side plane.
    ASSERT_EQ(f.ClipSegment(VnVector4(0.0f, 0.0f, 5.0f), VnVector4(20.0f, 0.0f, 5.0f), s, e), 1);
    ExpectVecNear(e, VnVector4(5.0f, 0.0f, 5.0f, 0.0f), 1e-4f);

    // No planes: unchanged, w cleared.
    VnFrustum none;
    ASSERT_EQ(none.ClipSegment(VnVector4(1.0f, 2.0f, 3.0f, 1.0f), VnVector4(4.0f, 5.0f, 6.0f, 1.0f), s, e), 1);
    EXPECT_EQ(s, VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_EQ(e, VnVector4(4.0f, 5.0f, 6.0f, 0.0f));
}

// Viewport parts off the top-left corner, each corner by hand: image x from
// vx to vx + w is local x from 1 - 2vx down to 1 - 2(vx + w) (local +X on the
// left), image y from vy to vy + h local y from 1 - 2vy down to 1 - 2(vy + h).
TEST(FrustumCorners, ViewportPartsAwayFromTheCorner)
{
    struct Case
    {
        VnVector4 vViewport; // x, y, width, height
        float fLeft, fRight; // local x of corners 0 and 2
        float fBottom, fTop; // local y of corners 0 and 2
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, -1.0f, 0.0f, -1.0f, 0.0f},  // the bottom-right quarter
        {{0.25f, 0.5f, 0.25f, 0.5f}, 0.0f, 0.5f, -1.0f, 0.0f}, // a narrow strip in the lower half
        {{0.5f, 0.0f, 0.25f, 0.25f}, -0.5f, 0.0f, 0.5f, 1.0f}, // a sixteenth at the top
    };
    for (const Case& c : cases) {
        VnVector4 a[8];
        VnBuildFrustumCorners(a, VnVector4(1.0f, 1.0f, 1.0f), VnVector4(2.0f, 2.0f, 2.0f), 1, &c.vViewport);
        EXPECT_EQ(a[0], VnVector4(2.0f * c.fLeft, 2.0f * c.fBottom, 2.0f, 0.0f))
            << c.vViewport.x << " " << c.vViewport.y;
        EXPECT_EQ(a[2], VnVector4(2.0f * c.fRight, 2.0f * c.fTop, 2.0f, 0.0f)) << c.vViewport.x << " " << c.vViewport.y;
        EXPECT_EQ(a[4], VnVector4(c.fLeft, c.fBottom, 1.0f, 0.0f)) << c.vViewport.x << " " << c.vViewport.y;
        EXPECT_EQ(a[6], VnVector4(c.fRight, c.fTop, 1.0f, 0.0f)) << c.vViewport.x << " " << c.vViewport.y;
    }
}

// A near face exactly a millimetre across is kept as given; only a smaller
// one is replaced by the millimetre cube.
TEST(FrustumCorners, ANearFaceOfExactlyAMillimetreIsKept)
{
    VnVector4 a[8];
    VnBuildFrustumCorners(a, VnVector4(0.001f, 0.002f, 0.003f), VnVector4(10.0f, 10.0f, 10.0f), 0, nullptr);
    EXPECT_EQ(a[4], VnVector4(-0.001f, -0.002f, 0.003f, 0.0f));
    EXPECT_EQ(a[6], VnVector4(0.001f, 0.002f, 0.003f, 0.0f));
}
