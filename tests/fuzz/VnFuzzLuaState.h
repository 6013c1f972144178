// The script VM's string library alone, for the fuzz targets that drive it.
#pragma once

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"

LUALIB_API int luaopen_string(lua_State* L);

// A new state with the string library open as the global `string`; each
// caller keeps its own for the life of the program.
inline lua_State* VnFuzzNewStringState()
{
    lua_State* s = lua_newstate(nullptr);
    lua_pushcfunction(s, luaopen_string);
    lua_pushstring(s, "string");
    lua_call(s, 1, 0);
    return s;
}
