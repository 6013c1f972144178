// The single-instance lock: a second holder is told the lock is taken, the
// lock comes free on release, and names that could leave the lock folder are refused.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "host/os/VnHostInstanceLock.h"

TEST(HostInstanceLock, SecondHolderIsRefusedUntilRelease)
{
    const std::string name = "VN_TEST_LOCK_" + std::to_string(getpid());
    VnHostInstanceLock first, second;
    ASSERT_EQ(first.Acquire(name.c_str()), VnHostInstanceLock::VN_LOCK_ACQUIRED);
    EXPECT_EQ(second.Acquire(name.c_str()), VnHostInstanceLock::VN_LOCK_ALREADY_HELD);
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_EQ(second.Acquire(name.c_str()), VnHostInstanceLock::VN_LOCK_ACQUIRED);
}

TEST(HostInstanceLock, NamesThatCouldLeaveTheFolderAreRefused)
{
    for (const char* pcName : {"", "..", "../CORVANE", "a/b", "x y"}) {
        VnHostInstanceLock lock;
        EXPECT_EQ(lock.Acquire(pcName), VnHostInstanceLock::VN_LOCK_FAILED) << pcName;
    }
}
