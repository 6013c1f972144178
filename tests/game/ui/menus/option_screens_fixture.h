// What the option screens' tests share: the front end with its option screens loaded, and its keys.
#pragma once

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
