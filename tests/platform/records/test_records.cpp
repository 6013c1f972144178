// Workspaces and projects read from node records: managers found by class,
// records matched or created, attributes read, parents linked (instances after
// the file), projects filing their nodes, nested projects only from
// workspaces; bad records skipped with their file and line; cut files refused;
// asynchronous loads linked on the main thread; and saved projects reading
// back into the same nodes.
// Asynchronous loads and saving have a file of their own.
#include "tests/platform/records/records_fixture.h"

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
