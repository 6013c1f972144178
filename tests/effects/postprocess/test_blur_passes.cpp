// The blurring filter passes: accumulate, feedback, expansion and shake blurs, and the depth of field.
#include "tests/effects/postprocess/filter_passes_fixture.h"

// The glow blurs the Glow texture at half and quarter size and adds both levels back into it, untinted;
// Composite then adds the Glow texture onto the screen.
TEST_F(FilterPasses, TheGlowBlursTwoLevelsIntoItsTextureAndCompositesItOnScreen)
{
    m_sfx.BeginGlowPass();
    m_sfx.EndGlowPass();
    ASSERT_NE(m_sfx.GetGlowTexture(), nullptr);
    VnTNodeRef<VnSgGlow> glow(new VnSgGlow());
    ASSERT_EQ(glow->OnInit(), 1);
    m_pBlits->m_apWatch = {glow->m_blur.Get()};
    Log().clear();
    glow->PrepareRender();
    const std::string w = " c1 0.189965,0.16408,0.128537,0.0913245";
    ASSERT_EQ(Log().size(), 8u) << Joined(Log());
    EXPECT_EQ(
        Joined({Log()[0], Log()[1], Log()[2], Log()[3]}),
        Joined({"draw VnGlowTexture>12:640x360 mask 15 blend 2 FFFFFFFF 640x360",
                "quad FFFFFFFF -0.5,-0.5 640x360 into 11:640x360 | fx15 12:640x360 c0 0.0015625,0.00277778,0,0" + w,
                "quad FFFFFFFF -0.5,-0.5 640x360 into 12:640x360 | fx16 11:640x360 c0 0.0015625,0.00277778,0,0" + w,
                "draw 12:640x360>12:320x180 mask 15 blend 2 FFFFFFFF 320x180"}));
    EXPECT_NE(Log()[4].find("into 11:320x180 | fx15 12:320x180 c0 0.003125,0.00555556,0,0"), std::string::npos)
        << Log()[4];

    m_pBlits->m_apWatch = {glow->m_composite.Get()};
    Log().clear();
    // The Glow texture is read filtered (2 in the minify and magnify fields, bits 0-3: 0xA) while it is blurred
    // and, mipmapped too (2 in bits 4-5: 0x2A), when it is laid on the screen.
    VnDefRenderTextureNode* pGlow = m_sfx.GetGlowTexture();
    pGlow->m_uiSamplingState &= ~0x3Fu;
    glow->PrepareRender();
    EXPECT_EQ(pGlow->m_uiSamplingState & 0x3Fu, 0xAu);
    glow->Composite();
    EXPECT_EQ(pGlow->m_uiSamplingState & 0x3Fu, 0x2Au);
    ASSERT_EQ(Log().size(), 9u) << Joined(Log());
    const std::string t = " c0 1,1,1,1 c1 1,1,1,1";
    EXPECT_EQ(Joined({Log()[6], Log()[7], Log()[8]}),
              Joined({"quad FFFFFFFF -0.5,-0.5 1280x720 into VnGlowTexture | fx20 12:640x360" + t,
                      "quad FFFFFFFF -0.5,-0.5 1280x720 into VnGlowTexture | fx20 12:320x180" + t,
                      "quad FFFFFFFF 0,0 1000x1000 into screen | fx20 VnGlowTexture" + t}));
    EXPECT_FALSE(m_sfx.GetGlowTexture()->IsRendering());
    // Textures off: neither the chain nor the composite draws.
    m_pWindows->m_uiRenderDebugWord = 2;
    Log().clear();
    glow->PrepareRender();
    glow->Composite();
    EXPECT_TRUE(Log().empty());
    m_pWindows->m_uiRenderDebugWord = 0;
}

// The glare: the luminance of the screen brought down to 2 x 2 and adapted into its 1 x 1 texture at the rate
// 0.1; the bright pass of the quarter copy against it with the gain 2.5; the blur across and down with a step
// of a quarter texel (4 / 1280, 4 / 720) and its four weights; the blurred quarter added onto the screen. With
// the output mode 0 the glare is composited with a copy of the screen instead.
TEST_F(FilterPasses, TheGlareMeasuresBrightensBlursAndAddsTheQuarterImage)
{
    VnTNodeRef<VnSgAdaptiveGlare> glare(new VnSgAdaptiveGlare());
    ASSERT_EQ(glare->OnInit(), 1);
    m_pBlits->m_apWatch = {glare->m_material.Get()};
    Log().clear();
    glare->PrepareRender();
    const std::string s = " c0 0.003125,0.00555556,0,0 c1 0.312,0.234,0.094,0.016";
    EXPECT_LOG(std::vector<std::string>({
        "copy>9:8x8",
        "draw 9:8x8>9:4x4 mask 15 blend 1 FFFFFFFF 4x4",
        "draw 9:4x4>9:2x2 mask 15 blend 1 FFFFFFFF 2x2",
        "quad FFFFFFFF -0.5,-0.5 1x1 into 9:1x1 | fx17 9:2x2 c0 0.5,0.5,0,0.1 c1 0.3,0.59,0.11,2",
        "copy>9:320x180",
        "quad FFFFFFFF -0.5,-0.5 320x180 into 10:320x180 | fx18 9:320x180 c0 0.1,0.1,0.1,1 c1 2.5,0.1,2,1",
        "quad FFFFFFFF -0.5,-0.5 320x180 into 11:320x180 | fx15 10:320x180" + s,
        "quad FFFFFFFF -0.5,-0.5 320x180 into 12:320x180 | fx16 11:320x180" + s,
        "quad FFFFFFFF 0,0 1000x1000 into screen | std4 12:320x180" + s,
    }));
    EXPECT_EQ(VnGetBits(glare->m_material->m_uiState0, VN_MS0_BLEND_FUNC_SHIFT, 5), 4u) << "added";

    glare->m_fOutputMode = 0.0f;
    glare->m_vTint = VnVector4(1.0f, 0.5f, 0.25f, 1.0f);
    Log().clear();
    glare->PrepareRender();
    ASSERT_EQ(Log().size(), 10u) << Joined(Log());
    EXPECT_EQ(Log()[8], "copy>12:1280x720");
    EXPECT_EQ(Log()[9], "quad FFFF7F3F 0,0 1000x1000 into screen | fx19 12:320x180" + s);
    EXPECT_EQ(VnGetBits(glare->m_material->m_uiState0, VN_MS0_BLEND_FUNC_SHIFT, 5), 1u) << "drawn over";

    // The switch of the adaptive bloom stops its passes.
    m_sfx.m_uiEnableAdaptiveBloom = 0;
    Log().clear();
    glare->PrepareRender();
    EXPECT_TRUE(Log().empty());
}

// The accumulate passes: the fade darkens the Accumulate texture by AccumulateDecay per 1/60 s (at 30 frames a
// second 60 of each colour, alpha kept), and the end of the pass smooths it through a quarter-width square
// scratch target AccumulateSmoothPasses times.
TEST_F(FilterPasses, TheAccumulatePassesFadeAndSmoothTheAccumulateTexture)
{
    ASSERT_EQ(m_sfx.OnInit(), 1);
    m_frame.m_fDelta = 0.0332f;
    Log().clear();
    m_sfx.BeginAccumulatePass();
    ASSERT_NE(m_sfx.GetAccumulateTexture(), nullptr);
    EXPECT_LOG(std::vector<std::string>({"quad FF3C3C3C 0,0 1000x1000 into VnAccumulateTexture"}));
    Log().clear();
    m_sfx.EndAccumulatePass();
    EXPECT_FALSE(m_sfx.GetAccumulateTexture()->IsRendering());
    const std::string down = "draw VnAccumulateTexture>6:320x320 mask 15 blend 1 FFFFFFFF 320x320";
    const std::string up = "draw 6:320x320>VnAccumulateTexture mask 15 blend 1 FFFFFFFF 1280x720";
    EXPECT_LOG(std::vector<std::string>({down, up, down, up, down, up}));
    struct Row
    {
        const char* pcName;
        uint32_t uiPasses, uiEnable, uiNoPost;
        size_t uiFades, uiDraws;
    };
    const Row rows[] = {{"one pass", 1, 1, 0, 1, 2},
                        {"no smoothing", 0, 1, 0, 1, 0},
                        {"switched off", 3, 0, 0, 0, 0},
                        {"no post effects", 3, 1, 1, 0, 0},
                        // Held to 16 passes: 32 draws.
                        {"above the limit", 20, 1, 0, 1, 32}};
    for (const Row& row : rows) {
        m_sfx.m_uiAccumulateSmoothPasses = row.uiPasses;
        m_sfx.m_uiEnableAccumulate = row.uiEnable;
        if (row.uiNoPost) m_window->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
        Log().clear();
        m_sfx.BeginAccumulatePass();
        const size_t uiFades = Log().size();
        m_sfx.EndAccumulatePass();
        EXPECT_EQ(uiFades, row.uiFades) << row.pcName;
        EXPECT_EQ(Log().size() - uiFades, row.uiDraws) << row.pcName;
        m_window->ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    }
}

// The accumulate filter adds the Accumulate texture onto the screen once for each frame that drew
// accumulation into it.
TEST_F(FilterPasses, TheAccumulateFilterAddsTheTextureOncePerDrawnAccumulation)
{
    ASSERT_EQ(m_sfx.OnInit(), 1);
    m_sfx.BeginAccumulatePass();
    m_sfx.EndAccumulatePass();
    VnTNodeRef<VnSgAccumulate> accumulate(new VnSgAccumulate());
    m_pBlits->m_apWatch = {m_sfx.GetAccumulateCompositeMaterial()};
    m_window->SetFlags(VN_WF_ACCUMULATION_DRAWN, VN_WF_ACCUMULATION_DRAWN);
    Log().clear();
    accumulate->PrepareRender();
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].substr(0, 63), "quad FFFFFFFF 0,0 1000x1000 into screen | std4 VnAccumulateText");
    EXPECT_EQ(VnGetBits(m_sfx.GetAccumulateCompositeMaterial()->m_uiState0, VN_MS0_BLEND_FUNC_SHIFT, 5), 4u);
    Log().clear();
    accumulate->PrepareRender();
    EXPECT_TRUE(Log().empty());
}

// The frame feedback lays the last frame (the kind-2 history at full size) over the screen at BlurFactor's alpha,
// offset by the displacement, negated and not by turns, less half a pixel (0.390625, 0.694444 virtual units at
// 1280 x 720), and keeps the result as the next history. A factor under 0.01 draws nothing and starts the history
// afresh next time; a factor of 1 draws nothing and keeps it.
TEST_F(FilterPasses, TheFeedbackBlurLaysTheLastFrameOverTheScreen)
{
    VnTNodeRef<VnSgMotionBlur> blur(new VnSgMotionBlur());
    blur->m_uiBlurType = 0;
    blur->m_fBlurFactor = 0.5f;
    blur->m_fDisplacementX = 3.0f;
    blur->m_fDisplacementY = -2.0f;
    VnSgMotionBlur::ms_uiToggle = 0;
    Log().clear();
    blur->PrepareRender();
    blur->PrepareRender();
    EXPECT_LOG(std::vector<std::string>({"copy>2:1280x720", "quad 7FFFFFFF -3.39062,1.30556 1000x1000 into screen",
                                         "copy>2:1280x720", "quad 7FFFFFFF 2.60938,-2.69444 1000x1000 into screen",
                                         "copy>2:1280x720"}));
    EXPECT_EQ(blur->m_uiHistoryInvalid, 0u);
    struct Row
    {
        float fFactor;
        uint32_t uiInvalid;
    };
    for (const Row row : {Row{0.005f, 1u}, Row{1.0f, 1u}}) {
        blur->m_fBlurFactor = row.fFactor;
        Log().clear();
        blur->PrepareRender();
        EXPECT_TRUE(Log().empty()) << row.fFactor;
        EXPECT_EQ(blur->m_uiHistoryInvalid, row.uiInvalid) << row.fFactor;
    }
    // Half a frame at start level 1: the history is 640 x 360, copied afresh.
    blur->m_fBlurFactor = 0.5f;
    blur->m_uiStartLevel = 1;
    Log().clear();
    blur->PrepareRender();
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[0], "copy>2:640x360");
    // A factor of exactly 0.01 still draws, at alpha 0.01 x 255 = 2.55 -> 0x02, and starts the history afresh.
    blur->m_fBlurFactor = 0.01f;
    blur->m_uiHistoryInvalid = 1;
    Log().clear();
    blur->PrepareRender();
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[0], "copy>2:640x360");
    EXPECT_EQ(Log()[1].rfind("quad 02FFFFFF ", 0), 0u) << Log()[1];
    EXPECT_EQ(blur->m_uiHistoryInvalid, 0u);
    // Type 3 draws nothing and leaves the history flag.
    blur->m_uiBlurType = 3;
    blur->m_uiHistoryInvalid = 0;
    Log().clear();
    blur->PrepareRender();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(blur->m_uiHistoryInvalid, 0u);
}

// The expansion blur at half size: the screen into S1 and S2, then per step the centre of S1, inset by
// (5.5, 6) growing by (3.6, 4.2) of 1000, half over S2 and S2 back into S1 (not after the last); S2 goes on
// screen at ExpansionBlurFactor's alpha.
TEST_F(FilterPasses, TheExpansionBlurEnlargesEverSmallerCropsOfTheScreen)
{
    VnTNodeRef<VnSgMotionBlur> blur(new VnSgMotionBlur());
    blur->m_uiBlurType = 1;
    blur->m_fExpansionBlurFactor = 0.75f;
    blur->m_uiExpansionBlurCount = 2;
    blur->m_uiHistoryInvalid = 0;
    Log().clear();
    blur->PrepareRender();
    EXPECT_LOG(std::vector<std::string>({
        "copy>Motion Blur, source 1",
        "draw Motion Blur, source 1>Motion Blur, source 2 mask 15 blend 2 FFFFFFFF 640x360",
        "drawuv Motion Blur, source 1>Motion Blur, source 2 mask 15 blend 2 80FFFFFF -0.5,-0.5 640x360 uv 0.0055,0.006 "
        "0.989,0.988",
        "draw Motion Blur, source 2>Motion Blur, source 1 mask 15 blend 2 FFFFFFFF 640x360",
        "drawuv Motion Blur, source 1>Motion Blur, source 2 mask 15 blend 2 80FFFFFF -0.5,-0.5 640x360 uv "
        "0.0091,0.0102 0.9818,0.9796",
        "quad BFFFFFFF -0.390625,-0.694444 1000x1000 into screen",
    }));
    EXPECT_EQ(blur->m_uiHistoryInvalid, 1u);
    // No steps: a plain copy of the screen; a factor under 0.01: nothing.
    blur->m_uiExpansionBlurCount = 0;
    Log().clear();
    blur->PrepareRender();
    EXPECT_EQ(Log().size(), 3u);
    blur->m_fExpansionBlurFactor = 0.009f;
    Log().clear();
    blur->PrepareRender();
    EXPECT_TRUE(Log().empty());
}

// The shake: after Trigger with Radius 10, length 2 s and two steps, the first step lays S1 over S2 10 units
// down (3.6 of S2's 360 pixels), the second at angle 1.5 and radius 10 / 2 = 5 (sin 1.5 x 5 = 4.98747 units,
// 3.19198 pixels; cos 1.5 x 5 = 0.353686, 0.127327 pixels); the composite's alpha is min(5, 1). After the
// length has run out the pass stops and the radius is 0.
TEST_F(FilterPasses, TheShakeBlurCirclesAndDiesAwayAfterATrigger)
{
    VnTNodeRef<VnSgMotionBlur> blur = ShakeBlur();
    Log().clear();
    blur->PrepareRender();
    EXPECT_TRUE(Log().empty()) << "no shake before the trigger";
    blur->Trigger();
    m_frame.m_fDelta = 0.25f;
    Log().clear();
    blur->PrepareRender();
    EXPECT_LOG(std::vector<std::string>({
        "copy>0:640x360",
        "draw 0:640x360>1:640x360 mask 15 blend 2 FFFFFFFF 640x360",
        "draw 0:640x360>1:640x360 mask 15 blend 2 80FFFFFF 640x360 at -0.5,3.1",
        "draw 1:640x360>0:640x360 mask 15 blend 2 FFFFFFFF 640x360",
        "draw 0:640x360>1:640x360 mask 15 blend 2 80FFFFFF 640x360 at 2.69198,-0.372673",
        "quad FFFFFFFF -0.390625,-0.694444 1000x1000 into screen",
    }));
    EXPECT_FLOAT_EQ(blur->m_fShakeTime, 0.25f);
    // A hundred steps asked for: 64 layers are laid, each but the last copied back.
    blur->m_uiExpansionBlurCount = 100;
    blur->Trigger();
    Log().clear();
    blur->PrepareRender();
    size_t uiLayers = 0, uiBack = 0;
    for (const std::string& line : Log()) {
        if (line.find("80FFFFFF 640x360 at ") != std::string::npos) ++uiLayers;
        if (line == "draw 1:640x360>0:640x360 mask 15 blend 2 FFFFFFFF 640x360") ++uiBack;
    }
    EXPECT_EQ(uiLayers, 64u);
    EXPECT_EQ(uiBack, 64u);
    EXPECT_EQ(Log().size(), 131u);
    blur->m_uiExpansionBlurCount = 2;
    blur->m_fShakeTime = 2.01f;
    Log().clear();
    blur->PrepareRender();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(blur->m_fShakeRadius, 0.0f);
}

// HDR: the luminance brought down to 2 x 2 and adapted into 1 x 1 at 0.05 a frame; the bright pass of the half
// copy against the thresholds (0.41, 0.52, 0.52), scale 1 and gain 2.5; the blur across and down with a step of
// a half-size texel (2 / 1280, 2 / 720); the scene copied whole and tone-mapped with the bloom and the adapted
// luminance at exposure 0.45 and range 1, replacing the screen.
TEST_F(FilterPasses, HdrMeasuresBrightensBlursAndToneMapsTheScreen)
{
    VnTNodeRef<VnSgHDR> hdr(new VnSgHDR());
    ASSERT_EQ(hdr->OnInit(), 1);
    m_pBlits->m_apWatch = {hdr->m_material.Get()};
    Log().clear();
    hdr->PrepareRender();
    const std::string blur = " c0 0.0015625,0.00277778,0,0 c1 0.312,0.234,0.094,0.016";
    EXPECT_LOG(std::vector<std::string>({
        "copy>9:8x8",
        "draw 9:8x8>9:4x4 mask 15 blend 1 FFFFFFFF 4x4",
        "draw 9:4x4>9:2x2 mask 15 blend 1 FFFFFFFF 2x2",
        "quad FFFFFFFF -0.5,-0.5 1x1 into 9:1x1 | fx17 9:2x2 c0 0.5,0.5,0,0.05 c1 0.3,0.59,0.11,2",
        "copy>9:640x360",
        "quad FFFFFFFF -0.5,-0.5 640x360 into 10:640x360 | fx18 9:640x360 c0 0.41,0.52,0.52,1 c1 2.5,0.05,2,1",
        "quad FFFFFFFF -0.5,-0.5 640x360 into 11:640x360 | fx15 10:640x360" + blur,
        "quad FFFFFFFF -0.5,-0.5 640x360 into 12:640x360 | fx16 11:640x360" + blur,
        "copy>12:1280x720",
        "quad FFFFFFFF 0,0 1000x1000 into screen | fx22 12:1280x720 c0 0.45,1,0,0 c1 0.312,0.234,0.094,0.016",
    }));
    // Only with the adaptive bloom switched on.
    m_sfx.m_uiEnableAdaptiveBloom = 0;
    Log().clear();
    hdr->PrepareRender();
    EXPECT_TRUE(Log().empty());
}

// God rays: the half-size blurred bright parts added onto the screen with the scatter program, its constants the
// density block (0.34, 1, 0.95, 0.16) and the light's place; the quad's grey is the eased visibility: without a
// light the target stays, from 0.5 toward 0 it is 0.485 (123), and below 0.001 nothing is drawn.
TEST_F(FilterPasses, GodRaysAddTheBlurredBrightPartsByTheEasedVisibility)
{
    VnTNodeRef<VnSgGodRays> rays(new VnSgGodRays());
    ASSERT_EQ(rays->OnInit(), 1);
    m_pBlits->m_apWatch = {rays->m_material.Get()};
    struct Row
    {
        float fVisibility, fTarget;
        const char* pcDrawn; // null: nothing drawn
    };
    const Row rows[] = {
        {1.0f, 1.0f, "quad FFFFFFFF 0,0 1000x1000 into screen | fx23 12:640x360 c0 0.34,1,0.95,0.16 c1 0.5,0.5,0,0"},
        {0.5f, 0.0f, "quad FF7B7B7B 0,0 1000x1000 into screen | fx23 12:640x360 c0 0.34,1,0.95,0.16 c1 0.5,0.5,0,0"},
        {0.001f, 0.0f, nullptr},
    };
    for (const Row& row : rows) {
        VnSgGodRays::ms_fVisibility = row.fVisibility;
        VnSgGodRays::ms_fTargetVisibility = row.fTarget;
        Log().clear();
        rays->PrepareRender();
        if (row.pcDrawn) {
            EXPECT_LOG(std::vector<std::string>({row.pcDrawn}));
        } else {
            EXPECT_TRUE(Log().empty()) << Joined(Log());
        }
    }
    VnSgGodRays::ms_fVisibility = VnSgGodRays::ms_fTargetVisibility = 1.0f;
}

// The manager's switches and accumulate values load by name, each into its own member.
TEST_F(FilterPasses, TheManagersSwitchesAndAccumulateValuesAreDeclaredEachUnderItsName)
{
    VnAttribute table;
    m_sfx.DeclareAttributes(&table, nullptr);
    const struct
    {
        const char* pcName;
        const void* pMember;
    } want[] = {
        {"m_uiEnableAdaptiveGamma", &m_sfx.m_uiEnableAdaptiveGamma},
        {"m_uiEnableBloom", &m_sfx.m_uiEnableBloom},
        {"m_uiEnableEmotionFilter", &m_sfx.m_uiEnableEmotionFilter},
        {"m_uiEnableBlur", &m_sfx.m_uiEnableBlur},
        {"m_uiEnableAdaptiveBloom", &m_sfx.m_uiEnableAdaptiveBloom},
        {"Accumulate Attributes", nullptr},
        {"AccumulateSmoothPasses", &m_sfx.m_uiAccumulateSmoothPasses},
        {"Accumulate Attributes", nullptr},
        {"AccumulateDecay", &m_sfx.m_vAccumulateDecay},
    };
    ASSERT_EQ(table.GetChildCount(), sizeof(want) / sizeof(want[0]));
    for (uint32_t i = 0; i < table.GetChildCount(); ++i) {
        const VnAttribute& a = *table.GetChild(i);
        EXPECT_STREQ(a.GetName().GetCStr(), want[i].pcName) << i;
        EXPECT_EQ(a.GetMember(), want[i].pMember) << want[i].pcName;
    }
}

// The bloom's and the glow's composite add their light onto what is drawn (blend 3); their blur draws over (2).
TEST_F(FilterPasses, TheCompositesAddTheirLightAndTheBlursDrawOver)
{
    VnTNodeRef<VnSgBloom> bloom(new VnSgBloom());
    VnTNodeRef<VnSgGlow> glow(new VnSgGlow());
    ASSERT_EQ(bloom->OnInit(), 1);
    ASSERT_EQ(glow->OnInit(), 1);
    auto blend = [](const VnDefMaterialNode* p) { return (p->m_uiState0 >> VN_MS0_BLEND_FUNC_SHIFT) & 0x1Fu; };
    for (VnSgBloomBase* p : {static_cast<VnSgBloomBase*>(bloom.Get()), static_cast<VnSgBloomBase*>(glow.Get())}) {
        ASSERT_TRUE(p->m_composite);
        ASSERT_TRUE(p->m_blur);
        EXPECT_EQ(blend(p->m_composite.Get()), static_cast<uint32_t>(VN_SFX_BLEND_ADD));
        EXPECT_EQ(blend(p->m_blur.Get()), static_cast<uint32_t>(VN_SFX_BLEND_OVER));
    }
}

// The depth of field blurs its half-size copy through the quarter size and back as often as asked, at most 32
// times: one draw each way a pass, 5 passes by default, 32 when asked 40, none when asked 0.
TEST_F(FilterPasses, TheDepthOfFieldBlursItsPassesThroughTheQuarterSize)
{
    struct DepthWindows : VnTestWindowManager
    {
        VnNodeRef m_depth;
        VnNodeRef GetDepthTextureRef() override { return m_depth; }
    };
    auto* pWindows = new DepthWindows();
    pWindows->AddRef();
    pWindows->SetDefaultTargetSize(1280, 720);
    pWindows->SetCurrentWindow(m_window.Get());
    VnTNodeRef<VnDefTextureNode> depth(new VnDefTextureNode());
    pWindows->m_depth = VnNodeRef(depth.Get());
    VnWindowManagerBase::ms_pInstance = pWindows;
    VnTNodeRef<VnSgDOF> dof(new VnSgDOF());
    ASSERT_EQ(dof->OnInit(), 1);
    const struct
    {
        int32_t iAsked;
        int iPasses;
    } rows[] = {{5, 5}, {40, 32}, {0, 0}};
    for (const auto& row : rows) {
        dof->m_iBlurPasses = row.iAsked;
        Log().clear();
        dof->PrepareRender();
        int iDown = 0, iUp = 0;
        for (const std::string& line : Log()) {
            if (line.rfind("draw 6:640x360>4:320x180", 0) == 0) ++iDown;
            if (line.rfind("draw 4:320x180>6:640x360", 0) == 0) ++iUp;
        }
        EXPECT_EQ(iDown, row.iPasses) << row.iAsked << "\n" << Joined(Log());
        EXPECT_EQ(iUp, row.iPasses) << row.iAsked;
    }
    VnWindowManagerBase::ms_pInstance = m_pWindows;
    pWindows->SetCurrentWindow(nullptr);
    pWindows->ReleaseRef();
}

// From level 31 on the history has no width (1280 >> 31 is 0; a shift of 32 or more is none at all): nothing is
// copied or drawn.
TEST_F(FilterPasses, AFeedbackBlurPastTheLastLevelDrawsNothing)
{
    VnTNodeRef<VnSgMotionBlur> blur(new VnSgMotionBlur());
    blur->m_uiBlurType = 0;
    blur->m_fBlurFactor = 0.5f;
    for (const uint32_t uiLevel : {31u, 32u, 40u}) {
        blur->m_uiStartLevel = uiLevel;
        blur->m_uiHistoryInvalid = 1;
        Log().clear();
        blur->PrepareRender();
        EXPECT_TRUE(Log().empty()) << uiLevel;
    }
}

// At exactly its length (2 s) the shake still draws its layers, the composite at alpha min(0, 1) = 0 as the radius
// has run down to (1 - 2 / 2) x 10 / 2 = 0; the frame after, past the length, draws nothing.
TEST_F(FilterPasses, TheShakeBlurStillDrawsAtExactlyItsLength)
{
    VnTNodeRef<VnSgMotionBlur> blur = ShakeBlur();
    blur->Trigger();
    m_frame.m_fDelta = 0.25f;
    blur->m_fShakeTime = 2.0f;
    Log().clear();
    blur->PrepareRender();
    ASSERT_EQ(Log().size(), 6u);
    EXPECT_EQ(Log()[5], "quad 00FFFFFF -0.390625,-0.694444 1000x1000 into screen");
    EXPECT_FLOAT_EQ(blur->m_fShakeTime, 2.25f);
    Log().clear();
    blur->PrepareRender();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(blur->m_fShakeRadius, 0.0f);
}
