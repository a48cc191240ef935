// Link framing and exchange: frames a message for the wire, sends it with
// retries until the ECR acknowledges it, receives and checks the answer
// frame, and wraps one request/answer exchange (open, serial-number prefix,
// encryption, send, receive, decryption, close). Also the one-byte ping and
// the link helpers of the pairing.
//
// Every function here runs under the interface lock (the caller's, or taken
// by PingExchange itself). The settings of one exchange are the snapshot the
// connection took when it was opened (CVovConnection::Settings).
#pragma once

#include <cstddef>
#include <cstdint>

class CVovInterface;

// Control bytes of the line.
constexpr uint8_t kLinkStx = 0x02;
constexpr uint8_t kLinkEtx = 0x03;
constexpr uint8_t kLinkEot = 0x04;
constexpr uint8_t kLinkAck = 0x06;
constexpr uint8_t kLinkBusy = 0x11;
constexpr uint8_t kLinkNak = 0x15;
constexpr uint8_t kLinkPing = 0x57;

// Largest message (frame data) in either direction, and the frame around it.
constexpr uint32_t kLinkMaxData = 24576;
constexpr uint32_t kLinkFrameRoom = 24584;
// The ECR serial number that prefixes every message.
constexpr uint32_t kLinkSerialLength = 12;

// Writes one frame: STX, length (high byte first), data, LRC, ETX over a
// serial line; length, data, LRC over TCP. 0, or 0xF010 when the frame
// could not be written whole.
uint32_t SendFrame(CVovInterface* iface, const uint8_t* data, int32_t n);
// Reads one acknowledgement byte: 0xF01D ACK, 0xF01E NAK, 0xF01C BUSY,
// 0xF009 EOT, 0xF003 anything else or nothing.
uint32_t WaitAck(CVovInterface* iface, uint32_t timeout);
// Sends the message framed, up to RetryCounter times (0 counts as 1) until it
// is acknowledged (serial). 0; 0xF01C (BUSY, at once), 0xF009, 0xF01B, 0xF010
// over serial; 0 or 0xFFFFFFFF over TCP (one attempt, no acknowledgement).
uint32_t SendWithRetry(CVovInterface* iface, const uint8_t* message, int32_t n);
// One control byte over serial (the write's result); over TCP nothing is
// written and 1 is returned.
int32_t SendControlByte(CVovInterface* iface, uint8_t byte);
// Receives one answer frame into data (capacity bytes). 0 with *outLen set,
// or 0xF000, 0xF003, 0xF005, 0xF007, 0xF00C, 0xF00D, 0xF00E, 0xF012, 0xF01C,
// 0xF01F, 0xF03F. Once the length is known, the whole frame must have come
// within FrameDeadlineMs of its first byte, else it counts as cut (0xF01F).
// *touched (may be null) becomes at least the count of data bytes written,
// also on failure, for the caller's wipe.
uint32_t ReceiveFrame(CVovInterface* iface, uint8_t* data, int32_t capacity, int32_t* outLen,
                      uint32_t timeout, int32_t* touched = nullptr);
// The caller's time-out plus 10 ms per declared byte: far more than any ECR
// needs, but a peer that sends a byte now and then cannot hold a call for
// hours (a TCP read waits at least 3000 ms, and a serial read only watches
// the gap once the answer has begun).
uint64_t FrameDeadlineMs(uint32_t timeout, int32_t declared);
// ReceiveFrame up to RetryCounter times (0 counts as 1) over serial, with ACK
// after a good frame and NAK after a bad one; EOT ends it without NAK. Once
// over TCP.
// *touched as for ReceiveFrame, over all attempts.
uint32_t ReceiveWithRetry(CVovInterface* iface, uint8_t* data, uint32_t capacity, uint32_t timeout,
                          int32_t* outLen, int32_t* touched = nullptr);
// Writes the TLV (type, body), the body encrypted when type has bit 0x100.
// Returns the size written; 0 when the encryption failed (*cryptoResult has
// its code), or 0xF03E when the TLV does not fit below outMax.
uint32_t PrepareEncryptedPackage(CVovInterface* iface, int32_t* cryptoResult, uint8_t* out,
                                 uint16_t outMax, uint32_t type, const uint8_t* body,
                                 uint16_t bodyLen);
// One request/answer exchange. out receives the answer message (serial
// number, type, length, body; an encrypted body replaced by its plaintext),
// *outLen its length. The caller holds the interface lock.
uint32_t ExchangeEcrMessage(CVovInterface* iface, uint32_t type, const uint8_t* body,
                            uint32_t bodyLen, uint8_t* out, uint32_t outMax, uint32_t* outLen,
                            int32_t timeout);
// The answer half of the exchange, without a line: received holds the
// message as it came (got bytes; the serial number in it may be rewritten).
// Takes the ECR's serial number, checks the declared body, keeps a plain
// answer's ZEP version and writes the answer message to out, an encrypted
// body decrypted (through plain, kLinkMaxData bytes, of which no more than
// got are written). 0, 0xF005, 0xF03E or the session's code; *outLen as
// ExchangeEcrMessage leaves it.
uint32_t UnwrapExchangeAnswer(CVovInterface* iface, uint8_t* received, int32_t got, uint8_t* plain,
                              uint8_t* out, uint32_t outMax, uint32_t* outLen);
// Writes one byte unframed and reads one byte back, under the interface lock.
// 0 with *reply set, 2 (TRAN_RESULT_TIMEOUT) or 0xF000.
uint32_t PingExchange(CVovInterface* iface, uint8_t byte, uint8_t* reply, int32_t timeout);
// Opens the connection (taking the settings for this exchange). 0 or 0xF024.
// A TCP connect waits at most connectTimeoutMs (0: 3000 ms).
uint32_t CheckConnection(CVovInterface* iface, uint32_t connectTimeoutMs = 0);
// *result becomes 0xF000 when it was not 0 or when the connection is not open.
void CheckPortOpen(CVovInterface* iface, int32_t* result);
void CheckPortOpen(CVovInterface* iface, uint32_t* result);
// Lists the serial ports of the machine in the log.
void LogComPortsStatus(CVovInterface* iface);
// 0 when any byte of value is not zero, else 0xF023 and a line of the kind.
uint32_t CheckEcrValue(CVovInterface* iface, uint32_t kind, const char* label,
                       const uint8_t* value, int32_t n);

// What a byte sequence handed to a trace dump is, so that the values of
// secret tags in plain messages can be masked.
enum class LinkView : uint8_t {
    SerialFrame,   // STX, length, message, LRC, ETX (or a part from the start)
    TcpFrame,      // length, message, LRC (or a part from the start)
    Message,       // serial number, type, length, body
    Body,          // a TLV list
};
// Copies n bytes to out with the values of secret tags (IsSecretTag and the
// password dialog's values) replaced by '*', walking the groups as the TLV
// dump does; a value cut by the end of the bytes is masked as far as it goes.
// Encrypted bodies are shown as they are (ciphertext); compressed plain
// bodies, bytes behind a message's declared body and groups nested deeper
// than ten levels are masked whole. Bytes that are no frame of the given view
// (control bytes, noise) are copied unchanged.
void MaskLinkBytes(LinkView view, const uint8_t* bytes, size_t n, uint8_t* out);
// A COMM hex dump of the bytes, masked as above.
void TraceLinkBytes(CVovInterface* iface, const char* srcFile, int srcLine, const char* title,
                    LinkView view, const uint8_t* bytes, size_t n);

// The receive state machine of ReceiveFrame, fed from any source.
class CVovFrameParser {
public:
    // Feed results besides 0 and the error codes.
    static constexpr uint32_t kMore = 1;         // give it the next chunk
    static constexpr uint32_t kLoneBusy = 2;     // TCP: 0x11 alone; ask ResolveLoneBusy
    static constexpr uint32_t kNoStx = 3;        // no STX; finish with RejectNoStx

    // iface only names the interface in the trace lines (may be null).
    CVovFrameParser(CVovInterface* iface, uint8_t* data, int32_t capacity, bool tcp);
    // Bytes to ask for in the next read.
    uint32_t WantBytes() const;
    // Data bytes copied so far.
    int32_t Received() const { return received_; }
    // Whether the length field has been read, and the length it declared.
    bool LengthKnown() const { return state_ >= Data; }
    int32_t Expected() const { return expected_; }
    // Consumes a chunk (bytes after a decision are not looked at).
    uint32_t Feed(const uint8_t* chunk, uint32_t n);
    // After kLoneBusy: followed is whether a further byte came within the
    // inter-character time-out. kMore (it was a length byte) or 0xF01C.
    uint32_t ResolveLoneBusy(bool followed);
    // After kNoStx: moreIgnored bytes of the line were discarded as well.
    // Returns 0xF00C.
    uint32_t RejectNoStx(uint32_t moreIgnored);

private:
    enum State : uint8_t { WaitStx, LenHigh, LenLow, Data, Lrc, Etx };
    CVovInterface* iface_;
    uint8_t* data_;
    int32_t capacity_;
    bool tcp_;
    State state_;
    int32_t received_ = 0;
    int32_t expected_ = 0;
    uint8_t lrc_ = 0;
    uint32_t ignored_ = 0;
};
