/*
 * Loads the HUD's package across updates and decides when the HUD may be seen. Update starts the
 * load, waits for it and sets m_bHudStarted once; from then on SetHideRequest alone lifts the
 * hiding when the last owner withdraws. Calls to show the climb prompt or stealth icon are noted
 * in m_uiHudFlags and passed on to the screen.
 */
#include "game/ui/overlays/VnAdventureGame_HudManager.h"

#include <algorithm>

VnAdventureGame_HudManager::VnAdventureGame_HudManager()
{
    // Hidden until its package is in.
    m_hud.SetHideRequest(true);
}

VnAdventureGame_HudManager::~VnAdventureGame_HudManager() {}

void VnAdventureGame_HudManager::Update()
{
    if (!m_bHudStarted && m_hud.IsSetUp()) {
        if (m_hud.IsLoaded()) {
            // An owner may have asked for hiding during the load; the HUD then stays away until
            // SetHideRequest empties the list.
            if (m_HideRequests.empty()) m_hud.SetHideRequest(false);
            m_bHudStarted = 1;
        } else if (!m_hud.IsLoadPending()) {
            m_hud.BeginLoad();
        }
    }
    m_hud.Update();
}

int VnAdventureGame_HudManager::Reset()
{
    m_HideRequests.clear();
    m_hud.Hide();
    m_uiHudFlags &= ~HUD_FOCUS_PROMPT;
    m_hud.ShowInteractPrompt(0, 0);
    ShowStealthIcon(0);
    return 1;
}

void VnAdventureGame_HudManager::ShowClimbPrompt(int iOn)
{
    if (iOn)
        m_uiHudFlags |= HUD_CLIMB_PROMPT;
    else
        m_uiHudFlags &= ~HUD_CLIMB_PROMPT;
    m_hud.ShowClimbPrompt(iOn, 0);
}

void VnAdventureGame_HudManager::ShowStealthIcon(int iOn)
{
    if (iOn)
        m_uiHudFlags |= HUD_STEALTH_ICON;
    else
        m_uiHudFlags &= ~HUD_STEALTH_ICON;
    m_hud.ShowStealthIcon(0, iOn);
}

void VnAdventureGame_HudManager::SetHideRequest(const void* pOwner, int iRemove)
{
    // Each owner is listed once however often it asks, so one removal is enough. The order of the
    // list has no meaning, which lets the last entry fill the gap.
    auto it = std::find(m_HideRequests.begin(), m_HideRequests.end(), pOwner);
    if (it != m_HideRequests.end() && iRemove) {
        *it = m_HideRequests.back();
        m_HideRequests.pop_back();
    } else if (it == m_HideRequests.end() && !iRemove) {
        m_HideRequests.push_back(pOwner);
    }
    if (!m_HideRequests.empty()) {
        if (m_hud.IsShown()) m_hud.HideForRequest();
    } else if (!m_hud.IsShown() && m_bHudStarted) {
        m_hud.SetHideRequest(false);
    }
}
