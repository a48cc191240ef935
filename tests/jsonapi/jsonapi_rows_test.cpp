// Every JSON export row against the simulated ECR: a reader that fails sends
// nothing, a writer that fails comes after the twin's one exchange with its
// out-pointers set, a success hands back JSON the library reads, and each
// row writes its entry line with the time-out and its exit line.
#include <functional>
#include <map>

#include "JsonApiSupport.h"

namespace jsonapitest {
namespace {

// One call's arguments and out-values. Both places that build it fill the first six fields by
// position (hInt, json, ticket, ticketMax, record, recordMax), so their order must not change; the
// rest keep the defaults given here. The row lambdas pass the address of these fields to the
// exports, so a test can read afterwards what a call stored.
struct Env {
    uint32_t hInt;
    std::string json;
    char* ticket;
    // Room claimed to the export, not the real size of the buffer: tests pass 1 here while the
    // buffer behind it stays kBig bytes long.
    int32_t ticketMax;
    // Receives whatever JSON the row writes besides the ticket. Two rows also place a second
    // output at record + kBig / 2, so a buffer given here has to be kBig bytes long.
    char* record;
    int32_t recordMax;
    uint32_t amount = 0;      // Inc / Dec out-pointer
    uint16_t count = 0;       // MultipleCommand out-pointer
    uint64_t handle = kTrx;   // MultipleCommand in and out
    uint8_t total = 0, received = 0;   // table reads
    uint16_t index = 0;
    uint16_t total16 = 0, count16 = 0;   // the unique-id and handle lists
};

// Which of the two output buffers a row writes, and so which checks apply to it. NullTicket rows
// write a record and, on success, the fixed text {null} in place of a ticket.
enum class Output { Ticket, NullTicket, TicketAndRecord, Record, Nothing };

// One export under test. The table fills it by position, and the tests loop over the table, so a
// new export gets the common checks by adding a row, plus an entry in the helpers below where it
// departs from the rule.
struct Row {
    const char* name;
    // True when the export parses Env::json. The unreadable-input test skips the other rows, and
    // their json member is null.
    bool reads;
    Output output;
    std::function<std::string()> json;   // valid input (readers only)
    // Takes the Env by reference, so that the out-pointers handed to the export land in the
    // caller's copy.
    std::function<uint32_t(Env&)> call;
    // Empty by default, which lets a row end after its call. When set, the success test runs it
    // first and expects the JSON export to return the same code, whether zero or not.
    std::function<uint32_t(uint32_t)> twin = nullptr;   // the twin's own code, where the ECR does not serve it whole
};

// Three commands: the return-record writer leaves out the one of index 0.
std::vector<uint8_t> PretotalGroups() {
    // 64 bytes is only the room offered; prepare_Pretotal returns the length it used and the
    // vector is cut to it, so no padding gets between the copies joined below.
    std::vector<uint8_t> g(64);
    int32_t n = prepare_Pretotal(g.data(), static_cast<int32_t>(g.size()));
    g.resize(static_cast<size_t>(n));
    std::vector<uint8_t> all;
    // Three equal groups back to back. The one-byte-output test relies on this number when it
    // expects the MultipleCommand count to be 3.
    for (int i = 0; i < 3; ++i) all.insert(all.end(), g.begin(), g.end());
    return all;
}

// The table that drives the tests. It is built on the first call and then shared, so rows must
// hold no state of a single test; whatever changes per call travels in the Env.
const std::vector<Row>& Rows() {
    // Static, because the MultipleCommand lambda uses it with an empty capture list and runs long
    // after this function has returned.
    static const std::vector<uint8_t> batch = PretotalGroups();
    // Each entry gives name, reads, output, json, call and, for some, twin. The name must be the
    // export's exact name: the helpers below compare it and the log checks print it.
    static const std::vector<Row> rows = {
        {"Json_FP3_ItemSale", true, Output::TicketAndRecord, [] { return ItemJson(2); },
         [](Env& e) {
             // The record buffer comes before the ticket in the argument list, yet the ticket is
             // the first to be written: the one-byte test expects an untouched record when the
             // ticket has no room.
             return Json_FP3_ItemSale(e.hInt, kTrx, e.json.c_str(), e.record, e.recordMax, e.ticket, e.ticketMax,
                                      kTimeout);
         }},
        {"Json_FP3_Payment", true, Output::TicketAndRecord, [] { return PaymentJson(1); },
         [](Env& e) {
             return Json_FP3_Payment(e.hInt, kTrx, e.json.c_str(), e.record, e.recordMax, e.ticket, e.ticketMax,
                                     kTimeout);
         }},
        {"Json_FP3_ReversePayment", true, Output::TicketAndRecord, [] { return PaymentJson(1); },
         [](Env& e) {
             return Json_FP3_ReversePayment(e.hInt, kTrx, e.json.c_str(), e.record, e.recordMax, 1, e.ticket,
                                            e.ticketMax, kTimeout);
         }},
        {"Json_FP3_SetInvoice", true, Output::TicketAndRecord, [] { return InvoiceJson(); },
         [](Env& e) {
             return Json_FP3_SetInvoice(e.hInt, kTrx, e.json.c_str(), e.record, e.recordMax, e.ticket, e.ticketMax,
                                        kTimeout);
         }},
        {"Json_FP3_Echo", false, Output::Record, nullptr,
         [](Env& e) { return Json_FP3_Echo(e.hInt, e.record, e.recordMax, kTimeout); }},
        {"Json_FP3_StartPairingInit", true, Output::Record, [] { return PairingJson(); },
         [](Env& e) { return Json_FP3_StartPairingInit(e.hInt, e.json.c_str(), e.record, e.recordMax); }},
        {"Json_FP3_GetTaxRates", true, Output::Record, [] { return TaxRatesJson(8); },
         [](Env& e) {
             // The last argument is the number of elements in the input array, here the eight of
             // TaxRatesJson(8). Change both together.
             return Json_FP3_GetTaxRates(e.hInt, &e.total, &e.received, e.json.c_str(), e.record, e.recordMax, 8);
         }},
        {"Json_FP3_GetTaxRates_Ex", true, Output::Record, [] { return TaxRatesJson(4); },
         [](Env& e) {
             // Asks for four rates, as many as TaxRatesJson(4) supplies.
             return Json_FP3_GetTaxRates_Ex(e.hInt, 1, &e.total, &e.received, e.json.c_str(), e.record, e.recordMax,
                                            4);
         }},
        {"Json_FP3_SetDepartments", true, Output::Record, [] { return DepartmentsJson(2); },
         [](Env& e) { return Json_FP3_SetDepartments(e.hInt, e.json.c_str(), e.record, e.recordMax, 2, "0000"); }},
        {"Json_FP3_GetDepartments", true, Output::Record, [] { return DepartmentsJson(8); },
         [](Env& e) {
             // Eight departments, matching the input array and the count used for the direct call
             // in the success test.
             return Json_FP3_GetDepartments(e.hInt, &e.total, &e.received, e.json.c_str(), e.record, e.recordMax, 8);
         }},
        {"Json_FP3_GetDepartments_Ex", true, Output::Record, [] { return DepartmentsJson(4); },
         [](Env& e) {
             // The arguments 2 and 4 are repeated in the success test's direct call to
             // FP3_GetDepartments_Ex; the codes compare like with like only while both places
             // agree.
             return Json_FP3_GetDepartments_Ex(e.hInt, 2, &e.total, &e.received, e.json.c_str(), e.record,
                                               e.recordMax, 4);
         }},
        {"Json_FP3_GetCashierTable", true, Output::Record, [] { return CashiersJson(4); },
         [](Env& e) {
             return Json_FP3_GetCashierTable(e.hInt, &e.total, &e.received, e.json.c_str(), e.record, e.recordMax, 4,
                                             &e.index);
         }},
        {"Json_FP3_GetTicketHeader", true, Output::Record, [] { return HeaderJson(); },
         [](Env& e) {
             return Json_FP3_GetTicketHeader(e.hInt, 0, e.json.c_str(), e.record, e.recordMax, &e.index, kTimeout);
         }},
        {"Json_FP3_GetCurrencyProfile", true, Output::Record, [] { return ProfilesJson(); },
         [](Env& e) { return Json_FP3_GetCurrencyProfile(e.hInt, e.json.c_str(), e.record, e.recordMax); }},
        {"Json_FP3_SetCurrencyProfile", true, Output::Nothing, [] { return ProfilesJson(); },
         [](Env& e) { return Json_FP3_SetCurrencyProfile(e.hInt, "0000", 1, 0, e.json.c_str()); }},
        {"Json_FP3_SetCurrencyProfileIndex", true, Output::Nothing, [] { return TicketJson(); },
         [](Env& e) { return Json_FP3_SetCurrencyProfileIndex(e.hInt, kTrx, 1, e.json.c_str(), kTimeout); }},
        {"Json_FP3_GetPLU", true, Output::Record, [] { return PluJson(); },
         [](Env& e) {
             // A second input document, built once. The unreadable-input test spoils only
             // Env::json, so this one stays valid and the failure seen there comes from the first
             // document.
             static const std::string groups = PluGroupsJson();
             // The second output goes to the upper half of the record buffer. The tests read the
             // record as a string from its start, so they look at the first output only.
             return Json_FP3_GetPLU(e.hInt, "8690000000001", e.json.c_str(), e.record, e.recordMax, groups.c_str(),
                                    e.record + kBig / 2, kBig / 2, 2, kTimeout);
         }},
        {"Json_FP3_GetPaymentApplicationInfo", true, Output::Record, [] { return ApplicationsJson(4); },
         [](Env& e) {
             return Json_FP3_GetPaymentApplicationInfo(e.hInt, &e.total, &e.received, e.json.c_str(), e.record,
                                                       e.recordMax, 4);
         }},
        {"Json_FP3_GetVasApplicationInfo", false, Output::Record, nullptr,
         [](Env& e) { return Json_FP3_GetVasApplicationInfo(e.hInt, &e.total, &e.received, e.record, e.recordMax, 1); }},
        {"Json_FP3_GetVasLoyaltyServiceInfo", false, Output::Record, nullptr,
         [](Env& e) {
             return Json_FP3_GetVasLoyaltyServiceInfo(e.hInt, &e.total, &e.received, e.record, e.recordMax, 1);
         }},
        {"Json_FP3_LoyaltyCustomerQuery", true, Output::TicketAndRecord, [] { return LoyaltyQueryJson(); },
         [](Env& e) {
             return Json_FP3_LoyaltyCustomerQuery(e.hInt, kTrx, e.json.c_str(), e.record, e.recordMax, e.ticket,
                                                  e.ticketMax, kTimeout);
         }},
        {"Json_FP3_LoyaltyDiscount", false, Output::Ticket, nullptr,
         [](Env& e) {
             return Json_FP3_LoyaltyDiscount(e.hInt, kTrx, 0, 100, 0, "C1", "IND", 0, &e.amount, e.ticket, e.ticketMax,
                                             kTimeout);
         }},
        {"Json_FP3_FunctionReadCard", true, Output::Record, [] { return CardJson(); },
         [](Env& e) { return Json_FP3_FunctionReadCard(e.hInt, 3, e.json.c_str(), e.record, e.recordMax, kTimeout); }},
        {"Json_FP3_FunctionBankingRefund", true, Output::Record, [] { return PaymentJson(1); },
         [](Env& e) {
             return Json_FP3_FunctionBankingRefund(e.hInt, e.json.c_str(), e.record, e.recordMax, kTimeout);
         }},
        {"Json_FP3_FunctionVasPaymentRefund", true, Output::Record, [] { return PaymentJson(1); },
         [](Env& e) {
             return Json_FP3_FunctionVasPaymentRefund(e.hInt, e.json.c_str(), e.record, e.recordMax, kTimeout);
         }},
        {"Json_FP3_SendSMMData", true, Output::Ticket, [] { return SmmJson(); },
         [](Env& e) { return Json_FP3_SendSMMData(e.hInt, kTrx, e.json.c_str(), e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_SendSMMBilgiFisiData", true, Output::Ticket, [] { return SmmSlipJson(); },
         [](Env& e) { return Json_FP3_SendSMMBilgiFisiData(e.hInt, kTrx, e.json.c_str(), e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_SendGiderPusulasi", true, Output::Ticket, [] { return VoucherJson(); },
         [](Env& e) { return Json_FP3_SendGiderPusulasi(e.hInt, kTrx, e.json.c_str(), e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_SetOnlineInvoice", true, Output::Ticket, [] { return OnlineInvoiceJson(); },
         [](Env& e) { return Json_FP3_SetOnlineInvoice(e.hInt, kTrx, e.json.c_str(), e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_SetTaxFreeInfo", true, Output::Ticket, [] { return TaxFreeJson(); },
         [](Env& e) { return Json_FP3_SetTaxFreeInfo(e.hInt, kTrx, e.json.c_str(), e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_SendEBilet", true, Output::Ticket, [] { return EBiletJson(); },
         [](Env& e) { return Json_FP3_SendEBilet(e.hInt, kTrx, e.json.c_str(), e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_SendEIrsaliyeInfo", true, Output::Ticket, [] { return WaybillJson(); },
         [](Env& e) { return Json_FP3_SendEIrsaliyeInfo(e.hInt, kTrx, e.json.c_str(), e.ticket, e.ticketMax, kTimeout); }},
        {"Json_FP3_Close", false, Output::Record, nullptr,
         [](Env& e) { return Json_FP3_Close(e.hInt, kTrx, e.record, e.recordMax, kTimeout); }},
        {"Json_FP3_PrintPaymentTicket", true, Output::Nothing,
         [] { return RecordJson<ST_TRANS_PAYMENT_PRINT, TransPaymentPrintToJson>(); },
         [](Env& e) { return Json_FP3_PrintPaymentTicket(e.hInt, kTrx, e.json.c_str(), kTimeout); }},
        {"Json_FP3_FunctionTransactionInquiry", true, Output::Record,
         [] { return RecordJson<ST_TRANS_INQUIRY, TransInquiryToJson>(); },
         [](Env& e) {
             return Json_FP3_FunctionTransactionInquiry(e.hInt, e.json.c_str(), e.record, e.recordMax, kTimeout);
         }},
        {"Json_FP3_LoyaltyProcess", true, Output::Record,
         [] { return RecordJson<ST_LOYALTY_PROCESS, LoyaltyProcessToJson>(); },
         [](Env& e) {
             // The ticket is an input here, not an output. It is built once and stays readable in
             // each test, while Env::json is the document that gets spoiled.
             static const std::string ticket = TicketJson();
             return Json_FP3_LoyaltyProcess(e.hInt, kTrx, e.json.c_str(), e.record, e.recordMax, ticket.c_str(),
                                            kTimeout);
         }},
        {"Json_FP3_GetOnlineInvoiceInfo", false, Output::Record, nullptr,
         [](Env& e) { return Json_FP3_GetOnlineInvoiceInfo(e.hInt, "1234567890", 10, e.record, e.recordMax, kTimeout); }},
        {"Json_FP3_FunctionBankingRefundExt", true, Output::Record, [] { return PaymentJson(1); },
         [](Env& e) {
             // The pointer into the middle of the record buffer is passed without a capacity of
             // its own; starting there leaves it kBig / 2 bytes.
             return Json_FP3_FunctionBankingRefundExt(e.hInt, e.json.c_str(), e.record, e.recordMax,
                                                      e.record + kBig / 2, kTimeout);
         }},
        {"Json_FP3_GetVasPaymentServiceInfo", false, Output::Record, nullptr,
         [](Env& e) {
             return Json_FP3_GetVasPaymentServiceInfo(e.hInt, &e.total, &e.received, e.record, e.recordMax, 1);
         }},
        {"Json_FP3_Get24HResetTime", true, Output::Record, [] { return RecordJson<ST_PCI_24H_RESET_INFO, Pci24hResetInfoToJson>(); },
         [](Env& e) { return Json_FP3_Get24HResetTime(e.hInt, e.json.c_str(), e.record, e.recordMax, kTimeout); }},
        {"Json_FP3_Set24HResetTime", true, Output::Record, [] { return RecordJson<ST_PCI_24H_RESET_INFO, Pci24hResetInfoToJson>(); },
         [](Env& e) { return Json_FP3_Set24HResetTime(e.hInt, e.json.c_str(), e.record, e.recordMax, kTimeout); }},
        {"Json_FP3_GetAllowedKDVInfo", false, Output::Record, nullptr,
         [](Env& e) { return Json_FP3_GetAllowedKDVInfo(e.hInt, e.record, e.recordMax, kTimeout); }},
        {"Json_FP3_GetNACEInfo", false, Output::Record, nullptr,
         [](Env& e) { return Json_FP3_GetNACEInfo(e.hInt, e.record, e.recordMax, kTimeout); }},
        {"Json_FP3_GetLastTransInfo", false, Output::Record, nullptr,
         [](Env& e) { return Json_FP3_GetLastTransInfo(e.hInt, e.record, e.recordMax, kTimeout); }},
        {"Json_FP3_FunctionReadZReport", true, Output::Record, ParametersJson,
         [](Env& e) { return Json_FP3_FunctionReadZReport(e.hInt, e.json.c_str(), e.record, e.recordMax, kTimeout); },
         [](uint32_t h) {
             // The same command through the plain function, with zeroed parameters. Only its
             // return code matters; the report it fills is dropped.
             std::unique_ptr<ST_Z_REPORT> r(new ST_Z_REPORT());
             ST_FUNCTION_PARAMETERS p = {};
             return FP3_FunctionReadZReport(h, &p, r.get(), kTimeout);
         }},
        {"Json_FP3_FunctionReadZReportP16", true, Output::Record, ParametersJson,
         [](Env& e) { return Json_FP3_FunctionReadZReportP16(e.hInt, e.json.c_str(), e.record, e.recordMax, kTimeout); },
         [](uint32_t h) {
             std::unique_ptr<ST_Z_REPORT_P16> r(new ST_Z_REPORT_P16());
             ST_FUNCTION_PARAMETERS p = {};
             return FP3_FunctionReadZReportP16(h, &p, r.get(), kTimeout);
         }},
        {"Json_FP3_FunctionReadDM_Report", true, Output::Record, ParametersJson,
         [](Env& e) { return Json_FP3_FunctionReadDM_Report(e.hInt, e.json.c_str(), e.record, e.recordMax, kTimeout); },
         [](uint32_t h) {
             std::unique_ptr<ST_DM_REPORT> r(new ST_DM_REPORT());
             ST_FUNCTION_PARAMETERS p = {};
             return FP3_FunctionReadDM_Report(h, &p, r.get(), kTimeout);
         }},
        {"Json_FP3_FunctionReports", true, Output::Record, ParametersJson,
         [](Env& e) { return Json_FP3_FunctionReports(e.hInt, 1, e.json.c_str(), e.record, e.recordMax, kTimeout); },
         [](uint32_t h) {
             // Besides the success test, the one-byte and null-buffer tests call this twin too,
             // because this row's code does not depend on the room for its output.
             ST_FUNCTION_PARAMETERS p = {};
             return FP3_FunctionReports(h, 1, &p, kTimeout);
         }},
        {"Json_FP3_FunctionChangeTicketHeader", true, Output::Record, [] { return HeaderJson(); },
         [](Env& e) {
             return Json_FP3_FunctionChangeTicketHeader(e.hInt, "0000", &e.total16, &e.index, e.json.c_str(), e.record,
                                                        e.recordMax, kTimeout);
         },
         [](uint32_t h) {
             // The header is left zeroed and the two counters are thrown away, since the code
             // alone is compared. The text argument is the same as in the row's own call.
             ST_TICKET_HEADER t = {};
             uint16_t a = 0, b = 0;
             return FP3_FunctionChangeTicketHeader(h, "0000", &a, &b, &t, kTimeout);
         }},
        {"Json_FP3_FunctionPaymentCheck", false, Output::Record, nullptr,
         [](Env& e) { return Json_FP3_FunctionPaymentCheck(e.hInt, "0123456789ABCDEF", e.record, e.recordMax, kTimeout); },
         [](uint32_t h) {
             // Uses the same identifier as the row's call, so both ask the ECR the same question.
             std::unique_ptr<ST_PAYMENT_RESPONSE> r(new ST_PAYMENT_RESPONSE());
             return FP3_FunctionPaymentCheck(h, "0123456789ABCDEF", r.get(), kTimeout);
         }},
        {"Json_FP3_FunctionGetUniqueIdList", true, Output::Record, [] { return std::string("[null,null,null,null]"); },
         [](Env& e) {
             // Capacity 4 agrees with the four nulls of the input array and with the four records
             // of the twin below.
             return Json_FP3_FunctionGetUniqueIdList(e.hInt, e.json.c_str(), e.record, e.recordMax, 4, 0, &e.total16,
                                                     &e.count16, kTimeout);
         },
         [](uint32_t h) {
             ST_UNIQUE_ID ids[4] = {};
             uint16_t a = 0, b = 0;
             return FP3_FunctionGetUniqueIdList(h, ids, 4, 0, &a, &b, kTimeout);
         }},
        {"Json_FP3_FunctionBankingBatch", false, Output::Record, nullptr,
         [](Env& e) { return Json_FP3_FunctionBankingBatch(e.hInt, 62, &e.count16, e.record, e.recordMax, kTimeout); },
         [](uint32_t h) {
             // The call takes no capacity, so the array is sized for the largest number of answers
             // the library defines.
             std::unique_ptr<ST_MULTIPLE_BANK_RESPONSE[]> b(new ST_MULTIPLE_BANK_RESPONSE[ZEPLINK_MAX_BANK_RESPONSES]());
             uint16_t n = 0;
             return FP3_FunctionBankingBatch(h, 62, &n, b.get(), kTimeout);
         }},
        {"Json_FP3_FunctionGetHandleList", false, Output::Record, nullptr,
         [](Env& e) {
             // Asks for at most two handles, the size of the twin's array. The success test
             // expects an empty array from this row.
             return Json_FP3_FunctionGetHandleList(e.hInt, e.record, e.recordMax, 0, 0, 2, &e.total16, &e.count16,
                                                   kTimeout);
         },
         [](uint32_t h) {
             ST_HANDLE_LIST l[2] = {};
             uint16_t a = 0, b = 0;
             return FP3_FunctionGetHandleList(h, l, 0, 0, 2, &a, &b, kTimeout);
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
             // The last text is passed as null here, while the row below passes null for the text
             // right after the name, so an absent string is tried in both places.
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
             // The 2 is the number of messages in MessagesJson(2). The ticket buffer is handed
             // over as usual, but on success it is expected to hold {null}.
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
             // The transaction handle goes in and out through the Env, starting as kTrx. The
             // command bytes are the three groups made once at the top of the table, and the count
             // comes back in Env::count.
             return Json_FP3_MultipleCommand(e.hInt, &e.handle, e.record, e.recordMax, &e.count, batch.data(),
                                             static_cast<uint16_t>(batch.size()), e.ticket, e.ticketMax, kTimeout);
         }},
    };
    return rows;
}

// Compares the text, not the pointer. A misspelt name matches no row and raises no error, so the
// exception it was meant to make would silently not apply.
bool Is(const Row& row, const char* name) { return strcmp(row.name, name) == 0; }
// NullTicket is left out on purpose: those rows write no real ticket, so they must skip the checks
// that shrink the ticket's room or parse it.
bool HasTicket(const Row& row) { return row.output == Output::Ticket || row.output == Output::TicketAndRecord; }
// True for Record, TicketAndRecord and NullTicket. A TicketAndRecord row therefore passes through
// both halves of the one-byte test.
bool HasRecord(const Row& row) { return row.output != Output::Ticket && row.output != Output::Nothing; }
// Requests the twin makes: the four packages of a pairing, the pages of a
// read-back (any), one for the rest.
size_t Requests(const Row& row) { return Is(row, "Json_FP3_StartPairingInit") ? 4 : Is(row, "Json_FP3_GetTicket") ? 0 : 1; }
// How many allocations the row makes through the counted allocator. The failure test breaks them
// one at a time from 1 to this number: if it is too low an allocation goes untested, if too high
// the last round fails nothing and the expected memory error does not come.
int Blocks(const Row& row) {
    // Tested by name first, because the general rule at the end would give 2 for a row that writes
    // both ticket and record.
    if (Is(row, "Json_FP3_MultipleCommand")) return 3;
    // Record rows that need one block more than the single one the general rule gives them.
    if (Is(row, "Json_FP3_GetPLU") || Is(row, "Json_FP3_LoyaltyProcess") || Is(row, "Json_FP3_FunctionBankingRefundExt") ||
        Is(row, "Json_FP3_FunctionReadZReport") || Is(row, "Json_FP3_FunctionReadZReportP16") ||
        Is(row, "Json_FP3_FunctionReadDM_Report"))
        return 2;
    if (Is(row, "Json_FP3_Close")) return 1;
    if (row.output == Output::Ticket && row.reads) return 2;   // a document and the ticket
    if (row.output == Output::Ticket && row.reads) return 2;   // the documents
    // Rows without output still need the one block for the document they read.
    if (row.output == Output::Nothing) return 1;
    // What is left: a ticket row that reads nothing or a record row takes 1, except the pairing
    // with 2; rows writing both, and the NullTicket rows, take 2. Json_FP3_Plus thus gives 1 and
    // Json_FP3_ItemSale 2.
    return row.output == Output::Ticket || row.output == Output::Record ? (Is(row, "Json_FP3_StartPairingInit") ? 2 : 1)
                                                                        : 2;
}
// The exports without a handle of a transaction, and whether they show the
// caller's time-out (the others have none and show 0).
const std::map<std::string, bool> kHandleOnly = {
    {"Json_FP3_Echo", true},           {"Json_FP3_StartPairingInit", false}, {"Json_FP3_GetTaxRates", false},
    {"Json_FP3_GetTaxRates_Ex", false}, {"Json_FP3_SetDepartments", false},  {"Json_FP3_GetDepartments", false},
    {"Json_FP3_GetDepartments_Ex", false}, {"Json_FP3_GetCashierTable", false}, {"Json_FP3_GetTicketHeader", true},
    {"Json_FP3_GetCurrencyProfile", false}, {"Json_FP3_SetCurrencyProfile", false}, {"Json_FP3_GetPLU", true},
    {"Json_FP3_GetPaymentApplicationInfo", false}, {"Json_FP3_GetVasApplicationInfo", false},
    {"Json_FP3_GetVasLoyaltyServiceInfo", false}, {"Json_FP3_FunctionReadCard", true},
    {"Json_FP3_FunctionBankingRefund", true}, {"Json_FP3_FunctionVasPaymentRefund", true},
    {"Json_FP3_FunctionTransactionInquiry", true}, {"Json_FP3_GetOnlineInvoiceInfo", true},
    {"Json_FP3_FunctionBankingRefundExt", true}, {"Json_FP3_GetVasPaymentServiceInfo", false},
    {"Json_FP3_Get24HResetTime", true}, {"Json_FP3_Set24HResetTime", true}, {"Json_FP3_GetAllowedKDVInfo", true},
    {"Json_FP3_GetNACEInfo", true}, {"Json_FP3_GetLastTransInfo", true},
    {"Json_FP3_FunctionReadZReport", true}, {"Json_FP3_FunctionReadZReportP16", true},
    {"Json_FP3_FunctionReadDM_Report", true}, {"Json_FP3_FunctionReports", true},
    {"Json_FP3_FunctionChangeTicketHeader", true}, {"Json_FP3_FunctionPaymentCheck", true},
    {"Json_FP3_FunctionGetUniqueIdList", true}, {"Json_FP3_FunctionGetHandleList", true},
    {"Json_FP3_FunctionBankingBatch", true},
};
// The report-function writer never fails: the twin's code stands whatever the room.
bool WriterNeverFails(const Row& row) { return Is(row, "Json_FP3_FunctionReports"); }

// Builds the text expected in the log when the export is entered. A name found in kHandleOnly gets
// the short form; for Json_FP3_GetTaxRates, whose flag is false, that begins >>>>>
// Json_FP3_GetTaxRates(TO : 0) and ends with the interface handle.
std::string EntryLine(const Row& row, uint32_t hInt) {
    char entry[160];
    // A name missing from the map is taken for an export with a transaction handle, so a new
    // export without one has to be added there or its log check fails.
    auto h = kHandleOnly.find(row.name);
    if (h != kHandleOnly.end())
        snprintf(entry, sizeof entry, ">>>>> %s(TO : %u) (hInt:%08X)", row.name, h->second ? kTimeout : 0, hInt);
    else
        snprintf(entry, sizeof entry, ">>>>> %s(TO : %u) (hInt:%08X) (hTrx:%016llX)", row.name, kTimeout, hInt,
                 static_cast<unsigned long long>(kTrx));
    return entry;
}

// Fixture for the table tests. It owns the output buffers and sends a row through Call, which
// gives back the code, the number of requests and the out-values; the tests then inspect the
// buffers directly.
class JsonRows : public JsonLink {
protected:
    // Result of one call. The Env is a copy, but its pointers still lead into the fixture's
    // buffers, whose contents the next Call overwrites.
    struct Run {
        uint32_t rc;
        // Requests the ECR counted during this call alone.
        size_t requests;
        Env env;
    };

    // Runs one row with the given claimed capacities. The buffers are always kBig bytes whatever
    // the capacities say, so a test can claim a single byte and still read the memory behind it.
    Run Call(const Row& row, std::string json, int32_t ticketMax, int32_t recordMax) {
        // Both buffers are refilled before each call with a byte that no JSON text starts with. A
        // first byte still 0x7F then means that the export wrote nothing there, and nothing is
        // left over from the previous row.
        ticket.assign(kBig, '\x7F');
        record.assign(kBig, '\x7F');
        Env e{hInt, std::move(json), ticket.data(), ticketMax, record.data(), recordMax};
        // The ECR's counter runs on through the whole test, so only the difference around the call
        // belongs to this row.
        size_t before = ecr->RequestCount();
        uint32_t rc = row.call(e);
        return Run{rc, ecr->RequestCount() - before, e};
    }

    // Members rather than locals of Call, so the text is still there when the test looks at it
    // after the return.
    std::vector<char> ticket, record;
};

// The reader has to run before anything is sent or written: on bad input the row returns the JSON
// error, the request count stays at 0 and both buffers keep their fill.
TEST_P(JsonRows, UnreadableInputSendsNothing) {
    for (const Row& row : Rows()) {
        if (!row.reads) continue;
        // Three kinds of bad input: text that is not JSON, well-formed JSON with just a foreign
        // key, and no text at all.
        for (const char* bad : {"not json", "{\"x\":1}", ""}) {
            Run r = Call(row, bad, kBig, kBig);
            EXPECT_EQ(r.rc, DLL_RETCODE_JSON_ERROR) << row.name << " with " << bad;
            EXPECT_EQ(r.requests, 0u) << row.name;
            EXPECT_EQ(ticket[0], '\x7F') << row.name << ": output touched";
            EXPECT_EQ(record[0], '\x7F') << row.name << ": output touched";
        }
    }
}

// Shows the order of work: read the input, make the exchange, then write ticket before record.
// With room for one byte the writer fails, but by then the request has gone out and the
// out-pointers are set.
TEST_P(JsonRows, OutputOfOneByteFailsAfterTheExchange) {
    // A value chosen by the test, so finding it in Env::amount proves that the amount came from
    // the ECR and not from the default 0.
    ecr->SetAdjustedAmount(4321);
    for (const Row& row : Rows()) {
        // Rows that read nothing have an empty json function, and calling that would throw, so it
        // is tested first.
        std::string json = row.json ? row.json() : "";
        // First half: no room for the ticket, ample room for the record.
        if (HasTicket(row)) {
            Run r = Call(row, json, 1, kBig);
            EXPECT_EQ(r.rc, DLL_RETCODE_JSON_ERROR) << row.name;
            // The self-employment receipt's twin refuses every call unsent.
            EXPECT_EQ(r.requests >= 1u, !Is(row, "Json_FP3_SendSMMData")) << row.name;
            // Requests gives 0 for a read-back, meaning any number of pages, so the exact count is
            // compared only where one is known.
            if (Requests(row) && !Is(row, "Json_FP3_SendSMMData")) {
                EXPECT_EQ(r.requests, Requests(row)) << row.name;
            }
            // The ticket writer's failure ends the export, so the record writer behind it must not
            // have run.
            EXPECT_EQ(record[0], '\x7F') << row.name << ": a later writer ran";
            // The adjusted amount reaches the caller even though the export returns an error,
            // since it was stored during the exchange.
            if (Is(row, "Json_FP3_Inc") || Is(row, "Json_FP3_Dec")) {
                EXPECT_EQ(r.env.amount, 4321u) << row.name;
            }
            // Likewise the count of commands is already set, one for each of the three groups
            // sent.
            if (Is(row, "Json_FP3_MultipleCommand")) {
                EXPECT_EQ(r.env.count, 3u);
            }
        }
        // Second half: ample room for the ticket, one byte for the record. This is where
        // NullTicket rows are covered.
        if (HasRecord(row)) {
            Run r = Call(row, json, kBig, 1);
            // The twin is run here, after Call has taken its count, so its own request does not
            // disturb the number checked below.
            EXPECT_EQ(r.rc, WriterNeverFails(row) ? row.twin(hInt) : DLL_RETCODE_JSON_ERROR) << row.name;
            if (WriterNeverFails(row)) {
                EXPECT_EQ(record[0], '\x7F') << row.name << ": no room for \"{}\"";
            }
            EXPECT_EQ(r.requests, Requests(row) ? Requests(row) : r.requests) << row.name;
        }
    }
}

// With full room the export must return what the plain function returns, and its output must be
// readable. The output checks run whatever the code is: a row whose expected code is not 0 still
// has to leave valid JSON.
TEST_P(JsonRows, SuccessGivesJsonTheLibraryReads) {
    for (const Row& row : Rows()) {
        // Where this ECR does not serve the command whole, the twin's own
        // code comes back.
        uint32_t expected = 0;
        // The code is taken from a direct call on the same link instead of being fixed here, so
        // the row is held to whatever this ECR answers.
        if (Is(row, "Json_FP3_Echo")) {
            ST_ECHO echo;
            memset(&echo, 0, sizeof echo);
            expected = FP3_Echo(hInt, &echo, kTimeout);
        }
        uint8_t total = 0, received = 0;
        if (Is(row, "Json_FP3_GetTaxRates")) {
            ST_TAX_RATE rates[8] = {};
            expected = FP3_GetTaxRates(hInt, &total, &received, rates, 8);
        }
        // One array serves both exports: the first asks for eight departments, the other for four.
        if (Is(row, "Json_FP3_GetDepartments") || Is(row, "Json_FP3_GetDepartments_Ex")) {
            ST_DEPARTMENT d[8] = {};
            expected = Is(row, "Json_FP3_GetDepartments") ? FP3_GetDepartments(hInt, &total, &received, d, 8)
                                                          : FP3_GetDepartments_Ex(hInt, 2, &total, &received, d, 4);
        }
        // This twin refuses the call before sending, so the code is given as a constant.
        if (Is(row, "Json_FP3_SendSMMData")) expected = 0xF040;
        // Comes last, so that a row's own twin decides over the cases above.
        if (row.twin) expected = row.twin(hInt);
        Run r = Call(row, row.json ? row.json() : "", kBig, kBig);
        EXPECT_EQ(r.rc, expected) << row.name;
        // A refused call sends nothing, so its count is not compared. For the others a Requests
        // value of 0 makes the next check compare the count with itself, which accepts any number
        // of pages.
        if (expected != 0xF040) {
            EXPECT_EQ(r.requests, Requests(row) ? Requests(row) : r.requests) << row.name;
        }
        // Tested before HasTicket, since {null} is not a ticket the reader below could be asked to
        // take.
        if (row.output == Output::NullTicket) {
            EXPECT_STREQ(ticket.data(), "{null}") << row.name;
        } else if (HasTicket(row)) {
            std::unique_ptr<ST_TICKET> t(new ST_TICKET);
            int32_t v = -1;
            EXPECT_TRUE(JsonToTicket(nullptr, ticket.data(), t.get(), &v)) << row.name;
            EXPECT_NE(strstr(ticket.data(), "\"szTicketDate\""), nullptr) << row.name;   // the version-10 form
        }
        // The report function writes only "{}"; this ECR holds no handles.
        if (WriterNeverFails(row)) {
            EXPECT_STREQ(record.data(), "{}");
        } else if (Is(row, "Json_FP3_FunctionGetHandleList")) {
            EXPECT_STREQ(record.data(), "[]");
        } else if (HasRecord(row)) {
            // The content is not judged here, only that the library's own parser accepts the text
            // and finds a root. The message shows at most 300 characters of it.
            CVovJson doc;
            EXPECT_TRUE(doc.Parse(nullptr, record.data())) << row.name << ": " << std::string(record.data()).substr(0, 300);
            EXPECT_NE(doc.GetRoot(), nullptr) << row.name;
        }
        std::string entry = EntryLine(row, hInt);
        EXPECT_TRUE(zeptest::LogContains(dir.path(), entry)) << entry;
        char exit[128];
        // The code appears in decimal and in hexadecimal: 0xF040 gives return:61504-0x0000F040.
        // The match stops at the colon, so what the log writes after it is not compared.
        snprintf(exit, sizeof exit, "<<<<< %s (return:%d-0x%08X:", row.name, static_cast<int>(expected), expected);
        EXPECT_TRUE(zeptest::LogContains(dir.path(), exit)) << exit;
    }
}

// Every allocation of a row can fail: 0xF022, nothing sent, nothing leaked.
TEST_P(JsonRows, EachAllocationFailureSendsNothing) {
    // Fails the allocations of each row one by one. As no request may be sent, the blocks must all
    // be obtained before the exchange starts.
    for (const Row& row : Rows()) {
        // Counts from 1, because 0 is the value that switches the failure off.
        for (int k = 1; k <= Blocks(row); ++k) {
            jsonapi::ShellFailAllocationAt(k);
            Run r = Call(row, row.json ? row.json() : "", kBig, kBig);
            // Switched off right after the call, before any check, so that the setting cannot
            // spill over into the next round.
            jsonapi::ShellFailAllocationAt(0);
            EXPECT_EQ(r.rc, DLL_RETCODE_MEMORY_ERROR) << row.name << " block " << k;
            EXPECT_EQ(r.requests, 0u) << row.name;
            EXPECT_EQ(ticket[0], '\x7F') << row.name;
            // The tax-rate read empties its output when its list cannot be had.
            bool empties = Is(row, "Json_FP3_GetTaxRates") || Is(row, "Json_FP3_GetVasApplicationInfo");
            // Two rows are expected to leave an empty string, the others the untouched fill.
            EXPECT_EQ(record[0], empties ? '\0' : '\x7F') << row.name;
        }
    }
}

// A null buffer must count as no room even when the capacity beside it says kBig, so the result is
// the same JSON error that a buffer too small gives.
TEST_P(JsonRows, NullOutputBuffersHaveNoRoom) {
    for (const Row& row : Rows()) {
        // Rows of kind Nothing have no output to take away, and NullTicket rows are left out as
        // well.
        if (row.output == Output::NullTicket || row.output == Output::Nothing) continue;
        // Built by hand, because Call always supplies real buffers.
        Env e{hInt, row.json ? row.json() : "", nullptr, kBig, nullptr, kBig};
        EXPECT_EQ(row.call(e), WriterNeverFails(row) ? row.twin(hInt) : DLL_RETCODE_JSON_ERROR) << row.name;
    }
}

// Runs the five tests above once over Tcp and once over Pty, each with a fresh fixture; LineName
// supplies the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Lines, JsonRows, ::testing::Values(Line::Tcp, Line::Pty), LineName);

}  // namespace
}  // namespace jsonapitest
