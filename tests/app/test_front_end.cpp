// The front end end to end: the program's own start-up, headless on Mesa,
// with its front end installed and a scripted player whose keys and clicks
// go in as SDL events, the way a person's do:
// the splash screen, the profile screen's name page (typing a new name and
// Enter), the main menu (a click on the first tile that can be played), the
// episode menu, which starts the first act of a new profile at once (and stays
// up for a profile with progress), and the load screen that loads the act. Each screen is checked by its state as the
// walk passes it. Without the front end's workspace the program says so and
// ends instead of waiting at the splash screen. Every walk goes through the
// path a person's keys and clicks take: SDL events into the input devices,
// each key a tap shorter than a frame.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/ToolRenderer.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/log/VnLog.h"
#include "core/object/VnTypeRecord.h"
#include "game/actors/VnActorNodes.h"
#include "game/ui/menus/Halvix_AudioScreen.h"
#include "game/ui/menus/Halvix_DisplayScreen.h"
#include "game/ui/menus/Halvix_EpisodeMenu.h"
#include "game/ui/menus/Halvix_MainMenu.h"
#include "game/ui/menus/Halvix_OptionScreen.h"
#include "game/ui/menus/Halvix_ProfileScreen.h"
#include "game/ui/menus/Halvix_SplashScreen.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/menus/VnFrontEnd.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnScreenshots.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestBackBuffer.h"
#include "tests/support/engine/VnTestCleanScreens.h"
#include "tests/support/engine/VnTestClockCounter.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestFrontEndPlayer.h"
#include "tests/support/engine/VnTestFrontEndWalk.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestLinkedData.h"
#include "tests/support/engine/VnTestSdlPlayer.h"
#include "tests/support/engine/VnTestShots.h"
#include "tests/support/engine/VnTestShownText.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vn_test_front_end;

namespace
{
// SDL puts its interrupt handler in place only where SIGINT is at its default, and only when video first starts in
// the process (video then stays up until the process ends). A run in a script's background starts with SIGINT
// ignored: it is put at its default before any walk starts SDL, so that the interrupt test finds the program's
// handler whichever walk ran first.
[[maybe_unused]] const bool g_bInterruptAtDefault = [] {
    struct sigaction now = {};
    if (sigaction(SIGINT, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) {
        struct sigaction atDefault = {};
        atDefault.sa_handler = SIG_DFL;
        sigaction(SIGINT, &atDefault, nullptr);
    }
    return true;
}();

constexpr uint32_t kWalkWidth = 640;
constexpr uint32_t kWalkHeight = 360;
// The front end's pictures (VnTestShots.h). They come out the same run after run but for the profile's name page,
// whose caret blinks by the game's clock (28 pixels).
constexpr VnTestShot kShotAllowances[] = {
    {"front_end_splash", 0},
    {"front_end_profile", 28},
    {"front_end_main_menu", 0},
    {"front_end_episode_menu", 0},
    {"front_end_load_screen", 0},
    {"front_end_profile_quit", 0},
    {"front_end_main_menu_quit", 0},
    {"options_display", 0},
    {"options_audio", 0},
    {"pause_menu", 0},
    {"decision", 0},
};

// Compares the picture with tests/app/<name>.png within its allowance (kShotAllowances).
void CheckReference(const std::string& name, const VnTestImage& got) { VnTestCheckShot(kShotAllowances, name, got); }

class FrontEndWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("VN_HEADLESS", "1", 1);
        ASSERT_TRUE(m_home.WriteDisplaySettings(kWalkWidth, kWalkHeight));
    }
    VnTestUserHome m_home;
    VnTestLinkedData data;
};
// What a walk ended with.
struct WalkResult
{
    bool bReachedAct = false;
    int iEpisode = -1, iAct = -1, iProfiles = -1, iCurrentProfile = -2;
    std::string profileName;
    bool bSoundBankLoaded = false;
};

// Runs the program from the data folder with the scripted player until the act is in (or the time is up).
void RunWalk(const std::string& dataFolder, VnTestWalkLog& log, std::map<std::string, VnTestImage>& shots,
             WalkResult& result)
{
    // The UI renderer is one object for the process and folds each start-up's
    // screen shape into its matrix: earlier programs of this test process must not bend the screens.
    TolvarToolRenderer().SetScreenMatrix(VnMatrix44::MakeIdentity());
    // Each walk starts as a new process of the game does, with the screens' shared state clean.
    const VnTestCleanScreens clean;
    const VnTestClockCounter clock(&WalkCounter, &WalkFrequency);
    VnRegisterAllTypes();
    {
        Halvix_Application application;
        VnInstallSeams(application);
        std::unique_ptr<VnFrontEnd> pFrontEnd = VnInstallFrontEnd(application);
        VnTestWalkScript script(*pFrontEnd, log);
        application.SetBaseFolder(dataFolder.c_str());
        application.SetCheckSeams(true);
        const std::string commandLine =
            "-resx " + std::to_string(kWalkWidth) + " -resy " + std::to_string(kWalkHeight) + " -fullscreen false";
        ASSERT_EQ(application.StartUp(nullptr, commandLine.c_str()), 1);
        // The program as it runs: every seam whose provider is built has it installed.
        std::string problems;
        for (const std::string& problem : VnCheckSeams()) problems += problem + "\n";
        EXPECT_EQ(problems, "");
        EXPECT_FALSE(application.HasStartFailed());
        // The script's keys and clicks reach the program as a person's would: SDL events into the input devices.
        VnTestWalkPlayer player(application.GetHWnd()->GetSdlWindow(), kWalkWidth, kWalkHeight);
        VnClockManager::GetInstance()->SetTimeScale(kWalkTimeScale);
        const auto start = std::chrono::steady_clock::now();
        for (int iFrame = 0; WithinWalkTime(start); ++iFrame) {
            VnScreenInput input;
            script(iFrame, input);
            player.Play(input);
            g_uiWalkCounter.fetch_add(kWalkFrameMicroseconds, std::memory_order_relaxed);
            if (!application.Tick()) break;
            application.PumpMessages();
            if (!log.shot.empty()) {
                VnTestBackBuffer texture(kWalkWidth, kWalkHeight);
                VnScreenshots screenshots;
                if (screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0) == 1)
                    shots[log.shot] = texture.m_image;
                log.shot.clear();
            }
            const bool bLoadScreenDone = !log.bShootLoadScreen || shots.count("front_end_load_screen");
            if (log.bLoadScreenOpened && bLoadScreenDone && application.GetEpisode() == 1 &&
                application.GetStartWorkspace() && application.IsStartDone()) {
                result.bReachedAct = true;
                break;
            }
        }
        result.iEpisode = application.GetEpisode();
        result.iAct = application.GetAct();
        VnAdventureGameManager& game = application.GetGameManager();
        result.iProfiles = game.GetProfiles().GetCount();
        result.iCurrentProfile = game.GetProfiles().GetCurrentIndex();
        result.bSoundBankLoaded = game.GetSoundBank().PollLoaded() != 0;
        if (result.iCurrentProfile >= 0) {
            if (const ProfileEntry* p = game.GetProfiles().Get(result.iCurrentProfile).FindEntry("Name", false))
                result.profileName = p->m_value.GetCStr();
        }
        application.Shutdown();
        pFrontEnd.reset();
    }
    VnTypeRecord::DestroyAll();
}
} // namespace

TEST_F(FrontEndWalk, FromTheSplashScreenToTheFirstActOfANewProfile)
{
    const std::string root = VN_TEST_RUN_TREE;
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    ASSERT_TRUE(std::ifstream(root + "/Data/Common/TolvarTool/ProfileMenu/ProfileMenu.dat").good())
        << "the build writes the front end's packages into its run tree (target vn_demo_ui_packages)";
    VnTestWalkLog log;
    std::map<std::string, VnTestImage> shots;
    WalkResult result;
    RunWalk(data.Path(), log, shots, result);
    const bool bReachedAct = result.bReachedAct;
    const int iEpisode = result.iEpisode, iAct = result.iAct, iProfiles = result.iProfiles,
              iCurrentProfile = result.iCurrentProfile;
    const std::string profileName = result.profileName;
    // The splash screen's pause loaded the game's sound bank for the menus' music and sounds.
    EXPECT_TRUE(result.bSoundBankLoaded);

    EXPECT_TRUE(log.bSplashRan);
    // A first start has no profiles: the name page opens at once.
    EXPECT_TRUE(log.bNamePageOpened);
    EXPECT_EQ(log.iProfilesAtNamePage, 0);
    // "PLAYER NAME" is replaced by the first key; shift gave the capital.
    EXPECT_EQ(log.typedBeforeEnter, "Ria");
    EXPECT_EQ(iProfiles, 1);
    EXPECT_EQ(iCurrentProfile, 0);
    EXPECT_EQ(profileName, "Ria");
    // Episode 1 is installed (tile 1 of the tile table); nothing is released
    // without a publisher host, so the others are coming soon.
    EXPECT_TRUE(log.bMainMenuRan);
    EXPECT_EQ(log.aiTileStates[0], Halvix_MainMenu::TILE_COMING_SOON);
    EXPECT_EQ(log.aiTileStates[1], Halvix_MainMenu::TILE_PLAY);
    EXPECT_EQ(log.aiTileStates[2], Halvix_MainMenu::TILE_COMING_SOON);
    EXPECT_EQ(log.aiTileStates[3], Halvix_MainMenu::TILE_COMING_SOON);
    // The tile number (1-4) reached the episode menu, which started act 1 at once.
    EXPECT_EQ(log.iEpisodeTile, 2);
    EXPECT_TRUE(log.bLoadScreenOpened);
    EXPECT_TRUE(bReachedAct) << "the act did not load in " << kWalkSeconds << " s";
    EXPECT_EQ(iEpisode, 1);
    EXPECT_EQ(iAct, 1);
    // The new profile was saved in the user's folder.
    EXPECT_TRUE(std::ifstream(m_home.GameFolder() + "Profiles/Ria_Profile/Ria_Profile.xml").good());

    // Each screen as the walk saw it, against its reference image beside this file.
    for (const char* pcShot : {"front_end_splash", "front_end_profile", "front_end_main_menu"}) {
        SCOPED_TRACE(pcShot);
        ASSERT_TRUE(shots.count(pcShot)) << "no picture was taken";
        CheckReference(pcShot, shots[pcShot]);
    }
}

TEST_F(FrontEndWalk, AProfileWithProgressStaysAtTheEpisodeMenuUntilAnActIsChosen)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    VnTestWalkLog log;
    log.iActReached = 2;
    log.bShootLoadScreen = true;
    std::map<std::string, VnTestImage> shots;
    WalkResult result;
    RunWalk(data.Path(), log, shots, result);
    // Act 2 reached without a saved game: acts 1 and 2 and "back" can be chosen, "continue" and act 3 not.
    EXPECT_TRUE(log.bEpisodeMenuRan);
    EXPECT_EQ(log.iEpisodeTile, 2);
    const int expectItems[5] = {0, 1, 1, 0, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(log.aiEpisodeItems[i], expectItems[i]) << i;
    // Act 1 again asks first; yes loads it.
    EXPECT_TRUE(log.bActQuestionAsked);
    EXPECT_TRUE(log.bLoadScreenOpened);
    EXPECT_TRUE(result.bReachedAct) << "the act did not load in " << kWalkSeconds << " s";
    EXPECT_EQ(result.iEpisode, 1);
    EXPECT_EQ(result.iAct, 1);

    for (const char* pcShot : {"front_end_episode_menu", "front_end_load_screen"}) {
        SCOPED_TRACE(pcShot);
        ASSERT_TRUE(shots.count(pcShot)) << "no picture was taken";
        CheckReference(pcShot, shots[pcShot]);
    }
}

TEST_F(FrontEndWalk, AMissingMenuPackageAndADamagedProfileAreReportedAndTheWalkGoesOn)
{
    ASSERT_TRUE(data.Link({"Prototype", "Episode_1"}, {"Common"}));
    const std::string common = data.P("Data/Common");
    for (const char* pcExtension : {".dat", ".rel", ".gpu"})
        ASSERT_EQ(std::remove((common + "/TolvarTool/MainMenu/MainMenu" + pcExtension).c_str()), 0);
    const std::string profiles = m_home.GameFolder() + "Profiles/Bad_Profile";
    ASSERT_EQ(std::system(("mkdir -p '" + profiles + "'").c_str()), 0);
    std::ofstream(profiles + "/Bad_Profile.xml") << "<PlayerProfile><Entry><Type>9";
    VnTestLogCapture capture;
    VnTestWalkLog log;
    std::map<std::string, VnTestImage> shots;
    WalkResult result;
    RunWalk(data.Path(), log, shots, result);
    EXPECT_TRUE(capture.Contains("could not be read; it is left as it is and not listed")) << capture.GetText();
    EXPECT_TRUE(capture.Contains("The UI package \"Data/Common/TolvarTool/MainMenu/MainMenu\" is missing or damaged"))
        << capture.GetText();
    // The damaged profile is not listed (and kept as it was), and the player is told so on the screen (its notice
    // closed with its button); the main menu works without its pictures.
    EXPECT_EQ(log.notices, "[PROFILE NOT READ]");
    EXPECT_EQ(log.iProfilesAtNamePage, 0);
    EXPECT_TRUE(std::ifstream(profiles + "/Bad_Profile.xml").good());
    EXPECT_EQ(log.aiTileStates[1], Halvix_MainMenu::TILE_PLAY);
    EXPECT_EQ(log.iEpisodeTile, 2);
    EXPECT_TRUE(result.bReachedAct);
    EXPECT_EQ(result.profileName, "Ria");
}

TEST_F(FrontEndWalk, WithoutTheFrontEndWorkspaceTheProgramSaysSoAndEnds)
{
    // Common without its workspace: a copy of the run tree's front-end data minus the workspace.
    ASSERT_TRUE(data.Link({"Prototype", "Episode_1"}, {"Common"}));
    const std::string common = data.P("Data/Common");
    ASSERT_EQ(std::remove((common + "/WorkSpace/Cutscene_FE_01.Vvw").c_str()), 0);
    VnTestLogCapture capture;
    const VnTestCleanScreens clean;
    VnRegisterAllTypes();
    bool bQuit = false, bFailed = false;
    int iFrames = 0;
    {
        Halvix_Application application;
        VnInstallSeams(application);
        std::unique_ptr<VnFrontEnd> pFrontEnd = VnInstallFrontEnd(application);
        application.SetQuitWhenStartFails(true);
        application.SetBaseFolder(data.Path().c_str());
        const std::string commandLine =
            "-resx " + std::to_string(kWalkWidth) + " -resy " + std::to_string(kWalkHeight) + " -fullscreen false";
        ASSERT_EQ(application.StartUp(nullptr, commandLine.c_str()), 1);
        const auto start = std::chrono::steady_clock::now();
        for (; WithinWalkTime(start); ++iFrames) {
            if (!application.Tick()) break;
            application.PumpMessages();
            if (application.GetState() == VN_APP_QUIT_REQUESTED) {
                bQuit = true;
                break;
            }
        }
        bFailed = application.HasStartFailed();
        application.Shutdown();
        pFrontEnd.reset();
    }
    VnTypeRecord::DestroyAll();
    EXPECT_TRUE(bFailed);
    EXPECT_TRUE(capture.Contains("The front end's workspace \"Data/Common/WorkSpace/Cutscene_FE_01.Vvw\" could not be "
                                 "loaded"))
        << capture.GetText();
    EXPECT_TRUE(bQuit) << "the program still ran after " << iFrames << " frames";
}

// --- the player's walks (VnTestFrontEndPlayer.h): SDL events into the input devices, at 1280 x 720 ---

namespace
{
// The pixels of the box x0..x1, y0..y1 (both ends in) whose colour differs from its top left pixel's by more than 3 in
// a channel: 0 where the box is one colour. When there are some, the picture is left in the build tree as
// <name>.got.png.
int PixelsOffTheCorner(const VnTestImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const char* pcName)
{
    const uint8_t* pFirst = image.At(x0, y0);
    int iOff = 0;
    for (uint32_t y = y0; y <= y1; ++y)
        for (uint32_t x = x0; x <= x1; ++x) {
            const uint8_t* p = image.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(static_cast<int>(p[c]) - static_cast<int>(pFirst[c])) > 3) {
                    ++iOff;
                    break;
                }
        }
    if (iOff != 0) {
        EXPECT_TRUE(VnTestWritePng(
            VnTestFailureImageBase(std::string(VN_TEST_SOURCE_ROOT) + "/tests/app/" + pcName) + ".got.png", image));
    }
    return iOff;
}

// Each picture named was taken in the run and matches its reference.
void CheckShots(PlayerRun& run, std::initializer_list<const char*> apcShots)
{
    for (const char* pcShot : apcShots) {
        SCOPED_TRACE(pcShot);
        ASSERT_TRUE(run.shots.count(pcShot)) << "no picture was taken";
        CheckReference(pcShot, run.shots[pcShot]);
    }
}
} // namespace

// A 4:3 window draws the 1280 x 720 layout 4/3 wider about its middle: the first
// start's quit question has its NO at layout (230, 395), drawn at window
// (640 + (230 - 640) * 4/3) / 2 = 46.7 of 640 and 395 * 480 / 720 = 263.3. A click
// there answers NO (read as the window's own fraction, it would land at layout 93
// and miss the button).
TEST_F(FrontEndPlayer, InAFourByThreeWindowAClickAnswersTheButtonDrawnUnderIt)
{
    ASSERT_TRUE(m_home.WriteDisplaySettings(640, 480));
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    using P = Halvix_ProfileScreen;
    int iPageAfterClick = -1;
    PlayerScript script({
        {ProfilePageUp(P::PAGE_NAME), Tap(SDL_SCANCODE_ESCAPE)},
        {ProfilePageUp(P::PAGE_QUIT), MoveTo(47, 263)},
        {Always, Click()},
        {ProfilePageUp(P::PAGE_NAME), [&](PlayerFrame& f) { iPageAfterClick = ProfileScreen(f)->m_iPage; }},
    });
    PlayerRun run;
    run.uiWidth = 640;
    run.uiHeight = 480;
    RunPlayer(data.Path(), std::ref(script), run);
    EXPECT_EQ(script.Done(), 4u) << "the walk stopped at action " << script.Done();
    EXPECT_EQ(iPageAfterClick, P::PAGE_NAME);
    EXPECT_FALSE(run.bStartFailed);
}

TEST_F(FrontEndPlayer, KeyTapsAndClicksMakeAProfileAndEveryQuitAsksFirst)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    using P = Halvix_ProfileScreen;
    std::string typed;
    int iPageAfterEscape = -1, iPageAfterNo = -1;
    bool bMenuQuestionAfterEscape = false, bMenuBackAfterNo = false;
    uint32_t uiHoverStart = 0;
    PlayerScript script({
        // The name page of a first start: Escape asks whether to leave; NO returns. The pointer stands aside, at
        // the left edge, in the question's picture (where the test before this one in the same process left it, it
        // stood at the window's corner when the test ran alone).
        {ProfilePageUp(P::PAGE_NAME), MoveTo(47, 263)},
        {Always, Tap(SDL_SCANCODE_ESCAPE)},
        {ProfilePageUp(P::PAGE_QUIT),
         [&](PlayerFrame& f) {
             iPageAfterEscape = ProfileScreen(f)->m_iPage;
             f.shot = "front_end_profile_quit";
             f.player.MoveTo(230, 395);
         }},
        {Always, Click()},
        // The name typed with taps shorter than a frame, the capital with Shift, then Enter.
        {ProfilePageUp(P::PAGE_NAME),
         [&](PlayerFrame& f) {
             iPageAfterNo = ProfileScreen(f)->m_iPage;
             f.player.Tap(SDL_SCANCODE_R, true);
         }},
        {Always, Tap(SDL_SCANCODE_I)},
        {Always, Tap(SDL_SCANCODE_A)},
        {Always,
         [&](PlayerFrame& f) {
             typed = ProfileScreen(f)->m_TypedName;
             f.player.Tap(SDL_SCANCODE_RETURN);
         }},
        // The main menu: Escape opens the quit question over the menu; NO returns.
        {MainMenuUp, Tap(SDL_SCANCODE_ESCAPE)},
        {PopupUp,
         [&](PlayerFrame& f) {
             bMenuQuestionAfterEscape = true;
             f.shot = "front_end_main_menu_quit";
             f.player.MoveTo(344, 475);
         }},
        {Always, Click()},
        // Quit asks the same question; YES ends the program.
        {MainMenuUp,
         [&](PlayerFrame& f) {
             bMenuBackAfterNo = true;
             f.player.MoveTo(220, 548);
             uiHoverStart = f.uiUiSteps;
         }},
        // The highlight under the cursor, as it pulses: its fade-in takes 8 of the package's frames, so the
        // picture waits until it runs its loop (alpha 110 down to 60, never less): 42 of the UI's steps (0.7 s).
        {[&](PlayerFrame& f) { return f.uiUiSteps - uiHoverStart > 42; },
         [](PlayerFrame& f) { f.shot = "quit_hover"; }},
        {Always, Click()},
        {PopupUp, MoveTo(912, 475)},
        {Always, Click()},
    });
    script.EndsTheProgram();
    PlayerRun run;
    run.bDrawScene = true;
    run.bCheckChanges = true;
    VnTestLogCapture capture;
    RunPlayer(data.Path(), std::ref(script), run);
    // Every sound the game's bank names is in the data.
    EXPECT_FALSE(capture.Contains("not found; it plays silence")) << capture.GetText();
    // No screen drives an element of a package that is not (or no longer) loaded.
    EXPECT_FALSE(capture.Contains("object not found")) << capture.GetText();
    EXPECT_EQ(script.Done(), 16u) << "the walk stopped at action " << script.Done();
    EXPECT_EQ(iPageAfterEscape, P::PAGE_QUIT);
    EXPECT_EQ(iPageAfterNo, P::PAGE_NAME);
    EXPECT_EQ(typed, "Ria");
    EXPECT_TRUE(std::ifstream(m_home.GameFolder() + "Profiles/Ria_Profile/Ria_Profile.xml").good());
    EXPECT_TRUE(bMenuQuestionAfterEscape);
    EXPECT_TRUE(bMenuBackAfterNo);
    EXPECT_TRUE(run.bQuitRequested) << "YES did not end the program";
    EXPECT_FALSE(run.bStartFailed);
    // No frame from the splash's fade to the main menu was the bare clear colour.
    EXPECT_GT(run.iFramesChecked, 30);
    EXPECT_EQ(run.iClearFrames, 0);
    ASSERT_TRUE(run.shots.count("front_end_main_menu_quit"));
    VnTestImage& quit = run.shots["front_end_main_menu_quit"];
    // The question is drawn over the menu: where it covers tile 3's status square (431, 289) it looks as it does
    // over the plain background beside it (700, 289), not like the square (90, 90, 100).
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(quit.At(431, 289)[c], quit.At(700, 289)[c], 6) << "channel " << c;
    // Quit's highlight is its button's width (184-256, 532-564 at this size), not a bar across the menu: left and
    // right of it the ground (14, 24, 44) shows, up to its status mark 12 past its end (268-284, opaque
    // (255, 200, 90)) and beyond; above the button, inside the bar, the highlight (255, 200, 90) at 50-90 of 255 over
    // the ground gives a red of 14 + 241 x 50 / 255 = 61 at least.
    ASSERT_TRUE(run.shots.count("quit_hover"));
    VnTestImage& hover = run.shots["quit_hover"];
    const uint8_t aucGround[3] = {14, 24, 44}, aucMark[3] = {255, 200, 90};
    for (const int iX : {120, 170, 262, 290, 400})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(hover.At(iX, 547)[c], aucGround[c], 3) << "x " << iX << " channel " << c;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(hover.At(276, 547)[c], aucMark[c], 3) << "the mark, channel " << c;
    EXPECT_GE(hover.At(220, 533)[0], 55);
    CheckShots(run, {"front_end_profile_quit", "front_end_main_menu_quit"});
}

// Ended in its first frames, while the splash screen's packages are still loading: nothing of them is made on a
// renderer that has already gone.
TEST_F(FrontEndPlayer, QuittingInTheSplashScreenEndsItsLoadsQuietly)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    for (const int iFrames : {2, 8}) {
        SCOPED_TRACE(iFrames);
        PlayerRun run;
        VnTestLogCapture capture;
        RunPlayer(
            data.Path(), [iFrames](PlayerFrame& f) { return f.iFrame < iFrames; }, run);
        EXPECT_FALSE(run.bStartFailed);
        EXPECT_FALSE(capture.Contains("refused")) << capture.GetText();
    }
}

TEST_F(FrontEndPlayer, ASecondProfileIsMadeOneIsDeletedAndTheSelectPageAsksBeforeQuitting)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    const std::string profiles = KeepRiasProfile();
    using P = Halvix_ProfileScreen;
    bool bTakenWarned = false, bEscapeAsked = false, bRowBarOverQuestion = true;
    int iProfilesAtStart = -1;
    // First run: "Create a new profile" opens the name page; the name in use is refused; another is made.
    PlayerScript first({
        {ProfilePageUp(P::PAGE_SELECT),
         [&](PlayerFrame& f) {
             iProfilesAtStart = ProfileScreen(f)->GetProfileCount();
             f.player.MoveTo(388, 321);
         }},
        {Always, Click()},
        {ProfilePageUp(P::PAGE_NAME), Tap(SDL_SCANCODE_R, true)},
        {Always, Tap(SDL_SCANCODE_I)},
        {Always, Tap(SDL_SCANCODE_A)},
        {Always, Tap(SDL_SCANCODE_RETURN)},
        {Always,
         [&](PlayerFrame& f) {
             bTakenWarned = ProfileScreen(f)->m_bNameTaken && ProfileScreen(f)->m_iPage == P::PAGE_NAME;
             f.player.Tap(SDL_SCANCODE_BACKSPACE);
         }},
        {Always, Tap(SDL_SCANCODE_BACKSPACE)},
        {Always, Tap(SDL_SCANCODE_BACKSPACE)},
        {Always, Tap(SDL_SCANCODE_B, true)},
        {Always, Tap(SDL_SCANCODE_O)},
        {Always, Tap(SDL_SCANCODE_RETURN)},
        {MainMenuUp, Tap(SDL_SCANCODE_ESCAPE)},
        {PopupUp, MoveTo(912, 475)},
        {Always, Click()},
    });
    first.EndsTheProgram();
    PlayerRun run;
    RunPlayer(data.Path(), std::ref(first), run);
    EXPECT_EQ(first.Done(), 15u) << "the first run stopped at action " << first.Done();
    EXPECT_EQ(iProfilesAtStart, 1);
    EXPECT_TRUE(bTakenWarned);
    EXPECT_TRUE(run.bQuitRequested);
    EXPECT_TRUE(std::ifstream(profiles + "Bo_Profile/Bo_Profile.xml").good());

    // Second run, as the options menu opens the screen (it is not built yet: the walk stands in for it): the
    // chosen profile is deleted through its question; Escape on the select page asks whether to quit, NO
    // returns; asked again, YES ends the program.
    int iBoRow = -1, iProfilesLeft = -1;
    PlayerScript second({
        {ProfilePageUp(P::PAGE_SELECT),
         [&](PlayerFrame& f) {
             ProfileScreen(f)->m_bFromOptions = 1;
             for (int i = 0; i < ProfileScreen(f)->GetProfileCount(); ++i)
                 if (ProfileScreen(f)->m_ProfileNames[static_cast<size_t>(i)] == "Bo") iBoRow = i;
             f.player.MoveTo(453, 219 + 25 * (iBoRow < 0 ? 0 : iBoRow));
         }},
        {Always, Click()},
        {[&](PlayerFrame& f) { return ProfileScreen(f)->IsSelectable(P::ITEM_DELETE); }, MoveTo(352, 347)},
        {Always, Click()},
        {ProfilePageUp(P::PAGE_DELETE),
         [&](PlayerFrame& f) {
             // The list's highlight went with the list: it is not drawn across the question's texts.
             const CObjectEntry* p = ToolFindObjectByHash(TolvarHash("PROFILES\\HILITE"));
             ASSERT_NE(p, nullptr);
             bRowBarOverQuestion = p->PassesDrawTest();
             f.player.MoveTo(680, 395);
         }},
        {Always, Click()},
        {ProfilePageUp(P::PAGE_SELECT),
         [&](PlayerFrame& f) {
             iProfilesLeft = ProfileScreen(f)->GetProfileCount();
             f.player.Tap(SDL_SCANCODE_ESCAPE);
         }},
        {ProfilePageUp(P::PAGE_QUIT),
         [&](PlayerFrame& f) {
             bEscapeAsked = true;
             f.player.MoveTo(230, 395);
         }},
        {Always, Click()},
        // (Opened from the options, the left button says BACK and leaves for them: Escape asks.)
        {ProfilePageUp(P::PAGE_SELECT), Tap(SDL_SCANCODE_ESCAPE)},
        {ProfilePageUp(P::PAGE_QUIT), MoveTo(680, 395)},
        {Always, Click()},
    });
    second.EndsTheProgram();
    PlayerRun run2;
    RunPlayer(data.Path(), std::ref(second), run2);
    EXPECT_EQ(second.Done(), 12u) << "the second run stopped at action " << second.Done();
    EXPECT_GE(iBoRow, 0);
    EXPECT_EQ(iProfilesLeft, 1);
    EXPECT_FALSE(std::filesystem::exists(profiles + "Bo_Profile"));
    EXPECT_TRUE(std::ifstream(profiles + "Ria_Profile/Ria_Profile.xml").good());
    EXPECT_TRUE(bEscapeAsked);
    EXPECT_FALSE(bRowBarOverQuestion) << "the chosen row's bar is drawn over the delete question";
    EXPECT_TRUE(run2.bQuitRequested) << "YES did not end the program";
}

// A player without a mouse: the profile list, its quit question and the main menu's PLAY tile by the arrows,
// Enter and Escape alone, from the splash screen to act 1 of the profile chosen.
TEST_F(FrontEndPlayer, TheKeysAloneChooseAKeptProfileAndPlayTheFirstAct)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    const std::string profiles = m_home.GameFolder() + "Profiles/";
    for (const char* pcName : {"Ria", "Bo"}) {
        const std::string name = pcName;
        std::filesystem::create_directories(profiles + name + "_Profile");
        std::ofstream(profiles + name + "_Profile/" + name + "_Profile.xml")
            << "<Corvane_Profile><Name><Type>STRING</Type><Value>" << name << "</Value></Name></Corvane_Profile>";
    }
    using P = Halvix_ProfileScreen;
    int iFocusOnQuestion = -1, iPageAfterNo = -1, iSelectedBeforeEnter = -1, iMainFocus = -1;
    std::string chosen, playing;
    bool bActStarted = false;
    PlayerScript script({
        // Escape asks whether to quit; the first arrow lands on NO, which Enter presses.
        {ProfilePageUp(P::PAGE_SELECT), Tap(SDL_SCANCODE_ESCAPE)},
        {ProfilePageUp(P::PAGE_QUIT), Tap(SDL_SCANCODE_RIGHT)},
        {Always,
         [&](PlayerFrame& f) {
             iFocusOnQuestion = ProfileScreen(f)->m_iRequestedFocus;
             f.player.Tap(SDL_SCANCODE_RETURN);
         }},
        // Down twice: the second listed profile; Enter plays it.
        {ProfilePageUp(P::PAGE_SELECT),
         [&](PlayerFrame& f) {
             iPageAfterNo = ProfileScreen(f)->m_iPage;
             f.player.Tap(SDL_SCANCODE_DOWN);
         }},
        {Always, Tap(SDL_SCANCODE_DOWN)},
        {Always,
         [&](PlayerFrame& f) {
             iSelectedBeforeEnter = ProfileScreen(f)->m_iSelected;
             if (iSelectedBeforeEnter >= 0 && iSelectedBeforeEnter < ProfileScreen(f)->GetProfileCount())
                 chosen = ProfileScreen(f)->m_ProfileNames[static_cast<size_t>(iSelectedBeforeEnter)];
             f.player.Tap(SDL_SCANCODE_RETURN);
         }},
        // The main menu: Down highlights the PLAY tile (the first is coming soon); Enter plays it.
        {MainMenuUp, Tap(SDL_SCANCODE_DOWN)},
        {Always,
         [&](PlayerFrame& f) {
             iMainFocus = CurrentMenu(f.fe)->m_iRequestedFocus;
             f.player.Tap(SDL_SCANCODE_RETURN);
         }},
        {[](PlayerFrame& f) {
             return f.app.GetEpisode() == 1 && f.app.GetAct() == 1 && f.app.GetStartWorkspace() && f.app.IsStartDone();
         },
         [&](PlayerFrame& f) {
             bActStarted = true;
             VnAdventureGameManager& game = f.app.GetGameManager();
             const int iCurrent = game.GetProfiles().GetCurrentIndex();
             if (iCurrent >= 0)
                 if (const ProfileEntry* p = game.GetProfiles().Get(iCurrent).FindEntry("Name", false))
                     playing = p->m_value.GetCStr();
         }},
    });
    PlayerRun run;
    RunPlayer(data.Path(), std::ref(script), run);
    EXPECT_EQ(script.Done(), 9u) << "the walk stopped at action " << script.Done();
    EXPECT_EQ(iFocusOnQuestion, P::ITEM_NO);
    EXPECT_EQ(iPageAfterNo, P::PAGE_SELECT);
    EXPECT_EQ(iSelectedBeforeEnter, 1);
    EXPECT_EQ(iMainFocus, 1);
    EXPECT_TRUE(bActStarted) << "act 1 did not start";
    EXPECT_FALSE(run.bQuitRequested);
    EXPECT_FALSE(run.bStartFailed);
    // The profile Enter chose is the one that plays.
    EXPECT_FALSE(chosen.empty());
    EXPECT_EQ(playing, chosen);
}

namespace
{
// The 16-bit samples of a PCM wave file (the first channel), empty when it cannot be read.
std::vector<int16_t> ReadWaveSamples(const std::string& path, uint32_t& uiChannels)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    };
    std::vector<int16_t> samples;
    uiChannels = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t uiSize = u32(at + 4);
        if (at + 8 + uiSize > bytes.size()) break;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) uiChannels = static_cast<uint8_t>(bytes[at + 10]);
        if (std::memcmp(&bytes[at], "data", 4) == 0 && uiChannels > 0) {
            for (size_t i = at + 8; i + 1 < at + 8 + uiSize; i += 2 * uiChannels)
                samples.push_back(
                    static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
        }
        at += 8 + uiSize + (uiSize & 1);
    }
    return samples;
}
} // namespace

// The sounds the menus loop join their end to their start (and their parts to each other) without a step: a
// step is heard as a click once per pass.
TEST(FrontEndSounds, TheLoopedSoundsJoinWithoutAStep)
{
    // The drone: a triangle of amplitude 0.25 (8192) at most 57 Hz at 22050 samples a second moves at most
    // 4 x 57 / 22050 x 8192 = 84.7 a sample; its join at one second and the loop point must do no more.
    // The loading pulse fades in and out: its ends are silent, and its loop point joins 0 to 0.
    const struct
    {
        const char* pcFile;
        int iLargestStep;   // anywhere in the file
        int iLargestAtJoin; // from the last sample to the first
    } aCases[] = {{"MENU_LOOP.wav", 90, 90}, {"LOADING.wav", 400, 2}};
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pcFile);
        uint32_t uiChannels = 0;
        const std::vector<int16_t> samples =
            ReadWaveSamples(std::string(VN_TEST_RUN_TREE) + "/Data/Common/Audio/FrontEnd/" + c.pcFile, uiChannels);
        ASSERT_EQ(uiChannels, 1u);
        ASSERT_GT(samples.size(), 1000u);
        int iLargest = 0;
        size_t uiAt = 0;
        for (size_t i = 1; i < samples.size(); ++i) {
            const int iStep = std::abs(samples[i] - samples[i - 1]);
            if (iStep > iLargest) {
                iLargest = iStep;
                uiAt = i;
            }
        }
        EXPECT_LE(iLargest, c.iLargestStep) << "at sample " << uiAt;
        EXPECT_LE(std::abs(samples.front() - samples.back()), c.iLargestAtJoin)
            << samples.back() << " then " << samples.front();
    }
}

namespace
{
// The description of the element of that name in a package's readable source, empty when it has none.
std::string PackageElement(const std::string& package, const std::string& name)
{
    const size_t uiAt = package.find("<Name>" + name + "</Name>");
    return uiAt == std::string::npos ? std::string() : package.substr(uiAt, package.find("</Element>", uiAt) - uiAt);
}
// The x of an element's key (its left edge, or a group's shift) in the design's 1280 units; -1000 when it has no such
// key.
float PackageKeyX(const std::string& element, const std::string& key)
{
    const size_t uiAt = element.find("<Name>" + key + "</Name>");
    float fX = -1.0f, fY = 0.0f;
    if (uiAt == std::string::npos ||
        std::sscanf(element.c_str() + element.find("<Position>", uiAt), "<Position>%f %f", &fX, &fY) != 2)
        return -1000.0f;
    return fX * 1280.0f;
}
} // namespace

// The screens keep their shape on a screen of another shape and lose their sides: at 4:3 (640 x 480) the design's
// 1280 x 720 is widened by (16 / 9) / (4 / 3) = 4 / 3 about its middle, so x 640 - 480 = 160 to 640 + 480 = 1120
// is what shows. The texts, icons and frames near the edges stay inside that band.
TEST(FrontEndLayout, TheRightHandTextsAndIconsShowOnAFourByThreeScreen)
{
    const struct
    {
        const char* pcFile;
        const char* pcElement;
        float fHalfWidth; // a centred text's half width at most ("CORVANE" at 20 pixels is about 110 wide), or 0
    } aCases[] = {{"Common/TolvarTool/Logo/Logo.siff.xml", "LOGO\\GAMETITLE", 60.0f},
                  {"Common/TolvarTool/Logo/Logo.siff.xml", "LOGO\\SUBTITLE", 60.0f},
                  {"Common/TolvarTool/Loading/Loading.siff.xml", "LOADING\\SAVE_TEXT", 60.0f},
                  {"Common/TolvarTool/Loading/Loading.siff.xml", "LOADING\\SAVE_ICON", 0.0f},
                  {"Common/TolvarTool/Popup/Popup.siff.xml", "POPUP\\SAVE_ICON", 0.0f},
                  {"Common/TolvarTool/Popup/Popup.siff.xml", "POPUP\\TUTS_FRAME", 0.0f},
                  {"Common/TolvarTool/Popup/Popup.siff.xml", "POPUP\\OBJECTIVES_FRAME", 0.0f},
                  {"Common/TolvarTool/HUD/HUD.siff.xml", "HUD\\STEALTH_ICON_KEYS", 0.0f},
                  {"Prototype/TolvarTool/Objectives/Pause.siff.xml", "PAUSED\\OBJ_FRAME", 0.0f},
                  {"Prototype/TolvarTool/Objectives/Pause.siff.xml", "PAUSED\\OBJECTIVE01", 0.0f},
                  {"Episode_1/TolvarTool/Objectives/Pause.siff.xml", "PAUSED\\OBJ_FRAME", 0.0f}};
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pcElement);
        const std::string text = VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/" + c.pcFile);
        const size_t uiAt = text.find(std::string("<Name>") + c.pcElement + "</Name>");
        ASSERT_NE(uiAt, std::string::npos);
        float fWidth = 0.0f, fHeight = 0.0f, fX = 0.0f, fY = 0.0f;
        ASSERT_EQ(std::sscanf(text.c_str() + text.find("<Size>", uiAt), "<Size>%f %f", &fWidth, &fHeight), 2);
        ASSERT_EQ(std::sscanf(text.c_str() + text.find("<Position>", uiAt), "<Position>%f %f", &fX, &fY), 2);
        // A centred text's position is its middle; a quad's is its top-left corner.
        const float fLeft = c.fHalfWidth > 0.0f ? fX * 1280.0f - c.fHalfWidth : fX * 1280.0f;
        const float fRight = c.fHalfWidth > 0.0f ? fX * 1280.0f + c.fHalfWidth : (fX + fWidth) * 1280.0f;
        EXPECT_GE(fLeft, 160.0f);
        EXPECT_LE(fRight, 1120.0f);
    }
}

// A tutorial page's three hints sit under their pictures, centred at x 340, 640 and 940 in the frame from
// 640 - 470 = 170 to 640 + 470 = 1110. Each is narrowed to 280 wide at most, so it keeps to its column: 200 to 480,
// 500 to 780 and 800 to 1080, 20 apart and inside the frame. ("A blue mark shows what you can use.", about 375
// wide, started at 153, left of the frame.)
TEST(FrontEndLayout, ATutorialsHintsKeepToTheirColumnsInsideTheFrame)
{
    const std::string popup =
        VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/Popup/Popup.siff.xml");
    ASSERT_FALSE(popup.empty());
    const float afCentre[3] = {340.0f, 640.0f, 940.0f};
    const float afLeft[3] = {200.0f, 500.0f, 800.0f};
    const float afRight[3] = {480.0f, 780.0f, 1080.0f};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "POPUP\\STRING_TUT0" + std::to_string(i + 1);
        SCOPED_TRACE(name);
        const size_t uiAt = popup.find("<Name>" + name + "</Name>");
        ASSERT_NE(uiAt, std::string::npos);
        const size_t uiEnd = popup.find("</Element>", uiAt);
        const std::string element = popup.substr(uiAt, uiEnd - uiAt);
        ASSERT_NE(element.find("<Align>1</Align>"), std::string::npos) << "centred";
        ASSERT_NE(element.find("<Shrink>1</Shrink>"), std::string::npos) << "a wider hint is not narrowed";
        float fMax = 0.0f, fX = 0.0f, fY = 0.0f;
        ASSERT_EQ(std::sscanf(element.c_str() + element.find("<MaxWidth>"), "<MaxWidth>%f", &fMax), 1);
        ASSERT_EQ(std::sscanf(element.c_str() + element.find("<Position>"), "<Position>%f %f", &fX, &fY), 2);
        EXPECT_NEAR(fX * 1280.0f, afCentre[i], 0.1f);
        EXPECT_NEAR(fX * 1280.0f - fMax * 1280.0f / 2.0f, afLeft[i], 0.1f);
        EXPECT_NEAR(fX * 1280.0f + fMax * 1280.0f / 2.0f, afRight[i], 0.1f);
    }
    const std::string frame = popup.substr(popup.find("<Name>POPUP\\TUTS_FRAME</Name>"));
    float fX = 0.0f, fY = 0.0f, fWidth = 0.0f, fHeight = 0.0f;
    ASSERT_EQ(std::sscanf(frame.c_str() + frame.find("<Size>"), "<Size>%f %f", &fWidth, &fHeight), 2);
    ASSERT_EQ(std::sscanf(frame.c_str() + frame.find("<Position>"), "<Position>%f %f", &fX, &fY), 2);
    EXPECT_NEAR(fX * 1280.0f, 170.0f, 0.1f);
    EXPECT_NEAR((fX + fWidth) * 1280.0f, 1110.0f, 0.1f);
}

// A question stands over what it asks about: the pause menu's objectives panel lies partly under the generic
// pop-up (its lines at y 285 and 325 under the frame's top at 270), and a frame of alpha 235 let them show through
// at about 8 percent. The frame is opaque, at all four corners.
TEST(FrontEndLayout, TheQuestionsFrameHidesWhatLiesUnderIt)
{
    const std::string popup =
        VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/Popup/Popup.siff.xml");
    const std::string frame = PackageElement(popup, "POPUP\\GENERIC_FRAME");
    ASSERT_FALSE(frame.empty());
    int aiColour[4] = {0, 0, 0, 0};
    ASSERT_EQ(std::sscanf(frame.c_str() + frame.find("<Colour>"), "<Colour>%d %d %d %d", &aiColour[0], &aiColour[1],
                          &aiColour[2], &aiColour[3]),
              4);
    EXPECT_EQ(aiColour[3], 255);
    int aiCorners[16] = {};
    ASSERT_EQ(std::sscanf(frame.c_str() + frame.find("<Corners>"),
                          "<Corners>%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", &aiCorners[0], &aiCorners[1],
                          &aiCorners[2], &aiCorners[3], &aiCorners[4], &aiCorners[5], &aiCorners[6], &aiCorners[7],
                          &aiCorners[8], &aiCorners[9], &aiCorners[10], &aiCorners[11], &aiCorners[12], &aiCorners[13],
                          &aiCorners[14], &aiCorners[15]),
              16);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(aiCorners[4 * i + 3], 255) << "corner " << i;
}

// The generic pop-up reads the texts a screen asks it to show from its own package (the pop-up's); a key that
// package lacks leaves the texts of the question before. The episode menu's question before an act starts again
// over a saved game showed "You are about to leave the game. Quit now?" so.
TEST(FrontEndLayout, EveryQuestionThePopUpIsAskedHasItsTextsInThePopUpsPackage)
{
    const struct
    {
        const char* pcScreen;
        const char* apcKeys[3]; // header, description, text
    } aCases[] = {{"main menu, quit", {"WARNING", "ABOUTTOQUIT", "ARE_YOU_SURE_QUIT"}},
                  {"main menu, download", {"WARNING", "ABOUTTODL", "DOWNLOAD_TEXT"}},
                  {"main menu, graphics lowered", {"ATTENTION", "GRAPHIC_DESC", "GRAPHIC_TEXT"}},
                  {"display, restart notice", {"ATTENTION", "CHANGESMADE", "RESTARTCHANGES"}},
                  {"pause menu, leaving", {"WARNING", "ABOUTTOQUIT", "ARE_YOU_SURE_QUIT"}},
                  {"episode menu, replacing the saved game", {"WARNING", "OVERWRITE_DESC", "OVERWRITE"}}};
    const std::string popup =
        VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/Popup/Popup.siff.xml");
    ASSERT_FALSE(popup.empty());
    for (const auto& c : aCases)
        for (const char* pcKey : c.apcKeys)
            EXPECT_NE(popup.find(std::string("<Text><Key>") + pcKey + "</Key>"), std::string::npos)
                << c.pcScreen << ": no text " << pcKey;
}

// The pop-ups' pointer is drawn with its corner 15 and 20 thousandths of the screen up and left of the mouse (the
// device's 0 to 1000): the mouse at (500, 500), the middle of a 1280 x 720 screen, puts the corner at 0.485 * 1280 =
// 620.8 and 0.480 * 720 = 345.6. Its arrow's tip, the top of its left edge, is where a click lands, (640, 360), to
// within a pixel. (A picture with the tip at its corner pointed at (620.8, 345.6), 19 left of and 14 above it.)
TEST(FrontEndLayout, ThePointersTipIsWhereTheClickLands)
{
    const std::string popup =
        VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/Popup/Popup.siff.xml");
    const std::string cursor = PackageElement(popup, "POPUP\\CURSOR");
    ASSERT_FALSE(cursor.empty());
    ASSERT_NE(cursor.find("<Texture>cursor.tga</Texture>"), std::string::npos);
    ASSERT_NE(popup.find("<Name>cursor.tga</Name><File>Popup/cursor.png</File>"), std::string::npos);
    float fWidth = 0.0f, fHeight = 0.0f;
    ASSERT_EQ(std::sscanf(cursor.c_str() + cursor.find("<Size>"), "<Size>%f %f", &fWidth, &fHeight), 2);
    VnTestImage image;
    std::string error;
    ASSERT_TRUE(VnTestReadPng(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/Popup/Popup/cursor.png",
                              image, error))
        << error;
    // The tip: the first drawn texel, row by row from the top, each row from the left.
    uint32_t uiTipX = image.m_uiWidth, uiTipY = image.m_uiHeight;
    for (uint32_t y = 0; y < image.m_uiHeight && uiTipY == image.m_uiHeight; ++y)
        for (uint32_t x = 0; x < image.m_uiWidth; ++x)
            if (image.At(x, y)[3] > 127) {
                uiTipX = x;
                uiTipY = y;
                break;
            }
    ASSERT_LT(uiTipY, image.m_uiHeight) << "the pointer's picture is empty";
    const float fTipX = 620.8f + static_cast<float>(uiTipX) / static_cast<float>(image.m_uiWidth) * fWidth * 1280.0f;
    const float fTipY = 345.6f + static_cast<float>(uiTipY) / static_cast<float>(image.m_uiHeight) * fHeight * 720.0f;
    EXPECT_NEAR(fTipX, 640.0f, 1.0f);
    EXPECT_NEAR(fTipY, 360.0f, 1.0f);
}

// The collections screen's set tabs and Back are words starting at x 180; their controls are centred on the words
// (centre less half width: 242.7 - 50 = 192.7, 261.6 - 69 = 192.6, 237.8 - 44.5 = 193.3, 238.8 - 45.5 = 193.3,
// 264 - 71 = 193 and 221.8 - 27.5 = 194.3). The highlight's marker (10 wide) stands 40 left of that start, at 152.7,
// 152.6, 153.3, 153.3, 153 and 154.3, clear of the words, and the highlight bar starts with it. (Centred on the
// words, the marker of "Fizzlets" stood at 174 to 184, over its "F", and that of "Companions" at 171.6 to 181.6.)
TEST(FrontEndLayout, TheCollectionsHighlightKeepsLeftOfEveryTabsWord)
{
    const std::string text = VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) +
                                                 "/Data/Common/TolvarTool/Collections/Collections.siff.xml");
    const std::string marker = PackageElement(text, "COLLECTIONS\\HILITE_STATUS");
    const std::string bar = PackageElement(text, "COLLECTIONS\\HILITE");
    const std::string barPlaces = PackageElement(text, "COLLECTIONS\\HILITE_POS");
    ASSERT_FALSE(marker.empty());
    ASSERT_FALSE(bar.empty());
    ASSERT_FALSE(barPlaces.empty());
    const auto keyX = PackageKeyX;
    float fMarkerWidth = 0.0f, fMarkerHeight = 0.0f;
    ASSERT_EQ(std::sscanf(marker.c_str() + marker.find("<Size>"), "<Size>%f %f", &fMarkerWidth, &fMarkerHeight), 2);
    const float fBarLeft = keyX(bar, "HILITE_START");
    const struct
    {
        const char* pcKey;
        float fMarkerLeft;
    } aRows[] = {{"OPT01", 152.7f}, {"OPT02", 152.6f}, {"OPT03", 153.3f},
                 {"OPT04", 153.3f}, {"OPT05", 153.0f}, {"OPT06", 154.3f}};
    for (const auto& r : aRows) {
        SCOPED_TRACE(r.pcKey);
        const float fLeft = keyX(marker, r.pcKey);
        EXPECT_NEAR(fLeft, r.fMarkerLeft, 0.1f);
        EXPECT_LE(fLeft + fMarkerWidth * 1280.0f, 170.0f) << "the marker reaches the word";
        EXPECT_NEAR(fBarLeft + keyX(barPlaces, r.pcKey), r.fMarkerLeft, 0.1f) << "the bar starts elsewhere";
    }
}

// The main menu's status mark stands 12 right of the highlight bar's end for Options, Help, Quit and Collections, as
// it does beside the widest tile. Their bars are centred on the buttons, half widths 46.5 + 10, 26 + 10 and 64 + 10:
// Options (x 237.7) from 181.2 to 294.2, mark at 306.2; Help and Quit (219.9) from 183.9 to 255.9, mark at 267.9;
// Collections (257.7) from 183.7 to 331.7, mark at 343.7. The tiles keep theirs, 539 + their shifts 0, 23.1, -29.7
// and 19.1. (Moved with the tiles' shifts, the mark stood at 429.7, 411.9 and 449.7, 118 to 156 past those bars.)
TEST(FrontEndLayout, TheMainMenusStatusMarkStandsBesideTheSmallButtons)
{
    const std::string text =
        VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/MainMenu/MainMenu.siff.xml");
    const std::string marker = PackageElement(text, "MAIN_MENU\\HILITE_STATUS");
    const std::string places = PackageElement(text, "MAIN_MENU\\HILITE_POS");
    ASSERT_FALSE(marker.empty());
    ASSERT_FALSE(places.empty());
    const float fMarker = PackageKeyX(marker, "QUIT");
    EXPECT_NEAR(fMarker, 539.0f, 0.1f);
    EXPECT_NEAR(PackageKeyX(marker, "OPTIONS"), 539.0f, 0.1f);
    const struct
    {
        const char* pcKey;
        const char* pcBar; // empty for a tile
        float fBarLeft, fMarkerLeft;
    } aItems[] = {{"OPT01", "", 0.0f, 539.0f},
                  {"OPT02", "", 0.0f, 562.1f},
                  {"OPT03", "", 0.0f, 509.3f},
                  {"OPT04", "", 0.0f, 558.1f},
                  {"OPT05", "HILITE_OPTIONS", 181.2f, 306.2f},
                  {"OPT06", "HILITE_SMALL", 183.9f, 267.9f},
                  {"OPT07", "HILITE_SMALL", 183.9f, 267.9f},
                  {"OPT08", "HILITE_WIDE", 183.7f, 343.7f}};
    for (const auto& item : aItems) {
        SCOPED_TRACE(item.pcKey);
        const float fShift = PackageKeyX(places, item.pcKey);
        EXPECT_NEAR(fMarker + fShift, item.fMarkerLeft, 0.1f);
        if (!*item.pcBar) continue;
        const std::string bar = PackageElement(text, std::string("MAIN_MENU\\") + item.pcBar);
        ASSERT_FALSE(bar.empty());
        EXPECT_NEAR(PackageKeyX(bar, "HILITE_START") + fShift, item.fBarLeft, 0.1f) << "the bar is off its button";
    }
}

// The episode's credits roll up the screen for as long as the act holds them before the main menu: act 3's script
// waits 12 s between showing and hiding them, and the screens' animations step 60 times a second on the game's
// 60 Hz display, so the roll ends at frame 12 x 60 = 720. (Ending at frame 360, it went by in 6 s at twice the pace
// meant and left 6 s of black before the menu.)
TEST(FrontEndLayout, TheCreditsRollForTheTwelveSecondsTheActHoldsThem)
{
    const std::string root = VN_TEST_SOURCE_ROOT;
    const std::string script = VnTestReadWholeFile(root + "/Data/Episode_1/Scripts/Act3.lua");
    const size_t uiShow = script.find("ShowEndCredits()");
    ASSERT_NE(uiShow, std::string::npos);
    const size_t uiHide = script.find("HideEndCredits()", uiShow);
    ASSERT_NE(uiHide, std::string::npos);
    EXPECT_NE(script.substr(uiShow, uiHide - uiShow).find("Wait(12)"), std::string::npos);
    EXPECT_FLOAT_EQ(VnTolvarToolNode::StepForRateMode(VnTolvarToolNode::RateModeForHertz(60)), 1.0f / 60.0f);
    const std::string roll = PackageElement(
        VnTestReadWholeFile(root + "/Data/Episode_1/TolvarTool/endcredits.siff.xml"), "END_CREDITS\\ALLCREDITS");
    ASSERT_FALSE(roll.empty());
    const auto frameOf = [&roll](const std::string& key) {
        const size_t uiAt = roll.find("<Name>" + key + "</Name><Frame>");
        int iFrame = -1;
        if (uiAt != std::string::npos) std::sscanf(roll.c_str() + uiAt + key.size() + 20, "%d", &iFrame);
        return iFrame;
    };
    EXPECT_EQ(frameOf("ANIM_START"), 0);
    EXPECT_EQ(frameOf("ANIM_STOP"), 720);
}

// --- the options screens and the pause menu, as a player reaches them ---

namespace
{
// The option screen is current, running and its intro has played in.
bool OptionScreenReady(VnFrontEnd& fe, int iMenu)
{
    return MenuRunning(fe, iMenu) && static_cast<Halvix_OptionScreen*>(CurrentMenu(fe))->IsIntroDone() &&
           !PopupOpen() && Finished("POPUP\\POPUP_GENERIC");
}
std::function<bool(PlayerFrame&)> OptionScreenUp(int iMenu)
{
    return [iMenu](PlayerFrame& f) { return OptionScreenReady(f.fe, iMenu); };
}
} // namespace

TEST_F(FrontEndPlayer, TheOptionsChangeTheQualityAndAVolumeAndKeepThem)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    using M = VnAdventureGame_MenuManager;
    int iQualityShown = -1, iOpenBox = -2;
    float fMusic = -1.0f;
    bool bNotice = false, bNoticeShowsNo = false, bBackAtOptions = false, bBackAtMain = false;
    bool bScreenBehindNotice = false;
    uint32_t uiPickedAt = 0;
    // The picked box pulses on (its highlight's loop runs by the UI's steps, about one colour level a step). The
    // picture is taken a fixed number of steps after the pick (a second of the UI's time, the last two steps at a
    // slowed clock, so that a frame takes at most one): at the walk's speed a loaded machine's frame took several,
    // and the box's colour came out up to 20 levels apart from run to run.
    constexpr uint32_t kPickToShotSteps = 62;
    constexpr float kCreepTimeScale = 0.05f;
    std::vector<PlayerScript::Action> actions = NewProfileRia();
    const std::vector<PlayerScript::Action> walk = {
        // Main menu: Options; options: Display.
        {MainMenuUp, MoveTo(238, 403)},
        {Always, Click()},
        {OptionScreenUp(M::MENU_OPTIONS), MoveTo(237, 216)},
        {Always, Click()},
        // Display: the quality box opens; its third row is HIGH.
        {OptionScreenUp(M::MENU_DISPLAY), MoveTo(548, 212)},
        {Always, Click()},
        {Always,
         [&](PlayerFrame& f) {
             iOpenBox = static_cast<Halvix_DisplayScreen*>(CurrentMenu(f.fe))->m_iOpenDropdown;
             f.shot = "quality_list_open";
             f.player.MoveTo(548, 260);
         }},
        {Always,
         [&](PlayerFrame& f) {
             f.player.Click();
             uiPickedAt = f.uiUiSteps;
         }},
        {[&](PlayerFrame& f) { return f.uiUiSteps - uiPickedAt >= kPickToShotSteps - 2; },
         [](PlayerFrame&) { VnClockManager::GetInstance()->SetTimeScale(kCreepTimeScale); }},
        {[&](PlayerFrame& f) { return f.uiUiSteps - uiPickedAt >= kPickToShotSteps; },
         [&](PlayerFrame& f) {
             iQualityShown = static_cast<int>(static_cast<Halvix_DisplayScreen*>(CurrentMenu(f.fe))->m_uiQuality);
             f.shot = "options_display";
         }},
        {Always,
         [](PlayerFrame& f) {
             VnClockManager::GetInstance()->SetTimeScale(kWalkTimeScale);
             f.player.MoveTo(222, 308);
         }},
        // Back after a change: the restart notice, then OK.
        {Always, Click()},
        {PopupUp,
         [&](PlayerFrame& f) {
             bNotice = true;
             // The screen stands behind the notice, its entries drawn (it had played out under it, leaving only its
             // status marker).
             const VnAdventureGame_MenuBase* pBehind = CurrentMenu(f.fe);
             const CObjectEntry* pEntry = ToolFindObjectByHash(TolvarHash("DISPLAY\\STRING_OPT04"));
             bScreenBehindNotice = pBehind && pBehind->m_iMenuIndex == M::MENU_DISPLAY &&
                                   pBehind->GetState() == MENU_RUNNING && pEntry && pEntry->PassesDrawTest();
             // One answer, OK: the first button and its caption are not drawn.
             for (const char* pcElement : {"POPUP\\BTN01_GENERIC", "POPUP\\PC_STRING_BTN01"}) {
                 const CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pcElement));
                 ASSERT_NE(p, nullptr) << pcElement;
                 bNoticeShowsNo = bNoticeShowsNo || p->PassesDrawTest();
             }
             f.player.MoveTo(912, 475);
         }},
        {Always, Click()},
        // Options: Audio; the music bar's third segment.
        {OptionScreenUp(M::MENU_OPTIONS), MoveTo(229, 256)},
        {Always, Click()},
        {OptionScreenUp(M::MENU_AUDIO), MoveTo(550, 177)},
        {Always, Click()},
        {Always,
         [&](PlayerFrame& f) {
             fMusic = static_cast<Halvix_AudioScreen*>(CurrentMenu(f.fe))->GetVolume(Halvix_AudioScreen::BAR_MUSIC);
             f.shot = "options_audio";
             f.player.Tap(SDL_SCANCODE_ESCAPE);
         }},
        // Escape goes back a screen at a time.
        {OptionScreenUp(M::MENU_OPTIONS),
         [&](PlayerFrame& f) {
             bBackAtOptions = true;
             f.player.Tap(SDL_SCANCODE_ESCAPE);
         }},
        {MainMenuUp, [&](PlayerFrame&) { bBackAtMain = true; }},
    };
    actions.insert(actions.end(), walk.begin(), walk.end());
    PlayerScript script(actions);
    PlayerRun run;
    run.bDrawScene = true;
    VnTestLogCapture capture;
    RunPlayer(data.Path(), std::ref(script), run);
    EXPECT_EQ(script.Done(), actions.size()) << "the walk stopped at action " << script.Done();
    EXPECT_EQ(iOpenBox, 1);
    // HIGH, or MEDIUM where the device runs below shader model 3.
    EXPECT_EQ(iQualityShown, VnGraphicsSettings::GetShaderModel() >= 3 ? 2 : 1);
    EXPECT_TRUE(bNotice);
    EXPECT_TRUE(bScreenBehindNotice);
    EXPECT_FALSE(bNoticeShowsNo) << "the restart notice shows a NO beside its OK";
    EXPECT_NEAR(fMusic, 0.6f, 1e-6f);
    EXPECT_TRUE(bBackAtOptions);
    EXPECT_TRUE(bBackAtMain);
    // Both kept: the quality in the settings document, the volume in the profile (as a whole percentage).
    const std::string settings = VnTestReadWholeFile(m_home.GameFolder() + "settings.xml");
    EXPECT_NE(settings.find("<m_uiGraphicsQuality>" + std::to_string(iQualityShown) + "</m_uiGraphicsQuality>"),
              std::string::npos)
        << settings;
    const std::string profile = VnTestReadWholeFile(m_home.GameFolder() + "Profiles/Ria_Profile/Ria_Profile.xml");
    const size_t uiMusic = profile.find("<VN_AUDIO_USER_VOL_MUSIC>");
    ASSERT_NE(uiMusic, std::string::npos) << profile;
    EXPECT_NE(profile.find("<Value>60</Value>", uiMusic), std::string::npos) << profile;
    EXPECT_FALSE(capture.Contains("object not found")) << capture.GetText();
    // A box's press once played on its list group, which has no press keys (three messages a click).
    EXPECT_FALSE(capture.Contains("key frame not found")) << capture.GetText();
    // The open list hides the closed box behind it: where the box's value ("Medium") runs past the list's first
    // row ("Low"), x 498 to 522 and y 200 to 221 of the window (left of the cursor), the list's panel is one colour
    // (its see-through panel let the value show).
    ASSERT_TRUE(run.shots.count("quality_list_open"));
    EXPECT_EQ(PixelsOffTheCorner(run.shots["quality_list_open"], 498, 200, 522, 221, "quality_list_open"), 0)
        << "pixels of the closed box's value show through the open list";
    CheckShots(run, {"options_display", "options_audio"});
}

TEST_F(FrontEndPlayer, EscapePausesThePrototypeActAndADecisionIsAnsweredByKey)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    bool bPausedOpen = false, bClockPaused = false, bResumed = false, bClockRunAgain = false;
    bool bStarted = false, bRefusedWhileStarted = true, bCallbackWaited = false, bManagerReadsEscape = false;
    int iChosen = -1, iShownAtKey = -1;
    std::string refusal;
    PlayerScript script({
        // The pointer stands aside, over the scene, in both pictures: where the test before this one in the same
        // process left it, it stood at the window's corner when the test ran alone.
        {[&](PlayerFrame& f) { return InPrototypeAct(f) && PauseMenu(f).IsLoaded(); }, MoveTo(550, 177)},
        {Always, Tap(SDL_SCANCODE_ESCAPE)},
        {[&](PlayerFrame& f) { return PauseMenuUp(f); }, MoveTo(550, 177)},
        {Always,
         [&](PlayerFrame& f) {
             bPausedOpen = PauseMenu(f).IsShown();
             bClockPaused = f.app.GetGameManager().IsPauseRequested();
             bManagerReadsEscape = !VnAdventureGame_PauseManager::IsControlledActorUnderHumanControl();
             f.shot = "pause_menu";
         }},
        // Resume has the focus as the menu opens: Enter resumes.
        {Always, Tap(SDL_SCANCODE_RETURN)},
        {[&](PlayerFrame& f) { return !PauseMenu(f).IsMenuOpen(); },
         [&](PlayerFrame& f) {
             bResumed = !PauseMenu(f).IsShown();
             bClockRunAgain = !f.app.GetGameManager().IsPauseRequested();
             VnNodeRef script;
             f.app.FindNodeByName(script, "GateScript");
             VnAdventureGame_DecisionManager& d = f.fe.GetDecisions();
             d.AddOption("ask", "DECISION_ASK", script.Get(), "DecisionAnswerOne");
             d.AddOption("leave", "DECISION_LEAVE", script.Get(), "DecisionAnswerTwo");
             bStarted = d.Start();
         }},
        {[](PlayerFrame& f) {
             const VnAdventureGame_DecisionUi& ui = f.fe.GetDecisions().GetUi();
             return ui.m_bShown && !ui.m_bAnimating;
         },
         [&](PlayerFrame& f) {
             f.shot = "decision";
             iShownAtKey = static_cast<int>(f.fe.GetDecisions().GetUi().m_uiValidCount);
             f.player.Tap(SDL_SCANCODE_2);
         }},
        // Until the answers have gone the decision still runs: a new option is refused.
        {Always,
         [&](PlayerFrame& f) {
             iChosen = f.fe.GetDecisions().GetUi().m_iChosen;
             bCallbackWaited = f.fe.GetDecisions().IsStarted();
             bRefusedWhileStarted = !f.fe.GetDecisions().AddOption("late", "DECISION_WAIT", nullptr, "Late");
             refusal = f.fe.GetDecisions().GetRefusal();
         }},
        {[](PlayerFrame& f) { return !f.fe.GetDecisions().IsStarted(); }, [](PlayerFrame&) {}},
    });
    PlayerRun run;
    run.bDrawScene = true;
    VnTestLogCapture capture;
    RunPlayer(data.Path(), std::ref(script), run, " -episode 0 -act 1");
    EXPECT_EQ(script.Done(), 9u) << "the walk stopped at action " << script.Done();
    EXPECT_TRUE(bPausedOpen);
    EXPECT_TRUE(bClockPaused);
    EXPECT_TRUE(bManagerReadsEscape); // the prototype act has no hero: the pause manager reads Escape
    EXPECT_TRUE(bResumed);
    EXPECT_TRUE(bClockRunAgain);
    EXPECT_TRUE(bStarted);
    EXPECT_EQ(iShownAtKey, 2);
    EXPECT_EQ(iChosen, 1);
    EXPECT_TRUE(bCallbackWaited);
    EXPECT_TRUE(bRefusedWhileStarted);
    EXPECT_EQ(refusal, "VnAdventureGame_DecisionManager AddOption, unable to add option UI has started\n");
    // The second answer's function was asked of the script node (which has none of that name) and no other.
    EXPECT_TRUE(capture.Contains("\"DecisionAnswerTwo\"")) << capture.GetText();
    EXPECT_FALSE(capture.Contains("\"DecisionAnswerOne\"")) << capture.GetText();
    EXPECT_FALSE(capture.Contains("object not found")) << capture.GetText();
    CheckShots(run, {"pause_menu", "decision"});
}

// Two runs in one test process, as two starts of the game: the first ends at the main menu (its screens counted as
// pop-ups open), the second starts the prototype act, which no menu covers. The act counts no pop-up open, so the
// pointer stays hidden over its scene (the first run's menus were still counted, two of them, and the pointer showed).
TEST_F(FrontEndPlayer, ARunAfterOneThatEndedAtTheMenusCountsNoPopUpInItsAct)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    int iAtMenus = -1, iInAct = -1;
    std::vector<PlayerScript::Action> actions = NewProfileRia();
    actions.push_back({MainMenuUp, [&](PlayerFrame&) { iAtMenus = VnAdventureGame_TolvarBase::GetOpenPopups(); }});
    PlayerScript toMenus(actions);
    PlayerRun first;
    RunPlayer(data.Path(), std::ref(toMenus), first);
    ASSERT_EQ(toMenus.Done(), actions.size()) << "the walk stopped at action " << toMenus.Done();
    PlayerScript inAct({
        {[](PlayerFrame& f) { return InPrototypeAct(f) && PauseMenu(f).IsLoaded(); },
         [&](PlayerFrame&) { iInAct = VnAdventureGame_TolvarBase::GetOpenPopups(); }},
    });
    PlayerRun second;
    RunPlayer(data.Path(), std::ref(inAct), second, " -episode 0 -act 1");
    EXPECT_EQ(inAct.Done(), 1u);
    // The main menu and its background.
    EXPECT_EQ(iAtMenus, 2);
    EXPECT_EQ(iInAct, 0);
}

// The pause menu opened over a question: the answers step aside, and neither their keys nor their clicks reach them
// until the menu has gone; then they come back and answer. (They stayed drawn over the menu and answered: key 1
// chose the first answer in the paused game, and a click on "Quit game" did too, the first answer's button lying
// beneath it.)
TEST_F(FrontEndPlayer, AQuestionStepsAsideUnderThePauseMenu)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    auto ui = [](PlayerFrame& f) -> const VnAdventureGame_DecisionUi& { return f.fe.GetDecisions().GetUi(); };
    bool bStarted = false, bShownUnderMenu = true, bShownAfter = false;
    int iChosenUnderMenu = -2, iChosen = -1;
    PlayerScript script({
        {[&](PlayerFrame& f) { return InPrototypeAct(f) && PauseMenu(f).IsLoaded(); },
         [&](PlayerFrame& f) {
             VnNodeRef node;
             f.app.FindNodeByName(node, "GateScript");
             VnAdventureGame_DecisionManager& d = f.fe.GetDecisions();
             d.AddOption("ask", "DECISION_ASK", node.Get(), "DecisionAnswerOne");
             d.AddOption("leave", "DECISION_LEAVE", node.Get(), "DecisionAnswerTwo");
             bStarted = d.Start();
         }},
        {[&](PlayerFrame& f) { return ui(f).m_bShown && !ui(f).m_bAnimating && ui(f).IsShown(); },
         Tap(SDL_SCANCODE_ESCAPE)},
        {[&](PlayerFrame& f) { return PauseMenuUp(f); },
         [&](PlayerFrame& f) {
             bShownUnderMenu = ui(f).IsShown();
             f.player.Tap(SDL_SCANCODE_1);
         }},
        {Always, [](PlayerFrame&) {}},
        {Always,
         [&](PlayerFrame& f) {
             iChosenUnderMenu = ui(f).m_iChosen;
             f.player.Tap(SDL_SCANCODE_ESCAPE);
         }},
        {[&](PlayerFrame& f) { return !PauseMenu(f).IsMenuOpen() && ui(f).IsShown(); },
         [&](PlayerFrame& f) {
             bShownAfter = ui(f).m_bShown != 0;
             f.player.Tap(SDL_SCANCODE_2);
         }},
        {Always, [&](PlayerFrame& f) { iChosen = ui(f).m_iChosen; }},
        {[](PlayerFrame& f) { return !f.fe.GetDecisions().IsStarted(); }, [](PlayerFrame&) {}},
    });
    PlayerRun run;
    VnTestLogCapture capture;
    RunPlayer(data.Path(), std::ref(script), run, " -episode 0 -act 1");
    EXPECT_EQ(script.Done(), 8u) << "the walk stopped at action " << script.Done();
    EXPECT_TRUE(bStarted);
    EXPECT_FALSE(bShownUnderMenu);
    EXPECT_EQ(iChosenUnderMenu, -1);
    EXPECT_TRUE(bShownAfter);
    EXPECT_EQ(iChosen, 1);
    // The second answer's function was asked of the script node, and the first's never.
    EXPECT_TRUE(capture.Contains("\"DecisionAnswerTwo\"")) << capture.GetText();
    EXPECT_FALSE(capture.Contains("\"DecisionAnswerOne\"")) << capture.GetText();
}

// With a hero under the player's control, the hero's own pause input opens and closes the pause menu (the pause
// manager then leaves Escape alone, so one tap toggles the menu once, not twice).
TEST_F(FrontEndPlayer, TheHeroUnderThePlayersControlPausesAndResumesWithEscape)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    auto hero = [](PlayerFrame& f) { return f.app.GetGameManager().GetControlledActor(); };
    const VnNodeBase* pHero = nullptr;
    const VnNodeBase* pOpenedBy = nullptr;
    bool bHeroReadsPause = false, bClockPaused = false, bClosed = false, bClockRunAgain = false;
    PlayerScript script({
        {[&](PlayerFrame& f) {
             return f.app.IsStartDone() && f.fe.GetCurrentMenuIndex() == 0 && PauseMenu(f).IsLoaded() && hero(f) &&
                    hero(f)->m_BehaviourMachine.TopId() == 0;
         },
         [&](PlayerFrame& f) {
             bHeroReadsPause = VnAdventureGame_PauseManager::IsControlledActorUnderHumanControl();
             f.player.Tap(SDL_SCANCODE_ESCAPE);
         }},
        {[&](PlayerFrame& f) { return PauseMenuUp(f); },
         [&](PlayerFrame& f) {
             pHero = hero(f);
             pOpenedBy = f.fe.GetPause().GetActor();
             bClockPaused = f.app.GetGameManager().IsPauseRequested();
             f.player.Tap(SDL_SCANCODE_ESCAPE);
         }},
        {[&](PlayerFrame& f) { return !PauseMenu(f).IsMenuOpen() && !PauseMenu(f).m_bInTransition; },
         [&](PlayerFrame& f) {
             bClosed = !PauseMenu(f).IsShown();
             bClockRunAgain = !f.app.GetGameManager().IsPauseRequested();
         }},
    });
    PlayerRun run;
    RunPlayer(
        data.Path(), [&](PlayerFrame& f) { return script(f) && script.Done() < 3; }, run, " -episode 1 -act 1");
    EXPECT_EQ(script.Done(), 3u) << "the walk stopped at action " << script.Done();
    EXPECT_TRUE(bHeroReadsPause);
    ASSERT_NE(pHero, nullptr);
    EXPECT_EQ(pOpenedBy, pHero);
    EXPECT_TRUE(bClockPaused);
    EXPECT_TRUE(bClosed);
    EXPECT_TRUE(bClockRunAgain);
}

// The keyboard player of act 1 (no pad: the screens are in mouse mode): the option the marker stands at is the one
// with the focus, whether the menu has just opened, came back from the collections screen or the pointer moved, and
// the arrows step from it. The marker is read from the screen ("PAUSED\HILITE_STATUS" stands at the option's label,
// frames 0 to 3 for OPT01 to OPT04 in the act's package).
TEST_F(FrontEndPlayer, ThePauseMenusArrowsStepFromTheMarkedOptionWhereverTheFocusCameFrom)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    auto frameOf = [](const char* pcElement) {
        const CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pcElement));
        return p ? static_cast<int>(p->m_uiCurrentFrame) : -1;
    };
    enum Input
    {
        NOTHING,
        UP,
        DOWN,
        DOWN_TWICE,              // two taps three frames apart, well within a held direction's repeat delay
        TO_COLLECTIONS_AND_BACK, // Enter on the focused option (collections), then Escape there
        POINTER_TO_MAIN_MENU,    // onto "Main menu" (option 2)
        POINTER_OFF,             // beside every option
        CLOSE_AND_OPEN,          // Escape twice
    };
    // What the player does, then the option that has the focus and the one the marker shows (the same).
    struct Row
    {
        const char* pcWhat;
        Input eInput;
        int iOption;
    };
    const Row rows[] = {
        {"a new pause", NOTHING, 0},
        {"up at the top", UP, 0},
        {"down", DOWN, 1},
        {"back from the collections screen", TO_COLLECTIONS_AND_BACK, 1},
        {"down after coming back", DOWN, 2},
        {"up", UP, 1},
        {"up", UP, 0},
        {"down", DOWN, 1},
        {"two quick downs", DOWN_TWICE, 3},
        {"pointer onto main menu", POINTER_TO_MAIN_MENU, 2},
        {"pointer off the options", POINTER_OFF, 2},
        {"up after the pointer left", UP, 1},
        {"down", DOWN, 2},
        {"down to the bottom", DOWN, 3},
        {"down at the bottom", DOWN, 3},
        {"closed and opened again", CLOSE_AND_OPEN, 0},
    };
    constexpr int kRows = static_cast<int>(sizeof(rows) / sizeof(rows[0]));
    int aiFocus[kRows], aiMarker[kRows], aiPosition[kRows];
    for (int i = 0; i < kRows; ++i) aiFocus[i] = aiMarker[i] = aiPosition[i] = -9;
    int iLastKeyFrame = 0;
    // The menu open and taking keys: the previous step's repeat delay (15 updates) and a press's delay are over.
    auto ready = [&](PlayerFrame& f) {
        return PauseMenuUp(f) && PauseMenu(f).m_fClickDelay <= 0.0f && f.iFrame > iLastKeyFrame + 20 &&
               !VnAdventureGame_Collectables::IsOpen();
    };
    auto tap = [&](PlayerFrame& f, SDL_Scancode e) {
        f.player.Tap(e);
        iLastKeyFrame = f.iFrame;
    };
    std::vector<PlayerScript::Action> actions = {
        {[&](PlayerFrame& f) {
             const VnSgActorNode* pHero = f.app.GetGameManager().GetControlledActor();
             return f.app.IsStartDone() && f.fe.GetCurrentMenuIndex() == 0 && PauseMenu(f).IsLoaded() && pHero &&
                    pHero->m_BehaviourMachine.TopId() == 0;
         },
         [&](PlayerFrame& f) {
             f.player.MoveTo(1000, 600); // the pointer rests beside the options
             tap(f, SDL_SCANCODE_ESCAPE);
         }},
    };
    for (int i = 0; i < kRows; ++i) {
        const Row& row = rows[i];
        switch (row.eInput) {
        case NOTHING:
            break;
        case UP:
            actions.push_back({ready, [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_UP); }});
            break;
        case DOWN:
            actions.push_back({ready, [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_DOWN); }});
            break;
        case DOWN_TWICE:
            actions.push_back({ready, [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_DOWN); }});
            actions.push_back({[&](PlayerFrame& f) { return f.iFrame >= iLastKeyFrame + 3; },
                               [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_DOWN); }});
            break;
        case TO_COLLECTIONS_AND_BACK:
            actions.push_back({ready, [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_RETURN); }});
            actions.push_back({[](PlayerFrame& f) {
                                   return VnAdventureGame_Collectables::IsOpen() &&
                                          !f.fe.GetCollections().m_bTransition;
                               },
                               [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_ESCAPE); }});
            break;
        case POINTER_TO_MAIN_MENU:
            actions.push_back({ready, [&](PlayerFrame& f) {
                                   f.player.MoveTo(250, 256);
                                   iLastKeyFrame = f.iFrame;
                               }});
            break;
        case POINTER_OFF:
            actions.push_back({ready, [&](PlayerFrame& f) {
                                   f.player.MoveTo(1000, 600);
                                   iLastKeyFrame = f.iFrame;
                               }});
            break;
        case CLOSE_AND_OPEN:
            actions.push_back({ready, [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_ESCAPE); }});
            actions.push_back({[&](PlayerFrame& f) { return !PauseMenu(f).IsMenuOpen(); },
                               [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_ESCAPE); }});
            break;
        }
        // Read once the menu takes keys again (the input of the step has been taken by then).
        actions.push_back({ready, [&, i](PlayerFrame& f) {
                               aiFocus[i] = PauseMenu(f).m_iRequestedItem;
                               aiMarker[i] = frameOf("PAUSED\\HILITE_STATUS");
                               aiPosition[i] = frameOf("PAUSED\\HILITE_POS");
                           }});
    }
    PlayerScript script(actions);
    PlayerRun run;
    RunPlayer(
        data.Path(), [&](PlayerFrame& f) { return script(f) && script.Done() < actions.size(); }, run,
        " -episode 1 -act 1");
    EXPECT_EQ(script.Done(), actions.size()) << "the walk stopped at action " << script.Done();
    for (int i = 0; i < kRows; ++i) {
        SCOPED_TRACE(rows[i].pcWhat);
        EXPECT_EQ(aiFocus[i], rows[i].iOption) << "row " << i;
        EXPECT_EQ(aiMarker[i], rows[i].iOption) << "row " << i;
        EXPECT_EQ(aiPosition[i], rows[i].iOption) << "row " << i;
    }
}

// From an act whose window clears to the renderer's grey (the prototype act's), the player leaves for the main menu
// with the keys (Escape, Down twice to "Main menu", Enter, Right to YES, Enter): while the main menu fades in, the
// window clears to black (the menu faded in over the act's grey for about a second).
TEST_F(FrontEndPlayer, FromAnActToTheMainMenuTheMenuFadesInOverBlack)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    auto clearChannel = [](float* pfBrightest) {
        const VnSgWindowNode* pWindow = VnWindowManagerBase::GetInstance()->GetDefaultWindow();
        for (int c = 0; c < 3 && pWindow; ++c) *pfBrightest = std::max(*pfBrightest, pWindow->GetClearColour()[c]);
    };
    float fInAct = 0.0f, fAtMenu = 0.0f;
    int iMenuFrames = 0;
    PlayerScript script({
        {[&](PlayerFrame& f) {
             return f.app.IsStartDone() && f.app.GetGameManager().GetEpisode() == 0 &&
                    f.fe.GetCurrentMenuIndex() == 0 && PauseMenu(f).IsLoaded();
         },
         [&](PlayerFrame& f) {
             clearChannel(&fInAct);
             f.player.Tap(SDL_SCANCODE_ESCAPE);
         }},
        {PauseMenuUp, Tap(SDL_SCANCODE_DOWN)},
        {PauseMenuUp, Tap(SDL_SCANCODE_DOWN)},
        {PauseMenuUp, Tap(SDL_SCANCODE_RETURN)},
        {PopupUp, Tap(SDL_SCANCODE_RIGHT)},
        {Always, Tap(SDL_SCANCODE_RETURN)},
        // Each frame from the main menu's opening until it has run for a second of the UI's time.
        {[&](PlayerFrame& f) {
             if (f.fe.GetCurrentMenuIndex() != VnAdventureGame_MenuManager::MENU_MAIN) return false;
             clearChannel(&fAtMenu);
             return MenuRunning(f.fe, VnAdventureGame_MenuManager::MENU_MAIN) && ++iMenuFrames > 60;
         },
         [](PlayerFrame&) {}},
    });
    PlayerRun run;
    VnTestLogCapture capture;
    RunPlayer(data.Path(), std::ref(script), run, " -episode 0 -act 1");
    ASSERT_EQ(script.Done(), 7u) << "the walk stopped at action " << script.Done() << "\n" << capture.GetText();
    // The act's window cleared to grey: the menu's black is its own.
    EXPECT_GT(fInAct, 0.5f);
    EXPECT_EQ(fAtMenu, 0.0f);
}

// On the way from an act to the main menu (Main menu, YES) the pause menu's background fades the act to black, and
// from there the screen stays black until the menu comes in: the act is not drawn again. (The background cleared
// again in the frame the act ended, while the left act still stood in the scene for the frames the engine settles:
// the yard came back under it for a moment before the black.)
TEST_F(FrontEndPlayer, OnTheWayToTheMainMenuTheActIsNotSeenAgainOnceTheScreenIsBlack)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    // The mean of the sampled channels (0 to 255) of a frame kept.
    const auto brightness = [](VnTestImage& image) {
        double dSum = 0.0;
        int iCount = 0;
        for (uint32_t y = 0; y < image.m_uiHeight; y += 8)
            for (uint32_t x = 0; x < image.m_uiWidth; x += 8, ++iCount) {
                const uint8_t* p = image.At(x, y);
                dSum += (p[0] + p[1] + p[2]) / 3.0;
            }
        return iCount ? dSum / iCount : 0.0;
    };
    bool bLeaving = false;
    std::vector<double> frames;
    PlayerScript script({
        {[&](PlayerFrame& f) {
             return f.app.IsStartDone() && f.app.GetGameManager().GetEpisode() == 0 &&
                    f.fe.GetCurrentMenuIndex() == 0 && PauseMenu(f).IsLoaded();
         },
         Tap(SDL_SCANCODE_ESCAPE)},
        {PauseMenuUp, Tap(SDL_SCANCODE_DOWN)},
        {PauseMenuUp, Tap(SDL_SCANCODE_DOWN)},
        {PauseMenuUp, Tap(SDL_SCANCODE_RETURN)},
        {PopupUp, Tap(SDL_SCANCODE_RIGHT)},
        {Always,
         [&](PlayerFrame& f) {
             f.player.Tap(SDL_SCANCODE_RETURN);
             bLeaving = true;
         }},
        {[&](PlayerFrame& f) { return f.fe.GetCurrentMenuIndex() == VnAdventureGame_MenuManager::MENU_MAIN; },
         [&](PlayerFrame&) { bLeaving = false; }},
    });
    PlayerRun run;
    run.bDrawScene = true;
    RunPlayer(
        data.Path(),
        [&](PlayerFrame& f) {
            // The frame drawn after the last step, then this frame's.
            if (run.shots.count("leaving")) {
                frames.push_back(brightness(run.shots["leaving"]));
                run.shots.erase("leaving");
            }
            if (bLeaving) f.shot = "leaving";
            return script(f);
        },
        run, " -episode 0 -act 1");
    ASSERT_EQ(script.Done(), 7u) << "the walk stopped at action " << script.Done();
    ASSERT_GT(frames.size(), 10u);
    // The act as the pause menu begins to go (its grey ground is far above 10), then black (below 1).
    EXPECT_GT(frames.front(), 10.0);
    size_t uiBlack = 0;
    while (uiBlack < frames.size() && frames[uiBlack] >= 1.0) ++uiBlack;
    ASSERT_LT(uiBlack, frames.size()) << "the screen never went black";
    std::string after;
    for (size_t i = uiBlack; i < frames.size(); ++i)
        if (frames[i] >= 2.0) after += std::to_string(i - uiBlack) + ":" + std::to_string(frames[i]) + " ";
    EXPECT_EQ(after, "") << "frames after the first black one (of " << frames.size() - uiBlack << ") brighter than 2";
}

// A new profile's main menu: the player clicks "Episode 1" as soon as its tile is drawn, while the menu's title still
// plays in (the screen takes input once the title is in). The click is kept and answered then: the menu leaves for
// the episode (the click was lost and the tile only lit up under the pointer).
TEST_F(FrontEndPlayer, AClickOnATileWhileTheMainMenuPlaysInIsAnsweredOnceItIsIn)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    using M = VnAdventureGame_MenuManager;
    bool bClickedDuringIntro = false;
    bool bLeftMain = false;
    int iFramesAfterTitle = 0;
    std::vector<PlayerScript::Action> actions = NewProfileRia();
    const std::vector<PlayerScript::Action> walk = {
        // The tile is drawn (its intro done), the title is not.
        {[](PlayerFrame& f) {
             return MenuRunning(f.fe, M::MENU_MAIN) && Finished("MAIN_MENU\\ANIM_OPT02") &&
                    !Finished("MAIN_MENU\\SCREENTITLE");
         },
         MoveTo(370, 228)},
        {Always,
         [&](PlayerFrame& f) {
             bClickedDuringIntro = !Finished("MAIN_MENU\\SCREENTITLE");
             f.player.Click();
         }},
        // Half a second of the UI's time after the title is in, or the menu has gone.
        {[&](PlayerFrame& f) {
             if (f.fe.GetCurrentMenuIndex() != M::MENU_MAIN) return true;
             return Finished("MAIN_MENU\\SCREENTITLE") && ++iFramesAfterTitle > 8;
         },
         [&](PlayerFrame& f) {
             const VnAdventureGame_MenuBase* p = CurrentMenu(f.fe);
             bLeftMain = !p || p->m_iMenuIndex != M::MENU_MAIN || p->GetState() != MENU_RUNNING;
         }},
    };
    actions.insert(actions.end(), walk.begin(), walk.end());
    PlayerScript script(actions);
    PlayerRun run;
    VnTestLogCapture capture;
    RunPlayer(data.Path(), std::ref(script), run);
    ASSERT_EQ(script.Done(), actions.size()) << "the walk stopped at action " << script.Done();
    ASSERT_TRUE(bClickedDuringIntro) << "the title was in before the click";
    // The main menu is closing for the episode menu, or the next screen is up.
    EXPECT_TRUE(bLeftMain) << "the click was lost";
}

// The main menu's Collections: once the screen is in, nothing of the menu background shows through it where the
// background's title stands ("CORVANE" and the profile's name, x 900 to 1100 and y 30 to 110 of the window: one
// colour there).
TEST_F(FrontEndPlayer, TheCollectionsScreenHidesTheMenuBackgroundsTitle)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    std::vector<PlayerScript::Action> actions = NewProfileRia();
    const std::vector<PlayerScript::Action> walk = {
        {MainMenuUp, MoveTo(258, 500)},
        {Always, Click()},
        {[](PlayerFrame& f) {
             VnAdventureGame_Collectables& c = f.fe.GetCollections();
             return c.IsShown() && !c.m_bTransition && Finished("COLLECTIONS\\SCREENTITLE");
         },
         [](PlayerFrame& f) { f.shot = "collections"; }},
        {Always, [](PlayerFrame&) {}},
    };
    actions.insert(actions.end(), walk.begin(), walk.end());
    PlayerScript script(actions);
    PlayerRun run;
    run.bDrawScene = true;
    RunPlayer(data.Path(), std::ref(script), run);
    ASSERT_EQ(script.Done(), actions.size()) << "the walk stopped at action " << script.Done();
    ASSERT_TRUE(run.shots.count("collections"));
    EXPECT_EQ(PixelsOffTheCorner(run.shots["collections"], 900, 30, 1100, 110, "collections"), 0)
        << "pixels of the menu background's title show through the collections";
}

// Ctrl+C in the terminal the program was started from (SIGINT at its default there, as a shell leaves it for a
// program in the foreground): at the main menu after the window lost the focus (the game paused), the program
// ends as it does when its window is closed. (Started with SIGINT ignored, as a script's background job is, the
// program keeps it ignored, as such a job is meant to.)
TEST_F(FrontEndPlayer, AnInterruptEndsTheProgramAfterItsWindowLostTheFocus)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    // A test process run in the background of a script starts with SIGINT ignored: it is put at its default, as a
    // terminal leaves it. A handler already there (the program's, from an earlier start in this process) stays.
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &before), 0);
    if (before.sa_handler == SIG_IGN) {
        struct sigaction atDefault = {};
        atDefault.sa_handler = SIG_DFL;
        ASSERT_EQ(sigaction(SIGINT, &atDefault, nullptr), 0);
    }
    bool bPaused = false, bHandled = false;
    std::vector<PlayerScript::Action> actions = NewProfileRia();
    const std::vector<PlayerScript::Action> walk = {
        {MainMenuUp,
         [](PlayerFrame& f) {
             SDL_Event event{};
             event.type = SDL_WINDOWEVENT;
             event.window.windowID = SDL_GetWindowID(f.app.GetHWnd()->GetSdlWindow());
             event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
             ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
         }},
        {[](PlayerFrame& f) { return f.app.GetState() == VN_APP_PAUSED; },
         [&](PlayerFrame&) {
             bPaused = true;
             // Raised only where the program handles it: at its default the signal would end the test's process.
             struct sigaction now = {};
             sigaction(SIGINT, nullptr, &now);
             bHandled = now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
             if (bHandled) raise(SIGINT);
         }},
        {Always, [](PlayerFrame&) {}},
    };
    actions.insert(actions.end(), walk.begin(), walk.end());
    PlayerScript script(actions);
    script.EndsTheProgram();
    PlayerRun run;
    RunPlayer(data.Path(), std::ref(script), run);
    if (before.sa_handler == SIG_IGN) sigaction(SIGINT, &before, nullptr);
    EXPECT_TRUE(bPaused) << "the lost focus did not pause the game";
    EXPECT_TRUE(bHandled) << "the program left SIGINT at its default";
    EXPECT_TRUE(run.bQuitRequested) << "the interrupt did not end the program";
}

namespace
{
// The bright pixels (any channel above 150) of PLAY's caption on the profile screen's select page at 1280 x 720:
// its letters, over the dark ground (the button's ring is dim).
int PlayCaptionPixels(VnTestImage& image)
{
    int n = 0;
    for (uint32_t y = 372; y < 392; ++y)
        for (uint32_t x = 655; x < 705; ++x) {
            const uint8_t* p = image.At(x, y);
            if (p[0] > 150 || p[1] > 150 || p[2] > 150) ++n;
        }
    return n;
}
} // namespace

// A returning player's first click on the profile screen: PLAY answers only once a profile is chosen, so it is not
// drawn before (it was drawn from the start, and a click on it soon after start did nothing). Clicking the profile's
// row brings PLAY in, and a click on it goes on to the main menu with that profile.
TEST_F(FrontEndPlayer, PlayIsDrawnOnlyOnceAProfileIsChosenAndThenTakesTheClick)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    const std::string profiles = KeepRiasProfile();
    using P = Halvix_ProfileScreen;
    bool bPlayAnswersBefore = true, bPlayAnswersAfter = false, bMainMenu = false;
    int iChosen = -1;
    PlayerScript script({
        {ProfilePageUp(P::PAGE_SELECT),
         [&](PlayerFrame& f) {
             bPlayAnswersBefore = ProfileScreen(f)->IsSelectable(P::ITEM_SELECT);
             f.shot = "select_page";
             f.player.MoveTo(453, 219);
         }},
        {Always, Click()},
        // PLAY's fade in: 10 of the package's frames.
        {[](PlayerFrame& f) { return ProfilePageReady(f.fe, P::PAGE_SELECT) && Finished("PROFILES\\SP_BTN02_ANIM"); },
         [&](PlayerFrame& f) {
             iChosen = ProfileScreen(f)->m_iSelected;
             bPlayAnswersAfter = ProfileScreen(f)->IsSelectable(P::ITEM_SELECT);
             f.shot = "chosen";
             f.player.MoveTo(680, 395);
         }},
        {Always, Click()},
        {MainMenuUp, [&](PlayerFrame&) { bMainMenu = true; }},
    });
    PlayerRun run;
    run.bDrawScene = true;
    RunPlayer(data.Path(), std::ref(script), run);
    ASSERT_EQ(script.Done(), 5u) << "the walk stopped at action " << script.Done();
    EXPECT_FALSE(bPlayAnswersBefore);
    ASSERT_TRUE(run.shots.count("select_page") && run.shots.count("chosen"));
    // Nothing of PLAY's caption before a profile is chosen; its letters once one is.
    EXPECT_EQ(PlayCaptionPixels(run.shots["select_page"]), 0);
    EXPECT_GT(PlayCaptionPixels(run.shots["chosen"]), 40);
    EXPECT_EQ(iChosen, 0);
    EXPECT_TRUE(bPlayAnswersAfter);
    EXPECT_TRUE(bMainMenu) << "PLAY did not lead to the main menu";
}

// A settings document that cannot be read is told as the profile screen comes in, its notice over the menu
// background alone. The screen's text highlight, which the screen hides in each frame it runs, stood as a bare bar
// above the notice until its OK: the screen came in with it shown, and the notice held the screen still before its
// next frame. Once the notice is answered the list comes in, without the bar.
TEST_F(FrontEndPlayer, TheSettingsNoticeAtTheProfileScreenHasNoBarAboveIt)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    KeepRiasProfile();
    std::ofstream(m_home.GameFolder() + "settings.xml", std::ios::trunc)
        << "<?xml version=\"1.0\"?>\n<Corvane_Settings>\n<m_uiWidth>1280";
    using P = Halvix_ProfileScreen;
    const auto barDrawn = [] {
        const CObjectEntry* p = ToolFindObjectByHash(TolvarHash("PROFILES\\TEXT_HILIGHT"));
        return p && p->PassesDrawTest();
    };
    std::string header;
    int iNoticeFrames = 0, iBarFrames = 0;
    bool bBarOnTheList = true;
    PlayerScript script({
        {PopupUp, [&](PlayerFrame&) { header = VnTestShownText("POPUP\\HEADER_GENERIC"); }},
        {Always, Tap(SDL_SCANCODE_RETURN)},
        {ProfilePageUp(P::PAGE_SELECT), [&](PlayerFrame&) { bBarOnTheList = barDrawn(); }},
    });
    PlayerRun run;
    RunPlayer(
        data.Path(),
        [&](PlayerFrame& f) {
            if (PopupOpen()) {
                ++iNoticeFrames;
                if (barDrawn()) ++iBarFrames;
            }
            return script(f);
        },
        run);
    ASSERT_EQ(script.Done(), 3u) << "the walk stopped at action " << script.Done();
    EXPECT_EQ(header, "SETTINGS NOT READ");
    EXPECT_GE(iNoticeFrames, 5);
    EXPECT_EQ(iBarFrames, 0);
    EXPECT_FALSE(bBarOnTheList);
}

// A profile that has reached act 2 and has no saved game, at the episode menu by the keys: once the menu is in, its
// marker (the status square at the right of the items) stands on "Act 1", the first item that can be taken, and one
// Enter takes it: the question before starting an act comes up, and it says the saved game is replaced only if there
// is one. The square stood on the greyed-out "Continue" and the first Enter only moved the highlight.
TEST_F(FrontEndPlayer, TheEpisodeMenusMarkerStartsOnTheFirstActOfferedAndOneEnterTakesIt)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    using M = VnAdventureGame_MenuManager;
    using E = Halvix_EpisodeMenu;
    auto episodeMenu = [](PlayerFrame& f) { return static_cast<E*>(CurrentMenu(f.fe)); };
    int iFocus = -2, iMarkerFrame = -2, iActChoice = -2, iPending = -2;
    bool bMarkerDrawn = false, bQuestion = false;
    std::string question;
    std::vector<PlayerScript::Action> actions = NewProfileRia();
    const std::vector<PlayerScript::Action> walk = {
        {MainMenuUp,
         [](PlayerFrame& f) {
             f.app.GetGameManager().GetProfiles().GetCurrent().SetActReached(1, 2);
             f.player.Tap(SDL_SCANCODE_DOWN);
         }},
        {Always, Tap(SDL_SCANCODE_RETURN)},
        // The menu's title, flashes and items in.
        {[](PlayerFrame& f) {
             if (!MenuRunning(f.fe, M::MENU_EPISODES)) return false;
             for (const char* pc : {"EPISODE_PROGRESS\\SCREENTITLE", "EPISODE_PROGRESS\\ANIM_FLASHES",
                                    "EPISODE_PROGRESS\\ANIM_OPT01", "EPISODE_PROGRESS\\ANIM_OPT05"})
                 if (!Finished(pc)) return false;
             return true;
         },
         [](PlayerFrame&) {}},
        // The marker as the player sees it, before any key.
        {Always,
         [&](PlayerFrame& f) {
             iFocus = episodeMenu(f)->m_iRequestedFocus;
             const CObjectEntry* p = ToolFindObjectByHash(TolvarHash("EPISODE_PROGRESS\\HILITE_STATUS"));
             iMarkerFrame = p ? static_cast<int>(p->m_uiCurrentFrame) : -1;
             bMarkerDrawn = p && p->PassesDrawTest();
             f.shot = "episode_menu";
         }},
        {Always, Tap(SDL_SCANCODE_RETURN)},
        {[](PlayerFrame& f) { return PopupIn() || !MenuRunning(f.fe, M::MENU_EPISODES); },
         [&](PlayerFrame& f) {
             bQuestion = PopupIn();
             if (MenuRunning(f.fe, M::MENU_EPISODES)) {
                 iActChoice = episodeMenu(f)->m_iActChoice;
                 iPending = episodeMenu(f)->m_iPendingQuestion;
             }
             const CTextObject* p = ObjectManager::Get().FindTextObject(TolvarHash("POPUP\\DESC_GENERIC"));
             question = p && p->GetText() ? p->GetText() : "";
         }},
    };
    actions.insert(actions.end(), walk.begin(), walk.end());
    PlayerScript script(actions);
    PlayerRun run;
    run.bDrawScene = true;
    RunPlayer(data.Path(), std::ref(script), run);
    ASSERT_EQ(script.Done(), actions.size()) << "the walk stopped at action " << script.Done();
    EXPECT_EQ(iFocus, E::ITEM_ACT1);
    // The square's labels OPT01 to OPT05 are its frames 0 to 4.
    EXPECT_EQ(iMarkerFrame, 1);
    EXPECT_TRUE(bMarkerDrawn);
    EXPECT_TRUE(bQuestion) << "the first Enter did not take act 1";
    EXPECT_EQ(iActChoice, 0);
    EXPECT_EQ(iPending, 1);
    EXPECT_EQ(question, "If the episode has a saved game, this replaces it.");
    // On the screen: the square (120, 220, 255) beside "Act 1" (its 12 x 12 pixels at x 414, y 210), nothing of it
    // beside "Continue" (y 169).
    ASSERT_TRUE(run.shots.count("episode_menu"));
    VnTestImage& shot = run.shots["episode_menu"];
    auto squarePixels = [&](uint32_t uiTop) {
        int n = 0;
        for (uint32_t y = uiTop - 6; y < uiTop + 18; ++y)
            for (uint32_t x = 404; x < 438; ++x) {
                const uint8_t* p = shot.At(x, y);
                if (std::abs(p[0] - 120) < 30 && std::abs(p[1] - 220) < 30 && p[2] > 225) ++n;
            }
        return n;
    };
    EXPECT_GE(squarePixels(210), 100);
    EXPECT_EQ(squarePixels(169), 0);
}
