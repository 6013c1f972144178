// Interned strings and string-keyed tables: equal texts share one string,
// the string table grows with its count, and keys spread over the chains.
#include "Common/Source/lua-src/src/lstring.h" // first: the header stands on its own

#include <algorithm>
#include <string>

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
