// Where the core reads the current time. The clock manager installs itself as
// the time source when it opens; until then (and in tests that install their
// own) a monotonic clock counting from the first reading is used.
#pragma once

#include <cstdint>

class VnTimeSource
{
public:
    virtual ~VnTimeSource() = default;
    // The current time as whole seconds and the fraction of a second.
    virtual void GetTime(uint32_t& uiSeconds, float& fFraction) = 0;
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

// A monotonic clock that starts at 0 on its first reading.
class VnMonotonicTimeSource : public VnTimeSource
{
public:
    void GetTime(uint32_t& uiSeconds, float& fFraction) override;
};

// The installed time source, or the monotonic default.
VnTimeSource* VnGetTimeSource();
// Installs a time source; null restores the monotonic default. The source must
// outlive its installation.
void VnSetTimeSource(VnTimeSource* pSource);
