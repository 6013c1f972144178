// Lightning bolts: the path, its subdivision, jitter, colours, samples and the
// ribbon, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/maths/VnCrtRandom.h"
#include "effects/world/VnSfxBolt.h"
#include "tests/effects/world/test_straight_bolt.h"

namespace
{
void ExpectPoint(const VnVector4& p, float x, float y, float z, const char* pcWhat)
{
    EXPECT_NEAR(p.x, x, 1e-5f) << pcWhat;
    EXPECT_NEAR(p.y, y, 1e-5f) << pcWhat;
    EXPECT_NEAR(p.z, z, 1e-5f) << pcWhat;
    EXPECT_EQ(p.w, 0.0f) << pcWhat;
}

// The 730 points of a straight bolt of six iterations and thickness 0.25 from the origin to 3 along axis iAlong (1
// for y, 2 for z), seen from 10 m away on the axis that is neither x nor iAlong: each interior point's mitre lies
// along x, 0.25 over the cosine 10 / sqrt(a^2 + 100) of the side before (a along the bolt of the point before), and
// each end is the end's side. fPlus is the sign of x on the ribbon's plus edge.
void ExpectLongRibbonMitred(const VnSfxBolt& bolt, int iAlong, float fPlus)
{
    const uint32_t n = bolt.GetPointCount();
    ASSERT_EQ(n, 730u);
    for (uint32_t j = 0; j < n; ++j) {
        const float a = bolt.m_aPoints[j].v[iAlong];
        const float fBefore = j == 0 ? 0.0f : (j + 1 == n ? a : bolt.m_aPoints[j - 1].v[iAlong]);
        const float w = 0.25f * std::sqrt(fBefore * fBefore + 100.0f) / 10.0f;
        const float fExpected = j == 0 || j + 1 == n ? 0.25f * 10.0f / std::sqrt(a * a + 100.0f) : w;
        const float y = iAlong == 1 ? a : 0.0f, z = iAlong == 2 ? a : 0.0f;
        ExpectPoint(bolt.m_aStrip[2 * j], fPlus * fExpected, y, z, "plus");
        ExpectPoint(bolt.m_aStrip[2 * j + 1], -fPlus * fExpected, y, z, "minus");
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "at point " << j;
            break;
        }
    }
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
    VnTestStraightBolt(bolt, 0, 0.5f, VnVector4(0, 0, 0, 0), VnVector4(2, 0, 0, 0));
    const VnMatrix44 camera = VnTestCameraAt(0, 0, -10);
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
    VnTestStraightBolt(bend, 1, 1.0f, VnVector4(0, 0, 0, 0), VnVector4(3, 0, 0, 0));
    bend.m_aJittered[0] = VnVector4(-1, 0, 0, 0);
    bend.m_aJittered[1] = VnVector4(0, 0, 0, 0);
    bend.m_aJittered[2] = VnVector4(-0.5f, 0.8660254f, 0, 0);
    bend.m_aJittered[3] = VnVector4(-1, 1.7320508f, 0, 0);
    bend.BuildStrip(camera, nullptr);
    const VnVector4 d = bend.m_aStrip[2];
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.5f, 1e-5f);
    // A bolt of no length leaves the ribbon on its points.
    VnSfxBolt dot;
    VnTestStraightBolt(dot, 0, 1.0f, VnVector4(1, 1, 1, 0), VnVector4(1, 1, 1, 0));
    dot.BuildStrip(camera, nullptr);
    ExpectPoint(dot.m_aStrip[0], 1, 1, 1, "no length");
}

// A straight bolt of 730 points (six iterations) from (0, 0, 0) to (0, 3, 0) seen from (0, 0, -10): every segment's
// side is (-10, 0, 0) / |C - q| at its first point, so each interior point's mitre lies along -x, 0.25 over the
// cosine 10 / sqrt(y^2 + 100) of the side before (y of the point before), and each end is the end's side. The
// ribbon is built a few hundred points at a time: this holds across the joins.
TEST(LightningBolt, ALongRibbonIsMitredAtEveryPoint)
{
    VnSfxBolt bolt;
    VnTestStraightBolt(bolt, 6, 0.25f, VnVector4(0, 0, 0, 0), VnVector4(0, 3, 0, 0));
    VnAabb bounds;
    bolt.BuildStrip(VnTestCameraAt(0, 0, -10), &bounds);
    ASSERT_NO_FATAL_FAILURE(ExpectLongRibbonMitred(bolt, 1, -1.0f));
    const uint32_t n = bolt.GetPointCount();
    // The widest mitre is the last interior point's, over the side from the point before it.
    const float fLast = bolt.m_aPoints[n - 3].y;
    EXPECT_FLOAT_EQ(bounds.m_vMin.x, -0.25f * std::sqrt(fLast * fLast + 100.0f) / 10.0f);
    EXPECT_FLOAT_EQ(bounds.m_vMax.y, 3.0f);
}

// The same bolt laid along z and seen from 10 m down y: each point's z (the y above) and its mitre carry across
// the joins as well; the turn of the axes mirrors the ribbon, so plus lies on +x.
TEST(LightningBolt, ALongRibbonAlongZIsMitredAtEveryPoint)
{
    VnSfxBolt bolt;
    VnTestStraightBolt(bolt, 6, 0.25f, VnVector4(0, 0, 0, 0), VnVector4(0, 0, 3, 0));
    VnAabb bounds;
    bolt.BuildStrip(VnTestCameraAt(0, -10, 0), &bounds);
    ASSERT_NO_FATAL_FAILURE(ExpectLongRibbonMitred(bolt, 2, 1.0f));
    EXPECT_FLOAT_EQ(bounds.m_vMax.z, 3.0f);
}

// Building the ribbon while shaking the path (what a lightning's render does) draws the generator exactly as
// Rejitter then BuildStrip do and gives the same ribbon and box, bit for bit, at every length (one point group to
// several); and the bolt's work in the AVX encoding gives what the SSE2 one gives.
TEST(LightningBolt, ARibbonShakenAsItIsBuiltIsTheRibbonOfTheShakenPath)
{
    const bool bWideBefore = VnSfxBoltWideKernels();
    struct Made
    {
        std::vector<VnVector4> aPoints, aStrip;
        VnAabb bounds;
        int iNext = 0;
    };
    auto make = [](uint32_t uiIterations, bool bShakeAsBuilt) {
        VnCrtSrand(4242 + uiIterations);
        VnSfxBolt bolt;
        bolt.Init(uiIterations);
        bolt.m_fJitter = 0.07f;
        bolt.m_fThickness = 0.3f;
        const VnMatrix44 camera = VnTestCameraAt(0.5f, 2, -20);
        Made made;
        for (int iFrame = 0; iFrame < 2; ++iFrame) {
            bolt.Generate(VnVector4(1, 10, 0.5f, 0), VnVector4(-2, 0, 3, 0), 1.5f, false);
            if (!bShakeAsBuilt) bolt.Rejitter();
            bolt.BuildStrip(camera, &made.bounds, nullptr, bShakeAsBuilt);
        }
        made.aPoints = bolt.m_aPoints;
        made.aStrip = bolt.m_aStrip;
        made.iNext = VnCrtRand();
        return made;
    };
    auto same = [](const Made& a, const Made& b, const char* pcWhat, uint32_t uiIterations) {
        ASSERT_EQ(a.aStrip.size(), b.aStrip.size());
        EXPECT_EQ(std::memcmp(a.aPoints.data(), b.aPoints.data(), a.aPoints.size() * sizeof(VnVector4)), 0)
            << pcWhat << " " << uiIterations;
        EXPECT_EQ(std::memcmp(a.aStrip.data(), b.aStrip.data(), a.aStrip.size() * sizeof(VnVector4)), 0)
            << pcWhat << " " << uiIterations;
        EXPECT_EQ(std::memcmp(&a.bounds, &b.bounds, sizeof(VnAabb)), 0) << pcWhat << " " << uiIterations;
        EXPECT_EQ(a.iNext, b.iNext) << pcWhat << " " << uiIterations;
    };
    const bool bWide = VnSfxBoltSetWideKernels(true);
    for (const uint32_t uiIterations : {0u, 1u, 2u, 5u, 6u, 7u, 9u}) {
        ASSERT_TRUE(VnSfxBoltSetWideKernels(false));
        const Made narrow = make(uiIterations, false);
        same(narrow, make(uiIterations, true), "shaken as built", uiIterations);
        if (bWide) {
            ASSERT_TRUE(VnSfxBoltSetWideKernels(true));
            same(narrow, make(uiIterations, false), "AVX, shaken first", uiIterations);
            same(narrow, make(uiIterations, true), "AVX, shaken as built", uiIterations);
        }
    }
    VnSfxBoltSetWideKernels(bWideBefore);
    if (!bWide) GTEST_SKIP() << "no AVX here: the AVX encoding was not compared";
}
