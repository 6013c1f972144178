// 3x3 matrices stored as three rows of four floats (48 bytes); the fourth
// float of each row is 0. Same conventions as VnMatrix44.
#pragma once

#include "core/maths/VnVector4.h"

class VnMatrix3
{
public:
    float m[3][4]; // an aggregate: VnMatrix3 m = {{{...}, {...}, {...}}}

    // this = a b, element (r, c) = sum over k of a(r, k) b(k, c); the fourth
    // element of each row becomes 0. Safe when this is a or b. Returns this.
    VnMatrix3& Multiply(const VnMatrix3& a, const VnMatrix3& b);
    // Transposes the 3x3 part in place; the fourth elements become 0.
    VnMatrix3& Transpose();
    // The rotation as a vector along its axis whose length is the angle in
    // radians; out.w = 0.
    void GetRotationVector(VnVector4& out) const;
};

static_assert(sizeof(VnMatrix3) == 48, "three rows of four floats");
