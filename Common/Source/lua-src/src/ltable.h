// Tables: an array part for the keys 1..n and a chained hash part.
#pragma once

#include "lobject.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key.nk)
#define gval(n) (&(n)->i_val)
#define gnext(n) ((n)->i_key.nk.next)

#define key2tval(n) (&(n)->i_key.tvk)

// Largest sizes: 2^MAXBITS hash slots, MAXASIZE array slots.
#define MAXBITS 26
#define MAXASIZE (1 << MAXBITS)

const TValue *luaH_getnum(Table *t, int key);
TValue *luaH_setnum(lua_State *L, Table *t, int key);
const TValue *luaH_getstr(Table *t, TString *key);
TValue *luaH_setstr(lua_State *L, Table *t, TString *key);
const TValue *luaH_get(Table *t, const TValue *key);
TValue *luaH_set(lua_State *L, Table *t, const TValue *key);
Table *luaH_new(lua_State *L, int narray, int lnhash);
void luaH_resizearray(lua_State *L, Table *t, int nasize);
void luaH_free(lua_State *L, Table *t);
int luaH_next(lua_State *L, Table *t, StkId key);
int luaH_getn(Table *t);

// Main position of a key (for tests and the collector's checks).
Node *luaH_mainposition(const Table *t, const TValue *key);
int luaH_isdummy(const Node *n);
