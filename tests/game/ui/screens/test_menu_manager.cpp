#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "tests/support/engine/VnTestScreens.h"

namespace
{
// A menu whose close animation lasts one frame, so a switch takes exactly three manager frames.
class StubMenu : public VnAdventureGame_MenuBase
{
public:
    explicit StubMenu(std::vector<std::string>* pLog, const char* pcName, int bFrontEnd) : m_pLog(pLog), m_name(pcName)
    {
        m_bFrontEnd = bFrontEnd;
    }
    void UpdateInput() override {}
    void Open() override
    {
        VnAdventureGame_MenuBase::Open();
        m_pLog->push_back("open " + m_name);
    }
    void UpdateOpening() override { SetState(MENU_RUNNING); }
    void UpdateClosing() override
    {
        if (m_iClosingFrames++ > 0) SetState(MENU_CLOSED);
    }
    void UpdateClosed() override
    {
        VnAdventureGame_MenuBase::UpdateClosed();
        m_pLog->push_back("closed " + m_name);
    }
    void Leave(int iNext)
    {
        m_iNextMenu = iNext;
        m_iClosingFrames = 0;
        Close();
    }

    std::vector<std::string>* m_pLog;
    std::string m_name;
    int m_iClosingFrames = 0;
};

class MenuManager;

// The manager with what it asks of the rest of the game recorded.
class RecordingMenuManager : public VnAdventureGame_MenuManager
{
public:
    bool IsPopupOpen() const override;
    void ShowHud(bool bShown) override;
    void RequestQuit() override;
    bool OpenCollections() override;
    void StartEpisode(int iTile, int iActChoice) override;
    MenuManager* m_pTest = nullptr;
    bool m_bRealPopupTest = false;
};

class MenuManager : public VnTestScreens
{
protected:
    friend class RecordingMenuManager;
    void SetUp() override
    {
        VnTestScreens::SetUp();
        const char* names[] = {"", "splash", "profiles", "main", "episodes", "load"};
        for (int i = 1; i <= 5; ++i) {
            auto p = std::make_unique<StubMenu>(&m_log, names[i], i != 5 ? 1 : 0);
            m_apMenus[i] = p.get();
            m_manager.SetMenuScreen(i, std::move(p));
        }
        auto bg = std::make_unique<StubMenu>(&m_log, "background", 0);
        m_pBg = bg.get();
        m_manager.SetBackground(std::move(bg));
        m_manager.m_pTest = this;
    }
    void Frame() { m_manager.Update(0.016f, 0.016f); }

    RecordingMenuManager m_manager;
    StubMenu* m_apMenus[6] = {};
    StubMenu* m_pBg = nullptr;
    std::vector<std::string> m_log;
    bool m_bPopup = false;
    bool m_bCollectionsOpen = true;
    int m_iHud = -1;
    int m_iQuits = 0;
};

bool RecordingMenuManager::IsPopupOpen() const
{
    return m_bRealPopupTest ? VnAdventureGame_MenuManager::IsPopupOpen() : m_pTest->m_bPopup;
}
void RecordingMenuManager::ShowHud(bool bShown) { m_pTest->m_iHud = bShown ? 1 : 0; }
void RecordingMenuManager::RequestQuit() { ++m_pTest->m_iQuits; }
bool RecordingMenuManager::OpenCollections()
{
    m_pTest->m_log.push_back("collections");
    return m_pTest->m_bCollectionsOpen;
}
void RecordingMenuManager::StartEpisode(int iTile, int iActChoice)
{
    m_pTest->m_log.push_back("start " + std::to_string(iTile) + " " + std::to_string(iActChoice));
}
} // namespace

TEST_F(MenuManager, TableSlotsAndTheInstance)
{
    EXPECT_EQ(VnAdventureGame_MenuManager::GetInstance(), &m_manager);
    EXPECT_EQ(m_manager.GetMenu(3), m_apMenus[3]);
    EXPECT_EQ(m_apMenus[4]->m_iMenuIndex, 4);
    EXPECT_EQ(m_manager.GetMenu(0), nullptr);
    EXPECT_EQ(m_manager.GetMenu(10), nullptr);
    EXPECT_EQ(m_manager.GetMenu(11), nullptr);
    EXPECT_EQ(m_manager.GetMenu(12), nullptr);
    EXPECT_EQ(m_manager.GetMenu(-1), nullptr);
    // Slot 10 stands for the collections screen and takes nothing.
    m_manager.SetMenuScreen(10, std::make_unique<StubMenu>(&m_log, "x", 0));
    EXPECT_EQ(m_manager.GetMenu(10), nullptr);
    // Nor does the slot just past the table (12 of slots 0 to 11): the screen given is let go, the background stays.
    m_manager.SetMenuScreen(12, std::make_unique<StubMenu>(&m_log, "y", 0));
    EXPECT_EQ(m_manager.GetMenu(12), nullptr);
    EXPECT_EQ(m_manager.GetBackground(), m_pBg);
    // An empty slot is refused and the current menu stays.
    m_manager.SetMenu(1);
    m_manager.SetMenu(7);
    EXPECT_EQ(m_manager.GetCurrentMenu(), m_apMenus[1]);
    m_manager.SetFEAnimation(1);
    EXPECT_EQ(m_manager.GetFEAnimation(), 1);
}

TEST_F(MenuManager, SwitchUnloadsTheOldMenuThenOpensTheNextWithTheBackgroundKept)
{
    m_manager.SetMenu(1);
    EXPECT_TRUE(m_manager.IsBackgroundWanted());
    Frame(); // splash runs, background opens
    EXPECT_EQ(m_apMenus[1]->GetState(), MENU_RUNNING);
    EXPECT_EQ(m_pBg->GetState(), MENU_OPENING);
    EXPECT_EQ(m_iHud, 0);
    m_apMenus[1]->Leave(3);
    Frame(); // closing
    EXPECT_EQ(m_apMenus[1]->GetState(), MENU_CLOSING);
    Frame(); // closing ends
    EXPECT_EQ(m_apMenus[1]->GetState(), MENU_CLOSED);
    EXPECT_EQ(m_manager.GetCurrentMenu(), m_apMenus[1]);
    Frame(); // handed over
    EXPECT_EQ(m_apMenus[1]->GetState(), MENU_IDLE);
    EXPECT_EQ(m_manager.GetCurrentMenu(), m_apMenus[3]);
    EXPECT_EQ(m_apMenus[3]->GetState(), MENU_OPENING);
    EXPECT_NE(m_pBg->GetState(), MENU_CLOSING);
    const std::vector<std::string> want = {"open splash", "open background", "closed splash", "open main"};
    EXPECT_EQ(m_log, want);
}

// A background that closed (the act took over from the menus) opens again when a front-end menu comes back.
TEST_F(MenuManager, AClosedBackgroundOpensAgainForAFrontEndMenu)
{
    m_pBg->SetState(MENU_CLOSED);
    m_manager.SetMenu(3);
    Frame();
    EXPECT_NE(m_pBg->GetState(), MENU_CLOSED);
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "open background"), m_log.end());
}

TEST_F(MenuManager, MainMenuHandsItsTileToTheEpisodeMenuWhichStartsTheAct)
{
    m_manager.SetMenu(3);
    Frame();
    m_apMenus[3]->m_iChosenTile = 2;
    m_apMenus[3]->Leave(4);
    Frame();
    Frame();
    Frame();
    ASSERT_EQ(m_manager.GetCurrentMenu(), m_apMenus[4]);
    EXPECT_EQ(m_apMenus[4]->m_iTile, 2);
    Frame();
    m_apMenus[4]->m_iActChoice = 3;
    m_apMenus[4]->Leave(5);
    Frame(); // closing: the load screen is not a front-end screen
    EXPECT_FALSE(m_manager.IsBackgroundWanted());
    Frame();
    Frame(); // the act is requested; the menu leaves no next menu
    EXPECT_EQ(m_log.back(), "start 2 3");
    EXPECT_EQ(m_apMenus[4]->m_iNextMenu, 0);
    EXPECT_EQ(m_manager.GetCurrentMenu(), m_apMenus[4]);
    Frame(); // closed with nothing next: the game runs
    EXPECT_EQ(m_manager.GetCurrentMenu(), nullptr);
    EXPECT_EQ(m_iHud, 0);
    Frame();
    EXPECT_EQ(m_iHud, 1);
    EXPECT_EQ(m_iQuits, 0);
}

// The menus' frame hands its times to the background as to the menu: both, left idle while they run, go inactive at
// two minutes and not a frame before.
TEST_F(MenuManager, TheBackgroundTakesTheFramesTimesAndGoesInactiveAtTwoIdleMinutes)
{
    m_manager.SetMenu(3);
    Frame();
    Frame();
    ASSERT_EQ(m_apMenus[3]->GetState(), MENU_RUNNING);
    ASSERT_EQ(m_pBg->GetState(), MENU_RUNNING);
    m_manager.Update(119.5f, 119.5f); // the menu has run one frame more: 119.516 s, the background 119.5 s
    EXPECT_EQ(m_apMenus[3]->GetState(), MENU_RUNNING);
    EXPECT_EQ(m_pBg->GetState(), MENU_RUNNING);
    m_manager.Update(0.5f, 0.5f);
    EXPECT_EQ(m_apMenus[3]->GetState(), MENU_INACTIVE);
    EXPECT_EQ(m_pBg->GetState(), MENU_INACTIVE);
}

TEST_F(MenuManager, OpenLoadScreenTakesTheEpisodeAndIsIgnoredDuringTheLoadScreen)
{
    m_manager.SetMenu(4);
    Frame();
    m_manager.OpenLoadScreen(2);
    EXPECT_EQ(m_apMenus[4]->GetState(), MENU_IDLE);
    EXPECT_EQ(m_manager.GetCurrentMenu(), m_apMenus[5]);
    EXPECT_EQ(m_apMenus[5]->m_iEpisode, 2);
    EXPECT_FALSE(m_manager.IsBackgroundWanted());
    m_manager.OpenLoadScreen(1);
    EXPECT_EQ(m_apMenus[5]->m_iEpisode, 2);
}

TEST_F(MenuManager, APopupHoldsMenuAndBackgroundStill)
{
    m_manager.SetMenu(3);
    m_bPopup = true;
    Frame();
    Frame();
    EXPECT_EQ(m_apMenus[3]->GetState(), MENU_OPENING);
    EXPECT_EQ(m_pBg->GetState(), MENU_IDLE);
    m_bPopup = false;
    Frame();
    EXPECT_EQ(m_apMenus[3]->GetState(), MENU_RUNNING);
    EXPECT_EQ(m_pBg->GetState(), MENU_OPENING);
}

TEST_F(MenuManager, QuitAndCollectionsTargets)
{
    m_manager.SetMenu(3);
    Frame();
    m_apMenus[3]->Leave(10);
    Frame();
    EXPECT_TRUE(m_manager.IsBackgroundWanted()); // the collections screen keeps it
    Frame();
    Frame();
    EXPECT_EQ(m_log.back(), "collections");
    m_manager.SetMenu(3); // the collections screen returns here
    Frame();
    m_apMenus[3]->Leave(-1);
    Frame();
    EXPECT_FALSE(m_manager.IsBackgroundWanted());
    EXPECT_EQ(m_pBg->GetState(), MENU_CLOSING);
    EXPECT_EQ(m_iQuits, 0);
    Frame();
    Frame();
    EXPECT_EQ(m_iQuits, 1);
    EXPECT_EQ(m_manager.GetCurrentMenu(), nullptr);
    EXPECT_EQ(m_apMenus[3]->GetState(), MENU_IDLE);
}

TEST_F(MenuManager, ACollectionsScreenThatCannotOpenBringsTheMenuBack)
{
    m_bCollectionsOpen = false;
    m_manager.SetMenu(3);
    Frame();
    m_apMenus[3]->Leave(10);
    Frame();
    Frame();
    Frame();
    // Asked once, refused: the main menu opens again rather than leave nothing on screen.
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "collections"), 1);
    EXPECT_EQ(m_log.back(), "open main");
    EXPECT_EQ(m_manager.GetCurrentMenu(), m_apMenus[3]);
    Frame();
    EXPECT_EQ(m_apMenus[3]->GetState(), MENU_RUNNING);
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "collections"), 1);
}

TEST_F(MenuManager, TheOverlayScreensQuestionHoldsTheMenusWithoutAStandIn)
{
    m_manager.m_bRealPopupTest = true;
    VnAdventureGame_OverlayManager overlays;
    m_manager.SetMenu(3);
    overlays.GetOverlays().ShowQuestion(1, 2, 3, 4, 3);
    Frame();
    EXPECT_EQ(m_apMenus[3]->GetState(), MENU_OPENING);
    overlays.GetOverlays().CloseGenericPopup(true);
    Frame();
    EXPECT_EQ(m_apMenus[3]->GetState(), MENU_RUNNING);
    // While a menu is current the overlay screen holds the letterbox back.
    overlays.GetOverlays().ShowLetterBox();
    EXPECT_FALSE(overlays.GetOverlays().m_bLetterBoxShown);
}

namespace
{
// The subtitle display as the menus see it: whether its text is in and the line it shows.
class SubtitleDisplay : public VnAdventureGame_NarrativeDisplayBase
{
public:
    void ShowText(bool bShow) override { m_bText = bShow; }
    bool IsTextShown() const override { return m_bText; }
    void SetCurrentLine(const VnAdventureGame_SubtitleLine* p) override { m_pLine = p; }
    const VnAdventureGame_SubtitleLine* GetCurrentLine() const override { return m_pLine; }
    bool m_bText = false;
    const VnAdventureGame_SubtitleLine* m_pLine = nullptr;
};
} // namespace

// A subtitle line still on screen as a menu comes up goes in the menu's first frame; a pop-up over the menu holds it
// as it holds the menu; with no menu the line stays.
TEST_F(MenuManager, ASubtitleStillShownGoesInTheFirstFrameOfAMenu)
{
    VnAdventureGame_NarrativeManager narrative;
    auto owned = std::make_unique<SubtitleDisplay>();
    SubtitleDisplay& display = *owned;
    narrative.SetDisplay(std::move(owned));
    ASSERT_GE(narrative.AddSubtitle("Over here", 1.0f, 2.0f, nullptr, 0), 0);
    ASSERT_TRUE(display.m_bText);
    ASSERT_NE(display.m_pLine, nullptr);
    Frame(); // no menu
    EXPECT_TRUE(display.m_bText);
    m_manager.SetMenu(3);
    m_bPopup = true;
    Frame();
    EXPECT_TRUE(display.m_bText);
    m_bPopup = false;
    Frame();
    EXPECT_FALSE(display.m_bText);
    EXPECT_EQ(display.m_pLine, nullptr);
}
