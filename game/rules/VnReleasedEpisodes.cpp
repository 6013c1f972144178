/*
 * Asks a web host for a small text file and turns the first line of its body into a count. The
 * fetch sends one GET, checks the status line, skips the other header lines and hands the next
 * line to the parser. Every failure along the way ends in -1.
 */
#include "game/rules/VnReleasedEpisodes.h"

#include <cstdio>
#include <cstring>

#include "platform/http/VnHttp.h"

int VnParseReleasedEpisodeCount(const char* pcText, size_t uiLength)
{
    if (!pcText || uiLength == 0) return -1;
    char acBuffer[1024];
    // The text need not end in a null, so it is copied and terminated before sscanf reads it.
    const size_t uiUsed = uiLength < 1023 ? uiLength : 1023;
    std::memcpy(acBuffer, pcText, uiUsed);
    acBuffer[uiUsed] = '\0';
    int iCount = 0;
    if (std::sscanf(acBuffer, "%d", &iCount) != 1) iCount = 0;
    // "3 episodes" gives 3, while "0", "-2" and plain words all give -1.
    return iCount >= 1 ? iCount : -1;
}

int VnFetchReleasedEpisodeCount(const std::string& host)
{
    if (host.empty()) return -1;
    VnSocketConnection connection;
    // A silent server must not hold the start-up for long.
    connection.SetTimeouts(3000, 3000);
    if (!connection.StartSockets() || !connection.Connect(host.c_str(), "80")) return -1;
    char acRequest[512];
    std::snprintf(acRequest, sizeof(acRequest),
                  "GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: Corvane\r\nConnection: close\r\n\r\n",
                  VN_RELEASED_EPISODES_PATH, host.c_str());
    if (!connection.Send(acRequest)) {
        connection.Close();
        return -1;
    }
    char acLine[1024];
    bool bOk = false;
    int iLine = 0;
    // The header: the status line must say 200; a blank line ends it.
    while (connection.ReadLine(acLine, sizeof(acLine)) > 0) {
        // Only the first line decides, so a later header line containing " 200" cannot turn a
        // failure into success.
        if (iLine++ == 0) bOk = std::strncmp(acLine, "HTTP/1.", 7) == 0 && std::strstr(acLine, " 200") != nullptr;
        if (acLine[0] == '\r' || acLine[0] == '\n') break;
    }
    int iCount = -1;
    if (bOk) {
        const int iRead = connection.ReadLine(acLine, sizeof(acLine));
        if (iRead > 0) iCount = VnParseReleasedEpisodeCount(acLine, std::strlen(acLine));
    }
    connection.Close();
    return iCount;
}
