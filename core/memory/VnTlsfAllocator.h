// VnTlsfAllocator: the general heap. A two-level segregated-fit heap over one
// region, in 16-byte granules: block k has its 16-byte header in granule k - 1
// and its data from granule k, so every block is 16-byte aligned. Allocation
// and free are O(1): two bitmap scans and constant list work; neighbours are
// reached by index, so coalescing needs no search.
//
// Nothing is written to a granule before it is handed out, so a region that is
// only reserved becomes resident as the heap grows.
#pragma once

#include "core/memory/VnAllocator.h"
#include "core/memory/VnSpinLock.h"

// Heap flags.
enum VnTlsfFlag : uint32_t
{
    VN_TLSF_DEFAULT = 1,
    VN_TLSF_FILL = 2, // fill new blocks with 0xCD and freed ones with 0xDD
};

class alignas(64) VnTlsfAllocator final : public VnAllocator
{
public:
    explicit VnTlsfAllocator(uint32_t uiFlags);
    ~VnTlsfAllocator() override = default;

    // Builds the control block at the region start and one free block over the
    // rest. The debug area is only recorded. 0 when the region is too small or
    // too large for 32-bit granule indexes.
    int Initialise(void* pRegion, size_t uiRegionSize, void* pDebugArea, size_t uiDebugAreaSize);
    void SetCheckInterval(uint32_t uiInterval) { m_uiCheckInterval = uiInterval; }

    void* Allocate(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2) override;
    void* AllocateHigh(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2) override;
    void* Reallocate(uint32_t uiKind, void* pBlock, size_t uiSize, uint32_t uiAlignLog2) override;
    void Free(uint32_t uiKind, void* pBlock) override;
    int GetStats(VnMemoryStats& out) override;
    uint32_t GetAllocationSerial() override;
    float GetFragmentation() override;
    int CheckHeap() override;
    uint32_t CountAllocations(size_t uiMinSize, uint32_t uiMinSerial) override;
    void Report(VnStream* pStream, size_t uiMinSize, uint32_t uiMinSerial) override;
    void DumpBlocks(VnStream*) override {}
    size_t GetBlockSize(const void* pBlock) override;

    // Whether the address lies in the heap's granules.
    bool Contains(const void* p) const
    {
        return m_pBase && static_cast<const uint8_t*>(p) >= m_pBase && static_cast<const uint8_t*>(p) < m_pEnd;
    }
    // Up to uiCount blocks of uiGranules data granules each (16-byte aligned)
    // under one lock, into apOut; the number taken.
    uint32_t AllocateBatch(uint32_t uiKind, uint32_t uiGranules, void** apOut, uint32_t uiCount);
    // Frees a chain of blocks linked through their first words (the last link
    // null) under one lock; blocks that are not allocated blocks of this heap
    // are refused as by Free.
    void FreeBatch(void* pChain);
    // Runs of blocks for the memory manager's bins. A run is uiPages whole
    // pages of its own: its first block's data starts the first page, and the
    // block after the run has its header in the run's last 16 bytes, so no
    // other block's data starts in those pages. It is cut into blocks of
    // uiGranules data granules one after the other (a stride of uiGranules + 1
    // granules): pages x 256 / stride blocks, each an allocated block of
    // uiKind counted as AllocateBatch counts its blocks, their data into
    // apOut; what they leave is one held block (below) of the run's that is
    // never handed out. The number, or 0 when there is no room.
    uint32_t AllocateRun(uint32_t uiKind, uint32_t uiGranules, uint32_t uiPages, void** apOut);
    // Allocated blocks held aside for the caller: each stays a block of the
    // heap that no neighbour merges with, but counts as freed (live
    // allocations, bytes in use and free calls, as FreeBatch counts) and is
    // in no report or count of allocations; Free and the other block
    // operations refuse it. The first 16 bytes of each are left for the
    // holder. Blocks that are not allocated blocks of this heap are refused
    // as by Free and set to null in the array.
    void HoldBatch(void** apBlocks, uint32_t uiCount);
    // Held blocks become allocated blocks of their kind again, counted as
    // AllocateBatch counts; pointers that are no held block are refused.
    void TakeHeldBatch(void* const* apBlocks, uint32_t uiCount);
    // A run of uiPages pages from pFirst whose blocks are all held goes back
    // to the heap as free space. False, with nothing changed, when it is not one.
    bool FreeHeldRun(void* pFirst, uint32_t uiPages);
    static constexpr uint32_t RUN_PAGE_SIZE = 4096;

    // For a block the caller holds: its data size in granules and its kind,
    // read without the lock; false when the pointer is not an allocated block
    // of this heap (or one taken from the top end).
    bool PeekBlock(const void* pBlock, uint32_t& uiGranules, uint32_t& uiKind) const;

    // The kind recorded in an allocated block (for reports and tests).
    uint32_t GetBlockKind(const void* pBlock);

    // The granules: block k's data starts at base + 16 k (k from 1 to the
    // count - 1). Fixed once initialised; null and 0 before.
    uint8_t* GetGranuleBase() const { return m_pBase; }
    uint32_t GetGranuleCount() const { return m_uiGranuleCount; }

private:
    struct Header
    {
        uint32_t m_uiPrev;  // physically previous block, 0 for the first
        uint32_t m_uiNext;  // next block x 2, + 1 when free
        uint32_t m_uiWord2; // free: next in list; allocated: flags, kind in bits 24-31
        uint32_t m_uiWord3; // free: previous in list; allocated: serial
    };
    struct Control
    {
        uint32_t m_uiFirstLevel;
        uint32_t m_auiSecondLevel[32];
        uint32_t m_auiLists[32][32][2]; // head, tail
        uint8_t* m_pGranuleBase;
        uint32_t m_uiGranuleCount;
        uint32_t m_uiCheckCounter;
        VnMemoryStats m_stats;
        uint32_t m_uiNextSerial;
        uint32_t m_uiLowestHigh;
    };

    Header& H(uint32_t k) const { return *reinterpret_cast<Header*>(m_pBase + (size_t(k) - 1) * 16); }
    uint8_t* Data(uint32_t k) const { return m_pBase + size_t(k) * 16; }
    // Word 2's flag of a block held aside (HoldBatch).
    static constexpr uint32_t HELD = 2;
    static uint32_t NextOf(const Header& h) { return h.m_uiNext >> 1; }
    static bool IsFree(const Header& h) { return (h.m_uiNext & 1) != 0; }
    uint32_t DataGranules(uint32_t k) const { return NextOf(H(k)) - k - 1; }

    static void Map(uint32_t uiSize, uint32_t& f, uint32_t& l);
    // Cuts block k at granule index r (inside it): r becomes the following
    // block, marked free, linked to its neighbours; k ends at r, marked free
    // or allocated as asked.
    void Split(uint32_t k, uint32_t r, bool bFirstFree);
    // Block k, free, now reaches to block uiEnd (the blocks between merge into it).
    void Absorb(uint32_t k, uint32_t uiEnd);
    static uint32_t SearchSize(size_t uiSize, uint32_t uiAlignLog2, uint32_t& n);
    void Insert(uint32_t k);
    void Remove(uint32_t k);
    uint32_t FindFree(uint32_t uiSearch) const;
    // The common frame of the allocations: the search size, the lock around
    // locked(search size, granules) giving the data or null, the delivery.
    template <class Locked>
    void* AllocateWith(size_t uiSize, uint32_t uiAlignLog2, Locked&& locked);
    // Takes, splits and claims a block for the search size; its data or null. Lock held.
    uint8_t* AllocateLocked(uint32_t uiKind, uint32_t uiSearch, uint32_t n, uint32_t uiAlignLog2);
    // Validates a pointer handed to Free; the block index, or 0 when it is no
    // allocated block of this heap. Lock held.
    uint32_t ValidBlock(const void* pBlock) const;
    void FreeLocked(uint32_t k);
    // Marks block k allocated (kind and the given flag bits) for n granules and
    // counts it; its data. Lock held.
    uint8_t* Claim(uint32_t k, uint32_t uiKind, uint32_t uiFlagBits, uint32_t n);
    // The common end of both allocations: the fill pattern when asked for, the
    // operation counted; pData.
    void* Deliver(uint8_t* pData, uint32_t n);
    int CheckHeapLocked(const char*& pcProblem);
    void CountOperation();

    // Fixed once initialised and read by lock-free block reads on every
    // thread; the lock, written by every operation, has a line of its own.
    uint32_t m_uiCheckInterval = 0;
    uint32_t m_uiFlags;
    Control* m_pControl = nullptr;
    uint8_t* m_pBase = nullptr; // granule base
    uint8_t* m_pEnd = nullptr;  // end of the last granule
    uint32_t m_uiRegionSize = 0;
    uint32_t m_uiGranuleCount = 0; // the control block's, which shares its line with the statistics
    alignas(64) VnSpinLockWord m_uiLock{0};
};

// Inline: the memory manager reads every small heap block it is given back.
inline bool VnTlsfAllocator::PeekBlock(const void* pBlock, uint32_t& uiGranules, uint32_t& uiKind) const
{
    // Only words that stay fixed while the block is allocated are read: its
    // own next link and flags (the successor's header is not checked, to keep
    // this to the one cache line; the heap validates fully when the block
    // comes back to it).
    const uint8_t* p = static_cast<const uint8_t*>(pBlock);
    if (!m_pControl || p < m_pBase + 16 || p >= m_pEnd) return false;
    const size_t uiOffset = static_cast<size_t>(p - m_pBase);
    if (uiOffset & 15) return false;
    const uint32_t k = static_cast<uint32_t>(uiOffset / 16);
    const uint32_t G = m_uiGranuleCount;
    if (k >= G) return false;
    const Header& h = H(k);
    if (IsFree(h) || (h.m_uiWord2 & (HELD | 9)) != 1) return false; // free, unmarked, held or from the top end
    const uint32_t uiNext = NextOf(h);
    if (uiNext <= k || uiNext > G) return false;
    uiGranules = uiNext - k - 1;
    uiKind = h.m_uiWord2 >> 24;
    return true;
}
