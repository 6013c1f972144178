// Precompiled chunks: loading and saving function prototypes in binary form.
#pragma once

#include <cstddef>

struct lua_State;
struct Proto;
struct Zio;
struct Mbuffer;
typedef struct Zio ZIO;
typedef int (*lua_Writer)(lua_State *L, const void *p, size_t sz, void *ud);

Proto *luaU_undump(lua_State *L, ZIO *z, Mbuffer *buff, const char *name);
int luaU_dump(lua_State *L, const Proto *f, lua_Writer w, void *data, int strip);
