/*
 * Builds and owns the front end's screens, and drives them together with the HUD, overlays, pause,
 * decisions and collections from a single Update per frame. The constructor publishes the object
 * through VnGameScreenServices and the destructor withdraws it, so callers reach it there for
 * popup checks, the save indicator, resets and opening menus.
 */
#include "game/ui/VnFrontEnd.h"

#include "game/ui/Halvix_AudioScreen.h"
#include "game/ui/Halvix_ControlScreen.h"
#include "game/ui/Halvix_DisplayScreen.h"
#include "game/ui/Halvix_EpisodeMenu.h"
#include "game/ui/Halvix_HelpScreen.h"
#include "game/ui/Halvix_LoadScreen.h"
#include "game/ui/Halvix_MainMenu.h"
#include "game/ui/Halvix_MenuBG.h"
#include "game/ui/Halvix_OptionMenu.h"
#include "game/ui/Halvix_ProfileScreen.h"
#include "game/ui/Halvix_SplashScreen.h"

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
    // Published last, once every screen and the background are in place.
    VnGameScreenServices::Set(this);
}

VnFrontEnd::~VnFrontEnd() { VnGameScreenServices::Remove(this); }

bool VnFrontEnd::IsPausingPopupOpen()
{
    VnAdventureGame_Overlays& o = m_overlays.GetOverlays();
    // Any one of the three is enough: an open generic popup, an open tutorial or a blocking fact.
    return o.IsGenericOpen() || o.IsTutorialOpen() || m_overlays.GetFacts().IsBlocking();
}

void VnFrontEnd::BeginSaveIndicator()
{
    // An indicator that is already on is left running, so repeated calls do not begin it again.
    if (!m_overlays.m_bSaveIndicatorOn) m_overlays.BeginSave();
}

void VnFrontEnd::ResetLevelManagers()
{
    m_overlays.Reset();
    m_decisions.Reset();
    m_pause.Reset();
}

void VnFrontEnd::ResetGameManagers()
{
    m_overlays.Reset();
    m_decisions.Reset();
    m_pause.Reset();
}

void VnFrontEnd::OpenMenu(int iIndex) { m_menus.SetMenu(iIndex); }

int VnFrontEnd::GetCurrentMenuIndex() const
{
    // The cast is needed because GetCurrentMenu is not callable on a const manager; nothing is
    // changed through the result. No current menu gives 0.
    const VnAdventureGame_MenuBase* p = const_cast<VnAdventureGame_MenuManager&>(m_menus).GetCurrentMenu();
    return p ? p->m_iMenuIndex : 0;
}

void VnFrontEnd::Update(float fScaledSeconds, float fRealSeconds)
{
    if (m_script) {
        // The script edits a copy of the input, which is written back before any screen updates,
        // so they see the scripted values in the same frame. Mouse mode is then worked out again
        // from the new input.
        VnScreenInput input = VnAdventureGame_TolvarBase::GetInput();
        m_script(m_iFrame, input);
        VnAdventureGame_TolvarBase::SetInput(input);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
    }
    // The script has already been given the number before this increment.
    ++m_iFrame;
    m_hud.Update();
    m_overlays.Update(fScaledSeconds);
    m_pause.Update(fRealSeconds);
    m_decisions.Update();
    m_collections.ContinueLoading();
    m_collections.Update();
    m_menus.Update(fScaledSeconds, fRealSeconds);
}

int VnFrontEnd::OpenCollections(int iSource, int iOpen)
{
    // The source is stored first so that it is already set while SetOpen runs.
    m_collections.m_iSource = iSource;
    return m_collections.SetOpen(iOpen, 0);
}

void VnFrontEnd::ResetCollections()
{
    // The collections are closed before their collected entries are cleared.
    m_collections.SetOpen(0, 1);
    m_collections.ClearCollected();
}
