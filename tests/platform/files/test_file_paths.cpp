// Path helpers: joining, canonical form, relative paths, comparison and the
// confinement of names from outside input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log/VnLog.h"
#include "platform/files/VnPcFileSystem.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// Runs the path helpers on literal strings and compares both the return value and the text left in
// a caller's buffer of VN_PATH_BUFFER_SIZE. Canonical form is driven by a table of Canon rows, one
// test run per row, while the other helpers are checked inside plain tests. No file or folder is
// touched, so the expectations concern text alone. The failure contracts differ: canonicalising
// keeps the input text, whereas the two joins empty the output.
struct Canon
{
    const char* in;
    bool ok;
    const char* out;
};

// A path of exactly the longest length a path buffer holds (511 characters).
const std::string kLongestPath = std::string(507, 'a') + "\\b.x";

class PathCanonicalise : public ::testing::TestWithParam<Canon>
{};

TEST_P(PathCanonicalise, GivesTheCanonicalFormOrFails)
{
    const Canon& c = GetParam();
    char ac[VN_PATH_BUFFER_SIZE];
    // Stops the test before the unchecked strcpy could overrun ac; the longest row, 511 characters
    // plus its terminator, just fits.
    ASSERT_LT(std::strlen(c.in), sizeof(ac));
    std::strcpy(ac, c.in);
    // Rewrites ac in place, so c.in stays intact for the comparison after a failure.
    EXPECT_EQ(VnPathCanonicalise(ac), c.ok);
    EXPECT_STREQ(ac, c.ok ? c.out : c.in); // a failure leaves the text as it was
}

// A leading ".." survives in a relative path, but one that climbs past a named start fails: in
// "a\..\..\x" the first ".." uses up "a" and the second has nothing left. A folder result keeps
// its trailing separator, as "a\b\.." gives "a\".
INSTANTIATE_TEST_SUITE_P(Table, PathCanonicalise,
                         ::testing::Values(Canon{"data\\.\\a\\..\\b.txt", true, "data\\b.txt"},
                                           Canon{"..\\x", true, "..\\x"}, Canon{"..\\..\\x/y", true, "..\\..\\x\\y"},
                                           Canon{"c:\\..\\x", false, ""}, Canon{"a\\..\\..\\x", false, ""},
                                           Canon{"a/b/./c/", true, "a\\b\\c\\"}, Canon{"a\\b\\..", true, "a\\"},
                                           Canon{"x\\c:\\d\\..\\e", true, "c:\\e"},   // a later drive is the root
                                           Canon{"/tmp/data/../x", true, "\\tmp\\x"}, // a leading separator roots
                                           Canon{"/..", false, ""}, Canon{"", true, ""},
                                           Canon{kLongestPath.c_str(), true, kLongestPath.c_str()}));

TEST(PathHelpers, JoinPutsExactlyOneSeparatorBetween)
{
    struct Case
    {
        const char* base;
        const char* tail;
        const char* out;
    };
    // An existing separator keeps its kind, a backslash is added where neither side has one, and
    // an empty base gets none.
    const Case cases[] = {
        {"a\\", "\\b", "a\\b"}, {"a", "b", "a\\b"}, {"", "b", "b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
    };
    char ac[VN_PATH_BUFFER_SIZE];
    for (const Case& c : cases) {
        EXPECT_TRUE(VnPathJoin(c.base, c.tail, ac));
        EXPECT_STREQ(ac, c.out) << c.base << " + " << c.tail;
    }
    const std::string a(300, 'a'), b(211, 'b');
    EXPECT_FALSE(VnPathJoin(a.c_str(), b.c_str(), ac)); // 300 + 211 + 1 > 511
    EXPECT_STREQ(ac, "");
    // Skipping one 'b' leaves 300 + 210 + 1 = 511, exactly the limit.
    EXPECT_TRUE(VnPathJoin(a.c_str(), b.c_str() + 1, ac));
    // The limit counts both lengths and one separator even when a doubled separator would be dropped.
    const std::string base = std::string(299, 'a') + "\\", tail = "\\" + std::string(210, 'b');
    EXPECT_FALSE(VnPathJoin(base.c_str(), tail.c_str(), ac)); // 300 + 211 + 1 > 511
    EXPECT_TRUE(VnPathJoin(base.c_str(), tail.c_str() + 1, ac));
    // The base already ends in a separator, so none is added: 300 + 210 = 510, although 511 was
    // counted.
    EXPECT_EQ(std::strlen(ac), 510u);
}

TEST(PathHelpers, FileAndFolderPartsAndComparison)
{
    char ac[VN_PATH_BUFFER_SIZE];
    std::strcpy(ac, "levels\\act/x.vpc");
    // Cuts after the last separator of either kind and keeps it; with no separator the whole text
    // is the file name.
    VnPathRemoveFileName(ac);
    EXPECT_STREQ(ac, "levels\\act/");
    std::strcpy(ac, "x.vpc");
    VnPathRemoveFileName(ac);
    EXPECT_STREQ(ac, "");
    std::strcpy(ac, "levels\\act/x.vpc");
    VnPathRemoveFolder(ac);
    EXPECT_STREQ(ac, "x.vpc");

    EXPECT_EQ(VnPathCompare("Data\\WorkSpace", "data/workspace"), 0);
    EXPECT_EQ(VnPathCompare("abc", "ab"), 1);
    EXPECT_EQ(VnPathCompare("ab", "abc"), -1);
    // Case is folded before subtracting: 'd' - 'c' is 1, where the raw 'd' - 'C' would be 33.
    EXPECT_EQ(VnPathCompare("abd", "ABC"), 'd' - 'c');
}

TEST(PathHelpers, RelativeAndAbsolutePaths)
{
    char ac[VN_PATH_BUFFER_SIZE];
    bool bMade = false;
    // The first path names a file, so the walk starts in its folder: one step up from levels, then
    // down into tex.
    ASSERT_TRUE(VnPathMakeRelative("c:\\proj\\levels\\a.vvp", "c:\\proj\\tex\\t.tga", ac, bMade));
    EXPECT_TRUE(bMade);
    EXPECT_STREQ(ac, "..\\tex\\t.tga");
    ASSERT_TRUE(VnPathMakeRelative("c:\\proj\\levels\\a.vvp", "C:/PROJ/levels/sub/b.vvw", ac, bMade));
    EXPECT_TRUE(bMade);
    EXPECT_STREQ(ac, "sub\\b.vvw");
    // Different drives share no root. The call still succeeds and hands back the target, so a
    // caller must read bMade to know whether the result is relative.
    ASSERT_TRUE(VnPathMakeRelative("c:\\proj\\levels\\a.vvp", "d:\\proj\\tex\\t.tga", ac, bMade));
    EXPECT_FALSE(bMade);
    EXPECT_STREQ(ac, "d:\\proj\\tex\\t.tga");

    ASSERT_TRUE(VnPathMakeAbsolute("c:\\proj\\levels\\a.vvp", "..\\tex\\t.tga", ac));
    EXPECT_STREQ(ac, "c:\\proj\\tex\\t.tga");
    // The base folder is the drive root, so there is nothing to climb out of.
    EXPECT_FALSE(VnPathMakeAbsolute("c:\\a.vvp", "..\\..\\x", ac));
}

TEST(PathHelpers, NamesFromOutsideInputStayInTheirFolder)
{
    VnTestLogCapture log;
    char ac[VN_PATH_BUFFER_SIZE];
    const std::string longest(255, 'n'), tooLong(256, 'n');
    const char* const bad[] = {"",    ".",    "..",        "../x",    "a\\b",         "a/b",
                               "c:x", "/etc", "tab\there", "del\x7F", tooLong.c_str()};
    for (const char* pc : bad) {
        EXPECT_FALSE(VnPathJoinConfined("Saves", pc, ac)) << pc;
        EXPECT_STREQ(ac, "");
    }
    // Counted before the accepted names below, so the total covers just the refusals, one log
    // entry per bad name.
    EXPECT_EQ(log.GetCount(), sizeof(bad) / sizeof(bad[0]));
    // Dots within a name are allowed; ".." is refused as a whole name.
    EXPECT_TRUE(VnPathJoinConfined("Saves", "Hero..Name_Profile.xml", ac));
    EXPECT_STREQ(ac, "Saves\\Hero..Name_Profile.xml");
    // A name may have 255 characters, the longest a folder entry may have.
    EXPECT_TRUE(VnPathJoinConfined("Saves", longest.c_str(), ac));
    EXPECT_EQ(std::string(ac), "Saves\\" + longest);

    EXPECT_TRUE(VnPathIsInside("\\data\\root", "\\DATA\\Root\\x\\y"));
    EXPECT_TRUE(VnPathIsInside("\\data\\root\\", "\\data\\root\\x"));
    // A folder is not inside itself, and a shared prefix must end at a separator, which rules out
    // "rootless" below.
    EXPECT_FALSE(VnPathIsInside("\\data\\root", "\\data\\root"));
    EXPECT_FALSE(VnPathIsInside("\\data\\root", "\\data\\rootless\\x"));
    EXPECT_FALSE(VnPathIsInside("\\data\\root", "\\etc\\passwd"));
    // An empty folder accepts relative paths that neither climb out nor start at a root.
    EXPECT_TRUE(VnPathIsInside("", "Saves\\a.sav"));
    EXPECT_FALSE(VnPathIsInside("", "..\\a.sav"));
    EXPECT_FALSE(VnPathIsInside("", "\\etc\\passwd"));
}
} // namespace
