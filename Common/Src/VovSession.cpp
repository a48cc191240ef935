// Session cryptography of one interface: randoms and key agreement of the
// pairing, the ECR certificate chain and signature checks, the session keys
// and key check block, and the encryption, decryption and HMAC of messages.
//
// Nothing secret reaches the log: keys, randoms, the exponent, the shared
// secret and the fingerprint are never traced, not even as PRIVSCRT lines.
#include "VovSession.h"

#include <cstring>

#include "VovFingerprint.h"
#include "VovPolarSSL.h"
#include "VovTrace.h"

// Takes one interface from the values the ECR sends to working message keys. The setters store
// those values in zero-filled fields of fixed width. CreateRandomA, VerifyCertificateChain and
// CreateCryptogramB come next, and CompleteKeyExchange builds on all three: it checks the ECR's
// signature, computes the shared secret and derives the keys from it. EncryptFingerprint,
// EncryptMessage, DecryptMessage and ComputeHmac then use those keys and expect the exchange to be
// complete. ForgetKeys wipes the secrets, and Reset also drops what the ECR sent, so that the next
// pairing starts from empty fields.
static const char kSourceFile[] = "Common/Src/VovSession";

namespace {

constexpr uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Zeroes a field, then copies at most its width; returns the count copied.
template <size_t N>
uint32_t CopyIntoField(uint8_t (&field)[N], const uint8_t* bytes, uint32_t length) {
    // Cleared over its whole width first: a 200-byte value set after a 256-byte one must not keep
    // the last 56 bytes of the old one.
    memset(field, 0, N);
    if (!bytes) return 0;
    // A longer input is cut without an error. The callers that keep a length store this cut count,
    // so a stored length stays within its field.
    uint32_t n = Min(length, static_cast<uint32_t>(N));
    memcpy(field, bytes, n);
    return n;
}

// Writes a DER length (short form, or 0x81 with one byte); 0 when it does not fit.
uint32_t PutDerLength(uint8_t* out, uint32_t room, uint32_t length) {
    // One byte holds lengths up to 127: 70 is written as 0x46. From 128 on the 0x81 form is
    // needed: 138 becomes 0x81 0x8A.
    if (length < 0x80) {
        if (room < 1) return 0;
        out[0] = static_cast<uint8_t>(length);
        return 1;
    }
    // Two length bytes after the tag are not supported, so a value of 256 bytes or more gives 0,
    // which the callers pass on as failure.
    if (length > 0xFF || room < 2) return 0;
    out[0] = 0x81;
    out[1] = static_cast<uint8_t>(length);
    return 2;
}

// Value length of one DER INTEGER holding the h bytes at v (a 0x00 goes in
// front of a value whose top bit is set).
uint32_t DerIntegerValueLength(const uint8_t* v, uint32_t h) {
    // DER integers are signed, so a first byte of 0x80 or more would read as negative. 32 bytes
    // starting with 0x9C therefore take 33, and 32 bytes starting with 0x1C stay at 32.
    return (h > 0 && (v[0] & 0x80)) ? h + 1 : h;
}

// Whole length of that INTEGER: tag, length field, value.
uint32_t DerIntegerLength(const uint8_t* v, uint32_t h) {
    const uint32_t vl = DerIntegerValueLength(v, h);
    // Must agree with what PutDerInteger writes, since the sequence header is written from this
    // sum before the integers are. 32 bytes with the top bit set give 1 + 1 + 33 = 35.
    return 1 + (vl < 0x80 ? 1 : 2) + vl;
}

// Writes tag, length, an optional 0x00 and the value, and returns the bytes used, or 0 when room
// runs out. The caller adds the result to its write position.
uint32_t PutDerInteger(uint8_t* out, uint32_t room, const uint8_t* v, uint32_t h) {
    const uint32_t valueLength = DerIntegerValueLength(v, h);
    if (room < 1) return 0;
    out[0] = 0x02;
    uint32_t n = PutDerLength(out + 1, room - 1, valueLength);
    if (n == 0) return 0;
    uint32_t at = 1 + n;
    // The subtraction cannot wrap: PutDerLength succeeded within room - 1, so at is no more than
    // room.
    if (room - at < valueLength) return 0;
    if (valueLength > h) out[at++] = 0x00;
    memcpy(out + at, v, h);
    return at + h;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifecycle and setters

CVovSession::CVovSession(CVovInterface* owner) : owner_(owner) {
    InitFingerprintStateOnce();
    // A new session starts in the same state as one that was reset.
    Reset();
}

CVovSession::~CVovSession() {
    // The secrets are wiped before the object's memory is given back.
    Reset();
}

// The one list of secret members, shared by ForgetKeys, which wipes them, and KeysForgotten, which
// checks them. A new secret member has to be added here and kSecretFieldCount raised with it, or
// it outlives both.
void CVovSession::SecretFields(SecretField (&out)[kSecretFieldCount]) {
    const SecretField fields[kSecretFieldCount] = {
        {encryptedFingerprint_, sizeof encryptedFingerprint_},
        {randomA_, sizeof randomA_},
        {exponentB_, sizeof exponentB_},
        {ecrRandom_, sizeof ecrRandom_},
        {cryptogramB_, sizeof cryptogramB_},
        {keyCheckBlock_, sizeof keyCheckBlock_},
        {sharedSecret_, sizeof sharedSecret_},
        {messageIv_, sizeof messageIv_},
        {kHmac_, sizeof kHmac_},
        {hmacState_, sizeof hmacState_},
        {kEnc_, sizeof kEnc_},
        {masterSecret_, sizeof masterSecret_},
        {ivPrf_, sizeof ivPrf_},
        {keyCheckIv_, sizeof keyCheckIv_},
    };
    memcpy(out, fields, sizeof fields);
}

// Leaves the certificate, prime, generator and the ECR's signed data in place; only Reset drops
// those. The ready flags fall before the bytes do, so that neither a zeroed random A nor a zeroed
// HMAC state still counts as ready.
void CVovSession::ForgetKeys() {
    paired_ = 0;
    randomAReady_ = 0;
    hmacStateReady_ = 0;
    SecretField fields[kSecretFieldCount];
    SecretFields(fields);
    // SecureZero rather than memset, because a compiler may drop a memset whose result is not read
    // again, as in the destructor.
    for (const SecretField& f : fields) vovssl::SecureZero(f.bytes, f.size);
}

// True only when every byte of the listed secrets is zero and the session is unpaired; one
// leftover byte is enough for false.
bool CVovSession::KeysForgotten() const {
    SecretField fields[kSecretFieldCount];
    // The cast is needed because SecretFields hands out writable pointers; this method only reads
    // through them.
    const_cast<CVovSession*>(this)->SecretFields(fields);
    for (const SecretField& f : fields)
        for (size_t i = 0; i < f.size; ++i)
            if (f.bytes[i] != 0) return false;
    return paired_ == 0;
}

void CVovSession::Reset() {
    // Unpaired first: encrypted requests of other threads stop at once.
    ForgetKeys();
    const char noSerial[kSerialLength + 1] = {};
    // The serial goes through the locked store, as another thread may be in CopyEcrSerial at this
    // moment.
    StoreEcrSerial(noSerial);
    memset(certificate_, 0, sizeof certificate_);
    certificateLength_ = 0;
    certificateVerified_ = 0;
    memset(prime_, 0, sizeof prime_);
    primeLength_ = 0;
    memset(generator_, 0, sizeof generator_);
    capabilityWord_ = 0;
    memset(cryptogramA_, 0, sizeof cryptogramA_);
    cryptogramALength_ = 0;
    memset(signature_, 0, sizeof signature_);
    signatureLength_ = 0;
}

// Writes into the caller's buffer too: when the serial is padded with blanks at positions 10 and
// 11, both become zero there as well as in the stored copy, which then ends after ten characters.
// A null pointer stores an empty serial.
void CVovSession::SetEcrSerial(uint8_t* bytes, uint32_t length) {
    if (!bytes) length = 0;
    if (length >= kSerialLength && bytes[10] == ' ' && bytes[11] == ' ') {
        bytes[10] = 0;
        bytes[11] = 0;
    }
    // One byte longer than the serial and zeroed, so the stored text is terminated even when all
    // kSerialLength bytes are used.
    char serial[kSerialLength + 1] = {};
    if (length) memcpy(serial, bytes, Min(length, kSerialLength));
    StoreEcrSerial(serial);
}

void CVovSession::StoreEcrSerial(const char serial[kSerialLength + 1]) {
    std::lock_guard<std::mutex> hold(serialLock_);
    memcpy(ecrSerial_, serial, sizeof ecrSerial_);
}

// Gives a copy instead of a pointer, so that the caller can use the text after the lock is
// released while StoreEcrSerial replaces the member.
void CVovSession::CopyEcrSerial(char out[kSerialLength + 1]) const {
    std::lock_guard<std::mutex> hold(serialLock_);
    memcpy(out, ecrSerial_, sizeof ecrSerial_);
}

void CVovSession::SetCertificate(const uint8_t* bytes, uint32_t length) {
    certificateLength_ = static_cast<int32_t>(CopyIntoField(certificate_, bytes, length));
    // The earlier verdict belonged to the earlier bytes. VerifyCertificateChain has to pass again
    // before CompleteKeyExchange accepts a signature made with this certificate.
    certificateVerified_ = 0;
}

// The ECR may send more than the key agreement uses: of the prime its first
// 256 bytes count, of the generator its first byte.
void CVovSession::SetPrime(const uint8_t* bytes, uint32_t length) {
    // The length is kept because CheckPrimeAndGenerator accepts only a full kNumberLength bytes; a
    // shorter prime is stored but refused there.
    primeLength_ = CopyIntoField(prime_, bytes, length);
}

void CVovSession::SetGenerator(const uint8_t* bytes, uint32_t length) {
    // No length is kept, since only the first byte is used. A null or empty input leaves that byte
    // 0, which CheckPrimeAndGenerator turns down.
    CopyIntoField(generator_, bytes, length);
}

void CVovSession::SetEcrRandom(const uint8_t* bytes, uint32_t length) {
    CopyIntoField(ecrRandom_, bytes, length);
}

void CVovSession::SetCryptogramA(const uint8_t* bytes, uint32_t length) {
    cryptogramALength_ = static_cast<int32_t>(CopyIntoField(cryptogramA_, bytes, length));
}

void CVovSession::SetSignature(const uint8_t* bytes, uint32_t length) {
    signatureLength_ = static_cast<int32_t>(CopyIntoField(signature_, bytes, length));
}

// ---------------------------------------------------------------------------
// Helpers

uint32_t CVovSession::GenerateRandom(uint8_t* out, uint32_t length) {
    bool seedFailed = false;
    int r = vovssl::RandomBytes(out, length, &seedFailed);
    if (r == 0) return 0;
    // A failed draw leaves zeros instead of partly filled bytes. Callers must go by the return
    // value, not by the buffer.
    vovssl::SecureZero(out, length);
    if (seedFailed)
        VOV_TRACE(owner_, SECURITY, "FAILED !!! >> ctr_drbg_init returned -0x%04x", -r);
    else
        VOV_TRACE(owner_, SECURITY, "FAILED !!! >> ctr_drbg_random returned -0x%04x", -r);
    return kSessionKeyError;
}

// Computes base^exponent mod modulus into out. Any failure of the library call is reported as a
// prime error, whichever operand caused it.
uint32_t CVovSession::ModExp(const uint8_t* base, uint32_t baseLength, const uint8_t* exponent,
                             uint32_t exponentLength, const uint8_t* modulus,
                             uint32_t modulusLength, uint8_t* out, uint32_t outLength) {
    if (vovssl::ModExp(base, baseLength, exponent, exponentLength, modulus, modulusLength, out,
                       outLength) == 0)
        return 0;
    VOV_TRACE(owner_, GENERAL, "PRIME NUMBER OKUNAMADI....");
    return kSessionPrimeError;
}

// The result equals the first 32-byte block of the TLS 1.2 P_SHA256 function, so both sides get
// the same key from the same key, label and seed. It gives exactly 32 bytes; a longer output would
// need further rounds.
bool CVovSession::DeriveKey(const uint8_t* key, uint32_t keyLength, const uint8_t* label,
                            uint32_t labelLength, const uint8_t* seed, uint32_t seedLength,
                            uint8_t out[32]) {
    // m = label || seed; A1 = HMAC(key, m); out = HMAC(key, A1 || m).
    uint8_t m[128];
    // Added in 64 bits, so that two large lengths cannot wrap to a small sum and pass. A refusal
    // here comes before out is written.
    if (static_cast<uint64_t>(labelLength) + seedLength > sizeof m) return false;
    memcpy(m, label, labelLength);
    memcpy(m + labelLength, seed, seedLength);
    const uint32_t mLength = labelLength + seedLength;
    uint8_t a1[32];
    bool ok = vovssl::HmacSha256(key, keyLength, m, mLength, nullptr, 0, a1) == 0 &&
              vovssl::HmacSha256(key, keyLength, a1, sizeof a1, m, mLength, out) == 0;
    vovssl::SecureZero(a1, sizeof a1);
    // m holds the seed, which is made of both sides' randoms, so it is wiped like the intermediate
    // HMAC.
    vovssl::SecureZero(m, sizeof m);
    if (!ok) vovssl::SecureZero(out, 32);
    return ok;
}

// Puts n bytes of value n in front, with n from 1 to kPadUnit. With a unit of 32, 5 bytes get 27
// in front and 32 bytes get a whole 32, so the first byte is a count even when the length already
// fits. On false, buffer and length are unchanged.
bool CVovSession::AddFrontPadding(uint8_t* buffer, uint32_t* length, uint32_t capacity) {
    const uint32_t n = kPadUnit - (*length % kPadUnit);
    if (static_cast<uint64_t>(*length) + n > capacity) return false;
    // The data has to move before the padding is written, or the padding would overwrite its first
    // bytes; memmove because the two ranges can overlap.
    memmove(buffer + n, buffer, *length);
    memset(buffer, static_cast<int>(n), n);
    *length += n;
    return true;
}

// Reads the count from the first byte and moves the rest down over the padding: 32 bytes that
// start with 27 leave 5. A count equal to the length is valid and leaves an empty message.
bool CVovSession::RemoveFrontPadding(uint8_t* buffer, uint32_t* length) {
    if (*length == 0) return false;
    const uint32_t n = buffer[0];
    if (n == 0 || n > kPadUnit || n > *length) return false;
    memmove(buffer, buffer + n, *length - n);
    *length -= n;
    return true;
}

// Turns r and s, stored back to back at equal width, into a DER sequence of two integers, and
// returns its length or 0. For 64 raw bytes with both top bits set, each integer takes 35 bytes,
// the content is 70, and the result is 0x30 0x46 and those 70 bytes, 72 in all.
uint32_t CVovSession::RawSignatureToDer(const uint8_t* raw, uint32_t rawLength, uint8_t* out,
                                        uint32_t outMax) {
    const uint32_t h = rawLength / 2;
    if (h == 0 || !raw || !out) return 0;
    const uint8_t* r = raw;
    const uint8_t* s = raw + h;
    const uint32_t content = DerIntegerLength(r, h) + DerIntegerLength(s, h);
    if (outMax < 1) return 0;
    out[0] = 0x30;
    uint32_t at = 1;
    uint32_t n = PutDerLength(out + at, outMax - at, content);
    if (n == 0) return 0;
    at += n;
    n = PutDerInteger(out + at, outMax - at, r, h);
    if (n == 0) return 0;
    at += n;
    n = PutDerInteger(out + at, outMax - at, s, h);
    if (n == 0) return 0;
    return at + n;
}

// Separates the two ways a chain check fails: an error of the check itself gives
// kSessionCertificateEcr, while a finished check that raised flags gives kSessionCertificateDll.
// Several flags can be set at once, and each known one gets its own line.
uint32_t CVovSession::ReportVerifyResult(int result, uint32_t flags) {
    if (result == 0) return 0;
    if (result != vovssl::kVerifyFailedWithFlags) {
        VOV_TRACE(owner_, SECURITY, "failed!!! :  x509_crt_verify returned %d", result);
        return kSessionCertificateEcr;
    }
    static const struct {
        uint32_t flag;
        const char* text;
    } kFlagLines[] = {
        {vovssl::kBadCertCnMismatch, " CN_MISMATCH "},
        {vovssl::kBadCertExpired, " EXPIRED "},
        {vovssl::kBadCertRevoked, " REVOKED "},
        {vovssl::kBadCertNotTrusted, " NOT_TRUSTED "},
        {vovssl::kBadCrlNotTrusted, " CRL_NOT_TRUSTED "},
        {vovssl::kBadCrlExpired, " CRL_EXPIRED "},
    };
    for (const auto& line : kFlagLines)
        if (flags & line.flag) VOV_TRACE(owner_, SECURITY, "%s", line.text);
    return kSessionCertificateDll;
}

// Asked at the start of each pairing step that needs the built-in certificates or labels, so that
// a missing set stops the step before any of it is read.
bool CVovSession::CheckProtocolData(CVovInterface* intf, const VovProtocolData& data) {
    if (!data.present) {
        VOV_TRACE(intf, GENERAL,
                  "PROTOCOL DATA NOT BUILT IN (no CA certificates): PAIRING REFUSED");
        return false;
    }
    return true;
}

bool CVovSession::CheckPrimeAndGenerator() {
    // A 2048-bit odd modulus, and a generator byte inside the group (a byte
    // of 0 or 1 would make cryptogram B, and so the shared secret, fixed).
    const bool primeOk = primeLength_ == kNumberLength && (prime_[0] & 0x80) &&
                         (prime_[kNumberLength - 1] & 1);
    return primeOk && vovssl::InOpenGroupRange(generator_, 1, prime_, kNumberLength);
}

// Returns 0 only for a valid signature over the SHA-256 digest of data. An EC signature has to be
// in DER form here, so CompleteKeyExchange converts the raw one first; an RSA signature goes in as
// received.
int VerifyEcrSignature(const uint8_t* data, uint32_t dataLength, const uint8_t* signature,
                       uint32_t signatureLength, const uint8_t* certificate,
                       uint32_t certificateLength) {
    uint8_t digest[32];
    vovssl::Sha256(data, dataLength, digest);
    return vovssl::VerifyDigestSignature(certificate, certificateLength, digest, signature,
                                         signatureLength);
}

// ---------------------------------------------------------------------------
// Pairing steps

uint32_t CVovSession::CreateRandomA() {
    uint32_t r = GenerateRandom(randomA_, kRandomLength);
    // CreateCryptogramB looks at this flag, so a failed draw ends the pairing even if the caller
    // passes over the result.
    randomAReady_ = r == 0;
    return r;
}

namespace {

// An accepted chain that leans on an algorithm today's defaults refuse is
// worth a line: the ECR's certificate is due for renewal.
void ReportWeakness(CVovInterface* owner, const vovssl::ChainWeakness& weak) {
    if (weak.sha1Signature)
        VOV_TRACE(owner, SECURITY, "WEAK ALGORITHM IN CERTIFICATE CHAIN: SHA-1 signature");
    if (weak.smallRsaBits)
        VOV_TRACE(owner, SECURITY, "WEAK ALGORITHM IN CERTIFICATE CHAIN: RSA-%u key",
                  weak.smallRsaBits);
}

}  // namespace

// Checks two links: the sub certificate against the root, then the ECR's certificate against the
// sub. The key type of the ECR's certificate picks the EC or the RSA pair, and stays stored
// because CompleteKeyExchange chooses the signature format by it.
uint32_t CVovSession::VerifyCertificateChain() {
    VOV_TRACE(owner_, SECURITY, "START CERTIFICATE VERIFICATION  >>");
    const VovProtocolData& data = GetProtocolData();
    if (!CheckProtocolData(owner_, data)) return kSessionCertificateEcr;

    vovssl::CertificateInfo info{};
    int r = vovssl::ParseCertificate(certificate_, static_cast<uint32_t>(certificateLength_), &info);
    if (r != 0) {
        VOV_TRACE(owner_, SECURITY, "failed!!! :  x509_crt_parse returned %d", r);
        return kSessionCertificateDll;
    }
    SetCertKeyType(static_cast<uint8_t>(info.keyType));

    const uint8_t *root, *sub;
    size_t rootLength, subLength;
    if (certKeyType_ == vovssl::kKeyTypeEc) {
        VOV_TRACE(owner_, SECURITY, "ECDSA Certificate");
        root = data.ecRoot, rootLength = data.ecRootLength;
        sub = data.ecSub, subLength = data.ecSubLength;
    } else {
        VOV_TRACE(owner_, SECURITY, "RSA Certificate");
        root = data.rsaRoot, rootLength = data.rsaRootLength;
        sub = data.rsaSub, subLength = data.rsaSubLength;
    }
    uint32_t flags = 0;
    vovssl::ChainWeakness weak;   // of both steps
    r = vovssl::VerifyCertificate(sub, subLength, root, rootLength, &flags, &weak);
    // The ECR's certificate is checked only under a sub certificate that has itself passed;
    // otherwise r and flags keep the result of the first link.
    if (r == 0)
        r = vovssl::VerifyCertificate(certificate_, static_cast<uint32_t>(certificateLength_), sub,
                                      subLength, &flags, &weak);
    const uint32_t result = ReportVerifyResult(r, flags);
    // Set from this run's result, so a failed check also takes back an earlier success.
    certificateVerified_ = result == 0;
    if (result == 0) ReportWeakness(owner_, weak);
    return result;
}

// Computes generator^B mod prime with a fresh random exponent B. The exponent stays in exponentB_
// because CompleteKeyExchange needs the same one; calling this again replaces it, and the earlier
// cryptogram B no longer matches.
uint32_t CVovSession::CreateCryptogramB() {
    const VovProtocolData& data = GetProtocolData();
    if (!CheckProtocolData(owner_, data)) return kSessionCertificateEcr;
    if (data.standIn)
        VOV_TRACE(owner_, GENERAL,
                  "PROTOCOL DATA IS THE STAND-IN TEST SET: NOT FOR USE WITH A REAL ECR");
    if (!CheckPrimeAndGenerator()) {
        VOV_TRACE(owner_, GENERAL, "PRIME NUMBER OKUNAMADI....");
        return kSessionPrimeError;
    }
    // Random A failed to draw: the pairing cannot go on with a zero random.
    if (!randomAReady_) return kSessionKeyError;
    uint32_t r = GenerateRandom(exponentB_, kNumberLength);
    if (r != 0) return r;
    return ModExp(generator_, 1, exponentB_, kNumberLength, prime_, kNumberLength, cryptogramB_,
                  kNumberLength);
}

// Runs in a fixed order: signature, group checks, shared secret, keys, key check block. Nothing is
// derived from cryptogram A before its signature has passed. A return of 0 means the keys are
// ready and the key check block decrypted correctly; paired_ is not set here.
uint32_t CVovSession::CompleteKeyExchange(uint32_t zepVersion) {
    VOV_TRACE(owner_, SECURITY, "2. STARTING CERTIFICATE VERIFICATION....");
    const VovProtocolData& data = GetProtocolData();
    if (!CheckProtocolData(owner_, data)) return kSessionCertificateEcr;

    // The ECR's signature over cryptogram A, always checked, and only with a
    // certificate that passed the chain check.
    if (!certificateVerified_) return kSessionSignatureEcr;
    const uint32_t certLength = static_cast<uint32_t>(certificateLength_);
    const uint32_t aLength = static_cast<uint32_t>(cryptogramALength_);
    // Starts as a failure, so each path that does not reach the verification, such as a signature
    // that is too short, ends in the signature error below.
    int sig = -1;
    if (certKeyType_ == vovssl::kKeyTypeEc) {
        // r and s at exactly the curve's byte length each.
        vovssl::CertificateInfo info{};
        // Parsed again for the curve's coordinate size. With 32-byte coordinates the first 64
        // signature bytes are used and anything after them is ignored; fewer than 64 are refused.
        if (vovssl::ParseCertificate(certificate_, certLength, &info) == 0 &&
            info.ecCoordinateBytes > 0 &&
            2 * info.ecCoordinateBytes <= static_cast<uint32_t>(signatureLength_)) {
            uint8_t der[2 * (2 + 2 + 129) + 3];
            uint32_t derLength = RawSignatureToDer(signature_, 2 * info.ecCoordinateBytes, der,
                                                   sizeof der);
            if (derLength > 0)
                sig = VerifyEcrSignature(cryptogramA_, aLength, der, derLength, certificate_,
                                         certLength);
        }
    } else {
        sig = VerifyEcrSignature(cryptogramA_, aLength, signature_,
                                 static_cast<uint32_t>(signatureLength_), certificate_, certLength);
    }
    if (sig != 0) return kSessionSignatureEcr;
    VOV_TRACE(owner_, SECURITY, "2. CERTIFICATE VERIFIED....");

    // Shared secret = A^B mod p, A being the first 256 bytes of its field
    // (the ECR signs all it sent, up to 272 bytes), and inside the group.
    if (!CheckPrimeAndGenerator() ||
        !vovssl::InOpenGroupRange(cryptogramA_, kNumberLength, prime_, kNumberLength)) {
        VOV_TRACE(owner_, GENERAL, "PRIME NUMBER OKUNAMADI....");
        return kSessionPrimeError;
    }
    // The ECR's value raised to this side's exponent gives the same number as cryptogram B raised
    // to the ECR's exponent, so the secret itself is not sent.
    uint32_t r = ModExp(cryptogramA_, kNumberLength, exponentB_, kNumberLength, prime_,
                        kNumberLength, sharedSecret_, kNumberLength);
    if (r != 0) return r;

    uint8_t seed[2 * kRandomLength];
    // Random A comes first and the ECR's random second. The order matters, as the seed enters
    // every key derivation and both sides must build it alike.
    memcpy(seed, randomA_, kRandomLength);
    memcpy(seed + kRandomLength, ecrRandom_, kRandomLength);
    // The message IV comes from the randoms alone, byte by byte: 0x5A and 0x0F give 0x55.
    for (uint32_t i = 0; i < kRandomLength; ++i) messageIv_[i] = randomA_[i] ^ ecrRandom_[i];

    hmacStateReady_ = 0;   // until it is made of the new key
    const uint32_t ml = static_cast<uint32_t>(data.masterLabelLength);
    const uint32_t el = static_cast<uint32_t>(data.expansionLabelLength);
    // Each key is the HMAC key of the next derivation: shared secret, master secret, kHmac_,
    // ivPrf_. The steps cannot be reordered, and && stops the chain at the first failure.
    bool ok = DeriveKey(sharedSecret_, kNumberLength, data.masterLabel, ml, seed, sizeof seed,
                        masterSecret_) &&
              DeriveKey(masterSecret_, 32, data.expansionLabel, el, seed, sizeof seed, kHmac_) &&
              DeriveKey(kHmac_, 32, data.expansionLabel, el, seed, sizeof seed, ivPrf_);
    if (ok) {
        // The start of ivPrf_ has two uses: it is the IV for the key check block and the
        // fingerprint, and it is the key from which kEnc_ is derived.
        memcpy(keyCheckIv_, ivPrf_, sizeof keyCheckIv_);
        ok = DeriveKey(keyCheckIv_, sizeof keyCheckIv_, data.expansionLabel, el, seed, sizeof seed,
                       kEnc_);
    }
    // Wiped before the result is looked at, so that the failure path clears it too.
    vovssl::SecureZero(seed, sizeof seed);
    if (!ok) return kSessionEncryptionError;
    // Every banking group of the session is signed with this key.
    hmacStateReady_ = vovssl::HmacSha256State(kHmac_, sizeof kHmac_, hmacState_) == 0;

    // Key check block: the key-check plaintext, behind 32 bytes of 0x20 for
    // ZEP version 2 (whose ECR then receives the encryption of the padding).
    uint8_t plain[kKeyCheckBlockSize] = {};
    uint32_t plainLength = 32;
    memcpy(plain, data.keyCheckPlain, 32);
    if (zepVersion == 2) AddFrontPadding(plain, &plainLength, sizeof plain);
    memset(keyCheckBlock_, 0, sizeof keyCheckBlock_);
    if (vovssl::Aes256CbcEncrypt(kEnc_, keyCheckIv_, plain, plainLength, keyCheckBlock_) != 0) {
        vovssl::SecureZero(plain, sizeof plain);
        return kSessionEncryptionError;
    }
    // The block is decrypted again and compared, so that a bad encryption shows up here instead of
    // at the ECR. The error code tells a failed decryption from one that gave other bytes.
    uint8_t check[kKeyCheckBlockSize];
    r = 0;
    if (vovssl::Aes256CbcDecrypt(kEnc_, keyCheckIv_, keyCheckBlock_, plainLength, check) != 0) {
        r = kSessionDecryptionError;
    } else if (memcmp(check, plain, plainLength) != 0) {
        VOV_TRACE(owner_, SECURITY, "Certificate DECRYPTED and ENCRYPTED data doesn't match.");
        r = kSessionMismatchError;
    }
    vovssl::SecureZero(check, sizeof check);
    vovssl::SecureZero(plain, sizeof plain);
    return r;
}

// Uses the key and IV of the key check block, so CompleteKeyExchange has to come first. The 32
// bytes are exactly two AES blocks and need no padding. The result is decrypted and compared
// before it counts as good.
uint32_t CVovSession::EncryptFingerprint(const uint8_t fingerprint[32]) {
    memset(encryptedFingerprint_, 0, sizeof encryptedFingerprint_);
    if (vovssl::Aes256CbcEncrypt(kEnc_, keyCheckIv_, fingerprint, 32, encryptedFingerprint_) != 0)
        return kSessionEncryptionError;
    uint8_t check[32];
    uint32_t r = 0;
    if (vovssl::Aes256CbcDecrypt(kEnc_, keyCheckIv_, encryptedFingerprint_, 32, check) != 0 ||
        memcmp(check, fingerprint, 32) != 0) {
        VOV_TRACE(owner_, SECURITY, "Hash Array DECRYPTED and ENCRYPTED data doesn't match.");
        r = kSessionMismatchError;
    }
    vovssl::SecureZero(check, sizeof check);
    return r;
}

// ---------------------------------------------------------------------------
// Messages

uint32_t CVovSession::EncryptMessage(const uint8_t* plain, uint32_t length, uint8_t* out,
                                     uint32_t* outLength, uint32_t outMax) {
    // Set to 0 before any check, so that on each error return the caller sees an empty result.
    if (outLength) *outLength = 0;
    if (!out || !outLength || (!plain && length)) return kSessionEncryptionError;
    const uint32_t n = kPadUnit - (length % kPadUnit);
    // The output needs up to kPadUnit bytes more than the message. With a unit of 32, 100 bytes
    // get 28 and become 128, and 64 bytes get 32 and become 96.
    if (static_cast<uint64_t>(length) + n > outMax) return kSessionBufferOverflow;
    // Moved before the padding is written and with memmove, so plain and out may be the same
    // buffer.
    if (length) memmove(out + n, plain, length);
    memset(out, static_cast<int>(n), n);
    const uint32_t total = length + n;
    // Every message starts from the same IV: the ECR expects it so.
    if (vovssl::Aes256CbcEncrypt(kEnc_, messageIv_, out, total, out) != 0) {
        // out holds the padded plaintext at this point, so a failed encryption must not leave it
        // there.
        vovssl::SecureZero(out, total);
        return kSessionEncryptionError;
    }
    *outLength = total;
    return 0;
}

// Reverses EncryptMessage: decrypts in out, then removes the front padding. out needs room for the
// whole cipher, not just for the shorter message, and may be the same buffer as cipher.
uint32_t CVovSession::DecryptMessage(const uint8_t* cipher, uint32_t length, uint8_t* out,
                                     uint32_t* outLength, uint32_t outMax) {
    if (outLength) *outLength = 0;
    if (!out || !outLength || (!cipher && length)) return kSessionDecryptionError;
    if (length > outMax) return kSessionBufferOverflow;
    // CBC works on whole 16-byte blocks, so any other length cannot be a complete message.
    if (length % 16 != 0) return kSessionDecryptionError;
    if (length) memmove(out, cipher, length);
    if (vovssl::Aes256CbcDecrypt(kEnc_, messageIv_, out, length, out) != 0) {
        vovssl::SecureZero(out, length);
        return kSessionDecryptionError;
    }
    uint32_t plainLength = length;
    // An empty cipher cannot succeed: it has no first byte to hold the padding count. outLength is
    // still 0 on this return.
    if (!RemoveFrontPadding(out, &plainLength)) return kSessionPaddingError;
    *outLength = plainLength;
    return 0;
}

// Computes the HMAC under kHmac_ either way: from the state prepared by CompleteKeyExchange when
// there is one, otherwise from the key itself. A failure to prepare the state therefore costs time
// but does not change the result.
uint32_t CVovSession::ComputeHmac(const uint8_t* data, uint32_t length, uint8_t out[32]) {
    const int r = hmacStateReady_ ? vovssl::HmacSha256WithState(hmacState_, data, length, out)
                                  : vovssl::HmacSha256(kHmac_, sizeof kHmac_, data, length, nullptr, 0, out);
    if (r == 0) return 0;
    // Zeroed on failure, so that an old or partial value is not taken for this message's HMAC.
    memset(out, 0, 32);
    return kSessionHashError;
}
