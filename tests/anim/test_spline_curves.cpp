// Spline curves: points added and refused, segments found at and past the
// ends, the Hermite evaluation, one smoothing pass and the closing segment
// worked out by hand, and samples of short, open and closed curves.
#include "tests/anim/test_anim_fixture.h"

#include "anim/VnSplineCurve.h"
#include "core/object/VnApplicationBase.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"

using namespace animtest;

namespace
{
std::unique_ptr<VnSplineCurve> Curve(uint32_t uiType, std::initializer_list<VnVector4> points, bool bClosed,
                                     float fTime = -1.0f)
{
    std::unique_ptr<VnSplineCurve> curve = VnSplineCurve::Create(uiType);
    curve->Reset(static_cast<uint32_t>(points.size()));
    for (const VnVector4& p : points) curve->AddPoint(p, nullptr, fTime);
    curve->Rebuild(bClosed);
    curve->Refine();
    return curve;
}

void ExpectNear(const VnVector4& expected, const VnVector4& got, const char* pcCase)
{
    EXPECT_NEAR(expected.x, got.x, 1e-5f) << pcCase;
    EXPECT_NEAR(expected.y, got.y, 1e-5f) << pcCase;
    EXPECT_NEAR(expected.z, got.z, 1e-5f) << pcCase;
}
} // namespace

TEST(SplineCurves, PointsTooCloseAreRefusedAndSegmentsAreFoundPastTheEnds)
{
    auto curve = VnSplineCurve::Create(VN_SPLINE_LINEAR);
    curve->Reset(4);
    EXPECT_EQ(1, curve->AddPoint(VnVector4(0, 0, 0), nullptr, 0.0f));
    EXPECT_EQ(1, curve->AddPoint(VnVector4(3, 0, 0), nullptr, 0.0f));
    EXPECT_EQ(0, curve->AddPoint(VnVector4(3, 0.0000005f, 0), nullptr, 0.0f));
    EXPECT_EQ(1, curve->AddPoint(VnVector4(3, 4, 0), nullptr, 0.0f));
    ASSERT_EQ(3u, curve->GetCount());
    EXPECT_FLOAT_EQ(7.0f, curve->GetTotal());
    EXPECT_FLOAT_EQ(0.0f, curve->GetPoint(2).m_fSegmentLength);

    const struct
    {
        float t;
        uint32_t uiSegment;
        VnVector4 at;
    } aCases[] = {
        {0.0f, 0, VnVector4(0, 0, 0)},    {0.2f, 0, VnVector4(1.4f, 0, 0)},
        {0.5f, 1, VnVector4(3, 0.5f, 0)}, {1.0f, 1, VnVector4(3, 4, 0)}, // the last point starts no segment
        {1.2f, 1, VnVector4(3, 5.4f, 0)},                                // the linear kind does not clamp
    };
    for (const auto& c : aCases) {
        uint32_t uiSegment = 99;
        ExpectNear(c.at, curve->PointAt(c.t, uiSegment), "linear");
        EXPECT_EQ(c.uiSegment, uiSegment) << c.t;
    }
    EXPECT_FLOAT_EQ(0.5f, curve->DistanceToFraction(3.5f));
    EXPECT_FLOAT_EQ(1.0f, curve->DistanceToFraction(7.0f));
    EXPECT_FLOAT_EQ(3.5f, curve->FractionToDistance(0.5f));
}

TEST(SplineCurves, RoundedTangentsHermitePointsAndOneSmoothingPass)
{
    auto curve = Curve(VN_SPLINE_ROUNDED, {VnVector4(0, 0, 0), VnVector4(1, 0, 0), VnVector4(2, 0, 0)}, false);
    // The open curve's end tangents split the angle with the far end: zero here.
    ExpectNear(VnVector4(0, 0, 0), curve->GetPoint(0).m_vTangent, "T0");
    ExpectNear(VnVector4(1, 0, 0), curve->GetPoint(1).m_vTangent, "T1");
    ExpectNear(VnVector4(0, 0, 0), curve->GetPoint(2).m_vTangent, "T2");
    // u = 0.5 on segment 0: 0.5 P1 + 0.125 V0 - 0.125 V1 with V1 = T1 = (1, 0, 0).
    uint32_t uiSegment = 0;
    ExpectNear(VnVector4(0.375f, 0, 0), curve->PointAt(0.25f, uiSegment), "hermite");
    // Past the end of an open cubic curve: the end point.
    ExpectNear(VnVector4(2, 0, 0), curve->PointAt(1.5f, uiSegment), "clamped");

    // One pass: T0 = start velocity (3 - 1) / 2 = 1; T1 = (1.5 + 1.5) / 2; T2
    // = end velocity from T1 as it stood: (3 - 1) / 2 = 1.
    curve->ComputeTangents();
    EXPECT_FLOAT_EQ(1.0f, curve->GetPoint(0).m_vTangent.x);
    EXPECT_FLOAT_EQ(1.5f, curve->GetPoint(1).m_vTangent.x);
    EXPECT_FLOAT_EQ(1.0f, curve->GetPoint(2).m_vTangent.x);

    // Fewer than three points: the building passes do nothing.
    auto two = Curve(VN_SPLINE_SMOOTHED, {VnVector4(0, 0, 0), VnVector4(1, 0, 0)}, true);
    ExpectNear(VnVector4(0, 0, 0), two->GetPoint(0).m_vTangent, "two points");
    EXPECT_FLOAT_EQ(1.0f, two->GetTotal()); // no closing segment either
}

TEST(SplineCurves, ClosedCurvesWrapAndATimedCurveClosesWithADistance)
{
    auto timed =
        Curve(VN_SPLINE_TIME_STEPPED, {VnVector4(0, 0, 0), VnVector4(4, 0, 0), VnVector4(4, 3, 0)}, true, 10.0f);
    EXPECT_FLOAT_EQ(10.0f, timed->GetPoint(0).m_fSegmentLength);
    EXPECT_FLOAT_EQ(10.0f, timed->GetPoint(1).m_fSegmentLength);
    EXPECT_FLOAT_EQ(5.0f, timed->GetPoint(2).m_fSegmentLength);
    EXPECT_FLOAT_EQ(25.0f, timed->GetTotal());

    auto loop = Curve(VN_SPLINE_SMOOTHED,
                      {VnVector4(0, 0, 0), VnVector4(4, 0, 0), VnVector4(4, 0, 4), VnVector4(0, 0, 4)}, true);
    uint32_t uiA = 0, uiB = 0;
    const VnVector4 a = loop->PointAt(0.25f, uiA);
    const VnVector4 b = loop->PointAt(1.25f, uiB);
    ExpectNear(a, b, "wrapped");
    EXPECT_EQ(uiA, uiB);
    // Every point of a closed curve starts a segment: the last one ends at the first.
    uint32_t uiLast = 0;
    loop->PointAt(0.9f, uiLast);
    EXPECT_EQ(3u, uiLast);
    for (float t : {0.0f, 0.1f, 0.37f, 0.5f, 0.99f}) {
        VnSplineSample sample;
        loop->Sample(sample, t, 0);
        EXPECT_TRUE(std::isfinite(sample.m_vPosition.x) && std::isfinite(sample.m_vDirection.z)) << t;
        EXPECT_NEAR(1.0f, sample.m_vDirection.Length3(), 1e-4f) << t;
    }
}

TEST(SplineCurves, SamplesPointAlongTheCurveEvenAtItsEnd)
{
    auto curve = Curve(VN_SPLINE_LINEAR, {VnVector4(0, 0, 0), VnVector4(3, 0, 0), VnVector4(3, 4, 0)}, false);
    const struct
    {
        float t;
        VnVector4 position, direction;
        uint32_t uiSegment;
    } aCases[] = {{0.2f, VnVector4(1.4f, 0, 0), VnVector4(1, 0, 0), 0},
                  {0.5f, VnVector4(3, 0.5f, 0), VnVector4(0, 1, 0), 1},
                  {1.0f, VnVector4(3, 4, 0), VnVector4(0, 1, 0), 1}}; // backwards at the end
    for (const auto& c : aCases) {
        VnSplineSample sample;
        curve->Sample(sample, c.t, 0);
        EXPECT_EQ(1u, sample.m_uiValid);
        EXPECT_EQ(c.uiSegment, sample.m_uiSegment);
        ExpectNear(c.position, sample.m_vPosition, "position");
        ExpectNear(c.direction, sample.m_vDirection, "direction");
        EXPECT_FLOAT_EQ(60.0f, sample.m_fFovX);
    }
    VnSplineSample none;
    VnSplineCurve::Create(VN_SPLINE_ROUNDED)->Sample(none, 0.5f, VN_SPLINE_SAMPLE_FRAME);
    EXPECT_EQ(0u, none.m_uiValid);
}

TEST(SplineCurves, SamplesMatchPointsFoundFromTheStartOnEveryKind)
{
    // Uneven spacing, so that segment ends fall at odd fractions; samples go on
    // from the point's scan for their look-ahead and must give what a scan from
    // the start gives, bit for bit, wrapped laps and the very end included.
    const float aT[] = {0.0f, 0.05f, 0.2f, 0.3333f, 0.5f, 0.75f, 0.9f, 0.998f, 0.9999f, 1.0f, 1.25f, 2.5f};
    for (uint32_t uiType : {VN_SPLINE_LINEAR, VN_SPLINE_ROUNDED, VN_SPLINE_SMOOTHED, VN_SPLINE_TIME_STEPPED})
        for (bool bClosed : {false, true}) {
            auto curve = Curve(uiType,
                               {VnVector4(0, 0, 0), VnVector4(1, 0, 0), VnVector4(4, 1, 0), VnVector4(4.5f, 3, 1),
                                VnVector4(2, 6, 2), VnVector4(-1, 5, 0)},
                               bClosed, uiType == VN_SPLINE_TIME_STEPPED ? 0.5f : -1.0f);
            const float c = curve->DistanceToFraction(0.01f);
            for (float t : aT) {
                VnSplineSample sample;
                curve->Sample(sample, t, VN_SPLINE_SAMPLE_FRAME);
                uint32_t uiSegment = 0;
                const VnVector4 p = curve->PointAt(t, uiSegment);
                EXPECT_EQ(p.x, sample.m_vPosition.x) << uiType << bClosed << " " << t;
                EXPECT_EQ(p.y, sample.m_vPosition.y) << uiType << bClosed << " " << t;
                EXPECT_EQ(uiSegment, sample.m_uiSegment) << uiType << bClosed << " " << t;
                if (t + c <= 1.0f) {
                    uint32_t uiAhead = 0;
                    VnVector4 d = curve->PointAt(t + c, uiAhead) - p;
                    d = d * (1.0f / std::sqrt(d.LengthSq3()));
                    EXPECT_EQ(d.x, sample.m_vDirection.x) << uiType << bClosed << " " << t;
                    EXPECT_EQ(d.z, sample.m_vDirection.z) << uiType << bClosed << " " << t;
                }
            }
        }
}

namespace
{
class SplineElements : public AnimTest
{};
} // namespace

TEST_F(SplineElements, WayPointsGiveFramesAndFieldsOfViewToSamples)
{
    // Way points facing +Z and +X (a quarter turn about Y), fields of view 40 and 80.
    VnTNodeRef<VnSgTransformNode> a(new VnSgTransformNode());
    VnTNodeRef<VnSgTransformNode> b(new VnSgTransformNode());
    VnTNodeRef<VnSgTransformNode> c(new VnSgTransformNode());
    VnMatrix44& turn = *b->GetLocalMatrixForEdit();
    turn.vRowX = VnVector4(0, 0, -1, 0);
    turn.vRowZ = VnVector4(1, 0, 0, 0);
    *c->GetLocalMatrixForEdit() = turn;
    auto curve = VnSplineCurve::Create(VN_SPLINE_LINEAR);
    curve->Reset(3);
    curve->AddPoint(VnVector4(0, 0, 0), a, 0.0f, 40.0f, 30.0f);
    // A single point: the sample is that point with its way point's frame.
    VnSplineSample single;
    curve->Sample(single, 0.7f, VN_SPLINE_SAMPLE_FRAME);
    EXPECT_EQ(1u, single.m_uiValid);
    EXPECT_FLOAT_EQ(40.0f, single.m_fFovX);
    ExpectNear(VnVector4(0, 0, 1), single.m_vDirection, "single");
    curve->AddPoint(VnVector4(2, 0, 0), b, 0.0f, 80.0f, 50.0f);
    curve->AddPoint(VnVector4(4, 0, 0), c, 0.0f, 80.0f, 50.0f);
    curve->Rebuild(false);
    EXPECT_EQ(c.Get(), curve->GetLastElement());
    VnSplineSample half;
    curve->Sample(half, 0.25f, VN_SPLINE_SAMPLE_FRAME); // halfway along the first segment
    EXPECT_FLOAT_EQ(60.0f, half.m_fFovX);
    EXPECT_FLOAT_EQ(40.0f, half.m_fFovY);
    // Halfway between no turn and a quarter turn: an eighth of a turn about Y.
    EXPECT_NEAR(kS, half.m_frame.vRowZ.x, 1e-5f);
    EXPECT_NEAR(kS, half.m_frame.vRowZ.z, 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, half.m_frame.vTran.x); // only the rotation rows are written
}

TEST(SplineJoints, ADistanceExactlyAtAJointEndsTheSegmentBeforeIt)
{
    // Segments of 2 and 6: the joint lies at 2 of 8, a quarter (both exact in binary).
    auto curve = Curve(VN_SPLINE_LINEAR, {VnVector4(0, 0, 0), VnVector4(2, 0, 0), VnVector4(2, 6, 0)}, false);
    ASSERT_EQ(8.0f, curve->GetTotal());
    const struct
    {
        float t;
        uint32_t uiSegment;
        float u;
    } cases[] = {
        {0.125f, 0, 0.5f},        // 1 of 2
        {0.25f, 0, 1.0f},         // the joint: the end of segment 0 (a patrol pauses when the segment changes)
        {0.375f, 1, 1.0f / 6.0f}, // 1 of 6 past the joint
    };
    for (const auto& c : cases) {
        uint32_t uiSegment = 99;
        float u = -1.0f;
        curve->FindSegment(c.t, uiSegment, u);
        EXPECT_EQ(uiSegment, c.uiSegment) << c.t;
        EXPECT_FLOAT_EQ(u, c.u) << c.t;
    }
}

TEST(SplineJoints, ATimedPointOfTimeZeroTakesNoTimeAndOnlyANegativeTimeStandsForTheDistance)
{
    struct Case
    {
        float m_fTime;
        float m_fSegment; // the first segment's length, 4 apart
    };
    const Case cases[] = {{0.0f, 0.0f}, {-1.0f, 4.0f}, {2.5f, 2.5f}};
    for (const Case& c : cases) {
        auto curve = VnSplineCurve::Create(VN_SPLINE_TIME_STEPPED);
        curve->Reset(2);
        ASSERT_EQ(1, curve->AddTimedPoint(VnVector4(0, 0, 0), nullptr, 7.0f, 0.0f, 0.0f)) << c.m_fTime;
        ASSERT_EQ(1, curve->AddTimedPoint(VnVector4(4, 0, 0), nullptr, c.m_fTime, 0.0f, 0.0f)) << c.m_fTime;
        EXPECT_EQ(curve->GetPoint(0).m_fSegmentLength, c.m_fSegment) << c.m_fTime;
        EXPECT_EQ(curve->GetTotal(), c.m_fSegment) << c.m_fTime;
    }
}

// The debug drawing moves its marker a thousandth along the curve each time and
// gives the user test camera a frame there: Z along the curve, X = up x Z,
// Y = Z x X, at the marker's position.
TEST(SplineDebugDraw, TheUserTestCameraRidesAlongWithTheMarker)
{
    VnCameraManager cameras;
    ASSERT_EQ(1, cameras.OnInit()); // the default cameras, the user test camera among them
    VnManagerBase* pSaved = VnCameraManager::ms_pInstance;
    VnCameraManager::ms_pInstance = &cameras;
    VnSgCameraNode* pTest = cameras.GetUserTestCamera();
    ASSERT_NE(nullptr, pTest);
    pTest->ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    // 30 units along +X: the marker at 0.001 and 0.002 of it is at x = 0.03 and 0.06.
    auto curve = Curve(VN_SPLINE_LINEAR,
                       {VnVector4(0, 0, 0), VnVector4(10, 0, 0), VnVector4(20, 0, 0), VnVector4(30, 0, 0)}, false);
    const float afX[] = {0.03f, 0.06f};
    for (float fX : afX) {
        curve->DebugDraw(0xFFFFFFFFu);
        const VnMatrix44& local = *pTest->GetLocalMatrix();
        const VnMatrix44& world = pTest->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
        for (const VnMatrix44* pM : {&local, &world}) {
            ExpectNear(VnVector4(0, 0, -1), pM->vRowX, "X row");
            ExpectNear(VnVector4(0, 1, 0), pM->vRowY, "Y row");
            ExpectNear(VnVector4(1, 0, 0), pM->vRowZ, "Z row");
            ExpectNear(VnVector4(fX, 0, 0), pM->vTran, "position");
            EXPECT_FLOAT_EQ(1.0f, pM->vTran.w);
        }
    }
    EXPECT_NE(0u, pTest->GetExtFlags() & VN_EF_TRANSFORM_CHANGED);
    VnCameraManager::ms_pInstance = pSaved;
}
