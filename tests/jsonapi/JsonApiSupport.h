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

inline std::string ItemJson(int32_t version) {
    ST_ITEM it = SampleItem();
    std::vector<char> buf(8192);
    EXPECT_TRUE(ItemToJson(nullptr, buf.data(), static_cast<int32_t>(buf.size()), &it, version));
    return buf.data();
}

inline std::string MessagesJson(int n) {
    std::vector<ST_USER_MESSAGE> lines(n);
    memset(lines.data(), 0, lines.size() * sizeof lines[0]);
    for (int i = 0; i < n; ++i) {
        lines[i].len = static_cast<uint8_t>(snprintf(lines[i].message, sizeof lines[i].message, "SATIR %d", i));
    }
    std::vector<char> buf(4096 + 200 * n);
    EXPECT_TRUE(UserMessagesToJson(nullptr, buf.data(), static_cast<int32_t>(buf.size()), lines.data(),
                                   static_cast<uint8_t>(n)));
    return buf.data();
}

inline std::string MessagesExJson(int n) {
    std::vector<ST_USER_MESSAGE_EX> lines(n);
    memset(lines.data(), 0, lines.size() * sizeof lines[0]);
    for (int i = 0; i < n; ++i) snprintf(lines[i].message, sizeof lines[i].message, "UZUN SATIR %d", i);
    std::vector<char> buf(8192 + 2000 * n);
    EXPECT_TRUE(UserMessagesExToJson(nullptr, buf.data(), static_cast<int32_t>(buf.size()), lines.data(),
                                     static_cast<uint8_t>(n)));
    return buf.data();
}

inline std::string PaymentJson(int32_t version) {
    ST_PAYMENT_REQUEST p;
    memset(&p, 0, sizeof p);
    p.typeOfPayment = 1;
    p.subtypeOfPayment = 1;
    p.payAmount = 250;
    p.payAmountCurrencyCode = 949;
    strcpy(p.paymentName, "NAKIT");
    std::vector<char> buf(16384);
    EXPECT_TRUE(PaymentRequestToJson(nullptr, buf.data(), static_cast<int32_t>(buf.size()), &p, version));
    return buf.data();
}

inline std::string InvoiceJson() {
    ST_INVOICE_INFO inv;
    memset(&inv, 0, sizeof inv);
    std::vector<char> buf(4096);
    EXPECT_TRUE(InvoiceInfoToJson(nullptr, buf.data(), static_cast<int32_t>(buf.size()), &inv, 0));
    return buf.data();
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

inline std::string TaxRatesJson(size_t n) {
    return ListJson<ST_TAX_RATE>(n, [](char* b, int32_t m, const ST_TAX_RATE* l, size_t k) {
        return TaxRatesToJson(nullptr, b, m, l, static_cast<uint8_t>(k));
    });
}
inline std::string DepartmentsJson(size_t n) {
    return ListJson<ST_DEPARTMENT>(n, [](char* b, int32_t m, const ST_DEPARTMENT* l, size_t k) {
        return DepartmentsToJson(nullptr, b, m, l, static_cast<uint8_t>(k), 0);
    });
}
inline std::string CashiersJson(size_t n) {
    return ListJson<ST_CASHIER>(n, [](char* b, int32_t m, const ST_CASHIER* l, size_t k) {
        return CashiersToJson(nullptr, b, m, l, static_cast<uint8_t>(k));
    });
}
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
