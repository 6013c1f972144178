// Our pack writer against the layout page (docs/formats.md, "Pack files"),
// with the bytes typed by hand from its tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/host/VnTestTempFolder.h"
#include "tools/VnPackWriter.h"

namespace
{
uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string NameOf(const std::vector<uint8_t>& b, uint32_t uiIndex)
{
    const uint32_t uiCount = U32At(b, 8);
    const size_t uiNames = 16 + 16 * size_t(uiCount);
    const size_t uiRecord = 16 + 16 * size_t(uiIndex);
    return std::string(reinterpret_cast<const char*>(b.data()) + uiNames + U32At(b, uiRecord), U32At(b, uiRecord + 4));
}

TEST(PackWriter, WritesTheWorkedExampleByteForByte)
{
    const std::vector<uint8_t> expected = {
        'V', 'N',  'P', 'K',                // 0 magic
        1,   0,    0,   0,                  // 4 version 1
        1,   0,    0,   0,                  // 8 one entry
        7,   0,    0,   0,                  // 12 name block of 7 bytes
        0,   0,    0,   0,                  // 16 name at 0 in the block
        7,   0,    0,   0,                  // 20 name length 7
        39,  0,    0,   0,                  // 24 data at offset 39
        3,   0,    0,   0,                  // 28 data size 3
        'A', '\\', 'b', '.', 't', 'x', 't', // 32 the name
        'x', 'y',  'z',                     // 39 the data
    };
    VnPackWriter writer;
    ASSERT_TRUE(writer.AddEntry("A/b.txt", "xyz", 3)); // '/' is written as '\'
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes));
    EXPECT_EQ(bytes, expected);

    VnTestTempFolder folder("vn_packwriter");
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.P("out.pak");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, expected);
}

TEST(PackWriter, SortsByPathFoldedToLowerCase)
{
    VnPackWriter writer;
    // Added out of order; '_' (0x5F) sorts after upper-case letters but before lower-case ones.
    const char* const added[] = {"zeta", "Data\\Ab.txt", "data//a_b.txt", "DATA\\A", "b"};
    for (const char* pc : added) ASSERT_TRUE(writer.AddEntry(pc, pc, uint32_t(std::strlen(pc))));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes));
    ASSERT_EQ(U32At(bytes, 8), 5u);
    const std::vector<std::string> expected = {"b", "DATA\\A", "data\\a_b.txt", "Data\\Ab.txt", "zeta"};
    uint32_t uiNext = 16 + 16 * 5 + U32At(bytes, 12);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(NameOf(bytes, i), expected[i]);
        const size_t uiRecord = 16 + 16 * size_t(i);
        EXPECT_EQ(U32At(bytes, uiRecord + 8), uiNext); // data right after the names, in table order
        uiNext += U32At(bytes, uiRecord + 12);
    }
    EXPECT_EQ(uiNext, bytes.size());
}

TEST(PackWriter, RefusesPathsThatCannotBeLookedUp)
{
    VnPackWriter writer;
    EXPECT_FALSE(writer.AddEntry("", "x", 1));
    EXPECT_FALSE(writer.AddEntry(nullptr, "x", 1));
    EXPECT_FALSE(writer.AddEntry(std::string(512, 'a').c_str(), "x", 1));
    EXPECT_TRUE(writer.AddEntry(std::string(511, 'a').c_str(), "x", 1));
    EXPECT_TRUE(writer.AddEntry("empty", nullptr, 0));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Build(bytes));
    EXPECT_TRUE(writer.AddEntry("EMPTY", "y", 1)); // equal ignoring case: the pack cannot be built
    EXPECT_FALSE(writer.Build(bytes));
    EXPECT_FALSE(writer.WriteFile("/tmp/vn_never_written.pak"));
}
} // namespace
