/*
 * Converts linear volume and pan to hundredths of a decibel through log10, with silence and a full
 * pan caught before the logarithm.
 */
#include "audio/VnAudioLevels.h"

#include <cmath>

int32_t LinearToDecibels(float fVolume)
{
    const float fAbs = std::fabs(fVolume);
    if (fAbs == 0.0f || !std::isfinite(fAbs)) return -10000;
    const float fLog = std::log10(fAbs);
    const int32_t i = static_cast<int32_t>(fLog * 2000.0f);
    return i < -10000 ? -10000 : i;
}

int32_t PanToDecibels(float fPan)
{
    const int32_t s = fPan >= 0.0f ? 1 : -1;
    const float b = 1.0f - std::fabs(fPan);
    int32_t m = -10000;
    if (b > 0.0f) {
        m = static_cast<int32_t>(2000.0f * std::log10(b));
        if (m < -10000) m = -10000;
    }
    // Pan 0.5 leaves 0.5 for the far channel: -602, returned as 602.
    return m * -s;
}
