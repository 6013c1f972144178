#include "game/ui/overlays/VnHudRadarDot.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kRadarColours[3] = {0xFF00FF00u, 0xFFFFFF00u, 0xFFFF0000u};
} // namespace

bool VnComputeHudRadarDot(const VnHudRadarTuning& tuning, float fX, float /*fY*/, float fZ, uint32_t uiLevel,
                          float fAspect, VnHudRadarDot& out)
{
    // A minimised window has no height: there is no ring to draw on.
    if (!(fAspect > 0.0f) || !std::isfinite(fAspect)) return false;
    // Height above or below the player does not count.
    const float fSquare = fX * fX + fZ * fZ;
    float fDist = std::sqrt(fSquare);
    float dX = fX, dZ = fZ;
    if (fSquare >= 1.4210855e-14f && fDist > 1.1920929e-7f) {
        dX /= fDist;
        dZ /= fDist;
    } else {
        fDist = 0.0f;
    }
    if (fDist > tuning.m_fRangeOutter) return false;
    float t = 1.0f;
    if (tuning.m_fRangeOutter > tuning.m_fRangeInner)
        t = 1.0f -
            std::clamp((fDist - tuning.m_fRangeInner) / (tuning.m_fRangeOutter - tuning.m_fRangeInner), 0.0f, 1.0f);
    float s = t * t;
    // Amber markers get the boost twice, red ones once.
    if (uiLevel >= 1) s += tuning.m_fAlertScaleBoost;
    if (uiLevel == 1) s += tuning.m_fAlertScaleBoost;
    const float fSize = tuning.m_bScaleWithDist
                            ? std::clamp(tuning.m_fDotSizeMax * s, tuning.m_fDotSizeMin, tuning.m_fDotSizeMax)
                            : tuning.m_fDotSizeMin;
    const float w = tuning.m_bFadeWithDist ? s : 1.0f;
    const float fAlpha =
        std::clamp(255.0f * w * tuning.m_fAlphaMul, 255.0f * tuning.m_fAlphaMin, 255.0f * tuning.m_fAlphaMax);
    out.m_fSize = fSize;
    out.m_uiAlpha = static_cast<uint32_t>(fAlpha);
    const uint32_t uiRgb = kRadarColours[std::min(uiLevel, 2u)] & 0x00FFFFFFu;
    out.m_uiColour = (out.m_uiAlpha << 24) | uiRgb;
    out.m_uiInnerColour = uiRgb;
    // Target units: 0 to 1000 on both axes, y downwards; the ring's radius is 400 about the centre.
    const float fAx = 500.0f - 400.0f * dX, fAy = 500.0f - 400.0f * dZ;
    const float fHx = -dX * fSize / fAspect, fHy = -dZ * fSize;
    const float fSx = dZ * fSize / fAspect, fSy = -dX * fSize;
    const float afAlong[3] = {tuning.m_fDotDrawTopHeight, tuning.m_fDotDrawCentreHeight, tuning.m_fDotDrawBtmHeight};
    static const float s_afUv[6][2] = {{1, 1}, {0, 1}, {1, 0.5f}, {0, 0.5f}, {1, 0}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        const float h = afAlong[i / 2];
        const float fSide = (i % 2) ? 1.0f : -1.0f;
        out.m_afPositions[i][0] = fAx + h * fHx + fSide * fSx;
        out.m_afPositions[i][1] = fAy + h * fHy + fSide * fSy;
        out.m_afPositions[i][2] = 0.0f;
        out.m_afPositions[i][3] = 0.0f;
        out.m_afUvs[i][0] = s_afUv[i][0];
        out.m_afUvs[i][1] = s_afUv[i][1];
        // The last two vertices are the strip's inner end.
        out.m_auiColours[i] = i < 4 ? out.m_uiColour : out.m_uiInnerColour;
    }
    return true;
}
