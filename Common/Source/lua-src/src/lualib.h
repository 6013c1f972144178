// Openers of the standard libraries and their names.
#pragma once

#include "lua.h"

// Status of a file that failed to open or to be read (also in lauxlib.h).
#ifndef LUA_ERRFILE
#define LUA_ERRFILE (LUA_ERRERR + 1)
#endif

#define LUA_COLIBNAME "coroutine"
LUALIB_API int luaopen_base(lua_State *L);

#define LUA_TABLIBNAME "table"
LUALIB_API int luaopen_table(lua_State *L);

#define LUA_IOLIBNAME "io"
LUALIB_API int luaopen_io(lua_State *L);

#define LUA_OSLIBNAME "os"
LUALIB_API int luaopen_os(lua_State *L);

#define LUA_STRLIBNAME "string"
LUALIB_API int luaopen_string(lua_State *L);

#define LUA_MATHLIBNAME "math"
LUALIB_API int luaopen_math(lua_State *L);

#define LUA_DBLIBNAME "debug"
LUALIB_API int luaopen_debug(lua_State *L);

#define LUA_LOADLIBNAME "package"
LUALIB_API int luaopen_package(lua_State *L);

// Opens every standard library, in the order the script host relies on.
LUALIB_API void luaL_openlibs(lua_State *L);

// Registers the coroutine functions as the table "coroutine" (the base
// library's opener calls it); leaves the table on the stack.
int luaopen_coroutine_table(lua_State *L);
