// The methods every engine object offers to scripts (the node base table) and
// the small tables of scene nodes, transform nodes, timelines, cameras,
// animation streams and interactables.
#pragma once

struct lua_State;
class VnLuaScriptManager;
class VnTypeRecord;

// Adds the own methods of the class of that type record to the table on top.
void BuildClassMethodTable(lua_State* L, const VnTypeRecord* pType);
// One method table per bound engine class, in their order, each stored as its
// type's method table with the inherited tables resolved.
void RegisterClassMethodTables(lua_State* L, VnLuaScriptManager* pManager);
