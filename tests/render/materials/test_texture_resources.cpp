// Texture formats, texture creation on the device (levels, detail reduction,
// format promotion, cube faces), refusals of bad pixel data, the default-pool
// list around a device reset, and the sharing of identical textures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/gpu/VnGpuResource.h"
#include "render/materials/VnTextureFormats.h"
#include "test_texture_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vntextest;

namespace
{
// Each level filled with its own index: levels largest first, 4 bytes a texel.
std::vector<uint8_t> TexLevelPattern(uint32_t uiWidth, uint32_t uiHeight, uint32_t uiMips)
{
    std::vector<uint8_t> data;
    for (uint32_t l = 0; l < uiMips; ++l) {
        const uint32_t w = uiWidth >> l ? uiWidth >> l : 1, h = uiHeight >> l ? uiHeight >> l : 1;
        data.insert(data.end(), size_t{w} * h * 4, static_cast<uint8_t>(l));
    }
    return data;
}
} // namespace

TEST(TextureFormats, NamesAndDisplayNames)
{
    const struct
    {
        uint32_t uiCode;
        const char* pcName;
    } aCases[] = {{0, "VnTF_INVALID"},
                  {1, "VnTF_ARGB8888"},
                  {3, "Unknown"},
                  {7, "VnTF_ARGB32323232F"},
                  {11, "VnTF_TILED_XRGB8888"},
                  {13, "VnTF_LIN_8"},
                  {16, "VnTF_G16R16F"},
                  {17, "Unknown"},
                  {19, "Unknown"},
                  {20, "Unknown"},
                  {31, "Unknown"}};
    for (const auto& c : aCases) EXPECT_STREQ(VnGetTextureFormatName(c.uiCode), c.pcName) << c.uiCode;
    EXPECT_EQ(VnGetTextureFormatDisplayName(0x20000401u), "VnTF_ARGB8888:Compressed:Linear");
    EXPECT_EQ(VnGetTextureFormatDisplayName(6u), "VnTF_RGB565");
    // Stored bytes per texel come from the renderer's table: 3-byte RGB, 0 for a code it lacks.
    EXPECT_EQ(VnTextureBytesPerTexel(VnTF_RGB888), 3.0f);
    EXPECT_EQ(VnTextureBytesPerTexel(3), 0.0f);
}

TEST_F(TextureTest, CreateRenderTextureFillsTheDeviceTexture)
{
    const uint32_t auiPixels[8] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 1, 2, 3, 4};
    VnTNodeRef<VnDefTextureNode> node = Make("Small", 4, 2, VnTF_ARGB8888, 1, auiPixels);
    ASSERT_TRUE(node);
    EXPECT_STREQ(node->GetName(), "Small");
    VnResTexture* pTexture = node->GetTextureResource();
    ASSERT_NE(pTexture, nullptr);
    VnGpuBaseTexture* pDevice = pTexture->GetDeviceTexture(0);
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(pDevice->GetFormat(), VnGpuFmt_A8R8G8B8);
    EXPECT_EQ(pDevice->GetPool(), VnGpuPool_Managed);
    std::vector<uint8_t> expected(32);
    std::memcpy(expected.data(), auiPixels, 32);
    EXPECT_EQ(LevelBytes(pDevice, 0, 0), expected);
    EXPECT_EQ(pTexture->m_uiMemorySize, 32u);
    EXPECT_EQ(VnTextureFormatWord::GetBpp(pTexture->m_uiFormat), 32u);
    // The manager sees the frame flips.
    EXPECT_GE(m_app->GetFrameFlipList().IndexOf(m_pManager), 0);
    // The node is one of the manager's definitions.
    VnNodeRef found;
    EXPECT_EQ(m_pManager->FindDefNodeByName(found, "Small"), 1);
    EXPECT_EQ(found.Get(), node.Get());
}

TEST_F(TextureTest, NullTexturesAreSixteenSquareWhiteAndBlack)
{
    struct Case
    {
        VnDefTextureNode* pNode;
        const char* pcName;
        uint32_t uiTexel;
    };
    const Case aCases[] = {{m_pManager->GetNullWhite(), "VnT_NULL_WHITE", 0xFFFFFFFFu},
                           {m_pManager->GetNullBlack(), "VnT_NULL_BLACK", 0xFF000000u}};
    for (const Case& c : aCases) {
        ASSERT_NE(c.pNode, nullptr) << c.pcName;
        EXPECT_STREQ(c.pNode->GetName(), c.pcName);
        VnGpuBaseTexture* pDevice = c.pNode->GetTextureResource()->GetDeviceTexture(0);
        ASSERT_NE(pDevice, nullptr);
        EXPECT_EQ(pDevice->GetWidth(), 16u);
        EXPECT_EQ(pDevice->GetHeight(), 16u);
        const std::vector<uint8_t> bytes = LevelBytes(pDevice, 0, 0);
        ASSERT_EQ(bytes.size(), 1024u);
        uint32_t uiLast;
        std::memcpy(&uiLast, &bytes[1020], 4);
        EXPECT_EQ(uiLast, c.uiTexel) << c.pcName;
    }
    // White samples with point filters, black with the default state.
    EXPECT_EQ(m_pManager->GetNullWhite()->m_uiSamplingState & 0x3Fu, 0u);
    EXPECT_EQ(m_pManager->GetNullBlack()->m_uiSamplingState, 330u);

    // Without a device at start-up they come as soon as a device exists.
    m_pManager->Cleanup();
    VnTextureDeviceBinding::SetDevice(nullptr);
    m_pManager->OnInit();
    EXPECT_EQ(m_pManager->GetNullWhite(), nullptr);
    VnTextureDeviceBinding::SetDevice(m_pDevice.get());
    ASSERT_NE(m_pManager->GetNullWhite(), nullptr);
    EXPECT_NE(m_pManager->GetNullWhite()->GetTextureResource()->GetDeviceTexture(0), nullptr);
    EXPECT_STREQ(m_pManager->GetNullBlack()->GetName(), "VnT_NULL_BLACK");
}

TEST_F(TextureTest, DetailLevelDropsLargestLevelsButNotBelowSixteen)
{
    struct Case
    {
        uint32_t uiSize, uiMips, uiDetail;
        uint32_t uiCreatedSize, uiCreatedMips;
        uint8_t uiFirstSourceLevel;
    };
    const Case aCases[] = {
        {256, 9, 1, 64, 7, 2}, // two levels dropped
        {32, 6, 0, 16, 5, 1},  // three would go below 16 texels: only one
        {256, 9, 2, 128, 8, 1}, {256, 9, 3, 256, 9, 0}, {64, 1, 0, 64, 1, 0}, // one level: never reduced
        {16, 5, 0, 16, 5, 0},                                                 // already at 16
    };
    for (const Case& c : aCases) {
        VnGetRenderSettings().m_uiDetailLevel = c.uiDetail;
        VnTNodeRef<VnDefTextureNode> node = MakeFromData("Levels", c.uiSize, c.uiSize, VnTF_ARGB8888, MipWord(c.uiMips),
                                                         TexLevelPattern(c.uiSize, c.uiSize, c.uiMips));
        VnGpuBaseTexture* pDevice = node->GetTextureResource()->GetDeviceTexture(0);
        ASSERT_NE(pDevice, nullptr) << c.uiSize;
        EXPECT_EQ(pDevice->GetWidth(), c.uiCreatedSize) << c.uiSize << " detail " << c.uiDetail;
        EXPECT_EQ(pDevice->GetLevelCount(), c.uiCreatedMips) << c.uiSize << " detail " << c.uiDetail;
        // Level 0 of the texture comes from the first source level kept, the last from the last.
        EXPECT_EQ(LevelBytes(pDevice, 0, 0)[0], c.uiFirstSourceLevel);
        EXPECT_EQ(LevelBytes(pDevice, 0, c.uiCreatedMips - 1).back(), c.uiMips - 1);
    }
}

TEST_F(TextureTest, RenderTargetsPromoteXrgbUnlessKept)
{
    struct Case
    {
        uint32_t uiFlags;
        VnGpuFormat eFormat;
    };
    const Case aCases[] = {{0x2000u | VnTF_XRGB8888, VnGpuFmt_A8R8G8B8},
                           {0x10002000u | VnTF_XRGB8888, VnGpuFmt_X8R8G8B8},
                           {VnTF_XRGB8888, VnGpuFmt_X8R8G8B8}};
    for (const Case& c : aCases) {
        VnTNodeRef<VnDefTextureNode> node = Make("Target", 8, 8, c.uiFlags, 4, nullptr);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->GetTextureResource()->GetDeviceTexture(0)->GetFormat(), c.eFormat) << std::hex << c.uiFlags;
    }
    // A render target: one level in the default pool, wrapped in a render-texture node.
    VnTNodeRef<VnDefTextureNode> target = Make("Target", 8, 8, 0x40002001u, 4, nullptr);
    VnGpuBaseTexture* pDevice = target->GetTextureResource()->GetDeviceTexture(0);
    EXPECT_EQ(pDevice->GetLevelCount(), 1u);
    EXPECT_EQ(pDevice->GetPool(), VnGpuPool_Default);
    EXPECT_EQ(pDevice->GetUsage(), static_cast<uint32_t>(VnGpuUsage_RenderTarget));
    EXPECT_NE(dynamic_cast<VnDefRenderTextureNode*>(target.Get()), nullptr);
}

TEST_F(TextureTest, ThreeByteTexelsAreExpandedWithOpaqueAlpha)
{
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6};
    VnTNodeRef<VnDefTextureNode> node = MakeFromData("Rgb", 2, 1, VnTF_RGB888, MipWord(1), data);
    VnGpuBaseTexture* pDevice = node->GetTextureResource()->GetDeviceTexture(0);
    ASSERT_NE(pDevice, nullptr);
    const std::vector<uint8_t> expected = {1, 2, 3, 255, 4, 5, 6, 255};
    EXPECT_EQ(LevelBytes(pDevice, 0, 0), expected);
}

TEST_F(TextureTest, CompressedLevelsAreWholeBlocks)
{
    // 8 x 8 DXT1 with 4 levels: 4 blocks, then 1 block for 4 x 4, 2 x 2 and 1 x 1.
    std::vector<uint8_t> data(32 + 8 + 8 + 8);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    VnTNodeRef<VnDefTextureNode> node = MakeFromData("Dxt", 8, 8, 0x400u | VnTF_ARGB8888, MipWord(4), data);
    VnGpuBaseTexture* pDevice = node->GetTextureResource()->GetDeviceTexture(0);
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(pDevice->GetFormat(), VnGpuFmt_DXT1);
    EXPECT_EQ(LevelBytes(pDevice, 0, 0), std::vector<uint8_t>(data.begin(), data.begin() + 32));
    EXPECT_EQ(LevelBytes(pDevice, 0, 3), std::vector<uint8_t>(data.begin() + 48, data.end()));
    // With alpha: DXT5 with interpolated alpha, else DXT3.
    EXPECT_EQ(VnTextureStorageFormat(0x200401u, VnTextureFormatWord::HasAlpha), VnGpuFmt_DXT5);
    EXPECT_EQ(VnTextureStorageFormat(0x401u, VnTextureFormatWord::HasAlpha), VnGpuFmt_DXT3);
}

TEST_F(TextureTest, CubeFacesComeFromTheDataInTheirOrder)
{
    // Data faces +X, +Y, +Z, -X, -Y, -Z, each 2 x 2 filled with its index.
    std::vector<uint8_t> data;
    for (uint8_t i = 0; i < 6; ++i) data.insert(data.end(), 16, i);
    VnTNodeRef<VnDefTextureNode> node =
        MakeFromData("Sky", 2, 2, 0x8000u | 0x4000000u | VnTF_ARGB8888, MipWord(1), data);
    VnGpuBaseTexture* pDevice = node->GetTextureResource()->GetDeviceTexture(0);
    ASSERT_NE(pDevice, nullptr);
    ASSERT_EQ(pDevice->GetType(), VnGpuRType_CubeTexture);
    // Device faces +X, -X, +Y, -Y, +Z, -Z.
    const uint8_t auiExpected[6] = {0, 3, 1, 4, 2, 5};
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(LevelBytes(pDevice, f, 0), std::vector<uint8_t>(16, auiExpected[f])) << f;
    // A cube clamps its addressing.
    EXPECT_EQ(node->m_uiSamplingState & 0x3C0u, 0u);
}

TEST_F(TextureTest, BadPixelDataIsRefusedByName)
{
    struct Case
    {
        const char* pcWhat;
        uint32_t uiWidth, uiHeight, uiFlags, uiMips;
        size_t uiBytes;
        const char* pcMessage;
    };
    const Case aCases[] = {
        {"one byte short", 4, 4, VnTF_ARGB8888, 3, 64 + 16 + 4 - 1, "pixel data of 83 bytes, 84 needed"},
        {"zero width", 0, 4, VnTF_ARGB8888, 1, 64, "size 0 x 4"},
        {"unknown format", 4, 4, 3, 1, 64, "unknown format code 3"},
        {"beyond the limit", 8192, 4, VnTF_ARGB8888, 1, 8192 * 16, "beyond the device's limit 4096"},
        {"cube with five faces", 4, 4, 0x4008000u | VnTF_ARGB8888, 1, 5 * 64, "pixel data of 320 bytes, 384 needed"},
    };
    for (const Case& c : aCases) {
        VnTestLogCapture log;
        int iCreated = -1;
        VnTNodeRef<VnDefTextureNode> node =
            MakeFromData("Data/Broken.vpc", c.uiWidth, c.uiHeight, c.uiFlags, MipWord(c.uiMips),
                         std::vector<uint8_t>(c.uiBytes, 7), &iCreated);
        EXPECT_EQ(iCreated, 0) << c.pcWhat;
        EXPECT_EQ(node->GetTextureResource()->GetDeviceTexture(0), nullptr) << c.pcWhat;
        EXPECT_TRUE(log.Contains("Texture \"Data/Broken.vpc\"")) << c.pcWhat << ": " << log.GetText();
        EXPECT_TRUE(log.Contains(c.pcMessage)) << c.pcWhat << ": " << log.GetText();
        // The frame goes on: binding it samples the white null texture.
        node->BindToSampler(1);
        EXPECT_EQ(VnTextureDeviceBinding::GetStageTexture(1),
                  m_pManager->GetNullWhite()->GetTextureResource()->GetDeviceTexture(0))
            << c.pcWhat;
    }
    // Exactly enough data is taken.
    int iCreated = -1;
    MakeFromData("Exact", 4, 4, VnTF_ARGB8888, MipWord(3), std::vector<uint8_t>(84, 7), &iCreated);
    EXPECT_EQ(iCreated, 1);
}

TEST_F(TextureTest, ATextureTheDeviceCannotCreateIsRefusedByName)
{
    struct Case
    {
        const char* pcWhat;
        VnGpuResourceType eType;
        uint32_t uiFlags;
        size_t uiBytes;
        const char* pcMessage;
    };
    const Case aCases[] = {
        {"plain", VnGpuRType_Texture, VnTF_ARGB8888, 64, "the device could not create a 4 x 4 texture"},
        {"cube", VnGpuRType_CubeTexture, 0x8000u | 0x4000000u | VnTF_ARGB8888, 6 * 64,
         "the device could not create a 4 cube texture"},
    };
    for (const Case& c : aCases) {
        const uint32_t uiDeviceTextures = VnGetTextureStatistics().m_uiDeviceTextures;
        m_pDevice->FailNextCreates(c.eType, 1);
        VnTestLogCapture log;
        int iCreated = -1;
        VnTNodeRef<VnDefTextureNode> node = MakeFromData("Data/Refused.vpc", 4, 4, c.uiFlags, MipWord(1),
                                                         std::vector<uint8_t>(c.uiBytes, 7), &iCreated);
        EXPECT_EQ(iCreated, 0) << c.pcWhat;
        EXPECT_EQ(node->GetTextureResource()->GetDeviceTexture(0), nullptr) << c.pcWhat;
        EXPECT_TRUE(log.Contains("Texture \"Data/Refused.vpc\"")) << c.pcWhat << ": " << log.GetText();
        EXPECT_TRUE(log.Contains(c.pcMessage)) << c.pcWhat << ": " << log.GetText();
        EXPECT_EQ(VnGetTextureStatistics().m_uiDeviceTextures, uiDeviceTextures) << c.pcWhat;
        // The frame goes on with the white null texture, and the next creation succeeds.
        node->BindToSampler(1);
        EXPECT_EQ(VnTextureDeviceBinding::GetStageTexture(1),
                  m_pManager->GetNullWhite()->GetTextureResource()->GetDeviceTexture(0))
            << c.pcWhat;
        MakeFromData("Data/Next.vpc", 4, 4, c.uiFlags, MipWord(1), std::vector<uint8_t>(c.uiBytes, 7), &iCreated);
        EXPECT_EQ(iCreated, 1) << c.pcWhat;
    }
}

TEST_F(TextureTest, TooLargeTexturesStartFromASmallerLevel)
{
    VnGetRenderCaps().m_uiMaxTextureSize = 16;
    // At the limit: kept as it is.
    VnTNodeRef<VnDefTextureNode> exact =
        MakeFromData("Exact", 16, 16, VnTF_ARGB8888, MipWord(1), TexLevelPattern(16, 16, 1));
    ASSERT_NE(exact->GetTextureResource()->GetDeviceTexture(0), nullptr);
    EXPECT_EQ(exact->GetTextureResource()->GetDeviceTexture(0)->GetWidth(), 16u);
    // Twice the limit with levels: the data's level 1 becomes level 0.
    VnTNodeRef<VnDefTextureNode> big =
        MakeFromData("Big", 32, 32, VnTF_ARGB8888, MipWord(3), TexLevelPattern(32, 32, 3));
    VnGpuBaseTexture* pDevice = big->GetTextureResource()->GetDeviceTexture(0);
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(pDevice->GetWidth(), 16u);
    EXPECT_EQ(pDevice->GetLevelCount(), 2u);
    EXPECT_EQ(LevelBytes(pDevice, 0, 0)[0], 1u);
    // One texel over the limit without levels: refused.
    VnTestLogCapture log;
    int iCreated = -1;
    MakeFromData("Wide", 17, 16, VnTF_ARGB8888, MipWord(1), TexLevelPattern(17, 16, 1), &iCreated);
    EXPECT_EQ(iCreated, 0);
    EXPECT_TRUE(log.Contains("beyond the device's limit 16"));
}

TEST_F(TextureTest, DeviceResetRecreatesDefaultPoolInReverseOrder)
{
    VnTNodeRef<VnDefTextureNode> a = Make("A", 8, 8, 0x2001u, 1, nullptr);
    VnTNodeRef<VnDefTextureNode> b = Make("B", 8, 8, 0x40001u, 1, nullptr);
    VnTNodeRef<VnDefTextureNode> c = Make("C", 8, 8, 0x2001u, 1, nullptr);
    VnTNodeRef<VnDefTextureNode> managed = Make("Managed", 8, 8, 1u, 1, nullptr);
    auto Order = [&]() {
        std::vector<std::string> names;
        for (VnResTexture* p : m_pManager->GetDefaultPool()) names.push_back(p->GetNameOrNoName());
        return names;
    };
    EXPECT_EQ(Order(), (std::vector<std::string>{"C", "B", "A"}));
    VnGpuBaseTexture* pManaged = managed->GetTextureResource()->GetDeviceTexture(0);

    m_pManager->UnbindAllTextures();
    m_pManager->ReleaseDeviceTextures();
    for (auto* p : {a.Get(), b.Get(), c.Get()}) EXPECT_EQ(p->GetTextureResource()->GetDeviceTexture(0), nullptr);
    EXPECT_EQ(managed->GetTextureResource()->GetDeviceTexture(0), pManaged);
    EXPECT_EQ(Order(), (std::vector<std::string>{"C", "B", "A"}));

    m_pManager->RecreateDeviceTextures();
    for (auto* p : {a.Get(), b.Get(), c.Get()}) EXPECT_NE(p->GetTextureResource()->GetDeviceTexture(0), nullptr);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "B", "C"}));
    // A resource that goes leaves the list.
    b->Cleanup();
    m_app->GetDeleteQueue()->Flush(-1);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(TextureTest, OnlyIdenticalTexturesShare)
{
    std::vector<uint8_t> pixels(64, 9);
    VnTNodeRef<VnDefTextureNode> first = MakeFromData("First", 4, 4, VnTF_ARGB8888, MipWord(1), pixels);
    first->GetTextureResource()->m_uiContentId = VnTextureContentHash(pixels.data(), pixels.size());
    VnTNodeRef<VnDefTextureNode> same = MakeFromData("Same", 4, 4, VnTF_ARGB8888, MipWord(1), pixels);
    same->GetTextureResource()->m_uiContentId = first->GetTextureResource()->m_uiContentId;

    VnTNodeRef<VnDefTextureNode> shared;
    ASSERT_EQ(m_pManager->FindSharedTexture(shared, same->GetTextureResource()), 1);
    EXPECT_EQ(shared.Get(), first.Get());
    VnNodeRef resource;
    ASSERT_EQ(m_pManager->FindSameTexture(resource, same->GetTextureResource()), 1);
    EXPECT_EQ(resource.Get(), first->GetTextureResource());

    // One size and even one id, but other bytes: never the same texture.
    pixels[63] = 10;
    VnTNodeRef<VnDefTextureNode> other = MakeFromData("Other", 4, 4, VnTF_ARGB8888, MipWord(1), pixels);
    other->GetTextureResource()->m_uiContentId = first->GetTextureResource()->m_uiContentId;
    first->GetTextureResource()->m_uiContentId ^= 1; // so that only "Same" could match by id
    same->GetTextureResource()->m_uiContentId ^= 1;
    EXPECT_EQ(m_pManager->FindSharedTexture(shared, other->GetTextureResource()), 0);
    EXPECT_FALSE(shared);

    // A texture queued for deletion is not found.
    first->GetTextureResource()->SetExtFlagBits(VN_EF_PENDING_DELETE);
    ASSERT_EQ(m_pManager->FindSharedTexture(shared, first->GetTextureResource()), 1);
    EXPECT_EQ(shared.Get(), same.Get());
    EXPECT_EQ(m_pManager->FindSharedTexture(shared, same->GetTextureResource()), 0);
    first->GetTextureResource()->ClearExtFlagBits(VN_EF_PENDING_DELETE);
}

// Found by fuzzing: a 145-byte image with no pixel data that declares 65,535 frames of 1024 x 1024 asked the
// device for every one of them. What a texture declares is held against what the device may hold, with pixels
// or without, before anything is made.
TEST_F(TextureTest, DeclarationsBeyondTheDeviceAreRefusedBeforeAnythingIsMade)
{
    std::vector<uint8_t> image(145, 0);
    const uint32_t uiFormat = VnTextureFormatWord::FramesAreTextures | 0xFFFFu | MipWord(1);
    std::memcpy(image.data() + 112, &uiFormat, 4);
    const uint16_t auiSize[2] = {1024, 1024};
    std::memcpy(image.data() + 116, auiSize, 4);
    const uint32_t uiFlags = VnTF_ARGB8888;
    std::memcpy(image.data() + 120, &uiFlags, 4);
    VnResTexture texture;
    texture.SetName("Fuzzed");
    ASSERT_EQ(texture.DecodeImage(image.data(), static_cast<uint32_t>(image.size())), 1);
    const uint32_t uiTextures = Count("CreateTexture");
    VnTestLogCapture log;
    EXPECT_EQ(texture.CreateDeviceTexture(), 0);
    EXPECT_EQ(Count("CreateTexture"), uiTextures);
    // 4 MiB a frame times 65,535 frames.
    EXPECT_TRUE(log.Contains("1024 x 1024 with 1 levels and 65535 frames need 274873712640 bytes, more than the "
                             "device may hold (1073741824)"))
        << log.GetText();

    // At the limit to the byte: two frames of 4 x 4 with three levels (84 bytes each) take 168 bytes.
    const uint64_t uiLimit = VnTextureDeviceBinding::GetTextureMemoryLimit();
    VnTextureDeviceBinding::SetTextureMemoryLimit(168);
    int iCreated = -1;
    const uint32_t uiTwoFrames = VnTextureFormatWord::FramesAreTextures | 2u | MipWord(3);
    MakeFromData("Two", 4, 4, VnTF_ARGB8888, uiTwoFrames, std::vector<uint8_t>(168, 7), &iCreated);
    EXPECT_EQ(iCreated, 1);
    VnTextureDeviceBinding::SetTextureMemoryLimit(167);
    MakeFromData("Two", 4, 4, VnTF_ARGB8888, uiTwoFrames, {}, &iCreated);
    EXPECT_EQ(iCreated, 0);
    // A cube counts its six faces.
    VnTextureDeviceBinding::SetTextureMemoryLimit(6 * 64 - 1);
    MakeFromData("Cube", 4, 4, 0x8000u | VnTF_ARGB8888, MipWord(1), {}, &iCreated);
    EXPECT_EQ(iCreated, 0);
    VnTextureDeviceBinding::SetTextureMemoryLimit(uiLimit);
}
