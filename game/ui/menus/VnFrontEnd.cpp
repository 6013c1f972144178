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
}

VnFrontEnd::~VnFrontEnd() { VnRemoveGameScreens(*this); }

VnAdventureGame_PauseManager& VnFrontEnd::GetPause()
{
    if (VnAdventureGame_PauseManager* p = VnAdventureGame_PauseManager::GetInstance()) return *p;
    m_pOwnPause = std::make_unique<VnAdventureGame_PauseManager>();
    return *m_pOwnPause;
}

bool VnFrontEnd::IsPausingPopupOpen()
{
    VnAdventureGame_Overlays& o = m_overlays.GetOverlays();
    return o.IsGenericOpen() || o.IsTutorialOpen() || m_overlays.GetFacts().IsBlocking();
}

void VnFrontEnd::BeginSaveIndicator()
{
    if (!m_overlays.IsSaveIndicatorOn()) m_overlays.BeginSave();
}

void VnFrontEnd::ResetLevelManagers()
{
    m_overlays.Reset();
    m_decisions.Reset();
    GetPause().Reset();
}

void VnFrontEnd::ResetScreenManager(ScreenManager eManager)
{
    switch (eManager) {
    case SCREEN_DECISION:
        m_decisions.Reset();
        break;
    case SCREEN_HUD:
        m_hud.Reset();
        break;
    case SCREEN_OVERLAY:
        m_overlays.Reset();
        break;
    case SCREEN_PAUSE:
        GetPause().Reset();
        break;
    }
}

void VnFrontEnd::OpenMenu(int iIndex) { m_menus.SetMenu(iIndex); }

int VnFrontEnd::GetCurrentMenuIndex() const
{
    const VnAdventureGame_MenuBase* p = const_cast<VnAdventureGame_MenuManager&>(m_menus).GetCurrentMenu();
    return p ? p->m_iMenuIndex : VnAdventureGame_MenuManager::MENU_NONE;
}

void VnFrontEnd::Update(float fScaledSeconds, float fRealSeconds)
{
    if (m_pScript) {
        VnScreenInput input = VnAdventureGame_TolvarBase::GetInput();
        m_pScript->FillInput(m_iFrame, input);
        VnAdventureGame_TolvarBase::SetInput(input);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
    }
    ++m_iFrame;
    m_hud.Update();
    m_overlays.Update(fScaledSeconds);
    GetPause().Update(fRealSeconds);
    m_decisions.Update();
    m_collections.ContinueLoading();
    m_collections.Update();
    m_menus.Update(fScaledSeconds, fRealSeconds);
    if (m_uiHeldObjective != 0 && !m_menus.GetCurrentMenu()) {
        m_overlays.AddObjective(m_uiHeldObjective);
        m_uiHeldObjective = 0;
    }
    ShowPlayerNotice();
}

void VnFrontEnd::OpenLoadScreen(int iEpisode)
{
    m_overlays.GetOverlays().HideObjectivePopup(true);
    m_overlays.HideObjectivePopup();
    m_uiHeldObjective = 0;
    m_menus.OpenLoadScreen(iEpisode);
}

bool VnFrontEnd::IsLoadScreenCovering()
{
    const VnAdventureGame_MenuBase* pMenu = m_menus.GetCurrentMenu();
    if (!pMenu || pMenu->m_iMenuIndex != VnAdventureGame_MenuManager::MENU_LOAD) return true;
    return static_cast<const Halvix_LoadScreen*>(pMenu)->IsCovering();
}

void VnFrontEnd::AddObjectiveNotice(uint32_t uiTitle)
{
    // An act sets its first objective while its load screen still covers the window; the notice, drawn over the
    // screens, showed its title on top of the loading picture.
    if (m_menus.GetCurrentMenu()) {
        m_uiHeldObjective = uiTitle;
        return;
    }
    m_overlays.AddObjective(uiTitle);
}

void VnFrontEnd::ShowPlayerNotice()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    VnAdventureGame_Overlays& overlays = m_overlays.GetOverlays();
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
    if (pGame->GetProfiles().TakeNotice(notice))
        overlays.ShowTextPopup(notice.m_header.c_str(), notice.m_line1.c_str(), notice.m_line2.c_str());
}

int VnFrontEnd::OpenCollections(int iSource, int iOpen)
{
    m_collections.SetSource(iSource);
    return m_collections.SetOpen(iOpen, 0);
}

void VnFrontEnd::ResetCollections()
{
    m_collections.SetOpen(0, 1);
    m_collections.ClearCollected();
}
