// Opening the link: port names, refused files, connection attempts with
// their pauses, and a peer that has gone before the write.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LinkTestFixture.h"

namespace {

using namespace linktest;

TEST(ConnectionNames, SerialPortNamesMapToDevicePaths) {
    struct Row {
        const char* name;
        const char* path;   // null: refused
    };
    const Row rows[] = {
        {"\\\\.\\COM1", "/dev/ttyS0"}, {"COM10", "/dev/ttyS9"}, {"com3", "/dev/ttyS2"},
        {"/dev/pts/7", "/dev/pts/7"},  {"COM0", nullptr},       {"COM1x", nullptr},
        {"ttyUSB0", nullptr},          {"", nullptr},           {"\\\\.\\COM", nullptr},
    };
    for (const Row& r : rows) {
        char path[64] = {};
        bool ok = CVovConnection::SerialDevicePath(r.name, path, sizeof path);
        EXPECT_EQ(r.path != nullptr, ok) << r.name;
        if (r.path) {
            EXPECT_STREQ(r.path, path) << r.name;
        }
    }
}

// ECONNRESET and EPIPE share 10054, so a write to a vanished peer logs the same code whichever of
// the two errors the system reports.
TEST(ConnectionNames, SocketErrorsMapToWinsockCodes) {
    EXPECT_EQ(10057, CVovConnection::WinsockCode(ENOTCONN));
    EXPECT_EQ(10060, CVovConnection::WinsockCode(ETIMEDOUT));
    EXPECT_EQ(10061, CVovConnection::WinsockCode(ECONNREFUSED));
    EXPECT_EQ(10054, CVovConnection::WinsockCode(ECONNRESET));
    EXPECT_EQ(10054, CVovConnection::WinsockCode(EPIPE));
}

class Connection : public LinkTest {
protected:
    // Replaces the base SetUp rather than adding to it. The log switches must be on because these
    // tests look for texts in the log.
    void SetUp() override { UseConfiguration(true); }
};

// A port on loopback that nobody listens on.
uint16_t ClosedPort() {
    // Binding with port 0 lets the system pick a free port. The number must be read with
    // getsockname before the close, and since the socket never listens, a later connect is
    // refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

TEST_F(Connection, ClosedPortMakesEveryAttemptWithItsPauseAndReportsPortNotOpen) {
    uint16_t port = ClosedPort();
    CVovInterface* it = Create("TCP1", TcpSettings(port));
    Stopwatch watch;
    EXPECT_EQ(DLL_RETCODE_PORT_NOT_OPEN, Exchange(it, kEchoReq, EchoBody(), nullptr));
    // Loopback refuses a connection at once, so the elapsed time comes from the pauses. The count
    // of three is IpRetryCount in BaseSettings.
    EXPECT_GE(watch.Ms(), 3 * 1000);   // three attempts, 1000 ms after each
    EXPECT_TRUE(Logged("TCP Connection : 127.0.0.1:" + std::to_string(port)));
    EXPECT_TRUE(Logged("WSA Connect. WSAGetLastError = 10061"));
    EXPECT_TRUE(Logged("Connection Error"));
    EXPECT_TRUE(Logged("Connection Port(s) Status"));
    EXPECT_TRUE(Logged("ComPort Error"));
}

// The address must be numeric: a host name is not looked up, not even localhost. A single attempt
// keeps the test short.
TEST_F(Connection, AnIpTextThatIsNoDottedAddressFailsItsAttempt) {
    ST_INTERFACE_XML_DATA s = TcpSettings(7500);
    strcpy(s.IP, "localhost");
    s.IpRetryCount = 1;
    CVovInterface* it = Create("TCP1", s);
    EXPECT_EQ(DLL_RETCODE_PORT_NOT_OPEN, Exchange(it, kEchoReq, EchoBody(), nullptr));
    // The literal is split after \xE7 because the following e is itself a hex digit and would be
    // taken into the escape.
    EXPECT_TRUE(Logged("WSA Connect. Ge\xE7" "ersiz IP adresi: localhost"));
}

// The simulator is listening, so the failure can come only from the retry count of zero, and its
// connection count proves that no connect was tried.
TEST_F(Connection, NoConnectAttemptsReportPortNotOpen) {
    simecr::SimTcpTransport sim;
    ASSERT_TRUE(sim.Start());
    ST_INTERFACE_XML_DATA s = TcpSettings(sim.Port());
    s.IpRetryCount = 0;
    CVovInterface* it = Create("TCP1", s);
    EXPECT_EQ(DLL_RETCODE_PORT_NOT_OPEN, Exchange(it, kEchoReq, EchoBody(), nullptr));
    EXPECT_EQ(0, sim.GetStats().connections);
}

TEST_F(Connection, AFileThatIsNoTerminalIsNeverOpenedAsAPort) {
    std::string path = dir_.file("not-a-port");
    zeptest::WriteFile(path, "ORIGINAL");
    CVovInterface* it = Create("SER1", SerialSettings(path));
    EXPECT_EQ(DLL_RETCODE_PORT_NOT_OPEN, Exchange(it, kEchoReq, EchoBody(), nullptr));
    // The intact content shows that the refused file was neither truncated nor written to. The
    // logged ENOTTY shows why it was refused.
    EXPECT_EQ("ORIGINAL", zeptest::ReadFile(path));
    EXPECT_TRUE(Logged("Serial Port Not Opened!"));
    EXPECT_TRUE(Logged("GetLastError=" + std::to_string(ENOTTY)));

    CVovInterface* missing = Create("SER2", SerialSettings("/dev/zep-no-such-port"));
    EXPECT_EQ(DLL_RETCODE_PORT_NOT_OPEN, Exchange(missing, kEchoReq, EchoBody(), nullptr));
}

TEST_F(Connection, ExchangeLogsWithoutSecretsAndTcpNeverFlushes) {
    simecr::SimTcpTransport sim;
    ASSERT_TRUE(sim.Start());
    const Bytes secret = {'S', '3', 'C', 'R', '3', 'T'};
    // The supervisor password travels in plain messages in both directions.
    Bytes body = simecr::Tlv(0xDF6E, simecr::Tlv(0xDFEFA4, secret));
    // The handler captures body by reference, so body must stay alive and unchanged until the
    // exchange is over.
    sim.SetHandler([&](const Bytes&) { return EchoAnswer(body); });
    CVovInterface* it = Create("TCP1", TcpSettings(sim.Port()));
    ASSERT_EQ(0u, Exchange(it, 0xFF8A81, body, nullptr));
    EXPECT_TRUE(Logged("Sending : (Size = "));
    EXPECT_TRUE(Logged("Reading :: (Size = "));
    // Six 2A bytes, the code of an asterisk, stand in the dump for the six bytes of the password.
    // The two checks after this look for the password both as text and as hex, since either form
    // would reveal it.
    EXPECT_TRUE(Logged("2A 2A 2A 2A 2A 2A"));
    EXPECT_FALSE(Logged("S3CR3T"));
    EXPECT_FALSE(Logged("53 33 43 52 33 54"));
    EXPECT_FALSE(Logged("************ FLUSH ************"));
}

// The master side of a new pseudo-terminal, -1 on failure.
int OpenPtyMaster() {
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process. The slave
    // side can be opened only after grantpt and unlockpt have succeeded.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && (grantpt(master) != 0 || unlockpt(master) != 0)) {
        close(master);
        return -1;
    }
    return master;
}

TEST_F(Connection, SerialFlushDumpsEveryReadItDiscards) {
    int master = OpenPtyMaster();
    ASSERT_GE(master, 0);
    CVovInterface* it = Create("SER1", SerialSettings(ptsname(master)));
    // The connection is used directly here, so the test takes the interface lock itself, as
    // Exchange does for the other tests.
    CVovAutoLock hold(&it->lock);
    ASSERT_TRUE(it->connection->Open());
    // Noise that keeps coming while the port is flushed.
    std::thread noise([master] {
        // 25 bytes at 10 ms intervals last about 250 ms. The flush starts after 30 ms, when some
        // bytes are already waiting and more are still to come.
        for (int i = 0; i < 25; ++i) {
            const uint8_t b = 0x5A;
            ssize_t w = write(master, &b, 1);
            (void)w;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    it->connection->Flush();
    // The thread must end before master is closed, or it would write to a closed descriptor.
    noise.join();
    it->connection->Close();
    close(master);
    EXPECT_TRUE(Logged("************ FLUSH ************"));
    EXPECT_TRUE(Logged("FLUSH: (Size = "));
    // Each read of the flush is a read of the connection like any other.
    EXPECT_TRUE(Logged("Reading :: (Size = "));
}

// A short read takes all that has come: the reads after it get the rest in
// order, then what comes later; what the serial flush discards is never read,
// and a socket with the rest taken still has input waiting.
TEST_F(Connection, AShortReadKeepsWhatCameForTheNextReads) {
    // A time-out or error gives an empty string, so a failed Receive shows up as a plain mismatch.
    // The buffer is read only inside the lambda, after Receive has filled it.
    auto text = [](const uint8_t* b, int32_t n) { return n > 0 ? std::string(b, b + n) : std::string(); };
    auto put = [](int fd, const char* s) {
        ssize_t w = write(fd, s, strlen(s));
        (void)w;
        // The pause lets the bytes cross to the other end, so that the next read finds them all
        // together.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    uint8_t b[16] = {};

    int master = OpenPtyMaster();
    ASSERT_GE(master, 0);
    CVovInterface* it = Create("SER1", SerialSettings(ptsname(master)));
    {
        CVovAutoLock hold(&it->lock);
        CVovConnection* c = it->connection;
        ASSERT_TRUE(c->Open());
        put(master, "ABCDEF");
        EXPECT_EQ(text(b, c->Receive(b, 1, 1000)), "A");
        EXPECT_EQ(text(b, c->Receive(b, 2, 1000)), "BC");
        put(master, "GH");
        EXPECT_EQ(text(b, c->Receive(b, 5, 1000)), "DEFGH") << "what was kept, then the line";
        put(master, "STALE");
        // Leaves TALE in the connection's own buffer, no longer on the line. If the flush emptied
        // only the line, the read after it would return TAL instead of NEW.
        EXPECT_EQ(text(b, c->Receive(b, 1, 1000)), "S");
        c->Flush();
        put(master, "NEW");
        EXPECT_EQ(text(b, c->Receive(b, 3, 1000)), "NEW") << "the flush discards what was kept";
        c->Close();
    }
    close(master);

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    CVovInterface* tcp = Create("TCP1", TcpSettings(ntohs(a.sin_port)));
    {
        CVovAutoLock hold(&tcp->lock);
        CVovConnection* c = tcp->connection;
        // The connection completes in the listener's backlog, so Open can return before accept is
        // called on this same thread.
        ASSERT_TRUE(c->Open());
        int peer = accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        put(peer, "ABCDEF");
        EXPECT_EQ(text(b, c->Receive(b, 1, 1000)), "A");
        // The first read already took all six bytes off the socket, so the wait has to count the
        // five kept ones; polling the descriptor alone would find nothing.
        EXPECT_TRUE(c->InputArrivesWithin(0)) << "the rest is waiting";
        // Sixteen bytes are asked for and five come back: a read returns what there is rather than
        // waiting to fill the request.
        EXPECT_EQ(text(b, c->Receive(b, sizeof b, 1000)), "BCDEF");
        EXPECT_FALSE(c->InputArrivesWithin(0));
        put(peer, "GH");
        EXPECT_EQ(text(b, c->Receive(b, 2, 1000)), "GH");
        c->Close();
        close(peer);
    }
    close(listener);
}

// The port's time-outs are set on the line: a port that is closed, a
// socket, or a line whose other end has hung up reports the failure.
TEST_F(Connection, SerialTimeoutsReportWhetherTheLineTookThem) {
    int master = OpenPtyMaster();
    ASSERT_GE(master, 0);
    CVovInterface* it = Create("SER1", SerialSettings(ptsname(master)));
    simecr::SimTcpTransport sim;
    ASSERT_TRUE(sim.Start());
    CVovInterface* tcp = Create("TCP1", TcpSettings(sim.Port()));
    CVovAutoLock hold(&it->lock);
    CVovConnection* c = it->connection;
    EXPECT_FALSE(c->SetSerialTimeouts(2, 2, 0, 2, 2)) << "closed";
    ASSERT_TRUE(c->Open());
    EXPECT_TRUE(c->SetSerialTimeouts(2, 2, 0, 2, 2)) << "open";
    // Closing the master hangs up the slave side, while the connection itself still counts as open
    // until Close.
    close(master);
    EXPECT_FALSE(c->SetSerialTimeouts(2, 2, 0, 2, 2)) << "hung up";
    c->Close();
    {
        // Each interface has its own lock, so taking this one while holding the serial one does
        // not block.
        CVovAutoLock holdTcp(&tcp->lock);
        ASSERT_TRUE(tcp->connection->Open());
        EXPECT_FALSE(tcp->connection->SetSerialTimeouts(2, 2, 0, 2, 2)) << "socket";
        tcp->connection->Close();
    }
    EXPECT_TRUE(Logged("Serial port : SetCommTimeouts failed!"));
}

// A peer that sent FIN and then RST before the library writes: a plain write
// then raises SIGPIPE.
void ConnectAndWriteToAGonePeer(uint16_t port, int flags) {
    // Connects, waits for the peer's reset and then writes. If the connect fails it returns
    // quietly, and the death test then fails because its child exits normally instead of by the
    // signal.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    // The FIN and RST must have arrived before the write; sent too early, the bytes would be
    // accepted and no signal raised.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const char frame[] = "\x00\x01\x41\x41";
    send(fd, frame, 4, flags);
    close(fd);
}

TEST(ConnectionDeathTest, TheGonePeerOfTheNextTestWouldRaiseSigpipe) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Checks the premise of the next test: with the default action in place, a plain write to this
    // peer kills the process. Exit code 3 means the simulator did not start and 0 that no signal
    // came, and both fail the expectation.
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            simecr::SimTcpTransport sim;
            simecr::FaultPlan p;
            p.resetOnConnect = true;
            sim.SetFaults(p);
            if (!sim.Start()) _exit(3);
            ConnectAndWriteToAGonePeer(sim.Port(), 0);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGPIPE), "");
}

TEST_F(Connection, APeerThatClosedBeforeTheWriteRaisesNoSigpipe) {
    signal(SIGPIPE, SIG_DFL);   // a raised SIGPIPE would end this process
    simecr::SimTcpTransport sim;
    simecr::FaultPlan p;
    p.resetOnConnect = true;
    sim.SetFaults(p);
    ASSERT_TRUE(sim.Start());
    CVovInterface* it = Create("TCP1", TcpSettings(sim.Port()));
    // Over TCP a frame that cannot be written ends the exchange with -1.
    EXPECT_EQ(0xFFFFFFFFu, Exchange(it, kEchoReq, EchoBody(), nullptr));
    // The second exchange repeats the case with a much larger body. Two connections for two
    // exchanges show that each opened its own and that neither retried after the failed write.
    EXPECT_EQ(0xFFFFFFFFu, Exchange(it, kEchoReq, Bytes(20000, 0x41), nullptr));
    EXPECT_EQ(2, sim.GetStats().connections);
    EXPECT_TRUE(Logged("Socket : Send Error!!  WSAGetLastError = 10054"));
}

}  // namespace
