// The trace writer as a caller pays for it: a line that is not written, a
// line handed to the log queue, a line appended directly. Each figure stands
// beside its floor, measured in the same run: the same export with every
// trace kind off (for the line that is not written, an empty call through the
// same kind of function pointer), and the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>

#include "QuietConfig.h"
#include "VovInterface.h"
#include "ZepLink.h"

namespace {

constexpr int kBatch = 1000;
constexpr const char* kText = "FP3_ItemSale: item 3 of 12, amount 1250, department 2";

// The scratch configuration has every switch off; each mode switches on what
// it measures, with the time and kind fields as in the default logging.
void UseScratchConfiguration() {
    static const bool made = [] {
        zeptest::UseQuietConfiguration("/tmp/bench_trace.XXXXXX");
        SetLogSwitchForTests(LogPrintTimeOpen, 1);
        SetLogSwitchForTests(LogPrintTypeOpen, 1);
        return true;
    }();
    (void)made;
}

enum class Mode { AllOff, FileOff, Queued, Direct };

void SetMode(Mode m) {
    UseScratchConfiguration();
    bool kindOn = m != Mode::AllOff;
    SetLogSwitchForTests(LogExtDevOpen, kindOn ? 1 : 0);
    SetLogSwitchForTests(LogPrintToFileOpen, m == Mode::FileOff ? 0 : 1);
    SetLogSwitchForTests(LogThreadOpen, m == Mode::Queued ? 1 : 0);
}

void __attribute__((noinline)) EmptyExport(const char* text) { benchmark::DoNotOptimize(text); }

using TraceFn = void (*)(const char*);

double NsPerCall(TraceFn fn) {
    fn(kText);  // the first line after a change of the switches reads them again
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) fn(kText);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch;
}

// Times batches of the figure and of the floor in turn; the reported time is
// the figure's, per line.
void Compare(benchmark::State& state, Mode figure, TraceFn figureFn, Mode floor, TraceFn floorFn) {
    TraceFn volatile f1 = figureFn, f2 = floorFn;
    double fig = 0, flo = 0;
    int64_t batches = 0;
    for (auto _ : state) {
        SetMode(figure);
        double a = NsPerCall(f1);
        SetMode(floor);
        double b = NsPerCall(f2);
        state.SetIterationTime(a * 1e-9);
        fig += a;
        flo += b;
        ++batches;
    }
    if (batches == 0) return;
    state.counters["line_us"] = fig / batches / 1000;
    state.counters["floor_us"] = flo / batches / 1000;
    state.counters["ratio"] = flo > 0 ? fig / flo : 0;
}

// A line of a kind that is off (file logging on): the check alone. Target
// under 0.05 us.
void BM_LineNotWritten_KindOff(benchmark::State& state) {
    Compare(state, Mode::AllOff, ExternalDeviceTrace, Mode::AllOff, EmptyExport);
}
BENCHMARK(BM_LineNotWritten_KindOff)->UseManualTime()->Iterations(2000);

// File logging off, the kind on: again the check alone. Target under 0.05 us.
void BM_LineNotWritten_FileOff(benchmark::State& state) {
    Compare(state, Mode::FileOff, ExternalDeviceTrace, Mode::AllOff, ExternalDeviceTrace);
}
BENCHMARK(BM_LineNotWritten_FileOff)->UseManualTime()->Iterations(2000);

// A line handed to the log queue, as the caller's thread pays for it. Target
// under 2 us.
void BM_LineQueued(benchmark::State& state) {
    Compare(state, Mode::Queued, ExternalDeviceTrace, Mode::AllOff, ExternalDeviceTrace);
}
BENCHMARK(BM_LineQueued)->UseManualTime()->Iterations(100);

// A line appended to the log file directly.
void BM_LineDirect(benchmark::State& state) {
    Compare(state, Mode::Direct, ExternalDeviceTrace, Mode::AllOff, ExternalDeviceTrace);
}
BENCHMARK(BM_LineDirect)->UseManualTime()->Iterations(100);

}  // namespace
