#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScreenServices.h"
#include "tests/support/engine/VnTestInstalled.h"
#include "tests/support/engine/VnTestRecords.h"

namespace
{
class NoticeRecorder : public VnGameNoticesStandIn
{
public:
    void AddObjectiveNotice(uint32_t uiTitle) override { titles.push_back(uiTitle); }
    std::vector<uint32_t> titles;
    const VnTestInstalled<VnGameNotices> installed{*this};
};

// An act's objectives: the gate (three hints, two parts), the lamp (one hint), a duplicate of the gate.
const char* const kActFile = R"(<ObjectivesEditor><Type>Objectives</Type><Objectives>
<Objective><ID>GATE</ID><TitleHash>OBJ_GATE</TitleHash><DefaultState>ACTIVE</DefaultState>
  <Hints><Hint>Look around.</Hint><Hint>The lever.</Hint></Hints><Hints><X>Pull it.</X></Hints>
  <SubObjectives>
    <Objective><ID>LEVER</ID><DefaultState>ACTIVE</DefaultState></Objective>
    <Objective><ID>DOOR</ID><DefaultState>ACTIVE</DefaultState></Objective>
    <Objective><ID>lever</ID><DefaultState>FAILED</DefaultState></Objective>
  </SubObjectives></Objective>
<Objective><ID>LAMP</ID><TitleHash>OBJ_LAMP</TitleHash><DefaultState>ACTIVE</DefaultState><DefaultState>active</DefaultState>
  <Hints><Hint>Light it.</Hint></Hints></Objective>
<Objective><ID>gate</ID><DefaultState>SECRET</DefaultState></Objective>
<Note>not an objective</Note>
</Objectives></ObjectivesEditor>)";

std::unique_ptr<VnXmlDocument> ParseObjectivesXml(const std::string& text)
{
    auto document = std::make_unique<VnXmlDocument>();
    VnStringStream stream{VnString(text.c_str()), "objectives"};
    EXPECT_EQ(document->Load(&stream), 1);
    return document;
}

class Objectives : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::unique_ptr<VnXmlDocument> document = ParseObjectivesXml(kActFile);
        ASSERT_EQ(
            VnAdventureGame_ObjectivesManager::ReadObjectivesDocument(document->GetRoot(), m_manager.GetCatalogue()),
            1);
    }
    NoticeRecorder m_notices;
    VnAdventureGame_ObjectivesManager m_manager;
};
} // namespace

TEST_F(Objectives, TheCatalogueKeepsOneObjectivePerIdAndOnlyItsTopLevelCanBeActivated)
{
    VnAdventureGame_ObjectiveList& catalogue = m_manager.GetCatalogue();
    ASSERT_EQ(catalogue.GetCount(), 2u);
    const VnAdventureGame_Objective& gate = catalogue[0];
    EXPECT_EQ(gate.m_uiTitle, TolvarHash("OBJ_GATE"));
    EXPECT_EQ(gate.m_uiState, static_cast<uint32_t>(VN_OBJECTIVE_ACTIVE));
    EXPECT_EQ(gate.m_hints.size(), 3u);
    EXPECT_EQ(gate.m_subObjectives.GetCount(), 2u); // "lever" is LEVER again
    // A state name must match exactly: "active" leaves ACTIVE as the earlier child set it.
    EXPECT_EQ(catalogue[1].m_uiState, static_cast<uint32_t>(VN_OBJECTIVE_ACTIVE));

    m_manager.AddGlobalObjective("door"); // a sub-objective: not activated
    EXPECT_TRUE(m_manager.GetGlobalObjectives().IsEmpty());
    m_manager.AddGlobalObjective("gate");
    m_manager.AddGlobalObjective("GATE");
    EXPECT_EQ(m_manager.GetGlobalObjectives().GetCount(), 1u);
    EXPECT_EQ(m_notices.titles, (std::vector<uint32_t>{TolvarHash("OBJ_GATE"), TolvarHash("OBJ_GATE")}));
    m_manager.AddGlobalObjective("nothing");
    EXPECT_EQ(m_notices.titles.size(), 2u);

    // Not an objectives document: the list is left empty.
    std::unique_ptr<VnXmlDocument> other =
        ParseObjectivesXml("<CollectablesEditor><Objectives><Objective><ID>X</ID></Objective></Objectives>"
                           "</CollectablesEditor>");
    EXPECT_EQ(VnAdventureGame_ObjectivesManager::ReadObjectivesDocument(other->GetRoot(), m_manager.GetCatalogue()), 0);
    EXPECT_TRUE(m_manager.GetCatalogue().IsEmpty());
}

TEST_F(Objectives, TheFirstUnfinishedPartDecidesAnActiveObjective)
{
    struct Case
    {
        const char* pcWhat;
        uint32_t uiLever, uiDoor;
        uint32_t uiGate;
    };
    const Case cases[] = {
        {"both parts complete", VN_OBJECTIVE_COMPLETE, VN_OBJECTIVE_COMPLETE, VN_OBJECTIVE_COMPLETE},
        {"the first failed, the second still active", VN_OBJECTIVE_FAILED, VN_OBJECTIVE_ACTIVE, VN_OBJECTIVE_FAILED},
        {"the first active, the second failed", VN_OBJECTIVE_ACTIVE, VN_OBJECTIVE_FAILED, VN_OBJECTIVE_ACTIVE},
        {"the first complete, the second failed", VN_OBJECTIVE_COMPLETE, VN_OBJECTIVE_FAILED, VN_OBJECTIVE_FAILED},
    };
    for (const Case& c : cases) {
        m_manager.GetGlobalObjectives().Clear();
        m_manager.AddGlobalObjective("GATE");
        m_manager.SetGlobalObjectiveState("lever", c.uiLever);
        m_manager.SetGlobalObjectiveState("DOOR", c.uiDoor);
        EXPECT_EQ(m_manager.GetGlobalObjectives()[0].m_uiState, c.uiGate) << c.pcWhat;
        // The parts keep what scripts gave them.
        EXPECT_EQ(m_manager.GetGlobalObjectives()[0].m_subObjectives[1].m_uiState, c.uiDoor) << c.pcWhat;
    }
    // Only an active objective is judged by its parts: locked, or still secret, it keeps its state when they end.
    for (const uint32_t uiHeld : {VN_OBJECTIVE_LOCKED, VN_OBJECTIVE_SECRET}) {
        m_manager.GetGlobalObjectives().Clear();
        m_manager.AddGlobalObjective("GATE");
        m_manager.SetGlobalObjectiveState("GATE", uiHeld);
        m_manager.SetGlobalObjectiveState("LEVER", VN_OBJECTIVE_COMPLETE);
        m_manager.SetGlobalObjectiveState("DOOR", VN_OBJECTIVE_FAILED);
        EXPECT_EQ(m_manager.GetGlobalObjectives()[0].m_uiState, uiHeld);
    }
    // Without parts only a script completes it; a state beyond FAILED is refused.
    m_manager.AddGlobalObjective("LAMP");
    m_manager.SetGlobalObjectiveState("LAMP", 5);
    EXPECT_EQ(m_manager.GetGlobalObjectives()[1].m_uiState, static_cast<uint32_t>(VN_OBJECTIVE_ACTIVE));
    m_manager.SetGlobalObjectiveState("LAMP", VN_OBJECTIVE_COMPLETE);
    EXPECT_EQ(m_manager.GetGlobalObjectives()[1].m_uiState, static_cast<uint32_t>(VN_OBJECTIVE_COMPLETE));
}

TEST_F(Objectives, HintsComeFromTheLastActivatedObjectiveFirstAndCycle)
{
    m_manager.AddGlobalObjective("LAMP");
    m_manager.AddGlobalObjective("GATE");
    // GATE (three hints) then LAMP (one); the parts have no hints.
    ASSERT_EQ(m_manager.GetNumberOfQueryableObjectives(), 2u);
    const char* const apcExpected[] = {"Look around.", "The lever.", "Pull it.", "Look around."};
    for (const char* pc : apcExpected) EXPECT_STREQ(m_manager.QueryObjective(0), pc);
    EXPECT_STREQ(m_manager.QueryObjective(1), "Light it.");
    EXPECT_STREQ(m_manager.QueryObjective(2), "");
    m_manager.SetGlobalObjectiveState("LAMP", VN_OBJECTIVE_COMPLETE);
    EXPECT_EQ(m_manager.GetNumberOfQueryableObjectives(), 1u);
}

// An objective activated from the catalogue starts its hints at the first, wherever the catalogue's own cycle stands.
TEST_F(Objectives, AnActivatedObjectiveStartsItsHintsAtTheFirst)
{
    VnAdventureGame_Objective* pGate = m_manager.GetCatalogue().Find("GATE", false);
    ASSERT_NE(pGate, nullptr);
    EXPECT_STREQ(pGate->NextHint(), "Look around.");
    EXPECT_STREQ(pGate->NextHint(), "The lever.");
    m_manager.AddGlobalObjective("GATE");
    EXPECT_STREQ(m_manager.QueryObjective(0), "Look around.");
}

TEST_F(Objectives, SavedObjectivesComeBackWithTheirHintCycleAndDamagedOnesAreCalmed)
{
    m_manager.AddGlobalObjective("GATE");
    m_manager.SetGlobalObjectiveState("LEVER", VN_OBJECTIVE_COMPLETE);
    m_manager.QueryObjective(0);
    VnXmlDocument saved;
    saved.GetRoot().SetName("VornicVistaProject");
    m_manager.SaveState(&saved.GetRoot());
    VnStringStream text("saved");
    saved.Save(&text);
    const std::string written = text.GetText().GetCStr();
    EXPECT_NE(written.find("<Tag>GATE</Tag>"), std::string::npos) << written;
    EXPECT_NE(written.find("<Count>1</Count>"), std::string::npos) << written;

    VnAdventureGame_ObjectivesManager loaded;
    std::unique_ptr<VnXmlDocument> again = ParseObjectivesXml(written);
    loaded.LoadState(&again->GetRoot());
    ASSERT_EQ(loaded.GetGlobalObjectives().GetCount(), 1u);
    const VnAdventureGame_Objective& gate = loaded.GetGlobalObjectives()[0];
    EXPECT_EQ(gate.m_uiTitle, TolvarHash("OBJ_GATE"));
    EXPECT_EQ(gate.m_hints.size(), 3u);
    EXPECT_EQ(gate.m_subObjectives[0].m_uiState, static_cast<uint32_t>(VN_OBJECTIVE_COMPLETE));
    EXPECT_STREQ(loaded.QueryObjective(0), "The lever."); // the cycle goes on where it was

    // An actor's saved list starts with its name: an empty SECRET objective; a
    // state no objective has (5, the first past FAILED, or 7) reads as SECRET.
    std::unique_ptr<VnXmlDocument> actor =
        ParseObjectivesXml("<Objectives><ActorName>Orlen</ActorName><Objective><Tag>A</Tag>"
                           "<TolvarHash>1</TolvarHash><State>7</State><Count>0</Count></Objective><Objective><Tag>B"
                           "</Tag><TolvarHash>1</TolvarHash><State>5</State><Count>0</Count></Objective></Objectives>");
    VnAdventureGame_ObjectiveList list;
    list.ReadXml(actor->GetRoot());
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_STREQ(list[0].m_id.GetCStr(), "");
    EXPECT_STREQ(list[1].m_id.GetCStr(), "A");
    EXPECT_EQ(list[1].m_uiState, static_cast<uint32_t>(VN_OBJECTIVE_SECRET));
    EXPECT_EQ(list[2].m_uiState, static_cast<uint32_t>(VN_OBJECTIVE_SECRET));
}

// A saved game's objectives come only from its "GlobalObjectives": another element of the manager's state leaves
// the objectives in play as they are.
TEST_F(Objectives, OnlyTheSavedGlobalObjectivesAreRead)
{
    m_manager.AddGlobalObjective("LAMP");
    std::unique_ptr<VnXmlDocument> saved = ParseObjectivesXml(
        "<Save><AdventureGame_ObjectivesManager><Notes><Objective><Tag>X</Tag><TolvarHash>1</TolvarHash>"
        "<State>2</State><Count>0</Count></Objective></Notes></AdventureGame_ObjectivesManager></Save>");
    m_manager.LoadState(&saved->GetRoot());
    ASSERT_EQ(m_manager.GetGlobalObjectives().GetCount(), 1u);
    EXPECT_STREQ(m_manager.GetGlobalObjectives()[0].m_id.GetCStr(), "LAMP");
    // The saved list replaces the one in play, however often it is read.
    std::unique_ptr<VnXmlDocument> global = ParseObjectivesXml(
        "<Save><AdventureGame_ObjectivesManager><GlobalObjectives><Objective><Tag>X</Tag><TolvarHash>1</TolvarHash>"
        "<State>2</State><Count>0</Count></Objective></GlobalObjectives></AdventureGame_ObjectivesManager></Save>");
    for (int i = 0; i < 2; ++i) {
        m_manager.LoadState(&global->GetRoot());
        ASSERT_EQ(m_manager.GetGlobalObjectives().GetCount(), 1u) << i;
        EXPECT_STREQ(m_manager.GetGlobalObjectives()[0].m_id.GetCStr(), "X") << i;
    }
}

TEST_F(Objectives, NestingIsReadToItsLimitAndNoDeeper)
{
    // 40 levels of sub-objectives below one top-level objective.
    std::string text = "<ObjectivesEditor><Objectives><Objective><ID>L0</ID>";
    for (int i = 1; i <= 40; ++i) text += "<SubObjectives><Objective><ID>L" + std::to_string(i) + "</ID>";
    for (int i = 1; i <= 40; ++i) text += "</Objective></SubObjectives>";
    text += "</Objective></Objectives></ObjectivesEditor>";
    std::unique_ptr<VnXmlDocument> document = ParseObjectivesXml(text);
    VnAdventureGame_ObjectiveList list;
    ASSERT_EQ(VnAdventureGame_ObjectivesManager::ReadObjectivesDocument(document->GetRoot(), list), 1);
    EXPECT_NE(list.Find("L32", true), nullptr);
    EXPECT_EQ(list.Find("L33", true), nullptr);

    // A saved game's objectives stop at the same depth.
    const auto saved = [](int i) {
        return "<Objective><Tag>L" + std::to_string(i) +
               "</Tag><TolvarHash>0</TolvarHash><State>2</State><Count>0</Count>";
    };
    std::string save = "<Saved><AdventureGame_ObjectivesManager><GlobalObjectives>" + saved(0);
    for (int i = 1; i <= 40; ++i) save += "<SubObjectives>" + saved(i);
    for (int i = 1; i <= 40; ++i) save += "</Objective></SubObjectives>";
    save += "</Objective></GlobalObjectives></AdventureGame_ObjectivesManager></Saved>";
    std::unique_ptr<VnXmlDocument> savedDocument = ParseObjectivesXml(save);
    m_manager.LoadState(&savedDocument->GetRoot());
    EXPECT_NE(m_manager.GetGlobalObjectives().Find("L32", true), nullptr);
    EXPECT_EQ(m_manager.GetGlobalObjectives().Find("L33", true), nullptr);
}

TEST_F(Objectives, TheHintListWalksActiveObjectivesAndTheirActivePartsOnly)
{
    // A with two active parts (one of them only through its own part) and a complete one; B locked with an
    // active part; C without hints of its own but with an active part.
    std::unique_ptr<VnXmlDocument> document = ParseObjectivesXml(R"(<ObjectivesEditor><Objectives>
<Objective><ID>A</ID><DefaultState>ACTIVE</DefaultState><Hints><Hint>a</Hint></Hints><SubObjectives>
  <Objective><ID>A1</ID><DefaultState>ACTIVE</DefaultState><Hints><Hint>a1</Hint></Hints></Objective>
  <Objective><ID>A2</ID><DefaultState>COMPLETE</DefaultState><Hints><Hint>a2</Hint></Hints></Objective>
  <Objective><ID>A3</ID><DefaultState>ACTIVE</DefaultState><SubObjectives>
    <Objective><ID>A31</ID><DefaultState>ACTIVE</DefaultState><Hints><Hint>a31</Hint></Hints></Objective>
  </SubObjectives></Objective></SubObjectives></Objective>
<Objective><ID>B</ID><DefaultState>LOCKED</DefaultState><Hints><Hint>b</Hint></Hints><SubObjectives>
  <Objective><ID>B1</ID><DefaultState>ACTIVE</DefaultState><Hints><Hint>b1</Hint></Hints></Objective>
</SubObjectives></Objective>
<Objective><ID>C</ID><DefaultState>ACTIVE</DefaultState><SubObjectives>
  <Objective><ID>C1</ID><DefaultState>ACTIVE</DefaultState><Hints><Hint>c1</Hint></Hints></Objective>
</SubObjectives></Objective>
</Objectives></ObjectivesEditor>)");
    ASSERT_EQ(VnAdventureGame_ObjectivesManager::ReadObjectivesDocument(document->GetRoot(), m_manager.GetCatalogue()),
              1);
    for (const char* pcId : {"A", "B", "C"}) m_manager.AddGlobalObjective(pcId);
    // C (activated last) first: its part; B is locked, its part not walked; then A, its part, A3's part.
    const char* const apcExpected[] = {"c1", "a", "a1", "a31"};
    ASSERT_EQ(m_manager.GetNumberOfQueryableObjectives(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_STREQ(m_manager.QueryObjective(i), apcExpected[i]) << i;
}

TEST_F(Objectives, AResetForgetsTheLastActsObjectivesAndItsCatalogue)
{
    m_manager.AddGlobalObjective("GATE");
    m_manager.AddGlobalObjective("LAMP");
    ASSERT_EQ(m_manager.GetNumberOfQueryableObjectives(), 2u);
    m_manager.Reset(); // no act is known: nothing is read in their place
    EXPECT_TRUE(m_manager.GetGlobalObjectives().IsEmpty());
    EXPECT_TRUE(m_manager.GetCatalogue().IsEmpty());
    EXPECT_EQ(m_manager.GetNumberOfQueryableObjectives(), 0u);
    EXPECT_STREQ(m_manager.QueryObjective(0), "");
}

// Asked for the running act (-1, -1), the manager reads that act's own file in its episode's folder: the
// episode's number is not taken for the act, nor the act's for the episode.
TEST(ObjectivesFile, TheRunningActsObjectivesComeFromItsOwnFile)
{
    VnTestRecordWorld world(&VnRegisterGameRulesTypes);
    // The act's own file, and the two a swapped number would read.
    for (const char* pcName :
         {"Episode_2/TolvarTool/Objectives/Episode2_Act3", "Episode_2/TolvarTool/Objectives/Episode2_Act2",
          "Episode_3/TolvarTool/Objectives/Episode3_Act3"}) {
        const std::string path = std::string("Data/") + pcName + ".VMO";
        std::filesystem::create_directories(std::filesystem::path(world.HostPath(path)).parent_path());
        world.Write(path, std::string("<ObjectivesEditor><Objectives><Objective><ID>") +
                              (std::strrchr(pcName, '/') + 1) + "</ID></Objective></Objectives></ObjectivesEditor>");
    }
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    auto* pObjectives = VnAdventureGame_ObjectivesManager::GetInstance();
    ASSERT_TRUE(pGame && pObjectives);
    pGame->SetEpisodeAct(2, 3);
    EXPECT_EQ(pObjectives->LoadObjectives(-1, -1, nullptr), 1);
    ASSERT_EQ(pObjectives->GetCatalogue().GetCount(), 1u);
    EXPECT_STREQ(pObjectives->GetCatalogue()[0].m_id.GetCStr(), "Episode2_Act3");
    // An act with no file: none, and the list is empty.
    pGame->SetEpisodeAct(2, 1);
    EXPECT_EQ(pObjectives->LoadObjectives(-1, -1, nullptr), 0);
    EXPECT_TRUE(pObjectives->GetCatalogue().IsEmpty());
}
