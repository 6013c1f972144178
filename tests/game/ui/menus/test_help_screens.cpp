// The help screens: pages stepped within their range, left and right between back and next, the three
// panels, titles and hints of each page's tutorial.
#include "tests/game/ui/menus/option_screens_fixture.h"

// The help screen's seven pages (0 to 6): NEXT stops at the last, BACK steps back one and only on the first page
// leaves for the main menu.
TEST_F(OptionScreens, TheHelpPagesStepWithinTheirRangeAndBackOnTheFirstLeaves)
{
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    ASSERT_EQ(help.m_iPage, 0);
    const int aiNext[] = {1, 2, 3, 4, 5, 6, 6, 6};
    for (int iWant : aiNext) {
        Click(help, H::ITEM_NEXT);
        ASSERT_EQ(help.m_iPage, iWant);
    }
    for (int iWant = 5; iWant >= 0; --iWant) {
        Click(help, H::ITEM_BACK);
        ASSERT_EQ(help.m_iPage, iWant);
        ASSERT_EQ(help.GetState(), MENU_RUNNING);
    }
    Click(help, H::ITEM_BACK);
    EXPECT_EQ(help.m_iPage, 0);
    EXPECT_EQ(help.GetState(), MENU_CLOSING);
    EXPECT_EQ(help.m_iNextMenu, VnAdventureGame_MenuManager::MENU_MAIN);
}

// The help screen's BACK and NEXT stand side by side: Left and Right step between them as Up and Down do (the
// first Right from nothing lands on BACK, the first), stopping at either end; Enter presses the one stepped to.
TEST_F(OptionScreens, TheHelpScreensLeftAndRightStepBetweenBackAndNext)
{
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    const struct
    {
        uint32_t uiKey;
        int iFocus;
    } steps[] = {{kKeyRight, H::ITEM_BACK}, {kKeyRight, H::ITEM_NEXT}, {kKeyRight, H::ITEM_NEXT},
                 {kKeyLeft, H::ITEM_BACK},  {kKeyLeft, H::ITEM_BACK},  {kKeyRight, H::ITEM_NEXT}};
    for (const auto& step : steps) {
        Key(help, step.uiKey);
        ASSERT_EQ(help.m_iRequestedFocus, step.iFocus);
    }
    Key(help, kKeyEnter);
    EXPECT_EQ(help.m_iPage, 1);
    EXPECT_EQ(help.GetState(), MENU_RUNNING);
    // The other screens keep Left and Right for their own controls: the options menu's focus does not move.
    Loaded<Halvix_OptionMenu> menu;
    OpenRunning(menu);
    Key(menu, kKeyRight);
    EXPECT_EQ(menu.m_iRequestedFocus, -1);
}

// A help page shows each panel its tutorial has (every tutorial has three), with the panel's hint and picture: the
// page's own panels come back however they were left.
TEST_F(OptionScreens, EachHelpPageShowsAllThreePanelsOfItsTutorial)
{
    const char* const apcPanels[9] = {"POPUP\\TUT01_INFO",   "POPUP\\TUT02_INFO",   "POPUP\\TUT03_INFO",
                                      "POPUP\\STRING_TUT01", "POPUP\\STRING_TUT02", "POPUP\\STRING_TUT03",
                                      "POPUP\\IMG_TUT01",    "POPUP\\IMG_TUT02",    "POPUP\\IMG_TUT03"};
    VnTestUiTextScene popup("POPUP", {std::begin(apcPanels), std::end(apcPanels)}, {});
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    for (int iPage = 1; iPage <= 3; ++iPage) {
        for (const char* pc : apcPanels) ToolHideByHash(TolvarHash(pc), true);
        Click(help, H::ITEM_NEXT);
        ASSERT_EQ(help.m_iPage, iPage);
        for (const char* pc : apcPanels) {
            const CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pc));
            ASSERT_NE(p, nullptr) << pc;
            EXPECT_TRUE(p->m_bShown) << "page " << iPage << ": " << pc;
        }
    }
}

// Each help page is headed by its own tutorial's title and shows its own hints, on the way on and on the way back.
TEST_F(OptionScreens, EachHelpPageShowsItsOwnTutorialsTitleAndHints)
{
    VnTestUiTextScene popup("POPUP", {"POPUP\\HEADER_TUTORIALS", "POPUP\\STRING_TUT01"},
                            {{"TITLE_MOVEMENT", "Moving"},
                             {"TITLE_INTERACTION", "Using things"},
                             {"TITLE_STEALTH", "Sneaking"},
                             {"TITLE_INVENTORY", "Carrying"},
                             {"TITLE_HINTS", "Hints"},
                             {"TITLE_COLLECTABLES", "Cards"},
                             {"HINT_INTERACTION_01", "Press to use"},
                             {"HINT_STEALTH_01", "Stay low"},
                             {"HINT_STEALTHV2_01", "Stay dark"}});
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    const auto header = [] { return VnTestUiTextScene::Text("POPUP\\HEADER_TUTORIALS"); };
    const auto hint = [] { return VnTestUiTextScene::Text("POPUP\\STRING_TUT01"); };
    Frame(help);
    EXPECT_EQ(header(), "Moving");
    const char* const apcTitles[7] = {"Moving", "Using things", "Sneaking", "Sneaking", "Carrying", "Hints", "Cards"};
    for (int iPage = 1; iPage <= 6; ++iPage) {
        Click(help, H::ITEM_NEXT);
        ASSERT_EQ(help.m_iPage, iPage);
        EXPECT_EQ(header(), apcTitles[iPage]) << "page " << iPage;
    }
    for (int iPage = 5; iPage >= 1; --iPage) {
        Click(help, H::ITEM_BACK);
        EXPECT_EQ(header(), apcTitles[iPage]) << "back to page " << iPage;
        if (iPage == 3) {
            EXPECT_EQ(hint(), "Stay dark");
        } else if (iPage == 2) {
            EXPECT_EQ(hint(), "Stay low");
        }
    }
    EXPECT_EQ(hint(), "Press to use");
    // Closed on page 3 and opened again, the tutorials start over at the first page.
    Click(help, H::ITEM_NEXT);
    Click(help, H::ITEM_NEXT);
    ASSERT_EQ(help.m_iPage, 3);
    help.ShowTutorials(0);
    help.ShowTutorials(1);
    EXPECT_EQ(help.m_iPage, 0);
    EXPECT_EQ(header(), "Moving");
}

// The Next button and its label show on every help page but the last, and come back on the way back.
TEST_F(OptionScreens, TheHelpScreensNextButtonGoesOnTheLastPageOnly)
{
    const char* const apcNext[2] = {"POPUP\\BTN02_TUTORIALS", "POPUP\\STRING_BTN02_TUTORIALS"};
    VnTestUiTextScene popup("POPUP", {std::begin(apcNext), std::end(apcNext)}, {});
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    const auto shown = [&apcNext] {
        std::string s;
        for (const char* pc : apcNext) {
            const CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pc));
            s += p == nullptr ? "?" : (p->m_bShown ? "1" : "0");
        }
        return s;
    };
    for (int iPage = 1; iPage <= 6; ++iPage) {
        Click(help, H::ITEM_NEXT);
        ASSERT_EQ(help.m_iPage, iPage);
        EXPECT_EQ(shown(), iPage < 6 ? "11" : "00") << "page " << iPage;
    }
    Click(help, H::ITEM_BACK);
    EXPECT_EQ(shown(), "11");
}

// The help screen puts the tutorials' pop-up up whole, with its frame and both buttons' labels, however the game's
// pop-ups left it: a notice closed at once (as leaving an act does) hides that pop-up with all it holds, a group
// within a group too. The end panel stays away; the Next button and its label go on the last page.
TEST_F(OptionScreens, TheHelpScreenPutsTheTutorialsPopUpUpWholeAfterANoticeClosedAtOnce)
{
    // The pop-up as the game's package holds it.
    const std::map<std::string, std::vector<std::string>> groups = {
        {"POPUP\\POPUP_TUTS",
         {"POPUP\\TUTS_FRAME", "POPUP\\HEADER_TUTORIALS", "POPUP\\TUT_INFO", "POPUP\\END_INFO",
          "POPUP\\BTN01_TUTORIALS", "POPUP\\BTN02_TUTORIALS", "POPUP\\STRING_BTN01_TUTORIALS",
          "POPUP\\STRING_BTN02_TUTORIALS"}},
        {"POPUP\\TUT_INFO", {"POPUP\\TUT01_INFO", "POPUP\\TUT02_INFO", "POPUP\\TUT03_INFO"}},
        {"POPUP\\TUT01_INFO", {"POPUP\\IMG_TUT01", "POPUP\\STRING_TUT01"}},
        {"POPUP\\TUT02_INFO", {"POPUP\\IMG_TUT02", "POPUP\\STRING_TUT02"}},
        {"POPUP\\TUT03_INFO", {"POPUP\\IMG_TUT03", "POPUP\\STRING_TUT03"}},
        {"POPUP\\END_INFO", {"POPUP\\END_IMG", "POPUP\\STRING_END"}}};
    // In the order drawn() reads them.
    const char* const apcNames[] = {"POPUP\\POPUP_TUTS",       "POPUP\\TUTS_FRAME",
                                    "POPUP\\HEADER_TUTORIALS", "POPUP\\TUT_INFO",
                                    "POPUP\\TUT01_INFO",       "POPUP\\IMG_TUT01",
                                    "POPUP\\STRING_TUT01",     "POPUP\\TUT02_INFO",
                                    "POPUP\\IMG_TUT02",        "POPUP\\STRING_TUT02",
                                    "POPUP\\TUT03_INFO",       "POPUP\\IMG_TUT03",
                                    "POPUP\\STRING_TUT03",     "POPUP\\END_INFO",
                                    "POPUP\\END_IMG",          "POPUP\\STRING_END",
                                    "POPUP\\BTN01_TUTORIALS",  "POPUP\\STRING_BTN01_TUTORIALS",
                                    "POPUP\\BTN02_TUTORIALS",  "POPUP\\STRING_BTN02_TUTORIALS"};
    std::vector<VnTestUiKeyScene::Element> elements;
    for (const char* pc : apcNames) elements.push_back({pc, {"ANIMIN_START", "ANIMIN_END"}});
    // Drawn: shown, and every group it lies in shown.
    const auto drawn = [&apcNames] {
        std::string s;
        for (const char* pc : apcNames) {
            bool b = true;
            for (const CObjectEntry* p = VnTestUiKeyScene::Entry(pc); b; p = p->m_pParent) {
                b = p != nullptr && p->m_bShown;
                if (b && !p->m_pParent) break;
            }
            s += b ? '1' : '0';
        }
        return s;
    };
    using H = Halvix_HelpScreen;
    for (const bool bClosedAtOnce : {false, true}) {
        SCOPED_TRACE(bClosedAtOnce ? "after a notice closed at once" : "as loaded");
        VnTestUiKeyScene scene("POPUP", elements, {}, {}, {}, groups);
        if (bClosedAtOnce) {
            m_overlays.GetOverlays().ShowNotice(1, 2, 3);
            m_overlays.GetOverlays().CloseGenericPopup(true);
            ASSERT_EQ(drawn(), std::string(20, '0'));
        }
        Loaded<H> help;
        OpenRunning(help);
        Frame(help);
        ASSERT_EQ(help.m_iPage, 0);
        // The pop-up, its frame and header, the three panels with their pictures and words, no end panel, then
        // both buttons with their labels.
        EXPECT_EQ(drawn(), "1111"
                           "111"
                           "111"
                           "111"
                           "000"
                           "1111");
        for (int iPage = 1; iPage <= 6; ++iPage) Click(help, H::ITEM_NEXT);
        ASSERT_EQ(help.m_iPage, 6);
        EXPECT_EQ(drawn(), "1111"
                           "111"
                           "111"
                           "111"
                           "000"
                           "1100");
    }
}

// A help page shows its tutorial's three hints each in its own panel: the first page HINT_MOVEMENT_01 to _03, the
// second HINT_INTERACTION_01 to _03.
TEST_F(OptionScreens, EachHelpPanelShowsItsOwnHint)
{
    VnTestUiTextScene popup("POPUP", {"POPUP\\STRING_TUT01", "POPUP\\STRING_TUT02", "POPUP\\STRING_TUT03"},
                            {{"HINT_MOVEMENT_01", "walk"},
                             {"HINT_MOVEMENT_02", "run"},
                             {"HINT_MOVEMENT_03", "climb"},
                             {"HINT_INTERACTION_01", "look"},
                             {"HINT_INTERACTION_02", "use"},
                             {"HINT_INTERACTION_03", "talk"}});
    const auto hints = [] {
        return VnTestUiTextScene::Text("POPUP\\STRING_TUT01") + "/" + VnTestUiTextScene::Text("POPUP\\STRING_TUT02") +
               "/" + VnTestUiTextScene::Text("POPUP\\STRING_TUT03");
    };
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    Frame(help);
    EXPECT_EQ(hints(), "walk/run/climb");
    Click(help, H::ITEM_NEXT);
    EXPECT_EQ(hints(), "look/use/talk");
}

// A help screen's button asks for its sound twice, the second restarting the first at once (so one is heard): the
// hover (6) as the highlight comes onto it, the select (8) as it is pressed. No item (-1) asks for nothing.
TEST_F(OptionScreens, AHelpButtonAsksForItsHoverAndItsSelectTwice)
{
    using H = Halvix_HelpScreen;
    struct Case
    {
        const char* pcWhat;
        void (H::*pfn)(int);
        int iItem, iAsked, iLast;
    };
    const Case aCases[] = {
        {"select back", &H::OnSelect, H::ITEM_BACK, 2, 6}, {"select next", &H::OnSelect, H::ITEM_NEXT, 2, 6},
        {"select none", &H::OnSelect, -1, 0, -1},          {"press next", &H::OnButton, H::ITEM_NEXT, 2, 8},
        {"press none", &H::OnButton, -1, 0, -1},
    };
    for (const Case& c : aCases) {
        Loaded<H> help;
        OpenRunning(help);
        const int iBefore = help.GetSoundsAsked(), iLastBefore = help.GetLastSoundAsked();
        (help.*c.pfn)(c.iItem);
        EXPECT_EQ(help.GetSoundsAsked() - iBefore, c.iAsked) << c.pcWhat;
        EXPECT_EQ(help.GetLastSoundAsked(), c.iAsked ? c.iLast : iLastBefore) << c.pcWhat;
    }
}
