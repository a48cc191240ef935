// Payment response, bank results, payment print, inquiry, unique ids and
// the data items: written text, bounds, counts and lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "FormCases.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkDialogs.h"
#include "ZepLinkFunctions.h"

using namespace formtest;

namespace {

// Tests here call writers and readers on small hand-filled records and compare the exact text.
// Mark() sets the point from which Messages("JSon") returns log lines, so it must come before the
// call whose first line is checked. Golden() writes a patterned record; its count is -1 for a
// single object and the number of elements for a list.
class Functions : public FormTest {};

}  // namespace

TEST_F(Functions, WrittenText) {
    // The bytes inside a patterned number differ, so a wrong offset, width or byte order changes
    // the text: 1282 is 0x0502 and 218760964 is 0x0D0A0704.
    EXPECT_EQ(R"({"bankBkmId":1282,"terminalId":"CD","batchNo":218760964,"stanNo":235603973,"retcode":2310})", Golden(kTransPaymentPrintForm, -1, 0));
    EXPECT_EQ(R"({"szStartTime":"BC","szEndTime":"CD","BeforeManager":4})", Golden(kPci24hResetInfoForm, -1, 0));
    // The 32 Base64 characters are the 24 id bytes 0x07 to 0x1E, so a shortened or shifted id
    // shows at once.
    EXPECT_EQ(R"([{"uniqueId":"BwgJCgsMDQ4PEBESExQVFhcYGRobHB0e","reserved1":1539,"reserved2":218760964}])", Golden(kUniqueIdList, 1, 0));
    EXPECT_EQ(R"([{"bkmId":1282,"rescode":1539},{"bkmId":1796,"rescode":2053}])", Golden(kBankResponseList, 2, 0));
    EXPECT_EQ(R"({"BankBkmId":1282,"szTerminalId":"CD","Batch":218760964,"Stan":235603973,"TransactionType":6,"ECROptions":2567,"ECROptions2":286133000,"MessageResponseCode":3081,"AuthorisedBank":3338,"szResponseCode":"KL","szTransactionDateTime":"LM","TransactionInformationFlags":4109,"ApplicationInformationFlags":4366,"szPAN":"OP","AuthorisedAmount":420877072,"szAuthorisationNumber":"QR","szBankHostResponseCode":"RS","szAdditionalResponseDescriptionForDisplay":"ST","szBankApplicationSpecificInternalErrorDescription":"TU","BankSpecificErrorCode":6165,"szPOSApplicationBankVersion":"VW","szPOSApplicationInternalVersion":"WX"})", Golden(kTransInquiryForm, -1, 0));
}

TEST_F(Functions, PaymentResponseAsTheBankGaveIt) {
    ST_PAYMENT_RESPONSE r;
    memset(&r, 0, sizeof r);
    r.size = sizeof r;
    // The largest 32-bit value: a writer that went through a signed int would print -1.
    r.stPayment.payAmount = 4294967295u;
    ST_BANK_PAYMENT& b = r.stPayment.stBankPayment;
    b.bankBkmId = 62;
    b.batchNo = 1;
    b.stan = 2;
    b.numberOfInstallments = 3;
    b.stCard.inputType = 4;
    // Sixteen digits copied without a terminator; the zero that ends the number comes from the
    // memset above.
    memcpy(b.stCard.pan, "4444333322221111", 16);
    memcpy(b.rrn, "123456789012", 12);
    memcpy(b.bankName, "BANKA", 5);
    // One flag byte set and the next left zero gives "/wA=", which shows that transFlag is written
    // as Base64 of both bytes and not as text.
    b.transFlag[0] = 0xff;
    strcpy(b.stPaymentErrMessage.ErrorMsg, "OK");
    const ST_PAYMENT_RESPONSE before = r;
    char buf[2048];
    Mark();
    ASSERT_TRUE(PaymentResponseToJson(nullptr, buf, &r, 1999));
    EXPECT_EQ(0, memcmp(&before, &r, sizeof r)) << "the record is left as it was";
    // bankBkmId is expected twice, after bankName and again as the last member of stBankPayment.
    // Both come from the one field set to 62, and a reader of this text may rely on either place.
    EXPECT_STREQ(R"({"stBankPayment":{"stCard":{"pan":"4444333322221111","holderName":"","inputType":4,"type":"AAAA"},)"
                 R"("stPaymentErrMessage":{"ErrorCode":"","ErrorMsg":"OK","AppErrorCode":"","AppErrorMsg":""},)"
                 R"("authorizeCode":"","transFlag":"/wA=","rrn":"123456789012","numberOfInstallments":3,"bankName":"BANKA",)"
                 R"("bankBkmId":62,"batchNo":1,"stan":2,"terminalId":"","merchantId":"","PaymentProvisionId":"",)"
                 R"("BankPaymentUniqueId":"","bankBkmId":62},"payAmount":4294967295})", buf);
    const std::vector<std::string> lines = Messages("JSon");
    EXPECT_EQ("PAYMENT RESPONSE TO JSON START >>>> Max=1999", lines.front());
    EXPECT_EQ("PAYMENT RESPONSE TO JSON END <<<<<<", lines.back());
    // The same call puts the full card number into buf, so the logged response must differ from
    // the text handed to the caller.
    EXPECT_NE(std::string::npos, AllLog().find("JsonResponse_Out ="));
    EXPECT_EQ(std::string::npos, AllLog().find("4444333322221111")) << "the card number never reaches the log";
}

TEST_F(Functions, ListsCountsAndBounds) {
    char buf[8192];
    ST_MULTIPLE_BANK_RESPONSE banks[1] = {};
    // A count of 0 is a success and gives an empty list, not an empty text.
    ASSERT_TRUE(BankResponsesToJson(nullptr, buf, sizeof buf, banks, 0));
    EXPECT_STREQ("[]", buf);
    Mark();
    // The second allocation made from here on fails, which stops the writer while it builds its
    // list. Setting 0 afterwards switches the failure off again, or later calls could meet it. The
    // failure line is the last one logged, so no END line follows it.
    JsonFailAllocationAt(2);
    EXPECT_FALSE(BankResponsesToJson(nullptr, buf, sizeof buf, banks, 1));
    JsonFailAllocationAt(0);
    EXPECT_EQ("BankResponse Can't Create!", Messages("JSon").back());

    ST_TRANS_PAYMENT_PRINT print;
    Mark();
    // With retcode missing the read fails, yet the members before it have already been stored: the
    // caller gets a partly filled record along with false. The twelve-character terminalId is cut
    // to eight.
    EXPECT_FALSE(JsonToTransPaymentPrint(nullptr, R"({"bankBkmId":1,"terminalId":"123456789012","batchNo":2,"stanNo":3})", &print));
    EXPECT_EQ("retcode Not Found", Messages("JSon").back());
    EXPECT_STREQ("12345678", print.terminalId);
    EXPECT_EQ(3u, print.stanNo);

    ST_UNIQUE_ID ids[2];
    // The text decodes to bytes 0 to 24, one more than the field holds. Nothing is copied in part,
    // since uniqueId[1] would then be 1; the call still succeeds and the record gets its size
    // stamp.
    ASSERT_TRUE(JsonToUniqueIds(nullptr, R"([{"uniqueId":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGA==","reserved1":1,"reserved2":2}])", ids, 1));
    EXPECT_EQ(0, ids[0].uniqueId[1]) << "25 bytes leave the 24 zero";
    EXPECT_EQ(36u, ids[0].size);

    ST_PCI_24H_RESET_INFO reset;
    // Overlong text is cut, so "09300" becomes "0930". BeforeManager keeps the low byte of its
    // number: 257 is 0x101, which leaves 1.
    ASSERT_TRUE(JsonToPci24hResetInfo(nullptr, R"({"szStartTime":"09300","szEndTime":"2359","BeforeManager":257})", &reset));
    EXPECT_STREQ("0930", reset.szStartTime);
    EXPECT_STREQ("2359", reset.szEndTime);
    EXPECT_EQ(1, reset.BeforeManager);

    ST_ALLOWED_KDV_INFO kdv;
    memset(&kdv, 0, sizeof kdv);
    ASSERT_TRUE(AllowedKdvInfoToJson(nullptr, buf, sizeof buf, &kdv));
    EXPECT_STREQ(R"({"KdvCount":0,"KdvList":[]})", buf);
    // The count is written as it stands, but the list stops at the eight entries the record has. A
    // reader of this text cannot take KdvCount as the length of KdvList.
    kdv.KdvCount = 9;
    for (int i = 0; i < 8; ++i) kdv.KdvList[i] = static_cast<uint16_t>(i * 100);
    ASSERT_TRUE(AllowedKdvInfoToJson(nullptr, buf, sizeof buf, &kdv));
    EXPECT_STREQ(R"({"KdvCount":9,"KdvList":[0,100,200,300,400,500,600,700]})", buf);

    ST_NACE_INFO nace;
    memset(&nace, 0, sizeof nace);
    nace.NaceCount = 2;
    // Seven bytes take in the terminator of "471100"; the next code uses the seventh byte for a
    // letter, so the writer has to stop at the field width and not run on into the following code.
    memcpy(nace.NaceList[0], "471100", 7);
    memcpy(nace.NaceList[1], "ABCDEFG", 7);   // full width, no terminator
    ASSERT_TRUE(NaceInfoToJson(nullptr, buf, sizeof buf, &nace));
    EXPECT_STREQ(R"({"NaceCount":2,"NaceList":["471100","ABCDEFG"]})", buf);
    // The list is capped at 120 codes although the count says 200. Unused codes are still written
    // as empty texts: one comma between the two members and 119 between the codes make the 120
    // counted below.
    nace.NaceCount = 200;
    ASSERT_TRUE(NaceInfoToJson(nullptr, buf, sizeof buf, &nace));
    EXPECT_EQ(120u, static_cast<size_t>(std::count(buf, buf + strlen(buf), ',')));   // 121 members of 120 codes
}

TEST_F(Functions, LastTransactionWritesAllPayments) {
    std::unique_ptr<ST_LAST_TRANS_INFO> t(new ST_LAST_TRANS_INFO);
    memset(t.get(), 0, sizeof *t);
    // The last of the 24 payments is the one filled, so a loop that stops early or a wrong element
    // stride shows up. Neither text has a terminator, and a writer that looked for one would run
    // into the next field.
    memcpy(t->stPayment[23].stBankPayment.rrn, "ABCDEFGHIJKLM", 13);   // fills its 13 bytes
    memcpy(t->stPayment[23].stBankPayment.authorizeCode, "1234567", 7);
    std::vector<char> buf(64 * 1024);
    Mark();
    ASSERT_TRUE(LastTransInfoToJson(nullptr, buf.data(), static_cast<int>(buf.size()), t.get()));
    const std::vector<std::string> lines = Messages("JSon");
    EXPECT_EQ("ST_LAST_TRANS_INFO TO JSON START >>>> Max=65536", lines.front());
    EXPECT_EQ("ST_LAST_TRANS_INFO TO JSON END <<<<<<", lines.back());
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, buf.data()));
    const CVovJsonNode* pays = doc.GetRoot()->FindMember("stPayment");
    ASSERT_EQ(24, pays->Count());
    const CVovJsonNode* bank = pays->GetItem(23)->FindMember("stBankPayment");
    EXPECT_STREQ("ABCDEFGHIJKLM", bank->FindMember("rrn")->GetString());
    EXPECT_STREQ("1234567", bank->FindMember("authorizeCode")->GetString()) << "bounded by its 7 bytes";
    EXPECT_STREQ("", pays->GetItem(0)->FindMember("dateOfPayment")->GetString());
    // The brace before TotalReceiptAmount closes an object, not the payment list, so the totals do
    // not follow stPayment directly. EkuNo closes the whole object.
    EXPECT_NE(nullptr, strstr(buf.data(), R"(},"TotalReceiptAmount":0,"TotalReceiptTax":0,"ZNo":0,"FNo":0,"EkuNo":0})"));
}

TEST_F(Functions, StartAndEndLines) {
    ST_TRANS_PAYMENT_PRINT p = {};
    ST_TRANS_INQUIRY q = {};
    ST_UNIQUE_ID u[1] = {};
    ST_PCI_24H_RESET_INFO r = {};
    ST_MULTIPLE_BANK_RESPONSE b[1] = {};
    ST_ALLOWED_KDV_INFO k = {};
    ST_NACE_INFO n = {};
    static char buf[8192];
    // Readers take the text that the writer just above them left in buf, so these pairs must keep
    // their order. The lines are compared as exact texts, and the PCI reader's lines carry neither
    // START nor END.
    ExpectLines({
        {[&] { return TransPaymentPrintToJson(nullptr, buf, 999, &p); }, "ST_TRANS_PAYMENT_PRINT TO JSON START >>>> Max=999", "ST_TRANS_PAYMENT_PRINT TO JSON END <<<<<<"},
        {[&] { return JsonToTransPaymentPrint(nullptr, buf, &p); }, "JSON TO ST_TRANS_PAYMENT_PRINT START >>>>", "JSON TO ST_TRANS_PAYMENT_PRINT END <<<<<<"},
        {[&] { return TransInquiryToJson(nullptr, buf, 2999, &q); }, "ST_TRANS_INQUIRY TO JSON START >>>> Max=2999", "ST_TRANS_INQUIRY TO JSON END <<<<<<"},
        {[&] { return JsonToTransInquiry(nullptr, buf, &q); }, "JSON TO ST_TRANS_INQUIRY START >>>>", "JSON TO ST_TRANS_INQUIRY END <<<<<<"},
        {[&] { return UniqueIdsToJson(nullptr, buf, 999, u, 1); }, "UniqueID TO JSON START >>>> Max=999", "UniqueID TO JSON END <<<<<<"},
        {[&] { return JsonToUniqueIds(nullptr, buf, u, 1); }, "JSON TO UniqueID START >>>>", "JSON TO UniqueID END <<<<<<"},
        {[&] { return Pci24hResetInfoToJson(nullptr, buf, 999, &r); }, "ST_PCI_24H_RESET_INFO TO JSON START >>>> Max=999", "ST_PCI_24H_RESET_INFO TO JSON END <<<<<<"},
        {[&] { return JsonToPci24hResetInfo(nullptr, buf, &r); }, "JSON TO ST_PCI_24H_RESET_INFO >>>>", "JSON TO ST_PCI_24H_RESET_INFO <<<<<<"},
        {[&] { return BankResponsesToJson(nullptr, buf, 999, b, 1); }, "MULTIPLE BANK RESPONSE TO JSON START >>>> Max=999", "MULTIPLE BANK RESPONSE TO JSON END <<<<<<"},
        {[&] { return AllowedKdvInfoToJson(nullptr, buf, 999, &k); }, "ST_ALLOWED_KDV_INFO TO JSON START >>>> Max=999", "ST_ALLOWED_KDV_INFO TO JSON END <<<<<<"},
        {[&] { return NaceInfoToJson(nullptr, buf, 999, &n); }, "ST_NACE_INFO TO JSON START >>>> Max=999", "ST_NACE_INFO TO JSON END <<<<<<"},
    });
}

TEST_F(Functions, HandlesAndDates) {
    ST_HANDLE_LIST h[2];
    memset(h, 0, sizeof h);
    // The full 64 bits must survive both ways. A double cannot hold 18446744073709551615 and would
    // round it up to 2^64.
    h[0].Handle = UINT64_MAX;
    strcpy(h[0].szMasterOkcSicilNo, "AB12345678");
    char buf[1024];
    ASSERT_TRUE(HandleListToJson(nullptr, buf, sizeof buf, h, 1));
    EXPECT_STREQ(R"([{"Handle":18446744073709551615,"ReceiptAmount":0,"szMasterOkcSicilNo":"AB12345678",)"
                 R"("szUserDefinedTranGroup":"","szUserDefinedTranSubGroup":"","Status":0}])", buf);
    // Drops the closing bracket and adds a null element, which turns the one-element text into a
    // list of two.
    const std::string two = std::string(buf).substr(0, strlen(buf) - 1) + ",null]";
    ST_HANDLE_LIST back[2];
    ASSERT_TRUE(JsonToHandleList(nullptr, two.c_str(), back, 2));
    EXPECT_EQ(UINT64_MAX, back[0].Handle);
    // A null element counts as present: its entry gets the size stamp and zeros in place of the
    // stack contents left in back.
    EXPECT_EQ(72u, back[1].size);
    EXPECT_EQ(0u, back[1].Handle);
    Mark();
    // One element is there and two are asked for. The message names the zero-based index of the
    // first missing one, here 1.
    EXPECT_FALSE(JsonToHandleList(nullptr, buf, back, 2));
    EXPECT_EQ("1 -> pstHandleList Not Found", Messages("JSon").back());

    // The last value goes into _pad; the writer leaves it out of the text.
    ST_DATE_INFO d = {2026, 3, 15, 23, 59, 58, 0x77};
    ASSERT_TRUE(DateInfoToJson(nullptr, buf, sizeof buf, &d));
    EXPECT_STREQ(R"({"year":2026,"month":3,"day":15,"hour":23,"minute":59,"second":58})", buf);
    ST_DATE_INFO read;
    // Filled with a nonzero byte so that a zero _pad proves the reader cleared the record first.
    memset(&read, 0xA5, sizeof read);
    ASSERT_TRUE(JsonToDateInfo(nullptr, buf, &read));
    EXPECT_EQ(0, read._pad) << "zeroed, no stamp";
    EXPECT_EQ(2026, read.year);
    ST_HANDLE_LIST one[1] = {};
    // The double space in the date writer's END line is part of the expected text.
    ExpectLines({
        {[&] { return HandleListToJson(nullptr, buf, 999, one, 1); }, "ST_HANDLE_LIST TO JSON START >>>> Max=999", "ST_HANDLE_LIST TO JSON END <<<<<<"},
        {[&] { return JsonToHandleList(nullptr, buf, one, 1); }, "JSON TO ST_HANDLE_LIST START >>>>", "JSON TO ST_HANDLE_LIST END <<<<<<"},
        {[&] { return DateInfoToJson(nullptr, buf, 999, &d); }, "DATE INFO TO JSON START >>>> Max=999", "DATE INFO  TO JSON END <<<<<<"},
        {[&] { return JsonToDateInfo(nullptr, buf, &d); }, "JSON TO DATE INFO START >>>>", "JSON TO DATE INFO END <<<<<<"},
    });
}
