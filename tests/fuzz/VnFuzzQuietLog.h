// The fuzz targets feed the readers bad input by the million: their refusals
// are expected, so the log is silenced once, at the first input.
#pragma once

#include <initializer_list>

#include "host/os/VnHostLog.h"

inline void VnFuzzDropLog(VnHostLogLevel, const char*, void*) {}

inline void VnFuzzQuietLog()
{
    static const bool s_bOnce = [] {
        VnHostSetLogSink({&VnFuzzDropLog, nullptr});
        return true;
    }();
    (void)s_bOnce;
}

// A target's type registrations, run in order with the log quiet; true, so that a target runs them once, at its
// first input:
//   static const bool s_bReady = VnFuzzRegister({VnRegisterCoreTypes, VnRegisterPlatformTypes});
inline bool VnFuzzRegister(std::initializer_list<void (*)()> registrations)
{
    VnFuzzQuietLog();
    for (void (*pfnRegister)() : registrations) pfnRegister();
    return true;
}
