// The pause menu's input once it is open: the pad's held directions step through the four options with a repeat,
// stopping at the ends; a click chooses only an option under the pointer. The menu's scene comes from a small UI
// package so that it may open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/ui/overlays/VnActorOverlayProviders.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "platform/application/VnApplication.h"
#include "tests/support/engine/VnTestInstalled.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestPadInput.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiTextScene.h"

namespace
{
using LoadedPauseMenu = VnTestLoaded<VnAdventureGame_PauseMenu>;

class PauseMenuInput : public VnTestScreens
{
protected:
    void SetUp() override
    {
        VnTestScreens::SetUp();
        m_game.SetEpisodeAct(1, 1);
    }
    // Opens the menu and runs its opening sequence (each step one frame without the package's animations).
    VnAdventureGame_PauseMenu& Open()
    {
        LoadedPauseMenu& menu = ReadyMenu();
        EXPECT_EQ(menu.SetOpen(1), 1);
        FramesThroughTransition();
        EXPECT_EQ(menu.m_bInTransition, 0);
        return menu;
    }
    // The pause screen's menu set up, its package counted as in; not opened.
    LoadedPauseMenu& ReadyMenu()
    {
        auto& menu = static_cast<LoadedPauseMenu&>(m_pause.GetMenu());
        menu.Setup();
        menu.MarkLoaded();
        return menu;
    }
    void Frame() { m_pause.Update(1.0f / 60.0f); }
    // Frames until the menu's opening or closing has played (five at the most: a step a frame without the package's
    // animations).
    void FramesThroughTransition()
    {
        for (int i = 0; i < 5 && m_pause.GetMenu().m_bInTransition; ++i) Frame();
    }
    static void Pad(uint32_t uiHeld)
    {
        VnScreenInput input;
        input.m_bPadPresent = true;
        input.m_uiPadHeld = uiHeld;
        VnAdventureGame_TolvarBase::SetInput(input);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
    }
    // A frame of the keyboard alone, with one key pressed (none for -1).
    static void Key(int iKey)
    {
        VnScreenInput input;
        input.m_bKeyboardPresent = true;
        if (iKey >= 0) input.m_aucKeyPressed[iKey] = input.m_aucKeyHeld[iKey] = 1;
        VnAdventureGame_TolvarBase::SetInput(input);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
    }
    // The mouse at a layout point (1280 x 720), clicking or not.
    static void Mouse(float fX, float fY, bool bClick) { VnTestMouseAt(fX, fY, bClick); }

    VnAdventureGameManager m_game;
    // The marker's elements: the highlight, and the status square and the position standing at an option's key.
    VnTestUiKeyScene m_scene{"PAUSED",
                             {{"PAUSED\\HILITE", {"HILITE_START", "HILITE_END", "HILITELOOP_START", "HILITELOOP_END"}},
                              {"PAUSED\\HILITE_STATUS", {"OPT01", "OPT02", "OPT03", "OPT04"}},
                              {"PAUSED\\HILITE_POS", {"OPT01", "OPT02", "OPT03", "OPT04"}}}};
    VnAdventureGame_PauseManager m_pause;
};
} // namespace

// Held down, the pad steps at once, then every 15 frames: resume (0) to collections (1) in frame 1, to the main
// menu (2) in frame 16, to quitting the game (3) in frame 31, and no further; held up it steps back at once.
TEST_F(PauseMenuInput, AHeldPadDirectionStepsEveryFifteenFramesAndStopsAtTheEnds)
{
    VnAdventureGame_PauseMenu& menu = Open();
    Pad(VN_SCREEN_PAD_DOWN);
    for (int iFrame = 1; iFrame <= 50; ++iFrame) {
        Frame();
        const int iWant = iFrame < 16 ? 1 : (iFrame < 31 ? 2 : 3);
        ASSERT_EQ(menu.m_iRequestedItem, iWant) << "frame " << iFrame;
    }
    Pad(VN_SCREEN_PAD_UP);
    Frame();
    EXPECT_EQ(menu.m_iRequestedItem, 2);
    EXPECT_TRUE(menu.IsMenuOpen());
    EXPECT_EQ(menu.m_bClosing, 0);
}

// A click beside the options chooses nothing; one on "resume" (235.9, 176.9) closes the menu.
TEST_F(PauseMenuInput, AClickChoosesOnlyAnOptionUnderThePointer)
{
    VnAdventureGame_PauseMenu& menu = Open();
    Mouse(900.0f, 600.0f, false);
    Frame();
    Mouse(900.0f, 600.0f, true);
    Frame();
    EXPECT_EQ(menu.m_bClosing, 0);
    EXPECT_EQ(menu.m_bInTransition, 0);
    Mouse(235.9f, 176.9f, false);
    Frame();
    Mouse(235.9f, 176.9f, true);
    Frame();
    EXPECT_EQ(menu.m_bClosing, 1);
}

// With no hero under the player's control, Escape or the pad's pause button (0x400) opens the menu and, once it is
// in, closes it again; pressed while the menu animates in or out it does nothing; another pad button does nothing.
TEST_F(PauseMenuInput, EscapeOrThePadsPauseButtonOpensAndClosesTheMenu)
{
    LoadedPauseMenu& menu = ReadyMenu();
    const auto press = [](bool bPad, uint32_t uiButton = VnAdventureGame_PauseManager::PAD_PAUSE) {
        VnScreenInput input;
        if (bPad) {
            input.m_bPadPresent = true;
            input.m_uiPadPressed = input.m_uiPadHeld = uiButton;
        } else {
            input.m_bKeyboardPresent = true;
            input.m_aucKeyPressed[VnAdventureGame_TolvarBase::KEY_ESCAPE] = 1;
        }
        VnAdventureGame_TolvarBase::SetInput(input);
    };
    const auto idle = [this] {
        VnAdventureGame_TolvarBase::SetInput(VnScreenInput());
        Frame();
    };
    for (const bool bPad : {false, true}) {
        SCOPED_TRACE(bPad ? "the pad" : "Escape");
        if (bPad) {
            press(true, 0x10); // another button
            Frame();
            EXPECT_FALSE(m_pause.IsMenuShown());
        }
        press(bPad);
        Frame();
        EXPECT_TRUE(m_pause.IsMenuShown());
        EXPECT_EQ(m_pause.m_bMenuOpen, 1); // drawn
        EXPECT_EQ(menu.m_bInTransition, 1);
        press(bPad); // while it animates in
        Frame();
        EXPECT_TRUE(m_pause.IsMenuShown());
        for (int i = 0; i < 5 && menu.m_bInTransition; ++i) idle();
        ASSERT_EQ(menu.m_bInTransition, 0);
        EXPECT_TRUE(m_game.IsPauseRequested());
        press(bPad);
        Frame();
        EXPECT_EQ(menu.m_bClosing, 1);
        press(bPad); // while it animates out
        Frame();
        for (int i = 0; i < 5 && menu.m_bInTransition; ++i) idle();
        EXPECT_FALSE(m_pause.IsMenuShown());
        EXPECT_EQ(m_pause.m_bMenuOpen, 0);
        EXPECT_FALSE(m_game.IsPauseRequested());
    }
}

// "Collections" closes the menu and hands over to the collections screen (asked once, from the pause menu); the way
// back (mode 0) opens the menu on the option the player left, where a new pause starts on "resume".
TEST_F(PauseMenuInput, CollectionsHandsOverAndTheWayBackKeepsTheOptionWhereANewPauseStartsAtResume)
{
    struct CollectionsScreen : VnGameCollectionsScreenStandIn
    {
        int OpenCollections(int iSource, int iOpen) override
        {
            asked.push_back(iSource * 10 + iOpen);
            return 1;
        }
        std::vector<int> asked; // source x 10 + open
    } screens;
    const VnTestInstalled<VnGameCollectionsScreen> installed(screens);
    VnAdventureGame_CollectablesManager collectables;
    VnAdventureGame_PauseMenu& menu = Open();
    menu.m_iRequestedItem = VnAdventureGame_PauseMenu::OPTION_COLLECTIONS;
    Frame();
    menu.OnButton(VnAdventureGame_PauseMenu::OPTION_COLLECTIONS);
    EXPECT_EQ(menu.GetLastSoundAsked(), 8); // the select sound
    EXPECT_TRUE(menu.GetLastSoundOverlaps());
    EXPECT_EQ(menu.m_bClosing, 1);
    FramesThroughTransition();
    EXPECT_FALSE(menu.IsMenuOpen());
    EXPECT_EQ(screens.asked, (std::vector<int>{11}));
    // Back from the collections screen: the menu reopens on "collections".
    m_pause.SetPauseMenuOpen(0, 1);
    FramesThroughTransition();
    ASSERT_TRUE(menu.IsMenuOpen());
    Frame();
    EXPECT_EQ(menu.m_iRequestedItem, int(VnAdventureGame_PauseMenu::OPTION_COLLECTIONS));
    // Resumed, then paused afresh: "resume".
    menu.OnButton(VnAdventureGame_PauseMenu::OPTION_RESUME);
    FramesThroughTransition();
    ASSERT_FALSE(menu.IsMenuOpen());
    m_pause.SetPauseMenuOpen(1, 1);
    FramesThroughTransition();
    ASSERT_TRUE(menu.IsMenuOpen());
    Frame();
    EXPECT_EQ(menu.m_iRequestedItem, int(VnAdventureGame_PauseMenu::OPTION_RESUME));
    EXPECT_EQ(screens.asked, (std::vector<int>{11}));
}

// While the game manager returns to the menus (an act has ended) no pause is taken.
TEST_F(PauseMenuInput, NoPauseIsTakenWhileTheGameReturnsToTheMenus)
{
    LoadedPauseMenu& menu = ReadyMenu();
    m_game.GetActLife().End(1);
    ASSERT_TRUE(m_game.GetActLife().IsLeaving());
    m_pause.SetPauseMenuOpen(1, 1);
    EXPECT_FALSE(m_pause.IsMenuShown());
    EXPECT_EQ(menu.m_bInTransition, 0);
}

// Open, the menu's scene is up and it holds the game's clock, keeps the HUD and the subtitles hidden and covers the
// overlays; its closing takes the scene down and gives each back, and so does a reset while it animates in.
TEST_F(PauseMenuInput, WhileOpenTheMenuHoldsTheClockTheHudTheSubtitlesAndTheOverlays)
{
    VnAdventureGame_HudManager hud;
    VnAdventureGame_NarrativeManager narrative;
    VnAdventureGame_OverlayManager overlays;
    const auto expectHeld = [&](bool bHeld) {
        EXPECT_EQ(m_pause.GetMenu().IsShown(), bHeld);
        EXPECT_EQ(m_game.IsPauseRequested(), bHeld);
        EXPECT_EQ(hud.GetHideRequestCount(), bHeld ? 1 : 0);
        EXPECT_EQ(narrative.GetHideOwnerCount(), bHeld ? 1 : 0);
        EXPECT_EQ(overlays.GetOverlays().m_bCoveredByMenu, bHeld ? 1 : 0);
        EXPECT_EQ(overlays.GetOverlays().IsHideRequested(), bHeld);
    };
    VnAdventureGame_PauseMenu& menu = Open();
    expectHeld(true);
    menu.OnButton(VnAdventureGame_PauseMenu::OPTION_RESUME);
    FramesThroughTransition();
    ASSERT_FALSE(menu.IsMenuOpen());
    expectHeld(false);
    m_pause.SetPauseMenuOpen(1, 1);
    ASSERT_EQ(menu.m_bInTransition, 1);
    EXPECT_TRUE(m_game.IsPauseRequested());
    EXPECT_EQ(m_pause.Reset(), 1);
    EXPECT_EQ(menu.m_bInTransition, 0);
    EXPECT_FALSE(m_pause.IsMenuShown());
    expectHeld(false);
}

// Either quit question answered NO leaves the menu open and asks nothing more: a YES given later to another pop-up
// neither leaves for the menus nor quits.
TEST_F(PauseMenuInput, AQuitQuestionAnsweredNoIsOverAndALaterYesLeavesNothing)
{
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_Overlays& o = overlays.GetOverlays();
    VnAdventureGame_PauseMenu& menu = Open();
    for (const int iOption :
         {VnAdventureGame_PauseMenu::OPTION_QUIT_TO_MENU, VnAdventureGame_PauseMenu::OPTION_QUIT_GAME}) {
        menu.OnButton(iOption);
        ASSERT_TRUE(o.IsGenericOpen()) << iOption;
        ASSERT_NE(menu.m_iPendingQuestion, 0) << iOption;
        o.CloseGenericPopup(true);
        o.SetPopupAnswer(VnAdventureGame_Overlays::CAPTION_NO);
        Frame();
        EXPECT_EQ(menu.m_iPendingQuestion, 0) << iOption;
        o.SetPopupAnswer(VnAdventureGame_Overlays::CAPTION_YES);
        Frame();
        EXPECT_TRUE(menu.IsMenuOpen()) << iOption;
        EXPECT_EQ(menu.m_bClosing, 0) << iOption;
        EXPECT_EQ(menu.m_bQuitToMenu, 0) << iOption;
        o.SetPopupAnswer(-1);
    }
}

// Each quit question answered YES goes where it said. "Quit" asks the application to quit and leaves the menu open
// with nothing pending for the menus; "Main menu" then closes the menu to leave for the menus and leaves the
// application running.
TEST_F(PauseMenuInput, EachQuitQuestionAnsweredYesGoesWhereItSaid)
{
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_Overlays& o = overlays.GetOverlays();
    VnAdventureGame_PauseMenu& menu = Open();
    const auto answerYes = [&](int iOption) {
        menu.OnButton(iOption);
        ASSERT_TRUE(o.IsGenericOpen()) << iOption;
        o.CloseGenericPopup(true);
        o.SetPopupAnswer(VnAdventureGame_Overlays::CAPTION_YES);
        Frame();
    };
    VnApplication app;
    app.SetState(VN_APP_RUNNING);
    answerYes(VnAdventureGame_PauseMenu::OPTION_QUIT_GAME);
    EXPECT_EQ(app.GetState(), VN_APP_QUIT_REQUESTED);
    EXPECT_EQ(menu.m_bQuitToMenu, 0);
    EXPECT_EQ(menu.m_iPendingQuestion, 0);
    EXPECT_TRUE(menu.IsMenuOpen());
    EXPECT_EQ(menu.m_bClosing, 0);
    EXPECT_EQ(o.GetPopupAnswer(), -1);
    // Running again (the quit not carried out), the other question.
    app.SetState(VN_APP_RUNNING);
    answerYes(VnAdventureGame_PauseMenu::OPTION_QUIT_TO_MENU);
    EXPECT_EQ(app.GetState(), VN_APP_RUNNING);
    EXPECT_EQ(menu.m_bQuitToMenu, 1);
    EXPECT_EQ(menu.m_bClosing, 1);
    EXPECT_EQ(o.GetPopupAnswer(), -1);
}

// A reset while the open menu's quit question is up (the menu may not close through its sequence then) gives back the
// menu's own pop-up and leaves the question's: two pop-ups open before, one after.
TEST_F(PauseMenuInput, AResetUnderTheQuitQuestionGivesBackTheMenusPopUp)
{
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_PauseMenu& menu = Open();
    ASSERT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    menu.OnButton(VnAdventureGame_PauseMenu::OPTION_QUIT_TO_MENU);
    ASSERT_TRUE(overlays.GetOverlays().IsGenericOpen());
    ASSERT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 2);
    EXPECT_EQ(m_pause.Reset(), 1);
    EXPECT_FALSE(m_pause.IsMenuShown());
    EXPECT_FALSE(menu.IsShown());
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    overlays.GetOverlays().CloseGenericPopup(true);
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
}

// A question, a tutorial or a card on the screen keeps the menu from opening.
TEST_F(PauseMenuInput, APopUpOrACardKeepsTheMenuClosed)
{
    VnAdventureGame_OverlayManager overlays;
    ReadyMenu();
    int* const apiFlags[] = {&overlays.GetOverlays().m_bGenericOpen, &overlays.GetOverlays().m_bTutorialOpen,
                             &overlays.GetFacts().m_bCardShown, &overlays.GetFacts().m_bCardClosing};
    for (int* piFlag : apiFlags) {
        *piFlag = 1;
        m_pause.SetPauseMenuOpen(1, 1);
        EXPECT_FALSE(m_pause.IsMenuShown()) << piFlag - apiFlags[0];
        EXPECT_FALSE(m_game.IsPauseRequested());
        *piFlag = 0;
    }
    m_pause.SetPauseMenuOpen(1, 1);
    EXPECT_TRUE(m_pause.IsMenuShown());
}

// The marker shows on the option with the focus: the highlight drawn, its status square and its place at the option's
// key. An arrow pressed while the menu animates in is not taken (the marker opens on "resume"); once in, Down steps
// the marker to "collections"; while the menu animates out the highlight is gone.
TEST_F(PauseMenuInput, TheMarkerShowsOnTheFocusedOptionAndNoArrowIsTakenWhileTheMenuAnimates)
{
    const auto marker = [this] {
        return m_scene.Range("PAUSED\\HILITE_STATUS") + " " + m_scene.Range("PAUSED\\HILITE_POS");
    };
    const auto highlightShown = [] { return VnTestUiKeyScene::Entry("PAUSED\\HILITE")->m_bShown; };
    LoadedPauseMenu& menu = ReadyMenu();
    ASSERT_EQ(menu.SetOpen(1), 1);
    Key(VnAdventureGame_TolvarBase::KEY_DOWN);
    Frame();
    ASSERT_EQ(menu.m_bInTransition, 1);
    EXPECT_FALSE(highlightShown());
    Key(-1);
    FramesThroughTransition();
    ASSERT_EQ(menu.m_bInTransition, 0);
    Frame();
    EXPECT_EQ(menu.m_iRequestedItem, 0);
    EXPECT_TRUE(highlightShown());
    EXPECT_EQ(marker(), "OPT01-OPT01 OPT01-OPT01");
    Key(VnAdventureGame_TolvarBase::KEY_DOWN);
    Frame();
    EXPECT_EQ(menu.m_iRequestedItem, 1);
    EXPECT_TRUE(highlightShown());
    EXPECT_EQ(marker(), "OPT02-OPT02 OPT02-OPT02");
    Key(VnAdventureGame_TolvarBase::KEY_ENTER); // "collections": the menu closes
    Frame();
    ASSERT_EQ(menu.m_bClosing, 1);
    Key(VnAdventureGame_TolvarBase::KEY_UP);
    Frame();
    EXPECT_FALSE(highlightShown());
    EXPECT_EQ(marker(), "OPT02-OPT02 OPT02-OPT02");
}

// The status square beside the options goes with the highlight: hidden while the menu comes in, shown with the
// highlight once it is in, and hidden as soon as the menu goes, by "resume" as by YES to "main menu". It stood on
// through the whole way to the main menu, alone over the act and then over the black.
TEST_F(PauseMenuInput, TheStatusSquareComesAndGoesWithTheHighlight)
{
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_Overlays& o = overlays.GetOverlays();
    const auto shown = [](const char* pcElement) { return VnTestUiKeyScene::Entry(pcElement)->m_bShown ? 1 : 0; };
    // Per frame: "highlight status" drawn, 1 or 0.
    const auto seen = [&] {
        return std::to_string(shown("PAUSED\\HILITE")) + std::to_string(shown("PAUSED\\HILITE_STATUS"));
    };
    struct Case
    {
        int iOption;
        bool bQuestion;
    };
    for (const Case c : {Case{VnAdventureGame_PauseMenu::OPTION_RESUME, false},
                         Case{VnAdventureGame_PauseMenu::OPTION_QUIT_TO_MENU, true}}) {
        LoadedPauseMenu& menu = ReadyMenu();
        ASSERT_EQ(menu.SetOpen(1), 1) << c.iOption;
        // The frames of the coming in (a step a frame without the package's animations), the last one taking input.
        std::string coming;
        for (int i = 0; i < 5 && menu.m_bInTransition; ++i) {
            Frame();
            if (menu.m_bInTransition) coming += seen() + " ";
        }
        ASSERT_EQ(menu.m_bInTransition, 0) << c.iOption;
        Frame();
        const std::string in = seen();
        menu.OnButton(c.iOption);
        if (c.bQuestion) {
            ASSERT_TRUE(o.IsGenericOpen());
            o.CloseGenericPopup(true);
            o.SetPopupAnswer(VnAdventureGame_Overlays::CAPTION_YES);
        }
        std::string going;
        int iClosing = -1;
        for (int i = 0; i < 4; ++i) {
            Frame();
            if (i == 0) iClosing = menu.m_bClosing;
            going += seen() + " ";
        }
        EXPECT_EQ(coming, "00 00 ") << c.iOption;
        EXPECT_EQ(in, "11") << c.iOption;
        EXPECT_EQ(iClosing, 1) << c.iOption;
        EXPECT_EQ(going, "00 00 00 00 ") << c.iOption;
        menu.ResetState();
    }
}

// The half second in which the arrows rest after a choice belongs to the opening it was made in: a menu closed by
// Enter (on "resume", then on "collections") and opened again, the second time after a reset, takes an arrow in its
// first frame.
TEST_F(PauseMenuInput, TheArrowsRestOnlyAfterAChoiceOfTheSameOpening)
{
    VnAdventureGame_PauseMenu& menu = Open();
    Key(VnAdventureGame_TolvarBase::KEY_ENTER); // "resume"
    Frame();
    Key(-1);
    FramesThroughTransition();
    ASSERT_FALSE(menu.IsMenuOpen());
    for (const bool bReset : {false, true}) {
        SCOPED_TRACE(bReset ? "reset" : "opened again");
        if (bReset) {
            EXPECT_EQ(m_pause.Reset(), 1);
        }
        ASSERT_EQ(menu.SetOpen(1), 1);
        FramesThroughTransition();
        ASSERT_EQ(menu.m_bInTransition, 0);
        Key(VnAdventureGame_TolvarBase::KEY_DOWN);
        Frame();
        EXPECT_EQ(menu.m_iRequestedItem, 1);
        Key(-1);
        Frame();
        Key(VnAdventureGame_TolvarBase::KEY_ENTER);
        Frame();
        Key(-1);
        for (int i = 0; i < 8 && (menu.m_bInTransition || menu.IsMenuOpen()); ++i) Frame();
        ASSERT_FALSE(menu.IsMenuOpen());
    }
}

// Held up from "quit the game" (3), the pad steps at once and then every 15 frames, as down does: to 2 in frame 1,
// to 1 in frame 16, to "resume" (0) in frame 31, and no further.
TEST_F(PauseMenuInput, AHeldPadUpStepsBackEveryFifteenFrames)
{
    VnAdventureGame_PauseMenu& menu = Open();
    Pad(VN_SCREEN_PAD_DOWN);
    for (int iFrame = 1; iFrame <= 31; ++iFrame) Frame();
    ASSERT_EQ(menu.m_iRequestedItem, 3);
    Pad(0);
    for (int iFrame = 1; iFrame <= 15; ++iFrame) Frame(); // the repeat delay runs out
    Pad(VN_SCREEN_PAD_UP);
    for (int iFrame = 1; iFrame <= 50; ++iFrame) {
        Frame();
        const int iWant = iFrame < 16 ? 2 : (iFrame < 31 ? 1 : 0);
        ASSERT_EQ(menu.m_iRequestedItem, iWant) << "frame " << iFrame;
    }
}

// Each quit option asks its own question: "Main menu" says it leaves for the menus, "Quit" that it quits the game;
// both under the one warning header, with No first and Yes second.
TEST(PauseQuestions, EachQuitOptionAsksItsOwnQuestion)
{
    VnTestCleanScreens clean;
    VnAdventureGameManager game;
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_PauseManager pause;
    const char *pcHeader = "POPUP\\HEADER_GENERIC", *pcDesc = "POPUP\\DESC_GENERIC", *pcText = "POPUP\\STRING_GENERIC";
    VnTestUiTextScene scene("POPUP", {pcHeader, pcDesc, pcText},
                            {{"WARNING", "Careful"},
                             {"ABOUTTOLEAVE", "Leaving"},
                             {"ARE_YOU_SURE_LEAVE", "Leave?"},
                             {"ABOUTTOQUIT", "Quitting"},
                             {"ARE_YOU_SURE_QUIT", "Quit?"}});
    using M = VnAdventureGame_PauseMenu;
    const struct
    {
        int iOption, iPending;
        const char *pcDesc, *pcText;
    } cases[] = {{M::OPTION_QUIT_TO_MENU, 1, "Leaving", "Leave?"}, {M::OPTION_QUIT_GAME, 2, "Quitting", "Quit?"}};
    for (const auto& c : cases) {
        pause.GetMenu().OnButton(c.iOption);
        VnAdventureGame_Overlays& o = overlays.GetOverlays();
        ASSERT_TRUE(o.IsGenericOpen()) << c.iOption;
        EXPECT_EQ(VnTestUiTextScene::Text(pcHeader), "Careful") << c.iOption;
        EXPECT_EQ(VnTestUiTextScene::Text(pcDesc), c.pcDesc) << c.iOption;
        EXPECT_EQ(VnTestUiTextScene::Text(pcText), c.pcText) << c.iOption;
        EXPECT_EQ(o.m_iAnswer1, VnAdventureGame_Overlays::CAPTION_NO) << c.iOption;
        EXPECT_EQ(o.m_iAnswer2, VnAdventureGame_Overlays::CAPTION_YES) << c.iOption;
        EXPECT_EQ(pause.GetMenu().m_iPendingQuestion, c.iPending) << c.iOption;
        o.CloseGenericPopup(true);
    }
}

// The highlight coming onto any option, the first (resume) included, asks for the hover sound (bank entry 6) once;
// no option asks for nothing.
TEST_F(PauseMenuInput, TheHighlightComingOntoAnOptionAsksForTheHoverSoundOnce)
{
    VnAdventureGame_PauseMenu& menu = m_pause.GetMenu();
    for (const int iOption : {0, 3, -1}) {
        const int iBefore = menu.GetSoundsAsked();
        menu.OnSelect(iOption);
        EXPECT_EQ(menu.GetSoundsAsked() - iBefore, iOption >= 0 ? 1 : 0) << iOption;
        if (iOption >= 0) {
            EXPECT_EQ(menu.GetLastSoundAsked(), 6) << iOption;
        }
    }
}

// The hero's pause goes through the actors' screens: the menu opens for that actor and the screens then see it up;
// the same call with false closes it, and once it has played out they see it closed.
TEST_F(PauseMenuInput, TheActorsScreensOpenTheMenuForTheHeroAndCloseItAgain)
{
    VnActorScreens& screens = VnGetUiActorScreens();
    LoadedPauseMenu& menu = ReadyMenu();
    VnTNodeRef<VnSgActorNode> hero(new VnSgActorNode());
    EXPECT_FALSE(screens.IsPauseMenuOpen());
    screens.OpenPauseMenu(hero.Get(), true);
    EXPECT_TRUE(screens.IsPauseMenuOpen());
    EXPECT_EQ(m_pause.GetActor(), hero.Get());
    EXPECT_EQ(m_pause.m_bMenuOpen, 1);
    FramesThroughTransition();
    ASSERT_EQ(menu.m_bInTransition, 0);
    EXPECT_TRUE(m_game.IsPauseRequested());
    screens.OpenPauseMenu(hero.Get(), false);
    EXPECT_EQ(menu.m_bClosing, 1);
    EXPECT_EQ(m_pause.m_bMenuOpen, 0);
    FramesThroughTransition();
    EXPECT_FALSE(screens.IsPauseMenuOpen());
    EXPECT_FALSE(m_game.IsPauseRequested());
    m_pause.ReleaseActor();
}

// The hero's cleanup takes down the menu opened for him and lets him go; another actor's cleanup changes nothing.
TEST_F(PauseMenuInput, TheHerosCleanupClosesTheMenuOpenedForHimAndLetsHimGo)
{
    VnActorScreens& screens = VnGetUiActorScreens();
    LoadedPauseMenu& menu = ReadyMenu();
    VnTNodeRef<VnSgActorNode> hero(new VnSgActorNode());
    VnTNodeRef<VnSgActorNode> other(new VnSgActorNode());
    screens.OpenPauseMenu(hero.Get(), true);
    FramesThroughTransition();
    ASSERT_EQ(menu.m_bInTransition, 0);
    m_pause.OnActorCleanup(other.Get());
    m_pause.OnActorCleanup(nullptr);
    EXPECT_EQ(m_pause.GetActor(), hero.Get());
    EXPECT_EQ(menu.m_bClosing, 0);
    EXPECT_EQ(m_pause.m_bMenuOpen, 1);
    m_pause.OnActorCleanup(hero.Get());
    EXPECT_EQ(m_pause.GetActor(), nullptr);
    EXPECT_EQ(menu.m_bClosing, 1);
    EXPECT_EQ(m_pause.m_bMenuOpen, 0);
    FramesThroughTransition();
    EXPECT_FALSE(screens.IsPauseMenuOpen());
    EXPECT_FALSE(m_game.IsPauseRequested());
}

// The menu is on the screen only while it is open: set up and in, it stays off; open, it shows; a reset takes it off
// again.
TEST_F(PauseMenuInput, TheMenuIsOnTheScreenOnlyWhileOpen)
{
    LoadedPauseMenu& menu = ReadyMenu();
    Frame();
    Frame();
    EXPECT_FALSE(menu.IsShown());
    Open();
    EXPECT_TRUE(menu.IsShown());
    menu.ResetState();
    Frame();
    EXPECT_FALSE(menu.IsShown());
    Frame();
    EXPECT_FALSE(menu.IsShown());
}
