#pragma once
// The host layer's TCP client socket: one stream connection to a host and
// port, every blocking step bounded by a time-out so that a silent or slow
// peer can never hang the caller. The descriptor belongs to the object and is
// closed on every failure path and in the destructor.

#include <cstddef>

class VnHostSocket
{
public:
    enum Status
    {
        VN_NET_OK = 0,
        VN_NET_CLOSED = 1,     // the peer closed the connection (receive only)
        VN_NET_TIMED_OUT = 2,  // the time-out passed before the step finished
        VN_NET_UNRESOLVED = 3, // the host name gave no address
        VN_NET_FAILED = 4,     // refused, reset, or any other system error
    };

    VnHostSocket() = default;
    ~VnHostSocket() { Close(); }
    VnHostSocket(const VnHostSocket&) = delete;
    VnHostSocket& operator=(const VnHostSocket&) = delete;

    // Resolves the host (any address family, stream sockets, TCP) and connects
    // to the first address that answers. The time-out bounds the connection
    // attempts as a whole; name resolution uses the system's own limits.
    // An open connection is closed first.
    Status Connect(const char* pcHost, const char* pcPort, int iTimeoutMs);

    // Sends every byte, or fails when the peer stops taking data for the time-out.
    Status SendAll(const void* pData, size_t uSize, int iTimeoutMs);

    // Receives what has arrived, at most uMax bytes, waiting up to the time-out
    // for the first byte. VN_NET_CLOSED: the peer has closed and nothing is left.
    Status Receive(void* pBuffer, size_t uMax, size_t& ruReceived, int iTimeoutMs);

    void Close();
    bool IsOpen() const { return m_iFd >= 0; }

    // The system's text for the last failure ("" after success).
    const char* GetError() const { return m_acError; }

private:
    void SetError(const char* pcText);

    int m_iFd = -1;
    char m_acError[128] = {};
};

// The user's HTTP proxy, read from the environment (http_proxy, then
// HTTP_PROXY); nothing is written. Only plain "http://" proxies given with a
// port are used; user names and passwords in the setting are not kept.
struct VnHostProxy
{
    char m_acHost[64] = {}; // up to 63 characters
    char m_acPort[6] = {};  // up to 5 digits
};

// Fills rProxy and answers true when the environment names a usable proxy.
bool VnHostReadProxy(VnHostProxy& rProxy);
// The same for one setting text ("http://host:port/", "host:port", "http://user:pw@host:port").
bool VnHostParseProxy(const char* pcText, VnHostProxy& rProxy);
