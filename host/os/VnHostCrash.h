#pragma once
// The crash handler: fatal signals (segmentation fault, bus error, illegal
// instruction, arithmetic fault, trap, abort) are caught on an alternate signal
// stack and handed, with the registers and a stack walk, to one report
// function. Everything that needs memory is prepared at installation; at crash
// time only async-signal-safe calls are made (open, write, close,
// clock_gettime, sigaction, _exit), nothing is allocated and no lock is taken.
// The handler cannot recur: on entry every crash signal goes back to its
// default action, so a fault inside the report ends the process at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Writes text and numbers into a fixed buffer and from there to a file
// descriptor (when one is set): usable inside a signal handler.
class VnHostCrashWriter
{
public:
    explicit VnHostCrashWriter(int iFile = -1) : m_iFile(iFile) {}
    ~VnHostCrashWriter() { Flush(); }
    VnHostCrashWriter(const VnHostCrashWriter&) = delete;
    VnHostCrashWriter& operator=(const VnHostCrashWriter&) = delete;

    void Text(const char* pc);
    void Text(const char* pc, size_t uiLength);
    void Char(char c) { Text(&c, 1); }
    // Upper-case hexadecimal, at least iDigits digits (zero-padded).
    void Hex(uint64_t ui, int iDigits);
    // Decimal, at least iDigits digits (zero-padded).
    void Dec(int64_t i, int iDigits = 1);
    // Writes the buffer to the file; without a file the text stays pending.
    void Flush();
    // Text not yet written to the file.
    std::string_view Pending() const { return std::string_view(m_ac, m_uiUsed); }
    // Bytes that did not fit (no file and the buffer full) or failed to write.
    size_t GetLost() const { return m_uiLost; }

private:
    static constexpr size_t kCapacity = 16384;
    int m_iFile;
    size_t m_uiUsed = 0;
    size_t m_uiLost = 0;
    char m_ac[kCapacity];
};

// The integer registers of x86-64 as the signal context holds them.
enum VnHostCrashRegister
{
    VN_CRASH_RAX,
    VN_CRASH_RBX,
    VN_CRASH_RCX,
    VN_CRASH_RDX,
    VN_CRASH_RSI,
    VN_CRASH_RDI,
    VN_CRASH_RBP,
    VN_CRASH_RSP,
    VN_CRASH_R8,
    VN_CRASH_R9,
    VN_CRASH_R10,
    VN_CRASH_R11,
    VN_CRASH_R12,
    VN_CRASH_R13,
    VN_CRASH_R14,
    VN_CRASH_R15,
    VN_CRASH_RIP,
    VN_CRASH_FLAGS,
    VN_CRASH_REGISTER_COUNT
};

// What kind of fault the signal describes (the report chooses its text by it).
enum class VnHostCrashKind
{
    Unknown,
    AccessViolation,
    StackOverflow,
    Misalignment,
    PageError,
    IllegalInstruction,
    PrivilegedInstruction,
    Breakpoint,
    SingleStep,
    IntDivideByZero,
    IntOverflow,
    FloatDivideByZero,
    FloatOverflow,
    FloatUnderflow,
    FloatInexact,
    FloatInvalid,
    FloatSubscript,
};

struct VnHostCrashContext
{
    static constexpr uint32_t kMaxFrames = 64;
    int m_iSignal = 0;
    int m_iCode = 0; // the signal's si_code
    VnHostCrashKind m_eKind = VnHostCrashKind::Unknown;
    uintptr_t m_uiFaultAddress = 0; // the address the fault names (si_addr)
    bool m_bHasRegisters = false;
    uint64_t m_auiRegisters[VN_CRASH_REGISTER_COUNT] = {};
    // Return addresses by frame pointers from the faulting frame (level 0 is
    // the instruction address); the walk stops at a frame off the stack.
    uintptr_t m_auiFrameWalk[kMaxFrames] = {};
    uint32_t m_uiFrameWalkCount = 0;
    // The same stack by unwind tables (filled only when the frame-pointer walk
    // found no caller), from the faulting instruction on.
    uintptr_t m_auiUnwound[kMaxFrames] = {};
    uint32_t m_uiUnwoundCount = 0;
};

// What a code address belongs to, from the tables taken at installation.
struct VnHostCrashSymbol
{
    const char* m_pcModule = nullptr;   // the object file's path
    int64_t m_iModuleTime = 0;          // its last change, seconds since 1970 (UTC)
    uintptr_t m_uiModuleOffset = 0;     // address - the module's load address
    const char* m_pcFunction = nullptr; // demangled, or null when unknown
    uintptr_t m_uiDisplacement = 0;     // address - the function's start
};

// Called inside the signal handler: must use only the functions of this header
// marked safe and data prepared before the crash.
using VnHostCrashReportFunction = void (*)(const VnHostCrashContext& context, void* pUser);

// Installs the handler for the calling process and prepares the calling thread
// (its alternate stack and stack bounds). The symbol tables of every loaded
// object are read and demangled now. Installing again replaces the function.
bool VnHostInstallCrashHandler(VnHostCrashReportFunction pfnReport, void* pUser);
// Gives a thread other than the installing one its alternate stack, so that a
// crash there (even a stack overflow) is reported too. Harmless to repeat.
void VnHostPrepareCrashThread();
// Puts the default actions back and frees the symbol tables (a shut-down; a
// process that starts the program again installs it again).
void VnHostRemoveCrashHandler();

// What the report function does once it has written its report:
// End: the process ends at once with exit code 255 (no destructors run).
// Resume: a signal sent by raise/kill returns to the program with the handler
//         re-armed; a fault (which would only repeat) ends the process by the
//         signal's default action.
// Default: the signal's default action ends the process.
enum class VnHostCrashAfter
{
    End,
    Resume,
    Default
};
void VnHostSetCrashAfter(VnHostCrashAfter eAfter);

// Safe in the handler: "SIGSEGV" and so on for the signals caught, else "signal".
const char* VnHostCrashSignalName(int iSignal);
// Safe in the handler: the tables prepared at installation (none once removed).
bool VnHostCrashLookup(uintptr_t uiAddress, VnHostCrashSymbol& out);
// Safe in the handler: the source file and line of code addresses of one
// module, from the module's own debug information. addr2line (found at
// installation) reads them in a child process started with _Fork and execve,
// with an argument vector and no shell; its answer comes through a pipe
// within uiTimeoutMs. puiOffsets are offsets in the module (address - load
// address). An address without a known line gets an empty file and line 0.
// Answers the number of addresses whose line was found.
struct VnHostCrashSourceLine
{
    char m_acFile[256] = {};
    uint32_t m_uiLine = 0;
};
uint32_t VnHostCrashSourceLines(const char* pcModule, const uintptr_t* puiOffsets, uint32_t uiCount,
                                VnHostCrashSourceLine* pOut, uint32_t uiTimeoutMs = 5000);
// Safe in the handler: copies a finished report into a folder (made with every
// folder along it when missing) under the same file name, replacing a file of
// that name but never following a link; false when it could not.
bool VnHostCrashCopyFile(const char* pcFile, const char* pcFolder);
// Safe in the handler: creates a new file (never follows a link, never
// replaces a file), owner read and write only; -1 on failure.
int VnHostCrashCreateFile(const char* pcPath);
void VnHostCrashCloseFile(int iFile);
// Safe in the handler: the calendar (UTC) and milliseconds since installation.
struct VnHostCrashTime
{
    int m_iYear, m_iMonth, m_iDay, m_iHour, m_iMinute, m_iSecond;
};
VnHostCrashTime VnHostCrashUtcNow();
uint64_t VnHostCrashMillisecondsSinceInstall();
// The calendar of a count of seconds since 1970 (UTC); pure.
VnHostCrashTime VnHostCrashCalendar(int64_t iSeconds);

// Not for the handler: the machine's name (empty when unknown).
std::string VnHostGetMachineName();
// Not for the handler: the current folder, ending with '/' (empty when unknown).
std::string VnHostGetCurrentFolder();
