// Auxiliary library: loading files, references, string buffers and argument errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "tests/lua/test_lib_util.h"

namespace
{

class AuxLib : public ::testing::Test
{
protected:
    lua_State* L = nullptr;
    void SetUp() override { L = lua_newstate(nullptr); }
    void TearDown() override { lua_close(L); }
    std::string WriteFile(const char* name, const std::string& text)
    {
        std::string path = ::testing::TempDir() + name;
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return path;
    }
};

TEST_F(AuxLib, MissingFileIsAFileError)
{
    std::string path = ::testing::TempDir() + "no_such_script.lua";
    EXPECT_EQ(luaL_loadfile(L, path.c_str()), LUA_ERRFILE);
    EXPECT_EQ(LUA_ERRFILE, 7);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "cannot open " + path + ": " + strerror(ENOENT));
    EXPECT_EQ(lua_gettop(L), 1); // only the message: the chunk name is gone
}

TEST_F(AuxLib, FirstLineWithHashIsSkippedAndStillCounted)
{
    std::string path = WriteFile("hash_script.lua", "#!/usr/bin/env script\nlocal a = 1\nb = 2\n");
    EXPECT_EQ(luaL_loadfile(L, path.c_str()), LUA_ERRSYNTAX);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), path + ":3: unknown variable \"b\" near '='");
    lua_settop(L, 0);
    path = WriteFile("good_script.lua", "#first\nreturn 6 * 7\n");
    ASSERT_EQ(luaL_loadfile(L, path.c_str()), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
}

TEST_F(AuxLib, PrecompiledFileLoads)
{
    ASSERT_EQ(luaL_loadstring(L, "return 'from binary'"), 0);
    const std::string bytes = vnlibtest::DumpToBytes(L);
    lua_settop(L, 0);
    std::string path = WriteFile("binary_script.luac", bytes);
    ASSERT_EQ(luaL_loadfile(L, path.c_str()), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "from binary");
}

TEST_F(AuxLib, ReferencesReuseTheFreeList)
{
    lua_newtable(L);
    int t = lua_gettop(L);
    lua_pushnil(L);
    EXPECT_EQ(luaL_ref(L, t), LUA_REFNIL);
    EXPECT_EQ(lua_gettop(L), t); // popped, nothing stored
    EXPECT_EQ(lua_objlen(L, t), 0u);
    lua_pushstring(L, "a");
    int ra = luaL_ref(L, t);
    lua_pushstring(L, "b");
    int rb = luaL_ref(L, t);
    EXPECT_EQ(ra, 1);
    EXPECT_EQ(rb, 2);
    luaL_unref(L, t, ra);
    lua_pushstring(L, "c");
    EXPECT_EQ(luaL_ref(L, t), ra); // the freed reference comes back first
    lua_rawgeti(L, t, ra);
    EXPECT_STREQ(lua_tostring(L, -1), "c");
}

TEST_F(AuxLib, BufferKeepsFewPiecesOnTheStack)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int base = lua_gettop(L);
    int most = 0;
    std::string expect;
    for (int i = 0; i < 1000; i++) {
        char c = static_cast<char>('a' + i % 26);
        expect += c;
        if (i % 3 == 0) { // values pushed and added, so pieces pile up on the stack
            lua_pushlstring(L, &c, 1);
            luaL_addvalue(&b);
        } else {
            luaL_addlstring(&b, &c, 1);
        }
        if (i % 100 == 0) { // big pieces that do not fit the inline buffer
            std::string big(600, c);
            expect += big;
            lua_pushlstring(L, big.data(), big.size());
            luaL_addvalue(&b);
        }
        most = std::max(most, lua_gettop(L) - base);
    }
    luaL_pushresult(&b);
    size_t len;
    const char* s = lua_tolstring(L, -1, &len);
    EXPECT_EQ(std::string(s, len), expect);
    EXPECT_LE(most, 11);
}

int MethodNeedingTable(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checknumber(L, 2);
    return 0;
}

int NeedNumberSelf(lua_State* L)
{
    luaL_checknumber(L, 1);
    return 0;
}

TEST_F(AuxLib, ArgumentErrorsNameTheFunctionAndCountForMethods)
{
    lua_pushcfunction(L, MethodNeedingTable);
    lua_setglobal(L, "check");
    lua_newtable(L);
    lua_pushcfunction(L, MethodNeedingTable);
    lua_setfield(L, -2, "m");
    lua_setglobal(L, "obj");
    struct Case
    {
        const char* text;
        const char* message;
    };
    for (Case c : {Case{"check(1)", "t:1: bad argument #1 to 'check' (table expected, got number)"},
                   Case{"check({}, 'x')", "t:1: bad argument #2 to 'check' (number expected, got string)"},
                   Case{"obj:m('x')", "t:1: bad argument #1 to 'm' (number expected, got string)"},
                   Case{"obj.m(1, 2)", "t:1: bad argument #1 to 'm' (table expected, got number)"},
                   Case{"local o = {m = obj.m}\no.m(o)", "t:2: bad argument #2 to 'm' (number expected, got no value)"},
                   Case{"obj.m(obj, nil)", "t:1: bad argument #2 to 'm' (number expected, got nil)"}}) {
        lua_settop(L, 0);
        ASSERT_EQ(luaL_loadbuffer(L, c.text, strlen(c.text), "=t"), 0) << lua_tostring(L, -1);
        EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
        EXPECT_STREQ(lua_tostring(L, -1), c.message) << c.text;
    }
    // a method whose self is bad
    lua_settop(L, 0);
    const char* text = "local o = {n = obj.m}\no:n()";
    ASSERT_EQ(luaL_loadbuffer(L, text, strlen(text), "=t"), 0);
    lua_getglobal(L, "obj");
    lua_pushcfunction(L, NeedNumberSelf);
    lua_setfield(L, -2, "m");
    lua_pop(L, 1);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "t:2: calling 'n' on bad self (number expected, got table)");
}

} // namespace
