// Fuzz target: the script VM's pattern matcher through string.find, match,
// gmatch and gsub. Any input must end in a result or a script error, never a
// crash, an overrun or a hang.
//
// Input: one operation byte, then the subject, a 0xFF byte, the pattern, and
// for gsub with a string replacement another 0xFF byte and the replacement.
//
// Run with scripts/fuzz lua_pattern [SECONDS]; CI replays the seeds (tests/fuzz/seeds/lua_pattern).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "tests/fuzz/VnFuzzLuaState.h"

namespace
{

lua_State* State()
{
    static lua_State* L = VnFuzzNewStringState();
    return L;
}

// A replacement function: returns its first capture, or false for position captures.
int Replace(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TNUMBER)
        lua_pushboolean(L, 0);
    else
        lua_pushvalue(L, 1);
    return 1;
}

// Drives the operation inside a protected call.
int Drive(lua_State* L)
{
    int op = static_cast<int>(lua_tointeger(L, 1));
    lua_getglobal(L, "string");
    switch (op % 7) {
    case 0: // find
    case 1: // match
        lua_getfield(L, -1, op % 7 == 0 ? "find" : "match");
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 2, LUA_MULTRET);
        break;
    case 2: { // gmatch, at most 1000 steps
        lua_getfield(L, -1, "gmatch");
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 1);
        for (int i = 0; i < 1000; i++) {
            int top = lua_gettop(L);
            lua_pushvalue(L, -1);
            lua_call(L, 0, LUA_MULTRET);
            bool more = lua_gettop(L) > top;
            lua_settop(L, top);
            if (!more) break;
        }
        break;
    }
    case 3: // gsub with a string replacement
        lua_getfield(L, -1, "gsub");
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_pushvalue(L, 4);
        lua_call(L, 3, 2);
        break;
    case 4: // gsub with a table replacement
        lua_getfield(L, -1, "gsub");
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_createtable(L, 0, 1);
        lua_pushvalue(L, 2);
        lua_pushliteral(L, "x");
        lua_settable(L, -3);
        lua_call(L, 3, 2);
        break;
    case 5: // gsub with a function replacement and a count
        lua_getfield(L, -1, "gsub");
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_pushcfunction(L, Replace);
        lua_pushinteger(L, op / 7);
        lua_call(L, 4, 2);
        break;
    default: // find from a position, plain or not
        lua_getfield(L, -1, "find");
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_pushinteger(L, (op / 7) - 16);
        lua_pushboolean(L, op & 0x80);
        lua_call(L, 4, LUA_MULTRET);
        break;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const char* p = reinterpret_cast<const char*>(data);
    std::string rest(p + 1, size - 1);
    size_t cut1 = rest.find('\xff');
    std::string subject = rest.substr(0, cut1);
    std::string pattern = cut1 == std::string::npos ? std::string() : rest.substr(cut1 + 1);
    std::string replacement = "%0";
    size_t cut2 = pattern.find('\xff');
    if (cut2 != std::string::npos) {
        replacement = pattern.substr(cut2 + 1);
        pattern.resize(cut2);
    }
    lua_State* L = State();
    lua_settop(L, 0);
    lua_pushcfunction(L, Drive);
    lua_pushinteger(L, data[0]);
    lua_pushlstring(L, subject.data(), subject.size());
    lua_pushlstring(L, pattern.data(), pattern.size());
    lua_pushlstring(L, replacement.data(), replacement.size());
    lua_pcall(L, 4, 0, 0); // an error is a fine outcome
    lua_settop(L, 0);
    static int s_iRuns = 0;
    if (++s_iRuns % 256 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
