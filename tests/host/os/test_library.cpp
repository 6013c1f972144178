// Host dynamic libraries: a real shared object opens and answers its symbols;
// a file that is not a library is refused with a reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/os/VnHostLibrary.h"

TEST(HostLibrary, OpensASharedObjectAndFindsItsSymbols)
{
    VnHostLibraryHandle h = VnHostLoadLibrary("libm.so.6");
    ASSERT_NE(h, nullptr) << VnHostLibraryError();
    EXPECT_NE(VnHostFindSymbol(h, "cos"), nullptr);
    EXPECT_EQ(VnHostFindSymbol(h, "VnNoSuchExport"), nullptr);
    VnHostFreeLibrary(h);
}

TEST(HostLibrary, RefusesAFileThatIsNotALibrary)
{
    const std::string path = testing::TempDir() + "not_a_library.VPL";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("plain text, no ELF header", f);
    std::fclose(f);
    EXPECT_EQ(VnHostLoadLibrary(path.c_str()), nullptr);
    EXPECT_STRNE(VnHostLibraryError(), "");
    EXPECT_EQ(VnHostLoadLibrary(""), nullptr);
    std::remove(path.c_str());
}
