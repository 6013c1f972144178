// The screen filters' passes as the renderer runs them: the effects manager's
// Bloom, Glow and Accumulate textures and the filters' pooled targets made by
// the texture manager on a recording device (a 1280 x 720 back buffer), and
// every blit the passes ask for written down by a blit manager that only
// records: which texture goes into which target, at what size and colour, and
// what each material holds when its quad is drawn.
// The blurring passes have a file of their own.
#include "tests/effects/postprocess/filter_passes_fixture.h"

// 1280 x 720: the Bloom texture goes into levels of 160 x 90, 80 x 45, 40 x 22 and 20 x 11 pixels (each from
// the one before), each blurred once across into its kind-11 scratch and down again with the Gaussian weights
// at 0.25, 0.5, 0.75 and 1 (sigma 0.8, times 0.4) and a step of one texel; then the four levels are added on
// screen, tinted by FinalBloomColourM1 (0.1, 0.1, 0.1, 1).
TEST_F(FilterPasses, TheBloomChainDrawsFourLevelsAndAddsThemOnScreen)
{
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    ASSERT_NE(m_sfx.GetBloomTexture(), nullptr);
    VnTNodeRef<VnSgBloom> bloom(new VnSgBloom());
    ASSERT_EQ(bloom->OnInit(), 1);
    m_pBlits->m_apWatch = {bloom->m_blur.Get()};
    m_window->SetFlags(VN_WF_BLOOM_DRAWN, VN_WF_BLOOM_DRAWN);
    Log().clear();
    bloom->PrepareRender();
    const std::string w = " c1 0.189965,0.16408,0.128537,0.0913245";
    const std::vector<std::string> want = {
        "draw VnBloomTexture>12:160x90 mask 15 blend 2 FFFFFFFF 160x90",
        "quad FFFFFFFF -0.5,-0.5 160x90 into 11:160x90 | fx15 12:160x90 c0 0.00625,0.0111111,0,0" + w,
        "quad FFFFFFFF -0.5,-0.5 160x90 into 12:160x90 | fx16 11:160x90 c0 0.00625,0.0111111,0,0" + w,
        "draw 12:160x90>12:80x45 mask 15 blend 2 FFFFFFFF 80x45",
        "quad FFFFFFFF -0.5,-0.5 80x45 into 11:80x45 | fx15 12:80x45 c0 0.0125,0.0222222,0,0" + w,
        "quad FFFFFFFF -0.5,-0.5 80x45 into 12:80x45 | fx16 11:80x45 c0 0.0125,0.0222222,0,0" + w,
        "draw 12:80x45>12:40x22 mask 15 blend 2 FFFFFFFF 40x22",
        "quad FFFFFFFF -0.5,-0.5 40x22 into 11:40x22 | fx15 12:40x22 c0 0.025,0.0454545,0,0" + w,
        "quad FFFFFFFF -0.5,-0.5 40x22 into 12:40x22 | fx16 11:40x22 c0 0.025,0.0454545,0,0" + w,
        "draw 12:40x22>12:20x11 mask 15 blend 2 FFFFFFFF 20x11",
        "quad FFFFFFFF -0.5,-0.5 20x11 into 11:20x11 | fx15 12:20x11 c0 0.05,0.0909091,0,0" + w,
        "quad FFFFFFFF -0.5,-0.5 20x11 into 12:20x11 | fx16 11:20x11 c0 0.05,0.0909091,0,0" + w,
    };
    std::vector<std::string> blurs(Log().begin(), Log().begin() + std::min<size_t>(Log().size(), 12));
    EXPECT_EQ(Joined(blurs), Joined(want));
    // The composite, level by level, onto the screen.
    m_pBlits->m_apWatch = {bloom->m_composite.Get()};
    m_window->SetFlags(VN_WF_BLOOM_DRAWN, VN_WF_BLOOM_DRAWN);
    Log().clear();
    bloom->PrepareRender();
    ASSERT_EQ(Log().size(), 16u);
    const std::vector<std::string> composite(Log().begin() + 12, Log().end());
    const std::string t = " c0 0.1,0.1,0.1,1 c1 1,1,1,1";
    EXPECT_EQ(Joined(composite), Joined({"quad FFFFFFFF 0,0 1000x1000 into screen | fx20 12:160x90" + t,
                                         "quad FFFFFFFF 0,0 1000x1000 into screen | fx20 12:80x45" + t,
                                         "quad FFFFFFFF 0,0 1000x1000 into screen | fx20 12:40x22" + t,
                                         "quad FFFFFFFF 0,0 1000x1000 into screen | fx20 12:20x11" + t}));
    // The window's bloom input was taken: the next pass without new input draws nothing.
    EXPECT_EQ(m_window->GetFlags() & VN_WF_BLOOM_DRAWN, 0u);
    Log().clear();
    bloom->PrepareRender();
    EXPECT_TRUE(Log().empty());
}

// The chain needs a target 16 pixels wide whose four levels all exist: 15 is too narrow, and 16 has a third
// level of width 0; a 1280 x 8 target has levels 1, 0, ... high. Nothing at all is drawn then.
TEST_F(FilterPasses, TheBloomChainDrawsNothingWithoutAllFourLevels)
{
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    VnTNodeRef<VnSgBloom> bloom(new VnSgBloom());
    ASSERT_EQ(bloom->OnInit(), 1);
    for (const auto& size : {std::pair<uint32_t, uint32_t>{15, 720}, {16, 720}, {1280, 8}, {1280, 63}}) {
        m_pWindows->SetTargetSize(size.first, size.second);
        m_window->SetFlags(VN_WF_BLOOM_DRAWN, VN_WF_BLOOM_DRAWN);
        Log().clear();
        bloom->PrepareRender();
        EXPECT_TRUE(Log().empty()) << size.first << " x " << size.second << "\n" << Joined(Log());
    }
    // 64 high: the last level is one pixel high.
    m_pWindows->SetTargetSize(1280, 64);
    m_window->SetFlags(VN_WF_BLOOM_DRAWN, VN_WF_BLOOM_DRAWN);
    Log().clear();
    bloom->PrepareRender();
    EXPECT_EQ(Log().size(), 16u);
}

// The bloom filter copies the screen and adds its bright part into the Bloom texture with the bright-pass
// program and its two vectors, then puts the material back to the plain program.
TEST_F(FilterPasses, TheBloomFilterAddsTheBrightScreenIntoTheBloomTexture)
{
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    VnTNodeRef<VnSgBloomFilter> filter(new VnSgBloomFilter());
    ASSERT_EQ(filter->OnInit(), 1);
    VnDefMaterialNode* pMaterial = filter->m_material.Get();
    m_pBlits->m_apWatch = {pMaterial};
    Log().clear();
    filter->PrepareRender();
    EXPECT_LOG(std::vector<std::string>({"copy>0:1280x720",
                                         "quad FFFFFFFF -0.5,-0.5 1280x720 into VnBloomTexture | fx4 0:1280x720 c0 "
                                         "0.5,1,0.5,0.99 c1 0.3,0.59,0.11,1"}));
    EXPECT_EQ(pMaterial->m_auiShaderWords[0] & 0xFFFu, 4u << 1) << "back to the plain program";

    // The range is divided by its width: empty, inverted or not a number it is held 0.001 wide.
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* pcName;
        VnVector4 values;
        const char* pcDrawn;
    };
    const Row rows[] = {
        {"empty", VnVector4(0.5f, 0.5f, 0.5f, 0.99f), "c0 0.5,0.501,0.5,0.99"},
        {"inverted", VnVector4(0.6f, 0.4f, 0.25f, 0.5f), "c0 0.6,0.601,0.25,0.5"},
        {"just wide enough", VnVector4(0.25f, 0.5f, 0.5f, 0.99f), "c0 0.25,0.5,0.5,0.99"},
        {"NaN minimum", VnVector4(fNaN, 0.8f, 0.5f, 0.99f), "c0 0.5,0.8,0.5,0.99"},
        {"NaN gain and mix", VnVector4(0.2f, 0.8f, fNaN, fNaN), "c0 0.2,0.8,0.5,0.99"},
    };
    for (const Row& row : rows) {
        filter->m_vShaderValues = row.values;
        Log().clear();
        filter->PrepareRender();
        ASSERT_EQ(Log().size(), 2u) << row.pcName;
        EXPECT_NE(Log()[1].find(row.pcDrawn), std::string::npos) << row.pcName << ": " << Log()[1];
        EXPECT_EQ(filter->m_vShaderValues.y, row.values.y) << row.pcName << ": the property keeps its value";
    }
    // Off, in a window without post effects, or without the Bloom texture: nothing.
    filter->m_vShaderValues = VnVector4(0.5f, 1.0f, 0.5f, 0.99f);
    m_sfx.m_uiEnableAdaptiveBloom = 0;
    Log().clear();
    filter->PrepareRender();
    EXPECT_TRUE(Log().empty()) << "switched off";
    m_sfx.m_uiEnableAdaptiveBloom = 1;
    m_window->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    filter->PrepareRender();
    EXPECT_TRUE(Log().empty()) << "no post effects";
    m_window->ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);
}

// The overlay and the HSV filter copy the screen, make its alpha opaque, draw it back with their program and
// the user values, and put the plain program back; in a window that draws into a texture they do nothing.
TEST_F(FilterPasses, TheOverlayAndTheHsvFilterRedrawTheScreenWithTheirUserValues)
{
    VnTNodeRef<VnSgFilterOverlay> overlay(new VnSgFilterOverlay());
    VnTNodeRef<VnSgFilterHSV> hsv(new VnSgFilterHSV());
    ASSERT_EQ(overlay->OnInit(), 1);
    ASSERT_EQ(hsv->OnInit(), 1);
    overlay->SetShaderUserValues(VnVector4(1, 1, 1, 1), VnVector4(1, 0.8f, 0.6f, 1));
    struct Row
    {
        const char* pcName;
        VnSgNode* pNode;
        VnDefMaterialNode* pMaterial;
        const char* pcDrawn;
    };
    const Row rows[] = {{"overlay", overlay.Get(), overlay->m_material.Get(),
                         "quad FFFFFFFF 0,0 1000x1000 into screen | fx3 0:1280x720 c0 1,1,1,1 c1 1,0.8,0.6,1"},
                        {"HSV", hsv.Get(), hsv->m_material.Get(),
                         "quad FFFFFFFF 0,0 1000x1000 into screen | fx13 0:1280x720 c0 1,1,1,0 c1 0,0,0,0"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pcName);
        m_pBlits->m_apWatch = {row.pMaterial};
        row.pNode->Update();
        Log().clear();
        row.pNode->PrepareRender();
        ASSERT_EQ(Log().size(), 4u) << Joined(Log());
        EXPECT_EQ(Log()[0], "copy>0:1280x720");
        EXPECT_EQ(Log()[1], "fill 8 FFFFFFFF");
        EXPECT_EQ(Log()[3], row.pcDrawn);
        EXPECT_EQ(row.pMaterial->m_auiShaderWords[0] & 0xFFFu, 4u << 1) << "back to the plain program";
        // A window that draws into a texture of its own: nothing.
        VnTNodeRef<VnDefRenderTextureNode> target(m_sfx.GetBloomTexture());
        m_sfx.BeginBloomPass();
        m_sfx.EndBloomPass();
        m_window->SetRenderTarget(m_sfx.GetBloomTexture());
        Log().clear();
        row.pNode->PrepareRender();
        EXPECT_TRUE(Log().empty()) << Joined(Log());
        m_window->SetRenderTarget(nullptr);
    }
}

// The output scaler draws the back buffer's copy scaled by display size over back-buffer size: a display
// 640 x 720 wide on a 1280 x 720 back buffer covers the left half.
TEST_F(FilterPasses, TheOutputScalerDrawsTheCopyAtTheDisplaysShare)
{
    VnTNodeRef<VnSgOutputScaler> scaler(new VnSgOutputScaler());
    ASSERT_EQ(scaler->OnInit(), 1);
    m_app->GetDisplaySettings()->m_uiWidth = 640;
    m_app->GetDisplaySettings()->m_uiHeight = 720;
    m_pBlits->m_apWatch = {scaler->m_material.Get()};
    scaler->Update(); // user0 (0, 0, 0, 0) and user1 (1, 1, 1, 0) into the constants
    Log().clear();
    scaler->PrepareRender();
    EXPECT_LOG(std::vector<std::string>(
        {"copy>0:1280x720", "quad FFFFFFFF 0,0 500x1000 into screen | fx21 0:1280x720 c0 0,0,0,0 c1 1,1,1,0"}));
}

// The gamma ramp's callbacks take turns: the brightness of a 64-wide copy is drawn into the 64 x 64 target
// (opaque alpha first, the luminance program, a quad coloured (255, 0, 255, 255)); the next callback reads it
// and the one after builds the ramp, drawing nothing; then it starts over. Off or without post effects: nothing.
TEST_F(FilterPasses, TheGammaRampMeasuresReadsAndAppliesInTurns)
{
    VnTNodeRef<VnSgGammaCorrection> gamma(new VnSgGammaCorrection());
    ASSERT_EQ(gamma->OnInit(), 1);
    m_pBlits->m_apWatch = {gamma->m_material.Get()};
    VnSgGammaCorrection::ms_uiPhase = 0;
    const std::vector<std::string> measure = {
        "copy>0:64x64", "fill 8 FFFFFFFF",
        "quad FF00FFFF -0.5,-0.5 64x64 into 5:64x64 | fx5 0:64x64 c0 1,1,1,1 c1 1,1,1,1"};
    for (int cycle = 0; cycle < 2; ++cycle) {
        Log().clear();
        gamma->PrepareRender();
        EXPECT_LOG(measure);
        EXPECT_EQ(VnSgGammaCorrection::ms_uiPhase, 1u);
        Log().clear();
        gamma->PrepareRender();
        EXPECT_EQ(VnSgGammaCorrection::ms_uiPhase, 2u);
        gamma->PrepareRender();
        EXPECT_EQ(VnSgGammaCorrection::ms_uiPhase, 0u);
        EXPECT_TRUE(Log().empty()) << Joined(Log());
    }
    m_sfx.m_uiEnableAdaptiveGamma = 0;
    gamma->PrepareRender();
    EXPECT_EQ(VnSgGammaCorrection::ms_uiPhase, 0u) << "switched off, the turn does not pass";
    m_sfx.m_uiEnableAdaptiveGamma = 1;
    m_window->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    gamma->PrepareRender();
    EXPECT_EQ(VnSgGammaCorrection::ms_uiPhase, 0u) << "no post effects";
    m_window->ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);
}

// The effects manager's default materials: the lightning material adds, blends and tests alpha, writes no depth,
// draws the 16 x 16 strip texture and feeds the bloom; the dot material adds and keeps depth writes; the
// accumulate composite adds without alpha at any depth.
TEST_F(FilterPasses, TheEffectsManagerMakesItsDefaultMaterials)
{
    ASSERT_EQ(m_sfx.OnInit(), 1);
    auto blend = [](VnDefMaterialNode* p) { return VnGetBits(p->m_uiState0, VN_MS0_BLEND_FUNC_SHIFT, 5); };
    VnDefMaterialNode* pLightning = m_sfx.GetLightningMaterial();
    ASSERT_NE(pLightning, nullptr);
    EXPECT_STREQ(pLightning->GetName(), "Vn_SfxDefaultMaterial_Lightning");
    EXPECT_EQ(blend(pLightning), 3u);
    EXPECT_EQ(pLightning->m_uiState0 & (VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST | VN_MS0_DEPTH_WRITE),
              VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST);
    EXPECT_NE(pLightning->m_uiState1 & VN_MS1_BLOOM, 0u);
    EXPECT_EQ(pLightning->m_auiShaderWords[0] & 0xFFFu, 3u << 1) << "standard program 3";
    ASSERT_GE(pLightning->GetLayerCount(), 1u);
    auto* pStrip = dynamic_cast<VnDefTextureNode*>(pLightning->GetLayerTexture(0).Get());
    ASSERT_NE(pStrip, nullptr);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(VnPostFx::TextureSize(pStrip, w, h));
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 16u);
    VnDefMaterialNode* pDot = m_sfx.GetDotMaterial();
    ASSERT_NE(pDot, nullptr);
    EXPECT_STREQ(pDot->GetName(), "Vn_SfxDefaultMaterial_Dot");
    EXPECT_EQ(blend(pDot), 3u);
    EXPECT_NE(pDot->m_uiState0 & VN_MS0_DEPTH_WRITE, 0u);
    EXPECT_EQ(pDot->m_uiState1 & VN_MS1_BLOOM, 0u);
    VnDefMaterialNode* pComposite = m_sfx.GetAccumulateCompositeMaterial();
    ASSERT_NE(pComposite, nullptr);
    EXPECT_EQ(blend(pComposite), 4u);
    EXPECT_EQ(VnGetBits(pComposite->m_uiState0, VN_MS0_DEPTH_FUNC_SHIFT, 3), 7u) << "always";
    EXPECT_EQ(pComposite->m_uiState0 & VN_MS0_DEPTH_WRITE, 0u);
}

// The screen textures are made at the back buffer's size on their first pass, kept, made again after a device
// reset (InvalidateTargets) and, for Bloom and Glow, when the back buffer's size changes; a window without post
// effects leaves them alone.
TEST_F(FilterPasses, TheScreenTexturesFollowResetsAndTheBackBuffersSize)
{
    m_window->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    m_sfx.BeginBloomPass();
    m_sfx.BeginGlowPass();
    EXPECT_EQ(m_sfx.GetBloomTexture(), nullptr);
    EXPECT_EQ(m_sfx.GetGlowTexture(), nullptr);
    m_window->ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    m_sfx.BeginGlowPass();
    m_sfx.EndGlowPass();
    VnTNodeRef<VnDefRenderTextureNode> bloom(m_sfx.GetBloomTexture()), glow(m_sfx.GetGlowTexture());
    ASSERT_TRUE(bloom && glow);
    EXPECT_EQ(Name(bloom.Get()), "VnBloomTexture");
    EXPECT_EQ(Name(glow.Get()), "VnGlowTexture");
    uint32_t w = 0, h = 0;
    VnPostFx::TextureSize(bloom.Get(), w, h);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 720u);
    EXPECT_FALSE(bloom->IsRendering());
    // Kept from pass to pass.
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    EXPECT_EQ(m_sfx.GetBloomTexture(), bloom.Get());
    // A device reset: both made again.
    m_sfx.InvalidateTargets();
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    m_sfx.BeginGlowPass();
    m_sfx.EndGlowPass();
    EXPECT_NE(m_sfx.GetBloomTexture(), bloom.Get());
    EXPECT_NE(m_sfx.GetGlowTexture(), glow.Get());
    // The Accumulate texture too is made again after a device reset.
    m_sfx.BeginAccumulatePass();
    m_sfx.EndAccumulatePass();
    VnTNodeRef<VnDefRenderTextureNode> accumulate(m_sfx.GetAccumulateTexture());
    ASSERT_TRUE(accumulate);
    m_sfx.BeginAccumulatePass();
    m_sfx.EndAccumulatePass();
    EXPECT_EQ(m_sfx.GetAccumulateTexture(), accumulate.Get());
    m_sfx.InvalidateTargets();
    m_sfx.BeginAccumulatePass();
    m_sfx.EndAccumulatePass();
    EXPECT_NE(m_sfx.GetAccumulateTexture(), accumulate.Get());
    // A smaller back buffer: made again at its size.
    m_pWindows->SetDefaultTargetSize(640, 360);
    bloom = m_sfx.GetBloomTexture();
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    EXPECT_NE(m_sfx.GetBloomTexture(), bloom.Get());
    VnPostFx::TextureSize(m_sfx.GetBloomTexture(), w, h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 360u);
    // Only the height changed (640 x 480), or only the width (800 x 480): made again each time.
    for (const auto& size : {std::pair<uint32_t, uint32_t>{640, 480}, std::pair<uint32_t, uint32_t>{800, 480}}) {
        m_pWindows->SetDefaultTargetSize(size.first, size.second);
        bloom = m_sfx.GetBloomTexture();
        m_sfx.BeginBloomPass();
        m_sfx.EndBloomPass();
        EXPECT_NE(m_sfx.GetBloomTexture(), bloom.Get()) << size.first << "x" << size.second;
        VnPostFx::TextureSize(m_sfx.GetBloomTexture(), w, h);
        EXPECT_EQ(w, size.first);
        EXPECT_EQ(h, size.second);
    }
}

// Before any glow pass there is no Glow texture: the glow's chain and its composite draw nothing.
TEST_F(FilterPasses, WithoutAGlowTextureTheGlowDrawsNothing)
{
    ASSERT_EQ(m_sfx.GetGlowTexture(), nullptr);
    VnTNodeRef<VnSgGlow> glow(new VnSgGlow());
    ASSERT_EQ(glow->OnInit(), 1);
    ASSERT_NE(glow->m_blur.Get(), nullptr);
    ASSERT_NE(glow->m_composite.Get(), nullptr);
    Log().clear();
    glow->PrepareRender();
    glow->Composite();
    EXPECT_TRUE(Log().empty()) << Joined(Log());
}

// The screen textures clamp their addressing on both axes (bits 6 to 9 of the sampling state 0).
TEST_F(FilterPasses, TheScreenTexturesClampOnBothAxes)
{
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    ASSERT_NE(m_sfx.GetBloomTexture(), nullptr);
    EXPECT_EQ((m_sfx.GetBloomTexture()->m_uiSamplingState >> 6) & 0xFu, 0u);
}

// A target taller than the virtual screen (500 x 1200) is filled, then drawn over at its own size.
TEST_F(FilterPasses, FillingATargetTallerThanTheScreenCoversItsWholeHeight)
{
    VnDefRenderTextureNode* pTall = VnPostFx::Pool(3, 500, 1200);
    ASSERT_NE(pTall, nullptr);
    Log().clear();
    VnPostFx::FillTarget(pTall, 8, VN_SFX_WHITE);
    EXPECT_LOG(std::vector<std::string>({"fill 8 FFFFFFFF", "quad FFFFFFFF 0,0 500x1200 into 3:500x1200"}));
}
