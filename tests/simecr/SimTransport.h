// Transport half of the simulated ECR: the line side of the link, on a
// loopback TCP listener or on the master side of a pseudo-terminal, each
// served by a thread of its own. It frames and acknowledges like an ECR,
// hands every request message to a handler that returns the answer message,
// injects faults on request, and records what it saw so that tests can
// assert retry counts and the order of exchanges.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace simecr {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Gets one request message (the data of a frame) and returns the answer
// message (the data of the answer frame); empty: no answer.
using RequestHandler = std::function<Bytes(const Bytes& request)>;

// In place of the acknowledgement of a request frame (serial only).
enum class AckFault : uint8_t { None, Nak, Busy, Eot, Silence };

// In place of (or wrong in) an answer transmission.
enum class AnswerFault : uint8_t {
    None,
    Busy,             // the single byte 0x11
    Eot,              // the single byte 0x04
    BadLrc,           // the frame with its LRC inverted
    NoStx,            // serial: the frame without its STX
    NoEtx,            // serial: 0x00 in place of the ETX
    CutMidData,       // the frame stops after half of its data; the line stays open
    Silence,          // nothing at all
    LengthPastData,   // the length field says 10 bytes more than follow
    LengthOverMax,    // the length field says 0xFFFF
};

struct FaultPlan {
    AckFault ack = AckFault::None;
    int ackTimes = 0;            // request frames that get the ack fault; -1 every one
    AnswerFault answer = AnswerFault::None;
    int answerTimes = 0;         // answer transmissions that get the fault; -1 every one
    int answerDelayMs = 0;       // pause between a request and its answer
    int byteGapMs = 0;           // pause between the bytes of an answer
    int firstByteGapMs = 0;      // pause after the first byte of an answer only
    int pingReply = 0x57;        // what a ping byte gets back; -1 nothing
    bool resetOnConnect = false; // TCP: FIN, then RST, right after the accept
};

struct Stats {
    int connections = 0;         // TCP connections accepted
    int maxOpenConnections = 0;  // most TCP connections open at one time
    int frames = 0;              // well-formed request frames
    int badFrames = 0;           // request frames with a wrong LRC or ETX, or cut
    int acksReceived = 0;        // ACK bytes from the library
    int naksReceived = 0;        // NAK bytes from the library
    int otherBytes = 0;          // bytes outside frames that mean nothing here
    int pings = 0;               // single ping bytes
    int acksSent = 0;
    int naksSent = 0;
    int busySent = 0;            // BUSY in place of an ACK or an answer
    int eotSent = 0;
    int answersSent = 0;         // answer transmissions, faulty ones included
};

// A stretch of time: a TCP connection (accept to close) or an exchange (the
// request frame complete to the answer's last byte written).
struct Span {
    Clock::time_point begin;
    Clock::time_point end;       // equal to begin while open
    bool open = true;
};

class SimTransport {
public:
    virtual ~SimTransport();
    SimTransport(const SimTransport&) = delete;
    SimTransport& operator=(const SimTransport&) = delete;

    void SetHandler(RequestHandler handler);
    void SetFaults(const FaultPlan& plan);
    Stats GetStats() const;
    std::vector<Bytes> Requests() const;
    // Every byte that came from the library, in order (all connections).
    Bytes Received() const;
    std::vector<Span> Exchanges() const;
    std::vector<Span> Connections() const;
    // Ends the thread and closes everything; also done by the destructor.
    void Stop();

protected:
    SimTransport() = default;
    struct Channel;
    bool StartThread();
    // The thread's work: one pass over the descriptors; false to end.
    virtual void Serve() = 0;

    void OnBytes(Channel& ch, const uint8_t* p, size_t n);
    void Tick(Channel& ch);
    // Writes what is due; false when the channel broke.
    bool Flush(Channel& ch);
    int NextDueMs(const Channel& ch) const;

    mutable std::mutex lock_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    RequestHandler handler_;
    FaultPlan plan_;
    Stats stats_;
    std::vector<Bytes> requests_;
    Bytes received_;
    std::vector<Span> exchanges_;
    std::vector<Span> connections_;

private:
    void OnFrame(Channel& ch, const Bytes& data);
    void SendAnswer(Channel& ch);
    void Queue(Channel& ch, const Bytes& bytes, int firstDelayMs, int firstGapMs, int gapMs,
               int exchange);
};

// A listener on 127.0.0.1 at an ephemeral port; one connection per exchange,
// several at once are served side by side.
class SimTcpTransport : public SimTransport {
public:
    SimTcpTransport();
    ~SimTcpTransport() override;
    bool Start();
    uint16_t Port() const { return port_; }

private:
    void Serve() override;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::vector<std::unique_ptr<Channel>> channels_;   // the thread's only
};

// The master side of a pseudo-terminal; the library opens SlavePath() as its
// serial port. The transport keeps the slave open itself so that the line
// never hangs up between the library's exchanges.
class SimSerialTransport : public SimTransport {
public:
    SimSerialTransport();
    ~SimSerialTransport() override;
    bool Start();
    const std::string& SlavePath() const { return slavePath_; }

private:
    void Serve() override;
    std::unique_ptr<Channel> channel_;
    int master_ = -1;
    int slaveHold_ = -1;
    std::string slavePath_;
};

// Message helpers for handlers: TLV encoding and a whole message (12-byte
// serial number, type, length, body).
Bytes Tlv(uint32_t tag, const Bytes& value);
Bytes Message(const std::string& serial, uint32_t type, const Bytes& body);
uint8_t Lrc(const uint8_t* p, size_t n);

}  // namespace simecr
