// The exchange over a serial line (a pseudo-terminal) against the simulated
// ECR: acknowledgements, every fault with its code, retry counts and pauses,
// and the pacing of answer bytes around the inter-character time-out.
#include <dlfcn.h>
#include <termios.h>

#include <ostream>
#include <thread>

#include "LinkTestFixture.h"

// The line's settings as the library reads them, counted on a thread that
// asks for it (this program takes tcgetattr over and passes it on).
namespace {
thread_local int* t_settingsReads = nullptr;
}  // namespace

extern "C" int tcgetattr(int fd, struct termios* t) {
    using Real = int (*)(int, struct termios*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcgetattr"));
    if (t_settingsReads) ++*t_settingsReads;
    return real(fd, t);
}

namespace {

using namespace linktest;
using simecr::AckFault;
using simecr::AnswerFault;
using simecr::FaultPlan;

class SerialLink : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        ASSERT_TRUE(sim_.Start());
        sim_.SetHandler(EchoHandler());
    }
    CVovInterface* Make(uint8_t retries = 3) {
        ST_INTERFACE_XML_DATA s = SerialSettings(sim_.SlavePath());
        s.RetryCounter = retries;
        return Create("PTY1", s);
    }
    // The simulator reads the library's last byte a moment after it is sent:
    // the counts once they have stayed the same for 100 ms.
    simecr::Stats SettledStats() {
        simecr::Stats last = sim_.GetStats();
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            simecr::Stats now = sim_.GetStats();
            if (memcmp(&now, &last, sizeof now) == 0) break;
            last = now;
        }
        return last;
    }
    simecr::SimSerialTransport sim_;
};

TEST_F(SerialLink, GoodExchangeIsAcknowledgedBothWays) {
    CVovInterface* it = Make();
    Bytes answer;
    ASSERT_EQ(0u, Exchange(it, kEchoReq, EchoBody(), &answer));
    EXPECT_EQ(EchoAnswer(simecr::Tlv(0xDFEF13, {0x00, 0x05})), answer);
    EXPECT_EQ(kEcrSerial, Serial(it));
    simecr::Stats st = SettledStats();
    EXPECT_EQ(1, st.frames);
    EXPECT_EQ(0, st.badFrames);
    EXPECT_EQ(1, st.acksSent);
    EXPECT_EQ(1, st.acksReceived);
    EXPECT_EQ(0, st.naksReceived);
    EXPECT_EQ(simecr::Message("", kEchoReq, EchoBody()), sim_.Requests().at(0));
}

// The open reads the line's settings to know it is a terminal; the state it
// sets starts from them and leaves the line as the time-outs want it.
TEST_F(SerialLink, AnExchangeReadsTheLineSettingsOnce) {
    CVovInterface* it = Make();
    int reads = 0;
    t_settingsReads = &reads;
    uint32_t rc = Exchange(it, kEchoReq, EchoBody(), nullptr);
    t_settingsReads = nullptr;
    EXPECT_EQ(0u, rc);
    EXPECT_EQ(1, reads);
}

struct AckCase {
    const char* name;
    AckFault fault;
    int times;
    uint32_t code;
    int frames;       // request frames the ECR saw
    long long minMs;  // the pauses between attempts: 0, 1000, 2000 ms
};
void PrintTo(const AckCase& c, std::ostream* os) { *os << c.name; }


class SerialAckFault : public SerialLink, public ::testing::WithParamInterface<AckCase> {};

TEST_P(SerialAckFault, GivesItsCodeAfterItsAttempts) {
    const AckCase& c = GetParam();
    FaultPlan p;
    p.ack = c.fault;
    p.ackTimes = c.times;
    sim_.SetFaults(p);
    CVovInterface* it = Make();
    Stopwatch watch;
    EXPECT_EQ(c.code, Exchange(it, kEchoReq, EchoBody(), nullptr));
    EXPECT_GE(watch.Ms(), c.minMs);
    EXPECT_EQ(c.frames, SettledStats().frames);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialAckFault,
    ::testing::Values(
        AckCase{"NakStorm", AckFault::Nak, -1, DLL_RETCODE_ACK_NOT_RECEIVED, 3, 3000},
        AckCase{"NakTwiceThenAck", AckFault::Nak, 2, 0, 3, 1000},
        AckCase{"BusyEndsAtOnce", AckFault::Busy, -1, DLL_RETCODE_RECV_BUSY, 1, 0},
        AckCase{"EotEveryTime", AckFault::Eot, -1, DLL_RETCODE_RECV_EOT, 3, 3000},
        AckCase{"NoAck", AckFault::Silence, -1, DLL_RETCODE_ACK_NOT_RECEIVED, 3, 3000 + 3 * 500}),
    [](const ::testing::TestParamInfo<AckCase>& i) { return std::string(i.param.name); });

struct AnswerCase {
    const char* name;
    AnswerFault fault;
    int times;
    uint32_t code;
    int naks;   // NAKs the library sent for bad answers
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }


class SerialAnswerFault : public SerialLink, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SerialAnswerFault, GivesItsCodeAndNaksEveryBadAnswer) {
    const AnswerCase& c = GetParam();
    FaultPlan p;
    p.answer = c.fault;
    p.answerTimes = c.times;
    sim_.SetFaults(p);
    CVovInterface* it = Make();
    EXPECT_EQ(c.code, Exchange(it, kEchoReq, EchoBody(), nullptr, 800));
    simecr::Stats st = SettledStats();
    EXPECT_EQ(1, st.frames);   // the request went out once
    EXPECT_EQ(c.naks, st.naksReceived);
    EXPECT_EQ(c.code == 0 ? 1 : 0, st.acksReceived);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialAnswerFault,
    ::testing::Values(
        AnswerCase{"Busy", AnswerFault::Busy, -1, DLL_RETCODE_RECV_BUSY, 3},
        AnswerCase{"EotStopsWithoutNak", AnswerFault::Eot, -1, DLL_RETCODE_ERROR_EOT, 0},
        AnswerCase{"BadLrc", AnswerFault::BadLrc, -1, DLL_RETCODE_ERROR_CRC, 3},
        AnswerCase{"BadLrcTwiceThenGood", AnswerFault::BadLrc, 2, 0, 2},
        AnswerCase{"NoStx", AnswerFault::NoStx, -1, DLL_RETCODE_ERROR_STX, 3},
        AnswerCase{"NoEtx", AnswerFault::NoEtx, -1, DLL_RETCODE_ERROR_ETX, 3},
        AnswerCase{"CutMidData", AnswerFault::CutMidData, -1, DLL_RETCODE_INTERCHAR_TIMEOUT, 3},
        AnswerCase{"Silence", AnswerFault::Silence, -1, DLL_RETCODE_TIMEOUT, 3},
        AnswerCase{"LengthPastData", AnswerFault::LengthPastData, -1, DLL_RETCODE_INTERCHAR_TIMEOUT, 3}),
    [](const ::testing::TestParamInfo<AnswerCase>& i) { return std::string(i.param.name); });

struct PaceCase {
    const char* name;
    int gapMs;        // between answer bytes; the inter-character time-out is 100
    int32_t timeout;  // the caller's
    uint32_t code;
    long long maxMs;  // the exchange ends within this (0: not checked)
};
void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }


class SerialPacing : public SerialLink, public ::testing::WithParamInterface<PaceCase> {};

// Once an answer has begun, a gap longer than the inter-character time-out
// only ends one read; the caller's time-out ends the answer.
TEST_P(SerialPacing, GapsAroundTheInterCharacterTimeOut) {
    const PaceCase& c = GetParam();
    FaultPlan p;
    p.byteGapMs = c.gapMs;
    sim_.SetFaults(p);
    CVovInterface* it = Make(1);
    Bytes answer;
    Stopwatch watch;
    EXPECT_EQ(c.code, Exchange(it, kEchoReq, EchoBody(), &answer, c.timeout));
    if (c.maxMs) {
        EXPECT_LT(watch.Ms(), c.maxMs);
    }
    if (c.code == 0) {
        EXPECT_EQ(EchoAnswer(simecr::Tlv(0xDFEF13, {0x00, 0x05})), answer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialPacing,
    ::testing::Values(PaceCase{"JustUnder", 80, 10000, 0, 0},
                      PaceCase{"JustOverWithinTheTimeOut", 130, 10000, 0, 0},
                      PaceCase{"JustOverPastTheTimeOut", 130, 1000, DLL_RETCODE_INTERCHAR_TIMEOUT, 0},
                      // 27 bytes 80 ms apart take 2.2 s; the frame's 22 declared
                      // bytes allow 300 + 220 ms from its first byte.
                      PaceCase{"TrickleHeldToItsBound", 80, 300, DLL_RETCODE_INTERCHAR_TIMEOUT, 1000},
                      PaceCase{"SlowButWithinItsBound", 10, 200, 0, 0}),
    [](const ::testing::TestParamInfo<PaceCase>& i) { return std::string(i.param.name); });

TEST_F(SerialLink, AFrameIsStxLengthDataLrcEtx) {
    CVovInterface* it = Make();
    CVovAutoLock hold(&it->lock);
    ASSERT_EQ(0u, CheckConnection(it));
    const uint8_t data[] = {0x10, 0x20, 0x30, 0x40, 0x55};
    ASSERT_EQ(0u, SendFrame(it, data, 5));
    const Bytes wire = {0x02, 0x00, 0x05, 0x10, 0x20, 0x30, 0x40, 0x55, 0x15, 0x03};
    EXPECT_TRUE(Eventually([&] { return sim_.Received() == wire; }));
    it->connection->Close();
}

TEST_F(SerialLink, NoReplyTypeIsAcknowledgedAndNoAnswerIsRead) {
    sim_.SetHandler([](const Bytes&) { return Bytes(); });
    CVovInterface* it = Make();
    Bytes answer{1};
    EXPECT_EQ(0u, Exchange(it, kNoReply, EchoBody(), &answer, 5000));
    EXPECT_TRUE(answer.empty());
    EXPECT_EQ(1, SettledStats().acksSent);
}

TEST_F(SerialLink, RetryCounterZeroStillSendsTheFrameOnce) {
    CVovInterface* it = Make(0);
    EXPECT_EQ(0u, Exchange(it, kEchoReq, EchoBody(), nullptr));
    EXPECT_EQ(1, SettledStats().frames);
}

}  // namespace
