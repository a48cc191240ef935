// FP3_Ping over TCP and over a serial line: the byte 0x57 goes out unframed
// and the one byte that comes back decides the result.
#include <memory>
#include <ostream>

#include "LinkTestFixture.h"
#include "ZepLinkComm.h"

namespace {

using namespace linktest;

struct PingCase {
    const char* name;
    bool tcp;
    // Handed unchanged to the simulator's pingReply, so -1 must stay outside the byte range 0 to
    // 255.
    int reply;   // -1: silence
    uint32_t code;
};
void PrintTo(const PingCase& c, std::ostream* os) { *os << c.name; }


class Ping : public LinkTest, public ::testing::WithParamInterface<PingCase> {};

TEST_P(Ping, AnswerDecidesTheResult) {
    const PingCase& c = GetParam();
    // Held through the base class so that the checks below are the same for both transports.
    std::unique_ptr<simecr::SimTransport> sim;
    ST_INTERFACE_XML_DATA s;
    if (c.tcp) {
        auto t = std::make_unique<simecr::SimTcpTransport>();
        ASSERT_TRUE(t->Start());
        // The port is known only after Start and only through the concrete type, so it has to be
        // read before the move empties t.
        s = TcpSettings(t->Port());
        sim = std::move(t);
    } else {
        auto t = std::make_unique<simecr::SimSerialTransport>();
        ASSERT_TRUE(t->Start());
        s = SerialSettings(t->SlavePath());
        sim = std::move(t);
    }
    simecr::FaultPlan p;
    p.pingReply = c.reply;
    sim->SetFaults(p);
    uint32_t h = 0;
    CVovInterface* it = Create("PING", s, &h);
    EXPECT_EQ(c.code, FP3_Ping(h, 500));
    simecr::Stats st = sim->GetStats();
    // One ping even for silence or a wrong byte: unlike a frame on the serial line, it is not
    // repeated.
    EXPECT_EQ(1, st.pings);
    EXPECT_EQ(0, st.frames);   // no frame, no message
    // The ping opens the connection itself and must close it again whatever the result.
    EXPECT_FALSE(it->connection->IsOpen());
}

// Both transports get the same four kinds of reply and must give the same codes.
INSTANTIATE_TEST_SUITE_P(
    Table, Ping,
    ::testing::Values(PingCase{"TcpEcho", true, 0x57, 0},
                      PingCase{"TcpBusy", true, 0x11, DLL_RETCODE_RECV_BUSY},
                      PingCase{"TcpWrongByte", true, 0x41, DLL_RETCODE_WORG_PING_RETURN},
                      PingCase{"TcpSilence", true, -1, TRAN_RESULT_TIMEOUT},
                      PingCase{"SerialEcho", false, 0x57, 0},
                      PingCase{"SerialBusy", false, 0x11, DLL_RETCODE_RECV_BUSY},
                      PingCase{"SerialWrongByte", false, 0x06, DLL_RETCODE_WORG_PING_RETURN},
                      PingCase{"SerialSilence", false, -1, TRAN_RESULT_TIMEOUT}),
    [](const ::testing::TestParamInfo<PingCase>& i) { return std::string(i.param.name); });

// These tests need no simulator, as no ECR is ever reached.
class PingPort : public LinkTest {};

TEST_F(PingPort, APortThatCannotBeOpenedIsPortNotOpen) {
    uint32_t h = 0;
    // Creating the interface does not open the port, so a missing device shows up only at the
    // ping.
    Create("PING", SerialSettings("/dev/zep-no-such-port"), &h);
    EXPECT_EQ(DLL_RETCODE_PORT_NOT_OPEN, FP3_Ping(h, 500));
}

TEST_F(PingPort, AHandleOutsideTheRangeIsRefusedByThePrologue) {
    // No interface is created here, so the refusal depends on the handle value alone.
    EXPECT_EQ(DLL_RETCODE_INVALID_HANDLE, FP3_Ping(0x1234, 500));
}

}  // namespace
