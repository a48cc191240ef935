// The library's only door to the crypto dependency (PolarSSL 1.3 interface of
// mbed TLS). Plain byte strings in and out; no dependency type leaks through.
// Functions return 0 on success or the dependency's own (negative) code, so
// that callers can log it and map it to a result code of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vovssl {

// Public key types as the certificate parser reports them.
constexpr int kKeyTypeRsa = 1;
constexpr int kKeyTypeEc = 2;

// x509_crt_verify: the code of a verification that failed with flags, and
// the flags the library reports.
constexpr int kVerifyFailedWithFlags = -0x2700;
constexpr uint32_t kBadCertExpired = 0x01;
constexpr uint32_t kBadCertRevoked = 0x02;
constexpr uint32_t kBadCertCnMismatch = 0x04;
constexpr uint32_t kBadCertNotTrusted = 0x08;
constexpr uint32_t kBadCrlNotTrusted = 0x10;
constexpr uint32_t kBadCrlExpired = 0x20;

// Overwrites memory in a way the compiler cannot drop (the dependency's
// zeroize).
void SecureZero(void* p, size_t n);

// SHA-256 of data, and of a followed by b (no joined copy needed).
void Sha256(const uint8_t* data, size_t length, uint8_t out[32]);
void Sha256Pair(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength,
                uint8_t out[32]);

// HMAC-SHA-256 over a followed by b (b may be null with length 0).
int HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* a, size_t aLength,
               const uint8_t* b, size_t bLength, uint8_t out[32]);

// HMAC-SHA-256 under one key for many messages: the key's inner and outer
// padded blocks are hashed once into a state (as secret as the key: wipe it
// with SecureZero), and each message then costs only its own blocks.
constexpr size_t kHmacStateSize = 256;
int HmacSha256State(const uint8_t* key, size_t keyLength, uint8_t state[kHmacStateSize]);
int HmacSha256WithState(const uint8_t state[kHmacStateSize], const uint8_t* data, size_t length,
                        uint8_t out[32]);

// AES-256-CBC over whole 16-byte blocks; in and out may be the same buffer.
// iv is not changed (the cipher works on a copy).
int Aes256CbcEncrypt(const uint8_t key[32], const uint8_t iv[16], const uint8_t* in,
                     size_t length, uint8_t* out);
int Aes256CbcDecrypt(const uint8_t key[32], const uint8_t iv[16], const uint8_t* in,
                     size_t length, uint8_t* out);

// out (outLength bytes, big-endian, left-padded) = base^exponent mod modulus.
int ModExp(const uint8_t* base, size_t baseLength, const uint8_t* exponent,
           size_t exponentLength, const uint8_t* modulus, size_t modulusLength, uint8_t* out,
           size_t outLength);
// True when 2 <= value <= modulus - 2 (big-endian byte strings).
bool InOpenGroupRange(const uint8_t* value, size_t valueLength, const uint8_t* modulus,
                      size_t modulusLength);

// Random bytes from a CTR_DRBG seeded from the default entropy sources.
// On failure *seedFailed tells whether seeding (true) or drawing failed.
int RandomBytes(uint8_t* out, size_t length, bool* seedFailed);

// What the parser found in a certificate.
struct CertificateInfo {
    int keyType;              // kKeyTypeRsa, kKeyTypeEc or another parser value
    uint32_t ecCoordinateBytes;  // EC keys: byte length of the curve's order, else 0
};

// Parses one certificate, DER or PEM (PEM text need not carry its
// terminating zero).
int ParseCertificate(const uint8_t* cert, size_t length, CertificateInfo* info);

// What a chain relies on that the dependency's default profile refuses
// (SHA-256 and RSA 2048 upward only) while the 1.3 line accepted it.
struct ChainWeakness {
    bool sha1Signature = false;   // a SHA-1 signature of the chain was checked
    uint32_t smallRsaBits = 0;    // smallest RSA key under 2048 bits, 0 if none
};

// Parses cert and trusted (either may be DER or PEM) and verifies cert with
// trusted as the only trusted CA: no CRL, no expected name. The algorithms
// are those the 1.3 line accepted: SHA-1 and SHA-2 signatures, RSA keys
// from 1024 bits, every curve. Returns a parse error, kVerifyFailedWithFlags
// with *flags set, or 0. When 0 is returned, what the chain relied on beyond
// the default profile is added to *weak (not null), so that one record can
// gather the steps of a whole check.
int VerifyCertificate(const uint8_t* cert, size_t certLength, const uint8_t* trusted,
                      size_t trustedLength, uint32_t* flags, ChainWeakness* weak);

// Verifies a signature over a bare 32-byte digest with the key of a
// certificate (RSA: PKCS#1 v1.5 without DigestInfo; EC: DER ECDSA signature
// taken at its exact length).
int VerifyDigestSignature(const uint8_t* cert, size_t certLength, const uint8_t digest[32],
                          const uint8_t* signature, size_t signatureLength);

// Base64 (standard alphabet, '=' padding) as the dependency does it: out
// receives the length written or decoded; 0 or the dependency's code.
// Callers check the form of a text themselves: decoding skips line breaks.
int Base64Encode(uint8_t* dst, size_t dstSize, size_t* out, const uint8_t* src, size_t n);
int Base64Decode(uint8_t* dst, size_t dstSize, size_t* out, const uint8_t* src, size_t n);

}  // namespace vovssl
