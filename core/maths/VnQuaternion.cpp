/*
 * Converts rotations between quaternions, matrices and axis-angle form, and blends two
 * quaternions. The signs in FromMatrix and ToMatrix match, so one undoes the other up to the sign
 * of the quaternion. Nothing here normalises: the conversions expect unit input, and callers that
 * blend repeatedly must restore unit length themselves.
 */
#include "core/maths/VnQuaternion.h"

#include <cmath>

#include "core/maths/VnMatrix44.h"

VnQuaternion& VnQuaternion::FromMatrix(const VnMatrix44& mat)
{
    const float m00 = mat.vRowX.x, m01 = mat.vRowX.y, m02 = mat.vRowX.z;
    const float m10 = mat.vRowY.x, m11 = mat.vRowY.y, m12 = mat.vRowY.z;
    const float m20 = mat.vRowZ.x, m21 = mat.vRowZ.y, m22 = mat.vRowZ.z;

    const float t = m00 + m11 + m22;
    // For a rotation t + 1 equals 4w², so s is 2w and each difference of mirrored elements is 4w
    // times a component. The identity has t = 3, s = 2 and w = 1.
    if (t >= 0.0f) {
        const float s = std::sqrt(t + 1.0f);
        const float f = 0.5f / s;
        w = s * 0.5f;
        x = (m12 - m21) * f;
        y = (m20 - m02) * f;
        z = (m01 - m10) * f;
    } else if (m22 > m00 && m22 > m11) {
        // With a negative trace the largest diagonal element keeps the root
        // argument above 1, so s is never 0 here.
        const float s = std::sqrt(m22 - m00 - m11 + 1.0f);
        const float f = 0.5f / s;
        z = s * 0.5f;
        x = (m02 + m20) * f;
        y = (m12 + m21) * f;
        w = (m01 - m10) * f;
    } else if (m11 > m00) {
        const float s = std::sqrt(m11 - m00 - m22 + 1.0f);
        const float f = 0.5f / s;
        y = s * 0.5f;
        x = (m01 + m10) * f;
        z = (m12 + m21) * f;
        w = (m20 - m02) * f;
    } else {
        const float s = std::sqrt(m00 - m11 - m22 + 1.0f);
        const float f = 0.5f / s;
        x = s * 0.5f;
        y = (m01 + m10) * f;
        z = (m02 + m20) * f;
        w = (m12 - m21) * f;
    }
    return *this;
}

// The half angle matches ToMatrix, whose products of two components restore the full angle.
VnQuaternion& VnQuaternion::FromAxisAngle(const VnVector4& axis, float fAngle)
{
    const float h = fAngle * 0.5f;
    const float s = std::sin(h);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = std::cos(h);
    return *this;
}

void VnQuaternion::ToMatrix(VnMatrix44& out) const
{
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z;
    const float wx = w * x, wy = w * y, wz = w * z;
    out.vRowX.x = 1.0f - 2.0f * yy - 2.0f * zz;
    out.vRowX.y = 2.0f * xy + 2.0f * wz;
    out.vRowX.z = 2.0f * xz - 2.0f * wy;
    out.vRowY.x = 2.0f * xy - 2.0f * wz;
    out.vRowY.y = 1.0f - 2.0f * xx - 2.0f * zz;
    out.vRowY.z = 2.0f * yz + 2.0f * wx;
    out.vRowZ.x = 2.0f * xz + 2.0f * wy;
    out.vRowZ.y = 2.0f * yz - 2.0f * wx;
    out.vRowZ.z = 1.0f - 2.0f * xx - 2.0f * yy;
}

void VnQuaternion::ToMatrix4(VnMatrix44& out) const
{
    // Must come first, since it would overwrite the rotation.
    out.SetIdentity();
    ToMatrix(out);
}

VnQuaternion& VnQuaternion::Slerp(const VnQuaternion& other, float fT)
{
    VnQuaternion q = other;
    float d = Dot(q);
    if (d < 0.0f) {
        // Take the short way round: q and -q are the same rotation.
        q = VnQuaternion(-q.x, -q.y, -q.z, -q.w);
        d = -d;
    }
    float s0, s1;
    // Rounding can lift d slightly above 1; that also lands in the linear branch, so acos is not
    // given a value out of range. For d = 0 and fT = 0.5 both weights are 0.7071.
    if (1.0f - d > 0.000001f) {
        const float a = std::acos(d);
        const float fSin = std::sin(a);
        s0 = std::sin((1.0f - fT) * a) / fSin;
        s1 = std::sin(fT * a) / fSin;
    } else {
        // Nearly the same rotation: sin a is too small to divide by.
        s0 = 1.0f - fT;
        s1 = fT;
    }
    x = x * s0 + q.x * s1;
    y = y * s0 + q.y * s1;
    z = z * s0 + q.z * s1;
    w = w * s0 + q.w * s1;
    return *this;
}

// Does not flip signs as Slerp does, so a negative dot product blends the long way round.
VnQuaternion& VnQuaternion::Lerp(const VnQuaternion& other, float fT)
{
    x += (other.x - x) * fT;
    y += (other.y - y) * fT;
    z += (other.z - z) * fT;
    w += (other.w - w) * fT;
    return *this;
}
