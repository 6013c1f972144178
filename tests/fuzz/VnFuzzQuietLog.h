// The fuzz targets feed the readers bad input by the million: their refusals
// are expected, so the log is silenced once, at the first input.
#pragma once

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
