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

namespace
{
// A block drawn at once holds what one call after another would give, for every count around the blocks of
// sixteen and thirty-two (0 to 67) and for long runs, and leaves the state where those calls would.
void CheckFillAgainstCalls()
{
    for (size_t uiCount = 0; uiCount <= 67; ++uiCount) {
        VnCrtSrand(1);
        uint16_t auiBlock[68] = {};
        VnCrtRandFill(auiBlock, uiCount);
        const int iAfterBlock = VnCrtRand();
        VnCrtSrand(1);
        for (size_t i = 0; i < uiCount; ++i) EXPECT_EQ(auiBlock[i], VnCrtRand()) << uiCount << " " << i;
        EXPECT_EQ(iAfterBlock, VnCrtRand()) << uiCount;
    }
    // Many rounds from states with every bit in play, and with the low half at its ends (the low half's carry
    // into the high one).
    for (const uint32_t uiSeed : {0xDEADBEEFu, 0u, 0xFFFFFFFFu, 0x0000FFFFu, 0xFFFF0000u}) {
        std::vector<uint16_t> auiLong(1001);
        VnCrtSrand(uiSeed);
        VnCrtRandFill(auiLong.data(), auiLong.size());
        const int iAfterLong = VnCrtRand();
        VnCrtSrand(uiSeed);
        for (size_t i = 0; i < auiLong.size(); ++i) ASSERT_EQ(auiLong[i], VnCrtRand()) << uiSeed << " " << i;
        EXPECT_EQ(iAfterLong, VnCrtRand()) << uiSeed;
    }
    VnCrtSrand(1);
    uint16_t auiFirst[8] = {};
    VnCrtRandFill(auiFirst, 8);
    const uint16_t kExpected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(auiFirst[i], kExpected[i]);
}
} // namespace

TEST(VnCrtRandom, FillGivesTheSameSequenceAsCalls)
{
    // With the blocks of 32 (AVX2, where the processor has it) and with blocks of 16 only.
    for (const bool bWide : {true, false}) {
        VnCrtRandAllowWideFill(bWide);
        SCOPED_TRACE(bWide ? "wide" : "narrow");
        CheckFillAgainstCalls();
    }
    VnCrtRandAllowWideFill(true);
}
