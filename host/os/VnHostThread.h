#pragma once
// Thread helpers of the host layer: naming, sleeping, yielding and the
// processor count. Threads themselves are std::thread.
#include <atomic>
#include <cstdint>

// Names the calling thread as debuggers and `top -H` show it (at most 15 characters are kept).
void VnHostSetThreadName(const char* pszName);

// Sleeps the calling thread for at least the given number of milliseconds.
void VnHostSleep(uint32_t uiMilliseconds);

// Gives the rest of the calling thread's time slice to another ready thread.
void VnHostYield();

// Blocks the calling thread while the word holds the expected value, at most
// the given number of milliseconds, without taking a processor meanwhile; it
// returns at once when the word holds another value. It may also return early
// (a wake, a signal): the caller reads the word again.
void VnHostWaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t uiExpected, uint32_t uiMilliseconds);

// Wakes every thread blocked in VnHostWaitWhileEqual on the word (after the
// word was changed).
void VnHostWakeAll(const std::atomic<uint32_t>& word);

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
