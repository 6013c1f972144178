// Screen filters: the values their passes compute on the CPU (accumulate fade,
// blur weights, bloom levels, gamma points and ramp, colour blends) against
// numbers worked out by hand, and the effect programs drawn on small targets
// through the OpenGL device, pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/maths/VnColour.h"
#include "core/object/VnAttribute.h"
#include "effects/VnEffectsTypes.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnPostFx.h"
#include "effects/postprocess/VnSgBloom.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "platform/application/VnClockManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnShaderGenerator.h"
#include "tests/support/engine/VnTestBloomTable.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestShaderKeys.h"
#include "tests/support/engine/VnTestStandInClock.h"
#include "tests/support/engine/VnTestWindowManager.h"
#include "tests/support/host/VnTestFloatPixels.h"
#include "tests/support/host/VnTestGL.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
uint32_t Red(uint32_t c) { return (c >> 16) & 0xFF; }
uint32_t Alpha(uint32_t c) { return c >> 24; }

// The global filter colours as they are with no filter at work: opaque white, no intensity.
void ExpectNoTint()
{
    const VnVector4 c = VnGetSfxFilterColours().m_vColour, i = VnGetSfxFilterColours().m_vIntensity;
    EXPECT_EQ(c.x, 1.0f);
    EXPECT_EQ(c.y, 1.0f);
    EXPECT_EQ(c.z, 1.0f);
    EXPECT_EQ(c.w, 1.0f);
    EXPECT_EQ(i.x, 0.0f);
    EXPECT_EQ(i.y, 0.0f);
    EXPECT_EQ(i.z, 0.0f);
    EXPECT_EQ(i.w, 0.0f);
}
} // namespace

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

namespace
{
constexpr uint32_t kWidth = 4;

struct BlitVertex
{
    float m_afPosition[4];
    uint32_t m_uiColour;
    float m_afUv[2];
    uint32_t m_uiUnused;
};

class EffectPrograms : public VnTestGLDeviceFixture
{
protected:
    EffectPrograms() : VnTestGLDeviceFixture(kWidth, 1) {}

    // A 4 x 1 texture of ARGB texels on a stage, point sampled.
    void Texture(uint32_t uiStage, const uint32_t auiTexels[4])
    {
        VnGpuTexture* pTexture = nullptr;
        ASSERT_EQ(m_pDevice->CreateTexture(4, 1, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
        Own(pTexture);
        VnGpuLockedRect locked;
        ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), VnGpu_OK);
        std::memcpy(locked.m_pBits, auiTexels, 16);
        ASSERT_EQ(pTexture->UnlockRect(0), VnGpu_OK);
        m_pDevice->SetTexture(uiStage, pTexture);
        m_pDevice->SetSamplerState(uiStage, VnGpuSamp_MinFilter, VnGpuFilter_Point);
        m_pDevice->SetSamplerState(uiStage, VnGpuSamp_MagFilter, VnGpuFilter_Point);
        m_pDevice->SetSamplerState(uiStage, VnGpuSamp_AddressU, VnGpuAddress_Clamp);
        m_pDevice->SetSamplerState(uiStage, VnGpuSamp_AddressV, VnGpuAddress_Clamp);
    }

    // Draws the custom program over the target in screen units (pixels here) and reads the four pixels.
    void Draw(uint32_t uiProgram, const float afC0[4], const float afC1[4], uint32_t uiVertexColour, float aafOut[4][4])
    {
        VnShaderGenSettings settings;
        uint32_t uiUsage = 0;
        const char* pcText = VnBuildShaderText(
            uiProgram, true, VnShaderTestKeys::Key(VnShaderTestKeys::Word0(uiProgram, true), {}), settings, uiUsage);
        ASSERT_NE(pcText, nullptr);
        static const VnGpuVertexElement s_aDecl[] = {
            {0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
            {0, 16, VnGpuDecl_D3DColor, 0, VnGpuDeclUsage_Color, 0},
            {0, 20, VnGpuDecl_Float2, 0, VnGpuDeclUsage_TexCoord, 0},
            VnGpuDeclEnd,
        };
        VnGpuSurface* pTarget = nullptr;
        ASSERT_TRUE(VnTestBindShadersAndFloatTarget(*m_pDevice, pcText, s_aDecl, kWidth, 1, m_Owned, pTarget));
        const float afViewport[4] = {1.0f, -1.0f, 2.0f / kWidth, -2.0f};
        m_pDevice->SetVertexShaderConstantF(0, afViewport, 1);
        m_pDevice->SetPixelShaderConstantF(0, afC0, 1);
        m_pDevice->SetPixelShaderConstantF(1, afC1, 1);
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0, 1.0f, 0);
        // The original rasteriser's half-pixel: the quad from -0.5 covers each pixel with its texel.
        const float x0 = -0.5f, x1 = kWidth - 0.5f, y0 = -0.5f, y1 = 0.5f;
        const BlitVertex aQuad[6] = {
            {{x0, y0, 0, 0}, uiVertexColour, {0, 0}, 0}, {{x1, y0, 0, 0}, uiVertexColour, {1, 0}, 0},
            {{x1, y1, 0, 0}, uiVertexColour, {1, 1}, 0}, {{x1, y1, 0, 0}, uiVertexColour, {1, 1}, 0},
            {{x0, y1, 0, 0}, uiVertexColour, {0, 1}, 0}, {{x0, y0, 0, 0}, uiVertexColour, {0, 0}, 0},
        };
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, 2, aQuad, sizeof(BlitVertex)), VnGpu_OK);
        const VnTestFloatPixels pixels(*pTarget, kWidth, 1);
        ASSERT_TRUE(pixels.IsRead());
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) aafOut[x][c] = pixels.At(x, 0)[c];
    }

    static void Expect(const float afGot[4], float r, float g, float b, float a, const char* pcWhat)
    {
        const float afWant[4] = {r, g, b, a};
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(afGot[c], afWant[c], 1.5f / 255.0f) << pcWhat << " channel " << c;
    }
};
} // namespace

TEST_F(EffectPrograms, ColourChangeTintsAndGreys)
{
    // Texels: (255, 0, 0), (0, 255, 0), (51, 102, 153), white.
    const uint32_t auiTexels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF336699u, 0xFFFFFFFFu};
    Texture(0, auiTexels);
    float aaf[4][4];
    // The initial values (user0 0, user1 (1, 1, 1, 0)): opaque black.
    const float afZero[4] = {0, 0, 0, 0}, afInitial1[4] = {1, 1, 1, 0};
    Draw(VN_SFX_COLOUR_CHANGE, afZero, afInitial1, 0xFFFFFFFFu, aaf);
    Expect(aaf[0], 0, 0, 0, 1, "initial, red texel");
    Expect(aaf[3], 0, 0, 0, 1, "initial, white texel");
    // user0 all 1 with user1.a 0: unchanged.
    const float afOnes[4] = {1, 1, 1, 1};
    Draw(VN_SFX_COLOUR_CHANGE, afOnes, afInitial1, 0xFFFFFFFFu, aaf);
    Expect(aaf[2], 0.2f, 0.4f, 0.6f, 1, "identity");
    // Sepia: user1 (1, 0.8, 0.6, 1): grey (0.2 + 0.4 + 0.6) x 0.33333 = 0.4 times the tint.
    const float afSepia[4] = {1, 0.8f, 0.6f, 1};
    Draw(VN_SFX_COLOUR_CHANGE, afOnes, afSepia, 0x80FFFFFFu, aaf);
    Expect(aaf[2], 0.4f, 0.32f, 0.24f, 128.0f / 255.0f, "sepia, alpha from the vertex");
    Expect(aaf[0], 0.33333f, 0.26667f, 0.2f, 128.0f / 255.0f, "sepia of red");
}

TEST_F(EffectPrograms, BloomFilterThresholdsTheLuminance)
{
    // Grey 0.75 (191): luminance 0.75 x (0.3 + 0.59 + 0.11) = 0.749; a = 0.249 / 0.5 x 0.5 = 0.249;
    // out 0.75 x 0.249 = 0.187; mixed 0.99 x 0.249 + 0.01 x 0.187 = 0.2484. Alpha: 0.99 x 0.249 + 0.01 = 0.2566.
    // Grey 0.4 (102) is below the threshold 0.5: a = 0, everything 0 but 0.01 of the alpha 1.
    const uint32_t auiTexels[4] = {0xFFBFBFBFu, 0xFF666666u, 0xFFFFFFFFu, 0xFF000000u};
    Texture(0, auiTexels);
    const float afValues[4] = {0.5f, 1.0f, 0.5f, 0.99f}, afMultipliers[4] = {0.3f, 0.59f, 0.11f, 1.0f};
    float aaf[4][4];
    Draw(VN_SFX_BLOOM_FILTER, afValues, afMultipliers, 0xFFFFFFFFu, aaf);
    const float fL = 191.0f / 255.0f, fA = (fL - 0.5f) / 0.5f * 0.5f;
    const float fMix = 0.99f * fA + 0.01f * fL * fA;
    Expect(aaf[0], fMix, fMix, fMix, 0.99f * fA + 0.01f, "grey 0.75");
    Expect(aaf[1], 0, 0, 0, 0.01f, "grey 0.4");
    // White: a = 0.5 / 0.5 x 0.5 = 0.5; every channel 0.99 x 0.5 + 0.01 x 0.5 = 0.5, alpha 0.495 + 0.01.
    Expect(aaf[2], 0.5f, 0.5f, 0.5f, 0.505f, "white");
}

TEST_F(EffectPrograms, HsvDefaultsKeepTheColourAndSaturationZeroGreys)
{
    const uint32_t auiTexels[4] = {0x80336699u, 0xFFFF0000u, 0xFF808080u, 0xFFCC3300u};
    Texture(0, auiTexels);
    float aaf[4][4];
    const float afUser0[4] = {1, 1, 1, 0}, afUser1[4] = {0, 0, 0, 0};
    Draw(VN_SFX_HSV, afUser0, afUser1, 0xFFFFFFFFu, aaf);
    Expect(aaf[0], 0.2f, 0.4f, 0.6f, 1, "defaults, alpha becomes 1");
    Expect(aaf[1], 1, 0, 0, 1, "defaults, red");
    Expect(aaf[3], 0.8f, 0.2f, 0.0f, 1, "defaults, orange");
    const float afGrey[4] = {1, 0, 1, 0};
    Draw(VN_SFX_HSV, afGrey, afUser1, 0xFFFFFFFFu, aaf);
    Expect(aaf[0], 0.6f, 0.6f, 0.6f, 1, "no saturation: the value");
    // Hue 0 + 1 is not wrapped: the last sector (red v, green p, blue q) with f = 1: q = v (1 - s).
    const float afHueAdd[4] = {0, 0, 0, 0}, afOne[4] = {1, 1, 1, 0};
    const float afAdd[4] = {1, 0, 0, 0};
    (void)afHueAdd;
    Draw(VN_SFX_HSV, afOne, afAdd, 0xFFFFFFFFu, aaf);
    Expect(aaf[1], 1, 0, 0, 1, "red with hue 1: v, p, q = 1, 0, 0");
    // Brightness and contrast: (c + 0.1) x 1.5.
    const float afBright[4] = {1, 1, 1, 0.1f}, afContrast[4] = {0, 0, 0, 0.5f};
    Draw(VN_SFX_HSV, afBright, afContrast, 0xFFFFFFFFu, aaf);
    // The program does not saturate: the float target keeps blue's 1.05.
    Expect(aaf[0], 0.45f, 0.75f, 1.05f, 1, "bright and contrast");
}

TEST_F(EffectPrograms, TintedCompositeAndCopy)
{
    const uint32_t auiTexels[4] = {0x40336699u, 0xFFFFFFFFu, 0xFF000000u, 0x00FF0000u};
    Texture(0, auiTexels);
    float aaf[4][4];
    const float afTint[4] = {0.1f, 0.1f, 0.1f, 1.0f}, afNone[4] = {0, 0, 0, 0};
    Draw(VN_SFX_TINTED_COMPOSITE, afTint, afNone, 0xFFFFFFFFu, aaf);
    Expect(aaf[0], 0.02f, 0.04f, 0.06f, 1, "tinted");
    Expect(aaf[1], 0.1f, 0.1f, 0.1f, 1, "white tinted");
    Draw(VN_SFX_COPY, afNone, afNone, 0x00000000u, aaf);
    Expect(aaf[0], 0.2f, 0.4f, 0.6f, 1, "copy with alpha 1");
    Expect(aaf[3], 1, 0, 0, 1, "copy of a clear texel");
}

TEST_F(EffectPrograms, BlurWeighsNineTaps)
{
    // One white texel at x = 1 of four; a step of one texel (1/4). Pixel 1 gets the centre weight,
    // pixel 0 the first side weight, pixel 3 the second; the clamp repeats the edge texels.
    const uint32_t auiTexels[4] = {0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u};
    Texture(0, auiTexels);
    float aaf[4][4];
    const float afStep[4] = {0.25f, 0.25f, 0, 0};
    const float afWeights[4] = {0.312f, 0.234f, 0.094f, 0.016f};
    Draw(VN_SFX_BLUR_H, afStep, afWeights, 0xFFFFFFFFu, aaf);
    Expect(aaf[1], 0.19947115f, 0.19947115f, 0.19947115f, 1, "centre");
    Expect(aaf[2], 0.312f, 0.312f, 0.312f, 1, "one texel away");
    Expect(aaf[3], 0.234f, 0.234f, 0.234f, 1, "two texels away");
    Expect(aaf[0], 0.312f, 0.312f, 0.312f, 1, "one texel away on the left");
    // The vertical blur steps in v only: a 4 x 1 texture gives back its own row.
    Draw(VN_SFX_BLUR_V, afStep, afWeights, 0xFFFFFFFFu, aaf);
    const float fSum = 0.19947115f + 2.0f * (0.312f + 0.234f + 0.094f + 0.016f);
    Expect(aaf[1], 1.0f, 1.0f, 1.0f, 1, "every tap on the one row, saturated");
    EXPECT_GT(fSum, 1.5f);
}

// ---------------------------------------------------------------------------
// The passes' own arithmetic.

#include "effects/postprocess/VnSgScreenPasses.h"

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

TEST_F(EffectPrograms, BrightPassToneMapAndDepthOfField)
{
    // Bright pass: layer 0 white and grey 0.5, layer 1 the adapted luminance 0 or 1.
    const uint32_t auiScene[4] = {0xFFFFFFFFu, 0xFF808080u, 0xFFFFFFFFu, 0xFF000000u};
    const uint32_t auiAdapted[4] = {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u};
    Texture(0, auiScene);
    Texture(1, auiAdapted);
    float aaf[4][4];
    const float afBright[4] = {0.1f, 0.1f, 0.1f, 1.0f}, afGain[4] = {2.5f, 0.1f, 2.0f, 1.0f};
    Draw(VN_SFX_BRIGHT_PASS, afBright, afGain, 0xFFFFFFFFu, aaf);
    Expect(aaf[0], 2.25f, 2.25f, 2.25f, 1, "white over luminance 0: 0.9 x 2.5, not saturated");
    const float fHalf = (128.0f / 255.0f - 0.1f) * 2.5f;
    Expect(aaf[1], fHalf, fHalf, fHalf, 1, "grey");
    Expect(aaf[2], 0, 0, 0, 1, "white over luminance 1");
    // Depth of field: crisp layer 0, blurry layer 1, depth layer 2 (red channel).
    const uint32_t auiCrisp[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    const uint32_t auiBlurry[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // Depths 0.2 (at near), 0.5 (focal), 0.7 (half way to far 0.9) and 1.0.
    const uint32_t auiDepth[4] = {0xFF330000u, 0xFF800000u, 0xFFB30000u, 0xFFFF0000u};
    Texture(0, auiCrisp);
    Texture(1, auiBlurry);
    Texture(2, auiDepth);
    const float fNear = 51.0f / 255.0f, fFocal = 128.0f / 255.0f, fFar = 0.9f;
    const float afPlanes[4] = {fNear, fFocal, fFar, 1.0f}, afNone[4] = {0, 0, 0, 0};
    Draw(VN_SFX_DEPTH_OF_FIELD, afPlanes, afNone, 0xFFFFFFFFu, aaf);
    Expect(aaf[0], 1, 1, 1, 1, "at the near plane: the blurred colour");
    Expect(aaf[1], 0, 0, 0, 1, "at the focal plane: sharp");
    const float fT = (179.0f / 255.0f - fFocal) / (fFar - fFocal);
    Expect(aaf[2], fT, fT, fT, 1, "between focal and far");
    Expect(aaf[3], 1, 1, 1, 1, "beyond far");
    const float afHalf[4] = {fNear, fFocal, fFar, 0.5f};
    Draw(VN_SFX_DEPTH_OF_FIELD, afHalf, afNone, 0xFFFFFFFFu, aaf);
    Expect(aaf[3], 0.5f, 0.5f, 0.5f, 1, "blurriness 0.5");
}

namespace
{
struct PaintVertex
{
    float m_afPosition[4];
    float m_afNormal[3];
    uint32_t m_uiColour;
    float m_afUv[2];
};

// The projection-paint program over the 4 x 1 target: each vertex lands where its texture coordinate says, and
// its position (times an identity projector) is the brush coordinate, x from -1 to 1 across the target.
class PaintProgram : public EffectPrograms
{
protected:
    struct Settings
    {
        float afC5[4] = {1, 0, 0, 0};        // ortho, falloff, near, 1 / (far - near)
        float afC6[4] = {1, 1, 1, 1};        // brush colour
        float afC7[4] = {1, 1, 0.125f, 0};   // scale, offset: a sixteenth of the brush to the right
        float afC50[4] = {1, 1, 0.0f, 1.0f}; // ortho scale, sin and cos of the rotation
        float afNormal[3] = {0, 0, -1};
        float fDepth = 0.0f;
    };

    void Paint(const Settings& s, float aafOut[4][4])
    {
        VnShaderGenSettings settings;
        uint32_t uiUsage = 0;
        // One layer of kind 2 on coordinate set 0.
        const char* pcText = VnBuildShaderText(
            9, true, VnShaderTestKeys::Key(VnShaderTestKeys::Word0(9, true), {{2, 0, 0, 1}}, 0, 0, 0x1011), settings,
            uiUsage);
        ASSERT_NE(pcText, nullptr);
        static const VnGpuVertexElement s_aDecl[] = {
            {0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
            {0, 16, VnGpuDecl_Float3, 0, VnGpuDeclUsage_Normal, 0},
            {0, 28, VnGpuDecl_D3DColor, 0, VnGpuDeclUsage_Color, 0},
            {0, 32, VnGpuDecl_Float2, 0, VnGpuDeclUsage_TexCoord, 0},
            VnGpuDeclEnd,
        };
        VnGpuSurface* pTarget = nullptr;
        ASSERT_TRUE(VnTestBindShadersAndFloatTarget(*m_pDevice, pcText, s_aDecl, kWidth, 1, m_Owned, pTarget));
        const float aafIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        m_pDevice->SetVertexShaderConstantF(1, &aafIdentity[0][0], 4);
        m_pDevice->SetVertexShaderConstantF(50, s.afC50, 1);
        m_pDevice->SetPixelShaderConstantF(5, s.afC5, 1);
        m_pDevice->SetPixelShaderConstantF(6, s.afC6, 1);
        m_pDevice->SetPixelShaderConstantF(7, s.afC7, 1);
        const float afOne[4] = {1, 1, 1, 1};
        m_pDevice->SetPixelShaderConstantF(29, afOne, 1);
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0, 1.0f, 0);
        const float z = s.fDepth;
        auto v = [&](float u, float t) {
            return PaintVertex{{2.0f * u - 1.0f, 1.0f - 2.0f * t, z, 1.0f},
                               {s.afNormal[0], s.afNormal[1], s.afNormal[2]},
                               0xFFFFFFFFu,
                               {u, t}};
        };
        const PaintVertex aQuad[6] = {v(0, 0), v(1, 0), v(1, 1), v(1, 1), v(0, 1), v(0, 0)};
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, 2, aQuad, sizeof(PaintVertex)), VnGpu_OK);
        const VnTestFloatPixels pixels(*pTarget, kWidth, 1);
        ASSERT_TRUE(pixels.IsRead());
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) aafOut[x][c] = pixels.At(x, 0)[c];
    }
};
} // namespace

TEST_F(PaintProgram, TheBrushLandsInTextureSpaceTintedTurnedAndFaded)
{
    // Brush texels: red, green at half alpha, blue, white.
    const uint32_t auiBrush[4] = {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    Texture(0, auiBrush);
    float aaf[4][4];
    Settings s;
    s.afC6[2] = 0.5f; // the brush colour halves blue
    Paint(s, aaf);
    const float fHalf = 128.0f / 255.0f;
    Expect(aaf[0], 1, 0, 0, 1, "texel 0");
    Expect(aaf[1], 0, 1, 0, fHalf, "texel 1 keeps its alpha");
    Expect(aaf[2], 0, 0, 0.5f, 1, "texel 2 tinted");
    Expect(aaf[3], 1, 1, 0.5f, 1, "texel 3 tinted");

    // Turned half a turn (sin 0, cos -1) the brush is mirrored: pixel i reads texel 3 - i.
    Settings turned;
    turned.afC50[3] = -1.0f;
    Paint(turned, aaf);
    Expect(aaf[0], 1, 1, 1, 1, "mirrored 0");
    Expect(aaf[3], 1, 0, 0, 1, "mirrored 3");

    // With the angle falloff on, a surface whose normal turns z to -0.125 faces the projector by
    // saturate(0.125 x 4) = 0.5; facing it fully (-1) keeps the alpha; turned away (+1) takes it all.
    Settings falloff;
    falloff.afC5[1] = 1.0f;
    falloff.afNormal[0] = 0.99215674f;
    falloff.afNormal[2] = -0.125f;
    Paint(falloff, aaf);
    Expect(aaf[0], 1, 0, 0, 0.5f, "half facing");
    falloff.afNormal[0] = 0.0f;
    falloff.afNormal[2] = 1.0f;
    Paint(falloff, aaf);
    Expect(aaf[0], 1, 0, 0, 0, "turned away");
    // The same normal without the falloff: no fade.
    falloff.afC5[1] = 0.0f;
    Paint(falloff, aaf);
    Expect(aaf[0], 1, 0, 0, 1, "no falloff");

    // The far fade: min(1, (1 - z x 1.95) x 20) at z 0.5 is 0.5; at 1.9 it is exactly 1.
    Settings far;
    far.fDepth = 0.5f;
    far.afC5[3] = 1.95f;
    Paint(far, aaf);
    Expect(aaf[2], 0, 0, 1, 0.5f, "faded by depth");
    far.afC5[3] = 1.9f;
    Paint(far, aaf);
    Expect(aaf[2], 0, 0, 1, 1, "at the fade's edge");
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
