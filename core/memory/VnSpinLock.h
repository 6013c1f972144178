// The engine's spin lock on a 32-bit word: compare-exchange 0 -> 1, yielding
// while busy, released by storing 0. A waiter first watches the word for a
// short while (a holder on another core releases within that time) and only
// then yields the processor between tries. Not re-entrant: a thread that takes a
// lock it already holds spins for ever, so locks guard only short list work.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

using VnSpinLockWord = std::atomic<uint32_t>;

// Takes the lock: compare-exchange 0 -> 1 until it succeeds.
inline void VnSpinLockAcquire(VnSpinLockWord& uiLock)
{
    constexpr int SPINS_BEFORE_YIELD = 32;
    int iSpins = 0;
    for (;;) {
        uint32_t uiExpected = 0;
        if (uiLock.compare_exchange_weak(uiExpected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
        // Wait on a plain read, which keeps the line shared, until it looks free.
        while (uiLock.load(std::memory_order_relaxed) != 0) {
            if (iSpins < SPINS_BEFORE_YIELD) {
                ++iSpins;
                __builtin_ia32_pause();
            } else {
                std::this_thread::yield();
            }
        }
    }
}

class VnSpinLockGuard
{
public:
    explicit VnSpinLockGuard(VnSpinLockWord& uiLock) : m_pLock(&uiLock) { VnSpinLockAcquire(uiLock); }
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
