// The collision world: which pairs the broad phase keeps, the three
// algorithms (convex, mesh triangles, compound children) and what removal
// leaves behind. Capsules have a file of their own.
#include "tests/physics/narrow_phase_fixture.h"

TEST(CollisionWorld, PairsThatCanNeverTouchAreNotKept)
{
    struct Case
    {
        const char* what;
        bool bStaticA, bStaticB;
        uint32_t uiFlagsA, uiFlagsB; // object flags added or removed
        bool bClearContactsA;
        uint32_t uiExpectedPairs;
    };
    const Case cases[] = {
        {"two dynamic bodies", false, false, 0, 0, false, 1},
        {"one static", true, false, 0, 0, false, 1},
        {"two static", true, true, 0, 0, false, 0},
        {"two navigation bodies", false, false, VN_SAP_NAV_BODY, VN_SAP_NAV_BODY, false, 0},
        {"one navigation body", false, false, VN_SAP_NAV_BODY, 0, false, 1},
        {"without contact generation", false, false, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        CollisionQuery world;
        auto a = Body(Cube(), 0, 0, 0, c.bStaticA);
        auto b = Body(Cube(), 0.9f, 0, 0, c.bStaticB);
        a->m_uiObjectFlags |= c.uiFlagsA;
        b->m_uiObjectFlags |= c.uiFlagsB;
        if (c.bClearContactsA) a->m_uiObjectFlags &= ~VN_SAP_CONTACTS;
        world.AddObject(a.get());
        world.AddObject(b.get());
        EXPECT_EQ(world.GetBroadphase().GetCount(), c.uiExpectedPairs) << c.what;
    }
}

TEST(CollisionWorld, ConvexContactsAndTheirThresholds)
{
    CollisionQuery world;
    auto a = Body(Cube(), 0, 0.95f, 0);
    auto b = Body(Cube(), 0, 0, 0);
    Collide(world, a.get(), b.get());
    ASSERT_EQ(world.GetManifolds().GetCount(), 1u);
    VnContactManifold& m = world.GetManifolds().GetManifoldAt(0);
    ASSERT_GE(m.GetNumPoints(), 1u);
    const VnContactPoint& p = m.GetPoint(0);
    // The normal points from the manifold's B towards its A: up when A is the upper box.
    const float fUp = m.m_pObjectA == a.get() ? 1.0f : -1.0f;
    EXPECT_NEAR(p.normal.y, fUp, 1e-4f);
    EXPECT_NEAR(p.depth, 0.05f, 1e-4f);

    // Masks that exclude each other keep the broad-phase pair but make no manifold.
    CollisionQuery world2;
    auto c = Body(Cube(), 0, 0.95f, 0);
    auto d = Body(Cube(), 0, 0, 0);
    c->shape->collisionGroup = 2;
    c->shape->collisionMask = 2;
    Collide(world2, c.get(), d.get());
    EXPECT_EQ(world2.GetBroadphase().GetCount(), 1u);
    EXPECT_EQ(world2.GetManifolds().GetCount(), 0u);

    // Boxes that only touch make no contact.
    CollisionQuery world3;
    auto e = Body(Cube(), 0, 1.0f, 0);
    auto f = Body(Cube(), 0, 0, 0);
    Collide(world3, e.get(), f.get());
    EXPECT_EQ(world3.GetBroadphase().GetCount(), 1u);
    EXPECT_EQ(world3.GetManifolds().GetCount(), 0u);

    // Removing an object takes its pairs and manifolds.
    world.RemoveObject(a.get());
    EXPECT_EQ(world.GetBroadphase().GetCount(), 0u);
    EXPECT_EQ(world.GetManifolds().GetCount(), 0u);
    EXPECT_EQ(a->world, nullptr);
    EXPECT_EQ(a->proxy, -1);
    EXPECT_EQ(world.GetObjects().size(), 1u);
}

TEST(CollisionWorld, ASphereAcrossTwoTrianglesGetsAManifoldForEach)
{
    Floor floor;
    CollisionQuery world;
    auto ground = Body(new VnCollMeshShape(floor.mesh), 0, 0, 0, true);
    auto ball = Body(new VnSphereShape(0.5f), 0, 0.45f, 0);
    Collide(world, ground.get(), ball.get());
    ASSERT_EQ(world.GetManifolds().GetCount(), 2u);
    const VnCollisionTriangle* seen[2] = {nullptr, nullptr};
    for (uint32_t i = 0; i < 2; ++i) {
        const VnOverlapPair& pair = world.GetManifolds().GetPair(i);
        EXPECT_EQ(pair.m_iKey, static_cast<int32_t>(i == 0 ? pair.m_iKey : pair.m_iKey));
        VnContactManifold& m = world.GetManifolds().GetManifoldAt(static_cast<uint32_t>(pair.m_iManifold));
        ASSERT_EQ(m.GetNumPoints(), 1u);
        const VnContactPoint& p = m.GetPoint(0);
        seen[i] = p.triangle;
        // The face normal (up), turned to point from the manifold's B towards its A.
        const float fUp = m.m_pObjectA == ball.get() ? 1.0f : -1.0f;
        EXPECT_FLOAT_EQ(p.normal.y, fUp);
        EXPECT_FLOAT_EQ(p.normal.x, 0.0f);
        EXPECT_NEAR(p.depth, 0.05f, 1e-4f);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(ground->activeShape, nullptr);

    // A shape whose mask lacks bit 0 passes through every mesh.
    ball->shape->collisionMask = ~1u;
    world.GetManifolds().RemoveObjectPairs(ball.get());
    world.ProcessOverlaps();
    EXPECT_EQ(world.GetManifolds().GetCount(), 0u);
}

// A box across a valley's fold (y = 0.05 |x|, cells of 1 m cut along their
// diagonals) touches several triangles; its contacts with the mesh make one
// manifold of its four bottom corners, each with its own triangle and that
// triangle's face normal. The box's bottom is at y 0.02 from x -0.5 to 0.5
// and z -0.2 to 0.8: each corner is 0.025 - 0.02 = 5 mm under its slope
// (the fold's middle is 2 cm under the box and gives nothing), and the
// slopes' normals are (-+0.05, 1, 0) / 1.00125.
TEST(CollisionWorld, ABoxOnAMeshGetsOneManifoldOfItsCornersOnTheirOwnTriangles)
{
    GroundMesh valley(VnTestGridTerrain(4, 1.0f, -2.0f, -2.0f, [](float x, float) { return 0.05f * std::fabs(x); }));
    ASSERT_EQ(valley.iSetData, 1);
    CollisionQuery world;
    auto ground = Body(new VnCollMeshShape(valley.mesh), 0, 0, 0, true);
    auto box = Body(Cube(), 0, 0.52f, 0.3f);
    Collide(world, ground.get(), box.get());
    ASSERT_EQ(world.GetManifolds().GetCount(), 1u);
    VnContactManifold& m =
        world.GetManifolds().GetManifoldAt(static_cast<uint32_t>(world.GetManifolds().GetPair(0).m_iManifold));
    ASSERT_EQ(m.GetNumPoints(), 4u);
    const float fUp = m.m_pObjectA == box.get() ? 1.0f : -1.0f; // from the manifold's B towards its A
    bool corners[2][2] = {{false, false}, {false, false}};
    for (uint32_t i = 0; i < 4; ++i) {
        const VnContactPoint& p = m.GetPoint(i);
        const VnVector4& onBox = On(m, p, box.get());
        const bool bRight = onBox.x > 0.0f, bFar = onBox.z > 0.3f;
        EXPECT_NEAR(onBox.x, bRight ? 0.5f : -0.5f, 1e-4f) << "point " << i;
        EXPECT_NEAR(onBox.z, bFar ? 0.8f : -0.2f, 1e-4f) << "point " << i;
        corners[bRight][bFar] = true;
        EXPECT_NEAR(p.depth, 0.005f / 1.00125f, 1e-4f) << "point " << i;
        EXPECT_NEAR(p.normal.x, fUp * (bRight ? -0.05f : 0.05f) / 1.00125f, 1e-5f) << "point " << i;
        EXPECT_NEAR(p.normal.y, fUp / 1.00125f, 1e-5f) << "point " << i;
        ASSERT_NE(p.triangle, nullptr);
        // Its own triangle: the one under the corner.
        EXPECT_NEAR(p.triangle->faceNormal.x, bRight ? -0.05f / 1.00125f : 0.05f / 1.00125f, 1e-5f) << "point " << i;
    }
    EXPECT_TRUE(corners[0][0] && corners[0][1] && corners[1][0] && corners[1][1]);

    // Lifted 1 cm clear, the box leaves the manifold's points to the
    // refresh, which drops none within 2 cm: nothing new is made.
    box->SetWorldTransform(VnTestTranslation(0, 0.53f, 0.3f));
    world.ProcessOverlaps();
    EXPECT_EQ(world.GetManifolds().GetCount(), 1u);
    EXPECT_EQ(m.GetNumPoints(), 4u);
}

// A box resting on a bump of a grid mesh while some of its corners hover:
// the bump is a point of the manifold, in place of the nearest corner no
// deeper than it. Left out, the box sinks onto the bump unseen and rocks on
// it. Depths in mm; the grid is flat but for the vertices named.
// - "vertex": 1 m cells, the vertex (0, 0) 1.6 up; a 1 m box's bottom at
//   0.7. Its corners (0.5, 0.5) and (-0.5, -0.5) lie over the flat part
//   (0.7 apart), (0.5, -0.5) and (-0.5, 0.5) halfway down the cells'
//   diagonals through the bump (0.8 up, 0.1 deep), the bump 0.9 deep: only
//   0.8 deeper than the deepest corner, but 1.2 deeper than the corners'
//   mean under the middle. The bump is as near to each corner: the first
//   (0.5, 0.5), hovering, gives way.
// - "by a deeper corner": 0.5 m cells, the vertex (-1, -1) 1.6 up and
//   (-0.5, -0.5) 1.5; a 2 m box's bottom at 0.9 (the flat triangles within
//   the box's margin of 1 mm): the corner (-1, -1) 0.7 deep, the bump 0.6
//   (the corners' depths, 0.7 there and -0.9 at the other three, give
//   9/16 0.7 - 7/16 0.9 = 0 under it). The corner is nearest the bump but
//   deeper and stays; of the two hovering corners next nearest, the first,
//   (1, -1), gives way.
// - "fold": 1 m cells, every vertex on the line x = 0 2.0 up (a ridge, the
//   ground 2.0 (1 - |x|) high); a 0.8 m box centred at (0.1, 0.5), its
//   bottom at 1.6. The ridge crosses the face's edges z = 0.1 and 0.9 at
//   x = 0, both 0.4 deep; the corners at x = -0.3 lie 1.4 up (0.2 apart),
//   those at x = 0.5 1.0 up (0.6 apart), so the corners give 0.625 of 2.0
//   (-0.35 deep) under either crossing: each lies 0.75 above them. Both
//   are kept, each in place of its nearest corner, at x = -0.3. With one
//   kept, the face sank onto the other.
// - "low fold": 1 m cells, the vertices on x = 0 1.125 up but (0, 1) 1.205;
//   a 0.8 m box centred at (0, 0.5), its bottom at 0.5. The corners lie
//   0.215 (-0.4, 0.9), 0.223 (0.4, 0.9), 0.175 (-0.4, 0.1) and 0.183
//   (0.4, 0.1) deep; the fold crosses the edge z = 0.9 0.697 deep, 0.478
//   above the corners there, and z = 0.1 0.633 deep, 0.454 above: neither
//   is a bump, nor 1 deeper than the corners, but the first is the deepest
//   point and over 0.3 deeper than every corner: it takes the place of the
//   shallowest, (-0.4, 0.1).
struct BumpCase
{
    const char* name;
    float cell, half, bottom;
    float x, z;                               // the box's centre
    std::vector<std::array<float, 3>> bumps;  // x, z, height
    std::vector<std::array<float, 3>> points; // x, z, depth of the manifold's points on the box
};

TEST(CollisionWorld, ABoxOnAMeshKeepsTheBumpItRestsOnAmongItsCorners)
{
    const BumpCase cases[] = {
        {"vertex",
         1.0f,
         0.5f,
         0.0007f,
         0.0f,
         0.0f,
         {{0, 0, 0.0016f}},
         {{0, 0, 0.0009f}, {0.5f, -0.5f, 0.0001f}, {-0.5f, 0.5f, 0.0001f}, {-0.5f, -0.5f, -0.0007f}}},
        {"by a deeper corner",
         0.5f,
         1.0f,
         0.0009f,
         0.0f,
         0.0f,
         {{-1, -1, 0.0016f}, {-0.5f, -0.5f, 0.0015f}},
         {{-1, -1, 0.0007f}, {-0.5f, -0.5f, 0.0006f}, {1, 1, -0.0009f}, {-1, 1, -0.0009f}}},
        {"fold",
         1.0f,
         0.4f,
         0.0016f,
         0.1f,
         0.5f,
         {{0, -2, 0.002f}, {0, -1, 0.002f}, {0, 0, 0.002f}, {0, 1, 0.002f}, {0, 2, 0.002f}},
         {{0, 0.1f, 0.0004f}, {0, 0.9f, 0.0004f}, {0.5f, 0.1f, -0.0006f}, {0.5f, 0.9f, -0.0006f}}},
        {"low fold",
         1.0f,
         0.4f,
         0.0005f,
         0.0f,
         0.5f,
         {{0, -2, 0.001125f}, {0, -1, 0.001125f}, {0, 0, 0.001125f}, {0, 1, 0.001205f}, {0, 2, 0.001125f}},
         {{0, 0.9f, 0.000697f}, {-0.4f, 0.9f, 0.000215f}, {0.4f, 0.9f, 0.000223f}, {0.4f, 0.1f, 0.000183f}}},
    };
    for (const BumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int iSide = static_cast<int>(4.0f / c.cell);
        GroundMesh grid(VnTestGridTerrain(iSide, c.cell, -2.0f, -2.0f, [&c](float x, float z) {
            for (const auto& b : c.bumps)
                if (x == b[0] && z == b[1]) return b[2];
            return 0.0f;
        }));
        ASSERT_EQ(grid.iSetData, 1);
        CollisionQuery world;
        auto ground = Body(new VnCollMeshShape(grid.mesh), 0, 0, 0, true);
        auto box = Body(new VnBoxShape(VnVector4(c.half, c.half, c.half)), c.x, c.half + c.bottom, c.z);
        Collide(world, ground.get(), box.get());
        ASSERT_EQ(world.GetManifolds().GetCount(), 1u);
        VnContactManifold& m =
            world.GetManifolds().GetManifoldAt(static_cast<uint32_t>(world.GetManifolds().GetPair(0).m_iManifold));
        ASSERT_EQ(m.GetNumPoints(), 4u);
        for (const auto& want : c.points) {
            int iFound = 0;
            for (uint32_t i = 0; i < 4; ++i) {
                const VnContactPoint& p = m.GetPoint(i);
                const VnVector4& onBox = On(m, p, box.get());
                if (std::fabs(onBox.x - want[0]) > 1e-4f || std::fabs(onBox.z - want[1]) > 1e-4f) continue;
                ++iFound;
                EXPECT_NEAR(p.depth, want[2], 1e-5f) << "at " << want[0] << ", " << want[1];
            }
            EXPECT_EQ(iFound, 1) << "at " << want[0] << ", " << want[1];
        }
    }
}

TEST(CollisionWorld, CompoundChildrenCollideAsTheirCompound)
{
    CollisionQuery world;
    auto* compound = new VnCompoundShape();
    compound->AddChild(VnTestTranslation(2, 0, 0), Cube());
    auto c = Body(compound, 0, 0, 0);
    auto box = Body(Cube(), 2.9f, 0, 0);
    world.AddObject(c.get());
    world.AddObject(box.get());
    const VnMatrix44 before = c->worldTransform;
    world.ProcessOverlaps();
    ASSERT_EQ(world.GetManifolds().GetCount(), 1u);
    VnContactManifold& m = world.GetManifolds().GetManifoldAt(0);
    EXPECT_TRUE((m.m_pObjectA == c.get() && m.m_pObjectB == box.get()) ||
                (m.m_pObjectA == box.get() && m.m_pObjectB == c.get()));
    ASSERT_GE(m.GetNumPoints(), 1u);
    EXPECT_NEAR(m.GetPoint(0).depth, 0.1f, 1e-4f);
    EXPECT_NEAR(std::fabs(m.GetPoint(0).normal.x), 1.0f, 1e-4f);
    EXPECT_EQ(c->worldTransform, before);
    EXPECT_EQ(c->activeShape, nullptr);
    EXPECT_EQ(compound->GetChild(0).m_pShape->owner, nullptr);
    // The compound's box is its own again.
    EXPECT_NEAR(compound->GetWorldBox().m_vMin.x, 1.499f, 1e-5f); // the child box with its margin
}

TEST(CollisionWorld, RayProbesKeepTheirOverlapsToThemselves)
{
    CollisionQuery world;
    auto body = Body(Cube(), 0, 0, 0);
    world.AddObject(body.get());
    VnRayProbe probeA, probeB;
    VnAabb box;
    box.Set(VnVector4(-1, -1, -1), VnVector4(1, 1, 1));
    uint32_t ha = world.GetBroadphase().AddHandle(&box, &probeA);
    uint32_t hb = world.GetBroadphase().AddHandle(&box, &probeB);
    EXPECT_EQ(world.GetBroadphase().GetCount(), 0u);
    EXPECT_EQ(probeA.m_Overlaps.GetCount(), 1u);
    EXPECT_EQ(probeB.m_Overlaps.GetCount(), 1u);
    EXPECT_EQ(probeA.m_Overlaps.GetPair(0).m_pObjectB, body.get());
    box.Set(VnVector4(10, 10, 10), VnVector4(11, 11, 11));
    world.GetBroadphase().UpdateHandle(&box, ha);
    EXPECT_EQ(probeA.m_Overlaps.GetCount(), 0u);
    world.GetBroadphase().RemoveHandle(ha);
    world.GetBroadphase().RemoveHandle(hb);
    EXPECT_EQ(probeB.m_Overlaps.GetCount(), 0u);
}

TEST(CollisionWorld, FacesPressedTogetherMakeTheirWholePatchInOneStep)
{
    // A unit cube sunk 0.05 into a wider box: the cube's four bottom corners,
    // each 0.05 deep, with the normal straight up.
    {
        CollisionQuery world;
        auto cube = Body(Cube(), 0.2f, 0.95f, -0.1f);
        auto slab = Body(new VnBoxShape(VnVector4(3, 0.5f, 3)), 0, 0, 0, true);
        VnContactManifold* pM = nullptr;
        ASSERT_TRUE(CollideToOne(world, cube.get(), slab.get(), 4u, pM));
        VnContactManifold& m = *pM;
        const float fUp = m.m_pObjectA == cube.get() ? 1.0f : -1.0f;
        float fSumX = 0.0f, fSumZ = 0.0f;
        for (uint32_t i = 0; i < 4; ++i) {
            const VnContactPoint& p = m.GetPoint(i);
            EXPECT_NEAR(p.normal.y * fUp, 1.0f, 1e-6f) << i;
            EXPECT_NEAR(p.depth, 0.05f, 1e-5f) << i;
            const VnVector4& onCube = On(m, p, cube.get());
            EXPECT_NEAR(std::fabs(onCube.x - 0.2f), 0.5f, 1e-5f) << i;
            EXPECT_NEAR(std::fabs(onCube.z + 0.1f), 0.5f, 1e-5f) << i;
            EXPECT_NEAR(onCube.y, 0.45f, 1e-5f) << i;
            fSumX += onCube.x;
            fSumZ += onCube.z;
        }
        EXPECT_NEAR(fSumX, 0.8f, 1e-4f);
        EXPECT_NEAR(fSumZ, -0.4f, 1e-4f);
    }
    // Over the edge of the lower box the patch is clipped to it: the cube
    // hangs 0.3 past x = 0.5, so two points lie on that edge.
    {
        CollisionQuery world;
        auto cube = Body(Cube(), 0.3f, 0.95f, 0);
        auto lower = Body(Cube(), 0, 0, 0, true);
        VnContactManifold* pM = nullptr;
        ASSERT_TRUE(CollideToOne(world, cube.get(), lower.get(), 4u, pM));
        VnContactManifold& m = *pM;
        uint32_t uiOnEdge = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            const float fX = On(m, m.GetPoint(i), cube.get()).x;
            EXPECT_GE(fX, -0.2f - 1e-5f);
            EXPECT_LE(fX, 0.5f + 1e-5f);
            if (std::fabs(fX - 0.5f) < 1e-5f) ++uiOnEdge;
        }
        EXPECT_EQ(uiOnEdge, 2u);
    }
    // A cube standing on one edge (turned 45 degrees about z, 0.0071 deep):
    // the edge lies on the floor's face, so its two ends are the points.
    {
        CollisionQuery world;
        auto cube = Body(Cube(), 0, 0.7f, 0);
        VnMatrix44 turned = VnMatrix44::MakeIdentity();
        const float c = std::sqrt(0.5f);
        turned.At(0, 0) = c, turned.At(0, 1) = c, turned.At(1, 0) = -c, turned.At(1, 1) = c;
        turned.vTran.Set(0, 0.7f, 0, 1.0f);
        cube->SetWorldTransform(turned);
        auto slab = Body(new VnBoxShape(VnVector4(3, 0.5f, 3)), 0, -0.5f, 0, true);
        VnContactManifold* pM = nullptr;
        ASSERT_TRUE(CollideToOne(world, cube.get(), slab.get(), 2u, pM));
        VnContactManifold& m = *pM;
        float fSumZ = 0.0f;
        for (uint32_t i = 0; i < 2; ++i) {
            const VnContactPoint& p = m.GetPoint(i);
            const VnVector4& onCube = On(m, p, cube.get());
            EXPECT_NEAR(onCube.x, 0.0f, 1e-5f);
            EXPECT_NEAR(std::fabs(onCube.z), 0.5f, 1e-5f);
            EXPECT_NEAR(p.depth, c - 0.7f, 1e-5f);
            fSumZ += onCube.z;
        }
        EXPECT_NEAR(fSumZ, 0.0f, 1e-5f);
    }
    // A ball sunk 0.02 into the face of a box: one point under its centre, normal straight up.
    {
        CollisionQuery world;
        auto ball = Body(new VnSphereShape(0.5f), 0.3f, 0.48f, 0.1f);
        auto slab = Body(new VnBoxShape(VnVector4(3, 0.5f, 3)), 0, -0.5f, 0, true);
        VnContactManifold* pM = nullptr;
        ASSERT_TRUE(CollideToOne(world, ball.get(), slab.get(), 1u, pM));
        VnContactManifold& m = *pM;
        const VnContactPoint& p = m.GetPoint(0);
        const bool bBallA = m.m_pObjectA == ball.get();
        EXPECT_FLOAT_EQ(p.normal.y, bBallA ? 1.0f : -1.0f);
        EXPECT_NEAR(p.depth, 0.02f, 1e-5f);
        const VnVector4& onBall = bBallA ? p.worldA : p.worldB;
        EXPECT_NEAR(onBall.x, 0.3f, 1e-6f);
        EXPECT_NEAR(onBall.z, 0.1f, 1e-6f);
        EXPECT_NEAR(onBall.y, -0.02f, 1e-6f);
    }
}

// A ball against a ball or a box is worked out directly: depths and normals
// by hand (unit cube at the origin, balls of radius 0.5).
TEST(CollisionWorld, BallContactsAgainstBallsAndBoxes)
{
    struct Case
    {
        const char* what;
        bool bBox;     // the other body is the cube, else a ball at the origin
        float x, y, z; // the ball's centre
        float fDepth;  // 0: no contact
        VnVector4 up;  // unit normal from the other body towards the ball
    };
    const float k = 0.70710678f;
    const Case cases[] = {
        {"on the cube's top face", true, 0.2f, 0.95f, -0.1f, 0.05f, VnVector4(0, 1, 0)},
        {"off its side face", true, -0.98f, 0.1f, 0.0f, 0.02f, VnVector4(-1, 0, 0)},
        // Over the edge at (0.5, 0.5): 0.4 from it along the diagonal.
        {"over an edge", true, 0.5f + 0.4f * k, 0.5f + 0.4f * k, 0.0f, 0.1f, VnVector4(k, k, 0)},
        {"centre inside, near the top", true, 0.1f, 0.4f, 0.0f, 0.6f, VnVector4(0, 1, 0)},
        {"apart from the cube", true, 0.0f, 1.01f, 0.0f, 0.0f, VnVector4(0, 1, 0)},
        {"ball on ball", false, 0.0f, 0.0f, 0.9f, 0.1f, VnVector4(0, 0, 1)},
        {"balls apart", false, 0.6f, 0.8f, 0.0f, 0.0f, VnVector4(0.6f, 0.8f, 0)},
    };
    for (const Case& c : cases) {
        CollisionQuery world;
        auto other = Body(c.bBox ? static_cast<VnCollisionShape*>(Cube()) : new VnSphereShape(0.5f), 0, 0, 0);
        auto ball = Body(new VnSphereShape(0.5f), c.x, c.y, c.z);
        Collide(world, other.get(), ball.get());
        if (c.fDepth == 0.0f) {
            EXPECT_EQ(world.GetManifolds().GetCount(), 0u) << c.what;
        } else {
            VnContactManifold* pM = nullptr;
            ASSERT_TRUE(OnlyManifold(world, 1u, pM)) << c.what;
            VnContactManifold& m = *pM;
            const VnContactPoint& p = m.GetPoint(0);
            const float fSign = m.m_pObjectA == ball.get() ? 1.0f : -1.0f;
            EXPECT_NEAR(p.depth, c.fDepth, 1e-4f) << c.what;
            EXPECT_NEAR(p.normal.x, fSign * c.up.x, 1e-4f) << c.what;
            EXPECT_NEAR(p.normal.y, fSign * c.up.y, 1e-4f) << c.what;
            EXPECT_NEAR(p.normal.z, fSign * c.up.z, 1e-4f) << c.what;
        }
        world.RemoveObject(ball.get());
        world.RemoveObject(other.get());
    }
}
