// Receipts against the simulated ECR on loopback TCP, with the default log
// switches (the LOG element of the library's own default file): 50 items
// sold one command at a time, the same receipt as one batch, and the
// building of a batch of 1024 commands.
//
// Floors, measured in the same run: the receipts beside a plain client that
// sends the same request frames to a transport answering each with the
// answer recorded for it (one connection per exchange, the same 100 ms pause
// after connecting); the counters give the floor, the library's time per
// exchange beyond it and the ratio with the pauses taken out of both. The
// batch building beside the codec writing the same TLVs.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "DefaultLog.h"
#include "SimReceipt.h"
#include "SimTransport.h"
#include "ZepFuntions.h"
#include "ZepLink.h"

namespace {

constexpr int32_t kTimeout = 5000;
constexpr int kItems = 50;
// Used twice: RawExchanges sleeps this long and FloorCounters subtracts it from both sides, so a
// value other than the link's own pause would distort the ratio.
constexpr int kConnectPauseMs = 100;   // the link's pause after a TCP connect

using Clock = std::chrono::steady_clock;
using simecr::Bytes;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One request message and the answer it got.
struct Exchange {
    // Both messages are kept without length prefix and LRC; RawExchanges frames the request again
    // itself.
    Bytes request;
    Bytes answer;
};

// The index makes each item distinct: item 7 has amount 107 and the name URUN 007. A change to the
// amount must be repeated in ReceiptTotal.
ST_ITEM Item(int i) {
    ST_ITEM it;
    // Zeroes the fields that are not set below.
    memset(&it, 0, sizeof it);
    it.size = sizeof it;
    it.type = 1;
    it.deptIndex = 1;
    it.amount = 100 + static_cast<uint32_t>(i);
    it.currency = 949;
    it.count = 1000;
    it.countPrecition = 3;
    snprintf(it.name, sizeof it.name, "URUN %03d", i);
    return it;
}

ST_PAYMENT_REQUEST Cash(uint32_t amount) {
    ST_PAYMENT_REQUEST p;
    memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.typeOfPayment = 1;
    p.subtypeOfPayment = 1;
    p.payAmount = amount;
    p.payAmountCurrencyCode = 949;
    return p;
}

// Must add up what Item() charges, or the cash payment would not match the receipt: 50 * 100 plus
// 0 + 1 + ... + 49 = 1225 gives 6225.
uint32_t ReceiptTotal() {
    uint32_t s = 0;
    for (int i = 0; i < kItems; ++i) s += 100 + static_cast<uint32_t>(i);
    return s;
}

// One paired interface to one simulated ECR for the whole run.
struct Bench {
    // Stays empty until the directory exists, which is how the destructor knows whether there is
    // anything to remove.
    std::string dir;
    std::unique_ptr<simecr::SimReceiptEcr> ecr;
    std::unique_ptr<simecr::SimEcrLink> link;
    uint32_t hInt = 0;
    bool ok = false;
    // Guards recording and recorded, which both the benchmark and the transport's handler touch.
    std::mutex m;
    bool recording = false;
    std::vector<Exchange> recorded;

    // Switching on also empties the list, so a benchmark that does so in every iteration ends up
    // with the last receipt alone. Switching off keeps what was recorded.
    void Record(bool on) {
        std::lock_guard<std::mutex> hold(m);
        recording = on;
        if (on) recorded.clear();
    }
    // Returns a copy, so the replay can go through it without holding the lock.
    std::vector<Exchange> Recorded() {
        std::lock_guard<std::mutex> hold(m);
        return recorded;
    }

    // Each step needs the one before it, and any early return leaves ok false, on which the
    // receipt benchmarks skip with an error.
    Bench() {
        char tmpl[] = "/tmp/zep_bench_receipt_XXXXXX";
        // mkdtemp writes the final name into its argument, so this has to be an array and not a
        // literal.
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        const std::string log = benchlog::DefaultLogElement();
        // Without the LOG element the run would not measure the default log switches, so it is
        // given up.
        if (log.empty()) return;
        FILE* f = fopen((dir + "/ZEP.XML").c_str(), "wb");
        if (!f) return;
        fprintf(f,
                "<?xml version=\"1.0\" encoding=\"iso-8859-9\" ?>\r\n<ZEP>\r\n\t<DLL>\r\n"
                "\t\t<IsCheckStructVersion>TRUE</IsCheckStructVersion>\r\n\t</DLL>\r\n%s</ZEP>\r\n",
                log.c_str());
        fclose(f);
        // The file has to be written and closed before this call, and the call comes before the
        // link is made, so that the interface works under these settings.
        if (SetXmlFilePath(dir.c_str()) != 0) return;
        ecr.reset(new simecr::SimReceiptEcr());
        link.reset(new simecr::SimEcrLink(*ecr, simecr::Line::Tcp));
        if (link->Status() != 0) return;
        simecr::RequestHandler serve = ecr->Handler();
        // Wraps the ECR's own handler to note each pair. The ECR answers before the lock is taken,
        // so only the bookkeeping is done under it.
        link->Transport().SetHandler([this, serve](const Bytes& request) {
            Bytes answer = serve(request);
            std::lock_guard<std::mutex> hold(m);
            if (recording) recorded.push_back(Exchange{request, answer});
            return answer;
        });
        // Recording is still off here, so the pairing exchanges never reach the floor.
        if (link->Pair() != 0) return;
        hInt = link->Handle();
        ok = true;
    }

    ~Bench() {
        // The link was built on *ecr, so it has to go first.
        link.reset();
        ecr.reset();
        if (!dir.empty()) {
            std::string cmd = "rm -rf '" + dir + "'";
            if (system(cmd.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", dir.c_str());
        }
    }
};

// Both receipt benchmarks share this one pairing; the static's destructor removes the scratch
// directory at exit.
Bench& TheBench() {
    static Bench b;
    return b;
}

// recv may return fewer bytes than asked for, so it is repeated until n is used up. A closed
// connection (0) or an error (-1) fails the whole read.
bool ReadFull(int fd, uint8_t* p, size_t n) {
    while (n) {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The floor: the recorded request frames from a plain client, each answered
// with its recorded answer; seconds for all of them, or -1.
double RawExchanges(const std::vector<Exchange>& exchanges) {
    simecr::SimTcpTransport replay;
    if (!replay.Start()) return -1;
    size_t next = 0;
    // Answers go out by position, whatever the request says, so the requests must be sent one at a
    // time in recorded order. Past the end the answer is empty.
    replay.SetHandler([&](const Bytes&) { return next < exchanges.size() ? exchanges[next++].answer : Bytes(); });
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(replay.Port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Started after the transport is up, so the time covers connecting, pausing, sending,
    // receiving and closing, but not the setup.
    const Clock::time_point start = Clock::now();
    for (const Exchange& e : exchanges) {
        // The frame is a two-byte length, high byte first, then the message and its LRC. The
        // length counts the message alone: 300 bytes give 01 2C and a frame of 303 bytes.
        Bytes frame = {static_cast<uint8_t>(e.request.size() >> 8), static_cast<uint8_t>(e.request.size())};
        frame.insert(frame.end(), e.request.begin(), e.request.end());
        frame.push_back(simecr::Lrc(e.request.data(), e.request.size()));
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        bool good = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        if (good) std::this_thread::sleep_for(std::chrono::milliseconds(kConnectPauseMs));
        // Every step runs only if the ones before it succeeded, so the socket is closed in one
        // place for success and failure alike.
        good = good && send(fd, frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size());
        uint8_t head[2];
        good = good && ReadFull(fd, head, 2);
        Bytes answer(((size_t(head[0]) << 8) | head[1]) + 1);
        good = good && ReadFull(fd, answer.data(), answer.size());
        close(fd);
        if (!good) return -1;
    }
    return Seconds(Clock::now() - start);
}

// The floor counters of a receipt benchmark: the library's seconds per
// receipt beside the raw exchange of the same frames.
void FloorCounters(benchmark::State& state, double librarySeconds, const std::vector<Exchange>& exchanges,
                   int rawRuns) {
    // Both sizes are divisors below.
    if (exchanges.empty() || state.iterations() == 0) return;
    double raw = 0;
    for (int i = 0; i < rawRuns; ++i) {
        double r = RawExchanges(exchanges);
        if (r < 0) {
            state.SkipWithError("raw exchange failed");
            return;
        }
        raw += r;
    }
    raw /= rawRuns;
    const double lib = librarySeconds / static_cast<double>(state.iterations());
    // For the 54 exchanges of the item-by-item receipt this is 5.4 s. If the library took 5.9 s
    // and the raw run 5.6 s, the library is 0.3 s / 54, about 5.6 ms, beyond the floor per
    // exchange, and the ratio without pauses is 0.5 / 0.2 = 2.5.
    const double pauses = exchanges.size() * kConnectPauseMs / 1000.0;
    state.counters["floor_ms"] = raw * 1e3;
    state.counters["beyond_floor_ms_per_exchange"] = (lib - raw) * 1e3 / static_cast<double>(exchanges.size());
    // Skipped when the raw time does not exceed the pauses, as the divisor would be zero or
    // negative.
    if (raw > pauses) state.counters["ratio_without_pauses"] = (lib - pauses) / (raw - pauses);
}

void BM_ReceiptItemByItem(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no simulated ECR");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        // Before the clock starts, so clearing the list is not timed.
        b.Record(true);
        const Clock::time_point start = Clock::now();
        uint64_t h = 0;
        uint8_t uid[24] = {};
        if (FP3_Start(b.hInt, &h, 0, uid, 0, nullptr, 0, nullptr, 0, kTimeout) != 0) {
            state.SkipWithError("start failed");
            return;
        }
        for (int i = 0; i < kItems; ++i) {
            ST_ITEM it = Item(i);
            if (FP3_ItemSale(b.hInt, h, &it, nullptr, kTimeout) != 0) {
                state.SkipWithError("item sale failed");
                return;
            }
        }
        ST_PAYMENT_REQUEST cash = Cash(ReceiptTotal());
        // The || stops at the first failure, so no payment follows a failed pretotal and no close
        // a failed payment.
        if (FP3_Pretotal(b.hInt, h, nullptr, kTimeout) != 0 || FP3_Payment(b.hInt, h, &cash, nullptr, kTimeout) != 0 ||
            FP3_Close(b.hInt, h, kTimeout) != 0) {
            state.SkipWithError("receipt end failed");
            return;
        }
        seconds += Seconds(Clock::now() - start);
    }
    b.Record(false);
    // Start, pretotal, payment and close come on top of the items: 54 in all.
    state.counters["exchanges"] = kItems + 4;
    // One replay is enough, since it already averages over 54 exchanges and spends 5.4 s in
    // pauses. The batch has a single exchange and is replayed five times.
    FloorCounters(state, seconds, b.Recorded(), 1);
}
// Real time, because the thread spends most of a receipt asleep or waiting, which CPU time would
// miss.
BENCHMARK(BM_ReceiptItemByItem)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Builds the same receipt in one buffer, each prepare call appending at len, and sends it as a
// single exchange. The building is part of the measured time.
void BM_ReceiptAsOneBatch(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no simulated ECR");
        return;
    }
    std::vector<uint8_t> cmds(0x6000);
    std::vector<ST_MULTIPLE_RETURN_CODE> results(1024);
    double seconds = 0;
    for (auto _ : state) {
        b.Record(true);
        const Clock::time_point start = Clock::now();
        int32_t len = 0;
        // max is the limit for the whole batch, 24576 - 12 = 24564, and each call gets what is
        // left of it. It also keeps len within the 16 bits passed to FP3_MultipleCommand.
        const int32_t max = static_cast<int32_t>(cmds.size()) - 12;
        len += FP3_prepare_Start(cmds.data(), max, 0, nullptr, 0, nullptr, 0, nullptr, 0);
        for (int i = 0; i < kItems; ++i) {
            ST_ITEM it = Item(i);
            len += prepare_ItemSale(cmds.data() + len, max - len, &it);
        }
        ST_PAYMENT_REQUEST cash = Cash(ReceiptTotal());
        len += prepare_Pretotal(cmds.data() + len, max - len);
        len += prepare_Payment(cmds.data() + len, max - len, &cash);
        len += prepare_Close(cmds.data() + len, max - len);
        uint64_t h = 0;
        uint16_t count = 0;
        uint32_t rc = FP3_MultipleCommand(b.hInt, &h, results.data(), &count, cmds.data(),
                                          static_cast<uint16_t>(len), nullptr, kTimeout);
        // The count is tested before it is used as an index, so the last result read is entry 53,
        // that of the close.
        if (rc != 0 || count != kItems + 4 || results[count - 1].retcode != 0) {
            state.SkipWithError("batch failed");
            return;
        }
        seconds += Seconds(Clock::now() - start);
    }
    b.Record(false);
    state.counters["exchanges"] = 1;
    FloorCounters(state, seconds, b.Recorded(), 5);
}
BENCHMARK(BM_ReceiptAsOneBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The TLVs of a built batch: each group's inner TLVs, for the floor.
struct Tlv {
    uint32_t tag;
    const uint8_t* value;
    uint16_t length;
};
// Splits the batch into groups and each group into its TLVs, stopping at the first one that cannot
// be read within the bytes left. The values are not copied: they point into p, which must outlive
// the result.
std::vector<std::vector<Tlv>> GroupsOf(const uint8_t* p, size_t n) {
    std::vector<std::vector<Tlv>> groups;
    ZepTlvItem g{};
    for (size_t pos = 0; pos < n && ZepReadTlvBounded(p + pos, n - pos, &g); pos += g.headerSize + g.length) {
        // Added before the inner loop, so a group without inner TLVs still counts and is written
        // again as an empty one.
        groups.emplace_back();
        ZepTlvItem t{};
        for (size_t q = 0; q < g.length && ZepReadTlvBounded(g.value + q, g.length - q, &t);
             q += t.headerSize + t.length)
            groups.back().push_back(Tlv{t.tag, t.value, t.length});
    }
    return groups;
}

// The floor: the codec alone writing the same TLVs, group by group.
int32_t WriteGroups(const std::vector<std::vector<Tlv>>& groups, uint8_t* buf, int32_t max) {
    int32_t len = 0;
    // A group's length stands in front of its content, so the inner TLVs are collected here first
    // and then written as one value.
    uint8_t scratch[6144];
    for (const std::vector<Tlv>& g : groups) {
        uint16_t n = 0;
        for (const Tlv& t : g)
            n = static_cast<uint16_t>(n + zepSetTLVEx(scratch + n, static_cast<uint16_t>(sizeof scratch - n), t.tag,
                                                      t.value, t.length));
        // The codec takes the room as 16 bits. Without the cap, the 131072 bytes free at the start
        // would be cut to 0.
        len += zepSetTLVEx(buf + len, static_cast<uint16_t>(max - len > 0xFFFF ? 0xFFFF : max - len), 0xDF72,
                           scratch, n);
    }
    return len;
}

void BM_BuildBatch1024(benchmark::State& state) {
    std::vector<uint8_t> buf(1024 * 128);
    std::vector<uint8_t> copy(buf.size());
    std::vector<ST_ITEM> items;
    // Filled in advance, so the timed loop only encodes.
    for (int i = 0; i < 1024; ++i) items.push_back(Item(i));
    int64_t bytes = 0;
    double buildSeconds = 0, floorSeconds = 0;
    std::vector<std::vector<Tlv>> groups;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        int32_t len = 0;
        for (int i = 0; i < 1024; ++i)
            len += prepare_ItemSale(buf.data() + len, static_cast<int32_t>(buf.size()) - len, &items[i]);
        benchmark::DoNotOptimize(buf.data());
        const Clock::time_point t1 = Clock::now();
        if (groups.empty()) {
            // The floor writes into buf again, so the groups must point into a copy. The copy is
            // also what the floor's output is compared with, and it is taken once, as each
            // iteration builds the same bytes.
            copy.assign(buf.begin(), buf.begin() + len);
            groups = GroupsOf(copy.data(), copy.size());
        }
        int32_t again = WriteGroups(groups, buf.data(), static_cast<int32_t>(buf.size()));
        benchmark::DoNotOptimize(buf.data());
        const Clock::time_point t2 = Clock::now();
        // The floor counts only if it did the same work, so its output must match the built batch
        // in length and in every byte.
        if (again != len || memcmp(buf.data(), copy.data(), static_cast<size_t>(len)) != 0) {
            state.SkipWithError("the floor wrote other bytes");
            return;
        }
        // Only the building is reported as the benchmark's time; the floor goes into its own
        // counter.
        state.SetIterationTime(Seconds(t1 - t0));
        buildSeconds += Seconds(t1 - t0);
        floorSeconds += Seconds(t2 - t1);
        bytes += len;
    }
    state.SetBytesProcessed(bytes);
    state.counters["commands"] = 1024;
    if (state.iterations() > 0 && floorSeconds > 0) {
        state.counters["floor_us"] = floorSeconds / static_cast<double>(state.iterations()) * 1e6;
        state.counters["ratio"] = buildSeconds / floorSeconds;
    }
}
BENCHMARK(BM_BuildBatch1024)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
