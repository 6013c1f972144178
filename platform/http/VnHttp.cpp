/*
 * Carries plain HTTP text over a blocking socket. Connect picks the peer, either the host itself
 * or the configured proxy, and stores the names that Send later needs to rewrite the request line
 * for that proxy. ReadLine hands out the answer from a receive buffer that it refills from the
 * socket. Send and ReadLine work only while the connected flag is up; Drop and Close lower it,
 * shut the socket and empty the buffer together, so leftover bytes do not leak into the next
 * connection.
 */
#include "platform/http/VnHttp.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/VnLog.h"

namespace
{

bool g_bSocketsStarted = false;

// Host and port texts go into request lines and name resolution: refuse
// anything that does not fit or that could end or split a line.
bool IsPlainText(const char* pcText, size_t uSize)
{
    const size_t uLength = std::strlen(pcText);
    // The terminator needs room too: with a PORT_SIZE of 6, "65535" fits and a text of six
    // characters is refused.
    if (uLength == 0 || uLength >= uSize) {
        return false;
    }
    for (size_t i = 0; i < uLength; ++i) {
        // Unsigned, so that bytes from 0x80 up cannot turn negative where char is signed and be
        // taken for control characters.
        const unsigned char c = static_cast<unsigned char>(pcText[i]);
        // A space, CR or LF would split the request line, and a slash would end the host part of
        // the absolute URI that Send builds.
        if (c <= ' ' || c == 0x7F || c == '/') {
            return false;
        }
    }
    return true;
}

} // namespace

VnSocketConnection::VnSocketConnection()
{
    std::snprintf(m_acLastError, sizeof(m_acLastError), "No error");
    StartSockets();
}

VnSocketConnection::~VnSocketConnection() = default;

int VnSocketConnection::StartSockets()
{
    g_bSocketsStarted = true;
    return 1;
}

void VnSocketConnection::SetTimeouts(int iConnectMs, int iReceiveMs)
{
    m_iConnectTimeoutMs = iConnectMs;
    m_iReceiveTimeoutMs = iReceiveMs;
}

// Worked out from the stored names at each call, so Connect must fill m_acProxyHost and m_acPort
// before asking; Send then gets the same answer for that connection.
bool VnSocketConnection::UsesProxy() const
{
    // The whole port is compared: "8080" is not the web port.
    return m_acProxyHost[0] != '\0' && std::strcmp(m_acPort, "80") == 0;
}

// pcFormat is used as a printf format with pcDetail as its one argument, so it may hold at most
// one %s.
void VnSocketConnection::Fail(const char* pcFormat, const char* pcDetail)
{
    std::snprintf(m_acLastError, sizeof(m_acLastError), pcFormat, pcDetail);
    VnLog("http: %s:%s: %s (%s)", m_acHost, m_acPort, pcDetail, m_acLastError);
}

void VnSocketConnection::Drop(const char* pcError, const char* pcDetail)
{
    m_bConnected = false;
    m_Socket.Close();
    m_uReceivedPos = m_uReceivedEnd = 0;
    std::snprintf(m_acLastError, sizeof(m_acLastError), "%s", pcError);
    VnLog("http: %s:%s: connection dropped: %s", m_acHost, m_acPort, pcDetail);
}

int VnSocketConnection::Connect(const char* pcHost, const char* pcPort)
{
    if (!g_bSocketsStarted) {
        return 0;
    }
    Close();
    // Emptied before the checks, so that a refused call does not leave the former peer's names
    // behind.
    m_acHost[0] = m_acPort[0] = '\0';

    VnHostProxy proxy;
    VnHostReadProxy(proxy);
    std::memcpy(m_acProxyHost, proxy.m_acHost, sizeof(m_acProxyHost));
    std::memcpy(m_acProxyPort, proxy.m_acPort, sizeof(m_acProxyPort));

    // Cutting a long host name short would connect somewhere else: refuse it.
    if (!pcHost || !pcPort || !IsPlainText(pcHost, sizeof(m_acHost)) || !IsPlainText(pcPort, sizeof(m_acPort))) {
        std::snprintf(m_acLastError, sizeof(m_acLastError), "Bad host or port");
        VnLog("http: refused to connect: host or port empty, too long or not plain text");
        return 0;
    }
    std::snprintf(m_acHost, sizeof(m_acHost), "%s", pcHost);
    std::snprintf(m_acPort, sizeof(m_acPort), "%s", pcPort);

    const bool bProxy = UsesProxy();
    // Only the TCP peer changes: for host "shop", port "80" and a proxy "cache", port "3128", the
    // socket goes to cache:3128 while m_acHost keeps "shop" for Send.
    const char* pcToHost = bProxy ? m_acProxyHost : m_acHost;
    const char* pcToPort = bProxy ? m_acProxyPort : m_acPort;
    switch (m_Socket.Connect(pcToHost, pcToPort, m_iConnectTimeoutMs)) {
    case VnHostSocket::VN_NET_OK:
        m_bConnected = true;
        m_uReceivedPos = m_uReceivedEnd = 0;
        return 1;
    case VnHostSocket::VN_NET_UNRESOLVED:
        Fail("getaddrinfo: %s\n", m_Socket.GetError());
        return 0;
    case VnHostSocket::VN_NET_TIMED_OUT:
        Fail("Connect timed out", m_Socket.GetError());
        return 0;
    default:
        Fail("Connect failed: %s", m_Socket.GetError());
        return 0;
    }
}

int VnSocketConnection::Send(const char* pcRequest)
{
    if (!m_bConnected || !pcRequest) {
        return 0;
    }
    std::string sRewritten;
    const char* pcText = pcRequest;
    if (UsesProxy()) {
        // A proxy needs the absolute URI in the request line, whatever the method.
        const char* pcSpace = std::strchr(pcRequest, ' ');
        if (pcSpace && pcSpace != pcRequest && pcSpace[1] == '/') {
            // A colon in the host marks an IPv6 literal, which needs brackets in a URI to keep it
            // apart from a port.
            const bool bLiteral6 = std::strchr(m_acHost, ':') != nullptr;
            sRewritten.assign(pcRequest, static_cast<size_t>(pcSpace - pcRequest + 1));
            sRewritten += "http://";
            sRewritten += bLiteral6 ? "[" : "";
            sRewritten += m_acHost;
            sRewritten += bLiteral6 ? "]" : "";
            sRewritten += pcSpace + 1;
            pcText = sRewritten.c_str();
        }
    }
    const VnHostSocket::Status eStatus = m_Socket.SendAll(pcText, std::strlen(pcText), m_iReceiveTimeoutMs);
    if (eStatus != VnHostSocket::VN_NET_OK) {
        Drop("Socket closed by host", m_Socket.GetError());
        return 0;
    }
    return 1;
}

int VnSocketConnection::ReadLine(char* pcBuffer, int iSize)
{
    if (!pcBuffer || iSize <= 0) {
        return 0;
    }
    pcBuffer[0] = '\0';
    if (!m_bConnected) {
        return 0;
    }
    // One bound for the whole line, so that a server dripping a byte at a
    // time cannot stretch the wait without end.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_iReceiveTimeoutMs);
    int iCount = 0;
    for (;;) {
        // Tested before a byte is taken, so nothing is lost: with iSize 4, "abc" fills the buffer,
        // the answer is 0 and the fourth character waits for the next call.
        if (iCount >= iSize - 1) {
            pcBuffer[iSize - 1] = '\0';
            return 0;
        }
        if (m_uReceivedPos == m_uReceivedEnd) {
            // Rounded up, so that a last fraction of a millisecond still counts as 1 and does not
            // end the wait early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            size_t uGot = 0;
            const VnHostSocket::Status eStatus =
                m_Socket.Receive(m_acReceived, sizeof(m_acReceived), uGot, left > 0 ? static_cast<int>(left) : 0);
            // An orderly close is no error: nothing is logged, and a line cut short by it is still
            // handed over.
            if (eStatus == VnHostSocket::VN_NET_CLOSED) {
                break;
            }
            if (eStatus == VnHostSocket::VN_NET_TIMED_OUT) {
                // Bytes gathered before a drop are still answered with 1, so the caller must look
                // for the line feed to know that the line is whole.
                Drop("Socket timed out", "no answer within the receive time-out");
                break;
            }
            if (eStatus != VnHostSocket::VN_NET_OK) {
                Drop("Socket closed by host", m_Socket.GetError());
                break;
            }
            m_uReceivedPos = 0;
            m_uReceivedEnd = static_cast<uint32_t>(uGot);
        }
        const char c = m_acReceived[m_uReceivedPos++];
        pcBuffer[iCount++] = c;
        if (c == '\n') {
            break;
        }
    }
    pcBuffer[iCount] = '\0';
    return iCount > 0 ? 1 : 0;
}

int VnSocketConnection::Close()
{
    const bool bWasUp = m_bConnected && m_Socket.IsOpen();
    // The descriptor goes whatever the flag says, and the flag goes with it,
    // so that nothing is ever sent on a closed (and perhaps reused) descriptor.
    m_Socket.Close();
    m_bConnected = false;
    m_uReceivedPos = m_uReceivedEnd = 0;
    return bWasUp ? 1 : 0;
}
