/*
 * Finds, adds and removes case-folded names in an open-addressing table with linear probing. Hash
 * and SameName fold alike, so names that differ only in ASCII case share a hash and match. The
 * caller computes the hash once and hands it to Find and Insert. Reserve is the step that swaps in
 * a larger slot array and Erase moves entries between slots, so an entry pointer from Find holds
 * only until either runs.
 */
#include "core/object/VnNameIndex.h"

#include <cstddef>
#include <new>

#include "core/object/VnNodeBase.h"

namespace
{
constexpr uint32_t kFirstCapacity = 16;

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

const char* Named(const char* pcName) { return pcName ? pcName : "NoName"; }
} // namespace

VnNameIndex::~VnNameIndex() { delete[] m_pSlots; }

uint64_t VnNameIndex::Hash(const char* pcName)
{
    // FNV-1a over the folded bytes, then mixed so that the low bits, which
    // choose the slot, depend on every byte.
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char* pc = Named(pcName); *pc; ++pc) {
        // The cast to unsigned keeps bytes from 0x80 up from being sign-extended into the upper
        // bits of the hash.
        h ^= static_cast<unsigned char>(Fold(*pc));
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

bool VnNameIndex::SameName(const char* pcA, const char* pcB)
{
    pcA = Named(pcA);
    pcB = Named(pcB);
    for (; *pcA && *pcB; ++pcA, ++pcB)
        if (Fold(*pcA) != Fold(*pcB)) return false;
    // At least one text has ended here, so they are equal only when both have: "lamp" and "lamp1"
    // compare 0 with '1'.
    return *pcA == *pcB;
}

VnNodeBase** VnNameIndex::Find(const char* pcName, uint64_t uiHash)
{
    if (!m_uiCount) return nullptr;
    // The loop ends because Fits keeps a quarter of the slots empty, and an empty slot closes the
    // probe run.
    for (uint32_t i = static_cast<uint32_t>(uiHash) & m_uiMask;; i = (i + 1) & m_uiMask) {
        Slot& slot = m_pSlots[i];
        if (!slot.m_pNode) return nullptr;
        if (slot.m_uiHash == uiHash && SameName(slot.m_pNode->GetName(), pcName)) return &slot.m_pNode;
    }
}

void VnNameIndex::PlaceInto(Slot* pSlots, uint32_t uiMask, uint64_t uiHash, VnNodeBase* pNode)
{
    uint32_t i = static_cast<uint32_t>(uiHash) & uiMask;
    while (pSlots[i].m_pNode) i = (i + 1) & uiMask;
    pSlots[i] = {uiHash, pNode};
}

void VnNameIndex::Reserve(uint32_t uiMore)
{
    const uint64_t uiNeeded = uint64_t{m_uiCount} + uiMore;
    uint64_t uiCapacity = GetCapacity();
    if (uiCapacity && Fits(uiNeeded, uiCapacity)) return;
    // Twelve names fit 16 slots (48 <= 48); a thirteenth (52 > 48) doubles the table to 32.
    if (!uiCapacity) uiCapacity = kFirstCapacity;
    while (!Fits(uiNeeded, uiCapacity)) uiCapacity *= 2;
    if (uiCapacity > (uint64_t{1} << 31)) throw std::bad_alloc();
    // The parentheses zero the slots, and a null node is what marks a slot empty.
    Slot* pSlots = new Slot[uiCapacity]();
    const uint32_t uiMask = static_cast<uint32_t>(uiCapacity - 1);
    for (uint32_t i = 0; i < GetCapacity(); ++i)
        if (m_pSlots[i].m_pNode) PlaceInto(pSlots, uiMask, m_pSlots[i].m_uiHash, m_pSlots[i].m_pNode);
    delete[] m_pSlots;
    m_pSlots = pSlots;
    m_uiMask = uiMask;
}

void VnNameIndex::Insert(uint64_t uiHash, VnNodeBase* pNode)
{
    PlaceInto(m_pSlots, m_uiMask, uiHash, pNode);
    ++m_uiCount;
}

void VnNameIndex::Erase(VnNodeBase** ppEntry)
{
    // The slot's probe run closes over the gap: each later entry of the run
    // whose home slot does not lie after the gap (cyclically, up to itself)
    // moves into it.
    uint32_t i = static_cast<uint32_t>(
        reinterpret_cast<Slot*>(reinterpret_cast<char*>(ppEntry) - offsetof(Slot, m_pNode)) - m_pSlots);
    m_pSlots[i].m_pNode = nullptr;
    --m_uiCount;
    for (uint32_t j = (i + 1) & m_uiMask; m_pSlots[j].m_pNode; j = (j + 1) & m_uiMask) {
        const uint32_t k = static_cast<uint32_t>(m_pSlots[j].m_uiHash) & m_uiMask;
        // With the gap at 14 and an entry at 1 in a table of 16, home 15 stays and home 13 moves
        // into the gap.
        const bool bStays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (bStays) continue;
        m_pSlots[i] = m_pSlots[j];
        m_pSlots[j].m_pNode = nullptr;
        i = j;
    }
}

void VnNameIndex::Clear()
{
    delete[] m_pSlots;
    m_pSlots = nullptr;
    m_uiMask = 0;
    m_uiCount = 0;
}
