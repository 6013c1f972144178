// Shader cache files: names from the key, our checked header, and the compile step that loads, refuses and
// rewrites them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/VnString.h"
#include "platform/files/VnFileManager.h"
#include "render/materials/VnShaderCacheFile.h"
#include "tests/support/engine/VnTestShaderKeys.h"
#include "tests/support/engine/VnTestStaleShaderFile.h"
#include "tests/support/engine/VnTestTempDataRoot.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{

// Follows a shader cache file from its name to its use. The name comes from the key and the
// graphics quality; tests add "_vs" or "_ps" to it to reach the two files of a program. The format
// tests work in memory: Encode writes a made-up shader, and Decode must return it whole or refuse
// it with a reason. The fixture tests run VnShaderLoadOrCompile on a temporary data root, where a
// first call compiles and writes, a second one loads, and a refused file is compiled again and
// replaced.
std::string Name(const VnShaderKey& rKey, uint32_t uiQuality)
{
    VnString s;
    VnShaderCacheFileName(rKey, uiQuality, s);
    return s.GetCStr();
}

// The text and reflection are made up and are just stored and read back, not compiled. Usage index
// 3 and location 2 differ, so a reader that swapped the two would be caught.
VnGpuCompiledShader SampleShader()
{
    VnGpuCompiledShader Shader;
    Shader.m_eStage = VnGpuShaderStage::Pixel;
    Shader.m_sGlsl = "#version 450 core\nvoid main() {}\n";
    Shader.m_Reflection.m_Inputs = {{VnGpuShaderUsage::TexCoord, 3, 2, 4}};
    Shader.m_Reflection.m_Samplers = {{1, 1, VnGpuSamplerKind::TextureCube, "Texture1"}};
    Shader.m_Reflection.m_sConstantBlock = "vn_PixelConstants";
    Shader.m_Reflection.m_uiConstantBinding = 1;
    Shader.m_Reflection.m_uiConstantBlockSize = 512;
    Shader.m_Reflection.m_iHighestConstantRegister = 31;
    Shader.m_Reflection.m_Varyings = {0, 5};
    Shader.m_Reflection.m_bUsesVPos = true;
    Shader.m_Reflection.m_sPositionFixup = "vn_FragCoordFixup";
    return Shader;
}

// Describes what the reader wants: key, quality, settings and stage. The settings stay at their
// defaults, which the header test shows to be shader model 3 with normal and gloss maps on.
VnShaderCacheFile::Expect SampleExpect()
{
    VnShaderCacheFile::Expect Expect;
    Expect.m_Key.m_Words[0] = 0x0302;
    Expect.m_Key.m_Words[7] = 0x1011;
    Expect.m_uiGraphicsQuality = 2;
    Expect.m_eStage = VnGpuShaderStage::Pixel;
    return Expect;
}

// Puts four bytes together with the lowest first: 03 03 02 00 gives 0x00020303. The last byte is
// cast before the shift because a uint8_t is promoted to int, and a value of 0x80 or more shifted
// by 24 would not fit there. The caller must make sure that uiAt + 3 lies inside the vector.
uint32_t U32At(const std::vector<uint8_t>& rBytes, size_t uiAt)
{
    return rBytes[uiAt] | rBytes[uiAt + 1] << 8 | rBytes[uiAt + 2] << 16 |
           static_cast<uint32_t>(rBytes[uiAt + 3]) << 24;
}

class ShaderCacheFiles : public ::testing::Test
{
protected:
    // An ASSERT inside the helper ends just the helper. The wrapper makes its failure end SetUp as
    // well.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(VnTestJoinTempRoot(m_pRoot, m_Files, "vn_shadercache")); }
    void TearDown() override
    {
        // The file manager is cleaned up while the root it was joined to still exists; the root
        // goes last.
        m_Files.Cleanup();
        m_pRoot.reset();
    }
    std::string HostPath(const std::string& sPath) const { return m_pRoot->P(sPath); }
    std::string ReadHost(const std::string& sPath) const { return VnTestReadWholeFile(HostPath(sPath)); }
    void WriteHost(const std::string& sPath, const std::string& sBytes) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the next read sees the new content. Binary mode keeps the bytes as given, and the old
        // content is dropped.
        std::ofstream(HostPath(sPath), std::ios::binary | std::ios::trunc) << sBytes;
    }

    // Set in SetUp and dropped in TearDown. HostPath goes through it, so the path helpers work
    // only between the two.
    std::unique_ptr<VnTestTempFolder> m_pRoot;
    VnFileManager m_Files;
};

} // namespace

TEST(ShaderCacheFileNames, KeyWordsInTheFileOrder)
{
    VnShaderKey Key;
    EXPECT_EQ(Name(Key, 2), "Data/ShaderCache/pcd3dshader_0_0_0_0_0_0_0_0_GQ2");
    // Word i becomes 0x11 times i, so word 3 prints as 33 and the name shows directly which word
    // stands where: 0 to 4 in order, then 7, 6 and 5. The quality is printed in hex too, so 10
    // becomes "a".
    for (uint32_t i = 0; i < 8; ++i) Key.m_Words[i] = 0x10 * i + i;
    Key.m_Words[0] = 0xABCDEF02;
    EXPECT_EQ(Name(Key, 3), "Data/ShaderCache/pcd3dshader_abcdef02_11_22_33_44_77_66_55_GQ3");
    EXPECT_EQ(Name(Key, 10), "Data/ShaderCache/pcd3dshader_abcdef02_11_22_33_44_77_66_55_GQa");
    // Word 5 is written last.
    Key.m_Words[5] = 0x56;
    EXPECT_EQ(Name(Key, 3), "Data/ShaderCache/pcd3dshader_abcdef02_11_22_33_44_77_66_56_GQ3");
}

TEST(ShaderCacheFileFormat, HeaderAndRoundTrip)
{
    const VnShaderCacheFile::Expect Expect = SampleExpect();
    const std::vector<uint8_t> Bytes = VnShaderCacheFile::Encode(Expect, 0x2408, SampleShader());
    ASSERT_GT(Bytes.size(), 64u);
    EXPECT_EQ(std::string(Bytes.begin(), Bytes.begin() + 4), "VNSC");
    EXPECT_EQ(U32At(Bytes, 4), 2u);
    EXPECT_EQ(U32At(Bytes, 8), 1u);           // pixel stage
    EXPECT_EQ(U32At(Bytes, 12), 0x00020303u); // model 3, normal and gloss maps, quality 2
    EXPECT_EQ(U32At(Bytes, 20), 0x0302u);     // key word 0
    // The key words start at byte 20 and take four bytes each, so word 7 lies at 20 + 7 * 4 = 48.
    EXPECT_EQ(U32At(Bytes, 48), 0x1011u);     // key word 7
    EXPECT_EQ(U32At(Bytes, 52), 0x2408u);     // constant usage
    // The stored length covers what follows the 64-byte header. Decode can hold it against the
    // real size to notice a cut or extended file.
    EXPECT_EQ(U32At(Bytes, 56), Bytes.size() - 64);

    uint32_t uiUsage = 0;
    VnGpuCompiledShader Shader;
    std::string sWhy;
    ASSERT_TRUE(VnShaderCacheFile::Decode(Bytes.data(), Bytes.size(), Expect, uiUsage, Shader, sWhy)) << sWhy;
    EXPECT_EQ(uiUsage, 0x2408u);
    const VnGpuCompiledShader Want = SampleShader();
    EXPECT_EQ(Shader.m_sGlsl, Want.m_sGlsl);
    // The sizes are asserted before element 0 is read, so a lost entry ends the test instead of
    // reading past the end.
    ASSERT_EQ(Shader.m_Reflection.m_Inputs.size(), 1u);
    EXPECT_EQ(Shader.m_Reflection.m_Inputs[0].m_eUsage, VnGpuShaderUsage::TexCoord);
    EXPECT_EQ(Shader.m_Reflection.m_Inputs[0].m_uiUsageIndex, 3u);
    EXPECT_EQ(Shader.m_Reflection.m_Inputs[0].m_uiLocation, 2u);
    ASSERT_EQ(Shader.m_Reflection.m_Samplers.size(), 1u);
    EXPECT_EQ(Shader.m_Reflection.m_Samplers[0].m_eKind, VnGpuSamplerKind::TextureCube);
    EXPECT_EQ(Shader.m_Reflection.m_Samplers[0].m_sGlslName, "Texture1");
    EXPECT_EQ(Shader.m_Reflection.m_sConstantBlock, "vn_PixelConstants");
    EXPECT_EQ(Shader.m_Reflection.m_uiConstantBlockSize, 512u);
    EXPECT_EQ(Shader.m_Reflection.m_iHighestConstantRegister, 31);
    EXPECT_EQ(Shader.m_Reflection.m_Varyings, (std::vector<uint32_t>{0, 5}));
    EXPECT_TRUE(Shader.m_Reflection.m_bUsesVPos);
    EXPECT_EQ(Shader.m_Reflection.m_sPositionFixup, "vn_FragCoordFixup");
}

// Every cut and every changed byte is refused.
TEST(ShaderCacheFileFormat, EveryCutAndEveryDamagedByteIsRefused)
{
    const VnShaderCacheFile::Expect Expect = SampleExpect();
    const std::vector<uint8_t> Bytes = VnShaderCacheFile::Encode(Expect, 7, SampleShader());
    uint32_t uiUsage = 0;
    VnGpuCompiledShader Shader;
    std::string sWhy;
    // Covers each length from 0 up to one byte short, so cuts inside the header and inside the
    // payload are both tried.
    for (size_t uiSize = 0; uiSize < Bytes.size(); ++uiSize)
        EXPECT_FALSE(VnShaderCacheFile::Decode(Bytes.data(), uiSize, Expect, uiUsage, Shader, sWhy)) << uiSize;
    for (size_t uiAt = 0; uiAt < Bytes.size(); ++uiAt) {
        if (uiAt >= 52 && uiAt < 56) continue; // the usage word is data, not checked
        std::vector<uint8_t> Damaged = Bytes;
        // Flipping a bit, unlike writing a fixed value, is sure to change the byte. Each round
        // starts from a new copy, so just one byte is wrong at a time.
        Damaged[uiAt] ^= 0x20;
        EXPECT_FALSE(VnShaderCacheFile::Decode(Damaged.data(), Damaged.size(), Expect, uiUsage, Shader, sWhy)) << uiAt;
    }
    std::vector<uint8_t> Longer = Bytes;
    // The size has to match exactly: a single extra byte is refused for the same reason as a
    // missing one.
    Longer.push_back(0);
    EXPECT_FALSE(VnShaderCacheFile::Decode(Longer.data(), Longer.size(), Expect, uiUsage, Shader, sWhy));
    EXPECT_EQ(sWhy, "cut or overlong");
}

TEST(ShaderCacheFileFormat, FilesWrittenForOtherSettingsAreStale)
{
    const VnShaderCacheFile::Expect Expect = SampleExpect();
    const std::vector<uint8_t> Bytes = VnShaderCacheFile::Encode(Expect, 7, SampleShader());
    struct Case
    {
        // Changes one field of the expectation while the file bytes stay the same, so each row
        // ties one mismatch to its message. The lambdas capture nothing and therefore convert to a
        // plain function pointer.
        void (*m_pChange)(VnShaderCacheFile::Expect&);
        const char* m_pcWhy;
    } Cases[] = {
        {[](VnShaderCacheFile::Expect& e) { e.m_Key.m_Words[5] = 1; }, "written for another key"},
        {[](VnShaderCacheFile::Expect& e) { e.m_uiGraphicsQuality = 3; }, "written for other settings"},
        {[](VnShaderCacheFile::Expect& e) { e.m_Settings.m_uiShaderModel = 2; }, "written for other settings"},
        {[](VnShaderCacheFile::Expect& e) { e.m_Settings.m_uiEnableNormalMaps = 0; }, "written for other settings"},
        {[](VnShaderCacheFile::Expect& e) { e.m_Settings.m_uiEnableGlossMaps = 0; }, "written for other settings"},
        {[](VnShaderCacheFile::Expect& e) { e.m_eStage = VnGpuShaderStage::Vertex; }, "of the other shader stage"},
    };
    for (const Case& rCase : Cases)
        VnTestExpectStaleShaderFile(&VnShaderCacheFile::Decode, Bytes, Expect, rCase.m_pChange, rCase.m_pcWhy);
}

TEST_F(ShaderCacheFiles, CompiledOnceThenLoadedAndADamagedFileIsRewritten)
{
    const VnShaderKey Key = VnShaderTestKeys::Key(VnShaderTestKeys::Word0(1, false), {{2, 0, 0, 1}}, 0x1);
    const std::string sBase = Name(Key, 2);
    VnShaderCompiledPair Pair;
    std::string sErrors;
    // The temporary root holds no cache yet, so both stages must be compiled, and the two files
    // are written on the way.
    ASSERT_TRUE(VnShaderLoadOrCompile(&m_Files, Key, 2, VnShaderGenSettings(), Pair, sErrors)) << sErrors;
    EXPECT_FALSE(Pair.m_bVsFromFile);
    EXPECT_FALSE(Pair.m_bPsFromFile);
    const std::string sVsFile = ReadHost(sBase + "_vs");
    const std::string sPsFile = ReadHost(sBase + "_ps");
    ASSERT_GT(sVsFile.size(), 64u);
    ASSERT_GT(sPsFile.size(), 64u);
    // Pair is reused by the next call, so the text and the usage word are kept aside for
    // comparison with what comes from the files.
    const std::string sVsGlsl = Pair.m_Vs.m_sGlsl;
    const uint32_t uiUsage = Pair.m_uiConstantUsage;

    ASSERT_TRUE(VnShaderLoadOrCompile(&m_Files, Key, 2, VnShaderGenSettings(), Pair, sErrors)) << sErrors;
    EXPECT_TRUE(Pair.m_bVsFromFile);
    EXPECT_TRUE(Pair.m_bPsFromFile);
    EXPECT_EQ(Pair.m_Vs.m_sGlsl, sVsGlsl);
    EXPECT_EQ(Pair.m_uiConstantUsage, uiUsage);

    // A cut vertex file and a four-byte pixel file: both refused, compiled again and written whole.
    WriteHost(sBase + "_vs", sVsFile.substr(0, sVsFile.size() - 1));
    // The two kinds of damage take different paths. The vertex file keeps its full header but
    // misses its last byte; the pixel file has 4 bytes and cannot even fill the 64-byte header.
    WriteHost(sBase + "_ps", sPsFile.substr(0, 4));
    {
        VnTestLogCapture Log;
        ASSERT_TRUE(VnShaderLoadOrCompile(&m_Files, Key, 2, VnShaderGenSettings(), Pair, sErrors)) << sErrors;
        EXPECT_FALSE(Pair.m_bVsFromFile);
        EXPECT_FALSE(Pair.m_bPsFromFile);
        EXPECT_TRUE(Log.Contains("_vs is cut or overlong")) << Log.GetText();
        EXPECT_TRUE(Log.Contains("_ps is shorter than its header")) << Log.GetText();
    }
    // The rewritten files equal the first ones byte for byte, so compiling and encoding the same
    // key must give the same result each time.
    EXPECT_EQ(ReadHost(sBase + "_vs"), sVsFile);
    EXPECT_EQ(ReadHost(sBase + "_ps"), sPsFile);

    // Another graphics quality is another file; the old ones stay.
    ASSERT_TRUE(VnShaderLoadOrCompile(&m_Files, Key, 1, VnShaderGenSettings(), Pair, sErrors)) << sErrors;
    EXPECT_FALSE(Pair.m_bVsFromFile);
    EXPECT_GT(ReadHost(Name(Key, 1) + "_vs").size(), 64u);
    EXPECT_EQ(ReadHost(sBase + "_vs"), sVsFile);
}

TEST_F(ShaderCacheFiles, AKeyWithoutTextFails)
{
    VnShaderCompiledPair Pair;
    std::string sErrors;
    VnTestLogCapture Log;
    // Bits 17 to 19 of word 0 are set to 7, a skinning index for which no shader text can be made.
    // The call must fail with a message, and the log must name the index.
    const VnShaderKey Key = VnShaderTestKeys::Key(VnShaderTestKeys::Word0(1, false) | (7u << 17), {{2, 0, 0, 1}}, 0x1);
    EXPECT_FALSE(VnShaderLoadOrCompile(&m_Files, Key, 2, VnShaderGenSettings(), Pair, sErrors));
    EXPECT_EQ(sErrors, "no shader text for the key");
    EXPECT_TRUE(Log.Contains("skinning index 7"));
}

// A cache folder that cannot be made (a file stands where it should be): the program still compiles, no file is
// written, and nothing is reported, since the next run only compiles again.
TEST_F(ShaderCacheFiles, ACacheThatCannotBeCreatedIsSkippedSilently)
{
    // The parent folder has to exist first, so that a plain file can take the place of the cache
    // folder.
    std::filesystem::create_directories(HostPath("Data"));
    WriteHost("Data/ShaderCache", "not a folder");
    const VnShaderKey Key = VnShaderTestKeys::Key(VnShaderTestKeys::Word0(1, false), {{2, 0, 0, 1}}, 0x1);
    VnShaderCompiledPair Pair;
    std::string sErrors;
    VnTestLogCapture Log;
    ASSERT_TRUE(VnShaderLoadOrCompile(&m_Files, Key, 2, VnShaderGenSettings(), Pair, sErrors)) << sErrors;
    EXPECT_FALSE(Pair.m_Vs.m_sGlsl.empty());
    EXPECT_FALSE(Pair.m_Ps.m_sGlsl.empty());
    EXPECT_EQ(Log.GetCount(), 0u) << Log.GetText();
    // The file in the way must be left as it was, neither replaced nor removed to make room for
    // the folder.
    EXPECT_EQ(ReadHost("Data/ShaderCache"), "not a folder");
}
