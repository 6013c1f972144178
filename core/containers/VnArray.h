// VnArray: an element array with a fixed grow step, or one derived from the
// size when the step is 0. Used mainly for lists of strings.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "core/VnBase.h"

// Holds elements in raw storage and constructs or destroys them one by one, so only the first
// m_uiSize slots contain live objects. SetSize does the growing and shrinking; Add goes through
// SetAtGrow, which calls SetSize when the index is past the end. Storage is released by RemoveAll,
// which the destructor, move assignment and a resize to zero also use. Growth moves the elements
// to a new block, so pointers, references and iterators taken earlier become invalid.
template <typename T>
class VnArray
{
public:
    // Steps below 8 are raised to 8 here. The derived step is reached only through SetSize with an
    // iGrowBy of 0 or below -1, or by taking over another array's step.
    explicit VnArray(int iInitialSize = 0, int iGrowBy = 0)
        : m_uiCapacity(0), m_uiGrowBy(static_cast<uint32_t>(iGrowBy > 8 ? iGrowBy : 8)), m_uiSize(0),
          m_pElements(nullptr)
    {
        if (iInitialSize > 0) SetSize(iInitialSize);
    }
    VnArray(const VnArray& other) : m_uiCapacity(0), m_uiGrowBy(other.m_uiGrowBy), m_uiSize(0), m_pElements(nullptr)
    {
        Copy(other);
    }
    VnArray(VnArray&& other) noexcept
        : m_uiCapacity(other.m_uiCapacity), m_uiGrowBy(other.m_uiGrowBy), m_uiSize(other.m_uiSize),
          m_pElements(other.m_pElements)
    {
        // The source is left empty and without storage, but usable, with its grow step unchanged.
        other.m_uiCapacity = 0;
        other.m_uiSize = 0;
        other.m_pElements = nullptr;
    }
    VnArray& operator=(const VnArray& other)
    {
        if (this != &other) Copy(other);
        return *this;
    }
    VnArray& operator=(VnArray&& other) noexcept
    {
        if (this != &other) {
            // Emptying this array first means the swaps hand the source no elements, only this
            // array's grow step.
            RemoveAll();
            std::swap(m_uiCapacity, other.m_uiCapacity);
            std::swap(m_uiGrowBy, other.m_uiGrowBy);
            std::swap(m_uiSize, other.m_uiSize);
            std::swap(m_pElements, other.m_pElements);
        }
        return *this;
    }
    ~VnArray() { RemoveAll(); }

    int GetSize() const { return static_cast<int>(m_uiSize); }
    int GetCapacity() const { return static_cast<int>(m_uiCapacity); }
    int GetGrowBy() const { return static_cast<int>(m_uiGrowBy); }
    bool IsEmpty() const { return m_uiSize == 0; }
    T* GetData() { return m_pElements; }
    const T* GetData() const { return m_pElements; }

    // Indexes are not tested beyond the assertion: callers keep them below the size.
    T& operator[](int i)
    {
        // The cast turns a negative index into a huge value, so one comparison covers both ends.
        VN_ASSERT(static_cast<uint32_t>(i) < m_uiSize);
        return m_pElements[i];
    }
    const T& operator[](int i) const
    {
        VN_ASSERT(static_cast<uint32_t>(i) < m_uiSize);
        return m_pElements[i];
    }
    T& GetAt(int i) { return (*this)[i]; }
    const T& GetAt(int i) const { return (*this)[i]; }
    void SetAt(int i, const T& value) { (*this)[i] = value; }

    // Both pointers are null in an array without storage, which makes a range loop run zero times.
    T* begin() { return m_pElements; }
    T* end() { return m_pElements + m_uiSize; }
    const T* begin() const { return m_pElements; }
    const T* end() const { return m_pElements + m_uiSize; }

    // Resizes to iNewSize live elements; iGrowBy other than -1 replaces the grow step first.
    void SetSize(int iNewSize, int iGrowBy = -1)
    {
        if (iGrowBy != -1) m_uiGrowBy = static_cast<uint32_t>(iGrowBy < 0 ? 0 : iGrowBy);
        if (iNewSize <= 0) {
            RemoveAll();
            return;
        }
        const uint32_t uiNewSize = static_cast<uint32_t>(iNewSize);
        if (!m_pElements) {
            // The first allocation is exact. Adding to an empty array with step 8 gives capacity
            // 1, then 9, then 17.
            m_pElements = AllocateStorage(uiNewSize);
            for (uint32_t i = 0; i < uiNewSize; ++i) new (&m_pElements[i]) T();
            m_uiCapacity = uiNewSize;
        } else if (uiNewSize <= m_uiCapacity) {
            // At most one of these loops runs: the first constructs slots when growing, the second
            // destroys the tail when shrinking. The capacity stays as it is.
            for (uint32_t i = m_uiSize; i < uiNewSize; ++i) new (&m_pElements[i]) T();
            for (uint32_t i = uiNewSize; i < m_uiSize; ++i) m_pElements[i].~T();
        } else {
            uint32_t uiStep = m_uiGrowBy;
            if (uiStep == 0) {
                // An eighth of the size, held between 4 and 1024: with size and capacity 100 the
                // step is 12 and the new capacity 112.
                uiStep = m_uiSize / 8;
                if (uiStep < 4) uiStep = 4;
                if (uiStep > 1024) uiStep = 1024;
            }
            uint32_t uiNewCapacity = m_uiCapacity + uiStep;
            // A jump larger than one step allocates exactly what was asked for.
            if (uiNewCapacity < uiNewSize) uiNewCapacity = uiNewSize;
            T* pNew = AllocateStorage(uiNewCapacity);
            for (uint32_t i = 0; i < m_uiSize; ++i) {
                // The old slot is destroyed right after the move, because FreeStorage releases
                // memory without running destructors.
                new (&pNew[i]) T(std::move(m_pElements[i]));
                m_pElements[i].~T();
            }
            FreeStorage(m_pElements);
            m_pElements = pNew;
            m_uiCapacity = uiNewCapacity;
            for (uint32_t i = m_uiSize; i < uiNewSize; ++i) new (&m_pElements[i]) T();
        }
        m_uiSize = uiNewSize;
    }

    void RemoveAll()
    {
        for (uint32_t i = 0; i < m_uiSize; ++i) m_pElements[i].~T();
        FreeStorage(m_pElements);
        m_pElements = nullptr;
        m_uiSize = 0;
        m_uiCapacity = 0;
    }

    // Growing past the end fills the gap with default elements: index 5 in an array of 2 also
    // creates elements 2 to 4.
    void SetAtGrow(int iIndex, const T& value)
    {
        VN_ASSERT(iIndex >= 0);
        if (static_cast<uint32_t>(iIndex) >= m_uiSize) {
            // The value may live in this array's storage, which the growth moves.
            T copy(value);
            SetSize(iIndex + 1);
            m_pElements[iIndex] = std::move(copy);
            return;
        }
        m_pElements[iIndex] = value;
    }

    int Add(const T& value)
    {
        const int iIndex = static_cast<int>(m_uiSize);
        SetAtGrow(iIndex, value);
        return iIndex;
    }

    // Takes over size and values but not the grow step; the copy constructor sets that itself.
    void Copy(const VnArray& other)
    {
        if (this == &other) return;
        SetSize(other.GetSize());
        for (uint32_t i = 0; i < m_uiSize; ++i) m_pElements[i] = other.m_pElements[i];
    }

private:
    static T* AllocateStorage(uint32_t uiCount)
    {
        return static_cast<T*>(::operator new[](static_cast<size_t>(uiCount) * sizeof(T)));
    }
    static void FreeStorage(T* p)
    {
        if (p) ::operator delete[](static_cast<void*>(p));
    }

    uint32_t m_uiCapacity;
    uint32_t m_uiGrowBy; // 0: derived from the size
    uint32_t m_uiSize;
    T* m_pElements;
};
