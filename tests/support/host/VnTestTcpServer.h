// A TCP server on 127.0.0.1 for the network client's tests and benchmarks: a
// thread accepts connections on an ephemeral port and hands each one to the
// test's handler, one at a time, until the server is destroyed.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class VnTestTcpServer
{
public:
    // One accepted connection, as the handler sees it.
    class Peer
    {
    public:
        Peer(int iFd, const std::atomic<bool>& rbStop) : m_iFd(iFd), m_rbStop(rbStop) {}

        // Reads until the end of the request head ("\r\n\r\n"), the peer's
        // close or the time-out; answers what came.
        std::string ReadHead(int iTimeoutMs = 2000)
        {
            std::string s;
            char ac[512];
            while (s.find("\r\n\r\n") == std::string::npos && Wait(iTimeoutMs)) {
                const ssize_t iGot = ::recv(m_iFd, ac, sizeof(ac), 0);
                if (iGot <= 0) {
                    break;
                }
                s.append(ac, static_cast<size_t>(iGot));
            }
            return s;
        }
        void Send(std::string_view s)
        {
            while (!s.empty()) {
                const ssize_t iSent = ::send(m_iFd, s.data(), s.size(), MSG_NOSIGNAL);
                if (iSent <= 0) {
                    return;
                }
                s.remove_prefix(static_cast<size_t>(iSent));
            }
        }
        // Stays silent until the client closes or the server stops.
        void WaitForClose()
        {
            char ac[256];
            while (!m_rbStop.load()) {
                if (Wait(50) && ::recv(m_iFd, ac, sizeof(ac), 0) <= 0) {
                    return;
                }
            }
        }

    private:
        bool Wait(int iTimeoutMs)
        {
            pollfd fd = {m_iFd, POLLIN, 0};
            return ::poll(&fd, 1, iTimeoutMs) > 0;
        }
        int m_iFd;
        const std::atomic<bool>& m_rbStop;
    };

    using Handler = std::function<void(Peer&)>;

    // bAccept false: nothing is accepted and the queue is as short as it can be,
    // so that further connection attempts go unanswered.
    explicit VnTestTcpServer(Handler handler, bool bAccept = true) : m_Handler(std::move(handler))
    {
        m_iListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int iOn = 1;
        ::setsockopt(m_iListenFd, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof(iOn));
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(m_iListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(m_iListenFd, bAccept ? 64 : 0);
        socklen_t len = sizeof(addr);
        ::getsockname(m_iListenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_sPort = std::to_string(ntohs(addr.sin_port));
        if (bAccept) {
            m_Thread = std::thread([this] { Run(); });
        }
    }
    ~VnTestTcpServer()
    {
        m_bStop = true;
        if (m_Thread.joinable()) {
            m_Thread.join();
        }
        ::close(m_iListenFd);
    }
    VnTestTcpServer(const VnTestTcpServer&) = delete;
    VnTestTcpServer& operator=(const VnTestTcpServer&) = delete;

    const char* Port() const { return m_sPort.c_str(); }
    int Accepted() const { return m_iAccepted.load(); }

private:
    void Run()
    {
        while (!m_bStop.load()) {
            pollfd fd = {m_iListenFd, POLLIN, 0};
            if (::poll(&fd, 1, 20) <= 0) {
                continue;
            }
            const int iFd = ::accept4(m_iListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (iFd < 0) {
                continue;
            }
            ++m_iAccepted;
            Peer peer(iFd, m_bStop);
            m_Handler(peer);
            ::close(iFd);
        }
    }

    Handler m_Handler;
    int m_iListenFd = -1;
    std::string m_sPort;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_iAccepted{0};
    std::thread m_Thread;
};

// Open descriptors of this process, for checks that nothing leaked.
inline int VnTestOpenDescriptorCount()
{
    int iCount = 0;
    for (int iFd = 0; iFd < 4096; ++iFd) {
        if (::fcntl(iFd, F_GETFD) != -1) {
            ++iCount;
        }
    }
    return iCount;
}
