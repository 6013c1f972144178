#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/minigames/VnMiniGameScriptServices.h"
#include "game/minigames/VnMiniGamesTypes.h"
#include "test_script_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
class ScriptMiniGames : public scripttest::ScriptTest
{
protected:
    void RegisterExtraTypes() override { VnRegisterMiniGamesTypes(); }
    void TearDown() override
    {
        if (VnAdventureGame_MiniGameManager* p = VnAdventureGame_MiniGameManager::GetInstance()) p->Reset();
        scripttest::ScriptTest::TearDown();
    }
};
} // namespace

TEST_F(ScriptMiniGames, AScriptSetsAGameUpStartsItAndOutOfRangeValuesAreRefused)
{
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    VnTestLogCapture log;
    VnDefLuaScriptNode* pDefinition = MakeCompiled("Starter_Def", "global glyphs, id\n"
                                                                  "local m = g_VnAdventureGame_MiniGameManager\n"
                                                                  "local hack = m:GetHackingMiniGame()\n"
                                                                  "hack:SetNumGlyphs(6)\n"
                                                                  "hack:SetNumGlyphs(0)\n"
                                                                  "glyphs = hack:GetNumGlyphs()\n"
                                                                  "m:SetMiniGameID(\"HACK_DOOR\")\n"
                                                                  "id = m:GetMiniGameID()\n"
                                                                  "m:StartMiniGame(hack)\n"
                                                                  "global function Won() glyphs = -1 end\n");
    VnSgLuaScriptNode* pNode = MakeInstance(pDefinition, "Starter");
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "glyphs"), "6");
    EXPECT_EQ(EnvGlobal(pNode, "id"), "HACK_DOOR");
    EXPECT_EQ(pManager->GetActiveGame(), pManager->GetHackingMiniGame());
    EXPECT_TRUE(log.Contains("Halvix_MiniHack:SetNumGlyphs: 0 is out of range")) << log.GetText();
    // The result callback reaches the script through the script host.
    VnMiniGameScriptServices::Get().CallMiniGameCallback(pNode, "Won");
    EXPECT_EQ(EnvGlobal(pNode, "glyphs"), "-1");

    // No game: refused by the binding, and the running game stays.
    VnDefLuaScriptNode* pBad = MakeCompiled("Bad_Def", "g_VnAdventureGame_MiniGameManager:StartMiniGame(nil)\n");
    VnSgLuaScriptNode* pBadNode = MakeInstance(pBad, "Bad");
    pBadNode->Update();
    EXPECT_TRUE(log.Contains("arg 1 is not a VnAdventureGame_MiniGameBase")) << log.GetText();
    EXPECT_EQ(pManager->GetActiveGame(), pManager->GetHackingMiniGame());
}

TEST_F(ScriptMiniGames, ThePrototypeActsMiniGameScriptStartsEachGame)
{
    std::ifstream file(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Prototype/Scripts/MiniGames.lua", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    VnDefLuaScriptNode* pDefinition = MakeCompiled("MiniGames", text.c_str(), "MiniGames.lua");
    VnSgLuaScriptNode* pNode = MakeInstance(pDefinition, "MiniGames:0");
    pNode->Update();
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    const struct
    {
        const char* pcFunction;
        int iKind;
    } starters[] = {{"StartBeacon", MINIGAME_BEACON},   {"StartNano", MINIGAME_NANO},
                    {"StartCircuit", MINIGAME_CIRCUIT}, {"StartAssemble", MINIGAME_ASSEMBLE},
                    {"StartHack", MINIGAME_HACK},       {"StartPanel", MINIGAME_PANEL}};
    for (const auto& s : starters) {
        EXPECT_TRUE(pNode->CallScriptFunction(s.pcFunction, 1)) << s.pcFunction;
        ASSERT_NE(pManager->GetActiveGame(), nullptr) << s.pcFunction;
        EXPECT_EQ(pManager->GetActiveGame()->GetKind(), s.iKind) << s.pcFunction;
    }
}
