#pragma once
// Thread helpers of the host layer: naming and sleeping. Threads themselves are std::thread.
#include <cstdint>

// Names the calling thread as debuggers and `top -H` show it (at most 15 characters are kept).
void VnHostSetThreadName(const char* pszName);

// Sleeps the calling thread for at least the given number of milliseconds.
void VnHostSleep(uint32_t uiMilliseconds);
