// Auxiliary library: argument checks, errors, string buffers, references and chunk loading.
#pragma once

#include <cstddef>
#include <cstdio>

#include "lua.h"

// Status of a file that failed to open or to be read.
#define LUA_ERRFILE (LUA_ERRERR + 1)

// Gives C functions that scripts call the means to check and convert arguments, raise errors,
// build strings, keep references and load chunks. The base library shows the usual path: it lists
// its functions as name and function pairs, registers them in one call, and those functions then
// read their arguments through the check and opt helpers. A failed check raises a Lua error
// instead of returning, so the code after it can rely on the value. The load calls return 0 on
// success and leave the compiled function on the stack.
struct luaL_Reg {
  const char *name;
  lua_CFunction func;
};

// The array 'l' must end with a {NULL, NULL} entry, as base_funcs does.
LUALIB_API void luaL_register(lua_State *L, const char *libname, const luaL_Reg *l);
// Pushes nothing when the field is absent; luaB_getmetatable relies on that to leave the metatable
// itself on top.
LUALIB_API int luaL_getmetafield(lua_State *L, int obj, const char *e);
LUALIB_API int luaL_callmeta(lua_State *L, int obj, const char *e);
LUALIB_API int luaL_typerror(lua_State *L, int narg, const char *tname);
LUALIB_API int luaL_argerror(lua_State *L, int numarg, const char *extramsg);
LUALIB_API const char *luaL_checklstring(lua_State *L, int numArg, size_t *l);
LUALIB_API const char *luaL_optlstring(lua_State *L, int numArg, const char *def, size_t *l);
LUALIB_API lua_Number luaL_checknumber(lua_State *L, int numArg);
LUALIB_API lua_Number luaL_optnumber(lua_State *L, int nArg, lua_Number def);
LUALIB_API lua_Integer luaL_checkinteger(lua_State *L, int numArg);
LUALIB_API lua_Integer luaL_optinteger(lua_State *L, int nArg, lua_Integer def);
LUALIB_API void luaL_checkstack(lua_State *L, int sz, const char *msg);
LUALIB_API void luaL_checktype(lua_State *L, int narg, int t);
LUALIB_API void luaL_checkany(lua_State *L, int narg);
LUALIB_API int luaL_newmetatable(lua_State *L, const char *tname);
LUALIB_API void *luaL_checkudata(lua_State *L, int ud, const char *tname);
LUALIB_API void luaL_where(lua_State *L, int lvl);
// Declared to return int so that callers can write 'return luaL_error(...)', although it does not
// come back.
LUALIB_API int luaL_error(lua_State *L, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Returns an index into 'lst', which ends with NULL; luaB_collectgarbage uses it on a second array
// kept in the same order.
LUALIB_API int luaL_checkoption(lua_State *L, int narg, const char *def, const char *const lst[]);
LUALIB_API int luaL_ref(lua_State *L, int t);
LUALIB_API void luaL_unref(lua_State *L, int t, int ref);
LUALIB_API int luaL_loadfile(lua_State *L, const char *filename);
// As luaL_loadfile, but a precompiled chunk is refused with LUA_ERRSYNTAX: the
// loaders that scripts reach take source text only.
LUALIB_API int luaL_loadtextfile(lua_State *L, const char *filename);
LUALIB_API int luaL_loadbuffer(lua_State *L, const char *buff, size_t sz, const char *name);
LUALIB_API int luaL_loadstring(lua_State *L, const char *s);
LUALIB_API const char *luaL_gsub(lua_State *L, const char *s, const char *p, const char *r);
LUALIB_API const char *luaL_findtable(lua_State *L, int idx, const char *fname, int szhint);

#define luaL_argcheck(L, cond, numarg, extramsg) ((void)((cond) || luaL_argerror(L, (numarg), (extramsg))))
#define luaL_checkstring(L, n) (luaL_checklstring(L, (n), NULL))
#define luaL_optstring(L, n, d) (luaL_optlstring(L, (n), (d), NULL))
#define luaL_checkint(L, n) ((int)luaL_checkinteger(L, (n)))
#define luaL_optint(L, n, d) ((int)luaL_optinteger(L, (n), (d)))
#define luaL_checklong(L, n) ((long)luaL_checkinteger(L, (n)))
#define luaL_optlong(L, n, d) ((long)luaL_optinteger(L, (n), (d)))
#define luaL_typename(L, i) lua_typename(L, lua_type(L, (i)))
#define luaL_dofile(L, fn) (luaL_loadfile(L, fn) || lua_pcall(L, 0, LUA_MULTRET, 0))
#define luaL_dostring(L, s) (luaL_loadstring(L, s) || lua_pcall(L, 0, LUA_MULTRET, 0))
#define luaL_getmetatable(L, n) (lua_getfield(L, LUA_REGISTRYINDEX, (n)))
// 'd' is evaluated only when the argument is none or nil, but 'n' is evaluated twice.
#define luaL_opt(L, f, n, d) (lua_isnoneornil(L, (n)) ? (d) : f(L, (n)))

// String buffer: pieces pile up on the stack and are merged as they come.
struct luaL_Buffer {
  char *p;    // current position in the inline buffer
  int lvl;    // number of pieces on the stack
  lua_State *L;
  char buffer[LUAL_BUFFERSIZE];
};

// A full buffer is flushed before the store, so 'p' may rest one past the end between calls.
#define luaL_addchar(B, c) \
  ((void)((B)->p < ((B)->buffer + LUAL_BUFFERSIZE) || luaL_prepbuffer(B)), (*(B)->p++ = (char)(c)))
// Moves 'p' only; the caller has already written the 'n' characters there.
#define luaL_addsize(B, n) ((B)->p += (n))

LUALIB_API void luaL_buffinit(lua_State *L, luaL_Buffer *B);
LUALIB_API char *luaL_prepbuffer(luaL_Buffer *B);
LUALIB_API void luaL_addlstring(luaL_Buffer *B, const char *s, size_t l);
LUALIB_API void luaL_addstring(luaL_Buffer *B, const char *s);
LUALIB_API void luaL_addvalue(luaL_Buffer *B);
LUALIB_API void luaL_pushresult(luaL_Buffer *B);

#define LUA_NOREF (-2)
#define LUA_REFNIL (-1)
