// The front end's menus played by keys and clicks: profiles chosen, made and deleted, PLAY drawn once a
// profile is chosen, the episode menu's marker, a tile clicked while the menu plays in, the options kept,
// the collections' screen, the settings notice, and an interrupt after the focus is lost.
#include "tests/app/front_end_fixture.h"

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
             ProfileScreen(f)->SetFromOptions(true);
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
             playing = CurrentProfileName(f.app);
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

// The restart notice over the display screen: whether the screen stands behind it with its entries drawn, and
// whether the notice shows its first button or that button's caption (it has one answer, OK).
static void LookAtTheRestartNotice(PlayerFrame& f, bool& bScreenBehindNotice, bool& bNoticeShowsNo)
{
    using M = VnAdventureGame_MenuManager;
    // The screen stands behind the notice, its entries drawn (it had played out under it, leaving only its
    // status marker).
    const VnAdventureGame_MenuBase* pBehind = CurrentMenu(f.fe);
    const CObjectEntry* pEntry = ToolFindObjectByHash(TolvarHash("DISPLAY\\STRING_OPT04"));
    bScreenBehindNotice = pBehind && pBehind->m_iMenuIndex == M::MENU_DISPLAY && pBehind->GetState() == MENU_RUNNING &&
                          pEntry && pEntry->PassesDrawTest();
    // One answer, OK: the first button and its caption are not drawn.
    for (const char* pcElement : {"POPUP\\BTN01_GENERIC", "POPUP\\PC_STRING_BTN01"}) {
        const CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pcElement));
        ASSERT_NE(p, nullptr) << pcElement;
        bNoticeShowsNo = bNoticeShowsNo || p->PassesDrawTest();
    }
    f.player.MoveTo(912, 475);
}

// The quality kept in the settings document and the music's volume, 60 %, in Ria's profile.
static void ExpectTheOptionsKept(VnTestUserHome& home, int iQualityShown)
{
    const std::string settings = VnTestReadWholeFile(home.GameFolder() + "settings.xml");
    EXPECT_NE(settings.find("<m_uiGraphicsQuality>" + std::to_string(iQualityShown) + "</m_uiGraphicsQuality>"),
              std::string::npos)
        << settings;
    const std::string profile = VnTestReadWholeFile(home.GameFolder() + "Profiles/Ria_Profile/Ria_Profile.xml");
    const size_t uiMusic = profile.find("<VN_AUDIO_USER_VOL_MUSIC>");
    ASSERT_NE(uiMusic, std::string::npos) << profile;
    EXPECT_NE(profile.find("<Value>60</Value>", uiMusic), std::string::npos) << profile;
}

static void ExpectTheOpenListToHideTheBox(PlayerRun& run)
{
    // The open list hides the closed box behind it: where the box's value ("Medium") runs past the list's first
    // row ("Low"), x 498 to 522 and y 200 to 221 of the window (left of the cursor), the list's panel is one colour
    // (its see-through panel let the value show).
    ASSERT_TRUE(run.shots.count("quality_list_open"));
    EXPECT_EQ(PixelsOffTheCorner(run.shots["quality_list_open"], 498, 200, 522, 221, "quality_list_open"), 0)
        << "pixels of the closed box's value show through the open list";
}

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
             LookAtTheRestartNotice(f, bScreenBehindNotice, bNoticeShowsNo);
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
    ASSERT_NO_FATAL_FAILURE(ExpectTheOptionsKept(m_home, iQualityShown));
    EXPECT_FALSE(capture.Contains("object not found")) << capture.GetText();
    // A box's press once played on its list group, which has no press keys (three messages a click).
    EXPECT_FALSE(capture.Contains("key frame not found")) << capture.GetText();
    ASSERT_NO_FATAL_FAILURE(ExpectTheOpenListToHideTheBox(run));
    CheckShots(run, {"options_display", "options_audio"});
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
             const CTextObject* p = ObjectManager::GetInstance().FindTextObject(TolvarHash("POPUP\\DESC_GENERIC"));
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
