// Interned strings and full userdata.
#pragma once

#include <cstring>

#include "lgc.h"
#include "lobject.h"
#include "lstate.h"

#define sizestring(s) (sizeof(union TString) + ((s)->len + 1) * sizeof(char))
#define sizeudata(u) (sizeof(union Udata) + (u)->len)

#define luaS_new(L, s) (luaS_newlstr(L, s, std::strlen(s)))
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))

#define luaS_fix(s) l_setbit((s)->tsv.marked, FIXEDBIT)

void luaS_resize(lua_State *L, int newsize);
// Halves (or more) the string table when there is memory for the smaller
// slot array; else keeps it as it is, without an error.
void luaS_shrink(lua_State *L, int newsize);
Udata *luaS_newudata(lua_State *L, size_t s, Table *e);
TString *luaS_newlstr(lua_State *L, const char *str, size_t l);
// A string of l bytes that is not yet interned, for a caller that writes its
// bytes in place (no copy through a buffer); nothing may allocate or collect
// until luaS_intern takes it.
TString *luaS_newblank(lua_State *L, size_t l);
// Interns a string made by luaS_newblank: returns it, or the equal string
// already interned (the new one is then freed).
TString *luaS_intern(lua_State *L, TString *ts);
// The hash of a string of l bytes.
unsigned int luaS_hash(const char *str, size_t l);
