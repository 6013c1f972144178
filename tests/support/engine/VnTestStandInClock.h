// A clock manager of the test's own in the program's place (VnClockManager::ms_pInstance) for as long as this
// lives, paused and resumed as a player's pause does it: a pause asked for takes hold at the second tick after it.
#pragma once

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
