// What the front end's walks share: the program started with its front end, the walk's frames and
// images, and readers of the screens it passes.
#pragma once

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
inline void CheckReference(const std::string& name, const VnTestImage& got)
{
    // Resume's highlight pulses, and the pause menu's picture catches it at one of two shades, 14 apart in a
    // channel: that picture's channels may stray by 16.
    if (name == "pause_menu") {
        VnTestCheckReference(std::string(VN_TEST_SOURCE_ROOT) + "/tests/app/" + name, got, 16,
                             VnTestShotAllowance(got.m_uiWidth * got.m_uiHeight, 0));
        return;
    }
    VnTestCheckShot(kShotAllowances, name, got);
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
inline void RunWalk(const std::string& dataFolder, VnTestWalkLog& log, std::map<std::string, VnTestImage>& shots,
                    WalkResult& result)
{
    // The UI renderer is one object for the process and folds each start-up's
    // screen shape into its matrix: earlier programs of this test process must not bend the screens.
    TolvarToolRenderer().SetScreenMatrix(VnMatrix44::MakeIdentity());
    // Each walk starts as a new process of the game does, with the screens' shared state clean.
    const VnTestCleanScreens clean;
    const VnTestClockCounter clock(&WalkCounter, &WalkFrequency);
    {
        VnTestProgramStart program(VnTestProgramStart::WITH_FRONT_END);
        Halvix_Application& application = program.App();
        VnTestWalkScript script(*program.FrontEnd(), log);
        application.SetCheckSeams(true);
        ASSERT_EQ(program.StartUp(dataFolder, VnTestWindowSwitches(kWalkWidth, kWalkHeight)), 1);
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
            if (!WalkFrame(application)) break;
            if (!log.shot.empty()) {
                VnTestImage image;
                if (ReadBackBuffer(kWalkWidth, kWalkHeight, image)) shots[log.shot] = std::move(image);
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
        result.profileName = CurrentProfileName(application);
        program.Shutdown();
    }
}

// The pixels of the box x0..x1, y0..y1 (both ends in) whose colour differs from its top left pixel's by more than 3 in
// a channel: 0 where the box is one colour. When there are some, the picture is left in the build tree as
// <name>.got.png.
inline int PixelsOffTheCorner(const VnTestImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                              const char* pcName)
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
inline void CheckShots(PlayerRun& run, std::initializer_list<const char*> apcShots)
{
    for (const char* pcShot : apcShots) {
        SCOPED_TRACE(pcShot);
        ASSERT_TRUE(run.shots.count(pcShot)) << "no picture was taken";
        CheckReference(pcShot, run.shots[pcShot]);
    }
}

// The 16-bit samples of a PCM wave file (the first channel), empty when it cannot be read.
inline std::vector<int16_t> ReadWaveSamples(const std::string& path, uint32_t& uiChannels)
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

// The description of the element of that name in a package's readable source, empty when it has none.
inline std::string PackageElement(const std::string& package, const std::string& name)
{
    const size_t uiAt = package.find("<Name>" + name + "</Name>");
    return uiAt == std::string::npos ? std::string() : package.substr(uiAt, package.find("</Element>", uiAt) - uiAt);
}
// The x of an element's key (its left edge, or a group's shift) in the design's 1280 units; -1000 when it has no such
// key.
inline float PackageKeyX(const std::string& element, const std::string& key)
{
    const size_t uiAt = element.find("<Name>" + key + "</Name>");
    float fX = -1.0f, fY = 0.0f;
    if (uiAt == std::string::npos ||
        std::sscanf(element.c_str() + element.find("<Position>", uiAt), "<Position>%f %f", &fX, &fY) != 2)
        return -1000.0f;
    return fX * 1280.0f;
}

// The option screen is current, running and its intro has played in.
inline bool OptionScreenReady(VnFrontEnd& fe, int iMenu)
{
    return MenuRunning(fe, iMenu) && static_cast<Halvix_OptionScreen*>(CurrentMenu(fe))->IsIntroDone() &&
           !PopupOpen() && Finished("POPUP\\POPUP_GENERIC");
}
inline std::function<bool(PlayerFrame&)> OptionScreenUp(int iMenu)
{
    return [iMenu](PlayerFrame& f) { return OptionScreenReady(f.fe, iMenu); };
}

// The bright pixels (any channel above 150) of PLAY's caption on the profile screen's select page at 1280 x 720:
// its letters, over the dark ground (the button's ring is dim).
inline int PlayCaptionPixels(VnTestImage& image)
{
    int n = 0;
    for (uint32_t y = 372; y < 392; ++y)
        for (uint32_t x = 655; x < 705; ++x) {
            const uint8_t* p = image.At(x, y);
            if (p[0] > 150 || p[1] > 150 || p[2] > 150) ++n;
        }
    return n;
}
