// VnSocketConnection: a small blocking client for plain HTTP over TCP. It
// connects (through the user's HTTP proxy when one is configured and the port
// is the web port "80"), sends a request text and reads the answer line by
// line. Every wait is bounded by a time-out, so a silent server costs the
// caller at most that long; failures answer 0, keep a last-error text and are
// logged, and the game goes on.
#pragma once

#include <cstdint>

#include "host/net/VnHostSocket.h"

class VnSocketConnection
{
public:
    static constexpr int DEFAULT_CONNECT_TIMEOUT_MS = 10000;
    static constexpr int DEFAULT_RECEIVE_TIMEOUT_MS = 10000;
    static constexpr uint32_t HOST_SIZE = 64; // up to 63 characters and the terminator
    static constexpr uint32_t PORT_SIZE = 6;  // up to 5 characters and the terminator
    static constexpr uint32_t ERROR_SIZE = 64;

    VnSocketConnection();
    ~VnSocketConnection();
    VnSocketConnection(const VnSocketConnection&) = delete;
    VnSocketConnection& operator=(const VnSocketConnection&) = delete;

    // Starts the socket library once per process (nothing to start on this
    // platform beyond the flag); answers 1.
    int StartSockets();

    // Answers 1 when connected. A connection already open is closed first.
    int Connect(const char* pcHost, const char* pcPort);
    // Answers 1 when the whole text was sent.
    int Send(const char* pcRequest);
    // Reads up to and including the next line feed. Answers 1 when a line or
    // part of one (the peer closed mid-line) was read; 0 with a full,
    // terminated buffer when the line is longer than the buffer (the rest
    // comes with the next call); 0 with an empty buffer when nothing came.
    int ReadLine(char* pcBuffer, int iSize);
    // Closes the connection; answers 1 when one was up.
    int Close();

    // Bounds of the connect step and of each send and line read, in milliseconds.
    void SetTimeouts(int iConnectMs, int iReceiveMs);

    bool IsConnected() const { return m_bConnected; }
    bool UsesProxy() const;
    const char* GetLastError() const { return m_acLastError; }
    const char* GetHost() const { return m_acHost; }
    const char* GetPort() const { return m_acPort; }
    const char* GetProxyHost() const { return m_acProxyHost; }
    const char* GetProxyPort() const { return m_acProxyPort; }

private:
    void Fail(const char* pcFormat, const char* pcDetail);
    void Drop(const char* pcError, const char* pcDetail);

    VnHostSocket m_Socket;
    bool m_bConnected = false;
    char m_acHost[HOST_SIZE] = {};
    char m_acPort[PORT_SIZE] = {};
    char m_acProxyHost[HOST_SIZE] = {};
    char m_acProxyPort[PORT_SIZE] = {};
    char m_acLastError[ERROR_SIZE] = {};
    int m_iConnectTimeoutMs = DEFAULT_CONNECT_TIMEOUT_MS;
    int m_iReceiveTimeoutMs = DEFAULT_RECEIVE_TIMEOUT_MS;

    // Bytes received but not yet handed out by ReadLine.
    char m_acReceived[4096] = {};
    uint32_t m_uReceivedPos = 0;
    uint32_t m_uReceivedEnd = 0;
};
