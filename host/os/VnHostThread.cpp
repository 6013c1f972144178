#include "host/os/VnHostThread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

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
