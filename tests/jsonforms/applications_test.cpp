// Applications, loyalty services and requests, invoices, PLU records and
// groups: the written text, the one-way members, the versions, the lists of
// bare numbers.
#include <gtest/gtest.h>

#include <functional>

#include "FormCases.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkFiscal.h"

using namespace formtest;

namespace {

// Runs the writers and readers on small records and literal texts, then compares the text, the
// fields and the log lines. Mark() comes before a call whose log matters, so that the first and
// last "JSon" messages belong to that call. A failed read is recognised by its last message, which
// names the member that stopped it.
class Applications : public FormTest {};

}  // namespace

TEST_F(Applications, WrittenText) {
    struct Row {
        const FormRecord* form;
        int count, version;
        const char* text;
    };
    // The numbers come from a byte pattern: within a number each byte is 3 higher than the one
    // before, lowest byte first, and the next field starts 1 higher. So u16BKMId has bytes 04 07
    // (0x0704 = 1796) and Status has 05 08 (0x0805 = 2053). In the PLU group list the second
    // record starts 3 higher than the first. Changing the fields or their order in a form
    // therefore shifts the expected values. Amount and currency in the version 0 invoice are fixed
    // output, outside the pattern.
    const Row rows[] = {
        {&kApplicationList, 1, 0, R"([{"name":"QkMAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","index":3,"u16BKMId":1796,"Status":2053,"Priority":2310,"u16AppId":2567,"AppFlag":2824,"AppType":3081,"AppOpt1":319819018,"AppOpt2":336662027,"SupportedPayments":2386374642799611660}])"},
        {&kLoyaltyServiceList, 1, 0, R"([{"CustomerId":"BC","CustomerIdType":1539,"name":"REUAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","ServiceId":2053,"u16AppId":2310,"TotalDiscountAmount":269289991}])"},
        {&kInvoiceInfoForm, -1, 0, R"({"source":2,"no":"Dg8QERITFBUWFxgZGhscHR4fICEiIyQlJg==","date":"FRYX","tck_no":"HB0eHyAhIiMkJSYn","vk_no":"IyQlJicoKSorLC0u","amount":0,"currency":949,"flag":302976009})"},
        {&kInvoiceInfoForm, -1, 1, R"({"source":2,"no":"Dg8QERITFBUWFxgZGhscHR4fICEiIyQlJg==","date":"FRYX","tck_no":"HB0eHyAhIiMkJSYn","vk_no":"IyQlJicoKSorLC0u","flag":302976009})"},
        {&kPluRecordForm, -1, 0, R"({"deptIndex":2,"unitType":3,"flag":218760964,"currency":[2310,3852,5394],"amount":[269289991,471406099,673522207],"barcode":"HI","name":"IJ","groupParentId":319819018})"},
        {&kPluGroupList, 2, 0, R"([{"groupId":185074946,"groupFlag":201917955,"name":"DE"},{"groupId":235603973,"groupFlag":252446982,"name":"GH"}])"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.text, Golden(*r.form, r.count, r.version));
    // The request's raw data: all 512 bytes (684 characters) whatever its length says.
    const std::string req = Golden(kLoyaltyServiceReqForm, -1);
    // The offset 11 used below is the length of this pattern, so at + 11 is the first Base64
    // character. 512 bytes make 171 groups of three, the last one padded, and 171 * 4 = 684
    // characters.
    const size_t at = req.find(R"("rawData":")");
    ASSERT_NE(std::string::npos, at);
    EXPECT_EQ(R"({"CustomerId":"BC","CustomerIdType":1539,"name":"REUAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","rawData":")",
              req.substr(0, at + 11));
    EXPECT_EQ('"', req[at + 11 + 684]);
    // The pattern gives rawDataLen 2310, far more than 512, yet the data keeps its fixed length.
    // The compared tail starts at the quote that closes the data.
    EXPECT_EQ(R"(","rawDataLen":2310,"ServiceId":2567,"Amount":286133000,"u16AppId":3081})", req.substr(at + 11 + 684));
}

TEST_F(Applications, OptionalMembersAndTheWrittenName) {
    ST_PAYMENT_APPLICATION_INFO a[1];
    const char* text = R"([{"name":"BANK","index":1,"u16BKMId":2,"Status":3,"Priority":4,"u16AppId":5,"AppFlag":6,"AppType":7}])";
    Mark();
    ASSERT_TRUE(JsonToPaymentApplications(nullptr, text, a, 1));
    const std::vector<std::string> lines = Messages("JSon");
    // The three members missing from the text are each logged, but the read still succeeds, and
    // AppOpt1 is zero although the array was not initialised.
    for (const char* key : {"AppOpt1", "AppOpt2", "SupportedPayments"}) EXPECT_TRUE(Has(lines, std::string(key) + " Not Found"));
    EXPECT_EQ(6, a[0].AppFlag);
    EXPECT_EQ(7, a[0].AppType);
    EXPECT_EQ(0u, a[0].AppOpt1);
    Mark();
    // Status is the first required member missing here, and the read stops there, so its message
    // is the last one.
    EXPECT_FALSE(JsonToPaymentApplications(nullptr, R"([{"name":"B","index":1,"u16BKMId":2}])", a, 1));
    EXPECT_EQ("Status Not Found", Messages("JSon").back());
    // The written name is Base64 of the 24 bytes; read back it is those characters.
    ASSERT_TRUE(JsonToPaymentApplications(nullptr, text, a, 1));
    char buf[512];
    ASSERT_TRUE(PaymentApplicationsToJson(nullptr, buf, sizeof buf, a, 1));
    ASSERT_TRUE(JsonToPaymentApplications(nullptr, buf, a, 1));
    // 24 bytes make 32 Base64 characters, and the reader takes them as plain text, cut to what the
    // field holds with its terminator. A name is therefore not the same after being written and
    // read.
    EXPECT_STREQ("QkFOSwAAAAAAAAAAAAAAAAA", a[0].name);
}

TEST_F(Applications, LoyaltyServicesAndRequests) {
    ST_LOYALTY_SERVICE_INFO s[2];
    // The fill pattern makes a write to the second record visible.
    memset(s, 0xA5, sizeof s);
    const std::string one = R"({"CustomerId":"C","name":"N","CustomerIdType":1,"ServiceId":2,"u16AppId":3,"TotalDiscountAmount":4294967295})";
    // Three records are offered to an array of two. The reader has no count argument and stops
    // after the first, so s[1] must still hold the fill.
    ASSERT_TRUE(JsonToLoyaltyServices(nullptr, ("[" + one + "," + one + "," + one + "]").c_str(), s));
    EXPECT_EQ(72u, s[0].size);
    EXPECT_STREQ("N", s[0].name);
    EXPECT_EQ(UINT32_MAX, s[0].TotalDiscountAmount);
    EXPECT_EQ(0xA5A5A5A5u, s[1].size) << "one record only";
    // The outer value may be an object too: its first child is taken whatever its name is.
    ASSERT_TRUE(JsonToLoyaltyServices(nullptr, ("{\"x\":" + one + "}").c_str(), s)) << "by position";
    Mark();
    EXPECT_FALSE(JsonToLoyaltyServices(nullptr, "[]", s));
    // The first element is an array without named members, so the first lookup, CustomerId, fails.
    EXPECT_FALSE(JsonToLoyaltyServices(nullptr, "[[1]]", s));
    EXPECT_EQ("CustomerId Not Found", Messages("JSon").back());

    ST_LOYALTY_SERVICE_REQ r;
    memset(&r, 0, sizeof r);
    r.rawDataLen = 4;
    memcpy(r.rawData, "\x00\x01\x02\x03", 4);
    char buf[2048];
    ASSERT_TRUE(LoyaltyServiceReqToJson(nullptr, buf, sizeof buf, &r));
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, buf));
    EXPECT_EQ(684u, strlen(doc.GetRoot()->FindMember("rawData")->GetString()));
    // CustomerId has 35 digits and is cut to 31 plus the terminator. Here rawData is read as plain
    // characters, although the writer above produced Base64 for the same member.
    const char* in = R"({"name":"N","CustomerId":"12345678901234567890123456789012345","ServiceId":1,"u16AppId":2,)"
                     R"("CustomerIdType":3,"Amount":4,"rawData":"raw","rawDataLen":3})";
    ASSERT_TRUE(JsonToLoyaltyServiceReq(nullptr, in, &r));
    EXPECT_EQ(588u, r.size);
    EXPECT_STREQ("1234567890123456789012345678901", r.CustomerId);
    EXPECT_STREQ("raw", reinterpret_cast<const char*>(r.rawData));
    EXPECT_EQ(0, r.BenefitRequest);
}

TEST_F(Applications, InvoiceVersions) {
    struct Row {
        const char* amount;    // the member as given, or none
        int32_t version;       // found
    };
    // The presence of "amount" alone decides the version: missing means 1, while any value, even
    // null, means 0.
    const Row rows[] = {{"", 1}, {R"("amount":12345,)", 0}, {R"("amount":null,)", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.amount);
        const std::string text = std::string(R"({"source":1,"no":"MTIz","date":"JgMV","tck_no":"","vk_no":"",)") +
                                 r.amount + R"("flag":7})";
        ST_INVOICE_INFO info;
        // Starts at a value that is neither version, so a reader that left it unset would be
        // noticed.
        int32_t version = -1;
        ASSERT_TRUE(JsonToInvoiceInfo(nullptr, text.c_str(), &info, &version));
        EXPECT_EQ(r.version, version);
        EXPECT_STREQ("123", info.no);
        EXPECT_EQ(0x26, info.date[0]);
        char buf[512];
        ASSERT_TRUE(InvoiceInfoToJson(nullptr, buf, sizeof buf, &info, version));
        // The 12345 read above does not come back: version 0 is written with amount 0 and currency
        // 949, and version 1 leaves both out.
        EXPECT_EQ(version == 0, strstr(buf, R"("amount":0,"currency":949,"flag":7})") != nullptr) << buf;
        EXPECT_EQ(version == 0, strstr(buf, "currency") != nullptr);
    }
    // A date of four bytes leaves the three zero.
    ST_INVOICE_INFO info;
    int32_t version = 0;
    ASSERT_TRUE(JsonToInvoiceInfo(nullptr, R"({"source":1,"no":"","date":"JgMVAQ==","tck_no":"","vk_no":"","flag":0})",
                                  &info, &version));
    // The text decodes to 26 03 15 01, one byte too many. Nothing is copied in part and the read
    // still succeeds; the OR is zero only if all three bytes are.
    EXPECT_EQ(0, info.date[0] | info.date[1] | info.date[2]);
}

TEST_F(Applications, PluNumbersAndSignedIndexes) {
    ST_PLU_RECORD p;
    const std::string tail = R"(,"barcode":"B","name":"N","groupParentId":1})";
    const std::string head = R"({"deptIndex":200,"unitType":-1,"flag":0,"lastModified":4294967295,)";
    // Null currency is accepted and gives zeros, and of the four amounts the first three are kept.
    ASSERT_TRUE(JsonToPluRecord(nullptr, (head + R"("currency":null,"amount":[100,200,300,400])" + tail).c_str(), &p));
    EXPECT_EQ(200, p.deptIndex);
    EXPECT_EQ(255, p.unitType);
    EXPECT_EQ(0, p.currency[0] | p.currency[1] | p.currency[2]);
    EXPECT_EQ(300u, p.amount[2]);
    EXPECT_EQ(UINT32_MAX, p.lastModified);
    char buf[512];
    ASSERT_TRUE(PluRecordToJson(nullptr, buf, sizeof buf, &p));
    // The two index bytes are read as unsigned but written as signed: 200 is written as 200 - 256
    // = -56, and 255 as -1.
    EXPECT_STREQ(R"({"deptIndex":-56,"unitType":-1,"flag":0,"currency":[0,0,0],"amount":[100,200,300],)"
                 R"("barcode":"B","name":"N","groupParentId":1})", buf);
    struct Row {
        std::string text;
        const char* line;
    };
    // The first row copies the text just written, which has no lastModified, so it must be built
    // before buf is used again. An array of two amounts is reported as a missing member.
    const Row rows[] = {
        {buf, "lastModified Not Found"},
        {head + R"("currency":[1,2,3],"amount":[100,200])" + tail, "amount Not Found"},
        {head + R"("amount":[1,2,3])" + tail, "currency Not Found"},
    };
    for (const Row& r : rows) {
        Mark();
        EXPECT_FALSE(JsonToPluRecord(nullptr, r.text.c_str(), &p));
        EXPECT_EQ(r.line, Messages("JSon").back());
    }
    ST_PLU_GROUP g[2];
    Mark();
    EXPECT_FALSE(JsonToPluGroups(nullptr, R"([{"groupId":1,"groupFlag":2,"name":"G"}])", g, 2));
    // Two records are asked for and one is given; the message carries the zero-based index of the
    // missing one.
    EXPECT_EQ("1 -> stPluGroupRecord Not Found", Messages("JSon").back());
    Mark();
    JsonFailAllocationAt(2);
    EXPECT_FALSE(PluGroupsToJson(nullptr, buf, sizeof buf, g, 1));
    // Switches the forced failure off before anything else runs, so that later JSON calls are not
    // hit by it.
    JsonFailAllocationAt(0);
    EXPECT_EQ("PluGroup Can't Create!", Messages("JSon").back());
}

TEST_F(Applications, StartAndEndLines) {
    ST_PAYMENT_APPLICATION_INFO a[1] = {};
    ST_LOYALTY_SERVICE_INFO l[1] = {};
    ST_LOYALTY_SERVICE_REQ q = {};
    ST_INVOICE_INFO inv = {};
    ST_PLU_RECORD p = {};
    ST_PLU_GROUP g[1] = {};
    static char buf[8192];
    int32_t v = 0;
    // The order matters: each writer leaves its text in buf and the reader after it parses that
    // text. The limits are smaller than the buffer so that they can be recognised in the start
    // line. The invoice is written as version 1, which is what its reader then reports. Double
    // spaces in the expected lines count.
    ExpectLines({
        {[&] { return PaymentApplicationsToJson(nullptr, buf, 999, a, 1); }, "PAYMENT APPLICATION INFO TO JSON START >>>> Max=999", "PAYMENT APPLICATION INFO TO JSON END <<<<<<"},
        {[&] { return JsonToPaymentApplications(nullptr, buf, a, 1); }, "JSON TO PAYMENT APPLICATION INFO START >>>>", "JSON TO PAYMENT APPLICATION INFO END <<<<<<"},
        {[&] { return LoyaltyServicesToJson(nullptr, buf, 999, l, 1); }, "LOYALTY SERVICE INFO TO JSON START >>>> Max=999", "LOYALTY SERVICE INFO TO JSON END <<<<<<"},
        {[&] { return JsonToLoyaltyServices(nullptr, buf, l); }, "JSON TO LOYALTY SERVICE INFO START >>>>", "JSON TO LOYALTY SERVICE INFO END <<<<<<"},
        {[&] { return LoyaltyServiceReqToJson(nullptr, buf, 2999, &q); }, "LOYALTY SERVICE REQ TO JSON START >>>> Max=2999", "LOYALTY SERVICE REQ TO JSON END <<<<<<"},
        {[&] { return JsonToLoyaltyServiceReq(nullptr, buf, &q); }, "JSON TO LOYALTY SERVICE REQ START >>>>", "JSON TO LOYALTY SERVICE REQ END <<<<<<"},
        {[&] { return InvoiceInfoToJson(nullptr, buf, 999, &inv, 1); }, "INVOICE INFO TO JSON START >>>> Max=999 (Version:1)", "INVOICE INFO  TO JSON END <<<<<<"},
        {[&] { return JsonToInvoiceInfo(nullptr, buf, &inv, &v); }, "JSON TO INVOICE INFO START >>>>", "JSON TO INVOICE INFO END <<<<<<  (Version:1)"},
        {[&] { return PluGroupsToJson(nullptr, buf, 999, g, 1); }, "PLU GROUP RECORD TO JSON START >>>> Max=999", "PLU GROUP RECORD TO JSON END <<<<<<"},
        {[&] { return JsonToPluGroups(nullptr, buf, g, 1); }, "JSON TO PLU GROUP RECORD START >>>>", "JSON TO PLU GROUP RECORD END <<<<<<"},
        {[&] {
             const bool ok = PluRecordToJson(nullptr, buf, 999, &p);
             // Puts in the lastModified member that the next reader requires. The new text is
             // built in a separate string first, since its source and destination are the same
             // buffer, and the extra byte copied is the terminator. The writer's own result is
             // returned.
             const std::string read = std::string("{\"lastModified\":0,") + (buf + 1);
             memcpy(buf, read.c_str(), read.size() + 1);
             return ok;
         },
         "PLU RECORD TO JSON START >>>> Max=999", "PLU RECORD TO JSON END <<<<<<"},
        {[&] { return JsonToPluRecord(nullptr, buf, &p); }, "JSON TO PLU RECORD START >>>>", "JSON TO PLU RECORD END <<<<<<"},
    });
}
