#include <gtest/gtest.h>

#include <string>

#include "game/minigames/Halvix_MiniAssemble.h"
#include "test_minigame_fixture.h"

namespace
{
class AssembleSockets : public MiniGameStage
{
protected:
    Halvix_MiniAssemble& Game() { return *m_mini.GameOf<Halvix_MiniAssemble>(); }
};
} // namespace

// A piece let go 10 units off a socket's centre glides in one unit a frame; the socket asks for ASSEMBLE_HOLE (45)
// on every frame the piece is still off the centre: 10 frames, then it sits (not gliding) on the centre.
TEST_F(AssembleSockets, APieceGlidingIntoASocketAsksForTheHoleSoundEveryFrameUntilItSits)
{
    ASSERT_TRUE(Game().SetCurrentMaze(1)); // sockets at (610, 568) and (470, 240)
    StartLoaded(&Game());
    Step();
    ASSERT_EQ(Game().GetPhase(), MINIGAME_PHASE_RUNNING);
    AssembleDisc& piece = Game().m_Pieces[0];
    piece.m_fX = 620.0f;
    piece.m_fY = 568.0f;
    std::string asks;
    for (int i = 0; i < 12; ++i) {
        const int iBefore = Game().GetSoundsAsked();
        Step();
        // Sparks (48..55) may be asked too; the hole sound is the frame's last ask when it comes.
        asks += Game().GetSoundsAsked() > iBefore && Game().GetLastSoundAsked() == 45 ? '1' : '0';
    }
    EXPECT_EQ(asks, "111111111100");
    EXPECT_FLOAT_EQ(piece.m_fX, 610.0f);
    EXPECT_FLOAT_EQ(piece.m_fY, 568.0f);
    EXPECT_EQ(piece.m_bMoving, 0);
}
