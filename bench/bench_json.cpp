// JSON engine: parse and write of the full ticket's JSON (version 10; 512
// items, 24 payments with bank, card and combined parts, 1024 printed lines)
// and of a 150 KB record-like document; the ticket converters themselves;
// and, when their headers are installed, the same bytes through RapidJSON's
// DOM and nlohmann's parser, their trees through their writers.
//
// Every figure has its floor beside it, measured in the same run: for a
// parse a single walk over the same bytes, for a write a copy of the same
// bytes ("floor_ns", and "x_floor" the ratio). "min_max" is the smallest
// max the full ticket's text needs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VovJson.h"
#include "ZepLinkFiscal.h"
#include "../tests/support/QuietConfig.h"
#include "../tests/support/TicketAnswers.h"

#if __has_include(<rapidjson/document.h>)
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#define ZEP_HAVE_RAPIDJSON 1
#endif
#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define ZEP_HAVE_NLOHMANN 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

void Quiet() {
    static bool done = false;
    if (done) return;
    done = true;
    zeptest::UseQuietConfiguration("/tmp/zep-bench-json-XXXXXX", true);
}

// The full ticket as the ticket parser fills it, each payment with a
// combined part of two sub-payments of two VAT shares.
const ST_TICKET& FullTicket() {
    static std::unique_ptr<ST_TICKET> t;
    if (t) return *t;
    Quiet();
    t.reset(new ST_TICKET);
    if (!zeptest::ParseFullReceipt(t.get())) abort();
    for (ST_PAYMENT& p : t->stPayment) {
        ST_COMBINED_PAYMENT& c = p.stBankPayment.stCombinedPayment;
        c.Type = 1;
        c.countOfSubPayment = 2;
        c.Amount = 1000;
        strcpy(c.szTransCode, "TRX0000001");
        for (int k = 0; k < 2; ++k) {
            ST_COMBINED_SUB_PAYMENT& s = c.stPayment[k];
            s.PaymentType = 4;
            s.currencyCode = 949;
            s.Amount = 500;
            strcpy(s.szAcquirerID, "0000AB12");
            strcpy(s.szIssuerID, "0000CD34");
            strcpy(s.szDescription, "KART ODEMESI");
            s.VatCount = 2;
            s.stKdv[0] = {10, {}, 250};
            s.stKdv[1] = {20, {}, 250};
        }
    }
    return *t;
}

std::string TicketText() {
    static std::string text;
    if (!text.empty()) return text;
    std::vector<char> buf(size_t(4) << 20);
    if (!TicketToJson(nullptr, buf.data(), static_cast<int>(buf.size()), &FullTicket(), 10)) abort();
    text = buf.data();
    return text;
}

// Lists of objects of numbers, texts, Base64 and nested arrays, about 150 KB.
std::string RecordText() {
    static std::string text;
    if (!text.empty()) return text;
    Quiet();
    CVovJson doc;
    CVovJsonNode* root = doc.CreateRoot(kJsonStruct);
    root->AddUInt32("version", 3);
    CVovJsonNode* list = root->AddArray("records");
    for (int i = 0; text.size() < 150 * 1024 && i < 100000; ++i) {
        CVovJsonNode* r = list->AddStruct(nullptr);
        r->AddUInt32("id", 100000 + i);
        r->AddInt32("delta", -i);
        r->AddString("name", ("PLU URUN " + std::to_string(i)).c_str());
        uint8_t bytes[24];
        for (int k = 0; k < 24; ++k) bytes[k] = static_cast<uint8_t>(i * 31 + k);
        r->AddBinary("uniqueId", bytes, sizeof bytes);
        CVovJsonNode* rows = r->AddArray("rows");
        for (int k = 0; k < 3; ++k) {
            CVovJsonNode* row = rows->AddStruct(nullptr);
            row->AddUInt16("VatRate", static_cast<uint16_t>(k * 10));
            row->AddUInt32("PaymentAmount", static_cast<uint32_t>(i * k));
        }
        CVovJsonNode* codes = r->AddArray("codes");
        for (int k = 0; k < 4; ++k) codes->AddUInt8(nullptr, static_cast<uint8_t>(k));
        if (i % 64 == 63) {
            std::vector<char> buf(size_t(1) << 20);
            if (!doc.Serialize(buf.data(), static_cast<int>(buf.size()))) abort();
            text = buf.data();
        }
    }
    return text;
}

// The floors: one walk over the bytes; one copy of them.
uint64_t Walk(const std::string& text) {
    uint64_t sum = 0;
    for (unsigned char c : text) sum += c == '"' ? 1 : c;
    return sum;
}

template <typename F>
double NsPerRun(F f) {
    int runs = 0;
    const auto start = Clock::now();
    double ns = 0;
    do {
        f();
        ++runs;
        ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    } while (ns < 2e7 && runs < 100000);
    return ns / runs;
}

double WalkFloor(const std::string& text) {
    return NsPerRun([&] { benchmark::DoNotOptimize(Walk(text)); });
}

double CopyFloor(const std::string& text) {
    static std::vector<char> out;
    out.resize(text.size() + 1);
    return NsPerRun([&] {
        memcpy(out.data(), text.data(), text.size() + 1);
        benchmark::ClobberMemory();
    });
}

// Runs the loop, then reports the floor and the ratio.
template <typename F>
void Measure(benchmark::State& state, const std::string& text, double floorNs, F body) {
    const auto start = Clock::now();
    for (auto _ : state) body();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["floor_ns"] = floorNs;
    state.counters["x_floor"] = ns / floorNs;
}

const std::string& Text(int which) {
    static const std::string ticket = TicketText();
    static const std::string records = RecordText();
    return which == 0 ? ticket : records;
}

void BM_Parse_Zep(benchmark::State& state) {
    const std::string& text = Text(static_cast<int>(state.range(0)));
    CVovJson doc;
    Measure(state, text, WalkFloor(text), [&] {
        if (!doc.Parse(nullptr, text.c_str())) abort();
    });
}

void BM_Write_Zep(benchmark::State& state) {
    const std::string& text = Text(static_cast<int>(state.range(0)));
    CVovJson doc;
    if (!doc.Parse(nullptr, text.c_str())) abort();
    std::vector<char> buf(text.size() * 2 + 64);
    Measure(state, text, CopyFloor(text), [&] {
        if (!doc.Serialize(buf.data(), static_cast<int>(buf.size()))) abort();
    });
}

#ifdef ZEP_HAVE_RAPIDJSON
void BM_Parse_RapidJSON(benchmark::State& state) {
    const std::string& text = Text(static_cast<int>(state.range(0)));
    Measure(state, text, WalkFloor(text), [&] {
        rapidjson::Document d;
        d.Parse(text.c_str());
        if (d.HasParseError()) abort();
        benchmark::DoNotOptimize(d.MemberCount());
    });
}

void BM_Write_RapidJSON(benchmark::State& state) {
    const std::string& text = Text(static_cast<int>(state.range(0)));
    rapidjson::Document d;
    d.Parse(text.c_str());
    if (d.HasParseError()) abort();
    Measure(state, text, CopyFloor(text), [&] {
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> w(out);
        d.Accept(w);
        benchmark::DoNotOptimize(out.GetSize());
    });
}
#endif

#ifdef ZEP_HAVE_NLOHMANN
void BM_Parse_Nlohmann(benchmark::State& state) {
    const std::string& text = Text(static_cast<int>(state.range(0)));
    Measure(state, text, WalkFloor(text), [&] {
        nlohmann::json j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j.size());
    });
}

void BM_Write_Nlohmann(benchmark::State& state) {
    const std::string& text = Text(static_cast<int>(state.range(0)));
    nlohmann::json j = nlohmann::json::parse(text);
    Measure(state, text, CopyFloor(text), [&] {
        std::string out = j.dump();
        benchmark::DoNotOptimize(out.size());
    });
}
#endif

// The smallest max that holds the full ticket's text (its length plus one
// would do, were it not for the writer's reserves).
int SmallestTicketMax() {
    std::vector<char> buf(size_t(4) << 20);
    int lo = 1, hi = static_cast<int>(buf.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (TicketToJson(nullptr, buf.data(), mid, &FullTicket(), 10)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

void BM_TicketToJson(benchmark::State& state) {
    const std::string& text = Text(0);
    static const int minMax = SmallestTicketMax();
    std::vector<char> buf(text.size() * 2 + 64);
    Measure(state, text, CopyFloor(text), [&] {
        if (!TicketToJson(nullptr, buf.data(), static_cast<int>(buf.size()), &FullTicket(), 10)) abort();
    });
    state.counters["min_max"] = minMax;
    state.counters["text_len"] = static_cast<double>(text.size());
}

void BM_JsonToTicket(benchmark::State& state) {
    const std::string& text = Text(0);
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    int32_t version = 0;
    Measure(state, text, WalkFloor(text), [&] {
        if (!JsonToTicket(nullptr, text.c_str(), t.get(), &version)) abort();
    });
}

// Argument 0: the full ticket; 1: the record-like document.
BENCHMARK(BM_Parse_Zep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#ifdef ZEP_HAVE_RAPIDJSON
BENCHMARK(BM_Parse_RapidJSON)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif
#ifdef ZEP_HAVE_NLOHMANN
BENCHMARK(BM_Parse_Nlohmann)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Write_Zep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#ifdef ZEP_HAVE_RAPIDJSON
BENCHMARK(BM_Write_RapidJSON)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif
#ifdef ZEP_HAVE_NLOHMANN
BENCHMARK(BM_Write_Nlohmann)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_TicketToJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonToTicket)->Unit(benchmark::kMicrosecond);

}  // namespace
