// JSON forms of what ECR functions return or take: VAS payment services,
// the loyalty process, the close result. Member tables on the converter
// frame (VovJsonForms.h).
#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkFiscal.h"

namespace jsonform {

namespace {

// These offsets are relative to one list entry; kVasPaymentArray supplies the entry size that
// leads from one to the next.
const FormMember kVasPaymentRows[] = {
    Text("PaymentName", JSON_FIELD(ST_VAS_PAYMENT_SERVICE, PaymentName)),
    UInt("PaymentType", JSON_FIELD(ST_VAS_PAYMENT_SERVICE, PaymentType)),
};
constexpr FormTable kVasPayment = Table(kVasPaymentRows);
// As many entries as the ECR reported, never more than the record holds,
// and no list at all for none.
const FormArray kVasPaymentArray{sizeof(ST_VAS_PAYMENT_SERVICE), ZEPLINK_MAX_VAS_PAYMENT_SERVICES,
                                 JSON_COUNT(ST_VAS_PAYMENT_SERVICE_INFO, nbPaymentCount), kNoCount,
                                 JSON_COUNT(ST_VAS_PAYMENT_SERVICE_INFO, nbPaymentCount), kNoCount,
                                 true, false, nullptr, "List"};
// One field serves twice: nbPaymentCount goes out as it stands and also limits the list. If the
// ECR reports more entries than the record can hold, the number sent is larger than the list that
// follows it.
const FormMember kVasServiceRows[] = {
    UInt("nbPaymentCount", JSON_FIELD(ST_VAS_PAYMENT_SERVICE_INFO, nbPaymentCount)),
    Array("List", JSON_FIELD(ST_VAS_PAYMENT_SERVICE_INFO, List), &kVasPayment, &kVasPaymentArray),
};
constexpr FormTable kVasService = Table(kVasServiceRows);
// The reader's texts are null because this list is only written.
const FormTexts kVasServiceTexts{
    nullptr, nullptr, LineArgs::None,
    "VAS PAYMENT SERVICE INFO TO JSON START >>>> Max=%d", LineArgs::Max, "VAS PAYMENT SERVICE INFO TO JSON END <<<<<<",
    LineArgs::None,
};

// The loyalty data goes out whole, whatever its length says.
const FormMember kLoyaltyProcessRows[] = {
    UInt("AppId", JSON_FIELD(ST_LOYALTY_PROCESS, AppId)),
    UInt("ServiceId", JSON_FIELD(ST_LOYALTY_PROCESS, ServiceId)),
    Text("CustomerId", JSON_FIELD(ST_LOYALTY_PROCESS, CustomerId)),
    UInt("Command", JSON_FIELD(ST_LOYALTY_PROCESS, Command)),
    UInt("Version", JSON_FIELD(ST_LOYALTY_PROCESS, Version)),
    Base64("LoyaltyData", JSON_FIELD(ST_LOYALTY_PROCESS, LoyaltyData)),
    UInt("LoyaltyDataLen", JSON_FIELD(ST_LOYALTY_PROCESS, LoyaltyDataLen)),
};
// As the LoyaltyData row covers the full field, whoever takes the form needs LoyaltyDataLen to
// tell the data from the filling behind it.
constexpr FormTable kLoyaltyProcess = Table(kLoyaltyProcessRows);
const FormTexts kLoyaltyProcessTexts{
    "JSON TO ST_LOYALTY_PROCESS >>>>", "JSON TO ST_LOYALTY_PROCESS <<<<<<", LineArgs::None,
    "ST_LOYALTY_PROCESS TO JSON START >>>> Max=%d", LineArgs::Max, "ST_LOYALTY_PROCESS TO JSON END <<<<<<",
    LineArgs::None,
};

const FormMember kCloseRows[] = {
    UInt("EkuNo", JSON_FIELD(ST_CLOSE, EkuNo)),
    UInt("ZNo", JSON_FIELD(ST_CLOSE, ZNo)),
    UInt("FisNo", JSON_FIELD(ST_CLOSE, FisNo)),
};
// None of these rows has a version bound, so the version 0 that CloseToJson passes leaves no
// member out.
constexpr FormTable kClose = Table(kCloseRows);
const FormTexts kCloseTexts{
    nullptr, nullptr, LineArgs::None,
    "ST_CLOSE TO JSON START >>>> Max=%d", LineArgs::Max, "ST_CLOSE TO JSON END <<<<<<", LineArgs::None,
};

}  // namespace

// The size is that of one ST_VAS_PAYMENT_SERVICE_INFO; the number of them is given separately to
// WriteList.
const FormRecord kVasPaymentServiceList{&kVasService, &kVasServiceTexts, sizeof(ST_VAS_PAYMENT_SERVICE_INFO), false, 0,
                                        nullptr, "VAS Payment Service Can't Create!"};
const FormRecord kLoyaltyProcessForm{&kLoyaltyProcess, &kLoyaltyProcessTexts, sizeof(ST_LOYALTY_PROCESS), true, 0,
                                     nullptr, nullptr};
const FormRecord kCloseForm{&kClose, &kCloseTexts, sizeof(ST_CLOSE), false, 0, nullptr, nullptr};

}  // namespace jsonform

using namespace jsonform;

// Two counts are at work: count is the number of records in the outer list, at most 255 by its
// type, while each record's own nbPaymentCount governs its inner "List".
bool VasPaymentServicesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_VAS_PAYMENT_SERVICE_INFO* list,
                              uint8_t count) {
    return WriteList(kVasPaymentServiceList, intf, buf, max, list, count, 0);
}
// The form has a single version, so no slot is passed for reporting one. The member called
// "Version" is ordinary data of the record and selects nothing.
bool JsonToLoyaltyProcess(CVovInterface* intf, const char* text, ST_LOYALTY_PROCESS* process) {
    return ReadRecord(kLoyaltyProcessForm, intf, text, process, nullptr);
}
// The 0 is the form's version and has nothing to do with the record's own Version field, which
// goes out as data.
bool LoyaltyProcessToJson(CVovInterface* intf, char* buf, int32_t max, const ST_LOYALTY_PROCESS* process) {
    return WriteRecord(kLoyaltyProcessForm, intf, buf, max, process, 0);
}
// Has no counterpart that reads: a close result only travels outwards, which is why kCloseTexts
// leaves the reader's lines null.
bool CloseToJson(CVovInterface* intf, char* buf, int32_t max, const ST_CLOSE* close) {
    return WriteRecord(kCloseForm, intf, buf, max, close, 0);
}
