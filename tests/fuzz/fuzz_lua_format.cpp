// Fuzz target: string.format of the script VM. Any format string with any
// arguments must give a string or a script error, never a crash or an
// overrun, whatever its widths, precisions and flags.
//
// Input: the format string, a 0xFF byte, then the arguments, each one type
// byte and its data: 0 a number from the next 8 bytes (any bit pattern: NaN,
// infinities, huge values), 1 a string whose length is the next byte, 2 an
// integer from the next 4 bytes, 3 nil, 4 a table, anything else a small
// number.
//
// Run with scripts/fuzz lua_format [SECONDS]; CI replays the seeds (tests/fuzz/seeds/lua_format).
#include <algorithm>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    const uint8_t* cut = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size));
    if (cut == nullptr) cut = end;
    lua_State* L = State();
    lua_settop(L, 0);
    lua_checkstack(L, 80); // room for the function, the format and up to 63 more arguments
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "format");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), static_cast<size_t>(cut - data));
    int nargs = 1;
    const uint8_t* a = cut < end ? cut + 1 : end;
    while (a < end && nargs < 64) {
        uint8_t type = *a++;
        switch (type) {
        case 0: {
            double d = 0;
            size_t n = std::min<size_t>(8, static_cast<size_t>(end - a));
            std::memcpy(&d, a, n);
            a += n;
            lua_pushnumber(L, d);
            break;
        }
        case 1: {
            size_t n = a < end ? *a++ : 0;
            n = std::min<size_t>(n, static_cast<size_t>(end - a));
            lua_pushlstring(L, reinterpret_cast<const char*>(a), n);
            a += n;
            break;
        }
        case 2: {
            int32_t i = 0;
            size_t n = std::min<size_t>(4, static_cast<size_t>(end - a));
            std::memcpy(&i, a, n);
            a += n;
            lua_pushinteger(L, i);
            break;
        }
        case 3:
            lua_pushnil(L);
            break;
        case 4:
            lua_newtable(L);
            break;
        default:
            lua_pushinteger(L, type);
            break;
        }
        nargs++;
    }
    lua_pcall(L, nargs, 1, 0); // an error is a fine outcome
    lua_settop(L, 0);
    static int s_iRuns = 0;
    if (++s_iRuns % 256 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
