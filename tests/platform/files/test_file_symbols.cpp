// Code-address lookup and frame walks bounded by the thread's stack.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/files/VnPcFileSystemSymbols.h"
#include "tests/support/host/VnTestStackFrames.h"

// A function of this program to look up.
__attribute__((noinline)) int VnSymbolsTestMarker(int i) { return i * 3 + 1; }

namespace
{
TEST(FileSymbols, CodeAddressesNameTheirObjectFile)
{
    VnString file;
    uint32_t uiLine = 99;
    uintptr_t uiDisplacement = 0;
    // A function of this program, past its first byte.
    const void* pCode = reinterpret_cast<const char*>(&VnSymbolsTestMarker) + 1;
    ASSERT_EQ(VnLookupSourceLine(pCode, file, uiLine, &uiDisplacement), 1);
    EXPECT_NE(std::strstr(file.GetCStr(), "vn_platform_tests"), nullptr) << file.GetCStr();
    EXPECT_EQ(uiLine, 0u);
    EXPECT_GE(uiDisplacement, 1u);
    std::unique_ptr<int> heap(new int(0));
    EXPECT_EQ(VnLookupSourceLine(heap.get(), file, uiLine, nullptr), 0);
    EXPECT_EQ(VnLookupSourceLine(nullptr, file, uiLine, nullptr), 0);
    VnSymbolsCleanup();
}

TEST(FileSymbols, FrameWalksStayOnTheThreadsStack)
{
    // Each thread answers for its own stack.
    VnTestOnThisThreadAndAnother([] {
        VnTestStackFrames stack;
        uintptr_t* frames = stack.frames;
        const uintptr_t* heap = stack.heap.get();
        const void* pNext = reinterpret_cast<const void*>(1);
        VnStackNextFrame(&frames[0], &pNext);
        EXPECT_EQ(pNext, &frames[2]);
        VnStackNextFrame(&frames[2], &pNext);
        EXPECT_EQ(pNext, nullptr);
        VnStackNextFrame(heap, &pNext);
        EXPECT_EQ(pNext, nullptr);
        uintptr_t uiReturn = 1;
        VnStackReturnAddress(&frames[0], &uiReturn);
        EXPECT_EQ(uiReturn, 0x1234u);
        VnStackReturnAddress(heap, &uiReturn);
        EXPECT_EQ(uiReturn, 0u);
    });
}
} // namespace
