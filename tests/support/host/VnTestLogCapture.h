// Collects what reaches the host log (engine log lines, device and window
// messages) while it lives, then puts the previous sink back, so captures
// nest: an inner capture sees only what was reported during its own life.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/os/VnHostLog.h"

class VnTestLogCapture
{
public:
    VnTestLogCapture();
    ~VnTestLogCapture();
    VnTestLogCapture(const VnTestLogCapture&) = delete;
    VnTestLogCapture& operator=(const VnTestLogCapture&) = delete;

    // The messages so far, in order.
    std::vector<std::string> GetLines() const;
    size_t GetCount() const;
    // Every message followed by a line end.
    std::string GetText() const;
    // Whether any message holds the text.
    bool Contains(const char* pcPart) const;
    // The level of each message, in order.
    std::vector<VnHostLogLevel> GetLevels() const;
    void Clear();

private:
    static void Sink(VnHostLogLevel eLevel, const char* pcText, void* pUser);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<VnHostLogLevel> m_levels;
    VnHostLogSink m_previous;
};
