// The audio manager's clock as a test sets it: m_dNow seconds into frame 1,
// each frame m_fFrameTime long, paused while m_bPaused; time moves only when
// the test moves it.
#pragma once

#include <cstdint>

#include "audio/VnAudioManager.h"

class VnTestAudioClock : public VnAudioClock
{
public:
    explicit VnTestAudioClock(float fFrameTime = 0.0f) : m_fFrameTime(fFrameTime) {}
    double Now() override { return m_dNow; }
    bool IsPaused() override { return m_bPaused; }
    bool IsSuspended() override { return false; }
    uint32_t GetFrame() override { return 1; }
    float GetFrameTime() override { return m_fFrameTime; }

    double m_dNow = 1.0;
    float m_fFrameTime;
    bool m_bPaused = false;
};
