/*
 * Appends, removes and looks up counted node pointers in a growable array. Add takes a count for
 * the list, RemoveAt passes that count on to the caller, and RemoveAll drops it. Growth moves the
 * pointers without touching their counts and chains the old block until RemoveAll or Free runs.
 * Null elements are allowed and carry no count.
 */
#include "core/object/VnNodeRef.h"

#include "core/VnBase.h"

VnNodeRefList::~VnNodeRefList() { Free(); }

int VnNodeRefList::Add(VnNodeBase* pNode)
{
    const uint32_t uiCount = m_uiCount.load(std::memory_order_relaxed);
    if (uiCount == m_uiCapacity.load(std::memory_order_relaxed)) Grow();
    if (pNode) pNode->AddRef();
    m_ppElements.load(std::memory_order_relaxed)[uiCount] = pNode;
    // The element is in place before the count that makes it visible.
    m_uiCount.fetch_add(1, std::memory_order_release);
    return static_cast<int>(uiCount);
}

void VnNodeRefList::Grow()
{
    const uint32_t uiCapacity = m_uiCapacity.load(std::memory_order_relaxed);
    // Capacities run 4, 6, 9, 13: each growth adds half, rounded down.
    const uint32_t uiNewCapacity = uiCapacity == 0 ? 4 : uiCapacity + uiCapacity / 2;
    VnNodeBase** ppOld = m_ppElements.load(std::memory_order_relaxed);
    VnNodeBase** ppNew = new VnNodeBase*[uiNewCapacity]();
    const uint32_t uiCount = m_uiCount.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < uiCount; ++i) ppNew[i] = ppOld[i];
    // Published only after the copy, so a reader that acquires the new array finds its elements
    // filled in.
    m_ppElements.store(ppNew, std::memory_order_release);
    m_uiCapacity.exchange(uiNewCapacity, std::memory_order_acq_rel);
    if (ppOld) m_pRetired = new Retired{ppOld, m_pRetired};
}

void VnNodeRefList::RemoveAt(int iIndex, VnNodeRef& out)
{
    const uint32_t uiCount = m_uiCount.load(std::memory_order_relaxed);
    VN_ASSERT(iIndex >= 0 && static_cast<uint32_t>(iIndex) < uiCount);
    VnNodeBase** ppElements = m_ppElements.load(std::memory_order_relaxed);
    VnNodeBase* pNode = ppElements[iIndex];
    m_uiCount.fetch_sub(1, std::memory_order_acq_rel);
    // Order is not kept: removing index 0 from A, B, C leaves C, B. For the last index this is a
    // self-assignment.
    ppElements[iIndex] = ppElements[uiCount - 1];
    ppElements[uiCount - 1] = nullptr;
    // The list's own count moves into out, so no AddRef or ReleaseRef is needed for pNode.
    out = VnNodeRef::Adopt(pNode);
}

void VnNodeRefList::RemoveAll()
{
    const uint32_t uiCount = m_uiCount.exchange(0, std::memory_order_acq_rel);
    VnNodeBase** ppElements = m_ppElements.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < uiCount; ++i) {
        VnNodeBase* pNode = ppElements[i];
        // The slot is cleared before the release, which may destroy the node.
        ppElements[i] = nullptr;
        if (pNode) pNode->ReleaseRef();
    }
    FreeRetired();
}

int VnNodeRefList::IndexOf(const VnNodeBase* pNode) const
{
    const uint32_t uiCount = m_uiCount.load(std::memory_order_acquire);
    // Loaded after the count, so the array is at least as new as the growth that count relied on.
    VnNodeBase* const* ppElements = m_ppElements.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < uiCount; ++i) {
        if (ppElements[i] == pNode) return static_cast<int>(i);
    }
    return static_cast<int>(uiCount);
}

VnNodeBase* VnNodeRefList::Find(const VnNodeBase* pNode) const
{
    const int iIndex = IndexOf(pNode);
    return iIndex < GetCount() ? GetAt(iIndex) : nullptr;
}

void VnNodeRefList::Free()
{
    RemoveAll();
    delete[] m_ppElements.exchange(nullptr, std::memory_order_acq_rel);
    // With capacity back at 0, a later Add allocates afresh through Grow.
    m_uiCapacity.store(0, std::memory_order_release);
}

void VnNodeRefList::FreeRetired()
{
    while (m_pRetired) {
        Retired* p = m_pRetired;
        m_pRetired = p->m_pNext;
        delete[] p->m_ppElements;
        delete p;
    }
}
