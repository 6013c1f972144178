// The mini-games' script methods: the manager's (on its engine type) and each
// bound game's (on the class bindings of VnScriptBinding.cpp). Parameter
// values a game cannot take are reported through the script error reporter
// and the game keeps its value.
#pragma once

struct lua_State;

void VnScriptAddMiniGameManagerMethods(lua_State* L);
void VnScriptRegisterBeaconMethods(lua_State* L);
void VnScriptRegisterNanoMethods(lua_State* L);
void VnScriptRegisterCircuitMethods(lua_State* L);
void VnScriptRegisterAssembleMethods(lua_State* L);
void VnScriptRegisterHackMethods(lua_State* L);
void VnScriptRegisterPanelMethods(lua_State* L);
