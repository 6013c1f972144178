// Definition ramps with formula shapes, the instance's evaluation with child
// blending and the dampened random walk, and the ramp types' registration.
#include <cmath>
#include <limits>
#include <set>

#include "core/maths/VnRandom.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnMessage.h"
#include "tests/core/ramps/test_ramp_fixture.h"

using namespace vnramptest;

namespace
{
// One row holds the settings of a linear ramp, the input and the value Evaluate should give. Rows
// are filled by position, so a field added in the middle shifts the values of every row.
struct LinearCase
{
    const char* pcWhat;
    float fInputMin, fInputMax, fOutputMin, fOutputMax;
    float fOffsetX, fOffsetY, fScaleX, fScaleY;
    uint32_t uiInvertX, uiInvertY, uiClamp;
    float fX;
    float fExpected;
};
} // namespace

TEST_F(RampTest, LinearRampRunsTheWholePipeline)
{
    // The rows pin down the steps. The input is mapped from its range to 0..1, OffsetX is taken
    // off and the rest divided by ScaleX: (0.75 - 0.5) / 0.25 = 1. After InvertY, ScaleY and
    // OffsetY comes the clamp to 0..1, and the output range is last: 0.9 x 2 = 1.8 is cut to 1 and
    // gives 10, or 18 without the clamp. Where a division by 0 would arise, the curve gives 0:
    // with ScaleX 0 only OffsetY 0.25 is left, which is 125 on 100..200, and an empty input range
    // gives 100.
    const LinearCase aCases[] = {
        {"default passes x through", 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0.3f, 0.3f},
        {"default extrapolates below", 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, -2.5f, -2.5f},
        {"default extrapolates above", 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 7.5f, 7.5f},
        {"ranges", 10, 20, 100, 200, 0, 0, 1, 1, 0, 0, 0, 15.0f, 150.0f},
        {"InvertY at the middle", 10, 20, 100, 200, 0, 0, 1, 1, 0, 1, 0, 15.0f, 150.0f},
        {"InvertY at 12", 10, 20, 100, 200, 0, 0, 1, 1, 0, 1, 0, 12.0f, 180.0f},
        // InvertY comes before ScaleY and OffsetY: x 0.25 gives y 0.25, inverted 0.75, then 2 x 0.75 + 0.5 = 2.0
        // (scaled first it would be 1 - (2 x 0.25 + 0.5) = 0).
        {"InvertY before ScaleY and OffsetY", 0, 1, 0, 1, 0, 0.5f, 1, 2, 0, 1, 0, 0.25f, 2.0f},
        // With the output range: 0.5 + 3 x (1 - 0.1) = 3.2, on 10..20 gives 42.
        {"InvertY scaled onto the output range", 0, 1, 10, 20, 0, 0.5f, 1, 3, 0, 1, 0, 0.1f, 42.0f},
        {"InvertX", 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0.25f, 0.75f},
        {"ScaleX 0 leaves OffsetY", 0, 1, 100, 200, 0.5f, 0.25f, 0, 1, 0, 0, 0, 0.9f, 125.0f},
        {"OffsetX and ScaleX", 0, 1, 0, 1, 0.5f, 0, 0.25f, 1, 0, 0, 0, 0.75f, 1.0f},
        {"ClampOutput below the bend", 0, 1, 0, 10, 0, 0, 1, 2, 0, 0, 1, 0.25f, 5.0f},
        {"ClampOutput at 0.5", 0, 1, 0, 10, 0, 0, 1, 2, 0, 0, 1, 0.5f, 10.0f},
        {"ClampOutput above", 0, 1, 0, 10, 0, 0, 1, 2, 0, 0, 1, 0.9f, 10.0f},
        {"ClampOutput below 0", 0, 1, 0, 10, 0, -1, 1, 1, 0, 0, 1, 0.5f, 0.0f},
        {"without ClampOutput", 0, 1, 0, 10, 0, 0, 1, 2, 0, 0, 0, 0.9f, 18.0f},
        {"empty input range stays at its start", 5, 5, 100, 200, 0, 0, 1, 1, 0, 0, 0, 7.0f, 100.0f},
    };
    // One ramp serves all rows, so each row has to write all eleven settings; one left out would
    // keep the value of the row before.
    VnTNodeRef<VnDefRampLinear> ramp = MakeRamp<VnDefRampLinear>();
    for (const LinearCase& c : aCases) {
        SCOPED_TRACE(c.pcWhat);
        ramp->m_fInputMin = c.fInputMin;
        ramp->m_fInputMax = c.fInputMax;
        ramp->m_fOutputMin = c.fOutputMin;
        ramp->m_fOutputMax = c.fOutputMax;
        ramp->m_fOffsetX = c.fOffsetX;
        ramp->m_fOffsetY = c.fOffsetY;
        ramp->m_fScaleX = c.fScaleX;
        ramp->m_fScaleY = c.fScaleY;
        ramp->m_uiInvertX = c.uiInvertX;
        ramp->m_uiInvertY = c.uiInvertY;
        ramp->m_uiClampOutput = c.uiClamp;
        EXPECT_FLOAT_EQ(c.fExpected, ramp->Evaluate(c.fX, 0, 0));
    }
}

TEST_F(RampTest, NormalisedFlagsCountOnlyWhenExactlyOne)
{
    VnTNodeRef<VnDefRampLinear> ramp = MakeRamp<VnDefRampLinear>();
    ramp->m_fInputMin = 10.0f;
    ramp->m_fInputMax = 20.0f;
    ramp->m_fOutputMin = 100.0f;
    ramp->m_fOutputMax = 200.0f;
    EXPECT_FLOAT_EQ(0.5f, ramp->Evaluate(0.5f, 1, 1));   // both skipped
    EXPECT_FLOAT_EQ(0.5f, ramp->Evaluate(15.0f, 0, 1));  // output left normalised
    EXPECT_FLOAT_EQ(150.0f, ramp->Evaluate(0.5f, 1, 0)); // input taken as normalised
    // A flag of 2 does not count as set: 15 is still mapped to 0.5 and then to 150, as with both
    // flags 0.
    EXPECT_FLOAT_EQ(150.0f, ramp->Evaluate(15.0f, 2, 2));
}

TEST_F(RampTest, SineRampWrapsItsInputByPreInfAndPostInf)
{
    VnTNodeRef<VnDefRampSinWave> sine = MakeRamp<VnDefRampSinWave>();
    EXPECT_STREQ("VnDefRampSinWave", sine->m_pcKindName);
    // The curve is 0.5 + 0.5 x sin(2 pi x), which keeps it within 0..1: a quarter gives 1 and
    // three quarters give 0. The tolerance allows for rounding in pi and the sine.
    EXPECT_NEAR(0.5f, sine->Evaluate(0.0f, 0, 0), 1e-6f);
    EXPECT_NEAR(1.0f, sine->Evaluate(0.25f, 0, 0), 1e-6f);
    EXPECT_NEAR(0.5f, sine->Evaluate(0.5f, 0, 0), 1e-6f);
    EXPECT_NEAR(0.0f, sine->Evaluate(0.75f, 0, 0), 1e-6f);

    // PreInf rules inputs below 0 and PostInf those above 1. As the sine repeats after 1, cycling
    // and using the input as it is both give 1.0 at 1.25; the WrapInput test tells these modes
    // apart by the wrapped number itself.
    const struct
    {
        uint32_t uiPreInf, uiPostInf;
        float fT, fExpected;
    } aCases[] = {
        {0, 1, 1.25f, 1.0f},  // wraps to 0.25
        {0, 2, 1.25f, 1.0f},  // the second cycling mode
        {0, 0, 1.25f, 0.5f},  // the value at 1
        {0, 3, 1.25f, 1.0f},  // used as it is: sin(2.5 pi)
        {1, 0, -0.75f, 1.0f}, // wraps to 0.25
        {0, 0, -0.25f, 0.5f}, // the value at 0
        {3, 0, -0.25f, 0.0f}, // used as it is: sin(-pi / 2)
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.uiPreInf << " " << c.uiPostInf << " " << c.fT);
        sine->m_uiPreInf = c.uiPreInf;
        sine->m_uiPostInf = c.uiPostInf;
        EXPECT_NEAR(c.fExpected, sine->Evaluate(c.fT, 0, 0), 1e-6f);
    }
}

TEST_F(RampTest, WrapInputSwapsTheModesUnderInvertXAndEndsForHugeInputs)
{
    VnTNodeRef<VnDefRamp> ramp = MakeRamp<VnDefRamp>();
    ramp->m_uiPreInf = 3;  // unchanged
    ramp->m_uiPostInf = 0; // to the end
    EXPECT_FLOAT_EQ(-0.5f, ramp->WrapInput(-0.5f));
    EXPECT_FLOAT_EQ(1.0f, ramp->WrapInput(1.5f));
    // Inverting X mirrors the input, so -0.5 ends up beyond the far end, at 1.5, and the far end's
    // mode applies. Only the choice of mode changes here: WrapInput returns the input unmirrored,
    // so -0.5 is held at 0 and not at 1.
    ramp->m_uiInvertX = 1;
    EXPECT_FLOAT_EQ(0.0f, ramp->WrapInput(-0.5f)); // PostInf now
    EXPECT_FLOAT_EQ(1.5f, ramp->WrapInput(1.5f));  // PreInf now
    EXPECT_FLOAT_EQ(0.5f, ramp->WrapInput(0.5f));

    ramp->m_uiInvertX = 0;
    ramp->m_uiPreInf = 1;
    ramp->m_uiPostInf = 1;
    // Cycling keeps the end the input came from: whole numbers from below land on 0 (-1 gives 0)
    // and those from above on 1 (2 gives 1). Floats around 3.0e9 lie 256 apart, so adding 1 there
    // gives the same number back; such inputs go straight to their end.
    const struct
    {
        float fT, fExpected;
    } aCases[] = {
        {-0.25f, 0.75f},
        {-1.0f, 0.0f},
        {-2.75f, 0.25f},
        {1.25f, 0.25f},
        {2.0f, 1.0f},
        {3.5f, 0.5f},
        {1.0f, 1.0f},
        // Just below 0 the wrapped value rounds to 1, which is 0 again from below.
        {-1.0e-9f, 0.0f},
        // Where adding 1 no longer changes a float, stepping would never end.
        {-3.0e9f, 0.0f},
        {1.0e20f, 1.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.fT);
        EXPECT_FLOAT_EQ(c.fExpected, ramp->WrapInput(c.fT));
    }
    // NaN equals nothing, itself included, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(ramp->WrapInput(std::numeric_limits<float>::quiet_NaN())));
}

TEST_F(RampTest, RandomRampDrawsThousandthsAndNeverReachesOne)
{
    VnTNodeRef<VnDefRampRandom> random = MakeRamp<VnDefRampRandom>();
    EXPECT_STREQ("VnRampRamdom", random->m_pcKindName);
    // The fixed seed makes the 100000 draws the same in every run. That is about 100 draws for
    // each of the 1000 values, so asking for the full set below does not fail by chance.
    VnRandom::GetInstance().Seed(12345u);
    std::set<int> seen;
    float fMax = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        const float f = random->Evaluate(0.5f, 0, 0);
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        // Rounded and not cut off, since a float product just below a thousandth would otherwise
        // count as the one before it.
        const int iThousandths = static_cast<int>(std::lround(f * 1000.0f));
        ASSERT_NEAR(f, static_cast<float>(iThousandths) * 0.001f, 1e-6f);
        seen.insert(iThousandths);
        fMax = std::max(fMax, f);
    }
    // All thousand values come up; the largest is 0.999.
    EXPECT_EQ(1000u, seen.size());
    EXPECT_FLOAT_EQ(0.999f, fMax);

    // Each call is the next draw of the global generator, modulo 1000.
    VnRandom::GetInstance().Seed(7u);
    // A second generator started from the same seed. The two stay in step only if Curve takes
    // exactly one draw per call and nothing else draws from the global generator in between.
    VnRandom oracle;
    oracle.Seed(7u);
    for (int i = 0; i < 5; ++i) {
        const uint32_t uiDraw = oracle.NextUInt32();
        EXPECT_FLOAT_EQ(static_cast<float>(uiDraw % 1000u) * 0.001f, random->Curve(0.0f));
    }
}

TEST_F(RampTest, InstancesApplyMultiplierOffsetAndBlendWithTheirFirstChild)
{
    // All instances share this definition. By default it passes 0.5 through, so their values
    // differ only by their own multiplier, offset and blend.
    VnTNodeRef<VnDefRampLinear> def = MakeRamp<VnDefRampLinear>();
    VnTNodeRef<VnSgRamp> parent = MakeInstance(def);
    VnTNodeRef<VnSgRamp> child = MakeInstance(def, parent, "Child");
    ASSERT_EQ(child.Get(), parent->GetFirstChild());
    child->m_fRampValueMultiplier = 2.0f;
    child->m_fRampValueOffset = 1.0f; // the child gives 0.5 x 2 + 1 = 2 at x = 0.5

    // With the parent at 0.5 and the child at 2, the modes give 0.5 x 2 = 1, 0.5 + 2 = 2.5, 0.5 -
    // 2 = -1.5 and 0.5 / 2 = 0.25. Modes 0 and 5 give the parent's own 0.5.
    const struct
    {
        uint32_t uiMode;
        float fExpected;
    } aCases[] = {{0, 0.5f}, {1, 1.0f}, {2, 2.5f}, {3, -1.5f}, {4, 0.25f}, {5, 0.5f}};
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.uiMode);
        parent->m_uiBlendChildMode = c.uiMode;
        EXPECT_FLOAT_EQ(c.fExpected, parent->Evaluate(0.5f, 0, 0));
    }

    // The child blends with its own child in turn: 2 + 3 = 5, then 0.5 x 5.
    VnTNodeRef<VnSgRamp> grandchild = MakeInstance(def, child, "Grandchild");
    grandchild->m_fRampValueOffset = 2.5f; // 0.5 + 2.5
    // Multiplier and offset act on an instance's own value before the blend. Applied after it,
    // they would make the child (0.5 + 3) x 2 + 1 = 8 and the parent 4.
    child->m_uiBlendChildMode = VN_RAMP_BLEND_ADD;
    parent->m_uiBlendChildMode = VN_RAMP_BLEND_MULTIPLY;
    EXPECT_FLOAT_EQ(2.5f, parent->Evaluate(0.5f, 0, 0));

    // Dividing by a child value of 0 gives the IEEE result.
    parent->m_uiBlendChildMode = VN_RAMP_BLEND_DIVIDE;
    // The child's own blend has to be off, or the grandchild's 3 would be added and the divisor
    // would not be 0.
    child->m_uiBlendChildMode = VN_RAMP_BLEND_NONE;
    child->m_fRampValueOffset = -1.0f; // 0.5 x 2 - 1 = 0
    EXPECT_TRUE(std::isinf(parent->Evaluate(0.5f, 0, 0)));
}

TEST_F(RampTest, AFirstChildThatIsNoRampIsNotBlended)
{
    VnTNodeRef<VnDefRampLinear> def = MakeRamp<VnDefRampLinear>();
    VnTNodeRef<VnSgRamp> ramp = MakeInstance(def);
    ramp->m_fRampValueMultiplier = 10.0f;
    ramp->m_fRampValueOffset = 1.0f;
    MakeNode("Plain", ramp);
    // A blend mode is set and a first child is there, so only the child's class can stop the
    // blend; 0.25 x 10 + 1 = 3.5 is left as it is.
    ramp->m_uiBlendChildMode = VN_RAMP_BLEND_MULTIPLY;
    EXPECT_FLOAT_EQ(3.5f, ramp->Evaluate(0.25f, 0, 0));
}

TEST_F(RampTest, DampenedRandomWalkStepsFromOneHalfAndStaysInTheUnitRange)
{
    // A linear definition makes the steps known: at x = 1 the step is +m, at 0 it is -m.
    VnTNodeRef<VnDefRampLinear> def = MakeRamp<VnDefRampLinear>();
    // An output range other than 0..1 shows that the walk adds up normalised values: 10 to 20 is
    // applied to the result only, never to the accumulator.
    def->m_fOutputMin = 10.0f;
    def->m_fOutputMax = 20.0f;
    // Made directly and not through MakeInstance, because it is the random definition that makes
    // this class, while the test needs the known values of a linear one.
    VnTNodeRef<VnSgRampRandom> walk(new VnSgRampRandom());
    walk->SetDefinition(def);
    m_roots.push_back(VnTNodeRef<VnSgNode>(walk.Get()));

    walk->m_uiDampenRandom = 1;
    walk->m_fAccumMultiplier = 0.25f;
    // A step is (2 x value - 1) x 0.25. Each call moves the walk on, so the rows depend on their
    // order: 0.5 goes to 0.75, to 1, is held at 1, drops to 0.75, stays there as 0.5 gives no
    // step, and drops to 0.5.
    const struct
    {
        float fX, fNormalised;
    } aSteps[] = {{1.0f, 0.75f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.75f}, {0.5f, 0.75f}, {0.0f, 0.5f}};
    for (const auto& s : aSteps) EXPECT_FLOAT_EQ(s.fNormalised, walk->EvaluateDampened(s.fX, 1, 1));
    EXPECT_FLOAT_EQ(12.5f, walk->EvaluateDampened(0.0f, 1, 0)); // 0.25 mapped onto 10 to 20

    // Reset starts the walk at one half again.
    walk->EvaluateDampened(0.0f, 1, 1);
    walk->Reset();
    EXPECT_FLOAT_EQ(0.5f, walk->m_fAccumulator);
    EXPECT_FLOAT_EQ(0.75f, walk->EvaluateDampened(1.0f, 1, 1));

    // Without DampenRandom it is the instance's plain value.
    walk->m_uiDampenRandom = 0;
    // 0.7 on 10 to 20 is 17; the accumulator, now at 0.75, plays no part.
    EXPECT_FLOAT_EQ(17.0f, walk->EvaluateDampened(0.7f, 0, 0));
}

TEST_F(RampTest, DampenedRandomRampWalksWithTheGenerator)
{
    VnTNodeRef<VnDefRampRandom> def = MakeRamp<VnDefRampRandom>();
    def->m_fOutputMin = 10.0f;
    def->m_fOutputMax = 20.0f;
    VnTNodeRef<VnSgRampRandom> walk = MakeInstance<VnSgRampRandom>(def);
    walk->m_uiDampenRandom = 1;
    VnRandom::GetInstance().Seed(99u);

    // A step of 0 holds the walk at one half for ever.
    walk->m_fAccumMultiplier = 0.0f;
    // The draws still vary, but multiplied by 0 they add nothing, and one half on 10 to 20 is 15.
    for (int i = 0; i < 100; ++i) ASSERT_FLOAT_EQ(15.0f, walk->EvaluateDampened(0.3f, 0, 0));

    // Steps of up to 1 reach both ends and stay within them.
    walk->m_fAccumMultiplier = 1.0f;
    bool bLow = false;
    bool bHigh = false;
    for (int i = 0; i < 2000; ++i) {
        const float f = walk->EvaluateDampened(0.3f, 0, 1);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        // Comparing floats with == works here because a walk held at an end is exactly 0 or 1. The
        // seed above fixes the whole walk, so reaching both ends within 2000 steps is not left to
        // luck.
        bLow = bLow || f == 0.0f;
        bHigh = bHigh || f == 1.0f;
    }
    EXPECT_TRUE(bLow);
    EXPECT_TRUE(bHigh);
}

TEST_F(RampTest, DefinitionsMakeTheirInstanceClassAndHandOnTheirSettings)
{
    VnTNodeRef<VnDefRampSinWave> sine = MakeRamp<VnDefRampSinWave>();
    // Set before the instance is made, since making it is what hands these settings on.
    sine->m_AttrString = "LocalTimeScale";
    sine->m_transitionTime = 3.0f;
    VnTNodeRef<VnSgRamp> ramp = MakeInstance(sine);
    // The reference type alone would also accept a derived instance; the failed cast shows that
    // the plain class was made.
    EXPECT_EQ(nullptr, dynamic_cast<VnSgRampRandom*>(ramp.Get()));
    EXPECT_STREQ("LocalTimeScale", ramp->m_AttributeName.GetCStr());
    EXPECT_FLOAT_EQ(3.0f, ramp->m_fTransitionTime);
    EXPECT_EQ(sine.Get(), ramp->GetDefinition());
    EXPECT_EQ(VnRampManager::ms_pInstance, ramp->GetListOwner());

    VnTNodeRef<VnDefRampRandom> random = MakeRamp<VnDefRampRandom>();
    random->m_AttrString = "LocalTimeScale";
    random->m_transitionTime = 3.0f;
    VnTNodeRef<VnSgRampRandom> walk = MakeInstance<VnSgRampRandom>(random);
    // The same two settings do not reach the instance of a random definition: it starts with an
    // empty name, a transition time of 1 and its walk at one half.
    EXPECT_TRUE(walk->m_AttributeName.IsEmpty());
    EXPECT_FLOAT_EQ(1.0f, walk->m_fTransitionTime);
    EXPECT_FLOAT_EQ(0.5f, walk->m_fAccumulator);
}

TEST_F(RampTest, RampTypesRegisterUnderTheRampManagerWithItsMenu)
{
    // A row without a fourth value takes the default icon, while an explicit nullptr expects none.
    // The ids VRRN and VRRn differ only in case and still name two types.
    const struct
    {
        const char* pcType;
        const char* pcId;
        const char* pcParent;
        const char* pcIcon = "Icons/VnRampNode.bmp";
    } aCases[] = {
        {"VnDefRamp", "VRRD", "VnDefNode"},
        {"VnSgRamp", "VRRI", "VnSgNode"},
        {"VnDefRampLinear", "VRLL", "VnDefRamp"},
        {"VnDefRampSinWave", "VRSW", "VnDefRamp"},
        {"VnDefRampRandom", "VRRN", "VnDefRamp"},
        {"VnSgRampRandom", "VRRn", "VnSgRamp", nullptr}, // declares only its attributes
        {"VnDefRampMultiPointLinear", "VRML", "VnDefRamp"},
        {"VnDefRampMultiPointBezier1D", "VRBO", "VnDefRamp"},
        {"VnDefRampMultiPointBezier2D", "VRBT", "VnDefRamp"},
        {"VnDefRampMultiPointVector4", "VRV4", "VnDefRamp"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pcType);
        const VnClassId cId = VnMakeClassId(c.pcId[0], c.pcId[1], c.pcId[2], c.pcId[3]);
        EXPECT_EQ(VnRampManager::ms_pInstance, m_pApp->FindManagerByClassId(cId));
        VnTypeRecord* pRecord = m_pApp->FindTypeByName(c.pcType);
        ASSERT_NE(nullptr, pRecord);
        EXPECT_EQ(cId, pRecord->GetClassId());
        ASSERT_NE(nullptr, pRecord->GetParent());
        EXPECT_STREQ(c.pcParent, pRecord->GetParent()->GetName());
        // EXPECT_STREQ takes two null pointers as equal and a null and a string as different, so
        // the row without an icon passes only if GetIcon returns null.
        EXPECT_STREQ(c.pcIcon, pRecord->GetIcon());
    }

    // Only the base classes declare attributes: the base ramp's fifteen, in order.
    VnAttribute* pTable = VnDefRamp::ms_pTypeRecord->GetAttributes();
    // A table holds what the class itself declares, without what it inherits, so the linear ramp
    // has a table but an empty one. The count is asserted because child 14 is read next.
    ASSERT_EQ(15u, pTable->GetChildCount());
    EXPECT_STREQ("m_AttrString", pTable->GetChild(0)->GetName().GetCStr());
    EXPECT_STREQ("ClampOutput", pTable->GetChild(14)->GetName().GetCStr());
    EXPECT_EQ(0u, VnDefRampLinear::ms_pTypeRecord->GetAttributes()->GetChildCount());
    EXPECT_EQ(10u, VnSgRamp::ms_pTypeRecord->GetAttributes()->GetChildCount());
    EXPECT_EQ(2u, VnSgRampRandom::ms_pTypeRecord->GetAttributes()->GetChildCount());

    VnTypeRecord* pManagerRecord = VnRampManager::ms_pTypeRecord;
    ASSERT_NE(nullptr, pManagerRecord);
    EXPECT_EQ(1u, pManagerRecord->GetOption(1));
    EXPECT_EQ(0u, pManagerRecord->GetOption(2));
    EXPECT_EQ(-600, VnRampManager::ms_pInstance->GetPriority());
    EXPECT_STREQ("Core", pManagerRecord->GetCategory());

    VnEditorMenu* pMenu = pManagerRecord->GetEditorMenu();
    ASSERT_NE(nullptr, pMenu);
    VnMenuItem& root = pMenu->GetRoot();
    // Counts are asserted before children are indexed, so that a shorter menu ends the test here
    // instead of leading to a read of an entry that does not exist.
    ASSERT_EQ(3u, root.GetChildCount());
    EXPECT_STREQ("Fixed Function Ramps", root.GetChild(0)->GetLabel().GetCStr());
    EXPECT_EQ(nullptr, root.GetChild(0)->GetMessage());
    ASSERT_EQ(4u, root.GetChild(0)->GetChildCount());
    EXPECT_STREQ("Add Sin-Wave Ramp", root.GetChild(0)->GetChild(2)->GetLabel().GetCStr());
    ASSERT_EQ(3u, root.GetChild(1)->GetChildCount());
    ASSERT_EQ(1u, root.GetChild(2)->GetChildCount());
    // The space at the end is part of the label, and the comparison is exact.
    EXPECT_STREQ("Add SetAttrNode ", root.GetChild(2)->GetChild(0)->GetLabel().GetCStr());
    VnMessage* pMessage = root.GetChild(1)->GetChild(2)->GetMessage();
    ASSERT_NE(nullptr, pMessage);
    // The message carries the class id of the type its entry stands for: VRBT is
    // VnDefRampMultiPointBezier2D in the table above, so the two have to change together.
    EXPECT_EQ(VN_CLASSID("VRBT"), pMessage->GetParameter());
    EXPECT_EQ(1u, pMessage->GetFlag());
    EXPECT_EQ(1u, pMessage->GetKind());
    EXPECT_EQ(1u, pMessage->GetId());
}
