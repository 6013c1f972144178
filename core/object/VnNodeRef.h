// Counted node references. Storing a node adds one count; dropping it runs
// the release rule (VnNodeBase::ReleaseRef), which ends the node's life when
// the last count goes. VnNodeRefList is an array of such references whose
// count may be read from other threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/object/VnNodeBase.h"

template <typename T>
class VnTNodeRef
{
public:
    VnTNodeRef() : m_p(nullptr) {}
    VnTNodeRef(std::nullptr_t) : m_p(nullptr) {}
    VnTNodeRef(T* p) : m_p(p) { AddRefTo(m_p); }
    VnTNodeRef(const VnTNodeRef& other) : m_p(other.m_p) { AddRefTo(m_p); }
    VnTNodeRef(VnTNodeRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    VnTNodeRef(const VnTNodeRef<U>& other) : m_p(other.Get())
    {
        AddRefTo(m_p);
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    VnTNodeRef(VnTNodeRef<U>&& other) noexcept : m_p(other.Detach())
    {}
    ~VnTNodeRef() { Release(); }

    // The new node is counted before the old one is dropped; the same node does nothing.
    VnTNodeRef& operator=(T* p)
    {
        if (p != m_p) {
            AddRefTo(p);
            T* pOld = m_p;
            m_p = p;
            ReleaseFrom(pOld);
        }
        return *this;
    }
    VnTNodeRef& operator=(const VnTNodeRef& other) { return *this = other.m_p; }
    VnTNodeRef& operator=(VnTNodeRef&& other) noexcept
    {
        if (this != &other) {
            T* pOld = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            ReleaseFrom(pOld);
        }
        return *this;
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    VnTNodeRef& operator=(const VnTNodeRef<U>& other)
    {
        return *this = static_cast<T*>(other.Get());
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    VnTNodeRef& operator=(VnTNodeRef<U>&& other) noexcept
    {
        T* pOld = m_p;
        m_p = other.Detach();
        ReleaseFrom(pOld);
        return *this;
    }
    VnTNodeRef& operator=(std::nullptr_t)
    {
        Release();
        return *this;
    }

    // Drops the count (release rule) and nulls the reference.
    void Release()
    {
        T* pOld = m_p;
        m_p = nullptr;
        ReleaseFrom(pOld);
    }

    // Takes over a count the caller already holds.
    static VnTNodeRef Adopt(T* p)
    {
        VnTNodeRef ref;
        ref.m_p = p;
        return ref;
    }
    // Gives the count away: the caller now holds it.
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    operator T*() const { return m_p; }

private:
    static void AddRefTo(T* p)
    {
        if (p) static_cast<VnNodeBase*>(p)->AddRef();
    }
    static void ReleaseFrom(T* p)
    {
        if (p) static_cast<VnNodeBase*>(p)->ReleaseRef();
    }

    T* m_p;
};

using VnNodeRef = VnTNodeRef<VnNodeBase>;

// Links pChild after the last of the siblings that start at first (or makes it
// the first): the definition and instance trees keep the same counted links.
// pLastHint is the parent's note of its last child (plain; cleared when that
// child leaves the list): when it still names the last sibling the walk along
// the siblings is skipped, so appending many children costs O(1) each.
template <typename T>
void VnAppendSibling(VnTNodeRef<T>& first, T* pChild, VnTNodeRef<T> T::*pNext, VnTNodeRef<T> T::*pPrev, T*& pLastHint)
{
    if (!first) {
        first = pChild;
        pLastHint = pChild;
        return;
    }
    VnTNodeRef<T> last(pLastHint && !(pLastHint->*pNext) ? pLastHint : first.Get());
    while (last.Get()->*pNext) last = last.Get()->*pNext;
    last.Get()->*pNext = pChild;
    pChild->*pPrev = last;
    pLastHint = pChild;
}

// An array of counted node references. The count is read and changed with
// atomic operations so that a reader on another thread sees either the old or
// the new count; writers are serialised by their owner. Storage replaced by a
// growth is kept until the list is emptied, so a reader that loaded the old
// element pointer never reads freed memory.
class VnNodeRefList
{
public:
    VnNodeRefList() = default;
    ~VnNodeRefList();
    VnNodeRefList(const VnNodeRefList&) = delete;
    VnNodeRefList& operator=(const VnNodeRefList&) = delete;

    // Appends the node with one count; returns its index.
    int Add(VnNodeBase* pNode);
    // Hands the node at the index out as a counted reference; the last element fills the hole.
    void RemoveAt(int iIndex, VnNodeRef& out);
    // Empties the list, releasing every node.
    void RemoveAll();
    // Index of the first equal element, or the count when absent.
    int IndexOf(const VnNodeBase* pNode) const;
    VnNodeBase* Find(const VnNodeBase* pNode) const;
    // Releases every node and frees the storage.
    void Free();

    int GetCount() const { return static_cast<int>(m_uiCount.load(std::memory_order_acquire)); }
    int GetCapacity() const { return static_cast<int>(m_uiCapacity.load(std::memory_order_acquire)); }
    // The element at an index below the count.
    VnNodeBase* GetAt(int iIndex) const { return m_ppElements.load(std::memory_order_acquire)[iIndex]; }

private:
    void Grow();
    void FreeRetired();

    std::atomic<uint32_t> m_uiCount{0};
    std::atomic<uint32_t> m_uiCapacity{0};
    std::atomic<VnNodeBase**> m_ppElements{nullptr};
    // Storage replaced by growth, freed when the list is emptied.
    struct Retired
    {
        VnNodeBase** m_ppElements;
        Retired* m_pNext;
    };
    Retired* m_pRetired = nullptr;
};
