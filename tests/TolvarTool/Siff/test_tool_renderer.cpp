/*
 * Checks the 2D tool renderer from its plain rules up to the vertices it submits. The first tests
 * call the layer, blend, colour and screen-matrix rules directly, with no scene. The fixture tests
 * build a small package in memory, write it to a temporary folder, load and install it,
 * instantiate its scene "S" and render it through the scene manager or the overlay node. They then
 * read back the primitive batches and compare list, material state, colours and positions.
 * Positions are worked out in 1280 x 720 design pixels and scaled to a 0..1000 square, so x is
 * multiplied by 0.78125 and y by 1000 / 720.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TolvarTool/Siff/CustomTexture.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/ToolRenderer.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "core/seams/VnSeams.h"
#include "render/materials/VnDefMaterialNode.h"
#include "tests/TolvarTool/Siff/SiffTestFixtures.h"
#include "tests/render/debugdraw/test_debugdraw_fixture.h"
#include "tests/support/engine/VnTestMaterialLinks.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"
#include "tools/VnSiffWriter.h"

namespace
{
uint32_t NameHash(const char* pc) { return TolvarHash(pc); }

TEST(ToolRendererRules, LayersChooseListsAndBlendModesChooseBlendFunctions)
{
    // The pairs sit on both sides of each limit: layers 0 to 9 go to list 10, 10 to 99 to list 9,
    // and 100 upwards to list 7.
    const uint32_t aauiLayers[][2] = {{0, 10}, {9, 10}, {10, 9}, {99, 9}, {100, 7}, {300, 7}};
    for (const auto& c : aauiLayers) EXPECT_EQ(ToolRenderer::ListForLayer(c[0]), c[1]) << "layer " << c[0];
    // Mode 7 has no function of its own and falls back to 2, the same as mode 0.
    const uint32_t aauiBlend[][2] = {{0, 2}, {1, 3}, {2, 5}, {7, 2}};
    for (const auto& c : aauiBlend) EXPECT_EQ(ToolRenderer::BlendFuncFor(c[0]), c[1]) << "mode " << c[0];
    // Arguments come as red, green, blue, alpha, but alpha ends up in the top byte: 0x11, 0x22,
    // 0x33, 0x44 gives 0x44112233.
    EXPECT_EQ(ToolRenderer::PackColour(0x11, 0x22, 0x33, 0x44), 0x44112233u);
}

TEST(ToolRendererRules, TheScreenMatrixStretchesOnlyAspectsFarFromTheDesignScreen)
{
    // A stretch depends on three things: uiFixed must be 0, the size must not be zero, and the
    // aspect must be far enough from 16:9. 1680 x 1050 has aspect 1.6, which would give a factor
    // of 1.11, yet it is left alone; 1280 x 1024 with aspect 1.25 is stretched. A 0 x 0 size gives
    // no stretch instead of a division by zero.
    struct Case
    {
        uint32_t uiFixed, uiWidth, uiHeight;
        float fScale, fShift;
    };
    // n = 1.7777778 / (1280 / 1024) = 1.4222222; shift = 640 - 640 n = -270.2222.
    const Case aCases[] = {{0, 1280, 1024, 1.4222222f, -270.22222f},
                           {0, 1920, 1080, 1.0f, 0.0f},
                           {0, 1680, 1050, 1.0f, 0.0f},
                           {1, 1280, 1024, 1.0f, 0.0f},
                           {0, 0, 0, 1.0f, 0.0f}};
    for (const Case& c : aCases) {
        // A fresh renderer for each case, so that no result rests on the matrix of the case before
        // it.
        ToolRenderer r;
        r.UpdateScreenMatrix(c.uiFixed, c.uiWidth, c.uiHeight);
        const VnMatrix44& m = r.GetScreenMatrix();
        EXPECT_NEAR(m.At(0, 0), c.fScale, 1e-5f) << c.uiWidth << "x" << c.uiHeight;
        // The translation sits in the fourth row. It keeps the middle of the design screen in
        // place: 640 x 1.4222222 - 270.2222 = 640.
        EXPECT_NEAR(m.At(3, 0), c.fShift, 1e-3f) << c.uiWidth << "x" << c.uiHeight;
        EXPECT_NEAR(m.At(1, 1), 1.0f, 1e-6f);
        EXPECT_NEAR(m.At(3, 1), 0.0f, 1e-6f);
    }
    // Asked again (each frame, a second start-up), the matrix is the same, not stretched twice;
    // a 16:9 buffer after it goes back to no stretch.
    ToolRenderer r;
    r.UpdateScreenMatrix(0, 1280, 1024);
    r.UpdateScreenMatrix(0, 1280, 1024);
    EXPECT_NEAR(r.GetScreenMatrix().At(0, 0), 1.4222222f, 1e-5f);
    EXPECT_NEAR(r.GetScreenMatrix().At(3, 0), -270.22222f, 1e-3f);
    r.UpdateScreenMatrix(0, 1920, 1080);
    EXPECT_NEAR(r.GetScreenMatrix().At(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(r.GetScreenMatrix().At(3, 0), 0.0f, 1e-4f);
}

// Fixture that turns element descriptions into a rendered scene. It holds the loaded packages
// until TearDown, because the instantiated scene is drawn from them.
class ToolRendererTest : public DebugDrawTest
{
protected:
    void SetUp() override
    {
        DebugDrawTest::SetUp();
        SiffEmptyRuntime(true);
        // The expected positions assume an unstretched screen, and the renderer's state outlasts a
        // single test, so the matrix and the remembered materials are reset here.
        TolvarToolRenderer().SetScreenMatrix(VnMatrix44::MakeIdentity());
        TolvarToolRenderer().ForgetFrameMaterials();
    }
    void TearDown() override
    {
        // Packages go first, while the base fixture's world still stands; the base TearDown has to
        // stay last.
        SiffReleaseAndEmpty(m_packages);
        TolvarToolRenderer().ForgetFrameMaterials();
        DebugDrawTest::TearDown();
    }
    // Builds, writes, loads and instantiates one scene "S" holding the given elements in their
    // given order. It fills in what the kinds need: a TXTR element gets the shared white image,
    // and a TEXT element's string is registered under itself as key, so tests can put the wanted
    // text straight into m_text. A failed ASSERT here leaves this helper, not the calling test.
    void LoadScene(std::vector<VnSiffElement> elements, std::vector<VnSiffFont> fonts = {})
    {
        VnSiffWriter w;
        w.m_fonts = std::move(fonts);
        VnSiffScene s{"S", 0, 1280, 720, {}};
        // The names are copied before the elements are moved into the writer below; afterwards the
        // vector can no longer be relied on. The scene must name existing elements or Build
        // refuses it.
        for (auto& e : elements) s.m_objects.push_back(e.m_name);
        for (auto& e : elements)
            if (e.m_kind == "TXTR")
                e.m_texture = "white.png";
            else if (e.m_kind == "TEXT")
                w.m_texts[e.m_text] = e.m_text;
        w.m_elements = std::move(elements);
        w.m_scenes.push_back(s);
        // 4 x 4 texels of four bytes make the 64 bytes, all 255, so the image adds no tint.
        w.m_images.push_back({"white.png", 4, 4, std::vector<uint8_t>(64, 255)});
        std::vector<uint8_t> dat, rel, gpu;
        std::string error;
        ASSERT_TRUE(w.Build(dat, rel, gpu, error)) << error;
        // The number of packages already held goes into the file name, so a second load in the
        // same test does not overwrite the first one's files.
        const std::string base = m_folder.P("p" + std::to_string(m_packages.size()));
        ASSERT_TRUE(VnTestWriteWholeFile(base + ".dat", dat));
        ASSERT_TRUE(VnTestWriteWholeFile(base + ".rel", rel));
        // The package is stored before it is installed, so TearDown releases it even if a later
        // step fails.
        m_packages.push_back(SiffPackageLoader::BeginLoad(base.c_str(), nullptr));
        SiffPackageLoader::Install(m_packages.back().get());
        ASSERT_TRUE(SceneManager::GetInstance().InstantiateScene(NameHash("S"), true, 0));
    }

public:
    // Public because TextElement, a free function, starts from it as well. Sizes are fractions of
    // the design screen: 0.5 x 0.5 is 640 x 360 pixels. The one key is required, as Build refuses
    // an element without a key frame.
    static VnSiffElement Quad(const char* pcName, const char* pcKind, uint32_t uiLayer, float fW, float fH)
    {
        VnSiffElement e;
        e.m_name = pcName;
        e.m_kind = pcKind;
        e.m_uiLayer = uiLayer;
        e.m_fWidth = fW;
        e.m_fHeight = fH;
        VnSiffKey k;
        k.m_name = "K";
        e.m_keys.push_back(k);
        return e;
    }

protected:
    // The cast is unchecked, so this suits only batches whose material is a VnDefMaterialNode.
    static const VnDefMaterialNode* Material(const VnTestPrimBatch& b)
    {
        return static_cast<const VnDefMaterialNode*>(b.m_pMaterial);
    }
    VnTestTempFolder m_folder;
    std::vector<std::unique_ptr<SiffPackage>> m_packages;
};

TEST_F(ToolRendererTest, AGouraudQuadCoversItsDesignPixelsWithItsCornerColoursInVertexOrder)
{
    VnSiffElement e = Quad("S\\BOX", "GORD", 5, 0.5f, 0.5f);
    // Stored top-left, bottom-left, top-right, bottom-right.
    const uint8_t aauc[4][4] = {{1, 2, 3, 255}, {4, 5, 6, 254}, {7, 8, 9, 253}, {10, 11, 12, 252}};
    std::memcpy(e.m_keys[0].m_aucCorners, aauc, sizeof(aauc));
    e.m_uiBlend = 2;
    LoadScene({e});
    EXPECT_EQ(SceneManager::GetInstance().Render(), 1u);
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiList, 10u);
    EXPECT_EQ(batches[0].m_uiKind, uint32_t(VN_PRIM_TRIANGLELIST));
    EXPECT_EQ(batches[0].m_uiPrimitives, 2u);
    ASSERT_EQ(batches[0].m_Vertices.size(), 6u);
    // Design pixels -0.5..639.5 x -0.5..359.5 into the 0..1000 square.
    const float l = -0.390625f, r = 499.609375f, t = -0.6944444f, b = 499.3055f;
    // Two triangles: top-left, top-right, bottom-right, then top-left, bottom-right, bottom-left.
    // Scaling gives -0.5 x 0.78125 = -0.390625 and 639.5 x 0.78125 = 499.609375 across, and 359.5
    // x 1000 / 720 = 499.3055 down.
    const float aafExpected[6][2] = {{l, t}, {r, t}, {r, b}, {l, t}, {r, b}, {l, b}};
    // Vertices top-left, top-right, bottom-right, bottom-left: stored 0, 2, 3, 1.
    const uint32_t auiColours[6] = {0xFF010203u, 0xFD070809u, 0xFC0A0B0Cu, 0xFF010203u, 0xFC0A0B0Cu, 0xFE040506u};
    for (int i = 0; i < 6; ++i) {
        ExpectPoint(batches[0].m_Vertices[i].m_vPosition, aafExpected[i][0], aafExpected[i][1], 0.0f);
        EXPECT_EQ(batches[0].m_Vertices[i].m_uiColour, auiColours[i]) << i;
    }
    const VnDefMaterialNode* m = Material(batches[0]);
    EXPECT_EQ(m->GetBlendFunc(), 5u);
    EXPECT_EQ(m->GetCull(), 0u);
    // The quad neither tests nor writes depth, so what covers what follows from the drawing order.
    EXPECT_EQ(m->m_uiState0 & (VN_MS0_DEPTH_WRITE | VN_MS0_DEPTH), 0u);
    EXPECT_EQ(m->m_uiState0 & (VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST), VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST);
    EXPECT_EQ((m->m_auiShaderWords[0] >> 1) & 0x3Fu, 2u); // untextured
}

TEST_F(ToolRendererTest, TransparentCornersZeroSizesAndHiddenElementsDrawNothing)
{
    VnSiffElement corner = Quad("S\\CORNER", "GORD", 5, 0.5f, 0.5f);
    // One corner with alpha 0 is enough to drop the whole quad; the other three keep their default
    // colours, with which a quad does draw. The two other elements have no width and no height.
    corner.m_keys[0].m_aucCorners[2][3] = 0; // top-right
    LoadScene({corner, Quad("S\\FLAT", "GORD", 5, 0.0f, 0.5f), Quad("S\\THIN", "TXTR", 5, 0.5f, 0.0f)});
    SceneManager::GetInstance().Render();
    EXPECT_TRUE(Batches().empty());
}

TEST_F(ToolRendererTest, SpritesTakeTheirKeyColourTheirLayersListAndBlendMode)
{
    struct Case
    {
        uint32_t uiLayer, uiBlend, uiList, uiFunc;
    };
    // The layers are the edges of the three list ranges, and blend mode 7 stands for a mode
    // without its own function.
    const Case aCases[] = {{9, 0, 10, 2}, {10, 1, 9, 3}, {99, 7, 9, 2}, {100, 2, 7, 5}};
    std::vector<VnSiffElement> elements;
    for (const Case& c : aCases) {
        // The layer goes into the name because Build refuses two elements of the same name.
        VnSiffElement e = Quad(("S\\L" + std::to_string(c.uiLayer)).c_str(), "TXTR", c.uiLayer, 0.25f, 0.25f);
        e.m_uiBlend = c.uiBlend;
        e.m_fPivotX = 0.5f;
        e.m_keys[0].m_aucColour[0] = 0x80;
        e.m_keys[0].m_aucColour[3] = 0x40;
        e.m_keys[0].m_fX = 0.25f;
        elements.push_back(e);
    }
    LoadScene(elements);
    EXPECT_EQ(SceneManager::GetInstance().Render(), 4u);
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 4u);
    // Drawn from the highest layer down.
    for (size_t i = 0; i < 4; ++i) {
        // The cases are in rising layer order, so batch 0 belongs to the last case, layer 100.
        const Case& c = aCases[3 - i];
        EXPECT_EQ(batches[i].m_uiList, c.uiList) << "layer " << c.uiLayer;
        EXPECT_EQ(Material(batches[i])->GetBlendFunc(), c.uiFunc) << "layer " << c.uiLayer;
        EXPECT_EQ(batches[i].m_Vertices[0].m_uiColour, 0x4080FFFFu);
        // x = 0.25 + 0.5 pivot -> 960 design pixels; left = -640 - 0.5 -> 319.5 -> 249.609375.
        ExpectPoint(batches[i].m_Vertices[0].m_vPosition, 249.609375f, -0.6944444f, 0.0f);
        // The width of 0.25 is 320 design pixels, so the right edge is 319.5 + 320 = 639.5, which
        // scales to 499.609375.
        ExpectPoint(batches[i].m_Vertices[1].m_vPosition, 499.609375f, -0.6944444f, 0.0f);
    }
}

TEST_F(ToolRendererTest, TheOverlayNodeDrawsNothingWhileTexturesAreOff)
{
    LoadScene({Quad("S\\BOX", "GORD", 5, 0.5f, 0.5f)});
    VnTolvarToolNode node;
    VnTestMaterialLinks links;
    links.m_bTexturesOff = true;
    VnSeams::SetMaterialLinks(&links);
    node.Render();
    EXPECT_TRUE(Batches().empty());
    links.m_bTexturesOff = false;
    node.Render();
    // The seam holds a pointer to the local links object, so it is cleared before that object goes
    // out of scope.
    VnSeams::SetMaterialLinks(nullptr);
    EXPECT_EQ(Batches().size(), 1u);
    node.SetEnabled(false);
    // Ends the frame that holds the earlier quad and begins a new one, so the empty result speaks
    // for the disabled node alone.
    m_pPrims->Flush();
    m_pPrims->BeginFrame();
    node.Render();
    EXPECT_TRUE(Batches().empty());
}

// Glyphs of 4 x 4 texels; with the font's default scales a texel is one design pixel.
VnSiffFont TestFont()
{
    VnSiffFont f;
    f.m_name = "F";
    f.m_iLineHeight = 20;
    // The advances are 10, 9, 101 and 5. V's 2 lifts its top above the line's top, and the space
    // has no rectangle to draw. There is no 0xFFFF fallback glyph, so a code outside these four is
    // passed over. W shares A's texels; the tests look at its width, not its picture.
    f.m_glyphs = {{'A', 0, 0, 4, 4, 0, 10, 0, 1},
                  {'V', 4, 0, 4, 4, 0, 9, 2, 1},
                  {'W', 0, 0, 4, 4, 0, 101, 0, 1},
                  {' ', 0, 0, 0, 0, 0, 5, 0, 0}};
    // The key holds the first code in the upper 16 bits and the second in the lower, so V followed
    // by A is not kerned.
    f.m_kerning[uint32_t('A') << 16 | 'V'] = -2;
    f.m_page = VnSiffImage{"F#glyphs", 8, 4, std::vector<uint8_t>(128, 255)};
    return f;
}

// Layer 50 puts the text in list 9. The font name must match TestFont's. Green is cleared so that
// a swapped colour channel would show: the packed colour becomes 0xFFFF00FF.
VnSiffElement TextElement(const char* pcText, uint16_t usAlign, float fX, float fY)
{
    VnSiffElement e = ToolRendererTest::Quad("S\\T", "TEXT", 50, 0.5f, 0.5f);
    e.m_font = "F";
    e.m_text = pcText;
    e.m_usAlign = usAlign;
    e.m_keys[0].m_fX = fX;
    e.m_keys[0].m_fY = fY;
    e.m_keys[0].m_aucColour[1] = 0;
    return e;
}

TEST_F(ToolRendererTest, TextLinesBecomeGlyphQuadsWithKerningLineFeedsAndPassedOverCodes)
{
    // "A V" kerned by -2 after A only when adjacent; '~' has no glyph and no fallback.
    LoadScene({TextElement("AV~ A\nV", 0, 0.0f, 0.0f)}, {TestFont()});
    EXPECT_EQ(SceneManager::GetInstance().Render(), 1u);
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u); // both lines share one material and one batch
    EXPECT_EQ(batches[0].m_uiList, 9u);
    // Four drawn glyphs, A, V, A and V, with two triangles each; the space and '~' add none.
    ASSERT_EQ(batches[0].m_uiPrimitives, 8u);
    const auto& v = batches[0].m_Vertices;
    ASSERT_EQ(v.size(), 24u);
    // Pen x: A at 0, V at 10 - 2 = 8 (top 0 - 2): the pair's -2 moves the pen, so the glyphs after the pair
    // keep their spacing: '~' passed over, ' ' moves 5, A at 10 - 2 + 9 + 5 = 22; second line V at x 0, y 20 - 2.
    const float aafTopLeft[4][2] = {{0, 0}, {8, -2}, {22, 0}, {0, 18}};
    for (int g = 0; g < 4; ++g) {
        // Indices 0, 1, 2, 2, 1, 3 of corners left-top, right-top, left-bottom, right-bottom.
        const float x = aafTopLeft[g][0], y = aafTopLeft[g][1];
        // Vertices 3 and 4 repeat corners 2 and 1, so checking 0, 1, 2 and 5 covers the four
        // corners. The first V, at (8, -2), starts at 6.25 across and -2.7778 down. Unlike the
        // quads above, glyphs have no half-pixel offset.
        ExpectPoint(v[6 * g].m_vPosition, x * 0.78125f, y * 1000.0f / 720.0f, 0.0f, "left top");
        ExpectPoint(v[6 * g + 1].m_vPosition, (x + 4) * 0.78125f, y * 1000.0f / 720.0f, 0.0f, "right top");
        ExpectPoint(v[6 * g + 2].m_vPosition, x * 0.78125f, (y + 4) * 1000.0f / 720.0f, 0.0f, "left bottom");
        ExpectPoint(v[6 * g + 5].m_vPosition, (x + 4) * 0.78125f, (y + 4) * 1000.0f / 720.0f, 0.0f, "right bottom");
        EXPECT_EQ(v[6 * g].m_uiColour, 0xFFFF00FFu);
    }
    const VnDefMaterialNode* m = Material(batches[0]);
    // Text materials cull, while the gouraud quad's material has cull 0.
    EXPECT_EQ(m->GetCull(), 1u);
    EXPECT_EQ(m->GetBlendFunc(), 2u);
}

TEST_F(ToolRendererTest, CentredAndRightAlignedLinesMoveLeftByTheirRoundedWidth)
{
    // "W" is 101 texels wide at kx = ex = 1: centred it moves left by 51, right-aligned by 101.
    const struct
    {
        uint16_t usAlign;
        float fLeft;
    } aCases[] = {{0, 640.0f}, {1, 589.0f}, {2, 539.0f}};
    for (const auto& c : aCases) {
        // Each later case starts from an emptied runtime; otherwise the scene and batch of the
        // case before would still be there and the count of one would not hold. The address
        // comparison skips this for the first case, which the test's own SetUp has prepared.
        if (&c != aCases) {
            TearDown();
            SetUp();
        }
        LoadScene({TextElement("W", c.usAlign, 0.5f, 0.0f)}, {TestFont()});
        SceneManager::GetInstance().Render();
        const auto batches = Batches();
        ASSERT_EQ(batches.size(), 1u) << c.usAlign;
        // The text matrix adds the state's x in output units: 0.5 x 0.78125, times 1000 / 1280.
        const float fShift = 0.5f * 0.78125f * 0.78125f;
        // Half of 101 is 50.5 and rounds to 51, so the centred line starts at 640 - 51 = 589,
        // which gives 460.15625 plus the shift of about 0.305. The shift is zero in the test
        // before, where the text's x is 0.
        EXPECT_NEAR(batches[0].m_Vertices[0].m_vPosition.x, c.fLeft * 0.78125f + fShift, 1e-3f) << c.usAlign;
    }
}

TEST_F(ToolRendererTest, ADrawnSpriteClearsItsChangedFlag)
{
    LoadScene({Quad("S\\IMG", "TXTR", 5, 0.5f, 0.5f), Quad("S\\HID", "TXTR", 5, 0.5f, 0.5f)});
    CObjectEntry* pImage = ToolFindObjectByHash(TolvarHash("S\\IMG"));
    CObjectEntry* pHidden = ToolFindObjectByHash(TolvarHash("S\\HID"));
    ASSERT_NE(pImage, nullptr);
    ASSERT_NE(pHidden, nullptr);
    ASSERT_TRUE(ToolHideByHash(TolvarHash("S\\HID"), false));
    // Both flags must be set before rendering, or the cleared flag below would prove nothing.
    EXPECT_TRUE(pImage->m_bChanged);
    EXPECT_TRUE(pHidden->m_bChanged);
    EXPECT_EQ(SceneManager::GetInstance().Render(), 1u);
    EXPECT_EQ(Batches().size(), 1u);
    // Only the sprite that drew has shown its change, as texts do.
    EXPECT_FALSE(pImage->m_bChanged);
    // The hidden sprite was not drawn, so its change stays pending.
    EXPECT_TRUE(pHidden->m_bChanged);
}
} // namespace
