// The plain HTTP client against a server on 127.0.0.1 run by the benchmark:
// whole requests (connect, send, read the reply head, close) per second, and
// how closely the receive time-out fires to its setting against a server that
// never answers (counter "fired_vs_setting": 1.0 is exact; the aim is within 0.1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "core/log/VnLog.h"
#include "platform/http/VnHttp.h"
#include "platform/http/VnHttpReply.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTcpServer.h"

namespace
{

const char* const REQUEST = "POST /progress HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}";
const char* const REPLY = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

void BM_HttpRequestReply(benchmark::State& state)
{
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    VnTestTcpServer server([](VnTestTcpServer::Peer& peer) {
        peer.ReadHead();
        peer.Send(REPLY);
    });
    VnSocketConnection connection;
    for (auto _ : state) {
        if (!connection.Connect("127.0.0.1", server.Port()) || !connection.Send(REQUEST)) {
            state.SkipWithError("request failed");
            break;
        }
        VnHttpReplyHead head;
        if (VnHttpReadReplyHead(connection, head) != 200) {
            state.SkipWithError("no 200 reply");
            break;
        }
        connection.Close();
    }
    state.counters["requests_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HttpRequestReply)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HttpReceiveTimeOut(benchmark::State& state)
{
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    const int iSettingMs = static_cast<int>(state.range(0));
    VnTestTcpServer server([](VnTestTcpServer::Peer& peer) { peer.WaitForClose(); });
    // Each time-out is logged; the lines are not what is measured.
    VnTestLogCapture quiet;
    double fWorst = 0.0;
    double fSum = 0.0;
    for (auto _ : state) {
        VnSocketConnection connection;
        connection.SetTimeouts(1000, iSettingMs);
        if (!connection.Connect("127.0.0.1", server.Port()) || !connection.Send(REQUEST)) {
            state.SkipWithError("connect failed");
            break;
        }
        char acLine[64];
        const auto start = std::chrono::steady_clock::now();
        connection.ReadLine(acLine, sizeof(acLine));
        const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(fSeconds);
        const double fRatio = fSeconds * 1000.0 / iSettingMs;
        fSum += fRatio;
        if (fRatio > fWorst) {
            fWorst = fRatio;
        }
    }
    state.counters["fired_vs_setting"] = state.iterations() ? fSum / double(state.iterations()) : 0.0;
    state.counters["worst_vs_setting"] = fWorst;
}
BENCHMARK(BM_HttpReceiveTimeOut)->Arg(50)->Arg(250)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
