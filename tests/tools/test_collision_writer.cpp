// The collision writer against the layout page (docs/formats.md, "Collision
// meshes"), with every word of a one-triangle model typed by hand; surface
// records per material; and written meshes decoded by the collision mesh.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/object/VnStoredImage.h"
#include "physics/VnCollisionMesh.h"
#include "tools/VnCollisionWriter.h"
#include "tools/VnVpcWriter.h"

namespace
{
const char* const kCollObj = "mtllib ground.mtl\n"
                             "v 0 0 0\n"
                             "v 1 0 0\n"
                             "v 0 0 1\n"
                             "usemtl Floor\n"
                             "f 1 2 3\n";
const char* const kCollMtl = "newmtl Floor\n";

uint32_t Word(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

constexpr uint32_t kCollOne = 0x3F800000u;  // 1.0f
constexpr uint32_t kCollHalf = 0x3F000000u; // 0.5f
} // namespace

TEST(CollisionWriter, OneTriangleImageMatchesTheLayoutWordForWord)
{
    VnCollisionWriterMesh mesh;
    std::string error;
    ASSERT_TRUE(VnCollisionWriter::ReadObjText(kCollObj, kCollMtl, mesh, error)) << error;
    VnVpcWriter writer;
    ASSERT_TRUE(VnCollisionWriter::AddCollisionMesh(writer, "Ground", mesh, {{"Floor", 16, 0x80}}, error)) << error;
    ASSERT_EQ(writer.GetChunkCount(), 2u);

    // Chunk 0: the surface record of "Floor": surface number 16 in bits 4-11, logic flags 0x80.
    const VnVpcWriterChunk& record = writer.GetChunk(0);
    EXPECT_EQ(record.m_name, "Ground/Floor");
    EXPECT_EQ(record.m_cHeaderClass, VN_CLASSID("VCDH"));
    EXPECT_EQ(record.m_uiObjectSize, 112u);
    EXPECT_EQ(record.m_cDefClass, VN_CLASSID("VCDN"));
    EXPECT_EQ(record.m_aFields, (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(record.m_aResource.empty());

    // Chunk 1: the mesh's definition, flag word 0x000F0000, holding the image.
    const VnVpcWriterChunk& chunk = writer.GetChunk(1);
    EXPECT_EQ(chunk.m_name, "Ground");
    EXPECT_EQ(chunk.m_aFields, (std::vector<uint8_t>{0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00}));
    const std::vector<uint8_t>& img = chunk.m_aResource;
    ASSERT_EQ(img.size(), 312u);
    const std::map<size_t, uint32_t> expected = {
        {8, 0x4E4D4356u},   // "VCMN"
        {12, 312},          // image size
        {20, 160},          // object size
        {48, 0x40080383u},  // base flags with FromFile
        {52, 0x4B554D56u},  // key "VMUK"
        {72, 0x1F},         // extended flags
        {92, 0xFFFFFFFFu},  // -1
        {112, 3},           // vertex count
        {116, 1},           // triangle count
        {120, 1},           // tree node count
        {128, 160},         // vertices slot
        {136, 208},         // triangles slot
        {144, 264},         // tree nodes slot
        {176, kCollOne},    // vertex 1 x
        {200, kCollOne},    // vertex 2 z
        {212, kCollOne},    // face normal y: (third - first) x (second - first) = (0,0,1) x (1,0,0) = (0,1,0)
        {244, 1},           // second vertex index
        {248, 2},           // third vertex index (first 0 at 240, mesh index 0 at 236, surface 0 at 252)
        {264, kCollHalf},   // root centre x
        {272, kCollHalf},   // root centre z
        {280, kCollHalf},   // half extent x
        {288, kCollHalf},   // half extent z
        {296, 0xFFFFFFFFu}, // no first child
        {300, 0xFFFFFFFFu}, // no second child
    };                      // triangle index 0 at 304
    for (size_t at = 0; at < img.size(); at += 4) {
        auto it = expected.find(at);
        EXPECT_EQ(Word(img, at), it == expected.end() ? 0u : it->second) << "offset " << at;
    }

    std::vector<uint8_t> file;
    EXPECT_TRUE(writer.Build(file, error)) << error;
}

TEST(CollisionWriter, WrittenMeshesDecodeWithTheirSurfacesAndTree)
{
    // Two materials, a face without one, and a quad that is triangulated.
    const char* obj = "mtllib m.mtl\n"
                      "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nv 5 0 0\nv 6 0 0\nv 6 1 0\n"
                      "f 1 2 3 4\n"
                      "usemtl Wall\nf 5 6 7\n"
                      "usemtl Stone\nf 1 4 3\n";
    const char* mtl = "newmtl Stone\nnewmtl Wall\n";
    VnCollisionWriterMesh mesh;
    std::string error;
    ASSERT_TRUE(VnCollisionWriter::ReadObjText(obj, mtl, mesh, error)) << error;
    ASSERT_EQ(mesh.m_aTriangles.size(), 4u);
    VnVpcWriter writer;
    EXPECT_FALSE(VnCollisionWriter::AddCollisionMesh(writer, "Level", mesh, {{"Stone", 2, 0x80}}, error));
    EXPECT_EQ(writer.GetChunkCount(), 0u);
    ASSERT_TRUE(VnCollisionWriter::AddCollisionMesh(writer, "Level", mesh,
                                                    {{"", 0, 0x80}, {"Stone", 2, 0x80}, {"Wall", 18, 0x100}}, error))
        << error;
    // Records in material order: none, Stone, Wall; then the mesh.
    ASSERT_EQ(writer.GetChunkCount(), 4u);
    EXPECT_EQ(writer.GetChunk(0).m_name, "Level/NoMaterial");
    EXPECT_EQ(writer.GetChunk(2).m_name, "Level/Wall");

    VnNodeRef ref;
    auto* pMesh = new VnCollObject_Mesh();
    ref = pMesh;
    const std::vector<uint8_t>& img = writer.GetChunk(3).m_aResource;
    ASSERT_EQ(pMesh->DecodeImage(VnStoredImage(img.data(), static_cast<uint32_t>(img.size()))), 1);
    ASSERT_EQ(pMesh->GetTriangleCount(), 4u);
    EXPECT_EQ(pMesh->treeNodes.size(), 7u);
    EXPECT_EQ(pMesh->surfaceIndices, (std::vector<int32_t>{0, 0, 2, 1}));
    // The floor quad faces up, the wall (clockwise seen from -z) faces -z.
    EXPECT_FLOAT_EQ(pMesh->GetTriangle(0).faceNormal.y, 1.0f);
    EXPECT_FLOAT_EQ(pMesh->GetTriangle(2).faceNormal.z, -1.0f);
    // The root holds everything: x 0..6, y 0..1, z 0..1.
    EXPECT_FLOAT_EQ(pMesh->treeNodes[0].centre.x, 3.0f);
    EXPECT_FLOAT_EQ(pMesh->treeNodes[0].halfExtents.y, 0.5f);
}

TEST(CollisionWriter, DamagedImagesAreRefusedAndTheMeshIsKept)
{
    VnCollisionWriterMesh mesh;
    std::string error;
    ASSERT_TRUE(VnCollisionWriter::ReadObjText(kCollObj, kCollMtl, mesh, error));
    const std::vector<uint8_t> good = VnCollisionWriter::WriteMeshResource(mesh, {-1, 0});
    VnNodeRef ref;
    auto* pMesh = new VnCollObject_Mesh();
    ref = pMesh;
    ASSERT_EQ(pMesh->DecodeImage(VnStoredImage(good.data(), static_cast<uint32_t>(good.size()))), 1);

    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        size_t size;
    };
    const Case cases[] = {
        {"image shorter than the object", 0, 0, 159},
        {"one byte short of the tree", 0, 0, 311},
        {"vertex count past the data", 112, 10, 312},
        {"huge triangle count", 116, 0xFFFFFFFFu, 312},
        {"marks for another count", 124, 2, 312},
        {"vertices slot outside", 128, 4000, 312},
        {"vertices slot inside the object", 128, 100, 312},
        {"vertex index past the vertices", 248, 3, 312},
        {"tree child past the nodes", 296, 1, 312},
        {"leaf triangle past the triangles", 304, 1, 312},
        {"NaN vertex", 176, 0x7FC00000u, 312},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad.resize(c.size);
        if (c.at) {
            for (int i = 0; i < 4; ++i) bad[c.at + static_cast<size_t>(i)] = static_cast<uint8_t>(c.value >> (8 * i));
        }
        EXPECT_EQ(pMesh->DecodeImage(VnStoredImage(bad.data(), static_cast<uint32_t>(bad.size()))), 0) << c.what;
        EXPECT_EQ(pMesh->GetTriangleCount(), 1u) << c.what;
    }
}
