#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/VnBlockPool.h"
#include "core/memory/VnMemoryManager.h"
#include "core/memory/VnSanitizer.h"
#include "core/memory/VnSystemAllocator.h"
#include "tests/core/memory/test_memory_fixture.h"
#include "tests/support/host/VnTestThread.h"

namespace
{

// A manager with its own heap and pools, so that counts are exact.
class VnMemoryManagerTest : public ::testing::Test
{
protected:
    VnMemoryManagerTest() : m_heap(32 * MB), m_manager(&m_heap.Get(), true) {}
    int PoolIndex(const void* p)
    {
        VnBlockPool* pPool = m_manager.FindPool(p);
        for (uint32_t i = 0; i < m_manager.GetPoolCount(); ++i)
            if (m_manager.GetPool(i) == pPool) return static_cast<int>(i);
        return -1; // the heap
    }
    VnPrivateHeap m_heap;
    VnMemoryManager m_manager;
};

// The program's manager and its engine heap, for the tests of the heap, its bins
// and the pools beside it (skipped when the engine heap is not chosen).
class VnEngineHeapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!VnMemoryManager::IsEngineHeapChosen()) GTEST_SKIP() << "the engine heap is not chosen (VN_ENGINE_HEAP=1)";
        m_pManager = VnMemoryManager::EnsureStarted();
        m_pHeap = dynamic_cast<VnTlsfAllocator*>(m_pManager->GetHeap());
        ASSERT_NE(m_pHeap, nullptr);
    }
    VnMemoryManager* m_pManager = nullptr;
    VnTlsfAllocator* m_pHeap = nullptr;
};

// The same, with a request and the size of the heap block its bin gives.
class VnHeapBinTest : public VnEngineHeapTest
{
protected:
    struct Case
    {
        size_t uiRequest;
        size_t uiBlock;
    };
};

} // namespace

TEST_F(VnMemoryManagerTest, HasTheSevenPoolsInOrder)
{
    const uint32_t auiSizes[] = {8, 16, 32, 64, 128, 256, 512};
    const uint32_t auiCounts[] = {16384, 16384, 65536, 32768, 16384, 16384, 2048};
    ASSERT_EQ(m_manager.GetPoolCount(), 7u);
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(m_manager.GetPool(i)->GetBlockSize(), auiSizes[i]);
        EXPECT_EQ(m_manager.GetPool(i)->GetBlockCount(), auiCounts[i]);
        EXPECT_EQ(m_manager.GetPool(i)->GetUsedCount(), 0u);
    }
    EXPECT_EQ(m_manager.GetPriority(), -1000);
    EXPECT_EQ(m_manager.Open(), 1);
    EXPECT_STREQ(m_manager.GetName(), "VnMemoryManager");
}

TEST_F(VnMemoryManagerTest, RequestsGoToTheSmallestFittingPoolOrTheHeap)
{
    struct Case
    {
        size_t uiSize, uiAlign;
        int iPool; // -1: the heap
    };
    const Case cases[] = {{0, 1, 0},  {1, 1, 0},   {8, 1, 0},   {9, 1, 1},    {16, 0, 1},   {17, 1, 2}, {64, 1, 3},
                          {65, 1, 4}, {200, 1, 5}, {512, 1, 6}, {513, 1, -1}, {16, 16, -1}, {1, 2, -1}, {600, 64, -1}};
    for (const Case& c : cases) {
        void* p = m_manager.Allocate(0, c.uiSize, c.uiAlign);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(PoolIndex(p), c.iPool) << c.uiSize << " aligned " << c.uiAlign;
        EXPECT_TRUE(IsAligned(p, std::max<size_t>(16, c.uiAlign))) << c.uiSize;
        m_manager.Free(0, p);
    }
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(m_manager.GetPool(i)->GetUsedCount(), 0u);
    // Only the pool table, the seven pools and their arenas remain in the heap.
    EXPECT_EQ(m_heap.Stats().m_uiLiveAllocations, 15u);
}

TEST_F(VnMemoryManagerTest, AFullPoolSpillsIntoTheNextAndKeepsItsPeak)
{
    VnBlockPool* pSmallest = m_manager.GetPool(0);
    std::vector<void*> blocks;
    for (uint32_t i = 0; i < pSmallest->GetBlockCount(); ++i) blocks.push_back(m_manager.Allocate(0, 8, 1));
    EXPECT_EQ(pSmallest->GetUsedCount(), 16384u);
    EXPECT_EQ(PoolIndex(blocks.back()), 0);
    // Every block is distinct and 16-byte aligned.
    std::vector<void*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_TRUE(std::all_of(blocks.begin(), blocks.end(), [](void* p) { return IsAligned(p, 16); }));

    // A full pool says so without its lock, and is passed over.
    EXPECT_FALSE(pSmallest->MayHaveFree());
    EXPECT_TRUE(m_manager.GetPool(1)->MayHaveFree());
    void* pSpilled = m_manager.Allocate(0, 1, 1);
    EXPECT_EQ(PoolIndex(pSpilled), 1);
    m_manager.Free(0, pSpilled);
    EXPECT_EQ(m_manager.GetPool(1)->GetUsedCount(), 0u);

    for (size_t i = 0; i < 100; ++i) m_manager.Free(0, blocks[i]);
    EXPECT_TRUE(pSmallest->MayHaveFree());
    EXPECT_EQ(pSmallest->GetUsedCount(), 16284u);
    EXPECT_EQ(pSmallest->GetPeakCount(), 16384u);
    // Freed blocks are handed out again before anything spills.
    void* pAgain = m_manager.Allocate(0, 4, 1);
    EXPECT_EQ(PoolIndex(pAgain), 0);
    m_manager.Free(0, pAgain);
    for (size_t i = 100; i < blocks.size(); ++i) m_manager.Free(0, blocks[i]);
    EXPECT_EQ(pSmallest->GetUsedCount(), 0u);
}

TEST_F(VnMemoryManagerTest, PoolFreeOfAPointerThatIsNoLiveBlockIsRefused)
{
    char* p = static_cast<char*>(m_manager.Allocate(0, 30, 1));
    char* pOther = static_cast<char*>(m_manager.Allocate(0, 30, 1));
    m_manager.Free(0, p);
    {
        VnTestLogCapture log;
        m_manager.Free(0, p);          // second free
        m_manager.Free(0, pOther + 8); // inside a block
        EXPECT_EQ(log.GetCount(), 2u);
        EXPECT_TRUE(log.Contains("refused to free"));
    }
    EXPECT_EQ(m_manager.GetPool(2)->GetUsedCount(), 1u);
    // The free list was not corrupted: two allocations get two different blocks.
    void* pA = m_manager.Allocate(0, 30, 1);
    void* pB = m_manager.Allocate(0, 30, 1);
    EXPECT_NE(pA, pB);
    EXPECT_NE(pA, pOther);
    EXPECT_NE(pB, pOther);
    for (void* q : {pA, pB, static_cast<void*>(pOther)}) m_manager.Free(0, q);
    m_manager.Free(0, nullptr);
    EXPECT_EQ(m_manager.GetPool(2)->GetUsedCount(), 0u);
}

TEST_F(VnMemoryManagerTest, ReallocationKeepsContentsWhereverTheBlockCameFrom)
{
    struct Case
    {
        size_t uiFrom, uiTo, uiAlign;
    };
    const Case cases[] = {{20, 300, 1}, {300, 20, 1}, {100, 2000, 16}, {2000, 100, 16}, {40, 40, 64}};
    for (const Case& c : cases) {
        char* p = static_cast<char*>(m_manager.Allocate(1, c.uiFrom, c.uiAlign));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.uiFrom; ++i) p[i] = static_cast<char>(i * 7);
        char* q = static_cast<char*>(m_manager.Reallocate(1, p, c.uiTo, c.uiAlign));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(IsAligned(q, std::max<size_t>(16, c.uiAlign)));
        for (size_t i = 0; i < std::min(c.uiFrom, c.uiTo); ++i) ASSERT_EQ(q[i], static_cast<char>(i * 7)) << i;
        m_manager.Free(1, q);
    }
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(m_manager.GetPool(i)->GetUsedCount(), 0u);
    EXPECT_EQ(m_heap.Stats().m_uiLiveAllocations, 15u);
    // No memory: null, and the old block stays.
    void* pKeep = m_manager.Allocate(0, 1000, 1);
    EXPECT_EQ(m_manager.Reallocate(0, pKeep, 64 * MB, 1), nullptr);
    EXPECT_EQ(m_manager.Allocate(0, 64 * MB, 1), nullptr);
    EXPECT_EQ(m_heap->GetBlockSize(pKeep), 1008u);
    m_manager.Free(0, pKeep);
}

TEST_F(VnMemoryManagerTest, ThreadsShareThePoolsAndTheHeap)
{
    // Four threads allocate, check and free blocks of every size class at once.
    std::atomic<int> iBroken{0};
    auto work = [&](unsigned uiSeed) {
        std::mt19937 rng(uiSeed);
        std::vector<std::pair<uint8_t*, size_t>> mine;
        for (int i = 0; i < 20000; ++i) {
            if (mine.size() < 200 && rng() % 2) {
                const size_t uiSize = rng() % 1500;
                uint8_t* p = static_cast<uint8_t*>(m_manager.Allocate(0, uiSize, rng() % 8 == 0 ? 32 : 1));
                if (!p) {
                    ++iBroken;
                    continue;
                }
                std::memset(p, static_cast<int>(uiSeed), uiSize);
                mine.emplace_back(p, uiSize);
            } else if (!mine.empty()) {
                auto [p, uiSize] = mine.back();
                mine.pop_back();
                for (size_t j = 0; j < uiSize; ++j)
                    if (p[j] != static_cast<uint8_t>(uiSeed)) {
                        ++iBroken;
                        break;
                    }
                m_manager.Free(0, p);
            }
        }
        for (auto [p, uiSize] : mine) m_manager.Free(0, p);
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i <= 4; ++i) threads.emplace_back(work, i);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(iBroken.load(), 0);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(m_manager.GetPool(i)->GetUsedCount(), 0u);
    EXPECT_EQ(m_heap.Stats().m_uiLiveAllocations, 15u);
    EXPECT_EQ(m_heap->CheckHeap(), 1);
}

// --- the global manager ---

namespace
{
// A static initialiser of this file allocates as any other may: the manager
// must be up, whatever order the initialisers run in.
struct VnStaticAllocation
{
    VnStaticAllocation()
    {
        m_pBlock = new int(7);
        m_bManagerExisted = VnMemoryManager::Get() != nullptr;
        m_uiPools = m_bManagerExisted ? VnMemoryManager::Get()->GetPoolCount() : 0;
    }
    int* m_pBlock;
    bool m_bManagerExisted;
    uint32_t m_uiPools;
};
const VnStaticAllocation s_staticAllocation;
} // namespace

TEST(VnGlobalMemoryManager, StaticInitialisersAllocateThroughIt)
{
    EXPECT_TRUE(s_staticAllocation.m_bManagerExisted);
    if (VnMemoryManager::IsEngineHeapChosen()) {
        EXPECT_EQ(s_staticAllocation.m_uiPools, 7u);
        EXPECT_NE(VnMemoryManager::Get()->FindPool(s_staticAllocation.m_pBlock), nullptr);
    }
    EXPECT_EQ(*s_staticAllocation.m_pBlock, 7);
}

TEST(VnGlobalMemoryManager, ProgramAllocationsGoThroughIt)
{
    VnMemoryManager* pManager = VnMemoryManager::Get();
    ASSERT_NE(pManager, nullptr); // started by the first allocation, long before this test
    EXPECT_EQ(pManager, VnMemoryManager::EnsureStarted());
    VnAllocator* pHeap = pManager->GetHeap();
    auto kindOf = [&](const void* p) -> uint32_t {
        if (auto* pTlsf = dynamic_cast<VnTlsfAllocator*>(pHeap)) return pTlsf->GetBlockKind(p);
        return static_cast<VnSystemAllocator*>(pHeap)->GetBlockKind(p);
    };

    VnMemoryStats before;
    ASSERT_EQ(pManager->GetStats(before), 1);
    auto pObject = std::make_unique<std::array<char, 700>>();
    auto pArray = std::make_unique<char[]>(900);
    void* pGeneral = VnMemAlloc(800, 1);
    std::string text(1000, 'x'); // the standard library's allocations come here too
    VnMemoryStats after;
    ASSERT_EQ(pManager->GetStats(after), 1);
    EXPECT_GE(after.m_uiAllocationCalls - before.m_uiAllocationCalls, 4u);
    EXPECT_EQ(kindOf(pObject.get()), uint32_t(VN_ALLOC_OBJECT));
    EXPECT_EQ(kindOf(pArray.get()), uint32_t(VN_ALLOC_ARRAY));
    EXPECT_EQ(kindOf(pGeneral), uint32_t(VN_ALLOC_GENERAL));
    EXPECT_NE(pHeap->GetBlockSize(text.data()), 0u);
    EXPECT_EQ(VnMemFree(pGeneral), 0);

    // Aligned forms come from the heap with their alignment.
    struct alignas(256) Wide
    {
        char ac[300];
    };
    auto pWide = std::make_unique<Wide>();
    EXPECT_TRUE(IsAligned(pWide.get(), 256));
    EXPECT_NE(pHeap->GetBlockSize(pWide.get()), 0u);

    if (VnMemoryManager::IsEngineHeapChosen()) {
        // Small objects come from the pools.
        ASSERT_EQ(pManager->GetPoolCount(), 7u);
        auto pSmall = std::make_unique<std::array<char, 200>>();
        EXPECT_EQ(pManager->FindPool(pSmall.get()), pManager->GetPool(5));
        // The heap region is reserved, not resident: a test process stays far below its 400 MB
        // (under AddressSanitizer too, whose own shadow memory counts as resident, as do the pages of
        // the sanitized shared engine the test programs load, which grows with the engine; the region's
        // large pages make each touched stretch resident 2 MB at a time).
#if VN_ADDRESS_SANITIZER
        EXPECT_LT(VnHostResidentBytes(), 160 * MB);
#else
        EXPECT_LT(VnHostResidentBytes(), 64 * MB);
#endif
    } else {
        EXPECT_EQ(pManager->GetPoolCount(), 0u);
    }
}

namespace
{

// The memory map's flags of the mapping that holds p ("" when none does).
std::string MappingFlags(const void* p)
{
    std::FILE* pFile = std::fopen("/proc/self/smaps", "r");
    if (!pFile) return "";
    const uintptr_t uiAddress = reinterpret_cast<uintptr_t>(p);
    char acLine[512];
    bool bInside = false;
    std::string flags;
    while (std::fgets(acLine, sizeof acLine, pFile)) {
        // a mapping's first line starts with its address range; its fields follow
        unsigned long ulLow = 0, ulHigh = 0;
        if (std::sscanf(acLine, "%lx-%lx ", &ulLow, &ulHigh) == 2)
            bInside = uiAddress >= ulLow && uiAddress < ulHigh;
        else if (bInside && std::strncmp(acLine, "VmFlags:", 8) == 0)
            flags = acLine + 8;
    }
    std::fclose(pFile);
    return flags;
}

} // namespace

TEST(VnGlobalMemoryManager, PoolsKeepSmallPagesAndTheHeapPastThemAsksForLargeOnes)
{
    // Each pool arena's first blocks would make a whole large page resident.
    VnMemoryManager* pManager = VnMemoryManager::EnsureStarted();
    if (!VnMemoryManager::IsEngineHeapChosen() || pManager->GetPoolCount() != 7u)
        GTEST_SKIP() << "the pools are not on the engine heap";
    if (std::FILE* pThp = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r"))
        std::fclose(pThp);
    else
        GTEST_SKIP() << "no large pages on this system";
    for (uint32_t i = 0; i < pManager->GetPoolCount(); ++i) {
        const std::string flags = MappingFlags(pManager->GetPool(i)->GetArenaStart());
        ASSERT_FALSE(flags.empty()) << i;
        EXPECT_EQ(flags.find(" hg"), std::string::npos) << "pool " << i << ":" << flags;
    }
    // (its start may share the last small page stretch after the arenas; its end cannot)
    auto pLarge = std::make_unique<char[]>(4 * MB);
    const std::string flags = MappingFlags(pLarge.get() + 4 * MB - 1);
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
}

// Threads take pool blocks in batches and keep some; what a thread keeps goes
// back when it ends, and its double frees are caught like any other.
TEST_F(VnEngineHeapTest, AThreadsCachedBlocksGoBackWhenItEnds)
{
    VnBlockPool* pPool = m_pManager->GetPool(3);
    const uint32_t uiBefore = pPool->GetUsedCount();
    bool bRefused = false;
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 1000; ++i) blocks.push_back(VnMemAlloc(50, 1));
        for (size_t i = 0; i < blocks.size(); i += 2) VnMemFree(blocks[i]);
        {
            VnTestLogCapture log;
            VnMemFree(blocks[0]); // a second free, while the block waits in this thread's cache
            bRefused = log.Contains("refused to free");
        }
        // A block freed twice is still handed out only once.
        void* pA = VnMemAlloc(50, 1);
        void* pB = VnMemAlloc(50, 1);
        EXPECT_NE(pA, pB);
        VnMemFree(pA);
        VnMemFree(pB);
        for (size_t i = 1; i < blocks.size(); i += 2) VnMemFree(blocks[i]);
    });
    worker.join();
    EXPECT_TRUE(bRefused);
    EXPECT_EQ(pPool->GetUsedCount(), uiBefore);
}

// Small heap blocks (a full pool's overflow, the script machine's aligned
// blocks) pass through bins of the thread: a freed block is handed out again
// to the same thread for the same kind and size, stays a live heap block of
// its kind meanwhile, and goes back to the heap when the thread ends.
TEST_F(VnEngineHeapTest, SmallHeapBlocksPassThroughTheThreadsBins)
{
    VnMemoryStats before;
    ASSERT_EQ(m_pHeap->GetStats(before), 1);
    bool bRefused = false;
    VnTestRunOnThread([&] {
        VnMemoryStats start, end;
        ASSERT_EQ(m_pManager->GetStats(start), 1);
        // 600 bytes: 38 granules, above every pool; 100 bytes aligned to 16 as the script machine asks.
        void* pGeneral = VnMemAlloc(600, 1);
        void* pScript = m_pManager->Allocate(VN_ALLOC_OBJECT, 100, 16);
        ASSERT_NE(pGeneral, nullptr);
        ASSERT_NE(pScript, nullptr);
        EXPECT_EQ(m_pManager->FindPool(pScript), nullptr);
        EXPECT_TRUE(IsAligned(pScript, 16));
        EXPECT_EQ(m_pHeap->GetBlockKind(pScript), uint32_t(VN_ALLOC_OBJECT));
        VnMemFree(pGeneral);
        m_pManager->Free(VN_ALLOC_OBJECT, pScript);
        // The same size and kind gets the block back; another kind does not.
        void* pOtherKind = m_pManager->Allocate(VN_ALLOC_ARRAY, 600, 1);
        EXPECT_NE(pOtherKind, pGeneral);
        EXPECT_EQ(m_pHeap->GetBlockKind(pOtherKind), uint32_t(VN_ALLOC_ARRAY));
        EXPECT_EQ(m_pManager->Allocate(VN_ALLOC_OBJECT, 97, 16), pScript);
        void* pAgain = VnMemAlloc(600, 1);
        EXPECT_EQ(pAgain, pGeneral);
        // A second free of a block waiting in a bin is refused.
        VnMemFree(pAgain);
        {
            VnTestLogCapture log;
            VnMemFree(pAgain);
            bRefused = log.Contains("refused to free");
        }
        void* pA = VnMemAlloc(600, 1);
        void* pB = VnMemAlloc(600, 1);
        EXPECT_NE(pA, pB);
        // Every call counts once, whether the heap or a bin served it: 7
        // allocations and 3 frees so far (the refused one not counted).
        ASSERT_EQ(m_pManager->GetStats(end), 1);
        EXPECT_EQ(end.m_uiAllocationCalls - start.m_uiAllocationCalls, 7u);
        EXPECT_EQ(end.m_uiFreeCalls - start.m_uiFreeCalls, 3u);
        VnMemFree(pA);
        VnMemFree(pB);
        m_pManager->Free(VN_ALLOC_ARRAY, pOtherKind);
        m_pManager->Free(VN_ALLOC_OBJECT, pScript);
        // Blocks in the bins are still the heap's live blocks of their kind.
        EXPECT_EQ(m_pHeap->GetBlockKind(pScript), uint32_t(VN_ALLOC_OBJECT));
        EXPECT_GE(m_pHeap->CountAllocations(600, 0), 3u);
    });
    ASSERT_FALSE(HasFatalFailure()) << "the test's thread stopped";
    EXPECT_TRUE(bRefused);
    // The thread's bins went back to the heap when it ended.
    VnMemoryStats after;
    ASSERT_EQ(m_pHeap->GetStats(after), 1);
    EXPECT_EQ(after.m_uiLiveAllocations, before.m_uiLiveAllocations);
    EXPECT_EQ(after.m_uiBytesInUse, before.m_uiBytesInUse);
    EXPECT_EQ(m_pHeap->CheckHeap(), 1);
}

// A heap bin takes its blocks from the heap in runs of whole pages: the 1 KB
// bin 66 blocks 1,040 bytes apart (a header granule and 64 data granules)
// over 17 pages, 68,640 of their 69,632 bytes. Only those block starts are
// the bin's. A block a thread's bin gives back waits in its run, where a
// second free of it is refused; the run goes back to the heap once all its
// blocks are back, and its pages are no bin's from then on.
TEST_F(VnEngineHeapTest, HeapBinsTakeRunsOfWholePagesAndGiveThemBackWhole)
{
    std::vector<uint8_t*> blocks;
    blocks.reserve(66);
    const uint8_t* pRun = nullptr;
    // (this thread's bins count as live until they go back: every count below is taken after that)
    VnMemoryManager::FlushThreadCache();
    VnMemoryStats before;
    ASSERT_EQ(m_pHeap->GetStats(before), 1);
    VnTestRunOnThread([&] {
        // 1,024 bytes of kind 0 aligned to 16: the 64-granule bin, whose first refill is a new run.
        for (int i = 0; i < 66; ++i) blocks.push_back(static_cast<uint8_t*>(VnMemAlloc(1024, 16)));
        const void* pStart = nullptr;
        uint32_t uiStride = 0, uiBlocks = 0;
        ASSERT_TRUE(m_pManager->FindBinRun(blocks[0], pStart, uiStride, uiBlocks));
        EXPECT_EQ(uiStride, 1040u);
        EXPECT_EQ(uiBlocks, 66u);
        pRun = static_cast<const uint8_t*>(pStart);
        EXPECT_EQ(blocks[0], pRun) << "the run's first block is handed out first";
        EXPECT_TRUE(IsAligned(pRun, 4096));
        std::vector<uint8_t*> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i) {
            ASSERT_EQ(sorted[i], pRun + i * 1040) << i;
            const void* pOther = nullptr;
            ASSERT_TRUE(m_pManager->FindBinRun(sorted[i], pOther, uiStride, uiBlocks));
            EXPECT_EQ(pOther, pStart);
        }
        // Inside a block, and the data of the run's left-over block (at 68,640): no bin's.
        const void* pNone = nullptr;
        EXPECT_FALSE(m_pManager->FindBinRun(pRun + 16, pNone, uiStride, uiBlocks));
        EXPECT_FALSE(m_pManager->FindBinRun(pRun + 68640, pNone, uiStride, uiBlocks));
        EXPECT_FALSE(m_pManager->FreeToThreadCache(const_cast<uint8_t*>(pRun) + 68640));
        {
            VnTestLogCapture log;
            VnMemFree(const_cast<uint8_t*>(pRun) + 68640);
            EXPECT_TRUE(log.Contains("refused to free"));
        }
        // All but the last go back; the last stays in use past the thread's end.
        for (int i = 0; i < 65; ++i) VnMemFree(blocks[i]);
        {
            VnTestLogCapture log;
            VnMemFree(blocks[3]);
            EXPECT_TRUE(log.Contains("refused to free")) << "a second free of a block in the thread's bin";
        }
    });
    ASSERT_FALSE(HasFatalFailure()) << "the test's thread stopped";
    ASSERT_EQ(blocks.size(), 66u);
    // The thread's bin went back to the run when it ended; the run, one block short, stays.
    VnMemoryManager::FlushThreadCache();
    VnMemoryStats held;
    ASSERT_EQ(m_pHeap->GetStats(held), 1);
    EXPECT_EQ(held.m_uiLiveAllocations, before.m_uiLiveAllocations + 1);
    EXPECT_EQ(held.m_uiBytesInUse, before.m_uiBytesInUse + 1024);
    const void* pStart = nullptr;
    uint32_t uiStride = 0, uiBlocks = 0;
    EXPECT_TRUE(m_pManager->FindBinRun(blocks[3], pStart, uiStride, uiBlocks));
    {
        VnTestLogCapture log;
        VnMemFree(blocks[3]);
        EXPECT_TRUE(log.Contains("refused to free")) << "a second free of a block back in its run";
    }
    VnMemoryManager::FlushThreadCache();
    VnMemoryStats stats;
    ASSERT_EQ(m_pHeap->GetStats(stats), 1);
    EXPECT_EQ(stats.m_uiLiveAllocations, held.m_uiLiveAllocations);
    EXPECT_EQ(m_pHeap->CheckHeap(), 1);
    // The last block comes back through this thread's bin; the run, whole, goes back to the heap.
    VnMemFree(blocks[65]);
    VnMemoryManager::FlushThreadCache();
    ASSERT_EQ(m_pHeap->GetStats(stats), 1);
    EXPECT_EQ(stats.m_uiLiveAllocations, before.m_uiLiveAllocations);
    EXPECT_EQ(stats.m_uiBytesInUse, before.m_uiBytesInUse);
    EXPECT_EQ(m_pHeap->CheckHeap(), 1);
    for (int i : {0, 3, 65})
        EXPECT_FALSE(m_pManager->FindBinRun(blocks[i], pStart, uiStride, uiBlocks)) << "the run's pages are the heap's";
    {
        VnTestLogCapture log;
        VnMemFree(blocks[65]);
        EXPECT_TRUE(log.Contains("refused to free")) << "a second free once the run is the heap's again";
    }
    EXPECT_EQ(m_pHeap->CheckHeap(), 1);
}

TEST_F(VnEngineHeapTest, ReallocatedHeapBlocksStayHeapBlocksOfTheirKind)
{
    char* p = static_cast<char*>(VnMemAlloc16(100));
    std::memcpy(p, "kept", 5);
    p = static_cast<char*>(VnMemRealloc(p, 200)); // small enough for a pool, but it stays in the heap
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m_pManager->FindPool(p), nullptr);
    EXPECT_EQ(m_pHeap->GetBlockKind(p), uint32_t(VN_ALLOC_GENERAL));
    EXPECT_STREQ(p, "kept");
    char* q = static_cast<char*>(m_pManager->Reallocate(VN_ALLOC_ARRAY, p, 20, 1)); // the block's own kind holds
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(m_pManager->FindPool(q), nullptr);
    EXPECT_EQ(m_pHeap->GetBlockKind(q), uint32_t(VN_ALLOC_GENERAL));
    EXPECT_STREQ(q, "kept");
    VnMemFree(q);
}

TEST(VnGlobalMemoryManager, GeneralBlocksReallocateAndFree)
{
    char* p = static_cast<char*>(VnMemRealloc(nullptr, 100));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, 16));
    std::strcpy(p, "grows");
    p = static_cast<char*>(VnMemRealloc(p, 10000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "grows");
    EXPECT_EQ(VnMemRealloc(p, 0), nullptr);
    EXPECT_EQ(VnMemFree(nullptr), 0);
    void* pAligned = VnMemAlloc(100, 128);
    EXPECT_TRUE(IsAligned(pAligned, 128));
    VnMemFree(pAligned);
    void* p16 = VnMemAlloc16(8);
    EXPECT_TRUE(IsAligned(p16, 16));
    VnMemFree(p16);
}

TEST(VnGlobalMemoryManager, OutOfMemoryIsNullOrBadAlloc)
{
    if (VnMemoryManager::IsEngineHeapChosen()) {
        const size_t uiHuge = size_t(1) << 31;
        EXPECT_EQ(VnMemoryManager::EnsureStarted()->Allocate(0, uiHuge, 1), nullptr);
        EXPECT_EQ(::operator new(uiHuge, std::nothrow), nullptr);
        EXPECT_EQ(::operator new[](uiHuge, std::align_val_t(64), std::nothrow), nullptr);
        VnTestLogCapture log;
        EXPECT_THROW(::operator delete(::operator new(uiHuge)), std::bad_alloc);
        EXPECT_TRUE(log.Contains("out of memory"));
    } else {
        GTEST_SKIP() << "the system allocator decides for itself";
    }
}

// A pool keeps its full mark in its own word until it is given a bit of a
// shared one; pools sharing a word set and clear only their own bits.
TEST(VnBlockPool, FullMarksMoveToASharedWordAndKeepTheirOwnBits)
{
    VnPrivateHeap heap(1 * MB);
    ASSERT_EQ(heap.m_iInitialised, 1);
    VnBlockPool small(&heap.Get(), 16, 4);
    VnBlockPool large(&heap.Get(), 64, 2);
    void* apSmall[4];
    for (void*& p : apSmall) p = small.Alloc();
    EXPECT_EQ(small.Alloc(), nullptr); // the fifth finds the pool full
    EXPECT_FALSE(small.MayHaveFree());

    std::atomic<uint32_t> uiFull{0};
    small.ShareFullMark(&uiFull, 1u << 5); // the mark moves with the state it had
    large.ShareFullMark(&uiFull, 1u << 2);
    EXPECT_EQ(uiFull.load(), 0x20u);
    void* pLarge1 = large.Alloc();
    void* pLarge2 = large.Alloc();
    ASSERT_NE(pLarge2, nullptr);
    EXPECT_EQ(large.Alloc(), nullptr);
    EXPECT_EQ(uiFull.load(), 0x24u);
    EXPECT_FALSE(large.MayHaveFree());

    EXPECT_EQ(small.Free(apSmall[1]), 1);
    EXPECT_EQ(uiFull.load(), 0x04u);
    EXPECT_TRUE(small.MayHaveFree());
    EXPECT_FALSE(large.MayHaveFree());
    EXPECT_EQ(small.Alloc(), apSmall[1]);
    EXPECT_EQ(small.Alloc(), nullptr);
    EXPECT_EQ(uiFull.load(), 0x24u);

    EXPECT_EQ(large.Free(pLarge1), 1);
    EXPECT_EQ(large.Free(pLarge2), 1);
    EXPECT_EQ(uiFull.load(), 0x20u);
    for (void* p : apSmall) EXPECT_EQ(small.Free(p), 1);
    EXPECT_EQ(uiFull.load(), 0u);
}

// Threads give whole chains back to one pool without its lock while others
// take chains and single blocks under it: no block is lost or handed out
// twice, the count in use comes back to 0, and the full mark does not stay
// set over a chain given back. 256 blocks of 64 bytes, four threads: two
// take 8 blocks at a time and give them back as a chain, two take and give
// back single blocks; every block taken is marked with its taker and checked
// before it goes back.
TEST(VnBlockPool, ChainsGivenBackWithoutTheLockComeBackWholeUnderContention)
{
    VnPrivateHeap heap(1 * MB);
    ASSERT_EQ(heap.m_iInitialised, 1);
    constexpr uint32_t BLOCKS = 256;
    VnBlockPool pool(&heap.Get(), 64, BLOCKS);
    std::atomic<uint32_t> uiFull{0};
    pool.ShareFullMark(&uiFull, 1);
    std::atomic<int> iBroken{0};
    auto mark = [&](void* p, uint32_t uiOwner) { static_cast<uint32_t*>(p)[8] = uiOwner; };
    auto owned = [&](void* p, uint32_t uiOwner) { return static_cast<uint32_t*>(p)[8] == uiOwner; };
    auto chains = [&](uint32_t uiOwner) {
        for (int i = 0; i < 20000; ++i) {
            void* pHead = nullptr;
            void* pTail = nullptr;
            const uint32_t uiTaken = pool.AllocBatch(&pHead, &pTail, 8);
            std::vector<void*> blocks;
            for (void* p = pHead; p && blocks.size() <= BLOCKS; p = *static_cast<void**>(p)) blocks.push_back(p);
            if (blocks.size() != uiTaken) ++iBroken;
            for (void* p : blocks) {
                VnUntag(p); // handed out, as a thread's cache does
                mark(p, uiOwner);
            }
            for (void* p : blocks) {
                if (!owned(p, uiOwner)) ++iBroken;
                if (!pool.Release(p)) ++iBroken;
            }
            for (size_t j = 0; j + 1 < blocks.size(); ++j) *static_cast<void**>(blocks[j]) = blocks[j + 1];
            if (!blocks.empty()) {
                *static_cast<void**>(blocks.back()) = nullptr;
                pool.FreeBatch(blocks.front(), blocks.back(), static_cast<uint32_t>(blocks.size()));
            }
        }
    };
    auto singles = [&](uint32_t uiOwner) {
        for (int i = 0; i < 40000; ++i) {
            void* p = pool.Alloc();
            if (!p) continue; // every block out at this moment
            mark(p, uiOwner);
            std::this_thread::yield();
            if (!owned(p, uiOwner) || pool.Free(p) != 1) ++iBroken;
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(chains, 1u);
    threads.emplace_back(chains, 2u);
    threads.emplace_back(singles, 3u);
    threads.emplace_back(singles, 4u);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(iBroken.load(), 0);
    EXPECT_EQ(pool.GetUsedCount(), 0u);
    EXPECT_EQ(uiFull.load(), 0u);
    // Every block comes out once more, and then the pool is full.
    std::vector<void*> all;
    while (void* p = pool.Alloc()) all.push_back(p);
    EXPECT_EQ(all.size(), size_t(BLOCKS));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(uiFull.load(), 1u);
    for (void* p : all) pool.Free(p);
}

// A pool's arena starts a page. Given the bytes of its pages, the pool
// writes its code to a page's byte when it hands out the first block that
// starts in the page, having tagged the page's other blocks free: at once for
// pages begun before (whose blocks handed out keep their marks), never for
// pages not begun. A block that starts in one page and ends in the next
// begins only the first.
TEST(VnBlockPool, APageTakesItsCodeWithItsFirstBlockAndItsOtherBlocksAreTaggedFree)
{
    VnPrivateHeap heap(1 * MB);
    ASSERT_EQ(heap.m_iInitialised, 1);
    void* pBefore = heap->Allocate(VN_ALLOC_OBJECT, 100, 4); // the heap's start is taken
    ASSERT_NE(pBefore, nullptr);
    // A stride of 448 bytes (7 lines): blocks 0 to 9 start in the first page
    // (block 9 at 4,032 ends at 4,480, in the second), 10 (at 4,480) to 18 in
    // the second, 19 in the third.
    VnBlockPool pool(&heap.Get(), 400, 20);
    ASSERT_TRUE(pool.IsValid());
    ASSERT_EQ(pool.GetStride(), 448u);
    uint8_t* pArena = const_cast<uint8_t*>(pool.GetArenaStart());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pArena) & 4095, 0u);
    EXPECT_GT(static_cast<void*>(pArena), pBefore);
    EXPECT_EQ(pool.GetArenaEnd(), pArena + 8960);
    void* pFirst = pool.Alloc(); // block 0, in use
    ASSERT_EQ(pFirst, pArena);
    std::array<std::atomic<uint32_t>, 4> aucPages{};
    ASSERT_TRUE(pool.SetChunkCodes(aucPages.data(), 9));
    auto pages = [&] { return std::array<uint32_t, 4>{aucPages[0], aucPages[1], aucPages[2], aucPages[3]}; };
    EXPECT_EQ(pages(), (std::array<uint32_t, 4>{9, 0, 0, 0}));
    EXPECT_FALSE(VnIsTaggedFree(pFirst));
    for (size_t i = 1; i < 10; ++i) EXPECT_TRUE(VnIsTaggedFree(pArena + i * 448)) << i;
    EXPECT_FALSE(VnIsTaggedFree(pArena + 10 * 448)) << "the second page is not begun";
    void* apBatch[2] = {};
    ASSERT_EQ(pool.AllocBatch(&apBatch[0], &apBatch[1], 9), 9u); // blocks 1 to 9
    EXPECT_EQ(apBatch[0], pArena + 9 * 448);
    EXPECT_EQ(pages(), (std::array<uint32_t, 4>{9, 0, 0, 0}))
        << "block 9 ends in the second page but starts in the first";
    void* pEleventh = pool.Alloc(); // block 10, the first that starts in the second page
    ASSERT_EQ(pEleventh, pArena + 4480);
    EXPECT_EQ(pages(), (std::array<uint32_t, 4>{9, 9, 0, 0}));
    EXPECT_FALSE(VnIsTaggedFree(pEleventh));
    for (size_t i = 11; i < 19; ++i) EXPECT_TRUE(VnIsTaggedFree(pArena + i * 448)) << i;
    EXPECT_FALSE(VnIsTaggedFree(pArena + 19 * 448)) << "the third page is not begun";
    // A block that comes back and goes out again changes no page.
    EXPECT_EQ(pool.Free(pEleventh), 1);
    EXPECT_EQ(pool.Alloc(), pEleventh);
    EXPECT_EQ(pages(), (std::array<uint32_t, 4>{9, 9, 0, 0}));
    // Inside a block, or on a stride of 512, is no block of the pool's.
    EXPECT_EQ(pool.Free(pArena + 512), 0);
    EXPECT_EQ(pool.Free(pArena + 4096), 0);
    heap->Free(VN_ALLOC_OBJECT, pBefore);
}

// Blocks of up to 128 bytes lie a power of two apart (16 bytes at least);
// larger ones an odd number of 64-byte lines apart, so that the first lines
// of consecutive blocks fall on every line of a page in turn (at 256 or 512
// bytes apart they would all fall on a quarter or an eighth of them, and in
// as few of the processor cache's sets).
TEST(VnBlockPool, LargeBlocksLieAnOddNumberOfLinesApart)
{
    const std::pair<uint32_t, uint32_t> aCases[] = {{1, 16},    {8, 16},    {16, 16},   {17, 32},   {64, 64},
                                                    {65, 128},  {128, 128}, {129, 192}, {192, 192}, {193, 320},
                                                    {256, 320}, {320, 320}, {321, 448}, {400, 448}, {512, 576}};
    for (const auto& [uiSize, uiStride] : aCases) EXPECT_EQ(VnBlockPool::StrideFor(uiSize), uiStride) << uiSize;
    VnPrivateHeap heap(4 * MB);
    ASSERT_EQ(heap.m_iInitialised, 1);
    for (const uint32_t uiSize : {256u, 512u}) {
        VnBlockPool pool(&heap.Get(), uiSize, 64);
        ASSERT_TRUE(pool.IsValid());
        std::vector<void*> blocks;
        while (void* p = pool.Alloc()) blocks.push_back(p);
        ASSERT_EQ(blocks.size(), 64u);
        // The line of each block's start within its 4 KB stretch: 64 blocks, 64 lines.
        std::vector<bool> lines(64, false);
        for (void* p : blocks) lines[(reinterpret_cast<uintptr_t>(p) >> 6) & 63] = true;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), true), 64) << uiSize;
        for (void* p : blocks) EXPECT_EQ(pool.Free(p), 1);
    }
}

// The block right past those handed out so far was never anyone's: freeing it
// is refused, so that it cannot be handed out twice (once from the free list,
// once from the untouched end).
TEST(VnBlockPool, TheFirstUntouchedBlockCannotBeFreed)
{
    VnPrivateHeap heap(1 * MB);
    ASSERT_EQ(heap.m_iInitialised, 1);
    VnBlockPool pool(&heap.Get(), 32, 8);
    ASSERT_TRUE(pool.IsValid());
    uint8_t* pFirst = static_cast<uint8_t*>(pool.Alloc());
    ASSERT_EQ(pFirst, pool.GetArenaStart());
    VnTestLogCapture log;
    EXPECT_EQ(pool.Free(pFirst + 32), 0);
    EXPECT_TRUE(log.Contains("refused to free"));
    EXPECT_EQ(pool.GetUsedCount(), 1u);
    void* pSecond = pool.Alloc();
    void* pThird = pool.Alloc();
    EXPECT_EQ(pSecond, pFirst + 32);
    EXPECT_EQ(pThird, pFirst + 64);
    EXPECT_EQ(pool.GetUsedCount(), 3u);
    for (void* p : {static_cast<void*>(pFirst), pSecond, pThird}) EXPECT_EQ(pool.Free(p), 1);
}

// Small heap blocks that pass through a thread's bins take the bin's size:
// every size up to 8 granules, then four sizes per doubling up to 64
// granules (1 KB); larger blocks are the heap's own size.
TEST_F(VnHeapBinTest, HeapBinBlocksTakeTheirBinsSize)
{
    const Case aCases[] = {
        {0, 16},    {1, 16},    {16, 16},   {17, 32},   {128, 128}, {129, 160},   {160, 160},   {161, 192},
        {256, 256}, {257, 320}, {300, 320}, {512, 512}, {513, 640}, {1000, 1024}, {1024, 1024}, {1025, 1040},
    };
    std::thread worker([&] {
        for (const Case& c : aCases) {
            // 16-byte aligned, as the script machine asks: a heap block of kind 1.
            void* p = m_pManager->Allocate(VN_ALLOC_OBJECT, c.uiRequest, 16);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(m_pManager->FindPool(p), nullptr);
            EXPECT_EQ(m_pHeap->GetBlockSize(p), c.uiBlock) << c.uiRequest << " bytes";
            EXPECT_EQ(m_pHeap->GetBlockKind(p), uint32_t(VN_ALLOC_OBJECT));
            std::memset(p, 0x5a, c.uiRequest);
            m_pManager->Free(VN_ALLOC_OBJECT, p);
        }
        // A block of no bin's size (13 granules, made by the heap for a
        // 64-byte alignment) goes straight back to the heap; one of a bin's
        // size stays a live heap block in the bin until the thread ends.
        VnMemoryStats before, after;
        void* pOdd = VnMemAlloc(200, 64);
        ASSERT_EQ(m_pHeap->GetBlockSize(pOdd), 208u);
        ASSERT_EQ(m_pHeap->GetStats(before), 1);
        VnMemFree(pOdd);
        ASSERT_EQ(m_pHeap->GetStats(after), 1);
        EXPECT_EQ(after.m_uiLiveAllocations, before.m_uiLiveAllocations - 1);
        void* pBinned = VnMemAlloc(200, 16); // 13 granules round up to 14
        ASSERT_EQ(m_pHeap->GetBlockSize(pBinned), 224u);
        ASSERT_EQ(m_pHeap->GetStats(before), 1);
        VnMemFree(pBinned);
        ASSERT_EQ(m_pHeap->GetStats(after), 1);
        EXPECT_EQ(after.m_uiLiveAllocations, before.m_uiLiveAllocations);
        // A block of a bin's size that the heap made itself (256 bytes at a
        // 64-byte alignment: 16 granules) goes straight back as well: only
        // blocks a bin handed out join a bin.
        void* pAligned = VnMemAlloc(256, 64);
        ASSERT_EQ(m_pHeap->GetBlockSize(pAligned), 256u);
        EXPECT_TRUE(IsAligned(pAligned, 64));
        ASSERT_EQ(m_pHeap->GetStats(before), 1);
        VnMemFree(pAligned);
        ASSERT_EQ(m_pHeap->GetStats(after), 1);
        EXPECT_EQ(after.m_uiLiveAllocations, before.m_uiLiveAllocations - 1);
    });
    worker.join();
    EXPECT_EQ(m_pHeap->CheckHeap(), 1);
}

// A full pool's blocks that wait in the thread's cache still come before the
// heap: those freed there, once the thread's list of the pool (found empty
// while the pool was full) has taken 16 of them back, and a whole chain taken
// back from the pool.
TEST_F(VnEngineHeapTest, AFullPoolsBlocksInTheThreadsCacheServeBeforeTheHeap)
{
    VnBlockPool* pLargest = m_pManager->GetPool(6);
    std::thread worker([&] {
        std::vector<void*> held;
        while (held.size() < 3000 && (held.empty() || m_pManager->FindPool(held.back()) == pLargest))
            held.push_back(m_pManager->Allocate(VN_ALLOC_ARRAY, 400, 1));
        ASSERT_EQ(m_pManager->FindPool(held.back()), nullptr);
        ASSERT_GE(held.size(), 22u);
        ASSERT_FALSE(pLargest->MayHaveFree());
        // Freed by this thread, the blocks wait in its cache and the pool stays
        // full. With 15 of them there the pool is still passed over; the 16th
        // takes it up again, and the blocks serve, the one freed last first.
        const std::vector<void*> cached(held.begin(), held.begin() + 16);
        for (size_t i = 0; i < 15; ++i) m_pManager->Free(VN_ALLOC_ARRAY, held[i]);
        EXPECT_FALSE(pLargest->MayHaveFree());
        void* pSpilled = m_pManager->Allocate(VN_ALLOC_ARRAY, 300, 1);
        EXPECT_EQ(m_pManager->FindPool(pSpilled), nullptr) << "15 blocks back";
        m_pManager->Free(VN_ALLOC_ARRAY, pSpilled);
        m_pManager->Free(VN_ALLOC_ARRAY, held[15]);
        EXPECT_FALSE(pLargest->MayHaveFree());
        for (size_t i = 16; i-- > 0;) {
            held[i] = m_pManager->Allocate(VN_ALLOC_ARRAY, 300, 1);
            EXPECT_EQ(held[i], cached[i]) << "block " << i;
        }
        // Twenty blocks go back to the pool; the next refill takes all of them
        // at once (the pool is full again) and they serve the next twenty requests.
        for (size_t i = 1; i <= 20; ++i) m_pManager->Free(VN_ALLOC_ARRAY, held[i]);
        VnMemoryManager::FlushThreadCache();
        EXPECT_TRUE(pLargest->MayHaveFree());
        for (size_t i = 1; i <= 20; ++i) {
            held[i] = m_pManager->Allocate(VN_ALLOC_ARRAY, 512, 1);
            EXPECT_EQ(m_pManager->FindPool(held[i]), pLargest) << "request " << i;
        }
        EXPECT_FALSE(pLargest->MayHaveFree());
        for (void* p : held) m_pManager->Free(VN_ALLOC_ARRAY, p);
    });
    worker.join();
}

// A thread that only frees blocks others allocated keeps them in its own
// caches (no lock per free): the pool's count and the heap's live blocks
// change only when the thread ends; the frees are counted at once.
TEST_F(VnEngineHeapTest, AThreadThatOnlyFreesCachesWhatItFrees)
{
    VnBlockPool* pPool = m_pManager->GetPool(5); // 256 bytes: no size the thread's own start frees
    std::vector<void*> poolBlocks, heapBlocks;
    for (int i = 0; i < 50; ++i) {
        poolBlocks.push_back(VnMemAlloc(200, 1));
        heapBlocks.push_back(VnMemAlloc16(100)); // 7 granules: a heap bin's block
    }
    const uint32_t uiUsed = pPool->GetUsedCount();
    VnMemoryStats before, after;
    ASSERT_EQ(m_pHeap->GetStats(before), 1);
    VnTestRunOnThread([&] {
        VnMemoryStats start, end;
        ASSERT_EQ(m_pManager->GetStats(start), 1);
        for (void* p : poolBlocks) VnMemFree(p);
        for (void* p : heapBlocks) VnMemFree(p);
        ASSERT_EQ(m_pManager->GetStats(end), 1);
        EXPECT_EQ(end.m_uiFreeCalls - start.m_uiFreeCalls, 50u);
        EXPECT_EQ(pPool->GetUsedCount(), uiUsed);
        VnMemoryStats now;
        ASSERT_EQ(m_pHeap->GetStats(now), 1);
        EXPECT_EQ(now.m_uiLiveAllocations, before.m_uiLiveAllocations);
    });
    ASSERT_FALSE(HasFatalFailure()) << "the test's thread stopped";
    EXPECT_EQ(pPool->GetUsedCount(), uiUsed - 50);
    ASSERT_EQ(m_pHeap->GetStats(after), 1);
    EXPECT_EQ(after.m_uiLiveAllocations, before.m_uiLiveAllocations - 50);
    EXPECT_EQ(m_pHeap->CheckHeap(), 1);
}

// Four threads replace blocks of every path at once (pool sizes with the
// largest pool full, heap-bin sizes, the script machine's aligned blocks,
// sizes past the bins) and hand some blocks to a neighbour to free. No block
// is handed out twice or damaged, and when the threads have ended every pool
// block and heap block they held is back.
TEST_F(VnEngineHeapTest, ThreadsReplaceAndHandOverBlocksOnEveryPath)
{
    VnBlockPool* pLargest = m_pManager->GetPool(6);
    // Fill the 512-byte pool, so that its size spills into the heap's bins.
    std::vector<void*> held;
    while (held.size() < 3000 && (held.empty() || m_pManager->FindPool(held.back()) == pLargest))
        held.push_back(m_pManager->Allocate(VN_ALLOC_ARRAY, 400, 1));
    ASSERT_EQ(m_pManager->FindPool(held.back()), nullptr);
    VnMemoryManager::FlushThreadCache();
    uint32_t auiUsed[7];
    for (uint32_t i = 0; i < 7; ++i) auiUsed[i] = m_pManager->GetPool(i)->GetUsedCount();
    VnMemoryStats before;
    ASSERT_EQ(m_pHeap->GetStats(before), 1);

    std::atomic<int> iBroken{0};
    {
        constexpr int THREADS = 4;
        struct Handover
        {
            VnSpinLockWord uiLock{0};
            std::vector<std::pair<uint8_t*, size_t>> blocks;
        };
        Handover aHandover[THREADS];
        auto check = [&](const uint8_t* p, size_t uiSize) {
            const uint8_t uiMark = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(p) >> 4);
            for (size_t j = 0; j < uiSize; ++j)
                if (p[j] != uiMark) return false;
            return true;
        };
        auto work = [&](int iThread) {
            std::mt19937 rng(static_cast<unsigned>(iThread) + 11);
            constexpr size_t SLOTS = 256;
            std::vector<std::pair<uint8_t*, size_t>> slots(SLOTS, {nullptr, 0});
            auto release = [&](uint8_t* p, size_t uiSize) {
                if (!check(p, uiSize)) ++iBroken;
                m_pManager->Free(VN_ALLOC_OBJECT, p);
            };
            for (int i = 0; i < 40000; ++i) {
                auto& slot = slots[rng() % SLOTS];
                if (slot.first) {
                    if (rng() % 8 == 0) {
                        Handover& next = aHandover[(iThread + 1) % THREADS];
                        VnSpinLockGuard lock(next.uiLock);
                        next.blocks.push_back(slot);
                    } else {
                        release(slot.first, slot.second);
                    }
                }
                const size_t uiSize = rng() % 1200;
                const size_t uiAlign = rng() % 3 == 0 ? 16 : 1;
                uint8_t* p = static_cast<uint8_t*>(m_pManager->Allocate(rng() % 3, uiSize, uiAlign));
                if (!p || (uiAlign == 16 && !IsAligned(p, 16))) {
                    ++iBroken;
                    slot = {nullptr, 0};
                    continue;
                }
                std::memset(p, static_cast<uint8_t>(reinterpret_cast<uintptr_t>(p) >> 4), uiSize);
                slot = {p, uiSize};
                if (i % 64 == 0) {
                    std::vector<std::pair<uint8_t*, size_t>> given;
                    {
                        VnSpinLockGuard lock(aHandover[iThread].uiLock);
                        given.swap(aHandover[iThread].blocks);
                    }
                    for (auto [q, uiLength] : given) release(q, uiLength);
                }
            }
            for (auto [p, uiSize] : slots)
                if (p) release(p, uiSize);
        };
        std::vector<std::thread> threads;
        for (int i = 0; i < THREADS; ++i) threads.emplace_back(work, i);
        for (std::thread& t : threads) t.join();
        for (Handover& h : aHandover)
            for (auto [p, uiSize] : h.blocks) {
                if (!check(p, uiSize)) ++iBroken;
                m_pManager->Free(VN_ALLOC_OBJECT, p);
            }
    } // the test's own vectors go before the count
    VnMemoryManager::FlushThreadCache();
    EXPECT_EQ(iBroken.load(), 0);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(m_pManager->GetPool(i)->GetUsedCount(), auiUsed[i]) << "pool " << i;
    VnMemoryStats after;
    ASSERT_EQ(m_pHeap->GetStats(after), 1);
    EXPECT_EQ(after.m_uiLiveAllocations, before.m_uiLiveAllocations);
    EXPECT_EQ(after.m_uiBytesInUse, before.m_uiBytesInUse);
    EXPECT_EQ(m_pHeap->CheckHeap(), 1);
    for (void* p : held) m_pManager->Free(VN_ALLOC_ARRAY, p);
}

namespace
{

// The short free path takes a pool block in use (into the thread's cache,
// handed out again next) or a small heap block of the thread's bins, and
// leaves every other pointer to Free, which refuses what is no live block;
// the short allocation path hands out the block freed last. Run on a thread
// of its own, with the thread's frees found either way.
void ExpectTheShortPathsTakeOnlyBlocksInUse(VnMemoryManager* pManager)
{
    const size_t auiSizes[7] = {8, 16, 32, 64, 128, 256, 512};
    for (uint32_t i = 0; i < 7; ++i) {
        char* p = static_cast<char*>(::operator new(auiSizes[i]));
        ASSERT_EQ(pManager->FindPool(p), pManager->GetPool(i)) << i;
        EXPECT_FALSE(pManager->FreeToThreadCache(p + 8)) << "inside block " << i;
        // 16 bytes in lies inside the block, except in the two smallest
        // pools, where it starts the next block (which may be another's).
        if (auiSizes[i] > 16) {
            EXPECT_FALSE(pManager->FreeToThreadCache(p + 16)) << "inside block " << i;
        }
        EXPECT_TRUE(pManager->FreeToThreadCache(p)) << i;
        EXPECT_FALSE(pManager->FreeToThreadCache(p)) << "second free " << i;
        EXPECT_EQ(::operator new(auiSizes[i]), p) << "the block freed last comes first " << i;
        ::operator delete(p);
    }
    // The first block never handed out of a pool that has one (the
    // 32-byte pool's 65,536 blocks are far more than the tests use).
    VnBlockPool* pPool = pManager->GetPool(2);
    const uint32_t uiUntouched = pPool->GetUntouchedMark()->load();
    ASSERT_LT(uiUntouched, pPool->GetBlockCount());
    uint8_t* pNever = const_cast<uint8_t*>(pPool->GetArenaStart()) + size_t(uiUntouched) * 32;
    EXPECT_FALSE(pManager->FreeToThreadCache(pNever));
    // A small aligned heap block goes back to its bin; a large one is the heap's.
    void* pBin = VnMemAlloc(100, 16);
    ASSERT_EQ(pManager->FindPool(pBin), nullptr);
    EXPECT_FALSE(pManager->FreeToThreadCache(static_cast<char*>(pBin) + 16));
    EXPECT_TRUE(pManager->FreeToThreadCache(pBin));
    EXPECT_FALSE(pManager->FreeToThreadCache(pBin));
    EXPECT_EQ(VnMemAlloc(100, 16), pBin);
    VnMemFree(pBin);
    void* pLarge = ::operator new(2000);
    EXPECT_FALSE(pManager->FreeToThreadCache(pLarge));
    ::operator delete(pLarge);
}

// A block the optimiser must treat as used: a new whose block nothing reads
// may be left out with its delete, and the frees a test counts never happen.
template <typename T>
T* Kept(T* p)
{
    asm volatile("" : "+r"(p) : : "memory");
    return p;
}

// Frees n pool blocks (64 bytes) and, with bHeapToo, as many heap-bin blocks
// (112 bytes, 16-byte aligned) between them.
void FreeBlocksOfEachKind(size_t n, bool bHeapToo)
{
    std::vector<void*> blocks;
    for (size_t i = 0; i < n; ++i) {
        blocks.push_back(::operator new(64));
        if (bHeapToo) blocks.push_back(VnMemAlloc(100, 16));
    }
    for (void* p : blocks) VnMemFree(p);
}

} // namespace

TEST_F(VnEngineHeapTest, TheShortFreePathTakesOnlyBlocksInUse)
{
    VnTestRunOnThread([&] { ASSERT_NO_FATAL_FAILURE(ExpectTheShortPathsTakeOnlyBlocksInUse(m_pManager)); });
}

// A pool page's blocks are all tagged free when the pool hands out the
// page's first block: a free of one of its blocks never handed out is
// refused with its report, as is a free of the next page's first block (a
// page not begun), a second free of a block handed out, and a pointer inside
// one. The 256-byte pool (blocks 320 bytes apart, 12 or 13 starting in a
// page) is taken block by block until its untouched end lies inside a page;
// nothing else here asks it for a block, which would be the one never handed out.
TEST_F(VnEngineHeapTest, TheShortFreeRefusesBlocksOfABegunPageNeverHandedOut)
{
    VnBlockPool* pPool = m_pManager->GetPool(5);
    const std::atomic<uint32_t>& uiUntouched = *pPool->GetUntouchedMark();
    std::vector<void*> taken;
    taken.reserve(20000);
    const uint32_t uiStart = uiUntouched.load();
    ASSERT_EQ(pPool->GetStride(), 320u);
    // The page (from the arena's start) that block i starts in.
    auto page = [](uint32_t i) { return size_t(i) * 320 / 4096; };
    while (taken.size() < 17000 && (uiUntouched.load() == uiStart || page(uiUntouched) != page(uiUntouched - 1)))
        taken.push_back(pPool->Alloc());
    ASSERT_NE(taken.back(), nullptr);
    const uint32_t uiEnd = uiUntouched.load();
    ASSERT_EQ(page(uiEnd), page(uiEnd - 1));
    uint32_t uiNextPage = uiEnd;
    while (page(uiNextPage) == page(uiEnd)) ++uiNextPage;
    uint8_t* pArena = const_cast<uint8_t*>(pPool->GetArenaStart());
    uint8_t* pNever = pArena + size_t(uiEnd) * 320;         // in the page begun last
    uint8_t* pNextPage = pArena + size_t(uiNextPage) * 320; // the first block of a page not begun
    uint8_t* pLast = pArena + size_t(uiEnd - 1) * 320;      // handed out last, in use
    ASSERT_EQ(taken.back(), pLast);
    VnTestRunOnThread([&] {
        ::operator delete(Kept(::operator new(8))); // the thread's cache is open
        EXPECT_FALSE(m_pManager->FreeToThreadCache(pNever));
        EXPECT_FALSE(m_pManager->FreeToThreadCache(pNextPage));
        EXPECT_FALSE(m_pManager->FreeToThreadCache(pLast + 16));
        EXPECT_TRUE(m_pManager->FreeToThreadCache(pLast));
        EXPECT_FALSE(m_pManager->FreeToThreadCache(pLast)) << "the second free";
        EXPECT_EQ(::operator new(256), pLast) << "the block freed once comes back once";
        // Free, past the short path, refuses them with its report.
        VnTestLogCapture log;
        for (uint8_t* p : {pNever, pNextPage, pLast + 16}) ::operator delete(p);
        EXPECT_EQ(log.GetCount(), 3u);
        EXPECT_TRUE(log.Contains("refused to free"));
    });
    ASSERT_FALSE(HasFatalFailure()) << "the test's thread stopped";
    for (void* p : taken) EXPECT_EQ(pPool->Free(p), 1);
}

// A thread whose frees mix pool and heap blocks takes both on the short
// paths, which take the same blocks whatever the mix. A full pool's blocks in
// the thread's cache still serve before the heap once 16 are back (the pool's
// list ran dry while it was full), and the bin's block freed last serves
// next. The test takes the largest pool's free blocks, as many as earlier
// tests left, and gives them back.
TEST_F(VnEngineHeapTest, AThreadWhoseFreesMixPoolAndHeapBlocksTakesBoth)
{
    VnBlockPool* pLargest = m_pManager->GetPool(6);
    VnTestRunOnThread([&] {
        ::operator delete(Kept(::operator new(8)));
        FreeBlocksOfEachKind(1024, true);
        ASSERT_NO_FATAL_FAILURE(ExpectTheShortPathsTakeOnlyBlocksInUse(m_pManager));

        std::vector<char*> held;
        while (held.size() < 3000 && (held.empty() || m_pManager->FindPool(held.back()) == pLargest))
            held.push_back(Kept(new char[400]));
        ASSERT_EQ(m_pManager->FindPool(held.back()), nullptr);
        ASSERT_GE(held.size(), 17u);
        ASSERT_FALSE(pLargest->MayHaveFree());
        char* m_pHeap = Kept(new char[300]);
        EXPECT_EQ(m_pManager->FindPool(m_pHeap), nullptr);
        delete[] m_pHeap;
        EXPECT_EQ(Kept(new char[300]), m_pHeap) << "the bin's block freed last";
        for (size_t i = 0; i < 15; ++i) delete[] held[i];
        char* pSpilled = Kept(new char[257]);
        EXPECT_EQ(m_pManager->FindPool(pSpilled), nullptr) << "15 of the full pool's blocks in the thread's cache";
        delete[] pSpilled;
        delete[] held[15];
        for (size_t i = 16; i-- > 0;)
            EXPECT_EQ(Kept(new char[257]), held[i]) << "the full pool's block " << i << " in the thread's cache";
        delete[] m_pHeap;
        for (char* p : held) delete[] p;
        FreeBlocksOfEachKind(2048, false);
        ASSERT_NO_FATAL_FAILURE(ExpectTheShortPathsTakeOnlyBlocksInUse(m_pManager));
    });
}

// With every pool that could hold it full (and none of their blocks in the
// thread's cache), an unaligned request takes a heap block of its bin's size
// and of its kind, before and after the thread's frees were all heap blocks:
// every size up to 8 granules, then four sizes per doubling. A block freed
// serves the next request of its bin, not one of the next bin.
TEST_F(VnHeapBinTest, RequestsThePoolsPassOverTakeTheBinOfTheirSize)
{
    const Case aCases[] = {
        {0, 16},    {1, 16},    {8, 16},    {9, 16},    {16, 16},   {17, 32},   {24, 32},   {100, 112},
        {128, 128}, {129, 160}, {136, 160}, {161, 192}, {200, 224}, {256, 256}, {257, 320}, {264, 320},
        {300, 320}, {320, 320}, {321, 384}, {400, 448}, {449, 512}, {512, 512},
    };
    VnTestRunOnThread([&] {
        // Fill the pools from the largest down, until each one's size spills into the heap.
        std::vector<void*> held;
        for (uint32_t i = 7; i-- > 0;) {
            VnBlockPool* pPool = m_pManager->GetPool(i);
            const size_t uiSize = pPool->GetBlockSize();
            do {
                held.push_back(m_pManager->Allocate(VN_ALLOC_ARRAY, uiSize, 1));
                ASSERT_NE(held.back(), nullptr);
            } while (m_pManager->FindPool(held.back()) == pPool);
            ASSERT_EQ(m_pManager->FindPool(held.back()), nullptr) << "pool " << i;
        }
        for (uint32_t i = 0; i < 7; ++i) ASSERT_FALSE(m_pManager->GetPool(i)->MayHaveFree()) << "pool " << i;
        for (const bool bAfterHeapFrees : {false, true}) {
            if (bAfterHeapFrees) FreeBlocksOfEachKind(1024, false); // all heap blocks now
            for (const Case& c : aCases) {
                char* p = Kept(new char[c.uiRequest]);
                EXPECT_EQ(m_pManager->FindPool(p), nullptr) << c.uiRequest << " bytes";
                EXPECT_EQ(m_pHeap->GetBlockSize(p), c.uiBlock) << c.uiRequest << " bytes";
                EXPECT_EQ(m_pHeap->GetBlockKind(p), uint32_t(VN_ALLOC_ARRAY)) << c.uiRequest << " bytes";
                ASSERT_GE(m_pHeap->GetBlockSize(p), c.uiRequest) << "a block too small would be overrun";
                std::memset(p, 0x5a, c.uiRequest);
                delete[] p;
            }
            // 257 and 320 bytes share the bin of 20 granules; 321 bytes takes the next.
            char* pBlock = Kept(new char[257]);
            delete[] pBlock;
            char* pSameBin = Kept(new char[320]);
            EXPECT_EQ(pSameBin, pBlock);
            delete[] pSameBin;
            char* pNextBin = Kept(new char[321]);
            EXPECT_NE(pNextBin, pBlock);
            delete[] pNextBin;
        }
        for (void* p : held) m_pManager->Free(VN_ALLOC_ARRAY, p);
    });
}

// A thread's bins together hold at most 2 MB once 1,024 requests have taken
// the longer path: past it they go back to the heap down to a quarter of
// their bounds.
TEST_F(VnEngineHeapTest, AThreadsBinsPastTwoMegabytesGoBackToTheHeap)
{
    // Each bin's size in granules and its bound in blocks (8,192 / granules, 16 to 256).
    constexpr std::pair<uint32_t, uint32_t> BINS[] = {
        {1, 256},  {2, 256},  {3, 256},  {4, 256},  {5, 256},  {6, 256},  {7, 256},  {8, 256},  {10, 256}, {12, 256},
        {14, 256}, {16, 256}, {20, 256}, {24, 256}, {28, 256}, {32, 256}, {40, 204}, {48, 170}, {56, 146}, {64, 128},
    };
    uint32_t uiHeld = ~0u;
    VnTestRunOnThread([&] {
        std::vector<std::pair<uint32_t, void*>> blocks;
        blocks.reserve(3 * 20 * 256);
        VnMemoryStats start, after;
        ASSERT_EQ(m_pHeap->GetStats(start), 1);
        // A bound's worth of blocks of every bin's size in each kind that has
        // bins: the empty bins refill by half bounds, so once all are freed
        // every bin is full, 1,309,440 bytes a kind and 3,928,320 in all.
        for (uint32_t uiKind = 0; uiKind < 3; ++uiKind) {
            for (auto [uiGranules, uiBound] : BINS) {
                for (uint32_t i = 0; i < uiBound; ++i) {
                    void* p = m_pManager->Allocate(uiKind, size_t(uiGranules) * 16, 16);
                    ASSERT_NE(p, nullptr);
                    blocks.emplace_back(uiKind, p);
                }
            }
        }
        for (auto [uiKind, p] : blocks) m_pManager->Free(uiKind, p);
        // 1,100 requests of the manager's own (the longer path) and frees of
        // one pool block: the 1,024th at the latest finds the bins past their bytes.
        for (int i = 0; i < 1100; ++i) m_pManager->Free(VN_ALLOC_ARRAY, m_pManager->Allocate(VN_ALLOC_ARRAY, 100, 1));
        ASSERT_EQ(m_pHeap->GetStats(after), 1);
        uiHeld = after.m_uiBytesInUse - start.m_uiBytesInUse;
    });
    ASSERT_FALSE(HasFatalFailure()) << "the test's thread stopped";
    EXPECT_LE(uiHeld, 2u * 1024 * 1024);
}

// Each pool's arena is its block count times its stride (a multiple of 16
// bytes, so that every block is 16-byte aligned): a pointer belongs
// to the pool from the arena's first byte to its last block's start (both
// included, and nothing after), and the
// short free takes a block start only, never a pointer past the heap's ends.
TEST_F(VnEngineHeapTest, ArenasEndAtTheirLastBlockAndTheShortFreeAtTheHeapsEnds)
{
    // (stride, arena bytes): 16 x 16,384; 16 x 16,384; 32 x 65,536; 64 x 32,768; 128 x 16,384; 320 x 16,384; 576 x
    // 2,048
    constexpr std::pair<size_t, size_t> ARENAS[7] = {{16, 262144},   {16, 262144},   {32, 2097152}, {64, 2097152},
                                                     {128, 2097152}, {320, 5242880}, {576, 1179648}};
    for (uint32_t i = 0; i < 7; ++i) {
        VnBlockPool* pPool = m_pManager->GetPool(i);
        const uint8_t* pStart = pPool->GetArenaStart();
        const uint8_t* pEnd = pPool->GetArenaEnd();
        ASSERT_EQ(size_t(pEnd - pStart), ARENAS[i].second) << "pool " << i;
        const uint8_t* pLast = pEnd - ARENAS[i].first;
        EXPECT_EQ(m_pManager->FindPool(pStart), pPool) << "pool " << i;
        EXPECT_EQ(m_pManager->FindPool(pLast), pPool) << "pool " << i;
        EXPECT_NE(m_pManager->FindPool(pLast + 1), pPool) << "pool " << i; // past its last block's start
        EXPECT_NE(m_pManager->FindPool(pEnd), pPool) << "pool " << i;
        EXPECT_NE(m_pManager->FindPool(pStart - 16), pPool) << "pool " << i;
    }
    VnTestRunOnThread([&] {
        ::operator delete(Kept(::operator new(8))); // the thread's cache is open
        uint8_t* pBase = m_pHeap->GetGranuleBase();
        uint8_t* pEnd = pBase + size_t(m_pHeap->GetGranuleCount()) * 16;
        // Neither is a block of the heap's: below its first granule, at its end, null.
        for (uint8_t* p : {pBase - 16, pBase - 1, pEnd, pEnd + 16, static_cast<uint8_t*>(nullptr)})
            EXPECT_FALSE(m_pManager->FreeToThreadCache(p)) << static_cast<void*>(p);
    });
}

// A pool is used to its last block before a request spills into the heap,
// on a thread's cache as without one; blocks another thread frees go to that
// thread's cache and, when it ends, back to their pool, which hands them out
// again (the block freed last first).
TEST_F(VnEngineHeapTest, APoolServesToItsLastBlockAndBlocksFreedElsewhereComeBack)
{
    VnBlockPool* pLargest = m_pManager->GetPool(6);
    std::vector<void*> blocks;
    uint32_t uiUsedBefore = 0;
    size_t uiFromPool = 0;
    bool bLastBlockServed = false;
    VnTestRunOnThread([&] {
        // The blocks in use (or in other threads' caches) before; 2,048 in all.
        uiUsedBefore = pLargest->GetUsedCount();
        const uint8_t* pLastBlock = pLargest->GetArenaEnd() - 576;
        for (size_t i = 0; i < 3000; ++i) {
            void* p = Kept(::operator new[](400));
            blocks.push_back(p);
            if (m_pManager->FindPool(p) != pLargest) break;
            ++uiFromPool;
            bLastBlockServed |= p == pLastBlock;
        }
        ASSERT_EQ(m_pManager->FindPool(blocks.back()), nullptr) << "the 2,049th block is the heap's";
        EXPECT_FALSE(pLargest->MayHaveFree());
        EXPECT_EQ(pLargest->GetUsedCount(), 2048u);
        ::operator delete[](blocks.back()); // the heap's block
        blocks.pop_back();
    });
    ASSERT_FALSE(HasFatalFailure()) << "the test's thread stopped";
    EXPECT_EQ(uiFromPool, 2048u - uiUsedBefore);
    EXPECT_EQ(pLargest->GetUsedCount(), 2048u) << "the blocks stay in use when the thread that took them ends";
    // Had the arena's last block been handed out before, it is in use still.
    EXPECT_TRUE(bLastBlockServed || pLargest->GetUntouchedMark()->load() == 2048u);
    // Another thread frees them all, in order, and ends.
    VnTestRunOnThread([&] {
        for (void* p : blocks) ::operator delete[](p);
    });
    EXPECT_EQ(pLargest->GetUsedCount(), uiUsedBefore);
    EXPECT_TRUE(pLargest->MayHaveFree());
    VnTestRunOnThread([&] {
        void* p = Kept(::operator new[](300));
        EXPECT_EQ(p, blocks.back()) << "the block freed last comes first";
        ::operator delete[](p);
    });
}
