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
#include "../tests/support/TlvBuilder.h"

namespace {

constexpr uint32_t kAnswer = 0xFF8F89;
constexpr int kPages = 8;
constexpr int kItemsPerPage = ZEPLINK_TICKET_MAX_ITEMS / kPages;
constexpr int kPaymentsPerPage = ZEPLINK_TICKET_MAX_PAYMENTS / kPages;
constexpr int kLinesPerPage = ZEPLINK_TICKET_MAX_PRINTER_LINES / kPages;

using Tlv = zeptest::TlvList;

Tlv Item(int index) {
    uint8_t rec[40] = {};
    rec[0] = 1;
    uint32_t price = 150 + index;
    memcpy(rec + 4, &price, 4);
    Tlv g;
    g.U16(VOD_EXT_DEVICE_FIS_ITEM_INDEX, static_cast<uint16_t>(index))
        .Raw(VOD_EXT_DEVICE_FIS_ITEM_GROUP_V1, rec, sizeof rec)
        .Text(VOD_EXT_DEVICE_FIS_ITEM_ADI, "EKMEK 1 KG " + std::to_string(index))
        .Text(VOD_EXT_DEVICE_FIS_ITEM_BARCODE, "869" + std::to_string(1000000 + index));
    return g;
}

Tlv Payment(int index) {
    Tlv g;
    g.U16(VOD_EXT_DEVICE_ODEME_INDEX, static_cast<uint16_t>(index))
        .U64(VOD_EXT_DEVICE_ODEME_TIP_YENI, 4).U8(VOD_EXT_DEVICE_ODEME_ALT_TIP, 1)
        .Bcd(VOD_EXT_DEVICE_ODEME_TUTAR, 1000, 6).Bcd(VOD_EXT_DEVICE_ODEME_TUTAR, 1000, 6)
        .Bcd(VOD_EXT_DEVICE_ODEME_PARA_BIRIMI, 949, 2).Bcd(VOD_EXT_DEVICE_ODEME_PARA_BIRIMI, 949, 2)
        .U16(VOD_EXT_DEVICE_ODEME_BKM_ID_U16, 62).U32(VOD_EXT_DEVICE_ODEME_BATCH_NO, 12)
        .U32(VOD_EXT_DEVICE_ODEME_STAN, 300 + index).Text(VOD_EXT_DEVICE_REFUND_RRN, "000000123456")
        .Text(VOD_EXT_DEVICE_ODEME_KART_PAN, "454360******0001")
        .Text(VOD_EXT_DEVICE_ODEME_BANKNAME, "BANKA").Text(VOD_EXT_DEVICE_ODEME_TERMINAL_ID, "T0000001")
        .Text(VOD_EXT_DEVICE_ODEME_MERCHANT_ID, "000000000012345").Text(VOD_EXT_DEVICE_ODEME_ONAY_KOD, "123456")
        .Text(VOD_EXT_DEVICE_ODEME_ERROR_CODE, "00").Text(VOD_EXT_DEVICE_ODEME_ERROR_TEXT, "ONAYLANDI")
        .U8(VOD_EXT_DEVICE_ODEME_BONUS_INDEX, 2).Bcd(VOD_EXT_DEVICE_ODEME_BONUS_TUTAR, 10, 6)
        .Text(VOD_EXT_DEVICE_ODEME_BONUS_TEXT, "BONUS").Bcd(VOD_EXT_DEVICE_ODEME_BONUS_TUTAR, 20, 6)
        .Text(VOD_EXT_DEVICE_ODEME_BONUS_TEXT, "PUAN");
    return g;
}

// Page p of the receipt: its share of items, payments and printed lines.
std::vector<uint8_t> Page(int p) {
    Tlv table;
    table.U32(VOD_FISCALPRINTER_MODE_OPTION_FLAGS, p + 1 < kPages ? 7 : 0)
        .Bcd(VOD_EXT_DEVICE_TAG_Z_NO, 12, 3).Bcd(VOD_EXT_DEVICE_FIS_TOPLAM_TUTAR, 76800, 6)
        .U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, ZEPLINK_TICKET_MAX_ITEMS)
        .U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, kItemsPerPage);
    for (int i = 0; i < kItemsPerPage; ++i) table.Group(VOD_TAG_GROUP_ITEM_TABLOSU, Item(p * kItemsPerPage + i));
    table.U16(VOD_EXT_DEVICE_ODEME_SAYISI, ZEPLINK_TICKET_MAX_PAYMENTS)
        .U16(VOD_EXT_DEVICE_ODEME_SAYISI, kPaymentsPerPage);
    for (int i = 0; i < kPaymentsPerPage; ++i)
        table.Group(VOD_TAG_GROUP_OKC_ODEME_TABLOSU, Payment(p * kPaymentsPerPage + i));

    Tlv body;
    body.Bcd(VOD_TAG_HATA_KODU, 0, 2).U64(VOD_FISCALPRINTER_MODE_HANDLE, 0x1234);
    Tlv reply;
    reply.U32(VOD_FISCALPRINTER_MODE_RETURN_CODE, 0).U16(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, 0)
        .U16(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, 0);
    body.Group(VOD_TAG_GROUP_COMMON, reply)
        .U32(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, ZEPLINK_TICKET_MAX_PRINTER_LINES)
        .U16(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, kLinesPerPage);
    for (int k = 0; k < kLinesPerPage; ++k) {
        ST_PRINTER_COPY line = {};
        int n = snprintf(line.line, sizeof line.line, "SATIR %04d  EKMEK 1 KG        *1,50",
                         p * kLinesPerPage + k);
        line.lineLen = static_cast<uint8_t>(n);
        body.Raw(VOD_FISCALPRINTER_MODE_PRINTED_LINES, &line, sizeof line);
    }
    body.Group(VOD_TAG_GROUP_TICKET_TABLOSU, table);
    return body.bytes;
}

struct Receipt {
    std::vector<std::vector<uint8_t>> pages;
    Receipt() {
        for (int p = 0; p < kPages; ++p) {
            pages.push_back(Page(p));
            if (pages.back().size() >= kParseGroupMax) abort();   // must fit the work buffer
        }
    }
};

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
