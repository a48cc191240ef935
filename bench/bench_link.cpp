// The link on loopback against the simulated ECR: a raw socket round trip
// of one frame, the library's framed round trip on an open connection, and
// one whole exchange (connect, the pause after it, frame, answer, close).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SimTransport.h"
#include "VovConnection.h"
#include "VovCriticalSection.h"
#include "VovInterface.h"
#include "VovLink.h"
#include "ZepLinkSettings.h"
#include "../tests/support/QuietConfig.h"

namespace {

using simecr::Bytes;

const Bytes kRequest = simecr::Message("SIMECR000001", 0xFF8A64, simecr::Tlv(0xDFEF04, {0, 0, 0, 1}));
const Bytes kAnswer = simecr::Message("SIMECR000001", 0xFF8E64, simecr::Tlv(0xDFEF13, {0, 5}));


struct Env {
    Env() {
        zeptest::UseQuietConfiguration("/tmp/zep-bench-link-XXXXXX");
        sim.Start();
        sim.SetHandler([](const Bytes&) { return kAnswer; });
        ST_INTERFACE_XML_DATA s;
        memset(&s, 0, sizeof s);
        s.RetryCounter = 3;
        s.IpRetryCount = 3;
        s.AckTimeOut = 3000;
        s.InterCharacterTimeOut = 100;
        s.IsTcpConnection = 1;
        strcpy(s.IP, "127.0.0.1");
        s.Port = sim.Port();
        uint32_t h = 0;
        FP3_CreateInterface(&h, "BENCH", 0, &s);
        it = GetInterfaceByHandle(h);
    }
    simecr::SimTcpTransport sim;
    CVovInterface* it = nullptr;
};

Env& TheEnv() {
    static Env env;
    return env;
}

Bytes TcpFrame(const Bytes& d) {
    Bytes f = {static_cast<uint8_t>(d.size() >> 8), static_cast<uint8_t>(d.size())};
    f.insert(f.end(), d.begin(), d.end());
    f.push_back(simecr::Lrc(d.data(), d.size()));
    return f;
}

bool ReadAll(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

void BM_RawSocketRoundTrip(benchmark::State& state) {
    Env& env = TheEnv();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(env.sim.Port());
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("connect failed");
        close(fd);
        return;
    }
    Bytes frame = TcpFrame(kRequest);
    std::vector<uint8_t> in(kAnswer.size() + 3);
    for (auto _ : state) {
        if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()) ||
            !ReadAll(fd, in.data(), in.size())) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    close(fd);
}
BENCHMARK(BM_RawSocketRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_FramedRoundTripOnOpenConnection(benchmark::State& state) {
    Env& env = TheEnv();
    CVovAutoLock hold(&env.it->lock);
    if (CheckConnection(env.it) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<uint8_t> in(kLinkMaxData);
    for (auto _ : state) {
        int32_t got = 0;
        if (SendWithRetry(env.it, kRequest.data(), static_cast<int32_t>(kRequest.size())) != 0 ||
            ReceiveWithRetry(env.it, in.data(), kLinkMaxData, 3000, &got) != 0) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    env.it->connection->Close();
}
BENCHMARK(BM_FramedRoundTripOnOpenConnection)->Unit(benchmark::kMicrosecond);

// Dominated by the pause of 100 ms that follows every connect.
void BM_ExchangeEcrMessage(benchmark::State& state) {
    Env& env = TheEnv();
    std::vector<uint8_t> out(kLinkMaxData);
    const Bytes body = simecr::Tlv(0xDFEF04, {0, 0, 0, 1});
    for (auto _ : state) {
        CVovAutoLock hold(&env.it->lock);
        uint32_t len = 0;
        if (ExchangeEcrMessage(env.it, 0xFF8A64, body.data(), static_cast<uint32_t>(body.size()),
                               out.data(), kLinkMaxData, &len, 3000) != 0) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
}
BENCHMARK(BM_ExchangeEcrMessage)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
