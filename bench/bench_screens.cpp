// CPU per frame of the options screens, the pause manager and the dialogue
// decisions, without their packages (every element call misses its lookup),
// so the figures are an upper bound of the screens' own work beyond the draws;
// and the cost of keeping a display change (the settings document written
// through a temporary file and renamed into place).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/VnBenchSettingsTarget.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameSettings.h"
#include "game/ui/menus/Halvix_AudioScreen.h"
#include "game/ui/menus/Halvix_ControlScreen.h"
#include "game/ui/menus/Halvix_DisplayScreen.h"
#include "game/ui/menus/Halvix_HelpScreen.h"
#include "game/ui/menus/Halvix_OptionMenu.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "game/ui/overlays/VnAdventureGame_Inventory.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "tests/support/engine/VnTestCleanScreens.h"
#include "tests/support/engine/VnTestPadInput.h"

namespace
{
template <typename Screen>
class RunningScreen : public Screen
{
public:
    RunningScreen()
    {
        this->Open();
        this->m_iLoaded = 1;
        this->m_iLoadPending = 0;
        this->SetFrameTimes(1.0f / 60.0f, 1.0f / 60.0f);
        this->Update();
    }
};

// A screen held shown, as it is once its package has loaded.
template <typename Screen>
class ShownScreen : public Screen
{
public:
    ShownScreen() { this->m_iShown = 1; }
};

// Frames of a screen with the cursor over one of its first iControls
// controls a frame, in turn (over the corner where there is no such control).
template <typename Screen>
void SweepControls(benchmark::State& state, Screen& screen, int iControls)
{
    int i = 0;
    for (auto _ : state) {
        const VnAdventureGame_TolvarControl* p = screen.GetControl(i++ % iControls);
        VnTestMouseAt(p ? p->m_fX : 0.0f, p ? p->m_fY : 0.0f, false);
        screen.Update();
    }
}

// The cursor sweeps over the screen's controls, one a frame.
template <typename Screen>
void ScreenFrames(benchmark::State& state)
{
    const VnTestCleanScreens clean;
    VnAdventureGameManager game;
    VnAdventureGame_OverlayManager overlays;
    RunningScreen<Screen> screen;
    SweepControls(state, screen, screen.GetControlCount());
}

} // namespace

static void BM_OptionMenuFrame(benchmark::State& state) { ScreenFrames<Halvix_OptionMenu>(state); }
BENCHMARK(BM_OptionMenuFrame);
static void BM_ControlScreenFrame(benchmark::State& state) { ScreenFrames<Halvix_ControlScreen>(state); }
BENCHMARK(BM_ControlScreenFrame);
static void BM_DisplayScreenFrame(benchmark::State& state) { ScreenFrames<Halvix_DisplayScreen>(state); }
BENCHMARK(BM_DisplayScreenFrame);
static void BM_AudioScreenFrame(benchmark::State& state) { ScreenFrames<Halvix_AudioScreen>(state); }
BENCHMARK(BM_AudioScreenFrame);
static void BM_HelpScreenFrame(benchmark::State& state) { ScreenFrames<Halvix_HelpScreen>(state); }
BENCHMARK(BM_HelpScreenFrame);

// The pause manager in an act with the menu closed: the pause key read, the menu's package polled.
static void BM_PauseManagerFrame(benchmark::State& state)
{
    const VnTestCleanScreens clean;
    VnAdventureGameManager game;
    game.SetEpisodeAct(0, 1);
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_PauseManager pause;
    for (auto _ : state) pause.Update(1.0f / 60.0f);
}
BENCHMARK(BM_PauseManagerFrame);

// Four answers shown, the cursor moving over them.
static void BM_DecisionFrame(benchmark::State& state)
{
    const VnTestCleanScreens clean;
    VnAdventureGameManager game;
    game.SetEpisodeAct(0, 1);
    VnAdventureGame_DecisionManager decisions;
    for (const char* pc : {"A", "B", "C", "D"}) decisions.AddOption(pc, pc, nullptr, pc);
    decisions.Start();
    int i = 0;
    for (auto _ : state) {
        VnTestMouseAt(325.8f, 313.7f + 70.0f * static_cast<float>(i++ % 4), false);
        decisions.Update();
    }
}
BENCHMARK(BM_DecisionFrame);

// Keeping a display change: the settings document written whole and renamed over the old one.
static void BM_DisplayChangeSaved(benchmark::State& state)
{
    const char* pcTemp = std::getenv("TMPDIR");
    const std::string path = std::string(pcTemp && *pcTemp ? pcTemp : "/tmp") + "/vn_bench_settings.xml";
    VnGameSettings settings;
    VnBenchSettingsTarget target(1);
    uint32_t uiWidth = 1280;
    for (auto _ : state) {
        settings.m_uiWidth = (uiWidth ^= 1280 ^ 1600);
        benchmark::DoNotOptimize(settings.Save(path, target));
    }
    std::remove(path.c_str());
    std::remove((path + ".saving").c_str());
}
BENCHMARK(BM_DisplayChangeSaved)->Unit(benchmark::kMillisecond);

// The hero's ring open (its slots empty), the cursor moving over them.
static void BM_InventoryRingFrame(benchmark::State& state)
{
    const VnTestCleanScreens clean;
    VnAdventureGameManager game;
    game.SetEpisodeAct(1, 1);
    ShownScreen<VnAdventureGame_Inventory> ring;
    ring.SetOwnerTag("orlen");
    ring.Setup();
    SweepControls(state, ring, 4);
}
BENCHMARK(BM_InventoryRingFrame);

// The collections screen open, the cursor moving over its tabs and arrows.
static void BM_CollectionsFrame(benchmark::State& state)
{
    const VnTestCleanScreens clean;
    VnAdventureGameManager game;
    ShownScreen<VnAdventureGame_Collectables> screen;
    SweepControls(state, screen, 8);
}
BENCHMARK(BM_CollectionsFrame);

// A fact card up, the overlay manager stepping it.
static void BM_FactCardFrame(benchmark::State& state)
{
    const VnTestCleanScreens clean;
    VnAdventureGameManager game;
    game.SetEpisodeAct(1, 1);
    VnAdventureGame_OverlayManager overlays;
    overlays.Reset();
    overlays.ShowFact("TITLE", "DESC");
    for (auto _ : state) overlays.Update(1.0f / 60.0f);
}
BENCHMARK(BM_FactCardFrame);
