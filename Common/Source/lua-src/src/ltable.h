// Tables: an array part for the keys 1..n and a chained hash part.
#pragma once

#include "lobject.h"
#include "lstate.h"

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
// A string key's value, or the nil object: inline, since every field access
// and method call of a script comes here.
inline const TValue *luaH_getstr(Table *t, TString *key) {
  Node *n = gnode(t, lmod(key->tsv.hash, sizenode(t)));
  do {
    if (ttisstring(gkey(n)) && rawtsvalue(gkey(n)) == key) return gval(n);
    n = gnext(n);
  } while (n);
  return luaO_nilobject;
}
TValue *luaH_setstr(lua_State *L, Table *t, TString *key);
const TValue *luaH_get(Table *t, const TValue *key);
TValue *luaH_set(lua_State *L, Table *t, const TValue *key);
Table *luaH_new(lua_State *L, int narray, int lnhash);
void luaH_resizearray(lua_State *L, Table *t, int nasize);
void luaH_free(lua_State *L, Table *t);
// Frees both parts of t, leaving it an empty table (the compiler's constant
// index of a finished function, garbage from then on, gives its memory back
// at once instead of at the next collection).
void luaH_empty(lua_State *L, Table *t);
int luaH_next(lua_State *L, Table *t, StkId key);
// As luaH_next, but a key in neither part returns -1 instead of raising.
int luaH_trynext(lua_State *L, Table *t, StkId key);
int luaH_getn(Table *t);

// Main position of a key (for tests and the collector's checks).
Node *luaH_mainposition(const Table *t, const TValue *key);
int luaH_isdummy(const Node *n);
