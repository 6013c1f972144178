#include "core/memory/VnMemoryManager.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "core/log/VnLog.h"
#include "core/memory/VnBlockPool.h"
#include "core/memory/VnFreeTag.h"
#include "core/memory/VnSanitizer.h"
#include "core/memory/VnSystemAllocator.h"
#include "core/memory/VnTlsfAllocator.h"
#include "core/xml/VnStream.h"
#include "host/os/VnHostEnvironment.h"
#include "host/os/VnHostLog.h"
#include "host/os/VnHostThread.h"
#include "host/os/VnHostVirtualMemory.h"

#if VN_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

// The paths of every allocation and free are folded into their callers.
#define VN_MEMORY_INLINE inline __attribute__((always_inline))

namespace
{

struct VnPoolSpec
{
    uint32_t m_uiBlockSize;
    uint32_t m_uiBlockCount;
};
constexpr VnPoolSpec POOL_SPECS[VnMemoryManager::POOL_COUNT] = {
    {8, 16384}, {16, 16384}, {32, 65536}, {64, 32768}, {128, 16384}, {256, 16384}, {512, 2048},
};

inline uint32_t AlignLog2(size_t uiAlignment)
{
    return 63u - static_cast<uint32_t>(__builtin_clzll(static_cast<unsigned long long>(uiAlignment | 1)));
}

// The first pool that can hold a request of this size (at most 512).
constexpr uint32_t FirstPool(size_t uiSize)
{
    return uiSize <= 8 ? 0 : 61u - static_cast<uint32_t>(__builtin_clzll(uiSize - 1));
}

#ifndef VN_MEMORY_FILL
constexpr uint32_t HEAP_FLAGS = VN_TLSF_DEFAULT;
#else
constexpr uint32_t HEAP_FLAGS = VN_TLSF_DEFAULT | VN_TLSF_FILL;
#endif

// A thread's cache of blocks. Plain data, so that using it never runs a
// constructor or registers a destructor; the thread-end flush is a
// thread-specific-data destructor instead, which runs after the thread's own
// thread_local destructors (which may still free blocks).
//
// Pool blocks: one chain per pool, taken and given back in batches under the
// pool's lock. Heap blocks: one bin per kind (0 to 2) and data size in
// granules (up to HEAP_CACHE_GRANULES); a bin is refilled from the heap and
// emptied into it in batches under the heap's lock. Cached heap blocks stay
// allocated blocks of the heap, so its statistics and reports count them
// under their kind; the calls counted are the program's: the cache keeps what
// it served less what it moved to and from the heap in batches.
// A thread's pool cache is refilled 16 blocks at a time; past 1,024 blocks
// of a pool it gives back all but the 256 it freed last (still in the
// processor's cache). Blocks that move between threads end up beside other
// threads' blocks on the same cache lines, which every later write then
// fights over (threads replacing blocks of 8 to 64 bytes ran at twice the
// time per block with bounds of 128 and 32), so the bounds are wide enough
// that a thread's cache seldom reaches either end.
constexpr uint32_t CACHE_REFILL = 16;
constexpr uint32_t CACHE_MAX = 1024;
constexpr uint32_t CACHE_KEEP = 256;
// A thread passes over a full pool whose list it found empty until the list
// has taken this many of the thread's frees back. Were the pool taken up again at the first block freed, a thread
// whose sizes spill from a full pool into the heap's bins would switch
// between the two on nearly every request of those sizes (its list of the
// pool emptied by the next request each time), and the processor would
// mispredict both switches: threads replacing blocks of up to 512 bytes with
// the 512-byte pool shared four ways ran half as slow again as with the pool
// to themselves.
constexpr uint32_t FULL_POOL_RUN = 16;
static_assert(FULL_POOL_RUN >= 1 && FULL_POOL_RUN <= CACHE_MAX);
constexpr uint32_t HEAP_CACHE_KINDS = 3;
constexpr uint32_t HEAP_CACHE_GRANULES = 64; // blocks of up to 1 KB
constexpr size_t HEAP_CACHE_MAX_REQUEST = size_t(HEAP_CACHE_GRANULES) * 16;
// The bytes of blocks a thread's bins may hold; checked whenever one of its
// lists passes its bound and every CHECK_TALLY requests that take the longer
// path (a thread's bins fill through those requests and other threads' blocks).
constexpr size_t HEAP_CACHE_MAX_BYTES = 2 * 1024 * 1024;
enum : uint32_t
{
    CACHE_UNUSED = 0,
    CACHE_LIVE = 1,
    CACHE_CLOSED = 2, // the thread is ending: blocks go straight to the pools and the heap
};
// Every list of a thread's cache has a code: 1 to 7 for the pools, then 8 to
// 199 for the heap bins (see BinCode). The manager keeps the code of the
// list whose blocks fill a page in its entry for the page, so a free can
// find its list from one word.
constexpr uint32_t POOL_CODE = 1; // pool 0's: the pools' lists come first
constexpr uint32_t FIRST_BIN_CODE = POOL_CODE + VnMemoryManager::POOL_COUNT;
constexpr uint32_t LIST_COUNT = FIRST_BIN_CODE - 1 + HEAP_CACHE_KINDS * HEAP_CACHE_GRANULES;
static_assert(LIST_COUNT <= 255);
constexpr uint32_t ALL_POOLS = (1u << VnMemoryManager::POOL_COUNT) - 1;
constexpr uint32_t CHECK_TALLY = 1024;

} // namespace

struct VnThreadCache
{
    // Bit i set while requests that pool i can serve try its list: cleared
    // when a request finds the list empty and the pool full, set again when
    // the list has taken FULL_POOL_RUN blocks back, and for every pool that
    // is not full when the thread looks at the pools' full marks once more
    // (on its longer paths).
    // So a request passes over full pools with
    // one mask of the thread's own and no loop.
    uint32_t uiOpenPools;
    uint32_t uiState;
    // The frees the heap counted for blocks a bin gave back (the bins' calls
    // are counted per list, below); a 32-bit word that wraps like the
    // statistics. Read by other threads for the statistics.
    uint32_t uiFlushedCalls;
    // Requests on the longer path left before the thread's bins are checked
    // against their bytes (every CHECK_TALLY).
    uint32_t uiChecksLeft;
    // The pages of the manager's table from uiPageBase while the thread's
    // cache is live and the short free is on, else 0: the thread's own copy,
    // so that a free tests it without reading the manager (and finds nothing
    // before the cache opens or after it closes).
    size_t uiPageSpan;
    uintptr_t uiPageBase;
    // The free tag's secret (VnFreeTag.h), copied beside the span.
    uintptr_t uiTagSecret;
    // The list of live caches (for the statistics), under g_uiCacheListLock.
    VnThreadCache* pNext;
    VnThreadCache* pPrev;
    // The lists, indexed by code (the pools' first, then the bins; 0 unused):
    // blocks chained through their first words. Each array on its own, so
    // that a list's head, count or tail is one scaled index from the
    // thread's base. The tail is needed only by pool lists (a pool takes a
    // chain back whole).
    void* apHead[LIST_COUNT + 1];
    void* apTail[LIST_COUNT + 1];
    // The blocks a list may still take before it is past its bound (its bound
    // less its blocks): below 0, it gives blocks back.
    int32_t aiRoom[LIST_COUNT + 1];
    // The program's allocation and free calls each list served (for the
    // bins, less the blocks moved in batches, which the heap counted); 32-bit
    // words that wrap like the statistics. Read by other threads for the
    // statistics (of the bins only).
    uint32_t auiAllocCalls[LIST_COUNT + 1];
    uint32_t auiFreeCalls[LIST_COUNT + 1];
    // Fixed when the cache opens, so that pool lists and bins take the same
    // steps without a branch between them: the list's bound and its pool's
    // bit in uiOpenPools (0 for a bin).
    uint32_t auiPoolBit[LIST_COUNT + 1];
    uint16_t ausLimit[LIST_COUNT + 1];
};

namespace
{
// The blocks a thread's list holds.
inline uint32_t ListCount(const VnThreadCache& cache, uint32_t uiCode)
{
    return static_cast<uint32_t>(int32_t(cache.ausLimit[uiCode]) - cache.aiRoom[uiCode]);
}
inline void SetListCount(VnThreadCache& cache, uint32_t uiCode, uint32_t uiCount)
{
    cache.aiRoom[uiCode] = int32_t(cache.ausLimit[uiCode]) - static_cast<int32_t>(uiCount);
}
// The thread passes over a full pool whose list it found empty (uiBit, the
// pool's, goes) until the list has taken FULL_POOL_RUN blocks back: its bound
// is one less meanwhile, so that the free that completes the run passes it
// and takes the list's longer path (TrimList), which takes the pool up again.
inline void PassOverPool(VnThreadCache& cache, uint32_t uiCode, uint32_t uiBit)
{
    cache.uiOpenPools &= ~uiBit;
    cache.ausLimit[uiCode] = FULL_POOL_RUN - 1;
    cache.aiRoom[uiCode] = FULL_POOL_RUN - 1; // (the list is empty)
}
} // namespace

namespace
{

// The core is linked into each program, never into a shared object: its
// thread-local words sit at fixed offsets from the thread pointer.
thread_local VnThreadCache t_cache __attribute__((tls_model("local-exec")));
VnHostThreadKey g_cacheKey;
VnSpinLockWord g_uiCacheListLock{0};
VnThreadCache* g_pCacheList = nullptr;
// Calls served by caches of threads that have ended.
uint32_t g_uiRetiredAllocCalls = 0;
uint32_t g_uiRetiredFreeCalls = 0;

inline void Count(uint32_t& uiCounter, uint32_t uiDelta)
{
    std::atomic_ref<uint32_t> counter(uiCounter);
    counter.store(counter.load(std::memory_order_relaxed) + uiDelta,
                  std::memory_order_relaxed); // only this thread writes it
}

// Count(counter, 1) on the short paths, where the counter is the calling
// thread's: one add to memory. Only this thread writes the word, and an
// aligned 32-bit add is seen whole by the statistics' readers (their relaxed
// loads), so it is the relaxed load and store of Count in one instruction.
VN_MEMORY_INLINE void CountOne(uint32_t& uiCounter)
{
#if defined(__x86_64__)
    asm volatile("addl $1, %0" : "+m"(uiCounter));
#else
    Count(uiCounter, 1);
#endif
}

// The sizes of the heap bins, in granules: every size up to 8, then four
// steps per doubling (10, 12, 14, 16, 20, 24, ... 64). A request takes the
// bin of the next such size, so that blocks of nearby sizes share a bin and
// come back while they are still in the processor's cache (at most a quarter
// more than asked, as the pools round to powers of two). Each bin is bounded:
// fewer large blocks than small ones (8192 / granules, kept between 16 and
// 256, so up to 128 KB of each larger size); a bin goes back to the heap, or
// is refilled from it, half a bound at a time, so the heap's lock is taken
// rarely even when a thread's frees and allocations of one size drift apart
// (as they do when a full pool's blocks and heap blocks of the same sizes
// take turns: with bounds of 32 KB, and still with 64 KB, threads replacing
// blocks of up to 512 bytes took the heap's lock often enough to show, and
// with the 512-byte pool full its sizes all pass through four bins).
// Both are looked up, never computed, on the paths.
struct VnBinTable
{
    constexpr VnBinTable()
    {
        for (uint32_t g = 1; g <= HEAP_CACHE_GRANULES; ++g) {
            uint32_t uiStep = 1;
            if (g > 8) {
                uint32_t uiHigh = 1;
                while (uiHigh * 2 <= g) uiHigh *= 2;
                uiStep = uiHigh / 4;
            }
            m_auiClass[g] = static_cast<uint8_t>((g + uiStep - 1) / uiStep * uiStep);
            const uint32_t uiLimit = 8192 / g;
            m_auiLimit[g] = static_cast<uint16_t>(uiLimit < 16 ? 16 : uiLimit > 256 ? 256 : uiLimit);
        }
    }
    uint8_t m_auiClass[HEAP_CACHE_GRANULES + 1] = {};
    uint16_t m_auiLimit[HEAP_CACHE_GRANULES + 1] = {};
};
constexpr VnBinTable BIN_TABLE;
static_assert(BIN_TABLE.m_auiClass[9] == 10 && BIN_TABLE.m_auiClass[17] == 20 && BIN_TABLE.m_auiClass[33] == 40 &&
              BIN_TABLE.m_auiClass[64] == 64 && BIN_TABLE.m_auiClass[8] == 8);
static_assert(BIN_TABLE.m_auiLimit[1] == 256 && BIN_TABLE.m_auiLimit[32] == 256 && BIN_TABLE.m_auiLimit[40] == 204 &&
              BIN_TABLE.m_auiLimit[64] == 128);
constexpr uint32_t MAX_BIN_LIMIT = 256;
constexpr uint32_t BinLimit(uint32_t uiGranules) { return BIN_TABLE.m_auiLimit[uiGranules]; }
constexpr uint32_t BinGranules(uint32_t uiGranules) { return BIN_TABLE.m_auiClass[uiGranules]; }

// A bin's run: the whole pages that hold about one refill (half its bound)
// of its blocks, each a header granule and its data granules apart; as many
// blocks as fit.
constexpr uint32_t RunPages(uint32_t uiGranules)
{
    return (BinLimit(uiGranules) / 2 * (uiGranules + 1) * 16 + VnTlsfAllocator::RUN_PAGE_SIZE - 1) /
           VnTlsfAllocator::RUN_PAGE_SIZE;
}
constexpr uint32_t RunBlocks(uint32_t uiGranules)
{
    return RunPages(uiGranules) * (VnTlsfAllocator::RUN_PAGE_SIZE / 16) / (uiGranules + 1);
}
// A new run holds at least half a bin (what a refill takes) and at most MAX_BIN_LIMIT blocks.
constexpr bool RunsFitTheirBins()
{
    for (uint32_t g = 1; g <= HEAP_CACHE_GRANULES; ++g)
        if (RunBlocks(g) < BinLimit(g) / 2 || RunBlocks(g) > MAX_BIN_LIMIT) return false;
    return true;
}
static_assert(RunsFitTheirBins());
// 16-byte blocks: 128 in one page; 512-byte blocks (33 granules apart): 17 pages for 131.
static_assert(RunPages(1) == 1 && RunBlocks(1) == 128 && RunPages(32) == 17 && RunBlocks(32) == 131);

// The code of a heap bin, which its runs' pages carry: 8 + kind x 64 +
// granules - 1 (8 to 199).
constexpr uint32_t BinCode(uint32_t uiKind, uint32_t uiGranules)
{
    return FIRST_BIN_CODE + uiKind * HEAP_CACHE_GRANULES + uiGranules - 1;
}
constexpr uint32_t BinCodeGranules(uint32_t uiCode)
{
    return ((uiCode - FIRST_BIN_CODE) & (HEAP_CACHE_GRANULES - 1)) + 1;
}
static_assert(BinCode(0, 1) == 8 && BinCode(HEAP_CACHE_KINDS - 1, HEAP_CACHE_GRANULES) == LIST_COUNT &&
              BinCodeGranules(BinCode(2, 64)) == 64 && BinCodeGranules(BinCode(1, 1)) == 1);

// What a request of up to 512 bytes without alignment may take, looked up by
// its size in steps of 8 bytes ((size + 7) / 8: every size in a step has the
// same first pool and the same bin): the pools that can hold it (a mask from
// its first pool on) and the code of its bin for kind 0 (a kind's bins follow
// at HEAP_CACHE_GRANULES codes each).
struct VnSizeStep
{
    uint8_t m_ucFirstPool;
    uint8_t m_ucPools;
    uint8_t m_ucBinCode;
};
struct VnSizeSteps
{
    constexpr VnSizeSteps()
    {
        for (uint32_t i = 0; i <= VnMemoryManager::MAX_POOL_REQUEST / 8; ++i) {
            const uint32_t uiPool = FirstPool(i ? size_t(i) * 8 : 1);
            m_aSteps[i].m_ucFirstPool = static_cast<uint8_t>(uiPool);
            m_aSteps[i].m_ucPools = static_cast<uint8_t>(ALL_POOLS & (~0u << uiPool));
            m_aSteps[i].m_ucBinCode = static_cast<uint8_t>(BinCode(0, BinGranules(i <= 2 ? 1 : (i + 1) / 2)));
        }
    }
    VnSizeStep m_aSteps[VnMemoryManager::MAX_POOL_REQUEST / 8 + 1] = {};
};
constexpr VnSizeSteps SIZE_STEPS;
// Sizes 0 and 1 take the 8-byte pool and the 1-granule bin; 9 the 16-byte pool; 300 bytes (19 granules)
// the 512-byte pool and the bin of 20 granules; 512 the 512-byte pool and the bin of 32.
static_assert(SIZE_STEPS.m_aSteps[0].m_ucFirstPool == 0 && SIZE_STEPS.m_aSteps[0].m_ucPools == 0x7f &&
              SIZE_STEPS.m_aSteps[0].m_ucBinCode == 8 && SIZE_STEPS.m_aSteps[1].m_ucBinCode == 8 &&
              SIZE_STEPS.m_aSteps[2].m_ucFirstPool == 1 && SIZE_STEPS.m_aSteps[2].m_ucPools == 0x7e &&
              SIZE_STEPS.m_aSteps[3].m_ucBinCode == 9 && SIZE_STEPS.m_aSteps[38].m_ucFirstPool == 6 &&
              SIZE_STEPS.m_aSteps[38].m_ucPools == 0x40 && SIZE_STEPS.m_aSteps[38].m_ucBinCode == 8 + 19 &&
              SIZE_STEPS.m_aSteps[64].m_ucBinCode == 8 + 31);
VN_MEMORY_INLINE const VnSizeStep& SizeStep(size_t uiSize) { return SIZE_STEPS.m_aSteps[(uiSize + 7) >> 3]; }

// The list a request of up to 512 bytes without alignment takes, by kind and
// 8-byte step: the index of the first pool the thread may take from among
// those that can hold it (the lowest set bit of the thread's open pools and
// the step's pools), or BIN_CHOICE when none, names the list: pool i's, or the
// bin of the kind and step. One lookup, with no branch between pool and bin.
constexpr uint32_t BIN_CHOICE = 7;
constexpr uint32_t BIN_CHOICE_BIT = 1u << BIN_CHOICE;
static_assert(VnMemoryManager::POOL_COUNT <= BIN_CHOICE);
struct VnStepLists
{
    static constexpr size_t STEPS = VnMemoryManager::MAX_POOL_REQUEST / 8 + 1;
    constexpr VnStepLists()
    {
        for (size_t i = 0; i < STEPS; ++i) {
            m_aucPools[i] = SIZE_STEPS.m_aSteps[i].m_ucPools;
            for (uint32_t k = 0; k < HEAP_CACHE_KINDS; ++k) {
                for (uint32_t c = 0; c < BIN_CHOICE; ++c) m_aaaucCode[k][i][c] = static_cast<uint8_t>(POOL_CODE + c);
                m_aaaucCode[k][i][BIN_CHOICE] =
                    static_cast<uint8_t>(SIZE_STEPS.m_aSteps[i].m_ucBinCode + k * HEAP_CACHE_GRANULES);
            }
        }
    }
    uint8_t m_aaaucCode[HEAP_CACHE_KINDS][STEPS][BIN_CHOICE + 1] = {};
    uint8_t m_aucPools[STEPS] = {};
};
constexpr VnStepLists STEP_LISTS;
// 300 bytes (step 38) of kind 2 take pool 6's list, else the bin of 20 granules of kind 2.
static_assert(STEP_LISTS.m_aucPools[38] == 0x40 && STEP_LISTS.m_aaaucCode[2][38][6] == POOL_CODE + 6 &&
              STEP_LISTS.m_aaaucCode[2][38][BIN_CHOICE] == BinCode(2, 20));

// Takes p, the head of pool uiPool's list, as a block in use.
VN_MEMORY_INLINE void* TakePoolHead(VnThreadCache& cache, uint32_t uiPool, void* p)
{
    const uint32_t uiCode = POOL_CODE + uiPool;
    void* pNext = *static_cast<void**>(p);
    cache.apHead[uiCode] = pNext;
    // The next block is likely cold: start fetching it while this one is used.
    __builtin_prefetch(pNext, 1);
    ++cache.aiRoom[uiCode];
    VnUntag(p);
    return p;
}

// Takes p, the head of the bin of code uiCode, as a
// block in use, counted as the program's allocation.
VN_MEMORY_INLINE void* TakeBinHead(VnThreadCache& cache, uint32_t uiCode, void* p)
{
    void* pNext = *static_cast<void**>(p);
    cache.apHead[uiCode] = pNext;
    __builtin_prefetch(pNext, 1);
    ++cache.aiRoom[uiCode];
    VnUntag(p);
    CountOne(cache.auiAllocCalls[uiCode]);
    return p;
}

void OpenThreadCache(VnThreadCache& cache)
{
    for (uint32_t c = FIRST_BIN_CODE; c <= LIST_COUNT; ++c) {
        const uint32_t uiGranules = BinCodeGranules(c);
        cache.ausLimit[c] = static_cast<uint16_t>(BinLimit(uiGranules));
        cache.aiRoom[c] = cache.ausLimit[c];
    }
    for (uint32_t i = 0; i < VnMemoryManager::POOL_COUNT; ++i) {
        cache.ausLimit[POOL_CODE + i] = CACHE_MAX;
        cache.aiRoom[POOL_CODE + i] = CACHE_MAX;
        cache.auiPoolBit[POOL_CODE + i] = 1u << i;
    }
    cache.uiOpenPools = ALL_POOLS;
    cache.uiTagSecret = g_uiVnFreeTagSecret;
    VnMemoryManager::CheckBinBytes(cache);
    cache.uiState = CACHE_LIVE;
    VnHostSetThreadValue(g_cacheKey, &cache);
    VnSpinLockGuard lock(g_uiCacheListLock);
    cache.pPrev = nullptr;
    cache.pNext = g_pCacheList;
    if (g_pCacheList) g_pCacheList->pPrev = &cache;
    g_pCacheList = &cache;
}

void CloseThreadCache(void*)
{
    VnMemoryManager::FlushThreadCache();
    VnThreadCache& cache = t_cache;
    {
        VnSpinLockGuard lock(g_uiCacheListLock);
        if (cache.pPrev) {
            cache.pPrev->pNext = cache.pNext;
        } else {
            g_pCacheList = cache.pNext;
        }
        if (cache.pNext) cache.pNext->pPrev = cache.pPrev;
        for (uint32_t c = FIRST_BIN_CODE; c <= LIST_COUNT; ++c) {
            g_uiRetiredAllocCalls += cache.auiAllocCalls[c];
            g_uiRetiredFreeCalls += cache.auiFreeCalls[c];
        }
        g_uiRetiredFreeCalls -= cache.uiFlushedCalls;
    }
    // The short free path no longer takes the thread's blocks.
    t_cache.uiPageSpan = 0;
    t_cache.uiState = CACHE_CLOSED;
}

// The global heap and manager live in static storage that is never destroyed:
// static destructors of other files may still free blocks at exit.
alignas(VnTlsfAllocator) unsigned char g_tlsfStorage[sizeof(VnTlsfAllocator)];
alignas(VnSystemAllocator) unsigned char g_systemStorage[sizeof(VnSystemAllocator)];
alignas(VnMemoryManager) unsigned char g_managerStorage[sizeof(VnMemoryManager)];
std::atomic<uint32_t> g_uiStartLock{0};

// The global manager once started: at a fixed address, so that the short
// paths read its fields without loading a pointer to it first. They reach it
// only from a thread whose cache is live, which the started manager opened.
VN_MEMORY_INLINE VnMemoryManager* GlobalManager()
{
    return std::launder(reinterpret_cast<VnMemoryManager*>(g_managerStorage));
}

} // namespace

// A program whose input may be any size (the writers in tools/) defines this as true and runs on the system's
// heap: the engine heap's region is sized for the game, not for the largest description a writer is given.
extern "C"
{
    __attribute__((weak)) extern const bool g_bVnSystemHeapForProgram;
}

namespace
{

VnAllocator* CreateGlobalHeap()
{
    if (VnMemoryManager::IsEngineHeapChosen()) {
        void* pRegion = VnHostReserveMemory(VnMemoryManager::MAIN_REGION_SIZE);
        void* pDebug = VnHostReserveMemory(VnMemoryManager::DEBUG_REGION_SIZE);
        if (pRegion) {
            // (large pages are asked for once the pools have their arenas: Start)
            VnTlsfAllocator* pTlsf = new (g_tlsfStorage) VnTlsfAllocator(HEAP_FLAGS);
            if (pTlsf->Initialise(pRegion, VnMemoryManager::MAIN_REGION_SIZE, pDebug,
                                  pDebug ? VnMemoryManager::DEBUG_REGION_SIZE : 0)) {
                pTlsf->SetCheckInterval(0);
                return pTlsf;
            }
        }
        // The program can still run on the system's allocator; say so once.
        VnHostLog(VN_HOST_LOG_WARNING,
                  "VnMemoryManager: could not reserve the heap region; using the system allocator");
    }
    return new (g_systemStorage) VnSystemAllocator();
}

} // namespace

// --- which heap ---

bool VnMemoryManager::IsEngineHeapChosen()
{
    if (&g_bVnSystemHeapForProgram != nullptr && g_bVnSystemHeapForProgram) return false;
#if VN_SYSTEM_ALLOCATOR
    return VnHostIsSettingOn("VN_ENGINE_HEAP");
#else
    return true;
#endif
}

// --- start-up ---

VnMemoryManager* VnMemoryManager::Start()
{
    VnSpinLockAcquire(g_uiStartLock);
    VnMemoryManager* pManager = s_pManager.load(std::memory_order_acquire);
    if (!pManager) {
        // Nothing here may allocate through the global operators: the manager
        // being built is what they would call.
        VnAllocator* pHeap = CreateGlobalHeap();
        // Heaps carry no type record.
        const bool bPools = dynamic_cast<VnTlsfAllocator*>(pHeap) != nullptr;
        pManager = new (g_managerStorage) VnMemoryManager(pHeap, bPools);
        pManager->m_bThreadCaches =
            bPools && pManager->m_uiPoolCount == POOL_COUNT && VnHostCreateThreadKey(g_cacheKey, &CloseThreadCache);
        if (bPools) pManager->AdviseLargePages(static_cast<VnTlsfAllocator*>(pHeap));
        if (pManager->m_bThreadCaches) pManager->OpenHeapBins(static_cast<VnTlsfAllocator*>(pHeap));
        if (pManager->m_bThreadCaches && pManager->m_bHeapBins) pManager->OpenShortFree();
        s_pManager.store(pManager, std::memory_order_release);
    }
    g_uiStartLock.store(0, std::memory_order_release);
    return pManager;
}

void VnMemoryManager::AdviseLargePages(const VnTlsfAllocator* pTlsf) const
{
    // Large loads reach all over the heap (nodes, their names, the managers'
    // name indexes): with small pages nearly every step to a node of another
    // page missed the address-translation cache. The pools' arenas at the
    // heap's start keep small pages: each arena's first blocks would otherwise
    // make a whole large page resident, some 14 MB before anything is loaded.
    // So does the first large page's stretch past them, where a program that
    // never grows its heap beyond a few megabytes has all its heap blocks.
    constexpr uintptr_t LARGE_PAGE = uintptr_t(2) << 20;
    const uintptr_t uiBase = reinterpret_cast<uintptr_t>(pTlsf->GetGranuleBase());
    const uintptr_t uiEnd = uiBase + size_t(pTlsf->GetGranuleCount()) * 16;
    uintptr_t uiStart = m_pPoolHigh ? reinterpret_cast<uintptr_t>(m_pPoolHigh) : uiBase;
    uiStart = ((uiStart + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1)) + LARGE_PAGE;
    if (uiStart < uiEnd) VnHostAdviseLargePages(reinterpret_cast<void*>(uiStart), uiEnd - uiStart);
}

void VnMemoryManager::OpenHeapBins(VnTlsfAllocator* pTlsf)
{
    // A word per page and a run's record per page, resident only as far as
    // the heap has been used; without them small heap blocks simply take the
    // heap's lock.
    const uintptr_t uiBase = reinterpret_cast<uintptr_t>(pTlsf->GetGranuleBase());
    const uintptr_t uiEnd = uiBase + size_t(pTlsf->GetGranuleCount()) * 16;
    const uintptr_t uiPageBase = uiBase & ~((uintptr_t(1) << PAGE_SHIFT) - 1);
    const size_t uiPages = (uiEnd - uiPageBase + (size_t(1) << PAGE_SHIFT) - 1) >> PAGE_SHIFT;
    // (an entry keeps a first page in 24 bits)
    if (!pTlsf->GetGranuleCount() || uiPages >= (size_t(1) << 24)) return;
    void* pEntries = VnHostReserveMemory(uiPages * sizeof(std::atomic<uint32_t>));
    void* pRuns = pEntries ? VnHostReserveMemory(uiPages * sizeof(BinRun)) : nullptr;
    if (!pRuns) return;
    m_pTlsf = pTlsf;
    m_puiPageEntry = static_cast<std::atomic<uint32_t>*>(pEntries);
    m_pRuns = static_cast<BinRun*>(pRuns);
    m_uiPageBase = uiPageBase;
    m_uiPageCount = uiPages;
    for (uint32_t& uiRun : m_auiRunsHolding) uiRun = NO_RUN;
    // A bin's blocks start a header and its data granules apart from the run's first page.
    for (uint32_t g = 1; g <= HEAP_CACHE_GRANULES; ++g) {
        for (uint32_t k = 0; k < HEAP_CACHE_KINDS; ++k) SetStartTest(BinCode(k, g), (g + 1) * 16, RunBlocks(g));
    }
    m_bHeapBins = true;
}

void VnMemoryManager::SetStartTest(uint32_t uiCode, uint32_t uiStride, uint32_t uiBlocks)
{
    m_auiStartShift[uiCode] = static_cast<uint64_t>(std::countr_zero(uiStride));
    // The inverse of the odd factor modulo 2^64, by Newton's steps (each
    // doubles the bits that are right; an odd x is its own inverse to 3 bits).
    const uint64_t uiOdd = uiStride >> m_auiStartShift[uiCode];
    uint64_t uiInverse = uiOdd;
    for (int k = 0; k < 5; ++k) uiInverse *= 2 - uiOdd * uiInverse;
    m_auiStartInverse[uiCode] = uiInverse;
    m_auiStartLast[uiCode] = uiBlocks - 1;
}

void VnMemoryManager::OpenShortFree()
{
    // Every arena starts a page (one that does not keeps its blocks on the
    // longer path); a pool's page takes its entry with its first block handed out.
    for (uint32_t i = 0; i < m_uiPoolCount; ++i) {
        VnBlockPool* pPool = m_ppPools[i];
        if (!pPool->IsValid()) continue;
        const uint32_t uiCode = POOL_CODE + i;
        SetStartTest(uiCode, pPool->GetStride(), pPool->GetBlockCount());
        const size_t uiPage = (reinterpret_cast<uintptr_t>(pPool->GetArenaStart()) - m_uiPageBase) >> PAGE_SHIFT;
        pPool->SetChunkCodes(&m_puiPageEntry[uiPage], uiCode | static_cast<uint32_t>(uiPage << 8));
    }
    m_uiShortFreePages = m_uiPageCount;
}

VnMemoryManager::VnMemoryManager(VnAllocator* pHeap, bool bPools) : m_pHeap(pHeap)
{
    SetPriority(PRIORITY);
    if (!pHeap || !bPools) return;
    // The table and the pool objects come from the heap with 16-byte
    // alignment (the pools, whose locks have lines of their own, with 64), so
    // the pools never serve themselves.
    m_ppPools = static_cast<VnBlockPool**>(pHeap->Allocate(VN_ALLOC_OBJECT, sizeof(VnBlockPool*) * POOL_COUNT, 4));
    if (!m_ppPools) return;
    for (uint32_t i = 0; i < POOL_COUNT; ++i) {
        void* pStorage = pHeap->Allocate(VN_ALLOC_OBJECT, sizeof(VnBlockPool), 6);
        if (!pStorage) break;
        VnBlockPool* pPool =
            new (pStorage) VnBlockPool(pHeap, POOL_SPECS[i].m_uiBlockSize, POOL_SPECS[i].m_uiBlockCount);
        m_ppPools[i] = pPool;
        m_uiPoolCount = i + 1;
        pPool->ShareFullMark(&m_uiFullPools, 1u << i);
        if (!pPool->IsValid()) continue;
        PoolShape& shape = m_aPoolShapes[i];
        shape.m_pFirst = pPool->GetArenaStart();
        shape.m_uiLastOffset =
            static_cast<size_t>(pPool->GetArenaEnd() - pPool->GetArenaStart()) -
            static_cast<size_t>(pPool->GetArenaEnd() - pPool->GetArenaStart()) / pPool->GetBlockCount();
        if (!m_pPoolLow || pPool->GetArenaStart() < m_pPoolLow) m_pPoolLow = pPool->GetArenaStart();
        if (!m_pPoolHigh || pPool->GetArenaEnd() > m_pPoolHigh) m_pPoolHigh = pPool->GetArenaEnd();
    }
    BuildChunkMap();
}

void VnMemoryManager::BuildChunkMap()
{
    if (!m_pPoolLow) return;
    const size_t uiChunks = (static_cast<size_t>(m_pPoolHigh - m_pPoolLow) >> CHUNK_SHIFT) + 1;
    if (uiChunks > MAX_CHUNKS) return; // the pools are scattered: FindPool tests each one
    for (size_t c = 0; c < uiChunks; ++c) {
        const uint8_t* pStart = m_pPoolLow + (c << CHUNK_SHIFT);
        const uint8_t* pEnd = pStart + (size_t(1) << CHUNK_SHIFT);
        uint8_t aucFound[2] = {NO_POOL, NO_POOL};
        uint32_t uiFound = 0;
        for (uint32_t i = 0; i < m_uiPoolCount; ++i) {
            const VnBlockPool* pPool = m_ppPools[i];
            if (!pPool->IsValid() || pPool->GetArenaEnd() <= pStart || pPool->GetArenaStart() >= pEnd) continue;
            if (uiFound == 2) return; // arenas smaller than a chunk: keep the plain search
            aucFound[uiFound++] = static_cast<uint8_t>(i);
        }
        uint8_t* pOrder = m_aaucChunkOrder[c];
        pOrder[0] = pOrder[1] = aucFound[0];
        if (uiFound == 2) {
            pOrder[1] = aucFound[1];
            if (m_aPoolShapes[pOrder[1]].m_pFirst < m_aPoolShapes[pOrder[0]].m_pFirst) std::swap(pOrder[0], pOrder[1]);
        }
    }
    m_bChunkMap = true;
}

VnMemoryManager::~VnMemoryManager()
{
    for (uint32_t i = 0; i < m_uiPoolCount; ++i) {
        m_ppPools[i]->~VnBlockPool();
        m_pHeap->Free(VN_ALLOC_OBJECT, m_ppPools[i]);
    }
    if (m_ppPools) m_pHeap->Free(VN_ALLOC_OBJECT, m_ppPools);
    m_ppPools = nullptr;
    m_uiPoolCount = 0;
}

// --- allocation ---

VN_MEMORY_INLINE int VnMemoryManager::FindPoolIndex(const void* pBlock) const
{
    const uint8_t* p = static_cast<const uint8_t*>(pBlock);
    if (p < m_pPoolLow || p >= m_pPoolHigh) return -1;
    if (m_bChunkMap) {
        // The later of the chunk's pools unless the block lies below its arena;
        // the pools' shapes are copied here, so no pool object is read.
        const uint8_t* pOrder = m_aaucChunkOrder[static_cast<size_t>(p - m_pPoolLow) >> CHUNK_SHIFT];
        uint32_t i = pOrder[1];
        if (i < POOL_COUNT && p < m_aPoolShapes[i].m_pFirst) i = pOrder[0];
        if (i >= POOL_COUNT) return -1;
        return static_cast<size_t>(p - m_aPoolShapes[i].m_pFirst) <= m_aPoolShapes[i].m_uiLastOffset
                   ? static_cast<int>(i)
                   : -1;
    }
    for (uint32_t i = 0; i < m_uiPoolCount; ++i) {
        if (m_ppPools[i]->Owns(p)) return static_cast<int>(i);
    }
    return -1;
}

VnBlockPool* VnMemoryManager::FindPool(const void* pBlock) const
{
    const int i = FindPoolIndex(pBlock);
    return i < 0 ? nullptr : m_ppPools[i];
}

bool VnMemoryManager::FindBinRun(const void* pBlock, const void*& pRunStart, uint32_t& uiStride,
                                 uint32_t& uiBlocks) const
{
    const uint32_t uiEntry = PageEntryOf(pBlock);
    const size_t uiCode = ListOfBlock(uiEntry, reinterpret_cast<uintptr_t>(pBlock));
    if (uiCode < FIRST_BIN_CODE) return false;
    const uint32_t uiGranules = BinCodeGranules(static_cast<uint32_t>(uiCode));
    pRunStart = reinterpret_cast<const void*>(m_uiPageBase + EntryOrigin(uiEntry));
    uiStride = (uiGranules + 1) * 16;
    uiBlocks = RunBlocks(uiGranules);
    return true;
}

VN_MEMORY_INLINE void* VnMemoryManager::CacheAlloc(uint32_t uiPool)
{
    VnThreadCache& cache = t_cache;
    const uint32_t uiCode = POOL_CODE + uiPool;
    void* p = cache.apHead[uiCode];
    if (!p) {
        VnBlockPool* pPool = m_ppPools[uiPool];
        if (cache.uiState != CACHE_LIVE) {
            // A thread that is ending takes its blocks from the pools directly.
            if (cache.uiState == CACHE_CLOSED) return pPool->MayHaveFree() ? pPool->Alloc() : nullptr;
            OpenThreadCache(cache);
        }
        if (!pPool->MayHaveFree()) {
            PassOverPool(cache, uiCode, 1u << uiPool);
            return nullptr;
        }
        SetListCount(cache, uiCode, pPool->AllocBatch(&cache.apHead[uiCode], &cache.apTail[uiCode], CACHE_REFILL));
        p = cache.apHead[uiCode];
        if (!p) {
            PassOverPool(cache, uiCode, 1u << uiPool);
            return nullptr;
        }
    }
    return TakePoolHead(cache, uiPool, p);
}

// Takes a block that is known to be one in use of the list's pool or bin;
// whether the list is now past its bound (TrimList then gives blocks back).
VN_MEMORY_INLINE bool VnMemoryManager::LinkToList(VnThreadCache& cache, size_t uiCode, void* pBlock)
{
    void* pHead = cache.apHead[uiCode];
    *static_cast<void**>(pBlock) = pHead;
    VnFreeTagWord(pBlock) = reinterpret_cast<uintptr_t>(pBlock) ^ cache.uiTagSecret;
    if (!pHead) [[unlikely]]
        cache.apTail[uiCode] = pBlock;
    cache.apHead[uiCode] = pBlock;
    CountOne(cache.auiFreeCalls[uiCode]);
    return --cache.aiRoom[uiCode] < 0;
}

VN_MEMORY_INLINE void VnMemoryManager::PushToList(VnThreadCache& cache, uint32_t uiCode, void* pBlock)
{
    if (LinkToList(cache, uiCode, pBlock)) [[unlikely]]
        TrimList(uiCode);
}

// The rare end of a short free: a list past its bound. Apart, and called
// last, so that the short path itself saves no registers and sets up no frame.
__attribute__((noinline)) void VnMemoryManager::FinishShortFree(uint32_t uiCode) noexcept { TrimList(uiCode); }

__attribute__((noinline)) void VnMemoryManager::TrimList(uint32_t uiCode)
{
    VnThreadCache& cache = t_cache;
    if (uiCode < FIRST_BIN_CODE) {
        if (cache.ausLimit[uiCode] != CACHE_MAX) {
            // A run of blocks back in the list of a pool the thread passed over: taken up again.
            const uint32_t uiCount = ListCount(cache, uiCode);
            cache.ausLimit[uiCode] = CACHE_MAX;
            SetListCount(cache, uiCode, uiCount);
            cache.uiOpenPools |= cache.auiPoolBit[uiCode];
            return;
        }
        if (ListCount(cache, uiCode) > CACHE_MAX) TrimPoolCache(uiCode - POOL_CODE);
    } else {
        FlushHeapBin(uiCode, BinLimit(BinCodeGranules(uiCode)) / 2);
    }
    CheckBinBytes(cache);
}

VN_MEMORY_INLINE void VnMemoryManager::CacheFree(uint32_t uiPool, void* pBlock)
{
    VnThreadCache& cache = t_cache;
    if (cache.uiState != CACHE_LIVE) [[unlikely]] {
        // A thread that only frees (a consumer of another thread's blocks)
        // keeps a cache as well, so that it does not lock on every free.
        if (cache.uiState == CACHE_CLOSED) {
            m_ppPools[uiPool]->Free(pBlock);
            return;
        }
        OpenThreadCache(cache);
    }
    if (!m_ppPools[uiPool]->Release(pBlock)) return;
    PushToList(cache, POOL_CODE + uiPool, pBlock);
}

void VnMemoryManager::TrimPoolCache(uint32_t uiPool)
{
    VnThreadCache& cache = t_cache;
    const uint32_t uiCode = POOL_CODE + uiPool;
    void* pLastKept = cache.apHead[uiCode];
    for (uint32_t i = 1; i < CACHE_KEEP; ++i) pLastKept = *static_cast<void**>(pLastKept);
    void* pRest = *static_cast<void**>(pLastKept);
    *static_cast<void**>(pLastKept) = nullptr;
    m_ppPools[uiPool]->FreeBatch(pRest, cache.apTail[uiCode], ListCount(cache, uiCode) - CACHE_KEEP);
    cache.apTail[uiCode] = pLastKept;
    SetListCount(cache, uiCode, CACHE_KEEP);
}

VN_MEMORY_INLINE void* VnMemoryManager::HeapCacheAlloc(uint32_t uiKind, size_t uiSize)
{
    VnThreadCache& cache = t_cache;
    const uint32_t uiGranules = BinGranules(uiSize <= 16 ? 1 : static_cast<uint32_t>((uiSize + 15) >> 4));
    const uint32_t uiCode = BinCode(uiKind, uiGranules);
    void* p = cache.apHead[uiCode];
    if (!p) {
        if (cache.uiState != CACHE_LIVE) {
            if (cache.uiState == CACHE_CLOSED) return nullptr;
            OpenThreadCache(cache);
        }
        return RefillHeapBin(uiCode, uiKind, uiGranules);
    }
    return TakeBinHead(cache, uiCode, p);
}

// Out of line, so that the paths that pop a bin keep a small frame.
__attribute__((noinline)) void* VnMemoryManager::RefillHeapBin(uint32_t uiCode, uint32_t uiKind, uint32_t uiGranules)
{
    VnThreadCache& cache = t_cache;
    // Half a bin from the bin's runs that hold blocks, else from a new run
    // (whose other blocks wait in it); every block the heap hands out is
    // counted as its own allocation call.
    const uint32_t uiWant = BinLimit(uiGranules) / 2;
    void* apBlocks[MAX_BIN_LIMIT];
    uint32_t uiTaken = TakeFromRuns(uiCode, apBlocks, uiWant);
    uint32_t uiCounted = uiTaken;
    if (uiTaken) {
        m_pTlsf->TakeHeldBatch(apBlocks, uiTaken);
    } else {
        uiTaken = uiCounted = NewRun(uiCode, uiKind, uiGranules, apBlocks);
        if (!uiTaken) return nullptr;
        if (uiTaken > uiWant) {
            m_pTlsf->HoldBatch(apBlocks + uiWant, uiTaken - uiWant);
            HoldInRuns(apBlocks + uiWant, uiTaken - uiWant);
            Count(cache.uiFlushedCalls, uiTaken - uiWant); // the heap counted them freed
            uiTaken = uiWant;
        }
    }
    for (uint32_t i = 1; i < uiTaken; ++i) {
        *static_cast<void**>(apBlocks[i]) = cache.apHead[uiCode];
        VnTagFree(apBlocks[i]);
        cache.apHead[uiCode] = apBlocks[i];
    }
    cache.aiRoom[uiCode] -= static_cast<int32_t>(uiTaken - 1);
    Count(cache.auiAllocCalls[uiCode], 0u - (uiCounted - 1)); // counted when handed out
    VnUntag(apBlocks[0]);
    return apBlocks[0];
}

uint32_t VnMemoryManager::TakeFromRuns(uint32_t uiCode, void** apOut, uint32_t uiWant)
{
    VnSpinLockGuard lock(m_uiRunLock);
    uint32_t uiTaken = 0;
    while (uiTaken < uiWant && m_auiRunsHolding[uiCode] != NO_RUN) {
        const uint32_t uiRun = m_auiRunsHolding[uiCode];
        BinRun& run = m_pRuns[uiRun];
        const uint32_t uiFirst = uiTaken;
        for (; uiTaken < uiWant && run.pHeld; ++uiTaken) {
            apOut[uiTaken] = run.pHeld;
            run.pHeld = *static_cast<void**>(run.pHeld);
        }
        run.uiHeld -= uiTaken - uiFirst;
        if (!run.pHeld) UnlinkRun(uiCode, uiRun);
    }
    return uiTaken;
}

uint32_t VnMemoryManager::NewRun(uint32_t uiCode, uint32_t uiKind, uint32_t uiGranules, void** apOut)
{
    const uint32_t uiPages = RunPages(uiGranules);
    const uint32_t uiTaken = m_pTlsf->AllocateRun(uiKind, uiGranules, uiPages, apOut);
    if (uiTaken != RunBlocks(uiGranules)) return 0; // (none: the heap is full)
    const size_t uiFirst = (reinterpret_cast<uintptr_t>(apOut[0]) - m_uiPageBase) >> PAGE_SHIFT;
    BinRun& run = m_pRuns[uiFirst];
    run.pHeld = nullptr;
    run.uiHeld = 0;
    run.uiNext = run.uiPrev = NO_RUN;
    // The blocks are this thread's until it hands them out, so the entries are in place before any can be freed.
    const uint32_t uiEntry = uiCode | static_cast<uint32_t>(uiFirst << 8);
    for (uint32_t i = 0; i < uiPages; ++i) m_puiPageEntry[uiFirst + i].store(uiEntry, std::memory_order_release);
    return uiTaken;
}

void VnMemoryManager::LinkRun(uint32_t uiCode, uint32_t uiRun)
{
    BinRun& run = m_pRuns[uiRun];
    run.uiPrev = NO_RUN;
    run.uiNext = m_auiRunsHolding[uiCode];
    if (run.uiNext != NO_RUN) m_pRuns[run.uiNext].uiPrev = uiRun;
    m_auiRunsHolding[uiCode] = uiRun;
}

void VnMemoryManager::UnlinkRun(uint32_t uiCode, uint32_t uiRun)
{
    BinRun& run = m_pRuns[uiRun];
    if (run.uiPrev != NO_RUN) {
        m_pRuns[run.uiPrev].uiNext = run.uiNext;
    } else {
        m_auiRunsHolding[uiCode] = run.uiNext;
    }
    if (run.uiNext != NO_RUN) m_pRuns[run.uiNext].uiPrev = run.uiPrev;
    run.uiNext = run.uiPrev = NO_RUN;
}

void VnMemoryManager::HoldInRuns(void* const* apBlocks, uint32_t uiCount)
{
    uint32_t auiWhole[MAX_BIN_LIMIT];
    uint32_t uiWhole = 0;
    {
        VnSpinLockGuard lock(m_uiRunLock);
        for (uint32_t i = 0; i < uiCount; ++i) {
            void* p = apBlocks[i];
            if (!p) continue;
            const uint32_t uiEntry = PageEntryOf(p);
            const uint32_t uiCode = uiEntry & 0xff;
            const uint32_t uiRun = uiEntry >> 8;
            BinRun& run = m_pRuns[uiRun];
            *static_cast<void**>(p) = run.pHeld;
            VnTagFree(p);
            run.pHeld = p;
            if (run.uiHeld++ == 0) LinkRun(uiCode, uiRun);
            const uint32_t uiGranules = BinCodeGranules(uiCode);
            if (run.uiHeld < RunBlocks(uiGranules) || uiWhole == MAX_BIN_LIMIT) continue;
            // The whole run is back: its pages lose their entries before the heap has them again.
            UnlinkRun(uiCode, uiRun);
            for (uint32_t j = 0; j < RunPages(uiGranules); ++j)
                m_puiPageEntry[uiRun + j].store(0, std::memory_order_release);
            auiWhole[uiWhole++] = uiRun | (uiCode << 24);
        }
    }
    for (uint32_t i = 0; i < uiWhole; ++i) {
        const uint32_t uiRun = auiWhole[i] & 0xffffff;
        const uint32_t uiCode = auiWhole[i] >> 24;
        // (a stale tag would make the block's first free after the heap hands it out again look like a second one)
        for (void* p = m_pRuns[uiRun].pHeld; p; p = *static_cast<void**>(p)) VnUntag(p);
        m_pRuns[uiRun].pHeld = nullptr;
        m_pRuns[uiRun].uiHeld = 0;
        void* pFirst = reinterpret_cast<void*>(m_uiPageBase + (uintptr_t(uiRun) << PAGE_SHIFT));
        if (!m_pTlsf->FreeHeldRun(pFirst, RunPages(BinCodeGranules(uiCode))))
            VnLog("VnMemoryManager: a run of blocks at %p could not go back to the heap", pFirst);
    }
}

// The free of a heap block that the short path left (Free's second look).
bool VnMemoryManager::HeapCacheFree(void* pBlock)
{
    const uint32_t uiCode =
        static_cast<uint32_t>(ListOfBlock(PageEntryOf(pBlock), reinterpret_cast<uintptr_t>(pBlock)));
    if (uiCode < FIRST_BIN_CODE) return false; // not from a bin: the heap takes it back (or refuses it)
    if (VnIsTaggedFree(pBlock)) {
        // Already in a cache or back in its run: caching it again would hand it out twice.
        VnLog("VnMemoryManager: refused to free %p: the block is already free", pBlock);
        return true;
    }
    VnThreadCache& cache = t_cache;
    if (cache.uiState != CACHE_LIVE) [[unlikely]] {
        if (cache.uiState == CACHE_CLOSED) {
            // Straight back to its run.
            void* apBlock[1] = {pBlock};
            m_pTlsf->HoldBatch(apBlock, 1);
            HoldInRuns(apBlock, 1);
            return true;
        }
        OpenThreadCache(cache);
    }
    PushToList(cache, uiCode, pBlock);
    return true;
}

// The list of a block that may be a pool's or a bin's block in use, found
// without reading the block: from the entry of its page (a table that stays
// in the processor's cache) when the pointer is a block start of the run or
// arena the entry names. The page is found from the pointer's offset from
// the table's first page, so a pointer below the heap (or null) lands past
// the table and reads no entry. 0 for every other pointer (inside a block, a
// page no pool has handed a block out of, the heap's own blocks), which Free
// takes on its longer path. The caller still refuses blocks tagged free: a
// second free, or a block of a page its pool has not yet handed out.
// Pool and heap blocks take the same steps, with no branch between them: a
// thread whose blocks are a mix of both (the sizes of a full pool spill into
// the bins) would mispredict it on most of its frees.
VN_MEMORY_INLINE size_t VnMemoryManager::FindShortList(const VnThreadCache& cache, uintptr_t uiBlock)
{
    // (the span is set only while the cache is live, so the manager has started)
    const VnMemoryManager* pManager = GlobalManager();
    const uintptr_t uiOffset = uiBlock - cache.uiPageBase;
    const size_t uiPage = uiOffset >> PAGE_SHIFT;
    uintptr_t uiEntryAt = reinterpret_cast<uintptr_t>(&s_uiNoEntry);
    const uintptr_t uiPageAt = reinterpret_cast<uintptr_t>(pManager->m_puiPageEntry) + uiPage * sizeof(uint32_t);
#if defined(__x86_64__)
    // (a conditional move: the compiler would branch)
    asm("cmpq %[span], %[page]\n\tcmovbq %[pageat], %[at]"
        : [at] "+r"(uiEntryAt)
        : [page] "r"(uiPage), [span] "rm"(cache.uiPageSpan), [pageat] "r"(uiPageAt)
        : "cc");
#else
    if (uiPage < cache.uiPageSpan) uiEntryAt = uiPageAt;
#endif
    const uint32_t uiEntry = __atomic_load_n(reinterpret_cast<const uint32_t*>(uiEntryAt), __ATOMIC_ACQUIRE);
    const size_t uiCode = uiEntry & 0xff;
    if (pManager->BlockStartIndex(uiCode, uiOffset - EntryOrigin(uiEntry)) > pManager->m_auiStartLast[uiCode])
        [[unlikely]]
        return 0;
    return uiCode;
}

// A block found by FindShortList and not tagged free (a second free) goes to
// the thread's list; every other pointer is left to Free, which decides.
VN_MEMORY_INLINE uint32_t VnMemoryManager::PushToThreadCache(void* pBlock)
{
    VnThreadCache& cache = t_cache;
    const uintptr_t uiBlock = reinterpret_cast<uintptr_t>(pBlock);
    const size_t uiCode = FindShortList(cache, uiBlock);
    if (!uiCode || VnFreeTagWord(pBlock) == (uiBlock ^ cache.uiTagSecret)) [[unlikely]]
        return SHORT_FREE_NOT_TAKEN;
    if (LinkToList(cache, uiCode, pBlock)) [[unlikely]]
        return static_cast<uint32_t>(uiCode);
    return 0;
}

// Also emitted out of line, for callers outside this file.
__attribute__((used)) bool VnMemoryManager::FreeToThreadCache(void* pBlock)
{
    const uint32_t uiCode = PushToThreadCache(pBlock);
    if (uiCode == SHORT_FREE_NOT_TAKEN) return false;
    if (uiCode) FinishShortFree(uiCode);
    return true;
}

__attribute__((noinline)) void VnMemoryManager::CheckBinBytes(VnThreadCache& cache)
{
    cache.uiChecksLeft = CHECK_TALLY;
    VnMemoryManager* pManager = GetInstance();
    if (!pManager) return;
    cache.uiOpenPools |= ~pManager->m_uiFullPools.load(std::memory_order_relaxed) & ALL_POOLS;
    cache.uiPageBase = pManager->m_uiPageBase;
    cache.uiPageSpan = pManager->m_uiShortFreePages;
    if (!pManager->m_bHeapBins) return;
    // The bins past the thread's bytes go back to the heap down to a quarter of their bounds.
    // (a bin holds at most 256 blocks of at most 64 granules: the sum fits 32 bits)
    uint32_t uiGranules = 0;
    for (uint32_t g = 1; g <= HEAP_CACHE_GRANULES; ++g) {
        uint32_t uiBlocks = 0;
        for (uint32_t k = 0; k < HEAP_CACHE_KINDS; ++k) uiBlocks += ListCount(cache, BinCode(k, g));
        uiGranules += uiBlocks * g;
    }
    if (size_t(uiGranules) * 16 <= HEAP_CACHE_MAX_BYTES) return;
    for (uint32_t c = FIRST_BIN_CODE; c <= LIST_COUNT; ++c) pManager->FlushHeapBin(c, BinLimit(BinCodeGranules(c)) / 4);
}

// Also emitted out of line, for callers outside this file.
VN_MEMORY_INLINE __attribute__((used)) void* VnMemoryManager::AllocateFromThreadCache(uint32_t uiKind, size_t uiSize)
{
    VnThreadCache& cache = t_cache;
    // The first pool the thread may take from (its list holds a block, or
    // the pool was not full when the thread last looked), else the bin of the
    // request's kind and size: one list either way, looked up and taken with
    // the same steps.
    const size_t uiStep = (uiSize + 7) >> 3;
    const uint32_t uiChoice =
        static_cast<uint32_t>(__builtin_ctz((cache.uiOpenPools & STEP_LISTS.m_aucPools[uiStep]) | BIN_CHOICE_BIT));
    const uint32_t uiCode = STEP_LISTS.m_aaaucCode[uiKind][uiStep][uiChoice];
    void* p = cache.apHead[uiCode];
    if (!p) return nullptr;
    void* pNext = *static_cast<void**>(p);
    cache.apHead[uiCode] = pNext;
    __builtin_prefetch(pNext, 1);
    ++cache.aiRoom[uiCode];
    // A pool's list that runs dry while the pool is full is passed over for a run of frees.
    // (the list held a block, so the manager has started)
    if (!pNext) [[unlikely]] {
        if (const uint32_t uiFull =
                cache.auiPoolBit[uiCode] & GlobalManager()->m_uiFullPools.load(std::memory_order_relaxed))
            PassOverPool(cache, uiCode, uiFull);
    }
    CountOne(cache.auiAllocCalls[uiCode]);
    VnUntag(p);
    return p;
}

void VnMemoryManager::FlushHeapBin(uint32_t uiCode, uint32_t uiKeep)
{
    VnThreadCache& cache = t_cache;
    if (ListCount(cache, uiCode) <= uiKeep) return;
    const uint32_t uiGranules = BinCodeGranules(uiCode);
    // The first uiKeep blocks stay.
    void** ppLink = &cache.apHead[uiCode];
    for (uint32_t i = 0; i < uiKeep; ++i) ppLink = static_cast<void**>(*ppLink);
    void* pChain = *ppLink;
    *ppLink = nullptr;
    const uint32_t uiGiven = ListCount(cache, uiCode) - uiKeep;
    SetListCount(cache, uiCode, uiKeep);
    // The heap holds them under its lock (it reads each block's header and
    // its next neighbour's: fetch them first, so that the lock is held for
    // less time), then they go back to their runs under the runs' lock.
    void* apBlocks[MAX_BIN_LIMIT];
    while (pChain) {
        uint32_t n = 0;
        for (; pChain && n < MAX_BIN_LIMIT; pChain = *static_cast<void**>(pChain)) {
            __builtin_prefetch(static_cast<uint8_t*>(pChain) - 16, 1);
            __builtin_prefetch(static_cast<uint8_t*>(pChain) + (size_t(uiGranules) - 1) * 16, 1);
            apBlocks[n++] = pChain;
        }
        m_pTlsf->HoldBatch(apBlocks, n);
        HoldInRuns(apBlocks, n);
    }
    Count(cache.uiFlushedCalls, uiGiven); // the heap counted them
}

void VnMemoryManager::FlushThreadCache()
{
    VnMemoryManager* pManager = GetInstance();
    if (!pManager || !pManager->m_bThreadCaches) return;
    VnThreadCache& cache = t_cache;
    for (uint32_t i = 0; i < POOL_COUNT; ++i) {
        const uint32_t uiCode = POOL_CODE + i;
        pManager->m_ppPools[i]->FreeBatch(cache.apHead[uiCode], cache.apTail[uiCode], ListCount(cache, uiCode));
        cache.apHead[uiCode] = cache.apTail[uiCode] = nullptr;
        SetListCount(cache, uiCode, 0);
    }
    if (!pManager->m_bHeapBins) return;
    for (uint32_t c = FIRST_BIN_CODE; c <= LIST_COUNT; ++c) pManager->FlushHeapBin(c, 0);
}

void* VnMemoryManager::Allocate(uint32_t uiKind, size_t uiSize, size_t uiAlignment)
{
    // The script machine's blocks (small, aligned to 16 bytes) from the
    // thread's bin when it holds one, before any of the longer paths.
    if (uiAlignment - 2 < 15 && uiSize <= HEAP_CACHE_MAX_REQUEST && uiKind < HEAP_CACHE_KINDS && m_bHeapBins) {
        VnThreadCache& cache = t_cache;
        const uint32_t uiGranules = BinGranules(uiSize <= 16 ? 1 : static_cast<uint32_t>((uiSize + 15) >> 4));
        const uint32_t uiCode = BinCode(uiKind, uiGranules);
        if (void* p = cache.apHead[uiCode]) return TakeBinHead(cache, uiCode, p);
    }
    return AllocateAnyWay(uiKind, uiSize, uiAlignment);
}

namespace
{
// Threads with a countdown of FailRequestAfter or FailThreadRequestAfter running: one read tells every other
// request there is none.
std::atomic<uint32_t> g_uiFailingThreads{0};
thread_local uint32_t t_uiFailCountdown = 0;
thread_local uint32_t t_uiThrownFailures = 0;
// The countdown another thread set for one thread: only that thread counts it down, and whichever of the two
// takes it to 0 (the failing request, or a call that stops it) gives its place in g_uiFailingThreads back.
std::atomic<std::thread::id> g_failThread{};
std::atomic<uint32_t> g_uiFailThreadCountdown{0};

bool TakeFailThreadRequest()
{
    uint32_t uiLeft = g_uiFailThreadCountdown.load(std::memory_order_acquire);
    if (!uiLeft || g_failThread.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
    while (!g_uiFailThreadCountdown.compare_exchange_weak(uiLeft, uiLeft - 1, std::memory_order_acq_rel))
        if (!uiLeft) return false;
    if (uiLeft != 1) return false;
    g_uiFailingThreads.fetch_sub(1, std::memory_order_relaxed);
    return true;
}
} // namespace

uint32_t VnMemoryManager::GetThreadFailureCount() { return t_uiThrownFailures; }
void VnMemoryManager::NoteThreadFailure() { ++t_uiThrownFailures; }

void VnMemoryManager::FailRequestAfter(uint32_t uiRequests)
{
    // Only the calling thread's requests count: the program's other threads (audio, loader) go on unharmed.
    if (!t_uiFailCountdown && uiRequests) g_uiFailingThreads.fetch_add(1, std::memory_order_relaxed);
    if (t_uiFailCountdown && !uiRequests) g_uiFailingThreads.fetch_sub(1, std::memory_order_relaxed);
    t_uiFailCountdown = uiRequests;
}

void VnMemoryManager::FailThreadRequestAfter(std::thread::id thread, uint32_t uiRequests)
{
    if (g_uiFailThreadCountdown.exchange(0, std::memory_order_acq_rel))
        g_uiFailingThreads.fetch_sub(1, std::memory_order_relaxed);
    if (!uiRequests) return;
    g_failThread.store(thread, std::memory_order_relaxed);
    g_uiFailingThreads.fetch_add(1, std::memory_order_relaxed);
    g_uiFailThreadCountdown.store(uiRequests, std::memory_order_release);
}

__attribute__((noinline)) void* VnMemoryManager::AllocateAnyWay(uint32_t uiKind, size_t uiSize, size_t uiAlignment)
{
    if (g_uiFailingThreads.load(std::memory_order_relaxed)) [[unlikely]] {
        if (t_uiFailCountdown && --t_uiFailCountdown == 0) {
            g_uiFailingThreads.fetch_sub(1, std::memory_order_relaxed);
            return nullptr;
        }
        if (TakeFailThreadRequest()) return nullptr;
    }
    if (m_bThreadCaches) {
        // (before the cache opens the count runs from 0 round to the top; opening sets it)
        VnThreadCache& cache = t_cache;
        if (--cache.uiChecksLeft == 0) [[unlikely]]
            CheckBinBytes(cache);
    }
    const uint32_t uiLog2 = AlignLog2(uiAlignment);
    if (uiLog2 == 0 && uiSize <= MAX_POOL_REQUEST) {
        // A full pool spills into the next larger one, then into the heap; a
        // full pool is passed over with one read, without its lock.
        const uint32_t uiFirst = FirstPool(uiSize);
        if (m_bThreadCaches) {
            // One read of the full marks for all pools: the thread may take
            // from every pool that is not full, and from those whose blocks
            // wait in its lists (their bits stay set while they hold any,
            // unless the list ran dry while its pool was full: then the bit
            // comes back with a run of blocks); a full pool with an empty list
            // is passed over without touching the pool.
            VnThreadCache& cache = t_cache;
            cache.uiOpenPools |= ~m_uiFullPools.load(std::memory_order_relaxed) & ALL_POOLS;
            uint32_t uiOpen = cache.uiOpenPools & (ALL_POOLS & (~0u << uiFirst));
            while (uiOpen) {
                if (void* p = CacheAlloc(static_cast<uint32_t>(__builtin_ctz(uiOpen)))) return p;
                uiOpen &= uiOpen - 1;
            }
        } else {
            for (uint32_t i = uiFirst; i < m_uiPoolCount; ++i) {
                if (m_ppPools[i]->MayHaveFree()) {
                    if (void* p = m_ppPools[i]->Alloc()) return p;
                }
            }
        }
    }
    return AllocateFromHeap(uiKind, uiSize, uiLog2);
}

VN_MEMORY_INLINE void* VnMemoryManager::AllocateFromHeap(uint32_t uiKind, size_t uiSize, uint32_t uiLog2)
{
    // Heap blocks are 16-byte aligned: small ones of the common kinds come
    // from the thread's bins.
    if (m_bHeapBins && uiLog2 <= 4 && uiSize <= HEAP_CACHE_MAX_REQUEST && uiKind < HEAP_CACHE_KINDS) {
        if (void* p = HeapCacheAlloc(uiKind, uiSize)) return p;
    }
    return m_pHeap->Allocate(uiKind, uiSize, uiLog2);
}

void* VnMemoryManager::Reallocate(uint32_t uiKind, void* pBlock, size_t uiSize, size_t uiAlignment)
{
    if (!pBlock) return Allocate(uiKind, uiSize, uiAlignment);
    size_t uiOld = 0;
    void* pNew = nullptr;
    if (VnBlockPool* pPool = FindPool(pBlock)) {
        // The heap cannot move a pool block.
        uiOld = pPool->GetBlockSize();
        pNew = Allocate(uiKind, uiSize, uiAlignment);
    } else {
        // A small heap block moves to another heap block through the thread's
        // bins, keeping its kind, as the heap itself would move it.
        uint32_t uiGranules, uiBlockKind;
        if (!m_bHeapBins || !m_pTlsf->PeekBlock(pBlock, uiGranules, uiBlockKind) || uiGranules > HEAP_CACHE_GRANULES ||
            uiBlockKind >= HEAP_CACHE_KINDS) {
            return m_pHeap->Reallocate(uiKind, pBlock, uiSize, AlignLog2(uiAlignment));
        }
        uiOld = size_t(uiGranules) * 16;
        uiKind = uiBlockKind;
        pNew = AllocateFromHeap(uiKind, uiSize, AlignLog2(uiAlignment));
    }
    if (!pNew) return nullptr;
    std::memcpy(pNew, pBlock, uiSize < uiOld ? uiSize : uiOld);
    Free(uiKind, pBlock);
    return pNew;
}

void VnMemoryManager::Free(uint32_t uiKind, void* pBlock)
{
    // The threads' caches are the global manager's only.
    if (m_bThreadCaches) {
        const uint32_t uiCode = PushToThreadCache(pBlock);
        if (uiCode != SHORT_FREE_NOT_TAKEN) {
            if (uiCode) FinishShortFree(uiCode);
            return;
        }
    }
    if (pBlock) FreeAnyWay(uiKind, pBlock);
}

__attribute__((noinline)) void VnMemoryManager::FreeAnyWay(uint32_t uiKind, void* pBlock)
{
    const int iPool = FindPoolIndex(pBlock);
    if (iPool >= 0) {
        if (m_bThreadCaches) {
            CacheFree(static_cast<uint32_t>(iPool), pBlock);
        } else {
            m_ppPools[iPool]->Free(pBlock);
        }
        return;
    }
    if (m_bHeapBins && HeapCacheFree(pBlock)) return;
    m_pHeap->Free(uiKind, pBlock);
}

// --- manager operations ---

int VnMemoryManager::Open()
{
    SetName("VnMemoryManager");
    return 1;
}

uint32_t VnMemoryManager::GetAllocationSerial() { return m_pHeap->GetAllocationSerial(); }

uint32_t VnMemoryManager::CountAllocations(size_t uiMinSize, uint32_t uiMinSerial)
{
    return m_pHeap->CountAllocations(uiMinSize, uiMinSerial);
}

void VnMemoryManager::WriteReport(VnStream* pStream, size_t uiMinSize, uint32_t uiMinSerial)
{
    m_pHeap->Report(pStream, uiMinSize, uiMinSerial);
}

void VnMemoryManager::DumpBlocks(VnStream* pStream) { m_pHeap->DumpBlocks(pStream); }

float VnMemoryManager::GetFragmentation() { return m_pHeap->GetFragmentation(); }

int VnMemoryManager::GetStats(VnMemoryStats& out)
{
    if (!m_pHeap->GetStats(out)) return 0;
    if (!m_bThreadCaches) return 1;
    // The calls the threads' bins served without the heap.
    VnSpinLockGuard lock(g_uiCacheListLock);
    out.m_uiAllocationCalls += g_uiRetiredAllocCalls;
    out.m_uiFreeCalls += g_uiRetiredFreeCalls;
    for (VnThreadCache* pCache = g_pCacheList; pCache; pCache = pCache->pNext) {
        for (uint32_t c = FIRST_BIN_CODE; c <= LIST_COUNT; ++c) {
            out.m_uiAllocationCalls +=
                std::atomic_ref<uint32_t>(pCache->auiAllocCalls[c]).load(std::memory_order_relaxed);
            out.m_uiFreeCalls += std::atomic_ref<uint32_t>(pCache->auiFreeCalls[c]).load(std::memory_order_relaxed);
        }
        out.m_uiFreeCalls -= std::atomic_ref<uint32_t>(pCache->uiFlushedCalls).load(std::memory_order_relaxed);
    }
    return 1;
}

void VnMemoryManager::Report(size_t uiMinSize, uint32_t uiMinSerial)
{
    VnNullStream stream;
    WriteReport(&stream, uiMinSize, uiMinSerial);
}

// --- general blocks ---

void* VnMemAlloc(size_t uiSize, size_t uiAlignment)
{
    return VnMemoryManager::EnsureStarted()->Allocate(VN_ALLOC_GENERAL, uiSize, uiAlignment);
}

void* VnMemAlloc16(size_t uiSize) { return VnMemAlloc(uiSize, 16); }

int VnMemFree(void* pBlock)
{
    VnMemoryManager::EnsureStarted()->Free(VN_ALLOC_GENERAL, pBlock);
    return 0;
}

void* VnMemRealloc(void* pBlock, size_t uiSize)
{
    if (!pBlock) return VnMemAlloc16(uiSize);
    if (uiSize == 0) {
        VnMemFree(pBlock);
        return nullptr;
    }
    return VnMemoryManager::EnsureStarted()->Reallocate(VN_ALLOC_GENERAL, pBlock, uiSize, 1);
}

// --- the global operators ---

namespace
{

inline VnMemoryManager* Manager() { return VnMemoryManager::EnsureStarted(); }

// The commonest request of all: a small unaligned block that the thread's
// list for it holds (what Allocate would hand out first); null sends the
// request the whole way.
VN_MEMORY_INLINE void* FromThreadCache(uint32_t uiKind, size_t uiSize)
{
    if (uiSize > VnMemoryManager::MAX_POOL_REQUEST) return nullptr;
    return VnMemoryManager::AllocateFromThreadCache(uiKind, uiSize);
}

void* AllocateOrNull(uint32_t uiKind, size_t uiSize, size_t uiAlignment)
{
    return Manager()->Allocate(uiKind, uiSize, uiAlignment);
}

// The throwing forms: the new-handler gets its chance, then the failure is
// reported and thrown as the language requires.
void* AllocateOrThrow(uint32_t uiKind, size_t uiSize, size_t uiAlignment)
{
    if (void* p = AllocateOrNull(uiKind, uiSize, uiAlignment)) [[likely]]
        return p;
    for (std::new_handler pfnHandler = std::get_new_handler(); pfnHandler; pfnHandler = std::get_new_handler()) {
        pfnHandler();
        if (void* p = AllocateOrNull(uiKind, uiSize, uiAlignment)) return p;
    }
    ++t_uiThrownFailures;
    VnLog("VnMemoryManager: out of memory: %zu bytes (kind %u) could not be allocated", uiSize, uiKind);
    throw std::bad_alloc();
}

// Out of line and called last, so that the short path around it saves no registers.
__attribute__((noinline)) void ReleaseAnyWay(uint32_t uiKind, void* p) noexcept
{
    if (p) Manager()->Free(uiKind, p);
}

VN_MEMORY_INLINE void Release(uint32_t uiKind, void* p)
{
    // The short path reads the thread's span first, which is empty until the
    // started manager opens the thread's cache; it takes no null either.
    const uint32_t uiCode = VnMemoryManager::PushToThreadCache(p);
    if (uiCode == 0) [[likely]]
        return;
    if (uiCode != VnMemoryManager::SHORT_FREE_NOT_TAKEN) return GlobalManager()->FinishShortFree(uiCode);
    ReleaseAnyWay(uiKind, p);
}

// Clang's address sanitizer marks the element count that new[] keeps before
// an array of objects with destructors (within the first bytes of the block,
// up to the array's alignment). The sanitizer's own heap clears the mark when
// the block goes; the engine's heap must, before it fills the block or hands
// it out again.
VN_MEMORY_INLINE void ReleaseArray(void* p, size_t uiAlignment)
{
#if VN_ADDRESS_SANITIZER
    static const bool s_bEngineHeap = VnMemoryManager::IsEngineHeapChosen();
    if (p && s_bEngineHeap) __asan_unpoison_memory_region(p, uiAlignment < 16 ? 16 : uiAlignment);
#else
    (void)uiAlignment;
#endif
    Release(VN_ALLOC_ARRAY, p);
}

} // namespace

void* operator new(size_t n)
{
    if (void* p = FromThreadCache(VN_ALLOC_OBJECT, n)) return p;
    return AllocateOrThrow(VN_ALLOC_OBJECT, n, 1);
}
void* operator new[](size_t n)
{
    if (void* p = FromThreadCache(VN_ALLOC_ARRAY, n)) return p;
    return AllocateOrThrow(VN_ALLOC_ARRAY, n, 1);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(VN_ALLOC_OBJECT, n, 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(VN_ALLOC_ARRAY, n, 1); }
void* operator new(size_t n, std::align_val_t a) { return AllocateOrThrow(VN_ALLOC_OBJECT, n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a) { return AllocateOrThrow(VN_ALLOC_ARRAY, n, size_t(a)); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(VN_ALLOC_OBJECT, n, size_t(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(VN_ALLOC_ARRAY, n, size_t(a));
}

void operator delete(void* p) noexcept { Release(VN_ALLOC_OBJECT, p); }
void operator delete[](void* p) noexcept { ReleaseArray(p, 16); }
void operator delete(void* p, size_t) noexcept { Release(VN_ALLOC_OBJECT, p); }
void operator delete[](void* p, size_t) noexcept { ReleaseArray(p, 16); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(VN_ALLOC_OBJECT, p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ReleaseArray(p, 16); }
void operator delete(void* p, std::align_val_t) noexcept { Release(VN_ALLOC_OBJECT, p); }
void operator delete[](void* p, std::align_val_t a) noexcept { ReleaseArray(p, size_t(a)); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(VN_ALLOC_OBJECT, p); }
void operator delete[](void* p, size_t, std::align_val_t a) noexcept { ReleaseArray(p, size_t(a)); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(VN_ALLOC_OBJECT, p); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { ReleaseArray(p, size_t(a)); }
