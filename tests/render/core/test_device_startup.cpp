// Device start-up values: the capability words, the shader model, the
// constant upload from a zeroed buffer, the input unbinding, and the texture
// memory counts of the format tables.
#include <gtest/gtest.h>

#include <memory>

#include "host/gpu/VnGpuRecordingDevice.h"
#include "render/core/VnDeviceStartup.h"
#include "render/core/VnDeviceStateCache.h"
#include "tests/support/host/VnTestRecordingDevice.h"

namespace
{
// Checks the start-up probe and the format tables against a device that records its calls. The
// state cache and the render caps are shared by the whole process, so the fixture points the cache
// at a fresh 32 x 32 device and puts both back afterwards. The probe tests set the device's caps
// or cached state, empty the call list, run the probe, then read the caps words or the recorded
// calls. The table tests need no device, except the memory sums, which create real textures on it.
class DeviceStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pDevice = VnTestMakeRecordingDevice(32, 32);
        ASSERT_TRUE(m_pDevice);
        m_saved = VnGetRenderCaps();
        // Cleared so that nothing an earlier test bound or uploaded counts as known; otherwise the
        // cache could skip calls this test counts.
        VnDeviceStateCache::GetInstance().Clear();
        VnDeviceStateCache::GetInstance().SetDevice(m_pDevice.get());
    }
    void TearDown() override
    {
        VnDeviceStateCache::GetInstance().Clear();
        // The cache holds a plain pointer and the fixture owns the device, so it is detached here,
        // before m_pDevice is destroyed.
        VnDeviceStateCache::GetInstance().SetDevice(nullptr);
        VnGetRenderCaps() = m_saved;
    }
    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
    VnRenderCaps m_saved;
};
} // namespace

TEST_F(DeviceStartupTest, ProbeFillsTheCapsWordsAndThePixelCountByShaderModel)
{
    // The second row has vertex model 3 but pixel model 2 and expects 2.0 with 32 constants, so
    // the lower pixel version decides there.
    const struct
    {
        uint32_t m_uiVs, m_uiPs;
        float m_fModel;
        uint32_t m_uiPixelCount;
    } kCases[] = {
        {VnGpuVertexShaderVersion(3, 0), VnGpuPixelShaderVersion(3, 0), 3.0f, 128},
        {VnGpuVertexShaderVersion(3, 0), VnGpuPixelShaderVersion(2, 0), 2.0f, 32},
        // No hardware vertex shaders: vertex processing in software counts as 3.
        {VnGpuVertexShaderVersion(0, 0), VnGpuPixelShaderVersion(3, 0), 3.0f, 128},
    };
    for (const auto& c : kCases) {
        m_pDevice->Caps().m_uiVertexShaderVersion = c.m_uiVs;
        m_pDevice->Caps().m_uiPixelShaderVersion = c.m_uiPs;
        // Width and height differ on purpose: the expected 2048 shows that the smaller side
        // becomes the texture size limit.
        m_pDevice->Caps().m_uiMaxTextureWidth = 4096;
        m_pDevice->Caps().m_uiMaxTextureHeight = 2048;
        m_pDevice->Caps().m_uiMaxVertexShaderConst = 256;
        // The bit that m_uiSeparateAlphaBlend is expected to report as 1.
        m_pDevice->Caps().m_uiPrimitiveMiscCaps = 0x00020000u;
        m_pDevice->ClearCalls();
        VnProbeDeviceCaps();
        const VnRenderCaps& r = VnGetRenderCaps();
        EXPECT_EQ(r.m_fShaderModel, c.m_fModel);
        EXPECT_EQ(r.m_uiPixelConstantCount, c.m_uiPixelCount);
        EXPECT_EQ(r.m_uiMaxTextureSize, 2048u);
        EXPECT_EQ(r.m_uiMaxVertexShaderConst, 256u);
        EXPECT_EQ(r.m_uiSeparateAlphaBlend, 1u);
        // The pixel upload is as long as the count (128 > the cache's 33), all zero.
        bool bSawPixel = false;
        for (const VnGpuCall& rCall : m_pDevice->GetCalls()) {
            if (rCall.m_sName != "SetPixelShaderConstantF") continue;
            bSawPixel = true;
            EXPECT_EQ(rCall.m_Args[1], c.m_uiPixelCount);
            // Four floats per register: 128 registers make 512 floats, 32 make 128.
            ASSERT_EQ(rCall.m_Floats.size(), c.m_uiPixelCount * 4);
            for (float f : rCall.m_Floats) ASSERT_EQ(f, 0.0f);
        }
        // Without this flag, a probe that uploads nothing would pass, as the loop would check
        // nothing.
        EXPECT_TRUE(bSawPixel);
    }
}

TEST_F(DeviceStartupTest, ProbeUnbindsInputsThatAreSetOrUnknownOnly)
{
    VnProbeDeviceCaps(); // after a clear everything is unknown: all 20 unbinds are sent
    EXPECT_EQ(m_pDevice->CountCalls("SetStreamSource"), 16u);
    EXPECT_EQ(m_pDevice->CountCalls("SetIndices"), 1u);
    EXPECT_EQ(m_pDevice->CountCalls("SetVertexDeclaration"), 1u);
    EXPECT_EQ(m_pDevice->CountCalls("SetVertexShader"), 1u);
    EXPECT_EQ(m_pDevice->CountCalls("SetPixelShader"), 1u);
    VnGpuVertexBuffer* pBuffer = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(64, 0, VnGpuPool_Managed, &pBuffer), VnGpu_OK);
    // Bound through the cache, so stream 9 is the one input known to be set; the first probe left
    // the others known as unbound.
    VnDeviceStateCache::GetInstance().SetStreamSource(9, pBuffer, 0, 16);
    m_pDevice->ClearCalls();
    VnProbeDeviceCaps();
    ASSERT_EQ(m_pDevice->CountCalls("SetStreamSource"), 1u);
    EXPECT_EQ(m_pDevice->CountCalls("SetIndices"), 0u);
    for (const VnGpuCall& rCall : m_pDevice->GetCalls()) {
        if (rCall.m_sName == "SetStreamSource") {
            // Stream 9 with a null buffer, offset 0 and stride 0.
            EXPECT_EQ(rCall.m_Args, (std::vector<int64_t>{9, 0, 0, 0}));
        }
    }
    // Released only after the probe has unbound it from the stream.
    pBuffer->Release();
}

TEST_F(DeviceStartupTest, ClearingTheShadowsTouchesOnlyTheCache)
{
    const float af[4] = {1, 2, 3, 4};
    VnDeviceStateCache::GetInstance().SetPixelConstants(32, af, 1);
    // Flushed before the call list is emptied, so a pending upload cannot be mistaken for one made
    // by the clear.
    VnDeviceStateCache::GetInstance().FlushConstants();
    m_pDevice->ClearCalls();
    VnClearShaderConstantShadows();
    // Float 131, the last component of register 32, which held 4 before the clear.
    EXPECT_EQ(VnDeviceStateCache::GetInstance().PixelRegisters()[32 * 4 + 3], 0.0f);
    EXPECT_TRUE(m_pDevice->GetCalls().empty());
}

TEST(DeviceFormatTable, BitsPerPixel)
{
    EXPECT_EQ(VnD3DFormatBitsPerPixel(VnGpuFmt_R8G8B8), 24);
    EXPECT_EQ(VnD3DFormatBitsPerPixel(VnGpuFmt_L16), 16);
    EXPECT_EQ(VnD3DFormatBitsPerPixel(VnGpuFmt_A32B32G32R32F), 128);
    EXPECT_EQ(VnD3DFormatBitsPerPixel(VnGpuFmt_INTZ), 32);
    // Formats without a bit count give -1, so a caller must test the sign before working out a
    // size.
    EXPECT_EQ(VnD3DFormatBitsPerPixel(VnGpuFmt_YUY2), -1);
    EXPECT_EQ(VnD3DFormatBitsPerPixel(VnGpuFmt_Index16), -1); // not in the table
}

TEST(DeviceFormatTable, SurfaceBytesCountWholeBlocksForCompressedFormats)
{
    // Uncompressed sizes are width x height x bytes per pixel, so L16 at 10 x 10 gives 200. UYVY
    // gives 0, not a negative or wrapped size.
    const struct
    {
        VnGpuFormat m_eFormat;
        uint32_t m_uiWidth, m_uiHeight, m_uiBytes;
    } kCases[] = {
        {VnGpuFmt_A8R8G8B8, 256, 256, 262144},
        {VnGpuFmt_DXT1, 256, 256, 32768}, // 64 x 64 blocks of 8 bytes
        {VnGpuFmt_DXT5, 256, 256, 65536}, // one byte per pixel
        {VnGpuFmt_DXT1, 2, 1, 8},         // a level below a block takes a block
        {VnGpuFmt_DXT3, 5, 5, 64},        // 2 x 2 blocks of 16
        {VnGpuFmt_L16, 10, 10, 200},
        {VnGpuFmt_UYVY, 10, 10, 0},
        {VnGpuFmt_R5G6B5, 1, 1, 2},
    };
    for (const auto& c : kCases) {
        VnGpuSurfaceDesc desc = {};
        desc.m_eFormat = c.m_eFormat;
        desc.m_uiWidth = c.m_uiWidth;
        desc.m_uiHeight = c.m_uiHeight;
        EXPECT_EQ(VnD3DSurfaceBytes(desc), c.m_uiBytes) << c.m_eFormat << " " << c.m_uiWidth;
    }
}

TEST_F(DeviceStartupTest, TextureMemorySumsLevelsAndFaces)
{
    VnGpuTexture* pTexture = nullptr;
    // Nine levels are the full chain from 256 down to 1.
    ASSERT_EQ(m_pDevice->CreateTexture(256, 256, 9, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
    // 4 x (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1)
    EXPECT_EQ(VnD3DTextureMemorySize(pTexture), 349524u);
    pTexture->Release();
    VnGpuCubeTexture* pCube = nullptr;
    ASSERT_EQ(m_pDevice->CreateCubeTexture(64, 1, 0, VnGpuFmt_X8R8G8B8, VnGpuPool_Managed, &pCube), VnGpu_OK);
    // 64 x 64 x 4 is 16384 bytes for a face, times six faces.
    EXPECT_EQ(VnD3DTextureMemorySize(pCube), 98304u);
    pCube->Release();
    EXPECT_EQ(VnD3DTextureMemorySize(nullptr), 0u);
}

TEST(DeviceFormatTable, EngineFormatRowsAndTheEndRow)
{
    const VnTextureFormatInfo* p = VnGetTextureFormatInfo(1);
    EXPECT_EQ(p->m_eD3DFormat, VnGpuFmt_A8R8G8B8);
    EXPECT_EQ(p->m_fBytesPerPixel, 4.0f);
    EXPECT_EQ(VnGetTextureFormatInfo(8)->m_fBytesPerPixel, 3.0f);
    EXPECT_EQ(VnGetTextureFormatInfo(19)->m_eD3DFormat, VnGpuFmt_INTZ);
    EXPECT_EQ(VnGetTextureFormatInfo(16)->m_fBytesPerPixel, 8.0f);
    // Codes without a row get the end row instead of null, so the result can be read without a
    // null check. Engine format 0 marks it; its D3D format is an ordinary one and does not.
    for (uint16_t uiCode : {uint16_t(13), uint16_t(0), uint16_t(200)}) {
        const VnTextureFormatInfo* pEnd = VnGetTextureFormatInfo(uiCode);
        EXPECT_EQ(pEnd->m_uiEngineFormat, 0u);
        EXPECT_EQ(pEnd->m_fBytesPerPixel, 0.0f);
        EXPECT_EQ(pEnd->m_eD3DFormat, VnGpuFmt_R5G6B5);
    }
}
