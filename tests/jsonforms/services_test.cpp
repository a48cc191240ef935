// VAS payment services, loyalty process, close result: written text, the
// services' lists, the whole loyalty data, the lines.
#include <gtest/gtest.h>

#include <functional>

#include "FormCases.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkFiscal.h"

using namespace formtest;

namespace {

// Checks the JSON of three small groups of records: payment service lists, loyalty data and the
// numbers of a close. Records are filled by hand or by pattern, written, and the text is compared
// directly or parsed again with CVovJson to look at single members. The loyalty record is also
// read back and compared byte for byte. Start and end lines are taken from the log between a Mark
// and the next one.
class Services : public FormTest {};

}  // namespace

TEST_F(Services, WrittenText) {
    EXPECT_EQ(R"([{"nbPaymentCount":2,"List":[{"PaymentName":"DE","PaymentType":235603973},{"PaymentName":"FG","PaymentType":269289991}]}])", Golden(kVasPaymentServiceList, 1, 0));
    EXPECT_EQ(R"({"EkuNo":1282,"ZNo":1539,"FisNo":1796})", Golden(kCloseForm, -1, 0));
}

TEST_F(Services, VasListsAsTheirCountsSay) {
    ST_VAS_PAYMENT_SERVICE_INFO v[3];
    memset(v, 0, sizeof v);
    // The three counts cover a part-filled list, an empty one, and one that claims more than the
    // four entries List holds.
    v[0].nbPaymentCount = 2;
    v[1].nbPaymentCount = 0;
    v[2].nbPaymentCount = 6;
    for (int i = 0; i < 4; ++i) {
        memcpy(v[0].List[i].PaymentName, "0123456789ABCDEF", 16);   // full width
        v[0].List[i].PaymentType = 0x41414141;                     // "AAAA" right after the name
        v[2].List[i].PaymentType = static_cast<uint32_t>(i);
    }
    char buf[2048];
    Mark();
    ASSERT_TRUE(VasPaymentServicesToJson(nullptr, buf, 1999, v, 3));
    const std::vector<std::string> lines = Messages("JSon");
    EXPECT_EQ("VAS PAYMENT SERVICE INFO TO JSON START >>>> Max=1999", lines.front());
    EXPECT_EQ("VAS PAYMENT SERVICE INFO TO JSON END <<<<<<", lines.back());
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, buf));
    const CVovJsonNode* root = doc.GetRoot();
    ASSERT_EQ(3, root->Count());
    EXPECT_EQ(2, root->GetItem(0)->FindMember("List")->Count());
    // A writer that ran on past the sixteen characters would give "0123456789ABCDEFAAAA".
    EXPECT_STREQ("0123456789ABCDEF", root->GetItem(0)->FindMember("List")->GetItem(0)->FindMember("PaymentName")->GetString());
    // A count of 0 leaves the member out altogether, so code that walks the text has to expect a
    // missing List, not an empty one.
    EXPECT_EQ(nullptr, root->GetItem(1)->FindMember("List"));
    // The count is written as it stands in the record, 6, while the list beside it ends at 4. The
    // two numbers need not agree in the text.
    EXPECT_EQ(6u, root->GetItem(2)->FindMember("nbPaymentCount")->GetUInt32());
    EXPECT_EQ(4, root->GetItem(2)->FindMember("List")->Count());
    // A service that cannot be created fails with its line.
    Mark();
    JsonFailAllocationAt(2);
    EXPECT_FALSE(VasPaymentServicesToJson(nullptr, buf, sizeof buf, v, 1));
    JsonFailAllocationAt(0);
    EXPECT_TRUE(Has(Messages("JSon"), "VAS Payment Service Can't Create!"));
}

TEST_F(Services, LoyaltyProcessAndClose) {
    ST_LOYALTY_PROCESS p;
    memset(&p, 0, sizeof p);
    p.LoyaltyDataLen = 3;
    memcpy(p.LoyaltyData, "\x01\x02\x03", 3);
    char buf[2048];
    Mark();
    ASSERT_TRUE(LoyaltyProcessToJson(nullptr, buf, 1999, &p));
    std::vector<std::string> lines = Messages("JSon");
    EXPECT_EQ("ST_LOYALTY_PROCESS TO JSON START >>>> Max=1999", lines.front());
    EXPECT_EQ("ST_LOYALTY_PROCESS TO JSON END <<<<<<", lines.back());
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, buf));
    // 684 characters are the Base64 of 512 bytes: the whole field is written, whatever
    // LoyaltyDataLen says, here 3.
    EXPECT_EQ(684u, strlen(doc.GetRoot()->FindMember("LoyaltyData")->GetString()));
    EXPECT_EQ(3u, doc.GetRoot()->FindMember("LoyaltyDataLen")->GetUInt32());
    ST_LOYALTY_PROCESS back;
    Mark();
    ASSERT_TRUE(JsonToLoyaltyProcess(nullptr, buf, &back));
    lines = Messages("JSon");
    EXPECT_EQ("JSON TO ST_LOYALTY_PROCESS >>>>", lines.front());
    EXPECT_EQ("JSON TO ST_LOYALTY_PROCESS <<<<<<", lines.back());
    // The reader fills in size, which was 0 in the written record, so it is set here before the
    // full comparison.
    p.size = sizeof p;
    EXPECT_EQ(0, memcmp(&p, &back, sizeof p));
    // More than 512 bytes leaves the data zero.
    std::vector<uint8_t> big(513, 7);
    std::vector<char> b64(1024);
    ASSERT_GT(JsonBase64Encode(big.data(), big.size(), b64.data(), b64.size()), 0);
    std::string text = buf;
    // 15 is the length of "LoyaltyData":" with its quotes and colon, so this is where the value
    // begins. The quote right after the name keeps LoyaltyDataLen from matching.
    const size_t at = text.find("\"LoyaltyData\":\"") + 15;
    text.replace(at, text.find('"', at) - at, b64.data());
    ASSERT_TRUE(JsonToLoyaltyProcess(nullptr, text.c_str(), &back));
    EXPECT_EQ(0, back.LoyaltyData[0]);

    // The leading 12 belongs to the record alone and does not appear in the text.
    ST_CLOSE c = {12, 1, 2, 3, {0, 0}};
    Mark();
    ASSERT_TRUE(CloseToJson(nullptr, buf, 99, &c));
    lines = Messages("JSon");
    EXPECT_EQ("ST_CLOSE TO JSON START >>>> Max=99", lines.front());
    EXPECT_EQ("ST_CLOSE TO JSON END <<<<<<", lines.back());
    EXPECT_STREQ(R"({"EkuNo":1,"ZNo":2,"FisNo":3})", buf);
}
