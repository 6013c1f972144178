// The block pools: full marks in a shared word, chains given back without the lock, a page's code with
// its first block, large blocks' line spacing, and the first untouched block.
#include "tests/core/memory/memory_manager_fixture.h"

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
