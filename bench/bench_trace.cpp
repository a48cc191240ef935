// The trace writer as a caller pays for it, per trace call.
//
// A call that writes nothing (its kind off, or file logging off) stands
// beside an empty call through the same kind of function pointer. A call
// that writes (one line, the hex dump of a 501-byte answer, the TLV tree of
// an answer, a JSON text of 5000 characters), appended directly or handed to
// the log queue, stands beside its floor: one writev of the same bytes to a
// file kept open for appending. Figure and floor are timed in turns, batch
// by batch, in the same run; the counters give both and their ratio.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QuietConfig.h"
#include "SimTransport.h"
#include "VovInterface.h"
#include "VovPlatform.h"
#include "VovTrace.h"
#include "ZepLink.h"

namespace {

static const char kSourceFile[] = "bench/bench_trace";

constexpr int kBatch = 200;
constexpr const char* kText = "FP3_ItemSale: item 3 of 12, amount 1250, department 2";

// A scratch configuration with every switch off, the time and kind fields on
// as in the default logging, and files that do not rotate during the run.
const std::string& ScratchDir() {
    static const std::string dir = [] {
        std::string d = zeptest::UseQuietConfiguration("/tmp/bench_trace.XXXXXX");
        SetLogSwitchForTests(LogPrintTimeOpen, 1);
        SetLogSwitchForTests(LogPrintTypeOpen, 1);
        ST_GLOBAL_XML_DATA g = GetGlobalSettingsSnapshot();
        g.LogFileSize = 2000000000;
        RegistrySetGlobalXmlData(&g);
        return d;
    }();
    return dir;
}

enum class Mode { AllOff, FileOff, Queued, Direct };

void SetMode(Mode m) {
    ScratchDir();
    bool kindOn = m != Mode::AllOff;
    for (int sw : {LogExtDevOpen, LogGeneralOpen, LogJsonOpen}) SetLogSwitchForTests(sw, kindOn ? 1 : 0);
    SetLogSwitchForTests(LogPrintToFileOpen, m == Mode::FileOff ? 0 : 1);
    SetLogSwitchForTests(LogThreadOpen, m == Mode::Queued ? 1 : 0);
}

// ---- the calls ----

const std::vector<uint8_t>& Answer() {
    // An item sale's answer: a group of a handle, counters and a ticket.
    static const std::vector<uint8_t> a = [] {
        simecr::Bytes group;
        for (int i = 0; i < 24; ++i) {
            simecr::Bytes v(static_cast<size_t>(4 + i % 9), static_cast<uint8_t>(0x30 + i));
            simecr::Bytes t = simecr::Tlv(0xDFED00u + static_cast<uint32_t>(i), v);
            group.insert(group.end(), t.begin(), t.end());
        }
        simecr::Bytes body = simecr::Tlv(0xDF72, group);
        simecr::Bytes more = simecr::Tlv(0xDFEF06, {0x30, 0x30});
        body.insert(body.end(), more.begin(), more.end());
        while (body.size() < 501) body.push_back(static_cast<uint8_t>(body.size()));
        body.resize(501);
        return body;
    }();
    return a;
}

const std::string& JsonText() {
    static const std::string t = [] {
        std::string s = "{";
        while (s.size() < 5000) s += "\"item\":{\"name\":\"EKMEK\",\"price\":1250,\"count\":2000},";
        s.resize(5000);
        return s;
    }();
    return t;
}

void EmptyExport() { benchmark::ClobberMemory(); }
void OneLine() { ExternalDeviceTrace(kText); }
void HexDump() { ExternalDeviceTraceMemory("Reading ::", Answer().data(), static_cast<uint16_t>(Answer().size())); }
void TlvTree() {
    // Only its first 300 bytes are whole elements; the rest is drawn as cut.
    TraceTlv(nullptr, kSourceFile, __LINE__, GENERAL, "Reading ZAD3 Data", 0xFF8F89, Answer().data(), 300);
}
void LongText() { TraceLongText(nullptr, nullptr, kSourceFile, __LINE__, JSon, "JSON", JsonText().c_str()); }

using CallFn = void (*)();

// ---- timing ----

template <typename F>
double NsPerCall(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) f();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch;
}

std::vector<std::string> LogFiles() {
    std::vector<std::string> out;
    if (DIR* d = opendir(ScratchDir().c_str())) {
        while (struct dirent* e = readdir(d))
            if (strncmp(e->d_name, "ZEPDLL_", 7) == 0) out.push_back(ScratchDir() + "/" + e->d_name);
        closedir(d);
    }
    return out;
}

uint64_t LogBytes() {
    uint64_t n = 0;
    for (const std::string& f : LogFiles()) n += vovplat::FileSize(f);
    return n;
}

// Until the queue has written what it holds (the files stop growing), then
// the files go: the run does not fill the disk.
void SettleAndClear() {
    uint64_t last = LogBytes();
    for (int quiet = 0, i = 0; quiet < 3 && i < 1000; ++i) {
        vovplat::SleepMs(1);
        uint64_t now = LogBytes();
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
    for (const std::string& f : LogFiles()) unlink(f.c_str());
}

std::string ReadWhole(const std::string& path) {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

// The bytes one call appends to the log file.
std::string BytesOf(CallFn fn) {
    SetMode(Mode::Direct);
    fn();  // the file exists and is open
    SettleAndClear();
    fn();
    std::vector<std::string> files = LogFiles();
    std::string out = files.size() == 1 ? ReadWhole(files[0]) : std::string();
    SettleAndClear();
    return out;
}

// The floor of a written call: one writev of the same bytes to a file kept
// open for appending.
class WritevFloor {
public:
    explicit WritevFloor(const std::string& bytes) : bytes_(bytes) {
        path_ = ScratchDir() + "/floor.txt";
        fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    ~WritevFloor() {
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
    }
    bool ok() const { return fd_ >= 0 && !bytes_.empty(); }
    double NsPerCall() {
        struct iovec v = {const_cast<char*>(bytes_.data()), bytes_.size()};
        double ns = ::NsPerCall([&] { benchmark::DoNotOptimize(writev(fd_, &v, 1)); });
        if (ftruncate(fd_, 0) != 0) ns = -1;
        return ns;
    }
private:
    std::string bytes_;
    std::string path_;
    int fd_ = -1;
};

void Report(benchmark::State& state, double fig, double flo, int64_t batches) {
    if (batches == 0) return;
    state.counters["call_us"] = fig / batches / 1000;
    state.counters["floor_us"] = flo / batches / 1000;
    state.counters["ratio"] = flo > 0 ? fig / flo : 0;
}

// A call that writes nothing, beside an empty call. Target under 0.05 us.
void NotWritten(benchmark::State& state, Mode mode) {
    CallFn volatile figure = OneLine, floor = EmptyExport;
    double fig = 0, flo = 0;
    int64_t batches = 0;
    for (auto _ : state) {
        SetMode(mode);
        figure();  // the first call after a change of the switches reads them again
        double a = NsPerCall([&] { figure(); });
        double b = NsPerCall([&] { floor(); });
        state.SetIterationTime(a * 1e-9);
        fig += a;
        flo += b;
        ++batches;
    }
    Report(state, fig, flo, batches);
}
BENCHMARK_CAPTURE(NotWritten, kind_off, Mode::AllOff)->UseManualTime()->Iterations(2000);
BENCHMARK_CAPTURE(NotWritten, file_off, Mode::FileOff)->UseManualTime()->Iterations(2000);

// A call that writes, directly or through the queue, beside one writev of
// the bytes it writes.
void Written(benchmark::State& state, Mode mode, CallFn fn) {
    WritevFloor floor(BytesOf(fn));
    if (!floor.ok()) {
        state.SkipWithError("no log bytes to compare with");
        return;
    }
    CallFn volatile figure = fn;
    double fig = 0, flo = 0;
    int64_t batches = 0;
    for (auto _ : state) {
        SetMode(mode);
        figure();
        double a = NsPerCall([&] { figure(); });
        SettleAndClear();
        double b = floor.NsPerCall();
        state.SetIterationTime(a * 1e-9);
        fig += a;
        flo += b;
        ++batches;
    }
    Report(state, fig, flo, batches);
    state.counters["bytes"] = static_cast<double>(BytesOf(fn).size());
}
BENCHMARK_CAPTURE(Written, direct_line, Mode::Direct, OneLine)->UseManualTime()->Iterations(40);
BENCHMARK_CAPTURE(Written, queued_line, Mode::Queued, OneLine)->UseManualTime()->Iterations(40);
BENCHMARK_CAPTURE(Written, direct_hex501, Mode::Direct, HexDump)->UseManualTime()->Iterations(40);
BENCHMARK_CAPTURE(Written, queued_hex501, Mode::Queued, HexDump)->UseManualTime()->Iterations(40);
BENCHMARK_CAPTURE(Written, direct_tlv, Mode::Direct, TlvTree)->UseManualTime()->Iterations(40);
BENCHMARK_CAPTURE(Written, queued_tlv, Mode::Queued, TlvTree)->UseManualTime()->Iterations(40);
BENCHMARK_CAPTURE(Written, direct_text5000, Mode::Direct, LongText)->UseManualTime()->Iterations(40);
BENCHMARK_CAPTURE(Written, queued_text5000, Mode::Queued, LongText)->UseManualTime()->Iterations(40);

}  // namespace
