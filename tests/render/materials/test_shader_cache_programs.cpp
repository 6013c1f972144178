// The shader cache with the renderer's programs: a key's program is generated, compiled, numbered and its
// files written; a key without text draws with the stand-in; closing empties the cache and takes the seam out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/containers/VnString.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManager.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnShaderProgram.h"
#include "render/materials/VnShaderCache.h"
#include "render/materials/VnShaderCacheFile.h"
#include "tests/support/engine/VnTestShaderKeys.h"
#include "tests/support/engine/VnTestTempDataRoot.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestRecordingDevice.h"
#include "tests/support/host/VnTestTempFolder.h"

using VnShaderTestKeys::Key;
using VnShaderTestKeys::Word0;

namespace
{

// Fixture that joins the process-wide shader cache to a temporary folder and a recording device,
// so a test can ask for a program and then check both the program and the files it left. The
// singletons and static pointers outlive a test, so TearDown takes out what SetUp puts in.
class ShaderCachePrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the helper would only return from the helper; the macro makes it
        // end SetUp as well.
        ASSERT_NO_FATAL_FAILURE(VnTestJoinTempRoot(m_pRoot, m_Files, "vn_shaderprograms"));
        VnShaderProgram::SetFileManager(&m_Files);
        m_pDevice = VnTestMakeRecordingDevice(16, 16);
        ASSERT_TRUE(m_pDevice);
        VnDeviceStateCache::GetInstance().Clear();
        // The state cache gets a bare pointer while m_pDevice keeps ownership, so TearDown clears
        // it before the device is destroyed.
        VnDeviceStateCache::GetInstance().SetDevice(m_pDevice.get());
        VnShaderCache::GetInstance().SetGraphicsQuality(2);
        VnShaderCache::GetInstance().SetGenSettings(VnShaderGenSettings());
        VnShaderCache::GetInstance().Open();
    }
    void TearDown() override
    {
        // googletest runs TearDown even when an ASSERT has stopped SetUp, so m_pDevice may be null
        // here. The cache closes first, while its device and file manager are still in place.
        VnShaderCache::GetInstance().Close();
        VnSeams::ResetAll();
        VnShaderProgram::SetFileManager(nullptr);
        VnDeviceStateCache::GetInstance().Clear();
        VnDeviceStateCache::GetInstance().SetDevice(nullptr);
        m_pDevice.reset();
        m_Files.Cleanup();
        m_pRoot.reset();
    }
    // Looks on the host disk directly instead of asking m_Files, so a hit means the file was
    // really written. The 2 is the graphics quality SetUp gives the cache; the two have to change
    // together.
    bool HostFileExists(const VnShaderKey& rKey, const char* pcEnding) const
    {
        VnString Name;
        VnShaderCacheFileName(rKey, 2, Name);
        return VnHostGetPathKind(m_pRoot->P(std::string(Name.GetCStr()) + pcEnding).c_str()) == VN_HOST_PATH_FILE;
    }

    std::unique_ptr<VnTestTempFolder> m_pRoot;
    VnFileManager m_Files;
    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
};

} // namespace

TEST_F(ShaderCachePrograms, AProgramIsGeneratedCompiledAndKept)
{
    const VnShaderKey K = Key(Word0(1, false) | (1u << 24), {{2, 0, 0, 1}}, 0x1);
    VnShaderProgram* pProgram = VnShaderCache::GetInstance().GetProgram(nullptr, K, nullptr);
    ASSERT_NE(pProgram, nullptr);
    EXPECT_EQ(pProgram->GetState(), 1u);
    EXPECT_TRUE(pProgram->IsUsable());
    EXPECT_FALSE(pProgram->IsFallback());
    EXPECT_EQ(pProgram->GetProgramNumber(), 0u);
    EXPECT_STREQ(pProgram->GetVertexProfile(), "vs_3_0");
    // Ambient, pixel constants, eye, effect attributes, world matrix, vertex constants.
    EXPECT_EQ(pProgram->GetConstantMask(), (1u << 2) | (1u << 3) | (1u << 6) | (1u << 8) | (1u << 10) | (1u << 13));
    EXPECT_TRUE(HostFileExists(K, "_vs"));
    EXPECT_TRUE(HostFileExists(K, "_ps"));
    // The same pointer and a count still at 1 show that a second request finds the program instead
    // of making another.
    EXPECT_EQ(VnShaderCache::GetInstance().GetProgram(nullptr, K, nullptr), pProgram);
    EXPECT_EQ(VnShaderCache::GetInstance().GetProgramCount(), 1u);
}

TEST_F(ShaderCachePrograms, AKeyWithoutTextDrawsWithTheStandIn)
{
    VnTestLogCapture Log;
    // Bits 17 to 19 hold the skinning index. The generator accepts up to 4, so 7 gives no text to
    // compile.
    const VnShaderKey K = Key(Word0(1, false) | (7u << 17), {{2, 0, 0, 1}}, 0x1);
    VnShaderProgram* pProgram = VnShaderCache::GetInstance().GetProgram(nullptr, K, nullptr);
    ASSERT_NE(pProgram, nullptr);
    EXPECT_EQ(pProgram->GetState(), 0u);
    EXPECT_TRUE(pProgram->IsFallback());
    EXPECT_TRUE(pProgram->IsUsable());
    EXPECT_TRUE(Log.Contains("skinning index 7"));
    // The stand-in is a program of its own; the failed one stays and is not compiled again.
    EXPECT_EQ(VnShaderCache::GetInstance().GetProgramCount(), 2u);
    const uint32_t uiCompiles = VnShaderProgram::GetCompileCount();
    EXPECT_EQ(VnShaderCache::GetInstance().GetProgram(nullptr, K, nullptr), pProgram);
    EXPECT_EQ(VnShaderProgram::GetCompileCount(), uiCompiles);
}

TEST_F(ShaderCachePrograms, ClosingEmptiesTheCacheAndTakesTheSeamOut)
{
    EXPECT_TRUE(VnSeams::HasShaders());
    VnShaderCache::GetInstance().GetProgram(nullptr, Key(Word0(1, false), {{2, 0, 0, 1}}, 0x1), nullptr);
    VnShaderCache::GetInstance().GetProgram(nullptr, Key(Word0(1, false), {{3, 0, 0, 1}}, 0x1), nullptr);
    VnShaderCache::GetInstance().Close();
    EXPECT_FALSE(VnSeams::HasShaders());
    EXPECT_EQ(VnShaderCache::GetInstance().GetProgramCount(), 0u);
    VnShaderCache::GetInstance().Open();
    VnShaderProgram* pProgram =
        VnShaderCache::GetInstance().GetProgram(nullptr, Key(Word0(1, false), {{3, 0, 0, 1}}, 0x1), nullptr);
    ASSERT_NE(pProgram, nullptr);
    // This key was the second one asked for before the close, so number 0 shows that numbering
    // starts again with the emptied cache.
    EXPECT_EQ(pProgram->GetProgramNumber(), 0u);
}

// The generator's own compile step and the renderer's programs share their files: what one writes the other takes
// without compiling.
TEST_F(ShaderCachePrograms, ProgramsTakeTheFilesOfTheCompileStep)
{
    const VnShaderKey K = Key(Word0(1, false), {{2, 0, 0, 1}}, 0x1);
    VnShaderCompiledPair Pair;
    std::string sErrors;
    ASSERT_TRUE(VnShaderLoadOrCompile(&m_Files, K, 2, VnShaderGenSettings(), Pair, sErrors)) << sErrors;
    ASSERT_TRUE(HostFileExists(K, "_vs"));
    // The counters are static and may already be above zero from earlier tests, so only
    // differences are compared.
    const uint32_t uiCompiles = VnShaderProgram::GetCompileCount();
    const uint32_t uiLoads = VnShaderProgram::GetCacheLoadCount();
    VnTestLogCapture Log;
    VnShaderProgram* pProgram = VnShaderCache::GetInstance().GetProgram(nullptr, K, nullptr);
    ASSERT_NE(pProgram, nullptr);
    EXPECT_TRUE(pProgram->IsUsable());
    EXPECT_EQ(VnShaderProgram::GetCompileCount(), uiCompiles) << Log.GetText();
    // One load for the vertex shader file and one for the pixel shader file.
    EXPECT_EQ(VnShaderProgram::GetCacheLoadCount(), uiLoads + 2);
    EXPECT_EQ(pProgram->GetConstantMask(), Pair.m_uiConstantUsage);

    // And the other way: a key the programs compiled first is loaded by the compile step.
    const VnShaderKey K2 = Key(Word0(1, false) | (1u << 24), {{2, 0, 0, 1}}, 0x1);
    // K2 differs from K in bit 24, so the files written for K do not serve it and the program has
    // to compile its own.
    ASSERT_NE(VnShaderCache::GetInstance().GetProgram(nullptr, K2, nullptr), nullptr);
    ASSERT_TRUE(VnShaderLoadOrCompile(&m_Files, K2, 2, VnShaderGenSettings(), Pair, sErrors)) << sErrors;
    EXPECT_TRUE(Pair.m_bVsFromFile);
    EXPECT_TRUE(Pair.m_bPsFromFile);
}
