// The main menu's tiles by what is installed and released, the download and
// quit questions, and choosing a tile, without a package (every element counts
// as finished).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnExitLink.h"
#include "game/ui/menus/Halvix_MainMenu.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "platform/application/VnApplication.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestPadInput.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"
#include "tests/support/engine/VnTestUiTextScene.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace
{
using TestMainMenu = VnTestLoaded<Halvix_MainMenu>;

class MainMenu : public VnTestScreens
{
protected:
    void SetUp() override
    {
        VnTestScreens::SetUp();
        m_game.SetDataRoot(m_folder.Path());
    }
    // The three act workspaces that make an episode installed.
    void InstallEpisode(int iEpisode)
    {
        const std::string folder = "Data/Episode_" + std::to_string(iEpisode) + "/Workspace";
        std::filesystem::create_directories(m_folder.P(folder));
        for (int iAct = 1; iAct <= 3; ++iAct)
            std::ofstream(
                m_folder.P(folder + "/Episode" + std::to_string(iEpisode) + "_Act" + std::to_string(iAct) + ".vvw"))
                << "<VornicVistaProject/>\n";
    }
    void OpenRunning()
    {
        m_menu.Open();
        m_menu.MarkLoaded();
        Frame();
        ASSERT_EQ(m_menu.GetState(), MENU_RUNNING);
        Frame(); // the tiles' buttons follow their states from the next frame
    }
    void Frame(const VnScreenInput& input = VnScreenInput())
    {
        VnAdventureGame_TolvarBase::SetInput(input);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
        m_menu.SetFrameTimes(0.016f, 0.016f);
        m_menu.Update();
    }
    VnScreenInput ClickItem(int iItem) const
    {
        const VnAdventureGame_TolvarControl* p = m_menu.GetControl(iItem);
        return VnTestMouseInput(p->m_fX, p->m_fY, true);
    }

    VnTestTempFolder m_folder{"vn_main_menu"};
    VnAdventureGameManager m_game;
    VnAdventureGame_OverlayManager m_overlays;
    TestMainMenu m_menu;
};
} // namespace

TEST_F(MainMenu, TilesFollowTheInstalledAndReleasedEpisodes)
{
    // Setup: every tile checking and not selectable; options, help and quit are.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m_menu.GetTileState(j), Halvix_MainMenu::TILE_CHECKING);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m_menu.IsSelectable(i), i >= 4) << i;
    // Tile 1's hit area: 370.1 +- 182.5 across, 228.5 +- 25 down.
    EXPECT_TRUE(m_menu.GetControl(1)->HitTest(370.1f + 182.0f, 228.5f + 24.5f));
    EXPECT_FALSE(m_menu.GetControl(1)->HitTest(370.1f + 183.0f, 228.5f));

    // Episode 2 alone (tile 0 of the tile table) with a released count of 2.
    InstallEpisode(2);
    m_game.SetReleasedEpisodeCount(2);
    OpenRunning();
    EXPECT_EQ(m_menu.GetTileState(0), Halvix_MainMenu::TILE_PLAY);
    EXPECT_EQ(m_menu.GetTileState(1), Halvix_MainMenu::TILE_DOWNLOAD);
    EXPECT_EQ(m_menu.GetTileState(2), Halvix_MainMenu::TILE_COMING_SOON);
    EXPECT_EQ(m_menu.GetTileState(3), Halvix_MainMenu::TILE_COMING_SOON);
    EXPECT_TRUE(m_menu.IsSelectable(0));
    EXPECT_TRUE(m_menu.IsSelectable(1));
    EXPECT_FALSE(m_menu.IsSelectable(2));

    // Released count 3, nothing installed: tiles 0-2 download; -1 (not fetched): all coming soon.
    TestMainMenu second;
    std::filesystem::remove_all(m_folder.P("Data"));
    m_game.SetReleasedEpisodeCount(3);
    second.Open();
    second.MarkLoaded();
    second.SetFrameTimes(0.016f, 0.016f);
    second.Update();
    const int expect3[4] = {2, 2, 2, 1};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(second.GetTileState(j), expect3[j]) << j;
    m_game.SetReleasedEpisodeCount(-1);
    second.Open();
    second.Update();
    for (int j = 0; j < 4; ++j) EXPECT_EQ(second.GetTileState(j), Halvix_MainMenu::TILE_COMING_SOON) << j;
}

TEST_F(MainMenu, APlayTileHandsItsNumberToTheEpisodeMenu)
{
    InstallEpisode(1);
    OpenRunning();
    ASSERT_EQ(m_menu.GetTileState(1), Halvix_MainMenu::TILE_PLAY);
    // A coming-soon tile cannot be clicked.
    Frame(ClickItem(0));
    EXPECT_EQ(m_menu.GetState(), MENU_RUNNING);
    EXPECT_EQ(m_menu.m_iRequestedFocus, -1);
    Frame(ClickItem(1));
    EXPECT_EQ(m_menu.GetState(), MENU_CLOSING);
    EXPECT_EQ(m_menu.m_iChosenTile, 2);
    EXPECT_EQ(m_menu.m_iNextMenu, VnAdventureGame_MenuManager::MENU_EPISODES);
}

TEST_F(MainMenu, TheCollectionsButtonAboveQuitLeadsToTheCollectionsScreen)
{
    OpenRunning();
    // Its row (257.7 +- 64 across, 499.5 +- 11 down) lies between help's and quit's.
    Frame(VnTestMouseInput(257.7f - 63.5f, 499.5f + 10.5f, false));
    EXPECT_EQ(m_menu.m_iRequestedFocus, Halvix_MainMenu::ITEM_COLLECTIONS);
    Frame(VnTestMouseInput(219.9f, 547.8f, false));
    EXPECT_EQ(m_menu.m_iRequestedFocus, Halvix_MainMenu::ITEM_QUIT);
    Frame(VnTestMouseInput(257.7f, 499.5f, true));
    EXPECT_EQ(m_menu.GetState(), MENU_CLOSING);
    EXPECT_EQ(m_menu.m_iNextMenu, VnAdventureGame_MenuManager::MENU_COLLECTIONS);
    EXPECT_EQ(m_menu.m_iPendingQuestion, 0);
}

// Once closed, the menu takes its screen off, lets its package go and gives back the pop-up it counted.
TEST_F(MainMenu, AClosedMenuTakesItsScreenOffAndGivesBackItsPopUp)
{
    const char* pcElement = "MAIN_MENU\\SCREENTITLE";
    VnTestUiKeyScene scene("MAIN_MENU", {{pcElement, {"K"}}});
    OpenRunning();
    ASSERT_TRUE(m_menu.IsShown());
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcElement)->m_bShown);
    Frame(ClickItem(Halvix_MainMenu::ITEM_COLLECTIONS));
    for (int i = 0; i < 5 && m_menu.GetState() != MENU_CLOSED; ++i) Frame();
    ASSERT_EQ(m_menu.GetState(), MENU_CLOSED);
    Frame();
    EXPECT_FALSE(m_menu.IsShown());
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcElement)->m_bShown);
    EXPECT_FALSE(m_menu.IsLoaded());
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
}

TEST_F(MainMenu, TheCursorOffEveryControlClearsTheRequestedItem)
{
    OpenRunning();
    Frame(VnTestMouseInput(237.7f, 402.8f, false)); // options
    EXPECT_EQ(m_menu.m_iRequestedFocus, Halvix_MainMenu::ITEM_OPTIONS);
    Frame(VnTestMouseInput(1000.0f, 700.0f, false));
    EXPECT_EQ(m_menu.m_iRequestedFocus, -1);
}

// The application as the main menu reaches it: its exit-link request and its graphics notice.
class LinkApplication : public VnApplication
{
public:
    void* GetGameObjectA() override { return &m_link; }
    int GetGameValue() override { return m_iNotice; }
    void ClearGameValue() override { m_iNotice = 0; }
    VnExitLink m_link;
    int m_iNotice = 0;
};

TEST_F(MainMenu, DownloadCancelKeepsTheMenuOkQuitsWithTheTilesExitLink)
{
    LinkApplication application;
    m_game.SetReleasedEpisodeCount(2);
    OpenRunning();
    ASSERT_EQ(m_menu.GetTileState(0), Halvix_MainMenu::TILE_DOWNLOAD);
    ASSERT_EQ(m_menu.GetTileState(1), Halvix_MainMenu::TILE_DOWNLOAD);
    VnAdventureGame_Overlays& overlays = m_overlays.GetOverlays();
    Frame(ClickItem(0));
    EXPECT_EQ(m_menu.m_iPendingQuestion, 2);
    EXPECT_TRUE(overlays.IsGenericOpen());
    EXPECT_EQ(overlays.m_iAnswer1, VnAdventureGame_Overlays::CAPTION_CANCEL);
    EXPECT_EQ(m_overlays.m_bMessagePending, 1);
    overlays.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_1); // CANCEL
    Frame();
    EXPECT_EQ(m_menu.m_iPendingQuestion, 0);
    EXPECT_EQ(m_menu.GetState(), MENU_RUNNING);
    EXPECT_EQ(application.m_link.m_iMode, VnExitLink::MODE_NONE);
    m_overlays.Update(0.016f);
    // The second tile's question answered OK: its own page, not the first tile's asked before.
    Frame(ClickItem(1));
    overlays.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2); // OK
    Frame();
    EXPECT_EQ(application.m_link.m_iMode, VnExitLink::MODE_OPEN_PAGE);
    EXPECT_EQ(application.m_link.m_iIndex, 1);
    EXPECT_EQ(m_menu.GetState(), MENU_CLOSE_REQUESTED);
    Frame();
    EXPECT_EQ(m_menu.GetState(), MENU_CLOSING);
    EXPECT_EQ(m_menu.m_iNextMenu, VnAdventureGame_MenuManager::MENU_QUIT);
}

TEST_F(MainMenu, EscapeAsksToQuitNoReturnsYesQuits)
{
    OpenRunning();
    VnAdventureGame_Overlays& overlays = m_overlays.GetOverlays();
    VnScreenInput escape;
    escape.m_bKeyboardPresent = true;
    escape.m_aucKeyPressed[41] = escape.m_aucKeyHeld[41] = 1;
    Frame(escape);
    EXPECT_EQ(m_menu.m_iPendingQuestion, 1);
    EXPECT_EQ(overlays.m_iAnswer1, VnAdventureGame_Overlays::CAPTION_NO);
    EXPECT_EQ(overlays.m_iAnswer2, VnAdventureGame_Overlays::CAPTION_YES);
    overlays.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_1); // NO
    Frame();
    EXPECT_EQ(m_menu.m_iPendingQuestion, 0);
    EXPECT_EQ(m_menu.GetState(), MENU_RUNNING);
    m_overlays.Update(0.016f);
    Frame(ClickItem(Halvix_MainMenu::ITEM_QUIT));
    EXPECT_EQ(m_menu.m_iPendingQuestion, 1);
    overlays.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2); // YES
    Frame();
    Frame();
    EXPECT_EQ(m_menu.GetState(), MENU_CLOSING);
    EXPECT_EQ(m_menu.m_iNextMenu, VnAdventureGame_MenuManager::MENU_QUIT);
}

TEST(MainMenuInManager, AMenuNotBuiltYetOpensTheMainMenuAgain)
{
    VnTestCleanScreens clean;
    VnAdventureGameManager game;
    VnAdventureGame_MenuManager menus;
    auto pOwned = std::make_unique<TestMainMenu>();
    TestMainMenu* pMain = pOwned.get();
    menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_MAIN, std::move(pOwned));
    menus.SetMenu(VnAdventureGame_MenuManager::MENU_MAIN);
    pMain->MarkLoaded();
    menus.Update(0.016f, 0.016f);
    ASSERT_EQ(pMain->GetState(), MENU_RUNNING);
    pMain->OnButton(Halvix_MainMenu::ITEM_OPTIONS); // no options menu in the table
    EXPECT_EQ(pMain->GetLastSoundAsked(), 8);       // the select sound
    EXPECT_TRUE(pMain->GetLastSoundOverlaps());
    EXPECT_EQ(pMain->GetState(), MENU_CLOSING);
    for (int i = 0; i < 3; ++i) menus.Update(0.016f, 0.016f);
    EXPECT_EQ(menus.GetCurrentMenu(), pMain);
    pMain->MarkLoaded(); // closing unloaded it
    menus.Update(0.016f, 0.016f);
    EXPECT_EQ(pMain->GetState(), MENU_RUNNING);
}

TEST_F(MainMenu, TheApplicationsGraphicsNoticeShowsOnceAsTheMenuOpens)
{
    LinkApplication application;
    application.m_iNotice = 1;
    OpenRunning();
    EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
    EXPECT_EQ(m_overlays.m_bMessagePending, 1);
    EXPECT_EQ(application.m_iNotice, 0); // taken
}

// --- the keys: the arrows step the highlight down and up the column, Enter presses, as a click does ---

namespace
{
constexpr uint32_t kKeyEnter = 40, kKeyRight = 79, kKeyLeft = 80, kKeyDown = 81, kKeyUp = 82;

VnScreenInput KeyPress(uint32_t uiKey)
{
    VnScreenInput input;
    input.m_bKeyboardPresent = true;
    input.m_uiKeyboardPressed = 1;
    input.m_aucKeyPressed[uiKey] = input.m_aucKeyHeld[uiKey] = 1;
    return input;
}
} // namespace

TEST_F(MainMenu, TheArrowsStepTheHighlightDownAndUpTheColumnOverTilesThatCannotBeChosen)
{
    InstallEpisode(1); // tile 1 plays; tiles 0, 2 and 3 are coming soon
    OpenRunning();
    ASSERT_EQ(m_menu.m_iRequestedFocus, -1);
    struct Step
    {
        const char* pcName;
        uint32_t uiKey;
        int iFocus;
    };
    // The column as drawn: tiles 0-3, options 4, help 5, collections 7, quit 6.
    const Step steps[] = {
        {"down from nothing: the first tile that plays", kKeyDown, 1},
        {"down over tiles 2 and 3: options", kKeyDown, Halvix_MainMenu::ITEM_OPTIONS},
        {"down: help", kKeyDown, Halvix_MainMenu::ITEM_HELP},
        {"down: the collections, drawn above quit", kKeyDown, Halvix_MainMenu::ITEM_COLLECTIONS},
        {"down: quit", kKeyDown, Halvix_MainMenu::ITEM_QUIT},
        {"down at the bottom stays", kKeyDown, Halvix_MainMenu::ITEM_QUIT},
        {"left has nowhere to go", kKeyLeft, Halvix_MainMenu::ITEM_QUIT},
        {"right has nowhere to go", kKeyRight, Halvix_MainMenu::ITEM_QUIT},
        {"up: the collections", kKeyUp, Halvix_MainMenu::ITEM_COLLECTIONS},
        {"up: help", kKeyUp, Halvix_MainMenu::ITEM_HELP},
        {"up: options", kKeyUp, Halvix_MainMenu::ITEM_OPTIONS},
        {"up over tiles 3 and 2: tile 1", kKeyUp, 1},
        {"up past tile 0, which cannot be chosen, stays", kKeyUp, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pcName);
        Frame(KeyPress(step.uiKey));
        EXPECT_EQ(m_menu.m_iRequestedFocus, step.iFocus);
        EXPECT_EQ(m_menu.m_iCurrentFocus, step.iFocus); // the highlight follows in the same frame
        Frame();
        EXPECT_EQ(m_menu.m_iRequestedFocus, step.iFocus); // and stays while no key is pressed
    }
    EXPECT_EQ(m_menu.GetState(), MENU_RUNNING);

    // From nothing, up starts at the bottom.
    TestMainMenu second;
    second.Open();
    second.MarkLoaded();
    VnAdventureGame_TolvarBase::SetInput(VnScreenInput());
    second.Update();
    VnAdventureGame_TolvarBase::SetInput(KeyPress(kKeyUp));
    second.Update();
    EXPECT_EQ(second.m_iRequestedFocus, Halvix_MainMenu::ITEM_QUIT);
}

TEST_F(MainMenu, EnterOnTheHighlightedItemDoesWhatItsClickDoes)
{
    struct Case
    {
        const char* pcName;
        int iDowns; // from nothing highlighted
        int iState;
        int iNextMenu;
        int iChosenTile;
        int iPendingQuestion;
    };
    const Case cases[] = {
        {"the PLAY tile hands its number to the episode menu", 1, MENU_CLOSING,
         VnAdventureGame_MenuManager::MENU_EPISODES, 2, 0},
        {"options", 2, MENU_CLOSING, VnAdventureGame_MenuManager::MENU_OPTIONS, 0, 0},
        {"help", 3, MENU_CLOSING, VnAdventureGame_MenuManager::MENU_HELP, 0, 0},
        {"collections", 4, MENU_CLOSING, VnAdventureGame_MenuManager::MENU_COLLECTIONS, 0, 0},
        {"quit asks first", 5, MENU_RUNNING, 0, 0, 1},
    };
    InstallEpisode(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        VnAdventureGame_TolvarBase::ResetShared();
        m_menu.Setup();
        OpenRunning();
        // Enter with nothing highlighted presses nothing: it highlights the
        // first tile that plays, as the first Down would.
        Frame(KeyPress(kKeyEnter));
        EXPECT_EQ(m_menu.GetState(), MENU_RUNNING);
        EXPECT_EQ(m_menu.m_iPendingQuestion, 0);
        EXPECT_EQ(m_menu.m_iRequestedFocus, 1);
        for (int i = 1; i < c.iDowns; ++i) Frame(KeyPress(kKeyDown));
        Frame(KeyPress(kKeyEnter));
        EXPECT_EQ(m_menu.GetState(), c.iState);
        EXPECT_EQ(m_menu.m_iNextMenu, c.iNextMenu);
        EXPECT_EQ(m_menu.m_iChosenTile, c.iChosenTile);
        EXPECT_EQ(m_menu.m_iPendingQuestion, c.iPendingQuestion);
    }
    EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen()); // the quit question of the last case
}

// A mouse that rests leaves the keys' highlight where the keys put it; moved, it takes the highlight again.
TEST_F(MainMenu, TheKeysHighlightStaysWhileTheMouseRestsAndAMovedMouseTakesItBack)
{
    InstallEpisode(1);
    OpenRunning();
    VnScreenInput resting = VnTestMouseInput(237.7f, 402.8f, false); // over options
    Frame(resting);
    EXPECT_EQ(m_menu.m_iRequestedFocus, Halvix_MainMenu::ITEM_OPTIONS);
    resting.m_bKeyboardPresent = true;
    resting.m_aucKeyPressed[kKeyDown] = resting.m_aucKeyHeld[kKeyDown] = 1;
    Frame(resting);
    EXPECT_EQ(m_menu.m_iRequestedFocus, Halvix_MainMenu::ITEM_HELP);
    resting.m_aucKeyPressed[kKeyDown] = resting.m_aucKeyHeld[kKeyDown] = 0;
    Frame(resting);
    EXPECT_EQ(m_menu.m_iRequestedFocus, Halvix_MainMenu::ITEM_HELP);
    // A click goes to what is under the cursor, not to the keys' highlight.
    Frame(VnTestMouseInput(237.7f, 402.8f, true));
    EXPECT_EQ(m_menu.GetState(), MENU_CLOSING);
    EXPECT_EQ(m_menu.m_iNextMenu, VnAdventureGame_MenuManager::MENU_OPTIONS);
}

// A pad without a mouse steps when its direction is pushed and again every 15 frames while it is held.
TEST_F(MainMenu, APadsHeldDirectionStepsAgainEveryFifteenFrames)
{
    InstallEpisode(1);
    OpenRunning();
    VnScreenInput pad;
    pad.m_bPadPresent = true;
    pad.m_uiPadHeld = VN_SCREEN_PAD_DOWN;
    Frame(pad);
    EXPECT_FALSE(VnAdventureGame_TolvarBase::IsMouseMode());
    EXPECT_EQ(m_menu.m_iRequestedFocus, 1);
    for (int i = 0; i < 14; ++i) Frame(pad);
    EXPECT_EQ(m_menu.m_iRequestedFocus, 1);
    Frame(pad); // the fifteenth frame held
    EXPECT_EQ(m_menu.m_iRequestedFocus, Halvix_MainMenu::ITEM_OPTIONS);
    // Let go and pushed again: it steps at once; the pad's select presses the highlight.
    VnScreenInput released;
    released.m_bPadPresent = true;
    Frame(released);
    Frame(pad);
    EXPECT_EQ(m_menu.m_iRequestedFocus, Halvix_MainMenu::ITEM_HELP);
    released.m_uiPadPressed = released.m_uiPadHeld = VN_SCREEN_BUTTON_SELECT;
    Frame(released);
    EXPECT_EQ(m_menu.m_iNextMenu, VnAdventureGame_MenuManager::MENU_HELP);
}

// Each tile names its episode as installed ("EPISODE_n") or not ("EPISODE_nUN") and says what it offers: with
// episode 2 (tile 1) installed and two released, tile 1 plays, tile 2 downloads, tiles 3 and 4 are coming.
TEST_F(MainMenu, EachTileNamesItsEpisodeAndWhatItOffers)
{
    std::vector<std::string> elements;
    for (int i = 1; i <= 4; ++i) {
        elements.push_back("MAIN_MENU\\OPTTITLE0" + std::to_string(i));
        elements.push_back("MAIN_MENU\\OPT0" + std::to_string(i));
    }
    VnTestUiTextScene scene("MAIN_MENU", elements,
                            {{"EPISODE_1", "One"},
                             {"EPISODE_1UN", "One, locked"},
                             {"EPISODE_2UN", "Two, locked"},
                             {"EPISODE_3UN", "Three, locked"},
                             {"EPISODE_4UN", "Four, locked"},
                             {"PLAY", "Play"},
                             {"DOWNLOAD", "Download"},
                             {"COMING_SOON", "Coming soon"}});
    InstallEpisode(2);
    m_game.SetReleasedEpisodeCount(2);
    OpenRunning();
    const char* const apcTitles[4] = {"One", "Two, locked", "Three, locked", "Four, locked"};
    const char* const apcOffers[4] = {"Play", "Download", "Coming soon", "Coming soon"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(VnTestUiTextScene::Text(("MAIN_MENU\\OPTTITLE0" + std::to_string(i + 1)).c_str()), apcTitles[i]) << i;
        EXPECT_EQ(VnTestUiTextScene::Text(("MAIN_MENU\\OPT0" + std::to_string(i + 1)).c_str()), apcOffers[i]) << i;
    }
}

// Each item has its own bar (the tiles "HILITE", options "HILITE_OPTIONS", help and quit "HILITE_SMALL", the
// collections "HILITE_WIDE"): the highlight coming onto an item plays its bar in and holds the others out; while it
// has the focus the marker stands on its label ("OPT0n", n = item + 1) with its status word ("DL" on a tile to
// download, "OPTIONS" on options and the collections, else "QUIT"), and its bar loops. Episode 2 (tile 0) installed
// and two released: tile 0 plays, tile 1 downloads, tile 3 is coming.
TEST_F(MainMenu, EachItemLightsItsOwnBarAndTheMarkerStandsOnItsLabel)
{
    const char* const apcBars[] = {"MAIN_MENU\\HILITE", "MAIN_MENU\\HILITE_OPTIONS", "MAIN_MENU\\HILITE_SMALL",
                                   "MAIN_MENU\\HILITE_WIDE"};
    std::vector<VnTestUiKeyScene::Element> elements = {
        {"MAIN_MENU\\HILITE_POS", {"OFF", "OPT01", "OPT02", "OPT03", "OPT04", "OPT05", "OPT06", "OPT07", "OPT08"}},
        {"MAIN_MENU\\HILITE_STATUS", {"QUIT", "DL", "OPTIONS"}}};
    for (const char* pc : apcBars)
        elements.push_back({pc, {"HILITE_START", "HILITE_END", "HILITELOOP_START", "HILITELOOP_END"}});
    VnTestUiKeyScene scene("MAIN_MENU", elements);
    InstallEpisode(2);
    m_game.SetReleasedEpisodeCount(2);
    OpenRunning();
    using M = Halvix_MainMenu;
    const struct
    {
        int iItem, iBar;
        const char *pcLabel, *pcStatus;
    } cases[] = {{0, 0, "OPT01", "QUIT"},
                 {1, 0, "OPT02", "DL"},
                 {3, 0, "OPT04", "QUIT"},
                 {M::ITEM_OPTIONS, 1, "OPT05", "OPTIONS"},
                 {M::ITEM_HELP, 2, "OPT06", "QUIT"},
                 {M::ITEM_QUIT, 2, "OPT07", "QUIT"},
                 {M::ITEM_COLLECTIONS, 3, "OPT08", "OPTIONS"}};
    for (const auto& c : cases) {
        for (const char* pc : apcBars) VnScreenPlay(TolvarHash(pc), TolvarHash("HILITE_END"), TolvarHash("HILITE_END"));
        m_menu.OnSelect(c.iItem);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(scene.Range(apcBars[b]), b == c.iBar ? "HILITE_START-HILITE_END" : "HILITE_START-HILITE_START")
                << c.iItem << " " << apcBars[b];
        VnTestUiKeyScene::FinishAll({apcBars[c.iBar]});
        m_menu.m_iRequestedFocus = m_menu.m_iCurrentFocus = c.iItem;
        Frame();
        EXPECT_EQ(scene.Range("MAIN_MENU\\HILITE_POS"), std::string(c.pcLabel) + "-" + c.pcLabel) << c.iItem;
        EXPECT_EQ(scene.Range("MAIN_MENU\\HILITE_STATUS"), std::string(c.pcStatus) + "-" + c.pcStatus) << c.iItem;
        EXPECT_EQ(scene.Range(apcBars[c.iBar]), "HILITELOOP_START-HILITELOOP_END") << c.iItem;
    }
}

// An index outside the eight items, pressed or highlighted, does nothing: no sound, no closing; the last item (the
// collections, 7) still sounds its hover.
TEST_F(MainMenu, AnIndexOutsideTheItemsIsNeitherPressedNorHighlighted)
{
    OpenRunning();
    using M = Halvix_MainMenu;
    const struct
    {
        void (M::*pfn)(int);
        int iItem, iAsked;
    } cases[] = {{&M::OnButton, -1, 0},
                 {&M::OnButton, M::ITEM_COUNT, 0},
                 {&M::OnSelect, -1, 0},
                 {&M::OnSelect, M::ITEM_COUNT, 0},
                 {&M::OnSelect, M::ITEM_COUNT - 1, 1}};
    for (const auto& c : cases) {
        const int iBefore = m_menu.GetSoundsAsked();
        (m_menu.*c.pfn)(c.iItem);
        EXPECT_EQ(m_menu.GetSoundsAsked() - iBefore, c.iAsked) << (&c - cases);
        EXPECT_EQ(m_menu.GetState(), MENU_RUNNING) << (&c - cases);
    }
}

// Each tile shows its episode's bubble picture when the episode is installed and the locked one otherwise, and its
// status plays the checking loop on the frame the menu's package comes in, then stands at what the tile offers.
// Episodes 2 and 4 installed (tiles 0 and 2) and two released: tile 1 downloads, tile 3 is coming.
TEST_F(MainMenu, EachTileShowsItsEpisodesBubbleAndStandsAtWhatItOffersOnceChecked)
{
    std::vector<VnTestUiKeyScene::Element> statuses;
    std::vector<std::string> bubbles;
    for (int i = 1; i <= 4; ++i) {
        statuses.push_back({"MAIN_MENU\\MENUOPT0" + std::to_string(i),
                            {"CHECKING_START", "CHECKING_END", "UNAVAILABLE", "DOWNLOAD", "DOWNLOADING", "AVAILABLE"}});
        bubbles.push_back("MAIN_MENU\\BUBBLE_OPT0" + std::to_string(i));
    }
    VnTestUiKeyScene scene(
        "MAIN_MENU", statuses, {}, bubbles,
        {"bubble_kroval.tga", "bubble_metraman.tga", "bubble_entity.tga", "bubble_umbrith.tga", "bubble_locked.tga"});
    InstallEpisode(2);
    InstallEpisode(4);
    m_game.SetReleasedEpisodeCount(2);
    m_menu.Open();
    m_menu.MarkLoaded();
    Frame();
    ASSERT_EQ(m_menu.GetState(), MENU_RUNNING);
    for (const auto& status : statuses)
        EXPECT_EQ(scene.Range(status.first.c_str()), "CHECKING_START-CHECKING_END") << status.first;
    for (const auto& status : statuses) VnTestUiKeyScene::FinishAll({status.first.c_str()});
    Frame();
    const char* const apcOffers[4] = {"AVAILABLE-AVAILABLE", "DOWNLOAD-DOWNLOAD", "AVAILABLE-AVAILABLE",
                                      "UNAVAILABLE-UNAVAILABLE"};
    const char* const apcBubbles[4] = {"bubble_kroval.tga", "bubble_locked.tga", "bubble_entity.tga",
                                       "bubble_locked.tga"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scene.Range(statuses[i].first.c_str()), apcOffers[i]) << i;
        EXPECT_EQ(scene.Picture(bubbles[i].c_str()), apcBubbles[i]) << i;
    }
}
