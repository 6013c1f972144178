// Allocation speed of the engine's memory manager beside the C runtime's
// malloc and free on the same loops in the same program. Each loop runs as a
// pair (Engine / Malloc) so that the ratio can be read off directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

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

template <class A>
void RandomReplace(benchmark::State& state, const Script& script, size_t uiSlots, bool bWorst)
{
    std::vector<void*> slots(uiSlots, nullptr);
    for (size_t i = 0; i < uiSlots; ++i) slots[i] = A::Alloc(script.m_sizes[i]);
    size_t i = 0;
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
        state.counters["p99_ns"] = at(0.99);
        state.counters["p99.9_ns"] = at(0.999);
        state.counters["p99.99_ns"] = at(0.9999);
        state.counters["max_ns"] = at(1.0);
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
