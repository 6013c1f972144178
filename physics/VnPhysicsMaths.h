// Inline forms of the transforms the physics step runs per contact point and
// per body: the same sums in the same order as the out-of-line maths
// functions (VnTransformPoint, TransformNormal, InverseRotate,
// Orthonormalise3x3), so results are bit for bit theirs, without a call for
// every point.
#pragma once

#include <cmath>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

// The point p (row vector) through the rotation and translation of m.
inline VnVector4 VnPhysTransformPoint(const VnVector4& p, const VnMatrix44& m)
{
    // Written out per component: a loop over an array makes the compiler
    // store the parts one by one and load them back as one vector, which
    // stalls.
    const float x = p.x * m.vRowX.x + p.y * m.vRowY.x + p.z * m.vRowZ.x + m.vTran.x;
    const float y = p.x * m.vRowX.y + p.y * m.vRowY.y + p.z * m.vRowZ.y + m.vTran.y;
    const float z = p.x * m.vRowX.z + p.y * m.vRowY.z + p.z * m.vRowZ.z + m.vTran.z;
    return VnVector4(x, y, z, 0.0f);
}

// The vector v (row vector) through the 3x3 part of m.
inline VnVector4 VnPhysMulRows(const VnVector4& v, const VnMatrix44& m)
{
    const float x = v.x * m.vRowX.x + v.y * m.vRowY.x + v.z * m.vRowZ.x;
    const float y = v.x * m.vRowX.y + v.y * m.vRowY.y + v.z * m.vRowZ.y;
    const float z = v.x * m.vRowX.z + v.y * m.vRowY.z + v.z * m.vRowZ.z;
    return VnVector4(x, y, z, 0.0f);
}

// The vector v through the transposed 3x3 part of m (the inverse of a rotation).
inline VnVector4 VnPhysInverseRotate(const VnVector4& v, const VnMatrix44& m)
{
    const VnVector4 in(v.x, v.y, v.z, 0.0f);
    return VnVector4(in.Dot3(m.vRowX), in.Dot3(m.vRowY), in.Dot3(m.vRowZ), 0.0f);
}

// VnMatrix44::Orthonormalise3x3 with its lengths inline (each body's rotation
// after every integration): the same steps, refusals and results.
inline int VnPhysOrthonormalise3x3(VnMatrix44& m)
{
    constexpr float kParallel = 1e-5f;
    auto length = [](const VnVector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
    VnVector4 vX(m.vRowX.x, m.vRowX.y, m.vRowX.z, 0.0f);
    VnVector4 vY(m.vRowY.x, m.vRowY.y, m.vRowY.z, 0.0f);
    VnVector4 vZ(m.vRowZ.x, m.vRowZ.y, m.vRowZ.z, 0.0f);
    const float fLengthY = length(vY);
    const float fLengthZ = length(vZ);
    float fLength = length(vX);
    if (!(fLength > VN_EPSILON)) return 0;
    vX *= 1.0f / fLength;
    vY -= vX * vX.Dot3(vY);
    fLength = length(vY);
    if (!(fLength > VN_EPSILON) || fLength <= kParallel * fLengthY) return 0;
    vY *= 1.0f / fLength;
    vZ -= vX * vX.Dot3(vZ);
    vZ -= vY * vY.Dot3(vZ);
    fLength = length(vZ);
    if (!(fLength > VN_EPSILON) || fLength <= kParallel * fLengthZ) return 0;
    vZ *= 1.0f / fLength;
    m.vRowX.x = vX.x;
    m.vRowX.y = vX.y;
    m.vRowX.z = vX.z;
    m.vRowY.x = vY.x;
    m.vRowY.y = vY.y;
    m.vRowY.z = vY.z;
    m.vRowZ.x = vZ.x;
    m.vRowZ.y = vZ.y;
    m.vRowZ.z = vZ.z;
    return 1;
}
