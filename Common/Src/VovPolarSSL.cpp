// Every call into the crypto dependency, through its PolarSSL 1.3 names.
#include "VovPolarSSL.h"

#include <cstring>
#include <new>

#include <mbedtls/compat-1.3.h>
#include <mbedtls/aes.h>
#include <mbedtls/base64.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>
#include <mbedtls/pk.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/sha256.h>
#include <mbedtls/x509_crt.h>

// Wraps mbed TLS behind functions that take plain byte strings: hashing, HMAC, AES-CBC, big-number
// arithmetic, random bytes, certificates and Base64. The asserts stop the build if the constants
// the header repeats as literals drift from the library's own. Certificate functions go through
// ParseInto, which settles DER against PEM before the library parses. HMAC runs in two stages, a
// state made from the key and then a finish over the message, and the one-shot form chains both.
// Library contexts live within a single call, so nothing is shared between calls.
static_assert(vovssl::kKeyTypeRsa == POLARSSL_PK_RSA, "key type");
static_assert(vovssl::kKeyTypeEc == POLARSSL_PK_ECKEY, "key type");
static_assert(vovssl::kVerifyFailedWithFlags == POLARSSL_ERR_X509_CERT_VERIFY_FAILED, "code");
static_assert(vovssl::kBadCertExpired == BADCERT_EXPIRED, "flag");
static_assert(vovssl::kBadCertRevoked == BADCERT_REVOKED, "flag");
static_assert(vovssl::kBadCertCnMismatch == BADCERT_CN_MISMATCH, "flag");
static_assert(vovssl::kBadCertNotTrusted == BADCERT_NOT_TRUSTED, "flag");
static_assert(vovssl::kBadCrlNotTrusted == BADCRL_NOT_TRUSTED, "flag");
static_assert(vovssl::kBadCrlExpired == BADCRL_EXPIRED, "flag");

namespace vovssl {

namespace {

// Personalisation of the random generator.
const char kDrbgPersonal[] = "ZepLink session";

// Largest certificate accepted from anywhere (the session field holds 2048).
constexpr size_t kMaxCertificate = 16384;

// Scoped dependency objects: freed (and so wiped) on every path.
struct Crt {
    // Head of a linked list: parsing a PEM bundle appends the further certificates through next,
    // and the destructor releases them all. Pass it by pointer, since a copied struct would free
    // the same memory twice.
    x509_crt c;
    Crt() { x509_crt_init(&c); }
    ~Crt() { x509_crt_free(&c); }
};
struct Mpi {
    mpi v;
    Mpi() { mpi_init(&v); }
    ~Mpi() { mpi_free(&v); }
};
struct Aes {
    aes_context a;
    Aes() { aes_init(&a); }
    ~Aes() { aes_free(&a); }
};

// Searches the whole buffer because PEM may carry text ahead of its marker. Writing the bound as i
// + k <= n avoids unsigned underflow: with n = 10 and k = 11 the loop does not run.
bool LooksLikePem(const uint8_t* p, size_t n) {
    static const char kBegin[] = "-----BEGIN ";
    const size_t k = sizeof kBegin - 1;
    for (size_t i = 0; i + k <= n; ++i)
        if (memcmp(p + i, kBegin, k) == 0) return true;
    return false;
}

// The parser recognises PEM only with its terminating zero counted: add it
// when the text lacks it.
int ParseInto(x509_crt* chain, const uint8_t* cert, size_t length) {
    if (!cert || length == 0 || length > kMaxCertificate)
        return MBEDTLS_ERR_X509_INVALID_FORMAT;
    // Only PEM without a final zero needs the copy below. DER carries its own length and goes
    // straight to the parser, as does any input already ending in zero.
    if (cert[length - 1] == 0 || !LooksLikePem(cert, length))
        return x509_crt_parse(chain, cert, length);
    uint8_t* text = new (std::nothrow) uint8_t[length + 1];
    if (!text) return MBEDTLS_ERR_X509_ALLOC_FAILED;
    memcpy(text, cert, length);
    text[length] = 0;
    // A positive result is the number of PEM certificates that could not be parsed. Callers test
    // for nonzero, so a partly readable bundle is refused. The parser keeps its own copy of the
    // data, which is why text can be freed right after.
    int r = x509_crt_parse(chain, text, length + 1);
    delete[] text;
    return r;
}

// What the 1.3 line verified: certificates issued for ECRs years ago are
// SHA-1-signed or carry 1024-bit keys, and must still pair.
const mbedtls_x509_crt_profile kProfileOf13 = {
    MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA1) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA224) |
        MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA256) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA384) |
        MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA512),
    0xFFFFFFF,   // every key algorithm
    0xFFFFFFF,   // every curve the build knows
    1024,
};

// The default profile's RSA floor: a smaller key is reported as weak.
constexpr uint32_t kStrongRsaBits = 2048;

struct WeaknessWatch {
    const x509_crt* anchors;   // the trusted list: their own signatures are not checked
    ChainWeakness found;
};

// Sees every certificate of the chain the verifier built, anchor last;
// it only looks and leaves the flags as they are.
int WatchChain(void* context, x509_crt* crt, int, uint32_t*) {
    auto* watch = static_cast<WeaknessWatch*>(context);
    bool anchor = false;
    // Compares addresses, not contents: the verifier hands over the trusted list's own nodes for
    // an anchor, so the list must be the one given to the verify call.
    for (const x509_crt* a = watch->anchors; a && !anchor; a = a->next) anchor = a == crt;
    if (!anchor && crt->sig_md == MBEDTLS_MD_SHA1) watch->found.sha1Signature = true;
    if (pk_can_do(&crt->pk, POLARSSL_PK_RSA)) {
        // The size is in bits. An anchor's key is counted too, unlike its signature, because the
        // chain rests on that key.
        const uint32_t bits = static_cast<uint32_t>(pk_get_size(&crt->pk));
        uint32_t& small = watch->found.smallRsaBits;
        // Zero means none found yet, so it must not win the minimum. Keys of 2048, 1536 and 1024
        // bits leave 0, then 1536, then 1024.
        if (bits < kStrongRsaBits && (small == 0 || bits < small)) small = bits;
    }
    // A nonzero return would abort the verification.
    return 0;
}

int Aes256Cbc(int mode, const uint8_t key[32], const uint8_t iv[16], const uint8_t* in,
              size_t length, uint8_t* out) {
    Aes ctx;
    // CBC decryption needs the inverse key schedule, so the key setup has to match the mode. The
    // 256 is the key length in bits.
    int r = mode == AES_ENCRYPT ? aes_setkey_enc(&ctx.a, key, 256) : aes_setkey_dec(&ctx.a, key, 256);
    if (r != 0) return r;
    uint8_t ivCopy[16];
    memcpy(ivCopy, iv, 16);
    // The library advances the IV it is given to the last ciphertext block, hence the copy. A
    // length that is not a multiple of 16 comes back as an error code.
    r = aes_crypt_cbc(&ctx.a, mode, length, ivCopy, in, out);
    SecureZero(ivCopy, sizeof ivCopy);
    return r;
}

}  // namespace

void SecureZero(void* p, size_t n) {
    mbedtls_platform_zeroize(p, n);
}

void Sha256(const uint8_t* data, size_t length, uint8_t out[32]) {
    // The last argument 0 selects SHA-256 rather than SHA-224.
    sha256(data, length, out, 0);
}

// No separator goes between the parts: "ab" with "c" hashes the same as "a" with "bc". Callers
// that need the boundary to count must encode it themselves.
void Sha256Pair(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength,
                uint8_t out[32]) {
    sha256_context ctx;
    sha256_init(&ctx);
    sha256_starts(&ctx, 0);
    if (aLength) sha256_update(&ctx, a, aLength);
    if (bLength) sha256_update(&ctx, b, bLength);
    sha256_finish(&ctx, out);
    sha256_free(&ctx);
}

namespace {
constexpr size_t kShaBlock = 64;
// The state holds the two hashes that have taken in their padded key block.
static_assert(2 * sizeof(sha256_context) <= kHmacStateSize, "HMAC state room");

// A hash continued from a kept one (the context holds no pointers).
void ContinueFrom(const uint8_t* kept, sha256_context* ctx) { memcpy(ctx, kept, sizeof *ctx); }

// The inner hash continued over the message's two parts, the outer over its
// result.
int FinishHmac(const uint8_t* state, const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength,
               uint8_t out[32]) {
    sha256_context ctx;
    uint8_t inner[32];
    // Overwrites the whole context, so no init call is needed. The kept state is only read and can
    // serve any number of messages.
    ContinueFrom(state, &ctx);
    int r = aLength ? mbedtls_sha256_update_ret(&ctx, a, aLength) : 0;
    if (r == 0 && bLength) r = mbedtls_sha256_update_ret(&ctx, b, bLength);
    if (r == 0) r = mbedtls_sha256_finish_ret(&ctx, inner);
    if (r == 0) {
        // The outer half lies directly behind the inner one, at the offset HmacSha256State wrote
        // it to.
        ContinueFrom(state + sizeof ctx, &ctx);
        r = mbedtls_sha256_update_ret(&ctx, inner, sizeof inner);
    }
    if (r == 0) r = mbedtls_sha256_finish_ret(&ctx, out);
    sha256_free(&ctx);
    SecureZero(inner, sizeof inner);
    // A failed call leaves zeros rather than a partial result in out.
    if (r != 0) SecureZero(out, 32);
    return r;
}
}  // namespace

int HmacSha256State(const uint8_t* key, size_t keyLength, uint8_t state[kHmacStateSize]) {
    uint8_t k[kShaBlock] = {};
    int r = 0;
    // A 65-byte key is replaced by its 32-byte digest, while a 64-byte key is used as it is.
    // Shorter keys keep the zero fill of k, and an empty key is all zeros.
    if (keyLength > kShaBlock)
        r = mbedtls_sha256_ret(key, keyLength, k, 0);
    else if (keyLength)
        memcpy(k, key, keyLength);
    uint8_t pad[kShaBlock];
    const uint8_t fill[2] = {0x36, 0x5C};   // inner, outer
    for (int half = 0; half < 2 && r == 0; ++half) {
        for (size_t i = 0; i < kShaBlock; ++i) pad[i] = static_cast<uint8_t>(k[i] ^ fill[half]);
        sha256_context ctx;
        sha256_init(&ctx);
        r = mbedtls_sha256_starts_ret(&ctx, 0);
        if (r == 0) r = mbedtls_sha256_update_ret(&ctx, pad, kShaBlock);
        // Stores the raw context bytes, inner half first, so a state fits only the library build
        // that made it. The copy also happens after a failure; the wipe at the end then clears it.
        memcpy(state + half * sizeof ctx, &ctx, sizeof ctx);
        sha256_free(&ctx);
    }
    SecureZero(k, sizeof k);
    SecureZero(pad, sizeof pad);
    if (r != 0) SecureZero(state, kHmacStateSize);
    return r;
}

int HmacSha256WithState(const uint8_t state[kHmacStateSize], const uint8_t* data, size_t length,
                        uint8_t out[32]) {
    return FinishHmac(state, data, length, nullptr, 0, out);
}

int HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* a, size_t aLength,
               const uint8_t* b, size_t bLength, uint8_t out[32]) {
    uint8_t state[kHmacStateSize];
    int r = HmacSha256State(key, keyLength, state);
    if (r == 0) r = FinishHmac(state, a, aLength, b, bLength, out);
    SecureZero(state, sizeof state);
    return r;
}

int Aes256CbcEncrypt(const uint8_t key[32], const uint8_t iv[16], const uint8_t* in,
                     size_t length, uint8_t* out) {
    return Aes256Cbc(AES_ENCRYPT, key, iv, in, length, out);
}

int Aes256CbcDecrypt(const uint8_t key[32], const uint8_t iv[16], const uint8_t* in,
                     size_t length, uint8_t* out) {
    return Aes256Cbc(AES_DECRYPT, key, iv, in, length, out);
}

int ModExp(const uint8_t* base, size_t baseLength, const uint8_t* exponent,
           size_t exponentLength, const uint8_t* modulus, size_t modulusLength, uint8_t* out,
           size_t outLength) {
    // rr is the library's scratch value for the modulus; being local, it is computed afresh on
    // each call.
    Mpi b, e, m, result, rr;
    int r = mpi_read_binary(&b.v, base, baseLength);
    if (r == 0) r = mpi_read_binary(&e.v, exponent, exponentLength);
    if (r == 0) r = mpi_read_binary(&m.v, modulus, modulusLength);
    if (r == 0) r = mpi_exp_mod(&result.v, &b.v, &e.v, &m.v, &rr.v);
    // Pads with leading zeros and fails if the result does not fit. For 4^13 mod 497 = 445, an
    // outLength of 4 gives 00 00 01 BD, and an outLength of 1 gives an error.
    if (r == 0) r = mpi_write_binary(&result.v, out, outLength);
    return r;
}

bool InOpenGroupRange(const uint8_t* value, size_t valueLength, const uint8_t* modulus,
                      size_t modulusLength) {
    Mpi v, upper;
    if (mpi_read_binary(&v.v, value, valueLength) != 0) return false;
    if (mpi_read_binary(&upper.v, modulus, modulusLength) != 0) return false;
    // With modulus 23 the upper bound is 21, so 2 to 21 pass while 0, 1 and 22 are refused. Those
    // three have only trivial powers. A library failure also counts as out of range.
    if (mpi_sub_int(&upper.v, &upper.v, 2) != 0) return false;
    return mpi_cmp_int(&v.v, 2) >= 0 && mpi_cmp_mpi(&v.v, &upper.v) <= 0;
}

int RandomBytes(uint8_t* out, size_t length, bool* seedFailed) {
    entropy_context entropy;
    ctr_drbg_context drbg;
    entropy_init(&entropy);
    ctr_drbg_init(&drbg);
    // Seeds a new generator on each call, even for length 0, so threads share no generator state
    // at the price of gathering entropy each time. The size leaves out the string's terminating
    // zero.
    int r = mbedtls_ctr_drbg_seed(&drbg, entropy_func, &entropy,
                                  reinterpret_cast<const unsigned char*>(kDrbgPersonal),
                                  sizeof kDrbgPersonal - 1);
    *seedFailed = r != 0;
    // One request draws at most MBEDTLS_CTR_DRBG_MAX_REQUEST bytes.
    for (size_t done = 0; r == 0 && done < length;) {
        size_t n = length - done;
        // With a limit of 1024, a request for 2500 bytes is drawn as 1024, 1024 and 452. If a
        // later draw fails, out is already partly filled, so callers must discard it on a nonzero
        // result.
        if (n > MBEDTLS_CTR_DRBG_MAX_REQUEST) n = MBEDTLS_CTR_DRBG_MAX_REQUEST;
        r = ctr_drbg_random(&drbg, out + done, n);
        done += n;
    }
    // The generator holds a pointer to the entropy context, so it is released first.
    ctr_drbg_free(&drbg);
    entropy_free(&entropy);
    return r;
}

int ParseCertificate(const uint8_t* cert, size_t length, CertificateInfo* info) {
    Crt chain;
    int r = ParseInto(&chain.c, cert, length);
    // On a parse error info is left untouched.
    if (r != 0) return r;
    info->keyType = static_cast<int>(pk_get_type(&chain.c.pk));
    info->ecCoordinateBytes = 0;
    if (pk_can_do(&chain.c.pk, POLARSSL_PK_ECKEY)) {
        const ecp_keypair* ec = pk_ec(chain.c.pk);
        // Rounds up to whole bytes: 256 bits give 32, and 521 bits give 66. Plain division would
        // give 65 for the latter.
        info->ecCoordinateBytes = static_cast<uint32_t>((ec->grp.nbits + 7) / 8);
    }
    return 0;
}

int VerifyCertificate(const uint8_t* cert, size_t certLength, const uint8_t* trusted,
                      size_t trustedLength, uint32_t* flags, ChainWeakness* weak) {
    Crt subject, ca;
    *flags = 0;
    int r = ParseInto(&subject.c, cert, certLength);
    if (r != 0) return r;
    r = ParseInto(&ca.c, trusted, trustedLength);
    if (r != 0) return r;
    // Starts from what earlier calls gathered, so the minimum runs across them. If *weak holds
    // 1536 and this chain has a 1024-bit key, it becomes 1024, but only once verification
    // succeeds; a failed chain leaves *weak as it was.
    WeaknessWatch watch{&ca.c, *weak};
    r = mbedtls_x509_crt_verify_with_profile(&subject.c, &ca.c, nullptr, &kProfileOf13, nullptr,
                                             flags, WatchChain, &watch);
    if (r == 0) *weak = watch.found;
    return r;
}

int VerifyDigestSignature(const uint8_t* cert, size_t certLength, const uint8_t digest[32],
                          const uint8_t* signature, size_t signatureLength) {
    Crt chain;
    int r = ParseInto(&chain.c, cert, certLength);
    if (r != 0) return r;
    if (!signature || signatureLength == 0) return MBEDTLS_ERR_PK_BAD_INPUT_DATA;
    // MD_NONE tells the library that the 32 bytes are to be compared without a named hash. Only
    // the first certificate's key is used, and neither its validity dates nor its issuer are
    // checked here.
    return pk_verify(&chain.c.pk, POLARSSL_MD_NONE, digest, 32, signature, signatureLength);
}

int Base64Encode(uint8_t* dst, size_t dstSize, size_t* out, const uint8_t* src, size_t n) {
    *out = 0;
    // The library also writes a terminating zero that out does not count: 3 bytes need a dstSize
    // of 5 and report 4. When dst is too small, out receives the size required.
    return base64_encode(dst, dstSize, out, src, n);
}

int Base64Decode(uint8_t* dst, size_t dstSize, size_t* out, const uint8_t* src, size_t n) {
    *out = 0;
    // With too small a dst, the error comes with the needed size in out, so a nonzero out alone
    // does not mean that bytes were decoded.
    return base64_decode(dst, dstSize, out, src, n);
}

}  // namespace vovssl
