// Path search over the navigation mesh: the order among equal keys, routes
// that replace earlier ones, unreachable goals, the same paths as a plain
// search over random meshes, costs and closures, the points made from a chain
// of cells (centroids, edge crossings, straightened stretches, length), the
// cells found under points with segment casts, and segment closest points.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <queue>
#include <random>

#include "logic/navigation/VnNavMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestNavMesh.h"
#include "tests/support/engine/VnTestStandIn.h"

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

// Per cell and link slot, a cost from 0.05 to 3 times the link distance: far
// below the straight line at times, so that keys taken from the open list fall.
std::vector<float> g_randomCosts;
float RandomCost(const VnResNavMesh* pMesh, int32_t iCell, int iSlot, uint32_t)
{
    return pMesh->GetCells()[iCell].linkDistances[iSlot] * g_randomCosts[static_cast<size_t>(iCell) * 3 + iSlot];
}

// The search as its rules read, written plainly (a heap of node keys, a node
// per cell looked up through the cell): the oracle for the search's order.
std::vector<int32_t> PlainSearch(const VnResNavMesh& mesh, int32_t iStart, int32_t iGoal, uint32_t uiMask,
                                 VnNavCostFunction cost)
{
    struct Node
    {
        float g;
        int32_t cell, parent;
        int list; // 0 none, 1 open, 2 closed
    };
    const VnNavCell* pCells = mesh.GetCells();
    const size_t uiCells = mesh.GetCellCount();
    std::vector<Node> nodes;
    std::vector<int32_t> nodeOf(uiCells, -1);
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> open;
    auto push = [&](int32_t iCell, int32_t iParent, float g) {
        nodes.push_back({g, iCell, iParent, 1});
        nodeOf[static_cast<size_t>(iCell)] = static_cast<int32_t>(nodes.size() - 1);
        uint32_t u = std::bit_cast<uint32_t>(g + mesh.CellDistance(iCell, iGoal));
        u = (u & 0x80000000u) ? ~u : (u | 0x80000000u);
        open.push((static_cast<uint64_t>(u) << 32) | static_cast<uint32_t>(nodes.size() - 1));
    };
    push(iStart, -1, 0.0f);
    while (!open.empty()) {
        const int32_t iNode = static_cast<int32_t>(open.top() & 0xFFFFFFFFu);
        open.pop();
        if (nodes[static_cast<size_t>(iNode)].list != 1) continue;
        nodes[static_cast<size_t>(iNode)].list = 0;
        const Node x = nodes[static_cast<size_t>(iNode)];
        if (x.cell == iGoal) {
            std::vector<int32_t> path;
            for (int32_t i = iNode; i != -1; i = nodes[static_cast<size_t>(i)].parent)
                path.insert(path.begin(), nodes[static_cast<size_t>(i)].cell);
            return path;
        }
        if (nodes.size() > uiCells * 256 + 1024) break;
        const bool bEqualReplaces = nodes.size() <= uiCells * 16 + 64;
        const int32_t iParentCell = x.parent == -1 ? -1 : nodes[static_cast<size_t>(x.parent)].cell;
        for (int slot = 0; slot < 3; ++slot) {
            const int32_t n = pCells[x.cell].links[slot];
            if (n == -1 || n == iParentCell) continue;
            const float g = x.g + cost(&mesh, x.cell, slot, uiMask);
            const int32_t iOld = nodeOf[static_cast<size_t>(n)];
            if (iOld != -1 && nodes[static_cast<size_t>(iOld)].list != 0) {
                if (!(bEqualReplaces ? g <= nodes[static_cast<size_t>(iOld)].g
                                     : g < nodes[static_cast<size_t>(iOld)].g))
                    continue;
                nodes[static_cast<size_t>(iOld)].list = 0;
                nodeOf[static_cast<size_t>(n)] = -1;
            }
            if (uiMask != VN_NAV_ANY_SURFACE && mesh.HasSurface(n) && (mesh.GetCellLogicFlags(n) & uiMask) == 0)
                continue;
            push(n, iNode, g);
        }
        nodes[static_cast<size_t>(iNode)].list = 2;
        nodeOf[static_cast<size_t>(x.cell)] = iNode;
    }
    return {};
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

TEST(NavPathSearch, FindsThePathsOfAPlainSearchOverRandomMeshesCostsAndClosures)
{
    // A jittered 30 by 20 grid with a wall (one gap), dear ground (logic
    // flags 0x200), cells without a surface, and cells closed and reopened.
    VnTestNavMesh m = VnTestNavMesh::Grid(30, 20, 1.0f);
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    for (uint32_t j = 1; j < 20; ++j)
        for (uint32_t i = 1; i < 30; ++i) {
            m.vertices[j * 31 + i].x += jitter(random);
            m.vertices[j * 31 + i].z += jitter(random);
        }
    m.surfaces.push_back({0, 0x100});
    m.surfaces.push_back({0, 0x280});
    for (uint32_t j = 0; j < 20; ++j)
        if (j < 8 || j > 9) m.triangles[2 * (j * 30 + 15)].surface = m.triangles[2 * (j * 30 + 15) + 1].surface = 1;
    std::uniform_int_distribution<int32_t> anyCell(0, 1199);
    for (int k = 0; k < 60; ++k) m.triangles[static_cast<size_t>(anyCell(random))].surface = k % 2 ? 2 : -1;
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetCellCount(), 1200u);
    std::vector<int32_t> closed;
    for (int k = 0; k < 40; ++k) {
        closed.push_back(anyCell(random));
        mesh->CloseCell(closed.back());
    }
    for (int k = 0; k < 40; k += 2) mesh->ReopenCell(closed[static_cast<size_t>(k)]);
    g_randomCosts.resize(3600);
    std::uniform_real_distribution<float> factor(0.05f, 3.0f);
    for (float& f : g_randomCosts) f = factor(random);

    int iFound = 0, iNone = 0;
    for (VnNavCostFunction cost : {&VnNavActorCost, &RandomCost})
        for (uint32_t uiMask : {VN_NAV_WALKABLE_MASK, VN_NAV_ANY_SURFACE, 0x100u})
            for (int q = 0; q < 150; ++q) {
                const int32_t a = anyCell(random), b = anyCell(random);
                const std::vector<int32_t> expected = PlainSearch(*mesh, a, b, uiMask, cost);
                std::vector<int32_t> out;
                FindPathAStar(a, b, mesh, out, uiMask, cost);
                ASSERT_EQ(out, expected) << "from " << a << " to " << b << " mask " << uiMask;
                ++(expected.empty() ? iNone : iFound);
            }
    // Both outcomes were compared, many times.
    EXPECT_GT(iFound, 400);
    EXPECT_GT(iNone, 100);
    // Every cell reopened: the search follows the restored links.
    mesh->ReopenAllCells();
    std::vector<int32_t> out;
    FindPathAStar(0, 1199, mesh, out, VN_NAV_ANY_SURFACE, &RandomCost);
    EXPECT_EQ(out, PlainSearch(*mesh, 0, 1199, VN_NAV_ANY_SURFACE, &RandomCost));
    EXPECT_FALSE(out.empty());
}

TEST(NavPathSearch, AGoalNextToTheStartReachedTheLongWayRound)
{
    // A wall across a 60 by 20 grid of 1 m squares, open only in the top
    // row: from the square left of the wall's foot to the square right of it
    // is 2 m straight and about 40 m round, so the keys grow to twenty times
    // and more the first key.
    VnTestNavMesh m = VnTestNavMesh::Grid(60, 20, 1.0f);
    m.surfaces.push_back({0, 0x100});
    for (uint32_t j = 0; j < 19; ++j)
        m.triangles[2 * (j * 60 + 30)].surface = m.triangles[2 * (j * 60 + 30) + 1].surface = 1;
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    const int32_t iStart = 2 * 29, iGoal = 2 * 31;
    for (VnNavCostFunction cost : {&VnNavActorCost, &UnitCost}) {
        std::vector<int32_t> out;
        FindPathAStar(iStart, iGoal, mesh, out, VN_NAV_WALKABLE_MASK, cost);
        EXPECT_EQ(out, PlainSearch(*mesh, iStart, iGoal, VN_NAV_WALKABLE_MASK, cost));
        // Through the gap: a cell of the top row, and at least 2 x 19 rows of cells.
        ASSERT_GE(out.size(), 38u);
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int32_t c) { return c / 120 == 19; }));
    }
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

    // Straightening runs over cells whose normals lie within 0.9 of the
    // stretch's first: the second half of the corridor tilted to a normal of
    // y 0.9 (a cosine of exactly 0.9 with the flat half) is still one
    // stretch; tilted to 0.89 it starts a stretch of its own at the edge
    // x = 2, met by the line from the first centroid at z = 1/3.
    for (const float fUp : {0.9f, 0.89f}) {
        const VnVector4 tilted(0.0f, fUp, std::sqrt(1.0f - fUp * fUp), 0.0f);
        for (int32_t i = 4; i < 8; ++i) mesh->triangles[static_cast<size_t>(i)].faceNormal = tilted;
        mesh->RebuildCells();
        mesh->FindPath(0, 7, path, 7, VN_NAV_WALKABLE_MASK, &UnitCost);
        ASSERT_EQ(path.points.size(), fUp == 0.9f ? 2u : 3u) << fUp;
        ExpectPoint(path.points[0], c, 0, c, "tilted start");
        if (fUp == 0.89f) ExpectPoint(path.points[1], 2.0f, 0, c, "where the tilt starts");
    }
    for (int32_t i = 4; i < 8; ++i) mesh->triangles[static_cast<size_t>(i)].faceNormal = VnVector4(0, 1, 0, 0);
    mesh->RebuildCells();

    // A chain that is not linked keeps its centroids for edge points.
    VnNavPath loose;
    mesh->BuildPathPoints(loose, {0, 5}, 2);
    ASSERT_EQ(loose.points.size(), 3u);
    ExpectPoint(loose.points[1], 2 + 2 * c, 0, 2 * c, "no shared edge");
}

// Two cells over the edge x = 0, z 0..1, so skewed that the line between their centroids, (-1/3, 11/3) to
// (5/3, -4/3), meets x = 0 at z = 17/6, beyond the edge: the edge point is the edge's middle (0, 0, 0.5).
TEST(NavPathPoints, AnEdgeTheLineMissesIsCrossedAtItsMiddle)
{
    VnTestNavMesh m;
    m.vertices = {{0, 0, 0}, {0, 0, 1}, {-1, 0, 10}, {5, 0, -5}};
    m.surfaces = {{0, 0x80}};
    m.triangles = {{{0, 1, 2}, 0}, {{1, 0, 3}, 0}};
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetCells()[0].links[0], 1);
    VnNavPath path;
    mesh->BuildPathPoints(path, {0, 1}, VN_NAV_PATH_EDGE_POINTS);
    ASSERT_EQ(path.points.size(), 3u);
    ExpectPoint(path.points[1], 0.0f, 0.0f, 0.5f, "the edge's middle");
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
    VnTestStandIn standIn(VnPhysicsManager::ms_pInstance, &manager);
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
    standIn.PutBack();
}
