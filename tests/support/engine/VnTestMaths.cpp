/*
 * Reports each element outside the tolerance as its own non-fatal failure, so one call shows every
 * wrong component and the test carries on.
 */
#include "tests/support/engine/VnTestMaths.h"

#include <gtest/gtest.h>

void ExpectVecNear(const VnVector4& actual, const VnVector4& expected, float fTol)
{
    EXPECT_NEAR(actual.x, expected.x, fTol) << "x";
    EXPECT_NEAR(actual.y, expected.y, fTol) << "y";
    EXPECT_NEAR(actual.z, expected.z, fTol) << "z";
    EXPECT_NEAR(actual.w, expected.w, fTol) << "w";
}

void ExpectMatNear(const VnMatrix44& actual, const VnMatrix44& expected, float fTol)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.At(r, c), expected.At(r, c), fTol) << "element " << r << c;
}

VnVector4 VnTestApplyMatrix(const VnMatrix44& m, const VnVector4& p)
{
    VnVector4 out;
    // p.w scales row 3: a w of 1 adds that row whole, 0 leaves it out.
    for (int c = 0; c < 4; ++c) out.v[c] = p.x * m.At(0, c) + p.y * m.At(1, c) + p.z * m.At(2, c) + p.w * m.At(3, c);
    return out;
}
