// A list of counted node references guarded by a spin lock, with a list of
// free entries for reuse. Used for the file manager's request lists and the
// window order.
#pragma once

#include "core/containers/Vn_TArray.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnNodeRef.h"

class VnLockedNodeList
{
public:
    VnLockedNodeList() = default;
    ~VnLockedNodeList();

    VnLockedNodeList(const VnLockedNodeList&) = delete;
    VnLockedNodeList& operator=(const VnLockedNodeList&) = delete;

    // Appends a counted reference to the node at the tail, reusing a free entry.
    void PushBack(VnNodeBase* pNode);
    // Appends unless the node is already in the list; 1 when appended.
    int PushBackUnique(VnNodeBase* pNode);
    // Takes the head entry: its count passes to out (null when the list is empty).
    // Returns 1 when a node was taken.
    int PopFront(VnNodeRef& out);
    // Removes the first entry holding the node; 1 when found. The count is
    // dropped after the lock is released.
    int Remove(VnNodeBase* pNode);
    int Contains(const VnNodeBase* pNode) const;
    int GetCount() const;
    // Copies the nodes in order, each counted, so that the caller can work on
    // them without holding the lock.
    void Snapshot(Vn_TArray<VnNodeRef>& out) const;
    // Empties the list; the counts are dropped after the lock is released.
    void RemoveAll();

private:
    void LinkTail(VnNodeRef&& ref);
    struct Entry
    {
        VnNodeRef m_node;
        Entry* m_pNext = nullptr;
        Entry* m_pPrev = nullptr;
    };

    Entry* m_pHead = nullptr;
    Entry* m_pTail = nullptr;
    Entry* m_pFree = nullptr;
    mutable VnSpinLockWord m_uiLock{0};
    int m_iCount = 0;
};
