// Shared pieces of the memory tests: a private heap over its own reserved
// region (so tests never disturb the global manager) and a log capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "core/memory/VnTlsfAllocator.h"
#include "host/os/VnHostVirtualMemory.h"
#include "tests/support/host/VnTestLogCapture.h"

inline constexpr size_t MB = 1024 * 1024;

inline bool IsAligned(const void* p, size_t uiAlign) { return (reinterpret_cast<uintptr_t>(p) & (uiAlign - 1)) == 0; }

// A heap over a private region of the given size.
class VnPrivateHeap
{
public:
    explicit VnPrivateHeap(size_t uiBytes, uint32_t uiFlags = VN_TLSF_DEFAULT) : m_heap(uiFlags), m_uiBytes(uiBytes)
    {
        m_pRegion = VnHostReserveMemory(uiBytes);
        m_iInitialised = m_pRegion ? m_heap.Initialise(m_pRegion, uiBytes, nullptr, 0) : 0;
    }
    ~VnPrivateHeap() { VnHostReleaseMemory(m_pRegion, m_uiBytes); }
    VnTlsfAllocator* operator->() { return &m_heap; }
    VnTlsfAllocator& Get() { return m_heap; }
    VnMemoryStats Stats()
    {
        VnMemoryStats stats;
        m_heap.GetStats(stats);
        return stats;
    }
    int m_iInitialised = 0;

private:
    VnTlsfAllocator m_heap;
    void* m_pRegion = nullptr;
    size_t m_uiBytes;
};
