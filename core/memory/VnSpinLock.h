// The engine's spin lock on a 32-bit word: compare-exchange 0 -> 1, yielding
// while busy, released by storing 0. Not re-entrant: a thread that takes a
// lock it already holds spins for ever, so locks guard only short list work.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

using VnSpinLockWord = std::atomic<uint32_t>;

class VnSpinLockGuard
{
public:
    explicit VnSpinLockGuard(VnSpinLockWord& uiLock) : m_pLock(&uiLock)
    {
        uint32_t uiExpected = 0;
        while (!m_pLock->compare_exchange_weak(uiExpected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            uiExpected = 0;
            std::this_thread::yield();
        }
    }
    ~VnSpinLockGuard() { Release(); }

    // Releases early; the destructor then does nothing.
    void Release()
    {
        if (m_pLock) {
            m_pLock->exchange(0, std::memory_order_release);
            m_pLock = nullptr;
        }
    }

    VnSpinLockGuard(const VnSpinLockGuard&) = delete;
    VnSpinLockGuard& operator=(const VnSpinLockGuard&) = delete;

private:
    VnSpinLockWord* m_pLock;
};
