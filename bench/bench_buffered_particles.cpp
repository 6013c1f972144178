// Buffered particles: 200,000 live particles of one system simulated (the ten
// stream passes, optionally after two forces) and written into their batch
// entities, once per iteration, as a frame does. The figure is CPU time per
// particle (the "ns_per_particle" counter). The same count of classic Basic
// particles (four systems: a classic pool holds at most 65,536) runs first in
// the same program, so the two paths are read side by side. The counters are
// rates over the process's CPU time, not the wall clock: on a shared machine
// the wall clock also counts the time the benchmark waited for a core.
#include <benchmark/benchmark.h>

#include "bench/support/VnBenchBufferedParticles.h"
#include "bench/support/VnBenchClassicParticles.h"

namespace
{
constexpr uint32_t kParticles = kBenchBufferedParticles;

// What each iteration runs: the whole frame, or only one of its halves.
enum class Part
{
    Frame,
    Simulate,
    Build
};

void Run(benchmark::State& state, bool bForces, Part part = Part::Frame, bool bDevice = false)
{
    VnBenchBufferedScene scene(bForces ? VnBenchBufferedSetup::DustForces : VnBenchBufferedSetup::Dust, bDevice);
    if (scene.Count() != kParticles) {
        state.SkipWithError("the scene did not reach its particle count");
        return;
    }
    scene.Frame();
    for (auto _ : state) {
        if (part == Part::Frame) scene.Frame();
        if (part == Part::Simulate) scene.Simulate();
        if (part == Part::Build) scene.Build();
    }
    state.counters["particles"] = scene.Count();
    state.counters["ns_per_particle"] = benchmark::Counter(static_cast<double>(state.iterations()) * kParticles * 1e-9,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// The classic path beside it: updated and written as quads.
static void BM_ClassicSimulateAndBuild(benchmark::State& state)
{
    VnBenchParticleWorld world;
    for (uint32_t i = 0; i < kParticles / 50000; ++i) world.AddSystem(50000, nullptr);
    // The primitive manager's holders come back three frames after use: from
    // the fourth frame on a frame makes none (a frame of 200,000 quads takes
    // about 400).
    for (int i = 0; i < 4; ++i) world.Frame();
    for (auto _ : state) world.Frame();
    state.counters["particles"] = kParticles;
    state.counters["ns_per_particle"] = benchmark::Counter(static_cast<double>(state.iterations()) * kParticles * 1e-9,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClassicSimulateAndBuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

static void BM_BufferedSimulateAndBuild(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_BufferedSimulateAndBuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

static void BM_BufferedSimulateAndBuildTwoForces(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_BufferedSimulateAndBuildTwoForces)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The buffered dust with a device that takes the batches' vertices, as a
// window's would (it keeps its buffers in memory and records nothing).
static void BM_BufferedSimulateAndBuildToDevice(benchmark::State& state) { Run(state, false, Part::Frame, true); }
BENCHMARK(BM_BufferedSimulateAndBuildToDevice)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The two halves apart: the simulation (late update) and the vertex writing
// (render). Apart they take the way of a set not drawn since its last update:
// the update stores its quad matrices and the writer reads them back. In the
// whole frame above, drawn every time, the update writes the quads itself,
// so the halves add up to more than the frame.
static void BM_BufferedSimulateOnly(benchmark::State& state) { Run(state, false, Part::Simulate); }
BENCHMARK(BM_BufferedSimulateOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

static void BM_BufferedBuildOnly(benchmark::State& state) { Run(state, false, Part::Build); }
BENCHMARK(BM_BufferedBuildOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
