// The engine heap's thread caches and bins: blocks going back when a thread ends, small heap blocks
// through the bins, whole-page runs, reallocation within a kind, and blocks handed between threads.
#include "tests/core/memory/memory_manager_fixture.h"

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
