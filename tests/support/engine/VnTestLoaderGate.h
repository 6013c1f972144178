// Holding up the file manager's loader thread at a known point: a gate that
// the threads arriving at it wait behind until the test opens it, a user job
// that stops the loader at the gate (so that whatever is queued behind it stays
// queued), and a main-thread step that opens the gate (so that a test sees
// whether a wait on the main thread ran the steps the loader left for it).
// The test's waits are bounded (ten seconds), so that a fault shows as a failed
// check, not a hung test; a held thread waits for the opening however long.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/files/VnFileManagerBase.h"

class VnTestLoaderGate
{
public:
    // On the held thread: counts the arrival, then waits until the gate is open.
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_iArrivals;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_bOpen; });
    }
    // The test: true once iCount threads have arrived (false after ten seconds).
    bool WaitForArrivals(int iCount = 1)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_iArrivals >= iCount; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_changed.notify_all();
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bOpen;
    }
    int GetArrivals()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_iArrivals;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bOpen = false;
    int m_iArrivals = 0;
};

// A user job that stops the loader thread at the gate; it counts its runs.
class VnTestGateJob : public VnUserAsyncFileJob
{
public:
    explicit VnTestGateJob(VnTestLoaderGate& gate) : m_gate(gate) {}
    void Run() override
    {
        m_gate.Pass();
        m_iRuns.fetch_add(1);
    }
    int GetRuns() const { return m_iRuns.load(); }

private:
    VnTestLoaderGate& m_gate;
    std::atomic<int> m_iRuns{0};
};

// Opens the gate when the thread that owns the scene runs the loader's steps.
class VnTestOpenGateStep : public VnMainThreadStep
{
public:
    explicit VnTestOpenGateStep(VnTestLoaderGate& gate) : m_gate(gate) {}
    void Run() override { m_gate.Open(); }

private:
    VnTestLoaderGate& m_gate;
};
