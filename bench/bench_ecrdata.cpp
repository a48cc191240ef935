// ECR data: parse_GetEcr over a 24 KB answer of 1000 command groups, 255
// department rows read from one answer, and one data exchange against the
// simulated ECR on loopback TCP. Each prints its floor beside its figure in
// the same run (a single walk of the same bytes; for the exchange the
// link's 100 ms connect pause plus a raw connect-and-round-trip of the same
// size) and the ratio of the two.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GetEcr.h"
#include "SimEcrData.h"
#include "ZepFuntions.h"
#include "ZepLink.h"
#include "BenchFloor.h"
#include "../tests/support/QuietConfig.h"
#include "../tests/support/TlvBuilder.h"

namespace {

using benchfloor::SingleWalk;
using benchfloor::Timed;
using Clock = std::chrono::steady_clock;
using Tlv = zeptest::TlvList;

void Quiet() {
    static bool done = !zeptest::UseQuietConfiguration("/tmp/zep-bench-ecrdata-XXXXXX").empty();
    (void)done;
}

Tlv Header() {
    Tlv h;
    h.Bcd(0xDF8208, 1, 3).Bcd(0xDF8209, 261227, 3).Bcd(0xDF820A, 120000, 3).Bcd(VOD_TAG_HATA_KODU, 0, 2);
    return Tlv().Group(VOD_TAG_GROUP_ISLEM_GRUBU, h);
}

// 1000 command groups of 24 bytes each.
std::vector<uint8_t> CommandAnswer() {
    Tlv body = Header();
    for (int i = 0; i < 1000; ++i) {
        Tlv g;
        g.U8(VOD_FISCALPRINTER_MODE_RETURN_CODE, 0).U8(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, static_cast<uint8_t>(i))
            .U8(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, 3).U16(VOD_TAG_DATA_TAG_ID, 0xDF41);
        body.Group(VOD_TAG_GROUP_COMMON, g);
    }
    return body.bytes;
}

std::vector<uint8_t> DepartmentAnswer() {
    Tlv body = Header();
    body.U8(VOD_EXT_DEVICE_OKC_KISIM_SAYISI, 255);
    for (int i = 0; i < 255; ++i) {
        Tlv g;
        g.U8(VOD_EXT_DEVICE_OKC_KISIM_INDEX, static_cast<uint8_t>(i))
            .Text(VOD_EXT_DEVICE_OKC_KISIM_ADI, "KISIM " + std::to_string(i))
            .Bcd(VOD_EXT_DEVICE_OKC_KISIM_BIRIMI, 1, 2).Bcd(VOD_EXT_DEVICE_OKC_KISIM_TUTARI, 12345, 6)
            .Bcd(VOD_EXT_DEVICE_OKC_KISIM_KDV_INDEX, 1, 1).Bcd(VOD_EXT_DEVICE_OKC_KISIM_PARABIRIMI, 949, 2)
            .Bcd(VOD_EXT_DEVICE_OKC_KISIM_LIMIT, 0, 6).Bcd(VOD_EXT_DEVICE_OKC_KISIM_YEMEK_CEKI_FLAG, 0, 1);
        body.Group(VOD_TAG_GROUP_OKC_KISIM_TABLOSU, g);
    }
    return body.bytes;
}

void Report(benchmark::State& state, double figureNs, double floorNs) {
    const double n = static_cast<double>(state.iterations());
    state.counters["figure_us"] = figureNs / n / 1000.0;
    state.counters["floor_us"] = floorNs / n / 1000.0;
    state.counters["ratio"] = floorNs > 0 ? figureNs / floorNs : 0;
}

void BM_ParseGetEcr1000Groups(benchmark::State& state) {
    Quiet();
    static const std::vector<uint8_t> answer = CommandAnswer();
    std::vector<ST_MULTIPLE_RETURN_CODE> recs(1000);
    std::vector<uint8_t> data(1000 * 4);
    double figure = 0, floor = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < recs.size(); ++i) {
            memset(&recs[i], 0, sizeof recs[i]);
            recs[i].pData = &data[i * 4];
            recs[i].lengthOfData = 4;
        }
        uint16_t count = 0;
        figure += Timed([&] {
            uint32_t rc = parse_GetEcr(recs.data(), 1000, &count, ZAD3_EXT_DEVICE_GET_DATA_RES, answer.data(),
                                       static_cast<uint16_t>(answer.size()));
            benchmark::DoNotOptimize(rc);
        });
        if (count != 1000) state.SkipWithError("not every group was read");
        floor += Timed([&] { benchmark::DoNotOptimize(SingleWalk(answer.data(), answer.size())); });
    }
    state.counters["bytes"] = static_cast<double>(answer.size());
    Report(state, figure, floor);
}

void BM_Read255DepartmentRows(benchmark::State& state) {
    Quiet();
    static const std::vector<uint8_t> answer = DepartmentAnswer();
    std::vector<ST_DEPARTMENT> rows(255);
    double figure = 0, floor = 0;
    for (auto _ : state) {
        uint8_t total = 0, received = 0;
        uint16_t current = 0;
        figure += Timed([&] {
            uint32_t rc = ecrdata::ReadDataAnswer(ecrdata::DataReader::Departments, answer.data(),
                                                  static_cast<uint16_t>(answer.size()), rows.data(), 255, &total,
                                                  &received, &current);
            benchmark::DoNotOptimize(rc);
        });
        if (received != 255) state.SkipWithError("not every row was read");
        floor += Timed([&] { benchmark::DoNotOptimize(SingleWalk(answer.data(), answer.size())); });
    }
    state.counters["bytes"] = static_cast<double>(answer.size());
    Report(state, figure, floor);
}

// ---- One data exchange ---------------------------------------------------------------

class EchoServer {
public:
    EchoServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0) return;
        socklen_t al = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &al);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                int c = accept(listener_, nullptr, nullptr);
                if (c < 0) return;
                uint8_t b[4096];
                ssize_t n;
                while ((n = read(c, b, sizeof b)) > 0)
                    if (write(c, b, static_cast<size_t>(n)) != n) break;
                close(c);
            }
        });
    }
    ~EchoServer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        if (thread_.joinable()) thread_.join();
    }
    bool ConnectRoundTrip(size_t bytes) const {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port_);
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        int one = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<uint8_t> out(bytes, 0x5A), in(bytes);
        ok = ok && write(s, out.data(), out.size()) == static_cast<ssize_t>(out.size());
        size_t got = 0;
        while (ok && got < in.size()) {
            ssize_t n = read(s, in.data() + got, in.size() - got);
            ok = n > 0;
            if (ok) got += static_cast<size_t>(n);
        }
        close(s);
        return ok;
    }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The link waits this long after a TCP connect before it sends.
constexpr double kConnectPauseNs = 100e6;

void BM_DataExchangeFiscalCounters(benchmark::State& state) {
    Quiet();
    simecr::SimEcr ecr;
    simecr::SimEcrLink link(ecr, simecr::Line::Tcp, "BENCH");
    simecr::SimEcrData data;
    data.Attach(ecr, link.Transport());
    EchoServer echo;
    if (link.Status() != 0) {
        state.SkipWithError("simulated ECR not ready");
        return;
    }
    double figure = 0, floor = 0;
    for (auto _ : state) {
        uint16_t z = 0, fis = 0, ej = 0;
        figure += Timed([&] {
            if (FP3_GetCurrentFiscalCounters(link.Handle(), &z, &fis, &ej) != 0) state.SkipWithError("exchange failed");
        });
        // The same bytes as the request message and the answer, raw.
        floor += kConnectPauseNs + Timed([&] {
            if (!echo.ConnectRoundTrip(120)) state.SkipWithError("raw round trip failed");
        });
    }
    link.Transport().Stop();
    state.counters["figure_ms"] = figure / static_cast<double>(state.iterations()) / 1e6;
    state.counters["floor_ms"] = floor / static_cast<double>(state.iterations()) / 1e6;
    state.counters["ratio"] = floor > 0 ? figure / floor : 0;
}

}  // namespace

BENCHMARK(BM_ParseGetEcr1000Groups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read255DepartmentRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataExchangeFiscalCounters)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
