/*
 * Pins down small maths, colour and string helpers, largely through tables of inputs and expected
 * results. The tables concentrate on the edges, where a helper clamps, truncates or falls back to
 * a fixed result instead of failing. The tests do not build on one another's results; the float
 * validation test also captures the log, because a rejected value is reported there.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "core/maths/VnColour.h"
#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnMathUtil.h"
#include "tests/support/host/VnTestLogCapture.h"

TEST(VnQuantise, MapsTheRangeOntoTheBitField)
{
    struct Case
    {
        int iBits;
        float fValue, fMin, fMax;
        uint32_t uiExpect;
    };
    // The value is scaled to 0..2^bits - 1 and truncated: 0 in [-1, 1] over 8 bits is 0.5 * 255 =
    // 127.5, so 127. With 32 bits the level count rounds to 2^32 as a float, so 1.0 would land one
    // past the field without a clamp. A width of 33 gives the same result as 32.
    const Case aCases[] = {
        {8, 0.0f, -1.0f, 1.0f, 127},
        {4, 1.0f, 0.0f, 1.0f, 15},
        {8, -1.0f, -1.0f, 1.0f, 0},
        {8, 1.0f, -1.0f, 1.0f, 255},
        {4, 0.5f, 0.0f, 1.0f, 7},
        // Out of range: clamped to the field instead of spilling out of it.
        {4, 2.0f, 0.0f, 1.0f, 15},
        {8, -3.0f, -1.0f, 1.0f, 0},
        {8, 1e30f, -1.0f, 1.0f, 255},
        // No range, no field, no number: 0.
        {8, 0.5f, 1.0f, 1.0f, 0},
        {0, 0.5f, 0.0f, 1.0f, 0},
        {8, NAN, 0.0f, 1.0f, 0},
        // The widest fields: 31 and 32 bits (the float level count rounds up to a power of two).
        {32, 1.0f, 0.0f, 1.0f, 0xFFFFFFFFu},
        {32, 0.5f, 0.0f, 1.0f, 0x80000000u},
        {31, 1.0f, 0.0f, 1.0f, 0x7FFFFFFFu},
        {33, 1.0f, 0.0f, 1.0f, 0xFFFFFFFFu},
    };
    for (const Case& c : aCases)
        EXPECT_EQ(VnQuantise(c.iBits, c.fValue, c.fMin, c.fMax), c.uiExpect) << c.iBits << " bits, value " << c.fValue;
}

TEST(VnQuantise, DequantiseIsTheInverseMapping)
{
    EXPECT_NEAR(VnDequantise(8, 127, -1.0f, 1.0f), -0.0039f, 1e-4f);
    EXPECT_FLOAT_EQ(VnDequantise(8, 0, -1.0f, 1.0f), -1.0f);
    EXPECT_FLOAT_EQ(VnDequantise(8, 255, -1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(VnDequantise(4, 15, 2.0f, 5.0f), 5.0f);
    // A quantised value comes back within one step below the original.
    for (float f = -1.0f; f <= 1.0f; f += 0.01f) {
        // Truncation makes the error one-sided: 0.5 scales to 191.25, is stored as 191 and returns
        // as about 0.498. The step is 2 / 255, and 1e-5 allows for float rounding.
        const float fBack = VnDequantise(8, VnQuantise(8, f, -1.0f, 1.0f), -1.0f, 1.0f);
        EXPECT_LE(fBack, f + 1e-5f);
        EXPECT_GT(fBack, f - 2.0f / 255.0f);
    }
    EXPECT_EQ(VnDequantise(8, 3, 4.0f, 4.0f), 4.0f); // empty range stays finite
    // Zero bits leave 2^0 - 1 = 0 steps to divide by, so the minimum is returned.
    EXPECT_EQ(VnDequantise(0, 3, 4.0f, 9.0f), 4.0f);
}

TEST(VnSegmentsIntersect2D, CrossingTouchingAndCollinear)
{
    struct Case
    {
        float af[8];
        int iExpect;
        const char* pcWhat;
    };
    // Each row holds x, y for both ends of the first segment, then of the second. Touching with an
    // end point gives 0, yet collinear segments give 1 even with a gap, here from x = 1 to x = 2,
    // so a 1 does not prove a shared point.
    const Case aCases[] = {
        {{0, 0, 2, 2, 0, 2, 2, 0}, 1, "crossing diagonals"},
        {{0, 0, 2, 0, 1, -1, 1, 1}, 1, "perpendicular cross"},
        {{0, 0, 1, 0, 2, 0, 3, 0}, 1, "collinear, apart: still counts"},
        {{0, 0, 2, 0, 1, 0, 1, 1}, 0, "end point on the other segment"},
        {{0, 0, 2, 0, 1, 0, 1, -1}, 0, "end point on the other segment, from below"},
        {{0, 0, 2, 0, 3, -1, 3, 1}, 0, "the line crosses, the segment does not"},
        {{0, 0, 2, 0, 0, 1, 2, 1}, 0, "parallel"},
        {{0, 0, 2, 2, 3, 0, 0, 3}, 1, "crossing near the ends"},
    };
    for (const Case& c : aCases) {
        const float* f = c.af;
        EXPECT_EQ(VnSegmentsIntersect2D(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]), c.iExpect) << c.pcWhat;
        // Swapping the two segments gives the same answer.
        EXPECT_EQ(VnSegmentsIntersect2D(f[4], f[5], f[6], f[7], f[0], f[1], f[2], f[3]), c.iExpect) << c.pcWhat;
    }
}

TEST(VnRandomIndexExcept, NeverRepeatsThePreviousIndex)
{
    VnCrtSrand(1234);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(VnRandomIndexExcept(2, 0), 1);
        EXPECT_EQ(VnRandomIndexExcept(2, 1), 0);
        // With a single entry there is no other index to choose, so 0 comes back although it
        // equals the previous one. An empty range also gives 0, which is then not a usable index.
        EXPECT_EQ(VnRandomIndexExcept(1, 0), 0);
        EXPECT_EQ(VnRandomIndexExcept(0, 0), 0);
    }
    bool abSeen[5] = {};
    for (int i = 0; i < 2000; ++i) {
        const int iPrevious = i % 5;
        const int r = VnRandomIndexExcept(5, iPrevious);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 5);
        ASSERT_NE(r, iPrevious);
        abSeen[r] = true;
    }
    for (bool b : abSeen) EXPECT_TRUE(b);
    // A previous value outside the range still yields an index of the range.
    for (int iPrevious : {-1, -7, 9, 1000}) {
        const int r = VnRandomIndexExcept(4, iPrevious);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 4);
    }
}

TEST(VnIsValidFloat, RejectsNonFiniteValuesAndFillPatterns)
{
    VnTestLogCapture log;
    struct Case
    {
        uint32_t uiBits;
        int iExpect;
    };
    const Case aCases[] = {
        {std::bit_cast<uint32_t>(FLT_MAX), 1},
        {std::bit_cast<uint32_t>(-FLT_MAX), 1},
        {0u, 1},
        {std::bit_cast<uint32_t>(1.5f), 1},
        {0x00000001u, 1}, // denormal
        {0xCDCDCDCDu, 0}, // uninitialised memory (a finite number)
        {0xFEFEFEFEu, 0}, // freed memory
        {0x7F800000u, 0}, // +inf
        {0xFF800000u, 0}, // -inf
        {0x7FC00000u, 0}, // NaN
    };
    for (const Case& c : aCases) {
        // The count is compared as a difference because earlier rejected rows have already added
        // lines. The 2 covers both calls below, one with the raw bits and one with the float.
        const size_t uiLinesBefore = log.GetCount();
        EXPECT_EQ(VnIsValidFloat(c.uiBits), c.iExpect) << std::hex << c.uiBits;
        EXPECT_EQ(VnIsValidFloat(std::bit_cast<float>(c.uiBits)), c.iExpect) << std::hex << c.uiBits;
        // Only rejected values are reported.
        EXPECT_EQ(log.GetCount() - uiLinesBefore, c.iExpect ? 0u : 2u) << std::hex << c.uiBits;
    }
}

TEST(VnColour, PacksAndClampsComponents)
{
    struct Case
    {
        float r, g, b, a;
        uint32_t uiExpect;
    };
    // Components go in as r, g, b, a, but alpha lands in the top byte: 1, 2, 3 and 0 pack to
    // 0x00010203.
    const Case aCases[] = {
        {255.0f, 128.0f, 0.0f, 255.0f, 0xFFFF8000u},  {1.9f, 2.5f, 3.99f, 0.5f, 0x00010203u}, // truncated toward zero
        {256.0f, 0.0f, 0.0f, 255.0f, 0xFFFF0000u}, // clamped, not wrapped to 0
        {1000.0f, -5.0f, -0.5f, 300.0f, 0xFFFF0000u}, {NAN, 10.0f, 20.0f, 255.0f, 0xFF000A14u},
    };
    for (const Case& c : aCases)
        EXPECT_EQ(VnColour::FromFloats(c.r, c.g, c.b, c.a), c.uiExpect) << c.r << " " << c.g << " " << c.b;
}

TEST(VnColour, ByteSaturatesAtBothEnds)
{
    struct Case
    {
        float f;
        uint32_t uiExpect;
    };
    // Converting NaN or a float outside the target's range to an integer is undefined in C++, so
    // the limits have to be applied before the cast.
    const Case aCases[] = {
        {0.0f, 0u},     {-0.0f, 0u},    {0.999f, 0u},  {1.0f, 1u},   {254.999f, 254u},
        {255.0f, 255u}, {255.5f, 255u}, {1e30f, 255u}, {-1e30f, 0u}, {NAN, 0u},
    };
    for (const Case& c : aCases) EXPECT_EQ(VnColour::ToByte(c.f), c.uiExpect) << c.f;
}

TEST(VnColour, PacksUnitComponents)
{
    struct Case
    {
        VnVector4 c;
        uint32_t uiExpect;
    };
    // 0.2, 0.4, 0.6 and 0.8 x 255 are 51, 102, 153 and 204 (0x33, 0x66, 0x99, 0xCC); 0.999 x 255 = 254.7 truncates.
    const Case aCases[] = {
        {VnVector4{0.2f, 0.4f, 0.6f, 0.8f}, 0xCC336699u},
        {VnVector4{2.0f, -1.0f, NAN, 0.999f}, 0xFEFF0000u},
        {VnVector4{0.0f, 0.0f, 1.0f, 0.0f}, 0x000000FFu},
    };
    for (const Case& c : aCases) EXPECT_EQ(VnColour::FromUnit(c.c), c.uiExpect) << std::hex << c.uiExpect;
}

TEST(VnCopyStringN, CopiesAtMostNCharactersAndTerminates)
{
    char ac[16];
    std::memset(ac, 'x', sizeof(ac));
    // The result counts the terminator: three characters plus the null make 4, so the destination
    // needs room for n + 1 bytes.
    EXPECT_EQ(VnCopyStringN(ac, "abcdef", 3), 4);
    EXPECT_STREQ(ac, "abc");
    EXPECT_EQ(ac[4], 'x'); // n + 1 bytes written, no more

    std::memset(ac, 'x', sizeof(ac));
    // A negative count means no limit: all six characters and the terminator are copied, so the
    // destination must fit the whole source.
    EXPECT_EQ(VnCopyStringN(ac, "abcdef", -1), 7);
    EXPECT_STREQ(ac, "abcdef");
    EXPECT_EQ(ac[7], 'x');

    std::memset(ac, 'x', sizeof(ac));
    EXPECT_EQ(VnCopyStringN(ac, "ab", 10), 3); // stops at the source's end
    EXPECT_STREQ(ac, "ab");
    // Unlike strncpy, the unused part of the count is not filled with zeros.
    EXPECT_EQ(ac[3], 'x');

    // A count of 0 still writes the terminator, so even then the destination needs one byte.
    EXPECT_EQ(VnCopyStringN(ac, "abc", 0), 1);
    EXPECT_STREQ(ac, "");
}

TEST(VnMathConstants, PiAndTwoPiAreTheNearestFloats)
{
    // Pi is 3.14159265358979...; the floats either side are 3.14159250 (0x40490FDA) and 3.14159274 (0x40490FDB),
    // the second the nearer. Doubling is exact, so two pi is 0x40C90FDB, 6.28318548.
    EXPECT_EQ(VnFloatBits(VN_PI), 0x40490FDBu);
    EXPECT_EQ(VnFloatBits(VN_TWO_PI), 0x40C90FDBu);
    EXPECT_EQ(VN_TWO_PI, 2.0f * VN_PI);
}
