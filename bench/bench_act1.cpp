// Episode 1, act 1 through the program's own start-up, headless on Mesa's
// software renderer at 1280 x 720: the start of the act to its first
// playable frame (the act's workspace loaded, every node file read and the
// first frame drawn; seconds), and the act's frame (wall-clock time per frame;
// the CPU column is the main thread's time, the engine's own work without the
// render threads' rasteriser; process_cpu_ms is every thread's CPU a frame,
// the driver's rasteriser included). The machine's load moves these figures;
// compare runs of one sitting.
#include <benchmark/benchmark.h>

#include "app/Halvix_Application.h"
#include "bench/support/VnBenchAct.h"

namespace
{
void BM_Act1StartToFirstFrame(benchmark::State& state)
{
    VnBenchActStarts(state, 1, [](Halvix_Application&) {});
}
BENCHMARK(BM_Act1StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Act1Frame(benchmark::State& state) { VnBenchActFrames(state, 1); }
BENCHMARK(BM_Act1Frame)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
