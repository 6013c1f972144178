// Lightning bolts: the path, its subdivision, jitter, colours, samples and the
// ribbon, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/maths/VnCrtRandom.h"
#include "effects/world/VnSfxBolt.h"

namespace
{
void ExpectPoint(const VnVector4& p, float x, float y, float z, const char* pcWhat)
{
    EXPECT_NEAR(p.x, x, 1e-5f) << pcWhat;
    EXPECT_NEAR(p.y, y, 1e-5f) << pcWhat;
    EXPECT_NEAR(p.z, z, 1e-5f) << pcWhat;
    EXPECT_EQ(p.w, 0.0f) << pcWhat;
}
} // namespace

TEST(LightningBolt, SizesFollowTheIterationsAndAreHeld)
{
    struct Row
    {
        uint32_t uiIterations;
        uint32_t uiPoints;
        bool bHeld;
    };
    const Row aRows[] = {{0, 2, false},
                         {1, 4, false},
                         {3, 28, false},
                         {6, 730, false},
                         {9, 19684, false},
                         {10, 19684, true},
                         {4000000000u, 19684, true}};
    for (const Row& row : aRows) {
        VnSfxBolt bolt;
        EXPECT_EQ(bolt.Init(row.uiIterations), !row.bHeld) << row.uiIterations;
        EXPECT_EQ(bolt.GetPointCount(), row.uiPoints) << row.uiIterations;
        EXPECT_EQ(bolt.m_aStrip.size(), 2u * row.uiPoints) << row.uiIterations;
        EXPECT_EQ(bolt.m_auiColours[0], 0xFFFFFFFFu);
    }
    // A second Init does nothing until Clear.
    VnSfxBolt bolt;
    bolt.Init(1);
    bolt.Init(3);
    EXPECT_EQ(bolt.GetPointCount(), 4u);
    bolt.Clear();
    EXPECT_EQ(bolt.GetPointCount(), 0u);
    bolt.Init(3);
    EXPECT_EQ(bolt.GetPointCount(), 28u);
}

TEST(LightningBolt, WithoutDriftTheThirdsLieOnTheLine)
{
    VnSfxBolt bolt;
    bolt.Init(1);
    bolt.Generate(VnVector4(0, 0, 0, 0), VnVector4(3, 6, 9, 0), 0.0f);
    ExpectPoint(bolt.m_aPoints[0], 0, 0, 0, "start");
    // 0.66 A + 0.34 B and 0.34 A + 0.66 B.
    ExpectPoint(bolt.m_aPoints[1], 1.02f, 2.04f, 3.06f, "first cut");
    ExpectPoint(bolt.m_aPoints[2], 1.98f, 3.96f, 5.94f, "second cut");
    ExpectPoint(bolt.m_aPoints[3], 3, 6, 9, "end");
    ExpectPoint(bolt.m_aJittered[2], 1.98f, 3.96f, 5.94f, "no jitter");
}

TEST(LightningBolt, DriftUsesTheRuntimeSequence)
{
    // The generator from seed 1 gives 41, 18467, 6334, 26500, 19169, 15724 (the runtime's own first six).
    VnCrtSrand(1);
    VnSfxBolt bolt;
    bolt.Init(1);
    bolt.Generate(VnVector4(0, 0, 0, 0), VnVector4(3, 0, 0, 0), 1.0f);
    // r = (v mod 2000) / 1000 - 1: 41 -> -0.959, 18467 -> -0.533, 6334 -> -0.666; 26500 -> -0.5, 19169 -> 0.169,
    // 15724 -> 0.724.
    ExpectPoint(bolt.m_aPoints[1], 1.02f - 0.959f, -0.533f, -0.666f, "first cut");
    ExpectPoint(bolt.m_aPoints[2], 1.98f - 0.5f, 0.169f, 0.724f, "second cut");
    ExpectPoint(bolt.m_aPoints[3], 3, 0, 0, "the end never moves");
}

TEST(LightningBolt, ColoursRunStartEndStartWhenMirrored)
{
    VnSfxBolt bolt;
    bolt.Init(1);
    bolt.SetColourGradient(VnVector4(1, 0, 0, 1), VnVector4(0, 0, 1, 1), true);
    // f = 0 (halved), 0.5, 1, then for i = 3 f = (6 - 4) / 4 = 0.5 back towards the start.
    EXPECT_EQ(bolt.m_auiColours[0], 0x7F7F0000u);
    EXPECT_EQ(bolt.m_auiColours[1], 0xFF7F007Fu);
    EXPECT_EQ(bolt.m_auiColours[2], 0xFF0000FFu);
    EXPECT_EQ(bolt.m_auiColours[3], 0xFF7F007Fu);
    // Without mirroring the divisor is the count: the last point stops a step short of the end colour.
    bolt.SetColourGradient(VnVector4(1, 0, 0, 1), VnVector4(0, 0, 1, 1), false);
    EXPECT_EQ(bolt.m_auiColours[3], 0xFF3F00BFu); // f = 0.75
}

TEST(LightningBolt, SamplesRunFromStartToEnd)
{
    VnSfxBolt bolt;
    bolt.Init(1);
    bolt.Generate(VnVector4(0, 0, 0, 0), VnVector4(3, 0, 0, 0), 0.0f);
    ExpectPoint(bolt.SamplePoint(0.0f), 0, 0, 0, "0");
    ExpectPoint(bolt.SamplePoint(-5.0f), 0, 0, 0, "-5");
    ExpectPoint(bolt.SamplePoint(std::numeric_limits<float>::quiet_NaN()), 0, 0, 0, "NaN");
    // The end itself, not the origin.
    ExpectPoint(bolt.SamplePoint(1.0f), 3, 0, 0, "1");
    ExpectPoint(bolt.SamplePoint(7.0f), 3, 0, 0, "7");
    // Half way: between points 1 (1.02) and 2 (1.98), weight 0.5.
    ExpectPoint(bolt.SamplePoint(0.5f), 1.5f, 0, 0, "0.5");
    bolt.SetColourGradient(VnVector4(1, 1, 1, 1), VnVector4(0, 0, 0, 1), false);
    // Colours: halved 0x7F7F7F7F, 0xFFBFBFBF, 0xFF7F7F7F, 0xFF3F3F3F; the end is the last one.
    EXPECT_EQ(bolt.SampleColour(1.0f), 0xFF3F3F3Fu);
    EXPECT_EQ(bolt.SampleColour(0.0f), 0x7F7F7F7Fu);
    // t = 0.5: half way between 0xBF and 0x7F is 0x5F + 0x3F = 0x9E per channel, and 0x7F + 0x7F for alpha
    // (each half truncated).
    EXPECT_EQ(bolt.SampleColour(0.5f), 0xFE9E9E9Eu);
}

TEST(LightningBolt, RibbonFacesTheCameraAndIsMitred)
{
    VnSfxBolt bolt;
    bolt.Init(0);
    bolt.m_fThickness = 0.5f;
    bolt.Generate(VnVector4(0, 0, 0, 0), VnVector4(2, 0, 0, 0), 0.0f);
    VnMatrix44 camera = VnMatrix44::MakeIdentity();
    camera.vTran = VnVector4(0, 0, -10, 1);
    VnAabb bounds;
    bolt.BuildStrip(camera, &bounds);
    // Along +x seen from -z: side = x cross (0, 0, -1) = (0, 1, 0) times 0.5.
    ExpectPoint(bolt.m_aStrip[0], 0, 0.5f, 0, "start plus");
    ExpectPoint(bolt.m_aStrip[1], 0, -0.5f, 0, "start minus");
    // At the end the camera is seen at (-2, 0, -10) / sqrt(104): the side is 0.5 x 10 / sqrt(104) long.
    ExpectPoint(bolt.m_aStrip[3], 2, -0.5f * 10.0f / std::sqrt(104.0f), 0, "end minus");
    EXPECT_FLOAT_EQ(bounds.m_vMin.y, -0.5f);
    EXPECT_FLOAT_EQ(bounds.m_vMax.x, 2.0f);
    EXPECT_FLOAT_EQ(bounds.m_vMax2.y, 0.5f);
    // A bend of 120 degrees: the mitre T / cos 60 = 2 T is held to 1.5 T.
    VnSfxBolt bend;
    bend.Init(1);
    bend.m_fThickness = 1.0f;
    bend.Generate(VnVector4(0, 0, 0, 0), VnVector4(3, 0, 0, 0), 0.0f);
    bend.m_aJittered[0] = VnVector4(-1, 0, 0, 0);
    bend.m_aJittered[1] = VnVector4(0, 0, 0, 0);
    bend.m_aJittered[2] = VnVector4(-0.5f, 0.8660254f, 0, 0);
    bend.m_aJittered[3] = VnVector4(-1, 1.7320508f, 0, 0);
    bend.BuildStrip(camera, nullptr);
    const VnVector4 d = bend.m_aStrip[2];
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.5f, 1e-5f);
    // A bolt of no length leaves the ribbon on its points.
    VnSfxBolt dot;
    dot.Init(0);
    dot.m_fThickness = 1.0f;
    dot.Generate(VnVector4(1, 1, 1, 0), VnVector4(1, 1, 1, 0), 0.0f);
    dot.BuildStrip(camera, nullptr);
    ExpectPoint(dot.m_aStrip[0], 1, 1, 1, "no length");
}
