#include <gtest/gtest.h>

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
