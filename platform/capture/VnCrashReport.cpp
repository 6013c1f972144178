/*
 * Turns a fatal signal or exception into a text report on disk. Installation collects the names
 * and folders the report needs into one shared state, makes the report folder and only then
 * registers the handler. On a crash the handler asks for windowed mode, creates a file under a
 * name not yet taken, writes the report into it and, when a copy folder is set, copies it there.
 * The trace comes from the frame-pointer walk in the crash context, with the unwound address list
 * as the fallback. Removal unregisters the handler before it empties the shared state.
 */
#include "platform/capture/VnCrashReport.h"

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostLibrary.h"
#include "host/os/VnHostUserFolders.h"
#include "platform/files/VnFileManager.h"

namespace
{
// 139 and 103 asterisks.
const char kLongSeparator[] =
    "*******************************************************************************************"
    "************************************************\n";
const char kShortSeparator[] =
    "*****************************************************************************************"
    "**************\n";
// The 2 stands for the newline and the terminating zero. WriteFrameWalk takes the same 2 off to
// write the short separator without its newline, so the string must keep exactly one newline at
// its end.
static_assert(sizeof(kLongSeparator) == 139 + 2 && sizeof(kShortSeparator) == 103 + 2);

// The file-manager dump is bounded, in characters and in nodes (a damaged
// list must not keep the handler walking).
constexpr size_t kDumpLimit = 65551;
constexpr uint32_t kDumpNodeLimit = 100000;

// Gathered at installation; read (never changed) by the handler.
struct CrashReportState
{
    int m_iMode = VN_CRASH_MODE_END;
    std::string m_application;
    std::string m_user;
    std::string m_machine;
    std::string m_program;    // the program's file name and extension
    std::string m_folder;     // ends with '/'
    std::string m_copyFolder; // the application's bug-report copy folder; empty: none
    // Numbers the report files. Atomic because the handler advances it, and VnCrashReportCount may
    // read it from elsewhere.
    std::atomic<uint32_t> m_uiCounter{0};
    bool m_bInstalled = false;
};
// The strings are complete before the handler is registered, so the handler needs only c_str() on
// them and builds no string of its own.
CrashReportState g_state;

// The process-wide last-error text the report quotes; nothing in this system writes it.
char g_acLastRosError[256] = {};

struct ExceptionText
{
    VnHostCrashKind m_eKind;
    const char* m_pcText;
};
// Searched from the top by VnCrashExceptionText. A kind with no row here gets the fallback text,
// so a new kind needs a row to be named in the report.
const ExceptionText kExceptionTexts[] = {
    {VnHostCrashKind::Misalignment, "EXCEPTION_DATATYPE_MISALIGNMENT:  The thread tried to read or write data that is "
                                    "misaligned on hardware that does not provide alignment. "},
    {VnHostCrashKind::Breakpoint, "EXCEPTION_BREAKPOINT:  A breakpoint was encountered. "},
    {VnHostCrashKind::SingleStep, "EXCEPTION_SINGLE_STEP:  A trace trap or other single-instruction mechanism "
                                  "signaled that one instruction has been executed. "},
    {VnHostCrashKind::AccessViolation, "EXCEPTION_ACCESS_VIOLATION:  The thread tried to read from or write to a "
                                       "virtual address for which it does not have the appropriate access."},
    {VnHostCrashKind::PageError, "EXCEPTION_IN_PAGE_ERROR:  The thread tried to access a page that was not present, "
                                 "and the system was unable to load the page."},
    {VnHostCrashKind::IllegalInstruction,
     "EXCEPTION_ILLEGAL_INSTRUCTION:  The thread tried to execute an invalid instruction. "},
    {VnHostCrashKind::FloatSubscript,
     "EXCEPTION_ARRAY_BOUNDS_EXCEEDED:  The thread tried to access an array element that is out of bounds and the "
     "underlying hardware supports bounds checking."},
    {VnHostCrashKind::FloatDivideByZero, "EXCEPTION_FLT_DIVIDE_BY_ZERO:  The thread tried to divide a floating-point "
                                         "value by a floating-point divisor of zero. "},
    {VnHostCrashKind::FloatInexact, "EXCEPTION_FLT_INEXACT_RESULT:  The result of a floating-point operation cannot "
                                    "be represented exactly as a decimal fraction. "},
    {VnHostCrashKind::FloatInvalid, "EXCEPTION_FLT_INVALID_OPERATION:  This exception represents any floating-point "
                                    "exception not included in this list. "},
    {VnHostCrashKind::FloatOverflow, "EXCEPTION_FLT_OVERFLOW:  The exponent of a floating-point operation is greater "
                                     "than the magnitude allowed by the corresponding type. "},
    {VnHostCrashKind::FloatUnderflow, "EXCEPTION_FLT_UNDERFLOW:  The exponent of a floating-point operation is less "
                                      "than the magnitude allowed by the corresponding type. "},
    {VnHostCrashKind::IntDivideByZero, "EXCEPTION_INT_DIVIDE_BY_ZERO:  The thread tried to divide an integer value by "
                                       "an integer divisor of zero. "},
    {VnHostCrashKind::IntOverflow, "EXCEPTION_INT_OVERFLOW:  The result of an integer operation caused a carry out of "
                                   "the most significant bit of the result. "},
    {VnHostCrashKind::PrivilegedInstruction, "EXCEPTION_PRIV_INSTRUCTION:  The thread tried to execute an instruction "
                                             "whose operation is not allowed in the current machine mode. "},
    {VnHostCrashKind::StackOverflow, "EXCEPTION_STACK_OVERFLOW:  The thread used up its stack. "},
};

// Ends with a space and no newline; both callers close the line themselves.
void WriteBuilt(VnHostCrashWriter& w, int64_t iTime)
{
    const VnHostCrashTime t = VnHostCrashCalendar(iTime);
    w.Text("\nBuilt       : ");
    w.Dec(t.m_iDay, 2);
    w.Char('/');
    w.Dec(t.m_iMonth, 2);
    w.Char('/');
    w.Dec(t.m_iYear, 4);
    w.Char(' ');
    w.Dec(t.m_iHour);
    w.Char(':');
    w.Dec(t.m_iMinute, 2);
    w.Char(' ');
}

// The function as "name+0xDISPLACEMENT", or the module offset when no symbol
// covers the address.
void WriteWhere(VnHostCrashWriter& w, const VnHostCrashSymbol& symbol)
{
    // An address 0x14 bytes into a function foo reads "foo+0x14". Without a symbol, the module
    // offset still lets the address be resolved later against the same binary.
    if (symbol.m_pcFunction) {
        w.Text(symbol.m_pcFunction);
        w.Text("+0x");
        w.Hex(symbol.m_uiDisplacement, 1);
    } else {
        w.Text("(module offset 0x");
        w.Hex(symbol.m_uiModuleOffset, 1);
        w.Char(')');
    }
}

// Compares the names as text. A null on either side counts as different, which is why a trace that
// starts with no previous module prints the heading for its first known level.
bool SameModule(const char* pcA, const char* pcB) { return pcA && pcB && strcmp(pcA, pcB) == 0; }

// The source lines of a trace's addresses, looked up module by module (one
// helper process each) before the trace is written. Static: the handler runs
// once, and the alternate stack is better kept for the writing.
VnHostCrashSourceLine g_aLines[VnHostCrashContext::kMaxFrames];

// Fills g_aLines so that entry i belongs to address i, and must therefore run before the loop that
// prints those addresses. Both traces share the array: the second call overwrites the lines of the
// first, which have been printed by then. Set bFirstIsInstruction when address 0 is the crashing
// instruction itself and not a return address.
void FindSourceLines(const uintptr_t* puiAddresses, uint32_t uiCount, bool bFirstIsInstruction)
{
    static uintptr_t s_auiOffsets[VnHostCrashContext::kMaxFrames];
    static uint32_t s_auiLevels[VnHostCrashContext::kMaxFrames];
    static VnHostCrashSourceLine s_aFound[VnHostCrashContext::kMaxFrames];
    static const char* s_apcModules[VnHostCrashContext::kMaxFrames];
    // The static arrays and g_aLines hold kMaxFrames entries, so a larger count is cut to that.
    uiCount = uiCount < VnHostCrashContext::kMaxFrames ? uiCount : VnHostCrashContext::kMaxFrames;
    for (uint32_t i = 0; i < uiCount; ++i) {
        // Clears what an earlier trace left, so that a level in no known module does not show an
        // old source line.
        g_aLines[i] = VnHostCrashSourceLine();
        VnHostCrashSymbol symbol;
        s_apcModules[i] = VnHostCrashLookup(puiAddresses[i], symbol) ? symbol.m_pcModule : nullptr;
    }
    // Groups the levels by module. With modules A, B, A, the pass for level 0 gathers levels 0 and
    // 2 into one request, the pass for level 1 asks for B, and level 2 is skipped because its
    // entry was set to null when it was gathered.
    for (uint32_t i = 0; i < uiCount; ++i) {
        const char* pcModule = s_apcModules[i];
        if (!pcModule) continue;
        // Every level of this module in one request; a return address is
        // looked up one byte back, inside the call it returns from.
        uint32_t uiFound = 0;
        for (uint32_t k = i; k < uiCount; ++k) {
            // Compares pointers, not text. Equal names at different addresses would only cost an
            // extra request, not give a wrong line.
            if (s_apcModules[k] != pcModule) continue;
            VnHostCrashSymbol symbol;
            VnHostCrashLookup(puiAddresses[k], symbol);
            const bool bReturn = !(bFirstIsInstruction && k == 0);
            // A return address may already belong to the next source line, so offset 0x1234 is
            // asked for as 0x1233. Offset 0 stays as it is, since taking one off would wrap
            // around.
            s_auiOffsets[uiFound] = symbol.m_uiModuleOffset - (bReturn && symbol.m_uiModuleOffset ? 1 : 0);
            s_auiLevels[uiFound++] = k;
            s_apcModules[k] = nullptr;
        }
        VnHostCrashSourceLines(pcModule, s_auiOffsets, uiFound, s_aFound);
        // The answers stand in the order of the request; s_auiLevels maps each one back to its
        // level. In the A, B, A case, answer 1 of the first request goes to level 2.
        for (uint32_t k = 0; k < uiFound; ++k) g_aLines[s_auiLevels[k]] = s_aFound[k];
    }
}

// The trace by frame pointers; answers the number of levels that found a caller.
uint32_t WriteFrameWalk(VnHostCrashWriter& w, const VnHostCrashContext& context)
{
    FindSourceLines(context.m_auiFrameWalk, context.m_uiFrameWalkCount, true);
    const char* pcPrevious = nullptr;
    for (uint32_t i = 0; i < context.m_uiFrameWalkCount; ++i) {
        w.Char('\n');
        // Written without its newline, because the text that follows starts with one.
        w.Text(kShortSeparator, sizeof(kShortSeparator) - 2);
        w.Text("\nLevel       : ");
        w.Dec(i, 2);
        w.Text(i == 0 ? " ( Actual Exception Location ) \n" : " \n");
        VnHostCrashSymbol symbol;
        const bool bKnown = VnHostCrashLookup(context.m_auiFrameWalk[i], symbol);
        // The module heading appears only when the module differs from that of the level before,
        // so a run of levels in one library shares a single heading.
        if (bKnown && !SameModule(symbol.m_pcModule, pcPrevious)) {
            w.Text("Module name : ");
            w.Text(symbol.m_pcModule);
            w.Char(' ');
            WriteBuilt(w, symbol.m_iModuleTime);
            w.Char('\n');
        }
        w.Text("Address     : 0x");
        w.Hex(context.m_auiFrameWalk[i], 16);
        if (g_aLines[i].m_uiLine) {
            w.Text("\nFileName    : ");
            w.Text(g_aLines[i].m_acFile);
            w.Text("\nLine Number : ");
            w.Dec(g_aLines[i].m_uiLine);
            w.Text(" \n\nFunction    :");
        } else {
            w.Text("  ");
        }
        if (bKnown) {
            WriteWhere(w, symbol);
        } else {
            w.Text("(no module)");
        }
        w.Char('\n');
        // An address in no module ends this listing after its own entry. WriteUnwound, in
        // contrast, carries on past such an address.
        if (!bKnown) break;
        pcPrevious = symbol.m_pcModule;
    }
    // The first entry is the crash location and has no caller below it to count, so 5 captured
    // levels give 4. Both 0 and 1 give 0, which makes VnCrashWriteReport add the unwound trace;
    // the test also keeps 0 - 1 from wrapping.
    return context.m_uiFrameWalkCount > 0 ? context.m_uiFrameWalkCount - 1 : 0;
}

void WriteUnwound(VnHostCrashWriter& w, const VnHostCrashContext& context)
{
    FindSourceLines(context.m_auiUnwound, context.m_uiUnwoundCount, true);
    const char* pcPrevious = nullptr;
    for (uint32_t i = 0; i < context.m_uiUnwoundCount; ++i) {
        const uintptr_t uiAddress = context.m_auiUnwound[i];
        VnHostCrashSymbol symbol;
        const bool bKnown = VnHostCrashLookup(uiAddress, symbol);
        if (bKnown && !SameModule(symbol.m_pcModule, pcPrevious)) {
            w.Char('\n');
            w.Text(symbol.m_pcModule);
            w.Char(' ');
            WriteBuilt(w, symbol.m_iModuleTime);
            w.Char('\n');
            // Changes only when a heading is printed, so an unknown address between two levels of
            // the same module does not cause the heading to be repeated.
            pcPrevious = symbol.m_pcModule;
        }
        w.Text("   0x");
        w.Hex(uiAddress, 16);
        w.Text("  ");
        if (g_aLines[i].m_uiLine) {
            w.Text(g_aLines[i].m_acFile);
            w.Char('(');
            w.Dec(g_aLines[i].m_uiLine);
            w.Text("): ");
        }
        if (bKnown)
            WriteWhere(w, symbol);
        else
            w.Text("(no module)");
        w.Char('\n');
    }
}

// Lists the names of the file manager's definition nodes, one to a line, and writes nothing when
// there is no manager.
void WriteFileManagerDump(VnHostCrashWriter& w)
{
    VnFileManager* pFiles = VnFileManager::GetInstance();
    if (!pFiles) return;
    size_t uiWritten = 0;
    uint32_t uiNodes = 0;
    for (VnNodeBase* p = pFiles->GetFirstDefNode(); p && uiNodes < kDumpNodeLimit; p = VnManagerBase::NextDef(p)) {
        const char* pcName = p->GetNameOrNoName();
        // The added 1 is the newline, so the limit covers what is really written.
        const size_t uiLength = strlen(pcName) + 1;
        // Names are written whole or not at all. With 65540 characters written, a name of 10 costs
        // 11 and just fits at 65551; a name of 11 would reach 65552 and ends the dump, even if a
        // shorter name follows.
        if (uiWritten + uiLength > kDumpLimit) break;
        w.Text(pcName, uiLength - 1);
        w.Char('\n');
        uiWritten += uiLength;
        ++uiNodes;
    }
}

void WriteRegister(VnHostCrashWriter& w, const char* pcName, uint64_t ui)
{
    w.Text(pcName);
    w.Text("=0x");
    w.Hex(ui, 16);
}
} // namespace

// Returns a string literal for every kind, never null, so the caller may print it directly and has
// nothing to free.
const char* VnCrashExceptionText(VnHostCrashKind eKind)
{
    for (const ExceptionText& text : kExceptionTexts)
        if (text.m_eKind == eKind) return text.m_pcText;
    return "Unknown excecption. ";
}

// Splits the time by division and remainder. For 3723045 ms, the hours are 1, the minutes 62 % 60
// = 2, and 3045 ms remain, giving 3 seconds and 45 thousandths. Hours are not reduced to days, so
// a long session simply shows a large number.
void VnCrashWriteSessionLength(VnHostCrashWriter& w, uint64_t uiMilliseconds)
{
    const uint64_t uiHours = uiMilliseconds / 3600000;
    const uint64_t uiMinutes = uiMilliseconds / 60000 % 60;
    const uint64_t uiSecondMs = uiMilliseconds % 60000;
    w.Text("\nSession length: ");
    w.Dec(static_cast<int64_t>(uiHours));
    w.Text(" hour(s), ");
    w.Dec(static_cast<int64_t>(uiMinutes));
    w.Text(" minute(s) and ");
    w.Dec(static_cast<int64_t>(uiSecondMs / 1000));
    w.Char('.');
    w.Dec(static_cast<int64_t>(uiSecondMs % 1000), 3);
    w.Text(" second(s)\n");
}

// Writes the whole report in a fixed order: session names and time, file-manager dump, signal and
// fault details, registers, trace, session length. The time and the run length come in as
// arguments, while the names come from g_state and are empty unless installation filled them.
void VnCrashWriteReport(VnHostCrashWriter& w, const VnHostCrashContext& context, const VnHostCrashTime& now,
                        uint64_t uiRunMilliseconds)
{
    w.Text(kLongSeparator);
    w.Text("Application\t: ");
    w.Text(g_state.m_application.c_str());
    w.Text("\nUserName\t: ");
    w.Text(g_state.m_user.c_str());
    w.Text("\nMachineName\t: ");
    w.Text(g_state.m_machine.c_str());
    w.Text("\nSent At\t\t: ");
    w.Dec(now.m_iHour, 2);
    w.Char(':');
    w.Dec(now.m_iMinute, 2);
    w.Char(':');
    w.Dec(now.m_iSecond, 2);
    w.Char(' ');
    w.Dec(now.m_iDay, 2);
    w.Char('.');
    w.Dec(now.m_iMonth, 2);
    w.Char('.');
    w.Dec(now.m_iYear, 4);
    w.Text("\n\n");
    w.Text(kShortSeparator);
    w.Text(kLongSeparator);
    w.Text("\nVnFileManager Dump:-\n\n");
    WriteFileManagerDump(w);
    w.Text(kShortSeparator);
    // Title line: the program and the signal number in place of the exception code.
    w.Text(g_state.m_program.c_str());
    w.Text(" unhandled exception 0x");
    w.Hex(static_cast<uint32_t>(context.m_iSignal), 8);
    w.Char('\n');
    w.Text("\nLast VnRos Error (PLEASE DO NOT USE FOR DIAGNOSING THE PROBLEM):");
    // The length is bounded by the array, so a text that fills all 256 bytes without a terminating
    // zero is still read only to its end.
    w.Text(g_acLastRosError, strnlen(g_acLastRosError, sizeof g_acLastRosError));
    w.Text("\n\n");
    w.Text("\nException Address :0x");
    w.Hex(context.m_auiRegisters[VN_CRASH_RIP], 16);
    w.Text("\nSignal            :");
    w.Text(VnHostCrashSignalName(context.m_iSignal));
    w.Text(" (");
    w.Dec(context.m_iSignal);
    w.Text("), code ");
    w.Dec(context.m_iCode);
    w.Text("\nFault Address     :0x");
    w.Hex(context.m_uiFaultAddress, 16);
    w.Text("\n\n");
    w.Text(VnCrashExceptionText(context.m_eKind));
    w.Text("\n\n");
    w.Text("Registers:\n");
    if (context.m_bHasRegisters) {
        const uint64_t* p = context.m_auiRegisters;
        w.Text("INT:");
        WriteRegister(w, "RAX", p[VN_CRASH_RAX]);
        WriteRegister(w, " RBX", p[VN_CRASH_RBX]);
        WriteRegister(w, " RCX", p[VN_CRASH_RCX]);
        WriteRegister(w, " RDX", p[VN_CRASH_RDX]);
        WriteRegister(w, " RSI", p[VN_CRASH_RSI]);
        WriteRegister(w, " RDI", p[VN_CRASH_RDI]);
        w.Text("\n   ");
        static const char* const kHigh[] = {" R8", " R9", " R10", " R11", " R12", " R13", " R14", " R15"};
        // Relies on the register indexes from VN_CRASH_R8 on being consecutive and in the order of
        // kHigh; a value inserted between them would put wrong names on the registers.
        for (int i = 0; i < 8; ++i) WriteRegister(w, kHigh[i], p[VN_CRASH_R8 + i]);
        w.Text("\n    ");
        WriteRegister(w, "RBP", p[VN_CRASH_RBP]);
        WriteRegister(w, " RSP", p[VN_CRASH_RSP]);
        WriteRegister(w, " RIP", p[VN_CRASH_RIP]);
        w.Text(" FLAGS=0x");
        w.Hex(p[VN_CRASH_FLAGS], 8);
        w.Char('\n');
    } else {
        w.Text("No integer register info.\nNo control register info.\n");
    }
    // The call prints the frame-pointer trace as well as answering its depth. When no caller was
    // found, for example after a jump through a bad pointer or in code built without frame
    // pointers, the unwound list is printed after it.
    if (WriteFrameWalk(w, context) == 0) {
        w.Text("   *** Stack already unwound!  Will attempt trace using win32 stackwalk functionset.\n");
        w.Text("Stack trace ");
        w.Text(kShortSeparator);
        WriteUnwound(w, context);
    }
    w.Text("\nEnded stack trace\n");
    VnCrashWriteSessionLength(w, uiRunMilliseconds);
}

// Builds the folder, the time, the date and the counter into one file name. The folder must
// already end with '/', as none is added here. On false, pcOut is left untouched.
bool VnCrashMakeReportPath(char* pcOut, size_t uiSize, const char* pcFolder, const VnHostCrashTime& now,
                           uint32_t uiCounter)
{
    // Formatted through the handler-safe writer, then copied when it fits.
    VnHostCrashWriter w;
    w.Text(pcFolder);
    w.Text("ZuRivuza[");
    w.Dec(now.m_iHour, 2);
    w.Char(' ');
    w.Dec(now.m_iMinute, 2);
    w.Char(' ');
    w.Dec(now.m_iSecond, 2);
    w.Text("  ");
    w.Dec(now.m_iDay, 2);
    w.Char(' ');
    w.Dec(now.m_iMonth, 2);
    w.Char(' ');
    w.Dec(now.m_iYear, 4);
    w.Text("] ");
    w.Dec(uiCounter);
    w.Text(".txt");
    const std::string_view path = w.Pending();
    // Refuses a path that the writer had to cut or that leaves no room for the terminating zero: a
    // buffer of 4096 takes at most 4095 characters.
    if (w.GetLost() || path.size() + 1 > uiSize) return false;
    memcpy(pcOut, path.data(), path.size());
    pcOut[path.size()] = '\0';
    return true;
}

void VnCrashLeaveFullScreen()
{
    // Out of full screen first, so that a frozen frame does not hide the
    // desktop while the report is written. The request only sets the display
    // device's flags (nothing is allocated or locked); the main loop acts on it
    // when the crash is on another thread, and 100 ms give it the time. A
    // windowed program has nothing to wait for.
    if (!VnSeams::HasWindows()) return;
    VnWindowServices& rWindows = VnSeams::Windows();
    if (rWindows.IsWindowed() != 0) return;
    rWindows.RequestWindowed();
    timespec wait = {0, 100 * 1000 * 1000};
    // nanosleep stores the time still to wait in the same variable, so a signal after 30 ms leads
    // to a second sleep of about 70 ms and not a fresh 100.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
}

// Runs inside the crash handler. It gives up silently when the path does not fit or no file can be
// created, as there is nowhere left to report to.
void VnCrashFilter(const VnHostCrashContext& context, void*)
{
    VnCrashLeaveFullScreen();
    const VnHostCrashTime now = VnHostCrashUtcNow();
    // A name already taken (another run in the same second) moves to the next number.
    char acPath[4096];
    int iFile = -1;
    for (int iTry = 0; iTry < 100 && iFile < 0; ++iTry) {
        // Each attempt uses up a number, whether or not the file gets created. If numbers 0 and 1
        // are taken on disk, the report gets 2 and the counter stands at 3.
        const uint32_t uiNumber = g_state.m_uiCounter.fetch_add(1);
        // Leaves at once instead of trying again, since a higher number never makes the path
        // shorter.
        if (!VnCrashMakeReportPath(acPath, sizeof acPath, g_state.m_folder.c_str(), now, uiNumber)) return;
        iFile = VnHostCrashCreateFile(acPath);
    }
    if (iFile < 0) return;
    {
        VnHostCrashWriter writer(iFile);
        VnCrashWriteReport(writer, context, now, VnHostCrashMillisecondsSinceInstall());
    }
    VnHostCrashCloseFile(iFile);
    if (!g_state.m_copyFolder.empty()) VnHostCrashCopyFile(acPath, g_state.m_copyFolder.c_str());
}

// Counts the numbers handed out, including those of names that were already taken, so it can be
// higher than the number of files written.
uint32_t VnCrashReportCount() { return g_state.m_uiCounter.load(); }

// Returns 1 when the handler was registered and 0 when not. Null for the application or the copy
// folder is stored as an empty string, and an empty copy folder means that no copy is made.
int VnInstallCrashHandler(int iMode, const char* pcApplication, const char* pcCopyFolder)
{
    g_state.m_iMode = iMode;
    g_state.m_application = pcApplication ? pcApplication : "";
    g_state.m_copyFolder = pcCopyFolder ? pcCopyFolder : "";
    g_state.m_user = VnHostGetUserName();
    g_state.m_machine = VnHostGetMachineName();
    char acProgram[4096];
    g_state.m_program.clear();
    if (VnHostGetProgramPath(acProgram, sizeof acProgram)) {
        const char* pcSlash = strrchr(acProgram, '/');
        // Keeps what follows the last '/', or the whole path when it has none. If the path cannot
        // be found, the name stays empty.
        g_state.m_program = pcSlash ? pcSlash + 1 : acProgram;
    }
    // Reports go to the user's data folder ($XDG_DATA_HOME/Corvane/CrashReports/), made now: the handler
    // must not allocate. Without one, the current folder as before.
    g_state.m_folder = VnHostGetCurrentFolder();
    if (const std::string data = VnHostGetDataFolder(); !data.empty()) {
        const std::string folder = data + "/Corvane/CrashReports";
        // Creates the folder level by level, as mkdir makes only the last part of a path. For
        // "/d/Corvane/CrashReports" it makes "/d", "/d/Corvane" and then the whole path; starting
        // at 1 skips the leading slash. Levels that already exist make mkdir fail, and that result
        // is ignored.
        for (size_t i = 1; i <= folder.size(); ++i)
            if (i == folder.size() || folder[i] == '/') ::mkdir(folder.substr(0, i).c_str(), 0700);
        struct stat info = {};
        // Decides by what is there now and not by the mkdir results. If the folder could not be
        // made, the current folder chosen above stays in use. The added '/' is what
        // VnCrashMakeReportPath expects.
        if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) g_state.m_folder = folder + "/";
    }
    // Any mode other than END and CONTINUE selects the default behaviour after the report.
    VnHostSetCrashAfter(iMode == VN_CRASH_MODE_END        ? VnHostCrashAfter::End
                        : iMode == VN_CRASH_MODE_CONTINUE ? VnHostCrashAfter::Resume
                                                          : VnHostCrashAfter::Default);
    // Must come after all the assignments above, because a crash can call VnCrashFilter from this
    // moment on.
    g_state.m_bInstalled = VnHostInstallCrashHandler(VnCrashFilter, nullptr);
    return g_state.m_bInstalled ? 1 : 0;
}

void VnRemoveCrashHandler()
{
    // The handler first, so that nothing reads what is freed after it.
    VnHostRemoveCrashHandler();
    g_state.m_bInstalled = false;
    // Swapping with an empty temporary releases the memory, which clear() need not do. The counter
    // is kept, so numbering goes on after a later installation.
    for (std::string* p : {&g_state.m_application, &g_state.m_user, &g_state.m_machine, &g_state.m_program,
                           &g_state.m_folder, &g_state.m_copyFolder})
        std::string().swap(*p);
}
