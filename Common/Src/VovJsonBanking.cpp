// JSON forms of the records of banking and ECR functions: payment response,
// bank batch results, payment ticket print, transaction inquiry, unique
// ids, reset window, allowed VAT rates, NACE codes, last transaction and
// the ECR's transaction handles. Member tables on the converter frame
// (VovJsonForms.h).
#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkDialogs.h"
#include "ZepLinkFunctions.h"

namespace jsonform {

namespace {

// ---- Payment response: the card and error texts first, the BKM id twice.

const FormMember kResponseCardRows[] = {
    Text("pan", JSON_FIELD(ST_CARD_INFO, pan)),
    Text("holderName", JSON_FIELD(ST_CARD_INFO, holderName)),
    UInt("inputType", JSON_FIELD(ST_CARD_INFO, inputType)),
    Base64("type", JSON_FIELD(ST_CARD_INFO, type)),
};
// The row array is const but not constexpr, so at compile time Table can take only its address and
// length; the rows themselves are read at run time. A row added to the array is counted without
// any number to update here.
constexpr FormTable kResponseCard = Table(kResponseCardRows);
const FormMember kResponseErrRows[] = {
    Text("ErrorCode", JSON_FIELD(ST_PAYMENT_ERR_MESSAGE, ErrorCode)),
    Text("ErrorMsg", JSON_FIELD(ST_PAYMENT_ERR_MESSAGE, ErrorMsg)),
    Text("AppErrorCode", JSON_FIELD(ST_PAYMENT_ERR_MESSAGE, AppErrorCode)),
    Text("AppErrorMsg", JSON_FIELD(ST_PAYMENT_ERR_MESSAGE, AppErrorMsg)),
};
constexpr FormTable kResponseErr = Table(kResponseErrRows);
// BP fixes the struct so that the rows below name only the member. A macro outlives the namespace
// braces and stays defined to the end of the file, so each later struct needs a macro name of its
// own: PRP, TI, LTB, LTP, LTR, LTI.
#define BP(f) JSON_FIELD(ST_BANK_PAYMENT, f)
// The card and error tables must be defined before these rows, which take their addresses. Both
// bankBkmId rows read the same field, so a parser gets the same number whichever of the two it
// keeps. transFlag travels as Base64 here, while kLastBankRows writes the member of that name as a
// number; a client cannot decode the two alike.
const FormMember kResponseBankRows[] = {
    Object("stCard", BP(stCard), &kResponseCard),
    Object("stPaymentErrMessage", BP(stPaymentErrMessage), &kResponseErr),
    Text("authorizeCode", BP(authorizeCode)),
    Base64("transFlag", BP(transFlag)),
    Text("rrn", BP(rrn)),
    UInt("numberOfInstallments", BP(numberOfInstallments)),
    Text("bankName", BP(bankName)),
    UInt("bankBkmId", BP(bankBkmId)),
    UInt("batchNo", BP(batchNo)),
    UInt("stan", BP(stan)),
    Text("terminalId", BP(terminalId)),
    Text("merchantId", BP(merchantId)),
    Text("PaymentProvisionId", BP(PaymentProvisionId)),
    Text("BankPaymentUniqueId", BP(BankPaymentUniqueId)),
    UInt("bankBkmId", BP(bankBkmId)),
};
constexpr FormTable kResponseBank = Table(kResponseBankRows);
#define PRP(f) JSON_FIELD(ST_PAYMENT_RESPONSE, f)
// The macro argument is a path, stPayment.stBankPayment, so the JSON is flatter than the struct:
// stBankPayment and payAmount stand at the top level and no stPayment object surrounds them.
const FormMember kPaymentResponseRows[] = {
    Object("stBankPayment", PRP(stPayment.stBankPayment), &kResponseBank),
    UInt("payAmount", PRP(stPayment.payAmount)),
};
constexpr FormTable kPaymentResponse = Table(kPaymentResponseRows);
// The first two texts are null because this record is only written, never read, by the functions
// below. Each LineArgs value must fit the placeholders of the text before it: the start line has
// one %d and so takes Max, the end line has none and takes None. The eighth text is given for this
// record alone.
const FormTexts kPaymentResponseTexts{
    nullptr, nullptr, LineArgs::None,
    "PAYMENT RESPONSE TO JSON START >>>> Max=%d", LineArgs::Max, "PAYMENT RESPONSE TO JSON END <<<<<<", LineArgs::None,
    "JsonResponse_Out =",
};

// ---- Bank batch results, payment ticket print.

const FormMember kBankResponseRows[] = {
    UInt("bkmId", JSON_FIELD(ST_MULTIPLE_BANK_RESPONSE, bkmId)),
    UInt("rescode", JSON_FIELD(ST_MULTIPLE_BANK_RESPONSE, rescode)),
};
// The table describes one bank's entry only. The number of entries is no part of the form; it
// arrives as the count argument of BankResponsesToJson.
constexpr FormTable kBankResponse = Table(kBankResponseRows);
const FormTexts kBankResponseTexts{
    nullptr, nullptr, LineArgs::None,
    "MULTIPLE BANK RESPONSE TO JSON START >>>> Max=%d", LineArgs::Max, "MULTIPLE BANK RESPONSE TO JSON END <<<<<<",
    LineArgs::None,
};

// These rows serve both directions, so renaming a key changes what JsonToTransPaymentPrint looks
// for as well as what TransPaymentPrintToJson writes. The spelling differs between records: this
// one has "stanNo", the payment response "stan" and the inquiry "Stan".
const FormMember kPaymentPrintRows[] = {
    UInt("bankBkmId", JSON_FIELD(ST_TRANS_PAYMENT_PRINT, bankBkmId)),
    Text("terminalId", JSON_FIELD(ST_TRANS_PAYMENT_PRINT, terminalId)),
    UInt("batchNo", JSON_FIELD(ST_TRANS_PAYMENT_PRINT, batchNo)),
    UInt("stanNo", JSON_FIELD(ST_TRANS_PAYMENT_PRINT, stanNo)),
    UInt("retcode", JSON_FIELD(ST_TRANS_PAYMENT_PRINT, retcode)),
};
constexpr FormTable kPaymentPrint = Table(kPaymentPrintRows);
// Both pairs of texts are filled in, as the record is read and written. Only the writer's start
// line takes an argument, because a reader is given no buffer maximum.
const FormTexts kPaymentPrintTexts{
    "JSON TO ST_TRANS_PAYMENT_PRINT START >>>>", "JSON TO ST_TRANS_PAYMENT_PRINT END <<<<<<", LineArgs::None,
    "ST_TRANS_PAYMENT_PRINT TO JSON START >>>> Max=%d", LineArgs::Max, "ST_TRANS_PAYMENT_PRINT TO JSON END <<<<<<",
    LineArgs::None,
};

// ---- Transaction handles kept by the ECR.

const FormMember kHandleRows[] = {
    UInt("Handle", JSON_FIELD(ST_HANDLE_LIST, Handle)),
    UInt("ReceiptAmount", JSON_FIELD(ST_HANDLE_LIST, ReceiptAmount)),
    Text("szMasterOkcSicilNo", JSON_FIELD(ST_HANDLE_LIST, szMasterOkcSicilNo)),
    Text("szUserDefinedTranGroup", JSON_FIELD(ST_HANDLE_LIST, szUserDefinedTranGroup)),
    Text("szUserDefinedTranSubGroup", JSON_FIELD(ST_HANDLE_LIST, szUserDefinedTranSubGroup)),
    UInt("Status", JSON_FIELD(ST_HANDLE_LIST, Status)),
};
// One entry of the handle list. The entry size comes from kHandleList and the number of entries
// from the caller, so neither appears in the rows.
constexpr FormTable kHandle = Table(kHandleRows);
const FormTexts kHandleTexts{
    "JSON TO ST_HANDLE_LIST START >>>>", "JSON TO ST_HANDLE_LIST END <<<<<<", LineArgs::None,
    "ST_HANDLE_LIST TO JSON START >>>> Max=%d", LineArgs::Max, "ST_HANDLE_LIST TO JSON END <<<<<<", LineArgs::None,
};

// ---- Transaction inquiry, unique ids.

#define TI(f) JSON_FIELD(ST_TRANS_INQUIRY, f)
// Response codes come in two kinds here. MessageResponseCode and BankSpecificErrorCode are
// numbers, while szResponseCode and szBankHostResponseCode are texts, which keep leading zeros:
// "05" stays "05", where a number would turn into 5. Changing a row from Text to UInt therefore
// loses information, and a struct field must fit the row's kind.
const FormMember kInquiryRows[] = {
    UInt("BankBkmId", TI(BankBkmId)),
    Text("szTerminalId", TI(szTerminalId)),
    UInt("Batch", TI(Batch)),
    UInt("Stan", TI(Stan)),
    UInt("TransactionType", TI(TransactionType)),
    UInt("ECROptions", TI(ECROptions)),
    UInt("ECROptions2", TI(ECROptions2)),
    UInt("MessageResponseCode", TI(MessageResponseCode)),
    UInt("AuthorisedBank", TI(AuthorisedBank)),
    Text("szResponseCode", TI(szResponseCode)),
    Text("szTransactionDateTime", TI(szTransactionDateTime)),
    UInt("TransactionInformationFlags", TI(TransactionInformationFlags)),
    UInt("ApplicationInformationFlags", TI(ApplicationInformationFlags)),
    Text("szPAN", TI(szPAN)),
    UInt("AuthorisedAmount", TI(AuthorisedAmount)),
    Text("szAuthorisationNumber", TI(szAuthorisationNumber)),
    Text("szBankHostResponseCode", TI(szBankHostResponseCode)),
    Text("szAdditionalResponseDescriptionForDisplay", TI(szAdditionalResponseDescriptionForDisplay)),
    Text("szBankApplicationSpecificInternalErrorDescription", TI(szBankApplicationSpecificInternalErrorDescription)),
    UInt("BankSpecificErrorCode", TI(BankSpecificErrorCode)),
    Text("szPOSApplicationBankVersion", TI(szPOSApplicationBankVersion)),
    Text("szPOSApplicationInternalVersion", TI(szPOSApplicationInternalVersion)),
};
constexpr FormTable kInquiry = Table(kInquiryRows);
const FormTexts kInquiryTexts{
    "JSON TO ST_TRANS_INQUIRY START >>>>", "JSON TO ST_TRANS_INQUIRY END <<<<<<", LineArgs::None,
    "ST_TRANS_INQUIRY TO JSON START >>>> Max=%d", LineArgs::Max, "ST_TRANS_INQUIRY TO JSON END <<<<<<", LineArgs::None,
};

// Base64 turns every three bytes into four plain characters, so six bytes give eight, and an
// identifier with zero or unprintable bytes still fits a JSON string. The reserved members travel
// as well, so that a list written and read back keeps them.
const FormMember kUniqueIdRows[] = {
    Base64("uniqueId", JSON_FIELD(ST_UNIQUE_ID, uniqueId)),
    UInt("reserved1", JSON_FIELD(ST_UNIQUE_ID, reserved1)),
    UInt("reserved2", JSON_FIELD(ST_UNIQUE_ID, reserved2)),
};
constexpr FormTable kUniqueId = Table(kUniqueIdRows);
const FormTexts kUniqueIdTexts{
    "JSON TO UniqueID START >>>>", "JSON TO UniqueID END <<<<<<", LineArgs::None,
    "UniqueID TO JSON START >>>> Max=%d", LineArgs::Max, "UniqueID TO JSON END <<<<<<", LineArgs::None,
};

// ---- Data items.

const FormMember kResetRows[] = {
    Text("szStartTime", JSON_FIELD(ST_PCI_24H_RESET_INFO, szStartTime)),
    Text("szEndTime", JSON_FIELD(ST_PCI_24H_RESET_INFO, szEndTime)),
    UInt("BeforeManager", JSON_FIELD(ST_PCI_24H_RESET_INFO, BeforeManager)),
};
constexpr FormTable kReset = Table(kResetRows);
// The reader's two texts carry no START or END word; in a log only the arrows tell them apart,
// >>>> for the start and <<<<<< for the end.
const FormTexts kResetTexts{
    "JSON TO ST_PCI_24H_RESET_INFO >>>>", "JSON TO ST_PCI_24H_RESET_INFO <<<<<<", LineArgs::None,
    "ST_PCI_24H_RESET_INFO TO JSON START >>>> Max=%d", LineArgs::Max, "ST_PCI_24H_RESET_INFO TO JSON END <<<<<<",
    LineArgs::None,
};

// The lists hold their counts' entries, never more than the record has.
const FormArray kKdvCount{sizeof(uint16_t), 8, JSON_COUNT(ST_ALLOWED_KDV_INFO, KdvCount), kNoCount,
                          JSON_COUNT(ST_ALLOWED_KDV_INFO, KdvCount), kNoCount, false, false, nullptr, "KdvList"};
// The element size of two bytes is given twice, in kKdvCount and in the KdvList row, and the two
// must agree. With the limit of 8 entries the list covers 16 bytes of the record. The limit has to
// follow if the struct's array ever changes its length.
const FormMember kKdvRows[] = {
    UInt("KdvCount", JSON_FIELD(ST_ALLOWED_KDV_INFO, KdvCount)),
    CountedNumbers("KdvList", JSON_FIELD(ST_ALLOWED_KDV_INFO, KdvList), sizeof(uint16_t), &kKdvCount),
};
constexpr FormTable kKdv = Table(kKdvRows);
const FormTexts kKdvTexts{
    nullptr, nullptr, LineArgs::None,
    "ST_ALLOWED_KDV_INFO TO JSON START >>>> Max=%d", LineArgs::Max, "ST_ALLOWED_KDV_INFO TO JSON END <<<<<<",
    LineArgs::None,
};

// Entries lie 7 bytes apart and there are at most 120, so the list covers 840 bytes and entry 3
// starts 21 bytes into NaceList. NaceCount decides how many of them are used.
const FormArray kNaceCount{7, 120, JSON_COUNT(ST_NACE_INFO, NaceCount), kNoCount, JSON_COUNT(ST_NACE_INFO, NaceCount),
                           kNoCount, false, false, nullptr, "NaceList"};
// The 7 must match the step in kNaceCount. Unlike the VAT rates, the codes are fixed-width texts,
// hence Texts in place of CountedNumbers.
const FormMember kNaceRows[] = {
    UInt("NaceCount", JSON_FIELD(ST_NACE_INFO, NaceCount)),
    Texts("NaceList", JSON_FIELD(ST_NACE_INFO, NaceList), 7, &kNaceCount),
};
constexpr FormTable kNace = Table(kNaceRows);
const FormTexts kNaceTexts{
    nullptr, nullptr, LineArgs::None,
    "ST_NACE_INFO TO JSON START >>>> Max=%d", LineArgs::Max, "ST_NACE_INFO TO JSON END <<<<<<", LineArgs::None,
};

// ---- Last transaction: all 24 payments, used or not.

const FormMember kLastErrRows[] = {
    Text("ErrorCode", JSON_FIELD(ST_LAST_TRANS_ERR_MESSAGE, ErrorCode)),
    Text("ErrorMsg", JSON_FIELD(ST_LAST_TRANS_ERR_MESSAGE, ErrorMsg)),
    Text("AppErrorCode", JSON_FIELD(ST_LAST_TRANS_ERR_MESSAGE, AppErrorCode)),
    Text("AppErrorMsg", JSON_FIELD(ST_LAST_TRANS_ERR_MESSAGE, AppErrorMsg)),
};
// The four keys equal those of kResponseErr, yet the table cannot be shared: its rows are bound to
// the fields of another struct, ST_LAST_TRANS_ERR_MESSAGE, whose layout need not be the same.
constexpr FormTable kLastErr = Table(kLastErrRows);
#define LTB(f) JSON_FIELD(ST_LAST_TRANS_BANK_PAYMENT, f)
const FormMember kLastBankRows[] = {
    UInt("batchNo", LTB(batchNo)),
    UInt("stan", LTB(stan)),
    Text("datetime", LTB(datetime)),
    UInt("bankBkmId", LTB(bankBkmId)),
    Text("authorizeCode", LTB(authorizeCode)),
    UInt("transFlag", LTB(transFlag)),
    Text("terminalId", LTB(terminalId)),
    Text("merchantId", LTB(merchantId)),
    Text("rrn", LTB(rrn)),
    Object("stPaymentErrMessage", LTB(stPaymentErrMessage), &kLastErr),
};
constexpr FormTable kLastBank = Table(kLastBankRows);
// LTB, LTP, LTR and LTI differ by one letter but each names another struct. Several members, such
// as flags, exist in more than one of them, so a mixed-up macro can compile and still bind a row
// to the wrong place.
#define LTP(f) JSON_FIELD(ST_LAST_TRANS_PAYMENT, f)
const FormMember kLastPaymentRows[] = {
    UInt("flags", LTP(flags)),
    Text("dateOfPayment", LTP(dateOfPayment)),
    UInt("typeOfPayment", LTP(typeOfPayment)),
    UInt("subtypeOfPayment", LTP(subtypeOfPayment)),
    UInt("orgAmount", LTP(orgAmount)),
    UInt("orgAmountCurrencyCode", LTP(orgAmountCurrencyCode)),
    UInt("payAmount", LTP(payAmount)),
    UInt("payAmountCurrencyCode", LTP(payAmountCurrencyCode)),
    UInt("cashBackAmountInTL", LTP(cashBackAmountInTL)),
    UInt("cashBackAmountInDoviz", LTP(cashBackAmountInDoviz)),
    Object("stBankPayment", LTP(stBankPayment), &kLastBank),
};
constexpr FormTable kLastPayment = Table(kLastPaymentRows);
#define LTR(f) JSON_FIELD(ST_LAST_TRANS_REVERSE, f)
// The reversal uses its own spelling for data that the bank payment also has: "BkmId", "Rrn",
// "Batch" and "Stan" here against "bankBkmId", "rrn", "batchNo" and "stan" there.
const FormMember kLastReverseRows[] = {
    UInt("AmountTobeRefund", LTR(AmountTobeRefund)),
    UInt("currencyOfRefundAmount", LTR(currencyOfRefundAmount)),
    UInt("TypeOfRefund", LTR(TypeOfRefund)),
    UInt("BkmId", LTR(BkmId)),
    Text("Rrn", LTR(Rrn)),
    Text("AuthorizationNumber", LTR(AuthorizationNumber)),
    Text("TerminalId", LTR(TerminalId)),
    UInt("Batch", LTR(Batch)),
    UInt("Stan", LTR(Stan)),
    UInt("flags", LTR(flags)),
};
constexpr FormTable kLastReverse = Table(kLastReverseRows);
// All four count places hold kNoCount, so the output does not shrink when fewer payments were
// made. Each payment has 10 plain values, 9 in its bank object and 4 in the error object, 23
// together; 24 payments make 552 values. The caller's buffer has to allow for that even for a
// ticket with a single payment.
const FormArray kLastPaymentArray{sizeof(ST_LAST_TRANS_PAYMENT), 24, kNoCount, kNoCount, kNoCount, kNoCount,
                                  false, false, nullptr, "stPayment"};
#define LTI(f) JSON_FIELD(ST_LAST_TRANS_INFO, f)
// The stPayment row needs two descriptions: kLastPayment tells what one payment looks like,
// kLastPaymentArray how far apart the payments lie and how many there are. stReversePayment is a
// single object and needs only its table.
const FormMember kLastTransRows[] = {
    UInt("Flags", LTI(Flags)),
    Text("DateOfTransaction", LTI(DateOfTransaction)),
    UInt("transactionFiscalType", LTI(transactionFiscalType)),
    UInt("ticketType", LTI(ticketType)),
    UInt("SourceType", LTI(SourceType)),
    Array("stPayment", LTI(stPayment), &kLastPayment, &kLastPaymentArray),
    Object("stReversePayment", LTI(stReversePayment), &kLastReverse),
    UInt("TotalReceiptAmount", LTI(TotalReceiptAmount)),
    UInt("TotalReceiptTax", LTI(TotalReceiptTax)),
    UInt("ZNo", LTI(ZNo)),
    UInt("FNo", LTI(FNo)),
    UInt("EkuNo", LTI(EkuNo)),
};
constexpr FormTable kLastTrans = Table(kLastTransRows);
const FormTexts kLastTransTexts{
    nullptr, nullptr, LineArgs::None,
    "ST_LAST_TRANS_INFO TO JSON START >>>> Max=%d", LineArgs::Max, "ST_LAST_TRANS_INFO TO JSON END <<<<<<",
    LineArgs::None,
};

}  // namespace

// The forms stand outside the unnamed namespace, while their tables and texts stay inside it and
// are reached by address. In C++ a const object at namespace scope is local to its file unless an
// earlier declaration makes it extern.
const FormRecord kPaymentResponseForm{&kPaymentResponse, &kPaymentResponseTexts, sizeof(ST_PAYMENT_RESPONSE), false, 0,
                                      nullptr, nullptr};
// FormRecord is one type for all records, so the compiler does not check that the table, the
// sizeof and the list type passed by the function belong to the same struct. Change them together.
const FormRecord kBankResponseList{&kBankResponse, &kBankResponseTexts, sizeof(ST_MULTIPLE_BANK_RESPONSE), false, 0,
                                   nullptr, "BankResponse Can't Create!"};
const FormRecord kTransPaymentPrintForm{&kPaymentPrint, &kPaymentPrintTexts, sizeof(ST_TRANS_PAYMENT_PRINT), true, 0,
                                        nullptr, nullptr};
// The two lists that are read as well as written, this one and kUniqueIdList, carry a list name;
// the bank response list, which is only written, passes null there.
const FormRecord kHandleList{&kHandle, &kHandleTexts, sizeof(ST_HANDLE_LIST), true, 0, "pstHandleList",
                             "Handle Can't Create!"};
const FormRecord kTransInquiryForm{&kInquiry, &kInquiryTexts, sizeof(ST_TRANS_INQUIRY), true, 0, nullptr, nullptr};
const FormRecord kUniqueIdList{&kUniqueId, &kUniqueIdTexts, sizeof(ST_UNIQUE_ID), true, 0, "stUniqueIdList",
                               "UniqueID Can't Create!"};
const FormRecord kPci24hResetInfoForm{&kReset, &kResetTexts, sizeof(ST_PCI_24H_RESET_INFO), true, 0, nullptr,
                                      nullptr};
const FormRecord kAllowedKdvInfoForm{&kKdv, &kKdvTexts, sizeof(ST_ALLOWED_KDV_INFO), false, 0, nullptr, nullptr};
const FormRecord kNaceInfoForm{&kNace, &kNaceTexts, sizeof(ST_NACE_INFO), false, 0, nullptr, nullptr};
// The fourth value is false for the records that have no reader in this file and true for those
// that have one. Adding a reader for the last transaction means revisiting it, along with the null
// reader texts.
const FormRecord kLastTransInfoForm{&kLastTrans, &kLastTransTexts, sizeof(ST_LAST_TRANS_INFO), false, 0, nullptr,
                                    nullptr};

}  // namespace jsonform

using namespace jsonform;

// The maximum comes last in this writer's arguments.
bool PaymentResponseToJson(CVovInterface* intf, char* buf, const ST_PAYMENT_RESPONSE* response, int32_t max) {
    // The maximum and the record change places here, since WriteRecord wants the maximum first.
    // The closing 0 is the version, and no row of this record depends on one.
    return WriteRecord(kPaymentResponseForm, intf, buf, max, response, 0);
}
// The list must hold at least count entries; nothing in the entries themselves marks the end.
bool BankResponsesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_MULTIPLE_BANK_RESPONSE* list,
                         uint16_t count) {
    return WriteList(kBankResponseList, intf, buf, max, list, count, 0);
}
// The record is filled in the caller's storage. The final nullptr stands where readers of
// versioned records hand over a version pointer; this record has a single layout.
bool JsonToTransPaymentPrint(CVovInterface* intf, const char* text, ST_TRANS_PAYMENT_PRINT* print) {
    return ReadRecord(kTransPaymentPrintForm, intf, text, print, nullptr);
}
bool TransPaymentPrintToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TRANS_PAYMENT_PRINT* print) {
    return WriteRecord(kTransPaymentPrintForm, intf, buf, max, print, 0);
}
bool JsonToTransInquiry(CVovInterface* intf, const char* text, ST_TRANS_INQUIRY* inquiry) {
    return ReadRecord(kTransInquiryForm, intf, text, inquiry, nullptr);
}
bool TransInquiryToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TRANS_INQUIRY* inquiry) {
    return WriteRecord(kTransInquiryForm, intf, buf, max, inquiry, 0);
}
// The count goes in by value, so the caller does not learn through it how many entries the text
// held. The array belongs to the caller and must have room for count entries.
bool JsonToUniqueIds(CVovInterface* intf, const char* text, ST_UNIQUE_ID* list, uint16_t count) {
    return ReadList(kUniqueIdList, intf, text, list, count, nullptr);
}
bool UniqueIdsToJson(CVovInterface* intf, char* buf, int32_t max, const ST_UNIQUE_ID* list, uint16_t count) {
    return WriteList(kUniqueIdList, intf, buf, max, list, count, 0);
}
bool JsonToPci24hResetInfo(CVovInterface* intf, const char* text, ST_PCI_24H_RESET_INFO* info) {
    return ReadRecord(kPci24hResetInfoForm, intf, text, info, nullptr);
}
bool Pci24hResetInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PCI_24H_RESET_INFO* info) {
    return WriteRecord(kPci24hResetInfoForm, intf, buf, max, info, 0);
}
bool AllowedKdvInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_ALLOWED_KDV_INFO* info) {
    return WriteRecord(kAllowedKdvInfoForm, intf, buf, max, info, 0);
}
bool NaceInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_NACE_INFO* info) {
    return WriteRecord(kNaceInfoForm, intf, buf, max, info, 0);
}
bool LastTransInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_LAST_TRANS_INFO* info) {
    return WriteRecord(kLastTransInfoForm, intf, buf, max, info, 0);
}
// As with the unique ids, count describes the caller's array and does not come back changed. The
// bool is the only result besides the filled entries.
bool JsonToHandleList(CVovInterface* intf, const char* text, ST_HANDLE_LIST* list, uint16_t count) {
    return ReadList(kHandleList, intf, text, list, count, nullptr);
}
bool HandleListToJson(CVovInterface* intf, char* buf, int32_t max, const ST_HANDLE_LIST* list, uint16_t count) {
    return WriteList(kHandleList, intf, buf, max, list, count, 0);
}
