/*
 * Sends one formatted log message while a test capture is alive and checks that exactly one
 * expanded line arrives.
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
