/*
 * Fills sample buffers with a wave and turns them into screen heights for the oscillator games.
 * The trace functions run VnOscWave once into a local buffer, then write it to all the copies.
 * VnOscFollowWave changes only y, so the points' x must be set beforehand, as VnOscStartTraces
 * does for the target.
 */
#include "game/minigames/VnOscWave.h"

#include <cmath>
#include <numbers>

#include "render/core/VnRenderList.h"
#include "render/debugdraw/VnDebugManager.h"

void VnOscSineWave(float* pfValues, float fStep, float fAmplitude, float fPhase)
{
    for (int i = 0; i < VN_OSC_SAMPLES; ++i)
        pfValues[i] = fAmplitude * std::sin(fPhase + fStep * static_cast<float>(i));
}

void VnOscSquareWave(float* pfValues, float fStep, float fAmplitude, float fPhase)
{
    // A sine of exactly 0 counts as high, so a wave with phase 0 starts at +amplitude.
    for (int i = 0; i < VN_OSC_SAMPLES; ++i)
        pfValues[i] = std::sin(static_cast<float>(i) * fStep + fPhase) >= 0.0f ? fAmplitude : -fAmplitude;
}

float VnOscFold(float fX)
{
    // A non-finite value would reflect for ever.
    if (!std::isfinite(fX)) return 0.0f;
    // Folding is periodic with period 4: bring x near the band first, then reflect.
    if (fX > 3.0f || fX < -3.0f) fX = std::fmod(fX + 1.0f, 4.0f) - 1.0f;
    // The value now lies between -5 and 3, so a few reflections finish: -4 becomes 2, then 0.
    for (;;) {
        if (fX > 1.0f)
            fX = 2.0f - fX;
        else if (fX < -1.0f)
            fX = -2.0f - fX;
        else
            return fX;
    }
}

// The fold repeats every 4 units, not every 2 pi: at step 0.1 a cycle takes 40 samples, against
// about 63 for the sine.
void VnOscTriangleWave(float* pfValues, float fStep, float fAmplitude, float fPhase)
{
    for (int i = 0; i < VN_OSC_SAMPLES; ++i)
        pfValues[i] = fAmplitude * VnOscFold(static_cast<float>(i) * fStep + fPhase);
}

void VnOscWave(int iShape, float* pfValues, float fFrequency, float fAmplitude, float fPhase)
{
    const float fStep = fFrequency * 0.25f;
    if (iShape == OSC_WAVE_SQUARE)
        VnOscSquareWave(pfValues, fStep, fAmplitude, fPhase);
    else if (iShape == OSC_WAVE_TRIANGLE)
        VnOscTriangleWave(pfValues, fStep, fAmplitude, fPhase);
    else
        VnOscSineWave(pfValues, fStep, fAmplitude, fPhase);
}

void VnOscClearTraces(VnOscTraceSet& rTraces)
{
    for (auto& trace : rTraces)
        for (VnVector4& v : trace) v.Set(0, 0, 0, 1.0f);
}

void VnOscStartTraces(VnOscTraceSet& rPlayer, VnOscTraceSet& rTarget, int iTargetShape, float fTargetFrequency,
                      float fTargetAmplitude)
{
    float afValues[VN_OSC_SAMPLES];
    VnOscWave(iTargetShape, afValues, fTargetFrequency, fTargetAmplitude, std::numbers::pi_v<float>);
    for (int n = 0; n < VN_OSC_TRACES; ++n)
        for (int i = 0; i < VN_OSC_SAMPLES; ++i) {
            // The offsets run from 3 down to -3, which leaves copy 3 on the wave itself.
            rTarget[n][i].Set(VnOscSampleX(i), VnOscValueY(afValues[i] + static_cast<float>(3 - n)), 1.0f, 1.0f);
            // A plain 0, not VnOscValueY(0), which is about 396.
            rPlayer[n][i].y = 0.0f;
        }
}

void VnOscFollowWave(VnOscTraceSet& rTraces, int iShape, float fFrequency, float fAmplitude, float fPhase)
{
    float afValues[VN_OSC_SAMPLES];
    VnOscWave(iShape, afValues, fFrequency, fAmplitude, fPhase);
    for (auto& trace : rTraces)
        for (int i = 0; i < VN_OSC_SAMPLES; ++i) trace[i].y = VnOscValueY(afValues[i]);
}

void VnOscDrawTrace(const VnVector4* pPoints, const uint32_t* puiColours)
{
    if (VnDebugManager* p = VnDebugManager::GetInstance())
        p->DrawLineStrip(pPoints, puiColours, VN_OSC_SAMPLES, VN_RL_VNROS_RENDER);
}
