// CPU per frame of the front end's screens and managers, without their
// packages: every element call then misses its lookup (and logs it), so the
// figures are an upper bound of the screens' own work beyond the draws.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_MenuBG.h"
#include "game/ui/menus/Halvix_SplashScreen.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "tests/support/engine/VnTestCleanScreens.h"

namespace
{
VnScreenInput MouseAt(float fX, float fY)
{
    VnScreenInput input;
    input.m_bMousePresent = true;
    input.m_fCursorX = fX;
    input.m_fCursorY = fY;
    return input;
}
} // namespace

// The splash held at its publisher pause (the bank still loading) over the menu manager and the overlays.
static void BM_FrontEndSplashFrame(benchmark::State& state)
{
    const VnTestCleanScreens clean;
    VnAdventureGameManager game;
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_MenuManager menus;
    menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_SPLASH, std::make_unique<Halvix_SplashScreen>());
    menus.SetBackground(std::make_unique<Halvix_MenuBG>());
    // The bank never loads: the splash holds at its pause.
    struct HeldAtThePause : VnFrontEndPreparation
    {
        bool IsBankLoaded() override { return false; }
    } held;
    static_cast<Halvix_SplashScreen*>(menus.GetMenu(VnAdventureGame_MenuManager::MENU_SPLASH))->SetPreparation(&held);
    menus.SetMenu(VnAdventureGame_MenuManager::MENU_SPLASH);
    menus.GetCurrentMenu()->SetState(MENU_RUNNING);
    VnAdventureGame_TolvarBase::SetInput(MouseAt(500.0f, 500.0f));
    for (auto _ : state) {
        overlays.Update(1.0f / 60.0f);
        menus.Update(1.0f / 60.0f, 1.0f / 60.0f);
    }
}
BENCHMARK(BM_FrontEndSplashFrame);

// A question pop-up over the menus with the mouse moving over its buttons.
static void BM_FrontEndQuestionFrame(benchmark::State& state)
{
    const VnTestCleanScreens clean;
    VnAdventureGameManager game;
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_MenuManager menus;
    menus.SetBackground(std::make_unique<Halvix_MenuBG>());
    overlays.GetOverlays().ShowQuestion(1, 2, 3, 4, 3);
    VnAdventureGame_TolvarBase::s_bMouseMode = 1;
    float fX = 0.0f;
    for (auto _ : state) {
        fX = fX > 1000.0f ? 0.0f : fX + 7.0f;
        VnAdventureGame_TolvarBase::SetInput(MouseAt(fX, 660.0f));
        overlays.Update(1.0f / 60.0f);
        menus.Update(1.0f / 60.0f, 1.0f / 60.0f);
    }
}
BENCHMARK(BM_FrontEndQuestionFrame);
