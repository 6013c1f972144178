// The in-play layer of the hero: the interaction prompt (an icon with a verb,
// blue, or green for facts and collectables), the climb prompt, and the
// stealth icon whose colour follows the enemies' highest alert level. The HUD
// manager (VnAdventureGame_HudManager) owns the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

class VnAdventureGame_Hud : public VnAdventureGame_TolvarBase
{
public:
    static constexpr int TYPE_COUNT = 10;
    static constexpr int TYPE_CLIMB = 2;

    VnAdventureGame_Hud();
    ~VnAdventureGame_Hud() override;

    void Update() override;
    void Setup() override;

    void SetInteractType(int iType);
    void ShowInteractPrompt(int iImmediate, int iOn);
    void ShowClimbPrompt(int iOn, int iImmediate);
    void ShowStealthIcon(int iImmediate, int iOn);
    void HideForRequest();
    // Facts and collectables use the green prompt.
    static bool IsGreen(int iType) { return iType == 8 || iType == 9; }
    // The stealth icon's colour: the alert level (0 green, 1 amber, 2 red); no colour plays for any other value.
    uint32_t GetAlertColour() const { return m_uiAlertColour; }
    void SetAlertColour(uint32_t uiLevel) { m_uiAlertColour = uiLevel; }

    uint32_t m_uiStealthLoopKey = 0;
    int m_iInteractType = -1;
    int m_bPromptShown = 0;
    int m_bStealthIconShown = 0;

private:
    uint32_t m_uiAlertColour = 0;
};
