// Readers of the pairing answers, fed with hand-built answers: what they
// store, the error-code rules, the checks that end a pairing, and the bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SimEcr.h"
#include "TestSupport.h"
#include "VovInterface.h"
#include "VovPairing.h"
#include "VovSession.h"
#include "ZepLink.h"

using simecr::Append;
using simecr::Bytes;
using simecr::EncodeTlv;

namespace {

// Takes the characters as they are, without a terminator: "00" becomes the bytes 30 30. That is a
// different error code value from the BCD bytes 00 00.
Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Builds what the readers expect: a 12-byte prefix, then one TLV whose tag is the message type and
// whose value holds the groups.
Bytes Message(uint32_t type, const Bytes& body) {
    // The prefix is plain filler, as the readers are expected to step over it and start at byte
    // 12.
    Bytes m(12, 'P');
    Append(m, EncodeTlv(type, body));
    return m;
}

// Wraps encoded TLVs, in the order given, as the value of one outer TLV. Order can matter to a
// reader that stops at the first failing element.
Bytes Group(uint32_t tag, std::initializer_list<Bytes> items) {
    Bytes v;
    for (const Bytes& b : items) Append(v, b);
    return EncodeTlv(tag, v);
}

// Googletest builds a new fixture for each test, so nothing stored in iface or response passes
// from one test to the next. The cases looped over inside one test do share both.
class PairingAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        // The record has no initialiser, so without this its fields would start out indeterminate.
        memset(&response, 0, sizeof response);
        ASSERT_EQ(iface.session->CreateRandomA(), 0u);
    }
    // The readers take a pointer to writable bytes, so each helper hands over its own copy and
    // leaves the const case data alone.
    uint32_t Close(const Bytes& m) {
        Bytes b = m;
        return ParseCloseAnswer(&iface, &response, b.data(), static_cast<uint32_t>(b.size()));
    }
    uint32_t Validate(const Bytes& m) {
        Bytes b = m;
        return ParseValidateAnswer(&iface, &response, b.data(), static_cast<uint32_t>(b.size()));
    }
    uint32_t Init(const Bytes& m) {
        Bytes b = m;
        return ParseInitAnswer(&iface, &response, b.data(), static_cast<uint32_t>(b.size()));
    }
    // The key answer reader has no response record; its outcome shows only in the return value.
    uint32_t KeyReq(const Bytes& m) {
        Bytes b = m;
        return ParseKeyReqAnswer(&iface, b.data(), static_cast<uint32_t>(b.size()));
    }

    // Declared before iface so that it is destroyed after it, as members go in reverse order.
    zeptest::TempDir dir;
    CVovInterface iface;
    ST_PAIRING_RESPONSE response;
};

// The oldest accepted text is "16092009"; one lower in the last digit is refused. The comparison
// is not by numeric size, since "99" passes although 99 is the smaller number. Text after the
// eighth character is ignored, so "1609200899" fails as 16092008.
TEST(DriverVersion, ComparesAgainstTheOldestAcceptedBuild) {
    struct Case {
        const char* text;
        bool pass;
    };
    const Case cases[] = {
        {"16092009", true},   {"16092008", false}, {"16092010", true},  {"17010100", true},
        {"15123123", false},  {"", false},         {"A4092010", true},  // compared as 24092010
        {"A7092010", true},   // as 17092010
        {"Z5000000", false},  // as 15000000
        {"1609200899", false},   // only 8 characters count: 16092008
        {"99", true},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckEcrDriverVersion(c.text), c.pass) << c.text;
    // Null counts as too old and must not be read.
    EXPECT_FALSE(CheckEcrDriverVersion(nullptr));
}

TEST_F(PairingAnswers, ValidateAnswerFillsTheRecordAndTheCapabilityWord) {
    // Three groups, each feeding a different place: the order number goes to iface.pairing, the
    // dates to response, and the capability word to the session.
    Bytes m = Message(kMsgValidateRes,
                      [] {
                          Bytes b = Group(0xDF02, {EncodeTlv(0xDF8208, Bytes{0x00, 0x00, 0x42})});
                          // Each date byte gives two digits, so 20 26 01 31 reads "20260131" and
                          // two bytes give only "2027". The fifth byte, 99, must be dropped.
                          Append(b, Group(0xDF51, {EncodeTlv(0xDFEFC5, Bytes{0x20, 0x26, 0x01, 0x31}),
                                                    EncodeTlv(0xDFEFC6, Bytes{0x20, 0x27}),
                                                    EncodeTlv(0xDFEFC7, Bytes{0x20, 0x28, 0x12, 0x31, 0x99})}));
                          Append(b, Group(0xDF6F, {EncodeTlv(0xDFEF06, Bytes{0x00, 0x00}),
                                                    EncodeTlv(0xDFEFBD, Bytes{0x03, 0x00, 0x00, 0x00})}));
                          return b;
                      }());
    // A value other than zero, so that the zero expected below must have been written by the
    // reader.
    response.ErrorCode = 77;
    ASSERT_EQ(Validate(m), 0u);
    EXPECT_EQ(response.ErrorCode, 0u);
    EXPECT_STREQ(response.szHashFirstDate, "20260131");
    EXPECT_STREQ(response.szHashLastDate, "2027");
    EXPECT_STREQ(response.szHashExpireDate, "20281231");   // at most 8 digits
    // The bytes 03 00 00 00 give 3, so this word comes least significant byte first, unlike the
    // error codes, whose leading digits come first.
    EXPECT_EQ(iface.session->GetCapabilityWord(), 3u);
    EXPECT_EQ(iface.pairing.orderNo[2], 0x42);
}

TEST_F(PairingAnswers, ValidateAnswerFailsOnlyOnANonZeroErrorCode) {
    struct Case {
        const char* what;
        Bytes message;
        uint32_t code;
        uint32_t errorField;
    };
    // The same group is used under the right and the wrong message type, so only the type makes
    // the difference between those two cases.
    Bytes ok6f = Group(0xDF6F, {EncodeTlv(0xDFEF06, Bytes{0x00, 0x00})});
    // Here the code is always read as BCD digits: 20 83 gives 2083, and the characters "00" are
    // the bytes 30 30 and give 3030, a failure. A single byte 12 is read as the first half of two
    // bytes and gives 1200.
    const Case cases[] = {
        {"characters 00 read as BCD", Message(kMsgValidateRes, Group(0xDF6F, {EncodeTlv(0xDFEF06, Str("00"))})),
         3030, 3030},
        {"non-zero code", Message(kMsgValidateRes, Group(0xDF6F, {EncodeTlv(0xDFEF06, Bytes{0x20, 0x83})})), 2083,
         2083},
        {"four-byte code", Message(kMsgValidateRes, Group(0xDF6F, {EncodeTlv(0xDFEF06, Bytes{0, 0, 0x01, 0x23})})),
         123, 123},
        {"one-byte code reads two", Message(kMsgValidateRes, Group(0xDF6F, {EncodeTlv(0xDFEF06, Bytes{0x12})})), 1200,
         1200},
        {"no error code", Message(kMsgValidateRes, Group(0xDF6F, {EncodeTlv(0xDFEFBD, Bytes{1, 0, 0, 0})})), 0,
         5},
        {"another message type", Message(kMsgCloseRes, ok6f), 0, 5},
        {"nothing after the prefix", Bytes(12, 'P'), 0, 5},
        {"zero code", Message(kMsgValidateRes, ok6f), 0, 0},
    };
    for (const Case& c : cases) {
        // The return value is 0 both for a zero code and for no code at all. The 5 tells them
        // apart: it survives when no code was read and turns to 0 when one was.
        response.ErrorCode = 5;
        EXPECT_EQ(Validate(c.message), c.code) << c.what;
        EXPECT_EQ(response.ErrorCode, c.errorField) << c.what;
    }
}

// In this answer the characters "00" mean success, where the validate reader takes the same bytes
// as 3030. BCD bytes still count as a code, so 01 23 gives 123.
TEST_F(PairingAnswers, CloseAnswerReadsTheCharacterRuleAndTheDriverVersions) {
    Bytes good = Message(kMsgCloseRes, [] {
        Bytes b = Group(0xDF02, {EncodeTlv(0xDFEF06, Str("00"))});
        // The trailing XYZ must be cut, as the version field keeps eight characters.
        Append(b, Group(0xDF6E, {EncodeTlv(0xDFEF0B, Str("16092010XYZ")), EncodeTlv(0xDFEF14, Str("16092009"))}));
        return b;
    }());
    ASSERT_EQ(Close(good), 0u);
    EXPECT_STREQ(response.szVersionNumber, "16092010");
    EXPECT_STREQ(response.szNewVersionNumber, "16092009");

    struct Case {
        const char* what;
        Bytes message;
        uint32_t code;
    };
    // The old driver case also carries the success code "00" and still ends with 0xF026, so a good
    // code does not make up for an old version in DFEF14. The version "1" in DFEF0B ends nothing.
    // An answer of another type is passed over with 0, even with a failing code inside.
    const Case cases[] = {
        {"BCD code", Message(kMsgCloseRes, Group(0xDF02, {EncodeTlv(0xDFEF06, Bytes{0x01, 0x23})})), 123},
        {"code in DF6F", Message(kMsgCloseRes, Group(0xDF6F, {EncodeTlv(0xDFEF06, Bytes{0x20, 0x83})})), 2083},
        {"old driver", Message(kMsgCloseRes, Group(0xDF02, {EncodeTlv(0xDFEF14, Str("16092008")),
                                                            EncodeTlv(0xDFEF06, Str("00"))})), 0xF026},
        {"no error code", Message(kMsgCloseRes, Group(0xDF6E, {EncodeTlv(0xDFEF0B, Str("1"))})), 0},
        {"another type", Message(kMsgValidateRes, Group(0xDF02, {EncodeTlv(0xDFEF06, Bytes{0x20, 0x83})})), 0},
        {"nothing after the prefix", Bytes(12, 'P'), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Close(c.message), c.code) << c.what;
}

// All four readers get the same cut close answer. The bounds are therefore checked before or
// regardless of the message type, as the type fits only one of them.
TEST_F(PairingAnswers, EveryReaderStopsAtTheEndOfItsInput) {
    Bytes inner = Group(0xDF02, {EncodeTlv(0xDFEF06, Str("00"))});
    Bytes m = Message(kMsgCloseRes, inner);
    // Each cut of the message ends inside a TLV.
    for (size_t cut = 13; cut < m.size(); ++cut) {
        Bytes part(m.begin(), m.begin() + cut);
        EXPECT_EQ(Close(part), 0xF005u) << cut;
        EXPECT_EQ(Validate(part), 0xF005u) << cut;
        EXPECT_EQ(Init(part), 0xF005u) << cut;
        EXPECT_EQ(KeyReq(part), 0xF005u) << cut;
    }
    // A group that claims more than its message holds.
    Bytes lying = Bytes(12, 'P');
    // The outer length 05 is right and covers DF 02 10 DF EF. The inner group claims 0x10 = 16
    // bytes where only two follow, so a check of the outer length alone would not catch it.
    Append(lying, Bytes{0xFF, 0x8E, 0x63, 0x05, 0xDF, 0x02, 0x10, 0xDF, 0xEF});
    EXPECT_EQ(Close(lying), 0xF005u);
    // Fewer bytes than the prefix.
    Bytes shortOne(5, 0);
    // Too short for the prefix gives 0xF014, a different code from the 0xF005 of a TLV that runs
    // past the end.
    EXPECT_EQ(Close(shortOne), 0xF014u);
}

TEST_F(PairingAnswers, InitAnswerStoresWhatTheEcrReports) {
    // All the fields are sent without the key agreement values, so the test can look at what the
    // walk stored although the call itself fails.
    Bytes m = Message(kMsgInitRes, [] {
        Bytes b = Group(0xDF02, {EncodeTlv(0xDFEF06, Str("00")), EncodeTlv(0xDF8209, Bytes{0x26, 0x12, 0x27})});
        Append(b, Group(0xDF41, {EncodeTlv(0xDFC10A, Str("A-VERY-LONG-BRAND-NAME")),
                                  EncodeTlv(0xDFC10B, Str("MODEL")),
                                  EncodeTlv(0xDFC10C, Str("ECR0000001  "))}));
        // DFEF0F is sent with 20 bytes although 16 are compared below, and the version bytes 00 03
        // have the high byte first.
        Append(b, Group(0xDF6F, {EncodeTlv(0xDFEF13, Bytes{0x00, 0x03}),
                                  EncodeTlv(0xDFEF09, Bytes{0x05}),
                                  EncodeTlv(0xDFC107, Str("NEWBRAND")),
                                  EncodeTlv(0xDFEF0F, Bytes(20, 0xAB))}));
        return b;
    }());
    // No prime came: the key agreement fails after the walk.
    EXPECT_EQ(Init(m), 0xF02Du);
    EXPECT_STREQ(response.szEcrBrand, "A-VERY-LONG-BRA");   // 15 characters
    EXPECT_STREQ(response.szEcrModel, "MODEL");
    EXPECT_STREQ(response.szEcrSerialNumber, "ECR0000001");   // two trailing blanks dropped
    // The trimmed serial has to reach the session as well as the response record.
    EXPECT_STREQ(iface.session->GetEcrSerial(), "ECR0000001");
    EXPECT_EQ(GetZepVersion(&iface), 3u);
    EXPECT_EQ(iface.pairing.eftPosIndex, 5);
    EXPECT_STREQ(iface.pairing.extDeviceBrand, "NEWBRAND");
    EXPECT_EQ(iface.pairing.date[0], 0x26);
    // Copied into Bytes so that the 16 bytes are compared by value and not by address.
    EXPECT_EQ(Bytes(iface.pairing.ecrVerify, iface.pairing.ecrVerify + 16), Bytes(16, 0xAB));
}

// A value counts as empty when it has no bytes or when all its bytes are zero; either ends the
// reader with 0xF023. A missing value is reported separately: 0xF02D without a prime, 0xF03D
// without a signature.
TEST_F(PairingAnswers, InitAndKeyAnswersRefuseEmptyValues) {
    struct Case {
        const char* what;
        bool init;
        Bytes message;
        uint32_t code;
    };
    // An INIT answer of another type has its group ignored, so it ends like an answer without a
    // prime. The KEYREQ code is found in group DF6E too, and there the BCD bytes 00 07 give 7.
    const Case cases[] = {
        {"zero ECR random", true, Message(kMsgInitRes, Group(0xDF41, {EncodeTlv(0xDFC10E, Bytes(16, 0))})), 0xF023},
        {"empty certificate", true, Message(kMsgInitRes, Group(0xDF6F, {EncodeTlv(0xDFEF01, Bytes())})), 0xF023},
        {"zero prime", true, Message(kMsgInitRes, Group(0xDF6F, {EncodeTlv(0xDFEF0C, Bytes(256, 0))})), 0xF023},
        {"zero generator", true, Message(kMsgInitRes, Group(0xDF6F, {EncodeTlv(0xDFEF0D, Bytes{0})})), 0xF023},
        {"INIT error code", true, Message(kMsgInitRes, Group(0xDF6F, {EncodeTlv(0xDFEF06, Bytes{0x21, 0x00})})),
         2100},
        {"INIT old driver", true, Message(kMsgInitRes, Group(0xDF41, {EncodeTlv(0xDFEF14, Str("16092008"))})),
         0xF026},
        {"another type: no prime", true, Message(kMsgCloseRes, Group(0xDF6F, {EncodeTlv(0xDFEF06, Str("00"))})),
         0xF02D},
        {"zero cryptogram", false, Message(kMsgKeyRes, Group(0xDF6F, {EncodeTlv(0xDFEF03, Bytes(256, 0))})), 0xF023},
        {"zero signature", false, Message(kMsgKeyRes, Group(0xDF6F, {EncodeTlv(0xDFEF0A, Bytes(64, 0))})), 0xF023},
        {"KEYREQ error code", false, Message(kMsgKeyRes, Group(0xDF6E, {EncodeTlv(0xDFEF06, Bytes{0x00, 0x07})})), 7},
        {"no signature", false, Message(kMsgKeyRes, Group(0xDF6F, {EncodeTlv(0xDFEF06, Str("00"))})), 0xF03D},
    };
    // The init flag picks the reader. Only the return code is compared, because iface and response
    // keep what earlier cases stored.
    for (const Case& c : cases) EXPECT_EQ(c.init ? Init(c.message) : KeyReq(c.message), c.code) << c.what;
}

}  // namespace
