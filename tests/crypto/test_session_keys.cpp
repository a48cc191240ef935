// Session keys: the key derivation, the key check block, the encrypted
// fingerprint, the HMAC, and what Reset and the serial setter leave.
#include "CryptoTestKit.h"

#include <cstring>
#include <string>

#include "VovPolarSSL.h"

using cryptokit::Bytes;
using cryptokit::EcrKind;
using cryptokit::ExchangeOptions;
using cryptokit::Expected;

namespace {

class SessionKeys : public CryptoTest {};

// Copies the bytes, so a value taken earlier does not change when the session later writes to the
// same buffer.
Bytes Block(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

}  // namespace

TEST(DeriveKey, FirstBlockOfTls12PrfSha256) {
    // Published TLS 1.2 PRF (SHA-256) vector, first 32 bytes.
    const uint8_t secret[] = {0x9b, 0xbe, 0x43, 0x6b, 0xa9, 0x40, 0xf0, 0x17,
                              0xb1, 0x76, 0x52, 0x84, 0x9a, 0x71, 0xdb, 0x35};
    const uint8_t seed[] = {0xa0, 0xba, 0x9f, 0x93, 0x6c, 0xda, 0x31, 0x18,
                            0x27, 0xa6, 0xf7, 0x96, 0xff, 0xd5, 0x19, 0x8c};
    const char label[] = "test label";
    const uint8_t expected[] = {0xe3, 0xf2, 0x29, 0xba, 0x72, 0x7b, 0xe1, 0x7b, 0x8d, 0x12, 0x26,
                                0x20, 0x55, 0x7c, 0xd4, 0x53, 0xc2, 0xaa, 0xb2, 0x1d, 0x07, 0xc3,
                                0xd4, 0x95, 0x32, 0x9b, 0x52, 0xd4, 0xe6, 0x1e, 0xdb, 0x5a};
    uint8_t out[32];
    // sizeof counts the closing zero of the label, which is not part of the PRF input, hence the -
    // 1. The 32 bytes of output are exactly one SHA-256 result, so the first block is all there is
    // to compare.
    ASSERT_TRUE(CVovSession::DeriveKey(secret, sizeof secret,
                                       reinterpret_cast<const uint8_t*>(label), sizeof label - 1,
                                       seed, sizeof seed, out));
    EXPECT_EQ(0, memcmp(out, expected, 32));
}

TEST_F(SessionKeys, KeyCheckBlockByZepVersionAndKeyType) {
    const Bytes plain = cryptokit::StandIn("key_check_plaintext.bin");
    struct Case {
        EcrKind kind;
        uint32_t zepVersion;
    };
    // Each key type runs with ZEP version 2 and with a lower one, to show that the version decides
    // the layout and the key type does not.
    const Case cases[] = {{EcrKind::Rsa, 1}, {EcrKind::Rsa, 2}, {EcrKind::Ec, 0}, {EcrKind::Ec, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == EcrKind::Ec ? "ec" : "rsa") + " zep " +
                     std::to_string(c.zepVersion));
        ExchangeOptions o;
        o.kind = c.kind;
        o.zepVersion = c.zepVersion;
        Expected e;
        ASSERT_EQ(0u, cryptokit::RunKeyExchange(session, o, &e));
        Bytes block = Block(session->GetKeyCheckBlock(), 64);
        if (c.zepVersion == 2) {
            // Version 2 puts 32 bytes of value 0x20 (32) in front of the 32-byte plaintext, so the
            // ciphertext fills all 64 bytes.
            Bytes padded = cryptokit::Join(Bytes(32, 0x20), plain);
            EXPECT_EQ(cryptokit::AesCbcEncrypt(e.kenc, e.keyCheckIv, padded), block);
        } else {
            // Below version 2 the plaintext is encrypted as it is. That gives 32 bytes, and the
            // rest of the 64-byte block must be zero.
            EXPECT_EQ(cryptokit::AesCbcEncrypt(e.kenc, e.keyCheckIv, plain),
                      Bytes(block.begin(), block.begin() + 32));
            EXPECT_EQ(Bytes(32, 0), Bytes(block.begin() + 32, block.end()));
        }
        // Not paired yet: that is the pairing's last step.
        EXPECT_EQ(0, session->IsPaired());
    }
}

TEST_F(SessionKeys, FingerprintHmacAndMessagesUseTheDerivedKeys) {
    Expected e;
    ASSERT_EQ(0u, cryptokit::RunKeyExchange(session, ExchangeOptions(), &e));

    Bytes fingerprint = cryptokit::RandomBytes(32);
    ASSERT_EQ(0u, session->EncryptFingerprint(fingerprint.data()));
    Bytes enc = Block(session->GetEncryptedFingerprint(), 64);
    // The fingerprint is whole AES blocks already and takes no padding. It shares the key-check
    // IV, and the second half of its 64-byte buffer stays zero.
    EXPECT_EQ(cryptokit::AesCbcEncrypt(e.kenc, e.keyCheckIv, fingerprint),
              Bytes(enc.begin(), enc.begin() + 32));
    EXPECT_EQ(Bytes(32, 0), Bytes(enc.begin() + 32, enc.end()));

    Bytes data = cryptokit::FromString("banking group content");
    uint8_t mac[32];
    session->ComputeHmac(data.data(), static_cast<uint32_t>(data.size()), mac);
    EXPECT_EQ(cryptokit::Hmac(e.khmac, data), Block(mac, 32));

    // The message cipher uses the message IV, not the key-check IV.
    Bytes body = cryptokit::FromString("0123456789");
    uint8_t out[64];
    uint32_t outLength = 0;
    ASSERT_EQ(0u, session->EncryptMessage(body.data(), static_cast<uint32_t>(body.size()), out,
                                          &outLength));
    // The 10-byte body takes 32 - 10 = 22 bytes of padding, each of value 22.
    Bytes padded = cryptokit::Join(Bytes(22, 22), body);
    EXPECT_EQ(cryptokit::AesCbcEncrypt(e.kenc, e.messageIv, padded), Block(out, outLength));
}

// Published HMAC-SHA-256 vectors (RFC 4231 cases 1, 2, 3, 6 and 7: short
// keys, a key longer than a block, data longer than a block).
TEST(HmacState, PublishedVectors) {
    const std::string large = "This is a test using a larger than block-size key and a larger than block-size "
                              "data. The key needs to be hashed before being used by the HMAC algorithm.";
    struct Case {
        Bytes key, data;
        const char* mac;
    };
    const Case cases[] = {
        {Bytes(20, 0x0b), cryptokit::FromString("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {cryptokit::FromString("Jefe"), cryptokit::FromString("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(20, 0xaa), Bytes(50, 0xdd), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {Bytes(131, 0xaa), cryptokit::FromString("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Bytes(131, 0xaa), cryptokit::FromString(large),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac);
        uint8_t state[vovssl::kHmacStateSize];
        // The key is worked in once, here. A key of 131 bytes is longer than SHA-256's 64-byte
        // block and has to be hashed first; 4 or 20 bytes are filled up with zeros.
        ASSERT_EQ(0, vovssl::HmacSha256State(c.key.data(), c.key.size(), state));
        // One state serves message after message.
        for (int round = 0; round < 2; ++round) {
            uint8_t mac[32];
            // Must leave the state as it was: if the first message changed it, the second round
            // would give another MAC.
            ASSERT_EQ(0, vovssl::HmacSha256WithState(state, c.data.data(), c.data.size(), mac));
            EXPECT_EQ(c.mac, cryptokit::HexPlain(mac, 32));
        }
    }
}

// The session's HMAC at every length class of the hash's blocks, and after a
// second key agreement with the new key only.
TEST_F(SessionKeys, HmacAcrossBlockBoundsAndANewKey) {
    // Both exchanges run in one session and e is new in each round. A keyed HMAC state left over
    // from the first exchange would make the second round fail.
    for (int pairing = 0; pairing < 2; ++pairing) {
        SCOPED_TRACE(pairing);
        Expected e;
        ASSERT_EQ(0u, cryptokit::RunKeyExchange(session, ExchangeOptions(), &e));
        // SHA-256 adds at least 9 bytes at the end. 55 + 9 = 64 still closes in one block and 56
        // needs another; 119 and 120 are the same edge one block further on. Length 0 may also
        // come with a null pointer.
        for (size_t n : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 501}) {
            SCOPED_TRACE(n);
            const Bytes data = cryptokit::RandomBytes(n);
            uint8_t mac[32];
            ASSERT_EQ(0u, session->ComputeHmac(data.data(), static_cast<uint32_t>(n), mac));
            EXPECT_EQ(cryptokit::Hmac(e.khmac, data), Block(mac, 32));
        }
    }
}

TEST_F(SessionKeys, ResetClearsThePairingState) {
    Expected e;
    ASSERT_EQ(0u, cryptokit::RunKeyExchange(session, ExchangeOptions(), &e));
    uint8_t serial[12];
    memcpy(serial, "ABCDEF123456", 12);
    session->SetEcrSerial(serial, 12);
    session->SetCapabilityWord(3);
    session->SetPaired();
    uint8_t macBefore[32], macAfter[32];
    // Taken under the agreed key, so that the comparison after Reset can show that this key is
    // gone.
    session->ComputeHmac(serial, 12, macBefore);

    session->Reset();
    EXPECT_EQ(0, session->IsPaired());
    EXPECT_STREQ("", session->EcrSerial());
    EXPECT_EQ(0u, session->GetCapabilityWord());
    EXPECT_EQ(Bytes(16, 0), Block(session->GetRandomA(), 16));
    EXPECT_EQ(Bytes(256, 0), Block(session->GetCryptogramB(), 256));
    EXPECT_EQ(Bytes(64, 0), Block(session->GetKeyCheckBlock(), 64));
    EXPECT_EQ(Bytes(64, 0), Block(session->GetEncryptedFingerprint(), 64));
    session->ComputeHmac(serial, 12, macAfter);
    // ComputeHmac still works after Reset, but under a key of 32 zero bytes. The caller gets a MAC
    // and not an error, so it has to check the pairing state itself.
    EXPECT_EQ(cryptokit::Hmac(Bytes(32, 0), Bytes(serial, serial + 12)), Block(macAfter, 32));
    EXPECT_NE(Block(macBefore, 32), Block(macAfter, 32));
    // Random A went with the reset: no key agreement before a new one is drawn.
    Bytes p = cryptokit::Modp2048();
    static const uint8_t g[] = {2};
    session->SetPrime(p.data(), 256);
    session->SetGenerator(g, 1);
    // The prime and generator have just been set, so 0xF017 can only be about the missing random
    // A.
    EXPECT_EQ(0xF017u, session->CreateCryptogramB());
    ASSERT_EQ(0u, session->CreateRandomA());
    // Succeeds without setting the group again: the refused call above left the prime and
    // generator in place.
    EXPECT_EQ(0u, session->CreateCryptogramB());
}

// What a removed interface or a failed pairing leaves: every cipher and HMAC
// of the session runs on zero keys and IVs, and what the ECR sent stays.
TEST_F(SessionKeys, ForgottenKeysLeaveNothingToComputeWith) {
    Expected e;
    ASSERT_EQ(0u, cryptokit::RunKeyExchange(session, ExchangeOptions(), &e));
    session->SetPaired();
    const Bytes serial = cryptokit::FromString("ABCDEF123456");
    // SetEcrSerial takes a writable buffer and may change it, so it gets a copy and the constant
    // stays as it is.
    Bytes serialBuffer = serial;
    session->SetEcrSerial(serialBuffer.data(), 12);
    ASSERT_FALSE(session->KeysForgotten());

    // Clears less than Reset does: keys, IVs, random A and the paired flag go, but the serial
    // stays, as checked further down.
    session->ForgetKeys();
    EXPECT_TRUE(session->KeysForgotten());
    EXPECT_EQ(0, session->IsPaired());
    const Bytes zeroKey(32, 0), zeroIv(16, 0);
    const Bytes data = cryptokit::FromString("banking group content");
    uint8_t mac[32];
    EXPECT_EQ(0u, session->ComputeHmac(data.data(), static_cast<uint32_t>(data.size()), mac));
    EXPECT_EQ(cryptokit::Hmac(zeroKey, data), Block(mac, 32));
    uint8_t out[64];
    uint32_t outLength = 0;
    ASSERT_EQ(0u, session->EncryptMessage(data.data(), static_cast<uint32_t>(data.size()), out, &outLength));
    // The 21 bytes of data take 11 bytes of padding and make 32. Encryption under zero keys still
    // reports success, so the return code does not tell that the keys are gone; KeysForgotten
    // does.
    EXPECT_EQ(cryptokit::AesCbcEncrypt(zeroKey, zeroIv, cryptokit::Join(Bytes(11, 11), data)), Block(out, outLength));
    const Bytes fingerprint = cryptokit::RandomBytes(32);
    ASSERT_EQ(0u, session->EncryptFingerprint(fingerprint.data()));
    EXPECT_EQ(cryptokit::AesCbcEncrypt(zeroKey, zeroIv, fingerprint), Block(session->GetEncryptedFingerprint(), 32));
    EXPECT_STREQ("ABCDEF123456", session->EcrSerial());
    // No key agreement before a new random A is drawn.
    EXPECT_EQ(0xF017u, session->CreateCryptogramB());
}

TEST(EcrSerial, StoredFromAnswerPrefixes) {
    CVovSession s(nullptr);
    // bufferAfter is what the caller's buffer must hold after the call, because the setter can
    // write into it as well as read from it.
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t length;
        const char* stored;
        std::string bufferAfter;
    };
    // Two blanks at the end are turned into zero bytes in the caller's buffer and drop out of the
    // serial; a single blank stays. Of a longer value the first 12 bytes are stored. The explicit
    // length 12 keeps the two zero bytes in the expected string, which would otherwise stop at the
    // first.
    const Case cases[] = {
        {"twelve characters", "ABCDEFGHIJKL", 12, "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"ten and two blanks", "ABCDEFGHIJ  ", 12, "ABCDEFGHIJ", std::string("ABCDEFGHIJ\0\0", 12)},
        {"one blank only", "ABCDEFGHIJK ", 12, "ABCDEFGHIJK ", "ABCDEFGHIJK "},
        {"longer value", "ABCDEFGHIJKLMNOP", 16, "ABCDEFGHIJKL", "ABCDEFGHIJKLMNOP"},
        {"short value", "ABCDE", 5, "ABCDE", "ABCDE"},
        {"nothing", "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buf = c.bytes;
        // The empty case passes a null pointer with length 0 and must store an empty serial. As
        // all cases share one session, the five characters stored after a full twelve also show
        // that no old tail remains.
        s.SetEcrSerial(buf.empty() ? nullptr : &buf[0], c.length);
        EXPECT_STREQ(c.stored, s.EcrSerial());
        EXPECT_STREQ(c.stored, s.GetEcrSerial());
        EXPECT_EQ(c.bufferAfter, buf);
    }
    // Short values next to blanks: the setter reads nothing past the value.
    char text[] = "AB         ";
    // Only 2 of the 11 characters are announced. The blanks behind them look like blanks to be
    // trimmed, but they lie outside the value.
    s.SetEcrSerial(text, 2);
    EXPECT_STREQ("AB", s.EcrSerial());
    // The last blank is still there, so the setter has not written zeros beyond the given length.
    EXPECT_EQ(' ', text[10]);
}
