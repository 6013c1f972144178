#include "core/log/VnLog.h"

#include <cstdlib>

#include "host/os/VnHostLog.h"

void VnLogV(const char* pcFormat, va_list args) { VnHostLogV(VN_HOST_LOG_WARNING, pcFormat, args); }

void VnLog(const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    VnLogV(pcFormat, args);
    va_end(args);
}

void VnAssertFailed(const char* pcExpr, const char* pcFile, int iLine)
{
    VnHostLogF(VN_HOST_LOG_ERROR, "%s(%d): assertion failed: %s", pcFile, iLine, pcExpr);
    std::abort();
}
