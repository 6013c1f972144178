// The gamma correction and the colour filter: black and white points, the ramp, blends and triggers.
#include "tests/effects/postprocess/screen_filters_fixture.h"

TEST(ColourFilter, BlendReachesTheEntryOnTime)
{
    VnSgFilter filter;
    filter.m_vDefaultColour = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
    filter.BlendToColour(-1, 2.0f);
    for (int i = 0; i < 4; ++i) filter.AdvanceBlend(0.25f);
    EXPECT_FLOAT_EQ(filter.m_vColour.x, 1.0f);
    EXPECT_FLOAT_EQ(filter.m_vColour.y, 0.5f);
    EXPECT_FLOAT_EQ(filter.m_vColour.z, 0.5f);
    EXPECT_FLOAT_EQ(VnGetSfxFilterColours().m_vColour.y, 0.5f);
    for (int i = 0; i < 4; ++i) filter.AdvanceBlend(0.25f);
    EXPECT_FLOAT_EQ(filter.m_vColour.y, 0.0f);
    EXPECT_FLOAT_EQ(filter.m_fDuration, 0.0f);
    // A blend of no time never advances; a NaN time is no blend either.
    filter.m_vDefaultColour = VnVector4(0.0f, 0.0f, 1.0f, 1.0f);
    filter.BlendToColour(-1, std::numeric_limits<float>::quiet_NaN());
    filter.AdvanceBlend(10.0f);
    EXPECT_FLOAT_EQ(filter.m_vColour.z, 0.0f);
    // An index past the last entry (a filter without a definition has none) changes nothing.
    filter.BlendToColour(3, 1.0f);
    EXPECT_FLOAT_EQ(filter.m_fDuration, 0.0f);
}

// The black point is the first level from the bottom by which 1 % of the texels
// is reached, the white point the first from the top; the middle is the mean.
// One texel of 100 at 10 and one at 250 (98 at 128): exactly 1 % each, so the
// points are 10/255 and 250/255, the mean 12804 / 100 / 255 = 0.502118. One of
// 200 each is only half a percent: both points come from 128, then are pushed
// 0.2 out from the mean 25604 / 200 / 255 = 0.502039.
// The white point is looked for from bin 255 itself, and no target leaves 0..1: half the texels 0 and half 255
// give black 0, white 1 and the middle 0.5; every texel 230 (0.9019608) gives black 0.9019608 - 0.2, the middle
// 0.9019608 and white 1, not 0.9019608 + 0.2.
TEST(GammaCorrection, TheBlackAndWhitePointsTakeTheFirstPercentFromEachEnd)
{
    using Texel = uint8_t (*)(uint32_t);
    const Texel twoEnds = [](uint32_t i) -> uint8_t { return i == 0 ? 10 : i == 1 ? 250 : 128; };
    const struct
    {
        const char* pcName;
        uint32_t uiCount;
        Texel texel;
        float fBlack, fWhite, fMiddle;
    } rows[] = {
        {"10, 250 and 98 of 128", 100, twoEnds, 10.0f / 255.0f, 250.0f / 255.0f, 0.502118f},
        {"10, 250 and 198 of 128", 200, twoEnds, 0.302039f, 0.702039f, 0.502039f},
        {"half black, half white", 100, [](uint32_t i) -> uint8_t { return i < 50 ? 0 : 255; }, 0.0f, 1.0f, 0.5f},
        {"all 230", 4096, [](uint32_t) -> uint8_t { return 230; }, 0.7019608f, 1.0f, 0.9019608f}};
    for (const auto& r : rows) {
        VnSgGammaCorrection gamma;
        std::vector<uint8_t> texels(r.uiCount * 4, 0);
        for (uint32_t i = 0; i < r.uiCount; ++i) texels[i * 4] = r.texel(i);
        gamma.BuildHistogram(texels.data(), r.uiCount);
        EXPECT_NEAR(gamma.m_fTargetBlack, r.fBlack, 1e-5f) << r.pcName;
        EXPECT_NEAR(gamma.m_fTargetWhite, r.fWhite, 1e-5f) << r.pcName;
        EXPECT_NEAR(gamma.m_fTargetMiddle, r.fMiddle, 1e-5f) << r.pcName;
    }
}

TEST(GammaCorrection, UniformImageSetsTheMinimumRanges)
{
    VnSgGammaCorrection gamma;
    // Every texel 102 (0.4): black 0.4 - 0.2, white 0.4 + 0.2, middle 0.4.
    std::vector<uint8_t> texels(64 * 64 * 4, 0);
    for (size_t i = 0; i < 4096; ++i) texels[i * 4] = 102;
    gamma.BuildHistogram(texels.data(), 4096);
    EXPECT_NEAR(gamma.m_fTargetBlack, 0.2f, 1e-6f);
    EXPECT_NEAR(gamma.m_fTargetWhite, 0.6f, 1e-6f);
    EXPECT_NEAR(gamma.m_fTargetMiddle, 0.4f, 1e-6f);
    // One cycle: black rises by 0.05 x 0.2 = 0.01, white falls by 0.005, the middle by 0.0035.
    gamma.AdaptPoints(0.05f);
    EXPECT_NEAR(gamma.m_fBlack, 0.01f, 1e-6f);
    EXPECT_NEAR(gamma.m_fWhite, 0.995f, 1e-6f);
    EXPECT_NEAR(gamma.m_fMiddle, 0.4965f, 1e-6f);
    // No texels: the fractions stay 0 and so do the targets.
    gamma.BuildHistogram(texels.data(), 0);
    EXPECT_EQ(gamma.m_fTargetWhite, 0.2f); // min(0 + 0.2, 1) by the minimum range
    EXPECT_EQ(gamma.m_fTargetBlack, 0.0f);
}

TEST(GammaCorrection, RampIsIdentityUntilTriggeredAndFiniteWhenPointsMeet)
{
    VnSgGammaCorrection gamma;
    gamma.ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    gamma.ApplyGammaRamp();
    EXPECT_EQ(VnSgGammaCorrection::ms_aauiRamp[0][1], 255);
    EXPECT_EQ(VnSgGammaCorrection::ms_aauiRamp[2][255], 65025);
    gamma.SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
    // Black 0, white 1, middle 0.5: exponent 0.5 x 0.8 + 1 = 1.4; entry 255 = 255 x 255.5 = 65152.
    gamma.ApplyGammaRamp();
    EXPECT_EQ(VnSgGammaCorrection::ms_aauiRamp[1][255], 65152);
    EXPECT_EQ(VnSgGammaCorrection::ms_aauiRamp[1][0], 127); // 255 x 0.5
    // x = 128/255 = 0.501961; x^1.4 = exp(1.4 x -0.689233) = 0.381033; 255 x (97.163 + 0.5) = 24904.
    EXPECT_NEAR(VnSgGammaCorrection::ms_aauiRamp[1][128], 24904, 2);
    // Black and white both at 0.4: a step at 0.4, no NaN.
    gamma.m_fBlack = gamma.m_fWhite = gamma.m_fMiddle = 0.4f;
    gamma.ApplyGammaRamp();
    EXPECT_EQ(VnSgGammaCorrection::ms_aauiRamp[0][101], 127);   // 0.396 is below black
    EXPECT_EQ(VnSgGammaCorrection::ms_aauiRamp[0][103], 65152); // 0.404 is above white
}

// The black point is the first level reached by 1% of the texels: 41 of 4096
// black texels (1.001%) make it 0; 40 (0.977%) leave it at the next level
// present, 51 (0.2). The white point, the bright rest's 0.8, is raised to the
// mean plus the minimum range 0.2: (61 x 51 + 3994 x 204) / (4096 x 255) + 0.2
// = 0.98306 (0.98311 with 62 texels at 51).
TEST(GammaCorrection, TheBlackPointTakesTheFirstOnePercent)
{
    for (const size_t uiBlack : {size_t{41}, size_t{40}}) {
        SCOPED_TRACE(testing::Message() << uiBlack << " black texels");
        VnSgGammaCorrection gamma;
        std::vector<uint8_t> texels(64 * 64 * 4, 0);
        for (size_t i = 0; i < 4096; ++i) texels[i * 4] = i < uiBlack ? 0 : i < 102 ? 51 : 204;
        gamma.BuildHistogram(texels.data(), 4096);
        EXPECT_NEAR(gamma.m_fTargetBlack, uiBlack == 41 ? 0.0f : 0.2f, 1e-6f);
        EXPECT_NEAR(gamma.m_fTargetWhite, uiBlack == 41 ? 0.98306f : 0.98311f, 1e-5f);
    }
}

// The white point adapts down toward a dark target but never below 0.4; the black point never above 0.4.
TEST(GammaCorrection, TheWhitePointStaysFromFourTenthsUp)
{
    VnSgGammaCorrection gamma;
    gamma.m_fWhite = 0.41f;
    gamma.m_fBlack = 0.0f;
    gamma.m_fMiddle = 0.2f;
    gamma.m_fTargetWhite = 0.1f;
    gamma.m_fTargetBlack = 0.0f;
    gamma.m_fTargetMiddle = 0.2f;
    gamma.AdaptPoints(0.5f); // 0.41 - 0.05 = 0.36: held at 0.4
    EXPECT_FLOAT_EQ(gamma.m_fWhite, 0.4f);
    gamma.m_fBlack = 0.39f;
    gamma.m_fTargetBlack = 0.9f;
    gamma.AdaptPoints(0.5f); // 0.39 + 0.1 = 0.49: held at 0.4
    EXPECT_FLOAT_EQ(gamma.m_fBlack, 0.4f);
}

// The black point moves only toward a target more than 0.01 away: from 0.3 with a step of 0.5, a target of 0.295
// or 0.305 leaves it; 0.285 takes it down by 0.05 to 0.25, 0.315 up by 0.1 to 0.4. White (0.8) and middle (0.5)
// stand on their targets and stay.
TEST(GammaCorrection, TheBlackPointHoldsWithinAHundredthOfItsTarget)
{
    struct Row
    {
        float fTarget;
        float fBlack;
    };
    for (const Row row : {Row{0.295f, 0.3f}, Row{0.305f, 0.3f}, Row{0.285f, 0.25f}, Row{0.315f, 0.4f}}) {
        VnSgGammaCorrection gamma;
        gamma.m_fBlack = 0.3f;
        gamma.m_fWhite = gamma.m_fTargetWhite = 0.8f;
        gamma.m_fMiddle = gamma.m_fTargetMiddle = 0.5f;
        gamma.m_fTargetBlack = row.fTarget;
        gamma.AdaptPoints(0.5f);
        EXPECT_NEAR(gamma.m_fBlack, row.fBlack, 1e-6f) << row.fTarget;
        EXPECT_EQ(gamma.m_fWhite, 0.8f) << row.fTarget;
        EXPECT_EQ(gamma.m_fMiddle, 0.5f) << row.fTarget;
    }
}

// A quarter of the way through a blend the colour is a quarter of the way
// to its target: green from 1 toward 0 is 0.75.
TEST(ColourFilter, AQuarterOfTheBlendIsAQuarterOfTheWay)
{
    VnSgFilter filter;
    filter.m_vDefaultColour = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
    filter.BlendToColour(-1, 2.0f);
    filter.AdvanceBlend(0.5f);
    EXPECT_FLOAT_EQ(filter.m_vColour.y, 0.75f);
    EXPECT_FLOAT_EQ(filter.m_vColour.z, 0.75f);
}

// Alpha blends like the other channels: from colour alpha 1 toward 0.2 and
// intensity alpha 0 toward 0.8, a quarter of the way is 0.8 and 0.2; at the
// end the target's 0.2 and 0.8.
TEST(ColourFilter, AlphaBlendsLikeTheOtherChannels)
{
    VnSgFilter filter;
    filter.m_vDefaultColour = VnVector4(1.0f, 1.0f, 1.0f, 0.2f);
    filter.m_vDefaultIntensity = VnVector4(0.0f, 0.0f, 0.0f, 0.8f);
    filter.BlendToColour(-1, 2.0f);
    filter.AdvanceBlend(0.5f);
    EXPECT_FLOAT_EQ(filter.m_vColour.w, 0.8f);
    EXPECT_FLOAT_EQ(filter.m_vIntensity.w, 0.2f);
    EXPECT_FLOAT_EQ(VnGetSfxFilterColours().m_vColour.w, 0.8f);
    EXPECT_FLOAT_EQ(VnGetSfxFilterColours().m_vIntensity.w, 0.2f);
    filter.AdvanceBlend(1.5f);
    EXPECT_FLOAT_EQ(filter.m_vColour.w, 0.2f);
    EXPECT_FLOAT_EQ(filter.m_vIntensity.w, 0.8f);
}

// With the emotion filter switched off the global tint is white and opaque
// with no intensity, halfway through a blend or not.
TEST(ColourFilter, SwitchedOffTheTintIsOpaqueWhite)
{
    VnSfxManager sfx;
    VnSfxManager::ms_pInstance = &sfx;
    sfx.m_uiEnableEmotionFilter = 0;
    VnSgFilter filter;
    filter.m_vDefaultColour = VnVector4(0.5f, 0.25f, 0.0f, 0.3f);
    filter.m_vDefaultIntensity = VnVector4(0.5f, 0.5f, 0.5f, 0.5f);
    filter.BlendToColour(-1, 2.0f);
    filter.AdvanceBlend(1.0f); // halfway: colour (0.75, 0.625, 0.5, 0.65)
    ASSERT_FLOAT_EQ(VnGetSfxFilterColours().m_vColour.w, 0.65f);
    filter.Update();
    ExpectNoTint();
    VnGetSfxFilterColours() = VnSfxFilterColours();
    VnSfxManager::ms_pInstance = nullptr;
}

// A trigger switches the colour filter on and blends toward its first colour entry over DefaultBlendTime: with
// (1, 0, 0, 1) over 2 s, (1, 0.5, 0.5, 1) after 1 s and the entry after 2; a blend to entry 1 goes its own way;
// an entry past the last changes nothing, and a filter without entries keeps its colours on a trigger.
TEST(ColourFilter, ATriggerBlendsToTheFirstEntryOverTheDefaultTime)
{
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterEffectsTypes});
    VnTNodeRef<VnDefFilter> def(new VnDefFilter());
    VnTNodeRef<VnDefFilterColour> red(new VnDefFilterColour()), blue(new VnDefFilterColour());
    red->m_vFilterColour = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
    red->m_vFilterIntensity = VnVector4(0.5f, 0.0f, 0.0f, 0.0f);
    blue->m_vFilterColour = VnVector4(0.0f, 0.0f, 1.0f, 1.0f);
    def->AddChild(red.Get());
    def->AddChild(blue.Get());
    VnSgFilter filter;
    filter.SetDefinition(def.Get());
    filter.m_fDefaultBlendTime = 2.0f;
    filter.ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    filter.SetBaseFlagBits(VN_BF_PAUSED);
    EXPECT_EQ(filter.Trigger(), 1);
    const uint32_t uiOn = VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE;
    EXPECT_EQ(filter.GetBaseFlags() & (uiOn | VN_BF_PAUSED), uiOn);
    filter.AdvanceBlend(1.0f);
    EXPECT_FLOAT_EQ(filter.m_vColour.x, 1.0f);
    EXPECT_FLOAT_EQ(filter.m_vColour.y, 0.5f);
    EXPECT_FLOAT_EQ(filter.m_vColour.z, 0.5f);
    EXPECT_FLOAT_EQ(filter.m_vIntensity.x, 0.25f);
    filter.AdvanceBlend(1.0f);
    EXPECT_FLOAT_EQ(filter.m_vColour.y, 0.0f);
    filter.BlendToColour(1, 1.0f);
    filter.AdvanceBlend(0.5f);
    EXPECT_FLOAT_EQ(filter.m_vColour.x, 0.5f);
    EXPECT_FLOAT_EQ(filter.m_vColour.z, 0.5f);
    filter.BlendToColour(2, 1.0f); // no third entry
    EXPECT_FLOAT_EQ(filter.m_vTargetColour.z, 1.0f);
    EXPECT_FLOAT_EQ(filter.m_fElapsed, 0.5f);

    VnTNodeRef<VnDefFilter> empty(new VnDefFilter());
    VnSgFilter plain;
    plain.SetDefinition(empty.Get());
    plain.m_vColour = VnVector4(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(plain.Trigger(), 1);
    plain.AdvanceBlend(1.0f);
    EXPECT_FLOAT_EQ(plain.m_vColour.x, 0.25f);
    EXPECT_FLOAT_EQ(plain.m_fDuration, 0.0f);
    VnGetSfxFilterColours() = VnSfxFilterColours();
}

// While the clock is paused (the pause menu is up) the colour filter neither blends on nor writes the global
// tint; once it runs again it does.
TEST(ColourFilter, APausedClockHoldsTheBlendAndWritesNothing)
{
    VnTestStandInClock clock;
    ASSERT_TRUE(clock.Pause());
    VnSgFilter filter;
    filter.m_vDefaultColour = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
    filter.BlendToColour(-1, 2.0f);
    filter.m_fElapsed = 1.0f;
    VnGetSfxFilterColours().m_vColour = VnVector4(0.25f, 0.25f, 0.25f, 0.25f);
    filter.Update();
    EXPECT_EQ(filter.m_fElapsed, 1.0f) << "no time passes";
    EXPECT_EQ(VnGetSfxFilterColours().m_vColour.x, 0.25f) << "nothing written";
    ASSERT_TRUE(clock.Resume());
    filter.Update();
    EXPECT_EQ(VnGetSfxFilterColours().m_vColour.x, filter.m_vColour.x) << "written again";
    VnGetSfxFilterColours() = VnSfxFilterColours();
}

// A cleaned-up filter (its level unloaded) takes its tint with it: the global colours are opaque white and no
// intensity again.
TEST(ColourFilter, ACleanedUpFilterTakesItsTintWithIt)
{
    VnSgFilter filter;
    filter.m_vDefaultColour = VnVector4(0.5f, 0.25f, 0.0f, 0.3f);
    filter.m_vDefaultIntensity = VnVector4(0.5f, 0.5f, 0.5f, 0.5f);
    filter.BlendToColour(-1, 2.0f);
    filter.AdvanceBlend(2.0f);
    ASSERT_EQ(VnGetSfxFilterColours().m_vColour.y, 0.25f);
    filter.Cleanup();
    ExpectNoTint();
    VnGetSfxFilterColours() = VnSfxFilterColours();
}
