#pragma once

#include "game/minigames/VnAdventureGame_MiniGameBase.h"

class Halvix_MiniAssemble : public VnAdventureGame_MiniGameBase
{
public:
    Halvix_MiniAssemble() : VnAdventureGame_MiniGameBase(MINIGAME_ASSEMBLE) {}
    void RunningTick() override {}
};
