// The overlay font and its text: glyph cells and advances, alignment of a
// block, line feeds, glyph limits, the stop at the screen's edge, long texts
// spread over several strips, message lines and the title's debug mark.
#include <cstring>
#include <string>

#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "tests/debugui/test_ros_fixture.h"

namespace
{
const float kOrigin[3] = {500.0f, 500.0f, 0.0f};
} // namespace

TEST_F(RosTest, FontCellsAdvancesAndPicture)
{
    float u = 0, v = 0, du = 0, dv = 0;
    m_pRos->GetGlyphRect('A', u, v, du, dv); // cell 33: column 1, row 2
    EXPECT_FLOAT_EQ(u, 0.0625f);
    EXPECT_FLOAT_EQ(v, 0.125f);
    EXPECT_FLOAT_EQ(du, 0.0625f);
    m_pRos->GetGlyphRect(31, u, v, du, dv); // below the font: no cell
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(v, 0.0f);
    m_pRos->GetGlyphRect(287, u, v, du, dv); // cell 255: the last one
    EXPECT_FLOAT_EQ(u, 0.9375f);
    EXPECT_FLOAT_EQ(v, 0.9375f);

    const struct
    {
        char c;
        uint32_t uiAdvance;
    } advances[] = {
        {'!', 3}, {'|', 3}, {'i', 4}, {'I', 5}, {'t', 6},  {'a', 7},  {'\\', 7}, {'A', 8},
        {'4', 8}, {'W', 9}, {'@', 9}, {'~', 9}, {' ', 16}, {'\0', 16}}; // no trim for the blank, nor for code 0
    for (const auto& a : advances) EXPECT_EQ(VnROSManager::GlyphAdvancePixels(a.c), a.uiAdvance) << a.c;
    EXPECT_EQ(VnROSManager::GlyphAdvancePixels(127), 16u);
    EXPECT_EQ(VnROSManager::GlyphAdvancePixels(200), 16u);

    // "!" (cell 1) has its stroke in the middle column: pixels 19-20 of the
    // picture's top row of cells are set from y 3; the cell's corner is clear.
    const uint8_t* p = VnROSManager::FontPicture();
    EXPECT_EQ(p[(3 * 256 + 19) * 4 + 3], 0xFF);
    EXPECT_EQ(p[(4 * 256 + 20) * 4 + 3], 0xFF);
    EXPECT_EQ(p[(0 * 256 + 16) * 4 + 3], 0x00);
    // Each set bit is a whole 2 x 2 block. A (cell 33 at (16, 32), its pattern
    // from (17, 35)): top row 010, second row 101. The close box (131, cell 99
    // at (48, 96)): a cross from 3 to 12 and no further.
    const struct
    {
        uint32_t x, y;
        uint8_t ucAlpha;
    } pixels[] = {
        {20, 3, 0xFF},  {19, 4, 0xFF},  {18, 3, 0x00},  {21, 4, 0x00},  // "!": the other two of its block
        {19, 35, 0xFF}, {20, 35, 0xFF}, {19, 36, 0xFF}, {20, 36, 0xFF}, // A's top row
        {17, 35, 0x00}, {21, 36, 0x00}, {17, 37, 0xFF}, {18, 38, 0xFF}, // ... beside it, and the second row
        {21, 37, 0xFF}, {19, 37, 0x00}, {51, 99, 0xFF}, {60, 108, 0xFF}, {50, 98, 0x00}, {61, 109, 0x00},
    };
    for (const auto& px : pixels) EXPECT_EQ(p[(px.y * 256 + px.x) * 4 + 3], px.ucAlpha) << px.x << "," << px.y;
    // The white texel untextured shapes are drawn from.
    const uint32_t uiWx = static_cast<uint32_t>(VN_PRIM_WHITE_U * 256),
                   uiWy = static_cast<uint32_t>(VN_PRIM_WHITE_V * 256);
    EXPECT_EQ(p[(uiWy * 256 + uiWx) * 4 + 0], 0xFF);
    EXPECT_EQ(p[(uiWy * 256 + uiWx) * 4 + 3], 0xFF);
    // The blank (cell 0) is empty throughout.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(p[(y * 256 + x) * 4 + 3], 0) << x << "," << y;
}

TEST_F(RosTest, FontScaleFollowsBackBufferAndViewport)
{
    m_pRos->UpdateFontScale();
    EXPECT_FLOAT_EQ(m_pRos->GetGlyphWidth(), 16.0f);
    EXPECT_FLOAT_EQ(m_pRos->GetLineHeight(), 32.0f);
    // A window half the screen wide: glyphs keep their size in back-buffer pixels.
    m_stage.m_pManager->GetDefaultWindow()->SetViewport(0, 0, 500, 1000);
    m_pRos->UpdateFontScale();
    EXPECT_FLOAT_EQ(m_pRos->GetGlyphWidth(), 32.0f);
    // No current window: the previous scale stays.
    m_stage.m_pManager->SetCurrentWindow(nullptr);
    m_stage.m_pManager->GetDefaultWindow()->SetViewport(0, 0, 1000, 1000);
    m_pRos->UpdateFontScale();
    EXPECT_FLOAT_EQ(m_pRos->GetGlyphWidth(), 32.0f);
}

TEST_F(RosTest, AlignmentMovesTheReferencePointToTheTopLeft)
{
    const float expected[10][2] = {{500, 500}, {500, 475}, {500, 450}, {450, 500}, {450, 475},
                                   {450, 450}, {400, 500}, {400, 475}, {400, 450}, {500, 500}};
    for (uint32_t a = 0; a < 10; ++a) {
        float at[2] = {500.0f, 500.0f};
        m_pRos->AlignText(at, a, 100.0f, 50.0f);
        EXPECT_FLOAT_EQ(at[0], expected[a][0]) << a;
        EXPECT_FLOAT_EQ(at[1], expected[a][1]) << a;
    }
}

TEST_F(RosTest, TwoCentredLinesShareOneStrip)
{
    // "ab" and "cd": 7 units a letter, so a block 14 wide and 2 lines (64) high
    // centred on (500, 500): top-left (493, 468); the second line 0.99 lines lower.
    const float fWidth = m_pRos->DrawText(0xFF112233u, kOrigin, 4, "ab\ncd", -1);
    EXPECT_FLOAT_EQ(fWidth, 14.0f);
    const std::vector<RosQuad> q = Quads();
    ASSERT_EQ(q.size(), 4u);
    const float expected[4][2] = {{493, 468}, {500, 468}, {493, 499.68f}, {500, 499.68f}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(q[i].x, expected[i][0], 1e-3f) << i;
        EXPECT_NEAR(q[i].y, expected[i][1], 1e-3f) << i;
        EXPECT_FLOAT_EQ(q[i].w, 16.0f);
        EXPECT_FLOAT_EQ(q[i].h, 32.0f);
        EXPECT_EQ(q[i].uiColour, 0xFF112233u);
    }
    // 'a' is cell 65: column 1, row 4; uvs start 0.001 inside the cell.
    EXPECT_NEAR(q[0].u, 0.0635f, 1e-6f);
    EXPECT_NEAR(q[0].v, 0.251f, 1e-6f);
    // One batch: 4 quads joined, 6 * 4 - 4 triangles.
    ASSERT_NE(m_pPrims->GetFirstCommand(), nullptr);
    EXPECT_EQ(m_pPrims->GetFirstCommand()->m_pFirstBatch->m_uiPrimitiveCount, 20u);
}

TEST_F(RosTest, GlyphLimitsBlanksAndTheScreenEdge)
{
    const struct
    {
        const char* pcText;
        int iMax;
        size_t uiQuads;
        float fWidth;
    } cases[] = {
        {"abc", 2, 2, 14.0f}, {"abc", -1, 3, 21.0f}, {"a b", -1, 2, 22.0f}, // a blank is half a glyph
        {"   ", -1, 0, 0.0f}, {"", -1, 0, 0.0f},
    };
    const float at[3] = {0, 0, 0};
    for (const auto& c : cases) {
        m_pPrims->OnFrameFlip();
        m_pPrims->BeginFrame();
        EXPECT_FLOAT_EQ(m_pRos->DrawText(0xFFFFFFFFu, at, 0, c.pcText, c.iMax), c.fWidth) << c.pcText;
        EXPECT_EQ(Quads().size(), c.uiQuads) << c.pcText << " " << c.iMax;
    }
    // A line wider than the screen: "W" advances 9, so drawing stops once the
    // line passes 1000: 112 glyphs (999 after 111, 1008 after 112).
    m_pPrims->OnFrameFlip();
    m_pPrims->BeginFrame();
    const std::string wide(200, 'W');
    EXPECT_FLOAT_EQ(m_pRos->DrawText(0xFFFFFFFFu, at, 0, wide.c_str(), -1), 1008.0f);
    EXPECT_EQ(Quads().size(), 112u);
}

TEST_F(RosTest, ALongTextSpreadsOverSeveralStrips)
{
    // 20 lines of 30 letters: 600 quads, more than one reservation holds (499).
    std::string text;
    for (int i = 0; i < 20; ++i) text += std::string(30, 'a') + "\n";
    const float at[3] = {0, 0, 0};
    m_pRos->DrawText(0xFFFFFFFFu, at, 0, text.c_str(), -1);
    const std::vector<RosQuad> q = Quads();
    ASSERT_EQ(q.size(), 600u);
    EXPECT_FLOAT_EQ(q[599].x, 29 * 7.0f);
    EXPECT_NEAR(q[599].y, 19 * 0.99f * 32.0f, 1e-3f);
}

TEST_F(RosTest, TheSeamDrawsScreenTextAndReportsDebugMode)
{
    ASSERT_TRUE(VnSeams::HasOverlay());
    VnSeams::Overlay().DrawScreenText(0xFF00FF00u, VnVector4(10, 20, 0, 0), 0, "Hi", -1);
    const std::vector<RosQuad> q = Quads();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[0].x, 10.0f);
    EXPECT_FLOAT_EQ(q[0].y, 20.0f);
    EXPECT_FLOAT_EQ(q[1].x, 18.0f); // 'H' advances 8
    EXPECT_EQ(VnSeams::Overlay().IsActive(), 0);
    m_pRos->SetDebugMode(1);
    EXPECT_EQ(VnSeams::Overlay().IsActive(), 1);
    m_pRos->Close();
    EXPECT_FALSE(VnSeams::HasOverlay());
}

TEST_F(RosTest, DebugModeMarksTheTitleOnce)
{
    m_app->SetTitle("Corvane");
    m_pRos->SetDebugMode(1);
    m_pRos->SetDebugMode(1);
    EXPECT_STREQ(m_app->GetName(), "Corvane (VnROS Debug Mode)");
    m_pRos->SetDebugMode(0);
    EXPECT_STREQ(m_app->GetName(), "Corvane");
    // A title that already carries the mark loses every copy of it.
    m_app->SetTitle("Corvane (VnROS Debug Mode)x (VnROS Debug Mode)");
    m_pRos->SetDebugMode(1);
    m_pRos->SetDebugMode(0);
    EXPECT_STREQ(m_app->GetName(), "Corvanex");
    // Forbidding debug mode switches it off.
    m_app->SetTitle("Corvane");
    m_pRos->SetDebugMode(1);
    m_pRos->SetDebugAllowed(0);
    EXPECT_EQ(m_pRos->IsDebugMode(), 0u);
    EXPECT_STREQ(m_app->GetName(), "Corvane");
}

TEST_F(RosTest, MessageLinesFadeAndStackWhileDebugModeIsOn)
{
    m_pRos->GetMessageLine(0).SetText("a");
    m_pRos->GetMessageLine(2).SetText("b");
    m_pRos->GetMessageLine(2).m_fTimeLeft = 1.0f; // half of 2.0: alpha 127
    m_pRos->GetMessageLine(3).SetText("c");
    // Off: nothing drawn.
    m_pRos->DebugRender();
    EXPECT_TRUE(Quads().empty());
    m_pRos->SetDebugMode(1);
    m_pRos->DebugRender();
    const std::vector<RosQuad> q = Quads();
    // The three messages, then the frame statistics from (32, 32).
    ASSERT_GT(q.size(), 4u);
    EXPECT_FLOAT_EQ(q[3].x, 32.0f);
    EXPECT_FLOAT_EQ(q[3].y, 32.0f);
    EXPECT_FLOAT_EQ(q[0].y, 32.0f);
    EXPECT_FLOAT_EQ(q[1].y, 48.0f); // line 1 is empty: line 2 takes its place
    EXPECT_FLOAT_EQ(q[2].y, 64.0f);
    EXPECT_EQ(q[0].uiColour, 0xFFFFFFFFu);
    EXPECT_EQ(q[1].uiColour, 0x7FFFFFFFu);
    EXPECT_FLOAT_EQ(q[0].x, 800.0f);
}
