/*
 * Times lightning strikes and sets up their ends, reach and drift. A clock runs through the flash,
 * then a dark delay; Advance then raises a request or stops, while AdvanceSpline restarts itself.
 * BeginStrike leaves bRequest as it is, so clearing it falls to the caller.
 */
#include "effects/world/VnSfxStrike.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnMathUtil.h"

namespace
{
float StrikeRandom1000() { return static_cast<float>(VnCrtRand() % 1000) / 1000.0f; }
} // namespace

// With 2 flashes, f = 0.25 gives cos(pi) = -1 and so 0; f = 0.5 gives 1, or 0.5 when fading.
float VnSfxFlashEnvelope(float f, float fFlashes, bool bFade)
{
    const float e = bFade ? 1.0f - f : 1.0f;
    const float fFade = (std::cos(VN_TWO_PI * fFlashes * f) + 1.0f) * 0.5f * e;
    return fFade < 0.0f ? 0.0f : fFade;
}

void VnSfxStrikeClock::DrawDelay(const VnSfxStrikeSettings& s)
{
    fDelay = s.fDelay + s.fDelayRandom * StrikeRandom1000();
}

void VnSfxStrikeClock::BeginStrike(const VnSfxStrikeSettings& s)
{
    fTimer = 0.0f;
    bActive = true;
    DrawDelay(s);
}

bool VnSfxStrikeClock::StepTimer(const VnSfxStrikeSettings& s, float fDeltaTime)
{
    if (s.fLength < 0.0f) {
        fFade = 1.0f;
        return false;
    }
    fTimer += fDeltaTime;
    return true;
}

void VnSfxStrikeClock::Advance(const VnSfxStrikeSettings& s, float fDeltaTime)
{
    if (!StepTimer(s, fDeltaTime)) return;
    const float L = s.fLength;
    if (fTimer >= fDelay + L) {
        // Lasts only when repeating: the branch below sets a single strike's brightness back to 0.
        if (L <= 0.0f) fFade = 1.0f;
        if (s.bRepeat) {
            bRequest = true; // the brightness keeps its value for this frame
        } else {
            bActive = false;
            fTimer = L;
            fFade = 0.0f;
        }
    } else if (L == 0.0f) {
        fFade = 1.0f;
    } else if (fTimer < L) {
        fFade = VnSfxFlashEnvelope(fTimer / L, s.fFlashes, s.bFade);
    } else {
        fFade = 0.0f;
    }
}

void VnSfxStrikeClock::AdvanceSpline(const VnSfxStrikeSettings& s, float fDeltaTime)
{
    if (!StepTimer(s, fDeltaTime)) return;
    const float L = s.fLength;
    if (fTimer >= L) fFade = 0.0f;
    if (fTimer >= fDelay + L) {
        // Time past the end is dropped, not carried into the new strike.
        fTimer = 0.0f;
        DrawDelay(s);
        fFade = L == 0.0f ? 1.0f : 0.0f;
    } else if (L == 0.0f) {
        fFade = 1.0f;
    } else if (fTimer >= L) {
        fFade = 0.0f;
    } else {
        fFade = VnSfxFlashEnvelope(fTimer / L, s.fFlashes, s.bFade);
    }
}

void VnSfxOffsetStrikeEnds(VnVector4& start, VnVector4& end, const VnVector4& startMin, const VnVector4& startMax,
                           const VnVector4& endMin, const VnVector4& endMax)
{
    // Separate statements fix the order of the draws. The end uses r3 for x and r1 for z, so both
    // ends share the same three numbers.
    const float r1 = StrikeRandom1000();
    const float r2 = StrikeRandom1000();
    const float r3 = StrikeRandom1000();
    start.x += startMin.x + (startMax.x - startMin.x) * r1;
    start.y += startMin.y + (startMax.y - startMin.y) * r2;
    start.z += startMin.z + (startMax.z - startMin.z) * r3;
    end.x += endMin.x + (endMax.x - endMin.x) * r3;
    end.y += endMin.y + (endMax.y - endMin.y) * r2;
    end.z += endMin.z + (endMax.z - endMin.z) * r1;
    start.w = 0.0f;
    end.w = 0.0f;
}

float VnSfxStrikeDistance(const VnVector4& start, const VnVector4& end)
{
    const float x = end.x - start.x, y = end.y - start.y, z = end.z - start.z;
    const float fSquared = x * x + y * y + z * z;
    return fSquared < 1.4210855e-14f ? 0.0f : std::sqrt(fSquared);
}

bool VnSfxStrikeAccepted(float fDistance, float fStrikeDist, float fBand, float fRandom01)
{
    // A NaN limit also counts as no limit, since the comparison is then false.
    if (!(fStrikeDist > 0.0f)) return true;
    if (fDistance == 0.0f || fDistance > fStrikeDist) return false;
    if (fBand > 0.0f && fDistance > fStrikeDist - fBand) {
        // The chance of refusal rises from 0 to 1 across the band: limit 100, band 20 and distance
        // 95 give 15 / 20 = 0.75.
        const float p = (fDistance - (fStrikeDist - fBand)) / fBand;
        if (fRandom01 < p) return false;
    }
    return true;
}

float VnSfxStrikeDrift(float fDistance, float fDrift, float fPerMetre, float fPerMetrePow, float fDriftMax)
{
    if (fPerMetre == 0.0f) return fDrift;
    // The cap covers the base drift too: distance 50, power 1, 0.1 per metre and drift 1 make 6,
    // which a maximum of 4 cuts to 4.
    return std::min(fDriftMax, std::pow(fDistance, fPerMetrePow) * fPerMetre + fDrift);
}
