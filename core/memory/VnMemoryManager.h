// VnMemoryManager: the global allocator. It comes up on the first allocation
// of the program (static initialisation allocates long before the application
// exists) and lives until the process ends. Small unaligned requests (up to
// 512 bytes) come from seven fixed-block pools (through a small cache per
// thread, filled and emptied in batches); everything else from the heap,
// a two-level segregated-fit heap over one reserved region that becomes
// resident only as it is used. Small heap blocks (up to 1 KB, aligned to at
// most 16 bytes, of kinds 0 to 2) also pass through bins per thread, so that
// a full pool or the script machine's aligned blocks do not take the heap's
// lock on every call; the bins round sizes to four steps per doubling, and
// the blocks in them stay the heap's live blocks of their kind. A bin takes
// its blocks from the heap in runs of whole pages of their own, cut into
// blocks of the bin's size; a block a thread's bins give back is held aside
// in its run (counted as freed, in no report) until the whole run is back,
// and then the run goes back to the heap. Each page of the heap has an entry
// naming the list whose blocks fill it (a run's bin, or the pool whose arena
// it is: the pools' arenas are page-aligned heap blocks) and where that run
// or arena starts; the entry goes before the page holds anything else. A
// thread's short free finds every freed block's
// list from that table, reading nothing of the block but its
// free tag; a short request picks its list (the first pool the thread may take from,
// else the bin of its kind and size) from a mask of the thread's own and one
// table, so that pool and heap blocks take the same steps with no branch
// between them for the processor to mispredict. A full pool is passed over
// with that mask: a pool's bit goes when its list is found empty while the
// pool is full, and comes back when the list has taken a run of blocks
// back (not at the first: the thread would switch between pool and bin on
// nearly every request) or when the thread reads the word of full marks
// shared by all pools again (on its longer paths). A thread that only frees keeps caches as well.
// Global operator new and delete in every form come here and try those
// short paths first.
//
// Built with VN_SYSTEM_ALLOCATOR (the sanitizer builds), the heap is the C
// runtime's malloc and free (so that sanitizers see every block) and there are
// no pools; kinds, statistics and reports stay the same. There the setting
// VN_ENGINE_HEAP=1 chooses the engine's own heap and pools after all, so that
// they run under the sanitizers too.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "core/memory/VnAllocator.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnManagerBase.h"

class VnBlockPool;
class VnStream;
class VnTlsfAllocator;
struct VnThreadCache;

class VnMemoryManager : public VnManagerBase
{
public:
    static constexpr uint32_t POOL_COUNT = 7;
    static constexpr size_t MAX_POOL_REQUEST = 512;
    static constexpr size_t MAIN_REGION_SIZE = 0x19000000; // 400 MB
    static constexpr size_t DEBUG_REGION_SIZE = 0x1000000; // 16 MB
    static constexpr int32_t PRIORITY = -1000;

    // A manager over the given heap; with bPools the seven pools are built from
    // it. The global one is made by EnsureStarted; tests make their own.
    VnMemoryManager(VnAllocator* pHeap, bool bPools);
    ~VnMemoryManager() override;

    // The global manager, started on first use. Never null. Inline: the
    // script machine reaches the manager this way on every call.
    static VnMemoryManager* EnsureStarted()
    {
        VnMemoryManager* pManager = s_pManager.load(std::memory_order_acquire);
        return pManager ? pManager : Start();
    }
    // The global manager if it exists yet.
    static VnMemoryManager* GetInstance() { return s_pManager.load(std::memory_order_acquire); }
    // Whether this process asks for the engine's own heap and pools (always,
    // unless built with VN_SYSTEM_ALLOCATOR; see above). The heap falls back
    // to the system's when its region cannot be reserved.
    static bool IsEngineHeapChosen();

    // A block of at least uiSize bytes aligned to uiAlignment bytes (0 and 1
    // mean none), or null. Unaligned requests up to 512 bytes try the pools
    // first, smallest fitting first; every block is at least 16-byte aligned.
    void* Allocate(uint32_t uiKind, size_t uiSize, size_t uiAlignment);
    // For tests of loads that run out of memory: the calling thread's uiRequests-th request from now that
    // takes the longer paths (every request, on the system's allocator) finds no memory, as a full heap
    // would; 0 stops it. Other threads' requests are not counted.
    static void FailRequestAfter(uint32_t uiRequests);
    // The same for the requests of another thread (a loader or worker the test does not run itself): that
    // thread's uiRequests-th request from now fails; 0 stops it. One such thread at a time; a new call
    // replaces the last.
    static void FailThreadRequestAfter(std::thread::id thread, uint32_t uiRequests);
    // How many allocations of the calling thread have failed with std::bad_alloc, or were reported failed
    // by NoteThreadFailure: a load made of other loads tells by it that one of them was refused for memory
    // even when that one caught the failure.
    static uint32_t GetThreadFailureCount();
    // For code that takes memory without exceptions and refuses its work when it gets none.
    static void NoteThreadFailure();
    // A block with the old contents up to the smaller size, the old one freed;
    // null with the old block unchanged when none can be had. A null block allocates.
    void* Reallocate(uint32_t uiKind, void* pBlock, size_t uiSize, size_t uiAlignment);
    // Gives a block back to the pool that owns it or else to the heap; null does nothing.
    void Free(uint32_t uiKind, void* pBlock);
    // The commonest frees, which the global delete operators try first: a
    // pool block in use that the calling thread's cache takes, or a small heap
    // block that goes back to the thread's bin. False, with nothing changed,
    // for every other block (Free then decides). The global manager's only
    // (the one with thread caches).
    bool FreeToThreadCache(void* pBlock);
    // FreeToThreadCache's steps, for the delete operators: 0 when the block
    // was taken, SHORT_FREE_NOT_TAKEN when it was not, else the code of the
    // list that took it when FinishShortFree must follow.
    static constexpr uint32_t SHORT_FREE_NOT_TAKEN = 256;
    // (The global manager's: static, so that it is safe to call before the
    // manager exists, when the thread's lists are empty and take nothing.)
    static uint32_t PushToThreadCache(void* pBlock);
    // The rare end of a short free (a list past its bound).
    void FinishShortFree(uint32_t uiCode) noexcept;
    // The commonest allocation, which the global new operators try first: an
    // unaligned request of at most 512 bytes of kind 0 to 2 that the calling
    // thread's list for it holds (the first pool that may serve, else the
    // heap bin). Null, with nothing changed, when that list is empty
    // (Allocate then decides).
    // (The global manager's: static, so that it is safe to call before the
    // manager exists, when the thread's lists are empty.)
    static void* AllocateFromThreadCache(uint32_t uiKind, size_t uiSize);
    // Gives the calling thread's bins back to the heap when they hold more
    // than their bytes, and looks at the pools' full marks again (the thread
    // caches call it).
    static void CheckBinBytes(VnThreadCache& cache);

    // --- manager operations ---
    // Names the manager; 1.
    int Open() override;
    virtual uint32_t GetAllocationSerial();
    virtual uint32_t CountAllocations(size_t uiMinSize, uint32_t uiMinSerial);
    virtual void WriteReport(VnStream* pStream, size_t uiMinSize, uint32_t uiMinSerial);
    virtual void DumpBlocks(VnStream* pStream);
    virtual float GetFragmentation();
    virtual int GetStats(VnMemoryStats& out);

    // The report written to a stream that keeps nothing.
    void Report(size_t uiMinSize, uint32_t uiMinSerial);

    VnAllocator* GetHeap() const { return m_pHeap; }
    uint32_t GetPoolCount() const { return m_uiPoolCount; }
    VnBlockPool* GetPool(uint32_t i) const { return i < m_uiPoolCount ? m_ppPools[i] : nullptr; }
    // The pool that owns the block, or null (a heap block).
    VnBlockPool* FindPool(const void* pBlock) const;
    // Whether the pointer is a block start in a run of a heap bin; then the
    // run's first block (which starts the run's first page), the distance
    // between its blocks in bytes and their number.
    bool FindBinRun(const void* pBlock, const void*& pRunStart, uint32_t& uiStride, uint32_t& uiBlocks) const;

    // Gives the calling thread's cached pool and heap blocks back to their
    // pools and the heap (the global manager does this itself when a thread ends).
    static void FlushThreadCache();

private:
    // Builds the global manager (once, under the start-up lock); it.
    static VnMemoryManager* Start();
    // Constant-initialised, so usable before any static constructor has run.
    static inline std::atomic<VnMemoryManager*> s_pManager{nullptr};

    int FindPoolIndex(const void* pBlock) const;
    // Allocate and Free past their short paths.
    void* AllocateAnyWay(uint32_t uiKind, size_t uiSize, size_t uiAlignment);
    void FreeAnyWay(uint32_t uiKind, void* pBlock);
    void* CacheAlloc(uint32_t uiPool);
    void CacheFree(uint32_t uiPool, void* pBlock);
    // Puts a block in use of the list's pool or bin on the thread's list.
    void PushToList(VnThreadCache& cache, uint32_t uiCode, void* pBlock);
    static bool LinkToList(VnThreadCache& cache, size_t uiCode, void* pBlock);
    // The code of the list a block in use goes back to, or 0 (see the short free).
    static size_t FindShortList(const VnThreadCache& cache, uintptr_t uiBlock);
    // A list past its bound, or bins past the thread's bytes, give blocks back.
    void TrimList(uint32_t uiCode);
    // Gives all but the blocks freed last of an overfull pool cache back to the pool.
    void TrimPoolCache(uint32_t uiPool);
    void* AllocateFromHeap(uint32_t uiKind, size_t uiSize, uint32_t uiLog2);
    void* HeapCacheAlloc(uint32_t uiKind, size_t uiSize);
    // Refills an empty bin from the heap; the first block, or null.
    void* RefillHeapBin(uint32_t uiCode, uint32_t uiKind, uint32_t uiGranules);
    // False when the block is not one for the thread's bins (the heap takes it).
    bool HeapCacheFree(void* pBlock);
    // Gives all but uiKeep blocks of a bin back to their runs.
    void FlushHeapBin(uint32_t uiCode, uint32_t uiKeep);
    // Up to uiWant blocks held in the bin's runs, taken out of them; the number.
    uint32_t TakeFromRuns(uint32_t uiCode, void** apOut, uint32_t uiWant);
    // A new run of the bin from the heap, all its blocks into apOut; the number, 0 when the heap has no room.
    uint32_t NewRun(uint32_t uiCode, uint32_t uiKind, uint32_t uiGranules, void** apOut);
    // Blocks the heap now holds go back to their runs (null ones are passed
    // over); a run whose blocks are all back goes back to the heap.
    void HoldInRuns(void* const* apBlocks, uint32_t uiCount);
    void LinkRun(uint32_t uiCode, uint32_t uiRun);
    void UnlinkRun(uint32_t uiCode, uint32_t uiRun);
    // The entry of the page a pointer lies in (0 outside the heap).
    uint32_t PageEntryOf(const void* p) const
    {
        const size_t uiPage = (reinterpret_cast<uintptr_t>(p) - m_uiPageBase) >> PAGE_SHIFT;
        return uiPage < m_uiPageCount ? m_puiPageEntry[uiPage].load(std::memory_order_acquire) : 0;
    }
    // The list of the block that starts at uiBlock, whose page has the entry uiEntry; 0 when none starts there.
    size_t ListOfBlock(uint32_t uiEntry, uintptr_t uiBlock) const
    {
        const size_t uiCode = uiEntry & 0xff;
        const uintptr_t uiOffset = uiBlock - m_uiPageBase - EntryOrigin(uiEntry);
        return BlockStartIndex(uiCode, uiOffset) > m_auiStartLast[uiCode] ? 0 : uiCode;
    }
    // Turns the threads' heap bins (and the table of pages) on over the global heap.
    void OpenHeapBins(VnTlsfAllocator* pTlsf);
    // Asks for large pages over the heap past the pools' arenas.
    void AdviseLargePages(const VnTlsfAllocator* pTlsf) const;
    // Turns the short free path on.
    void OpenShortFree();
    // The start test of a list whose blocks lie uiStride bytes apart from their origin, uiBlocks of them.
    void SetStartTest(uint32_t uiCode, uint32_t uiStride, uint32_t uiBlocks);

    VnAllocator* m_pHeap;
    VnBlockPool** m_ppPools = nullptr;
    uint32_t m_uiPoolCount = 0;
    void BuildChunkMap();

    // The span of all pool arenas: a pointer outside it is a heap block.
    const uint8_t* m_pPoolLow = nullptr;
    const uint8_t* m_pPoolHigh = nullptr;
    // Per 64 KB chunk of the span, the (at most two) pools whose arenas
    // overlap it in address order (the same one twice when only one does;
    // NO_POOL when none does), and each pool's bounds, so that finding a
    // block's pool reads no pool object.
    static constexpr uint32_t CHUNK_SHIFT = 16;
    static constexpr uint32_t MAX_CHUNKS = 512;
    static constexpr uint8_t NO_POOL = 0xff;
    bool m_bChunkMap = false;
    struct PoolShape
    {
        const uint8_t* m_pFirst;
        size_t m_uiLastOffset; // of the last block from m_pFirst
    };
    uint8_t m_aaucChunkOrder[MAX_CHUNKS][2] = {};
    PoolShape m_aPoolShapes[POOL_COUNT] = {};
    // With the threads' heap bins on: an entry per page of the heap, from
    // the page its first granule lies in: the list code of the blocks that
    // start in the page (a bin's, for a page of one of its runs; a pool's,
    // for a page of its arena of which it has handed out a block) in the low
    // byte, and above it the number of the page where that run or arena
    // starts; 0 for every other page (the heap's own blocks, a pool's pages
    // not yet begun). A run's or arena's blocks start a stride apart from
    // its first page, so the start test (below) tells a block start from the
    // entry alone. A word per 4 KB, so the table stays in the processor's
    // cache where anything read per block (one per line for blocks 256 or
    // 512 bytes apart) does not.
    static constexpr uint32_t PAGE_SHIFT = 12;
    static constexpr uint32_t NO_RUN = ~0u;
    // The offset of an entry's run or arena from the table's first page.
    static uintptr_t EntryOrigin(uint32_t uiEntry) { return uintptr_t(uiEntry & ~0xffu) << (PAGE_SHIFT - 8); }
    std::atomic<uint32_t>* m_puiPageEntry = nullptr;
    uintptr_t m_uiPageBase = 0;
    size_t m_uiPageCount = 0;
    bool m_bHeapBins = false;
    // The pages the short free looks up: the table's while that path is on, else 0.
    size_t m_uiShortFreePages = 0;
    // A bin's run, by its first page: its blocks held aside (chained through
    // their first words, tagged free), their number, and its neighbours in
    // the list of its bin's runs that hold blocks (NO_RUN at the ends).
    struct BinRun
    {
        void* pHeld;
        uint32_t uiHeld;
        uint32_t uiNext;
        uint32_t uiPrev;
    };
    BinRun* m_pRuns = nullptr;
    // Per code, the first of its bin's runs that hold blocks; under m_uiRunLock.
    static constexpr uint32_t START_CODES = 256;
    uint32_t m_auiRunsHolding[START_CODES] = {};
    VnSpinLockWord m_uiRunLock{0};
    // By code, what tells a list's block starts from a pointer's offset from
    // its page entry's origin (code 0's takes none): a multiple of the
    // stride, 2^shift times an odd factor, at most the last block's. One test
    // for both: the offset times the odd factor's inverse (modulo 2^64)
    // turned right by the shift is the block's index for a multiple of the
    // stride and more than any index for every other offset.
    // (each its own array, so that a code reaches each with one scaled index;
    // every code a byte can hold)
    alignas(64) uint64_t m_auiStartInverse[START_CODES] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint64_t m_auiStartShift[START_CODES] = {};
    uint64_t m_auiStartLast[START_CODES] = {};
    // The entry of a pointer outside the table's pages.
    static constexpr uint32_t s_uiNoEntry = 0;
    // The index of the block of code uiCode that starts uiOffset bytes past
    // its origin, or more than the last index.
    uint64_t BlockStartIndex(size_t uiCode, uintptr_t uiOffset) const
    {
        return std::rotr(static_cast<uint64_t>(uiOffset) * m_auiStartInverse[uiCode],
                         static_cast<int>(m_auiStartShift[uiCode]));
    }
    // Only the global manager keeps per-thread caches of pool blocks and of
    // small heap blocks: a thread takes and returns blocks in batches, so most
    // small requests take no lock.
    bool m_bThreadCaches = false;
    VnTlsfAllocator* m_pTlsf = nullptr; // the heap, when the heap bins are on
    // Bit i set while pool i has no free block: read by every request that
    // its thread's cache cannot serve, so it has a line of its own.
    alignas(64) std::atomic<uint32_t> m_uiFullPools{0};
};

// General blocks (kind 0).
void* VnMemAlloc(size_t uiSize, size_t uiAlignment);
void* VnMemAlloc16(size_t uiSize);
// Null allowed; returns 0.
int VnMemFree(void* pBlock);
// Null allocates (16-byte aligned); size 0 frees and returns null; otherwise
// the contents move to a block of the new size.
void* VnMemRealloc(void* pBlock, size_t uiSize);
