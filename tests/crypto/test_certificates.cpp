// ECR certificate chain check against the built-in CA certificates (the
// stand-in set), and the refusal of a build without protocol data.
#include "CryptoTestKit.h"

using cryptokit::Bytes;
using cryptokit::StandIn;

namespace {

// One certificate with the code, key type and log line that its check must give.
struct ChainCase {
    const char* name;
    Bytes certificate;
    uint32_t result;
    int keyType;          // -1: not checked
    const char* logText;  // expected in the log, or null
};

class CertificateChain : public CryptoTest {};

}  // namespace

TEST_F(CertificateChain, StandInCasesGiveTheirCodesAndLines) {
    // The parser must accept PEM text both with and without its terminating zero, so the same
    // certificate is tried in both forms.
    Bytes pemWithZero = StandIn("ecr_rsa.pem");
    pemWithZero.push_back(0);
    const ChainCase cases[] = {
        {"rsa pem", StandIn("ecr_rsa.pem"), 0, 1, "RSA Certificate"},
        {"rsa der", StandIn("ecr_rsa.der"), 0, 1, nullptr},
        {"rsa pem with its zero", pemWithZero, 0, 1, nullptr},
        {"ec pem", StandIn("ecr_ec.pem"), 0, 2, "ECDSA Certificate"},
        {"other ca, same issuer name", StandIn("ecr_ec_other_ca.pem"), 0xF039, 2, " NOT_TRUSTED "},
        {"a foreign CA itself", StandIn("other_ca.pem"), 0xF039, 2, " NOT_TRUSTED "},
        {"expired", StandIn("ecr_ec_expired.pem"), 0xF039, 2, " EXPIRED "},
        {"garbage", cryptokit::FromString("this is no certificate at all"), 0xF039, -1,
         "failed!!! :  x509_crt_parse returned "},
        {"empty", Bytes(), 0xF039, -1, "failed!!! :  x509_crt_parse returned "},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        session->Reset();
        // Clears the key type left by the previous row, so that the value checked below comes from
        // this certificate.
        session->SetCertKeyType(0);
        // All rows write to the same log, and some expect the same text. Counting before and after
        // shows that this row added its line: the second NOT_TRUSTED row must raise the count by
        // exactly one, whatever the first one left.
        size_t before = c.logText ? cryptokit::CountLogLines(dir.path(), c.logText) : 0;
        session->SetCertificate(c.certificate.data(), static_cast<uint32_t>(c.certificate.size()));
        EXPECT_EQ(c.result, session->VerifyCertificateChain());
        // Rows whose data cannot be parsed have no key to classify, so they carry -1 and skip
        // this.
        if (c.keyType >= 0) {
            EXPECT_EQ(c.keyType, session->GetCertKeyType());
        }
        if (c.logText) {
            EXPECT_EQ(before + 1, cryptokit::CountLogLines(dir.path(), c.logText));
        }
    }
    EXPECT_TRUE(Logged("START CERTIFICATE VERIFICATION  >>"));
}

TEST_F(CertificateChain, ExpiredCertificateReportsOnlyItsFlag) {
    Bytes cert = StandIn("ecr_ec_expired.pem");
    session->SetCertificate(cert.data(), static_cast<uint32_t>(cert.size()));
    EXPECT_EQ(0xF039u, session->VerifyCertificateChain());
    EXPECT_TRUE(Logged(" EXPIRED "));
    // The issuer is known, so expiry must be the sole reason; a second flag line would mean that
    // the chain itself did not hold.
    EXPECT_FALSE(Logged(" NOT_TRUSTED "));
    EXPECT_FALSE(Logged(" REVOKED "));
}

TEST_F(CertificateChain, CertificateLongerThanItsFieldIsCutAndRefused) {
    // A valid certificate behind 2048 bytes of padding never reaches the parser whole.
    Bytes cert = cryptokit::Join(Bytes(2048, ' '), StandIn("ecr_rsa.der"));
    session->SetCertificate(cert.data(), static_cast<uint32_t>(cert.size()));
    EXPECT_EQ(0xF039u, session->VerifyCertificateChain());
}

TEST_F(CertificateChain, VerifierErrorOtherThanFlagsIsAnEcrCertificateError) {
    // The first argument is the verifier's return value, the second its flags. Zero passes;
    // -0x2700, mbed TLS's "verification failed", gives 0xF039 with a line per flag; another error
    // gives 0xF03A and is logged in decimal, -0x2180 being -8576.
    EXPECT_EQ(0u, session->ReportVerifyResult(0, 0));
    EXPECT_EQ(0xF039u, session->ReportVerifyResult(-0x2700, 0x08 | 0x04));
    EXPECT_EQ(0xF03Au, session->ReportVerifyResult(-0x2180, 0));
    EXPECT_TRUE(Logged("failed!!! :  x509_crt_verify returned -8576"));
    // Flag lines in their fixed order.
    std::vector<std::string> lines = zeptest::LogLines(dir.path());
    // -1 stands for not found. The flags passed were 0x04 (name mismatch) and 0x08 (not trusted),
    // and the mismatch line must come first.
    int cn = -1, trusted = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(" CN_MISMATCH ") != std::string::npos) cn = static_cast<int>(i);
        if (lines[i].find(" NOT_TRUSTED ") != std::string::npos) trusted = static_cast<int>(i);
    }
    ASSERT_GE(cn, 0);
    EXPECT_GT(trusted, cn);
}

TEST_F(CertificateChain, BuildWithoutProtocolDataRefusesWithALogLine) {
    // All members zero, so present is false and the check must refuse.
    const VovProtocolData none = {};
    EXPECT_FALSE(CVovSession::CheckProtocolData(intf, none));
    EXPECT_TRUE(Logged("PROTOCOL DATA NOT BUILT IN (no CA certificates): PAIRING REFUSED"));
    // This test build carries the stand-in set, and says so at every pairing.
    const VovProtocolData& built = GetProtocolData();
    // An ASSERT, because the lines below index into the certificate data.
    ASSERT_TRUE(built.present);
    EXPECT_TRUE(built.standIn);
    EXPECT_TRUE(CVovSession::CheckProtocolData(intf, built));
    EXPECT_EQ(11u, built.masterLabelLength);
    EXPECT_EQ(16u, built.expansionLabelLength);
    EXPECT_EQ(32u, built.keyCheckPlainLength);
    // PEM data is counted with its terminating zero.
    EXPECT_EQ(0, built.ecRoot[built.ecRootLength - 1]);
    // 0x30 is the DER tag of a SEQUENCE, with which a binary certificate begins; PEM text would
    // begin with '-', 0x2D.
    EXPECT_EQ(0x30, built.rsaSub[0]);
}

TEST_F(CertificateChain, StandInSetIsAnnouncedWhenTheKeyAgreementStarts) {
    static const uint8_t g[] = {2};
    Bytes p = cryptokit::Modp2048();
    // The random, prime and generator are in place before cryptogram B is made, as in
    // RunKeyExchange. No ECR certificate is needed for the announcement.
    ASSERT_EQ(0u, session->CreateRandomA());
    session->SetPrime(p.data(), 256);
    session->SetGenerator(g, 1);
    EXPECT_EQ(0u, session->CreateCryptogramB());
    EXPECT_TRUE(Logged("PROTOCOL DATA IS THE STAND-IN TEST SET: NOT FOR USE WITH A REAL ECR"));
}
