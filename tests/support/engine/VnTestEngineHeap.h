// The engine heap as a test reads it: the calling thread's cached blocks given
// back first, so that what a test compares is what is really in use.
#pragma once

#include "core/memory/VnMemoryManager.h"

// The heap's figures now (all zero when no engine heap is running).
inline VnMemoryStats VnTestEngineHeap()
{
    VnMemoryManager::FlushThreadCache();
    VnMemoryStats stats;
    VnMemoryManager* pMemory = VnMemoryManager::Get();
    if (!pMemory || !pMemory->GetStats(stats)) return VnMemoryStats();
    return stats;
}
