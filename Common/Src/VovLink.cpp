// Link framing and exchange: frames, acknowledgements and retries, the
// receive state machine, one request/answer exchange with the session's
// encryption, the ping, and the masked dumps of what crosses the line.
#include "VovLink.h"

#include <cstring>
#include <new>

#include "Functions.h"
#include "VovCompress.h"
#include "VovConnection.h"
#include "VovInterface.h"
#include "VovPlatform.h"
#include "VovSession.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepFuntions.h"
#include "ZepLinkComm.h"
#include "ZepLinkNames.h"

// Carries one request to the ECR and brings back its answer. ExchangeEcrMessage takes the
// interface's work buffers, opens the link, puts the ECR serial before the message, encrypts the
// body if the type asks for it, sends the frame, receives through CVovFrameParser, unwraps the
// answer for the caller and closes the link. A serial line adds STX, ETX and ACK or NAK with
// retries; over TCP a frame is length, data and LRC and is tried once. Exchanges on one interface
// must not overlap, since they share its buffers and connection.
static const char kSourceFile[] = "Common/Src/VovLink";

namespace {

const char kDashes[] =
    "---------------------------------------------------------------------------------";
static_assert(sizeof kDashes == 82, "a line of 81 dashes");

constexpr uint32_t kTagZepVersion = VOD_TAG_VOD_VERSIYON;
constexpr int kSendRetryPauseMs = 1000;
constexpr uint64_t kFrameMsPerByte = 10;
constexpr uint8_t kMaskByte = '*';

uint8_t RetryCount(const CVovConnection* c) {
    uint8_t n = c->Settings().RetryCounter;
    return n ? n : 1;   // no attempt at all would report a frame never sent
}

// Masks a list in place, walking it as the TLV dump does.
class Masker : public TlvTreeWalk {
public:
    // The list given here must be the same writable buffer that is later passed to Walk. At finds
    // a byte by its offset from this start, so a walk over another buffer would put the mask at
    // wrong addresses.
    explicit Masker(uint8_t* list) : list_(list) {}

private:
    // The walk sees the bytes read-only; this is where they lie in the copy.
    uint8_t* At(const uint8_t* p) const { return list_ + (p - list_); }

    // A list nested deeper than the walk goes cannot be judged element by element, so its whole
    // length is masked.
    void TooDeep(int, const uint8_t* data, size_t length) override {
        memset(At(data), kMaskByte, length);
    }
    void Incomplete(int, const uint8_t*, size_t, int) override {}   // no value bytes follow
    // A secret element has its shown value bytes overwritten and returns false, as there is
    // nothing left to look into. For the others the result is e.group, which lets the walk go down
    // into groups and reach secrets nested there.
    bool Element(const TlvWalkElement& e, int, int*) override {
        if (e.secret) {
            memset(At(e.item->value), kMaskByte, e.shown);
            return false;
        }
        return e.group;
    }

    uint8_t* list_;
};

void MaskList(uint8_t* data, size_t length) {
    Masker m(data);
    m.Walk(1, data, length, 0);
}

// Expects the serial, then a type header, then the body. The declared length is cut to what is
// there: with 100 bytes declared and 40 present, 40 count as body; with 40 declared and 50
// present, the last 10 are masked without being parsed.
void MaskMessage(uint8_t* m, size_t n) {
    if (n <= kLinkSerialLength) return;
    uint8_t* typeAt = m + kLinkSerialLength;
    size_t rest = n - kLinkSerialLength;
    ZepTlvItem item;
    ZepReadTlvBounded(typeAt, rest, &item);
    if (item.headerSize == 0) return;
    uint8_t* body = typeAt + item.headerSize;
    size_t avail = rest - item.headerSize;
    size_t bodyLen = item.length < avail ? item.length : avail;
    if (item.tag & kMsgTypeEncryptedBit) return;   // ciphertext
    if (item.tag & kMsgTypeCompressedBit)
        memset(body, kMaskByte, bodyLen);          // plain text in its packed form
    else
        MaskList(body, bodyLen);
    // Bytes behind the declared body are no part of the message.
    memset(body + bodyLen, kMaskByte, avail - bodyLen);
}

// The one check before a dump of the line: nothing is copied, masked,
// expanded or formatted for a dump that will not be written.
bool LinkDumpWritten() {
    TraceEnsureLogFileChosen();
    return TraceKindEnabled(COMM);
}

// Expands a packed body into scratch (kLinkMaxData bytes). Returns how far
// scratch may have been written, also when the expansion failed (a block
// header stands for at most kCompressMaxBlock bytes), so that the caller
// wipes no more than that; *plainLen is 0 on failure.
size_t ExpandInto(const uint8_t* body, uint16_t n, uint8_t* scratch, uint16_t* plainLen) {
    *plainLen = 0;
    if (DecompressBuffer(body, n, scratch, static_cast<uint16_t>(kLinkMaxData), plainLen) == 0)
        return *plainLen;
    *plainLen = 0;
    // After a failure the real extent is unknown, so the upper bound is used: the input length
    // times the largest block, cut at kLinkMaxData. The product is formed in size_t, so the 16-bit
    // length cannot wrap.
    size_t bound = size_t(n) * kCompressMaxBlock;
    return bound < kLinkMaxData ? bound : kLinkMaxData;
}

// The first byte of a body that no expansion accepts (a tag byte, as every
// plain body begins with): the expansion would end at once with nothing.
bool NoBlockHeader(const uint8_t* body, uint16_t n) {
    // The top three bits of the first byte hold the block kind; 0xDF, for example, gives 6. An
    // empty body yields false here, which is why the caller tests for length 0 on its own.
    return n > 0 && (body[0] >> 5) > kCompressKindZeroRun;
}

void TracePlainMessage(CVovInterface* iface, const uint8_t* body, uint16_t bodyLen) {
    if (!LinkDumpWritten()) return;
    // An uncompressed body starts with a tag byte, which is no valid block:
    // it expands to nothing, and an empty dump writes no line.
    if (bodyLen == 0 || NoBlockHeader(body, bodyLen)) return;
    uint8_t* plain = new (std::nothrow) uint8_t[kLinkMaxData];
    // Without scratch memory just the dump is lost; the exchange itself does not depend on it.
    if (!plain) return;
    uint16_t n = 0;
    size_t touched = ExpandInto(body, bodyLen, plain, &n);
    TraceLinkBytes(iface, kSourceFile, __LINE__, "PLAIN MESSAGE >>>", LinkView::Body, plain, n);
    // Wiped by touched and not by n: a failed expansion reports n as 0 but may already have left
    // plain text in the buffer.
    ClearBuffer(plain, touched);
    delete[] plain;
}

// A password dialog's answer names its value tag only in the request: the
// dumps of the answer learn it here. A packed body is looked at expanded
// (through scratch, which the exchange uses for its answer afterwards).
// Returns how far scratch may have been written.
size_t CarryPasswordTag(uint32_t type, const uint8_t* body, uint32_t bodyLen, uint8_t* scratch) {
    uint32_t tag = 0;
    size_t touched = 0;
    // The search takes a 16-bit length. Longer bodies are cut at 65535 instead of being cast,
    // because a cast would turn 65546 into 10.
    const uint16_t n = static_cast<uint16_t>(bodyLen < 0xFFFF ? bodyLen : 0xFFFF);
    if (!(type & kMsgTypeCompressedBit)) {
        tag = ZepFindPasswordValueTag(body, n);
    } else {
        uint16_t plainLen = 0;
        touched = ExpandInto(body, n, scratch, &plainLen);
        if (plainLen) tag = ZepFindPasswordValueTag(scratch, plainLen);
    }
    // Called with 0 too when the request names no password tag, so the dumps of the answer get the
    // result of this request in either case.
    ZepCarrySecretTag(tag);
    return touched;
}

}  // namespace

// ---------------------------------------------------------------------------
// Masked dumps.

void MaskLinkBytes(LinkView view, const uint8_t* bytes, size_t n, uint8_t* out) {
    if (n == 0) return;
    // out needs room for n bytes and first receives a full copy. The masking then works on that
    // copy alone, so a dump can be taken in the middle of an exchange without changing the bytes
    // being sent or parsed.
    memcpy(out, bytes, n);
    size_t pos = 0;
    switch (view) {
    case LinkView::SerialFrame:
        if (bytes[0] != kLinkStx) return;   // a control byte or noise
        pos = 1;
        // fall through
    case LinkView::TcpFrame: {
        if (n < pos + 2) return;
        // The length is sent high byte first: 01 2C declares 300. If only 120 bytes follow, 120
        // are handed to the mask, so a cut-off frame is not read or written past its end.
        size_t declared = (size_t(bytes[pos]) << 8) | bytes[pos + 1];
        pos += 2;
        size_t len = declared < n - pos ? declared : n - pos;
        MaskMessage(out + pos, len);
        return;
    }
    case LinkView::Message:
        MaskMessage(out, n);
        return;
    case LinkView::Body:
        MaskList(out, n);
        return;
    }
}

void TraceLinkBytes(CVovInterface* iface, const char* srcFile, int srcLine, const char* title,
                    LinkView view, const uint8_t* bytes, size_t n) {
    if (!bytes || n == 0 || !LinkDumpWritten()) return;
    // TraceHex takes a 16-bit length, so a longer dump is cut before the copy is made.
    if (n > 0xFFFF) n = 0xFFFF;
    uint8_t small[64];
    // Up to 64 bytes, which covers control bytes and short frames, use the stack; more comes from
    // the heap and is released below. The comparison with small decides which of the two it was.
    uint8_t* copy = n <= sizeof small ? small : new (std::nothrow) uint8_t[n];
    if (!copy) return;   // no room to mask: show nothing rather than the secrets
    MaskLinkBytes(view, bytes, n, copy);
    TraceHex(iface, nullptr, srcFile, srcLine, COMM, title, copy, static_cast<uint16_t>(n));
    if (copy != small) delete[] copy;
}

// ---------------------------------------------------------------------------
// Receive state machine.

CVovFrameParser::CVovFrameParser(CVovInterface* iface, uint8_t* data, int32_t capacity, bool tcp)
    : iface_(iface), data_(data), capacity_(capacity < 0 ? 0 : capacity), tcp_(tcp),
      state_(tcp ? LenHigh : WaitStx) {}

// Tells how many bytes may be read without running past the current frame. With 300 expected and
// 100 received, a serial line gets 200 + 2 = 202 and TCP 201. Reading more could swallow the start
// of whatever follows, since Feed does not keep bytes beyond the frame.
uint32_t CVovFrameParser::WantBytes() const {
    uint32_t trailer = tcp_ ? 1 : 2;   // LRC, and ETX on a serial line
    uint32_t want;
    switch (state_) {
    case WaitStx: want = 1; break;     // a control byte may be all there is
    case LenHigh: want = 2; break;
    case LenLow: want = 1; break;
    case Data: want = uint32_t(expected_ - received_) + trailer; break;
    case Lrc: want = trailer; break;
    default: want = 1; break;
    }
    return want > kLinkMaxData ? kLinkMaxData : want;
}

// Consumes one chunk and keeps its place in state_, so a frame may arrive in pieces of any size.
// The result is 0 for a complete frame, kMore if bytes are lacking, kLoneBusy or kNoStx where the
// caller must look at the line first, and otherwise an error code. The payload goes straight into
// data_, so those bytes may be there even when the frame is rejected later.
uint32_t CVovFrameParser::Feed(const uint8_t* chunk, uint32_t n) {
    VOV_TRACE(iface_, COMM, "Receive Buffer Len:%d", static_cast<int>(n));
    uint32_t i = 0;
    while (i < n) {
        uint8_t b = chunk[i];
        switch (state_) {
        case WaitStx:
            if (b == kLinkEot) {
                VOV_TRACE(iface_, COMM, "EOT found");
                return DLL_RETCODE_ERROR_EOT;
            }
            if (b == kLinkBusy) {
                VOV_TRACE(iface_, COMM, "BUSY found");
                return DLL_RETCODE_RECV_BUSY;
            }
            if (b != kLinkStx) {
                // Counts the bytes behind the wrong one in this chunk. RejectNoStx adds what the
                // caller drains from the line afterwards and traces the sum.
                ignored_ = n - i - 1;
                return kNoStx;
            }
            state_ = LenHigh;
            ++i;
            break;
        case LenHigh:
            // Without an STX, a BUSY byte over TCP could also be the high byte of a length. If it
            // is the whole chunk, the state stays LenHigh and the caller decides through
            // ResolveLoneBusy.
            if (tcp_ && b == kLinkBusy && n == 1) return kLoneBusy;
            expected_ = int32_t(b) << 8;
            state_ = LenLow;
            ++i;
            break;
        case LenLow:
            expected_ += b;
            ++i;
            // Must stay ahead of the Data state: this is the check that keeps the memcpy there
            // within data_. A length equal to the capacity is accepted.
            if (expected_ > capacity_) return DLL_RETCODE_LENGHT_ERR;
            VOV_TRACE(iface_, COMM, "Expected Data Len %d bytes", static_cast<int>(expected_));
            // An empty frame has no data bytes to wait for, so the check byte comes next.
            state_ = expected_ == 0 ? Lrc : Data;
            break;
        case Data: {
            uint32_t take = uint32_t(expected_ - received_);
            if (take > n - i) take = n - i;
            memcpy(data_ + received_, chunk + i, take);
            // The check value is built up piece by piece. This relies on the values of two pieces,
            // combined by XOR, being the value of the whole, as SendFrame computes it in one go.
            // The length bytes are not part of it on either side.
            lrc_ ^= CalcLrc(chunk + i, take);
            received_ += static_cast<int32_t>(take);
            i += take;
            VOV_TRACE(iface_, COMM, "%d bytes data copied", static_cast<int>(take));
            if (received_ == expected_) state_ = Lrc;
            break;
        }
        case Lrc:
            if (b != lrc_) {
                VOV_TRACE(iface_, COMM, "LRC Error: RcvLRC = %02X, CalcLRC = %02X", b, lrc_);
                VOV_TRACE(iface_, COMM, "pRecBuf:%08X, pos:%d, receiveBuffer:%08X, i:%d",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(chunk)),
                          static_cast<int>(received_),
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(data_)),
                          static_cast<int>(i));
                TraceLinkBytes(iface_, kSourceFile, __LINE__, "Received Buffer", LinkView::Message,
                               data_, static_cast<size_t>(received_));
                return DLL_RETCODE_ERROR_CRC;
            }
            ++i;
            // A TCP frame ends with the LRC; on a serial line the ETX must still follow.
            if (tcp_) return 0;
            state_ = Etx;
            break;
        case Etx:
            if (b == kLinkEtx) return 0;
            VOV_TRACE(iface_, COMM, "ETX NOT found [%02X]", b);
            return DLL_RETCODE_ERROR_ETX;
        }
    }
    return kMore;
}

uint32_t CVovFrameParser::RejectNoStx(uint32_t moreIgnored) {
    VOV_TRACE(iface_, COMM, "STX Not Found, Ignoring rest of tha data (%d bytes)",
              static_cast<int>(ignored_ + moreIgnored));
    return DLL_RETCODE_ERROR_STX;
}

// Settles the doubt that Feed left open. If nothing followed, the byte was a BUSY answer; if more
// input came, it was the high length byte, so it is entered as such and parsing goes on with the
// low byte. Feed never stored it, hence the assignment to expected_ here.
uint32_t CVovFrameParser::ResolveLoneBusy(bool followed) {
    if (!followed) {
        VOV_TRACE(iface_, COMM, "BUSY found");
        return DLL_RETCODE_RECV_BUSY;
    }
    expected_ = int32_t(kLinkBusy) << 8;
    state_ = LenLow;
    return kMore;
}

// ---------------------------------------------------------------------------
// Frames.

uint32_t SendFrame(CVovInterface* iface, const uint8_t* data, int32_t n) {
    uint32_t start = vovplat::TickCountMs();
    CVovConnection* c = iface->connection;
    // Stays -1 if the arguments are refused, so a bad length or a null pointer with data ends in
    // the same trace and error as a failed write.
    int32_t written = -1;
    if (n >= 0 && uint32_t(n) <= kLinkMaxData && (data || n == 0)) {
        uint8_t frame[kLinkFrameRoom];
        frame[0] = kLinkStx;
        frame[1] = static_cast<uint8_t>(n >> 8);
        frame[2] = static_cast<uint8_t>(n);
        if (n) memcpy(frame + 3, data, static_cast<size_t>(n));
        frame[3 + n] = CalcLrc(data, static_cast<size_t>(n));
        frame[4 + n] = kLinkEtx;
        bool tcp = c->IsTcp();
        // The frame is built once in serial form. TCP skips the STX by starting one byte later and
        // stops before the ETX: 300 data bytes make 303 on TCP and 305 on a serial line. A partial
        // write counts as failure.
        int32_t len = tcp ? n + 3 : n + 5;
        written = c->Send(tcp ? frame + 1 : frame, len);
        if (written == len) return 0;
    }
    VOV_TRACE(iface, COMM, "SendSerial WriteByte Retcode = %d (%ldms)", static_cast<int>(written),
              static_cast<long>(CVovConnection::ElapsedSince(start)));
    return DLL_RETCODE_ERROR_ERR;
}

// Reads a single control byte and turns it into a return code. An unexpected byte and a read error
// are reported like silence, as a time-out, which SendWithRetry answers with another attempt.
uint32_t WaitAck(CVovInterface* iface, uint32_t timeout) {
    VOV_TRACE(iface, COMM, "Waiting ACK... (TO=%d)", static_cast<int>(timeout));
    uint8_t b = 0;
    int32_t got = iface->connection->Receive(&b, 1, timeout);
    if (got == 0) {
        VOV_TRACE(iface, COMM, "Received Zero Byte");
        return DLL_RETCODE_TIMEOUT;
    }
    if (got < 0) return DLL_RETCODE_TIMEOUT;
    switch (b) {
    case kLinkAck: return DLL_RETCODE_RECV_ACK;
    case kLinkNak: return DLL_RETCODE_RECV_NAK;
    case kLinkBusy: return DLL_RETCODE_RECV_BUSY;
    case kLinkEot: return DLL_RETCODE_RECV_EOT;
    default: return DLL_RETCODE_TIMEOUT;
    }
}

// Repeats a serial frame until it is acknowledged or the attempts are used up. BUSY and a failed
// write end the loop at once, while EOT, NAK and silence lead to another attempt. The result is
// then that of the last attempt, so an earlier EOT can be replaced by
// DLL_RETCODE_ACK_NOT_RECEIVED.
uint32_t SendWithRetry(CVovInterface* iface, const uint8_t* message, int32_t n) {
    CVovConnection* c = iface->connection;
    uint8_t attempts = RetryCount(c);
    uint32_t result = 0;
    for (uint8_t i = 0; i < attempts; ++i) {
        if (i > 0) VOV_TRACE(iface, COMM, "RETRY COUNTER (Send): %d", i + 1);
        // Drops leftovers from before this attempt; an old control byte could otherwise be taken
        // as the answer to the frame sent next.
        c->Flush();
        uint32_t sent = SendFrame(iface, message, n);
        // There are no ACK bytes over TCP, so a complete write is the success. The failure value
        // is all ones and not the code from SendFrame.
        if (c->IsTcp()) return sent == 0 ? 0 : 0xFFFFFFFFu;
        if (sent != 0) return sent;
        switch (WaitAck(iface, c->Settings().AckTimeOut)) {
        case DLL_RETCODE_RECV_ACK:
            return 0;
        case DLL_RETCODE_RECV_BUSY:
            return DLL_RETCODE_RECV_BUSY;
        case DLL_RETCODE_RECV_EOT:
            c->Flush();
            result = DLL_RETCODE_RECV_EOT;
            break;
        case DLL_RETCODE_RECV_NAK:
            c->Flush();
            result = DLL_RETCODE_ACK_NOT_RECEIVED;
            break;
        default:
            result = DLL_RETCODE_ACK_NOT_RECEIVED;
            break;
        }
        // The pause grows with the attempt number: 0 ms after the first, 1000 ms after the second,
        // 2000 ms after the third.
        vovplat::SleepMs(i * kSendRetryPauseMs);
    }
    return result;
}

// On TCP nothing is sent, but 1 is returned as for a written byte, so callers need not tell the
// two links apart.
int32_t SendControlByte(CVovInterface* iface, uint8_t byte) {
    CVovConnection* c = iface->connection;
    if (c->IsTcp()) return 1;
    return c->Send(&byte, 1);
}

// Allows 10 ms per declared byte on top of the time-out: 5000 ms and 300 bytes give 8000 ms. The
// sum is 64 bits wide so that a very large time-out cannot wrap to a short one.
uint64_t FrameDeadlineMs(uint32_t timeout, int32_t declared) {
    return uint64_t(timeout) + kFrameMsPerByte * uint64_t(declared > 0 ? declared : 0);
}

namespace {

// Once the length is known, no read may wait past the frame's bound: a peer
// that trickles its bytes is ended at the bound, not one gap later.
uint32_t FrameTimeLeft(const CVovFrameParser& parser, uint32_t timeout, uint32_t answerBegan) {
    if (!parser.LengthKnown()) return CVovConnection::kNoLimit;
    uint64_t bound = FrameDeadlineMs(timeout, parser.Expected());
    uint32_t since = CVovConnection::ElapsedSince(answerBegan);
    if (since >= bound) return 0;
    uint64_t left = bound - since;
    // kNoLimit is a special value for Receive. A real remainder that reaches it is lowered by one,
    // so it is not mistaken for a wait without bound.
    return left >= CVovConnection::kNoLimit ? CVovConnection::kNoLimit - 1 : static_cast<uint32_t>(left);
}

uint32_t FrameNotComplete(CVovInterface* iface, const CVovFrameParser& parser, uint32_t timeout) {
    VOV_TRACE(iface, COMM, "Frame not complete within %ld ms: %d of %d bytes",
              static_cast<long>(FrameDeadlineMs(timeout, parser.Expected())),
              static_cast<int>(parser.Received()), static_cast<int>(parser.Expected()));
    return DLL_RETCODE_INTERCHAR_TIMEOUT;
}

}  // namespace

// Three limits act together: the caller's time-out for the start of the data, the inter-character
// time-out once payload has arrived, and the frame's bound from its first byte. *outLen is set on
// success alone, while *touched also covers rejected frames. A negative capacity is treated as 0
// by the parser.
uint32_t ReceiveFrame(CVovInterface* iface, uint8_t* data, int32_t capacity, int32_t* outLen,
                      uint32_t timeout, int32_t* touched) {
    CVovConnection* c = iface->connection;
    const ST_INTERFACE_XML_DATA& s = c->Settings();
    const bool tcp = s.IsTcpConnection != 0;
    VOV_TRACE(iface, COMM, "Waiting Response... (TO = %d)", static_cast<int>(timeout));
    uint32_t start = vovplat::TickCountMs();
    // The frame as it came, for one masked dump at the end.
    uint8_t raw[kLinkFrameRoom];
    uint32_t rawLen = 0;
    // The frame must also fit the line buffer above.
    if (capacity > int32_t(kLinkMaxData)) capacity = int32_t(kLinkMaxData);
    CVovFrameParser parser(iface, data, capacity, tcp);
    // The first read may wait longer than the caller's time-out (a TCP read
    // waits at least 3000 ms): the frame's bound counts from its first byte.
    uint32_t answerBegan = start;
    uint32_t result;
    for (;;) {
        // What is left of the caller's time-out since the start.
        uint32_t sinceStart = CVovConnection::ElapsedSince(start);
        // The subtraction is unsigned, so a time-out already passed must give 0 here and not a
        // huge wait.
        uint32_t budget = sinceStart >= timeout ? 0 : timeout - sinceStart;
        uint32_t want = parser.WantBytes();
        // Keeps the next read inside raw, whatever the parser asks for.
        if (want > sizeof raw - rawLen) want = sizeof raw - rawLen;
        // An inter-character time-out of 0 sets no limit between bytes.
        uint32_t readTimeout = parser.Received() == 0 || s.InterCharacterTimeOut == 0
                                   ? budget
                                   : s.InterCharacterTimeOut;
        if (!c->IsOpen()) {
            // Closed under us (the interface was removed): nothing can come.
            VOV_TRACE(iface, COMM, "Not Connected!!!");
            result = DLL_RETCODE_PORT_NOT_OPEN;
            break;
        }
        int32_t socketError = 0;
        int32_t got = c->Receive(raw + rawLen, want, readTimeout, &socketError, false,
                                 FrameTimeLeft(parser, timeout, answerBegan));
        VOV_TRACE(iface, COMM, "Waiting Len:%d, RVC Len:%d: TimeOunt:%d", static_cast<int>(want),
                  static_cast<int>(got), static_cast<int>(readTimeout));
        bool nothing = got == 0 || (got < 0 && socketError == kWsaTimedOut);
        // A silent read is final only once the frame's bound has passed. Before that, the checks
        // below decide between a time-out and another round.
        if (nothing && FrameTimeLeft(parser, timeout, answerBegan) == 0) {
            result = FrameNotComplete(iface, parser, timeout);
            break;
        }
        if (got < 0) {
            if (!tcp) {
                result = DLL_RETCODE_DATA_RECV_ERR;
                break;
            }
            uint32_t elapsed = CVovConnection::ElapsedSince(start);
            VOV_TRACE(iface, COMM, "ElapsedTime %ld ms", static_cast<long>(elapsed));
            if (socketError == kWsaNotConnected) {
                result = DLL_RETCODE_PORT_NOT_OPEN;
            } else if (socketError == kWsaTimedOut) {
                uint32_t readWait = CVovConnection::TcpReadWaitMs(readTimeout);
                // The order matters. A gap after payload is an inter-character time-out, whatever
                // the socket settings. With keep-alive on, a time-out that comes sooner than the
                // read would have waited, say after 1200 ms of 3000, is put down to the peer being
                // gone.
                if (parser.Received() > 0)
                    result = DLL_RETCODE_INTERCHAR_TIMEOUT;
                else if (s.IsTcpKeepAlive && elapsed < readWait)
                    result = DLL_RETCODE_KEEP_ALIVE_TIMEOUT;   // the keep-alive found the peer gone
                else
                    result = DLL_RETCODE_TIMEOUT;
            } else {
                VOV_TRACE(iface, COMM, "Socket recv Error!!  WSAGetLastError = %d",
                          static_cast<int>(socketError));
                result = DLL_RETCODE_TIMEOUT;
            }
            break;
        }
        if (got == 0) {
            uint32_t elapsed = CVovConnection::ElapsedSince(start);
            VOV_TRACE(iface, COMM, "ElapsedTime %d ms", static_cast<int>(elapsed));
            // An empty read may return early, so the loop goes on until the caller's time-out has
            // really run out.
            if (elapsed >= timeout) {
                result = parser.Received() > 0 ? DLL_RETCODE_INTERCHAR_TIMEOUT : DLL_RETCODE_TIMEOUT;
                break;
            }
            continue;
        }
        // Set with the first bytes alone; later chunks must not move it, or a slow peer could
        // extend the bound again and again.
        if (rawLen == 0) answerBegan = vovplat::TickCountMs();
        uint32_t r = parser.Feed(raw + rawLen, static_cast<uint32_t>(got));
        rawLen += static_cast<uint32_t>(got);
        if (r == CVovFrameParser::kLoneBusy)
            r = parser.ResolveLoneBusy(c->InputArrivesWithin(s.InterCharacterTimeOut));
        if (r == CVovFrameParser::kNoStx) {
            // Whatever else is already on the line belongs to the bad answer:
            // the next attempt starts clean.
            int32_t rest = c->Receive(raw + rawLen, sizeof raw - rawLen, 0, nullptr, false);
            if (rest > 0) rawLen += static_cast<uint32_t>(rest);
            r = parser.RejectNoStx(rest > 0 ? static_cast<uint32_t>(rest) : 0);
        }
        if (r == CVovFrameParser::kMore) {
            // Catches a peer that keeps delivering: each read succeeds, so the check for silent
            // reads above would not end it.
            if (parser.LengthKnown() &&
                CVovConnection::ElapsedSince(answerBegan) > FrameDeadlineMs(timeout, parser.Expected())) {
                result = FrameNotComplete(iface, parser, timeout);
                break;
            }
            continue;
        }
        result = r;
        break;
    }
    TraceLinkBytes(iface, kSourceFile, __LINE__, "Reading :",
                   tcp ? LinkView::TcpFrame : LinkView::SerialFrame, raw, rawLen);
    // The raw copy held the message unmasked, so it is cleared as soon as the dump is written.
    ClearBuffer(raw, rawLen);
    // Raises the caller's value but does not lower it, so over several attempts it keeps the
    // longest extent. The caller has to start it at 0.
    if (touched && parser.Received() > *touched) *touched = parser.Received();
    if (result == 0 && outLen) *outLen = parser.Received();
    return result;
}

// Each attempt gets the full time-out, so three attempts at 5000 ms can take 15 seconds or more.
// On a serial line a good frame is acknowledged and a bad one refused with NAK, which asks for a
// repeat. EOT ends the loop without a reply, and over TCP the first result stands.
uint32_t ReceiveWithRetry(CVovInterface* iface, uint8_t* data, uint32_t capacity, uint32_t timeout,
                          int32_t* outLen, int32_t* touched) {
    CVovConnection* c = iface->connection;
    uint32_t start = vovplat::TickCountMs();
    uint8_t attempts = RetryCount(c);
    int32_t cap = capacity > kLinkMaxData ? int32_t(kLinkMaxData) : int32_t(capacity);
    uint32_t result = 0;
    for (uint8_t i = 0; i < attempts; ++i) {
        if (i > 0) VOV_TRACE(iface, COMM, "Retry: %d", i + 1);
        result = ReceiveFrame(iface, data, cap, outLen, timeout, touched);
        if (c->IsTcp()) return result;
        if (result == 0) {
            SendControlByte(iface, kLinkAck);
            break;
        }
        if (result == DLL_RETCODE_ERROR_EOT) break;
        SendControlByte(iface, kLinkNak);
    }
    VOV_TRACE(iface, COMM, "Response Time %ldms", static_cast<long>(CVovConnection::ElapsedSince(start)));
    return result;
}

// ---------------------------------------------------------------------------
// The exchange.

uint32_t PrepareEncryptedPackage(CVovInterface* iface, int32_t* cryptoResult, uint8_t* out,
                                 uint16_t outMax, uint32_t type, const uint8_t* body,
                                 uint16_t bodyLen) {
    // Set before anything can fail, because a return value of 0 has a meaning only together with
    // this result: the encryption failed and nothing was packed.
    if (cryptoResult) *cryptoResult = 0;
    TracePlainMessage(iface, body, bodyLen);
    uint16_t written;
    if (type & kMsgTypeEncryptedBit) {
        // Only the bytes the encryption writes are read back.
        uint8_t cipher[kSessionMessageBufferSize];
        uint32_t cipherLen = 0;
        // An encrypted type without a session is an error; the body is not sent in plain form
        // instead.
        uint32_t r = iface->session
                         ? iface->session->EncryptMessage(body, bodyLen, cipher, &cipherLen, sizeof cipher)
                         : DLL_RETCODE_ENCRYPTION_ERR;
        if (cryptoResult) *cryptoResult = static_cast<int32_t>(r);
        if (r != 0) return 0;
        if (cipherLen > 0xFFFF) cipherLen = 0xFFFF;
        written = zepSetTLVEx(out, outMax, type, cipher, static_cast<uint16_t>(cipherLen));
    } else {
        written = zepSetTLVEx(out, outMax, type, body, bodyLen);
    }
    // A package that fills the buffer exactly is treated as overflow as well: 100 bytes written
    // into 100 are refused. The error code shares the return value with the size, so callers must
    // compare with it before using the number.
    if (written >= outMax) {
        VOV_TRACE(iface, FUNCTION, "PrepareEncryptedPackage: Memory Overflow: resIndex:%d",
                  static_cast<int>(written));
        return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
    }
    return written;
}

namespace {

// Negative time-outs become 0; a plain cast would make them waits of many days.
uint32_t WaitMs(int32_t timeout) { return timeout > 0 ? uint32_t(timeout) : 0; }

// The interface's three work buffers for one exchange, by the names of
// their trace lines, and how far this exchange wrote each: only that much is
// wiped when it ends, which leaves them all zero for the next one.
class ExchangeUse {
public:
    explicit ExchangeUse(VovExchangeBuffers& b) : b_(b) {}
    // Runs on each way out of the exchange, including early returns. The buffers stay with the
    // interface and are not freed here; the counters say how much of them to clear. A part written
    // without a Note would remain for the next exchange.
    ~ExchangeUse() {
        ClearBuffer(b_.plain, plainUsed);
        ClearBuffer(b_.send, sendUsed);
        ClearBuffer(b_.receive, receiveUsed);
    }
    ExchangeUse(const ExchangeUse&) = delete;
    ExchangeUse& operator=(const ExchangeUse&) = delete;
    // Must succeed before plain, send or receive is used. If one buffer cannot be had, the earlier
    // ones remain with the interface, and the counters are still 0, so nothing is cleared.
    uint32_t Take(CVovInterface* iface) {
        struct Row {
            uint8_t** p;
            const char* line;
        };
        const Row rows[] = {
            {&b_.plain, "Insufficient memory available for outputEncMsg"},
            {&b_.send, "Insufficient memory available for PosBuffer"},
            {&b_.receive, "Insufficient memory available for ReceiveBuffer"},
        };
        for (const Row& r : rows) {
            if (!VovExchangeBuffers::Take(r.p)) {
                VOV_TRACE(iface, GENERAL, "%s", r.line);
                return DLL_RETCODE_MEMORY_ERROR;
            }
        }
        return 0;
    }
    uint8_t* plain() const { return b_.plain; }
    uint8_t* send() const { return b_.send; }
    uint8_t* receive() const { return b_.receive; }
    // Keeps the largest extent seen and cuts it at the buffer size, so the wipe stays inside the
    // buffer even if a length was reported too large.
    static void Note(size_t* used, size_t n) {
        if (n > *used) *used = n < kLinkMaxData ? n : kLinkMaxData;
    }
    size_t plainUsed = 0, sendUsed = 0, receiveUsed = 0;

private:
    VovExchangeBuffers& b_;
};
static_assert(kLinkMaxData == kExchangeBufferSize, "the exchange's buffers hold the largest message");

// CheckPortOpen replaces a failure code, so callers see DLL_RETCODE_PORT_NOT_OPEN even when
// CheckConnection returned DLL_RETCODE_PORT_OPEN_ERROR.
uint32_t OpenLink(CVovInterface* iface, int32_t timeout) {
    int32_t open = static_cast<int32_t>(CheckConnection(iface, WaitMs(timeout)));
    CheckPortOpen(iface, &open);
    return static_cast<uint32_t>(open);
}

// The serial number, the (encrypted) message, and the frame with its retries.
uint32_t SendRequest(CVovInterface* iface, uint32_t type, const uint8_t* body, uint32_t bodyLen,
                     ExchangeUse* use) {
    const uint32_t room = kLinkMaxData - kLinkSerialLength;
    CVovSession* session = iface->session;
    uint8_t* send = use->send();
    // Without a session the serial field stays zero, as the previous exchange left the buffer
    // cleared.
    if (session) memcpy(send, session->GetEcrSerial(), kLinkSerialLength);
    ExchangeUse::Note(&use->sendUsed, kLinkSerialLength);
    int32_t crypto = 0;
    uint32_t size = PrepareEncryptedPackage(iface, &crypto, send + kLinkSerialLength,
                                            static_cast<uint16_t>(room), type, body,
                                            static_cast<uint16_t>(bodyLen < room ? bodyLen : room));
    // An overflow may have written up to the end of the room.
    ExchangeUse::Note(&use->sendUsed, kLinkSerialLength + (size == DLL_RETCODE_MAX_BUFFER_OVERFLOW ? room : size));
    // Looked at before the size, since a failed encryption returns size 0 and would otherwise be
    // sent as a message of just the serial.
    if (crypto != 0) return static_cast<uint32_t>(crypto);
    if (size == DLL_RETCODE_MAX_BUFFER_OVERFLOW) return size;
    uint32_t result = SendWithRetry(iface, send, static_cast<int32_t>(kLinkSerialLength + size));
    if (result != 0) VOV_TRACE(iface, GENERAL, "SendToPos Ret Code : %d", static_cast<int>(result));
    return result;
}

uint32_t OverflowOfOut(CVovInterface* iface, uint32_t len, uint32_t outMax) {
    VOV_TRACE(iface, FUNCTION, "ExchangeEcrMessage: Memory Overflow: (*pOut_dataLen):%d, MaxOutBuffer:%d",
              static_cast<int>(len), static_cast<int>(outMax));
    return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
}

// A plain answer goes to out as it came; its ZEP version is kept.
uint32_t TakePlainAnswer(CVovInterface* iface, const uint8_t* received, int32_t got,
                         const ZepTlvItem& item, uint8_t* out, uint32_t outMax) {
    uint16_t version = 0;
    // The version is stored before the room in out is checked, so it is kept even if the answer
    // itself does not fit.
    if (zepSearchTLVbcd_16(kTagZepVersion, 1, item.value, item.length, &version, 2) != 0)
        SetZepVersion(iface, version);
    // An answer of exactly outMax bytes is accepted here, unlike in the encrypted path, where a
    // full buffer counts as overflow.
    if (uint32_t(got) > outMax) return OverflowOfOut(iface, uint32_t(got), outMax);
    memcpy(out, received, static_cast<size_t>(got));
    return 0;
}

// An encrypted answer goes to out with its body replaced by the plaintext.
uint32_t TakeEncryptedAnswer(CVovInterface* iface, const uint8_t* received, const ZepTlvItem& item,
                             uint8_t* plain, uint8_t* out, uint32_t outMax, uint32_t* outLen) {
    CVovSession* session = iface->session;
    // Only the bytes the decryption writes are read back.
    uint32_t plainLen = 0;
    uint32_t result = session ? session->DecryptMessage(item.value, item.length, plain, &plainLen, kLinkMaxData)
                              : DLL_RETCODE_DECRYPTION_ERR;
    if (result != 0) return result;
    // Starting at outMax makes a buffer too small even for the serial end as an overflow below,
    // without anything being written to it.
    uint32_t written = outMax;
    if (outMax > kLinkSerialLength) {
        memcpy(out, received, kLinkSerialLength);
        uint32_t cap = outMax - kLinkSerialLength;
        // The packing function takes 16-bit sizes, so room and length are cut first; a cast of
        // 65536 would give 0.
        if (cap > 0xFFFF) cap = 0xFFFF;
        if (plainLen > 0xFFFF) plainLen = 0xFFFF;
        written = kLinkSerialLength + zepSetTLVEx(out + kLinkSerialLength, static_cast<uint16_t>(cap),
                                                  item.tag, plain, static_cast<uint16_t>(plainLen));
    }
    *outLen = written;
    return written >= outMax ? OverflowOfOut(iface, written, outMax) : 0;
}

uint32_t RunExchange(CVovInterface* iface, uint32_t type, const uint8_t* body, uint32_t bodyLen,
                     ExchangeUse* use, uint8_t* out, uint32_t outMax, uint32_t* outLen,
                     int32_t timeout) {
    CVovSession* session = iface->session;
    // Checked before the link is opened, so an unpaired terminal is reported without any traffic.
    if ((type & kMsgTypeEncryptedBit) && !(session && session->IsPaired()))
        return DLL_RETCODE_PAIRING_REQUIRED;
    uint32_t result = OpenLink(iface, timeout);
    if (result == 0) result = SendRequest(iface, type, body, bodyLen, use);
    // A type that expects no reply is finished once it is sent. Waiting for an answer would just
    // run into the time-out.
    if (result != 0 || type == kMsgTypeNoReply) return result;
    int32_t got = 0, touched = 0;
    result = ReceiveWithRetry(iface, use->receive(), kLinkMaxData, WaitMs(timeout), &got, &touched);
    ExchangeUse::Note(&use->receiveUsed, static_cast<size_t>(touched));
    if (result != 0) return result;
    // A decrypted body is never longer than the message it came in.
    ExchangeUse::Note(&use->plainUsed, static_cast<size_t>(got));
    return UnwrapExchangeAnswer(iface, use->receive(), got, use->plain(), out, outMax, outLen);
}

}  // namespace

uint32_t UnwrapExchangeAnswer(CVovInterface* iface, uint8_t* received, int32_t got, uint8_t* plain,
                              uint8_t* out, uint32_t outMax, uint32_t* outLen) {
    CVovSession* session = iface->session;
    // The serial of the answer is taken over before the rest is checked, so the next request
    // carries it even if this answer turns out unusable.
    if (got >= int32_t(kLinkSerialLength) && session) session->SetEcrSerial(received, kLinkSerialLength);
    *outLen = static_cast<uint32_t>(got);
    ZepTlvItem item;
    // The declared body must be there before anything of it is read.
    if (got < 14 ||
        !ZepReadTlvBounded(received + kLinkSerialLength, size_t(got) - kLinkSerialLength, &item)) {
        VOV_TRACE(iface, GENERAL, "Data is too short. Len : %d", static_cast<int>(got));
        return DLL_RETCODE_LENGHT_ERR;
    }
    // The type in the answer decides, not the one in the request. The decrypted form keeps its
    // tag, so a caller still sees the encrypted bit over a plain body.
    if (!(item.tag & kMsgTypeEncryptedBit)) return TakePlainAnswer(iface, received, got, item, out, outMax);
    return TakeEncryptedAnswer(iface, received, item, plain, out, outMax, outLen);
}

uint32_t ExchangeEcrMessage(CVovInterface* iface, uint32_t type, const uint8_t* body,
                            uint32_t bodyLen, uint8_t* out, uint32_t outMax, uint32_t* outLen,
                            int32_t timeout) {
    static const char kName[] = "ExchangeEcrMessage";
    VOV_TRACE(iface, FUNCTION, ">>>>> %s(TO : %d)", kName, timeout);
    uint32_t unusedLen = 0;
    // Callers may pass null for the length; the steps below can then write it without a test.
    if (!outLen) outLen = &unusedLen;
    // Declared here so that its destructor clears the buffers after the last use of them, on the
    // memory error path too.
    ExchangeUse use(iface->exchange);
    uint32_t result = use.Take(iface);
    if (result != 0) {
        TraceExit(iface, kSourceFile, __LINE__, kName, result);
        return result;
    }
    *outLen = 0;
    // Has to come before RunExchange: it uses the plain buffer as scratch, which later receives
    // the decrypted answer, and the tag must be known before the answer is dumped.
    ExchangeUse::Note(&use.plainUsed, CarryPasswordTag(type, body, bodyLen, use.plain()));
    result = RunExchange(iface, type, body, bodyLen, &use, out, outMax, outLen, timeout);
    // The link lives for one exchange and is closed after success and failure alike; the next call
    // opens it again.
    iface->connection->Close();
    VOV_TRACE(iface, GENERAL, "%s", kDashes);
    TraceExit(iface, kSourceFile, __LINE__, kName, result);
    return result;
}

// Sends one bare byte without frame, serial or retry and expects one byte back. It takes the
// interface's lock itself. The reply is stored on success alone and is not judged here; a missing
// byte in either direction gives TRAN_RESULT_TIMEOUT.
uint32_t PingExchange(CVovInterface* iface, uint8_t byte, uint8_t* reply, int32_t timeout) {
    CVovAutoLock hold(&iface->lock);
    CVovConnection* c = iface->connection;
    uint32_t wait = WaitMs(timeout);
    int32_t result = static_cast<int32_t>(CheckConnection(iface, wait));
    CheckPortOpen(iface, &result);
    if (result == 0) {
        uint8_t in = 0;
        if (c->Send(&byte, 1) != 1 || c->Receive(&in, 1, wait) != 1)
            result = TRAN_RESULT_TIMEOUT;
        else if (reply)
            *reply = in;
    }
    c->Close();
    return static_cast<uint32_t>(result);
}

// ---------------------------------------------------------------------------
// Helpers of the exchange and the pairing.

uint32_t CheckConnection(CVovInterface* iface, uint32_t connectTimeoutMs) {
    CVovConnection* c = iface->connection;
    c->Flush();
    VOV_TRACE(iface, GENERAL, "%s", kDashes);
    char versionEx[11] = {};
    char version[16] = {};
    GetDllVersionExText(versionEx, sizeof versionEx);
    GetDllVersionText(version, sizeof version);
    VOV_TRACE(iface, GENERAL, "VersionEx = %s", versionEx);
    VOV_TRACE(iface, GENERAL, "Version = %s", version);
    if (c->Open(connectTimeoutMs)) {
        VOV_TRACE(iface, COMM, "Connection OK");
        VOV_TRACE(iface, GENERAL, "%s", kDashes);
        return 0;
    }
    VOV_TRACE(iface, COMM, "Connection Error");
    VOV_TRACE(iface, GENERAL, "%s", kDashes);
    // The list of COM ports is written on failure alone, as a help in finding a wrong port
    // setting.
    LogComPortsStatus(iface);
    return DLL_RETCODE_PORT_OPEN_ERROR;
}

// Turns an earlier failure of whatever kind into DLL_RETCODE_PORT_NOT_OPEN and also tests the
// connection itself, so a result of 0 remains only if the port is open now.
void CheckPortOpen(CVovInterface* iface, int32_t* result) {
    if (*result != 0) {
        VOV_TRACE(iface, COMM, "VOD_StartPairingInit return error because port not open");
        *result = DLL_RETCODE_PORT_NOT_OPEN;
    }
    if (!iface->connection->IsOpen()) {
        VOV_TRACE(iface, COMM, "ComPort Error");
        *result = DLL_RETCODE_PORT_NOT_OPEN;
    }
}

// Same check for callers with an unsigned result; the value is copied into a signed variable and
// written back.
void CheckPortOpen(CVovInterface* iface, uint32_t* result) {
    int32_t r = static_cast<int32_t>(*result);
    CheckPortOpen(iface, &r);
    *result = static_cast<uint32_t>(r);
}

void LogComPortsStatus(CVovInterface* iface) {
    VOV_TRACE(iface, COMM, "Connection Port(s) Status");
    // Both ends are included, so COM0 to COM20 are probed, 21 numbers in all.
    for (int n = 0; n <= 20; ++n) {
        if (CVovConnection::ComPortPresent(n)) VOV_TRACE(iface, COMM, " -- COM%d -- ", n);
    }
}

uint32_t CheckEcrValue(CVovInterface* iface, uint32_t kind, const char* label,
                       const uint8_t* value, int32_t n) {
    // One nonzero byte is enough for success. Values of zeros alone, a null pointer and a length
    // of 0 or less all end in the error below.
    for (int32_t i = 0; value && i < n; ++i) {
        if (value[i] != 0) return 0;
    }
    VOV_TRACE(iface, kind, "%s DEGERI OKUNAMADI  >>", label ? label : "");
    VOV_TRACE(iface, kind, "%s", kDashes);
    return DLL_RETCODE_ECR_VALUE_ERROR;
}

// ---------------------------------------------------------------------------
// Export.

uint32_t FP3_Ping(uint32_t hInt, int32_t timeout) {
    static const char kName[] = "FP3_Ping";
    uint32_t code = 0;
    // A handle that cannot be used gives null, and code then holds the reason to return.
    CVovInterface* iface = RunHandlePrologue(hInt, kName, &code, kSourceFile, __LINE__);
    if (!iface) return code;
    VOV_TRACE(iface, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X)", kName, timeout, hInt);
    uint8_t reply = 0;
    uint32_t result = PingExchange(iface, kLinkPing, &reply, timeout);
    // The exchange succeeds with whatever byte came, so the reply is judged here: the ping byte
    // itself is success, BUSY has its own code, and another value is a wrong answer.
    if (result == 0) {
        if (reply == kLinkBusy)
            result = DLL_RETCODE_RECV_BUSY;
        else if (reply != kLinkPing)
            result = DLL_RETCODE_WORG_PING_RETURN;
    }
    TraceExit(iface, kSourceFile, __LINE__, kName, result);
    return result;
}
