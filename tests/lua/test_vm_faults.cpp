// Faults found by fuzzing and by loading chunks over and over: say lines used as values,
// vararg calls that leave out many fixed parameters, table sizes and tail calls in precompiled
// chunks, and memory that grows while chunks are compiled and dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "Common/Source/lua-src/src/lualib.h"
#include "tests/lua/test_lib_util.h"

namespace
{

class VmFaults : public vnlibtest::AllLibsTest
{
protected:
    // Loads and runs the text; returns the first result as a string, or "error: <message>".
    std::string Run(const std::string& text)
    {
        lua_settop(L, 0);
        if (luaL_loadbuffer(L, text.data(), text.size(), "=fault") != 0)
            return std::string("error: ") + lua_tostring(L, -1);
        if (lua_pcall(L, 0, 1, 0) != 0) return std::string("error: ") + lua_tostring(L, -1);
        const char* s = lua_tostring(L, -1);
        return s ? s : "(not a string)";
    }
};

// Each say line below is used as one value; the actor's say returns its text with a mark.
TEST_F(VmFaults, SayLineAsOneValue)
{
    const std::string actor =
        "local bob = { say = function(self, who, text) return who .. '>' .. text, 'extra' end }\n";
    struct Case
    {
        const char* body;
        const char* expected;
    } cases[] = {
        {"local x = bob:: hi\nreturn x", "bob>hi"},
        {"local t = {}\nt.x = bob:: hi\nreturn t.x", "bob>hi"},
        {"return 1 .. bob:: hi\n", "1bob>hi"},
        {"local x = (bob:: hi\n)\nreturn x", "bob>hi"},
        {"if bob:: hi\nthen return 'yes' end", "yes"},
        {"local a, b = bob:: hi\nreturn tostring(b)", "extra"},   // last of a list: all results
        {"local a, b = (bob:: hi\n)\nreturn tostring(b)", "nil"}, // parentheses: one result
        {"local t = { bob:: hi\n}\nreturn #t .. ''", "2"},        // last item of a constructor
        {"local t = { bob:: hi\n, 'z' }\nreturn #t .. t[2]", "2z"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(actor + c.body), c.expected) << c.body;
}

// A vararg function with many fixed parameters, called with none of them at every depth of
// the stack, so that one call lands at its very end.
TEST_F(VmFaults, VarargCallWithMissingFixedParameters)
{
    const char* text = "local function f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, ...)\n"
                       "  return select('#', ...), a16\n"
                       "end\n"
                       "local function down(n, ...)\n"
                       "  if n == 0 then return f() end\n"
                       "  return (down(n - 1, n, ...))\n"
                       "end\n"
                       "local total = 0\n"
                       "for depth = 1, 120 do total = total + down(depth) end\n"
                       "local g = function(a, b, c, d, e, f1, g1, h, i, j, k, l, m, n, o, ...) return o end\n"
                       "return tostring(total) .. tostring(g()) .. tostring(g(1))\n";
    EXPECT_EQ(Run(text), "0nilnil");
}

using vnlibtest::DumpToBytes;

// The table constructor's size operands are floating bytes (eeeeexxx); a crafted chunk with
// sizes beyond the table limits is refused by the loader's code check.
TEST_F(VmFaults, TableSizesOfPrecompiledChunksAreBounded)
{
    ASSERT_EQ(luaL_loadstring(L, "return {}"), 0);
    std::string bytes = DumpToBytes(L);
    lua_settop(L, 0);
    // header 12, source "return {}" (count 4 + 10 bytes), two lines 8, four bytes, no
    // docstring 4, code count 4: the first instruction is at byte 46
    const size_t at = 46;
    ASSERT_GT(bytes.size(), at + 4);
    ASSERT_EQ(bytes.substr(at, 4), std::string("\x0a\0\0\0", 4)); // NEWTABLE 0 0 0
    auto patched = [&](unsigned b, unsigned c) {
        unsigned ins = 10u | (c << 14) | (b << 23);
        std::string s = bytes;
        for (int i = 0; i < 4; i++) s[at + i] = (char)((ins >> (8 * i)) & 0xff);
        return s;
    };
    struct Case
    {
        unsigned b, c;
        int status;
    } cases[] = {
        {0, 0, 0},
        {8 * 6, 0, 0},                 // 256 array slots: as many as three instructions can fill
        {8 * 6 + 1, 0, LUA_ERRSYNTAX}, // 288
        {0, 8 * 2 + 3, 0},             // 22 hash slots
        {0, 8 * 2 + 4, LUA_ERRSYNTAX}, // 24
        {8 * 24, 0, LUA_ERRSYNTAX},    // 2^26: beyond the table limit
        {0, 8 * 24, LUA_ERRSYNTAX},
        {511, 0, LUA_ERRSYNTAX}, // exponent 31: the size's logarithm would overflow
        {0, 511, LUA_ERRSYNTAX},
        {255, 255, LUA_ERRSYNTAX},
    };
    for (const Case& c : cases) {
        std::string s = patched(c.b, c.c);
        EXPECT_EQ(luaL_loadbuffer(L, s.data(), s.size(), "=crafted"), c.status) << c.b << " " << c.c;
        lua_settop(L, 0);
    }
    // a loaded chunk with small sizes runs
    std::string s = patched(8 * 2 + 1, 9);
    ASSERT_EQ(luaL_loadbuffer(L, s.data(), s.size(), "=crafted"), 0);
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_TRUE(lua_istable(L, -1));
}

// A tail call hands all its results on, since the frame it replaces is gone; a crafted chunk
// whose tail call asks for a fixed number of results is refused by the loader's code check.
TEST_F(VmFaults, TailCallsOfPrecompiledChunksTakeAllResults)
{
    ASSERT_EQ(luaL_loadstring(L, "return (...)()"), 0) << lua_tostring(L, -1);
    std::string bytes = DumpToBytes(L);
    lua_settop(L, 0);
    // header 12, source "return (...)()" (count 4 + 15 bytes), two lines 8, four bytes, no
    // docstring 4, code count 4: VARARG at byte 51, then the tail call at 55
    const size_t at = 55;
    ASSERT_GT(bytes.size(), at + 4);
    ASSERT_EQ(bytes.substr(at, 4), std::string("\x1d\0\x80\0", 4)); // TAILCALL 0 1 0
    auto patched = [&](unsigned c) {
        unsigned ins = 29u | (c << 14) | (1u << 23);
        std::string s = bytes;
        for (int i = 0; i < 4; i++) s[at + i] = (char)((ins >> (8 * i)) & 0xff);
        return s;
    };
    struct Case
    {
        unsigned c;
        int status;
    } cases[] = {
        {0, 0},             // all results
        {1, LUA_ERRSYNTAX}, // none
        {2, LUA_ERRSYNTAX}, // one
        {9, LUA_ERRSYNTAX},
    };
    for (const Case& c : cases) {
        std::string s = patched(c.c);
        EXPECT_EQ(luaL_loadbuffer(L, s.data(), s.size(), "=crafted"), c.status) << c.c;
        lua_settop(L, 0);
    }
    // the chunk as compiled runs: the two results of the function it is given come back
    ASSERT_EQ(luaL_loadbuffer(L, bytes.data(), bytes.size(), "=compiled"), 0);
    ASSERT_EQ(luaL_loadstring(L, "return 7, 8"), 0);
    ASSERT_EQ(lua_pcall(L, 1, LUA_MULTRET, 0), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_tonumber(L, 1), 7);
    EXPECT_EQ(lua_tonumber(L, 2), 8);
}

// A large script compiled and dropped many times: the collector keeps up while the compiler
// creates its strings, so memory holds steady instead of growing with every load.
TEST_F(VmFaults, RepeatedLoadsOfALargeChunkHoldSteady)
{
    std::string text = "local t = {}\n";
    for (int i = 0; i < 50000; i++) text += "t.k" + std::to_string(i) + " = " + std::to_string(i) + " + 1\n";
    text += "return t\n";
    lua_gc(L, LUA_GCCOLLECT, 0);
    int base = lua_gc(L, LUA_GCCOUNT, 0);
    ASSERT_EQ(luaL_loadbuffer(L, text.data(), text.size(), "=big"), 0);
    int one = lua_gc(L, LUA_GCCOUNT, 0) - base; // one compiled chunk, kept
    lua_settop(L, 0);
    int peak = 0;
    for (int i = 0; i < 40; i++) {
        ASSERT_EQ(luaL_loadbuffer(L, text.data(), text.size(), "=big"), 0) << "load " << i;
        lua_settop(L, 0);
        int now = lua_gc(L, LUA_GCCOUNT, 0) - base;
        if (now > peak) peak = now;
    }
    // garbage of at most a few loads is pending at any time
    EXPECT_LT(peak, 6 * one) << "one chunk: " << one << " KB";
}

} // namespace
