// The front end end to end: the program's own start-up, headless on Mesa,
// with its front end installed and scripted input standing in for the player:
// the splash screen, the profile screen's name page (typing a new name and
// Enter), the main menu (a click on the first tile that can be played), the
// episode menu, which starts the first act of a new profile at once (and stays
// up for a profile with progress), and the load screen that loads the act. Each screen is checked by its state as the
// walk passes it. Without the front end's workspace the program says so and
// ends instead of waiting at the splash screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/ToolRenderer.h"
#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/log/VnLog.h"
#include "core/object/VnTypeRecord.h"
#include "game/ui/Halvix_EpisodeMenu.h"
#include "game/ui/Halvix_MainMenu.h"
#include "game/ui/Halvix_ProfileScreen.h"
#include "game/ui/Halvix_SplashScreen.h"
#include "game/ui/VnFrontEnd.h"
#include "render/core/VnScreenshots.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestBackBuffer.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestFrontEndWalk.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
constexpr uint32_t kWalkWidth = 640;
constexpr uint32_t kWalkHeight = 360;
// A channel may differ by this much (rounding in the software rasteriser) ...
constexpr uint32_t kShotTolerance = 8;
// ... and this many pixels by more (animations are timed in real time: a pulse or blink may be a step apart).
constexpr uint32_t kShotPixelsAllowed = kWalkWidth * kWalkHeight / 100;
// The screens animate in real time (the UI runs 60 steps a second whatever the
// frame rate): the walk takes some seconds; past this the test gives up.
constexpr double kWalkSeconds = 90.0;
bool WithinWalkTime(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kWalkSeconds;
}

// Compares the picture with tests/app/<name>.png; VN_UPDATE_REFERENCE=1 writes
// it instead (look at it before committing it). On a mismatch the picture got
// and the difference are written beside the reference.
void CheckReference(const std::string& name, const VnTestImage& got)
{
    const std::string reference = std::string(VN_TEST_SOURCE_ROOT) + "/tests/app/" + name + ".png";
    const char* pcUpdate = std::getenv("VN_UPDATE_REFERENCE");
    if (pcUpdate && std::strcmp(pcUpdate, "1") == 0) {
        EXPECT_TRUE(VnTestWritePng(reference, got)) << reference;
        return;
    }
    VnTestImage expected;
    std::string error;
    const bool bHaveReference = VnTestReadPng(reference, expected, error);
    const VnTestImageDiff diff = VnTestCompareImages(got, expected, kShotTolerance);
    const bool bMatch = bHaveReference && diff.m_bSameSize && diff.m_uiPixelsOver <= kShotPixelsAllowed;
    if (!bMatch) {
        const std::string base = std::string(VN_TEST_SOURCE_ROOT) + "/tests/app/" + name;
        EXPECT_TRUE(VnTestWritePng(base + ".got.png", got));
        if (diff.m_bSameSize) {
            EXPECT_TRUE(VnTestWritePng(base + ".diff.png", diff.m_diff));
        }
    }
    ASSERT_TRUE(bHaveReference) << error;
    ASSERT_TRUE(diff.m_bSameSize) << "reference " << expected.m_uiWidth << " x " << expected.m_uiHeight;
    EXPECT_LE(diff.m_uiPixelsOver, kShotPixelsAllowed)
        << "pixels beyond the tolerance; the largest channel difference is " << diff.m_uiMaxDelta;
}

class FrontEndWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("VN_HEADLESS", "1", 1);
        ASSERT_TRUE(m_home.WriteDisplaySettings(kWalkWidth, kWalkHeight));
    }
    VnTestUserHome m_home;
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
    VnRegisterAllTypes();
    {
        Halvix_Application application;
        VnInstallSeams(application);
        std::unique_ptr<VnFrontEnd> pFrontEnd = VnInstallFrontEnd(application);
        VnTestWalkScript script(*pFrontEnd, log);
        pFrontEnd->SetScriptedInput([&script](int iFrame, VnScreenInput& input) { script(iFrame, input); });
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
        const auto start = std::chrono::steady_clock::now();
        while (WithinWalkTime(start) && application.Tick()) {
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
        result.iProfiles = game.GetProfileCount();
        result.iCurrentProfile = game.GetCurrentProfileIndex();
        result.bSoundBankLoaded = game.GetSoundBank().PollLoaded() != 0;
        if (result.iCurrentProfile >= 0) {
            if (const ProfileEntry* p = game.GetProfile(result.iCurrentProfile).FindEntry("Name", false))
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
    VnTestDataFolder data(root.c_str(), {"Common", "Prototype", "Episode_1"});
    ASSERT_TRUE(data.IsReady());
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
    const std::string root = VN_TEST_RUN_TREE;
    VnTestDataFolder data(root.c_str(), {"Common", "Prototype", "Episode_1"});
    ASSERT_TRUE(data.IsReady());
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
    const std::string root = VN_TEST_RUN_TREE;
    VnTestDataFolder data(root.c_str(), {"Prototype", "Episode_1"});
    ASSERT_TRUE(data.IsReady());
    const std::string common = data.P("Data/Common");
    ASSERT_EQ(std::system(("cp -r '" + root + "/Data/Common' '" + common + "'").c_str()), 0);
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
    // The damaged profile is not listed (and kept as it was); the main menu works without its pictures.
    EXPECT_EQ(log.iProfilesAtNamePage, 0);
    EXPECT_TRUE(std::ifstream(profiles + "/Bad_Profile.xml").good());
    EXPECT_EQ(log.aiTileStates[1], Halvix_MainMenu::TILE_PLAY);
    EXPECT_EQ(log.iEpisodeTile, 2);
    EXPECT_TRUE(result.bReachedAct);
    EXPECT_EQ(result.profileName, "Ria");
}

TEST_F(FrontEndWalk, WithoutTheFrontEndWorkspaceTheProgramSaysSoAndEnds)
{
    const std::string root = VN_TEST_RUN_TREE;
    // Common without its workspace: a copy of the run tree's front-end data minus the workspace.
    VnTestDataFolder data(root.c_str(), {"Prototype", "Episode_1"});
    ASSERT_TRUE(data.IsReady());
    const std::string common = data.P("Data/Common");
    ASSERT_EQ(std::system(("cp -r '" + root + "/Data/Common' '" + common + "'").c_str()), 0);
    ASSERT_EQ(std::remove((common + "/WorkSpace/Cutscene_FE_01.Vvw").c_str()), 0);
    VnTestLogCapture capture;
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
