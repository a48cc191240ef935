// The JSON exports beside their twins, in the same run.
//
// Sale: a 50-item receipt against the simulated ECR on loopback TCP, the
// items sold alternately with Json_FP3_ItemSale and with its twin
// FP3_ItemSale on the same receipt; the twin's time per call is the floor,
// the counters give what the JSON layer adds per call and the ratio.
// Parse: Json_parse_FP3 of the largest ticket answer (a page of the full
// receipt) beside its floor, parse_FP3 of the same bytes plus TicketToJson
// of the ticket it fills.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "SimReceipt.h"
#include "TicketAnswers.h"
#include "VovJson.h"
#include "ZepLink.h"
#include "../tests/support/QuietConfig.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kTimeout = 5000;
constexpr int kItems = 50;
// Room for one ticket's JSON text, 4 MiB; the constant sizes the buffer and is passed as its
// limit, so the two cannot drift apart.
constexpr int32_t kTicketRoom = 4 << 20;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The simulated ECR, a TCP link to it and the paired interface handle. ok turns true only after
// both the link and the pairing succeeded, so hInt means something only then. The ECR is declared
// before the link that refers to it, so it is destroyed after it.
struct Link {
    std::unique_ptr<simecr::SimReceiptEcr> ecr;
    std::unique_ptr<simecr::SimEcrLink> link;
    uint32_t hInt = 0;
    bool ok = false;
    Link() {
        ecr.reset(new simecr::SimReceiptEcr());
        link.reset(new simecr::SimEcrLink(*ecr, simecr::Line::Tcp));
        if (link->Status() != 0) return;
        // The receipt side has to be on the transport before Pair sends anything over it.
        ecr->Attach(link->Transport());
        if (link->Pair() != 0) return;
        hInt = link->Handle();
        ok = true;
    }
};

// Builds item i of the receipt. Price and name vary with i, so item 7 costs 107 and is called
// "URUN 007"; fields not set here stay zero.
ST_ITEM Item(int i) {
    ST_ITEM it;
    memset(&it, 0, sizeof it);
    it.type = 1;
    it.deptIndex = 1;
    it.amount = 100 + static_cast<uint32_t>(i);
    it.currency = 949;
    it.count = 1000;
    it.countPrecition = 3;
    snprintf(it.name, sizeof it.name, "URUN %03d", i);
    return it;
}

void BM_JsonItemSale(benchmark::State& state) {
    // Static, so the link is set up and paired once even if the benchmark function is entered
    // again.
    static Link l;
    if (!l.ok) {
        state.SkipWithError("no simulated ECR");
        return;
    }
    std::vector<char> ticket(kTicketRoom), itemOut(8192), itemJson(8192);
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    double json = 0, twin = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        uint64_t h = 0;
        // The nine characters match the length 9 given to FP3_Start; the rest of the array is
        // zero.
        uint8_t uid[24] = "UID-BENCH";
        if (FP3_Start(l.hInt, &h, 0, uid, 9, nullptr, 0, nullptr, 0, kTimeout) != 0) {
            state.SkipWithError("start failed");
            return;
        }
        // Even items go through JSON and odd ones through the twin, 25 each. Alternating lets both
        // meet the receipt at about the same length, so its growth does not favour either side.
        for (int i = 0; i < kItems; ++i) {
            ST_ITEM it = Item(i);
            if (i % 2 == 0) {
                // The item's text is made before the clock starts, so the figure covers the export
                // alone.
                ItemToJson(nullptr, itemJson.data(), 8192, &it, 3);
                Clock::time_point a = Clock::now();
                uint32_t rc = Json_FP3_ItemSale(l.hInt, h, itemJson.data(), itemOut.data(), 8192, ticket.data(),
                                                kTicketRoom, kTimeout);
                json += Seconds(Clock::now() - a);
                if (rc != 0) state.SkipWithError("Json_FP3_ItemSale failed");
            } else {
                memset(t.get(), 0, sizeof *t);
                Clock::time_point a = Clock::now();
                uint32_t rc = FP3_ItemSale(l.hInt, h, &it, t.get(), kTimeout);
                twin += Seconds(Clock::now() - a);
                if (rc != 0) state.SkipWithError("FP3_ItemSale failed");
            }
        }
        // Voids the receipt outside both timed spans, so that the next iteration can start its
        // own.
        FP3_VoidAll(l.hInt, h, nullptr, kTimeout);
        // Counts the calls of one kind, 25 per receipt, which makes it the divisor for both
        // totals.
        calls += kItems / 2;
    }
    double perJson = json / static_cast<double>(calls), perTwin = twin / static_cast<double>(calls);
    state.counters["json_ms"] = perJson * 1e3;
    state.counters["floor_twin_ms"] = perTwin * 1e3;
    state.counters["added_ms"] = (perJson - perTwin) * 1e3;
    state.counters["ratio"] = perTwin > 0 ? perJson / perTwin : 0;
}
BENCHMARK(BM_JsonItemSale)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_JsonParseTicket(benchmark::State& state) {
    // The length is handed over as 16 bits, so the page has to stay within 65535 bytes.
    const std::vector<uint8_t> page = zeptest::ReceiptPage(0);
    const uint16_t len = static_cast<uint16_t>(page.size());
    std::vector<char> ticket(kTicketRoom), results(1 << 20);
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    std::vector<ST_MULTIPLE_RETURN_CODE> recs(1024);
    double json = 0, parse = 0, write = 0;
    int64_t n = 0;
    for (auto _ : state) {
        uint16_t count = 0;
        Clock::time_point a = Clock::now();
        uint32_t rc = Json_parse_FP3(0, results.data(), 1 << 20, &count, zeptest::kReceiptAnswerType, page.data(), len,
                                     ticket.data(), kTicketRoom, 1, 0);
        Clock::time_point b = Clock::now();
        // Clearing the ticket falls between b and c and so counts towards the floor's parse share.
        memset(t.get(), 0, sizeof *t);
        uint64_t h = 0;
        // The codes are merged, so the single check after the last clock reading covers both
        // parsers.
        rc |= parse_FP3(&h, recs.data(), &count, zeptest::kReceiptAnswerType, page.data(), len, t.get());
        Clock::time_point c = Clock::now();
        bool ok = TicketToJson(nullptr, ticket.data(), kTicketRoom, t.get(), 0);
        Clock::time_point d = Clock::now();
        if (rc != 0 || !ok) state.SkipWithError("parse failed");
        json += Seconds(b - a);
        parse += Seconds(c - b);
        write += Seconds(d - c);
        ++n;
    }
    // The floor is the sum of both twin steps: 1.5 ms of parsing and 0.5 ms of writing make 2 ms,
    // and an export of 3 ms then shows 1 ms added and a ratio of 1.5.
    double floor = (parse + write) / static_cast<double>(n), per = json / static_cast<double>(n);
    state.counters["json_ms"] = per * 1e3;
    state.counters["floor_parse_and_write_ms"] = floor * 1e3;
    state.counters["of_which_write_ms"] = write / static_cast<double>(n) * 1e3;
    state.counters["added_ms"] = (per - floor) * 1e3;
    state.counters["ratio"] = floor > 0 ? per / floor : 0;
}
BENCHMARK(BM_JsonParseTicket)->Unit(benchmark::kMillisecond);

// Initialised at namespace scope, so the quiet configuration is chosen before main runs any
// benchmark and before the static Link is built.
const bool kQuiet = !zeptest::UseQuietConfiguration("/tmp/zep-bench-json-api-XXXXXX").empty();

}  // namespace
