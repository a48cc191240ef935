// The handle-less surface against the simulated ECR, on loopback TCP and on a
// pseudo-terminal: arguments reach the twins as given, and the stored
// transaction handle moves as start, close, reset and batch say.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "SimDialogs.h"
#include "SimReceipt.h"
#include "SimTransport.h"
#include "VovInterface.h"
#include "VovJson.h"
#include "handleless_support.h"

#include "FailingNew.h"   // fails the start's work buffer on demand

namespace hltest {
namespace {

using simecr::Line;
using simecr::ReceiptFault;
using simecr::SimReceiptEcr;

// The log expectations spell this value out as "TO : 5000", so changing it means changing those
// strings too.
constexpr uint32_t kTimeout = 5000;

ST_ITEM Item(uint32_t price) {
    ST_ITEM it;
    memset(&it, 0, sizeof it);
    it.size = sizeof it;
    it.type = 1;
    it.deptIndex = 1;
    it.amount = price;
    it.currency = 949;
    it.count = 1000;
    it.countPrecition = 3;
    strncpy(it.name, "PEYNIR", sizeof it.name - 1);
    return it;
}

// Kept on the heap because the record carries whole arrays of items, payments and printer lines.
// The size stamp comes after the memset, which would otherwise clear it.
std::unique_ptr<ST_TICKET> Ticket() {
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    memset(t.get(), 0, sizeof *t);
    t->size = sizeof *t;
    return t;
}

// Plain byte search for the text without its terminating zero, so it finds a text in the middle of
// a binary group.
bool Contains(const simecr::Bytes& b, const char* text) {
    return std::search(b.begin(), b.end(), text, text + strlen(text)) != b.end();
}

// Fixture that gives each test its own simulated ECR, transport and configuration directory,
// already paired when the body starts. Tests call the library and then ask two witnesses what
// happened: the ECR object for the last request it received, and the log in dir for the lines
// written.
class Wire : public ::testing::TestWithParam<Line> {
protected:
    void SetUp() override {
        ecr.reset(new SimReceiptEcr());
        std::string xml;
        if (GetParam() == Line::Tcp) {
            auto* t = new simecr::SimTcpTransport();
            transport.reset(t);
            // The ECR is attached before the transport starts, and the port or slave path is read
            // only after Start. The TCP branch passes a port and an empty path, the serial branch
            // port 0 and a path.
            ecr->Attach(*t);
            ASSERT_TRUE(t->Start());
            xml = InterfaceXml(true, true, t->Port(), "");
        } else {
            auto* t = new simecr::SimSerialTransport();
            transport.reset(t);
            ecr->Attach(*t);
            ASSERT_TRUE(t->Start());
            xml = InterfaceXml(true, false, 0, t->SlavePath());
        }
        // The file has to exist before SetIniFilePath points the library at its directory. Pairing
        // follows, since it needs the interface that this configuration defines.
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true, xml));
        ASSERT_EQ(SetIniFilePath(dir.path().c_str()), 0u);
        ST_PAIRING_REQUEST request = simecr::SimEcrLink::DefaultRequest();
        ST_PAIRING_RESPONSE response;
        memset(&response, 0, sizeof response);
        ASSERT_EQ(VOD_StartPairingInit(&request, &response), 0u);
        // The mask drops the top bit of the old-style handle before the lookup: a handle
        // 0xA0000001, for example, becomes 0x20000001.
        itf = GetInterfaceByHandle(GetOldStyleDefaultHandle() & 0x7FFFFFFFu);
        ASSERT_NE(itf, nullptr);
    }
    // This also runs when an ASSERT in SetUp has failed, so both pointers may still be null. The
    // transport is stopped before the violations are collected.
    void TearDown() override {
        if (transport) transport->Stop();
        if (ecr) {
            std::vector<std::string> v = ecr->Violations();
            // The streamed part is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(v.empty()) << v.front();
        }
    }
    // The length 8 counts the characters of the UID and leaves out the zero bytes that fill the
    // rest of the array. The two other pointer and length pairs are passed as null and 0.
    uint32_t Start() {
        uint8_t uid[24] = "UID-0001";
        return FiscalPrinter_Start(uid, 8, nullptr, 0, nullptr, 0, kTimeout);
    }

    zeptest::TempDir dir;
    std::unique_ptr<SimReceiptEcr> ecr;
    // Declared after ecr, so it is destroyed first and the transport does not outlive the ECR
    // attached to it.
    std::unique_ptr<simecr::SimTransport> transport;
    // Borrowed from the library; the fixture does not delete it.
    CVovInterface* itf = nullptr;
};

TEST_P(Wire, StartStoresTheHandleTheNextCommandsSendIt) {
    ASSERT_EQ(Start(), 0u);
    uint64_t h = ecr->Current().handle;
    ASSERT_GT(h, 0xFFFFFFFFull);   // the simulated ECR's handles need all 64 bits
    EXPECT_EQ(FiscalPrinter_GetHandle(), h);
    char exitLine[96];
    // The log shows only the low 32 bits of the handle, first as a signed decimal and then as hex.
    // A low half of 0x80000001 would appear as -2147483647-0x80000001, hence the cast through
    // int32_t.
    snprintf(exitLine, sizeof exitLine, "<<<<< FiscalPrinter_GetHandle (return:%ld-0x%08X)",
             static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(h))), static_cast<unsigned>(h & 0xFFFFFFFFu));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), exitLine)) << exitLine;

    ST_ITEM it = Item(4200);
    auto t = Ticket();
    EXPECT_EQ(FiscalPrinter_ItemSale(&it, t.get(), kTimeout), 0u);
    EXPECT_TRUE(ecr->LastFiscalRequest().hasHandle);
    EXPECT_EQ(ecr->LastFiscalRequest().handle, h);
    // The twin's entry line carries the old-style handle (first digit A).
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "FP3_ItemSale(TO : 5000) (hInt:A"));

    // Plus without a text sends none; its _Ex form sends the caller's.
    // The simulated ECR's answer does not matter here: what was sent does.
    FiscalPrinter_Plus(100, t.get(), 1, kTimeout);
    EXPECT_EQ(ecr->LastFiscalRequest().handle, h);
    EXPECT_FALSE(Contains(ecr->LastFiscalRequest().groups.at(0), "ARTIRIM"));
    FiscalPrinter_Plus_Ex(100, "ARTIRIM", t.get(), 1, kTimeout);
    EXPECT_TRUE(Contains(ecr->LastFiscalRequest().groups.at(0), "ARTIRIM"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> FiscalPrinter_Plus(TO : 5000)"));

    FiscalPrinter_Close(kTimeout);   // refused: the receipt is not paid
    EXPECT_EQ(ecr->LastFiscalRequest().handle, h);
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0u);
    // A transaction command after the close sends handle 0.
    FiscalPrinter_Pretotal(t.get(), kTimeout);
    EXPECT_EQ(ecr->LastFiscalRequest().handle, 0u);
}

TEST_P(Wire, CloseAndResetStoreZeroWhateverTheResult) {
    ASSERT_EQ(Start(), 0u);
    // The injected code 2101 must come back from the close unchanged, while the slot is cleared
    // all the same.
    ecr->SetFault(ReceiptFault::EcrError, 2101, 1);
    EXPECT_EQ(FiscalPrinter_Close(kTimeout), 2101u);
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0u);
    // The close has already left 0 in the slot, so a non-zero value is planted to give the reset
    // something to clear.
    SetInterfaceTrxHandle(itf, 77);
    FiscalPrinter_ResetHandle();
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< FiscalPrinter_ResetHandle (return:0-0x00000000:"));
}

TEST_P(Wire, StartRefusedBeforeSendingStoresZero) {
    // The interface's first command makes its work buffers: fail one.
    SetInterfaceTrxHandle(itf, 77);
    // Without this check the final comparison with 0 could pass simply because nothing had been
    // stored.
    ASSERT_NE(FiscalPrinter_GetHandle(), 0u);
    size_t sent = ecr->FiscalRequestCount();
    // Armed just around the one start and set back to 0 straight after it, so that later
    // allocations are not affected.
    g_failSize = 0x6000;
    EXPECT_EQ(Start(), 0xF022u);
    g_failSize = 0;
    // An unchanged count shows that the start failed before any fiscal request reached the ECR.
    EXPECT_EQ(ecr->FiscalRequestCount(), sent);
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0u);
}

TEST_P(Wire, PrintTMFIsPrintMFUnderItsOwnName) {
    ASSERT_EQ(Start(), 0u);
    uint32_t a = FiscalPrinter_PrintMF(kTimeout);
    // Copied, because the next print replaces the ECR's last request.
    std::vector<uint16_t> subA = ecr->LastFiscalRequest().subCommands;
    EXPECT_EQ(FiscalPrinter_PrintTMF(kTimeout), a);
    EXPECT_EQ(ecr->LastFiscalRequest().subCommands, subA);
    std::vector<std::string> lines = zeptest::LogLines(dir.path());
    long e = Find(lines, ">>>>> FiscalPrinter_PrintTMF(TO : 5000)");
    // Find gives a negative result for a missing line. Cast to size_t that would become a huge
    // start index, so the test stops here first.
    ASSERT_GE(e, 0);
    long twin = Find(lines, ">>>>> FP3_PrintMF(TO : 5000)", static_cast<size_t>(e));
    long x = Find(lines, "<<<<< FiscalPrinter_PrintTMF (return:", static_cast<size_t>(e));
    // The twin's entry line must lie between the entry and exit lines of the outer function, which
    // shows that the one call runs inside the other.
    EXPECT_GT(twin, e);
    EXPECT_GT(x, twin);
}

TEST_P(Wire, BatchStoresTheHandleItLeaves) {
    uint8_t batch[512];
    const uint8_t uid[] = "UID-0002";
    int32_t n = prepare_Start(batch, sizeof batch, uid, 8, nullptr, 0, nullptr, 0);
    ASSERT_GT(n, 0);
    // The call takes no capacity for the records, so the array is made with 1024 of them, zeroed
    // by the trailing parentheses.
    std::unique_ptr<ST_MULTIPLE_RETURN_CODE[]> results(new ST_MULTIPLE_RETURN_CODE[1024]());
    uint16_t count = 0;
    auto t = Ticket();
    EXPECT_EQ(FiscalPrinter_MultipleCommand(results.get(), &count, batch, static_cast<uint16_t>(n), t.get(), kTimeout),
              0u);
    EXPECT_FALSE(ecr->LastFiscalRequest().hasHandle);   // 0 stored: no handle TLV
    EXPECT_NE(ecr->Current().handle, 0u);
    // The handle was created inside the batch, so the library has to pick it up from the answer;
    // the sale below then sends it without any start call.
    EXPECT_EQ(FiscalPrinter_GetHandle(), ecr->Current().handle);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "DefaultInterfaceHandle : -"));
    ST_ITEM it = Item(100);
    EXPECT_EQ(FiscalPrinter_ItemSale(&it, nullptr, kTimeout), 0u);
    EXPECT_EQ(ecr->LastFiscalRequest().handle, ecr->Current().handle);
}

TEST_P(Wire, ValuesWiderThanTheTwinTakesAreRefusedUnsent) {
    ASSERT_EQ(Start(), 0u);
    size_t sent = ecr->RequestCount();
    auto t = Ticket();
    // 256 is one more than 8 bits hold and would be cut to 0. The 70000 below exceeds 16 bits and
    // would be cut to 4464. Both must give 0xF002 instead of a shortened value on the line.
    EXPECT_EQ(FiscalPrinter_Matrahsiz("12345678901", 256, 100, t.get(), kTimeout), 0xF002u);
    // Static, so the 70000 bytes do not sit on the stack.
    static uint8_t value[70000];
    EXPECT_EQ(FiscalPrinter_SetuApplicationFunction("A", 1, "B", 2, 1, 0, value, 70000, "0000"), 0xF002u);
    EXPECT_EQ(ecr->RequestCount(), sent);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< FiscalPrinter_Matrahsiz (return:61442-0x0000F002:"));
}

TEST_P(Wire, JsonPlusSendsNoTextAndItsExFormTheCallers) {
    ASSERT_EQ(Start(), 0u);
    uint64_t h = FiscalPrinter_GetHandle();
    ST_ITEM it = Item(4200);
    ASSERT_EQ(FiscalPrinter_ItemSale(&it, nullptr, kTimeout), 0u);
    std::vector<char> ticket(1 << 20);
    Json_FiscalPrinter_Plus(100, ticket.data(), static_cast<int32_t>(ticket.size()), 1, kTimeout);
    EXPECT_EQ(ecr->LastFiscalRequest().handle, h);
    EXPECT_FALSE(Contains(ecr->LastFiscalRequest().groups.at(0), "ARTIRIM"));
    Json_FiscalPrinter_Plus_Ex(100, "ARTIRIM", ticket.data(), static_cast<int32_t>(ticket.size()), 1, kTimeout);
    EXPECT_TRUE(Contains(ecr->LastFiscalRequest().groups.at(0), "ARTIRIM"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> Json_FiscalPrinter_Plus_Ex(TO : 5000)"));
}

TEST_P(Wire, BothJsonUserMessageWrappersSendTheSameRequest) {
    ASSERT_EQ(Start(), 0u);
    ST_USER_MESSAGE lines[2];
    memset(lines, 0, sizeof lines);
    for (int i = 0; i < 2; ++i)
        lines[i].len = static_cast<uint8_t>(snprintf(lines[i].message, sizeof lines[i].message, "SATIR %d", i));
    std::vector<char> json(4096);
    ASSERT_TRUE(UserMessagesToJson(nullptr, json.data(), static_cast<int32_t>(json.size()), lines, 2));
    std::vector<char> out(1 << 16), ticket(1 << 20);
    uint32_t a = Json_FiscalPrinter_PrintUserMessage(json.data(), out.data(), static_cast<int32_t>(out.size()), 2,
                                                     ticket.data(), static_cast<int32_t>(ticket.size()), kTimeout);
    // Taken by value, since the second wrapper's request replaces the ECR's last one before the
    // two are compared.
    simecr::SimFiscalRequest first = ecr->LastFiscalRequest();
    uint32_t b = Json_FiscalPrinter_PrintUserMessage_Ex(json.data(), out.data(), static_cast<int32_t>(out.size()), 2,
                                                        ticket.data(), static_cast<int32_t>(ticket.size()), kTimeout);
    simecr::SimFiscalRequest second = ecr->LastFiscalRequest();
    EXPECT_EQ(a, b);
    EXPECT_EQ(ecr->FiscalRequestCount(), 3u);   // the start and the two prints
    EXPECT_EQ(first.subCommands, second.subCommands);
    EXPECT_EQ(first.groups, second.groups);
    EXPECT_EQ(first.handle, second.handle);
}

TEST_P(Wire, JsonBatchStoresTheHandleItLeftAlsoWhenItsRecordsDoNotFit) {
    uint8_t batch[512];
    const uint8_t uid[] = "UID-0003";
    int32_t n = prepare_Start(batch, sizeof batch, uid, 8, nullptr, 0, nullptr, 0);
    ASSERT_GT(n, 0);
    char results[2];   // no room for the records: 0xF025 after the ECR acted
    std::vector<char> ticket(1 << 20);
    uint16_t count = 0;
    EXPECT_EQ(Json_FiscalPrinter_MultipleCommand(results, sizeof results, &count, batch, static_cast<uint16_t>(n),
                                                 ticket.data(), static_cast<int32_t>(ticket.size()), kTimeout),
              0xF025u);
    EXPECT_FALSE(ecr->LastFiscalRequest().hasHandle);
    // Current() is compared only once an open transaction is known to exist. The error result
    // above does not mean that the start was undone, so the caller still needs the stored handle.
    ASSERT_TRUE(ecr->HasOpenTransaction());
    EXPECT_EQ(FiscalPrinter_GetHandle(), ecr->Current().handle);
    // The JSON kin of the batch writes no default-handle line.
    EXPECT_FALSE(zeptest::LogContains(dir.path(), "DefaultInterfaceHandle"));
}

// The dialog batch takes no maximum: the twin gets 1024 and fills as many
// records as the ECR answered.
TEST_P(Wire, DialogBatchFillsItsRecordsWithTheFixedMaximum) {
    simecr::SimDialogs dialogs;
    dialogs.Attach(*ecr);
    uint8_t buf[1024];
    // Each prepare call returns the bytes it wrote. The next one starts at that offset and is
    // given only the space that remains.
    int32_t n = prepare_Text(buf, sizeof buf, 0xDFEE01, "T", "AD", "", "", 100);
    n += prepare_Amount(buf + n, sizeof buf - n, 0xDFEE02, "T", "TUTAR", "", "", 8, "TL", 0, 100);
    // The menu list has no count and ends at the null pointer.
    const char* items[] = {"A", "B", "C", nullptr};
    const uint32_t sel = 0;
    n += prepare_Menu(buf + n, sizeof buf - n, 0xDFEE03, 0, "T", items, &sel, 0, 100);
    dialogs.Script(0x200, {simecr::Bytes{'A'}, 1});
    dialogs.Script(0x202, {simecr::Bytes{'1', '2'}, 2});
    dialogs.Script(0x204, {simecr::Bytes{3, 0, 0, 0}, 3});
    // All 1024 records are needed even for three answers, because a conversion walks the full
    // fixed maximum; a shorter array would be overrun.
    std::unique_ptr<ST_MULTIPLE_RETURN_CODE[]> records(new ST_MULTIPLE_RETURN_CODE[1024]());
    uint16_t count = 0;
    EXPECT_EQ(GetDialogInput_MultipleCommand(records.get(), &count, buf, static_cast<uint16_t>(n), 60000), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(records[2].retcode, 3u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> GetDialogInput_MultipleCommand(TO : 60000)"));
    // An older stamp on the first record: the twin converts all 1024, and
    // this record type has no older layout.
    records[0].size = 12;
    EXPECT_EQ(GetDialogInput_MultipleCommand(records.get(), &count, buf, static_cast<uint16_t>(n), 60000), 0xF02Au);
}

// The lambda replaces the numeric suffix of the test names with Tcp or Pty.
INSTANTIATE_TEST_SUITE_P(Lines, Wire, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const ::testing::TestParamInfo<Line>& i) { return i.param == Line::Tcp ? "Tcp" : "Pty"; });

// Two threads driving transactions on the default interface: their results
// may interleave (the library does not serialise them), but the stored
// handle is one whole value at every access.
class HandleLessConcurrency : public Wire {};

TEST_P(HandleLessConcurrency, StartGetHandleCloseFromTwoThreads) {
    std::atomic<int> torn{0};
    auto run = [&] {
        for (int i = 0; i < 10; ++i) {
            Start();
            uint64_t h = FiscalPrinter_GetHandle();
            // Handles of the simulated ECR carry 0x5A4C0000 in the upper half. A new lower half
            // read with an old zero upper half, such as 0x0000000000000001, is non-zero and
            // counted here.
            if (h != 0 && (h >> 32) != 0x5A4C0000u) ++torn;
            FiscalPrinter_Close(kTimeout);
        }
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    EXPECT_EQ(torn.load(), 0);
}

// The slot alone, hammered: one thread resets and reads it while another
// starts and closes transactions.
TEST_P(HandleLessConcurrency, ResetAndGetHandleBesideTransactions) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 5; ++i) {
            Start();
            FiscalPrinter_Close(kTimeout);
        }
        done = true;
    });
    // A plain int is enough: only this thread touches it, while done is shared and therefore
    // atomic.
    int torn = 0;
    while (!done) {
        // This may clear the slot between the writer's start and close, so the writer's results
        // are not checked.
        FiscalPrinter_ResetHandle();
        uint64_t h = FiscalPrinter_GetHandle();
        if (h != 0 && (h >> 32) != 0x5A4C0000u) ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

// A suite of its own lets the threaded tests run over TCP only, apart from the two lines of Wire.
INSTANTIATE_TEST_SUITE_P(Lines, HandleLessConcurrency, ::testing::Values(Line::Tcp),
                         [](const ::testing::TestParamInfo<Line>&) { return std::string("Tcp"); });

}  // namespace
}  // namespace hltest
