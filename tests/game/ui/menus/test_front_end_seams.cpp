// The front end as the game rules reach it (VnGameScreenServices.h) and the way
// from the episode menu to the act: the menu manager hands the tile to the game
// manager, which opens the load screen once, through the front end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/ui/menus/Halvix_AudioScreen.h"
#include "game/ui/menus/Halvix_ControlScreen.h"
#include "game/ui/menus/Halvix_DisplayScreen.h"
#include "game/ui/menus/Halvix_EpisodeMenu.h"
#include "game/ui/menus/Halvix_HelpScreen.h"
#include "game/ui/menus/Halvix_LoadScreen.h"
#include "game/ui/menus/Halvix_MainMenu.h"
#include "game/ui/menus/Halvix_MenuBG.h"
#include "game/ui/menus/Halvix_OptionMenu.h"
#include "game/ui/menus/Halvix_ProfileScreen.h"
#include "game/ui/menus/Halvix_SplashScreen.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/menus/VnFrontEnd.h"
#include "game/ui/overlays/VnAdventureGame_Overlays.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

namespace
{
class FrontEndSeams : public VnTestScreens
{
protected:
    // Counts the load screen's openings.
    struct CountingLoadScreen : VnAdventureGame_MenuBase
    {
        void Open() override
        {
            ++m_iOpened;
            VnAdventureGame_MenuBase::Open();
        }
        void UpdateInput() override {}
        int m_iOpened = 0;
    };
};
} // namespace

TEST_F(FrontEndSeams, TheRulesReachTheScreensWhileTheFrontEndExistsAndAStandInOtherwise)
{
    VnAdventureGame_OverlayManager* pNoOverlays = VnAdventureGame_OverlayManager::GetInstance();
    ASSERT_EQ(pNoOverlays, nullptr);
    const auto hasEach = [] {
        return std::to_string(VnGameScreenServices::Has()) + std::to_string(VnGameOverlayScreen::Has()) +
               std::to_string(VnGameNotices::Has()) + std::to_string(VnGameScreenManagers::Has()) +
               std::to_string(VnGameCollectionsScreen::Has());
    };
    EXPECT_EQ(hasEach(), "00000");
    // Nothing of the front end exists: nothing happens, nothing holds the game.
    VnGameScreenServices::GetInstance().SetMenu(VnGameScreenServices::MENU_MAIN);
    EXPECT_FALSE(VnGameScreenServices::GetInstance().HasActiveMenu());
    EXPECT_TRUE(VnGameOverlayScreen::GetInstance().IsLetterBoxTransitionOver());
    {
        VnFrontEnd frontEnd;
        EXPECT_EQ(hasEach(), "11111");
        VnGameScreenServices& screens = VnGameScreenServices::GetInstance();
        VnGameOverlayScreen& overlay = VnGameOverlayScreen::GetInstance();
        overlay.ApplyTutorials(0);
        EXPECT_FALSE(frontEnd.GetOverlays().AreTutorialsOn());
        overlay.ApplyTutorials(1);
        EXPECT_TRUE(frontEnd.GetOverlays().AreTutorialsOn());
        frontEnd.GetOverlays().GetOverlays().m_bGenericOpen = 1;
        EXPECT_TRUE(overlay.IsPausingPopupOpen());
        frontEnd.GetOverlays().GetOverlays().m_bGenericOpen = 0;
        EXPECT_FALSE(overlay.IsPausingPopupOpen());
        screens.OpenLoadScreen(2);
        EXPECT_TRUE(screens.HasActiveMenu());
        EXPECT_EQ(frontEnd.GetCurrentMenuIndex(), VnAdventureGame_MenuManager::MENU_LOAD);
        EXPECT_EQ(frontEnd.GetMenus().GetMenu(VnAdventureGame_MenuManager::MENU_LOAD)->m_iEpisode, 2);
    }
    EXPECT_EQ(hasEach(), "00000");
}

TEST_F(FrontEndSeams, ThePlayedTileReachesTheGameManagerWhichOpensTheLoadScreenOnce)
{
    VnAdventureGameManager game;
    VnFrontEnd frontEnd;
    VnAdventureGame_MenuManager& menus = frontEnd.GetMenus();
    auto pLoad = std::make_unique<CountingLoadScreen>();
    CountingLoadScreen* pLoadScreen = pLoad.get();
    menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_LOAD, std::move(pLoad));
    // The episode menu has closed with tile 2 (episode 1), act choice 1, the load screen next.
    VnAdventureGame_MenuBase* pEpisodes = menus.GetMenu(VnAdventureGame_MenuManager::MENU_EPISODES);
    menus.SetMenu(VnAdventureGame_MenuManager::MENU_EPISODES);
    pEpisodes->m_iTile = 2;
    pEpisodes->m_iActChoice = 1;
    pEpisodes->m_iNextMenu = VnAdventureGame_MenuManager::MENU_LOAD;
    pEpisodes->SetState(MENU_CLOSED);
    frontEnd.Update(0.016f, 0.016f);
    EXPECT_EQ(pLoadScreen->m_iOpened, 1);
    EXPECT_EQ(pLoadScreen->m_iEpisode, 1);
    EXPECT_EQ(menus.GetCurrentMenu(), pLoadScreen);
    EXPECT_EQ(game.GetActLife().GetStartCountdown(), VnActLife::START_COUNTDOWN_FRAMES);
    frontEnd.Update(0.016f, 0.016f);
    EXPECT_EQ(pLoadScreen->m_iOpened, 1);
}

// An objective set while a menu covers the window (the act's load screen) waits until no menu is current, then shows;
// a load screen opened meanwhile forgets it.
TEST_F(FrontEndSeams, AnObjectiveNoticeWaitsUntilNoMenuCoversTheWindow)
{
    VnAdventureGameManager game;
    VnFrontEnd frontEnd;
    VnAdventureGame_OverlayManager& overlays = frontEnd.GetOverlays();
    VnGameScreenServices& screens = VnGameScreenServices::GetInstance();
    VnGameNotices& notices = VnGameNotices::GetInstance();
    notices.AddObjectiveNotice(7);
    EXPECT_EQ(overlays.m_bObjectiveTimerOn, 1);
    overlays.HideObjectivePopup();
    for (const bool bForgotten : {false, true}) {
        SCOPED_TRACE(bForgotten ? "a load screen opened meanwhile" : "held");
        frontEnd.GetMenus().SetMenuScreen(VnAdventureGame_MenuManager::MENU_LOAD,
                                          std::make_unique<CountingLoadScreen>());
        screens.OpenLoadScreen(2);
        ASSERT_NE(frontEnd.GetMenus().GetCurrentMenu(), nullptr);
        notices.AddObjectiveNotice(9);
        frontEnd.Update(0.016f, 0.016f);
        EXPECT_EQ(overlays.m_bObjectiveTimerOn, 0);
        if (bForgotten) screens.OpenLoadScreen(2);
        // The load screen leaves.
        frontEnd.GetMenus().SetMenuScreen(VnAdventureGame_MenuManager::MENU_LOAD,
                                          std::make_unique<CountingLoadScreen>());
        ASSERT_EQ(frontEnd.GetMenus().GetCurrentMenu(), nullptr);
        frontEnd.Update(0.016f, 0.016f);
        EXPECT_EQ(overlays.m_bObjectiveTimerOn, bForgotten ? 0 : 1);
        overlays.HideObjectivePopup();
    }
}

// A notice for the player (a saved game that could not be read) comes up as a text pop-up in an act that plays, and
// waits while a load screen covers the window, while another pop-up is up, or before any episode: each frame takes one.
TEST_F(FrontEndSeams, APlayersNoticeWaitsForAnActThatPlaysOrAMenuThatHasSettled)
{
    using LoadedOverlays = VnTestLoaded<VnAdventureGame_Overlays>;
    // A load screen that has settled over the window.
    struct RunningLoadScreen : CountingLoadScreen
    {
        void Open() override
        {
            CountingLoadScreen::Open();
            SetState(MENU_RUNNING);
        }
    };
    const struct
    {
        const char* pcName;
        int iEpisode;
        bool bLoadScreen, bPopup, bShown;
    } cases[] = {
        {"an act that plays", 1, false, false, true},
        {"no episode yet", -1, false, false, false},
        {"under the load screen", 1, true, false, false},
        {"another pop-up up", 1, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcName);
        VnAdventureGame_TolvarBase::ResetShared();
        VnAdventureGameManager game;
        game.SetEpisodeAct(c.iEpisode, 1);
        VnFrontEnd frontEnd;
        VnAdventureGame_Overlays& overlays = frontEnd.GetOverlays().GetOverlays();
        static_cast<LoadedOverlays&>(overlays).MarkLoaded();
        if (c.bLoadScreen) {
            frontEnd.GetMenus().SetMenuScreen(VnAdventureGame_MenuManager::MENU_LOAD,
                                              std::make_unique<RunningLoadScreen>());
            frontEnd.OpenLoadScreen(1);
            ASSERT_EQ(frontEnd.GetMenus().GetCurrentMenu()->GetState(), MENU_RUNNING);
        }
        if (c.bPopup) overlays.m_bGenericOpen = 1;
        game.GetProfiles().AddNotice({"NOT READ", "first", "line"});
        game.GetProfiles().AddNotice({"ALSO NOT READ", "second", "line"});
        frontEnd.Update(0.016f, 0.016f);
        EXPECT_EQ(std::string(overlays.m_aTexts[0].Get()), c.bShown ? "NOT READ" : "");
        VnPlayerNotice left;
        ASSERT_TRUE(game.GetProfiles().TakeNotice(left));
        EXPECT_EQ(left.m_header, c.bShown ? "ALSO NOT READ" : "NOT READ");
    }
}

// The act's load screen takes a shown objective notice away at once (it stands at its in-start key), not by playing it
// out over the loading picture.
TEST_F(FrontEndSeams, ALoadScreenTakesTheObjectiveNoticeAwayAtOnce)
{
    const char* pcPopup = "POPUP\\POPUP_OBJECTIVES";
    VnTestUiKeyScene scene("POPUP", {{pcPopup, {"ANIMIN_START", "ANIMIN_END"}}});
    VnAdventureGameManager game;
    VnFrontEnd frontEnd;
    VnGameScreenServices& screens = VnGameScreenServices::GetInstance();
    VnGameNotices& notices = VnGameNotices::GetInstance();
    notices.AddObjectiveNotice(7);
    ASSERT_EQ(scene.Range(pcPopup), "ANIMIN_START-ANIMIN_END");
    frontEnd.GetMenus().SetMenuScreen(VnAdventureGame_MenuManager::MENU_LOAD, std::make_unique<CountingLoadScreen>());
    screens.OpenLoadScreen(2);
    EXPECT_EQ(scene.Range(pcPopup), "ANIMIN_START-ANIMIN_START");
    EXPECT_EQ(frontEnd.GetOverlays().m_bObjectiveTimerOn, 0);
}

// In an act that plays, a notice for the player waits while the pause menu is up.
TEST_F(FrontEndSeams, APlayersNoticeWaitsWhileThePauseMenuIsUp)
{
    using LoadedOverlays = VnTestLoaded<VnAdventureGame_Overlays>;
    using LoadedPauseMenu = VnTestLoaded<VnAdventureGame_PauseMenu>;
    VnAdventureGameManager game;
    game.SetEpisodeAct(1, 1);
    VnTestUiKeyScene scene("PAUSED", {{"PAUSED\\HILITE", {"HILITE_START", "HILITE_END"}}});
    VnFrontEnd frontEnd;
    VnAdventureGame_Overlays& overlays = frontEnd.GetOverlays().GetOverlays();
    static_cast<LoadedOverlays&>(overlays).MarkLoaded();
    auto& menu = static_cast<LoadedPauseMenu&>(frontEnd.GetPause().GetMenu());
    menu.Setup();
    menu.MarkLoaded();
    ASSERT_EQ(menu.SetOpen(1), 1);
    game.GetProfiles().AddNotice({"NOT READ", "first", "line"});
    frontEnd.Update(0.016f, 0.016f);
    ASSERT_TRUE(frontEnd.GetPause().IsMenuShown());
    EXPECT_EQ(std::string(overlays.m_aTexts[0].Get()), "");
    VnPlayerNotice left;
    ASSERT_TRUE(game.GetProfiles().TakeNotice(left));
    EXPECT_EQ(left.m_header, "NOT READ");
}

// The front end's first frame asks for the HUD's package (it loads in the background; until it is in, the HUD
// stays hidden), and asks only once.
TEST_F(FrontEndSeams, TheFirstFrameAsksForTheHudsPackage)
{
    VnFrontEnd frontEnd;
    const VnAdventureGame_Hud& hud = frontEnd.GetHud().GetHud();
    ASSERT_FALSE(hud.IsLoadPending());
    frontEnd.Update(0.016f, 0.016f);
    EXPECT_TRUE(hud.IsLoadPending());
    EXPECT_FALSE(hud.IsLoaded());
    EXPECT_TRUE(hud.IsHideRequested());
}

// The overlays run on the game's (scaled) time: a finished save's icon, up for 5 s, goes in a frame of 6 s of game
// time and stays through 6 s of real time while the game's time stands.
TEST_F(FrontEndSeams, TheOverlaysRunOnTheGamesTime)
{
    const struct
    {
        float fScaled, fReal;
        bool bIconStays;
    } cases[] = {{6.0f, 0.0f, false}, {0.0f, 6.0f, true}};
    for (const auto& c : cases) {
        VnFrontEnd frontEnd;
        frontEnd.GetOverlays().BeginSave();
        frontEnd.GetOverlays().EndSave();
        ASSERT_TRUE(frontEnd.GetOverlays().IsSaveIndicatorOn());
        frontEnd.Update(c.fScaled, c.fReal);
        EXPECT_EQ(frontEnd.GetOverlays().IsSaveIndicatorOn(), c.bIconStays) << c.fScaled;
    }
}

// Over the menus a notice for the player waits until the menu has settled (running), and never shows over the splash.
TEST_F(FrontEndSeams, APlayersNoticeShowsOverASettledMenuButNeverOverTheSplash)
{
    using LoadedOverlays = VnTestLoaded<VnAdventureGame_Overlays>;
    struct Menu : CountingLoadScreen
    {
        explicit Menu(bool bRun) : m_bRun(bRun) {}
        void Open() override
        {
            CountingLoadScreen::Open();
            if (m_bRun) SetState(MENU_RUNNING);
        }
        bool m_bRun;
    };
    using M = VnAdventureGame_MenuManager;
    const struct
    {
        const char* pcName;
        int iMenu;
        bool bRunning, bShown;
    } cases[] = {
        {"a settled main menu", M::MENU_MAIN, true, true},
        {"a main menu still opening", M::MENU_MAIN, false, false},
        {"the splash", M::MENU_SPLASH, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcName);
        VnAdventureGame_TolvarBase::ResetShared();
        VnAdventureGameManager game;
        VnFrontEnd frontEnd;
        VnAdventureGame_Overlays& overlays = frontEnd.GetOverlays().GetOverlays();
        static_cast<LoadedOverlays&>(overlays).MarkLoaded();
        frontEnd.GetMenus().SetMenuScreen(c.iMenu, std::make_unique<Menu>(c.bRunning));
        frontEnd.GetMenus().SetMenu(c.iMenu);
        game.GetProfiles().AddNotice({"NOT READ", "first", "line"});
        frontEnd.Update(0.016f, 0.016f);
        ASSERT_EQ(frontEnd.GetCurrentMenuIndex(), c.iMenu);
        EXPECT_EQ(std::string(overlays.m_aTexts[0].Get()), c.bShown ? "NOT READ" : "");
    }
}

// Each of the front end's menus stands at its own index (the collections screen is not one of them), the background
// behind them all.
TEST_F(FrontEndSeams, EachMenuStandsAtItsOwnIndex)
{
    VnFrontEnd frontEnd;
    using M = VnAdventureGame_MenuManager;
    const struct
    {
        int iIndex;
        std::type_index type;
    } menus[] = {
        {M::MENU_SPLASH, typeid(Halvix_SplashScreen)},    {M::MENU_PROFILES, typeid(Halvix_ProfileScreen)},
        {M::MENU_MAIN, typeid(Halvix_MainMenu)},          {M::MENU_EPISODES, typeid(Halvix_EpisodeMenu)},
        {M::MENU_LOAD, typeid(Halvix_LoadScreen)},        {M::MENU_OPTIONS, typeid(Halvix_OptionMenu)},
        {M::MENU_CONTROLS, typeid(Halvix_ControlScreen)}, {M::MENU_DISPLAY, typeid(Halvix_DisplayScreen)},
        {M::MENU_AUDIO, typeid(Halvix_AudioScreen)},      {M::MENU_HELP, typeid(Halvix_HelpScreen)},
    };
    for (const auto& m : menus) {
        const VnAdventureGame_MenuBase* p = frontEnd.GetMenus().GetMenu(m.iIndex);
        ASSERT_NE(p, nullptr) << m.iIndex;
        EXPECT_EQ(std::type_index(typeid(*p)), m.type) << m.iIndex;
    }
    EXPECT_EQ(frontEnd.GetMenus().GetMenu(M::MENU_NONE), nullptr);
    EXPECT_EQ(frontEnd.GetMenus().GetMenu(M::MENU_COLLECTIONS), nullptr);
    const VnAdventureGame_MenuBase* pBackground = frontEnd.GetMenus().GetBackground();
    ASSERT_NE(pBackground, nullptr);
    EXPECT_EQ(std::type_index(typeid(*pBackground)), std::type_index(typeid(Halvix_MenuBG)));
}

// The front end's frame runs the collections screen: opened through the rules' seam, its way in is over within three
// frames (its background played to its end; the other parts are not in the scene and count as finished) and the
// screen stands up; closed the same way, it goes within three frames.
TEST_F(FrontEndSeams, TheFrontEndsFrameRunsTheCollectionsScreensWayInAndOut)
{
    const char* pcBackground = "COLLECTIONS\\BACKGROUND";
    VnTestUiKeyScene scene("COLLECTIONS", {{pcBackground, {"INGAME_ANIMIN_START", "INGAME_ANIMIN_END"}}});
    VnFrontEnd frontEnd;
    VnAdventureGame_Collectables& collections = frontEnd.GetCollections();
    ASSERT_EQ(frontEnd.OpenCollections(VnAdventureGame_Collectables::SOURCE_GAME, 1), 1);
    ASSERT_EQ(collections.m_bTransition, 1);
    for (int i = 0; i < 3; ++i) {
        VnTestUiKeyScene::FinishAll({pcBackground});
        frontEnd.Update(0.016f, 0.016f);
    }
    EXPECT_EQ(collections.m_bTransition, 0);
    EXPECT_TRUE(frontEnd.IsCollectionsOpen());
    ASSERT_EQ(frontEnd.OpenCollections(VnAdventureGame_Collectables::SOURCE_GAME, 0), 1);
    for (int i = 0; i < 3; ++i) {
        VnTestUiKeyScene::FinishAll({pcBackground});
        frontEnd.Update(0.016f, 0.016f);
    }
    EXPECT_EQ(collections.m_bTransition, 0);
    EXPECT_FALSE(frontEnd.IsCollectionsOpen());
}
