// Covers the change to a playing act: fades in with the episode's titles and
// picture, loops the save icon and plays the loading jingle while the game
// loads, then fades out; the menus then close and the act runs.
#pragma once

#include "game/ui/screens/VnAdventureGame_MenuBase.h"

class Halvix_LoadScreen : public VnAdventureGame_MenuBase
{
public:
    static constexpr int SOUND_LOADING = 2;

    Halvix_LoadScreen();
    ~Halvix_LoadScreen() override;

    void Update() override;
    void Setup() override;
    void Open() override;
    int Close() override;
    void UpdateOpening() override;
    void UpdateRunning() override;
    void UpdateClosing() override;
    void UpdateClosed() override;
    void UpdateInput() override {}

    // Faded in over the whole window and not yet fading out: what lies behind it cannot be seen.
    bool IsCovering() const;
};
