// The mini-games' rules as a player first reads them: episode 1's act 2 runs headless at 1280 x 720, each of the
// episode's games' intro pop-up is shown as the act's script shows it, and the picture is read. The rule's lines stand
// clear of the pop-up's OK button.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace
{
// The pop-up's OK button on a 1280 x 720 screen: 140 x 44 about (913, 475).
constexpr int kOkLeft = 843, kOkTop = 453, kOkRight = 983, kOkBottom = 497;
// The margin about the button in which no line of the rule may be drawn.
constexpr int kMargin = 10;

// Pixels of the rule's light-blue text (120, 220, 255 over the pop-up's dark blue frame, smoothed at its edges) in
// the rectangle from (left, top) up to (right, bottom), the OK button itself left out.
int RuleTextPixels(VnTestImage& image, int iLeft, int iTop, int iRight, int iBottom)
{
    int iCount = 0;
    for (int y = iTop; y < iBottom; ++y)
        for (int x = iLeft; x < iRight; ++x) {
            if (x >= kOkLeft && x < kOkRight && y >= kOkTop && y < kOkBottom) continue;
            const uint8_t* p = image.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            if (p[1] > 110 && p[2] > 150 && p[0] < 150) ++iCount;
        }
    return iCount;
}
} // namespace

TEST(MiniGameRulePopUp, EachRulesLinesStandClearOfTheOkButton)
{
    VnTestSceneProgram program(1280, 720, "2", 1);
    program.m_bWithFrontEnd = true;
    program.m_bDrawScene = false;
    ASSERT_TRUE(program.Start());
    Halvix_Application& application = program.App();
    VnAdventureGame_MiniGameManager* pGames = VnAdventureGame_MiniGameManager::GetInstance();
    VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
    ASSERT_NE(pGames, nullptr);
    ASSERT_NE(pOverlays, nullptr);
    // The UI steps only when the test says.
    if (VnClockManager* pClock = VnClockManager::GetInstance()) pClock->SetTimeScale(0.0f);
    const auto step = [] { SceneManager::GetInstance().Update(); };
    for (const char* pcGame : {"PANEL_CODE", "HACK_LOCK", "WINCH_CIRCUIT"}) {
        SCOPED_TRACE(pcGame);
        pGames->SetMiniGameID(pcGame);
        VnAdventureGame_MiniGameManager::ShowMiniGameResult(0);
        ASSERT_TRUE(pOverlays->GetOverlays().IsGenericOpen());
        // Its fade in (10 steps) played out.
        program.Frames(16, step);
        VnTestImage got = program.DrawnFramesThenReadBack(VnTestSceneProgram::kFirstSceneDrawnFrames, step);
        ASSERT_EQ(got.m_uiWidth, 1280u);
        // The rule is on screen: its title in the header.
        EXPECT_NE(vn_test_act::ShownText("POPUP\\HEADER_GENERIC"), "");
        // Its two lines drawn in the frame's middle, and none in the margin about the OK button.
        EXPECT_GT(RuleTextPixels(got, 240, 340, 1040, 453), 400);
        EXPECT_EQ(RuleTextPixels(got, kOkLeft - kMargin, kOkTop - kMargin, kOkRight + kMargin, kOkBottom + kMargin), 0)
            << "the rule's text runs into the OK button";
        // OK, and the pop-up gone before the next.
        ASSERT_TRUE(vn_test_act::AnswerPopUp());
        ASSERT_TRUE(VnTestTickUntil(application, [&] {
            step();
            return !pOverlays->GetOverlays().IsGenericOpen();
        }));
    }
}
