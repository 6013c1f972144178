// Act 3's winch circuit as a player meets it, in the program's own start-up with its front end, driven through the
// window's events alone: the pointer moves, the left button is held and let go. The game's pop-ups are answered by
// clicking where their buttons are drawn in the picture, anywhere on them. A burnt gate fails the game and the
// board comes back whole under the result; the two red dots are then wired into the gate from the right-hand one
// first, and the blue pair across the top.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnNodeCast.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "script/VnLuaScriptNodes.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/engine/VnTestSdlPlayer.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vn_test_act;

namespace
{
// A point of the 1280 x 720 layout.
struct LayoutPoint
{
    float x, y;
};

// The player at a window of some size: places of the layout are moved to the window's pixels.
class CircuitHand
{
public:
    CircuitHand(VnTestSceneProgram& program, uint32_t uiWidth, uint32_t uiHeight)
        : m_program(program), m_player(program.App().GetHWnd()->GetSdlWindow()), m_uiWidth(uiWidth),
          m_uiHeight(uiHeight)
    {}

    void MoveTo(LayoutPoint p)
    {
        m_player.MoveTo(static_cast<int>(std::lround(p.x * static_cast<float>(m_uiWidth) / 1280.0f)),
                        static_cast<int>(std::lround(p.y * static_cast<float>(m_uiHeight) / 720.0f)));
    }

    // Presses on the first point and drags through the others, 8 layout pixels a frame, along x then y; then lets
    // go.
    void Drag(const std::vector<LayoutPoint>& points)
    {
        LayoutPoint at = points.front();
        MoveTo(at);
        m_program.Frames(2);
        for (const LayoutPoint& to : points) {
            while (at.x != to.x || at.y != to.y) {
                if (at.x != to.x)
                    at.x += std::clamp(to.x - at.x, -8.0f, 8.0f);
                else
                    at.y += std::clamp(to.y - at.y, -8.0f, 8.0f);
                m_player.Hold();
                MoveTo(at);
                m_program.Frames(1);
            }
        }
        for (int i = 0; i < 3; ++i) {
            m_player.Hold();
            m_program.Frames(1);
        }
        m_player.Release();
        m_program.Frames(3);
    }

    // Once the pop-up has come in: the rectangle its button (the notice's only one) is drawn in, in window pixels,
    // with the pointer away from it; its left, top, right and bottom (all -1 when no button colour is seen).
    std::vector<int> DrawnButton()
    {
        VnAdventureGame_Overlays& popups = VnAdventureGame_OverlayManager::GetInstance()->GetOverlays();
        VnTestTickUntil(
            m_program.App(),
            [&] {
                return popups.IsGenericOpen() && !popups.m_bGenericClosing &&
                       SceneManager::GetInstance().IsAnimFinishedByHash(TolvarHash("POPUP\\POPUP_GENERIC"));
            },
            std::chrono::seconds(30));
        MoveTo({640.0f, 260.0f});
        const VnTestImage picture = m_program.DrawnFramesThenReadBack(20);
        std::vector<int> box = {-1, -1, -1, -1};
        // The button's own colour (40, 92, 140), not lit: the frame behind it is (28, 46, 80).
        for (uint32_t y = 0; y < picture.m_uiHeight; ++y)
            for (uint32_t x = m_uiWidth / 2; x < picture.m_uiWidth; ++x) {
                const uint8_t* p = picture.At(x, y);
                if (std::abs(p[0] - 40) > 6 || std::abs(p[1] - 92) > 6 || std::abs(p[2] - 140) > 6) continue;
                const int ix = static_cast<int>(x), iy = static_cast<int>(y);
                box = box[0] < 0 ? std::vector<int>{ix, iy, ix, iy}
                                 : std::vector<int>{std::min(box[0], ix), std::min(box[1], iy), std::max(box[2], ix),
                                                    std::max(box[3], iy)};
            }
        return box;
    }

    // Moves to a window pixel and clicks; true when the pop-up took the click (it closes).
    bool ClickAt(int iX, int iY)
    {
        m_player.MoveTo(iX, iY);
        m_program.Frames(2);
        m_player.Click();
        VnAdventureGame_Overlays& popups = VnAdventureGame_OverlayManager::GetInstance()->GetOverlays();
        for (int i = 0; i < 10; ++i) {
            m_program.Frames(1);
            if (!popups.IsGenericOpen() || popups.m_bGenericClosing) return true;
        }
        return false;
    }

private:
    VnTestSceneProgram& m_program;
    VnTestPlayer m_player;
    uint32_t m_uiWidth, m_uiHeight;
};

// The colour in the window's picture at a place of the layout, as "r g b".
std::string ColourAt(const VnTestImage& picture, LayoutPoint p)
{
    const auto x = static_cast<uint32_t>(p.x * static_cast<float>(picture.m_uiWidth) / 1280.0f);
    const auto y = static_cast<uint32_t>(p.y * static_cast<float>(picture.m_uiHeight) / 720.0f);
    const uint8_t* px = picture.At(x, y);
    return std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]);
}

// Act 3 started by its switches with the front end, and Q's work at the winch's post done by its script.
::testing::AssertionResult StartTheWinch(VnTestSceneProgram& program)
{
    if (!program.StartPlaying(60)) return ::testing::AssertionFailure() << "act 3 did not start";
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(program.App(), "Act3Script:0"));
    if (!pScript || !pScript->CallScriptFunction("UseWinch", 1))
        return ::testing::AssertionFailure() << "the winch's script did not run";
    return ::testing::AssertionSuccess();
}
} // namespace

// The board of act 3 (cells of 40 layout pixels from (346, 168)): red dots at (566, 468) and (846, 468), the gate's
// ends at (686, 468) and (766, 468) with the gate between, blue dots at (566, 308) and (846, 308).
TEST(CircuitPlay, AfterABurntGateTheBoardComesBackAndBothRedDotsWireIntoTheGateEitherFirst)
{
    constexpr uint32_t kWidth = 640, kHeight = 360;
    VnTestLogCapture capture;
    VnTestSceneProgram program(kWidth, kHeight, "3", 1);
    ASSERT_TRUE(StartTheWinch(program));
    CircuitHand hand(program, kWidth, kHeight);
    VnAdventureGame_Overlays& popups = VnAdventureGame_OverlayManager::GetInstance()->GetOverlays();
    Halvix_MiniCircuit& circuit = *VnAdventureGame_MiniGameManager::GetInstance()->GameOf<Halvix_MiniCircuit>();
    const auto joined = [&circuit](int iColour) {
        int n = 0;
        for (const CircuitWire& w : circuit.m_board.m_wires) n += w.m_iColour == iColour && w.m_iLink >= 0 ? 1 : 0;
        return n;
    };

    // The rule: OK clicked on the middle of the button drawn.
    std::vector<int> ok = hand.DrawnButton();
    ASSERT_GE(ok[0], 0) << "no button drawn on the rule's pop-up";
    EXPECT_EQ(ShownText("POPUP\\HEADER_GENERIC"), "Wire the winch");
    ASSERT_TRUE(hand.ClickAt((ok[0] + ok[2]) / 2, (ok[1] + ok[3]) / 2));
    program.Frames(20);

    // Red from the left into the gate's left end, blue from the right round into its right end: two colours in
    // one gate burn it out.
    hand.Drag({{566, 468}, {686, 468}});
    EXPECT_EQ(joined(3), 1) << "the left red dot's wire did not reach the gate";
    hand.Drag({{846, 308}, {806, 308}, {806, 468}, {766, 468}});
    ok = hand.DrawnButton();
    EXPECT_EQ(ShownText("POPUP\\HEADER_GENERIC"), "Failed");
    // The button is 140 x 44 layout pixels (70 x 22 here) from x 843: clicked 4 pixels in from its left end, where
    // it is drawn.
    ASSERT_GE(ok[0], 0) << "no button drawn on the result's pop-up";
    EXPECT_EQ(ok[2] - ok[0] + 1, 70);
    EXPECT_TRUE(hand.ClickAt(ok[0] + 2, (ok[1] + ok[3]) / 2)) << "the click on the button's left end was not taken";
    // Closed, the pop-up still plays out over the board on the clock: the board is read once it has gone.
    VnTestTickUntil(
        program.App(),
        [&] {
            return !popups.IsGenericOpen() &&
                   SceneManager::GetInstance().IsAnimFinishedByHash(TolvarHash("POPUP\\POPUP_GENERIC"));
        },
        std::chrono::seconds(30));
    ASSERT_FALSE(popups.IsGenericOpen());

    // The board came back as it started: each dot at its own place (the red (230, 70, 60), the blue (80, 150, 255))
    // and a free cell of the board dark, not every cell in the top row with the frame's blue between.
    const VnTestImage board = program.DrawnFramesThenReadBack(20);
    EXPECT_EQ(ColourAt(board, {566, 468}) + " | " + ColourAt(board, {846, 468}) + " | " + ColourAt(board, {566, 308}) +
                  " | " + ColourAt(board, {606, 428}),
              "230 70 60 | 230 70 60 | 80 150 255 | 20 32 56");
    EXPECT_EQ(joined(3) + joined(0), 0);

    // Red from the right-hand dot first: its wire stops at the gate's right end, joined there; then the left-hand
    // dot's wire into the gate's left end closes the pair through it.
    hand.Drag({{846, 468}, {766, 468}});
    EXPECT_EQ(joined(3), 1) << "the right red dot's wire did not reach the gate";
    hand.Drag({{566, 468}, {686, 468}});
    EXPECT_EQ(joined(3), 2) << "the second red wire did not join the gate";
    hand.Drag({{566, 308}, {846, 308}});
    ok = hand.DrawnButton();
    EXPECT_EQ(ShownText("POPUP\\HEADER_GENERIC"), "Done");
    // Clicked 2 pixels in from the button's right end.
    ASSERT_GE(ok[0], 0);
    EXPECT_TRUE(hand.ClickAt(ok[2] - 1, (ok[1] + ok[3]) / 2)) << "the click on the button's right end was not taken";
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(program.App(), "Act3Script:0"));
    ASSERT_NE(pScript, nullptr);
    VnTestTickUntil(
        program.App(), [&] { return ScriptGlobal(*pScript, "BridgeDown") == "true"; }, std::chrono::seconds(30));
    EXPECT_EQ(ScriptGlobal(*pScript, "BridgeDown"), "true") << capture.GetText();
}
