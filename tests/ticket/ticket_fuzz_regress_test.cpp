// Ticket answers found while fuzzing the parser, and the walk over a table's
// entries that came out of it: answers of thousands of small TLVs (each
// entry used to be searched for from the start of the list, which took
// seconds), and the counting rules the single walk must keep: entries inside
// the search groups count in place, empty ones count but are not stored, a
// cut TLV ends the list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FiscalPrinter.h"
#include "TestSupport.h"
#include "ZepLink.h"
#include "ZepLinkNames.h"
#include "TlvBuilder.h"

namespace {

using Tlv = zeptest::TlvList;

constexpr uint32_t kAnswer = 0xFF8F89;
constexpr uint32_t kGroupIslem = 0xDF02;   // a group the search looks into

Tlv Reply(uint32_t retcode, uint16_t index) {
    Tlv g;
    g.U32(VOD_FISCALPRINTER_MODE_RETURN_CODE, retcode)
        .U16(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, index)
        .U16(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, 3);
    return g;
}

// The receipt's total, then the lines this answer holds.
Tlv Announce(uint16_t lines) {
    return Tlv()
        .U32(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, lines)
        .U16(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, lines);
}

Tlv Line(uint32_t flag, const std::string& text) {
    ST_PRINTER_COPY pc = {};
    pc.Flag = flag;
    pc.lineLen = static_cast<uint8_t>(text.size());
    memcpy(pc.line, text.data(), text.size());
    return Tlv().Raw(VOD_FISCALPRINTER_MODE_PRINTED_LINES, &pc, sizeof pc);
}

Tlv Item(uint16_t index, const std::string& name) {
    return Tlv().U16(VOD_EXT_DEVICE_FIS_ITEM_INDEX, index).Text(VOD_EXT_DEVICE_FIS_ITEM_ADI, name);
}

Tlv Payment(uint16_t index, uint16_t bkm, const std::string& bank) {
    return Tlv()
        .U16(VOD_EXT_DEVICE_ODEME_INDEX, index)
        .U16(VOD_EXT_DEVICE_ODEME_BKM_ID_U16, bkm)
        .Text(VOD_EXT_DEVICE_ODEME_BANKNAME, bank);
}

class FuzzRegress : public ::testing::Test {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir_.file("ZEP.XML"), zeptest::ConfigXml(false));
        ASSERT_EQ(0u, SetXmlFilePath(dir_.path().c_str()));
        memset(ticket.get(), 0, sizeof *ticket);
        // Prepared the way a request function does: stamped, the rest marked.
        memset(recs.get(), 0xA5, sizeof(ST_MULTIPLE_RETURN_CODE) * ZEPLINK_MAX_RETURN_CODES);
        for (int i = 0; i < ZEPLINK_MAX_RETURN_CODES; ++i) recs[i].size = 32;
    }
    uint32_t Run(const Tlv& body, ST_TICKET* t) {
        count = 0xBEEF;
        return parse_FP3(&hTrx, recs.get(), &count, kAnswer, body.bytes.data(), body.size(), t);
    }
    std::string Name(int slot) const { return ticket->SaleInfo[slot].Name; }
    zeptest::TempDir dir_;
    uint64_t hTrx = 0;
    uint16_t count = 0;
    std::unique_ptr<ST_TICKET> ticket{new ST_TICKET};
    std::unique_ptr<ST_MULTIPLE_RETURN_CODE[]> recs{new ST_MULTIPLE_RETURN_CODE[ZEPLINK_MAX_RETURN_CODES]};
};

// Counts of 0xFFFF over lists of thousands of empty TLVs, the real entries
// last: all of them are found (each one once).
TEST_F(FuzzRegress, EntriesAfterThousandsOfSmallTlvsAreFound) {
    Tlv table;
    table.U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 0xFFFF).U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 0xFFFF)
        .U16(VOD_EXT_DEVICE_ODEME_SAYISI, 0xFFFF).U16(VOD_EXT_DEVICE_ODEME_SAYISI, 0xFFFF)
        .Filler(12000)
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, Item(7, "LAST ITEM"))
        .Group(VOD_TAG_GROUP_OKC_ODEME_TABLOSU, Payment(2, 62, "LAST BANK"));
    Tlv body;
    body.Append(Announce(0xFFFF))
        .Filler(8000)
        .Group(VOD_TAG_GROUP_COMMON, Reply(0, 0))
        .Append(Line(1, "FIRST"))
        .Group(VOD_TAG_GROUP_TICKET_TABLOSU, table)
        .Filler(20000)
        .Group(VOD_TAG_GROUP_COMMON, Reply(0x823, 1))
        .Append(Line(2, "SECOND"))
        .Filler(24500);
    ASSERT_GT(body.size(), 24000u);
    ASSERT_EQ(0u, Run(body, ticket.get()));
    ASSERT_EQ(2u, count);
    EXPECT_EQ(0x823u, recs[1].retcode);
    EXPECT_EQ(1u, recs[1].indexOfSubCommand);
    ASSERT_EQ(2, ticket->numberOfPrinterLinesInThis);
    EXPECT_EQ(std::string("FIRST"), std::string(ticket->stPrinterCopy[0].line));
    EXPECT_EQ(std::string("SECOND"), std::string(ticket->stPrinterCopy[1].line));
    EXPECT_EQ(1u, ticket->numberOfItemsInThis);
    EXPECT_EQ("LAST ITEM", Name(7));
    EXPECT_EQ(1u, ticket->numberOfPaymentsInThis);
    EXPECT_EQ(62u, ticket->stPayment[2].stBankPayment.bankBkmId);
    EXPECT_EQ(std::string("LAST BANK"), std::string(ticket->stPayment[2].stBankPayment.bankName));
}

// The same entries with and without many empty TLVs of other tags between
// them decode to the same ticket.
TEST_F(FuzzRegress, FillerBetweenEntriesChangesNothing) {
    auto answer = [](bool filler) {
        Tlv table;
        table.U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 3).U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 3);
        for (uint16_t i = 0; i < 3; ++i) {
            if (filler) table.Filler(table.bytes.size() + 2000);
            table.Group(VOD_TAG_GROUP_ITEM_TABLOSU, Item(i, "ITEM" + std::to_string(i)));
        }
        Tlv body;
        body.Group(VOD_TAG_GROUP_COMMON, Reply(0, 0)).Append(Announce(3));
        for (int k = 0; k < 3; ++k) {
            if (filler) body.Filler(body.bytes.size() + 3000);
            body.Append(Line(static_cast<uint32_t>(k), "L" + std::to_string(k)));
        }
        body.Group(VOD_TAG_GROUP_TICKET_TABLOSU, table);
        return body;
    };
    ASSERT_EQ(0u, Run(answer(false), ticket.get()));
    std::unique_ptr<ST_TICKET> plain(new ST_TICKET);
    memcpy(plain.get(), ticket.get(), sizeof *plain);
    memset(ticket.get(), 0, sizeof *ticket);
    ASSERT_EQ(0u, Run(answer(true), ticket.get()));
    EXPECT_EQ(3, ticket->numberOfPrinterLinesInThis);
    EXPECT_EQ(3u, ticket->numberOfItemsInThis);
    EXPECT_EQ("ITEM2", Name(2));
    EXPECT_EQ(0, memcmp(plain.get(), ticket.get(), sizeof *plain));
}

// The counting rules, case by case.
TEST_F(FuzzRegress, EntriesCountAsTheSearchCountsThem) {
    // Reply groups inside a search group come in document order; an empty
    // reply group ends the groups.
    Tlv body;
    body.Group(VOD_TAG_GROUP_COMMON, Reply(1, 0))
        .Group(kGroupIslem, Tlv().Group(VOD_TAG_GROUP_COMMON, Reply(2, 1)))
        .Group(VOD_TAG_GROUP_COMMON, Reply(3, 2))
        .Empty(VOD_TAG_GROUP_COMMON)
        .Group(VOD_TAG_GROUP_COMMON, Reply(5, 4));
    ASSERT_EQ(0u, Run(body, nullptr));
    ASSERT_EQ(3u, count);
    EXPECT_EQ(2u, recs[1].retcode);
    EXPECT_EQ(3u, recs[2].retcode);

    // Printed lines: an empty one counts against the announced number but
    // takes no slot; one inside a search group counts in place.
    Tlv lines;
    lines.Append(Announce(3))
        .Empty(VOD_FISCALPRINTER_MODE_PRINTED_LINES)
        .Group(kGroupIslem, Line(1, "INNER"))
        .Append(Line(2, "OUTER"))
        .Append(Line(3, "BEYOND THE COUNT"));
    ASSERT_EQ(0u, Run(lines, ticket.get()));
    ASSERT_EQ(2, ticket->numberOfPrinterLinesInThis);
    EXPECT_EQ(std::string("INNER"), std::string(ticket->stPrinterCopy[0].line));
    EXPECT_EQ(std::string("OUTER"), std::string(ticket->stPrinterCopy[1].line));

    // Items: an empty group counts against the item count.
    memset(ticket.get(), 0, sizeof *ticket);
    Tlv table;
    table.U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 2).U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 2)
        .Empty(VOD_TAG_GROUP_ITEM_TABLOSU)
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, Item(4, "READ"))
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, Item(5, "NOT READ"));
    ASSERT_EQ(0u, Run(Tlv().Group(VOD_TAG_GROUP_TICKET_TABLOSU, table), ticket.get()));
    EXPECT_EQ(1u, ticket->numberOfItemsInThis);
    EXPECT_EQ("READ", Name(4));
    EXPECT_EQ("", Name(5));
}

// A TLV whose value runs past the end of the answer ends the list: neither
// it nor anything after its header is read, and the answer is malformed.
TEST_F(FuzzRegress, CutEntryEndsTheList) {
    Tlv body;
    body.Append(Announce(5)).Append(Line(1, "WHOLE")).Append(Line(2, "CUT"));
    const uint16_t whole = static_cast<uint16_t>(body.size() - 10);
    ASSERT_EQ(0x823u, parse_FP3(&hTrx, recs.get(), &count, kAnswer, body.bytes.data(), whole, ticket.get()));
    ASSERT_EQ(1, ticket->numberOfPrinterLinesInThis);
    EXPECT_EQ(std::string("WHOLE"), std::string(ticket->stPrinterCopy[0].line));
    EXPECT_EQ(0u, ticket->stPrinterCopy[1].Flag);
}

}  // namespace
