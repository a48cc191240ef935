// Pairing against the simulated ECR over loopback TCP and a pseudo-terminal:
// complete pairings with RSA and EC certificates and two ZEP versions, each
// followed by encrypted traffic; certificates of the older kind (SHA-1,
// RSA-1024); every failure path of the packages.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "Functions.h"
#include "SimEcr.h"
#include "TestSupport.h"
#include "VovFingerprint.h"
#include "VovInterface.h"
#include "VovRegistry.h"
#include "VovSession.h"
#include "VovUtil.h"
#include "WeakChain.h"
#include "ZepLink.h"

using simecr::Append;
using simecr::Bytes;
using simecr::DecodeTlvList;
using simecr::EcrKey;
using simecr::EncodeTlv;
using simecr::FindTlv;
using simecr::Line;
using simecr::Package;
using simecr::PairingFault;
using simecr::SimEcr;
using simecr::SimEcrLink;
using simecr::TlvItem;

namespace {

// A list that does not decode is only recorded as a failure (EXPECT, not ASSERT), because a
// function that returns a value cannot use ASSERT. The caller still gets whatever was decoded, so
// it must check each tag it looks up before using it.
std::vector<TlvItem> Decode(const uint8_t* p, size_t n) {
    std::vector<TlvItem> l;
    EXPECT_TRUE(DecodeTlvList(p, n, &l));
    return l;
}

// Decodes the value of one group as a list of its own. A missing group gives an empty list, the
// same as a group without content, so the lookup that follows returns null and the caller's
// ASSERT_NE reports it.
std::vector<TlvItem> Inner(const std::vector<TlvItem>& list, uint32_t group) {
    const TlvItem* g = FindTlv(list, group);
    if (!g) return {};
    return Decode(g->value.data(), g->value.size());
}

// The bytes carry no terminating zero, so a comparison with a field from the wire also checks the
// field's exact length.
Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Deliberately not derived from ::testing::Test: each fixture below adds either Test or
// TestWithParam beside it, and deriving here too would give the parameterised ones two Test bases.
class PairingBase {
protected:
    // The data path is set before the link creates its interface, so a test that needs its own
    // ZEP.XML writes it into dir before calling this. An ASSERT that fails here leaves only this
    // function, not the test that called it.
    void Start(EcrKey key, Line line, uint32_t commTimeOut = 5000, const std::string& dataDir = "") {
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        ecr.reset(new SimEcr(key, dataDir));
        link.reset(new SimEcrLink(*ecr, line, "SIMECR", commTimeOut));
        ASSERT_EQ(link->Status(), 0u);
    }

    // A ticket command through the message layer, encrypted both ways: the
    // ECR echoes the banking group it decrypted and checked.
    void ExpectEncryptedEcho() {
        // The banking data is two items in a row: DFEDE1 with the handle, then DF72 wrapping the
        // command DFEDD0 with 00 03. The same bytes serve as the expected value three times over:
        // what is sent, what the ECR decrypted, and what it echoes in DF6E.
        const Bytes handle = {1, 2, 3, 4, 5, 6, 7, 8};
        const Bytes command = EncodeTlv(0xDFEDD0, Bytes{0x00, 0x03});
        Bytes flat = EncodeTlv(0xDFEDE1, handle);
        Append(flat, EncodeTlv(0xDF72, command));
        std::vector<uint8_t> buf(kMessageBufferSize, 0);
        memcpy(buf.data(), flat.data(), flat.size());
        // The buffer and len go both ways: len enters as the length of the request and comes back
        // as the length of the answer, which overwrites the request. That is why the comparisons
        // below use flat and not buf.
        int32_t len = static_cast<int32_t>(flat.size());
        uint32_t replyType = 0;
        // Taken before the call, since this is the number the request has to carry. The answer
        // must return the same number as BCD digits in DF8208 inside DF02, which ties the answer
        // to this request.
        const uint32_t counterSent = static_cast<uint32_t>(link->Interface()->processOrderCounter);
        ASSERT_EQ(SendToOkc(link->Interface(), 0xFF8B89, buf.data(), &len, &replyType, 5000), 0);
        EXPECT_EQ(replyType, 0xFF8F89u);

        simecr::SimRequest seen = ecr->LastRequest();
        EXPECT_TRUE(seen.encrypted);
        EXPECT_EQ(seen.type, 0xFF8B89u);
        EXPECT_EQ(seen.counter, counterSent);
        EXPECT_EQ(seen.banking, flat);
        EXPECT_TRUE(seen.hmacOk);
        EXPECT_EQ(seen.prefix, Str(SimEcr::kSerial));

        std::vector<TlvItem> answer = Decode(buf.data(), static_cast<size_t>(len));
        const TlvItem* echoed = FindTlv(answer, 0xDF6E);
        ASSERT_NE(echoed, nullptr);
        EXPECT_EQ(echoed->value, flat);
        std::vector<TlvItem> df02 = Inner(answer, 0xDF02);
        ASSERT_NE(FindTlv(df02, 0xDF8208), nullptr);
        EXPECT_EQ(simecr::BcdValue(FindTlv(df02, 0xDF8208)->value), counterSent);
    }

    // The order of these members matters: they are destroyed from last to first, so the link goes
    // before the ECR it was given by reference, and the directory goes last. Turning ecr and link
    // round would leave the link with a dangling reference during teardown.
    zeptest::TempDir dir;
    std::unique_ptr<SimEcr> ecr;
    std::unique_ptr<SimEcrLink> link;
};

// ---- Complete pairings ----------------------------------------------------------

using PairingCase = std::tuple<Line, EcrKey, uint16_t>;

class PairingComplete : public PairingBase, public ::testing::TestWithParam<PairingCase> {};

// Checks one pairing from both ends: the library's state and response record on one side, the
// keys, fingerprint and requests the ECR saw on the other. Then it sends traffic on both encrypted
// routes, SendToOkc and VOD_CommonFunc, because a pairing that reports success could still have
// left the two sides with different keys.
TEST_P(PairingComplete, PairsThenExchangesEncryptedMessages) {
    const Line line = std::get<0>(GetParam());
    const EcrKey key = std::get<1>(GetParam());
    const uint16_t zep = std::get<2>(GetParam());
    Start(key, line);
    // Set between Start and Pair because the interface learns the version from the ECR during the
    // pairing; GetZepVersion is compared with it afterwards.
    ecr->SetZepVersion(zep);
    const uint32_t h = link->Handle();
    EXPECT_EQ(FP3_IsZepPairingDone(h), 0u);

    ST_PAIRING_RESPONSE rs;
    memset(&rs, 0, sizeof rs);
    ASSERT_EQ(link->Pair(&rs), 0u);
    EXPECT_EQ(FP3_IsZepPairingDone(h), 1u);
    EXPECT_TRUE(ecr->Paired());
    EXPECT_TRUE(ecr->KeyCheckOk());
    EXPECT_EQ(ecr->Fingerprint(), Bytes(ApplicationFingerprint(), ApplicationFingerprint() + 32));
    EXPECT_EQ(GetZepVersion(link->Interface()), zep);
    EXPECT_EQ(rs.ErrorCode, 0u);
    EXPECT_STREQ(rs.szEcrBrand, "SIMBRAND");
    EXPECT_STREQ(rs.szEcrModel, "SIMMODEL-1");
    EXPECT_STREQ(rs.szEcrSerialNumber, SimEcr::kSerial);
    EXPECT_STREQ(rs.szVersionNumber, "16092010");
    EXPECT_STREQ(rs.szNewVersionNumber, "16092010");
    EXPECT_STREQ(rs.szHashFirstDate, "20260101");
    EXPECT_STREQ(rs.szHashLastDate, "20261231");
    EXPECT_STREQ(rs.szHashExpireDate, "20270630");

    ExpectEncryptedEcho();

    // The caller's own encrypted message through VOD_CommonFunc.
    std::vector<uint8_t> body(kMessageBufferSize, 0);
    // The header goes in first and its returned length says where the function data starts.
    // ConvertBufferToV3 then works on the buffer in place and may change bodyLen, so both the call
    // and the later comparison with the ECR's copy use the length it leaves behind.
    uint16_t header = AddMessageHeader(link->Interface(), body.data(), kMessageBufferSize);
    const Bytes func = EncodeTlv(0xDF77, Str("FUNCTION-DATA"));
    memcpy(body.data() + header, func.data(), func.size());
    uint16_t bodyLen = static_cast<uint16_t>(header + func.size());
    ASSERT_EQ(ConvertBufferToV3(link->Interface(), body.data(), kMessageBufferSize, &bodyLen), 0);
    std::vector<uint8_t> out(kMessageBufferSize, 0);
    uint32_t outLen = 0;
    ASSERT_EQ(VOD_CommonFunc(static_cast<int32_t>(h), 0xFF8B83, body.data(), bodyLen, out.data(),
                             static_cast<uint32_t>(out.size()), &outLen, 5000),
              0u);
    simecr::SimRequest seen = ecr->LastRequest();
    EXPECT_TRUE(seen.encrypted);
    EXPECT_EQ(seen.type, 0xFF8B83u);
    EXPECT_EQ(seen.body, Bytes(body.begin(), body.begin() + bodyLen));
    EXPECT_TRUE(seen.hmacOk);
    // Unlike the answer of SendToOkc, which decodes from its first byte, this one keeps the
    // 12-byte serial number in front of the message. The list therefore starts at offset 12, and
    // an outLen of 12 or less would make outLen - 12 zero or wrap round to a huge size.
    ASSERT_GT(outLen, 12u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), Str(SimEcr::kSerial));
    std::vector<TlvItem> message = Decode(out.data() + 12, outLen - 12);
    // Exactly one item is expected, the message itself under its answer type. Its value decodes
    // directly as a list, which shows that the library has already decrypted it; the echo in DF6E
    // holds the function data without the header that was put before it.
    ASSERT_EQ(message.size(), 1u);
    EXPECT_EQ(message[0].tag, 0xFF8F83u);
    std::vector<TlvItem> plain = Decode(message[0].value.data(), message[0].value.size());
    ASSERT_NE(FindTlv(plain, 0xDF6E), nullptr);
    EXPECT_EQ(FindTlv(plain, 0xDF6E)->value, func);

    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(ecr->Violations().empty()) << ecr->Violations().front();
}

// TCP runs both key types with both versions, four cases; the pseudo-terminal repeats two of them,
// so that each key type and each version is seen there once.
INSTANTIATE_TEST_SUITE_P(
    Lines, PairingComplete,
    ::testing::Values(PairingCase{Line::Tcp, EcrKey::Rsa, 2}, PairingCase{Line::Tcp, EcrKey::Rsa, 3},
                      PairingCase{Line::Tcp, EcrKey::Ec, 2}, PairingCase{Line::Tcp, EcrKey::Ec, 3},
                      PairingCase{Line::Pty, EcrKey::Rsa, 2}, PairingCase{Line::Pty, EcrKey::Ec, 3}),
    [](const ::testing::TestParamInfo<PairingCase>& i) {
        // Builds names such as TcpRsaZep2. GoogleTest accepts only letters, digits and underscores
        // here and wants each name once per suite, so a new parameter has to show up in the name.
        return std::string(std::get<0>(i.param) == Line::Tcp ? "Tcp" : "Pty") +
               (std::get<1>(i.param) == EcrKey::Rsa ? "Rsa" : "Ec") + "Zep" +
               std::to_string(std::get<2>(i.param));
    });

// ---- What the packages carry ---------------------------------------------------

class PairingPackages : public PairingBase, public ::testing::Test {};

TEST_F(PairingPackages, CarryTheCallersDataAndTheEcrsAnswersInTheirPlaces) {
    Start(EcrKey::Rsa, Line::Tcp);
    ST_PAIRING_REQUEST rq = SimEcrLink::DefaultRequest();
    memcpy(rq.szExternalDeviceBrand, "0123456789ABCDEF", 16);   // full width, unterminated
    memset(rq.szExternalDeviceModel, 0, 16);                      // empty
    rq.StructSize = sizeof rq;                                    // the current layout's stamp
    ST_PAIRING_RESPONSE rs;
    memset(&rs, 0, sizeof rs);
    // The stamp has to follow the memset, which would otherwise clear it back to 0.
    rs.StructSize = sizeof rs;
    ASSERT_EQ(FP3_VOD_StartPairingInit(link->Handle(), &rq, &rs), 0u);
    EXPECT_EQ(ecr->DeviceBrand(), "0123456789ABCDEF");
    EXPECT_EQ(ecr->DeviceModel(), "");
    EXPECT_EQ(ecr->DeviceSerial(), "POS-0001");

    // The requests are kept in the order sent, so the indexes below stand for the packages: 0
    // INIT, 1 KEYREQ, 2 CLOSE, 3 VALIDATE. The counter starts at 0 with INIT and rises by one for
    // each package. The serial number is in the prefix from KEYREQ on, because INIT's answer has
    // supplied it by then.
    std::vector<simecr::SimRequest> r = ecr->Requests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].prefix, Bytes(12, 0));   // the session was cleared
    for (int i = 1; i < 4; ++i) EXPECT_EQ(r[i].prefix, Str(SimEcr::kSerial)) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i].counter, static_cast<uint32_t>(i)) << i;
    // KEYREQ of a first pairing sends an empty ECR brand, CLOSE the one KEYREQ answered.
    std::vector<TlvItem> keyDf41 = Inner(r[1].top, 0xDF41);
    ASSERT_NE(FindTlv(keyDf41, 0xDFC10A), nullptr);
    EXPECT_TRUE(FindTlv(keyDf41, 0xDFC10A)->value.empty());
    std::vector<TlvItem> closeDf41 = Inner(r[2].top, 0xDF41);
    ASSERT_NE(FindTlv(closeDf41, 0xDFC10A), nullptr);
    EXPECT_EQ(FindTlv(closeDf41, 0xDFC10A)->value, Str("SIMBRAND"));
    EXPECT_EQ(FindTlv(closeDf41, 0xDFC10C)->value, Str(SimEcr::kSerial));
    // The library's build stamp in INIT.
    char stamp[32] = {};
    GetDllVersionText(stamp, sizeof stamp);
    std::vector<TlvItem> initDf6f = Inner(r[0].top, 0xDF6F);
    ASSERT_NE(FindTlv(initDf6f, 0xDFEF0B), nullptr);
    // INIT carries only the first ten characters of the version text, so the expected value is cut
    // to the same length.
    EXPECT_EQ(FindTlv(initDf6f, 0xDFEF0B)->value, Str(std::string(stamp).substr(0, 10)));
    EXPECT_TRUE(ecr->Violations().empty()) << ecr->Violations().front();
}

TEST_F(PairingPackages, ARecordStampThatNamesNoLayoutSendsNothing) {
    // Written before Start so that the configuration is already in the directory when the library
    // is given its path; the checks of this test read the log found there.
    zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
    Start(EcrKey::Rsa, Line::Tcp);
    // Counts the lines that hold the text, not its occurrences: each line adds 0 or 1. The log is
    // read again on every call, so a count taken before an export and one taken after it can be
    // compared.
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (const std::string& l : zeptest::LogLines(dir.path())) n += l.find(text) != std::string::npos;
        return n;
    };
    // A refused stamp ends the export with its exit line alone: no record is
    // handed back, so no "<<< ItemCount" line.
    struct Case {
        // The number of entry lines tells which record was refused. With a request stamp of 77 the
        // export stops at the first record, after one line; with 92 the request is accepted and
        // the response stamp of 77 is refused, after two.
        uint32_t requestStamp, responseStamp;
        size_t entryLines;
    };
    const Case cases[] = {{77, 0, 1}, {92, 77, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestStamp);
        // Both cases write to the same log, so each one takes its starting counts first and checks
        // only the growth. The return value appears there in decimal and hexadecimal: 0xF02A is
        // 61440 + 42 = 61482.
        const size_t in = count(">>> ItemCount:1"), out = count("<<< ItemCount:1"),
                     exits = count("<<<<< FP3_VOD_StartPairingInit (return:61482-0x0000F02A");
        ST_PAIRING_REQUEST rq = SimEcrLink::DefaultRequest();
        rq.StructSize = c.requestStamp;
        ST_PAIRING_RESPONSE rs;
        memset(&rs, 0, sizeof rs);
        rs.StructSize = c.responseStamp;
        EXPECT_EQ(FP3_VOD_StartPairingInit(link->Handle(), &rq, &rs), 0xF02Au);
        EXPECT_EQ(count(">>> ItemCount:1"), in + c.entryLines);
        EXPECT_EQ(count("<<< ItemCount:1"), out);
        EXPECT_EQ(count("<<<<< FP3_VOD_StartPairingInit (return:61482-0x0000F02A"), exits + 1);
    }
    EXPECT_EQ(ecr->RequestCount(), 0u);
}

TEST_F(PairingPackages, AFailedPairingUnpairsAnInterfaceThatWasPaired) {
    Start(EcrKey::Ec, Line::Tcp);
    ASSERT_EQ(link->Pair(), 0u);
    ASSERT_EQ(FP3_IsZepPairingDone(link->Handle()), 1u);
    // The error code is set only after a first pairing has succeeded, so the second attempt starts
    // from a paired interface. The ECR's 2083 comes back to the caller unchanged.
    ecr->SetPairingFault(Package::Init, PairingFault::ErrorCode, 2083);
    EXPECT_EQ(link->Pair(), 2083u);
    EXPECT_EQ(FP3_IsZepPairingDone(link->Handle()), 0u);

    std::vector<uint8_t> buf(kMessageBufferSize, 0);
    Bytes flat = EncodeTlv(0xDF72, Bytes{1});
    memcpy(buf.data(), flat.data(), flat.size());
    int32_t len = static_cast<int32_t>(flat.size());
    uint32_t replyType = 0;
    // Counted after the failed pairing, whose INIT did reach the ECR. An unchanged count then
    // shows that the library itself refused the command with 0xF020 instead of sending it.
    size_t before = ecr->RequestCount();
    EXPECT_EQ(SendToOkc(link->Interface(), 0xFF8B89, buf.data(), &len, &replyType, 3000), 0xF020);
    EXPECT_EQ(ecr->RequestCount(), before);
}

// A removed interface keeps its record for the rest of the process, and a
// failed pairing leaves it unpaired: neither keeps the keys it had agreed.
TEST_F(PairingPackages, RemovalAndAFailedPairingForgetTheKeys) {
    struct Case {
        const char* id;
        std::function<void(SimEcr&, SimEcrLink&)> end;
    };
    // Each case ends a live pairing in its own way. The last one fails at CLOSE, after KEYREQ has
    // already brought the cryptogram, so the second attempt gets as far as the key agreement
    // before it breaks off.
    const Case cases[] = {
        {"BYHANDLE", [](SimEcr&, SimEcrLink& l) { EXPECT_EQ(FP3_RemoveInterfaceByHandle(l.Handle()), 0u); }},
        {"BYID", [](SimEcr&, SimEcrLink&) { EXPECT_EQ(FP3_RemoveInterfaceByID("BYID"), 0u); }},
        {"FAILEDCLOSE",
         [](SimEcr& e, SimEcrLink& l) {
             e.SetPairingFault(Package::Close, PairingFault::ErrorCode, 2083);
             EXPECT_EQ(l.Pair(), 2083u);
         }},
    };
    // Start is not used here because each case builds its own ECR and link, with the case name as
    // interface ID. The BYID case depends on that, since it removes the interface by that same
    // name.
    ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SimEcr e(EcrKey::Rsa);
        SimEcrLink l(e, Line::Tcp, c.id);
        ASSERT_EQ(l.Status(), 0u);
        ASSERT_EQ(l.Pair(), 0u);
        // The pointer is fetched while the interface still exists and is read after its removal,
        // which works only because the record outlives the removal. The check that the keys are
        // not yet forgotten keeps the later one from passing on a session that never had any.
        CVovSession* s = l.Interface()->session;
        ASSERT_FALSE(s->KeysForgotten());
        c.end(e, l);
        EXPECT_TRUE(s->KeysForgotten());
        EXPECT_EQ(s->IsPaired(), 0);
        // The three buffers are compared with zeros directly, so the test does not rest on
        // KeysForgotten alone.
        EXPECT_EQ(Bytes(s->GetRandomA(), s->GetRandomA() + 16), Bytes(16, 0));
        EXPECT_EQ(Bytes(s->GetKeyCheckBlock(), s->GetKeyCheckBlock() + 64), Bytes(64, 0));
        EXPECT_EQ(Bytes(s->GetEncryptedFingerprint(), s->GetEncryptedFingerprint() + 64), Bytes(64, 0));
    }
}

TEST_F(PairingPackages, AnEcrThatCannotBeReachedGivesPortNotOpen) {
    ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    // A port nobody listens on: bound but not listening, so no other test
    // can take it meanwhile and every connect is refused.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one; getsockname then reads
    // back which it was. The socket stays open until the last call, as closing it earlier would
    // give the port up.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t al = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &al);
    ST_INTERFACE_XML_DATA st;
    DefaultInterfaceSettings(&st);
    st.IsTcpConnection = 1;
    st.Port = ntohs(a.sin_port);
    st.IpRetryCount = 1;
    uint32_t h = 0;
    // Creating the interface succeeds although nothing answers at the port; the failure appears
    // only with the pairing, as 0xF000. A null request gives 0xF002 on the same interface, so it
    // is reported ahead of the unreachable port.
    ASSERT_EQ(FP3_CreateInterface(&h, "NOECR", 0, &st), 0u);
    ST_PAIRING_REQUEST rq = SimEcrLink::DefaultRequest();
    ST_PAIRING_RESPONSE rs;
    memset(&rs, 0, sizeof rs);
    EXPECT_EQ(FP3_VOD_StartPairingInit(h, &rq, &rs), 0xF000u);
    EXPECT_EQ(FP3_IsZepPairingDone(h), 0u);
    EXPECT_EQ(FP3_VOD_StartPairingInit(h, nullptr, &rs), 0xF002u);
    close(s);
}

// ---- Every failure path -------------------------------------------------------

struct FailureCase {
    const char* name;
    Package package;
    PairingFault fault;
    uint32_t code;
    // Needed only where the pairing ends later than at the faulty package. InitNoCertificate sets
    // 2: the fault is in INIT's answer, but the pairing goes on and stops at KEYREQ's signature.
    size_t sent = 0;   // packages sent (0: up to the faulty one)
};

class PairingFailure : public PairingBase, public ::testing::TestWithParam<FailureCase> {};

TEST_P(PairingFailure, EndsThePairingWithItsCode) {
    const FailureCase& c = GetParam();
    // The timeout is 1500 instead of the default 5000, which shortens the cases where the ECR
    // gives no answer at all.
    Start(EcrKey::Rsa, Line::Tcp, 1500);
    // 2083 is passed for each fault, but only the ErrorCode rows expect it back; the other rows
    // expect a code that the library chooses itself, or success.
    ecr->SetPairingFault(c.package, c.fault, 2083);
    EXPECT_EQ(link->Pair(), c.code);
    EXPECT_EQ(FP3_IsZepPairingDone(link->Handle()), c.code == 0 ? 1u : 0u);
    // No package after the failing one.
    size_t expected = c.sent ? c.sent : static_cast<size_t>(c.package) + 1;
    // A fault that the library accepts does not stop the pairing, so all four packages are sent.
    // Without this line the CLOSE row with code 0 would expect 3, its position plus one.
    if (c.code == 0) expected = 4;
    EXPECT_EQ(ecr->RequestCount(), expected);
}

// The same fault need not give the same code in each package. A wrong type is 0xF02D in INIT but
// 0xF03D in KEYREQ, and zero characters as error code count as success in CLOSE but give 3030 in
// VALIDATE. Short, truncated and absent answers keep one code wherever they are tested.
const FailureCase kFailures[] = {
    {"InitErrorCode", Package::Init, PairingFault::ErrorCode, 2083},
    {"InitWrongType", Package::Init, PairingFault::WrongType, 0xF02D},
    // Without a certificate the chain check is skipped; the signature check fails.
    {"InitNoCertificate", Package::Init, PairingFault::NoCertificate, 0xF03D, 2},
    {"InitZeroRandom", Package::Init, PairingFault::ZeroRandom, 0xF023},
    {"InitZeroPrime", Package::Init, PairingFault::ZeroPrime, 0xF023},
    {"InitNoPrime", Package::Init, PairingFault::NoPrime, 0xF02D},
    {"InitZeroGenerator", Package::Init, PairingFault::ZeroGenerator, 0xF023},
    {"InitOldDriver", Package::Init, PairingFault::OldDriver, 0xF026},
    {"InitShortAnswer", Package::Init, PairingFault::ShortAnswer, 0xF014},
    {"InitTruncatedTlv", Package::Init, PairingFault::TruncatedTlv, 0xF005},
    {"InitNoAnswer", Package::Init, PairingFault::NoAnswer, 0xF003},
    {"KeyErrorCode", Package::KeyReq, PairingFault::ErrorCode, 2083},
    {"KeyWrongType", Package::KeyReq, PairingFault::WrongType, 0xF03D},
    {"KeyZeroCryptogram", Package::KeyReq, PairingFault::ZeroCryptogram, 0xF023},
    {"KeyZeroSignature", Package::KeyReq, PairingFault::ZeroSignature, 0xF023},
    {"KeyBadSignature", Package::KeyReq, PairingFault::BadSignature, 0xF03D},
    {"KeyShortAnswer", Package::KeyReq, PairingFault::ShortAnswer, 0xF014},
    {"CloseErrorCode", Package::Close, PairingFault::ErrorCode, 2083},
    {"CloseCharactersZeroAreSuccess", Package::Close, PairingFault::ErrorChars, 0},
    {"CloseOldDriver", Package::Close, PairingFault::OldDriver, 0xF026},
    {"CloseTruncatedTlv", Package::Close, PairingFault::TruncatedTlv, 0xF005},
    {"ValidateErrorCode", Package::Validate, PairingFault::ErrorCode, 2083},
    {"ValidateCharactersZero", Package::Validate, PairingFault::ErrorChars, 3030},
    {"ValidateShortAnswer", Package::Validate, PairingFault::ShortAnswer, 0xF014},
    {"ValidateNoAnswer", Package::Validate, PairingFault::NoAnswer, 0xF003},
};

INSTANTIATE_TEST_SUITE_P(Faults, PairingFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// ---- Answer shapes of real ECRs ---------------------------------------------

struct ShapeCase {
    const char* name;
    // One fault for each package, so that a row can combine two, such as a padded generator in
    // INIT with an overlong cryptogram in KEYREQ.
    PairingFault init, keyReq, close, validate;
    uint32_t code;
    size_t sent;   // packages sent
};

using ShapeParam = std::tuple<Line, ShapeCase>;

class PairingAnswerShape : public PairingBase, public ::testing::TestWithParam<ShapeParam> {};

// Only the first byte of the generator field and the first 256 bytes of the
// prime and cryptogram A fields are numbers of the key agreement; CLOSE and
// VALIDATE answers count unless they carry a non-zero error code.
TEST_P(PairingAnswerShape, PairsAndRunsEncryptedTrafficOrIsRefusedBeforeKeyReq) {
    const ShapeCase& c = std::get<1>(GetParam());
    Start(EcrKey::Rsa, std::get<0>(GetParam()));
    ecr->SetPairingFault(Package::Init, c.init);
    ecr->SetPairingFault(Package::KeyReq, c.keyReq);
    ecr->SetPairingFault(Package::Close, c.close);
    ecr->SetPairingFault(Package::Validate, c.validate);
    EXPECT_EQ(link->Pair(), c.code);
    EXPECT_EQ(ecr->RequestCount(), c.sent);
    EXPECT_EQ(FP3_IsZepPairingDone(link->Handle()), c.code == 0 ? 1u : 0u);
    // A refused shape has no keys to check and no traffic to run, so the test ends here; the
    // request count above has already shown where the pairing stopped.
    if (c.code != 0) return;
    EXPECT_TRUE(ecr->KeyCheckOk());
    ExpectEncryptedEcho();
    EXPECT_TRUE(ecr->Violations().empty()) << ecr->Violations().front();
}

constexpr PairingFault kNone = PairingFault::None;

// Six rows pair and send all four packages. GeneratorLeadingZero is the exception: the first byte
// is the one that counts and it is zero, so the pairing ends with 0xF02D after INIT. An answer of
// another type is accepted for CLOSE and VALIDATE here, while the failure table above refuses it
// for INIT and KEYREQ.
const ShapeCase kShapes[] = {
    {"GeneratorPaddedLongCryptogram", PairingFault::GeneratorPadded, PairingFault::LongCryptogram, kNone, kNone,
     0, 4},
    {"PrimeExtraByteLongCryptogram", PairingFault::PrimeExtraByte, PairingFault::LongCryptogram, kNone, kNone, 0,
     4},
    {"GeneratorLeadingZero", PairingFault::GeneratorLeadingZero, kNone, kNone, kNone, 0xF02D, 1},
    {"CloseWithoutErrorCode", kNone, kNone, PairingFault::NoErrorCode, kNone, 0, 4},
    {"CloseOfAnotherType", kNone, kNone, PairingFault::WrongType, kNone, 0, 4},
    {"ValidateWithoutErrorCode", kNone, kNone, kNone, PairingFault::NoErrorCode, 0, 4},
    {"ValidateOfAnotherType", kNone, kNone, kNone, PairingFault::WrongType, 0, 4},
};

// Combine runs every shape on both lines: 2 x 7 = 14 tests.
INSTANTIATE_TEST_SUITE_P(Shapes, PairingAnswerShape,
                         ::testing::Combine(::testing::Values(Line::Tcp, Line::Pty), ::testing::ValuesIn(kShapes)),
                         [](const ::testing::TestParamInfo<ShapeParam>& i) {
                             return std::string(std::get<0>(i.param) == Line::Tcp ? "Tcp" : "Pty") +
                                    std::get<1>(i.param).name;
                         });

struct CertificateCase {
    const char* name;
    EcrKey key;
    const char* file;   // null: garbage bytes
    uint32_t code;
};

class PairingCertificate : public PairingBase, public ::testing::TestWithParam<CertificateCase> {};

// The certificate arrives in INIT's answer and is checked before anything else goes out, so
// exactly one request may have reached the ECR.
TEST_P(PairingCertificate, AnEcrCertificateThatDoesNotChainIsRefused) {
    const CertificateCase& c = GetParam();
    Start(c.key, Line::Tcp);
    // The garbage starts like a DER sequence: 30 82 01 00 announces 256 bytes of content, but only
    // two follow, so it cannot be parsed as a certificate.
    if (c.file) ecr->SetCertificateFile(c.file);
    else ecr->SetCertificateBytes(Bytes{0x30, 0x82, 0x01, 0x00, 0x01, 0x02});
    EXPECT_EQ(link->Pair(), c.code);
    EXPECT_EQ(FP3_IsZepPairingDone(link->Handle()), 0u);
    EXPECT_EQ(ecr->RequestCount(), 1u);
}

const CertificateCase kCertificates[] = {
    {"Expired", EcrKey::Ec, "ecr_ec_expired.pem", 0xF039},
    {"OtherCa", EcrKey::Ec, "ecr_ec_other_ca.pem", 0xF039},
    {"Garbage", EcrKey::Rsa, nullptr, 0xF039},
};

INSTANTIATE_TEST_SUITE_P(Certificates, PairingCertificate, ::testing::ValuesIn(kCertificates),
                         [](const ::testing::TestParamInfo<CertificateCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- Certificates of the older kind --------------------------------------------

const char kWeakSha1[] = "WEAK ALGORITHM IN CERTIFICATE CHAIN: SHA-1 signature";
// Both texts are searched for in the log as they stand, so they have to follow the library's
// wording to the letter.
const char kWeakRsa1024[] = "WEAK ALGORITHM IN CERTIFICATE CHAIN: RSA-1024 key";

struct OlderCertificateCase {
    const char* name;
    const char* file;   // of the weak chain directory, sent as it is; null: the stand-in ECR
    uint32_t code;
    bool weak;          // the two weak-algorithm lines are written
};

using OlderCertificateParam = std::tuple<Line, OlderCertificateCase>;

class PairingOlderCertificate : public PairingBase,
                                public ::testing::TestWithParam<OlderCertificateParam> {};

// ECRs certified years ago present SHA-1 signatures and 1024-bit keys: they
// pair, with a line that names what is weak; a signature that does not
// verify is refused as before.
TEST_P(PairingOlderCertificate, PairsWithALineOrIsRefusedAsBefore) {
    const OlderCertificateCase& c = std::get<1>(GetParam());
    // An empty directory name would equal the default that Start uses for the ordinary data, and
    // the file paths below would begin at the root, so the test stops here instead.
    ASSERT_FALSE(weakchain::Dir().empty());
    zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
    Start(EcrKey::Rsa, std::get<0>(GetParam()), 5000, c.file ? weakchain::Dir() : "");
    if (c.file) ecr->SetCertificateBytes(Str(zeptest::ReadFile(weakchain::Dir() + "/" + c.file)));
    EXPECT_EQ(link->Pair(), c.code);
    EXPECT_EQ(FP3_IsZepPairingDone(link->Handle()), c.code == 0 ? 1u : 0u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "RSA Certificate"));
    // Compared with c.weak rather than only expected to be present: the two lines must also be
    // absent for the SHA-256 chain and for a chain that is refused. The RSA Certificate line above
    // is expected in all cases, refused ones included.
    EXPECT_EQ(zeptest::LogContains(dir.path(), kWeakSha1), c.weak);
    EXPECT_EQ(zeptest::LogContains(dir.path(), kWeakRsa1024), c.weak);
    // A refusal must leave its NOT_TRUSTED mark in the log and stop after INIT. Only the accepted
    // certificates go on to the key check and the encrypted exchange.
    if (c.code != 0) {
        EXPECT_TRUE(zeptest::LogContains(dir.path(), " NOT_TRUSTED "));
        EXPECT_EQ(ecr->RequestCount(), 1u);
        return;
    }
    EXPECT_TRUE(ecr->KeyCheckOk());
    ExpectEncryptedEcho();
    EXPECT_TRUE(ecr->Violations().empty()) << ecr->Violations().front();
}

// The first two rows and the last two differ in the signature: the older algorithms alone still
// pair with code 0, while a spoilt signature gives 0xF039. The middle row is the control, with the
// ECR's own certificate and no extra lines.
const OlderCertificateCase kOlderCertificates[] = {
    {"Sha1CaRsa1024Chain", "ecr_chain.pem", 0, true},
    {"Sha1SignedRsa1024", "ecr_sha1_direct.der", 0, true},
    {"Sha256Rsa2048", nullptr, 0, false},
    {"SpoiltSha1CaSignature", "ecr_chain_bad_ca.pem", 0xF039, false},
    {"SpoiltSha1Signature", "ecr_direct_bad.der", 0xF039, false},
};

INSTANTIATE_TEST_SUITE_P(Certificates, PairingOlderCertificate,
                         ::testing::Combine(::testing::Values(Line::Tcp, Line::Pty),
                                            ::testing::ValuesIn(kOlderCertificates)),
                         [](const ::testing::TestParamInfo<OlderCertificateParam>& i) {
                             return std::string(std::get<0>(i.param) == Line::Tcp ? "Tcp" : "Pty") +
                                    std::get<1>(i.param).name;
                         });

}  // namespace
