// Message layer: the header, the regrouping into the protocol's groups with
// the HMAC over the banking group, compression, the exchange repeated while
// the ECR is busy, and the checks of the answer. SendToOkc is the one entry
// of every command; VOD_CommonFunc (ZepLinkComm.h) sends a caller's own
// message through the same exchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CVovInterface;

// The largest message the library handles; every command's work buffer.
constexpr uint16_t kMessageBufferSize = 0x6000;

// Message type bits.
constexpr uint32_t kMsgTypeEncryptedBit = 0x100;   // 0xFF8Bxx, 0xFF8Fxx
constexpr uint32_t kMsgTypeAnswerBit = 0x400;      // 0xFF8Exx, 0xFF8Fxx
constexpr uint32_t kMsgTypeCompressedBit = 0x1000; // on the wire only
constexpr uint32_t kMsgTypeNoReply = 0xFF8E90;     // no answer is awaited

// Capability word bits (granted by the ECR in the VALIDATE answer).
constexpr uint32_t kCapabilityCompress = 0x1;      // compress bodies above 100 bytes
constexpr uint32_t kCapabilityPlainTypes = 0x2;    // send encrypted types plain

// Size of the three header TLVs (DF8208, DF8209, DF820A).
constexpr uint16_t kMessageHeaderSize = 21;

// Work buffers of the commands (callers pass kMessageBufferSize): zero-filled
// when allocated, cleared whole when they are released (a request or an
// answer may hold a password), null when there is no memory. A thread keeps
// a few released ones, cleared, for its next allocations.
void* AllocBuffer(uint16_t size);
void FreeBuffer(void* p);
// The i-th buffer the calling thread keeps (its size in *size), or null.
const uint8_t* KeptBuffer(int i, uint16_t* size);
// Sets n bytes to zero in a way the compiler cannot leave out, however dead
// the buffer looks; for everything that held a request or an answer.
void ClearBuffer(void* p, size_t n);
// A work buffer that is cleared and released when it goes out of scope.
struct WorkBufferRelease {
    void operator()(uint8_t* p) const { FreeBuffer(p); }
};
using WorkBuffer = std::unique_ptr<uint8_t, WorkBufferRelease>;
inline WorkBuffer MakeWorkBuffer() { return WorkBuffer(static_cast<uint8_t*>(AllocBuffer(kMessageBufferSize))); }

// Appends the header TLVs (process-order number, local date and time) at buf
// and advances the interface's counter. Returns their size, or max + 1 when
// they do not fit. *sentNumber (when given) receives the number sent.
uint16_t AddMessageHeader(CVovInterface* iface, uint8_t* buf, uint16_t max,
                          uint32_t* sentNumber = nullptr);

// Regroups the flat TLV list in buf (*len bytes) into the V3 groups with the
// HMAC over the banking group, working in the interface's buffers (the
// caller holds the interface lock). 0, or 0xF022 / 0xF03E / 0xF005 (a TLV that
// runs past the list).
int32_t ConvertBufferToV3(CVovInterface* iface, uint8_t* buf, uint16_t max, uint16_t* len);

// The pairing packages' grouping. On failure *len becomes max + 1 and buf is
// left as it was.
void ConvertPairingBufferToV3(uint8_t* buf, uint16_t* len, uint16_t max);

// Appends 0xDFEFBD with 01 00 00 00; returns its size (>= max: did not fit).
uint16_t AddDataFlagTlv(uint8_t* buf, uint16_t max);

// Sends one command and checks its answer. buf holds *len request bytes and
// must have room for kMessageBufferSize bytes: on 0 it holds the answer body
// and *len its length; *replyType is set once an answer was received.
// Null arguments or a negative *len give 0xF002.
// A failure leaves *len at the request's length: *answerLen (when given)
// receives the answer body's length whenever a body came into buf, also
// with the ECR's non-zero error code or a wrong process-order number, and
// is left as it was otherwise.
int32_t SendToOkc(CVovInterface* iface, uint32_t type, uint8_t* buf, int32_t* len,
                  uint32_t* replyType, int32_t timeout, int32_t* answerLen = nullptr);

// The answer half of SendToOkc, without a line: answer holds the received
// message (serial number, type, length, body; answerLen bytes). The body goes
// to buf (kMessageBufferSize bytes), decompressed when the type says so; then
// the ECR's error code and the echoed process-order number are checked.
// *replyType is set once the type could be read, *bodyLen once the body is in
// buf. 0, 0xF005, a decompression code, the ECR's code or 0xF027.
int32_t UnwrapOkcAnswer(CVovInterface* iface, const uint8_t* answer, uint32_t answerLen,
                        uint32_t sentNumber, uint8_t* buf, uint32_t* replyType, int32_t* bodyLen);
