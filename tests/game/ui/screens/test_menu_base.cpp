#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TolvarTool/Siff/ToolRenderer.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuBase.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

namespace
{
class TestMenu : public VnAdventureGame_MenuBase
{
public:
    TestMenu() = default;
    void UpdateInput() override
    {
        ++m_iInputs;
        if (m_bPick) PickWithMouse();
    }
    void OnSelect(int i) override { m_calls.push_back("select " + std::to_string(i)); }
    void OnDeselect(int i) override { m_calls.push_back("deselect " + std::to_string(i)); }
    void OnButton(int i) override { m_calls.push_back("button " + std::to_string(i)); }
    // Whether input is taken this frame, and whether it then holds a click.
    bool TakeInput(bool bReady, bool* pbClick)
    {
        const bool bTaken = TakeInputOnceReady(bReady);
        *pbClick = (GetInput().m_uiMousePressed & VN_SCREEN_BUTTON_SELECT) != 0;
        return bTaken;
    }

    int m_iInputs = 0;
    bool m_bPick = false;
    std::vector<std::string> m_calls;
};

// A menu whose package comes in on its n-th poll (0: never), noting whether each poll asked for the package.
class PolledMenu : public TestMenu
{
public:
    explicit PolledMenu(int iAnswerAt) : m_iAnswerAt(iAnswerAt) {}
    int PollLoad(int iRequest) override
    {
        m_polls += std::to_string(iRequest);
        return m_iAnswerAt > 0 && static_cast<int>(m_polls.size()) >= m_iAnswerAt ? 1 : 0;
    }
    int m_iAnswerAt;
    std::string m_polls;
};

class MenuBase : public VnTestScreens
{};

VnScreenInput PadOnly()
{
    VnScreenInput input;
    input.m_bPadPresent = true;
    return input;
}
} // namespace

TEST_F(MenuBase, OpeningRunsAndInputIsReadInTheRunningFrame)
{
    TestMenu menu;
    EXPECT_EQ(menu.GetState(), MENU_IDLE);
    menu.Open();
    EXPECT_EQ(menu.GetState(), MENU_OPENING);
    EXPECT_TRUE(menu.IsLoadPending()); // no scene path: never requested, stays pending
    menu.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(menu.m_iInputs, 0);
    menu.OnActive();
    menu.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(menu.m_iInputs, 1);
    menu.m_iNextMenu = 3;
    menu.SetState5();
    menu.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(menu.GetState(), MENU_CLOSING);
    EXPECT_EQ(menu.m_iNextMenu, -1); // a close request leaves the front end
}

TEST_F(MenuBase, FocusChangesSelectTheNewBeforeDeselectingTheOld)
{
    TestMenu menu;
    menu.m_iRequestedFocus = 2;
    menu.UpdateFrame(0.0f, 0.0f);
    menu.m_iRequestedFocus = 5;
    menu.m_calls.clear();
    menu.UpdateFrame(0.0f, 0.0f);
    ASSERT_EQ(menu.m_calls.size(), 2u);
    EXPECT_EQ(menu.m_calls[0], "select 5");
    EXPECT_EQ(menu.m_calls[1], "deselect 2");
    EXPECT_EQ(menu.m_iCurrentFocus, 5);
    // Close during opening drops the focus without calls.
    menu.Open();
    menu.m_calls.clear();
    menu.Close();
    menu.UpdateFrame(0.0f, 0.0f);
    EXPECT_EQ(menu.m_iCurrentFocus, -1);
    EXPECT_TRUE(menu.m_calls.empty());
}

TEST_F(MenuBase, APadMenuGoesInactiveAfterTwoMinutesAndComesBack)
{
    VnAdventureGame_TolvarBase::SetInput(PadOnly());
    VnAdventureGame_TolvarBase::UpdateMouseMode();
    EXPECT_FALSE(VnAdventureGame_TolvarBase::IsMouseMode());
    TestMenu menu;
    menu.OnActive();
    for (int i = 0; i < 119; ++i) menu.UpdateFrame(1.0f, 1.0f);
    EXPECT_EQ(menu.GetState(), MENU_RUNNING);
    // The idle timer counts game time: a paused clock (zero scaled time) holds it.
    menu.UpdateFrame(0.0f, 1.0f);
    EXPECT_EQ(menu.GetState(), MENU_RUNNING);
    menu.UpdateFrame(1.0f, 1.0f);
    EXPECT_EQ(menu.GetState(), MENU_INACTIVE);
    VnScreenInput stick = PadOnly();
    stick.m_afStick[0] = 0.2f;
    VnAdventureGame_TolvarBase::SetInput(stick);
    menu.UpdateFrame(1.0f, 1.0f);
    EXPECT_EQ(menu.GetState(), MENU_RUNNING);

    // In mouse mode the menu never goes inactive.
    VnAdventureGame_TolvarBase::s_bMouseMode = 1;
    VnAdventureGame_TolvarBase::SetInput(PadOnly());
    for (int i = 0; i < 200; ++i) menu.UpdateFrame(1.0f, 1.0f);
    EXPECT_EQ(menu.GetState(), MENU_RUNNING);
}

TEST_F(MenuBase, TheMouseSelectsTheControlWithTheSmallestPriorityAndClicksIt)
{
    TestMenu menu;
    menu.m_bPick = true;
    menu.AllocControls(4);
    // Cursor (500, 500) is layout (640, 360).
    auto* pWide = new VnAdventureGame_TolvarControl(1u);
    pWide->m_fX = 640.0f;
    pWide->m_fY = 360.0f;
    pWide->m_iPickPriority = 5;
    pWide->SetHitArea(new VnAdventureGame_TolvarBoundRect(100.0f, 100.0f));
    auto* pFront = new VnAdventureGame_TolvarControl(2u);
    pFront->m_fX = 650.0f;
    pFront->m_fY = 360.0f;
    pFront->m_iPickPriority = 1;
    pFront->SetHitArea(new VnAdventureGame_TolvarBoundCircle(20.0f));
    auto* pOff = new VnAdventureGame_TolvarControl(3u);
    pOff->m_fX = 640.0f;
    pOff->m_fY = 360.0f;
    pOff->m_iEnabled = 0;
    pOff->SetHitArea(new VnAdventureGame_TolvarBoundCircle(50.0f));
    // The same place and priority as pFront, later in the list: an equal priority leaves the earlier control.
    auto* pTwin = new VnAdventureGame_TolvarControl(4u);
    pTwin->m_fX = 650.0f;
    pTwin->m_fY = 360.0f;
    pTwin->m_iPickPriority = 1;
    pTwin->SetHitArea(new VnAdventureGame_TolvarBoundCircle(20.0f));
    menu.SetControl(0, pWide);
    menu.SetControl(1, pFront);
    menu.SetControl(2, pOff);
    menu.SetControl(3, pTwin);
    menu.OnActive();

    VnScreenInput input;
    input.m_bMousePresent = true;
    input.m_fCursorX = 500.0f;
    input.m_fCursorY = 500.0f;
    input.m_uiMousePressed = 32;
    VnAdventureGame_TolvarBase::SetInput(input);
    menu.UpdateFrame(0.1f, 0.1f);
    EXPECT_EQ(menu.m_iCurrentFocus, 1);
    ASSERT_FALSE(menu.m_calls.empty());
    EXPECT_EQ(menu.m_calls[0], "button 1");
    EXPECT_FLOAT_EQ(menu.GetInputHoldOff(), 0.4f); // 0.5 set, then one real frame counted off

    input.m_uiMousePressed = 0;
    input.m_fCursorX = 0.0f;
    VnAdventureGame_TolvarBase::SetInput(input);
    menu.UpdateFrame(0.1f, 0.1f);
    EXPECT_EQ(menu.m_iCurrentFocus, -1);
}

TEST_F(MenuBase, SharedScreenStateNavigationAndPopups)
{
    // Both devices used in one frame: the pad wins.
    VnScreenInput both = PadOnly();
    both.m_bMousePresent = true;
    both.m_fCursorX = 10.0f;
    both.m_uiPadHeld = 0x10;
    VnAdventureGame_TolvarBase::SetInput(both);
    EXPECT_TRUE(VnAdventureGame_TolvarBase::UpdateMouseMode());
    EXPECT_FALSE(VnAdventureGame_TolvarBase::IsMouseMode());
    // No pad at all: mouse mode.
    VnAdventureGame_TolvarBase::SetInput(VnScreenInput());
    VnAdventureGame_TolvarBase::UpdateMouseMode();
    EXPECT_TRUE(VnAdventureGame_TolvarBase::IsMouseMode());

    VnScreenInput stick = PadOnly();
    stick.m_afStick[1] = 0.5f;
    stick.m_afStick[0] = -0.49f;
    VnAdventureGame_TolvarBase::SetInput(stick);
    EXPECT_TRUE(VnAdventureGame_TolvarBase::IsNavUp());
    EXPECT_FALSE(VnAdventureGame_TolvarBase::IsNavLeft());
    EXPECT_FALSE(VnAdventureGame_TolvarBase::IsNavDown());
    VnScreenInput keys;
    keys.m_bKeyboardPresent = true;
    // Escape is usage 41; any other key (the keyboard's pressed word says only "a key went down") is not back.
    keys.m_uiKeyboardPressed = 1;
    keys.m_aucKeyPressed[41] = 1;
    VnAdventureGame_TolvarBase::SetInput(keys);
    EXPECT_TRUE(VnAdventureGame_TolvarBase::IsBackPressed());
    keys.m_aucKeyPressed[41] = 0;
    keys.m_aucKeyPressed[4] = 1; // "a"
    keys.m_aucKeyHeld[41] = 1;   // held, not pressed this frame
    VnAdventureGame_TolvarBase::SetInput(keys);
    EXPECT_FALSE(VnAdventureGame_TolvarBase::IsBackPressed());

    TestMenu a, b;
    a.RaisePopupCount();
    a.RaisePopupCount();
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    b.LowerPopupCount();
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    a.LowerPopupCount();
    a.LowerPopupCount();
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    // Without a sound bank nothing plays.
    EXPECT_EQ(a.PlaySound(0, true), nullptr);
    EXPECT_EQ(a.GetStartedSoundCount(), 0);
}

// The stick steps each way from half its travel: 0.5 either way is a step, 0.49 is not; a pad's direction bits step
// whatever the stick says, and without a pad nothing steps.
TEST_F(MenuBase, TheStickStepsEachWayFromHalfItsTravel)
{
    const struct
    {
        float fX, fY;
        bool bUp, bDown, bLeft, bRight;
    } cases[] = {
        {0.0f, 0.5f, true, false, false, false},  {0.0f, 0.49f, false, false, false, false},
        {0.0f, -0.5f, false, true, false, false}, {0.0f, -0.49f, false, false, false, false},
        {-0.5f, 0.0f, false, false, true, false}, {-0.49f, 0.0f, false, false, false, false},
        {0.5f, 0.0f, false, false, false, true},  {0.49f, 0.0f, false, false, false, false},
        {0.7f, -0.7f, false, true, false, true},
    };
    for (const auto& c : cases) {
        VnScreenInput input = PadOnly();
        input.m_afStick[0] = c.fX;
        input.m_afStick[1] = c.fY;
        VnAdventureGame_TolvarBase::SetInput(input);
        EXPECT_EQ(VnAdventureGame_TolvarBase::IsNavUp(), c.bUp) << c.fX << ", " << c.fY;
        EXPECT_EQ(VnAdventureGame_TolvarBase::IsNavDown(), c.bDown) << c.fX << ", " << c.fY;
        EXPECT_EQ(VnAdventureGame_TolvarBase::IsNavLeft(), c.bLeft) << c.fX << ", " << c.fY;
        EXPECT_EQ(VnAdventureGame_TolvarBase::IsNavRight(), c.bRight) << c.fX << ", " << c.fY;
        input.m_bPadPresent = false;
        VnAdventureGame_TolvarBase::SetInput(input);
        EXPECT_FALSE(VnAdventureGame_TolvarBase::IsNavUp() || VnAdventureGame_TolvarBase::IsNavDown() ||
                     VnAdventureGame_TolvarBase::IsNavLeft() || VnAdventureGame_TolvarBase::IsNavRight());
    }
    const struct
    {
        uint32_t uiBit;
        bool (*pIs)();
    } bits[] = {{VN_SCREEN_PAD_UP, &VnAdventureGame_TolvarBase::IsNavUp},
                {VN_SCREEN_PAD_DOWN, &VnAdventureGame_TolvarBase::IsNavDown},
                {VN_SCREEN_PAD_LEFT, &VnAdventureGame_TolvarBase::IsNavLeft},
                {VN_SCREEN_PAD_RIGHT, &VnAdventureGame_TolvarBase::IsNavRight}};
    for (const auto& b : bits) {
        VnScreenInput input = PadOnly();
        input.m_uiPadHeld = b.uiBit;
        VnAdventureGame_TolvarBase::SetInput(input);
        int iSteps = 0;
        for (const auto& other : bits) iSteps += other.pIs() ? 1 : 0;
        EXPECT_TRUE(b.pIs()) << b.uiBit;
        EXPECT_EQ(iSteps, 1) << b.uiBit;
    }
}

// Any of the mouse's three buttons held (32, 16, 64) counts as the mouse in use, as a move does; another bit does not.
TEST_F(MenuBase, EachOfTheMousesThreeButtonsCountsAsTheMouseInUse)
{
    const struct
    {
        uint32_t uiHeld;
        bool bActive;
    } cases[] = {{32, true}, {16, true}, {64, true}, {8, false}, {0, false}};
    for (const auto& c : cases) {
        VnScreenInput still;
        still.m_bMousePresent = true;
        VnAdventureGame_TolvarBase::SetInput(still);
        VnAdventureGame_TolvarBase::UpdateMouseMode(); // the pointer rests where the last frame left it
        still.m_uiMouseHeld = c.uiHeld;
        VnAdventureGame_TolvarBase::SetInput(still);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
        EXPECT_EQ(VnAdventureGame_TolvarBase::WasMouseActive(), c.bActive) << c.uiHeld;
    }
}

// In a 4:3 window the 1280 x 720 layout is drawn 4/3 wider about x 640, so the
// window's left edge shows layout x 160 and its right edge x 1120: the cursor at
// the window's edges (0, 1000) names the layout's 160 / 1.28 = 125 and
// 1120 / 1.28 = 875; a quarter across (window x 320 of 1280 drawn) is layout
// (320 + 213.33) / 1.3333 = 400, cursor 312.5. A 16:9 window is not stretched.
TEST(ScreenCursor, InAWindowNotSixteenByNineTheCursorNamesTheLayoutPointDrawnUnderIt)
{
    ToolRenderer fourByThree;
    fourByThree.UpdateScreenMatrix(0, 800, 600);
    const float fScale = fourByThree.GetScreenMatrix().At(0, 0), fOffset = fourByThree.GetScreenMatrix().At(3, 0);
    struct Case
    {
        float fCursor, fExpected;
    };
    const Case aCases[] = {{0.0f, 125.0f}, {250.0f, 312.5f}, {500.0f, 500.0f}, {1000.0f, 875.0f}};
    for (const Case& c : aCases)
        EXPECT_NEAR(VnScreenCursorUnderStretch(c.fCursor, fScale, fOffset), c.fExpected, 0.01f) << c.fCursor;
    EXPECT_FLOAT_EQ(VnScreenCursorUnderStretch(250.0f, 1.0f, 0.0f), 250.0f);
    // No matrix yet (a scale of 0): the cursor is taken as it is.
    EXPECT_FLOAT_EQ(VnScreenCursorUnderStretch(250.0f, 0.0f, 0.0f), 250.0f);
}

// In mouse mode the pad's directions step nothing; an arrow key still steps once per press.
TEST_F(MenuBase, InMouseModeOnlyTheArrowKeysStep)
{
    TestMenu menu;
    VnScreenInput input = PadOnly();
    input.m_uiPadHeld = VN_SCREEN_PAD_DOWN;
    VnAdventureGame_TolvarBase::SetInput(input);
    VnAdventureGame_TolvarBase::s_bMouseMode = 1;
    EXPECT_EQ(menu.ReadNavStep(), VnAdventureGame_MenuBase::NAV_NONE);
    input.m_bKeyboardPresent = true;
    input.m_uiKeyboardPressed = 1;
    input.m_aucKeyPressed[VnAdventureGame_TolvarBase::KEY_UP] = 1;
    VnAdventureGame_TolvarBase::SetInput(input);
    EXPECT_EQ(menu.ReadNavStep(), VnAdventureGame_MenuBase::NAV_UP);
    // Out of mouse mode the held pad steps.
    input = PadOnly();
    input.m_uiPadHeld = VN_SCREEN_PAD_DOWN;
    VnAdventureGame_TolvarBase::SetInput(input);
    VnAdventureGame_TolvarBase::s_bMouseMode = 0;
    EXPECT_EQ(menu.ReadNavStep(), VnAdventureGame_MenuBase::NAV_DOWN);
}

// The pointer's pick that the screens share: the enabled control under the cursor with the smallest priority, the
// earlier of two alike; a disabled one is passed over and none under the cursor picks nothing; a screen can offer
// only the first controls of its table to the pointer.
TEST_F(MenuBase, ThePointersPickTakesTheEarlierOfTwoAlikeControls)
{
    TestMenu menu;
    menu.AllocControls(4);
    // Cursor (500, 500) is layout (640, 360): all four lie under it.
    const struct
    {
        int iPriority;
        int bEnabled;
    } controls[4] = {{5, 1}, {1, 0}, {2, 1}, {2, 1}};
    for (int i = 0; i < 4; ++i) {
        auto* p = new VnAdventureGame_TolvarControl(uint32_t(i + 1));
        p->m_fX = 640.0f;
        p->m_fY = 360.0f;
        p->m_iPickPriority = controls[i].iPriority;
        p->m_iEnabled = controls[i].bEnabled;
        p->SetHitArea(new VnAdventureGame_TolvarBoundCircle(20.0f));
        menu.SetControl(i, p);
    }
    VnScreenInput input;
    input.m_bMousePresent = true;
    input.m_fCursorX = 500.0f;
    input.m_fCursorY = 500.0f;
    VnAdventureGame_TolvarBase::SetInput(input);
    EXPECT_EQ(menu.PickControlAtCursor(), 2);
    // Among the first n only (a count past the table is the whole table); the disabled one counts when asked.
    const struct
    {
        int iCount;
        bool bEnabledOnly;
        int iPicked;
    } limits[] = {{0, true, -1}, {1, true, 0},  {2, true, 0},  {3, true, 2}, {4, true, 2},
                  {99, true, 2}, {1, false, 0}, {2, false, 1}, {4, false, 1}};
    for (const auto& c : limits) {
        SCOPED_TRACE(c.iCount);
        EXPECT_EQ(menu.PickControlAt(640.0f, 360.0f, c.iCount, c.bEnabledOnly), c.iPicked);
        if (c.bEnabledOnly) {
            EXPECT_EQ(menu.PickControlAtCursor(c.iCount), c.iPicked);
        }
    }
    input.m_fCursorX = 540.0f; // layout 691.2: 51.2 off the centres
    VnAdventureGame_TolvarBase::SetInput(input);
    EXPECT_EQ(menu.PickControlAtCursor(), -1);
}

// Whether a control can be selected, which every menu and overlay asks before it steps to, picks or presses one:
// only a control standing in the table enabled; a place left empty or outside the table never is, and switching
// such a place changes nothing.
TEST_F(MenuBase, OnlyAControlStandingInTheTableEnabledIsSelectable)
{
    TestMenu menu;
    menu.AllocControls(3);
    menu.SetControl(0, new VnAdventureGame_TolvarControl(1u));
    auto* pOff = new VnAdventureGame_TolvarControl(2u);
    pOff->m_iEnabled = 0;
    menu.SetControl(1, pOff); // place 2 stays empty
    const struct
    {
        int iIndex;
        bool bSelectable;
    } places[] = {{-1, false}, {0, true}, {1, false}, {2, false}, {3, false}, {1000, false}};
    for (const auto& c : places) EXPECT_EQ(menu.IsSelectable(c.iIndex), c.bSelectable) << c.iIndex;
    menu.SetSelectable(1, true);
    menu.SetSelectable(0, false);
    for (int i : {-1, 2, 3}) menu.SetSelectable(i, true);
    EXPECT_FALSE(menu.IsSelectable(0));
    EXPECT_TRUE(menu.IsSelectable(1));
    EXPECT_EQ(pOff->m_iEnabled, 1);
    EXPECT_FALSE(menu.IsSelectable(2));
    EXPECT_EQ(menu.GetControl(2), nullptr);
}

// A click made while the menu is not yet taking input (its title still plays in) is given back as a click in the
// first frame that takes input, once; a new opening of the menu forgets a click kept from the last one.
TEST_F(MenuBase, AClickMadeBeforeTheMenuTakesInputIsKeptForItsFirstFrameOnly)
{
    TestMenu menu;
    const auto frame = [&menu](bool bReady, bool bClick, bool bTaken, bool bClickSeen) {
        VnScreenInput input;
        input.m_bMousePresent = true;
        input.m_uiMousePressed = bClick ? uint32_t{VN_SCREEN_BUTTON_SELECT} : 0u;
        VnAdventureGame_TolvarBase::SetInput(input);
        bool bSeen = false;
        EXPECT_EQ(menu.TakeInput(bReady, &bSeen), bTaken);
        if (bTaken) {
            EXPECT_EQ(bSeen, bClickSeen);
        }
    };
    menu.Open();
    frame(false, true, false, false); // clicked while the title plays
    frame(false, false, false, false);
    frame(true, false, true, true);  // given back
    frame(true, false, true, false); // once
    frame(false, true, false, false);
    menu.Open();
    frame(true, false, true, false);
}

// A screen whose scene is in stands shown while neither its owner asks it hidden nor the game is quitting; either
// takes it down at its next update, and it comes back once both have gone.
TEST_F(MenuBase, AScreenIsDownWhileItsOwnerHidesItOrTheGameQuits)
{
    VnTestUiKeyScene scene("VN_TEST_SCREEN", {{"VN_TEST_SCREEN\\ITEM", {"ON"}}});
    VnTestLoaded<VnAdventureGame_TolvarBase> screen;
    screen.SetSceneId(TolvarHash("VN_TEST_SCREEN"));
    screen.MarkLoaded();
    const struct
    {
        bool bQuit, bHidden, bShown;
    } frames[] = {{false, false, true}, {true, false, false}, {false, false, true},
                  {false, true, false}, {true, true, false},  {false, false, true}};
    for (const auto& f : frames) {
        VnAdventureGame_TolvarBase::SetQuitRequested(f.bQuit);
        screen.SetHideRequest(f.bHidden);
        screen.Update();
        EXPECT_EQ(screen.IsShown(), f.bShown) << (&f - frames);
    }
}

// Opening asks for the package once; while it is not in, each frame polls without asking again, and once it is in
// the menu is loaded and polls no more, also when it opens again. Unloaded, the next opening asks again.
TEST_F(MenuBase, OpeningAsksForThePackageOnceAndEachFramePollsUntilItIsIn)
{
    const struct
    {
        int iAnswerAt;
        bool bLoadedAtOnce;
        const char* pcPollsAfterThreeFrames;
        bool bLoadedAfterThreeFrames;
    } cases[] = {{1, true, "1", true}, {2, false, "10", true}, {4, false, "1000", true}, {0, false, "1000", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iAnswerAt);
        PolledMenu menu(c.iAnswerAt);
        menu.Open();
        EXPECT_EQ(menu.m_polls, "1");
        EXPECT_EQ(menu.IsLoaded(), c.bLoadedAtOnce);
        EXPECT_EQ(menu.IsLoadPending(), !c.bLoadedAtOnce);
        for (int i = 0; i < 3; ++i) menu.UpdateFrame(0.016f, 0.016f);
        EXPECT_EQ(menu.m_polls, c.pcPollsAfterThreeFrames);
        EXPECT_EQ(menu.IsLoaded(), c.bLoadedAfterThreeFrames);
        EXPECT_EQ(menu.IsLoadPending(), !c.bLoadedAfterThreeFrames);
        if (!c.bLoadedAfterThreeFrames) continue;
        menu.Close();
        menu.Open();
        EXPECT_EQ(menu.m_polls, c.pcPollsAfterThreeFrames);
        menu.Unload();
        EXPECT_FALSE(menu.IsLoaded());
        menu.m_polls.clear();
        menu.m_iAnswerAt = 1;
        menu.Open();
        EXPECT_EQ(menu.m_polls, "1");
        EXPECT_TRUE(menu.IsLoaded());
    }
}

// A menu's opening takes away a cut-scene's black fade and letterbox, each played out ("ANIM_START" to "ANIM_END"
// and "ANIM_END" to "ANIM_START"), and forgets their wishes, so that neither comes back over the menu.
TEST_F(MenuBase, OpeningTakesAwayTheFadeAndTheLetterbox)
{
    VnTestUiKeyScene scene(
        "POPUP", {{"POPUP\\FADE", {"ANIM_START", "ANIM_END"}}, {"POPUP\\LETTERBOX", {"ANIM_START", "ANIM_END"}}});
    VnAdventureGame_OverlayManager overlayManager;
    VnAdventureGame_Overlays& overlays = overlayManager.GetOverlays();
    overlays.m_bFadeShown = overlays.m_bFadeWanted = 1;
    overlays.m_bLetterBoxShown = overlays.m_bLetterBoxWanted = 1;
    TestMenu menu;
    menu.Open();
    menu.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(overlays.m_bFadeShown + overlays.m_bFadeWanted, 0);
    EXPECT_EQ(overlays.m_bLetterBoxShown + overlays.m_bLetterBoxWanted, 0);
    EXPECT_EQ(scene.Range("POPUP\\FADE"), "ANIM_START-ANIM_END");
    EXPECT_EQ(scene.Range("POPUP\\LETTERBOX"), "ANIM_END-ANIM_START");
}
