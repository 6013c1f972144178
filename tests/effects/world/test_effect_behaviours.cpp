// Effect behaviours a slip would break without another test noticing: the
// bolt's per-point shake and its spread on both sides, the swoosh pulse's
// run back and forth, and the lens flare's cut-off below one 255th of alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/maths/VnCrtRandom.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "effects/world/VnSfxArcs.h"
#include "effects/world/VnSfxBolt.h"
#include "effects/world/VnSfxBranches.h"
#include "effects/world/VnSfxStrike.h"
#include "effects/world/VnSgSfxFountain.h"
#include "effects/world/VnSgSfxLensFlare.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "tests/effects/world/test_straight_bolt.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/engine/VnTestSpread.h"

// The shake of each point is jitter x (v mod 200 - 100) / 100 per axis, x, y, z in turn: from seed 1 the runtime
// gives 41, 18467, 6334, 26500, 19169, 15724, so the start moves by (-0.59, -0.33, 0.34) and the end by (0, 0.69,
// 0.24).
TEST(EffectBehaviours, BoltShakeFollowsTheRuntimeSequence)
{
    VnCrtSrand(1);
    VnSfxBolt bolt;
    VnTestStraightBolt(bolt, 0, 0.0f, VnVector4(0, 0, 0, 0), VnVector4(3, 0, 0, 0), 1.0f);
    ASSERT_EQ(bolt.m_aJittered.size(), 2u);
    EXPECT_NEAR(bolt.m_aJittered[0].x, -0.59f, 1e-5f);
    EXPECT_NEAR(bolt.m_aJittered[0].y, -0.33f, 1e-5f);
    EXPECT_NEAR(bolt.m_aJittered[0].z, 0.34f, 1e-5f);
    EXPECT_NEAR(bolt.m_aJittered[1].x, 3.0f, 1e-5f);
    EXPECT_NEAR(bolt.m_aJittered[1].y, 0.69f, 1e-5f);
    EXPECT_NEAR(bolt.m_aJittered[1].z, 0.24f, 1e-5f);
    // The path itself does not shake.
    EXPECT_EQ(bolt.m_aPoints[0].y, 0.0f);
}

// Over 730 points the renewed shake spreads to both sides on every axis, from -jitter up to 0.99 jitter.
TEST(EffectBehaviours, BoltShakeSpreadsToBothSides)
{
    VnCrtSrand(7);
    VnSfxBolt bolt;
    VnTestStraightBolt(bolt, 6, 0.0f, VnVector4(0, 0, 0, 0), VnVector4(0, 0, 0, 0), 0.5f);
    bolt.Rejitter();
    for (int axis = 0; axis < 3; ++axis) {
        VnTestSpread shakes;
        for (const VnVector4& p : bolt.m_aJittered) shakes.Add(p.v[axis]);
        EXPECT_GE(shakes.m_fLowest, -0.5f) << axis;
        EXPECT_LE(shakes.m_fHighest, 0.495f + 1e-6f) << axis;
        EXPECT_LT(shakes.m_fLowest, -0.4f) << axis;
        EXPECT_GT(shakes.m_fHighest, 0.4f) << axis;
    }
}

namespace
{
struct QuarterSecondFrames : VnFrameServices
{
    float GetFrameDeltaTime() override { return 0.25f; }
};
} // namespace

// Speed 1 at a quarter second a frame: the pulse moves 0.25 a frame, stops at 1 and, looping, comes back to 0 and
// turns again; without the loop it stays at the end it reached; a negative speed starts it backwards.
TEST(EffectBehaviours, SwooshPulseRunsBackAndForth)
{
    QuarterSecondFrames frames;
    VnSeams::SetFrame(&frames);
    struct Row
    {
        uint32_t uiFlags;
        float fSpeed;
        std::vector<float> positions;
    } const rows[] = {
        {VN_SWOOSH_PULSE | VN_SWOOSH_PULSE_LOOP, 1.0f, {0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.25f}},
        {VN_SWOOSH_PULSE, 1.0f, {0.75f, 1.0f, 1.0f}},
        {VN_SWOOSH_PULSE, -1.0f, {0.25f, 0.0f, 0.0f}},
        {VN_SWOOSH_PULSE | VN_SWOOSH_PULSE_LOOP, -1.0f, {0.25f, 0.0f, 0.25f}},
    };
    for (const Row& row : rows) {
        auto [def, node] = VnTestDefinedNode<VnDefSfxSwoosh, VnSgSfxSwoosh>();
        def->m_uiFlags = row.uiFlags;
        def->m_fPulseSpeed = row.fSpeed;
        def->m_fPulsePosition = 0.5f;
        node->OnPostLoad();
        for (size_t i = 0; i < row.positions.size(); ++i) {
            node->Update();
            EXPECT_FLOAT_EQ(node->m_fPulsePosition, row.positions[i]) << row.uiFlags << " " << row.fSpeed << " " << i;
        }
    }
    VnSeams::RemoveFrame(&frames);
}

// alpha factor = 1 - multiplier x (1 - facing): at facing 0.002 it is 0.002, below 1/255, and nothing is drawn; at
// 0.01 the sprite is drawn with alpha trunc(255 x 0.01) = 2.
TEST(EffectBehaviours, LensFlareIsCutBelowOne255thOfAlpha)
{
    VnTNodeRef<VnDefSfxLensFlare> def{new VnDefSfxLensFlare()};
    VnTNodeRef<VnDefSfxFlare> flare{new VnDefSfxFlare()};
    flare->Scale = 10.0f;
    flare->Position = 0.5f;
    const std::vector<const VnDefSfxFlare*> flares{flare.Get()};
    VnVector4 aPositions[16];
    uint32_t auiColours[16] = {};
    float afUvs[32] = {};
    VnLensFlareView view;
    view.S = VnVector4(200.0f, 300.0f, 0.0f, 0.0f);
    view.lightColour = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
    def->AngleAlphaMultiplier = 1.0f;
    view.fFacing = 0.002f;
    EXPECT_EQ(0u, VnSgSfxLensFlare::BuildSprites(*def, flares, view, aPositions, auiColours, afUvs));
    view.fFacing = 0.01f;
    ASSERT_EQ(4u, VnSgSfxLensFlare::BuildSprites(*def, flares, view, aPositions, auiColours, afUvs));
    EXPECT_EQ(2u, auiColours[0] >> 24);
}

// A strike length of 0 is full brightness all the time: through the delay and at its end.
TEST(EffectBehaviours, StrikeOfLengthZeroStaysFullyBright)
{
    VnSfxStrikeSettings s;
    s.fLength = 0.0f;
    s.fDelay = 1.0f;
    VnSfxStrikeClock clock;
    clock.BeginStrike(s); // draws the delay
    clock.Advance(s, 0.5f);
    EXPECT_EQ(clock.fFade, 1.0f);
    EXPECT_FALSE(clock.bRequest);
    clock.Advance(s, 0.6f);
    EXPECT_EQ(clock.fFade, 1.0f);
    EXPECT_TRUE(clock.bRequest);
}

// A swoosh segment moved by 0.005 m has moved (more than 0.0001): the head follows it.
TEST(EffectBehaviours, SwooshFollowsASmallMove)
{
    auto [def, node] = VnTestDefinedNode<VnDefSfxSwoosh, VnSgSfxSwoosh>();
    node->OnPostLoad();
    node->AddSample(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 10.0f, 0.0f));
    node->AddSample(VnVector4(0.005f, 0.0f, 0.0f, 0.0f), VnVector4(0.005f, 0.0f, 10.0f, 0.0f));
    EXPECT_EQ(0.005f, node->m_head.P.x);
}

// The bounds hold the ribbon only: a bolt from (10, 10, 10) to (12, 10, 10), half width 0.5, seen from -z, spans x
// 10..12, y 9.5..10.5 and z 10, with the origin outside.
TEST(EffectBehaviours, BoltBoundsHoldOnlyTheRibbon)
{
    VnSfxBolt bolt;
    VnTestStraightBolt(bolt, 0, 0.5f, VnVector4(10, 10, 10, 0), VnVector4(12, 10, 10, 0));
    VnAabb bounds;
    bolt.BuildStrip(VnTestCameraAt(11, 10, 0), &bounds);
    EXPECT_FLOAT_EQ(bounds.m_vMin.x, 10.0f);
    EXPECT_NEAR(bounds.m_vMin.y, 9.5f, 0.01f);
    EXPECT_FLOAT_EQ(bounds.m_vMin.z, 10.0f);
    EXPECT_FLOAT_EQ(bounds.m_vMax.x, 12.0f);
    EXPECT_FLOAT_EQ(bounds.m_vMax.z, 10.0f);
}

// A level of exactly 4096 branches is within the limit; one more branch anywhere is not.
TEST(EffectBehaviours, BranchLevelOfExactlyTheLimitIsKept)
{
    EXPECT_EQ(VnSfxBranchCount(4096, 1), 4096u);
    EXPECT_EQ(VnSfxBranchCount(64, 2), 4097u);
}

// The spline's wander direction takes random steps to both sides on every axis: over 65 points of a curve at the
// origin the pushed points reach both signs of x, y and z.
TEST(EffectBehaviours, SplineWanderGoesBothWays)
{
    VnCrtSrand(3);
    VnSfxSplineBolt bolt;
    bolt.Init(64, VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 1));
    const VnVector4 aControl[4] = {VnVector4(0, 0, 0, 0), VnVector4(0, 0, 0, 0), VnVector4(0, 0, 0, 0),
                                   VnVector4(0, 0, 0, 0)};
    bolt.UpdatePoints(aControl, 1.0f, 1.0f);
    bool abNegative[3] = {}, abPositive[3] = {};
    for (const VnVector4& p : bolt.aPoints) {
        const float af[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            abNegative[a] = abNegative[a] || af[a] < -0.01f;
            abPositive[a] = abPositive[a] || af[a] > 0.01f;
        }
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_TRUE(abNegative[a]) << a;
        EXPECT_TRUE(abPositive[a]) << a;
    }
}

// In the band below the strike distance the chance of a strike falls linearly: 6.25 m of a 10 m limit with a 4 m
// band is 0.25 m into the band, a refusal chance of 0.0625; a random 0.05 refuses, 0.0625 strikes.
TEST(EffectBehaviours, StrikeBandRefusesFromItsLowerEdge)
{
    EXPECT_FALSE(VnSfxStrikeAccepted(6.25f, 10.0f, 4.0f, 0.05f));
    EXPECT_TRUE(VnSfxStrikeAccepted(6.25f, 10.0f, 4.0f, 0.0625f));
}

// The shortest arc has two points: level, speed 10, dropping 5 m, it lands after sqrt(2 x 5 / 10) = 1 s, 10 m out.
TEST(EffectBehaviours, FountainArcOfTwoPointsRunsToTheLanding)
{
    VnSfxFountainArc arc;
    arc.uiPointCount = 2;
    arc.fSpeed = 10.0f;
    arc.fDropHeight = 5.0f;
    arc.aPoints.assign(2, VnVector4(0, 0, 0, 0));
    arc.aNormals.assign(2, VnVector4(0, 0, 0, 0));
    arc.Compute();
    EXPECT_NEAR(arc.aPoints[1].x, 10.0f, 1e-5f);
    EXPECT_NEAR(arc.aPoints[1].y, -5.0f, 1e-5f);
    EXPECT_EQ(arc.aPoints[0].x, 0.0f);
    // The normal of the only segment is carried to the last point.
    EXPECT_EQ(arc.aNormals[1].y, arc.aNormals[0].y);
    EXPECT_GT(arc.aNormals[1].y, 0.0f);
}

// The spline's clock goes dark as soon as a strike's length has passed and stays dark through the delay.
TEST(EffectBehaviours, SplineStrikeIsDarkThroughItsDelay)
{
    VnSfxStrikeSettings s;
    s.fLength = 1.0f;
    s.fDelay = 1.0f;
    VnSfxStrikeClock clock;
    clock.BeginStrike(s);
    clock.AdvanceSpline(s, 1.05f);
    EXPECT_EQ(clock.fFade, 0.0f);
    clock.AdvanceSpline(s, 0.5f);
    EXPECT_EQ(clock.fFade, 0.0f);
}
