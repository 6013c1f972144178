// Prototypes, closures and upvalues.
#pragma once

#include "lobject.h"

// The structs already hold one array element, hence n-1: three upvalues add two elements, and none
// takes one off.
#define sizeCclosure(n) (cast(int, sizeof(CClosure)) + cast(int, sizeof(TValue) * ((n)-1)))
#define sizeLclosure(n) (cast(int, sizeof(LClosure)) + cast(int, sizeof(TValue *) * ((n)-1)))

Proto *luaF_newproto(lua_State *L);
Closure *luaF_newCclosure(lua_State *L, int nelems, Table *e);
Closure *luaF_newLclosure(lua_State *L, int nelems, Table *e);
// A new closure of the same prototype and environment, without upvalues.
Closure *luaF_clonelclosure(Closure *c, lua_State *L);
UpVal *luaF_newupval(lua_State *L);
UpVal *luaF_findupval(lua_State *L, StkId level);
// Call this before the stack slots from level upwards are reused, or open upvalues would see the
// new contents.
void luaF_close(lua_State *L, StkId level);
void luaF_freeproto(lua_State *L, Proto *f);
void luaF_freeclosure(lua_State *L, Closure *c);
void luaF_freeupval(lua_State *L, UpVal *uv);
const char *luaF_getlocalname(const Proto *func, int local_number, int pc);
