// Data answers received elsewhere decoded to JSON: records as asked, the
// bytes stored as each record's length, sizes refused before any block, and
// no block for records the parser could never fill.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "JSonFunctions.h"
#include "TestSupport.h"
#include "TicketAnswers.h"
#include "TlvBuilder.h"
#include "VovJson.h"
#include "ZepLink.h"

namespace {

using zeptest::TlvList;

TlvList Header(uint16_t code = 0) {
    TlvList h;
    h.Bcd(0xDF8208, 17, 3).Bcd(0xDF8209, 261227, 3).Bcd(0xDF820A, 120000, 3).Bcd(0xDFEF06, code, 2);
    return TlvList().Group(0xDF02, h);
}

TlvList Command(uint16_t index, uint32_t tag, const std::string& value) {
    TlvList g;
    g.U32(0xDFEDE0, 0).U16(0xDFEDE8, index).U32(0xDFEDD0, 0x203).U32(0xDFEFB4, tag).Text(tag, value);
    return TlvList().Group(0xDF72, g);
}

class JsonParseEcr : public ::testing::Test {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        body = Header();
        body.Append(Command(1, 0xDFEF45, "0123456789")).Append(Command(2, 0xDFEF46, "AB")).Append(Command(3, 0xDFEF47, "C"));
    }
    uint32_t Parse(uint32_t type, int32_t n, int32_t d, int32_t max = 1 << 16) {
        out.assign(1 << 16, '\x7F');
        count = 0x7777;
        return Json_parse_GetEcr(out.data(), max, &count, type, body.bytes.data(), static_cast<uint16_t>(body.size()), n,
                                 d);
    }
    zeptest::TempDir dir;
    TlvList body;
    std::vector<char> out;
    uint16_t count = 0;
};

TEST_F(JsonParseEcr, RecordsAsAskedWithTheBytesStored) {
    ASSERT_EQ(Parse(0xFF8E80, 2, 4), 0u);
    EXPECT_EQ(count, 2u);   // the third group finds no record
    std::vector<ST_MULTIPLE_RETURN_CODE> recs(2);
    ASSERT_TRUE(JsonToMultipleReturnCodes(nullptr, out.data(), recs.data(), 2)) << out.data();
    EXPECT_EQ(recs[0].lengthOfData, 4u) << out.data();   // 10 bytes in the answer, 4 stored
    EXPECT_EQ(recs[1].lengthOfData, 2u);
    EXPECT_EQ(recs[1].tag, 0xDFEF46u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> Json_parse_GetEcr(TO : 0)"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< Json_parse_GetEcr (return:0-0x00000000:"));
}

TEST_F(JsonParseEcr, ParserCodesAndTheWriter) {
    // Another family: the parser's code, the n cleared records left out.
    EXPECT_EQ(Parse(0xFF8E89, 2, 4), 0x824u);
    EXPECT_STREQ(out.data(), "[]");
    // No room: the writer's failure after the parse.
    EXPECT_EQ(Parse(0xFF8E80, 2, 4, 1), DLL_RETCODE_JSON_ERROR);
    EXPECT_EQ(count, 2u);
    // No records: nothing stored, nothing written but the array.
    EXPECT_EQ(Parse(0xFF8E80, 0, 4), 0u);
    EXPECT_EQ(count, 0u);
}

// n x d is taken in 64 bits: a product that wraps is no small block.
TEST_F(JsonParseEcr, SizesRefusedBeforeAllocation) {
    const struct {
        int32_t n, d;
    } cases[] = {{-1, 0}, {0, -1}, {1, 65536}, {65536, 65535}, {0x10001, 0x10000}, {INT32_MAX, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(0xFF8E80, c.n, c.d), DLL_RETCODE_MEMORY_ERROR) << c.n << " x " << c.d;
        EXPECT_EQ(count, 0x7777u);
        EXPECT_EQ(out[0], '\x7F');
    }
}

TEST_F(JsonParseEcr, EachAllocationFailureFreesWhatCameBefore) {
    for (int k = 1; k <= 2; ++k) {
        jsonapi::ShellFailAllocationAt(k);
        EXPECT_EQ(Parse(0xFF8E80, 2, 4), DLL_RETCODE_MEMORY_ERROR) << k;
        jsonapi::ShellFailAllocationAt(0);
        EXPECT_EQ(count, 0x7777u);
        EXPECT_EQ(out[0], '\x7F');
    }
}

// The kernel's high-water mark of the resident memory, reset to what is
// resident now: after a call, what the call touched at most beyond that.
bool ResetResidentPeak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.flush();
    return f.good();
}

long ResidentPeakKb() {
    std::ifstream f("/proc/self/status");
    std::string key;
    long kb = -1;
    while (f >> key) {
        if (key == "VmHWM:") {
            f >> kb;
            break;
        }
    }
    return kb;
}

// n = 20,000,000 with no data: both parsers fill at most 1024 records from
// these answers, and the blocks hold no more than that (every record in them
// is written before the parse, so each is resident): the call touches at
// most 1024 records' worth more than with as many records as the answer
// has, and writes the same JSON.
TEST_F(JsonParseEcr, NoBlockForRecordsThatCannotBeFilled) {
    const std::vector<uint8_t> page = zeptest::ReceiptPage(0);
    std::vector<char> ticket(1 << 20);
    auto run = [&](bool receipt, int32_t n, long* grownKb) {
        out.assign(1 << 16, '\x7F');
        count = 0x7777;
        EXPECT_TRUE(ResetResidentPeak());
        const long before = ResidentPeakKb();
        uint32_t rc = receipt ? Json_parse_FP3(0, out.data(), 1 << 16, &count, zeptest::kReceiptAnswerType,
                                               page.data(), static_cast<uint16_t>(page.size()), ticket.data(),
                                               static_cast<int32_t>(ticket.size()), n, 0)
                              : Json_parse_GetEcr(out.data(), 1 << 16, &count, 0xFF8E80, body.bytes.data(),
                                                  static_cast<uint16_t>(body.size()), n, 0);
        *grownKb = ResidentPeakKb() - before;
        return rc;
    };
    const long recordsKb = 1024 * static_cast<long>(sizeof(ST_MULTIPLE_RETURN_CODE) + sizeof(uint32_t)) / 1024;
    for (bool receipt : {false, true}) {
        SCOPED_TRACE(receipt ? "Json_parse_FP3" : "Json_parse_GetEcr");
        long small = 0, large = 0;
        ASSERT_EQ(run(receipt, 3, &small), 0u);   // the log file and the allocator's first blocks
        ASSERT_EQ(run(receipt, 3, &small), 0u);
        const std::string json(out.data());
        const uint16_t filled = count;
        ASSERT_EQ(run(receipt, 20000000, &large), 0u);
        EXPECT_STREQ(out.data(), json.c_str());
        EXPECT_EQ(count, filled);
        // Room as much again, and a few pages, for the allocator's rounding and
        // the sanitizer's redzones and quarantine.
        EXPECT_LE(large, small + 2 * recordsKb + 16) << small << " KB with 3 records, " << large << " KB";
    }
}

}  // namespace
