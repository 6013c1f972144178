// The script objects of the game's screen managers that are not engine
// managers: "g_VnAdventureGame_OverlayManager" (its callback, the HUD's seven
// callback slots, titles, tutorials and fact cards) and
// "g_VnAdventureGame_MenuManager" (the front end's animation value).
#pragma once

struct lua_State;

void VnScriptRegisterOverlayManagerMethods(lua_State* L);
void VnScriptRegisterMenuManagerMethods(lua_State* L);
// The globals name the managers that exist; none for a missing one.
void VnScriptSetScreenManagerGlobals(lua_State* L);

// The HUD's callback slots (0 to 6) are kept by the overlays' buttons of the
// same index; the scripts' manager clears them when it closes.
void VnScriptClearHudCallbacks();
