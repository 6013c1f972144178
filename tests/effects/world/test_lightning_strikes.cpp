// Strike timing, end offsets, the strike-distance test and drift, against
// values worked out by hand.
#include <gtest/gtest.h>

#include "core/maths/VnCrtRandom.h"
#include "effects/world/VnSfxStrike.h"

TEST(LightningStrike, FadeFallsLinearlyAndEachSecondBringsAStrike)
{
    VnSfxStrikeSettings s; // length 1, delay 0, no flashes
    s.bFade = true;
    VnSfxStrikeClock clock;
    const float afExpected[] = {0.75f, 0.5f, 0.25f};
    for (float fExpected : afExpected) {
        clock.Advance(s, 0.25f);
        EXPECT_NEAR(clock.fFade, fExpected, 1e-6f);
        EXPECT_FALSE(clock.bRequest);
    }
    clock.Advance(s, 0.25f); // one second: the next strike is asked for, brightness held this frame
    EXPECT_TRUE(clock.bRequest);
    EXPECT_NEAR(clock.fFade, 0.25f, 1e-6f);
    clock.BeginStrike(s);
    EXPECT_TRUE(clock.bActive);
    EXPECT_EQ(clock.fTimer, 0.0f);
}

TEST(LightningStrike, TwoFlashesGoDarkAtTheQuarters)
{
    VnSfxStrikeSettings s;
    s.fLength = 2.0f;
    s.fDelay = 1.0f;
    s.fFlashes = 2.0f;
    VnSfxStrikeClock clock;
    clock.fDelay = 1.0f;
    const float afExpected[] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f}; // f = 0.25, 0.5, 0.75, then the dark delay
    for (float fExpected : afExpected) {
        clock.Advance(s, 0.5f);
        EXPECT_NEAR(clock.fFade, fExpected, 1e-6f) << clock.fTimer;
    }
    EXPECT_FALSE(clock.bRequest);
    clock.Advance(s, 0.5f); // 3 s = delay + length
    EXPECT_TRUE(clock.bRequest);
}

TEST(LightningStrike, ANonRepeatingStrikeEndsDarkAndHeld)
{
    VnSfxStrikeSettings s;
    s.bRepeat = false;
    s.fLength = 1.0f;
    VnSfxStrikeClock clock;
    clock.BeginStrike(s);
    clock.Advance(s, 0.5f);
    EXPECT_EQ(clock.fFade, 1.0f);
    clock.Advance(s, 0.5f);
    EXPECT_FALSE(clock.bActive);
    EXPECT_FALSE(clock.bRequest);
    EXPECT_EQ(clock.fTimer, 1.0f);
    EXPECT_EQ(clock.fFade, 0.0f);
    // A frame after the end leaves the timer at the end (1 s), not past it.
    clock.Advance(s, 0.25f);
    EXPECT_FALSE(clock.bActive);
    EXPECT_EQ(clock.fTimer, 1.0f);
    EXPECT_EQ(clock.fFade, 0.0f);
    // Length 0, repeating: full brightness and a new strike asked for; negative: full brightness, the timer stands.
    s.bRepeat = true;
    s.fLength = 0.0f;
    clock.Advance(s, 0.1f);
    EXPECT_EQ(clock.fFade, 1.0f);
    EXPECT_TRUE(clock.bRequest);
    s.fLength = -1.0f;
    clock.fTimer = 0.3f;
    clock.fFade = 0.0f;
    clock.Advance(s, 0.1f);
    EXPECT_EQ(clock.fFade, 1.0f);
    EXPECT_EQ(clock.fTimer, 0.3f);
}

TEST(LightningStrike, SplineClockStartsTheNextStrikeAtOnce)
{
    VnSfxStrikeSettings s;
    s.fLength = 1.0f;
    s.fDelay = 0.5f;
    s.fDelayRandom = 1.0f;
    VnSfxStrikeClock clock; // delay 0 at the start
    clock.fFade = 1.0f;
    clock.AdvanceSpline(s, 0.5f);
    EXPECT_NEAR(clock.fFade, 1.0f, 1e-6f);
    VnCrtSrand(1); // first draw 41: delay 0.5 + 0.041
    clock.AdvanceSpline(s, 0.5f);
    EXPECT_EQ(clock.fTimer, 0.0f);
    EXPECT_EQ(clock.fFade, 0.0f);
    EXPECT_NEAR(clock.fDelay, 0.541f, 1e-6f);
    s.fLength = 0.0f;
    clock.AdvanceSpline(s, 0.6f); // past the delay with length 0: new strike, full brightness
    EXPECT_EQ(clock.fTimer, 0.0f);
    EXPECT_EQ(clock.fFade, 1.0f);
    // ...and it stays at full brightness through the next wait (at least 0.5 s).
    clock.AdvanceSpline(s, 0.2f);
    EXPECT_NEAR(clock.fTimer, 0.2f, 1e-6f);
    EXPECT_EQ(clock.fFade, 1.0f);
}

TEST(LightningStrike, EndOffsetsUseTheSameDrawsReversed)
{
    VnCrtSrand(1); // 41, 18467, 6334: 0.041, 0.467, 0.334
    VnVector4 start(1, 2, 3, 0), end(10, 20, 30, 0);
    VnSfxOffsetStrikeEnds(start, end, VnVector4(0, 0, 0, 0), VnVector4(1000, 1000, 1000, 0),
                          VnVector4(-10, -10, -10, 0), VnVector4(990, 990, 990, 0));
    EXPECT_NEAR(start.x, 42.0f, 1e-3f);
    EXPECT_NEAR(start.y, 469.0f, 1e-3f);
    EXPECT_NEAR(start.z, 337.0f, 1e-3f);
    EXPECT_NEAR(end.x, 334.0f, 1e-3f);
    EXPECT_NEAR(end.y, 477.0f, 1e-3f);
    EXPECT_NEAR(end.z, 61.0f, 1e-3f);
}

TEST(LightningStrike, DistanceLimitAndBand)
{
    struct Row
    {
        float fDistance, fLimit, fBand, fRandom;
        bool bAccepted;
    };
    const Row aRows[] = {
        {12.0f, 10.0f, 0.0f, 0.9f, false}, {8.0f, 10.0f, 0.0f, 0.0f, true}, {10.0f, 10.0f, 0.0f, 0.0f, true},
        {0.0f, 10.0f, 0.0f, 0.9f, false},  {0.0f, -1.0f, 0.0f, 0.0f, true}, {50.0f, 0.0f, 0.0f, 0.0f, true},
        {8.0f, 10.0f, 4.0f, 0.49f, false}, {8.0f, 10.0f, 4.0f, 0.5f, true}, {6.0f, 10.0f, 4.0f, 0.0f, true},
    };
    for (const Row& r : aRows) {
        EXPECT_EQ(VnSfxStrikeAccepted(r.fDistance, r.fLimit, r.fBand, r.fRandom), r.bAccepted)
            << r.fDistance << " " << r.fLimit << " " << r.fBand << " " << r.fRandom;
    }
    EXPECT_EQ(VnSfxStrikeDistance(VnVector4(0, 0, 0, 0), VnVector4(0, 0, 1e-7f, 0)), 0.0f);
    EXPECT_NEAR(VnSfxStrikeDistance(VnVector4(0, 0, 0, 0), VnVector4(3, 4, 12, 0)), 13.0f, 1e-5f);
    // Drift: plain; 2 + 16^0.5 * 0.5 = 4; held at 3.
    EXPECT_EQ(VnSfxStrikeDrift(16.0f, 2.0f, 0.0f, 0.5f, 3.0f), 2.0f);
    EXPECT_NEAR(VnSfxStrikeDrift(16.0f, 2.0f, 0.5f, 0.5f, 10.0f), 4.0f, 1e-5f);
    EXPECT_EQ(VnSfxStrikeDrift(16.0f, 2.0f, 0.5f, 0.5f, 3.0f), 3.0f);
}
