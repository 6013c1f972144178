#include <gtest/gtest.h>

#include <memory>

#include "TolvarTool/Siff/CustomTexture.h"
#include "TolvarTool/Siff/SiffPackage.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "tests/TolvarTool/Siff/SiffTestFixtures.h"
#include "tests/support/engine/VnTestTextureWorld.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
TEST(CustomTextureTable, SortsUnsignedAndGrowsAndShrinksBySteps)
{
    CustomTextureTable table;
    CustomTexture a, b, c;
    EXPECT_EQ(table.Find(5), -1);
    EXPECT_TRUE(table.Add(0x80000000u, &a));
    EXPECT_TRUE(table.Add(0x7FFFFFFFu, &b));
    EXPECT_TRUE(table.Add(3, &c));
    EXPECT_FALSE(table.Add(3, &a));
    EXPECT_EQ(table.GetCapacity(), 1024u);
    EXPECT_EQ(table.Find(3), 0);
    EXPECT_EQ(table.Find(0x7FFFFFFFu), 1);
    EXPECT_EQ(table.Find(0x80000000u), 2);
    EXPECT_EQ(table.Get(3), &c);
    EXPECT_TRUE(table.Remove(0x7FFFFFFFu));
    EXPECT_FALSE(table.Remove(0x7FFFFFFFu));
    EXPECT_EQ(table.Find(0x80000000u), 1);
    EXPECT_TRUE(table.Remove(3));
    EXPECT_TRUE(table.Remove(0x80000000u));
    // The last entry gone frees the storage; the next add takes a whole step again.
    EXPECT_EQ(table.GetCapacity(), 0u);
    EXPECT_TRUE(table.Add(9, &a));
    EXPECT_EQ(table.GetCapacity(), 1024u);
    // A full step and one more: 2048, and back to 1024 when the count falls below 1024.
    for (uint32_t i = 100; i < 100 + 1024; ++i) ASSERT_TRUE(table.Add(i, &b));
    EXPECT_EQ(table.GetCount(), 1025u);
    EXPECT_EQ(table.GetCapacity(), 2048u);
    EXPECT_TRUE(table.Remove(100));
    EXPECT_EQ(table.GetCapacity(), 2048u); // 1024 is not below 2048 - 1024
    EXPECT_TRUE(table.Remove(101));
    EXPECT_EQ(table.GetCapacity(), 1024u);
}

// A package of PTEX chunks, each with one page of the given format and its entries.
struct PtexPageSpec
{
    uint32_t uiWidth, uiHeight;
    const char* pcFourCc; // null: uncompressed
    uint32_t uiBits;
    uint32_t uiPixelBytes;
    std::vector<std::pair<uint32_t, uint32_t>> entries; // id, page index
};

void AddPtexChunk(SiffBytes& dat, SiffBytes& rel, const PtexPageSpec& s)
{
    const size_t c = dat.b.size(), r = rel.b.size();
    const uint32_t uiEntries = uint32_t(s.entries.size());
    const uint32_t uiDescriptor = 12 + 40 * uiEntries;
    const uint32_t uiImage = uiDescriptor + 8;
    const uint32_t uiPayload = uiImage + 128 + s.uiPixelBytes;
    dat.Text(c, "PTEX");
    dat.At32(c + 4, 16 + uiPayload);
    dat.At32(c + 8, uiEntries);
    const size_t p = c + 16;
    dat.At32(p + 0, uiEntries); // texture count
    dat.At32(p + 4, 1);         // page count
    dat.At32(p + 8, uiDescriptor);
    for (uint32_t i = 0; i < uiEntries; ++i) {
        const size_t e = p + 12 + 40 * i;
        dat.At32(e, s.entries[i].first);
        dat.At32(e + 12, 0x3F800000u); // u1 = 1
        dat.At32(e + 24, 0x3F800000u); // v2 = 1
        dat.At32(e + 36, s.entries[i].second);
    }
    dat.At32(p + uiDescriptor, uiImage);
    dat.Text(p + uiImage, "DDS ");
    dat.At32(p + uiImage + 4, 124);
    dat.At32(p + uiImage + 12, s.uiHeight);
    dat.At32(p + uiImage + 16, s.uiWidth);
    if (s.pcFourCc) dat.Text(p + uiImage + 84, s.pcFourCc);
    dat.At32(p + uiImage + 88, s.uiBits);
    dat.At8(p + uiPayload - 1, 0x55);
    rel.At32(r + 4, 20 + 8 * 3);
    rel.At16(r + 20, 1);
    rel.At32(r + 24, 8);
    rel.At16(r + 28, 1);
    rel.At32(r + 32, uiDescriptor);
    rel.At32(r + 36, 0);
    rel.At32(r + 40, 0);
}

class CustomTextureTest : public VnTestTextureWorld
{
protected:
    CustomTextureTest() : VnTestTextureWorld(640, 480) {}
    void SetUp() override
    {
        VnTestTextureWorld::SetUp();
        SiffEmptyRuntime(true);
    }
    void TearDown() override
    {
        SiffReleaseAndEmpty(m_packages);
        VnTestTextureWorld::TearDown();
    }
    SiffPackage* Load(const std::vector<PtexPageSpec>& pages)
    {
        SiffBytes dat, rel;
        for (const PtexPageSpec& s : pages) AddPtexChunk(dat, rel, s);
        const std::string name = m_folder.P("p" + std::to_string(m_packages.size()));
        EXPECT_TRUE(VnTestWriteWholeFile(name + ".dat", dat.b));
        EXPECT_TRUE(VnTestWriteWholeFile(name + ".rel", rel.b));
        m_packages.push_back(SiffPackageLoader::BeginLoad(name.c_str(), nullptr));
        SiffPackageLoader::Install(m_packages.back().get());
        return m_packages.back().get();
    }
    VnTestTempFolder m_folder;
    std::vector<std::unique_ptr<SiffPackage>> m_packages;
};

TEST_F(CustomTextureTest, PagesBecomeClampedTexturesWithTheirFormatsFlags)
{
    SiffPackage* p = Load({{4, 4, nullptr, 32, 64, {{0x80000000u, 0}, {0x7FFFFFFFu, 0}}},
                           {8, 4, "DXT1", 0, 16, {{0x10u, 0}, {0x7FFFFFFFu, 0}}}});
    ASSERT_FALSE(p->IsRefused()) << p->GetRefusal();
    CustomTextureManager& m = p->GetCustomTextures();
    ASSERT_EQ(m.GetPages().size(), 2u);
    EXPECT_EQ(m.GetTable().GetCount(), 3u); // the second 0x7FFFFFFF keeps the first

    CustomTexture* a = m.GetById(0x80000000u);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->texture.Get(), nullptr);
    EXPECT_EQ(a->texture->GetTextureResource()->m_uiFlags, 1u);
    EXPECT_EQ(a->uiPageWidth, 4u);
    EXPECT_FLOAT_EQ(a->u1, 1.0f);
    EXPECT_FLOAT_EQ(a->v2, 1.0f);
    EXPECT_EQ(VnSampling::AddressU(a->texture->m_uiSamplingState), 0u);
    EXPECT_EQ(VnSampling::AddressV(a->texture->m_uiSamplingState), 0u);

    // Page index 0 of the second chunk is that chunk's own page.
    CustomTexture* d = m.GetById(0x10u);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->uiPageWidth, 8u);
    ASSERT_NE(d->texture.Get(), nullptr);
    EXPECT_EQ(d->texture->GetTextureResource()->m_uiFlags, 0x405u);
    EXPECT_NE(d->texture->GetTextureResource()->m_uiFormat & (1u << 18), 0u);
    EXPECT_EQ(m.GetById(0x7FFFFFFFu)->uiPageWidth, 4u);
    EXPECT_TRUE(TolvarCustomTextureExists(p, 0x10u));
    EXPECT_FALSE(TolvarCustomTextureExists(p, 0x11u));
}

TEST_F(CustomTextureTest, TheTwoSixteenByteBlockFormatsKeepTheirOwnFlags)
{
    SiffPackage* p = Load({{4, 4, "DXT3", 0, 16, {{3, 0}}}, {4, 4, "DXT5", 0, 16, {{5, 0}}}});
    ASSERT_FALSE(p->IsRefused()) << p->GetRefusal();
    CustomTexture* pDxt3 = p->GetCustomTextures().GetById(3);
    CustomTexture* pDxt5 = p->GetCustomTextures().GetById(5);
    ASSERT_NE(pDxt3, nullptr);
    ASSERT_NE(pDxt5, nullptr);
    ASSERT_NE(pDxt3->texture.Get(), nullptr);
    ASSERT_NE(pDxt5->texture.Get(), nullptr);
    EXPECT_EQ(pDxt3->texture->GetTextureResource()->m_uiFlags, 0x401u);
    EXPECT_EQ(pDxt5->texture->GetTextureResource()->m_uiFlags, 0x200401u);
    EXPECT_NE(pDxt3->texture->GetTextureResource()->m_uiFormat & (1u << 17), 0u);
    // The alpha mark is on the resource before the texture is made: the device holds 16-byte blocks.
    ASSERT_NE(pDxt3->texture->GetTextureResource()->GetDeviceTexture(), nullptr);
    ASSERT_NE(pDxt5->texture->GetTextureResource()->GetDeviceTexture(), nullptr);
    EXPECT_EQ(pDxt3->texture->GetTextureResource()->GetDeviceTexture()->GetFormat(), VnGpuFmt_DXT3);
    EXPECT_EQ(pDxt5->texture->GetTextureResource()->GetDeviceTexture()->GetFormat(), VnGpuFmt_DXT5);
    // The page's pixels reach the device: the block's last byte is the image's last byte.
    VnTextureReadLock lock{};
    ASSERT_EQ(pDxt5->texture->GetTextureResource()->LockForRead(lock), 1);
    ASSERT_NE(lock.m_pData, nullptr);
    EXPECT_EQ(lock.m_pData[15], 0x55u);
    pDxt5->texture->GetTextureResource()->Unlock();
}

TEST_F(CustomTextureTest, AChunkWithoutPagesOrTexturesChangesNothing)
{
    SiffPackage* p = Load({{4, 4, nullptr, 32, 64, {}}});
    EXPECT_EQ(p->GetCustomTextures().GetTable().GetCount(), 0u);
    EXPECT_EQ(p->GetCustomTextures().GetTable().GetCapacity(), 0u);
}

TEST_F(CustomTextureTest, UnsupportedOrShortPagesRefuseThePackage)
{
    const PtexPageSpec aCases[] = {
        {4, 4, nullptr, 24, 48, {{1, 0}}},     // 24-bit texels would be read as 32-bit ones
        {4, 4, nullptr, 16, 32, {{1, 0}}},     // 16-bit
        {4, 4, "DXT2", 0, 16, {{1, 0}}},       // no format the texture manager makes
        {4, 4, nullptr, 32, 63, {{1, 0}}},     // one byte of pixels short
        {8, 8, "DXT5", 0, 63, {{1, 0}}},       // 4 blocks of 16 bytes, one byte short
        {4, 4, nullptr, 32, 64, {{1, 1}}},     // page index past the chunk's pages
        {0, 4, nullptr, 32, 64, {{1, 0}}},     // no width
        {8193, 4, "DXT1", 0, 16392, {{1, 0}}}, // wider than 8192, with all its 2049 blocks
        {5, 5, "DXT1", 0, 31, {{1, 0}}},       // 2 x 2 blocks of 8 bytes (partial blocks count whole), one short
    };
    for (const PtexPageSpec& s : aCases) {
        VnTestLogCapture log;
        SiffPackage* p = Load({s});
        EXPECT_TRUE(p->IsRefused()) << s.uiBits << " " << (s.pcFourCc ? s.pcFourCc : "");
        EXPECT_TRUE(log.Contains("chunk 0 \"PTEX\"")) << log.GetText();
        EXPECT_EQ(p->GetCustomTextures().GetById(1), nullptr);
    }
    // The same pages with all their bytes load, and 8192 texels is not too wide.
    EXPECT_FALSE(Load({{8, 8, "DXT5", 0, 64, {{1, 0}}}})->IsRefused());
    EXPECT_FALSE(Load({{5, 5, "DXT1", 0, 32, {{1, 0}}}})->IsRefused());
    EXPECT_FALSE(Load({{8192, 4, "DXT1", 0, 16384, {{1, 0}}}})->IsRefused());
}
} // namespace
