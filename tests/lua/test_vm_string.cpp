// Interned strings and string-keyed tables: equal texts share one string,
// the string table grows with its count, and keys spread over the chains.
#include "Common/Source/lua-src/src/lstring.h" // first: the header stands on its own

#include <algorithm>
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lualib.h"
#include "test_vm_asm.h"

using namespace vmtest;

namespace
{

class VmString : public VmTest
{};

} // namespace

TEST_F(VmString, EqualTextsShareOneString)
{
    TString* a = luaS_new(L, "shared text");
    std::string copy = "shared text";
    EXPECT_EQ(luaS_newlstr(L, copy.data(), copy.size()), a);
    EXPECT_NE(luaS_new(L, "shared texT"), a);
    EXPECT_NE(luaS_newlstr(L, "shared text", 6), a);
    EXPECT_EQ(a->tsv.len, 11u);
}

TEST_F(VmString, ManyKeysKeepShortChains)
{
    // the string table doubles once it holds as many strings as chains, and
    // keys like "k1", "k2", ... spread over it and over a table's nodes
    const int kCount = 100000;
    lua_newtable(L);
    for (int i = 1; i <= kCount; i++) {
        std::string key = "k" + std::to_string(i);
        lua_pushlstring(L, key.data(), key.size());
        lua_pushnumber(L, i);
        lua_rawset(L, 1);
    }
    const stringtable& tb = G(L)->strt;
    EXPECT_EQ(tb.size & (tb.size - 1), 0);
    EXPECT_GE(tb.size, static_cast<int>(tb.nuse) / 2);
    long longest = 0;
    for (int i = 0; i < tb.size; i++) {
        long chain = 0;
        for (GCObject* o = tb.hash[i]; o != nullptr; o = o->gch.next) chain++;
        longest = std::max(longest, chain);
    }
    EXPECT_LE(longest, 16);
    Table* t = hvalue(L->base);
    long steps = 0;
    for (int i = 0; i < sizenode(t); i++) {
        Node* n = gnode(t, i);
        if (ttisnil(gval(n))) continue;
        for (Node* m = luaH_mainposition(t, key2tval(n)); m != n; m = gnext(m)) steps++;
    }
    EXPECT_LT(steps, kCount); // under one step from the main position per key on average
    for (int i = 1; i <= kCount; i += 997) {
        std::string key = "k" + std::to_string(i);
        lua_pushlstring(L, key.data(), key.size());
        lua_rawget(L, 1);
        EXPECT_EQ(lua_tonumber(L, -1), i);
        lua_pop(L, 1);
    }
}

// Numbers become text as "%.14g" writes them, whole numbers below 10^14 by
// a path of their own: the same text through tostring, '..' and the table
// library's concat, at the edges of that path.
TEST_F(VmString, NumbersBecomeTheirTextOnEveryPath)
{
    luaL_openlibs(L);
    struct Case
    {
        const char* expr;
        const char* text;
    } cases[] = {
        {"0", "0"},
        {"-0", "-0"},
        {"7", "7"},
        {"-7", "-7"},
        {"10", "10"},
        {"99999999999999", "99999999999999"}, // the largest whole number written digit by digit
        {"-99999999999999", "-99999999999999"},
        {"100000000000000", "1e+14"}, // 15 digits: the exponent form
        {"123456789012345", "1.2345678901234e+14"},
        {"2^53", "9.007199254741e+15"},
        {"-2^63", "-9.2233720368548e+18"},
        {"0.5", "0.5"},
        {"-1.25", "-1.25"},
        {"1/3", "0.33333333333333"},
        {"1e300 * 1e300", "inf"},
        {"-1e300 * 1e300", "-inf"},
    };
    for (const Case& c : cases) {
        std::string text = std::string("local x = ") + c.expr + " return tostring(x), '' .. x, table.concat({x})";
        ASSERT_EQ(luaL_loadstring(L, text.c_str()), 0) << c.expr;
        ASSERT_EQ(lua_pcall(L, 0, 3, 0), 0) << Top();
        for (int i = 1; i <= 3; i++) EXPECT_STREQ(lua_tostring(L, i), c.text) << c.expr << " way " << i;
        lua_settop(L, 0);
    }
}

// Concatenations: a short result built on the C stack, a long one in place in
// its new string, and one with more numbers than are formatted ahead through
// the state's buffer; each result is interned (equal text, one string).
TEST_F(VmString, ConcatenationsOfEveryLengthAreInterned)
{
    luaL_openlibs(L);
    ASSERT_EQ(luaL_loadstring(L, "local a = string.rep('a', 200)\n"
                                 "local short = 'k' .. 12 .. '.' .. 0.5\n"
                                 "local long = a .. 1 .. a\n"
                                 "local many = 1 .. 2 .. 3 .. 4 .. 5 .. 6 .. 7 .. 8 .. 9 .. -10 .. 'x'\n"
                                 "return short, long, many, a .. '1' .. a"),
              0);
    ASSERT_EQ(lua_pcall(L, 0, 4, 0), 0) << Top();
    EXPECT_STREQ(lua_tostring(L, 1), "k12.0.5");
    std::string a(200, 'a');
    EXPECT_EQ(std::string(lua_tostring(L, 2), lua_objlen(L, 2)), a + "1" + a);
    EXPECT_EQ(lua_objlen(L, 2), 401u);
    EXPECT_STREQ(lua_tostring(L, 3), "123456789-10x");
    // The long text made a second time is the string already interned.
    EXPECT_EQ(rawtsvalue(L->base + 1), rawtsvalue(L->base + 3));
    ASSERT_EQ(luaL_loadstring(L, "local a = string.rep('a', 200) return a .. 1 .. a"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << Top();
    EXPECT_EQ(rawtsvalue(L->base + 4), rawtsvalue(L->base + 1));
}
