// Reading the head of an HTTP reply (status line and header lines) from a
// VnSocketConnection, with bounds on every line and on the head as a whole, so
// that a broken or hostile server gives a logged failure instead of a hang or
// an unbounded read.
#pragma once

#include <cstdint>

class VnSocketConnection;

struct VnHttpReplyHead
{
    static constexpr int LINE_SIZE = 1024;       // one line with its terminator
    static constexpr uint32_t MAX_HEADERS = 100; // header lines after the status line

    int m_iStatus = 0;                   // 100-599 once read
    char m_acStatusLine[LINE_SIZE] = {}; // without the line end
    uint32_t m_uHeaderCount = 0;
    int64_t m_iContentLength = -1; // -1 when the reply names none
};

// Reads the status line and the headers up to the empty line. Answers the
// status code, or 0 (logged, with m_iStatus 0) when the reply has no valid
// status line, a line longer than LINE_SIZE - 1, more than MAX_HEADERS
// headers, or ends before its head is complete.
int VnHttpReadReplyHead(VnSocketConnection& rConnection, VnHttpReplyHead& rHead);
