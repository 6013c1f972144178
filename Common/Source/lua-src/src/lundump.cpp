// Placeholder until the chunk loader lands: reports "no prototype".
#include "lundump.h"

Proto *luaU_undump(lua_State *, ZIO *, Mbuffer *, const char *) {
  return nullptr;
}
