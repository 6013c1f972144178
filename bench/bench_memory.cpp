// Allocation speed of the engine's memory manager beside the C runtime's
// malloc and free on the same loops in the same program. Each loop runs as a
// pair (Engine / Malloc) so that the ratio can be read off directly.
//
// The Replace loops replace random blocks among 4,096 live ones per thread
// with new[] and delete[] (the engine's operators against malloc and free),
// on 1, 2 and 4 threads each with its own blocks, with sizes up to 512 or 256
// bytes, and with every pool left with room or filled first ("PoolsFull": as
// after loading a large project). The Latency forms time each replacement
// and give its 99th and 99.9th percentiles.
//
// Replace_8_512/Floor runs the same loop on bare per-thread lists of the
// pools' block sizes with no checks or sharing: the least the pools' layout
// can cost, so that the engine's own paths can be told from its memory use.
//
// Replace_8_512_PoolsFull_Fixed runs the PoolsFull loop on the engine and on
// malloc in turn within every round, the same fixed number of replacements
// each in 4 turns of 262,144 (all threads together on one side, then on the
// other), and gives the round's time per replacement of each side and their
// ratio: under a load that changes from moment to moment, each round's ratio
// compares the two over the same stretch of time, so that the worst round
// can be read off as well as the median. Each side's processor time per
// replacement (engine_cpu_ns, mimalloc_cpu_ns, averaged over the threads)
// leaves out the stretches other programs held the core, which the wall time
// of a turn counts on a loaded machine.
//
// Built where mimalloc is installed, each Replace loop also runs on it
// ("/Mimalloc", the peer for the engine's speed beside malloc's) and the
// Fixed rounds take a third side for it (mimalloc_ns, ratio_mimalloc).
//
// The ScriptBlocks loops replace blocks as the script machine asks for them
// (objects aligned to 16 bytes, which are heap blocks passing through the
// thread's bins) beside the same sizes unaligned through the pools and beside
// malloc.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench/support/VnBenchMimalloc.h"
#include "core/memory/VnBlockPool.h"
#include "core/memory/VnMemoryManager.h"

namespace
{

struct EngineAlloc
{
    static void* Alloc(size_t n) { return ::operator new(n); }
    static void Free(void* p) { ::operator delete(p); }
};
struct MallocAlloc
{
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};
// mimalloc's own functions (the benchmark skips its cases where it is missing).
struct MimallocAlloc
{
    static void* Alloc(size_t n) { return VnBenchMimalloc::Get().pfnMalloc(n); }
    static void Free(void* p) { VnBenchMimalloc::Get().pfnFree(p); }
};
// The script machine's allocation function asks for every block this way.
struct ScriptAlloc
{
    static void* Alloc(size_t n) { return VnMemoryManager::EnsureStarted()->Allocate(VN_ALLOC_OBJECT, n, 16); }
    static void Free(void* p) { VnMemoryManager::EnsureStarted()->Free(VN_ALLOC_OBJECT, p); }
};
// The floor of the pools' layout: a bare last-in first-out list per
// power-of-two size from 16 to 512 bytes, laid out at the pools' strides, in
// arenas of their own, with no checks, statistics or sharing, each thread
// with its own. Its time is what the loop costs with blocks of the pools'
// sizes. The arenas lie end to end, so that a free finds its list from the
// address with one shift (a search class by class mispredicted on most frees).
struct FloorAlloc
{
    static constexpr size_t CLASSES = 6;
    static constexpr size_t ARENA_LOG2 = 26; // 64 MB a class
    static constexpr size_t ARENA = size_t(1) << ARENA_LOG2;
    struct Lists
    {
        Lists() : pBase(static_cast<char*>(std::aligned_alloc(4096, CLASSES * ARENA)))
        {
            for (size_t c = 0; c < CLASSES; ++c) apArena[c] = pBase + c * ARENA;
        }
        ~Lists() { std::free(pBase); }
        char* pBase;
        void* apHead[CLASSES] = {};
        char* apArena[CLASSES] = {};
        size_t auiUsed[CLASSES] = {};
    };
    static Lists& Get()
    {
        thread_local Lists t_lists;
        return t_lists;
    }
    static size_t ClassOf(size_t n) { return n <= 16 ? 0 : 60u - static_cast<size_t>(__builtin_clzll(n - 1)); }
    static void* Alloc(size_t n)
    {
        Lists& lists = Get();
        const size_t c = ClassOf(n);
        if (void* p = lists.apHead[c]) {
            lists.apHead[c] = *static_cast<void**>(p);
            return p;
        }
        void* p = lists.apArena[c] + lists.auiUsed[c];
        lists.auiUsed[c] += VnBlockPool::StrideFor(16u << c);
        return p;
    }
    // The size is found from the arena, as a pool finds it from the block's address.
    static void Free(void* p)
    {
        Lists& lists = Get();
        const size_t c = static_cast<size_t>(static_cast<char*>(p) - lists.pBase) >> ARENA_LOG2;
        *static_cast<void**>(p) = lists.apHead[c];
        lists.apHead[c] = p;
    }
};
struct EngineArray
{
    static void* Alloc(size_t n) { return new char[n]; }
    static void Free(void* p) { delete[] static_cast<char*>(p); }
};

// A case of mimalloc where it is missing is skipped.
template <class A>
bool IsPeerMissing(benchmark::State& state)
{
    if constexpr (std::is_same_v<A, MimallocAlloc>) {
        if (!VnBenchMimalloc::IsAvailable()) {
            state.SkipWithError("mimalloc is not installed");
            return true;
        }
    }
    return false;
}

// A fixed random script: which slot to replace and the size of its new block.
struct Script
{
    Script(size_t uiSteps, size_t uiSlots, size_t uiMin, size_t uiMax)
    {
        std::mt19937 rng(42);
        std::uniform_int_distribution<size_t> size(uiMin, uiMax), slot(0, uiSlots - 1);
        for (size_t i = 0; i < uiSteps; ++i) {
            m_sizes.push_back(static_cast<uint32_t>(size(rng)));
            m_slots.push_back(static_cast<uint32_t>(slot(rng)));
        }
    }
    std::vector<uint32_t> m_sizes, m_slots;
};

// Random replacement in a working set: each step frees one block and allocates
// another of a random size, so blocks are freed in an order unrelated to their
// allocation.
const Script& SmallScript()
{
    static const Script s_script(1 << 16, 4096, 8, 512);
    return s_script;
}
const Script& LargeScript()
{
    static const Script s_script(1 << 16, 1024, 1024, 65536);
    return s_script;
}

// On several threads each thread has its own slots and walks the script from
// its own place; the percentiles are each thread's, averaged.
template <class A>
void RandomReplace(benchmark::State& state, const Script& script, size_t uiSlots, bool bWorst)
{
    if (IsPeerMissing<A>(state)) return;
    std::vector<void*> slots(uiSlots, nullptr);
    size_t i = static_cast<size_t>(state.thread_index()) * 9973;
    for (size_t j = 0; j < uiSlots; ++j) slots[j] = A::Alloc(script.m_sizes[(i + j) & 0xffff]);
    std::vector<uint32_t> latencies;
    if (bWorst) latencies.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const size_t k = i & 0xffff;
        void*& slot = slots[script.m_slots[k]];
        if (bWorst) {
            const auto t0 = std::chrono::steady_clock::now();
            A::Free(slot);
            slot = A::Alloc(script.m_sizes[k]);
            const auto t1 = std::chrono::steady_clock::now();
            latencies.push_back(
                static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
        } else {
            A::Free(slot);
            slot = A::Alloc(script.m_sizes[k]);
        }
        static_cast<char*>(slot)[0] = 1; // touch the block as a caller would
        benchmark::DoNotOptimize(slot);
        ++i;
    }
    for (void* p : slots) A::Free(p);
    if (bWorst && !latencies.empty()) {
        // The maximum includes the scheduler's interruptions; the high
        // percentiles show the allocator's own worst paths.
        std::sort(latencies.begin(), latencies.end());
        auto at = [&](double dQ) {
            return static_cast<double>(latencies[static_cast<size_t>(dQ * (latencies.size() - 1))]);
        };
        auto counter = [](double dValue) { return benchmark::Counter(dValue, benchmark::Counter::kAvgThreads); };
        state.counters["p99_ns"] = counter(at(0.99));
        state.counters["p99.9_ns"] = counter(at(0.999));
        state.counters["p99.99_ns"] = counter(at(0.9999));
        state.counters["max_ns"] = counter(at(1.0));
    }
    state.SetItemsProcessed(state.iterations());
}

template <class A>
void BM_Small(benchmark::State& state)
{
    RandomReplace<A>(state, SmallScript(), 4096, false);
}
template <class A>
void BM_Large(benchmark::State& state)
{
    RandomReplace<A>(state, LargeScript(), 1024, false);
}
template <class A>
void BM_LargeWorst(benchmark::State& state)
{
    RandomReplace<A>(state, LargeScript(), 1024, true);
}

// Allocate and free at once: the shortest path through each allocator.
template <class A>
void BM_SmallPair(benchmark::State& state)
{
    const Script& script = SmallScript();
    size_t i = 0;
    for (auto _ : state) {
        void* p = A::Alloc(script.m_sizes[i++ & 0xffff]);
        benchmark::DoNotOptimize(p);
        A::Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// One thread allocates and hands the blocks through a ring to another that
// frees them (as the loader thread hands buffers to the main thread).
template <class A>
void BM_ProducerConsumer(benchmark::State& state)
{
    if (IsPeerMissing<A>(state)) return;
    constexpr size_t RING = 1024;
    const Script& script = SmallScript();
    std::vector<std::atomic<void*>> ring(RING);
    for (auto& slot : ring) slot.store(nullptr, std::memory_order_relaxed);
    std::atomic<bool> bStop{false};
    std::thread consumer([&] {
        size_t uiRead = 0;
        for (;;) {
            void* p = ring[uiRead % RING].exchange(nullptr, std::memory_order_acquire);
            if (p) {
                A::Free(p);
                ++uiRead;
            } else if (bStop.load(std::memory_order_acquire)) {
                if (!ring[uiRead % RING].load(std::memory_order_acquire)) break;
            } else {
                std::this_thread::yield(); // the machine may have fewer free cores than threads
            }
        }
    });
    size_t uiWrite = 0;
    for (auto _ : state) {
        void* p = A::Alloc(script.m_sizes[uiWrite & 0xffff]);
        std::atomic<void*>& slot = ring[uiWrite % RING];
        while (slot.load(std::memory_order_acquire)) std::this_thread::yield();
        slot.store(p, std::memory_order_release);
        ++uiWrite;
    }
    bStop.store(true, std::memory_order_release);
    consumer.join();
    state.SetItemsProcessed(state.iterations());
}

// --- replacement among 4,096 live blocks per thread ---

constexpr size_t REPLACE_SLOTS = 4096;

const Script& CappedScript()
{
    static const Script s_script(1 << 16, REPLACE_SLOTS, 8, 256);
    return s_script;
}

// Blocks held while a PoolsFull case runs: as many of each pool's size as the
// pool has blocks, so the engine's pools are all full (the peer holds the same).
std::vector<void*> g_held;
template <class A>
void FillPools(const benchmark::State&)
{
    if (std::is_same_v<A, MimallocAlloc> && !VnBenchMimalloc::IsAvailable()) return;
    constexpr uint32_t SIZES[] = {8, 16, 32, 64, 128, 256, 512};
    constexpr uint32_t COUNTS[] = {16384, 16384, 65536, 32768, 16384, 16384, 2048};
    for (size_t i = 0; i < 7; ++i) {
        for (uint32_t j = 0; j < COUNTS[i]; ++j) g_held.push_back(A::Alloc(SIZES[i]));
    }
}
template <class A>
void EmptyPools(const benchmark::State&)
{
    for (void* p : g_held) A::Free(p);
    g_held.clear();
    g_held.shrink_to_fit();
}

template <class A>
void Replace(benchmark::State& state, const Script& script, bool bLatency)
{
    RandomReplace<A>(state, script, REPLACE_SLOTS, bLatency);
}

template <class A>
void BM_Replace(benchmark::State& state)
{
    Replace<A>(state, SmallScript(), false);
}
template <class A>
void BM_ReplaceCapped(benchmark::State& state)
{
    Replace<A>(state, CappedScript(), false);
}
// Sizes of the script machine's common objects (strings, tables, closures).
const Script& ScriptObjectScript()
{
    static const Script s_script(1 << 16, REPLACE_SLOTS, 16, 256);
    return s_script;
}
template <class A>
void BM_ScriptBlocks(benchmark::State& state)
{
    Replace<A>(state, ScriptObjectScript(), false);
}

template <class A>
void BM_ReplaceLatency(benchmark::State& state)
{
    Replace<A>(state, SmallScript(), true);
}

// One thread allocates with new[], another frees with delete[].
template <class A>
void BM_ReplaceCrossThread(benchmark::State& state)
{
    BM_ProducerConsumer<A>(state);
}

// --- the engine and malloc in turn, with the pools full ---

constexpr size_t FIXED_STEPS = size_t(1) << 18; // per thread and side in a turn
constexpr size_t FIXED_TURNS = 4;               // in a round
std::barrier<>* g_pFixedBarrier = nullptr;
std::vector<void*> g_heldByMalloc;
std::vector<void*> g_heldByMimalloc;

void FillPoolsForBoth(const benchmark::State& state)
{
    FillPools<EngineArray>(state);
    g_heldByMalloc.swap(g_held);
    FillPools<MallocAlloc>(state);
    g_held.swap(g_heldByMalloc);
    if (VnBenchMimalloc::IsAvailable()) {
        g_heldByMimalloc.swap(g_held);
        FillPools<MimallocAlloc>(state);
        g_held.swap(g_heldByMimalloc);
    }
    g_pFixedBarrier = new std::barrier<>(state.threads());
}
void EmptyPoolsForBoth(const benchmark::State& state)
{
    EmptyPools<EngineArray>(state);
    g_held.swap(g_heldByMalloc);
    EmptyPools<MallocAlloc>(state);
    g_held.swap(g_heldByMimalloc);
    EmptyPools<MimallocAlloc>(state);
    delete g_pFixedBarrier;
    g_pFixedBarrier = nullptr;
}

// The calling thread's processor time in nanoseconds: on a loaded machine the
// wall time of a turn also counts the stretches other programs held the core.
double ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// A turn's time: from the moment every thread is ready to the moment every
// thread is done, and the calling thread's processor time in between.
struct TurnTime
{
    double dWall = 0, dCpu = 0;
    TurnTime& operator+=(const TurnTime& other)
    {
        dWall += other.dWall;
        dCpu += other.dCpu;
        return *this;
    }
};

// One side's replacements from the thread's place in the script.
template <class A>
TurnTime FixedSide(std::vector<void*>& slots, size_t uiStart)
{
    const Script& script = SmallScript();
    g_pFixedBarrier->arrive_and_wait();
    const auto t0 = std::chrono::steady_clock::now();
    const double dCpu0 = ThreadCpuNs();
    for (size_t i = uiStart; i < uiStart + FIXED_STEPS; ++i) {
        const size_t k = i & 0xffff;
        void*& slot = slots[script.m_slots[k]];
        A::Free(slot);
        slot = A::Alloc(script.m_sizes[k]);
        static_cast<char*>(slot)[0] = 1;
        benchmark::DoNotOptimize(slot);
    }
    const double dCpu1 = ThreadCpuNs();
    g_pFixedBarrier->arrive_and_wait();
    return {std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count(), dCpu1 - dCpu0};
}

void BM_ReplaceFixed(benchmark::State& state)
{
    const Script& script = SmallScript();
    const size_t uiStart = static_cast<size_t>(state.thread_index()) * 9973;
    const bool bMimalloc = VnBenchMimalloc::IsAvailable();
    std::vector<void*> engineSlots(REPLACE_SLOTS), mallocSlots(REPLACE_SLOTS), mimallocSlots;
    for (size_t j = 0; j < REPLACE_SLOTS; ++j) {
        engineSlots[j] = EngineArray::Alloc(script.m_sizes[(uiStart + j) & 0xffff]);
        mallocSlots[j] = MallocAlloc::Alloc(script.m_sizes[(uiStart + j) & 0xffff]);
        if (bMimalloc) mimallocSlots.push_back(MimallocAlloc::Alloc(script.m_sizes[(uiStart + j) & 0xffff]));
    }
    TurnTime engineTime, mallocTime, mimallocTime;
    for (auto _ : state) {
        for (size_t t = 0; t < FIXED_TURNS; ++t) {
            engineTime += FixedSide<EngineArray>(engineSlots, uiStart + t * FIXED_STEPS);
            mallocTime += FixedSide<MallocAlloc>(mallocSlots, uiStart + t * FIXED_STEPS);
            if (bMimalloc) mimallocTime += FixedSide<MimallocAlloc>(mimallocSlots, uiStart + t * FIXED_STEPS);
        }
    }
    for (void* p : engineSlots) EngineArray::Free(p);
    for (void* p : mallocSlots) MallocAlloc::Free(p);
    for (void* p : mimallocSlots) MimallocAlloc::Free(p);
    // Wall time per replacement of one thread (the threads run together), and
    // processor time per replacement averaged over the threads.
    const double dSteps = static_cast<double>(state.iterations()) * FIXED_STEPS * FIXED_TURNS;
    auto average = [](double dValue) { return benchmark::Counter(dValue, benchmark::Counter::kAvgThreads); };
    state.counters["engine_cpu_ns"] = average(engineTime.dCpu / dSteps);
    if (bMimalloc) state.counters["mimalloc_cpu_ns"] = average(mimallocTime.dCpu / dSteps);
    if (state.thread_index() == 0) {
        state.counters["engine_ns"] = engineTime.dWall / dSteps;
        state.counters["malloc_ns"] = mallocTime.dWall / dSteps;
        state.counters["ratio"] = engineTime.dWall / mallocTime.dWall;
        if (bMimalloc) {
            state.counters["mimalloc_ns"] = mimallocTime.dWall / dSteps;
            state.counters["ratio_mimalloc"] = engineTime.dWall / mimallocTime.dWall;
        }
    }
}

} // namespace

BENCHMARK_TEMPLATE(BM_Small, EngineAlloc)->Name("Small_8_512/Engine");
BENCHMARK_TEMPLATE(BM_Small, MallocAlloc)->Name("Small_8_512/Malloc");
BENCHMARK_TEMPLATE(BM_SmallPair, EngineAlloc)->Name("SmallPair_8_512/Engine");
BENCHMARK_TEMPLATE(BM_SmallPair, MallocAlloc)->Name("SmallPair_8_512/Malloc");
BENCHMARK_TEMPLATE(BM_Large, EngineAlloc)->Name("Large_1K_64K/Engine");
BENCHMARK_TEMPLATE(BM_Large, MallocAlloc)->Name("Large_1K_64K/Malloc");
BENCHMARK_TEMPLATE(BM_LargeWorst, EngineAlloc)->Name("Large_1K_64K_Worst/Engine")->Iterations(200000);
BENCHMARK_TEMPLATE(BM_LargeWorst, MallocAlloc)->Name("Large_1K_64K_Worst/Malloc")->Iterations(200000);
BENCHMARK_TEMPLATE(BM_ProducerConsumer, EngineAlloc)->Name("ProducerConsumer_8_512/Engine")->UseRealTime();
BENCHMARK_TEMPLATE(BM_ProducerConsumer, MallocAlloc)->Name("ProducerConsumer_8_512/Malloc")->UseRealTime();

#define VN_REPLACE_PAIR(FN, NAME, ...)                                                                                 \
    BENCHMARK_TEMPLATE(FN, EngineArray)->Name(NAME "/Engine")->UseRealTime() __VA_ARGS__;                              \
    BENCHMARK_TEMPLATE(FN, MallocAlloc)->Name(NAME "/Malloc")->UseRealTime() __VA_ARGS__;                              \
    BENCHMARK_TEMPLATE(FN, MimallocAlloc)->Name(NAME "/Mimalloc")->UseRealTime() __VA_ARGS__

VN_REPLACE_PAIR(BM_Replace, "Replace_8_512", );
BENCHMARK_TEMPLATE(BM_Replace, FloorAlloc)->Name("Replace_8_512/Floor")->UseRealTime();
VN_REPLACE_PAIR(BM_Replace, "Replace_8_512", ->Threads(2));
VN_REPLACE_PAIR(BM_Replace, "Replace_8_512", ->Threads(4));
BENCHMARK_TEMPLATE(BM_Replace, FloorAlloc)->Name("Replace_8_512/Floor")->UseRealTime()->Threads(4);
VN_REPLACE_PAIR(BM_ReplaceCapped, "Replace_8_256", ->Threads(4));
VN_REPLACE_PAIR(BM_ReplaceCrossThread, "Replace_8_512_CrossThread", );
VN_REPLACE_PAIR(BM_ReplaceLatency, "Replace_8_512_Latency", ->Iterations(1 << 20));
VN_REPLACE_PAIR(BM_ReplaceLatency, "Replace_8_512_Latency", ->Threads(4)->Iterations(1 << 20));

#define VN_REPLACE_FULL_PAIR(FN, NAME, ...)                                                                            \
    BENCHMARK_TEMPLATE(FN, EngineArray)                                                                                \
        ->Name(NAME "/Engine")                                                                                         \
        ->UseRealTime()                                                                                                \
        ->Setup(FillPools<EngineArray>)                                                                                \
        ->Teardown(EmptyPools<EngineArray>) __VA_ARGS__;                                                               \
    BENCHMARK_TEMPLATE(FN, MallocAlloc)                                                                                \
        ->Name(NAME "/Malloc")                                                                                         \
        ->UseRealTime()                                                                                                \
        ->Setup(FillPools<MallocAlloc>)                                                                                \
        ->Teardown(EmptyPools<MallocAlloc>) __VA_ARGS__;                                                               \
    BENCHMARK_TEMPLATE(FN, MimallocAlloc)                                                                              \
        ->Name(NAME "/Mimalloc")                                                                                       \
        ->UseRealTime()                                                                                                \
        ->Setup(FillPools<MimallocAlloc>)                                                                              \
        ->Teardown(EmptyPools<MimallocAlloc>) __VA_ARGS__

VN_REPLACE_FULL_PAIR(BM_Replace, "Replace_8_512_PoolsFull", );
VN_REPLACE_FULL_PAIR(BM_Replace, "Replace_8_512_PoolsFull", ->Threads(2));
VN_REPLACE_FULL_PAIR(BM_Replace, "Replace_8_512_PoolsFull", ->Threads(4));
VN_REPLACE_FULL_PAIR(BM_ReplaceCapped, "Replace_8_256_PoolsFull", ->Threads(4));
VN_REPLACE_FULL_PAIR(BM_ReplaceCrossThread, "Replace_8_512_PoolsFull_CrossThread", );
VN_REPLACE_FULL_PAIR(BM_ReplaceLatency, "Replace_8_512_PoolsFull_Latency", ->Iterations(1 << 20));
VN_REPLACE_FULL_PAIR(BM_ReplaceLatency, "Replace_8_512_PoolsFull_Latency", ->Threads(4)->Iterations(1 << 20));

BENCHMARK_TEMPLATE(BM_ScriptBlocks, ScriptAlloc)->Name("ScriptBlocks_16_256/Engine")->UseRealTime();
BENCHMARK_TEMPLATE(BM_ScriptBlocks, EngineAlloc)->Name("ScriptBlocks_16_256/Pools")->UseRealTime();
BENCHMARK_TEMPLATE(BM_ScriptBlocks, MallocAlloc)->Name("ScriptBlocks_16_256/Malloc")->UseRealTime();
BENCHMARK_TEMPLATE(BM_ScriptBlocks, ScriptAlloc)->Name("ScriptBlocks_16_256/Engine")->UseRealTime()->Threads(4);
BENCHMARK_TEMPLATE(BM_ScriptBlocks, EngineAlloc)->Name("ScriptBlocks_16_256/Pools")->UseRealTime()->Threads(4);
BENCHMARK_TEMPLATE(BM_ScriptBlocks, MallocAlloc)->Name("ScriptBlocks_16_256/Malloc")->UseRealTime()->Threads(4);

#define VN_REPLACE_FIXED(...)                                                                                          \
    BENCHMARK(BM_ReplaceFixed)                                                                                         \
        ->Name("Replace_8_512_PoolsFull_Fixed")                                                                        \
        ->UseRealTime()                                                                                                \
        ->Iterations(1)                                                                                                \
        ->Setup(FillPoolsForBoth)                                                                                      \
        ->Teardown(EmptyPoolsForBoth) __VA_ARGS__
VN_REPLACE_FIXED();
VN_REPLACE_FIXED(->Threads(2));
VN_REPLACE_FIXED(->Threads(4));
