// The UI pass's OpenGL calls: the game's own start-up runs headless on the
// first scene, then frames are counted without and with the demo UI package's
// scene on screen; the difference over the elements drawn is the UI pass's
// GL calls per element (headless GL, its calls counted by interposition).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "app/Halvix_Application.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "bench/support/VnBenchSupport.h"
#include "core/object/VnTypeRecord.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestGLCallCount.h"

namespace
{
// GL calls per frame over n frames.
double CallsPerFrame(Halvix_Application& application, int n)
{
    const uint64_t uiBefore = g_uiVnTestGLCalls;
    for (int i = 0; i < n; ++i) {
        SceneManager::GetInstance().Update();
        application.Tick();
        application.PumpMessages();
    }
    return static_cast<double>(g_uiVnTestGLCalls - uiBefore) / n;
}

void BM_UiPassGLCallsPerElement(benchmark::State& state)
{
    const std::string root = VN_BENCH_RUN_TREE;
    VnTestDataFolder data(root.c_str(), {"Common", "Prototype"});
    VnBenchGame game(data);
    if (!game.IsStarted()) {
        state.SkipWithError("start-up failed");
        return;
    }
    Halvix_Application& application = game.App();
    TolvarToolFileJob* pJob = VnTolvarToolNode::GetInstance()->LoadPackage("Data/Common/TolvarTool/Demo/Demo");
    for (int i = 0; i < 600 && !pJob->IsLoaded() && application.Tick(); ++i) application.PumpMessages();
    if (VnClockManager* pClock = VnClockManager::GetInstance()) pClock->SetTimeScale(0.0f);
    const double dWithout = CallsPerFrame(application, 10);
    SceneManager& scenes = SceneManager::GetInstance();
    scenes.InstantiateScene(TolvarHash("DEMO"), true, 0);
    scenes.PlayAnimByHash(TolvarHash("DEMO\\BUTTON_HILITE"), TolvarHash("OFF"), TolvarHash("LOOP_START"),
                          TolvarHash("LOOP_END"), 0, -1, false);
    CallsPerFrame(application, 15); // the title fades in and the highlight shows
    double dWith = 0.0;
    for (auto _ : state) dWith = CallsPerFrame(application, 10);
    // Title, emblem, button, highlight and button text.
    constexpr double kElements = 5.0;
    state.counters["gl_calls_per_frame_without_ui"] = dWithout;
    state.counters["gl_calls_per_frame_with_ui"] = dWith;
    state.counters["gl_calls_per_element"] = (dWith - dWithout) / kElements;
}
BENCHMARK(BM_UiPassGLCallsPerElement)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
