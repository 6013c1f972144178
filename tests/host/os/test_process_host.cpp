/*
 * Checks the environment helpers against values set and unset in this process, and that a thread
 * key's function runs at the end of a thread that stored a value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "host/os/VnHostEnvironment.h"
#include "host/os/VnHostThread.h"

TEST(HostEnvironment, ASettingIsOnOnlyWhenItIsExactlyOne)
{
    const char* pcName = "VN_TEST_SETTING_ON";
    struct Case
    {
        const char* pcValue; // null: unset
        bool bOn;
    };
    const Case aCases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"", false}, {"11", false}, {"1 ", false}};
    for (const Case& c : aCases) {
        if (c.pcValue)
            setenv(pcName, c.pcValue, 1);
        else
            unsetenv(pcName);
        EXPECT_EQ(VnHostIsSettingOn(pcName), c.bOn) << (c.pcValue ? c.pcValue : "(unset)");
    }
    setenv(pcName, "abc", 1);
    ASSERT_NE(VnHostGetEnvironment(pcName), nullptr);
    EXPECT_STREQ(VnHostGetEnvironment(pcName), "abc");
    unsetenv(pcName);
    EXPECT_EQ(VnHostGetEnvironment(pcName), nullptr);
    EXPECT_EQ(VnHostGetEnvironment(nullptr), nullptr);
}

namespace
{
// The key's function captures nothing, so it leaves what it saw here for the test to read.
void* g_pEnded = nullptr;
int g_iEnds = 0;
} // namespace

TEST(HostThreadKey, TheFunctionRunsWithTheValueWhenAThreadThatSetItEnds)
{
    VnHostThreadKey key = 0;
    ASSERT_TRUE(VnHostCreateThreadKey(key, [](void* p) {
        g_pEnded = p;
        ++g_iEnds;
    }));
    int iValue = 0;
    // The join returns only once the thread has ended and its key function has run, so the plain
    // globals can be read without a lock.
    std::thread([&] { VnHostSetThreadValue(key, &iValue); }).join();
    EXPECT_EQ(g_iEnds, 1);
    EXPECT_EQ(g_pEnded, &iValue);
    std::thread([] {}).join(); // set nothing: not called
    EXPECT_EQ(g_iEnds, 1);
}
