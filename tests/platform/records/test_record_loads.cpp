// Records loaded on the loader thread and saved: asynchronous loads parsed there and linked on the main
// thread, their running out of memory on either, and saved projects read back.
#include "tests/platform/records/records_fixture.h"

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
