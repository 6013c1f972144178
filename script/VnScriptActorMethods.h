// The method tables of the actors (VnSgActorNode) and the Kroval for scripts.
#pragma once

struct lua_State;

void VnScriptAddActorMethods(lua_State* L);
// The one method the Kroval (Corvane_SgKrovalActorNode) adds.
void VnScriptAddKrovalMethods(lua_State* L);
