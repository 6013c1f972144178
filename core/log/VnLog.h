// The engine's diagnostic log: refused input, bounded waits that ran out and
// similar problems are reported here. Output goes to standard error unless a
// sink is installed (tests install one to read what was reported).
#pragma once

#include <cstdarg>

#include "core/VnBase.h"

using VnLogSink = void (*)(const char* pcLine, void* pUser);

void VnLog(const char* pcFormat, ...) VN_PRINTF_FORMAT(1, 2);
void VnLogV(const char* pcFormat, va_list args);

// Installs a sink for log lines; null restores standard error. Returns the previous sink.
VnLogSink VnSetLogSink(VnLogSink pfnSink, void* pUser);
