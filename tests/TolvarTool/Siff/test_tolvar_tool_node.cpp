#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "TolvarTool/Siff/SiffPackage.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManagerBase.h"
#include "tests/TolvarTool/Siff/SiffTestFixtures.h"
#include "tests/support/engine/VnTestLoaderGate.h"
#include "tests/support/engine/VnTestTextureWorld.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
class TolvarToolNodeTest : public VnTestTextureWorld
{
protected:
    TolvarToolNodeTest() : VnTestTextureWorld(640, 480) {}
    void SetUp() override
    {
        VnTestTextureWorld::SetUp();
        SiffEmptyRuntime();
        m_owner = std::make_unique<VnTolvarToolNode>();
        m_node = m_owner.get();
    }
    void TearDown() override
    {
        // The node releases every package it still holds.
        m_owner.reset();
        EXPECT_EQ(SiffSceneRegistry::GetCount(), 0u);
        SiffEmptyRuntime();
        VnTestTextureWorld::TearDown();
    }
    // The golden package under name (and its text changed to pcText in the language files of pcSuffix).
    std::string Write(const std::string& name, const char* pcSuffix = nullptr, const char* pcText = nullptr)
    {
        SiffGolden g;
        EXPECT_TRUE(VnTestWriteWholeFile(m_folder.P(name + ".dat"), g.dat.b));
        EXPECT_TRUE(VnTestWriteWholeFile(m_folder.P(name + ".rel"), g.rel.b));
        if (pcSuffix) {
            g.dat.Text(16 + 20, pcText);
            EXPECT_TRUE(VnTestWriteWholeFile(m_folder.P(name + pcSuffix + ".dat"), g.dat.b));
            EXPECT_TRUE(VnTestWriteWholeFile(m_folder.P(name + pcSuffix + ".rel"), g.rel.b));
        }
        return m_folder.P(name);
    }
    // The file manager with its loader thread serving every millisecond (null when it does not open).
    static VnFileManagerBase* OpenLoader()
    {
        VnFileManagerBase* pFiles = SiffFileManager();
        if (!pFiles) return nullptr;
        pFiles->SetServeInterval(1);
        return pFiles->Open() == 1 ? pFiles : nullptr;
    }
    VnTestTempFolder m_folder;
    std::unique_ptr<VnTolvarToolNode> m_owner;
    VnTolvarToolNode* m_node = nullptr;
};

TEST_F(TolvarToolNodeTest, RequestsShareAJobAndTheLastReleaseFreesThePackage)
{
    const std::string path = Write("Collections");
    TolvarToolFileJob* a = m_node->LoadPackage(path.c_str());
    TolvarToolFileJob* b = m_node->LoadPackage(path.c_str());
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->GetUseCount(), 2);
    ASSERT_TRUE(a->IsLoaded());
    EXPECT_EQ(a->GetNameHash(), TolvarHash(path.c_str()));
    EXPECT_STREQ(a->GetPackage()->FindText(TolvarHash("HELLO")), "Hi!");
    ASSERT_NE(SiffSceneRegistry::Find(TolvarHash("DEMO")), nullptr);

    m_node->ReleasePackage(a);
    EXPECT_EQ(m_node->GetJobs().size(), 1u);
    ASSERT_NE(SiffSceneRegistry::Find(TolvarHash("DEMO")), nullptr);
    m_node->ReleasePackage(a);
    EXPECT_EQ(m_node->GetJobs().size(), 0u);
    EXPECT_EQ(SiffSceneRegistry::Find(TolvarHash("DEMO")), nullptr);
    m_node->ReleasePackage(nullptr);
}

TEST_F(TolvarToolNodeTest, ALetterCaseOrALongPathMakesItsOwnJob)
{
    const std::string path = Write("Pack");
    std::string upper = path;
    upper.back() = 'K';
    TolvarToolFileJob* a = m_node->LoadPackage(path.c_str());
    TolvarToolFileJob* b = m_node->LoadPackage(upper.c_str());
    EXPECT_NE(a, b);
    EXPECT_EQ(m_node->GetJobs().size(), 2u);
    // A path of 64 characters and more is kept whole, so the same path finds its job.
    const std::string longPath = Write(std::string(70, 'x'));
    TolvarToolFileJob* c = m_node->LoadPackage(longPath.c_str());
    EXPECT_EQ(m_node->LoadPackage(longPath.c_str()), c);
    EXPECT_EQ(c->GetUseCount(), 2);
    EXPECT_EQ(c->GetName(), longPath);
    EXPECT_TRUE(c->GetPackage()->IsRegistered());
}

TEST_F(TolvarToolNodeTest, TheApplicationsLanguagePicksTheLanguageFiles)
{
    const struct
    {
        uint32_t uiLanguage;
        const char* pcExpected;
    } aCases[] = {{5, "IT!"}, {9, "EN!"}, {40, "EN!"}, {1, "JP!"}};
    int i = 0;
    for (const auto& c : aCases) {
        const std::string name = "lang" + std::to_string(i++);
        Write(name, "_IT", "IT!");
        Write(name, "_EN", "EN!");
        const std::string path = Write(name, "_JP", "JP!");
        m_app->SetLanguage(c.uiLanguage);
        TolvarToolFileJob* pJob = m_node->LoadPackage(path.c_str());
        EXPECT_STREQ(pJob->GetPackage()->FindText(TolvarHash("HELLO")), c.pcExpected) << c.uiLanguage;
        m_node->ReleasePackage(pJob);
    }
    EXPECT_STREQ(TolvarLanguageSuffix(15), "_EN");
    EXPECT_STREQ(TolvarLanguageSuffix(4), "_GE");
    EXPECT_STREQ(TolvarLanguageSuffix(16), "_EN");
}

TEST_F(TolvarToolNodeTest, TheClockRunsFixedStepsAndCarriesTheRest)
{
    EXPECT_EQ(m_node->Advance(0.5f), 6u); // clamped to 0.1 s: six steps of 1/60 s
    EXPECT_NEAR(m_node->GetAccumulator(), 0.1f - 6 * 0.016666668f, 1e-6f);
    EXPECT_EQ(m_node->Advance(-1.0f), 0u);
    VnTolvarToolNode other;
    EXPECT_EQ(other.Advance(0.01f), 0u);
    EXPECT_EQ(other.Advance(0.0066667f), 1u);
    VnTolvarToolNode slow;
    slow.SetRateMode(3);
    // 0.1 s holds two steps of 0.033333335 s in floats; the rest waits for the next frame.
    EXPECT_EQ(slow.Advance(0.1f), 2u);
    EXPECT_EQ(slow.Advance(0.0001f), 1u);
    EXPECT_FLOAT_EQ(VnTolvarToolNode::StepForRateMode(1), 0.016683351f);
    EXPECT_FLOAT_EQ(VnTolvarToolNode::StepForRateMode(2), 0.02f);
    // The mode comes from the display's refresh rate at the first step.
    struct
    {
        uint32_t uiHertz, uiMode;
    } rates[] = {{59, 1}, {60, 0}, {50, 2}, {30, 3}, {75, 0}, {0, 0}};
    for (const auto& r : rates) EXPECT_EQ(VnTolvarToolNode::RateModeForHertz(r.uiHertz), r.uiMode) << r.uiHertz;
    VnApplication* pApp = VnGetPlatformApplication();
    ASSERT_NE(pApp, nullptr);
    const uint32_t uiWas = pApp->GetDisplaySettings()->m_uiRate;
    pApp->GetDisplaySettings()->m_uiRate = 50;
    VnTolvarToolNode pal;
    EXPECT_EQ(pal.Advance(0.0175f), 0u); // one step of 1/60 s would fit; 1/50 s does not
    EXPECT_EQ(pal.Advance(0.0025f), 1u);
    pApp->GetDisplaySettings()->m_uiRate = uiWas;
}

TEST_F(TolvarToolNodeTest, PackagesLoadOnTheLoaderThreadAndAnEarlyReleaseIsFinishedLater)
{
    VnFileManagerBase* pFiles = OpenLoader();
    ASSERT_NE(pFiles, nullptr);
    const std::string path = Write("Threaded");
    TolvarToolFileJob* pJob = m_node->LoadPackage(path.c_str());
    TolvarToolFileJob* pEarly = m_node->LoadPackage(Write("Early").c_str());
    // Given back before it loaded: it leaves the array and is finished once loaded.
    m_node->ReleasePackage(pEarly);
    EXPECT_EQ(m_node->GetJobs().size(), 1u);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!pJob->IsLoaded() || m_node->GetPendingReleaseCount()) && std::chrono::steady_clock::now() < end) {
        pFiles->Update(); // the install step runs on this thread
        m_node->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(pJob->IsLoaded());
    EXPECT_EQ(m_node->GetPendingReleaseCount(), 0u);
    EXPECT_STREQ(pJob->GetPackage()->FindText(TolvarHash("HELLO")), "Hi!");
    m_node->ReleasePackage(pJob);
    EXPECT_EQ(SiffSceneRegistry::Find(TolvarHash("DEMO")), nullptr);
    pFiles->Close();
}

// A path asked for again while its given-back job is still on its way (an act started again over its late titles),
// or loaded but not yet released, takes that job back: a second job of the same path would install its scenes
// after the first one's, where the first registration of an id is kept, and the first one's release would then
// take the scenes away from the package still in use.
TEST_F(TolvarToolNodeTest, APathAskedForAgainBeforeItsReleaseTakesItsJobBack)
{
    VnFileManagerBase* pFiles = OpenLoader();
    ASSERT_NE(pFiles, nullptr);
    const std::string path = Write("Again");
    // Runs the loader's steps on this thread (never the node's update) until done() holds, for ten seconds at most.
    const auto pump = [&](const auto& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pFiles->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    for (const bool bLoadedFirst : {false, true}) {
        SCOPED_TRACE(bLoadedFirst ? "loaded, waiting release" : "still on its way");
        VnTestLoaderGate gate;
        VnTestGateJob holder(gate);
        VnNodeRef holding;
        ASSERT_EQ(pFiles->QueueUserJob(holding, &holder, "Holder", 0), 1);
        ASSERT_TRUE(gate.WaitForArrivals(1));
        TolvarToolFileJob* pFirst = m_node->LoadPackage(path.c_str());
        m_node->ReleasePackage(pFirst);
        if (bLoadedFirst) gate.Open();
        const bool bFirstLoaded = !bLoadedFirst || pump([&] { return pFirst->IsLoaded(); });
        EXPECT_EQ(m_node->GetPendingReleaseCount(), 1u);
        TolvarToolFileJob* pAgain = m_node->LoadPackage(path.c_str());
        gate.Open();
        EXPECT_TRUE(bFirstLoaded);
        EXPECT_EQ(pAgain, pFirst);
        EXPECT_EQ(pAgain->GetUseCount(), 1);
        EXPECT_EQ(m_node->GetJobs().size(), 1u);
        EXPECT_EQ(m_node->GetPendingReleaseCount(), 0u);
        // Every job asked for has loaded (both, without the take-back) before the node's next update.
        EXPECT_TRUE(pump([&] { return pFirst->IsLoaded() && pAgain->IsLoaded(); }));
        holding = nullptr;
        m_node->Update();
        EXPECT_EQ(m_node->GetPendingReleaseCount(), 0u);
        ASSERT_EQ(m_node->GetJobs().size(), 1u);
        ASSERT_TRUE(pAgain->IsLoaded());
        const SiffRegisteredScene* pScene = SiffSceneRegistry::Find(TolvarHash("DEMO"));
        ASSERT_NE(pScene, nullptr);
        EXPECT_EQ(pScene->pPackage, pAgain->GetPackage());
        EXPECT_STREQ(pAgain->GetPackage()->FindText(TolvarHash("HELLO")), "Hi!");
        m_node->ReleasePackage(pAgain);
        EXPECT_EQ(m_node->GetJobs().size(), 0u);
        EXPECT_EQ(SiffSceneRegistry::Find(TolvarHash("DEMO")), nullptr);
    }
    pFiles->Close();
}
} // namespace
