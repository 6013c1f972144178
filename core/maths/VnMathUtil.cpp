#include "core/maths/VnMathUtil.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "core/containers/VnString.h"
#include "core/maths/VnCrtRandom.h"

namespace
{

uint32_t Levels(int iBits)
{
    if (iBits <= 0) return 0;
    if (iBits >= 32) return 0xFFFFFFFFu;
    return (1u << iBits) - 1u;
}

} // namespace

uint32_t VnQuantise(int iBits, float fValue, float fMin, float fMax)
{
    const uint32_t uiLevels = Levels(iBits);
    const float fRange = fMax - fMin;
    if (uiLevels == 0 || fRange == 0.0f) return 0;
    const float fLevels = static_cast<float>(uiLevels);
    const float fQ = std::floor((fValue / fRange - fMin / fRange) * fLevels);
    // Clamped, so that an out-of-range value cannot spill out of its bit field.
    if (!(fQ > 0.0f)) return 0; // also NaN
    if (fQ >= fLevels) return uiLevels;
    return static_cast<uint32_t>(fQ);
}

float VnDequantise(int iBits, uint32_t uiQ, float fMin, float fMax)
{
    const uint32_t uiLevels = Levels(iBits);
    const float fRange = fMax - fMin;
    if (uiLevels == 0 || fRange == 0.0f) return fMin;
    return fRange * (static_cast<float>(uiQ) / static_cast<float>(uiLevels) + fMin / fRange);
}

int VnSegmentsIntersect2D(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4)
{
    // Sides of points 3 and 4 of the line through points 1 and 2.
    const float fDx = fX2 - fX1, fDy = fY2 - fY1;
    const float s3 = (fY3 - fY1) * fDx - fDy * (fX3 - fX1);
    const float s4 = fDx * (fY4 - fY2) - fDy * (fX4 - fX2);
    const bool bOpposite34 = (s3 > 0.0f && s4 < 0.0f) || (s3 < 0.0f && s4 > 0.0f);
    if (!bOpposite34 && !(s3 == 0.0f && s4 == 0.0f)) return 0;

    // Sides of points 1 and 2 of the line through points 3 and 4.
    const float fEx = fX3 - fX4, fEy = fY3 - fY4;
    const float s1 = (fY1 - fY4) * fEx - fEy * (fX1 - fX4);
    const float s2 = fEx * (fY2 - fY4) - fEy * (fX2 - fX4);
    const bool bOpposite12 = (s1 > 0.0f && s2 < 0.0f) || (s1 < 0.0f && s2 > 0.0f);
    return (bOpposite12 || (s1 == 0.0f && s2 == 0.0f)) ? 1 : 0;
}

int VnRandomIndexExcept(int iCount, int iPrevious)
{
    if (iCount < 2) return 0;
    const int r = static_cast<int>((static_cast<double>(VnCrtRand() % 1000) / 1000.0) * (iCount - 1));
    if (iPrevious == 0) return 1 + r;
    // Computed in 64 bits and kept non-negative, so the result is always an
    // index of the range even for a previous value outside it.
    const int64_t iSum = static_cast<int64_t>(iPrevious) + 1 + r;
    int64_t iResult = iSum % iCount;
    if (iResult < 0) iResult += iCount;
    return static_cast<int>(iResult);
}

int VnIsValidFloat(uint32_t uiBits)
{
    const bool bFinite = (uiBits & 0x7F800000u) != 0x7F800000u;
    if (bFinite && uiBits != 0xCDCDCDCDu && uiBits != 0xFEFEFEFEu) return 1;
    VnDebugPrintFloat(std::bit_cast<float>(uiBits), nullptr);
    return 0;
}

int VnIsValidFloat(float fValue) { return VnIsValidFloat(std::bit_cast<uint32_t>(fValue)); }

int VnCopyStringN(char* pcDest, const char* pcSource, int iN)
{
    if (pcDest == nullptr) return 0;
    if (pcSource == nullptr) pcSource = "";
    int i = 0;
    while (pcSource[i] != 0 && (iN < 0 || i < iN)) {
        pcDest[i] = pcSource[i];
        ++i;
    }
    pcDest[i] = 0;
    return i + 1;
}
