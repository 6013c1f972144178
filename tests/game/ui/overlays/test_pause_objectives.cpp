#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TolvarTool/Siff/TolvarHash.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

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
    withoutList->m_pObjectives.reset();

    // The flag, the pausing actor, and the title shown.
    struct Case
    {
        int iUseGlobal;
        VnSgActorNode* pActor;
        uint32_t uiTitle;
    };
    const Case cases[] = {
        {1, withList.Get(), 21u}, {0, withList.Get(), 22u}, {0, withoutList.Get(), 21u}, {0, nullptr, 21u}};
    for (const Case& c : cases) {
        objectives.UseGlobalObjectives(c.iUseGlobal);
        pause.OpenPauseMenu(c.pActor, 0);
        ASSERT_EQ(pause.GetActor(), c.pActor);
        std::vector<VnPauseObjective> shown;
        pause.GetObjectiveSource(shown);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].m_uiTitle, c.uiTitle) << "use global " << c.iUseGlobal;
    }
    pause.ReleaseActor();
}

// While the collections screen is up, the pause key (Escape there also takes the screen back) must not open a new
// pause over it: only the screen's own way back (mode 0) reopens the menu, which then keeps its place.
TEST(PauseObjectives, TheCollectionsScreenHoldsBackThePauseKeyButNotItsOwnWayBack)
{
    struct Collections : VnAdventureGame_Collectables
    {
        void SetShown(bool b) { m_iShown = b ? 1 : 0; }
    };
    Collections collections;
    VnAdventureGame_PauseManager pause;
    VnTNodeRef<VnSgActorNode> hero(new VnSgActorNode());
    enum Request
    {
        PAUSE_INPUT, // the hero's pause input (mode 1)
        SET_OPEN,    // SetPauseMenuOpen (mode, 1)
    };
    // Collections shown, the request and its mode; whether the request was taken (the actor kept, the mode set).
    struct Case
    {
        bool bCollections;
        Request eRequest;
        int iMode;
        bool bTaken;
    };
    const Case cases[] = {
        {false, PAUSE_INPUT, 1, true}, {true, PAUSE_INPUT, 1, false}, {false, SET_OPEN, 1, true},
        {true, SET_OPEN, 1, false},    {true, SET_OPEN, 0, true},     {false, SET_OPEN, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "collections " << c.bCollections << " request " << c.eRequest << " mode "
                                        << c.iMode);
        collections.SetShown(c.bCollections);
        ASSERT_EQ(VnAdventureGame_Collectables::IsOpen(), c.bCollections);
        pause.ReleaseActor();
        pause.GetMenu().SetOpenMode(7); // neither mode: shows whether the request reached the menu
        if (c.eRequest == PAUSE_INPUT) {
            pause.OpenPauseMenu(hero.Get(), 1);
            EXPECT_EQ(pause.GetActor(), c.bTaken ? hero.Get() : nullptr);
        } else {
            pause.SetPauseMenuOpen(c.iMode, 1);
        }
        EXPECT_EQ(pause.GetMenu().GetOpenMode(), c.bTaken ? c.iMode : 7);
        // Without its package the menu stays closed whatever the request.
        EXPECT_FALSE(pause.IsMenuShown());
    }
    collections.SetShown(false);
    pause.ReleaseActor();
}

TEST(PauseObjectives, NoPauseIsTakenWhileTheDeathTimerRuns)
{
    VnAdventureGameManager game;
    game.SetEpisodeAct(1, 1);
    VnAdventureGame_PauseManager pause;
    VnTNodeRef<VnSgActorNode> hero(new VnSgActorNode());
    // A living player's request is taken (the actor kept), though the menu has no package to show.
    pause.OpenPauseMenu(hero.Get(), 1);
    EXPECT_EQ(pause.GetActor(), hero.Get());
    pause.ReleaseActor();
    game.GetActLife().Die();
    ASSERT_TRUE(game.GetActLife().IsDying());
    for (const int iMode : {1, 0}) {
        pause.OpenPauseMenu(hero.Get(), 1);
        EXPECT_EQ(pause.GetActor(), nullptr);
        pause.GetMenu().SetOpenMode(5);
        pause.SetPauseMenuOpen(iMode, 1);
        EXPECT_EQ(pause.GetMenu().GetOpenMode(), 5) << "mode " << iMode;
    }
}

// The pause menu shows the last active objective's title and its parts in order, one a row: a secret part takes no
// row, a locked one stands closed with its tick off, an active one open and off, a complete one closed and ticked; the
// rows past the parts stay hidden.
TEST(PauseObjectives, EachPartTakesARowInItsStateAndASecretPartNone)
{
    std::vector<VnTestUiKeyScene::Element> elements = {{"PAUSED\\OBJECTIVES_OVERALL", {"OPEN"}}};
    for (int i = 1; i <= 5; ++i) {
        elements.push_back({"PAUSED\\OBJECTIVE0" + std::to_string(i), {"OPEN", "CLOSED"}});
        elements.push_back({"PAUSED\\TICK_OBJ0" + std::to_string(i), {"OFF", "ON"}});
    }
    VnTestUiKeyScene scene("PAUSED", elements,
                           {{"T_GATE", "gate"},
                            {"T_HIDDEN", "hidden"},
                            {"T_LOCKED", "locked"},
                            {"T_OPEN", "open"},
                            {"T_DONE", "done"},
                            {"T_OLD", "old"}});
    VnAdventureGame_ObjectivesManager objectives;
    VnAdventureGame_PauseManager pause;
    const auto part = [](const char* pcTitle, uint32_t uiState) {
        VnAdventureGame_Objective o;
        o.m_uiTitle = TolvarHash(pcTitle);
        o.m_uiState = uiState;
        return o;
    };
    VnAdventureGame_Objective gate = part("T_GATE", VN_OBJECTIVE_ACTIVE);
    gate.m_subObjectives.Items() = {part("T_HIDDEN", VN_OBJECTIVE_SECRET), part("T_LOCKED", VN_OBJECTIVE_LOCKED),
                                    part("T_OPEN", VN_OBJECTIVE_ACTIVE), part("T_DONE", VN_OBJECTIVE_COMPLETE)};
    // An earlier active objective is not the one shown: the last active one is.
    objectives.GetGlobalObjectives().Items() = {part("T_OLD", VN_OBJECTIVE_ACTIVE), gate};
    pause.GetMenu().FillObjectives();
    EXPECT_EQ(VnTestUiKeyScene::Text("PAUSED\\OBJECTIVES_OVERALL"), "gate");
    struct Row
    {
        const char* pcText;
        const char* pcRange;
        const char* pcTick;
    };
    const Row rows[] = {
        {"locked", "CLOSED-CLOSED", "OFF-OFF"}, {"open", "OPEN-OPEN", "OFF-OFF"}, {"done", "CLOSED-CLOSED", "ON-ON"}};
    for (int i = 0; i < 3; ++i) {
        const std::string row = "PAUSED\\OBJECTIVE0" + std::to_string(i + 1);
        const std::string tick = "PAUSED\\TICK_OBJ0" + std::to_string(i + 1);
        ASSERT_NE(VnTestUiKeyScene::Entry(row.c_str()), nullptr) << row;
        EXPECT_TRUE(VnTestUiKeyScene::Entry(row.c_str())->m_bShown) << row;
        EXPECT_EQ(VnTestUiKeyScene::Text(row.c_str()), rows[i].pcText) << row;
        EXPECT_EQ(scene.Range(row.c_str()), rows[i].pcRange) << row;
        EXPECT_EQ(scene.Range(tick.c_str()), rows[i].pcTick) << tick;
    }
    EXPECT_TRUE(VnTestUiKeyScene::Entry("PAUSED\\TICK_OBJ03")->m_bShown);
    EXPECT_FALSE(VnTestUiKeyScene::Entry("PAUSED\\TICK_OBJ01")->m_bShown);
    for (const char* pc : {"PAUSED\\OBJECTIVE04", "PAUSED\\OBJECTIVE05"})
        EXPECT_FALSE(VnTestUiKeyScene::Entry(pc)->m_bShown) << pc;
}

// Five rows: of seven parts (one secret), the first five shown take the rows in order and the sixth has none; no
// tick is touched, every part being locked.
TEST(PauseObjectives, TheFiveRowsTakeTheFirstFiveShownPartsAndASixthHasNone)
{
    std::vector<VnTestUiKeyScene::Element> elements = {{"PAUSED\\OBJECTIVES_OVERALL", {"OPEN"}}};
    std::map<std::string, std::string> texts = {{"T_GATE", "gate"}};
    for (int i = 1; i <= 6; ++i) texts["T_PART" + std::to_string(i)] = "part" + std::to_string(i);
    for (int i = 1; i <= 5; ++i) {
        elements.push_back({"PAUSED\\OBJECTIVE0" + std::to_string(i), {"OPEN", "CLOSED"}});
        elements.push_back({"PAUSED\\TICK_OBJ0" + std::to_string(i), {"OFF", "ON"}});
    }
    VnTestUiKeyScene scene("PAUSED", elements, texts);
    for (int i = 1; i <= 5; ++i) ToolHideByHash(TolvarHash(("PAUSED\\TICK_OBJ0" + std::to_string(i)).c_str()), true);
    VnAdventureGame_ObjectivesManager objectives;
    VnAdventureGame_PauseManager pause;
    const auto part = [](const std::string& title, uint32_t uiState) {
        VnAdventureGame_Objective o;
        o.m_uiTitle = TolvarHash(title.c_str());
        o.m_uiState = uiState;
        return o;
    };
    VnAdventureGame_Objective gate = part("T_GATE", VN_OBJECTIVE_ACTIVE);
    gate.m_subObjectives.Items() = {part("T_PART1", VN_OBJECTIVE_LOCKED),  part("T_PART2", VN_OBJECTIVE_LOCKED),
                                    part("T_SECRET", VN_OBJECTIVE_SECRET), part("T_PART3", VN_OBJECTIVE_LOCKED),
                                    part("T_PART4", VN_OBJECTIVE_LOCKED),  part("T_PART5", VN_OBJECTIVE_LOCKED),
                                    part("T_PART6", VN_OBJECTIVE_LOCKED)};
    objectives.GetGlobalObjectives().Items() = {gate};
    pause.GetMenu().FillObjectives();
    for (int i = 1; i <= 5; ++i) {
        const std::string row = "PAUSED\\OBJECTIVE0" + std::to_string(i);
        const std::string tick = "PAUSED\\TICK_OBJ0" + std::to_string(i);
        EXPECT_TRUE(VnTestUiKeyScene::Entry(row.c_str())->m_bShown) << row;
        EXPECT_EQ(VnTestUiKeyScene::Text(row.c_str()), "part" + std::to_string(i)) << row;
        EXPECT_EQ(scene.Range(row.c_str()), "CLOSED-CLOSED") << row;
        EXPECT_FALSE(VnTestUiKeyScene::Entry(tick.c_str())->m_bShown) << tick;
        EXPECT_EQ(VnTestUiKeyScene::Text(tick.c_str()), "-") << tick;
    }
}

// With a mini-game running the menu shows the game's title and its rule, the id's _STRING00 to _STRING04 texts one a
// row in order, instead of the act's objective; a rule of three lines leaves the last two rows hidden.
TEST(PauseObjectives, AMiniGamesTitleAndRuleLinesTakeTheRowsInOrder)
{
    std::vector<VnTestUiKeyScene::Element> elements = {{"PAUSED\\OBJECTIVES_OVERALL", {"OPEN"}}};
    // The rows stand at CLOSED (frame 0) until the menu stands a rule's row open.
    for (int i = 1; i <= 5; ++i) elements.push_back({"PAUSED\\OBJECTIVE0" + std::to_string(i), {"CLOSED", "OPEN"}});
    VnTestUiKeyScene scene("PAUSED", elements,
                           {{"T_GATE", "gate"},
                            {"HACK_TITLE", "hack"},
                            {"HACK_STRING00", "first"},
                            {"HACK_STRING01", "second"},
                            {"HACK_STRING02", "third"}});
    VnAdventureGame_ObjectivesManager objectives;
    VnAdventureGame_Objective gate;
    gate.m_uiTitle = TolvarHash("T_GATE");
    gate.m_uiState = VN_OBJECTIVE_ACTIVE;
    objectives.GetGlobalObjectives().Items() = {gate};
    VnAdventureGame_PauseManager pause;
    pause.SetRunningMiniGame(true, "HACK");
    pause.GetMenu().FillObjectives();
    EXPECT_EQ(VnTestUiKeyScene::Text("PAUSED\\OBJECTIVES_OVERALL"), "hack");
    const char* const apcRows[5] = {"first", "second", "third", nullptr, nullptr};
    for (int i = 0; i < 5; ++i) {
        const std::string row = "PAUSED\\OBJECTIVE0" + std::to_string(i + 1);
        ASSERT_NE(VnTestUiKeyScene::Entry(row.c_str()), nullptr) << row;
        EXPECT_EQ(VnTestUiKeyScene::Entry(row.c_str())->m_bShown, apcRows[i] != nullptr) << row;
        if (!apcRows[i]) continue;
        EXPECT_EQ(VnTestUiKeyScene::Text(row.c_str()), apcRows[i]) << row;
        EXPECT_EQ(scene.Range(row.c_str()), "OPEN-OPEN") << row;
    }
    // The game over, the act's objective is back.
    pause.SetRunningMiniGame(false, "");
    pause.GetMenu().FillObjectives();
    EXPECT_EQ(VnTestUiKeyScene::Text("PAUSED\\OBJECTIVES_OVERALL"), "gate");
}
