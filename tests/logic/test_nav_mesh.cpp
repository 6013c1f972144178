// Navigation mesh cells: links across shared edges in either vertex order,
// link distances, passability under masks, clearances near the boundary,
// closures counted per cell, and meshes that only serve the visibility display.
#include <gtest/gtest.h>

#include "logic/navigation/VnNavMesh.h"
#include "tests/support/engine/VnTestNavMesh.h"

namespace
{
// Square (i, j) of an n-wide grid: its lower and upper triangle.
int32_t Lower(uint32_t n, uint32_t i, uint32_t j) { return static_cast<int32_t>(2 * (j * n + i)); }
int32_t Upper(uint32_t n, uint32_t i, uint32_t j) { return Lower(n, i, j) + 1; }

void ExpectLinks(const VnResNavMesh& mesh, int32_t iCell, int32_t a, int32_t b, int32_t c)
{
    const VnNavCell& cell = mesh.GetCells()[iCell];
    EXPECT_EQ(cell.links[0], a) << "cell " << iCell;
    EXPECT_EQ(cell.links[1], b) << "cell " << iCell;
    EXPECT_EQ(cell.links[2], c) << "cell " << iCell;
}
} // namespace

TEST(NavMeshCells, ASharedEdgeLinksInEitherVertexOrder)
{
    VnTestNavMesh m;
    m.vertices.assign(10, VnVector4(0, 0, 0));
    m.vertices[1].Set(0, 0, 3);
    m.vertices[2].Set(0, 0, -3);
    m.vertices[9].Set(3, 0, 0);
    m.surfaces = {{0, 0x80}};
    m.triangles = {{{4, 1, 9}, 0}, {{9, 2, 4}, 0}}; // edges (9, 4) and (4, 9)
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    ExpectLinks(*mesh, 0, 1, -1, -1);
    ExpectLinks(*mesh, 1, 0, -1, -1);
    // Centroids use a factor a little below a third: (0.99999896, 0, +-0.99999896).
    EXPECT_NEAR(mesh->GetCells()[0].centroid.x, 0.99999896f, 2e-7f);
    EXPECT_NEAR(mesh->GetCells()[1].centroid.z, -0.99999896f, 2e-7f);
    EXPECT_NEAR(mesh->GetCells()[0].linkDistances[0], 1.9999979f, 3e-7f);
    EXPECT_EQ(mesh->GetCells()[0].linkDistances[1], 0.0f);
    EXPECT_NEAR(mesh->CellDistance(0, 1), 1.9999979f - 0.0001f, 3e-7f);
    EXPECT_EQ(mesh->CellDistance(1, 1), 0.0f);
    EXPECT_EQ(mesh->GetCells()[0].normal, VnVector4(0, 1, 0, 0));
    // A point as near one centroid as the other finds the first cell.
    EXPECT_EQ(mesh->FindNearestCell(VnVector4(1, 5, 0)), 0);
    EXPECT_EQ(mesh->FindNearestCell(VnVector4(1, 5, -0.01f)), 1);
}

TEST(NavMeshCells, PassabilityFollowsTheMaskAndMissingSurfaces)
{
    VnTestNavMesh m;
    m.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}};
    m.surfaces = {{0, 0x80}, {0, 0x100}};
    m.triangles = {{{0, 1, 2}, 0}, {{1, 3, 2}, 1}, {{2, 3, 4}, -1}};
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    struct Case
    {
        int32_t cell;
        uint32_t mask;
        int impassable;
    } cases[] = {
        {-1, 0xFFFFFFFF, 1}, {3, 0xFFFFFFFF, 1}, {0, 0xEE80, 0}, {1, 0xEE80, 1},
        {1, 0xFFFFFFFF, 0},  {1, 0x100, 0},      {2, 0x1, 0},    {2, 0xEE80, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mesh->IsCellImpassable(c.cell, c.mask), c.impassable) << c.cell << " " << c.mask;
    // Cell 1 (walls) lies between the other two.
    EXPECT_EQ(mesh->IsEnclosed(0, 0xEE80), 1);
    EXPECT_EQ(mesh->IsEnclosed(1, 0xEE80), 0);
    EXPECT_EQ(mesh->IsEnclosed(0, 0xFFFFFFFF), 0);
    EXPECT_EQ(mesh->FindNearestCell(VnVector4(1.9f, 5, 0.2f)), 2);
}

TEST(NavMeshCells, ClearanceIsZeroNearTheBoundaryAndTheNearestWallCentroidInside)
{
    VnTestNavMesh m = VnTestNavMesh::Grid(8, 8, 1.0f);
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetCellCount(), 128u);
    // The ring of boundary squares is within two links of an empty slot.
    for (uint32_t k = 0; k < 8; ++k)
        for (int32_t c : {Lower(8, 0, k), Upper(8, 7, k), Lower(8, k, 0), Upper(8, k, 7), Upper(8, 0, k)}) {
            EXPECT_EQ(mesh->GetCellClearance(c), 0.0f) << c;
            EXPECT_EQ(mesh->IsNearImpassable(c, VN_NAV_WALKABLE_MASK), 1) << c;
        }
    EXPECT_EQ(mesh->IsNearImpassable(Lower(8, 1, 1), VN_NAV_WALKABLE_MASK), 0);
    // Lower triangle of square (3, 3): its corner (3, 3) is sqrt(50/9) from the
    // centroid (8/3, 2/3) of the upper triangle of square (2, 0).
    EXPECT_NEAR(mesh->GetCellClearance(Lower(8, 3, 3)), 2.3570226f, 1e-5f);
    EXPECT_NEAR(mesh->ComputeClearance(Lower(8, 3, 3), VN_NAV_WALKABLE_MASK), 2.3570226f, 1e-5f);
    // Lower triangle of square (1, 1): its corner (1, 1) is sqrt(2) / 3 from the
    // centroid (2/3, 2/3) of the upper triangle of square (0, 0).
    EXPECT_NEAR(mesh->GetCellClearance(Lower(8, 1, 1)), 0.4714045f, 1e-5f);
}

// What a step costs an actor: its link's length times 1, plus ((0.4 - c) /
// 0.4 x 4) squared where the clearance c is 0.4 or less, plus 2 on ground
// marked 0x200, 0x400 or 0x800. A cell by the boundary (clearance 0) costs
// 17 times its length; the lower triangle of square (1, 1) of a grid of
// half-metre squares, sqrt(2) / 6 = 0.2357023 from a wall centroid, costs
// 1 + 1.6429774^2 = 3.699375; one far from walls 1.
TEST(NavMeshCells, AnActorsStepCostsMoreNearWallsAndOnMarkedGround)
{
    const struct
    {
        float fSize;
        uint32_t uiFlags;
        uint32_t i, j; // the square, its lower triangle
        float fFactor;
    } cases[] = {
        {1.0f, 0x80, 0, 0, 17.0f},  {1.0f, 0x80, 3, 3, 1.0f},   {0.5f, 0x80, 1, 1, 3.699375f},
        {1.0f, 0x280, 0, 0, 19.0f}, {1.0f, 0x280, 3, 3, 3.0f},  {1.0f, 0x480, 3, 3, 3.0f},
        {1.0f, 0x880, 3, 3, 3.0f},  {1.0f, 0x2080, 3, 3, 1.0f}, {0.5f, 0xA80, 1, 1, 5.699375f},
    };
    for (const auto& c : cases) {
        VnTestNavMesh m = VnTestNavMesh::Grid(8, 8, c.fSize);
        m.surfaces[0] = VnSurfaceWords{0, c.uiFlags};
        VnResNavMesh* mesh = m.Build();
        ASSERT_NE(mesh, nullptr);
        const int32_t iCell = Lower(8, c.i, c.j);
        const char* what = c.fSize == 1.0f ? "unit squares" : "half-metre squares";
        EXPECT_NEAR(VnNavActorCostFactor(mesh, iCell), c.fFactor, 1e-4f) << what << " " << c.uiFlags << " " << c.i;
        const VnNavCell& cell = mesh->GetCells()[iCell];
        for (int s = 0; s < 3; ++s) {
            if (cell.links[s] == -1) continue;
            EXPECT_NEAR(VnNavActorCost(mesh, iCell, s, VN_NAV_WALKABLE_MASK), cell.linkDistances[s] * c.fFactor,
                        1e-4f * c.fFactor)
                << what << " slot " << s;
        }
    }
}

TEST(NavMeshCells, ClosuresCountAndRelinkOnlyOpenNeighbours)
{
    VnTestNavMesh m = VnTestNavMesh::Grid(4, 4, 1.0f);
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    const int32_t a = Lower(4, 2, 2), b = Upper(4, 2, 2);
    const VnNavCell before = mesh->GetCells()[a];
    const VnNavCell neighbour = mesh->GetCells()[b];

    mesh->CloseCell(a);
    mesh->CloseCell(a);
    mesh->ReopenCell(a);
    EXPECT_EQ(mesh->IsCellClosed(a), 1);
    ExpectLinks(*mesh, a, -1, -1, -1);
    for (int s = 0; s < 3; ++s) EXPECT_NE(mesh->GetCells()[b].links[s], a);

    mesh->CloseCell(b);
    mesh->ReopenCell(a);
    EXPECT_EQ(mesh->IsCellClosed(a), 0);
    // Every neighbour but the closed one is linked again, in its old slot.
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(mesh->GetCells()[a].links[s], before.links[s] == b ? -1 : before.links[s]) << s;
    mesh->ReopenCell(b);
    ExpectLinks(*mesh, a, before.links[0], before.links[1], before.links[2]);
    ExpectLinks(*mesh, b, neighbour.links[0], neighbour.links[1], neighbour.links[2]);

    mesh->CloseCell(a);
    mesh->CloseCell(b);
    mesh->ReopenAllCells();
    EXPECT_EQ(mesh->IsCellClosed(a) + mesh->IsCellClosed(b), 0);
    ExpectLinks(*mesh, a, before.links[0], before.links[1], before.links[2]);
}

TEST(NavMeshCells, DegenerateAndDuplicateTrianglesStayConsistent)
{
    VnTestNavMesh m;
    m.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
    m.surfaces = {{0, 0x80}};
    // Cell 0 names a vertex twice; cells 1 and 2 cover the same three vertices.
    m.triangles = {{{0, 1, 1}, 0}, {{1, 3, 2}, 0}, {{2, 1, 3}, 0}};
    VnResNavMesh* mesh = m.Build();
    ASSERT_NE(mesh, nullptr);
    ExpectLinks(*mesh, 0, -1, -1, -1);
    ExpectLinks(*mesh, 1, 2, 2, 2);
    mesh->CloseCell(1);
    ExpectLinks(*mesh, 2, -1, -1, -1);
    mesh->ReopenCell(1);
    ExpectLinks(*mesh, 2, 1, 1, 1);
}

TEST(NavMeshCells, VisibilityDisplayMeshesAndEmptyMeshesHaveNoCells)
{
    VnTestNavMesh pvs = VnTestNavMesh::Grid(2, 2, 1.0f);
    VnResNavMesh* mesh = pvs.Build("Room_vn_pvs_3");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetCells(), nullptr);
    EXPECT_EQ(mesh->FindNearestCell(VnVector4(0, 0, 0)), -1);

    VnTestNavMesh empty;
    VnResNavMesh* none = empty.Build();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->FindNearestCell(VnVector4(0, 0, 0)), -1);
    std::vector<int32_t> out{7};
    FindPathAStar(0, 0, none, out, VN_NAV_WALKABLE_MASK, &VnNavActorCost);
    EXPECT_EQ(out, std::vector<int32_t>{7});
}
