#include "host/os/VnHostCrash.h"

#include <cxxabi.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/os/VnHostStackWalk.h"

// ---------------------------------------------------------------------------
// Writer

void VnHostCrashWriter::Text(const char* pc)
{
    if (pc) Text(pc, strlen(pc));
}

void VnHostCrashWriter::Text(const char* pc, size_t uiLength)
{
    while (uiLength) {
        if (m_uiUsed == kCapacity) {
            Flush();
            if (m_uiUsed == kCapacity) {
                m_uiLost += uiLength;
                return;
            }
        }
        const size_t uiPart = std::min(uiLength, kCapacity - m_uiUsed);
        memcpy(m_ac + m_uiUsed, pc, uiPart);
        m_uiUsed += uiPart;
        pc += uiPart;
        uiLength -= uiPart;
    }
}

void VnHostCrashWriter::Hex(uint64_t ui, int iDigits)
{
    char ac[16];
    int i = 16;
    do {
        ac[--i] = "0123456789ABCDEF"[ui & 15];
        ui >>= 4;
    } while (ui && i > 0);
    while (16 - i < iDigits && i > 0) ac[--i] = '0';
    Text(ac + i, 16 - i);
}

void VnHostCrashWriter::Dec(int64_t i, int iDigits)
{
    char ac[24];
    int n = 24;
    const bool bNegative = i < 0;
    uint64_t ui = bNegative ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
    do {
        ac[--n] = static_cast<char>('0' + ui % 10);
        ui /= 10;
    } while (ui);
    while (24 - n < iDigits && n > 1) ac[--n] = '0';
    if (bNegative) ac[--n] = '-';
    Text(ac + n, 24 - n);
}

void VnHostCrashWriter::Flush()
{
    if (m_iFile < 0) return;
    size_t uiDone = 0;
    while (uiDone < m_uiUsed) {
        const ssize_t iWritten = write(m_iFile, m_ac + uiDone, m_uiUsed - uiDone);
        if (iWritten < 0 && errno == EINTR) continue;
        if (iWritten <= 0) {
            m_uiLost += m_uiUsed - uiDone;
            break;
        }
        uiDone += static_cast<size_t>(iWritten);
    }
    m_uiUsed = 0;
}

// ---------------------------------------------------------------------------
// Symbol tables, read and demangled at installation

namespace
{
struct Symbol
{
    uintptr_t m_uiStart;
    uintptr_t m_uiSize;
    size_t m_uiName; // offset into the module's name pool
};

struct Range
{
    uintptr_t m_uiLow, m_uiHigh;
};

struct Module
{
    std::string m_path;
    int64_t m_iTime = 0;
    uintptr_t m_uiBase = 0;
    std::vector<Range> m_ranges; // executable segments
    std::vector<Symbol> m_symbols;
    std::string m_names;
};

struct Tables
{
    std::vector<Module> m_modules;
};

std::atomic<Tables*> g_pTables{nullptr};
// Look-ups reading the tables now (a report on some thread).
std::atomic<int> g_iLookups{0};

// Frees tables that were taken out of g_pTables once no look-up can still be
// reading them. A report that takes longer than a second is ending the
// process anyway; its tables are then left alone.
void RetireTables(Tables* pOld)
{
    if (!pOld) return;
    for (int i = 0; i < 1000 && g_iLookups.load() != 0; ++i) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    if (g_iLookups.load() == 0) delete pOld;
}

// Reads uiSize bytes at uiOffset; false when the file is shorter.
bool ReadAt(int iFile, uint64_t uiOffset, size_t uiSize, void* pOut)
{
    size_t uiDone = 0;
    while (uiDone < uiSize) {
        const ssize_t i =
            pread(iFile, static_cast<char*>(pOut) + uiDone, uiSize - uiDone, static_cast<off_t>(uiOffset + uiDone));
        if (i <= 0) return false;
        uiDone += static_cast<size_t>(i);
    }
    return true;
}

// The function symbols of an ELF64 file: the full table when the file has
// one, else the dynamic one. Only the header, the section table and the two
// sections of the table are read (a program with debug information is mostly
// other sections). Every bound is checked; a damaged file gives none.
void ReadSymbols(Module& module)
{
    const int iFile = open(module.m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (iFile < 0) return;
    struct FileCloser
    {
        int m_iFile;
        ~FileCloser() { close(m_iFile); }
    } closer{iFile};
    struct stat status
    {};
    if (fstat(iFile, &status) != 0 || status.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) return;
    const uint64_t uiFileSize = static_cast<uint64_t>(status.st_size);
    Elf64_Ehdr header;
    if (!ReadAt(iFile, 0, sizeof header, &header)) return;
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr))
        return;
    if (header.e_shoff > uiFileSize || header.e_shnum > (uiFileSize - header.e_shoff) / sizeof(Elf64_Shdr)) return;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (header.e_shnum && !ReadAt(iFile, header.e_shoff, header.e_shnum * sizeof(Elf64_Shdr), sections.data())) return;
    const Elf64_Shdr* pTable = nullptr;
    for (uint32_t uiWanted : {SHT_SYMTAB, SHT_DYNSYM}) {
        for (const Elf64_Shdr& section : sections)
            if (section.sh_type == uiWanted) pTable = &section;
        if (pTable) break;
    }
    if (!pTable || pTable->sh_link >= sections.size()) return;
    const Elf64_Shdr& strings = sections[pTable->sh_link];
    if (pTable->sh_offset > uiFileSize || pTable->sh_size > uiFileSize - pTable->sh_offset ||
        strings.sh_offset > uiFileSize || strings.sh_size > uiFileSize - strings.sh_offset)
        return;
    std::vector<char> table(static_cast<size_t>(pTable->sh_size));
    std::vector<char> names(static_cast<size_t>(strings.sh_size));
    if (!ReadAt(iFile, pTable->sh_offset, table.size(), table.data()) ||
        !ReadAt(iFile, strings.sh_offset, names.size(), names.data()))
        return;
    // A shared object's symbol values are relative to its load address; the
    // executable here is position-independent too (its load address is the
    // base dl_iterate_phdr gives, 0 when it is not).
    const size_t uiCount = table.size() / sizeof(Elf64_Sym);
    char* pcDemangled = nullptr;
    size_t uiDemangled = 0;
    for (size_t i = 0; i < uiCount; ++i) {
        Elf64_Sym symbol;
        memcpy(&symbol, table.data() + i * sizeof(Elf64_Sym), sizeof symbol);
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 || symbol.st_shndx == SHN_UNDEF) continue;
        if (symbol.st_name >= names.size()) continue;
        const char* pcName = names.data() + symbol.st_name;
        const size_t uiMax = names.size() - symbol.st_name;
        if (strnlen(pcName, uiMax) == uiMax) continue;
        int iStatus = -1;
        char* pcOut = abi::__cxa_demangle(pcName, pcDemangled, &uiDemangled, &iStatus);
        if (iStatus == 0 && pcOut) pcDemangled = pcOut;
        module.m_symbols.push_back({module.m_uiBase + symbol.st_value, symbol.st_size, module.m_names.size()});
        module.m_names += iStatus == 0 && pcOut ? pcOut : pcName;
        module.m_names += '\0';
    }
    free(pcDemangled);
    std::sort(module.m_symbols.begin(), module.m_symbols.end(),
              [](const Symbol& a, const Symbol& b) { return a.m_uiStart < b.m_uiStart; });
}

int AddModule(dl_phdr_info* pInfo, size_t, void* pUser)
{
    auto* pTables = static_cast<Tables*>(pUser);
    Module module;
    if (pInfo->dlpi_name && pInfo->dlpi_name[0]) {
        module.m_path = pInfo->dlpi_name;
    } else {
        char ac[4096];
        const ssize_t i = readlink("/proc/self/exe", ac, sizeof ac - 1);
        if (i <= 0) return 0;
        module.m_path.assign(ac, static_cast<size_t>(i));
    }
    module.m_uiBase = pInfo->dlpi_addr;
    struct stat status
    {};
    if (stat(module.m_path.c_str(), &status) == 0) module.m_iTime = status.st_mtim.tv_sec;
    for (int i = 0; i < pInfo->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = pInfo->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        const uintptr_t uiLow = pInfo->dlpi_addr + segment.p_vaddr;
        module.m_ranges.push_back({uiLow, uiLow + segment.p_memsz});
    }
    if (module.m_ranges.empty()) return 0;
    ReadSymbols(module);
    pTables->m_modules.push_back(std::move(module));
    return 0;
}

// ---------------------------------------------------------------------------
// Alternate stacks and the handler

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;

// The addr2line program that reads source lines for a report (found at
// installation; empty when there is none).
char g_acAddr2Line[4096] = {};

void FindAddr2Line()
{
    g_acAddr2Line[0] = '\0';
    const char* pcPath = getenv("PATH");
    std::string path = pcPath && *pcPath ? pcPath : "/usr/bin:/bin";
    size_t uiStart = 0;
    while (uiStart <= path.size()) {
        size_t uiEnd = path.find(':', uiStart);
        if (uiEnd == std::string::npos) uiEnd = path.size();
        // Only absolute folders: a relative one would depend on the folder current at the crash.
        if (uiEnd > uiStart && path[uiStart] == '/') {
            const std::string candidate = path.substr(uiStart, uiEnd - uiStart) + "/addr2line";
            if (candidate.size() < sizeof g_acAddr2Line && access(candidate.c_str(), X_OK) == 0) {
                memcpy(g_acAddr2Line, candidate.c_str(), candidate.size() + 1);
                return;
            }
        }
        uiStart = uiEnd + 1;
    }
}

VnHostCrashReportFunction g_pfnReport = nullptr;
void* g_pReportUser = nullptr;
std::atomic<int> g_iAfter{static_cast<int>(VnHostCrashAfter::End)};
timespec g_installTime{};

// The thread's alternate stack, released when the thread ends.
struct AltStack
{
    void* m_pMemory = nullptr;
    ~AltStack()
    {
        if (!m_pMemory) return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        munmap(m_pMemory, kAltStackSize);
    }
};
thread_local AltStack t_altStack;
// Whether this thread's stack bounds were read before a crash: reading them
// inside the handler would allocate, so unprepared threads skip the
// frame-pointer walk and are walked by the unwinder alone.
thread_local bool t_bStackBoundsKnown = false;

void DefaultActions()
{
    struct sigaction action
    {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int iSignal : kSignals) sigaction(iSignal, &action, nullptr);
}

void CrashHandler(int iSignal, siginfo_t* pInfo, void* pContext);

void ArmHandler()
{
    struct sigaction action
    {};
    action.sa_sigaction = CrashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // While the handler runs, every crash signal is held back: a fault of the
    // handler itself then takes the default action (the kernel forces it).
    for (int i : kSignals) sigaddset(&action.sa_mask, i);
    for (int i : kSignals) sigaction(i, &action, nullptr);
}

VnHostCrashKind KindOf(int iSignal, int iCode, uintptr_t uiFault, uintptr_t uiStack)
{
    switch (iSignal) {
    case SIGSEGV: {
        // A fault within reach of the stack pointer is the stack running out.
        const bool bNearStack = uiFault + 65536 >= uiStack && uiFault <= uiStack + 4096;
        return bNearStack && uiFault ? VnHostCrashKind::StackOverflow : VnHostCrashKind::AccessViolation;
    }
    case SIGBUS:
        return iCode == BUS_ADRALN ? VnHostCrashKind::Misalignment : VnHostCrashKind::PageError;
    case SIGILL:
        return iCode == ILL_PRVOPC || iCode == ILL_PRVREG ? VnHostCrashKind::PrivilegedInstruction
                                                          : VnHostCrashKind::IllegalInstruction;
    case SIGTRAP:
        return iCode == TRAP_TRACE ? VnHostCrashKind::SingleStep : VnHostCrashKind::Breakpoint;
    case SIGFPE:
        switch (iCode) {
        case FPE_INTDIV:
            return VnHostCrashKind::IntDivideByZero;
        case FPE_INTOVF:
            return VnHostCrashKind::IntOverflow;
        case FPE_FLTDIV:
            return VnHostCrashKind::FloatDivideByZero;
        case FPE_FLTOVF:
            return VnHostCrashKind::FloatOverflow;
        case FPE_FLTUND:
            return VnHostCrashKind::FloatUnderflow;
        case FPE_FLTRES:
            return VnHostCrashKind::FloatInexact;
        case FPE_FLTSUB:
            return VnHostCrashKind::FloatSubscript;
        default:
            return VnHostCrashKind::FloatInvalid;
        }
    default:
        return VnHostCrashKind::Unknown;
    }
}

void FillRegisters(VnHostCrashContext& context, const ucontext_t* pContext)
{
    const greg_t* p = pContext->uc_mcontext.gregs;
    static constexpr int kOrder[VN_CRASH_REGISTER_COUNT] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI,
                                                            REG_RBP, REG_RSP, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                                            REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP, REG_EFL};
    for (int i = 0; i < VN_CRASH_REGISTER_COUNT; ++i) context.m_auiRegisters[i] = static_cast<uint64_t>(p[kOrder[i]]);
    context.m_bHasRegisters = true;
}

bool InKnownCode(uintptr_t uiAddress)
{
    VnHostCrashSymbol symbol;
    return VnHostCrashLookup(uiAddress, symbol);
}

void WalkStack(VnHostCrashContext& context)
{
    const uintptr_t uiPc = context.m_auiRegisters[VN_CRASH_RIP];
    context.m_auiFrameWalk[context.m_uiFrameWalkCount++] = uiPc;
    // By frame pointers: each return address must lie in known code, which
    // also ends the walk when the frame register holds something else.
    const void* pFrame =
        t_bStackBoundsKnown ? reinterpret_cast<const void*>(context.m_auiRegisters[VN_CRASH_RBP]) : nullptr;
    while (pFrame && context.m_uiFrameWalkCount < VnHostCrashContext::kMaxFrames) {
        const uintptr_t uiReturn = VnHostStackReturnAddress(pFrame);
        if (!uiReturn || !InKnownCode(uiReturn)) break;
        context.m_auiFrameWalk[context.m_uiFrameWalkCount++] = uiReturn;
        pFrame = VnHostStackNextFrame(pFrame);
    }
    if (context.m_uiFrameWalkCount > 1) return;
    // By unwind tables (the unwinder finds them without locks through
    // _dl_find_object): the walk from here passes through the signal frame,
    // so what comes before the faulting instruction is the handler itself.
    void* apFrames[VnHostCrashContext::kMaxFrames + 8];
    const int iCount = backtrace(apFrames, static_cast<int>(std::size(apFrames)));
    int iFirst = 0;
    for (int i = 0; i < iCount; ++i) {
        if (reinterpret_cast<uintptr_t>(apFrames[i]) == uiPc) {
            iFirst = i;
            break;
        }
    }
    for (int i = iFirst; i < iCount && context.m_uiUnwoundCount < VnHostCrashContext::kMaxFrames; ++i)
        context.m_auiUnwound[context.m_uiUnwoundCount++] = reinterpret_cast<uintptr_t>(apFrames[i]);
}

void CrashHandler(int iSignal, siginfo_t* pInfo, void* pContext)
{
    const int iSavedErrno = errno;
    // From here on a second crash (this thread or another) takes the default action.
    DefaultActions();
    VnHostCrashContext context;
    context.m_iSignal = iSignal;
    context.m_iCode = pInfo ? pInfo->si_code : 0;
    context.m_uiFaultAddress = pInfo ? reinterpret_cast<uintptr_t>(pInfo->si_addr) : 0;
    if (pContext) {
        FillRegisters(context, static_cast<const ucontext_t*>(pContext));
        WalkStack(context);
    }
    context.m_eKind = KindOf(iSignal, context.m_iCode, context.m_uiFaultAddress,
                             static_cast<uintptr_t>(context.m_auiRegisters[VN_CRASH_RSP]));
    if (g_pfnReport) g_pfnReport(context, g_pReportUser);

    const auto eAfter = static_cast<VnHostCrashAfter>(g_iAfter.load(std::memory_order_relaxed));
    if (eAfter == VnHostCrashAfter::End) _exit(255);
    const bool bSent = context.m_iCode <= 0; // raise, kill, sigqueue
    if (eAfter == VnHostCrashAfter::Resume && bSent)
        ArmHandler();
    else if (bSent)
        raise(iSignal); // held until the handler returns, then the default action
    // A fault returns to the faulting instruction, which now takes the default action.
    errno = iSavedErrno;
}
} // namespace

// ---------------------------------------------------------------------------
// Installation

void VnHostPrepareCrashThread()
{
    // The stack bounds the frame walk uses are read now: reading them later
    // would allocate.
    const void* apProbe[2] = {nullptr, nullptr};
    (void)VnHostStackNextFrame(apProbe);
    t_bStackBoundsKnown = true;
    if (t_altStack.m_pMemory) return;
    void* p = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = p;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(p, kAltStackSize);
        return;
    }
    t_altStack.m_pMemory = p;
}

bool VnHostInstallCrashHandler(VnHostCrashReportFunction pfnReport, void* pUser)
{
    clock_gettime(CLOCK_MONOTONIC, &g_installTime);
    FindAddr2Line();
    auto pTables = std::make_unique<Tables>();
    dl_iterate_phdr(AddModule, pTables.get());
    // Loads the unwinder now, so that the first walk inside the handler does
    // not load a library.
    void* apWarm[2];
    backtrace(apWarm, 2);
    VnHostPrepareCrashThread();
    g_pfnReport = pfnReport;
    g_pReportUser = pUser;
    RetireTables(g_pTables.exchange(pTables.release()));
    ArmHandler();
    return t_altStack.m_pMemory != nullptr;
}

void VnHostRemoveCrashHandler()
{
    DefaultActions();
    g_pfnReport = nullptr;
    g_pReportUser = nullptr;
    // The symbol tables (megabytes for a program with its libraries) go too,
    // so that a program started again in the same process does not keep one
    // set per start-up.
    RetireTables(g_pTables.exchange(nullptr));
}

void VnHostSetCrashAfter(VnHostCrashAfter eAfter) { g_iAfter.store(static_cast<int>(eAfter)); }

// ---------------------------------------------------------------------------
// Handler-safe services

const char* VnHostCrashSignalName(int iSignal)
{
    switch (iSignal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

bool VnHostCrashLookup(uintptr_t uiAddress, VnHostCrashSymbol& out)
{
    out = VnHostCrashSymbol();
    // Counted before the tables are read, so that removal waits for this look-up.
    struct Counted
    {
        Counted() { g_iLookups.fetch_add(1); }
        ~Counted() { g_iLookups.fetch_sub(1); }
    } counted;
    const Tables* pTables = g_pTables.load();
    if (!pTables) return false;
    for (const Module& module : pTables->m_modules) {
        bool bInside = false;
        for (const Range& range : module.m_ranges) bInside |= uiAddress >= range.m_uiLow && uiAddress < range.m_uiHigh;
        if (!bInside) continue;
        out.m_pcModule = module.m_path.c_str();
        out.m_iModuleTime = module.m_iTime;
        out.m_uiModuleOffset = uiAddress - module.m_uiBase;
        // The last symbol starting at or below the address, when the address
        // lies within it (or it has no size).
        size_t uiLow = 0, uiHigh = module.m_symbols.size();
        while (uiLow < uiHigh) {
            const size_t uiMiddle = uiLow + (uiHigh - uiLow) / 2;
            if (module.m_symbols[uiMiddle].m_uiStart <= uiAddress)
                uiLow = uiMiddle + 1;
            else
                uiHigh = uiMiddle;
        }
        if (uiLow > 0) {
            const Symbol& symbol = module.m_symbols[uiLow - 1];
            if (symbol.m_uiSize == 0 || uiAddress < symbol.m_uiStart + symbol.m_uiSize) {
                out.m_pcFunction = module.m_names.c_str() + symbol.m_uiName;
                out.m_uiDisplacement = uiAddress - symbol.m_uiStart;
            }
        }
        return true;
    }
    return false;
}

namespace
{
// Milliseconds on the monotonic clock (safe in the handler).
int64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes "0x" and the hexadecimal digits of a number into a buffer of 20.
void HexText(char* pcOut, uintptr_t ui)
{
    char ac[16];
    int i = 16;
    do {
        ac[--i] = "0123456789abcdef"[ui & 15];
        ui >>= 4;
    } while (ui);
    pcOut[0] = '0';
    pcOut[1] = 'x';
    memcpy(pcOut + 2, ac + i, static_cast<size_t>(16 - i));
    pcOut[2 + 16 - i] = '\0';
}

// Reads a child's whole output into a buffer until it closes its end or the
// time runs out; answers the bytes read.
size_t ReadUntilClosed(int iFile, char* pcOut, size_t uiCapacity, int64_t iDeadline)
{
    size_t uiUsed = 0;
    for (;;) {
        const int64_t iLeft = iDeadline - MonotonicMs();
        if (iLeft <= 0) break;
        pollfd poll_fd{iFile, POLLIN, 0};
        const int iReady = poll(&poll_fd, 1, static_cast<int>(iLeft));
        if (iReady < 0 && errno == EINTR) continue;
        if (iReady <= 0) break;
        char acDiscard[256];
        const bool bRoom = uiUsed < uiCapacity;
        const ssize_t iRead =
            bRoom ? read(iFile, pcOut + uiUsed, uiCapacity - uiUsed) : read(iFile, acDiscard, sizeof acDiscard);
        if (iRead < 0 && errno == EINTR) continue;
        if (iRead <= 0) break;
        if (bRoom) uiUsed += static_cast<size_t>(iRead);
    }
    return uiUsed;
}
} // namespace

uint32_t VnHostCrashSourceLines(const char* pcModule, const uintptr_t* puiOffsets, uint32_t uiCount,
                                VnHostCrashSourceLine* pOut, uint32_t uiTimeoutMs)
{
    constexpr uint32_t kMaxAddresses = 64;
    if (!pOut) return 0;
    for (uint32_t i = 0; i < uiCount; ++i) pOut[i] = VnHostCrashSourceLine();
    if (!pcModule || !puiOffsets || uiCount == 0 || uiCount > kMaxAddresses || !g_acAddr2Line[0]) return 0;

    // The argument vector: addr2line -e MODULE ADDRESS... (no shell reads it).
    static char s_aacAddresses[kMaxAddresses][20];
    const char* apcArguments[3 + kMaxAddresses + 1];
    apcArguments[0] = "addr2line";
    apcArguments[1] = "-e";
    apcArguments[2] = pcModule;
    for (uint32_t i = 0; i < uiCount; ++i) {
        HexText(s_aacAddresses[i], puiOffsets[i]);
        apcArguments[3 + i] = s_aacAddresses[i];
    }
    apcArguments[3 + uiCount] = nullptr;
    const char* const apcEnvironment[] = {"LC_ALL=C", nullptr};

    int aiPipe[2];
    if (pipe(aiPipe) != 0) return 0;
    fcntl(aiPipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(aiPipe[1], F_SETFD, FD_CLOEXEC);
    const pid_t child = _Fork();
    if (child < 0) {
        close(aiPipe[0]);
        close(aiPipe[1]);
        return 0;
    }
    if (child == 0) {
        // The child: its output into the pipe, nothing read, no messages.
        const int iNull = open("/dev/null", O_RDWR);
        if (iNull >= 0) {
            dup2(iNull, 0);
            dup2(iNull, 2);
        }
        dup2(aiPipe[1], 1);
        execve(g_acAddr2Line, const_cast<char* const*>(apcArguments), const_cast<char* const*>(apcEnvironment));
        _exit(127);
    }
    close(aiPipe[1]);
    static char s_acOutput[32768];
    const size_t uiOutput = ReadUntilClosed(aiPipe[0], s_acOutput, sizeof s_acOutput, MonotonicMs() + uiTimeoutMs);
    close(aiPipe[0]);
    int iStatus = 0;
    if (waitpid(child, &iStatus, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &iStatus, 0);
    }

    // One line an address: "FILE:LINE", "FILE:LINE (discriminator N)" or "??:0".
    uint32_t uiFound = 0;
    size_t uiAt = 0;
    for (uint32_t i = 0; i < uiCount && uiAt < uiOutput; ++i) {
        size_t uiEnd = uiAt;
        while (uiEnd < uiOutput && s_acOutput[uiEnd] != '\n') ++uiEnd;
        // A discriminator after the number is not part of it.
        static const char kDiscriminator[] = " (discriminator";
        constexpr size_t kDiscriminatorLength = sizeof kDiscriminator - 1;
        size_t uiStop = uiEnd;
        for (size_t k = uiAt; k + kDiscriminatorLength <= uiEnd; ++k) {
            if (memcmp(s_acOutput + k, kDiscriminator, kDiscriminatorLength) == 0) {
                uiStop = k;
                break;
            }
        }
        size_t uiColon = uiStop;
        while (uiColon > uiAt && s_acOutput[uiColon - 1] != ':') --uiColon;
        if (uiColon > uiAt + 1) {
            uint32_t uiLine = 0;
            bool bDigits = uiColon < uiStop;
            for (size_t k = uiColon; k < uiStop; ++k) {
                if (s_acOutput[k] < '0' || s_acOutput[k] > '9' || uiLine > 100000000u) {
                    bDigits = false;
                    break;
                }
                uiLine = uiLine * 10 + static_cast<uint32_t>(s_acOutput[k] - '0');
            }
            const size_t uiFileLength = uiColon - 1 - uiAt;
            const bool bUnknown = uiFileLength == 2 && s_acOutput[uiAt] == '?' && s_acOutput[uiAt + 1] == '?';
            if (bDigits && uiLine > 0 && !bUnknown && uiFileLength < sizeof pOut[i].m_acFile) {
                memcpy(pOut[i].m_acFile, s_acOutput + uiAt, uiFileLength);
                pOut[i].m_acFile[uiFileLength] = '\0';
                pOut[i].m_uiLine = uiLine;
                ++uiFound;
            }
        }
        uiAt = uiEnd + 1;
    }
    return uiFound;
}

bool VnHostCrashCopyFile(const char* pcFile, const char* pcFolder)
{
    if (!pcFile || !pcFolder || !*pcFolder) return false;
    const char* pcName = strrchr(pcFile, '/');
    pcName = pcName ? pcName + 1 : pcFile;
    char acTarget[4096];
    const size_t uiFolder = strlen(pcFolder);
    const bool bSlash = pcFolder[uiFolder - 1] == '/';
    const size_t uiName = strlen(pcName);
    if (uiFolder + 1 + uiName + 1 > sizeof acTarget) return false;
    memcpy(acTarget, pcFolder, uiFolder);
    size_t uiUsed = uiFolder;
    if (!bSlash) acTarget[uiUsed++] = '/';
    // Every folder along the way, each prefix that ends at a separator.
    for (size_t i = 1; i < uiUsed; ++i) {
        if (acTarget[i] != '/') continue;
        acTarget[i] = '\0';
        mkdir(acTarget, 0755);
        acTarget[i] = '/';
    }
    memcpy(acTarget + uiUsed, pcName, uiName + 1);

    const int iFrom = open(pcFile, O_RDONLY | O_CLOEXEC);
    if (iFrom < 0) return false;
    const int iTo = open(acTarget, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (iTo < 0) {
        close(iFrom);
        return false;
    }
    bool bOk = true;
    char acBlock[4096];
    for (;;) {
        const ssize_t iRead = read(iFrom, acBlock, sizeof acBlock);
        if (iRead < 0 && errno == EINTR) continue;
        if (iRead < 0) bOk = false;
        if (iRead <= 0) break;
        for (ssize_t iDone = 0; iDone < iRead;) {
            const ssize_t iWritten = write(iTo, acBlock + iDone, static_cast<size_t>(iRead - iDone));
            if (iWritten < 0 && errno == EINTR) continue;
            if (iWritten <= 0) {
                bOk = false;
                break;
            }
            iDone += iWritten;
        }
        if (!bOk) break;
    }
    close(iFrom);
    if (close(iTo) != 0) bOk = false;
    return bOk;
}

int VnHostCrashCreateFile(const char* pcPath)
{
    if (!pcPath) return -1;
    return open(pcPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void VnHostCrashCloseFile(int iFile)
{
    if (iFile >= 0) close(iFile);
}

VnHostCrashTime VnHostCrashCalendar(int64_t iSeconds)
{
    // Days to civil date (proleptic Gregorian), integer arithmetic only.
    int64_t iDays = iSeconds / 86400;
    int64_t iRest = iSeconds % 86400;
    if (iRest < 0) {
        iRest += 86400;
        --iDays;
    }
    VnHostCrashTime t{};
    t.m_iHour = static_cast<int>(iRest / 3600);
    t.m_iMinute = static_cast<int>(iRest / 60 % 60);
    t.m_iSecond = static_cast<int>(iRest % 60);
    const int64_t z = iDays + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    t.m_iDay = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.m_iMonth = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.m_iYear = static_cast<int>(yoe + era * 400 + (t.m_iMonth <= 2 ? 1 : 0));
    return t;
}

VnHostCrashTime VnHostCrashUtcNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return VnHostCrashCalendar(now.tv_sec);
}

uint64_t VnHostCrashMillisecondsSinceInstall()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t iMs = (now.tv_sec - g_installTime.tv_sec) * 1000 + (now.tv_nsec - g_installTime.tv_nsec) / 1000000;
    return iMs > 0 ? static_cast<uint64_t>(iMs) : 0;
}

std::string VnHostGetMachineName()
{
    char ac[256] = {};
    if (gethostname(ac, sizeof ac - 1) != 0) return std::string();
    return ac;
}

std::string VnHostGetCurrentFolder()
{
    char ac[4096];
    if (!getcwd(ac, sizeof ac)) return std::string();
    std::string folder = ac;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}
