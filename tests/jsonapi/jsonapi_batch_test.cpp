// The batch and the answer parser: record blocks as large as the twin and
// the parser fill, the parser's n and d refused before any allocation,
// the refusals before any exchange (message counts, the matrahsiz sub-type),
// the "{null}" ticket, and the batch dump masked.
#include <map>

#include "JsonApiSupport.h"
#include "TicketAnswers.h"
#include "TlvBuilder.h"

namespace jsonapitest {
namespace {

std::vector<uint8_t> Groups(size_t n) {
    std::vector<uint8_t> g(64);
    g.resize(static_cast<size_t>(prepare_Pretotal(g.data(), static_cast<int32_t>(g.size()))));
    std::vector<uint8_t> all;
    for (size_t i = 0; i < n; ++i) all.insert(all.end(), g.begin(), g.end());
    return all;
}

// Elements of a JSON array text, as the library reads it (0 for "[]").
int Elements(const char* text) {
    if (strcmp(text, "[]") == 0) return 0;
    CVovJson doc;
    if (!doc.Parse(nullptr, text) || !doc.GetRoot()) return -1;
    return doc.GetRoot()->Count();
}

class JsonBatch : public JsonLink {
protected:
    std::vector<char> ticket = std::vector<char>(kBig, '\x7F');
    std::vector<char> results = std::vector<char>(4 * kBig, '\x7F');
};

// Up to 1024 answer groups are stored (the 1100th answer reaches the
// parser, which stores what the block holds); 513 and more once wrote past
// a block of 512.
TEST_P(JsonBatch, AnswersOfUpTo1100GroupsStayInTheBlock) {
    ecr->SetCompactReplyGroups(true);
    for (size_t n : {3u, 512u, 513u, 1024u, 1100u}) {
        std::vector<uint8_t> cmds = Groups(n);
        uint64_t h = 0;
        uint16_t count = 0;
        uint32_t rc = Json_FP3_MultipleCommand(hInt, &h, results.data(), static_cast<int32_t>(results.size()), &count,
                                               cmds.data(), static_cast<uint16_t>(cmds.size()), ticket.data(), kBig,
                                               kTimeout);
        ASSERT_EQ(rc, 0u) << n;
        size_t stored = n < 1024 ? n : 1024;
        EXPECT_EQ(count, stored);
        // Positions count from 1, so the writer, which leaves out index 0,
        // keeps every stored record.
        EXPECT_EQ(Elements(results.data()), static_cast<int>(stored)) << n;
    }
}

// The ECR numbers the one command of a batch 1: its refusal is written with
// its code. The batch returns the parser's result, so the record is the only
// place the caller learns of the refusal.
TEST_P(JsonBatch, RefusedSingleCommandKeepsItsRecord) {
    ecr->SetReturnCode(0x7D8);
    uint64_t h = kTrx;
    uint16_t count = 0;
    std::vector<uint8_t> cmds = Groups(1);
    EXPECT_EQ(Json_FP3_MultipleCommand(hInt, &h, results.data(), kBig, &count, cmds.data(),
                                       static_cast<uint16_t>(cmds.size()), ticket.data(), kBig, kTimeout),
              0u);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(results.data(),
                 R"([{"indexOfSubCommand":1,"lengthOfData":0,"retcode":2008,"subCommand":10,"tag":0}])");
}

TEST_P(JsonBatch, HandleOfTheCallerVariableShownAndKept) {
    uint64_t h = 0;
    uint16_t count = 0;
    std::vector<uint8_t> cmds = Groups(1);
    EXPECT_EQ(Json_FP3_MultipleCommand(hInt, &h, results.data(), kBig, &count, cmds.data(),
                                       static_cast<uint16_t>(cmds.size()), ticket.data(), kBig, kTimeout),
              0u);
    EXPECT_FALSE(ecr->LastModeRequest().hasHandle);
    h = kTrx;
    EXPECT_EQ(Json_FP3_MultipleCommand(hInt, &h, results.data(), kBig, &count, cmds.data(),
                                       static_cast<uint16_t>(cmds.size()), ticket.data(), kBig, kTimeout),
              0u);
    EXPECT_EQ(ecr->LastModeRequest().handle, kTrx);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "(hTrx:1122334455667788)"));
    bool handleLine = false;   // "hTrx:" alone, after the frees
    for (const std::string& line : zeptest::LogLines(dir.path()))
        handleLine |= line.size() > 22 && line.compare(line.size() - 22, 22, " hTrx:1122334455667788") == 0;
    EXPECT_TRUE(handleLine);
}

TEST_P(JsonBatch, BatchDumpIsMasked) {
    std::vector<uint8_t> cmds(256);
    int32_t n = prepare_KasaAvans(cmds.data(), 256, 900, "MUSTERI", "98765432109", nullptr);
    ASSERT_GT(n, 0);
    cmds.resize(static_cast<size_t>(n));
    uint64_t h = kTrx;
    uint16_t count = 0;
    EXPECT_EQ(Json_FP3_MultipleCommand(hInt, &h, results.data(), kBig, &count, cmds.data(),
                                       static_cast<uint16_t>(cmds.size()), ticket.data(), kBig, kTimeout),
              0u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "SendBuffer:"));
    for (const std::string& line : zeptest::LogLines(dir.path())) {
        EXPECT_EQ(line.find("98765"), std::string::npos) << line;
        EXPECT_EQ(line.find("39 38 37 36 35"), std::string::npos) << line;
    }
    // Only the log is masked: the command went out.
    EXPECT_EQ(ecr->LastModeRequest().commands.size(), 1u);
}

// Checks before the twin: nothing is sent.
TEST_P(JsonBatch, RefusalsBeforeAnyExchange) {
    std::string lines = MessagesJson(2);
    std::string linesEx = MessagesExJson(2);
    std::vector<char> out(kBig);
    size_t before = ecr->ModeRequestCount();
    // 256 lines would reach the converters as 0.
    EXPECT_EQ(Json_FP3_PrintUserMessage(hInt, kTrx, lines.c_str(), out.data(), kBig, 256, ticket.data(), kBig,
                                        kTimeout),
              DLL_RETCODE_JSON_ERROR);
    EXPECT_EQ(Json_FP3_PrintUserMessage_Ex(hInt, kTrx, linesEx.c_str(), out.data(), kBig, 258, ticket.data(), kBig,
                                           kTimeout),
              DLL_RETCODE_JSON_ERROR);
    // Fewer lines than the count.
    EXPECT_EQ(Json_FP3_PrintUserMessage(hInt, kTrx, lines.c_str(), out.data(), kBig, 3, ticket.data(), kBig, kTimeout),
              DLL_RETCODE_JSON_ERROR);
    // One request is held; the twin would read count of them.
    std::string payment = PaymentJson(1);
    for (uint16_t n : {0, 2, 256})
        EXPECT_EQ(Json_FP3_ReversePayment(hInt, kTrx, payment.c_str(), out.data(), kBig, n, ticket.data(), kBig,
                                          kTimeout),
                  DLL_RETCODE_JSON_ERROR)
            << n;
    // The sub-type reaches the twin as one byte.
    EXPECT_EQ(Json_FP3_Matrahsiz(hInt, kTrx, "1", 256, 5, ticket.data(), kBig, kTimeout), DLL_RETCODE_POS_DATA_ERR);
    EXPECT_EQ(ecr->ModeRequestCount(), before);
    EXPECT_EQ(ticket[0], '\x7F');
    // PLU groups: the converters see 8 bits; a negative count is no block.
    size_t all = ecr->RequestCount();
    std::string plu = PluJson(), groups = PluGroupsJson();
    for (int32_t n : {256, -1})
        EXPECT_EQ(Json_FP3_GetPLU(hInt, "1", plu.c_str(), out.data(), kBig, groups.c_str(), ticket.data(), kBig, n,
                                  kTimeout),
                  n < 0 ? DLL_RETCODE_MEMORY_ERROR : DLL_RETCODE_JSON_ERROR)
            << n;
    // The tax-rate read's empty text only where there is room for it.
    jsonapi::ShellFailAllocationAt(1);
    uint8_t total = 0, received = 0;
    EXPECT_EQ(Json_FP3_GetTaxRates(hInt, &total, &received, "[]", nullptr, 10, 8), DLL_RETCODE_MEMORY_ERROR);
    jsonapi::ShellFailAllocationAt(1);
    EXPECT_EQ(Json_FP3_GetTaxRates(hInt, &total, &received, "[]", ticket.data(), 0, 8), DLL_RETCODE_MEMORY_ERROR);
    jsonapi::ShellFailAllocationAt(0);
    EXPECT_EQ(ticket[0], '\x7F');
    EXPECT_EQ(ecr->RequestCount(), all);
    EXPECT_EQ(Json_FP3_Matrahsiz(hInt, kTrx, "1", 255, 5, ticket.data(), kBig, kTimeout), 0u);
    EXPECT_EQ(ecr->ModeRequestCount(), before + 1);
}

TEST_P(JsonBatch, UserMessagesGiveTheNullTicket) {
    std::string lines = MessagesJson(2);
    std::vector<char> out(kBig);
    for (int32_t cap : {6, 7}) {
        std::vector<char> t(16, '\x7F');
        EXPECT_EQ(Json_FP3_PrintUserMessage(hInt, kTrx, lines.c_str(), out.data(), kBig, 2, t.data(), cap, kTimeout),
                  0u);
        if (cap == 6) {
            EXPECT_EQ(t[0], '\x7F');
        } else {
            EXPECT_STREQ(t.data(), "{null}");
        }
    }
    EXPECT_EQ(ecr->LastModeRequest().commands.size(), 1u);
    EXPECT_EQ(Elements(out.data()), 2);
}

INSTANTIATE_TEST_SUITE_P(Lines, JsonBatch, ::testing::Values(Line::Tcp, Line::Pty), LineName);

// ---- The answer parser -------------------------------------------------------

class JsonParse : public ::testing::Test {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    }

    uint32_t Parse(const std::vector<uint8_t>& answer, int32_t n, int32_t d, uint64_t hTrx = 0) {
        count = 0x7777;
        return Json_parse_FP3(hTrx, results.data(), static_cast<int32_t>(results.size()), &count,
                              zeptest::kReceiptAnswerType, answer.data(), static_cast<uint16_t>(answer.size()),
                              ticket.data(), static_cast<int32_t>(ticket.size()), n, d);
    }

    zeptest::TempDir dir;
    std::vector<char> ticket = std::vector<char>(kBig, '\x7F');
    std::vector<char> results = std::vector<char>(kBig, '\x7F');
    uint16_t count = 0;
};

TEST_F(JsonParse, TicketInTheOldestFormAndRecordsAsAsked) {
    std::vector<uint8_t> page = zeptest::ReceiptPage(0);
    EXPECT_EQ(Parse(page, 3, 8), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(results.data(), R"([{"indexOfSubCommand":1,"lengthOfData":0,"retcode":0,"subCommand":0,"tag":0}])");
    EXPECT_NE(strstr(ticket.data(), "\"bcdTicketDate\""), nullptr);
    EXPECT_EQ(strstr(ticket.data(), "\"szTicketDate\""), nullptr);
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    int32_t v = -1;
    ASSERT_TRUE(JsonToTicket(nullptr, ticket.data(), t.get(), &v));
    EXPECT_EQ(t->numberOfItemsInThis, zeptest::kReceiptItemsPerPage);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> Json_parse_FP3(TO : 0)"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< Json_parse_FP3 (return:0-0x00000000:"));
}

// n = 0 once read a stamp from and stored into a block of no records.
TEST_F(JsonParse, NoRecordsStoresNothing) {
    EXPECT_EQ(Parse(zeptest::ReceiptPage(1), 0, 100), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(results.data(), "[]");
}

TEST_F(JsonParse, AnotherFamilyStillWritesTheOutputs) {
    std::vector<uint8_t> page = zeptest::ReceiptPage(0);
    count = 0;
    EXPECT_EQ(Json_parse_FP3(0, results.data(), kBig, &count, 0xFF8E80, page.data(), static_cast<uint16_t>(page.size()),
                             ticket.data(), kBig, 2, 4),
              0x92Bu);
    EXPECT_EQ(ticket[0], '{');
    EXPECT_EQ(results[0], '[');
}

// Sizes that cannot be a block: refused before any allocation (n * d once
// wrapped to a small block the records were then written past).
TEST_F(JsonParse, SizesRefusedBeforeAllocation) {
    std::vector<uint8_t> page = zeptest::ReceiptPage(0);
    const struct {
        int32_t n, d;
    } cases[] = {{-1, 0}, {0, -1}, {1, 65536}, {65536, 65535}, {0x10001, 0x10000}, {INT32_MAX, 2}};
    for (const auto& c : cases) {
        jsonapi::ShellFailAllocationAt(0);
        EXPECT_EQ(Parse(page, c.n, c.d), DLL_RETCODE_MEMORY_ERROR) << c.n << " x " << c.d;
        EXPECT_EQ(count, 0x7777u);
        EXPECT_EQ(ticket[0], '\x7F');
        EXPECT_EQ(results[0], '\x7F');
    }
}

// 1100 groups, n = 1100: the parser stores 1024, the writer writes 1100
// initialised records (run under ASan).
TEST_F(JsonParse, MoreGroupsThanTheParserStores) {
    zeptest::TlvList body;
    body.Bcd(VOD_TAG_HATA_KODU, 0, 2);
    for (int i = 0; i < 1100; ++i) {
        zeptest::TlvList g;
        g.U8(VOD_FISCALPRINTER_MODE_RETURN_CODE, 0)
            .U16(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, static_cast<uint16_t>(i + 1))
            .U8(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, 7);
        body.Group(VOD_TAG_GROUP_COMMON, g);
    }
    ASSERT_LT(body.bytes.size(), 65536u);
    std::vector<char> big(8 * kBig);
    results.swap(big);
    EXPECT_EQ(Parse(body.bytes, 1100, 16), 0u);
    EXPECT_EQ(count, 1024u);
    EXPECT_EQ(Elements(results.data()), 1024);
}

TEST_F(JsonParse, EachAllocationFailureFreesTheOthers) {
    std::vector<uint8_t> page = zeptest::ReceiptPage(0);
    for (int k = 1; k <= 3; ++k) {
        jsonapi::ShellFailAllocationAt(k);
        EXPECT_EQ(Parse(page, 4, 10), DLL_RETCODE_MEMORY_ERROR) << k;
        jsonapi::ShellFailAllocationAt(0);
        EXPECT_EQ(ticket[0], '\x7F');
    }
}

}  // namespace
}  // namespace jsonapitest

namespace jsonapitest {
namespace {

// The room the header and README name for the largest ticket.
TEST(JsonTicketRoom, FullTicketFitsOneMegabyte) {
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    ASSERT_TRUE(zeptest::ParseFullReceipt(t.get()));
    std::vector<char> buf(1 << 20);
    ASSERT_TRUE(TicketToJson(nullptr, buf.data(), static_cast<int32_t>(buf.size()), t.get(), 10));
}

}  // namespace
}  // namespace jsonapitest

namespace jsonapitest {
namespace {

class JsonLists : public JsonLink {};

// The ECR may report more entries than the block holds: the count output
// keeps its number, the text holds the block's worth.
TEST_P(JsonLists, ListsLongerThanTheirBlocks) {
    data.Update([](simecr::SimDataState& s) {
        s.vasApps.clear();
        for (int i = 0; i < 40; ++i) {
            simecr::SimApplication a;
            a.index = static_cast<uint8_t>(i);
            a.appId = static_cast<uint16_t>(100 + i);
            a.type = 1;
            a.name = "VAS" + std::to_string(i);
            s.vasApps.push_back(a);
        }
        s.loyalty.clear();
        for (int i = 0; i < 40; ++i) s.loyalty.push_back(simecr::SimLoyaltyService{static_cast<uint16_t>(i + 1), "L", 7});
    });
    std::vector<char> out(kBig);
    uint8_t total = 0, count = 0;
    ASSERT_EQ(Json_FP3_GetVasApplicationInfo(hInt, &total, &count, out.data(), kBig, 1), 0u);
    EXPECT_EQ(count, 40u);
    EXPECT_EQ(Elements(out.data()), 35);
    total = count = 0;
    uint32_t rc = Json_FP3_GetVasLoyaltyServiceInfo(hInt, &total, &count, out.data(), kBig, 7);
    ASSERT_EQ(rc, 0u);
    EXPECT_GT(count, 32u);
    EXPECT_EQ(Elements(out.data()), 32);
}

// Capacity 5 against fewer applications: 5 entries written; a text of
// fewer entries than the capacity asks nothing.
TEST_P(JsonLists, PaymentApplicationsWrittenToCapacity) {
    std::vector<char> out(kBig);
    uint8_t total = 0, count = 0;
    std::string five = ApplicationsJson(5), four = ApplicationsJson(4);
    size_t before = ecr->RequestCount();
    EXPECT_EQ(Json_FP3_GetPaymentApplicationInfo(hInt, &total, &count, four.c_str(), out.data(), kBig, 5),
              DLL_RETCODE_JSON_ERROR);
    EXPECT_EQ(ecr->RequestCount(), before);
    ASSERT_EQ(Json_FP3_GetPaymentApplicationInfo(hInt, &total, &count, five.c_str(), out.data(), kBig, 5), 0u);
    EXPECT_EQ(Elements(out.data()), 5);
}

// The refund's request comes back as the twin left it: its payment type
// replaced before sending.
TEST_P(JsonLists, RefundRequestWrittenAsSent) {
    std::vector<char> out(kBig);
    std::string request = PaymentJson(1);
    ASSERT_EQ(Json_FP3_FunctionBankingRefund(hInt, request.c_str(), out.data(), kBig, kTimeout), 0u);
    EXPECT_NE(strstr(out.data(), "\"typeOfPayment\":4194304"), nullptr) << out.data();
}

INSTANTIATE_TEST_SUITE_P(Lines, JsonLists, ::testing::Values(Line::Tcp, Line::Pty), LineName);

}  // namespace
}  // namespace jsonapitest
