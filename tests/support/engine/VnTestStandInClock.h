// A clock manager of the test's own in the program's place (VnClockManager::ms_pInstance) for as long as this
// lives, paused and resumed as a player's pause does it: a pause asked for takes hold at the second tick after it.
// VnTestFrameClock: the same place taken by a clock whose last frame took a given time.
#pragma once

#include <cstdint>

#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestStandIn.h"

class VnTestStandInClock
{
public:
    // Whether the clock stands paused after the pause asked for and two ticks.
    bool Pause()
    {
        m_clock.RequestPause();
        m_clock.Tick();
        m_clock.Tick();
        return m_clock.IsPaused();
    }
    // Whether the clock runs again after the resume asked for and one tick.
    bool Resume()
    {
        m_clock.RequestResume();
        m_clock.Tick();
        return !m_clock.IsPaused();
    }
    VnClockManager& Clock() { return m_clock; }

private:
    VnClockManager m_clock;
    const VnTestStandIn<VnManagerBase> m_standIn{VnClockManager::ms_pInstance, &m_clock};
};

// A clock manager of the test's own in the program's place for as long as this lives, read from a counter of its
// own that has moved on by one frame of the given microseconds: the code under test reads that frame's delta. The
// slot and the program's counter come back at the end, also when a failed ASSERT leaves the test early.
class VnTestFrameClock
{
public:
    explicit VnTestFrameClock(uint64_t uiFrameMicroseconds)
    {
        m_clock.SampleTime();
        s_uiMicroseconds += uiFrameMicroseconds;
        m_clock.Tick();
    }
    VnClockManager& Clock() { return m_clock; }

private:
    // The clock reads the counter as it is made, so the counter is the test's first.
    struct OwnCounter
    {
        OwnCounter()
        {
            s_uiMicroseconds = 0;
            VnClockManager::SetCounterFunctions([] { return s_uiMicroseconds; }, [] { return uint64_t{1000000}; });
        }
        ~OwnCounter() { VnClockManager::SetCounterFunctions(nullptr, nullptr); }
    };
    static inline uint64_t s_uiMicroseconds = 0;
    OwnCounter m_counter;
    VnClockManager m_clock;
    const VnTestStandIn<VnManagerBase> m_standIn{VnClockManager::ms_pInstance, &m_clock};
};
