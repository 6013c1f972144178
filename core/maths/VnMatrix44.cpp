/*
 * Builds, combines, inverts and takes apart 4x4 transforms for row vectors. Products and inverses
 * are worked out from copies or in a local matrix and stored last, so the target may also be an
 * operand. Builders differ in how much they write: some fill all sixteen elements, others only the
 * rotation part, and then the rest must be set beforehand, as MakeRotationAxis does through
 * SetIdentity. Both field-of-view builders end in SetPerspectiveScales. Where degenerate input is
 * tested for, the outcome is an unchanged matrix, identity rows or a 0 result, depending on the
 * method.
 */
#include "core/maths/VnMatrix44.h"

#include <cmath>

#include "core/maths/VnQuaternion.h"

namespace
{

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kHalfPi = 1.5707964f;

// Divides the first three components by their length when it exceeds the
// float epsilon; otherwise leaves them as they are.
void NormaliseIfLong(VnVector4& v)
{
    const float fLength = v.Length3();
    if (fLength > VN_EPSILON) {
        v.x /= fLength;
        v.y /= fLength;
        v.z /= fLength;
    }
}

} // namespace

VnMatrix44& VnMatrix44::SetIdentity()
{
    *this = MakeIdentity();
    return *this;
}

VnMatrix44& VnMatrix44::SetZero()
{
    vRowX.SetZero();
    vRowY.SetZero();
    vRowZ.SetZero();
    vTran.SetZero();
    return *this;
}

// Order matters: a translation of (1, 0, 0) times a scale of 2 moves by 2, because the scale
// applies to the translation row, while the scale times the translation moves by 1.
VnMatrix44& VnMatrix44::Multiply(const VnMatrix44& a, const VnMatrix44& b)
{
    // Row i of the product is row i of a transforming the rows of b.
    VnMatrix44 r;
    // For transforms ra.w is 0 in rows 0 to 2 and 1 in row 3, so b's translation is added to the
    // last row alone.
    for (int i = 0; i < 4; ++i) {
        const VnVector4& ra = a.Row(i);
        VnVector4& out = r.Row(i);
        for (int c = 0; c < 4; ++c) {
            out.v[c] = ra.x * b.vRowX.v[c] + ra.y * b.vRowY.v[c] + ra.z * b.vRowZ.v[c] + ra.w * b.vTran.v[c];
        }
    }
    *this = r;
    return *this;
}

VnMatrix44 VnMatrix44::operator*(const VnMatrix44& o) const
{
    VnMatrix44 r;
    r.Multiply(*this, o);
    return r;
}

VnMatrix44& VnMatrix44::Transpose()
{
    for (int r = 0; r < 4; ++r) {
        // Starting at r + 1 visits each off-diagonal pair once; starting at 0 would swap every
        // pair twice and change nothing.
        for (int c = r + 1; c < 4; ++c) {
            const float f = At(r, c);
            At(r, c) = At(c, r);
            At(c, r) = f;
        }
    }
    return *this;
}

int VnMatrix44::Inverse(VnMatrix44& out) const
{
    // All sixteen elements are read before anything is written, so out may be this matrix.
    const float m00 = vRowX.x, m01 = vRowX.y, m02 = vRowX.z, m03 = vRowX.w;
    const float m10 = vRowY.x, m11 = vRowY.y, m12 = vRowY.z, m13 = vRowY.w;
    const float m20 = vRowZ.x, m21 = vRowZ.y, m22 = vRowZ.z, m23 = vRowZ.w;
    const float m30 = vTran.x, m31 = vTran.y, m32 = vTran.z, m33 = vTran.w;

    // 2x2 determinants of the top two and the bottom two rows.
    const float s0 = m00 * m11 - m10 * m01;
    const float s1 = m00 * m12 - m10 * m02;
    const float s2 = m00 * m13 - m10 * m03;
    const float s3 = m01 * m12 - m11 * m02;
    const float s4 = m01 * m13 - m11 * m03;
    const float s5 = m02 * m13 - m12 * m03;
    const float c5 = m22 * m33 - m32 * m23;
    const float c4 = m21 * m33 - m31 * m23;
    const float c3 = m21 * m32 - m31 * m22;
    const float c2 = m20 * m33 - m30 * m23;
    const float c1 = m20 * m32 - m30 * m22;
    const float c0 = m20 * m31 - m30 * m21;

    // Each 2x2 determinant of the top rows is multiplied by the complementary one below. For the
    // diagonal (2, 4, 5, 1) only s0 = 8 and c5 = 5 are non-zero, so fDet is 40 and the first
    // element of the inverse is 4 * 5 / 40 = 0.5.
    const float fDet = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The reciprocal is tested as well, since a non-zero determinant can be small enough for 1 /
    // fDet to overflow; a NaN determinant is refused by the same test.
    const float fInv = 1.0f / fDet;
    if (fDet == 0.0f || !std::isfinite(fInv)) return 0;

    VnMatrix44 r;
    r.vRowX.Set((m11 * c5 - m12 * c4 + m13 * c3) * fInv, (-m01 * c5 + m02 * c4 - m03 * c3) * fInv,
                (m31 * s5 - m32 * s4 + m33 * s3) * fInv, (-m21 * s5 + m22 * s4 - m23 * s3) * fInv);
    r.vRowY.Set((-m10 * c5 + m12 * c2 - m13 * c1) * fInv, (m00 * c5 - m02 * c2 + m03 * c1) * fInv,
                (-m30 * s5 + m32 * s2 - m33 * s1) * fInv, (m20 * s5 - m22 * s2 + m23 * s1) * fInv);
    r.vRowZ.Set((m10 * c4 - m11 * c2 + m13 * c0) * fInv, (-m00 * c4 + m01 * c2 - m03 * c0) * fInv,
                (m30 * s4 - m31 * s2 + m33 * s0) * fInv, (-m20 * s4 + m21 * s2 - m23 * s0) * fInv);
    r.vTran.Set((-m10 * c3 + m11 * c1 - m12 * c0) * fInv, (m00 * c3 - m01 * c1 + m02 * c0) * fInv,
                (-m30 * s3 + m31 * s1 - m32 * s0) * fInv, (m20 * s3 - m21 * s1 + m22 * s0) * fInv);
    out = r;
    return 1;
}

VnMatrix44& VnMatrix44::SetTranslation(float fX, float fY, float fZ)
{
    vRowX.Set(1.0f, 0.0f, 0.0f, 0.0f);
    vRowY.Set(0.0f, 1.0f, 0.0f, 0.0f);
    vRowZ.Set(0.0f, 0.0f, 1.0f, 0.0f);
    vTran.Set(fX, fY, fZ, 1.0f);
    return *this;
}

// Ignores the fourth column of the source and takes it as (0, 0, 0, 1), so a projection needs
// Inverse instead. Unlike Inverse, it writes out in the singular case too.
int VnMatrix44::InverseAffine(VnMatrix44& out) const
{
    const float m00 = vRowX.x, m01 = vRowX.y, m02 = vRowX.z;
    const float m10 = vRowY.x, m11 = vRowY.y, m12 = vRowY.z;
    const float m20 = vRowZ.x, m21 = vRowZ.y, m22 = vRowZ.z;
    const VnVector4 vT = vTran;

    // Cofactors of the first row, used twice: for the determinant and as the first column of the
    // inverse.
    const float c00 = m11 * m22 - m12 * m21;
    const float c01 = m12 * m20 - m10 * m22;
    const float c02 = m10 * m21 - m11 * m20;
    const float fDet = m00 * c00 + m01 * c01 + m02 * c02;
    const float fInv = 1.0f / fDet;

    VnMatrix44 r;
    int iResult = 1;
    if (fDet == 0.0f || !std::isfinite(fInv)) {
        // A singular 3x3 part (such as a zero scale) has no inverse; undoing
        // only the translation keeps every element finite.
        r.vRowX.Set(1.0f, 0.0f, 0.0f, 0.0f);
        r.vRowY.Set(0.0f, 1.0f, 0.0f, 0.0f);
        r.vRowZ.Set(0.0f, 0.0f, 1.0f, 0.0f);
        iResult = 0;
    } else {
        r.vRowX.Set(c00 * fInv, (m02 * m21 - m01 * m22) * fInv, (m01 * m12 - m02 * m11) * fInv, 0.0f);
        r.vRowY.Set(c01 * fInv, (m00 * m22 - m02 * m20) * fInv, (m02 * m10 - m00 * m12) * fInv, 0.0f);
        r.vRowZ.Set(c02 * fInv, (m01 * m20 - m00 * m21) * fInv, (m00 * m11 - m01 * m10) * fInv, 0.0f);
    }
    // Shared by both branches, so r's axis rows must be final here. With a scale of 2 and a
    // translation of (10, 0, 0) the new X row is (0.5, 0, 0) and the translation becomes -5; with
    // a zero scale it becomes -10.
    r.vTran.Set(-(vT.x * r.vRowX.x + vT.y * r.vRowY.x + vT.z * r.vRowZ.x),
                -(vT.x * r.vRowX.y + vT.y * r.vRowY.y + vT.z * r.vRowZ.y),
                -(vT.x * r.vRowX.z + vT.y * r.vRowY.z + vT.z * r.vRowZ.z), 1.0f);
    out = r;
    return iResult;
}

// On a 0 result the matrix has still been replaced, by the pure translation that undoes the old
// one.
int VnMatrix44::InvertAffine() { return InverseAffine(*this); }

// Works on copies of the rows and stores them only after all three axes pass. X keeps its
// direction, while Y and Z give way to the axes before them. Z is reduced rather than rebuilt by a
// cross product, so a mirrored frame stays mirrored. A matrix that is already orthonormal also
// returns 1.
int VnMatrix44::Orthonormalise3x3()
{
    // An axis whose remainder is this small against its own length lies (up
    // to rounding) in the span of the axes before it: no frame can be built.
    constexpr float kParallel = 1e-5f;

    VnVector4 vX(vRowX.x, vRowX.y, vRowX.z, 0.0f);
    VnVector4 vY(vRowY.x, vRowY.y, vRowY.z, 0.0f);
    VnVector4 vZ(vRowZ.x, vRowZ.y, vRowZ.z, 0.0f);
    // Taken before the projections are removed, as the yardstick for the relative test below.
    const float fLengthY = vY.Length3();
    const float fLengthZ = vZ.Length3();

    // Every step must leave a usable length; otherwise nothing is written, so
    // a degenerate matrix never turns into NaN.
    float fLength = vX.Length3();
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(fLength > VN_EPSILON)) return 0;
    vX *= 1.0f / fLength;

    vY -= vX * vX.Dot3(vY);
    fLength = vY.Length3();
    // The second test scales with the axis: for a Y row of length 1000 a remainder of 0.005 is
    // refused, being under 1e-5 * 1000 = 0.01, although it is far above the epsilon.
    if (!(fLength > VN_EPSILON) || fLength <= kParallel * fLengthY) return 0;
    vY *= 1.0f / fLength;

    vZ -= vX * vX.Dot3(vZ);
    // Projects the already reduced vZ, not the original row, which loses less to rounding.
    vZ -= vY * vY.Dot3(vZ);
    fLength = vZ.Length3();
    if (!(fLength > VN_EPSILON) || fLength <= kParallel * fLengthZ) return 0;
    vZ *= 1.0f / fLength;

    // The w elements and the translation row keep their values.
    vRowX.x = vX.x;
    vRowX.y = vX.y;
    vRowX.z = vX.z;
    vRowY.x = vY.x;
    vRowY.y = vY.y;
    vRowY.z = vY.z;
    vRowZ.x = vZ.x;
    vRowZ.y = vZ.y;
    vRowZ.z = vZ.z;
    return 1;
}

// Positive angles turn the opposite way from SetRotationAxis: with fAx and fAy 0 the X row is
// (cos, -sin, 0) of fAz, where an axis of (0, 0, 1) gives (cos, sin, 0).
VnMatrix44& VnMatrix44::SetRotationEulerRadians(float fAx, float fAy, float fAz)
{
    const float sa = std::sin(fAx), ca = std::cos(fAx);
    const float sb = std::sin(fAy), cb = std::cos(fAy);
    const float sc = std::sin(fAz), cc = std::cos(fAz);
    vRowX.Set(cb * cc, -cb * sc, sb, 0.0f);
    vRowY.Set(sa * sb * cc + ca * sc, ca * cc - sa * sb * sc, -sa * cb, 0.0f);
    vRowZ.Set(sa * sc - ca * sb * cc, sa * cc + ca * sb * sc, ca * cb, 0.0f);
    return *this;
}

VnMatrix44& VnMatrix44::SetRotationEuler(float fX, float fY, float fZ)
{
    SetRotationEulerRadians(fX * kDegToRad, fY * kDegToRad, fZ * kDegToRad);
    // The Euler step fills rows 0 to 2 including w, so this row completes the matrix.
    vTran.Set(0.0f, 0.0f, 0.0f, 1.0f);
    return *this;
}

// Reads the angles back from the element layout of SetRotationEulerRadians, where the third
// element of row 0 is sin(fAy). Works on copies of the rows, so a scaled matrix keeps its scale.
void VnMatrix44::GetRotationEuler(float& fX, float& fY, float& fZ) const
{
    VnVector4 aRows[3] = {vRowX, vRowY, vRowZ};
    for (VnVector4& row : aRows) {
        // The length includes w, so the fourth column has to be 0 for the rows to come out as unit
        // axes.
        const float fLength = std::sqrt(row.Dot4(row));
        if (fLength > 0.0f) row *= 1.0f / fLength; // a zero row stays zero
    }
    // Rounding can push the sine a hair past 1; asin would then give NaN.
    float fSinY = aRows[0].z;
    if (fSinY > 1.0f) fSinY = 1.0f;
    if (fSinY < -1.0f) fSinY = -1.0f;

    float fAy = std::asin(fSinY);
    float fAx, fAz;
    // At +90 degrees cos(fAy) is 0 and X and Z turn about the same line. Row 1 then holds the sine
    // and cosine of fAx + fAz; the whole sum is reported as X and Z is set to 0.
    if (fAy >= kHalfPi) {
        fAx = std::atan2(aRows[1].x, aRows[1].y);
        fAz = 0.0f;
    } else if (fAy <= -kHalfPi) {
        // At -90 degrees row 1 holds the sine and cosine of fAz - fAx, hence the sign change.
        fAx = -std::atan2(aRows[1].x, aRows[1].y);
        fAz = 0.0f;
    } else {
        // Both arguments carry the same factor cos(fAy), which is positive between the poles and
        // so drops out of atan2.
        fAx = std::atan2(-aRows[1].z, aRows[2].z);
        fAz = std::atan2(-aRows[0].y, aRows[0].x);
    }
    fX = fAx * kRadToDeg;
    fY = fAy * kRadToDeg;
    fZ = fAz * kRadToDeg;
}

void VnMatrix44::GetRotationEuler(VnVector4& out) const
{
    GetRotationEuler(out.x, out.y, out.z);
    out.w = 0.0f;
}

// Writes nine elements only; on a fresh matrix, set the translation and the fourth column first.
VnMatrix44& VnMatrix44::SetRotation(const VnQuaternion& q)
{
    q.ToMatrix(*this);
    return *this;
}

// For the axis (0, 0, 1) and a quarter turn, the X row becomes (0, 1, 0) and the Y row (-1, 0, 0).
// An axis that is not of unit length gives rows that are no rotation.
VnMatrix44& VnMatrix44::SetRotationAxis(const VnVector4& axis, float fAngle)
{
    const float s = std::sin(fAngle), c = std::cos(fAngle), k = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    vRowX.x = x * x + c * (1.0f - x * x);
    vRowX.y = x * y * k + z * s;
    vRowX.z = x * z * k - y * s;
    vRowY.x = x * y * k - z * s;
    vRowY.y = y * y + c * (1.0f - y * y);
    vRowY.z = y * z * k + x * s;
    vRowZ.x = x * z * k + y * s;
    vRowZ.y = y * z * k - x * s;
    vRowZ.z = z * z + c * (1.0f - z * z);
    return *this;
}

VnMatrix44& VnMatrix44::MakeRotationAxis(const VnVector4& axis, float fAngle)
{
    // Runs before the axis is read, so axis must not refer to a row of this matrix.
    SetIdentity();
    return SetRotationAxis(axis, fAngle);
}

// Lengths carry no sign: an X row of (-2, 0, 0) reports 2, so mirroring is lost.
VnVector4& VnMatrix44::GetScale(VnVector4& out) const
{
    out.Set(vRowX.Length3(), vRowY.Length3(), vRowZ.Length3(), 0.0f);
    return out;
}

// Forward is not normalised, so its length stays in the Z row as a scale; pass a unit vector for a
// pure rotation.
VnMatrix44& VnMatrix44::SetFromForwardUp(const VnVector4& forward, const VnVector4& up)
{
    const VnVector4 f(forward.x, forward.y, forward.z, 0.0f);
    VnVector4 a = f.Cross3(up);
    if (a.LengthSq3() >= VN_EPSILON_SQ) {
        NormaliseIfLong(a);
        VnVector4 b = a.Cross3(f);
        // a is now a unit vector at right angles to f, so b is as long as f. This catches a
        // forward vector that is too short even when a long up let the first test pass.
        if (b.LengthSq3() >= VN_EPSILON_SQ) {
            NormaliseIfLong(b);
            // a is forward x up, so negating it gives the X axis up x forward.
            vRowX.x = -a.x;
            vRowX.y = -a.y;
            vRowX.z = -a.z;
            vRowY.x = b.x;
            vRowY.y = b.y;
            vRowY.z = b.z;
            vRowZ.x = f.x;
            vRowZ.y = f.y;
            vRowZ.z = f.z;
            return *this;
        }
    }
    // Forward parallel to up, or a zero vector: no frame can be built.
    vRowX.Set(1.0f, 0.0f, 0.0f, 0.0f);
    vRowY.Set(0.0f, 1.0f, 0.0f, 0.0f);
    vRowZ.Set(0.0f, 0.0f, 1.0f, 0.0f);
    return *this;
}

// Puts z in w for the perspective divide. With near 1 and far 101, fDepth is 1.01: z = 1 gives
// depth 0, and z = 101 gives (102.01 - 1.01) / 101 = 1.
VnMatrix44& VnMatrix44::SetPerspectiveScales(float fXScale, float fYScale, float fNear, float fFar)
{
    if (fFar == fNear) return *this; // no depth range to map
    const float fDepth = fFar / (fFar - fNear);
    SetZero();
    vRowX.x = fXScale;
    vRowY.y = fYScale;
    vRowZ.z = fDepth;
    vRowZ.w = 1.0f;
    vTran.z = -fNear * fDepth;
    return *this;
}

// fAspect multiplies the x scale only, so a value below 1 widens the horizontal view. The negated
// tests also refuse NaN angles.
VnMatrix44& VnMatrix44::SetPerspectiveFov(float fHorizontal, float fVertical, float fAspect, float fNear, float fFar)
{
    if (!(fVertical > 0.0f) || !(fHorizontal > 0.0f)) return *this;
    return SetPerspectiveScales((1.0f / std::tan(fHorizontal * 0.5f)) * fAspect, 1.0f / std::tan(fVertical * 0.5f),
                                fNear, fFar);
}

VnMatrix44& VnMatrix44::SetPerspectiveVertFov(float fVertical, float fAspect, float fNear, float fFar)
{
    // No guard on the angle here, unlike SetPerspectiveFov.
    const float fCot = 1.0f / std::tan(fVertical * 0.5f);
    return SetPerspectiveScales(fCot * fAspect, fCot, fNear, fFar);
}

// Maps x = 1 / (2 * fXScale) to 1: a scale of 0.1 gives the element 0.2, so x = 5 lands on the
// edge. The w of a point stays 1, so size does not depend on depth.
VnMatrix44& VnMatrix44::SetOrthographic(float fXScale, float fYScale, float fNear, float fFar)
{
    if (fFar == fNear) return *this; // no depth range to map
    SetIdentity();
    vRowX.x = 2.0f * fXScale;
    vRowY.y = 2.0f * fYScale;
    vRowZ.z = 1.0f / (fFar - fNear);
    // Negative offset, so that the near plane lands on depth 0 and the far
    // plane on depth 1 like the perspective projections.
    vTran.z = -fNear / (fFar - fNear);
    vTran.w = 1.0f;
    return *this;
}

// eye is read again after rows 0 to 2 are written, so it must not refer to one of them.
VnMatrix44& VnMatrix44::SetLookAt(const VnVector4& eye, const VnVector4& target, const VnVector4& up)
{
    constexpr float kMinLength = 1e-6f;

    VnVector4 f(target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f);
    const float fDistSq = f.LengthSq3();
    if (!(fDistSq >= VN_EPSILON_SQ)) return *this;
    const float fDist = std::sqrt(fDistSq);
    if (fDist < kMinLength) return *this;
    f *= 1.0f / fDist;

    // The part of up perpendicular to the view direction; fall back to world
    // Y, then world Z, when up is (nearly) parallel to it.
    const VnVector4 aUps[3] = {VnVector4(up.x, up.y, up.z, 0.0f), VnVector4(0.0f, 1.0f, 0.0f, 0.0f),
                               VnVector4(0.0f, 0.0f, 1.0f, 0.0f)};
    VnVector4 u;
    bool bFound = false;
    for (const VnVector4& vUp : aUps) {
        // Removes the part of vUp along f. Looking straight up with up = (0, 1, 0) leaves nothing
        // for the first two candidates, so world Z is taken.
        u = vUp - f * vUp.Dot3(f);
        const float fLengthSq = u.LengthSq3();
        const float fLength = fLengthSq < VN_EPSILON_SQ ? 0.0f : std::sqrt(fLengthSq);
        if (fLength >= kMinLength) {
            u *= 1.0f / fLength;
            bFound = true;
            break;
        }
    }
    // A unit f cannot be parallel to both world Y and world Z, so this stops directions that hold
    // NaN.
    if (!bFound) return *this;

    const VnVector4 s = u.Cross3(f);
    const VnVector4 fs = f.Cross3(s);
    // The view axes are the columns here, which inverts the rotation. The x axis is -s: looking
    // along +Z with Y up, world +X comes out at view -X.
    vRowX.Set(-s.x, fs.x, f.x, 0.0f);
    vRowY.Set(-s.y, fs.y, f.y, 0.0f);
    vRowZ.Set(-s.z, fs.z, f.z, 0.0f);
    // Minus eye along each view axis, so that eye maps to the origin; the first sign is positive
    // because that axis is -s.
    vTran.Set(eye.Dot3(s), -eye.Dot3(fs), -eye.Dot3(f), 1.0f);
    return *this;
}
