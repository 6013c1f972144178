// Workspaces and projects read from node records: managers found by class,
// records matched or created, attributes read, parents linked (instances after
// the file), projects filing their nodes, nested projects only from
// workspaces; bad records skipped with their file and line; cut files refused;
// asynchronous loads linked on the main thread; and saved projects reading
// back into the same nodes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/VnMemoryManager.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnXmlDocument.h"
#include "platform/files/VnFileManager.h"
#include "platform/records/VnNodeRecords.h"
#include "platform/records/VnProjectManager.h"
#include "platform/records/VnWorkspaceManager.h"
#include "tests/support/engine/VnTestRecords.h"
#include "tests/support/engine/VnTestVpcFixtures.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
const char* const kHeader = "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n";
const char* const kFooter = "</VornicVistaProject>\n";

std::string Project(const std::vector<std::string>& records)
{
    std::string text = kHeader;
    for (const std::string& record : records) text += record + "\n";
    text += kFooter;
    return text;
}

// One record: tag, name, further children.
std::string Rec(const char* pcTag, const char* pcName, const std::string& more = "")
{
    std::string text = "<";
    text += pcTag;
    text += "><VnNodeName>";
    text += pcName;
    text += "</VnNodeName>";
    text += more;
    text += "</";
    text += pcTag;
    text += ">";
    return text;
}

std::string Parent(const char* pcText) { return std::string("<VnParent>") + pcText + "</VnParent>"; }
std::string DefName(const char* pcText) { return std::string("<VnDefNodeName>") + pcText + "</VnDefNodeName>"; }

// The project of the first tests: a manager's settings, two definitions (one
// under the other), a scene, an instance under it and one under that, and
// records that are skipped by rule.
std::string HallProject()
{
    return Project({
        Rec("D-TRMG-TRMG", "", "<VnTestRecordManager><m_uiSetting>0000002a </m_uiSetting></VnTestRecordManager>"),
        Rec("D-TRMG-TRDF", "Lamp",
            "<VnTestRecordDef><m_fSize>2.500000 </m_fSize><m_uiCount>0000000c </m_uiCount>"
            "<m_Label>Brass &amp; &lt;glass&gt;</m_Label></VnTestRecordDef>"),
        Rec("D-TRMG-TRDF", "Shade", Parent("TRMG-TRDF:Lamp")), Rec("I-VSCM-VSCN", "Hall", DefName("DefNodeMissing")),
        Rec("I-TRMG-TRSG", "Lamp:0",
            Parent("VSCM-VSCN:Hall") + DefName("Lamp") +
                "<VnTestRecordInstance><m_fWeight>4.000000 </m_fWeight></VnTestRecordInstance>"),
        Rec("I-TRMG-TRSG", "Bulb", Parent("TRMG-TRSG:Lamp:0") + DefName("DefNodeMissing")),
        Rec("I-TRMG-TRSG", "Loose", DefName("Lamp")), // no parent and not a scene: skipped
        Rec("D-TRMG-TRDF", "PropBatch01"),            // "batch" in the name: skipped
    });
}

class RecordTest : public ::testing::Test
{
protected:
    VnTestRecordWorld m_world;

    // See AsynchronousLoadsThatRunOutOfMemoryAreRefusedWhole below.
    void RefuseAsynchronousLoadsOutOfMemory(bool bLoaderThread);

    // How many nodes the world holds: a refused load leaves every count as it was.
    struct Held
    {
        uint32_t uiDefs, uiInstances, uiProjects, uiWorkspaces;
        bool operator==(const Held&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Held& h)
        {
            return o << h.uiDefs << " definitions, " << h.uiInstances << " instances, " << h.uiProjects << " projects, "
                     << h.uiWorkspaces << " workspaces";
        }
    };
    Held Holding()
    {
        auto count = [](VnManagerBase& manager) {
            uint32_t ui = 0;
            for (VnNodeBase* p = manager.GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) ++ui;
            return ui;
        };
        return {m_world.CountDefs(), m_world.CountInstances(), count(m_world.Projects()), count(m_world.Workspaces())};
    }
};

VnDefProjectNode* AsProject(const VnNodeRef& node) { return dynamic_cast<VnDefProjectNode*>(node.Get()); }

// The text written as a project file and loaded at once (loaded keeps it): the project, null when it is not one.
VnDefProjectNode* LoadWritten(VnTestRecordWorld& world, const char* pcPath, const std::string& text, VnNodeRef& loaded)
{
    world.Write(pcPath, text);
    loaded = world.Load(pcPath);
    return AsProject(loaded);
}

// The project saved again ("again.vvp") holds the text's records, as they stand after the file's header.
void ExpectSavedAgainAs(VnTestRecordWorld& world, VnDefProjectNode& project, const std::string& text)
{
    ASSERT_EQ(1, project.SaveToFile("again.vvp", 0));
    auto Body = [](const std::string& t) { return t.substr(t.find("<VornicVistaProject>")); };
    EXPECT_EQ(Body(text), Body(world.Read("again.vvp")));
}
} // namespace

TEST(RecordTags, TagsAndParentTextsAreCheckedBeforeUse)
{
    struct Case
    {
        const char* pcTag;
        bool bValid, bInstance;
        const char* pcManager;
        const char* pcClass;
    };
    const Case aCases[] = {
        {"D-VWIM-VWIM", true, false, "VWIM", "VWIM"}, {"I-TRMG-TRSG", true, true, "TRMG", "TRSG"},
        {"i-TRMG-TRSG", true, true, "TRMG", "TRSG"},  {"D-TRMI-ABCD", true, true, "TRMI", "ABCD"}, // "I-" inside
        {"D-TRMG-TRS", false, false, "", ""},         {"D-TRMG-TRSGX", false, false, "", ""},
        {"DTRMG-TRSGX", false, false, "", ""},        {"X-TRMG-TRSG", false, false, "", ""},
        {"D-TRMG_TRSG", false, false, "", ""},        {"", false, false, "", ""},
    };
    for (const Case& c : aCases) {
        VnRecordTag tag;
        ASSERT_EQ(c.bValid, VnParseRecordTag(c.pcTag, tag)) << c.pcTag;
        if (!c.bValid) continue;
        EXPECT_EQ(c.bInstance, tag.bInstance) << c.pcTag;
        EXPECT_STREQ(c.pcManager, VnClassIdText(tag.cManager).ac) << c.pcTag;
        EXPECT_STREQ(c.pcClass, VnClassIdText(tag.cClass).ac) << c.pcTag;
    }
    VnClassId cManager = 0;
    VnClassId cClass = 0;
    const char* pcName = nullptr;
    ASSERT_TRUE(VnParseParentText("TRMG-TRDF:Lamp:0", cManager, cClass, pcName));
    EXPECT_EQ(VN_CLASSID("TRMG"), cManager);
    EXPECT_EQ(VN_CLASSID("TRDF"), cClass);
    EXPECT_STREQ("Lamp:0", pcName);
    ASSERT_TRUE(VnParseParentText("TRMG-TRDF:", cManager, cClass, pcName)); // exactly ten characters
    EXPECT_STREQ("", pcName);
    for (const char* pcBad : {"TRMG-TRDF", "TRMGxTRDF:A", "TRMG-TRDFxA", "", "TRMG"})
        EXPECT_FALSE(VnParseParentText(pcBad, cManager, cClass, pcName)) << pcBad;
    EXPECT_TRUE(VnNameContainsBatch("PropBATCH01"));
    EXPECT_FALSE(VnNameContainsBatch("Bat ch"));
}

TEST_F(RecordTest, AProjectReadsManagersDefinitionsAndInstancesAndLinksParentsAfterTheFile)
{
    VnNodeRef loaded;
    VnDefProjectNode* pProject = LoadWritten(m_world, "hall.vvp", HallProject(), loaded);
    ASSERT_NE(nullptr, pProject);
    EXPECT_STREQ("hall.vvp", pProject->GetName());

    EXPECT_EQ(42u, static_cast<VnTestRecordManager&>(m_world.Records()).m_uiSetting);
    VnTestRecordDef* pLamp = m_world.FindDef("Lamp");
    VnTestRecordDef* pShade = m_world.FindDef("Shade");
    ASSERT_TRUE(pLamp && pShade);
    EXPECT_FLOAT_EQ(2.5f, pLamp->m_fSize);
    EXPECT_EQ(12u, pLamp->m_uiCount);
    EXPECT_STREQ("Brass & <glass>", pLamp->m_label.GetCStr());
    EXPECT_EQ(pLamp, pShade->GetParent());

    VnTestRecordInstance* pLamp0 = m_world.FindInstance("Lamp:0");
    VnTestRecordInstance* pBulb = m_world.FindInstance("Bulb");
    auto* pHall = dynamic_cast<VnSgNode*>(m_world.Find("Hall"));
    ASSERT_TRUE(pLamp0 && pBulb && pHall);
    EXPECT_EQ(pLamp, pLamp0->GetDefinition());
    EXPECT_FLOAT_EQ(4.0f, pLamp0->m_fWeight);
    EXPECT_EQ(pHall, pLamp0->GetParent());
    EXPECT_EQ(pLamp0, pBulb->GetParent());
    EXPECT_EQ(nullptr, pBulb->GetDefinition());
    EXPECT_NE(0u, pBulb->GetSgFlags() & VN_SGF_MISSING_DEFINITION);
    EXPECT_EQ(0u, pLamp0->GetSgFlags() & VN_SGF_MISSING_DEFINITION);

    // Filed in the project; the being-loaded marks are gone once the links are resolved.
    EXPECT_EQ(2u, pProject->m_definitions.GetCount());
    EXPECT_EQ(3u, pProject->m_instances.GetCount());
    for (VnNodeBase* p : std::initializer_list<VnNodeBase*>{pLamp, pShade, pLamp0, pBulb, pHall}) {
        EXPECT_TRUE(pProject->Contains(p)) << p->GetNameOrNoName();
        EXPECT_FALSE(p->HasExtFlags(VN_EF_ASYNC_OUT_OF_SERVICE)) << p->GetNameOrNoName();
    }
    EXPECT_EQ(0u, m_world.Workspaces().GetPendingLinkCount());
    EXPECT_EQ(nullptr, m_world.FindInstance("Loose"));
    EXPECT_EQ(nullptr, m_world.FindDef("PropBatch01"));

    // Loading the same path again gives the same project.
    VnNodeRef again = m_world.Load("hall.vvp");
    EXPECT_EQ(pProject, again.Get());
    EXPECT_EQ(2u, m_world.CountDefs());
}

TEST_F(RecordTest, TheProgressTextIsTheLastRecordElementsText)
{
    // The loading screen shows the text a record element holds beside its children.
    m_world.Write("two.vvp", Project({Rec("D-TRMG-TRDF", "First"),
                                      "<D-TRMG-TRDF>Hanging lamps<VnNodeName>Second</VnNodeName></D-TRMG-TRDF>"}));
    VnNodeRef loaded = m_world.Load("two.vvp");
    ASSERT_NE(nullptr, AsProject(loaded));
    ASSERT_NE(nullptr, m_world.FindDef("Second"));
    EXPECT_EQ(2u, m_world.Projects().GetProgressIndex());
    VnString text;
    m_world.Projects().GetProgressText(text);
    EXPECT_STREQ("Hanging lamps", text.GetCStr());
    // A workspace shows its records' texts the same way.
    m_world.Write("lamps.vvw", Project({Rec("D-VPRM-VMPD", "two.vvp"),
                                        "<D-TRMG-TRDF>Street lamps<VnNodeName>Third</VnNodeName></D-TRMG-TRDF>"}));
    ASSERT_NE(nullptr, m_world.Load("lamps.vvw").Get());
    EXPECT_EQ(2u, m_world.Workspaces().GetProgressIndex());
    EXPECT_STREQ("Street lamps", m_world.Workspaces().GetProgressText().GetCStr());
}

TEST_F(RecordTest, BadRecordsAreSkippedWithTheirFileAndLine)
{
    struct Case
    {
        std::string record;
        const char* pcMessage;
    };
    const Case aCases[] = {
        {Rec("D-TRMG-XXXX", "A"), "record <D-TRMG-XXXX> \"A\" names a class that is not registered"},
        {Rec("X-TRMG-TRDF", "B"), "record <X-TRMG-TRDF> \"B\" has a tag"},
        {Rec("D-TRMG-TRDF", "C", Parent("TRMG-TRDF:Later")), "\"C\" names a parent that is not loaded before it"},
        {Rec("D-TRMG-TRDF", "Later"), nullptr},
        {Rec("D-TRMG-TRDF", "D", Parent("TRMGTRDF")), "\"D\" has a VnParent that is not MMMM-CCCC:name"},
        {Rec("D-TRMG-TRDF", "E", Parent("ZZZZ-TRDF:Later")), "\"E\" names a parent class that is not registered"},
        {Rec("D-TRMG-TRDF", "F", "<VnTestRecordDef><m_fSize>big</m_fSize></VnTestRecordDef>"),
         "\"F\": attribute m_fSize has the bad value text \"big\""},
        {"<D-TRMG-TRDF></D-TRMG-TRDF>", "record <D-TRMG-TRDF> \"\" has no name element"},
        {Rec("D-TRMG-TRDF", "G"), nullptr},
        {Rec("D-TRMG-TRDF", "G", Parent("TRMG-TRDF:G")), "\"G\": its parent \"G\" lies below it"},
        {Rec("I-TRMG-TRSG", "P", Parent("TRMG-TRSG:Q") + DefName("DefNodeMissing")), nullptr},
        {Rec("I-TRMG-TRSG", "Q", Parent("TRMG-TRSG:P") + DefName("DefNodeMissing")), nullptr},
        {Rec("I-TRMG-XXXX", "R", Parent("TRMG-TRSG:P")), "\"R\" names a class that is not registered"},
        {Rec("D-TRMG-TRDF", "Good"), nullptr},
    };
    std::vector<std::string> records;
    for (const Case& c : aCases) records.push_back(c.record);
    m_world.Write("bad.vvp", Project(records));
    VnTestLogCapture log;
    VnNodeRef loaded = m_world.Load("bad.vvp");
    ASSERT_NE(nullptr, AsProject(loaded)); // the file parsed: its good records are read
    int iLine = 3;                         // the records start on line 3
    for (const Case& c : aCases) {
        if (c.pcMessage) {
            // The message names the file and the record's line.
            const std::string where = "bad.vvp(" + std::to_string(iLine) + "): record <";
            bool bFound = false;
            for (const std::string& line : log.GetLines())
                bFound |= line.find(where) != std::string::npos && line.find(c.pcMessage) != std::string::npos;
            EXPECT_TRUE(bFound) << where << " ... " << c.pcMessage << "\n" << log.GetText();
        }
        ++iLine;
    }
    // One of the two instances pointing at each other is linked; the other would close a loop.
    EXPECT_TRUE(log.Contains("bad.vvp(14): instance \"Q\": its parent \"P\" lies below it; not linked."))
        << log.GetText();
    VnTestRecordInstance* pP = m_world.FindInstance("P");
    VnTestRecordInstance* pQ = m_world.FindInstance("Q");
    ASSERT_TRUE(pP && pQ);
    EXPECT_TRUE((pP->GetParent() == pQ) != (pQ->GetParent() == pP));

    // What was read, and what was not.
    for (const char* pcName : {"Later", "F", "G", "Good"}) EXPECT_NE(nullptr, m_world.FindDef(pcName)) << pcName;
    for (const char* pcName : {"A", "B", "C", "D", "E"}) EXPECT_EQ(nullptr, m_world.Find(pcName)) << pcName;
    EXPECT_FLOAT_EQ(1.0f, m_world.FindDef("F")->m_fSize); // kept its value
    EXPECT_EQ(nullptr, m_world.FindDef("G")->GetParent());
    EXPECT_EQ(4u, m_world.CountDefs()); // Later, F, G once, Good
}

TEST_F(RecordTest, AFileCutAnywhereIsRefusedWhole)
{
    const std::string text = HallProject();
    const size_t uiEnd = text.find(kFooter) + std::strlen("</VornicVistaProject>");
    VnTestLogCapture log;
    for (size_t uiCut = 0; uiCut < uiEnd; uiCut += 7) {
        m_world.Write("cut.vvp", text.substr(0, uiCut));
        VnNodeRef loaded = m_world.Load("cut.vvp");
        ASSERT_EQ(nullptr, loaded.Get()) << uiCut << ": " << text.substr(0, uiCut);
    }
    // The last byte missing is enough.
    m_world.Write("cut.vvp", text.substr(0, uiEnd - 1));
    EXPECT_EQ(nullptr, m_world.Load("cut.vvp").Get());
    EXPECT_EQ(0u, m_world.CountDefs());
    EXPECT_EQ(0u, m_world.CountInstances());
    EXPECT_EQ(nullptr, m_world.Projects().GetFirstDefNode());
    EXPECT_TRUE(log.Contains("\"cut.vvp\" is not a readable record file; nothing loaded from it."));
    // Whole, it loads.
    m_world.Write("cut.vvp", text.substr(0, uiEnd));
    EXPECT_NE(nullptr, m_world.Load("cut.vvp").Get());
}

TEST_F(RecordTest, AWorkspaceLoadsItsProjectsInOrderAndProjectsLoadNone)
{
    m_world.Write("p1.vvp", Project({Rec("D-VPRM-VMPD", "p2.vvp"), Rec("D-TRMG-TRDF", "FromOne")}));
    m_world.Write("p2.vvp", Project({Rec("D-TRMG-TRDF", "FromTwo")}));
    m_world.Write("level.vvw",
                  Project({Rec("D-VPRM-VMPD", "p1.vvp"), Rec("D-VPRM-VMPD", "p2.vvp"),
                           Rec("I-VSCM-VSCN", "Stage", DefName("DefNodeMissing")), Rec("D-TRMG-TRDF", "Post"),
                           Rec("I-TRMG-TRSG", "PostOne", Parent("VSCM-VSCN:Stage") + DefName("Post"))}));
    VnNodeRef loaded = m_world.Load("level.vvw");
    auto* pWorkspace = dynamic_cast<VnDefWorkspaceNode*>(loaded.Get());
    ASSERT_NE(nullptr, pWorkspace);
    ASSERT_EQ(2u, pWorkspace->m_projects.GetCount());
    auto* pOne = dynamic_cast<VnDefProjectNode*>(pWorkspace->m_projects.Get(0));
    auto* pTwo = dynamic_cast<VnDefProjectNode*>(pWorkspace->m_projects.Get(1));
    ASSERT_TRUE(pOne && pTwo);
    EXPECT_STREQ("p1.vvp", pOne->GetName());
    EXPECT_STREQ("p2.vvp", pTwo->GetName());
    // p1's own project record was not followed; p2 came from the workspace.
    EXPECT_TRUE(pOne->Contains(m_world.FindDef("FromOne")));
    EXPECT_FALSE(pOne->Contains(m_world.FindDef("FromTwo")));
    EXPECT_TRUE(pTwo->Contains(m_world.FindDef("FromTwo")));
    // The workspace's own scene is held by the workspace.
    VnNodeBase* pStage = m_world.Find("Stage");
    ASSERT_NE(nullptr, pStage);
    EXPECT_TRUE(pWorkspace->m_loose.Contains(pStage));
    // An instance the workspace made itself is in service once the load ends
    // (it took the loading mark from its definition; no project batch clears it).
    VnSgNode* pPost = dynamic_cast<VnSgNode*>(m_world.Find("PostOne"));
    ASSERT_NE(nullptr, pPost);
    EXPECT_TRUE(pWorkspace->m_loose.Contains(pPost));
    EXPECT_FALSE(pPost->HasExtFlags(VN_EF_ASYNC_OUT_OF_SERVICE));
    EXPECT_FALSE(m_world.FindDef("Post")->HasExtFlags(VN_EF_ASYNC_OUT_OF_SERVICE));

    // The same path gives the same workspace; another spelling reads the file again.
    EXPECT_EQ(pWorkspace, m_world.Load("level.vvw").Get());
    VnNodeRef other = m_world.Load("./level.vvw");
    ASSERT_NE(nullptr, other.Get());
    EXPECT_NE(pWorkspace, other.Get());
}

TEST_F(RecordTest, AsynchronousLoadsParseOnTheLoaderAndLinkOnTheMainThread)
{
    m_world.Write("p1.vvp",
                  Project({Rec("D-TRMG-TRDF", "AsyncDef"),
                           Rec("I-TRMG-TRSG", "AsyncInstance", Parent("VSCM-VSCN:AsyncStage") + DefName("AsyncDef"))}));
    // The stage comes first: a project's pending links are resolved when it ends.
    m_world.Write("level.vvw",
                  Project({Rec("I-VSCM-VSCN", "AsyncStage", DefName("DefNodeMissing")), Rec("D-VPRM-VMPD", "p1.vvp")}));
    VnNodeRef request;
    ASSERT_EQ(1, m_world.Files().LoadFile(request, "level.vvw", VN_LOAD_ASYNC, nullptr, nullptr, nullptr));
    auto* pRequest = dynamic_cast<VnDefAsyncFileHandle*>(request.Get());
    ASSERT_NE(nullptr, pRequest);
    // The loader parses; nothing reaches the trees until the main thread takes it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_world.Files().GetMainThreadStepCount() == 0 && pRequest->GetState() != VN_ASYNC_FAILED &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(1u, m_world.Files().GetMainThreadStepCount());
    EXPECT_EQ(VN_ASYNC_RUNNING, pRequest->GetState());
    EXPECT_EQ(nullptr, m_world.FindDef("AsyncDef"));
    EXPECT_EQ(nullptr, m_world.Workspaces().GetFirstDefNode());
    // The project was read with its workspace: the main thread does not read files.
    ASSERT_EQ(0, std::remove(m_world.HostPath("p1.vvp").c_str()));

    m_world.Files().Update(); // the main thread's frame
    ASSERT_EQ(VN_ASYNC_DONE, pRequest->GetState());
    auto* pWorkspace = dynamic_cast<VnDefWorkspaceNode*>(pRequest->GetLoadedNode());
    ASSERT_NE(nullptr, pWorkspace);
    EXPECT_EQ(1u, pWorkspace->m_projects.GetCount());
    VnTestRecordDef* pDef = m_world.FindDef("AsyncDef");
    VnTestRecordInstance* pInstance = m_world.FindInstance("AsyncInstance");
    ASSERT_TRUE(pDef && pInstance);
    EXPECT_EQ(std::this_thread::get_id(), pDef->m_madeOn);
    EXPECT_EQ(std::this_thread::get_id(), pInstance->m_madeOn);
    EXPECT_EQ(m_world.Find("AsyncStage"), pInstance->GetParent());

    // A missing file fails on the loader, and a waiting main thread links what it parsed.
    VnNodeRef missing;
    m_world.Files().LoadFile(missing, "nowhere.vvp", VN_LOAD_ASYNC, nullptr, nullptr, nullptr);
    auto* pMissing = static_cast<VnDefAsyncFileHandle*>(missing.Get());
    EXPECT_EQ(0, pMissing->WaitUntilDone());
    EXPECT_EQ(VN_ASYNC_FAILED, pMissing->GetState());
    m_world.Write("p3.vvp", Project({Rec("D-TRMG-TRDF", "Waited")}));
    VnNodeRef waited;
    m_world.Files().LoadFile(waited, "p3.vvp", VN_LOAD_ASYNC, nullptr, nullptr, nullptr);
    EXPECT_EQ(1, static_cast<VnDefAsyncFileHandle*>(waited.Get())->WaitUntilDone());
    EXPECT_NE(nullptr, m_world.FindDef("Waited"));
}

// Asynchronous loads that run out of memory, failed at each request in turn of the loader thread's parse (the
// files read, the step left for the main thread) or of the main thread's reading of the parsed records, are
// refused whole by name as loads at once are: the request fails, nothing the files made stays, and what was
// loaded before is untouched; the loader goes on serving, and the load finally goes in whole.
TEST_F(RecordTest, AsynchronousLoadsThatRunOutOfMemoryOnTheLoaderThreadAreRefusedWhole)
{
    RefuseAsynchronousLoadsOutOfMemory(true);
}

TEST_F(RecordTest, AsynchronousLoadsThatRunOutOfMemoryOnTheMainThreadAreRefusedWhole)
{
    RefuseAsynchronousLoadsOutOfMemory(false);
}

void RecordTest::RefuseAsynchronousLoadsOutOfMemory(bool bLoaderThread)
{
    m_world.Write("before.vvp", Project({Rec("D-TRMG-TRDF", "Old")}));
    ASSERT_TRUE(m_world.Load("before.vvp"));
    m_world.Write("p1.vvp", HallProject());
    m_world.Write("p2.vvp", Project({Rec("D-TRMG-TRDF", "FromTwo")}));
    m_world.Write("level.vvw", Project({Rec("D-VPRM-VMPD", "p1.vvp"), Rec("D-VPRM-VMPD", "p2.vvp"),
                                        Rec("I-VSCM-VSCN", "Stage", DefName("DefNodeMissing"))}));
    m_world.Write("solo.vvp", Project({Rec("D-TRMG-TRDF", "Solo"), Rec("I-VSCM-VSCN", "SoloHall", DefName("Solo"))}));
    struct Case
    {
        const char* pcPath;
        std::vector<const char*> definitions; // made by the load
        std::vector<const char*> instances;
    };
    const Case aCases[] = {
        {"solo.vvp", {"Solo"}, {"SoloHall"}},
        {"level.vvw", {"Lamp", "Shade", "FromTwo"}, {"Hall", "Bulb", "Stage"}},
    };
    const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_world.Files().GetLoaderThreadId() == std::thread::id() && std::chrono::steady_clock::now() < started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::thread::id loader = m_world.Files().GetLoaderThreadId();
    ASSERT_NE(std::thread::id(), loader);
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcPath);
        const Held before = Holding();
        int iRefusals = 0;
        bool bLoaded = false;
        for (uint32_t n = 1; n < 20000 && !bLoaded; ++n) {
            VnTestLogCapture log;
            VnNodeRef request;
            if (bLoaderThread) VnMemoryManager::FailThreadRequestAfter(loader, n);
            ASSERT_EQ(1, m_world.Files().LoadFile(request, rCase.pcPath, VN_LOAD_ASYNC, nullptr, nullptr, nullptr));
            auto* pRequest = static_cast<VnDefAsyncFileHandle*>(request.Get());
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (m_world.Files().GetMainThreadStepCount() == 0 && pRequest->GetState() != VN_ASYNC_FAILED &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            VnMemoryManager::FailThreadRequestAfter(loader, 0);
            if (pRequest->GetState() != VN_ASYNC_FAILED) {
                ASSERT_EQ(1u, m_world.Files().GetMainThreadStepCount()) << n;
                if (!bLoaderThread) VnMemoryManager::FailRequestAfter(n);
                m_world.Files().Update(); // the main thread's frame reads the parsed records
                VnMemoryManager::FailRequestAfter(0);
            }
            ASSERT_EQ(0u, m_world.Files().GetMainThreadStepCount()) << n;
            if (pRequest->GetState() == VN_ASYNC_DONE) {
                ASSERT_NE(nullptr, pRequest->GetLoadedNode()) << n;
                bLoaded = true;
                break;
            }
            ++iRefusals;
            ASSERT_EQ(VN_ASYNC_FAILED, pRequest->GetState()) << n;
            EXPECT_EQ(nullptr, pRequest->GetLoadedNode()) << n;
            EXPECT_TRUE(log.Contains(rCase.pcPath) && log.Contains("not enough memory")) << n << ": " << log.GetText();
            m_world.App().GetDeleteQueue()->Flush(-1);
            for (const char* pcName : rCase.definitions) ASSERT_EQ(m_world.FindDef(pcName), nullptr) << n << pcName;
            for (const char* pcName : rCase.instances) ASSERT_EQ(m_world.Find(pcName), nullptr) << n << pcName;
            ASSERT_EQ(Holding(), before) << n;
            ASSERT_EQ(m_world.Workspaces().GetPendingLinkCount(), 0u) << n;
            ASSERT_NE(m_world.FindDef("Old"), nullptr) << n;
        }
        ASSERT_TRUE(bLoaded);
        EXPECT_GE(iRefusals, VnMemoryManager::IsEngineHeapChosen() ? 1 : 10);
        for (const char* pcName : rCase.definitions) EXPECT_NE(m_world.FindDef(pcName), nullptr) << pcName;
        for (const char* pcName : rCase.instances) EXPECT_NE(m_world.Find(pcName), nullptr) << pcName;
    }
}

TEST_F(RecordTest, StampedInstancesAreMatchedAndNameConflictsMarked)
{
    const std::string stamped = "<VnSgNode><TimeStamp>2026-12-13 01:00:00</TimeStamp></VnSgNode>";
    auto Desk = [&](float fWeight, bool bStamp) {
        return Rec("I-VSCM-VSCN", "Room", DefName("DefNodeMissing")) + "\n" +
               Rec("I-TRMG-TRSG", "Desk",
                   Parent("VSCM-VSCN:Room") + DefName("DefNodeMissing") + (bStamp ? stamped : std::string()) +
                       "<VnTestRecordInstance><m_fWeight>" + std::to_string(fWeight) +
                       "</m_fWeight></VnTestRecordInstance>");
    };
    m_world.Write("a.vvp", Project({Desk(1.0f, true)}));
    m_world.Write("b.vvp", Project({Desk(2.0f, true)}));
    m_world.Write("c.vvp", Project({Desk(3.0f, false)}));
    ASSERT_NE(nullptr, m_world.Load("a.vvp").Get());
    VnTestRecordInstance* pDesk = m_world.FindInstance("Desk");
    ASSERT_NE(nullptr, pDesk);
    EXPECT_STREQ("2026-12-13 01:00:00", pDesk->GetTimeStamp().GetCStr());
    const uint32_t uiInstances = m_world.CountInstances();

    // The same stamp: the same node, updated.
    ASSERT_NE(nullptr, m_world.Load("b.vvp").Get());
    EXPECT_EQ(uiInstances, m_world.CountInstances());
    EXPECT_FLOAT_EQ(2.0f, pDesk->m_fWeight);
    // No stamp, the name taken by a stamped node: another node, marked.
    ASSERT_NE(nullptr, m_world.Load("c.vvp").Get());
    VnTestRecordInstance* pOther = m_world.FindInstance("Desk_CONFLICT_PLEASE_SEE_PLOX_");
    ASSERT_NE(nullptr, pOther);
    EXPECT_NE(pDesk, pOther);
    EXPECT_FLOAT_EQ(3.0f, pOther->m_fWeight);
    EXPECT_FLOAT_EQ(2.0f, pDesk->m_fWeight);
}

namespace
{
// Every node of the world as text: class, name, parent, and its attributes
// as the writer gives them (time stamps and generated flags included).
std::string Describe(VnTestRecordWorld& world)
{
    std::map<std::string, std::string> lines;
    for (VnManagerBase* pManager = world.App().GetFirstManager(); pManager; pManager = pManager->GetNextManager()) {
        if (pManager->GetTypeRecord()->GetClassId() == VN_CLASSID("VPRM") ||
            pManager->GetTypeRecord()->GetClassId() == VN_CLASSID("VWSM"))
            continue;
        auto Add = [&](VnNodeBase* p) {
            VnAttribute element;
            element.SetName("Node");
            p->WriteAttributes(&element, 0);
            std::string text = VnClassIdText(p->GetTypeRecord()->GetClassId()).ac;
            text += " ";
            text += p->GetNameOrNoName();
            auto* pDef = dynamic_cast<VnDefNode*>(p);
            auto* pSg = dynamic_cast<VnSgNode*>(p);
            if (pDef && pDef->GetParent()) text += std::string(" under ") + pDef->GetParent()->GetNameOrNoName();
            if (pSg && pSg->GetParent()) text += std::string(" under ") + pSg->GetParent()->GetNameOrNoName();
            if (pSg && pSg->GetDefinition()) text += std::string(" of ") + pSg->GetDefinition()->GetNameOrNoName();
            for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
                const VnAttribute* pClass = element.GetChild(i);
                for (uint32_t j = 0; j < pClass->GetChildCount(); ++j) {
                    text += " ";
                    text += pClass->GetChild(j)->GetName().GetCStr();
                    text += "=";
                    text += pClass->GetChild(j)->GetValueText().GetCStr();
                }
            }
            lines[text] += "+";
        };
        const VnClassId cManager = pManager->GetTypeRecord()->GetClassId();
        if (cManager == VN_CLASSID("VSHM") || cManager == VN_CLASSID("TRMG")) Add(pManager);
        for (VnNodeBase* p = pManager->GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) Add(p);
        for (VnNodeBase* p = pManager->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) Add(p);
    }
    std::string all;
    for (const auto& entry : lines) all += entry.second + " " + entry.first + "\n";
    return all;
}
} // namespace

TEST(RecordSaving, ASavedProjectReadsBackIntoTheSameNodes)
{
    const std::string escaped = "Tom &amp; Jerry&apos;s &lt;&quot;lamp&quot;&gt;";
    const std::string original = Project({
        Rec("D-TRMG-TRDF", "Lamp",
            "<VnTestRecordDef><m_fSize>2.500000 </m_fSize><m_Label>" + escaped + "</m_Label></VnTestRecordDef>"),
        Rec("D-TRMG-TRDF", "Shade", Parent("TRMG-TRDF:Lamp")),
        Rec("I-VSCM-VSCN", "Hall", DefName("DefNodeMissing")),
        Rec("I-TRMG-TRSG", "Lamp:0",
            Parent("VSCM-VSCN:Hall") + DefName("Lamp") +
                "<VnSgNode><TimeStamp>2026-12-13 02:00:00</TimeStamp></VnSgNode>"),
        Rec("I-TRMG-TRSG", "Bulb", Parent("TRMG-TRSG:Lamp_0") + DefName("DefNodeMissing")),
        Rec("D-VSHM-VSHM", "", "<VnShadowManager><m_fBias>0.250000 </m_fBias></VnShadowManager>"),
    });
    std::string savedText;
    std::string savedText2;
    std::string before;
    {
        VnTestRecordWorld world;
        VnNodeRef loaded;
        VnDefProjectNode* pProject = LoadWritten(world, "room.vvp", original, loaded);
        ASSERT_NE(nullptr, pProject);
        // An instance filed in the project but detached from the scene graph.
        VnTNodeRef<VnSgNode> detached;
        world.FindDef("Shade")->CreateInstance(detached, 0, "Shade:0", nullptr, 1);
        pProject->RegisterNode(detached, 0);
        ASSERT_EQ(1, pProject->SaveToFile("saved.vvp", 0));
        EXPECT_EQ(0u, pProject->m_written.GetCount());
        savedText = world.Read("saved.vvp");
        // A parentless instance other than a scene or window is not read back:
        // the rest of the project is saved again without it.
        pProject->RemoveNode(detached, 0);
        detached->Unlink(1, 1);
        detached = nullptr;
        world.App().GetDeleteQueue()->Flush(-1);
        ASSERT_EQ(1, pProject->SaveToFile("saved2.vvp", 0));
        savedText2 = world.Read("saved2.vvp");
        before = Describe(world);
    }
    // Each node once, parents first; the detached instance after the scene graph's.
    const size_t uiLamp = savedText.find("<VnNodeName>Lamp</VnNodeName>");
    const size_t uiShade = savedText.find("<VnNodeName>Shade</VnNodeName>");
    const size_t uiHall = savedText.find("<VnNodeName>Hall</VnNodeName>");
    const size_t uiLamp0 = savedText.find("<VnNodeName>Lamp_0</VnNodeName>");
    const size_t uiBulb = savedText.find("<VnNodeName>Bulb</VnNodeName>");
    const size_t uiDetached = savedText.find("<VnNodeName>Shade:0</VnNodeName>");
    const size_t uiShadow = savedText.find("<D-VSHM-VSHM>");
    ASSERT_NE(std::string::npos, uiLamp);
    EXPECT_LT(uiLamp, uiShade);
    EXPECT_LT(uiShade, uiHall);
    EXPECT_LT(uiHall, uiLamp0);
    EXPECT_LT(uiLamp0, uiBulb);
    EXPECT_LT(uiBulb, uiDetached);
    EXPECT_LT(uiDetached, uiShadow);
    EXPECT_EQ(uiLamp0, savedText.rfind("<VnNodeName>Lamp_0</VnNodeName>"));
    EXPECT_NE(std::string::npos, savedText.find("<VnParent>TRMG-TRDF:Lamp</VnParent>"));
    EXPECT_NE(std::string::npos, savedText.find("<VnDefNodeName>DefNodeMissing</VnDefNodeName>"));
    EXPECT_NE(std::string::npos, savedText.find(escaped));
    EXPECT_EQ(0u, savedText.find("<?xml version=\"1.0\"?>"));

    // A fresh world reads the saved file into the same nodes, and saves it again the same.
    VnTestRecordWorld world;
    VnNodeRef loaded;
    VnDefProjectNode* pProject = LoadWritten(world, "saved.vvp", savedText2, loaded);
    ASSERT_NE(nullptr, pProject);
    EXPECT_EQ(before, Describe(world));
    ASSERT_NO_FATAL_FAILURE(ExpectSavedAgainAs(world, *pProject, savedText2));
}

TEST(RecordSaving, AnInstanceWhoseParentIsADefinitionIsSavedWithItsParent)
{
    // Left unlinked when read (definitions take only definitions), but its
    // record keeps its parent through a save and a second read.
    const std::string original = Project({
        Rec("D-TRMG-TRDF", "Lamp"),
        Rec("I-TRMG-TRSG", "Ghost", Parent("TRMG-TRDF:Lamp") + DefName("Lamp")),
    });
    std::string first;
    {
        VnTestRecordWorld world;
        VnNodeRef loaded;
        VnDefProjectNode* pProject = LoadWritten(world, "ghost.vvp", original, loaded);
        ASSERT_NE(nullptr, pProject);
        VnSgNode* pGhost = world.FindInstance("Ghost");
        ASSERT_NE(nullptr, pGhost);
        EXPECT_EQ(nullptr, pGhost->GetParent());
        EXPECT_EQ(world.FindDef("Lamp"), pProject->GetKeptDefinitionParent(pGhost));
        ASSERT_EQ(1, pProject->SaveToFile("saved.vvp", 0));
        first = world.Read("saved.vvp");
    }
    const size_t uiGhost = first.find("<VnNodeName>Ghost</VnNodeName>");
    ASSERT_NE(std::string::npos, uiGhost);
    const size_t uiEnd = first.find("</I-TRMG-TRSG>", uiGhost);
    EXPECT_NE(std::string::npos, first.substr(uiGhost, uiEnd - uiGhost).find("<VnParent>TRMG-TRDF:Lamp</VnParent>"));

    VnTestRecordWorld world;
    VnNodeRef loaded;
    VnDefProjectNode* pProject = LoadWritten(world, "saved.vvp", first, loaded);
    ASSERT_NE(nullptr, pProject);
    ASSERT_NE(nullptr, world.FindInstance("Ghost"));
    ASSERT_NO_FATAL_FAILURE(ExpectSavedAgainAs(world, *pProject, first));
}

namespace
{
std::string Stamp(const char* pcStamp)
{
    return std::string("<VnSgNode><TimeStamp>") + pcStamp + "</TimeStamp></VnSgNode>";
}
std::string Weight(float fWeight)
{
    return "<VnTestRecordInstance><m_fWeight>" + std::to_string(fWeight) + "</m_fWeight></VnTestRecordInstance>";
}
// A stamped instance record under the scene "Room".
std::string Stamped(const char* pcName, const char* pcDef, const char* pcStamp, float fWeight)
{
    return Rec("I-TRMG-TRSG", pcName, Parent("VSCM-VSCN:Room") + DefName(pcDef) + Stamp(pcStamp) + Weight(fWeight));
}
const char* const kRoom = "<I-VSCM-VSCN><VnNodeName>Room</VnNodeName><VnDefNodeName>DefNodeMissing</VnDefNodeName>"
                          "</I-VSCM-VSCN>";
} // namespace

// Matching by time stamp goes through one index per file read; what it
// matches is what a walk of the manager's instances would match.
TEST_F(RecordTest, StampMatchesFollowStampDefinitionAndLiveness)
{
    m_world.Write("first.vvp", Project({Rec("D-TRMG-TRDF", "Chair"), Rec("D-TRMG-TRDF", "Table"), kRoom,
                                        Stamped("ChairA", "Chair", "s1", 1.0f), Stamped("ChairB", "Chair", "s2", 2.0f),
                                        Stamped("TableA", "Table", "s1", 3.0f)}));
    ASSERT_NE(nullptr, m_world.Load("first.vvp").Get());
    VnTestRecordInstance* pChairA = m_world.FindInstance("ChairA");
    VnTestRecordInstance* pChairB = m_world.FindInstance("ChairB");
    VnTestRecordInstance* pTableA = m_world.FindInstance("TableA");
    ASSERT_NE(nullptr, pChairA);
    ASSERT_NE(nullptr, pChairB);
    ASSERT_NE(nullptr, pTableA);
    const uint32_t uiBefore = m_world.CountInstances();

    // Each record finds the node of its own stamp and definition, whatever
    // its name now; one of a definition nobody has is new.
    m_world.Write("second.vvp",
                  Project({kRoom, Stamped("Renamed2", "Chair", "s2", 20.0f), Stamped("Renamed1", "Chair", "s1", 10.0f),
                           Stamped("Renamed3", "Table", "s1", 30.0f), Stamped("Lamp", "Chair", "s3", 40.0f),
                           Stamped("Sofa", "Table", "s2", 50.0f)}));
    ASSERT_NE(nullptr, m_world.Load("second.vvp").Get());
    EXPECT_EQ(m_world.FindInstance("Renamed1"), pChairA);
    EXPECT_EQ(m_world.FindInstance("Renamed2"), pChairB);
    EXPECT_EQ(m_world.FindInstance("Renamed3"), pTableA);
    EXPECT_FLOAT_EQ(10.0f, pChairA->m_fWeight);
    EXPECT_FLOAT_EQ(20.0f, pChairB->m_fWeight);
    EXPECT_FLOAT_EQ(30.0f, pTableA->m_fWeight);
    // "Lamp" (s3) and "Sofa" (s2, but of Table) match nothing: two new nodes.
    EXPECT_EQ(uiBefore + 2, m_world.CountInstances());
    VnTestRecordInstance* pSofa = m_world.FindInstance("Sofa");
    ASSERT_NE(nullptr, pSofa);
    EXPECT_NE(pSofa, pChairB);

    // A node pending deletion is passed over; a node made earlier in the same
    // file is found by a later record of the same stamp.
    pChairA->SetExtFlagBits(VN_EF_PENDING_DELETE);
    m_world.Write("third.vvp",
                  Project({kRoom, Stamped("Again", "Chair", "s1", 5.0f), Stamped("AgainTwice", "Chair", "s1", 6.0f)}));
    const uint32_t uiThird = m_world.CountInstances();
    ASSERT_NE(nullptr, m_world.Load("third.vvp").Get());
    pChairA->ClearExtFlagBits(VN_EF_PENDING_DELETE);
    EXPECT_EQ(uiThird + 1, m_world.CountInstances());
    EXPECT_STREQ("Renamed1", pChairA->GetName());
    EXPECT_FLOAT_EQ(10.0f, pChairA->m_fWeight);
    VnTestRecordInstance* pAgain = m_world.FindInstance("AgainTwice");
    ASSERT_NE(nullptr, pAgain);
    EXPECT_EQ(nullptr, m_world.FindInstance("Again"));
    EXPECT_FLOAT_EQ(6.0f, pAgain->m_fWeight);
}

// A project contains what its binary node files made, as well as what it lists itself.
TEST_F(RecordTest, ProjectsContainTheDefinitionsOfTheirNodeFiles)
{
    const std::vector<uint8_t> door = VnTestVpcOneChunk();
    // The file's node is named "frontdoor", apart from the definition "Door" (names match without case).
    m_world.Write("frontdoor.vpc", std::string(door.begin(), door.end()));
    m_world.Write("house.vvp", Project({Rec("D-VFIM-VMDF", "frontdoor.vpc"), Rec("D-TRMG-TRDF", "Hinge")}));
    m_world.Write("garden.vvp", Project({Rec("D-TRMG-TRDF", "Gate")}));
    VnNodeRef house = m_world.Load("house.vvp");
    VnNodeRef garden = m_world.Load("garden.vvp");
    ASSERT_NE(nullptr, AsProject(house));
    ASSERT_NE(nullptr, AsProject(garden));
    VnNodeBase* pDoor = m_world.Find("Door");
    ASSERT_NE(nullptr, pDoor);
    // Listed by the file node only.
    ASSERT_EQ(1u, AsProject(house)->m_fileNodes.GetCount());
    ASSERT_FALSE(AsProject(house)->m_definitions.Contains(pDoor));

    struct Case
    {
        const char* pcNode;
        std::vector<VnDefProjectNode*> expected;
    };
    const Case aCases[] = {
        {"Door", {AsProject(house)}},
        {"Hinge", {AsProject(house)}},
        {"Gate", {AsProject(garden)}},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcNode);
        VnNodeBase* pNode = m_world.Find(rCase.pcNode);
        ASSERT_NE(nullptr, pNode);
        std::vector<VnDefProjectNode*> found;
        m_world.Projects().CollectProjectsContaining(pNode, found);
        EXPECT_EQ(rCase.expected, found);
    }
    EXPECT_TRUE(AsProject(house)->Contains(AsProject(house)->m_fileNodes.Get(0)));
    EXPECT_FALSE(AsProject(garden)->Contains(pDoor));
    EXPECT_FALSE(AsProject(house)->Contains(nullptr));

    // Resetting the project resets its node files' definitions too.
    pDoor->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    m_world.Find("Gate")->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    m_world.Projects().ResetProjectNodes(AsProject(house));
    EXPECT_TRUE(pDoor->HasBaseFlags(VN_BF_RESET_PENDING));
    EXPECT_FALSE(m_world.Find("Gate")->HasBaseFlags(VN_BF_RESET_PENDING));
}

// A workspace whose load runs out of memory, failed at each request in turn (in its own records or in a
// project it loads), is refused whole by name: none of the projects, definitions, instances or scenes it made
// stays, no parent link is left waiting, and what was loaded before is untouched; the program goes on to load
// it whole.
TEST_F(RecordTest, AWorkspaceThatRunsOutOfMemoryIsRefusedWholeAndWhatWasLoadedStays)
{
    // Values read here, so that the types' prototypes (made on the first read of a value) are there before.
    m_world.Write("before.vvp",
                  Project({Rec("D-TRMG-TRDF", "Old", "<VnTestRecordDef><m_fSize>1.000000 </m_fSize></VnTestRecordDef>"),
                           Rec("I-VSCM-VSCN", "OldHall", DefName("DefNodeMissing")),
                           Rec("I-TRMG-TRSG", "Old:0", Parent("VSCM-VSCN:OldHall") + DefName("Old") + Weight(1.0f))}));
    ASSERT_TRUE(m_world.Load("before.vvp"));
    m_world.Write("p1.vvp", HallProject());
    m_world.Write("p2.vvp", Project({Rec("D-TRMG-TRDF", "FromTwo"), Rec("D-TRMG-TRDF", "FromTwoB")}));
    m_world.Write("level.vvw", Project({Rec("D-VPRM-VMPD", "p1.vvp"), Rec("D-VPRM-VMPD", "p2.vvp"),
                                        Rec("I-VSCM-VSCN", "Stage", DefName("DefNodeMissing"))}));
    const Held before = Holding();
    int iRefusals = 0;
    bool bLoaded = false;
    for (uint32_t n = 1; n < 20000 && !bLoaded; ++n) {
        VnTestLogCapture log;
        VnMemoryManager::FailRequestAfter(n);
        VnNodeRef loaded = m_world.Load("level.vvw");
        VnMemoryManager::FailRequestAfter(0);
        if (loaded) {
            bLoaded = true;
            break;
        }
        ++iRefusals;
        EXPECT_TRUE(log.Contains("\"level.vvw\"") && log.Contains("not enough memory")) << n << ": " << log.GetText();
        m_world.App().GetDeleteQueue()->Flush(-1);
        // No node the files name stays, nor any other, on either heap (the system allocator fails every
        // request in turn, in the middle of naming and filing nodes too).
        for (const char* pcName : {"Lamp", "Shade", "FromTwo", "FromTwoB"})
            ASSERT_EQ(m_world.FindDef(pcName), nullptr) << n << " " << pcName << ": " << log.GetText();
        for (const char* pcName : {"Hall", "Bulb", "Stage"})
            ASSERT_EQ(m_world.Find(pcName), nullptr) << n << " " << pcName << ": " << log.GetText();
        ASSERT_EQ(Holding(), before) << n << ": " << log.GetText();
        ASSERT_EQ(m_world.Workspaces().GetPendingLinkCount(), 0u) << n;
        ASSERT_NE(m_world.FindDef("Old"), nullptr) << n;
        ASSERT_NE(m_world.FindInstance("Old:0"), nullptr) << n;
    }
    ASSERT_TRUE(bLoaded);
    EXPECT_GE(iRefusals, VnMemoryManager::IsEngineHeapChosen() ? 1 : 10);
    EXPECT_NE(m_world.FindDef("FromTwoB"), nullptr);
    EXPECT_NE(m_world.FindDef("Shade"), nullptr);
    EXPECT_NE(m_world.Find("Hall"), nullptr);
    EXPECT_NE(m_world.Find("Stage"), nullptr);
}
