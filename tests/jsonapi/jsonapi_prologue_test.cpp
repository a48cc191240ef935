// The handle prologue of the JSON exports, each case in a process of its
// own (the API style is fixed for the life of a process): its code and its
// text, and no entry line.
#include "JsonApiSupport.h"
#include "TicketAnswers.h"

namespace jsonapitest {
namespace {

class JsonPrologue : public ::testing::Test {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    }
    uint32_t VoidAll(uint32_t h) { return Json_FP3_VoidAll(h, kTrx, ticket, sizeof ticket, kTimeout); }
    void NoEntryLine() {
        EXPECT_FALSE(zeptest::LogContains(dir.path(), ">>>>> Json_FP3_VoidAll"));
        EXPECT_EQ(ticket[0], 'x');
    }
    zeptest::TempDir dir;
    char ticket[64] = "x";
};

TEST_F(JsonPrologue, OldStyleAfterNewStyle) {
    EXPECT_EQ(VoidAll(0x26DF0000u), 0xF034u);   // latches the new style
    EXPECT_EQ(VoidAll(0x80000000u | 0x26DF0000u), 0xF032u);
    EXPECT_TRUE(zeptest::LogContains(
        dir.path(), "New style Function Called. Old Function cannot usebel in Json_FP3_VoidAll function"));
    NoEntryLine();
}

TEST_F(JsonPrologue, NewStyleAfterOldStyle) {
    EXPECT_EQ(VoidAll(0x80000000u | 0x26DF0000u), 0xF034u);   // latches the old style
    EXPECT_EQ(VoidAll(0x26DF0000u), 0xF033u);
    EXPECT_TRUE(zeptest::LogContains(
        dir.path(), "Old style Function Called. New Function cannot usebel in Json_FP3_VoidAll function"));
    NoEntryLine();
}

TEST_F(JsonPrologue, HandleOutOfRange) {
    EXPECT_EQ(VoidAll(0x26E00000u), 0xF035u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "InvalidHandle in Json_FP3_VoidAll Function. hInt velue : 0x26E00000"));
    NoEntryLine();
}

TEST_F(JsonPrologue, NoInterfaceInTheSlot) {
    EXPECT_EQ(VoidAll(0x26DF0000u), 0xF034u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "Interface Handle Error in Json_FP3_VoidAll Function."));
    NoEntryLine();
}

// The parser takes no handle: no prologue, its lines without interface.
TEST_F(JsonPrologue, ParserRunsInEitherStyle) {
    EXPECT_EQ(VoidAll(0x80000000u | 0x26DF0000u), 0xF034u);
    std::vector<uint8_t> page = zeptest::ReceiptPage(0);
    std::vector<char> t(kBig), r(kBig);
    uint16_t count = 0;
    EXPECT_EQ(Json_parse_FP3(0, r.data(), kBig, &count, 0, page.data(), static_cast<uint16_t>(page.size()), t.data(),
                             kBig, 1, 0),
              0x92Bu);   // no message TLV first: another family
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> Json_parse_FP3(TO : 0)"));
}

}  // namespace
}  // namespace jsonapitest
