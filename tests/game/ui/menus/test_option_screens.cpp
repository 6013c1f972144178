// The options menu and the control, display and audio screens driven by clicks without a package (every
// element counts as finished): where each entry leads, the volume bars, the display's mode list and its
// restart notice, and the values reaching their owners. The controls and the help screens have files of
// their own.
#include "tests/game/ui/menus/option_screens_fixture.h"

TEST_F(OptionScreens, EachEntryOfTheOptionsMenuLeadsToItsScreen)
{
    VnAdventureGame_MenuManager menus;
    menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_PROFILES, std::make_unique<Halvix_ProfileScreen>());
    const struct
    {
        int iEntry;
        int iNext;
    } table[] = {{Halvix_OptionMenu::ITEM_CONTROLS, 7},
                 {Halvix_OptionMenu::ITEM_DISPLAY, 8},
                 {Halvix_OptionMenu::ITEM_AUDIO, 9},
                 {Halvix_OptionMenu::ITEM_PROFILES, 2},
                 {Halvix_OptionMenu::ITEM_BACK, 3}};
    for (const auto& row : table) {
        Loaded<Halvix_OptionMenu> menu;
        OpenRunning(menu);
        Click(menu, row.iEntry);
        EXPECT_EQ(menu.GetState(), MENU_CLOSING) << row.iEntry;
        EXPECT_EQ(menu.m_iNextMenu, row.iNext) << row.iEntry;
    }
    auto* pProfiles = static_cast<Halvix_ProfileScreen*>(menus.GetMenu(VnAdventureGame_MenuManager::MENU_PROFILES));
    EXPECT_TRUE(pProfiles->IsFromOptions());
    // The back key goes to the main menu; a frame later the closing screen hands over.
    Loaded<Halvix_OptionMenu> menu;
    OpenRunning(menu);
    Frame(menu, Escape());
    EXPECT_EQ(menu.m_iNextMenu, 3);
    Frame(menu);
    EXPECT_EQ(menu.GetState(), MENU_CLOSED);
}

// The options menu takes no key or click while its title plays in; once the title stands, Escape leaves.
TEST_F(OptionScreens, TheOptionsMenuWaitsForItsTitleBeforeTakingInput)
{
    const char* pcTitle = "OPTIONS\\SCREENTITLE";
    VnTestUiKeyScene scene("OPTIONS", {{pcTitle, {"ANIMIN_START", "ANIMIN_END"}}});
    Loaded<Halvix_OptionMenu> menu;
    OpenRunning(menu);
    ASSERT_TRUE(VnTestUiKeyScene::Playing(pcTitle));
    Frame(menu, Escape());
    Key(menu, kKeyDown);
    EXPECT_EQ(menu.GetState(), MENU_RUNNING);
    EXPECT_EQ(menu.m_iNextMenu, Halvix_OptionMenu::MENU_NONE);
    EXPECT_EQ(menu.m_iRequestedFocus, -1);
    VnTestUiKeyScene::FinishAll({pcTitle});
    Frame(menu, Escape());
    EXPECT_EQ(menu.GetState(), MENU_CLOSING);
    EXPECT_EQ(menu.m_iNextMenu, 3);
}

// Leaving the options menu keeps the options changed on the way in the chosen profile's file at once.
TEST_F(OptionScreens, LeavingTheOptionsMenuSavesTheChosenProfile)
{
    VnTestUserHome home;
    ASSERT_TRUE(m_game.GetProfiles().Add(VnTestNamedProfile("Ada")));
    m_game.GetProfiles().SetCurrentIndex(0);
    m_game.GetOptions().SetMouseSensitivity(5);
    const std::string path = VnPlayerProfiles::GetFolder() + "/Ada_Profile/Ada_Profile.xml";
    Loaded<Halvix_OptionMenu> menu;
    OpenRunning(menu);
    Frame(menu);
    EXPECT_FALSE(std::filesystem::exists(path));
    Frame(menu, Escape());
    PlayerProfile saved;
    ASSERT_EQ(saved.Load(path.c_str()), 1);
    EXPECT_EQ(saved.GetIntEntry("m_uiMouseSensitivity", 0), 5);
}

// Each bar sets its own group of the audio's user volumes: music 1, effects 2, speech 3.
TEST_F(OptionScreens, EachVolumeBarSetsItsOwnGroupInTheAudio)
{
    std::unique_ptr<VnApplication> app;
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterAudioTypes}), 0);
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    ASSERT_NE(pAudio, nullptr);
    // The music, effects and speech categories read the user groups 1, 2 and 3, each at full volume.
    const uint32_t auiCategories[3] = {VN_AUDIO_CAT_MUSIC, VN_AUDIO_CAT_SFX, VN_AUDIO_CAT_SPEECH};
    for (uint32_t g = 1; g <= 3; ++g) {
        pAudio->SetUserVolume(g, 1.0f);
        pAudio->SetCategoryUserVolume(auiCategories[g - 1], static_cast<uint8_t>(g));
    }
    using A = Halvix_AudioScreen;
    {
        Loaded<A> screen;
        OpenRunning(screen);
        for (int iBar = 0; iBar < 3; ++iBar) ASSERT_EQ(screen.GetVolume(iBar), 1.0f) << iBar;
        Click(screen, A::SFX_LEFT);   // 0.8
        Click(screen, A::VOICE_LEFT); // 0.8
        Click(screen, A::VOICE_LEFT); // 0.6
        const float afExpected[3] = {1.0f, 0.8f, 0.6f};
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(pAudio->GetCategoryUserVolume(auiCategories[b]), afExpected[b], 1e-6f) << "bar " << b;
    }
    VnTestRegistryEnd(app.get());
}

TEST_F(OptionScreens, VolumesStepInFifthsAndReachTheProfile)
{
    using A = Halvix_AudioScreen;
    // Hand-worked steps: 0.5 read from a profile moves by 0.2 from there, and a result below 0.2 is off.
    const struct
    {
        float fFrom;
        int iControl;
        float fExpected;
    } table[] = {
        {0.5f, A::MUSIC_RIGHT, 0.7f},    {0.5f, A::MUSIC_LEFT, 0.3f},  {0.3f, A::MUSIC_LEFT, 0.0f},
        {0.2f, A::MUSIC_LEFT, 0.0f},     {0.9f, A::MUSIC_RIGHT, 1.0f}, {0.0f, A::MUSIC_LEFT + 5, 1.0f},
        {1.0f, A::MUSIC_LEFT + 1, 0.2f},
    };
    for (const auto& row : table) {
        Loaded<A> screen;
        OpenRunning(screen);
        screen.SetMusic(row.fFrom);
        screen.m_afVolume[A::BAR_MUSIC] = row.fFrom; // below 0.2 the setter would already say off
        Frame(screen);
        if (!screen.IsSelectable(row.iControl)) screen.SetSelectable(row.iControl, true);
        Click(screen, row.iControl);
        EXPECT_NEAR(screen.GetVolume(A::BAR_MUSIC), row.fExpected, 1e-6f) << row.fFrom << " " << row.iControl;
        EXPECT_NEAR(m_game.GetOptions().GetVolume(0), row.fExpected, 1e-6f);
    }
    EXPECT_EQ(A::ClampVolume(0.19999f), 0.0f);
    EXPECT_EQ(A::ClampVolume(0.2f), 0.2f);
    EXPECT_EQ(A::ClampVolume(1.5f), 1.0f);
    Loaded<A> screen;
    OpenRunning(screen);
    Click(screen, A::MUSIC_LEFT + 5);
    EXPECT_FALSE(screen.IsSelectable(A::MUSIC_RIGHT));
    Click(screen, A::MUSIC_LEFT + 1);
    Click(screen, A::MUSIC_LEFT);
    EXPECT_EQ(screen.GetVolume(A::BAR_MUSIC), 0.0f);
    EXPECT_FALSE(screen.IsSelectable(A::MUSIC_LEFT));
    // The subtitle box closes before a bar changes.
    Click(screen, A::BOX_SUBTITLES);
    EXPECT_EQ(screen.m_iOpenDropdown, 0);
    Click(screen, A::SFX_LEFT + 3);
    EXPECT_EQ(screen.m_iOpenDropdown, -1);
    Click(screen, A::BOX_SUBTITLES);
    Click(screen, A::ITEM_SUBTITLES_OFF);
    EXPECT_EQ(VnSubtitleOptions::GetSubtitleType(), 0);
    EXPECT_EQ(m_game.GetOptions().GetSubtitleType(), 0);
    m_game.WriteOptionsToProfile(m_game.GetProfiles().GetDefault());
    EXPECT_EQ(m_game.GetProfiles().GetDefault().GetIntEntry("VN_AUDIO_USER_VOL_SFX", -1), 60);
    VnSubtitleOptions::SetSubtitleType(1);
}

TEST_F(OptionScreens, TheModeListScrollsOnlyPastFourModes)
{
    using D = Halvix_DisplayScreen;
    const std::vector<std::pair<uint32_t, uint32_t>> four = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
    Loaded<D> screen;
    screen.SetModes(four, 3);
    OpenRunning(screen);
    EXPECT_EQ(screen.GetModeText(3), "1280 x 720");
    EXPECT_EQ(screen.m_iResolution, 3);
    Click(screen, D::BOX_RESOLUTION);
    EXPECT_FALSE(screen.IsSelectable(D::LIST_UP));
    EXPECT_FALSE(screen.IsSelectable(D::LIST_DOWN));
    EXPECT_TRUE(screen.IsSelectable(D::ROW_1 + 3));

    auto six = four;
    six.emplace_back(1600, 900);
    six.emplace_back(1920, 1080);
    Loaded<D> longer;
    VnTestLogCapture log;
    longer.SetModes(six, 6); // the mode in use is not in the list: the first is shown, with a message
    OpenRunning(longer);
    EXPECT_EQ(longer.m_iResolution, 0);
    EXPECT_TRUE(log.Contains("is not in the list of 6 modes")) << log.GetText();
    Click(longer, D::BOX_RESOLUTION);
    EXPECT_FALSE(longer.IsSelectable(D::LIST_UP));
    EXPECT_TRUE(longer.IsSelectable(D::LIST_DOWN));
    // The arrows win over the rows beneath them: the highest pick order.
    Click(longer, D::LIST_DOWN);
    Click(longer, D::LIST_DOWN);
    EXPECT_EQ(longer.m_iListTop, 2);
    EXPECT_FALSE(longer.IsSelectable(D::LIST_DOWN));
    EXPECT_TRUE(longer.IsSelectable(D::LIST_UP));
    // Up one and down again: both arrows are offered in between.
    Click(longer, D::LIST_UP);
    EXPECT_EQ(longer.m_iListTop, 1);
    EXPECT_TRUE(longer.IsSelectable(D::LIST_UP));
    EXPECT_TRUE(longer.IsSelectable(D::LIST_DOWN));
    Click(longer, D::LIST_DOWN);
    EXPECT_EQ(longer.m_iListTop, 2);
    Click(longer, D::ROW_1 + 3);
    EXPECT_EQ(longer.m_iResolution, 5);
    EXPECT_EQ(longer.m_iOpenDropdown, -1);
    EXPECT_EQ(longer.m_bChangesMade, 1);
}

// A window that is not full screen shows its own size as the resolution in use (it once showed the first mode,
// the desktop's 1280 x 800, for a window of 1280 x 720).
TEST_F(OptionScreens, TheResolutionShownIsTheWindowsOwnSize)
{
    using D = Halvix_DisplayScreen;
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case
    {
        Sizes modes;
        int iCurrent;
        uint32_t uiWidth, uiHeight;
        int iShown, iCount;
        const char* pcText;
    };
    const Case cases[] = {
        {{{1280, 800}}, -1, 1280, 720, 1, 2, "1280 x 720"},              // not a mode: added after the modes
        {{{1280, 720}, {1280, 800}}, -1, 1280, 720, 0, 2, "1280 x 720"}, // a mode of that size: that mode
        {{{1280, 720}, {1280, 800}}, 1, 1280, 720, 1, 2, "1280 x 800"},  // full screen: the mode in use
        {{{1280, 800}}, 1, 1024, 768, 1, 2, "1024 x 768"},               // an index past the list counts as none
    };
    for (const Case& c : cases) {
        Loaded<D> screen;
        screen.SetModes(c.modes, c.iCurrent);
        screen.SetWindowSize(c.uiWidth, c.uiHeight);
        OpenRunning(screen);
        EXPECT_EQ(screen.m_iResolution, c.iShown) << c.pcText;
        EXPECT_EQ(screen.GetModeCount(), c.iCount) << c.pcText;
        EXPECT_STREQ(screen.m_ResolutionText.Get(), c.pcText);
        // Opened again, the window's size is not listed twice.
        screen.Close();
        OpenRunning(screen);
        EXPECT_EQ(screen.GetModeCount(), c.iCount) << c.pcText;
    }
}

TEST_F(OptionScreens, OnlyBackAfterAChangeShowsTheRestartNotice)
{
    using D = Halvix_DisplayScreen;
    {
        Loaded<D> screen;
        screen.SetModes({{1280, 720}}, 0);
        OpenRunning(screen);
        Click(screen, D::BOX_QUALITY); // opening the box alone counts as a change
        Click(screen, D::ITEM_BACK);
        // The screen stays behind the notice; the first frame it runs again (the notice answered) it leaves.
        EXPECT_EQ(screen.m_iNextMenu, 0);
        EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
        Frame(screen);
        EXPECT_EQ(screen.m_iNextMenu, 6);
    }
    m_overlays.Reset();
    {
        Loaded<D> screen;
        screen.SetModes({{1280, 720}}, 0);
        OpenRunning(screen);
        Click(screen, D::BOX_QUALITY);
        Frame(screen, Escape());
        EXPECT_EQ(screen.m_iNextMenu, 6);
        EXPECT_FALSE(m_overlays.GetOverlays().IsGenericOpen());
    }
    {
        // Back with nothing changed leaves at once.
        Loaded<D> screen;
        screen.SetModes({{1280, 720}}, 0);
        OpenRunning(screen);
        Click(screen, D::ITEM_BACK);
        EXPECT_EQ(screen.GetState(), MENU_CLOSING);
        EXPECT_EQ(screen.m_iNextMenu, 6);
        EXPECT_FALSE(m_overlays.GetOverlays().IsGenericOpen());
    }
}

// A change whose settings document could not be written (a full disk, a read-only folder) is not promised for
// the next start: the notice says it was not saved. One failed write among good ones still counts.
TEST_F(OptionScreens, BackAfterAChangeThatCouldNotBeSavedSaysSoInsteadOfPromisingTheRestart)
{
    class Storing : public Loaded<Halvix_DisplayScreen>
    {
    public:
        std::vector<bool> m_results; // the answers of the writes in turn; true once they run out
        size_t m_uiWrites = 0;

    protected:
        bool StoreSettings() override
        {
            const size_t ui = m_uiWrites++;
            return ui >= m_results.size() || m_results[ui];
        }
    };
    using D = Halvix_DisplayScreen;
    const struct
    {
        std::vector<bool> results;
        const char* pcDesc;
        const char* pcText;
    } cases[] = {
        {{true, true}, "CHANGESMADE", "RESTARTCHANGES"},
        {{false, true}, "SETTINGSNOTSAVED", "SETTINGSKEPT"},
        {{true, false}, "SETTINGSNOTSAVED", "SETTINGSKEPT"},
    };
    for (const auto& c : cases) {
        m_overlays.Reset();
        Storing screen;
        screen.m_results = c.results;
        screen.SetModes({{1280, 720}, {800, 600}}, 0);
        OpenRunning(screen);
        Click(screen, D::ITEM_DEFAULT); // the quality written
        Click(screen, D::BOX_RESOLUTION);
        Click(screen, D::ROW_1 + 1); // 800 x 600 written
        Click(screen, D::ITEM_BACK);
        EXPECT_EQ(screen.m_uiWrites, 2u);
        ASSERT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
        const uint32_t* puiKeys = m_overlays.GetOverlays().m_auiGenericKeys;
        EXPECT_EQ(puiKeys[0], TolvarHash("ATTENTION"));
        EXPECT_EQ(puiKeys[1], TolvarHash(c.pcDesc)) << c.pcDesc;
        EXPECT_EQ(puiKeys[2], TolvarHash(c.pcText)) << c.pcText;
    }
}

// "Default" takes MEDIUM (1) on a card that runs shader model 3 or later, LOW (0) below it.
TEST_F(OptionScreens, TheDefaultQualityIsMediumFromShaderModelThreeAndLowBelow)
{
    using D = Halvix_DisplayScreen;
    const uint32_t uiBefore = VnGraphicsSettings::GetShaderModel();
    const struct
    {
        uint32_t uiShaderModel, uiQuality;
    } cases[] = {{2, 0}, {3, 1}, {4, 1}};
    for (const auto& c : cases) {
        VnGraphicsSettings::SetShaderModel(c.uiShaderModel);
        Loaded<D> screen;
        screen.SetModes({{1280, 720}}, 0);
        screen.m_uiQuality = 3;
        OpenRunning(screen);
        Click(screen, D::ITEM_DEFAULT);
        EXPECT_EQ(screen.m_uiQuality, c.uiQuality) << "shader model " << c.uiShaderModel;
    }
    VnGraphicsSettings::SetShaderModel(uiBefore);
}

// Each opening of the display screen starts its third bar at 0, shown: its lights at "0", its left arrow not offered
// and its right one offered, whatever the bar stood at when the screen last closed.
TEST_F(OptionScreens, TheDisplayScreensThirdBarStartsShownAtZero)
{
    using D = Halvix_DisplayScreen;
    const char* pcLights = "DISPLAY\\SETTINGSBAR_OPT03_LIGHTSON";
    VnTestUiKeyScene scene("DISPLAY", {{pcLights, {"0", "1", "2", "3", "4", "5"}}});
    Loaded<D> screen;
    screen.SetModes({{1280, 720}}, 0);
    for (int iTime = 1; iTime <= 2; ++iTime) {
        SCOPED_TRACE(iTime);
        OpenRunning(screen);
        EXPECT_EQ(scene.Range(pcLights), "0-0");
        EXPECT_FALSE(screen.IsSelectable(14));
        EXPECT_TRUE(screen.IsSelectable(20));
        screen.SetBar3(5);
        ASSERT_EQ(scene.Range(pcLights), "5-5");
        ASSERT_FALSE(screen.IsSelectable(20));
        screen.Close();
        for (int i = 0; i < 3 && screen.GetState() != MENU_CLOSED; ++i) Frame(screen);
    }
}

// With a window manager, the screen opens on the quality its graphics settings hold, and a chosen quality goes
// through them: held to what the card takes (MEDIUM, 1, below shader model 3), the kept level is the one shown.
TEST_F(OptionScreens, TheChosenQualityGoesThroughTheGraphicsSettingsHeldToTheCard)
{
    using D = Halvix_DisplayScreen;
    VnTestStandInWindows windows;
    VnGraphicsSettings& settings = windows.Get()->GetGraphicsSettings();
    const uint32_t uiShaderModel = VnGraphicsSettings::GetShaderModel();
    const struct
    {
        uint32_t uiShaderModel, uiHeld;
        int iChosen;
        uint32_t uiKept;
    } cases[] = {{3, 0, 3, 3}, {3, 3, 2, 2}, {3, 2, 0, 0}, {2, 0, 3, 1}, {2, 1, 2, 1}, {2, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shader model " << c.uiShaderModel << ", chosen " << c.iChosen);
        VnGraphicsSettings::SetShaderModel(c.uiShaderModel);
        settings.m_uiSelectedQuality = c.uiHeld;
        Loaded<D> screen;
        screen.SetModes({{1280, 720}}, 0);
        OpenRunning(screen);
        EXPECT_EQ(screen.m_uiQuality, c.uiHeld);
        Click(screen, D::BOX_QUALITY);
        ASSERT_EQ(screen.m_iOpenDropdown, 1);
        Click(screen, D::QUALITY_LOW + c.iChosen);
        EXPECT_EQ(screen.m_uiQuality, c.uiKept);
        EXPECT_EQ(settings.m_uiSelectedQuality, c.uiKept);
    }
    VnGraphicsSettings::SetShaderModel(uiShaderModel);
}

// A size chosen from the list becomes the application's window width and height.
TEST_F(OptionScreens, AChosenSizeBecomesTheWindowsWidthAndHeight)
{
    std::unique_ptr<VnApplication> app;
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes}), 0);
    ASSERT_NE(app->GetDisplaySettings(), nullptr);
    class Unstored : public Loaded<Halvix_DisplayScreen>
    {
    protected:
        bool StoreSettings() override { return true; }
    };
    using D = Halvix_DisplayScreen;
    Unstored screen;
    screen.SetModes({{1280, 720}, {800, 600}, {1024, 768}}, 0);
    OpenRunning(screen);
    // The middle row, then the first and the last of the list; the box then says the chosen size.
    const struct
    {
        int iRow;
        uint32_t uiWidth, uiHeight;
        const char* pcText;
    } rows[] = {{1, 800, 600, "800 x 600"}, {0, 1280, 720, "1280 x 720"}, {2, 1024, 768, "1024 x 768"}};
    for (const auto& row : rows) {
        Click(screen, D::BOX_RESOLUTION);
        Click(screen, D::ROW_1 + row.iRow);
        EXPECT_EQ(screen.m_iResolution, row.iRow);
        EXPECT_EQ(app->GetDisplaySettings()->m_uiWidth, row.uiWidth) << row.iRow;
        EXPECT_EQ(app->GetDisplaySettings()->m_uiHeight, row.uiHeight) << row.iRow;
        EXPECT_STREQ(screen.m_ResolutionText.Get(), row.pcText);
    }
}

// Default, pressed while a list is open, closes the list first: its rows go and the boxes and bars come back.
TEST_F(OptionScreens, TheDisplayScreensDefaultClosesAnOpenList)
{
    using D = Halvix_DisplayScreen;
    Loaded<D> screen;
    screen.SetModes({{1280, 720}, {800, 600}}, 0);
    OpenRunning(screen);
    for (const int iBox : {D::BOX_RESOLUTION, D::BOX_QUALITY}) {
        screen.OnButton(iBox);
        ASSERT_NE(screen.m_iOpenDropdown, -1) << iBox;
        screen.OnButton(D::ITEM_DEFAULT);
        EXPECT_EQ(screen.m_iOpenDropdown, -1) << iBox;
        EXPECT_TRUE(screen.IsSelectable(D::BOX_RESOLUTION)) << iBox;
        EXPECT_TRUE(screen.IsSelectable(D::BOX_QUALITY)) << iBox;
        EXPECT_FALSE(screen.IsSelectable(D::ROW_1)) << iBox;
        EXPECT_FALSE(screen.IsSelectable(D::QUALITY_LOW)) << iBox;
    }
}

// The highlight coming onto an option of the options menu or a box of the controls screen, or leaving a help
// screen's button, asks for the hover sound (bank entry 6) once.
TEST_F(OptionScreens, TheHighlightMovingOnOrOffAnItemAsksForTheHoverSoundOnce)
{
    Halvix_OptionMenu options;
    options.OnSelect(0);
    EXPECT_EQ(options.GetSoundsAsked(), 1);
    EXPECT_EQ(options.GetLastSoundAsked(), 6);
    EXPECT_TRUE(options.GetLastSoundOverlaps()); // started over any hover still playing
    Halvix_ControlScreen controls;
    controls.OnSelect(Halvix_ControlScreen::BOX_INVERT_Y);
    EXPECT_EQ(controls.GetSoundsAsked(), 1);
    EXPECT_EQ(controls.GetLastSoundAsked(), 6);
    EXPECT_TRUE(controls.GetLastSoundOverlaps());
    Halvix_HelpScreen help;
    help.OnDeselect(Halvix_HelpScreen::ITEM_BACK);
    EXPECT_EQ(help.GetSoundsAsked(), 1);
    EXPECT_EQ(help.GetLastSoundAsked(), 6);
}

// Each entry of the options menu, pressed, asks for the select sound (bank entry 8) to start over any still playing,
// and plays its own press keys.
TEST_F(OptionScreens, EachOptionsMenuEntryPressedAsksForTheSelectSoundAndPlaysItsPress)
{
    const char* const apcEntries[5] = {"OPTIONS\\OPT01", "OPTIONS\\OPT02", "OPTIONS\\OPT03", "OPTIONS\\OPT04",
                                       "OPTIONS\\OPT05"};
    std::vector<VnTestUiKeyScene::Element> elements;
    for (const char* pc : apcEntries) elements.push_back({pc, {"OFF", "PRESS_START", "PRESS_END"}});
    VnTestUiKeyScene scene("OPTIONS", elements);
    for (int i = 0; i < 5; ++i) {
        Loaded<Halvix_OptionMenu> menu;
        OpenRunning(menu);
        for (const char* pc : apcEntries) VnScreenStill(TolvarHash(pc), TolvarHash("OFF"));
        const int iAsked = menu.GetSoundsAsked();
        menu.OnButton(i);
        EXPECT_EQ(menu.GetSoundsAsked(), iAsked + 1) << i;
        EXPECT_EQ(menu.GetLastSoundAsked(), 8) << i;
        EXPECT_TRUE(menu.GetLastSoundOverlaps()) << i;
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(scene.Range(apcEntries[j]), j == i ? "PRESS_START-PRESS_END" : "OFF-OFF") << i << " " << j;
    }
}

// The marker stands on the item with the focus, both as the highlight comes onto it and on every frame after: a
// box's marker on the box's own row, an open list's marker on the item's row, the plain marker (and its status) on
// Default or Back, on the display, controls and audio screens. Each case starts with every marker at "NONE".
TEST_F(OptionScreens, TheMarkerStandsOnTheFocusedItemsRow)
{
    struct Case
    {
        int iFocus;
        const char* pcMarker;
        const char* pcRow;
    };
    using D = Halvix_DisplayScreen;
    using C = Halvix_ControlScreen;
    using A = Halvix_AudioScreen;
    const Case aDisplay[] = {
        {D::BOX_RESOLUTION, "DISPLAY\\DROPBOX_HILITE_POS", "OPT01"},
        {D::BOX_QUALITY, "DISPLAY\\DROPBOX_HILITE_POS", "OPT04"},
        {D::BOX_ROW5, "DISPLAY\\DROPBOX_HILITE_POS", "OPT05"},
        {D::BOX_ROW6, "DISPLAY\\DROPBOX_HILITE_POS", "OPT06"},
        {D::ROW_1 + 3, "DISPLAY\\DDHILITE01_POS", "OPT04"},
        {D::QUALITY_LOW + 1, "DISPLAY\\DDHILITE04_POS", "OPT02"},
        {33, "DISPLAY\\DDHILITE05_POS", "OPT03"}, // the fifth box's items are 31 to 34, the sixth's 38 to 41
        {41, "DISPLAY\\DDHILITE06_POS", "OPT04"},
        {D::ITEM_DEFAULT, "DISPLAY\\HILITE_POS", "OPT07"},
        {D::ITEM_BACK, "DISPLAY\\HILITE_STATUS", "OPT08"},
    };
    const Case aControls[] = {
        {C::BOX_INVERT_Y, "CONTROLS\\DROPBOX_HILITE_POS", "OPT01"},
        {C::BOX_INVERT_X, "CONTROLS\\DROPBOX_HILITE_POS", "OPT04"},
        {C::BOX_TUTORIALS, "CONTROLS\\DROPBOX_HILITE_POS", "OPT05"},
        {C::ITEM_INVERT_Y_OFF, "CONTROLS\\DDHILITE01_POS", "OPT02"},
        {C::ITEM_INVERT_X_ON, "CONTROLS\\DDHILITE02_POS", "OPT01"},
        {C::ITEM_TUTORIALS_OFF, "CONTROLS\\DDHILITE04_POS", "OPT02"},
        {C::ITEM_BACK, "CONTROLS\\HILITE_POS", "OPT05"},
        {C::ITEM_BACK, "CONTROLS\\HILITE_STATUS", "OPT05"},
    };
    const Case aAudio[] = {
        {A::BOX_SUBTITLES, "AUDIO\\DROPBOX_HILITE_POS", "OPT04"},
        {A::ITEM_SUBTITLES_ON, "AUDIO\\DDHILITE04_POS", "OPT01"},
        {A::ITEM_SUBTITLES_OFF, "AUDIO\\DDHILITE04_POS", "OPT02"},
        {A::ITEM_BACK, "AUDIO\\HILITE_POS", "OPT05"},
        {A::ITEM_BACK, "AUDIO\\HILITE_STATUS", "OPT05"},
    };
    const std::vector<std::string> rows = {"NONE",  "OPT01", "OPT02", "OPT03", "OPT04",
                                           "OPT05", "OPT06", "OPT07", "OPT08"};
    const auto check = [&](Halvix_OptionScreen& screen, auto mark, const char* pcScene, const Case* pCases, size_t n) {
        std::vector<VnTestUiKeyScene::Element> markers;
        for (size_t i = 0; i < n; ++i)
            if (i == 0 || std::strcmp(pCases[i].pcMarker, pCases[i - 1].pcMarker) != 0)
                markers.push_back({pCases[i].pcMarker, rows});
        VnTestUiKeyScene scene(pcScene, markers);
        for (const bool bEveryFrame : {false, true}) {
            for (size_t i = 0; i < n; ++i) {
                const Case& c = pCases[i];
                for (const auto& m : markers) VnScreenStill(TolvarHash(m.first.c_str()), TolvarHash("NONE"));
                if (bEveryFrame)
                    mark(c.iFocus);
                else
                    screen.OnSelect(c.iFocus);
                EXPECT_EQ(scene.Range(c.pcMarker), std::string(c.pcRow) + "-" + c.pcRow)
                    << pcScene << " focus " << c.iFocus << (bEveryFrame ? " every frame" : " coming on");
            }
        }
    };
    Loaded<D> display;
    OpenRunning(display);
    check(
        display, [&](int i) { display.MarkFocus(i); }, "DISPLAY", aDisplay, std::size(aDisplay));
    Loaded<C> controls;
    OpenRunning(controls);
    check(
        controls, [&](int i) { controls.MarkFocus(i); }, "CONTROLS", aControls, std::size(aControls));
    Loaded<A> audio;
    OpenRunning(audio);
    check(
        audio, [&](int i) { audio.MarkFocus(i); }, "AUDIO", aAudio, std::size(aAudio));
}

// Each options screen plays its title, its flashes and every one of its items in as it opens and waits for the last
// of them before it counts as in; closing stands each of them still at the start of its way in, and the screen is then
// closed.
TEST_F(OptionScreens, EveryItemOfAnOptionsScreenPlaysInAndTheScreenWaitsForTheLast)
{
    const std::vector<std::string> options = {"OPTIONS\\ANIM_OPT01", "OPTIONS\\ANIM_OPT02", "OPTIONS\\ANIM_OPT03",
                                              "OPTIONS\\ANIM_OPT04", "OPTIONS\\ANIM_OPT05"};
    const std::vector<std::string> controls = {"CONTROLS\\CONTROL_INFO",
                                               "CONTROLS\\ANIM_OPT01",
                                               "CONTROLS\\DROPDOWN_OPT01_ANIMS",
                                               "CONTROLS\\ANIM_OPT02",
                                               "CONTROLS\\DROPDOWN_OPT02_ANIMS",
                                               "CONTROLS\\ANIM_OPT03",
                                               "CONTROLS\\SETTINGSBAR_OPT03_ANIMS",
                                               "CONTROLS\\ANIM_OPT04",
                                               "CONTROLS\\DROPDOWN_OPT04_ANIMS",
                                               "CONTROLS\\ANIM_OPT08"};
    const std::vector<std::string> display = {"DISPLAY\\ANIM_OPT01",
                                              "DISPLAY\\ANIM_OPT02",
                                              "DISPLAY\\ANIM_OPT03",
                                              "DISPLAY\\ANIM_OPT04",
                                              "DISPLAY\\ANIM_OPT05",
                                              "DISPLAY\\ANIM_OPT06",
                                              "DISPLAY\\ANIM_OPT07",
                                              "DISPLAY\\ANIM_OPT08",
                                              "DISPLAY\\DROPDOWN_OPT01_ANIMS",
                                              "DISPLAY\\DROPDOWN_OPT04_ANIMS",
                                              "DISPLAY\\DROPDOWN_OPT05_ANIMS",
                                              "DISPLAY\\DROPDOWN_OPT06_ANIMS",
                                              "DISPLAY\\SETTINGSBAR_OPT02_ANIMS",
                                              "DISPLAY\\SETTINGSBAR_OPT03_ANIMS"};
    const std::vector<std::string> audio = {
        "AUDIO\\ANIM_OPT01", "AUDIO\\SETTINGSBAR_OPT01_ANIMS", "AUDIO\\ANIM_OPT02", "AUDIO\\SETTINGSBAR_OPT02_ANIMS",
        "AUDIO\\ANIM_OPT03", "AUDIO\\SETTINGSBAR_OPT03_ANIMS", "AUDIO\\ANIM_OPT04", "AUDIO\\DROPDOWN_OPT04_ANIMS",
        "AUDIO\\ANIM_OPT05"};
    const std::map<std::string, const std::vector<std::string>*> items = {
        {"OPTIONS", &options}, {"CONTROLS", &controls}, {"DISPLAY", &display}, {"AUDIO", &audio}};
    const auto check = [&items](auto& screen, const char* pcScene) {
        SCOPED_TRACE(pcScene);
        const std::string title = std::string(pcScene) + "\\SCREENTITLE";
        const std::string flashes = std::string(pcScene) + "\\ANIM_FLASHES";
        std::vector<std::string> all = {title, flashes};
        const std::vector<std::string>& own = *items.at(pcScene);
        all.insert(all.end(), own.begin(), own.end());
        std::vector<VnTestUiKeyScene::Element> elements;
        for (const std::string& name : all) elements.push_back({name, {"ANIMIN_START", "ANIMIN_END"}});
        VnTestUiKeyScene scene(pcScene, elements);
        screen.Open();
        screen.MarkLoaded();
        Frame(screen);
        ASSERT_EQ(screen.GetState(), MENU_RUNNING);
        for (const std::string& name : all) {
            EXPECT_TRUE(VnTestUiKeyScene::Playing(name.c_str())) << name;
            EXPECT_EQ(scene.Range(name.c_str()), "ANIMIN_START-ANIMIN_END") << name;
        }
        // Everything but the last item stands in: the screen is not in yet.
        for (size_t i = 0; i + 1 < all.size(); ++i) VnTestUiKeyScene::FinishAll({all[i].c_str()});
        EXPECT_FALSE(screen.IsIntroDone());
        VnTestUiKeyScene::FinishAll({all.back().c_str()});
        EXPECT_TRUE(screen.IsIntroDone());
        screen.Close();
        for (const std::string& name : all) EXPECT_EQ(scene.Range(name.c_str()), "ANIMIN_START-ANIMIN_START") << name;
        Frame(screen);
        EXPECT_EQ(screen.GetState(), MENU_CLOSED);
    };
    OnEachOptionsScreen(check, false);
}

// As its title plays in, each options screen asks for the appear sound once on each step that reaches one of its tick
// frames (the frame itself included), once only for several ticks passed in one step, and never between ticks.
TEST_F(OptionScreens, TheTitleAsksForTheAppearSoundAtItsTickFrames)
{
    struct Step
    {
        uint32_t uiFrame;
        int iSounds;
    };
    // Ticks at 52, 64, 72, 80, 88, 96, 102, 108 and 114.
    const std::vector<Step> settings = {{51, 0},  {52, 1},  {52, 0},  {63, 0},  {64, 1}, {80, 1},
                                        {101, 1}, {102, 1}, {113, 1}, {114, 1}, {120, 0}};
    // Ticks at 58, 68, 76, 84, 92, 100 and 108.
    const std::vector<Step> options = {{57, 0}, {58, 1}, {67, 0}, {68, 1}, {100, 1}, {107, 0}, {108, 1}, {120, 0}};
    // Ticks at 52 and 64.
    const std::vector<Step> help = {{51, 0}, {52, 1}, {63, 0}, {64, 1}, {120, 0}};
    const auto check = [&](auto& screen, const char* pcScene) {
        SCOPED_TRACE(pcScene);
        const std::string name = pcScene;
        const std::vector<Step>& steps = name == "OPTIONS" ? options : name == "HELP" ? help : settings;
        const std::string title = std::string(pcScene) + "\\SCREENTITLE";
        std::vector<std::string> keys = {"ANIMIN_START"};
        for (int i = 1; i < 12; ++i) keys.push_back(std::to_string(i));
        keys.push_back("ANIMIN_END");
        VnTestUiKeyScene scene(pcScene, {{title, keys}});
        OpenRunning(screen);
        CObjectEntry* pTitle = VnTestUiKeyScene::Entry(title.c_str());
        ASSERT_NE(pTitle, nullptr);
        ASSERT_TRUE(pTitle->m_bPlaying);
        for (const Step& step : steps) {
            pTitle->m_uiCurrentFrame = step.uiFrame;
            const int iBefore = screen.GetSoundsAsked();
            Frame(screen);
            EXPECT_EQ(screen.GetSoundsAsked() - iBefore, step.iSounds) << "frame " << step.uiFrame;
            if (step.iSounds) {
                EXPECT_EQ(screen.GetLastSoundAsked(), VnAdventureGame_TolvarBase::SOUND_APPEAR);
            }
        }
    };
    OnEachOptionsScreen(check, true);
}

// Left two minutes of game time in the pad's hands without a touch, each options screen goes inactive: still running
// after 119 one-second frames, inactive on the 120th.
TEST_F(OptionScreens, EachOptionsScreenGoesInactiveAfterTwoIdleMinutes)
{
    const auto check = [](auto& screen, const char* pcName) {
        SCOPED_TRACE(pcName);
        OpenRunning(screen);
        // The first frame in the pad's hands also puts the help screen's pages up.
        VnTestTouchThenIdle(screen, 119);
        ASSERT_FALSE(VnAdventureGame_TolvarBase::IsMouseMode());
        EXPECT_EQ(screen.GetState(), MENU_RUNNING);
        VnTestTouchThenIdle(screen, 120);
        EXPECT_EQ(screen.GetState(), MENU_INACTIVE);
    };
    OnEachOptionsScreen(check, true);
}

// On the options menu the marker and its status stand on the focused entry's label ("OPT01" to "OPT05") while its
// bar plays in and then loops; the entry the focus leaves plays from its loop to "OFF"; with no entry focused the
// marker goes back to its rest key and is hidden.
TEST_F(OptionScreens, TheOptionsMenusMarkerFollowsTheFocusAndTheEntryLeftPlaysOut)
{
    const std::vector<std::string> labels = {"KEYFRAME_0", "OPT01", "OPT02", "OPT03", "OPT04", "OPT05"};
    const char* pcPos = "OPTIONS\\HILITE_POS";
    const char* pcStatus = "OPTIONS\\HILITE_STATUS";
    const char* pcBar = "OPTIONS\\HILITE";
    std::vector<VnTestUiKeyScene::Element> elements = {
        {pcPos, labels},
        {pcStatus, labels},
        {pcBar, {"HILITE_START", "HILITE_END", "HILITELOOP_START", "HILITELOOP_END"}}};
    for (int i = 1; i <= 5; ++i)
        elements.push_back({"OPTIONS\\OPT0" + std::to_string(i), {"LOOP_START", "OFF", "PRESS_START", "PRESS_END"}});
    VnTestUiKeyScene scene("OPTIONS", elements);
    Loaded<Halvix_OptionMenu> menu;
    OpenRunning(menu);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::string label = labels[static_cast<size_t>(i) + 1];
        Key(menu, kKeyDown);
        ASSERT_EQ(menu.m_iRequestedFocus, i);
        EXPECT_EQ(scene.Range(pcPos), label + "-" + label);
        EXPECT_EQ(scene.Range(pcStatus), label + "-" + label);
        EXPECT_TRUE(VnTestUiKeyScene::Entry(pcPos)->m_bShown);
        EXPECT_EQ(scene.Range(pcBar), "HILITE_START-HILITE_END");
        if (i > 0) {
            const std::string left = "OPTIONS\\OPT0" + std::to_string(i);
            EXPECT_EQ(scene.Range(left.c_str()), "LOOP_START-OFF") << left;
        }
    }
    VnTestUiKeyScene::FinishAll({pcBar});
    Frame(menu);
    EXPECT_EQ(scene.Range(pcBar), "HILITELOOP_START-HILITELOOP_END");
    // The mouse moved onto no entry takes the focus away.
    VnScreenInput mouse;
    mouse.m_bMousePresent = true;
    mouse.m_fCursorX = mouse.m_fCursorY = 1.0f;
    Frame(menu, mouse);
    Frame(menu, mouse);
    ASSERT_EQ(menu.m_iRequestedFocus, -1);
    EXPECT_EQ(scene.Range(pcPos), "KEYFRAME_0-KEYFRAME_0");
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcPos)->m_bShown);
    EXPECT_EQ(scene.Range("OPTIONS\\OPT05"), "LOOP_START-OFF");
}

// The plain entries' status square goes with their highlight, as it does on the options menu and the episode menu:
// hidden as the display, controls and audio screens open, shown while Back (or Display's Default) is highlighted,
// hidden again once the highlight leaves for a box, an arrow or nothing, and kept when it goes from Default to Back.
// (Left standing, it marked Back beside the highlight on a bar's arrow, as if Back were chosen.)
TEST_F(OptionScreens, ThePlainEntriesStatusSquareGoesWithTheirHighlight)
{
    using D = Halvix_DisplayScreen;
    using C = Halvix_ControlScreen;
    using A = Halvix_AudioScreen;
    const std::vector<std::string> rows = {"NONE", "OPT05", "OPT07", "OPT08"};
    const auto check = [&](auto& screen, const char* pcScene, int iBack, int iOther, int iBox) {
        SCOPED_TRACE(pcScene);
        const std::string status = std::string(pcScene) + "\\HILITE_STATUS";
        VnTestUiKeyScene scene(pcScene, {{status, rows}});
        const auto shown = [&] { return VnTestUiKeyScene::Entry(status.c_str())->m_bShown != 0; };
        OpenRunning(screen);
        EXPECT_FALSE(shown()) << "as the screen opens";
        screen.m_iRequestedFocus = iBack;
        screen.OnSelect(iBack);
        EXPECT_TRUE(shown()) << "Back highlighted";
        screen.MarkFocus(iBack);
        EXPECT_TRUE(shown()) << "Back highlighted, the next frame";
        for (const int iTo : {iBox, -1}) {
            screen.m_iRequestedFocus = iTo;
            screen.OnSelect(iTo);
            screen.OnDeselect(iBack);
            EXPECT_FALSE(shown()) << "the highlight gone to " << iTo;
            screen.MarkFocus(iTo);
            EXPECT_FALSE(shown()) << "the highlight on " << iTo << ", the next frame";
            screen.m_iRequestedFocus = iBack;
            screen.OnSelect(iBack);
            EXPECT_TRUE(shown()) << "back on Back from " << iTo;
        }
        if (iOther >= 0) {
            screen.m_iRequestedFocus = iOther;
            screen.OnSelect(iOther);
            screen.OnDeselect(iBack);
            EXPECT_TRUE(shown()) << "from Back to the other plain entry";
        }
    };
    Loaded<D> display;
    check(display, "DISPLAY", D::ITEM_BACK, D::ITEM_DEFAULT, D::BOX_QUALITY);
    Loaded<C> controls;
    check(controls, "CONTROLS", C::ITEM_BACK, -1, C::BOX_INVERT_Y);
    Loaded<A> audio;
    check(audio, "AUDIO", A::ITEM_BACK, -1, A::BOX_SUBTITLES);
}
