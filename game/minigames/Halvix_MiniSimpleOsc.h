// The two-knob form of the oscillator puzzle: frequency and amplitude only.
// Built and kept with the other games; no script reaches it and it reads no
// input, so it is never started in play.
#pragma once

#include "game/minigames/VnAdventureGame_MiniGameBase.h"
#include "game/minigames/VnOscWave.h"
#include "game/ui/overlays/VnAdventureGame_Overlays.h"

class Halvix_MiniSimpleOsc : public VnAdventureGame_MiniGameBase
{
public:
    static constexpr int kKind = 7; // its place in VnMiniGames (game/minigames/VnMiniGames.h)
    Halvix_MiniSimpleOsc();

    void Setup() override;
    void UpdateStarting() override;
    void UpdateRunning() override;
    void UpdateFinishing() override { m_iPhase = MINIGAME_PHASE_RESULT; }
    void Start() override;
    void Render() override;
    void RunningTick() override {}

    float m_fFrequency = 0.0f;
    float m_fAmplitude = 0.0f;
    float m_fTargetFrequency = 0.0f;
    float m_fTargetAmplitude = 0.0f;
    float m_fDangerAmplitude = 2.0f;
    float m_fAmplitudeAllowance = 0.25f;
    float m_fFrequencyAllowance = 0.25f;
    float m_fWarningAllowance = 0.1f;
    float m_fTimeLeft = 0.0f;
    int m_iWaveShape = OSC_WAVE_SINE;
    int m_iTargetWaveShape = OSC_WAVE_SINE;
    int m_bFrequencyMatch = 0;
    int m_bAmplitudeMatch = 0;
    int m_bDanger = 0;
    int m_iTimerActive = 0;
    int m_bTracesShown = 0;
    int m_bHold = 0;
    VnVector4 m_aPlayerTraces[VN_OSC_TRACES][VN_OSC_SAMPLES];
    VnVector4 m_aTargetTraces[VN_OSC_TRACES][VN_OSC_SAMPLES];
    VnStringGenerator m_timerText;
    VnNodeRef m_pWaveSound;
    VnNodeRef m_pTargetSound;

protected:
    void OnRunEnded() override;

private:
    // The game's sounds, by their index in its bank.
    static constexpr int SOUND_WAVE = 20;
    static constexpr int SOUND_TARGET_WAVE = 21;
    static constexpr int SOUND_WARNING = 22;
    static constexpr int SOUND_SIGNAL_FOUND = 25;
};
