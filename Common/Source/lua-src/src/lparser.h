// Compiler front end: turns source text into a function prototype.
#pragma once

struct lua_State;
struct Proto;
struct Zio;
struct Mbuffer;
typedef struct Zio ZIO;

Proto *luaY_parser(lua_State *L, ZIO *z, Mbuffer *buff, const char *name);
