// Expectations typed by hand from the forms as documented, apart from the
// converters' own member tables: which members each writer adds or leaves
// out by version and by count, and one text per reader as a caller would
// type it, with the fields it must give.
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

using Writer = std::function<bool(char* buf, int32_t max)>;

std::string Written(const Writer& w) {
    std::vector<char> buf(1 << 20, 0);
    return w(buf.data(), static_cast<int32_t>(buf.size() - 1)) ? buf.data() : "<failed>";
}

// The node at a path such as "stPayment[0].stBankPayment"; "" is the root.
const CVovJsonNode* At(const CVovJsonNode* n, const std::string& path) {
    size_t at = 0;
    while (n && at < path.size()) {
        if (path[at] == '.') ++at;
        if (path[at] == '[') {
            size_t close = path.find(']', at);
            n = n->GetItem(std::stoi(path.substr(at + 1, close - at - 1)));
            at = close + 1;
            continue;
        }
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
    std::shared_ptr<T> p(new T);
    memset(p.get(), 0, sizeof(T));
    return p;
}

Writer Ticket(int v, std::function<void(ST_TICKET&)> fill = nullptr) {
    return [v, fill](char* b, int32_t m) {
        auto t = Zeroed<ST_TICKET>();
        if (fill) fill(*t);
        return TicketToJson(nullptr, b, m, t.get(), v);
    };
}

// One sold item and one card payment, each marked present by a non-zero field.
void ItemAndPayment(ST_TICKET& t) {
    t.totalNumberOfItems = t.numberOfItemsInThis = 1;
    t.SaleInfo[0].ItemType = 1;
    t.totalNumberOfPayments = t.numberOfPaymentsInThis = 1;
    t.stPayment[0].flags = 1;
}

Writer Item(int v) {
    return [v](char* b, int32_t m) {
        auto it = Zeroed<ST_ITEM>();
        memcpy(it->szDate, "260315", 7);
        return ItemToJson(nullptr, b, m, it.get(), v);
    };
}

Writer Payment(int v) {
    return [v](char* b, int32_t m) {
        auto p = Zeroed<ST_PAYMENT_REQUEST>();
        return PaymentRequestToJson(nullptr, b, m, p.get(), v);
    };
}

struct MemberCase {
    const char* form;
    const char* condition;
    Writer write;
    const char* path;
    std::vector<const char*> present, absent, null;
};

const std::vector<const char*> kPaymentFlat = {"loyaltyTobeRefund", "orginalTransactionAmount",
                                               "orginalLoyaltyAmount", "rrn", "referenceCodeOfTransaction",
                                               "orginalMerchantId", "orginalTransactionType", "authorizationCode",
                                               "orginalTransactionDate"};

std::vector<const char*> With(std::vector<const char*> a, const std::vector<const char*>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<MemberCase>& MemberCases() {
    static const std::vector<MemberCase> cases = {
        // Ticket head: date and time forms and the members each version adds.
        {"ticket", "v0", Ticket(0), "",
         {"bcdTicketDate", "bcdTicketTime", "GiderPusulasiBelgeSeri", "GiderPusulasiBelgeSira"},
         {"szTicketDate", "szTicketTime", "UserData", "CurrencyProfileIndex", "LastPaymentErrorCode",
          "LastPaymentErrorMsg", "BankPaymentUniqueId", "InvoiceETTN"}, {}},
        {"ticket", "v1", Ticket(1), "", {"bcdTicketDate", "bcdTicketTime"}, {"szTicketDate", "UserData"}, {}},
        {"ticket", "v2", Ticket(2), "", {"szTicketDate", "szTicketTime"}, {"bcdTicketDate", "bcdTicketTime", "UserData"},
         {}},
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
                    ItemAndPayment(t);
                    t.stPayment[0].stBankPayment.stCombinedPayment.countOfSubPayment = 1;
                }),
         "stPayment[0].stBankPayment.stCombinedPayment.stPayment[0]", {"PaymentType", "VatCount"}, {"stKdv"}, {}},
        {"combined payment", "one sub-payment with 2 VAT shares",
         Ticket(9,
                [](ST_TICKET& t) {
                    ItemAndPayment(t);
                    t.stPayment[0].stBankPayment.stCombinedPayment.countOfSubPayment = 1;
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
             auto d = Zeroed<ST_DEPARTMENT>();
             return DepartmentsToJson(nullptr, b, m, d.get(), 1, 0);
         },
         "[0]", {"szDeptName", "u64Price"}, {"bLuchVoucher"}, {}},
        {"departments", "v1",
         [](char* b, int32_t m) {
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
         {"TransactionAmount", "LoyaltyAmount", "rrn", "referenceCodeOfTransaction", "MerchantId", "TransactionType",
          "AuthorizationCode", "TransactionDate"},
         {"NumberOfinstallments"}, {}},
        {"payment request", "raw data of 2 bytes",
         [](char* b, int32_t m) {
             auto p = Zeroed<ST_PAYMENT_REQUEST>();
             p->rawDataLen = 2;
             return PaymentRequestToJson(nullptr, b, m, p.get(), 0);
         },
         "", {"rawDataLen", "rawData"}, {}, {}},
        // Card: the blank expiry date through version 1.
        {"card", "v0",
         [](char* b, int32_t m) {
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
             ST_MULTIPLE_RETURN_CODE r[3] = {};
             r[1].indexOfSubCommand = 1;
             return MultipleReturnCodesToJson(nullptr, b, m, r, 3, nullptr);
         },
         "", {"[0]"}, {"[1]"}, {}},
        {"return codes", "no data block", [](char* b, int32_t m) {
             ST_MULTIPLE_RETURN_CODE r[1] = {};
             r[0].indexOfSubCommand = 1;
             return MultipleReturnCodesToJson(nullptr, b, m, r, 1, nullptr);
         },
         "[0]", {"indexOfSubCommand", "lengthOfData", "retcode", "subCommand", "tag"}, {"pData"}, {}},
        {"return codes", "with a data block", [](char* b, int32_t m) {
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
             auto r = Zeroed<ST_PAIRING_RESPONSE>();
             return PairingResponseToJson(nullptr, b, m, r.get(), 1);
         },
         "", {"ErrorCode", "szEcrBrand", "szEcrSerialNumber", "szVersionNumber"}, {"Out_ProcOrderNum", "Out_OKCCert"},
         {}},
        {"pairing response", "Base64 shape",
         [](char* b, int32_t m) {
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
             i->rawDataLen = 3;
             return OnlineInvoiceInfoToJson(nullptr, b, m, i.get(), 0);
         },
         "", {"CustomerName", "Type"},
         {"SellerIdentifier_OnlineArchive", "SellerIdentifier_OnlineInvoice", "rawDataLen", "rawData"}, {}},
        {"online invoice", "v1, no raw data",
         [](char* b, int32_t m) {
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
        // Interface settings: the keep-alive flag whatever the version.
        {"interface settings", "v0",
         [](char* b, int32_t m) {
             auto s = Zeroed<ST_INTERFACE_XML_DATA>();
             return InterfaceXmlDataToJson(nullptr, b, m, s.get(), 0);
         },
         "", {"RetryCounter", "Port", "IsTcpKeepAlive"}, {}, {}},
    };
    return cases;
}

TEST(TypedForms, ConditionalMembersFollowVersionAndCount) {
    for (const MemberCase& c : MemberCases()) {
        SCOPED_TRACE(std::string(c.form) + ", " + c.condition);
        const std::string text = Written(c.write);
        CVovJson doc;
        ASSERT_TRUE(doc.Parse(nullptr, text.c_str())) << text.substr(0, 200);
        const CVovJsonNode* obj = At(doc.GetRoot(), c.path);
        ASSERT_NE(obj, nullptr) << c.path;
        for (const char* k : c.present) {
            const CVovJsonNode* n = At(obj, k);
            EXPECT_TRUE(n && !n->IsNull()) << k;
        }
        for (const char* k : c.absent) EXPECT_EQ(At(obj, k), nullptr) << k;
        for (const char* k : c.null) {
            const CVovJsonNode* n = At(obj, k);
            EXPECT_TRUE(n && n->IsNull()) << k;
        }
    }
}

}  // namespace
