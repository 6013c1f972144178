// The profile screen driven frame by frame with scripted keys and clicks, for the tests of its pages: a game manager
// with its profiles in a folder of the test's own, the front end's script node standing by (a status and a record
// of the calls), and the screen with its package counted as in. Without a package every element counts as finished,
// so the panels arrive in one frame.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_ProfileScreen.h"
#include "game/ui/menus/VnFrontEndScriptServices.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestPadInput.h"
#include "tests/support/engine/VnTestProfiles.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/host/VnTestScopedEnv.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace vnprofilescreen
{
using TestProfileScreen = VnTestLoaded<Halvix_ProfileScreen>;

// The front end's script node as the screens reach it: a status and a record of calls.
class RecordingScript : public VnFrontEndScriptServices
{
public:
    int GetStatus() override { return *m_pStatus; }
    void Call(const char* pcFunction) override { m_pCalls->emplace_back(pcFunction); }
    int* m_pStatus = nullptr;
    std::vector<std::string>* m_pCalls = nullptr;
};

class ProfileScreen : public VnTestScreens
{
protected:
    void SetUp() override
    {
        VnTestScreens::SetUp();
        m_script.m_pStatus = &m_iScriptStatus;
        m_script.m_pCalls = &m_calls;
        VnFrontEndScriptServices::Set(&m_script);
    }
    void TearDown() override
    {
        VnFrontEndScriptServices::Remove(&m_script);
        VnTestScreens::TearDown();
    }
    void AddProfiles(std::initializer_list<const char*> names)
    {
        for (const char* pc : names) ASSERT_TRUE(m_game.GetProfiles().Add(VnTestNamedProfile(pc)));
    }
    void OpenRunning()
    {
        m_screen.Open();
        m_screen.MarkLoaded();
        Frame({});
        ASSERT_EQ(m_screen.GetState(), MENU_RUNNING);
        Frame({}); // the page's panel comes in
    }
    // One frame with these keys pressed (and held) this frame.
    void Frame(std::initializer_list<uint32_t> pressed, std::initializer_list<uint32_t> held = {})
    {
        VnScreenInput input;
        input.m_bKeyboardPresent = true;
        for (uint32_t k : pressed) input.m_aucKeyPressed[k] = input.m_aucKeyHeld[k] = 1;
        for (uint32_t k : held) input.m_aucKeyHeld[k] = 1;
        VnAdventureGame_TolvarBase::SetInput(input);
        m_screen.SetFrameTimes(0.016f, 0.016f);
        m_screen.Update();
    }
    // One frame in which these keys were typed in this order, as a machine that keeps the order gives them
    // (with Shift or Caps Lock on where the flag says), with these keys down at the frame.
    void TypedFrame(std::initializer_list<std::pair<uint32_t, bool>> typed, std::initializer_list<uint32_t> held = {})
    {
        VnScreenInput input;
        input.m_bKeyboardPresent = true;
        input.m_bTypingOrdered = true;
        for (const auto& [uiKey, bShift] : typed) {
            input.m_aucKeyPressed[uiKey] = 1;
            input.m_aucTypedKey[input.m_uiTypedCount] = static_cast<uint8_t>(uiKey);
            input.m_abTypedShift[input.m_uiTypedCount++] = bShift;
        }
        for (uint32_t k : held) input.m_aucKeyHeld[k] = 1;
        VnAdventureGame_TolvarBase::SetInput(input);
        m_screen.SetFrameTimes(0.016f, 0.016f);
        m_screen.Update();
    }
    // A mouse click on an item (at its position, in the 1000ths the mouse gives).
    void Click(int iItem)
    {
        const VnAdventureGame_TolvarControl* p = m_screen.GetControl(iItem);
        VnTestMouseAt(p->m_fX, p->m_fY, true);
        m_screen.SetFrameTimes(0.016f, 0.016f);
        m_screen.Update();
    }

    // Back from the name page, a click on the down arrow in the frame the list comes in.
    void DownAsTheListComesBack()
    {
        using P = Halvix_ProfileScreen;
        OpenRunning();
        Frame({});
        ASSERT_EQ(m_screen.m_iPage, P::PAGE_SELECT);
        Click(P::ITEM_CREATE);
        Frame({});
        ASSERT_EQ(m_screen.m_iPage, P::PAGE_NAME);
        Click(P::ITEM_NAME_BACK);
        ASSERT_EQ(m_screen.m_iPage, P::PAGE_SELECT);
        ASSERT_FALSE(m_screen.m_bSelectShown);
        Click(P::ITEM_SCROLL_DOWN);
        ASSERT_TRUE(m_screen.m_bSelectShown);
    }

    VnTestTempFolder m_folder{"vn_profiles"};
    VnTestScopedEnv m_data{"XDG_DATA_HOME", m_folder.P("data")};
    int m_iScriptStatus = 0;
    std::vector<std::string> m_calls;
    RecordingScript m_script;
    VnAdventureGameManager m_game;
    TestProfileScreen m_screen;
};
} // namespace vnprofilescreen
