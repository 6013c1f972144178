// The dialogue decisions' script object: "g_VnAdventureGame_DecisionManager",
// with its methods "AddOption" (option id, text key, target node, function
// name) and "Start". The decision manager belongs to the game's screens, not
// to the application's managers, so it is bound as an object of its own.
#pragma once

struct lua_State;

void VnScriptRegisterDecisionMethods(lua_State* L);
// The global names the front end's decision manager; nothing without one.
void VnScriptSetDecisionGlobal(lua_State* L);
