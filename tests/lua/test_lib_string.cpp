// String library: positions, the pattern matcher with its limits, gsub and
// gmatch, and the formatter's integer conversions and bounds.
#include <string>

#include "test_lib_util.h"

namespace
{

using vnlibtest::Case;

// Exercises the string library through one-line Lua scripts whose results are compared as text,
// with values joined by commas and errors shown as 'error: ' plus the message. The order runs from
// slicing and simple conversions through find and match, then gsub and gmatch, which build on the
// same patterns, to format. Fixed expectations sit in tables passed to ExpectResults; scripts with
// generated patterns or large strings go through R. Beside ordinary results the tests pin the
// limits: capture count, matcher depth and work, stack space, and format width and precision.
// Backslashes are doubled in the C++ text where Lua itself is to see an escape.
class StringLib : public vnlibtest::LibTest
{};

TEST_F(StringLib, BasicOperations)
{
    // Positions count from 1, negative ones from the end, and ranges are clipped: sub('hello',
    // -100, 100) is the whole string, sub('hello', 4, 2) is empty. byte of an empty range returns
    // no values at all, hence select('#') giving 0. Numbers become text first, so 12.5 has length
    // 4 and 1e15 turns into '1E+15'. An embedded zero byte counts like any other, so 'a\0b' has
    // length 3.
    const Case cases[] = {
        {"return string.byte('A'), select('#', string.byte('')), string.byte('abc', -1)", "65,0,99"},
        {"return string.byte('abc', 1, -1)", "97,98,99"},
        {"return string.byte('abc', 0, 10)", "97,98,99"},
        {"return select('#', string.byte('abc', 3, 2))", "0"},
        {"return string.sub('hello', 2, -2), string.sub('hello', -3), string.sub('hello', 0), string.sub('hello', 4, "
         "2)",
         "ell,llo,hello,"},
        {"return string.sub('hello', -100, 100), string.sub('hello', 6)", "hello,"},
        {"return string.sub('hello', 3, 3), string.sub('hello', -1, -1), string.sub('hello', 5, 5), ('hello'):sub(1, "
         "1)",
         "l,o,o,h"},
        {"return string.rep('ab', 0), string.rep('ab', -1), string.rep('ab', 3), string.rep('', 5)", ",,ababab,"},
        {"return string.char(72, 105), string.char(), string.len(string.char(0, 255))", "Hi,,2"},
        {"return string.upper('aBc1'), string.lower('AbC1'), string.reverse('abc'), string.reverse('')",
         "ABC1,abc1,cba,"},
        {"return string.len('a\\0b'), ('xyz'):len(), ('x'):rep(3)", "3,3,xxx"},
        {"return string.gfind == string.gmatch", "true"},
        {"return ('%d'):format(7), #string.format('%5s', 'a')", "7,5"},
        {"return string.len(12.5), string.upper(1e15)", "4,1E+15"},
    };
    ExpectResults(cases);
}

TEST_F(StringLib, ArgumentErrors)
{
    // Errors name the position of the bad argument, so char(65, -1) blames #2. In a method call
    // the string itself is not counted, which makes the missing count of ('x'):rep() argument #1
    // instead of #2. A function written in C, such as string.len, has no Lua code to dump.
    const Case cases[] = {
        {"return string.char(256)", "error: t:1: bad argument #1 to 'char' (invalid value)"},
        {"return string.char(65, -1)", "error: t:1: bad argument #2 to 'char' (invalid value)"},
        {"return string.dump(string.len)", "error: t:1: unable to dump given function"},
        {"return string.sub('x')", "error: t:1: bad argument #2 to 'sub' (number expected, got no value)"},
        {"return string.rep('x', 2^40)", "error: t:1: resulting string too large"},
        {"return ('x'):rep()", "error: t:1: bad argument #1 to 'rep' (number expected, got no value)"},
    };
    ExpectResults(cases);
}

TEST_F(StringLib, ByteSliceTooLongForTheStack)
{
    // 7999 values fit beside the chunk's own slots; far more do not.
    EXPECT_EQ(R("local s = string.rep('a', 7000) return select('#', string.byte(s, 1, -1))"), "7000");
    // Each byte comes back as a separate value, so the limit is the Lua stack and not the string's
    // length. 9000 values must end in an error and not be written past the stack.
    EXPECT_EQ(R("local s = string.rep('a', 9000) return string.byte(s, 1, -1)"),
              "error: t:1: stack overflow (string slice too long)");
}

TEST_F(StringLib, DumpGivesALoadableChunk)
{
    // A small C function lets scripts load dumped bytes. It passes the length explicitly because a
    // binary chunk may contain zero bytes. On success luaL_loadbuffer leaves the function on top
    // of the stack as the one result; on failure it leaves the message there, which lua_error
    // raises.
    lua_pushcfunction(L, [](lua_State* L) {
        size_t l;
        const char* s = luaL_checklstring(L, 1, &l);
        if (luaL_loadbuffer(L, s, l, "=dumped") != 0) return lua_error(L);
        return 1;
    });
    lua_setglobal(L, "loadbytes");
    // Byte 27, the escape character, opens a precompiled chunk and tells it apart from source
    // text. Calling the reloaded function with 21 gives 42, so the code survived the round trip.
    EXPECT_EQ(R("local s = string.dump(function(a) return a * 2 end) return s:byte(1) == 27, loadbytes(s)(21)"),
              "true,42");
}

TEST_F(StringLib, FindAndMatch)
{
    // A call that is not last in a return list keeps just its first value, so find(..., -1),
    // find(..., -2) gives 'nil,2,2'. A start past the end is clipped to one behind the last byte:
    // in 'abc' start 10 becomes 4, and the empty match there ends at 3. Special characters are
    // literal where they have no role: '$' before the end, a second '^', ']' right after '[', and
    // '-' last in a set. '()' captures a position, so '()ll()' in 'hello' adds 3 and 5.
    const Case cases[] = {
        {"return string.find('abc', '', 10)", "4,3"},
        {"return string.find('abc', '', -10)", "1,0"},
        {"return string.find('xa.cabc', 'a.c', 1, true)", "2,4"},
        {"return string.find('xabc', 'a.c', 1, true)", "nil"},
        {"return string.find('a+b', '+', 1, true), string.find('a+b', 'a+b')", "2,nil"},
        {"return string.find('hello world', 'o w')", "5,7"},
        {"return string.find('hello', 'l+')", "3,4"},
        {"return string.find('hello', '(l)(l)')", "3,4,l,l"},
        {"return string.find('hello', '()ll()')", "3,4,3,5"},
        {"return string.match('key = value', '(%w+)%s*=%s*(%w+)')", "key,value"},
        {"return string.match('hello', '.-'), string.match('hello', '.-$')", ",hello"},
        {"return string.match('  trim  ', '^%s*(.-)%s*$')", "trim"},
        {"return string.match('x = [[a[b]c]]', '%b[]')", "[[a[b]c]]"},
        {"return string.match('f(a(b)c) g', '%b()')", "(a(b)c)"},
        {"return string.match('THE (quick) fox', '%f[%a]%a+'), string.find('THE (quick) fox', '%f[%l]%a+')",
         "THE,6,10"},
        {"return string.match('hello', '^ell'), string.match('hello', '^hel'), string.match('a$b', 'a$b')",
         "nil,hel,a$b"},
        {"return string.match('hello hello', '(h%a+) %1'), string.match('ab ba', '(a)(b) %2%1')", "hello,a,b"},
        {"return string.match('2024-01-31', '(%d+)-(%d+)-(%d+)')", "2024,01,31"},
        {"return string.match('a\\0b', 'a%zb') == 'a\\0b', string.find('a\\0b', '\\0', 1, true)", "true,2,2"},
        {"return string.match('[x]', '[]]'), string.match('a-z', '[a%-]+'), string.match('abc123', '[^%a]+')",
         "],a-,123"},
        {"return string.match('abc', '[b-]'), string.match('x^', '[%^x]+'), string.match('^a', '^^a')", "b,x^,^a"},
        {"return string.match('caab', 'a?b'), string.match('cb', 'ca?b'), string.match('aaa', 'a-a')", "ab,cb,a"},
        {"return string.match('hello', '()')", "1"},
        {"return string.find('abc', 'b', -1), string.find('abc', 'b', -2)", "nil,2,2"},
        {"return string.match(123456, '3(4)5')", "4"},
        {"return string.match('%', '%%'), string.match('a.b', '%.'), string.match('A1_', '%W')", "%,.,_"},
        {"return string.match('\\t x', '%s+'), string.match('Ab', '%u%l'), string.match('0xfF', '%x+$')", "\t ,Ab,fF"},
        {"return string.match('ABC', '%L+'), string.match('.,!', '%p+'), string.match('\\1\\2a', '%c+')",
         "ABC,.,!,\1\2"},
        {"return string.match('a1b', '%Ab'), string.match('a1', '%D%d'), string.match('a b', '%S%s%S')", "1b,a1,a b"},
    };
    ExpectResults(cases);
}

TEST_F(StringLib, MalformedPatternsAreErrors)
{
    // Subjects are picked so that the matcher gets as far as the faulty item: '(a%1)' needs a
    // first 'a' before it reaches the reference to a capture that is still open. In '[%]' the
    // bracket is escaped and the set never closes; a zero byte inside a set also ends it, although
    // a ']' follows. '%0' is invalid in a pattern yet valid in a gsub replacement. There '%1'
    // stands for the whole match if the pattern has no captures, so '%2' is the first bad index.
    const Case cases[] = {
        {"return string.find('a', '%')", "error: t:1: malformed pattern (ends with '%')"},
        {"return string.find('a', '[a')", "error: t:1: malformed pattern (missing ']')"},
        {"return string.find('a', '[a%')", "error: t:1: malformed pattern (missing ']')"},
        {"return string.find('a', '[%]')", "error: t:1: malformed pattern (missing ']')"},
        {"return string.find('a', '[^')", "error: t:1: malformed pattern (missing ']')"},
        {"return string.find('a', 'a[\\0]')", "error: t:1: malformed pattern (missing ']')"},
        {"return string.find('a', '%b')", "error: t:1: unbalanced pattern"},
        {"return string.find('a', '%ba')", "error: t:1: unbalanced pattern"},
        {"return string.find('a', '%f')", "error: t:1: missing '[' after '%f' in pattern"},
        {"return string.find('a', '%fa')", "error: t:1: missing '[' after '%f' in pattern"},
        {"return string.match('a', 'a)')", "error: t:1: invalid pattern capture"},
        {"return string.find('a', '%1')", "error: t:1: invalid capture index"},
        {"return string.find('aa', '(a%1)')", "error: t:1: invalid capture index"},
        {"return string.find('a', '%0')", "error: t:1: invalid capture index"},
        {"return string.find('a', '(a')", "error: t:1: unfinished capture"},
        {"return string.match('a', '(()')", "error: t:1: unfinished capture"},
        {"return string.gsub('a', '(a', '%1')", "error: t:1: unfinished capture"},
        {"return string.gsub('abc', '%w', '%2')", "error: t:1: invalid capture index"},
        {"return string.gsub('abc', '(%w)', '%2')", "error: t:1: invalid capture index"},
    };
    ExpectResults(cases);
}

TEST_F(StringLib, CaptureLimitIs32)
{
    std::string p32, p33;
    for (int i = 0; i < 32; i++) p32 += "(a)";
    p33 = p32 + "(a)";
    // With 33 letters the longer pattern would match in full, so its failure can come from the
    // capture limit alone.
    const std::string s33(33, 'a');
    // A match with captures returns just the captures, so the 32 groups give 32 values although
    // one letter is left over.
    EXPECT_EQ(R("return select('#', string.match('" + s33 + "', '" + p32 + "'))"), "32");
    EXPECT_EQ(R("return string.match('" + s33 + "', '" + p33 + "')"), "error: t:1: too many captures");
}

// The same message stops two kinds of excess: recursion that goes too deep and backtracking that
// takes too much work. The accepted scripts in between guard the other side, so that tightening
// either bound does not refuse normal patterns. Among them is a failing scan over 200000 * 6 =
// 1200000 bytes.
TEST_F(StringLib, DeepOrSlowPatternsAreRefusedNotCrashed)
{
    // Nesting of optional items grows the matcher's recursion: bounded, an error.
    EXPECT_EQ(R("local p = string.rep('a?', 100000) return string.find(string.rep('a', 100000), p)"),
              "error: t:1: pattern too complex");
    // Twenty nested empty captures stay within both the capture and the depth limit. find returns
    // start and end before them, so 2 + 20 = 22 values.
    EXPECT_EQ(R("local p = string.rep('(', 20) .. string.rep(')', 20) return select('#', string.find('x', p))"), "22");
    // 150 optional items still match.
    EXPECT_EQ(R("local p = string.rep('a?', 150) return string.find(string.rep('a', 150), p)"), "1,150");
    // A long scan that fails at every position is ordinary work, not refused.
    EXPECT_EQ(R("local s = string.rep('abcde ', 200000) return string.find(s, '%a+%d'), #s"), "nil,1200000");
    // Exponential backtracking ends with an error instead of running for hours.
    EXPECT_EQ(R("local s = string.rep('a', 40) return string.find(s, string.rep('a-', 30) .. 'b')"),
              "error: t:1: pattern too complex");
}

TEST_F(StringLib, GsubReplacements)
{
    // An empty match is replaced, then one byte is copied and the scan moves on, so it cannot
    // stall. For 'b*' in 'abc': empty before 'a' gives '-' and 'a' is copied, 'b' gives '-', empty
    // before 'c' gives '-' and 'c' is copied, and the end gives '-', in all '-a--c-' with 4
    // matches. A function or table that yields nil or false keeps the original text, but the match
    // still counts, as in '$a $b' with 2. A '^' allows one replacement at most.
    const Case cases[] = {
        {"return string.gsub('hello world', 'o', '0')", "hell0 w0rld,2"},
        {"return string.gsub('ab', '', '-')", "-a-b-,3"},
        {"return string.gsub('hello world', 'o', '0', 1)", "hell0 world,1"},
        {"return string.gsub('hello', 'l', 'L', 0)", "hello,0"},
        {"return string.gsub('abc', '^.', 'X')", "Xbc,1"},
        {"return string.gsub('abc', '^', '>')", ">abc,1"},
        {"return string.gsub('hello world', '(%w+)', '<%1>')", "<hello> <world>,2"},
        {"return string.gsub('hello', '', '%0')", "hello,6"},
        {"return string.gsub('abc', '%w', '%0%0')", "aabbcc,3"},
        {"return string.gsub('a.b', '%.', '%%')", "a%b,1"},
        {"return string.gsub('a b', '(%w) (%w)', '%2 %1')", "b a,1"},
        {"return string.gsub('x', 'x', 5)", "5,1"},
        {"return string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7})", "Ann is 7,2"},
        {"return string.gsub('$a $b', '%$(%w+)', {a = false})", "$a $b,2"},
        {"return string.gsub('abc', '%w', function(c) return c:upper() .. '.' end)", "A.B.C.,3"},
        {"return string.gsub('abc', '%w', function(c) if c == 'b' then return nil end return 1 end)", "1b1,3"},
        {"return string.gsub('a=1, b=2', '(%w+)=(%w+)', function(k, v) return v .. '=' .. k end)", "1=a, 2=b,2"},
        {"return string.gsub('abc', '()', function(p) return p end)", "1a2b3c4,4"},
        {"return string.gsub('', '', 'x')", "x,1"},
        {"return string.gsub('abc', 'b*', '-')", "-a--c-,4"},
        // a position capture, the whole match as %1 without captures, and a capture index past them
        {"return string.gsub('abc', '()b', '%1'), string.gsub('abc', 'b', '[%1]')", "a2c,a[b]c,1"},
        {"return string.gsub('abc', '(b)', '%2')", "error: t:1: invalid capture index"},
    };
    ExpectResults(cases);
}

TEST_F(StringLib, GsubBadReplacements)
{
    // The first two scripts fail on the type of the argument itself, where true and a missing
    // value get the same message. The other two pass an accepted type and fail once a match
    // produces a value that is neither text nor a number; only nil and false mean 'keep the
    // match'.
    const Case cases[] = {
        {"return string.gsub('x', 'x', true)",
         "error: t:1: bad argument #3 to 'gsub' (string/function/table expected)"},
        {"return string.gsub('x', 'x')", "error: t:1: bad argument #3 to 'gsub' (string/function/table expected)"},
        {"return string.gsub('x', 'x', function() return {} end)", "error: t:1: invalid replacement value (a table)"},
        {"return string.gsub('x', 'x', {x = true})", "error: t:1: invalid replacement value (a boolean)"},
    };
    ExpectResults(cases);
}

// How many of the 256 bytes each class takes (the C locale's classes), and
// its complement the rest.
TEST_F(StringLib, PatternClassesOverEveryByte)
{
    // The counts are those of the C locale. Control characters, for instance, are bytes 0 to 31
    // and 127, so 33, and 'w' is 52 letters plus 10 digits, without the underscore. Bytes above
    // 127 belong to none of these classes.
    const struct
    {
        char cl;
        int count;
    } classes[] = {{'a', 52}, {'c', 33}, {'d', 10}, {'l', 26}, {'p', 32},
                   {'s', 6},  {'u', 26}, {'w', 62}, {'x', 22}, {'z', 1}};
    for (const auto& c : classes) {
        for (bool upper : {false, true}) {
            // An upper-case class letter selects the complement, so the same table row serves
            // both: 'a' expects 52 bytes and 'A' 256 - 52 = 204. The sum is computed as int, hence
            // the cast back to char.
            const char cl = upper ? static_cast<char>(c.cl - 'a' + 'A') : c.cl;
            // The script tries all 256 one-byte strings against the class twice, once as a single
            // item and once with '+'. On one byte both forms must agree, so n and m share one
            // expected number, and a difference points at the handling of repetition and not at
            // the class.
            const std::string code = std::string("local n, m = 0, 0 for b = 0, 255 do local s = string.char(b) ") +
                                     "if s:find('^%" + cl + "$') then n = n + 1 end " + "if s:find('^%" + cl +
                                     "+$') then m = m + 1 end end return n, m";
            const int n = upper ? 256 - c.count : c.count;
            EXPECT_EQ(R(code), std::to_string(n) + "," + std::to_string(n)) << cl;
        }
    }
    // The trailing underscore is not in '%w', so nothing matches up to the end of the first
    // string.
    EXPECT_EQ(R("return ('x1 y22_'):match('%w+$'), ('ab12'):match('^%a*'), ('ab12'):match('^%D+')"), "nil,ab,ab");
}

TEST_F(StringLib, Gmatch)
{
    // Empty matches move on by one byte and include the end, so 'abc' yields 4 of them. In gmatch
    // '^' is an ordinary character and not an anchor, which is why '^a' is found twice in '^a^a'.
    // A finished iterator returns no value at all: the third it() adds nothing to 'a,b', not even
    // a nil.
    const Case cases[] = {
        {"local t = {} for w in string.gmatch('one two  three', '%a+') do t[#t + 1] = w end "
         "return #t, t[1], t[3]",
         "3,one,three"},
        {"local t = {} for k, v in string.gmatch('a=1,b=2', '(%w+)=(%w+)') do t[#t + 1] = k .. v end "
         "return table.concat(t, ';')",
         "a1;b2"},
        {"local n = 0 for e in string.gmatch('abc', '') do n = n + 1 end return n", "4"},
        {"local t = {} for p in string.gmatch('abc', '()') do t[#t + 1] = p end return table.concat(t, ',')",
         "1,2,3,4"},
        {"local t = {} for x in string.gmatch('^a^a', '^a') do t[#t + 1] = x end return #t", "2"},
        {"local it = string.gmatch('ab', '.') return it(), it(), it()", "a,b"},
    };
    ExpectResults(cases);
}

TEST_F(StringLib, FormatIntegerConversions)
{
    // Unsigned conversions keep the low 32 bits: 2^32 + 5 prints as 5, -1 as ffffffff, and 2^64 as
    // 0. Signed ones cut towards zero, so -2.9 gives -2 and -0.5 gives 0. '%c' keeps the low byte,
    // 256 + 65 being 'A', and a zero byte is still one character of the result. In the last script
    // '%s' stops at the zero inside its argument, while the rest of the format goes on.
    const Case cases[] = {
        {"return string.format('%x', -1), string.format('%u', -1), string.format('%X', 255)", "ffffffff,4294967295,FF"},
        {"return string.format('%x', 2^32 + 5), string.format('%o', 8)", "5,10"},
        {"return string.format('%d', 2.9), string.format('%d', -2.9), string.format('%i', 42)", "2,-2,42"},
        {"return string.format('%d', 2147483647), string.format('%d', -2147483648)", "2147483647,-2147483648"},
        // Outside the signed 32-bit range the conversion gives the lowest value, as the original platform does.
        {"return string.format('%d', 2^31), string.format('%d', -2^40), string.format('%d', 0/0)",
         "-2147483648,-2147483648,-2147483648"},
        {"return string.format('%x', 2^64), string.format('%x', -2^63)", "0,0"},
        {"return string.format('%5d|%-5d|%05d|%+d|% d', 42, 42, 42, 42, 42)", "   42|42   |00042|+42| 42"},
        {"return string.format('%#x|%#o|%.3d', 255, 8, 7)", "0xff|010|007"},
        {"return string.format('%c%c%c', 76, 117, 97)", "Lua"},
        {"return #string.format('%c', 0), string.format('%c', 256 + 65)", "1,A"},
        {"return string.format('%d|%x|%o|%u|%d|%s|', 0, 0, 0, 0, -0.5, 'a\\0b')", "0|0|0|0|0|a|"},
    };
    ExpectResults(cases);
}

TEST_F(StringLib, FormatOtherConversions)
{
    // '%q' writes text that Lua can read back: quotes and backslashes are escaped, a line break
    // becomes a backslash followed by a real line break, a carriage return '\r' and a zero byte
    // '\000'. Its width is ignored, as '%10q' shows. For '%s' the width only pads and the
    // precision only cuts, so a string of 200 bytes stays whole under '%5s' but shrinks to 'xx',
    // padded to five, under '%5.2s'.
    const Case cases[] = {
        {"return string.format('%5.1f|%.3e|%g|%G', 3.14159, 1234.56, 0.0001, 1e-10)", "  3.1|1.235e+03|0.0001|1E-10"},
        {"return string.format('%.14g', 0.1), string.format('%g', 1e300 * 1e10)", "0.1,inf"},
        {"return string.format('%s|%5s|%-5s|%.2s', 'abc', 'ab', 'ab', 'abc')", "abc|   ab|ab   |ab"},
        {"return string.format('%s %s', 1, 2.5)", "1 2.5"},
        {"return string.format('%%|100%%')", "%|100%"},
        {"return string.format('a\\0b%d', 1) == 'a\\0b1'", "true"},
        {"return string.format('%q', 'a\\nb')", "\"a\\\nb\""},
        {"return string.format('%q', 'say \"hi\" \\\\ \\r \\0 x')", "\"say \\\"hi\\\" \\\\ \\r \\000 x\""},
        {"return string.format('%10q', 'x')", "\"x\""},
        {"local s = string.rep('x', 200) return string.format('%5.2s', s), #string.format('%5s', s)", "   xx,200"},
        {"local s = string.rep('x', 99) return #string.format('%-99s|', 'a'), #string.format('%s', s)", "100,99"},
    };
    ExpectResults(cases);
}

TEST_F(StringLib, FormatErrors)
{
    // Width and precision may have two digits each, so 100 is refused for either. Five flags pass
    // and the sixth is an error, even when all of them are the same. Length modifiers of C are not
    // options here: '%ld' fails at the 'l', which is as far as the message quotes.
    const Case cases[] = {
        {"return string.format('%100d', 1)", "error: t:1: invalid format (width or precision too long)"},
        {"return string.format('%.100f', 1)", "error: t:1: invalid format (width or precision too long)"},
        {"return string.format('%------d', 1)", "error: t:1: invalid format (repeated flags)"},
        {"return string.format('%-----d', 1)", "1"},
        {"return string.format('%y', 1)", "error: t:1: invalid option '%y' to 'format'"},
        {"return string.format('%ld', 1)", "error: t:1: invalid option '%l' to 'format'"},
        {"return string.format('%d')", "error: t:1: bad argument #2 to 'format' (number expected, got no value)"},
        {"return string.format('%s')", "error: t:1: bad argument #2 to 'format' (string expected, got no value)"},
        {"return string.format('%d', 'x')", "error: t:1: bad argument #2 to 'format' (number expected, got string)"},
        {"return string.format('%q', {})", "error: t:1: bad argument #2 to 'format' (string expected, got table)"},
    };
    ExpectResults(cases);
    // Items beyond the arguments are errors even once the result's pieces lie on the stack.
    EXPECT_EQ(R("return string.format(string.rep('x', 600) .. '%q%q%s', string.rep('y', 600))"),
              "error: t:1: bad argument #3 to 'format' (string expected, got no value)");
    // The format is argument #1 and the number #2, so the second '%d' asks for #3, which must
    // count as missing whatever the stack holds above the arguments.
    EXPECT_EQ(R("return string.format(string.rep('x', 2000) .. '%d %d', 1)"),
              "error: t:1: bad argument #3 to 'format' (number expected, got no value)");
    // A '%' at the very end, or before a zero byte, has no option to name: the
    // message holds no zero byte.
    const Case ends[] = {
        {"return string.format('%')", "error: t:1: invalid option '%' to 'format'"},
        {"return string.format('abc%')", "error: t:1: invalid option '%' to 'format'"},
        {"return string.format('%-5')", "error: t:1: invalid option '%' to 'format'"},
        {"return string.format('%\\0x')", "error: t:1: invalid option '%' to 'format'"},
    };
    // R returns a std::string, so the comparison covers its full length, and a message with a zero
    // byte and more text behind it would differ.
    for (const Case& c : ends) EXPECT_EQ(R(c.code), c.expected) << c.code;
}

TEST_F(StringLib, FormatWidestItemsAreWhole)
{
    // The widest items the two-digit limits allow: nothing is cut or overrun.
    EXPECT_EQ(R("return #string.format('%99.99f', -1e308)"), "410"); // 1 sign + 309 digits + '.' + 99
    // The text is already longer than the width of 99, so '-' has nothing to pad: 2 + 99 + 4 =
    // 105.
    EXPECT_EQ(R("return #string.format('%-99.99e', 1)"), "105");     // '1.', 99 digits, 'e+00'
    // Precision counts digits alone. The sign comes on top, which takes the item past its width of
    // 99.
    EXPECT_EQ(R("return #string.format('%99.99d', -1)"), "100");     // '-' and 99 digits
    // As with the sign, the '0x' prefix is not part of the 99 digits.
    EXPECT_EQ(R("return #string.format('%#99.99x', 1)"), "101");     // '0x' and 99 digits
    // The first item is one letter padded up to 99, the second 300 letters cut down to 99.
    EXPECT_EQ(R("return #string.format('%99s', 'x'), #string.format('%99.99s', string.rep('y', 300))"), "99,99");
}

TEST_F(StringLib, StringsHaveTheLibraryAsMethods)
{
    // Methods work on literals in parentheses as well as on variables. s:find('l') stands in the
    // middle of the list, so just its start, 3, is kept.
    EXPECT_EQ(R("local s = 'hello' return s:upper(), s:sub(2, 3), s:find('l'), ('%d'):rep(2)"), "HELLO,el,3,%d%d");
}

} // namespace
