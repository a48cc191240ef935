// One command through the message layer (plain and encrypted) against the
// simulated ECR over loopback TCP and a pseudo-terminal, each beside its
// floor in the same run (RawExchange.h): the request the library just sent,
// sent again raw to the same ECR, which does the same work to answer it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Functions.h"
#include "RawExchange.h"
#include "SimEcr.h"
#include "ZepLink.h"
#include "../tests/support/QuietConfig.h"

namespace {

using simecr::Line;
using simecr::SimEcrLink;

struct World {
    std::string dir;
    // One ECR per line: a pairing gives the ECR the keys of that interface.
    std::unique_ptr<simecr::SimEcr> ecr[2];
    std::unique_ptr<SimEcrLink> links[2][2];   // [line][paired]
    bool ok = false;

    World() {
        dir = zeptest::UseQuietConfiguration("/tmp/bench_message.XXXXXX");
        if (dir.empty()) return;
        ok = true;
        const char* ids[2][2] = {{"PLAIN", "PAIRED"}, {"PTYPLAIN", "PTYPAIRED"}};
        for (int line = 0; line < 2; ++line) {
            ecr[line].reset(new simecr::SimEcr(simecr::EcrKey::Rsa));
            for (int paired = 0; paired < 2; ++paired) {
                links[line][paired].reset(
                    new SimEcrLink(*ecr[line], line ? Line::Pty : Line::Tcp, ids[line][paired]));
                SimEcrLink& l = *links[line][paired];
                ok = ok && l.Status() == 0 && (!paired || l.Pair() == 0);
            }
        }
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

// The same bytes once more: the ECR takes a repeated number as the last one.
bool SendAgain(SimEcrLink& link, const simecr::Bytes& request) {
    if (link.GetLine() == Line::Tcp)
        return rawline::TcpExchange(static_cast<simecr::SimTcpTransport&>(link.Transport()).Port(), request);
    return rawline::PtyExchange(static_cast<simecr::SimSerialTransport&>(link.Transport()).SlavePath(),
                                request);
}

void RunSendToOkc(benchmark::State& state, Line line, bool encrypted) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("simulated ECR not ready");
        return;
    }
    SimEcrLink& link = *w.links[line == Line::Pty][encrypted];
    const simecr::Bytes flat = Command();
    std::vector<uint8_t> buf(kMessageBufferSize);
    simecr::Bytes request;
    rawline::RunAgainstFloor(
        state, line == Line::Tcp ? rawline::kTcpPauseMs : rawline::kSerialPauseMs,
        [&] {
            memcpy(buf.data(), flat.data(), flat.size());
            int32_t len = static_cast<int32_t>(flat.size());
            uint32_t replyType = 0;
            return SendToOkc(link.Interface(), encrypted ? 0xFF8B89 : 0xFF8A89, buf.data(), &len,
                             &replyType, 3000) == 0;
        },
        [&] { request = link.Transport().Requests().back(); },
        [&] { return SendAgain(link, request); });
}

void BM_SendToOkcPlainTcp(benchmark::State& state) { RunSendToOkc(state, Line::Tcp, false); }
void BM_SendToOkcEncryptedTcp(benchmark::State& state) { RunSendToOkc(state, Line::Tcp, true); }
void BM_SendToOkcPlainPty(benchmark::State& state) { RunSendToOkc(state, Line::Pty, false); }
void BM_SendToOkcEncryptedPty(benchmark::State& state) { RunSendToOkc(state, Line::Pty, true); }

}  // namespace

BENCHMARK(BM_SendToOkcPlainTcp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SendToOkcEncryptedTcp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SendToOkcPlainPty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SendToOkcEncryptedPty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
