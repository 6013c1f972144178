// The effects' programs run on the CPU's reading of their texts: colour change, bloom threshold, HSV,
// composites, blurs, bright pass, tone map, depth of field and the paint brush.
#include "tests/effects/postprocess/screen_filters_fixture.h"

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
