// Host thread helpers: the processor count is usable, a long name is cut to
// what the kernel keeps, and a wait on a word sleeps until the word changes.
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "host/os/VnHostThread.h"
#include "tests/support/host/VnTestThread.h"

TEST(HostThread, ProcessorCountIsAtLeastOne) { EXPECT_GE(VnHostGetProcessorCount(), 1u); }

TEST(HostThread, LongNamesAreCutToFifteenCharacters)
{
    char acName[32] = {};
    std::thread worker([&] {
        VnHostSetThreadName("W: 0: FileServing");
        pthread_getname_np(pthread_self(), acName, sizeof(acName));
    });
    worker.join();
    EXPECT_STREQ(acName, "W: 0: FileServi");
}

// A waiter sleeps (takes no processor) while the word holds the value it
// waits on, and goes on once the word changed and it was woken. Its limit is
// an hour: a wake that does not reach it fails the test by ctest's timeout.
TEST(HostThread, AWaiterSleepsUntilTheWordChangesAndItIsWoken)
{
    std::atomic<uint32_t> uiWord{0};
    std::atomic<pid_t> waiterId{0};
    uint32_t uiSeen = 0;
    std::thread waiter([&] {
        waiterId.store(gettid());
        while (uiWord.load() == 0) VnHostWaitWhileEqual(uiWord, 0u, 3600u * 1000u);
        uiSeen = uiWord.load();
    });
    while (waiterId.load() == 0) std::this_thread::yield();
    EXPECT_TRUE(VnTestSeesThreadAsleep(waiterId.load()));
    uiWord.store(7);
    VnHostWakeAll(uiWord);
    waiter.join();
    EXPECT_EQ(uiSeen, 7u);
}

// A word that no longer holds the value returns at once (an hour's limit
// again); a wait nobody ends returns at its limit with the word unchanged.
TEST(HostThread, AWaitReturnsAtOnceOnAChangedWordAndAtItsLimitOtherwise)
{
    std::atomic<uint32_t> uiWord{1};
    VnHostWaitWhileEqual(uiWord, 0u, 3600u * 1000u);
    EXPECT_EQ(uiWord.load(), 1u);
    uiWord.store(0);
    VnHostWaitWhileEqual(uiWord, 0u, 2u);
    EXPECT_EQ(uiWord.load(), 0u);
    VnHostWakeAll(uiWord); // nobody waits: nothing happens
    EXPECT_EQ(uiWord.load(), 0u);
}
