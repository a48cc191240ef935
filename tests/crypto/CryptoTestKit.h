// Test side of the session cryptography: an ECR half written independently
// of the library (mbed TLS called directly), the stand-in data files, and a
// fixture with a logged interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VovInterface.h"
#include "VovSession.h"

namespace cryptokit {

using Bytes = std::vector<uint8_t>;

// A file of data/standin, as it is on disk.
Bytes StandIn(const std::string& name);
Bytes FromString(const std::string& s);
// a followed by b.
Bytes Join(const Bytes& a, const Bytes& b);

// The 2048-bit MODP prime of RFC 3526 (generator 2).
Bytes Modp2048();
// base^exponent mod modulus, big-endian, left-padded to width.
Bytes ModExp(const Bytes& base, const Bytes& exponent, const Bytes& modulus, size_t width);
Bytes RandomBytes(size_t n);

Bytes Sha256(const Bytes& data);
Bytes Hmac(const Bytes& key, const Bytes& data);
// First block of TLS 1.2 P_SHA256(secret, label || seed).
Bytes Prf(const Bytes& secret, const Bytes& label, const Bytes& seed);
Bytes AesCbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plain);
Bytes AesCbcDecrypt(const Bytes& key, const Bytes& iv, const Bytes& cipher);

// Signature over the SHA-256 of data with a stand-in private key: RSA as
// PKCS#1 v1.5 of the bare digest, EC as raw r || s at the curve's width.
Bytes SignRsa(const std::string& keyFile, const Bytes& data);
Bytes SignEcRaw(const std::string& keyFile, const Bytes& data);

std::string HexSpaced(const uint8_t* p, size_t n);   // "AB CD EF" as the hex dump shows it
std::string HexPlain(const uint8_t* p, size_t n);    // "abcdef"

enum class EcrKind { Rsa, Ec };

// What the ECR side knows after a key exchange, derived on the test side.
struct Expected {
    Bytes ecrRandom, sharedSecret, master, khmac, ivPrf, keyCheckIv, kenc, messageIv;
};

struct ExchangeOptions {
    EcrKind kind = EcrKind::Rsa;
    uint32_t zepVersion = 1;
    std::string certificateFile;     // default: ecr_rsa.pem / ecr_ec.pem
    bool sendCertificate = true;
    bool checkChain = true;          // run the chain check on it
    // The prime and generator fields as the INIT answer carries them (empty:
    // the prime, and the one byte 02); the ECR computes with 2 and the prime.
    Bytes primeField, generatorField;
    // The cryptogram A the ECR sends, from the honest one (signed as sent).
    std::function<Bytes(const Bytes& honest, const Bytes& prime)> cryptogramA;
    // Changes the signature after signing.
    std::function<void(Bytes& signature)> editSignature;
};

// Runs the library's side of a key agreement in the session against the
// test's ECR half; returns the result of CompleteKeyExchange and fills exp.
uint32_t RunKeyExchange(CVovSession* s, const ExchangeOptions& o, Expected* exp);

// Lines of the log that contain the text.
size_t CountLogLines(const std::string& dir, const std::string& text);

}  // namespace cryptokit

// A configuration in a scratch directory with every log switch on and one
// interface COM1, whose session the tests drive.
class CryptoTest : public ::testing::Test {
protected:
    void SetUp() override;
    bool Logged(const std::string& text) const { return zeptest::LogContains(dir.path(), text); }

    zeptest::TempDir dir;
    CVovInterface* intf = nullptr;
    CVovSession* session = nullptr;
};
