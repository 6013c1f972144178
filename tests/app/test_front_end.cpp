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
// each key a tap shorter than a frame. The layout, the menus and the pause have files of their own.
#include "tests/app/front_end_fixture.h"

TEST_F(FrontEndWalk, WithoutTheFrontEndWorkspaceTheProgramSaysSoAndEnds)
{
    // Common without its workspace: a copy of the run tree's front-end data minus the workspace.
    ASSERT_TRUE(data.Link({"Prototype", "Episode_1"}, {"Common"}));
    const std::string common = data.P("Data/Common");
    ASSERT_EQ(std::remove((common + "/WorkSpace/Cutscene_FE_01.Vvw").c_str()), 0);
    VnTestLogCapture capture;
    const VnTestCleanScreens clean;
    bool bQuit = false, bFailed = false;
    int iFrames = 0;
    {
        VnTestProgramStart program(VnTestProgramStart::WITH_FRONT_END);
        Halvix_Application& application = program.App();
        application.SetQuitWhenStartFails(true);
        ASSERT_EQ(program.StartUp(data.Path(), VnTestWindowSwitches(kWalkWidth, kWalkHeight)), 1);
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
        program.Shutdown();
    }
    EXPECT_TRUE(bFailed);
    EXPECT_TRUE(capture.Contains("The front end's workspace \"Data/Common/WorkSpace/Cutscene_FE_01.Vvw\" could not be "
                                 "loaded"))
        << capture.GetText();
    EXPECT_TRUE(bQuit) << "the program still ran after " << iFrames << " frames";
}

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

// --- the player's walks (VnTestFrontEndPlayer.h): SDL events into the input devices, at 1280 x 720 ---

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
