// The handle-less frame against the simulated ECR on loopback TCP, with the
// default log switches (the LOG element of the library's own default file),
// so each call writes its entry and exit lines: FiscalPrinter_Ping beside FP3_Ping and
// Json_FiscalPrinter_Echo beside Json_FP3_Echo (the twins called with the
// same old-style handle, since plain handles are refused once a wrapper has
// run), and FiscalPrinter_GetHandle alone beside the bare read of the slot.
//
// Each figure has its floor, its twin on the same bytes, measured in the
// same run and the same loop ("floor_ns"), the frame's cost beyond it
// ("added_ns") and the ratio ("x_floor").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "DefaultLog.h"
#include "SimReceipt.h"
#include "SimTransport.h"
#include "VovInterface.h"
#include "ZepLink.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kTimeout = 5000;

// One old-style process: the configuration names the default interface, and
// the pairing goes through the handle-less export.
struct Bench {
    std::string dir;
    std::unique_ptr<simecr::SimReceiptEcr> ecr;
    std::unique_ptr<simecr::SimTcpTransport> transport;
    uint32_t h = 0;
    CVovInterface* itf = nullptr;
    bool ok = false;

    Bench() {
        char tmpl[] = "/tmp/zep_bench_handleless_XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        ecr.reset(new simecr::SimReceiptEcr());
        transport.reset(new simecr::SimTcpTransport());
        ecr->Attach(*transport);
        if (!transport->Start()) return;
        const std::string log = benchlog::DefaultLogElement();
        if (log.empty()) return;
        FILE* f = fopen((dir + "/ZEP.XML").c_str(), "wb");
        if (!f) return;
        fprintf(f,
                "<?xml version=\"1.0\" encoding=\"iso-8859-9\" ?>\r\n<ZEP>\r\n\t<DLL>\r\n"
                "\t\t<IsCheckStructVersion>TRUE</IsCheckStructVersion>\r\n\t</DLL>\r\n%s"
                "\t<INTERFACE ID=\"SIMECR\" DEFAULT=\"TRUE\">\r\n"
                "\t\t<IsTcpConnection>TRUE</IsTcpConnection>\r\n\t\t<IP>127.0.0.1</IP>\r\n"
                "\t\t<Port>%u</Port>\r\n\t\t<CommTimeOut>5000</CommTimeOut>\r\n\t</INTERFACE>\r\n</ZEP>\r\n",
                log.c_str(), static_cast<unsigned>(transport->Port()));
        fclose(f);
        if (SetIniFilePath(dir.c_str()) != 0) return;
        ST_PAIRING_REQUEST request = simecr::SimEcrLink::DefaultRequest();
        ST_PAIRING_RESPONSE response;
        memset(&response, 0, sizeof response);
        if (VOD_StartPairingInit(&request, &response) != 0) return;
        h = GetOldStyleDefaultHandle();
        itf = GetInterfaceByHandle(h & 0x7FFFFFFFu);
        ok = itf != nullptr;
    }

    ~Bench() {
        if (transport) transport->Stop();
        if (!dir.empty()) {
            std::string cmd = "rm -rf '" + dir + "'";
            if (system(cmd.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", dir.c_str());
        }
    }
};

Bench& TheBench() {
    static Bench b;
    return b;
}

double Ns(Clock::duration d) { return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()); }

// Times the wrapper and its twin alternately in one loop.
template <typename W, typename T>
void BesideTwin(benchmark::State& state, W wrapper, T twin) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("simulated ECR not reached");
        return;
    }
    double w = 0, t = 0;
    int64_t n = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        uint32_t rw = wrapper();
        auto t1 = Clock::now();
        uint32_t rt = twin();
        auto t2 = Clock::now();
        if (rw != 0 || rt != 0) {
            state.SkipWithError("a call failed");
            return;
        }
        w += Ns(t1 - t0);
        t += Ns(t2 - t1);
        ++n;
    }
    if (n == 0) return;
    state.counters["wrapper_ns"] = w / static_cast<double>(n);
    state.counters["floor_ns"] = t / static_cast<double>(n);
    state.counters["added_ns"] = (w - t) / static_cast<double>(n);
    state.counters["x_floor"] = t > 0 ? w / t : 0;
}

void BM_FiscalPrinterPing(benchmark::State& state) {
    BesideTwin(state, [] { return FiscalPrinter_Ping(kTimeout); },
               [] { return FP3_Ping(TheBench().h, static_cast<int32_t>(kTimeout)); });
}
BENCHMARK(BM_FiscalPrinterPing)->UseRealTime();

void BM_JsonFiscalPrinterEcho(benchmark::State& state) {
    static char buf[8192];
    BesideTwin(state, [] { return Json_FiscalPrinter_Echo(buf, sizeof buf, kTimeout); },
               [] { return Json_FP3_Echo(TheBench().h, buf, sizeof buf, kTimeout); });
}
BENCHMARK(BM_JsonFiscalPrinterEcho)->UseRealTime();

void BM_FiscalPrinterGetHandle(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("simulated ECR not reached");
        return;
    }
    SetInterfaceTrxHandle(b.itf, 0x5A4C000000000001ull);
    double w = 0, t = 0;
    int64_t n = 0;
    uint64_t sink = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        sink ^= FiscalPrinter_GetHandle();
        auto t1 = Clock::now();
        sink ^= GetInterfaceTrxHandle(b.itf);
        auto t2 = Clock::now();
        w += Ns(t1 - t0);
        t += Ns(t2 - t1);
        ++n;
    }
    benchmark::DoNotOptimize(sink);
    if (n == 0) return;
    state.counters["wrapper_ns"] = w / static_cast<double>(n);
    state.counters["floor_ns"] = t / static_cast<double>(n);
    state.counters["x_floor"] = t > 0 ? w / t : 0;
}
BENCHMARK(BM_FiscalPrinterGetHandle);

}  // namespace
