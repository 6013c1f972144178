// What the memory manager's tests share: managers set up with pools and a heap of their own, and
// threads that take and give back blocks.
#pragma once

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

// A static initialiser of this file allocates as any other may: the manager
// must be up, whatever order the initialisers run in.
struct VnStaticAllocation
{
    VnStaticAllocation()
    {
        m_pBlock = new int(7);
        m_bManagerExisted = VnMemoryManager::GetInstance() != nullptr;
        m_uiPools = m_bManagerExisted ? VnMemoryManager::GetInstance()->GetPoolCount() : 0;
    }
    int* m_pBlock;
    bool m_bManagerExisted;
    uint32_t m_uiPools;
};
const VnStaticAllocation s_staticAllocation;

// The memory map's flags of the mapping that holds p ("" when none does).
inline std::string MappingFlags(const void* p)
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

// The short free path takes a pool block in use (into the thread's cache,
// handed out again next) or a small heap block of the thread's bins, and
// leaves every other pointer to Free, which refuses what is no live block;
// the short allocation path hands out the block freed last. Run on a thread
// of its own, with the thread's frees found either way.
inline void ExpectTheShortPathsTakeOnlyBlocksInUse(VnMemoryManager* pManager)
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
inline void FreeBlocksOfEachKind(size_t n, bool bHeapToo)
{
    std::vector<void*> blocks;
    for (size_t i = 0; i < n; ++i) {
        blocks.push_back(::operator new(64));
        if (bHeapToo) blocks.push_back(VnMemAlloc(100, 16));
    }
    for (void* p : blocks) VnMemFree(p);
}
