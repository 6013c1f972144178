// The oscillator puzzle: a scope shows a target wave and the player's wave;
// two knobs (amplitude, frequency) and a slider (drift of the phase) bring the
// player's wave onto the target, to be held there, without turning the
// amplitude past the danger lines and, with the clock on, before time runs out.
#pragma once

#include "game/minigames/VnOscGameBase.h"

class Halvix_MiniBeacon : public VnOscGameBase
{
public:
    static constexpr int kKind = 1; // its place in VnMiniGames (game/minigames/VnMiniGames.h)
    static constexpr const char* kScriptClass = "Halvix_MiniBeacon";
    static constexpr const char* kScriptGetter = "GetBeaconMiniGame";
    enum : int
    {
        CONTROL_LEFT_KNOB = 0,
        CONTROL_SLIDER = 1,
        CONTROL_RIGHT_KNOB = 2,
    };

    Halvix_MiniBeacon();

    void Update() override;
    void Setup() override;
    void ShowOpening() override;
    void UpdateRunning() override;
    void UpdateResult() override;
    void OnSelect(int iIndex) override;
    void Start() override;
    void Render() override;
    void RunningTick() override;

    // New random targets, danger line and clock (script).
    void GenerateNewWave();
    // The band of the signal meter for a mismatch: 5 strongest to 1 weakest.
    static int SignalBand(float fMismatch);
    // True when a knob value sits on a tenth (its whole hundredths, rounded up past .5, a multiple of 10).
    static bool IsClickValue(float fValue);
    const char* GetTimerText() const { return m_timerText.Get(); }

    float m_fPhase = 0.0f;
    float m_fTargetPhase = 0.0f;
    float m_fMismatch = 1.0f;
    float m_fPhaseAllowance = 0.08f;
    float m_fDragAngle = 0.0f;
    float m_fPreviousMismatch = 0.0f;
    float m_fPhaseDrift = 0.0f;
    float m_fTargetPhaseShift = 0.0f;
    float m_fTimeMatched = 0.0f;
    int m_iMaxTimer = 0;
    int m_iWarningTimer = 0;
    uint32_t m_uiTimerActive = 0;
    VnNodeRef m_pStaticSound;

    // The script's floats: Get<Name> and Set<Name>, a value outside [min, max] refused.
    struct ScriptFloat
    {
        const char* pcName;
        float Halvix_MiniBeacon::*pMember;
        float fMin;
        float fMax;
    };
    static constexpr ScriptFloat kScriptFloats[] = {
        {"TargetFrequency", &Halvix_MiniBeacon::m_fTargetFrequency, 0.0f, 1.0f},
        {"TargetAmplitude", &Halvix_MiniBeacon::m_fTargetAmplitude, 0.0f, 1.0f},
        {"TargetPhaseShift", &Halvix_MiniBeacon::m_fTargetPhaseShift, -0.5f, 0.5f},
        {"FrequencyAllowance", &Halvix_MiniBeacon::m_fFrequencyAllowance, 0.0f, 1.0f},
        {"AmplitudeAllowance", &Halvix_MiniBeacon::m_fAmplitudeAllowance, 0.0f, 1.0f},
        {"DangerAmplitude", &Halvix_MiniBeacon::m_fDangerAmplitude, 0.0f, 1000.0f},
        {"WarningAllowance", &Halvix_MiniBeacon::m_fWarningAllowance, 0.0f, 1000.0f},
        {"PhaseAllowance", &Halvix_MiniBeacon::m_fPhaseAllowance, 0.0f, 4.0f},
    };
    // Its script methods, bound by the script library (VnMiniGames.h).
    template <class TBind>
    static void BindScriptMethods(TBind& b)
    {
        using G = typename TBind::This;
        b.template AddFloats<kScriptFloats>();
        b.Add("GetTimerActive", [](G g) { return g->m_uiTimerActive; });
        b.Add("SetTimerActive", [](G g, uint32_t ui) { g->m_uiTimerActive = ui; });
        b.Add("GetMaxTimer", [](G g) { return g->m_iMaxTimer; });
        b.Add("SetMaxTimer", [](G g, int32_t i) {
            if (i >= 0 || TBind::Refuse("SetMaxTimer", i)) g->m_iMaxTimer = i;
        });
        b.Add("GetWarningTimer", [](G g) { return g->m_iWarningTimer; });
        b.Add("SetWarningTimer", [](G g, int32_t i) {
            if (i >= 0 || TBind::Refuse("SetWarningTimer", i)) g->m_iWarningTimer = i;
        });
        b.Add("GenerateNewWave", [](G g) { g->GenerateNewWave(); });
    }

private:
    // The game's own sounds, by their index in its bank.
    static constexpr int SOUND_STATIC = 19;
    static constexpr int SOUND_CLICK = 26;

    void ChangeKnob(float& rfValue, float fNew);
    void PlaceControls();
    // The knobs and the slider drawn at their values, the slider's hit area with it.
    void ShowControls();
    void StepHums();
    float AngleAround(int iControl) const;
};
