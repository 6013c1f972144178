#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/maths/VnCrtRandom.h"

// The first values of the original platform's runtime generator from state 1.
TEST(VnCrtRandom, SeedOneGivesTheRuntimesSequence)
{
    VnCrtSrand(1);
    const int kExpected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int v : kExpected) EXPECT_EQ(VnCrtRand(), v);
}

TEST(VnCrtRandom, StateIsPerThreadAndStartsAtOne)
{
    VnCrtSrand(12345);
    VnCrtRand();
    int iFirst = -1;
    std::thread t([&iFirst] { iFirst = VnCrtRand(); });
    t.join();
    EXPECT_EQ(iFirst, 41);
    // Seed 0: the state becomes 2531011, whose bits 16 to 30 are 38.
    VnCrtSrand(0);
    EXPECT_EQ(VnCrtRand(), 38);
}

TEST(VnCrtRandom, ValuesStayWithinTheRange)
{
    VnCrtSrand(0xFFFFFFFFu);
    for (int i = 0; i < 100000; ++i) {
        const int v = VnCrtRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, VN_CRT_RAND_MAX);
    }
}
