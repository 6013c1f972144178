// The wave maths of the two oscillator games: 200 samples of a sine, square or
// triangle wave, their screen mapping, and the drawing of one trace.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/maths/VnVector4.h"

enum OscWaveShape : int
{
    OSC_WAVE_SINE = 0,
    OSC_WAVE_SQUARE = 1,
    OSC_WAVE_TRIANGLE = 2,
};

inline constexpr int VN_OSC_SAMPLES = 200;
inline constexpr int VN_OSC_TRACES = 7;

void VnOscSineWave(float* pfValues, float fStep, float fAmplitude, float fPhase);
void VnOscSquareWave(float* pfValues, float fStep, float fAmplitude, float fPhase);
void VnOscTriangleWave(float* pfValues, float fStep, float fAmplitude, float fPhase);
// Folds x into [-1, 1] by reflecting at 1 and -1.
float VnOscFold(float fX);
// The wave of a shape (others: sine); the step is a quarter of the frequency.
void VnOscWave(int iShape, float* pfValues, float fFrequency, float fAmplitude, float fPhase);
// Screen mapping in target units (0..1000): sample i across, value v down.
inline float VnOscSampleX(int i) { return (2.19f * static_cast<float>(i) + 310.0f) / 1280.0f * 1000.0f; }
inline float VnOscValueY(float fValue) { return (fValue * 100.0f + 285.0f) / 720.0f * 1000.0f; }
// One frame of the locked wave settling on the target: the value moves 0.0001 towards it; false while it was
// farther than that.
inline bool VnOscSettle(float& rfValue, float fTarget)
{
    if (!(std::fabs(rfValue - fTarget) > 0.0001f)) return true;
    rfValue += rfValue < fTarget ? 0.0001f : -0.0001f;
    return false;
}
// One frame of the locked wave settling on the target in frequency and amplitude (both move); true when neither
// had to.
inline bool VnOscSettleBoth(float& rfFrequency, float fTargetFrequency, float& rfAmplitude, float fTargetAmplitude)
{
    const bool bFrequencySettled = VnOscSettle(rfFrequency, fTargetFrequency);
    const bool bAmplitudeSettled = VnOscSettle(rfAmplitude, fTargetAmplitude);
    return bFrequencySettled && bAmplitudeSettled;
}
// The seven copies of a wave a game draws, a quarter pixel apart, as one thick line.
using VnOscTraceSet = VnVector4[VN_OSC_TRACES][VN_OSC_SAMPLES];
// Every point of the copies at the origin, w 1.
void VnOscClearTraces(VnOscTraceSet& rTraces);
// A run's start: the target's copies stacked a unit apart on its wave half a turn on, the player's flat.
void VnOscStartTraces(VnOscTraceSet& rPlayer, VnOscTraceSet& rTarget, int iTargetShape, float fTargetFrequency,
                      float fTargetAmplitude);
// Every copy of a wave at its heights this frame.
void VnOscFollowWave(VnOscTraceSet& rTraces, int iShape, float fFrequency, float fAmplitude, float fPhase);
// A 200-point line strip with the 2D textured material, in the screens' render list.
void VnOscDrawTrace(const VnVector4* pPoints, const uint32_t* puiColours);
