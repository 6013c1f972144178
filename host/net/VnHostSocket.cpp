/*
 * Opens a TCP stream and moves bytes over it with non-blocking calls, and works out an HTTP
 * proxy's host and port from environment text. Each socket operation turns its time-out into one
 * fixed deadline, tries the system call first, and waits in poll only when the call would block.
 * Connect must succeed before SendAll or Receive can do anything, since they share the descriptor
 * it stores. Failures leave a text in the error buffer beside the returned status. The proxy
 * functions are independent of the socket and only fill the caller's structure.
 */
#include "host/net/VnHostSocket.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    // Rounded up, so 0.4 ms left becomes 1. Rounding down would give poll a 0 and report a
    // time-out before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll takes a negative time-out as waiting without limit.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the events on the descriptor until the deadline; answers the
// poll result (0 on time-out), retrying when a signal interrupts the wait.
int WaitFor(int iFd, short sEvents, Clock::time_point deadline)
{
    for (;;) {
        pollfd fd = {iFd, sEvents, 0};
        // The remaining time is computed anew each round, so repeated signals cannot stretch the
        // wait.
        const int iResult = poll(&fd, 1, MillisecondsLeft(deadline));
        if (iResult < 0 && errno == EINTR) {
            continue;
        }
        // A positive result can also mean an error or hang-up on the descriptor; callers learn
        // which from their next system call or SO_ERROR.
        return iResult;
    }
}

Clock::time_point DeadlineAfter(int iTimeoutMs)
{
    // Zero or a negative time-out gives a deadline that is already due: poll then checks the state
    // once without waiting.
    return Clock::now() + std::chrono::milliseconds(iTimeoutMs > 0 ? iTimeoutMs : 0);
}

} // namespace

void VnHostSocket::SetError(const char* pcText) { std::snprintf(m_acError, sizeof(m_acError), "%s", pcText); }

void VnHostSocket::Close()
{
    if (m_iFd >= 0) {
        ::close(m_iFd);
        // Marks the object as closed, so a repeated Close, as from Connect and then the
        // destructor, does not close a reused descriptor number.
        m_iFd = -1;
    }
}

VnHostSocket::Status VnHostSocket::Connect(const char* pcHost, const char* pcPort, int iTimeoutMs)
{
    Close();
    SetError("");
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* pList = nullptr;
    const int iResolve = getaddrinfo(pcHost, pcPort, &hints, &pList);
    if (iResolve != 0) {
        SetError(gai_strerror(iResolve));
        return VN_NET_UNRESOLVED;
    }

    // Taken after name resolution and shared by all addresses, so a slow first address leaves less
    // time for the next.
    const Clock::time_point deadline = DeadlineAfter(iTimeoutMs);
    Status eStatus = VN_NET_FAILED;
    // Each address that fails replaces this text, so the caller sees the reason of the last one
    // tried.
    SetError("no address accepted the connection");
    for (addrinfo* p = pList; p; p = p->ai_next) {
        // Non-blocking for the connect only, so that the attempt can be bounded.
        const int iFd = ::socket(p->ai_family, p->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, p->ai_protocol);
        if (iFd < 0) {
            SetError(std::strerror(errno));
            continue;
        }
        int iError = 0;
        if (::connect(iFd, p->ai_addr, p->ai_addrlen) != 0) {
            iError = errno;
            if (iError == EINPROGRESS) {
                const int iReady = WaitFor(iFd, POLLOUT, deadline);
                if (iReady == 0) {
                    ::close(iFd);
                    SetError("connection timed out");
                    eStatus = VN_NET_TIMED_OUT;
                    break; // the time-out covers every address
                }
                // Writable means only that the attempt has ended. SO_ERROR replaces EINPROGRESS in
                // iError with 0 on success or with the reason for the failure.
                socklen_t len = sizeof(iError);
                if (iReady < 0) {
                    iError = errno;
                } else if (getsockopt(iFd, SOL_SOCKET, SO_ERROR, &iError, &len) != 0) {
                    iError = errno;
                }
            }
        }
        if (iError != 0) {
            SetError(std::strerror(iError));
            ::close(iFd);
            continue;
        }
        // The object takes ownership only here; until then each failing path closes iFd itself.
        // The descriptor stays non-blocking, which SendAll and Receive need to keep their
        // deadlines.
        m_iFd = iFd;
        eStatus = VN_NET_OK;
        SetError("");
        break;
    }
    freeaddrinfo(pList);
    return eStatus;
}

VnHostSocket::Status VnHostSocket::SendAll(const void* pData, size_t uSize, int iTimeoutMs)
{
    if (m_iFd < 0) {
        SetError("not connected");
        return VN_NET_FAILED;
    }
    // One deadline for the whole buffer: progress does not renew it. After a failure part of the
    // data may already be sent, and the count is not reported.
    const Clock::time_point deadline = DeadlineAfter(iTimeoutMs);
    const char* pcNext = static_cast<const char*>(pData);
    while (uSize > 0) {
        // MSG_NOSIGNAL: a peer that has gone must give an error, not SIGPIPE.
        const ssize_t iSent = ::send(m_iFd, pcNext, uSize, MSG_NOSIGNAL);
        if (iSent > 0) {
            // A send may take only part: of 10000 bytes, 6000 taken leaves 4000 for the next
            // round.
            pcNext += iSent;
            uSize -= static_cast<size_t>(iSent);
            continue;
        }
        if (iSent < 0 && errno == EINTR) {
            continue;
        }
        if (iSent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int iReady = WaitFor(m_iFd, POLLOUT, deadline);
            if (iReady == 0) {
                SetError("send timed out");
                return VN_NET_TIMED_OUT;
            }
            if (iReady > 0) {
                continue;
            }
        }
        // Also reached when poll itself failed; errno then holds poll's error.
        SetError(iSent == 0 ? "connection closed" : std::strerror(errno));
        return VN_NET_FAILED;
    }
    return VN_NET_OK;
}

VnHostSocket::Status VnHostSocket::Receive(void* pBuffer, size_t uMax, size_t& ruReceived, int iTimeoutMs)
{
    ruReceived = 0;
    if (m_iFd < 0) {
        SetError("not connected");
        return VN_NET_FAILED;
    }
    const Clock::time_point deadline = DeadlineAfter(iTimeoutMs);
    for (;;) {
        // Read before any waiting, so data that has already arrived is returned even with a zero
        // time-out.
        const ssize_t iGot = ::recv(m_iFd, pBuffer, uMax, 0);
        if (iGot > 0) {
            ruReceived = static_cast<size_t>(iGot);
            return VN_NET_OK;
        }
        if (iGot == 0) {
            // Zero bytes means the end of the stream, unless the caller asked for none.
            return uMax == 0 ? VN_NET_OK : VN_NET_CLOSED;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const int iReady = WaitFor(m_iFd, POLLIN, deadline);
            if (iReady == 0) {
                SetError("receive timed out");
                return VN_NET_TIMED_OUT;
            }
            if (iReady > 0) {
                continue;
            }
        }
        SetError(std::strerror(errno));
        return VN_NET_FAILED;
    }
}

bool VnHostParseProxy(const char* pcText, VnHostProxy& rProxy)
{
    // Cleared first and filled only after every check, so a rejected text leaves both fields
    // empty.
    rProxy = VnHostProxy();
    if (!pcText || !*pcText) {
        return false;
    }
    const char* pcStart = pcText;
    if (const char* pcScheme = std::strstr(pcText, "://")) {
        // We speak plain HTTP to the proxy: any other kind is not ours to use.
        if (pcScheme - pcText != 4 || strncasecmp(pcText, "http", 4) != 0) {
            return false;
        }
        pcStart = pcScheme + 3;
    }
    const char* pcEnd = pcStart + std::strcspn(pcStart, "/?#");
    // Credentials before '@' are dropped: they are never stored or sent.
    for (const char* p = pcEnd; p > pcStart; --p) {
        // Searched from the end, so a password containing '@' is skipped whole. This must precede
        // the colon search, or the colon in "user:pw@host:80" would be taken for the port's.
        if (p[-1] == '@') {
            pcStart = p;
            break;
        }
    }
    const char* pcColon = nullptr;
    for (const char* p = pcStart; p < pcEnd; ++p) {
        if (*p == ':') {
            pcColon = p;
            break;
        }
    }
    if (!pcColon) {
        return false;
    }
    const size_t uHost = static_cast<size_t>(pcColon - pcStart);
    const size_t uPort = static_cast<size_t>(pcEnd - pcColon - 1);
    // For "proxy:3128" the lengths are 5 and 4. Each must stay below its array's size, because the
    // copies below add no terminator and rely on the zeros already there.
    if (uHost == 0 || uHost >= sizeof(rProxy.m_acHost) || uPort == 0 || uPort >= sizeof(rProxy.m_acPort)) {
        return false;
    }
    for (const char* p = pcStart; p < pcColon; ++p) {
        if (static_cast<unsigned char>(*p) <= ' ') {
            return false;
        }
    }
    for (const char* p = pcColon + 1; p < pcEnd; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    std::memcpy(rProxy.m_acHost, pcStart, uHost);
    std::memcpy(rProxy.m_acPort, pcColon + 1, uPort);
    return true;
}

bool VnHostReadProxy(VnHostProxy& rProxy)
{
    for (const char* pcName : {"http_proxy", "HTTP_PROXY"}) {
        const char* pcValue = std::getenv(pcName);
        if (pcValue && *pcValue) {
            // The first non-empty variable decides: if its text is rejected, the other one is not
            // tried.
            return VnHostParseProxy(pcValue, rProxy);
        }
    }
    rProxy = VnHostProxy();
    return false;
}
