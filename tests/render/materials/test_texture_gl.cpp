// Textures of every engine format made on the OpenGL device from pixel data:
// each is created with its levels and reads back the bytes it was given
// (3-byte texels expanded, block formats as their blocks).
#include <gtest/gtest.h>

#include <vector>

#include "host/gpu/VnGpuFormatInfo.h"
#include "host/gpu/VnGpuResource.h"
#include "render/core/VnDeviceStartup.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureDevice.h"
#include "render/materials/VnTextureFormats.h"
#include "tests/support/host/VnTestGL.h"

namespace
{
class TextureGLTest : public VnTestGLDeviceFixture
{
protected:
    TextureGLTest() : VnTestGLDeviceFixture(16, 16) {}
    // The engine's textures are made on the device bound here, so it has to be set before a test
    // calls CreateDeviceTexture.
    void SetUpDevice() override { VnTextureDeviceBinding::SetDevice(m_pDevice.get()); }
    void TearDown() override
    {
        // The binding is static and holds a raw pointer, so it is cleared before the base fixture
        // tears down and cannot carry over into the next test.
        VnTextureDeviceBinding::SetDevice(nullptr);
        VnTestGLDeviceFixture::TearDown();
    }
};
} // namespace

TEST_F(TextureGLTest, EveryFormatIsMadeAndHoldsItsBytes)
{
    struct Case
    {
        uint32_t uiFlags;
        uint32_t uiFormatWord; // alpha bits for the block formats
        VnGpuFormat eDevice;
        uint32_t uiSourceTexel; // bytes per texel of the data (0: blocks)
    };
    // The three block rows share flag 0x400: without the alpha bit they give DXT1, with it DXT3,
    // and with 0x200000 added DXT5. The 3-byte sources all land in the 4-byte X8R8G8B8.
    const Case aCases[] = {
        {VnTF_ARGB8888, 0, VnGpuFmt_A8R8G8B8, 4},
        {VnTF_ARGB4444, 0, VnGpuFmt_A4R4G4B4, 2},
        {VnTF_ARGB1555, 0, VnGpuFmt_A1R5G5B5, 2},
        {VnTF_XRGB8888, 0, VnGpuFmt_X8R8G8B8, 4},
        {VnTF_RGB565, 0, VnGpuFmt_R5G6B5, 2},
        {VnTF_ARGB32323232F, 0, VnGpuFmt_A32B32G32R32F, 16},
        {VnTF_RGB888, 0, VnGpuFmt_X8R8G8B8, 3},
        {VnTF_R32F, 0, VnGpuFmt_R32F, 4},
        {VnTF_RG1616F, 0, VnGpuFmt_G16R16F, 4},
        {VnTF_TILED_XRGB8888, 0, VnGpuFmt_X8R8G8B8, 3},
        {VnTF_LE_XRGB8888, 0, VnGpuFmt_X8R8G8B8, 3},
        {VnTF_RG1616, 0, VnGpuFmt_G16R16, 4},
        {VnTF_G32R32F, 0, VnGpuFmt_G32R32F, 8},
        {VnTF_ARGB8888 | 0x400u, 0, VnGpuFmt_DXT1, 0},
        {VnTF_ARGB8888 | 0x400u, VnTextureFormatWord::HasAlpha, VnGpuFmt_DXT3, 0},
        {VnTF_ARGB8888 | 0x200400u, VnTextureFormatWord::HasAlpha, VnGpuFmt_DXT5, 0},
    };
    for (const Case& c : aCases) {
        // 8 x 8 with 2 levels: 64 + 16 texels, or 4 + 1 blocks.
        const uint32_t uiBlock = VnTextureBlockBytes(c.eDevice);
        // RGB565 needs 80 * 2 = 160 bytes. DXT1, with 8-byte blocks, needs 5 * 8 = 40, since an 8
        // x 8 level is four 4 x 4 blocks and the 4 x 4 level is one.
        const size_t uiBytes = c.uiSourceTexel ? size_t{80} * c.uiSourceTexel : size_t{5} * uiBlock;
        std::vector<uint8_t> data(uiBytes);
        // The step of 7 is odd, so the values repeat only after 256 bytes, and a read that is a
        // few bytes off gives a mismatch.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
        VnResTexture texture;
        texture.SetName(VnGetTextureFormatName(c.uiFlags & 0x1Fu));
        texture.m_uiWidth = texture.m_uiHeight = 8;
        texture.m_uiFlags = c.uiFlags;
        // The level count goes into the same word as the alpha bits, so it is added to the case's
        // word and does not replace it.
        texture.m_uiFormat = VnTextureFormatWord::SetMips(c.uiFormatWord, 2);
        texture.SetOwnedData(data.data(), static_cast<uint32_t>(data.size()));
        ASSERT_EQ(texture.CreateDeviceTexture(), 1) << std::hex << c.uiFlags;
        VnGpuTexture* pDevice = static_cast<VnGpuTexture*>(texture.GetDeviceTexture(0));
        ASSERT_NE(pDevice, nullptr);
        EXPECT_EQ(pDevice->GetFormat(), c.eDevice) << std::hex << c.uiFlags;
        EXPECT_EQ(pDevice->GetLevelCount(), 2u);
        // Level 1 (4 x 4) reads back as given.
        VnGpuLockedRect locked;
        ASSERT_EQ(pDevice->LockRect(1, &locked, nullptr, VnGpuLock_ReadOnly), VnGpu_OK);
        const uint8_t* pBits = static_cast<const uint8_t*>(locked.m_pBits);
        // The levels lie one after the other in the source, so level 1 begins after the 64 texels
        // or 4 blocks of level 0: at byte 128 for RGB565, at byte 32 for DXT1.
        const uint8_t* pSource = data.data() + (c.uiSourceTexel ? 64 * c.uiSourceTexel : 4 * uiBlock);
        if (!c.uiSourceTexel) {
            // The whole 4 x 4 level is a single block, so the row pitch plays no part.
            EXPECT_EQ(std::vector<uint8_t>(pBits, pBits + uiBlock), std::vector<uint8_t>(pSource, pSource + uiBlock));
        } else if (c.uiSourceTexel == 3) {
            // Row 3, texel 3: the three bytes and opaque alpha.
            const uint8_t* pTexel = pBits + 3 * locked.m_iPitch + 12;
            // Source rows are packed at 4 * 3 = 12 bytes, so this texel starts at 3 * 12 + 9 = 45,
            // the last three of the level's 48 bytes. On the device a texel has 4 bytes, hence the
            // 12 bytes into the row above.
            const uint8_t* pFrom = pSource + 3 * 12 + 9;
            EXPECT_EQ(std::vector<uint8_t>(pTexel, pTexel + 4),
                      (std::vector<uint8_t>{pFrom[0], pFrom[1], pFrom[2], 255}));
        } else {
            // The last row is compared because its place depends on the pitch: the device's rows
            // lie m_iPitch apart, the source's exactly 4 texels. A mix-up of the two would not
            // show in row 0.
            const uint8_t* pRow = pBits + 3 * locked.m_iPitch;
            const uint8_t* pFrom = pSource + 3 * 4 * c.uiSourceTexel;
            EXPECT_EQ(std::vector<uint8_t>(pRow, pRow + 4 * c.uiSourceTexel),
                      std::vector<uint8_t>(pFrom, pFrom + 4 * c.uiSourceTexel))
                << std::hex << c.uiFlags;
        }
        pDevice->UnlockRect(1);
        // Each case gives up its device textures while the device is still bound and before the
        // local texture goes out of scope.
        texture.ReleaseDeviceTextures(false);
    }
}

TEST_F(TextureGLTest, DepthFormatsAndRenderTargetsAreMade)
{
    struct Case
    {
        uint32_t uiFlags;
        VnGpuFormat eDevice;
        uint32_t uiUsage;
    };
    // Each row carries flag 0x2000, and the format decides the usage: INTZ becomes a depth-stencil
    // texture, the colour formats become render targets.
    const Case aCases[] = {
        {VnTF_INTZ | 0x2000u, VnGpuFmt_INTZ, VnGpuUsage_DepthStencil}, // a depth target: depth usage
        {VnTF_ARGB8888 | 0x2000u, VnGpuFmt_A8R8G8B8, VnGpuUsage_RenderTarget},
        {VnTF_G16R16F | 0x2000u, VnGpuFmt_G16R16F, VnGpuUsage_RenderTarget},
        {VnTF_R32F | 0x2000u, VnGpuFmt_R32F, VnGpuUsage_RenderTarget},
    };
    for (const Case& c : aCases) {
        VnResTexture texture;
        // No pixel data is set here, so creation has to succeed from the size and flags alone.
        texture.m_uiWidth = texture.m_uiHeight = 16;
        texture.m_uiFlags = c.uiFlags;
        ASSERT_EQ(texture.CreateDeviceTexture(), 1) << std::hex << c.uiFlags;
        VnGpuBaseTexture* pDevice = texture.GetDeviceTexture(0);
        ASSERT_NE(pDevice, nullptr);
        EXPECT_EQ(pDevice->GetFormat(), c.eDevice);
        // The usage is compared as a whole, so an additional usage bit would fail the case as
        // well.
        EXPECT_EQ(pDevice->GetUsage(), c.uiUsage);
        texture.ReleaseDeviceTextures(false);
    }
}
