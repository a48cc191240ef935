// Payment request and card: the written text of every version, the version
// the reader finds from the members present, the raw data's bounds.
#include <gtest/gtest.h>

#include <functional>

#include "FormCases.h"
#include "ZepLinkFiscal.h"

using namespace formtest;

namespace {

// Fills payment request and card records, has them written as JSON, and reads JSON back, comparing
// texts, fields, version numbers and log lines with fixed expectations. A version number passed to
// a writer picks the members that go out; a reader takes no version but reports the one it worked
// out from the members it met. The request pieces at namespace scope are joined by the tests into
// complete texts. Where log lines are checked after a call, Mark comes first so that Messages
// gives that call's lines.
class Payments : public FormTest {};

// Builds one patterned record and writes it as the given version, so the same field values come
// out in each version's text and the differences are down to the version alone. The pattern is
// capped at two characters per text, which is why paymentName shows up as "XY".
std::string Request(int version) {
    Case c{"", &kPaymentRequestForm, -1, version, version, nullptr, nullptr};
    Pattern p;
    p.textCap = 2;
    p.ascii = true;
    std::vector<uint8_t> rec = Patterned(c, p);
    // A view onto the bytes in rec, not a copy: what is set through r is what Write sees. It would
    // dangle if rec were resized.
    ST_PAYMENT_REQUEST& r = *reinterpret_cast<ST_PAYMENT_REQUEST*>(rec.data());
    // Set after the pattern is laid down, because the length governs how much raw data is written.
    // With 2 here the expected texts carry a two-byte rawData, the first byte being 0xff.
    r.rawDataLen = 2;
    r.rawData[0] = 0xff;
    std::string text;
    // A failed write gives a text that matches none of the expected ones, so it shows up as an
    // ordinary mismatch for that version.
    return Write(c, rec, text) ? text : "<failed>";
}

}  // namespace

TEST_F(Payments, WrittenText) {
    // The index is the version. 0 has no original transaction, 1 adds it as flat members, 2 adds
    // stCard, 3 moves the original transaction into OrgTransData and gives it an instalment count.
    // 4 adds BankPaymentUniqueId, 5 adds AllowedPayments and AllowedInput, and 6 keeps
    // AllowedInput but drops AllowedPayments. A new version needs its own entry here and a higher
    // loop limit below.
    const char* texts[] = {
        R"({"typeOfPayment":1662972914418844930,"subtypeOfPayment":201917955,"payAmount":218760964,"payAmountBonus":319819018,"payAmountCurrencyCode":2310,"bankBkmId":2567,"numberOfinstallments":2824,"LoyaltyServiceId":3081,"terminalId":"d3h5ent8fX4=","batchNo":488249108,"stanNo":505092117,"rawDataLen":2,"rawData":"/wA=","paymentName":"XY","LoyaltyCustomerId":"YZ","paymentInfo":"ZA","transactionFlag":639836189,"flags":656679198})",
        R"({"typeOfPayment":1662972914418844930,"subtypeOfPayment":201917955,"payAmount":218760964,"payAmountBonus":319819018,"payAmountCurrencyCode":2310,"bankBkmId":2567,"numberOfinstallments":2824,"LoyaltyServiceId":3081,"loyaltyTobeRefund":319819018,"orginalTransactionAmount":336662027,"orginalLoyaltyAmount":353505036,"rrn":"VFVWV1hZWltcXV5f","referenceCodeOfTransaction":"W1xdXl9gYWJjZGVmZ2hpag==","orginalMerchantId":"YmNkZWZnaGlqa2xtbm9w","orginalTransactionType":16,"authorizationCode":"cHFyc3R1","terminalId":"d3h5ent8fX4=","orginalTransactionDate":"fn+AgYI=","batchNo":488249108,"stanNo":505092117,"rawDataLen":2,"rawData":"/wA=","paymentName":"XY","LoyaltyCustomerId":"YZ","paymentInfo":"ZA","transactionFlag":639836189,"flags":656679198})",
        R"({"typeOfPayment":1662972914418844930,"subtypeOfPayment":201917955,"payAmount":218760964,"payAmountBonus":319819018,"payAmountCurrencyCode":2310,"bankBkmId":2567,"numberOfinstallments":2824,"LoyaltyServiceId":3081,"loyaltyTobeRefund":319819018,"orginalTransactionAmount":336662027,"orginalLoyaltyAmount":353505036,"rrn":"VFVWV1hZWltcXV5f","referenceCodeOfTransaction":"W1xdXl9gYWJjZGVmZ2hpag==","orginalMerchantId":"YmNkZWZnaGlqa2xtbm9w","orginalTransactionType":16,"authorizationCode":"cHFyc3R1","terminalId":"d3h5ent8fX4=","orginalTransactionDate":"fn+AgYI=","batchNo":488249108,"stanNo":505092117,"rawDataLen":2,"rawData":"/wA=","paymentName":"XY","LoyaltyCustomerId":"YZ","paymentInfo":"ZA","stCard":{"inputType":0,"pan":"","holderName":"","type":"x","expireDate":""},"transactionFlag":639836189,"flags":656679198})",
        R"({"typeOfPayment":1662972914418844930,"subtypeOfPayment":201917955,"payAmount":218760964,"payAmountBonus":319819018,"payAmountCurrencyCode":2310,"bankBkmId":2567,"numberOfinstallments":2824,"LoyaltyServiceId":3081,"terminalId":"d3h5ent8fX4=","batchNo":488249108,"stanNo":505092117,"rawDataLen":2,"rawData":"/wA=","paymentName":"XY","LoyaltyCustomerId":"YZ","paymentInfo":"ZA","OrgTransData":{"TransactionAmount":336662027,"LoyaltyAmount":353505036,"NumberOfinstallments":0,"rrn":"VFVWV1hZWltcXV5f","referenceCodeOfTransaction":"W1xdXl9gYWJjZGVmZ2hpag==","MerchantId":"YmNkZWZnaGlqa2xtbm9w","TransactionType":16,"AuthorizationCode":"cHFyc3R1","TransactionDate":"fn+AgYI="},"stCard":{"inputType":0,"pan":"","holderName":"","type":"x","expireDate":""},"transactionFlag":639836189,"flags":656679198})",
        R"({"typeOfPayment":1662972914418844930,"subtypeOfPayment":201917955,"payAmount":218760964,"payAmountBonus":319819018,"payAmountCurrencyCode":2310,"bankBkmId":2567,"numberOfinstallments":2824,"LoyaltyServiceId":3081,"terminalId":"d3h5ent8fX4=","batchNo":488249108,"stanNo":505092117,"rawDataLen":2,"rawData":"/wA=","paymentName":"XY","LoyaltyCustomerId":"YZ","paymentInfo":"ZA","OrgTransData":{"TransactionAmount":336662027,"LoyaltyAmount":353505036,"NumberOfinstallments":0,"rrn":"VFVWV1hZWltcXV5f","referenceCodeOfTransaction":"W1xdXl9gYWJjZGVmZ2hpag==","MerchantId":"YmNkZWZnaGlqa2xtbm9w","TransactionType":16,"AuthorizationCode":"cHFyc3R1","TransactionDate":"fn+AgYI="},"stCard":{"inputType":0,"pan":"","holderName":"","type":"x","expireDate":""},"transactionFlag":639836189,"flags":656679198,"BankPaymentUniqueId":"EF"})",
        R"({"typeOfPayment":1662972914418844930,"subtypeOfPayment":201917955,"payAmount":218760964,"payAmountBonus":319819018,"payAmountCurrencyCode":2310,"bankBkmId":2567,"numberOfinstallments":2824,"LoyaltyServiceId":3081,"terminalId":"d3h5ent8fX4=","batchNo":488249108,"stanNo":505092117,"rawDataLen":2,"rawData":"/wA=","paymentName":"XY","LoyaltyCustomerId":"YZ","paymentInfo":"ZA","OrgTransData":{"TransactionAmount":336662027,"LoyaltyAmount":353505036,"NumberOfinstallments":0,"rrn":"VFVWV1hZWltcXV5f","referenceCodeOfTransaction":"W1xdXl9gYWJjZGVmZ2hpag==","MerchantId":"YmNkZWZnaGlqa2xtbm9w","TransactionType":16,"AuthorizationCode":"cHFyc3R1","TransactionDate":"fn+AgYI="},"stCard":{"inputType":0,"pan":"","holderName":"","type":"x","expireDate":""},"transactionFlag":639836189,"flags":656679198,"BankPaymentUniqueId":"EF","AllowedPayments":0,"AllowedInput":0})",
        R"({"typeOfPayment":1662972914418844930,"subtypeOfPayment":201917955,"payAmount":218760964,"payAmountBonus":319819018,"payAmountCurrencyCode":2310,"bankBkmId":2567,"numberOfinstallments":2824,"LoyaltyServiceId":3081,"terminalId":"d3h5ent8fX4=","batchNo":488249108,"stanNo":505092117,"rawDataLen":2,"rawData":"/wA=","paymentName":"XY","LoyaltyCustomerId":"YZ","paymentInfo":"ZA","OrgTransData":{"TransactionAmount":336662027,"LoyaltyAmount":353505036,"NumberOfinstallments":0,"rrn":"VFVWV1hZWltcXV5f","referenceCodeOfTransaction":"W1xdXl9gYWJjZGVmZ2hpag==","MerchantId":"YmNkZWZnaGlqa2xtbm9w","TransactionType":16,"AuthorizationCode":"cHFyc3R1","TransactionDate":"fn+AgYI="},"stCard":{"inputType":0,"pan":"","holderName":"","type":"x","expireDate":""},"transactionFlag":639836189,"flags":656679198,"BankPaymentUniqueId":"EF","AllowedInput":0})",
    };
    for (int v = 0; v <= 6; ++v) EXPECT_EQ(texts[v], Request(v)) << v;
    // Versions 0 and 2 of the card differ in expireDate alone. Where the member is written it
    // holds four blanks, not the record's patterned value.
    EXPECT_EQ(R"({"inputType":2,"pan":"CD","holderName":"DE","type":"HB0e","expireDate":"    "})", Golden(kCardInfoForm, -1, 0));
    EXPECT_EQ(R"({"inputType":2,"pan":"CD","holderName":"DE","type":"HB0e"})", Golden(kCardInfoForm, -1, 2));
}

namespace {

// A version-1 request with its flat original transaction; pieces replace parts of it.
const std::string kHead = R"({"typeOfPayment":1,"subtypeOfPayment":2,"payAmount":3,"payAmountBonus":4,)"
                          R"("payAmountCurrencyCode":949,"bankBkmId":5,"numberOfinstallments":6,"terminalId":"AQIDBAUGBwg=",)"
                          R"("batchNo":7,"stanNo":8,"rawDataLen":0,"LoyaltyServiceId":9)";
// Starts with a comma and leaves the object open, so it can follow kHead and be followed by more
// members; the caller adds the closing brace. The refund of 44 differs from the payAmountBonus of
// 4 in kHead, which lets a test see which of the two ended up in the record.
const std::string kFlat = R"(,"loyaltyTobeRefund":44,"orginalTransactionAmount":10,"orginalLoyaltyAmount":11,)"
                          R"("rrn":"","referenceCodeOfTransaction":"","orginalMerchantId":"","orginalTransactionType":12,)"
                          R"("authorizationCode":"","orginalTransactionDate":"")";
// The same amounts, 10 and 11, and the same type, 12, as in kFlat, but under the nested names. One
// check of the transaction amount therefore serves both shapes. The instalment count of 13 has no
// counterpart in the flat form.
const std::string kNested = R"(,"OrgTransData":{"TransactionAmount":10,"LoyaltyAmount":11,"NumberOfinstallments":13,)"
                            R"("rrn":"","referenceCodeOfTransaction":"","MerchantId":"","TransactionType":12,)"
                            R"("AuthorizationCode":"","TransactionDate":""})";

}  // namespace

// The reader settles the version in steps, and a failed read leaves the step it had reached. A
// missing flat amount fails with 1, a faulty OrgTransData still with 0, and a missing AllowedInput
// with 5.
TEST_F(Payments, TheReaderFindsTheVersion) {
    struct Row {
        std::string members;
        bool ok;
        int32_t version;
        const char* last;   // the last JSon line when it fails
    };
    // The presence of a key decides, not its value: a null OrgTransData already selects the nested
    // form and a null stCard lifts the flat form from 1 to 2. When flat and nested members are
    // both there, the nested ones are read, so the missing NumberOfinstallments is reported.
    // AllowedInput by itself means 6, together with AllowedPayments it means 5. A number in place
    // of OrgTransData fails like an object that lacks its first member.
    const Row rows[] = {
        {"", false, 1, "orginalTransactionAmount Not Found"},
        {kFlat, true, 1, nullptr},
        {kFlat + R"(,"stCard":null)", true, 2, nullptr},
        {R"(,"OrgTransData":null,"stCard":null)", true, 3, nullptr},
        {kNested + R"(,"stCard":{})", false, 0, nullptr},   // {} does not parse
        {kNested + R"(,"stCard":{"x":1})", true, 3, nullptr},
        {kNested + R"(,"BankPaymentUniqueId":"U")", true, 4, nullptr},
        {kNested + R"(,"stCard":null,"BankPaymentUniqueId":"U")", true, 4, nullptr},
        {kNested + R"(,"AllowedPayments":1)", false, 5, "AllowedInput Not Found"},
        {kNested + R"(,"AllowedInput":3)", true, 6, nullptr},
        {kNested + R"(,"AllowedPayments":1,"AllowedInput":3)", true, 5, nullptr},
        {R"(,"OrgTransData":{"TransactionAmount":10})", false, 0, "LoyaltyAmount Not Found"},
        {R"(,"OrgTransData":7)", false, 0, "TransactionAmount Not Found"},
        {kFlat + R"(,"OrgTransData":{"TransactionAmount":1,"LoyaltyAmount":11,"rrn":""})", false, 0, "NumberOfinstallments Not Found"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.members);
        ST_PAYMENT_REQUEST req;
        // No version has the number -1, so a reader that leaves the variable alone can be told
        // from one that reports 0.
        int32_t version = -1;
        Mark();
        EXPECT_EQ(r.ok, JsonToPaymentRequest(nullptr, (kHead + r.members + "}").c_str(), &req, &version));
        if (r.last) {
            EXPECT_EQ(r.last, Messages("JSon").back());
        }
        // The row that fails without an expected line is the text that does not parse. No version
        // is found for it, so its 0 in the table is a filler and must not be compared.
        if (!r.ok && !r.last) continue;
        EXPECT_EQ(r.version, version);
        // The search also hits "orginalTransactionAmount", so flat and nested rows are both
        // checked for 10. The accepted row with a null OrgTransData has no amount and is passed
        // over.
        if (r.ok && r.members.find("TransactionAmount") != std::string::npos) {
            EXPECT_EQ(10u, req.OrgTransData.TransactionAmount);
        }
    }
    // The refund amount replaces the bonus read before it; the writer gives both keys one field.
    ST_PAYMENT_REQUEST req;
    int32_t version = 0;
    ASSERT_TRUE(JsonToPaymentRequest(nullptr, (kHead + kFlat + "}").c_str(), &req, &version));
    EXPECT_EQ(44u, req.payAmountBonus);
    // The record was not initialised here, so the size and the zero instalment count below are the
    // reader's doing. The flat form has no member for that count.
    EXPECT_EQ(768u, req.size);
    EXPECT_EQ(0u, req.OrgTransData.NumberOfinstallments);
    char buf[4096];
    ASSERT_TRUE(PaymentRequestToJson(nullptr, buf, sizeof buf, &req, 1));
    // The comma in the searched text ends the number, so 440 would not pass for 44.
    EXPECT_NE(nullptr, strstr(buf, R"("payAmountBonus":44,)"));
    EXPECT_NE(nullptr, strstr(buf, R"("loyaltyTobeRefund":44,)"));
    // Written as version 0 it has no original transaction, so it does not read back.
    ASSERT_TRUE(PaymentRequestToJson(nullptr, buf, sizeof buf, &req, 0));
    Mark();
    EXPECT_FALSE(JsonToPaymentRequest(nullptr, buf, &req, &version));
    EXPECT_EQ("orginalTransactionAmount Not Found", Messages("JSon").back());
}

// A refund built from the request an export handed back: from version 3 on
// the original transaction, its instalment count included, comes back whole.
TEST_F(Payments, NestedVersionsReadBackAsWritten) {
    // Members stand in the order in which the writer puts them out, since the written text is
    // compared with this one character by character. rawDataLen is 0, so there is no rawData
    // member. The request has 3 instalments and its original transaction 6, which would show a
    // mix-up of the two fields.
    const std::string head =
        R"({"typeOfPayment":4194304,"subtypeOfPayment":1,"payAmount":1500,"payAmountBonus":0,"payAmountCurrencyCode":949,)"
        R"("bankBkmId":62,"numberOfinstallments":3,"LoyaltyServiceId":0,"terminalId":"VEVSTTAwMDE=","batchNo":7,)"
        R"("stanNo":88,"rawDataLen":0,"paymentName":"KREDI","LoyaltyCustomerId":"","paymentInfo":"",)"
        R"("OrgTransData":{"TransactionAmount":1500,"LoyaltyAmount":0,"NumberOfinstallments":6,)"
        R"("rrn":"MTIzNDU2Nzg5MDEy","referenceCodeOfTransaction":"UkVGMDAwMDAwMDAwMDAwMQ==",)"
        R"("MerchantId":"TUVSQ0hBTlQwMDAwMDQy","TransactionType":1,"AuthorizationCode":"QTFCMkMz",)"
        R"("TransactionDate":"JgMVEDA="},)"
        R"("stCard":{"inputType":0,"pan":"","holderName":"","type":"x","expireDate":""},"transactionFlag":0,"flags":2)";
    // The tail alone makes the version: the head is a complete version 3 once closed, and the
    // members added after flags raise it to 4, 5 or 6.
    const struct {
        int32_t version;
        const char* tail;
    } rows[] = {
        {3, "}"},
        {4, R"(,"BankPaymentUniqueId":"U1"})"},
        {5, R"(,"BankPaymentUniqueId":"U1","AllowedPayments":0,"AllowedInput":2})"},
        {6, R"(,"BankPaymentUniqueId":"U1","AllowedInput":2})"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        const std::string text = head + r.tail;
        // Neither record is initialised, yet they are compared below over their full size. The
        // reader has to set each byte, including those behind the end of a text, for the
        // comparison to hold.
        ST_PAYMENT_REQUEST req, again;
        int32_t version = -1;
        ASSERT_TRUE(JsonToPaymentRequest(nullptr, text.c_str(), &req, &version));
        // Stops the test on a mismatch, because this version is handed to the writer next and a
        // wrong one would make the text comparison meaningless.
        ASSERT_EQ(r.version, version);
        EXPECT_EQ(6, req.OrgTransData.NumberOfinstallments);
        EXPECT_EQ(3, req.numberOfinstallments);
        char buf[4096];
        ASSERT_TRUE(PaymentRequestToJson(nullptr, buf, sizeof buf, &req, version));
        EXPECT_EQ(text, buf);
        // Reset so that the second read has to report the version itself and cannot pass on the
        // value left by the first.
        version = -1;
        ASSERT_TRUE(JsonToPaymentRequest(nullptr, buf, &again, &version));
        EXPECT_EQ(r.version, version);
        EXPECT_EQ(0, memcmp(&req, &again, sizeof req));
    }
}

// rawData is bounded twice, by rawDataLen as given in the text and by the 512 bytes of the field.
// Data that exceeds the smaller bound is dropped whole, not cut.
TEST_F(Payments, RawDataWithinItsLengthAndItsField) {
    ST_PAYMENT_REQUEST req;
    int32_t version = 0;
    const std::string flat = kFlat + "}";
    // 600 bytes claimed: 512 decoded when they fit, the length kept as given.
    std::vector<uint8_t> bytes(512, 0x5a);
    // 512 bytes are 170 groups of three and two bytes over, so 171 groups of four characters, 684
    // in all. The 513 bytes used later also make 684 characters; the two differ in padding, so the
    // length of the text cannot tell them apart.
    char b64[1024];
    ASSERT_GT(JsonBase64Encode(bytes.data(), bytes.size(), b64, sizeof b64), 0);
    std::string text = kHead;
    // 14 is the length of "rawDataLen":0 with its quotes. The replacement closes its own quote at
    // the end and leaves the comma that follows in kHead.
    text.replace(text.find(R"("rawDataLen":0)"), 14, R"("rawDataLen":600,"rawData":")" + std::string(b64) + "\"");
    ASSERT_TRUE(JsonToPaymentRequest(nullptr, (text + flat).c_str(), &req, &version));
    EXPECT_EQ(600, req.rawDataLen);
    EXPECT_EQ(0x5a, req.rawData[511]);
    char buf[4096];
    ASSERT_TRUE(PaymentRequestToJson(nullptr, buf, sizeof buf, &req, 1));
    // The match includes the closing padding sign, so the writer stopped after exactly 512 bytes
    // although the record's length says 600.
    EXPECT_NE(nullptr, strstr(buf, b64));
    // More than the field holds leaves it zero; a length of 3 takes at most 3.
    bytes.push_back(1);
    ASSERT_GT(JsonBase64Encode(bytes.data(), bytes.size(), b64, sizeof b64), 0);
    text = kHead;
    text.replace(text.find(R"("rawDataLen":0)"), 14, R"("rawDataLen":600,"rawData":")" + std::string(b64) + "\"");
    ASSERT_TRUE(JsonToPaymentRequest(nullptr, (text + flat).c_str(), &req, &version));
    // The same record held 0x5a here after the read above, so the reader clears the field before
    // it decodes.
    EXPECT_EQ(0, req.rawData[0]);
    text = kHead;
    // Eight characters with two padding signs are four bytes, one more than the length of 3
    // admits. The first byte is then 0 and not 1: nothing of the data is kept.
    text.replace(text.find(R"("rawDataLen":0)"), 14, R"("rawDataLen":3,"rawData":"AQIDBA==")");
    ASSERT_TRUE(JsonToPaymentRequest(nullptr, (text + flat).c_str(), &req, &version));
    EXPECT_EQ(0, req.rawData[0]);
    text = kHead;
    // A length other than 0 makes rawData a required member. With the 0 of kHead its absence is
    // accepted.
    text.replace(text.find(R"("rawDataLen":0)"), 14, R"("rawDataLen":3)");
    Mark();
    EXPECT_FALSE(JsonToPaymentRequest(nullptr, (text + flat).c_str(), &req, &version));
    EXPECT_EQ("rawData Not Found", Messages("JSon").back());
    // No length, no data written.
    ASSERT_TRUE(JsonToPaymentRequest(nullptr, (kHead + flat).c_str(), &req, &version));
    ASSERT_TRUE(PaymentRequestToJson(nullptr, buf, sizeof buf, &req, 6));
    // The quote after the name keeps "rawDataLen" from matching, as that member is still written.
    EXPECT_EQ(nullptr, strstr(buf, "rawData\""));
}

// The expireDate key makes the version: present, even as null, gives 1, and absent gives 2. The
// reader does not report 0 for these texts, while the writer accepts 0 and puts the member out as
// for 1.
TEST_F(Payments, CardVersions) {
    struct Row {
        const char* expire;
        int32_t version;
    };
    const Row rows[] = {{R"(,"expireDate":"1230")", 1}, {R"(,"expireDate":null)", 1}, {"", 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expire);
        ST_CARD_INFO card;
        int32_t version = -1;
        const std::string text = std::string(R"({"inputType":1,"pan":"1234567890123456789012","holderName":"H","type":"AAAA")") +
                                 r.expire + "}";
        ASSERT_TRUE(JsonToCardInfo(nullptr, text.c_str(), &card, &version));
        EXPECT_EQ(r.version, version);
        // The text has 22 digits and the record keeps the first 19, with no failure reported.
        EXPECT_STREQ("1234567890123456789", card.pan);
        char buf[512];
        ASSERT_TRUE(CardInfoToJson(nullptr, buf, sizeof buf, &card, version));
        // The blanks are written even for the row that was read with "1230", so an expiry date
        // does not survive a round trip. The closing brace in the searched text also pins it as
        // the last member.
        EXPECT_EQ(version == 1, strstr(buf, R"("expireDate":"    "})") != nullptr) << buf;
        ASSERT_TRUE(CardInfoToJson(nullptr, buf, sizeof buf, &card, 0));
        EXPECT_NE(nullptr, strstr(buf, R"("expireDate":"    "})"));
    }
    ST_CARD_INFO card;
    int32_t version = -1;
    EXPECT_FALSE(JsonToCardInfo(nullptr, "[", &card, &version));
    EXPECT_EQ(-1, version) << "untouched when the text does not parse";
    ST_PAYMENT_REQUEST req;
    // Uses the version variable left at -1 by the card read above, so both readers are shown to
    // leave it alone.
    EXPECT_FALSE(JsonToPaymentRequest(nullptr, "[", &req, &version));
    EXPECT_EQ(-1, version);
}

TEST_F(Payments, StartAndEndLines) {
    ST_PAYMENT_REQUEST r = {};
    ST_CARD_INFO card = {};
    static char buf[8192];
    int32_t v = 0;
    // The order of the entries matters, as each reader takes its text from the buffer that the
    // writer before it filled. The request is written as version 2 so that the reader finds 2 and
    // names it in its end line; written as 0 it would not read back. The limits 2999 and 999 are
    // there to be seen again after Max=.
    ExpectLines({
        {[&] { return PaymentRequestToJson(nullptr, buf, 2999, &r, 2); }, "PAYMENT REQUEST TO JSON START (Version=2)>>>> Max=2999", "PAYMENT REQUEST TO JSON END <<<<<<"},
        {[&] { return JsonToPaymentRequest(nullptr, buf, &r, &v); }, "JSON TO PAYMENT REQUEST START>>>>", "JSON TO PAYMENT REQUEST END (Version=2)<<<<<<"},
        {[&] { return CardInfoToJson(nullptr, buf, 999, &card, 1); }, "CARD INFO TO JSON START >>>> Max=999 Version=1", "CARD INFO TO JSON END <<<<<<"},
        {[&] { return JsonToCardInfo(nullptr, buf, &card, &v); }, "JSON TO CARD INFO START >>>>", "JSON TO CARD INFO END <<<<<<"},
    });
}
