// Rules of the mini-games that a slip would break without any other test
// noticing: the panel's pad at the keypad's edges, the intro after a win, the
// beacon's knob click at its rounding digit, the catalyst ring's wrap just
// below 0 and the simple oscillator's pull, danger line and retry.
#include <gtest/gtest.h>

#include <vector>

#include "TolvarTool/Siff/TolvarHash.h"
#include "game/minigames/Halvix_MiniAssemble.h"
#include "game/minigames/Halvix_MiniBeacon.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/Halvix_MiniNano.h"
#include "game/minigames/Halvix_MiniPanel.h"
#include "game/minigames/Halvix_MiniSimpleOsc.h"
#include "game/minigames/VnOscWave.h"
#include "game/ui/screens/VnAdventureGame_TolvarBound.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "test_minigame_fixture.h"

namespace
{
class MiniGameRules : public MiniGameStage
{
protected:
    Halvix_MiniPanel& Panel() { return *m_mini.GameOf<Halvix_MiniPanel>(); }
    Halvix_MiniSimpleOsc& Osc() { return *m_mini.GameOf<Halvix_MiniSimpleOsc>(); }
    // The oscillator started with its target wave at frequency and amplitude 0.5.
    void StartOscOnTarget()
    {
        Osc().m_fTargetFrequency = 0.5f;
        Osc().m_fTargetAmplitude = 0.5f;
        StartLoaded(&Osc());
    }
    // Runs the panel until its code has been shown and it takes input.
    void PanelTakingInput()
    {
        NoInput();
        for (int i = 0; i < 8 && Panel().m_uiPanelState != 1; ++i) Step();
        ASSERT_EQ(Panel().m_uiPanelState, 1);
    }
    // The panel started and taking input, the pad let go and its selection on the code's first key, with the pad's
    // wait run out.
    void PanelOnTheCodesFirstKey()
    {
        StartLoaded(&Panel());
        ASSERT_NO_FATAL_FAILURE(PanelTakingInput());
        Pad(0, 0);
        Panel().SetRequestedSelection(Panel().m_Code[0]);
        Step(0.6f);
    }
};
} // namespace

// The keypad is 3 x 3, buttons 0..8 row by row: down and up move a row, right and left run on through the rows,
// and nothing moves past the pad's edges. From nothing, down and right choose button 0. A move holds the pad for a
// quarter of a second; the first choice holds nothing.
TEST_F(MiniGameRules, PanelPadNavigationStopsAtTheKeypadEdges)
{
    StartLoaded(&Panel());
    PanelTakingInput();
    // 0.6 s: any step's wait runs out.
    ExpectPadMoves(Panel(), 0.6f,
                   {
                       {-1, VN_SCREEN_PAD_DOWN, 0},
                       {-1, VN_SCREEN_PAD_RIGHT, 0},
                       {-1, VN_SCREEN_PAD_UP, -1},
                       {-1, VN_SCREEN_PAD_LEFT, -1},
                       {8, VN_SCREEN_PAD_RIGHT, 8},
                       {6, VN_SCREEN_PAD_DOWN, 6},
                       {8, VN_SCREEN_PAD_DOWN, 8},
                       {5, VN_SCREEN_PAD_DOWN, 8},
                       {2, VN_SCREEN_PAD_UP, 2},
                       {3, VN_SCREEN_PAD_UP, 0},
                       {0, VN_SCREEN_PAD_LEFT, 0},
                       {2, VN_SCREEN_PAD_RIGHT, 3},
                       {3, VN_SCREEN_PAD_LEFT, 2},
                       {7, VN_SCREEN_PAD_RIGHT, 8},
                   });
    // Held right from button 4: the move to 5 holds the pad for 0.25 s (0.2 s, then 0.1 s more), then 6.
    PadFrom(Panel(), 4, 0.6f, VN_SCREEN_PAD_RIGHT);
    for (const float f : {0.0f, 0.2f, 0.1f}) {
        Step(f);
        EXPECT_EQ(Panel().GetRequestedSelection(), 5) << f;
    }
    Step(0.0f);
    EXPECT_EQ(Panel().GetRequestedSelection(), 6);
    // Down from nothing chooses button 0 and holds the pad as any move does (it went on down to 3 in the next frame,
    // so a press of a few frames never chose button 0): held, it goes on to 3 once 0.25 s have passed.
    PadFrom(Panel(), -1, 0.6f, VN_SCREEN_PAD_DOWN);
    for (const float f : {0.0f, 0.2f, 0.1f}) {
        Step(f);
        EXPECT_EQ(Panel().GetRequestedSelection(), 0) << f;
    }
    Step(0.0f);
    EXPECT_EQ(Panel().GetRequestedSelection(), 3);
}

// A win clears the intro flag with the puzzle's id: the next puzzle, given its id, shows its intro again.
TEST_F(MiniGameRules, AfterAWinTheNextPuzzleShowsItsIntro)
{
    Panel().SetSequenceLength(1);
    m_mini.SetMiniGameID("PANEL01");
    m_mini.StartMiniGame(&Panel());
    Panel().AssumeLoaded();
    // The intro is up and holds the game: dismiss it and run the game.
    EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
    Dismiss();
    Step();
    ASSERT_EQ(Panel().GetPhase(), MINIGAME_PHASE_RUNNING);
    PanelTakingInput();
    Panel().OnButton(Panel().m_Code[0]);
    for (int i = 0; i < 6 && Panel().GetPhase() != MINIGAME_PHASE_IDLE; ++i) Step();
    ASSERT_EQ(Panel().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_STREQ(m_mini.GetMiniGameID().GetCStr(), "");
    Dismiss();
    for (int i = 0; i < 3; ++i) Step();
    ASSERT_EQ(m_mini.GetActiveGame(), nullptr);
    m_mini.SetMiniGameID("PANEL02");
    m_mini.StartMiniGame(&Panel());
    EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
}

// Whole hundredths, plus one when the next digit is above 5 (not at 5): 0.0951 is 9 hundredths, no click; 0.0961
// rounds to 10, a click.
TEST(MiniGameRulesPlain, BeaconClickRoundsUpOnlyAboveFive)
{
    EXPECT_FALSE(Halvix_MiniBeacon::IsClickValue(0.0951f));
    EXPECT_TRUE(Halvix_MiniBeacon::IsClickValue(0.0961f));
    EXPECT_FALSE(Halvix_MiniBeacon::IsClickValue(0.3951f));
    EXPECT_TRUE(Halvix_MiniBeacon::IsClickValue(0.3961f));
}

// Below 0 by any amount wraps by 360; 360 itself stays.
TEST_F(MiniGameRules, CatalystRingWrapsJustBelowZero)
{
    Halvix_MiniNano& nano = *m_mini.GameOf<Halvix_MiniNano>();
    nano.Easy();
    StartLoaded(&nano);
    nano.m_CatalystRing.m_fAngle = 0.0f;
    nano.TurnCatalysts(-0.5f);
    EXPECT_FLOAT_EQ(nano.m_CatalystRing.m_fAngle, 359.5f);
    nano.m_CatalystRing.m_fAngle = 315.0f;
    nano.TurnCatalysts(45.0f);
    EXPECT_FLOAT_EQ(nano.m_CatalystRing.m_fAngle, 360.0f);
}

// Within both allowances the knobs are pulled 0.0001 a frame towards the target, from either side; the game is won
// in the frame that finds both on the target.
TEST_F(MiniGameRules, SimpleOscPullsBothKnobsOntoTheTargetAndWins)
{
    ASSERT_NO_FATAL_FAILURE(StartOscOnTarget());
    Osc().m_fFrequency = 0.5003f;
    Osc().m_fAmplitude = 0.4998f;
    Step(); // the match flags are found
    EXPECT_EQ(Osc().m_bFrequencyMatch, 1);
    EXPECT_EQ(Osc().m_bAmplitudeMatch, 1);
    EXPECT_FLOAT_EQ(Osc().m_fFrequency, 0.5003f);
    Step(); // the first pull
    EXPECT_NEAR(Osc().m_fFrequency, 0.5002f, 1e-6f);
    EXPECT_NEAR(Osc().m_fAmplitude, 0.4999f, 1e-6f);
    EXPECT_EQ(Osc().GetResult(), MINIGAME_RESULT_NONE);
    for (int i = 0; i < 6 && Osc().GetResult() == MINIGAME_RESULT_NONE; ++i) Step();
    EXPECT_EQ(Osc().GetResult(), MINIGAME_RESULT_SUCCESS);
    // Within 0.0001 the pull stops.
    EXPECT_NEAR(Osc().m_fFrequency, 0.5f, 0.0001f);
    EXPECT_NEAR(Osc().m_fAmplitude, 0.5f, 0.0001f);
}

// The traces follow the knobs each frame: at frequency 0.5 (a step of 0.125 a sample) and amplitude 0.25 the
// player's sample 4 is 0.25 sin 0.5 = 0.119856 and the target's (amplitude 0.5) twice that; sample 0 is 0 on both.
// With both knobs on the target the two traces are one.
TEST_F(MiniGameRules, SimpleOscPlayersTraceFollowsItsKnobs)
{
    ASSERT_NO_FATAL_FAILURE(StartOscOnTarget());
    Osc().m_fFrequency = 0.5f;
    Osc().m_fAmplitude = 0.25f;
    Step();
    for (int n = 0; n < VN_OSC_TRACES; ++n) {
        EXPECT_NEAR(Osc().m_aPlayerTraces[n][0].y, VnOscValueY(0.0f), 1e-3f) << n;
        EXPECT_NEAR(Osc().m_aPlayerTraces[n][4].y, VnOscValueY(0.119856f), 1e-3f) << n;
        EXPECT_NEAR(Osc().m_aTargetTraces[n][4].y, VnOscValueY(0.239713f), 1e-3f) << n;
    }
    Osc().m_fAmplitude = 0.5f;
    Step();
    for (int i = 0; i < VN_OSC_SAMPLES; ++i)
        EXPECT_EQ(Osc().m_aPlayerTraces[0][i].y, Osc().m_aTargetTraces[0][i].y) << i;
}

// The danger flag from danger - warning (2.0 - 0.1) up; above the danger line the game fails and starts over.
TEST_F(MiniGameRules, SimpleOscDangerLineFailsAndTheGameStartsOver)
{
    StartLoaded(&Osc());
    const struct
    {
        float fAmplitude;
        int bDanger;
    } rows[] = {{1.85f, 0}, {1.9f, 1}, {2.0f, 1}};
    for (const auto& r : rows) {
        Osc().m_fAmplitude = r.fAmplitude;
        Step();
        EXPECT_EQ(Osc().m_bDanger, r.bDanger) << r.fAmplitude;
        EXPECT_EQ(Osc().GetResult(), MINIGAME_RESULT_NONE) << r.fAmplitude;
    }
    Osc().m_fAmplitude = 2.01f;
    Step();
    EXPECT_EQ(Osc().GetResult(), MINIGAME_RESULT_FAILURE);
    for (int i = 0; i < 4; ++i) {
        Dismiss();
        Step();
    }
    // Started again: still the active game, knobs back at 0.
    EXPECT_EQ(m_mini.GetActiveGame(), &Osc());
    EXPECT_NE(Osc().GetPhase(), MINIGAME_PHASE_IDLE);
    EXPECT_FLOAT_EQ(Osc().m_fAmplitude, 0.0f);
}

// The signal meter's bands end at their limits: at most 0.2 is 5, up to 0.4 is 4, up to 0.6 3, up to 0.8 2.
TEST(MiniGameRulesPlain, BeaconSignalBandsIncludeTheirUpperLimit)
{
    const struct
    {
        float fMismatch;
        int iBand;
    } rows[] = {{0.4f, 4}, {0.41f, 3}, {0.6f, 3}, {0.61f, 2}, {0.8f, 2}};
    for (const auto& r : rows) EXPECT_EQ(Halvix_MiniBeacon::SignalBand(r.fMismatch), r.iBand) << r.fMismatch;
}

// With the timer on, the time left falls by the frame's length: 10 s less half a second is 9.5 s.
TEST_F(MiniGameRules, BeaconClockCountsDownByTheFrameLength)
{
    Halvix_MiniBeacon& beacon = *m_mini.GameOf<Halvix_MiniBeacon>();
    beacon.m_uiTimerActive = 1;
    beacon.m_fTargetFrequency = beacon.m_fTargetAmplitude = 0.5f;
    beacon.m_fTimeLeft = 10.0f;
    StartLoaded(&beacon);
    Step(0.5f);
    EXPECT_FLOAT_EQ(beacon.m_fTimeLeft, 9.5f);
    Step(0.25f);
    EXPECT_FLOAT_EQ(beacon.m_fTimeLeft, 9.25f);
}

// The hack's bottom row (4..6) goes up by 4 to the row above; the top row (0..3) stays. Left runs on through the
// rows and stops at button 0.
TEST_F(MiniGameRules, HackPadUpFromTheBottomRow)
{
    Halvix_MiniHack& hack = *m_mini.GameOf<Halvix_MiniHack>();
    StartLoaded(&hack);
    const int aiRows[][3] = {{4, 0, 0}, {6, 2, 0}, {3, 3, 0}, {0, 0, 0}, {1, 0, 1}, {4, 3, 1}};
    for (const auto& r : aiRows) {
        Pad(0, 0);
        hack.SetRequestedSelection(r[0]);
        Step(0.3f);
        Pad(r[2] ? VN_SCREEN_PAD_LEFT : VN_SCREEN_PAD_UP, 0);
        Step(0.0f);
        EXPECT_EQ(hack.GetRequestedSelection(), r[1]) << r[0] << (r[2] ? " left" : " up");
    }
}

// The beacon fails only above its danger line: at the line itself it runs on.
TEST_F(MiniGameRules, BeaconFailsOnlyAboveTheDangerLine)
{
    Halvix_MiniBeacon& beacon = *m_mini.GameOf<Halvix_MiniBeacon>();
    beacon.m_fTargetFrequency = beacon.m_fTargetAmplitude = 0.5f;
    StartLoaded(&beacon);
    beacon.m_fAmplitude = beacon.m_fDangerAmplitude;
    Step();
    EXPECT_EQ(beacon.GetResult(), MINIGAME_RESULT_NONE);
    beacon.m_fAmplitude = beacon.m_fDangerAmplitude + 0.01f;
    Step();
    EXPECT_EQ(beacon.GetResult(), MINIGAME_RESULT_FAILURE);
}

// A reset forgets the script's callbacks: a later win, with none set again, calls nothing.
TEST_F(MiniGameRules, ResetForgetsTheCallbacks)
{
    m_mini.SetCallback(m_node.Get(), "Open");
    m_mini.SetFailCallback(m_node.Get(), "Lost");
    Panel().SetSequenceLength(1);
    StartLoaded(&Panel());
    m_mini.Reset();
    StartLoaded(&Panel());
    PanelTakingInput();
    Panel().OnButton(Panel().m_Code[0]);
    for (int i = 0; i < 6; ++i) Step();
    ASSERT_EQ(Panel().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(CallsTo("Open"), 0);
    // The fail callback goes too.
    for (int i = 0; i < 6 && m_mini.GetActiveGame(); ++i) Step();
    m_mini.SetFailCallback(m_node.Get(), "Lost");
    m_mini.Reset();
    StartLoaded(&Panel());
    Step(); // a new code
    PanelTakingInput();
    Panel().OnButton((Panel().m_Code[0] + 1) % 9);
    ASSERT_EQ(Panel().GetResult(), MINIGAME_RESULT_FAILURE);
    for (int i = 0; i < 6; ++i) Step();
    EXPECT_EQ(CallsTo("Lost"), 0);
}

// The danger flag from danger - warning allowance up, at the exact limit too: 2.0 - 0.1 = 1.9.
TEST_F(MiniGameRules, BeaconDangerFlagFromItsExactLimit)
{
    Halvix_MiniBeacon& beacon = *m_mini.GameOf<Halvix_MiniBeacon>();
    beacon.m_fTargetFrequency = beacon.m_fTargetAmplitude = 0.5f;
    StartLoaded(&beacon);
    beacon.m_fDangerAmplitude = 2.0f;
    beacon.m_fAmplitude = 1.9f;
    Step();
    EXPECT_EQ(beacon.m_bDanger, 1);
    beacon.m_fAmplitude = 1.85f;
    Step();
    EXPECT_EQ(beacon.m_bDanger, 0);
}

// A held pad button is not a press: only the frame it goes down presses the panel's chosen button.
TEST_F(MiniGameRules, PanelTakesAPadPressNotAHold)
{
    ASSERT_NO_FATAL_FAILURE(PanelOnTheCodesFirstKey());
    Pad(VN_SCREEN_BUTTON_SELECT, 0);
    Step(0.6f);
    EXPECT_STREQ(Panel().GetDisplay(), "");
    Pad(0, VN_SCREEN_BUTTON_SELECT);
    Step(0.0f);
    EXPECT_EQ(Panel().m_uiNumEntered, 1);
}

// A volatile molecule counts for no colour.
TEST_F(MiniGameRules, NanoVolatileMoleculesCountForNoColour)
{
    Halvix_MiniNano& nano = *m_mini.GameOf<Halvix_MiniNano>();
    nano.Easy();
    StartLoaded(&nano);
    NanoSlot& slot = nano.m_pRings[1].m_pSlots[11];
    slot.m_uiColour = 6;
    slot.m_bActive = 1;
    slot.m_bVolatile = 0;
    const int iWith = nano.CountColour(6);
    slot.m_bVolatile = 1;
    EXPECT_EQ(nano.CountColour(6), iWith - 1);
}

// After a pad press the panel's pad waits half a second before it moves again: not after 0.4 s, after 0.6 s.
TEST_F(MiniGameRules, PanelPadWaitsHalfASecondAfterAPress)
{
    ASSERT_NO_FATAL_FAILURE(PanelOnTheCodesFirstKey());
    Pad(0, VN_SCREEN_BUTTON_SELECT);
    Step(0.0f);
    ASSERT_EQ(Panel().m_uiNumEntered, 1);
    const int iFrom = Panel().GetRequestedSelection();
    // Up from the lower rows, down from the top row: a row's step either way.
    const uint32_t uiDirection = iFrom > 2 ? VN_SCREEN_PAD_UP : VN_SCREEN_PAD_DOWN;
    Pad(0, 0);
    Step(0.4f);
    Pad(uiDirection, 0);
    Step(0.0f);
    EXPECT_EQ(Panel().GetRequestedSelection(), iFrom);
    Step(0.2f);
    Step(0.0f);
    EXPECT_EQ(Panel().GetRequestedSelection(), iFrom > 2 ? iFrom - 3 : iFrom + 3);
}

// An aborted game reports no failure: its result is "aborted", the fail function is not called and it closes.
TEST_F(MiniGameRules, AnAbortIsNoFailure)
{
    m_mini.SetFailCallback(m_node.Get(), "Lost");
    StartLoaded(&Panel());
    Panel().Abort();
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_ABORTED);
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(CallsTo("Lost"), 0);
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
}

// A point over several controls picks the one of the lowest pick priority,
// the first of those on a tie; over none, -1.
TEST(MiniGameRulesPlain, HitControlPicksTheLowestPriorityAndTheFirstOnATie)
{
    Halvix_MiniBeacon game;
    game.AllocControls(3);
    const int aiPriority[3] = {5, 2, 2};
    const float afX[3] = {100.0f, 100.0f, 130.0f};
    for (int i = 0; i < 3; ++i) {
        auto* p = new VnAdventureGame_TolvarControl(0);
        p->SetHitArea(new VnAdventureGame_TolvarBoundCircle(20.0f));
        p->m_fX = afX[i];
        p->m_fY = 100.0f;
        p->m_iPickPriority = aiPriority[i];
        game.SetControl(i, p);
    }
    EXPECT_EQ(game.HitControl(115.0f, 100.0f), 1); // over all three
    EXPECT_EQ(game.HitControl(85.0f, 100.0f), 1);  // over 0 and 1
    EXPECT_EQ(game.HitControl(145.0f, 100.0f), 2); // over 2 alone
    EXPECT_EQ(game.HitControl(100.0f, 130.0f), -1);
}

// Every game counts as an open pop-up from its start until it closes, for the screens that test that count.
TEST_F(MiniGameRules, EachGameCountsAsAnOpenPopUpWhileItRuns)
{
    VnAdventureGame_MiniGameBase* const apGames[] = {
        m_mini.GameOf<Halvix_MiniBeacon>(),   m_mini.GameOf<Halvix_MiniNano>(), m_mini.GameOf<Halvix_MiniCircuit>(),
        m_mini.GameOf<Halvix_MiniAssemble>(), m_mini.GameOf<Halvix_MiniHack>(), m_mini.GameOf<Halvix_MiniPanel>()};
    for (VnAdventureGame_MiniGameBase* pGame : apGames) {
        SCOPED_TRACE(pGame->GetKind());
        ASSERT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
        m_mini.StartMiniGame(pGame);
        EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
        pGame->Abort();
        for (int i = 0; i < 200 && m_mini.GetActiveGame(); ++i) Step(0.1f);
        ASSERT_EQ(m_mini.GetActiveGame(), nullptr);
        EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    }
}

// The games' controls: each on its own element, where its game puts it, with its hit area's size. The panel's keys
// (radius 46) in rows at y 264, 376, 490 and columns at x 510, 630, 748; the hack's buttons (radius 32); the nano
// game's two buttons; the beacon's and the oscilloscope's knobs (radius 41), the beacon's slider (23.5 x 13.5, at the
// middle of its run when the drift is 0: 0.5 x 118.87 + 465.86 = 525.295).
TEST_F(MiniGameRules, EachGamesControlsSitOnTheirOwnElements)
{
    struct Control
    {
        const char* pcElement;
        float fX, fY;
        float fReachX, fReachY; // just inside the hit area along x and along y
    };
    const auto check = [](VnAdventureGame_MiniGameBase& game, const std::vector<Control>& controls) {
        game.Setup();
        ASSERT_EQ(game.GetControlCount(), static_cast<int>(controls.size()));
        for (size_t i = 0; i < controls.size(); ++i) {
            const Control& c = controls[i];
            SCOPED_TRACE(c.pcElement);
            const VnAdventureGame_TolvarControl* p = game.GetControl(static_cast<int>(i));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->m_uiElement, TolvarHash(c.pcElement));
            EXPECT_NEAR(p->m_fX, c.fX, 1e-3f);
            EXPECT_NEAR(p->m_fY, c.fY, 1e-3f);
            EXPECT_TRUE(p->HitTest(c.fX + c.fReachX - 0.1f, c.fY));
            EXPECT_FALSE(p->HitTest(c.fX + c.fReachX + 0.1f, c.fY));
            EXPECT_TRUE(p->HitTest(c.fX, c.fY - c.fReachY + 0.1f));
            EXPECT_FALSE(p->HitTest(c.fX, c.fY - c.fReachY - 0.1f));
        }
    };
    std::vector<Control> panel;
    const char* const apcPanel[9] = {
        "MINIGAME_POSPANEL\\BTN01", "MINIGAME_POSPANEL\\BTN02", "MINIGAME_POSPANEL\\BTN03",
        "MINIGAME_POSPANEL\\BTN04", "MINIGAME_POSPANEL\\BTN05", "MINIGAME_POSPANEL\\BTN06",
        "MINIGAME_POSPANEL\\BTN07", "MINIGAME_POSPANEL\\BTN08", "MINIGAME_POSPANEL\\BTN09"};
    const float afPanelX[3] = {510.0f, 630.0f, 748.0f}, afPanelY[3] = {264.0f, 376.0f, 490.0f};
    for (int i = 0; i < 9; ++i) panel.push_back({apcPanel[i], afPanelX[i % 3], afPanelY[i / 3], 46.0f, 46.0f});
    check(*m_mini.GameOf<Halvix_MiniPanel>(), panel);
    check(*m_mini.GameOf<Halvix_MiniHack>(),
          {{"MINIGAME_KROVAL_HACK\\PRESSGLOW_BTN01", 417.76f, 420.0f, 32.0f, 32.0f},
           {"MINIGAME_KROVAL_HACK\\PRESSGLOW_BTN02", 548.0f, 420.0f, 32.0f, 32.0f},
           {"MINIGAME_KROVAL_HACK\\PRESSGLOW_BTN03", 684.0f, 420.0f, 32.0f, 32.0f},
           {"MINIGAME_KROVAL_HACK\\PRESSGLOW_BTN04", 823.0f, 420.0f, 32.0f, 32.0f},
           {"MINIGAME_KROVAL_HACK\\PRESSGLOW_BTN05", 483.59f, 485.0f, 32.0f, 32.0f},
           {"MINIGAME_KROVAL_HACK\\PRESSGLOW_BTN06", 615.94f, 485.0f, 32.0f, 32.0f},
           {"MINIGAME_KROVAL_HACK\\PRESSGLOW_BTN07", 753.92f, 485.0f, 32.0f, 32.0f}});
    // The nano buttons' outlines, from the centre: right along x 14.44 (top: between (13.9, -2) and (22.1, 28.4)) and
    // 21.04 (bottom: between (29.9, -12.7) and (16.3, 6.8)); up along y 25.53 (top: between (-0.1, -25.7) and
    // (13.9, -2)) and 14.47 (bottom: between (-1.4, -12.2) and (9.1, -29.2)).
    check(*m_mini.GameOf<Halvix_MiniNano>(), {{"MINIGAME_NANO\\BTN_TOP", 943.8f, 177.3f, 14.44f, 25.53f},
                                              {"MINIGAME_NANO\\BTN_BTM", 920.6f, 304.5f, 21.04f, 14.47f}});
    check(*m_mini.GameOf<Halvix_MiniBeacon>(), {{"MINIGAME_OSC\\LEFT_KNOB", 350.0f, 480.0f, 41.0f, 41.0f},
                                                {"MINIGAME_OSC\\SLIDER", 525.295f, 480.28f, 23.5f, 13.5f},
                                                {"MINIGAME_OSC\\RIGHT_KNOB", 706.0f, 480.0f, 41.0f, 41.0f}});
    check(*m_mini.GameOf<Halvix_MiniSimpleOsc>(), {{"MINIGAME_OSC\\LEFT_KNOB", 350.0f, 480.0f, 41.0f, 41.0f},
                                                   {"MINIGAME_OSC\\RIGHT_KNOB", 706.0f, 480.0f, 41.0f, 41.0f}});
}
