// The C interface of the script VM: a Lua 5.1 dialect with a second yield
// kind, renumbered status codes and a fixed allocator.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "luaconf.h"

// Lets C code drive the VM through a stack of values held by each thread. Positive indices count
// from the bottom of the running function's frame, negative ones from the top, and the
// pseudo-indices near -10000 name places outside the stack. A caller pushes a function and then
// its arguments, calls it, reads the results and pops them. The macros further down are shorthands
// over the declared functions, so they follow the same stack rules.
#define LUA_VERSION "Lua 5.1"
#define LUA_RELEASE "Lua 5.1.4"
#define LUA_VERSION_NUM 501
#define LUA_COPYRIGHT "Copyright (C) 1994-2008 Lua.org, PUC-Rio"
#define LUA_AUTHORS "R. Ierusalimschy, L. H. de Figueiredo & W. Celes"

// The escape byte (octal 033) does not start ordinary source text, so a loader can tell a
// precompiled chunk by its first character.
#define LUA_SIGNATURE "\033Lua"

#define LUA_MULTRET (-1)

// Pseudo-indices lie far below any negative index a real stack would use, so the two ranges do not
// collide.
#define LUA_REGISTRYINDEX (-10000)
#define LUA_ENVIRONINDEX (-10001)
#define LUA_GLOBALSINDEX (-10002)
// Upvalues count from 1: lua_upvalueindex(1) is -10003, while 0 would name the globals table.
#define lua_upvalueindex(i) (LUA_GLOBALSINDEX - (i))

// Status codes: 2 is the second yield kind, every error code is one higher
// than in Lua 5.1.
#define LUA_YIELD 1
// Code that treats every status above LUA_YIELD as an error, as is common with Lua 5.1, would take
// this yield for one.
#define LUA_YIELD2 2
#define LUA_ERRRUN 3
#define LUA_ERRSYNTAX 4
#define LUA_ERRMEM 5
#define LUA_ERRERR 6

struct lua_State;
typedef struct lua_State lua_State;

// Finds its arguments from index 1 up and returns how many values on top of the stack are its
// results; tremove returns 0 or 1.
typedef int (*lua_CFunction)(lua_State *L);
// Hands over the next piece of a chunk and stores its length in sz; NULL or a zero length ends the
// chunk.
typedef const char *(*lua_Reader)(lua_State *L, void *ud, size_t *sz);
typedef int (*lua_Writer)(lua_State *L, const void *p, size_t sz, void *ud);
// lua_newstate takes no function of this type, unlike in Lua 5.1; here it appears only as the
// result of lua_getallocf.
typedef void *(*lua_Alloc)(void *ud, void *ptr, size_t osize, size_t nsize);
typedef void (*lua_PrintFunction)(void *ud, const char *text);

#define LUA_TNONE (-1)
// These tags index luaT_typenames and the per-type metatables read by luaT_gettmbyobj, so
// renumbering one means reordering that array too.
#define LUA_TNIL 0
#define LUA_TBOOLEAN 1
#define LUA_TLIGHTUSERDATA 2
#define LUA_TNUMBER 3
#define LUA_TSTRING 4
#define LUA_TTABLE 5
#define LUA_TFUNCTION 6
#define LUA_TUSERDATA 7
#define LUA_TTHREAD 8

// Free slots a C function can count on when it is entered. One that needs more must ask first, as
// the table library's sort does for 40.
#define LUA_MINSTACK 20

typedef LUA_NUMBER lua_Number;
typedef LUA_INTEGER lua_Integer;

// State manipulation.
LUA_API lua_State *lua_newstate(void *ud);
LUA_API void lua_close(lua_State *L);
// Also pushes the new thread on L's stack; it is collectable, so keep it referenced while it is in
// use.
LUA_API lua_State *lua_newthread(lua_State *L);
LUA_API lua_CFunction lua_atpanic(lua_State *L, lua_CFunction panicf);

// Basic stack manipulation.
LUA_API int lua_absindex(lua_State *L, int idx);
LUA_API int lua_gettop(lua_State *L);
// Raising the top fills with nil, lowering it drops values. sort relies on both to end up with
// exactly two arguments.
LUA_API void lua_settop(lua_State *L, int idx);
LUA_API void lua_pushvalue(lua_State *L, int idx);
LUA_API void lua_remove(lua_State *L, int idx);
LUA_API void lua_insert(lua_State *L, int idx);
LUA_API void lua_replace(lua_State *L, int idx);
LUA_API int lua_checkstack(lua_State *L, int sz);
LUA_API void lua_xmove(lua_State *from, lua_State *to, int n);

// Access functions.
LUA_API int lua_isnumber(lua_State *L, int idx);
// Also true for numbers, since they convert to strings; compare lua_type when the exact type
// matters, as addfield does.
LUA_API int lua_isstring(lua_State *L, int idx);
LUA_API int lua_iscfunction(lua_State *L, int idx);
LUA_API int lua_isuserdata(lua_State *L, int idx);
LUA_API int lua_type(lua_State *L, int idx);
LUA_API const char *lua_typename(lua_State *L, int tp);

LUA_API int lua_equal(lua_State *L, int idx1, int idx2);
LUA_API int lua_rawequal(lua_State *L, int idx1, int idx2);
// May run a __lt metamethod, so it can call script code and raise errors.
LUA_API int lua_lessthan(lua_State *L, int idx1, int idx2);

LUA_API lua_Number lua_tonumber(lua_State *L, int idx);
LUA_API lua_Integer lua_tointeger(lua_State *L, int idx);
LUA_API int lua_toboolean(lua_State *L, int idx);
// Converts a number in place on the stack. Doing that to the key of a running lua_next traversal
// confuses the next step.
LUA_API const char *lua_tolstring(lua_State *L, int idx, size_t *len);
// For a table this is a border, so with holes it need not be the largest index; maxn walks all
// keys for that reason.
LUA_API size_t lua_objlen(lua_State *L, int idx);
LUA_API lua_CFunction lua_tocfunction(lua_State *L, int idx);
LUA_API void *lua_touserdata(lua_State *L, int idx);
LUA_API void *lua_touserdataenv(lua_State *L, int idx, const void **ppEnv);
LUA_API lua_State *lua_tothread(lua_State *L, int idx);
LUA_API const void *lua_topointer(lua_State *L, int idx);

// Push functions.
LUA_API void lua_pushnil(lua_State *L);
LUA_API void lua_pushnumber(lua_State *L, lua_Number n);
LUA_API void lua_pushinteger(lua_State *L, lua_Integer n);
LUA_API void lua_pushlstring(lua_State *L, const char *s, size_t l);
LUA_API void lua_pushstring(lua_State *L, const char *s);
LUA_API const char *lua_pushvfstring(lua_State *L, const char *fmt, va_list argp);
LUA_API const char *lua_pushfstring(lua_State *L, const char *fmt, ...);
// Pops n values from the stack and makes them the closure's upvalues.
LUA_API void lua_pushcclosure(lua_State *L, lua_CFunction fn, int n);
LUA_API void lua_pushboolean(lua_State *L, int b);
LUA_API void lua_pushlightuserdata(lua_State *L, void *p);
LUA_API int lua_pushthread(lua_State *L);

// Get functions.
LUA_API void lua_gettable(lua_State *L, int idx);
LUA_API void lua_getfield(lua_State *L, int idx, const char *k);
LUA_API void lua_rawget(lua_State *L, int idx);
LUA_API void lua_rawgeti(lua_State *L, int idx, int n);
LUA_API void lua_createtable(lua_State *L, int narr, int nrec);
LUA_API void *lua_newuserdata(lua_State *L, size_t sz);
LUA_API int lua_getmetatable(lua_State *L, int objindex);
LUA_API void lua_getfenv(lua_State *L, int idx);

// Set functions.
LUA_API void lua_settable(lua_State *L, int idx);
LUA_API void lua_setfield(lua_State *L, int idx, const char *k);
LUA_API void lua_rawset(lua_State *L, int idx);
// Pops the value it stores. set2 in the table library thus puts the top value at i and the one
// beneath it at j.
LUA_API void lua_rawseti(lua_State *L, int idx, int n);
LUA_API int lua_setmetatable(lua_State *L, int objindex);
LUA_API int lua_setfenv(lua_State *L, int idx);

// Load and call.
LUA_API void lua_call(lua_State *L, int nargs, int nresults);
// errfunc is the stack index of a message handler, or 0 for none. On failure a single error value
// replaces the function and arguments.
LUA_API int lua_pcall(lua_State *L, int nargs, int nresults, int errfunc);
LUA_API int lua_cpcall(lua_State *L, lua_CFunction func, void *ud);
LUA_API int lua_load(lua_State *L, lua_Reader reader, void *dt, const char *chunkname);
LUA_API int lua_dump(lua_State *L, lua_Writer writer, void *data);

// Replaces the Lua function on top with a fresh closure of its prototype.
LUA_API void lua_clonelclosure(lua_State *L);

// Coroutines, both yield kinds.
LUA_API int lua_yield(lua_State *L, int nresults);
LUA_API void lua_yield2(lua_State *L);
LUA_API int lua_isyield2(lua_State *L);
// The yield that the running C function has asked for (0 none, LUA_YIELD,
// LUA_YIELD2): a function that calls others which may ask for one reads it.
LUA_API int lua_getpending(lua_State *L);
LUA_API int lua_resume(lua_State *L, int narg);
LUA_API int lua_resume2(lua_State *L);
// 0 covers both a thread that has not started and one that finished normally, so it cannot tell
// them apart alone.
LUA_API int lua_status(lua_State *L);
// Resumes as above on behalf of the running thread 'from' (the coroutine
// library): nested C calls count across both threads.
LUA_API int lua_resumefrom(lua_State *L, lua_State *from, int narg);
LUA_API int lua_resume2from(lua_State *L, lua_State *from);

// Garbage-collection options.
#define LUA_GCSTOP 0
#define LUA_GCRESTART 1
#define LUA_GCCOLLECT 2
#define LUA_GCCOUNT 3
// The remainder in bytes after LUA_GCCOUNT's kilobytes: 3 and 512 mean 3 * 1024 + 512 = 3584
// bytes.
#define LUA_GCCOUNTB 4
#define LUA_GCSTEP 5
#define LUA_GCSETPAUSE 6
#define LUA_GCSETSTEPMUL 7

LUA_API int lua_gc(lua_State *L, int what, int data);

// Miscellaneous.
LUA_API int lua_error(lua_State *L);
// Pops the key and pushes the next key and value, or pushes nothing and returns 0 at the end.
// Callers pop only the value to keep the key for the next step.
LUA_API int lua_next(lua_State *L, int idx);
LUA_API void lua_concat(lua_State *L, int n);
LUA_API lua_Alloc lua_getallocf(lua_State *L, void **ud);

// The print function of the base library (null: standard output).
LUA_API void lua_setprintfunction(lua_State *L, lua_PrintFunction fn, void *ud);
LUA_API lua_PrintFunction lua_getprintfunction(lua_State *L, void **ud);

// lua_pop(L, 1) becomes lua_settop(L, -2), making the second value from the top the new top.
#define lua_pop(L, n) lua_settop(L, -(n)-1)
#define lua_newtable(L) lua_createtable(L, 0, 0)
#define lua_register(L, n, f) (lua_pushcfunction(L, (f)), lua_setglobal(L, (n)))
#define lua_pushcfunction(L, f) lua_pushcclosure(L, (f), 0)
#define lua_strlen(L, i) lua_objlen(L, (i))
#define lua_isfunction(L, n) (lua_type(L, (n)) == LUA_TFUNCTION)
#define lua_istable(L, n) (lua_type(L, (n)) == LUA_TTABLE)
#define lua_islightuserdata(L, n) (lua_type(L, (n)) == LUA_TLIGHTUSERDATA)
#define lua_isnil(L, n) (lua_type(L, (n)) == LUA_TNIL)
#define lua_isboolean(L, n) (lua_type(L, (n)) == LUA_TBOOLEAN)
#define lua_isthread(L, n) (lua_type(L, (n)) == LUA_TTHREAD)
#define lua_isnone(L, n) (lua_type(L, (n)) == LUA_TNONE)
// Relies on LUA_TNONE being -1 and LUA_TNIL 0, with every other tag positive.
#define lua_isnoneornil(L, n) (lua_type(L, (n)) <= 0)
// The "" before s compiles only with a string literal, where sizeof counts the closing zero: "abc"
// has size 4, length 3.
#define lua_pushliteral(L, s) lua_pushlstring(L, "" s, (sizeof(s) / sizeof(char)) - 1)
#define lua_setglobal(L, s) lua_setfield(L, LUA_GLOBALSINDEX, (s))
#define lua_getglobal(L, s) lua_getfield(L, LUA_GLOBALSINDEX, (s))
#define lua_tostring(L, i) lua_tolstring(L, (i), NULL)
#define lua_getregistry(L) lua_pushvalue(L, LUA_REGISTRYINDEX)
#define lua_getgccount(L) lua_gc(L, LUA_GCCOUNT, 0)

// Debug interface.
#define LUA_HOOKCALL 0
#define LUA_HOOKRET 1
#define LUA_HOOKLINE 2
#define LUA_HOOKCOUNT 3
#define LUA_HOOKTAILRET 4

// Each mask is the bit of its event number, so LUA_MASKCOUNT is 1 << 3 = 8. LUA_HOOKTAILRET has no
// mask of its own.
#define LUA_MASKCALL (1 << LUA_HOOKCALL)
#define LUA_MASKRET (1 << LUA_HOOKRET)
#define LUA_MASKLINE (1 << LUA_HOOKLINE)
#define LUA_MASKCOUNT (1 << LUA_HOOKCOUNT)

struct lua_Debug;
typedef struct lua_Debug lua_Debug;

typedef void (*lua_Hook)(lua_State *L, lua_Debug *ar);

// Level 0 is the running function, 1 its caller; returns 0 when the stack is not that deep. Call
// it before lua_getinfo on the same ar.
LUA_API int lua_getstack(lua_State *L, int level, lua_Debug *ar);
LUA_API int lua_getinfo(lua_State *L, const char *what, lua_Debug *ar);
LUA_API const char *lua_getlocal(lua_State *L, const lua_Debug *ar, int n);
LUA_API const char *lua_setlocal(lua_State *L, const lua_Debug *ar, int n);
LUA_API const char *lua_getupvalue(lua_State *L, int funcindex, int n);
LUA_API const char *lua_setupvalue(lua_State *L, int funcindex, int n);
LUA_API int lua_sethook(lua_State *L, lua_Hook func, int mask, int count);
LUA_API lua_Hook lua_gethook(lua_State *L);
LUA_API int lua_gethookmask(lua_State *L);
LUA_API int lua_gethookcount(lua_State *L);

// Only the fields selected by the letters in lua_getinfo's what argument are filled; the rest keep
// whatever they held.
struct lua_Debug {
  int event;
  const char *name;
  const char *namewhat;
  const char *what;
  const char *source;
  int currentline;
  int nups;
  int linedefined;
  int lastlinedefined;
  char short_src[LUA_IDSIZE];
  // Filled by option "D": documentation of a Lua function.
  int nparams;
  const char *docstring;
  // Set this before asking for "D": a struct left uninitialised would pass on a stray pointer.
  const char **paramdocs;  // input: where to put the parameter docstrings, or null
  // private part
  int i_ci;
};
