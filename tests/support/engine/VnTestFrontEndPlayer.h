// The front end's player for the tests: the program's own start-up, headless on Mesa, at 1280 x 720 (or a run's
// size), with its front end installed and a person's keys and clicks going in as SDL events; a script of actions,
// each waiting for what is on screen; the common conditions and deeds of those actions.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/ToolRenderer.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnTypeRecord.h"
#include "game/rules/PlayerProfile.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_MainMenu.h"
#include "game/ui/menus/Halvix_ProfileScreen.h"
#include "game/ui/menus/Halvix_SplashScreen.h"
#include "game/ui/menus/VnFrontEnd.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnScreenshots.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestBackBuffer.h"
#include "tests/support/engine/VnTestCleanScreens.h"
#include "tests/support/engine/VnTestClockCounter.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestLinkedData.h"
#include "tests/support/engine/VnTestProgramStart.h"
#include "tests/support/engine/VnTestSdlPlayer.h"
#include "tests/support/engine/VnTestUserHome.h"

namespace vn_test_front_end
{
// The screens animate by the game's clock (the UI runs 60 steps of it a second
// whatever the frame rate). The walks run that clock four times as fast, so that
// they pass in fewer frames: they wait on what is on screen or on the UI's own
// time, never on frame counts.
inline constexpr float kWalkTimeScale = 4.0f;
// The walk takes some seconds (the pause menu's, about 40 with eight cores
// loaded to 40); past this the test gives up. It only bounds a walk that hangs:
// at a load of 63 that walk was still going, at its 27th step, after 90 s.
inline constexpr double kWalkSeconds = 300.0;
// The walks' clock moves 4 ms a frame (16 ms of the game's at the walk's scale,
// just under one step of the UI), whatever the machine's load: their pictures
// show the screens after the same steps run after run. By the machine's clock a
// loaded machine's frame of 30 ms ran up to six steps of the UI at once, and the
// load screen's looping mark stood elsewhere when the fade under it ended. The
// Audio thread reads the counter through the clock while the frames move it.
inline std::atomic<uint64_t> g_uiWalkCounter{0};
inline uint64_t WalkCounter() { return g_uiWalkCounter.load(std::memory_order_relaxed); }
inline uint64_t WalkFrequency() { return 1000000; }
inline constexpr uint64_t kWalkFrameMicroseconds = 4000;
inline bool WithinWalkTime(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kWalkSeconds;
}

inline constexpr uint32_t kPlayerWidth = 1280;
inline constexpr uint32_t kPlayerHeight = 720;

struct PlayerFrame
{
    Halvix_Application& app;
    VnFrontEnd& fe;
    VnTestPlayer& player;
    int iFrame;
    // The UI's steps so far (60 a second of the game's clock): the time its animations have had.
    uint32_t uiUiSteps;
    // Set by the step: the picture of the next frame drawn is kept under this name.
    std::string shot;
};

// What a player's run ended with.
struct PlayerRun
{
    // Set before the run: check the frames drawn while the front end changes screens (see RunPlayer).
    bool bCheckChanges = false;
    // Set before the run: the frames draw the scene's meshes, as a run that keeps a picture or checks the frames
    // between screens needs; the others leave them out (VnTestSceneLeftUndrawn), and a picture read so fails.
    bool bDrawScene = false;
    // The window's size (the display settings must name the same).
    uint32_t uiWidth = kPlayerWidth;
    uint32_t uiHeight = kPlayerHeight;
    bool bQuitRequested = false;
    bool bStartFailed = false;
    std::map<std::string, VnTestImage> shots;
    // Frames drawn between two screens that were nothing but the window's clear colour.
    int iClearFrames = 0;
    int iFramesChecked = 0;
};

inline VnAdventureGame_MenuBase* CurrentMenu(VnFrontEnd& fe) { return fe.GetMenus().GetCurrentMenu(); }
inline bool MenuRunning(VnFrontEnd& fe, int iMenu)
{
    VnAdventureGame_MenuBase* p = CurrentMenu(fe);
    return p && p->m_iMenuIndex == iMenu && p->GetState() == MENU_RUNNING;
}
inline bool Finished(const char* pcElement)
{
    return SceneManager::GetInstance().IsAnimFinishedByHash(TolvarHash(pcElement)) != 0;
}

// One frame of a walk: the walks' clock moved on a frame, the program's frame and its window's events. False when
// the program ends.
inline bool WalkFrame(Halvix_Application& application)
{
    g_uiWalkCounter.fetch_add(kWalkFrameMicroseconds, std::memory_order_relaxed);
    if (!application.Tick()) return false;
    application.PumpMessages();
    return true;
}
// The back buffer as drawn, read into image (left as it was when it cannot be read).
inline bool ReadBackBuffer(uint32_t uiWidth, uint32_t uiHeight, VnTestImage& image)
{
    VnTestBackBuffer texture(uiWidth, uiHeight);
    VnScreenshots screenshots;
    if (screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0) != 1) return false;
    image = texture.m_image;
    return true;
}

// True when every sampled pixel is the default window's clear colour (nothing was drawn over it).
inline bool IsClearColourOnly(const VnTestImage& image)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    const VnSgWindowNode* pDefault = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    if (!pDefault) return false;
    const float* pf = pDefault->GetClearColour();
    const int aiClear[3] = {static_cast<int>(pf[0] * 255.0f + 0.5f), static_cast<int>(pf[1] * 255.0f + 0.5f),
                            static_cast<int>(pf[2] * 255.0f + 0.5f)};
    VnTestImage& rImage = const_cast<VnTestImage&>(image);
    for (uint32_t y = 0; y < image.m_uiHeight; y += 8)
        for (uint32_t x = 0; x < image.m_uiWidth; x += 8) {
            const uint8_t* p = rImage.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(static_cast<int>(p[c]) - aiClear[c]) > 2) return false;
        }
    return true;
}

// Runs the program at 1280 x 720 (or the run's size) from the data folder; before each frame the step
// plays the player's part (false ends the run). Frames drawn while the front
// end changes screens (bCheckChanges: from the splash's second half to the
// main menu) are checked for the bare clear colour.
inline void RunPlayer(const std::string& dataFolder, const std::function<bool(PlayerFrame&)>& step, PlayerRun& run,
                      const std::string& extraSwitches = std::string())
{
    TolvarToolRenderer().SetScreenMatrix(VnMatrix44::MakeIdentity());
    // Each run starts as a new process of the game does: the screens' shared state (the pop-ups counted open, the
    // mouse mode, the last input) is not what the run before it in this test process left. The menus a run ended
    // at stayed counted open, and the next run's act showed the pointer over its scene.
    const VnTestCleanScreens clean;
    // On the walks' counter, as they are: by the machine's clock an idle fast machine ran fewer UI steps a frame
    // than a loaded one, and a picture kept after a number of frames showed the screen at another moment.
    const VnTestClockCounter clock(&WalkCounter, &WalkFrequency);
    {
        VnTestProgramStart program(VnTestProgramStart::WITH_FRONT_END);
        Halvix_Application& application = program.App();
        ASSERT_EQ(program.StartUp(dataFolder, VnTestWindowSwitches(run.uiWidth, run.uiHeight) + extraSwitches), 1);
        const VnTestSceneLeftUndrawn undrawn(!run.bDrawScene);
        VnTestPlayer player(application.GetHWnd()->GetSdlWindow());
        PlayerFrame frame{application, *program.FrontEnd(), player, 0, 0, {}};
        bool bSplashLeaving = false, bMainMenuSeen = false;
        VnClockManager::GetInstance()->SetTimeScale(kWalkTimeScale);
        const auto start = std::chrono::steady_clock::now();
        for (; WithinWalkTime(start); ++frame.iFrame) {
            if (!step(frame)) break;
            const std::string shot = frame.shot;
            frame.shot.clear();
            if (!WalkFrame(application)) break;
            if (const VnTolvarToolNode* pUi = VnTolvarToolNode::GetInstance()) frame.uiUiSteps = pUi->GetStepCount();
            VnAdventureGame_MenuBase* pMenu = CurrentMenu(frame.fe);
            if (pMenu && pMenu->m_iMenuIndex == VnAdventureGame_MenuManager::MENU_SPLASH &&
                static_cast<Halvix_SplashScreen*>(pMenu)->m_bSecondHalf)
                bSplashLeaving = true;
            if (MenuRunning(frame.fe, VnAdventureGame_MenuManager::MENU_MAIN)) bMainMenuSeen = true;
            const bool bCheck = run.bCheckChanges && bSplashLeaving && !bMainMenuSeen;
            if (!shot.empty() || bCheck) {
                VnTestImage image;
                if (ReadBackBuffer(run.uiWidth, run.uiHeight, image)) {
                    if (bCheck) {
                        ++run.iFramesChecked;
                        if (IsClearColourOnly(image)) ++run.iClearFrames;
                    }
                    if (!shot.empty()) run.shots[shot] = std::move(image);
                }
            }
            if (application.GetState() == VN_APP_QUIT_REQUESTED) {
                run.bQuitRequested = true;
                break;
            }
        }
        run.bStartFailed = application.HasStartFailed();
        program.Shutdown();
    }
}

// The profile screen with its page shown and still (the panels and the menu background in).
inline bool ProfilePageReady(VnFrontEnd& fe, int iPage)
{
    if (!MenuRunning(fe, VnAdventureGame_MenuManager::MENU_PROFILES)) return false;
    auto* p = static_cast<Halvix_ProfileScreen*>(CurrentMenu(fe));
    if (p->m_iPage != iPage || p->m_bSelectMoving || p->m_bNameMoving || p->m_bQuestionMoving) return false;
    const bool bShown = iPage == Halvix_ProfileScreen::PAGE_SELECT ? p->m_bSelectShown
                        : iPage == Halvix_ProfileScreen::PAGE_NAME ? p->m_bNameShown
                                                                   : p->m_bQuestionShown;
    return bShown && Finished("LOGO\\LOGO_ANIM");
}
inline bool PopupOpen()
{
    VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance();
    return p && p->GetOverlays().IsGenericOpen();
}
inline bool MainMenuReady(VnFrontEnd& fe)
{
    // A pop-up that is still animating out takes the input of its frames.
    return MenuRunning(fe, VnAdventureGame_MenuManager::MENU_MAIN) &&
           static_cast<Halvix_MainMenu*>(CurrentMenu(fe))->IsReady() && !PopupOpen() &&
           Finished("POPUP\\POPUP_GENERIC");
}
// The name of the profile the game plays with ("" when none is chosen or it has no name).
inline std::string CurrentProfileName(Halvix_Application& application)
{
    VnAdventureGameManager& game = application.GetGameManager();
    const int iCurrent = game.GetProfiles().GetCurrentIndex();
    if (iCurrent < 0) return "";
    const ProfileEntry* p = game.GetProfiles().Get(iCurrent).FindEntry("Name", false);
    return p ? p->m_value.GetCStr() : "";
}
inline bool PopupIn() { return PopupOpen() && Finished("POPUP\\POPUP_GENERIC"); }

// A step-by-step script: each action waits for its condition, then runs in a frame of its own; two frames pass
// between actions, as between a person's.
class PlayerScript
{
public:
    struct Action
    {
        std::function<bool(PlayerFrame&)> ready;
        std::function<void(PlayerFrame&)> act;
    };
    explicit PlayerScript(std::vector<Action> actions) : m_actions(std::move(actions)) {}
    // The last action ends the program (a YES to quitting): the run goes on until the program ends, which stops
    // it. Otherwise the run ends with the last action.
    void EndsTheProgram() { m_bEndsTheProgram = true; }
    // False once every action has run (and, where the program is to end, the UI has had kQuitSteps since).
    bool operator()(PlayerFrame& frame)
    {
        if (m_uiNext >= m_actions.size()) return m_bEndsTheProgram && frame.uiUiSteps - m_uiStepsAtLast < kQuitSteps;
        if (frame.iFrame < m_iNotBefore || !m_actions[m_uiNext].ready(frame)) return true;
        m_actions[m_uiNext++].act(frame);
        m_iNotBefore = frame.iFrame + 3;
        m_uiStepsAtLast = frame.uiUiSteps;
        return true;
    }
    size_t Done() const { return m_uiNext; }

private:
    // Ten seconds of the UI's time: a pop-up's answer plays out in well under one.
    static constexpr uint32_t kQuitSteps = 600;
    std::vector<Action> m_actions;
    size_t m_uiNext = 0;
    int m_iNotBefore = 0;
    bool m_bEndsTheProgram = false;
    uint32_t m_uiStepsAtLast = 0;
};

inline bool Always(PlayerFrame&) { return true; }

// The common conditions and deeds of a walk's actions.
inline bool MainMenuUp(PlayerFrame& f) { return MainMenuReady(f.fe); }
inline bool PopupUp(PlayerFrame&) { return PopupIn(); }
inline std::function<bool(PlayerFrame&)> ProfilePageUp(int iPage)
{
    return [iPage](PlayerFrame& f) { return ProfilePageReady(f.fe, iPage); };
}
// The profile screen, the current menu.
inline Halvix_ProfileScreen* ProfileScreen(PlayerFrame& f)
{
    return static_cast<Halvix_ProfileScreen*>(CurrentMenu(f.fe));
}
// The pointer to a point of the window; a click where it stands; a key tapped (with Shift where asked).
inline std::function<void(PlayerFrame&)> MoveTo(int iX, int iY)
{
    return [iX, iY](PlayerFrame& f) { f.player.MoveTo(iX, iY); };
}
inline std::function<void(PlayerFrame&)> Click()
{
    return [](PlayerFrame& f) { f.player.Click(); };
}
inline std::function<void(PlayerFrame&)> Tap(SDL_Scancode eKey, bool bShift = false)
{
    return [eKey, bShift](PlayerFrame& f) { f.player.Tap(eKey, bShift); };
}

// The pause screen's menu.
inline VnAdventureGame_PauseMenu& PauseMenu(PlayerFrame& f) { return f.fe.GetPause().GetMenu(); }
// The pause menu is open and has come to rest.
inline bool PauseMenuUp(PlayerFrame& f) { return PauseMenu(f).IsMenuOpen() && !PauseMenu(f).m_bInTransition; }
// The prototype act has started and no menu is over it.
inline bool InPrototypeAct(PlayerFrame& f)
{
    return f.app.IsStartDone() && f.app.GetGameManager().GetEpisode() == 0 && f.fe.GetCurrentMenuIndex() == 0;
}

// The name page of a first start: "Ria" and Enter.
inline std::vector<PlayerScript::Action> NewProfileRia()
{
    using P = Halvix_ProfileScreen;
    return {{ProfilePageUp(P::PAGE_NAME), Tap(SDL_SCANCODE_R, true)},
            {Always, Tap(SDL_SCANCODE_I)},
            {Always, Tap(SDL_SCANCODE_A)},
            {Always, Tap(SDL_SCANCODE_RETURN)}};
}
} // namespace vn_test_front_end

// A player's run from a new user's home whose display settings name the player's window.
class FrontEndPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("VN_HEADLESS", "1", 1);
        ASSERT_TRUE(m_home.WriteDisplaySettings(vn_test_front_end::kPlayerWidth, vn_test_front_end::kPlayerHeight));
    }
    // A profile "Ria" kept from an earlier run: the profiles' folder.
    std::string KeepRiasProfile()
    {
        const std::string profiles = m_home.GameFolder() + "Profiles/";
        std::filesystem::create_directories(profiles + "Ria_Profile");
        std::ofstream(profiles + "Ria_Profile/Ria_Profile.xml")
            << "<Corvane_Profile><Name><Type>STRING</Type><Value>Ria</Value></Name></Corvane_Profile>";
        return profiles;
    }
    VnTestUserHome m_home;
    VnTestLinkedData data;
};
