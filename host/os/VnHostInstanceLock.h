#pragma once
// The single-instance lock of the host layer: an exclusive flock on a lock
// file named after the lock, in $XDG_RUNTIME_DIR (else the temporary folder).
// The lock goes with the process, so a crashed instance never blocks the next.

class VnHostInstanceLock
{
public:
    VnHostInstanceLock() = default;
    ~VnHostInstanceLock() { Release(); }
    VnHostInstanceLock(const VnHostInstanceLock&) = delete;
    VnHostInstanceLock& operator=(const VnHostInstanceLock&) = delete;

    enum Result
    {
        VN_LOCK_ACQUIRED = 0,     // this process holds the lock now
        VN_LOCK_ALREADY_HELD = 1, // another instance holds it
        VN_LOCK_FAILED = 2,       // the lock file could not be made (bad name, no folder)
    };

    // Takes the lock of that name. The name may hold letters, digits, '_', '-'
    // and '.' only, so that it can never name a path outside the lock folder.
    Result Acquire(const char* pcName);
    // Gives the lock up (nothing when not held).
    void Release();
    bool IsHeld() const { return m_iFd >= 0; }

private:
    int m_iFd = -1;
};
