#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/VnLog.h"

TEST(VnLog, SinkReceivesFormattedLines)
{
    std::vector<std::string> lines;
    VnSetLogSink(
        [](const char* pcLine, void* pUser) { static_cast<std::vector<std::string>*>(pUser)->push_back(pcLine); },
        &lines);
    VnLog("file %s refused: %d bytes", "a.vpc", 12);
    VnSetLogSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "file a.vpc refused: 12 bytes");
}
