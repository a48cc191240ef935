// Every form on the frame, as the generated cases drive it.
#pragma once

#include <vector>

#include "FormCases.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkStorage.h"

namespace formtest {

// The PLU writer leaves out the modification time its reader requires.
inline std::string AddLastModified(const std::string& text) {
    // Drops the opening brace of the text and puts a new one in front with the extra member, so
    // {"deptIndex":2} becomes {"lastModified":0,"deptIndex":2}. The text must be an object with at
    // least one member, or the added comma would be left dangling.
    return "{\"lastModified\":0," + text.substr(1);
}

// A request's raw data of five bytes.
inline void FiveRawBytes(uint8_t* rec, int) {
    // The hook gets plain bytes, so the cast holds only when the case's form describes an
    // ST_PAYMENT_REQUEST. The second argument plays no part.
    ST_PAYMENT_REQUEST& r = *reinterpret_cast<ST_PAYMENT_REQUEST*>(rec);
    r.rawDataLen = 5;
    // The first and last bytes are zero and two are above 0x7F, so code that treated the data as a
    // C string would lose part of it. The count is given for the same reason: a string copy would
    // stop at once.
    memcpy(r.rawData, "\x00\x01\xfe\xff\x00", 5);
}

// Sets a length of 3 and clears the array from its fourth byte to its end; the first three bytes
// keep what the record already held. Only the version 1 case uses it, because the version 0 text
// has no raw data.
inline void SmallRawData(uint8_t* rec, int) {
    ST_ONLINE_INVOICE_INFO& r = *reinterpret_cast<ST_ONLINE_INVOICE_INFO*>(rec);
    r.rawDataLen = 3;
    memset(r.rawData + 3, 0, sizeof r.rawData - 3);
}
// The tax-free writer names the identity number "ID" and leaves the country
// code out; its reader wants them as "VKN" and "CountryCode".
inline std::string AddCountryCode(const std::string& text) {
    std::string out = text;
    // The search includes both quotes and the colon, so "IDDate" is not taken for "ID". The 5 is
    // the length of that pattern. With {"ID":"1"} the result is {"CountryCode":"","VKN":"1"};
    // without an "ID" member only the country code is added.
    const size_t at = out.find("\"ID\":");
    if (at != std::string::npos) out.replace(at, 5, "\"VKN\":");
    return "{\"CountryCode\":\"\"," + out.substr(1);
}

// The version-0 hash travels as the bytes of 64 upper-case hex digits.
inline void HexHash(uint8_t* rec, int) {
    ST_EKU_MODULE_INFO& r = *reinterpret_cast<ST_EKU_MODULE_INFO*>(rec);
    // Copies the 64 digits without a terminator, which the next line adds at index 64, so szHash
    // must have room for 65 bytes.
    memcpy(r.Device.szHash, "00FF10EF2030A0B0C0D0E0F0123456789ABCDEF0000000000000000000000000", 64);
    r.Device.szHash[64] = 0;
}

// Each row gives a label, a form and a record count, where -1 stands for a single object and a
// positive number for a list. A form with several versions has a row for each one listed, and the
// hooks above are attached only where a form needs them. AddLastModified and AddCountryCode change
// the written text, while the others change the record. LoyaltyServices has a count of 1 because
// its reader fills one record only.
inline const std::vector<Case>& AllCases() {
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. The values are positional: a row that sets the final flag must also spell out the
    // text hook before it as nullptr, and shorter rows take the defaults of Case. The two numbers
    // after the count are equal except in "InterfaceXmlData v0" and "GiderPusulasi v0", which pair
    // 0 with 1, so neither can stand in for the other.
    static const std::vector<Case> cases = {
        {"TaxRates", &kTaxRateList, 3, 0, 0, nullptr, nullptr},
        {"Departments v0", &kDepartmentList, 3, 0, 0, nullptr, nullptr},
        {"Departments v1", &kDepartmentList, 3, 1, 1, nullptr, nullptr},
        {"Exchanges", &kExchangeList, 2, 0, 0, nullptr, nullptr},
        {"ExchangeProfiles", &kExchangeProfileList, 4, 0, 0, nullptr, nullptr},
        {"TicketHeader", &kTicketHeaderForm, -1, 0, 0, nullptr, nullptr},
        {"UserMessages", &kUserMessageList, 3, 0, 0, nullptr, nullptr},
        {"UserMessagesEx", &kUserMessageExList, 2, 0, 0, nullptr, nullptr},
        {"Cashiers", &kCashierList, 3, 0, 0, nullptr, nullptr},
        {"ReturnCodes", &kReturnCodeList, 3, 0, 0, nullptr, nullptr},
        {"PluRecord", &kPluRecordForm, -1, 0, 0, nullptr, nullptr, AddLastModified},
        {"PluGroups", &kPluGroupList, 3, 0, 0, nullptr, nullptr},
        {"PaymentApplications", &kApplicationList, 3, 0, 0, nullptr, nullptr},
        {"LoyaltyServices", &kLoyaltyServiceList, 1, 0, 0, nullptr, nullptr},
        {"LoyaltyServiceReq", &kLoyaltyServiceReqForm, -1, 0, 0, nullptr, nullptr},
        {"InvoiceInfo v0", &kInvoiceInfoForm, -1, 0, 0, nullptr, nullptr},
        {"InvoiceInfo v1", &kInvoiceInfoForm, -1, 1, 1, nullptr, nullptr},
        {"PaymentRequest v1", &kPaymentRequestForm, -1, 1, 1, FiveRawBytes, nullptr},
        {"PaymentRequest v2", &kPaymentRequestForm, -1, 2, 2, FiveRawBytes, nullptr},
        {"PaymentRequest v3", &kPaymentRequestForm, -1, 3, 3, FiveRawBytes, nullptr},
        {"PaymentRequest v4", &kPaymentRequestForm, -1, 4, 4, FiveRawBytes, nullptr},
        {"PaymentRequest v5", &kPaymentRequestForm, -1, 5, 5, FiveRawBytes, nullptr},
        {"PaymentRequest v6", &kPaymentRequestForm, -1, 6, 6, FiveRawBytes, nullptr},
        {"CardInfo v1", &kCardInfoForm, -1, 1, 1, nullptr, nullptr},
        {"CardInfo v2", &kCardInfoForm, -1, 2, 2, nullptr, nullptr},
        {"InterfaceXmlData v0", &kInterfaceXmlDataForm, -1, 0, 1, nullptr, nullptr},
        {"GlobalXmlData", &kGlobalXmlDataForm, -1, 0, 0, nullptr, nullptr},
        {"OnlineInvoiceInfo v0", &kOnlineInvoiceInfoForm, -1, 0, 0, nullptr, nullptr},
        {"OnlineInvoiceInfo v1", &kOnlineInvoiceInfoForm, -1, 1, 1, SmallRawData, nullptr},
        {"TaxFreeInfo", &kTaxFreeInfoForm, -1, 0, 0, nullptr, nullptr, AddCountryCode},
        {"SmmData", &kSmmDataForm, -1, 0, 0, nullptr, nullptr},
        {"SmmBilgiFisiData", &kSmmBilgiFisiDataForm, -1, 0, 0, nullptr, nullptr},
        {"GiderPusulasi v0", &kGiderPusulasiForm, -1, 0, 1, nullptr, nullptr},
        {"EBilet", &kEBiletForm, -1, 0, 0, nullptr, nullptr},
        {"EIrsaliyeBilgi", &kEIrsaliyeBilgiForm, -1, 0, 0, nullptr, nullptr},
        {"LoyaltyProcess", &kLoyaltyProcessForm, -1, 0, 0, nullptr, nullptr},
        {"VasPaymentServices", &kVasPaymentServiceList, 2, 0, 0, nullptr, nullptr, nullptr, true},
        {"Close", &kCloseForm, -1, 0, 0, nullptr, nullptr, nullptr, true},
        {"PaymentResponse", &kPaymentResponseForm, -1, 0, 0, nullptr, nullptr, nullptr, true},
        {"BankResponses", &kBankResponseList, 3, 0, 0, nullptr, nullptr, nullptr, true},
        {"TransPaymentPrint", &kTransPaymentPrintForm, -1, 0, 0, nullptr, nullptr},
        {"TransInquiry", &kTransInquiryForm, -1, 0, 0, nullptr, nullptr},
        {"UniqueIds", &kUniqueIdList, 3, 0, 0, nullptr, nullptr},
        {"Pci24hResetInfo", &kPci24hResetInfoForm, -1, 0, 0, nullptr, nullptr},
        {"AllowedKdvInfo", &kAllowedKdvInfoForm, -1, 0, 0, nullptr, nullptr, nullptr, true},
        {"NaceInfo", &kNaceInfoForm, -1, 0, 0, nullptr, nullptr, nullptr, true},
        {"LastTransInfo", &kLastTransInfoForm, -1, 0, 0, nullptr, nullptr, nullptr, true},
        {"HandleList", &kHandleList, 3, 0, 0, nullptr, nullptr},
        {"DateInfo", &kDateInfoForm, -1, 0, 0, nullptr, nullptr},
        {"FunctionParameters flat", &kFunctionParametersForm, -1, 0, 0, nullptr, nullptr},
        {"FunctionParameters nested", &kFunctionParametersForm, -1, 1, 1, nullptr, nullptr},
        {"ZReport v0", &kZReportForm, -1, 0, 0, nullptr, nullptr, nullptr, true},
        {"ZReport v1", &kZReportForm, -1, 1, 1, nullptr, nullptr, nullptr, true},
        {"ZReportP16", &kZReportP16Form, -1, 0, 0, nullptr, nullptr, nullptr, true},
        {"DmReport", &kDmReportForm, -1, 0, 0, nullptr, nullptr, nullptr, true},
        {"Echo v0", &kEchoForm, -1, 0, 0, nullptr, nullptr, nullptr, true},
        {"Echo v1", &kEchoForm, -1, 1, 1, nullptr, nullptr, nullptr, true},
        {"PairingResponse text", &kPairingResponseForm, -1, 1, 1, nullptr, nullptr, nullptr, true},
        {"PairingResponse Base64", &kPairingResponseForm, -1, 0, 0, nullptr, nullptr, nullptr, true},
        {"EkuAppInfo", &kEkuAppInfoForm, -1, 0, 0, nullptr, nullptr},
        {"Files", &kFileList, 3, 0, 0, nullptr, nullptr},
        {"EkuHeader", &kEkuHeaderForm, -1, 0, 0, nullptr, nullptr},
        {"EkuModuleInfo v0", &kEkuModuleInfoForm, -1, 0, 0, HexHash, nullptr},
        {"EkuModuleInfo v1", &kEkuModuleInfoForm, -1, 1, 1, nullptr, nullptr},
        {"ModuleUsageInfo", &kModuleUsageInfoForm, -1, 0, 0, nullptr, nullptr},
        {"DatabaseResult", &kDatabaseResultForm, -1, 0, 0, nullptr, nullptr, nullptr, true},
    };
    return cases;
}

}  // namespace formtest
