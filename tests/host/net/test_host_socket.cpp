// The host TCP socket against a server on 127.0.0.1: bytes both ways, the
// peer's close, connect and receive time-outs, refused connections, and the
// proxy setting read from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/net/VnHostSocket.h"
#include "tests/support/host/VnTestTcpServer.h"

TEST(HostSocket, SendsAndReceivesUntilThePeerCloses)
{
    const int iOpenBefore = VnTestOpenDescriptorCount();
    {
        std::string sSeen;
        VnTestTcpServer server([&](VnTestTcpServer::Peer& peer) {
            sSeen = peer.ReadHead();
            peer.Send("pong\n");
        });
        VnHostSocket socket;
        ASSERT_EQ(socket.Connect("127.0.0.1", server.Port(), 2000), VnHostSocket::VN_NET_OK) << socket.GetError();
        ASSERT_EQ(socket.SendAll("ping\r\n\r\n", 8, 2000), VnHostSocket::VN_NET_OK);
        std::string sGot;
        char ac[3];
        size_t uGot = 0;
        VnHostSocket::Status eStatus;
        while ((eStatus = socket.Receive(ac, sizeof(ac), uGot, 2000)) == VnHostSocket::VN_NET_OK) {
            EXPECT_LE(uGot, 3u);
            sGot.append(ac, uGot);
        }
        EXPECT_EQ(eStatus, VnHostSocket::VN_NET_CLOSED);
        EXPECT_EQ(sGot, "pong\n");
        EXPECT_EQ(sSeen, "ping\r\n\r\n");
    }
    EXPECT_EQ(VnTestOpenDescriptorCount(), iOpenBefore);
}

TEST(HostSocket, SilentServerEndsInReceiveTimeOut)
{
    VnTestTcpServer server([](VnTestTcpServer::Peer& peer) { peer.WaitForClose(); });
    VnHostSocket socket;
    ASSERT_EQ(socket.Connect("127.0.0.1", server.Port(), 2000), VnHostSocket::VN_NET_OK);
    char ac[16];
    size_t uGot = 99;
    EXPECT_EQ(socket.Receive(ac, sizeof(ac), uGot, 50), VnHostSocket::VN_NET_TIMED_OUT);
    EXPECT_EQ(uGot, 0u);
    EXPECT_STREQ(socket.GetError(), "receive timed out");
}

TEST(HostSocket, ServerThatNeverAcceptsEndsInConnectTimeOut)
{
    // The listen queue holds one connection; the attempts after it go
    // unanswered, which only the time-out can end.
    const int iOpenBefore = VnTestOpenDescriptorCount();
    {
        VnTestTcpServer server(nullptr, false);
        VnHostSocket aSockets[8];
        bool bTimedOut = false;
        for (VnHostSocket& rSocket : aSockets) {
            const VnHostSocket::Status eStatus = rSocket.Connect("127.0.0.1", server.Port(), 100);
            ASSERT_NE(eStatus, VnHostSocket::VN_NET_FAILED) << rSocket.GetError();
            if (eStatus == VnHostSocket::VN_NET_TIMED_OUT) {
                bTimedOut = true;
                EXPECT_FALSE(rSocket.IsOpen());
                break;
            }
        }
        EXPECT_TRUE(bTimedOut);
    }
    EXPECT_EQ(VnTestOpenDescriptorCount(), iOpenBefore);
}

TEST(HostSocket, RefusedAndUnresolvedConnectionsFailWithoutADescriptor)
{
    std::string sPort;
    {
        VnTestTcpServer server(nullptr, false);
        sPort = server.Port();
    } // nothing listens on that port any more
    const int iOpenBefore = VnTestOpenDescriptorCount();
    VnHostSocket socket;
    EXPECT_EQ(socket.Connect("127.0.0.1", sPort.c_str(), 2000), VnHostSocket::VN_NET_FAILED);
    EXPECT_STREQ(socket.GetError(), "Connection refused");
    EXPECT_EQ(socket.Connect("no-such-host.invalid", "80", 2000), VnHostSocket::VN_NET_UNRESOLVED);
    EXPECT_FALSE(socket.IsOpen());
    char c;
    size_t uGot;
    EXPECT_EQ(socket.Receive(&c, 1, uGot, 10), VnHostSocket::VN_NET_FAILED);
    EXPECT_EQ(socket.SendAll("x", 1, 10), VnHostSocket::VN_NET_FAILED);
    EXPECT_EQ(VnTestOpenDescriptorCount(), iOpenBefore);
}

TEST(HostProxy, SettingTextsGiveHostAndPort)
{
    struct Case
    {
        const char* pcText;
        bool bUsed;
        const char* pcHost;
        const char* pcPort;
    };
    const Case aCases[] = {
        {"proxy.example:3128", true, "proxy.example", "3128"},
        {"http://proxy.example:8080/", true, "proxy.example", "8080"},
        {"HTTP://10.0.0.1:80", true, "10.0.0.1", "80"},
        {"http://user:secret@proxy.example:3128", true, "proxy.example", "3128"},
        {"proxy.example", false, "", ""},               // no ':' -> no proxy
        {"http://proxy.example/", false, "", ""},       // no port
        {"https://proxy.example:443", false, "", ""},   // not plain HTTP
        {"socks5://proxy.example:1080", false, "", ""}, // not HTTP at all
        {"proxy.example:123456", false, "", ""},        // port of 6 digits
        {"proxy.example:12a", false, "", ""},           // port not a number
        {":3128", false, "", ""},                       // no host
        {"", false, "", ""},
        // 63 characters of host fit, 64 do not.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:1", true,
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "1"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:1", false, "", ""},
    };
    for (const Case& c : aCases) {
        VnHostProxy proxy;
        EXPECT_EQ(VnHostParseProxy(c.pcText, proxy), c.bUsed) << c.pcText;
        EXPECT_STREQ(proxy.m_acHost, c.pcHost) << c.pcText;
        EXPECT_STREQ(proxy.m_acPort, c.pcPort) << c.pcText;
    }
}

TEST(HostProxy, LowerCaseVariableComesFirst)
{
    ::setenv("http_proxy", "lower.example:1", 1);
    ::setenv("HTTP_PROXY", "upper.example:2", 1);
    VnHostProxy proxy;
    EXPECT_TRUE(VnHostReadProxy(proxy));
    EXPECT_STREQ(proxy.m_acHost, "lower.example");
    ::unsetenv("http_proxy");
    EXPECT_TRUE(VnHostReadProxy(proxy));
    EXPECT_STREQ(proxy.m_acHost, "upper.example");
    EXPECT_STREQ(proxy.m_acPort, "2");
    ::unsetenv("HTTP_PROXY");
    EXPECT_FALSE(VnHostReadProxy(proxy));
    EXPECT_STREQ(proxy.m_acHost, "");
}
