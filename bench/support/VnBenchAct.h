// An act of episode 1 started straight from its game switches, headless at
// 1280 x 720 (no front end), for the acts' benchmarks.
#pragma once

#include <ctime>
#include <string>

#include "app/Halvix_Application.h"
#include "app/VnInstallSeams.h"
#include "tests/support/engine/VnTestDataFolder.h"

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
