// The foe rotator: the eased turn (0.5 + 0.5 sin(pi s - pi/2) of the way at
// the fraction s of its duration), the short way round through 180 degrees,
// the rate-limited follow of a bearing, and a paused clock.
#include <gtest/gtest.h>

#include <cmath>

#include "game/enemies/VnFoeController.h"

TEST(FoeRotator, EasedTurnsTakeTheShortWayRound)
{
    struct Case
    {
        const char* pcName;
        float fFrom, fTo, fDuration;
        float fElapsed; // in steps of 0.25 s
        float fExpected;
    };
    const Case cases[] = {
        // s = 0.25: 0.5 - 0.5 cos(45 deg) = 0.1464466 of 90.
        {"a quarter of the way in time", 0.0f, 90.0f, 1.0f, 0.25f, 13.180195f},
        {"half the time, half the way", 0.0f, 90.0f, 1.0f, 0.5f, 45.0f},
        {"at the end", 0.0f, 90.0f, 1.0f, 1.0f, 90.0f},
        {"past the end it stays", 0.0f, 90.0f, 1.0f, 2.0f, 90.0f},
        // 170 to -170: 20 degrees through 180 (target -170 + 360 = 190); halfway 180.
        {"170 to -170, halfway", 170.0f, -170.0f, 1.0f, 0.5f, 180.0f},
        {"170 to -170, at the end", 170.0f, -170.0f, 1.0f, 1.0f, -170.0f},
        {"-170 to 170, at the end", -170.0f, 170.0f, 1.0f, 1.0f, 170.0f},
        // A quarter: -170 - 20 x 0.1464466 = -172.92893.
        {"-170 to 170, a quarter", -170.0f, 170.0f, 1.0f, 0.25f, -172.92893f},
        {"no duration turns at once", 10.0f, -30.0f, 0.0f, 0.25f, -30.0f},
        {"a NaN duration turns at once", 10.0f, -30.0f, std::nanf(""), 0.25f, -30.0f},
    };
    for (const Case& c : cases) {
        VnFoeRotator r(120.0f);
        r.SetTarget(c.fFrom, 0.0f);
        r.Update(0.25f);
        ASSERT_FLOAT_EQ(c.fFrom, r.m_fCurrent) << c.pcName;
        r.SetTarget(c.fTo, c.fDuration);
        for (float t = 0.0f; t < c.fElapsed; t += 0.25f) r.Update(0.25f);
        EXPECT_NEAR(c.fExpected, r.m_fCurrent, 1e-3f) << c.pcName;
        EXPECT_TRUE(r.m_fCurrent >= -180.0f && r.m_fCurrent <= 180.0f) << c.pcName;
    }
    // A NaN angle leaves the turn as it was.
    VnFoeRotator r(120.0f);
    r.SetTarget(40.0f, 0.0f);
    r.Update(0.1f);
    r.SetTarget(std::nanf(""), 1.0f);
    r.Update(0.1f);
    EXPECT_FLOAT_EQ(40.0f, r.m_fCurrent);
}

TEST(FoeRotator, FollowingABearingIsLimitedToItsSpeed)
{
    // 120 degrees a second, frames of 0.1 s: 12 degrees a frame toward 30, then held there.
    VnFoeRotator r(120.0f);
    const float afExpected[] = {12.0f, 24.0f, 30.0f, 30.0f};
    for (float f : afExpected) {
        r.TurnTowards(30.0f, 0.1f);
        r.Update(0.1f);
        EXPECT_NEAR(f, r.m_fCurrent, 1e-4f);
        EXPECT_TRUE(r.IsFinished());
    }
    // From 175 toward -175: 10 degrees the short way, through 180.
    r.SetTarget(175.0f, 0.0f);
    r.Update(0.1f);
    r.TurnTowards(-175.0f, 0.05f); // at most 6 degrees
    r.Update(0.05f);
    EXPECT_NEAR(-179.0f, r.m_fCurrent, 1e-4f);
    EXPECT_NEAR(175.0f, r.m_fPrevious, 1e-4f);
    // A paused frame (time 0) moves nothing.
    r.TurnTowards(90.0f, 0.0f);
    r.Update(0.0f);
    EXPECT_NEAR(-179.0f, r.m_fCurrent, 1e-4f);
    r.SetTarget(0.0f, 2.0f);
    r.Update(0.0f);
    EXPECT_NEAR(-179.0f, r.m_fCurrent, 1e-4f);
    EXPECT_FALSE(r.IsFinished());
}
