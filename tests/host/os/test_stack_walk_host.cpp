// Code-address lookup and frame walks bounded by the calling thread's stack.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/os/VnHostStackWalk.h"
#include "tests/support/host/VnTestStackFrames.h"

// Kept out of line so that it has real code in the test binary, whose address the lookup can name.
__attribute__((noinline)) int VnHostStackWalkTestMarker(int i) { return i * 5 + 2; }

TEST(HostStackWalk, CodeAddressesNameTheirObjectFile)
{
    std::string file;
    uintptr_t uiDisplacement = 0;
    // One byte past the start, still inside the function, so the displacement must come out as at
    // least 1.
    const void* pCode = reinterpret_cast<const char*>(&VnHostStackWalkTestMarker) + 1;
    ASSERT_TRUE(VnHostLookupCodeAddress(pCode, file, uiDisplacement));
    EXPECT_NE(file.find("vn_host_os_tests"), std::string::npos) << file;
    EXPECT_GE(uiDisplacement, 1u);
    std::unique_ptr<int> heap(new int(0));
    EXPECT_FALSE(VnHostLookupCodeAddress(heap.get(), file, uiDisplacement));
    EXPECT_FALSE(VnHostLookupCodeAddress(nullptr, file, uiDisplacement));
}

TEST(HostStackWalk, FramesOffTheThreadsStackEndTheWalk)
{
    // The bounds belong to the calling thread, so the same checks run on two threads with
    // different stacks.
    VnTestOnThisThreadAndAnother([] {
        VnTestStackFrames stack;
        uintptr_t* frames = stack.frames;
        const uintptr_t* heap = stack.heap.get();
        EXPECT_EQ(VnHostStackNextFrame(&frames[0]), &frames[2]);
        // The walk ends at frames[2], yet that frame's own return address, 0x5678, can still be
        // read below.
        EXPECT_EQ(VnHostStackNextFrame(&frames[2]), nullptr);
        EXPECT_EQ(VnHostStackNextFrame(heap), nullptr);
        EXPECT_EQ(VnHostStackReturnAddress(&frames[0]), 0x1234u);
        EXPECT_EQ(VnHostStackReturnAddress(&frames[2]), 0x5678u);
        EXPECT_EQ(VnHostStackReturnAddress(heap), 0u);
    });
}
