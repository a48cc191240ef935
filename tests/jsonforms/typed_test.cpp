// Expectations typed by hand, apart from the converters' own member tables:
// which members each writer adds or leaves out by version and by count, the
// order it writes them in, values it spells out, and one text per reader as
// a caller would type it, with the fields it must give and the members it
// needs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../json/JsonTestLog.h"
#include "VovJson.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkFunctions.h"
#include "ZepLinkPairing.h"

namespace {

// A scratch configuration, so that the converters' lines stay out of the
// working directory.
class TypedForms : public jsontest::LoggedTest {};
// A fixture of its own, so that the reader tests form a suite that can be run apart from the
// writer tests under TypedForms. Both take their setup from LoggedTest.
class TypedReaders : public jsontest::LoggedTest {};

using Writer = std::function<bool(char* buf, int32_t max)>;

// Runs a writer and gives its text, or "<failed>" when it returns false. That marker is not JSON,
// so a refused write shows up at the next Parse instead of passing as an empty document.
std::string Written(const Writer& w) {
    // One mebibyte of zeros. The writer is told one byte less, 1048575, so the last zero stays
    // behind as a terminator for the conversion to a string.
    std::vector<char> buf(1 << 20, 0);
    return w(buf.data(), static_cast<int32_t>(buf.size() - 1)) ? buf.data() : "<failed>";
}

// The node at a path such as "stPayment[0].stBankPayment"; "" is the root.
const CVovJsonNode* At(const CVovJsonNode* n, const std::string& path) {
    // Walks the path from left to right, one step per pass. "stPayment[0].stBankPayment" goes
    // member stPayment, element 0, then past the dot to member stBankPayment. Paths are typed in
    // this file and need a closing bracket and a decimal index, since neither is checked here.
    size_t at = 0;
    // A step that finds nothing leaves n null and ends the walk, so a missing parent gives null
    // just as a missing member does. The absent lists depend on that.
    while (n && at < path.size()) {
        if (path[at] == '.') ++at;
        // An index can also open the path, as in "[0].List" for a root that is an array, or be the
        // whole path, as in "[1]".
        if (path[at] == '[') {
            size_t close = path.find(']', at);
            // Cases such as "[8]" under stTaxDetails expect null here, so GetItem has to give null
            // past the last element.
            n = n->GetItem(std::stoi(path.substr(at + 1, close - at - 1)));
            at = close + 1;
            continue;
        }
        // A name runs up to the next dot or bracket; with neither left, it takes the rest of the
        // path.
        size_t end = path.find_first_of(".[", at);
        if (end == std::string::npos) end = path.size();
        n = n->FindMember(path.substr(at, end - at).c_str());
        at = end;
    }
    return n;
}

// Records with the few fields a condition needs; everything else zero.
template <typename T>
std::shared_ptr<T> Zeroed() {
    // This new leaves the fields of a plain record unset, so the memset below is what gives the
    // zeros. It writes over the whole object and is fit only for plain data, without members that
    // own memory.
    std::shared_ptr<T> p(new T);
    memset(p.get(), 0, sizeof(T));
    return p;
}

// Gives a writer for version v. Both arguments are captured by value because the returned function
// runs long after this call has ended, and it builds a fresh ticket on each run, so cases cannot
// influence one another.
Writer Ticket(int v, std::function<void(ST_TICKET&)> fill = nullptr) {
    return [v, fill](char* b, int32_t m) {
        auto t = Zeroed<ST_TICKET>();
        // An empty std::function tests false, so Ticket(v) without a filler writes a ticket of
        // zeros.
        if (fill) fill(*t);
        return TicketToJson(nullptr, b, m, t.get(), v);
    };
}

// One sold item and one card payment, each marked present by a non-zero field.
void ItemAndPayment(ST_TICKET& t) {
    // Total and part count are set together, which describes a ticket that fits in one part. The
    // part count is the one that brings the array into the text: the case with totals of 3 and 2
    // but no entries in this part expects null lists.
    t.totalNumberOfItems = t.numberOfItemsInThis = 1;
    t.SaleInfo[0].ItemType = 1;
    t.totalNumberOfPayments = t.numberOfPaymentsInThis = 1;
    t.stPayment[0].flags = 1;
}

// The date is set because its written form depends on the version; the other fields stay zero.
Writer Item(int v) {
    return [v](char* b, int32_t m) {
        auto it = Zeroed<ST_ITEM>();
        // Seven bytes: the six digits and the terminator. The version 3 form writes all seven, so
        // the copied length shows in the expected text.
        memcpy(it->szDate, "260315", 7);
        return ItemToJson(nullptr, b, m, it.get(), v);
    };
}

// The request is all zeros, so what appears in the text follows from the version alone.
Writer Payment(int v) {
    return [v](char* b, int32_t m) {
        auto p = Zeroed<ST_PAYMENT_REQUEST>();
        return PaymentRequestToJson(nullptr, b, m, p.get(), v);
    };
}

// One writer call and what its text must hold. Form and condition only label a failure; path
// selects the object or array that the three key lists are looked up in.
struct MemberCase {
    const char* form;
    const char* condition;
    Writer write;
    const char* path;
    // Present means found and not null, absent means not found at all, and null means found with a
    // null value. The entries are paths for At, so an index such as "[7]" can be listed to check
    // the length of an array.
    std::vector<const char*> present, absent, null;
};

// The original transaction's members in their flat form. Versions 1 and 2 must have them; version
// 0 has no such data, and from version 3 on it sits in the nested OrgTransData, so the same list
// serves as absent there.
const std::vector<const char*> kPaymentFlat = {"loyaltyTobeRefund", "orginalTransactionAmount",
                                               "orginalLoyaltyAmount", "rrn", "referenceCodeOfTransaction",
                                               "orginalMerchantId", "orginalTransactionType", "authorizationCode",
                                               "orginalTransactionDate"};

// Takes the first list by value and appends to that copy, so the shared constants passed in stay
// as they are.
std::vector<const char*> With(std::vector<const char*> a, const std::vector<const char*>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Ticket head members 1 to 40, the date and time in their text form.
const std::vector<const char*> kTicketHead = {
    "TransactionFlags", "OptionFlags", "ZNo", "FNo", "EJNo", "TotalReceiptAmount", "TotalReceiptTax",
    "TotalReceiptDiscount", "TotalReceiptIncrement", "CashBackAmount", "TotalReceiptItemCancel", "TotalReceiptPayment",
    "TotalReceiptReversedPayment", "KasaAvansAmount", "KasaPaymentAmount", "invoiceAmount", "invoiceAmountCurrency",
    "KatkiPayiAmount", "TaxFreeRefund", "TaxFreeCalculated", "szTicketDate", "szTicketTime", "SourceVasAppID",
    "PaymentVasAppID", "BankVasAppID", "ticketType", "totalNumberOfItems", "numberOfItemsInThis",
    "totalNumberOfPayments", "numberOfPaymentsInThis", "numberOfLoyaltyInThis", "TckNo", "invoiceNo", "invoiceType",
    "invoiceDate", "totalNumberOfPrinterLines", "numberOfPrinterLinesInThis", "uniqueId", "rawData", "rawDataLen"};

// The table is a local static: built at the first call, then handed out by reference. Neighbouring
// rows usually sit on both sides of a version step, so a member that appears one version early or
// late fails one of them.
const std::vector<MemberCase>& MemberCases() {
    static const std::vector<MemberCase> cases = {
        // Ticket head: date and time forms and the members each version adds.
        {"ticket", "v0", Ticket(0), "",
         {"bcdTicketDate", "bcdTicketTime", "GiderPusulasiBelgeSeri", "GiderPusulasiBelgeSira"},
         {"szTicketDate", "szTicketTime", "UserData", "CurrencyProfileIndex", "LastPaymentErrorCode",
          "LastPaymentErrorMsg", "BankPaymentUniqueId", "InvoiceETTN"}, {}},
        {"ticket", "v1", Ticket(1), "", {"bcdTicketDate", "bcdTicketTime"}, {"szTicketDate", "UserData"}, {}},
        {"ticket", "v2", Ticket(2), "", {"szTicketDate", "szTicketTime"},
         {"bcdTicketDate", "bcdTicketTime", "UserData"}, {}},
        {"ticket", "v3", Ticket(3), "", {"UserData"}, {"CurrencyProfileIndex"}, {}},
        {"ticket", "v4", Ticket(4), "", {"UserData", "CurrencyProfileIndex"}, {"LastPaymentErrorCode"}, {}},
        {"ticket", "v5", Ticket(5), "", {"LastPaymentErrorCode", "LastPaymentErrorMsg"}, {"BankPaymentUniqueId"}, {}},
        {"ticket", "v6", Ticket(6), "", {"BankPaymentUniqueId"}, {"InvoiceETTN"}, {}},
        {"ticket", "v7", Ticket(7), "", {"BankPaymentUniqueId"}, {"InvoiceETTN"}, {}},
        {"ticket", "v8", Ticket(8), "", {"InvoiceETTN", "GiderPusulasiBelgeSeri", "GiderPusulasiBelgeSira"}, {}, {}},
        // Ticket lists: null while the latest part holds none, whatever the totals.
        {"ticket", "no entries in this part",
         Ticket(10, [](ST_TICKET& t) { t.totalNumberOfItems = 3, t.totalNumberOfPayments = 2; }), "",
         {"stTaxDetails"}, {}, {"SaleInfo", "stPayment", "stPrinterCopy", "stLoyaltyService"}},
        {"ticket", "items: total 2, entry 1 empty",
         Ticket(10, [](ST_TICKET& t) { t.totalNumberOfItems = 2, t.numberOfItemsInThis = 1, t.SaleInfo[0].Flag = 1; }),
         "SaleInfo", {}, {}, {"[1]"}},
        {"ticket", "stTaxDetails always 8", Ticket(0), "stTaxDetails", {"[7]"}, {"[8]"}, {}},
        // The item object and the bank payment by version.
        {"ticket item", "v9", Ticket(9, ItemAndPayment), "SaleInfo[0]", {"Name", "Barcode"},
         {"AccommodationTaxRate", "AccommodationTaxAmount", "IsExcludingAccommodationTax"}, {}},
        {"ticket item", "v10", Ticket(10, ItemAndPayment), "SaleInfo[0]",
         {"AccommodationTaxRate", "AccommodationTaxAmount", "IsExcludingAccommodationTax"}, {}, {}},
        {"bank payment", "v4", Ticket(4, ItemAndPayment), "stPayment[0].stBankPayment",
         {"stBankSubPaymentInfo", "stCard", "stPaymentErrMessage"},
         {"BankPaymentUniqueId", "referenceCodeOfTransaction", "stCombinedPayment"}, {}},
        {"bank payment", "v5", Ticket(5, ItemAndPayment), "stPayment[0].stBankPayment", {"BankPaymentUniqueId"},
         {"referenceCodeOfTransaction"}, {}},
        {"bank payment", "v7", Ticket(7, ItemAndPayment), "stPayment[0].stBankPayment",
         {"referenceCodeOfTransaction"}, {"stCombinedPayment"}, {}},
        {"bank payment", "v9", Ticket(9, ItemAndPayment), "stPayment[0].stBankPayment", {"stCombinedPayment"}, {}, {}},
        {"ticket card", "v1", Ticket(1, ItemAndPayment), "stPayment[0].stBankPayment.stCard",
         {"inputType", "pan", "holderName", "type", "expireDate"}, {}, {}},
        {"ticket card", "v2", Ticket(2, ItemAndPayment), "stPayment[0].stBankPayment.stCard", {"type"},
         {"expireDate"}, {}},
        {"combined payment", "no sub-payment", Ticket(9, ItemAndPayment),
         "stPayment[0].stBankPayment.stCombinedPayment", {"countOfSubPayment", "szTransCode"}, {"stPayment"}, {}},
        {"combined payment", "one sub-payment without VAT",
         Ticket(9,
                [](ST_TICKET& t) {
                    // The payment has to exist first, since the combined payment is looked up
                    // beneath stPayment[0].
                    ItemAndPayment(t);
                    // One sub-payment with a VatCount of 0: the object is written with the count,
                    // but stKdv is left out instead of being an empty array.
                    t.stPayment[0].stBankPayment.stCombinedPayment.countOfSubPayment = 1;
                }),
         "stPayment[0].stBankPayment.stCombinedPayment.stPayment[0]", {"PaymentType", "VatCount"}, {"stKdv"}, {}},
        {"combined payment", "one sub-payment with 2 VAT shares",
         Ticket(9,
                [](ST_TICKET& t) {
                    ItemAndPayment(t);
                    t.stPayment[0].stBankPayment.stCombinedPayment.countOfSubPayment = 1;
                    // With two shares, index 1 must exist and index 2 must not. The share records
                    // themselves are zero, so it is the count that decides and not their content.
                    t.stPayment[0].stBankPayment.stCombinedPayment.stPayment[0].VatCount = 2;
                }),
         "stPayment[0].stBankPayment.stCombinedPayment.stPayment[0].stKdv", {"[1]"}, {"[2]"}, {}},
        // Item: the date's three forms and the exception code.
        {"item", "v0", Item(0), "", {"date", "promotion"}, {"Date", "szDate", "OnlineInvoiceItemExceptionCode"}, {}},
        {"item", "v1", Item(1), "", {"Date", "OnlineInvoiceItemExceptionCode"}, {"date", "szDate"}, {}},
        {"item", "v2", Item(2), "", {"Date", "OnlineInvoiceItemExceptionCode"}, {"date", "szDate"}, {}},
        {"item", "v3", Item(3), "", {"szDate", "OnlineInvoiceItemExceptionCode"}, {"date", "Date"}, {}},
        // Departments: the meal-voucher flag in version 1 only.
        {"departments", "v0",
         [](char* b, int32_t m) {
             // The last two arguments are the number of departments and the version. One
             // department is written as an array of one, hence the path "[0]".
             auto d = Zeroed<ST_DEPARTMENT>();
             return DepartmentsToJson(nullptr, b, m, d.get(), 1, 0);
         },
         "[0]", {"szDeptName", "u64Price"}, {"bLuchVoucher"}, {}},
        {"departments", "v1",
         [](char* b, int32_t m) {
             // The flag is zero in this record and still has to be written, because version 1
             // includes it whatever its value.
             auto d = Zeroed<ST_DEPARTMENT>();
             return DepartmentsToJson(nullptr, b, m, d.get(), 1, 1);
         },
         "[0]", {"bLuchVoucher"}, {}, {}},
        // Payment request: original transaction flat, nested or absent; card, unique id, allowed payments.
        {"payment request", "v0", Payment(0), "", {"typeOfPayment", "terminalId", "flags"},
         With({"OrgTransData", "stCard", "BankPaymentUniqueId", "AllowedPayments", "AllowedInput", "rawData"},
              kPaymentFlat),
         {}},
        {"payment request", "v1", Payment(1), "", kPaymentFlat, {"OrgTransData", "stCard"}, {}},
        {"payment request", "v2", Payment(2), "", With({"stCard"}, kPaymentFlat), {"OrgTransData"}, {}},
        {"payment request", "v3", Payment(3), "", {"OrgTransData", "stCard"},
         With({"BankPaymentUniqueId", "AllowedInput"}, kPaymentFlat), {}},
        {"payment request", "v4", Payment(4), "", {"BankPaymentUniqueId"}, {"AllowedPayments", "AllowedInput"}, {}},
        {"payment request", "v5", Payment(5), "", {"AllowedPayments", "AllowedInput"}, {}, {}},
        {"payment request", "v6", Payment(6), "", {"AllowedInput"}, {"AllowedPayments"}, {}},
        {"payment request", "v3 original transaction", Payment(3), "OrgTransData",
         {"TransactionAmount", "LoyaltyAmount", "NumberOfinstallments", "rrn", "referenceCodeOfTransaction",
          "MerchantId", "TransactionType", "AuthorizationCode", "TransactionDate"},
         {}, {}},
        {"payment request", "raw data of 2 bytes",
         [](char* b, int32_t m) {
             auto p = Zeroed<ST_PAYMENT_REQUEST>();
             // The length alone brings rawData into the text; the bytes are zero. With a length of
             // 0 the first version 0 row expects rawData to be absent, although rawDataLen is
             // written in both.
             p->rawDataLen = 2;
             return PaymentRequestToJson(nullptr, b, m, p.get(), 0);
         },
         "", {"rawDataLen", "rawData"}, {}, {}},
        // Card: the blank expiry date through version 1.
        {"card", "v0",
         [](char* b, int32_t m) {
             // Nothing in this record holds an expiry date: the member comes from the writer,
             // through version 1, and is gone in version 2 below.
             auto c = Zeroed<ST_CARD_INFO>();
             return CardInfoToJson(nullptr, b, m, c.get(), 0);
         },
         "", {"expireDate"}, {}, {}},
        {"card", "v2",
         [](char* b, int32_t m) {
             auto c = Zeroed<ST_CARD_INFO>();
             return CardInfoToJson(nullptr, b, m, c.get(), 2);
         },
         "", {"inputType", "type"}, {"expireDate"}, {}},
        // Return codes: a record with index 0 is left out; "pData" only with a data block.
        {"return codes", "indexes 0, 1, 0; no data block",
         [](char* b, int32_t m) {
             // Only the middle record has an index. It must come out as element 0 with nothing
             // after it, so positions in the text need not match positions in the array passed in.
             ST_MULTIPLE_RETURN_CODE r[3] = {};
             r[1].indexOfSubCommand = 1;
             return MultipleReturnCodesToJson(nullptr, b, m, r, 3, nullptr);
         },
         "", {"[0]"}, {"[1]"}, {}},
        {"return codes", "no data block", [](char* b, int32_t m) {
             // Apart from the index the record is zero, and lengthOfData, retcode and the others
             // are still written. Only pData depends on its pointer being set.
             ST_MULTIPLE_RETURN_CODE r[1] = {};
             r[0].indexOfSubCommand = 1;
             return MultipleReturnCodesToJson(nullptr, b, m, r, 1, nullptr);
         },
         "[0]", {"indexOfSubCommand", "lengthOfData", "retcode", "subCommand", "tag"}, {"pData"}, {}},
        {"return codes", "with a data block", [](char* b, int32_t m) {
             // Static, so the block is zeroed and stays valid while the writer reads it. The
             // length in the record is 0, and the member is expected all the same: the pointer
             // decides, not the length.
             static uint8_t block[4];
             ST_MULTIPLE_RETURN_CODE r[1] = {};
             r[0].indexOfSubCommand = 2;
             r[0].pData = block;
             return MultipleReturnCodesToJson(nullptr, b, m, r, 1, nullptr);
         },
         "[0]", {"pData"}, {}, {}},
        // Echo: the version strings' two shapes and the counters of version 1.
        {"echo", "v0",
         [](char* b, int32_t m) {
             // Version 0 has the version strings without the "sz" prefix and no counters. Version
             // 1 below swaps the names and adds the counters, and neither text may hold both sets.
             auto e = Zeroed<ST_ECHO>();
             return EchoToJson(nullptr, b, m, e.get(), 0);
         },
         "", {"retcode", "mtuSize", "ecrVersion", "ecrNewVersion", "activeCashier", "date", "time"},
         {"szEcrVersion", "szEcrNewVersion", "EkuNo", "ZNo", "FisNo", "Handle", "UniqueID"}, {}},
        {"echo", "v1",
         [](char* b, int32_t m) {
             auto e = Zeroed<ST_ECHO>();
             return EchoToJson(nullptr, b, m, e.get(), 1);
         },
         "", {"szEcrVersion", "szEcrNewVersion", "EkuNo", "ZNo", "FisNo", "Handle", "UniqueID"},
         {"ecrVersion", "ecrNewVersion"}, {}},
        // Pairing response: the shape the request came in.
        {"pairing response", "text shape",
         [](char* b, int32_t m) {
             // The last argument is the shape, not a version: 1 gives the text members and 0 the
             // Out_ members. A reader of pairing requests reports the same two numbers.
             auto r = Zeroed<ST_PAIRING_RESPONSE>();
             return PairingResponseToJson(nullptr, b, m, r.get(), 1);
         },
         "", {"ErrorCode", "szEcrBrand", "szEcrSerialNumber", "szVersionNumber"}, {"Out_ProcOrderNum", "Out_OKCCert"},
         {}},
        {"pairing response", "Base64 shape",
         [](char* b, int32_t m) {
             // The longer Out_ list belongs to shape 0. ErrorCode and szEcrBrand must be missing,
             // since the two shapes share no member names.
             auto r = Zeroed<ST_PAIRING_RESPONSE>();
             return PairingResponseToJson(nullptr, b, m, r.get(), 0);
         },
         "",
         {"Out_ProcOrderNum", "Out_ProcDate", "Out_ProcTime", "Out_DeviceBrand", "Out_DeviceModel",
          "Out_DeviceSerialNum", "Out_OKCCert", "Out_DHp", "Out_DHg", "Out_ErrorRespCode", "Out_StatusCode",
          "Out_VersionNumber"},
         {"ErrorCode", "szEcrBrand"}, {}},
        // Invoice: amount and currency below version 1.
        {"invoice", "v0",
         [](char* b, int32_t m) {
             // Amount and currency are written below version 1 only. The record is all zeros, so
             // their presence is a matter of the version.
             auto i = Zeroed<ST_INVOICE_INFO>();
             return InvoiceInfoToJson(nullptr, b, m, i.get(), 0);
         },
         "", {"source", "amount", "currency", "flag"}, {}, {}},
        {"invoice", "v1",
         [](char* b, int32_t m) {
             auto i = Zeroed<ST_INVOICE_INFO>();
             return InvoiceInfoToJson(nullptr, b, m, i.get(), 1);
         },
         "", {"source", "flag"}, {"amount", "currency"}, {}},
        // Online invoice: the seller labels and raw data of version 1.
        {"online invoice", "v0",
         [](char* b, int32_t m) {
             auto i = Zeroed<ST_ONLINE_INVOICE_INFO>();
             // A length is set on purpose: version 0 must leave out both rawDataLen and rawData
             // even when there are bytes to write.
             i->rawDataLen = 3;
             return OnlineInvoiceInfoToJson(nullptr, b, m, i.get(), 0);
         },
         "", {"CustomerName", "Type"},
         {"SellerIdentifier_OnlineArchive", "SellerIdentifier_OnlineInvoice", "rawDataLen", "rawData"}, {}},
        {"online invoice", "v1, no raw data",
         [](char* b, int32_t m) {
             // In version 1 the length is written even when it is 0, while rawData needs at least
             // one byte. The next row sets a length of 3 and expects both.
             auto i = Zeroed<ST_ONLINE_INVOICE_INFO>();
             return OnlineInvoiceInfoToJson(nullptr, b, m, i.get(), 1);
         },
         "", {"SellerIdentifier_OnlineArchive", "SellerIdentifier_OnlineInvoice", "rawDataLen"}, {"rawData"}, {}},
        {"online invoice", "v1, 3 raw bytes",
         [](char* b, int32_t m) {
             auto i = Zeroed<ST_ONLINE_INVOICE_INFO>();
             i->rawDataLen = 3;
             return OnlineInvoiceInfoToJson(nullptr, b, m, i.get(), 1);
         },
         "", {"rawDataLen", "rawData"}, {}, {}},
        // Journal record: the data buffer only when the record points at one.
        {"journal record", "no buffer",
         [](char* b, int32_t m) {
             auto r = Zeroed<ST_EKU_APP_INFO>();
             // A record length without a buffer pointer must not bring Buffer into the text.
             r->RecLen = 2;
             return EkuAppInfoToJson(nullptr, b, m, r.get());
         },
         "", {"Amount", "BufLen", "RecLen", "ZNo"}, {"Buffer"}, {}},
        {"journal record", "a buffer of 4 bytes",
         [](char* b, int32_t m) {
             // Static storage keeps the pointer valid for the writer. BufLen is 4 and RecLen 2,
             // and the row asks only that Buffer appears, not how many bytes it holds.
             static uint8_t data[4] = {1, 2, 3, 4};
             auto r = Zeroed<ST_EKU_APP_INFO>();
             r->Buffer = data;
             r->BufLen = 4;
             r->RecLen = 2;
             return EkuAppInfoToJson(nullptr, b, m, r.get());
         },
         "", {"Buffer"}, {}, {}},
        // Module info: the device texts under their version-0 or "sz" names.
        {"module info", "v0",
         [](char* b, int32_t m) {
             // Device is an object inside the module info, so the path goes one level down. The
             // four renamed texts are checked in both directions: the old names only here, the
             // "sz" names only in version 1.
             auto r = Zeroed<ST_EKU_MODULE_INFO>();
             return EkuModuleInfoToJson(nullptr, b, m, r.get(), 0);
         },
         "Device", {"Authentication", "CompileDate", "CpuID", "Hash", "BootVersion", "Flash1", "Fram"},
         {"szCompileDate", "szCpuID", "szHash", "szBootVersion"}, {}},
        {"module info", "v1",
         [](char* b, int32_t m) {
             auto r = Zeroed<ST_EKU_MODULE_INFO>();
             return EkuModuleInfoToJson(nullptr, b, m, r.get(), 1);
         },
         "Device", {"Authentication", "szCompileDate", "szCpuID", "szHash", "szBootVersion", "CpuCRC"},
         {"CompileDate", "CpuID", "Hash", "BootVersion"}, {}},
        // VAS payment services: "List" only with an entry, never past 4.
        {"VAS payment services", "no payment",
         [](char* b, int32_t m) {
             // With a count of 0 the service is still written, with nbPaymentCount, but without
             // the List member.
             auto v = Zeroed<ST_VAS_PAYMENT_SERVICE_INFO>();
             return VasPaymentServicesToJson(nullptr, b, m, v.get(), 1);
         },
         "[0]", {"nbPaymentCount"}, {"List"}, {}},
        {"VAS payment services", "6 reported",
         [](char* b, int32_t m) {
             auto v = Zeroed<ST_VAS_PAYMENT_SERVICE_INFO>();
             // Six are reported where four fit: index 3 must exist and index 4 must not, so the
             // writer may not run past the array on the word of the count.
             v->nbPaymentCount = 6;
             return VasPaymentServicesToJson(nullptr, b, m, v.get(), 1);
         },
         "[0].List", {"[3]"}, {"[4]"}, {}},
        {"allowed VAT rates", "2 of 8",
         [](char* b, int32_t m) {
             auto k = Zeroed<ST_ALLOWED_KDV_INFO>();
             // KdvCount sets the length of the list: entries 0 and 1 are written and index 2 is
             // missing, although the record has room for eight.
             k->KdvCount = 2;
             return AllowedKdvInfoToJson(nullptr, b, m, k.get());
         },
         "KdvList", {"[1]"}, {"[2]"}, {}},
        // Interface settings: the keep-alive flag whatever the version.
        {"interface settings", "v0",
         [](char* b, int32_t m) {
             // Version 0 must already carry IsTcpKeepAlive; unlike the flags in the other forms,
             // it does not wait for a later version.
             auto s = Zeroed<ST_INTERFACE_XML_DATA>();
             return InterfaceXmlDataToJson(nullptr, b, m, s.get(), 0);
         },
         "", {"RetryCounter", "Port", "IsTcpKeepAlive"}, {}, {}},
    };
    return cases;
}

// Runs the whole table. For each case the text is written, parsed and entered at the given path,
// and the three lists are then checked against that node.
TEST_F(TypedForms, ConditionalMembersFollowVersionAndCount) {
    for (const MemberCase& c : MemberCases()) {
        // Names the form and condition in any failure below, which would otherwise show only a key
        // or a path.
        SCOPED_TRACE(std::string(c.form) + ", " + c.condition);
        const std::string text = Written(c.write);
        CVovJson doc;
        // A text that does not parse ends the whole test, not just this case, since nothing after
        // it could be looked up. Only the first 200 characters are shown, as a ticket's text is
        // long.
        ASSERT_TRUE(doc.Parse(nullptr, text.c_str())) << text.substr(0, 200);
        const CVovJsonNode* obj = At(doc.GetRoot(), c.path);
        // The object must exist before the lists are read. Without this check an absent key would
        // pass merely because its parent is missing.
        ASSERT_NE(obj, nullptr) << c.path;
        for (const char* k : c.present) {
            const CVovJsonNode* n = At(obj, k);
            // A member holding null does not count as present; it belongs in the null list.
            EXPECT_TRUE(n && !n->IsNull()) << k;
        }
        for (const char* k : c.absent) EXPECT_EQ(At(obj, k), nullptr) << k;
        for (const char* k : c.null) {
            const CVovJsonNode* n = At(obj, k);
            // Both halves matter: a member left out altogether fails here, because the form asks
            // for the name with a null value.
            EXPECT_TRUE(n && n->IsNull()) << k;
        }
    }
}

// The keys of the object at a path, in the order written.
std::vector<std::string> KeysAt(const std::string& text, const std::string& path) {
    // The document is local and the names are copied into strings before it goes away, so the
    // result does not depend on it.
    CVovJson doc;
    std::vector<std::string> out;
    // A failed write or parse gives an empty list, which differs from any expected order in the
    // table and so fails there.
    if (!doc.Parse(nullptr, text.c_str())) return out;
    const CVovJsonNode* obj = At(doc.GetRoot(), path);
    // Walks the object's members by position. A missing object gives no keys, and a node without a
    // name gives an empty one, so calling this on an array shows as blanks and does not crash.
    for (int i = 0; obj && i < obj->Count(); ++i) out.push_back(obj->GetItem(i)->Name() ? obj->GetItem(i)->Name() : "");
    return out;
}

// Adapts a writer that takes just a record. T is deduced from the function passed, so the table
// names only the converter; the zeroed record is a temporary that lives until the write has
// returned.
template <typename T>
Writer One(bool (*write)(CVovInterface*, char*, int32_t, const T*)) {
    return [write](char* b, int32_t m) { return write(nullptr, b, m, Zeroed<T>().get()); };
}
// The same for writers with a version, which is captured along with the function pointer.
template <typename T>
Writer OneOf(bool (*write)(CVovInterface*, char*, int32_t, const T*, int32_t), int32_t v) {
    return [write, v](char* b, int32_t m) { return write(nullptr, b, m, Zeroed<T>().get(), v); };
}
// For writers of a list, given one zeroed element and a count of 1. The count's type is left to N,
// so converters with different integer types for the count fit the same helper.
template <typename T, typename N>
Writer FirstOf(bool (*write)(CVovInterface*, char*, int32_t, const T*, N)) {
    return [write](char* b, int32_t m) { return write(nullptr, b, m, Zeroed<T>().get(), 1); };
}

// Compares the complete key list of an object, in order, so a member added, dropped or moved
// fails. The records are zero except where ItemAndPayment is used, so members that need data, such
// as Buffer or rawData, do not appear in the lists.
TEST_F(TypedForms, WritersKeepTheirMemberOrder) {
    const struct {
        const char* form;
        Writer write;
        const char* path;
        // The exact list, not a selection as in the member cases: a new member in a form has to be
        // entered here at its place.
        std::vector<const char*> keys;
    } cases[] = {
        {"ticket v10 head", Ticket(10), "",
         With(kTicketHead, {"UserData", "CurrencyProfileIndex",
          "LastPaymentErrorCode", "LastPaymentErrorMsg", "BankPaymentUniqueId", "InvoiceETTN",
          "GiderPusulasiBelgeSeri", "GiderPusulasiBelgeSira", "SaleInfo", "stPayment", "stTaxDetails",
          "stPrinterCopy", "stLoyaltyService"})},
        {"ticket v10 item", Ticket(10, ItemAndPayment), "SaleInfo[0]",
         {"ItemType", "ItemPrice", "IncAmount", "DecAmount", "OrigialItemAmount", "OriginalItemAmountCurrency",
          "ItemVatRate", "ItemCurrencyType", "ItemVatIndex", "ItemCountPrecision", "ItemCount", "ItemUnitType",
          "DeptIndex", "Flag", "Name", "Barcode", "AccommodationTaxRate", "AccommodationTaxAmount",
          "IsExcludingAccommodationTax"}},
        {"ticket v10 payment", Ticket(10, ItemAndPayment), "stPayment[0]",
         {"flags", "dateOfPayment", "typeOfPayment", "subtypeOfPayment", "orgAmount", "orgAmountCurrencyCode",
          "payAmount", "payAmountCurrencyCode", "cashBackAmountInTL", "cashBackAmountInDoviz", "paymentName",
          "paymentInfo", "stBankPayment"}},
        {"ticket v10 bank payment", Ticket(10, ItemAndPayment), "stPayment[0].stBankPayment",
         {"batchNo", "stan", "balance", "bankBkmId", "numberOfdiscount", "numberOfbonus", "authorizeCode",
          "transFlag", "terminalId", "rrn", "referenceCodeOfTransaction", "merchantId", "bankName",
          "numberOfInstallments", "numberOfsubPayment", "numberOferrorMessage", "LoyaltyCustomerId",
          "PaymentProvisionId", "LoyaltyServiceId", "BankPaymentUniqueId", "stBankSubPaymentInfo", "stCard",
          "stPaymentErrMessage", "stCombinedPayment"}},
        {"item v1", Item(1), "",
         {"type", "subType", "deptIndex", "unitType", "amount", "currency", "count", "flag", "countPrecition",
          "pluPriceIndex", "name", "barcode", "firm", "invoiceNo", "subscriberId", "tckno",
          "OnlineInvoiceItemExceptionCode", "Date", "promotion"}},
        {"item promotion", Item(0), "promotion", {"type", "amount", "ticketMsg"}},
        {"departments v1",
         [](char* b, int32_t m) { return DepartmentsToJson(nullptr, b, m, Zeroed<ST_DEPARTMENT>().get(), 1, 1); },
         "[0]", {"szDeptName", "u8TaxIndex", "iCurrencyType", "iUnitType", "u64Limit", "u64Price", "bLuchVoucher"}},
        {"payment request v5", Payment(5), "",
         {"typeOfPayment", "subtypeOfPayment", "payAmount", "payAmountBonus", "payAmountCurrencyCode", "bankBkmId",
          "numberOfinstallments", "LoyaltyServiceId", "terminalId", "batchNo", "stanNo", "rawDataLen", "paymentName",
          "LoyaltyCustomerId", "paymentInfo", "OrgTransData", "stCard", "transactionFlag", "flags",
          "BankPaymentUniqueId", "AllowedPayments", "AllowedInput"}},
        {"payment request v1", Payment(1), "",
         {"typeOfPayment", "subtypeOfPayment", "payAmount", "payAmountBonus", "payAmountCurrencyCode", "bankBkmId",
          "numberOfinstallments", "LoyaltyServiceId", "loyaltyTobeRefund", "orginalTransactionAmount",
          "orginalLoyaltyAmount", "rrn", "referenceCodeOfTransaction", "orginalMerchantId", "orginalTransactionType",
          "authorizationCode", "terminalId", "orginalTransactionDate", "batchNo", "stanNo", "rawDataLen",
          "paymentName", "LoyaltyCustomerId", "paymentInfo", "transactionFlag", "flags"}},
        {"payment request original transaction", Payment(3), "OrgTransData",
         {"TransactionAmount", "LoyaltyAmount", "NumberOfinstallments", "rrn", "referenceCodeOfTransaction",
          "MerchantId", "TransactionType", "AuthorizationCode", "TransactionDate"}},
        {"payment request card", Payment(2), "stCard", {"inputType", "pan", "holderName", "type", "expireDate"}},
        {"echo v1", OneOf(EchoToJson, 1), "",
         {"retcode", "status", "kvc", "ecrMode", "mtuSize", "szEcrVersion", "szEcrNewVersion", "EkuNo", "ZNo", "FisNo",
          "Handle", "UniqueID", "activeCashier", "date", "time"}},
        {"echo cashier", OneOf(EchoToJson, 1), "activeCashier", {"index", "flags", "name"}},
        {"echo date", OneOf(EchoToJson, 1), "date", {"day", "month", "year"}},
        {"echo time", OneOf(EchoToJson, 1), "time", {"second", "minute", "hour"}},
        {"pairing response, text",
         [](char* b, int32_t m) {
             // The 1 selects the text shape, whose nine members are listed next.
             return PairingResponseToJson(nullptr, b, m, Zeroed<ST_PAIRING_RESPONSE>().get(), 1);
         },
         "",
         {"ErrorCode", "szEcrBrand", "szEcrModel", "szEcrSerialNumber", "szVersionNumber", "szNewVersionNumber",
          "szHashFirstDate", "szHashLastDate", "szHashExpireDate"}},
        {"invoice v0", OneOf(InvoiceInfoToJson, 0), "",
         {"source", "no", "date", "tck_no", "vk_no", "amount", "currency", "flag"}},
        {"cashiers", FirstOf(CashiersToJson), "[0]", {"flags", "index", "name"}},
        {"unique ids", FirstOf(UniqueIdsToJson), "[0]", {"uniqueId", "reserved1", "reserved2"}},
        {"loyalty services", FirstOf(LoyaltyServicesToJson), "[0]",
         {"CustomerId", "CustomerIdType", "name", "ServiceId", "u16AppId", "TotalDiscountAmount"}},
        {"PLU record", One(PluRecordToJson), "",
         {"deptIndex", "unitType", "flag", "currency", "amount", "barcode", "name", "groupParentId"}},
        {"handle list", FirstOf(HandleListToJson), "[0]",
         {"Handle", "ReceiptAmount", "szMasterOkcSicilNo", "szUserDefinedTranGroup", "szUserDefinedTranSubGroup",
          "Status"}},
        {"interface settings", OneOf(InterfaceXmlDataToJson, 1), "",
         {"RetryCounter", "IpRetryCount", "AckTimeOut", "CommTimeOut", "InterCharacterTimeOut", "PortName", "BaudRate",
          "ByteSize", "fParity", "Parity", "StopBit", "IsTcpConnection", "IP", "Port", "IsTcpKeepAlive"}},
        {"global settings", One(GlobalXmlDataToJson), "", {"IsCheckStructVersion", "LogFileSize", "LogPath"}},
        {"online invoice v1", OneOf(OnlineInvoiceInfoToJson, 1), "",
         {"CustomerName", "VKN", "HomeAddress", "District", "City", "Country", "Mail", "WebSite", "Phone",
          "TaxOffice", "DespatchNo", "Identifier", "OrderNo", "Ettn", "DespatchDate", "OrderDate", "Type",
          "SellerIdentifier_OnlineArchive", "SellerIdentifier_OnlineInvoice", "rawDataLen"}},
        {"journal record", One(EkuAppInfoToJson), "",
         {"Amount", "BufLen", "DateTime", "DateTimeCount", "DateTimeDelta", "FNo", "Func", "RecLen", "RemLen",
          "RecordStatus", "Type", "Vat", "ZNo"}},
        {"files", FirstOf(FilesToJson), "[0]", {"fileName", "fileSize"}},
        {"reset window", One(Pci24hResetInfoToJson), "", {"szStartTime", "szEndTime", "BeforeManager"}},
        {"loyalty process", One(LoyaltyProcessToJson), "",
         {"AppId", "ServiceId", "CustomerId", "Command", "Version", "LoyaltyData", "LoyaltyDataLen"}},
    };
    // The expected literals are turned into strings first, so contents are compared and not
    // pointers. A mismatch is reported and the loop goes on to the remaining forms.
    for (const auto& c : cases)
        EXPECT_EQ(KeysAt(Written(c.write), c.path), std::vector<std::string>(c.keys.begin(), c.keys.end()))
            << c.form << " " << c.path;
}

// Values the forms spell out, as the text must hold them.
TEST_F(TypedForms, WrittenValuesSpelledOut) {
    // Six characters each are copied without a terminator, and the zeroed ticket supplies the
    // bytes after them. The item and payment are added because the card with its blank expiry is
    // written under a payment.
    const auto dated = [](ST_TICKET& t) {
        memcpy(t.szTicketDate, "260315", 6);
        memcpy(t.szTicketTime, "103045", 6);
        ItemAndPayment(t);
    };
    const struct {
        const char* what;
        Writer write;
        // Pieces that must appear in the text, each with its key, so that a value is tied to its
        // member. The rest of the text is not compared.
        std::vector<const char*> parts;
    } cases[] = {
        {"ticket v1: BCD date and time, the card's blank expiry", Ticket(1, dated),
         {R"("bcdTicketDate":"JgMV")", R"("bcdTicketTime":"EDBF")", R"("expireDate":"ICAgIA==")"}},
        {"ticket v2: date and time as digits", Ticket(2, dated),
         {R"("szTicketDate":"260315")", R"("szTicketTime":"103045")"}},
        {"item v1: BCD date", Item(1), {R"("Date":"JgMV")"}},
        {"item v3: the date field's seven bytes", Item(3), {R"("szDate":"MjYwMzE1AA==")"}},
        {"card v1: four blanks",
         [](char* b, int32_t m) {
             // The card record has no expiry date set, and version 1 must still write four blanks
             // for it. Here the member is plain text, unlike the ticket's card in the first row.
             auto c = Zeroed<ST_CARD_INFO>();
             return CardInfoToJson(nullptr, b, m, c.get(), 1);
         },
         {R"("expireDate":"    ")"}},
        {"payment request v2: the fixed card", Payment(2),
         {R"("stCard":{"inputType":0,"pan":"","holderName":"","type":"x","expireDate":""})"}},
        {"payment request v5: allowed payments 0", Payment(5), {R"("AllowedPayments":0)"}},
        {"invoice v0: amount 0, lira",
         [](char* b, int32_t m) {
             // The currency is written as 949, the ISO 4217 number of the Turkish lira, although
             // the record holds only zeros: the writer puts the value in itself.
             auto i = Zeroed<ST_INVOICE_INFO>();
             return InvoiceInfoToJson(nullptr, b, m, i.get(), 0);
         },
         {R"("amount":0,"currency":949)"}},
        {"pairing response, Base64 shape: error code in BCD, version over it",
         [](char* b, int32_t m) {
             auto r = Zeroed<ST_PAIRING_RESPONSE>();
             // The one code feeds two members, Out_ErrorRespCode and Out_StatusCode, which must
             // therefore hold the same text.
             r->ErrorCode = 1234;
             strcpy(r->szVersionNumber, "1");
             return PairingResponseToJson(nullptr, b, m, r.get(), 0);
         },
         {R"("Out_ProcOrderNum":"AAAAAAAA")", R"("Out_ErrorRespCode":"AAASNA==")", R"("Out_StatusCode":"AAASNA==")",
          R"("Out_VersionNumber":"MQASNAAAAAAAAAAAAAAAAA==")"}},
        {"return code with an empty data block",
         [](char* b, int32_t m) {
             // A non-null pointer with a length of 0 gives an empty string for pData, not a null
             // and not a missing member. The part spells out the whole array, so the order is
             // fixed too.
             static uint8_t block[4];
             ST_MULTIPLE_RETURN_CODE r[1] = {};
             r[0].indexOfSubCommand = 2;
             r[0].pData = block;
             return MultipleReturnCodesToJson(nullptr, b, m, r, 1, nullptr);
         },
         {R"([{"indexOfSubCommand":2,"lengthOfData":0,"retcode":0,"subCommand":0,"tag":0,"pData":""}])"}},
    };
    for (const auto& c : cases) {
        const std::string text = Written(c.write);
        for (const char* part : c.parts)
            EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << part << "\n" << text.substr(0, 600);
    }
}

// ---- One text per reader, typed as a caller would ----------------------------

const char kTicketText[] =
    R"({"TransactionFlags":1,"OptionFlags":0,"ZNo":12,"FNo":34,"EJNo":5,"TotalReceiptAmount":1500,)"
    R"("TotalReceiptTax":136,"TotalReceiptDiscount":0,"TotalReceiptIncrement":0,"CashBackAmount":0,)"
    R"("TotalReceiptItemCancel":0,"TotalReceiptPayment":1500,"TotalReceiptReversedPayment":0,)"
    R"("KasaAvansAmount":0,"KasaPaymentAmount":0,"invoiceAmount":0,"invoiceAmountCurrency":949,)"
    R"("KatkiPayiAmount":0,"TaxFreeRefund":0,"TaxFreeCalculated":0,"szTicketDate":"260315",)"
    R"("szTicketTime":"103045","SourceVasAppID":0,"PaymentVasAppID":0,"BankVasAppID":0,"ticketType":1,)"
    R"("totalNumberOfItems":1,"numberOfItemsInThis":1,"totalNumberOfPayments":1,"numberOfPaymentsInThis":1,)"
    R"("numberOfLoyaltyInThis":0,"TckNo":"","invoiceNo":"","invoiceType":0,"invoiceDate":0,)"
    R"("totalNumberOfPrinterLines":0,"numberOfPrinterLinesInThis":0,"uniqueId":"","rawData":"","rawDataLen":0,)"
    R"("InvoiceETTN":"E-1",)"
    R"("SaleInfo":[{"ItemType":1,"ItemPrice":1500,"IncAmount":0,"DecAmount":0,"OrigialItemAmount":1500,)"
    R"("OriginalItemAmountCurrency":949,"ItemVatRate":1000,"ItemCurrencyType":949,"ItemVatIndex":2,)"
    R"("ItemCountPrecision":0,"ItemCount":1,"ItemUnitType":0,"DeptIndex":1,"Flag":0,"Name":"EKMEK",)"
    R"("Barcode":"869"}],)"
    R"("stPayment":[{"flags":0,"dateOfPayment":0,"typeOfPayment":1,"subtypeOfPayment":0,"orgAmount":1500,)"
    R"("orgAmountCurrencyCode":949,"payAmount":1500,"payAmountCurrencyCode":949,"cashBackAmountInTL":0,)"
    R"("cashBackAmountInDoviz":0,"stBankPayment":null}],)"
    R"("stTaxDetails":[{"u32VAT":136,"u32Amount":1500,"u16VATPercentage":1000},)"
    R"(null,null,null,null,null,null,null],)"
    R"("stPrinterCopy":null,"stLoyaltyService":null})";

// The date stands as digits under szDate, there is no exception code, and the promotion is null.
// The reader takes this as version 3.
const char kItemDigitsText[] =
    R"({"type":1,"subType":0,"deptIndex":2,"unitType":0,"amount":250,"currency":949,"count":1000,"flag":0,)"
    R"("countPrecition":3,"pluPriceIndex":0,"name":"SU","barcode":"8690001","firm":"","invoiceNo":"",)"
    R"("subscriberId":"","tckno":"","szDate":"260315","promotion":null})";
// The same item with its date in BCD under Date, plus an exception code of 7 and a real promotion.
// It reads as version 2, and the shared fields must come out equal to those of the digits text.
const char kItemBcdText[] =
    R"({"type":1,"subType":0,"deptIndex":2,"unitType":0,"amount":250,"currency":949,"count":1000,"flag":0,)"
    R"("countPrecition":3,"pluPriceIndex":0,"name":"SU","barcode":"8690001","firm":"","invoiceNo":"",)"
    R"("subscriberId":"","tckno":"","OnlineInvoiceItemExceptionCode":7,"Date":"JgMV",)"
    R"("promotion":{"type":1,"amount":50,"ticketMsg":"INDIRIM"}})";

// Only the second department has the flag, which is enough to make the whole list version 1 and
// lets the test check that the first reads as 0.
const char kDepartmentsText[] =
    R"([{"szDeptName":"GIDA","u8TaxIndex":1,"iCurrencyType":949,"iUnitType":0,"u64Limit":100000,"u64Price":0},)"
    R"({"szDeptName":"KIRTASIYE","u8TaxIndex":2,"iCurrencyType":949,"iUnitType":1,"u64Limit":0,"u64Price":250,)"
    R"("bLuchVoucher":1}])";

// The nested OrgTransData marks version 3. The card is null, and there is no flat copy of the
// original transaction to fall back on.
const char kPaymentText[] =
    R"({"typeOfPayment":4194304,"subtypeOfPayment":0,"payAmount":1500,"payAmountCurrencyCode":949,"bankBkmId":62,)"
    R"("numberOfinstallments":3,"terminalId":"AAECAwQFBgc=","batchNo":7,"stanNo":88,"rawDataLen":0,)"
    R"("LoyaltyServiceId":0,"OrgTransData":{"TransactionAmount":1500,"LoyaltyAmount":0,"NumberOfinstallments":3,)"
    R"("rrn":"MTIzNDU2","referenceCodeOfTransaction":"","MerchantId":"","TransactionType":1,)"
    R"("AuthorizationCode":"MTIzNDU2","TransactionDate":"JgMVEDA="},"stCard":null})";
// No expiry date here, and the card reads as version 2, matching the writer, which drops the
// member in that version.
const char kCardText[] = R"({"inputType":2,"pan":"4543210000000001","holderName":"AYSE","type":"VlNB"})";

const char kCashiersText[] = R"([{"flags":1,"index":3,"name":"AHMET"}])";
// No pData member, so the reader has to give a null pointer.
const char kReturnCodesText[] =
    R"([{"indexOfSubCommand":1,"lengthOfData":0,"retcode":2008,"subCommand":10,"tag":0}])";

// The text shape of the request. The Base64 text below has the same seven values under In_ names,
// so one set of expectations serves both.
const char kPairingText[] =
    R"({"szProcOrderNumber":"000017","szProcDate":"260315","szProcTime":"103045","szExternalDeviceBrand":"ZEP",)"
    R"("szExternalDeviceModel":"POS1","szExternalDeviceSerialNumber":"SN123","szEcrSerialNumber":"OKC1"})";
const char kPairingBase64Text[] =
    R"({"In_ProcOrderNum":"MDAwMDE3","In_ProcDate":"JgMV","In_ProcTime":"EDBF","In_DeviceBrand":"WkVQ",)"
    R"("In_DeviceModel":"UE9TMQ==","In_DeviceSerialNum":"U04xMjM=","In_DeviceEcrRegisterNo":"T0tDMQ=="})";

// Without amount and currency the text is of version 1, the counterpart of what the writer leaves
// out.
const char kInvoiceText[] = R"({"source":1,"no":"SU5WLTE=","date":"JgMV","tck_no":"","vk_no":"","flag":2})";
// Currency and amount are arrays of three, of which the first entry is filled.
const char kPluText[] =
    R"({"deptIndex":1,"unitType":0,"flag":0,"lastModified":1700000000,"currency":[949,0,0],"amount":[250,0,0],)"
    R"("barcode":"8690001","name":"SU","groupParentId":0})";

// Flat form: start and finish are told apart by the end of the name, and an unused date or time is
// an explicit null.
const char kParametersFlatText[] =
    R"({"EKUNo":1,"ZNo_Start":5,"FNo_Start":0,"supervisor":"MTIzNDU2","cashier":"",)"
    R"("date_Start":{"day":15,"month":3,"year":2026},"time_Start":null,"ZNo_Finish":9,"FNo_Finish":0,)"
    R"("date_Finish":null,"time_Finish":null})";
// Nested form: the same kind of data grouped under Password, start and finish. Finish is null as a
// whole, which must read as zeros.
const char kParametersNestedText[] =
    R"({"EKUNo":1,"Password":{"supervisor":"123456","cashier":""},)"
    R"("start":{"ZNo":5,"FNo":1,"date":null,"time":{"hour":10,"minute":30,"second":0}},"finish":null})";

// The handle needs more than the 53 bits a double holds exactly, so it checks that large integers
// are read whole.
const char kHandleListText[] =
    R"([{"Handle":1234605616436508552,"ReceiptAmount":1500,"szMasterOkcSicilNo":"OKC1",)"
    R"("szUserDefinedTranGroup":"G","szUserDefinedTranSubGroup":"S","Status":2}])";
const char kSettingsText[] =
    R"({"RetryCounter":3,"IpRetryCount":2,"AckTimeOut":2000,"CommTimeOut":5000,"InterCharacterTimeOut":100,)"
    R"("PortName":"COM3","BaudRate":115200,"ByteSize":8,"fParity":0,"Parity":0,"StopBit":0,)"
    R"("IsTcpConnection":1,"IP":"192.168.1.20","Port":7500,"IsTcpKeepAlive":1})";

// A raw data length of 3 goes with three bytes in Base64, and both seller labels are present,
// which makes this version 1.
const char kOnlineInvoiceText[] =
    R"({"CustomerName":"ALICI","VKN":"1234567890","HomeAddress":"A","District":"D","City":"ANKARA",)"
    R"("Country":"TR","Mail":"","WebSite":"","Phone":"","TaxOffice":"","DespatchNo":"","Identifier":"",)"
    R"("OrderNo":"","Ettn":"E","DespatchDate":"","OrderDate":"","Type":"AQI=",)"
    R"("SellerIdentifier_OnlineArchive":"ARS","SellerIdentifier_OnlineInvoice":"INV","rawDataLen":3,)"
    R"("rawData":"AQID"})";
const char kVoucherText[] =
    R"({"Amount":5000,"AliciAdiSoyadi":"ALI VELI","AliciAdres":"ADRES","AliciUnvan":"","SaticiAdiSoyadi":"SATICI",)"
    R"("FaturaSeri":"A","FaturaSira":"12","FaturaTarih":"15.03.2026","StopajOrani":20,"Adet":3,"Nevi":"HURDA",)"
    R"("KDVDahil":1})";

// There is no Buffer member although BufLen is 256; the reader takes the length as given and
// leaves the pointer null.
const char kJournalRecordText[] =
    R"({"Amount":1500,"BufLen":256,"DateTime":"JgMVEDBF","DateTimeCount":1,"DateTimeDelta":"","FNo":34,"Func":2,)"
    R"("RecLen":40,"RemLen":0,"RecordStatus":1,"Type":3,"Vat":136,"ZNo":12})";
const char kFilesText[] = R"([{"fileName":"LOGO.BMP","fileSize":4096},{"fileName":"A.TXT","fileSize":0}])";
const char kResetWindowText[] = R"({"szStartTime":"0200","szEndTime":"0430","BeforeManager":1})";
const char kLoyaltyProcessText[] =
    R"({"AppId":7,"ServiceId":2,"CustomerId":"5321234567","Command":1,"Version":0,"LoyaltyData":"AQID",)"
    R"("LoyaltyDataLen":3})";

TEST_F(TypedReaders, Ticket) {
    // The record is deliberately not zeroed here, so the zeros expected below for null entries
    // have to come from the reader.
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    // Starts at a number that is no version, so the value checked next must have been set by the
    // call.
    int32_t version = -1;
    ASSERT_TRUE(JsonToTicket(nullptr, kTicketText, t.get(), &version));
    EXPECT_EQ(version, 8);   // the date as text, then the e-invoice id
    EXPECT_EQ(t->ZNo, 12);
    EXPECT_EQ(t->FNo, 34);
    EXPECT_EQ(t->TotalReceiptAmount, 1500u);
    // Compares exactly six characters, without relying on a terminator after them.
    EXPECT_EQ(std::string(t->szTicketDate, 6), "260315");
    EXPECT_EQ(std::string(t->szTicketTime, 6), "103045");
    EXPECT_STREQ(t->InvoiceETTN, "E-1");
    EXPECT_STREQ(t->SaleInfo[0].Name, "EKMEK");
    EXPECT_EQ(t->SaleInfo[0].ItemVatRate, 1000);
    EXPECT_EQ(t->stPayment[0].typeOfPayment, 1u);
    EXPECT_EQ(t->stPayment[0].payAmount, 1500u);
    EXPECT_EQ(t->stTaxDetails[0].u32VAT, 136u);
    // Elements 1 to 7 of stTaxDetails are null in the text. They are accepted, and their records
    // read as zero.
    EXPECT_EQ(t->stTaxDetails[1].u32VAT, 0u);
}

// Two texts for one item, with the date in different forms. The record must come out the same
// apart from the fields only the BCD text carries.
TEST_F(TypedReaders, ItemDateInEachForm) {
    const struct {
        const char* text;
        // The version the reader has to find from the members alone: 3 for szDate, 2 for Date with
        // the exception code.
        int32_t version;
    } cases[] = {{kItemDigitsText, 3}, {kItemBcdText, 2}};
    for (const auto& c : cases) {
        ST_ITEM it;
        int32_t version = -1;
        ASSERT_TRUE(JsonToItem(nullptr, c.text, &it, &version)) << c.text;
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(it.deptIndex, 2);
        EXPECT_EQ(it.amount, 250u);
        EXPECT_EQ(it.count, 1000u);
        EXPECT_EQ(it.countPrecition, 3);
        EXPECT_STREQ(it.name, "SU");
        EXPECT_STREQ(it.barcode, "8690001");
        // Both forms end up as the same six digits with a terminator, so code that uses the record
        // need not know how the date was written.
        EXPECT_STREQ(it.szDate, "260315");
        // The digits text has no exception code, so the field must read 0. The record is not
        // initialised, which makes that a real check on the reader.
        EXPECT_EQ(it.OnlineInvoiceItemExceptionCode, c.version == 2 ? 7 : 0);
        // A null promotion is accepted and gives an amount of 0; the object in the other text
        // gives 50.
        EXPECT_EQ(it.promotion.amount, c.version == 2 ? 50u : 0u);
    }
}

TEST_F(TypedReaders, DepartmentsAndTaxRates) {
    ST_DEPARTMENT d[2];
    int32_t version = -1;
    ASSERT_TRUE(JsonToDepartments(nullptr, kDepartmentsText, d, 2, &version));
    // One department with the flag is enough for version 1, even though the first has none.
    EXPECT_EQ(version, 1);
    // The size stamp is set by the reader, as the array has no initialiser; the same holds for the
    // tax rates at the end, where it is 8.
    EXPECT_EQ(d[0].size, 64u);
    EXPECT_STREQ(d[0].szDeptName, "GIDA");
    EXPECT_EQ(d[0].u64Limit, 100000u);
    EXPECT_EQ(d[0].bLuchVoucher, 0);
    EXPECT_STREQ(d[1].szDeptName, "KIRTASIYE");
    EXPECT_EQ(d[1].iUnitType, 1);
    EXPECT_EQ(d[1].u64Price, 250u);
    EXPECT_EQ(d[1].bLuchVoucher, 1);
    ST_TAX_RATE r[2];
    ASSERT_TRUE(JsonToTaxRates(nullptr, R"([{"taxRate":1000},{"taxRate":2000}])", r, 2));
    EXPECT_EQ(r[0].taxRate, 1000);
    EXPECT_EQ(r[1].taxRate, 2000);
    EXPECT_EQ(r[1].size, 8u);
}

TEST_F(TypedReaders, PaymentRequestAndCard) {
    ST_PAYMENT_REQUEST p;
    int32_t version = -1;
    ASSERT_TRUE(JsonToPaymentRequest(nullptr, kPaymentText, &p, &version));
    // The nested original transaction gives version 3 although stCard is null.
    EXPECT_EQ(version, 3);
    EXPECT_EQ(p.typeOfPayment, 4194304u);
    EXPECT_EQ(p.payAmount, 1500u);
    EXPECT_EQ(p.bankBkmId, 62);
    EXPECT_EQ(p.numberOfinstallments, 3);
    // Compared as eight raw bytes: the first is zero, so a string comparison would stop at once
    // and prove nothing.
    EXPECT_EQ(0, memcmp(p.terminalId, "\x00\x01\x02\x03\x04\x05\x06\x07", 8));
    EXPECT_EQ(p.stanNo, 88u);
    EXPECT_EQ(p.OrgTransData.TransactionAmount, 1500u);
    EXPECT_EQ(p.OrgTransData.NumberOfinstallments, 3);
    // Six digits followed by zeros up to the field's twelve bytes, so the padding is checked as
    // well as the value.
    EXPECT_EQ(0, memcmp(p.OrgTransData.rrn, "123456\0\0\0\0\0\0", 12));
    EXPECT_EQ(0, memcmp(p.OrgTransData.AuthorizationCode, "123456", 6));
    // Two digits per byte: 26 03 15 is the date as year, month and day, and 10 30 the time.
    EXPECT_EQ(0, memcmp(p.OrgTransData.TransactionDate, "\x26\x03\x15\x10\x30", 5));
    EXPECT_EQ(p.OrgTransData.TransactionType, 1);

    ST_CARD_INFO c;
    ASSERT_TRUE(JsonToCardInfo(nullptr, kCardText, &c, &version));
    // The variable still holds 3 from the request above, so the 2 must be set by this call.
    EXPECT_EQ(version, 2);
    EXPECT_EQ(c.inputType, 2);
    EXPECT_STREQ(c.pan, "4543210000000001");
    EXPECT_STREQ(c.holderName, "AYSE");
    // The type is three characters compared without a terminator, unlike the card number and the
    // holder's name.
    EXPECT_EQ(0, memcmp(c.type, "VSA", 3));
}

TEST_F(TypedReaders, CashiersAndReturnCodes) {
    ST_CASHIER c[1];
    ASSERT_TRUE(JsonToCashiers(nullptr, kCashiersText, c, 1));
    EXPECT_EQ(c[0].flags, 1u);
    EXPECT_EQ(c[0].index, 3);
    EXPECT_STREQ(c[0].name, "AHMET");
    ST_MULTIPLE_RETURN_CODE r[1];
    ASSERT_TRUE(JsonToMultipleReturnCodes(nullptr, kReturnCodesText, r, 1));
    EXPECT_EQ(r[0].indexOfSubCommand, 1);
    EXPECT_EQ(r[0].retcode, 2008u);
    EXPECT_EQ(r[0].subCommand, 10u);
    // The text has no pData and the record was never cleared, so the null pointer is set by the
    // reader. Left as it was, it would hold an arbitrary address.
    EXPECT_EQ(r[0].pData, nullptr);
}

TEST_F(TypedReaders, PairingRequestInBothShapes) {
    const struct {
        const char* text;
        uint8_t shape;
    } cases[] = {{kPairingText, 1}, {kPairingBase64Text, 0}};
    for (const auto& c : cases) {
        ST_PAIRING_REQUEST r;
        // 9 is neither of the two shapes, so a reader that forgets to report one is caught.
        uint8_t shape = 9;
        ASSERT_TRUE(JsonToPairingRequest(nullptr, c.text, &r, &shape)) << c.text;
        EXPECT_EQ(shape, c.shape);
        // From here on the expectations are the same for both texts: whichever shape came in, the
        // record holds plain terminated strings.
        EXPECT_STREQ(r.szProcOrderNumber, "000017");
        EXPECT_STREQ(r.szProcDate, "260315");
        EXPECT_STREQ(r.szProcTime, "103045");
        EXPECT_STREQ(r.szExternalDeviceBrand, "ZEP");
        EXPECT_STREQ(r.szExternalDeviceModel, "POS1");
        EXPECT_STREQ(r.szExternalDeviceSerialNumber, "SN123");
        EXPECT_STREQ(r.szEcrSerialNumber, "OKC1");
    }
}

TEST_F(TypedReaders, InvoiceAndPlu) {
    ST_INVOICE_INFO inv;
    int32_t version = -1;
    ASSERT_TRUE(JsonToInvoiceInfo(nullptr, kInvoiceText, &inv, &version));
    EXPECT_EQ(version, 1);
    EXPECT_EQ(inv.source, 1);
    EXPECT_STREQ(inv.no, "INV-1");
    // The date stays in BCD in this record, three bytes for year, month and day, and is therefore
    // compared as bytes.
    EXPECT_EQ(0, memcmp(inv.date, "\x26\x03\x15", 3));
    EXPECT_EQ(inv.flag, 2u);
    ST_PLU_RECORD plu;
    ASSERT_TRUE(JsonToPluRecord(nullptr, kPluText, &plu));
    EXPECT_EQ(plu.deptIndex, 1);
    EXPECT_EQ(plu.lastModified, 1700000000u);
    // Only the first entry of each array is checked; the other two are 0 in the text.
    EXPECT_EQ(plu.currency[0], 949);
    EXPECT_EQ(plu.amount[0], 250u);
    EXPECT_STREQ(plu.barcode, "8690001");
}

TEST_F(TypedReaders, ReportParametersInBothShapes) {
    ST_FUNCTION_PARAMETERS p;
    int32_t version = -1;
    ASSERT_TRUE(JsonToFunctionParameters(nullptr, kParametersFlatText, &p, &version));
    // The members with _Start and _Finish in their names mark version 0; the nested objects read
    // further down are version 1.
    EXPECT_EQ(version, 0);
    EXPECT_EQ(p.EKUNo, 1u);
    // Both texts must give the same supervisor, though the flat one writes it in another form than
    // the nested one.
    EXPECT_STREQ(p.Password.supervisor, "123456");
    EXPECT_EQ(p.start.ZNo, 5u);
    EXPECT_EQ(p.start.date.day, 15);
    EXPECT_EQ(p.start.date.month, 3);
    EXPECT_EQ(p.start.date.year, 2026);
    EXPECT_EQ(p.finish.ZNo, 9u);
    // Reads into the same record on purpose: what the first text left behind must not shine
    // through.
    ASSERT_TRUE(JsonToFunctionParameters(nullptr, kParametersNestedText, &p, &version));
    EXPECT_EQ(version, 1);
    EXPECT_STREQ(p.Password.supervisor, "123456");
    EXPECT_EQ(p.start.FNo, 1u);
    EXPECT_EQ(p.start.time.hour, 10);
    EXPECT_EQ(p.start.time.minute, 30);
    // The first read left 9 here. The second text has a null finish, so the 0 shows that the
    // reader cleared the old value.
    EXPECT_EQ(p.finish.ZNo, 0u);
}

TEST_F(TypedReaders, HandleListAndSettings) {
    ST_HANDLE_LIST h[1];
    ASSERT_TRUE(JsonToHandleList(nullptr, kHandleListText, h, 1));
    // The same number in hex: eight different bytes. Going through a double would round it, since
    // a double is exact only up to 53 bits.
    EXPECT_EQ(h[0].Handle, 0x1122334455667788ull);
    EXPECT_EQ(h[0].ReceiptAmount, 1500u);
    EXPECT_STREQ(h[0].szMasterOkcSicilNo, "OKC1");
    EXPECT_EQ(h[0].Status, 2);
    ST_INTERFACE_XML_DATA s;
    int32_t version = -1;
    ASSERT_TRUE(JsonToInterfaceXmlData(nullptr, kSettingsText, &s, &version));
    // The text includes IsTcpKeepAlive, the one optional member of this form, and reads as version
    // 1.
    EXPECT_EQ(version, 1);
    EXPECT_EQ(s.RetryCounter, 3);
    EXPECT_EQ(s.CommTimeOut, 5000u);
    EXPECT_STREQ(s.PortName, "COM3");
    EXPECT_EQ(s.BaudRate, 115200);
    EXPECT_EQ(s.IsTcpConnection, 1);
    EXPECT_STREQ(s.IP, "192.168.1.20");
    EXPECT_EQ(s.Port, 7500);
    EXPECT_EQ(s.IsTcpKeepAlive, 1);
}

TEST_F(TypedReaders, OnlineInvoiceAndExpenseVoucher) {
    ST_ONLINE_INVOICE_INFO o;
    int32_t version = -1;
    ASSERT_TRUE(JsonToOnlineInvoiceInfo(nullptr, kOnlineInvoiceText, &o, &version));
    EXPECT_EQ(version, 1);
    EXPECT_STREQ(o.CustomerName, "ALICI");
    EXPECT_STREQ(o.City, "ANKARA");
    // Type is given in Base64 and read as two raw bytes in the order given, so the field is
    // compared as memory and not as a number.
    EXPECT_EQ(0, memcmp(&o.Type, "\x01\x02", 2));
    EXPECT_STREQ(o.SellerIdentifier_OnlineArchive, "ARS");
    EXPECT_STREQ(o.SellerIdentifier_OnlineInvoice, "INV");
    EXPECT_EQ(o.rawDataLen, 3);
    // Only the three bytes announced by rawDataLen are compared.
    EXPECT_EQ(0, memcmp(o.rawData, "\x01\x02\x03", 3));
    ST_GIDER_PUSULASI g;
    ASSERT_TRUE(JsonToGiderPusulasi(nullptr, kVoucherText, &g, &version));
    EXPECT_EQ(version, 1);
    EXPECT_EQ(g.Amount, 5000u);
    EXPECT_STREQ(g.AliciAdiSoyadi, "ALI VELI");
    EXPECT_STREQ(g.FaturaTarih, "15.03.2026");
    EXPECT_EQ(g.StopajOrani, 20);
    EXPECT_EQ(g.Adet, 3);
    EXPECT_STREQ(g.Nevi, "HURDA");
    EXPECT_EQ(g.KDVDahil, 1u);
}

TEST_F(TypedReaders, JournalRecordAndFiles) {
    ST_EKU_APP_INFO r;
    ASSERT_TRUE(JsonToEkuAppInfo(nullptr, kJournalRecordText, &r));
    EXPECT_EQ(r.Amount, 1500u);
    EXPECT_EQ(r.BufLen, 256);
    // Six BCD bytes: year, month and day, then hour, minute and second.
    EXPECT_EQ(0, memcmp(r.DateTime, "\x26\x03\x15\x10\x30\x45", 6));
    EXPECT_EQ(r.FNo, 34);
    EXPECT_EQ(r.RecLen, 40);
    EXPECT_EQ(r.Vat, 136u);
    EXPECT_EQ(r.ZNo, 12);
    // BufLen is 256, but a text without the Buffer member must leave no pointer, and the record
    // was not cleared beforehand.
    EXPECT_EQ(r.Buffer, nullptr);
    ST_FILE_INFO f[2];
    ASSERT_TRUE(JsonToFiles(nullptr, kFilesText, f, 2));
    EXPECT_STREQ(f[0].fileName, "LOGO.BMP");
    EXPECT_EQ(f[0].fileSize, 4096u);
    EXPECT_STREQ(f[1].fileName, "A.TXT");
}

TEST_F(TypedReaders, ResetWindowAndLoyaltyProcess) {
    ST_PCI_24H_RESET_INFO w;
    ASSERT_TRUE(JsonToPci24hResetInfo(nullptr, kResetWindowText, &w));
    EXPECT_STREQ(w.szStartTime, "0200");
    EXPECT_STREQ(w.szEndTime, "0430");
    EXPECT_EQ(w.BeforeManager, 1);
    ST_LOYALTY_PROCESS l;
    ASSERT_TRUE(JsonToLoyaltyProcess(nullptr, kLoyaltyProcessText, &l));
    EXPECT_EQ(l.AppId, 7);
    EXPECT_EQ(l.ServiceId, 2);
    EXPECT_STREQ(l.CustomerId, "5321234567");
    EXPECT_EQ(l.Command, 1);
    // Four bytes are compared for a length of 3: the fourth shows that the space after the data is
    // zeroed by the reader, as the record itself starts unset.
    EXPECT_EQ(0, memcmp(l.LoyaltyData, "\x01\x02\x03\x00", 4));
    EXPECT_EQ(l.LoyaltyDataLen, 3);
}

// ---- What each reader needs, typed from the forms --------------------------

using Reader = std::function<bool(const char* text)>;

// The three adapters below give every reader the same shape, text in and success out. Each call
// reads into a fresh record that is then dropped, because the test that uses them asks only
// whether the text is accepted.
template <typename T>
Reader Plain(bool (*read)(CVovInterface*, const char*, T*)) {
    return [read](const char* text) {
        auto r = Zeroed<T>();
        return read(nullptr, text, r.get());
    };
}
// For readers that also report a version; it needs a place to be written to, but is not looked at
// here.
template <typename T>
Reader Versioned(bool (*read)(CVovInterface*, const char*, T*, int32_t*)) {
    return [read](const char* text) {
        auto r = Zeroed<T>();
        int32_t v = 0;
        return read(nullptr, text, r.get(), &v);
    };
}
// For readers of a list. The count is captured as an int and cast to the type the reader takes, so
// n has to fit that type; the vector provides n zeroed elements.
template <typename T, typename N>
Reader Listed(bool (*read)(CVovInterface*, const char*, T*, N), int n) {
    return [read, n](const char* text) {
        std::vector<T> l(static_cast<size_t>(n));
        return read(nullptr, text, l.data(), static_cast<N>(n));
    };
}

// A complete text and the members to take away from it. The text must hold each listed key, which
// the test checks before it draws any conclusion.
struct NeedCase {
    const char* form;
    Reader read;
    const char* text;
    std::vector<const char*> required, optional;   // each taken away in turn (its first occurrence)
};

// Renames the first "key": of the text to a key nobody reads.
std::string Without(std::string text, const char* key) {
    // The search includes both quotes and the colon, so "flag" does not match "flags", nor a value
    // with the same wording. A key that is not there leaves the text unchanged.
    const size_t at = text.find(std::string("\"") + key + "\":");
    // Renaming keeps the value and the JSON valid: "ZNo":5 becomes "X-ZNo":5. A refusal then comes
    // from the missing member and not from a broken text.
    if (at != std::string::npos) text.insert(at + 1, "X-");
    return text;
}

// For each form the full text is read first, then once more per listed member with that member
// renamed. A required one must make the read fail and an optional one must not.
TEST_F(TypedReaders, RequiredAndOptionalMembers) {
    const NeedCase cases[] = {
        {"ticket", Versioned(JsonToTicket), kTicketText,
         With(kTicketHead, {"SaleInfo", "stPayment", "stTaxDetails",
          // the item, payment and VAT objects
          "ItemType", "ItemPrice", "IncAmount", "DecAmount", "OrigialItemAmount", "OriginalItemAmountCurrency",
          "ItemVatRate", "ItemCurrencyType", "ItemVatIndex", "ItemCountPrecision", "ItemCount", "ItemUnitType",
          "DeptIndex", "Flag", "Name", "Barcode", "flags", "dateOfPayment", "typeOfPayment", "subtypeOfPayment",
          "orgAmount", "orgAmountCurrencyCode", "payAmount", "payAmountCurrencyCode", "cashBackAmountInTL",
          "cashBackAmountInDoviz", "stBankPayment", "u32VAT", "u32Amount", "u16VATPercentage"}),
         // no printed line and no loyalty entry in this part: their arrays are not needed
         {"InvoiceETTN", "stPrinterCopy", "stLoyaltyService"}},
        {"item, date as digits", Versioned(JsonToItem), kItemDigitsText,
         {"type", "subType", "deptIndex", "unitType", "amount", "currency", "count", "flag", "countPrecition",
          "pluPriceIndex", "name", "barcode", "firm", "invoiceNo", "subscriberId", "tckno", "szDate", "promotion"},
         {}},
        {"item, BCD date", Versioned(JsonToItem), kItemBcdText, {"Date", "ticketMsg"},
         {"OnlineInvoiceItemExceptionCode"}},
        {"departments",
         [](const char* text) {
             // Both departments are read. Taking away a required member changes the first of them;
             // the flag exists only in the second, which then reads as a list without flags.
             ST_DEPARTMENT d[2];
             int32_t v = 0;
             return JsonToDepartments(nullptr, text, d, 2, &v);
         },
         kDepartmentsText,
         {"szDeptName", "u8TaxIndex", "iCurrencyType", "iUnitType", "u64Limit", "u64Price"}, {"bLuchVoucher"}},
        {"payment request, nested", Versioned(JsonToPaymentRequest), kPaymentText,
         {"typeOfPayment", "subtypeOfPayment", "payAmount", "payAmountCurrencyCode", "bankBkmId",
          "numberOfinstallments", "terminalId", "batchNo", "stanNo", "rawDataLen", "LoyaltyServiceId",
          // without it the flat members are needed, and there are none
          "OrgTransData", "TransactionAmount", "LoyaltyAmount", "NumberOfinstallments", "rrn",
          "referenceCodeOfTransaction", "MerchantId", "TransactionType", "AuthorizationCode", "TransactionDate"},
         {"stCard"}},
        {"card", Versioned(JsonToCardInfo), kCardText, {"inputType", "pan", "holderName", "type"}, {}},
        {"cashiers", Listed(JsonToCashiers, 1), kCashiersText, {"flags", "index", "name"}, {}},
        {"return codes", Listed(JsonToMultipleReturnCodes, 1), kReturnCodesText,
         {"indexOfSubCommand", "lengthOfData", "retcode", "subCommand", "tag"}, {}},
        {"pairing request, text", [](const char* text) {
             // Written out because this reader reports its shape through a uint8_t pointer, which
             // Versioned does not accept.
             ST_PAIRING_REQUEST r;
             uint8_t shape = 0;
             return JsonToPairingRequest(nullptr, text, &r, &shape);
         },
         kPairingText,
         {"szProcOrderNumber", "szProcDate", "szProcTime", "szExternalDeviceBrand", "szExternalDeviceSerialNumber",
          "szEcrSerialNumber"},
         {"szExternalDeviceModel"}},
        {"invoice", Versioned(JsonToInvoiceInfo), kInvoiceText, {"source", "no", "date", "tck_no", "vk_no", "flag"},
         {}},
        {"PLU", Plain(JsonToPluRecord), kPluText,
         {"deptIndex", "unitType", "flag", "lastModified", "currency", "amount", "barcode", "name", "groupParentId"},
         {}},
        {"report parameters, flat", Versioned(JsonToFunctionParameters), kParametersFlatText,
         {"EKUNo", "ZNo_Start", "FNo_Start", "supervisor", "cashier", "date_Start", "time_Start", "ZNo_Finish",
          "FNo_Finish", "date_Finish", "time_Finish", "day", "month", "year"},
         {}},
        {"report parameters, nested", Versioned(JsonToFunctionParameters), kParametersNestedText,
         {"EKUNo", "supervisor", "cashier", "start", "finish", "ZNo", "FNo", "date", "time", "hour", "minute",
          "second"},
         {}},
        {"handle list", Listed(JsonToHandleList, 1), kHandleListText,
         {"Handle", "ReceiptAmount", "szMasterOkcSicilNo", "szUserDefinedTranGroup", "szUserDefinedTranSubGroup",
          "Status"},
         {}},
        {"interface settings", Versioned(JsonToInterfaceXmlData), kSettingsText,
         {"RetryCounter", "IpRetryCount", "AckTimeOut", "CommTimeOut", "InterCharacterTimeOut", "PortName", "BaudRate",
          "ByteSize", "fParity", "Parity", "StopBit", "IsTcpConnection", "IP", "Port"},
         {"IsTcpKeepAlive"}},
        {"online invoice", Versioned(JsonToOnlineInvoiceInfo), kOnlineInvoiceText,
         {"CustomerName", "VKN", "HomeAddress", "District", "City", "Country", "Mail", "WebSite", "Phone",
          "TaxOffice", "DespatchNo", "Identifier", "OrderNo", "Ettn", "DespatchDate", "OrderDate", "Type",
          "SellerIdentifier_OnlineInvoice", "rawDataLen", "rawData"},
         // without it the text is of version 0, whose reader ignores the rest
         {"SellerIdentifier_OnlineArchive"}},
        {"expense voucher", Versioned(JsonToGiderPusulasi), kVoucherText,
         {"AliciAdiSoyadi", "AliciAdres", "AliciUnvan", "SaticiAdiSoyadi", "FaturaSeri", "FaturaSira", "FaturaTarih",
          "StopajOrani", "Adet", "Nevi", "KDVDahil"},
         {"Amount"}},
        {"journal record", Plain(JsonToEkuAppInfo), kJournalRecordText,
         {"Amount", "BufLen", "DateTime", "DateTimeCount", "DateTimeDelta", "FNo", "Func", "RecLen", "RemLen",
          "RecordStatus", "Type", "Vat", "ZNo"},
         {}},
        {"files", Listed(JsonToFiles, 2), kFilesText, {"fileName", "fileSize"}, {}},
        {"reset window", Plain(JsonToPci24hResetInfo), kResetWindowText, {"szStartTime", "szEndTime", "BeforeManager"},
         {}},
        {"loyalty process", Plain(JsonToLoyaltyProcess), kLoyaltyProcessText,
         {"AppId", "ServiceId", "CustomerId", "Command", "Version", "LoyaltyData", "LoyaltyDataLen"}, {}},
    };
    for (const NeedCase& c : cases) {
        SCOPED_TRACE(c.form);
        // The untouched text has to be accepted, or the refusals below would mean nothing.
        ASSERT_TRUE(c.read(c.text));
        for (const char* k : c.required) {
            const std::string text = Without(c.text, k);
            // Guards against a key misspelt in the table: Without would then change nothing, and
            // the check below would test the full text again.
            ASSERT_NE(text, c.text) << k;
            // Continues after a miss, so one run lists every member that the reader wrongly
            // accepts as missing for this form.
            EXPECT_FALSE(c.read(text.c_str())) << k << " is required";
        }
        for (const char* k : c.optional) {
            const std::string text = Without(c.text, k);
            ASSERT_NE(text, c.text) << k;
            // The read has to succeed without the member; what its field then holds is checked for
            // some of the forms in the tests above.
            EXPECT_TRUE(c.read(text.c_str())) << k << " is optional";
        }
    }
}

}  // namespace
