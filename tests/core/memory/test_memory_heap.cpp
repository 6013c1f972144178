#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/memory/VnStdAllocator.h"
#include "core/memory/VnSystemAllocator.h"
#include "core/xml/VnStream.h"
#include "tests/core/memory/test_memory_fixture.h"

TEST(VnTlsfAllocator, StartsWithOneFreeBlockAndCountsSerials)
{
    VnPrivateHeap heap(4 * MB);
    ASSERT_EQ(heap.m_iInitialised, 1);
    VnMemoryStats stats = heap.Stats();
    EXPECT_EQ(stats.m_uiFreeBlocks, 1u);
    EXPECT_EQ(stats.m_uiBytesInUse, 0u);
    EXPECT_EQ(stats.m_uiHeapSize, 4 * MB);
    EXPECT_EQ(heap->GetAllocationSerial(), 1u);
    void* p = heap->Allocate(0, 10, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap->GetAllocationSerial(), 2u);
    EXPECT_EQ(heap.Stats().m_uiLiveAllocations, 1u);
    heap->Free(0, p);
    stats = heap.Stats();
    EXPECT_EQ(stats.m_uiFreeBlocks, 1u);
    EXPECT_EQ(stats.m_uiLiveAllocations, 0u);
    EXPECT_EQ(stats.m_uiAllocationCalls, 1u);
    EXPECT_EQ(stats.m_uiFreeCalls, 1u);
}

TEST(VnTlsfAllocator, SizesAreWholeGranules)
{
    struct Case
    {
        size_t uiAsk, uiGranted;
    };
    const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {500, 512}, {512, 512}, {513, 528}, {70000, 70000}};
    VnPrivateHeap heap(4 * MB);
    for (const Case& c : cases) {
        void* p = heap->Allocate(1, c.uiAsk, 0);
        ASSERT_NE(p, nullptr) << c.uiAsk;
        EXPECT_TRUE(IsAligned(p, 16)) << c.uiAsk;
        EXPECT_EQ(heap->GetBlockSize(p), c.uiGranted) << c.uiAsk;
        EXPECT_EQ(heap.Stats().m_uiBytesInUse, c.uiGranted) << c.uiAsk;
        heap->Free(1, p);
    }
    EXPECT_EQ(heap->CheckHeap(), 1);
}

TEST(VnTlsfAllocator, AlignedRequestsSplitOffALeadingFreeBlock)
{
    VnPrivateHeap heap(4 * MB);
    for (uint32_t uiLog2 : {5u, 6u, 8u, 12u, 16u}) {
        // A 16-byte block first, so the next free data address is misaligned.
        void* pFirst = heap->Allocate(0, 16, 0);
        void* p = heap->Allocate(0, 100, uiLog2);
        ASSERT_NE(p, nullptr) << uiLog2;
        EXPECT_TRUE(IsAligned(p, size_t(1) << uiLog2)) << uiLog2;
        // The leading part and the rest after the block are both free.
        EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 2u) << uiLog2;
        EXPECT_EQ(heap->CheckHeap(), 1) << uiLog2;
        heap->Free(0, p);
        heap->Free(0, pFirst);
        EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 1u) << uiLog2;
    }
}

TEST(VnTlsfAllocator, NeighboursMergeInEveryFreeOrder)
{
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    VnPrivateHeap heap(1 * MB);
    for (const auto& order : orders) {
        void* ap[3] = {heap->Allocate(0, 40, 0), heap->Allocate(0, 700, 0), heap->Allocate(0, 16, 0)};
        void* pGuard = heap->Allocate(0, 16, 0); // keeps the three off the free rest
        for (int i : order) heap->Free(0, ap[i]);
        EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 2u);
        EXPECT_EQ(heap->CheckHeap(), 1);
        // One free block covers all three: a request for their joint size fits at the first one's address.
        void* pJoint = heap->Allocate(0, 48 + 704 + 32, 0);
        EXPECT_EQ(pJoint, ap[0]);
        heap->Free(0, pJoint);
        heap->Free(0, pGuard);
        EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 1u);
    }
}

TEST(VnTlsfAllocator, ExhaustionAnswersNullAndFailedGrowthKeepsTheBlock)
{
    VnPrivateHeap heap(1 * MB);
    EXPECT_EQ(heap->Allocate(0, 2 * MB, 0), nullptr);
    EXPECT_EQ(heap->Allocate(0, size_t(1) << 40, 0), nullptr);
    EXPECT_EQ(heap->Allocate(0, 16, 40), nullptr);

    char* p = static_cast<char*>(heap->Allocate(2, 100, 0));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "keep me", 8);
    EXPECT_EQ(heap->Reallocate(2, p, 2 * MB, 0), nullptr);
    EXPECT_STREQ(p, "keep me");
    EXPECT_EQ(heap.Stats().m_uiLiveAllocations, 1u);

    // Growth and shrinking keep the contents and the kind.
    char* pBig = static_cast<char*>(heap->Reallocate(0, p, 5000, 0));
    ASSERT_NE(pBig, nullptr);
    EXPECT_STREQ(pBig, "keep me");
    EXPECT_EQ(heap->GetBlockKind(pBig), 2u);
    char* pSmall = static_cast<char*>(heap->Reallocate(0, pBig, 4, 0));
    ASSERT_NE(pSmall, nullptr);
    EXPECT_EQ(std::memcmp(pSmall, "keep", 4), 0);
    EXPECT_EQ(heap.Stats().m_uiLiveAllocations, 1u);
    heap->Free(0, pSmall);
    EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 1u);
}

// The thread caches' batch calls: a batch is cut from one free block into
// neighbours; a block's size and kind can be read without the lock; a chain
// goes back under one lock and merges like single frees.
TEST(VnTlsfAllocator, BatchesAreNeighboursAndComeBackAsOneChain)
{
    VnPrivateHeap heap(4 * MB);
    ASSERT_EQ(heap.m_iInitialised, 1);
    void* apBlocks[5] = {};
    ASSERT_EQ(heap->AllocateBatch(VN_ALLOC_ARRAY, 3, apBlocks, 5), 5u);
    for (int i = 1; i < 5; ++i) {
        // 3 data granules and the next header: 64 bytes apart.
        EXPECT_EQ(static_cast<uint8_t*>(apBlocks[i]) - static_cast<uint8_t*>(apBlocks[i - 1]), 64);
    }
    VnMemoryStats stats = heap.Stats();
    EXPECT_EQ(stats.m_uiLiveAllocations, 5u);
    EXPECT_EQ(stats.m_uiBytesInUse, 5u * 48u);
    EXPECT_EQ(stats.m_uiAllocationCalls, 5u);
    EXPECT_EQ(stats.m_uiFreeBlocks, 1u); // the rest of the heap
    EXPECT_EQ(heap->CheckHeap(), 1);
    uint32_t uiGranules = 0, uiKind = 0;
    ASSERT_TRUE(heap->PeekBlock(apBlocks[2], uiGranules, uiKind));
    EXPECT_EQ(uiGranules, 3u);
    EXPECT_EQ(uiKind, uint32_t(VN_ALLOC_ARRAY));
    EXPECT_FALSE(heap->PeekBlock(static_cast<uint8_t*>(apBlocks[2]) + 16, uiGranules, uiKind)); // inside a block

    // Blocks 0, 2, 4 and 3 go back as one chain (in that order); block 1 stays.
    int aiOrder[] = {0, 2, 4, 3};
    for (int i = 0; i < 3; ++i) *static_cast<void**>(apBlocks[aiOrder[i]]) = apBlocks[aiOrder[i + 1]];
    *static_cast<void**>(apBlocks[3]) = nullptr;
    heap->FreeBatch(apBlocks[0]);
    stats = heap.Stats();
    EXPECT_EQ(stats.m_uiLiveAllocations, 1u);
    EXPECT_EQ(stats.m_uiFreeCalls, 4u);
    EXPECT_EQ(stats.m_uiFreeBlocks, 2u); // block 0, and blocks 2 to 4 merged with the rest
    EXPECT_EQ(heap->CheckHeap(), 1);
    EXPECT_FALSE(heap->PeekBlock(apBlocks[0], uiGranules, uiKind));

    // A chain holding a pointer that is no live block: that one is refused, the rest freed.
    VnTestLogCapture log;
    char acStray[32];
    *static_cast<void**>(apBlocks[1]) = acStray + 16;
    *reinterpret_cast<void**>(acStray + 16) = nullptr;
    heap->FreeBatch(apBlocks[1]);
    EXPECT_TRUE(log.Contains("refused to free"));
    EXPECT_EQ(heap.Stats().m_uiLiveAllocations, 0u);
    EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 1u);
    EXPECT_EQ(heap->CheckHeap(), 1);
}

// A run for the memory manager's bins fills whole pages of its own: blocks a
// header granule and their data apart from the first page's start, as many
// as fit; what they leave is a held block of the run's. Held blocks count as
// freed and are refused by Free; the run goes back only whole.
TEST(VnTlsfAllocator, RunsFillWholePagesAndGoBackOnlyWholeAndHeld)
{
    VnPrivateHeap heap(4 * MB);
    ASSERT_EQ(heap.m_iInitialised, 1);
    void* pBefore = heap->Allocate(VN_ALLOC_OBJECT, 100, 4); // the heap's start is taken
    ASSERT_NE(pBefore, nullptr);
    const VnMemoryStats start = heap.Stats();
    struct Case
    {
        uint32_t uiGranules, uiPages, uiBlocks, uiStride;
    };
    const Case aCases[] = {
        {1, 1, 128, 32},    // 128 x 32 = 4,096: nothing left
        {4, 1, 51, 80},     // 4,080: a held block with no data of its own
        {32, 17, 131, 528}, // 69,168 of 69,632: 464 bytes left
        {64, 17, 66, 1040}, // 68,640 of 69,632
    };
    for (const Case& c : aCases) {
        void* apRun[256] = {};
        ASSERT_EQ(heap->AllocateRun(VN_ALLOC_ARRAY, c.uiGranules, c.uiPages, apRun), c.uiBlocks) << c.uiGranules;
        uint8_t* pRun = static_cast<uint8_t*>(apRun[0]);
        EXPECT_TRUE(IsAligned(pRun, 4096)) << c.uiGranules;
        for (uint32_t i = 0; i < c.uiBlocks; ++i) {
            ASSERT_EQ(apRun[i], pRun + size_t(i) * c.uiStride) << c.uiGranules << " block " << i;
            ASSERT_EQ(heap->GetBlockSize(apRun[i]), c.uiGranules * 16u) << c.uiGranules << " block " << i;
        }
        VnMemoryStats stats = heap.Stats();
        EXPECT_EQ(stats.m_uiLiveAllocations, start.m_uiLiveAllocations + c.uiBlocks);
        EXPECT_EQ(stats.m_uiBytesInUse, start.m_uiBytesInUse + c.uiBlocks * c.uiGranules * 16);
        EXPECT_EQ(heap->CountAllocations(0, 0), 1 + c.uiBlocks) << "the left-over block is no allocation";
        EXPECT_EQ(heap->CheckHeap(), 1);
        heap->HoldBatch(apRun, c.uiBlocks);
        stats = heap.Stats();
        EXPECT_EQ(stats.m_uiLiveAllocations, start.m_uiLiveAllocations) << c.uiGranules;
        EXPECT_EQ(stats.m_uiBytesInUse, start.m_uiBytesInUse) << c.uiGranules;
        EXPECT_EQ(heap->CountAllocations(0, 0), 1u);
        EXPECT_EQ(heap->CheckHeap(), 1);
        EXPECT_TRUE(heap->FreeHeldRun(pRun, c.uiPages)) << c.uiGranules;
        EXPECT_EQ(heap.Stats().m_uiFreeBlocks, start.m_uiFreeBlocks) << "the run merged with the free space around it";
        EXPECT_EQ(heap->CheckHeap(), 1);
    }

    // The 512-byte run again, its blocks held and one taken back.
    void* apRun[256] = {};
    ASSERT_EQ(heap->AllocateRun(VN_ALLOC_ARRAY, 32, 17, apRun), 131u);
    uint8_t* pRun = static_cast<uint8_t*>(apRun[0]);
    const uint32_t uiSerial = heap->GetAllocationSerial();
    heap->HoldBatch(apRun, 131);
    // (128 + 51 + 131 + 66 held above)
    EXPECT_EQ(heap.Stats().m_uiFreeCalls, start.m_uiFreeCalls + 376 + 131) << "each hold counts as a free";
    {
        VnTestLogCapture log;
        heap->Free(VN_ALLOC_ARRAY, apRun[5]);
        EXPECT_TRUE(log.Contains("refused to free")) << "a held block is no allocated block";
    }
    uint32_t uiGranules = 0, uiKind = 0;
    EXPECT_FALSE(heap->PeekBlock(apRun[5], uiGranules, uiKind));
    EXPECT_EQ(heap->GetBlockSize(apRun[5]), 0u);
    {
        VnTestLogCapture log;
        heap->Free(VN_ALLOC_ARRAY, pRun + 131 * 528); // the left-over block's data
        EXPECT_TRUE(log.Contains("refused to free"));
    }
    heap->TakeHeldBatch(&apRun[7], 1);
    EXPECT_EQ(heap->GetBlockSize(apRun[7]), 512u);
    EXPECT_EQ(heap->GetBlockKind(apRun[7]), uint32_t(VN_ALLOC_ARRAY));
    EXPECT_EQ(heap->GetAllocationSerial(), uiSerial + 1);
    EXPECT_EQ(heap.Stats().m_uiLiveAllocations, start.m_uiLiveAllocations + 1);
    // Not whole: one block is out, or the pages are not the run's.
    EXPECT_FALSE(heap->FreeHeldRun(pRun, 17));
    heap->HoldBatch(&apRun[7], 1);
    EXPECT_FALSE(heap->FreeHeldRun(pRun, 16));
    EXPECT_FALSE(heap->FreeHeldRun(pRun + 528, 17));
    EXPECT_EQ(heap->CheckHeap(), 1);
    EXPECT_TRUE(heap->FreeHeldRun(pRun, 17));
    EXPECT_EQ(heap->CheckHeap(), 1);
    const VnMemoryStats end = heap.Stats();
    EXPECT_EQ(end.m_uiLiveAllocations, start.m_uiLiveAllocations);
    EXPECT_EQ(end.m_uiBytesInUse, start.m_uiBytesInUse);
    EXPECT_EQ(end.m_uiFreeBlocks, start.m_uiFreeBlocks);
    // The same aligned request lands where the run was.
    EXPECT_EQ(heap->Allocate(VN_ALLOC_OBJECT, 17 * 4096 - 16, 12), pRun);
}

TEST(VnTlsfAllocator, FreeOfAPointerThatIsNoLiveBlockIsRefused)
{
    VnPrivateHeap heap(1 * MB);
    char* pA = static_cast<char*>(heap->Allocate(0, 64, 0));
    char* pB = static_cast<char*>(heap->Allocate(0, 64, 0));
    char* pC = static_cast<char*>(heap->Allocate(0, 64, 0));
    heap->Free(0, pB);
    static char s_acOutside[64];
    struct Case
    {
        const char* pcWhat;
        void* p;
    };
    const Case cases[] = {
        {"second free", pB},
        {"inside a block", pA + 16},
        {"misaligned", pA + 3},
        {"outside the heap", s_acOutside},
        {"the free neighbour's merged header", pC - 16},
    };
    const VnMemoryStats before = heap.Stats();
    for (const Case& c : cases) {
        VnTestLogCapture log;
        heap->Free(0, c.p);
        EXPECT_TRUE(log.Contains("refused to free")) << c.pcWhat;
        EXPECT_EQ(heap->CheckHeap(), 1) << c.pcWhat;
        EXPECT_EQ(heap.Stats().m_uiLiveAllocations, before.m_uiLiveAllocations) << c.pcWhat;
    }
    heap->Free(0, pA);
    heap->Free(0, pC);
    EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 1u);
}

// Random allocations, reallocations and frees of mixed sizes and alignments;
// every block carries a pattern that must survive everything done to the others.
TEST(VnTlsfAllocator, RandomWorkKeepsEveryBlockIntactAndTheHeapConsistent)
{
    VnPrivateHeap heap(16 * MB);
    struct Live
    {
        uint8_t* p;
        size_t uiSize;
        uint8_t uc;
    };
    std::vector<Live> live;
    std::mt19937 rng(1234);
    auto fill = [](const Live& b) { std::memset(b.p, b.uc, b.uiSize); };
    auto intact = [](const Live& b) { return std::all_of(b.p, b.p + b.uiSize, [&](uint8_t c) { return c == b.uc; }); };
    for (int iStep = 0; iStep < 20000; ++iStep) {
        const uint32_t uiOp = rng() % 10;
        if (uiOp < 5 || live.empty()) {
            const size_t uiSize = (rng() % 4 == 0) ? rng() % 20000 : rng() % 600;
            const uint32_t uiLog2 = (rng() % 4 == 0) ? rng() % 10 : 0;
            Live b{static_cast<uint8_t*>(heap->Allocate(0, uiSize, uiLog2)), uiSize, static_cast<uint8_t>(rng())};
            ASSERT_NE(b.p, nullptr);
            ASSERT_TRUE(IsAligned(b.p, size_t(1) << std::max(uiLog2, 4u)));
            fill(b);
            live.push_back(b);
        } else if (uiOp < 9) {
            const size_t i = rng() % live.size();
            ASSERT_TRUE(intact(live[i]));
            heap->Free(0, live[i].p);
            live[i] = live.back();
            live.pop_back();
        } else {
            Live& b = live[rng() % live.size()];
            const size_t uiSize = rng() % 3000;
            uint8_t* p = static_cast<uint8_t*>(heap->Reallocate(0, b.p, uiSize, 0));
            ASSERT_NE(p, nullptr);
            b.p = p;
            b.uiSize = std::min(b.uiSize, uiSize);
            ASSERT_TRUE(intact(b));
            b.uiSize = uiSize;
            fill(b);
        }
        if (iStep % 2000 == 0) {
            ASSERT_EQ(heap->CheckHeap(), 1) << iStep;
        }
    }
    for (const Live& b : live) {
        ASSERT_TRUE(intact(b));
        heap->Free(0, b.p);
    }
    EXPECT_EQ(heap->CheckHeap(), 1);
    EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 1u);
    EXPECT_EQ(heap.Stats().m_uiBytesInUse, 0u);
}

TEST(VnTlsfAllocator, TopEndBlocksComeBackInAnyOrder)
{
    VnPrivateHeap heap(1 * MB);
    void* pLow = heap->Allocate(0, 32, 0);
    void* apHigh[4];
    for (int i = 0; i < 4; ++i) {
        apHigh[i] = heap->AllocateHigh(i, 100 + 300 * i, i == 2 ? 8 : 0);
        ASSERT_NE(apHigh[i], nullptr);
        EXPECT_GT(apHigh[i], pLow);
        if (i) {
            EXPECT_LT(apHigh[i], apHigh[i - 1]);
        }
    }
    EXPECT_TRUE(IsAligned(apHigh[2], 256));
    EXPECT_EQ(heap->CheckHeap(), 1);
    // Normal allocations stay below the top end.
    void* pMid = heap->Allocate(0, 1000, 0);
    EXPECT_LT(pMid, apHigh[3]);
    for (int i : {1, 3, 0, 2}) {
        heap->Free(0, apHigh[i]);
        EXPECT_EQ(heap->CheckHeap(), 1) << i;
    }
    heap->Free(0, pMid);
    heap->Free(0, pLow);
    EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 1u);
    EXPECT_EQ(heap.Stats().m_uiLiveAllocations, 0u);
    // The whole heap is one block again: a request for nearly all of it fits.
    EXPECT_NE(heap->Allocate(0, 1 * MB - 64 * 1024, 0), nullptr);
}

TEST(VnTlsfAllocator, FragmentationComparesTheLargestFreeBlockWithTheFreeBytes)
{
    VnPrivateHeap heap(64 * 1024);
    EXPECT_GT(heap->GetFragmentation(), 0.0f);
    EXPECT_LT(heap->GetFragmentation(), 0.2f);
    // Fill the heap: what remains free holds no data granule.
    std::vector<void*> blocks;
    while (void* p = heap->Allocate(0, 16, 0)) blocks.push_back(p);
    EXPECT_FLOAT_EQ(heap->GetFragmentation(), 1.0f);
    // Every other block freed: the largest free block is small beside the free bytes.
    for (size_t i = 0; i < blocks.size(); i += 2) heap->Free(0, blocks[i]);
    EXPECT_GT(heap->GetFragmentation(), 0.9f);
    EXPECT_EQ(heap->CheckHeap(), 1);
}

TEST(VnTlsfAllocator, FillPatternsMarkNewAndFreedBlocks)
{
    VnPrivateHeap heap(1 * MB, VN_TLSF_DEFAULT | VN_TLSF_FILL);
    uint8_t* p = static_cast<uint8_t*>(heap->Allocate(0, 40, 0));
    EXPECT_EQ(p[0], 0xCD);
    EXPECT_EQ(p[47], 0xCD);
    void* pNext = heap->Allocate(0, 16, 0); // keeps p's data from merging into the rest's header
    heap->Free(0, p);
    EXPECT_EQ(p[0], 0xDD);
    EXPECT_EQ(p[47], 0xDD);
    heap->Free(0, pNext);
}

// --- exact fits ---

// A batch whose one free block is exactly as long as its blocks and their
// headers is cut into the blocks with nothing left over: the last block ends
// at the next block's header, which stays as it was.
TEST(VnTlsfAllocator, ABatchThatFillsItsFreeBlockExactlyLeavesNoRest)
{
    VnPrivateHeap heap(1 * MB);
    ASSERT_EQ(heap.m_iInitialised, 1);
    // A hole of 8 data granules (128 bytes) before a guard block: three blocks of
    // 2 granules and their headers take 3 * 3 - 1 = 8 granules.
    void* pHole = heap->Allocate(0, 128, 0);
    uint32_t* pGuard = static_cast<uint32_t*>(heap->Allocate(0, 16, 0));
    ASSERT_NE(pHole, nullptr);
    ASSERT_NE(pGuard, nullptr);
    pGuard[0] = 0x600D600Du;
    heap->Free(0, pHole);
    ASSERT_EQ(heap.Stats().m_uiFreeBlocks, 2u);

    void* apBlocks[3] = {};
    ASSERT_EQ(heap->AllocateBatch(VN_ALLOC_ARRAY, 2, apBlocks, 3), 3u);
    EXPECT_EQ(apBlocks[0], pHole);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(apBlocks[i]) - static_cast<uint8_t*>(apBlocks[i - 1]), 48);
    // The third block's data ends where the guard's header begins.
    EXPECT_EQ(static_cast<uint8_t*>(apBlocks[2]) + 32 + 16, reinterpret_cast<uint8_t*>(pGuard));
    EXPECT_EQ(heap->GetBlockSize(apBlocks[2]), 32u);
    EXPECT_EQ(heap->GetBlockSize(pGuard), 16u);
    EXPECT_EQ(pGuard[0], 0x600D600Du);
    const VnMemoryStats stats = heap.Stats();
    EXPECT_EQ(stats.m_uiFreeBlocks, 1u); // only the rest of the heap past the guard
    EXPECT_EQ(stats.m_uiLiveAllocations, 4u);
    EXPECT_EQ(stats.m_uiBytesInUse, 3u * 32u + 16u);
    EXPECT_EQ(heap->CheckHeap(), 1);
    for (void* p : apBlocks) heap->Free(0, p);
    heap->Free(0, pGuard);
    EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 1u);
    EXPECT_EQ(heap->CheckHeap(), 1);
}

// Two blocks are a batch too: cut from one free block as neighbours, even where
// two holes of their size lie elsewhere (single requests would take those).
TEST(VnTlsfAllocator, ABatchOfTwoIsCutFromOneFreeBlock)
{
    VnPrivateHeap heap(1 * MB);
    void* apHoles[2];
    void* apGuards[2];
    for (int i = 0; i < 2; ++i) {
        apHoles[i] = heap->Allocate(0, 48, 0);
        apGuards[i] = heap->Allocate(0, 16, 0);
    }
    for (void* p : apHoles) heap->Free(0, p);
    void* apBlocks[2] = {};
    ASSERT_EQ(heap->AllocateBatch(VN_ALLOC_ARRAY, 3, apBlocks, 2), 2u);
    EXPECT_EQ(static_cast<uint8_t*>(apBlocks[1]) - static_cast<uint8_t*>(apBlocks[0]), 64);
    EXPECT_GT(apBlocks[0], apGuards[1]);
    EXPECT_EQ(heap->CheckHeap(), 1);
    for (void* p : apBlocks) heap->Free(0, p);
    for (void* p : apGuards) heap->Free(0, p);
    EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 1u);
}

// The top end takes a free block of exactly the requested size; one byte more
// does not fit. A fresh heap of G granules has one free block of G - 2 data
// granules (its header is granule 1, the end marker granule G).
TEST(VnTlsfAllocator, TheTopEndTakesAFreeBlockOfExactlyTheRequestedSize)
{
    VnPrivateHeap heap(64 * 1024);
    ASSERT_EQ(heap.m_iInitialised, 1);
    const size_t uiFree = (size_t(heap->GetGranuleCount()) - 2) * 16;
    EXPECT_EQ(heap->AllocateHigh(0, uiFree + 1, 0), nullptr);
    void* p = heap->AllocateHigh(0, uiFree, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap->GetBlockSize(p), uiFree);
    EXPECT_EQ(heap.Stats().m_uiBytesInUse, uiFree);
    EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 0u);
    EXPECT_EQ(heap->Allocate(0, 0, 0), nullptr);
    EXPECT_EQ(heap->CheckHeap(), 1);
    heap->Free(0, p);
    EXPECT_EQ(heap.Stats().m_uiFreeBlocks, 1u);
    EXPECT_EQ(heap->CheckHeap(), 1);
}

// A list of free blocks spans a 32nd of its power of two, and the search
// rounds a request up past its own list; when no larger list has a block, a
// block of the request's own list that is large enough still serves it: the
// whole free space, and a hole as large as the block just freed there.
TEST(VnTlsfAllocator, ABlockOfTheRequestsOwnListThatFitsIsFound)
{
    VnPrivateHeap heap(1 * MB);
    ASSERT_EQ(heap.m_iInitialised, 1);
    const size_t uiFree = (size_t(heap->GetGranuleCount()) - 2) * 16;
    EXPECT_EQ(heap->Allocate(0, uiFree + 1, 0), nullptr);
    void* pAll = heap->Allocate(0, uiFree, 0);
    ASSERT_NE(pAll, nullptr);
    heap->Free(0, pAll);
    // 600 KB is 38,400 granules: its list holds 37,888 to 38,911, the rest above it is about 400 KB.
    void* pHole = heap->Allocate(0, 600 * 1024, 0);
    void* pPin = heap->Allocate(0, 16, 0);
    ASSERT_NE(pHole, nullptr);
    ASSERT_NE(pPin, nullptr);
    heap->Free(0, pHole);
    EXPECT_EQ(heap->Allocate(0, 600 * 1024, 0), pHole);
    EXPECT_EQ(heap->Allocate(0, 600 * 1024, 0), nullptr);
    EXPECT_EQ(heap->CheckHeap(), 1);
}

// The fragmentation is 1 less the largest free block's bytes over the free
// bytes of the region. In a full heap two freed neighbours make a free block
// of 3 granules (48 bytes: their data and the second's header); a lone freed
// block has 1 granule (16 bytes) and lies in a smaller list of the same level.
TEST(VnTlsfAllocator, FragmentationIsTheLargestFreeBlockOverTheFreeBytes)
{
    VnPrivateHeap heap(64 * 1024);
    std::vector<void*> blocks;
    while (void* p = heap->Allocate(0, 16, 0)) blocks.push_back(p);
    ASSERT_GT(blocks.size(), 10u);
    heap->Free(0, blocks[2]);
    heap->Free(0, blocks[3]);
    heap->Free(0, blocks[7]);
    const double dInUse = 16.0 * double(blocks.size() - 3);
    ASSERT_EQ(heap.Stats().m_uiBytesInUse, dInUse);
    EXPECT_FLOAT_EQ(heap->GetFragmentation(), float(1.0 - 48.0 / (65536.0 - dInUse)));
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i != 2 && i != 3 && i != 7) heap->Free(0, blocks[i]);
    }
    EXPECT_EQ(heap->CheckHeap(), 1);
}

// --- reports ---

TEST(VnTlsfAllocator, ReportListsRecentLargeBlocksAndCountsAll)
{
    VnPrivateHeap heap(1 * MB);
    char* pA = static_cast<char*>(heap->Allocate(2, 20, 0));
    std::memcpy(pA, "ABCDEFGHIJKLMNOPQR\n", 20);
    const uint32_t uiSerialB = heap->GetAllocationSerial();
    void* pB = heap->Allocate(5, 300, 0);
    std::memset(pB, 0, 300);

    struct Case
    {
        size_t uiMinSize;
        uint32_t uiMinSerial;
        uint32_t uiListed;
    };
    // Sizes are the blocks' (32 and 304 bytes): the least size counts blocks of that size too.
    const Case cases[] = {{0, 0, 2},
                          {32, 0, 2},
                          {33, 0, 1},
                          {304, 0, 1},
                          {305, 0, 0},
                          {0, uiSerialB, 1},
                          {0, heap->GetAllocationSerial(), 0}};
    for (const Case& c : cases) EXPECT_EQ(heap->CountAllocations(c.uiMinSize, c.uiMinSerial), c.uiListed);

    const std::string long143(143, '-');
    VnStringStream all;
    heap->Report(&all, 0, 0);
    const std::string text = all.GetCStr();
    EXPECT_EQ(text.rfind("\n" + long143 +
                             "\n\n\nVornic: VnTlsfAllocator::Report(). Starting Allocation Report.\n"
                             "(This program was compiled without the memory debug info facility, so stack traces are "
                             "not available.)\n" +
                             long143 + "\n" + std::string(88, '-') + "\n32 bytes 0 k 0.000031 Mb @ 0x",
                         0),
              0u);
    EXPECT_NE(text.find(" {1} (type 2)\n"
                        "    0000: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP\n"
                        "    0010: 51 52 0A 00 00 00 00 00 00 00 00 00 00 00 00 00 QR..............\n"),
              std::string::npos);
    EXPECT_NE(text.find("304 bytes 0 k 0.000290 Mb @ 0x"), std::string::npos);
    EXPECT_NE(text.find(" {2} (type 5)\n"), std::string::npos);
    // 256 of the 304 bytes are dumped: 16 lines.
    EXPECT_NE(text.find("    00F0: 00"), std::string::npos);
    EXPECT_EQ(text.find("    0100: "), std::string::npos);
    EXPECT_NE(text.find(long143 +
                        "\nVornic: VnStdAllocator::Report(). End Of Allocation Report. ( 2 ) Allocations "
                        "still remain, totaling (336 Bytes 0 Kb 0 Mb).\nVornic: VnStdAllocator::Report(). "
                        "End Of Allocation Report. ( 2 ) After Alloc[0] Allocations still remain, totaling "
                        "(336 Bytes 0 Kb 0 Mb).\n" +
                        long143 + "\n"),
              std::string::npos);

    VnStringStream none;
    const uint32_t uiNow = heap->GetAllocationSerial();
    heap->Report(&none, 0, uiNow);
    const std::string noneText = none.GetCStr();
    EXPECT_EQ(noneText.find(" bytes 0 k "), std::string::npos);
    EXPECT_NE(noneText.find("( 2 ) Allocations still remain, totaling (336 Bytes"), std::string::npos);
    EXPECT_NE(noneText.find("( 0 ) After Alloc[" + std::to_string(uiNow) +
                            "] Allocations still remain, totaling (0 "
                            "Bytes 0 Kb 0 Mb)"),
              std::string::npos);
    // With no stream the report walks the heap and changes nothing: the counts,
    // the serial and the blocks' bytes are as they were, the heap is whole, and a
    // report afterwards reads as the one before.
    VnMemoryStats before, after;
    ASSERT_EQ(heap->GetStats(before), 1);
    heap->Report(nullptr, 0, 0);
    ASSERT_EQ(heap->GetStats(after), 1);
    EXPECT_EQ(after.m_uiLiveAllocations, 2u);
    EXPECT_EQ(after.m_uiLiveAllocations, before.m_uiLiveAllocations);
    EXPECT_EQ(after.m_uiBytesInUse, before.m_uiBytesInUse);
    EXPECT_EQ(after.m_uiAllocationCalls, before.m_uiAllocationCalls);
    EXPECT_EQ(heap->GetAllocationSerial(), uiNow);
    EXPECT_EQ(std::memcmp(pA, "ABCDEFGHIJKLMNOPQR\n", 20), 0);
    EXPECT_EQ(heap->CheckHeap(), 1);
    VnStringStream again;
    heap->Report(&again, 0, uiNow);
    EXPECT_EQ(std::string(again.GetCStr()), noneText);
    heap->Free(0, pA);
    heap->Free(0, pB);
}

TEST(VnHexDump, PadsTheLastLineAndShowsUnprintableBytesAsDots)
{
    const uint8_t acBytes[] = {'h', 'i', 0, 0x7f, 0x20, 0x7e, 0xff};
    VnStringStream out;
    VnHexDump(&out, acBytes, sizeof(acBytes), 256);
    EXPECT_EQ(std::string(out.GetCStr()),
              "    0000: 68 69 00 7F 20 7E FF " + std::string(9 * 3, ' ') + "hi.. ~." + std::string(9, ' ') + "\n");
    VnStringStream limited;
    VnHexDump(&limited, acBytes, sizeof(acBytes), 2);
    EXPECT_EQ(std::string(limited.GetCStr()),
              "    0000: 68 69 " + std::string(14 * 3, ' ') + "hi" + std::string(14, ' ') + "\n");
}

// The system heap keeps the same bookkeeping over malloc and free.
TEST(VnSystemAllocator, KeepsKindsSerialsStatisticsAndReports)
{
    VnSystemAllocator heap;
    void* pA = heap.Allocate(2, 24, 0);
    void* pB = heap.Allocate(1, 100, 8);
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    EXPECT_TRUE(IsAligned(pB, 256));
    EXPECT_EQ(heap.GetBlockKind(pA), 2u);
    EXPECT_EQ(heap.GetBlockSize(pB), 100u);
    EXPECT_EQ(heap.GetAllocationSerial(), 3u);
    EXPECT_EQ(heap.CountAllocations(50, 0), 1u);
    VnMemoryStats stats;
    ASSERT_EQ(heap.GetStats(stats), 1);
    EXPECT_EQ(stats.m_uiLiveAllocations, 2u);
    EXPECT_EQ(stats.m_uiBytesInUse, 124u);

    std::memcpy(pA, "system", 7);
    void* pGrown = heap.Reallocate(0, pA, 5000, 0);
    ASSERT_NE(pGrown, nullptr);
    EXPECT_STREQ(static_cast<char*>(pGrown), "system");
    EXPECT_EQ(heap.GetBlockKind(pGrown), 2u);

    VnStringStream out;
    heap.Report(&out, 0, 0);
    EXPECT_NE(std::string(out.GetCStr()).find("( 2 ) Allocations still remain, totaling (5100 Bytes"),
              std::string::npos);
    // Many blocks: the side table grows and still finds every one.
    std::vector<void*> many;
    for (int i = 0; i < 5000; ++i) many.push_back(heap.Allocate(0, i % 50, 0));
    for (void* p : many) heap.Free(0, p);
    heap.Free(0, pGrown);
    heap.Free(0, pB);
    EXPECT_EQ(heap.CheckHeap(), 1);
    ASSERT_EQ(heap.GetStats(stats), 1);
    EXPECT_EQ(stats.m_uiLiveAllocations, 0u);
    EXPECT_EQ(stats.m_uiBytesInUse, 0u);
}

// --- the arena allocator ---

namespace
{

struct VnStdArena
{
    explicit VnStdArena(size_t uiBytes, uint32_t uiFlags = 0) : m_aBytes(uiBytes + 16), m_alloc(uiFlags)
    {
        m_iInitialised = m_alloc.Initialise(m_aBytes.data(), m_aBytes.size());
    }
    uint32_t FreeBlocks()
    {
        VnMemoryStats stats;
        m_alloc.GetStats(stats);
        return stats.m_uiFreeBlocks;
    }
    std::vector<uint8_t> m_aBytes;
    VnStdAllocator m_alloc;
    int m_iInitialised;
};

} // namespace

TEST(VnStdAllocator, FirstFitInAddressOrderAndEveryKindOfMerge)
{
    VnStdArena arena(4096);
    ASSERT_EQ(arena.m_iInitialised, 1);
    EXPECT_EQ(arena.FreeBlocks(), 1u);
    void* ap[4];
    for (void*& p : ap) {
        p = arena.m_alloc.Allocate(0, 40, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, 16));
        EXPECT_EQ(arena.m_alloc.GetBlockSize(p), 48u);
    }
    for (int i = 1; i < 4; ++i) EXPECT_LT(ap[i - 1], ap[i]);
    // Neither neighbour free, previous free, next free, both free.
    arena.m_alloc.Free(0, ap[1]);
    EXPECT_EQ(arena.FreeBlocks(), 2u);
    // The first fitting hole is reused.
    EXPECT_EQ(arena.m_alloc.Allocate(0, 10, 0), ap[1]);
    arena.m_alloc.Free(0, ap[0]);
    arena.m_alloc.Free(0, ap[1]); // previous free: absorbed by it
    EXPECT_EQ(arena.FreeBlocks(), 2u);
    arena.m_alloc.Free(0, ap[3]); // next free (the rest of the arena)
    EXPECT_EQ(arena.FreeBlocks(), 2u);
    EXPECT_EQ(arena.m_alloc.CheckHeap(), 1);
    arena.m_alloc.Free(0, ap[2]); // both free
    EXPECT_EQ(arena.FreeBlocks(), 1u);
    EXPECT_EQ(arena.m_alloc.CheckHeap(), 1);
    EXPECT_FLOAT_EQ(arena.m_alloc.GetFragmentation(), 0.0f);
    // The whole arena is one block again.
    void* pAll = arena.m_alloc.Allocate(0, 4096 - VnStdAllocator::HEADER_BYTES, 0);
    EXPECT_EQ(pAll, ap[0]);
    EXPECT_FLOAT_EQ(arena.m_alloc.GetFragmentation(), 1.0f);
    EXPECT_EQ(arena.m_alloc.Allocate(0, 1, 0), nullptr);
}

TEST(VnStdAllocator, TopEndAndAlignedBlocksAndRefusals)
{
    VnStdArena arena(4096);
    void* pLow = arena.m_alloc.Allocate(1, 16, 0);
    void* pHigh = arena.m_alloc.AllocateHigh(2, 100, 0);
    void* pAligned = arena.m_alloc.Allocate(3, 30, 7);
    ASSERT_NE(pHigh, nullptr);
    ASSERT_NE(pAligned, nullptr);
    EXPECT_TRUE(IsAligned(pAligned, 128));
    EXPECT_GT(pHigh, pAligned);
    EXPECT_GE(static_cast<uint8_t*>(pHigh) + 112, arena.m_aBytes.data() + 4096);
    EXPECT_EQ(arena.m_alloc.CheckHeap(), 1);
    EXPECT_EQ(arena.m_alloc.Reallocate(0, pLow, 64, 0), nullptr);
    EXPECT_EQ(arena.m_alloc.CountAllocations(0, 0), 0u);

    VnStringStream dump;
    arena.m_alloc.DumpBlocks(&dump);
    const std::string text = dump.GetCStr();
    EXPECT_EQ(text.rfind("U1 0x", 0), 0u);
    EXPECT_NE(text.find("U3 0x"), std::string::npos);
    EXPECT_NE(text.find("\nF 0x"), std::string::npos);

    VnStringStream report;
    arena.m_alloc.Report(&report, 0, 0);
    EXPECT_NE(std::string(report.GetCStr()).find("Vornic: VnStdAllocator::Report(). Starting Allocation Report.\n"),
              std::string::npos);
    EXPECT_NE(std::string(report.GetCStr()).find("112 bytes (0 Kb) @ 0x"), std::string::npos);
    EXPECT_NE(std::string(report.GetCStr()).find("( 3 ) Allocations still remain"), std::string::npos);

    for (void* pBad : {static_cast<void*>(static_cast<uint8_t*>(pLow) + 16), static_cast<void*>(&arena)}) {
        VnTestLogCapture log;
        arena.m_alloc.Free(0, pBad);
        EXPECT_TRUE(log.Contains("refused to free"));
    }
    arena.m_alloc.Free(0, pHigh);
    {
        VnTestLogCapture log;
        arena.m_alloc.Free(0, pHigh); // second free
        EXPECT_TRUE(log.Contains("refused to free"));
    }
    arena.m_alloc.Free(0, pLow);
    arena.m_alloc.Free(0, pAligned);
    EXPECT_EQ(arena.FreeBlocks(), 1u);
    EXPECT_EQ(arena.m_alloc.CheckHeap(), 1);
}
