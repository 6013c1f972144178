// Stand-ins for libraries built elsewhere, so that this tree links; the real openers replace them.
#include "lua.h"

static int pendinglib(lua_State *L, const char *name) {
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setglobal(L, name);
  return 1;
}

extern "C++" __attribute__((weak)) int luaopen_table(lua_State *L) { return pendinglib(L, "table"); }
extern "C++" __attribute__((weak)) int luaopen_io(lua_State *L) { return pendinglib(L, "io"); }
extern "C++" __attribute__((weak)) int luaopen_os(lua_State *L) { return pendinglib(L, "os"); }
extern "C++" __attribute__((weak)) int luaopen_string(lua_State *L) { return pendinglib(L, "string"); }
extern "C++" __attribute__((weak)) int luaopen_math(lua_State *L) { return pendinglib(L, "math"); }
