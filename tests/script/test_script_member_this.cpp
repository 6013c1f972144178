// Members of a class's method table called on a node of another class: the
// animation stream's GetDuration and the actor's item queries raise the
// wrapper's error for `this` instead of answering 0 or false.
#include <gtest/gtest.h>

#include <string>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimTypes.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "script/VnScriptBinding.h"
#include "test_script_game_fixture.h"

namespace
{
class ScriptMemberThis : public scripttest::ScriptGameTest
{
protected:
    // The animation streams have their method table only when their type is registered.
    void RegisterExtraTypes() override
    {
        VnRegisterAnimTypes();
        scripttest::ScriptGameTest::RegisterExtraTypes();
    }
    void SetUp() override
    {
        scripttest::ScriptGameTest::SetUp();
        VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
        ASSERT_NE(pGame, nullptr);
        m_hero = VnNodeAs<VnSgActorNode>(pGame->CreateNodeOfClass(VnMakeClassId('V', 'A', 'R', 'S'), 1));
        ASSERT_TRUE(m_hero);
        m_root->AddChild(m_hero.Get());
        m_walk->m_fDuration = 2.5f;
        Global("g_Hero", m_hero.Get());
        Global("g_Walk", m_walk.Get());
        Global("g_Point", m_point.Get());
    }
    void TearDown() override
    {
        if (m_hero) m_hero->Unlink(1, 1);
        m_hero = nullptr;
        scripttest::ScriptGameTest::TearDown();
    }

    VnTNodeRef<VnSgActorNode> m_hero;
    VnTNodeRef<VnDefAnimStreamNode> m_walk{new VnDefAnimStreamNode()};
    VnTNodeRef<VnSgTransformNode> m_point{new VnSgTransformNode()};
};
} // namespace

TEST_F(ScriptMemberThis, OnlyTheirOwnClassAnswersTheReadOnlyMembers)
{
    // On their own class they answer.
    EXPECT_EQ(Run("assert(g_Walk:GetDuration() == 2.5)"), "");
    EXPECT_EQ(Run("assert(g_Hero:IsInventoryItem(g_Point) == false)"), "");
    EXPECT_EQ(Run("assert(g_Hero:IsUsingInventoryItem(g_Point) == false)"), "");
    // On any other node `this` is refused, nothing answered.
    const char* const apcCalls[] = {
        "return g_Walk.GetDuration(g_Point)",
        "return g_Walk.GetDuration(g_Hero)",
        "return g_Hero.IsInventoryItem(g_Point, g_Point)",
        "return g_Hero.IsUsingInventoryItem(g_Walk, g_Point)",
    };
    for (const char* pc : apcCalls) EXPECT_EQ(Run(pc), "arg -1 is not a Vornic object") << pc;
}
