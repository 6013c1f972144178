// Short segments close to the surface of very large shapes (a floor box
// hundreds or thousands of metres across, a ball or a capsule as big) meet
// it exactly where it is: at the height they start from over their length,
// with the surface's normal, and never at their own start while that lies
// outside the shape.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"

namespace
{
struct LargeCase
{
    const char* what;
    int kind; // 0 box, 1 ball, 2 capsule (axis along x)
    float size;
};

// The shape, its top at y 0 over the origin (its centre size below), and its placement.
std::unique_ptr<VnConvexShape> MakeShape(const LargeCase& c, VnMatrix44& m)
{
    m = VnMatrix44::MakeIdentity();
    m.vTran.Set(0, -c.size, 0, 1);
    if (c.kind == 0) return std::make_unique<VnBoxShape>(VnVector4(c.size, c.size, c.size));
    if (c.kind == 1) return std::make_unique<VnSphereShape>(c.size);
    m.vRowX.Set(0, -1, 0, 0); // the core along x
    m.vRowY.Set(1, 0, 0, 0);
    return std::make_unique<VnCapsuleShape>(c.size, c.size);
}

// The surface's own normal at a point on it: straight up on the box's top,
// away from the centre (the ball) or from the core's line (the capsule).
VnVector4 NormalAt(const LargeCase& c, const VnVector4& p)
{
    const double x = c.kind == 1 ? p.x : 0.0, y = static_cast<double>(p.y) + c.size, z = p.z;
    if (c.kind == 0) return VnVector4(0, 1, 0);
    const double l = std::sqrt(x * x + y * y + z * z);
    return VnVector4(static_cast<float>(x / l), static_cast<float>(y / l), static_cast<float>(z / l));
}

class LargeShapeRays : public ::testing::TestWithParam<LargeCase>
{};
} // namespace

TEST_P(LargeShapeRays, ShortRaysOverTheTopMeetItWhereItIs)
{
    const LargeCase& c = GetParam();
    VnMatrix44 m;
    const std::unique_ptr<VnConvexShape> shape = MakeShape(c, m);
    int iRays = 0;
    for (int ix = -4; ix <= 4; ++ix) {
        for (const float fHeight : {0.05f, 0.2f, 0.6f, 1.5f}) {
            for (const float fTiltDegrees : {0.0f, 10.0f, 29.0f}) {
                const float fTilt = fTiltDegrees * 0.017453292f;
                // 1 m long, down and along z, starting over x = ix x 3 cm.
                const VnVector4 from(0.03f * static_cast<float>(ix), fHeight, 0.0f);
                const VnVector4 delta(0.0f, -std::cos(fTilt), std::sin(fTilt));
                // Over the top of a round shape the surface lies lower by
                // about (x^2 + z^2) / 2r (up to 0.11 mm here): 0.3 mm is allowed them, 0.01 mm the box.
                const double fExpected = fHeight / std::cos(static_cast<double>(fTilt));
                VnRayHit hit;
                const bool bHit = CastRayAgainstConvex(hit, *shape, from, delta, m);
                ++iRays;
                if (fExpected > 1.0) {
                    EXPECT_FALSE(bHit) << "short of the top: " << fHeight << " " << fTiltDegrees;
                    continue;
                }
                ASSERT_TRUE(bHit) << fHeight << " " << fTiltDegrees;
                EXPECT_NEAR(hit.m_fFraction, fExpected, c.kind == 0 ? 1e-5 : 3e-4) << fHeight << " " << fTiltDegrees;
                EXPECT_GT(hit.m_fFraction, 0.0f);
                // Within a hundredth of a degree of the surface's own normal there.
                const VnVector4& n = hit.m_vNormal;
                const VnVector4 e = NormalAt(c, hit.m_vPoint);
                const double cx = static_cast<double>(n.y) * e.z - static_cast<double>(n.z) * e.y;
                const double cy = static_cast<double>(n.z) * e.x - static_cast<double>(n.x) * e.z;
                const double cz = static_cast<double>(n.x) * e.y - static_cast<double>(n.y) * e.x;
                const double fOff = std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), n.Dot3(e)) * 57.29577951308232;
                EXPECT_LT(fOff, 0.01) << fHeight << " " << fTiltDegrees;
            }
        }
    }
    EXPECT_EQ(iRays, 108);
}

TEST_P(LargeShapeRays, ARayStartingInsideHitsAtItsStartFacingBack)
{
    const LargeCase& c = GetParam();
    VnMatrix44 m;
    const std::unique_ptr<VnConvexShape> shape = MakeShape(c, m);
    VnRayHit hit;
    ASSERT_TRUE(CastRayAgainstConvex(hit, *shape, VnVector4(0, -0.05f, 0), VnVector4(0, 1, 0), m));
    EXPECT_EQ(hit.m_fFraction, 0.0f);
    EXPECT_EQ(hit.m_vNormal.y, -1.0f);
    // And one leaving upwards from just above the top meets nothing.
    EXPECT_FALSE(CastRayAgainstConvex(hit, *shape, VnVector4(0, 0.05f, 0), VnVector4(0, 1, 0), m));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeShapeRays,
                         ::testing::Values(LargeCase{"Box300", 0, 300.0f}, LargeCase{"Box500", 0, 500.0f},
                                           LargeCase{"Box3000", 0, 3000.0f}, LargeCase{"Ball500", 1, 500.0f},
                                           LargeCase{"Ball3000", 1, 3000.0f}, LargeCase{"Capsule500", 2, 500.0f}),
                         [](const ::testing::TestParamInfo<LargeCase>& info) { return info.param.what; });
