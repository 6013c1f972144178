#include "host/os/VnHostThread.h"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <thread>

void VnHostSetThreadName(const char* pszName)
{
    if (pszName == nullptr)
        return;
    // The kernel keeps 16 bytes including the terminator.
    char szName[16];
    std::strncpy(szName, pszName, sizeof(szName) - 1);
    szName[sizeof(szName) - 1] = '\0';
    pthread_setname_np(pthread_self(), szName);
}

void VnHostSleep(uint32_t uiMilliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(uiMilliseconds));
}
