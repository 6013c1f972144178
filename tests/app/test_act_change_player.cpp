// What a player meets between the episode menu and an act, and from one act to the next, played through the
// program's own start-up: the act chosen with a click starts without a complaint of the UI's scenes, its load
// screen covers the whole window while the next act loads, and the act's objective notice waits for the load
// screen to go.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_EpisodeMenu.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vn_test_act;

namespace
{
constexpr uint32_t kChangeWidth = 640;
constexpr uint32_t kChangeHeight = 360;

// The load screen's fade colour (its package's "LOADING\FADEPOLY" at "ANIMIN_END").
constexpr int kFade[3] = {14, 24, 44};

// The pixels of the window's left and top margins, outside the loading picture (which spans 0.1875 to 0.8125 of
// the width from 0.1458 of the height) and the texts, that are not the fade colour give or take 3 a channel.
int PixelsNotFaded(VnTestImage& image)
{
    int iOff = 0;
    for (uint32_t y = 0; y < image.m_uiHeight; y += 4)
        for (uint32_t x = 0; x < image.m_uiWidth; x += 4) {
            const bool bLeft = x < image.m_uiWidth * 17 / 100;
            const bool bTop = y < image.m_uiHeight * 13 / 100;
            if (!bLeft && !bTop) continue;
            const uint8_t* p = image.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(static_cast<int>(p[c]) - kFade[c]) > 3) {
                    ++iOff;
                    break;
                }
        }
    return iOff;
}

bool LoadScreenUp(const VnTestActPlay& play) { return play.CurrentMenu() == VnAdventureGame_MenuManager::MENU_LOAD; }
} // namespace

// Act 2 clicked on the episode menu of a profile that reached act 3, YES to the question; once act 2 plays, its end
// goes to act 3. From the click to act 3's play no "DEBUG_ASSERT" is logged (the menu's items have no press
// animation, and their press asked for three missing key frames). While the load screen is up the objective notice
// is not drawn (act 2's and act 3's titles were drawn on top of the loading picture); it comes up once the screen
// has gone. From the frame act 3 starts loading until its load screen fades out, the window's margins round the
// loading picture are the screen's fade colour (act 2, then act 3, showed round the picture: the next act started
// loading before the screen had faded in).
TEST(ActChangePlayer, TheLoadScreenCoversTheWindowWhileTheNextActLoadsAndTheActsStartQuietly)
{
    VnTestLogCapture capture;
    // The profile has reached act 3; the player chooses act 2.
    VnTestActPlay play(kChangeWidth, kChangeHeight, VnTestSteadyAct{3, 120.0, Halvix_EpisodeMenu::ITEM_ACT2});
    play.m_bDrawScene = true;
    ASSERT_TRUE(play.IsReady());
    static const uint32_t s_uiFade = TolvarHash("LOADING\\FADEPOLY");
    // The frames in which the load screen was up and had faded in, and those of them that drew the objective notice.
    int iCoveredFrames = 0, iNoticeOverLoadScreen = 0;
    const auto watchNotice = [&]() {
        if (!LoadScreenUp(play)) return;
        if (!SceneManager::Get().IsAnimFinishedByHash(s_uiFade)) return;
        ++iCoveredFrames;
        if (IsDrawn("POPUP\\POPUP_OBJECTIVES")) ++iNoticeOverLoadScreen;
    };
    play.m_onWalkFrame = [&](Halvix_Application&) { watchNotice(); };
    bool bAssertBeforeActTwo = true;
    int iFrames = 0, iLoadFrames = 0, iWorstFrame = -1, iWorstPixels = 0, iNoticeFramesAfter = 0;
    bool bActThreeLoading = false, bActThreePlays = false;
    VnTestImage shot;
    play.Run(
        play.Data().Path(), 2,
        [&](Halvix_Application& app) {
            bAssertBeforeActTwo = capture.Contains("DEBUG_ASSERT");
            app.GetGameManager().RequestEndAct();
            return true;
        },
        [&](Halvix_Application& app) {
            ++iFrames;
            watchNotice();
            VnAdventureGameManager& game = app.GetGameManager();
            // The next act's load has begun: its start request has gone out, or act 3 is the act.
            if (!bActThreeLoading && LoadScreenUp(play) && (game.GetAct() == 3 || game.GetStartCountdown() == 0))
                bActThreeLoading = true;
            // Until the screen starts to fade out.
            if (bActThreeLoading && LoadScreenUp(play) && play.CurrentMenuState() != MENU_CLOSING &&
                play.CurrentMenuState() != MENU_CLOSED) {
                ++iLoadFrames;
                VnTestImage screen = Screen(kChangeWidth, kChangeHeight);
                const int iOff = PixelsNotFaded(screen);
                if (iOff > iWorstPixels) {
                    iWorstPixels = iOff;
                    iWorstFrame = iLoadFrames;
                }
                // The picture of the load screen once act 3 is in, before the screen fades out.
                if (game.GetAct() == 3 && app.IsStartDone() && shot.m_uiWidth == 0) shot = screen;
            }
            if (bActThreeLoading && !LoadScreenUp(play) && game.GetAct() == 3 && app.IsStartDone()) {
                bActThreePlays = true;
                if (IsDrawn("POPUP\\POPUP_OBJECTIVES")) ++iNoticeFramesAfter;
            }
            return iNoticeFramesAfter > 0 || iFrames > 900;
        });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    EXPECT_FALSE(bAssertBeforeActTwo) << capture.GetText();
    EXPECT_TRUE(bActThreePlays) << "act 3 did not start in " << iFrames << " frames\n" << capture.GetText();
    EXPECT_FALSE(capture.Contains("DEBUG_ASSERT")) << capture.GetText();
    EXPECT_GT(iCoveredFrames, 0);
    EXPECT_EQ(iNoticeOverLoadScreen, 0) << "of " << iCoveredFrames << " frames";
    EXPECT_GT(iNoticeFramesAfter, 0) << "act 3's objective notice did not come up";
    EXPECT_GT(iLoadFrames, 0);
    EXPECT_EQ(iWorstPixels, 0) << "pixels of the margins not covered, at the " << iWorstFrame << "th of " << iLoadFrames
                               << " frames";
    ASSERT_GT(shot.m_uiWidth, 0u) << "act 3 was never in behind its load screen";
    CheckReference("act_change_load_screen", shot);
}
