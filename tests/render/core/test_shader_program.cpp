// Shader programs: stream and interleaved declarations from the key's layout,
// the shared blit declaration for an empty layout, profiles by quality, the
// checked code-cache files (a damaged one is ignored and written again) and
// the debug material standing in for a shader that does not compile, without
// recursion when the stand-in fails too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnShaderServices.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManager.h"
#include "platform/files/VnPackFileManager.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnShaderProgram.h"
#include "tests/support/engine/VnTestTempDataRoot.h"
#include "tests/support/host/VnTestDeclarations.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestRecordingDevice.h"
#include "tests/support/host/VnTestShaderTexts.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace
{
// A vertex and pixel pair that compiles (the blit text of the shared shader texts).
const char* const kGoodSource = VnShaderTest::kBlitBody;
// The vertex half compiles, the pixel half names a value that does not exist.
const char* const kBadPixelSource = R"(
#ifndef NO_VS
float4 VS_main(float4 p : POSITION) : POSITION { return p; }
#endif
#ifndef NO_PS
float4 PS_main() : COLOR { return NoSuchValue; }
#endif
)";
const char* const kBadSource = "this is not a shader";

// The materials subsystem as the programs see it.
class FakeShaderServices : public VnShaderServices
{
public:
    VnString GenerateShaderSource(uint32_t uiKind, uint32_t uiVariant, uint32_t, VnShaderProgram* pProgram) override
    {
        // Counting the calls lets a test prove that a program was built from its code files alone:
        // the count then stays where it was.
        ++m_iGenerated;
        m_uiLastKind = uiKind;
        m_uiLastVariant = uiVariant;
        // The mask is handed over as a side effect on the program, not in the returned text. It
        // ends up at byte 52 of each code file, which is how a program that never asks for source
        // still gets it.
        pProgram->SetConstantMask(0x1234);
        return VnString(m_pcSource);
    }
    VnString MakeShaderFileName(const uint32_t (&auiKey)[8]) override
    {
        VnString s;
        // Key word 7, the layout, comes before words 6 and 5. The key {b, 11, 22, 33, 44, 55, 66,
        // 1} at quality 2 gives pcd3dshader_b_11_22_33_44_1_66_55_GQ2, and the program adds _vs or
        // _ps. With the quality in the name, files of different qualities lie side by side.
        s.Format("Data/ShaderCache/pcd3dshader_%x_%x_%x_%x_%x_%x_%x_%x_GQ%x", auiKey[0], auiKey[1], auiKey[2],
                 auiKey[3], auiKey[4], auiKey[7], auiKey[6], auiKey[5], m_uiQuality);
        return s;
    }
    uint32_t GetGraphicsQuality() override { return m_uiQuality; }
    uint32_t GetEnableNormalMaps() override { return m_uiNormalMaps; }
    int HasInterleavedVertices(VnNodeBase*) override { return m_iInterleaved; }
    VnShaderProgram* GetDebugMaterialProgram() override
    {
        // Counted before the test for an existing program, so a nested request made while the
        // debug program itself compiles would show up as a second one.
        ++m_iDebugAsked;
        if (!m_pDebug) {
            // The debug material makes its program on first use, as applying it does.
            m_pDebug = std::make_unique<VnShaderProgram>();
            // Word 0 differs from the words MakeProgram is given here, so the debug program's code
            // files never share a name with those of the program under test. The layout 0x1001 is
            // one position and one texture set.
            const uint32_t auiKey[8] = {2, 0, 0, 0, 0, 0, 0, 0x1001};
            m_pDebug->SetKey(auiKey);
            // This runs inside the Compile of the program that failed, and the debug program's own
            // Compile comes back to GenerateShaderSource on this same object. The text is
            // therefore swapped for that one call and put back, or later programs would be given
            // the debug text.
            const char* pcSaved = m_pcSource;
            m_pcSource = m_pcDebugSource;
            // Compile gives 1 for success and 0 for failure, and that result is stored as the
            // state, which the pixel failure test reads back as 1.
            m_pDebug->SetState(m_pDebug->Compile(nullptr, nullptr, nullptr));
            m_pcSource = pcSaved;
        }
        // The caller gets a plain pointer; the fake keeps ownership until TearDown resets it.
        return m_pDebug.get();
    }

    const char* m_pcSource = kGoodSource;
    const char* m_pcDebugSource = kGoodSource;
    uint32_t m_uiQuality = 2;
    uint32_t m_uiNormalMaps = 0;
    // Asked again at each call, so a test can change it between two uses of one program to play
    // two meshes with different vertex layouts.
    int m_iInterleaved = 0;
    int m_iGenerated = 0;
    int m_iDebugAsked = 0;
    uint32_t m_uiLastKind = 0, m_uiLastVariant = 0;
    std::unique_ptr<VnShaderProgram> m_pDebug;
};

// Gives each test its own temporary data root, recording device and fake shader provider. The
// programs reach them through static pointers, the seams and the state cache singleton, so what
// SetUp installs there TearDown has to take out again.
class ShaderProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper only leaves the helper. The wrapper makes SetUp stop
        // too, so no test runs without its data root.
        ASSERT_NO_FATAL_FAILURE(VnTestJoinTempRoot(m_pRoot, m_files, "vn_shaders"));
        m_files.SetPackManager(&m_packs);
        VnShaderProgram::SetFileManager(&m_files);
        m_pDevice = VnTestMakeRecordingDevice(16, 16);
        ASSERT_TRUE(m_pDevice);
        // The cache is one object for the whole process. It is emptied before it gets the new
        // device, so no entry from an earlier test can filter out a first request.
        VnDeviceStateCache::GetInstance().Clear();
        VnDeviceStateCache::GetInstance().SetDevice(m_pDevice.get());
        VnSeams::SetShaders(&m_services);
    }
    void TearDown() override
    {
        // The debug program holds shaders and a declaration made by the device, so it must go
        // while the device still exists. The order of the steps below matters for the same reason:
        // pointers to the device are cleared before the device is reset.
        m_services.m_pDebug.reset();
        VnSeams::ResetAll();
        VnShaderProgram::SetFileManager(nullptr);
        VnShaderProgram::SetBlitDeclaration(nullptr);
        VnDeviceStateCache::GetInstance().Clear();
        VnDeviceStateCache::GetInstance().SetDevice(nullptr);
        m_pDevice.reset();
        m_files.Cleanup();
        m_packs.UnmountAll();
    }
    // Puts the layout into key word 7. The default word 0 of 0x0A carries kind 5 in bits 1 to 6
    // (0x0A >> 1 = 5). The other words all differ, so a mix-up of their order would be visible in
    // the file name.
    std::unique_ptr<VnShaderProgram> MakeProgram(uint32_t uiLayout, uint32_t uiWord0 = 0x0A)
    {
        auto p = std::make_unique<VnShaderProgram>();
        const uint32_t auiKey[8] = {uiWord0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, uiLayout};
        p->SetKey(auiKey);
        return p;
    }
    std::string HostPath(const VnShaderProgram& rProgram, const char* pcEnding)
    {
        // The name takes the quality the fake has now, not the one the program was compiled with,
        // so call this before changing m_uiQuality.
        VnString name = m_services.MakeShaderFileName(rProgram.GetKey());
        return m_pRoot->Path() + "/" + name.GetCStr() + pcEnding;
    }
    // A file that cannot be opened gives an empty vector, the same as an empty file, so callers
    // check the size before they index.
    static std::vector<uint8_t> ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        // The unnamed stream is closed at the end of this statement, so the whole file is written
        // before a later Compile opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        VnHostClearFolderCache();
    }

    // Declared first and so destroyed last: the folder outlives the file managers, the device and
    // the programs.
    std::unique_ptr<VnTestTempFolder> m_pRoot;
    VnPackFileManager m_packs;
    VnFileManager m_files;
    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
    FakeShaderServices m_services;
};

// The expected values in the order stream, offset, type, usage, usage index. The device's element
// has one more value between type and usage, which these tables leave out, so elements are
// compared field by field.
struct ElementWant
{
    uint16_t m_uiStream, m_uiOffset;
    uint8_t m_uiType, m_uiUsage, m_uiIndex;
};

// Checks uiCount elements and then the end marker behind them, so pGot must have room for uiCount
// + 1. That is why the tests use arrays of 17: 16 streams and the marker.
void ExpectElements(const VnGpuVertexElement* pGot, uint32_t uiCount, const std::vector<ElementWant>& want)
{
    // Stops here on a wrong count, since the loop would otherwise index past the end of the
    // expected list.
    ASSERT_EQ(uiCount, want.size());
    for (uint32_t ui = 0; ui < uiCount; ++ui) {
        EXPECT_EQ(pGot[ui].m_uiStream, want[ui].m_uiStream) << "element " << ui;
        EXPECT_EQ(pGot[ui].m_uiOffset, want[ui].m_uiOffset) << "element " << ui;
        EXPECT_EQ(pGot[ui].m_uiType, want[ui].m_uiType) << "element " << ui;
        EXPECT_EQ(pGot[ui].m_uiUsage, want[ui].m_uiUsage) << "element " << ui;
        EXPECT_EQ(pGot[ui].m_uiUsageIndex, want[ui].m_uiIndex) << "element " << ui;
    }
    EXPECT_EQ(pGot[uiCount].m_uiStream, 0xFF);
    EXPECT_EQ(pGot[uiCount].m_uiType, 17);
}

// Types: 1 FLOAT2, 2 FLOAT3, 3 FLOAT4, 4 D3DCOLOR. Usages: 0 POSITION,
// 1 BLENDWEIGHT, 2 BLENDINDICES, 3 NORMAL, 5 TEXCOORD, 10 COLOR.
} // namespace

// The layout holds one four-bit count per hex digit, from the lowest: positions, normal frames,
// colours, texture sets, extra positions, then the two blend counts. Streams are not given out in
// digit order, as colours and texture sets come before the normal frames. For 0x01102121 the
// counts add up to 8, giving streams 0 to 7.
TEST(ShaderDeclaration, StreamElementsInTheirOrderOnePerStream)
{
    VnGpuVertexElement a[17];
    // P 1, N 2, colours 1, texture sets 2, blend indices 1, weights 1.
    const uint32_t uiLayout = 0x01102121;
    // The array is passed as a pointer and filled while the arguments are evaluated, so the
    // elements are in place before ExpectElements reads them, whichever argument is evaluated
    // first.
    ExpectElements(a, VnShaderProgram::BuildStreamElements(uiLayout, false, a),
                   {{0, 0, 2, 0, 0},
                    {1, 0, 4, 10, 0},
                    {2, 0, 1, 5, 0},
                    {3, 0, 1, 5, 1},
                    {4, 0, 3, 3, 0},
                    {5, 0, 3, 3, 1},
                    {6, 0, 4, 2, 0},
                    {7, 0, 3, 1, 0}});
    // Tangents as texture coordinates: frame 1 is TEXCOORD 0 and the sets move up one.
    ExpectElements(a, VnShaderProgram::BuildStreamElements(uiLayout, true, a),
                   {{0, 0, 2, 0, 0},
                    {1, 0, 4, 10, 0},
                    {2, 0, 1, 5, 1},
                    {3, 0, 1, 5, 2},
                    {4, 0, 3, 3, 0},
                    {5, 0, 3, 5, 0},
                    {6, 0, 4, 2, 0},
                    {7, 0, 3, 1, 0}});
}

// Extra positions continue the usage index where the ordinary positions stop. With 1 and 3 the
// indices run from 0 to 3; with 14 and 3 the sum of 17 is cut to 16, so the last two get indices
// 14 and 15.
TEST(ShaderDeclaration, ExtraPositionsTakeTheStreamsThatAreLeft)
{
    VnGpuVertexElement a[17];
    ExpectElements(a, VnShaderProgram::BuildStreamElements(0x00030001, false, a),
                   {{0, 0, 2, 0, 0}, {1, 0, 2, 0, 1}, {2, 0, 2, 0, 2}, {3, 0, 2, 0, 3}});
    // P 14 and E 3: only two extra positions fit in 16 streams.
    const uint32_t uiCount = VnShaderProgram::BuildStreamElements(0x0003000E, false, a);
    // Fatal, because the lines below look at fixed places that are only filled when 16 elements
    // were written.
    ASSERT_EQ(uiCount, 16u);
    EXPECT_EQ(a[14].m_uiUsageIndex, 14);
    EXPECT_EQ(a[15].m_uiStream, 15);
    EXPECT_EQ(a[15].m_uiUsageIndex, 15);
    EXPECT_EQ(a[16].m_uiStream, 0xFF);
    // Every count at 15: still 16 elements and the end marker, nothing past.
    EXPECT_EQ(VnShaderProgram::BuildStreamElements(0x0FFFFFFF, true, a), 16u);
    EXPECT_EQ(a[16].m_uiStream, 0xFF);
    // The array still holds the full list of the call before, so the marker in its first place can
    // only come from this call.
    EXPECT_EQ(VnShaderProgram::BuildStreamElements(0, false, a), 0u);
    EXPECT_EQ(a[0].m_uiStream, 0xFF);
}

// Only the first position goes into stream 0. The second position and the extra one get streams 1
// and 2 and add nothing to the stride. A position is a FLOAT3 of 12 bytes but takes a slot of 16,
// which is why the normal starts at 16.
TEST(ShaderDeclaration, InterleavedOffsetsAndStride)
{
    VnGpuVertexElement a[17];
    uint32_t uiStride = 0;
    // P 2, N 1, colours 2, texture sets 1, blend indices 1, weights 1, E 1.
    const uint32_t uiLayout = 0x01111212;
    ExpectElements(a, VnShaderProgram::BuildInterleavedElements(uiLayout, false, a, &uiStride),
                   {{0, 0, 2, 0, 0},
                    {0, 16, 3, 3, 0},
                    {0, 32, 4, 10, 0},
                    {0, 36, 4, 10, 1},
                    {0, 40, 1, 5, 0},
                    {0, 48, 4, 2, 0},
                    {0, 52, 3, 1, 0},
                    {1, 0, 2, 0, 1},
                    {2, 0, 2, 0, 2}});
    EXPECT_EQ(uiStride, 68u); // 16 + 16 + 2 x 4 + 8 + 4 + 16
    VnShaderProgram::BuildInterleavedElements(0x00000001, false, a, &uiStride);
    EXPECT_EQ(uiStride, 16u);
}

TEST_F(ShaderProgramTest, EmptyLayoutTakesTheSharedBlitDeclaration)
{
    VnGpuVertexDeclaration* pBlit = nullptr;
    // One stream with the position at 0, the colour behind its 16 bytes and the texture
    // coordinates behind the colour's 4, at 20.
    const VnGpuVertexElement aBlit[] = {{0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
                                        {0, 16, VnGpuDecl_D3DColor, 0, VnGpuDeclUsage_Color, 0},
                                        {0, 20, VnGpuDecl_Float2, 0, VnGpuDeclUsage_TexCoord, 0},
                                        VnGpuDeclEnd};
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(aBlit, &pBlit), VnGpu_OK);
    VnShaderProgram::SetBlitDeclaration(pBlit);
    auto p = MakeProgram(0);
    EXPECT_EQ(p->Compile(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(p->GetVertexDeclaration(), pBlit);
    EXPECT_EQ(p->OwnsDeclaration(), 0u);
    p.reset(); // releases nothing of the blit manager's
    // A count of 0 shows that the test held the last reference, so the program has left none of
    // its own behind.
    EXPECT_EQ(pBlit->Release(), 0u);
}

TEST_F(ShaderProgramTest, CompilesBothStagesWithProfilesByQualityAndKeepsTheCode)
{
    const struct
    {
        uint32_t m_uiQuality;
        const char *m_pcVs, *m_pcPs;
        uint32_t m_uiFlags;
    } kCases[] = {{0, "vs_2_0", "ps_2_0", 0x8000},
                  {1, "vs_2_0", "ps_2_0", 0x8000},
                  {2, "vs_3_0", "ps_3_0", 0xA000},
                  {3, "vs_3_0", "ps_3_0", 0xA000}};
    for (const auto& c : kCases) {
        // The quality is part of the file name, so no round finds the files of the round before
        // and each one compiles afresh.
        m_services.m_uiQuality = c.m_uiQuality;
        auto p = MakeProgram(0x00000001, 0x0B);
        ASSERT_EQ(p->Compile(nullptr, nullptr, nullptr), 1);
        EXPECT_STREQ(p->GetVertexProfile(), c.m_pcVs);
        EXPECT_STREQ(p->GetPixelProfile(), c.m_pcPs);
        EXPECT_EQ(p->GetCompileFlags(), c.m_uiFlags);
        EXPECT_EQ(m_services.m_uiLastKind, 5u); // word 0 bits 1-6
        EXPECT_EQ(m_services.m_uiLastVariant, 1u);
        ASSERT_NE(p->GetVertexShader(), nullptr);
        ASSERT_NE(p->GetPixelShader(), nullptr);
        EXPECT_TRUE(p->GetVertexShader()->IsVertex());
        EXPECT_EQ(p->OwnsDeclaration(), 1u);
        // One file per stage, named by key words 0-4, 7, 6, 5 and the quality.
        const std::string vs = HostPath(*p, "_vs");
        EXPECT_NE(vs.find("pcd3dshader_b_11_22_33_44_1_66_55_GQ" + std::to_string(c.m_uiQuality) + "_vs"),
                  std::string::npos);
        const std::vector<uint8_t> bytes = ReadFile(vs);
        // Fatal, because the checks below read fixed offsets within the 64-byte header.
        ASSERT_GE(bytes.size(), 64u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VNSC");
        EXPECT_EQ(bytes[8], 0);                          // vertex stage
        EXPECT_EQ(bytes[14], c.m_uiQuality);             // settings word, bits 16-23
        EXPECT_EQ(bytes[52] | (bytes[53] << 8), 0x1234); // the generator's mask
        // Reads a little-endian word at a byte offset. Key word i lies at 20 + 4 * i, so word 7 is
        // at 48.
        auto word = [&](size_t o) {
            return uint32_t(bytes[o]) | uint32_t(bytes[o + 1]) << 8 | uint32_t(bytes[o + 2]) << 16 |
                   uint32_t(bytes[o + 3]) << 24;
        };
        EXPECT_EQ(word(4), 2u);
        EXPECT_EQ(word(20), 0x0Bu); // key word 0
        EXPECT_EQ(word(48), 1u);    // key word 7
        EXPECT_EQ(word(56), bytes.size() - 64);
        // 32-bit FNV-1a over the code behind the header. The header is not part of the sum, so a
        // changed stamp is reported by its own check and not as damage.
        uint32_t uiFnv = 2166136261u;
        for (size_t o = 64; o < bytes.size(); ++o) uiFnv = (uiFnv ^ bytes[o]) * 16777619u;
        EXPECT_EQ(word(60), uiFnv);
        EXPECT_EQ(ReadFile(HostPath(*p, "_ps"))[8], 1);
    }
}

TEST_F(ShaderProgramTest, BothCodeFilesPresentMeansNoSourceAndNoCompile)
{
    auto pFirst = MakeProgram(0x00001101);
    ASSERT_EQ(pFirst->Compile(nullptr, nullptr, nullptr), 1);
    // The compile and load counts belong to the class and carry on from earlier tests, so only
    // their change from here on means anything.
    const int iGenerated = m_services.m_iGenerated;
    const uint32_t uiCompiles = VnShaderProgram::GetCompileCount();
    const uint32_t uiLoads = VnShaderProgram::GetCacheLoadCount();

    auto pSecond = MakeProgram(0x00001101);
    ASSERT_EQ(pSecond->Compile(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(m_services.m_iGenerated, iGenerated);
    EXPECT_EQ(VnShaderProgram::GetCompileCount(), uiCompiles);
    // One load for each stage.
    EXPECT_EQ(VnShaderProgram::GetCacheLoadCount(), uiLoads + 2);
    EXPECT_EQ(pSecond->GetConstantMask(), 0x1234u); // read back from the file
    ASSERT_NE(pSecond->GetPixelShader(), nullptr);
    // The code made from the file is the code compiled.
    EXPECT_EQ(pSecond->GetPixelShader()->GetCode().m_sGlsl, pFirst->GetPixelShader()->GetCode().m_sGlsl);
}

TEST_F(ShaderProgramTest, DamagedCacheFileIsIgnoredAndWrittenAgain)
{
    auto pFirst = MakeProgram(0x00000001);
    ASSERT_EQ(pFirst->Compile(nullptr, nullptr, nullptr), 1);
    const std::string ps = HostPath(*pFirst, "_ps");
    const std::vector<uint8_t> good = ReadFile(ps);
    ASSERT_GT(good.size(), 64u);

    // Each case names the text the log must contain, so a file has to be refused for its own
    // reason and not just by any check.
    struct Damage
    {
        const char* m_pcName;
        std::vector<uint8_t> m_bytes;
        const char* m_pcLogged;
    };
    std::vector<Damage> damages;
    damages.push_back({"empty", {}, "shorter than its header"});
    damages.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 64), "cut or overlong"});
    damages.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), "cut or overlong"});
    std::vector<uint8_t> flipped = good;
    // The offset must fall behind the 64-byte header, which holds for files of 68 bytes or more:
    // 68 / 2 + 30 = 64. The size and the stamp still fit, so only the checksum can notice the
    // change.
    flipped[good.size() / 2 + 30] ^= 0x40;
    damages.push_back({"a code byte changed", flipped, "damaged"});
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    damages.push_back({"wrong magic", magic, "not a shader cache file"});
    std::vector<uint8_t> key = good;
    // Byte 24 is the lowest byte of key word 1, which turns 0x11 into 0x10 while the file name
    // stays the same.
    key[24] ^= 1;
    damages.push_back({"another key", key, "another key"});
    std::vector<uint8_t> stage = good;
    // The header of the pixel file now names the vertex stage; the code behind it is untouched.
    stage[8] = 0;
    damages.push_back({"wrong stage", stage, "stage"});

    for (const Damage& d : damages) {
        // Only the pixel file is replaced. The capture below starts before Compile, so it sees the
        // message about the refused file.
        WriteFile(ps, d.m_bytes);
        VnTestLogCapture log;
        auto p = MakeProgram(0x00000001);
        EXPECT_EQ(p->Compile(nullptr, nullptr, nullptr), 1) << d.m_pcName;
        EXPECT_NE(p->GetPixelShader(), nullptr) << d.m_pcName;
        EXPECT_TRUE(log.Contains(d.m_pcLogged)) << d.m_pcName << ": " << log.GetText();
        // Comparing with the first file also shows that the same source and key give the same
        // bytes again.
        EXPECT_EQ(ReadFile(ps), good) << d.m_pcName << ": the file is written again";
    }
}

TEST_F(ShaderProgramTest, PixelFailureDrawsWithTheDebugMaterialWhichKeepsWorking)
{
    m_services.m_pcSource = kBadPixelSource;
    VnTestLogCapture log;
    auto p = MakeProgram(0x00000001);
    EXPECT_EQ(p->Compile(nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(m_services.m_pDebug);
    VnShaderProgram& rDebug = *m_services.m_pDebug;
    EXPECT_EQ(rDebug.GetState(), 1u);
    EXPECT_TRUE(p->IsFallback());
    EXPECT_EQ(p->GetVertexShader(), rDebug.GetVertexShader());
    EXPECT_EQ(p->GetPixelShader(), rDebug.GetPixelShader());
    EXPECT_EQ(p->GetVertexDeclaration(), rDebug.GetVertexDeclaration());
    EXPECT_EQ(p->OwnsDeclaration(), 0u);
    EXPECT_TRUE(log.Contains("did not compile"));
    // No pixel code file for the failed program; its vertex code was not kept either.
    EXPECT_FALSE(std::filesystem::exists(HostPath(*p, "_ps")));
    // Releasing the failed program leaves the debug material's objects alive.
    VnGpuShader* pDebugPs = rDebug.GetPixelShader();
    p.reset();
    // The two references are the debug program's own and the one just added. A higher count would
    // mean that the failed program had kept one.
    EXPECT_EQ(pDebugPs->AddRef(), 2u);
    pDebugPs->Release();
    // Binds the shader through the cache and reads it back from the device, so the debug
    // material's shader still works after the program that borrowed it is gone.
    VnDeviceStateCache::GetInstance().SetPixelShader(rDebug.GetPixelShader());
    EXPECT_EQ(m_pDevice->PeekPixelShader(), pDebugPs);
}

TEST_F(ShaderProgramTest, VertexFailureWithBothProfilesFallsBack)
{
    m_services.m_pcSource = kBadSource;
    m_services.m_uiQuality = 1; // vs_2_0, then the device's vs_3_0
    const uint32_t uiCompiles = VnShaderProgram::GetCompileCount();
    auto p = MakeProgram(0x00000001);
    EXPECT_EQ(p->Compile(nullptr, nullptr, nullptr), 0);
    // Two vertex tries, plus the debug material's two stages.
    EXPECT_EQ(VnShaderProgram::GetCompileCount() - uiCompiles, 4u);
    EXPECT_TRUE(p->IsFallback());
    EXPECT_TRUE(p->IsUsable());
}

TEST_F(ShaderProgramTest, DebugMaterialThatFailsTooEndsWithoutRecursion)
{
    m_services.m_pcSource = kBadSource;
    m_services.m_pcDebugSource = kBadSource;
    VnTestLogCapture log;
    auto p = MakeProgram(0x00000001);
    EXPECT_EQ(p->Compile(nullptr, nullptr, nullptr), 0);
    // The debug program fails within its own Compile, which runs inside the first request. A
    // second request from there would be the start of the recursion.
    EXPECT_EQ(m_services.m_iDebugAsked, 1);
    EXPECT_FALSE(p->IsUsable());
    EXPECT_FALSE(m_services.m_pDebug->IsUsable());
    EXPECT_TRUE(log.Contains("skipped"));
}

TEST_F(ShaderProgramTest, SourceGivenRebuildsAndInterleavedMeshGetsTheInterleavedDeclaration)
{
    m_services.m_iInterleaved = 1;
    auto p = MakeProgram(0x00000111);
    ASSERT_EQ(p->Compile(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(p->GetVertexStride(), 16u + 16u + 4u);
    VnGpuShader* pOldPs = p->GetPixelShader();
    // The extra reference keeps the old shader alive through the rebuild. Its address cannot be
    // used again for the new one, so the comparison of pointers is sound, and the final Release
    // can show who still held it.
    pOldPs->AddRef();
    // The first Compile left valid code files for this key, but a source passed in takes
    // precedence over them, so new shaders are made.
    ASSERT_EQ(p->Compile(nullptr, nullptr, kGoodSource), 1);
    EXPECT_NE(p->GetPixelShader(), pOldPs);
    EXPECT_EQ(pOldPs->Release(), 0u); // the program let go of the old one
}

TEST_F(ShaderProgramTest, MeshesOfOneKeyWithDifferentLayoutsEachGetTheirOwnDeclaration)
{
    // One position, normal frame, colour and texture set. Interleaved: all in
    // stream 0 at 0, 16, 32 and 36. Separate: one stream each, in the order
    // position, colour, texture set, normal.
    const std::vector<std::vector<int>> interleaved = {
        {0, 0, 2, 0, 0}, {0, 16, 3, 3, 0}, {0, 32, 4, 10, 0}, {0, 36, 1, 5, 0}};
    const std::vector<std::vector<int>> separate = {
        {0, 0, 2, 0, 0}, {1, 0, 4, 10, 0}, {2, 0, 1, 5, 0}, {3, 0, 3, 3, 0}};
    // The first mesh to draw with the program decides what it compiles with;
    // either way each mesh gets the declaration of its own layout, made once.
    for (int iFirst : {1, 0}) {
        SCOPED_TRACE(iFirst);
        auto p = MakeProgram(0x00001111);
        m_services.m_iInterleaved = iFirst;
        ASSERT_EQ(p->Compile(nullptr, nullptr, nullptr), 1);
        VnGpuVertexDeclaration* pFirst = p->GetVertexDeclaration();
        EXPECT_EQ(VnTestDeclElements(pFirst), iFirst ? interleaved : separate);
        // Only the answer about the mesh changes, with no Compile in between. GetVertexDeclaration
        // has to ask again at each call and keep one declaration per layout.
        m_services.m_iInterleaved = 1 - iFirst;
        VnGpuVertexDeclaration* pSecond = p->GetVertexDeclaration();
        ASSERT_NE(pSecond, pFirst);
        EXPECT_EQ(VnTestDeclElements(pSecond), iFirst ? separate : interleaved);
        EXPECT_EQ(p->GetVertexDeclaration(), pSecond);
        m_services.m_iInterleaved = iFirst;
        EXPECT_EQ(p->GetVertexDeclaration(), pFirst);
        // Interleaved, the texture set at 36 adds 8 bytes for a stride of 44. With separate
        // streams there is no common stride, and the program answers 0.
        EXPECT_EQ(p->GetVertexStride(), iFirst ? 44u : 0u);
        // The program lets go of both.
        pFirst->AddRef();
        pSecond->AddRef();
        p.reset();
        EXPECT_EQ(pFirst->Release(), 0u);
        EXPECT_EQ(pSecond->Release(), 0u);
    }
}

namespace
{
// The material manager's shader generation, as the material seam offers it.
class FakeMaterials : public VnMaterialServices
{
public:
    int GenerateShaderSource(uint32_t, uint32_t, uint32_t, VnShaderProgram* pProgram, VnString& rOut) override
    {
        // Differs from the 0x1234 of the other fake, so the mask tells which provider supplied the
        // text.
        pProgram->SetConstantMask(0x40);
        rOut = VnString(kGoodSource);
        return 1;
    }
    // Writes into the caller's buffer, cut to uiSize. The quality comes in as an argument here,
    // where the shader provider reads it from itself.
    int MakeShaderCacheFileName(const uint32_t auiKey[8], uint32_t uiQuality, char* pcOut, size_t uiSize) override
    {
        snprintf(pcOut, uiSize, "Data/ShaderCache/pcd3dshader_%x_GQ%x", auiKey[0], uiQuality);
        return 1;
    }
};
} // namespace

TEST_F(ShaderProgramTest, WithoutAShaderProviderTheMaterialSeamGivesTextAndName)
{
    // SetUp has installed the shader provider, so it is taken out first; the programs turn to the
    // material seam only without one.
    VnSeams::RemoveShaders(&m_services);
    FakeMaterials materials;
    VnSeams::SetMaterials(&materials);
    auto p = MakeProgram(0x00000001, 0x0C);
    EXPECT_EQ(p->Compile(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(p->GetConstantMask(), 0x40u);
    EXPECT_TRUE(std::filesystem::exists(m_pRoot->Path() + "/Data/ShaderCache/pcd3dshader_c_GQ2_ps"));
    // The seam points at a local object, which must be taken out before it goes out of scope. The
    // checks above are not fatal, so this line is reached even when one fails.
    VnSeams::RemoveMaterials(&materials);
}
