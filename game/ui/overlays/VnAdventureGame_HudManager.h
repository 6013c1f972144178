// The HUD manager owns the HUD screen, loads and steps it, and keeps it hidden
// while any other screen (pause menu, inventory, menus, mini-games) asks it to
// stay away.
#pragma once

#include <vector>

#include "core/object/VnOneInstance.h"
#include "game/actors/VnHudFlags.h"
#include "game/ui/overlays/VnAdventureGame_Hud.h"

class VnAdventureGame_HudManager : public VnOneInstance<VnAdventureGame_HudManager>
{
public:
    // The flags' bits (HUD_CLIMB_PROMPT...), shared with the actors.
    using enum VnHudFlag;
    static constexpr int PRIORITY = 200;

    VnAdventureGame_HudManager();
    ~VnAdventureGame_HudManager();
    VnAdventureGame_HudManager(const VnAdventureGame_HudManager&) = delete;
    VnAdventureGame_HudManager& operator=(const VnAdventureGame_HudManager&) = delete;

    // Per frame: loads the package (polled over frames, never blocking), then steps the screen.
    void Update();
    int Reset();
    void ShowClimbPrompt(int iOn);
    void ShowStealthIcon(int iOn);
    // Adds (iRemove 0) or removes (iRemove 1) an owner that wants the HUD hidden.
    void SetHideRequest(const void* pOwner, int iRemove);

    VnAdventureGame_Hud& GetHud() { return m_hud; }
    int GetHideRequestCount() const { return static_cast<int>(m_HideRequests.size()); }
    bool IsHudStarted() const { return m_bHudStarted != 0; }
    // The prompts and icons shown (the HUD_ bits); the actors keep their prompt bits here too.
    uint32_t GetHudFlags() const { return m_uiHudFlags; }
    void SetHudFlags(uint32_t uiFlags) { m_uiHudFlags = uiFlags; }

private:
    uint32_t m_uiHudFlags = 0;
    VnAdventureGame_Hud m_hud;
    int m_bHudStarted = 0;
    std::vector<const void*> m_HideRequests;
};
