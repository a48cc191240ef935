/*
 * Plays the ECR's half of the pairing cryptography so that tests can compare the library's results
 * with values worked out separately through mbed TLS. The small helpers feed RunKeyExchange, which
 * hands the session the answers an ECR would give, derives the same keys into Expected, and lets
 * the session finish. Random bytes, nonces and signature blinding draw on one generator shared by
 * the whole process. A helper that checks an mbed TLS result throws on failure, which gtest
 * reports as a failed test. CryptoTest::SetUp must have loaded a configuration before there is a
 * session to drive.
 */
#include "CryptoTestKit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <mbedtls/aes.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/dhm.h>
#include <mbedtls/ecdsa.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>
#include <mbedtls/pk.h>
#include <mbedtls/sha256.h>

#include "ZepLink.h"

namespace cryptokit {

namespace {

// Entropy source and generator live together because the generator keeps a pointer to the entropy
// context for later reseeding, so neither may outlive the other.
struct Drbg {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    Drbg() {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        if (mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0) != 0)
            throw std::runtime_error("test drbg");
    }
};

Drbg& TestDrbg() {
    // Built and seeded on the first call, then reused until the process ends; a failed seeding
    // throws out of that first call.
    static Drbg d;
    return d;
}

// Has the shape of mbed TLS's random callback, so it can be passed to the signing calls; the
// context argument is ignored because the generator is shared. Returns 0 on success.
int Rng(void*, unsigned char* out, size_t n) {
    return mbedtls_ctr_drbg_random(&TestDrbg().drbg, out, n);
}

struct Key {
    mbedtls_pk_context pk;
    explicit Key(const std::string& file) {
        mbedtls_pk_init(&pk);
        Bytes text = StandIn(file);
        // mbed TLS recognises PEM text only if the length passed includes a terminating zero,
        // which the file itself does not supply.
        text.push_back(0);
        if (mbedtls_pk_parse_key(&pk, text.data(), text.size(), nullptr, 0) != 0)
            throw std::runtime_error("key " + file);
    }
    ~Key() { mbedtls_pk_free(&pk); }
};

}  // namespace

Bytes StandIn(const std::string& name) {
    std::string all = zeptest::ReadFile(std::string(ZEP_SOURCE_DIR) + "/data/standin/" + name);
    // An empty file counts as missing, so a test never goes on with no data.
    if (all.empty()) throw std::runtime_error("missing stand-in file " + name);
    return Bytes(all.begin(), all.end());
}

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes r(a.size() + b.size());
    std::copy(a.begin(), a.end(), r.begin());
    std::copy(b.begin(), b.end(), r.begin() + static_cast<std::ptrdiff_t>(a.size()));
    return r;
}

Bytes Modp2048() {
    static const uint8_t p[] = MBEDTLS_DHM_RFC3526_MODP_2048_P_BIN;
    return Bytes(p, p + sizeof p);
}

Bytes ModExp(const Bytes& base, const Bytes& exponent, const Bytes& modulus, size_t width) {
    mbedtls_mpi b, e, m, r;
    mbedtls_mpi_init(&b), mbedtls_mpi_init(&e), mbedtls_mpi_init(&m), mbedtls_mpi_init(&r);
    Bytes out(width);
    // The chain stops at the first failing step. The final write pads with zeros on the left and
    // fails if the result needs more than width bytes.
    if (mbedtls_mpi_read_binary(&b, base.data(), base.size()) != 0 ||
        mbedtls_mpi_read_binary(&e, exponent.data(), exponent.size()) != 0 ||
        mbedtls_mpi_read_binary(&m, modulus.data(), modulus.size()) != 0 ||
        mbedtls_mpi_exp_mod(&r, &b, &e, &m, nullptr) != 0 ||
        mbedtls_mpi_write_binary(&r, out.data(), width) != 0)
        throw std::runtime_error("modexp");
    mbedtls_mpi_free(&b), mbedtls_mpi_free(&e), mbedtls_mpi_free(&m), mbedtls_mpi_free(&r);
    return out;
}

Bytes RandomBytes(size_t n) {
    Bytes out(n);
    // The generator refuses a request above its maximum, so longer output is drawn in pieces. With
    // a maximum of 1024, 2500 bytes take pieces of 1024, 1024 and 452; n = 0 gives an empty
    // result.
    for (size_t done = 0; done < n; done += MBEDTLS_CTR_DRBG_MAX_REQUEST) {
        size_t k = std::min<size_t>(n - done, MBEDTLS_CTR_DRBG_MAX_REQUEST);
        if (Rng(nullptr, out.data() + done, k) != 0) throw std::runtime_error("rng");
    }
    return out;
}

Bytes Sha256(const Bytes& data) {
    Bytes out(32);
    mbedtls_sha256_ret(data.data(), data.size(), out.data(), 0);
    return out;
}

Bytes Hmac(const Bytes& key, const Bytes& data) {
    Bytes out(32);
    mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), key.data(), key.size(),
                    data.data(), data.size(), out.data());
    return out;
}

// With m = label || seed, the first HMAC gives A(1) and the second, over A(1) || m, gives the 32
// bytes returned. No further block is made, so a caller needing more than 32 bytes cannot use
// this.
Bytes Prf(const Bytes& secret, const Bytes& label, const Bytes& seed) {
    Bytes m = Join(label, seed);
    Bytes a1 = Hmac(secret, m);
    return Hmac(secret, Join(a1, m));
}

// The key must hold 32 bytes and the IV 16. No padding is added or removed: input whose length is
// not a multiple of 16 makes the cipher call fail and throws.
static Bytes AesCbc(int mode, const Bytes& key, const Bytes& iv, const Bytes& in) {
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    if (mode == MBEDTLS_AES_ENCRYPT)
        mbedtls_aes_setkey_enc(&ctx, key.data(), 256);
    else
        mbedtls_aes_setkey_dec(&ctx, key.data(), 256);
    // CBC overwrites the IV it is given with the last cipher block, so a copy is used and the
    // caller's IV stays as it was.
    Bytes ivc(iv), out(in.size());
    if (mbedtls_aes_crypt_cbc(&ctx, mode, in.size(), ivc.data(), in.data(), out.data()) != 0)
        throw std::runtime_error("aes");
    mbedtls_aes_free(&ctx);
    return out;
}

Bytes AesCbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plain) {
    return AesCbc(MBEDTLS_AES_ENCRYPT, key, iv, plain);
}

Bytes AesCbcDecrypt(const Bytes& key, const Bytes& iv, const Bytes& cipher) {
    return AesCbc(MBEDTLS_AES_DECRYPT, key, iv, cipher);
}

Bytes SignRsa(const std::string& keyFile, const Bytes& data) {
    Key k(keyFile);
    Bytes digest = Sha256(data);
    Bytes sig(MBEDTLS_PK_SIGNATURE_MAX_SIZE);
    size_t n = 0;
    // MBEDTLS_MD_NONE signs the 32 digest bytes as they are, without the DigestInfo that names the
    // hash; naming SHA-256 here would give a different signature.
    if (mbedtls_pk_sign(&k.pk, MBEDTLS_MD_NONE, digest.data(), digest.size(), sig.data(), &n, Rng,
                        nullptr) != 0)
        throw std::runtime_error("rsa sign");
    sig.resize(n);
    return sig;
}

Bytes SignEcRaw(const std::string& keyFile, const Bytes& data) {
    Key k(keyFile);
    mbedtls_ecp_keypair* ec = mbedtls_pk_ec(k.pk);
    // Bytes per coordinate, rounded up: 256 bits give 32, 521 bits give 66. Writing r and s at
    // this fixed width keeps their leading zeros, so the split is at w in every signature.
    const size_t w = (ec->grp.nbits + 7) / 8;
    Bytes digest = Sha256(data);
    mbedtls_mpi r, s;
    mbedtls_mpi_init(&r), mbedtls_mpi_init(&s);
    Bytes raw(2 * w);
    if (mbedtls_ecdsa_sign(&ec->grp, &r, &s, &ec->d, digest.data(), digest.size(), Rng, nullptr) != 0 ||
        mbedtls_mpi_write_binary(&r, raw.data(), w) != 0 ||
        mbedtls_mpi_write_binary(&s, raw.data() + w, w) != 0)
        throw std::runtime_error("ec sign");
    mbedtls_mpi_free(&r), mbedtls_mpi_free(&s);
    return raw;
}

std::string HexSpaced(const uint8_t* p, size_t n) {
    std::string s;
    // Room for two digits, a space and the terminator; the last byte goes without its space.
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, i + 1 < n ? "%02X " : "%02X", p[i]);
        s += b;
    }
    return s;
}

std::string HexPlain(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

uint32_t RunKeyExchange(CVovSession* s, const ExchangeOptions& o, Expected* exp) {
    const bool ec = o.kind == EcrKind::Ec;
    const std::string certFile =
        !o.certificateFile.empty() ? o.certificateFile : (ec ? "ecr_ec.pem" : "ecr_rsa.pem");
    const std::string keyFile = ec ? "ecr_ec.key" : "ecr_rsa.key";

    // INIT answer.
    s->Reset();
    EXPECT_EQ(0u, s->CreateRandomA());
    if (o.sendCertificate) {
        Bytes cert = StandIn(certFile);
        s->SetCertificate(cert.data(), static_cast<uint32_t>(cert.size()));
    }
    Bytes p = Modp2048();
    static const uint8_t g[] = {0x02};
    exp->ecrRandom = RandomBytes(16);
    s->SetEcrRandom(exp->ecrRandom.data(), 16);
    // The overrides change only what the session is told. The ECR's own arithmetic below keeps
    // using p and g.
    const Bytes primeField = o.primeField.empty() ? p : o.primeField;
    const Bytes generatorField = o.generatorField.empty() ? Bytes(g, g + 1) : o.generatorField;
    s->SetPrime(primeField.data(), static_cast<uint32_t>(primeField.size()));
    s->SetGenerator(generatorField.data(), static_cast<uint32_t>(generatorField.size()));
    uint32_t rc = o.sendCertificate && o.checkChain ? s->VerifyCertificateChain() : 0;
    // On an early return exp holds only the ECR's random; the key fields are not filled.
    if (rc != 0) return rc;
    rc = s->CreateCryptogramB();
    if (rc != 0) return rc;

    // KEYREQ answer: A = g^a mod p, signed.
    Bytes a = RandomBytes(256);
    Bytes A = ModExp(Bytes(g, g + 1), a, p, 256);
    // The replacement comes before signing, so the signature matches the altered value and a
    // refusal must come from the value itself.
    if (o.cryptogramA) A = o.cryptogramA(A, p);
    Bytes sig = ec ? SignEcRaw(keyFile, A) : SignRsa(keyFile, A);
    if (ec) sig.resize(256, 0);   // the ECR pads its raw signature with zero bytes
    if (o.editSignature) o.editSignature(sig);
    s->SetCryptogramA(A.data(), static_cast<uint32_t>(A.size()));
    s->SetSignature(sig.data(), static_cast<uint32_t>(sig.size()));

    // The ECR's view of the keys.
    Bytes B(s->GetCryptogramB(), s->GetCryptogramB() + 256);
    exp->sharedSecret = ModExp(B, a, p, 256);
    Bytes randomA(s->GetRandomA(), s->GetRandomA() + 16);
    Bytes seed = Join(randomA, exp->ecrRandom);
    Bytes masterLabel = StandIn("master_secret_label.bin");
    Bytes expansionLabel = StandIn("key_expansion_label.bin");
    // Each step's output is the next step's secret, so the order is fixed. The encryption key
    // grows from only the first 16 bytes of ivPrf, not all 32.
    exp->master = Prf(exp->sharedSecret, masterLabel, seed);
    exp->khmac = Prf(exp->master, expansionLabel, seed);
    exp->ivPrf = Prf(exp->khmac, expansionLabel, seed);
    exp->keyCheckIv.assign(exp->ivPrf.begin(), exp->ivPrf.begin() + 16);
    exp->kenc = Prf(exp->keyCheckIv, expansionLabel, seed);
    exp->messageIv.resize(16);
    // The message IV is the XOR of both randoms, byte by byte: 0xA5 and 0x0F give 0xAA.
    for (int i = 0; i < 16; ++i) exp->messageIv[i] = randomA[i] ^ exp->ecrRandom[i];

    return s->CompleteKeyExchange(o.zepVersion);
}

// Counts lines, not occurrences: a line holding the text twice adds one.
size_t CountLogLines(const std::string& dir, const std::string& text) {
    size_t n = 0;
    for (const std::string& l : zeptest::LogLines(dir))
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace cryptokit

void CryptoTest::SetUp() {
    // The file must exist before its directory is announced and loaded. The ASSERTs end the set-up
    // at the first failure, so no null interface is followed.
    zeptest::WriteFile(dir.file("ZEP.XML"),
                       zeptest::ConfigXml(true, "\t<INTERFACE ID=\"COM1\"></INTERFACE>\r\n"));
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    ASSERT_EQ(1u, EnsureConfigurationLoaded());
    intf = GetInterfaceByHandle(RegistryGetInterfaceHandle("COM1"));
    ASSERT_NE(nullptr, intf);
    session = intf->session;
    ASSERT_NE(nullptr, session);
}
