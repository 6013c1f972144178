// Address-space reservations: a region advised for large pages reads as zero
// until written and keeps what is written on both sides of a 2 MB boundary;
// discarded pages read as zero again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "host/os/VnHostVirtualMemory.h"

TEST(HostVirtualMemory, ARegionAdvisedForLargePagesReadsZeroAndKeepsWhatIsWritten)
{
    constexpr size_t kSize = size_t(8) << 20;
    auto* pRegion = static_cast<uint8_t*>(VnHostReserveMemory(kSize));
    ASSERT_NE(pRegion, nullptr);
    VnHostAdviseLargePages(pRegion, kSize);
    VnHostAdviseLargePages(nullptr, kSize); // nothing to advise: no effect
    // The first 2 MB boundary inside the region, and the bytes on each side of it.
    const uintptr_t uiBoundary = (reinterpret_cast<uintptr_t>(pRegion) + (size_t(2) << 20)) & ~((size_t(2) << 20) - 1);
    uint8_t* pAt = reinterpret_cast<uint8_t*>(uiBoundary);
    EXPECT_EQ(pAt[-1], 0);
    EXPECT_EQ(pAt[0], 0);
    std::memset(pAt - 4096, 0xA5, 8192);
    EXPECT_EQ(pAt[-4096], 0xA5);
    EXPECT_EQ(pAt[4095], 0xA5);
    EXPECT_EQ(pAt[4096], 0);
    EXPECT_EQ(pRegion[kSize - 1], 0);
    VnHostDiscardMemory(pAt - 4096, 8192);
    EXPECT_EQ(pAt[-4096], 0);
    EXPECT_EQ(pAt[4095], 0);
    VnHostReleaseMemory(pRegion, kSize);
}
