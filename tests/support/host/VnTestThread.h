// Test bodies that must run on a thread of their own (a thread's caches, its
// first or last allocation, a thread that only frees). An ASSERT_* on such a
// thread ends only that thread's function: the test's own checks after it
// would then run on whatever state the thread left. These run the body on a
// thread, catch every check that fails there, and once the thread has ended
// (its thread-end work done) report each again on the calling thread at its
// own file and line, a fatal one as fatal, so that
//     VnTestRunOnThread([&] { ... });
//     ASSERT_FALSE(HasFatalFailure()) << "the test's thread stopped";
// stops the test where the thread's body stopped. An exception that leaves
// the body is reported as a fatal failure.
// VnTestSeesThreadAsleep tells a thread that blocks from one that spins.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace vn_test_thread_detail
{

// What the thread's checks reported, kept until the thread has ended.
struct Outcome
{
    testing::TestPartResultArray results;
    std::string exception; // the message of an exception that left the body
    bool bThrew = false;
};

inline void RunCatching(const std::function<void()>& body, Outcome& outcome)
{
    // Only this thread's failures: the calling thread keeps its own reporter.
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &outcome.results);
    try {
        body();
    } catch (const std::exception& e) {
        outcome.bThrew = true;
        outcome.exception = e.what();
    } catch (...) {
        outcome.bThrew = true;
        outcome.exception = "an exception of unknown type";
    }
}

inline void FailFatally(const char* pcFile, int iLine, const std::string& message)
{
    GTEST_FAIL_AT(pcFile, iLine) << message;
}

// Reports the thread's failures on the calling thread; whether one was fatal.
inline bool Report(const Outcome& outcome)
{
    bool bFatal = false;
    for (int i = 0; i < outcome.results.size(); ++i) {
        const testing::TestPartResult& result = outcome.results.GetTestPartResult(i);
        if (!result.failed()) continue;
        const char* pcFile = result.file_name() ? result.file_name() : "(unknown file)";
        const std::string message = std::string("on the test's thread: ") + result.message();
        if (result.fatally_failed()) {
            bFatal = true;
            FailFatally(pcFile, result.line_number(), message);
        } else {
            ADD_FAILURE_AT(pcFile, result.line_number()) << message;
        }
    }
    if (outcome.bThrew) {
        bFatal = true;
        FailFatally(__FILE__, __LINE__, "on the test's thread: the body threw " + outcome.exception);
    }
    return bFatal;
}

} // namespace vn_test_thread_detail

// Runs body on a thread of its own, waits for the thread to end and reports
// its failures here (see above).
inline void VnTestRunOnThread(const std::function<void()>& body)
{
    vn_test_thread_detail::Outcome outcome;
    std::thread thread([&] { vn_test_thread_detail::RunCatching(body, outcome); });
    thread.join();
    vn_test_thread_detail::Report(outcome);
}

// The same for a body that hands a value back through its argument (so that
// it may still use ASSERT_*): the value, or none when a check on the thread
// failed fatally (the body ended early and its value is not to be trusted).
template <class T>
std::optional<T> VnTestValueOnThread(const std::function<void(T&)>& body)
{
    vn_test_thread_detail::Outcome outcome;
    T value{};
    std::thread thread([&] { vn_test_thread_detail::RunCatching([&] { body(value); }, outcome); });
    thread.join();
    if (vn_test_thread_detail::Report(outcome)) return std::nullopt;
    return value;
}

// The scheduling state of a thread of this process (its gettid()) as the
// kernel shows it: 'R' running or ready to run, 'S' asleep in a wait, ...;
// '?' when it cannot be read.
inline char VnTestThreadState(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // "<tid> (<name>) <state> ...": the name may hold spaces and parentheses.
    const size_t uiEnd = stat.rfind(')');
    if (uiEnd == std::string::npos || uiEnd + 2 >= stat.size()) return '?';
    return stat[uiEnd + 2];
}

// Whether the thread is seen asleep ('S') within the given number of looks,
// a millisecond apart: a thread blocked in a wait is, one that spins on a
// word (yielding between reads) is always ready to run and never is.
inline bool VnTestSeesThreadAsleep(pid_t tid, int iLooks = 5000)
{
    for (int i = 0; i < iLooks; ++i) {
        if (VnTestThreadState(tid) == 'S') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
