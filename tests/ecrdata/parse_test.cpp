// The data answer parser as a pure function over canned answers, and the
// builders that talk to no ECR: the PLU look-up group and the application
// function group, with guard zones around what they may write.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FiscalFrame.h"
#include "GetEcr.h"
#include "TestSupport.h"
#include "TlvBuilder.h"
#include "ZepLink.h"

namespace {

using zeptest::TlvList;

class DataAnswer : public ::testing::Test {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    }
    zeptest::TempDir dir;
};

TlvList Header(uint16_t code = 0) {
    TlvList h;
    h.Bcd(0xDF8208, 17, 3).Bcd(0xDF8209, 261227, 3).Bcd(0xDF820A, 120000, 3).Bcd(0xDFEF06, code, 2);
    return TlvList().Group(0xDF02, h);
}

// A command group answering a dialog: result, position, sub-command, the
// data tag and its value.
TlvList Command(uint32_t ret, uint16_t index, uint32_t sub, uint32_t tag, const std::string& value, bool withTag = true) {
    TlvList g;
    g.U32(0xDFEDE0, ret).U16(0xDFEDE8, index).U32(0xDFEDD0, sub);
    if (withTag) g.U32(0xDFEFB4, tag);
    g.Text(tag, value);
    return TlvList().Group(0xDF72, g);
}

struct Records {
    explicit Records(uint16_t n, uint16_t room = 64) : recs(n), data(n, std::vector<uint8_t>(room, 0xEE)) {
        for (uint16_t i = 0; i < n; ++i) {
            memset(&recs[i], 0, sizeof recs[i]);
            recs[i].size = sizeof(ST_MULTIPLE_RETURN_CODE);
            recs[i].pData = data[i].data();
            recs[i].lengthOfData = room;
        }
    }
    std::string Value(uint16_t i) const {
        return std::string(reinterpret_cast<const char*>(recs[i].pData), recs[i].lengthOfData);
    }
    std::vector<ST_MULTIPLE_RETURN_CODE> recs;
    std::vector<std::vector<uint8_t>> data;
};

TEST_F(DataAnswer, FamilyAndResultCode) {
    struct Case {
        uint32_t type;
        uint16_t code;
        bool withCode;
        uint32_t expect;
    } cases[] = {
        {0xFF8E80, 0, true, 0},
        {0xFF8F80, 0, true, 0},
        {0xFF8E89, 0, true, 0x824},
        {0xFF8E80, 2083, true, 0x823},   // the bytes 20 83
        {0xFF8E80, 0, false, 0x823},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + c.code);
        TlvList body = c.withCode ? Header(c.code) : TlvList().Bytes(0xDF02, {});
        body.Append(Command(0, 0, 0x203, 0xDFEF45, "X"));
        Records r(2);
        uint16_t count = 99;
        EXPECT_EQ(parse_GetEcr(r.recs.data(), 2, &count, c.type, body.bytes.data(), body.size()), c.expect);
        EXPECT_EQ(count, c.expect == 0 ? 1 : 0);
    }
}

TEST_F(DataAnswer, CommandGroupsAndPlainItems) {
    TlvList body = Header();
    body.Append(Command(5, 1, 0x203, 0xDFEF45, "FIRST"))
        .Append(Command(0, 2, 0x204, 0xDFEF46, std::string(300, 'L')))
        .Append(Command(0, 3, 0x205, 0xDFEF47, "THIRD"));
    Records r(2, 100);
    uint16_t count = 0;
    ASSERT_EQ(parse_GetEcr(r.recs.data(), 2, &count, 0xFF8E80, body.bytes.data(), body.size()), 0u);
    EXPECT_EQ(count, 2);   // the third group is passed over
    EXPECT_EQ(r.recs[0].retcode, 5u);
    EXPECT_EQ(r.recs[0].indexOfSubCommand, 1);
    EXPECT_EQ(r.recs[0].subCommand, 0x203u);
    EXPECT_EQ(r.recs[0].tag, 0xDFEF45u);
    EXPECT_EQ(r.recs[0].lengthOfData, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data[0].data()), 6), std::string("FIRST\0", 6));
    // 300 bytes into 100: 100 copied, the full length reported.
    EXPECT_EQ(r.recs[1].lengthOfData, 300);
    EXPECT_EQ(r.data[1], std::vector<uint8_t>(100, 'L'));

    // The JSON forms' reading of the same answer: the bytes stored.
    Records stored(2, 100);
    ASSERT_EQ(ecrdata::ParseGetEcr(stored.recs.data(), 2, &count, 0xFF8E80, body.bytes.data(), body.size(), true), 0u);
    EXPECT_EQ(stored.recs[1].lengthOfData, 100);
    EXPECT_EQ(stored.recs[0].lengthOfData, 5);

    // The same item at the top level: the length becomes what was copied.
    TlvList plain = Header();
    plain.Text(0xDFEF46, std::string(300, 'P')).Text(0xDFEF47, "AB");
    Records p(2, 100);
    p.recs[1].pData = nullptr;
    ASSERT_EQ(parse_GetEcr(p.recs.data(), 2, &count, 0xFF8E80, plain.bytes.data(), plain.size()), 0u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(p.recs[0].tag, 0xDFEF46u);
    EXPECT_EQ(p.recs[0].lengthOfData, 100);
    EXPECT_EQ(p.data[0], std::vector<uint8_t>(100, 'P'));
    EXPECT_EQ(p.recs[1].tag, 0xDFEF47u);
    EXPECT_EQ(p.recs[1].lengthOfData, 100);   // no buffer: the length stays
    EXPECT_EQ(p.recs[0].subCommand, 0u);
}

TEST_F(DataAnswer, GroupWithoutItsTagStopsTheWalk) {
    TlvList body = Header();
    body.Append(Command(0, 0, 0x203, 0xDFEF45, "OK")).Append(Command(7, 4, 0x209, 0xDFEF46, "NO", false));
    Records r(3);
    uint16_t count = 0;
    EXPECT_EQ(parse_GetEcr(r.recs.data(), 3, &count, 0xFF8E80, body.bytes.data(), body.size()), 0x823u);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(r.recs[1].retcode, 7u);   // read before the missing tag
    EXPECT_EQ(r.recs[1].indexOfSubCommand, 4);
    EXPECT_EQ(r.recs[1].subCommand, 0x209u);
}

TEST_F(DataAnswer, HeaderGroupBankingGroupAndNullRecords) {
    // The header group is no item; the banking group's content is.
    TlvList banking;
    banking.Text(0xDFEF45, "INSIDE");
    TlvList body = Header();
    body.Group(0xDF6E, banking).Bcd(0xDFEF13, 3, 2).Text(0xDFEF46, "TOP");
    Records r(3);
    uint16_t count = 0;
    ASSERT_EQ(parse_GetEcr(r.recs.data(), 3, &count, 0xFF8E80, body.bytes.data(), body.size()), 0u);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(r.recs[0].tag, 0xDFEF45u);
    EXPECT_EQ(r.recs[1].tag, 0xDFEF46u);
    // Without records nothing is walked and the count is 0.
    count = 9;
    EXPECT_EQ(parse_GetEcr(nullptr, 0, &count, 0xFF8E80, body.bytes.data(), body.size()), 0u);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(zeptest::LogContains(dir.path(), "ItemCount:0"));
}

TEST_F(DataAnswer, WholeMessageAndTlvsPastTheBody) {
    TlvList body = Header();
    body.Text(0xDFEF45, "A").Text(0xDFEF46, "B");
    TlvList message;
    message.Group(0xFF8E80, body);
    Records r(3);
    uint16_t count = 0;
    // replyTag 0, len 0: type and length from the message TLV.
    ASSERT_EQ(parse_GetEcr(r.recs.data(), 3, &count, 0, message.bytes.data(), 0), 0u);
    EXPECT_EQ(count, 2);
    // A len above 0 is the bytes given, the message's header included: all
    // of them keep its last TLV, one byte less cuts it, which ends the walk
    // after the first.
    ASSERT_EQ(parse_GetEcr(r.recs.data(), 3, &count, 0, message.bytes.data(), message.size()), 0u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(parse_GetEcr(r.recs.data(), 3, &count, 0, message.bytes.data(), message.size() - 1), 0x823u);
    EXPECT_EQ(count, 1);
    // A TLV that claims more than the body holds.
    std::vector<uint8_t> cut = body.bytes;
    cut.insert(cut.end(), {0xDF, 0x77, 0x0A, 0xDF, 0xED, 0x2B});
    EXPECT_EQ(parse_GetEcr(r.recs.data(), 3, &count, 0xFF8E80, cut.data(), static_cast<uint16_t>(cut.size())),
              0x823u);
    EXPECT_EQ(count, 2);
}

// The bytes at the very end of a heap block of exactly their size: one byte
// read past them is an AddressSanitizer report.
class HeldAnswer {
public:
    explicit HeldAnswer(const std::vector<uint8_t>& bytes) : block_(new uint8_t[bytes.size()]), size_(bytes.size()) {
        memcpy(block_.get(), bytes.data(), bytes.size());
    }
    const uint8_t* data() const { return block_.get(); }
    uint16_t size() const { return static_cast<uint16_t>(size_); }

private:
    std::unique_ptr<uint8_t[]> block_;
    size_t size_;
};

// The answer read by both parsers: parse_GetEcr into records of 64 bytes,
// Json_parse_GetEcr into as many JSON records.
struct BothParsers {
    uint32_t rc, jsonRc;
    uint16_t count, jsonCount;
    std::string json;
    Records r{3};
    BothParsers(uint32_t type, const HeldAnswer& a) {
        count = jsonCount = 0x7777;
        rc = parse_GetEcr(r.recs.data(), 3, &count, type, a.data(), a.size());
        std::vector<char> out(4096, 0);
        jsonRc = Json_parse_GetEcr(out.data(), static_cast<int32_t>(out.size()), &jsonCount, type, a.data(), a.size(),
                                   3, 64);
        json = out.data();
    }
};

// A whole message (replyTag 0) is read within the bytes given: a header that
// does not fit in them reads nothing, a body declared longer than they hold
// is cut to them and is no whole answer.
TEST_F(DataAnswer, WholeMessageIsReadWithinTheBytesGiven) {
    const std::vector<uint8_t> header = Header().bytes;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t count;
    } cases[] = {
        {"a 2-byte answer", {0xFF, 0x8E}, 0},
        {"a tag and no length", {0xFF, 0x8E, 0x80}, 0},
        {"a length cut in its bytes", {0xFF, 0x8E, 0x80, 0x82, 0x10}, 0},
        {"0x1000 declared, the header alone given", {0xFF, 0x8E, 0x80, 0x82, 0x10, 0x00}, 0},
        {"0x1000 declared, the header group and one item given",
         zeptest::Cat({{0xFF, 0x8E, 0x80, 0x82, 0x10, 0x00}, header, {0xDF, 0xEF, 0x45, 0x01, 'A'}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldAnswer answer(c.bytes);
        BothParsers p(0, answer);
        EXPECT_EQ(p.rc, 0x823u);
        EXPECT_EQ(p.count, c.count);
        EXPECT_EQ(p.jsonRc, 0x823u);
        EXPECT_EQ(p.jsonCount, c.count);
    }
}

// A TLV whose length runs past its group or its body makes the answer
// malformed, never one without that item: 0x823, the records before it kept.
TEST_F(DataAnswer, LengthPastItsListIsMalformedNeverAbsent) {
    // Result, index 1, sub-command 0x0200, data tag DFEE77 and its value.
    const std::vector<uint8_t> fields = {0xDF, 0xED, 0xE0, 0x04, 0x01, 0x00, 0x00, 0x00, 0xDF, 0xED, 0xE8, 0x02,
                                         0x01, 0x00, 0xDF, 0xED, 0xD0, 0x02, 0x00, 0x02, 0xDF, 0xEF, 0xB4, 0x04,
                                         0x77, 0xEE, 0xDF, 0x00};
    auto group = [](const std::vector<uint8_t>& inner) {
        return zeptest::Cat({{0xDF, 0x72, static_cast<uint8_t>(inner.size())}, inner});
    };
    const std::vector<uint8_t> good = group(zeptest::Cat({fields, {0xDF, 0xEE, 0x77, 0x02, 'O', 'K'}}));
    // The data item claims 64 bytes with 4 left in its group.
    const std::vector<uint8_t> pastGroup = group(zeptest::Cat({fields, {0xDF, 0xEE, 0x77, 0x40, 'A', 'B', 'C', 'D'}}));
    // A field claims 10 bytes with 2 left, the group's last 2 bytes.
    const std::vector<uint8_t> fieldPast = group({0xDF, 0xED, 0xE0, 0x04, 0x01, 0x00, 0x00, 0x00, 0xDF, 0xED, 0xE8,
                                                  0x0A, 0x01, 0x00});
    // One byte after the last TLV: a tag cut by the group's end.
    const std::vector<uint8_t> strayByte = group(zeptest::Cat({fields, {0xDF, 0xEE, 0x77, 0x02, 'O', 'K', 0xDF}}));
    const std::vector<uint8_t> header = Header().bytes;
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        uint32_t rc;
        uint16_t count;
    } cases[] = {
        {"the data item past its group", zeptest::Cat({header, pastGroup}), 0x823, 0},
        {"a whole group, then one past", zeptest::Cat({header, good, pastGroup}), 0x823, 1},
        {"a field past its group", zeptest::Cat({header, good, fieldPast}), 0x823, 1},
        {"a stray byte in a group", zeptest::Cat({header, strayByte}), 0x823, 0},
        {"a plain item past the body", zeptest::Cat({header, good, {0xDF, 0xEF, 0x45, 0x09, 'X'}}), 0x823, 1},
        {"the whole groups alone", zeptest::Cat({header, good, good}), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldAnswer answer(c.body);
        BothParsers p(0xFF8E80, answer);
        EXPECT_EQ(p.rc, c.rc);
        EXPECT_EQ(p.count, c.count);
        EXPECT_EQ(p.jsonRc, c.rc);
        EXPECT_EQ(p.jsonCount, c.count);
        for (uint16_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(p.r.recs[i].tag, 0xDFEE77u);
            EXPECT_EQ(p.r.Value(i), "OK");
        }
        // Only the whole groups are in the JSON, each with its index.
        size_t named = 0;
        for (size_t at = p.json.find("\"indexOfSubCommand\":1"); at != std::string::npos;
             at = p.json.find("\"indexOfSubCommand\":1", at + 1))
            ++named;
        EXPECT_EQ(named, c.count) << p.json;
    }
}

// A group's items are looked for in its first 6144 bytes only: a data item
// that starts there and ends beyond, inside its group, is absent, not
// malformed.
TEST_F(DataAnswer, DataItemBeyondTheGroupsAreaIsAbsent) {
    TlvList g;
    g.U32(0xDFEDE0, 0).U16(0xDFEDE8, 1).U32(0xDFEDD0, 0x203).U32(0xDFEFB4, 0xDFEF45);
    g.Filler(6130, 0xDF01).Text(0xDFEF45, std::string(40, 'L'));
    TlvList body = Header();
    body.Group(0xDF72, g);
    ASSERT_GT(g.size(), 6144);
    HeldAnswer answer(body.bytes);
    BothParsers p(0xFF8E80, answer);
    EXPECT_EQ(p.rc, 0u);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.r.recs[0].tag, 0xDFEF45u);
    EXPECT_EQ(p.r.recs[0].lengthOfData, 0);
}

// The table readers on a held answer: a row group holding a TLV that runs
// past it ends the rows there.
TEST_F(DataAnswer, RowGroupWithATlvPastItEndsTheRows) {
    auto row = [](uint8_t index, uint8_t rateLength) {
        // DF77 { DFED2B index, DFED2C rate }
        return std::vector<uint8_t>{0xDF, 0x77, 0x0B, 0xDF, 0xED, 0x2B, 0x01, index, 0xDF, 0xED, 0x2C, rateLength,
                                    0x18, 0x00};
    };
    const std::vector<uint8_t> count = {0xDF, 0xED, 0x2A, 0x01, 0x03};
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        uint32_t rc;
        uint8_t received;
    } cases[] = {
        {"three whole rows", zeptest::Cat({Header().bytes, count, row(0, 2), row(1, 2), row(2, 2)}), 0, 3},
        {"the second row's rate past its row",
         zeptest::Cat({Header().bytes, count, row(0, 2), row(1, 0x20), row(2, 2)}), 0x823, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldAnswer answer(c.body);
        std::vector<ST_TAX_RATE> rates(3);
        uint8_t total = 0, received = 0;
        uint16_t current = 0;
        EXPECT_EQ(ecrdata::ReadDataAnswer(ecrdata::DataReader::TaxRates, answer.data(), answer.size(), rates.data(),
                                          3, &total, &received, &current),
                  c.rc);
        EXPECT_EQ(total, 3);
        EXPECT_EQ(received, c.received);
        EXPECT_EQ(rates[0].taxRate, 1800);
    }
}

TEST_F(DataAnswer, StampsOfTheReturnRecords) {
    TlvList body = Header();
    body.Text(0xDFEF45, "A");
    Records r(1);
    r.recs[0].size = 9;
    uint16_t count = 77;
    EXPECT_EQ(parse_GetEcr(r.recs.data(), 1, &count, 0xFF8E80, body.bytes.data(), body.size()), 0xF02Au);
    EXPECT_EQ(count, 77);   // untouched
    r.recs[0].size = 0;
    EXPECT_EQ(parse_GetEcr(r.recs.data(), 1, &count, 0xFF8E80, body.bytes.data(), body.size()), 0u);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>> ItemCount:1"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> parse_GetEcr(TO : 0)"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< parse_GetEcr (return:0-0x00000000:"));
}

TEST_F(DataAnswer, SetDataAnswerCheck) {
    TlvList ok = Header(), failed = Header(2101), none;
    none.Text(0xDFEF45, "X");
    EXPECT_EQ(parse_SetEcr(0xFF8B81, 0xFF8E81, ok.bytes.data(), ok.size()), 0u);
    EXPECT_EQ(parse_SetEcr(0xFF8B81, 0xFF8F81, failed.bytes.data(), failed.size()), 2101u);
    EXPECT_EQ(parse_SetEcr(0xFF8B81, 0xFF8E89, ok.bytes.data(), ok.size()), 0x824u);
    EXPECT_EQ(parse_SetEcr(0xFF8B81, 0xFF8E81, none.bytes.data(), none.size()), 0x823u);
}

TEST_F(DataAnswer, TimeOutsSaturate) {
    EXPECT_EQ(fiscal::SaturateTimeout(200), 200);
    EXPECT_EQ(fiscal::SaturateTimeout(0xFFFFFFFFu), INT32_MAX);
    EXPECT_EQ(fiscal::SaturateTimeout(0x7FFFFFFFu, 3000), INT32_MAX);
    EXPECT_EQ(fiscal::SaturateTimeout(1000, 3000), 4000);
}

// ---- Builders ------------------------------------------------------------------

TEST_F(DataAnswer, PluLookupGroup) {
    const char* barcode = "8690000000012";
    std::vector<uint8_t> expect = {0xDF, 0x72, 0x17, 0xDF, 0xED, 0xD0, 0x02, 0x00, 0x03, 0xDF, 0xED, 0x56, 0x0D};
    for (const char* p = barcode; *p; ++p) expect.push_back(static_cast<uint8_t>(*p));
    struct Case {
        int32_t maxSize;
        int32_t result;
    } cases[] = {{100, 26}, {26, 27}, {20, 21}, {0, 1}, {-1, 0}, {70000, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxSize);
        // Guard zone: nothing but the group is ever written.
        std::vector<uint8_t> buf(70016, 0xAA);
        EXPECT_EQ(prepare_GetPLU(buf.data(), c.maxSize, barcode), c.result);
        if (c.result == 26) {
            EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 26), expect);
            EXPECT_EQ(buf[26], 0xAA);
        } else {
            EXPECT_EQ(buf, std::vector<uint8_t>(70016, 0xAA));
        }
    }
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> prepare_GetPLU(TO : 0)"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< prepare_GetPLU (return:27) BUFFER OWERFLOW ERROR! (Max:26 Line:"));
}

TEST_F(DataAnswer, ApplicationFunctionGroup) {
    uint8_t value[4] = {1, 2, 3, 4};
    std::vector<uint8_t> buf(64, 0xAA);
    // 40 bytes of group into 20.
    int32_t n = prepare_SetupApplicationFunction(buf.data(), 20, "A", 1, "B", 2, 3, 4, value, 0);
    EXPECT_EQ(n, 21);
    EXPECT_EQ(buf, std::vector<uint8_t>(64, 0xAA));
    EXPECT_TRUE(zeptest::LogContains(dir.path(),
                                     "<<<<< prepare_SetupApplicationFunction (return:21) BUFFER OWERFLOW ERROR! (Max:20"));
    n = prepare_SetupApplicationFunction(buf.data(), 64, "A", 1, "B", 2, 3, 4, value, sizeof value);
    ASSERT_GT(n, 0);
    ASSERT_LT(n, 64);
    EXPECT_EQ(buf[0], 0xDF);
    EXPECT_EQ(buf[1], 0x72);
    // The sub-command 0x0800 first, as its two bytes 00 08.
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 3, buf.begin() + 9),
              (std::vector<uint8_t>{0xDF, 0xED, 0xD0, 0x02, 0x00, 0x08}));
    // A 30000-byte name cannot fit the group's 24576-byte area.
    std::string big(30000, 'N');
    std::vector<uint8_t> large(0x6000, 0xAA);
    EXPECT_EQ(prepare_SetupApplicationFunction(large.data(), 0x6000, big.c_str(), 1, "B", 2, 3, 4, value, 4), 0x6001);
    EXPECT_EQ(large, std::vector<uint8_t>(0x6000, 0xAA));
}

}  // namespace
