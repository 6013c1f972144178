#include "host/os/VnHostLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace
{
// Messages come from any thread; the sink sees them one at a time, and may
// itself report. Made on first use: the allocator may report while the
// program's statics are still being built.
std::recursive_mutex& Mutex()
{
    static std::recursive_mutex s_mutex;
    return s_mutex;
}
constinit VnHostLogSink g_sink;
} // namespace

void VnHostLog(VnHostLogLevel eLevel, const char* pcText)
{
    const char* pc = pcText ? pcText : "";
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (g_sink.m_pfnSink) {
        g_sink.m_pfnSink(eLevel, pc, g_sink.m_pUser);
    } else {
        std::fprintf(stderr, "%s\n", pc);
        std::fflush(stderr);
    }
}

void VnHostLogV(VnHostLogLevel eLevel, const char* pcFormat, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int iLength = std::vsnprintf(nullptr, 0, pcFormat, copy);
    va_end(copy);
    if (iLength < 0) return;
    std::string text(static_cast<size_t>(iLength), '\0');
    std::vsnprintf(text.data(), text.size() + 1, pcFormat, args);
    // Every message is a line of its own: a format that ends its own line
    // would leave an empty one after it.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    VnHostLog(eLevel, text.c_str());
}

void VnHostLogF(VnHostLogLevel eLevel, const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    VnHostLogV(eLevel, pcFormat, args);
    va_end(args);
}

void VnHostLogFatal(const char* pcText)
{
    const char* pc = pcText ? pcText : "";
    {
        std::lock_guard<std::recursive_mutex> lock(Mutex());
        if (g_sink.m_pfnSink) g_sink.m_pfnSink(VN_HOST_LOG_ERROR, pc, g_sink.m_pUser);
        std::fprintf(stderr, "%s\n", pc);
        std::fflush(stderr);
    }
    std::abort();
}

VnHostLogSink VnHostSetLogSink(VnHostLogSink sink)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    const VnHostLogSink previous = g_sink;
    g_sink = sink;
    return previous;
}
