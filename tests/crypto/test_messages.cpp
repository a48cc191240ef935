// Message encryption and decryption with the session key: front padding,
// round trips, bounds and the failure codes.
#include "CryptoTestKit.h"

#include <cstring>

using cryptokit::Bytes;
using cryptokit::ExchangeOptions;

namespace {

// Each test starts after a complete key exchange. The keys member holds the ECR side's own
// derivation, so ciphertexts can be made and opened without the session.
class Messages : public CryptoTest {
protected:
    void SetUp() override {
        CryptoTest::SetUp();
        // A fatal failure in the base SetUp leaves only that function. Without this check the
        // exchange would run on a session that may not have been set up.
        if (HasFatalFailure()) return;
        ASSERT_EQ(0u, cryptokit::RunKeyExchange(session, ExchangeOptions(), &keys));
    }
    Bytes Encrypt(const Bytes& plain) {
        Bytes out(kSessionMessageBufferSize);
        uint32_t n = 0;
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a failure
        // the caller still gets a vector, cut to the length reported.
        EXPECT_EQ(0u, session->EncryptMessage(plain.data(), static_cast<uint32_t>(plain.size()),
                                              out.data(), &n));
        out.resize(n);
        return out;
    }
    // Ciphertext of raw padded bytes, made on the test side.
    Bytes CipherOf(const Bytes& padded) {
        // Makes it possible to encrypt padding that EncryptMessage would never write, such as a
        // first byte of 0 or 33.
        return cryptokit::AesCbcEncrypt(keys.kenc, keys.messageIv, padded);
    }
    uint32_t Decrypt(const Bytes& cipher, Bytes* plain) {
        Bytes out(kSessionMessageBufferSize);
        // Starts with a value no message has, so the check for 0 after a failure proves that
        // DecryptMessage wrote the length itself.
        uint32_t n = 0xDEAD;
        uint32_t rc = session->DecryptMessage(cipher.data(), static_cast<uint32_t>(cipher.size()),
                                              out.data(), &n);
        out.resize(rc == 0 ? n : 0);
        if (rc != 0) {
            EXPECT_EQ(0u, n);
        }
        *plain = out;
        return rc;
    }
    cryptokit::Expected keys;
};

}  // namespace

TEST_F(Messages, FrontPaddingOfEveryLengthClass) {
    struct Case {
        size_t length;
        size_t cipherLength;
        uint8_t pad;
    };
    // The padding is 32 - length % 32 bytes, each holding that count. 31 bytes take 1 and stay at
    // 32; 32 bytes take a full 32 and grow to 64; 100 leave a remainder of 4, so they take 28 and
    // make 128.
    const Case cases[] = {{0, 32, 32}, {1, 32, 31}, {31, 32, 1}, {32, 64, 32}, {33, 64, 31},
                          {100, 128, 28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes plain = cryptokit::RandomBytes(c.length);
        Bytes cipher = Encrypt(plain);
        ASSERT_EQ(c.cipherLength, cipher.size());
        // The test's own decryption leaves the padding in place, so its bytes can be checked as
        // well as the body behind it.
        Bytes clear = cryptokit::AesCbcDecrypt(keys.kenc, keys.messageIv, cipher);
        EXPECT_EQ(Bytes(c.pad, c.pad), Bytes(clear.begin(), clear.begin() + c.pad));
        EXPECT_EQ(plain, Bytes(clear.begin() + c.pad, clear.end()));
    }
}

TEST_F(Messages, RoundTripsUpToTheBufferSize) {
    // The last three lengths lie at the upper edge: 24543 pads to 24544, while 24544 and 24575
    // both pad to 24576.
    for (size_t length : {0u, 1u, 15u, 16u, 64u, 1000u, 24543u, 24544u, 24575u}) {
        SCOPED_TRACE(length);
        Bytes plain = cryptokit::RandomBytes(length);
        Bytes cipher = Encrypt(plain);
        Bytes back;
        ASSERT_EQ(0u, Decrypt(cipher, &back));
        EXPECT_EQ(plain, back);
    }
}

TEST_F(Messages, SameIvForEveryMessage) {
    Bytes plain = cryptokit::FromString("same body twice");
    // CBC chains from block to block inside a message. If the chain ran on into the next message,
    // the second result would differ.
    EXPECT_EQ(Encrypt(plain), Encrypt(plain));
}

TEST_F(Messages, InPlaceEncryptionAndDecryption) {
    Bytes plain = cryptokit::RandomBytes(50);
    Bytes buf(kSessionMessageBufferSize);
    memcpy(buf.data(), plain.data(), plain.size());
    uint32_t n = 0;
    // Input and output are the same buffer. The 50 bytes have to move up by 14 to make room for
    // the padding before they are encrypted, or the padding would overwrite their start.
    ASSERT_EQ(0u, session->EncryptMessage(buf.data(), 50, buf.data(), &n));
    ASSERT_EQ(64u, n);
    Bytes padded = cryptokit::Join(Bytes(14, 14), plain);
    EXPECT_EQ(CipherOf(padded), Bytes(buf.begin(), buf.begin() + 64));
    uint32_t m = 0;
    ASSERT_EQ(0u, session->DecryptMessage(buf.data(), n, buf.data(), &m));
    EXPECT_EQ(plain, Bytes(buf.begin(), buf.begin() + m));
}

TEST_F(Messages, DecryptionFailures) {
    struct Case {
        const char* name;
        Bytes cipher;
        uint32_t result;
    };
    Bytes zeroPad(32, 0);
    // The message is 64 bytes long, so 33 bytes of padding would fit in it. The refusal comes from
    // the upper limit of 32, not from running past the end.
    Bytes pad33(64, 7);
    pad33[0] = 33;
    Bytes padFF(32, 0xFF);
    Bytes padPastEnd(16, 1);
    padPastEnd[0] = 17;   // 17 bytes of padding in a 16-byte message
    // The smallest valid message: 32 bytes of padding and no body, which decrypts to length 0 with
    // success.
    Bytes wholePad(32, 32);
    // Three codes are told apart: 0xF02F for bad padding or no ciphertext, 0xF028 for a length
    // that is not whole AES blocks, 0xF03E for too much data.
    const Case cases[] = {
        {"padding byte 0", CipherOf(zeroPad), 0xF02F},
        {"padding byte 33", CipherOf(pad33), 0xF02F},
        {"padding byte 0xFF", CipherOf(padFF), 0xF02F},
        {"padding past the end", CipherOf(padPastEnd), 0xF02F},
        {"empty ciphertext", Bytes(), 0xF02F},
        {"not a multiple of 16", Bytes(33, 1), 0xF028},
        {"one byte", Bytes(1, 1), 0xF028},
        {"longer than the buffer", Bytes(kSessionMessageBufferSize + 16, 0), 0xF03E},
        {"only padding", CipherOf(wholePad), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes plain;
        EXPECT_EQ(c.result, Decrypt(c.cipher, &plain));
        if (c.result == 0) {
            EXPECT_TRUE(plain.empty());
        }
    }
}

TEST_F(Messages, EncryptionRefusesWhatWouldNotFit) {
    // At least one byte of padding is always added, so a body that fills the whole buffer can no
    // longer fit.
    Bytes big(kSessionMessageBufferSize, 0x41);
    Bytes out(kSessionMessageBufferSize + 64);
    uint32_t n = 77;
    EXPECT_EQ(0xF03Eu, session->EncryptMessage(big.data(), kSessionMessageBufferSize, out.data(), &n));
    EXPECT_EQ(0u, n);
    // A smaller output bound is honoured: 40 bytes pad to 64, 64 bytes to 96.
    EXPECT_EQ(0u, session->EncryptMessage(big.data(), 40, out.data(), &n, 64));
    EXPECT_EQ(64u, n);
    EXPECT_EQ(0xF03Eu, session->EncryptMessage(big.data(), 64, out.data(), &n, 64));
    // Nothing is written past the bound.
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(0xF03Eu, session->EncryptMessage(big.data(), 64, out.data(), &n, 64));
    // Compares the whole array, so the refused call may not have written inside the bound of 64
    // either.
    EXPECT_EQ(Bytes(out.size(), 0xEE), out);
    // Decryption bound likewise.
    Bytes cipher = Encrypt(Bytes(40, 1));
    // The plaintext has 40 bytes and would fit into 48. The bound is held against the 64 bytes of
    // ciphertext, which still include the padding.
    EXPECT_EQ(0xF03Eu, session->DecryptMessage(cipher.data(), 64, out.data(), &n, 48));
}

TEST(FrontPadding, AddAndRemoveMoveTheOverlappingBytes) {
    uint8_t buf[96];
    for (int i = 0; i < 96; ++i) buf[i] = static_cast<uint8_t>(i + 1);
    uint32_t n = 40;
    // The body moves from bytes 0 to 39 up to 24 to 63. Bytes 24 to 39 belong to both ranges, so a
    // copy from the front would overwrite them before reading them.
    ASSERT_TRUE(CVovSession::AddFrontPadding(buf, &n, sizeof buf));
    ASSERT_EQ(64u, n);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(24, buf[i]);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(i + 1, buf[24 + i]);
    ASSERT_TRUE(CVovSession::RemoveFrontPadding(buf, &n));
    ASSERT_EQ(40u, n);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(i + 1, buf[i]);

    n = 64;
    // A full 32 bytes are added to 64, so 95 is one too few. The length must stay 64 when the call
    // fails.
    EXPECT_FALSE(CVovSession::AddFrontPadding(buf, &n, 95));   // 96 needed
    EXPECT_EQ(64u, n);
    uint8_t one[1] = {1};
    n = 1;
    // A single byte of value 1 is all padding, which leaves an empty body. With length 0 there is
    // no padding byte to read, and the call fails.
    EXPECT_TRUE(CVovSession::RemoveFrontPadding(one, &n));
    EXPECT_EQ(0u, n);
    n = 0;
    EXPECT_FALSE(CVovSession::RemoveFrontPadding(one, &n));
}
