// Episode 1, act 1 through the program's own start-up, headless on Mesa's
// software renderer at 1280 x 720: the start of the act to its first
// playable frame (the act's workspace loaded, every node file read and the
// first frame drawn; seconds), and the act's frame (wall-clock time per frame;
// the CPU column is the main thread's time, the engine's own work without the
// render threads' rasteriser; process_cpu_ms is every thread's CPU a frame,
// the driver's rasteriser included). The machine's load moves these figures;
// compare runs of one sitting.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/Halvix_Application.h"
#include "app/VnRegisterTypes.h"
#include "bench/support/VnBenchAct.h"
#include "core/object/VnTypeRecord.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestUserHome.h"

namespace
{
void BM_Act1StartToFirstFrame(benchmark::State& state)
{
    ::setenv("VN_HEADLESS", "1", 1);
    VnTestDataFolder folder(VN_BENCH_RUN_TREE, {"Common", "Episode_1"});
    VnTestUserHome home;
    home.WriteDisplaySettings(1280, 720);
    for (auto _ : state) {
        VnTypeRecord::DestroyAll();
        VnRegisterAllTypes();
        auto app = std::make_unique<Halvix_Application>();
        const bool bStarted = VnBenchStartAct(*app, folder, 1);
        if (bStarted) app->Tick();
        state.PauseTiming();
        app->Shutdown();
        app.reset();
        state.ResumeTiming();
        if (!bStarted) {
            state.SkipWithError("act 1 did not load");
            break;
        }
    }
    VnTypeRecord::DestroyAll();
}
BENCHMARK(BM_Act1StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Act1Frame(benchmark::State& state) { VnBenchActFrames(state, 1); }
BENCHMARK(BM_Act1Frame)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
