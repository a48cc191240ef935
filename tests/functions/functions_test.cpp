// The function request against the simulated ECR: the report request's
// conditional TLVs, the short functions' bodies and fixed wait, the ticket
// header change, the answer check, refused stamps, the encrypted link and
// the log without passwords.
#include <cstdio>
#include <cstdlib>

#include "functions_support.h"

namespace fntest {
namespace {

// Calls the exported FP3 functions over a live simulated link and judges each from two sides: the
// code it returns, and the request the function model recorded. Tests set a model fault or a
// transport fault plan first, make the call, then read LastCall, Sent or CallCount, so each look
// at the model must come before the next request replaces it. Record arguments sit in zeroed heap
// blocks, which makes an unset field a plain zero. The basic suite runs plain on both line types;
// a second fixture repeats some calls encrypted with full logging and searches the log.
class Functions : public FnLink {};

// The tag list is compared whole and in order, so a TLV that is extra, missing or moved fails the
// case. One chosen value is then checked byte for byte. The report number 99 always leads, as four
// little-endian bytes: 99, 0, 0, 0.
TEST_P(Functions, ReportRequestSendsOnlyWhatIsGiven) {
    struct Case {
        const char* what;
        void (*fill)(ST_FUNCTION_PARAMETERS&);
        std::vector<uint32_t> tags;
        uint32_t tag;
        Bytes value;
    };
    const Case cases[] = {
        {"all zero", [](ST_FUNCTION_PARAMETERS&) {}, {0xDFED13}, 0xDFED13, {99, 0, 0, 0}},
        {"start day 0 leaves the date out",
         [](ST_FUNCTION_PARAMETERS& p) {
             // Month, year and hour are set but the day stays 0, and 0xDFED11 must not appear: the
             // day alone decides whether the start date is sent.
             p.start.date.month = 3;
             p.start.date.year = 2025;
             p.start.time.hour = 10;
         },
         {0xDFED13}, 0xDFED13, {99, 0, 0, 0}},
        {"start day alone", [](ST_FUNCTION_PARAMETERS& p) { p.start.date.day = 17; }, {0xDFED13, 0xDFED11}, 0xDFED11,
         {0, 0, 0x17, 0, 0, 0}},
        {"year 2025 and 1999",
         [](ST_FUNCTION_PARAMETERS& p) {
             // The date value is year, month, day, hour, minute, second in BCD, with the year cut
             // to its last two digits. The finish of 6.7.1999 08:09:10 therefore travels as 99 07
             // 06 08 09 10, with no trace of the century.
             p.start = {0, 0, {1, 2, 2025}, {3, 4, 5}, 0};
             p.finish = {0, 0, {6, 7, 1999}, {8, 9, 10}, 0};
         },
         {0xDFED13, 0xDFED11, 0xDFED12}, 0xDFED12, {0x99, 0x07, 0x06, 0x08, 0x09, 0x10}},
        {"seven-digit Z number keeps six", [](ST_FUNCTION_PARAMETERS& p) { p.start.ZNo = 1234567; },
         {0xDFED13, 0xDFED06}, 0xDFED06, {0x23, 0x45, 0x67}},
        {"every number in order",
         [](ST_FUNCTION_PARAMETERS& p) {
             // Both passwords are given, yet 0xDFEFA4 is expected once and holds the supervisor's.
             // The cashier's "9999" must not add a TLV of its own.
             strcpy(p.Password.supervisor, "1234");
             strcpy(p.Password.cashier, "9999");
             p.EKUNo = 1;
             p.start.ZNo = 2;
             p.start.FNo = 3;
             p.finish.ZNo = 4;
             p.finish.FNo = 5;
         },
         {0xDFED13, 0xDFEFA4, 0xDFED08, 0xDFED06, 0xDFED07, 0xDFED09, 0xDFED0A}, 0xDFEFA4, Text("1234")},
        // A password of the field's full width has no terminator: it ends there.
        {"13-character supervisor password",
         [](ST_FUNCTION_PARAMETERS& p) {
             memcpy(p.Password.supervisor, "ABCDEFGHIJKLM", 13);
             memcpy(p.Password.cashier, "ZZZZ", 4);
         },
         {0xDFED13, 0xDFEFA4}, 0xDFEFA4, Text("ABCDEFGHIJKLM")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh zeroed record for each case keeps one case's fields from leaking into the next
        // request.
        Exact<ST_FUNCTION_PARAMETERS> p;
        c.fill(*p.get());
        ASSERT_EQ(FP3_FunctionReports(hInt, 99, p.get(), 2000), 0u);
        std::vector<TlvItem> sent = Sent();
        EXPECT_EQ(Tags(sent), c.tags);
        EXPECT_EQ(ValueOf(sent, c.tag), c.value);
    }
}

TEST_P(Functions, ShortFunctionBodies) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer and calls
        // with different arguments share one table.
        uint32_t (*run)(uint32_t);
        uint32_t number;
        std::vector<uint32_t> tags;
    };
    const Case cases[] = {
        {"login", [](uint32_t h) { return FP3_FunctionCashierLogin(h, 3, ""); }, 8, {0xDFED13, 0xDFED39, 0xDFED3B}},
        {"logout", [](uint32_t h) { return FP3_FunctionCashierLogout(h); }, 9, {0xDFED13}},
        {"add cashier", [](uint32_t h) { return FP3_FunctionAddCashier(h, 2, "ALI", "11", "0000"); }, 29,
         {0xDFED13, 0xDFED39, 0xDFED3A, 0xDFED3B, 0xDFEFA4}},
        {"drawer", [](uint32_t h) { return FP3_FunctionOpenDrawer(h); }, 12, {0xDFED13}},
        {"clock", [](uint32_t h) { return FP3_FunctionNTP_Check(h); }, 39, {0xDFED13}},
        {"paper", [](uint32_t h) { return FP3_FunctionPaperEject(h); }, 40, {0xDFED13}},
        {"ECR parameters", [](uint32_t h) { return FP3_FunctionEcrParameter(h, 400); }, 1, {0xDFED13}},
        {"bank parameters", [](uint32_t h) { return FP3_FunctionBankingParameter(h, 400); }, 16, {0xDFED13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.run(hInt), 0u);
        EXPECT_EQ(model.LastCall().number, c.number);
        // The mask drops the low four bits of the middle byte, so 0xFF8083 and 0xFF8B83 both
        // compare equal. Only the message family is tested here, not whether the link encrypts.
        EXPECT_EQ(model.LastCall().type & 0xFFF0FF, 0xFF8083u);
        EXPECT_EQ(Tags(Sent()), c.tags);
    }
    // Login is run once more to look at values. The function number takes four bytes and the
    // cashier number two, both little-endian, and an empty password is still sent as a TLV of
    // length 0 instead of being left out.
    ASSERT_EQ(FP3_FunctionCashierLogin(hInt, 3, ""), 0u);
    std::vector<TlvItem> login = Sent();
    EXPECT_EQ(login[0].value, (Bytes{8, 0, 0, 0}));
    EXPECT_EQ(login[1].value, (Bytes{3, 0}));
    EXPECT_TRUE(login[2].value.empty());
}

// Three failures give three results: an answer of another family is 0x824, an answer without an
// error code is 0x823, and an error code from the ECR comes back unchanged, here decimal 2083.
TEST_P(Functions, AnswerCheck) {
    struct Case {
        FunctionFault fault;
        uint32_t expected;
    };
    const Case cases[] = {
        {FunctionFault::WrongFamily, 0x824},
        {FunctionFault::NoErrorCode, 0x823},
        {FunctionFault::ErrorCode, 2083},
    };
    for (const Case& c : cases) {
        model.SetFault(c.fault);
        EXPECT_EQ(FP3_FunctionCashierLogout(hInt), c.expected);
    }
}

TEST_P(Functions, ChangeTicketHeaderSendsFieldsAndReadsOutputsBeforeTheCheck) {
    Exact<ST_TICKET_HEADER> h;
    strcpy(h->szMerchName1, "AD 1");
    strcpy(h->szMerchName2, "AD 2");
    strcpy(h->szMerchAddr1, "ADRES");
    // The request must carry 65 of these bytes and stop there, since no terminator marks the end.
    memset(h->WebAddress, 'w', sizeof h->WebAddress);   // no terminator
    h->index = 5;
    // Both outputs start at 77, and the record's own index is 5, so the 3 and 2 expected below can
    // only have come from the answer.
    uint16_t total = 77, index = 77;
    ASSERT_EQ(FP3_FunctionChangeTicketHeader(hInt, "0000", &total, &index, h.get(), 400), 0u);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(index, 2);
    std::vector<TlvItem> sent = Sent();
    // Unset texts are sent too: the second 0xDFEF46 at position 5 is empty because only the first
    // address line was filled. Omitting it would shift the lines behind it, as they share one tag.
    EXPECT_EQ(Tags(sent), (std::vector<uint32_t>{0xDFED13, 0xDFEFA4, 0xDFEF45, 0xDFEF45, 0xDFEF46, 0xDFEF46, 0xDFEF46,
                                                 0xDFEF4D, 0xDFEF48, 0xDFEF47, 0xDFEF4F, 0xDFEF4E}));
    EXPECT_EQ(sent[2].value, Text("AD 1"));
    EXPECT_EQ(ValueOf(sent, 0xDFEF4F), Bytes(65, 'w'));
    EXPECT_TRUE(sent[5].value.empty());

    // The answer now lacks its error code, so the call fails with 0x823, but the outputs are
    // already written. A caller can't take changed outputs as a sign of success.
    model.SetFault(FunctionFault::NoErrorCode);
    total = index = 77;
    EXPECT_EQ(FP3_FunctionChangeTicketHeader(hInt, "0000", &total, &index, h.get(), 400), 0x823u);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(index, 2);
}

TEST_P(Functions, StampsRefusedBeforeAnythingIsSent) {
    // Only EXPECTs stand between the two SetCheck calls, so a failed comparison still reaches the
    // reset; an ASSERT would return early with the check left on.
    SetCheck(true);
    Exact<ST_FUNCTION_PARAMETERS> p;
    p->size = 60;
    const size_t before = model.CallCount();
    EXPECT_EQ(FP3_FunctionReports(hInt, 5, p.get(), 400), 0xF02Au);
    EXPECT_EQ(model.CallCount(), before);
    SetCheck(false);
}

TEST_P(Functions, NullArgumentsAndOversizeRequestsAreNotSent) {
    EXPECT_EQ(FP3_FunctionReports(hInt, 5, nullptr, 400), 0xF002u);
    EXPECT_EQ(FP3_FunctionCashierLogin(hInt, 1, nullptr), 0xF002u);
    // The 30000-character password is refused with 0xF03E, a different code from the 0xF002 for
    // null, and the call count of 0 shows that none of the three requests went out.
    const std::string huge(30000, 'p');
    EXPECT_EQ(FP3_FunctionCashierLogin(hInt, 1, huge.c_str()), 0xF03Eu);
    EXPECT_EQ(model.CallCount(), 0u);
}

TEST_P(Functions, BusyIsAskedAgain) {
    simecr::FaultPlan plan;
    plan.answer = simecr::AnswerFault::Busy;
    // Busy is answered once only, so the result 0 means the library repeated the request and took
    // the second answer.
    plan.answerTimes = 1;
    link->Transport().SetFaults(plan);
    EXPECT_EQ(FP3_FunctionOpenDrawer(hInt), 0u);
}

// A TCP read waits at least 3000 ms whatever the caller's time-out.
TEST_P(Functions, CallersTimeOutBoundsTheWait) {
    simecr::FaultPlan plan;
    // Each delay must outlast the wait of its line: 3600 ms exceeds the 3000 ms floor of TCP,
    // while 1500 ms is ample against the caller's 300 ms on the pseudo-terminal.
    plan.answerDelayMs = GetParam() == Line::Tcp ? 3600 : 1500;
    link->Transport().SetFaults(plan);
    EXPECT_NE(FP3_FunctionEcrParameter(hInt, 300), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, Functions, ::testing::Values(Line::Tcp, Line::Pty), Name);

// One function and one report over the encrypted link, with every log
// switch on: no password in the log.
class EncryptedFunctions : public FnLink {
protected:
    void SetUp() override { StartFunctions(true, true); }
};

TEST_P(EncryptedFunctions, FunctionAndReportEncryptedLogHoldsNoSecret) {
    ASSERT_EQ(FP3_FunctionCashierLogin(hInt, 1, "SIFRE4711"), 0u);
    EXPECT_EQ(model.LastCall().type, 0xFF8B83u);
    Exact<ST_FUNCTION_PARAMETERS> p;
    strcpy(p->Password.supervisor, "GIZLI0815");
    Exact<ST_Z_REPORT> z;
    ASSERT_EQ(FP3_FunctionReadZReport(hInt, p.get(), z.get(), 2000), 0u);
    EXPECT_EQ(z->ZNo, 123u);
    Exact<ST_CARD_INFO> card;
    ASSERT_EQ(FP3_FunctionReadCard(hInt, 7, card.get(), 400), 0u);
    EXPECT_STREQ(card->holderName, "AD SOYAD");
    // The short functions show 0 for their fixed wait.
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> FP3_FunctionCashierLogin(TO : 0)"));
    // The fiscal-printer family encrypted too: the payment ticket.
    Exact<ST_TRANS_PAYMENT_PRINT> ticket;
    ASSERT_EQ(FP3_PrintPaymentTicket(hInt, 7, ticket.get(), 400), 0u);
    EXPECT_EQ(model.LastCall().type, 0xFF8B89u);
    for (const std::string secret : {"SIFRE4711", "GIZLI0815", "4355084355084358", "AD SOYAD"}) {
        // As text, as a hex run and as the dump's spaced bytes.
        std::string hex, spaced;
        // Each byte becomes two uppercase digits, so "SIFRE4711" is searched as "534946..." and as
        // "53 49 46 ...".
        for (unsigned char ch : secret) {
            char two[4];
            snprintf(two, sizeof two, "%02X", ch);
            hex += two;
            spaced += std::string(two) + " ";
        }
        // The trailing blank goes, or a secret that ends a dump line without one would be missed.
        spaced.pop_back();
        for (const std::string& form : {secret, hex, spaced})
            EXPECT_FALSE(zeptest::LogContains(dir.path(), form)) << form;
    }

}

INSTANTIATE_TEST_SUITE_P(Lines, EncryptedFunctions, ::testing::Values(Line::Tcp), Name);

}  // namespace
}  // namespace fntest
