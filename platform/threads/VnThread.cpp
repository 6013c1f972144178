/*
 * Runs the engine's workers: a base thread with start, stop and wait, one worker fed by a ring of
 * jobs, and one that works through per-frame job lists. Control rests on atomic words: the
 * keep-running word holds a loop in its passes, the finished word releases whoever waits for the
 * end, and a work word tells a loop that jobs are queued. Producers fill a slot first and publish
 * its index or count afterwards, so a consumer does not read a half-written job. A worker without
 * its own thread makes a single pass on the caller's thread.
 */
#include "platform/threads/VnThread.h"

#include "core/log/VnLog.h"
#include "core/object/VnNodeBase.h"
#include "host/os/VnHostThread.h"
#include "host/os/VnHostTime.h"
#include "platform/application/VnApplication.h"
#include "platform/threads/VnThreadManager.h"

namespace
{
// How long Stop waits for a thread that was asked to end.
constexpr uint64_t STOP_LIMIT_SECONDS = 10;

// Both operands become double before the division, so fractions survive: 15,000,000 ticks at
// 10,000,000 per second give 1.5.
double NowSeconds()
{
    return static_cast<double>(VnHostGetCounter()) / static_cast<double>(VnHostGetCounterFrequency());
}
} // namespace

// ---------------------------------------------------------------------------
// VnThread

VnThread::VnThread() : m_name("NoName") {}

VnThread::VnThread(bool bThreaded) : VnThread()
{
    // With keep-running at 0 the do-while loops of the workers end after one pass, which is what a
    // call on the main thread needs.
    m_uiKeepRunning.store(bThreaded ? 1u : 0u);
    m_uiFinished.store(bThreaded ? 0u : 1u);
}

VnThread::~VnThread()
{
    // Destroying a std::thread that is still joinable terminates the program, so the thread is
    // joined or detached first.
    if (HasThread()) {
        m_uiKeepRunning.store(0, std::memory_order_release);
        WaitUntilFinished();
    }
}

void VnThread::SetName(const char* pcName) { m_name = pcName ? pcName : "NoName"; }

void VnThread::ClearName() { m_name = "NoName"; }

void VnThread::Run()
{
    if (m_pTarget) m_pTarget->RunJob(this);
}

bool VnThread::Start()
{
    if (HasThread()) return true;
    // These words are set before the thread exists because the new thread reads them at once; a
    // Run that found HasThread false would neither yield nor call Finish.
    m_uiFinished.store(0, std::memory_order_release);
    m_threadId.store(std::thread::id(), std::memory_order_release);
    m_bHasThread.store(true, std::memory_order_release);
    m_thread = std::thread([this] {
        m_threadId.store(std::this_thread::get_id(), std::memory_order_release);
        VnHostSetThreadName(m_name.GetCStr());
        Run();
        // The worker loops call Finish themselves, the base Run does not; the test keeps the
        // manager from being told twice.
        if (!m_uiFinished.load(std::memory_order_acquire)) Finish();
    });
    return true;
}

void VnThread::Finish()
{
    m_uiFinished.store(1, std::memory_order_release);
    VnHostWakeAll(m_uiFinished);
    if (m_pManager) m_pManager->OnWorkerFinished(this);
}

void VnThread::WaitUntilFinished()
{
    if (!HasThread()) return;
    if (m_threadId.load(std::memory_order_acquire) == std::this_thread::get_id()) {
        // A worker stopping itself cannot wait for its own end.
        m_thread.detach();
        m_bHasThread.store(false, std::memory_order_release);
        return;
    }
    // Blocks until Finish wakes it rather than spinning: the worker may still
    // be in a pass of its job (the audio manager's sleeps 16 ms between
    // passes), and a waiter that spins takes a processor from it meanwhile.
    const uint64_t uiFrequency = VnHostGetCounterFrequency();
    // The deadline is in counter ticks: at 10,000,000 per second it lies 100,000,000 ticks ahead.
    const uint64_t uiDeadline = VnHostGetCounter() + STOP_LIMIT_SECONDS * uiFrequency;
    while (!m_uiFinished.load(std::memory_order_acquire)) {
        const uint64_t uiNow = VnHostGetCounter();
        if (uiNow > uiDeadline) {
            VnLog("thread \"%s\" did not end within 10 s of being asked; left running", m_name.GetCStr());
            m_thread.detach();
            m_bHasThread.store(false, std::memory_order_release);
            return;
        }
        // The added 1 keeps a remainder below a millisecond from becoming a zero wait: 5,000 ticks
        // at 10,000,000 per second divide to 0 and give 1.
        const uint64_t uiLeftMs = (uiDeadline - uiNow) * 1000u / uiFrequency + 1u;
        VnHostWaitWhileEqual(m_uiFinished, 0u, static_cast<uint32_t>(uiLeftMs));
    }
    m_thread.join();
    m_bHasThread.store(false, std::memory_order_release);
}

void VnThread::Stop()
{
    // Only the caller that turns 1 into 0 goes on, so a repeated stop returns without waiting.
    uint32_t uiExpected = 1;
    if (!m_uiKeepRunning.compare_exchange_strong(uiExpected, 0, std::memory_order_acq_rel)) return;
    WaitUntilFinished();
    if (m_pManager) m_pManager->RemoveNamedWorker(this);
}

// ---------------------------------------------------------------------------
// VnComputeThread

void VnComputeThread::AddJob(VnNodeBase* pObject, uintptr_t uiArgument)
{
    {
        VnSpinLockGuard lock(m_uiLock);
        const uint32_t uiWrite = m_uiWrite.load(std::memory_order_relaxed);
        // One slot stays empty so that equal indices can only mean an empty ring; it therefore
        // holds 1023 jobs. With write at 1023 and read at 0, next wraps to 0 and the ring counts
        // as full.
        const uint32_t uiNext = (uiWrite + 1) % RING_SIZE;
        if (uiNext != m_uiRead.load(std::memory_order_acquire)) {
            m_aRing[uiWrite].m_pObject = pObject;
            m_aRing[uiWrite].m_uiArgument = uiArgument;
            m_uiWrite.store(uiNext, std::memory_order_release);
            m_uiWork.store(1, std::memory_order_release);
            return;
        }
    }
    // Runs after the lock is released, so the job may queue others without blocking on it. It
    // overtakes the jobs still in the ring.
    if (pObject) pObject->RunJob(reinterpret_cast<void*>(uiArgument));
}

void VnComputeThread::Run()
{
    do {
        if (m_uiWork.load(std::memory_order_acquire)) {
            while (m_uiRead.load(std::memory_order_acquire) != m_uiWrite.load(std::memory_order_acquire)) {
                const uint32_t uiRead = m_uiRead.load(std::memory_order_relaxed);
                VnThreadWorkItem item = m_aRing[uiRead];
                if (item.m_pObject) item.m_pObject->RunJob(this);
                // The slot is given back only after its job has run, so a job in progress still
                // counts towards a full ring.
                m_uiRead.store((uiRead + 1) % RING_SIZE, std::memory_order_release);
            }
            m_uiWork.store(0, std::memory_order_release);
        }
        if (HasThread()) VnHostYield();
    } while (KeepRunning());
    if (HasThread()) Finish();
}

void VnComputeThread::Stop()
{
    // Unlike the base Stop, this waits even when the word was already 0, and does not remove the
    // worker from the manager's named ones.
    m_uiKeepRunning.store(0, std::memory_order_release);
    WaitUntilFinished();
}

// ---------------------------------------------------------------------------
// VnGpuThread

void VnGpuThread::AddJob(VnNodeBase* pObject, uintptr_t uiArgument)
{
    {
        VnSpinLockGuard lock(m_uiQueueLock);
        const uint32_t uiList = m_uiWriteList.load(std::memory_order_relaxed);
        const uint32_t uiCount = m_auiCount[uiList].load(std::memory_order_relaxed);
        if (uiCount < LIST_SIZE) {
            m_aaLists[uiList][uiCount].m_pObject = pObject;
            m_aaLists[uiList][uiCount].m_uiArgument = uiArgument;
            m_auiCount[uiList].store(uiCount + 1, std::memory_order_release);
            return;
        }
        m_OverflowLog.Log(1, "render job list full (%u jobs in one frame); further jobs run at once", LIST_SIZE);
    }
    if (pObject) pObject->RunJob(this);
}

void VnGpuThread::RunReadList()
{
    const double dStart = NowSeconds();
    const uint32_t uiList = m_uiReadList.load(std::memory_order_acquire);
    // The count is read again on each turn, so a ResetQueues during the pass ends it early.
    for (uint32_t i = 0; i < m_auiCount[uiList].load(std::memory_order_acquire); ++i) {
        VnThreadWorkItem item = m_aaLists[uiList][i];
        if (item.m_pObject) item.m_pObject->RunJob(this);
        if (HasThread()) VnHostYield();
    }
    m_afJobTime[VnApplicationBase::GetUpdateIndex() & 1] += static_cast<float>(NowSeconds() - dStart);
    // The list is emptied before the work word is cleared, since EndFrame takes a cleared word as
    // leave to hand this list to the producers.
    m_auiCount[uiList].store(0, std::memory_order_release);
    m_uiWork.store(0, std::memory_order_release);
}

void VnGpuThread::Run()
{
    do {
        if (m_uiWork.load(std::memory_order_acquire)) RunReadList();
        if (HasThread()) VnHostYield();
    } while (KeepRunning());
    if (HasThread()) Finish();
}

// Drops the queued jobs without running them; which list is read and which is written stays as it
// was.
void VnGpuThread::ResetQueues()
{
    VnSpinLockGuard lock(m_uiQueueLock);
    m_auiCount[0].store(0);
    m_auiCount[1].store(0);
    m_uiWork.store(0);
}

void VnGpuThread::EndFrame()
{
    // Without a thread of its own the worker's pass runs here.
    if (!HasThread()) Run();
    {
        VnSpinLockGuard lock(m_uiQueueLock);
        // The previous frame's jobs must be done before their data is recycled.
        while (m_uiWork.load(std::memory_order_acquire)) VnHostYield();
        if (m_pManager) m_pManager->RunFrameFlip();
    }
    // The lists swap roles: read 0 and write 1 become read 1 and write 0.
    const uint32_t uiRead = m_uiReadList.load(std::memory_order_relaxed) ^ 1u;
    m_uiReadList.store(uiRead, std::memory_order_release);
    m_uiWriteList.store(uiRead ^ 1u, std::memory_order_release);
    // Stored last, so the worker sees the new read list once it finds work. An empty list stores 0
    // and leaves it idle.
    m_uiWork.store(m_auiCount[uiRead].load(std::memory_order_acquire), std::memory_order_release);
    if (m_pManager) m_pManager->RunAfterFlip();
}
