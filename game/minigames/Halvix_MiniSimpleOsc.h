// The two-knob form of the oscillator puzzle: frequency and amplitude only.
// Built and kept with the other games; no script reaches it and it reads no
// input, so it is never started in play.
#pragma once

#include "game/minigames/VnOscGameBase.h"

class Halvix_MiniSimpleOsc : public VnOscGameBase
{
public:
    static constexpr int kKind = 7; // its place in VnMiniGames (game/minigames/VnMiniGames.h)
    Halvix_MiniSimpleOsc();

    void Setup() override;
    void UpdateRunning() override;
    void Start() override;
    void Render() override;
    void RunningTick() override {}

    int m_iTimerActive = 0;
};
