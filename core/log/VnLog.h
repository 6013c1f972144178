// The engine's diagnostic log: refused input, bounded waits that ran out and
// similar problems are reported here. Lines go to the host log's one sink
// (host/os/VnHostLog.h), which device and window messages share: standard
// error unless a sink is installed (tests install one to read what was reported).
#pragma once

#include <cstdarg>

#include "core/VnBase.h"

void VnLog(const char* pcFormat, ...) VN_PRINTF_FORMAT(1, 2);
void VnLogV(const char* pcFormat, va_list args);
