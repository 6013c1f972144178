#include <gtest/gtest.h>

#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "test_script_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// The decision manager exists before the script state is made, as the front end's does; the
// prototype act runs (a decision needs an act's answers).
class ScriptDecisions : public scripttest::ScriptTest
{
protected:
    void SetUp() override
    {
        scripttest::ScriptTest::SetUp();
        m_game.SetEpisodeAct(0, 1);
    }
    void TearDown() override
    {
        m_decisions.Reset();
        VnAdventureGame_TolvarBase::ResetShared();
        scripttest::ScriptTest::TearDown();
    }
    VnAdventureGameManager m_game;
    VnAdventureGame_DecisionManager m_decisions;
};
} // namespace

TEST_F(ScriptDecisions, AScriptAddsOptionsAndStartsTheDecisionAndMisuseIsReported)
{
    VnTestLogCapture log;
    VnDefLuaScriptNode* pDefinition =
        MakeCompiled("Asker_Def", "local d = g_VnAdventureGame_DecisionManager\n"
                                  "local me = FindNodeByName(\"Asker\")\n"
                                  "d:AddOption(\"ask\", \"DECISION_ASK\", me, \"Ask\")\n"
                                  "d:AddOption(\"leave\", \"DECISION_LEAVE\", me, \"Leave\")\n"
                                  "d:Start()\n"
                                  "d:AddOption(\"late\", \"DECISION_WAIT\", me, \"Late\")\n");
    VnSgLuaScriptNode* pNode = MakeInstance(pDefinition, "Asker");
    pNode->Update();
    EXPECT_TRUE(m_decisions.IsStarted());
    EXPECT_EQ(m_decisions.GetOptionCount(), 2);
    // A script error in the manager's own words, as the script host reports one.
    EXPECT_TRUE(log.Contains("Script: VnAdventureGame_DecisionManager AddOption, unable to add option UI has started"))
        << log.GetText();

    // A target that is no engine object, and a call with a missing argument.
    VnDefLuaScriptNode* pBad =
        MakeCompiled("Bad_Def", "g_VnAdventureGame_DecisionManager:AddOption(\"x\", \"KEY\", 5, \"Fn\")\n");
    MakeInstance(pBad, "Bad")->Update();
    EXPECT_TRUE(log.Contains("arg 3 is not a Vornic object")) << log.GetText();
    // The option's target is a script node: a definition of that name is refused.
    VnSgLuaScriptNode* pWrong =
        MakeInstance(MakeCompiled("Wrong_Def", "g_VnAdventureGame_DecisionManager:AddOption(\"x\", \"KEY\", "
                                               "FindNodeByName(\"Wrong_Def\"), \"Fn\")\n"),
                     "Wrong");
    pWrong->Update();
    EXPECT_EQ(pWrong->GetRunState(), VnSgLuaScriptNode::STATE_FAILED);
    EXPECT_NE(std::string(pWrong->GetError().GetCStr()).find("arg 3 is not a Vornic object"), std::string::npos)
        << pWrong->GetError().GetCStr();
    VnDefLuaScriptNode* pShort = MakeCompiled("Short_Def", "g_VnAdventureGame_DecisionManager:Start(1)\n");
    MakeInstance(pShort, "Short")->Update();
    EXPECT_TRUE(log.Contains("wrong number of args for function -- expecting 1")) << log.GetText();
    EXPECT_EQ(m_decisions.GetOptionCount(), 2);
}
