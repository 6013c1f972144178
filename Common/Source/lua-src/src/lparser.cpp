// Placeholder until the compiler lands: reports "no prototype".
#include "lparser.h"

Proto *luaY_parser(lua_State *, ZIO *, Mbuffer *, const char *) {
  return nullptr;
}
