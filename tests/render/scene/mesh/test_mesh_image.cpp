// Decoding mesh images: a one-triangle image typed by hand from the layout
// page (docs/formats.md, "Meshes and entities") and its damaged forms, each
// refused whole with a message naming the file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// Writes four bytes in the host's byte order, so the tag and packed half-words below rely on a
// little-endian host: 0x52454D56 lands as 56 4D 45 52, the letters VMER. Nothing checks the range;
// uiOffset + 4 must stay within the image.
void PutMeshWord(std::vector<uint8_t>& rImage, uint32_t uiOffset, uint32_t uiValue)
{
    // A copy rather than a cast pointer, so the write needs no alignment.
    std::memcpy(rImage.data() + uiOffset, &uiValue, 4);
}

// Positions (0,0,0,1) (1,0,0,1) (0,1,0,1), indices 0 1 2, one section with one
// triangle batch naming definition 2: 576 bytes.
std::vector<uint8_t> TriangleImage()
{
    // Zero filled, so a field that is not typed below reads as 0. The parts follow each other: 384
    // bytes of object, the section at 384, the batch at 480, 48 bytes of positions at 520 and 6
    // bytes of indices at 568, padded from 574 to 576.
    std::vector<uint8_t> image(576, 0);
    PutMeshWord(image, 8, 0x52454D56u); // "VMER"
    PutMeshWord(image, 12, 576);
    PutMeshWord(image, 20, 384);
    PutMeshWord(image, 48, 0x40080383u);
    PutMeshWord(image, 112, 1);   // sections
    PutMeshWord(image, 128, 384); // at 384
    // 0x3F800000 is the float 1.0. These two words are x and y of the local maximum, which the
    // decode test reads back as (1, 1, 0, 0).
    PutMeshWord(image, 160, 0x3F800000u);
    PutMeshWord(image, 164, 0x3F800000u);
    PutMeshWord(image, 224, 1); // one position stream
    PutMeshWord(image, 240, 1); // one index stream
    // Vertex count, then index count. They set the stream sizes: 3 vertices of 16 bytes are 48, 3
    // indices of 2 bytes are 6.
    PutMeshWord(image, 252, 3);
    PutMeshWord(image, 256, 3);
    PutMeshWord(image, 264, 520); // positions
    PutMeshWord(image, 296, 568); // indices
    // Eight single bytes 0 to 7, low byte first, which decode to the identity uv remap.
    PutMeshWord(image, 324, 0x03020100u);
    PutMeshWord(image, 328, 0x07060504u);
    PutMeshWord(image, 420, 0xFFFFFFFFu); // no child
    PutMeshWord(image, 424, 0xFFFFFFFFu); // no sibling
    PutMeshWord(image, 428, 1);           // one batch
    PutMeshWord(image, 432, 480);
    PutMeshWord(image, 480, 3);           // triangles, base vertex 0
    PutMeshWord(image, 484, 0x00020000u); // indices 0 to 2
    PutMeshWord(image, 488, 0x00010000u); // from 0, one triangle
    PutMeshWord(image, 496, 2);           // material: definition 2
    // Only the ones are typed: w of vertex 0 at 520 + 12 = 532, x and w of vertex 1 at 536 and
    // 548, y and w of vertex 2 at 556 and 564.
    PutMeshWord(image, 532, 0x3F800000u);
    PutMeshWord(image, 536, 0x3F800000u);
    PutMeshWord(image, 548, 0x3F800000u);
    PutMeshWord(image, 556, 0x3F800000u);
    PutMeshWord(image, 564, 0x3F800000u);
    // Two 16-bit indices to a word, low half first: 0 and 1 here, then 2 and two bytes of padding.
    PutMeshWord(image, 568, 0x00010000u);
    PutMeshWord(image, 572, 2);
    return image;
}

TEST(MeshImage, HandTypedTriangleDecodes)
{
    const std::vector<uint8_t> image = TriangleImage();
    VnTNodeRef<VnResEntity> mesh = VnResEntity::DecodeImage(image.data(), image.size(), "a.vpc");
    // Asserted, because the lines after it dereference the mesh.
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->IsFromFile());
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
    EXPECT_EQ(mesh->GetIndexCount(), 3u);
    EXPECT_EQ(mesh->GetPositionStreamCount(), 1u);
    EXPECT_EQ(mesh->m_vLocalMax, VnVector4(1.0f, 1.0f, 0.0f, 0.0f));
    float afPosition[4];
    // Skips the 16 bytes of vertex 0, so x and w of vertex 1 are read, both 1.
    std::memcpy(afPosition, mesh->GetStreamData(VN_STREAM_POSITION, 0) + 16, 16);
    EXPECT_EQ(afPosition[0], 1.0f);
    EXPECT_EQ(afPosition[3], 1.0f);
    uint16_t auiIndices[3];
    std::memcpy(auiIndices, mesh->GetStreamData(VN_STREAM_INDEX, 0), 6);
    EXPECT_EQ(auiIndices[2], 2u);
    ASSERT_EQ(mesh->m_Sections.size(), 1u);
    // The stored 0xFFFFFFFF comes back as a signed -1, the mark for no link.
    EXPECT_EQ(mesh->m_Sections[0].m_iFirstChild, -1);
    ASSERT_EQ(mesh->m_Sections[0].m_Batches.size(), 1u);
    const VnMeshBatch& rBatch = mesh->m_Sections[0].m_Batches[0];
    EXPECT_EQ(rBatch.m_uiPrimitiveKind, 3u);
    EXPECT_EQ(rBatch.m_uiMaxIndex, 2u);
    EXPECT_EQ(rBatch.m_uiPrimitiveCount, 1u);
    EXPECT_EQ(rBatch.m_iMaterialIndex, 2);
    EXPECT_EQ(mesh->m_auiUvRemap[7], 7u);
}

TEST(MeshImage, DamagedImagesAreRefusedWhole)
{
    struct Case
    {
        const char* m_pcWhat;
        std::function<void(std::vector<uint8_t>&)> m_Break;
        const char* m_pcMessage;
    };
    // Each case changes one thing in the good image, often just past what fits. An index stream at
    // 572 ends at 572 + 6 = 578, two position streams at 520 + 96 = 616, and three batches of 40
    // bytes at 480 + 120 = 600, all beyond 576. Index 3 is one past the last of three vertices,
    // and a batch of two triangles needs six indices where three exist.
    const Case aCases[] = {
        {"cut short", [](std::vector<uint8_t>& r) { r.resize(383); },
         "a.vpc: mesh image refused: shorter than 384 bytes"},
        {"wrong class", [](std::vector<uint8_t>& r) { PutMeshWord(r, 8, 0x48444556u); },
         "not a mesh of object size 384"},
        {"size past the data", [](std::vector<uint8_t>& r) { PutMeshWord(r, 12, 577); },
         "its size passes the end of the data"},
        {"index stream past the end", [](std::vector<uint8_t>& r) { PutMeshWord(r, 296, 572); },
         "a stream's count and size pass the end of the image"},
        {"stream count and bytes disagree", [](std::vector<uint8_t>& r) { PutMeshWord(r, 224, 2); },
         "a stream's count and size pass the end of the image"},
        {"more vertices than 16-bit indices reach", [](std::vector<uint8_t>& r) { PutMeshWord(r, 252, 65537); },
         "more than 65536 vertices"},
        {"a stream kind of no elements", [](std::vector<uint8_t>& r) { PutMeshWord(r, 256, 0); },
         "it declares streams of a kind it has no elements for"},
        {"one stream more than a base and 65535 morph targets",
         [](std::vector<uint8_t>& r) { PutMeshWord(r, 224, 65537); }, "more than 65536 streams of one kind"},
        {"sections past the end", [](std::vector<uint8_t>& r) { PutMeshWord(r, 112, 3); }, "its sections pass the end"},
        {"batches past the end", [](std::vector<uint8_t>& r) { PutMeshWord(r, 428, 3); },
         "a section's batches pass the end"},
        {"link to a missing section", [](std::vector<uint8_t>& r) { PutMeshWord(r, 420, 1); },
         "a section links to a section it does not hold"},
        {"bone map outside", [](std::vector<uint8_t>& r) { r[126] = 4; }, "its bone map passes the end"},
        {"index past the vertices", [](std::vector<uint8_t>& r) { PutMeshWord(r, 572, 3); },
         "it reads outside its data"},
        {"batch past the indices", [](std::vector<uint8_t>& r) { PutMeshWord(r, 488, 0x00020000u); },
         "it reads outside its data"},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.m_pcWhat);
        // A fresh image for each case, so damage does not add up and the message belongs to this
        // case alone.
        std::vector<uint8_t> image = TriangleImage();
        rCase.m_Break(image);
        // Made before the decode it listens to and new for each case, so a message from an earlier
        // case cannot satisfy the checks.
        VnTestLogCapture log;
        EXPECT_FALSE(VnResEntity::DecodeImage(image.data(), image.size(), "a.vpc"));
        EXPECT_TRUE(log.Contains(rCase.m_pcMessage)) << log.GetText();
        // Checked apart from the message, since most of the expected texts above leave out the
        // file name.
        EXPECT_TRUE(log.Contains("a.vpc")) << log.GetText();
    }
}

TEST(MeshImage, EntityHeaderWithATextPastTheEndIsRefused)
{
    // 336 bytes of header and one word of text. The word at 32 holds the name's offset, 336, so
    // the name fills the last four bytes exactly: B, o, x and the terminator.
    std::vector<uint8_t> image(340, 0);
    PutMeshWord(image, 8, 0x48444556u); // "VEDH"
    PutMeshWord(image, 12, 340);
    PutMeshWord(image, 20, 336);
    PutMeshWord(image, 32, 336);
    PutMeshWord(image, 336, 0x00786F42u); // "Box"
    PutMeshWord(image, 308, 0x2000);
    // The intact image must decode first; otherwise the later refusal could come from some other
    // field.
    std::unique_ptr<VnDefEntityHeader> header = VnDefEntityHeader::DecodeImage(image.data(), image.size(), "b.vpc");
    ASSERT_TRUE(header);
    EXPECT_STREQ(header->m_name.GetCStr(), "Box");
    EXPECT_EQ(header->m_uiRenderDefFlags, 0x2000u);
    // The name loses its terminator: it would run past the image.
    PutMeshWord(image, 336, 0x41786F42u);
    VnTestLogCapture log;
    EXPECT_FALSE(VnDefEntityHeader::DecodeImage(image.data(), image.size(), "b.vpc"));
    EXPECT_TRUE(log.Contains("b.vpc: entity header image refused: its name or tag passes the end of the image"));
}
} // namespace

// Found by fuzzing: 385 bytes with no vertices and no indices that declare 4,000,000 position streams.
// A stride of 0 passed the size check for any count and every stream was made before a later check.
TEST(MeshImage, StreamsOfNoElementsAreRefusedBeforeAnythingIsMade)
{
    // One byte more than the object, so stream offset 384 still lies inside the image. The vertex
    // and index counts stay 0, which makes a stream take 0 bytes whatever their number.
    std::vector<uint8_t> image(385, 0);
    PutMeshWord(image, 8, 0x52454D56u); // "VMER"
    PutMeshWord(image, 12, 385);
    PutMeshWord(image, 20, 384);
    PutMeshWord(image, 224, 4000000); // position streams
    PutMeshWord(image, 264, 384);
    VnTestLogCapture log;
    EXPECT_FALSE(VnResEntity::DecodeImage(image.data(), image.size(), "f.vpc"));
    EXPECT_TRUE(log.Contains("f.vpc: mesh image refused: more than 65536 streams of one kind")) << log.GetText();
    // Two streams are under the 65536 limit, so the refusal has to come from the check for kinds
    // without elements. The log still holds the first message, but the two texts differ and cannot
    // be mistaken for each other.
    PutMeshWord(image, 224, 2);
    EXPECT_FALSE(VnResEntity::DecodeImage(image.data(), image.size(), "f.vpc"));
    EXPECT_TRUE(log.Contains("f.vpc: mesh image refused: it declares streams of a kind it has no elements for"))
        << log.GetText();
}
