// The scripted player of the front end's walk (tests and benchmarks): it
// waits for each screen to settle, types the profile name "Ria" with a shifted
// first letter and Enter, clicks the first playable tile of the main menu, and
// notes what it saw of each screen on the way.
#pragma once

#include <cstdint>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/Halvix_MainMenu.h"
#include "game/ui/Halvix_ProfileScreen.h"
#include "game/ui/Halvix_SplashScreen.h"
#include "game/ui/VnFrontEnd.h"

// Keyboard usages of the typed name "Ria": shift, r, i, a, then Enter.
inline constexpr uint32_t kWalkKeyR = 21, kWalkKeyI = 12, kWalkKeyA = 4, kWalkKeyEnter = 40, kWalkKeyLeftShift = 225;

// What the walk saw of each screen.
struct VnTestWalkLog
{
    bool bSplashRan = false;
    bool bNamePageOpened = false;
    int iProfilesAtNamePage = -1;
    std::string typedBeforeEnter;
    int aiTileStates[4] = {-1, -1, -1, -1};
    bool bMainMenuRan = false;
    int iEpisodeTile = -1;
    bool bLoadScreenOpened = false;
    int iFrameAtMainMenu = -1;
    // The screen whose picture the test takes after this frame is drawn ("" none).
    std::string shot;
};

// Plays the player: one action a few frames apart, chosen by what is on screen.
class VnTestWalkScript
{
public:
    VnTestWalkScript(VnFrontEnd& frontEnd, VnTestWalkLog& log) : m_fe(frontEnd), m_log(log) {}

    void operator()(int iFrame, VnScreenInput& input)
    {
        input = VnScreenInput();
        input.m_bKeyboardPresent = true;
        input.m_bMousePresent = true;
        input.m_fCursorX = m_fCursorX;
        input.m_fCursorY = m_fCursorY;
        VnAdventureGame_MenuManager& menus = m_fe.GetMenus();
        VnAdventureGame_MenuBase* pMenu = menus.GetCurrentMenu();
        const int iMenu = pMenu ? pMenu->m_iMenuIndex : 0;
        if (iMenu == VnAdventureGame_MenuManager::MENU_SPLASH && pMenu->GetState() == MENU_RUNNING) {
            m_log.bSplashRan = true;
            // At the pause, while the menus prepare.
            static const uint32_t s_uiAnim = TolvarHash("SPLASH\\SPLASH_ANIM");
            if (!m_bSplashShot && !static_cast<Halvix_SplashScreen*>(pMenu)->m_bSecondHalf &&
                SceneManager::Get().IsAnimFinishedByHash(s_uiAnim)) {
                m_log.shot = "front_end_splash";
                m_bSplashShot = true;
            }
        }
        if (iMenu == VnAdventureGame_MenuManager::MENU_PROFILES) Profiles(iFrame, input, *pMenu);
        if (iMenu == VnAdventureGame_MenuManager::MENU_MAIN) MainMenu(iFrame, input, *pMenu);
        if (iMenu == VnAdventureGame_MenuManager::MENU_EPISODES) m_log.iEpisodeTile = pMenu->m_iTile;
        if (iMenu == VnAdventureGame_MenuManager::MENU_LOAD) m_log.bLoadScreenOpened = true;
    }

private:
    void Profiles(int iFrame, VnScreenInput& input, VnAdventureGame_MenuBase& menu)
    {
        auto& profiles = static_cast<Halvix_ProfileScreen&>(menu);
        if (profiles.GetState() != MENU_RUNNING || profiles.m_iPage != Halvix_ProfileScreen::PAGE_NAME ||
            !profiles.m_bNameShown || profiles.m_bNameMoving)
            return;
        // The menu background fades in with the first menu: the picture waits for it.
        static const uint32_t s_uiBackground = TolvarHash("LOGO\\LOGO_ANIM");
        if (!SceneManager::Get().IsAnimFinishedByHash(s_uiBackground)) return;
        if (!m_log.bNamePageOpened) {
            m_log.bNamePageOpened = true;
            m_log.iProfilesAtNamePage = profiles.GetProfileCount();
        }
        // One key every third frame: pressed in that frame only.
        if (iFrame < m_iNextKeyFrame) return;
        m_iNextKeyFrame = iFrame + 3;
        static const uint32_t s_keys[] = {kWalkKeyR, kWalkKeyI, kWalkKeyA, kWalkKeyEnter};
        if (m_iKey >= 4) return;
        if (m_iKey == 3 && m_log.typedBeforeEnter.empty()) {
            // The typed name on screen before Enter.
            m_log.typedBeforeEnter = profiles.m_TypedName;
            m_log.shot = "front_end_profile";
            return;
        }
        const uint32_t uiKey = s_keys[m_iKey++];
        input.m_uiKeyboardPressed = 1;
        input.m_aucKeyPressed[uiKey] = input.m_aucKeyHeld[uiKey] = 1;
        if (uiKey == kWalkKeyR) input.m_aucKeyHeld[kWalkKeyLeftShift] = 1; // a capital R
    }

    void MainMenu(int iFrame, VnScreenInput& input, VnAdventureGame_MenuBase& menu)
    {
        auto& main = static_cast<Halvix_MainMenu&>(menu);
        if (main.GetState() != MENU_RUNNING || !main.IsReady()) return;
        if (!m_log.bMainMenuRan) {
            m_log.bMainMenuRan = true;
            m_log.iFrameAtMainMenu = iFrame;
            for (int j = 0; j < 4; ++j) m_log.aiTileStates[j] = main.GetTileState(j);
            m_log.shot = "front_end_main_menu";
            return;
        }
        // The first tile that can be played, under the cursor (the menu reads it
        // in 1280 x 720 units: 1000ths times 1.28 and 0.72).
        int iTile = -1;
        for (int j = 0; j < 4 && iTile < 0; ++j)
            if (main.GetTileState(j) == Halvix_MainMenu::TILE_PLAY) iTile = j;
        if (iTile < 0) return;
        static const float s_tiles[4][2] = {{347.0f, 169.2f}, {370.1f, 228.5f}, {317.3f, 288.7f}, {366.1f, 350.0f}};
        m_fCursorX = s_tiles[iTile][0] / 1.28f;
        m_fCursorY = s_tiles[iTile][1] / 0.72f;
        input.m_fCursorX = m_fCursorX;
        input.m_fCursorY = m_fCursorY;
        // The cursor rests a frame on the tile before the click.
        if (main.m_iRequestedFocus == iTile && iFrame >= m_iClickFrame) {
            input.m_uiMousePressed = input.m_uiMouseHeld = 0x20;
            m_iClickFrame = iFrame + 30;
        }
    }

    VnFrontEnd& m_fe;
    VnTestWalkLog& m_log;
    int m_iKey = 0;
    int m_iNextKeyFrame = 0;
    int m_iClickFrame = 0;
    bool m_bSplashShot = false;
    float m_fCursorX = 500.0f;
    float m_fCursorY = 900.0f;
};
