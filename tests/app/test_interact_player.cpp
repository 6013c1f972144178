// What a player meets at the things episode 1 asks her to use, through SDL events in a window: the USE prompt
// at act 3's winch post and at the card's stone holds while Tamsin steps up to each and while she stands beside it
// with the camera behind her, and Q there works it; and act 1's panel game opened again after a wrong press shows
// its locked display a while before it flashes its new code (the retry has no intro pop-up to wait behind), so a
// player who pressed Q and looks at the panel sees the code's first flash; Odo's word on the failure goes as it opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorNodes.h"
#include "game/minigames/Halvix_MiniPanel.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnSgWindowNode.h"
#include "script/VnLuaScriptNodes.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vn_test_act;

namespace
{
// The interactable Tamsin's focus is on while the HUD shows the USE prompt, "-" when no prompt shows.
std::string Prompted(Halvix_Application& app)
{
    VnAdventureGame_HudManager* pHud = VnAdventureGame_HudManager::GetInstance();
    auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
    if (!pHud || !pHero || !(pHud->GetHudFlags() & VnAdventureGame_HudManager::HUD_FOCUS_PROMPT)) return "-";
    VnNodeBase* pFocus = pHero->Perception().GetFocusInteractable();
    return pFocus ? pFocus->GetNameOrNoName() : "?";
}

// Frames until the act's script has finished what it runs (a spoken line, a cut-scene).
void UntilScriptIdle(VnTestSceneProgram& program, const char* pcScript)
{
    for (int i = 0; i < 1200; ++i) {
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(program.App(), pcScript));
        if (!pScript || pScript->GetRunState() == VnSgLuaScriptNode::STATE_IDLE) return;
        program.Frames(1);
    }
}
} // namespace

// Each row stands her at a place, facing a way, with the camera put behind her, and reads the prompt a few frames
// later (what a player sees once she stops there). Her capsule is 0.75 m across, so the nearest rows stand her
// about 0.1 m off the thing's face; the reach is 2.5 m from the thing's middle.
TEST(UsePrompt, HoldsWhileSheStepsUpToTheWinchAndTheCardsStoneAndQWorksEach)
{
    struct Row
    {
        float x, z, dx, dz;
        const char* pcWhere;
    };
    struct Thing
    {
        const char* pcThing;
        std::vector<Row> rows;
    };
    const Thing things[] = {
        {"WinchSocket:0",
         {{2.2f, 16.2f, 0.0f, 1.0f, "1.8 m south of the winch's post, facing it"},
          {2.2f, 16.7f, 0.0f, 1.0f, "1.3 m south"},
          {2.2f, 17.1f, 0.0f, 1.0f, "0.9 m south"},
          {2.2f, 17.4f, 0.0f, 1.0f, "at its south face"},
          {1.6f, 17.4f, 0.0f, 1.0f, "off its south-west corner"},
          {1.55f, 18.0f, 0.0f, 1.0f, "beside it, facing the river: the post at her right"}}},
        {"CardSocket:0",
         {{-2.0f, 8.0f, -1.0f, 0.0f, "2 m east of the card's stone, facing it"},
          {-2.8f, 8.0f, -1.0f, 0.0f, "1.2 m east"},
          {-3.25f, 8.0f, -1.0f, 0.0f, "at its east face"},
          {-4.0f, 7.2f, -1.0f, 0.0f, "at its south face, facing west: the stone at her right"}}},
    };
    VnTestLogCapture capture;
    VnTestSceneProgram program(640, 360, "3", 1);
    ASSERT_TRUE(program.StartPlaying(60));
    // The line before the river crossed: its cut-scene is over before she goes to the winch.
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(program.App(), "Act3Script:0"));
    ASSERT_NE(pScript, nullptr);
    ASSERT_TRUE(pScript->CallScriptFunction("ReachBridge", 1));
    UntilScriptIdle(program, "Act3Script:0");
    auto* pHero = VnNodeAs<VnSgActorNode>(Find(program.App(), "Hero:0"));
    ASSERT_NE(pHero, nullptr);
    std::string got, expected, used;
    for (const Thing& thing : things) {
        for (const Row& row : thing.rows) {
            pHero->PlaceAt(Facing(row.x, row.z, row.dx, row.dz));
            for (int i = 0; i < 12; ++i) {
                if (i < 3) program.App().GetGameManager().Camera().Reset(1);
                program.Frames(1);
            }
            got += std::string(row.pcWhere) + ": " + Prompted(program.App()) + "\n";
            expected += std::string(row.pcWhere) + ": " + thing.pcThing + "\n";
        }
        // Q where she stands last.
        PressKey(program.App(), SDL_KEYDOWN, SDL_SCANCODE_Q);
        program.Frames(2);
        PressKey(program.App(), SDL_KEYUP, SDL_SCANCODE_Q);
        program.Frames(10);
        VnAdventureGame_MiniGameManager* pGames = VnAdventureGame_MiniGameManager::GetInstance();
        VnAdventureGame_CollectablesManager* pCards = VnAdventureGame_CollectablesManager::GetInstance();
        used += std::string(thing.pcThing) + ": " +
                (pGames && pGames->GetActiveGame() ? "the circuit game" : "no game") + ", " +
                (pCards && pCards->GetCard(3, 0).m_uiCollected ? "the card taken" : "no card") + "\n";
        if (pGames) pGames->Reset();
        VnAdventureGame_Overlays& popups = VnAdventureGame_OverlayManager::GetInstance()->GetOverlays();
        for (int i = 0; i < 120 && popups.IsGenericOpen(); ++i) {
            if (!popups.m_bGenericClosing) popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2);
            program.Frames(1);
        }
    }
    EXPECT_EQ(got, expected) << capture.GetText();
    EXPECT_EQ(used, "WinchSocket:0: the circuit game, no card\nCardSocket:0: no game, the card taken\n");
}

// Q pressed for two frames.
static void PressQ(VnTestSceneProgram& program)
{
    PressKey(program.App(), SDL_KEYDOWN, SDL_SCANCODE_Q);
    SteadyClock::Frame(program);
    SteadyClock::Frame(program);
    PressKey(program.App(), SDL_KEYUP, SDL_SCANCODE_Q);
}
// The pop-up's title once it is up, then OK.
static std::string AnswerThePopUp(VnTestSceneProgram& program, VnAdventureGame_Overlays& popups)
{
    for (int i = 0; i < 300 && !popups.IsGenericOpen(); ++i) SteadyClock::Frame(program);
    const std::string title = popups.IsGenericOpen() ? ShownText("POPUP\\HEADER_GENERIC") : "(none)";
    for (int i = 0; i < 300 && popups.IsGenericOpen(); ++i) {
        if (!popups.m_bGenericClosing) popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2);
        SteadyClock::Frame(program);
    }
    return title;
}
// A key held for a frame, then ten frames.
static void TapKey(VnTestSceneProgram& program, SDL_Scancode eKey)
{
    PressKey(program.App(), SDL_KEYDOWN, eKey);
    SteadyClock::Frame(program);
    PressKey(program.App(), SDL_KEYUP, eKey);
    for (int i = 0; i < 10; ++i) SteadyClock::Frame(program);
}
// The panel's pixels (x 210 to 419) in rows uiTop to uiBottom - 1 that are the display's light blue (bAccent) or
// light in every channel.
static int PanelPixels(VnTestImage& image, uint32_t uiTop, uint32_t uiBottom, bool bAccent)
{
    int n = 0;
    for (uint32_t y = uiTop; y < uiBottom; ++y)
        for (uint32_t x = 210; x < 420; ++x) {
            const uint8_t* p = image.At(x, y);
            n += bAccent ? (p[2] > 200 && p[1] > 160 ? 1 : 0) : (std::min({p[0], p[1], p[2]}) > 110 ? 1 : 0);
        }
    return n;
}
// Once the code has flashed whole, its first digit pressed: the display shows it.
static void PressTheFirstDigitOnceFlashed(VnTestSceneProgram& program, Halvix_MiniPanel& panel)
{
    for (int i = 0; i < 900 && panel.m_uiPanelState != 1; ++i) SteadyClock::Frame(program);
    panel.OnButton(panel.m_Code[0]);
    SteadyClock::Frame(program);
    EXPECT_EQ(ShownText("MINIGAME_POSPANEL\\STRING"), std::to_string(panel.m_Code[0] + 1));
    EXPECT_TRUE(IsDrawn("MINIGAME_POSPANEL\\STRING"));
}
// Frames until the second digit's flash (at most 120): the frames the first digit's button was drawn fully lit
// (green 150 or more), and the frame the second flash came in.
static void WatchTheFirstFlash(VnTestSceneProgram& program, Halvix_MiniPanel& panel, const std::string& button,
                               int& iLit, int& iSecondFlash)
{
    for (int i = 0; i < 120 && iSecondFlash < 0; ++i) {
        const CObjectEntry* pButton = ToolFindObjectByHash(TolvarHash(button.c_str()));
        iLit += pButton && pButton->m_state.aucColour[1] >= 150 ? 1 : 0;
        SteadyClock::Frame(program);
        if (panel.m_uiNumShown > 1) iSecondFlash = i + 1;
    }
}

// Act 1's panel, as the player meets it at the gate's post with the handle: Q, the intro pop-up (the rule) and
// OK; a wrong button chosen with the arrows and pressed with Space once the code has flashed fails it (the Failed
// pop-up, OK: the panel closes); Q again opens it with no intro (the retry's), and its display shows LOCKED for 1.8 s
// (54 frames of 1/30 s) before the new code's first flash, then lights each digit's button for about half a second. It
// flashed 0.27 s after the panel came up, each digit lit a quarter of a second, so a player still looking at where the
// failure pop-up had been missed the first digit, and with it the code.
TEST(PanelRetry, OpenedAgainAfterAWrongPressThePanelShowsLockedBeforeItsFirstFlash)
{
    SteadyClock clock;
    VnTestLogCapture capture;
    VnTestSceneProgram program(640, 360, "1", 1);
    program.m_bWithFrontEnd = true;
    // The one picture, of the panel waiting, is read 30 frames after it started running: those draw the scene.
    program.m_bDrawScene = false;
    ASSERT_TRUE(program.Start());
    for (int i = 0; i < 60; ++i) SteadyClock::Frame(program);
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(program.App(), "Act1Script:0"));
    auto* pHero = VnNodeAs<VnSgActorNode>(Find(program.App(), "Hero:0"));
    ASSERT_TRUE(pScript && pHero);
    SetScriptGlobal(*pScript, "HandleTaken", 1);
    // 1.2 m south of the panel's post, facing it.
    pHero->PlaceAt(Facing(2.2f, 14.2f, 0.0f, 1.0f));
    for (int i = 0; i < 12; ++i) {
        if (i < 3) program.App().GetGameManager().Camera().Reset(1);
        SteadyClock::Frame(program);
    }
    VnAdventureGame_MiniGameManager* pGames = VnAdventureGame_MiniGameManager::GetInstance();
    VnAdventureGame_Overlays& popups = VnAdventureGame_OverlayManager::GetInstance()->GetOverlays();
    ASSERT_NE(pGames, nullptr);
    PressQ(program);
    EXPECT_EQ(AnswerThePopUp(program, popups), "Open the gate's panel");
    auto* pPanel = dynamic_cast<Halvix_MiniPanel*>(pGames->GetActiveGame());
    ASSERT_NE(pPanel, nullptr) << capture.GetText();
    // The code flashed whole: the panel takes presses.
    for (int i = 0; i < 900 && pPanel->m_uiPanelState != 1; ++i) SteadyClock::Frame(program);
    ASSERT_EQ(pPanel->m_uiPanelState, 1);
    // A button other than the code's first chosen with the arrows (down picks button 1, right steps to 2) and
    // pressed with Space, each key held for a frame (Enter is the collections key: it opens that screen over the game).
    TapKey(program, SDL_SCANCODE_DOWN);
    if (pPanel->m_Code[0] == 0) TapKey(program, SDL_SCANCODE_RIGHT);
    TapKey(program, SDL_SCANCODE_SPACE);
    EXPECT_EQ(pPanel->GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(AnswerThePopUp(program, popups), "Failed");
    for (int i = 0; i < 300 && pGames->GetActiveGame(); ++i) SteadyClock::Frame(program);
    ASSERT_EQ(pGames->GetActiveGame(), nullptr);
    // Odo's word on the failure is shown as the act resumes.
    VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
    ASSERT_NE(pNarrative, nullptr);
    for (int i = 0; i < 60 && !pNarrative->GetDisplay().IsTextShown(); ++i) SteadyClock::Frame(program);
    EXPECT_TRUE(pNarrative->GetDisplay().IsTextShown());

    // Q again: the panel comes up at once (its intro was shown), its display shows LOCKED and holds; the
    // first flash comes 1.8 s (54 frames) after the panel started running: its display's 108 steps at the
    // screens' 60 a second, and up to three frames more for the order of the updates. It came 8 frames after.
    PressKey(program.App(), SDL_KEYDOWN, SDL_SCANCODE_Q);
    int iRunning = -1, iFirstFlash = -1;
    bool bPopup = false, bLineUnderPanel = true;
    std::string waiting;
    VnTestImage locked; // the window while the display reads LOCKED
    for (int i = 0; i < 600 && iFirstFlash < 0; ++i) {
        SteadyClock::Frame(program);
        if (i == 1) PressKey(program.App(), SDL_KEYUP, SDL_SCANCODE_Q);
        bPopup = bPopup || popups.IsGenericOpen();
        if (pGames->GetActiveGame() != pPanel) continue;
        if (iRunning < 0 && pPanel->GetPhase() == MINIGAME_PHASE_RUNNING) {
            iRunning = i;
            program.DrawScene(true);
        }
        // Start emptied the code; the new one's first digit is shown as it is drawn.
        if (iRunning >= 0 && !pPanel->m_Code.empty() && pPanel->m_uiNumShown > 0) iFirstFlash = i;
        if (iRunning >= 0 && i == iRunning + 30) {
            waiting = ShownText("MINIGAME_POSPANEL\\STRING");
            bLineUnderPanel = pNarrative->GetDisplay().IsTextShown();
            locked = program.ReadBack();
            program.DrawScene(false);
        }
    }
    // The first digit's button is drawn fully lit (its green at 150, dark 92) in 15 frames, 0.5 s: its steps 12 to
    // 40, two a frame (it was 8 frames, steps 6 to 20, a blink a player looking a moment away missed); the next
    // digit's flash starts 36 frames, 1.2 s, after the first's.
    const std::string button = "MINIGAME_POSPANEL\\BTN0" + std::to_string(pPanel->m_Code[0] + 1);
    int iLit = 0, iSecondFlash = -1;
    WatchTheFirstFlash(program, *pPanel, button, iLit, iSecondFlash);
    EXPECT_EQ(iLit, 15);
    EXPECT_GE(iSecondFlash, 36);
    EXPECT_LE(iSecondFlash, 38);
    EXPECT_FALSE(bPopup);
    ASSERT_GE(iRunning, 0);
    ASSERT_GE(iFirstFlash, 0);
    EXPECT_GE(iFirstFlash - iRunning, 54);
    EXPECT_LE(iFirstFlash - iRunning, 57);
    // A second into the wait the display reads LOCKED, and Odo's line has gone with the new try (it stood still
    // under the paused act's panel, and under the next try's Done pop-up).
    EXPECT_EQ(waiting, "LOCKED");
    EXPECT_FALSE(bLineUnderPanel);
    // LOCKED is drawn once: in the display's light blue (120, 220, 255) at the panel's top (y 62 to 90 of the 640 x 360
    // window, the panel x 205 to 425), and nothing light (every channel above 110) along the panel's bottom edge (y 276
    // to 299), where a second LOCKED stood in grey (150, 160, 180), cut off by the frame.
    ASSERT_EQ(locked.m_uiWidth, 640u);
    EXPECT_GT(PanelPixels(locked, 62, 90, true), 40);
    EXPECT_EQ(PanelPixels(locked, 276, 300, false), 0);
    // The code flashed whole, its first digit pressed: the display shows it (the new code put the display back to
    // its first frame, which was clear: nothing typed showed).
    PressTheFirstDigitOnceFlashed(program, *pPanel);
    pGames->Reset();
}

// Act 1 as the README walks it: the handle taken at the crate, the view turned until the panel's post is ahead, W held
// straight there until she comes no nearer (she slides along the post's south face past its corner), then let go.
// From the first touch on, and where she stands, the USE prompt shows for the post. (Past the post's corner it went:
// the post then lay beside her as the camera looked, and a step back was needed.)
TEST(UsePrompt, WalkingStraightFromTheCrateIntoThePanelsPostShowsItsPrompt)
{
    SteadyClock clock;
    VnTestLogCapture capture;
    VnTestSceneProgram program(640, 360, "1", 1);
    ASSERT_TRUE(program.StartPlaying(60));
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(program.App(), "Act1Script:0"));
    ASSERT_NE(pScript, nullptr);
    SetScriptGlobal(*pScript, "HandleTaken", 1);
    const VnVector4 post = Place(program.App(), "GatePanel:0");
    VnTestWalkUp walk;
    // Where she stands once the handle is taken (1.2 m east of the crate), turned to the post 12 m away.
    const float dx = post.x + 5.3f, dz = post.z - 6.0f, d = std::sqrt(dx * dx + dz * dz);
    walk.Begin(program.App(), Facing(-5.3f, 6.0f, dx / d, dz / d), post, 0.2f, 600);
    walk.EndWhenHeldFor(20);
    // Each frame within a metre of the post: where she is and the prompt.
    std::string seen, missed;
    auto look = [&] {
        const VnVector4 at = Place(program.App(), "HeroBody:0");
        const float fLeft = LevelDistance(at, post);
        if (fLeft >= 1.0f) return;
        char ac[64];
        std::snprintf(ac, sizeof(ac), "%.2f %.2f: %s\n", at.x, at.z, Prompted(program.App()).c_str());
        seen += ac;
        if (Prompted(program.App()) != "PanelSocket:0") missed += ac;
    };
    walk.Run(
        program.App(), [&] { SteadyClock::Frame(program); }, VnTestWalkUp::LOOK_THEN_STEP, look);
    // W let go once she came no nearer: she stands where the slide took her.
    for (int i = 0; i < 15; ++i) {
        SteadyClock::Frame(program);
        look();
    }
    const VnVector4 at = Place(program.App(), "HeroBody:0");
    // Round the post's south-east corner (its east face at x 2.35) and on along the wall's face, the post at her left
    // and the camera behind her to the south-west: beside the post, within a metre of its middle.
    EXPECT_GT(at.x, 2.6f) << seen;
    EXPECT_LT(LevelDistance(at, post), 1.0f) << seen;
    // From the first touch on the prompt showed.
    EXPECT_EQ(missed, "") << seen;
    EXPECT_EQ(Prompted(program.App()), "PanelSocket:0") << seen;
}
