// Record layout conversion: 10000 up and down copies of every older layout
// through the two dispatchers (the copy's allocation included). The floor,
// timed in the same run, is two plain copies of the current record's size
// (167784 bytes for a ticket), and the ratio of the two is printed; a
// ticket's pair should stay within 4 times its floor, a small record's pair
// under 1 us.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "StructVersion.h"
#include "ZepLink.h"

namespace {

using Clock = std::chrono::steady_clock;

// One older record layout. The size BM_UpAndDown writes into the first 4 bytes is the only thing
// that tells the dispatchers which layout they got, since they are passed the code but no size.
struct LayoutCase {
    uint8_t code;
    uint32_t size;
};
// The row index is the benchmark's argument, so a new row is picked up without touching the
// registration, but a row put in the middle renumbers those after it.
const LayoutCase kLayouts[] = {
    {ZEPLINK_STRUCT_TICKET, 129584}, {ZEPLINK_STRUCT_TICKET, 136688}, {ZEPLINK_STRUCT_TICKET, 136752},
    {ZEPLINK_STRUCT_TICKET, 139296}, {ZEPLINK_STRUCT_TICKET, 139504}, {ZEPLINK_STRUCT_TICKET, 139928},
    {ZEPLINK_STRUCT_TICKET, 139944}, {ZEPLINK_STRUCT_TICKET, 140328}, {ZEPLINK_STRUCT_TICKET, 140424},
    {ZEPLINK_STRUCT_TICKET, 140456}, {ZEPLINK_STRUCT_TICKET, 159464}, {ZEPLINK_STRUCT_TICKET, 159560},
    {ZEPLINK_STRUCT_TICKET, 167752},
    {ZEPLINK_STRUCT_PAYMENT_REQUEST, 680}, {ZEPLINK_STRUCT_PAYMENT_REQUEST, 744},
    {ZEPLINK_STRUCT_PAYMENT_REQUEST, 880}, {ZEPLINK_STRUCT_PAYMENT_REQUEST, 912},
    {ZEPLINK_STRUCT_CARD_INFO, 56}, {ZEPLINK_STRUCT_ITEM, 228}, {ZEPLINK_STRUCT_ITEM, 232},
    {ZEPLINK_STRUCT_ITEM, 236}, {ZEPLINK_STRUCT_PAYMENT_APPLICATION_INFO, 40},
    {ZEPLINK_STRUCT_PAYMENT_APPLICATION_INFO, 56}, {ZEPLINK_STRUCT_PAIRING_REQUEST, 88},
    {ZEPLINK_STRUCT_PAIRING_RESPONSE, 608}, {ZEPLINK_STRUCT_PAIRING_RESPONSE, 76},
    {ZEPLINK_STRUCT_DEPARTMENT, 56}, {ZEPLINK_STRUCT_TRANS_INQUIRY, 252}, {ZEPLINK_STRUCT_Z_REPORT, 1984},
    {ZEPLINK_STRUCT_Z_REPORT, 2000}, {ZEPLINK_STRUCT_ONLINE_INVOICE_INFO, 580},
    {ZEPLINK_STRUCT_EKU_MODULE_INFO, 252}, {ZEPLINK_STRUCT_ECHO, 88}, {ZEPLINK_STRUCT_ECHO, 104},
    {ZEPLINK_STRUCT_INVOICE_INFO, 80}, {ZEPLINK_STRUCT_Z_REPORT_P16, 4696}, {ZEPLINK_STRUCT_Z_REPORT_P16, 4560},
    {ZEPLINK_STRUCT_GIDER_PUSULASI, 284}, {ZEPLINK_STRUCT_INTERFACE_XML_DATA, 324},
};

template <typename F>
double Timed(F&& f) {
    // Returns nanoseconds as a double, so that BM_UpAndDown can sum 10000 calls and divide without
    // integer rounding.
    auto t0 = Clock::now();
    f();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
}

void BM_UpAndDown(benchmark::State& state) {
    const LayoutCase& c = kLayouts[state.range(0)];
    const uint32_t current = CurrentStructSize(c.code);
    std::vector<uint8_t> caller(c.size);
    // Gives 1, 38, 75 and so on modulo 256; as 37 is odd, the pattern repeats only after 256
    // bytes.
    for (size_t i = 0; i < caller.size(); ++i) caller[i] = static_cast<uint8_t>(i * 37 + 1);
    // Must follow the fill, which would otherwise overwrite the size.
    memcpy(caller.data(), &c.size, 4);
    // Allocated once, outside the timing, so the floor holds copying alone.
    std::vector<uint8_t> a(current), b(current);
    double figure = 0, floor = 0;
    for (auto _ : state) {
        figure += Timed([&] {
            void* copy = ConvertStructToCurrentVersion(caller.data(), c.code, 1);
            benchmark::DoNotOptimize(copy);
            // Writes back into the same caller buffer, so the next iteration converts the record
            // that came back from this one.
            ConvertStructToCallerVersion(copy, caller.data(), c.code, 1);
        });
        floor += Timed([&] {
            // The smaller size keeps both buffers within bounds: for the 129584-byte ticket this
            // copy moves 129584 bytes and the next one 167784.
            memcpy(a.data(), caller.data(), current < c.size ? current : c.size);
            benchmark::DoNotOptimize(a.data());
            memcpy(b.data(), a.data(), current);
            benchmark::DoNotOptimize(b.data());
            // Makes the compiler treat the written memory as read, or it could drop the copies.
            benchmark::ClobberMemory();
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.SetLabel(std::to_string(c.code) + "/" + std::to_string(c.size));
    state.counters["figure_us"] = figure / n / 1000.0;
    state.counters["floor_us"] = floor / n / 1000.0;
    // A ratio of 0 means that the clock saw no time pass for the floor.
    state.counters["ratio"] = floor > 0 ? figure / floor : 0;
}

}  // namespace

// DenseRange includes its upper bound, hence the -1: 39 rows give the arguments 0 to 38.
BENCHMARK(BM_UpAndDown)->DenseRange(0, sizeof kLayouts / sizeof kLayouts[0] - 1)->Iterations(10000)
    ->Unit(benchmark::kMicrosecond);
