/*
 * Pins down the numeric conventions of the vector, matrix, quaternion, box and plane types with
 * small cases that can be worked by hand. Points are row vectors multiplied from the left, so a
 * product a * b applies a first, and translation sits in the fourth row. Results that must be
 * exact or left untouched are compared for equality; those that pass through rounding get a
 * tolerance. Many matrices and outputs start out filled with 9 or other odd values, so that an
 * element wrongly written, or wrongly skipped, shows up. Only the box drawing test needs outside
 * state, a drawer installed through a scoped seam.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/maths/VnAabb.h"
#include "core/maths/VnMatrix3.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnPlane.h"
#include "core/maths/VnQuaternion.h"
#include "core/maths/VnVector4.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestMaths.h"
#include "tests/support/engine/VnTestSeam.h"

namespace
{

constexpr float kPi = 3.14159265f;
// An absolute tolerance, about 84 float steps at 1.0, so it suits results of unit size. Angles in
// degrees and longer chains of arithmetic use wider limits of their own.
constexpr float kTol = 1e-5f;

// A transform with rotation, non-uniform scale and translation.
VnMatrix44 MakeTransform()
{
    VnMatrix44 rot;
    rot.SetRotationEuler(20.0f, -35.0f, 50.0f);
    VnMatrix44 scale = VnMatrix44::MakeIdentity();
    scale.vRowX.x = 2.0f;
    scale.vRowY.y = 0.5f;
    scale.vRowZ.z = 3.0f;
    // With the scale on the left, each row of the rotation is stretched by its own factor and the
    // rows stay perpendicular, with lengths 2, 0.5 and 3. The other order would scale columns
    // instead and shear the axes.
    VnMatrix44 m = scale * rot;
    m.vTran.Set(4.0f, -5.0f, 6.0f, 1.0f);
    return m;
}

} // namespace

TEST(VnVector4, TransformsOfATranslatedPoint)
{
    VnMatrix44 m;
    m.SetTranslation(10.0f, 20.0f, 30.0f);
    VnVector4 out;

    // The input w of 1 takes in the translation row once: x is 1 + 10 = 11, while y and z come
    // from that row alone.
    VnVector4::MulMatrix(out, VnVector4(1.0f, 0.0f, 0.0f, 1.0f), m);
    EXPECT_EQ(out, VnVector4(11.0f, 20.0f, 30.0f, 1.0f));

    const VnVector3 p(1.0f, 0.0f, 0.0f);
    // The point form adds the translation as if w were 1 but writes 0 to the result's w. Its
    // output therefore loses any translation if it is passed on to MulMatrix.
    p.TransformPoint(out, m);
    EXPECT_EQ(out, VnVector4(11.0f, 20.0f, 30.0f, 0.0f));
    VnTransformPoint(out, VnVector4(1.0f, 0.0f, 0.0f, 7.0f), m); // input w ignored
    EXPECT_EQ(out, VnVector4(11.0f, 20.0f, 30.0f, 0.0f));

    // A direction uses the 3x3 part only, so the shift by (10, 20, 30) drops out.
    p.TransformNormal(out, m);
    EXPECT_EQ(out, VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST(VnVector4, MulMatrixUsesEveryRowAndMayAlias)
{
    VnMatrix44 m({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
    VnVector4 v(1.0f, 2.0f, 3.0f, 4.0f);
    // Element x is 1*1 + 2*5 + 3*9 + 4*13 = 90. Source and destination are one vector here, so
    // storing x before the other three sums have read it would spoil them.
    VnVector4::MulMatrix(v, v, m); // (1,2,3,4) M
    EXPECT_EQ(v, VnVector4(90.0f, 100.0f, 110.0f, 120.0f));
}

TEST(VnVector4, InverseRotateUndoesARotation)
{
    VnMatrix44 m;
    m.SetRotationEuler(10.0f, 70.0f, -40.0f);
    m.vTran.Set(100.0f, 100.0f, 100.0f, 1.0f); // ignored
    const VnVector3 v(1.0f, 2.0f, 3.0f);
    VnVector4 rotated, back;
    // A translation of 100 on each axis would swamp this small vector if either step picked it up.
    v.TransformNormal(rotated, m);
    VnVector3(rotated).InverseRotate(back, m);
    ExpectVecNear(back, VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
}

TEST(VnVector3, NormaliseScalesToUnitAndZeroesDegenerateInput)
{
    VnVector3 v(3.0f, 4.0f, 0.0f);
    v.w = 9.0f;
    v.Normalise();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    EXPECT_EQ(v.w, 9.0f); // the fourth element is not changed

    struct Case
    {
        VnVector4 vIn;
    };
    // A length of 1e-8 is too short to divide by, and zero has no direction. NaN fails every
    // ordered comparison, so a guard that only asks whether the length is below a limit would let
    // it through. All three must end as zero with w still 5.
    const Case aCases[] = {{{1e-8f, 0.0f, 0.0f, 5.0f}}, {{0.0f, 0.0f, 0.0f, 5.0f}}, {{NAN, 1.0f, 0.0f, 5.0f}}};
    for (const Case& c : aCases) {
        VnVector4 vec = c.vIn;
        VnVector3::Normalise(vec);
        EXPECT_EQ(vec, VnVector4(0.0f, 0.0f, 0.0f, 5.0f));
    }
}

TEST(VnMatrix44, MultiplyAppliesLeftThenRightAndMayAlias)
{
    VnMatrix44 rot;
    rot.MakeRotationAxis(VnVector4(0.0f, 0.0f, 1.0f), kPi / 2);
    VnMatrix44 tr;
    tr.SetTranslation(5.0f, 0.0f, 0.0f);

    // Rotate (1,0,0) to (0,1,0), then translate by x 5.
    VnMatrix44 m = rot * tr;
    VnVector4 out;
    VnVector3(1.0f, 0.0f, 0.0f).TransformPoint(out, m);
    ExpectVecNear(out, VnVector4(5.0f, 1.0f, 0.0f, 0.0f));

    VnMatrix44 a = rot;
    // The two aliasing cases can fail differently: overwriting the left operand can spoil the row
    // in work, while overwriting the right one can spoil rows that later result rows still need.
    a.Multiply(a, tr);
    EXPECT_EQ(a, m);
    VnMatrix44 b = tr;
    b.Multiply(rot, b);
    EXPECT_EQ(b, m);
}

TEST(VnMatrix44, InverseOfGeneralAndSingularMatrices)
{
    // The fourth column is (1, 0, 2, 5) and not (0, 0, 0, 1), so only a full 4x4 inverse can pass
    // here.
    VnMatrix44 m({2, 1, 0, 1}, {0, 3, 1, 0}, {1, 0, 4, 2}, {1, 2, 0, 5});
    VnMatrix44 inv;
    ASSERT_EQ(m.Inverse(inv), 1);
    ExpectMatNear(m * inv, VnMatrix44::MakeIdentity());
    ExpectMatNear(inv * m, VnMatrix44::MakeIdentity());

    // The second row is twice the first, so the determinant is 0. A caller has to look at the
    // return value, because the output gives no sign of the failure.
    VnMatrix44 singular({1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 0, 1});
    VnMatrix44 out = VnMatrix44::MakeIdentity();
    EXPECT_EQ(singular.Inverse(out), 0);
    EXPECT_EQ(out, VnMatrix44::MakeIdentity()); // left unchanged
}

TEST(VnMatrix44, SetTranslationWritesIdentityRotation)
{
    VnMatrix44 m({9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9});
    m.SetTranslation(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(m, VnMatrix44({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}));
}

TEST(VnMatrix44, AffineInverseInPlaceAndIntoOutAgree)
{
    const VnMatrix44 m = MakeTransform();
    VnMatrix44 inv;
    ASSERT_EQ(m.InverseAffine(inv), 1);
    ExpectMatNear(m * inv, VnMatrix44::MakeIdentity());
    // The fourth column must be exactly (0, 0, 0, 1), free of rounding, which keeps the result
    // affine in further products.
    EXPECT_EQ(inv.vRowX.w, 0.0f);
    EXPECT_EQ(inv.vRowY.w, 0.0f);
    EXPECT_EQ(inv.vRowZ.w, 0.0f);
    EXPECT_EQ(inv.vTran.w, 1.0f);

    VnMatrix44 inPlace = m;
    ASSERT_EQ(inPlace.InvertAffine(), 1);
    EXPECT_EQ(inPlace, inv);

    // A point taken through the matrix and its inverse comes back.
    VnVector4 p, back;
    VnVector3(1.0f, 2.0f, 3.0f).TransformPoint(p, m);
    VnVector3(p).TransformPoint(back, inv);
    // The limit is 1e-4 and not kTol, because the point passes through two products with
    // coordinates of several units and the rounding adds up.
    ExpectVecNear(back, VnVector4(1.0f, 2.0f, 3.0f, 0.0f), 1e-4f);
}

TEST(VnMatrix44, AffineInverseOfZeroScaleStaysFinite)
{
    VnMatrix44 m = MakeTransform();
    m.vRowY.Set(0.0f, 0.0f, 0.0f, 0.0f); // a node scaled to nothing on one axis
    VnMatrix44 inv;
    // The zero row makes the 3x3 part singular. Unlike Inverse, this call still writes its output
    // on failure: identity axes and the negated translation, (4, -5, 6) becoming (-4, 5, -6). The
    // in-place form further down must fall back in the same way.
    EXPECT_EQ(m.InverseAffine(inv), 0);
    EXPECT_TRUE(VnTestAllFinite(inv));
    // Only the translation is undone.
    EXPECT_EQ(inv, VnMatrix44({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-4, 5, -6, 1}));
    EXPECT_EQ(m.InvertAffine(), 0);
    EXPECT_EQ(m, inv);
}

TEST(VnMatrix44, Orthonormalise3x3MakesOrthonormalAxesKeepingX)
{
    VnMatrix44 m({2, 0, 0, 7}, {1, 3, 0, 8}, {1, 1, 5, 9}, {4, 5, 6, 1});
    // X (2, 0, 0) shrinks to unit length. Y (1, 3, 0) without its X part is (0, 3, 0), and Z (1,
    // 1, 5) without its X and Y parts is (0, 0, 5), so both scale to unit axes. The w elements 7,
    // 8, 9 and the translation stay.
    ASSERT_EQ(m.Orthonormalise3x3(), 1);
    EXPECT_EQ(m, VnMatrix44({1, 0, 0, 7}, {0, 1, 0, 8}, {0, 0, 1, 9}, {4, 5, 6, 1}));

    VnMatrix44 skew = MakeTransform();
    // MakeTransform gives perpendicular rows that would only need their lengths corrected; this
    // shear makes Y lean towards X.
    skew.vRowY += skew.vRowX * 0.3f;
    const VnVector4 vX = skew.vRowX;
    ASSERT_EQ(skew.Orthonormalise3x3(), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(skew.Row(i).Length3(), 1.0f, kTol);
        for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(skew.Row(i).Dot3(skew.Row(j)), 0.0f, kTol);
    }
    // The dot product of a unit vector with the old X reaches the old length only if both point
    // the same way.
    EXPECT_NEAR(skew.vRowX.Dot3(vX), vX.Length3(), 1e-4f); // X keeps its direction
}

TEST(VnMatrix44, Orthonormalise3x3LeavesDegenerateMatricesAlone)
{
    const VnMatrix44 aCases[] = {
        VnMatrix44({0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}), // zero X
        VnMatrix44({1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}), // zero Y
        VnMatrix44({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 1}), // zero Z
        VnMatrix44({1, 1, 0, 0}, {2, 2, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}), // Y parallel to X
        VnMatrix44({1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {1, 2, 3, 1}), // Z in the XY plane
    };
    for (const VnMatrix44& c : aCases) {
        VnMatrix44 m = c;
        // In each case an axis is zero or vanishes once its share along the earlier axes is
        // removed, as Z (1, 1, 0) does in the last one. Failure has to be found before anything is
        // stored, since no row may come back half changed.
        EXPECT_EQ(m.Orthonormalise3x3(), 0);
        EXPECT_EQ(m, c);
    }
}

TEST(VnMatrix44, EulerAnglesRoundTrip)
{
    VnMatrix44 m;
    m.SetRotationEuler(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(m, VnMatrix44::MakeIdentity());

    // The Y angle comes back from an arcsine, so it survives the round trip only between -90 and
    // 90 degrees. X and Z can lie anywhere in a full turn, which is why -120 and 170 stand in
    // those places.
    const float aafAngles[][3] = {{30, 45, 60}, {-120, 10, 170}, {5, -80, -5}, {0, 0, 90}, {90, 0, 0}};
    for (const auto& a : aafAngles) {
        m.SetRotationEuler(a[0], a[1], a[2]);
        float fX, fY, fZ;
        m.GetRotationEuler(fX, fY, fZ);
        EXPECT_NEAR(fX, a[0], 1e-3f);
        EXPECT_NEAR(fY, a[1], 1e-3f);
        EXPECT_NEAR(fZ, a[2], 1e-3f);

        // Scale does not disturb the angles: rows are normalised first.
        VnMatrix44 scaled = m;
        scaled.vRowX *= 3.0f;
        scaled.vRowY *= 0.25f;
        VnVector4 v;
        scaled.GetRotationEuler(v);
        EXPECT_NEAR(v.x, a[0], 1e-3f);
        EXPECT_NEAR(v.y, a[1], 1e-3f);
        EXPECT_NEAR(v.z, a[2], 1e-3f);
    }
}

TEST(VnMatrix44, EulerRowLayoutIsRxRyRzForColumnVectors)
{
    // Row 0 of R = Rx Ry Rz is (cy cz, -cy sz, sy).
    VnMatrix44 m;
    m.SetRotationEuler(0.0f, 0.0f, 90.0f);
    // With z at 90 and the others 0, cy cz = 0, -cy sz = -1 and sy = 0. With y at 90 instead, cy =
    // 0 and sy = 1, which leaves (0, 0, 1).
    ExpectVecNear(m.vRowX, VnVector4(0.0f, -1.0f, 0.0f, 0.0f));
    m.SetRotationEuler(0.0f, 90.0f, 0.0f);
    ExpectVecNear(m.vRowX, VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    ExpectVecNear(m.vTran, VnVector4(0.0f, 0.0f, 0.0f, 1.0f));

    // The radian form writes the rotation rows only.
    VnMatrix44 r;
    r.SetTranslation(1.0f, 2.0f, 3.0f);
    r.SetRotationEulerRadians(0.3f, -0.2f, 1.1f);
    // The factor 57.29578 is 180 / pi, giving the degree form the same angles. Only the three axis
    // rows are compared, because the degree form also resets the translation row to (0, 0, 0, 1).
    m.SetRotationEuler(0.3f * 57.29578f, -0.2f * 57.29578f, 1.1f * 57.29578f);
    for (int i = 0; i < 3; ++i) ExpectVecNear(r.Row(i), m.Row(i));
    EXPECT_EQ(r.vTran, VnVector4(1.0f, 2.0f, 3.0f, 1.0f));
}

TEST(VnMatrix44, EulerAtThePolesPutsTheWholeTurnInX)
{
    VnMatrix44 m;
    m.SetRotationEuler(20.0f, 90.0f, 30.0f);
    // The pole has to be hit exactly for the checks below to mean anything, hence an assertion.
    ASSERT_EQ(m.vRowX.z, 1.0f);
    float fX, fY, fZ;
    m.GetRotationEuler(fX, fY, fZ);
    EXPECT_NEAR(fY, 90.0f, 1e-4f);
    EXPECT_EQ(fZ, 0.0f);
    // With Y at 90 the other two turns act about one axis: m10 = sin(20 + 30) and m11 = cos(20 +
    // 30). Only the sum of 50 can be recovered, so Z is reported as 0.
    EXPECT_NEAR(fX, 50.0f, 1e-3f); // first and third angles combined

    m.SetRotationEuler(20.0f, -90.0f, 30.0f);
    ASSERT_EQ(m.vRowX.z, -1.0f);
    m.GetRotationEuler(fX, fY, fZ);
    EXPECT_NEAR(fY, -90.0f, 1e-4f);
    EXPECT_EQ(fZ, 0.0f);
    // At -90 the two turns oppose each other: m10 = sin(30 - 20) and m11 = cos(30 - 20), so X
    // comes out as 20 - 30 = -10.
    EXPECT_NEAR(fX, -10.0f, 1e-3f); // -atan2(m10, m11)
}

TEST(VnMatrix44, EulerOfSlightlyOverscaledPoleStaysFinite)
{
    // m02 just above 1 after normalisation must not make asin return NaN.
    VnMatrix44 m({0.0f, 1e-4f, 1.0f, 0.0f}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1});
    float fX, fY, fZ;
    m.GetRotationEuler(fX, fY, fZ);
    EXPECT_TRUE(std::isfinite(fX) && std::isfinite(fY) && std::isfinite(fZ));

    VnMatrix44 zero = VnMatrix44::MakeIdentity();
    // A row of length 0 cannot be normalised by division without giving NaN. No particular angles
    // are expected here, only finite ones.
    zero.vRowY.SetZero();
    zero.GetRotationEuler(fX, fY, fZ);
    EXPECT_TRUE(std::isfinite(fX) && std::isfinite(fY) && std::isfinite(fZ));
}

TEST(VnMatrix44, RotationAxisFollowsRowVectorConvention)
{
    VnMatrix44 m;
    m.MakeRotationAxis(VnVector4(0.0f, 1.0f, 0.0f), kPi / 2);
    // Row X is the image of (1, 0, 0) and row Z that of (0, 0, 1), so a positive quarter turn
    // about Y sends x to -z and z to x.
    EXPECT_NEAR(m.vRowX.z, -1.0f, kTol);
    EXPECT_NEAR(m.vRowZ.x, 1.0f, kTol);
    VnVector4 out;
    VnVector3(1.0f, 0.0f, 0.0f).TransformPoint(out, m);
    ExpectVecNear(out, VnVector4(0.0f, 0.0f, -1.0f, 0.0f));
    EXPECT_EQ(m.vTran, VnVector4(0.0f, 0.0f, 0.0f, 1.0f));

    // Angle 0 is the identity rotation whatever the axis; the rest is kept.
    VnMatrix44 k({9, 9, 9, 4}, {9, 9, 9, 5}, {9, 9, 9, 6}, {1, 2, 3, 1});
    k.SetRotationAxis(VnVector4(0.3f, -0.5f, 0.8f), 0.0f);
    EXPECT_EQ(k, VnMatrix44({1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 6}, {1, 2, 3, 1}));

    // A non-unit axis is used as given.
    k.SetRotationAxis(VnVector4(2.0f, 0.0f, 0.0f), kPi / 2);
    // The diagonal element is x*x*(1 - cos) + cos = 4*1 + 0 = 4, where a normalised axis would
    // give 1. Callers who want a pure rotation must pass a unit axis.
    EXPECT_NEAR(k.vRowX.x, 4.0f, kTol);
}

TEST(VnMatrix44, GetScaleMeasuresRowLengths)
{
    VnMatrix44 m;
    m.SetRotationEuler(33.0f, -12.0f, 71.0f);
    m.vRowX *= 2.0f;
    m.vRowY *= 3.0f;
    m.vRowZ *= 4.0f;
    m.vTran.Set(10.0f, 10.0f, 10.0f, 1.0f);
    VnVector4 out(9, 9, 9, 9);
    // The output is returned by reference, so the call can be used inside an expression. Its w
    // goes from 9 to 0, and the translation of 10 plays no part in the lengths.
    EXPECT_EQ(&m.GetScale(out), &out);
    ExpectVecNear(out, VnVector4(2.0f, 3.0f, 4.0f, 0.0f));
}

TEST(VnMatrix44, SetFromForwardUpBuildsAFrame)
{
    VnMatrix44 m({9, 9, 9, 4}, {9, 9, 9, 5}, {9, 9, 9, 6}, {1, 2, 3, 1});
    // Row X is up x forward, (0, 1, 0) x (0, 0, 1) = (1, 0, 0), and row Y works out as forward x X
    // = (0, 1, 0).
    m.SetFromForwardUp(VnVector4(0.0f, 0.0f, 1.0f), VnVector4(0.0f, 1.0f, 0.0f));
    // Fourth elements of the axis rows and the translation are not written.
    EXPECT_EQ(m, VnMatrix44({1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 6}, {1, 2, 3, 1}));

    // A long forward vector stays as given; X and Y are unit and orthogonal.
    const VnVector4 f(0.0f, 1.2f, 1.6f, 0.0f); // length 2
    m.SetFromForwardUp(f, VnVector4(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(m.vRowZ, VnVector4(0.0f, 1.2f, 1.6f, 6.0f));
    EXPECT_NEAR(m.vRowX.Length3(), 1.0f, kTol);
    // Forward x X is (0, 1.6, -1.2), which has forward's length of 2, so Y must be scaled to (0,
    // 0.8, -0.6) to be a unit axis.
    EXPECT_NEAR(m.vRowY.Length3(), 1.0f, kTol);
    EXPECT_NEAR(m.vRowX.Dot3(m.vRowY), 0.0f, kTol);
    EXPECT_NEAR(m.vRowX.Dot3(f), 0.0f, kTol);
    EXPECT_NEAR(m.vRowY.Dot3(f), 0.0f, kTol);
    ExpectVecNear(m.vRowX, VnVector4(1.0f, 0.0f, 0.0f, 4.0f)); // normalised(up x forward)
    EXPECT_GT(m.vRowY.y, 0.0f);                                // Y leans towards up
}

TEST(VnMatrix44, SetFromForwardUpDegenerateGivesIdentityRows)
{
    // Forward lies along up, against it, or is zero, so up x forward is zero and yields no X axis.
    // In this fallback the axis rows' w elements 4, 5 and 6 are cleared as well, unlike on the
    // normal path, while the translation is still kept.
    const VnVector4 aForwards[] = {{0, 1, 0, 0}, {0, -3, 0, 0}, {0, 0, 0, 0}};
    for (const VnVector4& f : aForwards) {
        VnMatrix44 m({9, 9, 9, 4}, {9, 9, 9, 5}, {9, 9, 9, 6}, {1, 2, 3, 1});
        m.SetFromForwardUp(f, VnVector4(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(m, VnMatrix44({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}));
    }
}

// Depth runs from 0 at the near plane to 1 at the far one: with near 1 and far
// 11 the depth scale is 11 / 10 and its offset -1.1. Planes at one distance map
// nothing: the matrix is left as it was.
TEST(VnMatrix44, PerspectiveScalesMapNearAndFarToZeroAndOne)
{
    VnMatrix44 m;
    m.SetPerspectiveScales(2.0f, 3.0f, 1.0f, 11.0f);
    EXPECT_FLOAT_EQ(m.vRowX.x, 2.0f);
    EXPECT_FLOAT_EQ(m.vRowY.y, 3.0f);
    // Row Z's w of 1 copies the view depth into the output w, by which z is later divided. Depth 1
    // gives (1.1 - 1.1) / 1 = 0 and depth 11 gives (12.1 - 1.1) / 11 = 1.
    EXPECT_FLOAT_EQ(m.vRowZ.z, 1.1f);
    EXPECT_FLOAT_EQ(m.vRowZ.w, 1.0f);
    EXPECT_FLOAT_EQ(m.vTran.z, -1.1f);
    EXPECT_FLOAT_EQ(m.vTran.w, 0.0f);
    EXPECT_FLOAT_EQ(m.vRowX.y, 0.0f);
    EXPECT_FLOAT_EQ(m.vTran.x, 0.0f);

    VnMatrix44 same = MakeTransform();
    const VnMatrix44 before = same;
    same.SetPerspectiveScales(2.0f, 3.0f, 5.0f, 5.0f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(same.At(r, c), before.At(r, c)) << r << "," << c;
    }
}

TEST(VnQuaternion, AxisAngleMatchesMatrixRotation)
{
    const struct
    {
        VnVector4 vAxis;
        float fAngle;
    } aCases[] = {{{1, 0, 0, 0}, 0.7f}, {{0, 1, 0, 0}, -2.0f}, {{0, 0, 1, 0}, 3.0f}, {{0.48f, 0.6f, 0.64f, 0}, 1.3f}};
    // The last axis has no zero component, so all the cross terms take part. Its squares 0.2304 +
    // 0.36 + 0.4096 add up to 1, as a pure rotation needs.
    for (const auto& c : aCases) {
        VnQuaternion q;
        q.FromAxisAngle(c.vAxis, c.fAngle);
        VnMatrix44 fromQ, fromAxis;
        q.ToMatrix4(fromQ);
        fromAxis.MakeRotationAxis(c.vAxis, c.fAngle);
        ExpectMatNear(fromQ, fromAxis);

        VnMatrix44 viaSet({9, 9, 9, 4}, {9, 9, 9, 5}, {9, 9, 9, 6}, {1, 2, 3, 1});
        viaSet.SetRotation(q); // 3x3 only
        EXPECT_EQ(viaSet.vRowX.w, 4.0f);
        EXPECT_EQ(viaSet.vTran, VnVector4(1.0f, 2.0f, 3.0f, 1.0f));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(viaSet.At(i, j), fromAxis.At(i, j), kTol);
    }
}

TEST(VnQuaternion, FromMatrixInvertsToMatrixOnEveryBranch)
{
    // Small angles take the trace branch; half turns about each axis and a
    // general near-half turn take the diagonal branches.
    const struct
    {
        VnVector4 vAxis;
        float fAngle;
    } aCases[] = {{{0, 0, 1, 0}, 0.2f}, {{1, 0, 0, 0}, kPi},        {{0, 1, 0, 0}, kPi},
                  {{0, 0, 1, 0}, kPi},  {{0.6f, 0, 0.8f, 0}, 3.0f}, {{0.48f, 0.6f, 0.64f, 0}, -2.9f}};
    // A rotation's trace is 1 + 2 cos(angle): about 2.96 at 0.2 radians, -1 at a half turn and
    // about -0.94 at -2.9. Near a half turn w is close to 0, and dividing by it would ruin the
    // other three elements, so the largest diagonal element is the stable starting point.
    for (const auto& c : aCases) {
        VnQuaternion q;
        q.FromAxisAngle(c.vAxis, c.fAngle);
        VnMatrix44 m;
        q.ToMatrix4(m);
        VnQuaternion back;
        back.FromMatrix(m);
        const float fSign = back.Dot(q) < 0.0f ? -1.0f : 1.0f; // q and -q are one rotation
        EXPECT_NEAR(back.x * fSign, q.x, 1e-4f);
        EXPECT_NEAR(back.y * fSign, q.y, 1e-4f);
        EXPECT_NEAR(back.z * fSign, q.z, 1e-4f);
        EXPECT_NEAR(back.w * fSign, q.w, 1e-4f);
    }

    // A half turn about Y (trace -1) gives exactly (0, 1, 0, 0).
    const VnMatrix44 halfY({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1});
    VnQuaternion q;
    q.FromMatrix(halfY);
    // Here y = sqrt(1 - m00 + m11 - m22) / 2 = sqrt(4) / 2 = 1 and the off-diagonal elements are
    // 0, so no tolerance is needed.
    EXPECT_EQ(q, VnQuaternion(0.0f, 1.0f, 0.0f, 0.0f));
}

TEST(VnQuaternion, ToMatrixTouchesOnlyThe3x3Part)
{
    VnMatrix44 m({9, 9, 9, 4}, {9, 9, 9, 5}, {9, 9, 9, 6}, {1, 2, 3, 7});
    VnQuaternion::MakeIdentity().ToMatrix(m);
    EXPECT_EQ(m, VnMatrix44({1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 6}, {1, 2, 3, 7}));
    // The same matrix is used again, so the leftover 4, 5, 6 and translation row must now be
    // overwritten.
    VnQuaternion::MakeIdentity().ToMatrix4(m);
    EXPECT_EQ(m, VnMatrix44::MakeIdentity());
}

TEST(VnQuaternion, SlerpInterpolatesAlongTheShortArc)
{
    const VnVector4 vY(0.0f, 1.0f, 0.0f);
    VnQuaternion a = VnQuaternion::MakeIdentity();
    VnQuaternion b, expect;
    b.FromAxisAngle(vY, kPi / 2);
    expect.FromAxisAngle(vY, kPi / 4);
    VnQuaternion half = a;
    // Halfway to a 90 degree turn is 45 degrees, and a quaternion stores the half angle: y = sin
    // 22.5 = 0.383 and w = cos 22.5 = 0.924.
    half.Slerp(b, 0.5f);
    EXPECT_NEAR(half.y, expect.y, kTol);
    EXPECT_NEAR(half.w, expect.w, kTol);

    VnQuaternion start = a;
    start.Slerp(b, 0.0f);
    EXPECT_NEAR(start.w, 1.0f, kTol);
    VnQuaternion end = a;
    end.Slerp(b, 1.0f);
    EXPECT_NEAR(end.y, b.y, kTol);
    EXPECT_NEAR(end.w, b.w, kTol);

    // Towards the negation of b: the same rotation, so the same result.
    VnQuaternion negB(-b.x, -b.y, -b.z, -b.w);
    VnQuaternion viaNeg = a;
    // The dot product with the start is -0.707. Without flipping the target on a negative sign,
    // the path would go 270 degrees round instead of 90.
    viaNeg.Slerp(negB, 0.5f);
    EXPECT_NEAR(viaNeg.y, expect.y, kTol);
    EXPECT_NEAR(viaNeg.w, expect.w, kTol);

    // Towards its own negation: no long way round, the rotation stays put.
    VnQuaternion c;
    c.FromAxisAngle(vY, 1.0f);
    VnQuaternion self = c;
    // The dot product is -1, so the angle between the two is a half turn with sine 0, and weights
    // divided by that sine would blow up. After the flip both ends are equal.
    self.Slerp(VnQuaternion(-c.x, -c.y, -c.z, -c.w), 0.5f);
    EXPECT_NEAR(self.y, c.y, kTol);
    EXPECT_NEAR(self.w, c.w, kTol);
}

// Turns of 40 and 50 degrees are far from equal: the arc is followed, not the
// chord (whose midpoint is no unit quaternion). About z, a turn of a degrees is
// (0, 0, sin a/2, cos a/2).
TEST(VnQuaternion, SlerpOfASmallTurnStaysOnTheArc)
{
    const struct
    {
        float fDegrees, fT, fZ, fW;
    } cases[] = {
        {40.0f, 0.5f, 0.17364818f, 0.98480775f},  // 20 degrees
        {50.0f, 0.25f, 0.10886687f, 0.99405634f}, // 12.5 degrees
    };
    for (const auto& c : cases) {
        VnQuaternion q = VnQuaternion::MakeIdentity();
        VnQuaternion b;
        b.FromAxisAngle(VnVector4(0.0f, 0.0f, 1.0f), c.fDegrees * kPi / 180.0f);
        // For 40 degrees at 0.5 the result is a 20 degree turn, z = sin 10 and w = cos 10 = 0.985.
        // The plain average of the two ends would give w = (1 + cos 20) / 2 = 0.970, far outside
        // kTol.
        q.Slerp(b, c.fT);
        EXPECT_NEAR(q.x, 0.0f, kTol) << c.fDegrees;
        EXPECT_NEAR(q.y, 0.0f, kTol) << c.fDegrees;
        EXPECT_NEAR(q.z, c.fZ, kTol) << c.fDegrees;
        EXPECT_NEAR(q.w, c.fW, kTol) << c.fDegrees;
    }
}

TEST(VnQuaternion, SlerpOfNearlyEqualRotationsIsLinearAndFinite)
{
    VnQuaternion a, b;
    a.FromAxisAngle(VnVector4(0.0f, 0.0f, 1.0f), 1e-4f);
    b.FromAxisAngle(VnVector4(0.0f, 0.0f, 1.0f), 2e-4f);
    VnQuaternion r = a;
    // The half angles differ by 5e-5 radians, whose cosine rounds to 1 in float. The sine of the
    // arc would then be 0, so plain weights of 0.75 and 0.25 have to take over.
    r.Slerp(b, 0.25f);
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w));
    EXPECT_FLOAT_EQ(r.z, a.z * 0.75f + b.z * 0.25f);
    EXPECT_FLOAT_EQ(r.w, a.w * 0.75f + b.w * 0.25f);

    VnQuaternion same = a;
    same.Slerp(a, 0.5f);
    EXPECT_FLOAT_EQ(same.w, a.w);
}

TEST(VnQuaternion, LerpIsComponentWiseWithoutNormalising)
{
    VnQuaternion q(0.0f, 0.0f, 0.0f, 1.0f);
    // The result has length sqrt(0.25 + 0.25) = 0.707, so a caller that needs a rotation has to
    // normalise it.
    q.Lerp(VnQuaternion(1.0f, 0.0f, 0.0f, 0.0f), 0.5f);
    EXPECT_EQ(q, VnQuaternion(0.5f, 0.0f, 0.0f, 0.5f));
}

TEST(VnAabb, EmptyBoxGrowsFromCentreAndExtent)
{
    VnAabb box;
    box.SetEmpty();
    // The empty box is inside out, with min above max, so the first point added replaces both
    // bounds. The bounds are held twice, and both copies must stay in step.
    EXPECT_EQ(box.m_vMin, VnVector4(1000000.0f, 1000000.0f, 1000000.0f, 0.0f));
    EXPECT_EQ(box.m_vMax, VnVector4(-1000000.0f, -1000000.0f, -1000000.0f, 0.0f));
    EXPECT_EQ(box.m_vMin2, box.m_vMin);
    EXPECT_EQ(box.m_vMax2, box.m_vMax);

    box.AddCentreExtent({{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}});
    EXPECT_EQ(box.m_vMin, VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_EQ(box.m_vMax, VnVector4(1.0f, 2.0f, 3.0f, 0.0f));

    // In y the two ends are 0 - (-2) = 2 and 0 + (-2) = -2, so each end has to be tried against
    // both bounds. The earlier maximum of 3 in z stays.
    box.AddCentreExtent({{0.0f, 0.0f, 0.0f}, {1.0f, -2.0f, 0.5f}}); // a negative extent works too
    EXPECT_EQ(box.m_vMin, VnVector4(-1.0f, -2.0f, -0.5f, 0.0f));
    EXPECT_EQ(box.m_vMax, VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_EQ(box.m_vMin2, box.m_vMin);
    EXPECT_EQ(box.m_vMax2, box.m_vMax);
}

TEST(VnAabb, CornersComeInTheFixedOrder)
{
    VnAabb box;
    box.Set(VnVector4(0.0f, 10.0f, 20.0f), VnVector4(1.0f, 11.0f, 21.0f));
    VnVector4 a[8];
    box.GetCorners(a);
    // The first four corners have the low x and the last four the high one, and y alternates. But
    // z runs low, high, high, low in pairs, so corner indices cannot be read as binary counting.
    const VnVector4 aExpect[8] = {{0, 10, 20, 0}, {0, 11, 20, 0}, {0, 10, 21, 0}, {0, 11, 21, 0},
                                  {1, 10, 21, 0}, {1, 11, 21, 0}, {1, 10, 20, 0}, {1, 11, 20, 0}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], aExpect[i]) << "corner " << i;
}

TEST(VnAabb, ClassifyPlanes)
{
    VnAabb box;
    box.Set(VnVector4(-1.0f, -1.0f, -1.0f), VnVector4(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(box.ClassifyPlanes(0, nullptr), 2);

    // A plane (a, b, c, d) keeps points where ax + by + cz + d is at least 0. Over this box,
    // behind reaches at most 1 - 5 = -4 and inFront at least -1 + 5 = 4.
    const VnVector4 behind(1.0f, 0.0f, 0.0f, -5.0f);    // keeps x >= 5
    const VnVector4 inFront(0.0f, 1.0f, 0.0f, 5.0f);    // keeps y >= -5
    const VnVector4 straddles(0.0f, 0.0f, -1.0f, 0.0f); // keeps z <= 0
    const VnVector4 touching(-1.0f, 0.0f, 0.0f, -1.0f); // keeps x <= -1: touches the face
    const VnVector4 nearOnIt(1.0f, 0.0f, 0.0f, 1.0f);   // keeps x >= -1: the nearest corner lies on it
    const VnVector4 keepsRight(1.0f, 0.0f, 0.0f, 0.0f); // keeps x >= 0
    const VnVector4 keepsLeft(-1.0f, 0.0f, 0.0f, 0.0f); // keeps x <= 0
    struct Case
    {
        std::vector<VnVector4> planes;
        int iExpect;
    };
    // A value of exactly 0 counts for the box: touching peaks at 1 - 1 = 0 and is not behind,
    // while nearOnIt has its least value at -1 + 1 = 0 and is in front. One plane with the box
    // behind it gives 0 wherever it stands in the list.
    const Case aCases[] = {
        {{behind}, 0},
        {{inFront}, 3},
        {{straddles}, 2},
        {{inFront, straddles}, 3},
        {{straddles, behind, inFront}, 0},
        {{touching}, 2},
        // 3 says that the box lies wholly in front of at least one plane, 2 that
        // it lies in front of none: a box cut by every plane is 2.
        {{nearOnIt}, 3},
        {{keepsRight, keepsLeft}, 2},
        {{keepsRight, keepsLeft, nearOnIt}, 3},
    };
    for (const Case& c : aCases)
        EXPECT_EQ(box.ClassifyPlanes(static_cast<uint32_t>(c.planes.size()), c.planes.data()), c.iExpect);
}

TEST(VnAabb, ContainsStrictExcludesTheFaces)
{
    VnAabb box;
    box.Set(VnVector4(0.0f, 0.0f, 0.0f), VnVector4(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(box.ContainsStrict(VnVector4(0.5f, 0.5f, 0.5f)), 1);
    // One point lies on a lower face and the next on an upper one, as each bound needs its own
    // strict comparison.
    EXPECT_EQ(box.ContainsStrict(VnVector4(0.0f, 0.5f, 0.5f)), 0);
    EXPECT_EQ(box.ContainsStrict(VnVector4(0.5f, 1.0f, 0.5f)), 0);
}

namespace
{

struct RecordingDrawer : VnDebugLineDrawer
{
    uint32_t uiColour = 0;
    std::vector<VnVector4> points;
    int iCalls = 0;
    void DrawLineListColour(uint32_t uiC, const VnVector4* pPoints, uint32_t uiCount) override
    {
        uiColour = uiC;
        // The points are copied because the caller's array need not outlive the call.
        points.assign(pPoints, pPoints + uiCount);
        ++iCalls;
    }
};

} // namespace

TEST(VnAabb, DebugDrawSendsTwelveScaledEdges)
{
    VnAabb box;
    box.Set(VnVector4(0.0f, 0.0f, 0.0f), VnVector4(2.0f, 4.0f, 6.0f));
    box.DebugDraw(0xFF00FF00u, 1.0f); // no drawer installed: nothing happens

    RecordingDrawer drawer;
    {
        // The drawer is declared outside this scope, so it outlives the seam that was given its
        // address.
        const VnTestSeam<VnDebugLineDrawer> lineSeam(&VnSeams::SetDebugLines, &drawer);
        box.DebugDraw(0xFF00FF00u, 2.0f);
    }

    ASSERT_EQ(drawer.iCalls, 1);
    EXPECT_EQ(drawer.uiColour, 0xFF00FF00u);
    // The loop below reads 24 points, two for each of twelve edges, so a wrong count must stop the
    // test here.
    ASSERT_EQ(drawer.points.size(), 24u);
    // Scaled by 2 about the centre (1, 2, 3): the box spans -1..3, -2..6, -3..9.
    int iEdgesPerAxis[3] = {0, 0, 0};
    for (size_t i = 0; i < 24; i += 2) {
        const VnVector4& a = drawer.points[i];
        const VnVector4& b = drawer.points[i + 1];
        int iDiffer = 0, iAxis = -1;
        for (int k = 0; k < 3; ++k) {
            if (a.v[k] != b.v[k]) {
                ++iDiffer;
                iAxis = k;
            }
        }
        // One differing coordinate rules out face diagonals, body diagonals and edges of no
        // length. It also guarantees that iAxis, which starts at -1, is a valid index on the next
        // line.
        ASSERT_EQ(iDiffer, 1) << "an edge runs along one axis";
        ++iEdgesPerAxis[iAxis];
        for (const VnVector4* p : {&a, &b}) {
            EXPECT_TRUE(p->x == -1.0f || p->x == 3.0f);
            EXPECT_TRUE(p->y == -2.0f || p->y == 6.0f);
            EXPECT_TRUE(p->z == -3.0f || p->z == 9.0f);
        }
    }
    // The split matters as well as the total: one face's outline drawn twice would also make eight
    // valid edges, but none along the third axis.
    EXPECT_EQ(iEdgesPerAxis[0], 4);
    EXPECT_EQ(iEdgesPerAxis[1], 4);
    EXPECT_EQ(iEdgesPerAxis[2], 4);

    drawer.iCalls = 0;
    {
        const VnTestSeam<VnDebugLineDrawer> lineSeam(&VnSeams::SetDebugLines, &drawer);
        VnAabb::DebugDrawBounds({{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, 0xFFFFFFFFu, 1.0f);
    }
    ASSERT_EQ(drawer.iCalls, 1);
    // An extent of 1 about the origin puts each x at -1 or 1. Reading the pair as minimum and
    // maximum would give 0 or 1 instead.
    for (const VnVector4& p : drawer.points) EXPECT_EQ(std::fabs(p.x), 1.0f);
}

TEST(VnPlane, ClipSegmentReportsSidesAndCrossing)
{
    const VnVector4 plane(0.0f, 0.0f, 1.0f, -2.0f); // z >= 2
    struct Case
    {
        VnVector4 vStart, vEnd;
        int iExpect;
        VnVector4 vCrossing;
    };
    // The result adds 1 if the start is inside and 2 if the end is. In the third case the
    // distances are 2 and -2, so the crossing lies halfway, at z = 4 - 2 = 2.
    const Case aCases[] = {
        {{0, 0, 3, 1}, {0, 0, 5, 1}, 3, {9, 9, 9, 9}}, {{0, 0, 0, 1}, {0, 0, 1, 1}, 0, {9, 9, 9, 9}},
        {{1, 0, 4, 1}, {1, 0, 0, 1}, 1, {1, 0, 2, 0}}, {{0, 0, 0, 1}, {4, 0, 4, 1}, 2, {2, 0, 2, 0}},
        {{0, 0, 2, 1}, {0, 0, 1, 1}, 1, {0, 0, 2, 0}}, // exactly on the plane counts as inside
    };
    for (const Case& c : aCases) {
        // The 9s show that the crossing is written only when the segment changes sides; it then
        // gets w = 0, although the end points have w = 1.
        VnVector4 crossing(9, 9, 9, 9);
        EXPECT_EQ(VnPlane::ClipSegment(c.vStart, c.vEnd, crossing, plane), c.iExpect);
        EXPECT_EQ(crossing, c.vCrossing);
    }
}

TEST(VnMatrix3, MultiplyAndTranspose)
{
    VnMatrix3 a = {{{1, 2, 3, 9}, {4, 5, 6, 9}, {7, 8, 10, 9}}};
    VnMatrix3 b = {{{1, 0, 1, 9}, {0, 2, 0, 9}, {1, 0, 0, 9}}};
    VnMatrix3 r;
    r.Multiply(a, b);
    // Element (0, 0) is 1*1 + 2*0 + 3*1 = 4. The 9s in the fourth column must not enter the sums,
    // and come out as 0.
    const float aafExpect[3][4] = {{4, 4, 1, 0}, {10, 10, 4, 0}, {17, 16, 7, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(r.m[i][j], aafExpect[i][j]);

    a.Multiply(a, b); // aliasing
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(a.m[i][j], aafExpect[i][j]);

    b.Transpose();
    const float aafT[3][4] = {{1, 0, 1, 0}, {0, 2, 0, 0}, {1, 0, 0, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(b.m[i][j], aafT[i][j]);
}

TEST(VnMatrix3, RotationVectorOfKnownRotations)
{
    struct Case
    {
        VnVector4 vAxis;
        float fAngle;
    };
    // At a half turn the matrix is symmetric, so the differences of opposite elements that
    // normally give the axis vanish. It has to come from the diagonal and the sums instead. Seven
    // of the ten cases are half turns, with each component zero in some of them, so no fixed one
    // can serve as the divisor.
    const Case aCases[] = {
        {{0, 0, 1, 0}, 0.5f},
        {{1, 0, 0, 0}, -1.2f},
        {{0.48f, 0.6f, 0.64f, 0}, 2.5f},
        {{1, 0, 0, 0}, 3.1415927f},
        {{0, 1, 0, 0}, 3.1415927f},
        {{0, 0, 1, 0}, 3.1415927f},
        {{0, 0.6f, 0.8f, 0}, 3.1415927f},
        {{0.8f, 0, 0.6f, 0}, 3.1415927f},
        {{0.6f, 0.8f, 0, 0}, 3.1415927f},
        {{0.48f, 0.6f, 0.64f, 0}, 3.1415927f},
    };
    for (const Case& c : aCases) {
        VnMatrix44 m;
        m.MakeRotationAxis(c.vAxis, c.fAngle);
        VnMatrix3 r3;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) r3.m[i][j] = m.At(i, j);
            r3.m[i][3] = 0.0f;
        }
        VnVector4 out(9, 9, 9, 9);
        r3.GetRotationVector(out);
        EXPECT_EQ(out.w, 0.0f);
        const VnVector4 vExpect = c.vAxis * c.fAngle;
        // At a half turn the axis sign is arbitrary: both give the same rotation.
        const float fSign = out.Dot3(vExpect) < 0.0f ? -1.0f : 1.0f;
        // The cosine is flat near a half turn: an error of 1e-7 in it moves the angle by about
        // sqrt(2e-7) = 4.5e-4, hence a limit far wider than kTol.
        EXPECT_NEAR(out.x * fSign, vExpect.x, 2e-3f) << c.fAngle;
        EXPECT_NEAR(out.y * fSign, vExpect.y, 2e-3f) << c.fAngle;
        EXPECT_NEAR(out.z * fSign, vExpect.z, 2e-3f) << c.fAngle;
    }

    VnMatrix3 id = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    VnVector4 out(9, 9, 9, 9);
    // The identity has no axis to normalise, so the result must be a plain zero vector, with the
    // 9s overwritten.
    id.GetRotationVector(out);
    EXPECT_EQ(out, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
}
