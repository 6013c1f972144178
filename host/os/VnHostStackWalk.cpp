#include "platform/VnPcFileSystemSymbols.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{
// The current thread's stack as [low, high).
bool GetStackRange(uintptr_t& uiLow, uintptr_t& uiHigh)
{
    thread_local uintptr_t s_uiLow = 0;
    thread_local uintptr_t s_uiHigh = 0;
    if (!s_uiHigh) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
        void* pStack = nullptr;
        size_t uiSize = 0;
        const bool bOk = pthread_attr_getstack(&attr, &pStack, &uiSize) == 0;
        pthread_attr_destroy(&attr);
        if (!bOk) return false;
        s_uiLow = reinterpret_cast<uintptr_t>(pStack);
        s_uiHigh = s_uiLow + uiSize;
    }
    uiLow = s_uiLow;
    uiHigh = s_uiHigh;
    return true;
}

// The two words of a frame record (link and return address) lie on the stack.
bool FrameOnStack(const void* pFrame)
{
    uintptr_t uiLow = 0, uiHigh = 0;
    const uintptr_t ui = reinterpret_cast<uintptr_t>(pFrame);
    return pFrame && GetStackRange(uiLow, uiHigh) && ui >= uiLow && ui + 2 * sizeof(void*) <= uiHigh &&
           ui % alignof(void*) == 0;
}
} // namespace

int VnLookupSourceLine(const void* pAddress, VnString& outFile, uint32_t& outLine, uintptr_t* pDisplacement)
{
    outLine = 0;
    Dl_info info{};
    if (!pAddress || !dladdr(pAddress, &info) || !info.dli_fname) return 0;
    outFile = info.dli_fname;
    const uintptr_t uiBase = reinterpret_cast<uintptr_t>(info.dli_saddr ? info.dli_saddr : info.dli_fbase);
    if (pDisplacement) *pDisplacement = reinterpret_cast<uintptr_t>(pAddress) - uiBase;
    return 1;
}

void VnSymbolsCleanup() {}

void VnStackNextFrame(const void* pFrame, const void** ppOut)
{
    *ppOut = nullptr;
    if (!FrameOnStack(pFrame)) return;
    const void* pLink = *static_cast<const void* const*>(pFrame);
    if (FrameOnStack(pLink)) *ppOut = pLink;
}

void VnStackReturnAddress(const void* pFrame, uintptr_t* pOut)
{
    *pOut = FrameOnStack(pFrame) ? static_cast<const uintptr_t*>(pFrame)[1] : 0;
}
