// Answers the library must survive: an ECR error code, a refused command, a
// reply group without a required tag, a foreign handle, an answer of another
// message family, no reply group, BUSY, read-back pages that never end, and
// requests that do not fit. Each runs with a time bound: a loop without end
// fails instead of hanging.
#include "FiscalFrame.h"
#include "VovInterface.h"
#include "receipt_support.h"

namespace receipttest {
namespace {

class Faults : public ReceiptLink {
protected:
    uint64_t OpenWithItem() {
        uint64_t h = Open();
        ST_ITEM it = Item("PEYNIR", 4200);
        EXPECT_EQ(FP3_ItemSale(hInt, h, &it, nullptr, kTimeout), 0u);
        return h;
    }
};

TEST_P(Faults, AnswerFaultsGiveTheirCodes) {
    uint64_t h = OpenWithItem();
    struct Case {
        ReceiptFault fault;
        uint32_t code;
        uint32_t expect;
    } cases[] = {
        {ReceiptFault::EcrError, 2101, 2101},             // DFEF06 = 2101: the four digits
        {ReceiptFault::ReturnCode, 0x0817, 0x0817},       // the ECR refused the command
        {ReceiptFault::MissingReplyTag, 0xDFEDE0, 0x823},
        {ReceiptFault::MissingReplyTag, 0xDFEDE8, 0x823},
        {ReceiptFault::MissingReplyTag, 0xDFEDD0, 0x823},
        {ReceiptFault::ForeignHandle, 0, 0x90D},
        {ReceiptFault::WrongFamily, 0, 0x92B},
        {ReceiptFault::NoReplyGroup, 0, 0},               // nothing refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault) * 1000000 + static_cast<int>(c.code));
        ecr->SetFault(c.fault, c.code, 1);
        auto t = Ticket();
        EXPECT_EQ(WithinSeconds(30, [&] { return FP3_Pretotal(hInt, h, t.get(), kTimeout); }), c.expect);
        // The next command is answered normally again.
        EXPECT_EQ(FP3_Pretotal(hInt, h, nullptr, kTimeout), 0u);
    }
}

TEST_P(Faults, StartWithoutReplyGroupOrFieldsIsMissingParameter) {
    uint64_t h = 0;
    uint8_t uid[24] = "U";
    ecr->SetFault(ReceiptFault::NoReplyGroup, 0, 1);
    EXPECT_EQ(FP3_Start(hInt, &h, 0, uid, 1, nullptr, 0, nullptr, 0, kTimeout), 0x823u);
    // The transaction did open on the ECR: a second start is told so, and
    // without its reply group that is still 0x823.
    ecr->SetFault(ReceiptFault::NoReplyGroup, 0, 1);
    EXPECT_EQ(FP3_Start(hInt, &h, 0, uid, 1, nullptr, 0, nullptr, 0, kTimeout), 0x823u);
    EXPECT_EQ(FP3_Start(hInt, &h, 0, uid, 1, nullptr, 0, nullptr, 0, kTimeout), 0x820u);
    EXPECT_EQ(h, ecr->Current().handle);
    uint64_t cur = 0;
    uint8_t id[24];
    ecr->SetFault(ReceiptFault::NoReplyGroup, 0, 1);
    EXPECT_EQ(FP3_GetCurrentHandle(hInt, &cur, id, sizeof id, kTimeout), 0x823u);
    ecr->SetFault(ReceiptFault::ForeignHandle, 0, 1);
    EXPECT_EQ(FP3_GetCurrentHandle(hInt, &cur, id, sizeof id, kTimeout), 0x90Du);
}

TEST_P(Faults, CloseCountersArriveWhateverTheReturnCode) {
    uint64_t h = OpenWithItem();
    ST_PAYMENT_REQUEST cash = Payment(4200);
    ASSERT_EQ(FP3_Payment(hInt, h, &cash, nullptr, kTimeout), 0u);
    ST_CLOSE close;
    memset(&close, 0, sizeof close);
    close.size = sizeof close;
    ecr->SetFault(ReceiptFault::ReturnCode, 0x0817, 1);
    EXPECT_EQ(FP3_CloseEx(hInt, h, &close, kTimeout), 0x817u);
    EXPECT_EQ(close.FisNo, 1);
    EXPECT_EQ(close.ZNo, 1);
    EXPECT_EQ(close.EkuNo, 1);
}

TEST_P(Faults, BusyIsRepeatedAndThenGivenUp) {
    uint64_t h = OpenWithItem();
    SimReceiptEcr::BusyAnswers(link->Transport(), 2);
    EXPECT_EQ(WithinSeconds(30, [&] { return FP3_Pretotal(hInt, h, nullptr, kTimeout); }), 0u);
    SimReceiptEcr::BusyAnswers(link->Transport(), -1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WithinSeconds(30, [&] { return FP3_Pretotal(hInt, h, nullptr, kTimeout); }), 0xF01Cu);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    SimReceiptEcr::BusyAnswers(link->Transport(), 0);
    EXPECT_EQ(FP3_Pretotal(hInt, h, nullptr, kTimeout), 0u);
}

// An ECR that keeps saying "more items" must not keep the read-back going.
TEST_P(Faults, ReadBackEndsWhenPagesBringNothing) {
    uint64_t h = OpenWithItem();
    ecr->SetFault(ReceiptFault::MoreNeverClears);
    auto t = Ticket();
    size_t before = ecr->FiscalRequestCount();
    EXPECT_EQ(WithinSeconds(30, [&] { return FP3_GetTicket(hInt, h, t.get(), kTimeout); }), 0xF023u);
    EXPECT_EQ(ecr->FiscalRequestCount(), before + 1);
    ecr->SetFault(ReceiptFault::None);
    EXPECT_EQ(FP3_GetTicket(hInt, h, t.get(), kTimeout), 0u);
}

TEST_P(Faults, ReadBackEndsAtTheTicketsCapacity) {
    uint64_t h = OpenWithItem();
    ecr->SetFault(ReceiptFault::MoreWithRepeats);
    auto t = Ticket();
    EXPECT_EQ(WithinSeconds(60, [&] { return FP3_GetTicket(hInt, h, t.get(), kTimeout); }), 0xF023u);
    // Every page brought 32 copies of one item until the total passed 512.
    EXPECT_LE(t->numberOfItemsInThis, ZEPLINK_TICKET_MAX_ITEMS);
    EXPECT_GT(t->totalNumberOfItems, ZEPLINK_TICKET_MAX_ITEMS);
    EXPECT_EQ(ecr->StatusCount(), 16);
}

TEST_P(Faults, ReadBackKeepsEarlierPagesWhenOneFails) {
    uint64_t h = Open();
    for (int i = 0; i < 3; ++i) {
        ST_ITEM it = Item("X", 100);
        ASSERT_EQ(FP3_ItemSale(hInt, h, &it, nullptr, kTimeout), 0u);
    }
    ecr->SetPageSize(1, 1, 100);
    // The first page is answered, the second carries an error code.
    ecr->SetFault(ReceiptFault::EcrError, 2101, 1, 1);
    auto t = Ticket();
    EXPECT_EQ(FP3_GetTicket(hInt, h, t.get(), kTimeout), 2101u);
    EXPECT_EQ(t->numberOfItemsInThis, 1);
    // A caller that goes on from there asks only for the rest.
    EXPECT_EQ(FP3_GetTicket(hInt, h, t.get(), kTimeout), 0u);
    EXPECT_EQ(t->numberOfItemsInThis, 3);
}

TEST_P(Faults, BatchThatDoesNotFitIsRefusedUnsent) {
    uint64_t h = Open();
    std::vector<uint8_t> big(24576 - 12, 0);
    std::vector<ST_MULTIPLE_RETURN_CODE> results(1024);
    uint16_t count = 7;
    size_t before = ecr->FiscalRequestCount();
    EXPECT_EQ(FP3_MultipleCommand(hInt, &h, results.data(), &count, big.data(), static_cast<uint16_t>(big.size()),
                                  nullptr, kTimeout),
              0xF03Eu);
    EXPECT_EQ(ecr->FiscalRequestCount(), before);
    EXPECT_EQ(count, 7);
}

// A request whose builder output reaches the end of the work buffer goes
// nowhere: the frame refuses it before the exchange.
TEST_P(Faults, RequestReachingTheBufferEndIsNotSent) {
    uint64_t h = Open();
    CVovInterface* itf = link->Interface();
    static const fiscal::RequestDef def = {"FP3_PrintMF_Sub", "FP3_PrintMF_Sub", 0, 0};
    fiscal::Request r;
    r.def = &def;
    r.build = [](uint8_t* out, int32_t max, const void*) { return prepare_PrintMF(out, max); };
    std::vector<uint8_t> buf(24576);
    size_t before = ecr->FiscalRequestCount();
    uint64_t hh = h;
    // Handle TLV 12 bytes and the 9-byte group: a buffer of 21 is one short.
    EXPECT_EQ(fiscal::RunRequest(itf, &hh, buf.data(), 21, r, kTimeout), 0xF03Eu);
    EXPECT_EQ(ecr->FiscalRequestCount(), before);
    // 22 holds the request, but then also the answer: the full buffer is given.
    EXPECT_EQ(fiscal::RunRequest(itf, &hh, buf.data(), 24576, r, kTimeout), 0u);
    EXPECT_EQ(ecr->FiscalRequestCount(), before + 1);
}

TEST_P(Faults, NullRequiredArgumentsAreRefused) {
    uint64_t h = Open();
    uint8_t uid[24] = {};
    size_t before = ecr->FiscalRequestCount();
    EXPECT_EQ(FP3_Start(hInt, nullptr, 0, uid, 0, nullptr, 0, nullptr, 0, kTimeout), 0xF002u);
    EXPECT_EQ(FP3_Start(hInt, &h, 0, nullptr, 0, nullptr, 0, nullptr, 0, kTimeout), 0xF002u);
    EXPECT_EQ(FP3_ItemSale(hInt, h, nullptr, nullptr, kTimeout), 0xF002u);
    EXPECT_EQ(FP3_Payment(hInt, h, nullptr, nullptr, kTimeout), 0xF002u);
    EXPECT_EQ(FP3_GetTicket(hInt, h, nullptr, kTimeout), 0xF002u);
    EXPECT_EQ(FP3_Echo(hInt, nullptr, kTimeout), 0xF002u);
    EXPECT_EQ(FP3_Matrahsiz(hInt, h, nullptr, 0, 1, nullptr, kTimeout), 0xF002u);
    uint16_t count = 0;
    EXPECT_EQ(FP3_MultipleCommand(hInt, &h, nullptr, &count, uid, 1, nullptr, kTimeout), 0xF002u);
    EXPECT_EQ(ecr->FiscalRequestCount(), before);
    // A bad interface handle is the prologue's.
    EXPECT_EQ(FP3_ItemSale(0x26DF0000u, h, nullptr, nullptr, kTimeout), 0xF034u);
}

TEST_P(Faults, RecordsWithUnknownStampsSendNothing) {
    uint64_t h = OpenWithItem();
    size_t before = ecr->FiscalRequestCount();
    ST_ITEM it = Item("A", 1);
    it.size = 100;
    EXPECT_EQ(FP3_ItemSale(hInt, h, &it, nullptr, kTimeout), 0xF02Au);
    auto t = Ticket();
    t->size = 5;
    EXPECT_EQ(FP3_Pretotal(hInt, h, t.get(), kTimeout), 0xF02Au);
    ST_PAYMENT_REQUEST p = Payment(1);
    p.size = 44;
    EXPECT_EQ(FP3_Payment(hInt, h, &p, nullptr, kTimeout), 0xF02Au);
    EXPECT_EQ(ecr->FiscalRequestCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Lines, Faults, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace receipttest

namespace receipttest {
namespace {

class Lines : public ReceiptLink {
protected:
    bool Logs() const override { return true; }

    bool Logged(const std::string& text) const {
        return zeptest::LogContains(dir.path(), text);
    }
};

TEST_P(Lines, EntryAndExitLinesNameTheirFunctions) {
    char handle[16];
    snprintf(handle, sizeof handle, "%08X", hInt);
    uint64_t h = 0;
    uint8_t uid[24] = {};
    char date[33];
    ASSERT_EQ(FP3_StartEx(hInt, &h, 0, uid, 0, nullptr, 0, nullptr, 0, date, kTimeout), 0u);
    char hx[32];
    snprintf(hx, sizeof hx, "%08lX", static_cast<unsigned long>(h));
    EXPECT_TRUE(Logged(std::string(">>>>> FP3_StartEx(TO : 3000) (hInt:") + handle + ")"));
    EXPECT_TRUE(Logged(std::string("<<<<< FP3_StartEx (return:0-0x00000000:")));
    EXPECT_TRUE(Logged(std::string(") (hTrx:") + hx + ")"));
    EXPECT_TRUE(Logged(">>>>> prepare_Start(MaxSize: 24576, TO: 0)"));

    ST_ITEM it = Item("A", 100);
    ASSERT_EQ(FP3_ItemSale(hInt, h, &it, nullptr, kTimeout), 0u);
    char full[24];
    snprintf(full, sizeof full, "%016llX", static_cast<unsigned long long>(h));
    EXPECT_TRUE(Logged(std::string(">>>>> FP3_ItemSale(TO : 3000) (hInt:") + handle + ") (hTrx:" + full + ")"));
    EXPECT_TRUE(Logged(">>>>> prepare_ItemSale(MaxSize: 24564, TO: 0)"));
    EXPECT_TRUE(Logged(">>> ItemCount:1"));
    EXPECT_TRUE(Logged("<<<<< FP3_ItemSale (return:0-0x00000000:"));

    // The extended close names itself as the plain one.
    ST_CLOSE close = {};
    EXPECT_NE(FP3_CloseEx(hInt, h, &close, kTimeout), 0u);   // nothing paid yet
    EXPECT_TRUE(Logged(std::string(">>>>> FP3_Close(TO : 3000) (hInt:") + handle + ")"));
    EXPECT_FALSE(Logged("FP3_CloseEx"));

    // A batch writes the handle it leaves behind.
    uint8_t cmds[16];
    int32_t n = prepare_Pretotal(cmds, sizeof cmds);
    std::vector<ST_MULTIPLE_RETURN_CODE> results(1024);
    uint16_t count = 0;
    ASSERT_EQ(FP3_MultipleCommand(hInt, &h, results.data(), &count, cmds, static_cast<uint16_t>(n), nullptr,
                                  kTimeout),
              0u);
    EXPECT_TRUE(Logged(std::string("hTrx:") + hx));

    // A request that does not fit names its request function.
    static const fiscal::RequestDef def = {"FP3_PrintMF_Sub", "FP3_PrintMF_Sub", 0, 0};
    fiscal::Request r;
    r.def = &def;
    r.build = [](uint8_t* out, int32_t max, const void*) { return prepare_PrintMF(out, max); };
    std::vector<uint8_t> buf(64);
    EXPECT_EQ(fiscal::RunRequest(link->Interface(), &h, buf.data(), 21, r, kTimeout), 0xF03Eu);
    EXPECT_TRUE(Logged("FP3_PrintMF_Sub: Memory Overflow: BufLen:22, BufMaxSize:21"));
    EXPECT_TRUE(Logged("<<<<< prepare_PrintMF (return:10) BUFFER OWERFLOW ERROR! (Max:9 Line:"));

    // The payment amount rule still writes the exit line.
    ST_PAYMENT_REQUEST p = Payment(100, 0, 3);
    EXPECT_EQ(FP3_Payment(hInt, h, &p, nullptr, kTimeout), 0xF031u);
    EXPECT_TRUE(Logged("<<<<< FP3_Payment (return:61489-0x0000F031:"));
}

INSTANTIATE_TEST_SUITE_P(Log, Lines, ::testing::Values(Line::Tcp), Name);

}  // namespace
}  // namespace receipttest

namespace receipttest {
namespace {

class LongReceipt : public ReceiptLink {
protected:
    bool Logs() const override { return true; }
};

// More printed lines than the ticket holds: every item and payment still
// arrives, the lines fill the ticket, and the call says the receipt was cut.
TEST_P(LongReceipt, ReadBackHoldsWhatFitsAndSaysWhatWasCut) {
    uint64_t h = Open();
    for (int i = 0; i < 30; ++i) {
        ST_ITEM it = Item(("URUN " + std::to_string(i)).c_str(), 100 + i);
        ASSERT_EQ(FP3_ItemSale(hInt, h, &it, nullptr, kTimeout), 0u);
    }
    for (int i = 0; i < 5; ++i) {
        ST_PAYMENT_REQUEST cash = Payment(10 + i);
        ASSERT_EQ(FP3_Payment(hInt, h, &cash, nullptr, kTimeout), 0u);
    }
    ecr->PrintFiller(1100 - ecr->Current().lines.size());
    ASSERT_EQ(ecr->Current().lines.size(), 1100u);
    // Small pages, so that items and payments also take several rounds.
    ecr->SetPageSize(8, 2, 64);
    auto t = Ticket();
    EXPECT_EQ(WithinSeconds(60, [&] { return FP3_GetTicket(hInt, h, t.get(), kTimeout); }), 0xF023u);
    EXPECT_EQ(t->numberOfItemsInThis, 30);
    EXPECT_EQ(t->numberOfPaymentsInThis, 5);
    EXPECT_EQ(t->numberOfPrinterLinesInThis, 1024);
    EXPECT_EQ(t->totalNumberOfPrinterLines, 1100);
    EXPECT_EQ(std::string(t->SaleInfo[29].Name), "URUN 29");
    EXPECT_EQ(t->stPayment[4].payAmount, 14u);
    EXPECT_EQ(std::string(t->stPrinterCopy[1023].line, 11), "SATIR 01023");
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "FP3_GetTicket_Sub: the ticket holds printed lines 1024 of 1100"));
    // Sixteen pages of 64 lines fill the ticket; no round is spent beyond.
    EXPECT_EQ(ecr->StatusCount(), 16);
}

INSTANTIATE_TEST_SUITE_P(Lines, LongReceipt, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace receipttest
