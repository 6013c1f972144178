// Typing a profile's name: the default name replaced, shifts, repeats, keys within one frame, the cursor,
// backspace, spaces and taken names.
#include "tests/game/ui/menus/profile_screen_fixture.h"

TEST_F(ProfileScreen, OpeningWaitsForTheIdleScriptAndWithoutProfilesShowsTheNamePage)
{
    m_iScriptStatus = -1; // no script node yet
    m_screen.Open();
    EXPECT_EQ(m_screen.m_iRequestedFocus, 0);
    m_screen.MarkLoaded();
    for (int i = 0; i < 3; ++i) Frame({});
    EXPECT_EQ(m_screen.GetState(), MENU_OPENING);
    m_iScriptStatus = 1; // busy
    Frame({});
    EXPECT_EQ(m_screen.GetState(), MENU_OPENING);
    EXPECT_TRUE(m_calls.empty());
    m_iScriptStatus = 0;
    Frame({});
    EXPECT_EQ(m_screen.GetState(), MENU_RUNNING);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0], "ExitPellith");
    EXPECT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    EXPECT_EQ(m_screen.m_TypedName, "PLAYER NAME");
    EXPECT_EQ(m_screen.m_bDefaultName, 1);
}

TEST_F(ProfileScreen, TypingReplacesTheDefaultNameShiftsRepeatsAndStopsAtFifteen)
{
    OpenRunning();
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    ASSERT_TRUE(m_screen.m_bNameShown);
    Frame({kA});
    EXPECT_EQ(m_screen.m_TypedName, "a");
    // Held "b": accepted when pressed, then every 10 frames while held.
    Frame({kB});
    for (int i = 0; i < 9; ++i) Frame({}, {kB});
    EXPECT_EQ(m_screen.m_TypedName, "ab");
    Frame({}, {kB});
    EXPECT_EQ(m_screen.m_TypedName, "abb");
    Frame({});
    // Shift with minus is an underscore; Caps Lock counts only while held.
    Frame({kMinus}, {kLeftShift});
    Frame({kMinus});
    Frame({kA}, {kCapsLock});
    Frame({kA});
    EXPECT_EQ(m_screen.m_TypedName, "abb_-Aa");
    // Fifteen characters at most: the sixteenth is ignored.
    for (int i = 0; i < 10; ++i) {
        Frame({kT});
        Frame({});
    }
    EXPECT_EQ(m_screen.m_TypedName, "abb_-Aatttttttt");
    EXPECT_EQ(m_screen.m_TypedName.size(), 15u);
}

// Typed faster than the frames come: every key of a frame is taken in the order it went down, each with its
// own Shift, and Enter ends the frame's keys.
TEST_F(ProfileScreen, KeysTypedWithinOneFrameAreAllTakenInTheirOrder)
{
    OpenRunning();
    ASSERT_TRUE(m_screen.m_bNameShown);
    // "Ann" in one frame: the repeated n counts twice; "a" before "n" though the table lists n later.
    TypedFrame({{kA, true}, {kN, false}, {kN, false}});
    EXPECT_EQ(m_screen.m_TypedName, "Ann");
    // Shift still held at the frame does not reach the presses made without it; a Backspace amid them.
    TypedFrame({{kMinus, true}, {kT, false}, {kBackspace, false}, {kO, false}}, {kLeftShift});
    EXPECT_EQ(m_screen.m_TypedName, "Ann_o");
    // Held after its press: held frames type nothing however many come (at a high frame rate a count of
    // frames repeated an ordinary keystroke); the machine's key repeat types it again, with its own Shift.
    for (int i = 0; i < 30; ++i) TypedFrame({}, {kO});
    EXPECT_EQ(m_screen.m_TypedName, "Ann_o");
    TypedFrame({{kO, true}}, {kO, kLeftShift});
    EXPECT_EQ(m_screen.m_TypedName, "Ann_oO");
    // Past fifteen characters the rest of a frame's keys are dropped; Enter then takes the name as it is.
    TypedFrame({{kT, false},
                {kT, false},
                {kT, false},
                {kT, false},
                {kT, false},
                {kT, false},
                {kT, false},
                {kT, false},
                {kT, false},
                {kT, false}});
    EXPECT_EQ(m_screen.m_TypedName, "Ann_oOttttttttt");
    TypedFrame({{kEnter, false}, {kA, false}});
    EXPECT_EQ(m_screen.m_TypedName, "Ann_oOttttttttt");
    EXPECT_EQ(m_game.GetProfiles().GetCount(), 1);
}

// The name's cursor stands just after the typed name: its group moves to the name's width less 320 layout units
// (the test font's letters are 6 wide), as the name grows and shrinks.
TEST_F(ProfileScreen, TheNameCursorFollowsTheTypedNamesWidth)
{
    VnTestUiKeyScene scene("PROFILES",
                           {{"PROFILES\\NEWPROFILE_STRING", {"KEYFRAME_0"}},
                            {"PROFILES\\CURSOR_POS", {"KEYFRAME_0"}},
                            {"PROFILES\\CURSORGROUP", {"LOOP_START", "LOOP_END"}}},
                           {}, {}, {}, {{"PROFILES\\CURSOR_POS", {"PROFILES\\CURSORGROUP"}}});
    OpenRunning();
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    const auto* pCursor = dynamic_cast<const CGroupObject*>(VnTestUiKeyScene::Entry("PROFILES\\CURSOR_POS"));
    ASSERT_NE(pCursor, nullptr);
    const struct
    {
        std::initializer_list<uint32_t> keys;
        const char* pcName;
        float fX;
    } steps[] = {{{kBackspace}, "", -320.0f},
                 {{kA}, "a", -314.0f},
                 {{kB}, "ab", -308.0f},
                 {{kT}, "abt", -302.0f},
                 {{kBackspace}, "ab", -308.0f}};
    for (const auto& step : steps) {
        Frame(step.keys);
        Frame({});
        ASSERT_EQ(m_screen.m_TypedName, step.pcName);
        EXPECT_FLOAT_EQ(pCursor->m_afTransform[3][0], step.fX) << step.pcName;
    }
}

// The list's rows show the profiles' names in their order, the first four of five.
TEST_F(ProfileScreen, TheRowsShowTheProfilesNamesInOrder)
{
    const char* const apcRows[4] = {"PROFILES\\PROFILE_STRING_01", "PROFILES\\PROFILE_STRING_02",
                                    "PROFILES\\PROFILE_STRING_03", "PROFILES\\PROFILE_STRING_04"};
    std::vector<VnTestUiKeyScene::Element> elements;
    for (const char* pc : apcRows) elements.push_back({pc, {"OFF", "ON"}});
    VnTestUiKeyScene scene("PROFILES", elements);
    AddProfiles({"Tom", "Ria", "Bo", "Al", "Cy"});
    OpenRunning();
    const char* const apcNames[4] = {"Tom", "Ria", "Bo", "Al"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(VnTestUiKeyScene::Text(apcRows[i]), apcNames[i]) << "row " << i + 1;
}

// A key typed that makes no letter (F1 here) is passed over: the keys typed after it in the same frame still count.
TEST_F(ProfileScreen, AKeyThatMakesNoLetterLosesNoneOfTheKeysAfterIt)
{
    constexpr uint32_t kF1 = 58;
    OpenRunning();
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    TypedFrame({{kA, false}, {kF1, false}, {kB, false}, {kF1, false}, {kT, true}});
    EXPECT_EQ(m_screen.m_TypedName, "abT");
}

TEST_F(ProfileScreen, BackspaceFirstEmptiesTheDefaultNameAndTakesAwayOk)
{
    OpenRunning();
    EXPECT_TRUE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_NAME_OK)); // the default name is valid
    Frame({kBackspace});
    EXPECT_EQ(m_screen.m_TypedName, "");
    EXPECT_FALSE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_NAME_OK));
    // Enter is then ignored.
    Frame({kEnter});
    EXPECT_EQ(m_game.GetProfiles().GetCount(), 0);
    EXPECT_EQ(m_screen.GetState(), MENU_RUNNING);
}

// A name of spaces only would be listed as an empty row: OK goes away and Enter creates nothing until a letter
// comes; the spaces then stay part of the name.
TEST_F(ProfileScreen, SpacesAloneAreNoNameAndOkWaitsForALetter)
{
    constexpr uint32_t kSpace = 44;
    OpenRunning();
    for (int i = 0; i < 3; ++i) {
        Frame({kSpace});
        Frame({});
    }
    EXPECT_EQ(m_screen.m_TypedName, "   ");
    EXPECT_FALSE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_NAME_OK));
    Frame({kEnter});
    EXPECT_EQ(m_game.GetProfiles().GetCount(), 0);
    EXPECT_EQ(m_screen.GetState(), MENU_RUNNING);
    Frame({});
    Frame({kA});
    EXPECT_EQ(m_screen.m_TypedName, "   a");
    EXPECT_TRUE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_NAME_OK));
    Frame({});
    Frame({kEnter});
    EXPECT_EQ(m_game.GetProfiles().GetCount(), 1);
    EXPECT_EQ(m_screen.GetState(), MENU_CLOSING);
}

TEST_F(ProfileScreen, ATakenNameShowsTheWarningAndEnterInTheNextFrameCreatesNothing)
{
    AddProfiles({"Ab"});
    OpenRunning();
    m_screen.OnButton(Halvix_ProfileScreen::ITEM_CREATE);
    Frame({});
    Frame({});
    Frame({kA}, {kLeftShift});
    Frame({});
    Frame({kB});
    // The name became taken this frame: OK stays until the next frame.
    EXPECT_EQ(m_screen.m_bNameTaken, 1);
    EXPECT_TRUE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_NAME_OK));
    Frame({kEnter});
    EXPECT_EQ(m_game.GetProfiles().GetCount(), 1);
    EXPECT_EQ(m_screen.GetState(), MENU_RUNNING);
    EXPECT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    EXPECT_FALSE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_NAME_OK));
    // Deleting the last letter frees the name again.
    Frame({kBackspace});
    Frame({});
    EXPECT_EQ(m_screen.m_bNameTaken, 0);
    EXPECT_TRUE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_NAME_OK));
}

TEST_F(ProfileScreen, DeletingIsOfferedFromTheOptionsOnlyAndTheLastDeletionLeadsToTheNamePage)
{
    AddProfiles({"Tom", "Ria"});
    m_game.GetProfiles().SetCurrentIndex(0);
    OpenRunning();
    Click(Halvix_ProfileScreen::ITEM_ROW2);
    Frame({});
    EXPECT_FALSE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_DELETE)); // not at start-up
    m_screen.SetFromOptions(true);
    Frame({});
    EXPECT_TRUE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_DELETE));
    Click(Halvix_ProfileScreen::ITEM_ROW1); // the current profile cannot be deleted
    Frame({});
    EXPECT_FALSE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_DELETE));
    Click(Halvix_ProfileScreen::ITEM_ROW2);
    Frame({});
    Click(Halvix_ProfileScreen::ITEM_DELETE);
    EXPECT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_DELETE);
    EXPECT_STREQ(m_screen.m_QuestionText.Get(), "\nRia?"); // no package: the question's own text is empty
    Frame({});
    Click(Halvix_ProfileScreen::ITEM_YES);
    EXPECT_EQ(m_game.GetProfiles().GetCount(), 1);
    EXPECT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_SELECT);
    // Once no profile is current, the last one can go too: then only the name page is left.
    m_game.GetProfiles().SetCurrentIndex(-1);
    Frame({});
    Frame({});
    Click(Halvix_ProfileScreen::ITEM_ROW1);
    Frame({});
    Click(Halvix_ProfileScreen::ITEM_DELETE);
    Frame({});
    Click(Halvix_ProfileScreen::ITEM_YES);
    EXPECT_EQ(m_game.GetProfiles().GetCount(), 0);
    EXPECT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
}

// The name page's panel plays in each time the page is opened and back out each time it is left, not only the first
// time.
TEST_F(ProfileScreen, TheNamePanelPlaysInAndOutEachTimeThePageOpensAndCloses)
{
    const char* pcPanel = "PROFILES\\PROFILE_NEW";
    VnTestUiKeyScene scene("PROFILES", {{pcPanel, {"ANIMIN_START", "ANIMIN_END"}}});
    AddProfiles({"Tom"});
    OpenRunning();
    for (int iTime = 1; iTime <= 2; ++iTime) {
        SCOPED_TRACE(iTime);
        for (uint32_t uiKey : {kDown, kDown, kEnter}) {
            Frame({uiKey});
            Frame({});
        }
        ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
        EXPECT_EQ(scene.Range(pcPanel), "ANIMIN_START-ANIMIN_END");
        VnTestUiKeyScene::FinishAll({pcPanel});
        Frame({});
        Frame({kEscape});
        Frame({});
        ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_SELECT);
        EXPECT_EQ(scene.Range(pcPanel), "ANIMIN_END-ANIMIN_START");
        VnTestUiKeyScene::FinishAll({pcPanel});
        Frame({});
    }
}

// Each letter typed and each letter taken away asks for the typing sound (bank entry 9) once; a letter past the
// name's fifteen, and Backspace on an empty name, ask for nothing.
TEST_F(ProfileScreen, EachLetterTypedOrTakenAwaySoundsOnce)
{
    OpenRunning();
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    const struct
    {
        const char* pcName;
        std::string start;
        uint32_t uiKey;
        int iAsked;
    } cases[] = {{"a letter", "Tom", kA, 1},
                 {"backspace", "Tom", kBackspace, 1},
                 {"a sixteenth letter", std::string(15, 'a'), kB, 0},
                 {"backspace on nothing", "", kBackspace, 0}};
    for (const auto& c : cases) {
        m_screen.m_TypedName = c.start;
        m_screen.m_bDefaultName = 0;
        const int iBefore = m_screen.GetSoundsAsked();
        TypedFrame({{c.uiKey, false}});
        EXPECT_EQ(m_screen.GetSoundsAsked() - iBefore, c.iAsked) << c.pcName;
        if (c.iAsked) {
            EXPECT_EQ(m_screen.GetLastSoundAsked(), 9) << c.pcName;
            EXPECT_TRUE(m_screen.GetLastSoundOverlaps()) << c.pcName;
        }
    }
}

// The name page's two buttons stand lit while they can be pressed (OK with the default name, Back with a profile to
// go back to) and go out with the page.
TEST_F(ProfileScreen, TheNamePagesButtonsStandLitWhileTheyCanBePressedAndGoOutWithThePage)
{
    const char *pcOk = "PROFILES\\NP_BTN02_STATE", *pcBack = "PROFILES\\NP_BTN01_STATE";
    VnTestUiKeyScene scene("PROFILES", {{pcOk, {"OFF", "ON"}}, {pcBack, {"OFF", "ON"}}});
    AddProfiles({"Tom"});
    OpenRunning();
    for (uint32_t uiKey : {kDown, kDown, kEnter}) {
        Frame({uiKey});
        Frame({});
    }
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    EXPECT_EQ(scene.Range(pcOk), "ON-ON");
    EXPECT_EQ(scene.Range(pcBack), "ON-ON");
    Frame({kEscape});
    Frame({});
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_SELECT);
    EXPECT_EQ(scene.Range(pcOk), "OFF-OFF");
    EXPECT_EQ(scene.Range(pcBack), "OFF-OFF");
}

// The name field shows what was typed; the row's marker goes away with the list when the name page comes.
TEST_F(ProfileScreen, TheNameFieldShowsTheTypedNameAndTheRowsMarkerGoesWithTheList)
{
    const char *pcField = "PROFILES\\NEWPROFILE_STRING", *pcMarker = "PROFILES\\HILITE_POS";
    VnTestUiKeyScene scene("PROFILES", {{pcField, {"ON"}}, {pcMarker, {"OFF", "ON"}}});
    AddProfiles({"Tom"});
    OpenRunning();
    Frame({kEnter}); // the first row, its profile selected
    ASSERT_EQ(m_screen.m_iSelected, 0);
    ToolShowByHash(TolvarHash(pcMarker), false); // the marker up on the row
    m_screen.OnButton(Halvix_ProfileScreen::ITEM_CREATE);
    Frame({});
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcMarker)->m_bShown);
    Frame({kA});
    Frame({});
    Frame({kB});
    Frame({});
    ASSERT_EQ(m_screen.m_TypedName, "ab");
    EXPECT_EQ(VnTestUiKeyScene::Text(pcField), "ab");
}

// The delete question says the warning, what is about to happen and its question with the chosen profile's name, each
// where the player reads it: for the first and the last of three profiles. NO keeps every profile.
TEST_F(ProfileScreen, TheDeleteQuestionNamesTheChosenProfile)
{
    using P = Halvix_ProfileScreen;
    VnTestUiKeyScene scene(
        "PROFILES",
        {{"PROFILES\\PC_HEADER", {"SHOWN"}}, {"PROFILES\\PC_DESC", {"SHOWN"}}, {"PROFILES\\PC_STRING", {"SHOWN"}}},
        {{"WARNING", "Careful"}, {"ABOUTTODELETE", "Deleting"}, {"ARE_YOU_SURE_DELETE", "Sure"}});
    AddProfiles({"Tom", "Ria", "Bo"});
    m_game.GetProfiles().SetCurrentIndex(1);
    m_screen.SetFromOptions(true);
    OpenRunning();
    const struct
    {
        int iRow;
        const char* pcAsked;
    } rows[] = {{P::ITEM_ROW1, "Sure\nTom?"}, {P::ITEM_ROW3, "Sure\nBo?"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pcAsked);
        Click(row.iRow);
        Frame({});
        Click(P::ITEM_DELETE);
        ASSERT_EQ(m_screen.m_iPage, P::PAGE_DELETE);
        EXPECT_EQ(VnTestUiKeyScene::Text("PROFILES\\PC_HEADER"), "Careful");
        EXPECT_EQ(VnTestUiKeyScene::Text("PROFILES\\PC_DESC"), "Deleting");
        EXPECT_EQ(VnTestUiKeyScene::Text("PROFILES\\PC_STRING"), row.pcAsked);
        Frame({});
        Click(P::ITEM_NO);
        EXPECT_EQ(m_screen.m_iPage, P::PAGE_SELECT);
        Frame({});
    }
    EXPECT_EQ(m_game.GetProfiles().GetCount(), 3);
}
