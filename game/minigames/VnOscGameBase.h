// What the two oscillator games share: the player's wave and the target's
// (shape, frequency, amplitude), the allowances of a match, the danger line,
// the traces drawn, the clock's text, the hums and the sounds of their bank.
#pragma once

#include <cmath>

#include "core/object/VnNodeRef.h"
#include "game/minigames/VnAdventureGame_MiniGameBase.h"
#include "game/minigames/VnOscWave.h"
#include "game/ui/overlays/VnAdventureGame_Overlays.h"

class VnOscGameBase : public VnAdventureGame_MiniGameBase
{
public:
    // The kind (as the base takes it) and the allowance of a match in frequency and in amplitude.
    VnOscGameBase(int iKind, float fAllowance)
        : VnAdventureGame_MiniGameBase(iKind), m_fAmplitudeAllowance(fAllowance), m_fFrequencyAllowance(fAllowance)
    {
        VnOscClearTraces(m_aPlayerTraces);
        VnOscClearTraces(m_aTargetTraces);
    }

    // A run's result shows at once when it ends.
    void UpdateFinishing() override { m_iPhase = MINIGAME_PHASE_RESULT; }

    float m_fFrequency = 0.0f;
    float m_fAmplitude = 0.0f;
    float m_fTargetFrequency = 0.0f;
    float m_fTargetAmplitude = 0.0f;
    float m_fDangerAmplitude = 2.0f;
    float m_fAmplitudeAllowance;
    float m_fFrequencyAllowance;
    float m_fWarningAllowance = 0.1f;
    float m_fTimeLeft = 0.0f;
    int m_iWaveShape = OSC_WAVE_SINE;
    int m_iTargetWaveShape = OSC_WAVE_SINE;
    int m_bFrequencyMatch = 0;
    int m_bAmplitudeMatch = 0;
    int m_bDanger = 0;
    int m_bTracesShown = 0;
    int m_bHold = 0;
    VnVector4 m_aPlayerTraces[VN_OSC_TRACES][VN_OSC_SAMPLES];
    VnVector4 m_aTargetTraces[VN_OSC_TRACES][VN_OSC_SAMPLES];
    VnStringGenerator m_timerText;
    // Counted: the screen drops finished sounds from its own list.
    VnNodeRef m_pWaveSound;
    VnNodeRef m_pTargetSound;

protected:
    // The games' sounds, by their index in their bank.
    static constexpr int SOUND_WAVE = 20;
    static constexpr int SOUND_TARGET_WAVE = 21;
    static constexpr int SOUND_WARNING = 22;

    // A run starts with the player's wave flat, the traces drawn afresh from both waves and nothing matched.
    void Start() override
    {
        VnAdventureGame_MiniGameBase::Start();
        m_fFrequency = m_fAmplitude = 0.0f;
        VnOscStartTraces(m_aPlayerTraces, m_aTargetTraces, m_iTargetWaveShape, m_fTargetFrequency, m_fTargetAmplitude);
        m_bTracesShown = m_bHold = m_bFrequencyMatch = m_bAmplitudeMatch = 0;
    }

    // The match flags: the player's wave within the allowances of the target's, in frequency and in amplitude.
    void MeasureMatch()
    {
        m_bFrequencyMatch = std::fabs(m_fFrequency - m_fTargetFrequency) < m_fFrequencyAllowance ? 1 : 0;
        m_bAmplitudeMatch = std::fabs(m_fAmplitude - m_fTargetAmplitude) < m_fAmplitudeAllowance ? 1 : 0;
    }
    // The signal lost: its sound stops and the waves are not held.
    void LoseSignal()
    {
        StopSound(SOUND_SIGNAL_FOUND);
        m_bHold = 0;
    }
    // The signal found: its sound plays and both waves settle onto the target's; held only when neither had to move.
    void FindSignal()
    {
        PlaySound(SOUND_SIGNAL_FOUND, false);
        m_bHold = VnOscSettleBoth(m_fFrequency, m_fTargetFrequency, m_fAmplitude, m_fTargetAmplitude) ? 1 : 0;
    }
    // The target's hum, started again when it has ended, at the target's loudness and pitch.
    void HumTarget()
    {
        if (!IsSoundPlaying(m_pTargetSound)) m_pTargetSound = PlaySound(SOUND_TARGET_WAVE, false);
        SetSoundMultipliers(m_pTargetSound, m_fTargetAmplitude, m_fTargetFrequency * 4.0f + 0.5f);
    }
    // The player's hum, likewise, at twice the wave's loudness.
    void HumWave()
    {
        if (!IsSoundPlaying(m_pWaveSound)) m_pWaveSound = PlaySound(SOUND_WAVE, false);
        SetSoundMultipliers(m_pWaveSound, m_fAmplitude * 2.0f, m_fFrequency * 4.0f + 0.5f);
    }
    // Every run's end silences the game.
    void OnRunEnded() override { StopAllSounds(); }
};
