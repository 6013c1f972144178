// The mini-games on screen: the program's own start-up runs headless on the
// prototype act, a game is started with its package and a fixed set-up, the UI
// is stepped to a fixed frame, and the back buffer read back is compared with a
// reference image in tests/app (VN_UPDATE_REFERENCE=1 writes the references instead).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TolvarTool/Siff/SceneManager.h"
#include "app/Halvix_Application.h"
#include "game/minigames/Halvix_MiniAssemble.h"
#include "game/minigames/Halvix_MiniBeacon.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/Halvix_MiniNano.h"
#include "game/minigames/Halvix_MiniPanel.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace vnminigameimages
{
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;

struct Shot
{
    std::function<VnAdventureGame_MiniGameBase*(VnAdventureGame_MiniGameManager&)> pick; // set up, then chosen
    std::function<void(VnAdventureGame_MiniGameBase&)> afterStart;
    int iFrames;
};

// One start-up for all: each game is started in turn (closing the one before), its
// package waited for, then its frames run with one UI step each and the back buffer read.
std::vector<VnTestImage> RunGames(const std::vector<Shot>& shots)
{
    std::vector<VnTestImage> got;
    VnTestSceneProgram program(kWidth, kHeight);
    if (!program.Start()) {
        ADD_FAILURE() << "the first scene did not start";
        return got;
    }
    Halvix_Application& application = program.App();
    // The UI steps only when the test says.
    if (VnClockManager* pClock = VnClockManager::GetInstance()) pClock->SetTimeScale(0.0f);
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    EXPECT_NE(pManager, nullptr);
    for (const Shot& shot : shots) {
        if (!pManager) break;
        VnAdventureGame_MiniGameBase::SeedRandom(3);
        VnAdventureGame_MiniGameBase* pGame = shot.pick(*pManager);
        pManager->StartMiniGame(pGame);
        for (int i = 0; i < 600 && !pGame->IsLoaded() && application.Tick(); ++i) application.PumpMessages();
        EXPECT_TRUE(pGame->IsLoaded()) << "the package did not load";
        shot.afterStart(*pGame);
        for (int i = 0; i < shot.iFrames; ++i) {
            SceneManager::Get().Update();
            if (!application.Tick()) break;
            application.PumpMessages();
        }
        EXPECT_EQ(pGame->GetPhase(), MINIGAME_PHASE_RUNNING);
        got.push_back(program.ReadBack());
    }
    return got;
}

void CompareWithReference(const VnTestImage& got, const char* pcName)
{
    VnTestCheckReference(std::string(VN_TEST_SOURCE_ROOT) + "/tests/app/" + pcName, got, 8, kWidth * kHeight / 500);
}
} // namespace vnminigameimages

namespace mi = vnminigameimages;

TEST(MiniGameImages, ThePanelHackAndBeaconMidPlay)
{
    ::setenv("VN_HEADLESS", "1", 1);
    const auto nothing = [](VnAdventureGame_MiniGameBase&) {};
    VnTestLogCapture capture;
    const std::vector<VnTestImage> got = mi::RunGames({
        // The panel with its keypad while the code flashes.
        {[](VnAdventureGame_MiniGameManager& m) { return m.GetPanelMiniGame(); }, nothing, 30},
        // The hack game with its seven glyph buttons and the first glyph held at the track's start.
        {[](VnAdventureGame_MiniGameManager& m) {
             m.GetHackingMiniGame()->SetGlyphSpeed(0.0f);
             return m.GetHackingMiniGame();
         },
         nothing, 10},
        // The beacon with the target wave and the player's wave, both still (no drift).
        {[](VnAdventureGame_MiniGameManager& m) {
             Halvix_MiniBeacon* p = m.GetBeaconMiniGame();
             p->m_fTargetFrequency = 0.6f;
             p->m_fTargetAmplitude = 0.5f;
             p->m_fTargetPhaseShift = 0.0f;
             return p;
         },
         [](VnAdventureGame_MiniGameBase& g) {
             auto& beacon = static_cast<Halvix_MiniBeacon&>(g);
             beacon.m_fFrequency = 0.3f;
             beacon.m_fAmplitude = 0.25f;
         },
         10},
    });
    // No element is asked for before its package is in, nor one the packages lack.
    EXPECT_FALSE(capture.Contains("object not found")) << capture.GetText();
    ASSERT_EQ(got.size(), 3u);
    ASSERT_EQ(got[0].m_uiWidth, mi::kWidth);
    mi::CompareWithReference(got[0], "minigame_panel");
    mi::CompareWithReference(got[1], "minigame_hack");
    mi::CompareWithReference(got[2], "minigame_beacon");
}

TEST(MiniGameImages, TheCircuitNanoAndAssembleMidPlay)
{
    ::setenv("VN_HEADLESS", "1", 1);
    VnTestLogCapture capture;
    const std::vector<VnTestImage> got = mi::RunGames({
        // The first board (8 x 5 cells of 40 pixels): the blue and red sources and ends, the bridge, the chip, the
        // LED and the buzzer on the grid, the blue sources joined by a wire drawn from left to right (its joined
        // end is the leftward image mirrored, which must stay in its own cell).
        {[](VnAdventureGame_MiniGameManager& m) {
             m.GetCircuitMiniGame()->SetBoard(0);
             return m.GetCircuitMiniGame();
         },
         [](VnAdventureGame_MiniGameBase& g) {
             std::vector<CircuitWire>& rWires = static_cast<Halvix_MiniCircuit&>(g).m_board.m_wires;
             ASSERT_GE(rWires.size(), 2u);
             CircuitWire& rFrom = rWires[0];
             ASSERT_EQ(rWires[1].y, rFrom.y);
             for (int x = rFrom.x; x <= rWires[1].x; ++x) rFrom.m_path.push_back({x, rFrom.y});
             rFrom.m_iLink = 1;
             rWires[1].m_iLink = 0;
         },
         10},
        // The nano game's easy preset (seeded catalyst colours), its rings turned for 40 frames.
        {[](VnAdventureGame_MiniGameManager& m) {
             m.GetNanoMiniGame()->Easy();
             return m.GetNanoMiniGame();
         },
         [](VnAdventureGame_MiniGameBase&) {}, 40},
        // The second maze: two pieces in the collection area, two sockets, the pulses of rings 1 and 2 held at
        // their start angles (180 and 0 degrees: they turn with the real frame time).
        {[](VnAdventureGame_MiniGameManager& m) {
             m.GetAssembleMiniGame()->SetCurrentMaze(1);
             return m.GetAssembleMiniGame();
         },
         [](VnAdventureGame_MiniGameBase& g) {
             for (AssemblePulse& pulse : static_cast<Halvix_MiniAssemble&>(g).m_pPulses) pulse.m_fSpeed = 0.0f;
         },
         20},
    });
    // No element is asked for before its package is in, nor one the packages lack.
    EXPECT_FALSE(capture.Contains("object not found")) << capture.GetText();
    ASSERT_EQ(got.size(), 3u);
    ASSERT_EQ(got[0].m_uiWidth, mi::kWidth);
    mi::CompareWithReference(got[0], "minigame_circuit");
    mi::CompareWithReference(got[1], "minigame_nano");
    mi::CompareWithReference(got[2], "minigame_assemble");
}
