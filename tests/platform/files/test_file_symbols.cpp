// Code-address lookup and frame walks bounded by the thread's stack.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "platform/files/VnPcFileSystemSymbols.h"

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
    auto Check = [] {
        std::unique_ptr<uintptr_t> heap(new uintptr_t(0));
        // Two frame records on this stack: the first links to the second, whose
        // link leaves the stack.
        alignas(16) uintptr_t frames[4];
        frames[0] = reinterpret_cast<uintptr_t>(&frames[2]);
        frames[1] = 0x1234;
        frames[2] = reinterpret_cast<uintptr_t>(heap.get());
        frames[3] = 0x5678;
        const void* pNext = reinterpret_cast<const void*>(1);
        VnStackNextFrame(&frames[0], &pNext);
        EXPECT_EQ(pNext, &frames[2]);
        VnStackNextFrame(&frames[2], &pNext);
        EXPECT_EQ(pNext, nullptr);
        VnStackNextFrame(heap.get(), &pNext);
        EXPECT_EQ(pNext, nullptr);
        uintptr_t uiReturn = 1;
        VnStackReturnAddress(&frames[0], &uiReturn);
        EXPECT_EQ(uiReturn, 0x1234u);
        VnStackReturnAddress(heap.get(), &uiReturn);
        EXPECT_EQ(uiReturn, 0u);
    };
    Check();
    std::thread other(Check); // each thread answers for its own stack
    other.join();
}
} // namespace
