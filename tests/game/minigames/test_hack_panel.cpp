// The hack game: the glyphs' gaps and turns, matches and misses, the meter and its labels, the buttons
// chosen by pad, keys and mouse, and what its screen shows.
#include "tests/game/minigames/hack_panel_fixture.h"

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
        ASSERT_NO_FATAL_FAILURE(StartOneGlyph());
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
        EXPECT_EQ(m_overlays.GetOverlays().IsCursorHand(), p.iHand != 0) << p.fX << " " << p.fY;
        EXPECT_EQ(scene.Range("POPUP\\CURSOR"), p.iHand ? "HAND-HAND" : "ARROW-ARROW") << p.fX << " " << p.fY;
    }
    Mouse(kHackX[2], kHackY[2], false, false);
    Step(0.0f);
    Hack().Fail();
    EXPECT_FALSE(m_overlays.GetOverlays().IsCursorHand());
}

// The pip meter plays from the label it stands at to the end label of the band reached, once its last move has
// ended: at 12 % (band 1) from "01_START" to "01_END", at 23 % (band 2) on to "02_END"; a failure empties it band by
// band, down to "01_START".
TEST_F(HackGame, TheMeterPlaysFromItsLabelToTheEndOfTheBandReached)
{
    const std::vector<std::string> labels = MeterBandLabels();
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
