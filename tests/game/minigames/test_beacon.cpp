#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/minigames/Halvix_MiniBeacon.h"
#include "game/minigames/VnOscWave.h"
#include "render/core/VnRenderList.h"
#include "render/debugdraw/VnDebugManager.h"
#include "test_minigame_fixture.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

namespace
{
class Beacon : public MiniGameStage
{
protected:
    Halvix_MiniBeacon& Game() { return *m_mini.GameOf<Halvix_MiniBeacon>(); }
    // The mouse on a circle of radius 30 round the left knob (350, 480), clockwise from straight up.
    static void AroundLeftKnob(float fDegrees, bool bHeld)
    {
        const float a = fDegrees * 0.017453292f;
        Mouse(350.0f + 30.0f * std::sin(a), 480.0f - 30.0f * std::cos(a), false, bHeld);
    }
};
} // namespace

TEST(OscWave, ShapesAndFoldByHand)
{
    const struct
    {
        float fIn, fOut;
    } folds[] = {{0.5f, 0.5f},  {1.0f, 1.0f}, {1.5f, 0.5f}, {-1.25f, -0.75f},
                 {3.5f, -0.5f}, {5.0f, 1.0f}, {-6.5f, 0.5f}};
    for (const auto& f : folds) EXPECT_NEAR(VnOscFold(f.fIn), f.fOut, 1e-5f) << f.fIn;
    EXPECT_EQ(VnOscFold(NAN), 0.0f);
    float af[VN_OSC_SAMPLES];
    // Frequency 2: a step of 0.5 per sample. Triangle of amplitude 2 from phase 0: 0, 1, 2, 1, 0, -1.
    VnOscWave(OSC_WAVE_TRIANGLE, af, 2.0f, 2.0f, 0.0f);
    const float afTriangle[6] = {0.0f, 1.0f, 2.0f, 1.0f, 0.0f, -1.0f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(af[i], afTriangle[i], 1e-5f) << i;
    // From phase 0.5 (a quarter of the way up): 1, 2, 1, 0, -1, -2.
    VnOscWave(OSC_WAVE_TRIANGLE, af, 2.0f, 2.0f, 0.5f);
    const float afLater[6] = {1.0f, 2.0f, 1.0f, 0.0f, -1.0f, -2.0f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(af[i], afLater[i], 1e-5f) << i;
    // Square: +a while sin >= 0 (samples 0..6 at 0.5 rad: 3.0 rad < pi), then -a.
    VnOscWave(OSC_WAVE_SQUARE, af, 2.0f, 0.5f, 0.0f);
    EXPECT_EQ(af[0], 0.5f);
    EXPECT_EQ(af[6], 0.5f);
    EXPECT_EQ(af[7], -0.5f);
    VnOscWave(OSC_WAVE_SINE, af, 4.0f, 1.0f, 0.0f);
    EXPECT_NEAR(af[1], 0.84147098f, 1e-6f); // sin 1
    // Mapping: sample 0 at 310 px of 1280, value 0 at 285 px of 720; one unit is 100 px.
    EXPECT_NEAR(VnOscSampleX(0), 242.1875f, 1e-3f);
    EXPECT_NEAR(VnOscSampleX(199), 582.6641f, 1e-3f); // (2.19 x 199 + 310) / 1280 x 1000
    EXPECT_NEAR(VnOscValueY(1.0f), 534.7222f, 1e-3f);
}

// A locked wave settles 0.0001 a frame; a value at most that far counts as settled and stays where it is.
TEST(OscWave, ASettlingValueStepsATenThousandthTowardsItsTarget)
{
    const struct
    {
        float fValue, fTarget;
        bool bSettled;
        float fAfter;
    } cases[] = {
        {0.5f, 0.5f, true, 0.5f},        {0.0f, 0.0001f, true, 0.0f}, // exactly the step away
        {0.0f, 0.0002f, false, 0.0001f}, {0.0f, -0.0002f, false, -0.0001f},
        {1.0f, 0.0f, false, 0.9999f},    {NAN, 0.5f, true, NAN}, // not a number: left alone
    };
    for (const auto& c : cases) {
        float f = c.fValue;
        EXPECT_EQ(VnOscSettle(f, c.fTarget), c.bSettled) << c.fValue << " to " << c.fTarget;
        if (std::isnan(c.fAfter))
            EXPECT_TRUE(std::isnan(f));
        else
            EXPECT_EQ(f, c.fAfter) << c.fValue << " to " << c.fTarget;
    }
}

// A trace is one line strip through all its samples, each point with its colour, on the screen's own render list.
TEST(OscWave, ATraceIsOneStripThroughEverySample)
{
    struct Strips : VnDebugManager
    {
        void DrawLineStrip(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount,
                           uint32_t uiLayer) override
        {
            m_points.assign(pPoints, pPoints + uiCount);
            m_colours.assign(puiColours, puiColours + uiCount);
            m_uiLayer = uiLayer;
            ++m_iStrips;
        }
        std::vector<VnVector4> m_points;
        std::vector<uint32_t> m_colours;
        uint32_t m_uiLayer = 0;
        int m_iStrips = 0;
    } strips;
    VnManagerBase* pSaved = VnDebugManager::ms_pInstance;
    VnDebugManager::ms_pInstance = &strips;
    std::vector<VnVector4> points(VN_OSC_SAMPLES);
    std::vector<uint32_t> colours(VN_OSC_SAMPLES);
    for (int i = 0; i < VN_OSC_SAMPLES; ++i) {
        points[static_cast<size_t>(i)] = VnVector4{static_cast<float>(i), 2.0f * static_cast<float>(i), 0.0f, 1.0f};
        colours[static_cast<size_t>(i)] = 0xFF000000u + static_cast<uint32_t>(i);
    }
    VnOscDrawTrace(points.data(), colours.data());
    VnDebugManager::ms_pInstance = pSaved;
    EXPECT_EQ(strips.m_iStrips, 1);
    ASSERT_EQ(strips.m_points.size(), static_cast<size_t>(VN_OSC_SAMPLES));
    EXPECT_EQ(strips.m_points.back().y, 2.0f * static_cast<float>(VN_OSC_SAMPLES - 1));
    EXPECT_EQ(strips.m_colours.back(), 0xFF000000u + static_cast<uint32_t>(VN_OSC_SAMPLES - 1));
    EXPECT_EQ(strips.m_uiLayer, static_cast<uint32_t>(VN_RL_VNROS_RENDER));
}

TEST(BeaconRules, KnobClicksAtTenthsAndSignalBands)
{
    const struct
    {
        float f;
        bool b;
    } clicks[] = {{0.1f, true},    {0.2f, true},   {0.15f, false}, {0.296f, true},
                  {0.294f, false}, {0.99f, false}, {1.0f, true}};
    for (const auto& c : clicks) EXPECT_EQ(Halvix_MiniBeacon::IsClickValue(c.f), c.b) << c.f;
    EXPECT_EQ(Halvix_MiniBeacon::SignalBand(0.0f), 5);
    EXPECT_EQ(Halvix_MiniBeacon::SignalBand(0.2f), 5);
    EXPECT_EQ(Halvix_MiniBeacon::SignalBand(0.21f), 4);
    EXPECT_EQ(Halvix_MiniBeacon::SignalBand(0.6f), 3);
    EXPECT_EQ(Halvix_MiniBeacon::SignalBand(0.8f), 2);
    EXPECT_EQ(Halvix_MiniBeacon::SignalBand(0.81f), 1);
}

TEST_F(Beacon, NewWaveKeepsTheDangerLineClearEvenWithAHugeWarningAllowance)
{
    for (float fWarning : {0.1f, 0.9f, 1000.0f}) {
        Game().m_fWarningAllowance = fWarning;
        Game().GenerateNewWave();
        EXPECT_GT(Game().m_fDangerAmplitude - fWarning, Game().m_fTargetAmplitude) << fWarning;
        EXPECT_GE(Game().m_iMaxTimer, 180);
        EXPECT_LE(Game().m_iMaxTimer, 360);
        EXPECT_EQ(Game().m_fTimeLeft, static_cast<float>(Game().m_iMaxTimer));
        EXPECT_LE(std::fabs(Game().m_fTargetPhaseShift), 0.125f);
    }
}

TEST_F(Beacon, TheClockShowsHoursMinutesSecondsAndAtZeroFailsTheFirstRunningFrame)
{
    m_mini.SetFailCallback(m_node.Get(), "Lost");
    Game().m_uiTimerActive = 1;
    Game().m_fTargetFrequency = Game().m_fTargetAmplitude = 0.5f;
    Game().m_fTimeLeft = 299.5f;
    StartLoaded(&Game());
    Step();
    EXPECT_STREQ(Game().GetTimerText(), "00:04:59");
    Game().m_fTimeLeft = 0.0f;
    Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(CallsTo("Lost"), 1);
    // A retry keeps the time left (0): it fails again at once.
    Step();
    Step();
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_STARTING);
    EXPECT_EQ(Game().m_fTimeLeft, 0.0f);
}

// The clock flashes its warning once the time left falls below ten seconds (ten itself is no warning), and the run
// fails only once it falls below zero: the frame that leaves exactly nothing still plays.
TEST_F(Beacon, TheClockWarnsBelowTenSecondsAndFailsOnlyBelowZero)
{
    const char* pcFlash = "MINIGAME_OSC\\TIMER";
    VnTestUiKeyScene scene("MINIGAME_OSC",
                           {{pcFlash, {"K", "FLASH_START", "FLASH_END"}}, {"MINIGAME_OSC\\TIMER_STRING", {"K"}}});
    m_mini.SetFailCallback(m_node.Get(), "Lost");
    Game().m_uiTimerActive = 1;
    Game().m_iWarningTimer = 10; // as a new wave sets it
    Game().m_fTargetFrequency = Game().m_fTargetAmplitude = 0.5f;
    StartLoaded(&Game());
    const struct
    {
        float fBefore, fAfter;
        bool bWarned;
    } frames[] = {{10.5f, 10.0f, false}, {10.25f, 9.75f, true}}; // in this order: the flash, once played, stays
    for (const auto& f : frames) {
        Game().m_fTimeLeft = f.fBefore;
        Step(0.5f);
        EXPECT_EQ(Game().m_fTimeLeft, f.fAfter);
        EXPECT_EQ(scene.Range(pcFlash) == "FLASH_START-FLASH_END", f.bWarned) << f.fBefore;
    }
    // Half a second left and a frame of half a second: exactly nothing left, and the run goes on.
    Game().m_fTimeLeft = 0.5f;
    Step(0.5f);
    EXPECT_EQ(Game().m_fTimeLeft, 0.0f);
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_RUNNING);
    EXPECT_EQ(CallsTo("Lost"), 0);
    // The next frame takes it below zero: it fails, the clock held at nothing.
    Step(0.5f);
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(Game().m_fTimeLeft, 0.0f);
    EXPECT_EQ(CallsTo("Lost"), 1);
}

TEST_F(Beacon, PadTurnsBothKnobsOntoTheTargetAndHoldingWins)
{
    m_mini.SetCallback(m_node.Get(), "Won");
    Game().m_fTargetFrequency = 0.5f;
    Game().m_fTargetAmplitude = 0.5f;
    StartLoaded(&Game());
    // Control 0, the amplitude: 0.005 a frame while up is held.
    for (int i = 0; i < 100; ++i) {
        Pad(VN_SCREEN_PAD_UP, 0);
        Step();
    }
    EXPECT_NEAR(Game().m_fAmplitude, 0.5f, 1e-4f);
    // Select twice: the slider, then the frequency knob.
    for (int i = 0; i < 2; ++i) {
        Pad(0, VN_SCREEN_BUTTON_SELECT);
        Step(0.6f);
    }
    ASSERT_EQ(Game().GetRequestedSelection(), Halvix_MiniBeacon::CONTROL_RIGHT_KNOB);
    for (int i = 0; i < 100 && Game().GetResult() == MINIGAME_RESULT_NONE; ++i) {
        Pad(VN_SCREEN_PAD_UP, 0);
        Step();
    }
    NoInput();
    for (int i = 0; i < 400 && Game().GetResult() == MINIGAME_RESULT_NONE; ++i) Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(CallsTo("Won"), 1);
}

// Matched within the allowances but off the target, the knobs are pulled 0.0001 a frame toward it; the game is won
// when both sit on the target or once the match has held five seconds.
TEST_F(Beacon, AMatchHeldFiveSecondsWinsThoughTheKnobsAreNotOnTheTarget)
{
    Game().m_fTargetFrequency = 0.5f;
    Game().m_fTargetAmplitude = 0.5f;
    StartLoaded(&Game());
    NoInput();
    // 0.05 off in frequency: within the 0.1 allowance, and 500 frames of pulling from the target.
    Game().m_fFrequency = 0.55f;
    Game().m_fAmplitude = 0.5f;
    Game().m_fPhase = Game().m_fTargetPhase;
    Game().m_fPhaseDrift = Game().m_fTargetPhaseShift;
    Game().m_bFrequencyMatch = 1;
    Game().m_bAmplitudeMatch = 1;
    // Frames of 0.5 s: the tenth matched frame reaches 5 s.
    for (int i = 0; i < 9; ++i) {
        Step(0.5f);
        ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE) << i;
    }
    EXPECT_NEAR(Game().m_fFrequency, 0.5491f, 1e-5f);
    EXPECT_FLOAT_EQ(Game().m_fTimeMatched, 4.5f);
    Step(0.5f);
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

TEST_F(Beacon, DraggingTheAmplitudeKnobClockwisePastTheDangerLineFails)
{
    m_mini.SetFailCallback(m_node.Get(), "Lost");
    Game().m_fTargetFrequency = Game().m_fTargetAmplitude = 0.5f;
    Game().m_fDangerAmplitude = 0.3f;
    StartLoaded(&Game());
    AroundLeftKnob(0.0f, true);
    Step();
    ASSERT_EQ(Game().GetRequestedSelection(), Halvix_MiniBeacon::CONTROL_LEFT_KNOB);
    // The first step crosses 0/360 and counts nothing; then 10 degrees are 1/36 each.
    for (int k = 1; k <= 11; ++k) {
        AroundLeftKnob(10.0f * static_cast<float>(k), true);
        Step();
    }
    EXPECT_NEAR(Game().m_fAmplitude, 100.0f / 360.0f, 1e-5f);
    EXPECT_EQ(Game().m_bDanger, 1); // from 0.3 - 0.1 the warning is on
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
    AroundLeftKnob(120.0f, true);
    Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(CallsTo("Lost"), 1);
}

// A knob dragged across the top, where the pointer's angle passes 0/360, turns on without a jump either way: the
// step that crosses counts nothing, the others 5 degrees, 1/72 each (clockwise raises the amplitude).
TEST_F(Beacon, AKnobDraggedAcrossTheTopTurnsOnWithoutAJumpEitherWay)
{
    struct Case
    {
        const char* pcName;
        float afDegrees[5];
        float fAmplitude;
    };
    const Case cases[] = {{"clockwise", {352.0f, 357.0f, 2.0f, 7.0f, 12.0f}, 0.5f + 15.0f / 360.0f},
                          {"counter-clockwise", {12.0f, 7.0f, 2.0f, 357.0f, 352.0f}, 0.5f - 15.0f / 360.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        Game().m_fTargetFrequency = 0.9f;
        Game().m_fTargetAmplitude = 0.2f;
        StartLoaded(&Game());
        Game().m_fAmplitude = 0.5f;
        Game().m_fDangerAmplitude = 1.5f;
        for (float fDegrees : c.afDegrees) {
            AroundLeftKnob(fDegrees, true);
            Step();
        }
        ASSERT_EQ(Game().GetRequestedSelection(), Halvix_MiniBeacon::CONTROL_LEFT_KNOB);
        EXPECT_NEAR(Game().m_fAmplitude, c.fAmplitude, 1e-4f);
        NoInput();
        Step();
        m_mini.Reset();
    }
}

// On the target with the phases together and the slider at the target's drift, the game is won in the next frame
// whichever way the target's wave drifts.
TEST_F(Beacon, OnTheTargetTheMatchHoldsForADriftEitherWay)
{
    for (const float fShift : {0.1f, -0.1f}) {
        SCOPED_TRACE(fShift);
        Game().m_fTargetFrequency = 0.5f;
        Game().m_fTargetAmplitude = 0.5f;
        StartLoaded(&Game());
        NoInput();
        Game().m_fFrequency = Game().m_fAmplitude = 0.5f;
        Game().m_fTargetPhaseShift = Game().m_fPhaseDrift = fShift;
        Game().m_fPhase = Game().m_fTargetPhase = 1.0f;
        Game().m_bFrequencyMatch = Game().m_bAmplitudeMatch = 1;
        Step();
        EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
        m_mini.Reset();
    }
}

// The keyboard alone: what the keys select stays selected between presses (the pointer lies still, off every
// control) until the mouse moves.
TEST_F(Beacon, TheKeysAloneTurnBothKnobsAndKeepTheirSelectionUntilTheMouseMoves)
{
    m_mini.SetCallback(m_node.Get(), "Won");
    Game().m_fTargetFrequency = 0.5f;
    Game().m_fTargetAmplitude = 0.5f;
    Keys(0, 0);
    StartLoaded(&Game());
    for (int i = 0; i < 100; ++i) {
        Keys(kKeyUp, 0);
        Step();
    }
    EXPECT_NEAR(Game().m_fAmplitude, 0.5f, 1e-4f);
    Keys(0, 0);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(Game().GetRequestedSelection(), Halvix_MiniBeacon::CONTROL_LEFT_KNOB);
    // Space twice, let go between: the slider, then the frequency knob, kept while no key is down.
    for (int i = 0; i < 2; ++i) {
        Keys(0, kKeySpace);
        Step();
        Keys(0, 0);
        Step(0.6f);
    }
    for (int i = 0; i < 5; ++i) Step();
    ASSERT_EQ(Game().GetRequestedSelection(), Halvix_MiniBeacon::CONTROL_RIGHT_KNOB);
    for (int i = 0; i < 100; ++i) {
        Keys(kKeyUp, 0);
        Step();
    }
    // 100 frames of 0.005; near the target the game pulls both knobs by 0.0001 a frame.
    EXPECT_NEAR(Game().m_fFrequency, 0.5f, 0.005f);
    // The mouse moves: the pointer picks again (over nothing).
    Keys(0, 0, 650.0f);
    Step();
    EXPECT_EQ(Game().GetRequestedSelection(), -1);
    NoInput();
    for (int i = 0; i < 400 && Game().GetResult() == MINIGAME_RESULT_NONE; ++i) Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// The frequency knob (706, 480) turns as the amplitude knob does: clockwise
// raises it by 1/360 a degree. The slider (its centre at x = 525.295 for no
// drift) follows the pointer: 15.21536 units of x are 0.1 of drift, up to 0.5.
TEST_F(Beacon, DraggingTheFrequencyKnobAndTheSliderFollowThePointer)
{
    Game().m_fTargetFrequency = Game().m_fTargetAmplitude = 0.9f;
    StartLoaded(&Game());
    const auto aroundRightKnob = [](float fDegrees) {
        const float a = fDegrees * 0.017453292f;
        Mouse(706.0f + 30.0f * std::sin(a), 480.0f - 30.0f * std::cos(a), false, true);
    };
    aroundRightKnob(0.0f);
    Step();
    ASSERT_EQ(Game().GetRequestedSelection(), Halvix_MiniBeacon::CONTROL_RIGHT_KNOB);
    for (int k = 1; k <= 10; ++k) {
        aroundRightKnob(9.0f * static_cast<float>(k));
        Step();
    }
    // The first step crosses 0/360 and counts nothing: 81 degrees.
    EXPECT_NEAR(Game().m_fFrequency, 81.0f / 360.0f, 1e-5f);
    EXPECT_EQ(Game().m_fAmplitude, 0.0f);
    // Turned on by more than a whole turn, the knob stops at its end, 1.
    for (int k = 11; k <= 60; ++k) {
        aroundRightKnob(9.0f * static_cast<float>(k));
        Step();
    }
    EXPECT_EQ(Game().m_fFrequency, 1.0f);
    Mouse(706.0f, 450.0f, false, false);
    Step();

    float fX = 525.295f;
    Mouse(fX, 480.28f, false, true);
    Step();
    ASSERT_EQ(Game().GetRequestedSelection(), Halvix_MiniBeacon::CONTROL_SLIDER);
    for (int k = 0; k < 3; ++k) {
        fX += 15.2153603515625f;
        Mouse(fX, 480.28f, false, true);
        Step();
    }
    EXPECT_NEAR(Game().m_fPhaseDrift, 0.3f, 1e-4f);
    for (int k = 0; k < 4; ++k) {
        fX += 15.2153603515625f;
        Mouse(fX, 480.28f, false, true);
        Step();
    }
    EXPECT_EQ(Game().m_fPhaseDrift, 0.5f);
    // Back to the left by 0.2 from where the pointer now is.
    Mouse(fX - 30.430720703125f, 480.28f, false, true);
    Step();
    EXPECT_NEAR(Game().m_fPhaseDrift, 0.3f, 1e-4f);
}

// A new wave moves the target down and the danger line up by the same whole
// 0.001 steps, the fewest that leave the danger line (less the warning
// allowance) above the target: at most 0.002 above it.
TEST_F(Beacon, ANewWaveSeparatesTheDangerLineByTheFewestEvenSteps)
{
    for (unsigned uiSeed = 1; uiSeed <= 8; ++uiSeed) {
        SCOPED_TRACE(testing::Message() << "seed " << uiSeed);
        VnAdventureGame_MiniGameBase::SeedRandom(uiSeed);
        Game().m_fWarningAllowance = -10.0f; // never close: the drawn values as they are
        Game().GenerateNewWave();
        const float fTarget = Game().m_fTargetAmplitude, fDanger = Game().m_fDangerAmplitude;
        VnAdventureGame_MiniGameBase::SeedRandom(uiSeed);
        Game().m_fWarningAllowance = 0.9f;
        Game().GenerateNewWave();
        const float fDown = fTarget - Game().m_fTargetAmplitude, fUp = Game().m_fDangerAmplitude - fDanger;
        EXPECT_NEAR(fDown, fUp, 1e-5f);
        const float fAbove = Game().m_fDangerAmplitude - 0.9f - Game().m_fTargetAmplitude;
        EXPECT_GT(fAbove, 0.0f);
        EXPECT_LE(fAbove, 0.00201f);
    }
}

// The pad moves the slider by 0.005 a frame and holds it within -0.5 .. 0.5.
TEST_F(Beacon, ThePadMovesTheSliderWithinItsEnds)
{
    Game().m_fTargetFrequency = Game().m_fTargetAmplitude = 0.9f;
    StartLoaded(&Game());
    Pad(0, VN_SCREEN_BUTTON_SELECT);
    Step(0.6f);
    ASSERT_EQ(Game().GetRequestedSelection(), Halvix_MiniBeacon::CONTROL_SLIDER);
    for (int i = 0; i < 20; ++i) {
        Pad(VN_SCREEN_PAD_LEFT, 0);
        Step();
    }
    EXPECT_NEAR(Game().m_fPhaseDrift, -0.1f, 1e-4f);
    for (int i = 0; i < 100; ++i) {
        Pad(VN_SCREEN_PAD_LEFT, 0);
        Step();
    }
    EXPECT_EQ(Game().m_fPhaseDrift, -0.5f);
    for (int i = 0; i < 250; ++i) {
        Pad(VN_SCREEN_PAD_RIGHT, 0);
        Step();
    }
    EXPECT_EQ(Game().m_fPhaseDrift, 0.5f);
}

// The pad turns the amplitude knob down by 0.005 a frame too.
TEST_F(Beacon, ThePadTurnsTheAmplitudeKnobDown)
{
    Game().m_fTargetFrequency = Game().m_fTargetAmplitude = 0.9f;
    Game().m_fDangerAmplitude = 1.0f;
    StartLoaded(&Game());
    ASSERT_EQ(Game().GetRequestedSelection(), Halvix_MiniBeacon::CONTROL_LEFT_KNOB);
    for (int i = 0; i < 100; ++i) {
        Pad(VN_SCREEN_PAD_UP, 0);
        Step();
    }
    for (int i = 0; i < 20; ++i) {
        Pad(VN_SCREEN_PAD_DOWN, 0);
        Step();
    }
    EXPECT_NEAR(Game().m_fAmplitude, 0.4f, 1e-4f);
}

// The traces: a start writes the target wave at phase pi into the seven target traces, trace n raised by 3 - n units
// (z 1), and lays the player's flat; each running frame writes both waves, unraised, into all seven. Target 0.4 and
// 0.5: a step of 0.1 a sample. Sample 5 lies at x (2.19 x 5 + 310) / 1280 x 1000 = 250.7422; at the start its target
// value is 0.5 sin(pi + 0.5) = -0.2397128, so trace 3 at (285 - 23.97128) / 720 x 1000 = 362.5399 and trace 0 three
// units lower, 779.2066; sample 0 is 0 (trace 6 at -20.8333). On the first running frame the target phase is 0:
// 0.5 sin(0.5) puts sample 5 at 429.1268 in every trace, and the flat player wave at 395.8333.
TEST_F(Beacon, TheTracesCarryTheWavesAtTheStartAndEachRunningFrame)
{
    Game().m_fTargetFrequency = 0.4f;
    Game().m_fTargetAmplitude = 0.5f;
    m_mini.StartMiniGame(&Game());
    const auto& target = Game().m_aTargetTraces;
    const auto& player = Game().m_aPlayerTraces;
    EXPECT_NEAR(target[3][5].x, 250.7422f, 1e-3f);
    EXPECT_NEAR(target[3][5].y, 362.5399f, 1e-3f);
    EXPECT_NEAR(target[0][5].y, 779.2066f, 1e-3f);
    EXPECT_NEAR(target[6][0].y, -20.8333f, 1e-3f);
    EXPECT_NEAR(target[0][0].y, 812.5f, 1e-3f);
    EXPECT_EQ(target[2][7].z, 1.0f);
    EXPECT_EQ(player[4][9].y, 0.0f);
    Game().AssumeLoaded();
    Step();
    ASSERT_EQ(Game().GetPhase(), MINIGAME_PHASE_RUNNING);
    Step();
    for (int n : {0, 3, 6}) {
        EXPECT_NEAR(target[n][5].y, 429.1268f, 1e-3f) << n;
        EXPECT_NEAR(player[n][5].y, 395.8333f, 1e-3f) << n;
        EXPECT_NEAR(player[n][5].x, 250.7422f, 1e-3f) << n;
    }
}

// Unmatched, each running frame moves the player's phase by the slider's drift and the target's by its shift; a phase
// past pi comes round to -pi and one past -pi to pi. The mismatch adds the two knobs' distances from their targets, at
// most 1, and the previous frame's is kept for the signal meter.
TEST_F(Beacon, ThePhasesDriftEachFrameAndWrapAtPiAndTheMismatchAddsBothKnobs)
{
    Game().m_fTargetFrequency = 0.5f;
    Game().m_fTargetAmplitude = 0.75f;
    Game().m_fTargetPhaseShift = -0.125f;
    StartLoaded(&Game());
    Game().m_fPhaseDrift = 0.5f;
    const float kPi = 3.14159265f;
    const float afPhase[8] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, -kPi, -kPi + 0.5f};
    for (int i = 0; i < 8; ++i) {
        Step();
        EXPECT_NEAR(Game().m_fPhase, afPhase[i], 1e-5f) << i;
        EXPECT_NEAR(Game().m_fTargetPhase, -0.125f * static_cast<float>(i + 1), 1e-5f) << i;
    }
    EXPECT_EQ(Game().m_fMismatch, 1.0f); // 0.5 + 0.75, at most 1
    Game().m_fPhaseDrift = -0.5f;
    Game().m_fPhase = -3.0f;
    Step();
    EXPECT_NEAR(Game().m_fPhase, kPi, 1e-5f);
    Game().m_fFrequency = 0.25f;
    Game().m_fAmplitude = 0.5f;
    Step();
    EXPECT_EQ(Game().m_fMismatch, 0.5f); // 0.25 + 0.25
    EXPECT_EQ(Game().m_fPreviousMismatch, 0.5f);
    Game().m_fFrequency = 0.625f;
    Step();
    EXPECT_EQ(Game().m_fMismatch, 0.375f); // 0.125 + 0.25
}

// A knob matches when it lies nearer its target than its allowance, strictly: 0.25 from the target with an allowance
// of 0.25 does not. The flags are read on the next frame's match.
TEST_F(Beacon, AKnobMatchesOnlyStrictlyWithinItsAllowance)
{
    Game().m_fFrequencyAllowance = 0.25f;
    Game().m_fAmplitudeAllowance = 0.125f;
    Game().m_fTargetFrequency = 0.75f;
    Game().m_fTargetAmplitude = 0.5f;
    StartLoaded(&Game());
    const struct
    {
        float fFrequency, fAmplitude;
        int iFrequencyMatch, iAmplitudeMatch;
    } cases[] = {
        {0.5f, 0.5f, 0, 1}, {0.625f, 0.375f, 1, 0}, {1.0f, 0.625f, 0, 0}, {0.875f, 0.4375f, 1, 1}, {0.0f, 0.0f, 0, 0},
    };
    for (const auto& c : cases) {
        Game().m_fFrequency = c.fFrequency;
        Game().m_fAmplitude = c.fAmplitude;
        Game().m_fTargetPhaseShift = 1.0f; // far from the drift: no match is taken while the flags are read
        Step();
        EXPECT_EQ(Game().m_bFrequencyMatch, c.iFrequencyMatch) << c.fFrequency;
        EXPECT_EQ(Game().m_bAmplitudeMatch, c.iAmplitudeMatch) << c.fAmplitude;
    }
}

// With the mouse the pointer is a hand over a knob or the slider while the game runs; off them, and with the pad,
// the arrow.
TEST_F(Beacon, ThePointerIsAHandOverAControlWithTheMouse)
{
    Game().m_fTargetFrequency = Game().m_fTargetAmplitude = 0.5f; // far from the knobs: the game runs on
    StartLoaded(&Game());
    const struct
    {
        float fX, fY;
        int iHand;
    } points[] = {
        {350.0f, 480.0f, 1}, {500.0f, 300.0f, 0}, {706.0f, 500.0f, 1}, {525.3f, 480.28f, 1}, {640.0f, 600.0f, 0}};
    for (const auto& p : points) {
        Mouse(p.fX, p.fY, false, false);
        Step();
        EXPECT_EQ(m_overlays.GetOverlays().IsCursorHand(), p.iHand != 0) << p.fX << " " << p.fY;
    }
    Mouse(350.0f, 480.0f, false, false);
    Step();
    Pad(VN_SCREEN_PAD_LEFT, 0);
    Step();
    EXPECT_FALSE(m_overlays.GetOverlays().IsCursorHand());
}

// A won beacon closes once its result is shown: the game goes idle and the manager lets it go. With the pad and no
// control chosen, the first frame chooses the amplitude knob.
TEST_F(Beacon, AWonBeaconClosesAndThePadStartsOnTheAmplitudeKnob)
{
    Game().m_fTargetFrequency = Game().m_fTargetAmplitude = 0.5f;
    StartLoaded(&Game());
    Game().SetRequestedSelection(-1);
    Pad(VN_SCREEN_PAD_UP, 0);
    Step();
    EXPECT_EQ(Game().GetRequestedSelection(), Halvix_MiniBeacon::CONTROL_LEFT_KNOB);
    EXPECT_NEAR(Game().m_fAmplitude, 0.005f, 1e-6f);
    Game().Succeed();
    Step();
    Step();
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_IDLE);
    EXPECT_FALSE(Game().IsSetUp());
    Step();
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
}

// What the scope shows, read from a package of the game's elements: the signal meter stands at the band of the
// mismatch, the static's alpha is half the mismatch of 255, the danger lines sit 100 pixels a unit of danger
// amplitude either side of row 285, the knobs and the slider stand at their values between their end keys (ten frames
// apart here), and the status light and the glows flash from the warning level on.
TEST_F(Beacon, TheScopeShowsTheMismatchTheDangerLinesAndTheKnobs)
{
    const char* pcMeter = "MINIGAME_OSC\\SIGNAL_STRENGTH";
    const char* pcStatic = "MINIGAME_OSC\\STATIC";
    const char* pcTop = "MINIGAME_OSC\\DANGERLINE_TOP";
    const char* pcBottom = "MINIGAME_OSC\\DANGERLINE_BTM";
    const char* pcLeft = "MINIGAME_OSC\\LEFT_KNOB";
    const char* pcRight = "MINIGAME_OSC\\RIGHT_KNOB";
    const char* pcSlider = "MINIGAME_OSC\\SLIDER";
    const char* pcLights = "MINIGAME_OSC\\STATUS_LIGHTS";
    const char* pcGlow = "MINIGAME_OSC\\DANGERLINE_BTM_GLOW";
    const char* pcTimer = "MINIGAME_OSC\\TIMER_STRING";
    VnTestUiKeyScene scene("MINIGAME_OSC", {{pcMeter, {"01", "02", "03", "04", "05"}},
                                            {pcStatic, {"K"}},
                                            {pcTop, {"K"}},
                                            {pcBottom, {"K"}},
                                            {pcLeft, {"00", "36"}},
                                            {pcRight, {"00", "36"}},
                                            {pcSlider, {"LEFT", "RIGHT"}},
                                            {pcLights, {"NONE", "RED_FLASH_START", "RED_FLASH_END"}},
                                            {pcGlow, {"OFF", "FLASH_START", "FLASH_END"}},
                                            {pcTimer, {"K"}}});
    Game().m_fTargetFrequency = Game().m_fTargetAmplitude = 0.5f;
    Game().m_fDangerAmplitude = 0.9f;
    StartLoaded(&Game());
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcTimer)->m_bShown); // no clock
    Game().m_fAmplitude = 0.3f;
    Game().m_fFrequency = 0.6f;
    Step();
    // Mismatch 0.1 + 0.2 = 0.3: "04"; alpha 0.3 x 0.5 x 255 = 38.25, 38.
    EXPECT_EQ(scene.Range(pcMeter), "04-04");
    EXPECT_EQ(VnTestUiKeyScene::Entry(pcStatic)->m_state.aucColour[3], 38);
    EXPECT_NEAR(VnTestUiKeyScene::Entry(pcBottom)->m_state.fY, 375.0f / 720.0f, 1e-6f);
    EXPECT_NEAR(VnTestUiKeyScene::Entry(pcTop)->m_state.fY, 195.0f / 720.0f, 1e-6f);
    EXPECT_EQ(scene.Range(pcLeft), "3-3");
    EXPECT_EQ(scene.Range(pcRight), "6-6");
    EXPECT_EQ(scene.Range(pcSlider), "5-5");
    EXPECT_EQ(scene.Range(pcLights), "NONE-NONE");
    EXPECT_EQ(scene.Range(pcGlow), "OFF-OFF");
    // Past 0.8 (0.9 - the warning allowance of 0.1) the lights flash; the mismatch 0.1 + 0.375 = 0.475 shows "03"
    // and alpha 0.475 x 0.5 x 255 = 60.56, 61.
    Game().m_fAmplitude = 0.875f;
    Step();
    EXPECT_EQ(scene.Range(pcLights), "RED_FLASH_START-RED_FLASH_END");
    EXPECT_EQ(scene.Range(pcGlow), "FLASH_START-FLASH_END");
    EXPECT_EQ(scene.Range(pcMeter), "03-03");
    EXPECT_EQ(VnTestUiKeyScene::Entry(pcStatic)->m_state.aucColour[3], 61);
    EXPECT_EQ(scene.Range(pcLeft), "8-8");
    // Far off: mismatch 1 (at most), "01", alpha 127.5 to 128.
    Game().m_fAmplitude = 0.0f;
    Game().m_fFrequency = 0.0f;
    VnTestUiKeyScene::FinishAll({pcLights, pcGlow});
    Step();
    EXPECT_EQ(scene.Range(pcMeter), "01-01");
    EXPECT_EQ(VnTestUiKeyScene::Entry(pcStatic)->m_state.aucColour[3], 128);
    EXPECT_EQ(scene.Range(pcLights), "NONE-NONE");
}

// The highlight stands on the chosen control, playing that control's highlight, and goes when none is chosen.
TEST_F(Beacon, TheHighlightFollowsTheChosenControlAndGoesWithNone)
{
    const char* pcLight = "MINIGAME_OSC\\HILIGHT";
    VnTestUiKeyScene scene("MINIGAME_OSC", {{pcLight,
                                             {"HILITE01_START", "HILITE01_END", "HILITE02_START", "HILITE02_END",
                                              "HILITE03_START", "HILITE03_END"}}});
    Game().m_fTargetFrequency = Game().m_fTargetAmplitude = 0.5f;
    StartLoaded(&Game());
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcLight)->m_bShown);
    EXPECT_EQ(scene.Range(pcLight), "HILITE01_START-HILITE01_END");
    const struct
    {
        float fX, fY;
        bool bShown;
        const char* pcRange; // while shown
    } points[] = {{706.0f, 480.0f, true, "HILITE03_START-HILITE03_END"},
                  {640.0f, 200.0f, false, nullptr},
                  {350.0f, 480.0f, true, "HILITE01_START-HILITE01_END"},
                  {525.3f, 480.0f, true, "HILITE02_START-HILITE02_END"}};
    for (const auto& p : points) {
        VnTestUiKeyScene::FinishAll({pcLight});
        Mouse(p.fX, p.fY, false, false);
        Step();
        EXPECT_EQ(VnTestUiKeyScene::Entry(pcLight)->m_bShown, p.bShown) << p.fX;
        if (p.pcRange) {
            EXPECT_EQ(scene.Range(pcLight), p.pcRange) << p.fX;
        }
    }
}

// A beacon's result is reported with its pop-up: the failure's once the scope stands, and a retry follows.
TEST_F(Beacon, AFailureShowsItsPopUpBeforeTheRetry)
{
    m_mini.SetMiniGameID("OSC01");
    m_mini.StartMiniGame(&Game());
    Game().AssumeLoaded();
    Dismiss(); // the intro
    Step();
    ASSERT_EQ(Game().GetPhase(), MINIGAME_PHASE_RUNNING);
    Game().m_uiTimerActive = 1;
    Game().m_fTimeLeft = 0.0f;
    Step(); // fails
    ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_FALSE(m_overlays.GetOverlays().IsGenericOpen());
    Step(); // finishing
    Step(); // the result: reported, and the game starts again
    EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_STARTING);
}
