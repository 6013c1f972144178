// Episode 1, acts 2 and 3 through the program's own start-up, headless on
// Mesa's software renderer at 1280 x 720, as bench_act1 measures act 1: the
// start of the act to its first playable frame (seconds), the act's frame
// (wall-clock time per frame; the CPU column is the main thread's time,
// process_cpu_ms every thread's a frame, the driver's rasteriser included), and
// the memory once the act has loaded (counters: the engine heap in use and
// the process's resident size, bytes). The machine's load moves these
// figures; compare runs of one sitting.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/Halvix_Application.h"
#include "bench/support/VnBenchAct.h"
#include "tests/support/engine/VnTestEngineHeap.h"

namespace
{
// The process's resident set (bytes), from /proc/self/statm.
double ResidentBytes()
{
    long lPages = 0, lResident = 0;
    if (FILE* p = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(p, "%ld %ld", &lPages, &lResident) != 2) lResident = 0;
        std::fclose(p);
    }
    return static_cast<double>(lResident) * 4096.0;
}

void BM_ActStartToFirstFrame(benchmark::State& state)
{
    VnBenchActStarts(state, static_cast<int>(state.range(0)), [&state](Halvix_Application& app) {
        // Read as the heap tests read it: what the loader thread freed and still caches does not count.
        state.counters["heap"] = static_cast<double>(VnTestEngineHeap(app).m_uiBytesInUse);
        state.counters["resident"] = ResidentBytes();
    });
}
BENCHMARK(BM_ActStartToFirstFrame)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ActFrame(benchmark::State& state) { VnBenchActFrames(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_ActFrame)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
