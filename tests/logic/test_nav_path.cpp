// Path search over the navigation mesh: the order among equal keys, routes
// that replace earlier ones, unreachable goals, the points made from a chain
// of cells (centroids, edge crossings, straightened stretches, length), the
// cells found under points with segment casts, and segment closest points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "logic/navigation/VnNavMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestNavMesh.h"

namespace
{
float UnitCost(const VnResNavMesh*, int32_t, int, uint32_t) { return 1.0f; }
// As UnitCost, but leaving cell 0 through its second link costs 1.5.
float DearSecondLink(const VnResNavMesh*, int32_t iCell, int iSlot, uint32_t)
{
    return iCell == 0 && iSlot == 1 ? 1.5f : 1.0f;
}

// A square (-1..1 by -1..1) cut into four triangles around its centre: cell 0
// (bottom) links cell 1 (right) in slot 0 and cell 3 (left) in slot 1; cell 2
// (top) lies opposite, as far from 1 as from 3.
VnTestNavMesh Diamond()
{
    VnTestNavMesh m;
    m.vertices = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 0, 0}};
    m.surfaces = {{0, 0x80}};
    m.triangles = {{{0, 4, 1}, 0}, {{1, 4, 2}, 0}, {{2, 4, 3}, 0}, {{3, 4, 0}, 0}};
    return m;
}

void ExpectPoint(const VnVector4& p, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(p.x, x, 1e-5f) << what;
    EXPECT_NEAR(p.y, y, 1e-5f) << what;
    EXPECT_NEAR(p.z, z, 1e-5f) << what;
}
} // namespace

TEST(NavPathSearch, EqualKeysGoInInsertionOrderAndEqualRoutesReplaceEarlierOnes)
{
    VnTestNavMesh m = Diamond();
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetCells()[0].links[0], 1);
    ASSERT_EQ(mesh->GetCells()[0].links[1], 3);
    // Cells 1 and 3 have equal keys: 1 goes first and reaches 2 at cost 2; 3
    // then reaches 2 at the same cost and takes its place.
    std::vector<int32_t> out;
    FindPathAStar(0, 2, mesh, out, VN_NAV_WALKABLE_MASK, &UnitCost);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 3, 2}));
    // A dearer step into 3 leaves the route through 1.
    FindPathAStar(0, 2, mesh, out, VN_NAV_WALKABLE_MASK, &DearSecondLink);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 1, 2}));
}

TEST(NavPathSearch, UnreachableGoalsAndBadCellsLeaveThePathAlone)
{
    VnTestNavMesh m = VnTestNavMesh::Grid(4, 1, 1.0f);
    m.surfaces.push_back({0, 0x100}); // outside the walkable mask
    m.triangles[3].surface = 1;
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    std::vector<int32_t> out{42};
    FindPathAStar(0, 7, mesh, out, VN_NAV_WALKABLE_MASK, &VnNavActorCost);
    EXPECT_EQ(out, std::vector<int32_t>{42});
    FindPathAStar(0, 8, mesh, out, VN_NAV_WALKABLE_MASK, &UnitCost);
    FindPathAStar(-1, 2, mesh, out, VN_NAV_WALKABLE_MASK, &UnitCost);
    EXPECT_EQ(out, std::vector<int32_t>{42});
    // Any surface: the wall cell is crossed.
    FindPathAStar(0, 7, mesh, out, VN_NAV_ANY_SURFACE, &UnitCost);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // A closed cell cuts the corridor.
    mesh->CloseCell(4);
    out = {42};
    FindPathAStar(0, 7, mesh, out, VN_NAV_ANY_SURFACE, &UnitCost);
    EXPECT_EQ(out, std::vector<int32_t>{42});
}

TEST(NavPathPoints, CentroidsEdgeCrossingsAndStraightenedStretches)
{
    // A corridor of four unit squares: cells 0..7 in a chain.
    VnTestNavMesh m = VnTestNavMesh::Grid(4, 1, 1.0f);
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    const float c = 1.0f / 3.0f;

    VnNavPath path;
    path.length = 99.0f;
    mesh->FindPath(5, 5, path, 7, VN_NAV_WALKABLE_MASK, &UnitCost);
    ASSERT_EQ(path.points.size(), 1u);
    ExpectPoint(path.points[0], 2 + 2 * c, 0, 2 * c, "start equals goal");
    EXPECT_EQ(path.length, 99.0f); // no length for a single point

    mesh->FindPath(0, 1, path, 0, VN_NAV_WALKABLE_MASK, &UnitCost);
    ASSERT_EQ(path.points.size(), 3u);
    ExpectPoint(path.points[0], c, 0, c, "neighbours");
    ExpectPoint(path.points[1], 2 * c, 0, 2 * c, "neighbours");
    ExpectPoint(path.points[2], 2 * c, 0, 2 * c, "neighbours");

    mesh->FindPath(0, 7, path, 2, VN_NAV_WALKABLE_MASK, &UnitCost);
    EXPECT_EQ(mesh->GetScratch()->cellPath, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(path.points.size(), 9u);
    ExpectPoint(path.points[1], 0.5f, 0, 0.5f, "diagonal crossed on the line x = z");
    // From (0.5, 0.5) towards (4/3, 1/3), the edge x = 1 is met at z = 0.4.
    ExpectPoint(path.points[2], 1.0f, 0, 0.4f, "edge x = 1");
    EXPECT_EQ(path.points[7], path.points[8]);

    // Straightened: the line from the first centroid keeps touching every
    // cell, so only its crossing of the last diagonal (x + z = 4, at 10/11 of
    // the way to (11/3, 2/3)) is kept.
    mesh->FindPath(0, 7, path, 7, VN_NAV_WALKABLE_MASK, &UnitCost);
    ASSERT_EQ(path.points.size(), 2u);
    ExpectPoint(path.points[0], c, 0, c, "straightened start");
    ExpectPoint(path.points[1], 111.0f / 33.0f, 0, 21.0f / 33.0f, "straightened end");
    EXPECT_NEAR(path.length, 3.045416f, 1e-4f);

    // A chain that is not linked keeps its centroids for edge points.
    VnNavPath loose;
    mesh->BuildPathPoints(loose, {0, 5}, 2);
    ASSERT_EQ(loose.points.size(), 3u);
    ExpectPoint(loose.points[1], 2 + 2 * c, 0, 2 * c, "no shared edge");
}

TEST(NavPathPoints, SegmentClosestPoints)
{
    struct Case
    {
        VnVector4 s0, s1, t0, t1, onS, onT;
        int touch;
    } cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0}, 1}, // crossing
        {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, {0, 0, 0}, {0, 1, 0}, 0},  // parallel
        {{0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, {1, 0, 0}, {3, 0, 0}, 0}, // end to middle
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 5, 0}, {1, 0, 0}, {1, 0, 0}, 1},  // meeting ends
        {{0, 0, 0}, {0, 0, 0}, {-1, 2, 0}, {1, 2, 0}, {0, 0, 0}, {0, 2, 0}, 0}, // a point
    };
    for (const Case& k : cases) {
        VnVector4 a, b;
        EXPECT_EQ(VnSegmentClosestPoints(k.s0, k.s1, k.t0, k.t1, a, b), k.touch);
        ExpectPoint(a, k.onS.x, k.onS.y, k.onS.z, "on s");
        ExpectPoint(b, k.onT.x, k.onT.y, k.onT.z, "on t");
    }
}

TEST(NavPathSearch, PointsFindTheirCellsWithCastsAgainstTheMeshBody)
{
    VnPhysicsManager manager;
    VnManagerBase* pSaved = VnPhysicsManager::ms_pInstance;
    VnPhysicsManager::ms_pInstance = &manager;
    VnTestNavMesh m = VnTestNavMesh::Grid(4, 1, 1.0f);
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    VnTestNavMesh other = VnTestNavMesh::Grid(1, 1, 1.0f, 0.0f);
    other.vertices = {{10, 0, 0}, {11, 0, 0}, {10, 0, 1}, {11, 0, 1}};
    ASSERT_NE(other.Build(), nullptr);

    auto bodyOwner = std::make_unique<VnSgRigidBodyNode>(VnSgRigidBodyNode::NavigationBody{});
    VnSgRigidBodyNode* body = bodyOwner.get();
    body->SetShape(new VnCollMeshShape(mesh));
    body->SetWorldTransform(VnMatrix44::MakeIdentity());
    body->SetStatic(true);
    manager.AddStaticBody(body);
    auto otherOwner = std::make_unique<VnSgRigidBodyNode>(VnSgRigidBodyNode::NavigationBody{});
    VnSgRigidBodyNode* otherBody = otherOwner.get();
    otherBody->SetShape(new VnCollMeshShape(other.mesh));
    otherBody->SetWorldTransform(VnMatrix44::MakeIdentity());
    otherBody->SetStatic(true);
    manager.AddStaticBody(otherBody);

    VnNavPath path;
    mesh->FindPathBetweenPoints(VnVector4(0.3f, 0.3f, 0.4f), VnVector4(3.7f, 0.3f, 0.8f), path, 0, nullptr, 0xFFFFFFFF,
                                VN_NAV_WALKABLE_MASK, &VnNavActorCost);
    EXPECT_EQ(mesh->GetScratch()->cellPath, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(path.points.size(), 9u);

    struct Case
    {
        const char* what;
        VnVector4 from, to;
        VnVector4 probe;
    } misses[] = {
        {"start above nothing", {-5, 0.3f, 0.5f}, {3.7f, 0.3f, 0.8f}, {0, -1, 0}},
        {"goal too far above", {0.3f, 0.3f, 0.4f}, {3.7f, 0.6f, 0.8f}, {0, -1, 0}},
        {"goal on another mesh", {0.3f, 0.3f, 0.4f}, {10.5f, 0.3f, 0.2f}, {0, -1, 0}},
        {"probe from below", {0.3f, -0.3f, 0.4f}, {3.7f, -0.3f, 0.8f}, {0, 1, 0}},
    };
    for (const Case& c : misses) {
        VnNavPath untouched;
        untouched.points = {VnVector4(7, 7, 7)};
        mesh->FindPathBetweenPoints(c.from, c.to, untouched, 0, &c.probe, 0xFFFFFFFF, VN_NAV_WALKABLE_MASK,
                                    &VnNavActorCost);
        EXPECT_EQ(untouched.points.size(), 1u) << c.what;
    }
    // A longer probe reaches the goal from higher up.
    VnVector4 tall(0, -2, 0);
    mesh->FindPathBetweenPoints(VnVector4(0.3f, 0.3f, 0.4f), VnVector4(3.7f, 0.6f, 0.8f), path, 0, &tall, 0xFFFFFFFF,
                                VN_NAV_WALKABLE_MASK, &VnNavActorCost);
    EXPECT_EQ(path.points.size(), 9u);

    manager.RemoveBody(body);
    manager.RemoveBody(otherBody);
    VnPhysicsManager::ms_pInstance = pSaved;
}
