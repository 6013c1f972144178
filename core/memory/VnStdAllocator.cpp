/*
 * Carves one caller-supplied arena into blocks whose headers lie in the arena itself, in front of
 * their data. Two lists run through the headers: a doubly linked one of the arena's blocks in
 * address order, and a singly linked one of the free blocks, also by address. Allocation cuts a
 * free block into up to three parts, and freeing merges a block with its free neighbours at once,
 * so two free blocks do not stay adjacent. Initialise must succeed before requests can be met. The
 * public operations take m_uiLock themselves, while the helpers that split, link, mark, find and
 * check expect it held.
 */
#include "core/memory/VnStdAllocator.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/log/VnLog.h"
#include "core/xml/VnStream.h"

namespace
{

// Both helpers need a power of two for a: AlignUp(0x1009, 16) gives 0x1010 and AlignDown gives
// 0x1000.
inline uintptr_t AlignUp(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }
inline uintptr_t AlignDown(uintptr_t v, uintptr_t a) { return v & ~(a - 1); }

} // namespace

// Of the flags, this code tests VN_STD_FILL: free data is then filled with 0xDD and newly
// allocated data with 0xCD.
VnStdAllocator::VnStdAllocator(uint32_t uiFlags) : m_uiFlags(uiFlags) {}

// Makes the whole arena one free block and returns 1. The last two parameters are ignored. The old
// state is cleared before the arena is looked at, so a null or too small arena returns 0 and
// leaves no blocks.
int VnStdAllocator::Initialise(void* pArena, size_t uiArenaSize, void*, size_t)
{
    VnSpinLockGuard lock(m_uiLock);
    m_pArenaStart = m_pArenaEnd = nullptr;
    m_pFirst = m_pLast = m_pFirstFree = nullptr;
    m_stats = VnMemoryStats();
    m_uiSerial = 1;
    if (!pArena) return 0;
    // Both ends are rounded inwards, so up to 15 bytes at either end go unused.
    const uintptr_t uiStart = AlignUp(reinterpret_cast<uintptr_t>(pArena), 16);
    const uintptr_t uiEnd = AlignDown(reinterpret_cast<uintptr_t>(pArena) + uiArenaSize, 16);
    if (uiEnd < uiStart + MIN_SPLIT) return 0;
    m_pArenaStart = reinterpret_cast<uint8_t*>(uiStart);
    m_pArenaEnd = reinterpret_cast<uint8_t*>(uiEnd);
    Header* h = reinterpret_cast<Header*>(m_pArenaStart);
    h->m_pPrev = h->m_pNext = nullptr;
    h->m_uiPad = 0;
    SetNextFree(h, nullptr);
    m_pFirst = m_pLast = m_pFirstFree = h;
    if (m_uiFlags & VN_STD_FILL) std::memset(DataOf(h), 0xDD, SizeOf(h));
    m_stats.m_uiFreeBlocks = 1;
    m_stats.m_uiHeapSize = static_cast<uint32_t>(std::min<size_t>(uiEnd - uiStart, 0xffffffffu));
    return 1;
}

// Forgets the arena without touching its memory. Pointers handed out earlier are no longer known
// here, and the serial keeps its value until Initialise sets it to 1.
void VnStdAllocator::Reset()
{
    VnSpinLockGuard lock(m_uiLock);
    m_pArenaStart = m_pArenaEnd = nullptr;
    m_pFirst = m_pLast = m_pFirstFree = nullptr;
    m_stats = VnMemoryStats();
}

// Cuts h after uiBytes of data and returns the new block behind it, or null when the remainder is
// under MIN_SPLIT and stays part of h. The new block is on no free list and its m_uiWord0 is not
// yet set, so the caller must pass it to LinkFree or MarkAllocated before releasing the lock.
VnStdAllocator::Header* VnStdAllocator::SplitAfter(Header* h, size_t uiBytes)
{
    uint8_t* pSplit = DataOf(h) + uiBytes;
    if (static_cast<size_t>(EndOf(h) - pSplit) < MIN_SPLIT) return nullptr;
    Header* pNew = reinterpret_cast<Header*>(pSplit);
    pNew->m_pPrev = h;
    pNew->m_pNext = h->m_pNext;
    pNew->m_uiPad = 0;
    if (h->m_pNext) {
        h->m_pNext->m_pPrev = pNew;
    } else {
        m_pLast = pNew;
    }
    h->m_pNext = pNew;
    return pNew;
}

// Inserts by address, which makes Allocate's first fit the lowest one and lets CheckLocked compare
// both lists in a single walk.
void VnStdAllocator::LinkFree(Header* h)
{
    Header* pPrevFree = nullptr;
    Header* pNext = m_pFirstFree;
    while (pNext && pNext < h) {
        pPrevFree = pNext;
        pNext = NextFree(pNext);
    }
    SetNextFree(h, pNext);
    if (pPrevFree) {
        SetNextFree(pPrevFree, h);
    } else {
        m_pFirstFree = h;
    }
    ++m_stats.m_uiFreeBlocks;
}

// The free list has no back links, so the predecessor is found by walking from the start. A block
// that is not on the list changes nothing.
void VnStdAllocator::UnlinkFree(Header* h)
{
    Header* pPrevFree = nullptr;
    for (Header* p = m_pFirstFree; p; pPrevFree = p, p = NextFree(p)) {
        if (p != h) continue;
        if (pPrevFree) {
            SetNextFree(pPrevFree, NextFree(h));
        } else {
            m_pFirstFree = NextFree(h);
        }
        --m_stats.m_uiFreeBlocks;
        return;
    }
}

// Bit 0 of the word is the allocated mark and bits 16 to 23 hold the kind, so kind 5 gives
// 0x50001. Call it after all splitting: the bytes counted and filled are the block's final size,
// which Free later subtracts.
void* VnStdAllocator::MarkAllocated(Header* h, uint32_t uiKind)
{
    h->m_uiWord0 = 1u | (uintptr_t(uiKind & 0xff) << 16);
    ++m_uiSerial;
    ++m_stats.m_uiLiveAllocations;
    m_stats.m_uiBytesInUse += static_cast<uint32_t>(SizeOf(h));
    ++m_stats.m_uiAllocationCalls;
    if (m_uiFlags & VN_STD_FILL) std::memset(DataOf(h), 0xCD, SizeOf(h));
    return DataOf(h);
}

// First fit from the low end of the arena. Alignment is at least 16 bytes and at most 1 MB (log2
// of 20). Sizes round up to 16, so 0 takes 16 bytes and 100 takes 112. Null when no free block
// fits.
void* VnStdAllocator::Allocate(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2)
{
    if (uiAlignLog2 > 20 || uiSize > 0xffffffffu) return nullptr;
    const uintptr_t uiAlign = uintptr_t(1) << std::max<uint32_t>(uiAlignLog2, 4);
    const size_t uiBytes = AlignUp(std::max<size_t>(uiSize, 1), 16);
    VnSpinLockGuard lock(m_uiLock);
    for (Header* h = m_pFirstFree; h; h = NextFree(h)) {
        const uintptr_t uiData = reinterpret_cast<uintptr_t>(DataOf(h));
        uintptr_t uiAligned = AlignUp(uiData, uiAlign);
        // A leading part left free must hold a header and some data.
        while (uiAligned != uiData && uiAligned - uiData < MIN_SPLIT) uiAligned += uiAlign;
        // With 256-byte alignment and data at 0x10F0, address 0x1100 would leave only 16 bytes in
        // front, so the loop above moves on to 0x1200, and the fit is tested from there.
        if (uiAligned + uiBytes > reinterpret_cast<uintptr_t>(EndOf(h))) continue;
        Header* pBlock = h;
        if (uiAligned != uiData) {
            // The new header goes HEADER_BYTES below the aligned address, so that its data starts
            // exactly there. h only shrinks: its address and its place in the free list stay as
            // they were.
            pBlock = SplitAfter(h, uiAligned - uiData - HEADER_BYTES); // h stays free, in place
        } else {
            UnlinkFree(h);
        }
        if (Header* pRest = SplitAfter(pBlock, uiBytes)) LinkFree(pRest);
        return MarkAllocated(pBlock, uiKind);
    }
    return nullptr;
}

// Like Allocate, but searches from the top of the arena and places the block as high as it can in
// the first free block that fits. The walk uses the list of all blocks, since the free list cannot
// be followed backwards.
void* VnStdAllocator::AllocateHigh(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2)
{
    if (uiAlignLog2 > 20 || uiSize > 0xffffffffu) return nullptr;
    const uintptr_t uiAlign = uintptr_t(1) << std::max<uint32_t>(uiAlignLog2, 4);
    const size_t uiBytes = AlignUp(std::max<size_t>(uiSize, 1), 16);
    VnSpinLockGuard lock(m_uiLock);
    for (Header* h = m_pLast; h; h = h->m_pPrev) {
        if (!IsFree(h)) continue;
        const uintptr_t uiData = reinterpret_cast<uintptr_t>(DataOf(h));
        const uintptr_t uiEnd = reinterpret_cast<uintptr_t>(EndOf(h));
        // Tested before uiBytes is subtracted from the end, which could otherwise wrap below zero.
        if (uiEnd < uiData + uiBytes) continue;
        // For 0x100 bytes aligned to 0x400 in free data from 0x1000 to 0x2000, 0x1F00 rounds down
        // to 0x1C00. The 0x300 bytes above the block are then split off as free again if they
        // reach MIN_SPLIT.
        uintptr_t uiAligned = AlignDown(uiEnd - uiBytes, uiAlign);
        if (uiAligned < uiData) continue;
        if (uiAligned != uiData && uiAligned - uiData < MIN_SPLIT) {
            // Too little would stay below for a block of its own: take the
            // whole block when its start is aligned.
            if (uiData & (uiAlign - 1)) continue;
            uiAligned = uiData;
        }
        Header* pBlock = h;
        if (uiAligned != uiData) {
            pBlock = SplitAfter(h, uiAligned - uiData - HEADER_BYTES);
        } else {
            UnlinkFree(h);
        }
        // Space above the block too small to split stays with it.
        if (Header* pRest = SplitAfter(pBlock, uiBytes)) LinkFree(pRest);
        return MarkAllocated(pBlock, uiKind);
    }
    return nullptr;
}

// Null for a free block and for a pointer into the middle of one. Address order lets the walk stop
// once it has passed the pointer.
VnStdAllocator::Header* VnStdAllocator::FindBlock(const void* pData) const
{
    // The arena is small; a walk makes sure the pointer is a block we handed out.
    for (Header* h = m_pFirst; h; h = h->m_pNext) {
        if (DataOf(h) == pData) return IsFree(h) ? nullptr : h;
        if (DataOf(h) > pData) break;
    }
    return nullptr;
}

void VnStdAllocator::Free(uint32_t, void* pBlock)
{
    if (!pBlock) return;
    VnSpinLockGuard lock(m_uiLock);
    Header* h = Contains(pBlock) ? FindBlock(pBlock) : nullptr;
    if (!h) {
        // The lock is not re-entrant, so it is released first: logging that came back to this
        // allocator would spin for ever.
        lock.Release();
        VnLog("VnStdAllocator: refused to free %p: not an allocated block of this arena", pBlock);
        return;
    }
    // Read before merging, which changes the block's extent.
    const size_t uiSize = SizeOf(h);
    --m_stats.m_uiLiveAllocations;
    m_stats.m_uiBytesInUse -= static_cast<uint32_t>(uiSize);
    ++m_stats.m_uiFreeCalls;

    Header* pPrev = h->m_pPrev;
    Header* pNext = h->m_pNext;
    const bool bPrevFree = pPrev && IsFree(pPrev);
    const bool bNextFree = pNext && IsFree(pNext);
    // Merging only rewires the links; the header of pGone becomes plain data of pInto.
    auto absorb = [this](Header* pInto, Header* pGone) {
        pInto->m_pNext = pGone->m_pNext;
        if (pGone->m_pNext) {
            pGone->m_pNext->m_pPrev = pInto;
        } else {
            m_pLast = pInto;
        }
    };
    if (bNextFree) {
        // The next block leaves the free list; this one (or the previous) takes its place.
        UnlinkFree(pNext);
        absorb(h, pNext);
    }
    // A free previous block is already in its right place in the free list, so it just grows. As
    // the next block was absorbed first, it takes in all three at once, and two free blocks become
    // one.
    if (bPrevFree) {
        absorb(pPrev, h);
        h = pPrev;
    } else {
        LinkFree(h);
    }
    // Done after merging, so the fill also covers the headers that were absorbed.
    if (m_uiFlags & VN_STD_FILL) std::memset(DataOf(h), 0xDD, SizeOf(h));
}

int VnStdAllocator::GetStats(VnMemoryStats& out)
{
    VnSpinLockGuard lock(m_uiLock);
    out = m_stats;
    return 1;
}

uint32_t VnStdAllocator::GetAllocationSerial()
{
    VnSpinLockGuard lock(m_uiLock);
    return m_uiSerial;
}

// The share of free bytes outside the largest free block: free blocks of 768 and 256 bytes give
// 0.25, a single one gives 0. With nothing free it returns 1.
float VnStdAllocator::GetFragmentation()
{
    VnSpinLockGuard lock(m_uiLock);
    size_t uiLargest = 0, uiFree = 0;
    for (Header* h = m_pFirstFree; h; h = NextFree(h)) {
        uiLargest = std::max(uiLargest, SizeOf(h));
        uiFree += SizeOf(h);
    }
    if (!uiFree) return 1.0f;
    return static_cast<float>(1.0 - double(uiLargest) / double(uiFree));
}

// The block's real extent, including rounding and any tail too small to split, so it can exceed
// the size asked for. 0 for a pointer that is not an allocated block here.
size_t VnStdAllocator::GetBlockSize(const void* pBlock)
{
    VnSpinLockGuard lock(m_uiLock);
    Header* h = Contains(pBlock) ? FindBlock(pBlock) : nullptr;
    return h ? SizeOf(h) : 0;
}

// Walks all blocks with the free list in step: each free block met must be the next one that list
// names. Stops at the first fault, puts its text in pcProblem and returns 0. An arena without
// blocks passes.
int VnStdAllocator::CheckLocked(const char*& pcProblem) const
{
    const Header* pPrev = nullptr;
    const Header* pExpectFree = m_pFirstFree;
    uint32_t uiFree = 0, uiLive = 0;
    bool bPrevFree = false;
    for (Header* h = m_pFirst; h; h = h->m_pNext) {
        if (h->m_pPrev != pPrev) return pcProblem = "a block's previous link is wrong", 0;
        // Strictly rising addresses also guarantee that this walk ends, even when a link is
        // damaged.
        if (h->m_pNext && h->m_pNext <= h) return pcProblem = "the blocks are out of address order", 0;
        if (IsFree(h)) {
            if (bPrevFree) return pcProblem = "two free blocks are neighbours", 0;
            if (h != pExpectFree) return pcProblem = "the free list misses a free block", 0;
            pExpectFree = NextFree(h);
            ++uiFree;
            bPrevFree = true;
        } else {
            if (!(h->m_uiWord0 & 1)) return pcProblem = "an allocated block lacks its mark", 0;
            ++uiLive;
            bPrevFree = false;
        }
        pPrev = h;
    }
    if (pPrev != m_pLast) return pcProblem = "the last block is wrong", 0;
    if (pExpectFree) return pcProblem = "the free list holds a block that is not free", 0;
    if (uiFree != m_stats.m_uiFreeBlocks || uiLive != m_stats.m_uiLiveAllocations)
        return pcProblem = "the statistics disagree with the blocks", 0;
    return 1;
}

int VnStdAllocator::CheckHeap()
{
    const char* pcProblem = nullptr;
    int iOk;
    {
        VnSpinLockGuard lock(m_uiLock);
        iOk = CheckLocked(pcProblem);
    }
    // Logged after the lock is released; the text is a string literal, so it stays valid.
    if (!iOk) VnLog("VnStdAllocator: heap check failed: %s", pcProblem);
    return iOk;
}

// The closing totals count every allocated block, including those the size filter leaves out of
// the listing. The stream is written with the lock held, so it must not allocate from this
// allocator.
void VnStdAllocator::Report(VnStream* pStream, size_t uiMinSize, uint32_t uiMinSerial)
{
    // The arena is the owner's and small: the report is written under the lock.
    VnSpinLockGuard lock(m_uiLock);
    const std::string sLong(143, '-');
    const std::string sShort(88, '-');
    if (pStream) {
        pStream->Printf("\n%s\n", sLong.c_str());
        pStream->Printf("Vornic: VnStdAllocator::Report(). Starting Allocation Report.\n");
        pStream->Printf("%s\n", sLong.c_str());
    }
    int iCount = 0;
    size_t uiTotal = 0;
    for (Header* h = m_pFirst; h; h = h->m_pNext) {
        if (IsFree(h)) continue;
        const size_t uiSize = SizeOf(h);
        ++iCount;
        uiTotal += uiSize;
        // Without call-stack records every serial is 0.
        if (!pStream || uiSize < uiMinSize || uiMinSerial > 0) continue;
        pStream->Printf("%s\n", sShort.c_str());
        pStream->Printf("%u bytes (%d Kb) @ 0x%p {%u} (type %u)\n", static_cast<unsigned>(uiSize),
                        static_cast<int>(uiSize / 1024), static_cast<void*>(DataOf(h)), 0u,
                        static_cast<unsigned>((h->m_uiWord0 >> 16) & 0xff));
        VnHexDump(pStream, DataOf(h), uiSize, 64);
    }
    if (!pStream) return;
    const int iTotal = static_cast<int>(uiTotal);
    pStream->Printf("%s\n", sLong.c_str());
    pStream->Printf("Vornic: VnStdAllocator::Report(). End Of Allocation Report. ( %d ) Allocations still remain, "
                    "totaling (%d Bytes %d Kb %d Mb).\n",
                    iCount, iTotal, iTotal / 1024, iTotal / 1048576);
    pStream->Printf("%s\n", sLong.c_str());
}

// One line per block in address order: F for free or U with the kind, then the data address and
// the size. The stream must not use this allocator here either.
void VnStdAllocator::DumpBlocks(VnStream* pStream)
{
    if (!pStream) return;
    VnSpinLockGuard lock(m_uiLock);
    for (Header* h = m_pFirst; h; h = h->m_pNext) {
        if (IsFree(h)) {
            pStream->Printf("F 0x%p %u", static_cast<void*>(DataOf(h)), static_cast<unsigned>(SizeOf(h)));
        } else {
            pStream->Printf("U%d 0x%p %u", static_cast<int>((h->m_uiWord0 >> 16) & 0xff), static_cast<void*>(DataOf(h)),
                            static_cast<unsigned>(SizeOf(h)));
        }
        pStream->Printf("\n");
    }
}
