// The further receipt commands against the simulated ECR over loopback TCP
// (and a pseudo-terminal where timing is the point): what each sends, what
// it stores from the answer, its 0x823 paths, requests that never leave,
// the front station's plain type and time-outs, user data, reversals, the
// merchant slip's pages and its bounded ends, the unsupported SMM data, and
// the log without secrets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "SimDocuments.h"
#include "StructVersion.h"
#include "TestSupport.h"
#include "ZepLink.h"

namespace {

using simecr::Bytes;
using simecr::Line;
using simecr::SimCommand;
using simecr::SimDocumentsEcr;
using simecr::SimEcrLink;
using simecr::SimModeRequest;
using simecr::SimSlipPage;

// Milliseconds. The log tests look for this value as the literal text "TO : 3000", so changing it
// breaks them too.
constexpr int32_t kTimeout = 3000;
// All eight bytes differ, so a shortened or byte-swapped handle cannot compare equal in the
// requests the simulator records.
constexpr uint64_t kTrx = 0x1122334455667788ull;

// A call that does not end within the bound fails the test and ends the
// process: a hang is the fault being tested.
template <typename F>
auto WithinSeconds(int seconds, F&& fn) -> decltype(fn()) {
    // The call runs on its own thread while this one waits on the future. The future has to be
    // taken before the task is moved into the thread, because the moved-from task no longer has a
    // shared state.
    std::packaged_task<decltype(fn())()> task(std::forward<F>(fn));
    auto result = task.get_future();
    std::thread t(std::move(task));
    if (result.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "no result within " << seconds << " s";
        // Returning here would destroy a joinable std::thread, which calls std::terminate, and
        // joining it would wait on the very call that hangs. _Exit ends the process without
        // running destructors while the worker may still use the test's locals.
        std::_Exit(3);
    }
    t.join();
    return result.get();
}

// Zeroed so that a non-zero field after a call came from the answer, and stamped with its own size
// because the layout check reads that stamp. TicketOfNoLayoutStopsTheCommand overwrites the stamp
// to provoke the refusal.
std::unique_ptr<ST_TICKET> Ticket() {
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    memset(t.get(), 0, sizeof *t);
    t->size = sizeof *t;
    return t;
}

// The n lowest bytes of v, least significant first: Le(258, 4) is 02 01 00 00. Bytes above n are
// dropped silently, so n has to be the full width expected on the wire.
Bytes Le(uint64_t v, size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

// An absent tag yields EE EE EE instead of a null dereference, so a comparison fails with readable
// output. It also keeps absent apart from present but empty, which compares equal to Bytes().
Bytes Value(const SimCommand& c, uint32_t tag) {
    const simecr::TlvItem* t = c.Find(tag);
    return t ? t->value : Bytes{0xEE, 0xEE, 0xEE};
}

// Each test gets its own configuration directory, simulated ECR and paired link. Tests steer the
// ECR through its setters, call the library with hInt and then inspect the recorded mode requests.
// A setter's value stays in force for later calls until it is set again, apart from those named
// Once.
class DocumentsLink : public ::testing::Test {
protected:
    // The order matters: the configuration file must exist before its directory is given to the
    // library, the link is built on the ECR object, the ECR is attached to the link's transport,
    // and hInt is read once pairing has succeeded.
    void Start(Line line = Line::Tcp, bool allLogs = false) {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(allLogs));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        ecr.reset(new SimDocumentsEcr());
        link.reset(new SimEcrLink(*ecr, line));
        ASSERT_EQ(link->Status(), 0u);
        ecr->Attach(link->Transport());
        ASSERT_EQ(link->Pair(), 0u);
        hInt = link->Handle();
    }

    void SetUp() override { Start(); }

    void TearDown() override {
        if (ecr) {
            // Protocol violations noted by the simulator fail a test even if its own expectations
            // held. The streamed v.front() is evaluated only when the expectation fails, so an
            // empty list is never dereferenced. The null check covers a Start that stopped before
            // creating the ECR.
            std::vector<std::string> v = ecr->Violations();
            EXPECT_TRUE(v.empty()) << v.front();
        }
    }

    // Reads the settings, changes one field and writes them back, so the other global settings
    // keep their values.
    void SetCheck(bool on) {
        ST_GLOBAL_XML_DATA g;
        memset(&g, 0, sizeof g);
        ASSERT_EQ(FP3_GetGlobalXmlData(&g), 0u);
        g.IsCheckStructVersion = on ? 1 : 0;
        ASSERT_EQ(FP3_UpdateGlobalXmlData(&g), 0u);
    }

    // The one command of the last mode request.
    SimCommand LastCommand() {
        // EXPECT is used because ASSERT cannot return from a function with a result. With no
        // command recorded an empty SimCommand comes back, on which Value gives its marker bytes
        // and the caller's comparison fails too.
        SimModeRequest r = ecr->LastModeRequest();
        EXPECT_EQ(r.commands.size(), 1u);
        return r.commands.empty() ? SimCommand() : r.commands[0];
    }

    zeptest::TempDir dir;
    // The link is built on *ecr, so it is declared after it: members are destroyed in reverse
    // order, which ends the link first, then the ECR, and removes the directory object last.
    std::unique_ptr<SimDocumentsEcr> ecr;
    std::unique_ptr<SimEcrLink> link;
    uint32_t hInt = 0;
};

// ---- Item adjustments ---------------------------------------------------------------

TEST_F(DocumentsLink, AmountAdjustmentsGoWithTheHandle) {
    // The first call passes a ticket and no text, the second a text and no ticket, so both
    // optional arguments are seen present and absent.
    auto t = Ticket();
    ecr->SetTicketTotal(4321);
    ASSERT_EQ(FP3_Plus(hInt, kTrx, 1234, nullptr, t.get(), 2, kTimeout), 0u);
    SimModeRequest r = ecr->LastModeRequest();
    // The type used for requests that carry a transaction handle here; the front station's
    // commands are expected under 0xFF8A89 instead.
    EXPECT_EQ(r.type, 0xFF8B89u);
    EXPECT_TRUE(r.hasHandle);
    EXPECT_EQ(r.handle, kTrx);
    ASSERT_EQ(r.commands.size(), 1u);
    EXPECT_EQ(r.commands[0].subCommand, 12);
    EXPECT_EQ(Value(r.commands[0], 0xDFEDF3), simecr::Bcd(1234, 6));
    // A null text leaves the whole TLV out; it is not sent as an empty value.
    EXPECT_EQ(r.commands[0].Find(0xDFED51), nullptr);
    EXPECT_EQ(t->TotalReceiptAmount, 4321u);

    ASSERT_EQ(FP3_Minus(hInt, kTrx, 50, "INDIRIM", nullptr, 3, kTimeout), 0u);
    SimCommand c = LastCommand();
    EXPECT_EQ(Value(c, 0xDFEDF4), simecr::Bcd(50, 6));
    // The text goes without its terminating zero, and the item index 3 follows as two bytes, 03
    // 00.
    EXPECT_EQ(Value(c, 0xDFED51), Bytes({'I', 'N', 'D', 'I', 'R', 'I', 'M'}));
    EXPECT_EQ(Value(c, 0xDFED42), Le(3, 2));
}

TEST_F(DocumentsLink, PercentageAdjustmentsStoreTheWorkedOutAmount) {
    uint32_t amount = 0;
    // The simulator's 500 and, further down, 77 bear no relation to the 10 and 15 percent
    // requested, so a match proves that the amount was taken from the answer and not calculated
    // locally.
    ecr->SetAdjustedAmount(500);
    ASSERT_EQ(FP3_Inc(hInt, kTrx, 10, nullptr, nullptr, 1, &amount, kTimeout), 0u);
    EXPECT_EQ(amount, 500u);
    // The percentage is one BCD byte: 10 goes as 0x10, where plain binary would be 0x0A.
    EXPECT_EQ(Value(LastCommand(), 0xDFEDF5), Bytes{0x10});
    ecr->SetAdjustedAmount(77);
    ASSERT_EQ(FP3_Dec(hInt, kTrx, 15, "", nullptr, 1, &amount, kTimeout), 0u);
    EXPECT_EQ(amount, 77u);
    EXPECT_EQ(Value(LastCommand(), 0xDFED52), Bytes{0x15});
}

TEST_F(DocumentsLink, PercentageAdjustmentWithoutAmountIsMissingParameter) {
    auto t = Ticket();
    uint32_t amount = 99;
    ecr->SetTicketTotal(1000);
    // First the reply group arrives without the amount, then no group arrives at all. Both give
    // 0x823 and leave the caller's 99 alone, so a caller must not read the amount without checking
    // the result.
    ecr->SetOmitReplyData(true);
    EXPECT_EQ(FP3_Dec(hInt, kTrx, 10, nullptr, t.get(), 1, &amount, kTimeout), 0x823u);
    EXPECT_EQ(amount, 99u);
    EXPECT_EQ(t->TotalReceiptAmount, 1000u);   // the ticket was filled first
    ecr->SetOmitReplyData(false);
    ecr->SetNoReplyGroups(true);
    EXPECT_EQ(FP3_Inc(hInt, kTrx, 10, nullptr, nullptr, 1, &amount, kTimeout), 0x823u);
    EXPECT_EQ(amount, 99u);
    // Refused: the ECR's code, no amount looked for.
    ecr->SetNoReplyGroups(false);
    ecr->SetReturnCode(0x817);
    EXPECT_EQ(FP3_Inc(hInt, kTrx, 10, nullptr, nullptr, 1, &amount, kTimeout), 0x817u);
    EXPECT_EQ(amount, 99u);
    // The simulator is still set to refuse with 0x817, so 0xF002 shows that the null amount
    // pointer is reported ahead of any ECR result.
    EXPECT_EQ(FP3_Inc(hInt, kTrx, 10, nullptr, nullptr, 1, nullptr, kTimeout), 0xF002u);
}

TEST_F(DocumentsLink, OversizeTextNeverLeaves) {
    const std::string text(7000, 'T');
    // The request count is compared before and after, because the error code alone would not show
    // whether something had already been sent.
    size_t before = ecr->ModeRequestCount();
    EXPECT_EQ(FP3_Plus(hInt, kTrx, 1, text.c_str(), nullptr, 1, kTimeout), 0xF03Eu);
    EXPECT_EQ(ecr->ModeRequestCount(), before);
}

// ---- Ticket settings -------------------------------------------------------------

TEST_F(DocumentsLink, OptionFlagsReadBackUpToFourBytes) {
    // A four-byte answer first, then a two-byte one.
    uint32_t flags = 0;
    ecr->SetOptionFlagsAnswer(Bytes{5, 0, 0, 0});
    ASSERT_EQ(FP3_OptionFlags(hInt, kTrx, &flags, 1, 2, kTimeout), 0u);
    EXPECT_EQ(flags, 5u);
    SimCommand c = LastCommand();
    EXPECT_EQ(c.subCommand, 25);
    // The call's two values 1 and 2 travel under the same tag, so they are counted with FindAll;
    // Find returns a single item.
    EXPECT_EQ(c.FindAll(0xDFEDE6).size(), 2u);
    // All bits are set beforehand so that a short answer must clear the upper bytes. If only the
    // two received bytes were overwritten, the result would be 0xFFFF0005 instead of 5.
    flags = 0xFFFFFFFF;
    ecr->SetOptionFlagsAnswer(Bytes{5, 0});
    ASSERT_EQ(FP3_OptionFlags(hInt, kTrx, &flags, 1, 2, kTimeout), 0u);
    EXPECT_EQ(flags, 5u);
    ecr->SetOmitReplyData(true);
    // Without the data the caller's flags stay as they were and the result is 0x823.
    flags = 42;
    EXPECT_EQ(FP3_OptionFlags(hInt, kTrx, &flags, 1, 2, kTimeout), 0x823u);
    EXPECT_EQ(flags, 42u);
}

TEST_F(DocumentsLink, SettingsCommandsSendTheirGroups) {
    auto t = Ticket();
    ecr->SetTicketTotal(12);
    // 258 needs two bytes, so the expected 02 01 00 00 shows both the byte order and the four-byte
    // width.
    ASSERT_EQ(FP3_TicketHeader(hInt, kTrx, 258, kTimeout), 0u);
    EXPECT_EQ(Value(LastCommand(), 0xDFED1C), Le(258, 4));
    ASSERT_EQ(FP3_JumpToECR(hInt, kTrx, 0x10, t.get(), kTimeout), 0u);
    // The same tag as the option flags, here as eight bytes: 10 followed by seven zeros.
    EXPECT_EQ(Value(LastCommand(), 0xDFEDE6), Le(0x10, 8));
    EXPECT_EQ(t->TotalReceiptAmount, 12u);
    ASSERT_EQ(FP3_SetCurrencyProfileIndex(hInt, kTrx, 3, t.get(), kTimeout), 0u);
    EXPECT_EQ(Value(LastCommand(), 0xDFEE99), Bytes{3});
}

TEST_F(DocumentsLink, TicketOfNoLayoutStopsTheCommand) {
    // The size stamps are compared only while this setting is on, so it is switched on first. The
    // sizes 1234, 280, 340 and 600 match no accepted layout of their record, and each call has to
    // end with 0xF02A before anything is sent.
    SetCheck(true);
    auto t = Ticket();
    t->size = 1234;
    size_t before = ecr->ModeRequestCount();
    EXPECT_EQ(FP3_SetCurrencyProfileIndex(hInt, kTrx, 3, t.get(), kTimeout), 0xF02Au);
    ST_EBILET e;
    memset(&e, 0, sizeof e);
    e.size = 280;
    EXPECT_EQ(FP3_SendEBilet(hInt, kTrx, &e, nullptr, kTimeout), 0xF02Au);
    ST_TAXFREE_INFO info;
    memset(&info, 0, sizeof info);
    info.size = 340;
    EXPECT_EQ(FP3_SetTaxFreeInfo(hInt, kTrx, &info, nullptr, kTimeout), 0xF02Au);
    ST_LOYALTY_PROCESS p;
    memset(&p, 0, sizeof p);
    p.size = 600;
    EXPECT_EQ(FP3_LoyaltyProcess(hInt, kTrx, &p, nullptr, kTimeout), 0xF02Au);
    EXPECT_EQ(ecr->ModeRequestCount(), before);
    // With the check off the stamp is not looked at.
    SetCheck(false);
    // The same record, still stamped 280, now goes through, which ties the refusals above to the
    // setting and not to the contents.
    EXPECT_EQ(FP3_SendEBilet(hInt, kTrx, &e, nullptr, kTimeout), 0u);
    EXPECT_EQ(LastCommand().subCommand, 45);
}

// ---- User messages and the front station ------------------------------------------------

TEST_F(DocumentsLink, UserMessagesOneTlvPerLine) {
    // The flag, length and text differ from the defaults or from each other, so a field in the
    // wrong place shows up in the value compared below.
    ST_USER_MESSAGE lines[2];
    memset(lines, 0, sizeof lines);
    for (int i = 0; i < 2; ++i) {
        lines[i].size = sizeof lines[i];
        lines[i].flag = static_cast<uint32_t>(i + 1);
        lines[i].len = 2;
        strcpy(lines[i].message, i ? "IKI" : "BIR");
    }
    ASSERT_EQ(FP3_PrintUserMessage(hInt, kTrx, lines, 2, nullptr, kTimeout), 0u);
    SimCommand c = LastCommand();
    EXPECT_EQ(c.subCommand, 19);
    auto l = c.FindAll(0xDFED0D);
    ASSERT_EQ(l.size(), 2u);
    // Four bytes of flag, one byte of length, then the text. The length byte is the caller's 2,
    // while the text is sent up to its terminating zero, three characters here: the one does not
    // limit the other.
    EXPECT_EQ(l[1]->value, Bytes({2, 0, 0, 0, 2, 'I', 'K', 'I'}));
    // A null array is accepted when the count is 0; the command is still sent, with a single TLV
    // left in it.
    ASSERT_EQ(FP3_PrintUserMessage(hInt, kTrx, nullptr, 0, nullptr, kTimeout), 0u);
    EXPECT_EQ(LastCommand().tlvs.size(), 1u);

    // Each message is filled to its last byte with no terminating zero, so only the field's size
    // can bound the text. Five such lines are accepted and the sixth is too much, which marks the
    // limit from both sides.
    std::vector<ST_USER_MESSAGE_EX> longLines(6);
    for (auto& m : longLines) {
        memset(&m, 0, sizeof m);
        m.size = sizeof m;
        memset(m.message, 'L', sizeof m.message);
    }
    size_t before = ecr->ModeRequestCount();
    EXPECT_EQ(FP3_PrintUserMessage_Ex(hInt, kTrx, longLines.data(), 6, nullptr, kTimeout), 0xF03Eu);
    EXPECT_EQ(ecr->ModeRequestCount(), before);
    ASSERT_EQ(FP3_PrintUserMessage_Ex(hInt, kTrx, longLines.data(), 5, nullptr, kTimeout), 0u);
    EXPECT_EQ(LastCommand().FindAll(0xDFEFD0).size(), 5u);
}

TEST_F(DocumentsLink, FrontStationGoesPlainWithTheStationTimeOutInTensOfMs) {
    const uint8_t data[] = {'P', 'R', 'N', 'T'};
    // len goes in as the capacity of answer and comes out as the length of the station's answer,
    // so it has to be set again before each call.
    uint8_t answer[16];
    uint16_t len = sizeof answer;
    ASSERT_EQ(FP3_SendFrontStationPrint(hInt, kTrx, data, sizeof data, answer, &len, 5000), 0u);
    SimModeRequest r = ecr->LastModeRequest();
    EXPECT_EQ(r.type, 0xFF8A89u);   // the plain type, as the ECR expects it
    ASSERT_EQ(r.commands.size(), 1u);
    EXPECT_EQ(r.commands[0].subCommand, 31);
    // This form derives the station's time-out from the call's own: 5000 ms divided by 10 is 500,
    // sent as four bytes. The capacity 16 follows as two bytes.
    EXPECT_EQ(Value(r.commands[0], 0xDFED2F), Le(500, 4));
    EXPECT_EQ(Value(r.commands[0], 0xDFED2E), Le(16, 2));
    EXPECT_EQ(Value(r.commands[0], 0xDFED2D), Bytes(data, data + 4));
    EXPECT_EQ(len, 4);
    // With no answer set, the simulator returns the request's data reversed, so PRNT comes back as
    // TNRP.
    EXPECT_EQ(Bytes(answer, answer + 4), Bytes({'T', 'N', 'R', 'P'}));
    // The Ex form takes the station's time-out apart, in ms (remainder dropped).
    len = sizeof answer;
    ASSERT_EQ(FP3_SendFrontStationPrintEx(hInt, kTrx, data, sizeof data, answer, &len, kTimeout, 1239), 0u);
    // 1239 / 10 is 123; the last 9 ms are lost. kTimeout does not show up in this value.
    EXPECT_EQ(Value(LastCommand(), 0xDFED2F), Le(123, 4));
}

TEST_F(DocumentsLink, FrontStationAnswerLengthAndCapacity) {
    // The answer has 16 bytes, the stated capacity is 10 and the real buffer has 20 bytes of 0x55,
    // so a copy past the capacity would be visible without overrunning memory.
    Bytes station(16);
    for (size_t i = 0; i < station.size(); ++i) station[i] = static_cast<uint8_t>(0xA0 + i);
    ecr->SetStationAnswer(station);
    uint8_t answer[20];
    memset(answer, 0x55, sizeof answer);
    uint16_t len = 10;
    const uint8_t data[] = {1};
    ASSERT_EQ(FP3_SendFrontStationPrint(hInt, kTrx, data, 1, answer, &len, kTimeout), 0u);
    // The reported length may exceed what was copied. A caller reading answer must stop at the
    // smaller of len and its capacity.
    EXPECT_EQ(len, 16);   // as the ECR sent it
    EXPECT_EQ(Bytes(answer, answer + 10), Bytes(station.begin(), station.begin() + 10));
    EXPECT_EQ(answer[10], 0x55);   // nothing beyond the capacity

    // No station answer: count 0, the first return code.
    ecr->SetOmitReplyData(true);
    ecr->SetReturnCode(0x817);
    len = 10;
    EXPECT_EQ(FP3_SendFrontStationPrint(hInt, kTrx, data, 1, answer, &len, kTimeout), 0x817u);
    EXPECT_EQ(len, 0);
    // No reply group: 0x823 and the count as it was.
    ecr->SetNoReplyGroups(true);
    len = 10;
    EXPECT_EQ(FP3_SendFrontStationPrint(hInt, kTrx, data, 1, answer, &len, kTimeout), 0x823u);
    EXPECT_EQ(len, 10);
}

// A station answer that makes the reply group longer than 256 bytes is still
// reported in full and copied up to the capacity.
TEST_F(DocumentsLink, FrontStationLongAnswerKeepsItsLength) {
    // 600 is 0x258, so a length kept in a single byte would come out as 88. The multiples of 7
    // repeat only after 256 bytes, so data shifted by a smaller distance does not compare equal.
    Bytes station(600);
    for (size_t i = 0; i < station.size(); ++i) station[i] = static_cast<uint8_t>(i * 7);
    ecr->SetStationAnswer(station);
    const uint8_t data[] = {1};
    std::vector<uint8_t> answer(1000, 0x55);
    uint16_t len = 1000;
    ASSERT_EQ(FP3_SendFrontStationPrint(hInt, kTrx, data, 1, answer.data(), &len, kTimeout), 0u);
    EXPECT_EQ(len, 600);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 600), station);

    // Filled again so that the bytes past 100 do not still hold the first call's answer, which
    // would hide a copy beyond the capacity.
    answer.assign(1000, 0x55);
    len = 100;
    ASSERT_EQ(FP3_SendFrontStationPrint(hInt, kTrx, data, 1, answer.data(), &len, kTimeout), 0u);
    EXPECT_EQ(len, 600);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 100), Bytes(station.begin(), station.begin() + 100));
    EXPECT_EQ(answer[100], 0x55);
}

TEST_F(DocumentsLink, FrontStationDataArrivesBeforeTheAnswerIsChecked) {
    ecr->SetStationAnswer(Bytes{7, 8, 9});
    // The next answer comes under the wrong message family. The call fails with 0x92B, yet len and
    // answer are already filled: an error result does not mean the caller's buffers are untouched.
    ecr->SetWrongFamilyOnce();
    uint8_t answer[8] = {};
    uint16_t len = sizeof answer;
    const uint8_t data[] = {1};
    EXPECT_EQ(FP3_SendFrontStationPrint(hInt, kTrx, data, 1, answer, &len, kTimeout), 0x92Bu);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(Bytes(answer, answer + 3), (Bytes{7, 8, 9}));
}

TEST_F(DocumentsLink, FrontStationDataOf2000BytesAtMost) {
    // 2001 is one byte over the limit and 2000 exactly on it, so the pair catches a limit moved by
    // one in either direction.
    std::vector<uint8_t> data(2001, 'D');
    uint8_t answer[4];
    uint16_t len = sizeof answer;
    size_t before = ecr->ModeRequestCount();
    EXPECT_EQ(FP3_SendFrontStationPrint(hInt, kTrx, data.data(), 2001, answer, &len, kTimeout), 0xF038u);
    EXPECT_EQ(ecr->ModeRequestCount(), before);
    ASSERT_EQ(FP3_SendFrontStationPrint(hInt, kTrx, data.data(), 2000, answer, &len, kTimeout), 0u);
    EXPECT_EQ(Value(LastCommand(), 0xDFED2D).size(), 2000u);
}

// Over a serial line the caller's time-out is the wait for the first byte;
// the front station's exchange gets 100 ms more than a plain command.
class FrontStationTiming : public DocumentsLink {
protected:
    // Replaces the base SetUp instead of calling it, since that would start a TCP link first. The
    // interface settings are found by hInt, so they can be changed only after Start has paired.
    void SetUp() override {
        Start(Line::Pty);
        // One receive attempt, so that the wait is the time-out alone.
        ST_INTERFACE_XML_DATA s;
        memset(&s, 0, sizeof s);
        ASSERT_EQ(FP3_GetInterfaceXmlDataByHandle(hInt, &s), 0u);
        // With further attempts the waits would add up, and the delays below would no longer tell
        // the 100 ms apart.
        s.RetryCounter = 1;
        ASSERT_EQ(FP3_UpdateInterfaceXmlDataByHandle(hInt, &s), 0u);
    }
};

TEST_F(FrontStationTiming, ExchangeWaitsTheTimeOutPlus100Ms) {
    // The front station's wait is 600 + 100 = 700 ms. A delay of 650 ms lies between the plain
    // wait of 600 and that, so only the front station's call succeeds; 900 ms is beyond both. The
    // 50 ms margins are what scheduling jitter may use up.
    const int32_t timeout = 600;
    simecr::FaultPlan plan;
    plan.answerDelayMs = timeout + 50;
    link->Transport().SetFaults(plan);
    const uint8_t data[] = {1};
    uint8_t answer[4];
    uint16_t len = sizeof answer;
    EXPECT_EQ(FP3_SendFrontStationPrintEx(hInt, kTrx, data, 1, answer, &len, timeout, 0), 0u);
    // The same delay is too long for a command without the extra wait.
    EXPECT_NE(FP3_TicketHeader(hInt, kTrx, 1, timeout), 0u);
    plan.answerDelayMs = timeout + 300;
    link->Transport().SetFaults(plan);
    len = sizeof answer;
    EXPECT_NE(FP3_SendFrontStationPrintEx(hInt, kTrx, data, 1, answer, &len, timeout, 0), 0u);
}

// ---- User data ---------------------------------------------------------------------

TEST_F(DocumentsLink, UserDataStoredAndReadBack) {
    // A round trip of ten bytes: what SendUserData stores in the simulator is what GetUserData
    // reads back.
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(FP3_SendUserData(hInt, kTrx, data, sizeof data, kTimeout), 0u);
    SimModeRequest r = ecr->LastModeRequest();
    EXPECT_TRUE(r.hasHandle);
    EXPECT_EQ(r.commands.at(0).subCommand, 44);
    EXPECT_EQ(ecr->StoredUserData(), Bytes(data, data + 10));

    uint8_t back[64];
    // A non-zero filling shows what is written: ten bytes of data and then zeros up to 64, not
    // 0x55. The buffer has to hold 64 bytes even when the stored data is shorter, because no
    // capacity is passed in.
    memset(back, 0x55, sizeof back);
    int32_t len = -1;
    ASSERT_EQ(FP3_GetUserData(hInt, kTrx, back, &len, kTimeout), 0u);
    EXPECT_EQ(len, 10);
    Bytes expected(data, data + 10);
    expected.resize(64, 0);
    EXPECT_EQ(Bytes(back, back + 64), expected);
    SimCommand c = LastCommand();
    EXPECT_EQ(c.subCommand, 43);
    // The read request itself carries a 64-byte value.
    EXPECT_EQ(Value(c, 0xDFEDE9).size(), 64u);
}

TEST_F(DocumentsLink, UserDataLongerThan64BytesReportsItsLength) {
    // len reports the full 80, while at most 64 bytes are copied, so len must not be used
    // unchecked as the number of valid bytes.
    Bytes big(80);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
    ecr->SetUserDataAnswer(big);
    std::vector<uint8_t> back(80, 0x55);
    int32_t len = 0;
    ASSERT_EQ(FP3_GetUserData(hInt, kTrx, back.data(), &len, kTimeout), 0u);
    EXPECT_EQ(len, 80);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 64), Bytes(big.begin(), big.begin() + 64));
    EXPECT_EQ(back[64], 0x55);   // 64 bytes at most

    // No data counts as success: len becomes 0 and the buffer is not touched, unlike the zero
    // padding after a short answer.
    ecr->SetOmitReplyData(true);
    back.assign(80, 0x66);
    len = 7;
    ASSERT_EQ(FP3_GetUserData(hInt, kTrx, back.data(), &len, kTimeout), 0u);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(back[0], 0x66);

    // 0x823 is this time the ECR's own return code and is handed through as it stands, so from
    // these calls the value does not tell where it arose.
    ecr->SetReturnCode(0x823);
    EXPECT_EQ(FP3_GetUserData(hInt, kTrx, back.data(), &len, kTimeout), 0x823u);
    EXPECT_EQ(FP3_SendUserData(hInt, kTrx, back.data(), 3, kTimeout), 0x823u);
    // The group's code is cleared first, so 2101 can only come from the mode error.
    ecr->SetReturnCode(0);
    ecr->SetModeErrorCode(2101);
    EXPECT_EQ(FP3_SendUserData(hInt, kTrx, back.data(), 3, kTimeout), 2101u);
}

TEST_F(DocumentsLink, BackgroundDefinitionIsTheGroupAlone) {
    ASSERT_EQ(FP3_SetBackGroundUserDefinition(hInt, kTrx, "A", "BC", kTimeout), 0u);
    SimModeRequest r = ecr->LastModeRequest();
    // kTrx is passed in, but the request carries no handle.
    EXPECT_FALSE(r.hasHandle);
    ASSERT_EQ(r.commands.size(), 1u);
    EXPECT_EQ(r.commands[0].subCommand, 33);
    EXPECT_EQ(Value(r.commands[0], 0xDFC174), Bytes{'A'});
    EXPECT_EQ(Value(r.commands[0], 0xDFC175), Bytes({'B', 'C'}));
    // Longer than 65535 characters, so it also exceeds any 16-bit length; the call must refuse it
    // and not send a shortened text.
    const std::string huge(70000, 'G');
    size_t before = ecr->ModeRequestCount();
    EXPECT_EQ(FP3_SetBackGroundUserDefinition(hInt, kTrx, huge.c_str(), "S", kTimeout), 0xF03Eu);
    EXPECT_EQ(ecr->ModeRequestCount(), before);
}

// ---- Reversal and void --------------------------------------------------------------

ST_PAYMENT_REQUEST Reversal(uint32_t subtype, uint32_t amount) {
    // The fields other than subtype and amount are the same in each record, so the groups in a
    // reversal differ only by those two and by their position.
    ST_PAYMENT_REQUEST p;
    memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.typeOfPayment = 4;
    p.subtypeOfPayment = subtype;
    p.payAmount = amount;
    p.payAmountCurrencyCode = 949;
    strcpy(p.PaymentProvisionId, "PRV");
    return p;
}

TEST_F(DocumentsLink, ReversalOfThreePaymentsSendsThreeGroups) {
    ST_PAYMENT_REQUEST p[3] = {Reversal(4, 100), Reversal(5, 200), Reversal(7, 300)};
    auto t = Ticket();
    ecr->SetTicketTotal(600);
    ASSERT_EQ(FP3_ReversePayment(hInt, kTrx, p, 3, t.get(), kTimeout), 0u);
    SimModeRequest r = ecr->LastModeRequest();
    ASSERT_EQ(r.commands.size(), 3u);
    // The caller's subtypes are mapped, not copied: 4 becomes 5, 5 becomes 6 and 7 becomes 9. The
    // last pair shows that adding one is not the rule.
    const uint8_t subtypes[3] = {5, 6, 9};
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.commands[i].subCommand, 24);
        // The index is the record's position in the array, as two bytes.
        EXPECT_EQ(Value(r.commands[i], 0xDFED61), Le(i, 2));
        // The amount is a four-byte little-endian number here: 200 is C8 00 00 00. The loyalty
        // query sends the same tag as six BCD bytes, so the encoding depends on the command and
        // not on the tag.
        EXPECT_EQ(Value(r.commands[i], 0xDFED62), Le(100u * (i + 1), 4));
        EXPECT_EQ(Value(r.commands[i], 0xDFED8C), Bytes{subtypes[i]});
        EXPECT_EQ(Value(r.commands[i], 0xDFED84), Bytes({'P', 'R', 'V'}));
    }
    EXPECT_EQ(t->TotalReceiptAmount, 600u);
    // The first group's code is the result.
    ecr->SetReturnCode(0x817);
    EXPECT_EQ(FP3_ReversePayment(hInt, kTrx, p, 3, nullptr, kTimeout), 0x817u);
}

TEST_F(DocumentsLink, ReversalWithoutRecordsStillSendsTheHandle) {
    // A null array with a count of 0 is not an error: the request goes out with the handle and no
    // command group at all.
    ASSERT_EQ(FP3_ReversePayment(hInt, kTrx, nullptr, 0, nullptr, kTimeout), 0u);
    SimModeRequest r = ecr->LastModeRequest();
    EXPECT_TRUE(r.hasHandle);
    EXPECT_TRUE(r.commands.empty());
    ASSERT_EQ(FP3_VoidPayment(hInt, kTrx, 2, nullptr, kTimeout), 0u);
    SimCommand c = LastCommand();
    EXPECT_EQ(c.subCommand, 14);
    EXPECT_EQ(Value(c, 0xDFED61), (Bytes{2, 0}));
}

// ---- Cash advance and account transactions -----------------------------------------

TEST_F(DocumentsLink, CashCommands) {
    // The amounts are sent as six BCD bytes, each command under its own tag.
    auto t = Ticket();
    ASSERT_EQ(FP3_KasaAvans(hInt, kTrx, 12345, t.get(), kTimeout), 0u);
    SimCommand c = LastCommand();
    EXPECT_EQ(c.subCommand, 9);
    EXPECT_EQ(c.tlvs.size(), 2u);
    EXPECT_EQ(Value(c, 0xDFEDF1), simecr::Bcd(12345, 6));
    ASSERT_EQ(FP3_KasaPayment(hInt, kTrx, 7, t.get(), kTimeout), 0u);
    EXPECT_EQ(Value(LastCommand(), 0xDFEDF2), simecr::Bcd(7, 6));
    ASSERT_EQ(FP3_CustomerAvans(hInt, kTrx, 5, t.get(), "MUSTERI", "12345678901", "1234567890", kTimeout), 0u);
    c = LastCommand();
    // The customer's advance is told apart from the other cash commands by its amount tag, so the
    // presence of one tag and the absence of the other are both checked.
    EXPECT_NE(c.Find(0xDFEDF0), nullptr);
    EXPECT_EQ(c.Find(0xDFEDF6), nullptr);
    // All five texts are null and only two TLVs remain, so null texts are left out rather than
    // sent empty.
    ASSERT_EQ(FP3_CariHesap(hInt, kTrx, 9, t.get(), nullptr, nullptr, nullptr, nullptr, nullptr, kTimeout), 0u);
    c = LastCommand();
    EXPECT_EQ(c.subCommand, 35);
    EXPECT_EQ(c.tlvs.size(), 2u);
}

// ---- Loyalty -------------------------------------------------------------------------

TEST_F(DocumentsLink, LoyaltyQueryAndDiscount) {
    // The record is stamped and only Amount and CustomerId are filled in; DFED83 is then expected
    // to be absent, not sent empty.
    ST_LOYALTY_SERVICE_REQ q;
    memset(&q, 0, sizeof q);
    q.size = sizeof q;
    q.Amount = 1000;
    strcpy(q.CustomerId, "5551234");
    ASSERT_EQ(FP3_LoyaltyCustomerQuery(hInt, kTrx, &q, nullptr, kTimeout), 0u);
    SimCommand c = LastCommand();
    EXPECT_EQ(c.subCommand, 36);
    EXPECT_EQ(Value(c, 0xDFED62), simecr::Bcd(1000, 6));
    EXPECT_EQ(c.Find(0xDFED83), nullptr);

    uint32_t applied = 0;
    ecr->SetAdjustedAmount(150);
    // The argument after the handle selects the form: 1 sends the percentage 15 as BCD 0x15 with
    // sub-command 13, and 0 sends the amount 250 with sub-command 12 under the tag FP3_Minus uses.
    ASSERT_EQ(FP3_LoyaltyDiscount(hInt, kTrx, 1, 0, 15, "ABC", nullptr, 1, &applied, nullptr, kTimeout), 0u);
    EXPECT_EQ(applied, 150u);
    c = LastCommand();
    EXPECT_EQ(c.subCommand, 13);
    EXPECT_EQ(Value(c, 0xDFED52), Bytes{0x15});
    EXPECT_EQ(Value(c, 0xDFEED4), Bytes({'A', 'B', 'C'}));
    ASSERT_EQ(FP3_LoyaltyDiscount(hInt, kTrx, 0, 250, 0, nullptr, nullptr, 1, &applied, nullptr, kTimeout), 0u);
    EXPECT_EQ(LastCommand().subCommand, 12);
    EXPECT_EQ(Value(LastCommand(), 0xDFEDF4), simecr::Bcd(250, 6));

    // Accepted without an amount: 0, the caller's value kept.
    ecr->SetOmitReplyData(true);
    applied = 31;
    EXPECT_EQ(FP3_LoyaltyDiscount(hInt, kTrx, 0, 250, 0, nullptr, nullptr, 1, &applied, nullptr, kTimeout), 0u);
    EXPECT_EQ(applied, 31u);
    // Without a reply group: 0x823.
    ecr->SetNoReplyGroups(true);
    EXPECT_EQ(FP3_LoyaltyDiscount(hInt, kTrx, 0, 250, 0, nullptr, nullptr, 1, &applied, nullptr, kTimeout), 0x823u);
    EXPECT_EQ(applied, 31u);
}

// Command, Version and the data serve both as request and as answer, so each case below starts
// from a new record. The 9 in Command and Version is used by no answer, so finding it afterwards
// means the field was not written.
ST_LOYALTY_PROCESS Process() {
    ST_LOYALTY_PROCESS p;
    memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.AppId = 1;
    p.ServiceId = 2;
    p.Command = 9;
    p.Version = 9;
    p.LoyaltyDataLen = 3;
    memset(p.LoyaltyData, 0x77, 3);
    return p;
}

TEST_F(DocumentsLink, LoyaltyProcessCopiesTheServiceAnswer) {
    ST_LOYALTY_PROCESS p = Process();
    // 700 bytes are answered and 512 copied. LoyaltyDataLen is set to the copied 512, not to the
    // 700 received, so here it can be used directly as the valid length.
    ecr->SetLoyaltyProcessAnswer(2, 1, Bytes(700, 0x42));
    ASSERT_EQ(FP3_LoyaltyProcess(hInt, kTrx, &p, nullptr, kTimeout), 0u);
    EXPECT_EQ(p.Command, 2);
    EXPECT_EQ(p.Version, 1);
    EXPECT_EQ(p.LoyaltyDataLen, 512);
    EXPECT_EQ(Bytes(p.LoyaltyData, p.LoyaltyData + 512), Bytes(512, 0x42));
    // The request was built before the answer overwrote the record: it still shows the three bytes
    // of 0x77.
    EXPECT_EQ(Value(LastCommand(), 0xDFEEDB), Bytes(3, 0x77));

    // No data: the ECR's result, length 0, the request's data kept.
    p = Process();
    ecr->SetLoyaltyProcessAnswer(4, 5, std::nullopt);
    ecr->SetReturnCode(0x817);
    EXPECT_EQ(FP3_LoyaltyProcess(hInt, kTrx, &p, nullptr, kTimeout), 0x817u);
    EXPECT_EQ(p.Command, 4);
    EXPECT_EQ(p.LoyaltyDataLen, 0);
    EXPECT_EQ(p.LoyaltyData[0], 0x77);

    // No version: 0x823 in place of the ECR's result, the command kept.
    p = Process();
    ecr->SetLoyaltyProcessAnswer(6, std::nullopt, Bytes{1});
    EXPECT_EQ(FP3_LoyaltyProcess(hInt, kTrx, &p, nullptr, kTimeout), 0x823u);
    EXPECT_EQ(p.Command, 6);
    EXPECT_EQ(p.Version, 9);
    // With no group there is nothing to store, and the result is again 0x823.
    ecr->SetNoReplyGroups(true);
    EXPECT_EQ(FP3_LoyaltyProcess(hInt, kTrx, &p, nullptr, kTimeout), 0x823u);
}

// ---- Merchant slip ----------------------------------------------------------------------

TEST_F(DocumentsLink, MerchantSlipOnePage) {
    // The page advances by 40 out of a total of 40, so one request completes the slip.
    ecr->SetSlip(40, {SimSlipPage{{"abc", "defg"}, 40u}});
    std::vector<char> slip(ZEPLINK_MERCHANT_SLIP_SIZE, 0);
    int32_t len = -1;
    ASSERT_EQ(FP3_GetMerchantSlip(hInt, kTrx, 0x105, 7, slip.data(), &len, kTimeout), 0u);
    // Each line is followed by 0xFF: 3 + 1 + 4 + 1 = 9. The count covers the separators and no
    // terminating zero.
    EXPECT_EQ(len, 9);
    // The literal is split because a hex escape takes every following hex digit: written in one
    // piece, \xFF would swallow the d, e and f of defg.
    EXPECT_EQ(std::string(slip.data(), 9), std::string("abc\xFF" "defg\xFF"));
    SimCommand c = LastCommand();
    EXPECT_EQ(c.subCommand, 42);
    // Only the low byte of 0x105 is sent. The 7 sits in the last of three bytes, and the position
    // starts at 0.
    EXPECT_EQ(Value(c, 0xDFED61), Bytes{0x05});
    EXPECT_EQ(Value(c, 0xDFEFE6), (Bytes{0, 0, 7}));
    EXPECT_EQ(Value(c, 0xDFEFE7), (Bytes{0, 0}));
}

TEST_F(DocumentsLink, MerchantSlipReadsTwoPagesAndStops) {
    const std::string longLine(250, 'L');
    // The pages advance by 300 and 200, which reaches the total of 500, so the third page must not
    // be asked for. UNREAD stands behind an empty line and must not appear, although its page's
    // advance still counts in full.
    ecr->SetSlip(500, {SimSlipPage{{"FIRST", longLine}, 300u}, SimSlipPage{{"SECOND", "", "UNREAD"}, 200u},
                       SimSlipPage{{"NEVER"}, 100u}});
    std::vector<char> slip(ZEPLINK_MERCHANT_SLIP_SIZE, 0);
    int32_t len = 0;
    // The count doubles as the index of this call's first request in the full list fetched below.
    size_t before = ecr->ModeRequestCount();
    ASSERT_EQ(WithinSeconds(30, [&] { return FP3_GetMerchantSlip(hInt, kTrx, 1, 0, slip.data(), &len, kTimeout); }),
              0u);
    std::vector<SimModeRequest> all = ecr->ModeRequests();
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_EQ(Value(all[before].commands.at(0), 0xDFEFE7), Le(0, 2));
    // The second request continues at the position reached, 300, which is 2C 01 on the wire.
    EXPECT_EQ(Value(all[before + 1].commands.at(0), 0xDFEFE7), Le(300, 2));
    EXPECT_EQ(all[before + 1].handle, kTrx);
    // FIRST, the long line as 200 bytes, 50 spaces and 0xFF, then SECOND; the
    // empty line ends its page.
    std::string expected = "FIRST\xFF" + std::string(200, 'L') + std::string(50, ' ') + "\xFF" + "SECOND\xFF";
    // 6 + 251 + 7 = 264 bytes: a line is cut at 200 characters, and the over-long one gets 50
    // spaces before its 0xFF.
    ASSERT_EQ(len, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::string(slip.data(), len), expected);
}

TEST_F(DocumentsLink, MerchantSlipWithoutProgressOrRoomEndsWithAnError) {
    // The filling Z and the 77 show that a failed read leaves both outputs alone: pages already
    // gathered are not handed over in part.
    std::vector<char> slip(ZEPLINK_MERCHANT_SLIP_SIZE, 'Z');
    int32_t len = 77;
    ecr->SetSlipNoProgress();
    size_t before = ecr->ModeRequestCount();
    EXPECT_EQ(WithinSeconds(30, [&] { return FP3_GetMerchantSlip(hInt, kTrx, 1, 0, slip.data(), &len, kTimeout); }),
              0xF001u);
    // One page without progress is enough to end the loop; asking again for the same position
    // could repeat for ever.
    EXPECT_EQ(ecr->ModeRequestCount(), before + 1);
    EXPECT_EQ(len, 77);
    EXPECT_EQ(slip[0], 'Z');

    ecr->SetSlipOversize();
    EXPECT_EQ(WithinSeconds(30, [&] { return FP3_GetMerchantSlip(hInt, kTrx, 1, 0, slip.data(), &len, kTimeout); }),
              0xF03Eu);
    EXPECT_EQ(len, 77);
    EXPECT_EQ(slip[0], 'Z');

    // Pages that advance but never reach the end: bounded.
    ecr->SetSlip(0xFFFFFFFFu, {SimSlipPage{{}, 1u}});
    before = ecr->ModeRequestCount();
    EXPECT_EQ(WithinSeconds(100, [&] { return FP3_GetMerchantSlip(hInt, kTrx, 1, 0, slip.data(), &len, kTimeout); }),
              0xF001u);
    EXPECT_EQ(ecr->ModeRequestCount(), before + 128);
}

TEST_F(DocumentsLink, MerchantSlipWithoutGroupIsEmpty) {
    // A missing group is a success with length 0 here, while FP3_LoyaltyProcess and the
    // adjustments answer 0x823 for it.
    ecr->SetNoReplyGroups(true);
    std::vector<char> slip(ZEPLINK_MERCHANT_SLIP_SIZE, 'Z');
    int32_t len = 77;
    ASSERT_EQ(FP3_GetMerchantSlip(hInt, kTrx, 1, 0, slip.data(), &len, kTimeout), 0u);
    EXPECT_EQ(len, 0);
    ecr->SetNoReplyGroups(false);
    ecr->SetModeErrorCode(2101);
    EXPECT_EQ(FP3_GetMerchantSlip(hInt, kTrx, 1, 0, slip.data(), &len, kTimeout), 2101u);
    // The mode error is cleared first, so that 0x92B can only come from the wrong family of the
    // next answer.
    ecr->SetModeErrorCode(0);
    ecr->SetWrongFamilyOnce();
    EXPECT_EQ(FP3_GetMerchantSlip(hInt, kTrx, 1, 0, slip.data(), &len, kTimeout), 0x92Bu);
}

// ---- Invoices, e-documents, parking, tax-free ------------------------------------------

TEST_F(DocumentsLink, InvoicesAndDocumentsGoWithTheirSubCommands) {
    auto t = Ticket();
    // The records are zeroed so that unset texts are empty strings and no stack contents reach the
    // wire.
    ST_INVOICE_INFO inv;
    memset(&inv, 0, sizeof inv);
    inv.size = sizeof inv;
    strcpy(inv.no, "A-1");
    ASSERT_EQ(FP3_SetInvoice(hInt, kTrx, &inv, t.get(), kTimeout), 0u);
    EXPECT_EQ(LastCommand().subCommand, 4);
    EXPECT_EQ(Value(LastCommand(), 0xDFED1E), (Bytes{0x09, 0x49}));
    ST_ONLINE_INVOICE_INFO on;
    memset(&on, 0, sizeof on);
    on.size = sizeof on;
    ASSERT_EQ(FP3_SetOnlineInvoice(hInt, kTrx, &on, t.get(), kTimeout), 0u);
    EXPECT_EQ(LastCommand().subCommand, 32);

    ST_E_IRSALIYE_BILGI irs;
    memset(&irs, 0, sizeof irs);
    ASSERT_EQ(FP3_SendEIrsaliyeInfo(hInt, kTrx, &irs, t.get(), kTimeout), 0u);
    EXPECT_EQ(LastCommand().subCommand, 46);
    ST_GIDER_PUSULASI gp;
    memset(&gp, 0, sizeof gp);
    gp.Amount = 12345;
    ASSERT_EQ(FP3_SendGiderPusulasi(hInt, kTrx, &gp, t.get(), kTimeout), 0u);
    SimCommand c = LastCommand();
    EXPECT_EQ(c.subCommand, 40);
    EXPECT_EQ(c.tlvs.at(0).tag, 0xDFEE10u);
    ST_SMM_BILGI_FISI_DATA smm;
    memset(&smm, 0, sizeof smm);
    smm.StopajOrani = 20;
    ASSERT_EQ(FP3_SendSMMBilgiFisiData(hInt, kTrx, &smm, t.get(), kTimeout), 0u);
    // 20 goes as three BCD bytes, 00 20 00, which read as digits is 2000, the rate times 100.
    EXPECT_EQ(Value(LastCommand(), 0xDFEE26), (Bytes{0x00, 0x20, 0x00}));

    ASSERT_EQ(FP3_SetParkingTicket(hInt, kTrx, "34AB1234", t.get(), kTimeout), 0u);
    EXPECT_EQ(Value(LastCommand(), 0xDFEDF7), Bytes({'3', '4', 'A', 'B', '1', '2', '3', '4'}));
    ASSERT_EQ(FP3_SetTaxFree(hInt, kTrx, 1, "JOHN", "DOE", "P123", "LONDON", "UK", t.get(), kTimeout), 0u);
    EXPECT_EQ(LastCommand().subCommand, 28);
    ASSERT_EQ(FP3_SetTaxFreeRefundAmount(hInt, kTrx, 150, 949, t.get(), kTimeout), 0u);
    EXPECT_EQ(Value(LastCommand(), 0xDFED70), simecr::Bcd(150, 6));
    ST_TAXFREE_INFO info;
    memset(&info, 0, sizeof info);
    info.size = sizeof info;
    ASSERT_EQ(FP3_SetTaxFreeInfo(hInt, kTrx, &info, t.get(), kTimeout), 0u);
    EXPECT_EQ(LastCommand().subCommand, 34);
    // A missing record is refused with 0xF002, whereas a null ticket is accepted elsewhere in
    // these tests.
    EXPECT_EQ(FP3_SetInvoice(hInt, kTrx, nullptr, t.get(), kTimeout), 0xF002u);
}

TEST_F(DocumentsLink, OlderInvoiceLayoutsAreConverted) {
    // With the check on, the 580 in the first four bytes identifies the older layout. A byte
    // vector of exactly that size is used, so the record has no room for the newer layout's
    // additional fields.
    SetCheck(true);
    std::vector<uint8_t> old(580, 0);
    uint32_t stamp = 580;
    memcpy(old.data(), &stamp, 4);
    memcpy(old.data() + 4, "ESKI", 4);
    old[578] = 0x5A;   // padding of the older layout: carried by neither copy
    ASSERT_EQ(FP3_SetOnlineInvoice(hInt, kTrx, reinterpret_cast<ST_ONLINE_INVOICE_INFO*>(old.data()), nullptr,
                                   kTimeout),
              0u);
    SimCommand c = LastCommand();
    EXPECT_EQ(Value(c, 0xDFEEA0), Bytes({'E', 'S', 'K', 'I'}));
    // Present but empty: an absent tag would give the marker EE EE EE. DFEEAC in contrast must be
    // absent altogether.
    EXPECT_EQ(Value(c, 0xDFEEAA), Bytes());
    EXPECT_EQ(Value(c, 0xDFEEAB), Bytes());
    EXPECT_EQ(c.Find(0xDFEEAC), nullptr);
    // The record is converted for sending and then converted back into the caller's memory, so
    // that memory must be writable. Stamp and text survive, the fifth byte compared being the
    // terminating zero, while byte 578 comes back as 0.
    memcpy(&stamp, old.data(), 4);
    EXPECT_EQ(stamp, 580u);
    EXPECT_EQ(memcmp(old.data() + 4, "ESKI", 5), 0);
    EXPECT_EQ(old[578], 0);
}

TEST_F(DocumentsLink, SmmDataIsNotSupportedAndSendsNothing) {
    ST_SMM_DATA d;
    memset(&d, 0, sizeof d);
    d.size = 12345;   // not looked at
    strcpy(d.AdiSoyadi, "AD");
    size_t before = ecr->ModeRequestCount();
    // The frame count is taken as well as the mode requests, so traffic of another kind would be
    // noticed too.
    simecr::Stats s0 = link->Transport().GetStats();
    EXPECT_EQ(FP3_SendSMMData(hInt, kTrx, &d, nullptr, kTimeout), 0xF040u);
    // The name is emptied by zeroing its first character only; the D behind it stays. The caller's
    // record is changed although the call is refused.
    EXPECT_EQ(d.AdiSoyadi[0], 0);
    EXPECT_EQ(d.AdiSoyadi[1], 'D');
    EXPECT_EQ(FP3_SendSMMData(hInt, kTrx, nullptr, nullptr, kTimeout), 0xF040u);
    EXPECT_EQ(ecr->ModeRequestCount(), before);
    EXPECT_EQ(link->Transport().GetStats().frames, s0.frames);
    // Even with the ECR gone.
    link->Transport().Stop();
    EXPECT_EQ(FP3_SendSMMData(hInt, kTrx, &d, nullptr, kTimeout), 0xF040u);
}

// ---- Trace lines --------------------------------------------------------------------

class DocumentsLog : public DocumentsLink {
protected:
    // The last argument switches on all log types in the written configuration, which has to
    // happen before the library reads it.
    void SetUp() override { Start(Line::Tcp, true); }
};

TEST_F(DocumentsLog, SecretsNeverReachTheLog) {
    ASSERT_EQ(FP3_CustomerAvans(hInt, kTrx, 5, nullptr, "MUSTERI", "98765432109", nullptr, kTimeout), 0u);
    ASSERT_EQ(FP3_SetTaxFree(hInt, kTrx, 1, "JOHN", "DOE", "PX99887766", "LONDON", "UK", nullptr, kTimeout), 0u);
    ST_SMM_BILGI_FISI_DATA smm;
    memset(&smm, 0, sizeof smm);
    strcpy(smm.VknTckn, "66554433221");
    ASSERT_EQ(FP3_SendSMMBilgiFisiData(hInt, kTrx, &smm, nullptr, kTimeout), 0u);
    // Checked first, since with an empty or misplaced log the search for secrets would pass
    // without having looked at anything.
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> FP3_CustomerAvans(TO : 3000)"));
    for (const char* secret : {"98765432109", "PX99887766", "66554433221"})
        for (const std::string& line : zeptest::LogLines(dir.path()))
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(DocumentsLog, FrontStationRefusalWritesOnlyItsEntryLine) {
    std::vector<uint8_t> data(2001, 'D');
    uint8_t answer[4];
    uint16_t len = sizeof answer;
    // The Ex form writes its trace under the name without Ex. The refusal for 2001 bytes returns
    // before the closing line, so a log reader will find an entry with no matching exit.
    EXPECT_EQ(FP3_SendFrontStationPrintEx(hInt, kTrx, data.data(), 2001, answer, &len, kTimeout, 0), 0xF038u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> FP3_SendFrontStationPrint(TO : 3000) (hInt:"));
    EXPECT_FALSE(zeptest::LogContains(dir.path(), "<<<<< FP3_SendFrontStationPrint (return:"));
}

TEST_F(DocumentsLog, UserDataWritesItsEarlyLineBeforeThePrologue) {
    // 0x26DF0000 - 1 is 0x26DEFFFF, which is refused as a handle with 0xF035. The early line shows
    // a time-out of 0 and not the 3000 passed in.
    EXPECT_EQ(FP3_SendUserData(0x26DF0000u - 1, kTrx, nullptr, 0, kTimeout), 0xF035u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> FP3_SendUserData(TO : 0)"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "InvalidHandle in FP3_SendUserData Function. hInt velue : 0x26DEFFFF"));
    uint8_t back[64];
    int32_t n = 0;
    // 0x823 is 2083 in decimal, and the log shows both forms. The code is reported by the closing
    // line of FP3_GetUserData_Sub, while the parser must not report it as its own.
    ecr->SetReturnCode(0x823);
    EXPECT_EQ(FP3_GetUserData(hInt, kTrx, back, &n, kTimeout), 0x823u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< FP3_GetUserData_Sub (return:2083-0x00000823:"));
    EXPECT_FALSE(zeptest::LogContains(dir.path(), "<<<<< parse_GetUserData (return:2083"));
}

}  // namespace
