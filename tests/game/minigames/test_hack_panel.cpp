#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/Halvix_MiniPanel.h"
#include "test_minigame_fixture.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

namespace
{
class HackGame : public HackStage
{
protected:
    // The slot of the glyph now on the track, or -1.
    int ActiveSlot()
    {
        for (int i = 0; i < Halvix_MiniHack::SLOT_COUNT; ++i)
            if (Hack().m_aStream[i].m_bActive) return i;
        return -1;
    }
};

class PanelGame : public MiniGameStage
{
protected:
    Halvix_MiniPanel& Panel() { return *m_mini.GameOf<Halvix_MiniPanel>(); }
    // The panel started with a code of that length, run with no input until the code has flashed and it takes
    // input (within eight steps). Started again, it still says it takes input until its new code is drawn.
    void StartTakingInput(int iLength)
    {
        Panel().SetSequenceLength(iLength);
        StartLoaded(&Panel());
        NoInput();
        for (int i = 0; i < 8 && (Panel().m_Code.empty() || Panel().m_uiPanelState != 1); ++i) Step();
        ASSERT_EQ(Panel().m_uiPanelState, 1);
    }
};
} // namespace

TEST_F(HackGame, GapsShrinkEvenlyAndTheMeterCountsWholePercents)
{
    m_mini.SetCallback(m_node.Get(), "Won");
    StartLoaded(&Hack());
    NoInput();
    Step(0.0f); // glyph 0 starts at once
    EXPECT_EQ(Hack().m_iNumStarted, 1);
    // Gaps after glyphs 1..4 of 4, from 8 s down to 2 s: 6.5, 5, 3.5, 2.
    EXPECT_FLOAT_EQ(Hack().m_fSpawnInterval, 6.5f);
    // Half way (4 s at 0.125/s): p = 0, q = 50, 50 / 4 = 12.
    for (int i = 0; i < 16; ++i) Step(0.25f);
    EXPECT_FLOAT_EQ(Hack().m_aStream[0].m_fProgress, 0.5f);
    EXPECT_FLOAT_EQ(Hack().m_fPercent, 12.0f);
    // Glyph 1 starts 8 s in, as glyph 0 arrives (a miss; a second life keeps the game on): the gap after it is 5.
    Hack().SetNumLives(2);
    for (int i = 0; i < 40 && Hack().m_iNumStarted < 2; ++i) Step(0.25f);
    EXPECT_EQ(Hack().m_iNumStarted, 2);
    EXPECT_FLOAT_EQ(Hack().m_fSpawnInterval, 5.0f);
    // Seven different glyphs on the buttons; each run of seven uses every button once.
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < i; ++j) EXPECT_NE(Hack().m_aButtons[i].m_uiGlyph, Hack().m_aButtons[j].m_uiGlyph);
    Hack().SetNumGlyphs(9);
    Hack().BuildSequence();
    int aiSeen[7] = {};
    for (int i = 0; i < 7; ++i) ++aiSeen[Hack().m_Sequence[static_cast<size_t>(i)]];
    for (int n : aiSeen) EXPECT_EQ(n, 1);
    Hack().SetNumGlyphs(0);
    EXPECT_EQ(Hack().GetNumGlyphs(), 1);
}

// Each glyph on the track comes turned by a random quarter turn: all four turns come up.
TEST_F(HackGame, TheGlyphsComeTurnedByEveryQuarterTurn)
{
    Hack().SetNumGlyphs(40);
    Hack().SetGlyphSpeed(0.001f); // none reaches the end
    Hack().SetMaxDelay(0.25f);
    Hack().SetMinDelay(0.25f);
    StartLoaded(&Hack());
    NoInput();
    int aiTurns[4] = {};
    int iSeen = 0;
    for (int i = 0; i < 200 && Hack().m_iNumStarted < 40; ++i) {
        Step(0.25f);
        for (; iSeen < Hack().m_iNumStarted; ++iSeen) {
            const int iTurn = Hack().m_aStream[iSeen % Halvix_MiniHack::SLOT_COUNT].m_uiRotation;
            ASSERT_GE(iTurn, 0);
            ASSERT_LT(iTurn, 4);
            ++aiTurns[iTurn];
        }
    }
    ASSERT_EQ(iSeen, 40);
    for (int i = 0; i < 4; ++i) EXPECT_GT(aiTurns[i], 0) << i;
}

// The meter's label: for a shown percent in band b (10 b to 10 b + 9) the frame 2 b - 1.
TEST_F(HackGame, TheMeterShowsTheOddLabelOfItsBand)
{
    StartLoaded(&Hack());
    NoInput();
    Step(0.0f);
    // 4 s into glyph 0 of 4 (8 s across): 50 / 4 = 12 %, band 1.
    for (int i = 0; i < 16; ++i) Step(0.25f);
    ASSERT_FLOAT_EQ(Hack().m_fPercent, 12.0f);
    EXPECT_EQ(Hack().m_uiPipLabel, 1);
    // 7.5 s, glyph 1 not yet out (the first gap is 8 s): glyph 0 15/16 along, 93 / 4 = 23 %, band 2.
    for (int i = 0; i < 14; ++i) Step(0.25f);
    ASSERT_FLOAT_EQ(Hack().m_fPercent, 23.0f);
    EXPECT_EQ(Hack().m_uiPipLabel, 3);
}

TEST_F(HackGame, MatchingEveryGlyphWinsAndAMissFailsAndStartsOver)
{
    m_mini.SetCallback(m_node.Get(), "Won");
    m_mini.SetFailCallback(m_node.Get(), "Lost");
    Hack().SetGlyphSpeed(0.5f); // 2 s across
    Hack().SetMaxDelay(3.0f);
    Hack().SetMinDelay(3.0f);
    StartLoaded(&Hack());
    NoInput();
    // The player: select the coming glyph's button, turn it to the glyph's orientation.
    int iFrames = 0;
    while (Hack().GetResult() == MINIGAME_RESULT_NONE && iFrames++ < 400) {
        const int iSlot = ActiveSlot();
        if (iSlot >= 0) {
            const Halvix_MiniHack::StreamSlot& s = Hack().m_aStream[iSlot];
            int iButton = 0;
            while (Hack().m_aButtons[iButton].m_uiGlyph != s.m_uiGlyph) ++iButton;
            if (Hack().m_iSelectedButton != iButton) Click(iButton);
            for (int t = 0; t < 4 && Hack().m_aButtons[iButton].m_uiRotation != s.m_uiRotation; ++t) Click(iButton);
        }
        NoInput();
        Step(0.25f);
    }
    EXPECT_EQ(Hack().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(Hack().m_iNumStarted, 4);
    EXPECT_EQ(Hack().m_iNumLives, 1);
    EXPECT_EQ(CallsTo("Won"), 1);
    // The meter fills to 100 and the game closes.
    for (int i = 0; i < 20 && m_mini.GetActiveGame(); ++i) Step();
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);

    // A run where nothing is selected: the first glyph to arrive is a miss.
    StartLoaded(&Hack());
    NoInput();
    for (int i = 0; i < 12 && Hack().GetResult() == MINIGAME_RESULT_NONE; ++i) Step(0.25f);
    EXPECT_EQ(Hack().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(Hack().m_iNumLives, 0);
    EXPECT_EQ(CallsTo("Lost"), 1);
    // The meter empties, then a new run starts at once with one life.
    for (int i = 0; i < 20 && Hack().GetResult() != MINIGAME_RESULT_NONE; ++i) Step();
    EXPECT_EQ(Hack().GetResult(), MINIGAME_RESULT_NONE);
    EXPECT_EQ(Hack().GetPhase(), MINIGAME_PHASE_STARTING);
    EXPECT_EQ(Hack().m_iNumLives, 1);
    EXPECT_EQ(m_mini.GetActiveGame(), &Hack());
}

// The game is decided when the last glyph reaches the end of the track, not when it sets off: one glyph at 0.5 a
// second crosses in eight frames of 0.25 s after the frame it starts in (8 x 0.125 = 1). Unanswered it is a miss;
// with its button chosen and turned to it, a win; either only in that ninth frame.
TEST_F(HackGame, TheLastGlyphDecidesTheGameWhenItCrossesNotWhenItStarts)
{
    for (const bool bAnswered : {false, true}) {
        SCOPED_TRACE(bAnswered ? "answered" : "unanswered");
        Hack().SetNumGlyphs(1);
        Hack().SetGlyphSpeed(0.5f);
        StartLoaded(&Hack());
        NoInput();
        Step(0.25f);
        ASSERT_EQ(Hack().m_iNumStarted, 1);
        ASSERT_EQ(ActiveSlot(), 0);
        if (bAnswered) {
            const Halvix_MiniHack::StreamSlot& s = Hack().m_aStream[0];
            int iButton = 0;
            while (Hack().m_aButtons[iButton].m_uiGlyph != s.m_uiGlyph) ++iButton;
            Hack().m_iSelectedButton = iButton;
            Hack().m_aButtons[iButton].m_uiRotation = s.m_uiRotation;
        }
        for (int i = 0; i < 7; ++i) {
            Step(0.25f);
            ASSERT_EQ(Hack().GetResult(), MINIGAME_RESULT_NONE) << "frame " << i + 2;
        }
        EXPECT_FLOAT_EQ(Hack().m_aStream[0].m_fProgress, 0.875f);
        Step(0.25f);
        EXPECT_EQ(Hack().GetResult(), bAnswered ? MINIGAME_RESULT_SUCCESS : MINIGAME_RESULT_FAILURE);
        m_mini.Reset();
    }
}

TEST_F(HackGame, ARotatedButtonMissesAndFourTurnsBringItBack)
{
    StartLoaded(&Hack());
    Click(2);
    EXPECT_EQ(Hack().m_iSelectedButton, 2);
    const int iRotation = Hack().m_aButtons[2].m_uiRotation;
    for (int i = 0; i < 4; ++i) Click(2);
    EXPECT_EQ(Hack().m_aButtons[2].m_uiRotation, iRotation);
    Click(2);
    EXPECT_EQ(Hack().m_aButtons[2].m_uiRotation, (iRotation + 1) % 4);
    // A click between buttons 0 (417.76) and 1 (548) hits neither.
    Mouse(483.0f, 420.0f, true, true);
    Step(0.0f);
    EXPECT_EQ(Hack().GetRequestedSelection(), -1);
    EXPECT_EQ(Hack().m_iSelectedButton, 2);
}

// With the pad and nothing chosen yet, the select button chooses the first button (top left) and takes it.
TEST_F(HackGame, ThePadsSelectWithNothingChosenTakesTheFirstButton)
{
    StartLoaded(&Hack());
    Pad(0, 0);
    Step(0.0f);
    ASSERT_EQ(Hack().GetRequestedSelection(), -1);
    Pad(0, VN_SCREEN_BUTTON_SELECT);
    Step(0.0f);
    EXPECT_EQ(Hack().GetRequestedSelection(), 0);
    EXPECT_EQ(Hack().m_iSelectedButton, 0);
}

TEST_F(HackGame, PadNavigationFromNothingAndItsLimits)
{
    StartLoaded(&Hack());
    // 0.3 s: the timer runs out.
    ExpectPadMoves(Hack(), 0.3f,
                   {
                       {-1, VN_SCREEN_PAD_DOWN, 3},
                       {-1, VN_SCREEN_PAD_RIGHT, 0},
                       {-1, VN_SCREEN_PAD_UP, -1},
                       {-1, VN_SCREEN_PAD_LEFT, -1},
                       {3, VN_SCREEN_PAD_DOWN, 3},
                       {5, VN_SCREEN_PAD_UP, 1},
                       {6, VN_SCREEN_PAD_RIGHT, 6},
                       {0, VN_SCREEN_PAD_LEFT, 0},
                       {2, VN_SCREEN_PAD_DOWN, 6},
                       {5, VN_SCREEN_PAD_RIGHT, 6},
                       {1, VN_SCREEN_PAD_LEFT, 0},
                       {4, VN_SCREEN_PAD_UP, 0},
                       {3, VN_SCREEN_PAD_UP, 3},
                       {0, VN_SCREEN_PAD_DOWN, 4},
                   });
    // A held direction repeats every 0.25 s: not after 0.2 s, again after 0.3 s.
    PadFrom(Hack(), 0, 0.3f, VN_SCREEN_PAD_RIGHT);
    Step(0.2f);
    EXPECT_EQ(Hack().GetRequestedSelection(), 1);
    Step(0.1f);
    EXPECT_EQ(Hack().GetRequestedSelection(), 1);
    Step(0.0f);
    EXPECT_EQ(Hack().GetRequestedSelection(), 2);
}

// The keys alone, the mouse resting off the buttons: the arrows step, and the button stepped to stays chosen
// between presses, so Enter takes it and then turns its glyph.
TEST_F(HackGame, TheKeysStepToAButtonThatStaysChosenBetweenPresses)
{
    Keys(0, 0);
    StartLoaded(&Hack());
    for (int i = 0; i < 3; ++i) {
        Keys(kKeyRight, kKeyRight);
        Step();
        Keys(0, 0);
        Step(0.3f); // past the step's 0.25 s wait
    }
    for (int i = 0; i < 5; ++i) Step(0.0f);
    EXPECT_EQ(Hack().GetRequestedSelection(), 2);
    const uint32_t uiRotation = Hack().m_aButtons[2].m_uiRotation;
    Keys(0, kKeyEnter);
    Step(0.0f);
    Keys(0, 0);
    Step(0.0f);
    EXPECT_EQ(Hack().m_iSelectedButton, 2);
    Keys(0, kKeyEnter);
    Step(0.0f);
    EXPECT_EQ(Hack().m_aButtons[2].m_uiRotation, (uiRotation + 1) & 3u);
}

TEST_F(PanelGame, RepeatingTheCodeWinsAndTheDisplayShowsDigitsOneToNine)
{
    m_mini.SetCallback(m_node.Get(), "Open");
    Panel().SetNumSequences(2);
    StartLoaded(&Panel());
    for (int iCode = 0; iCode < 2; ++iCode) {
        NoInput();
        // The code flashes digit by digit, then input is taken.
        for (int i = 0; i < 8 && Panel().m_uiPanelState != 1; ++i) Step();
        ASSERT_EQ(Panel().m_uiPanelState, 1);
        const std::vector<int> code = Panel().m_Code;
        ASSERT_EQ(code.size(), 5u);
        std::string expect;
        for (int d : code) {
            PressPanelKey(d);
            expect += std::to_string(d + 1);
            if (expect.size() < 5) {
                EXPECT_STREQ(Panel().GetDisplay(), expect.c_str());
            }
        }
        if (iCode == 0) {
            // The first code is accepted and a new one starts at once.
            EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_NONE);
            EXPECT_EQ(Panel().m_uiSequencesLeft, 1);
            EXPECT_STREQ(Panel().GetDisplay(), "");
        }
    }
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(CallsTo("Open"), 1);
}

// The code's digits are drawn from all nine keys, evenly enough that 200 digits hold each key.
TEST_F(PanelGame, TheCodeUsesEveryOneOfTheNineKeys)
{
    Panel().SetSequenceLength(200);
    StartLoaded(&Panel());
    Step(); // the code is drawn
    ASSERT_EQ(Panel().m_Code.size(), 200u);
    int aiCount[9] = {};
    for (int d : Panel().m_Code) {
        ASSERT_GE(d, 0);
        ASSERT_LT(d, 9);
        ++aiCount[d];
    }
    for (int d = 0; d < 9; ++d) EXPECT_GT(aiCount[d], 0) << "key " << d + 1;
}

// A mouse button held down over a key presses it once: only the frame it goes down counts.
TEST_F(PanelGame, AHeldMouseButtonPressesAKeyOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartTakingInput(3));
    const int d = Panel().m_Code[0];
    PressPanelKey(d);
    for (int i = 0; i < 5; ++i) {
        Mouse(kPanelX[d % 3], kPanelY[d / 3], false, true);
        Step();
    }
    EXPECT_EQ(Panel().m_uiNumEntered, 1);
    EXPECT_STREQ(Panel().GetDisplay(), std::to_string(d + 1).c_str());
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_NONE);
}

// A click that comes in the frame the pointer reaches a key presses that key: from off the panel, from the key
// beside it and from the far corner. The selection of the frame before pressed nothing, or the key just left.
TEST_F(PanelGame, AClickComingWithThePointersMovePressesTheKeyUnderThePointer)
{
    struct Case
    {
        const char* pcFrom;
        float fFromX, fFromY;
        const char* pcDisplay;
    };
    const Case cases[] = {{"off the panel", 300.0f, 100.0f, "7"},
                          {"the key to its right", kPanelX[1], kPanelY[2], "77"},
                          {"the far corner's key", kPanelX[0], kPanelY[0], "777"}};
    ASSERT_NO_FATAL_FAILURE(StartTakingInput(4));
    // Key 7 (bottom row, left) is the code's every digit; no case starts on it.
    Panel().m_Code = {6, 6, 6, 6};
    int iEntered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcFrom);
        Mouse(c.fFromX, c.fFromY, false, false);
        Step();
        Mouse(kPanelX[0], kPanelY[2], true, true);
        Step();
        EXPECT_EQ(Panel().m_uiNumEntered, ++iEntered);
        EXPECT_STREQ(Panel().GetDisplay(), c.pcDisplay);
        EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_NONE);
    }
}

TEST_F(PanelGame, PressesWhileShowingCountAndOneBeyondTheCodeFails)
{
    m_mini.SetFailCallback(m_node.Get(), "Denied");
    Panel().SetSequenceLength(2);
    StartLoaded(&Panel());
    Step(); // the code is drawn and its first digit flashes
    ASSERT_EQ(Panel().m_uiPanelState, 0);
    std::vector<int> code = Panel().m_Code;
    Panel().OnButton(code[0]);
    Panel().OnButton(code[1]);
    // Counted, but accepted only once the panel takes input.
    EXPECT_EQ(Panel().m_uiNumEntered, 2);
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_NONE);
    Step(); // the second digit flashes
    Step(); // input state
    EXPECT_EQ(Panel().m_uiPanelState, 1);
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_NONE);
    Step();
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_SUCCESS);
    for (int i = 0; i < 4 && m_mini.GetActiveGame(); ++i) Step();
    ASSERT_EQ(m_mini.GetActiveGame(), nullptr);
    // A press beyond the code while it is shown has nothing to match: a wrong press.
    StartLoaded(&Panel());
    Step();
    code = Panel().m_Code;
    Panel().OnButton(code[0]);
    Panel().OnButton(code[1]);
    Panel().OnButton(code[1]);
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(CallsTo("Denied"), 0); // the manager calls back in its next step
    Step();
    EXPECT_EQ(CallsTo("Denied"), 1);
    Panel().SetSequenceLength(0);
    EXPECT_EQ(Panel().GetSequenceLength(), 1);
    Panel().SetSequenceLength(5000);
    EXPECT_EQ(Panel().GetSequenceLength(), 1023);
}

// A select pressed in the frame a direction acts (even one stopped at the
// edge) presses nothing; alone, it presses the button chosen.
TEST_F(HackGame, ASelectWithADirectionPressesNothing)
{
    StartLoaded(&Hack());
    struct Case
    {
        int iFrom;
        uint32_t uiDirection;
        int iTo;
        int iPressed;
    } const cases[] = {
        {0, VN_SCREEN_PAD_RIGHT, 1, -1},
        {6, VN_SCREEN_PAD_RIGHT, 6, -1},
        {4, 0, 4, 4},
    };
    for (const Case& c : cases) {
        Pad(0, 0);
        Hack().m_iSelectedButton = -1;
        Hack().SetRequestedSelection(c.iFrom);
        Step(0.3f);
        Pad(c.uiDirection, c.uiDirection | VN_SCREEN_BUTTON_SELECT);
        Step(0.0f);
        EXPECT_EQ(Hack().GetRequestedSelection(), c.iTo) << c.iFrom << " " << c.uiDirection;
        EXPECT_EQ(Hack().m_iSelectedButton, c.iPressed) << c.iFrom << " " << c.uiDirection;
    }
}

// A mouse button held down over a glyph button (pressed in an earlier frame)
// does not press it again; a new press does.
TEST_F(HackGame, OnlyANewMousePressPressesAButton)
{
    StartLoaded(&Hack());
    Mouse(kHackX[2], kHackY[2], false, true);
    Step(0.6f);
    Step(0.0f);
    EXPECT_EQ(Hack().m_iSelectedButton, -1);
    Mouse(kHackX[2], kHackY[2], true, true);
    Step(0.0f);
    EXPECT_EQ(Hack().m_iSelectedButton, 2);
}

// After the last glyph the meter fills by ten a frame until it reaches 100, then the result comes; after a failure it
// empties by ten a frame until it reaches 0 or below.
TEST_F(HackGame, AfterTheResultTheMeterRunsUpOrDownByTenAFrame)
{
    StartLoaded(&Hack());
    Hack().m_fPercent = Hack().m_fShownPercent = 79.0f;
    Hack().Succeed();
    for (float f : {89.0f, 99.0f, 109.0f}) {
        Step();
        EXPECT_EQ(Hack().m_fPercent, f);
        EXPECT_EQ(Hack().GetPhase(), MINIGAME_PHASE_FINISHING) << f;
    }
    Step();
    EXPECT_EQ(Hack().GetPhase(), MINIGAME_PHASE_RESULT);
    EXPECT_EQ(Hack().m_fPercent, 109.0f);
    Step(); // the result: the game closes itself, and the manager lets it go on its next step
    Step();
    ASSERT_EQ(m_mini.GetActiveGame(), nullptr);

    StartLoaded(&Hack());
    Hack().m_fPercent = Hack().m_fShownPercent = 35.0f;
    Hack().Fail();
    for (float f : {25.0f, 15.0f, 5.0f, -5.0f}) {
        Step();
        EXPECT_EQ(Hack().m_fPercent, f);
        EXPECT_EQ(Hack().GetPhase(), MINIGAME_PHASE_FINISHING) << f;
    }
    Step();
    EXPECT_EQ(Hack().GetPhase(), MINIGAME_PHASE_RESULT);
}

// A win from 90 %: the meter's next ten reach exactly 100 % and take it to its last label (19, "10_END").
TEST_F(HackGame, AWinFromNinetyTakesTheMeterToItsLastLabelAtAHundred)
{
    StartLoaded(&Hack());
    Hack().m_fPercent = Hack().m_fShownPercent = 90.0f;
    Hack().m_uiPipLabel = 17; // band 9's
    Hack().Succeed();
    Step();
    EXPECT_EQ(Hack().m_fPercent, 100.0f);
    EXPECT_EQ(Hack().m_uiPipLabel, 19);
}

// The pointer is a hand over a button, the arrow between them; once the game is over, the arrow.
TEST_F(HackGame, ThePointerIsAHandOverAButton)
{
    VnTestUiKeyScene scene("POPUP", {{"POPUP\\CURSOR", {"ARROW", "HAND"}}});
    StartLoaded(&Hack());
    const struct
    {
        float fX, fY;
        int iRequested, iHand;
    } points[] = {{kHackX[2], kHackY[2], 2, 1},
                  {483.0f, 420.0f, -1, 0},
                  {kHackX[6] + 20.0f, kHackY[6], 6, 1},
                  {640.0f, 200.0f, -1, 0},
                  {kHackX[0], kHackY[0] - 31.0f, 0, 1}};
    for (const auto& p : points) {
        Mouse(p.fX, p.fY, false, false);
        Step(0.0f);
        EXPECT_EQ(Hack().GetRequestedSelection(), p.iRequested) << p.fX << " " << p.fY;
        EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, p.iHand) << p.fX << " " << p.fY;
        EXPECT_EQ(scene.Range("POPUP\\CURSOR"), p.iHand ? "HAND-HAND" : "ARROW-ARROW") << p.fX << " " << p.fY;
    }
    Mouse(kHackX[2], kHackY[2], false, false);
    Step(0.0f);
    Hack().Fail();
    EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 0);
}

// While the code is shown the keys are not offered: the pointer over one is the arrow and nothing is chosen; once the
// panel takes input the key under the pointer is chosen and the pointer is a hand.
TEST_F(PanelGame, TheKeysAreOfferedOnlyOnceThePanelTakesInput)
{
    Panel().SetSequenceLength(3);
    StartLoaded(&Panel());
    Mouse(kPanelX[1], kPanelY[1], false, false);
    Step();
    ASSERT_EQ(Panel().m_uiPanelState, 0);
    EXPECT_EQ(Panel().GetRequestedSelection(), -1);
    EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 0);
    for (int i = 0; i < 8 && Panel().m_uiPanelState != 1; ++i) {
        Mouse(kPanelX[1], kPanelY[1] + static_cast<float>(i % 2), false, false);
        Step();
    }
    ASSERT_EQ(Panel().m_uiPanelState, 1);
    Mouse(kPanelX[2], kPanelY[2], false, false);
    Step();
    EXPECT_EQ(Panel().GetRequestedSelection(), 8);
    EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 1);
    Mouse(kPanelX[2] + 50.0f, kPanelY[2], false, false); // 50 from the key's centre, radius 46
    Step();
    EXPECT_EQ(Panel().GetRequestedSelection(), -1);
    EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 0);
}

// Down tapped with nothing chosen, the key held for the five frames (1/60 s each) a player's tap lasts: key 1 is
// chosen and stays so. Held on, Down steps to key 4 once the quarter second's wait is out (by frame 20, a third of a
// second), and to key 7 only a quarter second later (not yet at frame 25).
TEST_F(PanelGame, ADownTapFromNothingChoosesTheFirstKeyOnly)
{
    ASSERT_NO_FATAL_FAILURE(StartTakingInput(2));
    ASSERT_EQ(Panel().GetRequestedSelection(), -1);
    Keys(kKeyDown, kKeyDown);
    for (int iFrame = 1; iFrame <= 25; ++iFrame) {
        Step();
        if (iFrame <= 5) {
            EXPECT_EQ(Panel().GetRequestedSelection(), 0) << "frame " << iFrame;
        }
        if (iFrame == 20 || iFrame == 25) {
            EXPECT_EQ(Panel().GetRequestedSelection(), 3) << "frame " << iFrame;
        }
        Keys(kKeyDown, 0);
    }
}

// A wrong key fails the panel, and the panel closes: it does not start again by itself (the script decides).
TEST_F(PanelGame, AWrongKeyFailsAndThePanelClosesWithoutATry)
{
    ASSERT_NO_FATAL_FAILURE(StartTakingInput(2));
    Panel().OnButton((Panel().m_Code[0] + 1) % 9);
    ASSERT_EQ(Panel().GetResult(), MINIGAME_RESULT_FAILURE);
    for (int i = 0; i < 6 && m_mini.GetActiveGame(); ++i) {
        Step();
        EXPECT_NE(Panel().GetPhase(), MINIGAME_PHASE_STARTING) << i;
    }
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
    EXPECT_EQ(Panel().GetPhase(), MINIGAME_PHASE_IDLE);
    EXPECT_FALSE(Panel().IsSetUp());
}

// The pip meter plays from the label it stands at to the end label of the band reached, once its last move has
// ended: at 12 % (band 1) from "01_START" to "01_END", at 23 % (band 2) on to "02_END"; a failure empties it band by
// band, down to "01_START".
TEST_F(HackGame, TheMeterPlaysFromItsLabelToTheEndOfTheBandReached)
{
    std::vector<std::string> labels;
    for (int k = 1; k <= 10; ++k) {
        labels.push_back((k < 10 ? "0" : "") + std::to_string(k) + "_START");
        labels.push_back((k < 10 ? "0" : "") + std::to_string(k) + "_END");
    }
    const char* pcPips = "MINIGAME_KROVAL_HACK\\COMPLETEPIPS";
    VnTestUiKeyScene scene("MINIGAME_KROVAL_HACK", {{pcPips, labels}});
    StartLoaded(&Hack());
    NoInput();
    Step(0.0f);
    const auto stepTo = [&](float fPercent) {
        for (int i = 0; i < 40 && Hack().m_fPercent < fPercent; ++i) {
            VnTestUiKeyScene::FinishAll({pcPips});
            Step(0.25f);
        }
    };
    stepTo(12.0f);
    ASSERT_FLOAT_EQ(Hack().m_fPercent, 12.0f);
    EXPECT_EQ(scene.Range(pcPips), "01_START-01_END");
    stepTo(23.0f);
    ASSERT_FLOAT_EQ(Hack().m_fPercent, 23.0f);
    EXPECT_EQ(scene.Range(pcPips), "01_END-02_END");
    Hack().Fail();
    VnTestUiKeyScene::FinishAll({pcPips});
    Step(0.0f); // 13 %: back into band 1
    EXPECT_EQ(scene.Range(pcPips), "02_END-01_END");
    VnTestUiKeyScene::FinishAll({pcPips});
    Step(0.0f); // 3 %
    EXPECT_EQ(scene.Range(pcPips), "01_END-01_START");
}

// The hack's screen, read from keyed elements: the buttons' glyphs turned by their quarter turns, a glyph on its way
// shown at (870 - 491 x progress) / 1280 across and turned its way, the chosen button's highlight at its "POS" frame,
// a miss's "WRONG" and the target glyph's shake, and the failure's alarm.
TEST_F(HackGame, TheScreenShowsTheGlyphsOnTheirWayAndTheirArrival)
{
    std::vector<VnTestUiKeyScene::Element> elements;
    for (int i = 1; i <= 7; ++i) {
        elements.push_back({"MINIGAME_KROVAL_HACK\\BTNGLYPH0" + std::to_string(i), {"K"}});
        elements.push_back({"MINIGAME_KROVAL_HACK\\GLYPH0" + std::to_string(i), {"K"}});
    }
    elements.push_back({"MINIGAME_KROVAL_HACK\\BTNHILITE_POS",
                        {"POS01", "POS02", "POS03", "POS04", "POS05", "POS06", "POS07", "POS08"}});
    elements.push_back(
        {"MINIGAME_KROVAL_HACK\\TARGETAREA", {"CORRECT_START", "CORRECT_END", "WRONG_START", "WRONG_END"}});
    elements.push_back({"MINIGAME_KROVAL_HACK\\TARGETGLYPH", {"KEYFRAME_1", "KEYFRAME_2", "KEYFRAME_3"}});
    elements.push_back(
        {"MINIGAME_KROVAL_HACK\\LIGHT", {"WIN_START", "WIN_END", "ALARM_START", "LOOP_START", "LOOP_END"}});
    VnTestUiKeyScene scene("MINIGAME_KROVAL_HACK", elements);
    const float kHalfPi = 1.5707964f;
    Hack().SetNumGlyphs(2);
    StartLoaded(&Hack());
    for (int i = 0; i < 7; ++i) {
        const std::string name = "MINIGAME_KROVAL_HACK\\BTNGLYPH0" + std::to_string(i + 1);
        EXPECT_NEAR(VnTestUiKeyScene::Entry(name.c_str())->m_state.fRotation,
                    static_cast<float>(Hack().m_aButtons[i].m_uiRotation) * kHalfPi, 1e-5f)
            << i;
    }
    NoInput();
    Step(0.0f); // glyph 0 sets off in slot 0
    const char* pcGlyph = "MINIGAME_KROVAL_HACK\\GLYPH01";
    ASSERT_EQ(Hack().m_aStream[0].m_bActive, 1);
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcGlyph)->m_bShown);
    EXPECT_FALSE(VnTestUiKeyScene::Entry("MINIGAME_KROVAL_HACK\\GLYPH02")->m_bShown);
    Step(2.0f); // 0.125 a second: a quarter of the way
    EXPECT_NEAR(VnTestUiKeyScene::Entry(pcGlyph)->m_state.fX, (870.0f - 491.0f * 0.25f) / 1280.0f, 1e-5f);
    EXPECT_NEAR(VnTestUiKeyScene::Entry(pcGlyph)->m_state.fRotation,
                static_cast<float>(Hack().m_aStream[0].m_uiRotation) * kHalfPi, 1e-5f);
    // The third button chosen with the mouse: its highlight frame.
    Mouse(kHackX[2], kHackY[2], true, true);
    Step(0.0f);
    EXPECT_EQ(scene.Range("MINIGAME_KROVAL_HACK\\BTNHILITE_POS"), "POS03-POS03");
    EXPECT_TRUE(VnTestUiKeyScene::Entry("MINIGAME_KROVAL_HACK\\BTNHILITE_POS")->m_bShown);
    // Glyph 0 arrives and does not match what is chosen (the chosen button is turned once more first): a miss.
    const Halvix_MiniHack::StreamSlot s = Hack().m_aStream[0];
    if (Hack().m_aButtons[2].m_uiGlyph == s.m_uiGlyph && Hack().m_aButtons[2].m_uiRotation == s.m_uiRotation)
        Hack().OnButton(2);
    NoInput();
    for (int i = 0; i < 10 && Hack().m_aStream[0].m_bActive; ++i) Step(1.0f);
    EXPECT_EQ(scene.Range("MINIGAME_KROVAL_HACK\\TARGETAREA"), "WRONG_START-WRONG_END");
    EXPECT_EQ(scene.Range("MINIGAME_KROVAL_HACK\\TARGETGLYPH"), "KEYFRAME_1-KEYFRAME_3");
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcGlyph)->m_bShown);
    ASSERT_EQ(Hack().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(scene.Range("MINIGAME_KROVAL_HACK\\LIGHT"), "ALARM_START-LOOP_START");
    VnTestUiKeyScene::FinishAll({"MINIGAME_KROVAL_HACK\\TARGETAREA", "MINIGAME_KROVAL_HACK\\LIGHT"});
    Step(0.0f);
    EXPECT_EQ(scene.Range("MINIGAME_KROVAL_HACK\\LIGHT"), "LOOP_START-LOOP_END");
}

// The panel's screen, read from keyed elements: "LOCKED" on both fields at the start, the code's keys flashing one
// after another in its order, the digits typed on both fields (the pad's presses), and "OPEN" with the display's
// closing animation on success.
TEST_F(PanelGame, ThePanelFlashesTheCodeShowsTheDigitsAndOpens)
{
    std::vector<VnTestUiKeyScene::Element> elements;
    std::vector<std::string> buttons;
    for (int i = 1; i <= 9; ++i) {
        buttons.push_back("MINIGAME_POSPANEL\\BTN0" + std::to_string(i));
        elements.push_back({buttons.back(),
                            {"FLASH_START", "FLASH_PAUSE", "FLASH_END", "PRESS_START", "PRESS_END", "PAD_PRESS_START",
                             "PAD_PRESS_END"}});
    }
    elements.push_back({"MINIGAME_POSPANEL\\STRING", {"K"}});
    elements.push_back({"MINIGAME_POSPANEL\\STRING_ADD", {"K"}});
    elements.push_back({"MINIGAME_POSPANEL\\STRING_ANIM", {"LOOP_START", "ANIMOUT_END"}});
    VnTestUiKeyScene scene("MINIGAME_POSPANEL", elements, {{"LOCKED", "Locked"}, {"OPEN", "Open"}});
    const auto finishAll = [&] {
        for (const std::string& b : buttons) VnTestUiKeyScene::FinishAll({b.c_str()});
        VnTestUiKeyScene::FinishAll({"MINIGAME_POSPANEL\\STRING_ANIM", "MINIGAME_POSPANEL\\STRING"});
    };
    Panel().SetSequenceLength(3);
    StartLoaded(&Panel());
    EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING"), "Locked");
    EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING_ADD"), "Locked");
    EXPECT_EQ(scene.Range("MINIGAME_POSPANEL\\STRING_ANIM"), "LOOP_START-ANIMOUT_END");
    NoInput();
    std::vector<int> flashed;
    for (int i = 0; i < 12 && Panel().m_uiPanelState != 1; ++i) {
        finishAll();
        Step();
        for (int b = 0; b < 9; ++b)
            if (VnTestUiKeyScene::Playing(buttons[static_cast<size_t>(b)].c_str()) &&
                scene.Range(buttons[static_cast<size_t>(b)].c_str()) == "FLASH_START-FLASH_END")
                flashed.push_back(b);
    }
    ASSERT_EQ(Panel().m_uiPanelState, 1);
    EXPECT_EQ(flashed, Panel().m_Code);
    std::string typed;
    for (int d : Panel().m_Code) {
        finishAll();
        Panel().OnButton(d);
        typed += std::to_string(d + 1);
        EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING"), typed);
        EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING_ADD"), typed);
        // With the pad the press plays on into its pad part.
        EXPECT_EQ(scene.Range(buttons[static_cast<size_t>(d)].c_str()), "PAD_PRESS_START-PAD_PRESS_END");
    }
    for (int i = 0; i < 3 && Panel().GetPhase() != MINIGAME_PHASE_RESULT; ++i) {
        finishAll();
        Step();
    }
    ASSERT_EQ(Panel().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING"), "Open");
    EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING_ADD"), "Open");
    EXPECT_EQ(scene.Range("MINIGAME_POSPANEL\\STRING_ANIM"), "LOOP_START-ANIMOUT_END");
}

// With the mouse a key's press plays its press only; with the pad the key chosen lights up ("FLASH_START" to
// "FLASH_PAUSE") and the one left goes back ("FLASH_PAUSE" to "FLASH_START").
TEST_F(PanelGame, AMousePressPlaysThePressAndThePadLightsTheKeyItChooses)
{
    std::vector<VnTestUiKeyScene::Element> elements;
    for (int i = 1; i <= 9; ++i)
        elements.push_back({"MINIGAME_POSPANEL\\BTN0" + std::to_string(i),
                            {"FLASH_START", "FLASH_PAUSE", "FLASH_END", "PRESS_START", "PRESS_END", "PAD_PRESS_START",
                             "PAD_PRESS_END"}});
    VnTestUiKeyScene scene("MINIGAME_POSPANEL", elements);
    Panel().SetSequenceLength(3);
    StartLoaded(&Panel());
    NoInput();
    for (int i = 0; i < 12 && Panel().m_uiPanelState != 1; ++i) {
        for (const auto& e : elements) VnTestUiKeyScene::FinishAll({e.first.c_str()});
        Step();
    }
    ASSERT_EQ(Panel().m_uiPanelState, 1);
    const int d = Panel().m_Code[0];
    const std::string key = "MINIGAME_POSPANEL\\BTN0" + std::to_string(d + 1);
    PressPanelKey(d);
    EXPECT_EQ(scene.Range(key.c_str()), "PRESS_START-PRESS_END");
    // The mouse resting on another key chooses it without a flash (the flash is the pad's).
    const int e = (d + 1) % 9;
    const std::string other = "MINIGAME_POSPANEL\\BTN0" + std::to_string(e + 1);
    const std::string before = scene.Range(other.c_str());
    Mouse(kPanelX[e % 3], kPanelY[e / 3], false, false);
    Step();
    EXPECT_EQ(Panel().GetSelection(), e);
    EXPECT_EQ(scene.Range(other.c_str()), before);
    // The pad: down from nothing chooses key 1, then right key 2.
    PadFrom(Panel(), -1, 0.6f, VN_SCREEN_PAD_DOWN);
    Step(0.0f);
    ASSERT_EQ(Panel().GetSelection(), 0);
    EXPECT_EQ(scene.Range("MINIGAME_POSPANEL\\BTN01"), "FLASH_START-FLASH_PAUSE");
    Pad(0, 0);
    Step(0.3f); // past the step's 0.25 s wait
    Pad(VN_SCREEN_PAD_RIGHT, 0);
    Step(0.0f);
    ASSERT_EQ(Panel().GetSelection(), 1);
    EXPECT_EQ(scene.Range("MINIGAME_POSPANEL\\BTN01"), "FLASH_PAUSE-FLASH_START");
    EXPECT_EQ(scene.Range("MINIGAME_POSPANEL\\BTN02"), "FLASH_START-FLASH_PAUSE");
}

// The result waits while the display's text element still animates, then the panel reports and closes.
TEST_F(PanelGame, TheResultWaitsForTheDisplayToStandStill)
{
    const char* pcText = "MINIGAME_POSPANEL\\STRING";
    VnTestUiKeyScene scene("MINIGAME_POSPANEL", {{pcText, {"A", "B"}}});
    m_mini.SetCallback(m_node.Get(), "Open");
    ASSERT_NO_FATAL_FAILURE(StartTakingInput(1));
    Panel().OnButton(Panel().m_Code[0]);
    for (int i = 0; i < 4 && Panel().GetPhase() != MINIGAME_PHASE_RESULT; ++i) Step();
    ASSERT_EQ(Panel().GetPhase(), MINIGAME_PHASE_RESULT);
    SceneManager::Get().PlayAnimOnceByHash(TolvarHash(pcText), TolvarHash("A"), TolvarHash("B"), 0, false);
    ASSERT_TRUE(VnTestUiKeyScene::Playing(pcText));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Panel().GetPhase(), MINIGAME_PHASE_RESULT);
    EXPECT_EQ(m_mini.GetActiveGame(), &Panel());
    VnTestUiKeyScene::FinishAll({pcText});
    Step();
    EXPECT_EQ(Panel().GetPhase(), MINIGAME_PHASE_IDLE);
}

// The click that ends the panel, on the code's last key or on a wrong one, gives the arrow back at once, and the
// pointer resting on that key stays the arrow until the panel has closed: the result pop-up that follows offers no
// key (the hand stayed on it, over the pop-up's text, until its OK was pressed).
TEST_F(PanelGame, TheClickThatEndsThePanelGivesTheArrowBackForGood)
{
    VnTestUiKeyScene scene("POPUP", {{"POPUP\\CURSOR", {"ARROW", "HAND"}}});
    struct Case
    {
        bool bRight;
        int iResult;
    };
    for (const Case& c : {Case{true, MINIGAME_RESULT_SUCCESS}, Case{false, MINIGAME_RESULT_FAILURE}}) {
        SCOPED_TRACE(c.bRight ? "last key" : "wrong key");
        ASSERT_NO_FATAL_FAILURE(StartTakingInput(2));
        PressPanelKey(Panel().m_Code[0]);
        ASSERT_EQ(Panel().m_uiNumEntered, 1);
        const int iKey = c.bRight ? Panel().m_Code[1] : (Panel().m_Code[1] + 4) % 9;
        const float fX = kPanelX[iKey % 3], fY = kPanelY[iKey / 3];
        Mouse(fX, fY, false, false);
        Step();
        ASSERT_EQ(m_overlays.GetOverlays().m_bCursorHand, 1);
        Mouse(fX, fY, true, true);
        Step();
        ASSERT_EQ(Panel().GetResult(), c.iResult);
        int iFrames = 0;
        for (; iFrames < 10 && m_mini.GetActiveGame(); ++iFrames) {
            EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 0) << "frame " << iFrames;
            EXPECT_EQ(scene.Range("POPUP\\CURSOR"), "ARROW-ARROW") << "frame " << iFrames;
            Mouse(fX, fY, false, false);
            Step();
        }
        EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
        EXPECT_GE(iFrames, 2);
        EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 0);
    }
}
