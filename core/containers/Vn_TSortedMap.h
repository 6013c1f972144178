// Vn_TSortedMap: values ordered by key, kept in descending key order so that the
// smallest key is last and taken first. Entries are recycled through a free list
// so that steady insert/remove traffic does not allocate. The map does not own
// the values.
#pragma once

#include <cstdint>

#include "core/VnBase.h"
#include "core/containers/Vn_TArray.h"

template <typename TValue, typename TKey = float>
class Vn_TSortedMap
{
public:
    struct Entry
    {
        TValue* pValue;
        Entry* pNext;
        Entry* pPrev;
        TKey key;
    };

    Vn_TSortedMap() : m_pHead(nullptr), m_pFree(nullptr) {}
    Vn_TSortedMap(const Vn_TSortedMap&) = delete;
    Vn_TSortedMap& operator=(const Vn_TSortedMap&) = delete;
    ~Vn_TSortedMap() { Clear(); }

    uint32_t GetCount() const { return m_entries.GetCount(); }
    bool IsEmpty() const { return m_entries.GetCount() == 0; }
    // Entry at array index uiIndex (0 holds the largest key).
    Entry* GetAt(uint32_t uiIndex) const { return m_entries[uiIndex]; }
    // The entry with the smallest key, or null when empty.
    Entry* Last() const
    {
        const uint32_t uiCount = m_entries.GetCount();
        return uiCount ? m_entries[uiCount - 1] : nullptr;
    }
    // Head of the list of live entries, newest first.
    Entry* GetHead() const { return m_pHead; }

    // Inserts in front of any entries with an equal key; returns the array index.
    uint32_t Insert(TValue* pValue, TKey key)
    {
        Entry* pEntry = m_pFree;
        if (pEntry) {
            m_pFree = pEntry->pNext;
        } else {
            pEntry = new Entry;
        }
        pEntry->pValue = pValue;
        pEntry->key = key;
        pEntry->pPrev = nullptr;
        pEntry->pNext = m_pHead;
        if (m_pHead) m_pHead->pPrev = pEntry;
        m_pHead = pEntry;

        const uint32_t uiIndex = FindPosition(key);
        m_entries.InsertAt(uiIndex, pEntry);
        return uiIndex;
    }

    void RemoveAt(uint32_t uiIndex)
    {
        Entry* pEntry = m_entries[uiIndex];
        Unlink(pEntry);
        pEntry->pNext = m_pFree;
        pEntry->pPrev = nullptr;
        m_pFree = pEntry;
        m_entries.RemoveAt(uiIndex);
    }

    // Every entry is deleted; the values are left to their owners.
    void Clear()
    {
        while (m_pHead) {
            Entry* pEntry = m_pHead;
            m_pHead = pEntry->pNext;
            pEntry->pNext = m_pFree;
            m_pFree = pEntry;
        }
        m_entries.RemoveAll();
        while (m_pFree) {
            Entry* pEntry = m_pFree;
            m_pFree = pEntry->pNext;
            delete pEntry;
        }
    }

    // Binary search over descending keys; an equal key goes in front of the
    // existing ones so that among equals the oldest stays nearest the end.
    uint32_t FindPosition(TKey key) const
    {
        const int iCount = static_cast<int>(m_entries.GetCount());
        if (iCount == 0) return 0;
        int iLo = -1;
        int iHi = iCount;
        int iMid;
        for (;;) {
            iMid = (iLo + iHi) >> 1;
            if (key < m_entries[static_cast<uint32_t>(iMid)]->key) {
                iLo = iMid;
                iMid = iHi;
            }
            if (iMid - iLo <= 1) break;
            iHi = iMid;
        }
        return static_cast<uint32_t>(iMid);
    }

private:
    void Unlink(Entry* pEntry)
    {
        if (pEntry->pPrev) {
            pEntry->pPrev->pNext = pEntry->pNext;
        } else {
            m_pHead = pEntry->pNext;
        }
        if (pEntry->pNext) pEntry->pNext->pPrev = pEntry->pPrev;
    }

    Entry* m_pHead;
    Entry* m_pFree;
    Vn_TArray<Entry*> m_entries;
};
