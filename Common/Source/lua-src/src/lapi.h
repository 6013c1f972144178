// Internal helpers of the C interface.
#pragma once

#include "lobject.h"

void luaA_pushobject(lua_State *L, const TValue *o);
