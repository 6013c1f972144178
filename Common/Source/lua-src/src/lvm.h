// The interpreter and the value operations with metamethods.
#pragma once

#include "ldo.h"
#include "lobject.h"
#include "ltm.h"

#define tostring(L, o) ((ttype(o) == LUA_TSTRING) || (luaV_tostring(L, o)))
#define tonumber(o, n) (ttype(o) == LUA_TNUMBER || (((o) = luaV_tonumber(o, n)) != NULL))
#define equalobj(L, o1, o2) (ttype(o1) == ttype(o2) && luaV_equalval(L, o1, o2))

int luaV_lessthan(lua_State *L, const TValue *l, const TValue *r);
int luaV_equalval(lua_State *L, const TValue *t1, const TValue *t2);
const TValue *luaV_tonumber(const TValue *obj, TValue *n);
int luaV_tostring(lua_State *L, StkId obj);
void luaV_gettable(lua_State *L, const TValue *t, TValue *key, StkId val);
// Goes on with an index of t whose raw look-up already gave the nil at slot
// (slot is NULL when t is not a table): metamethods and their chain.
void luaV_finishget(lua_State *L, const TValue *t, TValue *key, StkId val, const TValue *slot);
void luaV_settable(lua_State *L, const TValue *t, TValue *key, StkId val);
void luaV_execute(lua_State *L, int nexeccalls);

// The base library's steppers of "pairs" and "ipairs": a generic 'for' over a
// table steps with them in the loop itself, without a C call.
int luaB_next(lua_State *L);
int luaB_ipairsaux(lua_State *L);
void luaV_concat(lua_State *L, int total, int last);
