// The one path of the program's messages. Host libraries report refused calls
// and failures here, and the engine's log (core/log/VnLog) writes its lines
// here too, so one sink sees everything: standard error by default, a capture
// in tests, whatever the program installs at start-up.
#pragma once

#include <cstdarg>

enum VnHostLogLevel : int
{
    VN_HOST_LOG_INFO = 0,
    VN_HOST_LOG_WARNING = 1,
    VN_HOST_LOG_ERROR = 2,
};

using VnHostLogSinkFunction = void (*)(VnHostLogLevel eLevel, const char* pcText, void* pUser);

// A sink and the pointer it is called with; a null function means standard error.
struct VnHostLogSink
{
    VnHostLogSinkFunction m_pfnSink = nullptr;
    void* m_pUser = nullptr;
};

// Sends one message (without its line end) to the sink.
void VnHostLog(VnHostLogLevel eLevel, const char* pcText);
void VnHostLogF(VnHostLogLevel eLevel, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));
void VnHostLogV(VnHostLogLevel eLevel, const char* pcFormat, va_list args);

// Reports the text as an error to the sink and, since the process is ending
// and a test's capture would swallow it, to standard error too; then aborts.
[[noreturn]] void VnHostLogFatal(const char* pcText);

// Installs a sink and returns the previous one, which the caller reinstalls
// when it is done (so that installations nest).
VnHostLogSink VnHostSetLogSink(VnHostLogSink sink);
