// The circuit game's kinds of play and parts: the mouse's drag and the pad's steps, fuses, LEDs,
// gates' ends, and wires refused, joined and pulled back.
#include "tests/game/minigames/circuit_fixture.h"

// The mouse grabs the red source at (6, 4) and flicks three cells right in one
// frame: no step (the game puts the pointer back on the wire's end), the
// cursor is the cell under the mouse, (9, 4). The pad takes over, right held:
// the wire goes on from its end, (7, 4), and not from the cursor ((10, 4),
// a wire jumping three cells).
TEST_F(CircuitKinds, ADragTheMouseStartsAndThePadGoesOnStepsFromTheWiresEnd)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    Mouse(Game().CellCentreX(6), Game().CellCentreY(4), true, true);
    Step();
    Mouse(Game().CellCentreX(9), Game().CellCentreY(4), false, true);
    Step();
    ASSERT_EQ(Game().m_iCursorX, 9);
    ASSERT_TRUE(SamePath(Path(0), {{6, 4}})) << Cells(Path(0));
    PadDrag(VN_SCREEN_PAD_RIGHT);
    Step();
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}})) << Cells(Path(0));
    EXPECT_EQ(Game().m_iCursorX, 7);
    EXPECT_EQ(Game().m_iCursorY, 4);
    // Held on: the next step half a second later, then down onto the bridge's end (8, 5) joins it.
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}})) << Cells(Path(0));
    PadDrag(VN_SCREEN_PAD_DOWN);
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}, {8, 5}})) << Cells(Path(0));
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 2);
}

// In pad control a held direction moves the cursor once per half second, and
// never off the board (columns 6 to 11, rows 4 to 6).
TEST_F(CircuitKinds, AHeldPadDirectionMovesTheCursorEveryHalfSecondWithinTheBoard)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    Pad(VN_SCREEN_PAD_RIGHT, VN_SCREEN_PAD_RIGHT);
    Step(0.125f);
    const int iFirst = Game().m_iCursorX;
    // 1/8 s frames: the first press stepped and set the half second; a step on every fourth frame after it.
    std::vector<int> columns;
    for (int i = 0; i < 10; ++i) {
        Pad(VN_SCREEN_PAD_RIGHT, 0);
        Step(0.125f);
        columns.push_back(Game().m_iCursorX - iFirst);
    }
    const std::vector<int> expected = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2};
    EXPECT_EQ(columns, expected);
    // Far to the left and up: held at column 6 and row 4.
    for (int i = 0; i < 60; ++i) {
        Pad(VN_SCREEN_PAD_LEFT, 0);
        Step(0.1f);
    }
    for (int i = 0; i < 60; ++i) {
        Pad(VN_SCREEN_PAD_UP, 0);
        Step(0.1f);
    }
    EXPECT_EQ(Game().m_iCursorX, 6);
    EXPECT_EQ(Game().m_iCursorY, 4);
    for (int i = 0; i < 60; ++i) {
        Pad(VN_SCREEN_PAD_DOWN, 0);
        Step(0.1f);
    }
    EXPECT_EQ(Game().m_iCursorY, 6);
}

// A fuse of a colour passes that colour only; a fuse of colour -1 passes any
// single colour. Sources of the wire colour at (6, 4) and (6, 6); the fuse at
// (9, 5) with its ends at (8, 5) and (10, 5).
TEST_F(CircuitKinds, AFusePassesItsOwnColourOnlyAndAnUncolouredFuseAnyOne)
{
    const struct
    {
        int iWire, iFuse, iResult;
    } cases[] = {{2, 2, MINIGAME_RESULT_SUCCESS},
                 {3, 2, MINIGAME_RESULT_FAILURE},
                 {3, -1, MINIGAME_RESULT_SUCCESS},
                 {0, -1, MINIGAME_RESULT_SUCCESS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iWire) + " through " + std::to_string(c.iFuse));
        const std::string board = "Fuse\n6,3,40\nWIRES\n" + std::to_string(c.iWire) + ",0,0\n" +
                                  std::to_string(c.iWire) + ",0,2\n*\nCOMPONENTS\n3,1,0,3,fuse,1,-1,0,1,0," +
                                  std::to_string(c.iFuse) + "\n";
        Board(board.c_str());
        StartLoaded(&Game());
        Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
        EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
        Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}});
        EXPECT_EQ(Game().GetResult(), c.iResult);
        m_mini.Reset();
    }
}

// A red LED at (9, 6): dark until a red wire is drawn; while one is it blinks,
// a quarter second lit and a quarter dark (0.1 s frames: three frames each);
// the closed circuit lights it, and pulling the wire back darkens it. A blue
// LED at (11, 6) never lights.
TEST_F(CircuitKinds, ALedBlinksWhileItsColourIsDrawnLightsWhenJoinedAndDarkensWhenPulledBack)
{
    // Red sources at (6, 4) and (10, 4).
    Board("Leds\n6,3,40\nWIRES\n3,0,0\n3,4,0\n*\nCOMPONENTS\n3,2,0,1,led,3\n5,2,0,1,led,0\n");
    StartLoaded(&Game());
    const uint32_t uiDark = TolvarHash("led_off.tga"), uiLit = TolvarHash("led_on.tga");
    EXPECT_EQ(Game().CellImage(9, 6), uiDark);
    Mouse(Game().CellCentreX(6), Game().CellCentreY(4), true, true);
    std::vector<int> lit;
    for (int i = 0; i < 9; ++i) {
        Step(0.1f);
        Mouse(Game().CellCentreX(6), Game().CellCentreY(4), false, true);
        lit.push_back(Game().CellImage(9, 6) == uiLit ? 1 : 0);
    }
    // The grab and the blink's start on the first frame; the timer passes 0.25 s on the fourth (0.3 s) and
    // starts again: lit for three frames, then dark.
    const std::vector<int> expected = {0, 0, 0, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(lit, expected);
    EXPECT_EQ(Game().CellImage(11, 6), uiDark);
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}}, false);
    ASSERT_EQ(Game().m_board.m_wires[0].m_iLink, 1);
    NoInput();
    Step(0.1f);
    EXPECT_EQ(Game().CellImage(9, 6), uiLit);
    EXPECT_EQ(Game().CellImage(11, 6), uiDark);
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// The wire may not enter a source of another colour, a joined terminal, a
// component's cell, another wire's path, its own terminal, a diagonal cell or
// leave the board; the pointer goes back to the wire's end each time and the
// path is unchanged. Red at (6, 4) and (11, 4), blue at (6, 6) and (8, 6); a
// block at (7, 5).
TEST_F(CircuitKinds, TheRefusedWireMovesLeaveThePathAsItWas)
{
    Board("Refused\n6,3,40\nWIRES\n3,0,0\n0,0,2\n0,2,2\n3,5,0\n*\nCOMPONENTS\n1,1,0,0,block\n");
    StartLoaded(&Game());
    EXPECT_FALSE(Game().CanExtend(7, 4)); // nothing is drawn
    // Blue joined through (7, 6).
    Drag({{6, 6}, {7, 6}, {8, 6}});
    ASSERT_EQ(Game().m_board.m_wires[1].m_iLink, 2);
    // Red from (6, 4) to (7, 4), held.
    Drag({{6, 4}, {7, 4}}, false);
    ASSERT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}}));
    const struct
    {
        int x, y;
        const char* pcWhat;
    } refused[] = {{7, 5, "the block"}, {7, 3, "off the board"}, {6, 4, "its own terminal"}, {8, 5, "a diagonal"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.pcWhat);
        Mouse(Game().CellCentreX(r.x), Game().CellCentreY(r.y), false, true);
        Step();
        EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}})) << Cells(Path(0));
        EXPECT_NEAR(VnAdventureGame_TolvarBase::GetInput().m_fCursorX * 1.28f, Game().CellCentreX(7), 0.01f);
        EXPECT_NEAR(VnAdventureGame_TolvarBase::GetInput().m_fCursorY * 0.72f, Game().CellCentreY(4), 0.01f);
    }
    EXPECT_FALSE(Game().CanExtend(6, 6)); // a joined source of another colour
    EXPECT_FALSE(Game().CanExtend(8, 6)); // the same, its partner
    EXPECT_FALSE(Game().CanExtend(7, 6)); // another wire's path
    EXPECT_FALSE(Game().CanExtend(6, 4)); // its own terminal, the path's first cell
    EXPECT_TRUE(Game().CanExtend(8, 4));
    // On to (9, 4): of its own path only the cell before its end takes it (a step back), not one further back.
    Drag({{8, 4}, {9, 4}}, false);
    ASSERT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}, {9, 4}}));
    EXPECT_TRUE(Game().CanExtend(8, 4));
    EXPECT_FALSE(Game().CanExtend(7, 4));
    // On to (10, 4), then into the free red source at (11, 4): joined.
    Drag({{10, 4}, {11, 4}});
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 3);
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// A joined wire is pulled back from its joined end: the mouse takes the end
// it reached, the red source at (10, 4), and moves a cell back along the
// wire: the last cell goes and the two sources are no longer joined. (A blue
// pair still to join keeps the board unsolved.)
TEST_F(CircuitKinds, AJoinedWireIsPulledBackFromTheEndItReached)
{
    Board("Pull\n6,3,40\nWIRES\n3,0,0\n3,4,0\n0,0,2\n0,4,2\n*\n");
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}});
    ASSERT_EQ(Game().m_board.m_wires[0].m_iLink, 1);
    ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
    Drag({{10, 4}, {9, 4}}, false);
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}, {9, 4}})) << Cells(Path(0));
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, -1);
    EXPECT_EQ(Game().m_board.m_wires[1].m_iLink, -1);
}

// A gate's ends show "fuse_horiz" in the gate's row (mirrored right of it) or "fuse_vert" in its column (mirrored
// below it), from the fuse colour's set, "blank" for a bridge. A wire that reaches an end shows "fuse_connected":
// "_horiz" coming along the gate's row, "_vert" along its column, else a corner: "horizdown..." when the wire comes
// from the gate's row or below, "...left" from left of the gate's column, mirrored for up-left and down-right; an end
// off the gate's column takes "vertdown" or "vertup" with that mirroring, one in the column drops the mirroring.
TEST_F(CircuitKinds, AGatesEndsShowTheWayTheGateLiesAndTheWayAWireComesIn)
{
    // Bridge at (9, 5) in the 6 x 3 board (offsets 6, 4), ends (8, 5) and (10, 5); red sources (6, 4) and (6, 6).
    Board(kBridgeBoard);
    StartLoaded(&Game());
    Step(); // the first running frame
    ExpectCells(Game(), {{8, 5, Wire("blank", "fuse_horiz"), 1, 1},
                         {10, 5, Wire("blank", "fuse_horiz"), -1, 1},
                         {9, 5, TolvarHash("bridge.tga"), 1, 1}});
    // Into the left end from above, off the gate's column: up, left, off the column.
    Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
    ExpectCells(Game(), {{8, 5, Wire("blank", "fuse_connected_corner_vertup"), -1, 1}});
    // Into the right end from below: down, right, off the column.
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}});
    ExpectCells(Game(), {{10, 5, Wire("blank", "fuse_connected_corner_vertdown"), -1, 1}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
    m_mini.Reset();

    // The left end reached along the gate's row.
    StartLoaded(&Game());
    Drag({{6, 4}, {6, 5}, {7, 5}, {8, 5}}, false);
    ExpectCells(Game(), {{6, 4, Wire("red", "start02_vert"), 1, -1},
                         {6, 5, Wire("red", "bl"), 1, 1},
                         {8, 5, Wire("blank", "fuse_connected_horiz"), 1, 1}});
    m_mini.Reset();

    // A fuse of colour 2 ("pur") standing up at (9, 5) in an 8 x 6 board (offsets 5, 3), ends (9, 4) and (9, 6);
    // purple sources at (9, 3), above the top end, and (5, 6), left of the bottom end.
    Board("Fuse\n8,6,40\nWIRES\n2,4,0\n2,0,3\n*\nCOMPONENTS\n4,2,0,3,fuse,1,0,-1,0,1,2\n");
    StartLoaded(&Game());
    Step();
    ExpectCells(Game(), {{9, 4, Wire("pur", "fuse_vert"), 1, 1}, {9, 6, Wire("pur", "fuse_vert"), 1, -1}});
    Drag({{9, 3}, {9, 4}});
    ExpectCells(Game(), {{9, 3, Wire("pur", "start02_vert"), 1, -1}, {9, 4, Wire("pur", "fuse_connected_vert"), 1, 1}});
    // The bottom end from the left, in the gate's column: down-left, not mirrored.
    Drag({{5, 6}, {6, 6}, {7, 6}, {8, 6}, {9, 6}});
    ExpectCells(Game(), {{9, 6, Wire("pur", "fuse_connected_corner_horizdownleft"), 1, 1}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// Pulled back from the source it reached, a joined red wire lets its LED go dark at once, and the LED starts its
// next blink from dark: the red wire still in the hand lights it a quarter second on (0.1 s frames: on the third).
TEST_F(CircuitKinds, APulledBackWireDarkensItsLedAndTheNextBlinkStartsDark)
{
    Board("Leds\n6,3,40\nWIRES\n3,0,0\n3,4,0\n0,0,2\n0,4,2\n*\nCOMPONENTS\n3,2,0,1,led,3\n");
    StartLoaded(&Game());
    const uint32_t uiDark = TolvarHash("led_off.tga"), uiLit = TolvarHash("led_on.tga");
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}});
    Step();
    ASSERT_EQ(Game().CellImage(9, 6), uiLit);
    Drag({{10, 4}, {9, 4}}, false);
    ASSERT_EQ(Game().m_board.m_wires[0].m_iLink, -1);
    EXPECT_EQ(Game().CellImage(9, 6), uiDark);
    std::vector<int> lit;
    for (int i = 0; i < 7; ++i) {
        Mouse(Game().CellCentreX(9), Game().CellCentreY(4), false, true);
        Step(0.1f);
        lit.push_back(Game().CellImage(9, 6) == uiLit ? 1 : 0);
    }
    const std::vector<int> expected = {0, 0, 1, 1, 1, 0, 0};
    EXPECT_EQ(lit, expected);
}

// What the hand may take: a joined wire is not drawn on past the terminal it reached; the source a joined wire
// started from does not pull it back (only the end it reached does); a free gate end is not taken at all. (A blue
// pair still to join keeps the board unsolved.)
TEST_F(CircuitKinds, AJoinedWireGoesNoFurtherAndOnlyItsReachedEndPullsItBack)
{
    Board("Hand\n6,3,40\nWIRES\n3,0,0\n3,3,0\n0,0,2\n0,4,2\n*\nCOMPONENTS\n3,1,0,3,bridge,0,-1,0,1,0\n");
    StartLoaded(&Game());
    // Red from (6, 4) into the red source at (9, 4), then on towards (10, 4) in the same drag.
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}}, false);
    Drag({{10, 4}}, false);
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}, {9, 4}})) << Cells(Path(0));
    EXPECT_EQ(Game().m_bDrawing, 0);
    // Taken at the source it started from and moved back along it: nothing moves.
    Drag({{6, 4}, {7, 4}}, false);
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}, {9, 4}})) << Cells(Path(0));
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 1);
    Drag({{8, 4}}); // let go
    // The bridge's free left end at (8, 5): taken, it draws nothing.
    Drag({{8, 5}, {7, 5}}, false);
    EXPECT_EQ(Game().m_bDrawing, 0);
    EXPECT_TRUE(Path(4).empty());
    EXPECT_TRUE(Path(5).empty());
}

// A pad left alone does not start the half-second wait: a direction after a quiet frame moves at once.
TEST_F(CircuitKinds, APadDirectionAfterAQuietFrameStepsAtOnce)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    Pad(VN_SCREEN_PAD_RIGHT, VN_SCREEN_PAD_RIGHT);
    Step(0.0f);
    const int iFirst = Game().m_iCursorX;
    Pad(0, 0);
    Step(0.6f); // the wait runs out
    Pad(0, 0);
    Step(0.1f); // a quiet frame
    Pad(VN_SCREEN_PAD_RIGHT, 0);
    Step(0.0f);
    EXPECT_EQ(Game().m_iCursorX, iFirst + 1);
}

// The keys alone draw a wire: the pointer resting on the red source at (6, 4), Space held grabs it, and each
// tap of an arrow (down for one frame, Space held between) adds one cell, the taps 0.6 s apart so that the
// half-second wait has run out: right to (7, 4), right to (8, 4), down onto the bridge's end (8, 5), which
// joins the wire to it (wire 2). Between the taps the wire stays drawn as it is.
TEST_F(CircuitKinds, SpaceHeldAndTappedArrowsDrawTheWireCellByCell)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    const float fX = Game().CellCentreX(6), fY = Game().CellCentreY(4);
    Mouse(fX, fY, false, false);
    Step();
    ASSERT_EQ(Game().m_iCursorX, 6);
    ASSERT_EQ(Game().m_iCursorY, 4);
    Keys(kKeySpace, 0, fX, fY);
    Step();
    ASSERT_EQ(Game().m_bDrawing, 1);
    ASSERT_TRUE(SamePath(Path(0), {{6, 4}})) << Cells(Path(0));
    const struct
    {
        uint32_t uiArrow;
        std::initializer_list<CircuitCell> path;
    } taps[] = {{kKeyRight, {{6, 4}, {7, 4}}},
                {kKeyRight, {{6, 4}, {7, 4}, {8, 4}}},
                {kKeyDown, {{6, 4}, {7, 4}, {8, 4}, {8, 5}}}};
    for (const auto& tap : taps) {
        Keys(kKeySpace, tap.uiArrow, fX, fY);
        Step();
        EXPECT_TRUE(SamePath(Path(0), tap.path)) << Cells(Path(0));
        for (int i = 0; i < 36; ++i) {
            Keys(kKeySpace, 0, fX, fY);
            Step();
        }
        EXPECT_TRUE(SamePath(Path(0), tap.path)) << "after the wait: " << Cells(Path(0));
    }
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 2);
}
