// The front end in the program itself, headless: the scripted player walks
// from the splash screen to the first act (typing a profile name, clicking the
// first playable tile). Reported: seconds from the start-up to the main menu
// ready for input, and the CPU time of a whole frame (screens, UI steps and
// drawing) while each screen is current.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <map>
#include <string>

#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnTypeRecord.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestFrontEndWalk.h"
#include "tests/support/engine/VnTestUserHome.h"

namespace
{
// Counts the calling thread only: work done on other threads and time spent asleep do not show in
// the frame figures.
double ThreadCpuSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct ScreenFrames
{
    double dCpu = 0.0;
    int iFrames = 0;
};
} // namespace

void BM_FrontEndWalk(benchmark::State& state)
{
    setenv("VN_HEADLESS", "1", 1);
    VnTestDataFolder data(VN_BENCH_RUN_TREE, {"Common", "Prototype", "Episode_1"});
    double dToMainMenu = 0.0;
    // Keyed by menu index and kept outside the loop, so all walks add to the same sums.
    std::map<int, ScreenFrames> screens;
    int iWalks = 0;
    for (auto _ : state) {
        VnTestUserHome home; // a first start each time: no profiles
        home.WriteDisplaySettings(1280, 720);
        VnTypeRecord::DestroyAll();
        VnRegisterAllTypes();
        {
            Halvix_Application application;
            VnInstallSeams(application);
            std::unique_ptr<VnFrontEnd> pFrontEnd = VnInstallFrontEnd(application);
            VnTestWalkLog log;
            VnTestWalkScript script(*pFrontEnd, log);
            pFrontEnd->SetScriptedInput(&script);
            application.SetBaseFolder(data.Path().c_str());
            // Taken before StartUp, so the time to the main menu includes it, but not the
            // registering of types above.
            const auto start = std::chrono::steady_clock::now();
            if (application.StartUp(nullptr, "-fullscreen false") != 1) {
                state.SkipWithError("the program did not start");
                break;
            }
            bool bAtMainMenu = false;
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
                // Read before the tick, which may switch screens: a frame is charged to the screen
                // it began on.
                const int iMenu = pFrontEnd->GetCurrentMenuIndex();
                const double dBefore = ThreadCpuSeconds();
                if (!application.Tick()) break;
                application.PumpMessages();
                ScreenFrames& frames = screens[iMenu];
                frames.dCpu += ThreadCpuSeconds() - dBefore;
                ++frames.iFrames;
                log.shot.clear();
                // The flag lets each walk add its time once, at the end of the first frame that
                // finds the main menu has run.
                if (log.bMainMenuRan && !bAtMainMenu) {
                    bAtMainMenu = true;
                    dToMainMenu += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                }
                if (log.bLoadScreenOpened && application.GetEpisode() == 1 && application.GetStartWorkspace() &&
                    application.IsStartDone())
                    break;
            }
            if (!bAtMainMenu) state.SkipWithError("the walk did not reach the main menu");
            // Shutdown and the clearing of the type records stay untimed.
            state.PauseTiming();
            application.Shutdown();
            // The front end holds a pointer to the script, which is declared later and would be
            // destroyed first at the end of the block, so the front end goes now.
            pFrontEnd.reset();
        }
        VnTypeRecord::DestroyAll();
        state.ResumeTiming();
        ++iWalks;
    }
    // Without a finished walk the average below would divide by zero.
    if (iWalks == 0) return;
    state.counters["splash_to_main_menu_s"] = dToMainMenu / iWalks;
    static const char* const s_apcNames[] = {"none", "splash", "profiles", "main_menu", "episodes", "load"};
    for (const auto& [iMenu, frames] : screens) {
        // The menu index picks the name, so anything outside the six entries is left out.
        if (iMenu < 0 || iMenu > 5 || frames.iFrames == 0) continue;
        // Mean seconds turned into microseconds: 0.12 s over 400 frames gives 300.
        state.counters[std::string("cpu_us_per_frame_") + s_apcNames[iMenu]] = frames.dCpu / frames.iFrames * 1e6;
    }
}
BENCHMARK(BM_FrontEndWalk)->Unit(benchmark::kSecond)->Iterations(2);
