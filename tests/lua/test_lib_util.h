// Shared by the tests of the math, string, table, I/O and OS libraries: a
// state with those libraries opened through their openers, a few test-only
// stand-ins for base functions, and running a chunk to a text of its results.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "Common/Source/lua-src/src/lualib.h"

extern int luai_gcstress;

namespace vnlibtest
{

// Opens one library as the host does: unprotected, its name as the one argument.
inline void OpenLibrary(lua_State* L, lua_CFunction open, const char* name)
{
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

// Waits for n resumes with the second yield kind, as the host's waiting functions do.
inline int WaitResumes(lua_State* L)
{
    if (!lua_isyield2(L)) lua_pushnumber(L, 0);
    double waited = lua_tonumber(L, -1) + 1;
    lua_pop(L, 1);
    if (waited <= luaL_checknumber(L, 1)) {
        lua_pushnumber(L, waited);
        lua_yield2(L);
        return -1;
    }
    return 0;
}

inline int TestPCall(lua_State* L)
{
    luaL_checkany(L, 1);
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

inline int TestError(lua_State* L)
{
    lua_settop(L, 1);
    if (lua_isstring(L, 1)) {
        luaL_where(L, 1);
        lua_pushvalue(L, 1);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

// check(cond, message): raises "check failed: message" when cond is false or nil.
inline int TestCheck(lua_State* L)
{
    if (!lua_toboolean(L, 1)) return luaL_error(L, "check failed: %s", luaL_optstring(L, 2, "?"));
    return 0;
}

inline int TestType(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushstring(L, luaL_typename(L, 1));
    return 1;
}

inline int TestToString(lua_State* L)
{
    luaL_checkany(L, 1);
    if (luaL_callmeta(L, 1, "__tostring")) return 1;
    if (lua_type(L, 1) == LUA_TNUMBER || lua_type(L, 1) == LUA_TSTRING) {
        lua_pushvalue(L, 1);
        lua_tostring(L, -1);
        return 1;
    }
    if (lua_type(L, 1) == LUA_TNIL)
        lua_pushliteral(L, "nil");
    else if (lua_type(L, 1) == LUA_TBOOLEAN)
        lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false");
    else
        lua_pushfstring(L, "%s: %p", luaL_typename(L, 1), lua_topointer(L, 1));
    return 1;
}

inline int TestSelect(lua_State* L)
{
    int n = lua_gettop(L);
    if (lua_type(L, 1) == LUA_TSTRING && *lua_tostring(L, 1) == '#') {
        lua_pushinteger(L, n - 1);
        return 1;
    }
    int i = luaL_checkint(L, 1);
    luaL_argcheck(L, 1 <= i, 1, "index out of range");
    return i < n ? n - i : 0;
}

inline int TestNext(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    if (lua_next(L, 1)) return 2;
    lua_pushnil(L);
    return 1;
}

inline int TestPairs(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushcfunction(L, TestNext);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

inline int TestINext(lua_State* L)
{
    int i = luaL_checkint(L, 2) + 1;
    lua_pushinteger(L, i);
    lua_rawgeti(L, 1, i);
    return lua_isnil(L, -1) ? 0 : 2;
}

inline int TestIPairs(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushcfunction(L, TestINext);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

inline int TestSetMetatable(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

inline int TestCollect(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

// The function at the top of the stack as a precompiled chunk's bytes.
inline std::string DumpToBytes(lua_State* L)
{
    std::string bytes;
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t sz, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
            return 0;
        },
        &bytes);
    return bytes;
}

// A state with the five libraries and the test stand-ins.
inline lua_State* NewLibState()
{
    lua_State* L = lua_newstate(nullptr);
    OpenLibrary(L, luaopen_table, "table");
    OpenLibrary(L, luaopen_io, "io");
    OpenLibrary(L, luaopen_os, "os");
    OpenLibrary(L, luaopen_string, "string");
    OpenLibrary(L, luaopen_math, "math");
    const luaL_Reg funcs[] = {{"pcall", TestPCall},       {"error", TestError},
                              {"check", TestCheck},       {"type", TestType},
                              {"tostring", TestToString}, {"select", TestSelect},
                              {"pairs", TestPairs},       {"ipairs", TestIPairs},
                              {"next", TestNext},         {"setmetatable", TestSetMetatable},
                              {"collect", TestCollect},   {nullptr, nullptr}};
    for (const luaL_Reg* r = funcs; r->name; r++) lua_register(L, r->name, r->func);
    return L;
}

inline std::string ValueText(lua_State* L, int i)
{
    switch (lua_type(L, i)) {
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return lua_toboolean(L, i) ? "true" : "false";
    case LUA_TNUMBER: {
        char b[64];
        snprintf(b, sizeof b, "%.14g", lua_tonumber(L, i));
        return b;
    }
    case LUA_TSTRING: {
        size_t len;
        const char* s = lua_tolstring(L, i, &len);
        return std::string(s, len);
    }
    default:
        return lua_typename(L, lua_type(L, i));
    }
}

// Compiles and runs a chunk: its results joined by commas, or "error: " and the message.
inline std::string Run(lua_State* L, const std::string& text)
{
    lua_settop(L, 0);
    int status = luaL_loadbuffer(L, text.data(), text.size(), "=t");
    if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status != 0) {
        std::string r = "error: " + ValueText(L, -1);
        lua_settop(L, 0);
        return r;
    }
    std::string out;
    for (int i = 1; i <= lua_gettop(L); i++) out += (i > 1 ? "," : "") + ValueText(L, i);
    lua_settop(L, 0);
    return out;
}

struct Case
{
    const char* code;
    const char* expected;
};

// Runs each case's code in the state and checks its text; a failure names the code.
inline void ExpectResults(lua_State* L, std::span<const Case> cases)
{
    for (const Case& c : cases) EXPECT_EQ(Run(L, c.code), c.expected) << c.code;
}

class LibTest : public ::testing::Test
{
protected:
    lua_State* L = nullptr;
    void SetUp() override { L = NewLibState(); }
    void TearDown() override { lua_close(L); }
    std::string R(const std::string& text) { return vnlibtest::Run(L, text); }
    void ExpectResults(std::span<const Case> cases) { vnlibtest::ExpectResults(L, cases); }
};

// A state with every library the host opens, through its one opener.
class AllLibsTest : public ::testing::Test
{
protected:
    lua_State* L = nullptr;
    void SetUp() override
    {
        L = lua_newstate(nullptr);
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }
};

} // namespace vnlibtest
