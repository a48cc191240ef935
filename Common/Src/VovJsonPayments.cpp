// JSON forms of the payment request (versions 0 to 6) and of the card read
// result (versions 1 and 2). Member tables on the converter frame
// (VovJsonForms.h); the request's original transaction, card and allowed
// input are hooks, as their presence decides the version.
#include <cstring>

#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkFiscal.h"

namespace jsonform {

namespace {

// f may be a path into a nested record, such as OrgTransData.rrn. The flat rows use this to reach
// the same fields that the OrgTransData object fills.
#define PR_FIELD(f) JSON_FIELD(ST_PAYMENT_REQUEST, f)
#define ORG_FIELD(f) JSON_FIELD(ST_ORG_TRANS_DATA, f)

// The original transaction when it comes as an object. Its instalment count
// is written as well as read, so that a request handed back from version 3
// on reads back whole (a refund is built from it).
const FormMember kOrgTransRows[] = {
    UInt("TransactionAmount", ORG_FIELD(TransactionAmount)),
    UInt("LoyaltyAmount", ORG_FIELD(LoyaltyAmount)),
    UInt("NumberOfinstallments", ORG_FIELD(NumberOfinstallments)),
    Base64("rrn", ORG_FIELD(rrn)),
    Base64("referenceCodeOfTransaction", ORG_FIELD(referenceCodeOfTransaction)),
    Base64("MerchantId", ORG_FIELD(MerchantId)),
    UInt("TransactionType", ORG_FIELD(TransactionType)),
    Base64("AuthorizationCode", ORG_FIELD(AuthorizationCode)),
    Base64("TransactionDate", ORG_FIELD(TransactionDate)),
};
// The offsets are relative to ST_ORG_TRANS_DATA, so both hooks must add the row's own offset
// before they hand the record on.
constexpr FormTable kOrgTrans = Table(kOrgTransRows);

// The card the request carries from version 2 on holds no record data.
const FormMember kFixedCardRows[] = {
    Constant("inputType", 0),
    ConstantText("pan", ""),
    ConstantText("holderName", ""),
    ConstantText("type", "x"),
    ConstantText("expireDate", ""),
};
constexpr FormTable kFixedCard = Table(kFixedCardRows);

// No original transaction object: the flat members follow (version 1).
bool ReadOrgTrans(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, uint8_t* rec) {
    const CVovJsonNode* node = obj->FindMember(m.key);
    if (!node) {
        MemberNotFound(c, m.key);
        // This is what lets the flat rows through, as they are marked OnlyAbove(0). It works only
        // because row 25 comes before them in kPaymentRequestReadOrder.
        c.version = 1;
        return true;
    }
    // A member that is present but null is accepted: no transaction field is read, and the version
    // does not move, so the flat members are not asked for either.
    return node->IsNull() || ReadMembers(c, kOrgTrans, node, rec + m.offset);
}
// Used from version 3 on. Versions 1 and 2 send the same fields through the flat rows instead, and
// version 0 sends none of them.
void WriteOrgTrans(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    WriteMembers(c, kOrgTrans, obj->AddStruct(m.key), rec + m.offset);
}

// Only the card's presence counts.
bool ReadCardPresence(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, uint8_t*) {
    if (!obj->FindMember(m.key)) {
        MemberNotFound(c, m.key);
        // A missing card is no error; the version found so far simply stands.
        return true;
    }
    // With flat members ReadOrgTrans has left 1, and the card raises it to 2. With an OrgTransData
    // object the version is not 1, and the card makes it 3. The step therefore needs row 25 to be
    // read before this one.
    c.version = c.version == 1 ? 2 : 3;
    return true;
}
// The table has only constant rows, so what goes out is the same for every request; rec is passed
// on just to satisfy WriteMembers.
void WriteFixedCard(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    WriteMembers(c, kFixedCard, obj->AddStruct(m.key), rec);
}

// Required after "AllowedPayments"; alone it makes the version 6.
bool ReadAllowedInput(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, uint8_t* rec) {
    // previousFound speaks of the row read just before, so AllowedPayments (30) and AllowedInput
    // (31) must stay neighbours in the read order.
    const bool required = c.previousFound;
    const CVovJsonNode* node = obj->FindMember(m.key);
    if (!node) {
        MemberNotFound(c, m.key);
        return !required;
    }
    rec[m.offset] = node->GetUInt8();
    // Three cases follow: both members give 5, set by the AllowedPayments row and left alone here;
    // AllowedInput alone gives 6; AllowedPayments alone fails above.
    if (!required) c.version = 6;
    return true;
}
// Goes out from version 5 on. AllowedPayments stops at 5, so a version 6 form carries this member
// alone and reads back as 6.
void WriteAllowedInput(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    if (!obj->AddUInt8(m.key, rec[m.offset])) c.failed = true;
}

const FormHook kOrgTransHook{"OrgTransData", ReadOrgTrans, WriteOrgTrans};
const FormHook kCardPresence{"CardPresence", ReadCardPresence, WriteFixedCard};
const FormHook kAllowedInput{"AllowedInput", ReadAllowedInput, WriteAllowedInput};

const FormMember kPaymentRequestRows[] = {
    UInt("typeOfPayment", PR_FIELD(typeOfPayment)),                                     // 0
    UInt("subtypeOfPayment", PR_FIELD(subtypeOfPayment)),
    UInt("payAmount", PR_FIELD(payAmount)),
    UInt("payAmountBonus", PR_FIELD(payAmountBonus)).Optional(),
    UInt("payAmountCurrencyCode", PR_FIELD(payAmountCurrencyCode)),
    UInt("bankBkmId", PR_FIELD(bankBkmId)),                                             // 5
    UInt("numberOfinstallments", PR_FIELD(numberOfinstallments)),
    UInt("LoyaltyServiceId", PR_FIELD(LoyaltyServiceId)),
    UInt("loyaltyTobeRefund", PR_FIELD(payAmountBonus)).OptionalAbove(0).From(1).Upto(2),
    UInt("orginalTransactionAmount", PR_FIELD(OrgTransData.TransactionAmount)).OnlyAbove(0).From(1).Upto(2),
    UInt("orginalLoyaltyAmount", PR_FIELD(OrgTransData.LoyaltyAmount)).OnlyAbove(0).From(1).Upto(2),   // 10
    Base64("rrn", PR_FIELD(OrgTransData.rrn)).OnlyAbove(0).From(1).Upto(2),
    Base64("referenceCodeOfTransaction", PR_FIELD(OrgTransData.referenceCodeOfTransaction)).OnlyAbove(0).From(1).Upto(2),
    Base64("orginalMerchantId", PR_FIELD(OrgTransData.MerchantId)).OnlyAbove(0).From(1).Upto(2),
    UInt("orginalTransactionType", PR_FIELD(OrgTransData.TransactionType)).OnlyAbove(0).From(1).Upto(2),
    Base64("authorizationCode", PR_FIELD(OrgTransData.AuthorizationCode)).OnlyAbove(0).From(1).Upto(2),   // 15
    Base64("terminalId", PR_FIELD(terminalId)),
    Base64("orginalTransactionDate", PR_FIELD(OrgTransData.TransactionDate)).OnlyAbove(0).From(1).Upto(2),
    UInt("batchNo", PR_FIELD(batchNo)),
    UInt("stanNo", PR_FIELD(stanNo)),
    UInt("rawDataLen", PR_FIELD(rawDataLen)),                                           // 20
    CountedBytes("rawData", PR_FIELD(rawData), offsetof(ST_PAYMENT_REQUEST, rawDataLen)),
    Text("paymentName", PR_FIELD(paymentName)).Optional(),
    Text("LoyaltyCustomerId", PR_FIELD(LoyaltyCustomerId)).Optional(),
    Text("paymentInfo", PR_FIELD(paymentInfo)).Optional(),
    Hooked("OrgTransData", nullptr, PR_FIELD(OrgTransData), &kOrgTransHook).From(3),    // 25
    Hooked("stCard", nullptr, 0, 0, &kCardPresence).From(2),
    UInt("transactionFlag", PR_FIELD(transactionFlag)).Optional(),
    UInt("flags", PR_FIELD(flags)).Optional(),
    Text("BankPaymentUniqueId", PR_FIELD(BankPaymentUniqueId)).Optional().Sets(4).From(4),
    Constant("AllowedPayments", 0).Optional().Sets(5).From(5).Upto(5),                  // 30
    Hooked("AllowedInput", nullptr, PR_FIELD(AllowedInput), &kAllowedInput).From(5),
};
// By name the reader takes: the fixed members, the texts, the original
// transaction (an object, or flat members that make the version 1), the
// card, then what later versions add.
const uint8_t kPaymentRequestReadOrder[] = {0,  1,  2,  3,  4,  5,  6,  16, 18, 19, 20, 21, 22, 24, 23, 7,
                                            25, 8,  9,  10, 11, 12, 13, 14, 15, 17, 26, 29, 27, 28, 30, 31};
// Only the lengths are compared. A new row needs its index in the list, and it is up to the editor
// that no index appears twice.
static_assert(sizeof kPaymentRequestReadOrder == sizeof kPaymentRequestRows / sizeof kPaymentRequestRows[0],
              "every row read once");
// Built by hand and not with Table() because the read order differs from the row order. The
// version grows along that order, and a later step replaces an earlier one: an OrgTransData object
// with a card gives 3, and a BankPaymentUniqueId after it makes that 4. Moving row 29 before row
// 26 would lose the 4.
const FormTable kPaymentRequest{kPaymentRequestRows, Capacity(kPaymentRequestRows), kPaymentRequestReadOrder,
                                Capacity(kPaymentRequestReadOrder), nullptr};
// The start line of the writer names the version first and the maximum second, hence VersionMax;
// the card texts below have the opposite order and use MaxVersion.
const FormTexts kPaymentRequestTexts{
    "JSON TO PAYMENT REQUEST START>>>>", "JSON TO PAYMENT REQUEST END (Version=%d)<<<<<<", LineArgs::Version,
    "PAYMENT REQUEST TO JSON START (Version=%d)>>>> Max=%d", LineArgs::VersionMax,
    "PAYMENT REQUEST TO JSON END <<<<<<", LineArgs::None,
};

// The expiry date is read and dropped; its absence makes the version 2.
const FormMember kCardInfoRows[] = {
    UInt("inputType", JSON_FIELD(ST_CARD_INFO, inputType)),
    Text("pan", JSON_FIELD(ST_CARD_INFO, pan)),
    Text("holderName", JSON_FIELD(ST_CARD_INFO, holderName)),
    Base64("type", JSON_FIELD(ST_CARD_INFO, type)),
    ConstantText("expireDate", "    ").Optional().SetsIfMissing(2).Upto(1),
};
// When written, expireDate is four blanks and goes out only up to version 1. A version 2 form thus
// lacks it and is recognised as version 2 when read back.
constexpr FormTable kCardInfo = Table(kCardInfoRows);
const FormTexts kCardInfoTexts{
    "JSON TO CARD INFO START >>>>", "JSON TO CARD INFO END <<<<<<", LineArgs::None,
    "CARD INFO TO JSON START >>>> Max=%d Version=%d", LineArgs::MaxVersion, "CARD INFO TO JSON END <<<<<<",
    LineArgs::None,
};

}  // namespace

const FormRecord kPaymentRequestForm{&kPaymentRequest, &kPaymentRequestTexts, sizeof(ST_PAYMENT_REQUEST), true, kKeepVersion,
                                     nullptr, nullptr};
const FormRecord kCardInfoForm{&kCardInfo, &kCardInfoTexts, sizeof(ST_CARD_INFO), true, kKeepVersion, nullptr, nullptr,
                               nullptr, 1};

}  // namespace jsonform

using namespace jsonform;

// The version is a result: no member states it, the reader derives it from which members are
// present. Passing it on to PaymentRequestToJson gives the same kind of form again.
bool JsonToPaymentRequest(CVovInterface* intf, const char* text, ST_PAYMENT_REQUEST* request, int32_t* version) {
    return ReadRecord(kPaymentRequestForm, intf, text, request, version);
}
// Here the version is an input that selects the rows. The bonus amount has two rows on one field,
// payAmountBonus and, for versions 1 and 2, loyaltyTobeRefund.
bool PaymentRequestToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PAYMENT_REQUEST* request,
                          int32_t version) {
    return WriteRecord(kPaymentRequestForm, intf, buf, max, request, version);
}
// The reported version rests on a single member, expireDate.
bool JsonToCardInfo(CVovInterface* intf, const char* text, ST_CARD_INFO* card, int32_t* version) {
    return ReadRecord(kCardInfoForm, intf, text, card, version);
}
// Versions 1 and 2 differ only in whether the blank expireDate is sent.
bool CardInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_CARD_INFO* card, int32_t version) {
    return WriteRecord(kCardInfoForm, intf, buf, max, card, version);
}
