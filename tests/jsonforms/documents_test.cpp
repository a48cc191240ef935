// Online invoice, tax-free buyer, self-employment receipts, expense voucher,
// e-ticket and e-waybill: written text, versions, bounds and lines.
#include <gtest/gtest.h>

#include <functional>

#include "FormCases.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkFiscal.h"

using namespace formtest;

namespace {

// Feeds literal JSON to the document readers and checks the result, the version found, the stored
// fields and the log. The versioned forms have no version member: the reader infers it from
// whether one particular member is present. Tests with several cases use tables of rows, with
// Mark() before each read so that the first and last messages belong to it.
class Documents : public FormTest {};

// The members both versions share, left without a closing brace so that a test can add its own
// tail. The dates decode to the seven bytes 1 to 7 and Type to the two bytes 1 and 2.
const std::string kInvoiceHead =
    R"({"CustomerName":"C","VKN":"1234567890","HomeAddress":"H","District":"D","City":"I","Country":"T",)"
    R"("Mail":"M","WebSite":"W","Phone":"P","TaxOffice":"O","DespatchNo":"N","Identifier":"F","OrderNo":"R",)"
    R"("Ettn":"E","DespatchDate":"AQIDBAUGBw==","OrderDate":"AQIDBAUGBw==","Type":"AQI=")";

}  // namespace

TEST_F(Documents, WrittenText) {
    EXPECT_EQ(R"({"CustomerName":"BC","VKN":"CD","HomeAddress":"DE","District":"EF","City":"FG","Country":"GH","Mail":"HI","WebSite":"IJ","Phone":"JK","TaxOffice":"KL","DespatchNo":"LM","Identifier":"MN","OrderNo":"NO","Ettn":"OP","DespatchDate":"aWprbG1ubw==","OrderDate":"cHFyc3R1dg==","Type":"d3g="})", Golden(kOnlineInvoiceInfoForm, -1, 0));
    // ID holds "JK" although it is written third, between "CD" and "EF": the letters follow the
    // order in which the record is filled, and the text follows the writer's own order.
    EXPECT_EQ(R"({"BuyerName":"BC","BuyerSurname":"CD","ID":"JK","City":"EF","Country":"FG","Identifier":"GH","Ettn":"HI","IDDate":"ODk6Ozw9Pg=="})", Golden(kTaxFreeInfoForm, -1, 0));
}

TEST_F(Documents, OnlineInvoiceVersions) {
    struct Row {
        std::string tail;
        bool ok;
        int32_t version;
        const char* last;
    };
    // SellerIdentifier_OnlineArchive decides the version. Without it the text is version 0 and the
    // other tail members are ignored, so the first row passes even though its rawData is "!". With
    // it, the reader wants SellerIdentifier_OnlineInvoice, then rawDataLen, and rawData only when
    // the length is not zero. A null last message means that it is not checked.
    const Row rows[] = {
        {R"(,"SellerIdentifier_OnlineInvoice":"S","rawDataLen":5,"rawData":"!")", true, 0,
         "JSON TO INVOICE INVOICE INFO END Version = 0<<<<<<"},
        {R"(,"SellerIdentifier_OnlineArchive":"A")", false, 1, "SellerIdentifier_OnlineInvoice Not Found"},
        {R"(,"SellerIdentifier_OnlineArchive":"A","SellerIdentifier_OnlineInvoice":"S")", false, 1, "rawDataLen Not Found"},
        {R"(,"SellerIdentifier_OnlineArchive":"A","SellerIdentifier_OnlineInvoice":"S","rawDataLen":0)", true, 1, nullptr},
        {R"(,"SellerIdentifier_OnlineArchive":"A","SellerIdentifier_OnlineInvoice":"S","rawDataLen":2)", false, 1, "rawData Not Found"},
        {R"(,"SellerIdentifier_OnlineArchive":"A","SellerIdentifier_OnlineInvoice":"S","rawDataLen":2,"rawData":"AQI=")", true, 1, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tail);
        ST_ONLINE_INVOICE_INFO info;
        int32_t version = -1;
        Mark();
        EXPECT_EQ(r.ok, JsonToOnlineInvoiceInfo(nullptr, (kInvoiceHead + r.tail + "}").c_str(), &info, &version));
        // Checked for failed reads too: the version is settled before the remaining members are
        // looked up.
        EXPECT_EQ(r.version, version);
        if (r.last) {
            EXPECT_EQ(r.last, Messages("JSon").back());
        }
        if (!r.ok) continue;
        EXPECT_EQ(1224u, info.size);
        EXPECT_EQ(7, info.OrderDate[6]);
        char buf[4096];
        ASSERT_TRUE(OnlineInvoiceInfoToJson(nullptr, buf, sizeof buf, &info, version));
        EXPECT_EQ(version == 1, strstr(buf, "SellerIdentifier_OnlineArchive") != nullptr);
        // In the first row the claimed length of 5 was ignored, so the length is zero and no raw
        // data is written.
        EXPECT_EQ(info.rawDataLen != 0, strstr(buf, "\"rawData\"") != nullptr);
        ST_ONLINE_INVOICE_INFO back;
        int32_t again = -1;
        ASSERT_TRUE(JsonToOnlineInvoiceInfo(nullptr, buf, &back, &again));
        // Reading the written text must give the same version, which proves that the writer emits
        // the deciding member for version 1 only.
        EXPECT_EQ(version, again);
    }
    // 600 bytes claimed and given: 512 taken at most, so the text does not fit and the field stays zero.
    std::vector<uint8_t> bytes(600, 0x11);
    // 600 bytes become 800 Base64 characters, so 1024 leaves room for them and a terminator.
    std::vector<char> b64(1024);
    ASSERT_GT(JsonBase64Encode(bytes.data(), bytes.size(), b64.data(), b64.size()), 0);
    const std::string big = kInvoiceHead + R"(,"SellerIdentifier_OnlineArchive":"A","SellerIdentifier_OnlineInvoice":"S",)"
                            R"("rawDataLen":600,"rawData":")" + b64.data() + "\"}";
    ST_ONLINE_INVOICE_INFO info;
    int32_t version = 0;
    ASSERT_TRUE(JsonToOnlineInvoiceInfo(nullptr, big.c_str(), &info, &version));
    EXPECT_EQ(600, info.rawDataLen);
    EXPECT_EQ(0, info.rawData[0]);
    // A type of three bytes leaves the two zero.
    std::string type = kInvoiceHead + "}";
    // 13 is the length of the whole "Type" member in the shared head. The new value decodes to 1,
    // 2, 3, and the field becomes zero instead of taking the first two bytes.
    type.replace(type.find(R"("Type":"AQI=")"), 13, R"("Type":"AQID")");
    ASSERT_TRUE(JsonToOnlineInvoiceInfo(nullptr, type.c_str(), &info, &version));
    EXPECT_EQ(0, info.Type);
}

TEST_F(Documents, TaxFreeBuyer) {
    const std::string text = R"({"BuyerName":"B","BuyerSurname":"S","VKN":"99887766554","IDDate":"AQIDBAUGBw==",)"
                             R"("City":"C","Country":"T","CountryCode":"ABCDEFGHIJKLMNOPQRSTUVWXYZ","Ettn":"E","Identifier":"I"})";
    ST_TAXFREE_INFO t;
    Mark();
    ASSERT_TRUE(JsonToTaxFreeInfo(nullptr, text.c_str(), &t));
    EXPECT_EQ(352u, t.size);
    EXPECT_STREQ("99887766554", t.VKN);
    // The 26 letters given are cut to 24 plus the terminator.
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUVWX", t.CountryCode);
    std::vector<std::string> lines = Messages("JSon");
    EXPECT_EQ("JSON TO TAXFREE INFO START >>>>", lines.front());
    EXPECT_EQ("JSON TO TAXFREE INFO END <<<<<<", lines.back());
    char buf[2048];
    Mark();
    // Passes 999, less than the buffer's size, so that the limit can be recognised in the start
    // line.
    ASSERT_TRUE(TaxFreeInfoToJson(nullptr, buf, 999, &t));
    lines = Messages("JSon");
    EXPECT_EQ("TAXFREE INFO TO JSON START >>>> Max=999", lines.front());
    EXPECT_EQ("TAXFREE INFO TO JSON END <<<<<<", lines.back());
    // The number read as VKN is written as ID, and CountryCode is not written, so this text cannot
    // be read back as it stands.
    EXPECT_STREQ(R"({"BuyerName":"B","BuyerSurname":"S","ID":"99887766554","City":"C","Country":"T",)"
                 R"("Identifier":"I","Ettn":"E","IDDate":"AQIDBAUGBw=="})", buf);
    EXPECT_EQ(std::string::npos, AllLog().find("99887766554")) << "the identity number never reaches the log";
    std::string noCode = text;
    const size_t from = noCode.find(R"("CountryCode")");
    // Swaps the whole member, up to the comma before "Ettn", for an unrelated one. The text stays
    // valid JSON, so the failure comes from the missing name and not from the parser.
    noCode.replace(from, noCode.find(R"(,"Ettn")") - from, R"("X":1)");
    Mark();
    EXPECT_FALSE(JsonToTaxFreeInfo(nullptr, noCode.c_str(), &t));
    EXPECT_EQ("CountryCode Not Found", Messages("JSon").back());
}

TEST_F(Documents, ExpenseVoucherVersions) {
    const std::string body = R"("AliciAdiSoyadi":"A","AliciAdres":"B","AliciUnvan":"C","SaticiAdiSoyadi":"D",)"
                             R"("FaturaSeri":"E","FaturaSira":"F","FaturaTarih":"G","StopajOrani":20)";
    struct Row {
        std::string text;
        bool ok;
        int32_t version;
        const char* last;
    };
    // A leading Amount makes the text version 1, which then also needs Adet, Nevi and KDVDahil.
    // The first row has those three but no Amount, so it is version 0 and they are not read.
    const Row rows[] = {
        {"{" + body + R"(,"Adet":3,"Nevi":"N","KDVDahil":true})", true, 0, "JSON TO ST_GIDER_PUSULASI <<<<<< (Verison:0)"},
        {R"({"Amount":100,)" + body + R"(,"Adet":3,"KDVDahil":1})", false, 1, "Nevi Not Found"},
        {R"({"Amount":100,)" + body + R"(,"Adet":3,"Nevi":"N","KDVDahil":-1})", true, 1, "JSON TO ST_GIDER_PUSULASI <<<<<< (Verison:1)"},
        {R"({"Amount":100,)" + body + R"(,"Adet":3,"Nevi":"N"})", false, 1, "KDVDahil Not Found"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        ST_GIDER_PUSULASI g;
        int32_t version = -1;
        Mark();
        EXPECT_EQ(r.ok, JsonToGiderPusulasi(nullptr, r.text.c_str(), &g, &version));
        EXPECT_EQ(r.version, version);
        const std::vector<std::string> lines = Messages("JSon");
        EXPECT_EQ("JSON TO ST_GIDER_PUSULASI >>>>", lines.front());
        EXPECT_EQ(r.last, lines.back());
        // Holds for the failed rows as well: Adet is read before the member that is missing, so it
        // is already 3 when the reader gives up.
        EXPECT_EQ(r.version == 1 ? 3 : 0, g.Adet);
        if (r.ok) {
            // KDVDahil is unsigned, so -1 is stored with all 32 bits set. In version 0 it stays
            // zero although the text says true.
            EXPECT_EQ(r.version == 1 ? 0xFFFFFFFFu : 0u, g.KDVDahil);
        }
    }
}

TEST_F(Documents, ReadersKeepTheirBoundsAndLines) {
    struct Row {
        std::function<bool(const char*)> read;
        std::string text;
        const char* start;
        const char* end;
    };
    // The lambdas below capture these records by reference, so they must outlive the rows, and the
    // checks after the loop see what the last read left in them.
    ST_SMM_DATA smm;
    ST_SMM_BILGI_FISI_DATA bilgi;
    ST_EBILET bilet;
    ST_E_IRSALIYE_BILGI irs;
    // Some values are too large on purpose: an Adres of 200 characters, a VknTckn of 12 digits, a
    // SalonAdi of 40 characters and a StopajOrani of 65537. The reads must still succeed; the
    // shortened results are checked after the loop.
    const Row rows[] = {
        {[&](const char* t) { return JsonToSmmData(nullptr, t, &smm); },
         R"({"AdiSoyadi":"A","Adres":")" + std::string(200, 'x') + R"(","Unvan":"U","VergiDairesi":"V","VknTckn":"123456789012","StopajOrani":65537,"TevkifatOrani":2})",
         "JSON TO ST_SMM_DATA >>>>", "JSON TO ST_SMM_DATA END <<<<<<"},
        {[&](const char* t) { return JsonToSmmBilgiFisiData(nullptr, t, &bilgi); },
         R"({"AdiSoyadi":"A","Adres":"B","VknTckn":"1","ETTN":"E","StopajOrani":1,"TevkifatOrani":2})",
         "JSON TO ST_SMM_BILGI_FISI_DATA >>>>", "JSON TO ST_SMM_BILGI_FISI_DATA END <<<<<<"},
        {[&](const char* t) { return JsonToEBilet(nullptr, t, &bilet); },
         R"({"BelgeNo":"B","ETTN":"E","FilmAdi":"F","Tip":1,"SeansTarihSaat":4294967295,"Belediye":"B","SinemaAdi":"S",)"
         R"("SalonAdi":")" + std::string(40, 's') + R"(","KoltukNo":"K","KdvOrani":8})",
         "JSON TO ST_EBILET DATA >>>>", "JSON TO ST_EBILET END <<<<<<"},
        {[&](const char* t) { return JsonToEIrsaliyeBilgi(nullptr, t, &irs); },
         R"({"IrsaliyeNo":"I","ETTN":"E","CustomerTCKN_VKN":"11111111111","CustomerName":"C","CustomerAdress":"A",)"
         R"("DriverTCKN_VKN":"22222222222","DriverName":"D","VehiclePlate":"34ABC123","TransferDate":7})",
         "JSON TO ST_E_IRSALIYE_BILGI DATA >>>>", "JSON TO ST_E_IRSALIYE_BILGI END <<<<<<"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.start);
        Mark();
        ASSERT_TRUE(r.read(r.text.c_str()));
        const std::vector<std::string> lines = Messages("JSon");
        EXPECT_EQ(r.start, lines.front());
        EXPECT_EQ(r.end, lines.back());
    }
    EXPECT_EQ(127u, strlen(smm.Adres));
    EXPECT_STREQ("12345678901", smm.VknTckn);
    // 65537 is 65536 + 1, and only the low part fits the field.
    EXPECT_EQ(1, smm.StopajOrani);
    EXPECT_EQ(32u, strlen(bilet.SalonAdi));
    EXPECT_EQ(UINT32_MAX, bilet.SeansTarihSaat);
    // Searches the log for the customer's number given in the last row, which must not appear
    // there.
    EXPECT_EQ(std::string::npos, AllLog().find("11111111111"));
    std::string noDate = rows[3].text;
    // The 17 characters include the leading comma, so the shortened text is still valid JSON.
    noDate.replace(noDate.find(R"(,"TransferDate":7)"), 17, "");
    Mark();
    EXPECT_FALSE(rows[3].read(noDate.c_str()));
    EXPECT_EQ("TransferDate Not Found", Messages("JSon").back());
    // A failed read does not leave the record empty: the plate and the size are still there, so
    // only the returned result tells whether the record is complete.
    EXPECT_STREQ("34ABC123", irs.VehiclePlate);
    EXPECT_EQ(296u, irs.size);
}
