// Ticket response parser: answers of the fiscal-printer mode built with the
// TLV codec, decoded into return records and the ticket record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "FiscalPrinter.h"
#include "TestSupport.h"
#include "ZepLink.h"
#include "ZepLinkNames.h"
#include "TlvBuilder.h"

using zeptest::TempDir;

namespace {

// ---------------------------------------------------------------------------
// Answer builder on top of the codec.

using Tlv = zeptest::TlvList;

// Default tag that Run hands to the parser beside the bytes of the message's value. With tag 0
// instead, the bytes have to begin with the message TLV itself.
constexpr uint32_t kAnswer = 0xFF8F89;   // encrypted answer of the mode

// One reply group: return code, index, sub-command, optional handle.
Tlv Reply(uint32_t retcode, uint16_t index, uint16_t sub, const uint64_t* handle = nullptr) {
    // The handle comes as a pointer so that a test can tell "no handle TLV" from "a handle of 0".
    // The two decode differently: a group without a handle leaves the caller's handle alone, while
    // one with 0 clears it.
    Tlv g;
    g.U32(VOD_FISCALPRINTER_MODE_RETURN_CODE, retcode)
        .U16(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, index)
        .U16(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, sub);
    if (handle) g.U64(VOD_FISCALPRINTER_MODE_HANDLE, *handle);
    return g;
}

// Error code 0 as two BCD bytes, the usual start of an answer whose decoding goes on. The builder
// calls return a reference to the list they extend, so a chain begun on this temporary must end up
// in a Tlv value, not in a reference, before the statement is over.
Tlv Ok() { return Tlv().Bcd(VOD_TAG_HATA_KODU, 0, 2); }

// A fill of 0 stands for a caller's cleared ticket. With another fill, bytes the parser did not
// write stay recognizable, but the size stamp and the counters hold the fill too, so a test has to
// set those the parser reads before it calls Run.
std::unique_ptr<ST_TICKET> NewTicket(uint8_t fill = 0) {
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    memset(t.get(), fill, sizeof *t);
    return t;
}

// Has room for the full ZEPLINK_MAX_RETURN_CODES records, because parse_FP3 takes no capacity and
// may store that many. A test makes a new block where it must tell records written by this call
// from those left by an earlier one.
struct Records {
    ST_MULTIPLE_RETURN_CODE r[ZEPLINK_MAX_RETURN_CODES];
    // Prepared the way a request function does: stamped 32, the rest marked.
    Records() {
        memset(r, 0xA5, sizeof r);
        // Has to follow the memset, which overwrites the size member as well. The stamp of the
        // first record is checked when conversion is on: 31 is refused, while 32 and 0 are
        // accepted.
        for (auto& x : r) x.size = 32;
    }
};

// Every test logs into a scratch directory of its own.
class Parse : public ::testing::Test {
protected:
    void SetUp() override { Configure(true); }
    // Writes ZEP.XML into the scratch directory and makes the library load it. SetUp runs it with
    // the struct version check on; a test may call it again with false to go on with the check
    // off.
    void Configure(bool checkStructVersion) {
        std::string x = zeptest::ConfigXml(true);
        if (!checkStructVersion) {
            const std::string on = "<IsCheckStructVersion>TRUE";
            // If the configuration text ever lacks this element, find gives npos and replace
            // throws std::out_of_range. The test then fails at once instead of running quietly
            // with the check still on.
            x.replace(x.find(on), on.size(), "<IsCheckStructVersion>FALSE");
        }
        zeptest::WriteFile(dir_.file("ZEP.XML"), x);
        // The call gets the directory, not the file name, so ZEP.XML must already be in place when
        // it is made.
        ASSERT_EQ(0u, SetXmlFilePath(dir_.path().c_str()));
    }
    // Parses one body into the fixture's handle, records and count. Nothing is reset here: the
    // handle carries over from one call to the next, as does whatever the ticket already holds,
    // and tests that need a fresh start set these themselves. TlvList::size() is 16 bits wide, so
    // a body has to stay below 65536 bytes to be passed whole.
    uint32_t Run(const Tlv& body, ST_TICKET* ticket, uint32_t type = kAnswer) {
        return parse_FP3(&hTrx, recs->r, &count, type, body.bytes.data(), body.size(), ticket);
    }
    TempDir dir_;
    // Goes in and comes out: the parser compares the handles of the reply groups with it, and sets
    // or clears it from the answer.
    uint64_t hTrx = 0;
    // Starts at a value no test expects, so a call that failed to write the count could not pass
    // for one that did.
    uint16_t count = 0xBEEF;
    std::unique_ptr<Records> recs{new Records};
};

// Gives true for n 0. Used to show that a stretch of memory was either left at its fill or cleared
// completely.
bool AllBytes(const void* p, size_t n, uint8_t v) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != v) return false;
    return true;
}

// Takes exactly n bytes, zero bytes included. Many ticket fields are filled to their full width
// without a terminator, where building a string from the pointer alone would read on into the next
// field.
std::string Field(const char* p, size_t n) { return std::string(p, n); }

// ---------------------------------------------------------------------------
// Message family, error code, handles, reply groups.

TEST_F(Parse, OnlyTheModesAnswerFamilyIsAccepted) {
    // The four accepted tags differ from one another just in bits 0 and 2 of the middle byte (8A,
    // 8B, 8E, 8F). Each refused tag departs from FF8E89 in one byte: 9E in the middle, 88 or 83 at
    // the end, FE at the front.
    struct Case {
        uint32_t type;
        uint32_t result;
    } cases[] = {
        {0xFF8E89, 0},   {0xFF8F89, 0},   {0xFF8A89, 0},   {0xFF8B89, 0},
        {0xFF9E89, APP_ERR_ZAD3_MESSAGE_TYPE}, {0xFF8E88, APP_ERR_ZAD3_MESSAGE_TYPE},
        {0xFE8E89, APP_ERR_ZAD3_MESSAGE_TYPE}, {0xFF8E83, APP_ERR_ZAD3_MESSAGE_TYPE},
    };
    // Unlike both 0 and the 0x99 of the answer, so the checks below can tell whether the handle
    // was kept, cleared or replaced.
    uint64_t h = 0x1122334455667788ull;
    Tlv body = Ok();
    body.U64(VOD_FISCALPRINTER_MODE_HANDLE, 0x99).Group(VOD_TAG_GROUP_COMMON, Reply(0, 0, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        hTrx = h;
        count = 0xBEEF;
        // A fresh block per case: a stored record has size 0, so a size still at 32 shows that
        // record 0 was not written.
        recs.reset(new Records);
        EXPECT_EQ(c.result, Run(body, nullptr, c.type));
        if (c.result == 0) {
            EXPECT_EQ(1u, count);
            EXPECT_EQ(0x99u, hTrx);
        } else {
            // The count is cleared first; nothing else is written.
            EXPECT_EQ(0u, count);
            EXPECT_EQ(h, hTrx);
            EXPECT_EQ(32u, recs->r[0].size);
        }
    }
    // replyTag 0: the list must start with the message TLV itself.
    count = 7;
    // This body starts with the error code TLV rather than a message TLV, so it is refused
    // although it decodes well under kAnswer. The count of 7 put in beforehand shows that the
    // clearing happens on this path too.
    EXPECT_EQ(APP_ERR_ZAD3_MESSAGE_TYPE, Run(body, nullptr, 0));
    EXPECT_EQ(0u, count);
}

// The result is the number formed by the first two BCD bytes: 20 83 gives 2083, and 12 34 56 78
// gives 1234 with the last two bytes ignored. A missing code counts as 0. With a code other than 0
// the call ends before the handle, the reply groups and the ticket table that follow it in the
// list.
TEST_F(Parse, EcrErrorCodeEndsTheDecoding) {
    struct Case {
        std::vector<uint8_t> code;   // empty: no error code TLV
        uint32_t result;
    } cases[] = {
        {{}, 0}, {{0x00, 0x00}, 0}, {{0x20, 0x83}, 2083}, {{0x12, 0x34, 0x56, 0x78}, 1234},
    };
    for (const Case& c : cases) {
        Tlv body;
        // An empty vector leaves the TLV out altogether; passing it to Raw would add an error code
        // TLV of length 0, which is a different input.
        if (c.code.size()) body.Raw(VOD_TAG_HATA_KODU, c.code.data(), c.code.size());
        body.U64(VOD_FISCALPRINTER_MODE_HANDLE, 0x42)
            .Group(VOD_TAG_GROUP_COMMON, Reply(0, 0, 3))
            .Group(VOD_TAG_GROUP_TICKET_TABLOSU, Tlv().U32(VOD_EXT_DEVICE_TAG_TRANSACTION_FLAGS, 5));
        hTrx = 0;
        recs.reset(new Records);
        auto t = NewTicket();
        EXPECT_EQ(c.result, Run(body, t.get()));
        // One flag decides the three checks below, as handle, count and ticket are either all
        // decoded or all left out. The count is not reset between the cases, so a 0 after the
        // successful second case proves that the parser cleared it.
        bool read = c.result == 0;
        EXPECT_EQ(read ? 0x42u : 0u, hTrx);
        EXPECT_EQ(read ? 1u : 0u, count);
        EXPECT_EQ(read ? 5u : 0u, t->TransactionFlags);
    }
}

// The handle in hTrx is carried from group to group. An empty one takes the first handle it meets,
// an equal one passes, a different one ends the parse with count 0, and a 0 empties it again. So
// {9, 4} fails with hTrx left at 9, whereas {9, 0, 4} goes 0, 9, 0, 4 and succeeds with three
// records.
TEST_F(Parse, HandleRulesOfTheAnswerAndItsGroups) {
    struct Case {
        const char* what;
        uint64_t in;
        bool top;
        uint64_t topHandle;
        std::vector<int64_t> groups;   // -1: group without a handle
        uint32_t result;
        uint64_t out;
        uint16_t count;
    } cases[] = {
        {"top-level zero clears", 5, true, 0, {-1}, 0, 0, 1},
        {"top-level sets", 0, true, 7, {-1}, 0, 7, 1},
        {"group zero clears", 5, false, 0, {0}, 0, 0, 1},
        {"group sets an empty handle", 0, false, 0, {9}, 0, 9, 1},
        {"group matches", 9, false, 0, {9, 9}, 0, 9, 2},
        {"group differs", 8, false, 0, {9}, APP_ERR_ZAD3_INVALID_HANDLE, 8, 0},
        {"second group differs", 0, false, 0, {9, 4}, APP_ERR_ZAD3_INVALID_HANDLE, 9, 0},
        {"zero between two handles", 0, false, 0, {9, 0, 4}, 0, 4, 3},
        {"group checked against the top-level one", 0, true, 3, {4}, APP_ERR_ZAD3_INVALID_HANDLE, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tlv body = Ok();
        // Comes ahead of the groups, and its handle is the one they are held against: after a
        // top-level 3, a group with 4 is refused and hTrx stays 3.
        if (c.top) body.U64(VOD_FISCALPRINTER_MODE_HANDLE, c.topHandle);
        uint16_t i = 0;
        for (int64_t g : c.groups) {
            uint64_t h = static_cast<uint64_t>(g);
            // For -1 the converted value of h is meaningless, but it is not used, since Reply then
            // gets a null pointer and writes no handle.
            body.Group(VOD_TAG_GROUP_COMMON, Reply(0, i++, 5, g < 0 ? nullptr : &h));
        }
        hTrx = c.in;
        recs.reset(new Records);
        EXPECT_EQ(c.result, Run(body, nullptr));
        EXPECT_EQ(c.out, hTrx);
        EXPECT_EQ(c.count, count);
    }
    // 2317 is 0x090D, the same number in both notations of the trace line. The refusal is logged
    // by parse_FP3_Sub, and the line may come from any of the refused cases above, as they share
    // one log directory.
    EXPECT_TRUE(zeptest::LogContains(dir_.path(), "<<<<< parse_FP3_Sub (return:2317-0x0000090D"));
}

// The third group sends its sub-command in four bytes where the others use two. Both must fit the
// same record field: 17 in two bytes reads back as 17 because the record was cleared first.
// Without that the upper half would still hold 0xA5A5.
TEST_F(Parse, ReplyGroupsFillClearedRecordsInOrder) {
    Tlv body = Ok();
    body.Group(VOD_TAG_GROUP_COMMON, Reply(0, 0, 3))
        .Group(VOD_TAG_GROUP_COMMON, Reply(APP_ERR_FISCAL_ALREADY_CANCELED_ITEM, 1, 17))
        .Group(VOD_TAG_GROUP_COMMON, Tlv()
                                         .U32(VOD_FISCALPRINTER_MODE_RETURN_CODE, 0)
                                         .U16(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, 2)
                                         .U32(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, 0x00010005));
    EXPECT_EQ(0u, Run(body, nullptr));
    ASSERT_EQ(3u, count);
    const ST_MULTIPLE_RETURN_CODE& second = recs->r[1];
    EXPECT_EQ(APP_ERR_FISCAL_ALREADY_CANCELED_ITEM, second.retcode);
    EXPECT_EQ(17u, second.subCommand);   // two bytes land in the low half
    EXPECT_EQ(1u, second.indexOfSubCommand);
    EXPECT_EQ(0x00010005u, recs->r[2].subCommand);
    for (int i = 0; i < 3; ++i) {
        // The stamp of 32 is gone from a stored record, because the whole record is cleared before
        // its fields are filled in. A caller cannot use the stamps again for a further call
        // without setting them anew.
        EXPECT_EQ(0u, recs->r[i].size);
        EXPECT_EQ(0u, recs->r[i].tag);
        EXPECT_EQ(0u, recs->r[i].lengthOfData);
        EXPECT_EQ(nullptr, recs->r[i].pData);
    }
    EXPECT_EQ(32u, recs->r[3].size);   // beyond the count: as prepared
    // Looks at the 28 bytes from subCommand on; the stamp is checked separately above, as it does
    // not hold the fill.
    EXPECT_TRUE(AllBytes(&recs->r[3].subCommand, 28, 0xA5));

    // No reply group: 0, count 0, records untouched.
    recs.reset(new Records);
    // The count was 3 after the call before, so the 0 below is written by this one.
    EXPECT_EQ(0u, Run(Ok(), nullptr));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(32u, recs->r[0].size);
}

// The return code, the index and the sub-command are each left out in turn. The group ahead is
// complete, so the test also shows what a failed parse leaves behind: the count is 0, yet the
// handle 6 and the first record are already stored. A caller has to go by the result, not by the
// contents of the block.
TEST_F(Parse, ReplyGroupWithoutRequiredFieldGives823) {
    Tlv noCode = Tlv().U16(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, 1).U16(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, 3);
    Tlv noIndex = Tlv().U32(VOD_FISCALPRINTER_MODE_RETURN_CODE, 0).U16(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, 3);
    Tlv noSub = Tlv().U32(VOD_FISCALPRINTER_MODE_RETURN_CODE, 0).U16(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, 1);
    for (const Tlv* bad : {&noCode, &noIndex, &noSub}) {
        uint64_t h = 6;
        Tlv body = Ok();
        body.Group(VOD_TAG_GROUP_COMMON, Reply(0x44, 0, 9, &h)).Group(VOD_TAG_GROUP_COMMON, *bad);
        hTrx = 0;
        recs.reset(new Records);
        EXPECT_EQ(APP_ERR_MISSING_PARAMETER, Run(body, nullptr));
        EXPECT_EQ(0u, count);
        EXPECT_EQ(6u, hTrx);
        EXPECT_EQ(0x44u, recs->r[0].retcode);   // the earlier group stays written
    }
}

// A complete answer exercising every part of the ticket.
Tlv FullAnswer() {
    // The counts in this answer match what it holds: one item, one loyalty entry, one payment, one
    // printed line. The comparison of the two message forms and the prefix test both rely on these
    // numbers, so an added entry means changes there too.
    Tlv item;
    uint8_t rec[40];
    // Bytes 1 to 40 leave no byte of the item record at 0, so a field that was not copied shows up
    // against a cleared ticket.
    for (int i = 0; i < 40; ++i) rec[i] = static_cast<uint8_t>(i + 1);
    item.U16(VOD_EXT_DEVICE_FIS_ITEM_INDEX, 3).Raw(VOD_EXT_DEVICE_FIS_ITEM_GROUP_V1, rec, 40)
        .Text(VOD_EXT_DEVICE_FIS_ITEM_ADI, "BREAD").Text(VOD_EXT_DEVICE_FIS_ITEM_BARCODE, "869");
    Tlv pay;
    // The amount tag appears twice on purpose, as do the item and payment counts further down. The
    // parser tells such values apart by their order: the first amount is the original one, the
    // second the one paid; the first count is the total of the ticket, the second the number of
    // groups in this answer.
    pay.U16(VOD_EXT_DEVICE_ODEME_INDEX, 1).U64(VOD_EXT_DEVICE_ODEME_TIP, 2)
        .Bcd(VOD_EXT_DEVICE_ODEME_TUTAR, 1500, 6).Bcd(VOD_EXT_DEVICE_ODEME_TUTAR, 1400, 6)
        .U16(VOD_EXT_DEVICE_ODEME_BKM_ID_U16, 62).Text(VOD_EXT_DEVICE_ODEME_BANKNAME, "BANK")
        .U8(VOD_EXT_DEVICE_ODEME_BONUS_INDEX, 1).Bcd(VOD_EXT_DEVICE_ODEME_BONUS_TUTAR, 5, 6)
        .Group(VOD_EXT_DEVICE_COMBINED_PAYMENT_TABLE,
               Tlv().U8(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_COUNT, 1)
                   .Group(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_RECORD,
                          Tlv().U8(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_COUNT, 1)
                              .Group(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_RECORD,
                                     Tlv().U16(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_RATE, 18)
                                         .U32(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_PAY_AMOUNT, 9))));
    Tlv table;
    table.U32(VOD_FISCALPRINTER_MODE_OPTION_FLAGS, 4).Bcd(VOD_EXT_DEVICE_TAG_Z_NO, 12, 3)
        .Bytes(VOD_EXT_DEVICE_TAG_MALI_ISLEM_TARIHI, {0x24, 0x03, 0x05})
        .U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 1).U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 1)
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, item)
        .U16(VOD_EXT_DEVICE_VAS_LOYALITY_SAYISI, 1)
        .Group(VOD_EXT_DEVICE_VAS_LOYALTY_SERVICE, Tlv().Text(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_NAME, "CLUB"))
        .U16(VOD_EXT_DEVICE_ODEME_SAYISI, 1).U16(VOD_EXT_DEVICE_ODEME_SAYISI, 1)
        .Group(VOD_TAG_GROUP_OKC_ODEME_TABLOSU, pay);
    // Laid out like ST_PRINTER_COPY: four flag bytes, the text length 4, then the text. The
    // remaining bytes up to 56 are 0.
    uint8_t line[56] = {0, 0, 0, 0, 4, 'T', 'E', 'S', 'T'};
    // The same handle goes into the top level and into the reply group. Two different ones would
    // make the parser refuse the answer.
    uint64_t h = 0x55;
    Tlv body = Ok();
    body.U64(VOD_FISCALPRINTER_MODE_HANDLE, h).Group(VOD_TAG_GROUP_COMMON, Reply(0, 0, 3, &h))
        .U32(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 1)
        .U16(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 1)
        .Raw(VOD_FISCALPRINTER_MODE_PRINTED_LINES, line, sizeof line)
        .Group(VOD_TAG_GROUP_TICKET_TABLOSU, table);
    return body;
}

// Parses one answer twice: as a bare value with its tag passed alongside, and as the complete
// message TLV with tag 0. Both calls begin with identically filled records and tickets, which is
// what allows comparing them byte for byte, unwritten areas included.
TEST_F(Parse, MessageTlvGivenWholeDecodesAsWithItsType) {
    Tlv body = FullAnswer();
    Tlv message = Tlv().Group(kAnswer, body);
    auto a = NewTicket();
    auto b = NewTicket();
    Records ra, rb;
    uint64_t ha = 0, hb = 0;
    uint16_t ca = 0, cb = 0;
    EXPECT_EQ(0u, parse_FP3(&ha, ra.r, &ca, kAnswer, body.bytes.data(), body.size(), a.get()));
    EXPECT_EQ(0u, parse_FP3(&hb, rb.r, &cb, 0, message.bytes.data(), message.size(), b.get()));
    EXPECT_EQ(1u, ca);
    EXPECT_EQ(ca, cb);
    EXPECT_EQ(ha, hb);
    EXPECT_EQ(0, memcmp(ra.r, rb.r, sizeof ra.r));
    EXPECT_EQ(0, memcmp(a.get(), b.get(), sizeof *a));
    // Guards against two results that are equal merely because both are empty.
    EXPECT_EQ(1u, a->numberOfItemsInThis);
    EXPECT_EQ(1u, a->numberOfPaymentsInThis);
    EXPECT_EQ(1, a->numberOfPrinterLinesInThis);
}

// ---------------------------------------------------------------------------
// The ticket record.

TEST_F(Parse, PrintedLinesAppendUpTo1024) {
    // Builds n lines with flags counting up from first. The first number is the total for the
    // ticket, the second the lines in this answer; announced replaces the second when it is not
    // negative, so that the announced number and the lines present can differ.
    auto lines = [](int first, int n, int total, int announced = -1) {
        Tlv body = Ok();
        body.U32(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, total)
            .U16(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES,
                 static_cast<uint16_t>(announced < 0 ? n : announced));
        for (int k = 0; k < n; ++k) {
            ST_PRINTER_COPY pc = {};
            pc.Flag = first + k;
            pc.lineLen = 1;
            pc.line[0] = static_cast<char>('a' + first + k);
            body.Raw(VOD_FISCALPRINTER_MODE_PRINTED_LINES, &pc, sizeof pc);
        }
        return body;
    };
    auto t = NewTicket();
    EXPECT_EQ(0u, Run(lines(0, 2, 5), t.get()));   // no ticket table needed
    // Called on the same ticket without clearing it: the three lines go behind the two already
    // there, at slots 2 to 4.
    EXPECT_EQ(0u, Run(lines(2, 3, 5), t.get()));
    EXPECT_EQ(5, t->totalNumberOfPrinterLines);
    ASSERT_EQ(5, t->numberOfPrinterLinesInThis);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(static_cast<uint32_t>(k), t->stPrinterCopy[k].Flag);
        EXPECT_EQ('a' + k, t->stPrinterCopy[k].line[0]);
    }

    // A counter at 1022 takes two more lines and stops.
    t = NewTicket();
    // Two slots are left, 1022 and 1023. The lines with flags 0 and 1 take them and the one with
    // flag 2 is dropped, which is why slot 1023 must hold flag 1. The call still returns 0.
    t->numberOfPrinterLinesInThis = 1022;
    EXPECT_EQ(0u, Run(lines(0, 3, 3000), t.get()));
    EXPECT_EQ(1024, t->numberOfPrinterLinesInThis);
    EXPECT_EQ(1u, t->stPrinterCopy[1023].Flag);

    // Fewer lines than announced: only those present are counted.
    t = NewTicket();
    // Announces nine lines and holds two. The shortfall is no error.
    EXPECT_EQ(0u, Run(lines(0, 2, 2, 9), t.get()));
    EXPECT_EQ(2, t->numberOfPrinterLinesInThis);
}

// Gives most of the text and raw fields more bytes than they can hold, to pin down where each is
// cut, and fills the ticket with 0xEE, so that a byte written past a field's bound is noticed.
TEST_F(Parse, TicketHeaderFieldsAndTheirBounds) {
    std::string longText(80, 'Q');
    std::vector<uint8_t> raw(600);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i);
    uint8_t tax[96];
    for (int i = 0; i < 96; ++i) tax[i] = static_cast<uint8_t>(200 - i);
    Tlv table;
    // The amounts are all different, so a value stored in the wrong field fails the comparison.
    // The refund tag comes twice: the first, 14, belongs in TaxFreeCalculated and the second, 15,
    // in TaxFreeRefund. The ticket type is sent as two bytes, 3 and 0xFF, and just the 3 may
    // arrive.
    table.U32(VOD_EXT_DEVICE_TAG_TRANSACTION_FLAGS, 0x01020304)
        .U32(VOD_FISCALPRINTER_MODE_OPTION_FLAGS, 7)
        .Bcd(VOD_EXT_DEVICE_TAG_Z_NO, 1234, 3).Bcd(VOD_EXT_DEVICE_TAG_FIS_NO, 56, 3)
        .Bcd(VOD_EXT_DEVICE_TAG_EKU_NO, 7, 3)
        .Bcd(VOD_EXT_DEVICE_FIS_TOPLAM_TUTAR, 123456, 6).Bcd(VOD_EXT_DEVICE_FIS_TOPLAM_KDV, 18, 6)
        .Bcd(VOD_EXT_DEVICE_FIS_TOPLAM_DISCOUNT, 3, 6).Bcd(VOD_EXT_DEVICE_FIS_TOPLAM_INCREASE, 4, 6)
        .Bcd(VOD_EXT_DEVICE_FIS_PARAUSTU, 5, 6).Bcd(VOD_EXT_DEVICE_FIS_TOPLAM_CANCEL, 6, 6)
        .Bcd(VOD_EXT_DEVICE_ODEME_TUTAR, 99, 6).Bcd(VOD_EXT_DEVICE_ODEME_REVERSE_TUTAR, 8, 6)
        .Bcd(VOD_EXT_DEVICE_KASA_AVANS_ISLEM_TUTARI, 9, 6).Bcd(VOD_EXT_DEVICE_KASA_ODEME_ISLEM_TUTARI, 10, 6)
        .Bcd(VOD_EXT_DEVICE_TAG_FATURA_AMOUNT, 11, 6).Bcd(VOD_EXT_DEVICE_TAG_FATURA_CURRENCY, 949, 2)
        .Bcd(VOD_EXT_DEVICE_MATRAHSIZ_ODEME_TUTARI, 13, 6)
        .Bcd(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, 14, 6).Bcd(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, 15, 6)
        .Bytes(VOD_EXT_DEVICE_TAG_MALI_ISLEM_TARIHI, {0x24, 0x03, 0x05})
        .Bytes(VOD_EXT_DEVICE_TAG_MALI_ISLEM_SAATI, {0x07, 0x08, 0x09})
        .U16(VOD_EXT_DEVICE_COMMAND_SOURCE_VAS_APP_ID, 21).U16(VOD_EXT_DEVICE_COMMAND_PAYMENT_VAS_APP_ID, 22)
        .U16(VOD_EXT_DEVICE_COMMAND_BANK_VAS_APP_ID, 23)
        .Bytes(VOD_EXT_DEVICE_TRANSACTION_TICKET_TYPE, {3, 0xFF})
        .Text(VOD_EXT_DEVICE_TCKNO, "123456789012345")
        .Text(VOD_EXT_DEVICE_TAG_FATURA_NO, longText)
        .U32(VOD_EXT_DEVICE_TAG_FATURA_DATE, 1700000000).U8(VOD_EXT_DEVICE_TAG_FATURA_SOURCE, 2)
        .Text(VOD_FISCALPRINTER_MODE_UNIQUE_ID, longText)
        .Raw(VOD_EXT_DEVICE_ODEME_RAW_DATA, raw.data(), raw.size())
        .Text(VOD_FISCALPRINTER_MODE_USER_DATA, longText)
        .U8(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_INDEX, 2)
        .Text(VOD_EXT_DEVICE_ODEME_ERROR_CODE, "E1234567").Text(VOD_EXT_DEVICE_ODEME_ERROR_TEXT, longText)
        .Text(VOD_EXT_DEVICE_ODEME_UNIQUE_ID, "ab")
        .Text(VOD_TAG_ONLINE_INVOICE_INFO_ETTN, longText)
        .Text(VOD_EXT_GIDER_PUSUSULASI_FATURA_SERI, longText)
        .Text(VOD_EXT_GIDER_PUSUSULASI_FATURA_SIRA, "S1")
        .Raw(VOD_EXT_DEVICE_FIS_TAX_DETAIL, tax, sizeof tax);
    auto t = NewTicket(0xEE);
    // The fill has also hit the stamp and the counters. A stamp of 0xEE bytes would not name a
    // layout, and the line counter is the position at which new lines are appended, so these must
    // be valid before the call.
    t->size = sizeof(ST_TICKET);
    t->numberOfItemsInThis = 0;
    t->numberOfPaymentsInThis = 0;
    t->numberOfPrinterLinesInThis = 0;
    EXPECT_EQ(0u, Run(Ok().Group(VOD_TAG_GROUP_TICKET_TABLOSU, table), t.get()));

    EXPECT_EQ(0x01020304u, t->TransactionFlags);
    EXPECT_EQ(7u, t->OptionFlags);
    EXPECT_EQ(1234u, t->ZNo);
    EXPECT_EQ(56u, t->FNo);
    EXPECT_EQ(7u, t->EJNo);
    const uint32_t amounts[] = {t->TotalReceiptAmount, t->TotalReceiptTax, t->TotalReceiptDiscount,
                                t->TotalReceiptIncrement, t->CashBackAmount, t->TotalReceiptItemCancel,
                                t->TotalReceiptPayment, t->TotalReceiptReversedPayment, t->KasaAvansAmount,
                                t->KasaPaymentAmount, t->invoiceAmount, t->invoiceAmountCurrency,
                                t->KatkiPayiAmount, t->TaxFreeRefund, t->TaxFreeCalculated};
    // In the order of the array above, not of the TLVs. TaxFreeRefund is listed before
    // TaxFreeCalculated, hence 15 ahead of 14.
    const uint32_t expect[] = {123456, 18, 3, 4, 5, 6, 99, 8, 9, 10, 11, 949, 13, 15, 14};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(expect[i], amounts[i]) << i;
    // Date and time are sent as packed digits: the bytes 24 03 05 become the six characters
    // "240305". Code that prints these fields has to bound them to six characters unless the
    // ticket was cleared beforehand.
    EXPECT_EQ("240305", Field(t->szTicketDate, 6));
    EXPECT_EQ("070809", Field(t->szTicketTime, 6));
    EXPECT_EQ(static_cast<char>(0xEE), t->szTicketDate[6]);   // no terminator of its own
    EXPECT_EQ(static_cast<char>(0xEE), t->szTicketTime[6]);
    EXPECT_EQ(21u, t->SourceVasAppID);
    EXPECT_EQ(22u, t->PaymentVasAppID);
    EXPECT_EQ(23u, t->BankVasAppID);
    EXPECT_EQ(3u, t->ticketType);
    EXPECT_EQ("123456789012", Field(t->TckNo, 12));   // full width, no terminator
    EXPECT_EQ(longText.substr(0, 25), Field(t->invoiceNo, 25));
    EXPECT_EQ(1700000000u, t->invoiceDate);
    EXPECT_EQ(2u, t->invoiceType);
    EXPECT_EQ(longText.substr(0, 24), Field(reinterpret_cast<char*>(t->uniqueId), 24));
    // 600 bytes were sent. The stored length is the number of bytes kept, not the number received.
    EXPECT_EQ(512u, t->rawDataLen);
    EXPECT_EQ(0, memcmp(t->rawData, raw.data(), 512));
    EXPECT_EQ(longText.substr(0, 64), Field(reinterpret_cast<char*>(t->UserData), 64));
    EXPECT_EQ(2u, t->CurrencyProfileIndex);
    // Bounded texts: at most m bytes, the bytes beyond m as the caller left them.
    EXPECT_EQ("E123", Field(t->LastPaymentErrorCode, 4));
    EXPECT_EQ(static_cast<char>(0xEE), t->LastPaymentErrorCode[4]);
    EXPECT_EQ(longText.substr(0, 40), Field(t->LastPaymentErrorMsg, 40));
    EXPECT_EQ(static_cast<char>(0xEE), t->LastPaymentErrorMsg[40]);
    // A text shorter than its field is padded with zeros up to the bound: "ab" gives two
    // characters and 14 zeros. The byte at 16 lies beyond the bound and keeps the fill.
    EXPECT_EQ(std::string("ab") + std::string(14, '\0'), Field(t->BankPaymentUniqueId, 16));
    EXPECT_EQ(static_cast<char>(0xEE), t->BankPaymentUniqueId[16]);
    EXPECT_EQ(longText.substr(0, 36), Field(t->InvoiceETTN, 36));
    EXPECT_EQ(longText.substr(0, 16), Field(t->GiderPusulasiBelgeSeri, 16));
    EXPECT_EQ(std::string("S1") + std::string(14, '\0'), Field(t->GiderPusulasiBelgeSira, 16));
    EXPECT_EQ(0, memcmp(t->stTaxDetails, tax, sizeof tax));
    // Fields the parser does not own keep the caller's bytes.
    EXPECT_EQ(sizeof(ST_TICKET), t->size);
    EXPECT_EQ(0xEEu, t->_pad903);

    // Absent raw data sets its length to 0; other absent fields stay.
    Tlv other;
    // Parsed into the ticket just filled. The raw data length is the exception among the absent
    // fields: if it kept its 512, old raw data would look like part of the new answer.
    other.Bcd(VOD_EXT_DEVICE_TAG_Z_NO, 9, 3);
    EXPECT_EQ(0u, Run(Ok().Group(VOD_TAG_GROUP_TICKET_TABLOSU, other), t.get()));
    EXPECT_EQ(0u, t->rawDataLen);
    EXPECT_EQ(9u, t->ZNo);
    EXPECT_EQ(56u, t->FNo);
}

// A rule takes the n-th occurrence of its tag as the search counts them:
// inside a search group in place, an empty one counted (and clearing its
// field), a cut TLV ending the list for every rule after it (and the parse
// with 0x823, the rules before it stored).
TEST_F(Parse, HeaderRulesCountOccurrencesAsTheSearchDoes) {
    // Each case names what the three fields hold afterwards. The two refund fields share one tag
    // and differ just in which occurrence they take, so they reveal how occurrences are counted;
    // the Z number shows whether rules for other tags still find their TLV.
    struct Case {
        const char* name;
        Tlv table;
        uint32_t calculated, refund;   // from the 1st and 2nd refund TLV; 0xEEEEEEEE untouched
        uint16_t zNo;
        uint32_t rc = 0;
    };
    const uint32_t kUntouched = 0xEEEEEEEE;
    Tlv inGroup = Tlv().Bcd(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, 14, 6);
    Tlv cut;
    cut.Bcd(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, 14, 6).Bytes(VOD_EXT_DEVICE_TAG_Z_NO, {0x03, 0x00});
    // The header still claims two bytes while one is left. The refund amount ahead of it is
    // complete and is therefore stored.
    cut.bytes.pop_back();   // the Z number's value runs past the end
    std::vector<Case> cases;
    cases.push_back({"in order",
                     Tlv().Bcd(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, 14, 6)
                         .Bcd(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, 15, 6)
                         .Bcd(VOD_EXT_DEVICE_TAG_Z_NO, 9, 3),
                     14, 15, 9});
    // The group's content is counted where the group stands: the 14 inside it is the first
    // occurrence and the 15 behind it the second.
    cases.push_back({"first inside a search group", Tlv().Group(0xDF02, inGroup)
                                                       .Bcd(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, 15, 6),
                     14, 15, 0xEEEE});
    // The empty TLV takes the first place without supplying a value. The 15 is therefore the
    // second occurrence and goes to TaxFreeRefund, while TaxFreeCalculated keeps its fill.
    cases.push_back({"empty first", Tlv().Empty(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI)
                                        .Bcd(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, 15, 6),
                     kUntouched, 15, 0xEEEE});
    // A single occurrence serves just the rule that asks for the first one. It is not used again
    // for the second.
    cases.push_back({"second only once", Tlv().Bcd(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, 14, 6), 14, kUntouched,
                     0xEEEE});
    cases.push_back({"cut at the end", cut, 14, kUntouched, 0xEEEE, 0x823});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = NewTicket(0xEE);
        // A stamp of 0 is accepted, and the 0xEE fill would not be. The line counter is likewise
        // given a valid start.
        t->size = 0;
        t->numberOfPrinterLinesInThis = 0;
        EXPECT_EQ(c.rc, Run(Ok().Group(VOD_TAG_GROUP_TICKET_TABLOSU, c.table), t.get()));
        EXPECT_EQ(c.calculated, t->TaxFreeCalculated);
        EXPECT_EQ(c.refund, t->TaxFreeRefund);
        EXPECT_EQ(c.zNo, t->ZNo);
    }
}

// A TLV whose length runs past its group or the answer is malformed, never
// absent: the parse stores what it found ahead of it and gives 0x823; a
// malformed reply group is not counted. The same answers whole parse.
TEST_F(Parse, ALengthPastItsListIsMalformedNotAbsent) {
    // DFEE77 claiming 64 bytes with 4 left (within a group) or 2 (at the end).
    const std::vector<uint8_t> pastGroup = {0xDF, 0xEE, 0x77, 0x40, 0x41, 0x42, 0x43, 0x44};
    const std::vector<uint8_t> pastBody = {0xDF, 0xEE, 0x77, 0x40, 0x41, 0x42};
    // Takes the list by value, so the bytes are added to a copy. They are put in raw, because the
    // codec would write a length that matches the data.
    auto withCut = [](Tlv list, bool cut, const std::vector<uint8_t>& bytes) {
        if (cut) list.bytes.insert(list.bytes.end(), bytes.begin(), bytes.end());
        return list;
    };
    struct Case {
        const char* name;
        std::function<Tlv(bool)> body;
    };
    // Each body is built by a function taking cut, so the malformed and the whole answer come from
    // the same code and differ in the added bytes alone. The results can then differ for no other
    // reason.
    const Case cases[] = {
        {"second reply group",
         [&](bool cut) {
             return Ok().Group(VOD_TAG_GROUP_COMMON, Reply(0, 0, 3))
                 .Group(VOD_TAG_GROUP_COMMON, withCut(Reply(5, 1, 4), cut, pastGroup));
         }},
        {"item group of the ticket table",
         [&](bool cut) {
             Tlv item;
             item.U16(VOD_EXT_DEVICE_FIS_ITEM_INDEX, 2).Text(VOD_EXT_DEVICE_FIS_ITEM_ADI, "SU");
             Tlv table;
             table.U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 1).U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 1)
                 .Group(VOD_TAG_GROUP_ITEM_TABLOSU, withCut(item, cut, pastGroup));
             return Ok().Group(VOD_TAG_GROUP_COMMON, Reply(5, 1, 4)).Group(VOD_TAG_GROUP_TICKET_TABLOSU, table);
         }},
        {"last TLV of the answer",
         [&](bool cut) { return withCut(Ok().Group(VOD_TAG_GROUP_COMMON, Reply(5, 1, 4)), cut, pastBody); }},
    };
    for (const Case& c : cases) {
        for (bool cut : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (cut ? ", cut" : ", whole"));
            recs.reset(new Records);
            // Set afresh for both variants, since the count of the cut run would otherwise be
            // standing there when the whole one starts.
            count = 0xBEEF;
            auto t = NewTicket();
            const Tlv body = c.body(cut);
            EXPECT_EQ(cut ? 0x823u : 0u, Run(body, t.get()));
            const bool two = std::string(c.name) == "second reply group";
            // Reads as (two && !cut) ? 2 : 1. The answer with two reply groups gives 2 when whole
            // and 1 when the second is cut; the others hold one complete reply group in both
            // variants.
            EXPECT_EQ(two && !cut ? 2u : 1u, count);   // a malformed group is not counted
            // The fields read ahead of the fault are stored.
            const ST_MULTIPLE_RETURN_CODE& last = recs->r[two ? 1 : 0];
            EXPECT_EQ(5u, last.retcode);
            EXPECT_EQ(4u, last.subCommand);
            if (std::string(c.name) == "item group of the ticket table") {
                // Unlike a cut reply group, a cut item group is still counted, with the index and
                // name found ahead of the fault.
                EXPECT_EQ(1u, t->numberOfItemsInThis);
                EXPECT_EQ("SU", std::string(t->SaleInfo[2].Name));
            }
        }
    }
}

// An item is stored by the index in its group, not by its position in the list, so gaps, repeats
// and bad indexes each need a rule. The test sends one of each, and one group more than announced.
TEST_F(Parse, ItemsLandInTheSlotTheirIndexNames) {
    uint8_t rec[40];
    // Each byte is 0x10 plus its offset, so an expected value tells where in the record it was
    // read. ItemPrice 0x17161514, for instance, comes from offsets 4 to 7, lowest byte first, and
    // ItemVatRate 0x3130 from offsets 32 and 33.
    for (int i = 0; i < 40; ++i) rec[i] = static_cast<uint8_t>(0x10 + i);
    auto item = [&](int index, bool withRecord, const std::string& name) {
        Tlv g;
        // A negative index leaves the index TLV out.
        if (index >= 0) g.U16(VOD_EXT_DEVICE_FIS_ITEM_INDEX, static_cast<uint16_t>(index));
        if (withRecord) g.Raw(VOD_EXT_DEVICE_FIS_ITEM_GROUP_V1, rec, sizeof rec);
        g.Text(VOD_EXT_DEVICE_FIS_ITEM_ADI, name);
        return g;
    };
    Tlv table;
    // 40 is the total, 6 the number of groups to read from this table. The groups with index 512
    // and without an index are skipped but use up two of the six; 3, 5, 7 and 7 again are stored.
    // That makes four counted items, and the seventh group, index 9, is not reached.
    table.U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 40).U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 6)
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU,
               item(3, true, std::string(40, 'N'))
                   .Bcd(VOD_EXT_DEVICE_ITEM_KONAKLAMA_VERGISI_TUTAR, 123456789012ull, 6)
                   .Bcd(VOD_EXT_DEVICE_ITEM_KONAKLAMA_VERGISI_ORAN, 200, 2)
                   .Bcd(VOD_EXT_DEVICE_ITEM_KONAKLAMA_VERGISI_HARIC, 1, 1)
                   .Text(VOD_EXT_DEVICE_FIS_ITEM_BARCODE, "8690000000001"))
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, item(512, true, "out of range"))
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, item(-1, true, "no index"))
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, item(5, false, "no record"))
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, item(7, true, "first"))
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, item(7, true, "again"))
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, item(9, true, "beyond the count"));
    auto t = NewTicket();
    // Marks the slot of the item sent without a record, to separate fields that are set to 0 from
    // those left alone.
    memset(&t->SaleInfo[5], 0xEE, sizeof t->SaleInfo[5]);
    EXPECT_EQ(0u, Run(Ok().Group(VOD_TAG_GROUP_TICKET_TABLOSU, table), t.get()));
    EXPECT_EQ(40u, t->totalNumberOfItems);
    EXPECT_EQ(4u, t->numberOfItemsInThis);   // 3, 5, 7 and 7 again

    const ST_SALE_INFO& s = t->SaleInfo[3];
    EXPECT_EQ(0x10u, s.ItemType);
    EXPECT_EQ(0x12u, s.DeptIndex);
    EXPECT_EQ(0x13u, s.ItemUnitType);
    EXPECT_EQ(0x17161514ull, s.ItemPrice);
    EXPECT_EQ(0x1B1A1918ull, s.IncAmount);
    EXPECT_EQ(0x1F1E1D1Cull, s.DecAmount);
    EXPECT_EQ(0x23222120u, s.OrigialItemAmount);
    EXPECT_EQ(0x2524u, s.ItemCurrencyType);
    EXPECT_EQ(0x2726u, s.OriginalItemAmountCurrency);
    EXPECT_EQ(0x2B2A2928u, s.ItemCount);
    EXPECT_EQ(0x2Cu, s.ItemCountPrecision);
    EXPECT_EQ(0x2Eu, s.ItemVatIndex);
    EXPECT_EQ(0x3130u, s.ItemVatRate);
    EXPECT_EQ(0x37363534u, s.Flag);
    // 40 characters were sent and 32 are kept.
    EXPECT_EQ(std::string(32, 'N'), Field(s.Name, 32));
    EXPECT_EQ('\0', s.Name[32]);
    EXPECT_STREQ("8690000000001", s.Barcode);
    // Twelve digits in six BCD bytes. The value does not fit 32 bits, so a narrower step on the
    // way would change it.
    EXPECT_EQ(123456789012ull, s.AccommodationTaxAmount);
    EXPECT_EQ(200u, s.AccommodationTaxRate);
    EXPECT_EQ(1u, s.IsExcludingAccommodationTax);

    // No item record: the fourteen fields are 0, the others as they were.
    const ST_SALE_INFO& z = t->SaleInfo[5];
    EXPECT_EQ(0u, z.ItemType);
    EXPECT_EQ(0u, z.ItemPrice);
    EXPECT_EQ(0u, z.ItemCount);
    EXPECT_EQ(0u, z.Flag);
    EXPECT_EQ(0u, z.ItemVatRate);
    EXPECT_STREQ("no record", z.Name);
    EXPECT_EQ(0xEEEEu, z.AccommodationTaxRate);

    EXPECT_STREQ("again", t->SaleInfo[7].Name);   // a repeated index overwrites its slot
    EXPECT_EQ(0u, t->SaleInfo[9].ItemType);        // beyond the announced count
    EXPECT_EQ('\0', t->SaleInfo[9].Name[0]);
}

// Ten entries are announced and sent, and the array takes eight. The texts are longer than their
// fields as well, so the test covers the bound on the entries and those within an entry.
TEST_F(Parse, LoyaltyEntriesAreClearedAndCappedAtEight) {
    Tlv table;
    table.U16(VOD_EXT_DEVICE_VAS_LOYALITY_SAYISI, 10);
    for (int k = 0; k < 10; ++k) {
        table.Group(VOD_EXT_DEVICE_VAS_LOYALTY_SERVICE,
                    Tlv().U16(VOD_EXT_DEVICE_VAS_APP_ID, static_cast<uint16_t>(100 + k))
                        .U16(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_ID, static_cast<uint16_t>(k))
                        .Text(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_CUSTOMER_ID, std::string(40, 'C'))
                        .Text(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_NAME, std::string(30, 'n'))
                        .Bcd(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_DISCOUNT_AMOUNT, 250 + k, 6));
    }
    auto t = NewTicket();
    // The fill shows that entries are cleared before they are filled: size and CustomerIdType are
    // not in the answer and still read 0 below.
    memset(t->stLoyaltyService, 0xEE, sizeof t->stLoyaltyService);
    EXPECT_EQ(0u, Run(Ok().Group(VOD_TAG_GROUP_TICKET_TABLOSU, table), t.get()));
    EXPECT_EQ(8u, t->numberOfLoyaltyInThis);
    for (int k = 0; k < 8; ++k) {
        const ST_LOYALTY_SERVICE_INFO& e = t->stLoyaltyService[k];
        EXPECT_EQ(0u, e.size);
        EXPECT_EQ(100u + k, e.u16AppId);
        EXPECT_EQ(static_cast<uint16_t>(k), e.ServiceId);
        // 40 characters come in and 31 are kept, followed by a terminator; the name goes from 30
        // to 23 likewise. Reading them as plain C strings relies on that terminator.
        EXPECT_EQ(std::string(31, 'C'), std::string(e.CustomerId));
        EXPECT_EQ(std::string(23, 'n'), std::string(e.name));
        EXPECT_EQ(250u + k, e.TotalDiscountAmount);
        EXPECT_EQ(0u, e.CustomerIdType);
    }
    // A later table without loyalty groups empties the area.
    EXPECT_EQ(0u, Run(Ok().Group(VOD_TAG_GROUP_TICKET_TABLOSU, Tlv().U32(VOD_FISCALPRINTER_MODE_OPTION_FLAGS, 0)),
                      t.get()));
    // Loyalty entries describe the latest table alone, while items, payments and printed lines add
    // up over several answers. An answer with a ticket table therefore discards the loyalty data
    // of the one before.
    EXPECT_EQ(0u, t->numberOfLoyaltyInThis);
    EXPECT_TRUE(AllBytes(t->stLoyaltyService, sizeof t->stLoyaltyService, 0));
}

// Wraps one payment group in a complete answer. The total of 3 is simply reported in
// totalNumberOfPayments and need not match the single group announced and sent.
Tlv PaymentTable(const Tlv& group) {
    Tlv table;
    table.U16(VOD_EXT_DEVICE_ODEME_SAYISI, 3).U16(VOD_EXT_DEVICE_ODEME_SAYISI, 1)
        .Group(VOD_TAG_GROUP_OKC_ODEME_TABLOSU, group);
    return Ok().Group(VOD_TAG_GROUP_TICKET_TABLOSU, table);
}

TEST_F(Parse, PaymentPlainFields) {
    Tlv g;
    // Amount and currency are sent twice each: the first of a pair is the original value, the
    // second the one paid. Here that is 2000 in currency 840, and 1800 in currency 949.
    g.U16(VOD_EXT_DEVICE_ODEME_INDEX, 2).U8(VOD_EXT_DEVICE_ODEME_FLAGS, 0x81)
        .U64(VOD_EXT_DEVICE_ODEME_TIP, 0x10).U64(VOD_EXT_DEVICE_ODEME_TIP_YENI, 0x1000000000ull)
        .U8(VOD_EXT_DEVICE_ODEME_ALT_TIP, 3).U32(VOD_EXT_DEVICE_ODEME_DATETIME, 0xABCDEF01)
        .Bcd(VOD_EXT_DEVICE_ODEME_TUTAR, 2000, 6).Bcd(VOD_EXT_DEVICE_ODEME_TUTAR, 1800, 6)
        .Bcd(VOD_EXT_DEVICE_ODEME_PARA_BIRIMI, 840, 2).Bcd(VOD_EXT_DEVICE_ODEME_PARA_BIRIMI, 949, 2);
    auto t = NewTicket();
    EXPECT_EQ(0u, Run(PaymentTable(g), t.get()));
    EXPECT_EQ(3u, t->totalNumberOfPayments);
    EXPECT_EQ(1u, t->numberOfPaymentsInThis);
    const ST_PAYMENT& p = t->stPayment[2];
    EXPECT_EQ(0x81u, p.flags);
    EXPECT_EQ(0x1000000000ull, p.typeOfPayment);   // the new type tag wins
    EXPECT_EQ(3u, p.subtypeOfPayment);
    EXPECT_EQ(0xABCDEF01u, p.dateOfPayment);
    EXPECT_EQ(2000u, p.orgAmount);
    EXPECT_EQ(1800u, p.payAmount);
    EXPECT_EQ(840u, p.orgAmountCurrencyCode);
    EXPECT_EQ(949u, p.payAmountCurrencyCode);

    // The old type tag alone; an index of 24 is skipped and not counted.
    Tlv old;
    // Goes to slot 0 of the same ticket, which raises the payment counter to 2.
    old.U16(VOD_EXT_DEVICE_ODEME_INDEX, 0).U64(VOD_EXT_DEVICE_ODEME_TIP, 0x20);
    EXPECT_EQ(0u, Run(PaymentTable(old), t.get()));
    EXPECT_EQ(0x20u, t->stPayment[0].typeOfPayment);
    Tlv far;
    // The index is the sole difference that matters here: slot 24 does not exist, so the group is
    // passed over, the counter stays at 2 and the call still returns 0.
    far.U16(VOD_EXT_DEVICE_ODEME_INDEX, 24).U64(VOD_EXT_DEVICE_ODEME_TIP, 0x30);
    EXPECT_EQ(0u, Run(PaymentTable(far), t.get()));
    EXPECT_EQ(2u, t->numberOfPaymentsInThis);
}

// The bank part of a payment is filled if the group has an id other than 0. A two-byte id decides
// by its presence, even when it is 0, and the BCD id counts just when the other is absent. So 0
// with 62 leaves the bank part alone, while 62 by itself fills it.
TEST_F(Parse, BankPartOnlyWithABkmId) {
    struct Case {
        const char* what;
        int u16Id;    // -1: no 0xDFED85
        int bcdId;    // -1: no 0xDFED65
        uint16_t id;  // 0: bank part left as it was
    } cases[] = {
        {"no id at all", -1, -1, 0},
        {"u16 id 0", 0, -1, 0},
        {"u16 id 0 wins over the BCD id", 0, 62, 0},
        {"BCD id alone", -1, 62, 62},
        {"u16 id wins", 0x1234, 62, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tlv g;
        g.U16(VOD_EXT_DEVICE_ODEME_INDEX, 0).Bcd(VOD_EXT_DEVICE_ODEME_TUTAR, 700, 6);
        if (c.u16Id >= 0) g.U16(VOD_EXT_DEVICE_ODEME_BKM_ID_U16, static_cast<uint16_t>(c.u16Id));
        if (c.bcdId >= 0) g.Bcd(VOD_EXT_DEVICE_ODEME_BKM_ID, c.bcdId, 2);
        // These fields are sent in every case, also in those without a usable id, so an untouched
        // bank part is due to the id and not to missing data. The error code and text come twice:
        // the first pair goes to ErrorCode and ErrorMsg, the second to AppErrorCode and
        // AppErrorMsg.
        g.U32(VOD_EXT_DEVICE_ODEME_BATCH_NO, 11).U32(VOD_EXT_DEVICE_ODEME_STAN, 12)
            .Text(VOD_EXT_DEVICE_REFUND_RRN, "RRN0123456789").Text(VOD_EXT_DEVICE_TRANS_REF_CODE, "REF")
            .Text(VOD_EXT_DEVICE_ODEME_KART_PAN, "4543600000000000001")
            .Text(VOD_EXT_DEVICE_CARDINFO_CARDHOLDERNAME, "A HOLDER")
            .U8(VOD_EXT_DEVICE_CARDINFO_READER_TYPES, 2).Bytes(VOD_EXT_DEVICE_CARDINFO_CARDTYPE, {1, 2, 3})
            .Text(VOD_EXT_DEVICE_ODEME_BANKNAME, "BANKA").Text(VOD_EXT_DEVICE_ODEME_TERMINAL_ID, "TERM0001X")
            .Text(VOD_EXT_DEVICE_ODEME_MERCHANT_ID, "MERCHANT").Text(VOD_EXT_DEVICE_ODEME_ONAY_KOD, "123456")
            .Bytes(VOD_EXT_DEVICE_ODEME_INFO_FLAGS, {0x0A, 0x0B}).U8(VOD_EXT_DEVICE_ODEME_TAKSIT_SAYISI, 3)
            .Text(VOD_EXT_DEVICE_ODEME_PROVISION_ID, std::string(24, 'P'))
            .U16(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_ID, 77)
            .Text(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_CUSTOMER_ID, std::string(32, 'L'))
            .Text(VOD_EXT_DEVICE_ODEME_ERROR_CODE, "00").Text(VOD_EXT_DEVICE_ODEME_ERROR_TEXT, "ONAY")
            .Text(VOD_EXT_DEVICE_ODEME_ERROR_CODE, "E9999").Text(VOD_EXT_DEVICE_ODEME_ERROR_TEXT, std::string(41, 'M'));
        auto t = NewTicket();
        ST_BANK_PAYMENT& bank = t->stPayment[0].stBankPayment;
        // Marks the bank part within an otherwise cleared ticket. The fill covers the size word of
        // the card too, which is then given a proper value.
        memset(&bank, 0xEE, sizeof bank);
        bank.stCard.size = 64;
        EXPECT_EQ(0u, Run(PaymentTable(g), t.get()));
        EXPECT_EQ(1u, t->numberOfPaymentsInThis);   // counted either way
        EXPECT_EQ(700u, t->stPayment[0].orgAmount);
        if (c.id == 0) {
            // A second record prepared in the same way, to compare the bank part as a whole. This
            // catches a write to any of its bytes, not just to the fields named further down.
            ST_BANK_PAYMENT untouched;
            memset(&untouched, 0xEE, sizeof untouched);
            untouched.stCard.size = 64;
            EXPECT_EQ(0, memcmp(&bank, &untouched, sizeof bank));
            continue;
        }
        EXPECT_EQ(c.id, bank.bankBkmId);
        EXPECT_EQ(11u, bank.batchNo);
        EXPECT_EQ(12u, bank.stan);
        // 13 characters were sent. The field takes 12 and the byte behind them still holds the
        // fill, so no terminator is added.
        EXPECT_EQ("RRN012345678", Field(bank.rrn, 12));
        EXPECT_EQ(static_cast<char>(0xEE), bank.rrn[12]);
        EXPECT_EQ(std::string("REF") + std::string(13, '\0'), Field(bank.referenceCodeOfTransaction, 16));
        EXPECT_EQ("4543600000000000001", Field(bank.stCard.pan, 19));
        EXPECT_EQ(std::string("A HOLDER") + std::string(12, '\0'), Field(bank.stCard.holderName, 20));
        EXPECT_EQ(2u, bank.stCard.inputType);
        EXPECT_EQ(3u, bank.stCard.type[2]);
        EXPECT_EQ(64u, bank.stCard.size);   // the card's size word is not the parser's
        EXPECT_STREQ("BANKA", bank.bankName);
        EXPECT_EQ("TERM0001", Field(bank.terminalId, 8));
        EXPECT_STREQ("MERCHANT", bank.merchantId);
        EXPECT_EQ("123456", Field(bank.authorizeCode, 6));
        EXPECT_EQ(0x0Bu, bank.transFlag[1]);
        EXPECT_EQ(3u, bank.numberOfInstallments);
        EXPECT_EQ(std::string(24, 'P'), Field(bank.PaymentProvisionId, 24));
        EXPECT_EQ(77u, bank.LoyaltyServiceId);
        EXPECT_EQ(std::string(32, 'L'), Field(bank.LoyaltyCustomerId, 32));
        const ST_PAYMENT_ERR_MESSAGE& e = bank.stPaymentErrMessage;
        // The length is given because a string built from the literal alone would stop at the
        // first zero and lose the three padding bytes that are being compared.
        EXPECT_EQ(std::string("00\0\0\0", 5), Field(e.ErrorCode, 5));
        EXPECT_EQ("ONAY", std::string(e.ErrorMsg, 4));
        EXPECT_EQ("E9999", Field(e.AppErrorCode, 5));   // full width, no terminator
        EXPECT_EQ(std::string(41, 'M'), Field(e.AppErrorMsg, 41));
        EXPECT_EQ(0u, bank.numberOfsubPayment);   // no bonus or discount rows
        EXPECT_EQ(0xEEEEEEEEu, bank.balance);     // not the parser's
    }
}

// Bonus and discount rows share one array of twelve, bonus rows first with type 4, then discount
// rows with type 1. Six and eight make 14, so the last two discounts are dropped. The counter
// reports the rows stored, not those sent.
TEST_F(Parse, BonusAndDiscountRowsStopAtTwelve) {
    auto payment = [](int bonus, int discount) {
        Tlv g;
        g.U16(VOD_EXT_DEVICE_ODEME_INDEX, 0).U16(VOD_EXT_DEVICE_ODEME_BKM_ID_U16, 46);
        // The count is sent ahead of its rows, and the rows then follow as pairs of amount and
        // text. The discounts below are built the same way with tags of their own.
        g.U8(VOD_EXT_DEVICE_ODEME_BONUS_INDEX, static_cast<uint8_t>(bonus));
        for (int r = 0; r < bonus; ++r) {
            g.Bcd(VOD_EXT_DEVICE_ODEME_BONUS_TUTAR, 100 + r, 6)
                .Text(VOD_EXT_DEVICE_ODEME_BONUS_TEXT, "BONUS-NAME-" + std::to_string(r));
        }
        g.U8(VOD_EXT_DEVICE_ODEME_INDIRIM_INDEX, static_cast<uint8_t>(discount));
        for (int r = 0; r < discount; ++r) {
            g.Bcd(VOD_EXT_DEVICE_ODEME_INDIRIM_TUTAR, 200 + r, 6)
                .Text(VOD_EXT_DEVICE_ODEME_INDIRIM_TEXT, "D" + std::to_string(r));
        }
        return g;
    };
    auto t = NewTicket();
    EXPECT_EQ(0u, Run(PaymentTable(payment(6, 8)), t.get()));
    const ST_BANK_PAYMENT& bank = t->stPayment[0].stBankPayment;
    ASSERT_EQ(12u, bank.numberOfsubPayment);
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(4u, bank.stBankSubPaymentInfo[r].type);
        EXPECT_EQ(100u + r, bank.stBankSubPaymentInfo[r].amount);
        // "BONUS-NAME-0" has twelve characters, so the cut removes just the digit that tells the
        // rows apart. The amounts show that the order is right.
        EXPECT_EQ("BONUS-NAME-", Field(bank.stBankSubPaymentInfo[r].name, 11));   // <= 11
        EXPECT_EQ('\0', bank.stBankSubPaymentInfo[r].name[11]);
        EXPECT_EQ(1u, bank.stBankSubPaymentInfo[6 + r].type);
        EXPECT_EQ(200u + r, bank.stBankSubPaymentInfo[6 + r].amount);
        EXPECT_EQ("D" + std::to_string(r), std::string(bank.stBankSubPaymentInfo[6 + r].name));
    }
    // Thirteen bonus rows leave no room for discounts.
    t = NewTicket();
    EXPECT_EQ(0u, Run(PaymentTable(payment(13, 2)), t.get()));
    EXPECT_EQ(12u, t->stPayment[0].stBankPayment.numberOfsubPayment);
    EXPECT_EQ(4u, t->stPayment[0].stBankPayment.stBankSubPaymentInfo[11].type);
    // Row 11 is the twelfth bonus, with amount 100 + 11. The thirteenth is dropped as well.
    EXPECT_EQ(111u, t->stPayment[0].stBankPayment.stBankSubPaymentInfo[11].amount);
}

// Sub-payments and their VAT rows are sent as flat runs of TLVs. Each sub-payment carries the
// number of its VAT rows, and the rows are handed out in order by these numbers, whether one list
// serves them all or each has its own.
TEST_F(Parse, CombinedPaymentWithItsVatRows) {
    auto vatRows = [](std::initializer_list<std::pair<uint16_t, uint32_t>> rows) {
        Tlv v;
        for (auto& r : rows)
            v.U16(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_RATE, r.first)
                .U32(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_PAY_AMOUNT, r.second);
        return v;
    };
    auto sub = [](uint8_t type, uint32_t amount, uint8_t vatCount, bool issuer) {
        Tlv s;
        s.U8(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_TYPE, type)
            .U16(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_CURRENCY_CODE, 949)
            .U32(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_AMOUNT, amount)
            .Bytes(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_ACQUIRER_ID, {0x0A, 0x1B, 0x2C, 0x3D});
        // Left out for one sub-payment below, to show what an absent id turns into.
        if (issuer) s.Bytes(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_ISSUER_ID, {0xFF, 0, 0x10, 0x01});
        s.Text(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_AUTHORIZATION_CODE, "AUTH" + std::to_string(type))
            .U8(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_INSTALMENT_COUNT, type)
            .Text(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_INSTALMENT_DESC, "INST")
            .Text(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_DESCRIPTION, std::string(40, 'd'))
            .U8(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_COUNT, vatCount);
        return s;
    };
    auto payment = [](uint8_t count, const Tlv& subList) {
        Tlv g;
        g.U16(VOD_EXT_DEVICE_ODEME_INDEX, 1).U16(VOD_EXT_DEVICE_ODEME_BKM_ID_U16, 10)
            .Group(VOD_EXT_DEVICE_COMBINED_PAYMENT_TABLE,
                   Tlv().U8(VOD_EXT_DEVICE_COMBINED_PAYMENT_TYPE, 7).U8(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBTYPE, 8)
                       .U8(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_COUNT, count)
                       .U32(VOD_EXT_DEVICE_COMBINED_PAYMENT_TOTAL_AMOUNT, 3000)
                       .Text(VOD_EXT_DEVICE_COMBINED_PAYMENT_TRANS_CODE, std::string(40, 'T'))
                       .Group(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_RECORD, subList));
        return g;
    };

    // One VAT list for all sub-payments, rows in sub-payment order.
    Tlv shared;
    // The first sub-payment claims two VAT rows and the second one. Of the three rows, the rates 1
    // and 8 therefore go to the first and 18 to the second.
    shared.Append(sub(1, 1000, 2, true)).Append(sub(2, 2000, 1, false))
        .Group(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_RECORD, vatRows({{1, 10}, {8, 80}, {18, 180}}));
    auto t = NewTicket();
    EXPECT_EQ(0u, Run(PaymentTable(payment(2, shared)), t.get()));
    const ST_COMBINED_PAYMENT& cp = t->stPayment[1].stBankPayment.stCombinedPayment;
    EXPECT_EQ(7u, cp.Type);
    EXPECT_EQ(8u, cp.SubType);
    EXPECT_EQ(2u, cp.countOfSubPayment);
    EXPECT_EQ(3000u, cp.Amount);
    EXPECT_EQ(std::string(32, 'T'), Field(cp.szTransCode, 32));
    const ST_COMBINED_SUB_PAYMENT& a = cp.stPayment[0];
    const ST_COMBINED_SUB_PAYMENT& b = cp.stPayment[1];
    EXPECT_EQ(1u, a.PaymentType);
    EXPECT_EQ(949u, a.currencyCode);
    EXPECT_EQ(1000u, a.Amount);
    EXPECT_EQ(2000u, b.Amount);
    // The ids come as four raw bytes and are stored as eight hex digits: 0A 1B 2C 3D becomes
    // "0A1B2C3D". An absent id is turned into text the same way from zero bytes, which gives
    // "00000000" and not an empty string.
    EXPECT_EQ("0A1B2C3D", Field(a.szAcquirerID, 8));
    EXPECT_EQ('\0', a.szAcquirerID[8]);
    EXPECT_EQ("FF001001", Field(a.szIssuerID, 8));
    EXPECT_EQ("00000000", Field(b.szIssuerID, 8));   // absent: zero bytes
    EXPECT_STREQ("AUTH2", b.szAuthorizationCode);
    EXPECT_EQ(2u, b.InstalmentCount);
    EXPECT_STREQ("INST", a.szInstalmentDesc);
    EXPECT_EQ(std::string(33, 'd'), Field(a.szDescription, 33));
    ASSERT_EQ(2u, a.VatCount);
    ASSERT_EQ(1u, b.VatCount);
    EXPECT_EQ(1u, a.stKdv[0].VatRate);
    EXPECT_EQ(80u, a.stKdv[1].PaymentAmount);
    EXPECT_EQ(18u, b.stKdv[0].VatRate);
    EXPECT_EQ(180u, b.stKdv[0].PaymentAmount);
    EXPECT_EQ(0u, b.stKdv[1].VatRate);

    // One VAT list per sub-payment; counts above the arrays are bounded.
    Tlv perSub;
    // Goes beyond both arrays: the second sub-payment claims nine VAT rows where eight fit, and
    // the payment announces six sub-payments, holds five and has room for four.
    perSub.Append(sub(1, 1, 1, true))
        .Group(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_RECORD, vatRows({{1, 11}}))
        .Append(sub(2, 2, 9, true))
        .Group(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_RECORD,
               vatRows({{20, 1}, {21, 2}, {22, 3}, {23, 4}, {24, 5}, {25, 6}, {26, 7}, {27, 8}, {28, 9}}));
    for (int k = 3; k < 6; ++k) perSub.Append(sub(static_cast<uint8_t>(k), k, 0, true));
    t = NewTicket();
    EXPECT_EQ(0u, Run(PaymentTable(payment(6, perSub)), t.get()));
    const ST_COMBINED_PAYMENT& cq = t->stPayment[1].stBankPayment.stCombinedPayment;
    EXPECT_EQ(4u, cq.countOfSubPayment);
    EXPECT_EQ(11u, cq.stPayment[0].stKdv[0].PaymentAmount);
    EXPECT_EQ(8u, cq.stPayment[1].VatCount);
    // The first row of the second sub-payment is the first of its own list, so the row taken by
    // the sub-payment before it is not counted again. Rate 27 is the eighth row, and 28 is
    // dropped.
    EXPECT_EQ(20u, cq.stPayment[1].stKdv[0].VatRate);
    EXPECT_EQ(27u, cq.stPayment[1].stKdv[7].VatRate);
    EXPECT_EQ(4u, cq.stPayment[3].PaymentType);
}

// A long ticket arrives in several answers that are parsed into the same record. Lines are
// appended, items and payments go to the slots they name, and the counters grow by what each
// answer brought.
TEST_F(Parse, TwoAnswersFillOneTicket) {
    auto answer = [](int firstLine, std::initializer_list<int> items, int paySlot) {
        Tlv table;
        table.U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 3).U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI,
                                                        static_cast<uint16_t>(items.size()));
        for (int i : items) {
            uint8_t rec[40] = {};
            // Byte 4 is the lowest byte of the price. With firstLine 100, item 1 gets the price
            // 101, while the first answer gave it 1.
            rec[4] = static_cast<uint8_t>(firstLine + i);   // price tells the answers apart
            table.Group(VOD_TAG_GROUP_ITEM_TABLOSU, Tlv().U16(VOD_EXT_DEVICE_FIS_ITEM_INDEX, static_cast<uint16_t>(i))
                                                        .Raw(VOD_EXT_DEVICE_FIS_ITEM_GROUP_V1, rec, 40));
        }
        table.U16(VOD_EXT_DEVICE_ODEME_SAYISI, 2).U16(VOD_EXT_DEVICE_ODEME_SAYISI, 1)
            .Group(VOD_TAG_GROUP_OKC_ODEME_TABLOSU,
                   Tlv().U16(VOD_EXT_DEVICE_ODEME_INDEX, static_cast<uint16_t>(paySlot)).U8(VOD_EXT_DEVICE_ODEME_FLAGS, 1));
        Tlv body = Ok();
        body.U32(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 4)
            .U16(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 2);
        for (int k = 0; k < 2; ++k) {
            ST_PRINTER_COPY pc = {};
            pc.Flag = firstLine + k;
            body.Raw(VOD_FISCALPRINTER_MODE_PRINTED_LINES, &pc, sizeof pc);
        }
        body.Group(VOD_TAG_GROUP_TICKET_TABLOSU, table);
        return body;
    };
    auto t = NewTicket();
    EXPECT_EQ(0u, Run(answer(0, {0, 1}, 0), t.get()));
    EXPECT_EQ(0u, Run(answer(100, {1, 2}, 1), t.get()));
    ASSERT_EQ(4, t->numberOfPrinterLinesInThis);
    const uint32_t flags[] = {0, 1, 100, 101};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(flags[k], t->stPrinterCopy[k].Flag);
    // The counter adds up the groups read, two per answer, and not the slots in use, which are
    // three. It can exceed totalNumberOfItems, here 3.
    EXPECT_EQ(4u, t->numberOfItemsInThis);    // item 1 counted twice
    EXPECT_EQ(0u, t->SaleInfo[0].ItemPrice);
    EXPECT_EQ(101u, t->SaleInfo[1].ItemPrice);   // the second answer's item 1
    EXPECT_EQ(102u, t->SaleInfo[2].ItemPrice);
    EXPECT_EQ(2u, t->numberOfPaymentsInThis);
    EXPECT_EQ(1u, t->stPayment[1].flags);
}

// ---------------------------------------------------------------------------
// Bounds: truncated and oversized answers, small record blocks. Buffers are
// exactly sized heap blocks so that the address sanitizer sees any overrun.

std::vector<uint8_t> Exact(const std::vector<uint8_t>& src, size_t n) {
    // n must not be greater than the size of src, as the end of the range is computed without a
    // check.
    return std::vector<uint8_t>(src.begin(), src.begin() + n);
}

// Cuts a complete answer at each length from 0 to its full size, in both message forms. The
// results are limited to the three listed here, and the counters may not exceed the single reply
// group and single line the answer holds.
TEST_F(Parse, EveryPrefixOfAnAnswerIsReadWithinItsLength) {
    Tlv body = FullAnswer();
    Tlv message = Tlv().Group(kAnswer, body);
    auto t = NewTicket();
    for (int form = 0; form < 2; ++form) {
        const std::vector<uint8_t>& full = form ? message.bytes : body.bytes;
        for (size_t n = 0; n <= full.size(); ++n) {
            std::vector<uint8_t> cut = Exact(full, n);
            // Lines are appended to those already in the ticket, so without clearing it the
            // counter would grow from one prefix to the next and break the limit checked below.
            memset(t.get(), 0, sizeof *t);
            uint64_t h = 0;
            uint16_t c = 0;
            // Length 0 is passed with a null pointer, so the empty answer is also covered without
            // a buffer behind it.
            uint32_t r = parse_FP3_Sub(&h, recs->r, ZEPLINK_MAX_RETURN_CODES, &c, form ? 0 : kAnswer,
                                       n ? cut.data() : nullptr, static_cast<uint16_t>(n), t.get());
            EXPECT_TRUE(r == 0 || r == APP_ERR_ZAD3_MESSAGE_TYPE || r == APP_ERR_MISSING_PARAMETER) << n;
            EXPECT_LE(c, 1u);
            EXPECT_LE(t->numberOfPrinterLinesInThis, 1);
        }
    }
}

TEST_F(Parse, OversizedValuesAreCutAtTheirBounds) {
    // A printed line longer than its entry, a header claiming more bytes than
    // the answer holds, an item group beyond the working storage.
    std::vector<uint8_t> longLine(80, 'L');
    std::string bigName(7000, 'x');
    Tlv bigItem;
    // The index stands ahead of the 7000 bytes and the name behind them. The first 6144 bytes thus
    // still lead to slot 4, and the item is counted but has no name. The cut is made by the parser
    // and is not reported as an error.
    bigItem.U16(VOD_EXT_DEVICE_FIS_ITEM_INDEX, 4).Text(0xDFEE00, bigName)
        .Text(VOD_EXT_DEVICE_FIS_ITEM_ADI, "LATE");   // beyond the first 6144 bytes
    Tlv table;
    table.U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 1).U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 1)
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, bigItem);
    Tlv body = Ok();
    body.U16(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 0)
        .U16(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 2)
        .Raw(VOD_FISCALPRINTER_MODE_PRINTED_LINES, longLine.data(), longLine.size())
        .Group(VOD_TAG_GROUP_TICKET_TABLOSU, table);
    auto t = NewTicket();
    std::vector<uint8_t> exact = body.bytes;
    EXPECT_EQ(0u, parse_FP3(&hTrx, recs->r, &count, kAnswer, exact.data(), body.size(), t.get()));
    EXPECT_EQ(1, t->numberOfPrinterLinesInThis);
    // The 80 bytes are laid over an entry of 56: four go to the flag, one to the length, and 51
    // are left for the text. The other 24 must not reach the next entry.
    EXPECT_EQ(std::string(51, 'L'), Field(t->stPrinterCopy[0].line, 51));
    EXPECT_EQ(0u, t->stPrinterCopy[1].Flag);   // the next entry untouched
    EXPECT_EQ(1u, t->numberOfItemsInThis);
    EXPECT_EQ('\0', t->SaleInfo[4].Name[0]);

    // A value whose length runs past the answer is not taken: the answer is malformed.
    std::vector<uint8_t> lying = Ok().bytes;
    // The length is in long form: 82 says that two length bytes follow, and FF F0 claims 65520
    // bytes. Eight are there. They look like a complete TLV, so reading on past the false length
    // would show as a value in TransactionFlags.
    const uint8_t claim[] = {0xDF, 0x74, 0x82, 0xFF, 0xF0, 0xDF, 0xED, 0x16, 0x04, 1, 2, 3, 4};
    lying.insert(lying.end(), claim, claim + sizeof claim);
    t = NewTicket();
    EXPECT_EQ(0x823u, parse_FP3(&hTrx, recs->r, &count, kAnswer, lying.data(),
                            static_cast<uint16_t>(lying.size()), t.get()));
    EXPECT_EQ(0u, t->TransactionFlags);

    // The message TLV given whole may claim more than arrived: the list is
    // what arrived.
    Tlv inner = Ok();
    inner.Group(VOD_TAG_GROUP_COMMON, Reply(0, 0, 7));
    // The header claims 0x1000, or 4096, bytes. That is tolerated for the message TLV itself,
    // whereas the same fault in a TLV within the list, as above, makes the answer malformed.
    std::vector<uint8_t> msg = {0xFF, 0x8F, 0x89, 0x82, 0x10, 0x00};
    msg.insert(msg.end(), inner.bytes.begin(), inner.bytes.end());
    EXPECT_EQ(0u, parse_FP3(&hTrx, recs->r, &count, 0, msg.data(), static_cast<uint16_t>(msg.size()), nullptr));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(7u, recs->r[0].subCommand);
}

TEST_F(Parse, TicketTableIsCutToItsWorkingStorage) {
    // Items behind the first 24576 bytes of the table are not seen.
    Tlv table;
    // Both items are announced, but the 25000 bytes between them push the second out of reach. The
    // result is still 0, so a caller notices such a table only by comparing numberOfItemsInThis
    // with the number expected.
    table.U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 2).U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 2)
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, Tlv().U16(VOD_EXT_DEVICE_FIS_ITEM_INDEX, 0))
        .Text(0xDFEE00, std::string(25000, 'p'))
        .Group(VOD_TAG_GROUP_ITEM_TABLOSU, Tlv().U16(VOD_EXT_DEVICE_FIS_ITEM_INDEX, 1));
    Tlv body = Ok().Group(VOD_TAG_GROUP_TICKET_TABLOSU, table);
    auto t = NewTicket();
    EXPECT_EQ(0u, Run(body, t.get()));
    EXPECT_EQ(1u, t->numberOfItemsInThis);
}

TEST_F(Parse, SmallRecordBlockIsNeverOverrun) {
    Tlv body = Ok();
    for (uint16_t i = 0; i < 10; ++i) body.Group(VOD_TAG_GROUP_COMMON, Reply(i, i, 3));
    // The trailing parentheses set the records to 0, and with them the size stamps. Left
    // uninitialized, the first stamp could be refused.
    std::unique_ptr<ST_MULTIPLE_RETURN_CODE[]> three(new ST_MULTIPLE_RETURN_CODE[3]());
    EXPECT_EQ(0u, parse_FP3_Capacity(&hTrx, three.get(), 3, &count, kAnswer, body.bytes.data(),
                                     body.size(), nullptr));
    // Ten groups were sent. The count gives the records stored, not the groups in the answer, so
    // it cannot tell a caller that the block was too small.
    EXPECT_EQ(3u, count);
    EXPECT_EQ(2u, three[2].retcode);

    // Groups beyond the block are still checked: the result does not depend
    // on the block size.
    body.Group(VOD_TAG_GROUP_COMMON, Tlv().U32(VOD_FISCALPRINTER_MODE_RETURN_CODE, 0));
    EXPECT_EQ(APP_ERR_MISSING_PARAMETER,
              parse_FP3_Capacity(&hTrx, three.get(), 3, &count, kAnswer, body.bytes.data(), body.size(), nullptr));
    EXPECT_EQ(0u, count);
    // A null block is valid together with capacity 0. The answer is then checked without storing a
    // record.
    EXPECT_EQ(APP_ERR_MISSING_PARAMETER,
              parse_FP3_Capacity(&hTrx, nullptr, 0, &count, kAnswer, body.bytes.data(), body.size(), nullptr));
}

// 1024 is a limit on the groups examined, and not just on those stored. That differs from a small
// block, behind whose end the groups are still checked: there the incomplete last group would fail
// the parse, here it lies past the limit and the result is 0.
TEST_F(Parse, ExportStoresAtMost1024Records) {
    Tlv body = Ok();
    for (int i = 0; i < 1030; ++i) body.Group(VOD_TAG_GROUP_COMMON, Reply(i, static_cast<uint16_t>(i), 0));
    // Groups past 1024 are not looked at, even when incomplete.
    body.Group(VOD_TAG_GROUP_COMMON, Tlv().U32(VOD_FISCALPRINTER_MODE_RETURN_CODE, 0));
    std::unique_ptr<ST_MULTIPLE_RETURN_CODE[]> block(new ST_MULTIPLE_RETURN_CODE[ZEPLINK_MAX_RETURN_CODES]());
    EXPECT_EQ(0u, parse_FP3(&hTrx, block.get(), &count, kAnswer, body.bytes.data(), body.size(), nullptr));
    EXPECT_EQ(1024u, count);
    EXPECT_EQ(1023u, block[1023].retcode);
}

// ---------------------------------------------------------------------------
// Record conversion and trace lines of the export.

TEST_F(Parse, EmptyRecordBlockIsNotRead) {
    // With conversion on and no records, no size stamp is read from the
    // block: the stamp below names no layout and would be refused.
    std::unique_ptr<ST_MULTIPLE_RETURN_CODE> one(new ST_MULTIPLE_RETURN_CODE());
    // The other members are 0, so a record stored in spite of capacity 0 would show as return code
    // 9.
    one->size = 31;
    Tlv body = Ok();
    body.Group(VOD_TAG_GROUP_COMMON, Reply(9, 0, 3));
    EXPECT_EQ(0u, parse_FP3_Capacity(&hTrx, one.get(), 0, &count, kAnswer, body.bytes.data(), body.size(), nullptr));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(31u, one->size);
    EXPECT_EQ(0u, one->retcode);
    EXPECT_EQ(DLL_RETCODE_INVALID_STRUCT_SIZE,
              parse_FP3_Capacity(&hTrx, one.get(), 1, &count, kAnswer, body.bytes.data(), body.size(), nullptr));
}

// The stamps of the ticket and of the first record are checked before anything is decoded. On a
// refusal the count is 0 and the handle 0x55 of the answer has not been taken over.
TEST_F(Parse, StampsNamingNoLayoutAreRefused) {
    Tlv body = FullAnswer();
    auto t = NewTicket();
    t->size = 167753;   // no ticket layout has this size
    EXPECT_EQ(DLL_RETCODE_INVALID_STRUCT_SIZE, Run(body, t.get()));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, t->numberOfItemsInThis);
    EXPECT_EQ(0u, hTrx);

    // The ticket is made valid first, so that the second refusal can come from the record stamp
    // alone.
    t->size = sizeof(ST_TICKET);
    recs->r[0].size = 31;
    EXPECT_EQ(DLL_RETCODE_INVALID_STRUCT_SIZE, Run(body, t.get()));
    EXPECT_EQ(0u, t->numberOfItemsInThis);

    // 0 is accepted as a stamp. The ticket was left at 0 items by both refusals, so this run
    // counts exactly one.
    recs->r[0].size = 0;
    EXPECT_EQ(0u, Run(body, t.get()));
    EXPECT_EQ(1u, t->numberOfItemsInThis);
}

TEST_F(Parse, StampsAreIgnoredWithConversionOff) {
    // Replaces the configuration loaded by SetUp. The record stamp 31, refused in the test before,
    // then has no effect.
    Configure(false);
    auto t = NewTicket();
    t->size = 167752;
    recs->r[0].size = 31;
    EXPECT_EQ(0u, Run(FullAnswer(), t.get()));
    EXPECT_EQ(1u, t->numberOfItemsInThis);
}

TEST_F(Parse, ExportTraceLinesInOrder) {
    // The handle in the reply group below is the same 5. A different one would end the parse with
    // an error and change the last trace line.
    hTrx = 5;
    uint64_t h = 5;
    Tlv body = Ok();
    body.Group(VOD_TAG_GROUP_COMMON, Reply(0, 0, 3, &h));
    auto t = NewTicket();
    EXPECT_EQ(0u, Run(body, t.get()));
    const char* expected[] = {
        ">>>>> parse_FP3(TO : 0) (hTrx:0000000000000005)",
        ">>> ItemCount:1", ">>> ItemCount:1024", "<<< ItemCount:1", "<<< ItemCount:1024",
        "hTrx:00000005", "<<<<< parse_FP3 (return:0-0x00000000:",
    };
    // Walks through the log once and moves on to the next expected text when the current one is
    // found. Other lines may stand in between, but a text that comes too early is not counted.
    // Checking next first keeps the index within the seven entries once all have been found.
    size_t next = 0;
    for (const std::string& line : zeptest::LogLines(dir_.path())) {
        if (next < 7 && line.find(expected[next]) != std::string::npos) ++next;
    }
    EXPECT_EQ(7u, next) << "missing: " << (next < 7 ? expected[next] : "");
}

}  // namespace
