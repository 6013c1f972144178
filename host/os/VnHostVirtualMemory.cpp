#include "host/os/VnHostVirtualMemory.h"

#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

void* VnHostReserveMemory(size_t uiBytes)
{
    if (uiBytes == 0) return nullptr;
    // MAP_NORESERVE: no swap is set aside, so a large region is only address space
    // until its pages are used.
    void* p = mmap(nullptr, uiBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void VnHostReleaseMemory(void* pBase, size_t uiBytes)
{
    if (pBase && uiBytes) munmap(pBase, uiBytes);
}

void VnHostDiscardMemory(void* pBase, size_t uiBytes)
{
    // Only whole pages inside the range are given back.
    const uintptr_t uiPage = VnHostPageSize();
    uintptr_t uiStart = (reinterpret_cast<uintptr_t>(pBase) + uiPage - 1) & ~(uiPage - 1);
    uintptr_t uiEnd = (reinterpret_cast<uintptr_t>(pBase) + uiBytes) & ~(uiPage - 1);
    if (uiEnd > uiStart) madvise(reinterpret_cast<void*>(uiStart), uiEnd - uiStart, MADV_DONTNEED);
}

void VnHostAdviseLargePages(void* pBase, size_t uiBytes)
{
    if (pBase && uiBytes) madvise(pBase, uiBytes, MADV_HUGEPAGE);
}

size_t VnHostPageSize()
{
    static const size_t s_uiPage = [] {
        long l = sysconf(_SC_PAGESIZE);
        return l > 0 ? static_cast<size_t>(l) : size_t(4096);
    }();
    return s_uiPage;
}

size_t VnHostResidentBytes()
{
    // /proc/self/statm: total and resident sizes in pages.
    FILE* pFile = std::fopen("/proc/self/statm", "r");
    if (!pFile) return 0;
    unsigned long ulTotal = 0, ulResident = 0;
    int iRead = std::fscanf(pFile, "%lu %lu", &ulTotal, &ulResident);
    std::fclose(pFile);
    return iRead == 2 ? static_cast<size_t>(ulResident) * VnHostPageSize() : 0;
}
