#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "TolvarTool/Siff/SiffPackage.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "tests/TolvarTool/Siff/SiffTestFixtures.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestTextureWorld.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tools/VnSiffWriter.h"

namespace
{
constexpr const char* DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(SiffWriter, WritesTheLayoutOfTheFormatTables)
{
    VnSiffWriter w;
    VnSiffElement e;
    e.m_name = "S\\M";
    e.m_kind = "HELP";
    e.m_fWidth = 0.5f;
    e.m_fHeight = 0.25f;
    e.m_uiLayer = 3;
    VnSiffKey k;
    k.m_name = "K";
    k.m_uiFrame = 2;
    k.m_aucColour[0] = 1;
    k.m_aucColour[1] = 2;
    k.m_aucColour[2] = 3;
    k.m_aucColour[3] = 4;
    k.m_fX = 0.5f;
    k.m_fY = 0.25f;
    e.m_keys.push_back(k);
    w.m_elements.push_back(e);
    VnSiffScene s;
    s.m_name = "S";
    s.m_uiFit = 1;
    s.m_objects.push_back("S\\M");
    w.m_scenes.push_back(s);
    std::vector<uint8_t> dat, rel, gpu;
    std::string error;
    ASSERT_TRUE(w.Build(dat, rel, gpu, error)) << error;

    // Typed from the tables: "S\M" is 0xC3FF8425, "K" 0x23E8F158, "S" 0x907E8832.
    SiffBytes d;
    d.Text(0, "PTEX"); // --- PTEX, no pages and no textures
    d.At32(4, 28);
    d.At32(8, 0);
    d.At32(16 + 8, 12); // pages reference: the payload's end
    d.Text(28, "KFRM"); // --- KFRM at 28, payload at 44
    d.At32(32, 80);
    d.At32(36, 1);
    d.At32(44 + 0, 1);           // tracks
    d.At32(44 + 4, 0xC3FF8425u); // track id
    d.At32(44 + 8, 24);          // key frames reference
    d.At16(44 + 12, 1);          // key-frame count
    d.At32(44 + 16, 0x3F000000u);
    d.At32(44 + 20, 0x3E800000u);
    d.At32(44 + 24, 0x23E8F158u); // key name
    d.At32(44 + 28, 2);           // frame
    d.At32(44 + 32, 0x04030201u); // red 1, green 2, blue 3, alpha 4
    d.At32(44 + 36, 0x3F000000u); // x
    d.At32(44 + 40, 0x3E800000u); // y
    d.At32(44 + 44, 0x3F800000u); // x scale
    d.At32(44 + 48, 0x3F800000u); // y scale
    d.At16(44 + 54, 1);           // visible
    d.At32(44 + 60, 0);           // depth
    d.Text(108, "OBJS");          // --- OBJS at 108, payload at 124
    d.At32(112, 56);
    d.At32(116, 1);
    d.At32(124 + 8, 1);
    d.At32(124 + 12, 0xC3FF8425u);
    d.Text(124 + 16, "HELP");
    d.At32(124 + 20, 28);          // definition reference
    d.At32(124 + 28, 0xC3FF8425u); // HELP @0 track
    d.At32(124 + 36, 3);           // HELP @8 layer
    d.Text(164, "SCNE");           // --- SCNE at 164, payload at 180
    d.At32(168, 48);
    d.At32(172, 1);
    d.At32(180 + 0, 1);
    d.At32(180 + 4, 0x907E8832u);
    d.At32(180 + 8, 1);
    d.At32(180 + 12, 1);  // fit mode
    d.At32(180 + 16, 28); // objects reference
    d.At32(180 + 20, 0x44A00000u);
    d.At32(180 + 24, 0x44340000u);
    d.At32(180 + 28, 0xC3FF8425u);
    EXPECT_EQ(dat, d.b);

    SiffBytes r;
    const uint32_t aField[4] = {8, 8, 20, 16};
    for (int i = 0; i < 4; ++i) {
        r.At32(36 * i + 4, 36); // size; entries from 20, ended by kind 0
        r.At16(36 * i + 20, 1);
        r.At32(36 * i + 24, aField[i]);
        r.At32(36 * i + 32, 0);
    }
    EXPECT_EQ(rel, r.b);
    EXPECT_EQ(gpu, std::vector<uint8_t>(16, 0));
}

TEST(SiffWriter, RefusesWhatTheRuntimeMustNeverSee)
{
    struct Case
    {
        const char* pcWhat;
        void (*spoil)(VnSiffWriter&);
        const char* pcError;
    };
    const Case aCases[] = {
        {"no key frame", [](VnSiffWriter& w) { w.m_elements[0].m_keys.clear(); }, "has no key frame"},
        {"frames out of order",
         [](VnSiffWriter& w) {
             w.m_elements[0].m_keys.push_back(w.m_elements[0].m_keys[0]);
             w.m_elements[0].m_keys[0].m_uiFrame = 9;
         },
         "frame order"},
        {"scene names a missing element", [](VnSiffWriter& w) { w.m_scenes[0].m_objects.push_back("X"); },
         "names no element"},
        {"element named twice", [](VnSiffWriter& w) { w.m_elements.push_back(w.m_elements[0]); }, "named twice"},
        {"text without its font", [](VnSiffWriter& w) { w.m_elements[0].m_kind = "TEXT"; }, "names no font"},
    };
    for (const Case& c : aCases) {
        VnSiffWriter w;
        VnSiffElement e;
        e.m_name = "S\\M";
        e.m_kind = "HELP";
        e.m_keys.emplace_back();
        w.m_elements.push_back(e);
        w.m_scenes.push_back(VnSiffScene{"S", 0, 1280, 720, {"S\\M"}});
        c.spoil(w);
        std::vector<uint8_t> dat, rel, gpu;
        std::string error;
        EXPECT_FALSE(w.Build(dat, rel, gpu, error)) << c.pcWhat;
        EXPECT_NE(error.find(c.pcError), std::string::npos) << c.pcWhat << ": " << error;
    }
}

// A font's <Characters> are a first and a last 16-bit code, whole; 0xFFFF is the fallback glyph's and is not
// baked twice. A first code far below 0 once counted in float steps that never reached the last, and a negative
// one was cast to a code.
TEST(SiffWriter, AFontsCharactersAreWholeCodes)
{
    ASSERT_TRUE(std::ifstream(DEJAVU_SANS)) << "fonts-dejavu-core is not installed";
    struct Case
    {
        const char* pcCharacters;
        int iGlyphs; // -1: refused
    };
    const Case aCases[] = {
        {"65 65", 2},       // "A" and the fallback
        {"65 66", 3},       // "A", "B" and the fallback
        {"126 32", 1},      // no code: the fallback alone
        {"65534 65535", 1}, // no glyph for 0xFFFE; 0xFFFF is the fallback
        {"-1 65", -1},      {"-1e30 65", -1}, {"65 65536", -1}, {"65536 65536", -1},
        {"64.5 65", -1},    {"65 nan", -1},   {"65", -1}, // one code
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcCharacters);
        const std::string xml = std::string("<SiffPackage><Font><Name>Sans</Name><File>") + DEJAVU_SANS +
                                "</File><Size>12</Size><Characters>" + c.pcCharacters +
                                "</Characters></Font></SiffPackage>";
        VnSiffWriter w;
        std::string error;
        const bool bRead = w.ReadDescription(xml.data(), xml.size(), "", error);
        if (c.iGlyphs < 0) {
            EXPECT_FALSE(bRead);
            EXPECT_NE(error.find("<Font> \"Sans\": <Characters> needs"), std::string::npos) << error;
            EXPECT_TRUE(w.m_fonts.empty());
            continue;
        }
        ASSERT_TRUE(bRead) << error;
        ASSERT_EQ(w.m_fonts.size(), 1u);
        EXPECT_EQ(w.m_fonts[0].m_glyphs.size(), static_cast<size_t>(c.iGlyphs));
    }
}

class SiffWrittenPackage : public VnTestTextureWorld
{
protected:
    SiffWrittenPackage() : VnTestTextureWorld(640, 480) {}
    void SetUp() override
    {
        VnTestTextureWorld::SetUp();
        SiffEmptyRuntime(true);
    }
    void TearDown() override
    {
        SiffPackageLoader::Release(m_package);
        SiffEmptyRuntime();
        VnTestTextureWorld::TearDown();
    }
    VnTestTempFolder m_folder;
    std::unique_ptr<SiffPackage> m_package;
};

TEST_F(SiffWrittenPackage, ADescribedPackageLoadsThroughTheRuntime)
{
    if (!std::ifstream(DEJAVU_SANS)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    VnTestImage image;
    image.m_uiWidth = 3;
    image.m_uiHeight = 2;
    image.m_rgba.assign(3 * 2 * 4, 0);
    image.At(2, 1)[0] = 200; // red at the bottom-right texel
    image.At(2, 1)[3] = 255;
    ASSERT_TRUE(VnTestWritePng(m_folder.P("dot.png"), image));
    const std::string xml = std::string("<SiffPackage>\n"
                                        "  <Image><Name>dot.png</Name><File>dot.png</File></Image>\n"
                                        "  <Font><Name>Sans</Name><File>") +
                            DEJAVU_SANS +
                            "</File><Size>20</Size><Characters>32 126</Characters></Font>\n"
                            "  <Text><Key>TITLE</Key><String>Corvane \xC3\xA9</String></Text>\n"
                            "  <Scene><Name>DEMO</Name><Fit>0</Fit>\n"
                            "    <Element><Name>DEMO\\TITLE</Name><Kind>TEXT</Kind><Font>Sans</Font>"
                            "<Text>TITLE</Text><Align>1</Align><Layer>2</Layer>\n"
                            "      <Key><Name>START</Name><Frame>0</Frame><Position>0.5 0.1</Position></Key>\n"
                            "      <Key><Name>END</Name><Frame>30</Frame><Position>0.5 0.2</Position></Key>\n"
                            "    </Element>\n"
                            "    <Element><Name>DEMO\\DOT</Name><Kind>TXTR</Kind><Texture>dot.png</Texture>\n"
                            "      <Key><Name>START</Name><Frame>0</Frame><Colour>255 255 255 128</Colour></Key>\n"
                            "    </Element>\n"
                            "  </Scene>\n"
                            "</SiffPackage>\n";
    VnSiffWriter w;
    std::string error;
    ASSERT_TRUE(w.ReadDescription(xml.data(), xml.size(), m_folder.Path().c_str(), error)) << error;
    ASSERT_TRUE(w.Write(m_folder.P("ui").c_str(), error)) << error;

    m_package = SiffPackageLoader::BeginLoad(m_folder.P("ui").c_str(), "_EN");
    ASSERT_TRUE(SiffPackageLoader::Install(m_package.get()));
    ASSERT_TRUE(m_package->IsRegistered()) << m_package->GetRefusal();
    EXPECT_STREQ(m_package->FindText(TolvarHash("TITLE")), "Corvane \xC3\xA9");

    const SiffObjectRecord* pTitle = m_package->FindObjectRecord(TolvarHash("DEMO\\TITLE"));
    ASSERT_NE(pTitle, nullptr);
    EXPECT_EQ(pTitle->uiKind, SiffTag("TEXT"));
    EXPECT_EQ(SiffRead32(pTitle->pDefinition), TolvarHash("Sans"));
    EXPECT_EQ(SiffRead32(pTitle->pDefinition + 48), 2u);
    const SiffTrackRecord* pTrack = m_package->FindTrack(TolvarHash("DEMO\\TITLE"));
    ASSERT_NE(pTrack, nullptr);
    EXPECT_EQ(pTrack->usKeyFrameCount, 2);
    EXPECT_EQ(SiffRead32(pTrack->pKeyFrames + 40 + 4), 30u);

    const SiffRegisteredScene* pScene = SiffSceneRegistry::Find(TolvarHash("DEMO"));
    ASSERT_NE(pScene, nullptr);
    EXPECT_EQ(pScene->pRecord->uiObjectCount, 2u);

    // The image: a rectangle on a page made by the texture manager.
    CustomTexture* pDot = m_package->GetCustomTextures().GetById(TolvarHash("dot.png"));
    ASSERT_NE(pDot, nullptr);
    ASSERT_NE(pDot->texture.Get(), nullptr);
    EXPECT_FLOAT_EQ((pDot->u1 - pDot->u0) * float(pDot->uiPageWidth), 3.0f);
    EXPECT_FLOAT_EQ((pDot->v3 - pDot->v0) * float(pDot->uiPageHeight), 2.0f);

    // The font: every printable code, the fallback last, glyphs on its page.
    const SiffFontRecord* pFont = SiffFindFont(TolvarHash("Sans"));
    ASSERT_NE(pFont, nullptr);
    EXPECT_EQ(pFont->usGlyphCount, 126 - 32 + 1 + 1);
    EXPECT_GT(pFont->iLineHeight, 20);
    SiffGlyph g;
    ASSERT_TRUE(pFont->FindGlyph('A', g));
    EXPECT_EQ(g.usCode, 'A');
    EXPECT_TRUE(g.usDrawable);
    EXPECT_GT(g.sAdvance, 8);
    // The runtime puts a glyph's top at the line's top less its y offset: offsets
    // are at most 0, and a short letter's top lies below a capital's.
    SiffGlyph lower;
    ASSERT_TRUE(pFont->FindGlyph('a', lower));
    EXPECT_LE(g.sYOffset, 0);
    EXPECT_LT(lower.sYOffset, g.sYOffset);
    EXPECT_NE(m_package->GetCustomTextures().GetById(g.uiPageTexture), nullptr);
    ASSERT_TRUE(pFont->FindGlyph(0x4E2D, g)); // a code the font was not baked with
    EXPECT_EQ(g.usCode, 0xFFFF);
    ASSERT_TRUE(pFont->FindGlyph(' ', g));
    EXPECT_FALSE(g.usDrawable);
    for (const auto& [uiKey, iAdjust] : w.m_fonts[0].m_kerning)
        EXPECT_EQ(pFont->Kerning(uint16_t(uiKey >> 16), uint16_t(uiKey)), iAdjust);
}
} // namespace
