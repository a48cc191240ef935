// Pairing and session-crypto state of one interface, in memory only: the
// randoms and key-agreement values of the pairing, the ECR's certificate and
// signature, the session keys, and the ECR serial number of the link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "VovPolarSSL.h"
#include "ZepLinkNames.h"

class CVovInterface;

// Result codes of the session steps.
constexpr uint32_t kSessionKeyError = DLL_RETCODE_KEY_ERROR;          // random source failed
constexpr uint32_t kSessionDecryptionError = DLL_RETCODE_DECRYPTION_ERR;
constexpr uint32_t kSessionPrimeError = DLL_RETCODE_PRIME_NUMBER_ERR;
constexpr uint32_t kSessionEncryptionError = DLL_RETCODE_ENCRYPTION_ERR;
constexpr uint32_t kSessionPaddingError = DLL_RETCODE_PADDING_ERROR;
constexpr uint32_t kSessionMismatchError = DLL_RETCODE_ENC_DEC_MISTMATCH_ERROR;
constexpr uint32_t kSessionCertificateDll = DLL_RETCODE_INVALID_CERTIFICATE_DLL;
constexpr uint32_t kSessionCertificateEcr = DLL_RETCODE_INVALID_CERTIFICATE_ECR;
constexpr uint32_t kSessionSignatureEcr = DLL_RETCODE_INVALID_SIGN_ECR;
constexpr uint32_t kSessionBufferOverflow = DLL_RETCODE_MAX_BUFFER_OVERFLOW;
constexpr uint32_t kSessionHashError = DLL_RETCODE_HASH_CALCULATE_ERROR;

// Size of the link's message buffers: the default bound of the message
// encryption and decryption output.
constexpr uint32_t kSessionMessageBufferSize = 24576;

// Protocol data compiled in at build time (generated from the files of
// ZEP_PROTOCOL_DATA_DIR by cmake/ProtocolData.cmake). PEM certificates are
// counted with their terminating zero.
struct VovProtocolData {
    bool present;   // false: built without protocol data, pairing is refused
    bool standIn;   // the repository's stand-in test set
    const uint8_t* ecRoot; size_t ecRootLength;
    const uint8_t* ecSub; size_t ecSubLength;
    const uint8_t* rsaRoot; size_t rsaRootLength;
    const uint8_t* rsaSub; size_t rsaSubLength;
    const uint8_t* masterLabel; size_t masterLabelLength;          // 11 bytes
    const uint8_t* expansionLabel; size_t expansionLabelLength;    // 16 bytes
    const uint8_t* keyCheckPlain; size_t keyCheckPlainLength;      // 32 bytes
};
const VovProtocolData& GetProtocolData();

// Checks an ECR signature over data with the key of an ECR certificate: the
// SHA-256 of data is the signed value. 0 when it verifies.
int VerifyEcrSignature(const uint8_t* data, uint32_t dataLength, const uint8_t* signature,
                       uint32_t signatureLength, const uint8_t* certificate,
                       uint32_t certificateLength);

class CVovSession {
public:
    static constexpr uint32_t kSerialLength = 12;
    static constexpr uint32_t kRandomLength = 16;
    static constexpr uint32_t kNumberLength = 256;       // prime, exponent, cryptograms
    static constexpr uint32_t kCertificateMax = 2048;
    static constexpr uint32_t kCryptogramAMax = 272;
    static constexpr uint32_t kSignatureMax = 256;
    static constexpr uint32_t kKeyCheckBlockSize = 64;    // 32 bytes are sent
    static constexpr uint32_t kEncryptedFingerprintSize = 64;  // 32 bytes are sent
    static constexpr uint32_t kPadUnit = 32;

    explicit CVovSession(CVovInterface* owner);
    ~CVovSession();
    CVovSession(const CVovSession&) = delete;
    CVovSession& operator=(const CVovSession&) = delete;

    CVovInterface* Owner() const { return owner_; }

    // Clears the pairing state (the pairing-done byte first).
    void Reset();
    // Unpairs and wipes the session keys, the key check block, the randoms
    // and every value derived from them, when the interface is removed or
    // its pairing failed. The caller holds the interface lock.
    void ForgetKeys();
    // True when none of those values holds a non-zero byte.
    bool KeysForgotten() const;

    // The ECR's 12-character serial number, terminated; empty while unknown.
    // For callers holding the interface lock, as every writer does.
    const char* EcrSerial() const { return ecrSerial_; }
    const char* GetEcrSerial() const { return ecrSerial_; }
    // A whole copy for any thread (the trace prefix): 13 bytes, terminated.
    void CopyEcrSerial(char out[kSerialLength + 1]) const;
    // Stores the first min(length, 12) bytes, e.g. the 12-byte prefix of an
    // answer. Two blanks at positions 10 and 11 become zero bytes, in the
    // caller's buffer too.
    void SetEcrSerial(uint8_t* bytes, uint32_t length);
    void SetEcrSerial(char* bytes, uint32_t length) {
        SetEcrSerial(reinterpret_cast<uint8_t*>(bytes), length);
    }

    uint8_t IsPaired() const { return paired_; }
    void SetPaired() { paired_ = 1; }
    uint32_t GetCapabilityWord() const { return capabilityWord_; }
    void SetCapabilityWord(uint32_t word) { capabilityWord_ = word; }
    uint8_t GetCertKeyType() const { return certKeyType_; }
    void SetCertKeyType(uint8_t type) { certKeyType_ = type; }

    // Values the pairing packages send.
    const uint8_t* GetRandomA() const { return randomA_; }
    uint32_t GetRandomALength() const { return kRandomLength; }
    const uint8_t* GetCryptogramB() const { return cryptogramB_; }
    uint32_t GetCryptogramBLength() const { return kNumberLength; }
    const uint8_t* GetKeyCheckBlock() const { return keyCheckBlock_; }
    const uint8_t* GetEncryptedFingerprint() const { return encryptedFingerprint_; }

    // Setters of what the ECR sends: each zeroes its field, then copies at
    // most the field's width.
    void SetCertificate(const uint8_t* bytes, uint32_t length);
    void SetPrime(const uint8_t* bytes, uint32_t length);
    void SetGenerator(const uint8_t* bytes, uint32_t length);
    void SetEcrRandom(const uint8_t* bytes, uint32_t length);
    void SetCryptogramA(const uint8_t* bytes, uint32_t length);
    void SetSignature(const uint8_t* bytes, uint32_t length);

    // Pairing steps, in the order the pairing calls them.
    uint32_t CreateRandomA();                       // 0 or 0xF017
    uint32_t VerifyCertificateChain();              // 0, 0xF039 or 0xF03A
    uint32_t CreateCryptogramB();                   // 0, 0xF017, 0xF02D or 0xF03A
    // 0, 0xF03D, 0xF02D, 0xF02E, 0xF028, 0xF030 or 0xF03A
    uint32_t CompleteKeyExchange(uint32_t zepVersion);
    uint32_t EncryptFingerprint(const uint8_t fingerprint[32]);  // 0, 0xF02E or 0xF030

    // Message traffic after the pairing. out may not overlap the input
    // unless it is the same buffer. outMax bounds what is written to out.
    // Encrypt: 0, 0xF02E, or 0xF03E when the padded body would not fit.
    uint32_t EncryptMessage(const uint8_t* plain, uint32_t length, uint8_t* out,
                            uint32_t* outLength, uint32_t outMax = kSessionMessageBufferSize);
    // Decrypt: 0, 0xF028 (also for a length that is not a multiple of 16),
    // 0xF02F, or 0xF03E when the ciphertext is longer than outMax.
    uint32_t DecryptMessage(const uint8_t* cipher, uint32_t length, uint8_t* out,
                            uint32_t* outLength, uint32_t outMax = kSessionMessageBufferSize);
    // HMAC-SHA-256 with KHMAC over the bytes: 0, or 0xF029 (out all zero)
    // when it cannot be made, and then nothing may be sent.
    uint32_t ComputeHmac(const uint8_t* data, uint32_t length, uint8_t out[32]);

    // Helpers of the steps.
    // Raw EC signature (r then s, rawLength / 2 bytes each) to DER; returns
    // the DER length (0 when it would not fit outMax).
    static uint32_t RawSignatureToDer(const uint8_t* raw, uint32_t rawLength, uint8_t* out,
                                      uint32_t outMax);
    uint32_t ModExp(const uint8_t* base, uint32_t baseLength, const uint8_t* exponent,
                    uint32_t exponentLength, const uint8_t* modulus, uint32_t modulusLength,
                    uint8_t* out, uint32_t outLength);
    // First 32-byte block of TLS 1.2 P_SHA256(key, label || seed); false on
    // a dependency failure.
    static bool DeriveKey(const uint8_t* key, uint32_t keyLength, const uint8_t* label,
                          uint32_t labelLength, const uint8_t* seed, uint32_t seedLength,
                          uint8_t out[32]);
    // Front padding to a multiple of 32 (1 to 32 bytes of value n). Add needs
    // room for length + 32; false when capacity is too small.
    static bool AddFrontPadding(uint8_t* buffer, uint32_t* length, uint32_t capacity);
    static bool RemoveFrontPadding(uint8_t* buffer, uint32_t* length);
    uint32_t ReportVerifyResult(int result, uint32_t flags);
    uint32_t GenerateRandom(uint8_t* out, uint32_t length);

    // False, with a log line, when the build has no protocol data: every
    // step that needs it then refuses with 0xF03A.
    static bool CheckProtocolData(CVovInterface* intf, const VovProtocolData& data);

private:
    struct SecretField {
        uint8_t* bytes;
        size_t size;
    };
    static constexpr size_t kSecretFieldCount = 14;
    // The one list of what ForgetKeys wipes.
    void SecretFields(SecretField (&out)[kSecretFieldCount]);
    bool CheckPrimeAndGenerator();

    void StoreEcrSerial(const char serial[kSerialLength + 1]);

    CVovInterface* owner_;
    // Guards the serial number against the trace of other threads; taken
    // last, and nothing is taken or traced under it.
    mutable std::mutex serialLock_;
    uint8_t certKeyType_ = 0;
    uint8_t paired_ = 0;
    char ecrSerial_[kSerialLength + 1] = {};
    uint8_t encryptedFingerprint_[kEncryptedFingerprintSize] = {};
    uint8_t randomA_[kRandomLength] = {};
    uint8_t randomAReady_ = 0;
    uint8_t exponentB_[kNumberLength] = {};
    uint8_t ecrRandom_[kRandomLength] = {};
    uint8_t certificate_[kCertificateMax] = {};
    int32_t certificateLength_ = 0;
    uint8_t certificateVerified_ = 0;   // the chain check passed for these bytes
    uint8_t prime_[kNumberLength] = {};
    uint32_t primeLength_ = 0;       // bytes copied into the field
    uint8_t generator_[kNumberLength] = {};   // only its first byte is used
    uint32_t capabilityWord_ = 0;
    uint8_t cryptogramA_[kCryptogramAMax] = {};
    int32_t cryptogramALength_ = 0;
    uint8_t signature_[kSignatureMax] = {};
    int32_t signatureLength_ = 0;
    uint8_t cryptogramB_[kNumberLength] = {};
    uint8_t keyCheckBlock_[kKeyCheckBlockSize] = {};
    uint8_t sharedSecret_[kNumberLength] = {};
    uint8_t messageIv_[16] = {};
    uint8_t kHmac_[32] = {};
    uint8_t hmacState_[vovssl::kHmacStateSize] = {};   // kHmac_'s padded blocks, hashed
    uint8_t hmacStateReady_ = 0;
    uint8_t kEnc_[32] = {};
    uint8_t masterSecret_[32] = {};
    uint8_t ivPrf_[32] = {};
    uint8_t keyCheckIv_[16] = {};
};
