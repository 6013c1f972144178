// The application's node delete queue: nodes whose last reference was dropped
// wait here and are destroyed a frame later. One list per buffer index: Add
// appends to the list of the update index; the end of frame flushes the list
// of the render index just before the indices flip, so a node queued during
// frame n is destroyed at the end of frame n + 1.
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/memory/VnSpinLock.h"

class VnApplicationBase;
class VnNodeBase;

class VnNodeDeleteQueue
{
public:
    explicit VnNodeDeleteQueue(VnApplicationBase* pOwner);
    ~VnNodeDeleteQueue();

    VnNodeDeleteQueue(const VnNodeDeleteQueue&) = delete;
    VnNodeDeleteQueue& operator=(const VnNodeDeleteQueue&) = delete;

    // Any thread: marks the node PendingDelete, clears the application's
    // selection when it is that node, and appends it to the update index's list.
    void Add(VnNodeBase* pNode);
    // Main thread: destroys every node of list 0 or 1, including nodes appended
    // to that list while it is being flushed; -1 flushes both until both are empty.
    void Flush(int iIndex);
    // Flushes the list of the render index (once per frame, before the flip).
    void FlushOther();
    // Flushes everything (shutdown).
    void Clear();

    uint32_t GetCount(int iIndex) const;

private:
    void FlushOne(int iIndex);

    VnApplicationBase* m_pOwner;
    Vn_TArray<VnNodeBase*> m_aLists[2];
    mutable VnSpinLockWord m_uiLock{0};
    uint32_t m_uiWord = 0;
    // Holds a list swapped out for destruction outside the lock (keeps its storage).
    Vn_TArray<VnNodeBase*> m_aFlushing;
    bool m_bFlushing = false;
};
