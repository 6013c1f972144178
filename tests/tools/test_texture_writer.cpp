// The texture writer and the texture decoders against the layout page
// (docs/formats.md, "Textures"), with bytes typed by hand from its tables;
// mip levels and DXT blocks checked with the device layer's decoder; PNG
// reading; refused damaged images; and a written texture made on a device.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/gpu/VnGpuDxtDecoder.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnResTextureHeader.h"
#include "render/materials/VnTextureDevice.h"
#include "tests/support/host/VnTestGoldenBytes.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestRecordingDevice.h"
#include "tools/VnTextureWriter.h"

namespace
{
// Two texels: (B 1, G 2, R 3, A 255) and (B 4, G 5, R 6, A 128).
VnTextureWriterImage TwoTextureTexels()
{
    VnTextureWriterImage image;
    image.m_uiWidth = 2;
    image.m_uiHeight = 1;
    image.m_bgra = {1, 2, 3, 255, 4, 5, 6, 128};
    return image;
}

std::vector<uint8_t> GoldenTextureResource()
{
    // The head: image size 152, object size 144.
    VnTestGoldenBytes g(152);
    g.ResourceHead({'V', 'M', 'T', 'R'}, {0x98, 0, 0, 0}, {0x90, 0, 0, 0})
        .Put(112, {0, 0, 0x0A, 0})          // 112: format word: 1 level (bit 19), alpha (bit 17)
        .Put(116, {2, 0})                   // 116: width 2
        .Put(118, {1, 0})                   // 118: height 1
        .Put(120, {1, 0, 0, 0})             // 120: flags: format code 1 (ARGB8888)
        .Put(128, {0x39, 0xE0, 0xBD, 0x3D}) // 128: content id: FNV-1a of the 8 pixel bytes
        .Put(132, {8, 0, 0, 0})             // 132: 8 pixel bytes
        .Put(136, {0x90, 0, 0, 0})          // 136: pixels at 144
        .Put(144, {1, 2, 3, 255, 4, 5, 6, 128});
    return g.b;
}

std::vector<uint8_t> GoldenTextureHeader()
{
    // The head: image size 132, object size 124, name at 124.
    VnTestGoldenBytes g(132);
    g.HeaderHead({'V', 'M', 'T', 'H'}, {0x84, 0, 0, 0}, {0x7C, 0, 0, 0}, {'V', 'M', 'D', 'T'}, {0x7C, 0, 0, 0})
        .Put(40, {0x7F, 0, 0, 0})           // 40: tag at 127, right after the name
        .Put(104, {0, 0, 0, 0xBF})          // 104: mip bias -0.5
        .Put(108, {0x4A, 0x01, 0, 0})       // 108: sampling state 330
        .Put(112, {0x44, 0x33, 0x22, 0x11}) // 112: border colour 0x11223344
        .Put(124, {'B', 'k', 0})            // 124: name "Bk"
        .Put(127, {'W', 0});                // 127: tag "W", image padded to 132
    return g.b;
}

VnTextureWriterImage SolidTexels(uint32_t uiWidth, uint32_t uiHeight, std::initializer_list<uint8_t> bgra)
{
    VnTextureWriterImage image;
    image.m_uiWidth = uiWidth;
    image.m_uiHeight = uiHeight;
    for (uint32_t i = 0; i < uiWidth * uiHeight; ++i) image.m_bgra.insert(image.m_bgra.end(), bgra);
    return image;
}
} // namespace

TEST(TextureWriter, ResourceAndHeaderMatchTheLayoutPage)
{
    VnTextureWriterOptions options;
    options.m_bMips = false;
    std::vector<uint8_t> resource;
    ASSERT_TRUE(VnTextureWriter::WriteResource(TwoTextureTexels(), options, resource));
    EXPECT_EQ(resource, GoldenTextureResource());

    options.m_name = "Bk";
    options.m_tag = "W";
    options.m_fMipBias = -0.5f;
    options.m_uiBorderColour = 0x11223344u;
    std::vector<uint8_t> header;
    VnTextureWriter::WriteHeader(options, header);
    EXPECT_EQ(header, GoldenTextureHeader());
}

TEST(TextureWriter, DecodersReadTheGoldenImages)
{
    VnResTexture texture;
    const std::vector<uint8_t> resource = GoldenTextureResource();
    ASSERT_EQ(texture.DecodeImage(resource.data(), static_cast<uint32_t>(resource.size())), 1);
    EXPECT_EQ(texture.m_uiWidth, 2u);
    EXPECT_EQ(texture.m_uiHeight, 1u);
    EXPECT_EQ(texture.m_uiFlags, 1u);
    EXPECT_EQ(texture.m_uiFormat, 0x000A0000u);
    EXPECT_EQ(texture.m_uiContentId, 0x3DBDE039u);
    EXPECT_EQ(texture.GetOwnedData(), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 128}));

    VnResTextureHeader header;
    std::vector<uint8_t> image = GoldenTextureHeader();
    ASSERT_EQ(header.DecodeImage(image.data(), static_cast<uint32_t>(image.size())), 1);
    EXPECT_EQ(header.m_fMipBias, -0.5f);
    EXPECT_EQ(header.m_uiSamplingState, 330u);
    EXPECT_EQ(header.m_uiBorderColour, 0x11223344u);
    EXPECT_EQ(header.m_pAnim, nullptr);

    // An animation block at 124: frames 2..5, ping-pong, U speed 0.5, cells 8 x 8.
    VnTestGoldenBytes animated(172);
    std::copy(image.begin(), image.begin() + 124, animated.b.begin());
    animated
        .Put(116, {0x7C, 0, 0, 0})          // 116: block at 124
        .Put(124, {2, 0, 5, 0, 1, 0, 0, 0}) // first 2, last 5, mode 1
        .Put(140, {0, 0, 0, 0x3F})          // 124 + 16: U speed 0.5
        .Put(148, {0, 0, 0x80, 0x3F})       // 124 + 24: U scale 1.0
        .Put(152, {0, 0, 0x80, 0x3F})       // 124 + 28: V scale 1.0
        .Put(156, {0, 0, 0, 0x41})          // 124 + 32: cell width 8
        .Put(160, {0, 0, 0, 0x41});         // 124 + 36: cell height 8
    ASSERT_EQ(header.DecodeImage(animated.b.data(), 172), 1);
    ASSERT_NE(header.m_pAnim, nullptr);
    EXPECT_EQ(header.m_pAnim->m_uiFirstFrame, 2u);
    EXPECT_EQ(header.m_pAnim->m_uiLastFrame, 5u);
    EXPECT_EQ(header.m_pAnim->m_uiMode, 1u);
    EXPECT_EQ(header.m_pAnim->m_fUSpeed, 0.5f);
    EXPECT_EQ(header.m_pAnim->m_fCellWidth, 8.0f);
    EXPECT_EQ(header.m_pAnim->m_fRotationSpeed, 0.0f);
}

TEST(TextureWriter, DamagedImagesAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char* pcWhat;
        size_t uiOffset;
        std::vector<uint8_t> bytes;
        size_t uiCut; // bytes kept, 0: all
        const char* pcMessage;
    };
    const Case aCases[] = {
        {"short image", 0, {}, 143, "image of 143 bytes, at least 144 needed"},
        {"pixels beyond the end", 132, {9, 0, 0, 0}, 0, "pixel data of 9 bytes at 144 lies outside"},
        {"pixels inside the object", 136, {0x8C, 0, 0, 0}, 0, "pixel data of 8 bytes at 140 lies outside"},
        {"changed pixel", 151, {127}, 0, "content id 3dbde039 does not match"},
    };
    for (const Case& c : aCases) {
        std::vector<uint8_t> image = GoldenTextureResource();
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + static_cast<long>(c.uiOffset));
        if (c.uiCut) image.resize(c.uiCut);
        VnResTexture texture;
        texture.SetName("Data/Bad.vpc");
        texture.m_uiWidth = 7;
        VnTestLogCapture log;
        EXPECT_EQ(texture.DecodeImage(image.data(), static_cast<uint32_t>(image.size())), 0) << c.pcWhat;
        EXPECT_TRUE(log.Contains("Texture \"Data/Bad.vpc\"")) << log.GetText();
        EXPECT_TRUE(log.Contains(c.pcMessage)) << c.pcWhat << ": " << log.GetText();
        EXPECT_EQ(texture.m_uiWidth, 7u) << c.pcWhat;
    }
    // Headers: short, block outside, a block with last frame before first.
    VnResTextureHeader header;
    header.m_uiSamplingState = 5;
    std::vector<uint8_t> image = GoldenTextureHeader();
    EXPECT_EQ(header.DecodeImage(image.data(), 123), 0);
    image[116] = 0x60; // a block at 96 lies inside the header base
    EXPECT_EQ(header.DecodeImage(image.data(), static_cast<uint32_t>(image.size())), 0);
    image[116] = 0x7C; // at 124: only 8 bytes of the 48 are there
    EXPECT_EQ(header.DecodeImage(image.data(), static_cast<uint32_t>(image.size())), 0);
    EXPECT_EQ(header.m_uiSamplingState, 5u);
}

TEST(TextureWriter, MipLevelsAverageTwoByTwoTexels)
{
    // 4 x 2 texels of one channel value: 0 10 20 30 / 40 50 60 70 (all four bytes alike).
    VnTextureWriterImage image;
    image.m_uiWidth = 4;
    image.m_uiHeight = 2;
    for (uint8_t v : {0, 10, 20, 30, 40, 50, 60, 70}) image.m_bgra.insert(image.m_bgra.end(), {v, v, v, v});
    const std::vector<VnTextureWriterImage> levels = VnTextureWriter::MakeMips(image);
    ASSERT_EQ(levels.size(), 3u);
    // (0+10+40+50)/4 = 25, (20+30+60+70)/4 = 45, then (25+45)/2 = 35 (the edge counts twice).
    EXPECT_EQ(levels[1].m_uiWidth, 2u);
    EXPECT_EQ(levels[1].m_uiHeight, 1u);
    EXPECT_EQ(levels[1].m_bgra, (std::vector<uint8_t>{25, 25, 25, 25, 45, 45, 45, 45}));
    EXPECT_EQ(levels[2].m_bgra, (std::vector<uint8_t>{35, 35, 35, 35}));
    // With mips, a 4 x 2 texture holds 8 + 2 + 1 texels.
    VnTextureWriterOptions options;
    std::vector<uint8_t> resource;
    ASSERT_TRUE(VnTextureWriter::WriteResource(image, options, resource));
    EXPECT_EQ(resource[112 + 2], 0x1Au); // 3 levels (3 << 19) and alpha (bit 17): the alphas are not all 255
    EXPECT_EQ(resource[132], 44u);
}

TEST(TextureWriter, DxtBlocksDecodeBackToTheirTexels)
{
    struct Case
    {
        const char* pcWhat;
        VnTextureWriterImage image;
    };
    // Two colours a block hold exactly: the block's endpoints.
    VnTextureWriterImage twoColours = SolidTexels(4, 4, {0, 0, 0, 255});
    for (size_t i = 0; i < 32; i += 4) std::memset(&twoColours.m_bgra[i], 255, 4);
    const Case aCases[] = {
        {"solid red", SolidTexels(4, 4, {0, 0, 255, 255})},
        {"black and white", twoColours},
        {"a 2 x 2 level of one colour", SolidTexels(2, 2, {0, 255, 0, 255})},
    };
    for (const Case& c : aCases) {
        std::vector<uint8_t> blocks, decoded;
        VnTextureWriter::CompressDxt1(c.image, blocks);
        ASSERT_EQ(blocks.size(), 8u) << c.pcWhat;
        ASSERT_TRUE(
            VnGpuDxtDecoder::Decode(VnGpuFmt_DXT1, blocks.data(), c.image.m_uiWidth, c.image.m_uiHeight, decoded));
        EXPECT_EQ(decoded, c.image.m_bgra) << c.pcWhat;
    }
    // DXT5: alpha 0 and 255 on half the texels each exactly; a gradient of x
    // (blue up, green down by 32 a texel) within half a palette step (16) and
    // the 5- and 6-bit rounding (4).
    VnTextureWriterImage gradient = SolidTexels(8, 4, {0, 0, 0, 0});
    for (uint32_t i = 0; i < 32; ++i) {
        gradient.m_bgra[4 * i + 0] = static_cast<uint8_t>((i % 8) * 32);
        gradient.m_bgra[4 * i + 1] = static_cast<uint8_t>(255 - (i % 8) * 32);
        gradient.m_bgra[4 * i + 2] = 128;
        gradient.m_bgra[4 * i + 3] = (i % 2) ? 255 : 0;
    }
    std::vector<uint8_t> blocks, decoded;
    VnTextureWriter::CompressDxt5(gradient, blocks);
    ASSERT_EQ(blocks.size(), 32u);
    ASSERT_TRUE(VnGpuDxtDecoder::Decode(VnGpuFmt_DXT5, blocks.data(), 8, 4, decoded));
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (i % 4 == 3) {
            EXPECT_EQ(decoded[i], gradient.m_bgra[i]) << i;
        } else {
            EXPECT_NEAR(decoded[i], gradient.m_bgra[i], 20) << i;
        }
    }
}

TEST(TextureWriter, ReadsPngAndRefusesOtherBytes)
{
    // A 3 x 2 PNG written with libpng.
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = 3;
    png.height = 2;
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> texels(24);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 10);
    png_alloc_size_t uiSize = 0;
    ASSERT_TRUE(png_image_write_to_memory(&png, nullptr, &uiSize, 0, texels.data(), 0, nullptr));
    std::vector<uint8_t> file(uiSize);
    ASSERT_TRUE(png_image_write_to_memory(&png, file.data(), &uiSize, 0, texels.data(), 0, nullptr));

    VnTextureWriterImage image;
    ASSERT_TRUE(VnTextureWriter::ReadPngMemory(file.data(), file.size(), "three.png", image));
    EXPECT_EQ(image.m_uiWidth, 3u);
    EXPECT_EQ(image.m_uiHeight, 2u);
    EXPECT_EQ(image.m_bgra, texels);

    VnTestLogCapture log;
    file.resize(20);
    EXPECT_FALSE(VnTextureWriter::ReadPngMemory(file.data(), file.size(), "cut.png", image));
    EXPECT_TRUE(log.Contains("\"cut.png\"")) << log.GetText();
    EXPECT_EQ(image.m_uiWidth, 3u); // unchanged
}

TEST(TextureWriter, WrittenTextureIsMadeOnTheDevice)
{
    std::unique_ptr<VnGpuRecordingDevice> pDevice = VnTestMakeRecordingDevice(8, 8);
    ASSERT_TRUE(pDevice);
    VnTextureDeviceBinding::SetDevice(pDevice.get());
    VnTextureDeviceBinding::Settings() = VnTextureSettings();

    VnTextureWriterOptions options;
    options.m_eFormat = VnTextureWriterFormat::DXT5;
    const VnTextureWriterImage image = SolidTexels(8, 8, {10, 20, 30, 40});
    std::vector<uint8_t> resource;
    ASSERT_TRUE(VnTextureWriter::WriteResource(image, options, resource));
    {
        VnResTexture texture;
        ASSERT_EQ(texture.DecodeImage(resource.data(), static_cast<uint32_t>(resource.size())), 1);
        ASSERT_EQ(texture.CreateDeviceTexture(), 1);
        VnGpuBaseTexture* pTexture = texture.GetDeviceTexture(0);
        ASSERT_NE(pTexture, nullptr);
        EXPECT_EQ(pTexture->GetFormat(), VnGpuFmt_DXT5);
        EXPECT_EQ(pTexture->GetLevelCount(), 4u); // 8, 4, 2, 1
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(VnGpuDxtDecoder::Decode(VnGpuFmt_DXT5, pTexture->PeekSurface(0, 0)->Bytes().data(), 8, 8, decoded));
        EXPECT_EQ(decoded[0], 8u); // 10 in 5 bits: 1 -> 8
        EXPECT_EQ(decoded[1], 20u);
        EXPECT_EQ(decoded[3], 40u);
        texture.ReleaseDeviceTextures(false);
    }
    VnTextureDeviceBinding::SetDevice(nullptr);
}

TEST(TextureWriter, EveryDamagedByteOrLengthIsReadOrRefusedWholly)
{
    // Each byte of the images set to 0xFF in turn, and every shorter length:
    // the decoders answer 1 with values inside the image, or 0 and keep theirs.
    const std::vector<uint8_t> golden = GoldenTextureResource();
    VnTestLogCapture quiet;
    for (size_t uiCut = 0; uiCut <= golden.size(); ++uiCut) {
        for (size_t uiAt = 0; uiAt <= uiCut; ++uiAt) {
            std::vector<uint8_t> image(golden.begin(), golden.begin() + static_cast<long>(uiCut));
            if (uiAt < uiCut) image[uiAt] = 0xFF;
            VnResTexture texture;
            if (texture.DecodeImage(image.data(), static_cast<uint32_t>(image.size())) == 1) {
                EXPECT_LE(texture.GetOwnedData().size() + VN_RES_TEXTURE_IMAGE_SIZE, image.size());
                EXPECT_EQ(texture.m_uiContentId,
                          VnTextureContentHash(texture.GetOwnedData().data(), texture.GetOwnedData().size()));
            } else {
                EXPECT_TRUE(texture.GetOwnedData().empty());
                EXPECT_EQ(texture.m_uiWidth, 0u);
            }
        }
    }
    // A header with a 48-byte animation block at 124.
    VnTestGoldenBytes animated(172);
    const std::vector<uint8_t> header = GoldenTextureHeader();
    std::copy(header.begin(), header.begin() + 124, animated.b.begin());
    animated.Put(116, {0x7C, 0, 0, 0}).Put(124, {2, 0, 5, 0});
    std::vector<int> aResults; // per damaged byte, the last for none: 1 read, 0 refused
    for (size_t uiAt = 0; uiAt <= animated.b.size(); ++uiAt) {
        std::vector<uint8_t> image = animated.b;
        if (uiAt < image.size()) image[uiAt] = 0xFF;
        VnResTextureHeader decoded;
        aResults.push_back(decoded.DecodeImage(image.data(), static_cast<uint32_t>(image.size())));
        if (aResults.back() == 1) {
            ASSERT_NE(decoded.m_pAnim, nullptr) << uiAt;
            EXPECT_LE(decoded.m_pAnim->m_uiFirstFrame, decoded.m_pAnim->m_uiLastFrame) << uiAt;
            EXPECT_TRUE(std::isfinite(decoded.m_pAnim->m_fUSpeed)) << uiAt;
        } else {
            EXPECT_EQ(aResults.back(), 0) << uiAt;
            EXPECT_EQ(decoded.m_pAnim, nullptr) << uiAt;
        }
    }
    // Undamaged, the header reads with its block: frames 2 to 5.
    VnResTextureHeader whole;
    ASSERT_EQ(whole.DecodeImage(animated.b.data(), 172), 1);
    ASSERT_NE(whole.m_pAnim, nullptr);
    EXPECT_EQ(whole.m_pAnim->m_uiFirstFrame, 2u);
    EXPECT_EQ(whole.m_pAnim->m_uiLastFrame, 5u);
    EXPECT_EQ(aResults[172], 1);
    // The block moved to 255, past the 172 bytes; the first frame 0xFF02 after
    // the last; the last 0xFF05, still after the first.
    EXPECT_EQ(aResults[116], 0);
    EXPECT_EQ(aResults[125], 0);
    EXPECT_EQ(aResults[127], 1);
}
