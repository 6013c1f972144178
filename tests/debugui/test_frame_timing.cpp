// The frame-rate record: the first frame measures nothing, fast frames are
// those above 59 a second, a window closes after two seconds and restarts
// its extremes from the frame that closed it; and the text block made from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugui/VnFrameTiming.h"

TEST(FrameTiming, WindowsFastFramesAndExtremes)
{
    VnFrameTiming t;
    t.Measure(1.0); // the first frame: nothing measured, the rate shows as 1
    EXPECT_EQ(t.m_uiTotalFrames, 0u);
    EXPECT_EQ(t.m_dFrameTime, 1.0);
    t.Measure(1.0); // no time passed: still nothing
    EXPECT_EQ(t.m_uiTotalFrames, 0u);

    t.Measure(1.01); // 100 a second: fast
    t.Measure(1.03); // 50 a second: slow
    EXPECT_EQ(t.m_uiWindowFrames, 2u);
    EXPECT_EQ(t.m_uiWindowFastFrames, 1u);
    EXPECT_DOUBLE_EQ(t.WindowFastShare(), 50.0);
    EXPECT_NEAR(t.m_dShortest, 0.01, 1e-9);
    EXPECT_NEAR(t.m_dLongest, 0.02, 1e-9);
    EXPECT_NEAR(t.m_dOverallAverage, 0.015, 1e-9);

    // 2.47 s more: the window (2.5 s, 3 frames) closes; the extremes restart
    // from this frame.
    t.Measure(3.5);
    EXPECT_NEAR(t.m_dWindowAverage, 2.5 / 3.0, 1e-9);
    EXPECT_EQ(t.m_uiWindowFrames, 0u);
    EXPECT_EQ(t.WindowFastShare(), 0.0);
    EXPECT_NEAR(t.m_dShortest, 2.47, 1e-9);
    EXPECT_NEAR(t.m_dLongest, 2.47, 1e-9);
    EXPECT_EQ(t.m_uiTotalFrames, 3u);
    EXPECT_EQ(t.m_uiTotalFastFrames, 1u);
    EXPECT_NEAR(t.m_dOverallAverage, 2.5 / 3.0, 1e-9);
}

TEST(FrameTiming, StatisticsBlockBeforeAndAfterFrames)
{
    VnFrameTiming t;
    VnFrameStatsInputs in;
    in.m_uiWidth = 1000;
    in.m_uiHeight = 500;
    in.m_uiPitch = 4000;
    in.m_uiFrame = 7;
    in.m_uiGameCycle = 9;
    in.m_uiPresents = 4;
    in.m_uiRasterKnown = 1;
    char ac[512];
    VnFormatFrameStats(ac, sizeof(ac), t, in);
    // Before any frame: the record's starting extremes; no share while nothing was counted.
    EXPECT_STREQ(ac, "Fb Addr:0,0 pitch:4000 W:1000 H:500\nFrm:7\nGame Cycle:9\n(Min:100000.00)\nCur:1.00\n"
                     "(Max:0.00)\n(Av:1.00(1.00))\nGP@60:0.00 %\np@60:0.00 %\n");
    t.Measure(1.0);
    t.Measure(1.01);
    t.Measure(1.03);
    VnFormatFrameStats(ac, sizeof(ac), t, in);
    EXPECT_STREQ(ac, "Fb Addr:0,0 pitch:4000 W:1000 H:500\nFrm:7\nGame Cycle:9\n(Min:50.00)\nCur:50.00\n"
                     "(Max:100.00)\n(Av:1.00(66.67))\nGP@60:25.00 %\np@60:50.00 %\n");
    // A buffer too small for the block: cut, terminated, the length kept to it.
    char acSmall[8];
    EXPECT_EQ(VnFormatFrameStats(acSmall, sizeof(acSmall), t, in), 7u);
    EXPECT_STREQ(acSmall, "Fb Addr");
}

// The limits of the record: a window of exactly two seconds stays open, a
// frame of a sixtieth of a second is fast and one of 1/58.5 not, a frame
// shorter than a microsecond counts as one, and the text block's length is
// what was written.
TEST(FrameTiming, LimitsOfTheWindowTheFastFramesAndTheText)
{
    VnFrameTiming t;
    t.Measure(1.0);
    for (double d : {1.5, 2.0, 2.5, 3.0}) t.Measure(d); // four frames of 0.5 s
    EXPECT_EQ(t.m_uiWindowFrames, 4u);
    EXPECT_EQ(t.m_dWindowTime, 2.0);
    t.Measure(3.5);
    EXPECT_EQ(t.m_uiWindowFrames, 0u);
    EXPECT_EQ(t.m_dWindowAverage, 0.5);

    const struct
    {
        double dFrame;
        uint32_t uiFast;
    } frames[] = {{1.0 / 60.0, 1u}, {1.0 / 59.5, 1u}, {1.0 / 58.5, 0u}, {0.02, 0u}};
    for (const auto& f : frames) {
        VnFrameTiming one;
        one.Measure(1.0);
        one.Measure(1.0 + f.dFrame);
        EXPECT_EQ(one.m_uiTotalFastFrames, f.uiFast) << 1.0 / f.dFrame << " a second";
    }

    VnFrameTiming tiny;
    tiny.Measure(1.0);
    tiny.Measure(1.0 + 1e-7);
    EXPECT_EQ(tiny.m_dShortest, 0.000001);

    VnFrameStatsInputs in;
    char acFull[512];
    const size_t n = VnFormatFrameStats(acFull, sizeof(acFull), t, in);
    ASSERT_GT(n, 10u);
    ASSERT_EQ(std::strlen(acFull), n);
    std::vector<char> exact(n + 1, 'x');
    EXPECT_EQ(VnFormatFrameStats(exact.data(), n + 1, t, in), n); // just room for the terminator
    EXPECT_STREQ(exact.data(), acFull);
    std::vector<char> cut(n, 'x');
    EXPECT_EQ(VnFormatFrameStats(cut.data(), n, t, in), n - 1); // one short: the last character goes
    EXPECT_EQ(std::string(cut.data()), std::string(acFull, n - 1));
}
