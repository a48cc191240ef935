// The link on loopback against the simulated ECR, each beside its floor in
// the same run (RawExchange.h): the library's framed round trip on an open
// TCP connection beside a raw socket round trip of the same bytes, and one
// whole exchange (open, the prescribed pause, frame, answer, close) over TCP
// and over a pseudo-terminal beside a raw exchange of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "RawExchange.h"
#include "SimTransport.h"
#include "VovConnection.h"
#include "VovCriticalSection.h"
#include "VovInterface.h"
#include "VovLink.h"
#include "ZepLinkSettings.h"
#include "../tests/support/QuietConfig.h"

namespace {

using simecr::Bytes;

// The three constants are initialised in the order written, and kRequest is built from kBody, so
// kBody has to stay first.
const Bytes kBody = simecr::Tlv(0xDFEF04, {0, 0, 0, 1});
const Bytes kRequest = simecr::Message("SIMECR000001", 0xFF8A64, kBody);
// The handlers in Env return this for every request without looking at it, so the ECR's side costs
// next to nothing.
const Bytes kAnswer = simecr::Message("SIMECR000001", 0xFF8E64, simecr::Tlv(0xDFEF13, {0, 5}));

// Creates the interface through the export, then looks its object up by handle, because the
// benchmarks work on the object itself. The port matters for TCP only and the path for serial
// only.
CVovInterface* MakeInterface(const char* id, bool tcp, uint16_t port, const std::string& path) {
    ST_INTERFACE_XML_DATA s;
    // Settings not named below stay zero.
    memset(&s, 0, sizeof s);
    s.RetryCounter = 3;
    s.IpRetryCount = 3;
    s.AckTimeOut = 3000;
    s.InterCharacterTimeOut = 100;
    s.BaudRate = 115200;
    s.ByteSize = 8;
    s.IsTcpConnection = tcp ? 1 : 0;
    strcpy(s.IP, "127.0.0.1");
    s.Port = port;
    snprintf(s.PortName, sizeof s.PortName, "%s", tcp ? "COM1" : path.c_str());
    uint32_t h = 0;
    FP3_CreateInterface(&h, id, 0, &s);
    return GetInterfaceByHandle(h);
}

struct Env {
    Env() {
        // The configuration comes before the interfaces are created, and the transports start
        // before their port and slave path are asked for.
        zeptest::UseQuietConfiguration("/tmp/zep-bench-link-XXXXXX");
        for (simecr::SimTransport* t : {static_cast<simecr::SimTransport*>(&tcp),
                                        static_cast<simecr::SimTransport*>(&pty)})
            t->SetHandler([](const Bytes&) { return kAnswer; });
        tcp.Start();
        pty.Start();
        tcpIt = MakeInterface("BENCH", true, tcp.Port(), "");
        ptyIt = MakeInterface("BENCHPTY", false, 0, pty.SlavePath());
    }
    simecr::SimTcpTransport tcp;
    simecr::SimSerialTransport pty;
    CVovInterface* tcpIt = nullptr;
    CVovInterface* ptyIt = nullptr;
};

// Built on the first call and then shared by the three benchmarks.
Env& TheEnv() {
    static Env env;
    return env;
}

void BM_FramedRoundTripOnOpenConnection(benchmark::State& state) {
    Env& env = TheEnv();
    // Held for the whole run, because the loop uses the interface's single open connection
    // directly.
    CVovAutoLock hold(&env.tcpIt->lock);
    int raw = rawline::ConnectLoopback(env.tcp.Port());
    // If the raw connect failed, the library's connection is not tried, and only a socket that was
    // opened is closed.
    if (raw < 0 || CheckConnection(env.tcpIt) != 0) {
        state.SkipWithError("open failed");
        if (raw >= 0) close(raw);
        return;
    }
    // Framed once, outside the loop, so the floor pays for the socket traffic only.
    const Bytes frame = rawline::Frame(kRequest, false);
    std::vector<uint8_t> in(kLinkMaxData);
    // No pause here, as both connections are already open.
    rawline::RunAgainstFloor(
        state, 0,
        [&] {
            int32_t got = 0;
            // Waits for an answer only after a successful send.
            return SendWithRetry(env.tcpIt, kRequest.data(), static_cast<int32_t>(kRequest.size())) == 0 &&
                   ReceiveWithRetry(env.tcpIt, in.data(), kLinkMaxData, 3000, &got) == 0;
        },
        [] {}, [&] { return rawline::WriteAll(raw, frame) && rawline::ReadFrameRest(raw, false); });
    // Closed again so that the exchange benchmarks start from a closed connection.
    env.tcpIt->connection->Close();
    close(raw);
}
BENCHMARK(BM_FramedRoundTripOnOpenConnection)->UseManualTime()->Unit(benchmark::kMicrosecond);

void RunExchange(benchmark::State& state, bool tcp) {
    Env& env = TheEnv();
    CVovInterface* it = tcp ? env.tcpIt : env.ptyIt;
    std::vector<uint8_t> out(kLinkMaxData);
    rawline::RunAgainstFloor(
        state, tcp ? rawline::kTcpPauseMs : rawline::kSerialPauseMs,
        [&] {
            // Taken for each exchange, inside the measured call, unlike the open-connection
            // benchmark.
            CVovAutoLock hold(&it->lock);
            uint32_t len = 0;
            return ExchangeEcrMessage(it, 0xFF8A64, kBody.data(), static_cast<uint32_t>(kBody.size()),
                                      out.data(), kLinkMaxData, &len, 3000) == 0;
        },
        [] {},
        [&] {
            // The library's request carries the ECR's serial from the first answer on.
            return tcp ? rawline::TcpExchange(env.tcp.Port(), kRequest)
                       : rawline::PtyExchange(env.pty.SlavePath(), kRequest);
        });
}

void BM_ExchangeEcrMessageTcp(benchmark::State& state) { RunExchange(state, true); }
void BM_ExchangeEcrMessagePty(benchmark::State& state) { RunExchange(state, false); }
// The count is fixed and small because every exchange includes the link's pause.
BENCHMARK(BM_ExchangeEcrMessageTcp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ExchangeEcrMessagePty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
