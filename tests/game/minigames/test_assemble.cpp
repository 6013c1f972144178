// The assemble game: its geometry worked by hand (angles, discs, pulses, walls), its mazes, pieces,
// sockets and pulses, the pad and the mouse, and its screen.
#include "tests/game/minigames/nano_assemble_fixture.h"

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
    EXPECT_FALSE(m_overlays.GetOverlays().IsCursorHand());
    Mouse(650.0f, 355.0f, false, false); // 11.2 from the piece's centre (640, 360), radius 16
    Step();
    EXPECT_TRUE(m_overlays.GetOverlays().IsCursorHand());
    Mouse(650.0f, 355.0f, false, true); // taken
    Step();
    ASSERT_EQ(Game().m_iHeldPiece, 0);
    Step();
    EXPECT_FALSE(m_overlays.GetOverlays().IsCursorHand());
    Mouse(650.0f, 355.0f, false, false); // let go where it lies
    Step();
    Step();
    EXPECT_TRUE(m_overlays.GetOverlays().IsCursorHand());
    Pad(VN_SCREEN_PAD_LEFT, 0);
    Step();
    EXPECT_FALSE(m_overlays.GetOverlays().IsCursorHand());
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
