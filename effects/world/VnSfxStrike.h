// Strike timing and strike set-up shared by the lightning effects: the clock
// that decides when a bolt strikes and how bright it is (a flash envelope over
// the strike, then a dark random delay), the random end offsets, the
// strike-distance test and the length-dependent drift.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"

struct VnSfxStrikeSettings
{
    float fLength = 1.0f;      // seconds; 0: full brightness; negative: full brightness, no timing
    float fDelay = 0.0f;       // pause after a strike
    float fDelayRandom = 0.0f; // extra random pause, 0 to this
    float fFlashes = 0.0f;     // bright-dark cycles within one strike
    bool bFade = false;        // brightness also falls linearly over the strike
    bool bRepeat = true;       // a new strike follows each strike and its delay
};

// The strike timing a lightning definition is authored with (each kind
// declares these under its own names and in its own order).
struct VnSfxStrikeValues
{
    float m_fStrikeLength = 1.0f;
    float m_fStrikeDelay = 0.0f;
    float m_fStrikeDelayRandom = 0.0f;
    float m_fStrikeFlashes = 0.0f;
    uint32_t m_uiStrikeFade = 0;

    // The clock's settings from these values, repeating.
    VnSfxStrikeSettings StrikeSettings() const
    {
        VnSfxStrikeSettings s;
        s.fLength = m_fStrikeLength;
        s.fDelay = m_fStrikeDelay;
        s.fDelayRandom = m_fStrikeDelayRandom;
        s.fFlashes = m_fStrikeFlashes;
        s.bFade = m_uiStrikeFade != 0;
        return s;
    }
};

// Brightness at fraction f of a strike: (cos(2 pi flashes f) + 1) / 2, times 1 - f when fading, at least 0.
float VnSfxFlashEnvelope(float f, float fFlashes, bool bFade);

struct VnSfxStrikeClock
{
    float fTimer = 0.0f;
    float fDelay = 0.0f;
    float fFade = 0.0f;
    bool bRequest = false; // the next render begins a new strike
    bool bActive = false;  // a strike is under way

    // delay = Delay + DelayRandom * (rand() mod 1000) / 1000.
    void DrawDelay(const VnSfxStrikeSettings& s);
    // A strike begins: timer 0, active, a new delay.
    void BeginStrike(const VnSfxStrikeSettings& s);
    // One frame of the plain and branched lightning's clock.
    void Advance(const VnSfxStrikeSettings& s, float fDeltaTime);
    // One frame of the spline lightning's clock: always repeating, the new strike begins at once.
    void AdvanceSpline(const VnSfxStrikeSettings& s, float fDeltaTime);
    // The step both clocks open with: a negative length holds the full
    // brightness and stops the clock (false); else the timer moves on.
    bool StepTimer(const VnSfxStrikeSettings& s, float fDeltaTime);
};

// Adds the per-strike random offsets: r1, r2, r3 drawn in order, the start gets min + (max - min) * (r1, r2, r3),
// the end the same numbers in reverse order.
void VnSfxOffsetStrikeEnds(VnVector4& start, VnVector4& end, const VnVector4& startMin, const VnVector4& startMax,
                           const VnVector4& endMin, const VnVector4& endMax);

// End-to-end length, 0 below a squared length of 1.4210855e-14.
float VnSfxStrikeDistance(const VnVector4& start, const VnVector4& end);

// Whether a strike of length D happens: no limit when fStrikeDist is 0 or less; otherwise refused at length 0 or
// past the limit, and in the band of width fBand below it refused when fRandom01 falls below the band fraction.
bool VnSfxStrikeAccepted(float fDistance, float fStrikeDist, float fBand, float fRandom01);

// The path's drift: Drift, or min(DriftMax, D^pow * perMetre + Drift) when perMetre is non-zero.
float VnSfxStrikeDrift(float fDistance, float fDrift, float fPerMetre, float fPerMetrePow, float fDriftMax);
