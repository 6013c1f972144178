// Worker threads of the thread manager. VnThread is the base: a named thread
// that runs its target's RunJob until it is asked to stop. VnComputeThread
// works off a ring of jobs; VnGpuThread collects the render jobs of a frame in
// one list while it executes those of the previous frame from the other.
//
// Whether a worker has a thread of its own is the thread manager's choice;
// without one its Run is called on the main thread (one pass).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/memory/VnSpinLock.h"

class VnNodeBase;
class VnThreadManager;

// One job: an engine object whose RunJob does the work, and an argument word.
struct VnThreadWorkItem
{
    VnNodeBase* m_pObject = nullptr;
    uintptr_t m_uiArgument = 0;
};

class VnThread
{
public:
    VnThread();
    // slot 0
    virtual ~VnThread();
    VnThread(const VnThread&) = delete;
    VnThread& operator=(const VnThread&) = delete;

    // slot 1
    virtual void SetName(const char* pcName);
    // slot 2
    virtual void ClearName();
    // slot 3: the target's RunJob with this thread
    virtual void Run();
    // slot 4: asks the thread to end and waits until it has (bounded; a thread
    // that never ends is logged and left); nothing when it was already asked.
    virtual void Stop();
    // slot 5
    virtual void Hook5() {}

    // Starts a thread of its own that runs Run (named after the worker).
    bool Start();
    // Read by the worker itself too: a word of its own, not the std::thread
    // object, which Start writes after the new thread may already run.
    bool HasThread() const { return m_bHasThread.load(std::memory_order_acquire); }

    const VnString& GetName() const { return m_name; }
    void SetTarget(VnNodeBase* pTarget) { m_pTarget = pTarget; }
    VnNodeBase* GetTarget() const { return m_pTarget; }
    void SetManager(VnThreadManager* pManager) { m_pManager = pManager; }
    uint32_t GetWorkerNumber() const { return m_uiWorkerNumber; }
    void SetWorkerNumber(uint32_t ui) { m_uiWorkerNumber = ui; }
    bool KeepRunning() const { return m_uiKeepRunning.load(std::memory_order_acquire) != 0; }
    uint32_t IsFinished() const { return m_uiFinished.load(std::memory_order_acquire); }
    float GetJobTime(uint32_t uiIndex) const { return m_afJobTime[uiIndex & 1]; }

protected:
    // A worker with its own thread starts with keep-running set; one that runs
    // on the calling thread starts finished.
    explicit VnThread(bool bThreaded);

    // Marks the end of Run and tells the manager (its slot 109).
    void Finish();
    // Waits for the finished word, then joins the thread.
    void WaitUntilFinished();

    VnString m_name;
    float m_afJobTime[2] = {0.0f, 0.0f};
    std::atomic<uint32_t> m_uiKeepRunning{1};
    std::atomic<uint32_t> m_uiFinished{0};
    std::atomic<uint32_t> m_auiSpare[2] = {0, 0};
    std::thread m_thread;
    std::atomic<bool> m_bHasThread{false};
    // Stored by the worker as it starts, so that it knows itself (a stop from inside).
    std::atomic<std::thread::id> m_threadId{};
    VnNodeBase* m_pTarget = nullptr;
    VnThreadManager* m_pManager = nullptr;
    uint32_t m_uiWorkerNumber = 0;

    friend class VnThreadManager;
};

class VnComputeThread : public VnThread
{
public:
    static constexpr uint32_t RING_SIZE = 1024;

    explicit VnComputeThread(bool bThreaded) : VnThread(bThreaded) {}

    void Run() override;
    void Stop() override;
    // Queues a job. A full ring runs the job at once on the calling thread
    // instead of overwriting a job not yet run.
    void AddJob(VnNodeBase* pObject, uintptr_t uiArgument);
    bool IsBusy() const { return m_uiWork.load(std::memory_order_acquire) != 0; }

private:
    VnThreadWorkItem m_aRing[RING_SIZE];
    std::atomic<uint32_t> m_uiRead{0};
    std::atomic<uint32_t> m_uiWrite{0};
    std::atomic<uint32_t> m_uiWork{0};
    VnSpinLockWord m_uiLock{0};
};

class VnGpuThread : public VnThread
{
public:
    static constexpr uint32_t LIST_SIZE = 1024;

    explicit VnGpuThread(bool bThreaded) : VnThread(bThreaded) {}

    void Run() override;
    // slot 6: the end of frame (main thread): waits for the previous frame's
    // jobs, runs the frame flip, flips the lists and starts the jobs just queued.
    virtual void EndFrame();
    // slot 7
    virtual void ResetQueues();
    // slot 8: queues a job for the next end of frame. More jobs than a list
    // holds run at once on the calling thread (logged once).
    virtual void AddJob(VnNodeBase* pObject, uintptr_t uiArgument);
    // slot 9
    virtual int IsBusy() { return m_uiWork.load(std::memory_order_acquire) != 0 ? 1 : 0; }

    uint32_t GetListCount(uint32_t uiList) const { return m_auiCount[uiList & 1].load(std::memory_order_acquire); }
    uint32_t GetWriteList() const { return m_uiWriteList.load(std::memory_order_acquire); }
    uint32_t GetReadList() const { return m_uiReadList.load(std::memory_order_acquire); }

private:
    void RunReadList();

    VnThreadWorkItem m_aaLists[2][LIST_SIZE];
    std::atomic<uint32_t> m_auiCount[2] = {0, 0};
    std::atomic<uint32_t> m_uiReadList{0};
    std::atomic<uint32_t> m_uiWriteList{1};
    VnSpinLockWord m_uiQueueLock{0};
    std::atomic<uint32_t> m_uiWork{0};
    VnLogOnce m_OverflowLog;
};
