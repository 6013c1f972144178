// Segment queries: the hit record's rules, convex casts, mesh triangles from
// one or both sides, compound children, lists, and bad segments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "tests/physics/test_physics_util.h"
#include "tests/support/engine/VnTestMaths.h"

namespace
{
// One upward-facing triangle over x 0..2, z 0..2 at y 0, its mesh and an object.
struct QueryScene : ::testing::Test
{
    VnNodeRef ref;
    VnCollObject_Mesh* mesh = nullptr;
    VnSurfaceWords words{0, 0x80};
    CollisionQuery world;
    std::unique_ptr<VnSgRigidBodyNode> ground, box;

    void SetUp() override
    {
        mesh = VnTestMeshOf(VnTestFloorTriangle(2.0f), words, ref);
        ASSERT_NE(mesh, nullptr);
        ground = std::make_unique<VnSgRigidBodyNode>();
        ground->SetShape(new VnCollMeshShape(mesh));
        ground->SetWorldTransform(VnTestTranslation(10, 0, 0)); // the triangle spans x 10..12
        ground->SetStatic(true);
        box = std::make_unique<VnSgRigidBodyNode>();
        box->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        box->SetWorldTransform(VnTestTranslation(0, 0, 0));
        world.AddObject(ground.get());
        world.AddObject(box.get());
    }
};
} // namespace

TEST_F(QueryScene, RayCastFindsTheNearestHitAndKeepsNearerRecords)
{
    VnRayHit hit;
    VnVector4 from(-5, 0.1f, 0.2f), delta(10, 0, 0);
    ASSERT_EQ(world.RayCast(&hit, &from, &delta, 0xFFFFFFFF, 0xFFFFFFFF, 0), 1);
    EXPECT_NEAR(hit.m_fFraction, 0.45f, 1e-4f); // box face at x -0.5
    EXPECT_NEAR(hit.m_vNormal.x, -1.0f, 1e-2f); // the cast stops within its tolerance of the face
    EXPECT_NEAR(hit.m_vPoint.x, -0.5f, 1e-3f);
    EXPECT_EQ(hit.m_pObject, box.get());
    EXPECT_EQ(hit.m_pTriangle, nullptr);

    // A record that already holds a nearer hit is left alone.
    VnRayHit nearer;
    nearer.m_fFraction = 0.1f;
    EXPECT_EQ(world.RayCast(&nearer, &from, &delta, 0xFFFFFFFF, 0xFFFFFFFF, 0), 0);
    EXPECT_EQ(nearer.m_fFraction, 0.1f);
    EXPECT_EQ(nearer.m_pObject, nullptr);

    // The category mask selects by group.
    VnRayHit none;
    EXPECT_EQ(world.RayCast(&none, &from, &delta, 2, 0xFFFFFFFF, 0), 0);
    EXPECT_FALSE(none.HasHit());

    // A box just beyond the segment's end is no hit (the cast's fraction would exceed 1).
    VnRayHit beyond;
    VnVector4 from2(-5, 0.2f, 0), delta2(4.45f, 0, 0);
    EXPECT_EQ(world.RayCast(&beyond, &from2, &delta2, 0xFFFFFFFF, 0xFFFFFFFF, 0), 0);
}

TEST_F(QueryScene, MeshTrianglesFromOneOrBothSides)
{
    VnVector4 down_from(10.5f, 1, 0.5f), down(0, -2, 0);
    VnVector4 up_from(10.5f, -1, 0.5f), up(0, 2, 0);
    struct Case
    {
        const char* what;
        VnVector4* from;
        VnVector4* delta;
        int32_t bTwoSided;
        uint32_t uiSurfaceMask;
        bool bHit;
    };
    Case cases[] = {
        {"from above", &down_from, &down, 0, 0xFFFFFFFF, true},
        {"from below, one-sided", &up_from, &up, 0, 0xFFFFFFFF, false},
        {"from below, two-sided", &up_from, &up, 1, 0xFFFFFFFF, true},
        {"surface mask misses", &down_from, &down, 0, 0x100, false},
    };
    for (const Case& c : cases) {
        VnRayHit hit;
        EXPECT_EQ(world.RayCast(&hit, c.from, c.delta, 0xFFFFFFFF, c.uiSurfaceMask, c.bTwoSided), c.bHit ? 1 : 0)
            << c.what;
        if (!c.bHit) continue;
        EXPECT_FLOAT_EQ(hit.m_fFraction, 0.5f) << c.what;
        EXPECT_EQ(hit.m_pObject, ground.get());
        EXPECT_EQ(hit.m_pTriangle, &mesh->GetTriangle(0));
        EXPECT_FLOAT_EQ(hit.m_vPoint.x, 10.5f);
        EXPECT_FLOAT_EQ(hit.m_vNormal.y, 1.0f);
    }
    // A segment ending exactly on the triangle meets it at its end (a strut's ray whose reach is the height
    // of the ground); one ending a centimetre short does not.
    for (const float fLength : {1.0f, 0.99f}) {
        VnRayHit end;
        VnVector4 to(0, -fLength, 0);
        EXPECT_EQ(world.RayCast(&end, &down_from, &to, 0xFFFFFFFF, 0xFFFFFFFF, 0), fLength == 1.0f ? 1 : 0) << fLength;
        if (fLength != 1.0f) continue;
        EXPECT_EQ(end.m_fFraction, 1.0f);
        EXPECT_EQ(end.m_pTriangle, &mesh->GetTriangle(0));
        EXPECT_EQ(end.m_vPoint.y, 0.0f);
    }
    // A segment of zero length never hits a triangle.
    VnRayHit hit;
    VnVector4 on(10.5f, 0, 0.5f), zero(0, 0, 0);
    EXPECT_EQ(world.RayTestObject(&hit, ground.get(), &on, &zero), 0);
}

TEST_F(QueryScene, CompoundChildrenAndLists)
{
    // A compound whose child box sits 3 m up and whose other child is the mesh, one-sided.
    auto* compound = new VnCompoundShape();
    compound->AddChild(VnTestTranslation(0, 3, 0), new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    compound->AddChild(VnTestTranslation(0, 0, 0), new VnCollMeshShape(mesh));
    VnSgRigidBodyNode c;
    c.SetShape(compound);
    c.SetWorldTransform(VnTestTranslation(20, 0, 0));
    const VnMatrix44 before = c.worldTransform;

    VnRayHit hit;
    VnVector4 from(20, 10, 0), delta(0, -10, 0);
    ASSERT_EQ(world.RayTestObject(&hit, &c, &from, &delta), 1);
    EXPECT_NEAR(hit.m_fFraction, 0.65f, 1e-4f); // top of the child box at y 3.5
    EXPECT_EQ(hit.m_pObject, &c);
    EXPECT_EQ(c.worldTransform, before);
    EXPECT_EQ(c.activeShape, nullptr);

    // The mesh child is one-sided even for a two-sided record.
    VnRayHit below;
    below.m_bTwoSided = 1;
    VnVector4 upFrom(20.5f, -1, 0.5f), up(0, 1.5f, 0);
    EXPECT_EQ(world.RayTestObject(&below, &c, &upFrom, &up), 0);

    // Lists: a record that already holds a hit answers 1 even when nothing listed is hit.
    VnCollisionObject* objects[] = {box.get(), &c};
    VnCollisionObjectList list{objects, 2};
    VnRayHit held;
    held.m_fFraction = 0.3f;
    VnVector4 away(100, 100, 100), dir(1, 0, 0);
    EXPECT_EQ(world.RayTestObjectList(&held, &list, &away, &dir), 1);
    EXPECT_EQ(world.RayTestObjectList(&held, nullptr, &away, &dir), 0);
    VnRayHit fresh;
    EXPECT_EQ(world.RayTestObjectList(&fresh, &list, &from, &delta), 1);
    EXPECT_EQ(fresh.m_pObject, &c);
}

TEST_F(QueryScene, BadSegmentsHitNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    VnVector4 froms[] = {{nan, 0, 0}, {0, 0, 0}, {-5, 0, 0}};
    VnVector4 deltas[] = {{1, 0, 0}, {inf, 0, 0}, {nan, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        VnRayHit hit;
        EXPECT_EQ(world.RayCast(&hit, &froms[i], &deltas[i], 0xFFFFFFFF, 0xFFFFFFFF, 1), 0) << i;
        EXPECT_EQ(world.RayTestObject(&hit, box.get(), &froms[i], &deltas[i]), 0) << i;
        EXPECT_FALSE(hit.HasHit());
    }
}

TEST(SegmentBox, OutcodeTest)
{
    VnAabb box;
    box.Set(VnVector4(-1, -1, -1), VnVector4(1, 1, 1));
    struct Case
    {
        VnVector4 from, delta;
        bool bMeets;
    };
    const Case cases[] = {
        {{-5, 0, 0}, {10, 0, 0}, true},  // straight through
        {{-5, 2, 0}, {10, 0, 0}, false}, // above
        {{-5, -5, 0}, {3, 3, 0}, false}, // stops short of the corner
        {{-5, -5, 0}, {5, 5, 0}, true},  // ends at the centre
        {{0, 0, 0}, {0, 0, 0}, true},    // a point inside
        {{-3, 0, 0}, {2, 0, 0}, true},   // ends exactly on the face
    };
    for (const Case& c : cases) EXPECT_EQ(VnSegmentMeetsBox(c.from, c.delta, box), c.bMeets);
}
