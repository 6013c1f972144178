/*
 * Runs a two-knob wave-matching puzzle on top of VnOscGameBase. Setup names the scene, fills in
 * the sample positions and places the knobs; Start selects the first knob. Each running step moves
 * both sets of traces, judges the match, then checks the player's amplitude against the danger
 * limit. Render draws nothing until the first running step has set m_bTracesShown.
 */
#include "game/minigames/Halvix_MiniSimpleOsc.h"

#include <cmath>
#include <cstdio>

#include "TolvarTool/Siff/TolvarHash.h"
#include "audio/VnAdventureGame_AudioManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"

Halvix_MiniSimpleOsc::Halvix_MiniSimpleOsc() : VnOscGameBase(kKind, 0.25f) {}

void Halvix_MiniSimpleOsc::Setup()
{
    // The folder and the package path are joined by a slash.
    SetUpScene("/Common/TolvarTool/Osc/Osc", "MINIGAME_OSC");
    // UpdateRunning gives VnOscFollowWave no x positions and Render copies whole points, so x has
    // to be filled in before the first step.
    for (int n = 0; n < VN_OSC_TRACES; ++n)
        for (int i = 0; i < VN_OSC_SAMPLES; ++i) {
            m_aPlayerTraces[n][i].x = VnOscSampleX(i);
            m_aTargetTraces[n][i].x = VnOscSampleX(i);
        }
    AllocControls(2);
    const char* const apcElements[2] = {"MINIGAME_OSC\\LEFT_KNOB", "MINIGAME_OSC\\RIGHT_KNOB"};
    const float afX[2] = {350.0f, 706.0f};
    for (int i = 0; i < 2; ++i) {
        auto* p = new VnAdventureGame_TolvarControl(TolvarHash(apcElements[i]));
        p->m_iScreenWord = 1;
        PlaceControl(i, p, afX[i], 480.0f, new VnAdventureGame_TolvarBoundCircle(41.0f));
    }
}

void Halvix_MiniSimpleOsc::Start()
{
    VnOscGameBase::Start();
    // The selection is applied by hand and both indexes end at 0, so the base Update sees no
    // change and does not call OnSelect a second time.
    m_iRequestedSelection = 0;
    OnSelect(0);
    m_iSelection = 0;
}

void Halvix_MiniSimpleOsc::UpdateRunning()
{
    m_bTracesShown = 1;
    if (m_iTimerActive) {
        // The cast drops the fraction: 3725.9 seconds becomes 3725 and shows as 01:02:05.
        const int t = static_cast<int>(m_fTimeLeft);
        char ac[64];
        std::snprintf(ac, sizeof(ac), "%02i:%02i:%02i", t / 3600, t / 60 % 60, t % 60);
        m_timerText.Set(ac);
    }
    VnOscFollowWave(m_aPlayerTraces, m_iWaveShape, m_fFrequency, m_fAmplitude, 0.0f);
    VnOscFollowWave(m_aTargetTraces, m_iTargetWaveShape, m_fTargetFrequency, m_fTargetAmplitude, 0.0f);
    // The flags are read before this step's MeasureMatch call. A held match returns at once, so
    // the danger test below cannot turn that success into a failure.
    if (!m_bFrequencyMatch || !m_bAmplitudeMatch) {
        LoseSignal();
    } else {
        FindSignal();
        if (m_bHold) {
            Succeed();
            return;
        }
    }
    MeasureMatch();
    // The warning starts at the limit less the allowance, while failure needs an amplitude
    // strictly above the limit. With a limit of 1.0 and an allowance of 0.25, 0.75 and 1.0 both
    // warn and only more than 1.0 fails.
    m_bDanger = m_fAmplitude >= m_fDangerAmplitude - m_fWarningAllowance ? 1 : 0;
    if (m_bDanger) PlaySound(SOUND_WARNING, false);
    HumTarget();
    if (m_fFrequency == 0.0f || m_fAmplitude == 0.0f) {
        if (IsSoundPlaying(m_pWaveSound)) VnAdventureGame_AudioManager::Stop(m_pWaveSound.Get());
    } else {
        HumWave();
    }
    if (m_fAmplitude > m_fDangerAmplitude) Fail();
}

void Halvix_MiniSimpleOsc::Render()
{
    if (!m_bTracesShown) return;
    // One brightness from 0 to 0.9999 serves the whole frame, so all the copies flicker together.
    // Each drawn frame also takes a number from the source the games share.
    const float b = static_cast<float>(Rand() % 10000) / 10000.0f;
    // A quarter pixel (of the 720 rows) between the seven copies: one thick line.
    const float fUnit = 1000.0f / 720.0f;
    VnVector4 aPoints[VN_OSC_SAMPLES];
    uint32_t auiColours[VN_OSC_SAMPLES];
    for (int n = 0; n < VN_OSC_TRACES; ++n) {
        // The middle copy, n = 3, is not shifted and is the brightest. Copy 0 is raised by about
        // 1.04 units; at b = 0.5 its alpha is 113 against 127 in the middle.
        const float fRaise = static_cast<float>(3 - n) * 0.25f * fUnit;
        const uint32_t uiAlpha =
            static_cast<uint32_t>((1.0f - std::fabs(static_cast<float>(3 - n)) * 0.25f / 7.0f) * b * 255.0f);
        const auto draw = [&](const VnVector4* pTrace, uint32_t uiRgb) {
            for (int i = 0; i < VN_OSC_SAMPLES; ++i) {
                // The shift is made on a copy, so the stored trace does not drift from frame to
                // frame.
                aPoints[i] = pTrace[i];
                aPoints[i].y -= fRaise;
                auiColours[i] = (uiAlpha << 24) | uiRgb;
            }
            VnOscDrawTrace(aPoints, auiColours);
        };
        draw(m_aPlayerTraces[n], (204u << 16) | (14u << 8) | 6u);
        draw(m_aTargetTraces[n], (160u << 16) | (5u << 8) | 15u);
    }
}
