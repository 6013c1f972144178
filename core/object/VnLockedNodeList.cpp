/*
 * Keeps counted node references in a doubly linked queue and recycles its entries through a singly
 * linked free list, both under one spin lock. Pushing moves a reference into an entry; removal
 * moves it out again before the entry is freed. References being removed are released outside the
 * lock, since dropping a last count can run node code that may need this list.
 */
#include "core/object/VnLockedNodeList.h"

#include <utility>

#include "core/containers/VnListAppend.h"

VnLockedNodeList::~VnLockedNodeList()
{
    // Moves the live entries to the free list, so the loop below deletes them all.
    RemoveAll();
    while (m_pFree) {
        Entry* p = m_pFree;
        m_pFree = p->m_pNext;
        delete p;
    }
}

// Links a counted reference at the tail in a free entry or a new one; the
// caller holds the lock. Free entries hold no reference: it was handed out or
// dropped when the entry was freed.
void VnLockedNodeList::LinkTail(VnNodeRef&& ref)
{
    Entry* pEntry = m_pFree;
    if (pEntry)
        m_pFree = pEntry->m_pNext;
    else
        pEntry = new Entry();
    pEntry->m_node = std::move(ref);
    // Must be read before the append moves the tail to the new entry.
    pEntry->m_pPrev = m_pTail;
    VnListAppend(m_pHead, m_pTail, pEntry);
    ++m_iCount;
}

void VnLockedNodeList::PushBack(VnNodeBase* pNode)
{
    VnNodeRef ref(pNode);
    VnSpinLockGuard lock(m_uiLock);
    LinkTail(std::move(ref));
}

int VnLockedNodeList::PushBackUnique(VnNodeBase* pNode)
{
    // Declared before the guard, so that on a duplicate the extra count is dropped after the lock
    // is released.
    VnNodeRef ref(pNode);
    VnSpinLockGuard lock(m_uiLock);
    for (Entry* p = m_pHead; p; p = p->m_pNext) {
        if (p->m_node.Get() == pNode) {
            lock.Release();
            return 0;
        }
    }
    LinkTail(std::move(ref));
    return 1;
}

int VnLockedNodeList::PopFront(VnNodeRef& out)
{
    VnNodeRef taken;
    {
        VnSpinLockGuard lock(m_uiLock);
        Entry* pEntry = m_pHead;
        if (pEntry) {
            m_pHead = pEntry->m_pNext;
            if (m_pHead)
                m_pHead->m_pPrev = nullptr;
            else
                m_pTail = nullptr;
            // Moving leaves the entry without a reference, as LinkTail expects of a free one.
            taken = std::move(pEntry->m_node);
            pEntry->m_pPrev = nullptr;
            pEntry->m_pNext = m_pFree;
            m_pFree = pEntry;
            --m_iCount;
        }
    }
    // Assigned outside the lock because this may drop the reference out held before.
    out = std::move(taken);
    return out ? 1 : 0;
}

int VnLockedNodeList::Remove(VnNodeBase* pNode)
{
    // Outlives the guard's block, so the list's count goes when the function returns, with the
    // lock already free.
    VnNodeRef dropped;
    {
        VnSpinLockGuard lock(m_uiLock);
        Entry* pEntry = m_pHead;
        while (pEntry && pEntry->m_node.Get() != pNode) pEntry = pEntry->m_pNext;
        if (!pEntry) return 0;
        if (pEntry->m_pPrev)
            pEntry->m_pPrev->m_pNext = pEntry->m_pNext;
        else
            m_pHead = pEntry->m_pNext;
        if (pEntry->m_pNext)
            pEntry->m_pNext->m_pPrev = pEntry->m_pPrev;
        else
            m_pTail = pEntry->m_pPrev;
        dropped = std::move(pEntry->m_node);
        pEntry->m_pPrev = nullptr;
        pEntry->m_pNext = m_pFree;
        m_pFree = pEntry;
        --m_iCount;
    }
    return 1;
}

int VnLockedNodeList::Contains(const VnNodeBase* pNode) const
{
    VnSpinLockGuard lock(m_uiLock);
    for (Entry* p = m_pHead; p; p = p->m_pNext) {
        if (p->m_node.Get() == pNode) return 1;
    }
    return 0;
}

int VnLockedNodeList::GetCount() const
{
    VnSpinLockGuard lock(m_uiLock);
    return m_iCount;
}

// Appends to out without emptying it first.
void VnLockedNodeList::Snapshot(Vn_TArray<VnNodeRef>& out) const
{
    VnSpinLockGuard lock(m_uiLock);
    for (Entry* p = m_pHead; p; p = p->m_pNext) out.Add(p->m_node);
}

void VnLockedNodeList::RemoveAll()
{
    // Once detached, the chain belongs to this call alone, and other threads can already push to
    // the empty list.
    Entry* pDetached = nullptr;
    {
        VnSpinLockGuard lock(m_uiLock);
        pDetached = m_pHead;
        m_pHead = nullptr;
        m_pTail = nullptr;
        m_iCount = 0;
    }
    // Counts are dropped without the lock; the entries then join the free list.
    Entry* pLast = nullptr;
    for (Entry* p = pDetached; p; p = p->m_pNext) {
        p->m_node.Release();
        pLast = p;
    }
    if (pLast) {
        VnSpinLockGuard lock(m_uiLock);
        // Splices the whole chain in front of the free list in one step, using the last entry
        // found above.
        pLast->m_pNext = m_pFree;
        m_pFree = pDetached;
    }
}
