// A script sets the overlay manager's "Force_Letterbox" by name, as it sets a
// node's properties: the cut-scene it runs keeps its letterbox while paused.
#include "tests/script/test_script_fixture.h"

#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "script/VnScriptScreenManagers.h"

namespace scripttest
{
TEST_F(ScriptTest, AScriptSwitchesTheForcedLetterboxOnAndOff)
{
    VnAdventureGame_OverlayManager overlays;
    VnScriptSetScreenManagerGlobals(L());
    const auto run = [&](const char* pcCode) {
        if (luaL_loadstring(L(), pcCode) != 0) return std::string("syntax: ") + lua_tostring(L(), -1);
        return ScriptResultText(L(), lua_pcall(L(), 0, 1, 0));
    };
    EXPECT_EQ(run("g_VnAdventureGame_OverlayManager:SetAttr('Force_Letterbox', 1) return 1"), "1");
    EXPECT_EQ(overlays.m_bForceLetterbox, 1);
    // A name the manager has not is passed over.
    EXPECT_EQ(run("g_VnAdventureGame_OverlayManager:SetAttr('Letterbox', 0) return 1"), "1");
    EXPECT_EQ(overlays.m_bForceLetterbox, 1);
    EXPECT_EQ(run("g_VnAdventureGame_OverlayManager:SetAttr('Force_Letterbox', 0) return 1"), "1");
    EXPECT_EQ(overlays.m_bForceLetterbox, 0);
}
} // namespace scripttest
