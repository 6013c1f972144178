// Loading through LoadFile: synchronous loads by kind of file, asynchronous
// requests served by priority on the "FileServing" thread, user jobs, failure
// states, the visibility of loaded nodes to the poller, and the clean stop.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "core/object/VnDefNode.h"
#include "core/xml/VnStream.h"
#include "platform/threads/VnThreadManager.h"
#include "tests/platform/test_file_fixture.h"
#include "tests/support/engine/VnTestEngineHeap.h"
#include "tests/support/engine/VnTestLoaderGate.h"

using vnfiletest::FileFixture;

namespace
{
// Reads "node files" as plain files: a node named by the path for every file that opens.
class TestContentLoader : public VnFileContentLoader
{
public:
    explicit TestContentLoader(VnFileManager& files) : m_files(files) {}

    int LoadProject(VnNodeRef& out, const char* pcPath, uint32_t) override
    {
        Record(std::string("project:") + pcPath);
        out = NewNode(pcPath);
        return 1;
    }
    int LoadWorkspace(VnNodeRef& out, const char* pcPath, uint32_t) override
    {
        Record(std::string("workspace:") + pcPath);
        out = NewNode(pcPath);
        return 1;
    }
    void ResolvePendingLinks() override { Record("links"); }
    void PostLoadAll() override { Record("postload"); }
    void ReadNodeFile(VnDefAsyncFileHandle& request) override
    {
        Record(request.GetPath().GetCStr());
        std::unique_ptr<VnStream> s(m_files.OpenRead(request.GetPath().GetCStr(), 0));
        if (!s) return;
        VnDefNode* pNode = NewNode(request.GetPath().GetCStr());
        if (m_bRegister) m_files.AddDefNode(pNode);
        request.SetLoadedNode(pNode);
    }

    VnDefNode* NewNode(const char* pcName)
    {
        VnDefNode* pNode = new VnDefNode();
        pNode->SetName(pcName);
        return pNode;
    }
    void Record(const std::string& s)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(s);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    VnFileManager& m_files;
    bool m_bRegister = false;
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class AsyncFixture : public FileFixture
{
protected:
    void SetUp() override
    {
        FileFixture::SetUp();
        m_files.SetContentLoader(&m_loader);
        m_files.SetServeInterval(0);
    }
    void TearDown() override
    {
        m_files.Close();
        m_files.SetContentLoader(nullptr);
        FileFixture::TearDown();
    }
    VnDefAsyncFileHandle* Request(VnNodeRef& ref) { return static_cast<VnDefAsyncFileHandle*>(ref.Get()); }

    TestContentLoader m_loader{m_files};
};

TEST_F(AsyncFixture, HigherPrioritiesOvertakeAndEachListKeepsItsOrder)
{
    struct Queued
    {
        const char* path;
        uint32_t flags; // the priority in bits 24 to 31
    };
    const Queued queued[] = {{"a.vpc", 0},           {"b.vpc", 0x05000000u}, {"c.vpc", 0x02000000u},
                             {"d.vpc", 0x05000000u}, {"e.vpc", 0xC8000000u}, {"f.vpc", 0}};
    std::vector<VnNodeRef> requests;
    for (const Queued& q : queued) {
        Write(q.path, "x");
        VnNodeRef ref;
        ASSERT_EQ(m_files.LoadFile(ref, q.path, VN_LOAD_ASYNC | q.flags, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(Request(ref)->GetState(), uint32_t(VN_ASYNC_QUEUED));
        EXPECT_STREQ(ref->GetName(), q.path);
        EXPECT_EQ(Request(ref)->GetFlags(), q.flags); // stored without the async bit
        requests.push_back(ref);
    }
    EXPECT_EQ(m_files.GetQueuedCount(5), 3); // a priority above 5 counts as 5
    EXPECT_TRUE(m_loader.Calls().empty());   // nothing is opened before the loader runs

    ASSERT_EQ(m_files.Open(), 1);
    for (VnNodeRef& ref : requests) {
        EXPECT_EQ(Request(ref)->WaitUntilDone(), 1);
        EXPECT_EQ(Request(ref)->IsDone(), 1);
        ASSERT_NE(Request(ref)->GetLoadedNode(), nullptr);
        EXPECT_STREQ(Request(ref)->GetLoadedNode()->GetName(), ref->GetName());
    }
    const std::vector<std::string> expected = {"b.vpc", "d.vpc", "e.vpc", "c.vpc", "a.vpc", "f.vpc"};
    EXPECT_EQ(m_loader.Calls(), expected);
}

TEST_F(AsyncFixture, FailedRequestsEndInStateFiveAndWaitsEnd)
{
    ASSERT_EQ(m_files.Open(), 1);
    VnNodeRef ref;
    ASSERT_EQ(m_files.LoadFile(ref, "missing.vpc", VN_LOAD_ASYNC, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Request(ref)->WaitUntilDone(), 0); // returns: a failed request never becomes done
    EXPECT_EQ(Request(ref)->GetState(), uint32_t(VN_ASYNC_FAILED));
    EXPECT_EQ(Request(ref)->IsDone(), 0);
    EXPECT_EQ(Request(ref)->GetLoadedNode(), nullptr);

    // A request that nobody will serve any more does not hang its waiter.
    m_files.Close();
    EXPECT_TRUE(m_files.IsLoaderFinished());
    VnNodeRef late;
    ASSERT_EQ(m_files.LoadFile(late, "late.vpc", VN_LOAD_ASYNC, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Request(late)->WaitUntilDone(), 0);
    EXPECT_EQ(Request(late)->GetState(), uint32_t(VN_ASYNC_QUEUED));
}

class RecordingJob : public VnUserAsyncFileJob
{
public:
    RecordingJob(VnFileManager& files, VnNodeRef* pWaitFor) : m_files(files), m_pWaitFor(pWaitFor) {}
    void Run() override
    {
        m_bOnLoader = m_files.IsLoaderThread();
        char acName[16] = {};
        pthread_getname_np(pthread_self(), acName, sizeof(acName));
        m_threadName = acName;
        // A wait on the loader thread for a request behind this one would never end.
        if (m_pWaitFor) m_iWaitResult = static_cast<VnDefAsyncFileHandle*>(m_pWaitFor->Get())->WaitUntilDone();
    }
    VnFileManager& m_files;
    VnNodeRef* m_pWaitFor;
    bool m_bOnLoader = false;
    std::string m_threadName;
    int m_iWaitResult = -1;
};

TEST_F(AsyncFixture, UserJobsRunOnTheLoaderThreadInOrderWithLoads)
{
    Write("after.vpc", "x");
    VnNodeRef later;
    RecordingJob job(m_files, &later);
    VnNodeRef ref, none;
    ASSERT_EQ(m_files.QueueUserJob(ref, &job, "SoundBank", VnLoadPriority(3)), 1);
    ASSERT_EQ(m_files.LoadFile(later, "after.vpc", VN_LOAD_ASYNC | VnLoadPriority(3), nullptr, nullptr, nullptr), 1);
    EXPECT_STREQ(ref->GetName(), "UserJob");
    EXPECT_STREQ(Request(ref)->GetLabel().GetCStr(), "SoundBank");
    EXPECT_EQ(m_files.QueueUserJob(none, nullptr, "none", 0), 0);

    ASSERT_EQ(m_files.Open(), 1);
    EXPECT_EQ(Request(later)->WaitUntilDone(), 1);
    EXPECT_EQ(Request(ref)->GetState(), uint32_t(VN_ASYNC_DONE));
    EXPECT_TRUE(job.m_bOnLoader);
    EXPECT_EQ(job.m_threadName, "FileServing");
    EXPECT_EQ(job.m_iWaitResult, 0);
}

// Blocks the loader thread freed stay in its cache, counted in use, until it gives them back: a heap reading that
// flushes only the reading thread's cache counts them; the reading that has the loader flush its cache first is back
// at the figures from before the loader took and freed them. 40 blocks of 640 bytes taken and freed on the loader.
TEST_F(AsyncFixture, AHeapReadingWithTheLoaderFlushedCountsNoBlockTheLoaderFreed)
{
    if (!VnMemoryManager::IsEngineHeapChosen()) GTEST_SKIP() << "built on the system's allocator";
    struct TakeAndFree : VnUserAsyncFileJob
    {
        void Run() override
        {
            void* apBlocks[40];
            for (void*& p : apBlocks) p = ::operator new(640);
            for (void* p : apBlocks) ::operator delete(p);
        }
    } job;
    ASSERT_EQ(m_files.Open(), 1);
    const VnMemoryStats before = VnTestEngineHeap(&m_files);
    {
        VnNodeRef ref;
        ASSERT_EQ(m_files.QueueUserJob(ref, &job, "TakeAndFree", 0), 1);
        ASSERT_EQ(static_cast<VnDefAsyncFileHandle*>(ref.Get())->WaitUntilDone(), 1);
    }
    const VnMemoryStats held = VnTestEngineHeap();
    EXPECT_GE(held.m_uiLiveAllocations, before.m_uiLiveAllocations + 40u);
    EXPECT_GE(held.m_uiBytesInUse, before.m_uiBytesInUse + 40u * 640u);
    const VnMemoryStats after = VnTestEngineHeap(&m_files);
    EXPECT_EQ(after.m_uiLiveAllocations, before.m_uiLiveAllocations);
    EXPECT_EQ(after.m_uiBytesInUse, before.m_uiBytesInUse);
}

TEST_F(AsyncFixture, FinishedJobRequestsForgetTheirJob)
{
    RecordingJob job(m_files, nullptr);
    VnNodeRef ref;
    ASSERT_EQ(m_files.QueueUserJob(ref, &job, "Packages", 0), 1);
    ASSERT_EQ(m_files.Open(), 1);
    EXPECT_EQ(Request(ref)->WaitUntilDone(), 1);
    EXPECT_EQ(Request(ref)->GetUserJob(), nullptr);
    EXPECT_STREQ(Request(ref)->GetLabel().GetCStr(), "Done");
}

TEST_F(AsyncFixture, WithdrawnRequestsAreNeverServedAndTheLoaderGoesOnBehindThem)
{
    VnTestLoaderGate gate;
    VnTestGateJob holder(gate), withdrawn(gate), behind(gate);
    Write("skipped.vpc", "x");
    VnNodeRef holding, job, file, after;
    ASSERT_EQ(m_files.QueueUserJob(holding, &holder, "Holder", 0), 1);
    ASSERT_EQ(m_files.Open(), 1);
    ASSERT_TRUE(gate.WaitForArrivals(1)); // the loader thread is held in the first job
    ASSERT_EQ(m_files.QueueUserJob(job, &withdrawn, "Withdrawn", 0), 1);
    ASSERT_EQ(m_files.LoadFile(file, "skipped.vpc", VN_LOAD_ASYNC, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(m_files.QueueUserJob(after, &behind, "Behind", 0), 1);

    EXPECT_EQ(Request(job)->Cancel(), 1);
    EXPECT_EQ(Request(file)->Cancel(), 1);
    EXPECT_EQ(Request(job)->GetState(), 6u);
    EXPECT_EQ(Request(file)->GetState(), 6u);
    EXPECT_EQ(Request(job)->GetUserJob(), nullptr); // the job may go with its owner now
    EXPECT_EQ(Request(job)->Cancel(), 1);           // withdrawn again: still withdrawn
    EXPECT_EQ(Request(job)->WaitUntilDone(), 0);    // a wait for it ends at once

    gate.Open();
    EXPECT_EQ(Request(after)->WaitUntilDone(), 1);
    EXPECT_EQ(holder.GetRuns(), 1);
    EXPECT_EQ(withdrawn.GetRuns(), 0);
    EXPECT_EQ(behind.GetRuns(), 1);
    EXPECT_EQ(Request(job)->GetState(), 6u);
    EXPECT_EQ(Request(file)->GetState(), 6u);
    EXPECT_EQ(Request(file)->GetLoadedNode(), nullptr);
    EXPECT_TRUE(m_loader.Calls().empty()); // the withdrawn file was never read
    EXPECT_EQ(m_files.GetQueuedCount(0), 0);
}

class SelfWithdrawingJob : public VnUserAsyncFileJob
{
public:
    explicit SelfWithdrawingJob(VnNodeRef& own) : m_own(own) {}
    void Run() override { m_iResult = static_cast<VnDefAsyncFileHandle*>(m_own.Get())->Cancel(); }
    VnNodeRef& m_own;
    int m_iResult = -1;
};

TEST_F(AsyncFixture, WithdrawingARequestBeingServedWaitsUntilItEnds)
{
    VnTestLoaderGate gate;
    VnTestGateJob running(gate);
    // First a job that withdraws its own request: it is not kept waiting for itself.
    VnNodeRef own, ref;
    SelfWithdrawingJob self(own);
    ASSERT_EQ(m_files.QueueUserJob(own, &self, "Self", 0), 1);
    ASSERT_EQ(m_files.QueueUserJob(ref, &running, "Running", 0), 1);
    ASSERT_EQ(m_files.Open(), 1);
    ASSERT_TRUE(gate.WaitForArrivals(1));
    EXPECT_EQ(self.m_iResult, 0);
    EXPECT_EQ(Request(own)->GetState(), uint32_t(VN_ASYNC_DONE));
    // Only a wait on this thread runs the step that lets the job end.
    m_files.QueueMainThreadStep(std::make_unique<VnTestOpenGateStep>(gate));
    EXPECT_EQ(Request(ref)->Cancel(), 0);
    EXPECT_TRUE(gate.IsOpen());
    EXPECT_EQ(running.GetRuns(), 1);
    EXPECT_EQ(Request(ref)->GetState(), uint32_t(VN_ASYNC_DONE));
    // One that has ended stays ended.
    EXPECT_EQ(Request(ref)->Cancel(), 0);
    EXPECT_EQ(Request(ref)->GetState(), uint32_t(VN_ASYNC_DONE));
}

TEST_F(AsyncFixture, PollersThatSeeDoneAlsoSeeTheLoadedNode)
{
    constexpr int kCount = 200;
    std::vector<VnNodeRef> requests(kCount);
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "f" + std::to_string(i) + ".vpc";
        Write(name, "x");
        ASSERT_EQ(m_files.LoadFile(requests[i], name.c_str(), VN_LOAD_ASYNC, nullptr, nullptr, nullptr), 1);
    }
    ASSERT_EQ(m_files.Open(), 1);
    int iDone = 0;
    std::vector<bool> seen(kCount, false);
    // A loader that stops part-way fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (iDone < kCount) {
        for (int i = 0; i < kCount; ++i) {
            if (seen[i] || Request(requests[i])->GetState() != VN_ASYNC_DONE) continue;
            ASSERT_NE(Request(requests[i])->GetLoadedNode(), nullptr) << i;
            seen[i] = true;
            ++iDone;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "only " << iDone << " of " << kCount << " loads ended";
        std::this_thread::yield();
    }
}

TEST_F(AsyncFixture, SynchronousLoadsGoByKindAndReuseLoadedNodes)
{
    m_loader.m_bRegister = true;
    Write("level.vpc", "x");
    VnNodeRef first, second, forced;
    ASSERT_EQ(m_files.LoadFile(first, "level.vpc", 0, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(m_files.LoadFile(second, "level.vpc", 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(first.Get(), second.Get()); // found by its name, the path as given
    ASSERT_EQ(m_files.LoadFile(forced, "level.vpc", VN_LOAD_FORCE, nullptr, nullptr, nullptr), 1);
    EXPECT_NE(forced.Get(), first.Get());
    VnNodeRef missing;
    EXPECT_EQ(m_files.LoadFile(missing, "none.vpc", 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(missing.Get(), nullptr);

    VnNodeRef ws, proj;
    for (const char* pc : {"Data\\act1.VVW", "Data\\act2.vvw", "Data\\act3.Vvw"}) {
        ASSERT_EQ(m_files.LoadFile(ws, pc, 0, nullptr, nullptr, nullptr), 1) << pc;
    }
    ASSERT_EQ(m_files.LoadFile(proj, "Data\\hero.vvP", 0, nullptr, nullptr, nullptr), 1);
    const std::vector<std::string> expected = {
        "level.vpc",
        "level.vpc",
        "none.vpc",
        "workspace:Data\\act1.VVW",
        "links",
        "postload",
        "workspace:Data\\act2.vvw",
        "links",
        "postload",
        "workspace:Data\\act3.Vvw",
        "links",
        "postload",
        "project:Data\\hero.vvP",
        "links",
    };
    EXPECT_EQ(m_loader.Calls(), expected);
    first = nullptr;
    second = nullptr;
    forced = nullptr;
    m_files.UnlinkAllNodes();
}
} // namespace

namespace
{
TEST_F(AsyncFixture, TheThreadManagerStartsAndStopsTheLoaderAsANamedWorker)
{
    VnThreadManager threads;
    VnManagerBase* pOld = VnThreadManager::ms_pInstance;
    VnThreadManager::ms_pInstance = &threads;
    ASSERT_EQ(m_files.Open(), 1);
    ASSERT_EQ(threads.GetNamedWorkerCount(), 1u);
    EXPECT_STREQ(threads.GetNamedWorker(0)->GetName().GetCStr(), "W: 0: FileServing");
    Write("x.vpc", "x");
    VnNodeRef ref;
    ASSERT_EQ(m_files.LoadFile(ref, "x.vpc", VN_LOAD_ASYNC, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(static_cast<VnDefAsyncFileHandle*>(ref.Get())->WaitUntilDone(), 1);
    m_files.Close();
    EXPECT_TRUE(m_files.IsLoaderFinished());
    EXPECT_EQ(threads.GetNamedWorkerCount(), 0u);
    // Opened again after a stop, the loader serves again.
    ASSERT_EQ(m_files.Open(), 1);
    ASSERT_EQ(m_files.LoadFile(ref, "x.vpc", VN_LOAD_ASYNC | VN_LOAD_FORCE, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(static_cast<VnDefAsyncFileHandle*>(ref.Get())->WaitUntilDone(), 1);
    threads.Close(); // the thread manager's close stops its named workers
    EXPECT_TRUE(m_files.IsLoaderFinished());
    VnThreadManager::ms_pInstance = pOld;
}
} // namespace

// The serve interval changed while the loader thread pauses by it: the change
// reaches the loader, which goes on serving (a race here is reported by scripts/tsan).
TEST_F(AsyncFixture, ServeIntervalChangesWhileTheLoaderRunsAcrossThreads)
{
    m_files.SetServeInterval(1);
    ASSERT_EQ(m_files.Open(), 1);
    for (int i = 0; i < 20; ++i) {
        const std::string path = "s" + std::to_string(i) + ".vpc";
        Write(path.c_str(), "x");
        VnNodeRef ref;
        ASSERT_EQ(m_files.LoadFile(ref, path.c_str(), VN_LOAD_ASYNC, nullptr, nullptr, nullptr), 1);
        m_files.SetServeInterval(static_cast<uint32_t>(i % 3));
        EXPECT_EQ(Request(ref)->WaitUntilDone(), 1) << path;
    }
    EXPECT_EQ(m_files.GetServeInterval(), 1u); // 19 % 3
}
