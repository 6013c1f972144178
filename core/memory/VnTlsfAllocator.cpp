/*
 * Runs a two-level segregated-fit heap over one region, counted in 16-byte granules. A block is
 * named by its first data granule, its header fills the granule before, and headers chain the
 * blocks in address order up to an allocated sentinel. Free blocks also sit in size lists indexed
 * by two bitmap levels: allocation finds a list by bit scan, unlinks a block and splits off the
 * surplus, while freeing merges free neighbours and lists the result. Free space above the lowest
 * top-end block stays unlisted. Held blocks remain allocated in the chain but count as freed. One
 * spin lock guards this state.
 */
#include "core/memory/VnTlsfAllocator.h"

#include <algorithm>
#include <cstring>

#include "core/log/VnLog.h"

namespace
{

// Neither bit scan is defined for 0, so callers must pass a non-zero word.
inline uint32_t HighBit(uint32_t v) { return 31u - static_cast<uint32_t>(__builtin_clz(v)); }
inline uint32_t LowBit(uint32_t v) { return static_cast<uint32_t>(__builtin_ctz(v)); }

// Blocks larger than this many granules cannot be described by the 32-bit
// words of a header (the next index is stored doubled).
constexpr uint64_t MAX_GRANULES = 0x7ffffff0u;

} // namespace

VnTlsfAllocator::VnTlsfAllocator(uint32_t uiFlags) : m_uiFlags(uiFlags) {}

// Sizes below 32 granules get a list each. Above that, f is the highest set bit and l the five
// bits after it: 100 has high bit 6, and (100 >> 1) - 32 = 18, so list (6, 18) holds sizes 100 and
// 101.
void VnTlsfAllocator::Map(uint32_t uiSize, uint32_t& f, uint32_t& l)
{
    if (uiSize < 32) {
        f = 0;
        l = uiSize;
    } else {
        f = HighBit(uiSize);
        l = (uiSize >> (f - 5)) - 32;
    }
}

// Cuts block k at r, where k < r < its next block; r becomes a free block and its header takes one
// granule from k's data. The words 2 and 3 of r are not set here: the caller must list, claim or
// clear it. bFirstFree decides whether k itself is marked free.
void VnTlsfAllocator::Split(uint32_t k, uint32_t r, bool bFirstFree)
{
    const uint32_t uiNext = NextOf(H(k));
    Header& hr = H(r);
    hr.m_uiPrev = k;
    hr.m_uiNext = uiNext * 2 + 1;
    H(uiNext).m_uiPrev = r;
    H(k).m_uiNext = r * 2 + (bFirstFree ? 1 : 0);
}

// Stretches k as a free block up to uiEnd, swallowing the headers between. Take k off its list
// first, because Remove works out the list from the current size.
void VnTlsfAllocator::Absorb(uint32_t k, uint32_t uiEnd)
{
    H(k).m_uiNext = uiEnd * 2 + 1;
    H(uiEnd).m_uiPrev = k;
}

// Sets n to the granules the block needs and returns the granules to search for, with room for the
// worst alignment gap. 100 bytes at 64-byte alignment give n = 7 and a shift of 2, so the search
// is for 4 + 7 - 1 = 10. Returns 0, leaving n alone, when the request is too large.
uint32_t VnTlsfAllocator::SearchSize(size_t uiSize, uint32_t uiAlignLog2, uint32_t& n)
{
    const uint32_t uiShift = uiAlignLog2 > 4 ? uiAlignLog2 - 4 : 0;
    uint64_t uiGranules = (static_cast<uint64_t>(uiSize) + 15) / 16;
    // A zero-byte request still gets a granule of its own, so that every block
    // has a distinct address.
    if (uiGranules == 0) uiGranules = 1;
    if (uiShift >= 27 || uiGranules >= MAX_GRANULES) return 0;
    const uint64_t uiSearch = (uint64_t(1) << uiShift) + uiGranules - 1;
    if (uiSearch >= MAX_GRANULES) return 0;
    n = static_cast<uint32_t>(uiGranules);
    return static_cast<uint32_t>(uiSearch);
}

// Lays the control data at the region's start, then the granules from the next 16-byte boundary.
// At least four are required: with four, block 1 has its header in granule 0 and data in 1 and 2,
// and the sentinel's header is granule 3.
int VnTlsfAllocator::Initialise(void* pRegion, size_t uiRegionSize, void*, size_t uiDebugAreaSize)
{
    if (!pRegion || uiRegionSize > 0xffffffffu) return 0;
    const uintptr_t uiStart = reinterpret_cast<uintptr_t>(pRegion);
    const uintptr_t uiBase = (uiStart + sizeof(Control) + 15) & ~uintptr_t(15);
    const uintptr_t uiEnd = uiStart + uiRegionSize;
    if (uiEnd <= uiBase || (uiEnd - uiBase) / 16 < 4) return 0;

    VnSpinLockGuard lock(m_uiLock);
    m_pControl = static_cast<Control*>(pRegion);
    Control& c = *m_pControl;
    std::memset(static_cast<void*>(&c), 0, sizeof(Control));
    c.m_pGranuleBase = reinterpret_cast<uint8_t*>(uiBase);
    c.m_uiGranuleCount = static_cast<uint32_t>((uiEnd - uiBase) / 16);
    // Equal to the granule count while there are no top-end blocks, so every free block is below
    // it and gets listed.
    c.m_uiLowestHigh = c.m_uiGranuleCount;
    m_pBase = c.m_pGranuleBase;
    m_pEnd = m_pBase + size_t(c.m_uiGranuleCount) * 16;
    m_uiRegionSize = static_cast<uint32_t>(uiRegionSize);
    m_uiGranuleCount = c.m_uiGranuleCount;

    // Only the two headers are written: the rest of the region stays untouched
    // (and so not resident) until it is handed out.
    const uint32_t G = c.m_uiGranuleCount;
    Header& first = H(1);
    first.m_uiPrev = 0;
    first.m_uiNext = G * 2 + 1;
    first.m_uiWord2 = first.m_uiWord3 = 0;
    // The sentinel never counts as free, so merging stops at it and a block's next header can be
    // read without a bounds test.
    Header& sentinel = H(G);
    sentinel.m_uiPrev = 1;
    sentinel.m_uiNext = G * 2; // allocated, points at itself
    sentinel.m_uiWord2 = 1;
    sentinel.m_uiWord3 = 0;
    Insert(1);

    c.m_stats.m_uiHeapSize = m_uiRegionSize;
    c.m_stats.m_uiDebugAreaSize = static_cast<uint32_t>(std::min<size_t>(uiDebugAreaSize, 0xffffffffu));
    c.m_uiNextSerial = 1;
    // CheckHeap takes the lock itself, so it is released first.
    lock.Release();
    return CheckHeap();
}

// Pushes a free block onto the front of its size list. pList[0] is the head and pList[1] the tail;
// in a free block word 2 links to the next entry and word 3 to the previous one, with 0 as the
// end, since block indices start at 1.
void VnTlsfAllocator::Insert(uint32_t k)
{
    Control& c = *m_pControl;
    uint32_t f, l;
    Map(DataGranules(k), f, l);
    uint32_t* pList = c.m_auiLists[f][l];
    Header& h = H(k);
    h.m_uiWord2 = pList[0];
    h.m_uiWord3 = 0;
    if (pList[0]) {
        H(pList[0]).m_uiWord3 = k;
    } else {
        pList[1] = k;
    }
    pList[0] = k;
    c.m_auiSecondLevel[f] |= 1u << l;
    c.m_uiFirstLevel |= 1u << f;
    ++c.m_stats.m_uiFreeBlocks;
}

// Unlinks a free block, finding its list from its present size, so it must run before the size
// changes.
void VnTlsfAllocator::Remove(uint32_t k)
{
    Control& c = *m_pControl;
    Header& h = H(k);
    uint32_t f, l;
    Map(DataGranules(k), f, l);
    uint32_t* pList = c.m_auiLists[f][l];
    // Free blocks of the top end are in no list.
    if (h.m_uiWord3 == 0 && pList[0] != k) return;
    const uint32_t uiPrev = h.m_uiWord3;
    const uint32_t uiNext = h.m_uiWord2;
    if (uiPrev) {
        H(uiPrev).m_uiWord2 = uiNext;
    } else {
        pList[0] = uiNext;
    }
    if (uiNext) {
        H(uiNext).m_uiWord3 = uiPrev;
    } else {
        pList[1] = uiPrev;
    }
    // Both bitmap levels must drop an emptied list, or FindFree would pick it and get index 0.
    if (!pList[0]) {
        c.m_auiSecondLevel[f] &= ~(1u << l);
        if (!c.m_auiSecondLevel[f]) c.m_uiFirstLevel &= ~(1u << f);
    }
    h.m_uiWord2 = h.m_uiWord3 = 0;
    --c.m_stats.m_uiFreeBlocks;
}

// Returns a free block of at least uiSearch granules, still in its list, or 0 when none is found.
uint32_t VnTlsfAllocator::FindFree(uint32_t uiSearch) const
{
    const Control& c = *m_pControl;
    // Round up to the next list boundary so that any block of the list found fits.
    uint32_t uiRounded = uiSearch;
    // A search for 101 becomes 102, the start of the next list, because the list of 100 and 101
    // may hold a block that is too small. Below 64 granules a list holds one size and nothing is
    // added.
    if (uiSearch >= 32) uiRounded += (1u << (HighBit(uiSearch) - 5)) - 1;
    uint32_t f, l;
    Map(uiRounded, f, l);
    if (f >= 32) return 0;
    // Lists from l upward within the same power of two come first; failing those, the lowest
    // non-empty higher power. Either way the head fits without being measured.
    uint32_t uiBits = c.m_auiSecondLevel[f] & (~0u << l);
    if (!uiBits) {
        const uint32_t uiLevels = f + 1 < 32 ? (c.m_uiFirstLevel & (~0u << (f + 1))) : 0;
        if (uiLevels) {
            f = LowBit(uiLevels);
            uiBits = c.m_auiSecondLevel[f];
        }
    }
    if (uiBits) return c.m_auiLists[f][LowBit(uiBits)][0];
    // No list above the request's own: a block of its own list can still be
    // large enough (a list spans a 32nd of its power of two, 4 MB at 128 MB),
    // and passing it over would refuse a request that fits, such as a large
    // block as big as the one just freed. Only this last resort walks a list,
    // and only its first blocks: the lists of large sizes are short.
    Map(uiSearch, f, l);
    // When rounding changed nothing, the request's own list was already covered by the scan above.
    if (uiRounded == uiSearch || !(c.m_auiSecondLevel[f] & (1u << l))) return 0;
    uint32_t k = c.m_auiLists[f][l][0];
    for (uint32_t i = 0; k && i < 64; ++i, k = H(k).m_uiWord2) {
        if (DataGranules(k) >= uiSearch) return k;
    }
    return 0;
}

// Marks block k allocated and books it. The caller must already have cleared the free bit in its
// next link, and n must equal the block's data granules, as freeing later subtracts the size read
// from the chain. Word 2 takes the low eight bits of the kind at the top and the flags below; word
// 3 becomes the serial.
uint8_t* VnTlsfAllocator::Claim(uint32_t k, uint32_t uiKind, uint32_t uiFlagBits, uint32_t n)
{
    Control& c = *m_pControl;
    Header& h = H(k);
    h.m_uiWord2 = (uiKind << 24) | uiFlagBits;
    h.m_uiWord3 = c.m_uiNextSerial++;
    c.m_stats.m_uiBytesInUse += n * 16;
    ++c.m_stats.m_uiAllocationCalls;
    ++c.m_stats.m_uiLiveAllocations;
    return Data(k);
}

// Runs after the lock is released: filling can take long, and CountOperation takes the lock
// itself. Failed requests pass null and are counted as operations too.
void* VnTlsfAllocator::Deliver(uint8_t* pData, uint32_t n)
{
    if (pData && (m_uiFlags & VN_TLSF_FILL)) std::memset(pData, 0xCD, size_t(n) * 16);
    CountOperation();
    return pData;
}

// The caller holds the lock. uiSearch must include the alignment gap, so that n granules still
// remain after the leading part is cut off.
uint8_t* VnTlsfAllocator::AllocateLocked(uint32_t uiKind, uint32_t uiSearch, uint32_t n, uint32_t uiAlignLog2)
{
    uint32_t k = FindFree(uiSearch);
    if (!k) return nullptr;
    Remove(k);
    const size_t uiAlign = size_t(1) << std::max<uint32_t>(uiAlignLog2, 4);
    const uintptr_t uiAddr = reinterpret_cast<uintptr_t>(Data(k));
    if (uiAddr & (uiAlign - 1)) {
        // Split off the leading part up to the aligned address as a free block.
        const uint32_t k2 = k + static_cast<uint32_t>((uiAlign - (uiAddr & (uiAlign - 1))) / 16);
        Split(k, k2, true);
        Insert(k);
        k = k2;
    }
    // Cutting even a single spare granule keeps the block at exactly n; the remainder may then be
    // a header without data.
    if (DataGranules(k) > n) {
        const uint32_t r = k + n + 1;
        Split(k, r, true);
        Insert(r);
    }
    // Clears the free bit; the next link is read afresh because a split may have changed it.
    H(k).m_uiNext = NextOf(H(k)) * 2;
    return Claim(k, uiKind, 1u, n);
}

// Shared frame of Allocate and AllocateHigh: it sizes the request, calls locked(uiSearch, n) under
// the lock and delivers the result outside it. A request too large to describe skips the lock and
// ends as null.
template <class Locked>
void* VnTlsfAllocator::AllocateWith(size_t uiSize, uint32_t uiAlignLog2, Locked&& locked)
{
    if (!m_pControl) return nullptr;
    uint32_t n = 0;
    const uint32_t uiSearch = SearchSize(uiSize, uiAlignLog2, n);
    uint8_t* pData = nullptr;
    if (uiSearch) {
        VnSpinLockGuard lock(m_uiLock);
        pData = locked(uiSearch, n);
    }
    return Deliver(pData, n);
}

void* VnTlsfAllocator::Allocate(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2)
{
    return AllocateWith(uiSize, uiAlignLog2, [&](uint32_t uiSearch, uint32_t n) {
        return AllocateLocked(uiKind, uiSearch, n, uiAlignLog2);
    });
}

// Returns how many blocks were written to apOut, which can be fewer than uiCount; entries past
// that number are left as they were.
uint32_t VnTlsfAllocator::AllocateBatch(uint32_t uiKind, uint32_t uiGranules, void** apOut, uint32_t uiCount)
{
    if (!m_pControl || uiGranules == 0) return 0;
    uint32_t n = 0;
    const uint32_t uiSearch = SearchSize(size_t(uiGranules) * 16, 4, n);
    if (!uiSearch) return 0;
    uint32_t uiTaken = 0;
    {
        VnSpinLockGuard lock(m_uiLock);
        // One free block for the whole batch, cut into neighbours: a thread's
        // blocks then lie together rather than between other threads' blocks.
        const uint64_t uiRun = uint64_t(uiCount) * (n + 1) - 1;
        if (uiCount > 1 && uiRun < MAX_GRANULES) {
            if (uint32_t b = FindFree(static_cast<uint32_t>(uiRun))) {
                Remove(b);
                bool bRest = false;
                // Each pass cuts one block off the front, with b moving on to the remainder.
                // Intermediate remainders are claimed by the next pass, so only the last one is
                // put in a list.
                for (; uiTaken < uiCount; ++uiTaken) {
                    bRest = DataGranules(b) > n;
                    if (bRest) Split(b, b + n + 1, true);
                    H(b).m_uiNext = NextOf(H(b)) * 2;
                    apOut[uiTaken] = Claim(b, uiKind, 1u, n);
                    b += n + 1;
                }
                if (bRest) Insert(b);
            }
        }
        // Without a large enough single block, or for what is left to take, blocks are allocated
        // one at a time until the heap refuses.
        while (uiTaken < uiCount) {
            uint8_t* pData = AllocateLocked(uiKind, uiSearch, n, 4);
            if (!pData) break;
            apOut[uiTaken++] = pData;
        }
    }
    for (uint32_t i = 0; i < uiTaken; ++i) Deliver(static_cast<uint8_t*>(apOut[i]), n);
    return uiTaken;
}

// Fills uiPages pages, starting at a 4096-byte boundary, with equal blocks and returns their
// number, or 0 with nothing taken. The stride counts a block's data and the next header: if the
// pages held 1024 granules, blocks of 4 would have stride 5, giving 204 blocks and 4 granules
// over.
uint32_t VnTlsfAllocator::AllocateRun(uint32_t uiKind, uint32_t uiGranules, uint32_t uiPages, void** apOut)
{
    constexpr uint32_t PAGE_GRANULES = RUN_PAGE_SIZE / 16;
    if (!m_pControl || uiGranules == 0 || uiPages == 0 || uiPages > MAX_GRANULES / PAGE_GRANULES / 2) return 0;
    const uint32_t uiStride = uiGranules + 1;
    const uint32_t uiCount = uiPages * PAGE_GRANULES / uiStride;
    if (!uiCount) return 0;
    // One block over the run's pages, less the last granule (the next block's header).
    const uint32_t n = uiPages * PAGE_GRANULES - 1;
    uint32_t uiSearchGranules = 0;
    const uint32_t uiSearch = SearchSize(size_t(n) * 16, 12, uiSearchGranules);
    if (!uiSearch) return 0;
    {
        VnSpinLockGuard lock(m_uiLock);
        uint8_t* pRun = AllocateLocked(uiKind, uiSearch, n, 12);
        if (!pRun) return 0;
        // It was claimed as one block; its blocks are claimed instead.
        Control& c = *m_pControl;
        // Undoes the booking of the whole run, serial included, so that the Claim calls below
        // count each block once.
        c.m_stats.m_uiBytesInUse -= n * 16;
        --c.m_stats.m_uiAllocationCalls;
        --c.m_stats.m_uiLiveAllocations;
        --c.m_uiNextSerial;
        const uint32_t k0 = static_cast<uint32_t>((pRun - m_pBase) / 16);
        const uint32_t uiEnd = NextOf(H(k0));
        // What the blocks leave (when it is more than the last one's next
        // header) is a held block of the run's that is never handed out.
        const uint32_t uiRest = k0 + uiCount * uiStride;
        const uint32_t uiLast = uiRest < uiEnd ? uiRest : uiEnd;
        for (uint32_t i = 0; i < uiCount; ++i) {
            const uint32_t k = k0 + i * uiStride;
            Header& h = H(k);
            // The first block keeps the previous link it has from the chain; the others point one
            // stride back.
            if (i) h.m_uiPrev = k - uiStride;
            h.m_uiNext = (i + 1 < uiCount ? k + uiStride : uiLast) * 2;
            apOut[i] = Claim(k, uiKind, 1u, uiGranules);
        }
        // Marking the rest as held keeps the chain unbroken, keeps it from merging with free
        // neighbours, and lets FreeHeldRun pass over it when the run is returned.
        if (uiLast != uiEnd) {
            Header& h = H(uiLast);
            h.m_uiPrev = uiLast - uiStride;
            h.m_uiNext = uiEnd * 2;
            h.m_uiWord2 = (uiKind << 24) | HELD | 1u;
            h.m_uiWord3 = 0;
        }
        // The block after the run must point back at the run's last block, or ValidBlock and the
        // heap check would reject the chain.
        H(uiEnd).m_uiPrev = uiLast != uiEnd ? uiLast : uiLast - uiStride;
    }
    for (uint32_t i = 0; i < uiCount; ++i) Deliver(static_cast<uint8_t*>(apOut[i]), uiGranules);
    return uiCount;
}

// Sets blocks aside for reuse without freeing them: they stay allocated in the chain, so
// neighbours do not merge with them, while the statistics count them as freed. Refused entries are
// set to null in the caller's array.
void VnTlsfAllocator::HoldBatch(void** apBlocks, uint32_t uiCount)
{
    if (!m_pControl) return;
    const void* pRefused = nullptr;
    {
        VnSpinLockGuard lock(m_uiLock);
        Control& c = *m_pControl;
        for (uint32_t i = 0; i < uiCount; ++i) {
            const uint32_t k = ValidBlock(apBlocks[i]);
            // (blocks of the top end are never held: their end moves when they go)
            if (!k || (H(k).m_uiWord2 & 8)) {
                if (!pRefused) pRefused = apBlocks[i];
                apBlocks[i] = nullptr;
                continue;
            }
            const uint32_t uiSize = DataGranules(k);
            // ValidBlock rejects held blocks, so a second free or hold of the same pointer is
            // refused.
            H(k).m_uiWord2 |= HELD;
            // The first 16 bytes are left alone, so whatever the caller keeps there survives the
            // fill.
            if (m_uiFlags & VN_TLSF_FILL) std::memset(Data(k) + 16, 0xDD, size_t(uiSize) * 16 - 16);
            --c.m_stats.m_uiLiveAllocations;
            c.m_stats.m_uiBytesInUse -= uiSize * 16;
            ++c.m_stats.m_uiFreeCalls;
        }
    }
    if (pRefused) VnLog("VnTlsfAllocator: refused to free %p: not an allocated block of this heap", pRefused);
    for (uint32_t i = 0; i < uiCount; ++i) CountOperation();
}

// Returns held blocks to use with their old kind and a new serial. ValidBlock cannot serve here
// because it accepts only blocks that are not held, so the address and the held mark are tested
// directly.
void VnTlsfAllocator::TakeHeldBatch(void* const* apBlocks, uint32_t uiCount)
{
    if (!m_pControl) return;
    const void* pRefused = nullptr;
    {
        VnSpinLockGuard lock(m_uiLock);
        for (uint32_t i = 0; i < uiCount; ++i) {
            const uint8_t* p = static_cast<const uint8_t*>(apBlocks[i]);
            const size_t uiOffset = static_cast<size_t>(p - m_pBase);
            const uint32_t k = static_cast<uint32_t>(uiOffset / 16);
            if (p < m_pBase + 16 || p >= m_pEnd || (uiOffset & 15) || IsFree(H(k)) || !(H(k).m_uiWord2 & HELD)) {
                if (!pRefused) pRefused = p;
                continue;
            }
            // Claim rewrites word 2 as a whole, which also drops the held mark.
            Claim(k, H(k).m_uiWord2 >> 24, 1u, DataGranules(k));
        }
    }
    if (pRefused) VnLog("VnTlsfAllocator: refused to take back %p: not a held block of this heap", pRefused);
    for (uint32_t i = 0; i < uiCount; ++i) {
        if (m_uiFlags & VN_TLSF_FILL) std::memset(apBlocks[i], 0xCD, GetBlockSize(apBlocks[i]));
        CountOperation();
    }
}

// Gives a run back as one free block, provided that its blocks are all held and end exactly at the
// run's end. The whole chain is walked before anything is written, so false means that nothing
// changed.
bool VnTlsfAllocator::FreeHeldRun(void* pFirst, uint32_t uiPages)
{
    if (!m_pControl || !uiPages) return false;
    const uint8_t* p = static_cast<const uint8_t*>(pFirst);
    const size_t uiOffset = static_cast<size_t>(p - m_pBase);
    if (p < m_pBase + 16 || p >= m_pEnd || (uiOffset & 15)) return false;
    VnSpinLockGuard lock(m_uiLock);
    Control& c = *m_pControl;
    const uint32_t k0 = static_cast<uint32_t>(uiOffset / 16);
    const uint64_t uiRunEnd = uint64_t(k0) + uint64_t(uiPages) * (RUN_PAGE_SIZE / 16);
    if (uiRunEnd > c.m_uiGranuleCount) return false;
    uint32_t uiEnd = k0;
    while (uiEnd < uiRunEnd) {
        const Header& h = H(uiEnd);
        if (IsFree(h) || !(h.m_uiWord2 & HELD) || (uiEnd != k0 && h.m_uiPrev == 0)) return false;
        const uint32_t uiNext = NextOf(h);
        if (uiNext <= uiEnd || uiNext > c.m_uiGranuleCount) return false;
        // The index has to grow at each step, so the walk ends even when a link is damaged.
        uiEnd = uiNext;
    }
    if (uiEnd != uiRunEnd) return false;
    // One free block over the run, merged with its free neighbours as a free would.
    if (m_uiFlags & VN_TLSF_FILL) std::memset(Data(k0), 0xDD, size_t(uiEnd - k0 - 1) * 16);
    Header& h = H(k0);
    h.m_uiNext = uiEnd * 2 + 1;
    h.m_uiWord2 = h.m_uiWord3 = 0;
    H(uiEnd).m_uiPrev = k0;
    uint32_t uiBlock = k0;
    if (h.m_uiPrev && IsFree(H(h.m_uiPrev))) {
        uiBlock = h.m_uiPrev;
        Remove(uiBlock);
        Absorb(uiBlock, uiEnd);
    }
    if (IsFree(H(uiEnd))) {
        Remove(uiEnd);
        // Remove clears the list words only, so the absorbed block's next link can still be read.
        Absorb(uiBlock, NextOf(H(uiEnd)));
    }
    // Above the lowest top-end block, free space is left unlisted with its list words at zero.
    if (uiBlock < c.m_uiLowestHigh) Insert(uiBlock);
    return true;
}

// Walks back from the sentinel to the highest free block that fits and places the request at its
// upper end. This is a walk along the block chain, not a bitmap lookup, so its cost grows with the
// number of blocks passed.
void* VnTlsfAllocator::AllocateHigh(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2)
{
    return AllocateWith(uiSize, uiAlignLog2, [&](uint32_t uiSearch, uint32_t n) -> uint8_t* {
        Control& c = *m_pControl;
        const uint32_t G = c.m_uiGranuleCount;
        uint32_t f = H(G).m_uiPrev;
        while (f && !(IsFree(H(f)) && DataGranules(f) >= uiSearch)) f = H(f).m_uiPrev;
        if (!f) return nullptr;
        Remove(f);
        const uint32_t uiNext = NextOf(H(f));
        const size_t uiAlign = size_t(1) << std::max<uint32_t>(uiAlignLog2, 4);
        // Highest data start that leaves room for n granules, rounded down to the alignment.
        uint32_t k = uiNext - 1 - n;
        const uintptr_t uiAddr = reinterpret_cast<uintptr_t>(Data(k));
        k -= static_cast<uint32_t>((uiAddr & (uiAlign - 1)) / 16);
        // The part below stays a free block f (in its list again below).
        if (k > f) Split(f, k, true);
        if (k + n < uiNext - 1) {
            // The part above stays free outside the lists.
            const uint32_t r = k + n + 1;
            Split(k, r, false);
            // Zero list words on an unlisted free block let Remove recognise it and return early.
            H(r).m_uiWord2 = H(r).m_uiWord3 = 0;
        } else {
            H(k).m_uiNext = uiNext * 2;
        }
        // Lower the mark before deciding on f, because only free blocks below the mark belong in
        // the lists.
        if (k < c.m_uiLowestHigh) c.m_uiLowestHigh = k;
        if (k > f && f < c.m_uiLowestHigh) Insert(f);
        return Claim(k, uiKind, 8u | 1u, n);
    });
}

// Returns the index of a block in use, or 0 for any pointer that fails a test. The caller holds
// the lock. A stray pointer may have ordinary data where a header would be, so each link is
// range-checked before it is followed, and both neighbours must point back at the block.
uint32_t VnTlsfAllocator::ValidBlock(const void* pBlock) const
{
    const uint8_t* p = static_cast<const uint8_t*>(pBlock);
    if (p < m_pBase + 16 || p >= m_pEnd) return 0;
    const size_t uiOffset = static_cast<size_t>(p - m_pBase);
    if (uiOffset & 15) return 0;
    const uint32_t k = static_cast<uint32_t>(uiOffset / 16);
    const uint32_t G = m_pControl->m_uiGranuleCount;
    if (k >= G) return 0;
    const Header& h = H(k);
    if (IsFree(h) || (h.m_uiWord2 & (HELD | 1)) != 1) return 0;
    const uint32_t uiNext = NextOf(h);
    if (uiNext <= k || uiNext > G || H(uiNext).m_uiPrev != k) return 0;
    if (h.m_uiPrev) {
        if (h.m_uiPrev >= k || NextOf(H(h.m_uiPrev)) != k) return 0;
    } else if (k != 1) {
        return 0;
    }
    return k;
}

// Frees a block that ValidBlock has accepted, with the lock held. If block 10 ends at 15 and its
// neighbours 6 to 10 and 15 to 20 are free, the result is block 6 with 20 - 6 - 1 = 13 granules:
// 11 of data and 2 former headers.
void VnTlsfAllocator::FreeLocked(uint32_t k)
{
    Control& c = *m_pControl;
    Header& h = H(k);
    const uint32_t uiNext = NextOf(h);
    const uint32_t uiSize = uiNext - k - 1;
    // The mark must move before the merge below, since it decides whether the merged block is
    // listed.
    if ((h.m_uiWord2 & 8) && k == c.m_uiLowestHigh) {
        // The lowest top-end block goes: the top end now starts at the first
        // allocated block above it.
        uint32_t j = uiNext;
        while (j < c.m_uiGranuleCount && IsFree(H(j))) j = NextOf(H(j));
        c.m_uiLowestHigh = j;
    }
    if (m_uiFlags & VN_TLSF_FILL) std::memset(Data(k), 0xDD, size_t(uiSize) * 16);
    h.m_uiNext = uiNext * 2 + 1;
    h.m_uiWord2 = h.m_uiWord3 = 0;

    uint32_t uiBlock = k;
    const uint32_t uiPrev = h.m_uiPrev;
    if (uiPrev && IsFree(H(uiPrev))) {
        // Remove comes before Absorb because the list is found from the size; for an unlisted
        // block it does nothing.
        Remove(uiPrev);
        Absorb(uiPrev, uiNext);
        uiBlock = uiPrev;
    }
    if (IsFree(H(uiNext))) {
        Remove(uiNext);
        Absorb(uiBlock, NextOf(H(uiNext)));
    }
    // Blocks of the top end (freed out of order) stay out of the lists until
    // the top end shrinks past them; they are merged all the same.
    if (uiBlock < c.m_uiLowestHigh) Insert(uiBlock);

    --c.m_stats.m_uiLiveAllocations;
    // uiSize was taken before merging, so only the freed block's own bytes are subtracted.
    c.m_stats.m_uiBytesInUse -= uiSize * 16;
    ++c.m_stats.m_uiFreeCalls;
}

void VnTlsfAllocator::Free(uint32_t, void* pBlock)
{
    if (pBlock && m_pControl) {
        VnSpinLockGuard lock(m_uiLock);
        const uint32_t k = ValidBlock(pBlock);
        if (k) {
            FreeLocked(k);
        } else {
            lock.Release();
            // Freeing it would corrupt the heap; leaking it is the safe choice.
            VnLog("VnTlsfAllocator: refused to free %p: not an allocated block of this heap", pBlock);
        }
    }
    CountOperation();
}

// Frees a chain linked through the first word of each block under a single lock. Only the first
// refused pointer is logged, once the lock is released.
void VnTlsfAllocator::FreeBatch(void* pChain)
{
    if (!pChain || !m_pControl) return;
    void* pRefused = nullptr;
    uint32_t uiFreed = 0;
    {
        VnSpinLockGuard lock(m_uiLock);
        while (pChain) {
            // The link is read first, because freeing can fill the block with 0xDD.
            void* pNext = *static_cast<void**>(pChain);
            const uint32_t k = ValidBlock(pChain);
            if (k) {
                FreeLocked(k);
            } else if (!pRefused) {
                pRefused = pChain;
            }
            ++uiFreed;
            pChain = pNext;
        }
    }
    if (pRefused) VnLog("VnTlsfAllocator: refused to free %p: not an allocated block of this heap", pRefused);
    while (uiFreed--) CountOperation();
}

void* VnTlsfAllocator::Reallocate(uint32_t uiKind, void* pBlock, size_t uiSize, uint32_t uiAlignLog2)
{
    if (!pBlock) return Allocate(uiKind, uiSize, uiAlignLog2);
    size_t uiOld = 0;
    {
        VnSpinLockGuard lock(m_uiLock);
        const uint32_t k = m_pControl ? ValidBlock(pBlock) : 0;
        if (k) {
            // The old size is in whole granules, so a block asked for as 20 bytes counts as 32. A
            // block in use has at least one granule, which leaves 0 free to mean refused.
            uiOld = size_t(DataGranules(k)) * 16;
            uiKind = H(k).m_uiWord2 >> 24;
        }
    }
    if (!uiOld) {
        VnLog("VnTlsfAllocator: refused to reallocate %p: not an allocated block of this heap", pBlock);
        return nullptr;
    }
    return MoveBlock(uiKind, pBlock, uiOld, uiSize, uiAlignLog2);
}

int VnTlsfAllocator::GetStats(VnMemoryStats& out)
{
    if (!m_pControl) return 0;
    VnSpinLockGuard lock(m_uiLock);
    out = m_pControl->m_stats;
    return 1;
}

uint32_t VnTlsfAllocator::GetAllocationSerial()
{
    if (!m_pControl) return 0;
    VnSpinLockGuard lock(m_uiLock);
    return m_pControl->m_uiNextSerial;
}

// Returns 1 minus the share of unallocated bytes that the largest listed block covers. Those bytes
// include headers and control data, so even one undivided free block gives slightly more than 0.
// Unlisted free space at the top end lowers the share, and 1 also stands for no listed block or no
// heap.
float VnTlsfAllocator::GetFragmentation()
{
    if (!m_pControl) return 1.0f;
    VnSpinLockGuard lock(m_uiLock);
    const Control& c = *m_pControl;
    if (!c.m_uiFirstLevel) return 1.0f;
    const uint32_t f = HighBit(c.m_uiFirstLevel);
    const uint32_t l = HighBit(c.m_auiSecondLevel[f]);
    uint32_t uiLargest = 0;
    // The highest non-empty list can span several sizes, so its blocks have to be compared.
    for (uint32_t k = c.m_auiLists[f][l][0]; k; k = H(k).m_uiWord2) uiLargest = std::max(uiLargest, DataGranules(k));
    const double dFree = double(c.m_stats.m_uiHeapSize) - double(c.m_stats.m_uiBytesInUse);
    if (dFree <= 0.0) return 1.0f;
    return static_cast<float>(1.0 - (16.0 * uiLargest) / dFree);
}

size_t VnTlsfAllocator::GetBlockSize(const void* pBlock)
{
    if (!m_pControl) return 0;
    VnSpinLockGuard lock(m_uiLock);
    const uint32_t k = ValidBlock(pBlock);
    return k ? size_t(DataGranules(k)) * 16 : 0;
}

uint32_t VnTlsfAllocator::GetBlockKind(const void* pBlock)
{
    if (!m_pControl) return 0;
    VnSpinLockGuard lock(m_uiLock);
    const uint32_t k = ValidBlock(pBlock);
    return k ? H(k).m_uiWord2 >> 24 : 0;
}

uint32_t VnTlsfAllocator::CountAllocations(size_t uiMinSize, uint32_t uiMinSerial)
{
    if (!m_pControl) return 0;
    VnSpinLockGuard lock(m_uiLock);
    uint32_t uiCount = 0;
    const uint32_t G = m_pControl->m_uiGranuleCount;
    // The walk follows the chain from block 1 and stops at the sentinel. Held blocks are skipped,
    // as they count as freed.
    for (uint32_t k = 1; k < G; k = NextOf(H(k))) {
        const Header& h = H(k);
        if (!IsFree(h) && !(h.m_uiWord2 & HELD) && size_t(DataGranules(k)) * 16 >= uiMinSize &&
            h.m_uiWord3 >= uiMinSerial)
            ++uiCount;
    }
    return uiCount;
}

void VnTlsfAllocator::Report(VnStream* pStream, size_t uiMinSize, uint32_t uiMinSerial)
{
    if (!m_pControl) return;
    VnReportSnapshot snapshot;
    // The chain is walked in address order, so the snapshot needs no sorting here.
    const bool bCollected = snapshot.Collect(m_uiLock, pStream != nullptr, uiMinSize, uiMinSerial, [&](auto&& visit) {
        const uint32_t G = m_pControl->m_uiGranuleCount;
        for (uint32_t k = 1; k < G; k = NextOf(H(k))) {
            const Header& h = H(k);
            if (IsFree(h) || (h.m_uiWord2 & HELD)) continue;
            visit(Data(k), size_t(DataGranules(k)) * 16, h.m_uiWord3, h.m_uiWord2 >> 24);
        }
    });
    if (!bCollected) return;
    VnWriteHeapReport(pStream, "VnTlsfAllocator", snapshot, uiMinSerial, 256);
}

// Checks the block chain first, then the lists, then the totals, and stops at the first
// disagreement. Each failure sets pcProblem and returns 0 through the comma operator. The caller
// holds the lock.
int VnTlsfAllocator::CheckHeapLocked(const char*& pcProblem)
{
    const Control& c = *m_pControl;
    const uint32_t G = c.m_uiGranuleCount;
    uint32_t uiPrev = 0, uiLive = 0, uiListed = 0;
    uint64_t uiBytes = 0;
    bool bPrevFree = false;
    uint32_t k = 1;
    while (k < G) {
        const Header& h = H(k);
        const uint32_t uiNext = NextOf(h);
        if (h.m_uiPrev != uiPrev) return pcProblem = "a block's previous link is wrong", 0;
        // Tested before the link is followed, so the walk moves forward and stays inside the
        // region.
        if (uiNext <= k || uiNext > G) return pcProblem = "a block's next link is out of range", 0;
        if (IsFree(h)) {
            // Freeing merges at once, so two adjacent free blocks mean that a merge was missed.
            if (bPrevFree) return pcProblem = "two free blocks are neighbours", 0;
            // Free blocks above the mark are unlisted, so the bitmaps say nothing about them.
            if (k < c.m_uiLowestHigh) {
                uint32_t f, l;
                Map(uiNext - k - 1, f, l);
                if (!(c.m_auiSecondLevel[f] & (1u << l)) || !(c.m_uiFirstLevel & (1u << f)))
                    return pcProblem = "a free block's list is marked empty", 0;
            }
            bPrevFree = true;
        } else {
            if (!(h.m_uiWord2 & 1)) return pcProblem = "an allocated block lacks its mark", 0;
            if (!(h.m_uiWord2 & HELD)) {
                ++uiLive;
                uiBytes += uint64_t(uiNext - k - 1) * 16;
            }
            bPrevFree = false;
        }
        uiPrev = k;
        k = uiNext;
    }
    if (k != G || H(G).m_uiPrev != uiPrev) return pcProblem = "the block chain does not end at the sentinel", 0;
    for (uint32_t f = 0; f < 32; ++f) {
        if (((c.m_uiFirstLevel >> f) & 1) != (c.m_auiSecondLevel[f] ? 1u : 0u))
            return pcProblem = "the first-level bitmap disagrees with the second", 0;
        for (uint32_t l = 0; l < 32; ++l) {
            const uint32_t* pList = c.m_auiLists[f][l];
            if (((c.m_auiSecondLevel[f] >> l) & 1) != (pList[0] ? 1u : 0u))
                return pcProblem = "a second-level bitmap disagrees with its list", 0;
            uint32_t uiBack = 0;
            // Each entry must be in range, free, linked back to the one before it and in the list
            // for its size. The running total is bounded by the granule count, so a loop cannot
            // hang the check.
            for (uint32_t b = pList[0]; b; b = H(b).m_uiWord2) {
                if (b >= G || !IsFree(H(b)) || H(b).m_uiWord3 != uiBack) return pcProblem = "a free list is broken", 0;
                uint32_t ff, ll;
                Map(DataGranules(b), ff, ll);
                if (ff != f || ll != l) return pcProblem = "a free block is in the wrong list", 0;
                if (++uiListed > G) return pcProblem = "a free list loops", 0;
                uiBack = b;
            }
            if (pList[1] != uiBack) return pcProblem = "a free list's tail is wrong", 0;
        }
    }
    // Unlisted top-end space is in neither number, because only Insert and Remove change the
    // count.
    if (uiListed != c.m_stats.m_uiFreeBlocks) return pcProblem = "the free-block count is wrong", 0;
    if (uiLive != c.m_stats.m_uiLiveAllocations || uiBytes != c.m_stats.m_uiBytesInUse)
        return pcProblem = "the statistics disagree with the blocks", 0;
    return 1;
}

int VnTlsfAllocator::CheckHeap()
{
    if (!m_pControl) return 0;
    const char* pcProblem = nullptr;
    int iOk;
    {
        VnSpinLockGuard lock(m_uiLock);
        iOk = CheckHeapLocked(pcProblem);
    }
    if (!iOk) VnLog("VnTlsfAllocator: heap check failed: %s", pcProblem);
    return iOk;
}

// Runs a heap check after every m_uiCheckInterval operations; an interval of 0 turns this off. It
// takes the lock itself, so call it only with the lock released.
void VnTlsfAllocator::CountOperation()
{
    if (!m_uiCheckInterval || !m_pControl) return;
    bool bDue = false;
    {
        VnSpinLockGuard lock(m_uiLock);
        if (++m_pControl->m_uiCheckCounter >= m_uiCheckInterval) {
            m_pControl->m_uiCheckCounter = 0;
            bDue = true;
        }
    }
    // The check runs outside the guarded scope because CheckHeap locks again; a failure is logged
    // and the operation goes on.
    if (bDue) CheckHeap();
}
