// The profile screen and its name page, driven frame by frame with scripted keys and clicks; without a
// package every element counts as finished, so the panels arrive in one frame. Typing a name has a file
// of its own.
#include "tests/game/ui/menus/profile_screen_fixture.h"

// Opened with no profile, the screen starts on the name page with the list's and the question's panels hidden; with
// profiles, on the list with the name's and the question's panels hidden.
TEST_F(ProfileScreen, TheScreenOpensWithOnlyItsFirstPagesPanelShown)
{
    const char* const apcPanels[3] = {"PROFILES\\PROFILE_SELECT", "PROFILES\\PROFILE_NEW", "PROFILES\\PROFILE_CONFIRM"};
    std::vector<VnTestUiKeyScene::Element> elements;
    for (const char* pc : apcPanels) elements.push_back({pc, {"ANIMIN_START", "ANIMIN_END"}});
    VnTestUiKeyScene scene("PROFILES", elements);
    const auto shown = [&apcPanels] {
        std::string s;
        for (const char* pc : apcPanels) s += VnTestUiKeyScene::Entry(pc)->m_bShown ? '1' : '0';
        return s;
    };
    OpenRunning();
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    EXPECT_EQ(shown(), "010");
    m_screen.Close();
    for (const char* pc : apcPanels) ToolShowByHash(TolvarHash(pc), false);
    AddProfiles({"Tom"});
    OpenRunning();
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_SELECT);
    EXPECT_EQ(shown(), "100");
}

TEST_F(ProfileScreen, EnterCreatesTheProfileChoosesItAndGoesToTheMainMenu)
{
    AddProfiles({"Tom"});
    OpenRunning();
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_SELECT);
    m_screen.OnButton(Halvix_ProfileScreen::ITEM_CREATE);
    Frame({});
    Frame({});
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    // Names compare by case: "tom" is not "Tom".
    for (uint32_t k : {kT, kO, kM}) {
        Frame({k});
        Frame({});
    }
    EXPECT_EQ(m_screen.m_TypedName, "tom");
    EXPECT_EQ(m_screen.m_bNameTaken, 0);
    Frame({kEnter});
    EXPECT_EQ(m_game.GetProfiles().GetCount(), 2);
    EXPECT_EQ(m_game.GetProfiles().GetCurrentIndex(), 1);
    EXPECT_EQ(m_screen.GetState(), MENU_CLOSING);
    EXPECT_EQ(m_screen.m_iNextMenu, VnAdventureGame_MenuManager::MENU_MAIN);
}

TEST_F(ProfileScreen, SixProfilesScrollTwoStepsAndTheChosenRowIsSelectedOnce)
{
    AddProfiles({"P0", "P1", "P2", "P3", "P4", "P5"});
    OpenRunning();
    ASSERT_TRUE(m_screen.m_bSelectShown);
    Frame({});
    EXPECT_FALSE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_SCROLL_UP));
    EXPECT_TRUE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_SCROLL_DOWN));
    Click(Halvix_ProfileScreen::ITEM_ROW2);
    EXPECT_EQ(m_screen.m_iSelected, 1);
    Click(Halvix_ProfileScreen::ITEM_SCROLL_DOWN);
    Frame({});
    Click(Halvix_ProfileScreen::ITEM_SCROLL_DOWN);
    Frame({});
    EXPECT_EQ(m_screen.m_iScroll, 2);
    EXPECT_FALSE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_SCROLL_DOWN));
    EXPECT_TRUE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_SCROLL_UP));
    EXPECT_STREQ(m_screen.m_RowTexts[0].Get(), "P2");
    EXPECT_STREQ(m_screen.m_RowTexts[3].Get(), "P5");
    // Up once shows P1 to P4; down again P2 to P5.
    Click(Halvix_ProfileScreen::ITEM_SCROLL_UP);
    Frame({});
    EXPECT_EQ(m_screen.m_iScroll, 1);
    EXPECT_STREQ(m_screen.m_RowTexts[0].Get(), "P1");
    Click(Halvix_ProfileScreen::ITEM_SCROLL_DOWN);
    Frame({});
    EXPECT_EQ(m_screen.m_iScroll, 2);
    // Row 4 now holds profile 5; the selected profile (1) is out of view but stays chosen.
    Click(Halvix_ProfileScreen::ITEM_ROW4);
    EXPECT_EQ(m_screen.m_iSelected, 5);
    Click(Halvix_ProfileScreen::ITEM_SELECT);
    EXPECT_EQ(m_game.GetProfiles().GetCurrentIndex(), 5);
    EXPECT_EQ(m_screen.m_iNextMenu, VnAdventureGame_MenuManager::MENU_MAIN);
    // The account buttons never react.
    EXPECT_FALSE(m_screen.IsSelectable(2));
}

TEST_F(ProfileScreen, EscapeAsksToQuitAndYesQuitsNoReturns)
{
    AddProfiles({"Tom"});
    OpenRunning();
    Frame({kEscape});
    EXPECT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_QUIT);
    Frame({});
    EXPECT_TRUE(m_screen.m_bQuestionShown);
    Click(Halvix_ProfileScreen::ITEM_NO);
    EXPECT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_SELECT);
    Frame({});
    Frame({kEscape});
    Frame({});
    Click(Halvix_ProfileScreen::ITEM_YES);
    EXPECT_EQ(m_calls.back(), "EnterPellith");
    Frame({});
    EXPECT_EQ(m_screen.GetState(), MENU_CLOSING);
    EXPECT_EQ(m_screen.m_iNextMenu, VnAdventureGame_MenuManager::MENU_QUIT);
}

// The question's panel is hidden while the list shows; a question shows it and plays it in, and the answer plays it
// back out.
TEST_F(ProfileScreen, TheQuestionsPanelIsShownAndPlayedInForTheQuestionAndOutAfterTheAnswer)
{
    const char* pcPanel = "PROFILES\\PROFILE_CONFIRM";
    VnTestUiKeyScene scene("PROFILES", {{pcPanel, {"ANIMIN_START", "ANIMIN_END"}}});
    AddProfiles({"Tom"});
    OpenRunning();
    ASSERT_NE(VnTestUiKeyScene::Entry(pcPanel), nullptr);
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcPanel)->m_bShown);
    Frame({kEscape});
    Frame({});
    ASSERT_TRUE(m_screen.m_bQuestionShown);
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcPanel)->m_bShown);
    EXPECT_EQ(scene.Range(pcPanel), "ANIMIN_START-ANIMIN_END");
    VnTestUiKeyScene::FinishAll({pcPanel});
    Frame({});
    Click(Halvix_ProfileScreen::ITEM_NO);
    EXPECT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_SELECT);
    Frame({});
    EXPECT_FALSE(m_screen.m_bQuestionShown);
    EXPECT_EQ(scene.Range(pcPanel), "ANIMIN_END-ANIMIN_START");
}

TEST_F(ProfileScreen, FromTheOptionsEscapeStillAsksToQuitAndTheBackButtonReturnsThere)
{
    AddProfiles({"Tom"});
    m_screen.SetFromOptions(true);
    OpenRunning();
    Frame({kEscape});
    EXPECT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_QUIT);
    Frame({});
    Click(Halvix_ProfileScreen::ITEM_NO);
    Frame({});
    Frame({});
    Click(Halvix_ProfileScreen::ITEM_SELECT_BACK);
    EXPECT_EQ(m_screen.GetState(), MENU_CLOSING);
    EXPECT_EQ(m_screen.m_iNextMenu, VnAdventureGame_MenuManager::MENU_OPTIONS);
}

// --- the keys: the arrows step the focus, Enter presses it ---

// Up and Down go through the listed profiles (the focused row's profile selected, the list scrolled past its
// fourth row), create, and the bottom line where Left and Right go between Back and PLAY.
TEST_F(ProfileScreen, TheArrowsStepThroughTheListScrollingItAndDownToBackAndPlay)
{
    using P = Halvix_ProfileScreen;
    AddProfiles({"P0", "P1", "P2", "P3", "P4", "P5"});
    OpenRunning();
    ASSERT_TRUE(m_screen.m_bSelectShown);
    struct Step
    {
        const char* pcName;
        uint32_t uiKey;
        int iFocus, iSelected, iScroll;
    };
    const Step steps[] = {
        {"left from nothing: Back", kLeft, P::ITEM_SELECT_BACK, -1, 0},
        {"right with nothing selected: Back, PLAY not being offered", kRight, P::ITEM_SELECT_BACK, -1, 0},
        {"up from the bottom line: create", kUp, P::ITEM_CREATE, -1, 0},
        {"up into the list with nothing selected: the last row", kUp, P::ITEM_ROW4, 3, 0},
        {"up: row 3", kUp, P::ITEM_ROW3, 2, 0},
        {"up: row 2", kUp, P::ITEM_ROW2, 1, 0},
        {"up: row 1", kUp, P::ITEM_ROW1, 0, 0},
        {"up at the top stays", kUp, P::ITEM_ROW1, 0, 0},
        {"down: row 2", kDown, P::ITEM_ROW2, 1, 0},
        {"down: row 3", kDown, P::ITEM_ROW3, 2, 0},
        {"down: row 4", kDown, P::ITEM_ROW4, 3, 0},
        {"down past row 4 scrolls: profile 4", kDown, P::ITEM_ROW4, 4, 1},
        {"down scrolls again: profile 5, the last", kDown, P::ITEM_ROW4, 5, 2},
        {"down: create a new profile", kDown, P::ITEM_CREATE, 5, 2},
        {"down: PLAY, a profile being selected", kDown, P::ITEM_SELECT, 5, 2},
        {"down at the bottom stays", kDown, P::ITEM_SELECT, 5, 2},
        {"left: Back", kLeft, P::ITEM_SELECT_BACK, 5, 2},
        {"left again stays", kLeft, P::ITEM_SELECT_BACK, 5, 2},
        {"right: PLAY", kRight, P::ITEM_SELECT, 5, 2},
        {"up: create", kUp, P::ITEM_CREATE, 5, 2},
        {"up: row 4, profile 5", kUp, P::ITEM_ROW4, 5, 2},
        {"up: row 1, profile 2 at the top of the view", kUp, P::ITEM_ROW3, 4, 2},
        {"up: row 2", kUp, P::ITEM_ROW2, 3, 2},
        {"up: row 1", kUp, P::ITEM_ROW1, 2, 2},
        {"up past row 1 scrolls back: profile 1", kUp, P::ITEM_ROW1, 1, 1},
        {"up: profile 0", kUp, P::ITEM_ROW1, 0, 0},
        {"up at the top stays", kUp, P::ITEM_ROW1, 0, 0},
        {"right from a row: PLAY", kRight, P::ITEM_SELECT, 0, 0},
        {"up: create", kUp, P::ITEM_CREATE, 0, 0},
        {"left from create: Back", kLeft, P::ITEM_SELECT_BACK, 0, 0},
        {"up: create again", kUp, P::ITEM_CREATE, 0, 0},
        {"up into the list: the selected row, not the last", kUp, P::ITEM_ROW1, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pcName);
        Frame({step.uiKey});
        EXPECT_EQ(m_screen.m_iRequestedFocus, step.iFocus);
        EXPECT_EQ(m_screen.m_iSelected, step.iSelected);
        EXPECT_EQ(m_screen.m_iScroll, step.iScroll);
        Frame({});
    }
    EXPECT_STREQ(m_screen.m_RowTexts[0].Get(), "P0");
    EXPECT_EQ(m_screen.GetState(), MENU_RUNNING);
}

// Enter on a row plays that profile, as a click on the row and then PLAY does; Enter on PLAY plays the selected.
TEST_F(ProfileScreen, EnterOnARowOrOnPlayChoosesTheProfileAndGoesToTheMainMenu)
{
    using P = Halvix_ProfileScreen;
    AddProfiles({"Tom", "Ria"});
    VnAdventureGameManager& game = m_game;
    for (const bool bOnPlay : {false, true}) {
        SCOPED_TRACE(bOnPlay ? "PLAY" : "the row");
        VnAdventureGame_TolvarBase::ResetShared();
        game.GetProfiles().SetCurrentIndex(-1);
        TestProfileScreen screen;
        screen.Open();
        screen.MarkLoaded();
        auto frame = [&screen](std::initializer_list<uint32_t> pressed) {
            VnScreenInput input;
            input.m_bKeyboardPresent = true;
            for (uint32_t k : pressed) input.m_aucKeyPressed[k] = input.m_aucKeyHeld[k] = 1;
            VnAdventureGame_TolvarBase::SetInput(input);
            screen.Update();
        };
        frame({});
        frame({});
        // Enter with nothing focused chooses nothing: it steps to the first row and selects its profile.
        frame({kEnter});
        EXPECT_EQ(screen.GetState(), MENU_RUNNING);
        EXPECT_EQ(screen.m_iRequestedFocus, P::ITEM_ROW1);
        EXPECT_EQ(screen.m_iSelected, 0);
        EXPECT_EQ(game.GetProfiles().GetCurrentIndex(), -1);
        frame({kDown});
        frame({});
        ASSERT_EQ(screen.m_iSelected, 1);
        if (bOnPlay) {
            frame({kDown});
            frame({kDown});
            ASSERT_EQ(screen.m_iRequestedFocus, P::ITEM_SELECT);
        }
        EXPECT_EQ(game.GetProfiles().GetCurrentIndex(), -1);
        frame({kEnter});
        EXPECT_EQ(screen.GetState(), MENU_CLOSING);
        EXPECT_EQ(screen.m_iNextMenu, VnAdventureGame_MenuManager::MENU_MAIN);
        EXPECT_EQ(game.GetProfiles().GetCurrentIndex(), 1);
    }
}

// Escape does on each page what that page's Back (or NO) does when the keys press it: the same page follows.
TEST_F(ProfileScreen, EscapeDoesWhatThePagesBackPressedByTheKeysDoes)
{
    using P = Halvix_ProfileScreen;
    struct Case
    {
        const char* pcName;
        bool bProfiles;
        // The keys that lead to the page, then the keys that press its Back (or NO).
        std::vector<uint32_t> toPage, pressBack;
        int iPage, iPageAfter;
    };
    const Case cases[] = {
        {"select page: Back is QUIT, which asks",
         true,
         {},
         {kDown, kDown, kDown, kLeft, kEnter},
         P::PAGE_SELECT,
         P::PAGE_QUIT},
        {"name page with profiles: back to the list", true, {kDown, kDown, kEnter}, {}, P::PAGE_NAME, P::PAGE_SELECT},
        {"name page of a first start: Back is QUIT, which asks", false, {}, {}, P::PAGE_NAME, P::PAGE_QUIT},
        {"quit question: NO returns to the list", true, {kEscape}, {kLeft, kEnter}, P::PAGE_QUIT, P::PAGE_SELECT},
        {"quit question of a first start: NO returns to the name page",
         false,
         {kEscape},
         {kLeft, kEnter},
         P::PAGE_QUIT,
         P::PAGE_NAME},
    };
    for (const Case& c : cases) {
        for (const bool bEscape : {true, false}) {
            SCOPED_TRACE(std::string(c.pcName) + (bEscape ? ", Escape" : ", Back by the keys"));
            // The name page's Back is reached by Escape alone: its arrows and Enter belong to the typed name.
            if (!bEscape && c.pressBack.empty()) continue;
            VnAdventureGame_TolvarBase::ResetShared();
            VnAdventureGameManager& game = m_game;
            if (game.GetProfiles().GetCount() > 0) {
                ASSERT_TRUE(game.GetProfiles().Delete("Tom"));
            }
            ASSERT_EQ(game.GetProfiles().GetCount(), 0);
            if (c.bProfiles) AddProfiles({"Tom"});
            TestProfileScreen screen;
            screen.Open();
            screen.MarkLoaded();
            auto frame = [&screen](uint32_t uiKey) {
                VnScreenInput input;
                input.m_bKeyboardPresent = true;
                if (uiKey) input.m_aucKeyPressed[uiKey] = input.m_aucKeyHeld[uiKey] = 1;
                VnAdventureGame_TolvarBase::SetInput(input);
                screen.Update();
                input = VnScreenInput();
                VnAdventureGame_TolvarBase::SetInput(input);
                screen.Update();
            };
            frame(0);
            for (uint32_t k : c.toPage) frame(k);
            ASSERT_EQ(screen.m_iPage, c.iPage);
            if (bEscape) {
                frame(kEscape);
            } else {
                for (uint32_t k : c.pressBack) frame(k);
            }
            EXPECT_EQ(screen.m_iPage, c.iPageAfter);
            EXPECT_EQ(screen.GetState(), MENU_RUNNING);
            EXPECT_EQ(game.GetProfiles().GetCount(), c.bProfiles ? 1 : 0);
        }
    }
}

// Opened from the options: the first row's profile is deleted by the keys without stepping the selection off
// it (Right to PLAY, Up to delete), then YES on the question; the first step on the question lands on NO.
TEST_F(ProfileScreen, TheKeysDeleteAProfileThroughItsQuestion)
{
    using P = Halvix_ProfileScreen;
    AddProfiles({"Tom", "Ria", "Bo"});
    m_game.GetProfiles().SetCurrentIndex(2);
    m_screen.SetFromOptions(true);
    OpenRunning();
    Frame({kDown});
    Frame({});
    ASSERT_EQ(m_screen.m_iSelected, 0);
    ASSERT_TRUE(m_screen.IsSelectable(P::ITEM_DELETE));
    for (uint32_t k : {kRight, kUp}) {
        Frame({k});
        Frame({});
    }
    EXPECT_EQ(m_screen.m_iRequestedFocus, P::ITEM_DELETE);
    EXPECT_EQ(m_screen.m_iSelected, 0);
    Frame({kEnter});
    EXPECT_EQ(m_screen.m_iPage, P::PAGE_DELETE);
    Frame({});
    Frame({kRight});
    EXPECT_EQ(m_screen.m_iRequestedFocus, P::ITEM_NO);
    Frame({kRight});
    EXPECT_EQ(m_screen.m_iRequestedFocus, P::ITEM_YES);
    Frame({kEnter});
    ASSERT_EQ(m_game.GetProfiles().GetCount(), 2);
    // The last profile moved into the freed place, and the current one (Bo) went with it.
    EXPECT_EQ(m_screen.m_ProfileNames, (std::vector<std::string>{"Bo", "Ria"}));
    EXPECT_EQ(m_game.GetProfiles().GetCurrentIndex(), 0);
    EXPECT_EQ(m_screen.m_iPage, P::PAGE_SELECT);
    Frame({});
    // The question's YES went away with its panel, and the focus with it.
    EXPECT_EQ(m_screen.m_iRequestedFocus, -1);
}

// The rows stand lit ("ON") only for the profile in use, the others out; the quit question says the warning, what
// is about to happen and the question, each from its own text.
TEST_F(ProfileScreen, OnlyTheProfileInUseStandsLitAndTheQuitQuestionSaysItsThreeTexts)
{
    VnTestUiKeyScene scene("PROFILES",
                           {{"PROFILES\\PROFILE_STRING_01", {"OFF", "ON"}},
                            {"PROFILES\\PROFILE_STRING_02", {"OFF", "ON"}},
                            {"PROFILES\\PC_HEADER", {"SHOWN"}},
                            {"PROFILES\\PC_DESC", {"SHOWN"}},
                            {"PROFILES\\PC_STRING", {"SHOWN"}}},
                           {{"WARNING", "Careful"}, {"ABOUTTOQUIT", "Leaving"}, {"ARE_YOU_SURE_QUIT", "Sure?"}});
    AddProfiles({"Tom", "Ann"});
    m_game.GetProfiles().SetCurrentIndex(1);
    OpenRunning();
    EXPECT_EQ(scene.Range("PROFILES\\PROFILE_STRING_01"), "OFF-OFF");
    EXPECT_EQ(scene.Range("PROFILES\\PROFILE_STRING_02"), "ON-ON");
    Frame({kEscape});
    Frame({});
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_QUIT);
    EXPECT_EQ(VnTestUiKeyScene::Text("PROFILES\\PC_HEADER"), "Careful");
    EXPECT_EQ(VnTestUiKeyScene::Text("PROFILES\\PC_DESC"), "Leaving");
    EXPECT_EQ(VnTestUiKeyScene::Text("PROFILES\\PC_STRING"), "Sure?");
}

// The marker stands on the chosen profile's row ("POS01" to "POS04") and shows only while that profile is one of the
// four rows in view: six profiles, scrolled by 0 or 2.
TEST_F(ProfileScreen, TheMarkerShowsOnlyWhileTheChosenProfileIsInView)
{
    VnTestUiKeyScene scene("PROFILES", {{"PROFILES\\HILITE_POS", {"POS01", "POS02", "POS03", "POS04"}}});
    AddProfiles({"P0", "P1", "P2", "P3", "P4", "P5"});
    OpenRunning();
    const struct
    {
        int iScroll, iSelected;
        bool bShown;
        const char* pcRange;
    } cases[] = {{0, 0, true, "POS01-POS01"},  {0, 3, true, "POS04-POS04"}, {0, 4, false, "POS04-POS04"},
                 {2, 1, false, "POS01-POS01"}, {2, 2, true, "POS01-POS01"}, {2, 5, true, "POS04-POS04"}};
    for (const auto& c : cases) {
        m_screen.m_iScroll = c.iScroll;
        m_screen.m_iSelected = c.iSelected;
        Frame({});
        ASSERT_EQ(m_screen.m_iScroll, c.iScroll);
        EXPECT_EQ(VnTestUiKeyScene::Entry("PROFILES\\HILITE_POS")->m_bShown, c.bShown)
            << c.iScroll << " " << c.iSelected;
        EXPECT_EQ(scene.Range("PROFILES\\HILITE_POS"), c.pcRange) << c.iScroll << " " << c.iSelected;
    }
}

// Enter with the focus on a row past the profiles (the pointer left it on the third of two) chooses nothing: the
// selected profile is not played and the screen stays.
TEST_F(ProfileScreen, EnterOnARowPastTheProfilesChoosesNothing)
{
    using P = Halvix_ProfileScreen;
    AddProfiles({"Tom", "Ria"});
    OpenRunning();
    Frame({kEnter}); // the first row, its profile selected
    ASSERT_EQ(m_screen.m_iSelected, 0);
    for (const int iRow : {P::ITEM_ROW3, P::ITEM_ROW4}) {
        m_screen.m_iRequestedFocus = iRow;
        ASSERT_TRUE(m_screen.IsSelectable(iRow)) << iRow;
        Frame({kEnter});
        EXPECT_EQ(m_screen.GetState(), MENU_RUNNING) << iRow;
        EXPECT_EQ(m_screen.m_iSelected, 0) << iRow;
        EXPECT_EQ(m_game.GetProfiles().GetCurrentIndex(), -1) << iRow;
    }
}

// Left two minutes of game time in the pad's hands without a touch, the screen goes inactive: still running after
// 119 one-second frames, inactive on the 120th.
TEST_F(ProfileScreen, TheScreenGoesInactiveAfterTwoIdleMinutes)
{
    AddProfiles({"Tom"});
    OpenRunning();
    VnTestTouchThenIdle(m_screen, 119);
    EXPECT_EQ(m_screen.GetState(), MENU_RUNNING);
    VnTestTouchThenIdle(m_screen, 120);
    EXPECT_EQ(m_screen.GetState(), MENU_INACTIVE);
}

// The list's scroll arrows take clicks only while the select panel is in: with six profiles the down arrow is offered
// there, and neither arrow is on the name page or under the quit question.
TEST_F(ProfileScreen, TheScrollArrowsAreOfferedOnlyOnTheSelectPage)
{
    using P = Halvix_ProfileScreen;
    AddProfiles({"A1", "A2", "A3", "A4", "A5", "A6"});
    OpenRunning();
    Frame({});
    ASSERT_EQ(m_screen.m_iPage, P::PAGE_SELECT);
    EXPECT_FALSE(m_screen.IsSelectable(P::ITEM_SCROLL_UP));
    EXPECT_TRUE(m_screen.IsSelectable(P::ITEM_SCROLL_DOWN));
    Click(P::ITEM_CREATE);
    Frame({});
    ASSERT_EQ(m_screen.m_iPage, P::PAGE_NAME);
    EXPECT_FALSE(m_screen.IsSelectable(P::ITEM_SCROLL_UP));
    EXPECT_FALSE(m_screen.IsSelectable(P::ITEM_SCROLL_DOWN));
    Click(P::ITEM_NAME_BACK);
    Frame({});
    ASSERT_EQ(m_screen.m_iPage, P::PAGE_SELECT);
    EXPECT_TRUE(m_screen.IsSelectable(P::ITEM_SCROLL_DOWN));
    Frame({kEscape});
    Frame({});
    ASSERT_EQ(m_screen.m_iPage, P::PAGE_QUIT);
    EXPECT_FALSE(m_screen.IsSelectable(P::ITEM_SCROLL_UP));
    EXPECT_FALSE(m_screen.IsSelectable(P::ITEM_SCROLL_DOWN));
}

// Coming back from the name page, the list offers both arrows in the frame it comes in, before the next frame takes
// away the arrow that cannot step: the down arrow pressed in that frame steps the list only while a profile lies
// below its four rows. Four profiles stand as they are; with five the list steps one row.
TEST_F(ProfileScreen, TheDownArrowPressedAsTheListComesBackLeavesFourProfilesStanding)
{
    AddProfiles({"R0", "R1", "R2", "R3"});
    DownAsTheListComesBack();
    EXPECT_EQ(m_screen.m_iScroll, 0);
    EXPECT_STREQ(m_screen.m_RowTexts[0].Get(), "R0");
    EXPECT_STREQ(m_screen.m_RowTexts[3].Get(), "R3");
}

TEST_F(ProfileScreen, TheDownArrowPressedAsTheListComesBackStepsFiveProfilesOneRow)
{
    AddProfiles({"R0", "R1", "R2", "R3", "R4"});
    DownAsTheListComesBack();
    EXPECT_EQ(m_screen.m_iScroll, 1);
    EXPECT_STREQ(m_screen.m_RowTexts[0].Get(), "R1");
    EXPECT_STREQ(m_screen.m_RowTexts[3].Get(), "R4");
}

// Closed while its quit question is up, the screen takes the question away with its panel: YES and NO are no longer
// offered and the panel plays back out.
TEST_F(ProfileScreen, ClosingWithTheQuestionUpTakesTheQuestionAway)
{
    using P = Halvix_ProfileScreen;
    const char* pcPanel = "PROFILES\\PROFILE_CONFIRM";
    VnTestUiKeyScene scene("PROFILES", {{pcPanel, {"ANIMIN_START", "ANIMIN_END"}}});
    AddProfiles({"Tom"});
    OpenRunning();
    Frame({kEscape});
    Frame({});
    ASSERT_EQ(m_screen.m_iPage, P::PAGE_QUIT);
    VnTestUiKeyScene::FinishAll({pcPanel});
    Frame({});
    ASSERT_TRUE(m_screen.IsSelectable(P::ITEM_YES));
    m_screen.Close();
    EXPECT_EQ(m_screen.GetState(), MENU_CLOSING);
    EXPECT_FALSE(m_screen.IsSelectable(P::ITEM_YES));
    EXPECT_FALSE(m_screen.IsSelectable(P::ITEM_NO));
    EXPECT_FALSE(m_screen.m_bQuestionShown);
    EXPECT_EQ(scene.Range(pcPanel), "ANIMIN_END-ANIMIN_START");
}

// Each panel counts as moving exactly while its animation plays, however many frames that takes: through the list
// coming in, the name page opened and left, and the quit question asked and answered, after every frame.
TEST_F(ProfileScreen, EachPanelCountsAsMovingExactlyWhileItsAnimationPlays)
{
    const char* const apcPanels[3] = {"PROFILES\\PROFILE_SELECT", "PROFILES\\PROFILE_NEW", "PROFILES\\PROFILE_CONFIRM"};
    VnTestUiKeyScene scene("PROFILES", {{apcPanels[0], {"ANIMIN_START", "ANIMIN_END"}},
                                        {apcPanels[1], {"ANIMIN_START", "ANIMIN_END"}},
                                        {apcPanels[2], {"ANIMIN_START", "ANIMIN_END"}}});
    AddProfiles({"Tom"});
    const auto moving = [this] {
        return std::to_string(m_screen.m_bSelectMoving) + std::to_string(m_screen.m_bNameMoving) +
               std::to_string(m_screen.m_bQuestionMoving);
    };
    const auto playing = [&apcPanels] {
        std::string s;
        for (const char* pc : apcPanels) s += VnTestUiKeyScene::Playing(pc) ? '1' : '0';
        return s;
    };
    // Three frames with the panels as they are, then every animation run out and one frame more, in which the next
    // panel (pcNext) may start.
    const auto settle = [&](const char* pcStep, const char* pcMoving, const char* pcNext) {
        for (int i = 0; i < 3; ++i) {
            Frame({});
            EXPECT_EQ(moving(), pcMoving) << pcStep << ", frame " << i;
            EXPECT_EQ(playing(), pcMoving) << pcStep << ", frame " << i;
        }
        VnTestUiKeyScene::FinishAll({apcPanels[0], apcPanels[1], apcPanels[2]});
        Frame({});
        EXPECT_EQ(moving(), pcNext) << pcStep << ", run out";
        EXPECT_EQ(playing(), pcNext) << pcStep << ", run out";
    };
    OpenRunning();
    settle("the list coming in", "100", "000");
    ASSERT_TRUE(m_screen.m_bSelectShown);
    for (uint32_t uiKey : {kDown, kDown, kEnter}) {
        Frame({uiKey});
        Frame({});
    }
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    settle("the list going out for the name page", "100", "010");
    settle("the name panel coming in", "010", "000");
    Frame({kEscape});
    settle("the name panel going out", "010", "100");
    settle("the list coming back", "100", "000");
    Frame({kEscape});
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_QUIT);
    settle("the list going out for the question", "100", "001");
    settle("the question coming in", "001", "000");
}

// The panels take turns: a page waits while another page's panel moves, then brings its own panel in, and takes
// its input (here: a typed letter on the name page) only once that panel stands still.
TEST_F(ProfileScreen, APageWaitsWhileAnotherPanelMovesAndTakesInputOnlyOnceItsOwnPanelStands)
{
    using P = Halvix_ProfileScreen;
    struct Case
    {
        const char* pcName;
        int iPage;
        int bSelectMoving, bNameMoving, bQuestionMoving;
        int bOwnShown; // the page's own panel already in
        int bShownAfter;
        const char* pcTyped;
    };
    const Case cases[] = {
        {"select, the name panel moving", P::PAGE_SELECT, 0, 1, 0, 0, 0, ""},
        {"select, the question moving", P::PAGE_SELECT, 0, 0, 1, 0, 0, ""},
        {"select, nothing moving", P::PAGE_SELECT, 0, 0, 0, 0, 1, ""},
        {"name, the list moving", P::PAGE_NAME, 1, 0, 0, 0, 0, ""},
        {"name, the question moving", P::PAGE_NAME, 0, 0, 1, 0, 0, ""},
        {"name, its panel just brought in", P::PAGE_NAME, 0, 0, 0, 0, 1, ""},
        {"name, its panel still moving", P::PAGE_NAME, 0, 1, 0, 1, 1, ""},
        {"name, its panel standing", P::PAGE_NAME, 0, 0, 0, 1, 1, "a"},
        {"question, the list moving", P::PAGE_QUIT, 1, 0, 0, 0, 0, ""},
        {"question, the name panel moving", P::PAGE_DELETE, 0, 1, 0, 0, 0, ""},
        {"question, nothing moving", P::PAGE_QUIT, 0, 0, 0, 0, 1, ""},
    };
    for (const Case& c : cases) {
        TestProfileScreen screen;
        screen.m_iPage = c.iPage;
        screen.m_bSelectMoving = c.bSelectMoving;
        screen.m_bNameMoving = c.bNameMoving;
        screen.m_bQuestionMoving = c.bQuestionMoving;
        int& rbOwnShown = c.iPage == P::PAGE_SELECT ? screen.m_bSelectShown
                          : c.iPage == P::PAGE_NAME ? screen.m_bNameShown
                                                    : screen.m_bQuestionShown;
        rbOwnShown = c.bOwnShown;
        VnScreenInput input;
        input.m_bKeyboardPresent = true;
        input.m_aucKeyPressed[kA] = input.m_aucKeyHeld[kA] = 1;
        VnAdventureGame_TolvarBase::SetInput(input);
        screen.UpdateRunning();
        EXPECT_EQ(rbOwnShown, c.bShownAfter) << c.pcName;
        EXPECT_EQ(screen.m_TypedName, c.pcTyped) << c.pcName;
    }
}

// A click on a row past the profiles selects nothing, the row just past the last profile (the third of two) too: the
// profile selected before stays selected and no other is played.
TEST_F(ProfileScreen, AClickOnARowPastTheProfilesSelectsNothing)
{
    using P = Halvix_ProfileScreen;
    AddProfiles({"Tom", "Ria"});
    OpenRunning();
    Click(P::ITEM_ROW2);
    ASSERT_EQ(m_screen.m_iSelected, 1);
    for (const int iRow : {P::ITEM_ROW3, P::ITEM_ROW4}) {
        ASSERT_TRUE(m_screen.IsSelectable(iRow)) << iRow;
        Click(iRow);
        EXPECT_EQ(m_screen.m_iSelected, 1) << iRow;
        EXPECT_STREQ(m_screen.m_RowTexts[2].Get(), "") << iRow;
    }
    Click(P::ITEM_SELECT);
    EXPECT_EQ(m_game.GetProfiles().GetCurrentIndex(), 1);
}
