// The targets whose readers decode node images or vehicle files need no more
// than the core's types: registered once, at the first input, with the log
// quiet.
#pragma once

#include "core/VnCoreTypes.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

inline void VnFuzzCoreTypesOnce()
{
    static const bool s_bReady = [] {
        VnFuzzQuietLog();
        VnRegisterCoreTypes();
        return true;
    }();
    (void)s_bReady;
}
