// Capsules in the narrow phase: contacts against boxes, balls, capsules and mesh triangles, agreement
// with the pair detector, a capsule sunk into a floor, and its shape's box and inertia.
#include "tests/physics/narrow_phase_fixture.h"

TEST(CollisionWorld, CapsuleContactsAgainstBoxesBallsAndCapsules)
{
    const float k = 0.70710678f;
    const CapsuleContactCase cases[] = {
        // Standing on the top face: the lower end's ball 0.05 in.
        {"standing on the cube", 0, 1, 0.1f, 1.95f, -0.1f, 0.05f, VnVector4(0, 1, 0), VnVector4(0.1f, 0.45f, -0.1f), 1},
        {"just above it", 0, 1, 0.0f, 2.01f, 0.0f, 0.0f, VnVector4(0, 1, 0), VnVector4(0, 0, 0), 0},
        // Upright beside the side face: the core runs along it 0.48 away, clipped to y = -0.5..0.5.
        {"beside a side face", 0, 1, -0.98f, 0.1f, 0.0f, 0.02f, VnVector4(-1, 0, 0), VnVector4(-0.48f, 0, 0), 2, 0.5f},
        // The lower end 0.4 from the edge at x = y = 0.5, along the diagonal.
        {"over an edge", 0, 1, 0.5f + 0.4f * k, 1.5f + 0.4f * k, 0.0f, 0.1f, VnVector4(k, k, 0),
         VnVector4(0.5f - 0.1f * k, 0.5f - 0.1f * k, 0), 1},
        // The core's lower end 0.3 inside: out through the top, the cheapest way.
        {"core inside the cube", 0, 1, 0.1f, 1.2f, 0.0f, 0.8f, VnVector4(0, 1, 0), VnVector4(0.1f, -0.3f, 0), 1},
        // Lying along z over the top face: the core clipped to z = -0.5..0.5, both ends 0.1 in.
        {"lying on the cube", 0, 2, 0.0f, 0.9f, 0.0f, 0.1f, VnVector4(0, 1, 0), VnVector4(0, 0.4f, -0.5f), 2},
        {"beside a ball", 1, 1, -0.9f, 0.7f, 0.0f, 0.1f, VnVector4(-1, 0, 0), VnVector4(-0.4f, 0, 0), 1},
        {"a ball off its end", 1, 1, 0.0f, -1.95f, 0.0f, 0.05f, VnVector4(0, -1, 0), VnVector4(0, -0.45f, 0), 1},
        // Two cores at right angles, 0.8 apart along x.
        {"across a capsule", 2, 1, 0.8f, 0.0f, 0.5f, 0.2f, VnVector4(1, 0, 0), VnVector4(0.3f, 0, 0.5f), 1},
        {"clear of a capsule", 2, 1, 1.0f, 0.0f, 0.5f, 0.0f, VnVector4(1, 0, 0), VnVector4(0, 0, 0), 0},
        // Parallel cores 0.8 apart: every pair of points across is as near; the first end's is taken.
        {"alongside a capsule", 2, 2, 0.8f, 0.0f, 0.0f, 0.2f, VnVector4(1, 0, 0), VnVector4(0.3f, 0, -1), 1},
    };
    for (const CapsuleContactCase& c : cases) {
        CollisionQuery world;
        VnCollisionShape* pOther = c.iOther == 0   ? static_cast<VnCollisionShape*>(Cube())
                                   : c.iOther == 1 ? static_cast<VnCollisionShape*>(new VnSphereShape(0.5f))
                                                   : new VnCapsuleShape(0.5f, 1.0f);
        auto other = Body(pOther, 0, 0, 0);
        if (c.iOther == 2) other->SetWorldTransform(CoreAlong(2, 0, 0, 0));
        auto capsule = Body(new VnCapsuleShape(0.5f, 1.0f), 0, 0, 0);
        capsule->SetWorldTransform(CoreAlong(c.iAxis, c.x, c.y, c.z));
        Collide(world, other.get(), capsule.get());
        if (c.fDepth == 0.0f) {
            EXPECT_EQ(world.GetManifolds().GetCount(), 0u) << c.what;
        } else {
            VnContactManifold* pM = nullptr;
            ASSERT_TRUE(OnlyManifold(world, c.uiPoints, pM)) << c.what;
            VnContactManifold& m = *pM;
            const bool bCapsuleA = m.m_pObjectA == capsule.get();
            const float fSign = bCapsuleA ? 1.0f : -1.0f;
            for (uint32_t i = 0; i < m.GetNumPoints(); ++i) {
                const VnContactPoint& p = m.GetPoint(i);
                EXPECT_NEAR(p.depth, c.fDepth, 1e-5f) << c.what;
                EXPECT_NEAR(p.normal.x, fSign * c.up.x, 1e-5f) << c.what;
                EXPECT_NEAR(p.normal.y, fSign * c.up.y, 1e-5f) << c.what;
                EXPECT_NEAR(p.normal.z, fSign * c.up.z, 1e-5f) << c.what;
            }
            // The points in any order: one of them is the one worked out.
            float fNearest = 1e9f;
            for (uint32_t i = 0; i < m.GetNumPoints(); ++i) {
                VnVector4 on = bCapsuleA ? m.GetPoint(i).worldA : m.GetPoint(i).worldB;
                if (std::fabs(on.y - c.on.y) <= c.fSpanY) on.y = c.on.y;
                fNearest = std::fmin(fNearest, (on - c.on).Length3());
            }
            EXPECT_LT(fNearest, 1e-5f) << c.what;
        }
        world.RemoveObject(capsule.get());
        world.RemoveObject(other.get());
    }
}

TEST(CollisionWorld, CapsuleContactsAgainstMeshTriangles)
{
    // The floor's triangles: the first where x > z, the second where x < z.
    struct Case
    {
        const char* what;
        int iAxis;
        float x, y, z;
        float fDepths[2]; // per triangle, 0: none
        uint32_t uiPoints[2];
    };
    const Case cases[] = {
        {"standing over the first", 1, 0.6f, 1.45f, 0.0f, {0.05f, 0.0f}, {1, 0}},
        // The lower end 0.45 up and 0.1 * sqrt 2 from the diagonal, sqrt(0.2225) from the second
        // triangle; the manifold measures depth along the face normal: 0.5 * 0.45 / sqrt(0.2225) - 0.45.
        {"standing near the diagonal", 1, 0.3f, 1.45f, 0.1f, {0.05f, 0.0270018f}, {1, 1}},
        // The lower end 0.2 below the floor: out along the face, 0.7.
        // The core passes level with the second triangle, sqrt(0.18) from it: a point, 0 deep along the face.
        {"sunk through the floor", 1, 0.6f, 0.8f, 0.0f, {0.7f, 0.0f}, {1, 1}},
        {"just above the floor", 1, 0.6f, 1.501f, 0.0f, {0.0f, 0.0f}, {0, 0}},
        // Lying along x at z = -0.5: the diagonal cuts the core at x = -0.5.
        {"lying across both", 0, 0.0f, 0.45f, -0.5f, {0.05f, 0.05f}, {2, 2}},
    };
    for (const Case& c : cases) {
        Floor floor;
        CollisionQuery world;
        auto ground = Body(new VnCollMeshShape(floor.mesh), 0, 0, 0, true);
        auto capsule = Body(new VnCapsuleShape(0.5f, 1.0f), 0, 0, 0);
        capsule->SetWorldTransform(CoreAlong(c.iAxis, c.x, c.y, c.z));
        Collide(world, ground.get(), capsule.get());
        const uint32_t uiExpected = (c.uiPoints[0] > 0) + (c.uiPoints[1] > 0);
        ASSERT_EQ(world.GetManifolds().GetCount(), uiExpected) << c.what;
        for (uint32_t i = 0; i < uiExpected; ++i) {
            VnContactManifold& m = world.GetManifolds().GetManifoldAt(i);
            ASSERT_GE(m.GetNumPoints(), 1u) << c.what;
            const int t = m.GetPoint(0).triangle == &floor.mesh->triangles[0] ? 0 : 1;
            EXPECT_EQ(m.GetNumPoints(), c.uiPoints[t]) << c.what << " triangle " << t;
            const float fUp = m.m_pObjectA == capsule.get() ? 1.0f : -1.0f;
            for (uint32_t j = 0; j < m.GetNumPoints(); ++j) {
                EXPECT_NEAR(m.GetPoint(j).depth, c.fDepths[t], 1e-5f) << c.what << " triangle " << t;
                EXPECT_FLOAT_EQ(m.GetPoint(j).normal.y, fUp) << c.what;
            }
            if (c.iAxis == 0) {
                // The clipped ends: x = -0.5 and 1 over the first, -1 and -0.5 over the second.
                float fLo = 9.0f, fHi = -9.0f;
                for (uint32_t j = 0; j < m.GetNumPoints(); ++j) {
                    const float x = (fUp > 0 ? m.GetPoint(j).worldA : m.GetPoint(j).worldB).x;
                    fLo = std::fmin(fLo, x);
                    fHi = std::fmax(fHi, x);
                }
                EXPECT_NEAR(fLo, t == 0 ? -0.5f : -1.0f, 1e-5f) << c.what;
                EXPECT_NEAR(fHi, t == 0 ? 1.0f : -0.5f, 1e-5f) << c.what;
            }
        }
    }
}

TEST(CollisionWorld, CapsuleContactsAgreeWithThePairDetector)
{
    // Capsules at 400 turned poses about a tilted box and a floor triangle:
    // where the direct answer and GJK-EPA both see the shapes meet, the depths
    // agree and the direct push separates them; where either sees them apart,
    // the other finds at most a graze (the solvers' own tolerance).
    Floor floor;
    VnTriangleShape triangle(&floor.mesh->triangles[0]);
    VnBoxShape box(VnVector4(0.5f, 0.3f, 0.7f));
    VnCapsuleShape capsule(0.4f, 0.6f);
    VnMatrix44 tilted = VnTestTranslation(0.1f, -0.2f, 0.05f);
    const float c = 0.8f, s = 0.6f; // about z, then x, by the 3-4-5 angle
    tilted.vRowX.Set(c, s, 0);
    tilted.vRowY.Set(-s * c, c * c, s);
    tilted.vRowZ.Set(s * s, -c * s, c);
    uint32_t uiSeed = 12345u;
    auto next = [&uiSeed]() {
        uiSeed = uiSeed * 1664525u + 1013904223u;
        return static_cast<float>(uiSeed >> 8) / 16777216.0f * 2.0f - 1.0f; // -1..1
    };
    int iMet = 0;
    for (int i = 0; i < 400; ++i) {
        const bool bTriangle = i % 2 == 1;
        // A turn from a random unit quaternion.
        float q[4] = {next(), next(), next(), next()};
        const float fLen = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (!(fLen > 0.1f)) continue;
        for (float& f : q) f /= fLen;
        const float w = q[0], x = q[1], y = q[2], z = q[3];
        VnMatrix44 m = VnTestTranslation(1.2f * next(), bTriangle ? 0.9f * next() : 1.2f * next(), 1.2f * next());
        if (bTriangle) m.vTran.x *= 0.5f, m.vTran.z *= 0.5f;
        m.vRowX.Set(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y));
        m.vRowY.Set(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x));
        m.vRowZ.Set(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
        const VnConvexShape& other = bTriangle ? static_cast<const VnConvexShape&>(triangle) : box;
        const VnMatrix44 mOther = bTriangle ? VnTestTranslation(0, 0, 0) : tilted;
        VnConvexContact direct, gjk;
        const int iDirect = VnCapsulePenetration(capsule, m, other, mOther, direct);
        const bool bGjk = VnConvexPenetration(capsule, m, other, mOther, gjk);
        ASSERT_NE(iDirect, -1) << i;
        if (iDirect == 1 && bGjk) {
            ++iMet;
            EXPECT_NEAR(direct.depth, gjk.depth, 2e-3f) << i;
            // The normal and depth are a way out: a little less and they still meet, a little more and
            // they are apart.
            for (float fMore : {-1e-3f, 1e-3f}) {
                VnMatrix44 moved = m;
                const VnVector4 step = direct.normal * (direct.depth + fMore);
                moved.vTran.Set(m.vTran.x + step.x, m.vTran.y + step.y, m.vTran.z + step.z, 1.0f);
                EXPECT_EQ(VnConvexPenetration(capsule, moved, other, mOther, gjk), fMore < 0.0f) << i;
            }
            EXPECT_NEAR((direct.pointB - direct.pointA).Dot3(direct.normal), direct.depth, 1e-5f) << i;
        } else if (iDirect == 1) {
            EXPECT_LT(direct.depth, 2e-3f) << i;
        } else if (bGjk) {
            EXPECT_LT(gjk.depth, 2e-3f) << i;
        }
    }
    EXPECT_GT(iMet, 100); // the poses do reach both kinds of contact
}

// An upright capsule (radius 0.5, core 2 long) sunk into the middle of a
// large floor triangle is pushed out upwards: from 0.1 deep by the nearest
// points, and with its core through the floor by the nearer way along the
// face (sideways it would have to go 5.5). Its centre 0.25 above the floor
// leaves 1.25 to go up and 1.75 down; with its centre in the floor both ways
// are 1.5 and it goes up. The capsule's deepest point is its lower end's.
TEST(CollisionWorld, ACapsuleSunkIntoAFloorIsPushedBackUp)
{
    GroundMesh ground(VnTestFloorTriangle(20.0f));
    ASSERT_EQ(ground.iSetData, 1);
    const VnTriangleShape triangle(&ground.mesh->triangles[0]);
    const VnCapsuleShape capsule(0.5f, 1.0f);
    const struct
    {
        float y, fDepth, fLowest;
    } cases[] = {{1.4f, 0.1f, -0.1f}, {0.25f, 1.25f, -1.25f}, {0.0f, 1.5f, -1.5f}};
    for (const auto& c : cases) {
        VnConvexContact out;
        ASSERT_EQ(
            VnCapsulePenetration(capsule, VnTestTranslation(5, c.y, 5), triangle, VnTestTranslation(0, 0, 0), out), 1)
            << c.y;
        EXPECT_NEAR(out.depth, c.fDepth, 1e-5f) << c.y;
        EXPECT_NEAR(out.normal.x, 0.0f, 1e-6f) << c.y;
        EXPECT_NEAR(out.normal.y, 1.0f, 1e-6f) << c.y;
        EXPECT_NEAR(out.normal.z, 0.0f, 1e-6f) << c.y;
        EXPECT_NEAR(out.pointA.x, 5.0f, 1e-5f) << c.y;
        EXPECT_NEAR(out.pointA.y, c.fLowest, 1e-5f) << c.y;
        EXPECT_NEAR(out.pointA.z, 5.0f, 1e-5f) << c.y;
    }
}

TEST(CollisionWorld, CapsuleShapeBoxAndInertia)
{
    VnCapsuleShape capsule(0.5f, 1.0f);
    VnAabb box;
    VnMatrix44 lying = CoreAlong(0, 1, 2, 3);
    capsule.ComputeWorldBounds(lying, box);
    // Core along x from 0 to 2, grown by the radius and the 0.001 margin.
    EXPECT_NEAR(box.m_vMin.x, -0.501f, 1e-6f);
    EXPECT_NEAR(box.m_vMax.x, 2.501f, 1e-6f);
    EXPECT_NEAR(box.m_vMin.y, 1.499f, 1e-6f);
    EXPECT_NEAR(box.m_vMax.z, 3.501f, 1e-6f);
    // Mass 1 shared by volume: the cylinder 3/4, the two half balls 1/4.
    // Axis: 3/4 * 0.25 / 2 + 1/4 * 2/5 * 0.25; side: 3/4 * (4/12 + 0.25/4) + 1/4 * (0.1 + 1 + 0.375).
    VnVector4 inertia;
    capsule.ComputeInertia(1.0f, inertia);
    EXPECT_NEAR(inertia.y, 0.11875f, 1e-6f);
    EXPECT_NEAR(inertia.x, 0.665625f, 1e-6f);
    EXPECT_NEAR(inertia.z, 0.665625f, 1e-6f);
    // A transform that is not finite meets nothing.
    VnConvexContact c;
    VnMatrix44 bad = VnTestTranslation(0, std::nanf(""), 0);
    VnBoxShape cube(VnVector4(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(VnCapsulePenetration(capsule, bad, cube, VnTestTranslation(0, 0, 0), c), 0);
}
