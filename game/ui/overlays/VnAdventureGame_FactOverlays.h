// The card pop-up of play: a fact card (a title and a description a script
// shows while the hero examines something) and a collectable card (title,
// description and picture of a collectable just picked up, from the
// collections screen's package). While a card is open the game clock is
// paused and the HUD prompts are hidden; the close button, the pad's select or
// Escape dismisses it, and it animates away.
#pragma once

#include <cstdint>

#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

class VnAdventureGame_FactOverlays : public VnAdventureGame_TolvarBase
{
public:
    static constexpr int BUTTON_COUNT = 2;
    static constexpr int CLOSE_BUTTON = 1;
    static constexpr float BUTTON_RADIUS = 52.5f;

    VnAdventureGame_FactOverlays() = default;
    ~VnAdventureGame_FactOverlays() override;

    void Update() override;
    // Only from episode 1 on: the episode's package and the two buttons.
    void Setup() override;
    virtual void Reset();
    virtual void UpdateInput();

    // The keys are text hashes of the facts package.
    void ShowFact(uint32_t uiTitle, uint32_t uiDescription);
    // Title, description and image hashes of a collectable card (texts and picture of the collections package).
    void ShowCollectedCard(uint32_t uiTitle, uint32_t uiDescription, uint32_t uiImage);
    void CloseCard(bool bImmediate);
    // A front-end menu became current: the card goes at once with its holds.
    void ForceClosed();
    // A card is in, or animating away: the pause menu, the collections screen and the ring keep closed.
    bool IsBlocking() const { return m_bCardShown || m_bCardClosing; }

    int m_bCardShown = 0;
    int m_bCardCloseWanted = 0;
    int m_bCardClosing = 0;
    int m_bIsCard = 0;
    int m_iSelected = -1;
    int m_iPrevSelected = -1;

private:
    void Open(bool bCard);
    // The pause menu or the collections screen is open, or a front-end menu is current.
    static bool IsBlocked();
    void RemoveAtOnce();
};
