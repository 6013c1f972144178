#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "TolvarTool/Siff/TolvarHash.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/ui/menus/Halvix_MainMenu.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "tests/support/engine/VnTestPadInput.h"
#include "tests/support/engine/VnTestPlayingAudio.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"
#include "tests/support/engine/VnTestUiTextScene.h"

namespace
{
// Without the package every element counts as finished: each step of opening
// and closing takes one update.
class CollectionsScreen : public VnTestScreens
{
protected:
    // The screen counts as shown without its package.
    struct Shown : VnAdventureGame_Collectables
    {
        void ForceShown() { m_iShown = 1; }
    };
    // Ten seconds of looped music, made ready to play.
    static VnTNodeRef<VnDefAudioNode> LoopedMusic(VnTestPlayingAudio& audio)
    {
        audio.Tone("music.wav", 441000);
        VnTNodeRef<VnDefAudioNode> music = audio.Manager().CreateAudioDef();
        music->m_data.m_uiFlags = VN_ADF_PLAY_LOOPED;
        music->SetAudioFilename("music.wav");
        return music;
    }
    // The screen's input read for a frame of the pad holding those buttons: the control highlighted then.
    int PadInput(uint32_t uiHeld)
    {
        VnTestPadInput(uiHeld);
        m_screen.UpdateInput();
        return m_screen.m_iHighlighted;
    }
    VnAdventureGameManager m_game;
    Shown m_screen;
};
} // namespace

TEST_F(CollectionsScreen, TheRowShowsTheThreeCardsBeforeTheCurrentOneAndTheArrowsWrap)
{
    const int aiExpected[8] = {7, 8, 9, 0, 1, 2, 3, 4};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m_screen.EntryAtPlace(i), aiExpected[i]) << i;
    m_screen.ChooseControl(VnAdventureGame_Collectables::CONTROL_PREVIOUS);
    EXPECT_EQ(m_screen.m_iCurrentCard, 9);
    EXPECT_EQ(m_screen.m_iCardState, 3);
    // From the last card the row runs over the set's end back to its first.
    const int aiFromLast[8] = {6, 7, 8, 9, 0, 1, 2, 3};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m_screen.EntryAtPlace(i), aiFromLast[i]) << i;
    m_screen.m_iCardState = 0;
    m_screen.ChooseControl(VnAdventureGame_Collectables::CONTROL_NEXT);
    EXPECT_EQ(m_screen.m_iCurrentCard, 0);
    EXPECT_EQ(m_screen.EntryAtPlace(7), 4);
    // A set change: the new tab is disabled, the old one enabled again.
    m_screen.ChooseControl(2);
    EXPECT_EQ(m_screen.m_iCurrentCategory, 2);
    EXPECT_EQ(m_screen.GetControl(2)->m_iEnabled, 0);
    EXPECT_EQ(m_screen.GetControl(0)->m_iEnabled, 1);
    EXPECT_EQ(m_screen.m_iCardState, 5);
}

TEST_F(CollectionsScreen, PadStepsOverTheCurrentSetsTabAndLeftOnTheArrowStaysWithSetZero)
{
    m_screen.ForceShown();
    m_screen.Update(); // the tabs are held: set 0's tab disabled
    ASSERT_EQ(m_screen.GetControl(0)->m_iEnabled, 0);
    m_screen.m_iHighlighted = -1;
    EXPECT_EQ(PadInput(0), 1); // the first enabled control
    EXPECT_EQ(PadInput(VN_SCREEN_PAD_RIGHT), VnAdventureGame_Collectables::CONTROL_PREVIOUS);
    EXPECT_FLOAT_EQ(m_screen.m_fRepeatTimer, 0.5f);
    m_screen.m_fRepeatTimer = 0.0f;
    // Left from the previous-card arrow aims at tab 0, which is disabled: the highlight stays.
    EXPECT_EQ(PadInput(VN_SCREEN_PAD_LEFT), VnAdventureGame_Collectables::CONTROL_PREVIOUS);
    m_screen.m_fRepeatTimer = 0.0f;
    // Up from tab 2 skips nothing; up from tab 1 aims at the disabled tab 0 and stays.
    m_screen.m_iHighlighted = 1;
    EXPECT_EQ(PadInput(VN_SCREEN_PAD_UP), 1);
}

// The highlighted tab chosen (its set shown, the tab disabled): the highlight moves on to the next control that can
// be chosen, the tab after it.
TEST_F(CollectionsScreen, AHighlightedTabThatIsChosenHandsTheHighlightToTheNextControl)
{
    m_screen.ForceShown();
    m_screen.Update();
    // The tab after set 2's is set 3's; after the last set's (4) it is Back (5).
    for (const auto& [iTab, iNext] : {std::pair{2, 3}, std::pair{4, 5}}) {
        m_screen.m_iHighlighted = iTab;
        m_screen.ChooseControl(iTab);
        ASSERT_EQ(m_screen.GetControl(iTab)->m_iEnabled, 0);
        ASSERT_EQ(m_screen.GetControl(iNext)->m_iEnabled, 1);
        m_screen.m_iCardState = 0; // the set's cards have come in
        EXPECT_EQ(PadInput(0), iNext) << iTab;
    }
}

// Down on the pad steps the highlight down the tabs to Back (5) and no further; set 0's tab, the current, is skipped
// by starting below it.
TEST_F(CollectionsScreen, PadDownStepsDownTheTabsToBackAndStops)
{
    m_screen.ForceShown();
    m_screen.Update();
    m_screen.m_iHighlighted = 1;
    for (const int iExpected : {2, 3, 4, 5, 5}) {
        m_screen.m_fRepeatTimer = 0.0f;
        EXPECT_EQ(PadInput(VN_SCREEN_PAD_DOWN), iExpected);
    }
}

TEST_F(CollectionsScreen, OpeningIsRefusedWhileATransitionRunsAndClosingToTheGameGivesThePauseBack)
{
    VnAdventureGame_HudManager hud;
    m_screen.SetSource(VnAdventureGame_Collectables::SOURCE_GAME);
    // Without its package the scene cannot be shown: the open starts but the screen stays hidden.
    EXPECT_EQ(m_screen.SetOpen(1, 0), 1);
    EXPECT_TRUE(m_game.IsPauseRequested());
    EXPECT_EQ(hud.GetHideRequestCount(), 1); // the HUD steps aside for it
    EXPECT_EQ(m_screen.SetOpen(1, 0), 0);    // a transition runs
    for (int i = 0; i < 3; ++i) m_screen.UpdateTransition();
    EXPECT_EQ(m_screen.m_bTransition, 0);
    EXPECT_EQ(m_screen.GetSoundsAsked(), 1);
    EXPECT_EQ(m_screen.GetLastSoundAsked(), 7); // the parts came in with the appear sound
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    m_screen.ForceShown();
    EXPECT_EQ(m_screen.SetOpen(0, 0), 1);
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    for (int i = 0; i < 3; ++i) m_screen.UpdateTransition();
    EXPECT_EQ(m_screen.m_bTransition, 0);
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_EQ(hud.GetHideRequestCount(), 0);
}

// Closed, the screen goes back where it was opened from: from the pause menu the menu is asked to open again on its
// way back (mode 0), from the front end the main menu opens; the game is held until then (the pause menu or the menus
// take it over).
TEST_F(CollectionsScreen, ClosingGoesBackToThePauseMenuOrTheMainMenuItCameFrom)
{
    VnAdventureGame_MenuManager menus;
    menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_MAIN, std::make_unique<Halvix_MainMenu>());
    VnAdventureGame_PauseManager pause;
    for (const int iSource :
         {int(VnAdventureGame_Collectables::SOURCE_PAUSE_MENU), int(VnAdventureGame_Collectables::SOURCE_FRONT_END)}) {
        SCOPED_TRACE(iSource);
        pause.GetMenu().SetOpenMode(1);
        Shown screen;
        screen.SetSource(iSource);
        ASSERT_EQ(screen.SetOpen(1, 0), 1);
        for (int i = 0; i < 3; ++i) screen.UpdateTransition();
        screen.ForceShown();
        ASSERT_EQ(screen.SetOpen(0, 0), 1);
        for (int i = 0; i < 3 && screen.m_bTransition; ++i) screen.UpdateTransition();
        EXPECT_EQ(screen.m_bTransition, 0);
        const bool bPause = iSource == VnAdventureGame_Collectables::SOURCE_PAUSE_MENU;
        EXPECT_EQ(pause.GetMenu().GetOpenMode(), bPause ? 0 : 1);
        VnAdventureGame_MenuBase* pCurrent = menus.GetCurrentMenu();
        EXPECT_EQ(pCurrent ? pCurrent->m_iMenuIndex : -1, bPause ? -1 : int(VnAdventureGame_MenuManager::MENU_MAIN));
    }
}

// Opening the screen pauses the sounds that play; closed back to the game they play on, closed back to the pause menu
// or the front end they stay paused for the screen taking over. Read straight after the screen's own steps: the
// audio's next pass follows the game's clock, which this test does not hold.
TEST_F(CollectionsScreen, OnlyClosingBackToTheGameLetsThePausedSoundsPlayOn)
{
    VnTestPlayingAudio audio;
    ASSERT_TRUE(audio.IsOpen());
    VnTNodeRef<VnDefAudioNode> music = LoopedMusic(audio);
    VnAdventureGame_MenuManager menus;
    menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_MAIN, std::make_unique<Halvix_MainMenu>());
    VnAdventureGame_PauseManager pause;
    for (const int iSource :
         {int(VnAdventureGame_Collectables::SOURCE_GAME), int(VnAdventureGame_Collectables::SOURCE_PAUSE_MENU),
          int(VnAdventureGame_Collectables::SOURCE_FRONT_END)}) {
        SCOPED_TRACE(iSource);
        VnSgAudioNode* pMusic = audio.Manager().PlaySound(music, nullptr);
        audio.Pass(1);
        ASSERT_TRUE(VnTestPlayingAudio::Playing(pMusic));
        ASSERT_FALSE(VnTestPlayingAudio::Paused(pMusic));
        Shown screen;
        screen.SetSource(iSource);
        ASSERT_EQ(screen.SetOpen(1, 0), 1);
        for (int i = 0; i < 3; ++i) screen.UpdateTransition();
        EXPECT_TRUE(VnTestPlayingAudio::Paused(pMusic));
        screen.ForceShown();
        ASSERT_EQ(screen.SetOpen(0, 0), 1);
        for (int i = 0; i < 3 && screen.m_bTransition; ++i) screen.UpdateTransition();
        ASSERT_EQ(screen.m_bTransition, 0);
        const bool bGame = iSource == VnAdventureGame_Collectables::SOURCE_GAME;
        EXPECT_TRUE(VnTestPlayingAudio::Playing(pMusic));
        EXPECT_EQ(VnTestPlayingAudio::Paused(pMusic), !bGame);
        audio.Manager().StopAllSounds();
        audio.Pass(1);
    }
}

// The set's name over the cards is the set shown: "Orlens" (set 0) as the screen opens; a tab chosen, the old name
// stays while the cards swap out and the new set's name ("Friends", set 2) comes with its cards.
TEST_F(CollectionsScreen, TheSetsNameChangesWithItsCards)
{
    VnTestUiTextScene scene("COLLECTIONS", {"COLLECTIONS\\STRING_SETNAME"},
                            {{"ORLENS", "Orlens"}, {"FRIENDS", "Friends"}});
    const auto name = [] { return VnTestUiTextScene::Text("COLLECTIONS\\STRING_SETNAME"); };
    ASSERT_EQ(m_screen.SetOpen(1, 0), 1);
    EXPECT_EQ(name(), "Orlens");
    for (int i = 0; i < 3; ++i) m_screen.UpdateTransition();
    m_screen.ForceShown();
    m_screen.Update();
    m_screen.ChooseControl(2);
    ASSERT_EQ(m_screen.m_iCardState, 5);
    EXPECT_EQ(name(), "Orlens");
    m_screen.Update(); // the swap has run (without the package at once): the new set's cards and name
    EXPECT_EQ(m_screen.m_iCardState, 6);
    EXPECT_EQ(name(), "Friends");
    m_screen.Update();
    EXPECT_EQ(m_screen.m_iCardState, 0);
    EXPECT_EQ(name(), "Friends");
}

// In mouse mode the pointer's control is highlighted; an arrow key takes the highlight over (Down: tab 2 to tab 3)
// and keeps it while the mouse rests; the mouse moved onto tab 4 takes it back.
TEST_F(CollectionsScreen, AMovedMouseTakesTheHighlightBackFromTheKeys)
{
    m_screen.ForceShown();
    m_screen.Update();
    // The tabs' places on the layout (tab 2 at 237.8, 251.4; tab 4 at 264.0, 330.0).
    const auto input = [](float fX, float fY, int iKey) {
        VnScreenInput in;
        in.m_bMousePresent = in.m_bKeyboardPresent = true;
        in.m_fCursorX = fX / 1.28f;
        in.m_fCursorY = fY / 0.72f;
        if (iKey >= 0) in.m_aucKeyPressed[iKey] = 1;
        VnAdventureGame_TolvarBase::SetInput(in);
        VnAdventureGame_TolvarBase::s_bMouseMode = 1;
    };
    input(237.8f, 251.4f, -1);
    m_screen.UpdateInput();
    ASSERT_EQ(m_screen.m_iHighlighted, 2);
    input(237.8f, 251.4f, VnAdventureGame_TolvarBase::KEY_DOWN);
    m_screen.UpdateInput();
    EXPECT_EQ(m_screen.m_iHighlighted, 3);
    input(237.8f, 251.4f, -1);
    m_screen.UpdateInput();
    EXPECT_EQ(m_screen.m_iHighlighted, 3);
    input(264.0f, 330.0f, -1);
    m_screen.UpdateInput();
    EXPECT_EQ(m_screen.m_iHighlighted, 4);
}

// With the pointer resting off every control nothing is highlighted; the first arrow pressed brings the highlight to
// the first control that can be taken, tab 1 (set 0's tab is the current set's, disabled), and only the next press
// steps on: Down to tab 2. Right, pressed first, also lands on tab 1, not on the previous-card arrow (6). (The first
// press used to step on as well: Down showed tab 2, so one press never reached tab 1.)
TEST_F(CollectionsScreen, TheFirstArrowFromTheRestingPointerLandsOnTheFirstControlItCanTake)
{
    // The pointer rests at x 1100 or 1120, y 650, right of the cards and below them: on no control. Moved between
    // the two, it takes the highlight back from the keys.
    float fRestX = 1100.0f;
    const auto frame = [this, &fRestX](int iKey) {
        VnScreenInput in;
        in.m_bMousePresent = in.m_bKeyboardPresent = true;
        in.m_fCursorX = fRestX / 1.28f;
        in.m_fCursorY = 650.0f / 0.72f;
        if (iKey >= 0) in.m_aucKeyPressed[iKey] = 1;
        VnAdventureGame_TolvarBase::SetInput(in);
        VnAdventureGame_TolvarBase::s_bMouseMode = 1;
        m_screen.UpdateInput();
        return m_screen.m_iHighlighted;
    };
    using B = VnAdventureGame_TolvarBase;
    const struct
    {
        int iFirstKey;
        int iAfterFirst, iAfterDown;
    } aCases[] = {{B::KEY_DOWN, 1, 2}, {B::KEY_RIGHT, 1, 2}};
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.iFirstKey);
        m_screen.ForceShown();
        m_screen.Update(); // the tabs are held: set 0's tab disabled
        fRestX = fRestX == 1100.0f ? 1120.0f : 1100.0f;
        ASSERT_EQ(m_screen.GetControl(0)->m_iEnabled, 0);
        ASSERT_EQ(frame(-1), -1);
        EXPECT_EQ(frame(c.iFirstKey), c.iAfterFirst);
        EXPECT_EQ(frame(B::KEY_DOWN), c.iAfterDown);
    }
}

// Each control asks for its own sound once: the arrows bank entry 11, a set's tab 10, back 8.
TEST_F(CollectionsScreen, EachControlSoundsItsOwnCue)
{
    using Screen = VnAdventureGame_Collectables;
    const struct
    {
        int iControl;
        int iSound;
    } cases[] = {{Screen::CONTROL_PREVIOUS, 11}, {Screen::CONTROL_NEXT, 11}, {2, 10}, {Screen::CONTROL_BACK, 8}};
    int iAsked = 0;
    for (const auto& c : cases) {
        m_screen.m_iCardState = 0;
        m_screen.ChooseControl(c.iControl);
        EXPECT_EQ(m_screen.GetSoundsAsked(), ++iAsked) << c.iControl;
        EXPECT_EQ(m_screen.GetLastSoundAsked(), c.iSound) << c.iControl;
        EXPECT_TRUE(m_screen.GetLastSoundOverlaps()) << c.iControl;
    }
}

// The middle card (place 4) names and describes itself once collected; an uncollected one shows the card's back and
// no words. Set 0's card 1 is collected: as the screen opens card 0 stands in the middle with the back and no words,
// card 1 in the next place with its picture; the next-card arrow brings card 1 to the middle with its words.
TEST_F(CollectionsScreen, OnlyACollectedMiddleCardShowsItsPictureNameAndDescription)
{
    VnAdventureGame_CollectablesManager cards;
    VnAdventureGame_CollectableEntry& card = cards.GetCard(0, 1);
    card.m_uiCollected = 1;
    card.m_uiTitle = TolvarHash("C1_T");
    card.m_uiDescription = TolvarHash("C1_D");
    card.m_uiImage = TolvarHash("c1.tga");
    const char* const pcName = "COLLECTIONS\\STRING_CARDNAME";
    const char* const pcDesc = "COLLECTIONS\\STRING_CARDDESC";
    VnTestUiKeyScene scene("COLLECTIONS", {{pcName, {"K"}}, {pcDesc, {"K"}}}, {{"C1_T", "Lamp"}, {"C1_D", "Found"}},
                           {"COLLECTIONS\\CARD04", "COLLECTIONS\\CARD05", "COLLECTIONS\\CARD04_REFLECTION"},
                           {"c1.tga", "card_back.tga"});
    ASSERT_EQ(m_screen.SetOpen(1, 0), 1);
    EXPECT_EQ(scene.Picture("COLLECTIONS\\CARD04"), "card_back.tga");
    EXPECT_EQ(scene.Picture("COLLECTIONS\\CARD04_REFLECTION"), "card_back.tga");
    EXPECT_EQ(scene.Picture("COLLECTIONS\\CARD05"), "c1.tga");
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcName)->m_bShown);
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcDesc)->m_bShown);
    for (int i = 0; i < 3; ++i) m_screen.UpdateTransition();
    m_screen.ForceShown();
    m_screen.ChooseControl(VnAdventureGame_Collectables::CONTROL_NEXT);
    for (int i = 0; i < 2; ++i) m_screen.Update(); // the row moves and settles
    ASSERT_EQ(m_screen.m_iCardState, 0);
    EXPECT_EQ(scene.Picture("COLLECTIONS\\CARD04"), "c1.tga");
    EXPECT_EQ(scene.Picture("COLLECTIONS\\CARD04_REFLECTION"), "c1.tga");
    EXPECT_EQ(VnTestUiKeyScene::Text(pcName), "Lamp");
    EXPECT_EQ(VnTestUiKeyScene::Text(pcDesc), "Found");
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcName)->m_bShown);
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcDesc)->m_bShown);
}

// The arrow keys step the highlight up and down the column (tab 3: Up to tab 2, Down to tab 4), and only while the
// screen is shown: a hidden screen leaves the highlight where it is.
TEST_F(CollectionsScreen, TheArrowKeysStepTheHighlightOnlyWhileTheScreenIsShown)
{
    const auto press = [&](int iKey, int iFrom) {
        VnScreenInput in;
        in.m_bKeyboardPresent = true;
        in.m_aucKeyPressed[iKey] = 1;
        VnAdventureGame_TolvarBase::SetInput(in);
        m_screen.m_iHighlighted = iFrom;
        m_screen.UpdateInput();
        return m_screen.m_iHighlighted;
    };
    using B = VnAdventureGame_TolvarBase;
    ASSERT_FALSE(m_screen.IsShown());
    EXPECT_EQ(press(B::KEY_UP, 3), 3);
    EXPECT_EQ(press(B::KEY_DOWN, 3), 3);
    m_screen.ForceShown();
    m_screen.Update();
    EXPECT_EQ(press(B::KEY_UP, 3), 2);
    EXPECT_EQ(press(B::KEY_DOWN, 3), 4);
}

// The background comes in with its own animation only over the front end; over the game or the pause menu it stands
// in at once. Going out it plays back over the game and stands out at once over the menus it hands back to.
TEST_F(CollectionsScreen, TheBackgroundPlaysInAndOutOnlyWhereItIsSeenToCome)
{
    const char* pcBackground = "COLLECTIONS\\BACKGROUND";
    VnTestUiKeyScene scene("COLLECTIONS", {{pcBackground, {"INGAME_ANIMIN_START", "INGAME_ANIMIN_END"}}});
    using C = VnAdventureGame_Collectables;
    const struct
    {
        int iSource;
        const char *pcIn, *pcOut;
    } cases[] = {
        {C::SOURCE_FRONT_END, "INGAME_ANIMIN_START-INGAME_ANIMIN_END", "INGAME_ANIMIN_START-INGAME_ANIMIN_START"},
        {C::SOURCE_GAME, "INGAME_ANIMIN_END-INGAME_ANIMIN_END", "INGAME_ANIMIN_END-INGAME_ANIMIN_START"},
        {C::SOURCE_PAUSE_MENU, "INGAME_ANIMIN_END-INGAME_ANIMIN_END", "INGAME_ANIMIN_START-INGAME_ANIMIN_START"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iSource);
        VnTestUiKeyScene::FinishAll({pcBackground});
        VnScreenPlay(TolvarHash(pcBackground), TolvarHash("INGAME_ANIMIN_START"), TolvarHash("INGAME_ANIMIN_START"));
        Shown screen;
        screen.SetSource(c.iSource);
        ASSERT_EQ(screen.SetOpen(1, 0), 1);
        screen.UpdateTransition();
        EXPECT_EQ(scene.Range(pcBackground), c.pcIn);
        VnTestUiKeyScene::FinishAll({pcBackground});
        for (int i = 0; i < 3 && screen.m_bTransition; ++i) screen.UpdateTransition();
        ASSERT_EQ(screen.m_bTransition, 0);
        screen.ForceShown();
        ASSERT_EQ(screen.SetOpen(0, 0), 1);
        screen.UpdateTransition();
        screen.UpdateTransition();
        EXPECT_EQ(scene.Range(pcBackground), c.pcOut);
        VnTestUiKeyScene::FinishAll({pcBackground});
        screen.UpdateTransition();
        EXPECT_EQ(screen.m_bTransition, 0);
    }
}

// Clearing the collected cards (the front end's reset) closes a screen that is up, as a close does, and starts the
// next opening on the first set and card.
TEST_F(CollectionsScreen, ClearingTheCollectedCardsClosesAScreenThatIsUp)
{
    m_screen.SetSource(VnAdventureGame_Collectables::SOURCE_GAME);
    ASSERT_EQ(m_screen.SetOpen(1, 0), 1);
    for (int i = 0; i < 3; ++i) m_screen.UpdateTransition();
    m_screen.ForceShown();
    m_screen.m_iCurrentCategory = 2;
    m_screen.m_iHighlighted = 3;
    m_screen.ClearCollected();
    EXPECT_EQ(m_screen.m_bTransition, 1);
    EXPECT_EQ(m_screen.m_bClosing, 1);
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    EXPECT_EQ(m_screen.m_iCurrentCategory, 0);
    EXPECT_EQ(m_screen.m_iHighlighted, 0);
    // The close plays the cards out from its first step, with the appear sound once.
    const int iSounds = m_screen.GetSoundsAsked();
    for (int i = 0; i < 3 && m_screen.m_bTransition; ++i) m_screen.UpdateTransition();
    EXPECT_EQ(m_screen.m_bTransition, 0);
    EXPECT_EQ(m_screen.GetSoundsAsked() - iSounds, 1);
    EXPECT_EQ(m_screen.GetLastSoundAsked(), VnAdventureGame_TolvarBase::SOUND_APPEAR);
    EXPECT_FALSE(m_game.IsPauseRequested());
}

// With its scene ("COLLECTIONS") in, opening brings the screen's own scene up at once and an immediate close takes
// it down.
TEST_F(CollectionsScreen, OpeningBringsItsOwnSceneUp)
{
    VnTestUiKeyScene scene("COLLECTIONS", {{"COLLECTIONS\\BACKGROUND", {"INGAME_ANIMIN_START", "INGAME_ANIMIN_END"}}});
    m_screen.SetSource(VnAdventureGame_Collectables::SOURCE_GAME);
    ASSERT_FALSE(m_screen.IsShown());
    ASSERT_EQ(m_screen.SetOpen(1, 0), 1);
    EXPECT_TRUE(m_screen.IsShown());
    for (int i = 0; i < 3 && m_screen.m_bTransition; ++i) {
        VnTestUiKeyScene::FinishAll({"COLLECTIONS\\BACKGROUND"});
        m_screen.UpdateTransition();
    }
    ASSERT_EQ(m_screen.SetOpen(0, 1), 1);
    EXPECT_FALSE(m_screen.IsShown());
}

// The screen's own update reads the pad: a step down from set 1's tab lands on set 2's.
TEST_F(CollectionsScreen, TheScreensUpdateTakesThePadsSteps)
{
    m_screen.ForceShown();
    m_screen.Update();
    m_screen.m_iHighlighted = 1;
    m_screen.m_fRepeatTimer = 0.0f;
    VnTestPadInput(VN_SCREEN_PAD_DOWN);
    m_screen.Update();
    EXPECT_EQ(m_screen.m_iHighlighted, 2);
}

// The screen covers the act's overlays (taken down, and marked as under a menu) from the moment it is asked to open,
// before its way in has run, and uncovers them once its parts are out on the way back; a close at once uncovers them
// at once.
TEST_F(CollectionsScreen, TheOverlaysAreCoveredFromTheOpeningUntilThePartsAreOut)
{
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_Overlays& o = overlays.GetOverlays();
    m_screen.SetSource(VnAdventureGame_Collectables::SOURCE_GAME);
    ASSERT_EQ(m_screen.SetOpen(1, 0), 1);
    EXPECT_EQ(o.m_bCoveredByMenu, 1);
    EXPECT_TRUE(o.IsHideRequested());
    for (int i = 0; i < 3; ++i) m_screen.UpdateTransition();
    ASSERT_EQ(m_screen.m_bTransition, 0);
    m_screen.ForceShown();
    ASSERT_EQ(m_screen.SetOpen(0, 0), 1);
    m_screen.UpdateTransition(); // the parts play out
    EXPECT_EQ(o.m_bCoveredByMenu, 1);
    m_screen.UpdateTransition(); // they are out
    EXPECT_EQ(o.m_bCoveredByMenu, 0);
    EXPECT_FALSE(o.IsHideRequested());
    // Another screen opened, then closed at once.
    Shown other;
    other.SetSource(VnAdventureGame_Collectables::SOURCE_GAME);
    ASSERT_EQ(other.SetOpen(1, 0), 1);
    for (int i = 0; i < 3; ++i) other.UpdateTransition();
    other.ForceShown();
    ASSERT_EQ(o.m_bCoveredByMenu, 1);
    ASSERT_EQ(other.SetOpen(0, 1), 1);
    EXPECT_EQ(o.m_bCoveredByMenu, 0);
    EXPECT_FALSE(o.IsHideRequested());
}

// A highlight moved by the pad plays the bar in (from its highlight's start to its end) with the marker and its status
// at the new control's key ("OPT03" for set 2's tab); once in, the bar loops.
TEST_F(CollectionsScreen, AMovedHighlightPlaysTheBarInAtItsControlThenLoops)
{
    const std::vector<std::string> keys = {"OPT01", "OPT02", "OPT03", "OPT04", "OPT05", "OPT06", "OPTPREV", "OPTNEXT"};
    const char* pcBar = "COLLECTIONS\\HILITE";
    VnTestUiKeyScene scene("COLLECTIONS",
                           {{pcBar, {"HILITE_START", "HILITE_END", "HILITELOOP_START", "HILITELOOP_END"}},
                            {"COLLECTIONS\\HILITE_POS", keys},
                            {"COLLECTIONS\\HILITE_STATUS", keys}});
    m_screen.SetHideRequest(false); // up, as an opening leaves it
    m_screen.Update();
    ASSERT_TRUE(m_screen.IsShown());
    m_screen.m_iHighlighted = m_screen.m_iPrevHighlighted = 1;
    m_screen.m_fRepeatTimer = 0.0f;
    const int iSounds = m_screen.GetSoundsAsked();
    VnTestPadInput(VN_SCREEN_PAD_DOWN);
    m_screen.Update();
    ASSERT_EQ(m_screen.m_iHighlighted, 2);
    EXPECT_EQ(scene.Range(pcBar), "HILITE_START-HILITE_END");
    EXPECT_EQ(scene.Range("COLLECTIONS\\HILITE_POS"), "OPT03-OPT03");
    EXPECT_EQ(scene.Range("COLLECTIONS\\HILITE_STATUS"), "OPT03-OPT03");
    EXPECT_EQ(m_screen.GetSoundsAsked() - iSounds, 1);
    EXPECT_EQ(m_screen.GetLastSoundAsked(), VnAdventureGame_TolvarBase::SOUND_HOVER);
    VnTestUiKeyScene::FinishAll({pcBar});
    VnAdventureGame_TolvarBase::SetInput(VnScreenInput());
    m_screen.Update();
    EXPECT_EQ(scene.Range(pcBar), "HILITELOOP_START-HILITELOOP_END");
}

// A screen that goes while it is up (the front end taken down) gives the game's pause back but leaves the sounds it
// paused as they are: nothing plays on under whatever comes next.
TEST_F(CollectionsScreen, AScreenGoneWhileUpGivesThePauseBackAndLeavesTheSoundsPaused)
{
    VnTestPlayingAudio audio;
    ASSERT_TRUE(audio.IsOpen());
    VnTNodeRef<VnDefAudioNode> music = LoopedMusic(audio);
    VnSgAudioNode* pMusic = audio.Manager().PlaySound(music, nullptr);
    audio.Pass(1);
    ASSERT_TRUE(VnTestPlayingAudio::Playing(pMusic));
    {
        Shown screen;
        screen.SetSource(VnAdventureGame_Collectables::SOURCE_GAME);
        ASSERT_EQ(screen.SetOpen(1, 0), 1);
        for (int i = 0; i < 3; ++i) screen.UpdateTransition();
        ASSERT_TRUE(VnTestPlayingAudio::Paused(pMusic));
        ASSERT_TRUE(m_game.IsPauseRequested());
    }
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_TRUE(VnTestPlayingAudio::Paused(pMusic));
    audio.Manager().StopAllSounds();
    audio.Pass(1);
}
