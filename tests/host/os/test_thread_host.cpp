// Host thread helpers: the processor count is usable and a long name is cut to
// what the kernel keeps.
#include <pthread.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "host/os/VnHostThread.h"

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
