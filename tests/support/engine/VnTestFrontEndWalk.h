// The scripted player of the front end's walk (tests and benchmarks): it
// waits for each screen to settle, types the profile name "Ria" with a shifted
// first letter and Enter (or, with profiles kept, picks the first and PLAY),
// clicks the first playable tile of the main menu, clicks act 1 (or the item
// the test names) on the episode menu when that stays up (and answers yes),
// and notes what it saw of each screen on the way.
#pragma once

#include <cstdint>
#include <string>

#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_EpisodeMenu.h"
#include "game/ui/menus/Halvix_LoadScreen.h"
#include "game/ui/menus/Halvix_MainMenu.h"
#include "game/ui/menus/Halvix_ProfileScreen.h"
#include "game/ui/menus/Halvix_SplashScreen.h"
#include "game/ui/menus/VnFrontEnd.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"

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
    // Set before the walk: the act the new profile has reached in the chosen
    // tile's episode, given at the main menu (0: none, and the episode menu
    // starts act 1 at once).
    int iActReached = 0;
    // The episode menu once its items were in: which could be chosen, and
    // whether the question before starting an act came up.
    bool bEpisodeMenuRan = false;
    int aiEpisodeItems[5] = {-1, -1, -1, -1, -1};
    bool bActQuestionAsked = false;
    // Set before the walk: the episode menu's item chosen when it stays up (act 1 by default; continue resumes the
    // saved game).
    int iEpisodeItem = Halvix_EpisodeMenu::ITEM_ACT1;
    // Set before the walk: the load screen's picture is taken once it has faded in.
    bool bShootLoadScreen = false;
    bool bLoadScreenOpened = false;
    int iFrameAtMainMenu = -1;
    // The screen whose picture the test takes after this frame is drawn ("" none).
    std::string shot;
    // The notices the front end showed outside the episode menu (a file that could not be read), each closed with
    // its button as soon as it was up: "[header]" each, blank-separated, and their two lines ("line / line", one
    // notice's after another's).
    std::string notices;
    std::string noticeLines;
};

// Plays the player: one action a few frames apart, chosen by what is on screen.
class VnTestWalkScript final : public VnScreenInputScript
{
public:
    VnTestWalkScript(VnFrontEnd& frontEnd, VnTestWalkLog& log) : m_fe(frontEnd), m_log(log) {}
    void FillInput(int iFrame, VnScreenInput& input) override { (*this)(iFrame, input); }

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
        // A notice over a menu (the episode menu's question is its own): read, then its only button.
        VnAdventureGame_Overlays& popups = m_fe.GetOverlays().GetOverlays();
        if (iMenu != VnAdventureGame_MenuManager::MENU_EPISODES && popups.IsGenericOpen() && iFrame >= m_iNoticeFrame) {
            m_iNoticeFrame = iFrame + 30;
            const auto generated = [](const char* pcElement) {
                const CTextObject* p = ObjectManager::GetInstance().FindTextObject(TolvarHash(pcElement));
                char ac[256] = {};
                if (p && p->m_pGenerator) p->m_pGenerator->GetText(ac, sizeof(ac));
                return std::string(ac);
            };
            m_log.notices +=
                std::string(m_log.notices.empty() ? "" : " ") + "[" + generated("POPUP\\HEADER_GENERIC") + "]";
            m_log.noticeLines += std::string(m_log.noticeLines.empty() ? "" : " / ") +
                                 generated("POPUP\\DESC_GENERIC") + " / " + generated("POPUP\\STRING_GENERIC");
            popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2);
            return;
        }
        if (iMenu == VnAdventureGame_MenuManager::MENU_SPLASH && pMenu->GetState() == MENU_RUNNING) {
            m_log.bSplashRan = true;
            // At the pause, while the menus prepare.
            static const uint32_t s_uiAnim = TolvarHash("SPLASH\\SPLASH_ANIM");
            if (!m_bSplashShot && !static_cast<Halvix_SplashScreen*>(pMenu)->m_bSecondHalf &&
                SceneManager::GetInstance().IsAnimFinishedByHash(s_uiAnim)) {
                m_log.shot = "front_end_splash";
                m_bSplashShot = true;
            }
        }
        if (iMenu == VnAdventureGame_MenuManager::MENU_PROFILES) Profiles(iFrame, input, *pMenu);
        if (iMenu == VnAdventureGame_MenuManager::MENU_MAIN) MainMenu(iFrame, input, *pMenu);
        if (iMenu == VnAdventureGame_MenuManager::MENU_EPISODES) Episodes(iFrame, input, *pMenu);
        if (iMenu == VnAdventureGame_MenuManager::MENU_LOAD) {
            m_log.bLoadScreenOpened = true;
            if (m_log.bShootLoadScreen) LoadScreen(*pMenu);
        }
    }

private:
    void Profiles(int iFrame, VnScreenInput& input, VnAdventureGame_MenuBase& menu)
    {
        auto& profiles = static_cast<Halvix_ProfileScreen&>(menu);
        if (profiles.GetState() == MENU_RUNNING && profiles.m_iPage == Halvix_ProfileScreen::PAGE_SELECT &&
            profiles.m_bSelectShown && !profiles.m_bSelectMoving && profiles.GetProfileCount() > 0 &&
            iFrame >= m_iNextKeyFrame) {
            // A profile kept from an earlier run: its row, then PLAY.
            m_iNextKeyFrame = iFrame + 3;
            profiles.OnButton(profiles.m_iSelected == 0 ? Halvix_ProfileScreen::ITEM_SELECT
                                                        : Halvix_ProfileScreen::ITEM_ROW1);
            return;
        }
        if (profiles.GetState() != MENU_RUNNING || profiles.m_iPage != Halvix_ProfileScreen::PAGE_NAME ||
            !profiles.m_bNameShown || profiles.m_bNameMoving)
            return;
        // The menu background fades in with the first menu: the picture waits for it.
        static const uint32_t s_uiBackground = TolvarHash("LOGO\\LOGO_ANIM");
        if (!SceneManager::GetInstance().IsAnimFinishedByHash(s_uiBackground)) return;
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

    // The act loads faster than the screen fades in, and the screen closes as
    // soon as both are done: the walk holds the load (as a slow disk would)
    // until the screen has faded in and its picture is taken.
    void LoadScreen(VnAdventureGame_MenuBase& menu)
    {
        VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
        if (!pGame) return;
        if (m_bLoadShot) {
            if (m_bHoldingLoad) pGame->SetLoading(0);
            m_bHoldingLoad = false;
            return;
        }
        if (menu.GetState() != MENU_RUNNING) return;
        // Held again each frame: the act's own load clears the flag when it ends.
        if (!pGame->IsLoading()) {
            pGame->SetLoading(1);
            m_bHoldingLoad = true;
        }
        static const uint32_t s_uiFade = TolvarHash("LOADING\\FADEPOLY");
        if (SceneManager::GetInstance().IsAnimFinishedByHash(s_uiFade)) {
            m_log.shot = "front_end_load_screen";
            m_bLoadShot = true;
        }
    }

    void Episodes(int iFrame, VnScreenInput& input, VnAdventureGame_MenuBase& menu)
    {
        m_log.iEpisodeTile = menu.m_iTile;
        auto& episodes = static_cast<Halvix_EpisodeMenu&>(menu);
        if (episodes.GetState() != MENU_RUNNING || iFrame < m_iEpisodeFrame) return;
        // The title, its flashes and the five items play in before the menu takes input.
        static const uint32_t s_intro[] = {
            TolvarHash("EPISODE_PROGRESS\\SCREENTITLE"), TolvarHash("EPISODE_PROGRESS\\ANIM_FLASHES"),
            TolvarHash("EPISODE_PROGRESS\\ANIM_OPT01"),  TolvarHash("EPISODE_PROGRESS\\ANIM_OPT02"),
            TolvarHash("EPISODE_PROGRESS\\ANIM_OPT03"),  TolvarHash("EPISODE_PROGRESS\\ANIM_OPT04"),
            TolvarHash("EPISODE_PROGRESS\\ANIM_OPT05")};
        for (uint32_t ui : s_intro)
            if (!SceneManager::GetInstance().IsAnimFinishedByHash(ui)) return;
        if (!m_log.bEpisodeMenuRan) {
            m_log.bEpisodeMenuRan = true;
            for (int i = 0; i < 5; ++i) m_log.aiEpisodeItems[i] = episodes.IsSelectable(i) ? 1 : 0;
            m_log.shot = "front_end_episode_menu";
            m_iEpisodeFrame = iFrame + 5;
            return;
        }
        VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
        if (!m_bActChosen) {
            // The item under the cursor (the menu reads it in 1280 x 720 units), then a click once it has the focus.
            static const float s_items[Halvix_EpisodeMenu::ITEM_COUNT][2] = {
                {276.0f, 175.2f}, {236.9f, 216.2f}, {238.9f, 256.2f}, {248.8f, 295.9f}, {221.7f, 356.1f}};
            const int iItem = m_log.iEpisodeItem;
            m_fCursorX = s_items[iItem][0] / 1.28f;
            m_fCursorY = s_items[iItem][1] / 0.72f;
            input.m_fCursorX = m_fCursorX;
            input.m_fCursorY = m_fCursorY;
            if (episodes.m_iRequestedFocus == iItem) {
                input.m_uiMousePressed = input.m_uiMouseHeld = 0x20;
                m_bActChosen = true;
                m_iEpisodeFrame = iFrame + 5;
            }
        } else if (pOverlays && pOverlays->GetOverlays().IsGenericOpen() && !m_log.bActQuestionAsked) {
            m_log.bActQuestionAsked = true;
            pOverlays->GetOverlays().OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2); // "YES"
        }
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
        if (m_log.iActReached > 0 && !m_bActGiven) {
            if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance())
                pGame->GetProfiles().GetCurrent().SetActReached(VnAdventureGameManager::GetTileEpisode(iTile + 1),
                                                                m_log.iActReached);
            m_bActGiven = true;
        }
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
    int m_iEpisodeFrame = 0;
    int m_iNoticeFrame = 0;
    bool m_bSplashShot = false;
    bool m_bLoadShot = false;
    bool m_bHoldingLoad = false;
    bool m_bActGiven = false;
    bool m_bActChosen = false;
    float m_fCursorX = 500.0f;
    float m_fCursorY = 900.0f;
};
