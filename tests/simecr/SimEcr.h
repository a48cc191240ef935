// Simulated ECR, protocol half: takes one request message (12-byte serial
// prefix and the message TLV) and gives the answer message. It does the ECR
// side of the pairing with a real 2048-bit prime and the stand-in ECR
// certificates, decrypts, decompresses and checks every request (counter,
// grouping, HMAC), and answers plain, encrypted or compressed, with faults on
// request. The transport (SimTransport.h) calls Handle for every frame.
//
// Test equipment: it calls mbed TLS directly and keeps its own TLV and
// compression code, so that it checks the library instead of mirroring it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SimTransport.h"
#include "ZepLinkPairing.h"

class CVovInterface;

namespace simecr {

class SimEcrData;
class SimDialogs;
class SimFunctions;

// ---- Small codec of the test side ---------------------------------------------

struct TlvItem {
    uint32_t tag = 0;
    Bytes value;
};

// One TLV: 2- or 3-byte tag by the protocol's rule, 1-3 length bytes.
Bytes EncodeTlv(uint32_t tag, const Bytes& value);
Bytes EncodeTlv(uint32_t tag, const void* value, size_t n);
Bytes EncodeTlvBcd(uint32_t tag, uint64_t number, size_t width);
// Splits a list; false when a TLV runs past the end.
bool DecodeTlvList(const uint8_t* p, size_t n, std::vector<TlvItem>* out);
bool DecodeTlvList(const Bytes& b, std::vector<TlvItem>* out);
// First TLV with the tag in the list (not descending); null when absent.
const TlvItem* FindTlv(const std::vector<TlvItem>& list, uint32_t tag);
uint64_t BcdValue(const Bytes& v);
Bytes Bcd(uint64_t number, size_t width);
void Append(Bytes& to, const Bytes& more);

// The protocol's byte-run codec, written again for the test side.
Bytes SimCompress(const Bytes& plain);
// false for an invalid block or one that runs past the input.
bool SimDecompress(const Bytes& packed, Bytes* plain);

// ---- The simulated ECR -------------------------------------------------------

enum class EcrKey { Rsa, Ec };

enum class Package { Init = 0, KeyReq = 1, Close = 2, Validate = 3 };

// What goes wrong in one pairing answer.
enum class PairingFault {
    None,
    ErrorCode,        // DFEF06 holds a non-zero BCD code (pairingErrorCode)
    ErrorChars,       // DFEF06 holds the characters "00" (VALIDATE: reads as 3030)
    NoErrorCode,      // DFEF06 left out
    WrongType,        // answer of another message type
    ShortAnswer,      // 13 bytes only
    TruncatedTlv,     // the answer TLV claims more bytes than follow
    OldDriver,        // DFEF14 "16092008"
    NoCertificate,    // INIT without DFEF01
    ZeroRandom,       // INIT DFC10E all zero
    ZeroPrime,        // INIT DFEF0C all zero
    NoPrime,          // INIT without DFEF0C
    ZeroGenerator,    // INIT DFEF0D all zero
    ZeroCryptogram,   // KEYREQ DFEF03 all zero
    ZeroSignature,    // KEYREQ DFEF0A all zero
    BadSignature,     // KEYREQ DFEF0A all 0xFF
    NoAnswer,         // nothing is sent back
    // Answer shapes a real ECR may send (the library must pair with them,
    // except GeneratorLeadingZero):
    GeneratorPadded,       // INIT DFEF0D "02" followed by 255 zero bytes
    GeneratorLeadingZero,  // INIT DFEF0D "00 02"
    PrimeExtraByte,        // INIT DFEF0C the prime and one more byte (257 bytes)
    LongCryptogram,        // KEYREQ DFEF03 of 272 bytes: A and 16 more, signed whole
};

// What goes wrong in a command answer.
enum class CommandFault {
    None,
    WrongCounter,         // echoed DF8208 is the number sent plus one
    NoCounter,            // DF8208 left out
    ErrorCode,            // DFEF06 = commandErrorCode
    BadPadding,           // encrypted answer whose padding byte is 0
    WrongCipherLength,    // encrypted answer whose length is not a multiple of 16
    InvalidCompressed,    // compressed answer with a block of kind 3
    ShortBody,            // answer TLV claims more bytes than follow
    NoAnswer,             // nothing is sent back
};

enum class AnswerForm { Mirror, Plain, Encrypted };

// One request as the ECR understood it.
struct SimRequest {
    Bytes prefix;               // the 12 bytes before the message TLV
    uint32_t wireType = 0;      // as received
    uint32_t type = 0;          // without the compression bit
    bool encrypted = false;
    bool compressed = false;
    Bytes body;                 // decrypted and expanded TLV list
    std::vector<TlvItem> top;       // its top-level TLVs
    uint32_t counter = 0;       // DF8208 of DF02
    bool hasCounter = false;
    Bytes banking;              // DF6E content
    bool hmacPresent = false;
    bool hmacOk = false;
};

// What a command handler answers (the DF02 header group is added around it).
struct SimAnswer {
    Bytes tlvs;                 // TLVs after DF02
    uint16_t errorCode = 0;     // DFEF06 in DF02 (BCD of the four digits)
    bool noAnswer = false;
    bool beforeHeader = false;  // the TLVs go ahead of DF02
    bool noErrorCode = false;   // DFEF06 left out of DF02
    uint32_t answerType = 0;    // not 0: the answer's type instead of the request's
};

class SimEcr {
public:
    // dataDir: the stand-in protocol data (empty: the repository's data/standin).
    explicit SimEcr(EcrKey key = EcrKey::Rsa, const std::string& dataDir = "");
    virtual ~SimEcr();
    SimEcr(const SimEcr&) = delete;
    SimEcr& operator=(const SimEcr&) = delete;

    // One request message in; false when no answer is to be sent.
    bool Handle(const uint8_t* request, size_t n, Bytes* answer);
    Bytes HandleOrEmpty(const Bytes& request);

    static const char kSerial[13];   // "SIM000012345"
    static std::string DefaultDataDir();

    // ---- Switches (set them between exchanges) ----
    void SetZepVersion(uint16_t v);                // reported in INIT and every answer (default 2)
    void SetCapabilityWord(uint32_t w);            // granted in VALIDATE (default 0)
    void SetCertificateFile(const std::string& file);   // a file of dataDir, PEM or DER
    void SetCertificateBytes(const Bytes& raw);    // sent as they are
    void SetPairingFault(Package p, PairingFault f, uint16_t code = 2083);
    void SetCommandFault(CommandFault f, uint16_t code = 2083);
    void SetAnswerForm(AnswerForm f);
    void SetCompressAnswers(bool always);          // compress even when not granted
    void SetKeyCheckFailCode(uint16_t code);       // answer to a wrong key check (default 2101)
    // Data and set-data requests go to this model (null: to OnCommand).
    void AttachData(SimEcrData* data);
    // Dialogs, batches and background transactions go to this model first.
    void AttachDialogs(SimDialogs* dialogs);
    // Function, item and payment-ticket requests go to this model.
    void AttachFunctions(SimFunctions* functions);

    // ---- Observations ----
    bool Paired() const;
    std::vector<SimRequest> Requests() const;
    SimRequest LastRequest() const;
    size_t RequestCount() const;
    // Protocol faults the ECR found in the library's requests.
    std::vector<std::string> Violations() const;
    // Result of the last CLOSE's key check.
    bool KeyCheckOk() const;
    // Fingerprint decrypted from the last VALIDATE.
    Bytes Fingerprint() const;
    // DFC107-DFC109 of the last INIT.
    std::string DeviceBrand() const;
    std::string DeviceModel() const;
    std::string DeviceSerial() const;
    // Serial number prefix of the last request.
    Bytes LastPrefix() const;
    // Encrypts a body as the ECR does (tests build their own answers).
    Bytes EncryptBody(const Bytes& plain) const;

protected:
    // Answer of a command (everything but the pairing packages). The default
    // echoes the banking group back and reports the ZEP version. Runs with
    // the ECR's lock held.
    virtual void OnCommand(const SimRequest& request, SimAnswer* answer);
    void Violation(const std::string& text);
    uint16_t ZepVersion() const { return zepVersion_; }

private:
    struct Crypto;

    bool HandleLocked(const uint8_t* request, size_t n, Bytes* answer);
    bool HandlePairing(uint32_t type, const std::vector<TlvItem>& top, Bytes* answer);
    Bytes PairingAnswer(Package p, uint32_t answerType, Bytes body);
    Bytes AnswerMessage(uint32_t type, const Bytes& body) const;
    void CheckCounter(const SimRequest& r);
    void CheckCommandGroups(SimRequest& r);
    void CheckPairingGroups(Package p, const std::vector<TlvItem>& top);
    Bytes HeaderGroup(uint32_t counter, bool withCounter, const Bytes& extra) const;
    bool PackageFault(Package p, PairingFault f) const;

    mutable std::mutex mu_;
    std::unique_ptr<Crypto> c_;
    std::string dataDir_;
    EcrKey key_;
    uint16_t zepVersion_ = 2;
    uint32_t capabilityWord_ = 0;
    Bytes certificate_;
    PairingFault pairingFault_[4] = {PairingFault::None, PairingFault::None, PairingFault::None,
                                     PairingFault::None};
    uint16_t pairingErrorCode_ = 2083;
    CommandFault commandFault_ = CommandFault::None;
    uint16_t commandErrorCode_ = 2083;
    AnswerForm answerForm_ = AnswerForm::Mirror;
    bool compressAlways_ = false;
    uint16_t keyCheckFailCode_ = 2101;
    bool paired_ = false;
    bool keyCheckOk_ = false;
    bool keysReady_ = false;
    int64_t lastCounter_ = -1;
    std::vector<SimRequest> requests_;
    std::vector<std::string> violations_;
    Bytes fingerprint_;
    std::string deviceBrand_, deviceModel_, deviceSerial_;
    Bytes lastPrefix_;
    SimEcrData* data_ = nullptr;
    SimDialogs* dialogs_ = nullptr;
    SimFunctions* functions_ = nullptr;
};

// ---- The ECR on a line, with its interface in the library --------------------------

enum class Line { Tcp, Pty };

// Serves an ECR on loopback TCP or on a pseudo-terminal and creates a
// library interface that talks to it. The test sets the configuration path
// (SetXmlFilePath) before.
class SimEcrLink {
public:
    SimEcrLink(SimEcr& ecr, Line line, const std::string& id = "SIMECR", uint32_t commTimeOut = 5000);
    ~SimEcrLink();
    SimEcrLink(const SimEcrLink&) = delete;
    SimEcrLink& operator=(const SimEcrLink&) = delete;

    // 0 when the line and the interface are up, else the failing code.
    uint32_t Status() const { return status_; }
    uint32_t Handle() const { return handle_; }
    CVovInterface* Interface() const { return iface_; }
    SimTransport& Transport() { return *transport_; }
    Line GetLine() const { return line_; }

    // A pairing with the default request; response may be null.
    uint32_t Pair(ST_PAIRING_RESPONSE* response = nullptr);
    static ST_PAIRING_REQUEST DefaultRequest();

private:
    SimEcr& ecr_;
    Line line_;
    std::unique_ptr<SimTransport> transport_;
    uint32_t status_ = 0;
    uint32_t handle_ = 0;
    CVovInterface* iface_ = nullptr;
};

}  // namespace simecr
