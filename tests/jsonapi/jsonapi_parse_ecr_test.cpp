// Data answers received elsewhere decoded to JSON: records as asked, the
// bytes stored as each record's length, and sizes refused before any block.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "JSonFunctions.h"
#include "TestSupport.h"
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

}  // namespace
