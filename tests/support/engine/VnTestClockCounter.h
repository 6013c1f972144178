// While it lives, the engine's clock reads the counter and frequency given instead of the machine's; the
// machine's come back at its end, also when a failed ASSERT leaves the test early (a counter left installed
// would hold every later test of the program to a clock that no longer moves).
//
//   const VnTestClockCounter clock(&MyCounter, &MyFrequency);
#pragma once

#include "platform/application/VnClockManager.h"

class VnTestClockCounter
{
public:
    VnTestClockCounter(VnClockManager::CounterFunction pfnCounter, VnClockManager::CounterFunction pfnFrequency)
    {
        VnClockManager::SetCounterFunctions(pfnCounter, pfnFrequency);
    }
    ~VnTestClockCounter() { VnClockManager::SetCounterFunctions(nullptr, nullptr); }
    VnTestClockCounter(const VnTestClockCounter&) = delete;
    VnTestClockCounter& operator=(const VnTestClockCounter&) = delete;
};
