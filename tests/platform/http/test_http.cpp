// The plain HTTP client against a server on 127.0.0.1 run by the test: the
// request and reply paths, line reads at their exact limits, the proxy taken
// from the environment, time-outs against a silent server, malformed replies,
// and no descriptor left open on any path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/VnHttp.h"
#include "platform/http/VnHttpReply.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTcpServer.h"

namespace
{

using LogCatcher = VnTestLogCapture;

// A server that records each request head and answers with a fixed reply.
class RecordingServer
{
public:
    explicit RecordingServer(std::string sReply)
        : m_sReply(std::move(sReply)), m_Server([this](VnTestTcpServer::Peer& peer) {
              // The head is stored before the reply is sent. A client that has received any of the
              // reply can therefore count on finding its request in Requests().
              std::string sHead = peer.ReadHead();
              {
                  std::lock_guard<std::mutex> lock(m_Mutex);
                  m_requests.push_back(std::move(sHead));
              }
              peer.Send(m_sReply);
          })
    {}
    const char* Port() const { return m_Server.Port(); }
    int Accepted() const { return m_Server.Accepted(); }
    std::vector<std::string> Requests()
    {
        // Returns a copy made under the lock, so the caller can look through it while the handler
        // goes on adding heads.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_requests;
    }

private:
    std::string m_sReply;
    std::mutex m_Mutex;
    std::vector<std::string> m_requests;
    // Declared last on purpose of order: members are built top to bottom and destroyed in reverse,
    // so the reply, the mutex and the list exist before the handler can run and outlast the server
    // that calls it.
    VnTestTcpServer m_Server;
};

// Sets the proxy variables for one test and removes them after it.
class ProxyEnvironment
{
public:
    // Clears the upper-case name too, so that a setting from the outer environment cannot take
    // part. An empty value stands for no proxy. The environment belongs to the whole process, and
    // the tests create this object before the connection that is to see it.
    explicit ProxyEnvironment(const std::string& sValue)
    {
        ::unsetenv("HTTP_PROXY");
        ::setenv("http_proxy", sValue.c_str(), 1);
    }
    // Removes both names without bringing back earlier values, so later tests run with no proxy
    // set.
    ~ProxyEnvironment()
    {
        ::unsetenv("http_proxy");
        ::unsetenv("HTTP_PROXY");
    }
};

// Two header lines and a body of two bytes without a line feed; the first test checks these
// counts, so they must change together.
const char* const OK_REPLY = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

} // namespace

TEST(HttpClient, RequestAndReplyWithoutAProxy)
{
    ProxyEnvironment noProxy("");
    // Counted before the inner scope opens and compared after it closes, when the server and the
    // connection have both been destroyed. Any difference is a descriptor that one of them left
    // open.
    const int iOpenBefore = VnTestOpenDescriptorCount();
    {
        RecordingServer server(OK_REPLY);
        VnSocketConnection connection;
        EXPECT_STREQ(connection.GetLastError(), "No error");
        EXPECT_FALSE(connection.IsConnected());
        ASSERT_EQ(connection.Connect("127.0.0.1", server.Port()), 1) << connection.GetLastError();
        EXPECT_FALSE(connection.UsesProxy());
        EXPECT_STREQ(connection.GetProxyHost(), "");
        const char* pcRequest = "POST /progress HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}";
        ASSERT_EQ(connection.Send(pcRequest), 1);

        VnHttpReplyHead head;
        EXPECT_EQ(VnHttpReadReplyHead(connection, head), 200);
        EXPECT_STREQ(head.m_acStatusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(head.m_uHeaderCount, 2u);
        EXPECT_EQ(head.m_iContentLength, 2);
        char acLine[16];
        // Reading the head must stop right after the blank line, or the body would be missing
        // here. "ok" has no line feed, so it is the close by the server that ends this line.
        EXPECT_EQ(connection.ReadLine(acLine, sizeof(acLine)), 1);
        EXPECT_STREQ(acLine, "ok");

        EXPECT_EQ(connection.Close(), 1);
        EXPECT_FALSE(connection.IsConnected());
        // Close reports whether there was something to close. After it, Send and ReadLine fail,
        // and ReadLine still empties the caller's buffer so that no old text is mistaken for a
        // line.
        EXPECT_EQ(connection.Close(), 0);
        EXPECT_EQ(connection.Send("GET / HTTP/1.1\r\n\r\n"), 0);
        EXPECT_EQ(connection.ReadLine(acLine, sizeof(acLine)), 0);
        EXPECT_STREQ(acLine, "");

        // The request head as the server saw it (the body follows it unread).
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].substr(0, 24), "POST /progress HTTP/1.1\r");
    }
    EXPECT_EQ(VnTestOpenDescriptorCount(), iOpenBefore);
}

TEST(HttpClient, ReadLineAtTheBufferLimitAndAtTheClose)
{
    // Buffer of 9: a line of 8 characters with its line feed fits to the byte;
    // one of 9 does not; the rest of a line cut by the close still comes.
    RecordingServer server("abcdefg\n123456789");
    VnSocketConnection connection;
    ASSERT_EQ(connection.Connect("127.0.0.1", server.Port()), 1);
    ASSERT_EQ(connection.Send("GET / HTTP/1.1\r\n\r\n"), 1);
    char acLine[9];
    EXPECT_EQ(connection.ReadLine(acLine, 9), 1);
    EXPECT_STREQ(acLine, "abcdefg\n");
    // Filled with 'x' so that the comparison below also proves that the terminator was written at
    // index 8.
    std::memset(acLine, 'x', sizeof(acLine));
    // Eight characters and the terminator fill the buffer before a line feed is seen, so the call
    // answers 0 but keeps the text. The ninth character is not lost: the next call returns it.
    EXPECT_EQ(connection.ReadLine(acLine, 9), 0);
    EXPECT_STREQ(acLine, "12345678");
    EXPECT_EQ(connection.ReadLine(acLine, 9), 1);
    EXPECT_STREQ(acLine, "9");
    EXPECT_EQ(connection.ReadLine(acLine, 9), 0);
    EXPECT_STREQ(acLine, "");
    // Degenerate buffers: size 1 holds only the terminator, size 0 is left alone.
    acLine[0] = 'x';
    EXPECT_EQ(connection.ReadLine(acLine, 1), 0);
    EXPECT_EQ(acLine[0], '\0');
    acLine[0] = 'x';
    EXPECT_EQ(connection.ReadLine(acLine, 0), 0);
    EXPECT_EQ(acLine[0], 'x');
}

TEST(HttpClient, ProxyGetsAbsoluteUriForEveryMethodOnTheWebPortOnly)
{
    RecordingServer proxy(OK_REPLY);
    // The value has a scheme in front and a slash behind; the checks on GetProxyHost and
    // GetProxyPort show that both are stripped.
    ProxyEnvironment env(std::string("http://127.0.0.1:") + proxy.Port() + "/");
    struct Case
    {
        const char* pcRequest;
        const char* pcSeen;
    };
    // A proxy needs the full URI in the request line, built from the host given to Connect and not
    // from a Host header: the HEAD case has none. The remaining lines must pass through unchanged.
    const Case aCases[] = {
        {"GET /status HTTP/1.1\r\nHost: game.example.invalid\r\n\r\n",
         "GET http://game.example.invalid/status HTTP/1.1\r\nHost: game.example.invalid\r\n\r\n"},
        {"POST /progress HTTP/1.1\r\nHost: game.example.invalid\r\n\r\n",
         "POST http://game.example.invalid/progress HTTP/1.1\r\nHost: game.example.invalid\r\n\r\n"},
        {"HEAD / HTTP/1.0\r\n\r\n", "HEAD http://game.example.invalid/ HTTP/1.0\r\n\r\n"},
        // Already absolute: sent as it is.
        {"GET http://other.invalid/x HTTP/1.1\r\n\r\n", "GET http://other.invalid/x HTTP/1.1\r\n\r\n"},
    };
    for (const Case& c : aCases) {
        VnSocketConnection connection;
        // Names under .invalid never resolve, so a successful connect can only have gone to the
        // proxy.
        ASSERT_EQ(connection.Connect("game.example.invalid", "80"), 1) << connection.GetLastError();
        EXPECT_TRUE(connection.UsesProxy());
        EXPECT_STREQ(connection.GetProxyHost(), "127.0.0.1");
        EXPECT_STREQ(connection.GetProxyPort(), proxy.Port());
        ASSERT_EQ(connection.Send(c.pcRequest), 1);
        char acLine[64];
        EXPECT_EQ(connection.ReadLine(acLine, sizeof(acLine)), 1);
        EXPECT_STREQ(acLine, "HTTP/1.1 200 OK\r\n");
    }
    // Each reply was read before the next connection was made, and each head is stored before its
    // reply, so the requests stand in the order of aCases.
    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i], aCases[i].pcSeen);
    }

    // "8080" and "800" are not the web port: the connection goes to the host
    // itself, which does not resolve, and the proxy sees nothing.
    LogCatcher log;
    for (const char* pcPort : {"8080", "800", "8"}) {
        VnSocketConnection connection;
        EXPECT_EQ(connection.Connect("game.example.invalid", pcPort), 0) << pcPort;
        EXPECT_FALSE(connection.UsesProxy());
        EXPECT_EQ(std::string(connection.GetLastError()).substr(0, 13), "getaddrinfo: ");
    }
    // Still the four connections of the loop over aCases: none of the other ports reached the
    // proxy.
    EXPECT_EQ(proxy.Accepted(), 4);
    EXPECT_TRUE(log.Contains("http: game.example.invalid:8080"));
}

TEST(HttpClient, ProxySettingWithoutPortIsNotUsed)
{
    RecordingServer server(OK_REPLY);
    ProxyEnvironment env("127.0.0.1");
    VnSocketConnection connection;
    ASSERT_EQ(connection.Connect("127.0.0.1", server.Port()), 1);
    // The empty host shows that the setting itself was dropped, not merely passed over for this
    // port.
    EXPECT_STREQ(connection.GetProxyHost(), "");
    EXPECT_FALSE(connection.UsesProxy());
}

TEST(HttpClient, SilentServerCannotHangTheCaller)
{
    ProxyEnvironment noProxy("");
    const int iOpenBefore = VnTestOpenDescriptorCount();
    {
        LogCatcher log;
        VnTestTcpServer server([](VnTestTcpServer::Peer& peer) {
            peer.Send("HTTP/1.1 2"); // part of a line, then nothing
            // Keeps the server's end open. If the handler returned here, the client would see a
            // close and not the silence that this test is about.
            peer.WaitForClose();
        });
        VnSocketConnection connection;
        connection.SetTimeouts(1000, 100);
        ASSERT_EQ(connection.Connect("127.0.0.1", server.Port()), 1);
        ASSERT_EQ(connection.Send("GET / HTTP/1.1\r\n\r\n"), 1);
        char acLine[64];
        // The time-out gives back the partial line with result 1 and drops the connection in the
        // same call. The caller learns of the failure from IsConnected and GetLastError, or from
        // the next ReadLine, which answers 0.
        EXPECT_EQ(connection.ReadLine(acLine, sizeof(acLine)), 1); // the part that came
        EXPECT_STREQ(acLine, "HTTP/1.1 2");
        EXPECT_FALSE(connection.IsConnected());
        EXPECT_STREQ(connection.GetLastError(), "Socket timed out");
        EXPECT_TRUE(log.Contains("connection dropped"));
        EXPECT_EQ(connection.ReadLine(acLine, sizeof(acLine)), 0);
        EXPECT_EQ(connection.Close(), 0);
    }
    {
        // A server whose listen queue is full never answers the connect.
        VnTestTcpServer server(nullptr, false);
        // The system completes connects by itself until the listen queue is full, so the first few
        // may succeed. The array keeps those open, holding their places in the queue, until one
        // attempt times out.
        VnSocketConnection aConnections[8];
        int iTimedOut = 0;
        for (VnSocketConnection& rConnection : aConnections) {
            rConnection.SetTimeouts(100, 100);
            if (rConnection.Connect("127.0.0.1", server.Port()) == 0) {
                EXPECT_STREQ(rConnection.GetLastError(), "Connect timed out");
                ++iTimedOut;
                break;
            }
        }
        EXPECT_EQ(iTimedOut, 1);
    }
    EXPECT_EQ(VnTestOpenDescriptorCount(), iOpenBefore);
}

TEST(HttpClient, SendToAClosedPeerFailsAndDropsTheConnection)
{
    ProxyEnvironment noProxy("");
    VnTestTcpServer server([](VnTestTcpServer::Peer&) {}); // closes at once
    VnSocketConnection connection;
    connection.SetTimeouts(1000, 2000);
    ASSERT_EQ(connection.Connect("127.0.0.1", server.Port()), 1);
    // 32 MiB, far more than socket buffers usually take, so Send cannot finish by handing
    // everything to the system before the close is noticed. Writing to a closed socket raises
    // SIGPIPE by default, which would end the process, so reaching the checks also shows that the
    // signal is held off.
    const std::string sLarge(32 << 20, 'x');
    EXPECT_EQ(connection.Send(sLarge.c_str()), 0);
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_STREQ(connection.GetLastError(), "Socket closed by host");
}

TEST(HttpClient, BadHostOrPortIsRefusedUncut)
{
    LogCatcher log;
    const std::string s63(63, 'h'), s64(64, 'h');
    struct Case
    {
        const char* pcHost;
        const char* pcPort;
    };
    // A host of 64 characters or a port of 6 must be refused whole, since a shortened name could
    // reach a different machine. Line breaks, spaces and slashes are refused because the host is
    // written into the request line sent to a proxy, where they would change its meaning.
    const Case aCases[] = {{s64.c_str(), "80"}, {"", "80"},     {"a.invalid", "123456"},
                           {"a\r\nX: y", "80"}, {"a b", "80"},  {"a.invalid/x", "80"},
                           {"a.invalid", ""},   {nullptr, "80"}};
    for (const Case& c : aCases) {
        VnSocketConnection connection;
        EXPECT_EQ(connection.Connect(c.pcHost, c.pcPort), 0);
        EXPECT_STREQ(connection.GetLastError(), "Bad host or port");
        // A refused name is not stored, whereas the 63-character host below is kept even though
        // its connect fails.
        EXPECT_STREQ(connection.GetHost(), "");
    }
    EXPECT_TRUE(log.Contains("refused to connect"));
    // 63 characters are a host name like any other (this one does not resolve).
    VnSocketConnection connection;
    EXPECT_EQ(connection.Connect(s63.c_str(), "80"), 0);
    EXPECT_STREQ(connection.GetHost(), s63.c_str());
    EXPECT_STRNE(connection.GetLastError(), "Bad host or port");
}

TEST(HttpClient, MalformedRepliesAreLoggedFailures)
{
    ProxyEnvironment noProxy("");
    std::string sHundredHeaders, sHundredAndOne;
    // Makes X-0 to X-99, exactly the 100 headers that are accepted; X-100 is the one too many.
    for (int i = 0; i < 100; ++i) {
        sHundredHeaders += "X-" + std::to_string(i) + ": v\r\n";
    }
    sHundredAndOne = sHundredHeaders + "X-100: v\r\n";
    // A header line of 1023 characters with its "\r\n" fills the 1024-byte buffer to the byte.
    const std::string sLongest = "X: " + std::string(1018, 'a') + "\r\n";
    ASSERT_EQ(sLongest.size(), 1023u);
    struct Case
    {
        std::string sReply;
        int iStatus;
        // Text that the log must contain, or null when the reply is good and nothing at all may be
        // logged.
        const char* pcLogged;
    };
    // A status needs exactly three digits, so "2000" fails as "099" does. A status line or header
    // without its line feed is refused even if it looks complete, because the rest may have been
    // lost. Bare line feeds are accepted as line ends, as in the 404 case.
    const Case aCases[] = {
        {"", 0, "no status line"},
        {"hello\r\n\r\n", 0, "not an HTTP status line"},
        {"HTTP/1.1 2000 OK\r\n\r\n", 0, "not an HTTP status line"},
        {"HTTP/1.1 099 Odd\r\n\r\n", 0, "not an HTTP status line"},
        {"HTTP/1.1 200 OK", 0, "connection ended inside the status line"},
        {"HTTP/1.1 200 OK\r\nServer: x", 0, "connection ended inside a header line"},
        {"HTTP/1.1 200 OK\r\n", 0, "reply ended inside its headers"},
        {"HTTP/1.1 " + std::string(2000, '9') + "\r\n\r\n", 0, "status line longer than the line buffer"},
        {"HTTP/1.1 200 OK\r\nX: " + std::string(1019, 'a') + "\r\n\r\n", 0, "header line longer than the line buffer"},
        {"HTTP/1.1 200 OK\r\n" + sHundredAndOne + "\r\n", 0, "too many header lines"},
        {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", 0, "bad Content-Length"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n", 0, "bad Content-Length"},
        {"HTTP/1.1 200 OK\r\n" + sHundredHeaders + "\r\n", 200, nullptr},
        {"HTTP/1.1 200 OK\r\n" + sLongest + "\r\n", 200, nullptr},
        {"HTTP/1.0 404 Not Found\n\n", 404, nullptr},
        // The codes 100 to 599 are statuses; a space must follow the version.
        {"HTTP/1.1 100 Continue\r\n\r\n", 100, nullptr},
        {"HTTP/1.1 599 Odd\r\n\r\n", 599, nullptr},
        {"HTTP/1.1 600 Odd\r\n\r\n", 0, "not an HTTP status line"},
        {"HTTP/1.1x200 OK\r\n\r\n", 0, "not an HTTP status line"},
        // Header names are read in any case.
        {"HTTP/1.1 200 OK\r\ncontent-LENGTH: 12x\r\n\r\n", 0, "bad Content-Length"},
    };
    for (const Case& c : aCases) {
        LogCatcher log;
        RecordingServer server(c.sReply);
        VnSocketConnection connection;
        ASSERT_EQ(connection.Connect("127.0.0.1", server.Port()), 1);
        ASSERT_EQ(connection.Send("GET / HTTP/1.1\r\n\r\n"), 1);
        VnHttpReplyHead head;
        EXPECT_EQ(VnHttpReadReplyHead(connection, head), c.iStatus) << c.sReply.substr(0, 40);
        // The status in the head has to agree with the return value, including 0 after a failure,
        // so callers may test either.
        EXPECT_EQ(head.m_iStatus, c.iStatus);
        if (c.pcLogged) {
            EXPECT_TRUE(log.Contains(c.pcLogged)) << c.pcLogged;
        } else {
            EXPECT_EQ(log.GetCount(), 0u);
        }
    }
}

TEST(HttpClient, ConnectAgainClosesThePreviousConnection)
{
    ProxyEnvironment noProxy("");
    const int iOpenBefore = VnTestOpenDescriptorCount();
    {
        RecordingServer server(OK_REPLY);
        VnSocketConnection connection;
        // Connects three times without a Close in between. Each call has to release the descriptor
        // of the one before, as the single Close below can only account for the last.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(connection.Connect("127.0.0.1", server.Port()), 1);
        }
        EXPECT_EQ(connection.Close(), 1);
    } // the server's side of each connection goes with the server
    EXPECT_EQ(VnTestOpenDescriptorCount(), iOpenBefore);
}
