// With every log switch on, a whole key exchange and session use leave no
// key material, random, shared secret or fingerprint in the log.
#include "CryptoTestKit.h"

#include <cstring>

#include "VovFingerprint.h"
#include "ZepLink.h"

using cryptokit::Bytes;
using cryptokit::EcrKind;
using cryptokit::ExchangeOptions;
using cryptokit::Expected;

namespace {

class LogHygiene : public CryptoTest {
protected:
    // Every 6-byte window of each secret, as the hex dump and as plain hex.
    void ExpectAbsent(const std::string& log, const std::string& name, const Bytes& secret) {
        SCOPED_TRACE(name);
        // A secret shorter than one window would skip the loop and pass without having been
        // searched for.
        ASSERT_GE(secret.size(), 6u);
        // The windows overlap, so a 32-byte secret gives 27 of them, and a dump of any six
        // neighbouring bytes is found even if the rest was left out.
        for (size_t i = 0; i + 6 <= secret.size(); ++i) {
            ASSERT_EQ(std::string::npos, log.find(cryptokit::HexSpaced(secret.data() + i, 6)))
                << "at byte " << i;
            ASSERT_EQ(std::string::npos, log.find(cryptokit::HexPlain(secret.data() + i, 6)));
            std::string upper = cryptokit::HexPlain(secret.data() + i, 6);
            for (char& c : upper) c = static_cast<char>(toupper(c));
            ASSERT_EQ(std::string::npos, log.find(upper));
        }
    }
};

}  // namespace

TEST_F(LogHygiene, NoSecretsWithEverySwitchOn) {
    const std::string app = dir.file("svc.so");
    zeptest::WriteFile(app, "service file bytes");
    SetWebService(app.c_str());
    // Has to run before ApplicationFingerprint is read. The fingerprint comes from the file
    // written just above, so its value is known to the search later on.
    ASSERT_EQ(0u, ComputeApplicationFingerprint(session));
    const Bytes fp(ApplicationFingerprint(), ApplicationFingerprint() + 32);

    std::vector<std::pair<std::string, Bytes>> secrets;
    // Both key types run in one session. The secrets are copied at the end of each round, because
    // the next exchange replaces those in the session and e goes out of scope.
    for (EcrKind kind : {EcrKind::Rsa, EcrKind::Ec}) {
        ExchangeOptions o;
        o.kind = kind;
        o.zepVersion = 2;
        Expected e;
        ASSERT_EQ(0u, cryptokit::RunKeyExchange(session, o, &e));
        ASSERT_EQ(0u, session->EncryptFingerprint(fp.data()));
        session->SetPaired();
        uint8_t out[128], mac[32];
        uint32_t n = 0;
        Bytes body = cryptokit::FromString("plain command body");
        ASSERT_EQ(0u, session->EncryptMessage(body.data(), static_cast<uint32_t>(body.size()), out, &n));
        // Decrypts in place: the 18-byte body was padded to 32, and n goes in as the ciphertext
        // length and comes back as the plaintext length.
        ASSERT_EQ(0u, session->DecryptMessage(out, n, out, &n));
        session->ComputeHmac(body.data(), static_cast<uint32_t>(body.size()), mac);

        const std::string k = kind == EcrKind::Rsa ? "rsa " : "ec ";
        secrets.push_back({k + "random A", Bytes(session->GetRandomA(), session->GetRandomA() + 16)});
        secrets.push_back({k + "ECR random", e.ecrRandom});
        secrets.push_back({k + "shared secret", e.sharedSecret});
        secrets.push_back({k + "master secret", e.master});
        secrets.push_back({k + "KHMAC", e.khmac});
        secrets.push_back({k + "IV-PRF", e.ivPrf});
        secrets.push_back({k + "key-check IV", e.keyCheckIv});
        secrets.push_back({k + "KENC", e.kenc});
        secrets.push_back({k + "message IV", e.messageIv});
    }
    secrets.push_back({"fingerprint", fp});
    // Inverting the bits again gives the fingerprint back, so this form must stay out of the log
    // too.
    Bytes complemented = fp;
    for (uint8_t& b : complemented) b = static_cast<uint8_t>(~b);
    secrets.push_back({"complemented fingerprint", complemented});

    std::string log;
    // The line break added here keeps a search from matching across the end of one line and the
    // start of the next.
    for (const std::string& l : zeptest::LogLines(dir.path())) log += l + "\n";
    // The log is really on: the steps and the file hashes are there.
    ASSERT_NE(std::string::npos, log.find("2. CERTIFICATE VERIFIED...."));
    // An empty log would pass every search below, so these checks stop the test if the expected
    // lines are not there.
    ASSERT_NE(std::string::npos, log.find("ECDSA Certificate"));
    ASSERT_NE(std::string::npos, log.find("DLL CHECK"));
    EXPECT_EQ(std::string::npos, log.find("PRIVSCRT"));
    // The ASSERTs inside return from ExpectAbsent only, so one secret found in the log does not
    // keep the others from being searched for.
    for (const auto& s : secrets) ExpectAbsent(log, s.first, s.second);
}
