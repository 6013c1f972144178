/*
 * Checks VnString's block sizes, sharing, null rules and text operations, and the C string helpers
 * next to it. A string is a counted block with a 12-byte header before the text, shared between
 * copies until one of them writes, so many tests compare text addresses and reference counts as
 * well as contents. Constructing from text gives a block of the exact size, while appending rounds
 * it up to a class, and the growth tests depend on how their strings were built. Foreign blocks
 * add an owner that is told when the last holder lets go.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/containers/VnArray.h"
#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{

// The capacity counts the text and its terminator but not the header, so "abc" has capacity 4 in a
// block of 16 bytes.
uint32_t BlockOf(const VnString& s) { return s.GetCapacity() + VnString::HEADER_SIZE; }

// The owner of foreign blocks in a test: counts the releases it receives.
struct CountingForeignOwner : VnString::ForeignOwner
{
    // Count is a plain function that receives only the base pointer, so it casts back to reach
    // this counter. One owner can serve several blocks in turn, with the releases adding up.
    int iReleases = 0;
    CountingForeignOwner() : VnString::ForeignOwner{&Count} {}
    static void Count(VnString::ForeignOwner* pOwner) { ++static_cast<CountingForeignOwner*>(pOwner)->iReleases; }
};

} // namespace

TEST(VnString, ConstructionUsesExactBlocks)
{
    VnString s("abc");
    EXPECT_EQ(s.GetLength(), 3u);
    EXPECT_EQ(s.GetRefCount(), 1u);
    EXPECT_EQ(s.GetCapacity(), 4u);
    EXPECT_EQ(BlockOf(s), 16u);
    EXPECT_STREQ(s.GetCStr(), "abc");

    // The second argument is an upper bound: "abcdef" is cut to four characters plus terminator,
    // while "ab" with a bound of 10 stops at its own end.
    VnString cut("abcdef", 4);
    EXPECT_STREQ(cut.GetCStr(), "abcd");
    EXPECT_EQ(cut.GetCapacity(), 5u);
    VnString shortText("ab", 10);
    EXPECT_STREQ(shortText.GetCStr(), "ab");

    // A null string owns no block: its capacity is 0 and AddRef has nothing to count, yet GetCStr
    // still returns readable empty text.
    VnString null(nullptr);
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.GetLength(), 0u);
    EXPECT_EQ(null.GetCapacity(), 0u);
    EXPECT_EQ(null.IsEmpty(), 1);
    EXPECT_STREQ(null.GetCStr(), "");
    EXPECT_EQ(null.AddRef(), 0u);

    VnString assigned;
    assigned.AssignCStr("hello");
    EXPECT_EQ(assigned.GetCapacity(), 6u);
    // Assigning a null pointer drops the old text and leaves a null string, not an empty one.
    assigned.AssignCStr(nullptr);
    EXPECT_TRUE(assigned.IsNull());
}

TEST(VnString, RoundedBlockSizes)
{
    struct Case
    {
        uint32_t uiNeed;
        uint32_t uiBlock;
    };
    // uiNeed is length + 13 (header and terminator).
    const Case aCases[] = {{13, 32},   {31, 32},   {32, 64},   {63, 64},   {64, 128},  {127, 128},  {128, 256},
                           {255, 256}, {256, 512}, {511, 512}, {512, 512}, {513, 513}, {5000, 5000}};
    // GetBlockSize takes the text length, so the 13 bytes are taken off again. A need equal to a
    // class below 512 moves to the next one (32 gives 64); from 512 upwards the block is exact.
    // Passing true skips the rounding.
    for (const Case& c : aCases) {
        EXPECT_EQ(VnString::GetBlockSize(c.uiNeed - 13, false), c.uiBlock) << "need " << c.uiNeed;
        EXPECT_EQ(VnString::GetBlockSize(c.uiNeed - 13, true), c.uiNeed);
    }

    VnString ten("0123456789");
    // 20 characters + 13 = 33 bytes, which no longer fits the 32-byte class.
    VnString both = VnString::Concat(ten, ten);
    EXPECT_EQ(both.GetLength(), 20u);
    EXPECT_EQ(BlockOf(both), 64u);
    EXPECT_STREQ(both.GetCStr(), "01234567890123456789");
}

TEST(VnString, AppendGrowsThroughTheBlockClasses)
{
    VnString s;
    std::string expected;
    std::vector<uint32_t> blocks;
    for (int i = 0; i < 600; ++i) {
        s.AppendChar(static_cast<char>('a' + i % 26));
        expected.push_back(static_cast<char>('a' + i % 26));
        if (blocks.empty() || blocks.back() != BlockOf(s)) blocks.push_back(BlockOf(s));
        // Strictly greater, because the terminator needs a byte beyond the length.
        ASSERT_GT(s.GetCapacity(), s.GetLength());
    }
    EXPECT_EQ(s.GetCStr(), expected);
    // A block is replaced only once the text and terminator no longer fit.
    ASSERT_GE(blocks.size(), 6u);
    EXPECT_EQ(blocks[0], 32u);
    EXPECT_EQ(blocks[1], 64u);
    EXPECT_EQ(blocks[2], 128u);
    EXPECT_EQ(blocks[3], 256u);
    EXPECT_EQ(blocks[4], 512u);
    // A 512-byte block holds 500 bytes, so 499 characters and a terminator. The 500th character
    // needs 513 bytes, the first size that is not rounded.
    EXPECT_EQ(blocks[5], 500u + 13u); // exact from 512 bytes upwards
}

// An append that leaves the text and its terminator exactly filling the block
// stays in the block; one byte more moves to a larger one.
TEST(VnString, AppendFillsTheBlockToTheLastByteBeforeGrowing)
{
    struct Case
    {
        const char* pcAdd;
        bool bSameBlock;
        uint32_t uiCapacity; // afterwards
    };
    // "0123456789" built by appends sits in a 32-byte block: 20 bytes of text and terminator.
    const Case aCases[] = {
        {"abcdefgh", true, 20u}, // 18 + terminator: 19 of 20 bytes
        {"i", true, 20u},        // 19 + terminator = 20: full to the last byte
        {"j", false, 52u},       // 20 + terminator = 21: the next class, 64 bytes
    };
    // Whole texts take the in-place path of AppendBytes, single characters SetSize's.
    for (const bool bByChar : {false, true}) {
        VnString s;
        // Appending to a null string gives a rounded block: 10 + 13 = 23 bytes become 32, less the
        // header leaves 20. Constructing from the same text would give a capacity of 11 and the
        // cases below would not hold.
        s.AppendCStr("0123456789");
        ASSERT_EQ(s.GetCapacity(), 20u);
        std::string expected = "0123456789";
        for (const Case& c : aCases) {
            // Kept to compare addresses: the text stays where it is only if the block was not
            // replaced.
            const char* pcBefore = s.GetCStr();
            if (bByChar)
                for (const char* pc = c.pcAdd; *pc; ++pc) s.AppendChar(*pc);
            else
                s.AppendCStr(c.pcAdd);
            expected += c.pcAdd;
            EXPECT_EQ(s.GetCStr() == pcBefore, c.bSameBlock) << c.pcAdd << (bByChar ? " by character" : "");
            EXPECT_EQ(s.GetCapacity(), c.uiCapacity) << c.pcAdd << (bByChar ? " by character" : "");
            EXPECT_EQ(s.GetCStr(), expected);
            EXPECT_EQ(s.GetLength(), expected.size());
        }
    }
}

TEST(VnString, CopiesShareUntilWritten)
{
    VnString a("shared text");
    VnString b;
    b = a;
    EXPECT_EQ(a.GetCStr(), b.GetCStr());
    EXPECT_EQ(a.GetRefCount(), 2u);

    // The count is 2, so the write first moves b to a block of its own, of equal capacity, and a
    // is left as sole holder.
    b.MakeUpper();
    EXPECT_STREQ(a.GetCStr(), "shared text");
    EXPECT_STREQ(b.GetCStr(), "SHARED TEXT");
    EXPECT_EQ(a.GetRefCount(), 1u);
    EXPECT_EQ(b.GetRefCount(), 1u);
    EXPECT_EQ(b.GetCapacity(), a.GetCapacity());

    // Every writing operation copies a shared buffer first.
    VnString c(a);
    c.AppendCStr("!");
    EXPECT_STREQ(a.GetCStr(), "shared text");
    EXPECT_STREQ(c.GetCStr(), "shared text!");

    VnString d(a);
    // The copy is made when the pointer is handed out, since the string cannot see writes made
    // through it.
    char* pc = d.GetBuffer(3);
    EXPECT_NE(pc, a.GetCStr());
    pc[0] = 'S';
    EXPECT_STREQ(a.GetCStr(), "shared text");

    VnString e(a);
    // The text has no capitals to change, but the shared buffer is still copied.
    e.MakeLower();
    EXPECT_NE(e.GetCStr(), a.GetCStr());

    VnString f(a);
    f.PadRight(15);
    EXPECT_STREQ(f.GetCStr(), "shared text    ");
    EXPECT_STREQ(a.GetCStr(), "shared text");

    // Self-assignment keeps the buffer and the count.
    VnString& alias = a;
    // Both sides hold the same block with a count of 1; releasing the old text before taking the
    // new would free the text being assigned.
    a = alias;
    EXPECT_EQ(a.GetRefCount(), 1u);
    EXPECT_STREQ(a.GetCStr(), "shared text");
}

TEST(VnString, ShrinkingASharedStringCopiesOnlyWhatFits)
{
    VnString a;
    for (int i = 0; i < 100; ++i) a.AppendChar('x');
    VnString b(a);
    // The private copy is sized for the new length, not the old: 5 + 13 = 18 bytes, so a 32-byte
    // block, although the shared text has 100 characters.
    b.SetSize(5);
    EXPECT_EQ(b.GetLength(), 5u);
    EXPECT_STREQ(b.GetCStr(), "xxxxx");
    EXPECT_EQ(BlockOf(b), 32u);
    EXPECT_EQ(a.GetLength(), 100u);
}

TEST(VnString, AppendingItselfIsSafe)
{
    // Lengths chosen so that each append crosses a block boundary.
    VnString s("0123456789abcdefghi"); // exact block: full
    // The source lies in the block that the append replaces: 19 characters in a capacity of 20
    // become 38. The old text must stay readable until it has been copied.
    s.Append(s);
    EXPECT_STREQ(s.GetCStr(), "0123456789abcdefghi0123456789abcdefghi");

    VnString t;
    for (int i = 0; i < 50; ++i) t.AppendChar('a' + i % 26);
    const std::string before = t.GetCStr();
    // The argument points into the middle of the string's own text. 50 characters need 63 bytes
    // and sit in a 64-byte block; 40 more make 103 bytes and force a new one.
    t.AppendCStr(t.GetCStr() + 10);
    EXPECT_EQ(std::string(t.GetCStr()), before + before.substr(10));

    VnString u("abc");
    VnString shared(u);
    // The argument is a different object with the same buffer, so comparing object addresses alone
    // would not reveal the overlap.
    u.Append(shared);
    u += u;
    EXPECT_STREQ(u.GetCStr(), "abcabcabcabc");
    EXPECT_STREQ(shared.GetCStr(), "abc");
}

TEST(VnString, AppendFamilyAndConcatenation)
{
    VnString s("n=");
    s += 42;
    s += ' ';
    s += 1.5f;
    s += VnString("|");
    // A null pointer appends nothing, which is why the text ends at the bar.
    s += static_cast<const char*>(nullptr);
    EXPECT_STREQ(s.GetCStr(), "n=42 1.500000|");
    s.AppendInt(-7);
    EXPECT_STREQ(s.GetCStr(), "n=42 1.500000|-7");

    VnString big;
    // A float this large prints 39 digits before the point, then the point and six decimals, 46
    // characters in all, so a buffer sized for ordinary values would not hold it.
    big.AppendFloat(3.0e38f);
    EXPECT_EQ(big.GetLength(), std::strlen(big.GetCStr()));
    EXPECT_GT(big.GetLength(), 38u);

    VnString a("ab");
    EXPECT_STREQ((a + "cd").GetCStr(), "abcd");
    EXPECT_STREQ(("xy" + a).GetCStr(), "xyab");
    EXPECT_STREQ((a + a).GetCStr(), "abab");
    EXPECT_STREQ(a.GetCStr(), "ab");
    // Two null strings concatenate to empty text.
    EXPECT_TRUE((VnString() + VnString()).IsEmpty());
}

TEST(VnString, EqualityAndNullRules)
{
    VnString null;
    VnString empty("");
    VnString abc("abc");

    EXPECT_TRUE(abc == "abc");
    EXPECT_FALSE(abc == "abd");
    EXPECT_FALSE(abc == "ABC");
    EXPECT_FALSE(abc == nullptr);
    // A null string equals only the shared empty text itself.
    EXPECT_FALSE(null == "");
    // GetCStr of a null string returns the shared empty text, so this comparison is by address;
    // the literal "" has the same content but another address.
    EXPECT_TRUE(null == null.GetCStr());
    EXPECT_TRUE(null == VnString::GetEmptyText());
    EXPECT_TRUE(empty == "");

    EXPECT_TRUE(null != "");
    // With a null string != is not the opposite of ==: both are true against the shared empty
    // text. Don't replace one operator by the negation of the other.
    EXPECT_TRUE(null != VnString::GetEmptyText());
    EXPECT_FALSE(abc != "abc");
    EXPECT_TRUE(abc != "ab");

    // Unlike the operators on C text, IsEqual compares two strings by content, so null and empty
    // are equal.
    EXPECT_EQ(null.IsEqual(empty), 1);
    EXPECT_EQ(abc.IsEqual(VnString("abc")), 1);
    EXPECT_EQ(abc.IsEqual(VnString("abcd")), 0);
    EXPECT_EQ(abc.IsEqual(null), 0);
    EXPECT_EQ(abc.IsNotEqual(null), 1);
    EXPECT_TRUE(abc == VnString("abc"));
    EXPECT_TRUE(abc != VnString("abd"));
}

TEST(VnString, CompareOrders)
{
    struct Case
    {
        const char* a;
        const char* b;
        // Results are exactly -1, 0 or 1, not just a sign.
        int iCompare;
        int iNoCase;
    };
    // "abc" against "ABD" is 1 by bytes, as 'a' is above 'A', but -1 without case, as c is below
    // d. "Z" against "[" turns from -1 to 1 because letters fold to lower case, and 'z' lies above
    // '['.
    const Case aCases[] = {
        {"", "abc", 0, -1}, // kept: an empty string compares as 0 against anything
        {nullptr, "abc", 0, -1}, {"abc", "", 1, 1},     {"abc", "abc", 0, 0}, {"abc", "abd", -1, -1},
        {"abd", "abc", 1, 1},    {"ab", "abc", -1, -1}, {"abc", "ab", 1, 1},  {"ABC", "abc", -1, 0},
        {"abc", "ABD", 1, -1},   {"\xe9", "a", -1, -1},                     // bytes compare as signed characters
        {"AZ", "az", -1, 0},     {"Z", "[", -1, 1},     {"@", "`", -1, -1}, // the ends of the letters fold
    };
    for (const Case& c : aCases) {
        VnString a(c.a);
        VnString b(c.b);
        EXPECT_EQ(a.Compare(b), c.iCompare) << (c.a ? c.a : "null") << " vs " << c.b;
        EXPECT_EQ(a.CompareNoCase(b), c.iNoCase) << (c.a ? c.a : "null") << " vs " << c.b;
    }
    VnString x("same");
    VnString y(x);
    // x and y share one buffer here, so the comparison also covers identical text addresses.
    EXPECT_EQ(x.Compare(y), 0);
}

TEST(VnString, FindAndTokens)
{
    VnString s("a,b;c");
    EXPECT_EQ(s.Find(','), 1);
    EXPECT_EQ(s.Find(',', 2), -1);
    // The start index is itself searched, and a start outside the text, negative or too large,
    // finds nothing.
    EXPECT_EQ(s.Find('c', 4), 4);
    EXPECT_EQ(s.Find('a', -1), -1);
    EXPECT_EQ(s.Find('a', 99), -1);
    EXPECT_EQ(VnString().Find('a'), -1);

    struct Case
    {
        const char* pcText;
        // When true, each separator ends a token, so neighbouring separators enclose empty ones:
        // "a;;;b" gives a, two empty tokens and b. Even then a separator at the very start or end
        // of ",a,,b," adds none. When false, runs of separators count as one.
        bool bSingle;
        std::vector<std::string> tokens;
    };
    const Case aCases[] = {
        {",a,,b,", false, {"a", "b"}},
        {",a,,b,", true, {"a", "", "b"}},
        {"a", false, {"a"}},
        {"", false, {}},
        {",,,", false, {}},
        {"a b;c", false, {"a", "b", "c"}},
        {"a;;;b", true, {"a", "", "", "b"}},
    };
    const VnString separators(", ;");
    for (const Case& c : aCases) {
        const VnString text(c.pcText);
        // Runs one index past the last token, to check what a missing token returns.
        for (size_t i = 0; i <= c.tokens.size(); ++i) {
            // Starts with other text so that an output left untouched would show.
            VnString token("stale");
            text.GetToken(token, static_cast<int>(i), separators, c.bSingle);
            const std::string expected = i < c.tokens.size() ? c.tokens[i] : std::string();
            EXPECT_EQ(token.GetCStr(), expected) << c.pcText << " token " << i << " single " << c.bSingle;
            // Past the last token there is none (an empty token inside is a string of its own).
            EXPECT_EQ(token.IsNull(), i == c.tokens.size()) << c.pcText << " token " << i << " single " << c.bSingle;
        }
        VnArray<VnString> parts;
        parts.Add(VnString("before"));
        // Split adds to what the array already holds and returns only the number added, so the
        // tokens start at index 1, behind "before".
        EXPECT_EQ(text.Split(parts, separators, c.bSingle), static_cast<int>(c.tokens.size())) << c.pcText;
        ASSERT_EQ(parts.GetSize(), static_cast<int>(c.tokens.size()) + 1);
        for (size_t i = 0; i < c.tokens.size(); ++i) EXPECT_EQ(parts[static_cast<int>(i) + 1].GetCStr(), c.tokens[i]);
    }

    // The output may be the string itself.
    VnString self("x,y");
    // Assigning the output changes the text being searched, so the token has to be taken out
    // before the old text is released.
    self.GetToken(self, 1, VnString(","));
    EXPECT_STREQ(self.GetCStr(), "y");
}

TEST(VnString, SplitCutsLongTokens)
{
    std::string text(70000, 'q');
    text += ",r";
    VnArray<VnString> parts;
    EXPECT_EQ(VnString(text.c_str()).Split(parts, VnString(",")), 2);
    // A token keeps at most 65534 characters; the rest is dropped and does not become a token of
    // its own, as the count of 2 shows.
    EXPECT_EQ(parts[0].GetLength(), 65534u);
    EXPECT_STREQ(parts[1].GetCStr(), "r");
}

TEST(VnString, StripThroughAndPadRight)
{
    VnString path("Data\\Common\\Level.vpc");
    // Removes everything up to and including the match, ignoring case. Text that is absent, or a
    // null search string, leaves the path as it is.
    path.StripThrough(VnString("common\\"));
    EXPECT_STREQ(path.GetCStr(), "Level.vpc");
    path.StripThrough(VnString("absent"));
    EXPECT_STREQ(path.GetCStr(), "Level.vpc");
    path.StripThrough(VnString());
    EXPECT_STREQ(path.GetCStr(), "Level.vpc");
    path.StripThrough(VnString(".VPC"));
    EXPECT_STREQ(path.GetCStr(), "");

    VnString pad("ab");
    pad.PadRight(5);
    EXPECT_STREQ(pad.GetCStr(), "ab   ");
    // The argument is a total width, not a number of spaces to add, and a width below the length
    // never cuts.
    pad.PadRight(3);
    EXPECT_STREQ(pad.GetCStr(), "ab   ");
    VnString nullPad;
    nullPad.PadRight(2);
    EXPECT_STREQ(nullPad.GetCStr(), "  ");
}

TEST(VnString, FormatSizesFromTheRealArguments)
{
    VnString s;
    s.Format("%c%s", 'x', "yz");
    EXPECT_STREQ(s.GetCStr(), "xyz");
    EXPECT_EQ(s.GetLength(), 3u);

    // Conversions that a 32-bit estimate would undersize.
    const std::string longText(3000, 'L');
    // Each 64-bit value and the 3000-character text needs more room than a guess by conversion
    // type would reserve, so the size must come from the arguments themselves. The expected text
    // comes from snprintf with the same arguments.
    s.Format("%lld|%zu|%p|%s|%llx", 1234567890123456789LL, static_cast<size_t>(18446744073709551615ULL),
             static_cast<void*>(&s), longText.c_str(), 0xFEDCBA9876543210ULL);
    char acExpected[4096];
    std::snprintf(acExpected, sizeof(acExpected), "%lld|%zu|%p|%s|%llx", 1234567890123456789LL,
                  static_cast<size_t>(18446744073709551615ULL), static_cast<void*>(&s), longText.c_str(),
                  0xFEDCBA9876543210ULL);
    EXPECT_STREQ(s.GetCStr(), acExpected);
    EXPECT_EQ(s.GetLength(), std::strlen(acExpected));
    EXPECT_GT(s.GetCapacity(), s.GetLength());

    s.Format("%.2f %5d|%-4s|", 2.0 / 3.0, 7, "a");
    EXPECT_STREQ(s.GetCStr(), "0.67     7|a   |");

    // Formatting a string with its own text as argument.
    VnString self("abc");
    // Both arguments point into the buffer that receives the result, so the output must be
    // complete before the old text is replaced.
    self.Format("%s-%s", self.GetCStr(), self.GetCStr());
    EXPECT_STREQ(self.GetCStr(), "abc-abc");

    // Formatting through a shared copy leaves the other copy alone.
    VnString shared(self);
    shared.Format("%d", 5);
    EXPECT_STREQ(self.GetCStr(), "abc-abc");
    EXPECT_STREQ(shared.GetCStr(), "5");
}

TEST(VnString, BoundedCStringFunctions)
{
    char acBuf[4];
    std::memset(acBuf, '#', sizeof(acBuf));
    // Returns the length the whole text would have had, 6, although only three characters and the
    // terminator were written. A result not below the buffer size means the text was cut.
    EXPECT_EQ(VnSnprintf(acBuf, sizeof(acBuf), "%s", "abcdef"), 6);
    EXPECT_STREQ(acBuf, "abc");

    char acCopy[5];
    EXPECT_EQ(VnStrcpy(acCopy, sizeof(acCopy), "abcd"), 1);
    EXPECT_STREQ(acCopy, "abcd");
    // 0 reports a cut, but the destination still holds a terminated prefix.
    EXPECT_EQ(VnStrcpy(acCopy, sizeof(acCopy), "abcdef"), 0);
    EXPECT_STREQ(acCopy, "abcd");
    // A source exactly as long as the buffer leaves no room for its terminator.
    char acExact[6] = "#####";
    // The size passed is 5 in an array of 6: four characters and a terminator fit, and the last
    // byte is outside what the function may write.
    EXPECT_EQ(VnStrcpy(acExact, 5, "vwxyz"), 0);
    EXPECT_STREQ(acExact, "vwxy");
    EXPECT_EQ(acExact[5], '\0');

    EXPECT_EQ(VnStricmp("Hello", "hELLO"), 0);
    EXPECT_LT(VnStricmp("a", "B"), 0);
    EXPECT_EQ(VnStrnicmp("abcX", "ABCy", 3), 0);
    // Case counts here, unlike in VnStrnicmp one line up with the same arguments.
    EXPECT_NE(VnStrncmp("abcX", "ABCy", 3), 0);
    EXPECT_EQ(VnStrncmp("abcX", "abcy", 3), 0);

    EXPECT_EQ(VnIsDigit('0'), 1);
    EXPECT_EQ(VnIsDigit('9'), 1);
    EXPECT_EQ(VnIsDigit('a'), 0);
    // Parsing stops at the first character that is not a digit; with no digit in front, or no text
    // at all, the result is 0.
    EXPECT_EQ(VnParseUInt("1234xyz"), 1234u);
    EXPECT_EQ(VnParseUInt("x12"), 0u);
    EXPECT_EQ(VnParseUInt(nullptr), 0u);
}

TEST(VnString, ReplaceAll)
{
    char acDest[32];
    EXPECT_EQ(VnStrReplaceAll("a.b.c", ".", "::", acDest, sizeof(acDest)), 1);
    EXPECT_STREQ(acDest, "a::b::c");
    // Inserted text is not rescanned.
    EXPECT_EQ(VnStrReplaceAll("aa", "a", "aa", acDest, sizeof(acDest)), 1);
    EXPECT_STREQ(acDest, "aaaa");
    EXPECT_EQ(VnStrReplaceAll("xyz", "q", "r", acDest, sizeof(acDest)), 1);
    EXPECT_STREQ(acDest, "xyz");
    // An empty replacement is allowed and deletes the matches; only an empty search text is
    // refused.
    EXPECT_EQ(VnStrReplaceAll("abab", "ab", "", acDest, sizeof(acDest)), 1);
    EXPECT_STREQ(acDest, "");

    // Too small: the part copied so far stays, terminated.
    char acSmall[6];
    // "a---b" and its terminator fill all 6 bytes, so the second replacement has no room and the
    // result is 0.
    EXPECT_EQ(VnStrReplaceAll("a.b.c", ".", "---", acSmall, sizeof(acSmall)), 0);
    EXPECT_STREQ(acSmall, "a---b");
    char acExact[8];
    // 7 characters and the terminator fill the 8 bytes exactly, which still counts as fitting.
    EXPECT_EQ(VnStrReplaceAll("a.b.c", ".", "--", acExact, sizeof(acExact)), 1);
    EXPECT_STREQ(acExact, "a--b--c");
    // One byte short for the last piece or the last replacement: refused, and
    // nothing is written past the given size.
    const struct
    {
        const char* pcSource;
        size_t uiSize;
        int iResult;
        // Pieces go in whole or not at all: "ab" into 2 bytes leaves "", not "a", and "ab." into 4
        // bytes leaves "ab" without half of the replacement.
        const char* pcText;
    } limits[] = {
        {"a.b", 5, 1, "a--b"}, {"a.b", 4, 0, "a--"}, {"ab.", 5, 1, "ab--"},
        {"ab.", 4, 0, "ab"},   {"ab", 3, 1, "ab"},   {"ab", 2, 0, ""},
    };
    for (const auto& row : limits) {
        char acGuarded[8];
        std::memset(acGuarded, '#', sizeof(acGuarded));
        EXPECT_EQ(VnStrReplaceAll(row.pcSource, ".", "--", acGuarded, row.uiSize), row.iResult) << row.pcSource;
        EXPECT_STREQ(acGuarded, row.pcText) << row.pcSource << " in " << row.uiSize;
        // The array is larger than any size in the table, so the byte just behind the given size
        // exists and must keep its filler.
        EXPECT_EQ(acGuarded[row.uiSize], '#') << row.pcSource << " in " << row.uiSize;
    }

    // An empty search text is refused rather than looping.
    VnTestLogCapture log;
    EXPECT_EQ(VnStrReplaceAll("abc", "", "x", acDest, sizeof(acDest)), 0);
    EXPECT_STREQ(acDest, "");
    EXPECT_EQ(log.GetCount(), 1u);
}

TEST(VnString, FormatStaticBelongsToTheCallingThread)
{
    const char* pcMain = VnFormatStatic("main %d", 1);
    std::string other;
    const char* pcOther = nullptr;
    std::thread t([&] {
        pcOther = VnFormatStatic("other %d", 2);
        // The text is copied inside the thread because its buffer belongs to that thread. After
        // the join pcOther is only compared as an address, never read.
        other = pcOther;
    });
    t.join();
    EXPECT_NE(pcMain, pcOther);
    EXPECT_STREQ(pcMain, "main 1");
    EXPECT_EQ(other, "other 2");

    const std::string longText(1000, 'z');
    const char* pcLong = VnFormatStatic("%s", longText.c_str());
    // Longer results are cut to 511 characters.
    EXPECT_EQ(std::strlen(pcLong), 511u);
}

TEST(VnString, DebugPrintFloatGoesToTheLog)
{
    VnTestLogCapture log;
    VnDebugPrintFloat(1.0f, "lbl");
    VnDebugPrintFloat(-2.0f, nullptr);
    ASSERT_EQ(log.GetCount(), 2u);
    // The number in brackets is the float's bit pattern read as a signed 32-bit integer: 1.0 is
    // 0x3F800000, or 1065353216. For -2.0 the sign bit is set, so it prints negative. A null label
    // drops the bracketed prefix.
    EXPECT_EQ(log.GetLines()[0], "[lbl]Float: 1.000000 [1065353216]");
    EXPECT_EQ(log.GetLines()[1], "Float: -2.000000 [-1073741824]");
}

TEST(VnString, CountsSurviveCopiesOnSeveralThreads)
{
    VnString shared("a name handed between threads");
    const int iThreads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < iThreads; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                // Each round takes two references and gives them back, so the four threads make
                // 160000 of each on one counter. An update lost between threads would leave a
                // final count other than 1, or free the text early.
                VnString copy(shared);
                VnString second = copy;
                ASSERT_EQ(second.GetLength(), shared.GetLength());
            }
        });
    }
    // The threads use shared by reference, so they must all finish before it is read for the last
    // time and destroyed.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(shared.GetRefCount(), 1u);
}

TEST(VnString, ArrayHelpers)
{
    // Raw bytes, so no constructor or destructor runs on its own: ConstructArray must come before
    // any use, and without DestructArray the references would never be returned.
    alignas(VnString) unsigned char acStorage[3 * sizeof(VnString)];
    VnString* p = reinterpret_cast<VnString*>(acStorage);
    VnString::ConstructArray(p, 3);
    EXPECT_TRUE(p[0].IsNull());
    VnString src[3] = {VnString("a"), VnString("b"), VnString()};
    // The count comes first here and in DestructArray, but last in ConstructArray.
    VnString::AssignArray(3, p, src);
    EXPECT_EQ(src[0].GetRefCount(), 2u);
    EXPECT_STREQ(p[1].GetCStr(), "b");
    VnString::DestructArray(3, p);
    EXPECT_EQ(src[0].GetRefCount(), 1u);
}

TEST(VnString, LengthMaintenance)
{
    VnString s;
    char* pc = s.GetBuffer(10);
    std::strcpy(pc, "abc");
    // Writing through the pointer does not touch the stored length, so it has to be recomputed
    // from the terminator before the string is used again.
    s.UpdateLength();
    EXPECT_EQ(s.GetLength(), 3u);
    s.SetLength(2);
    EXPECT_EQ(s.GetLength(), 2u);
    // What follows works from the length set: an append lands at index 2.
    s.AppendCStr("X");
    EXPECT_STREQ(s.GetCStr(), "abX");
    EXPECT_EQ(s.GetLength(), 3u);
    s.SetLength(2);

    // A buffer filled to its capacity with no terminator: the last byte becomes
    // the terminator and the length stops before it.
    VnString full;
    char* pcFull = full.GetBuffer(10);
    const uint32_t uiCapacity = full.GetCapacity();
    ASSERT_GE(uiCapacity, 11u);
    // Overwrites every byte of the capacity, terminator included, so a search for the end has to
    // stop at the capacity.
    std::memset(pcFull, 'z', uiCapacity);
    full.UpdateLength();
    EXPECT_EQ(full.GetLength(), uiCapacity - 1);
    EXPECT_EQ(full.GetCStr(), std::string(uiCapacity - 1, 'z'));

    VnString moved(std::move(s));
    EXPECT_TRUE(s.IsNull()); // NOLINT: moved-from strings are null
    // 2 is the length set just before the block above, carried over by the move.
    EXPECT_EQ(moved.GetLength(), 2u);
    moved.Release();
    EXPECT_TRUE(moved.IsNull());
}

TEST(VnString, NameLeaves)
{
    struct Row
    {
        const char* pcName;
        // The last '|' is dropped, but a dot begins the leaf and stays in it: "Root|arm.L" gives
        // ".L".
        const char* pcNameLeaf;
        // Cuts only after the last '|', so slashes and dots remain.
        const char* pcBarLeaf;
        // Cuts after the last '|', slash or backslash and keeps the extension, so "a/b\c.d" gives
        // "c.d". With all three, a name without separators comes back whole, and one that ends in
        // a bar gives empty text.
        const char* pcPathLeaf;
    };
    const Row rows[] = {
        {"Rig|Spine|Neck", "Neck", "Neck", "Neck"},
        {"a/b\\c.d", ".d", "a/b\\c.d", "c.d"},
        {"Root|arm.L", ".L", "arm.L", "arm.L"},
        {"|Lead", "Lead", "Lead", "Lead"},
        {"Tail|", "", "", ""},
        {"plain", "plain", "plain", "plain"},
        {"", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pcName);
        EXPECT_STREQ(VnGetNameLeaf(row.pcName), row.pcNameLeaf);
        EXPECT_STREQ(VnGetBarLeaf(row.pcName), row.pcBarLeaf);
        EXPECT_STREQ(VnGetPathLeaf(row.pcName), row.pcPathLeaf);
    }
    EXPECT_STREQ(VnGetNameLeaf(nullptr), "");
    EXPECT_STREQ(VnGetBarLeaf(nullptr), "");
    EXPECT_STREQ(VnGetPathLeaf(nullptr), "");
}

// A block in someone else's memory reads as shared: copies count on it, any
// write makes a private heap copy, and the last holder hands it back once.
TEST(VnString, ForeignBlocksAreSharedUntilWrittenAndGoBackToTheirOwnerOnce)
{
    // Owner pointer, header and text with terminator: 8 + 12 + 5 + 1.
    EXPECT_EQ(VnString::GetForeignBlockSize(5), 26u);
    EXPECT_EQ(VnString::GetForeignBlockSize(0), 21u);
    CountingForeignOwner owner;
    // Aligned for the owner pointer at its start, and declared outside the inner scope so that the
    // block and its owner outlive the strings that use them.
    alignas(8) char acBlock[26];
    {
        VnString a;
        a.AssignForeign(acBlock, &owner, "hello world", 5); // the first five characters, terminated
        EXPECT_STREQ(a.GetCStr(), "hello");
        EXPECT_EQ(a.GetLength(), 5u);
        EXPECT_EQ(a.GetRefCount(), 1u);
        EXPECT_TRUE(a.IsForeign());
        // The text follows the 8-byte owner pointer and the 12-byte header.
        EXPECT_EQ(a.GetCStr(), acBlock + 20);

        VnString b = a;
        EXPECT_EQ(a.GetRefCount(), 2u);
        EXPECT_EQ(b.GetCStr(), a.GetCStr());
        // Writing moves b to the heap and gives back its reference; a still holds the block, so
        // the owner hears nothing yet.
        b += "!";
        EXPECT_FALSE(b.IsForeign());
        EXPECT_STREQ(b.GetCStr(), "hello!");
        EXPECT_STREQ(a.GetCStr(), "hello");
        EXPECT_EQ(a.GetRefCount(), 1u);

        // Even a sole holder copies before writing: the block is not its to change.
        VnString c;
        c.ShareUnpublished(a);
        EXPECT_EQ(a.GetRefCount(), 2u);
        a = VnString();
        EXPECT_EQ(owner.iReleases, 0);
        EXPECT_EQ(c.GetRefCount(), 1u);
        // c is the last holder, so its copy on write also returns the block: the release count
        // goes to 1 while the bytes in the block keep the old text.
        c.MakeUpper();
        EXPECT_STREQ(c.GetCStr(), "HELLO");
        EXPECT_FALSE(c.IsForeign());
        EXPECT_EQ(owner.iReleases, 1);
        EXPECT_STREQ(acBlock + 20, "hello");

        VnString d;
        d.AssignForeign(acBlock, &owner, "bye", 3);
        // Shrinking counts as a write too: the terminator goes into a private copy, and the block
        // still reads "bye".
        d.SetSize(2);
        EXPECT_STREQ(d.GetCStr(), "by");
        EXPECT_EQ(owner.iReleases, 2);
        EXPECT_STREQ(acBlock + 20, "bye");
        // Empty foreign text still occupies the block, so d is empty but not null, and the third
        // release comes when d goes out of scope.
        d.AssignForeign(acBlock, &owner, "", 0);
        EXPECT_TRUE(d.IsEmpty());
        EXPECT_FALSE(d.IsNull());
    }
    EXPECT_EQ(owner.iReleases, 3);
}

// The hash is 64-bit FNV-1a over the bytes: the empty string hashes to the offset basis, "a" and
// "foobar" to the published test values, and the length bounds the bytes read, not a terminator.
TEST(VnString, HashIsFnv1aOverTheBytes)
{
    const std::hash<VnString> hash;
    // Braces forbid narrowing, so this does not compile where size_t has fewer than 64 bits.
    EXPECT_EQ(hash(VnString("")), size_t{0xcbf29ce484222325ull});
    EXPECT_EQ(hash(VnString("a")), size_t{0xaf63dc4c8601ec8cull});
    EXPECT_EQ(hash(VnString("foobar")), size_t{0x85944171f73967e8ull});
}
