// The clock: smoothing over ten frames, the 0.08 s clamp, pausing and
// resuming with a zero step, the running clock time and its fraction, and the
// time normalisation.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestScreenTexts.h"

namespace
{
// A counter of microseconds that the test moves.
uint64_t g_uiCounter = 0;
uint64_t Counter() { return g_uiCounter; }
uint64_t Frequency() { return 1000000; }

class ClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_uiCounter = 5000000;
        VnClockManager::SetCounterFunctions(&Counter, &Frequency);
        m_pClock = new VnClockManager();
        m_pClock->SampleTime();
    }
    void TearDown() override
    {
        delete m_pClock;
        VnClockManager::SetCounterFunctions(nullptr, nullptr);
    }
    // One frame of the given length, then the tick.
    void Frame(double dSeconds)
    {
        g_uiCounter += static_cast<uint64_t>(std::llround(dSeconds * 1e6));
        m_pClock->Tick();
    }
    VnClockManager* m_pClock = nullptr;
};
} // namespace

TEST_F(ClockTest, AveragesTheFramesPresentUpToTen)
{
    Frame(0.010);
    EXPECT_FLOAT_EQ(m_pClock->GetFrameDelta(), 0.010f);
    Frame(0.030);
    EXPECT_FLOAT_EQ(m_pClock->GetFrameDelta(), 0.020f);
    for (int i = 0; i < 10; ++i) Frame(0.016);
    EXPECT_EQ(m_pClock->GetRingCount(), 10u);
    EXPECT_NEAR(m_pClock->GetFrameDelta(), 0.016f, 1e-6f);
    EXPECT_NEAR(m_pClock->GetFramesPerSecond(), 62.5f, 0.01f);
    EXPECT_EQ(m_pClock->GetFrameCounter(), 12u);
}

TEST_F(ClockTest, LongAndBackwardFramesAreClamped)
{
    for (int i = 0; i < 10; ++i) Frame(0.016);
    const float fBefore = m_pClock->GetFrameDelta();
    EXPECT_NEAR(fBefore, 0.016f, 1e-6f);
    Frame(0.5); // contributes 0.08 only: nine frames of 0.016 and one of 0.08 make 0.224 over ten
    EXPECT_NEAR(m_pClock->GetFrameDelta(), 0.0224f, 1e-6f);

    // A time sampled ahead of the tick makes the next raw step negative: it counts as 0.
    for (int i = 0; i < 10; ++i) Frame(0.016);
    g_uiCounter += 20000;
    m_pClock->SampleTime();
    g_uiCounter -= 20000;
    const float fAccumulated = m_pClock->GetAccumulatedTime();
    m_pClock->Tick();
    // Nine frames of 0.016 and a 0: 0.144 over ten (a step of -0.02 counted as it is would give 0.0124).
    EXPECT_NEAR(m_pClock->GetFrameDelta(), 0.0144f, 1e-6f);
    EXPECT_NEAR(m_pClock->GetAccumulatedTime() - fAccumulated, 0.0144f, 1e-6f);
}

TEST_F(ClockTest, PauseStopsTheDeltaAndResumeGivesTheAverageAtOnce)
{
    for (int i = 0; i < 10; ++i) Frame(0.020);
    m_pClock->RequestPause();
    EXPECT_FALSE(m_pClock->IsPaused()); // carried out by the next tick
    Frame(0.020);
    EXPECT_TRUE(m_pClock->IsPaused());
    EXPECT_EQ(m_pClock->GetPauseChanged(), 1u);
    EXPECT_EQ(m_pClock->GetFrameDelta(), 0.0f);
    const float fAccumulated = m_pClock->GetAccumulatedTime();
    Frame(0.020);
    EXPECT_EQ(m_pClock->GetPauseChanged(), 0u);
    EXPECT_EQ(m_pClock->GetFrameDelta(), 0.0f);
    EXPECT_EQ(m_pClock->GetAccumulatedTime(), fAccumulated);

    // The pausing tick put a 0 into the ring; the resuming tick adds another.
    m_pClock->RequestResume();
    Frame(0.020);
    EXPECT_FALSE(m_pClock->IsPaused());
    EXPECT_NEAR(m_pClock->GetFrameDelta(), 0.016f, 1e-6f); // eight frames of 0.020 and two 0s: 0.16 over ten
}

TEST_F(ClockTest, APauseCountdownLetsTheFramesRunUntilItReachesZero)
{
    for (int i = 0; i < 10; ++i) Frame(0.020);
    m_pClock->RequestPause();
    Frame(0.020); // paused at once: the ring now holds nine frames of 0.020 and a 0
    EXPECT_EQ(m_pClock->GetFrameDelta(), 0.0f);
    m_pClock->SetPauseCountdown(2);
    Frame(0.020); // 2 -> 1: the frame runs, and a countdown of 1 does not count as paused
    EXPECT_EQ(m_pClock->GetPauseCountdown(), 1u);
    EXPECT_NEAR(m_pClock->GetFrameDelta(), 0.018f, 1e-6f);
    EXPECT_FALSE(m_pClock->IsPaused());
    Frame(0.020); // 1 -> 0: held
    EXPECT_EQ(m_pClock->GetPauseCountdown(), 0u);
    EXPECT_EQ(m_pClock->GetFrameDelta(), 0.0f);
    EXPECT_TRUE(m_pClock->IsPaused());
}

TEST_F(ClockTest, WhilePausedItsDebugViewWritesPausedCentredNearTheTop)
{
    VnTestScreenTexts overlay;
    m_pClock->DebugRender();
    EXPECT_TRUE(overlay.texts.empty());
    m_pClock->RequestPause();
    Frame(0.016);
    m_pClock->DebugRender();
    ASSERT_EQ(overlay.texts, std::vector<std::string>{"Paused"});
    EXPECT_EQ(overlay.colours[0], 0xFFFFFFFFu);
    EXPECT_EQ(overlay.places[0].x, 500.0f);
    EXPECT_EQ(overlay.places[0].y, 100.0f);
    EXPECT_EQ(overlay.alignments[0], 4);
    m_pClock->RequestResume();
    Frame(0.016);
    m_pClock->DebugRender();
    EXPECT_EQ(overlay.texts.size(), 1u);
}

TEST_F(ClockTest, ClockTimeCarriesWholeSecondsAndResetKeepsTheAccumulatedTime)
{
    for (int i = 0; i < 30; ++i) {
        Frame(0.05);
        EXPECT_LE(m_pClock->GetClockFraction(), 1.0f);
    }
    EXPECT_EQ(m_pClock->GetClockSeconds(), 1u);
    uint32_t uiSeconds = 0;
    float fFraction = 0.0f;
    m_pClock->GetTime(uiSeconds, fFraction);
    EXPECT_NEAR(uiSeconds + fFraction, 1.5f, 1e-4f);
    EXPECT_NEAR(m_pClock->GetAccumulatedTime(), 1.5f, 1e-4f);
    m_pClock->Reset();
    EXPECT_EQ(m_pClock->GetClockSeconds(), 0u);
    EXPECT_EQ(m_pClock->GetClockFraction(), 0.0f);
    EXPECT_NEAR(m_pClock->GetAccumulatedTime(), 1.5f, 1e-4f);
}

TEST_F(ClockTest, AFractionOfExactlyOneIsNotCarriedUntilItPassesOne)
{
    // Sixteen frames of 1/16 s (exact in binary) make a fraction of exactly 1.
    for (int i = 0; i < 16; ++i) Frame(0.0625);
    EXPECT_EQ(m_pClock->GetClockSeconds(), 0u);
    EXPECT_EQ(m_pClock->GetClockFraction(), 1.0f);
    Frame(0.0625);
    EXPECT_EQ(m_pClock->GetClockSeconds(), 1u);
    EXPECT_EQ(m_pClock->GetClockFraction(), 0.0625f);
}

TEST(ClockTime, NormalisesWholeParts)
{
    struct Case
    {
        int32_t m_iSeconds;
        float m_fFraction;
        int32_t m_iExpectedSeconds;
        float m_fExpectedFraction;
    };
    const Case aCases[] = {
        {3, 0.25f, 3, 0.25f}, {3, 2.5f, 5, 0.5f}, {3, 1.0f, 4, 0.0f}, {3, -1.5f, 2, -0.5f}, {0, -0.5f, 0, -0.5f},
    };
    for (const Case& c : aCases) {
        int32_t iSeconds = c.m_iSeconds;
        float fFraction = c.m_fFraction;
        VnNormaliseClockTime(iSeconds, fFraction);
        EXPECT_EQ(iSeconds, c.m_iExpectedSeconds) << c.m_fFraction;
        EXPECT_FLOAT_EQ(fFraction, c.m_fExpectedFraction) << c.m_fFraction;
    }
}

// The audio thread reads whether the clock is paused, the clock time and the time
// scale (its voices' pitch follows it) while the main thread ticks, pauses and
// resumes it, sets the scale (the front end runs the game four times as fast) and
// now and then reads the counter's frequency again (a race here is reported by
// scripts/tsan).
TEST(ClockThreads, PauseAndTimeAreReadWhileTheClockTicksAcrossThreads)
{
    VnClockManager::SetCounterFunctions(nullptr, nullptr);
    VnClockManager clock;
    clock.SampleTime();
    std::atomic<bool> bStop{false};
    std::atomic<uint32_t> uiPausedSeen{0};
    std::atomic<uint32_t> uiReads{0};
    std::thread reader([&] {
        double dLast = 0.0;
        while (!bStop.load()) {
            if (clock.IsPaused()) uiPausedSeen.fetch_add(1);
            const float fScale = clock.GetTimeScale();
            EXPECT_TRUE(fScale == 1.0f || fScale == 4.0f) << fScale;
            const double d = clock.GetClockTime();
            EXPECT_GE(d, dLast);
            dLast = d;
            uiReads.fetch_add(1);
        }
    });
    // Past two frequency re-reads (every 600 frames), pausing for ten frames in every hundred.
    // A slow reader keeps the loop going past 1,300 frames: it ends only halfway between two
    // pauses, so the clock is running at the end whenever that is.
    for (uint32_t i = 0; i < 1300 || uiReads.load() < 100 || i % 100 < 50; ++i) {
        if (i % 100 == 0) clock.RequestPause();
        if (i % 100 == 10) clock.RequestResume();
        clock.SetTimeScale(i % 7 < 3 ? 4.0f : 1.0f);
        clock.Tick();
    }
    bStop.store(true);
    reader.join();
    EXPECT_FALSE(clock.IsPaused());
    EXPECT_GE(clock.GetFrameCounter(), 1300u);
}
