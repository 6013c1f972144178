// After the main menu's episode tile: continue the episode from its saved game
// or start it again at an act the player has reached, or go back. Without any
// progress it starts the first act as soon as it opens. The mouse picks and
// clicks; the arrow keys (or a pad) step the highlight through the items
// offered and Enter (or the pad's select) chooses.
#pragma once

#include "game/ui/screens/VnAdventureGame_MenuBase.h"

class Halvix_EpisodeMenu : public VnAdventureGame_MenuBase
{
public:
    enum : int
    {
        ITEM_CONTINUE = 0,
        ITEM_ACT1 = 1,
        ITEM_ACT2 = 2,
        ITEM_ACT3 = 3,
        ITEM_BACK = 4,
        ITEM_COUNT = 5,
    };

    Halvix_EpisodeMenu();
    ~Halvix_EpisodeMenu() override;

    void Update() override;
    void Setup() override;
    void Open() override;
    int Close() override;
    void UpdateOpening() override;
    void UpdateRunning() override;
    void UpdateClosing() override;
    void UpdateInput() override;
    void OnSelect(int iItem) override;
    void OnButton(int iItem) override;

    void UpdateAvailability();
    void ChooseAct(int iActChoice);
    void StartGame(int iActChoice);

    int m_iProgress = 0;
    int m_iPendingQuestion = 0;
    uint32_t m_uiAnimFrame = 0;
    // Set once the menu, opened, has put its marker on the first item that can be taken.
    bool m_bFirstFocusGiven = false;
};
