// Simulated ECR, protocol half (see SimEcr.h).
#include "SimEcr.h"

#include <cstring>
#include <fstream>
#include <iterator>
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
#include <mbedtls/x509_crt.h>

#include "SimDialogs.h"
#include "SimEcrData.h"
#include "SimFunctions.h"
#include "SimStorage.h"
#include "VovInterface.h"
#include "VovRegistry.h"
#include "VovUtil.h"
#include "ZepLink.h"

namespace simecr {

namespace {

// These bits are set within the message type itself. Request 0xFF8A89 becomes 0xFF8B89 when
// encrypted, 0xFF9A89 when compressed, and its plain answer is 0xFF8E89.
constexpr uint32_t kEncryptedBit = 0x100;
constexpr uint32_t kAnswerBit = 0x400;
constexpr uint32_t kCompressedBit = 0x1000;
// A message of this type is checked and recorded like the others but gets no answer, and it may
// pass 100 bytes without being compressed.
constexpr uint32_t kNoReply = 0xFF8E90;

// These four types go to HandlePairing and never reach the command path. Their answers carry the
// same value with kAnswerBit set, such as 0xFF8E60 for 0xFF8A60.
constexpr uint32_t kInitReq = 0xFF8A60, kKeyReq = 0xFF8A62, kCloseReq = 0xFF8A63, kValidateReq = 0xFF8A8C;

constexpr uint32_t kDF02 = 0xDF02, kDF41 = 0xDF41, kDF51 = 0xDF51, kDF6E = 0xDF6E, kDF6F = 0xDF6F;

// Throws when the file cannot be opened, so a wrong data directory stops the constructor instead
// of yielding keys from empty labels.
Bytes ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("simecr: cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The terminating zero is left out, as TLV text values carry their length instead.
Bytes Text(const char* s) {
    return Bytes(s, s + strlen(s));
}

void Hmac(const uint8_t* key, size_t keyLen, const Bytes& data, uint8_t out[32]) {
    mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), key, keyLen, data.data(), data.size(), out);
}

// First block of P_SHA256(key, label || seed).
void Prf(const uint8_t* key, size_t keyLen, const Bytes& label, const Bytes& seed, uint8_t out[32]) {
    // With m = label || seed, this computes A1 = HMAC(key, m) and then HMAC(key, A1 || m). That is
    // one round of the TLS 1.2 expansion, and its 32 bytes are enough for each key or IV taken
    // from it, so no second round follows.
    Bytes m = label;
    Append(m, seed);
    uint8_t a1[32];
    Hmac(key, keyLen, m, a1);
    Bytes m2(a1, a1 + 32);
    Append(m2, m);
    Hmac(key, keyLen, m2, out);
}

// Adds and strips no padding: a length that is not a multiple of 16 is refused with false, and
// empty input succeeds with empty output. in and out must be different objects, because out is
// filled with zeros before in is read.
bool AesCbc(bool encrypt, const uint8_t key[32], const uint8_t iv[16], const Bytes& in, Bytes* out) {
    if (in.size() % 16) return false;
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    int rc = encrypt ? mbedtls_aes_setkey_enc(&ctx, key, 256) : mbedtls_aes_setkey_dec(&ctx, key, 256);
    // The library overwrites the IV it is given while chaining blocks. The copy keeps the caller's
    // IV unchanged, which matters because messageIv serves one message after another.
    uint8_t ivc[16];
    memcpy(ivc, iv, 16);
    out->assign(in.size(), 0);
    if (rc == 0 && !in.empty())
        rc = mbedtls_aes_crypt_cbc(&ctx, encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT, in.size(), ivc,
                                   in.data(), out->data());
    mbedtls_aes_free(&ctx);
    return rc == 0;
}

std::string AsText(const Bytes& v) {
    return std::string(v.begin(), v.end());
}

// Pairing values that a fault sends in another shape: the honest value in,
// what goes on the wire out.
struct ValueShape {
    // A row takes effect only when both the fault and the tag match, so the other values of the
    // same package still go out unchanged.
    PairingFault fault;
    uint32_t tag;
    Bytes (*shape)(const Bytes& honest);
};

// The shapes are applied to the value alone, and EncodeTlv then writes a length that fits the
// result. With the one-byte generator 02, GeneratorPadded sends 02 and 255 zeros, while
// GeneratorLeadingZero sends 00 02. LongCryptogram stretches 256 bytes to 272. BadSignature is 256
// bytes of 0xFF whatever the key type.
const ValueShape kValueShapes[] = {
    {PairingFault::ZeroRandom, 0xDFC10E, [](const Bytes& v) { return Bytes(v.size(), 0); }},
    {PairingFault::ZeroPrime, 0xDFEF0C, [](const Bytes& v) { return Bytes(v.size(), 0); }},
    {PairingFault::PrimeExtraByte, 0xDFEF0C, [](const Bytes& v) { Bytes b = v; b.push_back(0x5A); return b; }},
    {PairingFault::ZeroGenerator, 0xDFEF0D, [](const Bytes& v) { return Bytes(v.size(), 0); }},
    {PairingFault::GeneratorPadded, 0xDFEF0D, [](const Bytes& v) { Bytes b = v; b.resize(256, 0); return b; }},
    {PairingFault::GeneratorLeadingZero, 0xDFEF0D, [](const Bytes& v) { Bytes b{0}; Append(b, v); return b; }},
    {PairingFault::ZeroCryptogram, 0xDFEF03, [](const Bytes& v) { return Bytes(v.size(), 0); }},
    {PairingFault::LongCryptogram, 0xDFEF03, [](const Bytes& v) { Bytes b = v; b.resize(272, 0xC3); return b; }},
    {PairingFault::ZeroSignature, 0xDFEF0A, [](const Bytes& v) { return Bytes(v.size(), 0); }},
    {PairingFault::BadSignature, 0xDFEF0A, [](const Bytes&) { return Bytes(256, 0xFF); }},
};

// Returns the honest value when no row matches, so callers can pass each value through here
// without first asking whether a fault is set.
Bytes Shaped(PairingFault f, uint32_t tag, const Bytes& honest) {
    for (const ValueShape& s : kValueShapes)
        if (s.fault == f && s.tag == tag) return s.shape(honest);
    return honest;
}

}  // namespace

// ---- Codec ------------------------------------------------------------------

void Append(Bytes& to, const Bytes& more) {
    // The two arguments must be different vectors, since insert may not read from the vector it is
    // growing.
    to.insert(to.end(), more.begin(), more.end());
}

// The lowest byte comes first: 0x0102 at width 4 gives 02 01 00 00. Width must not exceed 8,
// because a shift by 64 or more bits is undefined for a 64-bit value.
Bytes LittleEndianBytes(uint64_t v, size_t width) {
    Bytes b(width);
    for (size_t i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// Reading stops at the width, at the end of the value or after 8 bytes, whichever comes first. A
// short value therefore reads as if zeros followed it, and an empty one gives 0.
uint64_t LittleEndian(const Bytes& v, size_t width) {
    uint64_t r = 0;
    for (size_t i = 0; i < width && i < v.size() && i < 8; ++i) r |= static_cast<uint64_t>(v[i]) << (8 * i);
    return r;
}

// Takes the message apart and encodes it again, so that the outer lengths shrink with the removed
// item; a two-byte code takes 6 bytes with its tag and length. Only 0xDFEF06 inside DF02 is
// dropped, so a code that sits in DF6F stays. An answer that is too short or not a plain TLV list
// comes back unchanged.
Bytes WithoutErrorCode(const Bytes& answer) {
    std::vector<TlvItem> msg, body;
    if (answer.size() < 12 || !DecodeTlvList(answer.data() + 12, answer.size() - 12, &msg) || msg.size() != 1 ||
        !DecodeTlvList(msg[0].value, &body))
        return answer;
    Bytes rebuilt;
    for (const TlvItem& t : body) {
        if (t.tag != kDF02) {
            Append(rebuilt, EncodeTlv(t.tag, t.value));
            continue;
        }
        std::vector<TlvItem> inner;
        DecodeTlvList(t.value, &inner);
        Bytes g;
        for (const TlvItem& i : inner)
            if (i.tag != 0xDFEF06) Append(g, EncodeTlv(i.tag, i.value));
        Append(rebuilt, EncodeTlv(kDF02, g));
    }
    Bytes out(answer.begin(), answer.begin() + 12);
    Append(out, EncodeTlv(msg[0].tag, rebuilt));
    return out;
}

// Lengths below 0x80 take one byte, 200 becomes 81 C8 and 300 becomes 82 01 2C. The value may not
// pass 65535 bytes, as only two length bytes are written. For DecodeTlvList to read a tag back,
// the second byte of a three-byte tag needs its top bit set and that of a two-byte tag needs it
// clear.
Bytes EncodeTlv(uint32_t tag, const void* value, size_t n) {
    Bytes out;
    if (tag > 0xFFFF) out.push_back(static_cast<uint8_t>(tag >> 16));
    out.push_back(static_cast<uint8_t>(tag >> 8));
    out.push_back(static_cast<uint8_t>(tag));
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
    const uint8_t* v = static_cast<const uint8_t*>(value);
    if (n) out.insert(out.end(), v, v + n);
    return out;
}

Bytes EncodeTlv(uint32_t tag, const Bytes& value) {
    return EncodeTlv(tag, value.data(), value.size());
}

// Fills from the last byte, two digits at a time, so the number is right-aligned with zeros in
// front. Digits that do not fit the width are dropped from the left: 1234567 at width 3 gives 23
// 45 67.
Bytes Bcd(uint64_t number, size_t width) {
    Bytes b(width, 0);
    for (size_t i = width; i > 0; --i) {
        uint8_t lo = number % 10;
        number /= 10;
        uint8_t hi = number % 10;
        number /= 10;
        b[i - 1] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return b;
}

Bytes EncodeTlvBcd(uint32_t tag, uint64_t number, size_t width) {
    return EncodeTlv(tag, Bcd(number, width));
}

// Each byte adds two decimal digits, so 12 34 gives 1234. Nibbles above 9 are not refused but
// counted with their value, and an empty value gives 0.
uint64_t BcdValue(const Bytes& v) {
    uint64_t r = 0;
    for (uint8_t b : v) r = r * 100 + (b >> 4) * 10 + (b & 0x0F);
    return r;
}

// An empty input is a valid, empty list. When it returns false, out still holds the items read
// before the bad one, which some callers go on to use after recording a violation. The values are
// copied, so the list does not depend on the input buffer.
bool DecodeTlvList(const uint8_t* p, size_t n, std::vector<TlvItem>* out) {
    out->clear();
    size_t pos = 0;
    while (pos < n) {
        if (n - pos < 2) return false;
        uint32_t tag;
        // The top bit of the second tag byte announces a third one: DF 02 is a whole tag, while DF
        // EF 06 needs all three bytes. This works for the message types as well, since they begin
        // FF 8x or FF 9x.
        if (p[pos + 1] & 0x80) {
            if (n - pos < 3) return false;
            tag = (uint32_t(p[pos]) << 16) | (uint32_t(p[pos + 1]) << 8) | p[pos + 2];
            pos += 3;
        } else {
            tag = (uint32_t(p[pos]) << 8) | p[pos + 1];
            pos += 2;
        }
        if (pos >= n) return false;
        size_t len = p[pos++];
        // Only 0x81 and 0x82 introduce further length bytes here; any other first byte is taken as
        // the length itself.
        if (len == 0x81) {
            if (pos + 1 > n) return false;
            len = p[pos++];
        } else if (len == 0x82) {
            if (pos + 2 > n) return false;
            len = (size_t(p[pos]) << 8) | p[pos + 1];
            pos += 2;
        }
        // pos is at most n at this point, so the subtraction cannot wrap. Comparing pos + len with
        // n would be the less careful form of the same check.
        if (len > n - pos) return false;
        TlvItem t;
        t.tag = tag;
        t.value.assign(p + pos, p + pos + len);
        out->push_back(std::move(t));
        pos += len;
    }
    return true;
}

bool DecodeTlvList(const Bytes& b, std::vector<TlvItem>* out) {
    return DecodeTlvList(b.data(), b.size(), out);
}

// The pointer refers into the list and is good only as long as the list lives and is not changed.
// Of several items with the same tag, the first is returned.
const TlvItem* FindTlv(const std::vector<TlvItem>& list, uint32_t tag) {
    for (const TlvItem& t : list)
        if (t.tag == tag) return &t;
    return nullptr;
}

// Each block starts with a byte that holds its kind in the top three bits and a count of up to 31
// in the low five: 0 for literals, 1 for a repeated byte, 2 for zeros. For example, 41 41 41 00 00
// 07 becomes 23 41 42 01 07.
Bytes SimCompress(const Bytes& in) {
    // Runs of two or more equal bytes become run blocks, the rest literals.
    Bytes out;
    size_t i = 0;
    Bytes literal;
    // Pending literals have to be written before any run block, or the expanded bytes would come
    // out in the wrong order. With nothing pending it writes nothing, so no block of count 0
    // arises.
    auto flushLiteral = [&] {
        if (literal.empty()) return;
        out.push_back(static_cast<uint8_t>(literal.size()));
        Append(out, literal);
        literal.clear();
    };
    while (i < in.size()) {
        // A run stops at 31 because the count has five bits. Forty equal non-zero bytes become two
        // blocks, 3F xx for 31 of them and 29 xx for the other 9.
        size_t run = 1;
        while (i + run < in.size() && in[i + run] == in[i] && run < 31) ++run;
        if (run >= 2) {
            flushLiteral();
            if (in[i] == 0) {
                out.push_back(static_cast<uint8_t>(0x40 | run));
            } else {
                out.push_back(static_cast<uint8_t>(0x20 | run));
                out.push_back(in[i]);
            }
            i += run;
        } else {
            literal.push_back(in[i++]);
            // A literal block of 32 would set bit 5 of its header and be read as a run, so the
            // block is closed at 31.
            if (literal.size() == 31) flushLiteral();
        }
    }
    flushLiteral();
    return out;
}

// Undoes SimCompress and returns false on a block that runs past the input or on kinds 3 to 7. On
// false, out may hold the part expanded so far.
bool SimDecompress(const Bytes& in, Bytes* out) {
    out->clear();
    size_t i = 0;
    while (i < in.size()) {
        uint8_t h = in[i++];
        uint8_t kind = h >> 5, count = h & 0x1F;
        if (kind == 0) {
            if (in.size() - i < count) return false;
            out->insert(out->end(), in.begin() + i, in.begin() + i + count);
            i += count;
        } else if (kind == 1) {
            if (i >= in.size()) return false;
            out->insert(out->end(), count, in[i++]);
        } else if (kind == 2) {
            out->insert(out->end(), count, 0);
        } else {
            return false;
        }
    }
    return true;
}

// ---- Crypto state --------------------------------------------------------------

struct SimEcr::Crypto {
    // Seeding gives the generator a pointer to this context, so the entropy source must outlive
    // drbg, and a Crypto object must stay where it was built. The destructor frees the two in that
    // order of dependence.
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    mbedtls_pk_context key;
    Bytes masterLabel, expansionLabel, keyCheckPlain;
    Bytes prime;
    // Both random values are kept from INIT to KEYREQ, where randomA followed by ecrRandom forms
    // the seed of the key derivations and their XOR becomes the message IV.
    uint8_t randomA[16] = {};
    uint8_t ecrRandom[16] = {};
    // The ECR's secret Diffie-Hellman exponent, drawn afresh for every KEYREQ.
    uint8_t exponent[256] = {};
    uint8_t cryptogramA[256] = {};
    // Encrypts command messages and the key-check value, and opens the fingerprint that VALIDATE
    // brings. It is the last link of the derivation in KEYREQ.
    uint8_t kEnc[32] = {};
    uint8_t kHmac[32] = {};
    // Every command message and answer starts its CBC chain from this value, while the key check
    // and the fingerprint use keyCheckIv.
    uint8_t messageIv[16] = {};
    uint8_t keyCheckIv[16] = {};

    Crypto() {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        mbedtls_pk_init(&key);
        static const char kPers[] = "simecr";
        if (mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy,
                                  reinterpret_cast<const unsigned char*>(kPers), sizeof kPers - 1) != 0)
            throw std::runtime_error("simecr: no random source");
        // The library's 2048-bit MODP prime is 256 bytes long, which matches the fixed output size
        // of ModExp and the cryptogram length that KEYREQ expects.
        static const uint8_t kP[] = MBEDTLS_DHM_RFC3526_MODP_2048_P_BIN;
        prime.assign(kP, kP + sizeof kP);
    }
    ~Crypto() {
        mbedtls_pk_free(&key);
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
    void Random(uint8_t* out, size_t n) {
        if (mbedtls_ctr_drbg_random(&drbg, out, n) != 0) throw std::runtime_error("simecr: random");
    }
    // Has the shape of the library's random callback. The first argument must be the Crypto
    // object, which is why Sign passes this along with it.
    static int Rng(void* self, unsigned char* out, size_t n) {
        return mbedtls_ctr_drbg_random(&static_cast<Crypto*>(self)->drbg, out, n);
    }
    // base^exp mod prime, 256 bytes big-endian.
    Bytes ModExp(const uint8_t* base, size_t baseLen, const uint8_t* exp, size_t expLen) {
        mbedtls_mpi b, e, p, r;
        mbedtls_mpi_init(&b); mbedtls_mpi_init(&e); mbedtls_mpi_init(&p); mbedtls_mpi_init(&r);
        Bytes out(256, 0);
        // Each step runs only if the one before succeeded, and the error is thrown after the
        // numbers are freed, so a failure leaks nothing.
        int rc = mbedtls_mpi_read_binary(&b, base, baseLen);
        if (!rc) rc = mbedtls_mpi_read_binary(&e, exp, expLen);
        if (!rc) rc = mbedtls_mpi_read_binary(&p, prime.data(), prime.size());
        if (!rc) rc = mbedtls_mpi_exp_mod(&r, &b, &e, &p, nullptr);
        // Writes at full width with leading zeros. A shared secret that happens to begin with a
        // zero byte thus enters Prf as 256 bytes, and both sides must treat it so to arrive at the
        // same keys.
        if (!rc) rc = mbedtls_mpi_write_binary(&r, out.data(), out.size());
        mbedtls_mpi_free(&b); mbedtls_mpi_free(&e); mbedtls_mpi_free(&p); mbedtls_mpi_free(&r);
        if (rc) throw std::runtime_error("simecr: modexp");
        return out;
    }
    // Signature over SHA-256(data): RSA PKCS#1 v1.5 of the bare digest, or
    // ECDSA as raw r || s.
    Bytes Sign(const uint8_t* data, size_t n) {
        uint8_t hash[32];
        mbedtls_sha256_ret(data, n, hash, 0);
        // The library may report a parsed elliptic-curve key under either type, so both lead to
        // the raw r || s form.
        if (mbedtls_pk_get_type(&key) == MBEDTLS_PK_ECKEY || mbedtls_pk_get_type(&key) == MBEDTLS_PK_ECDSA) {
            mbedtls_ecp_keypair* ec = mbedtls_pk_ec(key);
            // The field size is rounded up to whole bytes: a 256-bit curve gives 32 and a 521-bit
            // curve gives 66, so the signature is 64 or 132 bytes.
            size_t half = (ec->grp.pbits + 7) / 8;
            // r and s at the curve's full width: the library takes the
            // signature at exactly twice that length, zeros at the end too.
            mbedtls_mpi r, s;
            mbedtls_mpi_init(&r); mbedtls_mpi_init(&s);
            Bytes sig(2 * half, 0);
            int rc = mbedtls_ecdsa_sign(&ec->grp, &r, &s, &ec->d, hash, sizeof hash, Rng, this);
            if (!rc) rc = mbedtls_mpi_write_binary(&r, sig.data(), half);
            if (!rc) rc = mbedtls_mpi_write_binary(&s, sig.data() + half, half);
            mbedtls_mpi_free(&r); mbedtls_mpi_free(&s);
            if (rc) throw std::runtime_error("simecr: ecdsa");
            return sig;
        }
        // The buffer has room for the largest RSA signature the library can make and is cut to the
        // real length afterwards.
        Bytes sig(MBEDTLS_MPI_MAX_SIZE, 0);
        size_t len = 0;
        // MBEDTLS_MD_NONE makes the library pad the hash without an algorithm identifier, so
        // verification has to use the same setting to succeed.
        if (mbedtls_pk_sign(&key, MBEDTLS_MD_NONE, hash, sizeof hash, sig.data(), &len, Rng, this) != 0)
            throw std::runtime_error("simecr: rsa sign");
        sig.resize(len);
        return sig;
    }
    // What CLOSE must present: 32 bytes of cipher text under kEnc and keyCheckIv. For version 2,
    // 32 bytes of 0x20 stand in front, and the resize keeps exactly their two blocks; for other
    // versions the kept blocks come from the data file. The file's length has to be a multiple of
    // 16, or AesCbc refuses the text.
    Bytes KeyCheckExpected(uint16_t zepVersion) {
        Bytes plain;
        if (zepVersion == 2) plain.assign(32, 0x20);
        Append(plain, keyCheckPlain);
        Bytes out;
        AesCbc(true, kEnc, keyCheckIv, plain, &out);
        out.resize(32);
        return out;
    }
};

// The array has 13 places for 12 characters and the terminator. Only the 12 characters are sent,
// both as the prefix of each answer and as the serial number in pairing.
const char SimEcr::kSerial[13] = "SIM000012345";

// Drops three path parts, the file name and two directories: tests/simecr/SimEcr.cpp ends as "."
// and gives ./data/standin. If this source file moves to another depth, the loop count has to
// follow.
std::string SimEcr::DefaultDataDir() {
    std::string here = __FILE__;   // .../tests/simecr/SimEcr.cpp
    for (int i = 0; i < 3; ++i) {
        size_t slash = here.find_last_of('/');
        here = slash == std::string::npos ? "." : here.substr(0, slash);
    }
    return here + "/data/standin";
}

// Throws if a label, the key file or the certificate cannot be read, so an object that exists has
// all its pairing material. The labels must equal those of the peer, as they enter every derived
// key.
SimEcr::SimEcr(EcrKey key, const std::string& dataDir)
    : c_(new Crypto), dataDir_(dataDir.empty() ? DefaultDataDir() : dataDir), key_(key) {
    c_->masterLabel = ReadFileBytes(dataDir_ + "/master_secret_label.bin");
    c_->expansionLabel = ReadFileBytes(dataDir_ + "/key_expansion_label.bin");
    c_->keyCheckPlain = ReadFileBytes(dataDir_ + "/key_check_plaintext.bin");
    std::string keyFile = dataDir_ + (key == EcrKey::Rsa ? "/ecr_rsa.key" : "/ecr_ec.key");
    if (mbedtls_pk_parse_keyfile(&c_->key, keyFile.c_str(), nullptr) != 0)
        throw std::runtime_error("simecr: cannot parse " + keyFile);
    SetCertificateFile(key == EcrKey::Rsa ? "ecr_rsa.der" : "ecr_ec.pem");
}

SimEcr::~SimEcr() = default;

// ---- Switches and observations ---------------------------------------------------

void SimEcr::SetZepVersion(uint16_t v) { std::lock_guard<std::mutex> l(mu_); zepVersion_ = v; }
void SimEcr::SetCapabilityWord(uint32_t w) { std::lock_guard<std::mutex> l(mu_); capabilityWord_ = w; }

// Changes only the certificate that INIT sends, while the signing key stays the one loaded by the
// constructor. A certificate for another key therefore makes the signature in KEYREQ fail to
// verify.
void SimEcr::SetCertificateFile(const std::string& file) {
    // Sent as DER, whatever the file holds.
    std::string path = dataDir_ + "/" + file;
    mbedtls_x509_crt crt;
    mbedtls_x509_crt_init(&crt);
    if (mbedtls_x509_crt_parse_file(&crt, path.c_str()) != 0) {
        mbedtls_x509_crt_free(&crt);
        throw std::runtime_error("simecr: cannot parse " + path);
    }
    // The parsed certificate owns these bytes, so they are copied before it is freed. From a file
    // with several certificates, only the first is taken.
    Bytes raw(crt.raw.p, crt.raw.p + crt.raw.len);
    mbedtls_x509_crt_free(&crt);
    std::lock_guard<std::mutex> l(mu_);
    certificate_ = raw;
}

// The bytes are not parsed, so a test can also send something that is no certificate at all.
void SimEcr::SetCertificateBytes(const Bytes& raw) { std::lock_guard<std::mutex> l(mu_); certificate_ = raw; }

// Each package keeps its own fault until it is set again, but the error code is shared: a later
// call for another package replaces the code for both.
void SimEcr::SetPairingFault(Package p, PairingFault f, uint16_t code) {
    std::lock_guard<std::mutex> l(mu_);
    pairingFault_[static_cast<int>(p)] = f;
    pairingErrorCode_ = code;
}

// The fault applies to every command from now on, not only to the next one, and does not touch the
// pairing packages.
void SimEcr::SetCommandFault(CommandFault f, uint16_t code) {
    std::lock_guard<std::mutex> l(mu_);
    commandFault_ = f;
    commandErrorCode_ = code;
}

void SimEcr::SetAnswerForm(AnswerForm f) { std::lock_guard<std::mutex> l(mu_); answerForm_ = f; }
void SimEcr::SetCompressAnswers(bool always) { std::lock_guard<std::mutex> l(mu_); compressAlways_ = always; }
void SimEcr::SetKeyCheckFailCode(uint16_t code) { std::lock_guard<std::mutex> l(mu_); keyCheckFailCode_ = code; }
// This and the other Attach methods store only the pointer, so the attached object has to outlive
// the requests that may reach it.
void SimEcr::AttachData(SimEcrData* data) { std::lock_guard<std::mutex> l(mu_); data_ = data; }
void SimEcr::AttachDialogs(SimDialogs* dialogs) { std::lock_guard<std::mutex> l(mu_); dialogs_ = dialogs; }
void SimEcr::AttachFunctions(SimFunctions* f) { std::lock_guard<std::mutex> l(mu_); functions_ = f; }
void SimEcr::AttachStorage(SimStorage* storage) { std::lock_guard<std::mutex> l(mu_); storage_ = storage; }

bool SimEcr::Paired() const { std::lock_guard<std::mutex> l(mu_); return paired_; }
std::vector<SimRequest> SimEcr::Requests() const { std::lock_guard<std::mutex> l(mu_); return requests_; }
size_t SimEcr::RequestCount() const { std::lock_guard<std::mutex> l(mu_); return requests_.size(); }

// Gives an empty request when none was recorded. Messages that could not be decrypted, expanded or
// decoded are not recorded either; they show up only in Violations.
SimRequest SimEcr::LastRequest() const {
    std::lock_guard<std::mutex> l(mu_);
    return requests_.empty() ? SimRequest() : requests_.back();
}

std::vector<std::string> SimEcr::Violations() const { std::lock_guard<std::mutex> l(mu_); return violations_; }
bool SimEcr::KeyCheckOk() const { std::lock_guard<std::mutex> l(mu_); return keyCheckOk_; }
Bytes SimEcr::Fingerprint() const { std::lock_guard<std::mutex> l(mu_); return fingerprint_; }
std::string SimEcr::DeviceBrand() const { std::lock_guard<std::mutex> l(mu_); return deviceBrand_; }
std::string SimEcr::DeviceModel() const { std::lock_guard<std::mutex> l(mu_); return deviceModel_; }
std::string SimEcr::DeviceSerial() const { std::lock_guard<std::mutex> l(mu_); return deviceSerial_; }
Bytes SimEcr::LastPrefix() const { std::lock_guard<std::mutex> l(mu_); return lastPrefix_; }

// The caller must hold mu_. It only notes the text, and whether handling goes on is up to the
// caller, so one request can leave several entries.
void SimEcr::Violation(const std::string& text) {
    violations_.push_back(text);
}

// The padding stands in front, and each of its bytes holds its count, which runs from 1 to 32. A
// body of 40 bytes gets 24 bytes of 0x18 and becomes 64; one of 64 bytes gets a full 32 more, so
// the first byte can always be read as the count.
Bytes SimEcr::EncryptBody(const Bytes& plain) const {
    size_t n = 32 - plain.size() % 32;
    Bytes padded(n, static_cast<uint8_t>(n));
    Append(padded, plain);
    Bytes out;
    AesCbc(true, c_->kEnc, c_->messageIv, padded, &out);
    return out;
}

// ---- Handling -------------------------------------------------------------------

Bytes SimEcr::HandleOrEmpty(const Bytes& request) {
    Bytes answer;
    if (!Handle(request.data(), request.size(), &answer)) answer.clear();
    return answer;
}

bool SimEcr::Handle(const uint8_t* request, size_t n, Bytes* answer) {
    // The lock is held for the whole exchange, so requests are handled one at a time and the
    // getters never see one half done.
    std::lock_guard<std::mutex> l(mu_);
    answer->clear();
    return HandleLocked(request, n, answer);
}

Bytes SimEcr::AnswerMessage(uint32_t type, const Bytes& body) const {
    Bytes m(kSerial, kSerial + 12);
    Append(m, EncodeTlv(type, body));
    return m;
}

bool SimEcr::PackageFault(Package p, PairingFault f) const {
    return pairingFault_[static_cast<int>(p)] == f;
}

// Needs counter and hasCounter filled in beforehand. After 5, the numbers 5, 6 and 0 pass, while 7
// is noted as a violation.
void SimEcr::CheckCounter(const SimRequest& r) {
    if (!r.hasCounter) {
        Violation("request without process-order number");
        return;
    }
    // 0 is where every new process (every new interface record) begins, so
    // it may follow any number; otherwise the same number again (a repeat)
    // or the next one.
    if (lastCounter_ >= 0 && r.counter != 0) {
        int64_t next = lastCounter_ + 1;
        // The six-digit number wraps to 1, not 0: after 999999 the next is 1.
        if (next == 1000000) next = 1;
        if (r.counter != next && r.counter != lastCounter_)
            Violation("process-order number " + std::to_string(r.counter) + " after " +
                      std::to_string(lastCounter_));
    }
    // Taken over even after a violation, so a single jump in the numbering is reported once and
    // not again for each following request.
    lastCounter_ = r.counter;
}

// The second and third values are constants, so equal requests get equal answers in every run.
// Leaving out the counter drops only that item, and extra lands in the same group behind the
// header.
Bytes SimEcr::HeaderGroup(uint32_t counter, bool withCounter, const Bytes& extra) const {
    Bytes g;
    if (withCounter) Append(g, EncodeTlvBcd(0xDF8208, counter, 3));
    Append(g, EncodeTlv(0xDF8209, Bcd(261227, 3)));
    Append(g, EncodeTlv(0xDF820A, Bcd(120000, 3)));
    Append(g, extra);
    return EncodeTlv(kDF02, g);
}

// Must be called with mu_ held, and returns false when nothing is to be sent. Violations alone do
// not stop it: it gives up only when the message cannot be read, when no reply is due, or when a
// fault or handler suppresses one.
bool SimEcr::HandleLocked(const uint8_t* request, size_t n, Bytes* answer) {
    if (n < 12) {
        Violation("request shorter than its prefix");
        return false;
    }
    // Stored before the message is decoded, so LastPrefix also reports the prefix of a message
    // that is rejected further down.
    lastPrefix_.assign(request, request + 12);
    Bytes prefix(request, request + 12);
    std::vector<TlvItem> msg;
    if (!DecodeTlvList(request + 12, n - 12, &msg) || msg.size() != 1) {
        Violation("request is not one message TLV");
        return false;
    }
    const uint32_t wireType = msg[0].tag;
    // The compression bit is taken off first, so a pairing package sent compressed is still
    // recognised and can be reported as such.
    const uint32_t type = wireType & ~kCompressedBit;
    if (type == kInitReq || type == kKeyReq || type == kCloseReq || type == kValidateReq) {
        if (wireType != type) Violation("pairing package sent compressed");
        std::vector<TlvItem> top;
        if (!DecodeTlvList(msg[0].value, &top)) {
            Violation("pairing body is not a TLV list");
            return false;
        }
        if (!HandlePairing(type, top, answer)) return false;
        return !answer->empty();
    }

    SimRequest r;
    r.prefix = prefix;
    r.wireType = wireType;
    r.type = type;
    r.encrypted = (type & kEncryptedBit) != 0;
    r.compressed = (wireType & kCompressedBit) != 0;
    Bytes body = msg[0].value;
    if (r.encrypted) {
        if (!keysReady_) Violation("encrypted request before the keys were agreed");
        Bytes plain;
        // The first decrypted byte is the padding count and must lie between 1 and 32 and within
        // the text. A wrong key mostly shows up here, and the request is then dropped before it is
        // recorded.
        if (!AesCbc(false, c_->kEnc, c_->messageIv, body, &plain) || plain.empty() || plain[0] == 0 ||
            plain[0] > 32 || plain[0] > plain.size()) {
            Violation("encrypted request does not decrypt");
            return false;
        }
        body.assign(plain.begin() + plain[0], plain.end());
    }
    // Expanding comes after decrypting because compression is the inner layer; answers are built
    // the other way round, compressed first and then encrypted.
    if (r.compressed) {
        Bytes plain;
        if (!SimDecompress(body, &plain)) {
            Violation("compressed request does not expand");
            return false;
        }
        // Bit 0 of the capability word allows compression, but only once pairing is complete. From
        // then on the size decides: 100 bytes must go uncompressed and 101 compressed. A breach is
        // noted and the request is still handled.
        if (!(capabilityWord_ & 1) || !paired_) Violation("request compressed without the capability");
        if (plain.size() <= 100) Violation("request of 100 bytes or less compressed");
        body = plain;
    } else if (paired_ && (capabilityWord_ & 1) && body.size() > 100 && type != kNoReply) {
        Violation("request above 100 bytes not compressed");
    }
    r.body = body;
    if (!DecodeTlvList(body, &r.top)) {
        Violation("request body is not a TLV list");
        return false;
    }
    // This has to run before CheckCounter, because it fills in the counter, and before the request
    // is stored, because it also sets the banking group and the HMAC results.
    CheckCommandGroups(r);
    CheckCounter(r);
    requests_.push_back(r);

    if (type == kNoReply) return false;

    // The first handler that serves the request gets it, so the order matters where two could, and
    // OnCommand takes the rest. All of them run while mu_ is held, so they must not call this
    // object's locking getters or setters.
    SimAnswer a;
    if (storage_ && SimStorage::Serves(r))
        storage_->OnRequest(r, &a);
    else if (dialogs_ && SimDialogs::Serves(r))
        dialogs_->OnRequest(r, &a);
    else if (functions_ && functions_->Serves(r))
        functions_->OnRequest(r, &a);
    else if (data_ && SimEcrData::Serves(type))
        data_->OnRequest(r, &a);
    else
        OnCommand(r, &a);
    // Checked after the handler has run, so whatever the handler changed stays changed although
    // the peer sees no answer, as with a reply lost on the line.
    if (a.noAnswer || commandFault_ == CommandFault::NoAnswer) return false;

    uint16_t code = a.errorCode;
    // The fault's code replaces the one the handler chose. A handler that asks for no error code
    // at all still wins, and then neither is sent.
    if (commandFault_ == CommandFault::ErrorCode) code = commandErrorCode_;
    uint32_t counter = r.counter;
    if (commandFault_ == CommandFault::WrongCounter) counter = (counter + 1) % 1000000;
    Bytes extra = a.noErrorCode ? Bytes() : EncodeTlvBcd(0xDFEF06, code, 2);
    Append(extra, EncodeTlvBcd(0xDFEF13, zepVersion_, 2));
    Bytes plainBody = HeaderGroup(counter, commandFault_ != CommandFault::NoCounter, extra);
    // The counter, error code and version sit in DF02. This switch puts the handler's data in
    // front of that group, so a reader that expects DF02 first can be tested.
    if (a.beforeHeader)
        plainBody.insert(plainBody.begin(), a.tlvs.begin(), a.tlvs.end());
    else
        Append(plainBody, a.tlvs);

    // Mirror encrypts exactly when the request was encrypted, Encrypted does so regardless, and
    // any other form sends plain text.
    bool encrypt = answerForm_ == AnswerForm::Encrypted || (answerForm_ == AnswerForm::Mirror && r.encrypted);
    // Both flags are worked out anew: an encrypted 0xFF8B89 is answered with 0xFF8F89, or with
    // 0xFF8E89 if the answer goes out plain.
    uint32_t answerType = (type & ~kEncryptedBit) | kAnswerBit | (encrypt ? kEncryptedBit : 0);
    // A type set by the handler is used as it stands, answer bit included. Only the encryption bit
    // is corrected, so that it agrees with how the body is sent.
    if (a.answerType) answerType = (a.answerType & ~kEncryptedBit) | (encrypt ? kEncryptedBit : 0);
    Bytes wire = plainBody;
    if (commandFault_ == CommandFault::InvalidCompressed) {
        // The first block, 03, is a sound literal of three bytes. The next header, 0x61, has kind
        // 3, which SimDecompress rejects, so the fault appears in the middle of expanding.
        wire = {0x03, 0xDF, 0x02, 0x00, 0x61, 0x00};
        answerType |= kCompressedBit;
    } else if (compressAlways_ || ((capabilityWord_ & 1) && plainBody.size() > 100)) {
        wire = SimCompress(plainBody);
        answerType |= kCompressedBit;
    }
    if (encrypt) {
        if (commandFault_ == CommandFault::BadPadding) {
            // The length is still a multiple of 32, so decryption itself succeeds and only the
            // padding count of 0 gives the answer away. It has no effect on plain answers.
            Bytes bad = wire;
            bad.insert(bad.begin(), 32 - bad.size() % 32, 0);   // padding bytes of value 0
            Bytes out;
            AesCbc(true, c_->kEnc, c_->messageIv, bad, &out);
            wire = out;
        } else {
            wire = EncryptBody(wire);
            // The byte is removed before the message is wrapped, so the TLV length is right and
            // only the cipher text is no longer a whole number of blocks.
            if (commandFault_ == CommandFault::WrongCipherLength) wire.pop_back();
        }
    }
    *answer = AnswerMessage(answerType, wire);
    // Here the byte is cut off after wrapping, so the TLV announces one byte more than arrives.
    if (commandFault_ == CommandFault::ShortBody) answer->resize(answer->size() - 1);
    return true;
}

// The default answer sends the request's DF6E group back unchanged, and nothing beyond the header
// when there was none. Overrides are called with mu_ held.
void SimEcr::OnCommand(const SimRequest& request, SimAnswer* answer) {
    if (!request.banking.empty()) Append(answer->tlvs, EncodeTlv(kDF6E, request.banking));
}

void SimEcr::CheckCommandGroups(SimRequest& r) {
    // Order: DFEFBD*, DFEF13, DF02, [DF6E], [DF6F], [DF41].
    static const uint32_t kOrder[] = {0xDFEF13, kDF02, kDF6E, kDF6F, kDF41};
    size_t i = 0;
    while (i < r.top.size() && r.top[i].tag == 0xDFEFBD) ++i;
    // Each tag is searched for from the place after the last match, so optional groups may be
    // missing, but none may repeat or come late. If DF6E precedes DF02, next is already 3, DF02 is
    // reported as out of place, and "no DF02" follows as well.
    size_t next = 0;
    bool haveVersion = false, haveDf02 = false;
    for (; i < r.top.size(); ++i) {
        uint32_t tag = r.top[i].tag;
        size_t k = next;
        while (k < 5 && kOrder[k] != tag) ++k;
        if (k == 5) {
            Violation("top-level tag out of place: " + std::to_string(tag));
            continue;
        }
        next = k + 1;
        if (tag == 0xDFEF13) {
            haveVersion = true;
            // Before pairing completes, the peer cannot know the ECR's version, so a difference
            // counts only afterwards.
            if (BcdValue(r.top[i].value) != zepVersion_ && paired_)
                Violation("ZEP version sent differs from the ECR's");
        }
        std::vector<TlvItem> inner;
        if (tag != 0xDFEF13 && !DecodeTlvList(r.top[i].value, &inner)) {
            Violation("group is not a TLV list");
            continue;
        }
        if (tag == kDF02) {
            haveDf02 = true;
            static const uint32_t kHead[] = {0xDF8208, 0xDF8209, 0xDF820A};
            for (size_t h = 0; h < 3; ++h)
                if (inner.size() <= h || inner[h].tag != kHead[h]) Violation("DF02 does not begin with the header");
            for (size_t h = 3; h < inner.size(); ++h)
                if (inner[h].tag != 0xDFEF0B && inner[h].tag != 0xDFEF13) Violation("foreign tag in DF02");
            if (!inner.empty() && inner[0].tag == 0xDF8208) {
                r.counter = static_cast<uint32_t>(BcdValue(inner[0].value));
                // A number of any other width is still read, but CheckCounter then treats the
                // request as having none.
                r.hasCounter = inner[0].value.size() == 3;
            }
            if (r.top[i].value.size() >= 100) Violation("DF02 at its limit");
        } else if (tag == kDF6E) {
            // The raw bytes are kept, not the decoded list, because the HMAC covers the group
            // exactly as it was sent.
            r.banking = r.top[i].value;
            for (const TlvItem& t : inner)
                if (t.tag == 0xDF8208 || t.tag == 0xDF8209 || t.tag == 0xDF820A || t.tag == 0xDFEF13 ||
                    t.tag == 0xDFEFBD || t.tag == 0xDFEF04 || t.tag == 0xDFEF0E || t.tag == 0xDFEFA2 ||
                    (t.tag >= 0xDFC107 && t.tag <= 0xDFC10D))
                    Violation("tag of another group in DF6E");
        } else if (tag == kDF6F) {
            // An accepted DF6F can only follow DF6E, so r.banking is already filled when the HMAC
            // is computed over it with the key from KEYREQ.
            for (size_t h = 0; h < inner.size(); ++h) {
                uint32_t t = inner[h].tag;
                if (t == 0xDFEF0F) {
                    r.hmacPresent = true;
                    if (h + 1 != inner.size()) Violation("HMAC not last in DF6F");
                    uint8_t mac[32];
                    Hmac(c_->kHmac, 32, r.banking, mac);
                    r.hmacOk = inner[h].value == Bytes(mac, mac + 32);
                    if (!r.hmacOk) Violation("HMAC over DF6E does not verify");
                } else if (t != 0xDFEF04 && t != 0xDFEF0E && t != 0xDFEFA2) {
                    Violation("foreign tag in DF6F");
                }
            }
        } else if (tag == kDF41) {
            for (const TlvItem& t : inner)
                if (t.tag < 0xDFC107 || t.tag > 0xDFC10D) Violation("foreign tag in DF41");
        }
    }
    if (!haveVersion) Violation("no top-level DFEF13");
    if (!haveDf02) Violation("no DF02");
    // These two checks need the whole request and so wait for the end: a banking group and its
    // HMAC must come together or not at all.
    if (!r.banking.empty() && !r.hmacPresent) Violation("DF6E without HMAC");
    if (r.banking.empty() && r.hmacPresent) Violation("HMAC without DF6E");
}

void SimEcr::CheckPairingGroups(Package p, const std::vector<TlvItem>& top) {
    // DF02 {header}, DF41 {external data}, DF6F {pairing values}, in this order.
    static const std::vector<uint32_t> kDf41[4] = {
        {0xDFC107, 0xDFC108, 0xDFC109, 0xDFC10D},
        {0xDFC107, 0xDFC108, 0xDFC109, 0xDFC10A, 0xDFC10B, 0xDFC10C},
        {0xDFC107, 0xDFC108, 0xDFC109, 0xDFC10A, 0xDFC10B, 0xDFC10C},
        {0xDFC10C}};
    // The rows are chosen by the number of the package, so Package has to count Init, KeyReq,
    // Close, Validate from 0, here and in the table above. The comparison is exact in order and
    // number, which is why the first row lists 0xDFEF15 twice.
    static const std::vector<uint32_t> kDf6f[4] = {
        {0xDFEF0B, 0xDFEF15, 0xDFEF15},
        {0xDFEF03, 0xDFEF09},
        {0xDFEF0B, 0xDFEF0E, 0xDFEF09},
        {0xDFEFBD, 0xDFEF0B, 0xDFEFA2}};
    int i = static_cast<int>(p);
    std::vector<uint32_t> tags;
    for (const TlvItem& t : top) tags.push_back(t.tag);
    if (tags != std::vector<uint32_t>{kDF02, kDF41, kDF6F}) {
        Violation("pairing groups not DF02, DF41, DF6F");
        // The checks below index the three groups directly, so they may run only once the group
        // list is known to match.
        return;
    }
    auto innerTags = [&](const TlvItem& g) {
        std::vector<TlvItem> inner;
        std::vector<uint32_t> out;
        if (!DecodeTlvList(g.value, &inner)) Violation("pairing group is not a TLV list");
        for (const TlvItem& t : inner) out.push_back(t.tag);
        return out;
    };
    if (innerTags(top[0]) != std::vector<uint32_t>{0xDF8208, 0xDF8209, 0xDF820A})
        Violation("pairing DF02 is not the header");
    if (innerTags(top[1]) != kDf41[i]) Violation("pairing DF41 holds other tags");
    if (innerTags(top[2]) != kDf6f[i]) Violation("pairing DF6F holds other tags");
}

// Applies the faults that concern the message as a whole. ShortAnswer leaves the 12-byte prefix
// and one byte, and TruncatedTlv cuts three bytes that the outer length still promises.
Bytes SimEcr::PairingAnswer(Package p, uint32_t answerType, Bytes body) {
    PairingFault f = pairingFault_[static_cast<int>(p)];
    if (f == PairingFault::WrongType) answerType = 0xFF8E64;
    Bytes m = AnswerMessage(answerType, body);
    if (f == PairingFault::ShortAnswer) m.resize(13);
    if (f == PairingFault::TruncatedTlv) m.resize(m.size() - 3);
    return m;
}

bool SimEcr::HandlePairing(uint32_t type, const std::vector<TlvItem>& top, Bytes* answer) {
    Package p = type == kInitReq ? Package::Init
              : type == kKeyReq ? Package::KeyReq : type == kCloseReq ? Package::Close : Package::Validate;
    CheckPairingGroups(p, top);
    const TlvItem* df02 = FindTlv(top, kDF02);
    const TlvItem* df41 = FindTlv(top, kDF41);
    const TlvItem* df6f = FindTlv(top, kDF6F);
    // CheckPairingGroups only notes violations, so a group may be missing here. Its list then
    // stays empty, and the FindTlv calls below return null.
    std::vector<TlvItem> g02, g41, g6f;
    if (df02) DecodeTlvList(df02->value, &g02);
    if (df41) DecodeTlvList(df41->value, &g41);
    if (df6f) DecodeTlvList(df6f->value, &g6f);

    SimRequest r;
    r.prefix = lastPrefix_;
    r.wireType = r.type = type;
    if (const TlvItem* c = FindTlv(g02, 0xDF8208)) {
        r.counter = static_cast<uint32_t>(BcdValue(c->value));
        r.hasCounter = c->value.size() == 3;
    }
    // The recorded body is rebuilt in the order DF02, DF41, DF6F, while r.top keeps the groups as
    // they arrived.
    if (df02) Append(r.body, EncodeTlv(kDF02, df02->value));
    if (df41) Append(r.body, EncodeTlv(kDF41, df41->value));
    if (df6f) Append(r.body, EncodeTlv(kDF6F, df6f->value));
    r.top = top;
    CheckCounter(r);
    requests_.push_back(r);

    PairingFault f = pairingFault_[static_cast<int>(p)];
    // The request is already counted and recorded here, but keys and pairing state stay untouched.
    // A repeat with the same number is therefore accepted.
    if (f == PairingFault::NoAnswer) return false;
    const uint16_t code = pairingErrorCode_;
    // Success goes out as the two characters "00" in the first three packages and as two zero BCD
    // bytes in VALIDATE; ErrorChars forces the characters everywhere. A set error code is always
    // sent as BCD.
    auto errorTlv = [&](bool rawChars) -> Bytes {
        if (f == PairingFault::NoErrorCode) return {};
        if (f == PairingFault::ErrorChars) return EncodeTlv(0xDFEF06, "00", 2);
        if (f == PairingFault::ErrorCode) return EncodeTlvBcd(0xDFEF06, code, 2);
        return rawChars ? EncodeTlv(0xDFEF06, "00", 2) : EncodeTlvBcd(0xDFEF06, 0, 2);
    };
    // Sent in 0xDFEF14 by INIT and CLOSE. Normally it equals the 16092010 in 0xDFEF0B, and with
    // OldDriver it is lower.
    const char* newDriver = f == PairingFault::OldDriver ? "16092008" : "16092010";

    Bytes body;
    switch (p) {
    case Package::Init: {
        // A new INIT drops everything the last pairing produced, so no stale key or check result
        // can carry an interrupted pairing to success. The counter is kept, as the numbering runs
        // on across pairings.
        paired_ = false;
        keysReady_ = false;
        memset(c_->kEnc, 0, 32);
        memset(c_->kHmac, 0, 32);
        keyCheckOk_ = false;
        fingerprint_.clear();
        if (const TlvItem* a = FindTlv(g41, 0xDFC10D)) {
            if (a->value.size() != 16) Violation("random A is not 16 bytes");
            // At most 16 bytes are copied over a cleared field, so a short value is filled with
            // zeros and a long one cannot write past the end.
            memset(c_->randomA, 0, 16);
            memcpy(c_->randomA, a->value.data(), a->value.size() < 16 ? a->value.size() : 16);
        } else {
            Violation("INIT without random A");
        }
        if (const TlvItem* t = FindTlv(g41, 0xDFC107)) deviceBrand_ = AsText(t->value);
        if (const TlvItem* t = FindTlv(g41, 0xDFC108)) deviceModel_ = AsText(t->value);
        if (const TlvItem* t = FindTlv(g41, 0xDFC109)) deviceSerial_ = AsText(t->value);
        c_->Random(c_->ecrRandom, 16);
        // The fault changes only the copy on the wire. The keys are still derived from the honest
        // random value, so a peer that carried on with the altered one would reach different keys.
        Bytes ecrRandom = Shaped(f, 0xDFC10E, Bytes(c_->ecrRandom, c_->ecrRandom + 16));

        Bytes d02 = errorTlv(true);
        Append(d02, EncodeTlv(0xDFEF0B, Text("16092010")));
        Bytes d41 = EncodeTlv(0xDFC10E, ecrRandom);
        Append(d41, EncodeTlv(0xDFC10A, Text("SIMBRAND")));
        Append(d41, EncodeTlv(0xDFC10B, Text("SIMMODEL-1")));
        Append(d41, EncodeTlv(0xDFC10C, kSerial, 12));
        Bytes d6f;
        if (f != PairingFault::NoCertificate) Append(d6f, EncodeTlv(0xDFEF01, certificate_));
        if (f != PairingFault::NoPrime) Append(d6f, EncodeTlv(0xDFEF0C, Shaped(f, 0xDFEF0C, c_->prime)));
        Append(d6f, EncodeTlv(0xDFEF0D, Shaped(f, 0xDFEF0D, Bytes{2})));
        Append(d6f, EncodeTlv(0xDFEF09, Bytes{0x07}));
        Append(d6f, EncodeTlv(0xDFEF0F, Bytes(16, 0xA5)));
        Append(d6f, EncodeTlvBcd(0xDFEF13, zepVersion_, 2));
        Append(d6f, EncodeTlv(0xDFEF14, Text(newDriver)));
        body = HeaderGroup(r.counter, true, d02);
        Append(body, EncodeTlv(kDF41, d41));
        Append(body, EncodeTlv(kDF6F, d6f));
        *answer = PairingAnswer(p, 0xFF8E60, body);
        return true;
    }
    case Package::KeyReq: {
        const TlvItem* b = FindTlv(g6f, 0xDFEF03);
        if (!b || b->value.size() != 256) {
            Violation("KEYREQ without a 256-byte cryptogram B");
        }
        c_->Random(c_->exponent, 256);
        static const uint8_t kGenerator = 2;
        Bytes cryptA = c_->ModExp(&kGenerator, 1, c_->exponent, 256);
        // Keys are derived from any cryptogram that is not empty, even when its length was
        // reported above. Without one, keysReady_ stays as it was, and after a fresh INIT the key
        // check in CLOSE then fails.
        if (b && !b->value.empty()) {
            Bytes secret = c_->ModExp(b->value.data(), b->value.size(), c_->exponent, 256);
            Bytes seed(c_->randomA, c_->randomA + 16);
            seed.insert(seed.end(), c_->ecrRandom, c_->ecrRandom + 16);
            // The message IV needs no secret, only both random values: 5A and 0F give 55 at the
            // same position.
            for (int k = 0; k < 16; ++k) c_->messageIv[k] = c_->randomA[k] ^ c_->ecrRandom[k];
            uint8_t master[32], ivPrf[32];
            // Each step takes the result of the one before as its key: the shared secret gives
            // master, master gives kHmac, kHmac gives the key-check IV, and those 16 bytes give
            // kEnc. Changing the order or a key length changes everything after it.
            Prf(secret.data(), secret.size(), c_->masterLabel, seed, master);
            Prf(master, 32, c_->expansionLabel, seed, c_->kHmac);
            Prf(c_->kHmac, 32, c_->expansionLabel, seed, ivPrf);
            memcpy(c_->keyCheckIv, ivPrf, 16);
            Prf(c_->keyCheckIv, 16, c_->expansionLabel, seed, c_->kEnc);
            keysReady_ = true;
        }
        cryptA = Shaped(f, 0xDFEF03, cryptA);
        // The signature covers the cryptogram as sent, so an altered cryptogram still verifies and
        // the peer has to catch it by its value or length. Signature faults are applied last.
        Bytes sig = Shaped(f, 0xDFEF0A, c_->Sign(cryptA.data(), cryptA.size()));
        Bytes d6f = EncodeTlv(0xDFEF03, cryptA);
        Append(d6f, EncodeTlv(0xDFEF0A, sig));
        Append(d6f, EncodeTlv(0xDFC10A, Text("SIMBRAND")));
        Append(d6f, EncodeTlv(0xDFC10B, Text("SIMMODEL-1")));
        Append(d6f, EncodeTlv(0xDFC10C, kSerial, 12));
        Append(d6f, errorTlv(true));
        body = HeaderGroup(r.counter, true, {});
        Append(body, EncodeTlv(kDF6F, d6f));
        *answer = PairingAnswer(p, 0xFF8E62, body);
        return true;
    }
    case Package::Close: {
        const TlvItem* kc = FindTlv(g6f, 0xDFEF0E);
        // The peer proves it holds the same keys by sending the same 32 bytes. keysReady_ is asked
        // first, so a CLOSE without a key exchange fails whatever it contains.
        keyCheckOk_ = kc && keysReady_ && kc->value == c_->KeyCheckExpected(zepVersion_);
        Bytes d02;
        // The fail code is sent only when no fault is set for CLOSE. With a fault, errorTlv alone
        // decides what is reported, though keyCheckOk_ still keeps VALIDATE from pairing.
        if (!keyCheckOk_ && f == PairingFault::None) d02 = EncodeTlvBcd(0xDFEF06, keyCheckFailCode_, 2);
        else d02 = errorTlv(true);
        Bytes d6e = EncodeTlv(0xDFEF0B, Text("16092010"));
        Append(d6e, EncodeTlv(0xDFEF14, Text(newDriver)));
        body = HeaderGroup(r.counter, true, d02);
        Append(body, EncodeTlv(kDF6E, d6e));
        *answer = PairingAnswer(p, 0xFF8E63, body);
        return true;
    }
    case Package::Validate: {
        const TlvItem* flag = FindTlv(g6f, 0xDFEFBD);
        if (!flag || flag->value != Bytes{1, 0, 0, 0}) Violation("VALIDATE without data flag 01 00 00 00");
        const TlvItem* fp = FindTlv(g6f, 0xDFEFA2);
        fingerprint_.clear();
        // The fingerprint is exactly two cipher blocks without padding, and it uses keyCheckIv,
        // not the IV of the command messages.
        if (fp && fp->value.size() == 32 && keysReady_) AesCbc(false, c_->kEnc, c_->keyCheckIv, fp->value, &fingerprint_);
        else Violation("VALIDATE without a 32-byte fingerprint");
        Bytes d51 = EncodeTlv(0xDFEFC5, Bcd(20260101, 4));
        Append(d51, EncodeTlv(0xDFEFC6, Bcd(20261231, 4)));
        Append(d51, EncodeTlv(0xDFEFC7, Bcd(20270630, 4)));
        Bytes d6f = errorTlv(false);
        // The word goes out with its lowest byte first, so 1 is sent as 01 00 00 00. Its bit 0 is
        // the one HandleLocked consults for compression.
        uint8_t w[4] = {static_cast<uint8_t>(capabilityWord_), static_cast<uint8_t>(capabilityWord_ >> 8),
                        static_cast<uint8_t>(capabilityWord_ >> 16), static_cast<uint8_t>(capabilityWord_ >> 24)};
        Append(d6f, EncodeTlv(0xDFEFBD, w, 4));
        body = HeaderGroup(r.counter, true, {});
        Append(body, EncodeTlv(kDF51, d51));
        Append(body, EncodeTlv(kDF6F, d6f));
        *answer = PairingAnswer(p, 0xFF8E8C, body);
        // An answer without its error code, or of another type, still
        // reports success from the ECR's side.
        paired_ = keyCheckOk_ && (f == PairingFault::None || f == PairingFault::NoErrorCode ||
                                  f == PairingFault::WrongType);
        return true;
    }
    }
    return false;
}

// ---- SimEcrLink -------------------------------------------------------------------

ST_PAIRING_REQUEST SimEcrLink::DefaultRequest() {
    ST_PAIRING_REQUEST r;
    // The memcpy calls below copy no terminators, so the cleared structure supplies whatever
    // follows each text.
    memset(&r, 0, sizeof r);
    memcpy(r.szProcOrderNumber, "000001", 6);
    memcpy(r.szProcDate, "261227", 6);
    memcpy(r.szProcTime, "120000", 6);
    memcpy(r.szExternalDeviceBrand, "POSBRAND", 8);
    memcpy(r.szExternalDeviceModel, "POSMODEL", 8);
    memcpy(r.szExternalDeviceSerialNumber, "POS-0001", 8);
    return r;
}

// Reports failure through status_ and does not throw, so a test must check the status before it
// uses the handle. The ECR is held by reference and has to outlive the link.
SimEcrLink::SimEcrLink(SimEcr& ecr, Line line, const std::string& id, uint32_t commTimeOut)
    : ecr_(ecr), line_(line) {
    ST_INTERFACE_XML_DATA s;
    DefaultInterfaceSettings(&s);
    s.CommTimeOut = commTimeOut;
    s.AckTimeOut = 2000;
    if (line == Line::Tcp) {
        auto* t = new SimTcpTransport();
        transport_.reset(t);
        // The handler captures this, so the link must stay at its address while the transport
        // runs.
        t->SetHandler([this](const Bytes& request) { return ecr_.HandleOrEmpty(request); });
        // The transport has to be running before the interface is created, because its port, or
        // the serial path in the other branch, is read only after the start.
        if (!t->Start()) { status_ = 0xF024; return; }
        s.IsTcpConnection = 1;
        CopyStringBounded(s.IP, "127.0.0.1", sizeof s.IP);
        s.Port = t->Port();
    } else {
        auto* t = new SimSerialTransport();
        transport_.reset(t);
        t->SetHandler([this](const Bytes& request) { return ecr_.HandleOrEmpty(request); });
        if (!t->Start()) { status_ = 0xF024; return; }
        s.IsTcpConnection = 0;
        CopyStringBounded(s.PortName, t->SlavePath().c_str(), sizeof s.PortName);
    }
    status_ = FP3_CreateInterface(&handle_, id.c_str(), 1, &s);
    if (status_ == 0) iface_ = GetInterfaceByHandle(handle_);
    // An interface that was created but cannot be looked up by its handle counts as a failure too,
    // so status 0 means that both handle_ and iface_ are usable.
    if (status_ == 0 && !iface_) status_ = 0xF034;
}

SimEcrLink::~SimEcrLink() {
    // Stopped before the members go away, since the handler reaches the ECR through this object.
    if (transport_) transport_->Stop();
}

uint32_t SimEcrLink::Pair(ST_PAIRING_RESPONSE* response) {
    ST_PAIRING_REQUEST request = DefaultRequest();
    ST_PAIRING_RESPONSE local;
    memset(&local, 0, sizeof local);
    // The response is optional for callers that want only the return code; the local one then
    // takes the data and is discarded.
    return FP3_VOD_StartPairingInit(handle_, &request, response ? response : &local);
}

}  // namespace simecr
