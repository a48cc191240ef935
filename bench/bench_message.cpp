// Two whole commands through the exports against the simulated ECR: the
// echo (plain) and an item sale of an open receipt (encrypted), over
// loopback TCP and over a pseudo-terminal, each with file logging off, with
// the default logging written directly, and with it queued (LogThreadOpen).
// Each figure stands beside its floor in the same run (RawExchange.h): the
// request the library just sent, sent again raw to the same ECR with the
// same prescribed pauses, which does the same work to answer it; the pairs
// alternate, and beyond_us is the library's time beyond its floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "RawExchange.h"
#include "SimReceipt.h"
#include "VovInterface.h"
#include "ZepLink.h"
#include "../tests/support/QuietConfig.h"

namespace {

using simecr::Line;
using simecr::SimEcrLink;

constexpr int32_t kTimeout = 3000;
constexpr int kPairs = 21;

enum class LogMode { Off, Direct, Queued };
// The targets beyond the floor, by mode.
constexpr double kTargetUs[] = {100, 300, 200};

// The scratch configuration starts with file logging off and every other
// switch at its default; a mode switches the file and the queue.
void SetLogMode(LogMode m) {
    SetLogSwitchForTests(LogPrintToFileOpen, m == LogMode::Off ? 0 : 1);
    SetLogSwitchForTests(LogThreadOpen, m == LogMode::Queued ? 1 : 0);
}

// One paired interface per line, each with its own ECR and an open receipt.
struct LineWorld {
    std::unique_ptr<simecr::SimReceiptEcr> ecr;
    std::unique_ptr<SimEcrLink> link;
    uint64_t trx = 0;
    bool ok = false;

    explicit LineWorld(Line line) {
        ecr.reset(new simecr::SimReceiptEcr());
        link.reset(new SimEcrLink(*ecr, line, line == Line::Tcp ? "BENCHTCP" : "BENCHPTY", kTimeout));
        if (link->Status() != 0 || link->Pair() != 0) return;
        uint8_t uid[24] = "BENCH-RECEIPT-0001";
        ok = FP3_Start(link->Handle(), &trx, 0, uid, 18, nullptr, 0, nullptr, 0, kTimeout) == 0;
    }
};

struct World {
    std::string dir;
    std::unique_ptr<LineWorld> lines[2];
    bool ok = false;

    World() {
        dir = zeptest::UseQuietConfiguration("/tmp/bench_message.XXXXXX");
        if (dir.empty()) return;
        lines[0].reset(new LineWorld(Line::Tcp));
        lines[1].reset(new LineWorld(Line::Pty));
        ok = lines[0]->ok && lines[1]->ok;
    }
};

World& TheWorld() {
    static World* w = new World();
    return *w;
}

ST_ITEM Item() {
    ST_ITEM it;
    memset(&it, 0, sizeof it);
    it.size = sizeof it;
    it.type = 1;
    it.deptIndex = 1;
    it.amount = 1250;
    it.currency = 949;
    it.count = 1000;
    it.countPrecition = 3;
    snprintf(it.name, sizeof it.name, "%s", "PEYNIR 500 G");
    return it;
}

// The same bytes once more: the ECR takes a repeated number as the last one.
bool SendAgain(SimEcrLink& link, const simecr::Bytes& request) {
    if (link.GetLine() == Line::Tcp)
        return rawline::TcpExchange(static_cast<simecr::SimTcpTransport&>(link.Transport()).Port(), request);
    return rawline::PtyExchange(static_cast<simecr::SimSerialTransport&>(link.Transport()).SlavePath(),
                                request);
}

enum class Command { Echo, ItemSale };

void Run(benchmark::State& state, Command command, Line line, LogMode mode) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("simulated ECR not ready");
        return;
    }
    LineWorld& lw = *w.lines[line == Line::Pty];
    SimEcrLink& link = *lw.link;
    std::unique_ptr<ST_TICKET> ticket(new ST_TICKET());
    simecr::Bytes request;
    SetLogMode(mode);
    rawline::RunAgainstFloor(
        state, line == Line::Tcp ? rawline::kTcpPauseMs : rawline::kSerialPauseMs,
        [&] {
            if (command == Command::Echo) {
                ST_ECHO echo;
                memset(&echo, 0, sizeof echo);
                return FP3_Echo(link.Handle(), &echo, kTimeout) == 0;
            }
            ST_ITEM item = Item();
            return FP3_ItemSale(link.Handle(), lw.trx, &item, ticket.get(), kTimeout) == 0;
        },
        [&] { request = link.Transport().Requests().back(); },
        [&] { return SendAgain(link, request); }, kTargetUs[static_cast<int>(mode)]);
    SetLogMode(LogMode::Off);
}

#define ZEP_MESSAGE_BENCH(command, line, mode)                                             \
    void BM_##command##_##line##_Log##mode(benchmark::State& state) {                      \
        Run(state, Command::command, Line::line, LogMode::mode);                          \
    }                                                                                      \
    BENCHMARK(BM_##command##_##line##_Log##mode)                                           \
        ->UseManualTime()                                                                  \
        ->Unit(benchmark::kMillisecond)                                                    \
        ->Iterations(kPairs);

#define ZEP_MESSAGE_BENCH_MODES(command, line) \
    ZEP_MESSAGE_BENCH(command, line, Off)      \
    ZEP_MESSAGE_BENCH(command, line, Direct)   \
    ZEP_MESSAGE_BENCH(command, line, Queued)

ZEP_MESSAGE_BENCH_MODES(Echo, Tcp)
ZEP_MESSAGE_BENCH_MODES(ItemSale, Tcp)
ZEP_MESSAGE_BENCH_MODES(Echo, Pty)
ZEP_MESSAGE_BENCH_MODES(ItemSale, Pty)

}  // namespace
