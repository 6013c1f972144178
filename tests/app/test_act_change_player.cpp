// What a player meets between the episode menu and an act, and from one act to the next, played through the
// program's own start-up: the act chosen with a click starts without a complaint of the UI's scenes, its load
// screen covers the whole window while the next act loads, and the act's objective notice waits for the load
// screen to go.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_EpisodeMenu.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestVirtualPad.h"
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

// What a held control did across act 1's end: how far Tamsin went in act 2 while it was still held from act 1 and
// the half second after it was let go, and how far a new press took her then.
struct HeldThroughTheChange
{
    bool bActTwo = false;
    float fWhileHeld = -1.0f;
    float fPressedAnew = -1.0f;
};

// Act 1 ends as the control is held (hold(app, true) each frame from then on): the act changes behind the load
// screen, and act 2 plays with the control still held for a second and a half ("a moment longer"), then let go for
// half a second; then it is pressed anew for a second.
HeldThroughTheChange HoldThroughTheChange(const std::function<void(Halvix_Application&)>& plugIn,
                                          const std::function<void(Halvix_Application&, bool)>& hold)
{
    HeldThroughTheChange result;
    VnTestActPlay play(kChangeWidth, kChangeHeight, VnTestSteadyAct{1, 120.0});
    EXPECT_TRUE(play.IsReady());
    int iActTwoFrames = 0;
    VnVector4 atStart, atLetGo;
    play.Run(
        play.Data().Path(), 1,
        [&](Halvix_Application& app) {
            plugIn(app);
            app.GetGameManager().GetActLife().RequestEnd();
            return true;
        },
        [&](Halvix_Application& app) {
            const bool bIn = ActIsIn(app, 2) && play.CurrentMenu() == VnAdventureGame_MenuManager::MENU_NONE;
            if (!bIn && iActTwoFrames == 0) {
                hold(app, true);
                return false;
            }
            result.bActTwo = true;
            const VnVector4 at = Place(app, "HeroBody:0");
            if (++iActTwoFrames == 1) atStart = at;
            hold(app, iActTwoFrames < 45 || (iActTwoFrames >= 60 && iActTwoFrames < 90));
            if (iActTwoFrames == 60) {
                atLetGo = at;
                result.fWhileHeld = LevelDistance(atStart, atLetGo);
            }
            if (iActTwoFrames < 95) return false;
            result.fPressedAnew = LevelDistance(atLetGo, at);
            return true;
        });
    EXPECT_TRUE(play.m_bReachedAct);
    return result;
}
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
        if (!SceneManager::GetInstance().IsAnimFinishedByHash(s_uiFade)) return;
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
            app.GetGameManager().GetActLife().RequestEnd();
            return true;
        },
        [&](Halvix_Application& app) {
            ++iFrames;
            watchNotice();
            VnAdventureGameManager& game = app.GetGameManager();
            // The next act's load has begun: its start request has gone out, or act 3 is the act.
            if (!bActThreeLoading && LoadScreenUp(play) &&
                (game.GetAct() == 3 || game.GetActLife().GetStartCountdown() == 0))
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

// W held through act 1's end (as the README's route through the gate has it) and a moment into act 2: nothing moves
// her in act 2 until W is let go and pressed again (she ran on from act 2's start up the camp, in front of both
// guards, with no key pressed in act 2). The pad's left stick held forward through the change is the same.
TEST(ActChangePlayer, AControlHeldThroughTheChangeOfActDoesNothingInTheNextActUntilPressedAnew)
{
    VnTestLogCapture capture;
    const HeldThroughTheChange keys = HoldThroughTheChange([](Halvix_Application&) {},
                                                           [](Halvix_Application& app, bool bHeld) {
                                                               // A key held is one down each frame.
                                                               if (bHeld) PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
                                                           });
    ASSERT_TRUE(keys.bActTwo) << capture.GetText();
    EXPECT_LT(keys.fWhileHeld, 0.05f) << "W held from act 1 walked her";
    EXPECT_GT(keys.fPressedAnew, 0.5f) << "W pressed anew did not walk her";

    std::unique_ptr<VnTestVirtualPad> pPad;
    const HeldThroughTheChange pad = HoldThroughTheChange(
        [&](Halvix_Application&) {
            pPad = std::make_unique<VnTestVirtualPad>();
            EXPECT_TRUE(pPad->IsReady()) << SDL_GetError();
        },
        [&](Halvix_Application&, bool bHeld) {
            if (pPad) pPad->SetAxis(SDL_CONTROLLER_AXIS_LEFTY, bHeld ? SDL_JOYSTICK_AXIS_MIN : 0);
        });
    pPad.reset();
    ASSERT_TRUE(pad.bActTwo) << capture.GetText();
    EXPECT_LT(pad.fWhileHeld, 0.05f) << "the left stick held from act 1 walked her";
    EXPECT_GT(pad.fPressedAnew, 0.5f) << "the left stick pushed anew did not walk her";
}
