/*
 * Runs a tuning puzzle in which the player shapes a wave with two knobs and a slider until it
 * agrees with a randomly drawn target wave. RunningTick turns pad or pointer input into amplitude,
 * frequency and phase drift, and UpdateRunning then builds both waves from those values, compares
 * them and drives the clock, lights, meter and sounds. Five seconds of unbroken match win. An
 * empty clock or an amplitude above the danger line loses. Setup has to create the controls before
 * they can be placed or hit, and Render draws nothing until UpdateRunning has seen the opening
 * animation finish.
 */
#include "game/minigames/Halvix_MiniBeacon.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "audio/VnAdventureGame_AudioManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
constexpr float kEpsilon = 1.1920929e-7f;

struct BeaconKeys
{
    static const BeaconKeys& Get() { return VnScreenKeysOnce<BeaconKeys>(); }
    uint32_t leftKnob = TolvarHash("MINIGAME_OSC\\LEFT_KNOB");
    uint32_t rightKnob = TolvarHash("MINIGAME_OSC\\RIGHT_KNOB");
    uint32_t slider = TolvarHash("MINIGAME_OSC\\SLIDER");
    uint32_t osc = TolvarHash("MINIGAME_OSC\\OSC");
    uint32_t hilight = TolvarHash("MINIGAME_OSC\\HILIGHT");
    uint32_t timerString = TolvarHash("MINIGAME_OSC\\TIMER_STRING");
    uint32_t timer = TolvarHash("MINIGAME_OSC\\TIMER");
    uint32_t lights = TolvarHash("MINIGAME_OSC\\STATUS_LIGHTS");
    uint32_t lineTop = TolvarHash("MINIGAME_OSC\\DANGERLINE_TOP");
    uint32_t lineBtm = TolvarHash("MINIGAME_OSC\\DANGERLINE_BTM");
    uint32_t glowTop = TolvarHash("MINIGAME_OSC\\DANGERLINE_TOP_GLOW");
    uint32_t glowBtm = TolvarHash("MINIGAME_OSC\\DANGERLINE_BTM_GLOW");
    uint32_t signal = TolvarHash("MINIGAME_OSC\\SIGNAL_STRENGTH");
    uint32_t noise = TolvarHash("MINIGAME_OSC\\NOISE");
    uint32_t staticBar = TolvarHash("MINIGAME_OSC\\STATICBAR");
    uint32_t staticOverlay = TolvarHash("MINIGAME_OSC\\STATIC");
    uint32_t cursor = TolvarHash("POPUP\\CURSOR");
};

// Rows follow the control order used in Setup: left knob, slider, right knob. The selection index
// picks the row directly.
const char* const kHilite[3][2] = {
    {"HILITE01_START", "HILITE01_END"}, {"HILITE02_START", "HILITE02_END"}, {"HILITE03_START", "HILITE03_END"}};

float Clamp(float f, float fLo, float fHi) { return f < fLo ? fLo : (f > fHi ? fHi : f); }

// A still frame between two keys at t (0..1).
void StillBetween(uint32_t uiElement, const char* pcA, const char* pcB, float fT)
{
    ToolSetAnimPosByHash(uiElement, TolvarHash(pcA), TolvarHash(pcB), fT);
}

// Maps a drift of -0.5 to 0.5 onto the slider's travel: -0.5 gives 465.86, 0 gives about 525.3 and
// 0.5 gives 584.73.
float SliderX(float fDrift) { return (fDrift + 0.5f) * 118.87f + 465.86f; }
} // namespace

Halvix_MiniBeacon::Halvix_MiniBeacon() : VnOscGameBase(kKind, 0.1f) {}

void Halvix_MiniBeacon::Setup()
{
    SetUpScene("/TolvarTool/MiniGames/Beacon/Beacon", "MINIGAME_OSC");
    for (auto& trace : m_aPlayerTraces)
        for (int i = 0; i < VN_OSC_SAMPLES; ++i) {
            trace[i].x = VnOscSampleX(i);
            trace[i].z = 0.0f;
        }
    const BeaconKeys& k = BeaconKeys::Get();
    AllocControls(3);
    const uint32_t auiElements[3] = {k.leftKnob, k.slider, k.rightKnob};
    for (int i = 0; i < 3; ++i) {
        auto* p = new VnAdventureGame_TolvarControl(auiElements[i]);
        p->m_iScreenWord = 1; // draggable
        if (i == CONTROL_SLIDER)
            p->SetHitArea(new VnAdventureGame_TolvarBoundRect(23.5f, 13.5f));
        else
            p->SetHitArea(new VnAdventureGame_TolvarBoundCircle(41.0f));
        SetControl(i, p);
    }
    // The knobs stay at these centres, and AngleAround measures the pointer's angle about them.
    // The slider's place depends on the drift, so PlaceControls sets it.
    GetControl(0)->m_fX = 350.0f;
    GetControl(0)->m_fY = 480.0f;
    GetControl(2)->m_fX = 706.0f;
    GetControl(2)->m_fY = 480.0f;
    PlaceControls();
}

void Halvix_MiniBeacon::PlaceControls()
{
    if (VnAdventureGame_TolvarControl* p = GetControl(CONTROL_SLIDER)) {
        p->m_fX = SliderX(m_fPhaseDrift);
        p->m_fY = 480.28f;
    }
}

void Halvix_MiniBeacon::ShowControls()
{
    const BeaconKeys& k = BeaconKeys::Get();
    StillBetween(k.leftKnob, "00", "36", m_fAmplitude);
    StillBetween(k.rightKnob, "00", "36", m_fFrequency);
    StillBetween(k.slider, "LEFT", "RIGHT", m_fPhaseDrift + 0.5f);
    PlaceControls();
}

void Halvix_MiniBeacon::Start()
{
    VnOscGameBase::Start();
    // Has to be set before OnSelect, which takes the highlight animation from this member and not
    // from its argument.
    m_iRequestedSelection = 0;
    // Before its package is in the highlight has no element yet: ShowOpening shows it once the package is in.
    if (IsLoaded()) OnSelect(0);
    m_iSelection = 0;
    m_fPhase = m_fPhaseDrift = 0.0f;
    // A mismatch of 1 is band 1, the weakest, so a first reading in a better band counts as a
    // change and plays the signal sound.
    m_fPreviousMismatch = 1.0f;
    PlaceControls();
}

void Halvix_MiniBeacon::GenerateNewWave()
{
    float u = 0.0f;
    // Leaves the raw draw, 0 to 0.999, in u for the clock below, but returns it raised to at least
    // 0.2 so that no wave or danger line is too flat.
    const auto draw = [&u] {
        u = static_cast<float>(Rand() % 1000) / 1000.0f;
        return Clamp(u, 0.2f, 1.0f);
    };
    m_fTargetAmplitude = draw();
    m_fTargetFrequency = draw();
    // Has to remain the last draw, since the clock is computed from its raw value. A higher danger
    // line therefore comes with less time: 0.5 gives 270 seconds, 0 gives 360 and 0.999 gives 180.
    m_fDangerAmplitude = draw();
    m_iTargetWaveShape = OSC_WAVE_SINE;
    // The clock takes the last draw, unclamped.
    m_iMaxTimer = static_cast<int>(360.0f - u * 180.0f);
    m_iWarningTimer = 10;
    m_fTimeLeft = static_cast<float>(m_iMaxTimer);
    // Separate the danger line from the target by whole 0.001 steps, counted at
    // once: stepping one by one never ends for a large warning allowance.
    const float fGap = m_fTargetAmplitude - (m_fDangerAmplitude - m_fWarningAllowance);
    if (fGap >= 0.0f && std::isfinite(fGap)) {
        // Each step lowers the target and raises the danger line by 0.001, closing the gap by
        // 0.002. With target 0.801, danger 0.5 and allowance 0.1 the gap is 0.401, so 201 steps
        // give target 0.6 and danger 0.701. The warning zone then starts at 0.601, just above the
        // target.
        const float fSteps = std::floor(fGap / 0.002f) + 1.0f;
        m_fTargetAmplitude -= 0.001f * fSteps;
        m_fDangerAmplitude += 0.001f * fSteps;
        // Float rounding can leave the two level or still crossed after the bulk move. At most
        // four more steps settle that, and the bound keeps the loop finite.
        for (int i = 0; i < 4 && m_fDangerAmplitude - m_fWarningAllowance <= m_fTargetAmplitude; ++i) {
            m_fTargetAmplitude -= 0.001f;
            m_fDangerAmplitude += 0.001f;
        }
    }
    // Gives a target drift of -0.125 to 0.125 per frame, well inside the slider's range of -0.5 to
    // 0.5.
    m_fTargetPhaseShift = static_cast<float>(Rand() % 101 - 50) / 400.0f;
}

void Halvix_MiniBeacon::Update()
{
    VnAdventureGame_MiniGameBase::Update();
    SetPointerHand(m_iRequestedSelection != -1 && m_iPhase == MINIGAME_PHASE_RUNNING && !PadMode());
}

void Halvix_MiniBeacon::ShowOpening()
{
    const BeaconKeys& k = BeaconKeys::Get();
    if (m_uiTimerActive)
        ShowElement(k.timerString);
    else
        HideElement(k.timerString);
    // Start and end are the same key, so the scope goes straight to its final pose. UpdateRunning
    // and UpdateResult both wait for this element to finish.
    PlayOnce(k.osc, "ANIMIN_END", "ANIMIN_END");
    ShowElement(k.hilight);
    PlayOnce(k.hilight, kHilite[0][0], kHilite[0][1]);
    ShowControls();
}

// True when the value, taken to hundredths, is a multiple of 0.1. The next digit rounds up only
// from 6: 0.297 becomes 30 and clicks, 0.295 stays 29 and does not, and 0.304 stays 30 and clicks.
// Expects a value that is not negative.
bool Halvix_MiniBeacon::IsClickValue(float fValue)
{
    const float f = fValue * 100.0f;
    int iHundredths = static_cast<int>(f);
    const int iNext = static_cast<int>((f - static_cast<float>(iHundredths)) * 10.0f);
    if (iNext > 5) ++iHundredths;
    return iHundredths % 10 == 0;
}

void Halvix_MiniBeacon::ChangeKnob(float& rfValue, float fNew)
{
    const float fOld = rfValue;
    rfValue = fNew;
    // A knob held against its end stop is clamped to the same value, so it makes no further
    // clicks. Stopping the sound first lets quick clicks restart it instead of overlapping.
    if (std::fabs(fNew - fOld) > kEpsilon && IsClickValue(fNew)) {
        StopSound(SOUND_CLICK);
        PlaySound(SOUND_CLICK, true);
    }
}

// Degrees in 0 to 360 around a control's centre: 0 towards smaller y, 90 towards smaller x, 180
// towards larger y and 270 towards larger x. The angle thus falls as the pointer goes clockwise on
// screen. A pointer exactly on the centre skips the division and yields 180.
float Halvix_MiniBeacon::AngleAround(int iControl) const
{
    const VnAdventureGame_TolvarControl* p = GetControl(iControl);
    float dx = PointerX() - (p ? p->m_fX : 0.0f);
    float dy = PointerY() - (p ? p->m_fY : 0.0f);
    const float fLength = std::sqrt(dx * dx + dy * dy);
    if (fLength > kEpsilon) {
        dx /= fLength;
        dy /= fLength;
    }
    float fAngle = std::atan2(dx, dy) * 57.295776f - 180.0f;
    while (fAngle < 0.0f) fAngle += 360.0f;
    while (fAngle >= 360.0f) fAngle -= 360.0f;
    return fAngle;
}

void Halvix_MiniBeacon::RunningTick()
{
    if (PadMode()) {
        // A pad has no hover to choose a control, so a selection left at -1 by the pointer falls
        // back to the left knob.
        if (m_iRequestedSelection == -1) {
            m_iRequestedSelection = 0;
            OnSelect(0);
        }
        const int s = m_iRequestedSelection;
        // One direction acts per tick, tested in this order. Left and right move only the slider,
        // up and down only the knobs, and a knob needs 200 steps of 0.005 for its full range.
        if (NavLeft()) {
            if (s == CONTROL_SLIDER) m_fPhaseDrift = Clamp(m_fPhaseDrift - 0.005f, -0.5f, 0.5f);
        } else if (NavRight()) {
            if (s == CONTROL_SLIDER) m_fPhaseDrift = Clamp(m_fPhaseDrift + 0.005f, -0.5f, 0.5f);
        } else if (NavDown()) {
            if (s == CONTROL_LEFT_KNOB) ChangeKnob(m_fAmplitude, Clamp(m_fAmplitude - 0.005f, 0.0f, 1.0f));
            if (s == CONTROL_RIGHT_KNOB) ChangeKnob(m_fFrequency, Clamp(m_fFrequency - 0.005f, 0.0f, 1.0f));
        } else if (NavUp()) {
            if (s == CONTROL_LEFT_KNOB) ChangeKnob(m_fAmplitude, Clamp(m_fAmplitude + 0.005f, 0.0f, 1.0f));
            if (s == CONTROL_RIGHT_KNOB) ChangeKnob(m_fFrequency, Clamp(m_fFrequency + 0.005f, 0.0f, 1.0f));
        } else if (m_fTimer <= 0.0f && AnySelectPressed()) {
            // Cycles left knob, slider, right knob and round again. The half-second timer stops a
            // single press from skipping through several controls. The highlight changes in
            // UpdateRunning when its current run ends.
            m_iRequestedSelection = (s + 1) % 3;
            m_fTimer = 0.5f;
        }
        return;
    }
    const bool bButton = GetInput().MouseSelectHeld();
    if (!m_iDragging) {
        // Hit testing happens only while nothing is dragged, so a drag keeps its control even when
        // the pointer leaves the hit area.
        m_iRequestedSelection = HitControl(PointerX(), PointerY());
        if (m_iRequestedSelection != -1 && m_fTimer <= 0.0f && bButton) {
            m_iDragging = 1;
            m_fDragX = PointerX();
            m_fDragY = PointerY();
            m_fDragAngle = AngleAround(m_iRequestedSelection);
        }
        return;
    }
    if (!bButton) m_iDragging = 0; // the current frame still acts
    const int s = m_iRequestedSelection;
    const float fAngle = AngleAround(s);
    float fDelta = fAngle - m_fDragAngle;
    // Stored before the jump test: going from 359 to 1 gives -358, which is dropped, and the next
    // frame then measures from 1.
    m_fDragAngle = fAngle;
    // Crossing the 0/360 line is no jump.
    if (fDelta > 180.0f || fDelta < -180.0f) fDelta = 0.0f;
    if (s == CONTROL_LEFT_KNOB) {
        // Subtracted because the angle falls clockwise, so a clockwise turn raises the value. A
        // quarter turn changes it by 0.25.
        ChangeKnob(m_fAmplitude, Clamp(m_fAmplitude - fDelta / 360.0f, 0.0f, 1.0f));
    } else if (s == CONTROL_SLIDER) {
        // About 152 units of pointer travel cover the whole drift range. The reference point moves
        // on even when the value is clamped, so reversing after an overshoot takes effect at once.
        m_fPhaseDrift = Clamp(m_fPhaseDrift + (PointerX() - m_fDragX) / 152.153603515625f, -0.5f, 0.5f);
        m_fDragX = PointerX();
    } else if (s == CONTROL_RIGHT_KNOB) {
        ChangeKnob(m_fFrequency, Clamp(m_fFrequency - fDelta / 360.0f, 0.0f, 1.0f));
    }
}

// The argument only decides whether the highlight is visible. Callers must update
// m_iRequestedSelection first, as the animation is chosen from it.
void Halvix_MiniBeacon::OnSelect(int iIndex)
{
    const BeaconKeys& k = BeaconKeys::Get();
    if (iIndex == -1)
        HideElement(k.hilight);
    else
        ShowElement(k.hilight);
    const int r = m_iRequestedSelection;
    if (r >= 0 && r < 3) PlayOnce(k.hilight, kHilite[r][0], kHilite[r][1]);
}

// Maps mismatch to a meter band, 5 being the best match. Upper bounds are inclusive, so 0.2 is
// still band 5 and 0.21 is band 4.
int Halvix_MiniBeacon::SignalBand(float fMismatch)
{
    if (fMismatch <= 0.2f) return 5;
    if (fMismatch <= 0.4f) return 4;
    if (fMismatch <= 0.6f) return 3;
    if (fMismatch <= 0.8f) return 2;
    return 1;
}

void Halvix_MiniBeacon::UpdateRunning()
{
    const BeaconKeys& k = BeaconKeys::Get();
    if (!IsFinished(k.osc)) return;
    m_bTracesShown = 1;
    // 2. The clock.
    if (m_uiTimerActive) {
        // Truncates to whole seconds and prints hours, minutes and seconds: 270.9 shows as
        // 00:04:30.
        const int iTotal = static_cast<int>(m_fTimeLeft);
        char ac[64];
        std::snprintf(ac, sizeof(ac), "%s%i:%s%i:%s%i", iTotal / 3600 < 10 ? "0" : "", iTotal / 3600,
                      iTotal / 60 % 60 < 10 ? "0" : "", iTotal / 60 % 60, iTotal % 60 < 10 ? "0" : "", iTotal % 60);
        m_timerText.Set(ac);
        ToolSetTextGeneratorByHash(k.timerString, &m_timerText);
        if (!m_bHold) m_fTimeLeft -= m_fFrameStep;
        if (m_fTimeLeft < static_cast<float>(m_iWarningTimer)) {
            if (IsFinished(k.timer)) PlayOnce(k.timer, "FLASH_START", "FLASH_END");
            PlaySound(SOUND_WARNING, false);
        }
        if (m_fTimeLeft < 0.0f) {
            // Keeps the remaining time from staying negative, then leaves before the match test,
            // so a match cannot win on the frame the clock runs out.
            m_fTimeLeft = 0.0f;
            Fail();
            return;
        }
    }
    // 3. The waves.
    VnOscFollowWave(m_aPlayerTraces, m_iWaveShape, m_fFrequency, m_fAmplitude, m_fPhase);
    VnOscFollowWave(m_aTargetTraces, m_iTargetWaveShape, m_fTargetFrequency, m_fTargetAmplitude, m_fTargetPhase);
    // 4. The match, with the previous frame's flags.
    const bool bMatched = m_bFrequencyMatch && m_bAmplitudeMatch &&
                          std::fabs(m_fTargetPhase - m_fPhase) <= std::fabs(m_fTargetPhaseShift) &&
                          std::fabs(m_fTargetPhaseShift - m_fPhaseDrift) <= m_fPhaseAllowance;
    if (!bMatched) {
        LoseSignal();
        // Jumps to the opposite end instead of subtracting a full turn, so the overshoot is lost:
        // 3.2 becomes -pi.
        const auto wrap = [](float f) {
            return f > std::numbers::pi_v<float> ? -std::numbers::pi_v<float>
                                                 : (f < -std::numbers::pi_v<float> ? std::numbers::pi_v<float> : f);
        };
        // Each wave advances by its own drift, so the offset between them keeps changing until the
        // slider's drift equals the target's. This branch runs only without a match; a match adds
        // nothing to either phase.
        m_fPhase = wrap(m_fPhase + m_fPhaseDrift);
        m_fTargetPhase = wrap(m_fTargetPhase + m_fTargetPhaseShift);
        // Any unmatched frame restarts the count, so the five seconds have to be continuous.
        m_fTimeMatched = 0.0f;
    } else {
        FindSignal();
        if (m_fTimeMatched < 5.0f) {
            m_fTimeMatched += m_fFrameStep;
            if (m_fTimeMatched >= 5.0f) m_bHold = 1;
        } else {
            m_bHold = 1;
        }
        if (m_bHold) {
            Succeed();
            return;
        }
    }
    // 5. Knobs and slider at their values.
    ShowControls();
    // 6. The match flags.
    MeasureMatch();
    // 7. Danger.
    if (m_fAmplitude >= m_fDangerAmplitude - m_fWarningAllowance) {
        // The warning begins one allowance below the danger line, while failure waits until the
        // line itself is passed. With danger 0.701 and allowance 0.1, the warning starts at 0.601.
        m_bDanger = 1;
        PlaySound(SOUND_WARNING, false);
        if (IsFinished(k.lights)) PlayOnce(k.lights, "RED_FLASH_START", "RED_FLASH_END");
        if (IsFinished(k.glowTop)) PlayOnce(k.glowTop, "FLASH_START", "FLASH_END");
        if (IsFinished(k.glowBtm)) PlayOnce(k.glowBtm, "FLASH_START", "FLASH_END");
    } else {
        m_bDanger = 0;
        // A flash already under way is allowed to end before the light goes back to its resting
        // frame.
        if (IsFinished(k.lights)) StillAt(k.lights, "NONE");
        if (IsFinished(k.glowTop)) StillAt(k.glowTop, "OFF");
        if (IsFinished(k.glowBtm)) StillAt(k.glowBtm, "OFF");
    }
    // 8. Mismatch.
    m_fMismatch =
        Clamp(std::fabs(m_fTargetFrequency - m_fFrequency) + std::fabs(m_fTargetAmplitude - m_fAmplitude), 0.0f, 1.0f);
    // 9. Hums.
    StepHums();
    // 10. Signal meter.
    if (IsFinished(k.signal)) {
        const int iBand = SignalBand(m_fMismatch);
        char ac[4];
        std::snprintf(ac, sizeof(ac), "%02d", iBand);
        StillAt(k.signal, ac);
        // Compares with last frame's band, so the sound marks a change in either direction. The
        // previous mismatch may be overwritten only after this test.
        if (iBand != SignalBand(m_fPreviousMismatch)) PlaySound(SOUND_SIGNAL_DW, true);
    }
    m_fPreviousMismatch = m_fMismatch;
    // 11. Noise loops.
    if (IsFinished(k.noise)) PlayOnce(k.noise, "LOOP_START", "LOOP_END");
    if (IsFinished(k.staticBar)) PlayOnce(k.staticBar, "LOOP_START", "LOOP_END");
    // 12. Static overlay.
    SetAlpha(k.staticOverlay, static_cast<int>(std::lround(m_fMismatch * 0.5f * 255.0f)));
    // 13. Danger lines.
    if (SiffKeyFrame* p = ToolEditStateByHash(k.lineBtm)) p->fY = (m_fDangerAmplitude * 100.0f + 285.0f) / 720.0f;
    // Both lines lie equally far from y 285, with 100 units for an amplitude of 1. A danger
    // amplitude of 0.5 puts them at 235 and 335, stored as fractions of the 720 rows.
    if (SiffKeyFrame* p = ToolEditStateByHash(k.lineTop)) p->fY = (285.0f - m_fDangerAmplitude * 100.0f) / 720.0f;
    // 14. Past the danger line.
    if (m_fAmplitude > m_fDangerAmplitude) {
        // Comes after the meters and danger lines are set, so the losing frame already has them up
        // to date.
        Fail();
        return;
    }
    // 15. Highlight.
    const int r = m_iRequestedSelection;
    if (r >= 0 && r < 3 && IsFinished(k.hilight)) PlayOnce(k.hilight, kHilite[r][0], kHilite[r][1]);
}

void Halvix_MiniBeacon::StepHums()
{
    HumTarget();
    // Exact comparison works here because clamping a knob at its lower stop yields exactly 0. A
    // wave without frequency or amplitude is silent, and clearing the pointer makes the shutdown
    // run once.
    if (m_fFrequency == 0.0f || m_fAmplitude == 0.0f) {
        if (m_pWaveSound) {
            m_pWaveSound->ClearBaseFlagBits(VN_BF_ENABLED);
            if (IsSoundPlaying(m_pWaveSound)) VnAdventureGame_AudioManager::Stop(m_pWaveSound.Get());
            m_pWaveSound = nullptr;
        }
    } else {
        HumWave();
    }
    if (!IsSoundPlaying(m_pStaticSound)) m_pStaticSound = PlaySound(SOUND_STATIC, false);
    const float r = static_cast<float>(Rand() % 1000) / 1000.0f;
    // The first factor rises with the mismatch up to 0.75, so the static fades out as the waves
    // agree. The second is drawn anew on each call, between about 1.5 and 2, which makes the
    // static waver.
    SetSoundMultipliers(m_pStaticSound, m_fMismatch * 0.75f, 2.0f - 0.5f * r);
}

void Halvix_MiniBeacon::Render()
{
    if (!m_bTracesShown) return;
    VnVector4 aPlayer[VN_OSC_SAMPLES];
    VnVector4 aTarget[VN_OSC_SAMPLES];
    uint32_t auiPlayer[VN_OSC_SAMPLES];
    uint32_t auiTarget[VN_OSC_SAMPLES];
    for (int i = 0; i < VN_OSC_SAMPLES; ++i) {
        auiPlayer[i] = 0xFF000000u | (6u << 16) | (149u << 8) | 204u;
        auiTarget[i] = 0xFF000000u | (15u << 16) | (56u << 8) | 160u;
    }
    // Seven copies a quarter pixel apart (of the 720 rows) draw each wave as a thick line.
    const float fUnit = 1000.0f / 720.0f;
    for (int n = 0; n < VN_OSC_TRACES; ++n) {
        // Offsets run from about 1.04 for the first copy through 0 for the fourth to -1.04 for the
        // last, keeping the thick line centred on the wave.
        const float fShift = static_cast<float>(3 - n) * 0.25f * fUnit;
        for (int i = 0; i < VN_OSC_SAMPLES; ++i) {
            // The shift is applied to local copies, so the stored traces keep their true heights.
            aPlayer[i] = m_aPlayerTraces[n][i];
            aPlayer[i].y += fShift;
            aTarget[i] = m_aTargetTraces[n][i];
            aTarget[i].y += fShift;
        }
        VnOscDrawTrace(aPlayer, auiPlayer);
        VnOscDrawTrace(aTarget, auiTarget);
    }
}

void Halvix_MiniBeacon::UpdateResult()
{
    if (!IsFinished(BeaconKeys::Get().osc)) return;
    VnAdventureGame_MiniGameBase::UpdateResult();
}
