/*
 * Passes printf-style messages to the host log: VnLog and VnLogOnce::Log package their arguments
 * for VnLogV, which sends them at warning level, while a failed assertion goes to the fatal call
 * instead.
 */
#include "core/log/VnLog.h"

#include <cstdio>

#include "host/os/VnHostLog.h"

void VnLogV(const char* pcFormat, va_list args) { VnHostLogV(VN_HOST_LOG_WARNING, pcFormat, args); }

void VnLog(const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    VnLogV(pcFormat, args);
    va_end(args);
}

bool VnLogOnce::Log(uint32_t uiKey, const char* pcFormat, ...)
{
    // Any shared bit counts as said: after key 1, key 3 is refused too.
    if (m_uiSaid & uiKey) return false;
    m_uiSaid |= uiKey;
    va_list args;
    va_start(args, pcFormat);
    VnLogV(pcFormat, args);
    va_end(args);
    return true;
}

void VnAssertFailed(const char* pcExpr, const char* pcFile, int iLine)
{
    char acText[1024];
    std::snprintf(acText, sizeof(acText), "%s(%d): assertion failed: %s", pcFile, iLine, pcExpr);
    VnHostLogFatal(acText);
}
