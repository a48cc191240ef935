// ECR data: parse_GetEcr over a 24 KB answer of 1000 command groups, 255
// department rows read from one answer, and one data exchange against the
// simulated ECR on loopback TCP. Each prints its floor beside its figure in
// the same run (a single walk of the same bytes; for the exchange the same
// request sent raw to the same ECR with the same pause after the connect,
// RawExchange.h) and the ratio of the two.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchFloor.h"
#include "GetEcr.h"
#include "RawExchange.h"
#include "SimEcrData.h"
#include "ZepFuntions.h"
#include "ZepLink.h"
#include "../tests/support/QuietConfig.h"
#include "../tests/support/TlvBuilder.h"

namespace {

using benchfloor::SingleWalk;
using benchfloor::Timed;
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

// 1000 command groups of 25 bytes each, numbered from 1 as the ECR numbers them.
std::vector<uint8_t> CommandAnswer() {
    Tlv body = Header();
    for (int i = 0; i < 1000; ++i) {
        Tlv g;
        g.U8(VOD_FISCALPRINTER_MODE_RETURN_CODE, 0).U16(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, static_cast<uint16_t>(i + 1))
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

// One simulated ECR and its interface for the whole run: every repetition
// talks to the same ones.
struct DataWorld {
    simecr::SimEcr ecr;
    simecr::SimEcrData data;
    std::unique_ptr<simecr::SimEcrLink> link;
    bool ok = false;

    DataWorld() {
        Quiet();
        link.reset(new simecr::SimEcrLink(ecr, simecr::Line::Tcp, "BENCH"));
        if (link->Status() != 0) return;
        data.Attach(ecr, link->Transport());
        ok = true;
    }
};

DataWorld& TheDataWorld() {
    static DataWorld* w = new DataWorld();
    return *w;
}

// The floor: the request the library just sent, sent again raw to the same
// ECR (which answers it as it did the library) with the same pause after
// the connect.
void BM_DataExchangeFiscalCounters(benchmark::State& state) {
    DataWorld& w = TheDataWorld();
    if (!w.ok) {
        state.SkipWithError("simulated ECR not ready");
        return;
    }
    simecr::Bytes request;
    const uint16_t port = static_cast<simecr::SimTcpTransport&>(w.link->Transport()).Port();
    rawline::RunAgainstFloor(
        state, rawline::kTcpPauseMs,
        [&] {
            uint16_t z = 0, fis = 0, ej = 0;
            return FP3_GetCurrentFiscalCounters(w.link->Handle(), &z, &fis, &ej) == 0;
        },
        [&] { request = w.link->Transport().Requests().back(); },
        [&] { return rawline::TcpExchange(port, request); });
}

}  // namespace

BENCHMARK(BM_ParseGetEcr1000Groups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read255DepartmentRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataExchangeFiscalCounters)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
