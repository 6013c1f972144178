// An act of episode 1 started straight from its game switches, headless at
// 1280 x 720 (no front end), for the acts' benchmarks.
#pragma once

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/Halvix_Application.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnTypeRecord.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestUserHome.h"

// False when the act did not load.
inline bool VnBenchStartAct(Halvix_Application& app, VnTestDataFolder& folder, int iAct)
{
    VnInstallSeams(app);
    app.SetBaseFolder(folder.Path().c_str());
    const std::string switches = "-resx 1280 -resy 720 -fullscreen false -Episode 1 -Act " + std::to_string(iAct);
    if (!folder.IsReady() || app.StartUp(nullptr, switches.c_str()) != 1) return false;
    for (int i = 0; i < 3000 && !app.IsStartDone() && app.Tick(); ++i) app.PumpMessages();
    return app.IsStartDone() && !app.HasStartFailed() && app.GetEpisode() == 1 && app.GetAct() == iAct;
}

// The whole process's CPU time so far (milliseconds): the render threads of a
// software GL driver count here, not in the main thread's time.
inline double VnBenchProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The act's frames, timed after the 30 frames of its load screen, with every
// thread's CPU a frame ("process_cpu_ms"); the types registered afresh and
// destroyed after. Skipped with a message when the act does not load.
inline void VnBenchActFrames(benchmark::State& state, int iAct)
{
    ::setenv("VN_HEADLESS", "1", 1);
    VnTestDataFolder folder(VN_BENCH_RUN_TREE, {"Common", "Episode_1"});
    VnTestUserHome home;
    home.WriteDisplaySettings(1280, 720);
    VnTypeRecord::DestroyAll();
    VnRegisterAllTypes();
    {
        Halvix_Application app;
        if (!VnBenchStartAct(app, folder, iAct)) {
            state.SkipWithError(("act " + std::to_string(iAct) + " did not load").c_str());
        } else {
            // The load screen has gone after a few frames; those are not the act's frames.
            for (int i = 0; i < 30; ++i) app.Tick();
            const double dStart = VnBenchProcessCpuMs();
            for (auto _ : state) benchmark::DoNotOptimize(app.Tick());
            if (state.iterations() > 0)
                state.counters["process_cpu_ms"] =
                    (VnBenchProcessCpuMs() - dStart) / static_cast<double>(state.iterations());
        }
        app.Shutdown();
    }
    VnTypeRecord::DestroyAll();
}

// The act's start from its switches to its first frame drawn, timed once an
// iteration in a fresh application with the types registered afresh (its
// shut-down untimed, the types destroyed after); loaded(app) runs untimed
// once the act has loaded. Skipped with a message when the act does not load.
template <class Loaded>
void VnBenchActStarts(benchmark::State& state, int iAct, Loaded loaded)
{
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
        if (bStarted) loaded(*app);
        app->Shutdown();
        app.reset();
        state.ResumeTiming();
        if (!bStarted) {
            state.SkipWithError(("act " + std::to_string(iAct) + " did not load").c_str());
            break;
        }
    }
    VnTypeRecord::DestroyAll();
}
