// The mesh writer against the layout page (docs/formats.md, "Meshes and
// entities"), with every word of a one-triangle model typed by hand; models it
// cannot store; and a written mesh decoded and given device buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/gpu/VnGpuRecordingDevice.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/host/VnTestRecordingDevice.h"
#include "tools/VnMeshWriter.h"

namespace
{
const char* const kObjTriangle = "v 0 0 0\n"
                                 "v 1 0 0\n"
                                 "v 0 1 0\n"
                                 "vt 0 0\n"
                                 "vt 1 0\n"
                                 "vt 0 1\n"
                                 "vn 0 0 1\n"
                                 "f 1/1/1 2/2/1 3/3/1\n";

constexpr uint32_t kMeshOne = 0x3F800000u;      // 1.0f
constexpr uint32_t kMeshMinusOne = 0xBF800000u; // -1.0f

// Every word of the image must be the expected one; words not listed are 0.
void ExpectMeshWords(const std::vector<uint8_t>& rImage, const std::map<uint32_t, uint32_t>& rWords, uint32_t uiSize)
{
    ASSERT_EQ(rImage.size(), uiSize);
    for (uint32_t o = 0; o + 4 <= uiSize; o += 4) {
        uint32_t ui;
        std::memcpy(&ui, rImage.data() + o, 4);
        const auto it = rWords.find(o);
        EXPECT_EQ(ui, it == rWords.end() ? 0u : it->second) << "offset " << o;
    }
}

TEST(MeshWriter, OneTriangleGivesTheLayoutsBytes)
{
    VnMeshWriterMesh mesh;
    std::string error;
    ASSERT_TRUE(VnMeshWriter::ReadObjText(kObjTriangle, "", mesh, error)) << error;
    std::vector<uint8_t> image;
    ASSERT_TRUE(VnMeshWriter::WriteMeshResource(mesh, image, error)) << error;
    const std::map<uint32_t, uint32_t> words = {
        // node base and resource words
        {8, 0x52454D56u}, // "VMER"
        {12, 696},
        {20, 384},
        {48, 0x40080383u},
        {52, 0x4B554D56u}, // "VMUK"
        {72, 0x1F},
        {92, 0xFFFFFFFFu},
        {112, 1},   // one section
        {128, 384}, // sections
        {160, kMeshOne},
        {164, kMeshOne}, // box maximum (1, 1, 0)
        {224, 1},        // position streams
        {228, 2},        // normal streams: normals and tangents
        {236, 1},        // texture coordinates
        {240, 1},        // indices
        {252, 3},
        {256, 3},
        {264, 520},
        {272, 568},
        {288, 664},
        {296, 688},
        {324, 0x03020100u},
        {328, 0x07060504u},
        // the section
        {400, kMeshOne},
        {404, kMeshOne},
        {420, 0xFFFFFFFFu},
        {424, 0xFFFFFFFFu},
        {428, 1},
        {432, 480},
        // the batch: triangles, indices 0-2 from 0, one triangle, no material
        {480, 3},
        {484, 0x00020000u},
        {488, 0x00010000u},
        {496, 0xFFFFFFFFu},
        // positions (x, y, z, 1)
        {532, kMeshOne},
        {536, kMeshOne},
        {548, kMeshOne},
        {556, kMeshOne},
        {564, kMeshOne},
        // normals (0, 0, 1, 0)
        {576, kMeshOne},
        {592, kMeshOne},
        {608, kMeshOne},
        // tangents (1, 0, 0, -1): v runs down the texture, so the frame is mirrored
        {616, kMeshOne},
        {628, kMeshMinusOne},
        {632, kMeshOne},
        {644, kMeshMinusOne},
        {648, kMeshOne},
        {660, kMeshMinusOne},
        // texture coordinates (0, 1), (1, 1), (0, 0)
        {668, kMeshOne},
        {672, kMeshOne},
        {676, kMeshOne},
        // indices 0, 1, 2
        {688, 0x00010000u},
        {692, 2},
    };
    ExpectMeshWords(image, words, 696);
}

TEST(MeshWriter, EntityHeaderGivesTheLayoutsBytes)
{
    VnMeshWriterEntity entity;
    entity.m_name = "Box";
    std::vector<uint8_t> image;
    VnMeshWriter::WriteEntityHeader(entity, image);
    const std::map<uint32_t, uint32_t> words = {
        {8, 0x48444556u}, // "VEDH"
        {12, 340},
        {20, 336},
        {24, 0x45444D56u}, // "VMDE"
        {32, 336},         // name
        {52, 0xFFFFFFFFu},
        {56, 0x40080381u},
        {60, 0x1F},
        {96, 1023},
        {104, 0xFFFFFFFFu},
        {108, kMeshMinusOne},
        {112, kMeshMinusOne},
        {116, kMeshMinusOne},
        {120, kMeshMinusOne},
        {140, kMeshMinusOne}, // FogNear
        {144, kMeshMinusOne}, // FogFar
        {172, kMeshMinusOne},
        {176, kMeshMinusOne},
        {180, kMeshMinusOne},
        {184, kMeshOne}, // DepthMultiplier
        {236, kMeshOne},
        {256, kMeshOne},
        {276, kMeshOne},
        {296, kMeshOne},
        {300, 2},
        {304, 0xFFFFFFFFu},
        {308, 0x2000},
        {336, 0x00786F42u}, // "Box"
    };
    ExpectMeshWords(image, words, 340);
}

TEST(MeshWriter, MaterialsMissingNormalsAndModelsItCannotStore)
{
    // Two materials: one batch each, in material order; normals made from the faces.
    const char* const pcObj = "mtllib m.mtl\n"
                              "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                              "usemtl B\nf 1 2 3\n"
                              "usemtl A\nf 1 3 4\nf 1 4 2\n";
    const char* const pcMtl = "newmtl A\nKd 1 1 1\nnewmtl B\nKd 1 0 0\n";
    VnMeshWriterMesh mesh;
    std::string error;
    ASSERT_TRUE(VnMeshWriter::ReadObjText(pcObj, pcMtl, mesh, error)) << error;
    EXPECT_EQ(mesh.m_uiVertexCount, 4u);
    EXPECT_TRUE(mesh.m_aUvs.empty());
    ASSERT_EQ(mesh.m_aNormals.size(), 1u); // no tangents without texture coordinates
    ASSERT_EQ(mesh.m_aSections.size(), 1u);
    const std::vector<VnMeshWriterBatch>& rBatches = mesh.m_aSections[0].m_aBatches;
    ASSERT_EQ(rBatches.size(), 2u);
    EXPECT_EQ(rBatches[0].m_iMaterial, 0); // A
    EXPECT_EQ(rBatches[0].m_uiStartIndex, 0u);
    EXPECT_EQ(rBatches[0].m_uiPrimitiveCount, 2u);
    EXPECT_EQ(rBatches[1].m_iMaterial, 1); // B
    EXPECT_EQ(rBatches[1].m_uiStartIndex, 6u);
    EXPECT_EQ(rBatches[1].m_uiPrimitiveCount, 1u);
    // Vertex 2 (0, 0, 1) lies on faces with normals (1, 0, 0) and (0, 1, 0).
    const float* pNormal = &mesh.m_aNormals[0][4 * 2];
    EXPECT_FLOAT_EQ(pNormal[0], 0.70710677f);
    EXPECT_FLOAT_EQ(pNormal[1], 0.70710677f);
    EXPECT_FLOAT_EQ(pNormal[2], 0.0f);

    // 21846 separate triangles need 65538 vertices: one too many for 16-bit indices.
    std::string big;
    for (int i = 0; i < 65538; ++i) big += "v " + std::to_string(i) + " 0 0\n";
    for (int i = 0; i < 21846; ++i)
        big +=
            "f " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " + std::to_string(3 * i + 3) + "\n";
    EXPECT_FALSE(VnMeshWriter::ReadObjText(big, "", mesh, error));
    EXPECT_EQ(error, "the model needs 65538 vertices, more than 65536");
    EXPECT_FALSE(VnMeshWriter::ReadObjText("v 0 0 0\n", "", mesh, error));
    EXPECT_EQ(error, "the model holds no triangles");

    // Streams that disagree with the counts are not written.
    VnMeshWriterMesh bad;
    bad.m_uiVertexCount = 3;
    bad.m_aPositions.assign(1, std::vector<float>(11));
    std::vector<uint8_t> image;
    EXPECT_FALSE(VnMeshWriter::WriteMeshResource(bad, image, error));
    EXPECT_EQ(error, "a position stream holds 11 values, not 12");
}

// A skinned model: "vw POSITION BONE WEIGHT ..." lines give each position its bones; the weights are scaled to
// add up to 1 and the heaviest bone goes first; unused places repeat the first bone with no weight; the bone
// map names channels 0 to the highest bone. The image decodes with its bones.
TEST(MeshWriter, ASkinnedModelCarriesItsBonesAndWeights)
{
    const std::string obj = std::string(kObjTriangle) + "vw 0 3 1\n"
                                                        "vw 1 4 1 5 3\n"
                                                        "vw 2 37 0.5 2 0.25 1 0.25 0 1\n";
    VnMeshWriterMesh mesh;
    std::string error;
    ASSERT_TRUE(VnMeshWriter::ReadObjText(obj, "", mesh, error)) << error;
    ASSERT_EQ(mesh.m_aBlendIndices.size(), 1u);
    ASSERT_EQ(mesh.m_aBlendWeights.size(), 1u);
    const std::vector<uint8_t> indices = {3, 3, 3, 3, 5, 4, 5, 5, 0, 37, 2, 1};
    const std::vector<float> weights = {1, 0, 0, 0, 0.75f, 0.25f, 0, 0, 0.5f, 0.25f, 0.125f, 0.125f};
    EXPECT_EQ(mesh.m_aBlendIndices[0], indices);
    EXPECT_EQ(mesh.m_aBlendWeights[0], weights);
    ASSERT_EQ(mesh.m_aBoneMap.size(), 38u);
    EXPECT_EQ(mesh.m_aBoneMap[0], 0u);
    EXPECT_EQ(mesh.m_aBoneMap[37], 37u);

    std::vector<uint8_t> image;
    ASSERT_TRUE(VnMeshWriter::WriteMeshResource(mesh, image, error)) << error;
    EXPECT_EQ(image[126], 38u); // the bone count
    VnTNodeRef<VnResEntity> decoded = VnResEntity::DecodeImage(image.data(), image.size(), "skinned.vpc");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->IsSkinned());
    ASSERT_EQ(decoded->m_BoneMap.size(), 38u);
    EXPECT_EQ(decoded->m_BoneMap[5], 5u);
}

// Weights the writer refuses, each with its reason; a model without "vw" lines stays unskinned.
TEST(MeshWriter, SkinWeightsItRefuses)
{
    const struct
    {
        const char* pcLines;
        const char* pcError;
    } cases[] = {
        {"vw 0 1 1\nvw 1 1 1\n",
         "vertex 2 has no \"vw\" line; a skinned model needs one for every vertex its faces use"},
        {"vw 0 1 1\nvw 1 1 1\nvw 3 1 1\n", "a \"vw\" line names vertex 3, but the model has 3"},
        {"vw 0 1 1\nvw 1 1 1\nvw 1 2 1\n", "vertex 1 has two \"vw\" lines"},
        {"vw 0 1 1\nvw 1 1 1\nvw 2 0 1 1 1 2 1 3 1 4 1\n", "vertex 2 has 5 bone weights; 1 to 4 are allowed"},
        {"vw 0 1 1\nvw 1 1 1\nvw 2 38 1\n", "vertex 2 names bone 38; bones 0 to 37 are drawn"},
        {"vw 0 1 1\nvw 1 1 1\nvw 2 1 -0.5\n", "vertex 2 has a weight that is not a number of 0 or more"},
        {"vw 0 1 1\nvw 1 1 1\nvw 2 1\n", "vertex 2's weights add up to 0"}, // a bone without its weight
        {"vw 0 1 1\nvw 1 1 1\nvw 2 1 0 2 0\n", "vertex 2's weights add up to 0"},
    };
    for (const auto& c : cases) {
        VnMeshWriterMesh mesh;
        std::string error;
        EXPECT_FALSE(VnMeshWriter::ReadObjText(std::string(kObjTriangle) + c.pcLines, "", mesh, error)) << c.pcLines;
        EXPECT_EQ(error, c.pcError) << c.pcLines;
    }
    VnMeshWriterMesh plain;
    std::string error;
    ASSERT_TRUE(VnMeshWriter::ReadObjText(kObjTriangle, "", plain, error)) << error;
    EXPECT_TRUE(plain.m_aBlendIndices.empty() && plain.m_aBlendWeights.empty() && plain.m_aBoneMap.empty());
}

TEST(MeshWriter, WrittenMeshDecodesAndGetsItsBuffers)
{
    std::unique_ptr<VnGpuRecordingDevice> device = VnTestMakeRecordingDevice(4, 4);
    ASSERT_TRUE(device);
    VnMeshBuffers::SetDevice(device.get());
    {
        VnMeshWriterMesh mesh;
        std::string error;
        ASSERT_TRUE(VnMeshWriter::ReadObjText(kObjTriangle, "", mesh, error));
        ASSERT_EQ(mesh.m_aSections.size(), 1u);
        // A section drawn into shadow maps keeps its mark through the file.
        mesh.m_aSections[0].m_uiShadowWord = 1u;
        std::vector<uint8_t> image;
        ASSERT_TRUE(VnMeshWriter::WriteMeshResource(mesh, image, error));
        VnTNodeRef<VnResEntity> decoded = VnResEntity::DecodeImage(image.data(), image.size(), "triangle.vpc");
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->m_Sections.size(), 1u);
        EXPECT_EQ(decoded->m_Sections[0].m_uiShadowWord, 1u);
        EXPECT_EQ(decoded->GetVertexCount(), 3u);
        EXPECT_EQ(decoded->GetNormalStreamCount(), 2u);
        ASSERT_EQ(decoded->OnInit(), 1);
        // Position, normal, tangent, texture coordinates: 16 + 32 + 8.
        EXPECT_EQ(decoded->GetInterleavedStride(), 56u);

        VnMeshWriterEntity entity;
        entity.m_name = "Box";
        entity.m_afMatrix[14] = 5.0f;
        VnMeshWriter::WriteEntityHeader(entity, image);
        std::unique_ptr<VnDefEntityHeader> header =
            VnDefEntityHeader::DecodeImage(image.data(), image.size(), "triangle.vpc");
        ASSERT_TRUE(header);
        EXPECT_STREQ(header->m_name.GetCStr(), "Box");
        EXPECT_EQ(header->m_LocalMatrix.vTran.z, 5.0f);
        EXPECT_EQ(header->m_uiRenderDefFlags, 0x2000u);
    }
    VnMeshBuffers::SetDevice(nullptr);
}
} // namespace

#include "platform/application/VnApplication.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tools/VnVpcWriter.h"

void VnRegisterCoreTypes();

namespace
{
TEST(MeshWriter, NodeFileCarriesTheEntityAndItsMesh)
{
    std::unique_ptr<VnApplication> app;
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterRenderCoreTypes, VnRegisterRenderSceneTypes}), 0);
    {
        VnMeshWriterMesh mesh;
        std::string error;
        ASSERT_TRUE(VnMeshWriter::ReadObjText(kObjTriangle, "", mesh, error));
        VnVpcWriterChunk chunk;
        ASSERT_TRUE(VnMeshWriter::WriteMeshResource(mesh, chunk.m_aResource, error));
        VnMeshWriterEntity entity;
        entity.m_name = "FirstScene_Box";
        entity.m_afMatrix[14] = 5.0f;
        VnMeshWriter::WriteEntityHeader(entity, chunk.m_aHeaderImage);
        VnVpcWriter writer;
        writer.AddChunk(chunk);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(writer.Build(bytes, error)) << error;

        VnBinaryNodeFile file;
        ASSERT_EQ(file.Decode(bytes.data(), bytes.size(), "box.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED)
            << file.GetError();
        ASSERT_EQ(file.GetChunks().size(), 1u);
        auto* pHeader = dynamic_cast<VnDefEntityHeader*>(file.GetChunks()[0].m_pHeader.get());
        ASSERT_NE(pHeader, nullptr);
        EXPECT_STREQ(pHeader->m_name.GetCStr(), "FirstScene_Box");
        EXPECT_EQ(pHeader->m_LocalMatrix.vTran.z, 5.0f);
        EXPECT_EQ(pHeader->m_uiRenderDefFlags, 0x2000u);
        auto* pMesh = dynamic_cast<VnResEntity*>(file.GetChunks()[0].m_pResource.get());
        ASSERT_NE(pMesh, nullptr);
        EXPECT_EQ(pMesh->GetVertexCount(), 3u);
        EXPECT_EQ(pMesh->GetUvStreamCount(), 1u);
        ASSERT_EQ(pMesh->m_Sections.size(), 1u);
        EXPECT_EQ(pMesh->m_Sections[0].m_Batches[0].m_uiPrimitiveCount, 1u);

        // A mesh whose index points past its vertices refuses the whole file.
        std::vector<uint8_t> damaged = chunk.m_aResource;
        damaged[692] = 7;
        chunk.m_aResource = damaged;
        VnVpcWriter bad;
        bad.AddChunk(chunk);
        ASSERT_TRUE(bad.Build(bytes, error)) << error;
        VnBinaryNodeFile refused;
        EXPECT_EQ(refused.Decode(bytes.data(), bytes.size(), "box.vpc", 288), VnBinaryNodeFile::VN_BNF_REFUSED);
    }
    app->GetUpdateList().Free();
    VnTestRegistryEnd(app.get());
}
} // namespace

// Episode 1's figures as the build reads them: skinned over the rig's nine channels, every vertex carried by the
// hips (3), head (4), arms (5, 6) or legs (7, 8) alone: never by the root-motion locator (1), which runs ahead
// along the stride and would drag the figure with it, nor by the root or the ground.
TEST(MeshWriter, EpisodeOnesFiguresAreSkinnedToTheirBodyChannels)
{
    for (const char* pcFigure : {"Hero", "Companion"}) {
        VnMeshWriterMesh mesh;
        std::string error;
        ASSERT_TRUE(VnMeshWriter::ReadObjFile(
            std::string(VN_TEST_SOURCE_ROOT) + "/Data/Episode_1/Actors/" + pcFigure + "/Figure.obj", mesh, error))
            << error;
        ASSERT_EQ(mesh.m_aBoneMap.size(), 9u) << pcFigure;
        ASSERT_EQ(mesh.m_aBlendIndices.size(), 1u);
        ASSERT_EQ(mesh.m_aSections[0].m_aBatches.size(), 2u) << "cloth and skin";
        uint32_t uiBlended = 0;
        for (uint32_t v = 0; v < mesh.m_uiVertexCount; ++v) {
            float fSum = 0.0f;
            for (uint32_t k = 0; k < 4; ++k) {
                const float fWeight = mesh.m_aBlendWeights[0][4 * v + k];
                const uint8_t uiBone = mesh.m_aBlendIndices[0][4 * v + k];
                if (fWeight > 0.0f) {
                    EXPECT_TRUE(uiBone >= 3 && uiBone <= 8) << pcFigure << " vertex " << v;
                }
                fSum += fWeight;
            }
            EXPECT_NEAR(fSum, 1.0f, 1e-6f);
            if (mesh.m_aBlendWeights[0][4 * v + 1] > 0.0f) ++uiBlended;
        }
        // The top ring of each arm and leg is shared with the hips: 4 sides and the cap, 4 corners each, of 4 limbs.
        EXPECT_EQ(uiBlended, 4u * (4 * 2 + 4)) << pcFigure;
    }
}
