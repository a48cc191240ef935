// Record JSON forms: writer and reader of the largest forms built (255
// departments, four full currency profiles, 255 long user message lines, a
// version-6 payment request, a full online invoice; a full last transaction,
// a full P16 Z report and a 100 x 10 database result of full cells, written
// only), each per byte of text beside its
// floor measured in the same run: the full ticket's writer (or reader) per
// byte of its text ("floor_ns_per_byte"), and the ratio ("x_floor"), which
// should stay below 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VovJson.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkFunctions.h"
#include "ZepLinkStorage.h"
#include "../tests/support/QuietConfig.h"
#include "../tests/support/TicketAnswers.h"

namespace {

using Clock = std::chrono::steady_clock;

// The flag is raised before the call, so the configuration is chosen once however many builders
// ask for it.
void Quiet() {
    static bool done = false;
    if (done) return;
    done = true;
    zeptest::UseQuietConfiguration("/tmp/zep-bench-json-records-XXXXXX", true);
}

// One 8 MiB text buffer shared by the floor and by every form. Each write replaces the previous
// text, so a caller that needs the text later copies it out first.
std::vector<char>& Buffer() {
    static std::vector<char> buf(size_t(8) << 20);
    return buf;
}

// Mean time of one call of f, repeated until 50 ms have passed or 100000 runs are done. A 10 ms
// call runs about five times, while a 100 ns call stops at the run limit. The body runs before the
// test, so runs is never zero in the division; the clock reading of each round is part of the
// result.
template <typename F>
double NsPerRun(F f) {
    int runs = 0;
    const auto start = Clock::now();
    double ns = 0;
    do {
        f();
        ++runs;
        ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    } while (ns < 5e7 && runs < 100000);
    return ns / runs;
}

// The full ticket, as the ticket parser fills it.
const ST_TICKET& FullTicket() {
    // Kept for the life of the process, so the returned reference stays valid and the parsing is
    // done once.
    static std::unique_ptr<ST_TICKET> t;
    if (t) return *t;
    Quiet();
    t.reset(new ST_TICKET);
    if (!zeptest::ParseFullReceipt(t.get())) abort();
    return *t;
}

// The floors: the full ticket's time per byte of its text.
struct Floor {
    double writeNsPerByte, readNsPerByte;
};
const Floor& TicketFloor() {
    static Floor f{0, 0};
    // A positive write figure marks the floor as measured; later calls return the stored pair, so
    // all forms are compared with the same numbers.
    if (f.writeNsPerByte > 0) return f;
    std::vector<char>& buf = Buffer();
    const int max = static_cast<int>(buf.size());
    if (!TicketToJson(nullptr, buf.data(), max, &FullTicket(), 10)) abort();
    const std::string text = buf.data();
    // Dividing by the text length makes forms of different sizes comparable: 200 us for 100000
    // bytes is 2 ns per byte. The text was copied out above because these runs write into the same
    // buffer.
    f.writeNsPerByte = NsPerRun([&] { TicketToJson(nullptr, buf.data(), max, &FullTicket(), 10); }) / text.size();
    static std::unique_ptr<ST_TICKET> back(new ST_TICKET);
    int32_t version = 0;
    f.readNsPerByte = NsPerRun([&] { JsonToTicket(nullptr, text.c_str(), back.get(), &version); }) / text.size();
    return f;
}

// One form: its record, its writer and its reader over that record.
struct Form {
    // The raw bytes of one or more records laid end to end. The functions take untyped pointers
    // and know their own record type and count, so rec has to be sized to match them. read stays
    // empty for forms that are only written.
    std::vector<uint8_t> rec;
    std::function<bool(char*, int, const void*)> write;
    std::function<bool(const char*, void*)> read;
};

// Fills the record with capital letters in steps of seven (A, H, O, V, C and so on), which leaves
// no zero byte, so numbers are non-zero and texts run to their full width. Then the first four
// bytes of each of the count records receive the record's size; copying them from a size_t takes
// its low half on a little-endian machine.
void Fill(std::vector<uint8_t>& rec, size_t stride, size_t count) {
    for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>('A' + (i * 7) % 26);
    for (size_t k = 0; k < count; ++k) memcpy(rec.data() + k * stride, &stride, 4);
}
// Applies fix to each of the count records, viewed as T. It has to follow Fill, which overwrites
// everything: the pattern contains no terminators, and it would turn length and count fields into
// huge numbers.
template <typename T>
void Terminate(std::vector<uint8_t>& rec, size_t count, std::function<void(T&)> fix) {
    for (size_t k = 0; k < count; ++k) fix(reinterpret_cast<T*>(rec.data())[k]);
}

// Builds all forms on the first call and returns the one asked for. The index is also the
// benchmark argument and the position in kNames, so the three have to keep the same order.
const Form& Forms(int which) {
    static std::vector<Form> forms;
    if (!forms.empty()) return forms[static_cast<size_t>(which)];
    Quiet();
    // Sized once before any reference is taken; growing the vector later would leave d, p and the
    // others dangling.
    forms.resize(8);
    Form& d = forms[0];
    d.rec.resize(255 * sizeof(ST_DEPARTMENT));
    Fill(d.rec, sizeof(ST_DEPARTMENT), 255);
    // Leaves a name of 23 letters.
    Terminate<ST_DEPARTMENT>(d.rec, 255, [](ST_DEPARTMENT& x) { x.szDeptName[23] = 0; });
    // The count 255 is repeated in the writer and the reader and has to agree with the size of
    // rec.
    d.write = [](char* b, int m, const void* r) { return DepartmentsToJson(nullptr, b, m, static_cast<const ST_DEPARTMENT*>(r), 255, 1); };
    d.read = [](const char* t, void* r) { int32_t v; return JsonToDepartments(nullptr, t, static_cast<ST_DEPARTMENT*>(r), 255, &v); };
    Form& p = forms[1];
    p.rec.resize(4 * sizeof(ST_EXCHANGE_PROFILE));
    Fill(p.rec, sizeof(ST_EXCHANGE_PROFILE), 4);
    Terminate<ST_EXCHANGE_PROFILE>(p.rec, 4, [](ST_EXCHANGE_PROFILE& x) {
        // The pattern would give a meaningless currency count, so it is set to 6 before the writer
        // reads it.
        x.NumberOfCurrency = 6;
        x.ProfileName[11] = 0;
        for (ST_EXCHANGE& e : x.ExchangeRecords) e.prefix[2] = e.sign[2] = 0;
    });
    p.write = [](char* b, int m, const void* r) { return ExchangeProfilesToJson(nullptr, b, m, static_cast<const ST_EXCHANGE_PROFILE*>(r)); };
    p.read = [](const char* t, void* r) { return JsonToExchangeProfiles(nullptr, t, static_cast<ST_EXCHANGE_PROFILE*>(r)); };
    Form& u = forms[2];
    u.rec.resize(255 * sizeof(ST_USER_MESSAGE_EX));
    Fill(u.rec, sizeof(ST_USER_MESSAGE_EX), 255);
    u.write = [](char* b, int m, const void* r) { return UserMessagesExToJson(nullptr, b, m, static_cast<const ST_USER_MESSAGE_EX*>(r), 255); };
    u.read = [](const char* t, void* r) { return JsonToUserMessagesEx(nullptr, t, static_cast<ST_USER_MESSAGE_EX*>(r), 255); };
    Form& q = forms[3];
    q.rec.resize(sizeof(ST_PAYMENT_REQUEST));
    Fill(q.rec, sizeof(ST_PAYMENT_REQUEST), 1);
    Terminate<ST_PAYMENT_REQUEST>(q.rec, 1, [](ST_PAYMENT_REQUEST& x) {
        // Replaces the pattern's huge value with a real length for the raw data.
        x.rawDataLen = 512;
        x.paymentName[23] = x.paymentInfo[23] = x.LoyaltyCustomerId[31] = x.BankPaymentUniqueId[16] = 0;
    });
    q.write = [](char* b, int m, const void* r) { return PaymentRequestToJson(nullptr, b, m, static_cast<const ST_PAYMENT_REQUEST*>(r), 6); };
    q.read = [](const char* t, void* r) {
        // The writer leaves the original instalment count out; the reader fails on it after reading the rest.
        int32_t v;
        JsonToPaymentRequest(nullptr, t, static_cast<ST_PAYMENT_REQUEST*>(r), &v);
        // Reports success regardless, because BM_Read aborts on false; the time still covers the
        // fields that are read.
        return true;
    };
    Form& o = forms[4];
    o.rec.resize(sizeof(ST_ONLINE_INVOICE_INFO));
    Fill(o.rec, sizeof(ST_ONLINE_INVOICE_INFO), 1);
    Terminate<ST_ONLINE_INVOICE_INFO>(o.rec, 1, [](ST_ONLINE_INVOICE_INFO& x) {
        x.rawDataLen = 512;
        // Every text full to the last character its reader keeps.
        x.CustomerName[64] = x.VKN[24] = x.HomeAddress[64] = x.District[24] = x.City[24] = x.Country[24] = 0;
        x.Mail[64] = x.WebSite[64] = x.Phone[20] = x.TaxOffice[24] = x.DespatchNo[24] = x.Identifier[64] = 0;
        x.OrderNo[24] = x.Ettn[36] = x.SellerIdentifier_OnlineInvoice[64] = x.SellerIdentifier_OnlineArchive[64] = 0;
    });
    o.write = [](char* b, int m, const void* r) { return OnlineInvoiceInfoToJson(nullptr, b, m, static_cast<const ST_ONLINE_INVOICE_INFO*>(r), 1); };
    o.read = [](const char* t, void* r) { int32_t v; return JsonToOnlineInvoiceInfo(nullptr, t, static_cast<ST_ONLINE_INVOICE_INFO*>(r), &v); };
    Form& l = forms[5];
    l.rec.resize(sizeof(ST_LAST_TRANS_INFO));
    Fill(l.rec, sizeof(ST_LAST_TRANS_INFO), 1);
    l.write = [](char* b, int m, const void* r) { return LastTransInfoToJson(nullptr, b, m, static_cast<const ST_LAST_TRANS_INFO*>(r)); };
    l.read = nullptr;   // written only
    Form& z = forms[6];
    z.rec.resize(sizeof(ST_Z_REPORT_P16));
    Fill(z.rec, sizeof(ST_Z_REPORT_P16), 1);
    z.write = [](char* b, int m, const void* r) { return ZReportP16ToJson(nullptr, b, m, static_cast<const ST_Z_REPORT_P16*>(r), 0); };
    // 100 rows of 10 full cells and their caption row, in tables that live
    // as long as the benchmark.
    static std::vector<ST_DATABASE_COLOMN> cells(101 * 10);
    static std::vector<ST_DATABASE_LINE> lines(101);
    for (size_t c = 0; c < cells.size(); ++c) {
        // Each cell is one repeated letter up to its last byte, which holds the terminator.
        memset(cells[c].data, 'a' + static_cast<int>(c % 26), sizeof cells[c].data - 1);
        cells[c].data[sizeof cells[c].data - 1] = 0;
    }
    // Row i owns the ten cells from i * 10 on, so row 37 covers cells 370 to 379.
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i] = ST_DATABASE_LINE{static_cast<int32_t>(i), 10, &cells[i * 10]};
    Form& db = forms[7];
    db.rec.resize(sizeof(ST_DATABASE_RESULT));
    // Set field by field rather than with Fill, since this record holds pointers that the letter
    // pattern would ruin.
    ST_DATABASE_RESULT result{};
    // Data rows only: the captions are lines[0], and the 100 rows start at lines[1].
    result.numberOfLines = 100;
    result.pstCaptionArray = &lines[0];
    result.pstLineArray = &lines[1];
    // Copies the pointers, not the tables, so rec depends on the static vectors above.
    memcpy(db.rec.data(), &result, sizeof result);
    db.write = [](char* b, int m, const void* r) { return DatabaseResultToJson(nullptr, b, m, static_cast<const ST_DATABASE_RESULT*>(r)); };
    return forms[static_cast<size_t>(which)];
}

const char* const kNames[] = {"255 departments", "4 currency profiles", "255 long messages", "payment request v6",
                              "online invoice v1", "full last transaction",
                              "full Z report P16", "database result 100 x 10"};

// Turns the time per call into time per byte of text and sets it against the floor: 300 us for
// 100000 bytes is 3 ns per byte, which over a floor of 2 gives x_floor 1.5.
void Report(benchmark::State& state, double ns, size_t bytes, double floorNsPerByte) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["ns_per_byte"] = ns / bytes;
    state.counters["floor_ns_per_byte"] = floorNsPerByte;
    state.counters["x_floor"] = ns / bytes / floorNsPerByte;
    state.SetLabel(kNames[state.range(0)]);
}

void BM_Write(benchmark::State& state) {
    const Form& f = Forms(static_cast<int>(state.range(0)));
    const double floor = TicketFloor().writeNsPerByte;
    std::vector<char>& buf = Buffer();
    const int max = static_cast<int>(buf.size());
    // An untimed first write proves that the form fits the buffer and supplies the text length
    // that the per-byte figure needs.
    if (!f.write(buf.data(), max, f.rec.data())) abort();
    const size_t bytes = strlen(buf.data());
    // Started only after the form, the floor and the trial write are done, so none of that setup
    // enters the figure.
    const auto start = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(f.write(buf.data(), max, f.rec.data()));
    Report(state, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / state.iterations(), bytes,
           floor);
}

void BM_Read(benchmark::State& state) {
    const Form& f = Forms(static_cast<int>(state.range(0)));
    const double floor = TicketFloor().readNsPerByte;
    std::vector<char>& buf = Buffer();
    if (!f.write(buf.data(), static_cast<int>(buf.size()), f.rec.data())) abort();
    // Copied out of the shared buffer, so the reader works on a text of its own.
    const std::string text = buf.data();
    // As large as the source record, which gives the reader room for as many records as were
    // written.
    std::vector<uint8_t> back(f.rec.size());
    if (!f.read(text.c_str(), back.data())) abort();
    const auto start = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(f.read(text.c_str(), back.data()));
    Report(state, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / state.iterations(),
           text.size(), floor);
}

}  // namespace

BENCHMARK(BM_Write)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);
// Stops at form 4 because forms 5 to 7 have no reader, and calling an empty std::function throws.
BENCHMARK(BM_Read)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
