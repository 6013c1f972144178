// Placeholder until the chunk writer lands: reports failure.
#include "lundump.h"

int luaU_dump(lua_State *, const Proto *, lua_Writer, void *, int) {
  return 1;
}
