// Quaternions x, y, z, w (w the scalar part) for rotations.
#pragma once

#include "core/maths/VnVector4.h"

class VnMatrix44;

class VnQuaternion
{
public:
    float x, y, z, w;

    VnQuaternion() = default;
    constexpr VnQuaternion(float fX, float fY, float fZ, float fW) : x(fX), y(fY), z(fZ), w(fW) {}

    static constexpr VnQuaternion MakeIdentity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    bool operator==(const VnQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const VnQuaternion& o) const { return !(*this == o); }
    float Dot(const VnQuaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }

    // From the 3x3 part of a rotation matrix, without normalisation.
    VnQuaternion& FromMatrix(const VnMatrix44& mat);
    // From a unit axis and an angle in radians.
    VnQuaternion& FromAxisAngle(const VnVector4& axis, float fAngle);
    // Writes only the 3x3 part of out; the other seven elements are untouched.
    void ToMatrix(VnMatrix44& out) const;
    // Identity first, then ToMatrix.
    void ToMatrix4(VnMatrix44& out) const;
    // Spherical interpolation towards other by t, the short way round; no
    // normalisation.
    VnQuaternion& Slerp(const VnQuaternion& other, float fT);
    // Component-wise this + (other - this) t; no normalisation.
    VnQuaternion& Lerp(const VnQuaternion& other, float fT);
};
