#include <gtest/gtest.h>

#include <cstdint>

#include "TolvarTool/Siff/TolvarHash.h"

namespace
{
struct HashCase
{
    const char* pcName;
    uint32_t uiExpected;
};

TEST(TolvarHash, GivesTheWorkedValuesAndTheTailLengths)
{
    // The first three are the worked values; the others come from a separate
    // reference computation of lookup2 with the same initial value.
    const HashCase aCases[] = {
        {"abc", 0x83C969CAu},
        {"ABC", 0xE4F873ADu},
        {"", 0x10601BECu},
        {"abcdefghijk", 0x3C40E0CEu},   // 11 bytes: the longest tail
        {"abcdefghijkl", 0xE784C2B3u},  // 12 bytes: one block, then a mix with no tail
        {"abcdefghijklm", 0x1D432FF3u}, // 13 bytes: a block and a one-byte tail
        {"\xE9", 0x7C9E42D5u},          // bytes above 0x7F count as unsigned
        {"POPUP\\TUT01_INFO", 0x4750998Au},
        {"empty.png", 0x4062DC03u},
    };
    for (const HashCase& c : aCases) EXPECT_EQ(TolvarHash(c.pcName), c.uiExpected) << c.pcName;
    EXPECT_EQ(TolvarHash(nullptr), 0x10601BECu);
    EXPECT_EQ(TolvarHashBytes("abcX", 3, TOLVAR_HASH_INITIAL), 0x83C969CAu);
}
} // namespace
