/*
 * Accumulates, blends and packs nine-coefficient spherical-harmonics lighting. Light is summed by
 * AddWeighted and AddDirectionalLight, or blended from corner samples by Trilerp, which is built
 * on Bilerp and that on Lerp; PackForShader then regroups the coefficients by colour channel.
 * Nothing here divides by m_fWeight, so sums keep the scale of the weights given.
 */
#include "render/scene/lights/VnSHLighting.h"

void VnSHLighting::AddWeighted(const VnSHLighting& rSource, float fWeight)
{
    if (!rSource.IsValid()) return;
    m_uiFlags |= VALID;
    m_fWeight += fWeight * rSource.m_fWeight;
    for (int i = 0; i < 9; ++i) m_avCoefficients[i] += rSource.m_avCoefficients[i] * fWeight;
}

void VnSHLighting::PackForShader(VnVector4 aOut[7]) const
{
    const VnVector4* c = m_avCoefficients;
    for (int ch = 0; ch < 3; ++ch) {
        // The linear band goes out in x, y, z order, which is c3, c1, c2 as AddDirectionalLight
        // fills them. The fourth float of each coefficient is dropped.
        aOut[ch] = VnVector4(c[3][ch], c[1][ch], c[2][ch], c[0][ch] - c[6][ch]);
        aOut[3 + ch] = VnVector4(c[4][ch], c[5][ch], c[6][ch], c[7][ch]);
    }
    aOut[6] = VnVector4(c[8][0], c[8][1], c[8][2], 1.0f);
}

// The direction must have unit length, as nothing normalises it: at length 2 the linear terms
// double and the quadratic ones grow fourfold.
void VnSHLighting::AddDirectionalLight(const VnVector4& d, const float afColour[4])
{
    // Y^2 x A x 16 pi / 17 for the basis normalisations and the cosine-lobe
    // weights 1, 2/3 and 1/4 of bands 0, 1 and 2.
    constexpr float c0 = 0.2352944f, c1 = 0.4705892f, c2 = 0.8823523f, c3 = 0.0735296f, c4 = 0.2205881f;
    const VnVector4 col(afColour[0], afColour[1], afColour[2], afColour[3]);
    VnVector4* c = m_avCoefficients;
    c[0] += col * c0;
    c[1] += col * (c1 * d.y);
    c[2] += col * (c1 * d.z);
    c[3] += col * (c1 * d.x);
    c[4] += col * (c2 * d.x * d.y);
    c[5] += col * (c2 * d.y * d.z);
    c[6] += col * (c3 * 3.0f * d.z * d.z);
    c[7] += col * (c2 * d.x * d.z);
    c[8] += col * (c4 * (d.x * d.x - d.y * d.y));
    m_uiFlags |= VALID;
}

void VnSHLighting::Lerp(VnSHLighting& out, float t, const VnSHLighting& a, const VnSHLighting& b)
{
    const float s = 1.0f - t;
    out.m_uiFlags = VALID;
    out.m_fWeight = a.m_fWeight * s + b.m_fWeight * t;
    for (int i = 0; i < 9; ++i) out.m_avCoefficients[i] = a.m_avCoefficients[i] * s + b.m_avCoefficients[i] * t;
    out.m_vDominantDirection = a.m_vDominantDirection * s + b.m_vDominantDirection * t;
    out.m_vExtra = a.m_vExtra * s + b.m_vExtra * t;
}

void VnSHLighting::Bilerp(VnSHLighting& out, const VnVector4& vFraction, const VnSHLighting* const apCorners[4])
{
    // A fraction of (0.25, 0.5) weighs corners 0 and 1 by 0.375 each, and corners 2 and 3 by 0.125
    // each.
    VnSHLighting near, far;
    Lerp(near, vFraction.y, *apCorners[0], *apCorners[1]);
    Lerp(far, vFraction.y, *apCorners[3], *apCorners[2]);
    Lerp(out, vFraction.x, near, far);
}

void VnSHLighting::Trilerp(VnSHLighting& out, const VnVector4& vFraction, const VnSHLighting* const apCorners[8])
{
    VnSHLighting lower, upper;
    Bilerp(lower, vFraction, apCorners);
    Bilerp(upper, vFraction, apCorners + 4);
    Lerp(out, vFraction.z, lower, upper);
}
