// The memory manager: its seven pools in order, requests to the smallest fitting pool or the heap, a full
// pool spilling into the next, frees of what is no live block, reallocation, threads sharing the pools,
// and the global manager under the program's allocations. The engine heap's caches and bins and the block
// pools have files of their own.
#include "tests/core/memory/memory_manager_fixture.h"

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

TEST(VnGlobalMemoryManager, StaticInitialisersAllocateThroughIt)
{
    EXPECT_TRUE(s_staticAllocation.m_bManagerExisted);
    if (VnMemoryManager::IsEngineHeapChosen()) {
        EXPECT_EQ(s_staticAllocation.m_uiPools, 7u);
        EXPECT_NE(VnMemoryManager::GetInstance()->FindPool(s_staticAllocation.m_pBlock), nullptr);
    }
    EXPECT_EQ(*s_staticAllocation.m_pBlock, 7);
}

TEST(VnGlobalMemoryManager, ProgramAllocationsGoThroughIt)
{
    VnMemoryManager* pManager = VnMemoryManager::GetInstance();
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
