// Report decoders: a full Z answer, a full P16 answer, a full DM answer and
// a last-transaction answer of 24 payments, as the simulated ECR gives
// them. Each prints its floor beside its figure in the same run (a single
// walk of the same bytes: every TLV of the answer and of its groups read
// once, nothing stored) and the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "Function.h"
#include "SimFunctions.h"
#include "ZepFuntions.h"
#include "ZepLinkFunctions.h"
#include "../tests/support/QuietConfig.h"

namespace {

using Clock = std::chrono::steady_clock;

void Quiet() {
    static bool done = !zeptest::UseQuietConfiguration("/tmp/zep-bench-reports-XXXXXX").empty();
    (void)done;
}

bool IsGroup(uint32_t tag) {
    static const uint32_t kGroups[] = {0xDF7F, 0x808B, 0x808C, 0x808E, 0x808D, 0x8091, 0x809A, 0xA280,
                                       0xA290, 0xA2A0, 0xA2A3, 0xA2B0, 0xA2E0, 0xA2E6, 0xDF58, 0xD011,
                                       0xDFED3F, 0xDFF07C, 0xDFF080};
    for (uint32_t g : kGroups)
        if (g == tag) return true;
    return false;
}

size_t SingleWalk(const uint8_t* p, size_t n) {
    size_t pos = 0, count = 0;
    while (pos < n) {
        ZepTlvItem t{};
        if (!ZepReadTlvBounded(p + pos, n - pos, &t)) break;
        ++count;
        if (IsGroup(t.tag)) count += SingleWalk(t.value, t.length);
        pos += static_cast<size_t>(t.headerSize) + t.length;
    }
    return count;
}

template <typename F>
double Timed(F&& f) {
    auto t0 = Clock::now();
    f();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
}

template <typename Rec, typename Decode>
void Run(benchmark::State& state, const simecr::Bytes& answer, Decode decode) {
    Quiet();
    std::unique_ptr<Rec> rec(new Rec);
    double figure = 0, floor = 0;
    for (auto _ : state) {
        memset(rec.get(), 0, sizeof(Rec));
        figure += Timed([&] {
            uint32_t rc = decode(answer.data(), static_cast<uint16_t>(answer.size()), rec.get());
            benchmark::DoNotOptimize(rc);
        });
        floor += Timed([&] { benchmark::DoNotOptimize(SingleWalk(answer.data(), answer.size())); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(answer.size());
    state.counters["figure_us"] = figure / n / 1000.0;
    state.counters["floor_us"] = floor / n / 1000.0;
    state.counters["ratio"] = floor > 0 ? figure / floor : 0;
}

void BM_DecodeZReport(benchmark::State& state) {
    static const simecr::Bytes answer = simecr::SimFunctions::ZReport();
    Run<ST_Z_REPORT>(state, answer, function::DecodeZReport);
}

void BM_DecodeZReportP16(benchmark::State& state) {
    static const simecr::Bytes answer = simecr::SimFunctions::ZReportP16();
    Run<ST_Z_REPORT_P16>(state, answer, function::DecodeZReportP16);
}

void BM_DecodeDmReport(benchmark::State& state) {
    static const simecr::Bytes answer = simecr::SimFunctions::DmReport();
    Run<ST_DM_REPORT>(state, answer, function::DecodeDmReport);
}

void BM_DecodeLastTrans24Payments(benchmark::State& state) {
    static const simecr::Bytes answer = simecr::SimFunctions::LastTrans(24);
    Run<ST_LAST_TRANS_INFO>(state, answer, function::DecodeLastTrans);
}

}  // namespace

BENCHMARK(BM_DecodeZReport);
BENCHMARK(BM_DecodeZReportP16);
BENCHMARK(BM_DecodeDmReport);
BENCHMARK(BM_DecodeLastTrans24Payments);
