// The message layer against the simulated ECR over loopback TCP and a
// pseudo-terminal: plain and encrypted commands, the capability word
// (compression both ways, plain types), BUSY repetition, the answer checks
// (error code, process-order number, padding, lengths, compressed blocks).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Functions.h"
#include "SimEcr.h"
#include "TestSupport.h"
#include "VovInterface.h"
#include "ZepLink.h"

using simecr::Append;
using simecr::Bytes;
using simecr::CommandFault;
using simecr::DecodeTlvList;
using simecr::EcrKey;
using simecr::EncodeTlv;
using simecr::FindTlv;
using simecr::Line;
using simecr::SimEcr;
using simecr::SimEcrLink;
using simecr::TlvItem;

namespace {

// Runs whole commands against a simulated ECR and checks both ends: the code and body the caller
// gets back, and the request as the ECR recorded it. A test calls Start first, may then set a
// fault, and sends a flat list through Send. The ECR echoes the banking group, which Banking takes
// out of the answer so that it can be compared with what was sent. The parameterised fixtures
// further down reuse this for both kinds of line and for a table of faulty answers.
class MessageWire : public ::testing::Test {
protected:
    // The ECR has to exist before the link that is built on it, and it gets its capability word
    // before the pairing. Encrypted types need pair to be true. A failed ASSERT leaves only this
    // function, not the test that called it.
    void Start(Line line, uint32_t capability = 0, bool pair = false) {
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        ecr.reset(new SimEcr(EcrKey::Rsa));
        ecr->SetCapabilityWord(capability);
        link.reset(new SimEcrLink(*ecr, line));
        ASSERT_EQ(link->Status(), 0u);
        if (pair) {
            ASSERT_EQ(link->Pair(), 0u);
        }
    }

    // One command through SendToOkc; answer receives the answer body.
    int32_t Send(uint32_t type, const Bytes& flat, Bytes* answer = nullptr, uint32_t* replyType = nullptr) {
        return SendOn(link->Interface(), type, flat, answer, replyType);
    }
    static int32_t SendOn(CVovInterface* iface, uint32_t type, const Bytes& flat, Bytes* answer = nullptr,
                          uint32_t* replyType = nullptr) {
        // Request and answer share this buffer, so it has the full message size however short the
        // command is.
        std::vector<uint8_t> buf(kMessageBufferSize, 0);
        memcpy(buf.data(), flat.data(), flat.size());
        int32_t len = static_cast<int32_t>(flat.size());
        uint32_t rt = 0;
        int32_t rc = SendToOkc(iface, type, buf.data(), &len, &rt, 3000);
        if (replyType) *replyType = rt;
        // After an error len does not describe an answer body, so the answer is handed back empty
        // instead of showing leftovers of the request.
        if (answer) answer->assign(buf.begin(), buf.begin() + (rc == 0 ? len : 0));
        return rc;
    }

    // Both tags belong to the banking group, so the echoed DF6E must equal this list byte for
    // byte. The handle takes 3 + 1 + 8 = 12 bytes and DF72 follows; Command(10) is 12 + 13 = 25
    // bytes long.
    static Bytes Command(size_t dataBytes) {
        Bytes flat = EncodeTlv(0xDFEDE1, Bytes(8, 0x42));
        Bytes data;
        for (size_t i = 0; i < dataBytes; ++i) data.push_back(static_cast<uint8_t>('A' + i % 26));
        Append(flat, EncodeTlv(0xDF72, data));
        return flat;
    }

    static Bytes Banking(const Bytes& answer) {
        std::vector<TlvItem> l;
        EXPECT_TRUE(DecodeTlvList(answer, &l));
        const TlvItem* g = FindTlv(l, 0xDF6E);
        // An answer without the group gives empty bytes, which makes the caller's comparison fail
        // rather than reading through a null pointer.
        return g ? g->value : Bytes();
    }

    void ExpectNoViolations() {
        std::vector<std::string> v = ecr->Violations();
        // The text after << is evaluated only when the check fails, and then the list has a first
        // entry.
        EXPECT_TRUE(v.empty()) << v.front();
    }

    // Members are destroyed in reverse order: the link goes before the ECR it refers to, and the
    // directory goes last.
    zeptest::TempDir dir;
    std::unique_ptr<SimEcr> ecr;
    std::unique_ptr<SimEcrLink> link;
};

// Every TEST_P on this fixture runs once for each line named in the instantiation below, and
// passes GetParam() to Start.
class MessageLines : public MessageWire, public ::testing::WithParamInterface<Line> {};

TEST_P(MessageLines, PlainCommandsGoGroupedWithConsecutiveNumbers) {
    Start(GetParam());
    for (int i = 0; i < 3; ++i) {
        Bytes answer;
        uint32_t replyType = 0;
        // The length differs from round to round, so an answer left over from the previous command
        // would not match.
        Bytes flat = Command(10 + i);
        ASSERT_EQ(Send(0xFF8A89, flat, &answer, &replyType), 0) << i;
        EXPECT_EQ(replyType, 0xFF8E89u);
        EXPECT_EQ(Banking(answer), flat);
        simecr::SimRequest seen = ecr->LastRequest();
        EXPECT_FALSE(seen.encrypted);
        EXPECT_FALSE(seen.compressed);
        EXPECT_EQ(seen.counter, static_cast<uint32_t>(i));
        EXPECT_TRUE(seen.hmacOk);
    }
    ExpectNoViolations();
}

// A second process (here a second interface record) numbers from 0 again,
// which the ECR takes without complaint; a number skipped is still seen.
TEST_P(MessageLines, ANewProcessNumbersFromZeroAgain) {
    Start(GetParam());
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Send(0xFF8A89, Command(4)), 0) << i;
    // The first interface has used numbers 0 to 2 by now; the second one shares the ECR but has
    // its own record and so its own counter.
    SimEcrLink second(*ecr, GetParam(), "SECOND");
    ASSERT_EQ(second.Status(), 0u);
    for (uint32_t expected : {0u, 1u}) {
        ASSERT_EQ(SendOn(second.Interface(), 0xFF8A89, Command(4)), 0);
        EXPECT_EQ(ecr->LastRequest().counter, expected);
    }
    ExpectNoViolations();
    // The ECR last saw number 1 from this interface, so 2 would be due. The command still
    // succeeds: the ECR notes the gap as a violation but answers.
    second.Interface()->processOrderCounter = 7;
    ASSERT_EQ(SendOn(second.Interface(), 0xFF8A89, Command(4)), 0);
    std::vector<std::string> v = ecr->Violations();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], "process-order number 7 after 1");
}

TEST_P(MessageLines, CompressesBothWaysWhenTheEcrAllowsIt) {
    Start(GetParam(), 1, true);
    for (uint32_t type : {0xFF8A89u, 0xFF8B89u}) {
        Bytes flat = Command(300);
        Bytes answer;
        ASSERT_EQ(Send(type, flat, &answer), 0);
        simecr::SimRequest seen = ecr->LastRequest();
        EXPECT_TRUE(seen.compressed);
        // Compression is marked by one bit of the type: FF8A89 goes out as FF9A89, and FF8B89 as
        // FF9B89.
        EXPECT_EQ(seen.wireType, type | 0x1000);
        EXPECT_EQ(seen.banking, flat);
        // The echo is above 100 bytes too and comes back compressed.
        EXPECT_EQ(Banking(answer), flat);
    }
    // A regrouped body of 100 bytes or less goes as it is.
    ASSERT_EQ(Send(0xFF8B89, Command(1)), 0);
    EXPECT_FALSE(ecr->LastRequest().compressed);
    ExpectNoViolations();
}

// An exchange's lines are held back and written together, but never while
// the thread waits: with the answer 800 ms away, the request's lines are in
// the file well before it comes, and the rest when the exchange returns.
TEST_P(MessageLines, TheLinesAreInTheFileWhileTheAnswerIsAwaited) {
    // Written before Start, which hands this directory over as the place of the configuration.
    zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
    Start(GetParam());
    simecr::FaultPlan slow;
    slow.answerDelayMs = 800;
    link->Transport().SetFaults(slow);
    // The flag is read while the command thread runs, so it is atomic. The plain rc is read only
    // after the join.
    std::atomic<bool> done{false};
    int32_t rc = -1;
    std::thread command([&] {
        rc = Send(0xFF8A89, Command(10));
        done = true;
    });
    bool seen = false;
    // 60 rounds of 10 ms sleep for about 600 ms, which stays below the 800 ms delay. The loop also
    // ends as soon as the command has returned, since a line found after that would prove nothing.
    for (int i = 0; i < 60 && !seen && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = zeptest::LogContains(dir.path(), "Waiting Response...");
    }
    // Must be taken before the join, after which done is true in any case.
    bool answered = done;
    command.join();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(answered);
    EXPECT_EQ(0, rc);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< SendToOkc (return:0-0x00000000"));
}

// The last argument turns the parameter into the end of the test's name; googletest accepts only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Lines, MessageLines, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const ::testing::TestParamInfo<Line>& i) {
                             return std::string(i.param == Line::Tcp ? "Tcp" : "Pty");
                         });

TEST_F(MessageWire, CompressedAnswersAreExpandedEvenWhenNotGranted) {
    zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
    Start(Line::Tcp);
    // The capability word is 0 here, so the request goes out uncompressed while the answer comes
    // back compressed.
    ecr->SetCompressAnswers(true);
    Bytes flat = Command(120);
    // A supervisor password comes back in the expanded answer.
    Append(flat, EncodeTlv(0xDFEFA4, Bytes{'S', '3', 'C', 'R', '3', 'T'}));
    Bytes answer;
    uint32_t replyType = 0;
    ASSERT_EQ(Send(0xFF8A89, flat, &answer, &replyType), 0);
    EXPECT_EQ(replyType, 0xFF8E89u);   // the compression bit is cleared
    EXPECT_EQ(Banking(answer), flat);
    EXPECT_FALSE(ecr->LastRequest().compressed);
    // The expanded body is written as a COMM hex dump, its secrets masked.
    bool dumped = false;
    // All three pieces must stand in the same line. Without a dump in the log, the search for the
    // secret below would pass without having tested anything.
    for (const std::string& l : zeptest::LogLines(dir.path()))
        if (l.find("FROM ECR (DECOMPRESSED) >>>: (Size = ") != std::string::npos &&
            l.find("[LineByteCount:") != std::string::npos && l.find("COMM") != std::string::npos)
            dumped = true;
    EXPECT_TRUE(dumped);
    // These are the bytes of S3CR3T in hex, as an unmasked dump would show them.
    EXPECT_FALSE(zeptest::LogContains(dir.path(), "53 33 43 52 33 54"));
}

TEST_F(MessageWire, EncryptedTypeOnAnUnpairedInterfaceIsRefusedBeforeTheLine) {
    Start(Line::Tcp);
    EXPECT_EQ(Send(0xFF8B89, Command(4)), 0xF020);
    EXPECT_EQ(ecr->RequestCount(), 0u);
    // The refusal comes before any connection is opened, not merely before a frame is sent.
    EXPECT_EQ(link->Transport().GetStats().connections, 0);
    std::vector<uint8_t> out(kMessageBufferSize);
    // Set to a value other than 0 so that the reset on refusal can be seen.
    uint32_t outLen = 99;
    Bytes body = EncodeTlv(0xDF6E, Bytes{1});
    EXPECT_EQ(VOD_CommonFunc(static_cast<int32_t>(link->Handle()), 0xFF8B83, body.data(),
                             static_cast<uint32_t>(body.size()), out.data(), static_cast<uint32_t>(out.size()),
                             &outLen, 1000),
              0xF020u);
    EXPECT_EQ(outLen, 0u);
}

TEST_F(MessageWire, CapabilityBitOneSendsEncryptedTypesPlain) {
    // Capability word 2 has only bit one set, so compression, which is bit zero, stays off. The
    // pairing is done, so the plain form comes from the word and not from a missing key.
    Start(Line::Tcp, 2, true);
    Bytes flat = Command(20);
    Bytes answer;
    uint32_t replyType = 0;
    ASSERT_EQ(Send(0xFF8B89, flat, &answer, &replyType), 0);
    simecr::SimRequest seen = ecr->LastRequest();
    EXPECT_EQ(seen.wireType, 0xFF8A89u);
    EXPECT_FALSE(seen.encrypted);
    // The answer's type follows the type that was sent, not the one the caller asked for: FF8A89
    // is answered with FF8E89.
    EXPECT_EQ(replyType, 0xFF8E89u);
    EXPECT_EQ(Banking(answer), flat);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "MsgId Changed FF8B89 To FF8A89."));
}

TEST_F(MessageWire, VodCommonFuncWithTheNoReplyTypeReadsNothing) {
    Start(Line::Tcp);
    std::vector<uint8_t> body(kMessageBufferSize, 0);
    uint16_t len = AddMessageHeader(link->Interface(), body.data(), kMessageBufferSize);
    // The body is given its header and regrouped here by hand, whereas Send passes a flat list and
    // leaves both to SendToOkc.
    ASSERT_EQ(ConvertBufferToV3(link->Interface(), body.data(), kMessageBufferSize, &len), 0);
    std::vector<uint8_t> out(kMessageBufferSize);
    uint32_t outLen = 99;
    EXPECT_EQ(VOD_CommonFunc(static_cast<int32_t>(link->Handle()), 0xFF8E90, body.data(), len, out.data(),
                             static_cast<uint32_t>(out.size()), &outLen, 1000),
              0u);
    EXPECT_EQ(outLen, 0u);
    // Nothing is awaited: the ECR may see the frame only after the call returned.
    for (int i = 0; i < 200 && ecr->RequestCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ecr->RequestCount(), 1u);
    EXPECT_EQ(ecr->LastRequest().type, 0xFF8E90u);
    // Null output pointers are refused, not followed.
    EXPECT_EQ(VOD_CommonFunc(static_cast<int32_t>(link->Handle()), 0xFF8A89, body.data(), len, nullptr, 0,
                             &outLen, 1000),
              0xF002u);
}

TEST_F(MessageWire, BusyAnswersAreAskedAgainFourTimes) {
    Start(Line::Tcp);
    simecr::FaultPlan once;
    once.answer = simecr::AnswerFault::Busy;
    // One BUSY, then the real answer: the caller sees only success, and the repetition shows in
    // busySent alone.
    once.answerTimes = 1;
    link->Transport().SetFaults(once);
    Bytes flat = Command(5), answer;
    ASSERT_EQ(Send(0xFF8A89, flat, &answer), 0);
    EXPECT_EQ(Banking(answer), flat);
    EXPECT_EQ(link->Transport().GetStats().busySent, 1);

    simecr::FaultPlan always;
    always.answer = simecr::AnswerFault::Busy;
    // With -1 the BUSY answers do not run out, so the command must give up by itself.
    always.answerTimes = -1;
    link->Transport().SetFaults(always);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(0xFF8A89, flat), 0xF01C);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // Only a lower bound, because a loaded machine may take longer than the four waits add up to.
    EXPECT_GE(ms, 3000);   // 300 + 600 + 900 + 1200
    // The first asking and its four repetitions, 1 + 4 = 5.
    EXPECT_EQ(link->Transport().GetStats().busySent, 5);
}

TEST_F(MessageWire, AnAnswerWithoutNumberPassesOnlyForNumberZero) {
    Start(Line::Tcp);
    // A missing number is treated like 0. That matches the first command of a fresh interface and
    // fails for the next one.
    ecr->SetCommandFault(CommandFault::NoCounter);
    EXPECT_EQ(Send(0xFF8A89, Command(3)), 0);        // number 0 sent
    EXPECT_EQ(Send(0xFF8A89, Command(3)), 0xF027);   // number 1 sent
}

TEST_F(MessageWire, CommandsOfSeveralThreadsOnOneInterfaceTakeTurns) {
    Start(Line::Tcp, 0, true);
    std::vector<std::thread> threads;
    // One slot for each command, filled with -1 so that a command which never ran fails the check.
    // Slots are not shared between threads: thread 2 writes its fourth result to 2 * 5 + 3 = 13,
    // so no lock is needed.
    std::vector<int32_t> results(4 * 5, -1);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Odd threads send the encrypted type and even ones the plain type, so both kinds
            // compete for the same interface.
            for (int i = 0; i < 5; ++i) results[t * 5 + i] = Send(t % 2 ? 0xFF8B89 : 0xFF8A89, Command(30 + t));
        });
    for (std::thread& th : threads) th.join();
    for (int32_t r : results) EXPECT_EQ(r, 0);
    // One exchange at a time, numbers in sequence (the ECR checks them).
    std::vector<simecr::Span> spans = link->Transport().Exchanges();
    // 20 commands and 4 pairing packages make 24 exchanges.
    ASSERT_EQ(spans.size(), results.size() + 4);   // the pairing packages too
    std::sort(spans.begin(), spans.end(),
              [](const simecr::Span& a, const simecr::Span& b) { return a.begin < b.begin; });
    // Sorted by their start, the spans must not overlap: each may begin only once the one before
    // it has ended.
    for (size_t i = 1; i < spans.size(); ++i) EXPECT_GE(spans[i].begin, spans[i - 1].end) << i;
    ExpectNoViolations();
}

struct AnswerCase {
    const char* name;
    CommandFault fault;
    bool plainAnswer;
    // What SendToOkc must return: 0, a code of the library, or the number the ECR itself reported.
    int32_t code;
    bool bodyArrives;   // the answer's body reached the caller's buffer
};

class MessageAnswerFaults : public MessageWire, public ::testing::WithParamInterface<AnswerCase> {};

// A failed command keeps the request's length; the answer's own length is
// given whenever its body came, also with the ECR's error code.
TEST_P(MessageAnswerFaults, GiveTheirCode) {
    const AnswerCase& c = GetParam();
    Start(Line::Tcp, 0, true);
    // 2083 is passed for every row, but only the row with ErrorCode expects it back as the result.
    ecr->SetCommandFault(c.fault, 2083);
    if (c.plainAnswer) ecr->SetAnswerForm(simecr::AnswerForm::Plain);
    const Bytes flat = Command(8);
    std::vector<uint8_t> buf(kMessageBufferSize, 0);
    memcpy(buf.data(), flat.data(), flat.size());
    int32_t len = static_cast<int32_t>(flat.size());
    // Stays at -1 unless the call writes it, which is how a body that never arrived is recognised
    // below.
    int32_t answerLen = -1;
    uint32_t replyType = 0;
    EXPECT_EQ(SendToOkc(link->Interface(), 0xFF8B89, buf.data(), &len, &replyType, 3000, &answerLen), c.code);
    if (c.code != 0) {
        EXPECT_EQ(len, static_cast<int32_t>(flat.size()));
    }
    if (!c.bodyArrives) {
        EXPECT_EQ(answerLen, -1);
    } else {
        ASSERT_GT(answerLen, 0);
        if (c.code == 0) {
            EXPECT_EQ(answerLen, len);
        }
        std::vector<TlvItem> l;
        ASSERT_TRUE(DecodeTlvList(Bytes(buf.begin(), buf.begin() + answerLen), &l));
        EXPECT_NE(FindTlv(l, 0xDF02), nullptr);
        // Holds for failed commands too: with a wrong number the buffer already contains the
        // answer, so the request in it is gone although len still gives the request's length.
        EXPECT_EQ(Banking(Bytes(buf.begin(), buf.begin() + answerLen)), flat);
    }
    // The faults concern the answers only; the requests themselves must have been correct.
    ExpectNoViolations();
}

// Two kinds of failure. Padding, cipher length, compressed block and short body stop the answer
// before it can be read, so no body arrives. The error code and the number are found in a body
// already read, so it is delivered along with the code. NoCounter fails here because the command
// follows the pairing and its number is no longer 0.
const AnswerCase kAnswerCases[] = {
    {"EcrErrorCode", CommandFault::ErrorCode, false, 2083, true},
    {"WrongCounter", CommandFault::WrongCounter, false, 0xF027, true},
    {"NoCounter", CommandFault::NoCounter, false, 0xF027, true},
    {"BadPadding", CommandFault::BadPadding, false, 0xF02F, false},
    {"WrongCipherLength", CommandFault::WrongCipherLength, false, 0xF028, false},
    {"InvalidCompressedBlock", CommandFault::InvalidCompressed, false, 0xF02C, false},
    {"PlainInvalidCompressedBlock", CommandFault::InvalidCompressed, true, 0xF02C, false},
    {"BodyShorterThanItsLength", CommandFault::ShortBody, true, 0xF005, false},
    {"PlainAnswerToEncrypted", CommandFault::None, true, 0, true},
};

// The row's name becomes part of the test's name, so each row needs its own, made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Faults, MessageAnswerFaults, ::testing::ValuesIn(kAnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase>& i) { return std::string(i.param.name); });

}  // namespace
