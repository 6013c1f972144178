/*
 * Checks which objectives the pause manager hands to its menu, and in what shape. The tests fill
 * an objectives manager's global list, and an actor's own list where one is wanted, then read the
 * result through GetObjectiveSource. The pause manager is never passed the objectives manager, so
 * the two are linked only by existing together.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/ui/VnAdventureGame_PauseManager.h"

TEST(PauseObjectives, TheMenuListsTheGlobalObjectivesWithTheirPartsInOrder)
{
    VnAdventureGame_ObjectivesManager objectives;
    VnAdventureGame_PauseManager pause;
    std::vector<VnPauseObjective> shown;
    pause.GetObjectiveSource(shown);
    EXPECT_TRUE(shown.empty());

    VnAdventureGame_Objective gate;
    gate.m_uiState = VN_OBJECTIVE_ACTIVE;
    gate.m_uiTitle = 11;
    VnAdventureGame_Objective handle;
    handle.m_uiState = VN_OBJECTIVE_COMPLETE;
    handle.m_uiTitle = 12;
    VnAdventureGame_Objective lever;
    lever.m_uiState = VN_OBJECTIVE_SECRET;
    lever.m_uiTitle = 13;
    // The braces copy their elements, so both parts must be complete here, and gate must have its
    // parts before it is copied into the global list below.
    gate.m_subObjectives.Items() = {handle, lever};
    VnAdventureGame_Objective found;
    found.m_uiState = VN_OBJECTIVE_COMPLETE;
    found.m_uiTitle = 10;
    objectives.GetGlobalObjectives().Items() = {found, gate};

    pause.GetObjectiveSource(shown);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].m_uiTitle, 10u);
    EXPECT_EQ(shown[1].m_iState, VN_OBJECTIVE_ACTIVE);
    ASSERT_EQ(shown[1].m_subObjectives.size(), 2u);
    EXPECT_EQ(shown[1].m_subObjectives[0].m_uiTitle, 12u);
    EXPECT_EQ(shown[1].m_subObjectives[0].m_iState, VN_OBJECTIVE_COMPLETE);
    EXPECT_EQ(shown[1].m_subObjectives[1].m_iState, VN_OBJECTIVE_SECRET);
}

TEST(PauseObjectives, TheMenuListsThePausingActorsOwnObjectivesOnlyWhenTheScriptsAskForThem)
{
    VnAdventureGame_ObjectivesManager objectives;
    VnAdventureGame_PauseManager pause;
    VnAdventureGame_Objective global, own;
    global.m_uiTitle = 21;
    own.m_uiTitle = 22;
    objectives.GetGlobalObjectives().Items() = {global};
    VnTNodeRef<VnSgActorNode> withList(new VnSgActorNode()), withoutList(new VnSgActorNode());
    withList->m_pObjectives = std::make_unique<VnAdventureGame_ActorObjectives>();
    withList->m_pObjectives->GetList().Items() = {own};
    // Makes sure this actor has no list, whatever its constructor set up.
    withoutList->m_pObjectives.reset();

    // The flag, the pausing actor, and the title shown.
    struct Case
    {
        int iUseGlobal;
        VnSgActorNode* pActor;
        uint32_t uiTitle;
    };
    // The actor's own title 22 shows only with the flag at 0 and an actor that has a list; a set
    // flag, a missing list or a null actor each give the global 21.
    const Case cases[] = {
        {1, withList.Get(), 21u}, {0, withList.Get(), 22u}, {0, withoutList.Get(), 21u}, {0, nullptr, 21u}};
    for (const Case& c : cases) {
        objectives.UseGlobalObjectives(c.iUseGlobal);
        pause.OpenPauseMenu(c.pActor, 0);
        ASSERT_EQ(pause.GetActor(), c.pActor);
        std::vector<VnPauseObjective> shown;
        pause.GetObjectiveSource(shown);
        // One entry, so the chosen list replaces the other and the two are not joined.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].m_uiTitle, c.uiTitle) << "use global " << c.iUseGlobal;
    }
    pause.ReleaseActor();
}
