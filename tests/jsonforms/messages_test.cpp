// User message lines, cashiers and return records: the written text, the
// one-way message member, the return records' filter and data bounds.
#include <gtest/gtest.h>

#include <functional>

#include "FormCases.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkFiscal.h"

using namespace formtest;

namespace {

// These forms are not symmetrical: a message goes out as Base64 and comes in as plain text, and
// return records go out with data that the reader ignores. Feeding a writer's text back therefore
// does not restore the record, and the tests check the two directions apart.
class MessageForms : public FormTest {};


}  // namespace

TEST_F(MessageForms, WrittenText) {
    struct Row {
        const FormRecord* form;
        int count;
        const char* text;
    };
    const Row rows[] = {
        {&kUserMessageList, 1, R"([{"flag":185074946,"len":3,"message":"REUAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="}])"},
        {&kCashierList, 2, R"([{"flags":185074946,"index":1539,"name":"DE"},{"flags":235603973,"index":2310,"name":"GH"}])"},
        {&kReturnCodeList, 1, R"([{"indexOfSubCommand":1282,"lengthOfData":1539,"retcode":218760964,"subCommand":235603973,"tag":252446982}])"},
    };
    // The message is encoded over its whole field, trailing zeros included, whatever len says: len
    // is 3 in the first row, yet the Base64 runs on far beyond three bytes.
    for (const Row& r : rows) EXPECT_EQ(r.text, Golden(*r.form, r.count));
    // The long line: 1024 bytes of Base64 (1368 characters).
    std::string ex = Golden(kUserMessageExList, 1);
    const std::string head = R"([{"flag":185074946,"len":1539,"message":"REUAAA)";
    EXPECT_EQ(head, ex.substr(0, head.size()));
    EXPECT_EQ(R"(AAAA=="}])", ex.substr(ex.size() - 9));
    // 1024 bytes are 341 groups of three and one byte over, so 342 groups of four characters, 1368
    // in all. The 6 taken off are the message characters already in head, and the 3 added are the
    // closing quote, brace and bracket.
    EXPECT_EQ(head.size() - 6 + 1368 + 3, ex.size());
}

TEST_F(MessageForms, AMessageIsWrittenAsBase64AndReadAsText) {
    ST_USER_MESSAGE m[1];
    ASSERT_TRUE(JsonToUserMessages(nullptr, R"([{"flag":1,"len":5,"message":"HELLO"}])", m, 1));
    // The text is stored as it stands, with no Base64 decoding.
    EXPECT_STREQ("HELLO", m[0].message);
    char buf[256];
    ASSERT_TRUE(UserMessagesToJson(nullptr, buf, sizeof buf, m, 1));
    EXPECT_STREQ(R"([{"flag":1,"len":5,"message":"SEVMTE8AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="}])", buf);
    // 300 lines are 44; a long line keeps 1023 characters.
    std::vector<ST_USER_MESSAGE> many(300);
    std::string list = "[";
    for (int i = 0; i < 44; ++i) list += std::string(i ? "," : "") + R"({"flag":0,"len":0,"message":"x"})";
    // The count parameter has eight bits, so 300 arrives as 300 - 256 = 44. The list holds just 44
    // elements; had the count stayed at 300, the read would have failed on a missing element.
    ASSERT_TRUE(JsonToUserMessages(nullptr, (list + "]").c_str(), many.data(), static_cast<uint8_t>(300)));
    // Entry 44 keeps the zero that the vector gave it, which shows that the reader stopped in
    // time.
    EXPECT_EQ(0u, many[44].size);
    std::vector<ST_USER_MESSAGE_EX> ex(1);
    const std::string longText = R"([{"flag":0,"len":0,"message":")" + std::string(1500, 'L') + "\"}]";
    ASSERT_TRUE(JsonToUserMessagesEx(nullptr, longText.c_str(), ex.data(), 1));
    // 1500 characters are cut to 1023, leaving the last of the 1024 bytes for the terminator.
    EXPECT_EQ(1023u, strlen(ex[0].message));
    ST_CASHIER c[1];
    ASSERT_TRUE(JsonToCashiers(nullptr, R"([{"flags":4294967295,"index":65535,"name":"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"}])", c, 1));
    // The thirty-character name is cut to 24, while flags and index keep their largest values.
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUVWX", c[0].name);
    EXPECT_EQ(UINT32_MAX, c[0].flags);
}

TEST_F(MessageForms, ReturnRecordsWithAnIndexAndTheirDataWithinTheirArea) {
    std::vector<uint8_t> area(100, 0x41), small(3, 0x42);
    ST_MULTIPLE_RETURN_CODE r[3];
    memset(r, 0, sizeof r);
    // Entries 0 and 2 keep an index of 0, and the writer skips such entries; that is why the
    // parsed list holds one element.
    r[1].indexOfSubCommand = 1;
    r[1].subCommand = 0x10;
    r[1].pData = area.data();
    r[1].lengthOfData = 300;   // the answer's item, longer than the area
    // One limit per record, in the same order. The data is cut to the smaller of lengthOfData and
    // the capacity: min(300, 100) gives 100 bytes, where trusting the length would read past the
    // area.
    const uint32_t capacities[3] = {0, 100, 0};
    char buf[1024];
    ASSERT_TRUE(MultipleReturnCodesToJson(nullptr, buf, sizeof buf, r, 3, capacities));
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, buf));
    ASSERT_EQ(1, doc.GetRoot()->Count());
    // Larger than the expected 100 bytes, so the returned length comes from the text and not from
    // this buffer.
    uint8_t back[300];
    EXPECT_EQ(100u, doc.GetRoot()->GetItem(0)->FindMember("pData")->GetBinary(back, sizeof back));
    EXPECT_EQ(0x41, back[99]);
    // A block with no bytes is "", an entry without one has no member.
    r[1].lengthOfData = 0;
    // Entry 0 now has an index but a null pData, while entry 1 has a pointer and no length. The
    // first gets no pData member, the second an empty one.
    r[0].indexOfSubCommand = 2;
    ASSERT_TRUE(MultipleReturnCodesToJson(nullptr, buf, sizeof buf, r, 3, capacities));
    EXPECT_STREQ(R"([{"indexOfSubCommand":2,"lengthOfData":0,"retcode":0,"subCommand":0,"tag":0},)"
                 R"({"indexOfSubCommand":1,"lengthOfData":0,"retcode":0,"subCommand":16,"tag":0,"pData":""}])", buf);
    // A negative count is taken as no records and succeeds.
    ASSERT_TRUE(MultipleReturnCodesToJson(nullptr, buf, sizeof buf, r, -1, capacities));
    EXPECT_STREQ("[]", buf);
    // The reader never takes pData.
    ST_MULTIPLE_RETURN_CODE in[2];
    ASSERT_TRUE(JsonToMultipleReturnCodes(nullptr, R"([{"indexOfSubCommand":1,"lengthOfData":3,"retcode":4,)"
                                                   R"("subCommand":5,"tag":6,"pData":"QUJD"},null])", in, 2));
    // The array starts uninitialised, so a null pointer means the reader cleared it. lengthOfData
    // is still 3 here, and code using the record must not take it as proof of data.
    EXPECT_EQ(nullptr, in[0].pData);
    EXPECT_EQ(3, in[0].lengthOfData);
    EXPECT_EQ(32u, in[1].size);
    // With a count of 0 the elements present are ignored and the call succeeds.
    EXPECT_TRUE(JsonToMultipleReturnCodes(nullptr, "[null]", in, 0));
}

TEST_F(MessageForms, AReturnRecordThatCannotBeCreatedFailsTheWriter) {
    ST_MULTIPLE_RETURN_CODE r[2];
    memset(r, 0, sizeof r);
    r[0].indexOfSubCommand = 1;
    r[1].indexOfSubCommand = 2;
    char buf[512];
    // Fails the first allocation, then the second, and so on, until k is beyond what the writer
    // needs and the call succeeds. Each failure must return false and leave buf empty.
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        JsonFailAllocationAt(k);
        const bool ok = MultipleReturnCodesToJson(nullptr, buf, sizeof buf, r, 2, nullptr);
        // Switched off before the checks, since the parse after the loop allocates too.
        JsonFailAllocationAt(0);
        if (ok) break;
        EXPECT_STREQ("", buf);
        // Ends the loop if the writer keeps failing for some other reason.
        ASSERT_LT(k, 100);
    }
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, buf));
    // Both records must be there in the first success; a writer that dropped a record on a failed
    // allocation and still returned true would be caught here.
    EXPECT_EQ(2, doc.GetRoot()->Count());
}

TEST_F(MessageForms, StartAndEndLines) {
    ST_USER_MESSAGE u[1] = {};
    ST_USER_MESSAGE_EX x[1] = {};
    ST_CASHIER c[1] = {};
    ST_MULTIPLE_RETURN_CODE r[1] = {};
    // Without an index the record would be skipped, and the reader below, which asks for one
    // element, would fail on "[]".
    r[0].indexOfSubCommand = 1;
    static char buf[8192];
    // The long message needs 1368 characters for its Base64 alone, so its writer gets 4000 and not
    // 999. Both message forms log the same texts.
    ExpectLines({
        {[&] { return UserMessagesToJson(nullptr, buf, 999, u, 1); }, "User Message TO JSON START >>>> Max=999", "User Message TO JSON END <<<<<<"},
        {[&] { return JsonToUserMessages(nullptr, buf, u, 1); }, "JSON TO User Message START >>>>", "JSON TO User Message END <<<<<<"},
        {[&] { return UserMessagesExToJson(nullptr, buf, 4000, x, 1); }, "User Message TO JSON START >>>> Max=4000", "User Message TO JSON END <<<<<<"},
        {[&] { return JsonToUserMessagesEx(nullptr, buf, x, 1); }, "JSON TO User Message START >>>>", "JSON TO User Message END <<<<<<"},
        {[&] { return CashiersToJson(nullptr, buf, 999, c, 1); }, "Cashier TO JSON START >>>> Max=999", "Cashier TO JSON END <<<<<<"},
        {[&] { return JsonToCashiers(nullptr, buf, c, 1); }, "JSON TO Cashier START >>>>", "JSON TO Cashier END <<<<<<"},
        {[&] { return MultipleReturnCodesToJson(nullptr, buf, 999, r, 1, nullptr); }, "MULTIPLE RETURN CODE TO JSON START >>>> Max=999", "MULTIPLE RETURN CODE TO JSON END <<<<<<"},
        {[&] { return JsonToMultipleReturnCodes(nullptr, buf, r, 1); }, "JSON TO MULTIPLE RETURN CODE START >>>>", "JSON TO MULTIPLE RETURN CODE END <<<<<<"},
    });
}
