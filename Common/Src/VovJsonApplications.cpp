// JSON forms of the payment and VAS applications, the loyalty services and
// the loyalty customer query, the invoice information. Member tables on the
// converter frame (VovJsonForms.h).
#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkFiscal.h"

namespace jsonform {

namespace {

// The name goes out as Base64 of the whole field and comes in as text.
const FormMember kApplicationRows[] = {
    Row("name", Kind::Base64OutTextIn, JSON_FIELD(ST_PAYMENT_APPLICATION_INFO, name)),
    UInt("index", JSON_FIELD(ST_PAYMENT_APPLICATION_INFO, index)),
    UInt("u16BKMId", JSON_FIELD(ST_PAYMENT_APPLICATION_INFO, u16BKMId)),
    UInt("Status", JSON_FIELD(ST_PAYMENT_APPLICATION_INFO, Status)),
    UInt("Priority", JSON_FIELD(ST_PAYMENT_APPLICATION_INFO, Priority)),
    UInt("u16AppId", JSON_FIELD(ST_PAYMENT_APPLICATION_INFO, u16AppId)),
    UInt("AppFlag", JSON_FIELD(ST_PAYMENT_APPLICATION_INFO, AppFlag)),
    UInt("AppType", JSON_FIELD(ST_PAYMENT_APPLICATION_INFO, AppType)),
    UInt("AppOpt1", JSON_FIELD(ST_PAYMENT_APPLICATION_INFO, AppOpt1)).Optional(),
    UInt("AppOpt2", JSON_FIELD(ST_PAYMENT_APPLICATION_INFO, AppOpt2)).Optional(),
    UInt("SupportedPayments", JSON_FIELD(ST_PAYMENT_APPLICATION_INFO, SupportedPayments)).Optional(),
};
// Made from the rows alone, with no read order of its own, unlike the two loyalty tables below,
// which are spelled out member by member to carry one.
constexpr FormTable kApplication = Table(kApplicationRows);
// Each LineArgs code tells which numbers go into the text just before it, so the %d marks and the
// code must change together: "Max=%d" goes with Max, a text with no mark goes with None. The first
// text has no code and so must stay free of marks.
const FormTexts kApplicationTexts{
    "JSON TO PAYMENT APPLICATION INFO START >>>>", "JSON TO PAYMENT APPLICATION INFO END <<<<<<", LineArgs::None,
    "PAYMENT APPLICATION INFO TO JSON START >>>> Max=%d", LineArgs::Max,
    "PAYMENT APPLICATION INFO TO JSON END <<<<<<", LineArgs::None,
};

// As in the application rows, name leaves as Base64 and is read as plain text, while CustomerId is
// text both ways.
const FormMember kLoyaltyServiceRows[] = {
    Text("CustomerId", JSON_FIELD(ST_LOYALTY_SERVICE_INFO, CustomerId)),
    UInt("CustomerIdType", JSON_FIELD(ST_LOYALTY_SERVICE_INFO, CustomerIdType)),
    Row("name", Kind::Base64OutTextIn, JSON_FIELD(ST_LOYALTY_SERVICE_INFO, name)),
    UInt("ServiceId", JSON_FIELD(ST_LOYALTY_SERVICE_INFO, ServiceId)),
    UInt("u16AppId", JSON_FIELD(ST_LOYALTY_SERVICE_INFO, u16AppId)),
    UInt("TotalDiscountAmount", JSON_FIELD(ST_LOYALTY_SERVICE_INFO, TotalDiscountAmount)),
};
// Indexes into kLoyaltyServiceRows: name (2) is read before CustomerIdType (1), the rest in row
// order. Adding, removing or moving a row shifts these numbers, so both arrays have to be changed
// together.
const uint8_t kLoyaltyServiceReadOrder[] = {0, 2, 1, 3, 4, 5};
const FormTable kLoyaltyService{kLoyaltyServiceRows, Capacity(kLoyaltyServiceRows), kLoyaltyServiceReadOrder,
                                Capacity(kLoyaltyServiceReadOrder), nullptr};
const FormTexts kLoyaltyServiceTexts{
    "JSON TO LOYALTY SERVICE INFO START >>>>", "JSON TO LOYALTY SERVICE INFO END <<<<<<", LineArgs::None,
    "LOYALTY SERVICE INFO TO JSON START >>>> Max=%d", LineArgs::Max, "LOYALTY SERVICE INFO TO JSON END <<<<<<",
    LineArgs::None,
};

// The raw data goes out as Base64 of all 512 bytes, comes in as text.
const FormMember kLoyaltyReqRows[] = {
    Text("CustomerId", JSON_FIELD(ST_LOYALTY_SERVICE_REQ, CustomerId)),
    UInt("CustomerIdType", JSON_FIELD(ST_LOYALTY_SERVICE_REQ, CustomerIdType)),
    Row("name", Kind::Base64OutTextIn, JSON_FIELD(ST_LOYALTY_SERVICE_REQ, name)),
    Row("rawData", Kind::Base64OutTextIn, JSON_FIELD(ST_LOYALTY_SERVICE_REQ, rawData)),
    UInt("rawDataLen", JSON_FIELD(ST_LOYALTY_SERVICE_REQ, rawDataLen)),
    UInt("ServiceId", JSON_FIELD(ST_LOYALTY_SERVICE_REQ, ServiceId)),
    UInt("Amount", JSON_FIELD(ST_LOYALTY_SERVICE_REQ, Amount)),
    UInt("u16AppId", JSON_FIELD(ST_LOYALTY_SERVICE_REQ, u16AppId)),
};
// Indexes into kLoyaltyReqRows, giving the reading order name, CustomerId, ServiceId, u16AppId,
// CustomerIdType, Amount, rawData, rawDataLen. The eight entries name each of the eight rows once;
// a new row needs its index here too.
const uint8_t kLoyaltyReqReadOrder[] = {2, 0, 5, 7, 1, 6, 3, 4};
const FormTable kLoyaltyReq{kLoyaltyReqRows, Capacity(kLoyaltyReqRows), kLoyaltyReqReadOrder,
                            Capacity(kLoyaltyReqReadOrder), nullptr};
const FormTexts kLoyaltyReqTexts{
    "JSON TO LOYALTY SERVICE REQ START >>>>", "JSON TO LOYALTY SERVICE REQ END <<<<<<", LineArgs::None,
    "LOYALTY SERVICE REQ TO JSON START >>>> Max=%d", LineArgs::Max, "LOYALTY SERVICE REQ TO JSON END <<<<<<",
    LineArgs::None,
};

// Version 0 carries an amount and a currency the record has no field for:
// the reader only notes whether "amount" is there.
const FormMember kInvoiceRows[] = {
    UInt("source", JSON_FIELD(ST_INVOICE_INFO, source)),
    Base64("no", JSON_FIELD(ST_INVOICE_INFO, no)),
    Base64("date", JSON_FIELD(ST_INVOICE_INFO, date)),
    Base64("tck_no", JSON_FIELD(ST_INVOICE_INFO, tck_no)),
    Base64("vk_no", JSON_FIELD(ST_INVOICE_INFO, vk_no)),
    Constant("amount", 0).Optional().SetsIfMissing(1).Upto(0),
    Constant("currency", 949).WriterOnly().Upto(0),
    UInt("flag", JSON_FIELD(ST_INVOICE_INFO, flag)),
};
// The two Upto(0) rows are what separates the versions: version 0 is written with "amount" as 0
// and "currency" as 949, version 1 without either. On reading, "amount" is optional and its
// absence gives version 1, so a text holding only the other members is still accepted.
constexpr FormTable kInvoice = Table(kInvoiceRows);
// The version is in the end text of the reader because it is known only once the members have been
// read; the writer is given it and can log it at the start, after Max.
const FormTexts kInvoiceTexts{
    "JSON TO INVOICE INFO START >>>>", "JSON TO INVOICE INFO END <<<<<<  (Version:%d)", LineArgs::Version,
    "INVOICE INFO TO JSON START >>>> Max=%d (Version:%d)", LineArgs::MaxVersion, "INVOICE INFO  TO JSON END <<<<<<",
    LineArgs::None,
};

}  // namespace

// The size must be that of the struct whose fields the rows describe, which is also the element
// type of the lists passed by the two functions that use this record.
const FormRecord kApplicationList{&kApplication, &kApplicationTexts, sizeof(ST_PAYMENT_APPLICATION_INFO), true, 0,
                                  "stPaymentAppInfo", "Paymnet Application Can't Create!"};
const FormRecord kLoyaltyServiceList{&kLoyaltyService, &kLoyaltyServiceTexts, sizeof(ST_LOYALTY_SERVICE_INFO), true,
                                     0, "stLoyaltyServiceInfo", "Loyalty Service Can't Create!"};
// A single record rather than a list, so the two texts that the list forms carry at the end are
// null here.
const FormRecord kLoyaltyServiceReqForm{&kLoyaltyReq, &kLoyaltyReqTexts, sizeof(ST_LOYALTY_SERVICE_REQ), true, 0,
                                        nullptr, nullptr};
// The only form here with kKeepVersion in place of 0, and the only one whose functions pass a
// version in and out.
const FormRecord kInvoiceInfoForm{&kInvoice, &kInvoiceTexts, sizeof(ST_INVOICE_INFO), true, kKeepVersion, nullptr,
                                  nullptr};

}  // namespace jsonform

using namespace jsonform;

// The count is 8 bits wide, so a larger one is already cut down on arrival: 300 becomes 44 and 256
// becomes 0.
bool JsonToPaymentApplications(CVovInterface* intf, const char* text, ST_PAYMENT_APPLICATION_INFO* list,
                               uint8_t count) {
    // Null because this form has no version to hand back to the caller.
    return ReadList(kApplicationList, intf, text, list, count, nullptr);
}
bool PaymentApplicationsToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PAYMENT_APPLICATION_INFO* list,
                               uint8_t count) {
    return WriteList(kApplicationList, intf, buf, max, list, count, 0);
}
// The first element only fills the one record.
bool JsonToLoyaltyServices(CVovInterface* intf, const char* text, ST_LOYALTY_SERVICE_INFO* service) {
    // The count is fixed at 1, so service need only point to a single struct, however many
    // elements the text holds.
    return ReadList(kLoyaltyServiceList, intf, text, service, 1, nullptr);
}
// Writes up to 255 services, of which JsonToLoyaltyServices takes back just the first.
bool LoyaltyServicesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_LOYALTY_SERVICE_INFO* list,
                           uint8_t count) {
    return WriteList(kLoyaltyServiceList, intf, buf, max, list, count, 0);
}
bool JsonToLoyaltyServiceReq(CVovInterface* intf, const char* text, ST_LOYALTY_SERVICE_REQ* request) {
    return ReadRecord(kLoyaltyServiceReqForm, intf, text, request, nullptr);
}
// The buffer must allow for rawData at full size whatever rawDataLen says: 512 bytes make 171
// groups of 4, that is 684 Base64 characters, before the other members are counted.
bool LoyaltyServiceReqToJson(CVovInterface* intf, char* buf, int32_t max, const ST_LOYALTY_SERVICE_REQ* request) {
    return WriteRecord(kLoyaltyServiceReqForm, intf, buf, max, request, 0);
}
// Reports version 0 for a text with "amount" and 1 for one without; the value of "amount" itself
// is not stored in the record.
bool JsonToInvoiceInfo(CVovInterface* intf, const char* text, ST_INVOICE_INFO* invoice, int32_t* version) {
    return ReadRecord(kInvoiceInfoForm, intf, text, invoice, version);
}
// To answer in the form the caller used, pass on the version that JsonToInvoiceInfo reported.
bool InvoiceInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_INVOICE_INFO* invoice, int32_t version) {
    return WriteRecord(kInvoiceInfoForm, intf, buf, max, invoice, version);
}
