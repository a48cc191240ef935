// Ticket response parser: a complete receipt (512 items, 24 payments with
// their bank parts, 1024 printed lines) read back page by page into one
// ticket record, each page an answer that fits the 24576-byte work buffer.
// Its floor, timed in the same run: one walk over every TLV of the same
// pages, into every group, reading each header once (counter floor_walk_us,
// and ratio = parse / walk).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FiscalPrinter.h"
#include "ZepFuntions.h"
#include "ZepLink.h"
#include "ZepLinkNames.h"
#include "../tests/support/QuietConfig.h"
#include "../tests/support/TicketAnswers.h"

namespace {

constexpr uint32_t kAnswer = zeptest::kReceiptAnswerType;
constexpr int kPages = zeptest::kReceiptPages;
using Receipt = zeptest::ReceiptAnswers;

// Logging off, so that the export's trace lines cost their switch test only.
void QuietConfiguration() {
    static bool done = false;
    if (done) return;
    done = true;
    zeptest::UseQuietConfiguration("/tmp/zep-bench-parse-XXXXXX", true);
}

// The groups of a ticket answer, which the floor walk goes into.
bool IsAnswerGroup(uint32_t tag) {
    static const uint32_t kGroups[] = {
        VOD_TAG_GROUP_COMMON, VOD_TAG_GROUP_TICKET_TABLOSU, VOD_TAG_GROUP_ITEM_TABLOSU,
        VOD_TAG_GROUP_OKC_ODEME_TABLOSU, VOD_EXT_DEVICE_VAS_LOYALTY_SERVICE, VOD_EXT_DEVICE_COMBINED_PAYMENT_TABLE,
        VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_RECORD, VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_RECORD,
    };
    for (uint32_t g : kGroups)
        if (g == tag) return true;
    return false;
}

// The floor: every TLV of the list once, groups entered; a sum of what was
// read, so that nothing is left out.
uint64_t WalkAnswer(const uint8_t* list, size_t len) {
    uint64_t sum = 0;
    size_t pos = 0;
    while (pos < len) {
        ZepTlvItem item{};
        if (!ZepReadTlvBounded(list + pos, len - pos, &item)) break;
        sum += item.tag ^ item.length;
        if (IsAnswerGroup(item.tag)) sum += WalkAnswer(item.value, item.length);
        pos += item.headerSize + item.length;
    }
    return sum;
}

using Clock = std::chrono::steady_clock;

template <bool kExport>
void ParseReceipt(benchmark::State& state) {
    static const Receipt receipt;
    QuietConfiguration();
    std::unique_ptr<ST_TICKET> ticket(new ST_TICKET);
    std::unique_ptr<ST_MULTIPLE_RETURN_CODE[]> recs(new ST_MULTIPLE_RETURN_CODE[kMaxReturnCodes]);
    size_t bytes = 0;
    for (const auto& p : receipt.pages) bytes += p.size();
    double parseSeconds = 0, walkSeconds = 0;
    uint64_t walked = 0;
    for (auto _ : state) {
        memset(ticket.get(), 0, sizeof *ticket);
        const Clock::time_point t0 = Clock::now();
        for (const auto& p : receipt.pages) {
            uint64_t h = 0x1234;
            uint16_t count = 0;
            uint32_t r = kExport
                             ? parse_FP3(&h, recs.get(), &count, kAnswer, p.data(),
                                         static_cast<uint16_t>(p.size()), ticket.get())
                             : parse_FP3_Sub(&h, recs.get(), kMaxReturnCodes, &count, kAnswer, p.data(),
                                             static_cast<uint16_t>(p.size()), ticket.get());
            benchmark::DoNotOptimize(r);
        }
        benchmark::ClobberMemory();
        const Clock::time_point t1 = Clock::now();
        for (const auto& p : receipt.pages) walked += WalkAnswer(p.data(), p.size());
        benchmark::DoNotOptimize(walked);
        const Clock::time_point t2 = Clock::now();
        const double parse = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(parse);
        parseSeconds += parse;
        walkSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    if (ticket->numberOfItemsInThis != ZEPLINK_TICKET_MAX_ITEMS ||
        ticket->numberOfPaymentsInThis != ZEPLINK_TICKET_MAX_PAYMENTS ||
        ticket->numberOfPrinterLinesInThis != ZEPLINK_TICKET_MAX_PRINTER_LINES) {
        state.SkipWithError("the receipt was not read completely");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["pages"] = kPages;
    if (state.iterations() > 0 && walkSeconds > 0) {
        state.counters["floor_walk_us"] = walkSeconds / static_cast<double>(state.iterations()) * 1e6;
        state.counters["ratio"] = parseSeconds / walkSeconds;
    }
}

void BM_ParseFullReceipt_Decode(benchmark::State& state) { ParseReceipt<false>(state); }
void BM_ParseFullReceipt_Export(benchmark::State& state) { ParseReceipt<true>(state); }
BENCHMARK(BM_ParseFullReceipt_Decode)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_ParseFullReceipt_Export)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
