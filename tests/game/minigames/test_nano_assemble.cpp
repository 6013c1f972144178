#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "game/minigames/Halvix_MiniAssemble.h"
#include "game/minigames/Halvix_MiniNano.h"
#include "test_minigame_fixture.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

namespace
{
// Every section and wall of the maze's four rings open.
void OpenEveryRing(Halvix_MiniAssemble& game)
{
    for (int k = 0; k < 4; ++k) {
        const AssembleRing& ring = game.m_pRings[static_cast<size_t>(k)];
        for (int s = 0; s < ring.m_uiNumSections; ++s) game.SetSectionActive(k, s, 0);
        for (int w = 0; w < ring.m_uiNumWalls; ++w) game.SetWallActive(k, w, 0);
    }
}

class NanoGame : public MiniGameStage
{
protected:
    Halvix_MiniNano& Game() { return *m_mini.GameOf<Halvix_MiniNano>(); }
    // Presses a button with the pad: select it, then press.
    void Button(int iButton)
    {
        Pad(0, 0);
        Game().SetRequestedSelection(iButton);
        Step(0.6f);
        Pad(0, VN_SCREEN_BUTTON_SELECT);
        Step(0.0f);
        Pad(0, 0);
    }
};

class AssembleGame : public MiniGameStage
{
protected:
    Halvix_MiniAssemble& Game() { return *m_mini.GameOf<Halvix_MiniAssemble>(); }
    // Opens every section, takes down every wall and stops every pulse of the running maze.
    void ClearMaze()
    {
        OpenEveryRing(Game());
        for (int k = 0; k < 4; ++k) Game().m_pPulses[static_cast<size_t>(k)].m_bActive = 0;
    }
    // Takes what lies at the maze's centre (640, 360) and carries it, held, in ten even steps to the centre plus
    // (fDx, fDy).
    void CarryFromTheCentre(float fDx, float fDy)
    {
        for (int i = 0; i <= 10; ++i) {
            const float t = static_cast<float>(i) / 10.0f;
            Mouse(640.0f + fDx * t, 360.0f + fDy * t, false, true);
            Step();
        }
    }
    // Drags with the mouse along layout points (held), then lets go.
    void Drag(std::initializer_list<AssemblePoint> points)
    {
        for (const AssemblePoint& p : points) {
            Mouse(p.x, p.y, false, true);
            Step();
        }
        Mouse(points.end()[-1].x, points.end()[-1].y, false, false);
        Step();
    }
};
} // namespace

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

TEST(AssembleGeometry, AnglesDiscsAndPushingOutByHand)
{
    EXPECT_NEAR(Halvix_MiniAssemble::AngleOf(640.0f, 300.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(Halvix_MiniAssemble::AngleOf(700.0f, 360.0f), 90.0f, 1e-4f);
    EXPECT_NEAR(Halvix_MiniAssemble::AngleOf(640.0f, 420.0f), 180.0f, 1e-4f);
    EXPECT_NEAR(Halvix_MiniAssemble::AngleOf(580.0f, 360.0f), 270.0f, 1e-4f);
    // The centre of the other disc inside the path's box: the distance to the line; else to the ends.
    EXPECT_TRUE(Halvix_MiniAssemble::PathMeetsDisc(2, 2, {0, 0}, {10, 0}, {5, 0}));
    EXPECT_TRUE(Halvix_MiniAssemble::PathMeetsDisc(2, 2, {0, 10}, {0, 0}, {0, 5}));  // upright: its box has no width
    EXPECT_FALSE(Halvix_MiniAssemble::PathMeetsDisc(2, 2, {0, 0}, {10, 0}, {5, 3})); // sqrt(34) from the ends
    EXPECT_TRUE(Halvix_MiniAssemble::PathMeetsDisc(2, 2, {0, 0}, {10, 0}, {12, 0}));
    EXPECT_FALSE(Halvix_MiniAssemble::PathMeetsDisc(2, 2, {0, 0}, {10, 0}, {14, 0}));
    const AssemblePoint p = Halvix_MiniAssemble::PushOut(16.0f, {0, 0}, {100, 0}, {50, 0});
    EXPECT_FLOAT_EQ(p.x, 33.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
}

TEST(AssembleGeometry, PulsesWallsAndRingThreesWall)
{
    Halvix_MiniAssemble game;
    game.BuildRings();
    OpenEveryRing(game);
    AssemblePoint contact;
    // Radially out through ring 1 (radius 180) at 101.25 degrees, every section open.
    const float a = 101.25f * 0.017453292f;
    const AssemblePoint from = {640.0f + 150.0f * std::sin(a), 360.0f - 150.0f * std::cos(a)};
    const AssemblePoint to = {640.0f + 210.0f * std::sin(a), 360.0f - 210.0f * std::cos(a)};
    EXPECT_FALSE(game.TouchesMaze(16.0f, from, to, contact));
    struct Case
    {
        float fPulse;
        bool bTouch;
    } const pulses[] = {{101.25f + 14.99f, true}, {101.25f + 16.0f, false}, {101.25f - 14.99f, true}};
    for (const Case& c : pulses) {
        game.m_pPulses[1].m_bActive = 1;
        game.m_pPulses[1].m_fAngle = c.fPulse;
        EXPECT_EQ(game.TouchesMaze(16.0f, from, to, contact), c.bTouch) << c.fPulse;
    }
    // No wrap-around: a pulse at 359 does not block a crossing at 1 degree.
    const float b = 1.0f * 0.017453292f;
    game.m_pPulses[1].m_fAngle = 359.0f;
    EXPECT_FALSE(game.TouchesMaze(16.0f, {640.0f + 150.0f * std::sin(b), 360.0f - 150.0f * std::cos(b)},
                                  {640.0f + 210.0f * std::sin(b), 360.0f - 210.0f * std::cos(b)}, contact));
    game.m_pPulses[1].m_bActive = 0;
    // Ring 3's single wall (up, inside radius 50) never blocks a piece crossing it.
    game.SetWallActive(3, 0, 1);
    EXPECT_FALSE(game.TouchesMaze(16.0f, {610.0f, 330.0f}, {670.0f, 330.0f}, contact));
    // Ring 2's wall 0 does: its side line x = 639 is met at 29 along the path, backed off by 0.75 x 16 + 1.
    game.SetWallActive(2, 0, 1);
    ASSERT_TRUE(game.TouchesMaze(16.0f, {610.0f, 280.0f}, {670.0f, 280.0f}, contact));
    EXPECT_NEAR(contact.x, 626.0f, 1e-3f);
    EXPECT_NEAR(contact.y, 280.0f, 1e-3f);
    // A closed section: the piece stops clear of the ring line, on its own side.
    game.SetSectionActive(1, 4, 1);
    ASSERT_TRUE(game.TouchesMaze(16.0f, from, to, contact));
    const float fDistance = std::hypot(contact.x - 640.0f, contact.y - 360.0f);
    EXPECT_NEAR(fDistance, 180.0f - 17.0f, 1e-2f);
}

TEST_F(AssembleGame, CarryingThePieceOutOfAnOpenMazeWinsAndTouchingAClosedSectionFails)
{
    m_mini.SetCallback(m_node.Get(), "Out");
    m_mini.SetFailCallback(m_node.Get(), "Shorted");
    StartLoaded(&Game());
    ASSERT_EQ(Game().m_Pieces.size(), 1u);
    EXPECT_FLOAT_EQ(Game().m_Pieces[0].m_fX, 640.0f);
    // Maze 0 as built: straight up from the centre meets ring 3's closed section 0.
    Drag({{640.0f, 360.0f}, {640.0f, 340.0f}, {640.0f, 320.0f}, {640.0f, 300.0f}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(CallsTo("Shorted"), 1);
    EXPECT_LT(std::hypot(Game().m_Pieces[0].m_fX - 640.0f, Game().m_Pieces[0].m_fY - 360.0f), 50.0f);
    // Two seconds, then the same maze again with the piece at home.
    NoInput();
    for (int i = 0; i < 10 && Game().GetResult() != MINIGAME_RESULT_NONE; ++i) Step(0.5f);
    ASSERT_EQ(Game().GetPhase(), MINIGAME_PHASE_STARTING);
    Game().AssumeLoaded();
    Step();
    ClearMaze();
    // Out past ring 0 (247) away from the exit: taken from the player, it glides to the collection area.
    Drag({{640.0f, 360.0f}, {640.0f, 300.0f}, {640.0f, 220.0f}, {640.0f, 140.0f}, {640.0f, 90.0f}});
    EXPECT_EQ(Game().m_iHeldPiece, -1);
    EXPECT_EQ(Game().m_Pieces[0].m_bMoving, 1);
    NoInput();
    for (int i = 0; i < 400 && Game().GetResult() == MINIGAME_RESULT_NONE; ++i) Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
    // Won as it glides into the collection area (radius 32 round (875, 265)), towards its centre.
    EXPECT_LE(std::hypot(Game().m_Pieces[0].m_fX - 875.0f, Game().m_Pieces[0].m_fY - 265.0f), 32.0f);
    EXPECT_EQ(Game().m_Pieces[0].m_fTargetX, 875.0f);
    EXPECT_EQ(CallsTo("Out"), 1);
    for (int i = 0; i < 4 && m_mini.GetActiveGame(); ++i) Step();
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
    EXPECT_EQ(Game().GetCurrentMaze(), 0);
}

// In the exit's mode the game is won only once the piece rests in the collection area (radius 32 round (875, 265)):
// carried there and still held, it is not; let go, it is, in that frame.
TEST_F(AssembleGame, APieceHeldInTheExitWinsOnlyOnceLetGo)
{
    StartLoaded(&Game());
    ClearMaze();
    // Taken at the centre and carried towards the exit's centre in steps of about 25 units: the path stays within 90 of
    // (853, 280) once it is past ring 0 (247 from the centre), so the piece is never taken from the hand.
    CarryFromTheCentre(235.0f, -95.0f);
    ASSERT_EQ(Game().m_iHeldPiece, 0);
    EXPECT_NEAR(Game().m_Pieces[0].m_fX, 875.0f, 1e-3f);
    EXPECT_NEAR(Game().m_Pieces[0].m_fY, 265.0f, 1e-3f);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
    Mouse(875.0f, 265.0f, false, false);
    Step();
    EXPECT_EQ(Game().m_iHeldPiece, -1);
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// The pulses run round their rings at their own speed in degrees a second, either way: maze 1's pulse on ring 1 from
// 180 at 100, on ring 2 from 0 at -100.
TEST_F(AssembleGame, ThePulsesRunRoundTheirRingsAtTheirSpeedEitherWay)
{
    Game().SetCurrentMaze(1);
    StartLoaded(&Game());
    const float afAfter[2][2] = {{230.0f, 310.0f}, {280.0f, 260.0f}};
    for (const auto& af : afAfter) {
        Step(0.5f);
        ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
        EXPECT_FLOAT_EQ(Game().m_pPulses[1].m_fAngle, af[0]);
        EXPECT_FLOAT_EQ(Game().m_pPulses[2].m_fAngle, af[1]);
    }
}

// After a failure the board waits two seconds, then starts again: with frames of half a second, four frames of the
// result, and the fifth starts over.
TEST_F(AssembleGame, AFailureWaitsTwoSecondsBeforeTheMazeStartsAgain)
{
    StartLoaded(&Game());
    // Maze 0: a piece resting on ring 3's closed section 0, straight up from the centre.
    Game().m_Pieces[0].m_fY = 300.0f;
    Step(0.5f);
    ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    Step(0.5f); // the finishing frame
    ASSERT_EQ(Game().GetPhase(), MINIGAME_PHASE_RESULT);
    for (int i = 0; i < 4; ++i) {
        Step(0.5f);
        ASSERT_EQ(Game().GetPhase(), MINIGAME_PHASE_RESULT) << i;
    }
    Step(0.5f);
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_STARTING);
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
}

// Past ring 0 (247 from the centre) a piece is taken from the hand unless it is within 90 of (853, 280), by the exit:
// carried to (853, 220), 255 from the centre and 60 from that point, it stays held.
TEST_F(AssembleGame, APieceCarriedPastRingZeroNearTheExitStaysInTheHand)
{
    StartLoaded(&Game());
    ClearMaze();
    CarryFromTheCentre(213.0f, -140.0f);
    EXPECT_EQ(Game().m_iHeldPiece, 0);
    EXPECT_EQ(Game().m_Pieces[0].m_bMoving, 0);
    EXPECT_NEAR(Game().m_Pieces[0].m_fX, 853.0f, 1e-3f);
    EXPECT_NEAR(Game().m_Pieces[0].m_fY, 220.0f, 1e-3f);
}

TEST_F(AssembleGame, SocketsNeedExactlyOneRestingPieceAndThePadTakesTheLastFree)
{
    Game().SetCurrentMaze(1);
    StartLoaded(&Game());
    ClearMaze();
    ASSERT_EQ(Game().m_Pieces.size(), 2u);
    ASSERT_EQ(Game().m_Sockets.size(), 2u);
    // Pad: the button with no piece remembered takes the last takeable one (piece 1).
    Pad(VN_SCREEN_BUTTON_SELECT, VN_SCREEN_BUTTON_SELECT);
    Step();
    EXPECT_EQ(Game().m_iHeldPiece, 1);
    // Carry it onto socket 0 (610, 568) in steps of the stick's 5 units, then drop it a little off centre.
    Pad(0, 0);
    Step();
    Game().m_Pieces[1].m_fX = 612.0f;
    Game().m_Pieces[1].m_fY = 566.0f;
    Game().m_Pieces[0].m_fX = 470.0f;
    Game().m_Pieces[0].m_fY = 240.0f;
    for (int i = 0; i < 10; ++i) Step();
    // It glides onto the centre; both sockets hold one resting piece: solved.
    EXPECT_FLOAT_EQ(Game().m_Pieces[1].m_fX, 610.0f);
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(Game().SetCurrentMaze(3), false);
}

// In the sockets' mode the pad never takes a piece resting in a socket: the button takes the remembered piece if it
// is free, else the last free one, and none while every piece rests in a socket.
TEST_F(AssembleGame, ThePadTakesNoPieceThatRestsInASocket)
{
    Game().SetCurrentMaze(1);
    StartLoaded(&Game());
    ClearMaze();
    ASSERT_EQ(Game().m_uiMode, 1);
    ASSERT_EQ(Game().m_Pieces.size(), 2u);
    ASSERT_EQ(Game().m_Sockets.size(), 2u);
    // Free places 210 from the centre (between rings 1 and 0) at 120 and 45 degrees, clear of both sockets (at 188
    // and 305 degrees) and of the exit; a piece in a socket rests on its centre.
    const AssemblePoint afFree[2] = {{821.9f, 465.0f}, {788.5f, 211.5f}};
    struct Case
    {
        const char* pcName;
        bool abInSocket[2];
        int iTaken;
    };
    // The last case fills both sockets, which also solves the puzzle after the press.
    const Case cases[] = {{"the second in a socket", {false, true}, 0},
                          {"the first in a socket, though remembered", {true, false}, 1},
                          {"both in sockets", {true, true}, -1}};
    for (const Case& c : cases) {
        for (size_t i = 0; i < 2; ++i) {
            AssembleDisc& piece = Game().m_Pieces[i];
            piece.m_fX = c.abInSocket[i] ? Game().m_Sockets[i].m_fX : afFree[i].x;
            piece.m_fY = c.abInSocket[i] ? Game().m_Sockets[i].m_fY : afFree[i].y;
            piece.m_bMoving = 0;
        }
        Pad(VN_SCREEN_BUTTON_SELECT, VN_SCREEN_BUTTON_SELECT);
        Step();
        EXPECT_EQ(Game().m_iHeldPiece, c.iTaken) << c.pcName;
        Pad(0, 0);
        Step();
        EXPECT_EQ(Game().m_iHeldPiece, -1) << c.pcName;
    }
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// A piece let go near a socket is drawn to its centre a unit a frame and settles once within a unit of it.
TEST_F(AssembleGame, APieceGlidesIntoASocketAUnitAFrame)
{
    Game().SetCurrentMaze(1);
    StartLoaded(&Game());
    ClearMaze();
    NoInput();
    const AssembleDisc socket = Game().m_Sockets[0];
    AssembleDisc& piece = Game().m_Pieces[0];
    piece.m_fX = socket.m_fX + 3.5f;
    piece.m_fY = socket.m_fY;
    piece.m_bMoving = 0;
    Game().m_Pieces[1].m_fX = 821.9f; // free, clear of both sockets
    Game().m_Pieces[1].m_fY = 465.0f;
    Game().m_Pieces[1].m_bMoving = 0;
    Step(); // drawn toward the centre
    ASSERT_EQ(1, piece.m_bMoving);
    for (float fLeft : {2.5f, 1.5f, 0.5f}) {
        Step();
        EXPECT_FLOAT_EQ(socket.m_fX + fLeft, piece.m_fX);
        EXPECT_EQ(1, piece.m_bMoving) << fLeft;
    }
    Step();
    EXPECT_EQ(socket.m_fX, piece.m_fX);
    EXPECT_EQ(socket.m_fY, piece.m_fY);
    EXPECT_EQ(0, piece.m_bMoving);
}

// With the pad the stick moves the cursor, and the piece held with it, 5 units a frame at full deflection (up
// toward the top of the screen).
TEST_F(AssembleGame, ThePadsStickCarriesTheHeldPieceFiveUnitsAFrame)
{
    Game().SetCurrentMaze(1);
    StartLoaded(&Game());
    ClearMaze();
    // Both pieces free, between rings 1 and 0 and clear of the sockets and the exit: the pad takes the last.
    const AssemblePoint afFree[2] = {{821.9f, 465.0f}, {788.5f, 211.5f}};
    for (size_t i = 0; i < 2; ++i) {
        Game().m_Pieces[i].m_fX = afFree[i].x;
        Game().m_Pieces[i].m_fY = afFree[i].y;
        Game().m_Pieces[i].m_bMoving = 0;
    }
    Pad(VN_SCREEN_BUTTON_SELECT, VN_SCREEN_BUTTON_SELECT);
    Step();
    const int iHeld = Game().m_iHeldPiece;
    ASSERT_EQ(iHeld, 1);
    const AssembleDisc& piece = Game().m_Pieces[static_cast<size_t>(iHeld)];
    const float fX = piece.m_fX, fY = piece.m_fY;
    VnScreenInput in;
    in.m_bPadPresent = true;
    in.m_uiPadHeld = VN_SCREEN_BUTTON_SELECT;
    in.m_afStick[0] = 1.0f;
    in.m_afStick[1] = 0.5f;
    VnAdventureGame_TolvarBase::SetInput(in);
    VnAdventureGame_TolvarBase::UpdateMouseMode();
    Step();
    EXPECT_EQ(Game().m_iHeldPiece, iHeld);
    EXPECT_FLOAT_EQ(fX + 5.0f, piece.m_fX);
    EXPECT_FLOAT_EQ(fY - 2.5f, piece.m_fY);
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

// A pulse strikes a point within 15 degrees of its angle either side, 15 itself included, with no wrap past 0:
// the point straight above the centre lies at exactly 0 degrees.
TEST(AssembleGeometry, APulseStrikesWithinFifteenDegreesAndDoesNotWrap)
{
    Halvix_MiniAssemble game;
    game.m_pPulses.resize(3);
    const AssemblePoint up{Halvix_MiniAssemble::CENTRE_X, Halvix_MiniAssemble::CENTRE_Y - 60.0f};
    const struct
    {
        int iRing, bActive;
        float fAngle;
        bool bStrikes;
    } cases[] = {{1, 1, 0.0f, true},  {1, 1, 15.0f, true}, {1, 1, 15.25f, false}, {1, 1, 345.0f, false},
                 {1, 0, 0.0f, false}, {2, 1, 0.0f, true},  {3, 1, 0.0f, false},   {-1, 1, 0.0f, false}};
    for (const auto& c : cases) {
        for (AssemblePulse& pulse : game.m_pPulses) {
            pulse.m_bActive = c.bActive;
            pulse.m_fAngle = c.fAngle;
        }
        EXPECT_EQ(game.PulseAt(c.iRing, up), c.bStrikes) << c.iRing << " " << c.bActive << " " << c.fAngle;
    }
}

// Of two walls a path crosses, the nearer stops the piece: ring 2's wall at
// 0 degrees (met at 29) before ring 1's wall at 45 degrees (met near 110).
TEST(AssembleGeometry, TheNearerOfTwoWallsStopsThePiece)
{
    Halvix_MiniAssemble game;
    game.BuildRings();
    OpenEveryRing(game);
    game.SetWallActive(1, 1, 1);
    AssemblePoint contact;
    ASSERT_TRUE(game.TouchesMaze(16.0f, {610.0f, 280.0f}, {760.0f, 280.0f}, contact));
    const float fFar = contact.x;
    EXPECT_GT(fFar, 680.0f);
    game.SetWallActive(2, 0, 1);
    ASSERT_TRUE(game.TouchesMaze(16.0f, {610.0f, 280.0f}, {760.0f, 280.0f}, contact));
    EXPECT_NEAR(contact.x, 626.0f, 1e-3f);
}

// Two pieces resting in one socket do not fill it: with a third piece, one
// socket holding two and the other one, the puzzle is not solved.
TEST_F(AssembleGame, TwoPiecesInOneSocketDoNotSolveIt)
{
    Game().SetCurrentMaze(1);
    StartLoaded(&Game());
    ClearMaze();
    ASSERT_EQ(Game().m_Sockets.size(), 2u);
    const AssembleDisc a = Game().m_Sockets[0], b = Game().m_Sockets[1];
    Game().AddPiece(a.m_fX, a.m_fY, Game().m_Pieces[0].m_fRadius, Game().m_Pieces[0].m_uiType);
    ASSERT_EQ(Game().m_Pieces.size(), 3u);
    const AssemblePoint at[3] = {{a.m_fX, a.m_fY}, {b.m_fX, b.m_fY}, {a.m_fX, a.m_fY}};
    for (size_t i = 0; i < 3; ++i) {
        Game().m_Pieces[i].m_fX = at[i].x;
        Game().m_Pieces[i].m_fY = at[i].y;
        Game().m_Pieces[i].m_bMoving = 0;
    }
    NoInput();
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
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
        EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, p.iHand) << p.fX;
    }
    Mouse(943.8f, 177.3f, false, false);
    Step();
    Pad(VN_SCREEN_PAD_LEFT, 0); // left moves nothing here
    Step();
    EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 0);
}

// Each maze as a start builds it: ring by ring its sections ("1" closed, "0" open; ring 0 to 3 have 16, 16, 8 and 4)
// and its walls ("1" standing; 16, 8, 4 and 1), the pulses that run (ring: start angle, degrees a second), the mode,
// the pieces (home, type; radius 16) and the sockets (radius 24).
TEST_F(AssembleGame, EachMazeBuildsItsSectionsWallsPulsesPiecesAndSockets)
{
    struct Pulse
    {
        int iRing;
        float fAngle, fSpeed;
    };
    struct Maze
    {
        int iMode;
        const char* apcSections[4];
        const char* apcWalls[4];
        std::vector<Pulse> pulses;
        std::vector<AssembleDisc> pieces; // home x, y and type
        std::vector<AssemblePoint> sockets;
    };
    const auto piece = [](float x, float y, int iType) {
        AssembleDisc d;
        d.m_fHomeX = x;
        d.m_fHomeY = y;
        d.m_uiType = iType;
        return d;
    };
    const Maze mazes[3] = {
        {0,
         {"1100111111111111", "0111100111011000", "10010111", "1110"},
         {"0100001000010001", "10110101", "0101", "1"},
         {{3, 0.0f, 100.0f}},
         {piece(640.0f, 360.0f, 0)},
         {{640.0f, 360.0f}}},
        {1,
         {"1100111111111111", "1111000010011101", "10100101", "1010"},
         {"0000010010100010", "00111101", "0101", "1"},
         {{1, 180.0f, 100.0f}, {2, 0.0f, -100.0f}},
         {piece(875.0f, 249.0f, 1), piece(875.0f, 281.0f, 2)},
         {{610.0f, 568.0f}, {470.0f, 240.0f}}},
        {1,
         {"1100111111111111", "1001011101100101", "10100101", "0000"},
         {"0010100010001001", "01101111", "1111", "1"},
         {{1, 0.0f, 100.0f}, {2, 180.0f, -100.0f}, {3, 0.0f, 100.0f}},
         {piece(875.0f, 249.0f, 3), piece(888.8563f, 273.0f, 4), piece(861.1436f, 273.0f, 5)},
         {{670.0f, 575.0f}, {590.0f, 155.0f}, {515.0f, 440.0f}}},
    };
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE("maze " + std::to_string(m));
        const Maze& want = mazes[m];
        ASSERT_TRUE(Game().SetCurrentMaze(m));
        m_mini.StartMiniGame(&Game());
        EXPECT_EQ(Game().m_uiMode, want.iMode);
        for (int k = 0; k < 4; ++k) {
            const AssembleRing& ring = Game().m_pRings[static_cast<size_t>(k)];
            std::string sections, walls;
            for (const AssembleGate& g : ring.m_pSections) sections += g.m_bActive ? '1' : '0';
            for (const AssembleGate& g : ring.m_pWalls) walls += g.m_bActive ? '1' : '0';
            EXPECT_EQ(sections, want.apcSections[k]) << "ring " << k;
            EXPECT_EQ(walls, want.apcWalls[k]) << "ring " << k;
            const AssemblePulse& pulse = Game().m_pPulses[static_cast<size_t>(k)];
            const Pulse* pWant = nullptr;
            for (const Pulse& p : want.pulses)
                if (p.iRing == k) pWant = &p;
            EXPECT_EQ(pulse.m_bActive, pWant ? 1 : 0) << "ring " << k;
            if (pWant) {
                EXPECT_EQ(pulse.m_fAngle, pWant->fAngle) << "ring " << k;
                EXPECT_EQ(pulse.m_fSpeed, pWant->fSpeed) << "ring " << k;
            }
        }
        ASSERT_EQ(Game().m_Pieces.size(), want.pieces.size());
        for (size_t i = 0; i < want.pieces.size(); ++i) {
            const AssembleDisc& p = Game().m_Pieces[i];
            EXPECT_EQ(p.m_fHomeX, want.pieces[i].m_fHomeX) << "piece " << i;
            EXPECT_EQ(p.m_fHomeY, want.pieces[i].m_fHomeY) << "piece " << i;
            EXPECT_EQ(p.m_fX, p.m_fHomeX) << "piece " << i; // put at its home
            EXPECT_EQ(p.m_fY, p.m_fHomeY) << "piece " << i;
            EXPECT_EQ(p.m_uiType, want.pieces[i].m_uiType) << "piece " << i;
            EXPECT_EQ(p.m_fRadius, 16.0f) << "piece " << i;
        }
        ASSERT_EQ(Game().m_Sockets.size(), want.sockets.size());
        for (size_t i = 0; i < want.sockets.size(); ++i) {
            EXPECT_EQ(Game().m_Sockets[i].m_fX, want.sockets[i].x) << "socket " << i;
            EXPECT_EQ(Game().m_Sockets[i].m_fY, want.sockets[i].y) << "socket " << i;
            EXPECT_EQ(Game().m_Sockets[i].m_fRadius, 24.0f) << "socket " << i;
        }
        EXPECT_EQ(Game().m_fExitX, 875.0f);
        EXPECT_EQ(Game().m_fExitY, 265.0f);
        EXPECT_EQ(Game().m_fExitRadius, 32.0f);
        m_mini.Reset();
    }
}

// Several pieces in the collection area lie round its centre (875, 265), 32 - 16 = 16 from it at even angles
// clockwise from straight up: of three, piece 0 at (875, 249), piece 1 at 120 degrees (888.8564, 273), piece 2 at
// 240 degrees (861.1436, 273). A piece let go in the area off its place glides there a unit a frame.
TEST_F(AssembleGame, PiecesInTheCollectionAreaLieRoundItAtEvenAngles)
{
    Game().SetCurrentMaze(2);
    StartLoaded(&Game());
    ClearMaze();
    const AssemblePoint put[3] = {{875.0f, 259.0f}, {881.0f, 265.0f}, {870.0f, 265.0f}};
    const AssemblePoint target[3] = {{875.0f, 249.0f}, {888.8564f, 273.0f}, {861.1436f, 273.0f}};
    for (int i = 0; i < 3; ++i) {
        Game().m_Pieces[static_cast<size_t>(i)].m_fX = put[i].x;
        Game().m_Pieces[static_cast<size_t>(i)].m_fY = put[i].y;
    }
    Step();
    for (int i = 0; i < 3; ++i) {
        const AssembleDisc& p = Game().m_Pieces[static_cast<size_t>(i)];
        EXPECT_NEAR(p.m_fTargetX, target[i].x, 1e-3f) << i;
        EXPECT_NEAR(p.m_fTargetY, target[i].y, 1e-3f) << i;
        EXPECT_EQ(p.m_bMoving, 1) << i;
    }
    // One unit a frame along the way: piece 0 from (875, 259) to (875, 258); piece 1 from (881, 265) by
    // (7.8564, 8) / 11.2127 to (881.7007, 265.7135).
    EXPECT_NEAR(Game().m_Pieces[0].m_fY, 258.0f, 1e-3f);
    EXPECT_NEAR(Game().m_Pieces[1].m_fX, 881.7007f, 1e-3f);
    EXPECT_NEAR(Game().m_Pieces[1].m_fY, 265.7135f, 1e-3f);
    for (int i = 0; i < 20; ++i) Step();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Game().m_Pieces[static_cast<size_t>(i)].m_fX, target[i].x, 1e-3f) << i;
        EXPECT_NEAR(Game().m_Pieces[static_cast<size_t>(i)].m_fY, target[i].y, 1e-3f) << i;
        EXPECT_EQ(Game().m_Pieces[static_cast<size_t>(i)].m_bMoving, 0) << i;
    }
}

// After a success the maze number goes back to 0 (a script sets it before every start); a failure starts the same
// maze again.
TEST_F(AssembleGame, ASuccessLeavesMazeZeroAndAFailureTriesTheSameMazeAgain)
{
    Game().SetCurrentMaze(2);
    StartLoaded(&Game());
    Game().Fail();
    for (int i = 0; i < 10 && Game().GetPhase() != MINIGAME_PHASE_STARTING; ++i) Step(0.5f);
    ASSERT_EQ(Game().GetPhase(), MINIGAME_PHASE_STARTING);
    EXPECT_EQ(Game().GetCurrentMaze(), 2);
    EXPECT_EQ(Game().m_Pieces.size(), 3u);
    EXPECT_EQ(Game().m_uiMode, 1);
    Step();
    Game().Succeed();
    for (int i = 0; i < 10 && Game().GetPhase() != MINIGAME_PHASE_IDLE; ++i) Step(0.5f);
    ASSERT_EQ(Game().GetPhase(), MINIGAME_PHASE_IDLE);
    EXPECT_EQ(Game().GetCurrentMaze(), 0);
}

// With the mouse and no piece held, the pointer is a hand over a piece and the arrow elsewhere; while a piece is
// held, and with the pad, it is the arrow.
TEST_F(AssembleGame, ThePointerIsAHandOverAPieceThatCanBeTaken)
{
    StartLoaded(&Game());
    ClearMaze();
    Mouse(700.0f, 300.0f, false, false);
    Step();
    EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 0);
    Mouse(650.0f, 355.0f, false, false); // 11.2 from the piece's centre (640, 360), radius 16
    Step();
    EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 1);
    Mouse(650.0f, 355.0f, false, true); // taken
    Step();
    ASSERT_EQ(Game().m_iHeldPiece, 0);
    Step();
    EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 0);
    Mouse(650.0f, 355.0f, false, false); // let go where it lies
    Step();
    Step();
    EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 1);
    Pad(VN_SCREEN_PAD_LEFT, 0);
    Step();
    EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 0);
}

// The mouse takes a piece within its radius, its very edge included: piece 0 (radius 16) at (640, 360) is missed from
// 17 left of its centre and taken from 16 left.
TEST_F(AssembleGame, TheMouseTakesAPieceAtItsVeryEdge)
{
    StartLoaded(&Game());
    ClearMaze();
    Mouse(623.0f, 360.0f, false, true);
    Step();
    EXPECT_EQ(Game().m_iHeldPiece, -1);
    NoInput();
    Step();
    Mouse(624.0f, 360.0f, false, true);
    Step();
    EXPECT_EQ(Game().m_iHeldPiece, 0);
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

// A piece dragged with the mouse into another stops clear of it, and the pointer is put back on the hand's place on
// the stopped piece. Maze 1's two pieces touch, 32 apart at (875, 249) and (875, 281): the top one pulled down is put
// 16 + 16 + 1 above the other, at (875, 248), and the pointer, taken 5 left of and 4 above the centre, at (870, 244).
TEST_F(AssembleGame, APieceDraggedIntoAnotherStopsAndThePointerStaysOnIt)
{
    Game().SetCurrentMaze(1);
    StartLoaded(&Game());
    ClearMaze();
    Mouse(870.0f, 245.0f, false, true); // taken 5 left and 4 above its centre
    Step();
    ASSERT_EQ(Game().m_iHeldPiece, 0);
    Mouse(870.0f, 256.0f, false, true);
    Step();
    EXPECT_NEAR(Game().m_Pieces[0].m_fX, 875.0f, 1e-3f);
    EXPECT_NEAR(Game().m_Pieces[0].m_fY, 248.0f, 1e-3f);
    EXPECT_NEAR(VnAdventureGame_TolvarBase::GetInput().m_fCursorX * 1.28f, 870.0f, 1e-2f);
    EXPECT_NEAR(VnAdventureGame_TolvarBase::GetInput().m_fCursorY * 0.72f, 244.0f, 1e-2f);
    EXPECT_EQ(Game().m_iHeldPiece, 0);
}

// The pad takes the piece it last took while that one can be taken; a remembered piece that lies collected (carry
// mode) is forgotten, and the pad takes the last piece that can be taken.
TEST_F(AssembleGame, ThePadTakesItsLastPieceAgainUnlessItLiesCollected)
{
    Game().SetCurrentMaze(1);
    StartLoaded(&Game());
    ClearMaze();
    Mouse(875.0f, 249.0f, false, true); // the mouse takes piece 0: the pad remembers it
    Step();
    ASSERT_EQ(Game().m_iHeldPiece, 0);
    Mouse(875.0f, 249.0f, false, false);
    Step();
    ASSERT_EQ(Game().m_iHeldPiece, -1);
    Pad(VN_SCREEN_BUTTON_SELECT, VN_SCREEN_BUTTON_SELECT);
    Step();
    EXPECT_EQ(Game().m_iHeldPiece, 0);
    m_mini.Reset();

    // Maze 0 with a second piece at (700, 300): the first lies collected in the area, remembered by the pad.
    Game().SetCurrentMaze(0);
    StartLoaded(&Game());
    ClearMaze();
    Game().AddPiece(700.0f, 300.0f, 16.0f, 0);
    Game().m_Pieces[1].m_fX = 700.0f;
    Game().m_Pieces[1].m_fY = 300.0f;
    Game().m_Pieces[0].m_fX = 875.0f;
    Game().m_Pieces[0].m_fY = 265.0f;
    Game().m_iPadPiece = 0;
    Pad(VN_SCREEN_BUTTON_SELECT, VN_SCREEN_BUTTON_SELECT);
    Step();
    EXPECT_EQ(Game().m_iHeldPiece, 1);
    EXPECT_EQ(Game().m_iPadPiece, 1);
}

// A maze to fill with no socket inside ring 0 is solved on its first running frame; so is a maze to carry out of
// with no pieces.
TEST_F(AssembleGame, AMazeWithNothingToDoIsSolvedAtOnce)
{
    Game().SetCurrentMaze(1);
    StartLoaded(&Game());
    ClearMaze();
    Game().m_Sockets[0].m_fX = 640.0f + 248.0f; // just outside ring 0
    Game().m_Sockets[0].m_fY = 360.0f;
    Game().m_Sockets[1].m_fX = 640.0f;
    Game().m_Sockets[1].m_fY = 360.0f - 300.0f;
    Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
    m_mini.Reset();
    Game().SetCurrentMaze(0);
    StartLoaded(&Game());
    ClearMaze();
    Game().m_Pieces.clear();
    Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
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

// The maze's screen, read from keyed elements: only the maze's own art shown, the pieces' and sockets' elements placed
// by their centres (16 and 24 to the top left), a running pulse still at its angle's share of its loop (LOOP_END 350
// frames on: 100 degrees stand at frame 97), and the finish light on success.
TEST_F(AssembleGame, TheMazesScreenShowsItsArtPiecesSocketsPulsesAndTheFinish)
{
    std::vector<std::string> loop = {"LOOP_START"};
    for (int i = 1; i < 35; ++i) loop.push_back("F" + std::to_string(i));
    loop.push_back("LOOP_END");
    VnTestUiKeyScene scene("MINIGAME_KROVAL_AS", {{"MINIGAME_KROVAL_AS\\KROVALHEAD", {"K"}},
                                                  {"MINIGAME_KROVAL_AS\\QUARZEL", {"K"}},
                                                  {"MINIGAME_KROVAL_AS\\COIL", {"K"}},
                                                  {"MINIGAME_KROVAL_AS\\TARGETOBJ_01", {"K"}},
                                                  {"MINIGAME_KROVAL_AS\\TARGETOBJ_02", {"K"}},
                                                  {"MINIGAME_KROVAL_AS\\OBJ_HOLE_01", {"K"}},
                                                  {"MINIGAME_KROVAL_AS\\OBJ_HOLE_02", {"K"}},
                                                  {"MINIGAME_KROVAL_AS\\PULSE03_XL", loop},
                                                  {"MINIGAME_KROVAL_AS\\PULSE02_XL", loop},
                                                  {"MINIGAME_KROVAL_AS\\FINISH_LIGHT", {"ON_START", "ON_END"}}});
    Game().SetCurrentMaze(1);
    StartLoaded(&Game());
    EXPECT_FALSE(VnTestUiKeyScene::Entry("MINIGAME_KROVAL_AS\\KROVALHEAD")->m_bShown);
    EXPECT_TRUE(VnTestUiKeyScene::Entry("MINIGAME_KROVAL_AS\\QUARZEL")->m_bShown);
    EXPECT_FALSE(VnTestUiKeyScene::Entry("MINIGAME_KROVAL_AS\\COIL")->m_bShown);
    const CObjectEntry* pHole = VnTestUiKeyScene::Entry("MINIGAME_KROVAL_AS\\OBJ_HOLE_02");
    EXPECT_NEAR(pHole->m_state.fX, (470.0f - 24.0f) / 1280.0f, 1e-6f);
    EXPECT_NEAR(pHole->m_state.fY, (240.0f - 24.0f) / 720.0f, 1e-6f);
    EXPECT_TRUE(pHole->m_bShown);
    // Ring 1's pulse (element "PULSE03_XL") from 180 degrees at 100 a second: 0.2 s on, 200 degrees.
    Step(0.2f);
    EXPECT_EQ(scene.Range("MINIGAME_KROVAL_AS\\PULSE03_XL"), "194-194"); // 350 x 200 / 360 = 194.4
    // Ring 2's (element "PULSE02_XL") from 0 at -100 a second: 340 degrees, frame 330.6 to 330, the key "F33".
    EXPECT_EQ(scene.Range("MINIGAME_KROVAL_AS\\PULSE02_XL"), "F33-F33");
    const CObjectEntry* pPiece = VnTestUiKeyScene::Entry("MINIGAME_KROVAL_AS\\TARGETOBJ_02");
    EXPECT_NEAR(pPiece->m_state.fX, (875.0f - 16.0f) / 1280.0f, 1e-6f);
    EXPECT_NEAR(pPiece->m_state.fY, (281.0f - 16.0f) / 720.0f, 1e-6f);
    EXPECT_TRUE(pPiece->m_bShown);
    Game().Succeed();
    EXPECT_EQ(scene.Range("MINIGAME_KROVAL_AS\\FINISH_LIGHT"), "ON_START-ON_END");
}

// Every wall of rings 0 to 2 blocks a piece crossing it in its band (ring 0's 16 walls between radii 180 and 247, ring
// 1's 8 between 114 and 180, ring 2's 4 between 50 and 114), wall w of m at 360 w / m degrees; the same crossing
// passes when only the wall before stands. The crossing: 30 pixels either side of the wall along the band's middle
// circle.
TEST(AssembleGeometry, EveryWallOfARingBlocksACrossingInItsBand)
{
    Halvix_MiniAssemble game;
    game.BuildRings();
    const float afMiddle[3] = {213.5f, 147.0f, 82.0f};
    for (int k = 0; k < 3; ++k) {
        const AssembleRing& ring = game.m_pRings[static_cast<size_t>(k)];
        for (int w = 0; w < ring.m_uiNumWalls; ++w) {
            SCOPED_TRACE("ring " + std::to_string(k) + " wall " + std::to_string(w));
            for (int kk = 0; kk < 4; ++kk) {
                const AssembleRing& r = game.m_pRings[static_cast<size_t>(kk)];
                for (int s = 0; s < r.m_uiNumSections; ++s) game.SetSectionActive(kk, s, 0);
                for (int ww = 0; ww < r.m_uiNumWalls; ++ww) game.SetWallActive(kk, ww, 0);
            }
            const float fAngle = 360.0f * static_cast<float>(w) / static_cast<float>(ring.m_uiNumWalls) * 0.017453292f;
            const float fHalf = 30.0f / afMiddle[k];
            const float d = afMiddle[k];
            const AssemblePoint from = {640.0f + d * std::sin(fAngle - fHalf), 360.0f - d * std::cos(fAngle - fHalf)};
            const AssemblePoint to = {640.0f + d * std::sin(fAngle + fHalf), 360.0f - d * std::cos(fAngle + fHalf)};
            AssemblePoint contact;
            game.SetWallActive(k, (w + ring.m_uiNumWalls - 1) % ring.m_uiNumWalls, 1);
            EXPECT_FALSE(game.TouchesMaze(16.0f, from, to, contact));
            game.SetWallActive(k, w, 1);
            EXPECT_TRUE(game.TouchesMaze(16.0f, from, to, contact));
        }
    }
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
        SceneManager::Get().Update();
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

// A path that meets two closed rings stops at the first it meets: outwards from 90 to 200 pixels from the centre
// (at 11.25 degrees, the middle of ring 1's section 0 and ring 2's) it stops before ring 2 (radius 114), pushed back
// 16 + 1 along the path to 97; inwards from 200 to 90 before ring 1 (radius 180), at 197.
TEST(AssembleGeometry, APathThroughTwoClosedRingsStopsAtTheFirstItMeets)
{
    Halvix_MiniAssemble game;
    game.BuildRings();
    for (int k = 0; k < 4; ++k) {
        const AssembleRing& ring = game.m_pRings[static_cast<size_t>(k)];
        for (int s = 0; s < ring.m_uiNumSections; ++s) game.SetSectionActive(k, s, k == 1 || k == 2 ? 1 : 0);
        for (int w = 0; w < ring.m_uiNumWalls; ++w) game.SetWallActive(k, w, 0);
    }
    const float a = 11.25f * 0.017453292f;
    const auto at = [a](float d) { return AssemblePoint{640.0f + d * std::sin(a), 360.0f - d * std::cos(a)}; };
    const auto radius = [](AssemblePoint p) {
        return std::sqrt((p.x - 640.0f) * (p.x - 640.0f) + (p.y - 360.0f) * (p.y - 360.0f));
    };
    AssemblePoint contact;
    ASSERT_TRUE(game.TouchesMaze(16.0f, at(90.0f), at(200.0f), contact));
    EXPECT_NEAR(radius(contact), 97.0f, 0.05f);
    ASSERT_TRUE(game.TouchesMaze(16.0f, at(200.0f), at(90.0f), contact));
    EXPECT_NEAR(radius(contact), 197.0f, 0.05f);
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
