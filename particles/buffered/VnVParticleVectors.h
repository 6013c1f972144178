// The two normalisations the buffered particles use, over x, y and z with the
// float epsilon (VN_EPSILON) as the least length that is normalised.
#pragma once

#include "core/maths/VnVector4.h"

// Divided by the length of x, y and z (w as well); unchanged when that length
// is the epsilon or less.
inline VnVector4 VnVParticleNormalised(const VnVector4& v)
{
    const float l = v.Length3();
    return l > VN_EPSILON ? VnVector4(v.x / l, v.y / l, v.z / l, v.w / l) : v;
}

// Normalised with w 0; zero when the length is the epsilon or less.
inline VnVector4 VnVParticleNormalisedOrZero(const VnVector4& v)
{
    const float l = v.Length3();
    return l > VN_EPSILON ? VnVector4(v.x / l, v.y / l, v.z / l, 0.0f) : VnVector4(0, 0, 0, 0);
}
