// Banking, inquiry, online invoice data and unique ids against the simulated
// ECR: request bodies (the refunds against golden bytes), the answer
// tables, the error pairs of a failed refund, the batch's capacity and the
// list's paging.
#include <string>

#include "functions_support.h"

namespace fntest {
namespace {

// The fixture adds nothing of its own; the link handle hInt, the simulated ECR in model and the
// helpers come from FnLink. The usual path is to script an answer or a fault on model, call one
// FP3 function, then compare the return code, the caller's structure and the rows that were sent.
// Answers are scripted by function number, the value that goes out in DFED13, so a test must make
// the call that sends the number it scripted. Structures are often reused between calls on
// purpose, to show which fields a call clears and which it leaves.
class Banking : public FnLink {};

// Spaces go first, so the grouping in the golden strings is free: "DFED67 02 B503" becomes DF ED
// 67 02 B5 03. A leftover single digit at the end is dropped, and a pair that does not start with
// a hex digit makes std::stoi throw.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes Tlv(uint32_t tag, const Bytes& v) { return SimFunctions::Tlv(tag, v); }
Bytes Str(uint32_t tag, const std::string& s) { return Tlv(tag, Text(s)); }
// Keeps the order of the parts, which matters where a tag occurs twice and its position decides
// the field it fills.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) simecr::Append(out, p);
    return out;
}

// The golden bodies are worked out from these values, so a change here means changing them too.
// Numbers mostly go out low byte first: 949 is 0x03B5 and is sent as B5 03, 1500 is 0x05DC and is
// sent as DC 05 00 00. The refund calls write to typeOfPayment, so the tests refill the structure
// before each call.
void FillRefund(ST_PAYMENT_REQUEST& r) {
    memset(&r, 0, sizeof r);
    r.typeOfPayment = 28;
    r.payAmountCurrencyCode = 949;
    r.bankBkmId = 62;
    // Sent twice by a banking refund: unchanged as 07 00 00 00 in DFED71, and mapped to 09 in
    // DFED8C.
    r.subtypeOfPayment = 7;
    r.numberOfinstallments = 3;
    r.payAmount = 1500;
    memcpy(r.terminalId, "T1234567", 8);
    memcpy(r.OrgTransData.referenceCodeOfTransaction, "REF0000000000001", 16);
    memcpy(r.OrgTransData.rrn, "RRN000000001", 12);
    memcpy(r.OrgTransData.MerchantId, "M12345678901234", 15);
    memcpy(r.OrgTransData.TransactionDate, "\x25\x12\x31\x12\x00", 5);
    memcpy(r.OrgTransData.AuthorizationCode, "123456", 6);
    r.OrgTransData.TransactionType = 1;
    r.OrgTransData.TransactionAmount = 2000;
    r.OrgTransData.NumberOfinstallments = 2;
    r.batchNo = 7;
    r.stanNo = 8;
    r.flags = 0x10;
    // Goes out high byte first, as 00 00 01 02 in DFED8A, unlike the amounts and counters around
    // it.
    r.transactionFlag = 0x102;
    r.rawDataLen = 2;
    r.rawData[0] = 0xAA;
    r.rawData[1] = 0xBB;
    // Only the VAS refund sends the loyalty fields: 101 is 0x65, hence 65 00 in DFEED2, and "C1"
    // is 43 31 in DFEED4.
    r.LoyaltyServiceId = 101;
    strcpy(r.LoyaltyCustomerId, "C1");
}

// The rows both refunds send, between the payment type and the kind's own.
const char kCommonRows[] =
    "DFED67 02 B503  DFED65 02 3E00  DFED71 04 07000000  DFED79 02 0300  DFED62 04 DC050000 "
    "DFED6B 08 5431323334353637  DFED90 10 52454630303030303030303030303031 "
    "DFED93 0C 52524E303030303030303031  DFED96 0F 4D3132333435363738393031323334 "
    "DFED97 05 2512311200  DFED6A 06 313233343536  DFED91 01 01  DFED94 04 D0070000 "
    "DFED95 04 00000000  DFED98 02 0200  DFED73 04 07000000  DFED74 04 08000000 "
    "DFED92 04 00000000  DFEDE6 04 10000000 ";

// Comparing whole bodies also pins the order of the rows and fails on an extra one.
TEST_P(Banking, RefundBodiesAreTheGoldenBytes) {
    ST_PAYMENT_REQUEST r;
    FillRefund(r);
    ASSERT_EQ(FP3_FunctionBankingRefund(hInt, &r, 400), 0u);
    EXPECT_EQ(model.LastCall().body,
              Hex(std::string("DFED13 04 1C000000  DFED63 08 0000200000000000 ") + kCommonRows +
                  "DFED8A 04 00000102  DFED8B 01 05  DFED8C 01 09  DFED83 02 AABB"));
    // typeOfPayment is input and output: 28 selects function 28 (0x1C), and the call then stores
    // the payment type it sent in DFED63, where 00 00 20 read low byte first is 0x200000.
    EXPECT_EQ(r.typeOfPayment, 0x200000u);

    FillRefund(r);
    r.typeOfPayment = 1;
    ASSERT_EQ(FP3_FunctionBankingRefund(hInt, &r, 400), 0u);
    // Type 1 selects function 17 instead of 28, and the payment type becomes 0x400000.
    EXPECT_EQ(ValueOf(Sent(), 0xDFED13), (Bytes{17, 0, 0, 0}));
    EXPECT_EQ(ValueOf(Sent(), 0xDFED63), Hex("0000400000000000"));
    EXPECT_EQ(r.typeOfPayment, 0x400000u);

    FillRefund(r);
    r.typeOfPayment = 1;
    r.PaymentProvisionId[0] = '\0';
    ASSERT_EQ(FP3_FunctionVasPaymentRefund(hInt, &r, 400), 0u);
    EXPECT_EQ(model.LastCall().body,
              Hex(std::string("DFED13 04 24000000  DFED63 08 0100000000000000 ") + kCommonRows +
                  "DFEED2 02 6500  DFEED4 02 4331  DFED84 00  DFED83 02 AABB"));
    EXPECT_EQ(r.typeOfPayment, 1u);
}

TEST_P(Banking, RefundRowsThatDepend) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*fill)(ST_PAYMENT_REQUEST&);
        bool vas;
        uint32_t tag;
        Bytes value;   // {0xEE, 0xEE, 0xEE}: not sent
    };
    const Case cases[] = {
        {"subtype 3 maps to 0", [](ST_PAYMENT_REQUEST& r) { r.subtypeOfPayment = 3; }, false, 0xDFED8C, {0}},
        {"raw data of 600 sends 512", [](ST_PAYMENT_REQUEST& r) { r.rawDataLen = 600; }, false, 0xDFED83,
         [] {
             // FillRefund zeroes the structure and sets two raw bytes, so the other 510 are
             // expected as zeros.
             Bytes b(512, 0);
             b[0] = 0xAA;
             b[1] = 0xBB;
             return b;
         }()},
        {"no raw data, no TLV", [](ST_PAYMENT_REQUEST& r) { r.rawDataLen = 0; }, false, 0xDFED83, {0xEE, 0xEE, 0xEE}},
        {"VAS without a loyalty service", [](ST_PAYMENT_REQUEST& r) { r.LoyaltyServiceId = 0; }, true, 0xDFEED4,
         {0xEE, 0xEE, 0xEE}},
        {"a 32-character customer id ends at its field",
         [](ST_PAYMENT_REQUEST& r) {
             // Both fills leave out a terminator. The expected value is exactly 32 times C, so a
             // read that ran on past the id would show up as a longer value.
             memset(r.LoyaltyCustomerId, 'C', 32);
             memset(r.PaymentProvisionId, 'P', 24);
         },
         true, 0xDFEED4, Bytes(32, 'C')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ST_PAYMENT_REQUEST r;
        FillRefund(r);
        c.fill(r);
        ASSERT_EQ(c.vas ? FP3_FunctionVasPaymentRefund(hInt, &r, 400) : FP3_FunctionBankingRefund(hInt, &r, 400), 0u);
        EXPECT_EQ(ValueOf(Sent(), c.tag), c.value);
    }
}

// One response structure serves all three calls, so whatever a later answer leaves alone is still
// there from an earlier one.
TEST_P(Banking, RefundAnswerAndErrorPairs) {
    ST_PAYMENT_REQUEST r;
    FillRefund(r);
    Exact<ST_PAYMENT_RESPONSE> resp;
    resp->size = 0;
    ASSERT_EQ(FP3_FunctionBankingRefundExt(hInt, &r, resp.get(), 400), 0u);
    EXPECT_STREQ(resp->stPayment.stBankPayment.bankName, "BANKA BIR");
    EXPECT_EQ(resp->stPayment.stBankPayment.bankBkmId, 62u);

    // Without DFED76 the caller's bank name stays.
    model.SetAnswer(17, Str(0xDFED6A, "654321"));
    FillRefund(r);
    // Type 1 sends function 17, the number the answer was scripted for; the 28 from FillRefund
    // would miss it.
    r.typeOfPayment = 1;
    ASSERT_EQ(FP3_FunctionBankingRefundExt(hInt, &r, resp.get(), 400), 0u);
    EXPECT_STREQ(resp->stPayment.stBankPayment.bankName, "BANKA BIR");
    EXPECT_STREQ(resp->stPayment.stBankPayment.authorizeCode, "654321");

    // A refused refund: the bank's codes and texts, nothing else.
    model.SetAnswer(17, Cat({Str(0xDFED77, "E01"), Str(0xDFED78, "RED"), Str(0xDFED77, "A02"),
                             Str(0xDFED78, "UYGULAMA RED"), Str(0xDFED76, "BASKA BANKA")}));
    model.SetFault(FunctionFault::ErrorCode, 2150);
    FillRefund(r);
    r.typeOfPayment = 1;
    EXPECT_EQ(FP3_FunctionBankingRefundExt(hInt, &r, resp.get(), 400), 2150u);
    // A reference into resp. The pairs are told apart by order alone: the first DFED77 and DFED78
    // fill ErrorCode and ErrorMsg, the second fill AppErrorCode and AppErrorMsg. The DFED76 in the
    // same answer is ignored, so the bank name stays.
    const ST_PAYMENT_ERR_MESSAGE& e = resp->stPayment.stBankPayment.stPaymentErrMessage;
    EXPECT_STREQ(e.ErrorCode, "E01");
    EXPECT_STREQ(e.ErrorMsg, "RED");
    EXPECT_STREQ(e.AppErrorCode, "A02");
    EXPECT_STREQ(e.AppErrorMsg, "UYGULAMA RED");
    EXPECT_STREQ(resp->stPayment.stBankPayment.bankName, "BANKA BIR");
}

// The request's own bytes stay in the buffer behind a short error answer:
// the pairs are looked for only within the answer, wherever its end falls
// in the request (the filler moves it over the request's raw data).
TEST_P(Banking, ErrorPairsNeverComeFromTheRequestTail) {
    model.SetFault(FunctionFault::ErrorCode, 2150);
    const Bytes stale = Cat({Str(0xDFED77, "OLD"), Str(0xDFED78, "STALE"), Str(0xDFED77, "OLD"),
                             Str(0xDFED78, "STALE")});
    // One stale pair takes 16 bytes: 3 for the tag, 1 for the length and 3 of text, then 3, 1 and
    // 5. Fillers of 0 to 15 therefore put the answer's end at each possible offset within a pair.
    for (size_t filler = 0; filler < 16; ++filler) {
        SCOPED_TRACE(filler);
        model.SetAnswer(17, Tlv(0xDFEF99, Bytes(filler, 0)));
        ST_PAYMENT_REQUEST r;
        FillRefund(r);
        r.typeOfPayment = 1;
        // Raw data that parses as pairs from any of its first bytes on.
        Bytes raw;
        // Six copies of 32 bytes make 192, which stays below the 512-byte limit on raw data.
        for (int k = 0; k < 6; ++k) simecr::Append(raw, stale);
        memcpy(r.rawData, raw.data(), raw.size() < 512 ? raw.size() : 512);
        r.rawDataLen = static_cast<uint16_t>(raw.size() < 512 ? raw.size() : 512);
        // A new structure each round, so text from one round cannot be mistaken for a result of
        // the next.
        Exact<ST_PAYMENT_RESPONSE> resp;
        EXPECT_EQ(FP3_FunctionBankingRefundExt(hInt, &r, resp.get(), 400), 2150u);
        EXPECT_STREQ(resp->stPayment.stBankPayment.stPaymentErrMessage.ErrorCode, "");
        EXPECT_STREQ(resp->stPayment.stBankPayment.stPaymentErrMessage.ErrorMsg, "");
    }
}

TEST_P(Banking, CardRead) {
    Exact<ST_CARD_INFO> c;
    ASSERT_EQ(FP3_FunctionReadCard(hInt, 7, c.get(), 450), 0u);
    std::vector<TlvItem> sent = Sent();
    EXPECT_EQ(Tags(sent), (std::vector<uint32_t>{0xDFED13, 0xDFEE30, 0xDFEE20}));
    EXPECT_EQ(sent[1].value, Le(7, 4));
    // The timeout is passed on to the ECR as a row of its own.
    EXPECT_EQ(sent[2].value, Le(450, 4));
    EXPECT_STREQ(c->pan, "4355084355084358");
    EXPECT_EQ(c->inputType, 2u);
    EXPECT_EQ(memcmp(c->type, "VIS", 3), 0);

    // The 20-digit number is cut to 19. Both rows are stored even though the call returns 0x823,
    // and the marks in type and inputType survive because the answer has no rows for them.
    model.SetAnswer(13, Cat({Str(0xDFED66, "12345678901234567890"), Str(0xDFEE32, "X")}));
    Exact<ST_CARD_INFO> d;
    d->type[0] = 'k';
    d->inputType = 9;
    EXPECT_EQ(FP3_FunctionReadCard(hInt, 7, d.get(), 450), 0x823u);
    EXPECT_STREQ(d->pan, "1234567890123456789");
    EXPECT_STREQ(d->holderName, "X");
    EXPECT_EQ(d->type[0], 'k');
    EXPECT_EQ(d->inputType, 9u);
}

TEST_P(Banking, PaymentCheck) {
    const char id[] = "UNIQUE0000000001";
    // A null response is allowed; the request still goes out with the id.
    EXPECT_EQ(FP3_FunctionPaymentCheck(hInt, id, nullptr, 400), 0u);
    EXPECT_EQ(ValueOf(Sent(), 0xDFEFE0), Text(id));
    Exact<ST_PAYMENT_RESPONSE> resp;
    // The mark must be gone afterwards: this call clears the response before filling it, where
    // ReadCard keeps the old values.
    resp->stPayment.paymentName[0] = 'x';
    ASSERT_EQ(FP3_FunctionPaymentCheck(hInt, id, resp.get(), 400), 0u);
    EXPECT_EQ(resp->size, 0u);
    EXPECT_EQ(resp->stPayment.paymentName[0], '\0');
    EXPECT_EQ(resp->stPayment.stBankPayment.bankBkmId, 62u);
    EXPECT_EQ(resp->stPayment.payAmount, 1500u);
    EXPECT_STREQ(resp->stPayment.stBankPayment.stCard.holderName, "AD SOYAD");
    model.SetAnswer(37, Tlv(0xDFED85, {0x34, 0x12}));
    ASSERT_EQ(FP3_FunctionPaymentCheck(hInt, id, resp.get(), 400), 0u);
    EXPECT_EQ(resp->stPayment.stBankPayment.bankBkmId, 0x1234u);
}

TEST_P(Banking, Batch) {
    uint16_t count = 99;
    Exact<ST_MULTIPLE_BANK_RESPONSE[1024]> rows;
    ASSERT_EQ(FP3_FunctionBankingBatch(hInt, 62, &count, *rows.get(), 400), 0u);
    // Here bank 62 is sent as decimal digits, 00 62, while the refund sends it in binary as 3E 00.
    EXPECT_EQ(ValueOf(Sent(), 0xDFED65), (Bytes{0x00, 0x62}));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ((*rows.get())[1].bkmId, 61u);
    EXPECT_EQ((*rows.get())[1].rescode, 1u);

    // A count of zero is a success that leaves the rows untouched, so only the count tells the
    // caller which rows are valid.
    model.SetAnswer(15, Tlv(0xDFEE79, {0, 0}));
    (*rows.get())[0].bkmId = 5;
    ASSERT_EQ(FP3_FunctionBankingBatch(hInt, 62, &count, *rows.get(), 400), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ((*rows.get())[0].bkmId, 5u);

    // With no DFEE79 the answer has no count: the call returns 0x823 and the caller's old count
    // stays.
    model.SetAnswer(15, Tlv(0xDFED65, {0, 0x62}));
    count = 7;
    EXPECT_EQ(FP3_FunctionBankingBatch(hInt, 62, &count, *rows.get(), 400), 0x823u);
    EXPECT_EQ(count, 7u);
}

// 1500 banks: 1024 rows written, the count keeps 1500.
TEST_P(Banking, BatchBeyondTheArray) {
    model.SetFault(FunctionFault::ManyBanks);
    uint16_t count = 0;
    Exact<ST_MULTIPLE_BANK_RESPONSE[1024]> rows;
    ASSERT_EQ(FP3_FunctionBankingBatch(hInt, 62, &count, *rows.get(), 2000), 0u);
    // The count can exceed the array, so a loop over the rows has to stop at 1024.
    EXPECT_EQ(count, 1500u);
    EXPECT_EQ((*rows.get())[1023].rescode, 1023u);
}

TEST_P(Banking, Inquiry) {
    Exact<ST_TRANS_INQUIRY> q;
    q->BankBkmId = 62;
    strcpy(q->szTerminalId, "T1234567");
    q->Batch = 7;
    q->Stan = 8;
    ASSERT_EQ(FP3_FunctionTransactionInquiry(hInt, q.get(), 400), 0u);
    std::vector<TlvItem> sent = Sent();
    EXPECT_EQ(Tags(sent), (std::vector<uint32_t>{0xDFED13, 0xDFED6B, 0xDFED73, 0xDFED74, 0xDFED65}));
    // The terminal id goes out with its closing zero, nine bytes, where the refund sends eight.
    EXPECT_EQ(sent[1].value, Text(std::string("T1234567") + '\0'));
    EXPECT_EQ(q->size, 0u);
    EXPECT_EQ(q->MessageResponseCode, 0x0A0Bu);
    EXPECT_STREQ(q->szResponseCode, "00");
    EXPECT_STREQ(q->szBankHostResponseCode, "0000");
    EXPECT_EQ(q->BankSpecificErrorCode, 7u);
    EXPECT_EQ(q->ECROptions2, 0x01020304u);
    EXPECT_EQ(q->AuthorisedBank, 300u);
    EXPECT_STREQ(q->szTransactionDateTime, "250131140509");
    EXPECT_EQ(q->AuthorisedAmount, 12345u);
    EXPECT_EQ(q->TransactionInformationFlags, 0x8001u);
    EXPECT_STREQ(q->szPOSApplicationInternalVersion, "POS 2.0");
    EXPECT_STREQ(q->szTerminalId, "");   // not repeated by the answer

    model.SetAnswer(30, Cat({Tlv(0xDFED76, {0x05}), Tlv(0xDFED0E, {1, 0}), Str(0xDFED0E, "05"),
                             Tlv(0xDFED62, {0x99, 0x99, 0x99, 0x99, 0x99, 0x99})}));
    ASSERT_EQ(FP3_FunctionTransactionInquiry(hInt, q.get(), 400), 0u);
    // A single byte is taken as the high one: 05 becomes 0x0500, which is 1280.
    EXPECT_EQ(q->AuthorisedBank, 1280u);
    EXPECT_STREQ(q->szBankHostResponseCode, "");
    EXPECT_EQ(q->BankSpecificErrorCode, 0u);
    // Six bytes of decimal digits give 999999999999, which does not fit in 32 bits; the field
    // keeps the low part, 3567587327.
    EXPECT_EQ(q->AuthorisedAmount, static_cast<uint32_t>(999999999999ull));

    model.SetFault(FunctionFault::WrongFamily);
    // A successful inquiry rewrites the structure, but a refused answer leaves the request values
    // in place.
    q->Stan = 42;
    EXPECT_EQ(FP3_FunctionTransactionInquiry(hInt, q.get(), 400), 0x824u);
    EXPECT_EQ(q->Stan, 42u);
}

TEST_P(Banking, OnlineInvoiceInfo) {
    Exact<ST_ONLINE_INVOICE_INFO> info;
    strcpy(info->Mail, "KEEP");
    const uint8_t vkn[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
    ASSERT_EQ(FP3_GetOnlineInvoiceInfo(hInt, vkn, 10, info.get(), 400), 0u);
    EXPECT_EQ(ValueOf(Sent(), 0xDFEEA1), Bytes(vkn, vkn + 10));
    EXPECT_STREQ(info->CustomerName, "MUSTERI A.S.");
    // Still there after a success, so the structure is filled over the caller's values and not
    // cleared first.
    EXPECT_STREQ(info->Mail, "KEEP");
    EXPECT_EQ(info->rawDataLen, 100u);
    EXPECT_EQ(info->Type, 0x0201u);
}

TEST_P(Banking, UniqueIds) {
    uint16_t total = 0, count = 0;
    Exact<ST_UNIQUE_ID[5]> ids;
    ASSERT_EQ(FP3_FunctionGetUniqueIdList(hInt, *ids.get(), 5, 0, &total, &count, 400), 0u);
    EXPECT_EQ(total, 12u);
    // The count is what the ECR returned, not what was stored: eight ids came back and the array
    // took five. From offset 10 the count is 2, the rest of the 12.
    EXPECT_EQ(count, 8u);
    EXPECT_EQ((*ids.get())[4].uniqueId[23], 5u);
    ASSERT_EQ(FP3_FunctionGetUniqueIdList(hInt, *ids.get(), 5, 10, &total, &count, 400), 0u);
    EXPECT_EQ(ValueOf(Sent(), 0xDFEDE5), (Bytes{10, 0}));
    EXPECT_EQ(count, 2u);

    // The first DFEDE5 is the total, 9, and the second the count, 3, but only two ids follow.
    // Those two are stored before the call returns 0x823, and the third row keeps the zeros set
    // below.
    model.SetAnswer(18, Cat({Tlv(0xDFEDE5, {9, 0}), Tlv(0xDFEDE5, {3, 0}), Tlv(0xDFEDE4, Bytes(24, 1)),
                             Tlv(0xDFEDE4, Bytes(24, 2))}));
    memset(ids.get(), 0, sizeof(ST_UNIQUE_ID[5]));
    EXPECT_EQ(FP3_FunctionGetUniqueIdList(hInt, *ids.get(), 5, 0, &total, &count, 400), 0x823u);
    EXPECT_EQ((*ids.get())[1].uniqueId[0], 2u);
    EXPECT_EQ((*ids.get())[2].uniqueId[0], 0u);

    // The same answer succeeds with a capacity of 0, a way to ask for the two numbers alone.
    ASSERT_EQ(FP3_FunctionGetUniqueIdList(hInt, *ids.get(), 0, 0, &total, &count, 400), 0u);
    EXPECT_EQ(total, 9u);
    EXPECT_EQ(count, 3u);

    uint8_t id[24];
    // The fill shows that a 16-byte id is padded with zeros to 24 and leaves none of the caller's
    // bytes behind.
    memset(id, 0x77, sizeof id);
    model.SetAnswer(32, Tlv(0xDFEDE4, Bytes(16, 0x31)));
    ASSERT_EQ(FP3_FunctionCreateUniqueId(hInt, id, 400), 0u);
    EXPECT_EQ(Bytes(id, id + 24), Cat({Bytes(16, 0x31), Bytes(8, 0)}));
    EXPECT_EQ(Tags(Sent()), (std::vector<uint32_t>{0xDFED13}));
}

// With the check on, a size that does not match is refused before anything is sent, hence the call
// count of zero at the end. EXPECT is used throughout so that a failure still reaches the line
// that turns the check off.
TEST_P(Banking, OlderStampsRefused) {
    SetCheck(true);
    Exact<ST_CARD_INFO> card;
    card->size = 56;
    EXPECT_EQ(FP3_FunctionReadCard(hInt, 1, card.get(), 400), 0xF02Au);
    Exact<ST_TRANS_INQUIRY> q;
    q->size = 252;
    EXPECT_EQ(FP3_FunctionTransactionInquiry(hInt, q.get(), 400), 0xF02Au);
    Exact<ST_ONLINE_INVOICE_INFO> info;
    info->size = 580;
    EXPECT_EQ(FP3_GetOnlineInvoiceInfo(hInt, reinterpret_cast<const uint8_t*>("1"), 1, info.get(), 400), 0xF02Au);
    Exact<ST_PAYMENT_RESPONSE> resp;
    resp->size = 1464;
    EXPECT_EQ(FP3_FunctionPaymentCheck(hInt, "UNIQUE0000000001", resp.get(), 400), 0xF02Au);
    EXPECT_EQ(model.CallCount(), 0u);
    SetCheck(false);
}

// Each test runs once over each of the two lines.
INSTANTIATE_TEST_SUITE_P(Lines, Banking, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace fntest
