// The engine heap as a test reads it: the calling thread's cached blocks given
// back first, so that what a test compares is what is really in use.
#pragma once

#include "core/memory/VnMemoryManager.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManagerBase.h"

// The heap's figures now (all zero when no engine heap is running).
inline VnMemoryStats VnTestEngineHeap()
{
    VnMemoryManager::FlushThreadCache();
    VnMemoryStats stats;
    VnMemoryManager* pMemory = VnMemoryManager::GetInstance();
    if (!pMemory || !pMemory->GetStats(stats)) return VnMemoryStats();
    return stats;
}

// The same with the file manager's loader thread's cached blocks given back as
// well. Blocks that thread freed stay counted in use in its cache until it
// frees or takes enough others, so how many it holds at a reading depends on
// what it happened to load last, not on what the program keeps. The loader
// gives them back in a job of its own that the calling thread waits for (a
// stopped loader's thread gave its cache back as it ended). The job's request
// is let go before the reading, so that it is not counted.
inline void VnTestFlushLoaderCache(VnFileManagerBase* pFiles)
{
    if (!pFiles || !pFiles->IsLoaderRunning()) return;
    struct FlushJob : VnUserAsyncFileJob
    {
        void Run() override { VnMemoryManager::FlushThreadCache(); }
    } job;
    VnNodeRef request;
    if (pFiles->QueueUserJob(request, &job, "FlushThreadCache", 0) != 1) return;
    auto* pRequest = static_cast<VnDefAsyncFileHandle*>(request.Get());
    // A loader stopped before it took the job must never run it later: the job lives on this stack.
    if (pRequest->WaitUntilDone() != 1) pRequest->Cancel();
}

inline VnMemoryStats VnTestEngineHeap(VnFileManagerBase* pFiles)
{
    VnTestFlushLoaderCache(pFiles);
    return VnTestEngineHeap();
}

// A running program's heap, its loader's cache given back.
inline VnMemoryStats VnTestEngineHeap(VnApplication& app)
{
    return VnTestEngineHeap(static_cast<VnFileManagerBase*>(app.GetFileManager()));
}
