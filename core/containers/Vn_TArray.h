// Vn_TArray: the engine's array of pointers and small values. Its 16-bit grow
// step becomes half the capacity plus one after each growth, so a fresh array
// grows 1, 2, 4, 7, 11, 17, 26, ... Two flags sit above the step: the array owns
// the pointed-to elements (they are deleted by RemoveAll), and the storage is
// not owned (it is never freed; growing first copies into owned storage).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "core/VnBase.h"

// Flags of the step-and-flags word.
constexpr uint32_t VN_TARRAY_STEP_MASK = 0x0000FFFFu;
constexpr uint32_t VN_TARRAY_OWNS_ELEMENTS = 0x00010000u;
constexpr uint32_t VN_TARRAY_STORAGE_NOT_OWNED = 0x00020000u;

template <typename T>
class Vn_TArray
{
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "element alignment above the allocator's");
    // Pointers and plain values are copied as bytes and their free slots kept zero.
    static constexpr bool s_bPlain = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

public:
    explicit Vn_TArray(uint32_t uiStep = 1, uint32_t uiFlags = 0)
        : m_uiCount(0), m_uiCapacity(0), m_pElements(nullptr),
          m_uiStepAndFlags((uiStep & VN_TARRAY_STEP_MASK) | (uiFlags & ~VN_TARRAY_STEP_MASK))
    {}
    // Copying would share owned elements or foreign storage; arrays are moved instead.
    Vn_TArray(const Vn_TArray&) = delete;
    Vn_TArray& operator=(const Vn_TArray&) = delete;
    Vn_TArray(Vn_TArray&& other) noexcept
        : m_uiCount(other.m_uiCount), m_uiCapacity(other.m_uiCapacity), m_pElements(other.m_pElements),
          m_uiStepAndFlags(other.m_uiStepAndFlags)
    {
        other.m_uiCount = 0;
        other.m_uiCapacity = 0;
        other.m_pElements = nullptr;
        other.m_uiStepAndFlags = (other.m_uiStepAndFlags & VN_TARRAY_STEP_MASK);
    }
    Vn_TArray& operator=(Vn_TArray&& other) noexcept
    {
        if (this != &other) {
            RemoveAll();
            std::swap(m_uiCount, other.m_uiCount);
            std::swap(m_uiCapacity, other.m_uiCapacity);
            std::swap(m_uiStepAndFlags, other.m_uiStepAndFlags);
            std::swap(m_pElements, other.m_pElements);
        }
        return *this;
    }
    ~Vn_TArray() { RemoveAll(); }

    uint32_t GetCount() const { return m_uiCount; }
    uint32_t GetCapacity() const { return m_uiCapacity; }
    bool IsEmpty() const { return m_uiCount == 0; }
    uint32_t GetStep() const { return m_uiStepAndFlags & VN_TARRAY_STEP_MASK; }
    void SetStep(uint32_t uiStep)
    {
        m_uiStepAndFlags = (m_uiStepAndFlags & ~VN_TARRAY_STEP_MASK) | (uiStep & VN_TARRAY_STEP_MASK);
    }
    uint32_t GetFlags() const { return m_uiStepAndFlags & ~VN_TARRAY_STEP_MASK; }
    void SetFlags(uint32_t uiFlags) { m_uiStepAndFlags |= (uiFlags & ~VN_TARRAY_STEP_MASK); }
    void ClearFlags(uint32_t uiFlags) { m_uiStepAndFlags &= ~(uiFlags & ~VN_TARRAY_STEP_MASK); }

    T* GetData() { return m_pElements; }
    const T* GetData() const { return m_pElements; }
    // Indexes are checked by assertion only: callers keep them below the count.
    T& operator[](uint32_t i)
    {
        VN_ASSERT(i < m_uiCount);
        return m_pElements[i];
    }
    const T& operator[](uint32_t i) const
    {
        VN_ASSERT(i < m_uiCount);
        return m_pElements[i];
    }
    T* begin() { return m_pElements; }
    T* end() { return m_pElements + m_uiCount; }
    const T* begin() const { return m_pElements; }
    const T* end() const { return m_pElements + m_uiCount; }

    // Uses caller-provided storage of uiCapacity slots holding uiCount elements;
    // the array never frees it and copies out of it before growing.
    void
    SetExternalStorage(T* pStorage, uint32_t uiCapacity,
                       uint32_t uiCount = 0) requires s_bPlain // foreign storage holds pointers or plain values only
    {
        RemoveAll();
        VN_ASSERT(uiCount <= uiCapacity);
        m_pElements = pStorage;
        m_uiCapacity = uiCapacity;
        m_uiCount = uiCount;
        m_uiStepAndFlags |= VN_TARRAY_STORAGE_NOT_OWNED;
    }

    uint32_t Add(const T& element)
    {
        if (m_uiCount == m_uiCapacity) {
            // The element may live in the storage that the growth replaces.
            T copy(element);
            Grow();
            new (&m_pElements[m_uiCount]) T(std::move(copy));
        } else {
            ConstructAt(m_uiCount, element);
        }
        return m_uiCount++;
    }

    // Makes room for at least uiCapacity slots; never shrinks.
    void SetCapacity(uint32_t uiCapacity)
    {
        if (m_uiCapacity >= uiCapacity) return;
        Reallocate(uiCapacity);
    }

    // Value arrays: new elements are value-initialised, dropped ones destroyed.
    void SetSize(uint32_t uiSize)
    {
        if (uiSize > m_uiCapacity) Reallocate(uiSize);
        for (uint32_t i = m_uiCount; i < uiSize; ++i) new (&m_pElements[i]) T();
        for (uint32_t i = uiSize; i < m_uiCount; ++i) DestroyAt(i);
        m_uiCount = uiSize;
    }

    // Inserts before iIndex; the array grows by its normal rule.
    void InsertAt(uint32_t uiIndex, const T& element)
    {
        VN_ASSERT(uiIndex <= m_uiCount);
        T copy(element);
        if (m_uiCount == m_uiCapacity) Grow();
        if constexpr (s_bPlain) {
            std::memmove(static_cast<void*>(&m_pElements[uiIndex + 1]), &m_pElements[uiIndex],
                         (m_uiCount - uiIndex) * sizeof(T));
            std::memcpy(static_cast<void*>(&m_pElements[uiIndex]), &copy, sizeof(T));
        } else {
            if (uiIndex == m_uiCount) {
                new (&m_pElements[uiIndex]) T(std::move(copy));
            } else {
                new (&m_pElements[m_uiCount]) T(std::move(m_pElements[m_uiCount - 1]));
                for (uint32_t i = m_uiCount - 1; i > uiIndex; --i) m_pElements[i] = std::move(m_pElements[i - 1]);
                m_pElements[uiIndex] = std::move(copy);
            }
        }
        ++m_uiCount;
    }

    // The first element equal to the given one, or the zero value when absent.
    T Find(const T& element) const
    {
        for (uint32_t i = 0; i < m_uiCount; ++i) {
            if (m_pElements[i] == element) return m_pElements[i];
        }
        return T();
    }
    // Index of the first equal element, or -1.
    int IndexOf(const T& element) const
    {
        for (uint32_t i = 0; i < m_uiCount; ++i) {
            if (m_pElements[i] == element) return static_cast<int>(i);
        }
        return -1;
    }

    // Removes the first slot holding the element by moving the last element into
    // it; returns the removed element (also through pOut), or the zero value.
    T RemoveFast(const T& element, T* pOut = nullptr)
    {
        const int iIndex = IndexOf(element);
        if (iIndex < 0) {
            if (pOut) *pOut = T();
            return T();
        }
        T removed(std::move(m_pElements[iIndex]));
        const uint32_t uiLast = m_uiCount - 1;
        if (static_cast<uint32_t>(iIndex) != uiLast) m_pElements[iIndex] = std::move(m_pElements[uiLast]);
        DestroyAt(uiLast);
        m_uiCount = uiLast;
        if (pOut) *pOut = removed;
        return removed;
    }

    // Removes the element at uiIndex keeping the order of the rest.
    void RemoveAt(uint32_t uiIndex)
    {
        VN_ASSERT(uiIndex < m_uiCount);
        for (uint32_t i = uiIndex + 1; i < m_uiCount; ++i) m_pElements[i - 1] = std::move(m_pElements[i]);
        DestroyAt(m_uiCount - 1);
        --m_uiCount;
    }

    // Deletes owned elements, frees owned storage; count and capacity become 0.
    void RemoveAll()
    {
        if constexpr (std::is_pointer_v<T> && !std::is_void_v<std::remove_pointer_t<T>>) {
            if (m_uiStepAndFlags & VN_TARRAY_OWNS_ELEMENTS) {
                static_assert(sizeof(std::remove_pointer_t<T>) > 0, "owned elements must be complete types");
                for (uint32_t i = 0; i < m_uiCount; ++i) {
                    delete m_pElements[i];
                    m_pElements[i] = nullptr;
                }
            }
        }
        if constexpr (!s_bPlain) {
            for (uint32_t i = 0; i < m_uiCount; ++i) m_pElements[i].~T();
        }
        if (!(m_uiStepAndFlags & VN_TARRAY_STORAGE_NOT_OWNED)) FreeStorage(m_pElements);
        m_uiCount = 0;
        m_uiCapacity = 0;
        m_pElements = nullptr;
    }

private:
    // Growth when full: capacity + step; the next step is half the new capacity
    // plus one, or 0xffff once the capacity passes 0x1fffd.
    void Grow()
    {
        uint32_t uiStep = GetStep();
        if (uiStep == 0) uiStep = 1; // a zero step would never make room
        VN_ASSERT(m_uiCapacity <= UINT32_MAX - uiStep);
        const uint32_t uiNewCapacity = m_uiCapacity + uiStep;
        Reallocate(uiNewCapacity);
        SetStep(uiNewCapacity > 0x1fffdu ? 0xffffu : uiNewCapacity / 2 + 1);
    }

    // Moves the elements into new owned storage of uiNewCapacity slots. Storage
    // that is not owned is left as it is and the array owns its copy from now on.
    void Reallocate(uint32_t uiNewCapacity)
    {
        VN_ASSERT(m_uiCount <= uiNewCapacity);
        T* pNew = AllocateStorage(uiNewCapacity);
        if constexpr (s_bPlain) {
            if (m_uiCount) std::memcpy(static_cast<void*>(pNew), m_pElements, m_uiCount * sizeof(T));
            std::memset(static_cast<void*>(pNew + m_uiCount), 0, (uiNewCapacity - m_uiCount) * sizeof(T));
        } else {
            for (uint32_t i = 0; i < m_uiCount; ++i) {
                new (&pNew[i]) T(std::move(m_pElements[i]));
                m_pElements[i].~T();
            }
        }
        if (m_uiStepAndFlags & VN_TARRAY_STORAGE_NOT_OWNED) {
            m_uiStepAndFlags &= ~VN_TARRAY_STORAGE_NOT_OWNED;
        } else {
            FreeStorage(m_pElements);
        }
        m_pElements = pNew;
        m_uiCapacity = uiNewCapacity;
    }

    void ConstructAt(uint32_t i, const T& element) { new (&m_pElements[i]) T(element); }
    void DestroyAt(uint32_t i)
    {
        if constexpr (s_bPlain) {
            std::memset(static_cast<void*>(&m_pElements[i]), 0, sizeof(T));
        } else {
            m_pElements[i].~T();
        }
    }
    static T* AllocateStorage(uint32_t uiCount)
    {
        return static_cast<T*>(::operator new[](static_cast<size_t>(uiCount) * sizeof(T)));
    }
    static void FreeStorage(T* p)
    {
        if (p) ::operator delete[](static_cast<void*>(p));
    }

    // The count first (attributes read it as a word at the array's place);
    // the step and flags last, so that a member declared after an array
    // marked [[no_unique_address]] can take the four bytes after them.
    uint32_t m_uiCount;
    uint32_t m_uiCapacity;
    T* m_pElements;
    uint32_t m_uiStepAndFlags; // low 16 bits: grow step; above: VN_TARRAY_* flags
};
