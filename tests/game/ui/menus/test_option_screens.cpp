// The options menu and the control, display and audio screens driven by clicks
// without a package (every element counts as finished): where each entry
// leads, the settings bars at their ends, the dropdown boxes, the display's
// mode list and its restart notice, and the values reaching their owners.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "audio/VnAudioManager.h"
#include "audio/VnAudioTypes.h"
#include "core/VnCoreTypes.h"
#include "game/rules/PlayerProfile.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnSubtitleOptions.h"
#include "game/ui/menus/Halvix_AudioScreen.h"
#include "game/ui/menus/Halvix_ControlScreen.h"
#include "game/ui/menus/Halvix_DisplayScreen.h"
#include "game/ui/menus/Halvix_HelpScreen.h"
#include "game/ui/menus/Halvix_OptionMenu.h"
#include "game/ui/menus/Halvix_ProfileScreen.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestPadIdle.h"
#include "tests/support/engine/VnTestPadInput.h"
#include "tests/support/engine/VnTestProfiles.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"
#include "tests/support/engine/VnTestUiTextScene.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/engine/VnTestWindowManager.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
template <typename Screen>
class Loaded : public VnTestLoaded<Screen>
{
public:
    // The running screen's per-frame marker, without the input that follows it in a frame.
    void MarkFocus(int iFocus)
    {
        this->m_iRequestedFocus = iFocus;
        this->UpdateHighlight();
    }
};

class OptionScreens : public VnTestScreens
{
protected:
    template <typename Screen>
    static void OpenRunning(Loaded<Screen>& screen)
    {
        screen.Open();
        screen.MarkLoaded();
        Frame(screen);
        ASSERT_EQ(screen.GetState(), MENU_RUNNING);
    }
    static void Frame(VnAdventureGame_MenuBase& screen, const VnScreenInput& input = VnScreenInput())
    {
        VnAdventureGame_TolvarBase::SetInput(input);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
        screen.SetFrameTimes(0.016f, 0.016f);
        screen.Update();
    }
    // A click on the control's centre (the mouse reports 0 to 1000 across the window).
    static void Click(VnAdventureGame_MenuBase& screen, int iControl)
    {
        const VnAdventureGame_TolvarControl* p = screen.GetControl(iControl);
        ASSERT_NE(p, nullptr);
        Frame(screen, VnTestMouseInput(p->m_fX, p->m_fY, true));
    }
    // A key tapped (a keyboard usage), then the frames until the arrows step again.
    static void Key(VnAdventureGame_MenuBase& screen, uint32_t uiKey)
    {
        VnScreenInput input;
        input.m_bKeyboardPresent = true;
        input.m_aucKeyPressed[uiKey] = input.m_aucKeyHeld[uiKey] = 1;
        Frame(screen, input);
        VnScreenInput idle;
        idle.m_bKeyboardPresent = true;
        for (int i = 0; i < Halvix_OptionScreen::NAV_REPEAT_FRAMES; ++i) Frame(screen, idle);
    }
    static constexpr uint32_t kKeyEnter = 40, kKeyDown = 81, kKeyUp = 82, kKeyRight = 79, kKeyLeft = 80;
    // Each tap of the key moves the focus on to the next of the stops, in turn.
    static void ExpectStops(VnAdventureGame_MenuBase& screen, uint32_t uiKey, std::initializer_list<int> stops)
    {
        int iTap = 0;
        for (int iStop : stops) {
            Key(screen, uiKey);
            EXPECT_EQ(screen.m_iRequestedFocus, iStop) << "key " << uiKey << ", tap " << ++iTap;
        }
    }
    static VnScreenInput Escape()
    {
        VnScreenInput input;
        input.m_bKeyboardPresent = true;
        input.m_aucKeyPressed[41] = 1;
        return input;
    }
    // The check run on a new screen of each options kind in turn, each kept to the end, with its scene's name: the
    // options menu, the controls, display and audio screens and, where asked, the help screen.
    template <typename Check>
    static void OnEachOptionsScreen(const Check& check, bool bWithHelp)
    {
        Loaded<Halvix_OptionMenu> menu;
        check(menu, "OPTIONS");
        Loaded<Halvix_ControlScreen> controls;
        check(controls, "CONTROLS");
        Loaded<Halvix_DisplayScreen> display;
        check(display, "DISPLAY");
        Loaded<Halvix_AudioScreen> audio;
        check(audio, "AUDIO");
        if (!bWithHelp) return;
        Loaded<Halvix_HelpScreen> help;
        check(help, "HELP");
    }
    VnAdventureGameManager m_game;
    VnAdventureGame_OverlayManager m_overlays;
};
} // namespace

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
    EXPECT_EQ(pProfiles->m_bFromOptions, 1);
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

TEST_F(OptionScreens, TheSensitivityBarStaysWithinItsSixSteps)
{
    using C = Halvix_ControlScreen;
    m_game.GetOptions().SetMouseSensitivity(0);
    Loaded<C> screen;
    OpenRunning(screen);
    EXPECT_FALSE(screen.IsSelectable(C::ARROW_LEFT));
    EXPECT_TRUE(screen.IsSelectable(C::ARROW_RIGHT));
    Click(screen, C::SEGMENT_1);
    EXPECT_EQ(screen.m_uiSensitivity, 1u);
    EXPECT_EQ(m_game.GetOptions().GetMouseSensitivity(), 1);
    EXPECT_TRUE(screen.IsSelectable(C::ARROW_LEFT));
    Click(screen, C::SEGMENT_1 + 4);
    EXPECT_EQ(m_game.GetOptions().GetMouseSensitivity(), 5);
    EXPECT_FALSE(screen.IsSelectable(C::ARROW_RIGHT));
    Click(screen, C::ARROW_LEFT);
    EXPECT_EQ(m_game.GetOptions().GetMouseSensitivity(), 4);
    // Box 1's list covers the arrows while it is open; closing it at 0 keeps the left one away.
    screen.SetSensitivity(0);
    Click(screen, C::BOX_INVERT_X);
    EXPECT_EQ(screen.m_iOpenDropdown, 1);
    EXPECT_FALSE(screen.IsSelectable(C::ARROW_RIGHT));
    Click(screen, C::ITEM_INVERT_X_ON);
    EXPECT_EQ(screen.m_iOpenDropdown, -1);
    EXPECT_EQ(m_game.GetOptions().GetInvertMouseX(), 1);
    EXPECT_FALSE(screen.IsSelectable(C::ARROW_LEFT));
    EXPECT_TRUE(screen.IsSelectable(C::ARROW_RIGHT));
}

// Each box shows its own value: the Y row the vertical invert, the X row the horizontal one, the third the tutorials,
// as the screen opens and after each choice.
TEST_F(OptionScreens, EachControlsBoxShowsItsOwnValue)
{
    using C = Halvix_ControlScreen;
    VnTestUiTextScene scene("CONTROLS",
                            {"CONTROLS\\DD_STRING_OPT01", "CONTROLS\\DD_STRING_OPT02", "CONTROLS\\DD_STRING_OPT04"},
                            {{"ON", "On"}, {"OFF", "Off"}});
    const auto shown = [] {
        return VnTestUiTextScene::Text("CONTROLS\\DD_STRING_OPT01") + "/" +
               VnTestUiTextScene::Text("CONTROLS\\DD_STRING_OPT02") + "/" +
               VnTestUiTextScene::Text("CONTROLS\\DD_STRING_OPT04");
    };
    m_game.GetOptions().SetInvertMouseX(1);
    m_game.GetOptions().SetInvertMouseY(0);
    m_overlays.m_bTutorialsOn = 0;
    Loaded<C> screen;
    OpenRunning(screen);
    EXPECT_EQ(shown(), "Off/On/Off");
    screen.SetInvertX(0);
    EXPECT_EQ(shown(), "Off/Off/Off");
    screen.SetInvertY(1);
    EXPECT_EQ(shown(), "On/Off/Off");
    screen.SetTutorials(1);
    EXPECT_EQ(shown(), "On/Off/On");
}

TEST_F(OptionScreens, OpeningABoxClosesTheOtherAndBackClosesBoth)
{
    using C = Halvix_ControlScreen;
    Loaded<C> screen;
    OpenRunning(screen);
    Click(screen, C::BOX_INVERT_Y);
    EXPECT_TRUE(screen.IsSelectable(C::ITEM_INVERT_Y_ON));
    Click(screen, C::BOX_TUTORIALS);
    EXPECT_EQ(screen.m_iOpenDropdown, 2);
    EXPECT_FALSE(screen.IsSelectable(C::ITEM_INVERT_Y_ON));
    EXPECT_TRUE(screen.IsSelectable(C::BOX_INVERT_Y));
    Click(screen, C::ITEM_TUTORIALS_OFF);
    EXPECT_EQ(m_overlays.m_bTutorialsOn, 0);
    EXPECT_EQ(m_game.GetOptions().GetTutorialsOn(), 0);
    Click(screen, C::BOX_INVERT_Y);
    Click(screen, C::ITEM_BACK);
    EXPECT_EQ(screen.m_iOpenDropdown, -1);
    EXPECT_EQ(screen.m_iNextMenu, 6);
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

// With the keyboard alone: Enter on a box opens its list with the row of the value in use focused, Up and Enter
// choose the row above, and the box has the focus again. (The open list once left the focus nowhere: Up stepped
// from the end, to Back, and Enter left the screen.)
// A quick second tap of an arrow steps at once; a held pad direction waits its repeat delay.
TEST_F(OptionScreens, EachArrowTapStepsAndAHeldPadDirectionRepeatsAfterItsDelay)
{
    using C = Halvix_ControlScreen;
    Loaded<C> screen;
    OpenRunning(screen);
    VnScreenInput down;
    down.m_bKeyboardPresent = true;
    down.m_aucKeyPressed[kKeyDown] = down.m_aucKeyHeld[kKeyDown] = 1;
    VnScreenInput idle;
    idle.m_bKeyboardPresent = true;
    Frame(screen, down);
    ASSERT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_Y);
    Frame(screen, idle);
    Frame(screen, down);
    EXPECT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_X) << "the second tap, two frames after the first";

    Loaded<C> padScreen;
    OpenRunning(padScreen);
    VnScreenInput pad;
    pad.m_bPadPresent = true;
    pad.m_uiPadHeld = VN_SCREEN_PAD_DOWN;
    Frame(padScreen, pad);
    ASSERT_EQ(padScreen.m_iRequestedFocus, C::BOX_INVERT_Y);
    // Held: the next step comes after the delay, not before.
    for (int i = 1; i < Halvix_OptionScreen::NAV_REPEAT_FRAMES; ++i) Frame(padScreen, pad);
    EXPECT_EQ(padScreen.m_iRequestedFocus, C::BOX_INVERT_Y);
    Frame(padScreen, pad);
    EXPECT_EQ(padScreen.m_iRequestedFocus, C::BOX_INVERT_X);
}

TEST_F(OptionScreens, TheKeyboardChoosesInAnOpenListAndComesBackToItsBox)
{
    using C = Halvix_ControlScreen;
    {
        Loaded<C> screen;
        OpenRunning(screen);
        Key(screen, kKeyDown);
        ASSERT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_Y);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.m_iOpenDropdown, 0);
        EXPECT_EQ(screen.m_iRequestedFocus, C::ITEM_INVERT_Y_OFF);
        Key(screen, kKeyUp);
        EXPECT_EQ(screen.m_iRequestedFocus, C::ITEM_INVERT_Y_ON);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.GetState(), MENU_RUNNING);
        EXPECT_EQ(m_game.GetOptions().GetInvertMouseY(), 1);
        EXPECT_EQ(screen.m_iOpenDropdown, -1);
        EXPECT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_Y);
        // Down from the box: the next box, not the top of the screen.
        Key(screen, kKeyDown);
        EXPECT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_X);
    }
    using D = Halvix_DisplayScreen;
    {
        Loaded<D> screen;
        screen.SetModes({{1280, 720}, {1600, 900}}, 1);
        OpenRunning(screen);
        Key(screen, kKeyDown);
        ASSERT_EQ(screen.m_iRequestedFocus, D::BOX_RESOLUTION);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.m_iRequestedFocus, D::ROW_1 + 1);
        Key(screen, kKeyUp);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.GetState(), MENU_RUNNING);
        EXPECT_EQ(screen.m_iResolution, 0);
        EXPECT_EQ(screen.m_iRequestedFocus, D::BOX_RESOLUTION);
        Key(screen, kKeyDown);
        ASSERT_EQ(screen.m_iRequestedFocus, D::BOX_QUALITY);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.m_iRequestedFocus, D::QUALITY_LOW + static_cast<int>(screen.m_uiQuality));
    }
    using A = Halvix_AudioScreen;
    {
        Loaded<A> screen;
        OpenRunning(screen);
        screen.SetSubtitles(1);
        screen.OnButton(A::BOX_SUBTITLES);
        EXPECT_EQ(screen.m_iRequestedFocus, A::ITEM_SUBTITLES_ON);
        Frame(screen);
        Key(screen, kKeyDown);
        Key(screen, kKeyEnter);
        EXPECT_EQ(screen.GetState(), MENU_RUNNING);
        EXPECT_EQ(screen.m_bSubtitlesOn, 0);
        EXPECT_EQ(screen.m_iRequestedFocus, A::BOX_SUBTITLES);
    }
}

// Each row of each of the controls screen's lists, chosen, sets its own value, closes the list and gives the focus
// back to the list's box.
TEST_F(OptionScreens, EachControlsRowChosenSetsItsValueAndGivesTheFocusBackToItsBox)
{
    using C = Halvix_ControlScreen;
    const struct
    {
        int iBox, iRow;
        int C::*pValue;
        int iValue;
    } rows[] = {{C::BOX_INVERT_Y, C::ITEM_INVERT_Y_ON, &C::m_bInvertY, 1},
                {C::BOX_INVERT_Y, C::ITEM_INVERT_Y_OFF, &C::m_bInvertY, 0},
                {C::BOX_INVERT_X, C::ITEM_INVERT_X_ON, &C::m_bInvertX, 1},
                {C::BOX_INVERT_X, C::ITEM_INVERT_X_OFF, &C::m_bInvertX, 0},
                {C::BOX_TUTORIALS, C::ITEM_TUTORIALS_ON, &C::m_bShowTutorials, 1},
                {C::BOX_TUTORIALS, C::ITEM_TUTORIALS_OFF, &C::m_bShowTutorials, 0}};
    for (const auto& row : rows) {
        Loaded<C> screen;
        OpenRunning(screen);
        screen.*row.pValue = 1 - row.iValue;
        screen.OnButton(row.iBox);
        ASSERT_NE(screen.m_iOpenDropdown, -1) << row.iRow;
        screen.OnButton(row.iRow);
        EXPECT_EQ(screen.*row.pValue, row.iValue) << row.iRow;
        EXPECT_EQ(screen.m_iOpenDropdown, -1) << row.iRow;
        EXPECT_EQ(screen.m_iRequestedFocus, row.iBox) << row.iRow;
        EXPECT_EQ(screen.GetState(), MENU_RUNNING) << row.iRow;
    }
}

// While a dropdown's list is open, Up and Down stay among its rows (and the arrows that scroll it): at either end
// the focus stays put instead of stepping out onto the entry below or above, which left the list open under it.
TEST_F(OptionScreens, TheArrowsStayInAnOpenListAtBothEnds)
{
    using C = Halvix_ControlScreen;
    using A = Halvix_AudioScreen;
    using D = Halvix_DisplayScreen;
    const struct
    {
        int iScreen; // 0 controls, 1 audio, 2 display
        int iBox;    // the box's control, opened by Enter on it
        int iOpenedOn;
        uint32_t uiKey;
        int iExpected;
    } table[] = {
        // Invert vertical: OFF is its last row; below it the invert-horizontal box.
        {0, C::BOX_INVERT_Y, C::ITEM_INVERT_Y_OFF, kKeyDown, C::ITEM_INVERT_Y_OFF},
        {0, C::BOX_INVERT_Y, C::ITEM_INVERT_Y_OFF, kKeyUp, C::ITEM_INVERT_Y_ON},
        // Invert horizontal, with the value ON: its first row; above it the invert-vertical box.
        {0, C::BOX_INVERT_X, C::ITEM_INVERT_X_ON, kKeyUp, C::ITEM_INVERT_X_ON},
        // Tutorials (ON by default): Down to OFF, never past it to Back.
        {0, C::BOX_TUTORIALS, C::ITEM_TUTORIALS_ON, kKeyDown, C::ITEM_TUTORIALS_OFF},
        // Subtitles off: the last row; Back lies below.
        {1, A::BOX_SUBTITLES, A::ITEM_SUBTITLES_OFF, kKeyDown, A::ITEM_SUBTITLES_OFF},
        // Two modes, the second in use: its row is the list's last; the quality box lies below.
        {2, D::BOX_RESOLUTION, D::ROW_1 + 1, kKeyDown, D::ROW_1 + 1},
        // Quality at Very high: the last of the four rows; Default lies below.
        {2, D::BOX_QUALITY, D::QUALITY_LOW + 3, kKeyDown, D::QUALITY_LOW + 3},
    };
    for (const auto& row : table) {
        std::unique_ptr<Halvix_OptionScreen> pScreen;
        if (row.iScreen == 0) {
            auto p = std::make_unique<Loaded<C>>();
            m_game.GetOptions().SetInvertMouseX(1);
            OpenRunning(*p);
            pScreen = std::move(p);
        } else if (row.iScreen == 1) {
            auto p = std::make_unique<Loaded<A>>();
            OpenRunning(*p);
            p->SetSubtitles(0);
            pScreen = std::move(p);
        } else {
            auto p = std::make_unique<Loaded<D>>();
            p->SetModes({{1280, 720}, {1600, 900}}, 1);
            OpenRunning(*p);
            p->SetQuality(3);
            pScreen = std::move(p);
        }
        Halvix_OptionScreen& screen = *pScreen;
        screen.m_iRequestedFocus = row.iBox;
        Frame(screen);
        Key(screen, kKeyEnter);
        ASSERT_EQ(screen.m_iRequestedFocus, row.iOpenedOn) << row.iBox;
        Key(screen, row.uiKey);
        EXPECT_EQ(screen.m_iRequestedFocus, row.iExpected) << row.iBox << " " << row.uiKey;
        Key(screen, row.uiKey);
        EXPECT_EQ(screen.m_iRequestedFocus, row.iExpected) << "a second press at the end, box " << row.iBox;
        EXPECT_EQ(screen.GetState(), MENU_RUNNING);
    }
}

// A settings bar's segments show no highlight, so the keyboard's steps pass over them: from the box above a bar
// the next stop is the bar's left arrow, then its right arrow, then the entry below. Enter on an arrow steps the
// value (0.4 + 0.2 = 0.6; sensitivity 2 - 1 = 1).
TEST_F(OptionScreens, TheKeyboardStepsOverTheBarsSegmentsToTheirArrows)
{
    using C = Halvix_ControlScreen;
    {
        Loaded<C> screen;
        m_game.GetOptions().SetMouseSensitivity(2);
        OpenRunning(screen);
        ExpectStops(screen, kKeyDown,
                    {C::BOX_INVERT_Y, C::BOX_INVERT_X, C::ARROW_LEFT, C::ARROW_RIGHT, C::BOX_TUTORIALS, C::ITEM_BACK,
                     C::ITEM_BACK});
        ExpectStops(screen, kKeyUp, {C::BOX_TUTORIALS, C::ARROW_RIGHT, C::ARROW_LEFT});
        Key(screen, kKeyEnter);
        EXPECT_EQ(m_game.GetOptions().GetMouseSensitivity(), 1);
        // At 0 the left arrow goes: Down from the box above lands on the right arrow.
        screen.SetSensitivity(0);
        screen.m_iRequestedFocus = C::BOX_INVERT_X;
        Key(screen, kKeyDown);
        EXPECT_EQ(screen.m_iRequestedFocus, C::ARROW_RIGHT);
    }
    using A = Halvix_AudioScreen;
    {
        Loaded<A> screen;
        OpenRunning(screen);
        screen.SetMusic(0.4f);
        screen.SetSfx(0.4f);
        screen.SetVoice(1.0f); // its right arrow goes
        Frame(screen);
        ExpectStops(
            screen, kKeyDown,
            {A::MUSIC_LEFT, A::MUSIC_RIGHT, A::SFX_LEFT, A::SFX_RIGHT, A::VOICE_LEFT, A::BOX_SUBTITLES, A::ITEM_BACK});
        ExpectStops(screen, kKeyUp, {A::BOX_SUBTITLES, A::VOICE_LEFT, A::SFX_RIGHT});
        Key(screen, kKeyEnter);
        EXPECT_NEAR(screen.GetVolume(A::BAR_SFX), 0.6f, 1e-6f);
    }
}

TEST_F(OptionScreens, AnotherBoxOpenedOverTheArrowsListGivesBackOnlyTheArrowsThatCanStep)
{
    using C = Halvix_ControlScreen;
    // Box 1's list covers the arrows; opening the tutorials box closes it, and the arrows come back as the bar allows.
    const struct
    {
        int iSensitivity;
        bool bLeft, bRight;
    } cases[] = {{0, false, true}, {3, true, true}, {5, true, false}};
    for (const auto& c : cases) {
        m_game.GetOptions().SetMouseSensitivity(c.iSensitivity);
        Loaded<C> screen;
        OpenRunning(screen);
        Click(screen, C::BOX_INVERT_X);
        ASSERT_EQ(screen.m_iOpenDropdown, 1);
        ASSERT_FALSE(screen.IsSelectable(C::ARROW_LEFT));
        Click(screen, C::BOX_TUTORIALS);
        ASSERT_EQ(screen.m_iOpenDropdown, 2);
        EXPECT_EQ(screen.IsSelectable(C::ARROW_LEFT), c.bLeft) << c.iSensitivity;
        EXPECT_EQ(screen.IsSelectable(C::ARROW_RIGHT), c.bRight) << c.iSensitivity;
    }
}

// The help screen's seven pages (0 to 6): NEXT stops at the last, BACK steps back one and only on the first page
// leaves for the main menu.
TEST_F(OptionScreens, TheHelpPagesStepWithinTheirRangeAndBackOnTheFirstLeaves)
{
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    ASSERT_EQ(help.m_iPage, 0);
    const int aiNext[] = {1, 2, 3, 4, 5, 6, 6, 6};
    for (int iWant : aiNext) {
        Click(help, H::ITEM_NEXT);
        ASSERT_EQ(help.m_iPage, iWant);
    }
    for (int iWant = 5; iWant >= 0; --iWant) {
        Click(help, H::ITEM_BACK);
        ASSERT_EQ(help.m_iPage, iWant);
        ASSERT_EQ(help.GetState(), MENU_RUNNING);
    }
    Click(help, H::ITEM_BACK);
    EXPECT_EQ(help.m_iPage, 0);
    EXPECT_EQ(help.GetState(), MENU_CLOSING);
    EXPECT_EQ(help.m_iNextMenu, VnAdventureGame_MenuManager::MENU_MAIN);
}

// The help screen's BACK and NEXT stand side by side: Left and Right step between them as Up and Down do (the
// first Right from nothing lands on BACK, the first), stopping at either end; Enter presses the one stepped to.
TEST_F(OptionScreens, TheHelpScreensLeftAndRightStepBetweenBackAndNext)
{
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    const struct
    {
        uint32_t uiKey;
        int iFocus;
    } steps[] = {{kKeyRight, H::ITEM_BACK}, {kKeyRight, H::ITEM_NEXT}, {kKeyRight, H::ITEM_NEXT},
                 {kKeyLeft, H::ITEM_BACK},  {kKeyLeft, H::ITEM_BACK},  {kKeyRight, H::ITEM_NEXT}};
    for (const auto& step : steps) {
        Key(help, step.uiKey);
        ASSERT_EQ(help.m_iRequestedFocus, step.iFocus);
    }
    Key(help, kKeyEnter);
    EXPECT_EQ(help.m_iPage, 1);
    EXPECT_EQ(help.GetState(), MENU_RUNNING);
    // The other screens keep Left and Right for their own controls: the options menu's focus does not move.
    Loaded<Halvix_OptionMenu> menu;
    OpenRunning(menu);
    Key(menu, kKeyRight);
    EXPECT_EQ(menu.m_iRequestedFocus, -1);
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

// A help page shows each panel its tutorial has (every tutorial has three), with the panel's hint and picture: the
// page's own panels come back however they were left.
TEST_F(OptionScreens, EachHelpPageShowsAllThreePanelsOfItsTutorial)
{
    const char* const apcPanels[9] = {"POPUP\\TUT01_INFO",   "POPUP\\TUT02_INFO",   "POPUP\\TUT03_INFO",
                                      "POPUP\\STRING_TUT01", "POPUP\\STRING_TUT02", "POPUP\\STRING_TUT03",
                                      "POPUP\\IMG_TUT01",    "POPUP\\IMG_TUT02",    "POPUP\\IMG_TUT03"};
    VnTestUiTextScene popup("POPUP", {std::begin(apcPanels), std::end(apcPanels)}, {});
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    for (int iPage = 1; iPage <= 3; ++iPage) {
        for (const char* pc : apcPanels) ToolHideByHash(TolvarHash(pc), true);
        Click(help, H::ITEM_NEXT);
        ASSERT_EQ(help.m_iPage, iPage);
        for (const char* pc : apcPanels) {
            const CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pc));
            ASSERT_NE(p, nullptr) << pc;
            EXPECT_TRUE(p->m_bShown) << "page " << iPage << ": " << pc;
        }
    }
}

// Each help page is headed by its own tutorial's title and shows its own hints, on the way on and on the way back.
TEST_F(OptionScreens, EachHelpPageShowsItsOwnTutorialsTitleAndHints)
{
    VnTestUiTextScene popup("POPUP", {"POPUP\\HEADER_TUTORIALS", "POPUP\\STRING_TUT01"},
                            {{"TITLE_MOVEMENT", "Moving"},
                             {"TITLE_INTERACTION", "Using things"},
                             {"TITLE_STEALTH", "Sneaking"},
                             {"TITLE_INVENTORY", "Carrying"},
                             {"TITLE_HINTS", "Hints"},
                             {"TITLE_COLLECTABLES", "Cards"},
                             {"HINT_INTERACTION_01", "Press to use"},
                             {"HINT_STEALTH_01", "Stay low"},
                             {"HINT_STEALTHV2_01", "Stay dark"}});
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    const auto header = [] { return VnTestUiTextScene::Text("POPUP\\HEADER_TUTORIALS"); };
    const auto hint = [] { return VnTestUiTextScene::Text("POPUP\\STRING_TUT01"); };
    Frame(help);
    EXPECT_EQ(header(), "Moving");
    const char* const apcTitles[7] = {"Moving", "Using things", "Sneaking", "Sneaking", "Carrying", "Hints", "Cards"};
    for (int iPage = 1; iPage <= 6; ++iPage) {
        Click(help, H::ITEM_NEXT);
        ASSERT_EQ(help.m_iPage, iPage);
        EXPECT_EQ(header(), apcTitles[iPage]) << "page " << iPage;
    }
    for (int iPage = 5; iPage >= 1; --iPage) {
        Click(help, H::ITEM_BACK);
        EXPECT_EQ(header(), apcTitles[iPage]) << "back to page " << iPage;
        if (iPage == 3) {
            EXPECT_EQ(hint(), "Stay dark");
        } else if (iPage == 2) {
            EXPECT_EQ(hint(), "Stay low");
        }
    }
    EXPECT_EQ(hint(), "Press to use");
    // Closed on page 3 and opened again, the tutorials start over at the first page.
    Click(help, H::ITEM_NEXT);
    Click(help, H::ITEM_NEXT);
    ASSERT_EQ(help.m_iPage, 3);
    help.ShowTutorials(0);
    help.ShowTutorials(1);
    EXPECT_EQ(help.m_iPage, 0);
    EXPECT_EQ(header(), "Moving");
}

// The Next button and its label show on every help page but the last, and come back on the way back.
TEST_F(OptionScreens, TheHelpScreensNextButtonGoesOnTheLastPageOnly)
{
    const char* const apcNext[2] = {"POPUP\\BTN02_TUTORIALS", "POPUP\\STRING_BTN02_TUTORIALS"};
    VnTestUiTextScene popup("POPUP", {std::begin(apcNext), std::end(apcNext)}, {});
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    const auto shown = [&apcNext] {
        std::string s;
        for (const char* pc : apcNext) {
            const CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pc));
            s += p == nullptr ? "?" : (p->m_bShown ? "1" : "0");
        }
        return s;
    };
    for (int iPage = 1; iPage <= 6; ++iPage) {
        Click(help, H::ITEM_NEXT);
        ASSERT_EQ(help.m_iPage, iPage);
        EXPECT_EQ(shown(), iPage < 6 ? "11" : "00") << "page " << iPage;
    }
    Click(help, H::ITEM_BACK);
    EXPECT_EQ(shown(), "11");
}

// The help screen puts the tutorials' pop-up up whole, with its frame and both buttons' labels, however the game's
// pop-ups left it: a notice closed at once (as leaving an act does) hides that pop-up with all it holds, a group
// within a group too. The end panel stays away; the Next button and its label go on the last page.
TEST_F(OptionScreens, TheHelpScreenPutsTheTutorialsPopUpUpWholeAfterANoticeClosedAtOnce)
{
    // The pop-up as the game's package holds it.
    const std::map<std::string, std::vector<std::string>> groups = {
        {"POPUP\\POPUP_TUTS",
         {"POPUP\\TUTS_FRAME", "POPUP\\HEADER_TUTORIALS", "POPUP\\TUT_INFO", "POPUP\\END_INFO",
          "POPUP\\BTN01_TUTORIALS", "POPUP\\BTN02_TUTORIALS", "POPUP\\STRING_BTN01_TUTORIALS",
          "POPUP\\STRING_BTN02_TUTORIALS"}},
        {"POPUP\\TUT_INFO", {"POPUP\\TUT01_INFO", "POPUP\\TUT02_INFO", "POPUP\\TUT03_INFO"}},
        {"POPUP\\TUT01_INFO", {"POPUP\\IMG_TUT01", "POPUP\\STRING_TUT01"}},
        {"POPUP\\TUT02_INFO", {"POPUP\\IMG_TUT02", "POPUP\\STRING_TUT02"}},
        {"POPUP\\TUT03_INFO", {"POPUP\\IMG_TUT03", "POPUP\\STRING_TUT03"}},
        {"POPUP\\END_INFO", {"POPUP\\END_IMG", "POPUP\\STRING_END"}}};
    // In the order drawn() reads them.
    const char* const apcNames[] = {"POPUP\\POPUP_TUTS",       "POPUP\\TUTS_FRAME",
                                    "POPUP\\HEADER_TUTORIALS", "POPUP\\TUT_INFO",
                                    "POPUP\\TUT01_INFO",       "POPUP\\IMG_TUT01",
                                    "POPUP\\STRING_TUT01",     "POPUP\\TUT02_INFO",
                                    "POPUP\\IMG_TUT02",        "POPUP\\STRING_TUT02",
                                    "POPUP\\TUT03_INFO",       "POPUP\\IMG_TUT03",
                                    "POPUP\\STRING_TUT03",     "POPUP\\END_INFO",
                                    "POPUP\\END_IMG",          "POPUP\\STRING_END",
                                    "POPUP\\BTN01_TUTORIALS",  "POPUP\\STRING_BTN01_TUTORIALS",
                                    "POPUP\\BTN02_TUTORIALS",  "POPUP\\STRING_BTN02_TUTORIALS"};
    std::vector<VnTestUiKeyScene::Element> elements;
    for (const char* pc : apcNames) elements.push_back({pc, {"ANIMIN_START", "ANIMIN_END"}});
    // Drawn: shown, and every group it lies in shown.
    const auto drawn = [&apcNames] {
        std::string s;
        for (const char* pc : apcNames) {
            bool b = true;
            for (const CObjectEntry* p = VnTestUiKeyScene::Entry(pc); b; p = p->m_pParent) {
                b = p != nullptr && p->m_bShown;
                if (b && !p->m_pParent) break;
            }
            s += b ? '1' : '0';
        }
        return s;
    };
    using H = Halvix_HelpScreen;
    for (const bool bClosedAtOnce : {false, true}) {
        SCOPED_TRACE(bClosedAtOnce ? "after a notice closed at once" : "as loaded");
        VnTestUiKeyScene scene("POPUP", elements, {}, {}, {}, groups);
        if (bClosedAtOnce) {
            m_overlays.GetOverlays().ShowNotice(1, 2, 3);
            m_overlays.GetOverlays().CloseGenericPopup(true);
            ASSERT_EQ(drawn(), std::string(20, '0'));
        }
        Loaded<H> help;
        OpenRunning(help);
        Frame(help);
        ASSERT_EQ(help.m_iPage, 0);
        // The pop-up, its frame and header, the three panels with their pictures and words, no end panel, then
        // both buttons with their labels.
        EXPECT_EQ(drawn(), "1111"
                           "111"
                           "111"
                           "111"
                           "000"
                           "1111");
        for (int iPage = 1; iPage <= 6; ++iPage) Click(help, H::ITEM_NEXT);
        ASSERT_EQ(help.m_iPage, 6);
        EXPECT_EQ(drawn(), "1111"
                           "111"
                           "111"
                           "111"
                           "000"
                           "1100");
    }
}

// Where the controls screen answers the mouse (layout units, 1280 x 720): each control's rectangle just inside its
// corners and edges, and the gaps between them, with the lists closed and the sensitivity in mid-bar.
TEST_F(OptionScreens, TheControlsScreenAnswersTheMouseWithinEachControlsRectangleOnly)
{
    using C = Halvix_ControlScreen;
    m_game.GetOptions().SetMouseSensitivity(2);
    Loaded<C> screen;
    OpenRunning(screen);
    const struct
    {
        float fX, fY;
        int iPicked;
    } rows[] = {
        {442.2f, 303.4f, C::BOX_INVERT_Y},  // 549 +- 107, 316.7 +- 13.5: top left
        {655.8f, 330.0f, C::BOX_INVERT_Y},  // bottom right
        {549.0f, 335.0f, -1},               // between the two boxes
        {655.8f, 367.8f, C::BOX_INVERT_X},  // 549 +- 107, 354.5 +- 13.5
        {439.3f, 381.9f, C::ARROW_LEFT},    // 446.6 +- 7.5, 391.7 +- 10
        {446.6f, 380.0f, -1},               // just above the left arrow
        {457.5f, 391.7f, -1},               // between the left arrow and the first segment
        {461.1f, 384.4f, C::SEGMENT_1},     // 478.9 +- 18, 391.7 +- 7.5
        {505.0f, 399.0f, C::SEGMENT_1 + 1}, // 514.9 +- 18
        {640.7f, 391.7f, C::SEGMENT_1 + 4}, // 622.9 +- 18
        {642.2f, 391.7f, -1},               // between the last segment and the right arrow
        {643.8f, 381.9f, C::ARROW_RIGHT},   // 651.1 +- 7.5, 391.7 +- 10
        {658.4f, 401.5f, C::ARROW_RIGHT},
        {660.0f, 391.7f, -1},
        {549.0f, 440.0f, C::BOX_TUTORIALS}, // 549 +- 107, 426.7 +- 13.5
        {194.6f, 508.8f, C::ITEM_BACK},     // 221.9 +- 27.5, 498 +- 11
        {251.0f, 498.0f, -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(screen.PickAt(row.fX / 1.28f, row.fY / 0.72f), row.iPicked) << row.fX << ", " << row.fY;
}

// The display screen's third bar (0 to 5): its left arrow only above 0, its right one only below 5.
TEST_F(OptionScreens, TheDisplayScreensThirdBarOffersOnlyTheArrowsThatCanStep)
{
    using D = Halvix_DisplayScreen;
    Loaded<D> screen;
    screen.SetModes({{1280, 720}}, 0);
    OpenRunning(screen);
    const struct
    {
        int iValue;
        bool bLeft, bRight;
    } rows[] = {{0, false, true}, {1, true, true},  {4, true, true},
                {5, true, false}, {9, true, false}, {-3, false, true}};
    for (const auto& row : rows) {
        screen.SetBar3(row.iValue);
        EXPECT_EQ(screen.IsSelectable(14), row.bLeft) << row.iValue;
        EXPECT_EQ(screen.IsSelectable(20), row.bRight) << row.iValue;
    }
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

// The display screen's resolution and quality boxes (the two a player opens) each offer the four rows of their list
// while it is open and none of them once a row is chosen and the list closes.
TEST_F(OptionScreens, AClosedDisplayBoxOffersNoneOfItsRows)
{
    using D = Halvix_DisplayScreen;
    const struct
    {
        int iBox;
        int iFirstRow;
    } boxes[] = {{D::BOX_RESOLUTION, D::ROW_1}, {D::BOX_QUALITY, D::QUALITY_LOW}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.iBox);
        Loaded<D> screen;
        screen.SetModes({{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}}, 0);
        OpenRunning(screen);
        Click(screen, box.iBox);
        ASSERT_NE(screen.m_iOpenDropdown, -1);
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(screen.IsSelectable(box.iFirstRow + r)) << "row " << r;
        Click(screen, box.iFirstRow + 1);
        ASSERT_EQ(screen.m_iOpenDropdown, -1);
        for (int r = 0; r < 4; ++r) EXPECT_FALSE(screen.IsSelectable(box.iFirstRow + r)) << "row " << r;
        EXPECT_TRUE(screen.IsSelectable(box.iBox));
    }
}

// Every box of the display screen, the two spare rows' boxes too, offers only its own four rows while open and shuts
// the boxes below it (its list lies over them); closing gives back exactly the controls offered before it opened.
TEST_F(OptionScreens, EachDisplayBoxOffersItsOwnRowsAndClosesBackToTheScreenAsItWas)
{
    using D = Halvix_DisplayScreen;
    Loaded<D> screen;
    screen.SetModes({{1280, 720}}, 0);
    OpenRunning(screen);
    // Controls 21 to 41: each box, its two arrows and its four rows (quality 21-27, row 5 28-34, row 6 35-41).
    const auto offered = [&screen](int iFirst, int iLast) {
        std::string s;
        for (int i = iFirst; i <= iLast; ++i) s += screen.IsSelectable(i) ? '1' : '0';
        return s;
    };
    const std::string before = offered(0, D::CONTROL_COUNT - 1);
    // There are four boxes, 0 to 3: any other is refused.
    for (const int iBox : {-1, 4}) {
        screen.OpenDropdown(iBox);
        EXPECT_EQ(screen.m_iOpenDropdown, -1) << iBox;
        EXPECT_EQ(offered(0, D::CONTROL_COUNT - 1), before) << iBox;
    }
    ASSERT_EQ(offered(21, 41), "1000000"
                               "1000000"
                               "1000000");
    const struct
    {
        int iBox;
        const char* pcOpen;
    } boxes[] = {{1, "0001111"
                     "0000000"
                     "0000000"},
                 {2, "1000000"
                     "0001111"
                     "0000000"},
                 {3, "1000000"
                     "1000000"
                     "0001111"}};
    for (const auto& box : boxes) {
        screen.OpenDropdown(box.iBox);
        EXPECT_EQ(offered(21, 41), box.pcOpen) << "box " << box.iBox;
        screen.CloseDropdown();
        EXPECT_EQ(screen.m_iOpenDropdown, -1);
        EXPECT_EQ(offered(0, D::CONTROL_COUNT - 1), before) << "box " << box.iBox << " closed";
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

// The audio screen opens with the subtitles' box showing the setting in use, "On" or "Off", and a choice shows at once.
TEST_F(OptionScreens, TheSubtitlesBoxShowsTheSettingInUseAsTheScreenOpens)
{
    using A = Halvix_AudioScreen;
    VnTestUiTextScene scene("AUDIO", {"AUDIO\\DD_STRING_OPT04"}, {{"ON", "On"}, {"OFF", "Off"}});
    const int iKept = VnSubtitleOptions::GetSubtitleType();
    for (const int iType : {1, 0}) {
        VnSubtitleOptions::SetSubtitleType(iType);
        Loaded<A> screen;
        OpenRunning(screen);
        EXPECT_EQ(VnTestUiTextScene::Text("AUDIO\\DD_STRING_OPT04"), iType ? "On" : "Off") << iType;
        screen.SetSubtitles(!iType);
        EXPECT_EQ(VnTestUiTextScene::Text("AUDIO\\DD_STRING_OPT04"), iType ? "Off" : "On") << iType;
    }
    VnSubtitleOptions::SetSubtitleType(iKept);
}

// With a pad, an arrow that goes away under the focus (the sensitivity stepped down to 0 by the select button on the
// left arrow) leaves no focus behind: the next Down starts again from the first entry, not from the arrow.
TEST_F(OptionScreens, AnArrowThatGoesUnderThePadsFocusLeavesNoFocus)
{
    using C = Halvix_ControlScreen;
    // One frame of the pad holding or pressing, then the frames until it steps again.
    const auto pad = [](VnAdventureGame_MenuBase& screen, uint32_t uiHeld, uint32_t uiPressed) {
        VnScreenInput input;
        input.m_bPadPresent = true;
        input.m_uiPadHeld = uiHeld;
        input.m_uiPadPressed = uiPressed;
        Frame(screen, input);
        VnScreenInput idle;
        idle.m_bPadPresent = true;
        for (int i = 0; i < Halvix_OptionScreen::NAV_REPEAT_FRAMES; ++i) Frame(screen, idle);
    };
    m_game.GetOptions().SetMouseSensitivity(1);
    Loaded<C> screen;
    OpenRunning(screen);
    for (int i = 0; i < 3; ++i) pad(screen, VN_SCREEN_PAD_DOWN, 0);
    ASSERT_FALSE(VnAdventureGame_TolvarBase::IsMouseMode());
    ASSERT_EQ(screen.m_iRequestedFocus, C::ARROW_LEFT);
    pad(screen, VN_SCREEN_BUTTON_SELECT, VN_SCREEN_BUTTON_SELECT);
    EXPECT_EQ(m_game.GetOptions().GetMouseSensitivity(), 0);
    EXPECT_FALSE(screen.IsSelectable(C::ARROW_LEFT));
    EXPECT_EQ(screen.m_iRequestedFocus, -1);
    pad(screen, VN_SCREEN_PAD_DOWN, 0);
    EXPECT_EQ(screen.m_iRequestedFocus, C::BOX_INVERT_Y);
}

// The controls screen shows each group's keys in its own text (the look keys under "look", ... the dialogue keys
// under "dialogue") and the sensitivity's lights standing at the value's key, "0" to "5".
TEST_F(OptionScreens, TheControlsScreenShowsEachGroupsKeysAndTheSensitivitysLights)
{
    using C = Halvix_ControlScreen;
    const char* const apcGroups[7] = {"LOOK", "MOVE", "INTERACT", "INVENTORY", "PAUSE", "COLLECTIBLES", "DIALOGUE"};
    std::vector<VnTestUiKeyScene::Element> elements = {
        {"CONTROLS\\SETTINGSBAR_OPT03_LIGHTSON", {"0", "1", "2", "3", "4", "5"}}};
    std::map<std::string, std::string> texts;
    for (const char* pc : apcGroups) {
        elements.push_back({std::string("CONTROLS\\STRING_") + pc + "_CONTROLS", {"K"}});
        texts[std::string("PC_") + pc] = std::string("keys of ") + pc;
    }
    VnTestUiKeyScene scene("CONTROLS", elements, texts);
    m_game.GetOptions().SetMouseSensitivity(2);
    Loaded<C> screen;
    OpenRunning(screen);
    for (const char* pc : apcGroups)
        EXPECT_EQ(VnTestUiTextScene::Text((std::string("CONTROLS\\STRING_") + pc + "_CONTROLS").c_str()),
                  std::string("keys of ") + pc);
    EXPECT_EQ(scene.Range("CONTROLS\\SETTINGSBAR_OPT03_LIGHTSON"), "2-2");
    screen.SetSensitivity(5);
    EXPECT_EQ(scene.Range("CONTROLS\\SETTINGSBAR_OPT03_LIGHTSON"), "5-5");
}

// A help page shows its tutorial's three hints each in its own panel: the first page HINT_MOVEMENT_01 to _03, the
// second HINT_INTERACTION_01 to _03.
TEST_F(OptionScreens, EachHelpPanelShowsItsOwnHint)
{
    VnTestUiTextScene popup("POPUP", {"POPUP\\STRING_TUT01", "POPUP\\STRING_TUT02", "POPUP\\STRING_TUT03"},
                            {{"HINT_MOVEMENT_01", "walk"},
                             {"HINT_MOVEMENT_02", "run"},
                             {"HINT_MOVEMENT_03", "climb"},
                             {"HINT_INTERACTION_01", "look"},
                             {"HINT_INTERACTION_02", "use"},
                             {"HINT_INTERACTION_03", "talk"}});
    const auto hints = [] {
        return VnTestUiTextScene::Text("POPUP\\STRING_TUT01") + "/" + VnTestUiTextScene::Text("POPUP\\STRING_TUT02") +
               "/" + VnTestUiTextScene::Text("POPUP\\STRING_TUT03");
    };
    using H = Halvix_HelpScreen;
    Loaded<H> help;
    OpenRunning(help);
    Frame(help);
    EXPECT_EQ(hints(), "walk/run/climb");
    Click(help, H::ITEM_NEXT);
    EXPECT_EQ(hints(), "look/use/talk");
}

// The display screen's quality box shows the quality in use: LOW (0), MEDIUM (1), HIGH (2), as it opens.
TEST_F(OptionScreens, TheQualityBoxShowsTheQualityInUse)
{
    using D = Halvix_DisplayScreen;
    VnTestUiTextScene scene("DISPLAY", {"DISPLAY\\DD_STRING_OPT04"},
                            {{"OFF", "Off"}, {"LOW", "Low"}, {"MEDIUM", "Medium"}, {"HIGH", "High"}});
    Loaded<D> screen;
    screen.SetModes({{1280, 720}}, 0);
    OpenRunning(screen); // no window manager: the quality reads 0
    EXPECT_EQ(screen.m_uiQuality, 0u);
    EXPECT_EQ(VnTestUiTextScene::Text("DISPLAY\\DD_STRING_OPT04"), "Low");
    const char* const apcShown[3] = {"Low", "Medium", "High"};
    for (uint32_t ui = 0; ui < 3; ++ui) {
        screen.m_uiQuality = ui;
        screen.ShowValues();
        EXPECT_EQ(VnTestUiTextScene::Text("DISPLAY\\DD_STRING_OPT04"), apcShown[ui]) << ui;
    }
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

// The display screen's box marker plays in (HILITE_START to HILITE_END) as the focus comes onto a box and back out
// as it leaves.
TEST_F(OptionScreens, TheBoxMarkerPlaysInAsTheFocusComesAndOutAsItLeaves)
{
    using D = Halvix_DisplayScreen;
    const char* pcMarker = "DISPLAY\\DROPBOX_HILITE";
    VnTestUiKeyScene scene("DISPLAY", {{pcMarker, {"HILITE_START", "HILITE_END"}}});
    Loaded<D> screen;
    screen.SetModes({{1280, 720}}, 0);
    OpenRunning(screen);
    screen.OnSelect(D::BOX_QUALITY);
    EXPECT_EQ(scene.Range(pcMarker), "HILITE_START-HILITE_END");
    screen.OnDeselect(D::BOX_QUALITY);
    EXPECT_EQ(scene.Range(pcMarker), "HILITE_END-HILITE_START");
}

// A help screen's button asks for its sound twice, the second restarting the first at once (so one is heard): the
// hover (6) as the highlight comes onto it, the select (8) as it is pressed. No item (-1) asks for nothing.
TEST_F(OptionScreens, AHelpButtonAsksForItsHoverAndItsSelectTwice)
{
    using H = Halvix_HelpScreen;
    struct Case
    {
        const char* pcWhat;
        void (H::*pfn)(int);
        int iItem, iAsked, iLast;
    };
    const Case aCases[] = {
        {"select back", &H::OnSelect, H::ITEM_BACK, 2, 6}, {"select next", &H::OnSelect, H::ITEM_NEXT, 2, 6},
        {"select none", &H::OnSelect, -1, 0, -1},          {"press next", &H::OnButton, H::ITEM_NEXT, 2, 8},
        {"press none", &H::OnButton, -1, 0, -1},
    };
    for (const Case& c : aCases) {
        Loaded<H> help;
        OpenRunning(help);
        const int iBefore = help.GetSoundsAsked(), iLastBefore = help.GetLastSoundAsked();
        (help.*c.pfn)(c.iItem);
        EXPECT_EQ(help.GetSoundsAsked() - iBefore, c.iAsked) << c.pcWhat;
        EXPECT_EQ(help.GetLastSoundAsked(), c.iAsked ? c.iLast : iLastBefore) << c.pcWhat;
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
