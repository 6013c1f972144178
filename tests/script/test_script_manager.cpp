// The script manager: the opened state, the on-screen messages, suspension,
// and the game's services that it installs.
#include "game/minigames/VnMiniGameScriptServices.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/ui/menus/VnFrontEndScriptServices.h"
#include "tests/script/test_script_fixture.h"

namespace scripttest
{
using ScriptManager = ScriptTest;

TEST_F(ScriptManager, OpenGivesTheLibrariesTheLibraryLoaderAndManagerGlobals)
{
    lua_State* s = L();
    ASSERT_EQ(luaL_loadstring(s, ""
                                 "return type(string.rep), type(table.insert), type(io.write), type(os.time),\n"
                                 "  type(math.floor), type(debug.traceback), type(coroutine.yield),\n"
                                 "  #package.loaders, type(package.loaders[1])\n"),
              0);
    ASSERT_EQ(lua_pcall(s, 0, 9, 0), 0) << lua_tostring(s, -1);
    const char* apcExpected[] = {"function", "function", "function", "function", "function",
                                 "function", "function", nullptr,    "function"};
    for (int i = 0; i < 9; ++i) {
        if (!apcExpected[i]) continue;
        EXPECT_STREQ(lua_tostring(s, i - 9), apcExpected[i]) << i;
    }
    EXPECT_EQ(lua_tonumber(s, -2), 1.0);
    lua_pop(s, 9);
    // One "g_" global per manager, holding the manager itself.
    for (VnManagerBase* p = m_pApp->GetFirstManager(); p; p = p->GetNextManager()) {
        std::string name = std::string("g_") + p->GetNameOrNoName();
        lua_getglobal(s, name.c_str());
        VnNodeBase* pNode = nullptr;
        EXPECT_TRUE(GetScriptObject(s, -1, pNode)) << name;
        lua_pop(s, 1);
    }
    // The type-name references: six strings, then nil.
    lua_rawgeti(s, LUA_REGISTRYINDEX, m_pManager->GetTypeNameRef(3));
    EXPECT_STREQ(lua_tostring(s, -1), "script_node");
    lua_pop(s, 1);
    EXPECT_EQ(m_pManager->GetTypeNameRef(6), VN_SCRIPT_REFNIL);
    EXPECT_STREQ(VnLuaScriptManager::ms_pTypeRecord->GetCategory(), "AI");
}

TEST_F(ScriptManager, FourthMessageReplacesTheOldestAndMessagesGoAfterSixtySeconds)
{
    VnLuaScriptManager::ReportScriptError("first %d", 1);
    g_fFrameTime = 10.0f;
    m_pManager->DebugRender(); // first is 10 s old
    VnLuaScriptManager::ReportScriptError("second");
    m_pManager->DebugRender(); // 20 s, 10 s
    VnLuaScriptManager::ReportScriptError("third %s", "x");
    VnLuaScriptManager::ReportScriptError("fourth");
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(), "fourth");
    EXPECT_STREQ(m_pManager->GetMessageText(1).GetCStr(), "second");
    EXPECT_STREQ(m_pManager->GetMessageText(2).GetCStr(), "third x");

    m_overlay.m_texts.clear();
    g_fFrameTime = 1.0f;
    m_pManager->DebugRender();
    ASSERT_EQ(m_overlay.m_texts.size(), 3u);
    const float afY[] = {450.0f, 500.0f, 550.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_overlay.m_texts[i].uiColour, 0xFFFFFFFFu);
        EXPECT_EQ(m_overlay.m_texts[i].x, 500.0f);
        EXPECT_EQ(m_overlay.m_texts[i].y, afY[i]);
        EXPECT_EQ(m_overlay.m_texts[i].size, 4.0f);
        EXPECT_EQ(m_overlay.m_texts[i].key, -1);
    }
    // "second" is now 11 s old; 49 more seconds reach 60 exactly.
    g_fFrameTime = 49.0f;
    m_overlay.m_texts.clear();
    m_pManager->DebugRender();
    EXPECT_TRUE(m_pManager->GetMessageText(1).IsEmpty());
    EXPECT_EQ(m_overlay.m_texts.size(), 2u);
    // An empty slot is taken before the oldest.
    VnLuaScriptManager::ReportScriptError("fifth");
    EXPECT_STREQ(m_pManager->GetMessageText(1).GetCStr(), "fifth");
}

TEST_F(ScriptManager, FormatsAreNeverTakenFromScriptText)
{
    VnSgLuaScriptNode* pNode = MakeInstance(MakeCompiled("Def", "error('%s%s%n')\n"), "%s%d");
    pNode->Update();
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(), "intro.lua(%s%d):line 1: %s%s%n");
}

TEST_F(ScriptManager, SuspensionResetsOnceAndHoldsEveryScript)
{
    VnSgLuaScriptNode* pNode =
        MakeInstance(MakeCompiled("Def", "global n\nn = 0\nglobal function Idle() n = n + 1 end\n"), "Node");
    pNode->Update();
    VnLuaScriptManager::ReportScriptError("shown");
    m_pManager->SetSuspended(1);
    EXPECT_TRUE(m_pManager->GetMessageText(0).IsEmpty());
    EXPECT_EQ(pNode->GetRunState(), VnSgLuaScriptNode::STATE_START_CHUNK);
    for (int i = 0; i < 4; ++i) pNode->Update();
    EXPECT_EQ(pNode->GetRunState(), VnSgLuaScriptNode::STATE_START_CHUNK);
    m_pManager->SetSuspended(1); // same value: nothing happens
    m_pManager->SetSuspended(0);
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "n"), "0");
    EXPECT_EQ(pNode->GetRunStatus(), VnSgLuaScriptNode::STATUS_IDLE);
}

TEST_F(ScriptManager, CloseAndOpenAgainLeaveOldReferencesAlone)
{
    VnSgLuaScriptNode* pNode = MakeInstance(MakeCompiled("Def", "global n\nn = 5\n"), "Node");
    pNode->Update();
    m_pManager->Close();
    ASSERT_EQ(m_pManager->Open(), 1);
    // The definition's chunk belonged to the old state: the node runs nothing
    // until it is compiled again, and nothing of the old state is touched.
    pNode->Reset();
    pNode->Update();
    EXPECT_EQ(pNode->GetRunStatus(), VnSgLuaScriptNode::STATUS_IDLE);
    EXPECT_EQ(EnvGlobal(pNode, "n"), "nil");
}

// The game's side of the script host, through the seams the manager installs
// while it is open: halting holds the scripts and reads back, calls reach
// script nodes only, and there is no front-end script outside the front end.
TEST_F(ScriptManager, TheGamesServicesHaltTheScriptsAndCallOnlyScriptNodes)
{
    VnSgLuaScriptNode* pNode =
        MakeInstance(MakeCompiled("Def", "global n\nn = 0\nglobal function Add() n = n + 1 end\n"), "Node");
    pNode->Update();
    VnGameScriptServices& game = VnGameScriptServices::GetInstance();
    game.SetScriptHalted(true);
    EXPECT_TRUE(game.IsScriptHalted());
    EXPECT_EQ(m_pManager->IsSuspended(), 1);
    game.SetScriptHalted(false);
    EXPECT_FALSE(game.IsScriptHalted());
    EXPECT_EQ(m_pManager->IsSuspended(), 0);
    pNode->Update(); // the halt reset the script: its chunk runs again
    EXPECT_TRUE(game.CallScriptFunction(pNode, "Add"));
    EXPECT_FALSE(game.CallScriptFunction(m_root.Get(), "Add"));
    VnFrontEndScriptServices& front = VnFrontEndScriptServices::GetInstance();
    EXPECT_TRUE(front.CallNodeFunction(pNode, "Add"));
    EXPECT_FALSE(front.CallNodeFunction(m_root.Get(), "Add"));
    EXPECT_EQ(front.GetStatus(), VnFrontEndScriptServices::STATUS_NO_SCRIPT);
    VnMiniGameScriptServices::GetInstance().CallMiniGameCallback(pNode, "Add");
    VnMiniGameScriptServices::GetInstance().CallMiniGameCallback(m_root.Get(), "Add");
    EXPECT_EQ(EnvGlobal(pNode, "n"), "3");
    // Closed, the manager takes its services away: the calls reach no script.
    VnGameScriptServices* pGame = &game;
    VnMiniGameScriptServices* pMiniGames = &VnMiniGameScriptServices::GetInstance();
    m_pManager->Close();
    EXPECT_NE(pGame, &VnGameScriptServices::GetInstance());
    EXPECT_NE(&front, &VnFrontEndScriptServices::GetInstance());
    EXPECT_NE(pMiniGames, &VnMiniGameScriptServices::GetInstance());
    EXPECT_FALSE(VnGameScriptServices::GetInstance().CallScriptFunction(pNode, "Add"));
    EXPECT_FALSE(VnFrontEndScriptServices::GetInstance().CallNodeFunction(pNode, "Add"));
    EXPECT_FALSE(VnGameScriptServices::GetInstance().IsScriptHalted());
    ASSERT_EQ(m_pManager->Open(), 1);
}
} // namespace scripttest
