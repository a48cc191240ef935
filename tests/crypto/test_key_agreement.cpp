// Key agreement: refusal of unfit primes, generators and ECR cryptograms,
// and the ECR signature over cryptogram A.
#include "CryptoTestKit.h"

#include <cstring>

using cryptokit::Bytes;
using cryptokit::ExchangeOptions;
using cryptokit::Expected;
using cryptokit::EcrKind;

namespace {

// Adds no members; it gives these tests a suite name of their own over the session and the log
// search that CryptoTest sets up.
class KeyAgreement : public CryptoTest {};

// v - k for small k (no borrow past the last byte in these cases).
Bytes Minus(Bytes v, uint8_t k) {
    // Numbers here are big-endian, so the last byte is the lowest. The prime is odd, which makes
    // that byte at least 1, and p - 1 needs no borrow. An empty value comes back unchanged.
    if (!v.empty()) v[v.size() - 1] = static_cast<uint8_t>(v[v.size() - 1] - k);
    return v;
}

// One group offered to CreateCryptogramB and the code it must return. With setPrime false,
// SetPrime is not called at all, which differs from sending a prime of the wrong length.
struct GroupCase {
    const char* name;
    Bytes prime;
    bool setPrime;
    Bytes generator;
    uint32_t result;
};

}  // namespace

// Each case goes through the same order of calls: Reset, CreateRandomA, the two setters,
// CreateCryptogramB. The setters' results are not looked at; a bad prime or generator has to show
// in the return code of CreateCryptogramB.
TEST_F(KeyAgreement, PrimeAndGeneratorRefusals) {
    const Bytes p = cryptokit::Modp2048();
    // Clearing the lowest bit of the last byte makes the number even and leaves its size alone.
    Bytes even = p;
    even.back() &= 0xFE;
    // With 0x7F in front the field is still 256 bytes long, but the number in it has at most 2047
    // bits.
    Bytes lowTop = p;
    lowTop[0] = 0x7F;
    // The first 256 bytes are p and the other 44 are filler. As a prime field it counts as p; as a
    // generator field it counts as p's first byte, which is neither 0 nor 1, so both uses succeed.
    Bytes longer = p;
    longer.resize(300, 0x01);
    // Read as one big-endian number this would be 2 to the power 2041, not 2. It is accepted while
    // 00 02 is refused, which pins down that the first byte alone is taken.
    Bytes paddedTwo(256, 0);
    paddedTwo[0] = 0x02;
    const GroupCase cases[] = {
        {"valid", p, true, {0x02}, 0},
        // Only the first byte of the generator field is the generator.
        {"generator 02 and 255 zero bytes", p, true, paddedTwo, 0},
        {"generator 00 02", p, true, {0x00, 0x02}, 0xF02D},
        {"generator 01 FF", p, true, {0x01, 0xFF}, 0xF02D},
        {"generator 0", p, true, {0x00}, 0xF02D},
        {"generator 1", p, true, {0x01}, 0xF02D},
        {"generator missing", p, true, {}, 0xF02D},
        {"generator field longer than 256 bytes", p, true, longer, 0},
        {"prime of 255 bytes", Bytes(p.begin() + 1, p.end()), true, {0x02}, 0xF02D},
        // The first 256 bytes of the prime field are the prime.
        {"prime and one more byte", cryptokit::Join(p, {0x5A}), true, {0x02}, 0},
        {"prime field of 300 bytes", longer, true, {0x02}, 0},
        {"prime even", even, true, {0x02}, 0xF02D},
        {"prime without its top bit", lowTop, true, {0x02}, 0xF02D},
        {"prime all zero", Bytes(256, 0), true, {0x02}, 0xF02D},
        {"prime never arrived", p, false, {0x02}, 0xF02D},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset also drops random A, so a new one has to be drawn in each case. Without it
        // CreateCryptogramB would answer 0xF017 and hide the result that the case is about.
        session->Reset();
        ASSERT_EQ(0u, session->CreateRandomA());
        if (c.setPrime) session->SetPrime(c.prime.data(), static_cast<uint32_t>(c.prime.size()));
        // For the missing generator the length is 0, and data() of an empty vector may be null.
        session->SetGenerator(c.generator.data(), static_cast<uint32_t>(c.generator.size()));
        EXPECT_EQ(c.result, session->CreateCryptogramB());
        const uint8_t* B = session->GetCryptogramB();
        bool allZero = true;
        for (int i = 0; i < 256; ++i) allZero = allZero && B[i] == 0;
        // Works both ways: a refusal must leave all 256 bytes of cryptogram B zero, and a success
        // must leave at least one that is not.
        EXPECT_EQ(c.result != 0, allZero);
    }
    EXPECT_TRUE(Logged("PRIME NUMBER OKUNAMADI...."));
}

TEST_F(KeyAgreement, CryptogramBIsFreshAndInsideTheGroup) {
    const Bytes p = cryptokit::Modp2048();
    static const uint8_t g[] = {0x02};
    Bytes first;
    // Both rounds use the same prime and generator, so a different cryptogram B can only come from
    // a new secret exponent.
    for (int round = 0; round < 2; ++round) {
        session->Reset();
        ASSERT_EQ(0u, session->CreateRandomA());
        session->SetPrime(p.data(), 256);
        session->SetGenerator(g, 1);
        ASSERT_EQ(0u, session->CreateCryptogramB());
        Bytes B(session->GetCryptogramB(), session->GetCryptogramB() + 256);
        // The 2 sits in the last of 256 bytes, the same width as B. Vectors compare byte by byte
        // from the front, so only equal widths make the comparisons below numeric: 2 <= B < p.
        Bytes two(256, 0);
        two[255] = 2;
        EXPECT_LT(B, p);
        EXPECT_GE(B, two);
        if (round == 0) {
            first = B;
        } else {
            EXPECT_NE(first, B);
        }
    }
}

TEST_F(KeyAgreement, CryptogramARefusals) {
    struct Case {
        const char* name;
        // Takes the honest cryptogram A and the prime, and returns the bytes to send in its place.
        // A null function sends the honest value.
        std::function<Bytes(const Bytes&, const Bytes&)> value;
        uint32_t result;
    };
    const Case cases[] = {
        {"honest", nullptr, 0},
        {"zero", [](const Bytes&, const Bytes&) { return Bytes(256, 0); }, 0xF02D},
        {"one", [](const Bytes&, const Bytes&) { Bytes v(256, 0); v[255] = 1; return v; }, 0xF02D},
        {"p-1", [](const Bytes&, const Bytes& p) { return Minus(p, 1); }, 0xF02D},
        {"p", [](const Bytes&, const Bytes& p) { return p; }, 0xF02D},
        {"above p", [](const Bytes&, const Bytes&) { return Bytes(256, 0xFF); }, 0xF02D},
        {"272 bytes whose first 256 are above p",
         [](const Bytes&, const Bytes&) { return cryptokit::Join(Bytes(256, 0xFF), Bytes(16, 1)); },
         0xF02D},
        {"272 bytes whose first 256 are 1",
         [](const Bytes&, const Bytes&) {
             // The first 256 bytes hold the number 1 and 16 bytes of 0x77 follow. Taken as one
             // 272-byte number this would be a little over 2 to the power 128, well inside the
             // range, so the refusal shows that the range check looks at the first 256 bytes.
             Bytes v(272, 0x77);
             std::fill(v.begin(), v.begin() + 256, 0);
             v[255] = 1;
             return v;
         },
         0xF02D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeOptions o;
        o.cryptogramA = c.value;
        Expected e;
        EXPECT_EQ(c.result, cryptokit::RunKeyExchange(session, o, &e));
        // Holds for the honest case too: a successful exchange does not pair the session by
        // itself, SetPaired does.
        EXPECT_EQ(0, session->IsPaired());
    }
}

// The fields an ECR may send longer than the numbers they hold: the library
// derives the keys the ECR derives.
TEST_F(KeyAgreement, LongerFieldsGiveTheEcrsKeys) {
    const Bytes p = cryptokit::Modp2048();
    Bytes paddedTwo(256, 0);
    paddedTwo[0] = 0x02;
    struct Case {
        const char* name;
        // An empty vector leaves the kit's usual field in use. It does not send an empty one,
        // since a missing generator would be refused.
        Bytes primeField, generatorField;
        bool longCryptogramA;
    };
    const Case cases[] = {
        {"generator 02 and 255 zero bytes", {}, paddedTwo, false},
        {"prime and one more byte", cryptokit::Join(p, {0x5A}), {}, false},
        {"cryptogram A of 272 bytes", {}, {}, true},
        {"all three", cryptokit::Join(p, {0x5A}), paddedTwo, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeOptions o;
        o.primeField = c.primeField;
        o.generatorField = c.generatorField;
        // The honest 256 bytes come first and 16 more follow, 272 in all. The ECR's own keys rest
        // on the honest value, so the extra bytes must not enter the derivation.
        if (c.longCryptogramA)
            o.cryptogramA = [](const Bytes& a, const Bytes&) { return cryptokit::Join(a, Bytes(16, 0xC3)); };
        Expected e;
        ASSERT_EQ(0u, cryptokit::RunKeyExchange(session, o, &e));
        const Bytes data = cryptokit::FromString("banking group");
        uint8_t mac[32];
        // The session's HMAC key is checked through its effect: the same data must give the same
        // MAC under the key that the ECR side derived.
        session->ComputeHmac(data.data(), static_cast<uint32_t>(data.size()), mac);
        EXPECT_EQ(cryptokit::Hmac(e.khmac, data), Bytes(mac, mac + 32));
    }
}

TEST_F(KeyAgreement, SignatureChecks) {
    struct Case {
        const char* name;
        EcrKind kind;
        bool sendCertificate;
        // Changes the finished signature before it is sent; null sends it as signed.
        std::function<void(Bytes&)> edit;
        uint32_t result;
    };
    // The RSA cases fix the length at 256 bytes: 300 are cut and pass, 255 fail. For EC the first
    // 64 bytes count, r in bytes 0 to 31 and s in 32 to 63, so what follows may be zeros, 0x5A or
    // nothing at all. The change at byte 40 therefore hits s.
    const Case cases[] = {
        {"rsa", EcrKind::Rsa, true, nullptr, 0},
        {"rsa of 300 bytes is cut to 256", EcrKind::Rsa, true,
         [](Bytes& s) { s.resize(300, 0xA5); }, 0},
        {"rsa all 0xFF", EcrKind::Rsa, true, [](Bytes& s) { std::fill(s.begin(), s.end(), 0xFF); },
         0xF03D},
        {"rsa one bit changed", EcrKind::Rsa, true, [](Bytes& s) { s[100] ^= 0x01; }, 0xF03D},
        {"rsa missing", EcrKind::Rsa, true, [](Bytes& s) { s.clear(); }, 0xF03D},
        {"rsa shorter than the key", EcrKind::Rsa, true, [](Bytes& s) { s.resize(255); }, 0xF03D},
        {"no certificate came", EcrKind::Rsa, false, nullptr, 0xF03D},
        {"ec raw padded with zeros to 256", EcrKind::Ec, true, nullptr, 0},
        {"ec raw exactly 64", EcrKind::Ec, true, [](Bytes& s) { s.resize(64); }, 0},
        {"ec raw followed by other bytes", EcrKind::Ec, true,
         [](Bytes& s) { std::fill(s.begin() + 64, s.end(), 0x5A); }, 0},
        {"ec raw shorter than 64", EcrKind::Ec, true, [](Bytes& s) { s.resize(63); }, 0xF03D},
        {"ec all zero", EcrKind::Ec, true, [](Bytes& s) { std::fill(s.begin(), s.end(), 0); },
         0xF03D},
        {"ec all 0xFF", EcrKind::Ec, true, [](Bytes& s) { std::fill(s.begin(), s.end(), 0xFF); },
         0xF03D},
        {"ec s changed", EcrKind::Ec, true, [](Bytes& s) { s[40] ^= 0x80; }, 0xF03D},
    };
    // One session serves all cases, so their order tests something as well. The case without a
    // certificate runs after six that sent one, and an earlier certificate must not stand in for
    // it. The EC cases then have to succeed after refused RSA ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeOptions o;
        o.kind = c.kind;
        o.sendCertificate = c.sendCertificate;
        o.editSignature = c.edit;
        Expected e;
        EXPECT_EQ(c.result, cryptokit::RunKeyExchange(session, o, &e));
    }
    EXPECT_TRUE(Logged("2. STARTING CERTIFICATE VERIFICATION...."));
    EXPECT_TRUE(Logged("2. CERTIFICATE VERIFIED...."));
}

TEST_F(KeyAgreement, SignatureNeedsACertificateThatPassedTheChainCheck) {
    ExchangeOptions o;
    o.checkChain = false;
    Expected e;
    // The signature is the usual good one; only the chain check was left out, and that alone must
    // make the exchange fail.
    EXPECT_EQ(0xF03Du, cryptokit::RunKeyExchange(session, o, &e));
    // Valid signature, but by a key whose certificate the chain check refused.
    o.checkChain = true;
    o.kind = EcrKind::Ec;
    o.certificateFile = "ecr_ec_other_ca.pem";
    // Here the chain check itself ends the exchange with its own code, 0xF039.
    EXPECT_EQ(0xF039u, cryptokit::RunKeyExchange(session, o, &e));
    // Going on in spite of the refused chain must not work either: the signature step finds no
    // accepted certificate and returns 0xF03D.
    EXPECT_EQ(0xF03Du, session->CompleteKeyExchange(1));
}

TEST_F(KeyAgreement, EcSignatureEndingInZeroBytesStillVerifies) {
    // Trailing zero bytes belong to s: a check that strips them would fail here.
    ExchangeOptions o;
    o.kind = EcrKind::Ec;
    Bytes sent;
    // Stores the honest cryptogram A and passes it on unchanged. The signature callback below
    // signs these bytes again, so it depends on this one having run first.
    o.cryptogramA = [&sent](const Bytes& honest, const Bytes&) { return sent = honest; };
    o.editSignature = [&sent](Bytes& s) {
        Bytes raw;
        // Relies on SignEcRaw giving a new signature at each call. About one in 256 has a zero as
        // its last byte, so 20000 tries practically always find one.
        for (int i = 0; i < 20000; ++i) {
            raw = cryptokit::SignEcRaw("ecr_ec.key", sent);
            if (raw[63] == 0) break;
        }
        // ASSERT returns from the lambda only, not from the test. The failure is still recorded
        // and s keeps the signature it came with.
        ASSERT_EQ(0, raw[63]);
        // The zero at byte 63 is now followed by 192 padding zeros, and nothing in the data marks
        // where s ends; only the fixed length of 64 tells.
        raw.resize(256, 0);
        s = raw;
    };
    Expected e;
    EXPECT_EQ(0u, cryptokit::RunKeyExchange(session, o, &e));
}

TEST(VerifyEcrSignature, RsaOverTheDigestOfTheData) {
    Bytes cert = cryptokit::StandIn("ecr_rsa.der");
    Bytes data = cryptokit::FromString("cryptogram A stands here");
    Bytes sig = cryptokit::SignRsa("ecr_rsa.key", data);
    const uint32_t cl = static_cast<uint32_t>(cert.size());
    // Zero means that the signature holds, any other value that it does not. The arguments come in
    // pairs of pointer and length: data, signature, certificate.
    EXPECT_EQ(0, VerifyEcrSignature(data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                    static_cast<uint32_t>(sig.size()), cert.data(), cl));
    Bytes other = data;
    other[0] ^= 1;
    EXPECT_NE(0, VerifyEcrSignature(other.data(), static_cast<uint32_t>(other.size()), sig.data(),
                                    static_cast<uint32_t>(sig.size()), cert.data(), cl));
    // A null signature of length 0 must come back as a plain refusal.
    EXPECT_NE(0, VerifyEcrSignature(data.data(), static_cast<uint32_t>(data.size()), nullptr, 0,
                                    cert.data(), cl));
    // Signed by the EC key: the RSA certificate refuses it.
    Bytes ecSig = cryptokit::SignEcRaw("ecr_ec.key", data);
    EXPECT_NE(0, VerifyEcrSignature(data.data(), static_cast<uint32_t>(data.size()), ecSig.data(),
                                    static_cast<uint32_t>(ecSig.size()), cert.data(), cl));
}

TEST(RawSignatureToDer, IntegersLengthsAndBounds) {
    uint8_t raw[132];
    // The values run from 17 to 148 without repeating, so a byte copied from the wrong place
    // shows.
    for (int i = 0; i < 132; ++i) raw[i] = static_cast<uint8_t>(0x11 + i);
    uint8_t out[300];

    // r with its top bit set takes a 0x00 in front; s does not.
    raw[0] = 0x80;
    // DER integers are signed, so an r starting with 0x80 would read as negative without a zero in
    // front. An s starting with 0x10 needs none.
    raw[32] = 0x10;
    uint32_t n = CVovSession::RawSignatureToDer(raw, 64, out, sizeof out);
    // 71 = 2 for the sequence header + 2 + 33 for r + 2 + 32 for s. The length byte of the
    // sequence is then 69.
    ASSERT_EQ(71u, n);
    const uint8_t head[] = {0x30, 69, 0x02, 33, 0x00, 0x80};
    EXPECT_EQ(0, memcmp(out, head, sizeof head));
    // r starts at 5, after two headers of 2 bytes and the added zero, and ends at 36. That puts
    // the tag of s at 37 and its bytes at 39.
    EXPECT_EQ(0, memcmp(out + 5, raw, 32));
    EXPECT_EQ(0x02, out[37]);
    EXPECT_EQ(32, out[38]);
    EXPECT_EQ(0, memcmp(out + 39, raw + 32, 32));

    // Leading zero bytes stay; an odd last byte is ignored.
    raw[0] = 0x00;
    raw[1] = 0x05;
    // Each half is 65 / 2 = 32 bytes, so s still starts at raw + 32. No zero is added this time: 2
    // + 34 + 34 = 70.
    n = CVovSession::RawSignatureToDer(raw, 65, out, sizeof out);
    ASSERT_EQ(70u, n);
    EXPECT_EQ(32, out[3]);
    EXPECT_EQ(0x00, out[4]);
    EXPECT_EQ(0x05, out[5]);

    // P-521 halves (66 bytes): the sequence needs the long length form.
    raw[0] = 0x01;
    // s now starts at raw[66], which is 0x53, so neither half takes a zero. The content is 68 + 68
    // = 136 bytes. One length byte reaches only to 127, hence 0x81 and then 136.
    n = CVovSession::RawSignatureToDer(raw, 132, out, sizeof out);
    ASSERT_EQ(3u + 68 + 68, n);
    EXPECT_EQ(0x30, out[0]);
    EXPECT_EQ(0x81, out[1]);
    EXPECT_EQ(136, out[2]);
    EXPECT_EQ(0x02, out[3]);
    EXPECT_EQ(66, out[4]);

    // Too little room, or nothing to convert.
    EXPECT_EQ(0u, CVovSession::RawSignatureToDer(raw, 64, out, 69));
    EXPECT_EQ(0u, CVovSession::RawSignatureToDer(raw, 1, out, sizeof out));
    EXPECT_EQ(0u, CVovSession::RawSignatureToDer(raw, 0, out, sizeof out));
}
