// The collections screen: the fifty collectable cards as five sets of ten, a
// column of set tabs, a back button and a row of eight cards that scrolls
// through the current set (the fourth place is the current card, with its name
// and description). Collected cards show their picture, the others a card
// back. It opens from the game (source 0), the pause menu (1) or the front end
// (2); while it is open the game is paused, the HUD prompts, subtitles and the
// overlay screen are hidden and every playing sound is paused. The cards are
// the collectables manager's; this screen only shows them.
#pragma once

#include <cstdint>

#include "core/object/VnOneInstance.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

class VnAdventureGame_Collectables : public VnAdventureGame_TolvarBase,
                                     public VnOneInstance<VnAdventureGame_Collectables>
{
public:
    static constexpr int CONTROL_COUNT = 8;
    static constexpr int CONTROL_BACK = 5;
    static constexpr int CONTROL_PREVIOUS = 6;
    static constexpr int CONTROL_NEXT = 7;
    static constexpr int SET_COUNT = 5;
    static constexpr int CARDS_PER_SET = 10;
    static constexpr int CARD_PLACES = 8;
    static constexpr float REPEAT_SECONDS = 0.5f;
    static constexpr int SOUND_TAB = 10;
    static constexpr int SOUND_ARROW = 11;
    enum Source : int
    {
        SOURCE_GAME = 0,
        SOURCE_PAUSE_MENU = 1,
        SOURCE_FRONT_END = 2,
    };

    VnAdventureGame_Collectables();
    ~VnAdventureGame_Collectables() override;
    // The screen exists and is shown.
    static bool IsOpen() { return GetInstance() && GetInstance()->IsShown(); }

    void Update() override;
    void Setup() override;
    // The manager's reset: an open screen closes (animated) and every card is taken back.
    virtual void ClearCollected();
    virtual void UpdateInput();

    // 1 when the screen starts to open or close; 0 when it is so already or a transition runs.
    int SetOpen(int iOpen, int iImmediate);
    int UpdateTransition();
    void ChooseControl(int iControl);
    void OnHighlightChanged();
    void RefreshCards();
    // The catalogue index (0 to 9) shown at a card place (0 to 7) for the current card.
    int EntryAtPlace(int iPlace) const;
    // Loads the package when it is neither loaded nor loading.
    void ContinueLoading();
    // Who opens the screen (a Source): the way back it takes on closing.
    int GetSource() const { return m_iSource; }
    void SetSource(int iSource) { m_iSource = iSource; }

    int m_bTransition = 0;
    int m_iHighlighted = 0;
    int m_iPrevHighlighted = 0;
    int m_iCurrentCard = 0;
    int m_iCurrentCategory = 0;
    float m_fRepeatTimer = 0.0f;
    int m_bClosing = 0;
    int m_iTransitionStep = 0;
    int m_iCardState = 0;
    uint32_t m_uiFlashFrame = 0;

private:
    int m_iSource = SOURCE_GAME;
    void HoldTabs();
    void ReleaseHolds(bool bResumeSounds);
    void HighlightDisplay();
    int m_bHolding = 0;
    int m_bKeySteering = 0;
    float m_fLastCursorX = -1.0f;
    float m_fLastCursorY = -1.0f;
};
