// The method table of the actors (VnSgActorNode) for scripts.
#pragma once

struct lua_State;

void VnScriptAddActorMethods(lua_State* L);
