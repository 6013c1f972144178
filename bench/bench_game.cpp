// The game's start-up to its first menu frame, and its settings and profile
// documents loaded and saved.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "bench/support/VnBenchSettingsTarget.h"
#include "core/object/VnTypeRecord.h"
#include "game/rules/PlayerProfile.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameSettings.h"
#include "game/ui/menus/VnFrontEnd.h"
#include "tests/support/engine/VnTestActLoads.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestUserHome.h"

namespace
{
// A profile as a player's grows: name, options, four episodes and a few dozen collectables.
PlayerProfile MakeProfile()
{
    PlayerProfile profile;
    profile.SetEntry("Name", PROFILE_STRING, "Bench", false);
    for (int e = 1; e <= 4; ++e)
        for (int a = 1; a <= 3; ++a) {
            profile.SetActReached(e, a);
            float fTimer = 600.0f;
            profile.RecordActTime(a, e, true, fTimer);
        }
    for (int i = 0; i < 40; ++i)
        profile.RecordCollectable(("GEM_" + std::to_string(i)).c_str(), "Ruins", 10.0f * static_cast<float>(i),
                                  nullptr);
    profile.SetIntEntry("m_uiMouseSensitivity", 2);
    return profile;
}
} // namespace

void BM_SettingsLoadAndSave(benchmark::State& state)
{
    VnTestUserHome home;
    home.WriteDisplaySettings(1600, 900);
    VnBenchSettingsTarget target(2);
    for (auto _ : state) {
        VnGameSettings settings;
        settings.Load(VnGetSettingsPath(), target); // reads, then rewrites the document
        benchmark::DoNotOptimize(settings.m_uiWidth);
    }
}
BENCHMARK(BM_SettingsLoadAndSave)->Unit(benchmark::kMillisecond);

void BM_ProfileSave(benchmark::State& state)
{
    VnTestUserHome home;
    const PlayerProfile profile = MakeProfile();
    const std::string folder = home.Path() + "/";
    for (auto _ : state) benchmark::DoNotOptimize(profile.Save(folder.c_str()));
}
BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMillisecond);

void BM_ProfileLoad(benchmark::State& state)
{
    VnTestUserHome home;
    const std::string folder = home.Path() + "/";
    MakeProfile().Save(folder.c_str());
    const std::string path = folder + "Bench_Profile.xml";
    for (auto _ : state) {
        PlayerProfile profile;
        benchmark::DoNotOptimize(profile.Load(path.c_str()));
    }
}
BENCHMARK(BM_ProfileLoad)->Unit(benchmark::kMillisecond);

// A checkpoint of a level with nothing marked for saving (the managers' states
// and the stage), written through the replaced file.
void BM_CheckpointSave(benchmark::State& state)
{
    VnTestUserHome home;
    VnAdventureGameManager manager;
    manager.SetEpisodeAct(2, 3);
    for (auto _ : state) benchmark::DoNotOptimize(manager.GetSavedGames().SaveCheckpoint(0));
}
BENCHMARK(BM_CheckpointSave)->Unit(benchmark::kMillisecond);

// Reading that saved game back and checking its stage (the act is the running one).
void BM_SavedGameRead(benchmark::State& state)
{
    VnTestUserHome home;
    VnAdventureGameManager manager;
    // The saved game is read for the act already set, so no act is loaded.
    VnTestActLoads loads(manager);
    manager.SetEpisodeAct(2, 3);
    manager.GetSavedGames().SaveCheckpoint(0);
    for (auto _ : state) {
        manager.SetEpisodeAct(2, 3);
        benchmark::DoNotOptimize(manager.GetSavedGames().Load(-1, 2));
        manager.GetActLife().LevelLoadEnded(false);
    }
}
BENCHMARK(BM_SavedGameRead)->Unit(benchmark::kMillisecond);

// The program's start-up, headless, until the frame in which the first menu is
// asked for has run: managers, settings, switches and one frame.
void BM_StartUpToFirstMenuFrame(benchmark::State& state)
{
    setenv("VN_HEADLESS", "1", 1);
    VnTestDataFolder folder(VN_BENCH_SOURCE_ROOT, {"Common"});
    VnTestUserHome home;
    home.WriteDisplaySettings(1280, 720);
    for (auto _ : state) {
        VnTypeRecord::DestroyAll();
        VnRegisterAllTypes();
        {
            Halvix_Application application;
            VnInstallSeams(application);
            application.SetBaseFolder(folder.Path().c_str());
            const std::unique_ptr<VnFrontEnd> pFrontEnd = VnInstallFrontEnd(application);
            if (application.StartUp(nullptr, "-fullscreen false") != 1 || application.GetRequestedMenu() != 1) {
                state.SkipWithError("the program did not start or asked for no menu");
                break;
            }
            application.Tick();
            state.PauseTiming();
            application.Shutdown();
        }
        VnTypeRecord::DestroyAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToFirstMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
