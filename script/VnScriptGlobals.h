// The global functions of the script API.
#pragma once

struct lua_State;

// Stores the global functions in the global table, in their order.
void RegisterGlobalFunctions(lua_State* L);

// The say-async switch that SayPrep sets: say lines do not wait while it is on.
bool VnScriptIsSayAsync();
