// The circuit game's play: wires of a colour meeting at bridges, heat sensors, gates, the mouse's
// drawing cell by cell, wires winding back, and what each cell and component shows.
#include "tests/game/minigames/circuit_fixture.h"

TEST_F(CircuitGame, TwoWiresOfOneColourMeetingAtABridgeSolveTheBoard)
{
    Board(kBridgeBoard);
    m_mini.SetCallback(m_node.Get(), "Solved");
    StartLoaded(&Game());
    ASSERT_EQ(Game().m_board.m_wires.size(), 4u);
    Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 2);
    EXPECT_EQ(Game().m_board.m_wires[0].m_path.size(), 4u);
    // Corner at (8, 4): from the left, going down: "tr" is not it; prev (7,4) next (8,5): a, b, not c: "tr".
    EXPECT_EQ(Game().CellImage(8, 4), Halvix_MiniCircuit::WireImage(4, 10));
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(CallsTo("Solved"), 1);
}

// A hand on a mouse: the pointer moves a few pixels a frame, and the wire
// follows it into each cell it enters (the game puts the pointer on the new
// cell's centre, from where the hand goes on moving).
// Board 0 is read from board1.txt and board 1 from board2.txt; a board past them is refused with a message and the
// grid stays empty.
TEST_F(CircuitGame, TheTwoBoardsComeFromTheirOwnFilesAndAThirdIsRefused)
{
    Files()["Data/Prototype/TolvarTool/MiniGames/Circuit/board1.txt"] = "t\n6,3,40\nWIRES\n3,0,0\n*\n";
    Files()["Data/Prototype/TolvarTool/MiniGames/Circuit/board2.txt"] = kBridgeBoard;
    const struct
    {
        unsigned uiBoard;
        size_t uiWires;
    } cases[] = {{0, 1}, {1, 4}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uiBoard);
        VnTestLogCapture log;
        Game().SetBoard(c.uiBoard);
        StartLoaded(&Game());
        EXPECT_EQ(Game().m_board.m_wires.size(), c.uiWires);
        EXPECT_EQ(log.Contains("Circuit board 2 does not exist (0 or 1)"), c.uiBoard == 2) << log.GetText();
        m_mini.Reset();
    }
}

TEST_F(CircuitGame, AMouseMovedAFewPixelsAFrameDrawsTheWireCellByCell)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    const float fY = Game().CellCentreY(4);
    Mouse(Game().CellCentreX(6), fY, true, true);
    Step();
    ASSERT_EQ(Game().m_board.m_wires[0].m_path.size(), 1u);
    // 6 pixels a frame to the right, from where the game left the pointer each frame.
    for (int i = 0; i < 40; ++i) {
        const float fX = VnAdventureGame_TolvarBase::GetInput().m_fCursorX * 1.28f + 6.0f;
        Mouse(fX, fY, false, true);
        Step();
    }
    // From grid column 6 over 240 pixels: columns 7 to 11 (the board's last is 11).
    EXPECT_EQ(Game().m_board.m_wires[0].m_path.size(), 6u);
}

// The same hand as a window reads it: each frame's reading is where the hand
// was a frame before, and the hand moves 4 pixels every other frame. A frame
// that reads no movement leaves the pointer alone; the pointer goes back to
// the wire's end only for a step the board refuses.
TEST_F(CircuitGame, AHandReadAFrameLateAndPausingBetweenMovesStillDrawsTheWire)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    const float fY = Game().CellCentreY(4);
    float fHand = Game().CellCentreX(6);
    float fRead = fHand;
    Mouse(fRead, fY, true, true);
    Step();
    for (int i = 0; i < 25; ++i) {
        const float fNextRead = fHand; // what the next frame reads
        Mouse(fRead, fY, false, true);
        Step();
        // A pointer put somewhere by the game moves the hand there too.
        const float fPut = VnAdventureGame_TolvarBase::GetInput().m_fCursorX * 1.28f;
        if (std::fabs(fPut - fRead) > 0.01f) {
            fHand = fPut;
            fRead = fPut;
        } else {
            fRead = fNextRead;
        }
        if (i % 2 == 0) fHand += 4.0f;
    }
    // From a cell's centre the hand reaches the next cell 20 pixels on, read
    // in frame 10 (4 pixels every other frame, a frame late); the game puts
    // the pointer on that cell's centre and the count starts again: steps in
    // frames 10 and 20, columns 7 and 8. (Put back whenever a frame read no
    // movement, the hand never left column 6.)
    EXPECT_EQ(Game().m_board.m_wires[0].m_path.size(), 3u);

    // A refused step still puts the pointer back: up from (8, 4) leaves the board.
    Mouse(Game().CellCentreX(8), fY - 30.0f, false, true);
    Step();
    EXPECT_NEAR(VnAdventureGame_TolvarBase::GetInput().m_fCursorY * 0.72f, fY, 0.01f);
    EXPECT_EQ(Game().m_board.m_wires[0].m_path.size(), 3u);
}

TEST_F(CircuitGame, DifferentColoursAtABridgeBlowItAndFail)
{
    Board("Bridge\n6,3,40\nWIRES\n3,0,0\n0,0,2\n*\nCOMPONENTS\n3,1,0,3,bridge,0,-1,0,1,0\n");
    m_mini.SetFailCallback(m_node.Get(), "Blown");
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(CallsTo("Blown"), 1);
    // Every wire was disconnected; the fuse frames play, then the board starts again untouched.
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, -1);
    for (int i = 0; i < 80 && Game().GetResult() != MINIGAME_RESULT_NONE; ++i) Step(); // 23 frames of 2 updates
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_STARTING);
    EXPECT_TRUE(Game().m_board.m_wires[0].m_path.empty());
}

TEST_F(CircuitGame, AReleasedWireWindsBackACellEveryTenthOfASecond)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}});
    ASSERT_EQ(Game().m_board.m_wires[0].m_path.size(), 3u);
    // At most one cell goes in any frame; 0.05 s frames reach the 0.1 s step every other frame.
    size_t uiSize = 3;
    for (int i = 0; i < 20 && uiSize > 0; ++i) {
        Step(0.05f);
        const size_t uiNow = Game().m_board.m_wires[0].m_path.size();
        EXPECT_LE(uiSize - uiNow, 1u);
        uiSize = uiNow;
    }
    EXPECT_EQ(uiSize, 0u);
    EXPECT_EQ(Game().CellImage(8, 4), TolvarHash("empty_sq.tga"));
}

TEST_F(CircuitGame, AHeatSensorPassedByTwoLiveWiresFails)
{
    // Sensor at board (2, 1) = grid (8, 5), limit 1; red sources at (0,0),(4,0); blue at (0,2),(4,2).
    Board("Heat\n6,3,40\nWIRES\n3,0,0\n3,4,0\n0,0,2\n0,4,2\n*\nCOMPONENTS\n2,1,0,2,heat,0,1\n"
          "5,1,0,3,bridge,0,0,-1,0,1\n");
    StartLoaded(&Game());
    // Red through (7..9, 4): live and next to the sensor.
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
    // One live wire is within the limit.
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 1);
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
}

// A heat sensor at grid (x, 5) of width and height 1 feels the live wires through columns x - 1 to x + 1 and rows
// 4 to 6. One live red wire straight down column 7 (sources at grid (7, 4) and (7, 6)) against a limit of 0: the
// sensor at 6 or at 8 has it at its edge and fails the game; the sensor at 9 does not feel it.
TEST_F(CircuitGame, AHeatSensorFeelsTheColumnsEitherSideOfItAndNoFurther)
{
    struct Case
    {
        int iBoardX; // the sensor's board column: grid column 6 + it
        int iResult;
    };
    const Case cases[] = {{0, MINIGAME_RESULT_FAILURE}, {2, MINIGAME_RESULT_FAILURE}, {3, MINIGAME_RESULT_SUCCESS}};
    for (const Case& c : cases) {
        SCOPED_TRACE("sensor at grid column " + std::to_string(6 + c.iBoardX));
        const std::string board =
            "Edge\n6,3,40\nWIRES\n3,1,0\n3,1,2\n*\nCOMPONENTS\n" + std::to_string(c.iBoardX) + ",1,0,2,heat,0,0\n";
        Board(board.c_str());
        StartLoaded(&Game());
        Drag({{7, 4}, {7, 5}, {7, 6}});
        EXPECT_EQ(Game().GetResult(), c.iResult);
        m_mini.Reset();
    }
}

// A wire joined to a gate's end carries current only once the gate's other end is joined too. The bridge board with a
// heat sensor of limit 0 at grid (7, 5), feeling columns 6 to 8 and rows 4 to 6: the first red wire, into the bridge's
// left end past the sensor, is not live and the board plays on; the second, into its right end, makes both live.
TEST_F(CircuitGame, AWireIntoAGateIsLiveOnlyOnceTheGatesOtherEndIsJoined)
{
    Board("Bridge\n6,3,40\nWIRE_TYPES\nred\n*\nWIRES\n3,0,0\n3,0,2\n*\nCOMPONENTS\n"
          "3,1,0,3,bridge,0,-1,0,1,0\n1,1,0,2,heat,0,0\n");
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
    ASSERT_EQ(Game().m_board.m_wires[0].m_iLink, 2);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
}

// A red wire held in the hand on an 8 x 6 board (grid offsets 5 and 3), through every kind of bend. A middle cell
// shows "horiz" or "vert" when its neighbours share a row or a column; at a bend, with a = the previous cell left of
// the next, b = the previous above the next and c = the cell off the next's column: a b give "bl" when c else "tr";
// a alone "tl" when c else "br"; b alone "br" when c else "tl"; neither "tr" when c else "bl". The source's cell
// shows "start02" along the way out (mirrored when it goes left or down), the free end "end" along the way in
// (mirrored when it comes from the right or from above).
TEST_F(CircuitGame, EachCellOfAWireShowsItsPieceTurnedItsWay)
{
    Board("Snake\n8,6,40\nWIRES\n3,0,0\n3,7,5\n*\nCOMPONENTS\n");
    StartLoaded(&Game());
    Step(); // the first running frame
    const char* r = "red";
    ExpectCells(Game(), {{5, 3, Wire(r, "start01"), 1, 1}, {12, 8, Wire(r, "start01"), 1, 1}});
    Drag({{5, 3},
          {6, 3},
          {7, 3},
          {7, 4},
          {6, 4},
          {6, 5},
          {7, 5},
          {8, 5},
          {8, 4},
          {9, 4},
          {9, 3},
          {10, 3},
          {11, 3},
          {11, 4},
          {11, 5},
          {11, 6},
          {10, 6},
          {10, 5},
          {9, 5}},
         false);
    ASSERT_EQ(Game().m_board.m_wires[0].m_path.size(), 19u);
    ExpectCells(Game(), {
                            {5, 3, Wire(r, "start02_horiz"), 1, 1},
                            {6, 3, Wire(r, "horiz"), 1, 1},
                            {7, 3, Wire(r, "tr"), 1, 1}, // from the left, down: a b, not c
                            {7, 4, Wire(r, "br"), 1, 1}, // from above, left: b, c
                            {6, 4, Wire(r, "tl"), 1, 1}, // from the right, down: b, not c
                            {6, 5, Wire(r, "bl"), 1, 1}, // from above, right: a b c
                            {7, 5, Wire(r, "horiz"), 1, 1},
                            {8, 5, Wire(r, "br"), 1, 1},  // from the left, up: a, not c
                            {8, 4, Wire(r, "tl"), 1, 1},  // from below, right: a, c
                            {11, 3, Wire(r, "tr"), 1, 1}, // from the left, down
                            {11, 4, Wire(r, "vert"), 1, 1},
                            {11, 6, Wire(r, "br"), 1, 1}, // from above, left
                            {10, 6, Wire(r, "bl"), 1, 1}, // from the right, up: neither, not c
                            {10, 5, Wire(r, "tr"), 1, 1}, // from below, left: neither, c
                            {9, 5, Wire(r, "end_horiz"), -1, 1},
                        });
    // Pulled back two cells and on again: the end comes from below.
    Drag({{10, 5}, {10, 6}, {10, 5}}, false);
    ExpectCells(Game(), {{10, 5, Wire(r, "end_vert"), 1, 1}, {9, 5, TolvarHash("empty_sq.tga"), 1, 1}});
}

// Sources joined straight down and straight left: the drawn wire's source shows "start02" its way out, the source it
// reached "start_exposed", mirrored when the wire comes in from below or from the left (here from above and from the
// right: upright).
TEST_F(CircuitGame, AWireJoinedToASourceShowsItsExposedEnd)
{
    Board("Join\n6,3,40\nWIRES\n3,0,0\n3,0,2\n0,2,0\n0,4,0\n*\nCOMPONENTS\n");
    StartLoaded(&Game());
    Drag({{6, 4}, {6, 5}, {6, 6}});
    ExpectCells(Game(), {{6, 4, Wire("red", "start02_vert"), 1, -1},
                         {6, 5, Wire("red", "vert"), 1, 1},
                         {6, 6, Wire("red", "start_exposed_vert"), 1, 1},
                         {8, 4, Wire("blu", "start01"), 1, 1}});
    Drag({{10, 4}, {9, 4}, {8, 4}});
    ExpectCells(Game(), {{10, 4, Wire("blu", "start02_horiz"), -1, 1},
                         {9, 4, Wire("blu", "horiz"), 1, 1},
                         {8, 4, Wire("blu", "start_exposed_horiz"), 1, 1}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// The components show their images on their top-left cell, scaled by their size. A heat sensor idles through its
// two frames, twenty updates each, round and round; once it fails it plays its 27 failing frames an update each.
TEST_F(CircuitGame, ComponentsShowTheirImagesAndTheHeatSensorsFramesRunByUpdates)
{
    // A 2 x 1 block at (6, 6), a heat sensor of limit 0 at (8, 5); red sources at (6, 4) and (10, 4).
    Board("Parts\n6,3,40\nWIRES\n3,0,0\n3,4,0\n*\nCOMPONENTS\n0,2,0,0,block\n2,1,0,2,heat,0,0\n");
    StartLoaded(&Game());
    const uint32_t uiIdle = TolvarHash("heatsensor.tga"), uiOn = TolvarHash("heatsensor_on.tga");
    ExpectCells(Game(), {{6, 6, TolvarHash("block.tga"), 2, 1}, {8, 5, uiIdle, 1, 1}});
    // The start's update was the first of twenty on the first frame.
    for (int i = 0; i < 18; ++i) Step();
    EXPECT_EQ(Game().CellImage(8, 5), uiIdle);
    Step();
    EXPECT_EQ(Game().CellImage(8, 5), uiOn);
    for (int i = 0; i < 19; ++i) Step();
    EXPECT_EQ(Game().CellImage(8, 5), uiOn);
    Step();
    EXPECT_EQ(Game().CellImage(8, 5), uiIdle);
    EXPECT_EQ(Game().m_bAnimating, 0); // a loop holds nothing up
    // A live wire past the sensor: it fails and plays its failing frames an update each from the start of the
    // count: "heatsensor_pop01" (frame 1) in the failing update, then "heatsensor_pop", "heatsensor_pop03".
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}}, false);
    ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(Game().CellImage(8, 5), TolvarHash("heatsensor_pop01.tga"));
    EXPECT_EQ(Game().m_bAnimating, 1);
    const char* const apcNext[5] = {"heatsensor_pop.tga", "heatsensor_pop03.tga", "heatsensor_pop.tga",
                                    "heatsensor_pop01.tga", "heatsensor_blown.tga"};
    for (const char* pc : apcNext) {
        Step();
        EXPECT_EQ(Game().CellImage(8, 5), TolvarHash(pc)) << pc;
    }
    // Frame 26, the last, on the 25th update after the failing one; the animation ends on the 26th, and the result
    // follows on the next.
    for (int i = 0; i < 21; ++i) Step();
    EXPECT_EQ(Game().CellImage(8, 5), TolvarHash("heatsensor_blown.tga"));
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_FINISHING);
    Step();
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_RESULT);
}

// A blown bridge plays "fuse_01", "fuse_02", then "fuse_blown", two updates a frame, and the failure waits for all
// 23 frames before its result.
TEST_F(CircuitGame, ABlownBridgePlaysItsFramesTwoUpdatesEachBeforeTheResult)
{
    Board("Bridge\n6,3,40\nWIRES\n3,0,0\n0,0,2\n*\nCOMPONENTS\n3,1,0,3,bridge,0,-1,0,1,0\n");
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}}, false);
    ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(Game().CellImage(9, 5), TolvarHash("fuse_01.tga"));
    Step();
    EXPECT_EQ(Game().CellImage(9, 5), TolvarHash("fuse_02.tga"));
    Step();
    EXPECT_EQ(Game().CellImage(9, 5), TolvarHash("fuse_02.tga"));
    Step();
    EXPECT_EQ(Game().CellImage(9, 5), TolvarHash("fuse_blown.tga"));
    int iUpdates = 3;
    while (Game().GetPhase() == MINIGAME_PHASE_FINISHING && iUpdates < 100) {
        Step();
        ++iUpdates;
    }
    // Frame 22, the last, on update 43; the animation ends on update 45 and the next one reports.
    EXPECT_EQ(iUpdates, 46);
}

// A solved board waits half a second before its result; then the game closes. The pointer is a hand over a free
// source only, and the arrow once the game is over.
TEST_F(CircuitGame, ASolvedBoardWaitsHalfASecondAndThePointerIsAHandOverAFreeSource)
{
    Board("Join\n6,3,40\nWIRES\n3,0,0\n3,0,2\n*\nCOMPONENTS\n");
    StartLoaded(&Game());
    const struct
    {
        int x, y, iHand;
    } points[] = {{7, 4, 0}, {6, 4, 1}, {8, 6, 0}, {6, 6, 1}};
    for (const auto& p : points) {
        Mouse(Game().CellCentreX(p.x), Game().CellCentreY(p.y), false, false);
        Step();
        EXPECT_EQ(m_overlays.GetOverlays().IsCursorHand(), p.iHand != 0) << p.x << " " << p.y;
    }
    Drag({{6, 4}, {6, 5}}, false);
    Drag({{6, 5}, {6, 6}}, false);
    ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_FALSE(m_overlays.GetOverlays().IsCursorHand());
    NoInput();
    Step(0.2f);
    Step(0.2f);
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_FINISHING);
    Step(0.2f);
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_RESULT);
    Step(0.2f);
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_IDLE);
}

// With three sources of one colour, two joined are enough for that colour.
TEST_F(CircuitGame, TwoOfThreeSourcesOfAColourJoinedSolveIt)
{
    Board("Three\n6,3,40\nWIRES\n3,0,0\n3,2,0\n3,5,2\n*\nCOMPONENTS\n");
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// A component turned a quarter stands rotated by pi / 2 on its cell, the cell moved by half the extra cells of its
// turned size: a 2 x 1 block turned once is 1 x 2, its cell at (6, 5) moved down (2 - 1) x 40 x 0.5 pixels, 20 / 720
// (from 0: the start cleared the cells before this board's 40-pixel cells were read). With the pad the grid marker sits
// on the cursor's cell, 13 pixels up and left of its corner: cell (6, 4) at (6 x 40 + 333) / 1280, (4 x 40 + 155) /
// 720; with the mouse it is hidden.
TEST_F(CircuitGame, ATurnedComponentStandsTurnedAndThePadsMarkerSitsOnTheCursor)
{
    VnTestUiKeyScene scene("MINIGAME_CIRCUIT",
                           {{"MINIGAME_CIRCUIT\\07_06", {"K"}}, {"MINIGAME_CIRCUIT\\GRID_MARKER", {"K"}}});
    Board("Turned\n6,3,40\nWIRES\n3,0,0\n3,5,0\n*\nCOMPONENTS\n0,1,1,0,block\n");
    StartLoaded(&Game());
    const CObjectEntry* pCell = VnTestUiKeyScene::Entry("MINIGAME_CIRCUIT\\07_06");
    EXPECT_NEAR(pCell->m_state.fRotation, 1.5707963f, 1e-5f);
    EXPECT_NEAR(pCell->m_state.fX, 0.0f, 1e-6f);
    EXPECT_NEAR(pCell->m_state.fY, 20.0f / 720.0f, 1e-6f);
    Pad(VN_SCREEN_PAD_UP, VN_SCREEN_PAD_UP); // held against the board's top: the cursor stays in row 4
    Step();
    const CObjectEntry* pMarker = VnTestUiKeyScene::Entry("MINIGAME_CIRCUIT\\GRID_MARKER");
    EXPECT_EQ(Game().m_iCursorX, 6);
    EXPECT_EQ(Game().m_iCursorY, 4);
    EXPECT_TRUE(pMarker->m_bShown);
    EXPECT_NEAR(pMarker->m_state.fX, 573.0f / 1280.0f, 1e-6f);
    EXPECT_NEAR(pMarker->m_state.fY, 315.0f / 720.0f, 1e-6f);
    Mouse(700.0f, 300.0f, false, false);
    Step();
    EXPECT_FALSE(pMarker->m_bShown);
}
