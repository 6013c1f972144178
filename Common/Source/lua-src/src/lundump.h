// Precompiled chunks: loading and saving function prototypes in binary form.
#pragma once

#include "lobject.h"
#include "lzio.h"

// Loads a precompiled chunk; raises a syntax error on a damaged one.
Proto *luaU_undump(lua_State *L, ZIO *z, Mbuffer *buff, const char *name);

// Writes a function as a precompiled chunk; returns the writer's first nonzero result, or 0.
int luaU_dump(lua_State *L, const Proto *f, lua_Writer w, void *data, int strip);

// Builds the header of this machine's chunks.
void luaU_header(char *h);

// Format of the dialect's chunks (plain 5.1 chunks carry 0).
#define LUAC_VERSION 0x51
#define LUAC_FORMAT 1
#define LUAC_HEADERSIZE 12
