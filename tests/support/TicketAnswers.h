// Canned answers of a complete receipt (512 items, 24 payments with their
// bank and card parts, 1024 printed lines), page by page as the ECR sends a
// ticket read-back, each page an answer that fits the 24576-byte work
// buffer; and the ticket record they fill. Header-only, for the tests and the
// benchmarks alike.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FiscalPrinter.h"
#include "ZepLink.h"
#include "ZepLinkNames.h"
#include "TlvBuilder.h"

namespace zeptest {

constexpr uint32_t kReceiptAnswerType = 0xFF8F89;
// Each page carries an equal share: 512 / 8 = 64 items, 24 / 8 = 3 payments and 1024 / 8 = 128
// lines. The divisions must leave no remainder, or the totals announced on each page would exceed
// what the pages hold together.
constexpr int kReceiptPages = 8;
constexpr int kReceiptItemsPerPage = ZEPLINK_TICKET_MAX_ITEMS / kReceiptPages;
constexpr int kReceiptPaymentsPerPage = ZEPLINK_TICKET_MAX_PAYMENTS / kReceiptPages;
constexpr int kReceiptLinesPerPage = ZEPLINK_TICKET_MAX_PRINTER_LINES / kReceiptPages;

// index counts over the whole receipt, not the page, and makes each item distinct: item 0 has
// price 150 and barcode 8691000000, item 511 has price 661 and barcode 8691000511.
inline TlvList ReceiptItem(int index) {
    uint8_t rec[40] = {};
    rec[0] = 1;
    uint32_t price = 150 + index;
    // The price fills bytes 4 to 7 of the record in the host's own byte order; the bytes not set
    // here stay zero.
    memcpy(rec + 4, &price, 4);
    TlvList g;
    g.U16(VOD_EXT_DEVICE_FIS_ITEM_INDEX, static_cast<uint16_t>(index))
        .Raw(VOD_EXT_DEVICE_FIS_ITEM_GROUP_V1, rec, sizeof rec)
        .Text(VOD_EXT_DEVICE_FIS_ITEM_ADI, "EKMEK 1 KG " + std::to_string(index))
        .Text(VOD_EXT_DEVICE_FIS_ITEM_BARCODE, "869" + std::to_string(1000000 + index));
    return g;
}

// Payments differ only in their index and in the STAN, which runs from 300 to 323. Several tags
// occur twice in one group, such as the amount, the currency and the bonus pair (10 with BONUS,
// then 20 with PUAN), so a tag alone does not tell which value is meant and the order of the calls
// is part of the data.
inline TlvList ReceiptPayment(int index) {
    TlvList g;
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
inline std::vector<uint8_t> ReceiptPage(int p) {
    TlvList table;
    // Pages 0 to 6 carry flags 7 and page 7, the last, carries 0. The item count goes out twice
    // under one tag, first the receipt's 512 and then this page's 64.
    table.U32(VOD_FISCALPRINTER_MODE_OPTION_FLAGS, p + 1 < kReceiptPages ? 7 : 0)
        .Bcd(VOD_EXT_DEVICE_TAG_Z_NO, 12, 3).Bcd(VOD_EXT_DEVICE_FIS_TOPLAM_TUTAR, 76800, 6)
        .U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, ZEPLINK_TICKET_MAX_ITEMS)
        .U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, kReceiptItemsPerPage);
    // Items are numbered through the receipt: entry 5 of page 2 is item 2 * 64 + 5 = 133.
    for (int i = 0; i < kReceiptItemsPerPage; ++i)
        table.Group(VOD_TAG_GROUP_ITEM_TABLOSU, ReceiptItem(p * kReceiptItemsPerPage + i));
    // As with the items, the receipt's total of 24 comes ahead of this page's 3.
    table.U16(VOD_EXT_DEVICE_ODEME_SAYISI, ZEPLINK_TICKET_MAX_PAYMENTS)
        .U16(VOD_EXT_DEVICE_ODEME_SAYISI, kReceiptPaymentsPerPage);
    for (int i = 0; i < kReceiptPaymentsPerPage; ++i)
        table.Group(VOD_TAG_GROUP_OKC_ODEME_TABLOSU, ReceiptPayment(p * kReceiptPaymentsPerPage + i));

    TlvList body;
    body.Bcd(VOD_TAG_HATA_KODU, 0, 2).U64(VOD_FISCALPRINTER_MODE_HANDLE, 0x1234);
    TlvList reply;
    reply.U32(VOD_FISCALPRINTER_MODE_RETURN_CODE, 0).U16(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, 1)
        .U16(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, 0);
    // The two line counts share a tag but not a width: the total of 1024 is 32 bits wide, this
    // page's 128 is 16 bits.
    body.Group(VOD_TAG_GROUP_COMMON, reply)
        .U32(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, ZEPLINK_TICKET_MAX_PRINTER_LINES)
        .U16(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, kReceiptLinesPerPage);
    for (int k = 0; k < kReceiptLinesPerPage; ++k) {
        // The whole structure travels, not just its text, so it starts zeroed and the rest of the
        // line buffer goes out as zeros.
        ST_PRINTER_COPY line = {};
        int n = snprintf(line.line, sizeof line.line, "SATIR %04d  EKMEK 1 KG        *1,50",
                         p * kReceiptLinesPerPage + k);
        // snprintf returns the length the text needs, which is the stored length only while it
        // fits the buffer; here it is 35 characters, numbered from 0000 to 1023 across the pages.
        line.lineLen = static_cast<uint8_t>(n);
        body.Raw(VOD_FISCALPRINTER_MODE_PRINTED_LINES, &line, sizeof line);
    }
    body.Group(VOD_TAG_GROUP_TICKET_TABLOSU, table);
    return body.bytes;
}

struct ReceiptAnswers {
    std::vector<std::vector<uint8_t>> pages;
    ReceiptAnswers() {
        for (int p = 0; p < kReceiptPages; ++p) {
            pages.push_back(ReceiptPage(p));
            // A page of exactly kParseGroupMax bytes is refused too. Adding fields to an item or
            // payment makes every page grow, and this stops the program at once instead of letting
            // a parse fail later.
            if (pages.back().size() >= kParseGroupMax) abort();   // must fit the work buffer
        }
    }
};

// The full receipt read back into a zeroed ticket, as parse_FP3 fills it;
// false when a page was refused.
inline bool ParseFullReceipt(ST_TICKET* ticket) {
    // Built on the first call and kept, so later calls spend their time on parsing and not on
    // making the pages.
    static const ReceiptAnswers answers;
    std::unique_ptr<ST_MULTIPLE_RETURN_CODE[]> recs(new ST_MULTIPLE_RETURN_CODE[kMaxReturnCodes]());
    // Cleared once, ahead of the loop and not inside it, because the pages add up in the same
    // ticket.
    memset(ticket, 0, sizeof *ticket);
    for (const auto& p : answers.pages) {
        uint64_t h = 0x1234;
        uint16_t count = 0;
        // The first refused page ends the read, and the ticket keeps whatever was filled up to
        // then. The handle and the count start afresh for each page, while the return-code records
        // are shared by all of them.
        if (parse_FP3(&h, recs.get(), &count, kReceiptAnswerType, p.data(), static_cast<uint16_t>(p.size()),
                      ticket) != 0)
            return false;
    }
    return true;
}

}  // namespace zeptest
