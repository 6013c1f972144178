// The material header writer: the offsets of docs/formats.md ("Materials")
// typed by hand, and a written header read back by the engine's reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/object/VnStoredImage.h"
#include "render/materials/VnMaterialManager.h"
#include "tools/VnMaterialWriter.h"

namespace
{
// Two helpers read little-endian words and floats out of a byte image, and the two tests use them
// and the engine's decoder to look at what VnMaterialWriter::WriteHeader returns. The first test
// sets a few description fields and checks raw bytes, so a field that moves shows up as a wrong
// word at a known offset. The second decodes an image and compares members, so it covers writer
// and reader together. Each test builds its own description, and nothing is shared between them.
uint32_t MatWriterU32(const std::vector<uint8_t>& a, uint32_t uiOffset)
{
    // The top byte is cast before its shift because a uint8_t promotes to int, where 0xFF << 24
    // does not fit. The caller must keep uiOffset + 3 inside the vector.
    return a[uiOffset] | (a[uiOffset + 1] << 8) | (a[uiOffset + 2] << 16) |
           (static_cast<uint32_t>(a[uiOffset + 3]) << 24);
}
float MatWriterF32(const std::vector<uint8_t>& a, uint32_t uiOffset)
{
    // The bits are copied, not converted: the word 0x3F000000 comes back as 0.5.
    const uint32_t ui = MatWriterU32(a, uiOffset);
    float f;
    std::memcpy(&f, &ui, 4);
    return f;
}

TEST(MaterialWriter, FieldsSitAtTheOffsetsOfTheFormatPage)
{
    VnMaterialWriterDesc desc;
    desc.m_name = "FirstScene_Mat";
    desc.m_uiSpecularPower = 0x1234;
    desc.m_uiSpecularMul = 0x0800;
    desc.m_afColourAdd[3] = 0.5f;
    desc.m_aLayers = {{0x0101u, 3}, {0x000Du, -1}};
    desc.m_uiParticle2 = 9;
    desc.m_afPsEffect[1] = 2.0f;
    desc.m_auiShaderParams[2] = 77;
    const std::vector<uint8_t> a = VnMaterialWriter::WriteHeader(desc);

    // The object's 256 bytes plus two layer records of 16. Stopping here on a short image keeps
    // the fixed offsets below, up to 248, inside the vector.
    ASSERT_GE(a.size(), 256u + 32u);
    EXPECT_EQ(0x48444D56u, MatWriterU32(a, 8));  // "VMDH"
    EXPECT_EQ(a.size(), MatWriterU32(a, 12));    // image size
    EXPECT_EQ(256u, MatWriterU32(a, 20));        // object size
    EXPECT_EQ(0x4E444D56u, MatWriterU32(a, 24)); // "VMDN"
    EXPECT_EQ(0xFFFFFFFFu, MatWriterU32(a, 52));
    EXPECT_EQ(0x40080381u, MatWriterU32(a, 56));
    EXPECT_EQ(0x1Fu, MatWriterU32(a, 60));
    EXPECT_EQ(1023u, MatWriterU32(a, 96));
    EXPECT_EQ(0x106u, MatWriterU32(a, 104));
    EXPECT_EQ(0x00849C65u, MatWriterU32(a, 108));
    EXPECT_EQ(28u, MatWriterU32(a, 112));
    EXPECT_FLOAT_EQ(1.0f, MatWriterF32(a, 116));
    // Two 16-bit values, low byte first: 0x1234 is stored as 34 12, then 0x0800 as 00 08.
    EXPECT_EQ(0x34u, a[120]);
    EXPECT_EQ(0x12u, a[121]);
    EXPECT_EQ(0x00u, a[122]);
    EXPECT_EQ(0x08u, a[123]);
    EXPECT_FLOAT_EQ(1.0f, MatWriterF32(a, 124));
    // Element 3 of the added colour, so the array starts at 152 - 3 * 4 = 140.
    EXPECT_FLOAT_EQ(0.5f, MatWriterF32(a, 152));
    EXPECT_FLOAT_EQ(1.0f, MatWriterF32(a, 156));
    EXPECT_FLOAT_EQ(0.04f, MatWriterF32(a, 160));
    EXPECT_FLOAT_EQ(0.02f, MatWriterF32(a, 164));
    EXPECT_EQ(2u, MatWriterU32(a, 168));
    // The layer table is reached through its stored offset. Records are 16 bytes apart with the
    // texture index 8 bytes in, so the second layer's -1 is at 16 + 8 = 24.
    const uint32_t uiLayers = MatWriterU32(a, 184);
    EXPECT_GE(uiLayers, 256u);
    EXPECT_EQ(0u, MatWriterU32(a, 188));
    EXPECT_EQ(0x0101u, MatWriterU32(a, uiLayers));
    EXPECT_EQ(3u, MatWriterU32(a, uiLayers + 8));
    EXPECT_EQ(0x0Du, MatWriterU32(a, uiLayers + 16));
    EXPECT_EQ(0xFFFFFFFFu, MatWriterU32(a, uiLayers + 24));
    EXPECT_EQ(0x0280F000u, MatWriterU32(a, 192));
    EXPECT_EQ(9u, MatWriterU32(a, 196));
    EXPECT_FLOAT_EQ(2.0f, MatWriterF32(a, 228));
    EXPECT_EQ(77u, MatWriterU32(a, 248));
    const uint32_t uiName = MatWriterU32(a, 32);
    ASSERT_LT(uiName, a.size());
    EXPECT_STREQ("FirstScene_Mat", reinterpret_cast<const char*>(a.data() + uiName));
    EXPECT_EQ(0u, MatWriterU32(a, 40)); // no tag

    // No layers: count and offset 0.
    const std::vector<uint8_t> bare = VnMaterialWriter::WriteHeader(VnMaterialWriterDesc());
    EXPECT_EQ(0u, MatWriterU32(bare, 168));
    EXPECT_EQ(0u, MatWriterU32(bare, 184));
}

TEST(MaterialWriter, TheEngineReadsWhatItWrites)
{
    VnMaterialWriterDesc desc;
    desc.m_uiState0 = 0x00849C7Du;
    desc.m_afColourMul[0] = 0.25f;
    desc.m_aLayers = {{0x1201u, 0}};
    desc.m_afShaderFactor[2] = 3.0f;
    const std::vector<uint8_t> a = VnMaterialWriter::WriteHeader(desc);
    VnDefMaterialHeader header;
    ASSERT_EQ(1, VnDefMaterialHeader::DecodeStored(&header, VnStoredImage(a.data(), static_cast<uint32_t>(a.size()))));
    EXPECT_EQ(0x00849C7Du, header.m_uiState0);
    EXPECT_FLOAT_EQ(0.25f, header.m_vColourMul.x);
    EXPECT_FLOAT_EQ(3.0f, header.m_afShaderFactor[2]);
    ASSERT_EQ(1u, header.m_aLayers.GetCount());
    EXPECT_EQ(0x1201u, header.m_aLayers[0].m_uiState);
    EXPECT_EQ(0, header.m_aLayers[0].m_iTexture);
    // The description leaves both specular values alone, so these are its defaults coming through.
    EXPECT_EQ(64u, header.m_usSpecularPower);
    EXPECT_EQ(4096u, header.m_usSpecularMul);
}
} // namespace
