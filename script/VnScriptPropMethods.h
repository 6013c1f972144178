// The method tables of the props (VnSgPropNode) and of the two props with
// methods of their own, the shark and the watching eye.
#pragma once

struct lua_State;

void VnScriptAddPropMethods(lua_State* L);
void VnScriptAddSharkMethods(lua_State* L);
void VnScriptAddVisEyeMethods(lua_State* L);
