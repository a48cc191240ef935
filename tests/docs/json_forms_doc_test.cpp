// The reference of the JSON forms as a user reads it: every sample text in
// docs/json-forms.md goes, as written there, through an export that reads
// its form, against the simulated ECR.
#include <functional>
#include <set>

#include "../jsonapi/JsonApiSupport.h"
#include "DocSamples.h"

namespace jsonapitest {
namespace {

using docstest::Doc;
using docstest::LoadDoc;

// Carries one sample and the shared buffers into a Reader's call. The test fills the first four
// members by position, so their order must stay; the rest start at 0 for each sample. The json
// pointer and both references are borrowed, so the Doc and the vectors must outlive the call.
struct Env {
    uint32_t hInt;
    const char* json;
    std::vector<char>& out;
    std::vector<char>& ticket;
    // Places for the counts and indexes some exports hand back. The tests don't look at them; they
    // only give those calls somewhere to write.
    uint8_t total = 0, received = 0;
    uint16_t index = 0, total16 = 0, count16 = 0;
    uint32_t amount = 0;

    char* Out() { return out.data(); }
    // Half of the buffer, so that a call with two JSON outputs can use Out() and Second() with
    // this same size and neither runs into the other.
    int32_t OutMax() const { return static_cast<int32_t>(out.size() / 2); }
    char* Second() { return out.data() + out.size() / 2; }
    char* Ticket() { return ticket.data(); }
    int32_t TicketMax() const { return static_cast<int32_t>(ticket.size()); }
};

// Ties a form to one export that reads it. The form must be spelled as the document's heading,
// since it is the key into Doc::samples and is compared with Doc::read.
struct Reader {
    const char* form;
    std::function<uint32_t(Env&)> call;
    bool mustSucceed;   // the simulated ECR serves it whole
};

// Builds the table once and shares it between both tests. The entries run in this order on one
// link, so an earlier call can change what the simulated ECR answers to a later one. A form marked
// as read in the document needs an entry here.
const std::vector<Reader>& Readers() {
    static const std::vector<Reader> r = {
        {"Item", [](Env& e) { return Json_FP3_ItemSale(e.hInt, kTrx, e.json, e.Out(), e.OutMax(), e.Ticket(), e.TicketMax(), kTimeout); }, true},
        {"Payment request", [](Env& e) { return Json_FP3_Payment(e.hInt, kTrx, e.json, e.Out(), e.OutMax(), e.Ticket(), e.TicketMax(), kTimeout); }, true},
        {"Ticket", [](Env& e) { return Json_FP3_SetCurrencyProfileIndex(e.hInt, kTrx, 1, e.json, kTimeout); }, false},
        {"Invoice", [](Env& e) { return Json_FP3_SetInvoice(e.hInt, kTrx, e.json, e.Out(), e.OutMax(), e.Ticket(), e.TicketMax(), kTimeout); }, false},
        {"Pairing request", [](Env& e) { return Json_FP3_StartPairingInit(e.hInt, e.json, e.Out(), e.OutMax()); }, true},
        {"Tax rates", [](Env& e) { return Json_FP3_GetTaxRates(e.hInt, &e.total, &e.received, e.json, e.Out(), e.OutMax(), 2); }, false},
        {"Departments", [](Env& e) { return Json_FP3_SetDepartments(e.hInt, e.json, e.Out(), e.OutMax(), 2, "0000"); }, false},
        {"Cashiers", [](Env& e) { return Json_FP3_GetCashierTable(e.hInt, &e.total, &e.received, e.json, e.Out(), e.OutMax(), 2, &e.index); }, false},
        {"Ticket header", [](Env& e) { return Json_FP3_GetTicketHeader(e.hInt, 0, e.json, e.Out(), e.OutMax(), &e.index, kTimeout); }, false},
        {"Currency profiles", [](Env& e) { return Json_FP3_GetCurrencyProfile(e.hInt, e.json, e.Out(), e.OutMax()); }, false},
        {"PLU record", [](Env& e) {
             // This export takes two JSON inputs, so the sample of the other form fills the second
             // one. The text is static: the file is loaded once, and the pointer from c_str()
             // stays valid after the temporary Doc is gone.
             static const std::string groups = LoadDoc().samples["PLU groups"];
             return Json_FP3_GetPLU(e.hInt, "8690000000001", e.json, e.Out(), e.OutMax(), groups.c_str(), e.Second(), e.OutMax(), 2, kTimeout);
         }, false},
        {"PLU groups", [](Env& e) {
             // The mirror of the entry above: here the groups are the sample under test and the
             // record is the companion text.
             static const std::string plu = LoadDoc().samples["PLU record"];
             return Json_FP3_GetPLU(e.hInt, "8690000000001", plu.c_str(), e.Out(), e.OutMax(), e.json, e.Second(), e.OutMax(), 2, kTimeout);
         }, false},
        {"Payment applications", [](Env& e) { return Json_FP3_GetPaymentApplicationInfo(e.hInt, &e.total, &e.received, e.json, e.Out(), e.OutMax(), 2); }, false},
        {"Loyalty customer query", [](Env& e) { return Json_FP3_LoyaltyCustomerQuery(e.hInt, kTrx, e.json, e.Out(), e.OutMax(), e.Ticket(), e.TicketMax(), kTimeout); }, false},
        {"Card", [](Env& e) { return Json_FP3_FunctionReadCard(e.hInt, 3, e.json, e.Out(), e.OutMax(), kTimeout); }, false},
        {"User message lines", [](Env& e) { return Json_FP3_PrintUserMessage(e.hInt, kTrx, e.json, e.Out(), e.OutMax(), 2, e.Ticket(), e.TicketMax(), kTimeout); }, false},
        {"Long user message lines", [](Env& e) { return Json_FP3_PrintUserMessage_Ex(e.hInt, kTrx, e.json, e.Out(), e.OutMax(), 2, e.Ticket(), e.TicketMax(), kTimeout); }, false},
        {"Online invoice", [](Env& e) { return Json_FP3_SetOnlineInvoice(e.hInt, kTrx, e.json, e.Ticket(), e.TicketMax(), kTimeout); }, false},
        {"Tax-free buyer", [](Env& e) { return Json_FP3_SetTaxFreeInfo(e.hInt, kTrx, e.json, e.Ticket(), e.TicketMax(), kTimeout); }, false},
        {"SMM", [](Env& e) { return Json_FP3_SendSMMData(e.hInt, kTrx, e.json, e.Ticket(), e.TicketMax(), kTimeout); }, false},
        {"SMM information slip", [](Env& e) { return Json_FP3_SendSMMBilgiFisiData(e.hInt, kTrx, e.json, e.Ticket(), e.TicketMax(), kTimeout); }, false},
        {"Expense voucher", [](Env& e) { return Json_FP3_SendGiderPusulasi(e.hInt, kTrx, e.json, e.Ticket(), e.TicketMax(), kTimeout); }, false},
        {"E-ticket", [](Env& e) { return Json_FP3_SendEBilet(e.hInt, kTrx, e.json, e.Ticket(), e.TicketMax(), kTimeout); }, false},
        {"E-waybill", [](Env& e) { return Json_FP3_SendEIrsaliyeInfo(e.hInt, kTrx, e.json, e.Ticket(), e.TicketMax(), kTimeout); }, false},
        {"Loyalty process", [](Env& e) {
             // The ticket sample is only the companion input here; it has its own entry, where it
             // is the text under test.
             static const std::string ticket = LoadDoc().samples["Ticket"];
             return Json_FP3_LoyaltyProcess(e.hInt, kTrx, e.json, e.Out(), e.OutMax(), ticket.c_str(), kTimeout);
         }, false},
        {"Payment slip", [](Env& e) { return Json_FP3_PrintPaymentTicket(e.hInt, kTrx, e.json, kTimeout); }, false},
        {"Transaction inquiry", [](Env& e) { return Json_FP3_FunctionTransactionInquiry(e.hInt, e.json, e.Out(), e.OutMax(), kTimeout); }, false},
        {"Unique ids", [](Env& e) { return Json_FP3_FunctionGetUniqueIdList(e.hInt, e.json, e.Out(), e.OutMax(), 2, 0, &e.total16, &e.count16, kTimeout); }, false},
        {"Reset window", [](Env& e) { return Json_FP3_Set24HResetTime(e.hInt, e.json, e.Out(), e.OutMax(), kTimeout); }, false},
        {"Date dialog", [](Env& e) {
             // Only builds a command group in local memory, with no exchange over hInt, so nothing
             // depends on the ECR's state.
             uint8_t group[512];
             const int32_t n = Json_prepare_Date(group, 512, 0xDFEF01, "T", "X", "DD/MM/YYYY", e.json, e.Out(), e.OutMax(), 7000);
             // A builder returns a byte count, while the exports return 0 for success. A positive
             // count therefore becomes 0, and a negative result is cast as the test casts its JSON
             // error code.
             return n > 0 ? 0u : static_cast<uint32_t>(n);
         }, true},
        {"Report parameters", [](Env& e) { return Json_FP3_FunctionReadZReport(e.hInt, e.json, e.Out(), e.OutMax(), kTimeout); }, false},
        {"Journal application info", [](Env& e) { return Json_FP3_FunctionEkuSeek(e.hInt, e.json, e.Out(), e.OutMax(), kTimeout); }, false},
        {"Files", [](Env& e) { return Json_FP3_FileSystem_DirListFiles(e.hInt, "/LOG", e.json, e.Out(), e.OutMax(), 2, &e.count16); }, false},
        {"Journal header", [](Env& e) { return Json_FP3_FunctionEkuReadHeader(e.hInt, 0, e.json, e.Out(), e.OutMax(), kTimeout); }, false},
        {"Journal module info", [](Env& e) { return Json_FP3_FunctionEkuReadInfo(e.hInt, 1, e.json, e.Out(), e.OutMax(), kTimeout); }, false},
        {"Module usage", [](Env& e) { return Json_FP3_FunctionModuleReadInfo(e.hInt, 0xDF41, e.json, e.Out(), e.OutMax(), kTimeout); }, false},
        {"Interface settings", [](Env& e) {
             // The new interface gets a handle of its own, so hInt stays the one the fixture
             // opened. The global settings follow as the last entry, so no other sample runs after
             // they are changed.
             uint32_t h = 0;
             return Json_FP3_CreateInterface(&h, "DOCS", 0, e.json);
         }, true},
        {"Global settings", [](Env& e) { return Json_FP3_UpdateGlobalXmlData(e.json); }, true},
    };
    return r;
}

using JsonFormsDoc = JsonLink;

// A form some export reads has its sample run here.
TEST_P(JsonFormsDoc, EveryReadFormHasItsSampleRun) {
    const Doc d = LoadDoc();
    // Without this check a document that could not be opened would give an empty set, and the loop
    // below would pass without checking a thing.
    ASSERT_FALSE(d.read.empty()) << "docs/json-forms.md has no forms";
    std::set<std::string> run;
    for (const Reader& r : Readers()) run.insert(r.form);
    // Checked in one direction only: a read form needs an entry, while an entry whose form is not
    // marked as read is not reported here.
    for (const std::string& form : d.read) EXPECT_TRUE(run.count(form)) << form << " has a reader but no sample run";
}

TEST_P(JsonFormsDoc, EverySampleIsReadByItsExport) {
    const Doc d = LoadDoc();
    // Allocated once and reused by each reader, so text from an earlier call can still be in them;
    // the checks below look at return codes only.
    std::vector<char> out(kBig), ticket(kBig);
    for (const Reader& r : Readers()) {
        SCOPED_TRACE(r.form);
        auto s = d.samples.find(r.form);
        // Fatal, because the iterator is dereferenced next. One missing sample ends the whole
        // test, and the trace names its form.
        ASSERT_NE(s, d.samples.end()) << "no sample";
        // LoadDoc joins the lines of a sample without line breaks, so the export gets the JSON as
        // one line.
        Env e{hInt, s->second.c_str(), out, ticket};
        const uint32_t rc = r.call(e);
        // The point of the test is that the text is accepted as its form. An ECR that refuses the
        // command for another reason is tolerated unless mustSucceed is set.
        EXPECT_NE(rc, static_cast<uint32_t>(DLL_RETCODE_JSON_ERROR));
        if (r.mustSucceed) {
            EXPECT_EQ(rc, 0u);
        }
    }
}

// One line type is enough here, since the JSON text is the subject and not the transport.
INSTANTIATE_TEST_SUITE_P(Lines, JsonFormsDoc, ::testing::Values(Line::Tcp), LineName);

}  // namespace
}  // namespace jsonapitest
