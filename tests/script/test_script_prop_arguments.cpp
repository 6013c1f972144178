// A prop's animation takes an animation definition: any other node is refused
// by the argument check, and the script stops there with the prop as it was.
#include <gtest/gtest.h>

#include "core/object/VnNodeCast.h"
#include "game/enemies/props/VnPropVisEyeNodes.h"
#include "test_script_game_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
using ScriptPropArguments = scripttest::ScriptGameTest;

TEST_F(ScriptPropArguments, PlayAnimRefusesANodeThatIsNoAnimationDefinition)
{
    VnTestLogCapture log;
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pGame, nullptr);
    VnTNodeRef<VnSgPropVisEyeNode> eye(
        VnNodeAs<VnSgPropVisEyeNode>(pGame->CreateNodeOfClass(VnMakeClassId('V', 'P', '0', 'S'), 1)));
    ASSERT_TRUE(eye);
    eye->SetName("Eye");
    m_root->AddChild(eye.Get());
    lua_State* s = L();
    PushNodeToScript(eye.Get(), s);
    lua_setglobal(s, "g_Eye");
    PushNodeToScript(m_root.Get(), s);
    lua_setglobal(s, "g_Root");
    const struct
    {
        const char* pcCode;
        const char* pcExpected;
    } cases[] = {
        {"g_Eye:PlayAnim(g_Root, 1, 0)", "error: arg 1 is not a Vornic object"},
        {"g_Eye:PlayAnim(g_Eye, 1, 0)", "error: arg 1 is not a Vornic object"},
        {"g_Eye:PlayAnim(nil, 1, 0)", "error: arg 1 is not a Vornic object"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(luaL_loadstring(s, c.pcCode), 0) << c.pcCode;
        EXPECT_EQ(scripttest::ScriptResultText(s, lua_pcall(s, 0, 1, 0)), c.pcExpected) << c.pcCode;
    }
    // Refused before the prop looked for its animator.
    EXPECT_FALSE(log.Contains("VnSgPropNode PlayAnim")) << log.GetText();
    lua_pushnil(s);
    lua_setglobal(s, "g_Eye");
    lua_gc(s, LUA_GCCOLLECT, 0);
    eye->Unlink(1, 1);
}
} // namespace
