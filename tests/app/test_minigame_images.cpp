// The mini-games on screen: the program's own start-up runs headless on the
// prototype act, a game is started with its package and a fixed set-up, the UI
// is stepped to a fixed frame, and the back buffer read back is compared with a
// reference image in tests/app (VN_UPDATE_REFERENCE=1 writes the references instead).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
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
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/engine/VnTestSdlPlayer.h"
#include "tests/support/engine/VnTestVirtualPad.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace vnminigameimages
{
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;

// The hack game's seven buttons on a 1280 x 720 screen: the top row of four, then three below.
constexpr int kHackButtonX[7] = {418, 548, 684, 823, 484, 616, 754};
constexpr int kHackButtonY[7] = {420, 420, 420, 420, 485, 485, 485};
// Where a glyph's middle is drawn on the hack game's track (y 300): where it comes in, half way along, and at the
// target square, where it is checked (the game moves its left edge from 870 to 379, and it is 56 pixels across).
constexpr int kHackTrackStart = 898;
constexpr int kHackTrackHalfWay = 652;
constexpr int kHackTarget = 407;
constexpr int kHackTrackY = 300;
// A drawn glyph lies within this distance of its middle whatever its turn; the button's disc (radius 32) and the
// pad's ring about it lie outside.
constexpr int kGlyphReach = 29;

// Frames of the program, each with one step of the UI (whose own clock the tests stop).
void StepUi(VnTestSceneProgram& program, int iFrames)
{
    program.Frames(iFrames, [] { SceneManager::GetInstance().Update(); });
}

// iFrames frames with one UI step each, the scene's meshes left out of all but the few its picture needs (the
// programs here start with them left out); the picture of the last.
VnTestImage StepUiThenRead(VnTestSceneProgram& program, int iFrames)
{
    const int iDrawn = std::min(iFrames, VnTestSceneProgram::kFirstSceneDrawnFrames);
    StepUi(program, iFrames - iDrawn);
    return program.DrawnFramesThenReadBack(iDrawn, [] { SceneManager::GetInstance().Update(); });
}

struct Shot
{
    std::function<VnAdventureGame_MiniGameBase*(VnAdventureGame_MiniGameManager&)> pick; // set up, then chosen
    std::function<void(VnAdventureGame_MiniGameBase&)> afterStart;
    int iFrames;
    const char* pcReference; // the picture's reference, tests/app/<name>.png
    uint32_t uiMostSeen = 0; // pixels over the tolerance, the most seen in repeated runs
};

// One start-up for all: each game is started in turn (closing the one before), its
// package waited for, then its frames run with one UI step each and the back buffer read.
std::vector<VnTestImage> RunGames(const std::vector<Shot>& shots)
{
    std::vector<VnTestImage> got;
    VnTestSceneProgram program(kWidth, kHeight);
    program.m_bDrawScene = false;
    if (!program.StartOrFail()) return got;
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
        EXPECT_TRUE(VnTestTickUntil(application, [&] { return pGame->IsLoaded(); })) << "the package did not load";
        shot.afterStart(*pGame);
        VnTestImage image = StepUiThenRead(program, shot.iFrames);
        EXPECT_EQ(pGame->GetPhase(), MINIGAME_PHASE_RUNNING);
        got.push_back(std::move(image));
    }
    return got;
}

// Each game's picture matches its reference, and no element is asked for before its package is in, nor one the
// packages lack.
void ExpectTheShots(const std::vector<Shot>& shots)
{
    VnTestLogCapture capture;
    const std::vector<VnTestImage> got = RunGames(shots);
    EXPECT_FALSE(capture.Contains("object not found")) << capture.GetText();
    ASSERT_EQ(got.size(), shots.size());
    ASSERT_EQ(got[0].m_uiWidth, kWidth);
    for (size_t i = 0; i < got.size(); ++i) VnTestCheckAppReference(got[i], shots[i].pcReference, shots[i].uiMostSeen);
}

// The circuit's first board, its wires set as wire() lays them once the game has started, read after 10 steps.
Shot CircuitShot(std::function<void(std::vector<CircuitWire>&)> wire, const char* pcReference = nullptr)
{
    return {[](VnAdventureGame_MiniGameManager& m) {
                m.GameOf<Halvix_MiniCircuit>()->SetBoard(0);
                return m.GameOf<Halvix_MiniCircuit>();
            },
            [wire](VnAdventureGame_MiniGameBase& g) { wire(static_cast<Halvix_MiniCircuit&>(g).m_board.m_wires); }, 10,
            pcReference};
}

} // namespace vnminigameimages

namespace mi = vnminigameimages;

TEST(MiniGameImages, ThePanelHackAndBeaconMidPlay)
{
    const auto nothing = [](VnAdventureGame_MiniGameBase&) {};
    mi::ExpectTheShots({
        // The panel with its keypad while the code flashes: its display's 108 steps before the first flash, then 18
        // into it.
        {[](VnAdventureGame_MiniGameManager& m) { return m.GameOf<Halvix_MiniPanel>(); }, nothing, 126,
         "minigame_panel"},
        // The hack game with its seven glyph buttons and the first glyph held at the track's start.
        {[](VnAdventureGame_MiniGameManager& m) {
             m.GameOf<Halvix_MiniHack>()->SetGlyphSpeed(0.0f);
             return m.GameOf<Halvix_MiniHack>();
         },
         nothing, 10, "minigame_hack"},
        // The beacon with the target wave and the player's wave, both still (no drift).
        {[](VnAdventureGame_MiniGameManager& m) {
             Halvix_MiniBeacon* p = m.GameOf<Halvix_MiniBeacon>();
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
         10, "minigame_beacon"},
    });
}

TEST(MiniGameImages, TheCircuitNanoAndAssembleMidPlay)
{
    mi::ExpectTheShots({
        // The first board (8 x 5 cells of 40 pixels): the blue and red sources and ends, the bridge, the chip, the
        // LED and the buzzer on the grid, the blue sources joined by a wire drawn from left to right (its joined
        // end is the leftward image mirrored, which must stay in its own cell).
        mi::CircuitShot(
            [](std::vector<CircuitWire>& rWires) {
                ASSERT_GE(rWires.size(), 2u);
                CircuitWire& rFrom = rWires[0];
                ASSERT_EQ(rWires[1].y, rFrom.y);
                for (int x = rFrom.x; x <= rWires[1].x; ++x) rFrom.m_path.push_back({x, rFrom.y});
                rFrom.m_iLink = 1;
                rWires[1].m_iLink = 0;
            },
            "minigame_circuit"),
        // The nano game's easy preset (seeded catalyst colours), its rings turned for 40 frames.
        {[](VnAdventureGame_MiniGameManager& m) {
             m.GameOf<Halvix_MiniNano>()->Easy();
             return m.GameOf<Halvix_MiniNano>();
         },
         [](VnAdventureGame_MiniGameBase&) {}, 40, "minigame_nano", 432},
        // The second maze: two pieces in the collection area, two sockets, the pulses of rings 1 and 2 held at
        // their start angles (180 and 0 degrees: they turn with the real frame time).
        {[](VnAdventureGame_MiniGameManager& m) {
             m.GameOf<Halvix_MiniAssemble>()->SetCurrentMaze(1);
             return m.GameOf<Halvix_MiniAssemble>();
         },
         [](VnAdventureGame_MiniGameBase& g) {
             for (AssemblePulse& pulse : static_cast<Halvix_MiniAssemble&>(g).m_pPulses) pulse.m_fSpeed = 0.0f;
         },
         20, "minigame_assemble"},
    });
}

namespace vnminigameimages
{
// Whether the circuit's cell (x, y) of the 18 x 12 grid (40-pixel cells from (346, 168) on a 1280 x 720 screen)
// shows a wire running from its middle to the edge on side 'l', 'r', 't' or 'b', in the 640 x 360 picture: the
// pixel 7 of the cell's 20 in from that edge's middle is a wire's (its brightest channel over 140: blue, red or a
// gate's grey) rather than the board's dark ground (56 at most) or a cell's rim (90).
bool WireReachesSide(const VnTestImage& image, int x, int y, char cSide)
{
    const int iLeft = 173 + 20 * x, iTop = 84 + 20 * y;
    const int px = cSide == 'l' ? iLeft + 2 : cSide == 'r' ? iLeft + 16 : iLeft + 9;
    const int py = cSide == 't' ? iTop + 2 : cSide == 'b' ? iTop + 16 : iTop + 9;
    const uint8_t* p = image.At(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
    return std::max({p[0], p[1], p[2]}) > 140;
}
} // namespace vnminigameimages

// A wire drawn round bends joins each cell to the cells before and after it on screen, and nowhere else. The first
// board's blue source (grid 5, 3) wired up and round through the empty rows above the board to its partner (12, 3):
// up to (5, 1), right to (7, 1), down to (7, 2), right to (8, 2), up to (8, 1), right to (12, 1) and down; its red
// source (5, 7) wired down, right along row 8 and up into the bridge's left end (8, 7), whose cell joins the wire
// below to the gate on its right. Both wires are joined at their ends (a loose one winds back as the frames run).
TEST(MiniGameImages, ACircuitWireTurningItsBendsIsDrawnJoinedToItsNeighbours)
{
    VnTestLogCapture capture;
    const std::vector<VnTestImage> got = mi::RunGames({
        mi::CircuitShot([](std::vector<CircuitWire>& rWires) {
            const auto at = [&rWires](int x, int y) {
                for (size_t i = 0; i < rWires.size(); ++i)
                    if (rWires[i].x == x && rWires[i].y == y) return static_cast<int>(i);
                return -1;
            };
            const int iBlue = at(5, 3), iBlueEnd = at(12, 3), iRed = at(5, 7), iGateEnd = at(8, 7);
            ASSERT_GE(iBlue, 0);
            ASSERT_GE(iBlueEnd, 0);
            ASSERT_GE(iRed, 0);
            ASSERT_GE(iGateEnd, 0);
            ASSERT_GE(rWires[static_cast<size_t>(iGateEnd)].m_iGate, 0);
            rWires[static_cast<size_t>(iBlue)].m_path = {{5, 3}, {5, 2}, {5, 1},  {6, 1},  {7, 1},  {7, 2},  {8, 2},
                                                         {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {12, 2}, {12, 3}};
            rWires[static_cast<size_t>(iBlue)].m_iLink = iBlueEnd;
            rWires[static_cast<size_t>(iBlueEnd)].m_iLink = iBlue;
            rWires[static_cast<size_t>(iRed)].m_path = {{5, 7}, {5, 8}, {6, 8}, {7, 8}, {8, 8}, {8, 7}};
            rWires[static_cast<size_t>(iRed)].m_iLink = iGateEnd;
            rWires[static_cast<size_t>(iGateEnd)].m_iLink = iRed;
        }),
    });
    EXPECT_FALSE(capture.Contains("object not found")) << capture.GetText();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].m_uiWidth, mi::kWidth);
    struct Cell
    {
        int x, y;
        const char* pcSides; // the sides its wire reaches
    };
    const Cell cells[] = {
        {5, 2, "tb"},  // straight up from the source
        {5, 1, "rb"},  // from below, on to the right
        {6, 1, "lr"},  // straight on
        {7, 1, "lb"},  // from the left, on down
        {7, 2, "tr"},  // from above, on to the right
        {8, 2, "lt"},  // from the left, on up
        {8, 1, "rb"},  // from below, on to the right
        {12, 1, "lb"}, // from the left, on down to the partner
        {5, 8, "tr"},  // from the red source above, on to the right
        {8, 8, "lt"},  // from the left, on up
        {8, 7, "rb"},  // the gate's end: from below into the gate on its right
    };
    for (const Cell& c : cells)
        for (const char cSide : {'l', 'r', 't', 'b'}) {
            SCOPED_TRACE("cell (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") side " + cSide);
            EXPECT_EQ(mi::WireReachesSide(got[0], c.x, c.y, cSide), std::strchr(c.pcSides, cSide) != nullptr);
        }
}

namespace vnminigameimages
{
// The direction a drawn glyph points, in degrees clockwise on screen from pointing right: from the middle of
// its white stick to the middle of its orange foot, over the pixels within kGlyphReach of (cx, cy) of a 1280 x 720
// image.
bool GlyphBearing(const VnTestImage& image, int cx, int cy, float& rfDegrees)
{
    double adSum[2][3] = {};
    for (int y = cy - kGlyphReach; y <= cy + kGlyphReach; ++y)
        for (int x = cx - kGlyphReach; x <= cx + kGlyphReach; ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > kGlyphReach * kGlyphReach) continue;
            const uint8_t* p = image.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            const int k = (p[0] > 215 && p[1] > 215 && p[2] > 215)                 ? 0
                          : (p[0] > 215 && p[1] > 160 && p[1] < 225 && p[2] < 130) ? 1
                                                                                   : -1;
            if (k < 0) continue;
            adSum[k][0] += x;
            adSum[k][1] += y;
            adSum[k][2] += 1.0;
        }
    if (adSum[0][2] < 4.0 || adSum[1][2] < 4.0) return false;
    const double dx = adSum[1][0] / adSum[1][2] - adSum[0][0] / adSum[0][2];
    const double dy = adSum[1][1] / adSum[1][2] - adSum[0][1] / adSum[0][2];
    rfDegrees = static_cast<float>(std::atan2(dy, dx) * 180.0 / 3.14159265358979);
    return true;
}

// The program started at 1280 x 720 and the hack game in it with the clock and the glyphs stopped (seed 3), once
// loaded and running after four UI steps; null, and a failure, when the program did not start, the manager is
// missing or the game did not load or run. The scene's meshes are left out until the four steps, which draw them;
// pLast, when given, gets the last step's picture.
Halvix_MiniHack* StartStillHack(VnTestSceneProgram& program, VnTestImage* pLast = nullptr)
{
    program.m_bDrawScene = false;
    if (!program.StartOrFail()) return nullptr;
    if (VnClockManager* pClock = VnClockManager::GetInstance()) pClock->SetTimeScale(0.0f);
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    if (!pManager) return nullptr;
    VnAdventureGame_MiniGameBase::SeedRandom(3);
    Halvix_MiniHack& hack = *pManager->GameOf<Halvix_MiniHack>();
    hack.SetGlyphSpeed(0.0f);
    pManager->StartMiniGame(&hack);
    Halvix_Application& application = program.App();
    if (!VnTestTickUntil(application, [&] { return hack.IsLoaded(); })) return nullptr;
    const VnTestImage last = StepUiThenRead(program, 4);
    if (pLast) *pLast = last;
    EXPECT_EQ(hack.GetPhase(), MINIGAME_PHASE_RUNNING);
    return hack.GetPhase() == MINIGAME_PHASE_RUNNING ? &hack : nullptr;
}
} // namespace vnminigameimages

// The rule a player goes by: the coming glyph's button, turned until it points as the glyph does, matches. So a
// button and a glyph of the same kind and turn are drawn pointing the same way, on the button, at the target and
// on the track, wherever the glyph is; and nothing else is drawn on the track to be taken for the coming glyph.
TEST(MiniGameImages, AHackButtonTurnedAsTheComingGlyphIsDrawnPointingAsItDoes)
{
    VnTestSceneProgram program(1280, 720);
    Halvix_MiniHack* pHack = mi::StartStillHack(program);
    ASSERT_NE(pHack, nullptr);
    Halvix_MiniHack& hack = *pHack;
    ASSERT_EQ(hack.m_aStream[0].m_bActive, 1);
    const int iButton = hack.m_Sequence[0];
    // With this seed the first glyph is image 2, a stick pointing right (two bars across it).
    ASSERT_EQ(hack.m_aStream[0].m_uiGlyph, 2);
    const auto near = [](float fGot, float fWant) {
        const float f = std::fmod(std::fabs(fGot - fWant), 360.0f);
        return std::fmin(f, 360.0f - f) < 4.0f;
    };
    // Each turn, the glyph at the track's start (where it comes in) and half way.
    const float afWant[4] = {0.0f, 90.0f, 180.0f, -90.0f};
    for (int iTurn = 0; iTurn < 4; ++iTurn)
        for (const float fProgress : {0.0f, 0.5f}) {
            SCOPED_TRACE("turn " + std::to_string(iTurn) + ", progress " + std::to_string(fProgress));
            hack.m_aStream[0].m_uiRotation = iTurn;
            hack.m_aStream[0].m_fProgress = fProgress;
            hack.m_aButtons[iButton].m_uiRotation = (iTurn + 3) & 3;
            hack.OnButton(iButton); // selects it (as it stands) the first time, turns it a quarter after that
            if (hack.m_aButtons[iButton].m_uiRotation != iTurn) {
                hack.m_aButtons[iButton].m_uiRotation = (iTurn + 3) & 3;
                hack.OnButton(iButton);
            }
            ASSERT_EQ(hack.m_iSelectedButton, iButton);
            ASSERT_EQ(hack.m_aButtons[iButton].m_uiRotation, iTurn);
            const VnTestImage image = mi::StepUiThenRead(program, 3);
            float fGlyph = 0.0f, fButton = 0.0f, fTarget = 0.0f;
            ASSERT_TRUE(mi::GlyphBearing(image, fProgress > 0.0f ? mi::kHackTrackHalfWay : mi::kHackTrackStart,
                                         mi::kHackTrackY, fGlyph));
            ASSERT_TRUE(mi::GlyphBearing(image, mi::kHackButtonX[iButton], mi::kHackButtonY[iButton], fButton));
            ASSERT_TRUE(mi::GlyphBearing(image, mi::kHackTarget, mi::kHackTrackY, fTarget));
            EXPECT_TRUE(near(fGlyph, afWant[iTurn])) << fGlyph;
            EXPECT_TRUE(near(fButton, afWant[iTurn])) << fButton;
            EXPECT_TRUE(near(fTarget, afWant[iTurn])) << fTarget;
        }
    // The glyph arrives, matched: the meter counts it and nothing is left at the track's start.
    hack.m_aStream[0].m_fProgress = 1.0f;
    const VnTestImage arrived = mi::StepUiThenRead(program, 3);
    EXPECT_EQ(hack.GetPhase(), MINIGAME_PHASE_RUNNING);
    EXPECT_EQ(hack.m_iNumLives, 1);
    EXPECT_EQ(hack.m_aStream[0].m_bActive, 0);
    float fLeft = 0.0f;
    EXPECT_FALSE(mi::GlyphBearing(arrived, mi::kHackTrackStart, mi::kHackTrackY, fLeft))
        << "a glyph drawn at the start, " << fLeft;
}

namespace vnminigameimages
{
// What a player tells a glyph by whatever its turn: how much white (bars across the stick) and green (dots at its
// tail) it shows within kGlyphReach of (cx, cy), in whole pixels' worth: a pixel counts by how far its lowest
// channel rises from 140 to 255 (white; blended edges count in part), and by how far its green rises above its red
// and blue by 20 to 100 (the dots' green).
struct GlyphInk
{
    double dWhite = 0.0;
    double dGreen = 0.0;
};
GlyphInk CountGlyphInk(const VnTestImage& image, int cx, int cy)
{
    GlyphInk ink;
    for (int y = cy - kGlyphReach; y <= cy + kGlyphReach; ++y)
        for (int x = cx - kGlyphReach; x <= cx + kGlyphReach; ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > kGlyphReach * kGlyphReach) continue;
            const uint8_t* p = image.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            const int iLowest = std::min({p[0], p[1], p[2]});
            const int iGreenOver = p[1] - std::max(p[0], p[2]);
            ink.dWhite += std::clamp((iLowest - 140) / 115.0, 0.0, 1.0);
            ink.dGreen += std::clamp((iGreenOver - 20) / 80.0, 0.0, 1.0);
        }
    return ink;
}
} // namespace vnminigameimages

// The seven buttons as drawn, each turned its own way: no two show the same glyph whatever their turns, told by what
// a turn leaves alone: a bar across the stick (about 80 pixels' worth, 5 x 16 beside the stick) or a green dot at its
// tail (about 110, 10 x 10, twice that for two), so any two differ by at least 45 pixels' worth of white or 36 of
// green. The coming glyph at the track's start, turned as it is, is nearest in both to its own button. (The glyphs
// were sticks told only by their slant: seven among eleven slants 16.4 degrees apart, some 8 degrees apart once a
// quarter turn is made; then drawn 32 pixels across, a bar was 30 pixels' worth and a dot 36.)
TEST(MiniGameImages, TheHackButtonsGlyphsDifferInBarsOrDotsWhateverTheirTurns)
{
    VnTestSceneProgram program(1280, 720);
    VnTestImage image;
    Halvix_MiniHack* pHack = mi::StartStillHack(program, &image);
    ASSERT_NE(pHack, nullptr);
    Halvix_MiniHack& hack = *pHack;
    mi::GlyphInk aInk[7];
    for (int b = 0; b < 7; ++b) aInk[b] = mi::CountGlyphInk(image, mi::kHackButtonX[b], mi::kHackButtonY[b]);
    for (int a = 0; a < 7; ++a)
        for (int b = a + 1; b < 7; ++b) {
            SCOPED_TRACE("buttons " + std::to_string(a) + " and " + std::to_string(b) + ": white " +
                         std::to_string(aInk[a].dWhite) + ", " + std::to_string(aInk[b].dWhite) + "; green " +
                         std::to_string(aInk[a].dGreen) + ", " + std::to_string(aInk[b].dGreen));
            EXPECT_TRUE(std::fabs(aInk[a].dWhite - aInk[b].dWhite) >= 45.0 ||
                        std::fabs(aInk[a].dGreen - aInk[b].dGreen) >= 36.0);
        }
    // The coming glyph at the track's start: nearest to its own button.
    const mi::GlyphInk coming = mi::CountGlyphInk(image, mi::kHackTrackStart, mi::kHackTrackY);
    int iNearest = -1;
    double dNearest = 1e9;
    for (int b = 0; b < 7; ++b) {
        const double d = std::fabs(coming.dWhite - aInk[b].dWhite) + std::fabs(coming.dGreen - aInk[b].dGreen);
        if (d < dNearest) {
            dNearest = d;
            iNearest = b;
        }
    }
    EXPECT_EQ(iNearest, hack.m_Sequence[0]) << "white " << coming.dWhite << ", green " << coming.dGreen;
}

namespace vnminigameimages
{
// The runs of pixels that pass is() along a line of a 1280 x 720 image through (cx, cy) + across x n, from along t0
// to t1 in the direction d (whole pixels, one sample a pixel): the length of each run, in order.
template <typename Is>
std::vector<int> Runs(const VnTestImage& image, int cx, int cy, float dx, float dy, float fAcross, int t0, int t1,
                      Is is)
{
    std::vector<int> runs;
    bool bIn = false;
    for (int t = t0; t <= t1; ++t) {
        const float fX = static_cast<float>(cx) + dx * static_cast<float>(t) - dy * fAcross;
        const float fY = static_cast<float>(cy) + dy * static_cast<float>(t) + dx * fAcross;
        const uint8_t* p = image.At(static_cast<uint32_t>(std::lround(fX)), static_cast<uint32_t>(std::lround(fY)));
        const bool bNow = is(p);
        if (bNow && !bIn) runs.push_back(0);
        if (bNow) ++runs.back();
        bIn = bNow;
    }
    return runs;
}
} // namespace vnminigameimages

// A player tells the glyphs apart by sight at 1280 x 720: on every button, read along its stick, the bars across it
// count as its glyph has them (image g: g mod 4), each at least 4 pixels thick and reaching 11 pixels either side of
// the stick (across more than the HUD's 20-pixel text), and across its tail the green dots count (g / 4), each at
// least 8 pixels across. (Drawn 32 pixels across, the bars were 3 pixels thick and reached 7 pixels from the stick,
// the dots 6 across: three tries by hand were lost.)
TEST(MiniGameImages, TheHackGlyphsBarsAndDotsCanBeCountedOnEveryButton)
{
    VnTestSceneProgram program(1280, 720);
    VnTestImage image;
    Halvix_MiniHack* pHack = mi::StartStillHack(program, &image);
    ASSERT_NE(pHack, nullptr);
    const auto white = [](const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 180; };
    const auto green = [](const uint8_t* p) { return p[1] - std::max(p[0], p[2]) > 60; };
    for (int b = 0; b < Halvix_MiniHack::BUTTON_COUNT; ++b) {
        const Halvix_MiniHack::Button& button = pHack->m_aButtons[b];
        SCOPED_TRACE("button " + std::to_string(b) + ", glyph " + std::to_string(button.m_uiGlyph) + ", turn " +
                     std::to_string(button.m_uiRotation));
        // Along the stick as the button is turned (a quarter turn is 90 degrees clockwise on screen).
        const float afDx[4] = {1.0f, 0.0f, -1.0f, 0.0f}, afDy[4] = {0.0f, 1.0f, 0.0f, -1.0f};
        const float dx = afDx[button.m_uiRotation], dy = afDy[button.m_uiRotation];
        const size_t uiBars = static_cast<size_t>(button.m_uiGlyph % 4);
        const size_t uiDots = static_cast<size_t>(button.m_uiGlyph / 4);
        for (const float fAcross : {-11.0f, -8.0f, 8.0f, 11.0f}) {
            const std::vector<int> bars =
                mi::Runs(image, mi::kHackButtonX[b], mi::kHackButtonY[b], dx, dy, fAcross, -24, 24, white);
            ASSERT_EQ(bars.size(), uiBars) << "across " << fAcross;
            for (const int iThick : bars) EXPECT_GE(iThick, 4) << "across " << fAcross;
        }
        // Across the tail, 24 pixels behind the middle.
        const std::vector<int> dots =
            mi::Runs(image, mi::kHackButtonX[b] - static_cast<int>(24.0f * dx),
                     mi::kHackButtonY[b] - static_cast<int>(24.0f * dy), -dy, dx, 0.0f, -22, 22, green);
        ASSERT_EQ(dots.size(), uiDots);
        for (const int iWide : dots) EXPECT_GE(iWide, 8);
    }
}

// The rule says a glyph is checked as it reaches the left square: the target is a square ringed in the accent colour
// at the track's left end, the only square of the game; a glyph about to be checked is drawn inside it, and a miss
// lights it red.
TEST(MiniGameImages, TheHackGlyphIsCheckedInTheRingedSquareAtTheTracksLeftEnd)
{
    VnTestSceneProgram program(1280, 720);
    VnTestImage image;
    Halvix_MiniHack* pHack = mi::StartStillHack(program, &image);
    ASSERT_NE(pHack, nullptr);
    Halvix_MiniHack& hack = *pHack;
    const auto accent = [](const uint8_t* p) { return p[0] > 90 && p[0] < 150 && p[1] > 190 && p[2] > 225; };
    // The ring, 38 to 42 pixels from the square's middle on each side (on the right above the track, which runs into
    // the square); inside it the dark well at its four corners, and on the track beside it no ring.
    for (const auto& at : {std::pair{-40, 0}, std::pair{40, -20}, std::pair{0, -40}, std::pair{0, 40}}) {
        SCOPED_TRACE("ring at (" + std::to_string(at.first) + ", " + std::to_string(at.second) + ")");
        EXPECT_TRUE(accent(image.At(mi::kHackTarget + at.first, mi::kHackTrackY + at.second)));
    }
    for (const auto& at : {std::pair{-33, -33}, std::pair{33, -33}, std::pair{-33, 33}, std::pair{33, 33}}) {
        SCOPED_TRACE("well at (" + std::to_string(at.first) + ", " + std::to_string(at.second) + ")");
        EXPECT_LT(image.At(mi::kHackTarget + at.first, mi::kHackTrackY + at.second)[2], 60);
    }
    EXPECT_FALSE(accent(image.At(mi::kHackTarget + 60, mi::kHackTrackY)));
    // Nothing selected: no glyph in the square until the coming one is about to be checked, 3 pixels short.
    float fBearing = 0.0f;
    EXPECT_FALSE(mi::GlyphBearing(image, mi::kHackTarget, mi::kHackTrackY, fBearing)) << fBearing;
    hack.m_aStream[0].m_uiRotation = 1;
    hack.m_aStream[0].m_fProgress = 0.994f;
    const VnTestImage coming = mi::StepUiThenRead(program, 3);
    ASSERT_TRUE(mi::GlyphBearing(coming, mi::kHackTarget, mi::kHackTrackY, fBearing));
    EXPECT_NEAR(fBearing, 90.0f, 4.0f);
    // It arrives unanswered: a miss, and the square's well lights red.
    hack.m_aStream[0].m_fProgress = 1.0f;
    const VnTestImage missed = mi::StepUiThenRead(program, 3);
    EXPECT_EQ(hack.m_iNumLives, 0);
    const uint8_t* pWell = missed.At(mi::kHackTarget + 32, mi::kHackTrackY + 32);
    EXPECT_GT(pWell[0], 150);
    EXPECT_LT(pWell[1], 120);
}

namespace vnminigameimages
{
// What the hack game's player has done, looked at a frame at a time while the game runs: each new selection and each
// quarter turn of a button count one change; and whether a glyph was missed.
struct HackWatch
{
    int iChanges = 0, iSelected = -1, aiTurn[Halvix_MiniHack::BUTTON_COUNT] = {};
    bool bMissed = false, bRunning = false;
    void Look(const Halvix_MiniHack& hack)
    {
        if (!bRunning)
            for (int b = 0; b < Halvix_MiniHack::BUTTON_COUNT; ++b) aiTurn[b] = hack.m_aButtons[b].m_uiRotation;
        bRunning = true;
        bMissed = bMissed || hack.m_iNumLives < 1;
        iChanges += hack.m_iSelectedButton != iSelected ? 1 : 0;
        iSelected = hack.m_iSelectedButton;
        for (int b = 0; b < Halvix_MiniHack::BUTTON_COUNT; ++b) {
            iChanges += (hack.m_aButtons[b].m_uiRotation - aiTurn[b]) & 3;
            aiTurn[b] = hack.m_aButtons[b].m_uiRotation;
        }
    }
};

// The coming glyph (the active one nearest the target), or null; iButton is its glyph's button, -1 when none.
inline const Halvix_MiniHack::StreamSlot* ComingGlyph(const Halvix_MiniHack& hack, int& iButton)
{
    const Halvix_MiniHack::StreamSlot* pComing = nullptr;
    for (const Halvix_MiniHack::StreamSlot& s : hack.m_aStream)
        if (s.m_bActive && (!pComing || s.m_fProgress > pComing->m_fProgress)) pComing = &s;
    iButton = -1;
    if (pComing)
        for (int b = 0; b < Halvix_MiniHack::BUTTON_COUNT; ++b)
            if (hack.m_aButtons[b].m_uiGlyph == pComing->m_uiGlyph) iButton = b;
    return pComing;
}
} // namespace vnminigameimages

// The hack game played with the mouse through the window, as the rule says: click the coming glyph's button, click
// it again until it is turned as the glyph is, keep it until the glyph is in. Each click does one thing: the first
// selects, each after that turns a quarter; the four glyphs match and the game is won with its life kept.
TEST(MiniGameImages, TheHackGameIsWonByClickingAsTheRuleSays)
{
    VnTestSceneProgram program(1280, 720);
    program.m_bDrawScene = false; // played by its state: no picture is read
    ASSERT_TRUE(program.Start());
    Halvix_Application& application = program.App();
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    VnAdventureGame_MiniGameBase::SeedRandom(5);
    Halvix_MiniHack& hack = *pManager->GameOf<Halvix_MiniHack>();
    hack.SetGlyphSpeed(0.4f); // 2.5 s along the track
    hack.SetMaxDelay(2.0f);
    hack.SetMinDelay(1.0f);
    pManager->StartMiniGame(&hack);
    VnTestPlayer player(application.GetHWnd()->GetSdlWindow());
    int iClicks = 0, iWait = 0;
    mi::HackWatch watch;
    // The glyphs move on the program's clock: the play is bounded by it too, however quickly undrawn frames go by.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp && hack.GetPhase() != MINIGAME_PHASE_IDLE) {
        if (!application.Tick()) break;
        application.PumpMessages();
        if (vn_test_act::AnswerPopUp()) continue;
        if (hack.GetPhase() != MINIGAME_PHASE_RUNNING) continue;
        watch.Look(hack);
        if (iWait > 0) {
            --iWait;
            continue;
        }
        int iButton = -1;
        const Halvix_MiniHack::StreamSlot* pComing = mi::ComingGlyph(hack, iButton);
        if (!pComing) continue;
        ASSERT_NE(iButton, -1);
        if (hack.m_iSelectedButton == iButton && hack.m_aButtons[iButton].m_uiRotation == pComing->m_uiRotation)
            continue;
        player.MoveTo(mi::kHackButtonX[iButton], mi::kHackButtonY[iButton]);
        player.Click();
        ++iClicks;
        iWait = 4;
    }
    EXPECT_FALSE(watch.bMissed);
    EXPECT_EQ(hack.GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_GE(iClicks, 4);
    EXPECT_EQ(watch.iChanges, iClicks) << "a click did not do one thing";
}

// The hack game played with a pad through the program's own input (SDL's virtual game controller): the d-pad steps the
// highlight along the buttons (Right and Left go 0 to 6 in order, a step at most every 0.25 s), A takes the
// highlighted button and, pressed again, turns it a quarter. Every glyph answered so, the game is won with its life
// kept; each press of A does one thing.
TEST(MiniGameImages, TheHackGameIsWonWithAPad)
{
    VnTestSceneProgram program(1280, 720);
    program.m_bDrawScene = false; // played by its state: no picture is read
    ASSERT_TRUE(program.Start());
    Halvix_Application& application = program.App();
    VnTestVirtualPad pad;
    ASSERT_TRUE(pad.IsReady()) << SDL_GetError();
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    VnAdventureGame_MiniGameBase::SeedRandom(7);
    Halvix_MiniHack& hack = *pManager->GameOf<Halvix_MiniHack>();
    hack.SetGlyphSpeed(0.4f); // 2.5 s along the track
    hack.SetMaxDelay(3.0f);
    hack.SetMinDelay(2.0f);
    pManager->StartMiniGame(&hack);
    int iHeld = -1, iPressesOfA = 0;
    mi::HackWatch watch;
    auto next = std::chrono::steady_clock::now();
    const auto giveUp = next + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp && hack.GetPhase() != MINIGAME_PHASE_IDLE) {
        if (!application.Tick()) break;
        application.PumpMessages();
        // A button pressed is let go in the next frame.
        if (iHeld >= 0) pad.SetButton(iHeld, false);
        iHeld = -1;
        if (hack.GetPhase() != MINIGAME_PHASE_RUNNING) continue;
        watch.Look(hack);
        const auto now = std::chrono::steady_clock::now();
        if (now < next) continue;
        int iButton = -1;
        const Halvix_MiniHack::StreamSlot* pComing = mi::ComingGlyph(hack, iButton);
        if (!pComing) continue;
        ASSERT_NE(iButton, -1);
        const int iAt = hack.GetRequestedSelection();
        if (iAt != iButton) {
            iHeld = iAt < iButton ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT : SDL_CONTROLLER_BUTTON_DPAD_LEFT;
            next = now + std::chrono::milliseconds(300);
        } else if (hack.m_iSelectedButton != iButton ||
                   hack.m_aButtons[iButton].m_uiRotation != pComing->m_uiRotation) {
            iHeld = SDL_CONTROLLER_BUTTON_A;
            ++iPressesOfA;
            next = now + std::chrono::milliseconds(150);
        }
        if (iHeld >= 0) pad.SetButton(iHeld, true);
    }
    EXPECT_FALSE(watch.bMissed);
    EXPECT_EQ(hack.GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_GE(iPressesOfA, 4);
    EXPECT_EQ(watch.iChanges, iPressesOfA) << "a press of A did not do one thing";
}

// The prototype act's corner: F5 starts the beacon through the corner's script while the act plays. Once the act is
// left for the main menu, the F keys start nothing and say nothing, neither in the frames while the act is being
// left (its script node still stands) nor at the menus, where they named a missing "MiniGames:0" node.
TEST(MiniGameCorner, TheFKeysStartGamesOnlyWhileThePrototypeActPlays)
{
    VnTestSceneProgram program(320, 180);
    program.m_bDrawScene = false;
    ASSERT_TRUE(program.Start());
    Halvix_Application& application = program.App();
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    VnTestPlayer player(application.GetHWnd()->GetSdlWindow());
    const auto frames = [&application](int n) {
        for (int i = 0; i < n && application.Tick(); ++i) application.PumpMessages();
    };
    player.Tap(SDL_SCANCODE_F5);
    frames(3);
    ASSERT_NE(pManager->GetActiveGame(), nullptr);
    EXPECT_EQ(pManager->GetActiveGame()->GetKind(), Halvix_MiniBeacon::kKind);
    pManager->GetActiveGame()->Abort();
    for (int i = 0; i < 300 && pManager->GetActiveGame(); ++i) frames(1);
    ASSERT_EQ(pManager->GetActiveGame(), nullptr);

    VnTestLogCapture log;
    application.GetGameManager().GetActLife().End(0);
    frames(1);
    ASSERT_TRUE(application.GetGameManager().GetActLife().IsLeaving());
    player.Tap(SDL_SCANCODE_F5);
    frames(3);
    EXPECT_EQ(pManager->GetActiveGame(), nullptr) << "a game started while the act was being left";
    for (int i = 0; i < 600 && application.GetGameManager().GetActLife().IsLeaving(); ++i) frames(1);
    EXPECT_FALSE(application.GetGameManager().GetActLife().IsLeaving());
    frames(30);
    player.Tap(SDL_SCANCODE_F8);
    frames(3);
    EXPECT_EQ(pManager->GetActiveGame(), nullptr);
    EXPECT_FALSE(log.Contains("MiniGames:0")) << log.GetText();
}
