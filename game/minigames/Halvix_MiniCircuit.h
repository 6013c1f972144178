#pragma once

#include "game/minigames/VnAdventureGame_MiniGameBase.h"

class Halvix_MiniCircuit : public VnAdventureGame_MiniGameBase
{
public:
    Halvix_MiniCircuit() : VnAdventureGame_MiniGameBase(MINIGAME_CIRCUIT) {}
    void RunningTick() override {}
};
