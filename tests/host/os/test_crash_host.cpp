// The crash handler: alternate stack, registers, stack walk with demangled
// names, no recursion, and what happens after the report. Crashes happen in
// forked children; each child's report function writes into a pipe.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "host/os/VnHostCrash.h"

namespace vn_crash_host_test
{
int* volatile g_pNull = nullptr;
int g_iPipe = -1;

// (The undefined-behaviour sanitizer would stop the store before it faults.)
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull(int iValue)
{
    *g_pNull = iValue;
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) int Recurse(int iDepth)
{
    if (iDepth == 0x7FFFFFFF) return 0;
    volatile char ac[512];
    ac[0] = static_cast<char>(iDepth);
    return Recurse(iDepth + 1) + ac[0];
}

// Writes the signal, the kind, the symbol at the faulting instruction and
// every walked frame's function, one per line.
void ReportToPipe(const VnHostCrashContext& context, void*)
{
    VnHostCrashWriter w(g_iPipe);
    w.Text("signal ");
    w.Text(VnHostCrashSignalName(context.m_iSignal));
    w.Text("\nkind ");
    w.Dec(static_cast<int>(context.m_eKind));
    w.Text("\nfault ");
    w.Hex(context.m_uiFaultAddress, 1);
    w.Text("\nrsp-on-alt ");
    int iLocal = 0;
    const uintptr_t uiHere = reinterpret_cast<uintptr_t>(&iLocal);
    const uintptr_t uiRsp = context.m_auiRegisters[VN_CRASH_RSP];
    w.Dec(uiHere > uiRsp + (1u << 20) || uiHere + (1u << 20) < uiRsp ? 1 : 0);
    w.Char('\n');
    const uintptr_t* pFrames = context.m_uiFrameWalkCount > 1 ? context.m_auiFrameWalk : context.m_auiUnwound;
    const uint32_t uiCount = context.m_uiFrameWalkCount > 1 ? context.m_uiFrameWalkCount : context.m_uiUnwoundCount;
    for (uint32_t i = 0; i < uiCount && i < 8; ++i) {
        VnHostCrashSymbol symbol;
        w.Text("frame ");
        if (VnHostCrashLookup(pFrames[i], symbol) && symbol.m_pcFunction) w.Text(symbol.m_pcFunction);
        w.Char('\n');
    }
    w.Text("end\n");
}

void FaultingReport(const VnHostCrashContext& context, void* pUser)
{
    VnHostCrashWriter w(g_iPipe);
    w.Text("first\n");
    w.Flush();
    WriteThroughNull(2);
    ReportToPipe(context, pUser);
}

struct ChildResult
{
    int m_iStatus = 0;
    std::string m_output;
};

// Runs fn in a child with the handler installed; the child ends with exit code 0 if fn returns.
template <typename Fn>
ChildResult RunChild(VnHostCrashReportFunction pfnReport, VnHostCrashAfter eAfter, Fn fn)
{
    int aiPipe[2];
    EXPECT_EQ(pipe(aiPipe), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(aiPipe[0]);
        g_iPipe = aiPipe[1];
        VnHostSetCrashAfter(eAfter);
        if (!VnHostInstallCrashHandler(pfnReport, nullptr)) _exit(90);
        fn();
        _exit(0);
    }
    close(aiPipe[1]);
    ChildResult result;
    char ac[4096];
    ssize_t i;
    while ((i = read(aiPipe[0], ac, sizeof ac)) > 0) result.m_output.append(ac, static_cast<size_t>(i));
    close(aiPipe[0]);
    waitpid(pid, &result.m_iStatus, 0);
    return result;
}
} // namespace vn_crash_host_test

using namespace vn_crash_host_test;

TEST(HostCrashWriter, NumbersAndTheBufferLimit)
{
    VnHostCrashWriter w;
    w.Hex(0xABC, 8);
    w.Char(' ');
    w.Hex(0, 1);
    w.Char(' ');
    w.Hex(0xFFFFFFFFFFFFFFFFull, 16);
    w.Char(' ');
    w.Dec(7, 2);
    w.Char(' ');
    w.Dec(-42);
    w.Char(' ');
    w.Dec(2026, 4);
    w.Char(' ');
    w.Dec(INT64_MIN);
    EXPECT_EQ(w.Pending(), "00000ABC 0 FFFFFFFFFFFFFFFF 07 -42 2026 -9223372036854775808");

    // Without a file the buffer holds 16384 bytes exactly; more is counted as lost.
    VnHostCrashWriter full;
    const std::string block(16384, 'x');
    full.Text(block.c_str(), block.size());
    EXPECT_EQ(full.Pending().size(), 16384u);
    EXPECT_EQ(full.GetLost(), 0u);
    full.Text("yz");
    EXPECT_EQ(full.GetLost(), 2u);
}

TEST(HostCrashWriter, LongTextReachesTheFileWhole)
{
    int aiPipe[2];
    ASSERT_EQ(pipe(aiPipe), 0);
    std::string text(40000, 'a');
    for (size_t i = 0; i < text.size(); i += 97) text[i] = 'b';
    std::string read;
    std::thread reader([&] {
        char ac[4096];
        ssize_t n;
        while ((n = ::read(aiPipe[0], ac, sizeof ac)) > 0) read.append(ac, static_cast<size_t>(n));
    });
    {
        VnHostCrashWriter w(aiPipe[1]);
        w.Text(text.c_str());
    }
    close(aiPipe[1]);
    reader.join();
    close(aiPipe[0]);
    EXPECT_EQ(read, text);
}

TEST(HostCrash, CalendarOfSeconds)
{
    struct Case
    {
        int64_t iSeconds;
        VnHostCrashTime t;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {1797122676, {2026, 12, 13, 0, 44, 36}},
    };
    for (const Case& c : cases) {
        const VnHostCrashTime t = VnHostCrashCalendar(c.iSeconds);
        EXPECT_EQ(t.m_iYear, c.t.m_iYear) << c.iSeconds;
        EXPECT_EQ(t.m_iMonth, c.t.m_iMonth) << c.iSeconds;
        EXPECT_EQ(t.m_iDay, c.t.m_iDay) << c.iSeconds;
        EXPECT_EQ(t.m_iHour, c.t.m_iHour) << c.iSeconds;
        EXPECT_EQ(t.m_iMinute, c.t.m_iMinute) << c.iSeconds;
        EXPECT_EQ(t.m_iSecond, c.t.m_iSecond) << c.iSeconds;
    }
}

TEST(HostCrash, LookupGivesModuleOffsetAndDemangledName)
{
    ASSERT_TRUE(VnHostInstallCrashHandler(nullptr, nullptr));
    // Installing again replaces the tables.
    ASSERT_TRUE(VnHostInstallCrashHandler(nullptr, nullptr));
    const uintptr_t uiCode = reinterpret_cast<uintptr_t>(&WriteThroughNull) + 3;
    VnHostCrashSymbol symbol;
    ASSERT_TRUE(VnHostCrashLookup(uiCode, symbol));
    EXPECT_NE(std::string(symbol.m_pcModule).find("vn_host_os_tests"), std::string::npos) << symbol.m_pcModule;
    ASSERT_NE(symbol.m_pcFunction, nullptr);
    EXPECT_STREQ(symbol.m_pcFunction, "vn_crash_host_test::WriteThroughNull(int)");
    EXPECT_EQ(symbol.m_uiDisplacement, 3u);
    EXPECT_GT(symbol.m_uiModuleOffset, 0u);
    EXPECT_GT(symbol.m_iModuleTime, 0);
    int iData = 0;
    EXPECT_FALSE(VnHostCrashLookup(reinterpret_cast<uintptr_t>(&iData), symbol));
    EXPECT_FALSE(VnHostCrashLookup(0, symbol));
    // Removed, the tables are gone with the handler.
    VnHostRemoveCrashHandler();
    EXPECT_FALSE(VnHostCrashLookup(uiCode, symbol));
}

TEST(HostCrash, NullWriteIsReportedWithTheWalkAndEndsWithCode255)
{
    const ChildResult r = RunChild(ReportToPipe, VnHostCrashAfter::End, [] { WriteThroughNull(1); });
    ASSERT_TRUE(WIFEXITED(r.m_iStatus)) << r.m_output;
    EXPECT_EQ(WEXITSTATUS(r.m_iStatus), 255);
    EXPECT_NE(r.m_output.find("signal SIGSEGV\nkind 1\nfault 0\nrsp-on-alt 1\n"), std::string::npos) << r.m_output;
    EXPECT_NE(r.m_output.find("frame vn_crash_host_test::WriteThroughNull(int)\n"), std::string::npos) << r.m_output;
    EXPECT_NE(r.m_output.find("end\n"), std::string::npos);
}

TEST(HostCrash, StackOverflowIsReportedFromTheAlternateStack)
{
    const ChildResult r = RunChild(ReportToPipe, VnHostCrashAfter::End, [] { (void)Recurse(0); });
    ASSERT_TRUE(WIFEXITED(r.m_iStatus)) << r.m_output;
    EXPECT_EQ(WEXITSTATUS(r.m_iStatus), 255);
    EXPECT_NE(r.m_output.find("signal SIGSEGV\nkind 2\n"), std::string::npos) << r.m_output;
    EXPECT_NE(r.m_output.find("rsp-on-alt 1\n"), std::string::npos) << r.m_output;
}

TEST(HostCrash, AFaultInsideTheReportTakesTheDefaultAction)
{
    const ChildResult r = RunChild(FaultingReport, VnHostCrashAfter::End, [] { WriteThroughNull(1); });
    ASSERT_TRUE(WIFSIGNALED(r.m_iStatus)) << r.m_output;
    EXPECT_EQ(WTERMSIG(r.m_iStatus), SIGSEGV);
    EXPECT_EQ(r.m_output, "first\n");
}

TEST(HostCrash, ResumeReturnsFromSentSignalsAndEndsOnFaults)
{
    const ChildResult r = RunChild(ReportToPipe, VnHostCrashAfter::Resume, [] {
        raise(SIGSEGV);
        raise(SIGFPE);
        WriteThroughNull(1);
    });
    ASSERT_TRUE(WIFSIGNALED(r.m_iStatus)) << r.m_output;
    EXPECT_EQ(WTERMSIG(r.m_iStatus), SIGSEGV);
    const size_t uiFirst = r.m_output.find("signal SIGSEGV\n");
    const size_t uiSecond = r.m_output.find("signal SIGFPE\n");
    const size_t uiThird = r.m_output.find("signal SIGSEGV\n", uiFirst + 1);
    ASSERT_NE(uiFirst, std::string::npos) << r.m_output;
    ASSERT_NE(uiSecond, std::string::npos) << r.m_output;
    ASSERT_NE(uiThird, std::string::npos) << r.m_output;
    EXPECT_LT(uiFirst, uiSecond);
    EXPECT_LT(uiSecond, uiThird);

    // The default action follows a sent signal too.
    const ChildResult d = RunChild(ReportToPipe, VnHostCrashAfter::Default, [] { raise(SIGBUS); });
    ASSERT_TRUE(WIFSIGNALED(d.m_iStatus)) << d.m_output;
    EXPECT_EQ(WTERMSIG(d.m_iStatus), SIGBUS);
    EXPECT_NE(d.m_output.find("signal SIGBUS\n"), std::string::npos);
}

TEST(HostCrash, APreparedThreadIsReportedToo)
{
    const ChildResult r = RunChild(ReportToPipe, VnHostCrashAfter::End, [] {
        std::thread worker([] {
            VnHostPrepareCrashThread();
            (void)Recurse(0);
        });
        worker.join();
    });
    ASSERT_TRUE(WIFEXITED(r.m_iStatus)) << r.m_output;
    EXPECT_EQ(WEXITSTATUS(r.m_iStatus), 255);
    EXPECT_NE(r.m_output.find("signal SIGSEGV\nkind 2\n"), std::string::npos) << r.m_output;
}

TEST(HostCrash, AnUnpreparedThreadIsWalkedByTheUnwinder)
{
    const ChildResult r = RunChild(ReportToPipe, VnHostCrashAfter::End, [] {
        std::thread worker([] { WriteThroughNull(3); });
        worker.join();
    });
    ASSERT_TRUE(WIFEXITED(r.m_iStatus)) << r.m_output;
    EXPECT_EQ(WEXITSTATUS(r.m_iStatus), 255);
    EXPECT_NE(r.m_output.find("signal SIGSEGV\nkind 1\nfault 0\n"), std::string::npos) << r.m_output;
    EXPECT_NE(r.m_output.find("frame vn_crash_host_test::WriteThroughNull(int)\n"), std::string::npos) << r.m_output;
}
