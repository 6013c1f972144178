/*
 * Checks where host log messages go: to the sink set last, or to standard error when none is set.
 * The sink is shared state, so the tests that replace it put the earlier one back, either by the
 * end of a capture's scope or by handing the returned sink to the setter again. A fatal message
 * must reach standard error even while a capture is active.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/os/VnHostLog.h"
#include "tests/support/host/VnTestLogCapture.h"

TEST(HostLog, CapturesNestAndPutThePreviousSinkBack)
{
    VnTestLogCapture outer;
    VnHostLog(VN_HOST_LOG_INFO, "one");
    {
        // Takes over until the closing brace, so "two" never reaches outer while "four" does.
        VnTestLogCapture inner;
        VnHostLogF(VN_HOST_LOG_ERROR, "two %d of %s", 2, "three");
        EXPECT_EQ(inner.GetLines(), (std::vector<std::string>{"two 2 of three"}));
        EXPECT_EQ(inner.GetLevels(), (std::vector<VnHostLogLevel>{VN_HOST_LOG_ERROR}));
    }
    VnHostLog(VN_HOST_LOG_WARNING, "four");
    EXPECT_EQ(outer.GetLines(), (std::vector<std::string>{"one", "four"}));
    EXPECT_EQ(outer.GetLevels(), (std::vector<VnHostLogLevel>{VN_HOST_LOG_INFO, VN_HOST_LOG_WARNING}));
    EXPECT_EQ(outer.GetText(), "one\nfour\n");
    EXPECT_TRUE(outer.Contains("our"));
    EXPECT_FALSE(outer.Contains("two"));
}

TEST(HostLog, SetterAnswersThePreviousSinkWithItsUserPointer)
{
    int iFirst = 0;
    const VnHostLogSinkFunction pfnCount = [](VnHostLogLevel, const char*, void* p) { ++*static_cast<int*>(p); };
    const VnHostLogSink original = VnHostSetLogSink({pfnCount, &iFirst});
    int iSecond = 0;
    const VnHostLogSink first = VnHostSetLogSink({pfnCount, &iSecond});
    EXPECT_EQ(first.m_pfnSink, pfnCount);
    EXPECT_EQ(first.m_pUser, &iFirst);
    VnHostLog(VN_HOST_LOG_INFO, "to the second");
    // Function and user pointer go back together, so this message counts in iFirst and both
    // counters end at 1.
    VnHostSetLogSink(first);
    VnHostLog(VN_HOST_LOG_INFO, "to the first");
    VnHostSetLogSink(original);
    EXPECT_EQ(iFirst, 1);
    EXPECT_EQ(iSecond, 1);
}

TEST(HostLog, WithoutASinkMessagesGoToStandardError)
{
    const VnHostLogSink previous = VnHostSetLogSink({});
    testing::internal::CaptureStderr();
    VnHostLogF(VN_HOST_LOG_WARNING, "refused: %u bytes", 12u);
    // A format that ends its line gets no empty line after it; only its last
    // line end goes.
    VnHostLogF(VN_HOST_LOG_WARNING, "compiled %s\n", "again");
    // One of the two line ends is dropped and one is written after the message, so two come out.
    VnHostLogF(VN_HOST_LOG_WARNING, "two ends\n\n");
    const std::string err = testing::internal::GetCapturedStderr();
    VnHostSetLogSink(previous);
    EXPECT_EQ(err, "refused: 12 bytes\ncompiled again\ntwo ends\n\n");
}

TEST(HostLogDeathTest, AFatalMessageReachesStandardErrorEvenUnderACapture)
{
    EXPECT_DEATH(
        {
            VnTestLogCapture log;
            VnHostLogFatal("the heap is damaged");
        },
        "the heap is damaged");
}
