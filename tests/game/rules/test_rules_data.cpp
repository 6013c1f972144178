#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"

namespace
{
std::unique_ptr<VnXmlDocument> ReadDataFile(const char* pcRelative)
{
    std::ifstream file(std::string(VN_TEST_SOURCE_ROOT) + "/" + pcRelative, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    auto document = std::make_unique<VnXmlDocument>();
    VnStringStream stream{VnString(text.str().c_str()), pcRelative};
    EXPECT_EQ(document->Load(&stream), 1) << pcRelative;
    return document;
}
} // namespace

TEST(RulesData, TheGamesCataloguesObjectivesAndSpeechTableRead)
{
    VnAdventureGame_CollectablesManager collectables;
    ASSERT_EQ(collectables.LoadCatalogueFrom(ReadDataFile("Data/Common/Collectables/Collectables.VCO")->GetRoot()), 1);
    EXPECT_EQ(collectables.GetRawCatalogue().size(), 50u);
    EXPECT_STREQ(collectables.GetCard(0, 0).m_id.GetCStr(), "ORLEN_01");
    EXPECT_STREQ(collectables.GetCard(4, 9).m_id.GetCStr(), "FIZZ_10");

    for (const char* pc : {"Data/Episode_1/TolvarTool/Objectives/Episode1_Act1.VMO",
                           "Data/Episode_1/TolvarTool/Objectives/Episode1_Act2.VMO",
                           "Data/Episode_1/TolvarTool/Objectives/Episode1_Act3.VMO",
                           "Data/Prototype/TolvarTool/Objectives/Episode0_Act1.VMO"}) {
        VnAdventureGame_ObjectiveList list;
        EXPECT_EQ(VnAdventureGame_ObjectivesManager::ReadObjectivesDocument(ReadDataFile(pc)->GetRoot(), list), 1)
            << pc;
        EXPECT_FALSE(list.IsEmpty()) << pc;
    }

    VnAdventureGame_NarrativeManager narrative;
    narrative.LoadSpeechTable(ReadDataFile("Data/Common/Scripts/VornicGameSidToActorScript.xml")->GetRoot());
    ASSERT_EQ(narrative.GetSpeechTableSize(), 5);
    EXPECT_STREQ(narrative.GetSpeechEntry(1).GetCStr(), "Orlen::The door is open. Let's see what's behind it.");
}
