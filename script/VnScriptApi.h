// Fills a new script state with the script API: the bound classes' method
// tables and one global "g_" + name per manager.
#pragma once

struct lua_State;
class VnLuaScriptManager;

// Registers everything; returns the registry reference of the vector metatable.
int RegisterBindings(lua_State* L, VnLuaScriptManager* pManager);
