// Fuzz target of the session cryptography fed with what an ECR sends: the
// certificate, prime, generator, ECR random, cryptogram A and signature, the
// pairing steps over them, and message decryption after them.
//
// Input: one control byte, six fields (two-byte big-endian length, then the
// bytes; length 0xFFFF passes a null pointer with that length), then message
// records (flags, two-byte length, bytes) for the decryption. Record flags:
// bits 0-1 pick outMax, bit 2 makes a ciphertext of the given length from a
// generator (so lengths past the buffer are cheap to ask for), bit 3 decrypts
// in place, bit 4 encrypts and decrypts back instead, bit 5 passes a null
// ciphertext.
//
// Control byte: bits 0-2 pick the step sequence (kSeq*), bit 3 asks for ZEP
// version 2 (bit 4 for 3, else 1), bits 6 and 7 both set allow the 2048-bit
// exponentiation with a fresh exponent. Without them the sequences that make
// cryptogram B get a prime field of 256 bytes or more (only its first 256
// count) made even in its 256th byte before it is set, so that
// the key agreement refuses it cheaply and the run rate stays useful. A key
// exchange without cryptogram B keeps the exponent zero: cheap, and its keys
// come from the input alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "VovInterface.h"
#include "VovSession.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

enum Sequence : uint8_t {
    kSeqSettersOnly = 0,     // setters, DER helper, messages on the unkeyed session
    kSeqChain = 1,           // certificate chain check
    kSeqCryptogramB = 2,     // random A and cryptogram B
    kSeqKeyedCheap = 3,      // chain, key exchange with a zero exponent, messages
    kSeqFull = 4,            // chain, random A, cryptogram B, key exchange, messages
    kSeqUnverified = 5,      // key exchange without the chain check: must refuse
    kSeqCertificateAgain = 6, // chain, a new certificate, key exchange: must refuse
    kSeqTwice = 7,           // the cheap keyed sequence, the setters again, once more
};

constexpr uint32_t kNullField = 0xFFFF;
constexpr int kRecordsMax = 16;

struct Reader {
    const uint8_t* p;
    size_t n;
    bool Has(size_t k) const { return n >= k; }
    uint8_t Byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t Length() {
        uint32_t hi = Byte();
        return hi << 8 | Byte();
    }
    const uint8_t* Take(size_t k) {
        const uint8_t* at = p;
        p += k;
        n -= k;
        return at;
    }
};

// One ECR value: an exact heap copy, so that a read past its end is caught.
struct Field {
    bool null = false;
    uint32_t length = 0;
    zepfuzz::ExactBlock bytes;
    const uint8_t* Data() const { return null || bytes.empty() ? nullptr : bytes.data(); }
};

Field ReadField(Reader& r) {
    Field f;
    if (!r.Has(2)) {
        f.null = true;
        return f;
    }
    uint32_t length = r.Length();
    if (length == kNullField) {
        f.null = true;
        f.length = length;
        return f;
    }
    if (length > r.n) length = static_cast<uint32_t>(r.n);
    const uint8_t* at = r.Take(length);
    f.bytes = zepfuzz::ExactBlock(at, length);
    f.length = length;
    return f;
}

struct Values {
    Field certificate, prime, generator, ecrRandom, cryptogramA, signature;
};

void SetAll(CVovSession* s, const Values& v, bool certificateLast) {
    if (!certificateLast) s->SetCertificate(v.certificate.Data(), v.certificate.length);
    s->SetPrime(v.prime.Data(), v.prime.length);
    s->SetGenerator(v.generator.Data(), v.generator.length);
    s->SetEcrRandom(v.ecrRandom.Data(), v.ecrRandom.length);
    s->SetCryptogramA(v.cryptogramA.Data(), v.cryptogramA.length);
    s->SetSignature(v.signature.Data(), v.signature.length);
    if (certificateLast) s->SetCertificate(v.certificate.Data(), v.certificate.length);
}

void Check(bool ok) {
    if (!ok) abort();
}

bool OneOf(uint32_t rc, std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes)
        if (rc == c) return true;
    return false;
}

uint32_t VerifyChain(CVovSession* s) {
    uint32_t rc = s->VerifyCertificateChain();
    Check(OneOf(rc, {0, kSessionCertificateDll, kSessionCertificateEcr}));
    return rc;
}

uint32_t MakeCryptogramB(CVovSession* s) {
    uint32_t rc = s->CreateRandomA();
    Check(OneOf(rc, {0, kSessionKeyError}));
    rc = s->CreateCryptogramB();
    Check(OneOf(rc, {0, kSessionKeyError, kSessionPrimeError, kSessionCertificateEcr}));
    return rc;
}

uint32_t KeyExchange(CVovSession* s, uint32_t zepVersion) {
    uint32_t rc = s->CompleteKeyExchange(zepVersion);
    Check(OneOf(rc, {0, kSessionSignatureEcr, kSessionPrimeError, kSessionEncryptionError,
                     kSessionDecryptionError, kSessionMismatchError, kSessionCertificateEcr}));
    return rc;
}

// A key exchange over a chain not verified is refused for that; a build
// without protocol data refuses it earlier, for want of the data.
uint32_t UnverifiedRefusal() {
    return GetProtocolData().present ? kSessionSignatureEcr : kSessionCertificateEcr;
}

void RawToDer(const Field& signature, uint8_t roomByte) {
    const uint32_t room = roomByte * 2u;
    std::vector<uint8_t> out(room ? room : 1);
    uint32_t n = CVovSession::RawSignatureToDer(signature.Data(), signature.length,
                                                room ? out.data() : nullptr, room);
    Check(n <= room);
    if (n) Check(out[0] == 0x30);
}

uint32_t OutMax(uint8_t flags, uint32_t length) {
    switch (flags & 3) {
    case 0: return kSessionMessageBufferSize;
    case 1: return length;
    case 2: return length >= 16 ? length - 16 : 0;
    default: return length + CVovSession::kPadUnit;
    }
}

void Decrypt(CVovSession* s, const uint8_t* cipher, uint32_t length, uint8_t flags,
             std::vector<uint8_t>* cipherCopy) {
    const uint32_t outMax = OutMax(flags, length);
    const bool inPlace = (flags & 8) && cipherCopy && length <= outMax;
    std::vector<uint8_t> outBuffer;
    uint8_t* out;
    if (inPlace) {
        cipherCopy->resize(outMax ? outMax : 1);
        out = cipherCopy->data();
        cipher = out;
    } else {
        outBuffer.resize(outMax ? outMax : 1);
        out = outBuffer.data();
    }
    if ((flags & 0x20) && length) cipher = nullptr;
    uint32_t outLength = 0xDEADBEEF;
    const uint32_t rc = s->DecryptMessage(cipher, length, out, &outLength, outMax);
    Check(OneOf(rc, {0, kSessionDecryptionError, kSessionPaddingError, kSessionBufferOverflow}));
    if (cipher && length > outMax) Check(rc == kSessionBufferOverflow);
    if (cipher && length <= outMax && length % 16 != 0) Check(rc == kSessionDecryptionError);
    if (rc != 0) {
        Check(outLength == 0);
        return;
    }
    Check(cipher != nullptr || length == 0);
    Check(length <= outMax && length % 16 == 0);
    Check(outLength < length && length - outLength <= CVovSession::kPadUnit);
}

// Encrypts the bytes and decrypts them back: the same bytes must come out.
void RoundTrip(CVovSession* s, const uint8_t* plain, uint32_t length, uint8_t flags) {
    const uint32_t outMax = OutMax(flags, length);
    std::vector<uint8_t> cipher(outMax ? outMax : 1);
    uint32_t cipherLength = 0xDEADBEEF;
    uint32_t rc = s->EncryptMessage(plain, length, cipher.data(), &cipherLength, outMax);
    Check(OneOf(rc, {0, kSessionEncryptionError, kSessionBufferOverflow}));
    const uint32_t padded = length + (CVovSession::kPadUnit - length % CVovSession::kPadUnit);
    if (rc != 0) {
        Check(cipherLength == 0);
        Check(rc != kSessionBufferOverflow || padded > outMax);
        return;
    }
    Check(cipherLength == padded && padded <= outMax);
    std::vector<uint8_t> back(cipherLength);
    uint32_t backLength = 0;
    rc = s->DecryptMessage(cipher.data(), cipherLength, back.data(), &backLength, cipherLength);
    Check(rc == 0 && backLength == length);
    Check(length == 0 || memcmp(back.data(), plain, length) == 0);
}

// Ciphertext of any length, from a small generator seeded by the record.
std::vector<uint8_t> Generated(uint32_t length, uint32_t seed) {
    std::vector<uint8_t> v(length);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

void Messages(CVovSession* s, Reader& r) {
    for (int i = 0; i < kRecordsMax && r.Has(3); ++i) {
        const uint8_t flags = r.Byte();
        uint32_t length = r.Length();
        std::vector<uint8_t> bytes;
        if (flags & 4) {
            bytes = Generated(length, static_cast<uint32_t>(flags) << 16 | length);
        } else {
            if (length > r.n) length = static_cast<uint32_t>(r.n);
            const uint8_t* at = r.Take(length);
            bytes.assign(at, at + length);
        }
        const uint8_t* data = bytes.empty() ? nullptr : bytes.data();
        if (flags & 0x10)
            RoundTrip(s, data, length, flags);
        else
            Decrypt(s, data, length, flags, &bytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keep the configuration file and the log out of the working directory.
    zeptest::UseQuietConfiguration("/tmp/fuzz_session.XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    static CVovInterface* iface = new CVovInterface();
    CVovSession* s = iface->session;
    s->Reset();

    Reader r{data + 1, size - 1};
    const uint8_t control = data[0];
    const uint8_t sequence = control & 7;
    const uint32_t zepVersion = (control & 8) ? 2 : (control & 0x10) ? 3 : 1;
    const bool expensive = (control & 0xC0) == 0xC0;

    Values v;
    v.certificate = ReadField(r);
    v.prime = ReadField(r);
    v.generator = ReadField(r);
    v.ecrRandom = ReadField(r);
    v.cryptogramA = ReadField(r);
    v.signature = ReadField(r);
    const bool makesExponent = sequence == kSeqCryptogramB || sequence == kSeqFull;
    if (makesExponent && !expensive && v.prime.length >= CVovSession::kNumberLength &&
        !v.prime.null)
        v.prime.bytes[CVovSession::kNumberLength - 1] &= 0xFE;
    SetAll(s, v, false);

    switch (sequence) {
    case kSeqSettersOnly:
        RawToDer(v.signature, v.ecrRandom.bytes.empty() ? 0 : v.ecrRandom.bytes[0]);
        Messages(s, r);
        break;
    case kSeqChain:
        VerifyChain(s);
        break;
    case kSeqCryptogramB:
        MakeCryptogramB(s);
        break;
    case kSeqKeyedCheap:
        VerifyChain(s);
        KeyExchange(s, zepVersion);
        Messages(s, r);
        break;
    case kSeqFull:
        VerifyChain(s);
        MakeCryptogramB(s);
        KeyExchange(s, zepVersion);
        Messages(s, r);
        break;
    case kSeqUnverified:
        Check(KeyExchange(s, zepVersion) == UnverifiedRefusal());
        Messages(s, r);
        break;
    case kSeqCertificateAgain:
        VerifyChain(s);
        s->SetCertificate(v.certificate.Data(), v.certificate.length);
        Check(KeyExchange(s, zepVersion) == UnverifiedRefusal());
        break;
    default:
        VerifyChain(s);
        KeyExchange(s, zepVersion);
        SetAll(s, v, true);
        VerifyChain(s);
        KeyExchange(s, zepVersion);
        Messages(s, r);
        break;
    }
    return 0;
}
