#pragma once
// Thread helpers of the host layer: naming, sleeping, yielding and the
// processor count. Threads themselves are std::thread.
#include <cstdint>

// Names the calling thread as debuggers and `top -H` show it (at most 15 characters are kept).
void VnHostSetThreadName(const char* pszName);

// Sleeps the calling thread for at least the given number of milliseconds.
void VnHostSleep(uint32_t uiMilliseconds);

// Gives the rest of the calling thread's time slice to another ready thread.
void VnHostYield();

// Number of processors the process may run on (at least 1).
uint32_t VnHostGetProcessorCount();

// Asks the scheduler to prefer the given processor for the calling thread; a hint only.
void VnHostSetIdealProcessor(uint32_t uiProcessor);

// A slot per thread whose function runs with the thread's value when a thread
// that set a non-null value ends (per-thread caches flush themselves this way).
// Neither call allocates.
using VnHostThreadKey = unsigned int;
bool VnHostCreateThreadKey(VnHostThreadKey& key, void (*pfnAtThreadEnd)(void* pValue));
void VnHostSetThreadValue(VnHostThreadKey key, void* pValue);
