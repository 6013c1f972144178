// Inline forms of the transforms the physics step runs per contact point and
// per body: the same sums in the same order as the out-of-line maths
// functions (VnTransformPoint, TransformNormal, InverseRotate), so results
// are bit for bit theirs, without a call for every point.
#pragma once

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

// The point p (row vector) through the rotation and translation of m.
inline VnVector4 VnPhysTransformPoint(const VnVector4& p, const VnMatrix44& m)
{
    VnVector4 r;
    for (int c = 0; c < 3; ++c) {
        float f = p.x * m.vRowX.v[c];
        f += p.y * m.vRowY.v[c];
        f += p.z * m.vRowZ.v[c];
        f += m.vTran.v[c];
        r.v[c] = f;
    }
    r.w = 0.0f;
    return r;
}

// The vector v (row vector) through the 3x3 part of m.
inline VnVector4 VnPhysMulRows(const VnVector4& v, const VnMatrix44& m)
{
    VnVector4 r;
    for (int c = 0; c < 3; ++c) {
        float f = v.x * m.vRowX.v[c];
        f += v.y * m.vRowY.v[c];
        f += v.z * m.vRowZ.v[c];
        r.v[c] = f;
    }
    r.w = 0.0f;
    return r;
}

// The vector v through the transposed 3x3 part of m (the inverse of a rotation).
inline VnVector4 VnPhysInverseRotate(const VnVector4& v, const VnMatrix44& m)
{
    const VnVector4 in(v.x, v.y, v.z, 0.0f);
    return VnVector4(in.Dot3(m.vRowX), in.Dot3(m.vRowY), in.Dot3(m.vRowZ), 0.0f);
}
