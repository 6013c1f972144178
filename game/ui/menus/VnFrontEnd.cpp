/*
 * Builds the menu screens, steps every screen layer once a frame, and answers the game rules'
 * requests by passing them to the manager concerned. Overlay, pause and decision managers are
 * looked up on each use, and one of the front end's own is made only when no instance exists.
 * Notices are the part with state: an objective that arrives under a menu is kept in
 * m_uiHeldObjective until Update finds the menus gone, and a player notice is taken only when a
 * pop-up can show it.
 */
#include "game/ui/menus/VnFrontEnd.h"

#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_AudioScreen.h"
#include "game/ui/menus/Halvix_ControlScreen.h"
#include "game/ui/menus/Halvix_DisplayScreen.h"
#include "game/ui/menus/Halvix_EpisodeMenu.h"
#include "game/ui/menus/Halvix_HelpScreen.h"
#include "game/ui/menus/Halvix_LoadScreen.h"
#include "game/ui/menus/Halvix_MainMenu.h"
#include "game/ui/menus/Halvix_MenuBG.h"
#include "game/ui/menus/Halvix_OptionMenu.h"
#include "game/ui/menus/Halvix_ProfileScreen.h"
#include "game/ui/menus/Halvix_SplashScreen.h"

VnFrontEnd::VnFrontEnd()
{
    // The menu manager takes ownership of each screen. The index chosen here also fixes the type:
    // IsLoadScreenCovering casts whatever sits at MENU_LOAD to Halvix_LoadScreen.
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_SPLASH, std::make_unique<Halvix_SplashScreen>());
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_PROFILES, std::make_unique<Halvix_ProfileScreen>());
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_MAIN, std::make_unique<Halvix_MainMenu>());
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_EPISODES, std::make_unique<Halvix_EpisodeMenu>());
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_LOAD, std::make_unique<Halvix_LoadScreen>());
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_OPTIONS, std::make_unique<Halvix_OptionMenu>());
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_CONTROLS, std::make_unique<Halvix_ControlScreen>());
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_DISPLAY, std::make_unique<Halvix_DisplayScreen>());
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_AUDIO, std::make_unique<Halvix_AudioScreen>());
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_HELP, std::make_unique<Halvix_HelpScreen>());
    m_menus.SetBackground(std::make_unique<Halvix_MenuBG>());
    VnInstallGameScreens(*this);
    // Without their types registered no application makes them: the front end's own are there from the start, as
    // the screens find them.
    if (!VnAdventureGame_OverlayManager::ms_pTypeRecord) GetOverlays();
    if (!VnAdventureGame_DecisionManager::ms_pTypeRecord) GetDecisions();
}

// The destructor's body runs before the members are destroyed, so the game rules lose their view
// of the screens while the managers behind it still exist.
VnFrontEnd::~VnFrontEnd() { VnRemoveGameScreens(*this); }

// An existing instance always comes first; the front end's own is made on the first call that
// finds none. Unlike the overlay and decision managers, the constructor does not ask for this one.
VnAdventureGame_PauseManager& VnFrontEnd::GetPause()
{
    if (VnAdventureGame_PauseManager* p = VnAdventureGame_PauseManager::GetInstance()) return *p;
    m_pOwnPause = std::make_unique<VnAdventureGame_PauseManager>();
    return *m_pOwnPause;
}

VnAdventureGame_OverlayManager& VnFrontEnd::GetOverlays()
{
    if (VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance()) return *p;
    m_pOwnOverlays = std::make_unique<VnAdventureGame_OverlayManager>();
    return *m_pOwnOverlays;
}

VnAdventureGame_DecisionManager& VnFrontEnd::GetDecisions()
{
    if (VnAdventureGame_DecisionManager* p = VnAdventureGame_DecisionManager::GetInstance()) return *p;
    m_pOwnDecisions = std::make_unique<VnAdventureGame_DecisionManager>();
    return *m_pOwnDecisions;
}

bool VnFrontEnd::IsPausingPopupOpen()
{
    VnAdventureGame_Overlays& o = GetOverlays().GetOverlays();
    return o.IsGenericOpen() || o.IsTutorialOpen() || GetOverlays().GetFacts().IsBlocking();
}

void VnFrontEnd::BeginSaveIndicator()
{
    if (!GetOverlays().IsSaveIndicatorOn()) GetOverlays().BeginSave();
}

// The HUD is left out here; only ResetScreenManager reaches it.
void VnFrontEnd::ResetLevelManagers()
{
    GetOverlays().Reset();
    GetDecisions().Reset();
    GetPause().Reset();
}

void VnFrontEnd::ResetScreenManager(ScreenManager eManager)
{
    switch (eManager) {
    case SCREEN_DECISION:
        GetDecisions().Reset();
        break;
    case SCREEN_HUD:
        m_hud.Reset();
        break;
    case SCREEN_OVERLAY:
        GetOverlays().Reset();
        break;
    case SCREEN_PAUSE:
        GetPause().Reset();
        break;
    }
}

void VnFrontEnd::OpenMenu(int iIndex) { m_menus.SetMenu(iIndex); }

int VnFrontEnd::GetCurrentMenuIndex() const
{
    // The cast is needed because GetCurrentMenu is not const; nothing is changed through it.
    const VnAdventureGame_MenuBase* p = const_cast<VnAdventureGame_MenuManager&>(m_menus).GetCurrentMenu();
    return p ? p->m_iMenuIndex : VnAdventureGame_MenuManager::MENU_NONE;
}

// Input comes first because every later step reads it. The pause manager is given real seconds and
// the overlays scaled ones, while the menus receive both.
void VnFrontEnd::Update(float fScaledSeconds, float fRealSeconds)
{
    if (m_pScript) {
        // The script starts from the devices' input and overwrites what it wants; mouse mode is
        // then worked out again from the result. The counter rises afterwards, so the first call
        // sees frame 0.
        VnScreenInput input = VnAdventureGame_TolvarBase::GetInput();
        m_pScript->FillInput(m_iFrame, input);
        VnAdventureGame_TolvarBase::SetInput(input);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
    }
    ++m_iFrame;
    m_hud.Update();
    GetOverlays().Update(fScaledSeconds);
    GetPause().Update(fRealSeconds);
    GetDecisions().Update();
    m_collections.ContinueLoading();
    m_collections.Update();
    m_menus.Update(fScaledSeconds, fRealSeconds);
    // Tested after the menus have been stepped, so the notice appears in the same frame in which
    // the last menu goes.
    if (m_uiHeldObjective != 0 && !m_menus.GetCurrentMenu()) {
        GetOverlays().AddObjective(m_uiHeldObjective);
        m_uiHeldObjective = 0;
    }
    ShowPlayerNotice();
}

// The old act's notice is dropped before the load screen opens. An objective set by the new act
// arrives later, finds a menu up and is held instead of being cleared here.
void VnFrontEnd::OpenLoadScreen(int iEpisode)
{
    GetOverlays().GetOverlays().HideObjectivePopup(true);
    GetOverlays().HideObjectivePopup();
    m_uiHeldObjective = 0;
    m_menus.OpenLoadScreen(iEpisode);
}

bool VnFrontEnd::IsLoadScreenCovering()
{
    const VnAdventureGame_MenuBase* pMenu = m_menus.GetCurrentMenu();
    // Without a current load screen the answer is true, so a caller waiting for the window to be
    // covered does not wait for a screen that is not there. The test also makes the cast below
    // valid.
    if (!pMenu || pMenu->m_iMenuIndex != VnAdventureGame_MenuManager::MENU_LOAD) return true;
    return static_cast<const Halvix_LoadScreen*>(pMenu)->IsCovering();
}

void VnFrontEnd::AddObjectiveNotice(uint32_t uiTitle)
{
    // An act sets its first objective while its load screen still covers the window; the notice, drawn over the
    // screens, showed its title on top of the loading picture.
    if (m_menus.GetCurrentMenu()) {
        // There is one slot: a second objective under the same menu replaces the first. Title 0
        // means an empty slot, so it is never shown from here.
        m_uiHeldObjective = uiTitle;
        return;
    }
    GetOverlays().AddObjective(uiTitle);
}

void VnFrontEnd::ShowPlayerNotice()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    VnAdventureGame_Overlays& overlays = GetOverlays().GetOverlays();
    if (!pGame || !overlays.IsLoaded() || overlays.IsGenericOpen() || overlays.IsTutorialOpen()) return;
    // Over a menu that has settled (the splash and the load screen pass by); in an act once it plays.
    if (const VnAdventureGame_MenuBase* pMenu = m_menus.GetCurrentMenu()) {
        if (pMenu->GetState() != MENU_RUNNING || pMenu->m_iMenuIndex == VnAdventureGame_MenuManager::MENU_SPLASH ||
            pMenu->m_iMenuIndex == VnAdventureGame_MenuManager::MENU_LOAD)
            return;
    } else if (pGame->IsLoading() || pGame->GetEpisode() < 0 || GetPause().IsMenuShown()) {
        return;
    }
    VnPlayerNotice notice;
    // Asked last, so a notice stays with the profiles until every condition above holds. At most
    // one is taken per frame, and the open pop-up then holds back the next.
    if (pGame->GetProfiles().TakeNotice(notice))
        overlays.ShowTextPopup(notice.m_header.c_str(), notice.m_line1.c_str(), notice.m_line2.c_str());
}

int VnFrontEnd::OpenCollections(int iSource, int iOpen)
{
    // The source is stored even when SetOpen refuses, and closing reads it too, so a caller that
    // closes the screen has to pass the source it was opened from.
    m_collections.SetSource(iSource);
    return m_collections.SetOpen(iOpen, 0);
}

void VnFrontEnd::ResetCollections()
{
    // Closing at once has to come first. ClearCollected on a visible screen starts an animated
    // close, and SetOpen would then refuse because a transition runs.
    m_collections.SetOpen(0, 1);
    m_collections.ClearCollected();
}
