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
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Halvix_Application.h"
#include "app/VnRegisterTypes.h"
#include "bench/support/VnBenchAct.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnTypeRecord.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestUserHome.h"

namespace
{
double EngineHeapBytes()
{
    VnMemoryManager::FlushThreadCache();
    VnMemoryStats stats;
    VnMemoryManager* pMemory = VnMemoryManager::Get();
    return pMemory && pMemory->GetStats(stats) ? static_cast<double>(stats.m_uiBytesInUse) : 0.0;
}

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
    const int iAct = static_cast<int>(state.range(0));
    ::setenv("VN_HEADLESS", "1", 1);
    VnTestDataFolder folder(VN_BENCH_RUN_TREE, {"Common", "Episode_1"});
    VnTestUserHome home;
    home.WriteDisplaySettings(1280, 720);
    for (auto _ : state) {
        VnTypeRecord::DestroyAll();
        VnRegisterAllTypes();
        auto app = std::make_unique<Halvix_Application>();
        const bool bStarted = VnBenchStartAct(*app, folder, iAct);
        if (bStarted) app->Tick();
        state.PauseTiming();
        if (bStarted) {
            state.counters["heap"] = EngineHeapBytes();
            state.counters["resident"] = ResidentBytes();
        }
        app->Shutdown();
        app.reset();
        state.ResumeTiming();
        if (!bStarted) {
            state.SkipWithError("the act did not load");
            break;
        }
    }
    VnTypeRecord::DestroyAll();
}
BENCHMARK(BM_ActStartToFirstFrame)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ActFrame(benchmark::State& state) { VnBenchActFrames(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_ActFrame)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
