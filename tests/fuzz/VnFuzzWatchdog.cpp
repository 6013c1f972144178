// A watchdog around every fuzz target, in place of libFuzzer's own timeout.
//
// libFuzzer's timeout runs in a signal handler that allocates; when the alarm lands while the engine's
// allocator holds its lock, the run deadlocks instead of saving the slow input. Here each input is first
// written to a file of its own, and a thread that never allocates watches how long the current input has
// run: past the limit it renames that file into the findings folder as "timeout-<n>" and ends the process.
//
// The target's own entry point is compiled as VnFuzzTarget (scripts/fuzz renames it); this file holds the
// entry point libFuzzer calls. Settings, from scripts/fuzz: VN_FUZZ_TIMEOUT (seconds, default 20) and
// VN_FUZZ_FINDINGS (the folder for findings, default the current folder).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

extern "C" int VnFuzzTarget(const uint8_t* data, size_t size);

namespace
{
struct VnFuzzWatch
{
    int m_iFile = -1;
    char m_acCurrent[4200] = {};
    char m_acFindings[4000] = {};
    unsigned m_uiTimeout = 20;
    // Seconds since the epoch at which the current input started; 0 between inputs.
    std::atomic<int64_t> m_iStarted{0};
    std::atomic<uint64_t> m_uiInputs{0};
};

VnFuzzWatch& Watch()
{
    static VnFuzzWatch s_watch;
    return s_watch;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

void Say(const char* pc)
{
    const ssize_t iWritten = write(2, pc, std::strlen(pc));
    (void)iWritten;
}

// Runs on its own thread: sleeps, looks, and on a timeout renames and ends the process without allocating.
[[noreturn]] void WatchLoop()
{
    VnFuzzWatch& w = Watch();
    for (;;) {
        sleep(1);
        const int64_t iStarted = w.m_iStarted.load(std::memory_order_acquire);
        if (iStarted == 0 || Now() - iStarted <= static_cast<int64_t>(w.m_uiTimeout)) continue;
        char acTarget[4100];
        std::snprintf(acTarget, sizeof(acTarget), "%s/timeout-%d-%llu", w.m_acFindings, static_cast<int>(getpid()),
                      static_cast<unsigned long long>(w.m_uiInputs.load()));
        fsync(w.m_iFile);
        if (rename(w.m_acCurrent, acTarget) == 0) {
            Say("==watchdog== an input ran longer than the timeout; saved as ");
            Say(acTarget);
            Say("\n");
        } else {
            Say("==watchdog== an input ran longer than the timeout; it could not be saved\n");
        }
        _exit(70);
    }
}

void Start()
{
    VnFuzzWatch& w = Watch();
    const char* pcTimeout = std::getenv("VN_FUZZ_TIMEOUT");
    if (pcTimeout && std::atoi(pcTimeout) > 0) w.m_uiTimeout = static_cast<unsigned>(std::atoi(pcTimeout));
    const char* pcFindings = std::getenv("VN_FUZZ_FINDINGS");
    std::snprintf(w.m_acFindings, sizeof(w.m_acFindings), "%s", pcFindings && *pcFindings ? pcFindings : ".");
    std::snprintf(w.m_acCurrent, sizeof(w.m_acCurrent), "%s/.current-%d", w.m_acFindings, static_cast<int>(getpid()));
    w.m_iFile = open(w.m_acCurrent, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (w.m_iFile < 0) {
        std::fprintf(stderr, "==watchdog== cannot write %s; timeouts are not saved\n", w.m_acCurrent);
        return;
    }
    std::thread(&WatchLoop).detach();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bStarted = (Start(), true);
    (void)s_bStarted;
    VnFuzzWatch& w = Watch();
    if (w.m_iFile >= 0) {
        // The file holds exactly this input: written from the start, cut to its length.
        size_t uiDone = 0;
        while (uiDone < size) {
            const ssize_t iWritten = pwrite(w.m_iFile, data + uiDone, size - uiDone, static_cast<off_t>(uiDone));
            if (iWritten <= 0) break;
            uiDone += static_cast<size_t>(iWritten);
        }
        const int iCut = ftruncate(w.m_iFile, static_cast<off_t>(size));
        (void)iCut;
    }
    w.m_uiInputs.fetch_add(1, std::memory_order_relaxed);
    w.m_iStarted.store(Now(), std::memory_order_release);
    const int iResult = VnFuzzTarget(data, size);
    w.m_iStarted.store(0, std::memory_order_release);
    return iResult;
}
