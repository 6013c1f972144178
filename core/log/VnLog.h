// The engine's diagnostic log: refused input, bounded waits that ran out and
// similar problems are reported here. Lines go to the host log's one sink
// (host/os/VnHostLog.h), which device and window messages share: standard
// error unless a sink is installed (tests install one to read what was reported).
#pragma once

#include <cstdarg>

#include "core/VnBase.h"

void VnLog(const char* pcFormat, ...) VN_PRINTF_FORMAT(1, 2);
void VnLogV(const char* pcFormat, va_list args);

// Says a refusal once per key: input refused every frame would otherwise fill
// the log. The owner keeps one of these beside what it refuses (a window, a
// material, a manager); a key is a bit, one per kind of refusal (1 when there
// is only one kind). Reset lets the kinds be said again (a window does so every frame).
class VnLogOnce
{
public:
    // Logs the line unless uiKey was said since the last Reset; true when it logged.
    bool Log(uint32_t uiKey, const char* pcFormat, ...) VN_PRINTF_FORMAT(3, 4);
    bool WasSaid(uint32_t uiKey) const { return (m_uiSaid & uiKey) != 0; }
    void Reset() { m_uiSaid = 0; }

private:
    uint32_t m_uiSaid = 0;
};
