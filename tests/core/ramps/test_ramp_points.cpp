// Point ramps: the point list operations, the linear, Bezier and
// four-component shapes, and their points in XML, damaged input included.
#include <cmath>
#include <limits>
#include <vector>

#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "tests/core/ramps/test_ramp_fixture.h"

using namespace vnramptest;

namespace
{
// Returns the x values in stored index order. Comparing the whole vector checks the count, the
// order and each value at once, so a point sorted into the wrong place fails as surely as a wrong
// number. Ys does the same for y, and tests call both to show that the pairs stayed together.
std::vector<float> Xs(const VnRampBaseMultiPointBase& ramp)
{
    std::vector<float> out;
    for (uint32_t i = 0; i < ramp.GetPointCount(); ++i) out.push_back(ramp.GetPoint(i).x);
    return out;
}
std::vector<float> Ys(const VnRampBaseMultiPointBase& ramp)
{
    std::vector<float> out;
    for (uint32_t i = 0; i < ramp.GetPointCount(); ++i) out.push_back(ramp.GetPoint(i).y);
    return out;
}

// The text read as a document, which must load, and the ramp read from its root.
::testing::AssertionResult ReadFromText(const char* pcText, VnNodeBase& rRamp)
{
    // The second argument is the name given to the text, as a file name would be.
    VnStringStream in(VnString(pcText), "ramp.vvw");
    VnXmlDocument document;
    // Returning here leaves the ramp untouched. The caller's ASSERT_TRUE then prints the text that
    // failed to load instead of a series of wrong point values.
    if (document.Load(&in) != 1) return ::testing::AssertionFailure() << "the document did not load: " << pcText;
    rRamp.ReadAttributes(&document.GetRoot());
    return ::testing::AssertionSuccess();
}
} // namespace

// VnBernstein(n, i, t) is checked against C(n, i) t^i (1 - t)^(n - i), the weight of control point
// i in a curve of degree n. The Bezier ramps hold at most ten points, so 9 is the highest degree
// they need.
TEST_F(RampTest, FactorialAndBernstein)
{
    EXPECT_EQ(1, VnFactorial(0));
    EXPECT_EQ(1, VnFactorial(1));
    // 9! is the largest factorial a ten-point curve asks for.
    EXPECT_EQ(362880, VnFactorial(9));
    // A negative argument gives the factorial of its magnitude: 3! = 6.
    EXPECT_EQ(6, VnFactorial(-3));
    // 3 choose 1 is 3, so 3 x 0.5 x 0.25 = 0.375.
    EXPECT_FLOAT_EQ(0.375f, VnBernstein(3, 1, 0.5f));
    // At t = 0 the first weight contains 0^0, which has to count as 1. Otherwise a curve would not
    // start at its first control point. The (9, 9, 1) case below is the same rule for (1 - t)^0 at
    // the other end.
    EXPECT_FLOAT_EQ(1.0f, VnBernstein(2, 0, 0.0f));
    EXPECT_FLOAT_EQ(0.0f, VnBernstein(2, 1, 0.0f));
    EXPECT_FLOAT_EQ(1.0f, VnBernstein(9, 9, 1.0f));
    EXPECT_FLOAT_EQ(126.0f / 512.0f, VnBernstein(9, 4, 0.5f)); // 9 choose 4 = 126, over 2^9
}

// Curve gives the bare shape, while Evaluate also maps it onto the output range. With the default
// settings used here both give the same numbers.
TEST_F(RampTest, LinearPointRampInterpolatesAndHoldsItsEnds)
{
    VnTNodeRef<VnDefRampMultiPointLinear> ramp = MakeRamp<VnDefRampMultiPointLinear>();
    EXPECT_EQ(1u, ramp->m_uiValueKind);
    EXPECT_FLOAT_EQ(0.0f, ramp->Curve(0.5f)); // no points
    ramp->AddPoint(0.4f, 0.7f);
    EXPECT_FLOAT_EQ(0.7f, ramp->Curve(0.9f)); // one point

    VnTNodeRef<VnDefRampMultiPointLinear> peak = MakeRamp<VnDefRampMultiPointLinear>();
    // AddPoint returns the new point count. The middle point is added last on purpose: it has to
    // be sorted between the other two for 0.5 to read as the peak.
    EXPECT_EQ(1u, peak->AddPoint(0.0f, 0.0f));
    EXPECT_EQ(2u, peak->AddPoint(1.0f, 0.0f));
    EXPECT_EQ(3u, peak->AddPoint(0.5f, 1.0f));
    EXPECT_FLOAT_EQ(1.0f, peak->Evaluate(0.5f, 0, 0));
    EXPECT_FLOAT_EQ(0.5f, peak->Evaluate(0.25f, 0, 0));
    EXPECT_FLOAT_EQ(0.5f, peak->Evaluate(0.75f, 0, 0));

    VnTNodeRef<VnDefRampMultiPointLinear> slope = MakeRamp<VnDefRampMultiPointLinear>();
    // Added from right to left, so the results below also depend on the sorting.
    slope->AddPoint(0.8f, 0.9f);
    slope->AddPoint(0.2f, 0.3f);
    const struct
    {
        // Between the points the value is linear: 0.5 is halfway from 0.2 to 0.8, which gives 0.3
        // + 0.5 x 0.6 = 0.6. Before the first point and after the last the nearest end's y is
        // held, and 3.0, beyond the unit range, also ends at 0.9.
        float fT, fExpected;
    } aCases[] = {{0.0f, 0.3f}, {0.1f, 0.3f}, {0.2f, 0.3f}, {0.5f, 0.6f}, {0.8f, 0.9f}, {1.0f, 0.9f}, {3.0f, 0.9f}};
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.fT);
        // The interpolation divides by the distance between two points, so a small rounding error
        // is allowed.
        EXPECT_NEAR(c.fExpected, slope->Curve(c.fT), 1e-6f);
    }
    // The input is wrapped: with PostInf 1, 1.5 reads as 0.5.
    slope->m_uiPostInf = 1;
    EXPECT_NEAR(0.6f, slope->Curve(1.5f), 1e-6f);
}

// AddPoint answers 0 for a refused x and the new count otherwise, so 0 can only mean refusal here.
// Equal x values are moved apart rather than refused.
TEST_F(RampTest, AddPointRefusesOutsideTheUnitRangeAndSeparatesEqualX)
{
    VnTNodeRef<VnDefRampMultiPointLinear> ramp = MakeRamp<VnDefRampMultiPointLinear>();
    EXPECT_EQ(0u, ramp->AddPoint(-0.001f, 1.0f));
    EXPECT_EQ(0u, ramp->AddPoint(1.001f, 1.0f));
    // Every comparison with NaN is false, so a range check has to be phrased so that a failed
    // comparison refuses the point. Testing only for x below 0 or above 1 would let NaN into the
    // sorted list.
    EXPECT_EQ(0u, ramp->AddPoint(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    EXPECT_EQ(0u, ramp->GetPointCount());
    EXPECT_EQ(1u, ramp->AddPoint(0.0f, 0.0f));
    EXPECT_EQ(2u, ramp->AddPoint(1.0f, 0.0f));
    EXPECT_EQ(3u, ramp->AddPoint(0.5f, 1.0f));
    // A second x of 0.5 goes halfway to the next point.
    EXPECT_EQ(4u, ramp->AddPoint(0.5f, 0.2f));
    // The new x is (0.5 + 1.0) / 2 = 0.75. The point already at 0.5 keeps its place and the
    // newcomer goes after it, which the y values 1.0 and 0.2 confirm.
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 0.75f, 1.0f}), Xs(*ramp));
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 0.2f, 0.0f}), Ys(*ramp));
    // x equal to the last point's is kept as it is.
    EXPECT_EQ(5u, ramp->AddPoint(1.0f, 0.4f));
    // Index 4 is the newcomer: it follows the point it equals, and with no next point there is no
    // gap to halve.
    EXPECT_FLOAT_EQ(1.0f, ramp->GetPoint(4).x);
}

// Removal fills the gap with the last point instead of shifting the rest, so it can leave the list
// out of x order. SortPoints restores the order, and returns 1 when it had to move something and 0
// when the list was already sorted.
TEST_F(RampTest, RemovePointMovesTheLastPointIntoTheGap)
{
    VnTNodeRef<VnDefRampMultiPointLinear> ramp = MakeRamp<VnDefRampMultiPointLinear>();
    ramp->AddPoint(0.0f, 0.1f);
    ramp->AddPoint(0.5f, 0.2f);
    ramp->AddPoint(1.0f, 0.3f);
    ramp->RemovePoint(0);
    // Of 0, 0.5 and 1 the first is removed and 1 takes slot 0, so the list is now descending.
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f}), Xs(*ramp));
    ramp->RemovePoint(2); // beyond the count: ignored
    EXPECT_EQ(2u, ramp->GetPointCount());
    EXPECT_EQ(1, ramp->SortPoints());
    EXPECT_EQ((std::vector<float>{0.5f, 1.0f}), Xs(*ramp));
    EXPECT_EQ(0, ramp->SortPoints());
    // Taking the higher index first keeps index 0 valid for the second call.
    ramp->RemovePoint(1);
    ramp->RemovePoint(0);
    EXPECT_EQ(0u, ramp->GetPointCount());
}

// SetPointX may move a point only strictly between its neighbours, so it can never reorder the
// list. The two end points are first clamped to the unit range and then held to the same rule.
TEST_F(RampTest, SetPointKeepsTheOrderAndClampsWhenAsked)
{
    VnTNodeRef<VnDefRampMultiPointLinear> ramp = MakeRamp<VnDefRampMultiPointLinear>();
    ramp->AddPoint(0.2f, 0.0f);
    ramp->AddPoint(0.5f, 0.0f);
    ramp->AddPoint(0.8f, 0.0f);
    // The rows run in order on one ramp, and each starts from what the earlier rows left. A
    // refused row therefore expects the x that was there before: 0.6 for the middle point after
    // the first row, 0 for the first point and 1 for the last once they were clamped.
    const struct
    {
        const char* pcWhat;
        uint32_t uiIndex;
        float fX;
        float fExpectedX;
    } aCases[] = {
        {"inside its neighbours", 1, 0.6f, 0.6f},           {"onto the next point: refused", 1, 0.8f, 0.6f},
        {"past the next point: refused", 1, 0.9f, 0.6f},    {"past the previous point: refused", 1, 0.1f, 0.6f},
        {"first point below 0 is clamped", 0, -5.0f, 0.0f}, {"first point past the next: refused", 0, 0.7f, 0.0f},
        {"last point above 1 is clamped", 2, 7.0f, 1.0f},   {"last point below the previous: refused", 2, 0.5f, 1.0f},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pcWhat);
        ramp->SetPointX(c.uiIndex, c.fX);
        EXPECT_FLOAT_EQ(c.fExpectedX, ramp->GetPoint(c.uiIndex).x);
    }
    ramp->SetPointX(3, 0.3f); // beyond the count: nothing
    // Checks all three points together, so a refused call that disturbed a neighbour would show up
    // here.
    EXPECT_EQ((std::vector<float>{0.0f, 0.6f, 1.0f}), Xs(*ramp));

    // The last argument decides whether y is clamped to the range 0 to 1. With 0 the value 1.5 is
    // stored as given, and with 1 the same call stores 1.
    ramp->SetPoint(1, 0.4f, 1.5f, 0);
    EXPECT_FLOAT_EQ(0.4f, ramp->GetPoint(1).x);
    EXPECT_FLOAT_EQ(1.5f, ramp->GetPoint(1).y);
    ramp->SetPoint(1, 0.4f, 1.5f, 1);
    EXPECT_FLOAT_EQ(1.0f, ramp->GetPoint(1).y);
    // MovePoint adds to the current position: x becomes 0.4 + 0.1 = 0.5, and y becomes 1 - 1.25 =
    // -0.25, which the clamp raises to 0. It depends on the y of 1 left by the call before.
    ramp->MovePoint(1, 0.1f, -1.25f, 1);
    EXPECT_FLOAT_EQ(0.5f, ramp->GetPoint(1).x);
    EXPECT_FLOAT_EQ(0.0f, ramp->GetPoint(1).y);

    // A single point takes any x in the unit range.
    VnTNodeRef<VnDefRampMultiPointLinear> single = MakeRamp<VnDefRampMultiPointLinear>();
    // With no neighbours the strict ordering rule has nothing to compare against.
    single->AddPoint(0.2f, 0.0f);
    single->SetPointX(0, 0.9f);
    EXPECT_FLOAT_EQ(0.9f, single->GetPoint(0).x);
}

// In this ramp the x passed to AddPoint only decides where the value goes in the order. After
// every change the points are spread again over 0 to 1, so point i of n lies at i / (n - 1).
TEST_F(RampTest, Bezier1DSpacesItsControlValuesEvenly)
{
    VnTNodeRef<VnDefRampMultiPointBezier1D> ramp = MakeRamp<VnDefRampMultiPointBezier1D>();
    EXPECT_EQ(1u, ramp->AddPoint(0.3f, 0.0f));
    // The 0.3 is not kept: a lone point lies at 0.
    EXPECT_EQ((std::vector<float>{0.0f}), Xs(*ramp));
    ramp->AddPoint(0.9f, 0.0f);
    // By now the first two points lie at 0 and 1, so 0.5 falls between them and the y of 1 becomes
    // the middle control value.
    ramp->AddPoint(0.5f, 1.0f);
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 1.0f}), Xs(*ramp));
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 0.0f}), Ys(*ramp));
    // A quarter of 0, half of 1, a quarter of 0.
    EXPECT_FLOAT_EQ(0.5f, ramp->Curve(0.5f));
    EXPECT_FLOAT_EQ(0.375f, ramp->Curve(0.25f)); // 2 x 0.25 x 0.75
    EXPECT_FLOAT_EQ(0.0f, ramp->Curve(2.0f));    // PostInf 0: the value at 1

    // x cannot be set; MovePoint moves y only.
    ramp->SetPointX(1, 0.7f);
    // The x change of 0.3 is dropped and y becomes 1 - 0.5 = 0.5.
    ramp->MovePoint(1, 0.3f, -0.5f, 0);
    EXPECT_FLOAT_EQ(0.5f, ramp->GetPoint(1).x);
    EXPECT_FLOAT_EQ(0.5f, ramp->GetPoint(1).y);

    ramp->RemovePoint(0);
    // The two points left are spread again, to 0 and 1.
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f}), Xs(*ramp));

    // Four control values 0, 1, 1, 0: 3/8 + 3/8 at the middle.
    VnTNodeRef<VnDefRampMultiPointBezier1D> hump = MakeRamp<VnDefRampMultiPointBezier1D>();
    // Each x of 1 equals the last point's, and an equal x goes after it, so the values are
    // appended in the order of the list.
    for (float fY : {0.0f, 1.0f, 1.0f, 0.0f}) hump->AddPoint(1.0f, fY);
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 1.0f, 0.0f}), Ys(*hump));
    EXPECT_FLOAT_EQ(0.75f, hump->Curve(0.5f));
}

// Ten points is the limit for both Bezier ramps.
TEST_F(RampTest, BezierRampsRefuseAnEleventhPoint)
{
    VnTNodeRef<VnDefRampMultiPointBezier1D> one = MakeRamp<VnDefRampMultiPointBezier1D>();
    VnTNodeRef<VnDefRampMultiPointBezier2D> two = MakeRamp<VnDefRampMultiPointBezier2D>();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(i + 1), one->AddPoint(0.1f * static_cast<float>(i), 0.0f));
        EXPECT_EQ(static_cast<uint32_t>(i + 1), two->AddPoint(0.1f * static_cast<float>(i), 0.0f));
    }
    // A full ramp answers with its unchanged count, 10, and not with the 0 that an x out of range
    // gets. A caller has to compare the count before and after to notice this refusal.
    EXPECT_EQ(10u, one->AddPoint(0.95f, 1.0f));
    EXPECT_EQ(10u, two->AddPoint(0.95f, 1.0f));
    EXPECT_EQ(10u, one->GetPointCount());
    EXPECT_EQ(10u, two->GetPointCount());
    // Each stored y is 0, so a y of 1 that had slipped in would lift the curve above 0.
    EXPECT_FLOAT_EQ(0.0f, one->Curve(0.5f));
}

// The curve is a function of a parameter and not of x, so it is sampled into a table of points,
// and Curve interpolates linearly in that table. The table holds ten samples per control point
// plus one.
TEST_F(RampTest, Bezier2DSamplesItsCurveAndInterpolatesTheSamples)
{
    VnTNodeRef<VnDefRampMultiPointBezier2D> ramp = MakeRamp<VnDefRampMultiPointBezier2D>();
    EXPECT_FLOAT_EQ(0.0f, ramp->Curve(0.5f));
    ramp->AddPoint(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, ramp->Curve(0.5f));
    ramp->AddPoint(1.0f, 0.0f);
    ramp->AddPoint(0.5f, 1.0f);
    // Control points evenly spaced in x make x(s) = s: the curve is 2 s (1 - s).
    EXPECT_NEAR(0.5f, ramp->Curve(0.5f), 1e-5f);
    // 2 x 0.25 x 0.75 = 0.375. The tolerance is wider because 0.25 falls midway between two
    // samples. With three points the step is 1/30, and a straight line under this curve is off by
    // up to 4 x (1/30)^2 / 8, about 0.00056.
    EXPECT_NEAR(0.375f, ramp->Curve(0.25f), 1e-3f);
    EXPECT_NEAR(0.18f, ramp->Curve(0.1f), 1e-3f);
    EXPECT_FLOAT_EQ(0.0f, ramp->Curve(0.0f));
    EXPECT_FLOAT_EQ(0.0f, ramp->Curve(1.0f));

    // Four points: step 0.1 / 4, 41 samples from parameter 0 to 1.
    ramp->AddPoint(0.75f, 1.0f);
    // An ASSERT, because the checks below read sample 40, which exists only if the count is right.
    ASSERT_EQ(41u, ramp->GetSampleCount());
    EXPECT_FLOAT_EQ(0.0f, ramp->GetSample(0).x);
    EXPECT_NEAR(1.0f, ramp->GetSample(40).x, 1e-5f);
    EXPECT_NEAR(0.0f, ramp->GetSample(40).y, 1e-5f);

    // Samples follow every change of the points.
    ramp->SetPointY(3, 1.0f); // the last point, (1, 0), now (1, 1)
    EXPECT_NEAR(1.0f, ramp->GetSample(40).y, 1e-5f);
    EXPECT_FLOAT_EQ(1.0f, ramp->Curve(1.0f));
    // Three points are left, so the table shrinks to 3 x 10 + 1 = 31 samples. A table that was not
    // rebuilt would still hold 41.
    ramp->RemovePoint(1);
    EXPECT_EQ(3u, ramp->GetPointCount());
    EXPECT_EQ(31u, ramp->GetSampleCount());
}

// Evaluate interpolates only the fourth component here and skips the mapping that the other ramps
// apply. Positions follow the same rules as x in the linear ramp: sorted on insertion, refused
// outside 0 to 1, and moved halfway to the next when equal.
TEST_F(RampTest, Vector4RampReturnsTheFourthComponentOverTheRawInput)
{
    VnTNodeRef<VnDefRampMultiPointVector4> ramp = MakeRamp<VnDefRampMultiPointVector4>();
    EXPECT_EQ(3u, ramp->m_uiValueKind);
    EXPECT_STREQ("VnRampBaseMultiPointVec4", ramp->m_pcKindName);
    EXPECT_FLOAT_EQ(0.0f, ramp->Evaluate(0.5f, 0, 0));
    // The later position is added first, so the results below also need the sorting.
    EXPECT_EQ(1u, ramp->AddPoint(1.0f, VnVector4(5, 6, 7, 8)));
    EXPECT_EQ(2u, ramp->AddPoint(0.0f, VnVector4(1, 2, 3, 4)));
    EXPECT_EQ(0u, ramp->AddPoint(1.5f, VnVector4(9, 9, 9, 9)));
    // Output range, offsets and inversion play no part.
    ramp->m_fOutputMin = 100.0f;
    ramp->m_uiInvertX = 1;
    // Halfway from 4 to 8. An output minimum of 100 would give a far larger number if it were
    // applied.
    EXPECT_FLOAT_EQ(6.0f, ramp->Evaluate(0.5f, 0, 0));
    // 4 + 0.25 x 4 = 5. With the inversion in force the input would read as 0.75 and give 7.
    EXPECT_FLOAT_EQ(5.0f, ramp->Evaluate(0.25f, 0, 0));
    // Inputs outside 0 to 1 hold the end values, 4 below and 8 above.
    EXPECT_FLOAT_EQ(4.0f, ramp->Evaluate(-1.0f, 0, 0));
    EXPECT_FLOAT_EQ(8.0f, ramp->Evaluate(3.0f, 0, 0));
    // An equal position goes halfway to the next.
    EXPECT_EQ(3u, ramp->AddPoint(0.0f, VnVector4(0, 0, 0, 0)));
    EXPECT_FLOAT_EQ(0.5f, ramp->GetPosition(1));
    EXPECT_FLOAT_EQ(0.0f, ramp->Evaluate(0.5f, 0, 0));
    // The zero point now lies at 0.5, so 0.25 is halfway from 4 down to 0.
    EXPECT_FLOAT_EQ(2.0f, ramp->Evaluate(0.25f, 0, 0));
}

// The points take the whole way through text: ramp to elements, document to stream, stream to a
// second document, elements to a second ramp. The numbers used have exact six-decimal forms, so
// the lists can be compared for equality afterwards.
TEST_F(RampTest, PointsAreWrittenAndReadBackThroughADocument)
{
    VnTNodeRef<VnDefRampMultiPointLinear> ramp = MakeRamp<VnDefRampMultiPointLinear>("Ramp");
    ramp->AddPoint(0.0f, 0.25f);
    ramp->AddPoint(0.5f, 1.0f);
    ramp->AddPoint(1.0f, -2.0f);
    ramp->m_fOutputMax = 40.0f;

    VnXmlDocument document;
    document.GetRoot().SetName("Node");
    ASSERT_EQ(1, ramp->WriteAttributes(&document.GetRoot(), 0));
    // The points have an element of their own beside the ramp's other attributes.
    VnAttribute* pList = document.GetRoot().FindChild("VnRampPoints");
    ASSERT_NE(nullptr, pList);
    ASSERT_EQ(3u, pList->GetChildCount());
    EXPECT_STREQ("Point", pList->GetChild(0)->GetName().GetCStr());
    EXPECT_STREQ("0.000000 0.250000", pList->GetChild(0)->GetValueText().GetCStr());
    // A y outside 0 to 1 is written as it is; only x is bound to the unit range.
    EXPECT_STREQ("1.000000 -2.000000", pList->GetChild(2)->GetValueText().GetCStr());

    VnStringStream out;
    ASSERT_EQ(1, document.Save(&out));
    VnStringStream in(out.GetText(), "ramp.xml");
    VnXmlDocument loaded;
    ASSERT_EQ(1, loaded.Load(&in));

    VnTNodeRef<VnDefRampMultiPointLinear> copy = MakeRamp<VnDefRampMultiPointLinear>("Copy");
    copy->AddPoint(0.3f, 0.3f); // replaced by the read
    copy->ReadAttributes(&loaded.GetRoot());
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 1.0f}), Xs(*copy));
    EXPECT_EQ((std::vector<float>{0.25f, 1.0f, -2.0f}), Ys(*copy));
    // Shows that the ordinary attributes are read in the same pass as the points.
    EXPECT_FLOAT_EQ(40.0f, copy->m_fOutputMax);

    // The Bezier 2D ramp rebuilds its samples from the points it reads.
    VnTNodeRef<VnDefRampMultiPointBezier2D> bezier = MakeRamp<VnDefRampMultiPointBezier2D>("Bezier");
    // Both ramp classes use the same point format, so the element written by the linear ramp can
    // be read here.
    bezier->ReadAttributes(&loaded.GetRoot());
    EXPECT_EQ(3u, bezier->GetPointCount());
    EXPECT_EQ(31u, bezier->GetSampleCount());
    // The curve starts at its first control point, (0, 0.25).
    EXPECT_NEAR(0.25f, bezier->Curve(0.0f), 1e-6f);
}

// A four-component point is written as two child elements, one for the position and one for the
// value, instead of one text with two numbers.
TEST_F(RampTest, Vector4PointsAreWrittenAndReadBack)
{
    VnTNodeRef<VnDefRampMultiPointVector4> ramp = MakeRamp<VnDefRampMultiPointVector4>();
    ramp->AddPoint(0.0f, VnVector4(1, 2, 3, 4));
    ramp->AddPoint(1.0f, VnVector4(5, 6, 7, 8.5f));
    VnAttribute element;
    element.SetName("Node");
    ramp->WriteAttributes(&element, 0);
    VnAttribute* pList = element.FindChild("VnRampPoints");
    ASSERT_NE(nullptr, pList);
    ASSERT_EQ(2u, pList->GetChildCount());
    const VnAttribute* pPoint = pList->GetChild(1);
    ASSERT_EQ(2u, pPoint->GetChildCount());
    EXPECT_STREQ("Pos", pPoint->GetChild(0)->GetName().GetCStr());
    // The position text ends in a space and the value text does not. The comparison is exact, so a
    // change in the number formatting fails here.
    EXPECT_STREQ("1.000000 ", pPoint->GetChild(0)->GetValueText().GetCStr());
    EXPECT_STREQ("Val", pPoint->GetChild(1)->GetName().GetCStr());
    EXPECT_STREQ("5.000000 6.000000 7.000000 8.500000", pPoint->GetChild(1)->GetValueText().GetCStr());

    VnTNodeRef<VnDefRampMultiPointVector4> copy = MakeRamp<VnDefRampMultiPointVector4>("Copy");
    copy->ReadAttributes(&element);
    ASSERT_EQ(2u, copy->GetPointCount());
    EXPECT_FLOAT_EQ(1.0f, copy->GetPosition(1));
    EXPECT_FLOAT_EQ(7.0f, copy->GetValue(1).z);
    // The fourth component halfway from 4 to 8.5 is 6.25.
    EXPECT_FLOAT_EQ(6.25f, copy->Evaluate(0.5f, 0, 0));
}

// One bad point must not cost the good ones: each is judged alone, a rejected one is logged with
// the ramp's name and its text, and reading goes on.
TEST_F(RampTest, DamagedPointsAreLoggedAndLeftOut)
{
    // A hand-written element with good and bad points.
    VnAttribute element;
    element.SetName("Node");
    VnAttribute* pList = element.AddElement("VnRampPoints");
    // Only the first and last texts are usable. The others are no number, a single number, an x
    // above 1 and an empty text. The good ones stand in descending x, so the list read back has to
    // be sorted as well.
    for (const char* pcText : {"0.5 0.5", "abc", "0.25", "1.5 0", "", "0 1"}) {
        pList->AddElement("Point")->SetValueText(pcText);
    }
    pList->AddElement("Other")->SetValueText("0.75 0.75"); // other names are ignored

    VnTNodeRef<VnDefRampMultiPointLinear> ramp = MakeRamp<VnDefRampMultiPointLinear>("Damaged");
    // Has to exist before the read, or the messages would not be captured.
    LogCapture log;
    ramp->ReadAttributes(&element);
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f}), Xs(*ramp));
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f}), Ys(*ramp));
    EXPECT_NE(std::string::npos, log.GetText().find("Ramp \"Damaged\": point \"abc\" is not two numbers"));
    EXPECT_NE(std::string::npos, log.GetText().find("Ramp \"Damaged\": point \"0.25\" is not two numbers"));
    EXPECT_NE(std::string::npos, log.GetText().find("Ramp \"Damaged\": point \"1.5 0\" cannot be added"));
    // Midway between (0, 1) and (0.5, 0.5), so no rejected point has bent the line.
    EXPECT_FLOAT_EQ(0.75f, ramp->Curve(0.25f));

    // Four-component points without their two children, or with a bad position.
    VnAttribute vecElement;
    vecElement.SetName("Node");
    VnAttribute* pVecList = vecElement.AddElement("VnRampPoints");
    pVecList->AddElement("Point"); // no children
    VnAttribute* pOnlyPos = pVecList->AddElement("Point");
    pOnlyPos->AddElement("Pos")->SetValueText("0.5");
    VnAttribute* pBadPos = pVecList->AddElement("Point");
    pBadPos->AddElement("Pos")->SetValueText("x");
    pBadPos->AddElement("Val")->SetValueText("1 2 3 4");
    VnAttribute* pBadVal = pVecList->AddElement("Point");
    // Children named A and B are accepted, so position and value are taken by their order and not
    // by name. The position is valid and the value is not: such a point stays in the list with a
    // zero value, while a bad position drops the point.
    pBadVal->AddElement("A")->SetValueText("0.25");
    pBadVal->AddElement("B")->SetValueText("junk");
    VnAttribute* pGood = pVecList->AddElement("Point");
    pGood->AddElement("Pos")->SetValueText("1");
    pGood->AddElement("Val")->SetValueText("1 2 3 4");

    VnTNodeRef<VnDefRampMultiPointVector4> vec = MakeRamp<VnDefRampMultiPointVector4>("Vec");
    vec->ReadAttributes(&vecElement);
    // Left are the A and B point at 0.25 and the good one at 1; the first three are dropped.
    ASSERT_EQ(2u, vec->GetPointCount());
    EXPECT_FLOAT_EQ(0.25f, vec->GetPosition(0));
    EXPECT_FLOAT_EQ(0.0f, vec->GetValue(0).w); // an unreadable value is zero
    EXPECT_FLOAT_EQ(4.0f, vec->GetValue(1).w);
    EXPECT_NE(std::string::npos,
              log.GetText().find("Ramp \"Vec\": a point without its position and value is left out."));
    EXPECT_NE(std::string::npos, log.GetText().find("Ramp \"Vec\": point position \"x\" is not a number"));
}

// A failed load hands over no partial content, so reading from the document afterwards is harmless
// to the ramp.
TEST_F(RampTest, ADamagedDocumentLeavesTheRampAsItWas)
{
    VnTNodeRef<VnDefRampMultiPointLinear> ramp = MakeRamp<VnDefRampMultiPointLinear>();
    ramp->AddPoint(0.5f, 0.5f);
    // The text breaks off inside the second point. The first point is complete, yet it must not
    // reach the ramp either.
    VnStringStream in(VnString("<Node><VnRampPoints><Point>0 1</Point><Point>1 0"), "cut.xml");
    VnXmlDocument document;
    LogCapture log;
    EXPECT_EQ(0, document.Load(&in));
    ramp->ReadAttributes(&document.GetRoot()); // nothing loaded: nothing replaced
    EXPECT_EQ((std::vector<float>{0.5f}), Xs(*ramp));
    EXPECT_FALSE(log.GetText().empty());
}

// Text laid out by hand differs from what the ramp writes: indentation and line breaks between
// elements, spaces after numbers, and points out of x order.
TEST_F(RampTest, HandWrittenWorkspaceTextIsRead)
{
    const char* pcText = "<Node>\n"
                         "    <VnDefRamp>\n"
                         "        <OutputMax>4.000000 </OutputMax>\n"
                         "    </VnDefRamp>\n"
                         "    <VnRampPoints>\n"
                         "        <Point>1.000000 0.000000</Point>\n"
                         "        <Point>0.000000 2.000000</Point>\n"
                         "    </VnRampPoints>\n"
                         "</Node>\n";
    VnTNodeRef<VnDefRampMultiPointLinear> ramp = MakeRamp<VnDefRampMultiPointLinear>();
    ASSERT_TRUE(ReadFromText(pcText, *ramp));
    EXPECT_FLOAT_EQ(4.0f, ramp->m_fOutputMax);
    // The text lists x = 1 first, and reading sorts the points.
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f}), Xs(*ramp));
    // The shape at 0.75 is 2 + 0.75 x (0 - 2) = 0.5.
    EXPECT_FLOAT_EQ(2.0f, ramp->Evaluate(0.75f, 0, 0)); // y 0.5, mapped onto 0 to 4

    const char* pcVector = "<Node><VnRampPoints>"
                           "<Point><Pos>0.500000 </Pos><Val>1.000000 2.000000 3.000000 6.000000</Val></Point>"
                           "<Point><Pos>0.000000 </Pos><Val>0.000000 0.000000 0.000000 2.000000</Val></Point>"
                           "</VnRampPoints></Node>";
    VnTNodeRef<VnDefRampMultiPointVector4> vec = MakeRamp<VnDefRampMultiPointVector4>();
    ASSERT_TRUE(ReadFromText(pcVector, *vec));
    ASSERT_EQ(2u, vec->GetPointCount());
    EXPECT_FLOAT_EQ(0.0f, vec->GetPosition(0));
    // Sorted, the fourth component runs from 2 at 0 to 6 at 0.5, so 0.25 gives 4.
    EXPECT_FLOAT_EQ(4.0f, vec->Evaluate(0.25f, 0, 0));
}
