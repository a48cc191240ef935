// Transport half of the simulated ECR (see SimTransport.h).
#include "SimTransport.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace simecr {

namespace {

// Plays the ECR's end of the line, over TCP or a pseudo-terminal. Each Serve pass waits in poll,
// feeds what arrived to OnBytes, lets Tick handle timeouts and lets Flush write what is due. A
// complete frame goes to OnFrame, which acknowledges it on serial, calls the handler and passes
// the answer to SendAnswer; Queue then cuts the bytes into timed chunks. Channels belong to the
// serving thread alone, while the fault plan, statistics and records are shared with callers under
// lock_.
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kBusy = 0x11;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kPing = 0x57;
// Also bounds how late Tick notices a timeout and how long an idle thread takes to see stop_.
constexpr int kPassMs = 10;                                  // longest sleep of one pass
// TCP frames have no STX, so 0x57 could also be the high byte of a length, meaning at least 0x5700
// or 22272 bytes. Only the silence after it settles the question.
constexpr auto kPingQuiet = std::chrono::milliseconds(50);   // TCP: a lone 0x57 is a ping
// Counted from the first byte of the frame, not from the latest one.
constexpr auto kStaleFrame = std::chrono::seconds(3);

// A time already past gives 0, and anything beyond a second is cut to 1000, so the result always
// fits a poll timeout.
int MsUntil(Clock::time_point t) {
    auto d = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return d < 0 ? 0 : (d > 1000 ? 1000 : static_cast<int>(d));
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// State of one line, either a TCP connection or the pseudo-terminal. Only the serving thread
// touches it, so its fields need no lock. A frame may arrive over many reads, so the receive state
// persists between calls.
struct SimTransport::Channel {
    int fd = -1;
    bool tcp = false;
    // Index into connections_, used to close the span; stays -1 on serial.
    int connection = -1;
    // Receive side.
    enum class Rx { Idle, Head, Body } rx = Rx::Idle;
    Bytes frame;               // the frame so far, without STX
    size_t need = 0;           // bytes still missing in Head or Body
    Clock::time_point rxSince;
    bool pingCandidate = false;
    // The answer that a NAK asks for again (serial).
    bool answerPending = false;
    // Holds the message data without framing, so every resend builds the frame anew and can meet a
    // different fault.
    Bytes answer;
    int answerExchange = -1;
    // Transmit side.
    struct Tx {
        // Flush looks only at the front of the queue, so a chunk waits for those before it even
        // when its own time has come.
        Clock::time_point due;
        Bytes bytes;
        // Bytes already written, so a partial write resumes where it stopped.
        size_t offset = 0;
        int exchange = -1;     // the last chunk of an answer closes its exchange
    };
    std::deque<Tx> tx;
};

// XOR of all bytes: 01 02 04 gives 07, and empty data gives 0.
uint8_t Lrc(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= p[i];
    return x;
}

// Tags above 0xFFFF take three bytes, others two. The length uses the shortest form: 5 is 05, 200
// is 81 C8 and 300 is 82 01 2C. Values must not exceed 65535 bytes, the most that two length bytes
// can state.
Bytes Tlv(uint32_t tag, const Bytes& value) {
    Bytes out;
    if (tag > 0xFFFF) out.push_back(static_cast<uint8_t>(tag >> 16));
    out.push_back(static_cast<uint8_t>(tag >> 8));
    out.push_back(static_cast<uint8_t>(tag));
    size_t n = value.size();
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// A short serial number is padded with zero bytes and a long one is cut, so the type always starts
// at offset 12.
Bytes Message(const std::string& serial, uint32_t type, const Bytes& body) {
    Bytes out(12, 0);
    memcpy(out.data(), serial.data(), serial.size() < 12 ? serial.size() : 12);
    Bytes tlv = Tlv(type, body);
    out.insert(out.end(), tlv.begin(), tlv.end());
    return out;
}

// ---------------------------------------------------------------------------

SimTransport::~SimTransport() { Stop(); }

// OnFrame copies the handler for each frame, so a new one takes effect with the next frame and a
// call in progress finishes with the old one.
void SimTransport::SetHandler(RequestHandler handler) {
    std::lock_guard<std::mutex> hold(lock_);
    handler_ = std::move(handler);
}

// The remaining fault counts are decremented inside plan_ itself, so setting a plan again also
// rearms them.
void SimTransport::SetFaults(const FaultPlan& plan) {
    std::lock_guard<std::mutex> hold(lock_);
    plan_ = plan;
}

Stats SimTransport::GetStats() const {
    std::lock_guard<std::mutex> hold(lock_);
    return stats_;
}

std::vector<Bytes> SimTransport::Requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

Bytes SimTransport::Received() const {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
}

// Entries are only appended, one for each well-formed frame, so index i here and in Requests
// belong together.
std::vector<Span> SimTransport::Exchanges() const {
    std::lock_guard<std::mutex> hold(lock_);
    return exchanges_;
}

std::vector<Span> SimTransport::Connections() const {
    std::lock_guard<std::mutex> hold(lock_);
    return connections_;
}

bool SimTransport::StartThread() {
    // Cleared before the thread exists; otherwise a start after an earlier Stop would end at once.
    stop_ = false;
    thread_ = std::thread([this] {
        while (!stop_) Serve();
    });
    return true;
}

// Ends the thread but closes no descriptor; the derived destructors do that afterwards. It may be
// called repeatedly, as a joined thread is no longer joinable. The current pass, including a
// running handler, finishes first.
void SimTransport::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void SimTransport::Queue(Channel& ch, const Bytes& bytes, int firstDelayMs, int firstGapMs,
                         int gapMs, int exchange) {
    std::vector<Bytes> chunks;
    if (gapMs > 0) {
        // A gap between bytes needs every byte as its own chunk. With only a first gap, two chunks
        // are enough.
        for (uint8_t b : bytes) chunks.push_back(Bytes{b});
    } else if (firstGapMs > 0 && bytes.size() > 1) {
        chunks.push_back(Bytes{bytes[0]});
        chunks.push_back(Bytes(bytes.begin() + 1, bytes.end()));
    } else {
        chunks.push_back(bytes);
    }
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(firstDelayMs);
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Both gaps add up before the second chunk. With a delay of 100, a first gap of 30 and a
        // byte gap of 5, three bytes fall due at 100, 135 and 140 ms.
        if (i == 1) due += std::chrono::milliseconds(firstGapMs);
        if (i > 0) due += std::chrono::milliseconds(gapMs);
        Channel::Tx t;
        t.due = due;
        t.bytes = std::move(chunks[i]);
        // Only the last chunk names the exchange, so it stays open until the final byte is
        // written.
        t.exchange = i + 1 == chunks.size() ? exchange : -1;
        ch.tx.push_back(std::move(t));
    }
}

// Runs once for the first transmission and again for each NAK while the answer is pending. Each
// run uses up one answerTimes: with a value of 2 and BadLrc, the first two transmissions are wrong
// and the third carries the right LRC.
void SimTransport::SendAnswer(Channel& ch) {
    FaultPlan plan;
    AnswerFault fault = AnswerFault::None;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (plan_.answer != AnswerFault::None && plan_.answerTimes != 0) {
            fault = plan_.answer;
            if (plan_.answerTimes > 0) --plan_.answerTimes;
        }
        // Copied so that the delays can be read after the lock is released.
        plan = plan_;
        ++stats_.answersSent;
        if (fault == AnswerFault::Busy) ++stats_.busySent;
        if (fault == AnswerFault::Eot) ++stats_.eotSent;
    }
    const Bytes& data = ch.answer;
    size_t n = data.size();
    // The length field has two bytes, so an answer may hold at most 65535 bytes.
    uint16_t declared = static_cast<uint16_t>(n);
    if (fault == AnswerFault::LengthPastData) declared = static_cast<uint16_t>(n + 10);
    if (fault == AnswerFault::LengthOverMax) declared = 0xFFFF;
    Bytes out;
    switch (fault) {
    case AnswerFault::Busy: out = {kBusy}; break;
    case AnswerFault::Eot: out = {kEot}; break;
    case AnswerFault::Silence: break;
    default: {
        if (!ch.tcp && fault != AnswerFault::NoStx) out.push_back(kStx);
        out.push_back(static_cast<uint8_t>(declared >> 8));
        out.push_back(static_cast<uint8_t>(declared));
        // With 101 bytes of data, 50 are sent while the length still says 101, and neither LRC nor
        // ETX follows.
        if (fault == AnswerFault::CutMidData) {
            out.insert(out.end(), data.begin(), data.begin() + static_cast<long>(n / 2));
            break;
        }
        out.insert(out.end(), data.begin(), data.end());
        // The LRC covers the data only, not the length bytes.
        uint8_t lrc = Lrc(data.data(), n);
        out.push_back(fault == AnswerFault::BadLrc ? static_cast<uint8_t>(~lrc) : lrc);
        if (!ch.tcp) out.push_back(fault == AnswerFault::NoEtx ? 0x00 : kEtx);
        break;
    }
    }
    // Only Silence leaves nothing to send. No chunk will reach Flush to close the exchange, so it
    // is closed here, and a span closed by an earlier transmission keeps its end.
    if (out.empty()) {
        std::lock_guard<std::mutex> hold(lock_);
        Span& s = exchanges_[static_cast<size_t>(ch.answerExchange)];
        if (s.open) {
            s.end = Clock::now();
            s.open = false;
        }
        return;
    }
    Queue(ch, out, plan.answerDelayMs, plan.firstByteGapMs, plan.byteGapMs, ch.answerExchange);
}

void SimTransport::OnFrame(Channel& ch, const Bytes& frame) {
    // frame: length (2), data, LRC, and ETX on a serial line.
    size_t n = (size_t(frame[0]) << 8) | frame[1];
    Bytes data(frame.begin() + 2, frame.begin() + 2 + static_cast<long>(n));
    bool good = frame[2 + n] == Lrc(data.data(), n) && (ch.tcp || frame[3 + n] == kEtx);
    RequestHandler handler;
    AckFault ackFault = AckFault::None;
    int exchange;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A bad frame is counted but enters neither requests_ nor exchanges_. Serial answers it
        // with a NAK, TCP stays quiet.
        if (!good) {
            ++stats_.badFrames;
            if (!ch.tcp) ++stats_.naksSent;
        } else {
            ++stats_.frames;
            // Recorded before any ack fault is applied, so each repeated request appears as an
            // entry of its own.
            requests_.push_back(data);
            Span s;
            s.begin = s.end = Clock::now();
            exchanges_.push_back(s);
            if (!ch.tcp && plan_.ack != AckFault::None && plan_.ackTimes != 0) {
                ackFault = plan_.ack;
                if (plan_.ackTimes > 0) --plan_.ackTimes;
                switch (ackFault) {
                case AckFault::Nak: ++stats_.naksSent; break;
                case AckFault::Busy: ++stats_.busySent; break;
                case AckFault::Eot: ++stats_.eotSent; break;
                default: break;
                }
            } else if (!ch.tcp) {
                ++stats_.acksSent;
            }
            // Copied so that the handler runs without lock_. It may then call SetFaults or
            // GetStats, which would deadlock on a mutex held by the same thread.
            handler = handler_;
        }
        exchange = static_cast<int>(exchanges_.size()) - 1;
    }
    if (!good) {
        if (!ch.tcp) Queue(ch, Bytes{kNak}, 0, 0, 0, -1);
        return;
    }
    if (ackFault != AckFault::None) {
        // Indexed by the numeric value of AckFault, so the order must match the enum: Busy is 2
        // and picks kBusy.
        static const uint8_t kReply[] = {0, kNak, kBusy, kEot, 0};
        if (ackFault != AckFault::Silence)
            Queue(ch, Bytes{kReply[static_cast<int>(ackFault)]}, 0, 0, 0, -1);
        std::lock_guard<std::mutex> hold(lock_);
        // The handler is not called and no answer follows, so the exchange ends here with its end
        // equal to its begin.
        exchanges_[static_cast<size_t>(exchange)].open = false;
        return;
    }
    // Queued ahead of the answer but written only by Flush, after the handler has returned. A slow
    // handler therefore delays the ACK too, and on TCP it holds up the other connections.
    if (!ch.tcp) Queue(ch, Bytes{kAck}, 0, 0, 0, -1);
    Bytes answer = handler ? handler(data) : Bytes();
    if (answer.empty()) {
        std::lock_guard<std::mutex> hold(lock_);
        exchanges_[static_cast<size_t>(exchange)].open = false;
        return;
    }
    ch.answer = std::move(answer);
    ch.answerExchange = exchange;
    // Only serial waits for an ACK or NAK of the answer. A new answer replaces one still pending.
    ch.answerPending = !ch.tcp;
    SendAnswer(ch);
}

// Runs the receive state machine over one read. State stays in the channel, so a frame may be
// split across reads and one read may hold several frames. The raw bytes are recorded first,
// whatever they turn out to mean.
void SimTransport::OnBytes(Channel& ch, const uint8_t* p, size_t n) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        received_.insert(received_.end(), p, p + n);
    }
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = p[i];
        switch (ch.rx) {
        case Channel::Rx::Idle:
            // Both timeouts in Tick are measured from this moment.
            ch.rxSince = Clock::now();
            ch.frame.clear();
            if (ch.tcp) {
                ch.frame.push_back(b);
                // Without an STX, the first byte is already half of the length, so one head byte
                // is missing.
                ch.need = 1;
                ch.rx = Channel::Rx::Head;
                // A lone 0x57 is a ping; anything behind it makes it a length.
                ch.pingCandidate = b == kPing && i + 1 == n;
                break;
            }
            if (b == kStx) {
                ch.need = 2;
                ch.rx = Channel::Rx::Head;
            } else if (b == kAck || b == kNak) {
                bool nak = b == kNak;
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    ++(nak ? stats_.naksReceived : stats_.acksReceived);
                }
                // A NAK sends the answer again and leaves it pending, so further NAKs repeat it;
                // an ACK ends that. Without a pending answer the byte is only counted.
                if (ch.answerPending) {
                    if (nak)
                        SendAnswer(ch);
                    else
                        ch.answerPending = false;
                }
            } else if (b == kPing) {
                int reply;
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    ++stats_.pings;
                    reply = plan_.pingReply;
                }
                if (reply >= 0) Queue(ch, Bytes{static_cast<uint8_t>(reply)}, 0, 0, 0, -1);
            } else {
                std::lock_guard<std::mutex> hold(lock_);
                ++stats_.otherBytes;
            }
            break;
        case Channel::Rx::Head:
            // A second byte has come, so the first was part of a length and not a ping.
            ch.pingCandidate = false;
            ch.frame.push_back(b);
            if (--ch.need == 0) {
                size_t len = (size_t(ch.frame[0]) << 8) | ch.frame[1];
                // Adds the LRC, and the ETX on serial: a length of 00 05 leaves 7 bytes to read
                // there and 6 on TCP. The count is never 0, so the Body state takes at least one
                // byte each time.
                ch.need = len + (ch.tcp ? 1 : 2);
                ch.rx = Channel::Rx::Body;
            }
            break;
        case Channel::Rx::Body: {
            size_t take = n - i < ch.need ? n - i : ch.need;
            ch.frame.insert(ch.frame.end(), p + i, p + i + take);
            // The loop adds the last one itself. With i at 3 and 4 bytes taken, i becomes 6 and
            // the next byte looked at is 7.
            i += take - 1;
            ch.need -= take;
            if (ch.need == 0) {
                // The state is back to Idle and the buffer is emptied before OnFrame runs, so
                // bytes behind this frame start a new one.
                ch.rx = Channel::Rx::Idle;
                Bytes frame;
                frame.swap(ch.frame);
                OnFrame(ch, frame);
            }
            break;
        }
        }
    }
}

// Must run on every pass, even without input, because both cases here are about bytes that did not
// come. In Idle nothing is pending.
void SimTransport::Tick(Channel& ch) {
    if (ch.rx == Channel::Rx::Idle) return;
    Clock::time_point now = Clock::now();
    if (ch.pingCandidate && now - ch.rxSince >= kPingQuiet) {
        ch.pingCandidate = false;
        ch.rx = Channel::Rx::Idle;
        int reply;
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++stats_.pings;
            reply = plan_.pingReply;
        }
        if (reply >= 0) Queue(ch, Bytes{static_cast<uint8_t>(reply)}, 0, 0, 0, -1);
    } else if (now - ch.rxSince >= kStaleFrame) {
        // The partial frame is counted as bad but gets no NAK. Its bytes remain until the next
        // first byte clears them.
        ch.rx = Channel::Rx::Idle;
        std::lock_guard<std::mutex> hold(lock_);
        ++stats_.badFrames;
    }
}

// Writes chunks in order until one is not yet due or the line takes no more. True with chunks left
// means that the next pass goes on; false means that the write failed for good.
bool SimTransport::Flush(Channel& ch) {
    while (!ch.tx.empty() && ch.tx.front().due <= Clock::now()) {
        Channel::Tx& t = ch.tx.front();
        // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would by
        // default end the whole test process.
        ssize_t w = ch.tcp ? send(ch.fd, t.bytes.data() + t.offset, t.bytes.size() - t.offset,
                                  MSG_NOSIGNAL | MSG_DONTWAIT)
                           : write(ch.fd, t.bytes.data() + t.offset, t.bytes.size() - t.offset);
        if (w < 0) {
            if (errno == EAGAIN || errno == EINTR) return true;
            return false;
        }
        t.offset += static_cast<size_t>(w);
        if (t.offset < t.bytes.size()) return true;
        if (t.exchange >= 0) {
            std::lock_guard<std::mutex> hold(lock_);
            Span& s = exchanges_[static_cast<size_t>(t.exchange)];
            // A resent answer moves the end again, so the span reaches to the last byte of the
            // latest transmission.
            s.end = Clock::now();
            s.open = false;
        }
        ch.tx.pop_front();
    }
    return true;
}

// Gives poll the time until the front chunk is due, but at most kPassMs; 0 when it is overdue.
int SimTransport::NextDueMs(const Channel& ch) const {
    int ms = kPassMs;
    if (!ch.tx.empty()) {
        int d = MsUntil(ch.tx.front().due);
        if (d < ms) ms = d;
    }
    return ms;
}

// ---------------------------------------------------------------------------
// TCP.

SimTcpTransport::SimTcpTransport() = default;

// The thread must stop before its descriptors are closed. The base destructor would be too late
// for that, as Serve and channels_ belong to this class.
SimTcpTransport::~SimTcpTransport() {
    Stop();
    for (auto& ch : channels_) close(ch->fd);
    if (listener_ >= 0) close(listener_);
}

// Port 0 lets the system choose a free port, which getsockname then reads back. port_ is set
// before the thread starts. After a failure, the destructor closes the listener.
bool SimTcpTransport::Start() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) return false;
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    if (listen(listener_, 16) != 0) return false;
    socklen_t len = sizeof a;
    if (getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return false;
    port_ = ntohs(a.sin_port);
    return StartThread();
}

void SimTcpTransport::Serve() {
    std::vector<std::unique_ptr<Channel>>& channels = channels_;
    int wait = kPassMs;
    std::vector<struct pollfd> fds;
    // The listener is entry 0, so channel i stands at entry i + 1.
    fds.push_back({listener_, POLLIN, 0});
    for (auto& ch : channels) {
        fds.push_back({ch->fd, POLLIN, 0});
        int d = NextDueMs(*ch);
        if (d < wait) wait = d;
    }
    poll(fds.data(), fds.size(), wait);

    if (fds[0].revents & POLLIN) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            bool reset;
            {
                std::lock_guard<std::mutex> hold(lock_);
                ++stats_.connections;
                Span s;
                s.begin = s.end = Clock::now();
                reset = plan_.resetOnConnect;
                if (reset) s.open = false;
                connections_.push_back(s);
            }
            if (reset) {
                // FIN first, then RST: the peer's next write meets a connection
                // that the other side has given up (EPIPE on Linux).
                shutdown(fd, SHUT_WR);
                // Sleeps on the serving thread, so other connections also pause for these 20 ms.
                usleep(20000);
                // Lingering with a time of zero makes close send an RST.
                struct linger lg = {1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
                close(fd);
            } else {
                auto ch = std::make_unique<Channel>();
                ch->fd = fd;
                ch->tcp = true;
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    ch->connection = static_cast<int>(connections_.size()) - 1;
                    // The new channel is not in the list yet, hence the one added.
                    int open = static_cast<int>(channels.size()) + 1;
                    if (open > stats_.maxOpenConnections) stats_.maxOpenConnections = open;
                }
                channels.push_back(std::move(ch));
            }
        }
    }
    // Bounded by the polled entries, so a channel accepted in this pass is first served in the
    // next one.
    for (size_t i = 1; i < fds.size(); ++i) {
        Channel& ch = *channels[i - 1];
        bool alive = true;
        // Hang-ups and errors are read as well, since recv then reports the end or the error that
        // closes the channel.
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
            uint8_t buf[4096];
            ssize_t n = recv(ch.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                OnBytes(ch, buf, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                alive = false;
        }
        if (alive) {
            Tick(ch);
            alive = Flush(ch);
        }
        if (!alive) {
            close(ch.fd);
            // Only marked here; erasing inside this loop would shift the channels against their
            // poll entries.
            ch.fd = -1;
            std::lock_guard<std::mutex> hold(lock_);
            Span& s = connections_[static_cast<size_t>(ch.connection)];
            s.end = Clock::now();
            s.open = false;
        }
    }
    // Goes backwards so that an erase does not move entries still to be checked.
    for (size_t i = channels.size(); i-- > 0;) {
        if (channels[i]->fd < 0) channels.erase(channels.begin() + static_cast<long>(i));
    }
}

// ---------------------------------------------------------------------------
// Pseudo-terminal.

SimSerialTransport::SimSerialTransport() : channel_(std::make_unique<Channel>()) {}

SimSerialTransport::~SimSerialTransport() {
    Stop();
    if (slaveHold_ >= 0) close(slaveHold_);
    if (master_ >= 0) close(master_);
}

bool SimSerialTransport::Start() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return false;
    // The slave side can be opened only after it has been granted and unlocked.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) return false;
    slavePath_ = name;
    // Flush writes without a flag of its own on serial, so the descriptor must be non-blocking or
    // a full buffer would stall the thread.
    SetNonBlocking(master_);
    slaveHold_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slaveHold_ < 0) return false;
    struct termios t;
    if (tcgetattr(slaveHold_, &t) == 0) {
        // In its default mode the terminal would echo input and act on control bytes used by the
        // protocol, such as 0x03 (interrupt), 0x04 (end of file) and 0x11 (flow control).
        cfmakeraw(&t);
        tcsetattr(slaveHold_, TCSANOW, &t);
    }
    return StartThread();
}

void SimSerialTransport::Serve() {
    Channel& ch = *channel_;
    ch.fd = master_;
    ch.tcp = false;
    struct pollfd p = {master_, POLLIN, 0};
    poll(&p, 1, NextDueMs(ch));
    if (p.revents & POLLIN) {
        uint8_t buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) OnBytes(ch, buf, static_cast<size_t>(n));
    }
    Tick(ch);
    // The result is not used: the line outlives a failed write, and the chunk stays in front and
    // is tried again on the next pass.
    Flush(ch);
}

}  // namespace simecr
