// Background transaction data of 62400 bytes in 10 pages, read page by page
// with the digest check, beside its floor in the same run (a single walk of
// the same 10 answers, and the SHA-256 of the stored bytes alone); and one text dialog against the simulated ECR over
// loopback TCP beside a raw exchange of the same bytes (RawExchange.h).
// The target: under 1 ms of library time per page, the SHA-256 included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GetDialogInput.h"
#include "RawExchange.h"
#include "SimDialogs.h"
#include "VovPolarSSL.h"
#include "ZepFuntions.h"
#include "ZepLink.h"
#include "BenchFloor.h"
#include "../tests/support/QuietConfig.h"

namespace {

using benchfloor::SingleWalk;
using benchfloor::Timed;
using Clock = std::chrono::steady_clock;
using simecr::Bytes;
using simecr::EncodeTlv;

// Times two library paths against floors measured in the same loop. The data benchmark builds its
// answers once, feeds them in order through ReadDataPage into a single record and has
// CheckDataDigest judge the whole, with no link involved. The dialog benchmark sends a real
// request to a simulated ECR, then replays the bytes that arrived there over a plain socket. Both
// set up the quiet configuration before anything is timed.
constexpr int kPages = 10, kItemsPerPage = 10, kItemSize = 620;

void Quiet() {
    // The static initialiser runs once per process, so entering the benchmark function again does
    // not set up the configuration a second time.
    static bool done = !zeptest::UseQuietConfiguration("/tmp/zep-bench-background-XXXXXX").empty();
    (void)done;
}

Bytes Le(uint32_t v, size_t w) {
    Bytes b(w);
    for (size_t i = 0; i < w; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// The ten answers as the ECR sends them, the digest on the last.
std::vector<Bytes> DataPages() {
    Bytes all;
    std::vector<Bytes> items;
    for (int i = 0; i < kPages * kItemsPerPage; ++i) {
        items.push_back(Bytes(kItemSize, static_cast<uint8_t>('A' + i % 26)));
        // The digest covers whole TLVs, not bare values: 3 tag bytes and 3 length bytes before 620
        // data bytes, 626 per item.
        simecr::Append(all, EncodeTlv(0xDFC191, items.back()));
    }
    uint8_t digest[32];
    vovssl::Sha256(all.data(), all.size(), digest);
    std::vector<Bytes> pages;
    for (int p = 0; p < kPages; ++p) {
        Bytes g = EncodeTlv(0xDFC170, Bytes(12, 'M'));
        simecr::Append(g, EncodeTlv(0xDFC171, Bytes(10, 'H')));
        simecr::Append(g, EncodeTlv(0xDFC172, Le(1, 4)));
        simecr::Append(g, EncodeTlv(0xDFC178, Le(kPages * kItemsPerPage, 2)));
        // Second occurrence of the same tag: the first holds the total of 100, this one the page's
        // 10, so only their order tells them apart.
        simecr::Append(g, EncodeTlv(0xDFC178, Le(kItemsPerPage, 2)));
        for (int i = 0; i < kItemsPerPage; ++i) simecr::Append(g, EncodeTlv(0xDFC191, items[p * kItemsPerPage + i]));
        if (p == kPages - 1) simecr::Append(g, EncodeTlv(0xDF820E, digest, sizeof digest));
        Bytes body = EncodeTlv(0xDF02, EncodeTlv(0xDFEF06, Bytes{0, 0}));
        simecr::Append(body, EncodeTlv(0xDF6E, g));
        pages.push_back(body);
    }
    return pages;
}

void BM_BackgroundData10Pages(benchmark::State& state) {
    Quiet();
    static const std::vector<Bytes> pages = DataPages();
    std::unique_ptr<ST_BACKGROUND_TRANS_DATA> data(new ST_BACKGROUND_TRANS_DATA);
    double figure = 0, floor = 0, hash = 0;
    for (auto _ : state) {
        memset(data.get(), 0, sizeof *data);
        // Both outlive the page loop: every page gets the same used, and the digest check needs
        // the two values after the last page.
        uint32_t used = 0, total = 0;
        figure += Timed([&] {
            for (const Bytes& p : pages) {
                dialogs::PageCounts c;
                uint8_t digest[32];
                bool has = false;
                dialogs::ReadDataPage(nullptr, p.data(), static_cast<uint16_t>(p.size()), data.get(), &used, &c,
                                      digest, &has);
                // Only the last page carries a digest, so the copy waits for has.
                if (has) memcpy(data->Sha256, digest, sizeof digest);
                total = c.total;
            }
            dialogs::CheckDataDigest(data.get(), used, total);
        });
        // A good run leaves Handle at 0 and stores 100 items of 626 bytes, 62600 in all.
        if (data->Handle != 0 || data->DataLength != kPages * kItemsPerPage * (kItemSize + 6))
            state.SkipWithError("the data did not check");
        floor += Timed([&] {
            for (const Bytes& p : pages) benchmark::DoNotOptimize(SingleWalk(p.data(), p.size()));
        });
        // The digest alone over the stored bytes: most of a page's cost.
        hash += Timed([&] {
            uint8_t d[32];
            vovssl::Sha256(data->Data, data->DataLength, d);
            benchmark::DoNotOptimize(d[0]);
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(data->DataLength);
    // The sums are nanoseconds over all iterations: 500000 ns in 5 iterations of 10 pages gives 10
    // us a page. The benchmark's own time also includes the floor and the lone digest, so compare
    // these counters instead.
    state.counters["page_us"] = figure / n / kPages / 1000.0;
    state.counters["floor_page_us"] = floor / n / kPages / 1000.0;
    state.counters["sha256_page_us"] = hash / n / kPages / 1000.0;
    state.counters["target_page_us"] = 1000;
    state.counters["ratio"] = floor > 0 ? figure / floor : 0;
}

void BM_TextDialogTcp(benchmark::State& state) {
    const std::string dir = zeptest::UseQuietConfiguration("/tmp/zep-bench-dialog-XXXXXX");
    simecr::SimEcr ecr;
    simecr::SimEcrLink link(ecr, simecr::Line::Tcp, "BENCH");
    simecr::SimDialogs model;
    model.Attach(ecr);
    simecr::SimOperator op;
    op.value = Bytes{'O', 'K'};
    model.Script(0x200, op);
    if (dir.empty() || link.Status() != 0) {
        state.SkipWithError("simulated ECR not ready");
        return;
    }
    Bytes request;
    // The cast holds because the link was created with Line::Tcp.
    const uint16_t port = static_cast<simecr::SimTcpTransport&>(link.Transport()).Port();
    rawline::RunAgainstFloor(
        state, rawline::kTcpPauseMs,
        [&] {
            char value[16];
            uint32_t code = 0;
            return FP3_GetDialogInput_Text(link.Handle(), &code, 0xDFEE01, "BASLIK", "ADINIZ", "", value,
                                           sizeof value, 1000) == 0;
        },
        [&] { request = link.Transport().Requests().back(); },
        [&] { return rawline::TcpExchange(port, request); });
    // Stopped while model and op still exist: locals are destroyed in reverse order, so model
    // would go before link.
    link.Transport().Stop();
}

}  // namespace

BENCHMARK(BM_BackgroundData10Pages)->Unit(benchmark::kMicrosecond);
// Manual time, because RunAgainstFloor reports only the library's share of each round. The floor
// alone sleeps 100 ms a round, so the 20 rounds take at least 2 s.
BENCHMARK(BM_TextDialogTcp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
