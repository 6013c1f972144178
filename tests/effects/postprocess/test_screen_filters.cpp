// Screen filters: the values their passes compute on the CPU (accumulate fade,
// blur weights, bloom levels, gamma points and ramp, colour blends) against
// numbers worked out by hand, and the effect programs drawn on small targets
// through the OpenGL device, pixel by pixel.
// The gamma correction, the colour filter and the effects' programs have files of their own.
#include "tests/effects/postprocess/screen_filters_fixture.h"

#include "core/object/VnTypeRecord.h"

TEST(SfxManager, AccumulateFadeFollowsTheFrameTime)
{
    const VnVector4 decay(30.0f, 30.0f, 30.0f, 255.0f);
    struct Row
    {
        const char* pcName;
        float fDeltaTime;
        uint32_t uiRed;
    };
    const Row aRows[] = {
        {"no frame time fades by one step", 0.0f, 30},
        {"a negative time too", -1.0f, 30},
        {"NaN too", std::numeric_limits<float>::quiet_NaN(), 30},
        {"60 frames a second", 0.0166f, 30},
        {"30 frames a second", 0.0332f, 60},
        // 0.5 / 0.0166 = 30.1, held to 25 steps: 750, held to 255 (not its low byte, 238).
        {"half a second", 0.5f, 255},
        // 0.1245 / 0.0166 = 7.5 steps: 225.
        {"just below the top", 0.1245f, 225},
    };
    for (const Row& row : aRows) {
        const uint32_t uiColour = VnSfxManager::AccumulateFadeColour(decay, row.fDeltaTime);
        EXPECT_EQ(Red(uiColour), row.uiRed) << row.pcName;
        EXPECT_EQ(uiColour & 0xFF, row.uiRed) << row.pcName;
        EXPECT_EQ(Alpha(uiColour), 255u) << row.pcName;
    }
    // The fade's alpha is the decay's own whatever the frame time: 128 at one step, two steps and 25.
    for (const float fDeltaTime : {0.0166f, 0.0332f, 0.5f}) {
        const uint32_t uiColour =
            VnSfxManager::AccumulateFadeColour(VnVector4(30.0f, 30.0f, 30.0f, 128.0f), fDeltaTime);
        EXPECT_EQ(Alpha(uiColour), 128u) << fDeltaTime;
    }
}

TEST(SfxManager, DefaultImagesAreTheAuthoredOnes)
{
    uint8_t auc[16 * 16 * 4];
    VnSfxManager::BuildLightningImage(auc);
    // Row 9, columns 0, 6 and 7: alpha 0, 221, 255 on white.
    EXPECT_EQ(auc[(9 * 16 + 0) * 4 + 3], 0);
    EXPECT_EQ(auc[(9 * 16 + 6) * 4 + 3], 221);
    EXPECT_EQ(auc[(9 * 16 + 7) * 4 + 3], 255);
    EXPECT_EQ(auc[(9 * 16 + 7) * 4 + 0], 255);
    VnSfxManager::BuildDotImage(auc);
    // Row 7 column 7 is the bright centre; column 1 of row 5 has blue 12 - 2.
    EXPECT_EQ(auc[(7 * 16 + 7) * 4 + 3], 255);
    EXPECT_EQ(auc[(5 * 16 + 1) * 4 + 3], 12);
    EXPECT_EQ(auc[(5 * 16 + 1) * 4 + 0], 10);
    EXPECT_EQ(auc[(5 * 16 + 1) * 4 + 1], 12);
    EXPECT_EQ(auc[(10 * 16 + 1) * 4 + 0], 9);
    EXPECT_EQ(auc[(11 * 16 + 1) * 4 + 0], 7); // row 11 is not among the six
    // Every texel, by the sums of the authored table's rows and columns (a texel one off moves both).
    const uint32_t auiRows[16] = {0, 94, 281, 594, 1012, 1457, 1804, 1930, 1927, 1800, 1457, 1013, 592, 281, 94, 0};
    const uint32_t auiColumns[16] = {0,    100,  280,  593,  1013, 1450, 1799, 1928,
                                     1931, 1803, 1452, 1011, 594,  282,  100,  0};
    for (int i = 0; i < 16; ++i) {
        uint32_t uiRow = 0, uiColumn = 0;
        for (int j = 0; j < 16; ++j) {
            uiRow += auc[(i * 16 + j) * 4 + 3];
            uiColumn += auc[(j * 16 + i) * 4 + 3];
        }
        EXPECT_EQ(uiRow, auiRows[i]) << "row " << i;
        EXPECT_EQ(uiColumn, auiColumns[i]) << "column " << i;
    }
    VnSfxManager::BuildLightningImage(auc);
    const uint8_t aucStrip[16] = {0, 17, 34, 68, 102, 136, 221, 255, 255, 221, 136, 102, 68, 34, 17, 0};
    for (int y = 0; y < 16; y += 5)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(auc[(y * 16 + x) * 4 + 3], aucStrip[x]) << "row " << y << ", column " << x;
}

TEST(Bloom, BlurWeightsAndLevels)
{
    const float afWant[5] = {0.19947115f, 0.18996531f, 0.16408049f, 0.12853695f, 0.09132455f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(VnGaussianWeight(0.25f * static_cast<float>(i), 0.0f, 0.8f) * 0.4f, afWant[i], 2e-7f) << i;
    uint32_t auiW[4], auiH[4];
    VnBloomLevelSizes(1280, 720, auiW, auiH);
    const uint32_t auiWantW[4] = {160, 80, 40, 20}, auiWantH[4] = {90, 45, 22, 11};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(auiW[i], auiWantW[i]) << i;
        EXPECT_EQ(auiH[i], auiWantH[i]) << i;
    }
    // 16 pixels wide: levels 2, 1 and 0 wide; the third is missing, so the chain draws nothing.
    VnBloomLevelSizes(16, 16, auiW, auiH);
    EXPECT_EQ(auiW[0], 2u);
    EXPECT_EQ(auiW[1], 1u);
    EXPECT_EQ(auiW[2], 0u);
}

// The bloom filter's authored values load by name: each name reaches its own
// component (the groups hold none), and the two whole vectors come last.
TEST(Bloom, TheFiltersValuesAreDeclaredEachUnderItsOwnName)
{
    VnTNodeRef<VnSgBloomFilter> filter(new VnSgBloomFilter());
    VnTestExpectBloomTable(*filter);
}

TEST(PostFx, PackColourClampsEachChannel)
{
    EXPECT_EQ(VnColour::FromUnit(VnVector4(1.0f, 0.5f, 0.0f, 1.0f)), 0xFFFF7F00u);
    EXPECT_EQ(VnColour::FromUnit(VnVector4(2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.1f)), 0x19FF0000u);
}

// The helpers every filter draws through set only their own bits: a texture's filters (min and mag in bits
// 0-3, the mip filter in 4-5 when asked), a material's program (bits 1-11, bit 0 for a custom one), blend (5
// bits from 17), alpha test (3 from 8) and depth test (3 from 11); layers are made up to the one asked (at most
// 8), and constants take both frame copies, an index past the last ignored.
TEST(PostFx, TheMaterialAndTextureHelpersSetOnlyTheirOwnBits)
{
    VnTNodeRef<VnDefTextureNode> texture(new VnDefTextureNode());
    const struct
    {
        uint32_t uiFilter;
        bool bMip;
        uint32_t uiState;
    } filters[] = {{1, false, 0xABCD0035u}, {2, true, 0xABCD002Au}, {6, true, 0xABCD002Au},
                   {0, false, 0xABCD0030u}, {3, true, 0xABCD003Fu}, {0, true, 0xABCD0000u}};
    for (const auto& f : filters) {
        texture->m_uiSamplingState = 0xABCD003Fu;
        VnPostFx::SetFilter(texture.Get(), f.uiFilter, f.bMip);
        EXPECT_EQ(texture->m_uiSamplingState, f.uiState) << f.uiFilter << " " << f.bMip;
    }
    VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
    const struct
    {
        bool bCustom;
        uint32_t uiCode, uiWord;
    } programs[] = {{false, 4, 0xF0000008u}, {true, 0x7FF, 0xF0000FFFu}, {true, 0x800, 0xF0000001u}};
    for (const auto& p : programs) {
        material->m_auiShaderWords[0] = 0xF0000001u;
        VnPostFx::SetProgram(material.Get(), p.bCustom, p.uiCode);
        EXPECT_EQ(material->m_auiShaderWords[0], p.uiWord) << p.uiCode;
    }
    const struct
    {
        void (*pfnSet)(VnDefMaterialNode*, uint32_t);
        uint32_t uiCleared, uiFive;
    } states[] = {{&VnPostFx::SetBlend, 0xFFC1FFFFu, 0x000A0000u},
                  {&VnPostFx::SetAlphaFunc, 0xFFFFF8FFu, 0x00000500u},
                  {&VnPostFx::SetDepthFunc, 0xFFFFC7FFu, 0x00002800u}};
    for (const auto& st : states) {
        material->m_uiState0 = 0xFFFFFFFFu;
        st.pfnSet(material.Get(), 0);
        EXPECT_EQ(material->m_uiState0, st.uiCleared);
        material->m_uiState0 = 0;
        st.pfnSet(material.Get(), 5);
        EXPECT_EQ(material->m_uiState0, st.uiFive);
    }
    material->m_uiState0 = 0x0Fu;
    VnPostFx::SetStateBits(material.Get(), 0x30u, 0x0Cu);
    EXPECT_EQ(material->m_uiState0, 0x33u);

    VnTNodeRef<VnDefMaterialNode> layered(new VnDefMaterialNode());
    ASSERT_EQ(layered->GetLayerCount(), 0u);
    VnPostFx::SetLayer(layered.Get(), 2, texture.Get());
    EXPECT_EQ(layered->GetLayerCount(), 3u);
    EXPECT_EQ(layered->GetLayerTexture(2).Get(), texture.Get());
    VnPostFx::SetLayer(layered.Get(), 8, texture.Get());
    EXPECT_EQ(layered->GetLayerCount(), 3u);
    VnPostFx::SetLayer(layered.Get(), 7, texture.Get());
    EXPECT_EQ(layered->GetLayerCount(), 8u);

    VnPostFx::AddTwoConstants(layered.Get(), VnVector4(1, 2, 3, 4), VnVector4(5, 6, 7, 8));
    Vn_TArray<VnMaterialShaderConstant>& constants = layered->GetPixelConstants();
    ASSERT_EQ(constants.GetCount(), 2u);
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(constants[k].m_avValue[0], k == 0 ? VnVector4(1, 2, 3, 4) : VnVector4(5, 6, 7, 8)) << k;
        EXPECT_EQ(constants[k].m_avValue[1], constants[k].m_avValue[0]) << k;
    }
    VnPostFx::SetRenderConstant(layered.Get(), 1, VnVector4(9, 9, 9, 9));
    VnPostFx::SetUpdateConstant(layered.Get(), 0, VnVector4(8, 8, 8, 8));
    VnPostFx::SetRenderConstant(layered.Get(), 2, VnVector4(7, 7, 7, 7));
    ASSERT_EQ(constants.GetCount(), 2u);
    for (uint32_t b = 0; b < 2; ++b) {
        EXPECT_EQ(constants[0].m_avValue[b], VnVector4(8, 8, 8, 8)) << b;
        EXPECT_EQ(constants[1].m_avValue[b], VnVector4(9, 9, 9, 9)) << b;
    }
}

// ---------------------------------------------------------------------------
// The effect programs on a 4 x 1 float target through the OpenGL device.

TEST(OutputScaler, QuadFollowsTheDisplaySize)
{
    float w, h;
    VnSgOutputScaler::ScaledSize(1280, 720, 1280, 720, 1000.0f, 1000.0f, w, h);
    EXPECT_FLOAT_EQ(w, 1000.0f);
    EXPECT_FLOAT_EQ(h, 1000.0f);
    VnSgOutputScaler::ScaledSize(640, 720, 1280, 720, 1000.0f, 1000.0f, w, h);
    EXPECT_FLOAT_EQ(w, 500.0f); // the left half
    EXPECT_FLOAT_EQ(h, 1000.0f);
    VnSgOutputScaler::ScaledSize(640, 360, 0, 0, 1000.0f, 1000.0f, w, h);
    EXPECT_FLOAT_EQ(w, 1000.0f); // no back buffer yet: the whole screen
}

TEST(GodRays, LightPositionAndVisibility)
{
    float u = -5.0f, v = -5.0f;
    // (2, -1, 4): u = 0.5 x 2 / 4 + 0.5 = 0.75, v = -0.5 x -1 / 4 + 0.5 = 0.625.
    EXPECT_TRUE(VnSgGodRays::LightOnScreen(VnVector4(2.0f, -1.0f, 4.0f, 1.0f), u, v));
    EXPECT_FLOAT_EQ(u, 0.75f);
    EXPECT_FLOAT_EQ(v, 0.625f);
    EXPECT_FALSE(VnSgGodRays::LightOnScreen(VnVector4(0.0f, 0.0f, -1.0f, 1.0f), u, v)); // behind
    EXPECT_FALSE(VnSgGodRays::LightOnScreen(VnVector4(1.0f, 1.0f, 0.0f, 1.0f), u, v));  // camera plane, no NaN
    EXPECT_FALSE(VnSgGodRays::LightOnScreen(VnVector4(13.0f, 0.0f, 2.0f, 1.0f), u, v)); // u = 3.75
    EXPECT_TRUE(VnSgGodRays::LightOnScreen(VnVector4(6.0f, 0.0f, 2.0f, 1.0f), u, v));   // u = 2 exactly
    // Each side's limit, a screen beyond the screen: at z 1, x -3 gives u -1 and y 3 gives v -1, y -3 gives v 2
    // (all on); half a unit further each is off (-1.25, -1.25, 2.25).
    const struct
    {
        float x, y;
        bool bOn;
    } rows[] = {{-3.0f, 0.0f, true}, {-3.5f, 0.0f, false}, {0.0f, 3.0f, true},
                {0.0f, 3.5f, false}, {0.0f, -3.0f, true},  {0.0f, -3.5f, false}};
    for (const auto& r : rows)
        EXPECT_EQ(VnSgGodRays::LightOnScreen(VnVector4(r.x, r.y, 1.0f, 1.0f), u, v), r.bOn) << r.x << ", " << r.y;
    // From 1 towards 0: 0.97, then 0.9409; below 0.001 after 227 frames (0.97^227 = 0.00099).
    float fV = 1.0f;
    fV = VnSgGodRays::Ease(fV, 0.0f);
    EXPECT_FLOAT_EQ(fV, 0.97f);
    fV = VnSgGodRays::Ease(fV, 0.0f);
    EXPECT_NEAR(fV, 0.9409f, 1e-6f);
    int n = 2;
    while (fV >= 0.001f && n < 1000) {
        fV = VnSgGodRays::Ease(fV, 0.0f);
        ++n;
    }
    EXPECT_EQ(n, 227);
}

TEST(DepthOfField, FocusPlanesAreClampedToTheCamera)
{
    VnSgDOF dof;
    // A projection whose depth is z / w = (d - 1) / d (row Z (0, 0, 1, 1), translation z -1, w 0).
    VnMatrix44 p = VnMatrix44::MakeIdentity();
    p.vRowZ = VnVector4(0.0f, 0.0f, 1.0f, 1.0f);
    p.vTran = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    // Defaults: near 10 - 5 = 5 -> 0.8, focal 10 -> 0.9, far 50 -> 0.98.
    VnVector4 c = dof.FocusConstant(p, 1.0f, 100.0f);
    EXPECT_NEAR(c.x, 0.8f, 1e-6f);
    EXPECT_NEAR(c.y, 0.9f, 1e-6f);
    EXPECT_NEAR(c.z, 0.98f, 1e-6f);
    EXPECT_EQ(c.w, 0.0f);
    // Focal below NearZ 20 and far beyond FarZ 30: all three at the planes, kept apart.
    c = dof.FocusConstant(p, 20.0f, 30.0f);
    EXPECT_NEAR(c.x, 0.95f, 1e-6f);
    EXPECT_GT(c.y, c.x);
    EXPECT_NEAR(c.z, 29.0f / 30.0f, 1e-6f);
    dof.m_fBlurriness = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(dof.FocusConstant(p, 1.0f, 100.0f).w, 0.0f);
    dof.m_fBlurriness = 3.0f;
    EXPECT_EQ(dof.FocusConstant(p, 1.0f, 100.0f).w, 1.0f);
}

TEST(MotionBlur, ShakeRadiusAfterTrigger)
{
    VnSgMotionBlur blur;
    blur.m_fRadius = 10.0f;
    blur.m_fShakeLength = 2.0f;
    blur.m_uiExpansionBlurCount = 5;
    blur.Trigger();
    float dx, dy;
    // Step 0: angle 0, the full radius straight down; then radius (1 - 0/2) x 10 / 5 = 2.
    blur.ShakeStep(0, 0.0f, dx, dy);
    EXPECT_FLOAT_EQ(dx, 0.0f);
    EXPECT_FLOAT_EQ(dy, 10.0f);
    blur.ShakeStep(1, 0.0f, dx, dy);
    EXPECT_FLOAT_EQ(std::sqrt(dx * dx + dy * dy), 2.0f);
    EXPECT_FLOAT_EQ(blur.m_fShakeFactor, 1.0f); // capped at 1
    blur.m_fShakeTime = 1.0f;
    blur.ShakeStep(2, 0.0f, dx, dy);
    EXPECT_FLOAT_EQ(blur.m_fShakeRadius, 1.0f);
    // Steps past the table reuse its last entry; the authored factor is untouched.
    blur.ShakeStep(200, 0.5f, dx, dy);
    EXPECT_EQ(blur.m_fExpansionBlurFactor, 0.0f);
    // An endless shake starts from Reset at the full radius.
    blur.m_fShakeLength = -1.0f;
    blur.Reset();
    EXPECT_FLOAT_EQ(blur.m_fShakeRadius, 10.0f);
    // A shake of length 0 is not endless: Reset leaves it still.
    blur.m_fShakeLength = 0.0f;
    blur.Reset();
    EXPECT_EQ(blur.m_fShakeRadius, 0.0f);
}

TEST(HeatHaze, RowsAndSegmentLimits)
{
    VnSgSfxHeatHaze haze;
    haze.m_fMagA = haze.m_fMagB = 0.0f;
    haze.SetSegmentCount(20);
    haze.BuildRows(1000.0f, 1000.0f);
    ASSERT_EQ(haze.m_aPositions.size(), 42u);
    EXPECT_FLOAT_EQ(haze.m_aPositions[2].y, 50.0f); // row 1
    EXPECT_FLOAT_EQ(haze.m_aPositions[41].x, 1000.0f);
    EXPECT_FLOAT_EQ(haze.m_aPositions[41].y, 1000.0f);
    EXPECT_FLOAT_EQ(haze.m_afUv[2], 1.0f); // right vertex of row 0: s + 1 with s 0
    // Each row i of the strip: (0, 50 i) on the left, (1000, 50 i) on the right, flat on the screen.
    for (uint32_t i = 0; i <= 20; ++i) {
        EXPECT_EQ(haze.m_aPositions[2 * i], VnVector4(0.0f, 50.0f * static_cast<float>(i), 0.0f, 0.0f)) << i;
        EXPECT_EQ(haze.m_aPositions[2 * i + 1], VnVector4(1000.0f, 50.0f * static_cast<float>(i), 0.0f, 0.0f)) << i;
    }
    // Both vertices of row i read the image's row i / 20, the left at u s (0), the right at s + 1.
    ASSERT_EQ(haze.m_afUv.size(), 84u);
    for (uint32_t i = 0; i <= 20; ++i) {
        const float h = static_cast<float>(i) / 20.0f;
        EXPECT_EQ(haze.m_afUv[4 * i + 0], 0.0f) << i;
        EXPECT_EQ(haze.m_afUv[4 * i + 1], h) << i;
        EXPECT_EQ(haze.m_afUv[4 * i + 2], 1.0f) << i;
        EXPECT_EQ(haze.m_afUv[4 * i + 3], h) << i;
    }
    // Wave A alone, 0.1 x sin(h x 1 + 1 x t), at t = 0.5 and the last row h = 1: 0.1 x sin(1.5).
    haze.m_fMagA = 0.1f;
    haze.m_fTime = 0.5f;
    haze.BuildRows(1000.0f, 1000.0f);
    EXPECT_NEAR(haze.m_afUv[80], 0.1f * std::sin(1.5f), 1e-6f);
    haze.SetSegmentCount(0);
    EXPECT_EQ(haze.m_uiSegments, 1u);
    haze.SetSegmentCount(1000000);
    EXPECT_EQ(haze.m_uiSegments, VnSgSfxHeatHaze::kMaxSegments);
}

// The screen passes run only in a window that allows post effects: the
// window being rendered when there is one, else the current one; none without
// a window at all.
TEST(PostFx, PassesRunOnlyInAWindowThatAllowsPostEffects)
{
    VnTestStandInWindows windows;
    VnTestWindowManager* pWindows = windows.Get();
    VnTNodeRef<VnTestWindow> plain(new VnTestWindow(nullptr));
    VnTNodeRef<VnTestWindow> bare(new VnTestWindow(nullptr));
    bare->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    struct Case
    {
        const char* pcName;
        VnSgWindowNode* pCurrent;
        VnSgWindowNode* pRendering;
        bool bAllowed;
    };
    const Case cases[] = {{"no window", nullptr, nullptr, false},
                          {"a plain current window", plain.Get(), nullptr, true},
                          {"a current window without effects", bare.Get(), nullptr, false},
                          {"rendering one without effects", plain.Get(), bare.Get(), false},
                          {"rendering a plain one", bare.Get(), plain.Get(), true}};
    for (const Case& c : cases) {
        pWindows->SetCurrentWindow(c.pCurrent);
        pWindows->SetRenderingWindow(c.pRendering);
        EXPECT_EQ(VnPostFx::AllowsPost(VnPostFx::RenderWindow()), c.bAllowed) << c.pcName;
    }
}

// The fade counts at most 25 steps of 1/60 s however long the frame: a small
// decay of 2 shows the hold (0.249 s: 15 steps, 30; 0.4 s: 24.1 steps, 48.19,
// just under the hold; 0.415 s: 25, 50; 0.5 s and 1 s: still 25, 50).
TEST(SfxManager, AFadeCountsAtMostTwentyFiveSteps)
{
    const VnVector4 decay(2.0f, 2.0f, 2.0f, 255.0f);
    const float afTime[5] = {0.249f, 0.4f, 0.415f, 0.5f, 1.0f};
    const uint32_t auiRed[5] = {30, 48, 50, 50, 50};
    for (int i = 0; i < 5; ++i) {
        const uint32_t uiColour = VnSfxManager::AccumulateFadeColour(decay, afTime[i]);
        EXPECT_EQ((uiColour >> 16) & 0xFFu, auiRed[i]) << afTime[i];
    }
}

// A far plane that falls on the focal plane (no focus width behind it) is kept a millionth behind it.
TEST(DepthOfField, AFarPlaneOnTheFocalPlaneIsKeptJustBehindIt)
{
    VnSgDOF dof;
    VnMatrix44 p = VnMatrix44::MakeIdentity();
    p.vRowZ = VnVector4(0.0f, 0.0f, 1.0f, 1.0f);
    p.vTran = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    dof.m_fFocusWidthFar = 0.0f;
    const VnVector4 c = dof.FocusConstant(p, 1.0f, 100.0f);
    EXPECT_NEAR(c.y, 0.9f, 1e-6f);
    EXPECT_EQ(c.z, c.y + 1e-6f);
}

// Step 7 turns its angle 0.5 by 0.8 x -1.5 x 1 s to -0.7; step 8, past the table, takes that same entry:
// (sin -0.7, cos -0.7) x 10 = (-6.442177, 7.648422).
TEST(MotionBlur, StepsPastTheTableTurnWithItsLastEntry)
{
    VnSgMotionBlur blur;
    blur.m_fRadius = 10.0f;
    blur.m_fShakeLength = 0.0f;
    blur.m_uiExpansionBlurCount = 9;
    blur.Trigger();
    float dx, dy;
    blur.ShakeStep(7, 1.0f, dx, dy);
    blur.ShakeStep(8, 0.0f, dx, dy);
    EXPECT_NEAR(dx, -6.442177f, 1e-5f);
    EXPECT_NEAR(dy, 7.648422f, 1e-5f);
}

// Each node and reason is said once, however many other pairs were said between.
TEST(PostFx, LogOnceSaysEachReasonOnceAmongOthers)
{
    VnTestLogCapture log;
    for (uint32_t i = 0; i < 6; ++i) VnPostFx::LogOnce(nullptr, 0x5EED00u + i, "a reason said once\n");
    VnPostFx::LogOnce(nullptr, 0x5EED00u, "a reason said once\n");
    const std::string text = log.GetText();
    size_t uiCount = 0;
    for (size_t at = text.find("a reason said once"); at != std::string::npos;
         at = text.find("a reason said once", at + 1))
        ++uiCount;
    EXPECT_EQ(uiCount, 6u);
}

// The colour's two views edit the same packed word: "ColourRGB" its red, green and blue as a colour, "ColourA" its
// alpha byte; neither is written with the node, whose "Colour" alone keeps the word (0x80FF4020).
TEST(HeatHaze, TheColoursRgbAndAlphaViewsShowThePackedWordAndAreNeverWritten)
{
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterEffectsTypes});
    VnTNodeRef<VnSgSfxHeatHaze> haze(new VnSgSfxHeatHaze());
    haze->m_uiColour = 0x80FF4020u;
    if (!VnSgSfxHeatHaze::ms_pTypeRecord->IsInstantiated()) VnSgSfxHeatHaze::ms_pTypeRecord->Instantiate(nullptr);
    const VnAttribute* pTable = VnSgSfxHeatHaze::ms_pTypeRecord->GetAttributes();
    ASSERT_NE(pTable, nullptr);
    const struct
    {
        const char* pcName;
        uint32_t uiKind, uiMask;
    } views[] = {{"ColourRGB", VN_ATTR_COLOUR, 0x00FFFFFFu}, {"ColourA", VN_ATTR_UINT32, 0xFF000000u}};
    for (const auto& v : views) {
        VnAttribute* pView = pTable->FindChild(v.pcName);
        ASSERT_NE(pView, nullptr) << v.pcName;
        pView->Bind(haze.Get());
        EXPECT_EQ(pView->GetKind(), v.uiKind) << v.pcName;
        EXPECT_TRUE(pView->GetType().HasFlag(VN_ATTR_TRANSIENT)) << v.pcName;
        EXPECT_EQ(pView->GetMask(), v.uiMask) << v.pcName;
        EXPECT_EQ(pView->GetMember(), &haze->m_uiColour) << v.pcName;
    }
    VnAttribute written;
    written.SetName("I-VXHh");
    ASSERT_EQ(haze->WriteAttributes(&written, 0), 1);
    const VnAttribute* pOwn = written.FindChild("VnSgSfxHeatHaze");
    ASSERT_NE(pOwn, nullptr);
    ASSERT_NE(pOwn->FindChild("Colour"), nullptr);
    EXPECT_STREQ(pOwn->FindChild("Colour")->GetValueText().GetCStr(), "80ff4020 ");
    EXPECT_EQ(pOwn->FindChild("ColourRGB"), nullptr);
    EXPECT_EQ(pOwn->FindChild("ColourA"), nullptr);
}
