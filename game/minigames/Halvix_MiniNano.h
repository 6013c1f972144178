#pragma once

#include "game/minigames/VnAdventureGame_MiniGameBase.h"

class Halvix_MiniNano : public VnAdventureGame_MiniGameBase
{
public:
    Halvix_MiniNano() : VnAdventureGame_MiniGameBase(MINIGAME_NANO) {}
    void RunningTick() override {}
};
