// The nano game: its catalysts' colours and turns, the rules' operators, molecules meeting catalysts,
// the levels, the pointer and the pad, and the result's waits.
#include "tests/game/minigames/nano_assemble_fixture.h"

// The catalysts' colours as the game sets up: every one of the seven comes up, colours 0 to 2 twice as often as 3
// to 6 (a tenth each), so together more often than the other four.
TEST_F(NanoGame, TheCatalystsTakeEveryColourTheFirstThreeMostOften)
{
    int aiColours[Halvix_MiniNano::COLOURS] = {};
    for (uint32_t uiSeed = 1; uiSeed <= 40; ++uiSeed) {
        VnAdventureGame_MiniGameBase::SeedRandom(uiSeed);
        Game().Release();
        Game().Setup();
        ASSERT_EQ(Game().m_CatalystRing.m_pSlots.size(), size_t{Halvix_MiniNano::CATALYSTS});
        for (const NanoSlot& slot : Game().m_CatalystRing.m_pSlots) {
            ASSERT_GE(slot.m_uiColour, 0);
            ASSERT_LT(slot.m_uiColour, Halvix_MiniNano::COLOURS);
            ++aiColours[slot.m_uiColour];
        }
    }
    for (int i = 0; i < Halvix_MiniNano::COLOURS; ++i) EXPECT_GT(aiColours[i], 0) << i;
    EXPECT_GT(aiColours[0] + aiColours[1] + aiColours[2], aiColours[3] + aiColours[4] + aiColours[5] + aiColours[6]);
}

TEST_F(NanoGame, TurningTheCatalystsTakesTheShortWayRound)
{
    Game().Easy();
    StartLoaded(&Game());
    // 0 by -45: 315, and the ring animates from POS09 to POS08.
    Game().TurnCatalysts(-45.0f);
    EXPECT_FLOAT_EQ(Game().m_CatalystRing.m_fAngle, 315.0f);
    Game().m_CatalystRing.m_fAngle = 360.0f;
    Game().TurnCatalysts(45.0f);
    EXPECT_FLOAT_EQ(Game().m_CatalystRing.m_fAngle, 45.0f);
    // Presets: Easy's rule, count of colour 4 (1) > count of colour 6 (2), does not hold at the start.
    EXPECT_EQ(Game().CountColour(4), 1);
    EXPECT_EQ(Game().CountColour(6), 2);
    EXPECT_FALSE(Game().RulesHold());
    // The script's methods check their indices.
    EXPECT_FALSE(Game().SetTargetColour(2, 0, 1));
    EXPECT_FALSE(Game().SetCatalystColour(8, 1));
    EXPECT_FALSE(Game().AddSingleCondition(7, 3, 1));
    EXPECT_TRUE(Game().SetTargetColour(1, 11, 6));
}

TEST_F(NanoGame, EasyWonByTurningTheColourFourCatalystToTheLastContact)
{
    m_mini.SetCallback(m_node.Get(), "Made");
    Game().Easy();
    StartLoaded(&Game());
    // Catalyst 0 (colour 4) to contact position 6, catalyst 6 (colour 6) to position 4: two turns of -45.
    Button(0);
    Button(0);
    EXPECT_FLOAT_EQ(Game().m_CatalystRing.m_fAngle, 270.0f);
    NoInput();
    // The outer ring turns 1 degree a frame: every molecule passes positions 4 and 6 within a turn.
    for (int i = 0; i < 800 && Game().GetResult() == MINIGAME_RESULT_NONE; ++i) Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_GT(Game().CountColour(4), Game().CountColour(6));
    EXPECT_EQ(CallsTo("Made"), 1);
    // The result waits 3 s, then the game closes.
    for (int i = 0; i < 10 && m_mini.GetActiveGame(); ++i) Step(0.5f);
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
}

// The rules compare counts of active molecules by colour. Easy's start rings hold colour 3 three times (ring 0's slots
// 1 and 2, ring 1's slot 8), colour 4 once and colour 6 twice; colours 0 and 5 on no active molecule (the inactive
// slots keep colour 0 and count for nothing). Operators: 0 none, 1 ==, 2 !=, 3 >, 4 >=, 5 <, 6 <=.
TEST_F(NanoGame, EachRuleOperatorComparesTheCountsOfActiveMolecules)
{
    Game().Easy();
    StartLoaded(&Game());
    EXPECT_EQ(Game().CountColour(0), 0);
    EXPECT_EQ(Game().CountColour(3), 3);
    EXPECT_EQ(Game().CountColour(5), 0);
    struct Case
    {
        int a, op1, b, op2, c;
        bool bHolds;
    };
    const Case cases[] = {
        {4, 1, 6, 0, 0, false}, {4, 2, 6, 0, 0, true},  {4, 3, 6, 0, 0, false}, {4, 4, 6, 0, 0, false},
        {4, 5, 6, 0, 0, true},  {4, 6, 6, 0, 0, true},  {6, 1, 6, 0, 0, true},  {6, 2, 6, 0, 0, false},
        {6, 3, 6, 0, 0, false}, {6, 4, 6, 0, 0, true},  {6, 5, 6, 0, 0, false}, {6, 6, 6, 0, 0, true},
        {3, 4, 6, 0, 0, true},  {3, 6, 6, 0, 0, false}, {4, 0, 3, 0, 0, true},  {0, 1, 5, 0, 0, true},
        {0, 5, 4, 0, 0, true},  {4, 5, 6, 5, 3, true},  {4, 5, 6, 3, 3, false}, {3, 3, 6, 6, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " op" << c.op1 << " " << c.b << " op" << c.op2 << " " << c.c);
        Game().ResetConditions();
        ASSERT_TRUE(Game().AddDoubleCondition(c.a, c.op1, c.b, c.op2, c.c));
        EXPECT_EQ(Game().RulesHold(), c.bHolds);
    }
    // Every rule must hold; with none there is nothing to meet.
    Game().ResetConditions();
    EXPECT_FALSE(Game().RulesHold());
    Game().AddSingleCondition(4, 5, 6);
    Game().AddSingleCondition(6, 3, 6);
    EXPECT_FALSE(Game().RulesHold());
}

// A ring's speed from the script must be a number: NaN and the infinities are refused and the speed stays.
TEST_F(NanoGame, ARingsSpeedMustBeFinite)
{
    Game().Easy();
    EXPECT_FLOAT_EQ(Game().GetTargetSpeed(1), 0.5f);
    for (float f : {std::nanf(""), INFINITY, -INFINITY}) {
        EXPECT_FALSE(Game().SetTargetSpeed(1, f)) << f;
        EXPECT_FLOAT_EQ(Game().GetTargetSpeed(1), 0.5f) << f;
    }
    EXPECT_TRUE(Game().SetTargetSpeed(1, -0.75f));
    EXPECT_FLOAT_EQ(Game().GetTargetSpeed(1), -0.75f);
    EXPECT_FALSE(Game().SetTargetSpeed(2, 1.0f));
}

// The script's colours are 0 to 6: a catalyst or a start molecule given -1 or 7 keeps its colour.
TEST_F(NanoGame, TheScriptsColoursAreZeroToSix)
{
    Game().Easy();
    ASSERT_EQ(Game().GetCatalystColour(0), 4);
    ASSERT_EQ(Game().GetTargetColour(0, 1), 3);
    for (int iColour : {-1, 7}) {
        EXPECT_FALSE(Game().SetCatalystColour(0, iColour)) << iColour;
        EXPECT_EQ(Game().GetCatalystColour(0), 4) << iColour;
        EXPECT_FALSE(Game().SetTargetColour(0, 1, iColour)) << iColour;
        EXPECT_EQ(Game().GetTargetColour(0, 1), 3) << iColour;
    }
    EXPECT_TRUE(Game().SetCatalystColour(0, 6));
    EXPECT_EQ(Game().GetCatalystColour(0), 6);
    EXPECT_TRUE(Game().SetTargetColour(0, 1, 0));
    EXPECT_EQ(Game().GetTargetColour(0, 1), 0);
}

TEST_F(NanoGame, AVolatileMoleculeMeetingAnActiveCatalystExplodesAndFails)
{
    m_mini.SetFailCallback(m_node.Get(), "Boom");
    Game().Hard();
    StartLoaded(&Game());
    // Catalyst 4 to contact position 5, where the inner ring (with its volatile molecule) passes.
    Button(1);
    EXPECT_FLOAT_EQ(Game().m_CatalystRing.m_fAngle, 45.0f);
    NoInput();
    for (int i = 0; i < 800 && Game().GetResult() == MINIGAME_RESULT_NONE; ++i) Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(Game().m_CatalystRing.m_bActive, 0);
    EXPECT_EQ(CallsTo("Boom"), 1);
    // Three seconds later the game starts again from the start rings.
    for (int i = 0; i < 10 && Game().GetResult() != MINIGAME_RESULT_NONE; ++i) Step(0.5f);
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_STARTING);
    EXPECT_EQ(Game().m_pRings[1].m_pSlots[7].m_bVolatile, 1);
}

// The result waits 3 s before the game closes; the pad's move between the
// two buttons waits half a second before the next one.
TEST_F(NanoGame, TheResultWaitsThreeSecondsAndThePadWaitsHalfASecond)
{
    Game().Easy();
    StartLoaded(&Game());
    Pad(VN_SCREEN_PAD_DOWN, VN_SCREEN_PAD_DOWN);
    Step(0.0f);
    ASSERT_EQ(Game().GetRequestedSelection(), 1);
    Pad(VN_SCREEN_PAD_UP, VN_SCREEN_PAD_UP);
    Step(0.25f);
    EXPECT_EQ(Game().GetRequestedSelection(), 1);
    Pad(VN_SCREEN_PAD_UP, VN_SCREEN_PAD_UP);
    Step(0.3f);
    Pad(VN_SCREEN_PAD_UP, VN_SCREEN_PAD_UP);
    Step(0.0f);
    EXPECT_EQ(Game().GetRequestedSelection(), 0);
    NoInput();

    Game().Succeed();
    for (int i = 0; i < 10 && Game().GetPhase() != MINIGAME_PHASE_RESULT; ++i) Step(0.0f);
    ASSERT_EQ(Game().GetPhase(), MINIGAME_PHASE_RESULT);
    for (int i = 0; i < 5; ++i) Step(0.5f);
    EXPECT_EQ(m_mini.GetActiveGame(), &Game()); // 2.5 s
    for (int i = 0; i < 4 && m_mini.GetActiveGame(); ++i) Step(0.5f);
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
}

// A molecule meets a catalyst within 3 units of it (the squares up to 9):
// the inner ring shrunk to a point beside catalyst 0 touches it at 2.9 units,
// not at 3.1.
TEST_F(NanoGame, AMoleculeTouchesACatalystWithinThreeUnits)
{
    for (const float fOff : {2.9f, 3.1f}) {
        SCOPED_TRACE(testing::Message() << "off by " << fOff);
        Game().Easy();
        StartLoaded(&Game());
        NoInput();
        for (int i = 0; i < 5; ++i) Step(0.0f);
        float fX = 0.0f, fY = 0.0f;
        Game().m_CatalystRing.SlotPosition(0, fX, fY);
        for (NanoRing& ring : Game().m_pRings) {
            ring.m_fRadius = 0.0f;
            ring.m_fSpeed = 0.0f;
            ring.m_fCentreX = fX + fOff;
            ring.m_fCentreY = fY;
            for (NanoSlot& slot : ring.m_pSlots) slot.m_bTouching = 0;
        }
        for (int c = 1; c < Halvix_MiniNano::CATALYSTS; ++c)
            Game().m_CatalystRing.m_pSlots[static_cast<size_t>(c)].m_bActive = 0;
        Step(0.0f);
        int iTouching = 0;
        for (const NanoRing& ring : Game().m_pRings)
            for (const NanoSlot& slot : ring.m_pSlots) iTouching += slot.m_bActive && slot.m_bTouching ? 1 : 0;
        if (fOff < 3.0f)
            EXPECT_GT(iTouching, 0);
        else
            EXPECT_EQ(iTouching, 0);
        m_mini.Reset();
    }
}

// The contact's limit exactly: every ring shrunk to a point 3 units (touching) or 3.25 units (not) to the right of
// the one active catalyst, itself shrunk to the point (100, 100), so that the distances come out exact.
TEST_F(NanoGame, AMoleculeExactlyThreeUnitsFromACatalystTouchesIt)
{
    for (const auto& c : {std::pair{3.0f, true}, std::pair{3.25f, false}}) {
        SCOPED_TRACE(testing::Message() << "off by " << c.first);
        Game().Easy();
        StartLoaded(&Game());
        NoInput();
        for (int i = 0; i < 5; ++i) Step(0.0f);
        NanoRing& catalysts = Game().m_CatalystRing;
        catalysts.m_fRadius = catalysts.m_fSpeed = 0.0f;
        catalysts.m_fCentreX = catalysts.m_fCentreY = 100.0f;
        for (int k = 1; k < Halvix_MiniNano::CATALYSTS; ++k) catalysts.m_pSlots[static_cast<size_t>(k)].m_bActive = 0;
        for (NanoRing& ring : Game().m_pRings) {
            ring.m_fRadius = ring.m_fSpeed = 0.0f;
            ring.m_fCentreX = 100.0f + c.first;
            ring.m_fCentreY = 100.0f;
            for (NanoSlot& slot : ring.m_pSlots) slot.m_bTouching = 0;
        }
        Step(0.0f);
        int iActive = 0, iTouching = 0;
        for (const NanoRing& ring : Game().m_pRings)
            for (const NanoSlot& slot : ring.m_pSlots) {
                iActive += slot.m_bActive ? 1 : 0;
                iTouching += slot.m_bActive && slot.m_bTouching ? 1 : 0;
            }
        ASSERT_GT(iActive, 0);
        EXPECT_EQ(iTouching > 0, c.second);
        m_mini.Reset();
    }
}

// The three levels as a script picks them: which catalysts are active and their colours, the start rings' molecules
// (colour digit, "." for none) and speeds, the rules, the centre molecule and Hard's one bomb. A catalyst a level does
// not colour keeps its set-up colour (Easy's active catalyst 4: 1 with the stage's seed; its inactive 3 is given 3).
TEST_F(NanoGame, EachLevelSetsItsCatalystsStartRingsSpeedsAndRules)
{
    struct Level
    {
        void (Halvix_MiniNano::*pfnPreset)();
        int iDifficulty;
        const char* pcCatalysts; // active catalysts' colours, "." inactive
        const char* pcRing0;
        float fSpeed0;
        const char* pcRing1;
        float fSpeed1;
        std::vector<NanoCondition> rules; // A, B, C, operator 1, operator 2
    };
    const Level levels[] = {
        {&Halvix_MiniNano::Easy, 0, "4.5.1.6.", ".334........", -1.0f, "......6.3.6.", 0.5f, {{4, 6, 0, 3, 0}}},
        {&Halvix_MiniNano::Medium,
         1,
         "45.1..1.",
         "2.33.522....",
         0.6f,
         "..6.565...1.",
         -0.6f,
         {{4, 1, 0, 3, 0}, {5, 4, 0, 1, 0}}},
        {&Halvix_MiniNano::Hard,
         2,
         "4..36.1.",
         "6...3.2.4..2",
         0.5f,
         "1..6..43.46.",
         -0.75f,
         {{4, 6, 3, 3, 3}, {5, 1, 0, 1, 0}}},
    };
    for (const Level& level : levels) {
        SCOPED_TRACE(level.iDifficulty);
        Game().Release();
        Game().AddSingleCondition(1, 1, 2); // a rule left from before goes
        (Game().*level.pfnPreset)();
        EXPECT_EQ(Game().m_uiDifficulty, level.iDifficulty);
        std::string catalysts;
        for (const NanoSlot& s : Game().m_CatalystRing.m_pSlots)
            catalysts += s.m_bActive ? static_cast<char>('0' + s.m_uiColour) : '.';
        EXPECT_EQ(catalysts, level.pcCatalysts);
        const char* const apcRings[2] = {level.pcRing0, level.pcRing1};
        const float afSpeeds[2] = {level.fSpeed0, level.fSpeed1};
        for (int r = 0; r < 2; ++r) {
            std::string ring;
            for (const NanoSlot& s : Game().m_pStartRings[r].m_pSlots)
                ring += s.m_bActive ? static_cast<char>('0' + s.m_uiColour) : '.';
            EXPECT_EQ(ring, apcRings[r]) << "ring " << r;
            EXPECT_FLOAT_EQ(Game().m_pStartRings[r].m_fSpeed, afSpeeds[r]) << "ring " << r;
        }
        ASSERT_EQ(Game().m_Conditions.size(), level.rules.size());
        for (size_t i = 0; i < level.rules.size(); ++i) {
            const NanoCondition& got = Game().m_Conditions[i];
            const NanoCondition& want = level.rules[i];
            EXPECT_EQ(got.m_iColourA, want.m_iColourA) << i;
            EXPECT_EQ(got.m_iColourB, want.m_iColourB) << i;
            EXPECT_EQ(got.m_iColourC, want.m_iColourC) << i;
            EXPECT_EQ(got.m_iOperator1, want.m_iOperator1) << i;
            EXPECT_EQ(got.m_iOperator2, want.m_iOperator2) << i;
        }
    }
    // Hard's inner ring carries one bomb, at slot 7; Easy's catalyst 3 is inactive with colour 3.
    for (int s = 0; s < Halvix_MiniNano::MOLECULES; ++s)
        EXPECT_EQ(Game().m_pStartRings[1].m_pSlots[static_cast<size_t>(s)].m_bVolatile, s == 7 ? 1 : 0) << s;
    Game().Release();
    Game().Easy();
    EXPECT_EQ(Game().m_CatalystRing.m_pSlots[3].m_uiColour, 3);
}

// A start copies the start rings into play at angle 0 with the catalysts up and active; while the molecules play
// each ring turns by its speed once a frame (Easy: ring 0 -1 degree, ring 1 +0.5), whatever the frame's length.
TEST_F(NanoGame, AStartPlaysTheStartRingsAndEachTurnsByItsSpeedAFrame)
{
    Game().Easy();
    Game().m_pRings[0].m_fAngle = 33.0f;
    Game().m_CatalystRing.m_fAngle = 90.0f;
    Game().m_CatalystRing.m_bActive = 0;
    StartLoaded(&Game());
    EXPECT_EQ(Game().m_CatalystRing.m_bActive, 1);
    EXPECT_EQ(Game().m_CatalystRing.m_fAngle, 0.0f);
    for (int r = 0; r < 2; ++r) {
        for (int s = 0; s < Halvix_MiniNano::MOLECULES; ++s) {
            const NanoSlot& played = Game().m_pRings[r].m_pSlots[static_cast<size_t>(s)];
            const NanoSlot& start = Game().m_pStartRings[r].m_pSlots[static_cast<size_t>(s)];
            EXPECT_EQ(played.m_bActive, start.m_bActive) << r << " " << s;
            EXPECT_EQ(played.m_uiColour, start.m_uiColour) << r << " " << s;
        }
    }
    const float afSteps[4] = {1.0f / 60.0f, 0.5f, 0.0f, 1.0f / 30.0f};
    const float afRing0[4] = {-1.0f, -2.0f, -3.0f, -4.0f};
    const float afRing1[4] = {0.5f, 1.0f, 1.5f, 2.0f};
    EXPECT_EQ(Game().m_pRings[0].m_fAngle, 0.0f);
    for (int i = 0; i < 4; ++i) {
        Step(afSteps[i]);
        EXPECT_FLOAT_EQ(Game().m_pRings[0].m_fAngle, afRing0[i]) << i;
        EXPECT_FLOAT_EQ(Game().m_pRings[1].m_fAngle, afRing1[i]) << i;
    }
    // The start rings are not turned.
    EXPECT_EQ(Game().m_pStartRings[0].m_fAngle, 0.0f);
}

// The pointer is a hand over either button while the game runs, else the arrow; with the pad it is the arrow.
// A click that comes in the frame the pointer reaches a button presses that button: the bottom one turns the
// catalysts 45 degrees forward, whether the pointer came from nowhere or from the top button (which turns them back).
TEST_F(NanoGame, AClickComingWithThePointersMovePressesTheButtonUnderThePointer)
{
    struct Case
    {
        const char* pcFrom;
        float fFromX, fFromY;
    };
    const Case cases[] = {{"off the buttons", 640.0f, 100.0f}, {"the top button", 943.8f, 177.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcFrom);
        Game().Easy();
        StartLoaded(&Game());
        ASSERT_FLOAT_EQ(Game().m_CatalystRing.m_fAngle, 0.0f);
        Mouse(c.fFromX, c.fFromY, false, false);
        Step();
        Mouse(920.6f, 304.5f, true, true);
        Step();
        EXPECT_FLOAT_EQ(Game().m_CatalystRing.m_fAngle, 45.0f);
        m_mini.Reset();
    }
}

TEST_F(NanoGame, ThePointerIsAHandOverAButtonOnly)
{
    Game().Easy();
    StartLoaded(&Game());
    const struct
    {
        float fX, fY;
        int iRequested;
        int iHand;
    } points[] = {{943.8f, 177.3f, 0, 1},
                  {640.0f, 100.0f, -1, 0},
                  {920.6f, 304.5f, 1, 1},
                  {1000.0f, 250.0f, -1, 0},
                  // 6 below the top button's centre its outline runs from x -12.27 to 16.06 about it.
                  {931.8f, 183.3f, 0, 1},
                  {925.8f, 183.3f, -1, 0},
                  {959.6f, 183.3f, 0, 1},
                  {960.8f, 183.3f, -1, 0},
                  // 25 below the bottom one's, from x -49.01 to -4.86 about it.
                  {872.6f, 329.5f, 1, 1},
                  {860.6f, 329.5f, -1, 0},
                  {915.0f, 329.5f, 1, 1},
                  {916.6f, 329.5f, -1, 0}};
    for (const auto& p : points) {
        Mouse(p.fX, p.fY, false, false);
        Step();
        EXPECT_EQ(Game().GetRequestedSelection(), p.iRequested) << p.fX;
        EXPECT_EQ(m_overlays.GetOverlays().IsCursorHand(), p.iHand != 0) << p.fX;
    }
    Mouse(943.8f, 177.3f, false, false);
    Step();
    Pad(VN_SCREEN_PAD_LEFT, 0); // left moves nothing here
    Step();
    EXPECT_FALSE(m_overlays.GetOverlays().IsCursorHand());
}

// With the pad and no button chosen, the first frame chooses the top one.
TEST_F(NanoGame, ThePadStartsOnTheTopButton)
{
    Game().Easy();
    StartLoaded(&Game());
    Game().SetRequestedSelection(-1);
    Pad(VN_SCREEN_PAD_LEFT, 0);
    Step();
    EXPECT_EQ(Game().GetRequestedSelection(), 0);
}

// The catalyst ring animates between its still frames "POS01" .. "POS09" (angles 0, 45 .. 360) the short way: from
// 0 by -45 from "POS09" to "POS08", from 360 by +45 from "POS01" to "POS02", from 90 by +45 from "POS03" to "POS04".
// The rule rows show for the conditions there are; the centre molecule of the level is "ON", the others "OFF".
TEST_F(NanoGame, TheCatalystRingTurnsTheShortWayAndTheRulesAndLevelShow)
{
    const char* pcRing = "MINIGAME_NANO\\CATALYSTS";
    std::vector<std::string> positions;
    for (int i = 1; i <= 9; ++i) positions.push_back("POS0" + std::to_string(i));
    VnTestUiKeyScene scene("MINIGAME_NANO", {{pcRing, positions},
                                             {"MINIGAME_NANO\\RULE01", {"K"}},
                                             {"MINIGAME_NANO\\RULE02", {"K"}},
                                             {"MINIGAME_NANO\\RULE03", {"K"}},
                                             {"MINIGAME_NANO\\CENTREMOL_06", {"OFF", "ON"}},
                                             {"MINIGAME_NANO\\CENTREMOL_08", {"OFF", "ON"}},
                                             {"MINIGAME_NANO\\CENTREMOL_10", {"OFF", "ON"}},
                                             {"MINIGAME_NANO\\ENV_BG", {"BG_LAB", "BG_METRA"}}});
    Game().Medium(); // two rules, difficulty 1
    Game().SetEnvironment(1);
    StartLoaded(&Game());
    EXPECT_EQ(VnTestUiKeyScene::Entry("MINIGAME_NANO\\RULE01")->m_state.aucColour[3], 255);
    EXPECT_EQ(VnTestUiKeyScene::Entry("MINIGAME_NANO\\RULE02")->m_state.aucColour[3], 255);
    EXPECT_EQ(VnTestUiKeyScene::Entry("MINIGAME_NANO\\RULE03")->m_state.aucColour[3], 0);
    EXPECT_EQ(scene.Range("MINIGAME_NANO\\CENTREMOL_06"), "OFF-OFF");
    EXPECT_EQ(scene.Range("MINIGAME_NANO\\CENTREMOL_08"), "ON-ON");
    EXPECT_EQ(scene.Range("MINIGAME_NANO\\CENTREMOL_10"), "OFF-OFF");
    EXPECT_EQ(scene.Range("MINIGAME_NANO\\ENV_BG"), "BG_METRA-BG_METRA");
    Game().TurnCatalysts(-45.0f);
    EXPECT_EQ(scene.Range(pcRing), "POS09-POS08");
    Game().m_CatalystRing.m_fAngle = 360.0f;
    Game().TurnCatalysts(45.0f);
    EXPECT_EQ(scene.Range(pcRing), "POS01-POS02");
    Game().m_CatalystRing.m_fAngle = 90.0f;
    Game().TurnCatalysts(45.0f);
    EXPECT_EQ(scene.Range(pcRing), "POS03-POS04");
    Game().m_CatalystRing.m_fAngle = 315.0f;
    Game().TurnCatalysts(45.0f);
    EXPECT_EQ(scene.Range(pcRing), "POS08-POS09");
}

// On success the level's centre molecule plays its completion and the result waits for it, then loops; a failure
// goes to its result at once and leaves the centre molecule as it stood.
TEST_F(NanoGame, ASuccessWaitsForTheCentreMoleculeAndAFailureDoesNot)
{
    const char* pcCentre = "MINIGAME_NANO\\CENTREMOL_08";
    VnTestUiKeyScene scene("MINIGAME_NANO",
                           {{pcCentre, {"OFF", "ON", "COMPLETE_START", "COMPLETE_END", "LOOP_START", "LOOP_END"}}});
    Game().Medium();
    StartLoaded(&Game());
    Game().Succeed();
    EXPECT_EQ(scene.Range(pcCentre), "COMPLETE_START-COMPLETE_END");
    Step();
    Step();
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_FINISHING);
    VnTestUiKeyScene::FinishAll({pcCentre});
    Step();
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_RESULT);
    EXPECT_EQ(scene.Range(pcCentre), "LOOP_START-LOOP_END");
    m_mini.Reset();

    Game().Medium();
    StartLoaded(&Game());
    Game().Fail();
    Step();
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_RESULT);
    EXPECT_EQ(scene.Range(pcCentre), "ON-ON");
}

// The centre molecule's completion blips as it plays: frames 45, 60, 75, 90 and 105 ask for blips 1 to 5 (bank sounds
// 32 to 36) and no other frame asks for one, none over itself; once it has finished the success sound (27) follows.
// The completion here runs from frame 20 to frame 120 (keys ten frames apart), the scene advanced a frame a step.
TEST_F(NanoGame, TheCentreMoleculesCompletionBlipsEveryFifteenFramesFrom45To105)
{
    const char* pcCentre = "MINIGAME_NANO\\CENTREMOL_08";
    VnTestUiKeyScene scene("MINIGAME_NANO", {{pcCentre,
                                              {"OFF", "ON", "COMPLETE_START", "K30", "K40", "K50", "K60", "K70", "K80",
                                               "K90", "K100", "K110", "COMPLETE_END", "LOOP_START", "LOOP_END"}}});
    Game().Medium();
    StartLoaded(&Game());
    NoInput();
    Game().Succeed();
    ASSERT_EQ(scene.Range(pcCentre), "COMPLETE_START-COMPLETE_END");
    struct Asked
    {
        uint32_t uiFrame;
        int iSound;
        bool bOverlaps;
    };
    std::vector<Asked> asked;
    for (int i = 0; i < 200 && Game().GetPhase() != MINIGAME_PHASE_RESULT; ++i) {
        // The frame the game reads in this step (its success plays the loop on).
        const CObjectEntry* pCentre = VnTestUiKeyScene::Entry(pcCentre);
        ASSERT_NE(pCentre, nullptr);
        const uint32_t uiFrame = pCentre->m_uiCurrentFrame;
        const int iBefore = Game().GetSoundsAsked();
        Step();
        ASSERT_LE(Game().GetSoundsAsked(), iBefore + 1) << "frame " << uiFrame;
        if (Game().GetSoundsAsked() != iBefore)
            asked.push_back({uiFrame, Game().GetLastSoundAsked(), Game().GetLastSoundOverlaps()});
        SceneManager::GetInstance().Update();
    }
    ASSERT_EQ(Game().GetPhase(), MINIGAME_PHASE_RESULT);
    const Asked expected[] = {{45, 32, false}, {60, 33, false},  {75, 34, false},
                              {90, 35, false}, {105, 36, false}, {120, 27, false}};
    ASSERT_EQ(asked.size(), std::size(expected));
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].uiFrame, expected[i].uiFrame) << i;
        EXPECT_EQ(asked[i].iSound, expected[i].iSound) << i;
        EXPECT_EQ(asked[i].bOverlaps, expected[i].bOverlaps) << i;
    }
}

// A reaction flashes the target marker the catalyst stands at: the catalyst's place (its index plus the ring's turn in
// eighths) 4, 5 and 6 are markers 3, 2 and 1, the other places none; a volatile molecule turns the marker red. The
// molecule takes the catalyst's colour.
TEST_F(NanoGame, AReactionFlashesTheTargetMarkerItsCatalystStandsAt)
{
    const std::vector<std::string> keys = {"FLASH_START", "FLASH_END", "TURNRED_START", "TURNRED_END"};
    VnTestUiKeyScene scene("MINIGAME_NANO", {{"MINIGAME_NANO\\CAT_TARGET01", keys},
                                             {"MINIGAME_NANO\\CAT_TARGET02", keys},
                                             {"MINIGAME_NANO\\CAT_TARGET03", keys}});
    Game().Easy();
    StartLoaded(&Game());
    const auto ranges = [&] {
        return scene.Range("MINIGAME_NANO\\CAT_TARGET01") + " " + scene.Range("MINIGAME_NANO\\CAT_TARGET02") + " " +
               scene.Range("MINIGAME_NANO\\CAT_TARGET03");
    };
    const struct
    {
        float fAngle;
        int iCatalyst;
        int iMarker; // 1 to 3, or 0 for none
    } cases[] = {{0.0f, 4, 3}, {0.0f, 5, 2}, {0.0f, 6, 1}, {0.0f, 3, 0}, {0.0f, 7, 0}, {45.0f, 3, 3}, {90.0f, 4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "catalyst " << c.iCatalyst << " at " << c.fAngle);
        Game().m_CatalystRing.m_fAngle = c.fAngle;
        for (const char* pc :
             {"MINIGAME_NANO\\CAT_TARGET01", "MINIGAME_NANO\\CAT_TARGET02", "MINIGAME_NANO\\CAT_TARGET03"})
            VnTestUiKeyScene::Entry(pc)->m_uiStartFrame = VnTestUiKeyScene::Entry(pc)->m_uiEndFrame = 0;
        Game().m_pRings[0].m_pSlots[0].m_uiColour = 9;
        Game().React(0, 0, c.iCatalyst);
        std::string expected;
        for (int m = 1; m <= 3; ++m)
            expected +=
                std::string(m > 1 ? " " : "") + (m == c.iMarker ? "FLASH_START-FLASH_END" : "FLASH_START-FLASH_START");
        EXPECT_EQ(ranges(), expected);
        EXPECT_EQ(Game().m_pRings[0].m_pSlots[0].m_uiColour,
                  Game().m_CatalystRing.m_pSlots[static_cast<size_t>(c.iCatalyst)].m_uiColour);
    }
    Game().m_CatalystRing.m_fAngle = 0.0f;
    Game().m_pRings[0].m_pSlots[0].m_bVolatile = 1;
    Game().React(0, 0, 5);
    EXPECT_EQ(scene.Range("MINIGAME_NANO\\CAT_TARGET02"), "TURNRED_START-TURNRED_END");
}
