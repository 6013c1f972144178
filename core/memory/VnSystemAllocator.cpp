/*
 * Serves blocks from malloc and aligned_alloc and records them in an open-addressed hash table
 * keyed by address, which answers for sizes, kinds, serials and statistics. Allocation obtains the
 * memory first and then inserts the record under the spin lock; freeing removes the record before
 * the memory goes back. A slot holds null, a tombstone or a block, and a lookup stops only at null
 * or a match, so the table is kept at most half used. Queries read the table under the same lock.
 */
#include "core/memory/VnSystemAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/log/VnLog.h"

namespace
{

void* const TOMBSTONE = reinterpret_cast<void*>(uintptr_t(1));

// Drops the four low bits, which are zero for 16-byte aligned blocks, then folds upper bits of the
// product down, because the callers keep only the low bits.
inline size_t HashOf(const void* p)
{
    uint64_t v = reinterpret_cast<uintptr_t>(p) >> 4;
    v *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(v ^ (v >> 29));
}

} // namespace

VnSystemAllocator::~VnSystemAllocator()
{
    // Blocks still allocated stay with their owners; only the table goes.
    std::free(m_pTable);
}

// The caller holds the lock, and the entry returned is good only until the next Grow replaces the
// table. Probing runs past tombstones, since the block may have been placed beyond a slot that was
// freed later.
VnSystemAllocator::Entry* VnSystemAllocator::Find(const void* pBlock) const
{
    if (!m_pTable || !pBlock) return nullptr;
    const size_t uiMask = m_uiCapacity - 1;
    for (size_t i = HashOf(pBlock) & uiMask;; i = (i + 1) & uiMask) {
        Entry& e = m_pTable[i];
        if (e.m_pBlock == pBlock) return &e;
        if (!e.m_pBlock) return nullptr;
    }
}

// Sizes the table from live entries alone: 300 live need (300 + 1) * 4 = 1204 slots, so 1024
// doubles to 2048. If calloc fails, the old table is untouched and still valid.
bool VnSystemAllocator::Grow()
{
    // Rebuilt at twice the live count (at least 1024 entries), dropping tombstones.
    size_t uiNew = 1024;
    while (uiNew < (m_uiLive + 1) * 4) uiNew *= 2;
    Entry* pNew = static_cast<Entry*>(std::calloc(uiNew, sizeof(Entry)));
    if (!pNew) return false;
    for (size_t i = 0; i < m_uiCapacity; ++i) {
        const Entry& e = m_pTable[i];
        if (!e.m_pBlock || e.m_pBlock == TOMBSTONE) continue;
        for (size_t j = HashOf(e.m_pBlock) & (uiNew - 1);; j = (j + 1) & (uiNew - 1)) {
            if (!pNew[j].m_pBlock) {
                pNew[j] = e;
                break;
            }
        }
    }
    std::free(m_pTable);
    m_pTable = pNew;
    m_uiCapacity = uiNew;
    m_uiUsed = m_uiLive;
    return true;
}

bool VnSystemAllocator::Insert(void* pBlock, size_t uiSize, uint32_t uiKind)
{
    // At 1024 slots, 512 may be in use; the next insertion rebuilds. The initial capacity of 0
    // takes the same path, so the first insertion creates the table.
    if ((m_uiUsed + 1) * 2 > m_uiCapacity && !Grow()) return false;
    const size_t uiMask = m_uiCapacity - 1;
    for (size_t i = HashOf(pBlock) & uiMask;; i = (i + 1) & uiMask) {
        Entry& e = m_pTable[i];
        if (!e.m_pBlock || e.m_pBlock == TOMBSTONE) {
            // Reusing a tombstone leaves the used count alone, because that slot was already
            // counted.
            if (!e.m_pBlock) ++m_uiUsed;
            e.m_pBlock = pBlock;
            e.m_uiSize = uiSize;
            e.m_uiKind = uiKind;
            e.m_uiSerial = m_uiNextSerial++;
            break;
        }
    }
    ++m_uiLive;
    m_uiBytesInUse += uiSize;
    ++m_uiAllocationCalls;
    return true;
}

void* VnSystemAllocator::Allocate(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2)
{
    if (uiAlignLog2 >= 40) return nullptr;
    const size_t uiAlign = size_t(1) << uiAlignLog2;
    // A zero-byte request takes one byte from the system but is recorded with size 0.
    const size_t uiAsk = uiSize ? uiSize : 1;
    void* p;
    if (uiAlign > 16) {
        // aligned_alloc wants a size that is a multiple of the alignment.
        if (uiAsk > SIZE_MAX - uiAlign) return nullptr;
        // For example, 100 bytes at alignment 64 become (100 + 63) & ~63 = 128.
        p = std::aligned_alloc(uiAlign, (uiAsk + uiAlign - 1) & ~(uiAlign - 1));
    } else {
        p = std::malloc(uiAsk);
    }
    if (!p) return nullptr;
    VnSpinLockGuard lock(m_uiLock);
    // A block that cannot be recorded is given back and the request fails, so no block is handed
    // out without an entry.
    if (!Insert(p, uiSize, uiKind)) {
        lock.Release();
        std::free(p);
        return nullptr;
    }
    return p;
}

void VnSystemAllocator::Free(uint32_t, void* pBlock)
{
    if (!pBlock) return;
    {
        // The entry must go before std::free: once freed, the address can be returned to another
        // thread, whose new record would then share the table with the stale one.
        VnSpinLockGuard lock(m_uiLock);
        Entry* pEntry = Find(pBlock);
        if (pEntry) {
            m_uiBytesInUse -= pEntry->m_uiSize;
            --m_uiLive;
            ++m_uiFreeCalls;
            pEntry->m_pBlock = TOMBSTONE;
        }
    }
    // An unknown pointer goes to free as well, so that the sanitizer judges it.
    std::free(pBlock);
}

void* VnSystemAllocator::Reallocate(uint32_t uiKind, void* pBlock, size_t uiSize, uint32_t uiAlignLog2)
{
    if (!pBlock) return Allocate(uiKind, uiSize, uiAlignLog2);
    size_t uiOld = 0;
    bool bKnown = false;
    {
        VnSpinLockGuard lock(m_uiLock);
        if (const Entry* pEntry = Find(pBlock)) {
            uiOld = pEntry->m_uiSize;
            // The recorded kind replaces the caller's, so a block keeps its kind when it moves.
            uiKind = pEntry->m_uiKind;
            bKnown = true;
        }
    }
    if (!bKnown) {
        VnLog("VnSystemAllocator: refused to reallocate %p: not an allocated block", pBlock);
        return nullptr;
    }
    return MoveBlock(uiKind, pBlock, uiOld, uiSize, uiAlignLog2);
}

int VnSystemAllocator::GetStats(VnMemoryStats& out)
{
    VnSpinLockGuard lock(m_uiLock);
    out = VnMemoryStats();
    out.m_uiLiveAllocations = static_cast<uint32_t>(m_uiLive);
    out.m_uiBytesInUse = static_cast<uint32_t>(std::min<uint64_t>(m_uiBytesInUse, 0xffffffffu));
    out.m_uiAllocationCalls = m_uiAllocationCalls;
    out.m_uiFreeCalls = m_uiFreeCalls;
    return 1;
}

uint32_t VnSystemAllocator::GetAllocationSerial()
{
    VnSpinLockGuard lock(m_uiLock);
    return m_uiNextSerial;
}

// Recounts live entries and their bytes from the table and compares them with the running totals;
// 1 means both agree.
int VnSystemAllocator::CheckHeap()
{
    VnSpinLockGuard lock(m_uiLock);
    size_t uiLive = 0;
    uint64_t uiBytes = 0;
    for (size_t i = 0; i < m_uiCapacity; ++i) {
        const Entry& e = m_pTable[i];
        if (!e.m_pBlock || e.m_pBlock == TOMBSTONE) continue;
        ++uiLive;
        uiBytes += e.m_uiSize;
    }
    return (uiLive == m_uiLive && uiBytes == m_uiBytesInUse) ? 1 : 0;
}

uint32_t VnSystemAllocator::CountAllocations(size_t uiMinSize, uint32_t uiMinSerial)
{
    VnSpinLockGuard lock(m_uiLock);
    uint32_t uiCount = 0;
    for (size_t i = 0; i < m_uiCapacity; ++i) {
        const Entry& e = m_pTable[i];
        if (!e.m_pBlock || e.m_pBlock == TOMBSTONE) continue;
        if (e.m_uiSize >= uiMinSize && e.m_uiSerial >= uiMinSerial) ++uiCount;
    }
    return uiCount;
}

// Gives the size asked for, not the rounded one; 0 stands for an unknown pointer as well as a
// zero-byte block.
size_t VnSystemAllocator::GetBlockSize(const void* pBlock)
{
    VnSpinLockGuard lock(m_uiLock);
    const Entry* pEntry = Find(pBlock);
    return pEntry ? pEntry->m_uiSize : 0;
}

uint32_t VnSystemAllocator::GetBlockKind(const void* pBlock)
{
    VnSpinLockGuard lock(m_uiLock);
    const Entry* pEntry = Find(pBlock);
    return pEntry ? pEntry->m_uiKind : 0;
}

void VnSystemAllocator::Report(VnStream* pStream, size_t uiMinSize, uint32_t uiMinSerial)
{
    VnReportSnapshot snapshot;
    const bool bCollected = snapshot.Collect(m_uiLock, pStream != nullptr, uiMinSize, uiMinSerial, [&](auto&& visit) {
        for (size_t i = 0; i < m_uiCapacity; ++i) {
            const Entry& e = m_pTable[i];
            if (!e.m_pBlock || e.m_pBlock == TOMBSTONE) continue;
            visit(e.m_pBlock, e.m_uiSize, e.m_uiSerial, e.m_uiKind);
        }
    });
    if (!bCollected) return;
    // The table yields blocks in hash order, so they are sorted here.
    snapshot.SortByAddress();
    VnWriteHeapReport(pStream, "VnTlsfAllocator", snapshot, uiMinSerial, 256);
}
