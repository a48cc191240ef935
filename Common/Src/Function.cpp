// ECR function commands: the short functions, the report request, banking,
// inquiry and unique ids, the payment ticket and the data items, as rows
// over the command frame (Function.h says what a row is).
#include <cstddef>
#include <cstring>

#include "FiscalFrame.h"
#include "Function.h"
#include "Functions.h"
#include "GetEcr.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepFuntions.h"
#include "ZepLinkFunctions.h"
#include "ZepLinkNames.h"

// Travels in the export definitions and request rows made here, and in the exit trace that the
// drawer-state command writes itself.
static const char kSourceFile[] = "Common/Src/Function";

using namespace fiscal;

namespace function {

// Presents one record as slot 0, so a table read through here must name slot 0 in its rows, with
// offsets counted from the start of that record. Tables that spread values over several caller
// variables, such as kHeaderOutputs, pass their own slots to ReadFields instead.
uint32_t ReadInto(const AnswerField* fields, uint8_t count, void* record, uint16_t room, const uint8_t* list,
                  uint16_t len) {
    const AnswerSlot slot[] = {{record, room}};
    return ReadFields(fields, count, slot, list, len);
}

// Gives the first value under the tag, because a new cursor starts at the head of the list on each
// call. Walking repeated tags needs one cursor kept across the calls, as DecodeUniqueIds and
// DecodeBanks do. Read *out only after a true result.
bool FindValue(uint32_t tag, const uint8_t* list, uint16_t len, Found* out) {
    ZepTlvCursor cursor(tag, list, len);
    return cursor.Next(&out->value, &out->length);
}

namespace {

// Packs one end of a report range into six BCD bytes: year, month, day, hour, minute, second. The
// century is dropped, so 15 March 2024 at 09:05:30 becomes 24 03 15 09 05 30. The caller decides
// whether the end is present at all; here even zeros would be written.
void WriteDateTime(GroupWriter& w, uint32_t tag, const ST_FUNCTION_RANGE_END& e) {
    const uint32_t parts[6] = {static_cast<uint32_t>(e.date.year % 100u), e.date.month, e.date.day,
                               e.time.hour, e.time.minute, e.time.second};
    uint8_t v[6];
    for (int i = 0; i < 6; ++i) IntToBcd(parts[i], v + i, 1);
    w.Raw(tag, v, sizeof v);
}

}  // namespace

// Writes the function number first and then just the limits that are set. Zero means "not given"
// for the numbers, an empty first character for the password and day 0 for a date, so a caller
// clears the parameters and fills in what the report needs.
void WriteReportRequest(GroupWriter& w, uint32_t number, const ST_FUNCTION_PARAMETERS& p) {
    w.U32(VOD_EXT_DEVICE_TAG_FONK_FLAGS, number);
    // A password of the field's full width has no terminator: never past it.
    if (p.Password.supervisor[0])
        w.Field(VOD_EXT_DEVICE_SUPERVISOR_PASSWORD, p.Password.supervisor, sizeof p.Password.supervisor,
                sizeof p.Password.supervisor);
    // One list for both ends of the range, written in this order. Z and receipt numbers of the
    // start and of the finish have different tags, so a start without a finish can be told from
    // the reverse.
    const struct {
        uint32_t tag;
        uint32_t value;
    } numbers[] = {
        {VOD_EXT_DEVICE_TAG_EKU_NO, p.EKUNo},       {VOD_EXT_DEVICE_TAG_Z_NO, p.start.ZNo},
        {VOD_EXT_DEVICE_TAG_FIS_NO, p.start.FNo},   {VOD_EXT_DEVICE_TAG_Z_NO_BITIS, p.finish.ZNo},
        {VOD_EXT_DEVICE_TAG_FIS_NO_BITIS, p.finish.FNo},
    };
    // A number 0 is left out entirely and not sent as zero; a request for Z 12 to 15 therefore
    // carries two Z tags and no receipt tags.
    for (const auto& n : numbers)
        if (n.value != 0) w.Bcd(n.tag, n.value, 3);
    // The day alone marks a date as given. With day 0 the whole end is skipped, also when its hour
    // or minute is filled in; with a day set, the time goes along even if it is 00:00:00.
    if (p.start.date.day) WriteDateTime(w, VOD_EXT_DEVICE_TAG_RAPOR_BASLANGIC_TARIHI, p.start);
    if (p.finish.date.day) WriteDateTime(w, VOD_EXT_DEVICE_TAG_RAPOR_BITIS_TARIHI, p.finish);
}

}  // namespace function

using namespace function;

namespace {

// Tags the tag-name table has no names for.
constexpr uint32_t kTagOrgInstallments = 0xDFED98;
constexpr uint32_t kTagInvoiceRawData = 0xDFEEAC;
constexpr uint32_t kTagEcrOptions = 0xDFEF11;
constexpr uint32_t kTagPosVersions = 0xDFEF12;

// Serves both directions: the refund's raw data is cut to it when written, the invoice's raw data
// and its reported length when read.
constexpr uint16_t kRawDataMax = 512;
constexpr uint16_t kBankCapacity = ZEPLINK_MAX_BANK_RESPONSES;
// Ceiling for reading the last transaction's container: DecodeLastTrans looks at no more than this
// many bytes of it, whatever length the TLV states.
constexpr uint16_t kContainerArea = 14656;
// The same kind of ceiling for one payment group or the reversal group of the last transaction.
constexpr uint16_t kPaymentGroupArea = 1024;

ExportDef Export(const char* name) { return FunctionExport(name, kSourceFile); }
RequestDef Row(const char* sub) { return FunctionRow(sub, kSourceFile); }

// Exit for a required pointer that is null, taken before any request is built. It suits exports
// without a transaction handle, hence the nullptr; FP3_PrintPaymentTicket has a handle to show and
// calls RefuseExport itself. Pass as shown the same time-out the normal path would trace.
uint32_t Refuse(const char* name, uint32_t hInt, int32_t shown) {
    return RefuseExport(Export(name), hInt, shown, nullptr, DLL_RETCODE_POS_DATA_ERR);
}

// ---- Short functions ----------------------------------------------------------------

// The functions whose answer carries nothing but the result.
struct ShortFunction {
    const char* name;
    const char* sub;
    // Selects the function at the ECR: RunShort sends it under VOD_EXT_DEVICE_TAG_FONK_FLAGS ahead
    // of the function's own arguments.
    uint32_t number;
};

const ShortFunction kLogin = {"FP3_FunctionCashierLogin", "FP3_FunctionCashierLogin_Sub", 8};
const ShortFunction kLogout = {"FP3_FunctionCashierLogout", "FP3_FunctionCashierLogout_Sub", 9};
const ShortFunction kAddCashier = {"FP3_FunctionAddCashier", "FP3_FunctionAddCashier_Sub", 29};
const ShortFunction kDrawer = {"FP3_FunctionOpenDrawer", "FP3_FunctionOpenDrawer_Sub", 12};
const ShortFunction kNtp = {"FP3_FunctionNTP_Check", "FP3_FunctionNTP_Check_Sub", 39};
const ShortFunction kEject = {"FP3_FunctionPaperEject", "FP3_FunctionPaperEject_Sub", 40};
const ShortFunction kEcrParameter = {"FP3_FunctionEcrParameter", "FP3_FunctionEcrParameter_Sub", 1};
const ShortFunction kBankParameter = {"FP3_FunctionBankingParameter", "FP3_FunctionBankingParameter_Sub", 16};

// timeout < 0: the fixed 10000 ms, shown as 0.
template <typename Args>
uint32_t RunShort(const ShortFunction& f, uint32_t hInt, int64_t timeout, const Args& args) {
    // The parameter is 64 bits wide so that -1 cannot collide with a caller's value: 0xFFFFFFFF
    // from an export arrives as 4294967295, not as -1, and goes through SaturateTimeout. A
    // caller's 0 is likewise kept and does not select the fixed wait.
    const int32_t wait = timeout < 0 ? kShortTimeout : SaturateTimeout(static_cast<uint32_t>(timeout));
    // The traced value is the caller's 32 bits reinterpreted, not the saturated wait, so
    // 4294967295 is shown as -1.
    const int32_t shown = timeout < 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(timeout));
    const RequestDef req = Row(f.sub);
    // No record is listed for these functions, so the third argument of the callback is left
    // unnamed. The arguments are appended inside the body writer, after the number.
    return RunExportWith(Export(f.name), hInt, shown, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        return Call(itf, buf, req, wait, [&](GroupWriter& w) {
            w.U32(VOD_EXT_DEVICE_TAG_FONK_FLAGS, f.number);
            args(w);
        });
    });
}

// For functions that need no arguments: the body then holds the function number alone.
uint32_t RunShort(const ShortFunction& f, uint32_t hInt, int64_t timeout) {
    return RunShort(f, hInt, timeout, [](GroupWriter&) {});
}

// ---- Ticket header change -------------------------------------------------------------

struct HeaderText {
    // Several rows may share one tag; offset and size say which text of ST_TICKET_HEADER a row
    // stands for.
    uint32_t tag;
    size_t offset;
    size_t size;
};

// Takes the field's size from a null pointer, which is fine because sizeof does not evaluate its
// operand. Size and offset thus follow the struct when a field changes.
#define HEADER_TEXT(tag, field) {tag, offsetof(ST_TICKET_HEADER, field), sizeof(((ST_TICKET_HEADER*)nullptr)->field)}

// The two names share one tag and the three address lines another, so nothing but their position
// in the message tells them apart. Keep these rows in the order of the header's lines.
const HeaderText kHeaderTexts[] = {
    HEADER_TEXT(VOD_EXT_DEVICE_HEADER_MERCHANT_NAME, szMerchName1),
    HEADER_TEXT(VOD_EXT_DEVICE_HEADER_MERCHANT_NAME, szMerchName2),
    HEADER_TEXT(VOD_EXT_DEVICE_HEADER_MERCHANT_ADDRESS, szMerchAddr1),
    HEADER_TEXT(VOD_EXT_DEVICE_HEADER_MERCHANT_ADDRESS, szMerchAddr2),
    HEADER_TEXT(VOD_EXT_DEVICE_HEADER_MERCHANT_ADDRESS, szMerchAddr3),
    HEADER_TEXT(VOD_EXT_DEVICE_HEADER_MERSIS_NO, MersisNo),
    HEADER_TEXT(VOD_EXT_DEVICE_HEADER_VAT_NUMBER, VATNumber),
    HEADER_TEXT(VOD_EXT_DEVICE_HEADER_VAT_OFFICE, VATOffice),
    HEADER_TEXT(VOD_EXT_DEVICE_HEADER_WEB_ADDRESS, WebAddress),
    HEADER_TEXT(VOD_EXT_DEVICE_HEADER_TICARI_SICIL_NO, TicariSicilNo),
};

// Slot 0 is the caller's total and slot 1 the caller's index, two separate 2-byte variables. The
// slots array in FP3_FunctionChangeTicketHeader must keep that order.
const AnswerField kHeaderOutputs[] = {
    {VOD_EXT_DEVICE_HEADER_HEADER_TOTAL, 0, AnswerForm::Raw, 0, false, 0, 0, 2},
    {VOD_EXT_DEVICE_HEADER_INDEX, 1, AnswerForm::Raw, 0, false, 0, 0, 2},
};

// The request of a row built, sent and received, before any check: the
// commands that read their answer ahead of the check (or after an ECR
// error) take these steps themselves.
struct Exchanged {
    // Result of building or sending. It says nothing about the function check, which callers still
    // run on the reply when this is 0.
    uint32_t rc = 0;
    uint32_t replyType = 0;
    // Holds the request's length after the build and the reply's length only once the send has
    // succeeded. After a failed send it is still the request's length, so code that looks into the
    // buffer then must use answerLen.
    uint16_t len = 0;
    int32_t answerLen = -1;   // the body's length, also after an ECR error
};

// Builds the request in buf and receives the answer into the same buf, so the request bytes are
// gone once an answer has arrived. Callers pick the order of decoding and checking from there;
// commands that need no special order use Call instead.
template <typename Body>
Exchanged BuildAndSend(CVovInterface* itf, uint8_t* buf, const RequestDef& def, int32_t timeout, const Body& body) {
    Request r;
    r.def = &def;
    // The builder field takes a plain function with an untyped argument, so this lambda captures
    // nothing and gets the caller's body writer back through args. The writer is held by reference
    // and has to live until BuildRequest returns, which it does as a parameter of this function.
    r.build = [](uint8_t* out, int32_t max, const void* self) {
        GroupWriter w = ecrdata::BodyWriter(out, max);
        (*static_cast<const Body*>(self))(w);
        return ecrdata::BodyLength(w, max);
    };
    // Must point to an object of exactly the type Body, since the lambda above casts it back
    // without any check.
    r.args = &body;
    Exchanged e;
    e.rc = BuildRequest(itf, r, 0, buf, kWorkBufferSize, &e.len);
    if (e.rc != 0) return e;
    // In and out parameter of the send: the request's length going in, the reply's length coming
    // back. It is separate from e.len because the widths differ and because a failure must leave
    // e.len alone.
    int32_t n = e.len;
    e.rc = static_cast<uint32_t>(SendToOkc(itf, def.messageType, buf, &n, &e.replyType, timeout, &e.answerLen));
    if (e.rc == 0) e.len = static_cast<uint16_t>(n);
    return e;
}

// ---- Banking ------------------------------------------------------------------------------

constexpr uint16_t kResp = Off(offsetof(ST_PAYMENT_RESPONSE, stPayment));
// Offsets are summed level by level from the start of ST_PAYMENT_RESPONSE: payment, then bank
// payment, then card. One flat field table can so fill values three structures deep with the
// response as its single slot.
constexpr uint16_t kBank = kResp + Off(offsetof(ST_PAYMENT, stBankPayment));
constexpr uint16_t kCard = kBank + Off(offsetof(ST_BANK_PAYMENT, stCard));

// The offset given is already counted from the response's start, and the slot is fixed at 0, as
// ReadInto expects.
#define PAY(tag, off, max, form, width) {tag, 0, AnswerForm::form, width, false, 0, Off(off), max}

// The answer of a payment check and of a successful refund, in this order:
// the BCD BKM id last, over the raw one.
const AnswerField kPaymentAnswer[] = {
    PAY(VOD_EXT_DEVICE_ODEME_ONAY_KOD, kBank + offsetof(ST_BANK_PAYMENT, authorizeCode), 7, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_INFO_FLAGS, kBank + offsetof(ST_BANK_PAYMENT, transFlag), 2, Raw, 0),
    PAY(VOD_EXT_DEVICE_REFUND_RRN, kBank + offsetof(ST_BANK_PAYMENT, rrn), 13, Raw, 0),
    PAY(VOD_EXT_DEVICE_TRANS_REF_CODE, kBank + offsetof(ST_BANK_PAYMENT, referenceCodeOfTransaction), 17, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_TAKSIT_SAYISI, kBank + offsetof(ST_BANK_PAYMENT, numberOfInstallments), 1, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_KART_PAN, kCard + offsetof(ST_CARD_INFO, pan), 20, Raw, 0),
    PAY(VOD_EXT_DEVICE_CARDINFO_CARDHOLDERNAME, kCard + offsetof(ST_CARD_INFO, holderName), 21, Raw, 0),
    PAY(VOD_EXT_DEVICE_CARDINFO_READER_TYPES, kCard + offsetof(ST_CARD_INFO, inputType), 1, Raw, 0),
    PAY(VOD_EXT_DEVICE_CARDINFO_CARDTYPE, kCard + offsetof(ST_CARD_INFO, type), 3, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_TUTAR, kResp + offsetof(ST_PAYMENT, payAmount), 4, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_BANKNAME, kBank + offsetof(ST_BANK_PAYMENT, bankName), 21, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_BKM_ID_U16, kBank + offsetof(ST_BANK_PAYMENT, bankBkmId), 2, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_BATCH_NO, kBank + offsetof(ST_BANK_PAYMENT, batchNo), 4, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_STAN, kBank + offsetof(ST_BANK_PAYMENT, stan), 4, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_TERMINAL_ID, kBank + offsetof(ST_BANK_PAYMENT, terminalId), 9, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_MERCHANT_ID, kBank + offsetof(ST_BANK_PAYMENT, merchantId), 16, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_PROVISION_ID, kBank + offsetof(ST_BANK_PAYMENT, PaymentProvisionId), 24, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_UNIQUE_ID, kBank + offsetof(ST_BANK_PAYMENT, BankPaymentUniqueId), 17, Raw, 0),
    PAY(VOD_EXT_DEVICE_ODEME_BKM_ID, kBank + offsetof(ST_BANK_PAYMENT, bankBkmId), 2, Bcd, 2),
};

// Start of the error message inside the response, built on kBank in the same way, so the error
// table also takes the whole response as its record.
constexpr uint16_t kErr = kBank + Off(offsetof(ST_BANK_PAYMENT, stPaymentErrMessage));

// Code and text come as pairs under the same two tags, and the occurrence number separates them:
// the first pair goes to ErrorCode and ErrorMsg, the second to AppErrorCode and AppErrorMsg. An
// answer with one pair therefore has nothing for the App fields.
const AnswerField kRefundErrors[] = {
    {VOD_EXT_DEVICE_ODEME_ERROR_CODE, 0, AnswerForm::Raw, 0, false, 1, Off(kErr + offsetof(ST_PAYMENT_ERR_MESSAGE, ErrorCode)), 5},
    {VOD_EXT_DEVICE_ODEME_ERROR_TEXT, 0, AnswerForm::Raw, 0, false, 1, Off(kErr + offsetof(ST_PAYMENT_ERR_MESSAGE, ErrorMsg)), 41},
    {VOD_EXT_DEVICE_ODEME_ERROR_CODE, 0, AnswerForm::Raw, 0, false, 2, Off(kErr + offsetof(ST_PAYMENT_ERR_MESSAGE, AppErrorCode)), 5},
    {VOD_EXT_DEVICE_ODEME_ERROR_TEXT, 0, AnswerForm::Raw, 0, false, 2, Off(kErr + offsetof(ST_PAYMENT_ERR_MESSAGE, AppErrorMsg)), 41},
};

// The refund request: one row per TLV, with the kinds of refund it serves.
enum class RefundValue : uint8_t { Number, Bytes, Reversed, Const5, Subtype, Text, RawData };
// Used as bits: kBoth is 1 | 2, so masking a row's kinds with the kind being written keeps shared
// rows for either refund. A new kind needs a free bit, not the next number.
enum RefundKind : uint8_t { kBankRefund = 1, kVasRefund = 2, kBoth = 3 };

struct RefundRow {
    // The value column decides which of the other columns count. Number and Const5 rows take
    // nothing from the request, so their offset 0 has no meaning.
    uint32_t tag;
    RefundValue value;
    uint16_t offset;      // into ST_PAYMENT_REQUEST
    uint16_t length;      // bytes, or the text field's size
    uint8_t kinds;
    bool whenLoyalty;     // only when LoyaltyServiceId is not 0
};

// Both macros count from the start of ST_PAYMENT_REQUEST; ORG adds the position of OrgTransData,
// so WriteRefund needs a single base pointer for fields of either structure.
#define REQ(member) Off(offsetof(ST_PAYMENT_REQUEST, member))
#define ORG(member) Off(offsetof(ST_PAYMENT_REQUEST, OrgTransData) + offsetof(ST_ORG_TRANS_DATA, member))

// The body is written in exactly this row order. Bytes rows copy the field's memory as it stands,
// in the host's byte order, so the length must match the bytes wanted from the field. Text rows
// hand the length over as the field's size, and RawData uses its own length from the request.
const RefundRow kRefundRows[] = {
    {VOD_EXT_DEVICE_TAG_FONK_FLAGS, RefundValue::Number, 0, 4, kBoth, false},
    {VOD_EXT_DEVICE_ODEME_TIP, RefundValue::Bytes, REQ(typeOfPayment), 8, kBoth, false},
    {VOD_EXT_DEVICE_ODEME_PARA_BIRIMI, RefundValue::Bytes, REQ(payAmountCurrencyCode), 2, kBoth, false},
    {VOD_EXT_DEVICE_ODEME_BKM_ID, RefundValue::Bytes, REQ(bankBkmId), 2, kBoth, false},
    {VOD_EXT_DEVICE_ODEME_ALT_TIP, RefundValue::Bytes, REQ(subtypeOfPayment), 4, kBoth, false},
    {VOD_EXT_DEVICE_ODEME_TAKSIT_SAYISI, RefundValue::Bytes, REQ(numberOfinstallments), 2, kBoth, false},
    {VOD_EXT_DEVICE_ODEME_TUTAR, RefundValue::Bytes, REQ(payAmount), 4, kBoth, false},
    {VOD_EXT_DEVICE_ODEME_TERMINAL_ID, RefundValue::Bytes, REQ(terminalId), 8, kBoth, false},
    {VOD_EXT_DEVICE_TRANS_REF_CODE, RefundValue::Bytes, ORG(referenceCodeOfTransaction), 16, kBoth, false},
    {VOD_EXT_DEVICE_REFUND_RRN, RefundValue::Bytes, ORG(rrn), 12, kBoth, false},
    {VOD_EXT_DEVICE_REFUND_ORG_MERCHANT_ID, RefundValue::Bytes, ORG(MerchantId), 15, kBoth, false},
    {VOD_EXT_DEVICE_REFUND_ORG_TRANS_DATE, RefundValue::Bytes, ORG(TransactionDate), 5, kBoth, false},
    {VOD_EXT_DEVICE_ODEME_ONAY_KOD, RefundValue::Bytes, ORG(AuthorizationCode), 6, kBoth, false},
    {VOD_EXT_DEVICE_ORG_TRANS_TYPE, RefundValue::Bytes, ORG(TransactionType), 1, kBoth, false},
    {VOD_EXT_DEVICE_REFUND_ORG_TRANS_AMOUNT, RefundValue::Bytes, ORG(TransactionAmount), 4, kBoth, false},
    {VOD_EXT_DEVICE_REFUND_ORG_LOYALTY_AMOUNT, RefundValue::Bytes, ORG(LoyaltyAmount), 4, kBoth, false},
    {kTagOrgInstallments, RefundValue::Bytes, ORG(NumberOfinstallments), 2, kBoth, false},
    {VOD_EXT_DEVICE_ODEME_BATCH_NO, RefundValue::Bytes, REQ(batchNo), 4, kBoth, false},
    {VOD_EXT_DEVICE_ODEME_STAN, RefundValue::Bytes, REQ(stanNo), 4, kBoth, false},
    {VOD_EXT_DEVICE_REFUND_LOYALTY_AMOUNT, RefundValue::Bytes, REQ(payAmountBonus), 4, kBoth, false},
    {VOD_FISCALPRINTER_MODE_OPTION_FLAGS, RefundValue::Bytes, REQ(flags), 4, kBoth, false},
    {VOD_EXT_DEVICE_TRANSACTION_FLAGS, RefundValue::Reversed, REQ(transactionFlag), 4, kBankRefund, false},
    {VOD_EXT_DEVICE_TRANSACTION_TYPE, RefundValue::Const5, 0, 1, kBankRefund, false},
    {VOD_EXT_DEVICE_TRANSACTION_SUBTYPE, RefundValue::Subtype, REQ(subtypeOfPayment), 1, kBankRefund, false},
    {VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_ID, RefundValue::Bytes, REQ(LoyaltyServiceId), 2, kVasRefund, true},
    {VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_CUSTOMER_ID, RefundValue::Text, REQ(LoyaltyCustomerId), 32, kVasRefund, true},
    {VOD_EXT_DEVICE_ODEME_PROVISION_ID, RefundValue::Text, REQ(PaymentProvisionId), 24, kVasRefund, false},
    {VOD_EXT_DEVICE_ODEME_RAW_DATA, RefundValue::RawData, REQ(rawData), kRawDataMax, kBoth, false},
};

// The bank's subtypes as the ECR's transaction subtypes.
uint8_t MapSubtype(uint32_t subtype) {
    // The pairs are not a constant shift: 4, 5 and 6 go up by one, but 7 becomes 9 and 8 becomes
    // 10, so the table cannot be replaced by an addition.
    static const uint8_t kMap[][2] = {{4, 5}, {5, 6}, {6, 7}, {7, 9}, {8, 10}};
    for (const auto& m : kMap)
        if (m[0] == subtype) return m[1];
    // Subtypes outside the table give 0. WriteRefund still sends the tag then, with the value 0.
    return 0;
}

// Walks kRefundRows once for one kind of refund. The number passed in goes into the
// function-number row; everything else but the constant comes from the request, which must be
// final by now because its bytes are copied as they are.
void WriteRefund(GroupWriter& w, const ST_PAYMENT_REQUEST& req, uint32_t number, RefundKind kind) {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&req);
    for (const RefundRow& row : kRefundRows) {
        // For a bank refund (1) a row marked kVasRefund (2) gives 2 & 1 = 0 and is skipped, while
        // kBoth gives 3 & 1 = 1 and stays. A zero LoyaltyServiceId drops the customer id along
        // with the service id, so an id never goes out without its service.
        if (!(row.kinds & kind) || (row.whenLoyalty && req.LoyaltyServiceId == 0)) continue;
        switch (row.value) {
        case RefundValue::Number: w.U32(row.tag, number); break;
        case RefundValue::Bytes: w.Raw(row.tag, base + row.offset, row.length); break;
        // Named directly, not through the row's offset, because the writer needs the number itself
        // to turn its byte order.
        case RefundValue::Reversed: w.U32Reversed(row.tag, req.transactionFlag); break;
        case RefundValue::Const5: w.U8(row.tag, 5); break;
        case RefundValue::Subtype: w.U8(row.tag, MapSubtype(req.subtypeOfPayment)); break;
        case RefundValue::Text:
            w.Field(row.tag, reinterpret_cast<const char*>(base + row.offset), row.length, row.length);
            break;
        case RefundValue::RawData:
            // With no raw data the tag is left out instead of being sent empty. A stated length of
            // 600 is written as 512 bytes.
            if (req.rawDataLen != 0)
                w.Raw(row.tag, req.rawData, req.rawDataLen < kRawDataMax ? req.rawDataLen : kRawDataMax);
            break;
        }
    }
}

// One row for both banking refund exports, so their requests share the same sub name whether or
// not the caller wants a response.
const RequestDef kRefundReq = Row("FP3_FunctionBankingRefund_Sub");

// Runs the refund with its own order of steps, because a failed exchange may still hold error
// texts worth decoding. It changes typeOfPayment in the record it is given. A null resp is allowed
// and skips both decodings without touching the result.
uint32_t BankRefund(CVovInterface* itf, uint8_t* buf, ST_PAYMENT_REQUEST* req, ST_PAYMENT_RESPONSE* resp,
                    uint32_t timeout) {
    // Taken before the field is overwritten two lines below. Type 28 is sent as function 28 with
    // payment type 0x200000; any other type, 0 included, as function 17 with 0x400000.
    const bool type28 = req->typeOfPayment == 28;
    const uint32_t number = type28 ? 28 : 17;
    // Has to happen before the build, since a Bytes row of kRefundRows copies this field into the
    // request.
    req->typeOfPayment = type28 ? 0x200000 : 0x400000;
    Exchanged e = BuildAndSend(itf, buf, kRefundReq, SaturateTimeout(timeout),
                               [&](GroupWriter& w) { WriteRefund(w, *req, number, kBankRefund); });
    if (e.rc != 0) {
        // The error pairs are read from the answer's own body only: without
        // a body there is nothing of the ECR's in the buffer.
        if (resp && e.answerLen > 0) DecodeRefundErrors(buf, static_cast<uint16_t>(e.answerLen), resp);
        // The error of the exchange is what the caller gets; the result of decoding the error
        // pairs does not replace it.
        return e.rc;
    }
    // The response is filled only after the check has passed, so a refusal found in the reply
    // leaves the payment fields as they were.
    uint32_t rc = CheckFunctionResponse(kFunctionType, e.replyType, buf, e.len);
    if (rc == 0 && resp) DecodePaymentAnswer(buf, e.len, resp);
    // Comes after the decoding on purpose: the fields that could be read are already stored when
    // the answer turns out to be cut.
    return UnlessCut(rc, buf, e.len);
}

// ---- Inquiry and unique ids ----------------------------------------------------------------

#define INQ(tag, occ, member, form, width, room) \
    {tag, 0, AnswerForm::form, width, false, occ, Off(offsetof(ST_TRANS_INQUIRY, member)), room}

// Some tags repeat with a different meaning each time, and the occurrence column tells them apart.
// The error-code tag fills MessageResponseCode, szResponseCode, szBankHostResponseCode and
// BankSpecificErrorCode from its 1st to 4th occurrence. Values that need a conversion, such as
// date and amount, are not listed here; DecodeInquiry reads them itself.
const AnswerField kInquiryFields[] = {
    INQ(VOD_EXT_DEVICE_ODEME_BKM_ID, 1, BankBkmId, Raw, 0, 2),
    INQ(VOD_EXT_DEVICE_ODEME_TERMINAL_ID, 1, szTerminalId, Raw, 0, 9),
    INQ(VOD_EXT_DEVICE_ODEME_BATCH_NO, 1, Batch, Raw, 0, 4),
    INQ(VOD_EXT_DEVICE_ODEME_STAN, 1, Stan, Raw, 0, 4),
    INQ(VOD_EXT_DEVICE_ODEME_TIP, 1, TransactionType, Raw, 0, 1),
    INQ(kTagEcrOptions, 1, ECROptions, Raw, 0, 2),
    INQ(kTagEcrOptions, 2, ECROptions2, Raw, 0, 4),
    INQ(VOD_EXT_DEVICE_TAG_HATA_KODU, 1, MessageResponseCode, Raw, 0, 2),
    INQ(VOD_EXT_DEVICE_TAG_HATA_KODU, 2, szResponseCode, Raw, 2, 3),
    INQ(VOD_EXT_DEVICE_ODEME_INFO_FLAGS, 1, ApplicationInformationFlags, Raw, 0, 2),
    INQ(VOD_EXT_DEVICE_ODEME_KART_PAN, 1, szPAN, Raw, 0, 20),
    INQ(VOD_EXT_DEVICE_ODEME_ONAY_KOD, 1, szAuthorisationNumber, Raw, 0, 7),
    INQ(VOD_EXT_DEVICE_TAG_HATA_KODU, 3, szBankHostResponseCode, Raw, 0, 5),
    INQ(VOD_EXT_DEVICE_TAG_HATA_MSG, 1, szAdditionalResponseDescriptionForDisplay, Raw, 0, 41),
    INQ(VOD_EXT_DEVICE_ODEME_ERROR_TEXT, 1, szBankApplicationSpecificInternalErrorDescription, Raw, 0, 61),
    INQ(VOD_EXT_DEVICE_TAG_HATA_KODU, 4, BankSpecificErrorCode, Raw, 0, 2),
    INQ(kTagPosVersions, 1, szPOSApplicationBankVersion, Raw, 0, 31),
    INQ(kTagPosVersions, 2, szPOSApplicationInternalVersion, Raw, 0, 31),
};

// The first n bytes of a value, zero bytes standing in for missing ones.
void LeadingBytes(const Found& f, uint8_t* out, uint16_t n) {
    // Clearing first gives the fixed-size conversions a defined input when a value is short:
    // asking for 2 bytes of the single byte 12 gives 12 00. A longer value simply loses its tail.
    memset(out, 0, n);
    memcpy(out, f.value, f.length < n ? f.length : n);
}

// Reads the high byte first, so 01 2C is 300. The padding of LeadingBytes goes at the end, which
// makes a lone byte 05 the number 0x0500.
uint16_t BigEndian16(const Found& f) {
    uint8_t b[2];
    LeadingBytes(f, b, 2);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

#define INV(tag, member, room) FN_RAW(ST_ONLINE_INVOICE_INFO, tag, member, room)

// The raw-data row stores just the bytes. Their length is a field of its own that
// FP3_GetOnlineInvoiceInfo sets afterwards, with the same limit.
const AnswerField kInvoiceFields[] = {
    INV(VOD_TAG_ONLINE_INVOICE_COSTUMER_NAME, CustomerName, 65),
    INV(VOD_TAG_ONLINE_INVOICE_VKN, VKN, 25),
    INV(VOD_TAG_ONLINE_INVOICE_ADDRESS_HOME_ADDRESS, HomeAddress, 65),
    INV(VOD_TAG_ONLINE_INVOICE_ADDRESS_DISTRICT, District, 25),
    INV(VOD_TAG_ONLINE_INVOICE_ADDRESS_CITY, City, 25),
    INV(VOD_TAG_ONLINE_INVOICE_ADDRESS_COUNTRY, Country, 25),
    INV(VOD_TAG_ONLINE_INVOICE_ADDRESS_MAIL, Mail, 65),
    INV(VOD_TAG_ONLINE_INVOICE_ADDRESS_WEB_SITE, WebSite, 65),
    INV(VOD_TAG_ONLINE_INVOICE_ADDRESS_PHONE, Phone, 21),
    INV(VOD_TAG_ONLINE_INVOICE_ADDRESS_TAX_OFFICE, TaxOffice, 25),
    INV(VOD_TAG_ONLINE_INVOICE_SELLER_DESC_E_FATURA, SellerIdentifier_OnlineInvoice, 65),
    INV(VOD_TAG_ONLINE_INVOICE_SELLER_DESC_E_ARSIV, SellerIdentifier_OnlineArchive, 65),
    INV(kTagInvoiceRawData, rawData, kRawDataMax),
    INV(VOD_TAG_ONLINE_INVOICE_INFO_TYPE, Type, 2),
    INV(VOD_TAG_ONLINE_INVOICE_INFO_ETTN, Ettn, 37),
    INV(VOD_TAG_ONLINE_INVOICE_INFO_ORDER_DATE, OrderDate, 7),
    INV(VOD_TAG_ONLINE_INVOICE_INFO_ORDER_NO, OrderNo, 25),
    INV(VOD_TAG_ONLINE_INVOICE_INFO_DESPATCH_DATE, DespatchDate, 7),
    INV(VOD_TAG_ONLINE_INVOICE_INFO_DESPATCH_NO, DespatchNo, 25),
    INV(VOD_TAG_ONLINE_INVOICE_INFO_IDENTIFIER, Identifier, 65),
};

// ---- Data items -------------------------------------------------------------------------

constexpr uint32_t kGetType = ZAD3_EXT_DEVICE_GET_DATA_REQ;
// Message type of the two commands that set a data item; FP3_SetDrawerState also passes it to the
// check of its reply.
constexpr uint32_t kSetPlainType = ZAD3_EXT_DEVICE_SET_DATA_REQ;

// Fits parse_GetEcr to the signature of an answer check. It passes no output array, so just the
// result is of use here; the values are picked out later by the export's own read function. The
// first argument is ignored.
uint32_t CheckGetEcr(uint32_t, uint32_t replyType, const uint8_t* answer, uint16_t len) {
    return parse_GetEcr(nullptr, 0, nullptr, replyType, answer, len);
}

// Unlike the function commands, a data item states its message type and its answer check itself.
// The one name fills both name fields of the row.
constexpr RequestDef ItemRow(const char* sub, uint32_t type, AnswerCheck check) {
    return RequestDef{sub, sub, kNoHandleTlv, 0, type, check, kSourceFile};
}

#define LT_Raw(tag, type, member, width, room) FN_RAW(type, tag, member, room)
#define LT_Bcd(tag, type, member, width, room) FN_BCD_IN(type, tag, member, width, room)
// Pastes the form onto LT_, so Raw selects LT_Raw, which drops the width, and Bcd selects LT_Bcd,
// which passes it on. A row can thus be written the same way for both forms, and an unknown form
// fails to compile.
#define LT(tag, type, member, form, width, room) LT_##form(tag, type, member, width, room)

// First of the two tables read from the container's own bytes; its offsets are those of
// ST_LAST_TRANS_INFO itself.
const AnswerField kContainerHead[] = {
    LT(VOD_EXT_DEVICE_LAST_TRANS_FLAG, ST_LAST_TRANS_INFO, Flags, Raw, 0, 4),
    LT(VOD_EXT_DEVICE_LAST_TRANS_DATE, ST_LAST_TRANS_INFO, DateOfTransaction, Raw, 0, 15),
    LT(VOD_EXT_DEVICE_LAST_TRANS_TRANSACTION_FISCAL_TYPE, ST_LAST_TRANS_INFO, transactionFiscalType, Raw, 0, 1),
    LT(VOD_EXT_DEVICE_LAST_TRANS_TICKET_TYPE, ST_LAST_TRANS_INFO, ticketType, Raw, 0, 1),
    LT(VOD_EXT_DEVICE_LAST_TRANS_SOURCE_TYPE, ST_LAST_TRANS_INFO, SourceType, Raw, 0, 1),
};
// Read from the same container bytes as the head, but after the payments and the reversal. The
// totals go into 8-byte fields, while the payment tables use 4 bytes for their amounts.
const AnswerField kContainerTail[] = {
    LT(VOD_EXT_DEVICE_LAST_TRANS_TOTAL_RECEIPT_AMOUNT, ST_LAST_TRANS_INFO, TotalReceiptAmount, Bcd, 12, 8),
    LT(VOD_EXT_DEVICE_LAST_TRANS_TOTAL_RECEIPT_TAX, ST_LAST_TRANS_INFO, TotalReceiptTax, Bcd, 12, 8),
    LT(VOD_EXT_DEVICE_LAST_TRANS_Z_NO, ST_LAST_TRANS_INFO, ZNo, Raw, 0, 2),
    LT(VOD_EXT_DEVICE_LAST_TRANS_F_NO, ST_LAST_TRANS_INFO, FNo, Raw, 0, 2),
    LT(VOD_EXT_DEVICE_LAST_TRANS_EKU_NO, ST_LAST_TRANS_INFO, EkuNo, Raw, 0, 2),
};

// This macro and the next two reach one level deeper each: the payment entry, its bank payment,
// and the error message in that. All of them count from the start of one payment entry.
#define LP(tag, member, form, width, room) LT(tag, ST_LAST_TRANS_PAYMENT, member, form, width, room)
#define LB(tag, member, room) \
    {tag, 0, AnswerForm::Raw, 0, false, 0, \
     Off(offsetof(ST_LAST_TRANS_PAYMENT, stBankPayment) + offsetof(ST_LAST_TRANS_BANK_PAYMENT, member)), room}
#define LE(tag, member, room) \
    {tag, 0, AnswerForm::Raw, 0, false, 0, \
     Off(offsetof(ST_LAST_TRANS_PAYMENT, stBankPayment) + offsetof(ST_LAST_TRANS_BANK_PAYMENT, stPaymentErrMessage) + \
         offsetof(ST_LAST_TRANS_ERR_MESSAGE, member)), room}

// Describes a single entry, so DecodeLastTrans applies it once per group with stPayment[i] as the
// record. Here the error codes have tags of their own, unlike the refund's repeated pairs.
const AnswerField kLastPayment[] = {
    LP(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_FLAG, flags, Raw, 0, 1),
    LP(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_DATE, dateOfPayment, Raw, 0, 15),
    LP(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_TYPE, typeOfPayment, Raw, 0, 8),
    LP(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_SUB_TYPE, subtypeOfPayment, Raw, 0, 1),
    LP(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_ORG_AMOUNT, orgAmount, Bcd, 6, 4),
    LP(VOD_EXT_DEVICE_LAST_TRANS__PAYMENT_ORG_AMOUNT_CURRENCY, orgAmountCurrencyCode, Raw, 0, 2),
    LP(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_PAY_AMOUNT, payAmount, Bcd, 6, 4),
    LP(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_PAY_AMOUNT_CURENCY, payAmountCurrencyCode, Raw, 0, 2),
    LP(VOD_EXT_DEVICE_LAST_TRANS_CASH_BACK_TL, cashBackAmountInTL, Bcd, 6, 4),
    LP(VOD_EXT_DEVICE_LAST_TRANS_CASH_BACK_DOVIZ, cashBackAmountInDoviz, Bcd, 6, 4),
    LB(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_BACH_NO, batchNo, 4),
    LB(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_STAN, stan, 4),
    LB(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_BANK_DATE, datetime, 15),
    LB(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_APP_BKM_ID, bankBkmId, 2),
    LB(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_AUTHORIZE_CODE, authorizeCode, 7),
    LB(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_TRANS_FLAG, transFlag, 2),
    LB(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_TERMINAL_ID, terminalId, 9),
    LB(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_MERCHANT_ID, merchantId, 16),
    LB(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_RRN, rrn, 13),
    LE(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_ERROR_CODE, ErrorCode, 5),
    LE(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_ERROR_MESSAGE, ErrorMsg, 41),
    LE(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_APP_ERROR_CODE, AppErrorCode, 5),
    LE(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_APP_ERROR_MESSAGE, AppErrorMsg, 41),
};

#define LR(tag, member, form, width, room) LT(tag, ST_LAST_TRANS_REVERSE, member, form, width, room)

// Reuses payment tags such as the batch, terminal and RRN ones, so it may be applied only to the
// value of the reversal group. Run over a payment group it would pick up that payment's data. The
// flag also differs in size: 4 bytes here, 1 in a payment.
const AnswerField kLastReverse[] = {
    LR(VOD_EXT_DEVICE_LAST_TRANS_TOTAL_REFUND, AmountTobeRefund, Bcd, 6, 4),
    LR(VOD_EXT_DEVICE_LAST_TRANS_TOTAL_REFUND_CURRENCY, currencyOfRefundAmount, Raw, 0, 2),
    LR(VOD_EXT_DEVICE_LAST_TRANS_TYPE_OF_REFUND, TypeOfRefund, Raw, 0, 8),
    LR(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_APP_BKM_ID, BkmId, Raw, 0, 2),
    LR(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_RRN, Rrn, Raw, 0, 13),
    LR(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_AUTHORIZE_CODE, AuthorizationNumber, Raw, 0, 7),
    LR(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_TERMINAL_ID, TerminalId, Raw, 0, 9),
    LR(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_BACH_NO, Batch, Raw, 0, 4),
    LR(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_STAN, Stan, Raw, 0, 4),
    LR(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT_FLAG, flags, Raw, 0, 4),
};

// A record export of the data items: cleared and stamped before the
// request when clearFirst (the read itself then only fills).
template <typename Rec, typename Read>
uint32_t ItemExport(const char* name, const RequestDef& req, uint32_t hInt, Rec* rec, uint8_t typeCode,
                    uint32_t timeout, uint32_t tag, bool clearFirst, Read& read) {
    if (!rec) return Refuse(name, hInt, static_cast<int32_t>(timeout));
    return RunExportWith(Export(name), hInt, static_cast<int32_t>(timeout), nullptr, {{rec, typeCode, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // The record handed over by the frame is used, not the caller's
                             // pointer, because the records listed above may have been converted
                             // to another layout.
                             Rec* r = static_cast<Rec*>(recs[0]);
                             // Decides what a failed request leaves behind: a cleared record when
                             // true, the caller's old contents when false. FP3_Get24HResetTime
                             // passes false and clears in its read function instead.
                             if (clearFirst) {
                                 memset(r, 0, sizeof *r);
                                 // The clearing wiped the size as well, so it is put back at once.
                                 r->size = sizeof *r;
                             }
                             // Binds the record to the read function, which leaves the
                             // three-argument form that Call expects. The value read returns
                             // becomes the result of the decoding.
                             auto readInto = [&](uint32_t result, const uint8_t* answer, uint16_t len) {
                                 return read(r, result, answer, len);
                             };
                             // A data item is asked for by sending its tag with an empty value.
                             return Call(itf, buf, req, SaturateTimeout(timeout),
                                         [&](GroupWriter& w) { w.Raw(tag, nullptr, 0); }, readInto);
                         });
}

// Four BCD digits as text ("2330").
void BcdTimeText(const uint8_t* answer, uint16_t len, uint32_t tag, char* out) {
    Found f;
    // Without the tag the text is left untouched; the caller has cleared it, so it stays empty.
    if (!FindValue(tag, answer, len, &f)) return;
    uint8_t b[2];
    // A value of one byte is filled up with a zero byte, so 08 gives the text 0800 and there are
    // always four digits to convert.
    LeadingBytes(f, b, 2);
    BcdToDigits(out, b, 4);
    // Four digits and this terminator, so out needs room for five characters.
    out[4] = '\0';
}

// ---- Payment ticket ---------------------------------------------------------------------

const BuilderDef kPaymentTicketBuilder = {"prepare_PrintPaymentTicket",
                                          ZAD3_SUBCOMMAND_FISCALPRINTER_PRINT_PAYMENT_TICKET, kGroupScratch, false};
// Has no message type and no answer check of its own. The reply groups go to the result records
// that FP3_PrintPaymentTicket attaches to its request.
const RequestDef kPaymentTicketReq = {"FP3_PrintPaymentTicket_Sub", "FP3_PrintPaymentTicket_Sub", 0, 0, 0, nullptr,
                                      kSourceFile};

// Fits the public builder to the signature of a request's build function. The argument must be a
// pointer to the uint16_t code, as set in FP3_PrintPaymentTicket.
int32_t BuildPaymentTicket(uint8_t* buf, int32_t maxSize, const void* args) {
    return prepare_PrintPaymentTicket(buf, maxSize, *static_cast<const uint16_t*>(args));
}

}  // namespace

// ---- Decoders -------------------------------------------------------------------------------

namespace function {

// Does no clearing of its own. FP3_FunctionPaymentCheck clears the response before it calls this;
// the refund passes it on as the caller filled it.
uint32_t DecodePaymentAnswer(const uint8_t* answer, uint16_t len, ST_PAYMENT_RESPONSE* response) {
    return ReadInto(kPaymentAnswer, Count(kPaymentAnswer), response, sizeof *response, answer, len);
}

// Meant for the body of a failed exchange. BankRefund calls it with that body's own length, never
// with the length left over from the request.
uint32_t DecodeRefundErrors(const uint8_t* answer, uint16_t len, ST_PAYMENT_RESPONSE* response) {
    return ReadInto(kRefundErrors, Count(kRefundErrors), response, sizeof *response, answer, len);
}

// The record is question and answer in one: the request is built from its terminal, batch and
// other keys, and this clear then wipes them. It may therefore run only after the request has been
// written. Keys the answer does not repeat are 0 afterwards.
uint32_t DecodeInquiry(const uint8_t* answer, uint16_t len, ST_TRANS_INQUIRY* q) {
    memset(q, 0, sizeof *q);
    ReadInto(kInquiryFields, Count(kInquiryFields), q, sizeof *q, answer, len);
    Found f;
    // In this answer the bank-name tag holds a two-byte number. The payment answer reads the same
    // tag as text, so the two tables cannot share a row for it.
    if (FindValue(VOD_EXT_DEVICE_ODEME_BANKNAME, answer, len, &f)) q->AuthorisedBank = BigEndian16(f);
    if (FindValue(VOD_EXT_DEVICE_ODEME_FLAGS, answer, len, &f)) q->TransactionInformationFlags = BigEndian16(f);
    uint8_t six[6];
    // Six BCD bytes become twelve digits: 24 03 15 09 05 30 gives 240315090530. A shorter value
    // ends in zeros, and a missing one leaves the text empty from the clear above.
    if (FindValue(VOD_EXT_DEVICE_ODEME_DATETIME, answer, len, &f)) {
        LeadingBytes(f, six, 6);
        BcdToDigits(q->szTransactionDateTime, six, 12);
        q->szTransactionDateTime[12] = '\0';
    }
    // Twelve digits do not fit a u32: the low 32 bits are kept.
    if (FindValue(VOD_EXT_DEVICE_ODEME_TUTAR, answer, len, &f)) {
        LeadingBytes(f, six, 6);
        // The bytes 00 50 00 00 00 00 are 5000000000, which is stored as 5000000000 - 4294967296 =
        // 705032704. Amounts up to 4294967295 are kept whole.
        q->AuthorisedAmount = static_cast<uint32_t>(BcdToUInt64(six, 6));
    }
    // Absent fields are not an error here; they read as zero, and the caller has to look at the
    // values to see what was found.
    return 0;
}

// Reads the two counters first, since the number of ids to expect comes from them, and then one id
// per step from a cursor. It writes at most capacity ids, while *count keeps the ECR's number:
// with 5 reported and room for 3, three are stored and *count is 5.
uint32_t DecodeUniqueIds(const uint8_t* answer, uint16_t len, ST_UNIQUE_ID* ids, uint16_t capacity,
                         uint16_t* total, uint16_t* count) {
    const AnswerSlot slots[] = {{total, 2}, {count, 2}};
    // Both counters use one tag: its first occurrence is the total, its second the number of ids
    // in this answer. They go to two separate slots.
    const AnswerField counts[] = {
        {VOD_FISCALPRINTER_MODE_NUMBER_OF_UNIQUE_ID, 0, AnswerForm::Raw, 0, true, 1},
        {VOD_FISCALPRINTER_MODE_NUMBER_OF_UNIQUE_ID, 1, AnswerForm::Raw, 0, true, 2},
    };
    // A malformed answer is read as far as it goes, then gives 0x823.
    uint32_t rc = ReadFieldsWithin(counts, 2, slots, answer, len, kCutIsEnd);
    if (rc != 0) return rc;
    ZepTlvCursor cursor(VOD_FISCALPRINTER_MODE_UNIQUE_ID, answer, len);
    // Bounding by both numbers also covers capacity 0, where the array is not touched at all.
    for (uint16_t i = 0; i < *count && i < capacity; ++i) {
        Found f;
        // Fewer ids than announced is an error, but the ids already stored and both counters stay
        // with the caller.
        if (!cursor.Next(&f.value, &f.length)) return APP_ERR_MISSING_PARAMETER;
        // Clearing before the copy fills a short id up with zero bytes; a longer one is cut to the
        // size of the field, so no byte is set aside for a terminator.
        memset(ids[i].uniqueId, 0, sizeof ids[i].uniqueId);
        memcpy(ids[i].uniqueId, f.value, f.length < sizeof ids[i].uniqueId ? f.length : sizeof ids[i].uniqueId);
    }
    return UnlessCut(0, answer, len);
}

// Bank ids and result codes are two parallel series of TLVs. The count is read first, and each row
// then takes the next id and the next code, so the n-th id belongs to the n-th code.
uint32_t DecodeBanks(const uint8_t* answer, uint16_t len, uint16_t* count, ST_MULTIPLE_BANK_RESPONSE* banks,
                     uint16_t capacity) {
    const AnswerField countField = {VOD_EXT_DEVICE_BANKA_SAYISI, 0, AnswerForm::Raw, 0, true};
    const AnswerSlot countSlot[] = {{count, 2}};
    uint32_t rc = ReadFieldsWithin(&countField, 1, countSlot, answer, len, kCutIsEnd);
    if (rc != 0) return rc;
    // Two cursors over the same bytes, each following its own tag, so it does not matter whether
    // the ids and codes are interleaved or come in two blocks.
    ZepTlvCursor ids(VOD_EXT_DEVICE_ODEME_BKM_ID, answer, len);
    ZepTlvCursor codes(VOD_EXT_DEVICE_BANKA_GUNSONU_RESP, answer, len);
    // Both descriptions count from the start of one row; the slot made inside the loop points them
    // at the row being filled.
    const AnswerField idField = {VOD_EXT_DEVICE_ODEME_BKM_ID, 0, AnswerForm::Bcd, 2, false, 0,
                                 Off(offsetof(ST_MULTIPLE_BANK_RESPONSE, bkmId)), 2};
    const AnswerField codeField = {VOD_EXT_DEVICE_BANKA_GUNSONU_RESP, 0, AnswerForm::Raw, 0, false, 0,
                                   Off(offsetof(ST_MULTIPLE_BANK_RESPONSE, rescode)), 2};
    // Rows beyond the array's capacity are never written; the count keeps
    // the ECR's number.
    for (uint16_t i = 0; i < *count && i < capacity; ++i) {
        // Cleared before the search, so a row whose id or code is missing is left at zero when the
        // function gives up on it.
        banks[i].bkmId = 0;
        banks[i].rescode = 0;
        Found id, code;
        if (!ids.Next(&id.value, &id.length) || !codes.Next(&code.value, &code.length))
            return APP_ERR_MISSING_PARAMETER;
        const AnswerSlot slot[] = {{&banks[i], sizeof banks[i]}};
        StoreField(idField, slot, id.value, id.length);
        StoreField(codeField, slot, code.value, code.length);
    }
    return UnlessCut(0, answer, len);
}

// Fills an already cleared record from three places: the container for the transaction itself, the
// payment groups and the reversal group, both looked up in the answer and not inside the
// container. Cut values are noted on the way and reported at the end, so what could be read is
// stored even then.
uint32_t DecodeLastTrans(const uint8_t* answer, uint16_t len, ST_LAST_TRANS_INFO* info) {
    Cuts cuts;
    cuts.List(answer, len);
    Found c;
    // Without a container, or with an empty one, payments are not looked for either. The record
    // stays as it was and just a cut answer makes this an error.
    if (!FindValue(VOD_EXT_DEVICE_LAST_TRANS_INFO, answer, len, &c) || c.length == 0) return cuts.Result();
    // Passing the group through cuts records whether it is malformed; the bound then limits how
    // far it is scanned.
    const uint16_t clen = Bounded(cuts(c).length, kContainerArea);
    ReadInto(kContainerHead, Count(kContainerHead), info, sizeof *info, c.value, clen);
    ZepTlvCursor payments(VOD_EXT_DEVICE_LAST_TRANS_PAYMENT, answer, len);
    // At most 24 payments are taken and further groups are ignored without an error. The loop ends
    // early at the first missing group, so the unused entries keep their cleared state.
    for (int i = 0; i < 24; ++i) {
        Found g;
        if (!payments.Next(&g.value, &g.length)) break;
        ReadInto(kLastPayment, Count(kLastPayment), &info->stPayment[i], sizeof info->stPayment[i], g.value,
                 Bounded(cuts(g).length, kPaymentGroupArea));
    }
    Found r;
    // A transaction without a reversal has no such group, and the record's reversal part then
    // stays cleared.
    if (FindValue(VOD_EXT_DEVICE_LAST_TRANS_REVERS_PAYMENT, answer, len, &r))
        ReadInto(kLastReverse, Count(kLastReverse), &info->stReversePayment, sizeof info->stReversePayment, r.value,
                 Bounded(cuts(r).length, kPaymentGroupArea));
    ReadInto(kContainerTail, Count(kContainerTail), info, sizeof *info, c.value, clen);
    return cuts.Result();
}

}  // namespace function

// ---- Exports --------------------------------------------------------------------------------

uint32_t FP3_FunctionReports(uint32_t hInt, uint32_t functionNo, ST_FUNCTION_PARAMETERS* params, uint32_t timeOut) {
    static const char kName[] = "FP3_FunctionReports";
    if (!params) return Refuse(kName, hInt, static_cast<int32_t>(timeOut));
    const RequestDef req = Row("FP3_FunctionReports_Sub");
    return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr,
                         {{params, ZEPLINK_STRUCT_FUNCTION_PARAMETERS, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             const auto* p = static_cast<const ST_FUNCTION_PARAMETERS*>(recs[0]);
                             // The export shows the time-out as the caller gave it, while the wait
                             // uses the saturated value.
                             return Call(itf, buf, req, SaturateTimeout(timeOut),
                                         [&](GroupWriter& w) { WriteReportRequest(w, functionNo, *p); });
                         });
}

uint32_t FP3_FunctionCashierLogin(uint32_t hInt, uint16_t index, const char* password) {
    // Shows 0 as time-out, the same as RunShort traces for the fixed wait, so a refused call looks
    // like a normal one in that respect.
    if (!password) return Refuse(kLogin.name, hInt, 0);
    return RunShort(kLogin, hInt, -1, [&](GroupWriter& w) {
        w.U16(VOD_EXT_DEVICE_KASIYER_INDEX, index);
        w.Text(VOD_EXT_DEVICE_KASIYER_SIFRESI, password);
    });
}

uint32_t FP3_FunctionCashierLogout(uint32_t hInt) { return RunShort(kLogout, hInt, -1); }

uint32_t FP3_FunctionAddCashier(uint32_t hInt, uint16_t index, const char* name, const char* password,
                                const char* supervisorPassword) {
    // Null is all that is refused. Empty texts pass this test and go on to the writer.
    if (!name || !password || !supervisorPassword) return Refuse(kAddCashier.name, hInt, 0);
    return RunShort(kAddCashier, hInt, -1, [&](GroupWriter& w) {
        w.U16(VOD_EXT_DEVICE_KASIYER_INDEX, index);
        w.Text(VOD_EXT_DEVICE_KASIYER_ADI, name);
        w.Text(VOD_EXT_DEVICE_KASIYER_SIFRESI, password);
        w.Text(VOD_EXT_DEVICE_SUPERVISOR_PASSWORD, supervisorPassword);
    });
}

uint32_t FP3_FunctionOpenDrawer(uint32_t hInt) { return RunShort(kDrawer, hInt, -1); }
uint32_t FP3_FunctionNTP_Check(uint32_t hInt) { return RunShort(kNtp, hInt, -1); }
uint32_t FP3_FunctionPaperEject(uint32_t hInt) { return RunShort(kEject, hInt, -1); }
// The unsigned time-out widens to a value that is never negative, so this and the banking
// parameter function use the caller's wait and not the fixed one.
uint32_t FP3_FunctionEcrParameter(uint32_t hInt, uint32_t timeOut) { return RunShort(kEcrParameter, hInt, timeOut); }
uint32_t FP3_FunctionBankingParameter(uint32_t hInt, uint32_t timeOut) {
    return RunShort(kBankParameter, hInt, timeOut);
}

uint32_t FP3_FunctionChangeTicketHeader(uint32_t hInt, const char* supervisorPassword, uint16_t* headerTotal,
                                        uint16_t* headerIndex, ST_TICKET_HEADER* header, uint32_t timeOut) {
    static const char kName[] = "FP3_FunctionChangeTicketHeader";
    if (!supervisorPassword || !headerTotal || !headerIndex || !header)
        return Refuse(kName, hInt, static_cast<int32_t>(timeOut));
    const RequestDef req = Row("FP3_FunctionChangeTicketHeader_Sub");
    return RunExportWith(
        Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr, {{header, ZEPLINK_STRUCT_TICKET_HEADER, 1}},
        [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
            // Seen as bytes because kHeaderTexts addresses the texts by byte offset. The two
            // outputs are zeroed next, so they hold 0 if the exchange fails.
            const auto* h = static_cast<const uint8_t*>(recs[0]);
            *headerTotal = 0;
            *headerIndex = 0;
            // Sent by hand and not through Call because the two outputs are to be read before the
            // reply is checked.
            Exchanged e = BuildAndSend(itf, buf, req, SaturateTimeout(timeOut), [&](GroupWriter& w) {
                w.U32(VOD_EXT_DEVICE_TAG_FONK_FLAGS, 27);
                w.Text(VOD_EXT_DEVICE_SUPERVISOR_PASSWORD, supervisorPassword);
                // A text of its field's full width ends at the field.
                for (const HeaderText& t : kHeaderTexts)
                    w.Field(t.tag, reinterpret_cast<const char*>(h + t.offset), t.size, t.size);
            });
            if (e.rc != 0) return e.rc;
            const AnswerSlot slots[] = {{headerTotal, 2}, {headerIndex, 2}};
            // Done before the check, so the caller gets total and index also from a reply whose
            // check then fails. Moving it behind the check would lose them in that case.
            ReadFields(kHeaderOutputs, 2, slots, buf, e.len);
            return UnlessCut(CheckFunctionResponse(kFunctionType, e.replyType, buf, e.len), buf, e.len);
        });
}

uint32_t FP3_FunctionReadCard(uint32_t hInt, uint32_t readerTypes, ST_CARD_INFO* card, uint32_t timeOut) {
    static const char kName[] = "FP3_FunctionReadCard";
    if (!card) return Refuse(kName, hInt, static_cast<int32_t>(timeOut));
    // Card number and holder name get one byte less here, 19 and 20, than in kPaymentAnswer, which
    // gives the same fields 20 and 21.
    static const AnswerField kCardFields[] = {
        {VOD_EXT_DEVICE_ODEME_KART_PAN, 0, AnswerForm::Raw, 0, true, 0, Off(offsetof(ST_CARD_INFO, pan)), 19},
        {VOD_EXT_DEVICE_CARDINFO_CARDHOLDERNAME, 0, AnswerForm::Raw, 0, true, 0,
         Off(offsetof(ST_CARD_INFO, holderName)), 20},
        {VOD_EXT_DEVICE_CARDINFO_CARDTYPE, 0, AnswerForm::Raw, 0, true, 0, Off(offsetof(ST_CARD_INFO, type)), 3},
        {VOD_EXT_DEVICE_CARDINFO_READER_TYPES, 0, AnswerForm::Raw, 0, true, 0,
         Off(offsetof(ST_CARD_INFO, inputType)), 1},
    };
    const RequestDef req = Row("FP3_FunctionReadCard_Sub");
    return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr,
                         {{card, ZEPLINK_STRUCT_CARD_INFO, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             void* c = recs[0];
                             // The incoming result is ignored; the outcome of reading the card
                             // fields is what this callback returns.
                             auto read = [&](uint32_t, const uint8_t* answer, uint16_t len) {
                                 return ReadInto(kCardFields, 4, c, sizeof(ST_CARD_INFO), answer, len);
                             };
                             // The ECR is told the caller's whole time-out, the wait saturates.
                             return Call(itf, buf, req, SaturateTimeout(timeOut),
                                         [&](GroupWriter& w) {
                                             w.U32(VOD_EXT_DEVICE_TAG_FONK_FLAGS, 13);
                                             w.U32(VOD_EXT_DEVICE_CARDINFO_READER_TYPES, readerTypes);
                                             w.U32(VOD_EXT_DEVICE_USER_TIMEOUT, timeOut);
                                         },
                                         read);
                         });
}

uint32_t FP3_FunctionPaymentCheck(uint32_t hInt, const char* bankPaymentUniqueId, ST_PAYMENT_RESPONSE* response,
                                  uint32_t timeOut) {
    static const char kName[] = "FP3_FunctionPaymentCheck";
    // Just the id is required. A null response asks for the result alone, without the payment's
    // details.
    if (!bankPaymentUniqueId) return Refuse(kName, hInt, static_cast<int32_t>(timeOut));
    const RequestDef req = Row("FP3_FunctionPaymentCheck_Sub");
    auto body = [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
        auto* resp = static_cast<ST_PAYMENT_RESPONSE*>(recs[0]);
        auto read = [&](uint32_t result, const uint8_t* answer, uint16_t len) {
            // Nothing to fill: the result goes back as it came. Otherwise the response is cleared
            // first, so no field of an earlier check survives.
            if (!resp) return result;
            memset(resp, 0, sizeof *resp);
            return DecodePaymentAnswer(answer, len, resp);
        };
        return Call(itf, buf, req, SaturateTimeout(timeOut),
                    [&](GroupWriter& w) {
                        w.U32(VOD_EXT_DEVICE_TAG_FONK_FLAGS, 37);
                        // Always takes 16 bytes and does not stop at a terminator, so the caller's
                        // buffer must be at least that long even for a shorter id.
                        w.Raw(VOD_EXT_DEVICE_ODEME_UNIQUE_ID, bankPaymentUniqueId, 16);
                    },
                    read);
    };
    // A null response cannot be listed as a record, so the same body runs with an empty list.
    if (!response) return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr, {}, body);
    return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr,
                         {{response, ZEPLINK_STRUCT_PAYMENT_RESPONSE, 1}}, body);
}

namespace {

// Common part of both banking refunds. The request is always record 0; the response is record 1
// and is listed only when there is one.
uint32_t RefundExport(const char* name, uint32_t hInt, ST_PAYMENT_REQUEST* request, ST_PAYMENT_RESPONSE* response,
                      uint32_t timeOut) {
    if (!request) return Refuse(name, hInt, static_cast<int32_t>(timeOut));
    auto body = [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
        // The test on response keeps recs[1] from being read when a single record was listed.
        return BankRefund(itf, buf, static_cast<ST_PAYMENT_REQUEST*>(recs[0]),
                          response ? static_cast<ST_PAYMENT_RESPONSE*>(recs[1]) : nullptr, timeOut);
    };
    if (!response)
        return RunExportWith(Export(name), hInt, static_cast<int32_t>(timeOut), nullptr,
                             {{request, ZEPLINK_STRUCT_PAYMENT_REQUEST, 1}}, body);
    return RunExportWith(Export(name), hInt, static_cast<int32_t>(timeOut), nullptr,
                         {{request, ZEPLINK_STRUCT_PAYMENT_REQUEST, 1}, {response, ZEPLINK_STRUCT_PAYMENT_RESPONSE, 1}},
                         body);
}

}  // namespace

// Gives just the result code: without a response, neither the payment fields nor the error pairs
// are decoded.
uint32_t FP3_FunctionBankingRefund(uint32_t hInt, ST_PAYMENT_REQUEST* request, uint32_t timeOut) {
    return RefundExport("FP3_FunctionBankingRefund", hInt, request, nullptr, timeOut);
}

// On success the response gets the payment's fields; on a failure that still brought a body it
// gets the error pairs, so it is worth reading in both cases.
uint32_t FP3_FunctionBankingRefundExt(uint32_t hInt, ST_PAYMENT_REQUEST* request, ST_PAYMENT_RESPONSE* response,
                                      uint32_t timeOut) {
    return RefundExport("FP3_FunctionBankingRefundExt", hInt, request, response, timeOut);
}

uint32_t FP3_FunctionVasPaymentRefund(uint32_t hInt, ST_PAYMENT_REQUEST* request, uint32_t timeOut) {
    static const char kName[] = "FP3_FunctionVasPaymentRefund";
    if (!request) return Refuse(kName, hInt, static_cast<int32_t>(timeOut));
    const RequestDef req = Row("FP3_FunctionVasPaymentRefund_Sub");
    return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr,
                         {{request, ZEPLINK_STRUCT_PAYMENT_REQUEST, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // Read only: unlike BankRefund, this refund sends typeOfPayment
                             // exactly as the caller set it, with function number 36, and goes
                             // through Call since it decodes nothing.
                             const auto* r = static_cast<const ST_PAYMENT_REQUEST*>(recs[0]);
                             return Call(itf, buf, req, SaturateTimeout(timeOut),
                                         [&](GroupWriter& w) { WriteRefund(w, *r, 36, kVasRefund); });
                         });
}

// The interface has no argument for the size of the array, so banks must have room for
// ZEPLINK_MAX_BANK_RESPONSES records; that many may be converted and written.
uint32_t FP3_FunctionBankingBatch(uint32_t hInt, uint16_t bkmId, uint16_t* bankCount, ST_MULTIPLE_BANK_RESPONSE* banks,
                                  uint32_t timeOut) {
    return function::BankingBatch(hInt, bkmId, bankCount, banks, kBankCapacity, timeOut);
}

// The form for callers that keep a smaller array: the capacity limits both the records listed for
// conversion and the rows DecodeBanks writes. *bankCount may still come back larger than it, so
// loop over the smaller of the two.
uint32_t function::BankingBatch(uint32_t hInt, uint16_t bkmId, uint16_t* bankCount, ST_MULTIPLE_BANK_RESPONSE* banks,
                                uint16_t capacity, uint32_t timeOut) {
    static const char kName[] = "FP3_FunctionBankingBatch";
    if (!bankCount || !banks) return Refuse(kName, hInt, static_cast<int32_t>(timeOut));
    const RequestDef req = Row("FP3_FunctionBankingBatch_Sub");
    return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr,
                         {{banks, ZEPLINK_STRUCT_MULTIPLE_BANK_RESP, capacity}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             auto* rows = static_cast<ST_MULTIPLE_BANK_RESPONSE*>(recs[0]);
                             auto read = [&](uint32_t, const uint8_t* answer, uint16_t len) {
                                 return DecodeBanks(answer, len, bankCount, rows, capacity);
                             };
                             return Call(itf, buf, req, SaturateTimeout(timeOut),
                                         [&](GroupWriter& w) {
                                             w.U32(VOD_EXT_DEVICE_TAG_FONK_FLAGS, 15);
                                             // The id is written in BCD here, while a refund sends
                                             // the two bytes of its request field unchanged under
                                             // the same tag.
                                             w.Bcd(VOD_EXT_DEVICE_ODEME_BKM_ID, bkmId, 2);
                                         },
                                         read);
                         });
}

uint32_t FP3_FunctionTransactionInquiry(uint32_t hInt, ST_TRANS_INQUIRY* inquiry, uint32_t timeOut) {
    static const char kName[] = "FP3_FunctionTransactionInquiry";
    if (!inquiry) return Refuse(kName, hInt, static_cast<int32_t>(timeOut));
    const RequestDef req = Row("FP3_FunctionTransactionInquiry_Sub");
    return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr,
                         {{inquiry, ZEPLINK_STRUCT_TRANS_INQUIRY, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // One pointer for both directions: the body writer reads the search
                             // keys from it, and DecodeInquiry later overwrites it with the
                             // answer.
                             auto* q = static_cast<ST_TRANS_INQUIRY*>(recs[0]);
                             auto read = [&](uint32_t, const uint8_t* answer, uint16_t len) {
                                 return DecodeInquiry(answer, len, q);
                             };
                             return Call(itf, buf, req, SaturateTimeout(timeOut),
                                         [&](GroupWriter& w) {
                                             w.U32(VOD_EXT_DEVICE_TAG_FONK_FLAGS, 30);
                                             // Sends the whole field at its fixed width, including
                                             // whatever follows the terminator, so the caller
                                             // should have cleared the record first.
                                             w.Raw(VOD_EXT_DEVICE_ODEME_TERMINAL_ID, q->szTerminalId,
                                                   sizeof q->szTerminalId);
                                             w.U32(VOD_EXT_DEVICE_ODEME_BATCH_NO, q->Batch);
                                             w.U32(VOD_EXT_DEVICE_ODEME_STAN, q->Stan);
                                             w.U16(VOD_EXT_DEVICE_ODEME_BKM_ID, q->BankBkmId);
                                         },
                                         read);
                         });
}

uint32_t FP3_GetOnlineInvoiceInfo(uint32_t hInt, const uint8_t* vkn, uint16_t vknLen, ST_ONLINE_INVOICE_INFO* info,
                                  uint32_t timeOut) {
    static const char kName[] = "FP3_GetOnlineInvoiceInfo";
    if (!vkn || !info) return Refuse(kName, hInt, static_cast<int32_t>(timeOut));
    const RequestDef req = Row("FP3_GetOnlineInvoiceInfo_Sub");
    return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr,
                         {{info, ZEPLINK_STRUCT_ONLINE_INVOICE_INFO, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             auto* r = static_cast<ST_ONLINE_INVOICE_INFO*>(recs[0]);
                             auto read = [&](uint32_t, const uint8_t* answer, uint16_t len) {
                                 // The outcome of the field read is dropped, and this callback
                                 // reports 0 even when the answer lacks some of the fields.
                                 ReadInto(kInvoiceFields, Count(kInvoiceFields), r, sizeof *r, answer, len);
                                 Found f;
                                 // Set only when the raw data is present, and limited like the
                                 // copy itself: a value of 700 bytes gives 512, so the length
                                 // never runs past what was stored.
                                 if (FindValue(kTagInvoiceRawData, answer, len, &f))
                                     r->rawDataLen = Bounded(f.length, kRawDataMax);
                                 // The suffix makes the lambda return an unsigned value like the
                                 // other read callbacks.
                                 return 0u;
                             };
                             return Call(itf, buf, req, SaturateTimeout(timeOut),
                                         [&](GroupWriter& w) {
                                             w.U32(VOD_EXT_DEVICE_TAG_FONK_FLAGS, 35);
                                             w.Raw(VOD_TAG_ONLINE_INVOICE_VKN, vkn, vknLen);
                                         },
                                         read);
                         });
}

uint32_t FP3_FunctionGetUniqueIdList(uint32_t hInt, ST_UNIQUE_ID* ids, uint16_t capacity, uint16_t startPosition,
                                     uint16_t* total, uint16_t* count, uint32_t timeOut) {
    static const char kName[] = "FP3_FunctionGetUniqueIdList";
    if (!ids || !total || !count) return Refuse(kName, hInt, static_cast<int32_t>(timeOut));
    const RequestDef req = Row("FP3_FunctionGetUniqueIdList_Sub");
    auto body = [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
        // With capacity 0 no record is listed and there is no recs[0] to take. The caller's
        // pointer stands in, and DecodeUniqueIds does not write through it then.
        auto* list = capacity ? static_cast<ST_UNIQUE_ID*>(recs[0]) : ids;
        auto read = [&](uint32_t, const uint8_t* answer, uint16_t len) {
            return DecodeUniqueIds(answer, len, list, capacity, total, count);
        };
        return Call(itf, buf, req, SaturateTimeout(timeOut),
                    [&](GroupWriter& w) {
                        w.U32(VOD_EXT_DEVICE_TAG_FONK_FLAGS, 18);
                        // The start position goes out under the tag that carries the two counters
                        // in the answer; the direction alone tells the meanings apart.
                        w.U16(VOD_FISCALPRINTER_MODE_NUMBER_OF_UNIQUE_ID, startPosition);
                    },
                    read);
    };
    // An empty array has no layout to convert (and no ItemCount lines).
    if (capacity == 0) return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr, {}, body);
    return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr,
                         {{ids, ZEPLINK_STRUCT_UNIQUE_ID, capacity}}, body);
}

uint32_t FP3_FunctionCreateUniqueId(uint32_t hInt, uint8_t* uniqueId, uint32_t timeOut) {
    static const char kName[] = "FP3_FunctionCreateUniqueId";
    if (!uniqueId) return Refuse(kName, hInt, static_cast<int32_t>(timeOut));
    static const AnswerField kId = {VOD_FISCALPRINTER_MODE_UNIQUE_ID, 0, AnswerForm::Raw, 0, true, 0, 0, 24};
    const RequestDef req = Row("FP3_FunctionCreateUniqueId_Sub");
    return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr, {},
                         [&](CVovInterface* itf, uint8_t* buf, void* const*) {
                             auto read = [&](uint32_t, const uint8_t* answer, uint16_t len) {
                                 // Up to 24 raw bytes are stored and no terminator is added here,
                                 // so the caller's buffer must hold 24 and should not be used as
                                 // text without one.
                                 return ReadInto(&kId, 1, uniqueId, 24, answer, len);
                             };
                             return Call(itf, buf, req, SaturateTimeout(timeOut),
                                         [&](GroupWriter& w) { w.U32(VOD_EXT_DEVICE_TAG_FONK_FLAGS, 32); }, read);
                         });
}

// Builds the command alone into the caller's buffer, and also serves the export below through
// BuildPaymentTicket. The code is passed by address and written in BCD.
int32_t prepare_PrintPaymentTicket(uint8_t* buf, int32_t MaxSize, uint16_t code) {
    return RunBuilder(kPaymentTicketBuilder, buf, MaxSize,
                      [](GroupWriter& w, const void* args, void*, uint32_t) {
                          w.Bcd(VOD_TAG_HATA_KODU, *static_cast<const uint16_t*>(args), 2);
                      },
                      &code);
}

uint32_t FP3_PrintPaymentTicket(uint32_t hInt, uint64_t hTrx, ST_TRANS_PAYMENT_PRINT* print, uint32_t timeOut) {
    static const char kName[] = "FP3_PrintPaymentTicket";
    // Written out and not made by Export, because this command belongs to a transaction and its
    // handle takes part in the entry and the refusal.
    ExportDef def = {kName, true, false, false, nullptr, false, kSourceFile, nullptr, 0};
    if (!print) return RefuseExport(def, hInt, static_cast<int32_t>(timeOut), &hTrx, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, static_cast<int32_t>(timeOut), &hTrx, {{print, ZEPLINK_STRUCT_TRANS_PAYMENT_PRINT, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // The return code is the one field of the record that goes into the
                             // request.
                             const uint16_t code = static_cast<const ST_TRANS_PAYMENT_PRINT*>(recs[0])->retcode;
                             // The one command's answer is one group: ten records hold
                             // every group that is read, the rest are never written.
                             ST_MULTIPLE_RETURN_CODE results[kPreparedReturnCodes];
                             memset(results, 0, sizeof results);
                             // The size is stamped after the clearing, which would otherwise have
                             // erased it.
                             for (ST_MULTIPLE_RETURN_CODE& r : results) r.size = sizeof r;
                             uint16_t count = 0;
                             Request r;
                             r.def = &kPaymentTicketReq;
                             r.build = BuildPaymentTicket;
                             r.args = &code;
                             r.results = results;
                             r.resultCapacity = kPreparedReturnCodes;
                             // Count and result records are local to this call; what the caller
                             // gets back is the return value.
                             r.count = &count;
                             // The request works on a pointer to the handle, so it is given a
                             // copy. The caller passed the handle by value and would not see a
                             // change.
                             uint64_t own = hTrx;
                             return RunRequest(itf, &own, buf, kWorkBufferSize, r, SaturateTimeout(timeOut));
                         });
}

// ---- Data items ---------------------------------------------------------------------------

uint32_t FP3_Get24HResetTime(uint32_t hInt, ST_PCI_24H_RESET_INFO* info, uint32_t timeOut) {
    // Uses CheckGetEcr for its answer, where the other data items here use CheckFunctionResponse.
    static const RequestDef req = ItemRow("FP3_Get24HResetTime_Sub", kGetType, CheckGetEcr);
    auto read = [](ST_PCI_24H_RESET_INFO* r, uint32_t result, const uint8_t* answer, uint16_t len) {
        // Only a good answer changes the record.
        memset(r, 0, sizeof *r);
        // Stamped again because the clearing has just wiped it; ItemExport does not do so for this
        // item.
        r->size = sizeof *r;
        BcdTimeText(answer, len, VOD_EXT_DEVICE_24H_RESET_START_TIME, r->szStartTime);
        BcdTimeText(answer, len, VOD_EXT_DEVICE_24H_RESET_END_TIME, r->szEndTime);
        // A BCD value stored into a single byte of the record.
        const AnswerField before = {VOD_EXT_DEVICE_24H_RESET_BEFORE_MANAGER, 0, AnswerForm::Bcd, 4, false, 0,
                                    Off(offsetof(ST_PCI_24H_RESET_INFO, BeforeManager)), 1};
        ReadInto(&before, 1, r, sizeof *r, answer, len);
        return result;
    };
    return ItemExport("FP3_Get24HResetTime", req, hInt, info, ZEPLINK_STRUCT_PCI_24H_RESET_INFO, timeOut,
                      VOD_EXT_DEVICE_24H_RESET_START_TIME, false, read);
}

uint32_t FP3_Set24HResetTime(uint32_t hInt, ST_PCI_24H_RESET_INFO* info, uint32_t timeOut) {
    static const char kName[] = "FP3_Set24HResetTime";
    static const RequestDef req = ItemRow("FP3_Set24HResetTime_Sub", kSetPlainType, CheckFunctionResponse);
    if (!info) return Refuse(kName, hInt, static_cast<int32_t>(timeOut));
    return RunExportWith(Export(kName), hInt, static_cast<int32_t>(timeOut), nullptr,
                         {{info, ZEPLINK_STRUCT_PCI_24H_RESET_INFO, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             const auto* r = static_cast<const ST_PCI_24H_RESET_INFO*>(recs[0]);
                             return Call(itf, buf, req, SaturateTimeout(timeOut), [&](GroupWriter& w) {
                                 uint8_t b[2];
                                 // The reverse of BcdTimeText: the text 2330 is packed into the
                                 // bytes 23 30. Four characters are taken, so the texts must be
                                 // filled in full.
                                 HexTextToPacked(b, r->szStartTime, 4);
                                 w.Raw(VOD_EXT_DEVICE_24H_RESET_START_TIME, b, 2);
                                 // The two bytes are used again for the end time, which is why the
                                 // start time has to be written before this line.
                                 HexTextToPacked(b, r->szEndTime, 4);
                                 w.Raw(VOD_EXT_DEVICE_24H_RESET_END_TIME, b, 2);
                                 w.Bcd(VOD_EXT_DEVICE_24H_RESET_BEFORE_MANAGER, r->BeforeManager, 4);
                             });
                         });
}

uint32_t FP3_GetAllowedKDVInfo(uint32_t hInt, ST_ALLOWED_KDV_INFO* info, uint32_t timeOut) {
    static const RequestDef req = ItemRow("FP3_GetAllowedKDVInfo_Sub", kGetType, CheckFunctionResponse);
    auto read = [](ST_ALLOWED_KDV_INFO* r, uint32_t result, const uint8_t* answer, uint16_t len) {
        Found f;
        // Without the list the record keeps its cleared state, so KdvCount is 0, and the result
        // stays that of the check.
        if (!FindValue(VOD_EXT_DEVICE_IZINLI_KDV_LISTESI, answer, len, &f)) return result;
        // Each rate takes two bytes and an odd byte at the end is dropped, so 7 bytes give 3
        // rates. A list of 20 bytes holds 10, of which the first 8 are kept.
        const uint16_t n = f.length / 2;
        r->KdvCount = static_cast<uint8_t>(n < 8 ? n : 8);
        // Low byte first, unlike BigEndian16: E8 03 is 1000. The bound on KdvCount keeps both the
        // source and the list index in range.
        for (uint8_t i = 0; i < r->KdvCount; ++i)
            r->KdvList[i] = static_cast<uint16_t>(f.value[2 * i] | f.value[2 * i + 1] << 8);
        return result;
    };
    return ItemExport("FP3_GetAllowedKDVInfo", req, hInt, info, ZEPLINK_STRUCT_ALLOWED_KDV_INFO, timeOut,
                      VOD_EXT_DEVICE_IZINLI_KDV_LISTESI, true, read);
}

uint32_t FP3_GetNACEInfo(uint32_t hInt, ST_NACE_INFO* info, uint32_t timeOut) {
    static const RequestDef req = ItemRow("FP3_GetNACEInfo_Sub", kGetType, CheckFunctionResponse);
    auto read = [](ST_NACE_INFO* r, uint32_t result, const uint8_t* answer, uint16_t len) {
        Found f;
        if (!FindValue(VOD_EXT_DEVICE_NACE_KOD_LISTESI, answer, len, &f)) return result;
        // Three bytes per code, with an incomplete rest ignored. From 400 bytes come 133 codes,
        // limited to 120, which also fits the 8-bit count and loop index.
        const uint16_t n = f.length / 3;
        r->NaceCount = static_cast<uint8_t>(n < 120 ? n : 120);
        // Each code becomes six hexadecimal characters: the bytes 47 11 01 read as 471101.
        for (uint8_t i = 0; i < r->NaceCount; ++i) BytesToHexText(r->NaceList[i], f.value + 3 * i, 3);
        return result;
    };
    return ItemExport("FP3_GetNACEInfo", req, hInt, info, ZEPLINK_STRUCT_NACE_INFO, timeOut,
                      VOD_EXT_DEVICE_NACE_KOD_LISTESI, true, read);
}

uint32_t FP3_GetLastTransInfo(uint32_t hInt, ST_LAST_TRANS_INFO* info, uint32_t timeOut) {
    static const RequestDef req = ItemRow("FP3_GetLastTransInfo_Sub", kGetType, CheckFunctionResponse);
    auto read = [](ST_LAST_TRANS_INFO* r, uint32_t result, const uint8_t* answer, uint16_t len) {
        // An error from the decoding, such as a cut answer, takes precedence; otherwise the
        // incoming result is passed on. The record keeps what was read in either case.
        const uint32_t rc = DecodeLastTrans(answer, len, r);
        return rc != 0 ? rc : result;
    };
    return ItemExport("FP3_GetLastTransInfo", req, hInt, info, ZEPLINK_STRUCT_LAST_TRANS_INFO, timeOut,
                      VOD_EXT_DEVICE_LAST_TRANS_INFO, true, read);
}

uint32_t FP3_SetDrawerState(uint32_t hInt, uint32_t state, uint32_t timeOut) {
    static const char kName[] = "FP3_SetDrawerState";
    static const RequestDef req = ItemRow("FP3_SetDrawerState_Sub", kSetPlainType, CheckFunctionResponse);
    ExportDef def = Export(kName);
    // Changed on a local copy of the definition, so no other export is affected.
    def.entryBeforePrologue = true;
    // The traced time-out is 0, although the caller's value is the one used for the wait.
    return RunExportWith(def, hInt, 0, nullptr, {},
                         [&](CVovInterface* itf, uint8_t* buf, void* const*) {
                             // Sends and checks by hand to keep control over the exit line below.
                             // Of the state just the low byte is sent.
                             Exchanged e = BuildAndSend(itf, buf, req, SaturateTimeout(timeOut), [&](GroupWriter& w) {
                                 w.U8(VOD_EXT_DEVICE_DRAWER_ACTIVE_FOR_CASH, static_cast<uint8_t>(state));
                             });
                             if (e.rc == 0) {
                                 // A reply that fails its check, or is cut, returns at once and so
                                 // does not reach the exit line at the end.
                                 uint32_t rc =
                                     UnlessCut(CheckFunctionResponse(kSetPlainType, e.replyType, buf, e.len), buf, e.len);
                                 if (rc != 0) return rc;
                             }
                             // Reached after success and after a failed exchange. A request that
                             // did not fit the buffer writes no exit line here; any other outcome
                             // does, with its result code.
                             if (e.rc != DLL_RETCODE_MAX_BUFFER_OVERFLOW)
                                 TraceExit(itf, kSourceFile, __LINE__, req.name, e.rc);
                             return e.rc;
                         });
}
