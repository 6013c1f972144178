/*
 * Reads and checks the head of an HTTP reply, one ReadLine call at a time, and stops after the
 * empty line, so that the body is left in the connection. Each failure goes through Refuse, which
 * logs the reason and zeroes the status but does not close the connection.
 */
#include "platform/http/VnHttpReply.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/log/VnLog.h"
#include "platform/http/VnHttp.h"

namespace
{

// Removes the line end ("\r\n" or "\n"); answers false when there was none,
// that is when the connection ended in the middle of the line.
bool StripLineEnd(char* pcLine)
{
    size_t uLength = std::strlen(pcLine);
    // A zero byte inside the line stops strlen early, so such a line also counts as having no end.
    if (uLength == 0 || pcLine[uLength - 1] != '\n') {
        return false;
    }
    pcLine[--uLength] = '\0';
    if (uLength > 0 && pcLine[uLength - 1] == '\r') {
        pcLine[--uLength] = '\0';
    }
    return true;
}

// "HTTP/1.x DDD reason": answers DDD, or 0 when the line is not a status line.
int ParseStatusLine(const char* pcLine)
{
    // The tests run left to right and stop at the terminator of a short line, so nothing is read
    // past it.
    if (std::strncmp(pcLine, "HTTP/1.", 7) != 0 || pcLine[7] < '0' || pcLine[7] > '9' || pcLine[8] != ' ') {
        return 0;
    }
    const char* pcCode = pcLine + 9;
    for (int i = 0; i < 3; ++i) {
        if (pcCode[i] < '0' || pcCode[i] > '9') {
            return 0;
        }
    }
    // Refuses a fourth digit, but lets a line without a reason text pass, such as "HTTP/1.1 200".
    if (pcCode[3] != '\0' && pcCode[3] != ' ') {
        return 0;
    }
    const int iStatus = (pcCode[0] - '0') * 100 + (pcCode[1] - '0') * 10 + (pcCode[2] - '0');
    return iStatus >= 100 && iStatus <= 599 ? iStatus : 0;
}

int Refuse(VnSocketConnection& rConnection, VnHttpReplyHead& rHead, const char* pcWhy)
{
    VnLog("http: reply from %s:%s refused: %s", rConnection.GetHost(), rConnection.GetPort(), pcWhy);
    rHead.m_iStatus = 0;
    return 0;
}

} // namespace

int VnHttpReadReplyHead(VnSocketConnection& rConnection, VnHttpReplyHead& rHead)
{
    rHead = VnHttpReplyHead();
    char acLine[VnHttpReplyHead::LINE_SIZE];
    // ReadLine answers 0 both for an overlong line and for no data; only the first leaves text in
    // the buffer.
    if (!rConnection.ReadLine(rHead.m_acStatusLine, sizeof(rHead.m_acStatusLine))) {
        return Refuse(rConnection, rHead,
                      rHead.m_acStatusLine[0] ? "status line longer than the line buffer" : "no status line");
    }
    if (!StripLineEnd(rHead.m_acStatusLine)) {
        return Refuse(rConnection, rHead, "connection ended inside the status line");
    }
    const int iStatus = ParseStatusLine(rHead.m_acStatusLine);
    if (iStatus == 0) {
        return Refuse(rConnection, rHead, "not an HTTP status line");
    }
    for (;;) {
        if (!rConnection.ReadLine(acLine, sizeof(acLine))) {
            return Refuse(rConnection, rHead,
                          acLine[0] ? "header line longer than the line buffer" : "reply ended inside its headers");
        }
        if (!StripLineEnd(acLine)) {
            return Refuse(rConnection, rHead, "connection ended inside a header line");
        }
        if (acLine[0] == '\0') {
            break;
        }
        // Counted before the test: header 100 passes and header 101 is refused.
        if (++rHead.m_uHeaderCount > VnHttpReplyHead::MAX_HEADERS) {
            return Refuse(rConnection, rHead, "too many header lines");
        }
        if (strncasecmp(acLine, "Content-Length:", 15) == 0) {
            long long iLength = -1;
            char cAfter = 0;
            // The trailing %c catches leftovers: " 12" converts one item and passes, "12x"
            // converts two and an empty value none, so both are refused.
            if (std::sscanf(acLine + 15, " %lld %c", &iLength, &cAfter) != 1 || iLength < 0) {
                return Refuse(rConnection, rHead, "bad Content-Length");
            }
            rHead.m_iContentLength = iLength;
        }
    }
    // Set last, so that a status other than 0 means the whole head was read.
    rHead.m_iStatus = iStatus;
    return iStatus;
}
