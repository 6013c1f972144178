/*
 * Checks that logged lines reach a capture object with their arguments filled in, and that a
 * once-only logger drops repeats of a key until it is reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "tests/support/host/VnTestLogCapture.h"

TEST(VnLog, SinkReceivesFormattedLines)
{
    VnTestLogCapture log;
    VnLog("file %s refused: %d bytes", "a.vpc", 12);
    const std::vector<std::string> lines = log.GetLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "file a.vpc refused: 12 bytes");
}

TEST(VnLog, ARefusalIsSaidOncePerKeyUntilReset)
{
    VnTestLogCapture log;
    VnLogOnce once;
    EXPECT_TRUE(once.Log(1, "kind %d", 1));
    EXPECT_FALSE(once.Log(1, "kind %d again", 1));
    EXPECT_TRUE(once.Log(4, "kind %d", 4));
    EXPECT_FALSE(once.Log(4, "kind %d again", 4));
    EXPECT_TRUE(once.WasSaid(1));
    EXPECT_FALSE(once.WasSaid(2));
    once.Reset();
    EXPECT_TRUE(once.Log(1, "kind %d after the reset", 1));
    const std::vector<std::string> lines = log.GetLines();
    // Five Log calls give three lines: the two refused repeats must leave nothing in the capture,
    // not merely return false.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "kind 1");
    EXPECT_EQ(lines[1], "kind 4");
    EXPECT_EQ(lines[2], "kind 1 after the reset");
}
