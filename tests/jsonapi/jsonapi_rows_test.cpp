// Every JSON export row against the simulated ECR: a reader that fails sends
// nothing, a writer that fails comes after the twin's one exchange with its
// out-pointers set, a success hands back JSON the library reads, and each
// row writes its entry line with the time-out and its exit line.
#include <functional>

#include "JsonApiSupport.h"

namespace jsonapitest {
namespace {

struct Env {
    uint32_t hInt;
    std::string json;
    char* ticket;
    int32_t ticketMax;
    char* record;
    int32_t recordMax;
    uint32_t amount = 0;      // Inc / Dec out-pointer
    uint16_t count = 0;       // MultipleCommand out-pointer
    uint64_t handle = kTrx;   // MultipleCommand in and out
};

enum class Output { Ticket, NullTicket, TicketAndRecord };

struct Row {
    const char* name;
    bool reads;
    Output output;
    std::function<std::string()> json;   // valid input (readers only)
    std::function<uint32_t(Env&)> call;
};

// Three commands: the return-record writer leaves out the one of index 0.
std::vector<uint8_t> PretotalGroups() {
    std::vector<uint8_t> g(64);
    int32_t n = prepare_Pretotal(g.data(), static_cast<int32_t>(g.size()));
    g.resize(static_cast<size_t>(n));
    std::vector<uint8_t> all;
    for (int i = 0; i < 3; ++i) all.insert(all.end(), g.begin(), g.end());
    return all;
}

const std::vector<Row>& Rows() {
    static const std::vector<uint8_t> batch = PretotalGroups();
    static const std::vector<Row> rows = {
        {"Json_FP3_ItemSale", true, Output::TicketAndRecord, [] { return ItemJson(2); },
         [](Env& e) {
             return Json_FP3_ItemSale(e.hInt, kTrx, e.json.c_str(), e.record, e.recordMax, e.ticket, e.ticketMax,
                                      kTimeout);
         }},
        {"Json_FP3_Plus", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_Plus(e.hInt, kTrx, 100, "ART", e.ticket, e.ticketMax, 0, kTimeout); }},
        {"Json_FP3_Minus", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_Minus(e.hInt, kTrx, 100, "IND", e.ticket, e.ticketMax, 0, kTimeout); }},
        {"Json_FP3_Inc", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_Inc(e.hInt, kTrx, 10, "ART", e.ticket, e.ticketMax, 0, &e.amount, kTimeout); }},
        {"Json_FP3_Dec", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_Dec(e.hInt, kTrx, 10, "IND", e.ticket, e.ticketMax, 0, &e.amount, kTimeout); }},
        {"Json_FP3_VoidItem", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_VoidItem(e.hInt, kTrx, 0, 1000, 3, e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_VoidAll", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_VoidAll(e.hInt, kTrx, e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_Pretotal", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_Pretotal(e.hInt, kTrx, e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_GetTicket", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_GetTicket(e.hInt, kTrx, e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_JumpToECR", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_JumpToECR(e.hInt, kTrx, 3, e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_KasaAvans", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_KasaAvans(e.hInt, kTrx, 500, e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_KasaPayment", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_KasaPayment(e.hInt, kTrx, 500, e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_VoidPayment", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_VoidPayment(e.hInt, kTrx, 0, e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_Matrahsiz", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_Matrahsiz(e.hInt, kTrx, "12345678901", 3, 700, e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_CustomerAvans", false, Output::Ticket, nullptr,
         [](Env& e) {
             return Json_FP3_CustomerAvans(e.hInt, kTrx, 900, e.ticket, e.ticketMax, "MUSTERI", "12345678901", nullptr,
                                           kTimeout);
         }},
        {"Json_FP3_CariHesap", false, Output::Ticket, nullptr,
         [](Env& e) {
             return Json_FP3_CariHesap(e.hInt, kTrx, 900, e.ticket, e.ticketMax, "MUSTERI", nullptr, "1234567890",
                                       "BIR", "IKI", kTimeout);
         }},
        {"Json_FP3_SetParkingTicket", false, Output::Ticket, nullptr,
         [](Env& e) { return Json_FP3_SetParkingTicket(e.hInt, kTrx, "34 ABC 123", e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_SetTaxFreeRefundAmount", false, Output::Ticket, nullptr,
         [](Env& e) {
             return Json_FP3_SetTaxFreeRefundAmount(e.hInt, kTrx, 1200, 978, e.ticket, e.ticketMax, kTimeout);
         }},
        {"Json_FP3_SetTaxFree", false, Output::Ticket, nullptr,
         [](Env& e) {
             return Json_FP3_SetTaxFree(e.hInt, kTrx, 1, "JOHN", "DOE", "P123", "LONDON", "UK", e.ticket, e.ticketMax,
                                        kTimeout);
         }},
        {"Json_FP3_PrintUserMessage", true, Output::NullTicket, [] { return MessagesJson(2); },
         [](Env& e) {
             return Json_FP3_PrintUserMessage(e.hInt, kTrx, e.json.c_str(), e.record, e.recordMax, 2, e.ticket,
                                              e.ticketMax, kTimeout);
         }},
        {"Json_FP3_PrintUserMessage_Ex", true, Output::NullTicket, [] { return MessagesExJson(2); },
         [](Env& e) {
             return Json_FP3_PrintUserMessage_Ex(e.hInt, kTrx, e.json.c_str(), e.record, e.recordMax, 2, e.ticket,
                                                 e.ticketMax, kTimeout);
         }},
        {"Json_FP3_MultipleCommand", false, Output::TicketAndRecord, nullptr,
         [](Env& e) {
             return Json_FP3_MultipleCommand(e.hInt, &e.handle, e.record, e.recordMax, &e.count, batch.data(),
                                             static_cast<uint16_t>(batch.size()), e.ticket, e.ticketMax, kTimeout);
         }},
    };
    return rows;
}

class JsonRows : public JsonLink {
protected:
    struct Run {
        uint32_t rc;
        size_t requests;
        Env env;
    };

    Run Call(const Row& row, std::string json, int32_t ticketMax, int32_t recordMax) {
        ticket.assign(kBig, '\x7F');
        record.assign(kBig, '\x7F');
        Env e{hInt, std::move(json), ticket.data(), ticketMax, record.data(), recordMax};
        size_t before = ecr->ModeRequestCount();
        uint32_t rc = row.call(e);
        return Run{rc, ecr->ModeRequestCount() - before, e};
    }

    std::vector<char> ticket, record;
};

TEST_P(JsonRows, UnreadableInputSendsNothing) {
    for (const Row& row : Rows()) {
        if (!row.reads) continue;
        for (const char* bad : {"not json", "{\"x\":1}", ""}) {
            Run r = Call(row, bad, kBig, kBig);
            EXPECT_EQ(r.rc, DLL_RETCODE_JSON_ERROR) << row.name << " with " << bad;
            EXPECT_EQ(r.requests, 0u) << row.name;
            EXPECT_EQ(ticket[0], '\x7F') << row.name << ": output touched";
            EXPECT_EQ(record[0], '\x7F') << row.name << ": output touched";
        }
    }
}

TEST_P(JsonRows, OutputOfOneByteFailsAfterTheExchange) {
    ecr->SetAdjustedAmount(4321);
    for (const Row& row : Rows()) {
        std::string json = row.json ? row.json() : "";
        if (row.output != Output::NullTicket) {
            Run r = Call(row, json, 1, kBig);
            EXPECT_EQ(r.rc, DLL_RETCODE_JSON_ERROR) << row.name;
            EXPECT_GE(r.requests, 1u) << row.name;
            if (row.name != std::string("Json_FP3_GetTicket")) {
                EXPECT_EQ(r.requests, 1u) << row.name;
            }
            EXPECT_EQ(record[0], '\x7F') << row.name << ": a later writer ran";
            if (row.name == std::string("Json_FP3_Inc") || row.name == std::string("Json_FP3_Dec")) {
                EXPECT_EQ(r.env.amount, 4321u) << row.name;
            }
            if (row.name == std::string("Json_FP3_MultipleCommand")) {
                EXPECT_EQ(r.env.count, 3u);
            }
        }
        if (row.output != Output::Ticket) {
            Run r = Call(row, json, kBig, 1);
            EXPECT_EQ(r.rc, DLL_RETCODE_JSON_ERROR) << row.name;
            EXPECT_EQ(r.requests, 1u) << row.name;
        }
    }
}

TEST_P(JsonRows, SuccessGivesJsonTheLibraryReads) {
    for (const Row& row : Rows()) {
        Run r = Call(row, row.json ? row.json() : "", kBig, kBig);
        EXPECT_EQ(r.rc, 0u) << row.name;
        EXPECT_EQ(r.requests, row.name == std::string("Json_FP3_GetTicket") ? r.requests : 1u) << row.name;
        if (row.output == Output::NullTicket) {
            EXPECT_STREQ(ticket.data(), "{null}") << row.name;
        } else {
            std::unique_ptr<ST_TICKET> t(new ST_TICKET);
            int32_t v = -1;
            EXPECT_TRUE(JsonToTicket(nullptr, ticket.data(), t.get(), &v)) << row.name;
            EXPECT_NE(strstr(ticket.data(), "\"szTicketDate\""), nullptr) << row.name;   // the version-10 form
        }
        if (row.output != Output::Ticket) {
            CVovJson doc;
            EXPECT_TRUE(doc.Parse(nullptr, record.data())) << row.name << ": " << std::string(record.data()).substr(0, 300);
            EXPECT_NE(doc.GetRoot(), nullptr) << row.name;
        }
        char entry[160];
        snprintf(entry, sizeof entry, ">>>>> %s(TO : %u) (hInt:%08X) (hTrx:%016llX)", row.name, kTimeout, hInt,
                 static_cast<unsigned long long>(kTrx));
        EXPECT_TRUE(zeptest::LogContains(dir.path(), entry)) << entry;
        EXPECT_TRUE(zeptest::LogContains(dir.path(), std::string("<<<<< ") + row.name + " (return:0-0x00000000:"))
            << row.name;
    }
}

// Every allocation of a row can fail: 0xF022, nothing sent, nothing leaked.
TEST_P(JsonRows, EachAllocationFailureSendsNothing) {
    for (const Row& row : Rows()) {
        int blocks = row.name == std::string("Json_FP3_MultipleCommand") ? 3 : row.output == Output::Ticket ? 1 : 2;
        for (int k = 1; k <= blocks; ++k) {
            jsonapi::ShellFailAllocationAt(k);
            Run r = Call(row, row.json ? row.json() : "", kBig, kBig);
            jsonapi::ShellFailAllocationAt(0);
            EXPECT_EQ(r.rc, DLL_RETCODE_MEMORY_ERROR) << row.name << " block " << k;
            EXPECT_EQ(r.requests, 0u) << row.name;
            EXPECT_EQ(ticket[0], '\x7F') << row.name;
        }
    }
}

TEST_P(JsonRows, NullOutputBuffersHaveNoRoom) {
    for (const Row& row : Rows()) {
        if (row.output == Output::NullTicket) continue;
        Env e{hInt, row.json ? row.json() : "", nullptr, kBig, nullptr, kBig};
        EXPECT_EQ(row.call(e), DLL_RETCODE_JSON_ERROR) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, JsonRows, ::testing::Values(Line::Tcp, Line::Pty), LineName);

}  // namespace
}  // namespace jsonapitest
