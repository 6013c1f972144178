// The tracers: the ring of samples, the ribbon's edges worked by hand for
// samples along -X seen from above, the alpha and width profiles, the spline
// tracer's curve and colour multipliers, and the held point count.
#include <gtest/gtest.h>

#include "core/object/VnNodeRef.h"
#include "effects/world/VnSgSfxTracer.h"
#include "platform/application/VnClockManager.h"
#include "tests/effects/world/test_made_instance.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/engine/VnTestStandInClock.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
VnVector4 X(float x) { return VnVector4(x, 0.0f, 0.0f, 0.0f); }

void ExpectAt(const VnVector4& v, float x, float y, float z, int iLine)
{
    EXPECT_NEAR(x, v.x, 1e-5f) << "line " << iLine;
    EXPECT_NEAR(y, v.y, 1e-5f) << "line " << iLine;
    EXPECT_NEAR(z, v.z, 1e-5f) << "line " << iLine;
}

template <typename Def, typename Node>
struct Tracer : VnTestDefinedNode<Def, Node>
{
    explicit Tracer(uint32_t n)
    {
        this->def->NumPoints = n;
        this->node->OnInit();
    }
};
using Plain = Tracer<VnDefSfxTracer, VnSgSfxTracer>;
using Spline = Tracer<VnDefSfxSplineTracer, VnSgSfxSplineTracer>;
const VnVector4 kUnit(1.0f, 1.0f, 1.0f, 0.0f);
} // namespace

TEST(Tracer, SamplesIntoARingNewestFirstEveryHistStep)
{
    Plain t(4);
    // The head starts at slot 1 and moves back: samples land in slots 0, 3, 2.
    for (int i = 1; i <= 3; ++i) t.node->Sample(X(static_cast<float>(i)));
    EXPECT_EQ(2u, t.node->m_uiHead);
    EXPECT_EQ(3.0f, t.node->GetSample(0).x);
    EXPECT_EQ(2.0f, t.node->GetSample(1).x);
    EXPECT_EQ(1.0f, t.node->GetSample(2).x);
    // 0.04 s between samples at 1/60 s a call: calls 1, 3 and 5 sample.
    Plain s(8);
    s.def->HistStep = 0.04f;
    const uint32_t auiHead[] = {0, 0, 7, 7, 6};
    for (uint32_t i = 0; i < 5; ++i) {
        s.node->Sample(X(static_cast<float>(i)));
        EXPECT_EQ(auiHead[i], s.node->m_uiHead) << i;
    }
    // 1/30 s between samples, two calls exactly: the timer reaches 0 at calls 2, 4 and 6, and a sample is due
    // there, so calls 1, 2, 4 sample (after the first, every second call).
    Plain even(8);
    even.def->HistStep = 1.0f / 30.0f;
    const uint32_t auiEvenHead[] = {0, 7, 7, 6, 6};
    for (uint32_t i = 0; i < 5; ++i) {
        even.node->Sample(X(static_cast<float>(i)));
        EXPECT_EQ(auiEvenHead[i], even.node->m_uiHead) << i;
    }
    // A ring made smaller keeps its head inside it: two samples into four slots leave the head at 3; made
    // two slots long the head is 3 mod 2 = 1, and the next sample lands in slot 0.
    Plain shrink(4);
    shrink.node->Sample(X(1.0f));
    shrink.node->Sample(X(2.0f));
    ASSERT_EQ(3u, shrink.node->m_uiHead);
    shrink.def->NumPoints = 2;
    shrink.node->AllocateHistory();
    EXPECT_EQ(1u, shrink.node->m_uiHead);
    shrink.node->Sample(X(7.0f));
    EXPECT_EQ(0u, shrink.node->m_uiHead);
    EXPECT_EQ(7.0f, shrink.node->GetSample(0).x);
    // Nothing held: nothing sampled, nothing built.
    Plain none(0);
    none.node->Sample(X(1.0f));
    EXPECT_FALSE(none.node->BuildRibbon(X(0.0f), X(0.0f), kUnit));
    Plain one(1);
    EXPECT_FALSE(one.node->BuildRibbon(X(0.0f), X(0.0f), kUnit));
}

TEST(Tracer, RibbonEdgesFaceTheEyeAndTheOldestSampleIsNotDrawn)
{
    Plain t(3);
    for (float x : {-3.0f, -2.0f, -1.0f}) t.node->Sample(X(x));
    const VnVector4 eye(-1.0f, 10.0f, 0.0f, 0.0f);
    ASSERT_TRUE(t.node->BuildRibbon(X(0.0f), eye, kUnit));
    ExpectAt(t.node->m_aPlus[0], 0.0f, 0.0f, -1.0f, __LINE__);
    ExpectAt(t.node->m_aMinus[0], 0.0f, 0.0f, 1.0f, __LINE__);
    ExpectAt(t.node->m_aPlus[1], -1.0f, 0.0f, -1.0f, __LINE__);
    ExpectAt(t.node->m_aPlus[2], -2.0f, 0.0f, -1.0f, __LINE__);
    ExpectAt(t.node->m_aMinus[2], -2.0f, 0.0f, 1.0f, __LINE__);
    // A bend at the second sample: from (-1, 0, 0) along -X to (-2, 0, 0), then along -Z. There the side of the
    // older leg, normalise((0, 0, -1) x normalise(E - C)) = (0.995037, -0.0995037, 0), and of the newer,
    // (0, 0, -1), meet half way: (0.703598, -0.0703598, -0.707107) from the corner.
    Plain bend(4);
    for (const VnVector4& v : {VnVector4(-2.0f, 0.0f, -2.0f, 0.0f), VnVector4(-2.0f, 0.0f, -1.0f, 0.0f),
                               VnVector4(-2.0f, 0.0f, 0.0f, 0.0f), VnVector4(-1.0f, 0.0f, 0.0f, 0.0f)})
        bend.node->Sample(v);
    ASSERT_TRUE(bend.node->BuildRibbon(X(0.0f), eye, kUnit));
    ExpectAt(bend.node->m_aPlus[2], -1.296402f, -0.0703598f, -0.707107f, __LINE__);
    ExpectAt(bend.node->m_aMinus[2], -2.703598f, 0.0703598f, 0.707107f, __LINE__);
    // Twice the world scale on Z doubles the width.
    ASSERT_TRUE(t.node->BuildRibbon(X(0.0f), eye, VnVector4(1.0f, 1.0f, 2.0f, 0.0f)));
    ExpectAt(t.node->m_aPlus[0], 0.0f, 0.0f, -2.0f, __LINE__);
    // Tapering with thickness 3 over four points: full, full, 2/3, 1/3 (not 0).
    Plain w(4);
    w.def->m_fThickness = 3.0f;
    w.def->m_uiScaleMode = 1;
    for (float x : {-4.0f, -3.0f, -2.0f, -1.0f}) w.node->Sample(X(x));
    ASSERT_TRUE(w.node->BuildRibbon(X(0.0f), eye, kUnit));
    const float afHalf[] = {3.0f, 3.0f, 2.0f, 1.0f};
    for (uint32_t j = 0; j < 4; ++j) {
        ExpectAt(w.node->m_aPlus[j], -static_cast<float>(j), 0.0f, -afHalf[j], __LINE__);
        ExpectAt(w.node->m_aMinus[j], -static_cast<float>(j), 0.0f, afHalf[j], __LINE__);
    }
    // Swelling: zero width at both ends of the head.
    w.def->m_uiScaleMode = 2;
    ASSERT_TRUE(w.node->BuildRibbon(X(0.0f), eye, kUnit));
    ExpectAt(w.node->m_aPlus[0], 0.0f, 0.0f, 0.0f, __LINE__);
    ExpectAt(w.node->m_aMinus[1], -1.0f, 0.0f, 0.0f, __LINE__);
}

// A tracer of two points is its head at the node and its tail at the oldest sample: samples at x -1 (newest)
// and -2 seen from (-1, 10, 0), both sides along z, 1 wide. Each scale mode narrows its own ends: 0 neither,
// 1 the tail, 2 both, 3 the head.
TEST(Tracer, ATwoPointRibbonNarrowsTheEndsItsScaleModeNames)
{
    const struct
    {
        uint32_t uiMode;
        float fHead, fTail; // half widths
    } rows[] = {{0, 1.0f, 1.0f}, {1, 1.0f, 0.0f}, {2, 0.0f, 0.0f}, {3, 0.0f, 1.0f}};
    for (const auto& r : rows) {
        Plain t(2);
        t.def->m_uiScaleMode = r.uiMode;
        for (float x : {-2.0f, -1.0f}) t.node->Sample(X(x));
        ASSERT_TRUE(t.node->BuildRibbon(X(0.0f), VnVector4(-1.0f, 10.0f, 0.0f, 0.0f), kUnit)) << r.uiMode;
        SCOPED_TRACE(r.uiMode);
        ExpectAt(t.node->m_aPlus[0], 0.0f, 0.0f, -r.fHead, __LINE__);
        ExpectAt(t.node->m_aMinus[0], 0.0f, 0.0f, r.fHead, __LINE__);
        ExpectAt(t.node->m_aPlus[1], -2.0f, 0.0f, -r.fTail, __LINE__);
        ExpectAt(t.node->m_aMinus[1], -2.0f, 0.0f, r.fTail, __LINE__);
    }
}

TEST(Tracer, ProfilesAndColours)
{
    Plain t(16);
    t.def->Col = 0xFFFF0000u;
    t.def->m_uiAlphaMode = 1;
    t.node->Fill(X(5.0f));
    EXPECT_EQ(0x80FF0000u, t.node->m_aColours[0]);
    EXPECT_EQ(0x08FF0000u, t.node->m_aColours[15]);
    EXPECT_EQ(5.0f, t.node->GetSample(7).x);
    // Hump: 0 at the first point, full at the middle; fade-in; unknown modes as 0.
    EXPECT_EQ(0u, VnTracer::Alpha(2, 0, 16, 128, 77));
    EXPECT_EQ(128u, VnTracer::Alpha(2, 8, 16, 128, 77));
    EXPECT_EQ(64u, VnTracer::Alpha(3, 8, 16, 128, 77));
    EXPECT_EQ(77u, VnTracer::Alpha(9, 8, 16, 128, 77));
    EXPECT_FLOAT_EQ(0.25f, VnTracer::Width(3, 0.25f));
    EXPECT_FLOAT_EQ(1.0f, VnTracer::Width(7, 0.25f));
    // More points than one draw holds: held at 1499, and said; exactly 1499 is taken without a word.
    VnTestLogCapture log;
    Plain big(5000);
    EXPECT_EQ(1499u, big.node->m_aHistory.size());
    EXPECT_TRUE(log.Contains("NumPoints is above 1499"));
    log.Clear();
    Plain exact(VN_TRACER_MAX_POINTS);
    EXPECT_EQ(1499u, exact.node->m_aHistory.size());
    EXPECT_FALSE(log.Contains("above 1499"));
    big.def->NumPoints = VN_TRACER_MAX_POINTS;
    big.node->AllocateHistory();
    EXPECT_EQ(1499u, big.node->m_aHistory.size());
    EXPECT_EQ(1500u, big.node->m_aPlus.size());
}

TEST(SplineTracer, CurveFromTheNodeThroughTheLastThreeSamples)
{
    Spline t(3);
    for (float x : {3.0f, 2.0f, 1.0f}) t.node->Sample(VnVector4(0.0f, 0.0f, x, 0.0f));
    const VnVector4 eye(10.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(t.node->BuildRibbon(X(0.0f), eye, kUnit));
    // B(0.5) of z 0, 1, 2, 3: 0.375 + 0.75 + 0.375 = 1.5.
    ExpectAt(t.node->m_aCurve[0], 0.0f, 0.0f, 0.0f, __LINE__);
    ExpectAt(t.node->m_aCurve[1], 0.0f, 0.0f, 1.5f, __LINE__);
    ExpectAt(t.node->m_aCurve[2], 0.0f, 0.0f, 3.0f, __LINE__);
    // The middle point's sides straddle the curve, one on each side, apart.
    const VnVector4 mid = (t.node->m_aPlus[1] + t.node->m_aMinus[1]) * 0.5f;
    ExpectAt(mid, 0.0f, 0.0f, 1.5f, __LINE__);
    EXPECT_GT((t.node->m_aPlus[1] - t.node->m_aMinus[1]).Length3(), 0.0f);
    // Length multiplier 0: the ribbon collapses onto the node.
    t.node->LengthMultipler = 0.0f;
    ASSERT_TRUE(t.node->BuildRibbon(X(0.0f), eye, kUnit));
    ExpectAt(t.node->m_aCurve[2], 0.0f, 0.0f, 0.0f, __LINE__);
    // Products are held to 0..255, not wrapped: red 200 x 2 = 400 -> 255 (not 144), green 200 x 1.5 = 300 -> 255,
    // blue 0x40 x -1 -> 0, alpha 200 x 0.5 = 100 (0x64); alpha 0 draws nothing.
    t.node->m_aColours[1] = 0xC8C80000u;
    t.node->ColourMul = VnVector4(2.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(0xC8FF0000u, t.node->MultipliedColour(1));
    t.node->m_aColours[1] = 0xC8C8C840u;
    t.node->ColourMul = VnVector4(2.0f, 1.5f, -1.0f, 0.5f);
    EXPECT_EQ(0x64FFFF00u, t.node->MultipliedColour(1));
    t.node->ColourMul.w = 0.0f;
    EXPECT_FALSE(t.node->BuildRibbon(X(0.0f), eye, kUnit));
}

// Off the axis, 2 m up: the curve from the node (0, 2, 0) through the samples (0, 2, 1), (0, 2, 2), (0, 2, 3)
// runs along +z; seen from (10, 2, 0) each side is normalise(+z x (E - point)) = +y, 0.5 m (the thickness) at
// the ends and, the curve being straight, at the mitred middle too.
TEST(SplineTracer, TheRibbonStandsAcrossTheCurveAsSeenFromTheEye)
{
    Spline t(3);
    t.def->m_fThickness = 0.5f;
    t.def->m_uiScaleMode = 0;
    for (float z : {3.0f, 2.0f, 1.0f}) t.node->Sample(VnVector4(0.0f, 2.0f, z, 0.0f));
    ASSERT_TRUE(t.node->BuildRibbon(VnVector4(0.0f, 2.0f, 0.0f, 0.0f), VnVector4(10.0f, 2.0f, 0.0f, 0.0f), kUnit));
    const float afZ[3] = {0.0f, 1.5f, 3.0f};
    for (uint32_t j = 0; j < 3; ++j) {
        ExpectAt(t.node->m_aCurve[j], 0.0f, 2.0f, afZ[j], __LINE__);
        ExpectAt(t.node->m_aPlus[j], 0.0f, 2.5f, afZ[j], __LINE__);
        ExpectAt(t.node->m_aMinus[j], 0.0f, 1.5f, afZ[j], __LINE__);
    }
}

namespace
{
void PlaceAt(VnSgTransformNode& node, float x, float y, float z)
{
    for (uint32_t b = 0; b < 2; ++b) {
        VnMatrix44& m = node.GetWorldMatrixForWrite(b);
        m = VnMatrix44::MakeIdentity();
        m.vTran.Set(x, y, z, 1.0f);
    }
}
} // namespace

// After a reset the ring starts collapsed at the node: every point at its world place, each colour Col with the
// alpha of its profile, for the tracer out of 128 and for the spline tracer out of Col's own alpha (fading out
// over four points: 128, 96, 64, 32 and 192, 144, 96, 48); the update then samples the node's world place; a reset
// empties the ring, so that nothing is sampled or drawn until the next fill.
TEST(Tracer, AfterAResetTheRingStartsAtTheNodeAndUpdatesSampleItsPlace)
{
    Plain t(4);
    t.def->Col = 0xC0112233u;
    t.def->m_uiAlphaMode = 1;
    PlaceAt(*t.node, 3.0f, 4.0f, 5.0f);
    t.node->PostReset();
    const uint32_t auiAlpha[4] = {128, 96, 64, 32};
    for (uint32_t i = 0; i < 4; ++i) {
        ExpectAt(t.node->m_aHistory[i], 3.0f, 4.0f, 5.0f, __LINE__);
        EXPECT_EQ(t.node->m_aColours[i], (auiAlpha[i] << 24) | 0x112233u) << i;
    }
    PlaceAt(*t.node, 6.0f, 4.0f, 5.0f);
    t.node->Update();
    ExpectAt(t.node->GetSample(0), 6.0f, 4.0f, 5.0f, __LINE__);
    ExpectAt(t.node->GetSample(1), 3.0f, 4.0f, 5.0f, __LINE__);
    // Mode 0: Col's own alpha everywhere.
    t.def->m_uiAlphaMode = 0;
    t.node->PostReset();
    EXPECT_EQ(t.node->m_aColours[3], 0xC0112233u);
    EXPECT_EQ(t.node->Reset(), 1);
    EXPECT_TRUE(t.node->m_aHistory.empty());
    t.node->Update();
    EXPECT_TRUE(t.node->m_aHistory.empty());
    // The next fill sizes the ring again.
    t.node->PostReset();
    EXPECT_EQ(t.node->m_aHistory.size(), 4u);

    Spline s(4);
    s.def->Col = 0xC0112233u;
    s.def->m_uiAlphaMode = 1;
    PlaceAt(*s.node, 1.0f, 2.0f, 3.0f);
    s.node->PostReset();
    const uint32_t auiSpline[4] = {192, 144, 96, 48};
    for (uint32_t i = 0; i < 4; ++i) {
        ExpectAt(s.node->m_aCurve[i], 1.0f, 2.0f, 3.0f, __LINE__);
        EXPECT_EQ(s.node->m_aColours[i], (auiSpline[i] << 24) | 0x112233u) << i;
    }
    // The spline tracer's update: the first sample puts P1 to P3 at the node.
    PlaceAt(*s.node, 0.0f, 0.0f, 7.0f);
    s.node->Update();
    ExpectAt(s.node->m_aP[1], 0.0f, 0.0f, 7.0f, __LINE__);
    ExpectAt(s.node->m_aP[3], 0.0f, 0.0f, 7.0f, __LINE__);
    EXPECT_EQ(s.node->Reset(), 1);
    EXPECT_TRUE(s.node->m_aCurve.empty());
}

// The spline tracer's definition makes a spline tracer of itself, named as asked.
TEST(SplineTracer, TheDefinitionMakesASplineTracerOfItself)
{
    ASSERT_NO_FATAL_FAILURE((VnTestMakesItself<VnSgSfxSplineTracer, VnDefSfxSplineTracer>("trail")));
}

// While the game's clock is paused the tracer takes no sample: its head stays where the last one left it.
TEST(Tracer, APausedClockTakesNoSample)
{
    VnTestStandInClock clock;
    Plain t(4);
    t.node->Update();
    EXPECT_EQ(0u, t.node->m_uiHead);
    ASSERT_TRUE(clock.Pause());
    t.node->Update();
    t.node->Update();
    EXPECT_EQ(0u, t.node->m_uiHead);
}
