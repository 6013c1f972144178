// Segments cast at convex shapes come back with the surface's own normal at
// the hit: rays from many directions (up to 75 degrees from head-on) aimed at
// points all over boxes, balls, capsules, cylinders and a hull of sizes from
// a few centimetres to tens of metres, turned and moved away from the
// origin, each against the normal worked out by hand for the point aimed at.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"

namespace
{
// A hull for the test: the octahedron with corners at +-a, +-b, +-c on the
// axes, known to the casts only through its support points.
class OctaHull : public VnConvexShape
{
public:
    OctaHull(float a, float b, float c) : m_a(a), m_b(b), m_c(c) {}
    void ComputeInertia(float, VnVector4& out) const override { out.Set(1, 1, 1); }
    int GetShapeKind() const override { return VN_SHAPE_BOX; } // convex, tested by the cast
    int GetPointCount() const override { return 6; }
    void GetPoint(int i, VnVector4& out) const override
    {
        const float s = (i & 1) ? -1.0f : 1.0f;
        out.Set(i / 2 == 0 ? s * m_a : 0.0f, i / 2 == 1 ? s * m_b : 0.0f, i / 2 == 2 ? s * m_c : 0.0f);
    }
    void GetSupportPoint(const VnVector4& d, VnVector4& out) const override
    {
        VnVector4 best;
        GetPoint(0, best);
        for (int i = 1; i < 6; ++i) {
            VnVector4 p;
            GetPoint(i, p);
            if (p.Dot3(d) > best.Dot3(d)) best = p;
        }
        out = best;
    }
    float m_a, m_b, m_c;
};

struct Target
{
    VnVector4 point;  // on the surface, local frame
    VnVector4 normal; // outward, unit
};

VnVector4 Unit(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return VnVector4(x / l, y / l, z / l);
}

struct NormalCase
{
    const char* what;
    std::function<std::unique_ptr<VnConvexShape>()> make;
    std::function<Target(std::mt19937&)> aim; // a surface point and its normal
    float size;                               // the shape's largest extent
};

std::uniform_real_distribution<float> Range(float a, float b) { return std::uniform_real_distribution<float>(a, b); }

NormalCase BoxCase(const char* what, float hx, float hy, float hz)
{
    return {what, [=] { return std::make_unique<VnBoxShape>(VnVector4(hx, hy, hz)); },
            [=](std::mt19937& rng) {
                // A face, and a point on it at least 2 % of its size from its edges.
                const int k = std::uniform_int_distribution<int>(0, 5)(rng);
                const float s = k < 3 ? 1.0f : -1.0f, h[3] = {hx, hy, hz};
                Target t;
                for (int i = 0; i < 3; ++i) t.point.v[i] = Range(-0.98f, 0.98f)(rng) * h[i];
                t.point.v[k % 3] = s * h[k % 3];
                t.normal.Set(0, 0, 0);
                t.normal.v[k % 3] = s;
                return t;
            },
            2.0f * std::fmax(hx, std::fmax(hy, hz))};
}

NormalCase BallCase(const char* what, float r)
{
    return {what, [=] { return std::make_unique<VnSphereShape>(r); },
            [=](std::mt19937& rng) {
                Target t;
                t.normal = Unit(Range(-1, 1)(rng), Range(-1, 1)(rng), Range(-1, 1)(rng));
                t.point = t.normal * r;
                return t;
            },
            2.0f * r};
}

NormalCase CapsuleCase(const char* what, float r, float h)
{
    return {what, [=] { return std::make_unique<VnCapsuleShape>(r, h); },
            [=](std::mt19937& rng) {
                Target t;
                if (Range(0, 1)(rng) < 0.5f) { // the side
                    const float a = Range(0, 6.2831853f)(rng);
                    t.normal.Set(std::cos(a), 0, std::sin(a));
                    t.point = t.normal * r + VnVector4(0, Range(-h, h)(rng), 0);
                } else { // an end's half ball
                    const float s = Range(0, 1)(rng) < 0.5f ? 1.0f : -1.0f;
                    t.normal = Unit(Range(-1, 1)(rng), s * Range(0.01f, 1)(rng), Range(-1, 1)(rng));
                    t.point = t.normal * r + VnVector4(0, s * h, 0);
                }
                return t;
            },
            2.0f * (r + h)};
}

NormalCase CylinderCase(const char* what, float r, float h)
{
    return {what, [=] { return std::make_unique<VnCylinderShape>(r, h); },
            [=](std::mt19937& rng) {
                Target t;
                const float a = Range(0, 6.2831853f)(rng);
                if (Range(0, 1)(rng) < 0.5f) { // the side, off the rims
                    t.normal.Set(std::cos(a), 0, std::sin(a));
                    t.point = t.normal * r + VnVector4(0, Range(-0.98f, 0.98f)(rng) * h, 0);
                } else { // a cap, off its rim
                    const float s = Range(0, 1)(rng) < 0.5f ? 1.0f : -1.0f, q = Range(0, 0.98f)(rng) * r;
                    t.normal.Set(0, s, 0);
                    t.point.Set(q * std::cos(a), s * h, q * std::sin(a));
                }
                return t;
            },
            2.0f * std::fmax(r, h)};
}

NormalCase HullCase(const char* what, float a, float b, float c)
{
    return {what, [=] { return std::make_unique<OctaHull>(a, b, c); },
            [=](std::mt19937& rng) {
                // A face (one corner on each axis), a point inside it away from its edges.
                const float sx = Range(0, 1)(rng) < 0.5f ? 1.0f : -1.0f, sy = Range(0, 1)(rng) < 0.5f ? 1.0f : -1.0f,
                            sz = Range(0, 1)(rng) < 0.5f ? 1.0f : -1.0f;
                float w0 = Range(0.15f, 1)(rng), w1 = Range(0.15f, 1)(rng), w2 = Range(0.15f, 1)(rng);
                const float sum = w0 + w1 + w2;
                w0 /= sum, w1 /= sum, w2 /= sum;
                Target t;
                t.point.Set(w0 * sx * a, w1 * sy * b, w2 * sz * c);
                t.normal = Unit(sx / a, sy / b, sz / c);
                return t;
            },
            2.0f * std::fmax(a, std::fmax(b, c))};
}

double AngleDegrees(const VnVector4& a, const VnVector4& b)
{
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), ax * bx + ay * by + az * bz) * 57.29577951308232;
}

class RayNormals : public ::testing::TestWithParam<NormalCase>
{};
} // namespace

TEST_P(RayNormals, AreTheSurfacesOwnWithinATenthOfADegree)
{
    const NormalCase& c = GetParam();
    std::unique_ptr<VnConvexShape> shape = c.make();
    std::mt19937 rng(7);
    VnMatrix44 m;
    m.MakeRotationAxis(Unit(0.3f, -0.8f, 0.5f), 0.7f);
    m.vTran.Set(12.0f, -3.0f, 40.0f, 1.0f);
    int iMissed = 0;
    double fWorst = 0.0;
    for (int i = 0; i < 400; ++i) {
        const Target t = c.aim(rng);
        // Up to 75 degrees from head-on.
        const float fTilt = Range(0.0f, 75.0f)(rng) * 0.017453292f;
        VnVector4 side = t.normal.Cross3(Unit(Range(-1, 1)(rng), Range(-1, 1)(rng), Range(-1, 1)(rng)));
        side = side * (1.0f / std::sqrt(side.LengthSq3()));
        const VnVector4 localDir = t.normal * -std::cos(fTilt) + side * std::sin(fTilt);
        VnVector4 point, dir, normal;
        VnTransformPoint(point, t.point, m);
        VnVector3(localDir).TransformNormal(dir, m);
        VnVector3(t.normal).TransformNormal(normal, m);
        const float fReach = 2.0f * c.size + 1.0f;
        const VnVector4 from = point - dir * fReach, delta = dir * (2.0f * fReach);
        VnRayHit hit;
        if (!CastRayAgainstConvex(hit, *shape, from, delta, m)) {
            ++iMissed;
            continue;
        }
        const double fAngle = AngleDegrees(hit.m_vNormal, normal);
        fWorst = std::fmax(fWorst, fAngle);
        EXPECT_LT(fAngle, 0.1) << "ray " << i;
        // The hit is at the point aimed at, within the cast's own stopping
        // distance (on round shapes its 32 steps may stop short by up to
        // a percent of the size along a slanting ray), so the normal is
        // that point's.
        const VnVector4 off = hit.m_vPoint - point;
        EXPECT_LT(std::sqrt(off.LengthSq3()), 0.015f + 0.01f * c.size) << "ray " << i;
        if (HasFailure()) break;
    }
    EXPECT_EQ(iMissed, 0);
    RecordProperty("worst_degrees", std::to_string(fWorst));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RayNormals,
    ::testing::Values(BoxCase("Box10m", 5.0f, 5.0f, 5.0f), BoxCase("BoxFlat", 2.0f, 0.1f, 1.0f),
                      BoxCase("Box4cm", 0.02f, 0.02f, 0.03f), BallCase("Ball05m", 0.25f), BallCase("Ball2cm", 0.01f),
                      BallCase("Ball40m", 20.0f), CapsuleCase("Capsule", 0.3f, 0.6f),
                      CapsuleCase("CapsuleSmall", 0.02f, 0.05f), CapsuleCase("CapsuleLarge", 4.0f, 8.0f),
                      CylinderCase("Cylinder", 0.5f, 1.0f), CylinderCase("CylinderLarge", 6.0f, 2.0f),
                      HullCase("Hull", 0.5f, 0.8f, 0.3f), HullCase("HullSmall", 0.06f, 0.04f, 0.1f),
                      HullCase("HullLarge", 12.0f, 5.0f, 20.0f)),
    [](const ::testing::TestParamInfo<NormalCase>& info) { return info.param.what; });
