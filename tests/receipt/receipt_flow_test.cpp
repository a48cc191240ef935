// A receipt against the simulated ECR, command by command and as one batch,
// over loopback TCP and a pseudo-terminal: start (also while one is open),
// items, a void, the subtotal, payments with the amount rule, the close with
// its counters, the paged read-back and the echo.
#include "receipt_support.h"

namespace receipttest {
namespace {

class Flow : public ReceiptLink {};

// One receipt from start to read-back. Each step builds on the amounts before it: 2500 + 3475
// sold, 1250 voided, 4725 left to pay, of which 2000 in cash and 2725 by card. Changing a price
// means following it through to the payments, or the close is refused.
TEST_P(Flow, ReceiptCommandByCommand) {
    uint64_t h = 0;
    uint8_t uid[24] = "UID-0001";
    ASSERT_EQ(FP3_Start(hInt, &h, 0, uid, 8, nullptr, 0, nullptr, 0, kTimeout), 0u);
    EXPECT_EQ(h, ecr->Current().handle);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(uid)), "UID-0001");
    simecr::SimFiscalRequest start = ecr->LastFiscalRequest();
    EXPECT_FALSE(start.hasHandle);   // the start group alone
    // Sub-command 1 is the start; nothing else may travel with it.
    ASSERT_EQ(start.subCommands, std::vector<uint16_t>{1});

    auto t = Ticket();
    // Counts are in thousandths: 2000 is two pieces, so this line is worth 2 x 1250 = 2500.
    ST_ITEM bread = Item("EKMEK", 1250, 2000);   // 2 x 12,50
    ST_ITEM milk = Item("SUT", 3475, 1000, 3, 2);
    ASSERT_EQ(FP3_ItemSale(hInt, h, &bread, t.get(), kTimeout), 0u);
    ASSERT_EQ(FP3_ItemSale(hInt, h, &milk, t.get(), kTimeout), 0u);
    EXPECT_EQ(t->numberOfItemsInThis, 2);
    EXPECT_EQ(std::string(t->SaleInfo[1].Name), "SUT");
    EXPECT_EQ(t->SaleInfo[0].ItemPrice, 1250u);
    EXPECT_EQ(t->TotalReceiptAmount, 2500u + 3475u);
    // From the start on, the handle goes ahead of the command, unlike in the start request above.
    simecr::SimFiscalRequest sale = ecr->LastFiscalRequest();
    EXPECT_TRUE(sale.hasHandle);
    EXPECT_EQ(sale.handle, h);

    // Void one of the two loaves.
    ASSERT_EQ(FP3_VoidItem(hInt, h, 0, 1, 0, t.get(), kTimeout), 0u);
    // The void was asked for as 1 piece and is booked as 1000 thousandths, the same unit as the
    // item's count.
    EXPECT_EQ(ecr->Current().items[0].voidedCount, 1000u);
    ASSERT_EQ(FP3_Pretotal(hInt, h, t.get(), kTimeout), 0u);
    // 2500 - 1250 + 3475 = 4725. The voided loaf leaves the total and is reported separately as
    // cancelled.
    EXPECT_EQ(t->TotalReceiptAmount, 1250u + 3475u);
    EXPECT_EQ(t->TotalReceiptItemCancel, 1250u);

    // Part in cash, the rest by card.
    ST_PAYMENT_REQUEST cash = Payment(2000);
    cash.transactionFlag = 0x00000102;
    ASSERT_EQ(FP3_Payment(hInt, h, &cash, t.get(), kTimeout), 0u);
    // The caller's flag has to reach the ECR unchanged.
    EXPECT_EQ(ecr->Current().payments[0].transactionFlag, 0x00000102u);
    EXPECT_EQ(ecr->Current().payments[0].name, "NAKIT");
    // Exactly the remainder, 4725 - 2000 = 2725, through bank 62; the receipt is then fully paid
    // and may be closed.
    ST_PAYMENT_REQUEST card = Payment(1250 + 3475 - 2000, 62);
    ASSERT_EQ(FP3_Payment(hInt, h, &card, t.get(), kTimeout), 0u);
    EXPECT_EQ(t->numberOfPaymentsInThis, 2);
    EXPECT_EQ(t->stPayment[1].stBankPayment.bankBkmId, 62);
    EXPECT_EQ(std::string(t->stPayment[1].stBankPayment.bankName), "SIM BANK");
    EXPECT_EQ(t->TotalReceiptPayment, 1250u + 3475u);

    ST_CLOSE close;
    memset(&close, 0, sizeof close);
    close.size = sizeof close;
    ASSERT_EQ(FP3_CloseEx(hInt, h, &close, kTimeout), 0u);
    EXPECT_EQ(close.FisNo, 1);
    EXPECT_EQ(close.ZNo, 1);
    EXPECT_EQ(close.EkuNo, 1);
    EXPECT_FALSE(ecr->HasOpenTransaction());

    // The whole receipt read back into a fresh ticket, in pages.
    ecr->SetPageSize(1, 1, 4);
    auto back = Ticket();
    ASSERT_EQ(FP3_GetTicket(hInt, h, back.get(), kTimeout), 0u);
    // The simulated ECR still gives the closed transaction as the current one, so the read-back
    // can be compared with it.
    simecr::SimTransaction done = ecr->Current();
    EXPECT_EQ(back->numberOfItemsInThis, 2);
    EXPECT_EQ(back->numberOfPaymentsInThis, 2);
    EXPECT_EQ(back->numberOfPrinterLinesInThis, static_cast<int32_t>(done.lines.size()));
    EXPECT_EQ(back->totalNumberOfPrinterLines, static_cast<int32_t>(done.lines.size()));
    // Built from lineLen, so the check does not rely on a terminator after the printed text.
    EXPECT_EQ(std::string(back->stPrinterCopy[0].line, back->stPrinterCopy[0].lineLen), "ZEPLINK SIM MARKET");
    // What is left after the void: 2000 - 1000. The count read back is net, not the one first
    // sold.
    EXPECT_EQ(back->SaleInfo[0].ItemCount, 1000u);
    EXPECT_EQ(back->stPayment[0].payAmount, 2000u);
    EXPECT_EQ(memcmp(back->uniqueId, "UID-0001", 8), 0);
    EXPECT_EQ(std::string(back->szTicketDate, 6), "261227");
    // Two items, two payments, lines in pages of four: bounded by the lines.
    EXPECT_EQ(ecr->StatusCount(), static_cast<int>((done.lines.size() + 3) / 4));
    // Sub-command 0 is the ticket read; each such request has to name the receipt by its handle,
    // even after the close.
    for (const simecr::SimFiscalRequest& r : ecr->FiscalRequests()) {
        if (r.subCommands == std::vector<uint16_t>{0}) {
            EXPECT_EQ(r.handle, h);
        }
    }
}

// A refused start is also how a caller gets back to a receipt left open: along with 0x820 come the
// handle and unique id of the open transaction, in place of what the caller passed in.
TEST_P(Flow, StartWhileOpenReportsTheOpenTransaction) {
    uint64_t first = Open();
    // A wrong value on purpose, so that an untouched handle would be noticed.
    uint64_t h = 0x1234;
    uint8_t uid[24];
    // The Z bytes behind the five characters of OTHER show whether the whole id buffer is cleared
    // or just the part written.
    memset(uid, 'Z', sizeof uid);
    memcpy(uid, "OTHER", 5);
    EXPECT_EQ(FP3_Start(hInt, &h, 0, uid, 5, nullptr, 0, nullptr, 0, kTimeout), 0x820u);
    EXPECT_EQ(h, first);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(uid), 8), "UID-0001");
    EXPECT_EQ(uid[8], 0);   // cleared over its 24 bytes first
    EXPECT_EQ(uid[23], 0);

    // The handle of the open transaction can be found again.
    uint64_t cur = 0;
    uint8_t* heap = new uint8_t[8];   // exactly the room given: a longer copy would show
    EXPECT_EQ(FP3_GetCurrentHandle(hInt, &cur, heap, 8, kTimeout), 0u);
    EXPECT_EQ(cur, first);
    // Eight characters fill the eight bytes, leaving no room for a terminator, hence memcmp and
    // not a string comparison.
    EXPECT_EQ(memcmp(heap, "UID-0001", 8), 0);
    delete[] heap;
    // A caller asking for the handle has none to send.
    EXPECT_FALSE(ecr->LastFiscalRequest().hasHandle);
}

// Three lengths of expiry date: three bytes, more than the buffer takes, and none. The buffer is
// refilled with x before each start, so a missing terminator or leftover digits would show.
TEST_P(Flow, StartExReportsTheHashExpiryDate) {
    // Each byte gives two digits: 26 12 31 becomes the text 261231.
    ecr->SetHashExpiry({0x26, 0x12, 0x31});
    uint64_t h = 0;
    uint8_t uid[24] = {};
    // On the heap at exactly 33 bytes, 32 digits and a terminator, so that a memory checker can
    // catch a write beyond it.
    char* date = new char[33];
    memset(date, 'x', 33);
    ASSERT_EQ(FP3_StartEx(hInt, &h, 1, uid, 0, nullptr, 0, nullptr, 0, date, kTimeout), 0u);
    EXPECT_STREQ(date, "261231");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(uid)).substr(0, 6), "SIMUID");   // the ECR's own id
    // The transaction has to be ended here, or the next start would answer 0x820 for one already
    // open.
    ASSERT_EQ(FP3_VoidAll(hInt, h, nullptr, kTimeout), 0u);

    // 20 BCD bytes: 32 digits and the terminator, nothing beyond the 33 bytes.
    ecr->SetHashExpiry(Bytes(20, 0x98));
    memset(date, 'x', 33);
    ASSERT_EQ(FP3_StartEx(hInt, &h, 0, uid, 0, nullptr, 0, nullptr, 0, date, kTimeout), 0u);
    std::string digits;
    // 20 bytes would give 40 digits; the first 16 bytes give the 32 that fit.
    for (int i = 0; i < 16; ++i) digits += "98";
    EXPECT_EQ(std::string(date), digits);
    ASSERT_EQ(FP3_VoidAll(hInt, h, nullptr, kTimeout), 0u);

    // Without the group: an empty text.
    ecr->SetHashExpiry(Bytes());
    memset(date, 'x', 33);
    ASSERT_EQ(FP3_StartEx(hInt, &h, 0, uid, 0, nullptr, 0, nullptr, 0, date, kTimeout), 0u);
    EXPECT_EQ(date[0], 0);
    delete[] date;
}

// With the subtypes tried here, a bonus of zero or one below the amount gives 0xF031; the row
// whose bonus equals the amount, 1500 of 1500, goes through.
TEST_P(Flow, PaymentAmountRuleRefusesWithoutAnExchange) {
    uint64_t h = Open();
    ST_ITEM it = Item("KALEM", 1500);
    ASSERT_EQ(FP3_ItemSale(hInt, h, &it, nullptr, kTimeout), 0u);
    struct Case {
        uint32_t subtype, amount, bonus;
        uint32_t expect;
    } cases[] = {
        {3, 1500, 0, 0xF031}, {3, 1500, 1000, 0xF031}, {1, 1500, 1, 0xF031}, {9, 1500, 7, 0xF031},
        {3, 1500, 1500, 0},
    };
    for (const Case& c : cases) {
        // Gives each row its own number in the failure output: subtype 3 with bonus 1000 shows as
        // 301000.
        SCOPED_TRACE(c.subtype * 100000 + c.bonus);
        ST_PAYMENT_REQUEST p = Payment(c.amount, 0, c.subtype);
        p.payAmountBonus = c.bonus;
        size_t before = ecr->FiscalRequestCount();
        EXPECT_EQ(FP3_Payment(hInt, h, &p, nullptr, kTimeout), c.expect);
        // A refused payment leaves the request count as it was; the accepted one adds exactly one.
        EXPECT_EQ(ecr->FiscalRequestCount(), before + (c.expect ? 0 : 1));
    }
    // Only the last row reached the ECR, so it is payment 0. The caller's subtype 3 arrives there
    // as the transaction type, with subtype 0.
    simecr::SimPayment sent = ecr->Current().payments.at(0);
    EXPECT_EQ(sent.transType, 3);
    EXPECT_EQ(sent.transSubtype, 0);
    EXPECT_EQ(sent.bonus, 1500u);
    ST_CLOSE close = {};
    // The accepted payment covers the whole 1500, so the close succeeds; it also does so with the
    // record's size left at zero.
    EXPECT_EQ(FP3_CloseEx(hInt, h, &close, kTimeout), 0u);
}

TEST_P(Flow, EcrRefusalsAreTheFirstReturnCode) {
    uint64_t h = Open();
    auto t = Ticket();
    // The order matters: subtotal and close are tried while the receipt is empty, before the sale
    // below makes the subtotal possible.
    EXPECT_EQ(FP3_Pretotal(hInt, h, t.get(), kTimeout), 0x81Bu);   // nothing sold yet
    EXPECT_EQ(FP3_Close(hInt, h, kTimeout), 0x7FEu);
    ST_ITEM it = Item("CAY", 900);
    ASSERT_EQ(FP3_ItemSale(hInt, h, &it, t.get(), kTimeout), 0u);
    // Three voids: item 5 does not exist (0x7D9), item 0 is voided, and voiding it again finds
    // nothing left (0x7D1).
    EXPECT_EQ(FP3_VoidItem(hInt, h, 5, 1, 0, t.get(), kTimeout), 0x7D9u);
    ASSERT_EQ(FP3_VoidItem(hInt, h, 0, 1, 0, t.get(), kTimeout), 0u);
    EXPECT_EQ(FP3_VoidItem(hInt, h, 0, 1, 0, t.get(), kTimeout), 0x7D1u);
    // A handle of no transaction: the handle TLV still goes, eight zero bytes.
    EXPECT_EQ(FP3_ItemSale(hInt, 0, &it, nullptr, kTimeout), 0x90Du);
    simecr::SimFiscalRequest r = ecr->LastFiscalRequest();
    EXPECT_TRUE(r.hasHandle);
    EXPECT_EQ(r.handle, 0u);
    // The steps without a ticket return only the code.
    EXPECT_EQ(FP3_PrintTotalsAndPayments(hInt, h, kTimeout), 0u);
    EXPECT_EQ(FP3_PrintBeforeMF(hInt, h, kTimeout), 0u);
    EXPECT_EQ(FP3_PrintMF(hInt, h, kTimeout), 0u);
    EXPECT_EQ(FP3_DisplayPaymentSummary(hInt, h, kTimeout), 0u);
    // Sub-command 11 belongs to the payment summary, the last of the four steps.
    EXPECT_EQ(ecr->LastFiscalRequest().subCommands, std::vector<uint16_t>{11});
}

// The caller passes 20 digits and the ECR receives the first 11. The sale is stored as item type
// 9, with the 4 from the call as its subtype.
TEST_P(Flow, MatrahsizSaleSendsAnElevenCharacterNumber) {
    uint64_t h = Open();
    auto t = Ticket();
    ASSERT_EQ(FP3_Matrahsiz(hInt, h, "12345678901234567890", 4, 1000, t.get(), kTimeout), 0u);
    simecr::SimItem it = ecr->Current().items.at(0);
    EXPECT_EQ(it.type, 9);
    EXPECT_EQ(it.subType, 4);
    EXPECT_EQ(it.tckno, "12345678901");
    EXPECT_EQ(t->SaleInfo[0].ItemType, 9);
}

// The same receipt as one exchange: the batch opens the transaction itself.
TEST_P(Flow, ReceiptAsOneBatch) {
    std::vector<uint8_t> cmds(8192);
    int32_t len = 0;
    // Takes the length a prepare function returned and moves len on. The arguments are worked out
    // before the call, so each command is written at the old len, right behind the one before. A
    // result must be positive and smaller than the room left.
    auto add = [&](int32_t n) {
        ASSERT_GT(n, 0);
        ASSERT_LT(n, static_cast<int32_t>(cmds.size()) - len);
        len += n;
    };
    uint8_t uid[] = "BATCH-1";
    add(FP3_prepare_Start(cmds.data() + len, static_cast<int32_t>(cmds.size()) - len, 0, uid, 7, nullptr, 0,
                          nullptr, 0));
    // 3 x 500 + 700 = 2200; voiding one ELMA leaves 1700, which the payments of 1000 and 700 cover
    // exactly, so the close at the end of the batch can succeed.
    ST_ITEM a = Item("ELMA", 500, 3000), b = Item("ARMUT", 700);
    add(prepare_ItemSale(cmds.data() + len, static_cast<int32_t>(cmds.size()) - len, &a));
    add(prepare_ItemSale(cmds.data() + len, static_cast<int32_t>(cmds.size()) - len, &b));
    add(prepare_VoidItem(cmds.data() + len, static_cast<int32_t>(cmds.size()) - len, 0, 1, 0));
    add(prepare_Pretotal(cmds.data() + len, static_cast<int32_t>(cmds.size()) - len));
    ST_PAYMENT_REQUEST cash = Payment(1000), card = Payment(700, 62);
    add(prepare_Payment(cmds.data() + len, static_cast<int32_t>(cmds.size()) - len, &cash));
    add(prepare_Payment(cmds.data() + len, static_cast<int32_t>(cmds.size()) - len, &card));
    add(prepare_Close(cmds.data() + len, static_cast<int32_t>(cmds.size()) - len));

    // Zero because the transaction does not exist yet; the start inside the batch creates it and
    // the call fills in the handle.
    uint64_t h = 0;
    std::vector<ST_MULTIPLE_RETURN_CODE> results(1024);
    uint16_t count = 0;
    auto t = Ticket();
    ASSERT_EQ(FP3_MultipleCommand(hInt, &h, results.data(), &count, cmds.data(), static_cast<uint16_t>(len),
                                  t.get(), kTimeout),
              0u);
    simecr::SimFiscalRequest sent = ecr->LastFiscalRequest();
    EXPECT_FALSE(sent.hasHandle);   // a zero handle sends none
    // In the order added: start, two sales, void, subtotal, two payments, close.
    EXPECT_EQ(sent.subCommands, (std::vector<uint16_t>{1, 3, 3, 17, 10, 5, 5, 7}));
    ASSERT_EQ(count, 8);
    for (uint16_t i = 0; i < count; ++i) {
        EXPECT_EQ(results[i].retcode, 0u) << i;
        EXPECT_EQ(results[i].indexOfSubCommand, i + 1);   // positions count from 1
        EXPECT_EQ(results[i].subCommand, sent.subCommands[i]);
    }
    EXPECT_NE(h, 0u);
    EXPECT_EQ(h, ecr->Current().handle);   // written back to the caller
    EXPECT_TRUE(ecr->Current().closed);
    EXPECT_EQ(t->numberOfItemsInThis, 2);
    EXPECT_EQ(t->numberOfPaymentsInThis, 2);

    auto back = Ticket();
    ASSERT_EQ(FP3_GetTicket(hInt, h, back.get(), kTimeout), 0u);
    EXPECT_EQ(back->TotalReceiptAmount, 1000u + 700u);
    EXPECT_EQ(back->totalNumberOfPrinterLines, static_cast<int32_t>(ecr->Current().lines.size()));
    EXPECT_EQ(back->numberOfPrinterLinesInThis, back->totalNumberOfPrinterLines);
}

// A refusal inside a batch does not fail the call: it returns 0, and the code stands in the record
// of the command concerned. Callers have to look through the records up to the count.
TEST_P(Flow, BatchReportsEachCommandInItsRecord) {
    uint64_t h = Open();
    uint8_t cmds[512];
    int32_t len = 0;
    ST_ITEM a = Item("SU", 100);
    len += prepare_ItemSale(cmds + len, sizeof cmds - len, &a);
    len += prepare_VoidItem(cmds + len, sizeof cmds - len, 9, 1, 0);   // no such item
    len += prepare_Pretotal(cmds + len, sizeof cmds - len);
    std::vector<ST_MULTIPLE_RETURN_CODE> results(1024);
    results[3].retcode = 0xABCD;   // beyond the count: left as it was
    uint16_t count = 0;
    // A copy, because the call writes the handle back; h stays as the value to compare with.
    uint64_t hh = h;
    ASSERT_EQ(FP3_MultipleCommand(hInt, &hh, results.data(), &count, cmds, static_cast<uint16_t>(len), nullptr,
                                  kTimeout),
              0u);
    EXPECT_TRUE(ecr->LastFiscalRequest().hasHandle);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(results[0].retcode, 0u);
    EXPECT_EQ(results[1].retcode, 0x7D9u);
    EXPECT_EQ(results[1].indexOfSubCommand, 2);
    // The subtotal behind the refused void was still carried out.
    EXPECT_EQ(results[2].retcode, 0u);
    EXPECT_EQ(results[3].retcode, 0xABCDu);
    EXPECT_EQ(hh, h);
}

// The ticket itself tells how far the read-back has come: the next request starts at the number of
// items already held, so a second call on the same ticket continues and does not begin anew.
TEST_P(Flow, ReadBackAsksForWhatItDoesNotHold) {
    uint64_t h = Open();
    for (int i = 0; i < 30; ++i) {
        ST_ITEM it = Item(("URUN " + std::to_string(i)).c_str(), 100 + i);
        ASSERT_EQ(FP3_ItemSale(hInt, h, &it, nullptr, kTimeout), 0u);
    }
    // 30 items in pages of 20 make two requests, 20 and then 10; the payment and line pages are
    // large enough not to add a third.
    ecr->SetPageSize(20, 24, 200);
    size_t before = ecr->FiscalRequestCount();
    auto t = Ticket();
    ASSERT_EQ(FP3_GetTicket(hInt, h, t.get(), kTimeout), 0u);
    std::vector<simecr::SimFiscalRequest> reqs = ecr->FiscalRequests();
    ASSERT_EQ(reqs.size(), before + 2);
    // The second page asks from item 20 on.
    const Bytes& second = reqs.back().groups.at(0);
    std::vector<simecr::TlvItem> g;
    ASSERT_TRUE(simecr::DecodeTlvList(second, &g));
    ASSERT_NE(simecr::FindTlv(g, 0xDFED40), nullptr);
    // Two bytes, low byte first: 20, 0 is item index 20, the first one not yet held.
    EXPECT_EQ(simecr::FindTlv(g, 0xDFED40)->value, (Bytes{20, 0}));
    EXPECT_EQ(t->numberOfItemsInThis, 30);
    EXPECT_EQ(std::string(t->SaleInfo[29].Name), "URUN 29");

    // A ticket that holds everything asks once and gets nothing new.
    ASSERT_EQ(FP3_GetTicket(hInt, h, t.get(), kTimeout), 0u);
    // Two requests for the first read and one for this. The item count staying at 30 shows that
    // nothing was added twice.
    EXPECT_EQ(ecr->FiscalRequestCount(), before + 3);
    EXPECT_EQ(t->numberOfItemsInThis, 30);
}

// The record serves both ways: status and key check are set by the caller and must read the same
// afterwards, while the rest is filled from the answer, including the handle of the open
// transaction.
TEST_P(Flow, EchoFillsTheRecord) {
    uint64_t h = Open();
    ST_ECHO e;
    memset(&e, 0, sizeof e);
    e.size = sizeof e;
    e.status = 0x11223344;
    // Eight bytes without a terminator, so they are compared with memcmp below.
    memcpy(e.kvc, "KVC-1234", 8);
    ASSERT_EQ(FP3_Echo(hInt, &e, kTimeout), 0u);
    EXPECT_EQ(e.size, 144u);
    EXPECT_EQ(e.status, 0x11223344u);
    EXPECT_EQ(memcmp(e.kvc, "KVC-1234", 8), 0);
    EXPECT_EQ(e.date.year, 26);
    EXPECT_EQ(e.date.month, 12);
    EXPECT_EQ(e.date.day, 27);
    EXPECT_EQ(e.time.hour, 12);
    EXPECT_STREQ(e.szEcrVersion, "SIM01.00");
    EXPECT_STREQ(e.szEcrNewVersion, "16.29.00");
    EXPECT_EQ(e.mtuSize, 4096);
    EXPECT_EQ(e.Handle, h);
    EXPECT_EQ(memcmp(e.UniqueID, "UID-0001", 8), 0);
    EXPECT_STREQ(e.activeCashier.name, "KASIYER 1");
    EXPECT_EQ(e.activeCashier.index, 1);
    simecr::SimRequest seen = ecr->LastRequest();
    EXPECT_EQ(seen.type, 0xFF8A64u);

    // Neither version text: 0x823, with what came before it filled.
    ecr->SetEchoVersions(false, false);
    memset(&e, 0, sizeof e);
    e.status = 5;
    EXPECT_EQ(FP3_Echo(hInt, &e, kTimeout), 0x823u);
    EXPECT_EQ(e.status, 5u);
    EXPECT_EQ(e.date.day, 27);
    // The record was zeroed before this call, so the 144 was written by the call itself, even
    // though it failed.
    EXPECT_EQ(e.size, 144u);
    // A transaction is open, yet its handle stays zero: it is not filled once the version check
    // has failed.
    EXPECT_EQ(e.Handle, 0u);
    // One of the two version texts is enough for success.
    ecr->SetEchoVersions(false, true);
    EXPECT_EQ(FP3_Echo(hInt, &e, kTimeout), 0u);
}

// Runs each test above twice, over TCP and over the pseudo-terminal, so an expectation has to hold
// on both lines.
INSTANTIATE_TEST_SUITE_P(Lines, Flow, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace receipttest
