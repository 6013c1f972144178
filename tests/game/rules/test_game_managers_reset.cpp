// Back at the menus from the pause menu, every manager of the game starts afresh, in one order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnManagerBase.h"
#include "game/rules/VnActLife.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScreenServices.h"
#include "platform/VnPlatformTypes.h"
#include "tests/support/engine/VnTestCatalogue.h"
#include "tests/support/engine/VnTestInstalled.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/engine/VnTestWindowStage.h"

namespace
{
// The screens' resets in order, each with whether the act's inventory and narrative were still those of the act.
struct ScreenResets final : VnGameScreenStandIns
{
    std::vector<std::string> calls;
    std::string Held() const
    {
        VnAdventureGame_InventoryManager* pInventory = VnAdventureGame_InventoryManager::GetInstance();
        VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
        std::string s;
        if (pInventory && pInventory->FindCatalogueEntry("KEY_OLD")) s += " +inventory";
        if (pNarrative && pNarrative->HasSayCallback()) s += " +narrative";
        return s;
    }
    void ResetCollections() override { calls.push_back("collections" + Held()); }
    void ResetScreenManager(ScreenManager e) override
    {
        static const char* const apcNames[] = {"decision", "hud", "overlay", "pause"};
        calls.push_back(apcNames[e] + Held());
    }
};

// The application's side of the act's life: the menus' scene is in, and no level is held.
struct MenuSceneIn final : VnActHost
{
    void LoadAct(int, int) override {}
    void KeepLeftLevel() override {}
    void UnloadLeftLevel() override {}
    bool HasMenuScene() override { return true; }
};

// Stands in for the mini-game manager, which sits above the rules: found by its name in the application's list.
struct MiniGames final : VnManagerBase
{
    std::vector<std::string>* pCalls = nullptr;
    int Reset() override
    {
        pCalls->push_back("mini-games");
        return 1;
    }
};
} // namespace

// Quitting to the menus from the pause menu resets the mini-game, collectables, decision, HUD, inventory,
// narrative, objectives, overlay and pause managers, in that order (the rules' inventory and narrative between
// the HUD and the overlays).
TEST(GameManagersReset, ArrivingFromThePauseMenuResetsEveryGameManagerInOrder)
{
    VnTestUserHome home;
    std::unique_ptr<VnTestStageApplication> app;
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterGameRulesTypes}), 0);
    app->FillCached();
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    VnAdventureGame_InventoryManager* pInventory = VnAdventureGame_InventoryManager::GetInstance();
    VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
    ASSERT_TRUE(pGame && pInventory && pNarrative);

    ScreenResets screens;
    const VnGameScreenProviders previousScreens = VnInstallGameScreens(screens);
    MiniGames miniGames;
    miniGames.pCalls = &screens.calls;
    miniGames.SetName("VnAdventureGame_MiniGameManager");
    app->LinkManagerFront(&miniGames);

    ASSERT_TRUE(pInventory->LoadCatalogueFrom(VnTestParseXml(VnTestCatalogueText({"KEY_OLD"}))->GetRoot()));
    VnNodeRef speaker(new VnDefNode());
    ASSERT_GE(pNarrative->AddSubtitle("A line of the act.", 0.0f, 30.0f, nullptr, 0), 0);
    pNarrative->SetSayCallback(speaker.Get(), "OnSaid");
    ASSERT_NE(screens.Held(), "");

    // The pause menu's way back (a hosted run keeps its level: no engine to settle), at the menus' scene.
    MenuSceneIn host;
    const VnTestInstalled<VnActHost> installed(host);
    app->GetDisplaySettings()->m_uiHosted = 1;
    ASSERT_TRUE(pGame->GetActLife().LeaveToMenus());
    ASSERT_TRUE(pGame->GetActLife().LoadMenuScene());
    ASSERT_EQ(pGame->GetActLife().GetState(), VnActState::MenuScene);
    EXPECT_TRUE(screens.calls.empty());
    ASSERT_TRUE(pGame->GetActLife().ArriveFromPauseMenu());
    app->GetDisplaySettings()->m_uiHosted = 0;

    const std::vector<std::string> expected = {"mini-games",
                                               "collections +inventory +narrative",
                                               "decision +inventory +narrative",
                                               "hud +inventory +narrative",
                                               "overlay",
                                               "pause"};
    EXPECT_EQ(screens.calls, expected);

    app->SetFirstManager(miniGames.GetNextManager());
    VnInstallGameScreens(previousScreens);
    app->ForgetCached();
    VnTestRegistryEnd(app.get());
}
