// Traffic of one interface is serialised by its lock, two interfaces run side
// by side, and a removal that closes the connection ends an exchange in
// progress at once.
#include <algorithm>
#include <thread>

#include "LinkTestFixture.h"

namespace {

using namespace linktest;

bool Overlap(const simecr::Span& a, const simecr::Span& b) {
    return a.begin < b.end && b.begin < a.end;
}

std::vector<simecr::Span> Sorted(std::vector<simecr::Span> v) {
    std::sort(v.begin(), v.end(),
              [](const simecr::Span& a, const simecr::Span& b) { return a.begin < b.begin; });
    return v;
}

class Concurrency : public LinkTest {};

void RunTwo(CVovInterface* a, CVovInterface* b, uint32_t* ra, uint32_t* rb) {
    std::thread t1([&] { *ra = Exchange(a, kEchoReq, EchoBody(), nullptr, 5000); });
    std::thread t2([&] { *rb = Exchange(b, kEchoReq, EchoBody(), nullptr, 5000); });
    t1.join();
    t2.join();
}

TEST_F(Concurrency, TwoThreadsOnOneTcpInterfaceTakeTurns) {
    simecr::SimTcpTransport sim;
    ASSERT_TRUE(sim.Start());
    sim.SetHandler(EchoHandler());
    simecr::FaultPlan p;
    p.answerDelayMs = 300;
    sim.SetFaults(p);
    CVovInterface* it = Create("TCP1", TcpSettings(sim.Port()));
    uint32_t r1 = 1, r2 = 1;
    RunTwo(it, it, &r1, &r2);
    EXPECT_EQ(0u, r1);
    EXPECT_EQ(0u, r2);
    std::vector<simecr::Span> e = Sorted(sim.Exchanges());
    ASSERT_EQ(2u, e.size());
    EXPECT_FALSE(Overlap(e[0], e[1]));
}

TEST_F(Concurrency, TwoThreadsOnOneSerialInterfaceTakeTurns) {
    simecr::SimSerialTransport sim;
    ASSERT_TRUE(sim.Start());
    sim.SetHandler(EchoHandler());
    simecr::FaultPlan p;
    p.answerDelayMs = 300;
    sim.SetFaults(p);
    CVovInterface* it = Create("PTY1", SerialSettings(sim.SlavePath()));
    uint32_t r1 = 1, r2 = 1;
    RunTwo(it, it, &r1, &r2);
    EXPECT_EQ(0u, r1);
    EXPECT_EQ(0u, r2);
    std::vector<simecr::Span> e = Sorted(sim.Exchanges());
    ASSERT_EQ(2u, e.size());
    EXPECT_FALSE(Overlap(e[0], e[1]));
}

TEST_F(Concurrency, TwoInterfacesRunSideBySide) {
    simecr::SimTcpTransport simA, simB;
    ASSERT_TRUE(simA.Start());
    ASSERT_TRUE(simB.Start());
    simecr::FaultPlan p;
    p.answerDelayMs = 600;
    for (simecr::SimTcpTransport* s : {&simA, &simB}) {
        s->SetHandler(EchoHandler());
        s->SetFaults(p);
    }
    CVovInterface* a = Create("TCPA", TcpSettings(simA.Port()));
    CVovInterface* b = Create("TCPB", TcpSettings(simB.Port()));
    uint32_t ra = 1, rb = 1;
    RunTwo(a, b, &ra, &rb);
    EXPECT_EQ(0u, ra);
    EXPECT_EQ(0u, rb);
    ASSERT_EQ(1u, simA.Exchanges().size());
    ASSERT_EQ(1u, simB.Exchanges().size());
    EXPECT_TRUE(Overlap(simA.Exchanges()[0], simB.Exchanges()[0]));
}

// The exchange waits for an answer that never comes; the removal closes the
// connection from another thread without the interface lock.
void RemoveDuringExchange(CVovInterface* it, uint32_t handle) {
    uint32_t r = 1;
    std::thread ex([&] { r = Exchange(it, kEchoReq, EchoBody(), nullptr, 10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(0u, FP3_RemoveInterfaceByHandle(handle));
    ex.join();
    // A time-out would have given 0xF003 after ten seconds.
    EXPECT_EQ(DLL_RETCODE_PORT_NOT_OPEN, r);
    EXPECT_FALSE(it->connection->IsOpen());
}

TEST_F(Concurrency, RemovalEndsATcpExchangeInProgress) {
    simecr::SimTcpTransport sim;
    ASSERT_TRUE(sim.Start());
    simecr::FaultPlan p;
    p.answer = simecr::AnswerFault::Silence;
    p.answerTimes = -1;
    sim.SetFaults(p);
    sim.SetHandler(EchoHandler());
    uint32_t h = 0;
    CVovInterface* it = Create("TCP1", TcpSettings(sim.Port()), &h);
    RemoveDuringExchange(it, h);
    // The socket really was closed.
    EXPECT_TRUE(Eventually([&] {
        std::vector<simecr::Span> c = sim.Connections();
        return c.size() == 1 && !c[0].open;
    }));
}

TEST_F(Concurrency, RemovalEndsASerialExchangeInProgress) {
    simecr::SimSerialTransport sim;
    ASSERT_TRUE(sim.Start());
    simecr::FaultPlan p;
    p.answer = simecr::AnswerFault::Silence;
    p.answerTimes = -1;
    sim.SetFaults(p);
    sim.SetHandler(EchoHandler());
    uint32_t h = 0;
    CVovInterface* it = Create("PTY1", SerialSettings(sim.SlavePath()), &h);
    RemoveDuringExchange(it, h);
}

}  // namespace
