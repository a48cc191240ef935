// A peer that trickles its answer, one byte now and then, is ended at the
// frame's bound (the caller's time-out plus 10 ms per declared byte, from
// the answer's first byte), not one gap later: the wait for the next byte
// never runs past the bound. Over TCP a read waits at least 3000 ms, so the
// gaps there may be long; over a serial line a read waits the inter-character
// time-out once data has begun, so that is set long.
#include <ostream>

#include "LinkTestFixture.h"

namespace {

using namespace linktest;
using simecr::FaultPlan;

// The answer a well-behaved ECR gives to the echo: 22 declared bytes.
constexpr int64_t kDeclared = 22;
constexpr int64_t kMsPerDeclaredByte = 10;
// What may pass before the answer's first byte: the pause after a TCP
// connect, two quiet 100 ms flush reads and the ACK on a serial line.
constexpr int64_t kTcpLead = 100 + 50;
constexpr int64_t kSerialLead = 200 + 50;
constexpr int64_t kSlackMs = 100;

struct TrickleCase {
    const char* name;
    bool tcp;
    int gapMs;                  // between answer bytes
    uint32_t interCharacterMs;  // the setting
    int32_t timeout;            // the caller's
};
void PrintTo(const TrickleCase& c, std::ostream* os) { *os << c.name; }

class Trickle : public LinkTest, public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(Trickle, EndsWithinTheFramesBound) {
    const TrickleCase& c = GetParam();
    simecr::SimTcpTransport tcp;
    simecr::SimSerialTransport pty;
    simecr::SimTransport& sim = c.tcp ? static_cast<simecr::SimTransport&>(tcp) : pty;
    ASSERT_TRUE(c.tcp ? tcp.Start() : pty.Start());
    sim.SetHandler(EchoHandler());
    FaultPlan p;
    p.byteGapMs = c.gapMs;
    sim.SetFaults(p);
    ST_INTERFACE_XML_DATA s = c.tcp ? TcpSettings(tcp.Port()) : SerialSettings(pty.SlavePath());
    s.InterCharacterTimeOut = c.interCharacterMs;
    s.RetryCounter = 1;
    CVovInterface* it = Create(c.tcp ? "TRICKLE" : "PTYTRICKLE", s);
    ASSERT_NE(nullptr, it);

    const int64_t bound = (c.tcp ? kTcpLead : kSerialLead) + c.timeout + kMsPerDeclaredByte * kDeclared;
    Stopwatch watch;
    EXPECT_EQ(DLL_RETCODE_INTERCHAR_TIMEOUT, Exchange(it, kEchoReq, EchoBody(), nullptr, c.timeout));
    EXPECT_LT(watch.Ms(), bound + kSlackMs);
    EXPECT_TRUE(Logged("Frame not complete within"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Trickle,
    // TCP: the length is known at the second byte (600 ms); the bound of
    // 1600 + 220 ms falls 580 ms before the fifth byte. Serial: data begins
    // at the fourth byte (300 ms); the bound of 500 + 220 ms falls 580 ms
    // before that read of one second would end.
    ::testing::Values(TrickleCase{"Tcp", true, 600, 100, 1600},
                      TrickleCase{"Pty", false, 100, 1000, 500}),
    [](const ::testing::TestParamInfo<TrickleCase>& i) { return std::string(i.param.name); });

}  // namespace
