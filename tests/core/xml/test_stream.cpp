/*
 * Checks the in-memory string stream, the null stream, the text stream that translates line breaks
 * on top of another stream, and number formatting and parsing that ignore the process locale. The
 * text stream's read tests wrap a string stream filled by MakeInner and compare the folded text,
 * often with the count of inner bytes taken for it. The write tests keep a raw pointer to the
 * inner stream and look at its bytes while the wrapper, which owns it, is still alive.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>
#include <vector>

#include "core/xml/VnCLocale.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnTextStream.h"
#include "tests/core/xml/test_stream_bytes.h"

namespace
{

// The caller owns the result and normally hands it to a VnTextStream, which deletes it. Writing
// leaves the position at the end, so without the seek back to 0 a reader would find no data.
VnStringStream* MakeInner(const std::string& bytes)
{
    auto* pInner = new VnStringStream("inner.txt");
    pInner->WriteExact(bytes.size(), bytes.data());
    pInner->Seek(0);
    return pInner;
}

// Counts its destruction, to show that a text stream deletes its inner stream.
class CountingStream : public VnStringStream
{
public:
    // The counter must outlive the stream, because the destructor writes through this pointer.
    explicit CountingStream(int* piDeleted) : m_piDeleted(piDeleted) {}
    ~CountingStream() override { ++*m_piDeleted; }

private:
    int* m_piDeleted;
};

} // namespace

TEST(StringStream, WritesReadsSeeksAndSteps)
{
    VnStringStream stream("memory");
    EXPECT_TRUE(stream.GetName() == "memory");
    EXPECT_EQ(stream.WriteExact(5, "hello"), 1);
    // Printf answers the number of characters, here 5 for " 42 x", while WriteExact answers 1 for
    // success.
    EXPECT_EQ(stream.Printf(" %d %s", 42, "x"), 5);
    EXPECT_EQ(Bytes(stream), "hello 42 x");
    EXPECT_EQ(stream.GetSize(), 10);

    ASSERT_EQ(stream.Seek(1), 1);
    EXPECT_EQ(stream.WriteExact(2, "EL"), 1); // overwrites in place
    EXPECT_EQ(Bytes(stream), "hELlo 42 x");
    EXPECT_EQ(stream.Seek(10), 1); // the end itself
    EXPECT_EQ(stream.GetChar(), -1);
    EXPECT_EQ(stream.Seek(11), 0);
    EXPECT_EQ(stream.Seek(-1), 0);

    // Of the ten bytes only " x" is left from position 8, so a request for 8 gives 2.
    stream.Seek(8);
    char ac[8] = {};
    size_t uiRead = 0;
    EXPECT_EQ(stream.Read(8, ac, &uiRead), 1); // fewer bytes at the end is success
    EXPECT_EQ(uiRead, 2u);
    // Unlike Read, ReadExact fails when it cannot give the full count.
    EXPECT_EQ(stream.ReadExact(1, ac), 0);
    EXPECT_EQ(stream.GetChar(), -1);
    // The failed GetChar did not move the position, so one step back from 10 lands on the 'x' at
    // 9.
    EXPECT_EQ(stream.StepBack(), 1);
    EXPECT_EQ(stream.GetChar(), 'x');
}

TEST(StringStream, GrowsPastTheStringSizeClassesAndKeepsZeroBytes)
{
    VnStringStream stream;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        stream.Printf("%d,", i);
        expected += std::to_string(i) + ",";
    }
    EXPECT_EQ(Bytes(stream), expected);

    // Writing the stream's own text back into it survives the growth.
    VnStringStream self;
    self.WriteExact(4, "abcd");
    // Each pass doubles the text, from 4 bytes to 4 << 12 = 16384. The source is the stream's own
    // buffer, so growth must not lose the old bytes before they are copied.
    for (int i = 0; i < 12; ++i) self.WriteExact(self.GetText().GetLength(), self.GetCStr());
    EXPECT_EQ(self.GetSize(), 4 << 12);
    EXPECT_EQ(Bytes(self).substr(0, 8), "abcdabcd");

    VnStringStream zero;
    // The zero byte counts like any other: the length comes from the formatting, not from a search
    // for a terminator.
    EXPECT_EQ(zero.Printf("%c%c%c", 'A', 0, 'B'), 3);
    EXPECT_EQ(Bytes(zero), std::string("A\0B", 3));
}

TEST(StringStream, OwnTextWithZeroBytesWrittenBackSurvivesTheGrowth)
{
    VnStringStream self;
    // The explicit length 5 keeps the bytes after the zero; eight doublings then make 1280. A
    // length taken up to the first zero would write back only "ab".
    const std::string seed("ab\0cd", 5);
    self.WriteExact(seed.size(), seed.data());
    std::string expected = seed;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(self.WriteExact(self.GetText().GetLength(), self.GetCStr()), 1);
        expected += expected;
    }
    EXPECT_EQ(Bytes(self), expected);
}

TEST(StringStream, ReadsInPlaceOnlyBytesItHoldsAndMovesPastThem)
{
    VnStringStream stream("memory");
    stream.WriteExact(10, "0123456789");
    struct Case
    {
        int64_t iFrom;
        size_t uiCount;
        int iOffset; // of the bytes given in the text; -1: none given
        int64_t iThen;
    };
    // A request that runs past the end gives null and leaves the position alone: 7 bytes from 4
    // would need 11 of the 10 held. Zero bytes at the end still succeed, with a pointer to the
    // end.
    const Case aCases[] = {
        {0, 10, 0, 10}, {4, 6, 4, 10}, {4, 7, -1, 4}, {10, 0, 10, 10}, {0, 11, -1, 0}, {9, 2, -1, 9},
    };
    for (const Case& c : aCases) {
        ASSERT_EQ(stream.Seek(c.iFrom), 1);
        const char* pcBytes = stream.ReadInPlace(c.uiCount);
        if (c.iOffset < 0) {
            EXPECT_EQ(pcBytes, nullptr) << c.iFrom << "+" << c.uiCount;
        } else {
            // Comparing addresses, not contents, shows that the bytes are lent from the stream's
            // own text and not copied.
            EXPECT_EQ(pcBytes, stream.GetCStr() + c.iOffset) << c.iFrom << "+" << c.uiCount;
        }
        EXPECT_EQ(stream.Tell(), c.iThen) << c.iFrom << "+" << c.uiCount;
    }
    // A stream that does not hold its bytes gives none in place.
    VnTextStream text(MakeInner("A\r\nB"), VN_LINE_END_CRLF);
    EXPECT_EQ(text.ReadInPlace(3), nullptr);
    std::string out(3, '?');
    size_t uiConsumed = 0;
    EXPECT_EQ(text.Read(3, out.data(), &uiConsumed), 1); // nothing was taken
    EXPECT_EQ(out, "A\nB");
    EXPECT_EQ(uiConsumed, 4u);
}

TEST(NullStream, SwallowsEverything)
{
    VnNullStream stream;
    // Starts at 7 to show that the failed write sets the count to 0.
    size_t uiCount = 7;
    EXPECT_EQ(stream.Write(3, "abc", &uiCount), 0);
    EXPECT_EQ(uiCount, 0u);
    EXPECT_EQ(stream.Printf("%s", "report"), 0);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_TRUE(stream.GetName().IsEmpty());
}

// uiCount counts characters after translation, uiConsumed the inner bytes taken for them, so the
// two differ wherever a pair is folded.
struct TextReadCase
{
    std::string input;
    size_t uiCount;
    std::string expected;
    size_t uiConsumed;
};

// Shows the case's input with its line breaks spelled out, in place of the raw bytes.
void PrintTo(const TextReadCase& c, std::ostream* os)
{
    // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the same
    // namespace as TextReadCase.
    for (char ch : c.input) *os << (ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : std::string(1, ch));
}

class TextStreamRead : public testing::TestWithParam<TextReadCase>
{};

TEST_P(TextStreamRead, TranslatesLineBreaks)
{
    const TextReadCase& c = GetParam();
    VnTextStream text(MakeInner(c.input), VN_LINE_END_CRLF);
    std::string out(c.uiCount, '?');
    size_t uiConsumed = 0;
    EXPECT_EQ(text.Read(c.uiCount, out.data(), &uiConsumed), 1);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(uiConsumed, c.uiConsumed);
}

// Only two different break characters fold into one. In the last case the count of 2 is already
// met at the CR, yet the LF behind it is taken too, giving 3 bytes consumed.
INSTANTIATE_TEST_SUITE_P(Cases, TextStreamRead,
                         testing::Values(TextReadCase{"A\r\nB", 3, "A\nB", 4}, TextReadCase{"A\n\rB", 3, "A\nB", 4},
                                         // The second CR is stepped back and read as its own break.
                                         TextReadCase{"A\r\rB", 3, "A\n\n", 3}, TextReadCase{"A\n\nB", 3, "A\n\n", 3},
                                         // A break that ends the data completes the read.
                                         TextReadCase{"AB\r", 3, "AB\n", 3}, TextReadCase{"A\r\n", 2, "A\n", 3}));

TEST(TextStream, LongReadsFoldPairsAcrossPieces)
{
    // Line breaks of every kind, many straddling the stream's internal pieces.
    std::string input;
    // A fixed seed gives the same input on every run. The top byte modulo 6 picks CR for 0, LF for
    // 1 and a letter from 'c' to 'f' for the rest.
    uint32_t uiSeed = 7;
    for (int i = 0; i < 12000; ++i) {
        uiSeed = uiSeed * 1664525u + 1013904223u;
        const uint32_t r = (uiSeed >> 24) % 6;
        input += r == 0 ? '\r' : r == 1 ? '\n' : static_cast<char>('a' + r);
    }
    // The folding, one character at a time: the output and the bytes taken for it.
    std::string model;
    // Entry n - 1 holds how many input bytes the first n output characters used up.
    std::vector<size_t> consumedAfter;
    for (size_t i = 0; i < input.size();) {
        const char c = input[i++];
        const bool bBreak = c == '\r' || c == '\n';
        model += bBreak ? '\n' : c;
        if (bBreak && i < input.size() && (input[i] == '\r' || input[i] == '\n') && input[i] != c) ++i;
        consumedAfter.push_back(i);
    }
    // The sizes sit on and around 4096, plus one longer read. None may exceed the model's length,
    // or consumedAfter would be indexed past its end.
    for (size_t uiCount : {size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(9000)}) {
        VnTextStream text(MakeInner(input), VN_LINE_END_CRLF);
        std::string out(uiCount, '?');
        size_t uiConsumed = 0;
        EXPECT_EQ(text.Read(uiCount, out.data(), &uiConsumed), 1) << uiCount;
        EXPECT_EQ(uiConsumed, consumedAfter[uiCount - 1]) << uiCount;
        // Reads on from where Read stopped: if the second half of a pair had been left behind, it
        // would show up here as an extra line break.
        for (int c; (c = text.GetChar()) >= 0;) out += static_cast<char>(c);
        EXPECT_EQ(out, model) << uiCount;
    }
    // Asking for more than there is reads everything and fails.
    VnTextStream text(MakeInner(input), VN_LINE_END_CRLF);
    // Folding makes the output shorter than the input, so a request for input.size() characters
    // must run out of data.
    std::string out(input.size(), ' ');
    size_t uiConsumed = 0;
    EXPECT_EQ(text.Read(out.size(), out.data(), &uiConsumed), 0);
    EXPECT_EQ(uiConsumed, input.size());
    EXPECT_EQ(out.substr(0, model.size()), model);
}

TEST(TextStream, ReadPastTheEndFails)
{
    VnTextStream text(MakeInner("AB"), VN_LINE_END_CRLF);
    char ac[3];
    size_t uiConsumed = 0;
    EXPECT_EQ(text.Read(3, ac, &uiConsumed), 0);
    // A failed read still reports the 2 bytes it took.
    EXPECT_EQ(uiConsumed, 2u);
}

TEST(TextStream, WritesTheLineEndOfItsMode)
{
    const struct
    {
        int iMode;
        std::string expected;
    } cases[] = {
        {VN_LINE_END_CRLF, std::string("A\r\nB")},
        {VN_LINE_END_LF, std::string("A\nB")},
        {VN_LINE_END_CR, std::string("A\rB")},
        {VN_LINE_END_ZERO, std::string("A\0B", 3)},
    };
    for (const auto& c : cases) {
        auto* pInner = new VnStringStream();
        VnTextStream text(pInner, c.iMode);
        size_t uiWritten = 0;
        EXPECT_EQ(text.Write(3, "A\nB", &uiWritten), 1);
        // The count is of bytes that reached the inner stream: 4 for CRLF, 3 for the other modes.
        EXPECT_EQ(uiWritten, c.expected.size()) << c.iMode;
        EXPECT_EQ(Bytes(*pInner), c.expected) << c.iMode;
    }
}

TEST(TextStream, LongWritesAreTranslatedWhole)
{
    auto* pInner = new VnStringStream();
    VnTextStream text(pInner, VN_LINE_END_CRLF);
    std::string input, expected;
    for (int i = 0; i < 1000; ++i) {
        input += "line\n";
        expected += "line\r\n";
    }
    size_t uiWritten = 0;
    EXPECT_EQ(text.Write(input.size(), input.data(), &uiWritten), 1);
    EXPECT_EQ(uiWritten, expected.size());
    EXPECT_EQ(Bytes(*pInner), expected);
}

// Translated bytes are gathered in pieces of 512: a line break whose two bytes
// would land on either side of a piece's end goes whole into the next piece.
TEST(TextStream, ALineBreakAtTheEndOfAPieceIsWrittenWhole)
{
    // After 510 letters the break fills bytes 510 and 511, the last two of a piece. After 511 the
    // CR alone would fit and the LF would start the next piece.
    for (size_t uiBefore : {509u, 510u, 511u, 512u, 1021u, 1022u}) {
        auto* pInner = new VnStringStream();
        VnTextStream text(pInner, VN_LINE_END_CRLF);
        const std::string input = std::string(uiBefore, 'a') + "\nb";
        size_t uiWritten = 0;
        EXPECT_EQ(text.Write(input.size(), input.data(), &uiWritten), 1) << uiBefore;
        EXPECT_EQ(uiWritten, uiBefore + 3) << uiBefore;
        EXPECT_EQ(Bytes(*pInner), std::string(uiBefore, 'a') + "\r\nb") << uiBefore;
    }
}

TEST(TextStream, PrintfIsNotTranslated)
{
    auto* pInner = new VnStringStream();
    VnTextStream text(pInner, VN_LINE_END_CRLF);
    // Both breaks stay a single LF even in CRLF mode, so text that needs translating has to go
    // through Write.
    text.Printf("a\n%s\n", "b");
    EXPECT_EQ(Bytes(*pInner), "a\nb\n");
}

TEST(TextStream, GetCharFoldsPairsAndEndsCleanly)
{
    VnTextStream text(MakeInner("A\r\nB\n\rC\r"), VN_LINE_END_CRLF);
    std::string out;
    // c is an int so that the end, -1, stays distinct from character values. The final CR has no
    // partner and still counts as a break.
    for (int c; (c = text.GetChar()) >= 0;) out += static_cast<char>(c);
    EXPECT_EQ(out, "A\nB\nC\n");
    EXPECT_EQ(text.GetChar(), -1);
}

TEST(TextStream, TakesTheInnerNameAndDeletesTheInnerStream)
{
    int iDeleted = 0;
    {
        auto* pInner = new CountingStream(&iDeleted);
        VnTextStream text(pInner, VN_LINE_END_LF);
        EXPECT_EQ(text.Tell(), 0);
        // Even a seek to the current position is refused.
        EXPECT_EQ(text.Seek(0), 0);
    }
    EXPECT_EQ(iDeleted, 1);

    VnTextStream named(MakeInner("x"), VN_LINE_END_LF);
    EXPECT_TRUE(named.GetName() == "inner.txt");
}

TEST(CLocale, NumbersIgnoreTheProcessLocale)
{
    const char* pcOld = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that pcOld points to.
    const std::string old = pcOld ? pcOld : "C";
    const char* apcCommaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
    bool bSwitched = false;
    for (const char* pc : apcCommaLocales) {
        if (std::setlocale(LC_NUMERIC, pc)) {
            bSwitched = true;
            break;
        }
    }
    VnStringStream stream;
    stream.Printf("%f", 1.5);
    float f = 0.0f;
    const int iParsed = VnParseFloatC("2.25 rest", f, nullptr);
    // Restored before the checks and the skip, so the changed locale cannot reach later tests.
    std::setlocale(LC_NUMERIC, old.c_str());

    EXPECT_EQ(Bytes(stream), "1.500000");
    EXPECT_EQ(iParsed, 1);
    EXPECT_EQ(f, 2.25f);
    if (!bSwitched) GTEST_SKIP() << "no decimal-comma locale installed; checked in the C locale only";
}

TEST(CLocale, FormattingMayReadTheTargetsOwnText)
{
    // Long enough to take the path that formats straight into a new block.
    VnString text(std::string(400, 'x').c_str());
    // The target's text is also an argument, so the old block must live until formatting is done:
    // 400 characters and one 'y' make 401.
    EXPECT_EQ(VnFormatCArgs(text, "%s%s", text.GetCStr(), "y"), 401);
    std::string expected(400, 'x');
    expected += 'y';
    EXPECT_EQ(std::string(text.GetCStr()), expected);
}
