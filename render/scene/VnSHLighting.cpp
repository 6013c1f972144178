/*
 * Accumulates weighted lighting samples without normalising them, and packs the nine colour
 * coefficients into seven shader registers.
 */
#include "render/scene/VnSHLighting.h"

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
        // For red, ch is 0: the red floats of c3, c1 and c2, then c0 minus c6.
        aOut[ch] = VnVector4(c[3][ch], c[1][ch], c[2][ch], c[0][ch] - c[6][ch]);
        aOut[3 + ch] = VnVector4(c[4][ch], c[5][ch], c[6][ch], c[7][ch]);
    }
    aOut[6] = VnVector4(c[8][0], c[8][1], c[8][2], 1.0f);
}
