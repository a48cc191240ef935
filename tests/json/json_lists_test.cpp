// List forms on the frame: a root array of stamped records, counts of each
// width, short lists, null elements, an object root read by position.
#include <cstring>
#include <string>
#include <vector>

#include "JsonTestLog.h"
#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkFiscal.h"

using namespace jsonform;

namespace {

class JsonLists : public jsontest::LoggedTest {};

// Row order is output order: the text expected in WrittenAndReadBack lists subCommand, retcode,
// indexOfSubCommand just as here, so moving a row breaks that comparison.
const FormMember kCodeRows[] = {
    UInt("subCommand", JSON_FIELD(ST_MULTIPLE_RETURN_CODE, subCommand)),
    UInt("retcode", JSON_FIELD(ST_MULTIPLE_RETURN_CODE, retcode)),
    UInt("indexOfSubCommand", JSON_FIELD(ST_MULTIPLE_RETURN_CODE, indexOfSubCommand)),
};
constexpr FormTable kCodes = Table(kCodeRows);
// Each text is paired with the arguments its line takes. Only the write start line has a
// conversion, %d, so only it is given LineArgs::Max.
const FormTexts kCodeTexts{
    "JSON TO CODES START >>>>", "JSON TO CODES END <<<<<<", LineArgs::None,
    "CODES TO JSON START >>>> Max=%d", LineArgs::Max, "CODES TO JSON END <<<<<<", LineArgs::None,
};
// The last two strings surface in the log checks below: "stReturnCode" in the message for a
// missing element, and the final text when an element can't be created.
const FormRecord kCodeList{&kCodes, &kCodeTexts, sizeof(ST_MULTIPLE_RETURN_CODE), true, 0, "stReturnCode",
                           "ReturnCode Can't Create!"};

// Converters of two widths over the same list.
bool Read32(const char* text, ST_MULTIPLE_RETURN_CODE* r, int32_t n) { return ReadList(kCodeList, nullptr, text, r, n, nullptr); }
// The count is narrowed at the call, before ReadList sees it.
bool Read8(const char* text, ST_MULTIPLE_RETURN_CODE* r, uint8_t n) { return ReadList(kCodeList, nullptr, text, r, n, nullptr); }
bool Write32(char* buf, int max, const ST_MULTIPLE_RETURN_CODE* r, int32_t n) {
    return WriteList(kCodeList, nullptr, buf, max, r, n, 0);
}

// Sets every byte to fill, so with 0xA5 an untouched 32-bit field reads 0xA5A5A5A5. n must not be
// negative, as it is cast to size_t.
std::vector<ST_MULTIPLE_RETURN_CODE> Codes(int n, uint8_t fill) {
    std::vector<ST_MULTIPLE_RETURN_CODE> v(static_cast<size_t>(n));
    memset(v.data(), fill, v.size() * sizeof v[0]);
    return v;
}

}  // namespace

TEST_F(JsonLists, WrittenAndReadBack) {
    std::vector<ST_MULTIPLE_RETURN_CODE> in = Codes(3, 0);
    for (int i = 0; i < 3; ++i) {
        // Set by hand because the reader stamps size in its entries and the memcmp below covers
        // whole structs.
        in[i].size = sizeof in[i];
        in[i].subCommand = 0x100u + i;
        in[i].retcode = static_cast<uint32_t>(i);
        in[i].indexOfSubCommand = static_cast<uint16_t>(i);
    }
    char buf[512];
    ASSERT_TRUE(Write32(buf, sizeof buf, in.data(), 3));
    EXPECT_STREQ("[{\"subCommand\":256,\"retcode\":0,\"indexOfSubCommand\":0},"
                 "{\"subCommand\":257,\"retcode\":1,\"indexOfSubCommand\":1},"
                 "{\"subCommand\":258,\"retcode\":2,\"indexOfSubCommand\":2}]", buf);
    // One entry more than is read, as a guard. The 0xA5 fill also means the memcmp passes only if
    // the reader clears whatever its members don't set.
    std::vector<ST_MULTIPLE_RETURN_CODE> out = Codes(4, 0xA5);
    ASSERT_TRUE(Read32(buf, out.data(), 3));
    EXPECT_EQ(0, memcmp(in.data(), out.data(), 3 * sizeof in[0]));
    EXPECT_EQ(0xA5A5A5A5u, out[3].size) << "nothing past the count";
    // The count's width is the converter's: 259 as eight bits is 3.
    ASSERT_TRUE(Read8(buf, out.data(), static_cast<uint8_t>(259)));
    EXPECT_EQ(0, memcmp(in.data(), out.data(), 3 * sizeof in[0]));
}

TEST_F(JsonLists, CountsOfZeroOrLess) {
    std::vector<ST_MULTIPLE_RETURN_CODE> out = Codes(2, 0xA5);
    char buf[64];
    // The negative counts would be huge if taken as unsigned; both directions must succeed and
    // treat them as zero.
    for (int32_t n : {0, -1, INT32_MIN}) {
        ASSERT_TRUE(Write32(buf, sizeof buf, out.data(), n));
        EXPECT_STREQ("[]", buf);
        EXPECT_TRUE(Read32("[{\"subCommand\":1}]", out.data(), n));
        EXPECT_EQ(0xA5A5A5A5u, out[0].size) << "reads and zeroes nothing";
    }
}

TEST_F(JsonLists, ShortNullAndObjectLists) {
    std::vector<ST_MULTIPLE_RETURN_CODE> out = Codes(3, 0xA5);
    const char* two = "[{\"subCommand\":1,\"retcode\":2,\"indexOfSubCommand\":3},null]";
    Mark();
    // Index 0 is an object, 1 is null and 2 is absent, so the failure names index 2. Entry 0 keeps
    // what was read before it.
    EXPECT_FALSE(Read32(two, out.data(), 3));
    EXPECT_EQ("2 -> stReturnCode Not Found", Messages("JSon").back());
    EXPECT_EQ(1u, out[0].subCommand);
    // The null element's entry is stamped and stays zero otherwise.
    EXPECT_EQ(sizeof(ST_MULTIPLE_RETURN_CODE), out[1].size);
    EXPECT_EQ(0u, out[1].subCommand);
    // Stamped although its element is absent.
    EXPECT_EQ(sizeof(ST_MULTIPLE_RETURN_CODE), out[2].size);
    // With a count of 2 the same text succeeds: a null element counts as present and its members
    // aren't required.
    ASSERT_TRUE(Read32(two, out.data(), 2));

    const char* object = "{\"x\":{\"subCommand\":7,\"retcode\":0,\"indexOfSubCommand\":0},"
                         "\"y\":{\"subCommand\":8,\"retcode\":0,\"indexOfSubCommand\":0}}";
    // The keys x and y play no part; entries are filled in member order, 7 then 8.
    ASSERT_TRUE(Read32(object, out.data(), 2));
    EXPECT_EQ(7u, out[0].subCommand);
    EXPECT_EQ(8u, out[1].subCommand);
    Mark();
    // Unlike null, an object must hold its members. indexOfSubCommand is absent too, but the last
    // message is about retcode.
    EXPECT_FALSE(Read32("[{\"subCommand\":7}]", out.data(), 1));
    EXPECT_EQ("retcode Not Found", Messages("JSon").back());
}

TEST_F(JsonLists, AnElementThatCannotBeCreated) {
    std::vector<ST_MULTIPLE_RETURN_CODE> in = Codes(2, 0);
    char buf[256];
    Mark();
    JsonFailAllocationAt(2);   // the root, then the first element
    // EXPECT rather than ASSERT, so a mismatch here still reaches the reset on the next line.
    EXPECT_FALSE(Write32(buf, sizeof buf, in.data(), 2));
    JsonFailAllocationAt(0);
    EXPECT_EQ("ReturnCode Can't Create!", Messages("JSon").back());
}
