// The actors' script methods: a say line holds the script for its subtitle's
// time and goes on at once when asynchronous or ignored; a "WavInStream" line
// is a plain subtitle timed by its sentence; the setters keep their limits and
// report the rest; behaviours by name; a method called on a node that is no
// actor fails its check.
#include <gtest/gtest.h>

#include <string>

#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorDialogue.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/actors/VnGameActorsTypes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "test_script_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// An actor's line goes to the narrative manager, as in the program.
class LinesToNarrative : public VnActorDialogueServices
{
public:
    int AddSubtitle(const char* pcText, float fReveal, float fSeconds, VnNodeBase* pActor, bool) override
    {
        m_fLastSeconds = fSeconds;
        VnAdventureGame_NarrativeManager* p = VnAdventureGame_NarrativeManager::GetInstance();
        return p ? p->AddSubtitle(pcText, fReveal, fSeconds, pActor, 0) : -1;
    }
    bool IsSpeechIdIgnored(int iNumber) override { return iNumber == 7; }
    float m_fLastSeconds = 0.0f;
};

class ScriptActorMethods : public scripttest::ScriptTest
{
protected:
    void RegisterExtraTypes() override
    {
        VnRegisterGameActorsTypes(&VnAdventureGameManager::ms_pInstance);
        VnRegisterGameRulesTypes();
    }
    void SetUp() override
    {
        scripttest::ScriptTest::SetUp();
        m_pPrevious = VnActorDialogueServices::Set(&m_lines);
        m_pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
        ASSERT_NE(m_pNarrative, nullptr);
        VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
        ASSERT_NE(pGame, nullptr);
        m_hero = VnNodeAs<VnSgActorNode>(pGame->CreateNodeOfClass(VnMakeClassId('V', 'A', 'R', 'S'), 1));
        ASSERT_TRUE(m_hero);
        m_hero->SetName("Hero:0");
        m_root->AddChild(m_hero.Get());
        PushNodeToScript(m_hero.Get(), L());
        lua_setglobal(L(), "g_Hero");
        PushNodeToScript(m_root.Get(), L());
        lua_setglobal(L(), "g_Root");
    }
    void TearDown() override
    {
        m_hero->Unlink(1, 1);
        m_hero = nullptr;
        VnActorDialogueServices::Set(m_pPrevious);
        scripttest::ScriptTest::TearDown();
    }
    // One frame: the script's step, then the subtitle's time.
    void Step(VnSgLuaScriptNode* pNode)
    {
        pNode->Update();
        m_pNarrative->UpdateFrame(scripttest::g_fFrameTime);
    }
    LinesToNarrative m_lines;
    VnActorDialogueServices* m_pPrevious = nullptr;
    VnAdventureGame_NarrativeManager* m_pNarrative = nullptr;
    VnTNodeRef<VnSgActorNode> m_hero;
};
} // namespace

TEST_F(ScriptActorMethods, ASayLineHoldsTheScriptForItsSubtitlesTime)
{
    // "SID_0042 Hello there" (11 characters after the id) shows for 11/16 + 1 = 1.6875 s:
    // 84 frames of 0.02 s leave it showing, the 85th ends it; the script goes on at its next step.
    VnSgLuaScriptNode* pNode = MakeInstance(MakeCompiled("Def", "local hero = g_Hero\n"
                                                                "global stage\n"
                                                                "stage = 0\n"
                                                                "hero:say(\"Hero\", \"SID_0042 Hello there\")\n"
                                                                "stage = 1\n"
                                                                "hero:say(\"Hero\", \"SID_0007 Never said\")\n"
                                                                "stage = 2\n"
                                                                "SayPrep(\"\", \"async\")\n"
                                                                "hero:say(\"Hero\", \"Not waited for\")\n"
                                                                "stage = 3\n"
                                                                "SayPrep(\"\", \"\")\n"),
                                            "Script:0");
    for (int i = 0; i < 85; ++i) Step(pNode);
    EXPECT_FLOAT_EQ(m_lines.m_fLastSeconds, 1.6875f);
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "0");
    Step(pNode);
    // The ignored line (id 7) is not queued and does not wait; the asynchronous one is queued and does not wait.
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "3");
    EXPECT_EQ(m_pNarrative->GetQueuedLineCount(), 1);
}

TEST_F(ScriptActorMethods, AWavInStreamLineIsAPlainSubtitleTimedByItsSentence)
{
    // "SID_12345 Ready." : the sentence "Ready." is 6 characters, 6/16 + 1 = 1.375 s, and the whole text shows.
    VnSgLuaScriptNode* pNode = MakeInstance(
        MakeCompiled("Def", "global stage\ng_Hero:say(\"WavInStream\", \"SID_12345 Ready.\")\nstage = 1\n"),
        "Script:0");
    Step(pNode);
    const int iSlot = m_pNarrative->GetReadIndex();
    EXPECT_EQ(m_pNarrative->GetLine(iSlot).m_text, "SID_12345 Ready.");
    EXPECT_FLOAT_EQ(m_lines.m_fLastSeconds, 0.0f); // not the actor's own speech
    // A subtitle, not a narration: drawn white while subtitles are on (a narration's colour is 0xFF3AB7FF).
    EXPECT_EQ(m_pNarrative->GetLine(iSlot).m_uiColour, 0xFFFFFFFFu);
    for (int i = 0; i < 67; ++i) Step(pNode);
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "nil");
    for (int i = 0; i < 3; ++i) Step(pNode);
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "1");
}

TEST_F(ScriptActorMethods, SettersKeepTheirLimitsBehavioursGoByNameAndOtherNodesFailTheCheck)
{
    VnTestLogCapture log;
    VnSgLuaScriptNode* pNode = MakeInstance(MakeCompiled("Def", "local hero = g_Hero\n"
                                                                "global before, stealth\n"
                                                                "hero:SetMaxSpeed(10)\n"
                                                                "hero:SetMinSpeed(10.5)\n"
                                                                "hero:SetFollowDistance(150)\n"
                                                                "hero:SetBehaviour(\"wait\")\n"
                                                                "before = hero:GetBehaviour()\n"
                                                                "hero:SetBehaviour(\"dance\")\n"
                                                                "hero:DisableStickToFloor()\n"
                                                                "hero:EnableSensors()\n"
                                                                "stealth = hero:IsStealth()\n"
                                                                "hero.SetMaxSpeed(g_Root, 3)\n"),
                                            "Script:0");
    const float fMin = m_hero->AI().MinSpeed(), fFollow = m_hero->AI().SavedFollowDistance();
    m_hero->SetStickToFloor(1);
    Step(pNode);
    EXPECT_FLOAT_EQ(m_hero->AI().MaxSpeed(), 10.0f);
    EXPECT_FLOAT_EQ(m_hero->AI().MinSpeed(), fMin);
    EXPECT_FLOAT_EQ(m_hero->AI().SavedFollowDistance(), fFollow);
    EXPECT_TRUE(log.Contains("Speed must be less than or equal to ten?, 10.500000 (Hero:0)")) << log.GetText();
    EXPECT_TRUE(log.Contains("Distance must be less than or equal to 100, 150.000000 (Hero:0)")) << log.GetText();
    // An actor without a definition has no behaviour states: none to name.
    EXPECT_EQ(EnvGlobal(pNode, "before"), "unknown");
    EXPECT_TRUE(log.Contains("Unknown Behaviour: \"dance\" (Hero:0)")) << log.GetText();
    EXPECT_EQ(m_hero->GetGravity(), 0u);
    EXPECT_EQ(m_hero->GetStickToFloor(), 1u); // the script's floor switch is the gravity one
    EXPECT_EQ(m_hero->AI().SensorsActive(), 1u);
    EXPECT_EQ(EnvGlobal(pNode, "stealth"), "false");
    // The root is no actor: the call is refused and the script stops there.
    EXPECT_TRUE(log.Contains("line 12: arg -1 is not a Vornic object")) << log.GetText();
    EXPECT_FLOAT_EQ(m_hero->AI().MaxSpeed(), 10.0f);
}

// The animation methods take an animation definition, the callback a script node, Teleport a transform node and
// SetSpline a spline: any other node is refused by the argument check, and the script stops there with the actor
// as it was.
TEST_F(ScriptActorMethods, AnimationsAndTheCallbackRefuseNodesOfOtherKinds)
{
    VnTestLogCapture log;
    const int32_t iBehaviour = m_hero->m_BehaviourMachine.TopId();
    const struct
    {
        const char* pcCode;
        const char* pcExpected;
    } cases[] = {
        {"g_Hero:PlayAnim(g_Root, 1, 0)", "error: arg 3 is not a Vornic object"},
        {"g_Hero:PlayAnimBlendOut(g_Root, 1, 0, 0.5)", "error: arg 3 is not a Vornic object"},
        {"g_Hero:PlayAnimAndWait(g_Root, 1, 0)", "error: arg 3 is not a Vornic object"},
        {"g_Hero:PlayAnimAndWaitBlendOut(g_Root, 1, 0, 0.5)", "error: arg 3 is not a Vornic object"},
        {"g_Hero:PlayAnimFacial(g_Root, 1, 0, 0.5)", "error: arg 1 is not a Vornic object"},
        {"g_Hero:PlayAnimBase(g_Root, 1, 0, 0.5)", "error: arg 1 is not a Vornic object"},
        {"g_Hero:SetCallback(g_Root, 'Done')", "error: arg 1 is not a Vornic object"},
        {"g_Hero:Teleport(g_Root)", "error: arg 1 is not a Vornic object"},
        {"g_Hero:SetSpline(g_Root)", "error: arg 1 is not a Vornic object"},
    };
    lua_State* s = L();
    for (const auto& c : cases) {
        ASSERT_EQ(luaL_loadstring(s, c.pcCode), 0) << c.pcCode;
        EXPECT_EQ(scripttest::ScriptResultText(s, lua_pcall(s, 0, 1, 0)), c.pcExpected) << c.pcCode;
    }
    EXPECT_EQ(m_hero->m_BehaviourMachine.TopId(), iBehaviour);
    EXPECT_FALSE(static_cast<bool>(m_hero->m_animCallback));
    EXPECT_FALSE(log.Contains("cannot find animator")) << log.GetText();
    EXPECT_EQ(m_hero->AI().Spline(), nullptr);
}
