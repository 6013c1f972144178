// Crash reports: the report's layout and texts, numbered files within one run,
// and a real crash in a child process writing its report file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <elf.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostUserFolders.h"
#include "platform/capture/VnCrashReport.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace vn_crash_report_test
{
int* volatile g_pNull = nullptr;

// The line of the store below, which the reports name.
constexpr int kStoreLine = __LINE__ + 5;

// (The undefined-behaviour sanitizer would stop the store before it faults.)
__attribute__((noinline, no_sanitize("undefined"))) void StoreThroughNull(int iValue)
{
    *g_pNull = iValue;
    asm volatile("" ::: "memory");
}

std::vector<std::string> ListFiles(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* p = opendir(folder.c_str())) {
        while (dirent* e = readdir(p))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(p);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs fn in a child whose current folder is the given one, with the handler
// installed in the given mode; answers the child's wait status. The user's data
// folder is one that cannot be made unless given, so that reports fall back to
// the current folder.
template <typename Fn>
int RunChild(const std::string& folder, int iMode, Fn fn, const char* pcDataFolder = "/proc/vn-no-data-folder",
             const char* pcCopyFolder = nullptr)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(91);
        setenv("XDG_DATA_HOME", pcDataFolder, 1);
        if (!VnInstallCrashHandler(iMode, "Crash Test Title", pcCopyFolder)) _exit(90);
        fn();
        _exit(7);
    }
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    return iStatus;
}

// Whether this test program carries line tables (builds without debug
// information have none, and their reports no source lines). Only the ELF
// header, the section headers and their names are read: the whole program is
// tens of megabytes under the sanitizers.
bool HasLineTables()
{
    std::ifstream in("/proc/self/exe", std::ios::binary);
    const auto Read = [&in](uint64_t uiOffset, void* pOut, size_t uiSize) {
        in.seekg(static_cast<std::streamoff>(uiOffset));
        in.read(static_cast<char*>(pOut), static_cast<std::streamsize>(uiSize));
        return in.good();
    };
    Elf64_Ehdr header;
    if (!Read(0, &header, sizeof header) || header.e_shoff == 0 || header.e_shstrndx >= header.e_shnum) return false;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!Read(header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return false;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    for (const Elf64_Shdr& section : sections) {
        char acName[12];
        if (Read(names.sh_offset + section.sh_name, acName, sizeof acName) && memcmp(acName, ".debug_line", 12) == 0)
            return true;
        in.clear();
    }
    return false;
}

// "ZuRivuza[hh mm ss  dd mm yyyy] N.txt"
bool IsReportName(const std::string& name, int iNumber)
{
    const std::string tail = "] " + std::to_string(iNumber) + ".txt";
    return name.size() == 9 + 20 + tail.size() && name.compare(0, 9, "ZuRivuza[") == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0 && name[11] == ' ' && name[14] == ' ' &&
           name[17] == ' ' && name[18] == ' ';
}
} // namespace vn_crash_report_test

using namespace vn_crash_report_test;

TEST(CrashReport, SessionLengthSplitsHoursMinutesAndSeconds)
{
    struct Case
    {
        uint64_t uiMs;
        const char* pcText;
    };
    const Case cases[] = {
        {7507250, "\nSession length: 2 hour(s), 5 minute(s) and 7.250 second(s)\n"},
        {0, "\nSession length: 0 hour(s), 0 minute(s) and 0.000 second(s)\n"},
        {3599999, "\nSession length: 0 hour(s), 59 minute(s) and 59.999 second(s)\n"},
        {90061005, "\nSession length: 25 hour(s), 1 minute(s) and 1.005 second(s)\n"},
    };
    for (const Case& c : cases) {
        VnHostCrashWriter w;
        VnCrashWriteSessionLength(w, c.uiMs);
        EXPECT_EQ(w.Pending(), c.pcText) << c.uiMs;
    }
}

TEST(CrashReport, ExceptionTextsBeginWithTheirCodeNames)
{
    struct Case
    {
        VnHostCrashKind eKind;
        const char* pcStart;
    };
    const Case cases[] = {
        {VnHostCrashKind::AccessViolation,
         "EXCEPTION_ACCESS_VIOLATION:  The thread tried to read from or write to a virtual address for which it does "
         "not have the appropriate access."},
        {VnHostCrashKind::StackOverflow, "EXCEPTION_STACK_OVERFLOW:  The thread used up its stack. "},
        {VnHostCrashKind::IntDivideByZero, "EXCEPTION_INT_DIVIDE_BY_ZERO:  "},
        {VnHostCrashKind::Misalignment, "EXCEPTION_DATATYPE_MISALIGNMENT:  "},
        {VnHostCrashKind::Breakpoint, "EXCEPTION_BREAKPOINT:  A breakpoint was encountered. "},
        {VnHostCrashKind::FloatSubscript, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED:  "},
        {VnHostCrashKind::Unknown, "Unknown excecption. "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(VnCrashExceptionText(c.eKind)).rfind(c.pcStart, 0), 0u) << c.pcStart;
}

TEST(CrashReport, ReportPathNamesTheTimeAndTheCounterWithinItsBuffer)
{
    const VnHostCrashTime t{2026, 1, 2, 13, 5, 9};
    const std::string expected = "/tmp/reports/ZuRivuza[13 05 09  02 01 2026] 0.txt";
    std::vector<char> buffer(expected.size() + 1, '#');
    ASSERT_TRUE(VnCrashMakeReportPath(buffer.data(), buffer.size(), "/tmp/reports/", t, 0));
    EXPECT_EQ(std::string(buffer.data()), expected);
    // One byte short of the terminator: refused, nothing written.
    std::vector<char> small(expected.size(), '#');
    EXPECT_FALSE(VnCrashMakeReportPath(small.data(), small.size(), "/tmp/reports/", t, 0));
    EXPECT_EQ(small[0], '#');
    ASSERT_TRUE(VnCrashMakeReportPath(buffer.data(), buffer.size(), "", t, 12));
    EXPECT_EQ(std::string(buffer.data()), "ZuRivuza[13 05 09  02 01 2026] 12.txt");
}

// Reports go to the user's data folder when there is one, whatever the current folder.
TEST(CrashReport, TheReportGoesToTheUsersDataFolder)
{
    VnTestTempFolder folder("vn_crash_report");
    VnTestTempFolder data("vn_crash_data");
    const int iStatus = RunChild(
        folder.Path(), VN_CRASH_MODE_END, [] { StoreThroughNull(5); }, data.Path().c_str());
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_TRUE(ListFiles(folder.Path()).empty());
    const std::vector<std::string> files = ListFiles(data.P("Corvane/CrashReports"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(IsReportName(files[0], 0)) << files[0];
}

TEST(CrashReport, NullWriteInAChildWritesTheReportFile)
{
    VnTestTempFolder folder("vn_crash_report");
    const int iStatus = RunChild(folder.Path(), VN_CRASH_MODE_END, [] { StoreThroughNull(5); });
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 255);
    const std::vector<std::string> files = ListFiles(folder.Path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(IsReportName(files[0], 0)) << files[0];
    // (The fixed pattern of the name leaves no room for the user's name.)
    const std::string user = VnHostGetUserName();

    const std::string report = VnTestReadWholeFile(folder.P(files[0]));
    const std::string longSeparator(139, '*'), shortSeparator(103, '*');
    // The head, in order.
    const std::string head =
        longSeparator + "\nApplication\t: Crash Test Title\nUserName\t: " + user + "\nMachineName\t: ";
    EXPECT_EQ(report.rfind(head, 0), 0u) << report.substr(0, 400);
    const std::vector<std::string> inOrder = {
        "\nSent At\t\t: ",
        "\n\n" + shortSeparator + "\n" + longSeparator + "\n\nVnFileManager Dump:-\n\n" + shortSeparator + "\n",
        " unhandled exception 0x0000000B\n",
        "\nLast VnRos Error (PLEASE DO NOT USE FOR DIAGNOSING THE PROBLEM):\n\n",
        "\nException Address :0x",
        "\nSignal            :SIGSEGV (11), code 1\nFault Address     :0x0000000000000000\n\n",
        "EXCEPTION_ACCESS_VIOLATION:  The thread tried to read from or write to a virtual address for which it does "
        "not "
        "have the appropriate access.\n\n",
        "Registers:\nINT:RAX=0x",
        " FLAGS=0x",
        "\n" + shortSeparator + "\nLevel       : 00 ( Actual Exception Location ) \nModule name : ",
        "vn_crash_report_test::StoreThroughNull(int)+0x",
        "\nEnded stack trace\n\nSession length: 0 hour(s), 0 minute(s) and ",
    };
    size_t uiAt = 0;
    for (const std::string& part : inOrder) {
        const size_t uiFound = report.find(part, uiAt);
        ASSERT_NE(uiFound, std::string::npos) << "missing after " << uiAt << ": " << part << "\n" << report;
        uiAt = uiFound + part.size();
    }
    EXPECT_EQ(report.substr(report.size() - 11), " second(s)\n");
    // Sixteen hexadecimal digits per register.
    const size_t uiRax = report.find("RAX=0x");
    EXPECT_EQ(report.substr(uiRax + 22, 5), " RBX=");
}

TEST(CrashReport, ReportsOfOneRunAreNumbered)
{
    VnTestTempFolder folder("vn_crash_report");
    // Sent signals return to the program in the continuing mode; the fault
    // that follows ends it by its default action after a third report.
    const int iStatus = RunChild(folder.Path(), VN_CRASH_MODE_CONTINUE, [] {
        raise(SIGSEGV);
        raise(SIGABRT);
        if (VnCrashReportCount() != 2) _exit(92);
        StoreThroughNull(1);
    });
    ASSERT_TRUE(WIFSIGNALED(iStatus)) << iStatus;
    EXPECT_EQ(WTERMSIG(iStatus), SIGSEGV);
    std::vector<std::string> files = ListFiles(folder.Path());
    ASSERT_EQ(files.size(), 3u);
    // Sort by the number (the times may differ by a second).
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return a.substr(30) < b.substr(30); });
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsReportName(files[i], i)) << files[i];
    EXPECT_NE(VnTestReadWholeFile(folder.P(files[0])).find("SIGSEGV (11), code -6\n"), std::string::npos);
    EXPECT_NE(VnTestReadWholeFile(folder.P(files[1])).find("SIGABRT (6), code -6\n"), std::string::npos);
    EXPECT_NE(VnTestReadWholeFile(folder.P(files[1])).find("Unknown excecption. "), std::string::npos);
    EXPECT_NE(VnTestReadWholeFile(folder.P(files[2])).find("StoreThroughNull(int)+0x"), std::string::npos);
}

TEST(CrashReport, AnExistingFileIsNeverReplaced)
{
    VnTestTempFolder folder("vn_crash_report");
    // Every name this child could choose for report 0 within the next seconds
    // is taken by a planted link; the report moves to number 1.
    const int iStatus = RunChild(folder.Path(), VN_CRASH_MODE_END, [] {
        const int64_t iNow = time(nullptr);
        for (int iSecond = 0; iSecond < 3; ++iSecond) {
            const VnHostCrashTime t = VnHostCrashCalendar(iNow + iSecond);
            char ac[512];
            if (!VnCrashMakeReportPath(ac, sizeof ac, "", t, 0) || symlink("/nonexistent/target", ac) != 0) _exit(93);
        }
        StoreThroughNull(1);
    });
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 255);
    const std::vector<std::string> files = ListFiles(folder.Path());
    ASSERT_EQ(files.size(), 4u);
    int iReports = 0;
    for (const std::string& name : files) {
        if (IsReportName(name, 1)) {
            ++iReports;
            EXPECT_NE(VnTestReadWholeFile(folder.P(name)).find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos);
        } else {
            EXPECT_TRUE(IsReportName(name, 0)) << name;
        }
    }
    EXPECT_EQ(iReports, 1);
}

TEST(CrashReport, EachLevelNamesItsSourceFileAndLineWhereTheProgramsDebugInformationHasThem)
{
    if (!HasLineTables()) GTEST_SKIP() << "this build has no debug information";
    VnTestTempFolder folder("vn_crash_report");
    const int iStatus = RunChild(folder.Path(), VN_CRASH_MODE_END, [] { StoreThroughNull(5); });
    ASSERT_TRUE(WIFEXITED(iStatus));
    const std::vector<std::string> files = ListFiles(folder.Path());
    ASSERT_EQ(files.size(), 1u);
    const std::string report = VnTestReadWholeFile(folder.P(files[0]));
    // Level 0 is the store in StoreThroughNull, in this file.
    const size_t uiLevel = report.find("Level       : 00 ( Actual Exception Location ) \n");
    ASSERT_NE(uiLevel, std::string::npos) << report;
    const size_t uiFile = report.find("\nFileName    : ", uiLevel);
    ASSERT_NE(uiFile, std::string::npos) << report;
    const size_t uiEnd = report.find('\n', uiFile + 1);
    const std::string file = report.substr(uiFile + 15, uiEnd - uiFile - 15);
    const std::string tail = "tests/platform/capture/test_crash_report.cpp";
    ASSERT_GE(file.size(), tail.size()) << file;
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
    const std::string line = "\nLine Number : " + std::to_string(kStoreLine) + " \n\nFunction    :";
    const std::string function = "vn_crash_report_test::StoreThroughNull(int)+0x";
    EXPECT_EQ(report.compare(uiEnd, line.size(), line), 0) << report.substr(uiEnd, 80);
    EXPECT_EQ(report.compare(uiEnd + line.size(), function.size(), function), 0) << report.substr(uiEnd, 120);
    // Level 1 returns into the lambda of this test, in this file as well.
    const size_t uiNext = report.find("Level       : 01", uiEnd);
    ASSERT_NE(uiNext, std::string::npos);
    EXPECT_NE(report.find(tail, uiNext), std::string::npos);
}

TEST(CrashReport, TheReportIsCopiedIntoTheBugReportCopyFolder)
{
    VnTestTempFolder folder("vn_crash_report");
    VnTestTempFolder copies("vn_crash_copies");
    // Two folders along the way do not exist yet.
    const std::string target = copies.P("bugs/today");
    const int iStatus = RunChild(
        folder.Path(), VN_CRASH_MODE_END, [] { StoreThroughNull(3); }, "/proc/vn-no-data-folder", target.c_str());
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 255);
    const std::vector<std::string> files = ListFiles(folder.Path());
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> copied = ListFiles(target);
    ASSERT_EQ(copied, files);
    const std::string report = VnTestReadWholeFile(folder.P(files[0]));
    EXPECT_NE(report.find("StoreThroughNull(int)"), std::string::npos);
    EXPECT_EQ(VnTestReadWholeFile(target + "/" + files[0]), report);
}

namespace vn_crash_report_test
{
// A window manager as the report sees it; what it was asked lands in memory
// shared with the parent (the crash happens in a child).
struct SharedAnswers
{
    int m_iRequests = 0;
    int m_iReportsBeforeRequest = -1;
};

class FakeWindows : public VnWindowServices
{
public:
    FakeWindows(int iWindowed, SharedAnswers* pShared) : m_iWindowed(iWindowed), m_pShared(pShared) {}
    int IsWindowed() override { return m_iWindowed; }
    int RequestWindowed() override
    {
        ++m_pShared->m_iRequests;
        m_pShared->m_iReportsBeforeRequest = static_cast<int>(ListFiles(".").size());
        return m_iWindowed;
    }

private:
    int m_iWindowed;
    SharedAnswers* m_pShared;
};
} // namespace vn_crash_report_test

TEST(CrashReport, AFullScreenProgramIsAskedToGoWindowedBeforeTheReportIsWritten)
{
    struct Case
    {
        int iWindowed;
        int iRequests;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(c.iWindowed);
        void* pMemory = mmap(nullptr, sizeof(SharedAnswers), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(pMemory, MAP_FAILED);
        SharedAnswers* pShared = new (pMemory) SharedAnswers();
        VnTestTempFolder folder("vn_crash_report");
        const int iWindowed = c.iWindowed;
        const int iStatus = RunChild(folder.Path(), VN_CRASH_MODE_END, [pShared, iWindowed] {
            static FakeWindows windows(iWindowed, pShared);
            VnSeams::SetWindows(&windows);
            StoreThroughNull(4);
        });
        ASSERT_TRUE(WIFEXITED(iStatus));
        EXPECT_EQ(WEXITSTATUS(iStatus), 255);
        EXPECT_EQ(ListFiles(folder.Path()).size(), 1u);
        EXPECT_EQ(pShared->m_iRequests, c.iRequests);
        // Asked first: no report file existed yet.
        if (c.iRequests) {
            EXPECT_EQ(pShared->m_iReportsBeforeRequest, 0);
        }
        munmap(pMemory, sizeof(SharedAnswers));
    }
}
