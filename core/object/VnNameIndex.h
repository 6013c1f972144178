// VnNameIndex: the names of one manager list, folded to lower case (ASCII),
// each to the first node of that name (the others of the name are chained
// through the nodes' own list links by the manager). An open-addressing table
// of 16-byte slots, the name's hash beside its node: a find compares hashes
// and reads a node's name only when they are equal, and a name costs no block
// of its own. Probes are linear and removals shift the probe run back, so the
// table never fills with marks of removed names.
//
// Names are read from the nodes themselves, so a node's name must not change
// while it is in the index (the manager takes it out first). Room for a name
// is made by Reserve, the only operation that allocates: whoever must not be
// left half-changed reserves before changing anything.
#pragma once

#include <cstdint>

class VnNodeBase;

class VnNameIndex
{
public:
    VnNameIndex() = default;
    ~VnNameIndex();
    VnNameIndex(const VnNameIndex&) = delete;
    VnNameIndex& operator=(const VnNameIndex&) = delete;

    // The hash of a name as folded ("NoName" for null).
    static uint64_t Hash(const char* pcName);
    // Whether two names are equal once folded (null is "NoName").
    static bool SameName(const char* pcA, const char* pcB);

    // The entry of that name (its first node, which the caller may change to
    // another node of the same name), or null when none.
    VnNodeBase** Find(const char* pcName, uint64_t uiHash);
    // Makes room for uiMore new names; throws std::bad_alloc, with nothing
    // changed, when the larger table cannot be had.
    void Reserve(uint32_t uiMore);
    // Adds a name not in the index with its first node; the room must have
    // been reserved.
    void Insert(uint64_t uiHash, VnNodeBase* pNode);
    // Removes the entry Find gave.
    void Erase(VnNodeBase** ppEntry);
    // Removes every name and gives the table back.
    void Clear();
    // Starts reading the slot where a name of that hash would begin its probe,
    // so that a later Find or Insert of it does not wait for memory.
    void Prefetch(uint64_t uiHash) const
    {
        if (m_pSlots) __builtin_prefetch(&m_pSlots[static_cast<uint32_t>(uiHash) & m_uiMask], 1);
    }

    uint32_t GetCount() const { return m_uiCount; }
    uint32_t GetCapacity() const { return m_uiMask ? m_uiMask + 1 : 0; }

private:
    struct Slot
    {
        uint64_t m_uiHash;
        VnNodeBase* m_pNode; // null: empty
    };
    // At most three quarters full.
    static bool Fits(uint64_t uiCount, uint64_t uiCapacity) { return uiCount * 4 <= uiCapacity * 3; }
    void PlaceInto(Slot* pSlots, uint32_t uiMask, uint64_t uiHash, VnNodeBase* pNode);

    Slot* m_pSlots = nullptr;
    uint32_t m_uiMask = 0; // capacity - 1; capacity a power of two, 0 while empty
    uint32_t m_uiCount = 0;
};
