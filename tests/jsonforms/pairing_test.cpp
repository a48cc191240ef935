// Echo and pairing: the written text of each version and shape, the request
// read field by field from its Base64 or its text member.
#include <gtest/gtest.h>

#include <functional>

#include "FormCases.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkPairing.h"

using namespace formtest;

namespace {

// Two shapes run through these tests: 0 is the Base64 one with the Out_ and In_ members, 1 the
// text one with plain member names. Writers are told the shape by the caller, while the request
// reader works it out from the text and reports it.
class Pairing : public FormTest {};

// Gives the expected Base64 for a test value, or an empty string when the encoder returns a
// negative result. The buffer limits the input to 381 bytes: 127 groups of four characters plus
// the terminator.
std::string Base64Of(const void* p, size_t n) {
    char out[512];
    return JsonBase64Encode(static_cast<const uint8_t*>(p), n, out, sizeof out) >= 0 ? out : "";
}

}  // namespace

TEST_F(Pairing, WrittenText) {
    EXPECT_EQ(R"({"retcode":185074946,"status":201917955,"kvc":"FRYXGBkaGxw=","ecrMode":5,"mtuSize":2310,"szEcrVersion":"IJ","szEcrNewVersion":"JK","EkuNo":3595,"ZNo":3852,"FisNo":4109,"Handle":2531054988475765006,"UniqueID":"YmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5","activeCashier":{"index":5137,"flags":454563090,"name":"ST"},"date":{"day":21,"month":22,"year":6679},"time":{"second":25,"minute":26,"hour":27}})", Golden(kEchoForm, -1, 1));
    // Version 0 names the version members differently and leaves out EkuNo, ZNo, FisNo, Handle and
    // UniqueID. Every other member keeps its place and value, as both texts come from the same
    // pattern.
    EXPECT_EQ(R"({"retcode":185074946,"status":201917955,"kvc":"FRYXGBkaGxw=","ecrMode":5,"mtuSize":2310,"ecrVersion":"IJ","ecrNewVersion":"JK","activeCashier":{"index":5137,"flags":454563090,"name":"ST"},"date":{"day":21,"month":22,"year":6679},"time":{"second":25,"minute":26,"hour":27}})", Golden(kEchoForm, -1, 0));
    ST_PAIRING_RESPONSE r;
    memset(&r, 0, sizeof r);
    r.ErrorCode = 4294967295u;
    const char* texts[] = {"BR", "MO", "SE", "V1", "V2", "D1", "D2", "D3"};
    // Matches texts by position, and both follow the key order expected below; a field moved in
    // one list has to move in the other.
    char* fields[] = {r.szEcrBrand, r.szEcrModel, r.szEcrSerialNumber, r.szVersionNumber,
                      r.szNewVersionNumber, r.szHashFirstDate, r.szHashLastDate, r.szHashExpireDate};
    for (int i = 0; i < 8; ++i) memcpy(fields[i], texts[i], 2);
    // Replaces the "MO" set by the loop. With no terminator in the field, a writer that ignored
    // its width would add the serial number "SE" to the model.
    memcpy(r.szEcrModel, "0123456789ABCDEF", 16);   // full width, no terminator
    char buf[4096];
    ASSERT_TRUE(PairingResponseToJson(nullptr, buf, sizeof buf, &r, 1));
    EXPECT_STREQ(R"({"ErrorCode":4294967295,"szEcrBrand":"BR","szEcrModel":"0123456789ABCDEF","szEcrSerialNumber":"SE",)"
                 R"("szVersionNumber":"V1","szNewVersionNumber":"V2","szHashFirstDate":"D1","szHashLastDate":"D2",)"
                 R"("szHashExpireDate":"D3"})", buf);
    // The same record again in shape 0, where the keys, their order and their number must match
    // the list exactly.
    ASSERT_TRUE(PairingResponseToJson(nullptr, buf, sizeof buf, &r, 0));
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, buf));
    std::vector<std::string> keys;
    for (int i = 0; i < doc.GetRoot()->Count(); ++i) keys.push_back(doc.GetRoot()->GetItem(i)->Name());
    const std::vector<std::string> want = {"Out_ProcOrderNum", "Out_ProcDate", "Out_ProcTime", "Out_DeviceBrand",
                                           "Out_DeviceModel", "Out_DeviceSerialNum", "Out_OKCCert", "Out_DHp",
                                           "Out_DHg", "Out_ErrorRespCode", "Out_StatusCode", "Out_VersionNumber"};
    EXPECT_EQ(want, keys);
    // Six zero bytes give eight characters, and the two zero bytes of Out_DHg give "AAA=": empty
    // binary fields are still written at full width.
    EXPECT_STREQ("AAAAAAAA", doc.GetRoot()->FindMember("Out_ProcDate")->GetString());
    EXPECT_STREQ(Base64Of("0123456789ABCDEF", 16).c_str(), doc.GetRoot()->FindMember("Out_DeviceModel")->GetString());
    EXPECT_STREQ("AAA=", doc.GetRoot()->FindMember("Out_DHg")->GetString());
}

TEST_F(Pairing, ResponseInTheBase64Shape) {
    ST_PAIRING_RESPONSE r;
    memset(&r, 0, sizeof r);
    r.ErrorCode = 2083;
    memcpy(r.szEcrBrand, "BRAND", 5);
    char buf[4096];
    struct Row {
        const char* version;
        std::vector<uint8_t> block;
    };
    const Row rows[] = {
        {"v1.23", {'v', '1', '.', '2', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"v1", {'v', '1', 0, 0x83, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        // Cleared on each pass, or "v1" would be followed by the ".23" of the row before.
        memset(r.szVersionNumber, 0, sizeof r.szVersionNumber);
        memcpy(r.szVersionNumber, row.version, strlen(row.version));
        ASSERT_TRUE(PairingResponseToJson(nullptr, buf, sizeof buf, &r, 0));
        CVovJson doc;
        ASSERT_TRUE(doc.Parse(nullptr, buf));
        const CVovJsonNode* root = doc.GetRoot();
        // The error code is packed as decimal digits, two to a byte: 2083 becomes 00 00 20 83, not
        // its binary value 0x0823. Both code members carry the same four bytes.
        const uint8_t code[4] = {0x00, 0x00, 0x20, 0x83};
        EXPECT_STREQ(Base64Of(code, 4).c_str(), root->FindMember("Out_ErrorRespCode")->GetString());
        EXPECT_STREQ(Base64Of(code, 4).c_str(), root->FindMember("Out_StatusCode")->GetString());
        // For "v1" the block has 0x83 in its fourth byte, the value that also ends the packed
        // error code; for "v1.23" that place holds the '2'. A change to how the block is filled
        // has to keep both rows.
        EXPECT_STREQ(Base64Of(row.block.data(), 16).c_str(), root->FindMember("Out_VersionNumber")->GetString());
        uint8_t cert[300];
        // Has room for 300 bytes, so the 256 is the real length of the member and not the limit of
        // this buffer.
        EXPECT_EQ(256u, root->FindMember("Out_OKCCert")->GetBinary(cert, sizeof cert));
        EXPECT_EQ(nullptr, root->FindMember("ErrorCode"));
    }
    // Every shape but 0 is the text shape.
    ASSERT_TRUE(PairingResponseToJson(nullptr, buf, sizeof buf, &r, 7));
    EXPECT_EQ(0, strncmp(buf, R"({"ErrorCode":2083,"szEcrBrand":"BRAND",)", 39));
}

TEST_F(Pairing, RequestFieldByField) {
    const uint8_t date[3] = {0x24, 0x12, 0x31};
    // Mixes both kinds of member in one request, as each field is looked up by itself: Base64 for
    // number, time and device serial, text for date, brand and register serial.
    const std::string text = R"({"In_ProcOrderNum":")" + Base64Of("123456", 6) + R"(","szProcDate":"991231",)"
                             R"("In_ProcTime":")" + Base64Of(date, 3) + R"(","szExternalDeviceBrand":"BRAND",)"
                             R"("In_DeviceSerialNum":")" + Base64Of("0123456789ABCDEF", 16) + R"(",)"
                             R"("szEcrSerialNumber":"ABCDEFGHIJKLMNOPQ"})";
    ST_PAIRING_REQUEST req;
    // A value the reader does not report, so a shape that was not set shows.
    uint8_t shape = 9;
    Mark();
    ASSERT_TRUE(JsonToPairingRequest(nullptr, text.c_str(), &req, &shape));
    EXPECT_EQ(0, shape);
    EXPECT_EQ(92u, req.StructSize);
    EXPECT_STREQ("123456", req.szProcOrderNumber);
    EXPECT_STREQ("991231", req.szProcDate);
    // The three bytes are packed digits, two to a byte, and 0x24 0x12 0x31 unpack to "241231".
    EXPECT_STREQ("241231", req.szProcTime);
    EXPECT_STREQ("BRAND", req.szExternalDeviceBrand);
    // The model is in neither form. The read still succeeds, with an empty field and a Not Found
    // line.
    EXPECT_STREQ("", req.szExternalDeviceModel);
    // Compared by bytes, since sixteen decoded bytes fill the field and leave no terminator. The
    // text member below has seventeen characters and is cut to fifteen to keep one.
    EXPECT_EQ(0, memcmp(req.szExternalDeviceSerialNumber, "0123456789ABCDEF", 16));
    EXPECT_STREQ("ABCDEFGHIJKLMNO", req.szEcrSerialNumber);
    const std::vector<std::string> lines = Messages("JSon");
    EXPECT_EQ("JSON TO PAIR START >>>>", lines.front());
    EXPECT_TRUE(Has(lines, "szExternalDeviceModel Not Found"));
    EXPECT_EQ("JSON TO PAIR END <<<<<<", lines.back());

    struct Row {
        std::string text;
        bool ok;
        uint8_t shape;
        const char* last;
    };
    // Left without its closing brace so that each row can add members. The order number has seven
    // digits, of which six are kept.
    const std::string plain = R"({"szProcOrderNumber":"1234567","szProcDate":"260315","szProcTime":"101112",)"
                              R"("szExternalDeviceBrand":"B","szExternalDeviceSerialNumber":"S")";
    const uint8_t one[1] = {0x26};
    // An extra In_ProcDate or In_DeviceEcrRegisterNo does not change the reported shape, which
    // stays 1 in these rows. Unlike the model, the register serial is required, as the second row
    // shows.
    const Row rows[] = {
        {plain + R"(,"szEcrSerialNumber":"E"})", true, 1, nullptr},
        {plain + "}", false, 1, "szEcrSerialNumber Not Found"},
        // A short BCD date leaves zero digits; one longer than six bytes leaves them all zero.
        {plain + R"(,"In_ProcDate":")" + Base64Of(one, 1) + R"(","szEcrSerialNumber":"E"})", true, 1, nullptr},
        {plain + R"(,"In_ProcDate":")" + Base64Of("1234567", 7) + R"(","szEcrSerialNumber":"E"})", true, 1, nullptr},
        {plain + R"(,"In_DeviceEcrRegisterNo":")" + Base64Of("12345678901234567", 17) + R"("})", true, 1, nullptr},
    };
    // One date for each row, by position. A decoded In_ProcDate wins over szProcDate "260315": the
    // single byte 0x26 gives "260000". The second entry is not compared, because that row fails
    // and moves on.
    const char* dates[] = {"260315", "260315", "260000", "000000", "260315"};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.text);
        Mark();
        shape = 9;
        EXPECT_EQ(r.ok, JsonToPairingRequest(nullptr, r.text.c_str(), &req, &shape));
        EXPECT_EQ(r.shape, shape);
        if (r.last) {
            EXPECT_EQ(r.last, Messages("JSon").back());
            continue;
        }
        EXPECT_STREQ("123456", req.szProcOrderNumber);
        EXPECT_STREQ(dates[i], req.szProcDate);
    }
    // Looks at what the last row left in req, so the seventeen-byte row has to stay last. Too long
    // a Base64 value empties the field but does not fail the read.
    EXPECT_STREQ("", req.szEcrSerialNumber) << "seventeen bytes do not fit sixteen";
    shape = 9;
    EXPECT_FALSE(JsonToPairingRequest(nullptr, "{", &req, &shape));
    EXPECT_EQ(9, shape) << "untouched when the text does not parse";
}

TEST_F(Pairing, EchoVersionsAndLines) {
    ST_ECHO e;
    memset(&e, 0, sizeof e);
    char buf[2048];
    Mark();
    ASSERT_TRUE(EchoToJson(nullptr, buf, 999, &e, 1));
    std::vector<std::string> lines = Messages("JSon");
    EXPECT_EQ("ECHO TO JSON START >>>> Max=999", lines.front());
    EXPECT_EQ("ECHO TO JSON END <<<<<<", lines.back());
    EXPECT_NE(nullptr, strstr(buf, R"("szEcrVersion":"","szEcrNewVersion":"","EkuNo":0,"ZNo":0,"FisNo":0,"Handle":0,"UniqueID")"));
    // A negative version is written like version 0: activeCashier follows ecrNewVersion directly,
    // with none of the members that version 1 puts between them.
    ASSERT_TRUE(EchoToJson(nullptr, buf, sizeof buf, &e, -3));
    EXPECT_NE(nullptr, strstr(buf, R"("ecrVersion":"","ecrNewVersion":"","activeCashier":{)"));
    ST_PAIRING_RESPONSE r;
    memset(&r, 0, sizeof r);
    // A fresh mark, so that front() is the pairing line and not the echo line from above.
    Mark();
    ASSERT_TRUE(PairingResponseToJson(nullptr, buf, 1999, &r, 1));
    lines = Messages("JSon");
    EXPECT_EQ("PAIRING RESPONSE TO JSON START >>>> Max=1999", lines.front());
    EXPECT_EQ("PAIRING RESPONSE TO JSON END <<<<<<", lines.back());
}
