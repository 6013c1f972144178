// The cost of one empty frame of the main loop: every manager registered so
// far open, no content, the window headless and active (so that the message
// pump does not wait for input), the clock and the thread manager's end of
// frame included.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"

namespace
{
void BM_EmptyFrame(benchmark::State& state)
{
    setenv("VN_HEADLESS", "1", 0);
    VnTypeRecord::DestroyAll();
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    {
        VnApplication application;
        application.GetHWnd()->SetQuitAfterFrames(0);
        if (!application.Init()) {
            state.SkipWithError("the application did not start");
            return;
        }
        application.SetState(VN_APP_RUNNING);
        application.SetActive(1);
        for (auto _ : state) {
            benchmark::DoNotOptimize(application.Tick());
        }
        state.counters["managers"] = application.GetOpenedManagerCount();
        application.CloseManagers();
        application.UnloadPlugIns();
    }
    VnTypeRecord::DestroyAll();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
} // namespace
