// The thread manager: its worker configuration, render jobs that run one
// frame late at the end of frame, the buffer flip, the end-of-frame work,
// named workers that start and stop, and a job list that overflows.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/object/VnAttribute.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnNodeBase.h"
#include "core/seams/VnAttributeTrackServices.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"
#include "platform/threads/VnThread.h"
#include "tests/platform/test_app_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestThread.h"

using namespace vnapptest;

namespace
{
// A job that records the frame (the number of end-of-frame calls so far) it ran in.
class FrameJob : public VnNodeBase
{
public:
    void RunJob(void*) override
    {
        m_iRanAt = *m_piFrame;
        ++m_iRuns;
    }
    int* m_piFrame = nullptr;
    int m_iRanAt = -1;
    int m_iRuns = 0;
};

// A job for a named worker: loops until its thread is asked to stop.
class LoopJob : public VnNodeBase
{
public:
    void RunJob(void* pContext) override
    {
        auto* pThread = static_cast<VnThread*>(pContext);
        while (pThread->KeepRunning()) {
            m_uiLoops.fetch_add(1);
            std::this_thread::yield();
        }
    }
    std::atomic<uint32_t> m_uiLoops{0};
};

// A job that, asked to stop, goes on until the test lets it end.
class LingeringJob : public VnNodeBase
{
public:
    void RunJob(void* pContext) override
    {
        auto* pThread = static_cast<VnThread*>(pContext);
        m_bStarted.store(true);
        while (pThread->KeepRunning()) std::this_thread::yield();
        m_bAsked.store(true);
        while (!m_bRelease.load()) std::this_thread::yield();
    }
    std::atomic<bool> m_bStarted{false}, m_bAsked{false}, m_bRelease{false};
};
} // namespace

// A worker's job that asks its own thread whether it has one, then loops until
// asked to stop.
class SelfJob : public VnNodeBase
{
public:
    void RunJob(void* pContext) override
    {
        auto* pThread = static_cast<VnThread*>(pContext);
        m_iHadThread.store(pThread->HasThread() ? 1 : 0);
        while (pThread->KeepRunning()) std::this_thread::yield();
    }
    std::atomic<int> m_iHadThread{-1};
};

// The worker reads its own thread's state as it starts, while Start may still be
// storing the thread it made (a race here is reported by scripts/tsan).
TEST(Thread, AWorkerKnowsItsThreadFromItsFirstStepAcrossThreads)
{
    for (int i = 0; i < 20; ++i) {
        SelfJob job;
        VnThread thread;
        thread.SetTarget(&job);
        ASSERT_TRUE(thread.Start());
        EXPECT_TRUE(thread.HasThread());
        while (job.m_iHadThread.load() < 0) std::this_thread::yield();
        EXPECT_EQ(job.m_iHadThread.load(), 1) << i;
        thread.Stop();
        EXPECT_FALSE(thread.HasThread());
        EXPECT_EQ(thread.IsFinished(), 1u);
    }
}

// Stop waits for a worker still busy after being asked asleep, not spinning
// (a spinning waiter takes a processor from the worker it waits for), and
// returns once the worker has ended.
TEST(Thread, AStopWaitsAsleepUntilItsWorkerEnds)
{
    LingeringJob job;
    VnThread thread;
    thread.SetTarget(&job);
    ASSERT_TRUE(thread.Start());
    while (!job.m_bStarted.load()) std::this_thread::yield();
    std::atomic<pid_t> stopperId{0};
    std::thread stopper([&] {
        stopperId.store(gettid());
        thread.Stop();
    });
    while (!job.m_bAsked.load()) std::this_thread::yield();
    EXPECT_TRUE(VnTestSeesThreadAsleep(stopperId.load()));
    EXPECT_EQ(thread.IsFinished(), 0u);
    job.m_bRelease.store(true);
    stopper.join();
    EXPECT_EQ(thread.IsFinished(), 1u);
    EXPECT_FALSE(thread.HasThread());
}

TEST(ThreadConfig, WorkersFollowTheProcessorCountAndSwitches)
{
    struct Case
    {
        VnThreadConfig m_config;
        uint32_t m_uiEffective;
        uint32_t m_uiCompute;
        uint32_t m_uiGpuSwitch;
    };
    const Case aCases[] = {
        {{1, 1, 0, 1}, 1, 0, 0},  // this system: no worker threads
        {{1, 2, 0, 1}, 2, 0, 1},  // one GPU worker, no compute worker
        {{0, 12, 1, 1}, 9, 7, 0}, // the override is capped at 9
        {{1, 4, 0, 1}, 4, 0, 1},  // compute workers only with their switch
    };
    for (const Case& c : aCases) {
        VnThreadManager manager(c.m_config);
        EXPECT_EQ(manager.GetEffectiveProcessorCount(), c.m_uiEffective);
        EXPECT_EQ(manager.GetComputeWorkerCount(), c.m_uiCompute);
        EXPECT_EQ(manager.GetConfig().m_uiGpuWorker, c.m_uiGpuSwitch);
        EXPECT_NE(manager.GetGpuThread(), nullptr);
    }
}

TEST(ThreadManager, RenderJobsRunOneFrameLateOnTheCallingThread)
{
    VnApplicationBase::ResetBufferIndices();
    VnThreadManager manager;
    VnGpuThread* pGpu = manager.GetGpuThread();
    ASSERT_FALSE(pGpu->HasThread());
    int iFrame = 0;
    FrameJob job;
    job.m_piFrame = &iFrame;
    pGpu->AddJob(&job, 0);
    EXPECT_EQ(pGpu->GetListCount(pGpu->GetWriteList()), 1u);

    pGpu->EndFrame(); // end of frame 0: the job moves to the read list
    ++iFrame;
    EXPECT_EQ(job.m_iRuns, 0);
    EXPECT_EQ(pGpu->IsBusy(), 1);
    EXPECT_EQ(VnApplicationBase::GetUpdateIndex(), 1u);
    EXPECT_EQ(VnApplicationBase::GetRenderIndex(), 0u);

    pGpu->EndFrame(); // end of frame 1 runs it
    ++iFrame;
    EXPECT_EQ(job.m_iRuns, 1);
    EXPECT_EQ(job.m_iRanAt, 1);
    EXPECT_EQ(pGpu->IsBusy(), 0); // a frame that queued nothing leaves no work
    EXPECT_EQ(VnApplicationBase::GetUpdateIndex(), 0u);

    pGpu->EndFrame();
    EXPECT_EQ(job.m_iRuns, 1);
}

TEST(ThreadManager, AFullJobListRunsFurtherJobsAtOnce)
{
    VnThreadManager manager;
    VnGpuThread* pGpu = manager.GetGpuThread();
    int iFrame = 0;
    FrameJob job;
    job.m_piFrame = &iFrame;
    VnTestLogCapture log;
    for (uint32_t i = 0; i < VnGpuThread::LIST_SIZE + 3; ++i) pGpu->AddJob(&job, 0);
    const std::string err = log.GetText();
    EXPECT_EQ(job.m_iRuns, 3);
    EXPECT_NE(err.find("render job list full"), std::string::npos);
    pGpu->EndFrame();
    pGpu->EndFrame();
    EXPECT_EQ(job.m_iRuns, static_cast<int>(VnGpuThread::LIST_SIZE) + 3);
}

TEST(ThreadManager, ARealGpuWorkerRunsTheJobsBeforeTheNextFlip)
{
    VnThreadManager manager(VnThreadConfig{1, 2, 0, 1});
    ASSERT_EQ(manager.Open(), 1);
    VnGpuThread* pGpu = manager.GetGpuThread();
    ASSERT_TRUE(pGpu->HasThread());
    EXPECT_STREQ(pGpu->GetName().GetCStr(), "W: 0: (GPU)");
    int iFrame = 0;
    FrameJob job;
    job.m_piFrame = &iFrame;
    for (int i = 0; i < 3; ++i) {
        pGpu->AddJob(&job, 0);
        pGpu->EndFrame();
    }
    pGpu->EndFrame(); // waits for the last frame's job before it flips
    EXPECT_EQ(job.m_iRuns, 3);
    manager.Close();
}

TEST(ThreadManager, NamedWorkersAreNumberedStartedAndStopped)
{
    VnThreadManager manager;
    LoopJob first, second;
    VnThread* pFirst = new VnThread();
    VnThread* pSecond = new VnThread();
    pFirst->SetTarget(&first);
    pSecond->SetTarget(&second);
    ASSERT_EQ(manager.AddNamedWorker(pFirst, "FileServing"), 1);
    ASSERT_EQ(manager.AddNamedWorker(pSecond, "Other"), 1);
    EXPECT_STREQ(pFirst->GetName().GetCStr(), "W: 0: FileServing");
    EXPECT_STREQ(pSecond->GetName().GetCStr(), "W: 1: Other");
    EXPECT_EQ(manager.GetNamedWorkerCount(), 2u);
    while (first.m_uiLoops.load() == 0 || second.m_uiLoops.load() == 0) std::this_thread::yield();

    pSecond->Stop(); // leaves the list; a second Stop does nothing
    EXPECT_EQ(pSecond->IsFinished(), 1u);
    EXPECT_FALSE(pSecond->HasThread());
    pSecond->Stop();
    EXPECT_EQ(manager.GetNamedWorkerCount(), 1u);

    manager.Close(); // stops the rest
    EXPECT_EQ(pFirst->IsFinished(), 1u);
    EXPECT_EQ(manager.GetNamedWorkerCount(), 0u);
    delete pFirst;
    delete pSecond;
}

namespace
{
std::vector<std::pair<VnNodeBase*, float>> g_advanced;
struct RecordingTracks : VnAttributeTrackServices
{
    void AdvanceTracks(VnNodeBase* pNode, float fDelta) override { g_advanced.emplace_back(pNode, fDelta); }
};
} // namespace

using AppEndOfFrame = AppTest;

TEST_F(AppEndOfFrame, FlipsManagersFlushesTheQueueAndTicksTheClock)
{
    g_aSetup[0].m_bFlipList = true;
    MakeApplication(1);
    ASSERT_EQ(m_app->Init(), 1);
    VnThreadManager* pThreads = m_app->GetThreadManager();
    VnClockManager* pClock = m_app->GetClockManager();
    ASSERT_NE(pThreads, nullptr);
    ASSERT_NE(pClock, nullptr);
    // While the managers are open the clock is the time source and the
    // application answers the frame services.
    VnTimeSource* const pClockSource = pClock;
    EXPECT_EQ(&VnSeams::Time(), pClockSource);
    EXPECT_EQ(&VnSeams::Frame(), static_cast<VnFrameServices*>(m_app.get()));
    g_advanced.clear();
    RecordingTracks tracks;
    VnSeams::SetAttributeTracks(&tracks);
    VnNodeBase tracked;
    pThreads->AddAttributeTrackNode(&tracked);

    // A node whose last reference goes now is destroyed at the second end of frame.
    VnNodeBase* pDoomed = new VnNodeBase();
    pDoomed->AddRef();
    pDoomed->ReleaseRef();
    EXPECT_TRUE(pDoomed->HasExtFlags(VN_EF_PENDING_DELETE));
    const uint32_t uiFrames = pClock->GetFrameCounter();
    Calls().clear();
    pThreads->GetGpuThread()->EndFrame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Flip:VnTestManagerA"}));
    EXPECT_EQ(pClock->GetFrameCounter(), uiFrames + 1);
    EXPECT_EQ(m_app->GetDeleteQueue()->GetCount(0), 1u);
    pThreads->GetGpuThread()->EndFrame();
    EXPECT_EQ(m_app->GetDeleteQueue()->GetCount(0) + m_app->GetDeleteQueue()->GetCount(1), 0u);
    ASSERT_EQ(g_advanced.size(), 2u);
    EXPECT_EQ(g_advanced[0].first, &tracked);

    pThreads->RemoveAttributeTrackNode(&tracked);
    EXPECT_EQ(pThreads->GetAttributeTrackNodeCount(), 0u);
    VnSeams::RemoveAttributeTracks(&tracks);
    m_app->CloseManagers();
    EXPECT_NE(&VnSeams::Time(), pClockSource);
    EXPECT_NE(&VnSeams::Frame(), static_cast<VnFrameServices*>(m_app.get()));
}

TEST(ThreadManagerTracks, ListsTheNodesWhoseTracksItBindsAndForgetsThemWhenTheyGo)
{
    VnThreadManager manager;
    VnSeams::SetAttributeTracks(&manager);
    const float fValue = 2.0f;
    VnAttributeTrack* pTracks = VnAttributeTrack::CreateFixed("m_fNothing", VN_ATTR_FLOAT, &fValue);
    ASSERT_NE(nullptr, pTracks);
    auto* pNode = new VnNodeBase();
    pNode->SetAttributeTracks(pTracks);
    manager.BindTracks(pTracks, pNode);
    manager.BindTracks(pTracks, pNode); // listed once
    EXPECT_EQ(manager.GetAttributeTrackNodeCount(), 1u);
    EXPECT_TRUE(manager.IsAttributeTrackNode(pNode));
    // The node frees its tracks as it goes: the manager no longer advances it.
    delete pNode;
    EXPECT_EQ(manager.GetAttributeTrackNodeCount(), 0u);
    VnSeams::RemoveAttributeTracks(&manager);
}

TEST(ThreadManagerTracks, ListsANodeOnceAndKeepsTheOthersWhenOneGoes)
{
    VnThreadManager manager;
    RecordingTracks tracks;
    VnSeams::SetAttributeTracks(&tracks);
    VnNodeBase a, b, c, d, absent;
    for (VnNodeBase* p : {&a, &b, &c, &d, &a, &c}) manager.AddAttributeTrackNode(p);
    ASSERT_EQ(manager.GetAttributeTrackNodeCount(), 4u);

    // Removed first, last, absent and twice: the rest stay, each advanced once a frame.
    struct Step
    {
        VnNodeBase* pRemoved;
        std::vector<VnNodeBase*> left;
    };
    const Step steps[] = {
        {&a, {&d, &b, &c}}, // the last takes the first place
        {&c, {&d, &b}},     {&absent, {&d, &b}}, {&a, {&d, &b}}, {&d, {&b}}, {&b, {}},
    };
    for (const Step& step : steps) {
        manager.RemoveAttributeTrackNode(step.pRemoved);
        EXPECT_FALSE(manager.IsAttributeTrackNode(step.pRemoved));
        g_advanced.clear();
        manager.AdvanceAttributeTracks();
        std::vector<VnNodeBase*> advanced;
        for (const auto& entry : g_advanced) advanced.push_back(entry.first);
        EXPECT_EQ(advanced, step.left);
        for (VnNodeBase* p : step.left) EXPECT_TRUE(manager.IsAttributeTrackNode(p));
    }
    // A node listed again after it went is listed once more.
    manager.AddAttributeTrackNode(&a);
    manager.AddAttributeTrackNode(&a);
    EXPECT_EQ(manager.GetAttributeTrackNodeCount(), 1u);
    manager.RemoveAttributeTrackNode(&a);
    VnSeams::RemoveAttributeTracks(&tracks);
}
