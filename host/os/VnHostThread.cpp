#include "host/os/VnHostThread.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

#include <chrono>
#include <cstring>
#include <thread>

void VnHostSetThreadName(const char* pszName)
{
    if (pszName == nullptr) return;
    // The kernel keeps 16 bytes including the terminator.
    char szName[16];
    std::strncpy(szName, pszName, sizeof(szName) - 1);
    szName[sizeof(szName) - 1] = '\0';
    pthread_setname_np(pthread_self(), szName);
}

void VnHostSleep(uint32_t uiMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(uiMilliseconds)); }

void VnHostYield() { sched_yield(); }

// The kernel's futex works on the word's address; an atomic of 32 bits is the plain word.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is an atomic of 32 bits");

void VnHostWaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t uiExpected, uint32_t uiMilliseconds)
{
    timespec limit;
    limit.tv_sec = static_cast<time_t>(uiMilliseconds / 1000u);
    limit.tv_nsec = static_cast<long>(uiMilliseconds % 1000u) * 1000000L;
    // The kernel compares the word with the expected value itself before it
    // sleeps, so that a change and its wake between the caller's read and here
    // are not missed.
    syscall(SYS_futex, const_cast<std::atomic<uint32_t>*>(&word), FUTEX_WAIT_PRIVATE, uiExpected, &limit, nullptr, 0);
}

void VnHostWakeAll(const std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, const_cast<std::atomic<uint32_t>*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

uint32_t VnHostGetProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int iCount = CPU_COUNT(&set);
        if (iCount > 0) return static_cast<uint32_t>(iCount);
    }
    const long lCount = sysconf(_SC_NPROCESSORS_ONLN);
    return lCount > 0 ? static_cast<uint32_t>(lCount) : 1u;
}

void VnHostSetIdealProcessor(uint32_t)
{
    // Linux has no soft preference; pinning the main thread would do more harm
    // than good on a shared machine, so the hint is accepted and not applied.
}

static_assert(sizeof(VnHostThreadKey) == sizeof(pthread_key_t), "a thread key holds a pthread key");

bool VnHostCreateThreadKey(VnHostThreadKey& key, void (*pfnAtThreadEnd)(void* pValue))
{
    pthread_key_t native;
    if (pthread_key_create(&native, pfnAtThreadEnd) != 0) return false;
    key = static_cast<VnHostThreadKey>(native);
    return true;
}

void VnHostSetThreadValue(VnHostThreadKey key, void* pValue)
{
    pthread_setspecific(static_cast<pthread_key_t>(key), pValue);
}
