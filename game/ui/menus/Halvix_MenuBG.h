// The menu background: the logo behind every front-end screen, with the music.
#pragma once

#include "game/ui/screens/VnAdventureGame_MenuBase.h"

class Halvix_MenuBG : public VnAdventureGame_MenuBase
{
public:
    static constexpr int SOUND_LOOP = 5;

    Halvix_MenuBG();
    ~Halvix_MenuBG() override;

    void Setup() override;
    void Open() override;
    int Close() override;
    void UpdateOpening() override;
    void UpdateClosing() override;
    void UpdateClosed() override;
    void UpdateInput() override {}
};
