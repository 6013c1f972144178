// The controls and their boxes on the option screens: the sensitivity bar, the boxes' values, opening and
// closing, the keyboard's and the pad's steps in open lists and over bars.
#include "tests/game/ui/menus/option_screens_fixture.h"

TEST_F(OptionScreens, TheSensitivityBarStaysWithinItsSixSteps)
{
    using C = Halvix_ControlScreen;
    m_game.GetOptions().SetMouseSensitivity(0);
    Loaded<C> screen;
    OpenRunning(screen);
    EXPECT_FALSE(screen.IsSelectable(C::ARROW_LEFT));
    EXPECT_TRUE(screen.IsSelectable(C::ARROW_RIGHT));
    Click(screen, C::SEGMENT_1);
    EXPECT_EQ(screen.m_uiSensitivity, 1u);
    EXPECT_EQ(m_game.GetOptions().GetMouseSensitivity(), 1);
    EXPECT_TRUE(screen.IsSelectable(C::ARROW_LEFT));
    Click(screen, C::SEGMENT_1 + 4);
    EXPECT_EQ(m_game.GetOptions().GetMouseSensitivity(), 5);
    EXPECT_FALSE(screen.IsSelectable(C::ARROW_RIGHT));
    Click(screen, C::ARROW_LEFT);
    EXPECT_EQ(m_game.GetOptions().GetMouseSensitivity(), 4);
    // Box 1's list covers the arrows while it is open; closing it at 0 keeps the left one away.
    screen.SetSensitivity(0);
    Click(screen, C::BOX_INVERT_X);
    EXPECT_EQ(screen.m_iOpenDropdown, 1);
    EXPECT_FALSE(screen.IsSelectable(C::ARROW_RIGHT));
    Click(screen, C::ITEM_INVERT_X_ON);
    EXPECT_EQ(screen.m_iOpenDropdown, -1);
    EXPECT_EQ(m_game.GetOptions().GetInvertMouseX(), 1);
    EXPECT_FALSE(screen.IsSelectable(C::ARROW_LEFT));
    EXPECT_TRUE(screen.IsSelectable(C::ARROW_RIGHT));
}

// Each box shows its own value: the Y row the vertical invert, the X row the horizontal one, the third the tutorials,
// as the screen opens and after each choice.
TEST_F(OptionScreens, EachControlsBoxShowsItsOwnValue)
{
    using C = Halvix_ControlScreen;
    VnTestUiTextScene scene("CONTROLS",
                            {"CONTROLS\\DD_STRING_OPT01", "CONTROLS\\DD_STRING_OPT02", "CONTROLS\\DD_STRING_OPT04"},
                            {{"ON", "On"}, {"OFF", "Off"}});
    const auto shown = [] {
        return VnTestUiTextScene::Text("CONTROLS\\DD_STRING_OPT01") + "/" +
               VnTestUiTextScene::Text("CONTROLS\\DD_STRING_OPT02") + "/" +
               VnTestUiTextScene::Text("CONTROLS\\DD_STRING_OPT04");
    };
    m_game.GetOptions().SetInvertMouseX(1);
    m_game.GetOptions().SetInvertMouseY(0);
    m_overlays.SetTutorialsOn(false);
    Loaded<C> screen;
    OpenRunning(screen);
    EXPECT_EQ(shown(), "Off/On/Off");
    screen.SetInvertX(0);
    EXPECT_EQ(shown(), "Off/Off/Off");
    screen.SetInvertY(1);
    EXPECT_EQ(shown(), "On/Off/Off");
    screen.SetTutorials(1);
    EXPECT_EQ(shown(), "On/Off/On");
}

TEST_F(OptionScreens, OpeningABoxClosesTheOtherAndBackClosesBoth)
{
    using C = Halvix_ControlScreen;
    Loaded<C> screen;
    OpenRunning(screen);
    Click(screen, C::BOX_INVERT_Y);
    EXPECT_TRUE(screen.IsSelectable(C::ITEM_INVERT_Y_ON));
    Click(screen, C::BOX_TUTORIALS);
    EXPECT_EQ(screen.m_iOpenDropdown, 2);
    EXPECT_FALSE(screen.IsSelectable(C::ITEM_INVERT_Y_ON));
    EXPECT_TRUE(screen.IsSelectable(C::BOX_INVERT_Y));
    Click(screen, C::ITEM_TUTORIALS_OFF);
    EXPECT_FALSE(m_overlays.AreTutorialsOn());
    EXPECT_EQ(m_game.GetOptions().GetTutorialsOn(), 0);
    Click(screen, C::BOX_INVERT_Y);
    Click(screen, C::ITEM_BACK);
    EXPECT_EQ(screen.m_iOpenDropdown, -1);
    EXPECT_EQ(screen.m_iNextMenu, 6);
}

// With the keyboard alone: Enter on a box opens its list with the row of the value in use focused, Up and Enter
// choose the row above, and the box has the focus again. (The open list once left the focus nowhere: Up stepped
// from the end, to Back, and Enter left the screen.)
// A quick second tap of an arrow steps at once; a held pad direction waits its repeat delay.
TEST_F(OptionScreens, EachArrowTapStepsAndAHeldPadDirectionRepeatsAfterItsDelay)
{
    using C = Halvix_ControlScreen;
    Loaded<C> screen;
    OpenRunning(screen);
    VnScreenInput down;
    down.m_bKeyboardPresent = true;
    down.m_aucKeyPressed[kKeyDown] = down.m_aucKeyHeld[kKeyDown] = 1;
    VnScreenInput idle;
    idle.m_bKeyboardPresent = true;
    Frame(screen, down);
    ASSERT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_Y);
    Frame(screen, idle);
    Frame(screen, down);
    EXPECT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_X) << "the second tap, two frames after the first";

    Loaded<C> padScreen;
    OpenRunning(padScreen);
    VnScreenInput pad;
    pad.m_bPadPresent = true;
    pad.m_uiPadHeld = VN_SCREEN_PAD_DOWN;
    Frame(padScreen, pad);
    ASSERT_EQ(padScreen.m_iRequestedFocus, C::BOX_INVERT_Y);
    // Held: the next step comes after the delay, not before.
    for (int i = 1; i < Halvix_OptionScreen::NAV_REPEAT_FRAMES; ++i) Frame(padScreen, pad);
    EXPECT_EQ(padScreen.m_iRequestedFocus, C::BOX_INVERT_Y);
    Frame(padScreen, pad);
    EXPECT_EQ(padScreen.m_iRequestedFocus, C::BOX_INVERT_X);
}

TEST_F(OptionScreens, TheKeyboardChoosesInAnOpenListAndComesBackToItsBox)
{
    using C = Halvix_ControlScreen;
    {
        Loaded<C> screen;
        OpenRunning(screen);
        Key(screen, kKeyDown);
        ASSERT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_Y);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.m_iOpenDropdown, 0);
        EXPECT_EQ(screen.m_iRequestedFocus, C::ITEM_INVERT_Y_OFF);
        Key(screen, kKeyUp);
        EXPECT_EQ(screen.m_iRequestedFocus, C::ITEM_INVERT_Y_ON);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.GetState(), MENU_RUNNING);
        EXPECT_EQ(m_game.GetOptions().GetInvertMouseY(), 1);
        EXPECT_EQ(screen.m_iOpenDropdown, -1);
        EXPECT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_Y);
        // Down from the box: the next box, not the top of the screen.
        Key(screen, kKeyDown);
        EXPECT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_X);
    }
    using D = Halvix_DisplayScreen;
    {
        Loaded<D> screen;
        screen.SetModes({{1280, 720}, {1600, 900}}, 1);
        OpenRunning(screen);
        Key(screen, kKeyDown);
        ASSERT_EQ(screen.m_iRequestedFocus, D::BOX_RESOLUTION);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.m_iRequestedFocus, D::ROW_1 + 1);
        Key(screen, kKeyUp);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.GetState(), MENU_RUNNING);
        EXPECT_EQ(screen.m_iResolution, 0);
        EXPECT_EQ(screen.m_iRequestedFocus, D::BOX_RESOLUTION);
        Key(screen, kKeyDown);
        ASSERT_EQ(screen.m_iRequestedFocus, D::BOX_QUALITY);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.m_iRequestedFocus, D::QUALITY_LOW + static_cast<int>(screen.m_uiQuality));
    }
    using A = Halvix_AudioScreen;
    {
        Loaded<A> screen;
        OpenRunning(screen);
        screen.SetSubtitles(1);
        screen.OnButton(A::BOX_SUBTITLES);
        EXPECT_EQ(screen.m_iRequestedFocus, A::ITEM_SUBTITLES_ON);
        Frame(screen);
        Key(screen, kKeyDown);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.GetState(), MENU_RUNNING);
        EXPECT_EQ(screen.m_bSubtitlesOn, 0);
        EXPECT_EQ(screen.m_iRequestedFocus, A::BOX_SUBTITLES);
    }
}

// Each row of each of the controls screen's lists, chosen, sets its own value, closes the list and gives the focus
// back to the list's box.
TEST_F(OptionScreens, EachControlsRowChosenSetsItsValueAndGivesTheFocusBackToItsBox)
{
    using C = Halvix_ControlScreen;
    const struct
    {
        int iBox, iRow;
        int C::*pValue;
        int iValue;
    } rows[] = {{C::BOX_INVERT_Y, C::ITEM_INVERT_Y_ON, &C::m_bInvertY, 1},
                {C::BOX_INVERT_Y, C::ITEM_INVERT_Y_OFF, &C::m_bInvertY, 0},
                {C::BOX_INVERT_X, C::ITEM_INVERT_X_ON, &C::m_bInvertX, 1},
                {C::BOX_INVERT_X, C::ITEM_INVERT_X_OFF, &C::m_bInvertX, 0},
                {C::BOX_TUTORIALS, C::ITEM_TUTORIALS_ON, &C::m_bShowTutorials, 1},
                {C::BOX_TUTORIALS, C::ITEM_TUTORIALS_OFF, &C::m_bShowTutorials, 0}};
    for (const auto& row : rows) {
        Loaded<C> screen;
        OpenRunning(screen);
        screen.*row.pValue = 1 - row.iValue;
        screen.OnButton(row.iBox);
        ASSERT_NE(screen.m_iOpenDropdown, -1) << row.iRow;
        screen.OnButton(row.iRow);
        EXPECT_EQ(screen.*row.pValue, row.iValue) << row.iRow;
        EXPECT_EQ(screen.m_iOpenDropdown, -1) << row.iRow;
        EXPECT_EQ(screen.m_iRequestedFocus, row.iBox) << row.iRow;
        EXPECT_EQ(screen.GetState(), MENU_RUNNING) << row.iRow;
    }
}

// While a dropdown's list is open, Up and Down stay among its rows (and the arrows that scroll it): at either end
// the focus stays put instead of stepping out onto the entry below or above, which left the list open under it.
TEST_F(OptionScreens, TheArrowsStayInAnOpenListAtBothEnds)
{
    using C = Halvix_ControlScreen;
    using A = Halvix_AudioScreen;
    using D = Halvix_DisplayScreen;
    const struct
    {
        int iScreen; // 0 controls, 1 audio, 2 display
        int iBox;    // the box's control, opened by Enter on it
        int iOpenedOn;
        uint32_t uiKey;
        int iExpected;
    } table[] = {
        // Invert vertical: OFF is its last row; below it the invert-horizontal box.
        {0, C::BOX_INVERT_Y, C::ITEM_INVERT_Y_OFF, kKeyDown, C::ITEM_INVERT_Y_OFF},
        {0, C::BOX_INVERT_Y, C::ITEM_INVERT_Y_OFF, kKeyUp, C::ITEM_INVERT_Y_ON},
        // Invert horizontal, with the value ON: its first row; above it the invert-vertical box.
        {0, C::BOX_INVERT_X, C::ITEM_INVERT_X_ON, kKeyUp, C::ITEM_INVERT_X_ON},
        // Tutorials (ON by default): Down to OFF, never past it to Back.
        {0, C::BOX_TUTORIALS, C::ITEM_TUTORIALS_ON, kKeyDown, C::ITEM_TUTORIALS_OFF},
        // Subtitles off: the last row; Back lies below.
        {1, A::BOX_SUBTITLES, A::ITEM_SUBTITLES_OFF, kKeyDown, A::ITEM_SUBTITLES_OFF},
        // Two modes, the second in use: its row is the list's last; the quality box lies below.
        {2, D::BOX_RESOLUTION, D::ROW_1 + 1, kKeyDown, D::ROW_1 + 1},
        // Quality at Very high: the last of the four rows; Default lies below.
        {2, D::BOX_QUALITY, D::QUALITY_LOW + 3, kKeyDown, D::QUALITY_LOW + 3},
    };
    for (const auto& row : table) {
        std::unique_ptr<Halvix_OptionScreen> pScreen;
        if (row.iScreen == 0) {
            auto p = std::make_unique<Loaded<C>>();
            m_game.GetOptions().SetInvertMouseX(1);
            OpenRunning(*p);
            pScreen = std::move(p);
        } else if (row.iScreen == 1) {
            auto p = std::make_unique<Loaded<A>>();
            OpenRunning(*p);
            p->SetSubtitles(0);
            pScreen = std::move(p);
        } else {
            auto p = std::make_unique<Loaded<D>>();
            p->SetModes({{1280, 720}, {1600, 900}}, 1);
            OpenRunning(*p);
            p->SetQuality(3);
            pScreen = std::move(p);
        }
        Halvix_OptionScreen& screen = *pScreen;
        screen.m_iRequestedFocus = row.iBox;
        Frame(screen);
        Key(screen, kKeyEnter);
        ASSERT_EQ(screen.m_iRequestedFocus, row.iOpenedOn) << row.iBox;
        Key(screen, row.uiKey);
        EXPECT_EQ(screen.m_iRequestedFocus, row.iExpected) << row.iBox << " " << row.uiKey;
        Key(screen, row.uiKey);
        EXPECT_EQ(screen.m_iRequestedFocus, row.iExpected) << "a second press at the end, box " << row.iBox;
        EXPECT_EQ(screen.GetState(), MENU_RUNNING);
    }
}

// A settings bar's segments show no highlight, so the keyboard's steps pass over them: from the box above a bar
// the next stop is the bar's left arrow, then its right arrow, then the entry below. Enter on an arrow steps the
// value (0.4 + 0.2 = 0.6; sensitivity 2 - 1 = 1).
TEST_F(OptionScreens, TheKeyboardStepsOverTheBarsSegmentsToTheirArrows)
{
    using C = Halvix_ControlScreen;
    {
        Loaded<C> screen;
        m_game.GetOptions().SetMouseSensitivity(2);
        OpenRunning(screen);
        ExpectStops(screen, kKeyDown,
                    {C::BOX_INVERT_Y, C::BOX_INVERT_X, C::ARROW_LEFT, C::ARROW_RIGHT, C::BOX_TUTORIALS, C::ITEM_BACK,
                     C::ITEM_BACK});
        ExpectStops(screen, kKeyUp, {C::BOX_TUTORIALS, C::ARROW_RIGHT, C::ARROW_LEFT});
        Key(screen, kKeyEnter);
        EXPECT_EQ(m_game.GetOptions().GetMouseSensitivity(), 1);
        // At 0 the left arrow goes: Down from the box above lands on the right arrow.
        screen.SetSensitivity(0);
        screen.m_iRequestedFocus = C::BOX_INVERT_X;
        Key(screen, kKeyDown);
        EXPECT_EQ(screen.m_iRequestedFocus, C::ARROW_RIGHT);
    }
    using A = Halvix_AudioScreen;
    {
        Loaded<A> screen;
        OpenRunning(screen);
        screen.SetMusic(0.4f);
        screen.SetSfx(0.4f);
        screen.SetVoice(1.0f); // its right arrow goes
        Frame(screen);
        ExpectStops(
            screen, kKeyDown,
            {A::MUSIC_LEFT, A::MUSIC_RIGHT, A::SFX_LEFT, A::SFX_RIGHT, A::VOICE_LEFT, A::BOX_SUBTITLES, A::ITEM_BACK});
        ExpectStops(screen, kKeyUp, {A::BOX_SUBTITLES, A::VOICE_LEFT, A::SFX_RIGHT});
        Key(screen, kKeyEnter);
        EXPECT_NEAR(screen.GetVolume(A::BAR_SFX), 0.6f, 1e-6f);
    }
}

TEST_F(OptionScreens, AnotherBoxOpenedOverTheArrowsListGivesBackOnlyTheArrowsThatCanStep)
{
    using C = Halvix_ControlScreen;
    // Box 1's list covers the arrows; opening the tutorials box closes it, and the arrows come back as the bar allows.
    const struct
    {
        int iSensitivity;
        bool bLeft, bRight;
    } cases[] = {{0, false, true}, {3, true, true}, {5, true, false}};
    for (const auto& c : cases) {
        m_game.GetOptions().SetMouseSensitivity(c.iSensitivity);
        Loaded<C> screen;
        OpenRunning(screen);
        Click(screen, C::BOX_INVERT_X);
        ASSERT_EQ(screen.m_iOpenDropdown, 1);
        ASSERT_FALSE(screen.IsSelectable(C::ARROW_LEFT));
        Click(screen, C::BOX_TUTORIALS);
        ASSERT_EQ(screen.m_iOpenDropdown, 2);
        EXPECT_EQ(screen.IsSelectable(C::ARROW_LEFT), c.bLeft) << c.iSensitivity;
        EXPECT_EQ(screen.IsSelectable(C::ARROW_RIGHT), c.bRight) << c.iSensitivity;
    }
}

// Where the controls screen answers the mouse (layout units, 1280 x 720): each control's rectangle just inside its
// corners and edges, and the gaps between them, with the lists closed and the sensitivity in mid-bar.
TEST_F(OptionScreens, TheControlsScreenAnswersTheMouseWithinEachControlsRectangleOnly)
{
    using C = Halvix_ControlScreen;
    m_game.GetOptions().SetMouseSensitivity(2);
    Loaded<C> screen;
    OpenRunning(screen);
    const struct
    {
        float fX, fY;
        int iPicked;
    } rows[] = {
        {442.2f, 303.4f, C::BOX_INVERT_Y},  // 549 +- 107, 316.7 +- 13.5: top left
        {655.8f, 330.0f, C::BOX_INVERT_Y},  // bottom right
        {549.0f, 335.0f, -1},               // between the two boxes
        {655.8f, 367.8f, C::BOX_INVERT_X},  // 549 +- 107, 354.5 +- 13.5
        {439.3f, 381.9f, C::ARROW_LEFT},    // 446.6 +- 7.5, 391.7 +- 10
        {446.6f, 380.0f, -1},               // just above the left arrow
        {457.5f, 391.7f, -1},               // between the left arrow and the first segment
        {461.1f, 384.4f, C::SEGMENT_1},     // 478.9 +- 18, 391.7 +- 7.5
        {505.0f, 399.0f, C::SEGMENT_1 + 1}, // 514.9 +- 18
        {640.7f, 391.7f, C::SEGMENT_1 + 4}, // 622.9 +- 18
        {642.2f, 391.7f, -1},               // between the last segment and the right arrow
        {643.8f, 381.9f, C::ARROW_RIGHT},   // 651.1 +- 7.5, 391.7 +- 10
        {658.4f, 401.5f, C::ARROW_RIGHT},
        {660.0f, 391.7f, -1},
        {549.0f, 440.0f, C::BOX_TUTORIALS}, // 549 +- 107, 426.7 +- 13.5
        {194.6f, 508.8f, C::ITEM_BACK},     // 221.9 +- 27.5, 498 +- 11
        {251.0f, 498.0f, -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(screen.PickAt(row.fX / 1.28f, row.fY / 0.72f), row.iPicked) << row.fX << ", " << row.fY;
}

// The display screen's third bar (0 to 5): its left arrow only above 0, its right one only below 5.
TEST_F(OptionScreens, TheDisplayScreensThirdBarOffersOnlyTheArrowsThatCanStep)
{
    using D = Halvix_DisplayScreen;
    Loaded<D> screen;
    screen.SetModes({{1280, 720}}, 0);
    OpenRunning(screen);
    const struct
    {
        int iValue;
        bool bLeft, bRight;
    } rows[] = {{0, false, true}, {1, true, true},  {4, true, true},
                {5, true, false}, {9, true, false}, {-3, false, true}};
    for (const auto& row : rows) {
        screen.SetBar3(row.iValue);
        EXPECT_EQ(screen.IsSelectable(14), row.bLeft) << row.iValue;
        EXPECT_EQ(screen.IsSelectable(20), row.bRight) << row.iValue;
    }
}

// The display screen's resolution and quality boxes (the two a player opens) each offer the four rows of their list
// while it is open and none of them once a row is chosen and the list closes.
TEST_F(OptionScreens, AClosedDisplayBoxOffersNoneOfItsRows)
{
    using D = Halvix_DisplayScreen;
    const struct
    {
        int iBox;
        int iFirstRow;
    } boxes[] = {{D::BOX_RESOLUTION, D::ROW_1}, {D::BOX_QUALITY, D::QUALITY_LOW}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.iBox);
        Loaded<D> screen;
        screen.SetModes({{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}}, 0);
        OpenRunning(screen);
        Click(screen, box.iBox);
        ASSERT_NE(screen.m_iOpenDropdown, -1);
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(screen.IsSelectable(box.iFirstRow + r)) << "row " << r;
        Click(screen, box.iFirstRow + 1);
        ASSERT_EQ(screen.m_iOpenDropdown, -1);
        for (int r = 0; r < 4; ++r) EXPECT_FALSE(screen.IsSelectable(box.iFirstRow + r)) << "row " << r;
        EXPECT_TRUE(screen.IsSelectable(box.iBox));
    }
}

// Every box of the display screen, the two spare rows' boxes too, offers only its own four rows while open and shuts
// the boxes below it (its list lies over them); closing gives back exactly the controls offered before it opened.
TEST_F(OptionScreens, EachDisplayBoxOffersItsOwnRowsAndClosesBackToTheScreenAsItWas)
{
    using D = Halvix_DisplayScreen;
    Loaded<D> screen;
    screen.SetModes({{1280, 720}}, 0);
    OpenRunning(screen);
    // Controls 21 to 41: each box, its two arrows and its four rows (quality 21-27, row 5 28-34, row 6 35-41).
    const auto offered = [&screen](int iFirst, int iLast) {
        std::string s;
        for (int i = iFirst; i <= iLast; ++i) s += screen.IsSelectable(i) ? '1' : '0';
        return s;
    };
    const std::string before = offered(0, D::CONTROL_COUNT - 1);
    // There are four boxes, 0 to 3: any other is refused.
    for (const int iBox : {-1, 4}) {
        screen.OpenDropdown(iBox);
        EXPECT_EQ(screen.m_iOpenDropdown, -1) << iBox;
        EXPECT_EQ(offered(0, D::CONTROL_COUNT - 1), before) << iBox;
    }
    ASSERT_EQ(offered(21, 41), "1000000"
                               "1000000"
                               "1000000");
    const struct
    {
        int iBox;
        const char* pcOpen;
    } boxes[] = {{1, "0001111"
                     "0000000"
                     "0000000"},
                 {2, "1000000"
                     "0001111"
                     "0000000"},
                 {3, "1000000"
                     "1000000"
                     "0001111"}};
    for (const auto& box : boxes) {
        screen.OpenDropdown(box.iBox);
        EXPECT_EQ(offered(21, 41), box.pcOpen) << "box " << box.iBox;
        screen.CloseDropdown();
        EXPECT_EQ(screen.m_iOpenDropdown, -1);
        EXPECT_EQ(offered(0, D::CONTROL_COUNT - 1), before) << "box " << box.iBox << " closed";
    }
}

// The audio screen opens with the subtitles' box showing the setting in use, "On" or "Off", and a choice shows at once.
TEST_F(OptionScreens, TheSubtitlesBoxShowsTheSettingInUseAsTheScreenOpens)
{
    using A = Halvix_AudioScreen;
    VnTestUiTextScene scene("AUDIO", {"AUDIO\\DD_STRING_OPT04"}, {{"ON", "On"}, {"OFF", "Off"}});
    const int iKept = VnSubtitleOptions::GetSubtitleType();
    for (const int iType : {1, 0}) {
        VnSubtitleOptions::SetSubtitleType(iType);
        Loaded<A> screen;
        OpenRunning(screen);
        EXPECT_EQ(VnTestUiTextScene::Text("AUDIO\\DD_STRING_OPT04"), iType ? "On" : "Off") << iType;
        screen.SetSubtitles(!iType);
        EXPECT_EQ(VnTestUiTextScene::Text("AUDIO\\DD_STRING_OPT04"), iType ? "Off" : "On") << iType;
    }
    VnSubtitleOptions::SetSubtitleType(iKept);
}

// With a pad, an arrow that goes away under the focus (the sensitivity stepped down to 0 by the select button on the
// left arrow) leaves no focus behind: the next Down starts again from the first entry, not from the arrow.
TEST_F(OptionScreens, AnArrowThatGoesUnderThePadsFocusLeavesNoFocus)
{
    using C = Halvix_ControlScreen;
    // One frame of the pad holding or pressing, then the frames until it steps again.
    const auto pad = [](VnAdventureGame_MenuBase& screen, uint32_t uiHeld, uint32_t uiPressed) {
        VnScreenInput input;
        input.m_bPadPresent = true;
        input.m_uiPadHeld = uiHeld;
        input.m_uiPadPressed = uiPressed;
        Frame(screen, input);
        VnScreenInput idle;
        idle.m_bPadPresent = true;
        for (int i = 0; i < Halvix_OptionScreen::NAV_REPEAT_FRAMES; ++i) Frame(screen, idle);
    };
    m_game.GetOptions().SetMouseSensitivity(1);
    Loaded<C> screen;
    OpenRunning(screen);
    for (int i = 0; i < 3; ++i) pad(screen, VN_SCREEN_PAD_DOWN, 0);
    ASSERT_FALSE(VnAdventureGame_TolvarBase::IsMouseMode());
    ASSERT_EQ(screen.m_iRequestedFocus, C::ARROW_LEFT);
    pad(screen, VN_SCREEN_BUTTON_SELECT, VN_SCREEN_BUTTON_SELECT);
    EXPECT_EQ(m_game.GetOptions().GetMouseSensitivity(), 0);
    EXPECT_FALSE(screen.IsSelectable(C::ARROW_LEFT));
    EXPECT_EQ(screen.m_iRequestedFocus, -1);
    pad(screen, VN_SCREEN_PAD_DOWN, 0);
    EXPECT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_Y);
}

// The controls screen shows each group's keys in its own text (the look keys under "look", ... the dialogue keys
// under "dialogue") and the sensitivity's lights standing at the value's key, "0" to "5".
TEST_F(OptionScreens, TheControlsScreenShowsEachGroupsKeysAndTheSensitivitysLights)
{
    using C = Halvix_ControlScreen;
    const char* const apcGroups[7] = {"LOOK", "MOVE", "INTERACT", "INVENTORY", "PAUSE", "COLLECTIBLES", "DIALOGUE"};
    std::vector<VnTestUiKeyScene::Element> elements = {
        {"CONTROLS\\SETTINGSBAR_OPT03_LIGHTSON", {"0", "1", "2", "3", "4", "5"}}};
    std::map<std::string, std::string> texts;
    for (const char* pc : apcGroups) {
        elements.push_back({std::string("CONTROLS\\STRING_") + pc + "_CONTROLS", {"K"}});
        texts[std::string("PC_") + pc] = std::string("keys of ") + pc;
    }
    VnTestUiKeyScene scene("CONTROLS", elements, texts);
    m_game.GetOptions().SetMouseSensitivity(2);
    Loaded<C> screen;
    OpenRunning(screen);
    for (const char* pc : apcGroups)
        EXPECT_EQ(VnTestUiTextScene::Text((std::string("CONTROLS\\STRING_") + pc + "_CONTROLS").c_str()),
                  std::string("keys of ") + pc);
    EXPECT_EQ(scene.Range("CONTROLS\\SETTINGSBAR_OPT03_LIGHTSON"), "2-2");
    screen.SetSensitivity(5);
    EXPECT_EQ(scene.Range("CONTROLS\\SETTINGSBAR_OPT03_LIGHTSON"), "5-5");
}

// The display screen's quality box shows the quality in use: LOW (0), MEDIUM (1), HIGH (2), as it opens.
TEST_F(OptionScreens, TheQualityBoxShowsTheQualityInUse)
{
    using D = Halvix_DisplayScreen;
    VnTestUiTextScene scene("DISPLAY", {"DISPLAY\\DD_STRING_OPT04"},
                            {{"OFF", "Off"}, {"LOW", "Low"}, {"MEDIUM", "Medium"}, {"HIGH", "High"}});
    Loaded<D> screen;
    screen.SetModes({{1280, 720}}, 0);
    OpenRunning(screen); // no window manager: the quality reads 0
    EXPECT_EQ(screen.m_uiQuality, 0u);
    EXPECT_EQ(VnTestUiTextScene::Text("DISPLAY\\DD_STRING_OPT04"), "Low");
    const char* const apcShown[3] = {"Low", "Medium", "High"};
    for (uint32_t ui = 0; ui < 3; ++ui) {
        screen.m_uiQuality = ui;
        screen.ShowValues();
        EXPECT_EQ(VnTestUiTextScene::Text("DISPLAY\\DD_STRING_OPT04"), apcShown[ui]) << ui;
    }
}

// The display screen's box marker plays in (HILITE_START to HILITE_END) as the focus comes onto a box and back out
// as it leaves.
TEST_F(OptionScreens, TheBoxMarkerPlaysInAsTheFocusComesAndOutAsItLeaves)
{
    using D = Halvix_DisplayScreen;
    const char* pcMarker = "DISPLAY\\DROPBOX_HILITE";
    VnTestUiKeyScene scene("DISPLAY", {{pcMarker, {"HILITE_START", "HILITE_END"}}});
    Loaded<D> screen;
    screen.SetModes({{1280, 720}}, 0);
    OpenRunning(screen);
    screen.OnSelect(D::BOX_QUALITY);
    EXPECT_EQ(scene.Range(pcMarker), "HILITE_START-HILITE_END");
    screen.OnDeselect(D::BOX_QUALITY);
    EXPECT_EQ(scene.Range(pcMarker), "HILITE_END-HILITE_START");
}
