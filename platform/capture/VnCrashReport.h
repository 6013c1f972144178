#pragma once
// Crash reports: when a fatal signal reaches the program, a plain-text bug
// report (who, where and when, the files the file manager holds, the signal,
// the registers and the stack with symbols, and source files and lines where
// the program's debug information has them) is written to a new numbered file
// in the folder that was current at installation. Everything the report needs
// is gathered at installation; at crash time nothing is allocated.
#include <cstddef>
#include <cstdint>

#include "host/os/VnHostCrash.h"

// Report modes: 2 ends the process with exit code 255 after the report; -1
// returns to the program when the signal was sent to it (a fault ends it); any
// other mode lets the signal's default action end the process.
constexpr int VN_CRASH_MODE_END = 2;
constexpr int VN_CRASH_MODE_CONTINUE = -1;

// Installs the handler (start-up installs it first thing, with mode 2).
// pcApplication is the application's title written into each report; each
// report is also copied into pcCopyFolder when it is given and not empty (the
// application's bug-report copy folder).
int VnInstallCrashHandler(int iMode, const char* pcApplication = nullptr, const char* pcCopyFolder = nullptr);
// Takes the handler away again and gives back what installing it took (the
// shut-down does this; a program started again installs it again).
void VnRemoveCrashHandler();

// The report's parts, usable inside the signal handler:
// The exception text for the kind of fault ("Unknown excecption. " for others).
const char* VnCrashExceptionText(VnHostCrashKind eKind);
// "Session length: …" with hours, minutes and seconds with milliseconds.
void VnCrashWriteSessionLength(VnHostCrashWriter& writer, uint64_t uiMilliseconds);
// The whole report for the context at the given time and running time.
void VnCrashWriteReport(VnHostCrashWriter& writer, const VnHostCrashContext& context, const VnHostCrashTime& now,
                        uint64_t uiRunMilliseconds);
// The report file's path: the folder, the bug reference (the time) and the
// counter, e.g. "/folder/ZuRivuza[13 05 09  02 01 2026] 0.txt"; false when
// it does not fit.
bool VnCrashMakeReportPath(char* pcOut, size_t uiSize, const char* pcFolder, const VnHostCrashTime& now,
                           uint32_t uiCounter);
// The filter itself (what the host handler calls): writes the next report.
void VnCrashFilter(const VnHostCrashContext& context, void* pUser);
// The report's first step: a full-screen program is asked to go windowed.
void VnCrashLeaveFullScreen();
// Reports written in this run (the next report's number).
uint32_t VnCrashReportCount();
