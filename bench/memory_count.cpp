// Memory manager instruction-count driver: the replacement loop of
// bench_memory's Replace_8_512 cases (random blocks of 8 to 512 bytes among
// 4,096 live ones per thread, new[] and delete[] against malloc and free),
// with every pool left with room or filled first; "script" replaces the
// engine's blocks as the script machine asks for them (16-byte aligned);
// "mimalloc" runs the loop on mimalloc where the build found it. Every side
// is called through a function pointer, as mimalloc must be. No timing of its own: run
// it under `valgrind --tool=cachegrind --cache-sim=no` with two step counts;
// the difference over the steps (times the threads) is one replacement's
// count, steady on a loaded machine ("cross" instead of a thread count: one
// thread takes the blocks and another gives them back). It ends by saying where the last live
// blocks of 257 to 512 bytes came from (the 512-byte pool or the heap's bins)
// and how many of that pool's blocks were in use at most.
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/VnBenchMimalloc.h"
#include "core/memory/VnBlockPool.h"
#include "core/memory/VnMemoryManager.h"

namespace
{

constexpr size_t SLOTS = 4096;
constexpr size_t SCRIPT = 1 << 16;

struct Script
{
    Script()
    {
        std::mt19937 rng(42);
        std::uniform_int_distribution<size_t> size(8, 512), slot(0, SLOTS - 1);
        for (size_t i = 0; i < SCRIPT; ++i) {
            m_sizes.push_back(static_cast<uint32_t>(size(rng)));
            m_slots.push_back(static_cast<uint32_t>(slot(rng)));
        }
    }
    std::vector<uint32_t> m_sizes, m_slots;
};

bool g_bEngine = true;
bool g_bScript = false; // the engine as the script machine asks: 16-byte aligned objects
bool g_bMimalloc = false;
// Each side is called through a pointer chosen once, so that every side pays
// the same for reaching its functions (mimalloc is reached that way anyway).
void* ScriptAlloc(size_t n) { return VnMemoryManager::EnsureStarted()->Allocate(VN_ALLOC_OBJECT, n, 16); }
void ScriptFree(void* p) { VnMemoryManager::EnsureStarted()->Free(VN_ALLOC_OBJECT, p); }
// (the engine's: its new[] and delete[] operators themselves)
void* (*g_pfnAlloc)(size_t) = static_cast<void* (*)(size_t)>(&::operator new[]);
void (*g_pfnFree)(void*) = static_cast<void (*)(void*)>(&::operator delete[]);
void* Alloc(size_t n) { return g_pfnAlloc(n); }
void Free(void* p) { g_pfnFree(p); }

struct Tally
{
    size_t uiLarge = 0;    // live blocks of 257 to 512 bytes at the end
    size_t uiFromPool = 0; // of them, from the 512-byte pool
};

void Replace(const Script& script, size_t uiThread, size_t uiSteps, std::barrier<>& done, Tally& tally)
{
    std::vector<void*> slots(SLOTS);
    std::vector<uint32_t> sizes(SLOTS);
    size_t i = uiThread * 9973;
    for (size_t j = 0; j < SLOTS; ++j) {
        sizes[j] = script.m_sizes[(i + j) & (SCRIPT - 1)];
        slots[j] = Alloc(sizes[j]);
    }
    for (size_t s = 0; s < uiSteps; ++s, ++i) {
        const size_t k = i & (SCRIPT - 1);
        const uint32_t uiSlot = script.m_slots[k];
        Free(slots[uiSlot]);
        slots[uiSlot] = Alloc(script.m_sizes[k]);
        sizes[uiSlot] = script.m_sizes[k];
        static_cast<char*>(slots[uiSlot])[0] = 1;
    }
    // Every thread's blocks are counted at the same moment, before any is freed.
    done.arrive_and_wait();
    VnMemoryManager* pManager = VnMemoryManager::GetInstance();
    for (size_t j = 0; j < SLOTS; ++j) {
        if (sizes[j] > 256) {
            ++tally.uiLarge;
            if (g_bEngine && pManager && pManager->FindPool(slots[j]) == pManager->GetPool(6)) ++tally.uiFromPool;
        }
    }
    done.arrive_and_wait();
    for (void* p : slots) Free(p);
}

// One thread takes batches of 1,024 blocks and another gives each batch back
// while the next is taken: every block goes back on a thread that did not
// take it (bench_memory's CrossThread loops). One allocation and one free a step.
void CrossThread(const Script& script, size_t uiSteps)
{
    constexpr size_t BATCH = 1024;
    std::vector<void*> batches[2] = {std::vector<void*>(BATCH), std::vector<void*>(BATCH)};
    const size_t uiBatches = uiSteps / BATCH;
    std::barrier<> handOver(2);
    std::thread consumer([&] {
        for (size_t b = 0; b < uiBatches; ++b) {
            handOver.arrive_and_wait(); // batch b is taken
            for (void* p : batches[b & 1]) Free(p);
        }
    });
    size_t i = 0;
    for (size_t b = 0; b < uiBatches; ++b) {
        for (void*& p : batches[b & 1]) {
            p = Alloc(script.m_sizes[i++ & (SCRIPT - 1)]);
            static_cast<char*>(p)[0] = 1;
        }
        // (batch b - 1 is given back by now, so its buffer is free for b + 1)
        handOver.arrive_and_wait();
    }
    consumer.join();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s engine|script|malloc|mimalloc room|full threads|cross steps\n", argv[0]);
        return 2;
    }
    const bool bCross = std::strcmp(argv[3], "cross") == 0;
    g_bScript = std::strcmp(argv[1], "script") == 0;
    g_bEngine = g_bScript || std::strcmp(argv[1], "engine") == 0;
    g_bMimalloc = std::strcmp(argv[1], "mimalloc") == 0;
    const bool bFull = std::strcmp(argv[2], "full") == 0;
    const long lThreads = bCross ? 2 : std::strtol(argv[3], nullptr, 10);
    const long lSteps = std::strtol(argv[4], nullptr, 10);
    if ((!g_bEngine && !g_bMimalloc && std::strcmp(argv[1], "malloc") != 0) ||
        (!bFull && std::strcmp(argv[2], "room") != 0) || lThreads < 1 || lThreads > 8 || lSteps < 0) {
        std::fprintf(stderr, "usage: %s engine|script|malloc|mimalloc room|full threads(1-8)|cross steps\n", argv[0]);
        return 2;
    }
    if (g_bMimalloc && !VnBenchMimalloc::IsAvailable()) {
        std::fprintf(stderr, "%s: mimalloc is not installed\n", argv[0]);
        return 2;
    }
    if (g_bMimalloc) {
        g_pfnAlloc = VnBenchMimalloc::Get().pfnMalloc;
        g_pfnFree = VnBenchMimalloc::Get().pfnFree;
    } else if (g_bScript) {
        g_pfnAlloc = ScriptAlloc;
        g_pfnFree = ScriptFree;
    } else if (!g_bEngine) {
        g_pfnAlloc = std::malloc;
        g_pfnFree = std::free;
    }
    const Script script;
    // As many blocks of each pool's size as the pool has, held throughout.
    std::vector<void*> held;
    if (bFull) {
        constexpr uint32_t SIZES[] = {8, 16, 32, 64, 128, 256, 512};
        constexpr uint32_t COUNTS[] = {16384, 16384, 65536, 32768, 16384, 16384, 2048};
        for (size_t p = 0; p < 7; ++p) {
            for (uint32_t j = 0; j < COUNTS[p]; ++j)
                held.push_back(g_bMimalloc ? VnBenchMimalloc::Get().pfnMalloc(SIZES[p])
                               : g_bEngine ? new char[SIZES[p]]
                                           : std::malloc(SIZES[p]));
        }
    }
    std::vector<Tally> tallies(static_cast<size_t>(lThreads));
    if (bCross) {
        CrossThread(script, static_cast<size_t>(lSteps));
    } else {
        std::vector<std::thread> threads;
        std::barrier<> done(lThreads);
        for (long t = 0; t < lThreads; ++t) {
            threads.emplace_back([&, t] {
                Replace(script, static_cast<size_t>(t), static_cast<size_t>(lSteps), done,
                        tallies[static_cast<size_t>(t)]);
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    for (void* p : held) {
        if (g_bMimalloc) {
            VnBenchMimalloc::Get().pfnFree(p);
        } else if (g_bEngine) {
            delete[] static_cast<char*>(p);
        } else {
            std::free(p);
        }
    }
    if (g_bEngine) {
        Tally all;
        for (const Tally& tally : tallies) {
            all.uiLarge += tally.uiLarge;
            all.uiFromPool += tally.uiFromPool;
        }
        VnMemoryManager* pManager = VnMemoryManager::GetInstance();
        VnBlockPool* pPool = pManager ? pManager->GetPool(6) : nullptr;
        std::printf("live blocks of 257-512 bytes: %zu, from the 512-byte pool: %zu; its blocks: %u, most in use: %u\n",
                    all.uiLarge, all.uiFromPool, pPool ? pPool->GetBlockCount() : 0u,
                    pPool ? pPool->GetPeakCount() : 0u);
    }
    return 0;
}
