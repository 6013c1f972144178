// The navigation-mesh writer against the layout page (docs/formats.md,
// "Navigation meshes") with the words that differ from a collision mesh typed
// by hand, and a written corridor loaded by the engine: its cells, surfaces,
// static body, and paths between chosen points worked out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostFile.h"
#include "logic/navigation/VnNavMeshNodes.h"
#include "logic/navigation/VnNavigationTypes.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnPhysicsTypes.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManager.h"
#include "tests/support/engine/VnTestDataRootFixture.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/tools/test_scene_build.h"
#include "tools/VnNavMeshWriter.h"
#include "tools/VnVpcWriter.h"

namespace
{
uint32_t NavWord(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A corridor of four unit squares along x; square i is faces 2i and 2i + 1,
// wound to face up; square 2 is a wall.
const char* const kCorridorObj = "mtllib c.mtl\n"
                                 "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\n"
                                 "v 0 0 1\nv 1 0 1\nv 2 0 1\nv 3 0 1\nv 4 0 1\n"
                                 "usemtl Floor\n"
                                 "f 1 2 6\nf 6 2 7\nf 2 3 7\nf 7 3 8\n"
                                 "usemtl Wall\n"
                                 "f 3 4 8\nf 8 4 9\n"
                                 "usemtl Floor\n"
                                 "f 4 5 9\nf 9 5 10\n";
const char* const kCorridorMtl = "newmtl Floor\nnewmtl Wall\n";
} // namespace

TEST(NavMeshWriter, TheHeaderAndImageDifferFromACollisionMeshOnlyInTheirClasses)
{
    VnCollisionWriterMesh mesh;
    std::string error;
    ASSERT_TRUE(VnCollisionWriter::ReadObjText("v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n", "", mesh, error)) << error;
    VnVpcWriter writer;
    ASSERT_TRUE(VnNavMeshWriter::AddNavigationMesh(writer, "Walk", mesh, {{"", 2, 0x80}}, error)) << error;
    ASSERT_EQ(writer.GetChunkCount(), 2u);
    EXPECT_EQ(writer.GetChunk(0).m_cHeaderClass, VN_CLASSID("VCDH"));
    EXPECT_EQ(writer.GetChunk(0).m_aFields, (std::vector<uint8_t>{0x20, 0, 0, 0, 0x80, 0, 0, 0}));
    const VnVpcWriterChunk& chunk = writer.GetChunk(1);
    EXPECT_EQ(chunk.m_name, "Walk");
    EXPECT_EQ(chunk.m_cHeaderClass, VN_CLASSID("VNDH"));
    EXPECT_EQ(chunk.m_cDefClass, VN_CLASSID("VNDN"));
    EXPECT_EQ(chunk.m_uiObjectSize, 112u);
    EXPECT_EQ(chunk.m_aFields, (std::vector<uint8_t>{0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00}));
    const std::vector<uint8_t>& img = chunk.m_aResource;
    ASSERT_EQ(img.size(), 312u);
    EXPECT_EQ(NavWord(img, 8), 0x4E524E56u); // "VNRN"
    EXPECT_EQ(NavWord(img, 12), 312u);
    EXPECT_EQ(NavWord(img, 20), 160u);
    EXPECT_EQ(NavWord(img, 112), 3u); // vertices
    EXPECT_EQ(NavWord(img, 116), 1u); // triangles
    EXPECT_EQ(NavWord(img, 252), 0u); // the triangle's surface: chunk 0
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Build(bytes, error)) << error;
    EXPECT_EQ(VnNavMeshWriter::HeaderFields(0x12345678u), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}));
}

namespace
{
class NavMeshLoad : public VnTestDataRootFixture
{
protected:
    void SetUp() override
    {
        StartDataRoot("vn_navmesh", {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterPhysicsTypes,
                                     VnRegisterNavigationTypes});
    }
    // The bytes written as pcName below the data root and loaded (rFile holds the
    // file): its third definition, whose navigation mesh is there.
    void LoadNavMesh(const char* pcName, const std::vector<uint8_t>& rBytes, VnNodeRef& rFile, VnDefNavMeshNode*& rpDef)
    {
        rpDef = nullptr;
        Write(pcName, rBytes);
        ASSERT_EQ(m_pFiles->LoadFile(rFile, pcName, 0, nullptr, nullptr, nullptr), 1);
        auto* pFile = dynamic_cast<VnDefFileNode*>(rFile.Get());
        ASSERT_NE(pFile, nullptr);
        ASSERT_EQ(pFile->GetDefinitions().size(), 3u);
        rpDef = dynamic_cast<VnDefNavMeshNode*>(pFile->GetDefinitions()[2].Get());
        ASSERT_NE(rpDef, nullptr);
        ASSERT_NE(rpDef->GetNavMesh(), nullptr);
    }
};
} // namespace

TEST_F(NavMeshLoad, AWrittenCorridorPlansPathsBetweenChosenPoints)
{
    VnCollisionWriterMesh mesh;
    std::string error;
    ASSERT_TRUE(VnCollisionWriter::ReadObjText(kCorridorObj, kCorridorMtl, mesh, error)) << error;
    VnVpcWriter writer;
    ASSERT_TRUE(VnNavMeshWriter::AddNavigationMesh(writer, "Corridor_1:2:3", mesh,
                                                   {{"Floor", 2, 0x80}, {"Wall", 17, 0x100}}, error))
        << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;

    VnNodeRef ref;
    VnDefNavMeshNode* pDef = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadNavMesh("corridor.vpc", bytes, ref, pDef));
    VnResNavMesh* pMesh = pDef->GetNavMesh();
    ASSERT_EQ(pMesh->GetCellCount(), 8u);
    // A chain: each square's diagonal, then the shared side with the next square.
    EXPECT_EQ(pMesh->GetCells()[2].links[0], 1);
    EXPECT_EQ(pMesh->GetCells()[2].links[1], 3);
    EXPECT_EQ(pMesh->IsCellImpassable(4, VN_NAV_WALKABLE_MASK), 1);
    EXPECT_EQ(pMesh->IsCellImpassable(3, VN_NAV_WALKABLE_MASK), 0);

    VnTNodeRef<VnSgNode> parent(new VnSgTransformNode());
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(pDef->CreateInstance(instance, 0, "x", parent.Get(), 0), 1);
    EXPECT_STREQ(instance->GetName(), "Corridor");

    // From square 0 to square 1: cells 0 to 3, centroids, the last twice.
    VnNavPath path;
    pMesh->FindPathBetweenPoints(VnVector4(0.3f, 0.5f, 0.4f), VnVector4(1.7f, 0.5f, 0.8f), path, 0, nullptr, 1,
                                 VN_NAV_WALKABLE_MASK, &VnNavActorCost);
    EXPECT_EQ(pMesh->GetScratch()->cellPath, (std::vector<int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(path.points.size(), 5u);
    EXPECT_NEAR(path.points[0].x, 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(path.points[4].x, 5.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(path.points[4].z, 2.0f / 3.0f, 1e-5f);

    // Beyond the wall the goal cannot be reached; the path keeps what it had.
    VnNavPath untouched;
    untouched.points = {VnVector4(9, 9, 9)};
    pMesh->FindPathBetweenPoints(VnVector4(0.3f, 0.5f, 0.4f), VnVector4(3.5f, 0.5f, 0.2f), untouched, 0, nullptr, 1,
                                 VN_NAV_WALKABLE_MASK, &VnNavActorCost);
    ASSERT_EQ(untouched.points.size(), 1u);

    // With every surface allowed the wall is crossed: the whole chain,
    // straightened to the crossing of the last diagonal (x + z = 4 at 10/11
    // of the way from (1/3, 1/3) to (11/3, 2/3)).
    pMesh->FindPathBetweenPoints(VnVector4(0.3f, 0.5f, 0.4f), VnVector4(3.5f, 0.5f, 0.9f), path, 7, nullptr, 1,
                                 VN_NAV_ANY_SURFACE, &VnNavActorCost);
    EXPECT_EQ(pMesh->GetScratch()->cellPath, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(path.points.size(), 2u);
    EXPECT_NEAR(path.points[1].x, 111.0f / 33.0f, 1e-5f);
    EXPECT_NEAR(path.points[1].z, 21.0f / 33.0f, 1e-5f);
    instance->Cleanup();
}

TEST_F(NavMeshLoad, TheFirstScenesNavigationMeshPlansAroundTheBalls)
{
    // The description in Data/, written as the build writes it.
    std::vector<uint8_t> bytes;
    ASSERT_NO_FATAL_FAILURE(VnTestBuildDataScene("FirstSceneNav.vpc.xml", bytes));

    VnNodeRef ref;
    VnDefNavMeshNode* pDef = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadNavMesh("FirstSceneNav.vpc", bytes, ref, pDef));
    VnResNavMesh* pMesh = pDef->GetNavMesh();
    ASSERT_EQ(pMesh->GetCellCount(), 18u);
    // Square k = column + 3 x row is cells 2k and 2k + 1; the balls' squares 1 and 4 are closed to walkers.
    for (int32_t iCell = 0; iCell < 18; ++iCell) {
        const bool bObstacle = iCell / 2 == 1 || iCell / 2 == 4;
        EXPECT_EQ(pMesh->IsCellImpassable(iCell, VN_NAV_WALKABLE_MASK), bObstacle ? 1 : 0) << iCell;
    }

    // Instanced, the mesh's static body answers the casts that find the cells under points.
    VnTNodeRef<VnSgNode> parent(new VnSgTransformNode());
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(pDef->CreateInstance(instance, 0, "x", parent.Get(), 0), 1);

    // West of the middle ball to east of it: the way in front is shut, so the
    // path goes round behind, through squares 3, 6, 7, 8 and 5. Each square
    // is crossed by the cells that hold its way in and out: the start's upper
    // left cell 7; square 6 enters and leaves by its lower right cell 12;
    // squares 7 and 8 enter at the upper left (15, 17) and leave at the lower
    // right (14, 16); square 5 enters at the upper left (11) and the goal lies
    // in its lower right (10).
    VnNavPath path;
    const VnVector4 start(-5.0f, 0.5f, 1.0f), goal(5.0f, 0.5f, -1.0f);
    pMesh->FindPathBetweenPoints(start, goal, path, 0, nullptr, 1, VN_NAV_WALKABLE_MASK, &VnNavActorCost);
    EXPECT_EQ(pMesh->GetScratch()->cellPath, (std::vector<int32_t>{7, 12, 15, 14, 17, 16, 11, 10}));
    // The centroids, the last twice: from (-14/3, 2/3) to (14/3, -2/3).
    ASSERT_EQ(path.points.size(), 9u);
    EXPECT_NEAR(path.points[0].x, -14.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(path.points[0].z, 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(path.points[8].x, 14.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(path.points[8].z, -2.0f / 3.0f, 1e-5f);

    // A goal on a ball's square cannot be reached, and a point beyond the
    // floor has no cell: the path keeps what it had. (A walker standing on
    // the ball's square may walk off it: only the cells entered are tested.)
    const VnVector4 onBall(0.5f, 0.5f, -4.0f), beyond(9.0f, 0.5f, 0.0f);
    const std::pair<VnVector4, VnVector4> aNoPath[] = {{start, onBall}, {start, beyond}, {beyond, start}};
    for (const auto& [from, to] : aNoPath) {
        VnNavPath untouched;
        untouched.points = {VnVector4(9, 9, 9)};
        pMesh->FindPathBetweenPoints(from, to, untouched, 0, nullptr, 1, VN_NAV_WALKABLE_MASK, &VnNavActorCost);
        EXPECT_EQ(untouched.points.size(), 1u) << from.x << " to " << to.x;
    }
    pMesh->FindPathBetweenPoints(onBall, start, path, 0, nullptr, 1, VN_NAV_WALKABLE_MASK, &VnNavActorCost);
    EXPECT_EQ(pMesh->GetScratch()->cellPath.front(), 2);
    EXPECT_EQ(pMesh->GetScratch()->cellPath.back(), 7);
    instance->Cleanup();
}
