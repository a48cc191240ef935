// The exchange over TCP against the simulated ECR: answers, every answer
// fault with its code, the 0x11 length byte, and the encrypted round trip.
#include <algorithm>
#include <ostream>
#include <thread>

#include "Functions.h"
#include "LinkTestFixture.h"
#include "ZepFuntions.h"

namespace {

using namespace linktest;
using simecr::AnswerFault;
using simecr::FaultPlan;

class TcpLink : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        ASSERT_TRUE(sim_.Start());
        sim_.SetHandler(EchoHandler());
        it_ = Create("TCP1", TcpSettings(sim_.Port()));
        ASSERT_NE(nullptr, it_);
    }
    void Faults(AnswerFault fault, int times = -1) {
        FaultPlan p;
        p.answer = fault;
        p.answerTimes = times;
        sim_.SetFaults(p);
    }
    simecr::SimTcpTransport sim_;
    CVovInterface* it_ = nullptr;
};

TEST_F(TcpLink, GoodExchangeReturnsTheAnswerAndKeepsItsSerialAndVersion) {
    Bytes answer;
    ASSERT_EQ(0u, Exchange(it_, kEchoReq, EchoBody(), &answer));
    EXPECT_EQ(EchoAnswer(simecr::Tlv(0xDFEF13, {0x00, 0x05})), answer);
    EXPECT_EQ(5u, GetZepVersion(it_));
    EXPECT_EQ(kEcrSerial, Serial(it_));

    // The first request carries 12 zero bytes, the next one the ECR's serial.
    ASSERT_EQ(0u, Exchange(it_, kEchoReq, EchoBody(), &answer));
    std::vector<Bytes> requests = sim_.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(simecr::Message("", kEchoReq, EchoBody()), requests[0]);
    EXPECT_EQ(simecr::Message(kEcrSerial, kEchoReq, EchoBody()), requests[1]);
    simecr::Stats st = sim_.GetStats();
    EXPECT_EQ(2, st.frames);
    EXPECT_EQ(0, st.badFrames);
    EXPECT_EQ(2, st.connections);   // opened and closed around each exchange
    EXPECT_FALSE(it_->connection->IsOpen());
}

TEST_F(TcpLink, AFrameIsLengthDataLrc) {
    CVovAutoLock hold(&it_->lock);
    ASSERT_EQ(0u, CheckConnection(it_));
    const uint8_t data[] = {0x10, 0x20, 0x30, 0x40, 0x55};
    ASSERT_EQ(0u, SendFrame(it_, data, 5));
    const Bytes wire = {0x00, 0x05, 0x10, 0x20, 0x30, 0x40, 0x55, 0x15};
    EXPECT_TRUE(Eventually([&] { return sim_.Received() == wire; }));
    it_->connection->Close();
}

struct FaultCase {
    const char* name;
    AnswerFault fault;
    uint32_t code;
    // A TCP read waits at least 3000 ms, also for 1000; a frame whose length
    // is known waits no longer than its bound: the time-out plus 10 ms per
    // declared byte from its first byte (22 declared, 32 past its data).
    long long minMs;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }


class TcpAnswerFault : public TcpLink, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TcpAnswerFault, GivesItsCodeAfterOneAttempt) {
    Faults(GetParam().fault);
    Stopwatch watch;
    EXPECT_EQ(GetParam().code, Exchange(it_, kEchoReq, EchoBody(), nullptr, 1000));
    EXPECT_GE(watch.Ms(), GetParam().minMs);
    simecr::Stats st = sim_.GetStats();
    EXPECT_EQ(1, st.frames);        // TCP has no second attempt
    EXPECT_EQ(1, st.connections);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TcpAnswerFault,
    ::testing::Values(FaultCase{"Busy", AnswerFault::Busy, DLL_RETCODE_RECV_BUSY, 0},
                      FaultCase{"BadLrc", AnswerFault::BadLrc, DLL_RETCODE_ERROR_CRC, 0},
                      FaultCase{"CutMidData", AnswerFault::CutMidData, DLL_RETCODE_INTERCHAR_TIMEOUT, 1220},
                      FaultCase{"Silence", AnswerFault::Silence, DLL_RETCODE_TIMEOUT, 3000},
                      FaultCase{"LengthPastData", AnswerFault::LengthPastData,
                                DLL_RETCODE_INTERCHAR_TIMEOUT, 1320},
                      FaultCase{"LengthOverMax", AnswerFault::LengthOverMax, DLL_RETCODE_LENGHT_ERR, 0}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

struct TrickleCase {
    const char* name;
    int delayMs;      // before the answer
    int firstGapMs;   // after its first byte
    int gapMs;        // between answer bytes
    int32_t timeout;  // the caller's
    uint32_t code;
    long long maxMs;  // the exchange (with its 100 ms pause after the connect) ends within this
};
void PrintTo(const TrickleCase& c, std::ostream* os) { *os << c.name; }

class TcpTrickle : public TcpLink, public ::testing::WithParamInterface<TrickleCase> {};

// A TCP read waits at least 3000 ms, so only the bound on the whole frame
// (the caller's time-out plus 10 ms per declared byte) ends a peer that
// sends a byte now and then.
TEST_P(TcpTrickle, TheWholeFrameArrivesWithinItsBound) {
    const TrickleCase& c = GetParam();
    FaultPlan p;
    p.answerDelayMs = c.delayMs;
    p.firstByteGapMs = c.firstGapMs;
    p.byteGapMs = c.gapMs;
    sim_.SetFaults(p);
    Stopwatch watch;
    Bytes answer;
    EXPECT_EQ(c.code, Exchange(it_, kEchoReq, EchoBody(), &answer, c.timeout));
    EXPECT_LT(watch.Ms(), c.maxMs);
    if (c.code == 0) {
        EXPECT_EQ(EchoAnswer(simecr::Tlv(0xDFEF13, {0x00, 0x05})), answer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TcpTrickle,
    // 25 bytes 200 ms apart take 5 s; 22 declared bytes allow 500 + 220 ms
    // from the answer's first byte.
    ::testing::Values(TrickleCase{"HeldToItsBound", 0, 0, 200, 500, DLL_RETCODE_INTERCHAR_TIMEOUT, 1400},
                      TrickleCase{"SlowButWithinItsBound", 0, 0, 12, 200, 0, 1000},
                      // The first byte may come as late as the read waits.
                      TrickleCase{"LateAnswerInChunks", 1000, 40, 0, 300, 0, 2000}),
    [](const ::testing::TestParamInfo<TrickleCase>& i) { return std::string(i.param.name); });

// An answer of 0x11xx bytes: its first byte is the BUSY value.
Bytes LongAnswer() {
    Bytes filler(0x1100, 0x33);
    Bytes m = EchoAnswer(simecr::Tlv(0xDFEF20, filler));
    EXPECT_EQ(0x11, m.size() >> 8);
    return m;
}

TEST_F(TcpLink, LengthByte0x11FollowedWithinTheGapIsALength) {
    Bytes expected = LongAnswer();
    sim_.SetHandler([&](const Bytes&) { return expected; });
    FaultPlan p;
    p.firstByteGapMs = 40;   // the 0x11 arrives alone; the rest well within 100 ms
    sim_.SetFaults(p);
    Bytes answer;
    ASSERT_EQ(0u, Exchange(it_, kEchoReq, EchoBody(), &answer));
    EXPECT_EQ(expected, answer);
    EXPECT_EQ(1, sim_.GetStats().frames);   // taken for BUSY, it would be sent again
}

TEST_F(TcpLink, A0x11ThatStaysAloneIsBusy) {
    Bytes expected = LongAnswer();
    sim_.SetHandler([&](const Bytes&) { return expected; });
    FaultPlan p;
    p.firstByteGapMs = 400;
    sim_.SetFaults(p);
    EXPECT_EQ(DLL_RETCODE_RECV_BUSY, Exchange(it_, kEchoReq, EchoBody(), nullptr));
}

TEST_F(TcpLink, DeclaredBodyPastTheReceivedBytesIsALengthError) {
    Bytes m = simecr::Message(kEcrSerial, kEchoRes, simecr::Tlv(0xDFEF13, {0x00, 0x07}));
    m[12 + 3] = static_cast<uint8_t>(m[12 + 3] + 1);   // the body length says one byte more
    sim_.SetHandler([&](const Bytes&) { return m; });
    EXPECT_EQ(DLL_RETCODE_LENGHT_ERR, Exchange(it_, kEchoReq, EchoBody(), nullptr));
    EXPECT_EQ(0u, GetZepVersion(it_));   // the body was not read
}

TEST_F(TcpLink, ShortAnswersAreLengthErrorsAndOnlyTwelveBytesGiveASerial) {
    sim_.SetHandler([](const Bytes&) { return Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}; });
    EXPECT_EQ(DLL_RETCODE_LENGHT_ERR, Exchange(it_, kEchoReq, EchoBody(), nullptr));
    EXPECT_EQ("", Serial(it_));
    sim_.SetHandler([](const Bytes&) {
        return Bytes{'S', 'E', 'R', 'I', 'A', 'L', '0', '0', '0', '0', '0', '9', 0xFF};
    });
    EXPECT_EQ(DLL_RETCODE_LENGHT_ERR, Exchange(it_, kEchoReq, EchoBody(), nullptr));
    EXPECT_EQ("SERIAL000009", Serial(it_));
}

TEST_F(TcpLink, NoReplyTypeIsSentAndNoAnswerIsRead) {
    sim_.SetHandler([](const Bytes&) { return Bytes(); });
    Bytes answer{1};
    EXPECT_EQ(0u, Exchange(it_, kNoReply, EchoBody(), &answer, 5000));
    EXPECT_TRUE(answer.empty());
    EXPECT_TRUE(Eventually([&] { return sim_.GetStats().frames == 1; }));
}

TEST_F(TcpLink, AnAnswerLargerThanTheCallersBufferIsAnOverflow) {
    EXPECT_EQ(DLL_RETCODE_MAX_BUFFER_OVERFLOW, Exchange(it_, kEchoReq, EchoBody(), nullptr, 1000, 20));
}

TEST_F(TcpLink, EncryptedTypeOnAnUnpairedInterfaceOpensNothing) {
    EXPECT_EQ(DLL_RETCODE_PAIRING_REQUIRED, Exchange(it_, kGetDataReqE, EchoBody(), nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, sim_.GetStats().connections);
}

TEST_F(TcpLink, EncryptedExchangeSendsCiphertextAndReturnsThePlainAnswer) {
    it_->session->SetPaired();
    // The ECR side: a session with the same (never derived, all zero) keys.
    CVovSession ecr(nullptr);
    Bytes seenPlain;
    const Bytes answerPlain = simecr::Tlv(0xDFEF13, {0x00, 0x07});
    sim_.SetHandler([&](const Bytes& req) {
        ZepTlvItem item;
        if (!ZepReadTlvBounded(req.data() + 12, req.size() - 12, &item)) return Bytes();
        uint8_t plain[512];
        uint32_t n = 0;
        if (item.tag != kGetDataReqE ||
            ecr.DecryptMessage(item.value, item.length, plain, &n, sizeof plain) != 0)
            return Bytes();
        seenPlain.assign(plain, plain + n);
        uint8_t cipher[512];
        uint32_t c = 0;
        ecr.EncryptMessage(answerPlain.data(), static_cast<uint32_t>(answerPlain.size()), cipher, &c,
                           sizeof cipher);
        return simecr::Message(kEcrSerial, kGetDataResE, Bytes(cipher, cipher + c));
    });
    Bytes answer;
    ASSERT_EQ(0u, Exchange(it_, kGetDataReqE, EchoBody(), &answer));
    EXPECT_EQ(EchoBody(), seenPlain);
    EXPECT_EQ(simecr::Message(kEcrSerial, kGetDataResE, answerPlain), answer);
    EXPECT_EQ(0u, GetZepVersion(it_));   // taken from plain answers only
    // The wire carried ciphertext, not the body.
    Bytes wire = sim_.Requests().at(0);
    Bytes body = EchoBody();
    EXPECT_EQ(wire.end(), std::search(wire.begin(), wire.end(), body.begin(), body.end()));
}

// The message layer repeats an exchange that the ECR answered with BUSY.
TEST_F(TcpLink, BusyFourTimesEndsTheCommandWithBusy) {
    Faults(AnswerFault::Busy);
    Bytes buf(kMessageBufferSize);
    Bytes body = EchoBody();
    memcpy(buf.data(), body.data(), body.size());
    int32_t len = static_cast<int32_t>(body.size());
    uint32_t replyType = 0;
    Stopwatch watch;
    EXPECT_EQ(int32_t(DLL_RETCODE_RECV_BUSY), SendToOkc(it_, kEchoReq, buf.data(), &len, &replyType, 1000));
    EXPECT_GE(watch.Ms(), 300 + 600 + 900 + 1200);
    EXPECT_EQ(4, sim_.GetStats().frames);
    EXPECT_EQ(4, sim_.GetStats().connections);
}

TEST_F(TcpLink, BusyOnceThenTheAnswer) {
    Faults(AnswerFault::Busy, 1);
    Bytes buf(kMessageBufferSize);
    Bytes body = EchoBody();
    memcpy(buf.data(), body.data(), body.size());
    int32_t len = static_cast<int32_t>(body.size());
    uint32_t replyType = 0;
    EXPECT_EQ(0, SendToOkc(it_, kEchoReq, buf.data(), &len, &replyType, 1000));
    EXPECT_EQ(kEchoRes, replyType);
    EXPECT_EQ(2, sim_.GetStats().frames);
}

}  // namespace
