// Fixture of the JSON export tests: a paired interface to the simulated ECR
// over loopback TCP or a pseudo-terminal, with every log kind on, and the
// inputs the readers take.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SimDocuments.h"
#include "SimEcrData.h"
#include "SimFunctions.h"
#include "TestSupport.h"
#include "JSonFunctions.h"
#include "VovJson.h"
#include "ZepLink.h"

namespace jsonapitest {

using simecr::Line;
using simecr::SimDocumentsEcr;
using simecr::SimEcrLink;

constexpr uint32_t kTimeout = 3000;
constexpr uint64_t kTrx = 0x1122334455667788ull;
constexpr int32_t kBig = 1 << 20;

inline ST_ITEM SampleItem() {
    ST_ITEM it;
    memset(&it, 0, sizeof it);
    it.type = 1;
    it.deptIndex = 1;
    it.amount = 250;
    it.currency = 949;
    it.count = 1000;
    it.countPrecition = 3;
    strcpy(it.name, "EKMEK");
    return it;
}

// The inputs below are typed as a caller would type them, not made by the
// library's writers: a writer's text is not always what its reader takes.

// One loaf in the item form of each version: the date as a time value (0),
// in BCD (1), with the exception code (2), as digits (3).
inline std::string ItemJson(int32_t version) {
    static const char* const kDate[] = {R"("date":1773532800)", R"("Date":"JgMV")",
                                        R"("OnlineInvoiceItemExceptionCode":0,"Date":"JgMV")", R"("szDate":"260315")"};
    return std::string(R"({"type":1,"subType":0,"deptIndex":1,"unitType":0,"amount":250,"currency":949,"count":1000,)"
                       R"("flag":0,"countPrecition":3,"pluPriceIndex":0,"name":"EKMEK","barcode":"","firm":"",)"
                       R"("invoiceNo":"","subscriberId":"","tckno":"",)") +
           kDate[version < 0 ? 0 : version > 3 ? 3 : version] + R"(,"promotion":null})";
}

// n elements of one typed object, as an array text.
inline std::string Repeated(size_t n, const std::string& element) {
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + element;
    return out + "]";
}

// n message lines "<prefix> i", as both message forms take them.
inline std::string LinesJson(int n, const std::string& prefix) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
        std::string line = prefix + " " + std::to_string(i);
        out += (i ? "," : "") + std::string(R"({"flag":0,"len":)") + std::to_string(line.size()) +
               R"(,"message":")" + line + R"("})";
    }
    return out + "]";
}
inline std::string MessagesJson(int n) { return LinesJson(n, "SATIR"); }
inline std::string MessagesExJson(int n) { return LinesJson(n, "UZUN SATIR"); }

// A cash payment of 2.50 in the flat form (version 1; only version 1 is typed).
inline std::string PaymentJson(int32_t) {
    return R"({"typeOfPayment":1,"subtypeOfPayment":1,"payAmount":250,"payAmountCurrencyCode":949,"bankBkmId":0,)"
           R"("numberOfinstallments":0,"terminalId":"","batchNo":0,"stanNo":0,"rawDataLen":0,"paymentName":"NAKIT",)"
           R"("LoyaltyServiceId":0,"orginalTransactionAmount":0,"orginalLoyaltyAmount":0,"rrn":"",)"
           R"("referenceCodeOfTransaction":"","orginalMerchantId":"","orginalTransactionType":0,)"
           R"("authorizationCode":"","orginalTransactionDate":""})";
}

// An empty invoice of the form with "amount" (version 0).
inline std::string InvoiceJson() {
    return R"({"source":0,"no":"","date":"","tck_no":"","vk_no":"","amount":0,"flag":0})";
}

inline std::string PairingJson() {
    return R"({"szProcOrderNumber":"000001","szProcDate":"261227","szProcTime":"120000",)"
           R"("szExternalDeviceBrand":"POSBRAND","szExternalDeviceModel":"POSMODEL",)"
           R"("szExternalDeviceSerialNumber":"POS-0001","szEcrSerialNumber":""})";
}

// A list form's text of n zeroed entries, as its writer gives it.
template <typename T, typename W>
std::string ListJson(size_t n, W write) {
    std::vector<T> list(n ? n : 1);
    memset(list.data(), 0, list.size() * sizeof(T));
    std::vector<char> buf(65536);
    EXPECT_TRUE(write(buf.data(), static_cast<int32_t>(buf.size()), list.data(), n));
    return buf.data();
}

inline std::string TaxRatesJson(size_t n) { return Repeated(n, R"({"taxRate":0})"); }
inline std::string DepartmentsJson(size_t n) {
    return Repeated(n, R"({"szDeptName":"","u8TaxIndex":0,"iCurrencyType":0,"iUnitType":0,"u64Limit":0,"u64Price":0})");
}
inline std::string CashiersJson(size_t n) { return Repeated(n, R"({"flags":0,"index":0,"name":""})"); }
inline std::string HeaderJson() {
    return ListJson<ST_TICKET_HEADER>(1, [](char* b, int32_t m, const ST_TICKET_HEADER* l, size_t) {
        return TicketHeaderToJson(nullptr, b, m, l);
    });
}
inline std::string ProfilesJson() {
    return ListJson<ST_EXCHANGE_PROFILE>(4, [](char* b, int32_t m, const ST_EXCHANGE_PROFILE* l, size_t) {
        return ExchangeProfilesToJson(nullptr, b, m, l);
    });
}
// The PLU record's writer gives no currency, which its reader needs.
inline std::string PluJson() {
    return R"({"deptIndex":1,"unitType":1,"flag":0,"lastModified":0,"currency":null,"amount":[100,200,300,400],)"
           R"("barcode":"8690000000001","name":"EKMEK","groupParentId":1})";
}
inline std::string PluGroupsJson() {
    return R"([{"groupId":1,"groupFlag":2,"name":"G"},{"groupId":2,"groupFlag":2,"name":"H"}])";
}
inline std::string ApplicationsJson(size_t n) {
    return ListJson<ST_PAYMENT_APPLICATION_INFO>(n, [](char* b, int32_t m, const ST_PAYMENT_APPLICATION_INFO* l, size_t k) {
        return PaymentApplicationsToJson(nullptr, b, m, l, static_cast<uint8_t>(k));
    });
}
inline std::string LoyaltyQueryJson() {
    return ListJson<ST_LOYALTY_SERVICE_REQ>(1, [](char* b, int32_t m, const ST_LOYALTY_SERVICE_REQ* l, size_t) {
        return LoyaltyServiceReqToJson(nullptr, b, m, l);
    });
}
// Report parameters in their flat shape (version 0).
inline std::string ParametersJson() {
    return R"({"EKUNo":1,"ZNo_Start":5,"FNo_Start":6,"supervisor":"","cashier":"","date_Start":null,)"
           R"("time_Start":null,"ZNo_Finish":9,"FNo_Finish":10,"date_Finish":null,"time_Finish":null})";
}
inline std::string CardJson() { return R"({"inputType":1,"pan":"4543210000000001","holderName":"H","type":"VSA"})"; }
template <typename T, bool (*Write)(CVovInterface*, char*, int32_t, const T*)>
std::string RecordJson() {
    return ListJson<T>(1, [](char* b, int32_t m, const T* l, size_t) { return Write(nullptr, b, m, l); });
}
inline std::string OnlineInvoiceJson() {
    return ListJson<ST_ONLINE_INVOICE_INFO>(1, [](char* b, int32_t m, const ST_ONLINE_INVOICE_INFO* l, size_t) {
        return OnlineInvoiceInfoToJson(nullptr, b, m, l, 1);
    });
}
// The documents whose forms have no writer, as their readers take them.
inline std::string SmmJson() {
    return R"({"AdiSoyadi":"A","Adres":"B","Unvan":"U","VergiDairesi":"V","VknTckn":"12345678901","StopajOrani":1,"TevkifatOrani":2})";
}
inline std::string SmmSlipJson() {
    return R"({"AdiSoyadi":"A","Adres":"B","VknTckn":"1","ETTN":"E","StopajOrani":1,"TevkifatOrani":2})";
}
inline std::string VoucherJson() {
    return R"({"AliciAdiSoyadi":"A","AliciAdres":"B","AliciUnvan":"C","SaticiAdiSoyadi":"D","FaturaSeri":"E",)"
           R"("FaturaSira":"F","FaturaTarih":"G","StopajOrani":20,"Adet":3,"Nevi":"N","KDVDahil":true})";
}
inline std::string TaxFreeJson() {
    return R"({"BuyerName":"B","BuyerSurname":"S","VKN":"99887766554","IDDate":"AQIDBAUGBw==",)"
           R"("City":"C","Country":"T","CountryCode":"TR","Ettn":"E","Identifier":"I"})";
}
inline std::string EBiletJson() {
    return R"({"BelgeNo":"B","ETTN":"E","FilmAdi":"F","Tip":1,"SeansTarihSaat":1,"Belediye":"B","SinemaAdi":"S",)"
           R"("SalonAdi":"SA","KoltukNo":"K","KdvOrani":8})";
}
inline std::string WaybillJson() {
    return R"({"IrsaliyeNo":"I","ETTN":"E","CustomerTCKN_VKN":"11111111111","CustomerName":"C","CustomerAdress":"A",)"
           R"("DriverTCKN_VKN":"22222222222","DriverName":"D","VehiclePlate":"34ABC123","TransferDate":7})";
}
inline std::string TicketJson() {
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    memset(t.get(), 0, sizeof *t);
    std::vector<char> buf(1 << 20);
    EXPECT_TRUE(TicketToJson(nullptr, buf.data(), static_cast<int32_t>(buf.size()), t.get(), 10));
    return buf.data();
}

class JsonLink : public ::testing::TestWithParam<Line> {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        ecr.reset(new SimDocumentsEcr());
        link.reset(new SimEcrLink(*ecr, GetParam()));
        ASSERT_EQ(link->Status(), 0u);
        ecr->Attach(link->Transport());
        data.Attach(*ecr, link->Transport());   // the ECR's tables and functions beside its receipt
        functions.Attach(*ecr);
        ASSERT_EQ(link->Pair(), 0u);
        hInt = link->Handle();
    }

    void TearDown() override {
        if (ecr) {
            std::vector<std::string> v = ecr->Violations();
            EXPECT_TRUE(v.empty()) << v.front();
        }
    }

    zeptest::TempDir dir;
    std::unique_ptr<SimDocumentsEcr> ecr;
    std::unique_ptr<SimEcrLink> link;
    simecr::SimEcrData data;
    simecr::SimFunctions functions;
    uint32_t hInt = 0;
};

inline std::string LineName(const ::testing::TestParamInfo<Line>& info) {
    return info.param == Line::Tcp ? "Tcp" : "Pty";
}

}  // namespace jsonapitest
