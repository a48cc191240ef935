// Traffic of one interface is serialised by its lock, two interfaces run side
// by side, and a removal that closes the connection ends an exchange in
// progress at once.
#include <algorithm>
#include <thread>

#include "LinkTestFixture.h"

namespace {

using namespace linktest;

// Spans are half open, so one exchange that begins exactly when the other ends does not count as
// overlapping.
bool Overlap(const simecr::Span& a, const simecr::Span& b) {
    return a.begin < b.end && b.begin < a.end;
}

std::vector<simecr::Span> Sorted(std::vector<simecr::Span> v) {
    std::sort(v.begin(), v.end(),
              [](const simecr::Span& a, const simecr::Span& b) { return a.begin < b.begin; });
    return v;
}

class Concurrency : public LinkTest {};

// Both pointers may name the same interface. Each thread writes only its own result, and both are
// joined before the return, so the captured references stay valid and the results can be read
// without a lock.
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
    // The delay stretches each exchange to at least 300 ms, so two threads that were not
    // serialised would overlap visibly instead of passing by luck.
    p.answerDelayMs = 300;
    sim.SetFaults(p);
    CVovInterface* it = Create("TCP1", TcpSettings(sim.Port()));
    // The results start at 1 so that a thread which never stored one cannot look like success.
    uint32_t r1 = 1, r2 = 1;
    RunTwo(it, it, &r1, &r2);
    EXPECT_EQ(0u, r1);
    EXPECT_EQ(0u, r2);
    std::vector<simecr::Span> e = Sorted(sim.Exchanges());
    // This has to stop the test on failure, since the next line indexes both spans.
    ASSERT_EQ(2u, e.size());
    EXPECT_FALSE(Overlap(e[0], e[1]));
}

TEST_F(Concurrency, TwoThreadsOnOneSerialInterfaceTakeTurns) {
    simecr::SimSerialTransport sim;
    ASSERT_TRUE(sim.Start());
    sim.SetHandler(EchoHandler());
    // The same delay as in the TCP test, so the lock is shown to hold whatever the transport.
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
    // The 600 ms leave ample room for the threads to start at different moments and still overlap;
    // a lock shared between interfaces would push the second exchange behind the first.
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
    // Each simulator must have seen just its own exchange before its first span is used.
    ASSERT_EQ(1u, simA.Exchanges().size());
    ASSERT_EQ(1u, simB.Exchanges().size());
    EXPECT_TRUE(Overlap(simA.Exchanges()[0], simB.Exchanges()[0]));
}

// The exchange waits for an answer that never comes; the removal closes the
// connection from another thread without the interface lock.
void RemoveDuringExchange(CVovInterface* it, uint32_t handle) {
    // Starts non-zero, and is read only after the join because the exchange thread writes it.
    uint32_t r = 1;
    std::thread ex([&] { r = Exchange(it, kEchoReq, EchoBody(), nullptr, 10000); });
    // Gives the exchange time to connect, send and settle into its wait for the answer. Removed
    // earlier, the interface would not be caught in the middle of a read.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(0u, FP3_RemoveInterfaceByHandle(handle));
    ex.join();
    // A time-out would have given 0xF003 after ten seconds.
    EXPECT_EQ(DLL_RETCODE_PORT_NOT_OPEN, r);
    // The pointer is used after its handle was removed, so this check needs the interface object
    // to outlive the removal.
    EXPECT_FALSE(it->connection->IsOpen());
}

TEST_F(Concurrency, RemovalEndsATcpExchangeInProgress) {
    simecr::SimTcpTransport sim;
    ASSERT_TRUE(sim.Start());
    simecr::FaultPlan p;
    p.answer = simecr::AnswerFault::Silence;
    // With -1 the silence has no end, so the exchange can finish only through the removal or its
    // own time-out.
    p.answerTimes = -1;
    sim.SetFaults(p);
    sim.SetHandler(EchoHandler());
    uint32_t h = 0;
    CVovInterface* it = Create("TCP1", TcpSettings(sim.Port()), &h);
    RemoveDuringExchange(it, h);
    // The socket really was closed.
    EXPECT_TRUE(Eventually([&] {
        // The simulator notices the close a moment after the library makes it, hence the polling.
        // Exactly one connection also shows that the ended exchange did not connect again.
        std::vector<simecr::Span> c = sim.Connections();
        return c.size() == 1 && !c[0].open;
    }));
}

TEST_F(Concurrency, RemovalEndsASerialExchangeInProgress) {
    simecr::SimSerialTransport sim;
    ASSERT_TRUE(sim.Start());
    simecr::FaultPlan p;
    // The silence holds for every attempt, so a retry on the serial line could not rescue the
    // exchange either.
    p.answer = simecr::AnswerFault::Silence;
    p.answerTimes = -1;
    sim.SetFaults(p);
    sim.SetHandler(EchoHandler());
    uint32_t h = 0;
    CVovInterface* it = Create("PTY1", SerialSettings(sim.SlavePath()), &h);
    RemoveDuringExchange(it, h);
}

}  // namespace

namespace {

// A close from another thread wakes the exchange in progress; the wake-up
// is the connection's for good, so the next exchange must not find it still
// raised.
template <typename Transport>
void CloseThenExchangeAgain(Transport& sim, const ST_INTERFACE_XML_DATA& settings, const char* id) {
    simecr::FaultPlan silent;
    silent.answer = simecr::AnswerFault::Silence;
    // Only the first answer is withheld. The second exchange gets a normal one, so if it fails,
    // the cause is something left over from the close.
    silent.answerTimes = 1;
    sim.SetFaults(silent);
    sim.SetHandler(EchoHandler());
    // FP3_CreateInterface takes a pointer to non-const settings, while this function receives them
    // as const.
    ST_INTERFACE_XML_DATA copy = settings;
    uint32_t h = 0;
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next
    // transport.
    ASSERT_EQ(0u, FP3_CreateInterface(&h, id, 0, &copy));
    CVovInterface* it = GetInterfaceByHandle(h);
    ASSERT_NE(nullptr, it);
    uint32_t r = 1;
    std::thread ex([&] { r = Exchange(it, kEchoReq, EchoBody(), nullptr, 10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Called without the interface lock, which the waiting exchange holds; taking it here would
    // block until that exchange timed out.
    it->connection->Close();
    ex.join();
    EXPECT_EQ(DLL_RETCODE_PORT_NOT_OPEN, r) << id;
    // Started after the join, so only the second exchange is timed.
    Stopwatch watch;
    Bytes answer;
    EXPECT_EQ(0u, Exchange(it, kEchoReq, EchoBody(), &answer, 5000)) << id;
    EXPECT_EQ(EchoAnswer(simecr::Tlv(0xDFEF13, {0x00, 0x05})), answer) << id;
    // The limit lies below the 5000 ms time-out, so an answer that came only after a long stall
    // fails too.
    EXPECT_LT(watch.Ms(), 3000) << id;
}

TEST_F(Concurrency, AClosedExchangeLeavesNoWakeUpForTheNext) {
    simecr::SimTcpTransport tcp;
    ASSERT_TRUE(tcp.Start());
    CloseThenExchangeAgain(tcp, TcpSettings(tcp.Port()), "TCP1");
    simecr::SimSerialTransport pty;
    ASSERT_TRUE(pty.Start());
    // The same interface behaviour is checked again on a serial line, where the id in each message
    // tells which transport failed.
    CloseThenExchangeAgain(pty, SerialSettings(pty.SlavePath()), "PTY1");
}

}  // namespace
