#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/SiffText.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "tests/TolvarTool/Siff/SiffTestFixtures.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"
#include "tools/VnSiffWriter.h"

namespace
{
uint32_t H(const char* pc) { return TolvarHash(pc); }

VnSiffKey Key(const char* pcName, uint32_t uiFrame, float fX, uint8_t ucAlpha = 255, float fDepth = 0.0f)
{
    VnSiffKey k;
    k.m_name = pcName;
    k.m_uiFrame = uiFrame;
    k.m_fX = fX;
    k.m_aucColour[3] = ucAlpha;
    k.m_fDepth = fDepth;
    return k;
}

VnSiffElement Element(const char* pcName, const char* pcKind, uint32_t uiLayer, std::vector<VnSiffKey> keys)
{
    VnSiffElement e;
    e.m_name = pcName;
    e.m_kind = pcKind;
    e.m_uiLayer = uiLayer;
    e.m_keys = std::move(keys);
    return e;
}

class SiffSceneTest : public ::testing::Test
{
protected:
    void SetUp() override { SiffEmptyRuntime(); }
    void TearDown() override
    {
        for (auto& p : m_packages) SiffPackageLoader::Release(p);
        EXPECT_EQ(ObjectManager::GetInstance().GetCount(), 0u);
        EXPECT_EQ(SiffUpdateList().pFirst, nullptr);
        SiffEmptyRuntime();
    }
    SiffPackage* Load(const VnSiffWriter& w)
    {
        std::vector<uint8_t> dat, rel, gpu;
        std::string error;
        EXPECT_TRUE(w.Build(dat, rel, gpu, error)) << error;
        const std::string base = m_folder.P("p" + std::to_string(m_packages.size()));
        EXPECT_TRUE(VnTestWriteWholeFile(base + ".dat", dat));
        EXPECT_TRUE(VnTestWriteWholeFile(base + ".rel", rel));
        m_packages.push_back(SiffPackageLoader::BeginLoad(base.c_str(), nullptr));
        SiffPackageLoader::Install(m_packages.back().get());
        EXPECT_TRUE(m_packages.back()->IsRegistered()) << m_packages.back()->GetRefusal();
        return m_packages.back().get();
    }
    // One scene "S" of the elements given.
    SiffPackage* LoadScene(std::vector<VnSiffElement> elements, uint32_t uiFit = 0)
    {
        VnSiffWriter w;
        VnSiffScene s{"S", uiFit, 1280, 720, {}};
        for (auto& e : elements) s.m_objects.push_back(e.m_name);
        w.m_elements = std::move(elements);
        w.m_scenes.push_back(s);
        SiffPackage* p = Load(w);
        EXPECT_TRUE(SceneManager::GetInstance().InstantiateScene(H("S"), true, 0));
        return p;
    }
    // The current frame after each of n steps.
    std::vector<uint32_t> Steps(const char* pcName, int n)
    {
        std::vector<uint32_t> frames;
        CObjectEntry* p = ToolFindObjectByHash(H(pcName));
        for (int i = 0; i < n && p && !p->IsAnimFinished(); ++i) {
            SceneManager::GetInstance().Update();
            frames.push_back(p->m_uiCurrentFrame);
        }
        return frames;
    }
    // A text whose font (f, renamed "G") comes from another package: it measures as its font gives, and once that
    // package goes it measures 0 and nothing dangles.
    void TextOfAFontPackageThatGoes(const VnSiffFont& f)
    {
        VnSiffWriter fonts;
        VnSiffFont g = f;
        g.m_name = "G";
        g.m_page.m_name = "G#glyphs";
        fonts.m_fonts.push_back(g);
        SiffPackage* pFonts = Load(fonts);
        VnSiffWriter user;
        VnSiffElement u = Element("U\\T", "TEXT", 0, {Key("K", 0, 0)});
        u.m_font = "G";
        u.m_text = "AV";
        user.m_elements.push_back(u);
        user.m_texts["AV"] = "AV";
        // The writer wants a text's font in its own package: the element names a font
        // "G2" of its package, and its definition is then patched to name "G".
        user.m_fonts.push_back(g);
        user.m_fonts[0].m_name = "G2";
        user.m_elements[0].m_font = "G2";
        user.m_scenes.push_back(VnSiffScene{"U", 0, 1280, 720, {"U\\T"}});
        std::vector<uint8_t> dat, rel, gpu;
        std::string error;
        ASSERT_TRUE(user.Build(dat, rel, gpu, error)) << error;
        // The TEXT definition follows the one object record: its font hash is the first word after the record.
        const uint32_t uiG2 = H("G2"), uiG = H("G");
        size_t uiObjs = 0;
        while (uiObjs + 4 <= dat.size() && std::memcmp(&dat[uiObjs], "OBJS", 4) != 0)
            uiObjs += SiffRead32(&dat[uiObjs + 4]);
        ASSERT_LT(uiObjs, dat.size());
        ASSERT_EQ(SiffRead32(&dat[uiObjs + 16 + 28]), uiG2);
        std::memcpy(&dat[uiObjs + 16 + 28], &uiG, 4);
        const std::string base = m_folder.P("user");
        ASSERT_TRUE(VnTestWriteWholeFile(base + ".dat", dat));
        ASSERT_TRUE(VnTestWriteWholeFile(base + ".rel", rel));
        m_packages.push_back(SiffPackageLoader::BeginLoad(base.c_str(), nullptr));
        SiffPackageLoader::Install(m_packages.back().get());
        ASSERT_TRUE(SceneManager::GetInstance().InstantiateScene(H("U"), true, 0));
        EXPECT_EQ(ToolGetTextWidthByHash(H("U\\T")), 17);
        for (auto& p : m_packages)
            if (p.get() == pFonts) SiffPackageLoader::Release(p);
        EXPECT_EQ(ToolGetTextWidthByHash(H("U\\T")), 0);
    }

    VnTestTempFolder m_folder;
    std::vector<std::unique_ptr<SiffPackage>> m_packages;
};

TEST_F(SiffSceneTest, RangesLoopFromTheLoopFrameAndPingPongsTurnAtIt)
{
    LoadScene({Element("S\\A", "HELP", 0, {Key("START", 0, 0), Key("LOOP", 5, 0), Key("END", 10, 1)}),
               Element("S\\B", "HELP", 0, {Key("ZERO", 0, 0), Key("FOUR", 4, 1)})});
    // Range 0..10, loop frame 5, two passes: 1..9, 5..9, then 10 is applied and it stops.
    ASSERT_TRUE(SceneManager::GetInstance().PlayAnimByHash(H("S\\A"), H("START"), H("LOOP"), H("END"), 0, 1, false));
    EXPECT_EQ(Steps("S\\A", 100), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(SceneManager::GetInstance().IsAnimFinishedByHash(H("S\\A")));
    EXPECT_FLOAT_EQ(ToolFindObjectByHash(H("S\\A"))->m_state.fX, 1.0f);
    // Start = end = 0, loop 4, once: out to 4 and back to 0.
    ToolFindObjectByHash(H("S\\B"))->SetAnimRange(0, 4, 0, 0, 1, false);
    EXPECT_EQ(Steps("S\\B", 100), (std::vector<uint32_t>{1, 2, 3, 4, 3, 2, 1, 0}));
    // Extra loops -1: forever.
    ASSERT_TRUE(SceneManager::GetInstance().PlayAnimByHash(H("S\\A"), H("START"), H("START"), H("END"), 0, -1, false));
    EXPECT_EQ(Steps("S\\A", 25).size(), 25u);
    EXPECT_EQ(ToolFindObjectByHash(H("S\\A"))->m_iLoops, -1);
    ToolFindObjectByHash(H("S\\A"))->StopAnim();
}

TEST_F(SiffSceneTest, TracksInterpolateBetweenKeysWithMasksAndEasing)
{
    VnSiffElement e = Element("S\\E", "HELP", 0, {Key("A", 0, 0.0f, 0), Key("B", 10, 1.0f, 255), Key("C", 20, 3.0f)});
    e.m_keys[1].m_aucColour[0] = 200;
    LoadScene({e});
    CObjectEntry* p = ToolFindObjectByHash(H("S\\E"));
    ASSERT_NE(p, nullptr);
    SiffKeyFrame s;
    ASSERT_TRUE(p->EvaluateAtFrame(s, 5));
    EXPECT_FLOAT_EQ(s.fX, 0.5f);
    EXPECT_EQ(s.aucColour[3], 127); // 0 + truncate(0.5 x 255)
    EXPECT_EQ(s.uiFrame, 5u);
    ASSERT_TRUE(p->EvaluateAtFrame(s, 10)); // on a key: its values
    EXPECT_FLOAT_EQ(s.fX, 1.0f);
    EXPECT_EQ(s.aucColour[0], 200);
    ASSERT_TRUE(p->EvaluateAtFrame(s, 99)); // past the last key: the last key
    EXPECT_FLOAT_EQ(s.fX, 3.0f);
    EXPECT_FALSE(p->EvaluateAtKeyHash(s, H("NONE")));
    ASSERT_TRUE(p->EvaluateAtKeyHash(s, H("B")));
    EXPECT_FLOAT_EQ(s.fX, 1.0f);

    // A still frame between two keys: 0 + (10 - 0) x 0.45 = 4.5, truncated to 4.
    ASSERT_TRUE(ToolSetAnimPosByHash(H("S\\E"), H("A"), H("B"), 0.45f));
    EXPECT_EQ(p->m_uiCurrentFrame, 4u);
    EXPECT_FALSE(p->m_bPlaying);
    EXPECT_FLOAT_EQ(p->m_state.fX, 0.4f);
    EXPECT_FALSE(ToolSetAnimPosByHash(H("S\\E"), H("A"), H("NONE"), 0.5f));
    EXPECT_EQ(p->m_uiCurrentFrame, 0u);

    // Eased: t 0.25 gives 1 - (cos(0.25 pi) + 1) / 2 = 0.1464.
    ASSERT_TRUE(p->PlayAnimByHash(H("A"), H("A"), H("B"), 1, 1, false));
    SceneManager::GetInstance().Update();
    SceneManager::GetInstance().Update();
    EXPECT_NEAR(p->m_state.fX, 0.0955f, 1e-3f); // t 0.2: 1 - (cos(0.2 pi) + 1) / 2
    // With the position masked a playing track leaves x alone; alpha still follows.
    p->EditState()->fX = 7.0f;
    p->SetFlags(SIFF_CHANNEL_POSITION);
    SceneManager::GetInstance().Update();
    EXPECT_FLOAT_EQ(p->m_state.fX, 7.0f);
    EXPECT_EQ(p->m_state.aucColour[3], uint8_t(255 * (1 - (std::cos(0.3f * 3.141592f) + 1) / 2)));
    p->StopAnim();
}

TEST_F(SiffSceneTest, QueuesSortByLayerDepthAndNameAndDrawOnlyWhatShows)
{
    LoadScene({Element("S\\ONE", "GORD", 5, {Key("K", 0, 0)}), Element("S\\TWO", "GORD", 5, {Key("K", 0, 0)}),
               Element("S\\DEEP", "GORD", 5, {Key("K", 0, 0, 255, 2.0f)}),
               Element("S\\TOP", "GORD", 7, {Key("K", 0, 0)}), Element("S\\HIGH", "GORD", 301, {Key("K", 0, 0)}),
               Element("S\\EDGE", "GORD", 300, {Key("K", 0, 0)}),
               Element("S\\FADE", "GORD", 1, {Key("ON", 0, 0, 255), Key("OFF", 2, 0, 0)})});
    ToolRenderList& list = SceneManager::GetInstance().GetDefaultRenderList();
    std::vector<uint32_t> order;
    for (CObjectEntry* p = list.m_aQueues[0].pFirst; p; p = p->m_pRenderNext) order.push_back(p->m_uiNameHash);
    const uint32_t uiOne = H("S\\ONE"), uiTwo = H("S\\TWO");
    std::vector<uint32_t> expected{H("S\\EDGE"),           H("S\\TOP"), H("S\\DEEP"), std::min(uiOne, uiTwo),
                                   std::max(uiOne, uiTwo), H("S\\FADE")};
    EXPECT_EQ(order, expected);
    ASSERT_EQ(list.m_aQueues[1].uiCount, 1u);
    EXPECT_EQ(list.m_aQueues[1].pFirst->m_uiNameHash, H("S\\HIGH"));
    EXPECT_EQ(SceneManager::GetInstance().Render(), 6u);

    ASSERT_TRUE(ToolHideByHash(H("S\\TOP"), false));
    EXPECT_EQ(SceneManager::GetInstance().Render(), 5u);
    // A hidden entry that starts to play is queued but not drawn until shown.
    ASSERT_TRUE(SceneManager::GetInstance().PlayAnimOnceByHash(H("S\\TOP"), H("K"), H("K"), 0, false));
    EXPECT_TRUE(ToolFindObjectByHash(H("S\\TOP"))->m_bInRenderList);
    EXPECT_EQ(SceneManager::GetInstance().Render(), 5u);
    ASSERT_TRUE(ToolShowByHash(H("S\\TOP"), false));
    EXPECT_EQ(SceneManager::GetInstance().Render(), 6u);

    // Fading out to alpha 0 takes the entry off its queue; editing its state brings it back.
    ASSERT_TRUE(SceneManager::GetInstance().PlayAnimOnceByHash(H("S\\FADE"), H("ON"), H("OFF"), 0, false));
    Steps("S\\FADE", 10);
    EXPECT_FALSE(ToolFindObjectByHash(H("S\\FADE"))->m_bInRenderList);
    ToolEditStateByHash(H("S\\FADE"))->aucColour[3] = 255;
    EXPECT_TRUE(ToolFindObjectByHash(H("S\\FADE"))->m_bInRenderList);
    // Enable on an entry never disabled queues it once.
    ToolFindObjectByHash(H("S\\ONE"))->Enable();
    EXPECT_EQ(list.m_aQueues[0].uiCount, 6u);
    ToolFindObjectByHash(H("S\\ONE"))->StopAnim();
}

TEST_F(SiffSceneTest, ScenesInstantiateOnceFitTheScreenAndUnloadOnlyTheirOwnElements)
{
    EXPECT_FALSE(SceneManager::GetInstance().InstantiateScene(H("S"), true, 0));
    LoadScene({Element("S\\A", "HELP", 0, {Key("K", 0, 0.5f)})});
    EXPECT_TRUE(SceneManager::GetInstance().IsSceneInstantiated(H("S")));
    const size_t uiCount = ObjectManager::GetInstance().GetCount();
    EXPECT_TRUE(SceneManager::GetInstance().InstantiateScene(H("S"), true, 0));
    EXPECT_EQ(ObjectManager::GetInstance().GetCount(), uiCount);
    ToolScene* pScene = SceneManager::GetInstance().FindScene(H("S"));
    ASSERT_NE(pScene, nullptr);
    EXPECT_FLOAT_EQ(pScene->m_fScaleX, 1.0f);
    EXPECT_FLOAT_EQ(pScene->m_fScaleY, 1.0f);
    EXPECT_FLOAT_EQ(pScene->m_fOffsetY, 0.0f);
    EXPECT_FLOAT_EQ(pScene->m_afClip[2], 1280.0f);
    EXPECT_FLOAT_EQ(pScene->m_afClip[3], 720.0f);
    float fX, fY;
    ToolFindObjectByHash(H("S\\A"))->GetScreenPosition(fX, fY);
    EXPECT_FLOAT_EQ(fX, 640.0f);

    // A second package's scene "T" holds an element of the same name: it is not made again,
    // and unloading "T" leaves the first scene's element alive.
    VnSiffWriter w;
    w.m_elements.push_back(Element("S\\A", "HELP", 0, {Key("K", 0, 0.25f)}));
    w.m_scenes.push_back(VnSiffScene{"T", 1, 640, 360, {"S\\A"}});
    Load(w);
    VnTestLogCapture log;
    ASSERT_TRUE(SceneManager::GetInstance().InstantiateScene(H("T"), true, 0));
    EXPECT_TRUE(log.Contains("already live"));
    ToolScene* pT = SceneManager::GetInstance().FindScene(H("T"));
    // Fit height for 640 x 360 on 1280 x 720: scale 2, no offsets.
    EXPECT_FLOAT_EQ(pT->m_fScaleX, 2.0f);
    EXPECT_FLOAT_EQ(pT->m_fOffsetX, 0.0f);
    SceneManager::GetInstance().UnloadScene(H("T"));
    ASSERT_NE(ToolFindObjectByHash(H("S\\A")), nullptr);
    EXPECT_FLOAT_EQ(ToolFindObjectByHash(H("S\\A"))->m_state.fX, 0.5f);
    SceneManager::GetInstance().UnloadScene(H("S"));
    EXPECT_EQ(ToolFindObjectByHash(H("S\\A")), nullptr);
    EXPECT_FALSE(SceneManager::GetInstance().IsSceneInstantiated(H("S")));
}

TEST_F(SiffSceneTest, MissingElementsKeysAndTracksFailQuietlyOrOnceWithAMessage)
{
    LoadScene({Element("S\\A", "HELP", 0, {Key("K", 0, 0)})});
    VnTestLogCapture log;
    EXPECT_FALSE(SceneManager::GetInstance().PlayAnimByHash(H("S\\NONE"), H("K"), H("K"), H("K"), 0, 0, false));
    EXPECT_TRUE(log.Contains("DEBUG_ASSERT(TolvarTool/Siff/ObjectManager:"));
    EXPECT_TRUE(log.Contains("PlayAnimByHash: error - object not found"));
    EXPECT_TRUE(SceneManager::GetInstance().IsAnimFinishedByHash(H("S\\NONE")));
    EXPECT_FALSE(ToolShowByHash(H("S\\NONE"), false));
    EXPECT_EQ(ToolEditStateByHash(H("S\\NONE")), nullptr);
    EXPECT_EQ(ToolGetTextWidthByHash(H("S\\NONE")), 0);
    log.Clear();
    EXPECT_FALSE(SceneManager::GetInstance().PlayAnimByHash(H("S\\A"), H("K"), H("X"), H("Y"), 0, 0, false));
    EXPECT_EQ(log.GetCount(), 2u);
    EXPECT_TRUE(log.Contains("second key frame not found"));
    EXPECT_TRUE(log.Contains("third key frame not found"));

    // A track without key frames: its element is not made, the scene still instantiates.
    SiffGolden g;
    g.dat.At32(252 + 4, H("EMPTY"));
    g.dat.At16(76 + 12, 0);
    ASSERT_TRUE(VnTestWriteWholeFile(m_folder.P("empty.dat"), g.dat.b));
    ASSERT_TRUE(VnTestWriteWholeFile(m_folder.P("empty.rel"), g.rel.b));
    m_packages.push_back(SiffPackageLoader::BeginLoad(m_folder.P("empty").c_str(), nullptr));
    SiffPackageLoader::Install(m_packages.back().get());
    log.Clear();
    EXPECT_TRUE(SceneManager::GetInstance().InstantiateScene(H("EMPTY"), true, 0));
    EXPECT_EQ(ToolFindObjectByHash(H("DEMO\\LOGO")), nullptr);
    EXPECT_TRUE(log.Contains("no usable key-frame track"));
}

TEST_F(SiffSceneTest, TextEntriesMeasureAndChangeTheirText)
{
    VnSiffWriter w;
    VnSiffFont f;
    f.m_name = "F";
    f.m_glyphs = {{'A', 0, 0, 4, 4, 0, 10, 0, 1}, {'V', 0, 0, 4, 4, 0, 9, 0, 1}, {0xFFFF, 0, 0, 4, 4, 0, 6, 0, 1}};
    f.m_kerning[uint32_t('A') << 16 | 'V'] = -2;
    f.m_page = VnSiffImage{"", 4, 4, std::vector<uint8_t>(64, 255)};
    f.m_page.m_name = "F#glyphs";
    w.m_fonts.push_back(f);
    w.m_texts["AV"] = "AV";
    w.m_texts["VA"] = "VA\nAVAV";
    VnSiffElement e = Element("S\\T", "TEXT", 0, {Key("K", 0, 0)});
    e.m_font = "F";
    e.m_text = "AV";
    w.m_elements.push_back(e);
    w.m_scenes.push_back(VnSiffScene{"S", 0, 1280, 720, {"S\\T"}});
    Load(w);
    ASSERT_TRUE(SceneManager::GetInstance().InstantiateScene(H("S"), true, 0));
    EXPECT_EQ(ToolGetTextWidthByHash(H("S\\T")), 10 + 9 - 2);
    EXPECT_FALSE(ToolSetTextByHash(H("S\\T"), H("NONE")));
    EXPECT_EQ(ToolGetTextWidthByHash(H("S\\T")), 17);
    EXPECT_TRUE(ToolSetTextByHash(H("S\\T"), H("VA")));
    EXPECT_EQ(ToolGetTextWidthByHash(H("S\\T")), 19); // "VA" has no pair: only the first line counts
    EXPECT_STREQ(SceneManager::GetInstance().FindText(H("S"), H("AV")), "AV");
    EXPECT_TRUE(SceneManager::GetInstance().SetTextFromTable(H("S\\T"), H("AV"), H("S")));

    struct Provider : CStringGenerator
    {
        void GetText(char* pc, size_t uiCapacity) override { std::snprintf(pc, uiCapacity, "A\xE4\xB8\xAD"); }
    } provider;
    ASSERT_TRUE(ToolSetTextGeneratorByHash(H("S\\T"), &provider));
    EXPECT_EQ(ToolGetTextWidthByHash(H("S\\T")), 10 + 6); // the fallback glyph stands in for U+4E2D
    ASSERT_TRUE(ToolSetTextGeneratorByHash(H("S\\T"), nullptr));
    // A text whose font comes from another package: once that package goes, the text measures 0.
    ASSERT_NO_FATAL_FAILURE(TextOfAFontPackageThatGoes(f));

    const SiffFontRecord* pFont = SiffFindFont(H("F"));
    uint16_t aus[16];
    SiffDecodeUtf8(aus, 16, "VA\nAVAV");
    // Line 1: V 9 + A 10 = 19. Line 2 (its A kerned against the A before the line feed,
    // which has no pair): 10, V 9 - 2, A 10, V 9 - 2 = 34.
    EXPECT_EQ(SiffMeasureWidestLine(pFont, aus), 34);
    EXPECT_EQ(SiffMeasureFirstLine(pFont, aus), 19);
    // The widest line may come first: 34, then V 9 + A 10 = 19.
    SiffDecodeUtf8(aus, 16, "AVAV\nVA");
    EXPECT_EQ(SiffMeasureWidestLine(pFont, aus), 34);
    EXPECT_EQ(SiffMeasureFirstLine(pFont, aus), 34);

    // Wrapping at 25 texels: "AV" is 17, the space (the fallback glyph, 6) 23, and the next A
    // would end at 27, so the space becomes a line feed.
    uint16_t ausWrapped[16];
    SiffDecodeUtf8(aus, 16, "AV AV");
    SiffWrapText(pFont, aus, ausWrapped, 16, 25.0f);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(ausWrapped)), u"AV\nAV");
    // A word longer than the line stays whole.
    SiffDecodeUtf8(aus, 16, "AVAVAV");
    SiffWrapText(pFont, aus, ausWrapped, 16, 15.0f);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(ausWrapped)), u"AVAVAV");
    // "AV A": the last A starts at 17 + 6 = 23 and its glyph (4 wide) ends at 27. A glyph ending on the limit
    // does not fit, one texel more and it does; the copy keeps as many characters as the room has, less one for
    // the end (6 characters of "AVAVAV" in 7, 5 in 6).
    const struct
    {
        const char* pcText;
        size_t uiRoom;
        float fLimit;
        std::u16string wrapped;
    } wraps[] = {
        {"AV A", 16, 27.0f, u"AV\nA"},
        {"AV A", 16, 28.0f, u"AV A"},
        {"AVAVAV", 7, 1000.0f, u"AVAVAV"},
        {"AVAVAV", 6, 1000.0f, u"AVAVA"},
        // A line feed starts the pen again (the feed itself is drawn with the fallback glyph, 6): the second line's
        // last A ends at 6 + 17 + 6 + 4 = 33, not counting the first line's 17.
        {"AV\nAV A", 16, 34.0f, u"AV\nAV A"},
        {"AV\nAV A", 16, 33.0f, u"AV\nAV\nA"},
    };
    for (const auto& c : wraps) {
        SiffDecodeUtf8(aus, 16, c.pcText);
        SiffWrapText(pFont, aus, ausWrapped, c.uiRoom, c.fLimit);
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(ausWrapped)), c.wrapped)
            << c.pcText << " in " << c.uiRoom << " at " << c.fLimit;
    }
}

TEST_F(SiffSceneTest, GroupsCarryTheirChildrenShowHideAndPlayTogether)
{
    VnSiffElement group = Element("S\\G", "GROP", 4, {Key("A", 0, 0.0f), Key("B", 8, 0.0f)});
    group.m_keys[0].m_fRotation = group.m_keys[1].m_fRotation = 1.5707964f; // 90 degrees
    group.m_children = {"S\\C1", "S\\C2"};
    VnSiffElement c1 = Element("S\\C1", "GORD", 3, {Key("A", 0, 0.0f), Key("B", 8, 1.0f)});
    VnSiffElement c2 = Element("S\\C2", "TXTR", 3, {Key("A", 0, 0.5f)});
    c2.m_texture = "t.png";
    VnSiffWriter w;
    w.m_elements = {group, c1, c2};
    w.m_images.push_back(VnSiffImage{"t.png", 2, 2, std::vector<uint8_t>(16, 255)});
    w.m_scenes.push_back(VnSiffScene{"S", 0, 1280, 720, {"S\\G"}});
    Load(w);
    ASSERT_TRUE(SceneManager::GetInstance().InstantiateScene(H("S"), true, 0));
    auto* pGroup = dynamic_cast<CGroupObject*>(ToolFindObjectByHash(H("S\\G")));
    ASSERT_NE(pGroup, nullptr);
    CObjectEntry* pC1 = ToolFindObjectByHash(H("S\\C1"));
    CObjectEntry* pC2 = ToolFindObjectByHash(H("S\\C2"));
    ASSERT_NE(pC1, nullptr);
    ASSERT_NE(pC2, nullptr);
    EXPECT_EQ(pC1->m_pParent, pGroup);
    EXPECT_EQ(pC1->m_pNextSibling, pC2);
    EXPECT_EQ(pGroup->GetChildren().size(), 2u);
    EXPECT_FALSE(pGroup->m_bInRenderList); // groups are never queued
    EXPECT_FLOAT_EQ(dynamic_cast<CTextureObject*>(pC2)->GetWidth(), 0.1f);
    // Rotated by 90 degrees, scale 1, pivot 0: the scene point (W, 0) goes to (0, W).
    EXPECT_NEAR(pGroup->m_afTransform[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(pGroup->m_afTransform[0][1], 1.0f, 1e-6f);
    EXPECT_NEAR(pGroup->m_afTransform[1][0], -1.0f, 1e-6f);
    EXPECT_EQ(SceneManager::GetInstance().Render(), 2u);

    // Hide (false): only the group's flag; its children stay shown and fail the drawing test.
    pGroup->Hide(false);
    EXPECT_TRUE(pC1->m_bShown);
    EXPECT_EQ(SceneManager::GetInstance().Render(), 0u);
    pGroup->Show(false);
    EXPECT_EQ(SceneManager::GetInstance().Render(), 2u);
    pGroup->HideAll();
    EXPECT_FALSE(pC1->m_bShown);
    EXPECT_FALSE(pC2->m_bShown);
    pGroup->ShowAll();
    EXPECT_TRUE(pC2->m_bShown);

    // Played with the group flag, every child runs the same range.
    ASSERT_TRUE(pGroup->PlayAnimByHash(H("A"), H("A"), H("B"), 0, 1, true));
    EXPECT_TRUE(pC1->m_bPlaying);
    for (int i = 0; i < 4; ++i) SceneManager::GetInstance().Update();
    EXPECT_EQ(pC1->m_uiCurrentFrame, 4u);
    EXPECT_EQ(pGroup->m_uiCurrentFrame, 4u);
    EXPECT_FLOAT_EQ(pC1->m_state.fX, 0.5f);
    pGroup->StopAnim();
    EXPECT_FALSE(pC1->m_bPlaying);
    SceneManager::GetInstance().Update();
}

TEST(SiffText, DecodesUtf8WithoutReadingPastTheEnd)
{
    uint16_t aus[8];
    EXPECT_EQ(SiffDecodeUtf8(aus, 8,
                             "\xE2\x82\xAC\xC3\xA9"
                             "a"),
              3u);
    EXPECT_EQ(aus[0], 0x20AC);
    EXPECT_EQ(aus[1], 0x00E9);
    EXPECT_EQ(aus[2], 'a');
    EXPECT_EQ(aus[3], 0);
    // A lead byte just before the terminator: one replacement, nothing read past it.
    EXPECT_EQ(SiffDecodeUtf8(aus, 8, "a\xE2"), 2u);
    EXPECT_EQ(aus[1], 0xFFFD);
    // A two- or three-byte sequence cut by a byte that does not continue it, and a four-byte
    // sequence: one replacement each, and the byte that broke the sequence is read again.
    const struct
    {
        const char* pcText;
        std::u16string decoded;
    } cuts[] = {
        {"a\xC3", u"a\xFFFD"},
        {"\xC3"
         "b",
         u"\xFFFD"
         "b"},
        {"\xE2\x82"
         "c",
         u"\xFFFD"
         "c"},
        {"\xF0\x9F\x98\x80"
         "d",
         u"\xFFFD"
         "d"},
    };
    for (const auto& c : cuts) {
        EXPECT_EQ(SiffDecodeUtf8(aus, 8, c.pcText), c.decoded.size()) << c.pcText;
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(aus)), c.decoded) << c.pcText;
    }
    // Filled to the last unit: 7 units and the terminator.
    EXPECT_EQ(SiffDecodeUtf8(aus, 8, "abcdefghij"), 7u);
    EXPECT_EQ(aus[7], 0);
}
} // namespace

TEST_F(SiffSceneTest, QuadAndParticleKindsReportMissingKeysUnderTheirOwnNames)
{
    const std::vector<VnSiffKey> keys = {Key("A", 0, 0.0f), Key("B", 10, 1.0f)};
    VnSiffElement callback = Element("S\\C", "GNRC", 1, keys);
    LoadScene({Element("S\\Q", "GORD", 1, keys), Element("S\\P", "PART", 1, keys), callback,
               Element("S\\M", "HELP", 1, keys)});
    VnTestLogCapture log;
    EXPECT_FALSE(SceneManager::GetInstance().PlayAnimByHash(H("S\\Q"), H("A"), H("X"), H("B"), 0, 0, false));
    EXPECT_EQ(log.GetCount(), 1u);
    EXPECT_TRUE(log.Contains("DEBUG_ASSERT(TolvarTool/Siff/GouraudObject:"));
    EXPECT_TRUE(log.Contains("): CGouraudObject::PlayAnimByHash: error - second key frame not found"));
    log.Clear();
    EXPECT_FALSE(SceneManager::GetInstance().PlayAnimByHash(H("S\\P"), H("X"), H("Y"), H("Z"), 0, 0, false));
    EXPECT_EQ(log.GetCount(), 3u);
    EXPECT_TRUE(log.Contains("DEBUG_ASSERT(TolvarTool/Siff/ParticleObject:"));
    EXPECT_TRUE(log.Contains("CParticleSystemObject::PlayAnimByHash: error - first key frame not found"));
    EXPECT_TRUE(log.Contains("CParticleSystemObject::PlayAnimByHash: error - third key frame not found"));
    log.Clear();
    EXPECT_FALSE(SceneManager::GetInstance().PlayAnimByHash(H("S\\C"), H("A"), H("A"), H("Z"), 0, 0, false));
    EXPECT_TRUE(log.Contains("DEBUG_ASSERT(TolvarTool/Siff/CallbackObject:"));
    EXPECT_TRUE(log.Contains("CCallbackObject::PlayAnimByHash: error - third key frame not found"));

    // Playing to a key from frame 5, which is no key frame: refused and reset to frame 0,
    // with the plain first- and second-key messages from the kind's own source.
    for (const char* pc : {"S\\Q", "S\\P", "S\\C"}) {
        CObjectEntry* p = ToolFindObjectByHash(H(pc));
        ASSERT_NE(p, nullptr) << pc;
        ASSERT_TRUE(ToolSetAnimPosByHash(H(pc), H("A"), H("B"), 0.5f));
        EXPECT_EQ(p->m_uiCurrentFrame, 5u);
        log.Clear();
        EXPECT_FALSE(p->PlayAnimToHash(H("B"), 0)) << pc;
        EXPECT_EQ(log.GetCount(), 2u) << pc;
        EXPECT_TRUE(log.Contains("): PlayAnimByHash: error - first key frame not found")) << pc;
        EXPECT_TRUE(log.Contains("): PlayAnimByHash: error - second key frame not found")) << pc;
        EXPECT_EQ(p->m_uiCurrentFrame, 0u);
        // From frame 0, a key frame, it plays once to frame 10.
        EXPECT_TRUE(p->PlayAnimToHash(H("B"), 0)) << pc;
        EXPECT_TRUE(p->m_bPlaying);
        EXPECT_EQ(p->m_uiEndFrame, 10u);
        p->StopAnim();
    }
    // The other kinds play to a key from any frame.
    ASSERT_TRUE(ToolSetAnimPosByHash(H("S\\M"), H("A"), H("B"), 0.5f));
    EXPECT_TRUE(ToolFindObjectByHash(H("S\\M"))->PlayAnimToHash(H("B"), 0));
    ToolFindObjectByHash(H("S\\M"))->StopAnim();
}

namespace
{
struct CallbackCalls
{
    int iCount = 0;
    const CCallbackObject* pLast = nullptr;
};
void RecordCallback(const CCallbackObject& element, void* pUser)
{
    auto* p = static_cast<CallbackCalls*>(pUser);
    ++p->iCount;
    p->pLast = &element;
}
} // namespace

TEST_F(SiffSceneTest, CallbackQuadsComputeTheirVerticesAndCallTheirRecord)
{
    CallbackCalls calls;
    SceneManager::GetInstance().AddCallback(ToolCallbackRecord{7, &RecordCallback, &calls});
    VnSiffElement e = Element("S\\CB", "GNRC", 2, {Key("K", 0, 0.25f)});
    e.m_fWidth = 0.25f;
    e.m_fHeight = 0.5f;
    e.m_fPivotX = 0.1f;
    e.m_fPivotY = 0.2f;
    e.m_uiCallbackId = 7;
    VnSiffKey& k = e.m_keys[0];
    k.m_fY = 0.25f;
    k.m_fScaleX = 2.0f;
    const uint8_t aucCorners[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    std::memcpy(k.m_aucCorners, aucCorners, sizeof(aucCorners));
    VnSiffElement other = e;
    other.m_name = "S\\NOCB";
    other.m_uiCallbackId = 8; // nothing registered
    LoadScene({e, other});
    SceneManager::GetInstance().RemoveCallback(7);
    auto* p = dynamic_cast<CCallbackObject*>(ToolFindObjectByHash(H("S\\CB")));
    auto* pOther = dynamic_cast<CCallbackObject*>(ToolFindObjectByHash(H("S\\NOCB")));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(pOther, nullptr);
    EXPECT_TRUE(p->HasCallback()); // taken when made
    EXPECT_FALSE(pOther->HasCallback());

    // Both draw; only the registered one calls back.
    EXPECT_EQ(SceneManager::GetInstance().Render(), 2u);
    EXPECT_EQ(calls.iCount, 1);
    EXPECT_EQ(calls.pLast, p);
    // Scene 1280 x 720 at scale 1: pivot (128, 144); corners x -256..384 (scale 2), y -144..216,
    // placed at ((0.25 + 0.1) x 1280, (0.25 + 0.2) x 720) = (448, 324).
    const float afExpect[4][9] = {{192, 180, 1, 0, 0, 1, 2, 3, 4},
                                  {832, 180, 1, 1, 0, 9, 10, 11, 12},
                                  {832, 540, 1, 1, 1, 13, 14, 15, 16},
                                  {192, 540, 1, 0, 1, 5, 6, 7, 8}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 9; ++j) EXPECT_NEAR(p->m_afVertices[i][j], afExpect[i][j], 1e-3f) << i << "," << j;
    // Turned a quarter about the pivot: (x, y) becomes (-y, x) around (448, 324).
    p->m_state.fRotation = 1.5707964f;
    p->ComputeVertices();
    EXPECT_NEAR(p->m_afVertices[0][0], 592.0f, 1e-3f);
    EXPECT_NEAR(p->m_afVertices[0][1], 68.0f, 1e-3f);
    EXPECT_NEAR(p->m_afVertices[2][0], 232.0f, 1e-3f);
    EXPECT_NEAR(p->m_afVertices[2][1], 708.0f, 1e-3f);
    // Hidden: no drawing test passed, no call.
    p->Hide(false);
    SceneManager::GetInstance().Render();
    EXPECT_EQ(calls.iCount, 1);
}

TEST_F(SiffSceneTest, ParticleSystemsAnimateOnlyWithABufferAndKeepARate)
{
    VnSiffElement e = Element("S\\P", "PART", 1, {Key("A", 0, 0.0f), Key("B", 10, 1.0f), Key("C", 20, 1.0f)});
    e.m_keys[0].m_aiParticleSigned[0] = 4;
    e.m_keys[0].m_afParticle[9] = 1.0f;
    e.m_keys[0].m_afParticle[10] = 9.0f;
    e.m_keys[1].m_aiParticleSigned[0] = 8;
    e.m_keys[1].m_afParticle[9] = 2.0f;
    e.m_keys[1].m_afParticle[10] = 18.0f;
    e.m_keys[2].m_afParticle[10] = 5.0f; // parameter 3 is 0 here
    LoadScene({e});
    auto* p = dynamic_cast<CParticleSystemObject*>(ToolFindObjectByHash(H("S\\P")));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->m_bInUpdateList); // from the start, and for good
    ASSERT_TRUE(SceneManager::GetInstance().PlayAnimByHash(H("S\\P"), H("A"), H("A"), H("B"), 0, 0, false));
    for (int i = 0; i < 3; ++i) SceneManager::GetInstance().Update();
    EXPECT_EQ(p->m_uiCurrentFrame, 0u); // no buffer: nothing moves
    EXPECT_FLOAT_EQ(p->GetRate(), 0.0f);

    p->CreateParticleBuffer(16);
    for (int i = 0; i < 5; ++i) SceneManager::GetInstance().Update();
    // Frame 5 of 0..10: parameter 3 = 4 + truncate(0.5 x 4) = 6, 14 = 1.5, 15 = 13.5; rate 12 / 6.
    EXPECT_EQ(p->m_uiCurrentFrame, 5u);
    EXPECT_EQ(p->m_extended.aiParticleSigned[0], 6);
    EXPECT_FLOAT_EQ(p->GetRate(), 2.0f);
    p->StopAnim();
    EXPECT_TRUE(p->m_bInUpdateList);

    // A still frame on a key whose parameter 3 is 0: no rate rather than an infinite one.
    ASSERT_TRUE(ToolSetAnimPosByHash(H("S\\P"), H("C"), H("C"), 0.0f));
    SceneManager::GetInstance().Update();
    EXPECT_EQ(p->m_uiCurrentFrame, 20u);
    EXPECT_FLOAT_EQ(p->GetRate(), 0.0f);
}

TEST_F(SiffSceneTest, AKeyedDepthChangeReSortsTheQueueAtTheNextDraw)
{
    // Deeper entries are drawn first. A stays at depth 1; B moves from depth 0 to 2 over ten frames.
    LoadScene({Element("S\\A", "GORD", 5, {Key("K", 0, 0, 255, 1.0f)}),
               Element("S\\B", "GORD", 5, {Key("NEAR", 0, 0, 255, 0.0f), Key("FAR", 10, 0, 255, 2.0f)})});
    ToolRenderList& list = SceneManager::GetInstance().GetDefaultRenderList();
    auto Order = [&list] {
        std::vector<uint32_t> order;
        for (CObjectEntry* p = list.m_aQueues[0].pFirst; p; p = p->m_pRenderNext) order.push_back(p->m_uiNameHash);
        return order;
    };
    const std::vector<uint32_t> aFirst{H("S\\A"), H("S\\B")}, bFirst{H("S\\B"), H("S\\A")};
    EXPECT_EQ(Order(), aFirst);
    ASSERT_TRUE(SceneManager::GetInstance().PlayAnimOnceByHash(H("S\\B"), H("NEAR"), H("FAR"), 0, false));
    // Four frames: depth 0.8, still in front of A.
    for (int i = 0; i < 4; ++i) SceneManager::GetInstance().Update();
    EXPECT_EQ(SceneManager::GetInstance().Render(), 2u);
    EXPECT_EQ(Order(), aFirst);
    // Six frames: depth 1.2, behind A from the next draw on.
    for (int i = 0; i < 2; ++i) SceneManager::GetInstance().Update();
    EXPECT_FLOAT_EQ(ToolFindObjectByHash(H("S\\B"))->m_state.fDepth, 1.2f);
    EXPECT_EQ(SceneManager::GetInstance().Render(), 2u);
    EXPECT_EQ(Order(), bFirst);
    ToolFindObjectByHash(H("S\\B"))->StopAnim();
}
