// One exchange through the message layer (plain and encrypted) against the
// simulated ECR on loopback TCP, beside raw socket round trips of a message
// of the same size in the same run: with a connection per exchange, as the
// library makes it, and over one open connection.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Functions.h"
#include "SimEcr.h"
#include "ZepLink.h"
#include "../tests/support/QuietConfig.h"

namespace {

struct World {
    std::string dir;
    std::unique_ptr<simecr::SimEcr> ecr;
    std::unique_ptr<simecr::SimEcrLink> plain;    // unpaired interface
    std::unique_ptr<simecr::SimEcrLink> paired;   // paired interface
    bool ok = false;

    World() {
        dir = zeptest::UseQuietConfiguration("/tmp/bench_message.XXXXXX");
        if (dir.empty()) return;
        ecr.reset(new simecr::SimEcr(simecr::EcrKey::Rsa));
        plain.reset(new simecr::SimEcrLink(*ecr, simecr::Line::Tcp, "PLAIN"));
        paired.reset(new simecr::SimEcrLink(*ecr, simecr::Line::Tcp, "PAIRED"));
        ok = plain->Status() == 0 && paired->Status() == 0 && paired->Pair() == 0;
    }
};

World& TheWorld() {
    static World* w = new World();
    return *w;
}

simecr::Bytes Command() {
    simecr::Bytes flat = simecr::EncodeTlv(0xDFEDE1, simecr::Bytes(8, 0x42));
    simecr::Append(flat, simecr::EncodeTlv(0xDF72, simecr::Bytes(40, 'X')));
    return flat;
}

void RunSendToOkc(benchmark::State& state, bool encrypted) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("simulated ECR not ready");
        return;
    }
    CVovInterface* iface = (encrypted ? w.paired : w.plain)->Interface();
    const simecr::Bytes flat = Command();
    std::vector<uint8_t> buf(kMessageBufferSize);
    for (auto _ : state) {
        memcpy(buf.data(), flat.data(), flat.size());
        int32_t len = static_cast<int32_t>(flat.size());
        uint32_t replyType = 0;
        if (SendToOkc(iface, encrypted ? 0xFF8B89 : 0xFF8A89, buf.data(), &len, &replyType, 3000) != 0) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(buf.data());
    }
}

void BM_SendToOkcPlain(benchmark::State& state) { RunSendToOkc(state, false); }
void BM_SendToOkcEncrypted(benchmark::State& state) { RunSendToOkc(state, true); }

// A loopback echo server: every connection gets back what it sends.
class EchoServer {
public:
    EchoServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0) return;
        socklen_t al = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &al);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~EchoServer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        if (thread_.joinable()) thread_.join();
    }
    uint16_t Port() const { return port_; }

private:
    void Serve() {
        while (!stop_) {
            int c = accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            uint8_t b[4096];
            ssize_t n;
            while ((n = read(c, b, sizeof b)) > 0)
                if (write(c, b, static_cast<size_t>(n)) != n) break;
            close(c);
        }
    }
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

int Connect(uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

bool RoundTrip(int s, const std::vector<uint8_t>& out, std::vector<uint8_t>& in) {
    if (write(s, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return false;
    size_t got = 0;
    while (got < in.size()) {
        ssize_t n = read(s, in.data() + got, in.size() - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// About the size of the framed request of the message benchmarks.
const size_t kFrameBytes = 150;

void BM_RawSocketConnectRoundTrip(benchmark::State& state) {
    EchoServer server;
    std::vector<uint8_t> out(kFrameBytes, 0x5A), in(kFrameBytes);
    for (auto _ : state) {
        int s = Connect(server.Port());
        if (s < 0 || !RoundTrip(s, out, in)) {
            state.SkipWithError("raw round trip failed");
            if (s >= 0) close(s);
            break;
        }
        close(s);
    }
}

void BM_RawSocketRoundTrip(benchmark::State& state) {
    EchoServer server;
    std::vector<uint8_t> out(kFrameBytes, 0x5A), in(kFrameBytes);
    int s = Connect(server.Port());
    for (auto _ : state) {
        if (s < 0 || !RoundTrip(s, out, in)) {
            state.SkipWithError("raw round trip failed");
            break;
        }
    }
    if (s >= 0) close(s);
}

}  // namespace

BENCHMARK(BM_RawSocketRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawSocketConnectRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendToOkcPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendToOkcEncrypted)->Unit(benchmark::kMicrosecond);
