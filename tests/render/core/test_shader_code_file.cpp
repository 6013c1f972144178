// The code-cache file layout, pinned byte by byte, and the stamp checks that
// make a file written for other settings or other texts stale.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/core/VnShaderCodeFile.h"
#include "tests/support/engine/VnTestStaleShaderFile.h"

namespace
{

VnGpuCompiledShader CodeFileSample()
{
    VnGpuCompiledShader Shader;
    Shader.m_eStage = VnGpuShaderStage::Pixel;
    Shader.m_sGlsl = "void main() {}\n";
    Shader.m_Reflection.m_sConstantBlock = "vn_PixelConstants";
    return Shader;
}

VnShaderCodeFile::Stamp CodeFileStamp()
{
    VnShaderCodeFile::Stamp Stamp;
    Stamp.m_eStage = VnGpuShaderStage::Pixel;
    Stamp.m_uiSettings = VnShaderCodeFile::SettingsWord(3, true, false, 2);
    Stamp.m_uiTextsHash = 0xA1B2C3D4;
    for (uint32_t i = 0; i < 8; ++i) Stamp.m_auiKey[i] = 0x11111111u * i;
    Stamp.m_auiKey[0] = 0x0302;
    return Stamp;
}

} // namespace

TEST(ShaderCodeFile, HeaderBytes)
{
    const std::vector<uint8_t> Bytes = VnShaderCodeFile::Encode(CodeFileStamp(), 0x00012408, CodeFileSample());
    ASSERT_GE(Bytes.size(), 64u);
    const uint8_t aWant[56] = {
        'V',  'N',  'S',  'C',  2,    0,    0,    0,    // magic, version
        1,    0,    0,    0,                            // pixel stage
        0x03, 0x01, 0x02, 0x00,                         // model 3, normal maps, no gloss maps, quality 2
        0xD4, 0xC3, 0xB2, 0xA1,                         // texts hash
        0x02, 0x03, 0x00, 0x00, 0x11, 0x11, 0x11, 0x11, // key words 0, 1
        0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33, // 2, 3
        0x44, 0x44, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, // 4, 5
        0x66, 0x66, 0x66, 0x66, 0x77, 0x77, 0x77, 0x77, // 6, 7
        0x08, 0x24, 0x01, 0x00,                         // constant usage
    };
    EXPECT_EQ(std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + 56), std::vector<uint8_t>(aWant, aWant + 56));
    // The code image: stage (4), text (4 + 15), inputs (4), samplers (4), block name (4 + 17), binding, size and
    // highest register (12), varyings (4), VPOS (4), fix-up (4) = 76 bytes.
    EXPECT_EQ(Bytes.size(), 64u + 76u);
    EXPECT_EQ(Bytes[56], 76);
    EXPECT_EQ(Bytes[57] | Bytes[58] | Bytes[59], 0);
    uint32_t uiFnv = 2166136261u;
    for (size_t o = 64; o < Bytes.size(); ++o) uiFnv = (uiFnv ^ Bytes[o]) * 16777619u;
    EXPECT_EQ(uint32_t(Bytes[60]) | uint32_t(Bytes[61]) << 8 | uint32_t(Bytes[62]) << 16 | uint32_t(Bytes[63]) << 24,
              uiFnv);
    // The code starts with its stage and the text's length.
    EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + 64, Bytes.begin() + 72),
              (std::vector<uint8_t>{1, 0, 0, 0, 15, 0, 0, 0}));

    uint32_t uiUsage = 0;
    VnGpuCompiledShader Back;
    std::string sWhy;
    ASSERT_TRUE(VnShaderCodeFile::Decode(Bytes.data(), Bytes.size(), CodeFileStamp(), uiUsage, Back, sWhy)) << sWhy;
    EXPECT_EQ(uiUsage, 0x00012408u);
    EXPECT_EQ(Back.m_sGlsl, "void main() {}\n");
    EXPECT_EQ(Back.m_eStage, VnGpuShaderStage::Pixel);
}

TEST(ShaderCodeFile, SettingsWordBits)
{
    EXPECT_EQ(VnShaderCodeFile::SettingsWord(0, false, false, 0), 0u);
    EXPECT_EQ(VnShaderCodeFile::SettingsWord(3, true, true, 2), 0x00020303u);
    EXPECT_EQ(VnShaderCodeFile::SettingsWord(2, false, true, 3), 0x00030202u);
    EXPECT_EQ(VnShaderCodeFile::SettingsWord(0x1FF, false, false, 0x1FF), 0x00FF00FFu); // fields keep their width
}

TEST(ShaderCodeFile, StaleStampsAndOddSizesAreRefused)
{
    const std::vector<uint8_t> Bytes = VnShaderCodeFile::Encode(CodeFileStamp(), 7, CodeFileSample());
    struct Case
    {
        void (*m_pChange)(VnShaderCodeFile::Stamp&);
        const char* m_pcWhy;
    } Cases[] = {
        {[](VnShaderCodeFile::Stamp& s) { s.m_uiTextsHash ^= 1; }, "written from other shader templates"},
        {[](VnShaderCodeFile::Stamp& s) { s.m_uiSettings ^= 1u << 16; }, "written for other settings"},
        {[](VnShaderCodeFile::Stamp& s) { s.m_auiKey[7] ^= 1; }, "written for another key"},
        {[](VnShaderCodeFile::Stamp& s) { s.m_eStage = VnGpuShaderStage::Vertex; }, "of the other shader stage"},
    };
    for (const Case& rCase : Cases)
        VnTestExpectStaleShaderFile(&VnShaderCodeFile::Decode, Bytes, CodeFileStamp(), rCase.m_pChange, rCase.m_pcWhy);
    // A header alone (63 bytes is one short of it) and a null buffer.
    uint32_t uiUsage = 0;
    VnGpuCompiledShader Shader;
    std::string sWhy;
    EXPECT_FALSE(VnShaderCodeFile::Decode(Bytes.data(), 63, CodeFileStamp(), uiUsage, Shader, sWhy));
    EXPECT_EQ(sWhy, "shorter than its header");
    EXPECT_FALSE(VnShaderCodeFile::Decode(Bytes.data(), 64, CodeFileStamp(), uiUsage, Shader, sWhy));
    EXPECT_EQ(sWhy, "cut or overlong");
    EXPECT_FALSE(VnShaderCodeFile::Decode(nullptr, 0, CodeFileStamp(), uiUsage, Shader, sWhy));
    // The header says pixel but the code inside says vertex: refused, though the checksum matches.
    VnGpuCompiledShader Vertex = CodeFileSample();
    Vertex.m_eStage = VnGpuShaderStage::Vertex;
    const std::vector<uint8_t> Mixed = VnShaderCodeFile::Encode(CodeFileStamp(), 7, Vertex);
    EXPECT_FALSE(VnShaderCodeFile::Decode(Mixed.data(), Mixed.size(), CodeFileStamp(), uiUsage, Shader, sWhy));
    EXPECT_EQ(sWhy, "of the other shader stage");
}
