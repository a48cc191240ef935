// The dialog builders as pure functions: golden bytes, the menu's item
// rules, the overflow rule at and around MaxSize, and the barcode join.
#include <functional>
#include <memory>

#include "GetDialogInput.h"
#include "dialogs_support.h"

namespace dialogstest {
namespace {

class Builders : public ::testing::Test {
protected:
    // No ECR is needed here, but the builders write log lines, so the configuration that switches
    // the logs on must be set before the first call. The file is written before its directory is
    // handed over.
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    }
    // Holds the configuration and the logs. Each test gets a fresh directory, so a log line that
    // is found was written by the same test.
    zeptest::TempDir dir;
};

// The expected group for four empty texts, 41 bytes long. The length byte 0x26 is 38: 6 for the
// sub-command, 8 for the tag id, 8 for the time-out and 4 for each of the four empty texts.
// Numbers go low byte first, so 0x11223344 becomes 44 33 22 11. An empty text is still sent, with
// length 0.
const Bytes kEmptyText = {0xDF, 0x72, 0x26,                                      // group
                          0xDF, 0xED, 0xD0, 0x02, 0x00, 0x02,                    // sub-command 0x200
                          0xDF, 0xEF, 0xB4, 0x04, 0x44, 0x33, 0x22, 0x11,        // tag id
                          0xDF, 0xEF, 0xB0, 0x04, 0xE8, 0x03, 0x00, 0x00,        // time-out 1000
                          0xDF, 0xEF, 0xB1, 0x00, 0xDF, 0xEF, 0xB5, 0x00,        // title, text
                          0xDF, 0xEF, 0xB2, 0x00, 0xDF, 0xEF, 0xB3, 0x00};       // mask, value

TEST_F(Builders, EmptyTextsGoldenBytesAndTheTimeOutInTheEntryLine) {
    uint8_t buf[64];
    int32_t n = prepare_Text(buf, sizeof buf, 0x11223344, "", "", "", "", 1000);
    ASSERT_EQ(n, static_cast<int32_t>(kEmptyText.size()));
    EXPECT_EQ(Bytes(buf, buf + n), kEmptyText);
    // A null text goes as an empty one.
    EXPECT_EQ(prepare_Text(buf, sizeof buf, 0x11223344, nullptr, "", nullptr, "", 1000), n);
    EXPECT_EQ(Bytes(buf, buf + n), kEmptyText);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> prepare_Text(MaxSize: 64, TO: 1000)"));
}

TEST_F(Builders, EachDialogsGroupInOrder) {
    uint8_t buf[512];
    // 2026 is 0x07EA and goes as EA 07, followed by one byte a field. The 0x77 in the last field
    // shows that the eight bytes are passed on as they stand.
    ST_DATE_INFO date = {2026, 12, 27, 18, 30, 5, 0x77};
    const char* items[] = {"A", "B", nullptr};
    const uint32_t sel = 2;
    struct Case {
        // Held as a function and run inside the loop, because the builders share one buffer and
        // each would overwrite the group of the one before.
        std::function<int32_t()> build;
        uint8_t sub;
        std::vector<uint32_t> tags;
        // Position of the checked value in the decoded group, with the sub-command at 0. For the
        // menu, 6 is the preselected entry: sel is 2 and goes as four bytes.
        size_t at;          // a value to check
        Bytes value;
    } cases[] = {
        {[&] { return prepare_Date(buf, sizeof buf, 1, "T", "X", "M", &date, 5); }, 1,
         {0xDFEDD0, 0xDFEFB4, 0xDFEFB0, 0xDFEFB1, 0xDFEFB5, 0xDFEFB2, 0xDFEFB3}, 6,
         {0xEA, 0x07, 12, 27, 18, 30, 5, 0x77}},
        {[&] { return prepare_Amount(buf, sizeof buf, 1, "T", "X", "M", "1,00", 12, "TL", 2, 5); }, 2,
         {0xDFEDD0, 0xDFEFB4, 0xDFEFB0, 0xDFEFB6, 0xDFEFB7, 0xDFEFB1, 0xDFEFB5, 0xDFEFB2, 0xDFEFB3, 0xDFEFB8}, 4,
         {12, 0, 0, 0}},
        {[&] { return prepare_Password(buf, sizeof buf, 1, "T", "X", "M", "", 8, 5); }, 3,
         {0xDFEDD0, 0xDFEFB4, 0xDFEFB0, 0xDFEFB1, 0xDFEFB5, 0xDFEFB2, 0xDFEFB3, 0xDFEFB7}, 7, {8, 0}},
        {[&] { return prepare_Menu(buf, sizeof buf, 1, 3, "T", items, &sel, 4, 5); }, 4,
         {0xDFEDD0, 0xDFEFB4, 0xDFEFB0, 0xDFEFB9, 0xDFEFBA, 0xDFEFB1, 0xDFEFB3, 0xDFEFB5, 0xDFEFB5}, 6,
         {2, 0, 0, 0}},
        {[&] { return prepare_MsgBox(buf, sizeof buf, 1, "T", "X", 6, 7, 5); }, 5,
         {0xDFEDD0, 0xDFEFB4, 0xDFEFB0, 0xDFEFB1, 0xDFEFB5, 0xDFEFB8, 0xDFEFB9}, 5, {6}},
    };
    for (const Case& c : cases) {
        const int32_t n = c.build();
        std::vector<TlvItem> top = Decode(Bytes(buf, buf + n));
        ASSERT_EQ(Tags(top), std::vector<uint32_t>{0xDF72}) << int(c.sub);
        std::vector<TlvItem> g = Decode(top[0].value);
        ASSERT_EQ(Tags(g), c.tags) << int(c.sub);
        // The table holds the low byte of the sub-command. With the fixed 0x02 behind it, 1 to 5
        // stand for 0x201 to 0x205.
        EXPECT_EQ(g[0].value, (Bytes{c.sub, 0x02}));
        EXPECT_EQ(g[c.at].value, c.value) << int(c.sub);
    }
}

TEST_F(Builders, MenuItemsUpToTheFirstNullAtMost64) {
    // Sized once and not resized afterwards, because items keeps pointers into these strings.
    std::vector<std::string> texts(70);
    std::vector<const char*> items;
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i] = "ITEM" + std::to_string(i);
        items.push_back(texts[i].c_str());
    }
    items.push_back(nullptr);
    const uint32_t sel = 0;
    std::vector<uint8_t> buf(4096);
    struct Case {
        size_t nullAt;
        size_t sent;
    } cases[] = {{70, 64}, {3, 3}, {0, 0}};
    // With the null at 70 the limit of 64 cuts the list and the last text sent is ITEM63. With the
    // null at 3 the last is ITEM2. A null in front gives a menu without entries, which is still a
    // valid group.
    for (const Case& c : cases) {
        // A copy for each case, so that the null of one case does not shorten the next.
        std::vector<const char*> v = items;
        v[c.nullAt] = nullptr;
        int32_t n = prepare_Menu(buf.data(), static_cast<int32_t>(buf.size()), 9, 0, "MENU", v.data(), &sel, 0, 100);
        ASSERT_GT(n, 0);
        std::vector<TlvItem> g = Decode(Decode(Bytes(buf.data(), buf.data() + n))[0].value);
        size_t count = 0;
        for (const TlvItem& t : g) count += t.tag == 0xDFEFB5;
        EXPECT_EQ(count, c.sent) << c.nullAt;
        // The entries close the group, so its last TLV is the last text sent. With no entries
        // there is no such text to compare.
        if (c.sent) { EXPECT_EQ(g.back().value, Text(texts[c.sent - 1])); }
    }
}

TEST_F(Builders, OverflowRuleAroundMaxSizeLeavesTheBufferUntouched) {
    const int32_t len = static_cast<int32_t>(kEmptyText.size());
    struct Case {
        int32_t max;
        int32_t result;
    } cases[] = {{len + 1, len}, {len, len + 1}, {len - 1, len}, {1, 2}, {0, 1}, {-1, 0}};
    for (const Case& c : cases) {
        // Exactly the room given (one byte for none), so that ASan sees a write past it.
        const size_t room = c.max > 0 ? static_cast<size_t>(c.max) : 1;
        std::unique_ptr<uint8_t[]> buf(new uint8_t[room]);
        memset(buf.get(), 0xEE, room);
        EXPECT_EQ(prepare_Text(buf.get(), c.max, 0x11223344, "", "", "", "", 1000), c.result) << c.max;
        // Except for the one case that fits, the bytes must be as they were: an overflow leaves no
        // half-written group behind.
        if (c.result > c.max || c.max <= 0) {
            for (size_t i = 0; i < room; ++i) ASSERT_EQ(buf[i], 0xEE) << c.max << " at " << i;
        }
    }
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< prepare_Text (return:42) BUFFER OWERFLOW ERROR! (Max:41"));
    // A group beyond its 6144-byte area.
    std::string big(7000, 'x');
    std::vector<uint8_t> out(8192);
    // The 8192 bytes given would hold the title of 7000, but the group is put together in a
    // smaller area first. The overflow is reported in the same way, as 8192 + 1.
    EXPECT_EQ(prepare_MsgBox(out.data(), 8192, 1, big.c_str(), "", 0, 0, 0), 8193);
}

// The barcode answer joined into the 1024-byte buffer.
Bytes BarcodeAnswer(uint32_t n, const std::vector<std::string>& codes) {
    // Encodes a group with result code 7, the announced count n and then the codes. The count is
    // independent of the number of codes, so a test can announce more or fewer than it sends.
    Bytes g = simecr::EncodeTlv(0xDFEDE0, Bytes{7, 0, 0, 0});
    simecr::Append(g, simecr::EncodeTlv(0xDFEE0C, Bytes{static_cast<uint8_t>(n), 0, 0, 0}));
    for (const std::string& c : codes) simecr::Append(g, simecr::EncodeTlv(0xDFEE00, Text(c)));
    return simecr::EncodeTlv(0xDF72, g);
}

// The announced count rules the join, not the codes present. A count of 1 takes the first of two
// codes. With 3 announced and two sent, the line break after the second code stays at the end. The
// long codes are cut at 1023 characters: 600, the line break of 2 and 421 of the second code,
// which leaves room for the terminator.
TEST(BarcodeJoin, Cases) {
    const std::string k600(600, 'B');
    struct Case {
        uint32_t n;
        std::vector<std::string> codes;
        std::string text;   // what stands before the first terminator; "-" untouched
    } cases[] = {
        {2, {"123", "4567"}, "123\r\n4567"},
        {1, {"123", "4567"}, "123"},
        {0, {"123"}, "-"},
        {3, {"12", "34"}, "12\r\n34\r\n"},       // an absent occurrence adds nothing
        {3, {k600, k600, k600}, k600 + "\r\n" + std::string(1023 - 602, 'B')},
    };
    for (const Case& c : cases) {
        char buf[ZEPLINK_BARCODE_BUFFER];
        memset(buf, '#', sizeof buf);
        uint32_t rc = 0;
        Bytes a = BarcodeAnswer(c.n, c.codes);
        ASSERT_EQ(dialogs::ReadBarcodeAnswer(a.data(), static_cast<uint16_t>(a.size()), &rc, buf), 0u);
        EXPECT_EQ(rc, 7u);
        if (c.text == "-") {
            // A count of 0 writes nothing at all, not even a terminator, so the buffer is compared
            // over its full size.
            EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '#'));
            continue;
        }
        EXPECT_EQ(std::string(buf), c.text) << c.n;
        if (c.text.size() == 1023) { EXPECT_EQ(buf[1023], 0); }
    }
    // "123", CR, LF, "4567" and a zero byte: 10 bytes.
    char buf[ZEPLINK_BARCODE_BUFFER];
    memset(buf, '#', sizeof buf);
    uint32_t rc = 0;
    Bytes a = BarcodeAnswer(2, {"123", "4567"});
    dialogs::ReadBarcodeAnswer(a.data(), static_cast<uint16_t>(a.size()), &rc, buf);
    // The length is given because the expected text contains its zero byte: 3 + 2 + 4 + 1.
    EXPECT_EQ(std::string(buf, 10), std::string("123\r\n4567\0", 10));
}

}  // namespace
}  // namespace dialogstest
