/*
 * Maps code addresses to their object files and steps through the calling thread's frame records.
 * For each frame a caller can take the return address, then follow the link until it gets null.
 * Both steps check the pointer against the thread's stack range before reading through it, and
 * they rely on code built to keep frame pointers.
 */
#include "host/os/VnHostStackWalk.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{
// The current thread's stack as [low, high).
bool GetStackRange(uintptr_t& uiLow, uintptr_t& uiHigh)
{
    // The range is asked for once per thread; a high end of 0 means not yet known, so a failed
    // query is tried again on the next call.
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
    // With 8-byte pointers and a high end of 0x8000, a frame at 0x7FF0 passes and one at 0x7FF8
    // does not.
    return pFrame && GetStackRange(uiLow, uiHigh) && ui >= uiLow && ui + 2 * sizeof(void*) <= uiHigh &&
           ui % alignof(void*) == 0;
}
} // namespace

bool VnHostLookupCodeAddress(const void* pAddress, std::string& outFile, uintptr_t& outDisplacement)
{
    Dl_info info{};
    if (!pAddress || !dladdr(pAddress, &info) || !info.dli_fname) return false;
    outFile = info.dli_fname;
    // An address of 0x1234 with its nearest symbol at 0x1200 gives a displacement of 0x34.
    const uintptr_t uiBase = reinterpret_cast<uintptr_t>(info.dli_saddr ? info.dli_saddr : info.dli_fbase);
    outDisplacement = reinterpret_cast<uintptr_t>(pAddress) - uiBase;
    return true;
}

const void* VnHostStackNextFrame(const void* pFrame)
{
    if (!FrameOnStack(pFrame)) return nullptr;
    const void* pLink = *static_cast<const void* const*>(pFrame);
    return FrameOnStack(pLink) ? pLink : nullptr;
}

uintptr_t VnHostStackReturnAddress(const void* pFrame)
{
    return FrameOnStack(pFrame) ? static_cast<const uintptr_t*>(pFrame)[1] : 0;
}
