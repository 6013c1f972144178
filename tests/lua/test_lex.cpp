// Lexer of the script dialect: tokens, say text, and lexical errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_parse_util.h"

using namespace vnluatest;

namespace
{

// Scans text into readable tokens: names as N:x, strings as S:x, numbers as #:x, others by their
// token text. After "::" the rest of the line is read as the say text, shown as SAY:x.
std::vector<std::string> Scan(lua_State* L, const std::string& text, std::string* err)
{
    // Declared outside the protected call and filled by reference, so the tokens read before a
    // lexical error are still there when the error ends the scan.
    std::vector<std::string> out;
    int status = ProtectedWithInput(L, text, [&](lua_State* L, ZIO* z, Mbuffer* buff) {
        LexState ls;
        ls.buff = buff;
        // No parser runs here. The lexer reaches through the function state for its string table,
        // so a zeroed state with just h filled in is enough for scanning.
        FuncState fs{};
        fs.h = luaH_new(L, 0, 0);
        // Nothing refers to the new table until it is on the stack, so it is pushed before
        // luaS_new, the next call that creates a collectable object.
        sethvalue2s(L, L->top, fs.h); // keeps the scanned strings alive
        incr_top(L);
        // Lua shows a chunk name that begins with '=' without that sign and otherwise unchanged,
        // which is why the expected errors begin with "lex:".
        luaX_setinput(L, &ls, z, luaS_new(L, "=lex"));
        // Set after luaX_setinput, because Lua's setup of the lexer clears this field; the first
        // name or string scanned needs the table behind it.
        ls.fs = &fs;
        // The end token stops the loop without being recorded, so a trailing comment or line break
        // adds no entry to the result.
        for (luaX_next(&ls); ls.t.token != TK_EOS; luaX_next(&ls)) {
            switch (ls.t.token) {
            case TK_NAME:
                out.push_back("N:" + Str(ls.t.seminfo.ts));
                break;
            case TK_STRING:
                out.push_back("S:" + Str(ls.t.seminfo.ts));
                break;
            case TK_NUMBER: {
                char b[64];
                // Fourteen significant digits in the g format drop trailing zeros and a bare
                // point, so "7." is shown as #:7 and "2.5E-1" as #:0.25.
                snprintf(b, sizeof b, "#:%.14g", ls.t.seminfo.r);
                out.push_back(b);
                break;
            }
            case TK_SAY:
                // The token marks just the "::". The text has to be read before the next
                // luaX_next, or the words of the line would be scanned as ordinary tokens.
                luaX_readsaytext(&ls);
                out.push_back("SAY:" + Str(ls.t.seminfo.ts));
                break;
            default:
                out.push_back(luaX_token2str(&ls, ls.t.token));
            }
        }
    });
    // On success err is left untouched, so a caller passes an empty string and takes any text in
    // it as a failure.
    if (status != 0 && err) *err = TopText(L);
    return out;
}

// The source is a C string and so ends at its first zero byte, while the expected tokens are
// std::string and can hold one, as the case with the \000 escape does.
struct ScanCase
{
    const char* text;
    std::vector<std::string> tokens;
};

class LexTokens : public ::testing::TestWithParam<ScanCase>
{};

TEST_P(LexTokens, ScansAsExpected)
{
    State s;
    std::string err;
    EXPECT_EQ(Scan(s.L, GetParam().text, &err), GetParam().tokens) << GetParam().text;
    // Checked separately because a scan that fails partway still returns the tokens it had read.
    EXPECT_EQ(err, "");
}

// In "a ::: b" the first two colons start the say text and the third belongs to it, giving ": b".
// A decimal escape takes at most three digits, so \0009 is a zero byte followed by the character
// 9. A long string ends just at a bracket with the same number of equals signs, so "]]" and "]=]"
// remain inside [==[ ... ]==].
INSTANTIATE_TEST_SUITE_P(
    Cases, LexTokens,
    ::testing::Values(ScanCase{"a:b()", {"N:a", ":", "N:b", "(", ")"}}, ScanCase{"a::b", {"N:a", "SAY:b"}},
                      ScanCase{"a ::: b\nc", {"N:a", "SAY:: b", "N:c"}},
                      ScanCase{"global handler globals", {"global", "handler", "N:globals"}},
                      ScanCase{"and or not nil true false", {"and", "or", "not", "nil", "true", "false"}},
                      ScanCase{"== ~= <= >= < > = ~ .. ... .",
                               {"==", "~=", "<=", ">=", "<", ">", "=", "~", "..", "...", "."}},
                      ScanCase{"3 0x1F 1e3 .5 2.5E-1 7.", {"#:3", "#:31", "#:1000", "#:0.5", "#:0.25", "#:7"}},
                      ScanCase{"1e+2 2E+1 5e-1 3E2", {"#:100", "#:20", "#:0.5", "#:300"}},
                      ScanCase{R"('\255\0009')", {std::string("S:\xFF") + '\0' + "9"}},
                      ScanCase{R"("a\tb\065\\\"" 'x"y')", {"S:a\tbA\\\"", "S:x\"y"}},
                      ScanCase{"\"line\\\nnext\"", {"S:line\nnext"}},
                      ScanCase{"[[\nfirst]] [==[a]]b]=]c]==]", {"S:first", "S:a]]b]=]c"}},
                      ScanCase{"x -- comment\n--[[ long\ncomment ]] y --[==[ ]] ]==] z", {"N:x", "N:y", "N:z"}},
                      ScanCase{"a[b] [ [c", {"N:a", "[", "N:b", "]", "[", "[", "N:c"}},
                      ScanCase{"a\r\nb\n\rc", {"N:a", "N:b", "N:c"}}));

// A text and what the lexer makes of it: the say line's text, or the error message.
struct TextCase
{
    const char* text;
    const char* expected;
};

class LexSayText : public ::testing::TestWithParam<TextCase>
{};

TEST_P(LexSayText, TrimsBlanksAndTakesTheLineRaw)
{
    State s;
    std::string err;
    std::vector<std::string> toks = Scan(s.L, GetParam().text, &err);
    ASSERT_EQ(err, "");
    // This must stop the test on failure, because the next line reads index 1; index 0 is the
    // speaker's name, bob.
    ASSERT_GE(toks.size(), 2u);
    EXPECT_EQ(toks[1], std::string("SAY:") + GetParam().expected);
}

// Inside say text, comment marks, quotes and backslashes have no meaning: \\n in the C++ source
// stays a backslash and an n. Spaces, tabs and the \r before \n are trimmed at the ends, but the
// byte A0 is kept.
INSTANTIATE_TEST_SUITE_P(Cases, LexSayText,
                         ::testing::Values(TextCase{"bob::   Hello there   \nx", "Hello there"},
                                           TextCase{"bob::\t \n", ""},
                                           TextCase{"bob:: x -- y \"q\" \\n", "x -- y \"q\" \\n"},
                                           TextCase{"bob:: at the end", "at the end"},
                                           TextCase{"bob:: \xE9t\xE9 \r\n", "\xE9t\xE9"},
                                           TextCase{"bob::\xA0x\xA0", "\xA0x\xA0"}));

TEST(Lex, SayTextEndsAtLineEndAndCountsTheLine)
{
    State s;
    std::string err;
    // Both \n and \r\n end the text, and the next line is scanned as ordinary tokens again, so b
    // and c come out as names.
    EXPECT_EQ(Scan(s.L, "a:: one\nb:: two\r\nc", &err),
              (std::vector<std::string>{"N:a", "SAY:one", "N:b", "SAY:two", "N:c"}));
}

class LexErrors : public ::testing::TestWithParam<TextCase>
{};

TEST_P(LexErrors, ReportChunkLineAndToken)
{
    State s;
    std::string err;
    // The token list is dropped, since these cases are judged by the message alone.
    Scan(s.L, GetParam().text, &err);
    EXPECT_EQ(err, GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, LexErrors,
                         ::testing::Values(TextCase{"x 3.x", "lex:1: malformed number near '3.x'"},
                                           TextCase{"\n\"abc\ndef\"", "lex:2: unfinished string near '\"abc'"},
                                           TextCase{"'abc", "lex:1: unfinished string near '<eof>'"},
                                           TextCase{"'\\300'", "lex:1: escape sequence too large near '''"},
                                           TextCase{"'\\256'", "lex:1: escape sequence too large near '''"},
                                           TextCase{"[==x", "lex:1: invalid long string delimiter near '[=='"},
                                           TextCase{"[[a\n[[b]]", "lex:2: nesting of [[...]] is deprecated near '['"},
                                           TextCase{"[[abc\n\n", "lex:3: unfinished long string near '<eof>'"},
                                           TextCase{"--[[abc\n", "lex:2: unfinished long comment near '<eof>'"}));

} // namespace
