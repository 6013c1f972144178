#include "core/log/VnLog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace
{
std::mutex g_logMutex;
VnLogSink g_pfnSink = nullptr;
void* g_pSinkUser = nullptr;
} // namespace

void VnLogV(const char* pcFormat, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int iLen = std::vsnprintf(nullptr, 0, pcFormat, copy);
    va_end(copy);
    if (iLen < 0) return;
    std::string line(static_cast<size_t>(iLen), '\0');
    std::vsnprintf(line.data(), line.size() + 1, pcFormat, args);

    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_pfnSink) {
        g_pfnSink(line.c_str(), g_pSinkUser);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void VnLog(const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    VnLogV(pcFormat, args);
    va_end(args);
}

VnLogSink VnSetLogSink(VnLogSink pfnSink, void* pUser)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    VnLogSink pfnOld = g_pfnSink;
    g_pfnSink = pfnSink;
    g_pSinkUser = pUser;
    return pfnOld;
}

void VnAssertFailed(const char* pcExpr, const char* pcFile, int iLine)
{
    std::fprintf(stderr, "%s(%d): assertion failed: %s\n", pcFile, iLine, pcExpr);
    std::fflush(stderr);
    std::abort();
}
