#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_EpisodeMenu.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestPadIdle.h"
#include "tests/support/engine/VnTestProfiles.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiTextScene.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
// The menu, counted as loaded.
struct LoadedEpisodeMenu : VnTestLoaded<Halvix_EpisodeMenu>
{
    // Opened on a tile, loaded at once, and its first frame run (the caller checks it runs).
    void OpenLoaded(int iTile)
    {
        m_iTile = iTile;
        Open();
        MarkLoaded();
        SetFrameTimes(0.016f, 0.016f);
        Update();
    }
};

class EpisodeMenu : public VnTestScreens
{
protected:
    void SetUp() override
    {
        VnTestScreens::SetUp();
        // No profile: the default profile has reached act 3 of every episode.
    }

    // The profile in use is a new one, "Ria", with no act reached.
    void UseNewProfile()
    {
        m_game.GetProfiles().Add(VnTestNamedProfile("Ria"));
        m_game.GetProfiles().SetCurrentIndex(0);
    }
    // The profile in use has a saved game of every episode (written into the test's own home).
    void WriteSavedGames()
    {
        for (int iEpisode = 0; iEpisode <= 4; ++iEpisode) {
            const std::string path = m_game.GetSavedGames().GetPath(m_game.GetProfiles().GetCurrentIndex(), iEpisode);
            VnTestWriteTextFile(path, "<Saved/>");
        }
    }
    VnTestUserHome m_home;
    VnAdventureGameManager m_game;
    VnAdventureGame_OverlayManager m_overlays;
};
} // namespace

TEST_F(EpisodeMenu, ItemsFollowProgressAndSavedGame)
{
    Halvix_EpisodeMenu menu;
    EXPECT_EQ(menu.GetSceneId(), TolvarHash("EPISODE_PROGRESS"));
    EXPECT_EQ(menu.m_bFrontEnd, 1);
    const int expectSetup[5] = {0, 0, 0, 0, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(menu.IsSelectable(i), expectSetup[i] != 0) << i;
    // Rect hit area of item 4: 221.7 +- 28.5 across.
    EXPECT_TRUE(menu.GetControl(4)->HitTest(221.7f + 28.0f, 356.1f));
    EXPECT_FALSE(menu.GetControl(4)->HitTest(221.7f + 29.0f, 356.1f));
    WriteSavedGames();
    menu.m_iTile = 1;
    menu.Open();
    EXPECT_EQ(menu.m_iProgress, 3);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(menu.IsSelectable(i)) << i;
    EXPECT_EQ(menu.GetState(), MENU_OPENING);
}

// Only act 1 reached and no saved game: nothing to choose between, so act 1 starts at once; with a saved game the
// menu stays to offer it.
TEST_F(EpisodeMenu, OnlyActOneReachedWithoutASavedGameStartsItAtOnce)
{
    PlayerProfile ria = VnTestNamedProfile("Ria");
    ria.SetActReached(2, 1); // tile 1's episode
    m_game.GetProfiles().Add(ria);
    m_game.GetProfiles().SetCurrentIndex(0);
    Halvix_EpisodeMenu menu;
    menu.m_iTile = 1;
    menu.Open();
    EXPECT_EQ(menu.m_iProgress, 0);
    EXPECT_EQ(menu.GetState(), MENU_CLOSING);
    EXPECT_EQ(menu.m_iActChoice, 0);
    WriteSavedGames();
    Halvix_EpisodeMenu withSave;
    withSave.m_iTile = 1;
    withSave.Open();
    EXPECT_EQ(withSave.m_iProgress, 1);
    EXPECT_EQ(withSave.GetState(), MENU_OPENING);
    EXPECT_TRUE(withSave.IsSelectable(Halvix_EpisodeMenu::ITEM_CONTINUE));
}

TEST_F(EpisodeMenu, NoAnswerStartsNothingYesStartsTheChosenAct)
{
    Halvix_EpisodeMenu menu;
    menu.m_iTile = 2;
    menu.Open();
    menu.SetState(MENU_RUNNING); // no package: the intro counts as finished
    menu.OnButton(Halvix_EpisodeMenu::ITEM_ACT2);
    EXPECT_EQ(menu.GetLastSoundAsked(), 8); // the select sound, which does not play over itself
    EXPECT_FALSE(menu.GetLastSoundOverlaps());
    EXPECT_EQ(menu.m_iPendingQuestion, 1);
    EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
    EXPECT_EQ(m_overlays.GetOverlays().m_iAnswer1, VnAdventureGame_Overlays::CAPTION_NO);
    m_overlays.GetOverlays().OnButton(VnAdventureGame_Overlays::BTN_GENERIC_1); // "NO"
    menu.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(menu.m_iPendingQuestion, 0);
    EXPECT_EQ(menu.GetState(), MENU_RUNNING);
    m_overlays.Update(0.016f); // the first question closes
    menu.OnButton(Halvix_EpisodeMenu::ITEM_ACT2);
    m_overlays.GetOverlays().OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2); // "YES"
    menu.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(menu.GetState(), MENU_CLOSING);
    EXPECT_EQ(menu.m_iActChoice, 1);
    EXPECT_EQ(menu.m_iNextMenu, 5);
}

TEST_F(EpisodeMenu, NoProgressWithoutSavedGameStartsActOneAtOnceAndEscapeGoesBack)
{
    UseNewProfile();
    Halvix_EpisodeMenu menu;
    menu.m_iTile = 1;
    menu.Open();
    EXPECT_EQ(menu.GetState(), MENU_CLOSING);
    EXPECT_EQ(menu.m_iActChoice, 0);
    EXPECT_EQ(menu.m_iNextMenu, 5);

    m_game.GetProfiles().SetCurrentIndex(-1);
    menu.Open();
    menu.SetState(MENU_RUNNING);
    VnScreenInput input;
    input.m_bKeyboardPresent = true;
    input.m_uiKeyboardPressed = 1;
    input.m_aucKeyPressed[41] = 1; // Escape
    VnAdventureGame_TolvarBase::SetInput(input);
    menu.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(menu.GetState(), MENU_CLOSING);
    EXPECT_EQ(menu.m_iNextMenu, 3);
}

// A new profile's PLAY opens the menu and starts act 1 at once, before the menu's package is read: the menu closes
// all the same at its next frame and leads to the load screen (waiting for the package, it stood closing for ever).
TEST_F(EpisodeMenu, ActOneStartedBeforeThePackageIsInStillClosesTowardsTheLoadScreen)
{
    UseNewProfile();
    Halvix_EpisodeMenu menu;
    menu.m_iTile = 1;
    menu.Open();
    ASSERT_FALSE(menu.IsLoaded());
    ASSERT_EQ(menu.GetState(), MENU_CLOSING);
    menu.SetFrameTimes(0.016f, 0.016f);
    menu.Update();
    EXPECT_FALSE(menu.IsLoaded());
    EXPECT_EQ(menu.GetState(), MENU_CLOSED);
    EXPECT_EQ(menu.m_iNextMenu, VnAdventureGame_MenuManager::MENU_LOAD);
    EXPECT_EQ(menu.m_iActChoice, 0);
}

// Each act's item asks whether to start that act over the saved game (acts 1 to 3 are choices 0 to 2); Back leads
// to the main menu and asks nothing.
TEST_F(EpisodeMenu, EachActsItemAsksToStartThatActAndBackGoesToTheMainMenu)
{
    using E = Halvix_EpisodeMenu;
    WriteSavedGames();
    const struct
    {
        int iItem, iQuestion, iChoice, iState, iNext;
    } rows[] = {{E::ITEM_ACT1, 1, 0, MENU_RUNNING, VnAdventureGame_MenuManager::MENU_NONE},
                {E::ITEM_ACT2, 1, 1, MENU_RUNNING, VnAdventureGame_MenuManager::MENU_NONE},
                {E::ITEM_ACT3, 1, 2, MENU_RUNNING, VnAdventureGame_MenuManager::MENU_NONE},
                {E::ITEM_BACK, 0, -1, MENU_CLOSING, VnAdventureGame_MenuManager::MENU_MAIN}};
    for (const auto& row : rows) {
        m_overlays.Reset();
        LoadedEpisodeMenu menu;
        menu.OpenLoaded(1);
        ASSERT_EQ(menu.GetState(), MENU_RUNNING);
        menu.m_iActChoice = -1;
        menu.OnButton(row.iItem);
        EXPECT_EQ(menu.m_iPendingQuestion, row.iQuestion) << row.iItem;
        EXPECT_EQ(m_overlays.GetOverlays().IsGenericOpen(), row.iQuestion == 1) << row.iItem;
        EXPECT_EQ(menu.m_iActChoice, row.iChoice) << row.iItem;
        EXPECT_EQ(menu.GetState(), row.iState) << row.iItem;
        EXPECT_EQ(menu.m_iNextMenu, row.iNext) << row.iItem;
    }
}

// Once in, the highlight stands on the first item offered; the arrows step it down and up the items offered; Enter
// chooses as a click does.
TEST_F(EpisodeMenu, TheArrowsStepOverItemsNotOfferedAndEnterChooses)
{
    using E = Halvix_EpisodeMenu;
    auto key = [](E& menu, uint32_t uiKey) {
        VnScreenInput input;
        input.m_bKeyboardPresent = true;
        input.m_uiKeyboardPressed = 1;
        input.m_aucKeyPressed[uiKey] = input.m_aucKeyHeld[uiKey] = 1;
        VnAdventureGame_TolvarBase::SetInput(input);
        menu.UpdateFrame(0.016f, 0.016f);
    };
    constexpr uint32_t kEnter = 40, kDown = 81, kUp = 82;
    {
        SCOPED_TRACE("act 3 reached, no saved game: continue is not offered");
        E menu;
        menu.m_iTile = 2;
        menu.Open();
        menu.SetState(MENU_RUNNING);
        ASSERT_FALSE(menu.IsSelectable(E::ITEM_CONTINUE));
        const struct
        {
            uint32_t uiKey;
            int iFocus;
        } steps[] = {{kDown, E::ITEM_ACT2}, {kDown, E::ITEM_ACT3}, {kDown, E::ITEM_BACK}, {kDown, E::ITEM_BACK},
                     {kUp, E::ITEM_ACT3},   {kUp, E::ITEM_ACT2},   {kUp, E::ITEM_ACT1},   {kUp, E::ITEM_ACT1}};
        for (const auto& step : steps) {
            key(menu, step.uiKey);
            EXPECT_EQ(menu.m_iRequestedFocus, step.iFocus);
        }
        key(menu, kDown);
        key(menu, kEnter); // act 2 again asks first
        EXPECT_EQ(menu.m_iPendingQuestion, 1);
        EXPECT_EQ(menu.m_iActChoice, 1);
        EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
    }
    {
        SCOPED_TRACE("a saved game: continue is the first item and Enter resumes it");
        WriteSavedGames();
        E menu;
        menu.m_iTile = 2;
        menu.Open();
        menu.SetState(MENU_RUNNING);
        // The highlight starts on continue: the first Enter resumes.
        key(menu, kEnter);
        EXPECT_EQ(menu.GetState(), MENU_CLOSING);
        EXPECT_EQ(menu.m_iActChoice, 3);
        EXPECT_EQ(menu.m_iNextMenu, 5);
    }
}

TEST_F(EpisodeMenu, TheActsOfferedFollowTheActReachedAndAnEndedEpisodeOffersAllThree)
{
    UseNewProfile();
    WriteSavedGames(); // so that no progress does not start act 1 at once
    // Tile 1 is episode 2; 4 is the act after the third, reached when the episode has ended.
    const struct
    {
        int iReached;
        bool abActs[3];
    } cases[] = {{0, {false, false, false}},
                 {1, {true, false, false}},
                 {2, {true, true, false}},
                 {3, {true, true, true}},
                 {4, {true, true, true}}};
    for (const auto& c : cases) {
        m_game.GetProfiles().Get(0).SetIntEntry("EPISODE_2", c.iReached);
        Halvix_EpisodeMenu menu;
        menu.m_iTile = 1;
        menu.Open();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(menu.IsSelectable(Halvix_EpisodeMenu::ITEM_ACT1 + i), c.abActs[i])
                << "act " << i + 1 << " with act " << c.iReached << " reached";
        EXPECT_TRUE(menu.IsSelectable(Halvix_EpisodeMenu::ITEM_CONTINUE));
    }
}

// Opened with its package, the menu's header is the played tile's own text ("EP01_TITLE" for tile 1, though tile 1
// plays episode 2).
TEST_F(EpisodeMenu, TheHeaderIsThePlayedTilesOwnText)
{
    const char* const apcHeaders[5] = {"Prototype", "Episode one", "Episode two", "Episode three", "Episode four"};
    VnTestUiTextScene scene("EPISODE_PROGRESS", {"EPISODE_PROGRESS\\SCREENHEADER"},
                            {{"EP00_TITLE", apcHeaders[0]},
                             {"EP01_TITLE", apcHeaders[1]},
                             {"EP02_TITLE", apcHeaders[2]},
                             {"EP03_TITLE", apcHeaders[3]},
                             {"EP04_TITLE", apcHeaders[4]}});
    WriteSavedGames();
    for (const int iTile : {1, 0, 4, 2, 3}) {
        LoadedEpisodeMenu menu;
        menu.OpenLoaded(iTile);
        EXPECT_EQ(menu.GetState(), MENU_RUNNING) << iTile;
        EXPECT_EQ(VnTestUiTextScene::Text("EPISODE_PROGRESS\\SCREENHEADER"), apcHeaders[iTile]) << iTile;
    }
}

// Each item stands at its AVAILABLE key when it is offered and at UNAVAILABLE (greyed) when not: tile 1 (episode 2,
// act 2 reached, a saved game) offers Continue and acts 1 and 2; tile 3 (episode 4, act 3 reached, no saved game)
// acts 1 to 3 only; Back is always offered.
TEST_F(EpisodeMenu, EachItemStandsAvailableOrGreyedAsItIsOffered)
{
    std::vector<VnTestUiKeyScene::Element> elements;
    for (int i = 1; i <= 5; ++i)
        elements.push_back({"EPISODE_PROGRESS\\MENUOPT0" + std::to_string(i), {"AVAILABLE", "UNAVAILABLE"}});
    VnTestUiKeyScene scene("EPISODE_PROGRESS", elements);
    UseNewProfile();
    m_game.GetProfiles().Get(0).SetIntEntry("EPISODE_2", 2);
    m_game.GetProfiles().Get(0).SetIntEntry("EPISODE_4", 3);
    const std::string saved = m_game.GetSavedGames().GetPath(0, 2);
    VnTestWriteTextFile(saved, "<Saved/>");
    const struct
    {
        int iTile;
        const char* apcKeys[5]; // continue, acts 1 to 3, back
    } cases[] = {{1, {"AVAILABLE", "AVAILABLE", "AVAILABLE", "UNAVAILABLE", "AVAILABLE"}},
                 {3, {"UNAVAILABLE", "AVAILABLE", "AVAILABLE", "AVAILABLE", "AVAILABLE"}}};
    for (const auto& c : cases) {
        LoadedEpisodeMenu menu;
        menu.OpenLoaded(c.iTile);
        ASSERT_EQ(menu.GetState(), MENU_RUNNING) << c.iTile;
        for (int i = 0; i < 5; ++i) {
            const std::string item = "EPISODE_PROGRESS\\MENUOPT0" + std::to_string(i + 1);
            EXPECT_EQ(scene.Range(item.c_str()), std::string(c.apcKeys[i]) + "-" + c.apcKeys[i])
                << "tile " << c.iTile << ", " << item;
        }
    }
}

// While the title plays in no item has the marker: its place stands at its first key and, with the status square,
// is hidden.
TEST_F(EpisodeMenu, NoMarkerShowsBeforeAnItemHasTheFocus)
{
    // The title playing in (nothing steps the scene here) holds the menu's input back.
    VnTestUiKeyScene scene("EPISODE_PROGRESS", {{"EPISODE_PROGRESS\\SCREENTITLE", {"ANIMIN_START", "ANIMIN_END"}},
                                                {"EPISODE_PROGRESS\\HILITE_POS", {"KEYFRAME_0", "OPT01"}},
                                                {"EPISODE_PROGRESS\\HILITE_STATUS", {"OPT01"}}});
    WriteSavedGames();
    LoadedEpisodeMenu menu;
    menu.m_iTile = 1;
    menu.Open();
    menu.MarkLoaded();
    for (const char* pc : {"EPISODE_PROGRESS\\HILITE_POS", "EPISODE_PROGRESS\\HILITE_STATUS"})
        ToolShowByHash(TolvarHash(pc), false);
    menu.SetFrameTimes(0.016f, 0.016f);
    menu.Update();
    ASSERT_EQ(menu.GetState(), MENU_RUNNING);
    ASSERT_TRUE(VnTestUiKeyScene::Playing("EPISODE_PROGRESS\\SCREENTITLE"));
    for (const char* pc : {"EPISODE_PROGRESS\\HILITE_POS", "EPISODE_PROGRESS\\HILITE_STATUS"})
        ToolShowByHash(TolvarHash(pc), false);
    menu.Update();
    ASSERT_EQ(menu.m_iRequestedFocus, -1);
    EXPECT_FALSE(VnTestUiKeyScene::Entry("EPISODE_PROGRESS\\HILITE_POS")->m_bShown);
    EXPECT_FALSE(VnTestUiKeyScene::Entry("EPISODE_PROGRESS\\HILITE_STATUS")->m_bShown);
    EXPECT_EQ(scene.Range("EPISODE_PROGRESS\\HILITE_POS"), "KEYFRAME_0-KEYFRAME_0");
}

// The highlight coming onto an item asks for the hover sound (bank entry 6) once; an index outside the items asks
// for nothing.
TEST_F(EpisodeMenu, TheHighlightComingOntoAnItemAsksForTheHoverSoundOnce)
{
    Halvix_EpisodeMenu menu;
    menu.OnSelect(Halvix_EpisodeMenu::ITEM_COUNT);
    EXPECT_EQ(menu.GetSoundsAsked(), 0);
    menu.OnSelect(Halvix_EpisodeMenu::ITEM_BACK);
    EXPECT_EQ(menu.GetSoundsAsked(), 1);
    EXPECT_EQ(menu.GetLastSoundAsked(), 6);
    EXPECT_TRUE(menu.GetLastSoundOverlaps());
}

// Once the title has played, the marker and its status stand on the focused item's label (item i on "OPT0i+1").
TEST_F(EpisodeMenu, TheMarkerStandsOnTheFocusedItem)
{
    const std::vector<std::string> labels = {"KEYFRAME_0", "OPT01", "OPT02", "OPT03", "OPT04", "OPT05"};
    VnTestUiKeyScene scene("EPISODE_PROGRESS", {{"EPISODE_PROGRESS\\SCREENTITLE", {"ANIMIN_START", "ANIMIN_END"}},
                                                {"EPISODE_PROGRESS\\HILITE_POS", labels},
                                                {"EPISODE_PROGRESS\\HILITE_STATUS", labels}});
    WriteSavedGames();
    LoadedEpisodeMenu menu;
    menu.OpenLoaded(1);
    ASSERT_EQ(menu.GetState(), MENU_RUNNING);
    VnTestUiKeyScene::FinishAll({"EPISODE_PROGRESS\\SCREENTITLE"});
    const char* const apcLabels[] = {"OPT01", "OPT02", "OPT03", "OPT04", "OPT05"};
    for (int i : {Halvix_EpisodeMenu::ITEM_ACT2, Halvix_EpisodeMenu::ITEM_CONTINUE, Halvix_EpisodeMenu::ITEM_BACK}) {
        menu.m_iRequestedFocus = menu.m_iCurrentFocus = i;
        menu.Update();
        ASSERT_EQ(menu.m_iRequestedFocus, i);
        const std::string want = std::string(apcLabels[i]) + "-" + apcLabels[i];
        EXPECT_EQ(scene.Range("EPISODE_PROGRESS\\HILITE_POS"), want) << i;
        EXPECT_EQ(scene.Range("EPISODE_PROGRESS\\HILITE_STATUS"), want) << i;
        EXPECT_TRUE(VnTestUiKeyScene::Entry("EPISODE_PROGRESS\\HILITE_STATUS")->m_bShown) << i;
    }
}

// Left two minutes of game time in the pad's hands without a touch, the menu goes inactive: still running after 119
// one-second frames, inactive on the 120th.
TEST_F(EpisodeMenu, TheMenuGoesInactiveAfterTwoIdleMinutes)
{
    WriteSavedGames();
    LoadedEpisodeMenu menu;
    menu.OpenLoaded(1);
    ASSERT_EQ(menu.GetState(), MENU_RUNNING);
    VnTestTouchThenIdle(menu, 119);
    EXPECT_EQ(menu.GetState(), MENU_RUNNING);
    VnTestTouchThenIdle(menu, 120);
    EXPECT_EQ(menu.GetState(), MENU_INACTIVE);
}
