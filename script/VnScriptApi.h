// Fills a new script state with the script API: the bound classes' method
// tables and one global "g_" + name per manager.
#pragma once

struct lua_State;
class VnLuaScriptManager;

// Stores the global functions in the global table, in their order.
void RegisterGlobalFunctions(lua_State* L);
// Registers everything; returns the registry reference of the vector metatable.
int RegisterBindings(lua_State* L, VnLuaScriptManager* pManager);
