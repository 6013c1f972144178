// mimalloc as a benchmark's peer allocator, when the build found it
// (VN_BENCH_MIMALLOC is the path of its shared library). The library replaces
// malloc and the operators of any program linked with it, which would change
// the other peer (the C runtime's malloc) as well, so it is opened at run time
// with its names kept to itself and only mi_malloc and mi_free are called.
#pragma once

#include <cstddef>

#ifdef VN_BENCH_MIMALLOC
#include <dlfcn.h>
#endif

struct VnBenchMimalloc
{
    void* (*pfnMalloc)(size_t) = nullptr;
    void (*pfnFree)(void*) = nullptr;

    // The library, opened before main (the benchmarks call through these
    // pointers with no check of their own); its functions stay null when it is missing.
    static const VnBenchMimalloc& Get();
    static bool IsAvailable() { return Get().pfnMalloc && Get().pfnFree; }

    static VnBenchMimalloc Open()
    {
        VnBenchMimalloc peer;
#ifdef VN_BENCH_MIMALLOC
        if (void* pLibrary = dlopen(VN_BENCH_MIMALLOC, RTLD_NOW | RTLD_LOCAL)) {
            peer.pfnMalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(pLibrary, "mi_malloc"));
            peer.pfnFree = reinterpret_cast<void (*)(void*)>(dlsym(pLibrary, "mi_free"));
        }
#endif
        return peer;
    }
};

inline const VnBenchMimalloc g_vnBenchMimalloc = VnBenchMimalloc::Open();
inline const VnBenchMimalloc& VnBenchMimalloc::Get() { return g_vnBenchMimalloc; }
