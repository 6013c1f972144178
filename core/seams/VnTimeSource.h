// Where the core reads the current time. The clock manager provides it while
// it is open; until then (and in tests that install none) the interface's own
// operation answers a monotonic clock counting from its first reading.
#pragma once

#include <cstdint>

class VnTimeSource
{
public:
    virtual ~VnTimeSource() = default;
    // The current time as whole seconds and the fraction of a second.
    virtual void GetTime(uint32_t& uiSeconds, float& fFraction);
    // The same as one number; double keeps sub-millisecond steps for years.
    double GetSeconds()
    {
        uint32_t uiSeconds = 0;
        float fFraction = 0.0f;
        GetTime(uiSeconds, fFraction);
        return static_cast<double>(uiSeconds) + static_cast<double>(fFraction);
    }
    // True while the clock is paused: what runs on game time holds still. The
    // clock manager's own IsPaused answers this while it is the time source.
    virtual bool IsPaused() const { return false; }
};
