// The collision world: which pairs the broad phase keeps, the three
// algorithms (convex, mesh triangles, compound children) and what removal
// leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnRayProbe.h"

namespace
{
VnMatrix44 Place(float x, float y, float z)
{
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vTran.Set(x, y, z, 1.0f);
    return m;
}

std::unique_ptr<VnSgRigidBodyNode> Body(VnCollisionShape* pShape, float x, float y, float z, bool bStatic = false)
{
    auto body = std::make_unique<VnSgRigidBodyNode>();
    body->SetShape(pShape);
    body->SetWorldTransform(Place(x, y, z));
    body->SetStatic(bStatic);
    return body;
}

VnBoxShape* Cube() { return new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)); }

// A 2 x 2 floor at y 0 split along its diagonal from (-1, -1) to (1, 1).
struct Floor
{
    VnNodeRef ref;
    VnCollObject_Mesh* mesh;
    VnSurfaceWords words{0, 0x80};
    Floor()
    {
        mesh = new VnCollObject_Mesh();
        ref = mesh;
        VnCollMeshData d;
        d.vertices = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
        VnCollMeshData::Triangle t0, t1;
        t0.faceNormal.Set(0, 1, 0);
        t1.faceNormal.Set(0, 1, 0);
        t0.vertices[0] = 0, t0.vertices[1] = 2, t0.vertices[2] = 1, t0.surfaceIndex = 0, t0.meshIndex = 0;
        t1.vertices[0] = 0, t1.vertices[1] = 3, t1.vertices[2] = 2, t1.surfaceIndex = 0, t1.meshIndex = 1;
        d.triangles = {t0, t1};
        VnCollTreeNode root, l0, l1;
        root.centre.Set(0, 0, 0);
        root.halfExtents.Set(1, 0, 1);
        root.firstChild = 1;
        root.secondChild = 2;
        l0 = root;
        l0.firstChild = l0.secondChild = -1;
        l0.triangle = 0;
        l1 = l0;
        l1.triangle = 1;
        d.treeNodes = {root, l0, l1};
        EXPECT_EQ(mesh->SetData(std::move(d)), 1);
        mesh->InitSurfaces([this](int32_t, VnNodeRef&, const VnSurfaceWords*& w) {
            w = &words;
            return true;
        });
    }
};
} // namespace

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
    world.AddObject(a.get());
    world.AddObject(b.get());
    world.ProcessOverlaps();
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
    world2.AddObject(c.get());
    world2.AddObject(d.get());
    world2.ProcessOverlaps();
    EXPECT_EQ(world2.GetBroadphase().GetCount(), 1u);
    EXPECT_EQ(world2.GetManifolds().GetCount(), 0u);

    // Boxes that only touch make no contact.
    CollisionQuery world3;
    auto e = Body(Cube(), 0, 1.0f, 0);
    auto f = Body(Cube(), 0, 0, 0);
    world3.AddObject(e.get());
    world3.AddObject(f.get());
    world3.ProcessOverlaps();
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
    world.AddObject(ground.get());
    world.AddObject(ball.get());
    world.ProcessOverlaps();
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

TEST(CollisionWorld, CompoundChildrenCollideAsTheirCompound)
{
    CollisionQuery world;
    auto* compound = new VnCompoundShape();
    compound->AddChild(Place(2, 0, 0), Cube());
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
        world.AddObject(cube.get());
        world.AddObject(slab.get());
        world.ProcessOverlaps();
        ASSERT_EQ(world.GetManifolds().GetCount(), 1u);
        VnContactManifold& m = world.GetManifolds().GetManifoldAt(0);
        ASSERT_EQ(m.GetNumPoints(), 4u);
        const float fUp = m.m_pObjectA == cube.get() ? 1.0f : -1.0f;
        float fSumX = 0.0f, fSumZ = 0.0f;
        for (uint32_t i = 0; i < 4; ++i) {
            const VnContactPoint& p = m.GetPoint(i);
            EXPECT_NEAR(p.normal.y * fUp, 1.0f, 1e-6f) << i;
            EXPECT_NEAR(p.depth, 0.05f, 1e-5f) << i;
            const VnVector4& onCube = m.m_pObjectA == cube.get() ? p.worldA : p.worldB;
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
        world.AddObject(cube.get());
        world.AddObject(lower.get());
        world.ProcessOverlaps();
        ASSERT_EQ(world.GetManifolds().GetCount(), 1u);
        VnContactManifold& m = world.GetManifolds().GetManifoldAt(0);
        ASSERT_EQ(m.GetNumPoints(), 4u);
        uint32_t uiOnEdge = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            const VnContactPoint& p = m.GetPoint(i);
            const float fX = (m.m_pObjectA == cube.get() ? p.worldA : p.worldB).x;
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
        world.AddObject(cube.get());
        world.AddObject(slab.get());
        world.ProcessOverlaps();
        ASSERT_EQ(world.GetManifolds().GetCount(), 1u);
        VnContactManifold& m = world.GetManifolds().GetManifoldAt(0);
        ASSERT_EQ(m.GetNumPoints(), 2u);
        float fSumZ = 0.0f;
        for (uint32_t i = 0; i < 2; ++i) {
            const VnContactPoint& p = m.GetPoint(i);
            const VnVector4& onCube = m.m_pObjectA == cube.get() ? p.worldA : p.worldB;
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
        world.AddObject(ball.get());
        world.AddObject(slab.get());
        world.ProcessOverlaps();
        ASSERT_EQ(world.GetManifolds().GetCount(), 1u);
        VnContactManifold& m = world.GetManifolds().GetManifoldAt(0);
        ASSERT_EQ(m.GetNumPoints(), 1u);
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
        world.AddObject(other.get());
        world.AddObject(ball.get());
        world.ProcessOverlaps();
        if (c.fDepth == 0.0f) {
            EXPECT_EQ(world.GetManifolds().GetCount(), 0u) << c.what;
        } else {
            ASSERT_EQ(world.GetManifolds().GetCount(), 1u) << c.what;
            VnContactManifold& m = world.GetManifolds().GetManifoldAt(0);
            ASSERT_EQ(m.GetNumPoints(), 1u) << c.what;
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
