// TLV codec and message compression: building a request, searching a reply,
// compressing and expanding message bodies. Each beside its floor in the
// same run (counters floor_ns and ratio): a copy of the same bytes for the
// builder and the compressor, one walk of the same reply for the searches.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "BenchFloor.h"
#include "VovCompress.h"
#include "ZepFuntions.h"

namespace {

constexpr uint16_t kWork = 0x6000;

// Times op and its floor in every iteration; the figure is op's.
template <typename Op, typename Floor>
void BesideFloor(benchmark::State& state, Op&& op, Floor&& floor) {
    double opNs = 0, floorNs = 0;
    for (auto _ : state) {
        double t = benchfloor::Timed(op);
        state.SetIterationTime(t * 1e-9);
        opNs += t;
        floorNs += benchfloor::Timed(floor);
    }
    if (state.iterations() > 0 && floorNs > 0) {
        state.counters["floor_ns"] = floorNs / static_cast<double>(state.iterations());
        state.counters["ratio"] = opNs / floorNs;
    }
}

// A ticket request as a request function builds it: a handle and `items`
// item groups of the usual fields.
uint16_t BuildRequest(uint8_t* buf, uint16_t max, int items) {
    uint16_t pos = zepSetTLVEx(buf, max, 0xDFEDE1, "\x00\x00\x00\x00\x00\x00\x12\x34", 8);
    for (int i = 0; i < items && pos < max; ++i) {
        uint8_t group[256];
        uint16_t g = 0;
        uint16_t sub = 3;
        g += zepSetTLVEx(group + g, sizeof group - g, 0xDFEDD0, &sub, 2);
        g += zepSetTLVEx(group + g, sizeof group - g, 0xDFED42, "EKMEK 1 KG          ", 20);
        g += zepSetTLVbcdEx(group + g, sizeof group - g, 0xDFED43, 1000, 3);
        g += zepSetTLVbcdEx(group + g, sizeof group - g, 0xDFED45, 150 + i, 6);
        g += zepSetTLVbcdEx(group + g, sizeof group - g, 0xDFED21, 1, 1);
        pos += zepSetTLVEx(buf + pos, max - pos, 0xDF72, group, g);
    }
    return pos;
}

void BM_EncodeRequest(benchmark::State& state) {
    std::vector<uint8_t> buf(kWork), copy(kWork);
    int items = static_cast<int>(state.range(0));
    uint16_t len = BuildRequest(buf.data(), kWork, items);
    BesideFloor(
        state, [&] { benchmark::DoNotOptimize(BuildRequest(buf.data(), kWork, items)); },
        [&] {
            memcpy(copy.data(), buf.data(), len);
            benchmark::DoNotOptimize(copy.data());
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * len);
}
BENCHMARK(BM_EncodeRequest)->Arg(1)->Arg(10)->Arg(100)->UseManualTime();

// A reply: the header group, the banking group holding `items` command
// groups, and the error code at the end, where a search must walk to.
std::vector<uint8_t> Reply(int items) {
    std::vector<uint8_t> body(kWork);
    std::vector<uint8_t> inner(kWork);
    uint16_t n = BuildRequest(inner.data(), kWork - 64, items);
    uint8_t hdr[32];
    uint16_t h = zepSetTLVbcd(hdr, 0xDF8208, 17, 3);
    h += zepSetTLVbcd(hdr + h, 0xDF8209, 251203, 3);
    uint16_t pos = zepSetTLVEx(body.data(), kWork, 0xDF02, hdr, h);
    pos += zepSetTLVEx(body.data() + pos, kWork - pos, 0xDF6E, inner.data(), n);
    pos += zepSetTLVbcdEx(body.data() + pos, kWork - pos, 0xDFEF06, 0, 2);
    body.resize(pos);
    return body;
}

void BM_SearchLastTag(benchmark::State& state) {
    std::vector<uint8_t> body = Reply(static_cast<int>(state.range(0)));
    uint16_t code = 0;
    BesideFloor(
        state,
        [&] {
            benchmark::DoNotOptimize(zepSearchTLVbcd_16(0xDFEF06, 1, body.data(),
                                                        static_cast<uint16_t>(body.size()), &code, 2));
        },
        [&] { benchmark::DoNotOptimize(benchfloor::SingleWalk(body.data(), body.size())); });
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(BM_SearchLastTag)->Arg(1)->Arg(10)->Arg(100)->UseManualTime();

void BM_SearchEveryOccurrence(benchmark::State& state) {
    std::vector<uint8_t> body = Reply(static_cast<int>(state.range(0)));
    // The item groups sit in DF6E, which the search enters: each occurrence
    // is a walk from the start, as the response parsers read them.
    BesideFloor(
        state,
        [&] {
            uint8_t group[256];
            for (int occ = 1;; ++occ) {
                if (!zepSearchTLV(0xDF72, occ, body.data(), static_cast<uint16_t>(body.size()), group,
                                  sizeof group))
                    break;
            }
            benchmark::DoNotOptimize(group);
        },
        [&] { benchmark::DoNotOptimize(benchfloor::SingleWalk(body.data(), body.size())); });
}
BENCHMARK(BM_SearchEveryOccurrence)->Arg(10)->Arg(100)->UseManualTime();

std::vector<uint8_t> Body(int kind) {
    if (kind == 0) return Reply(100);
    std::vector<uint8_t> b(kWork - 64);
    std::mt19937 rng(5);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

void BM_Compress(benchmark::State& state) {
    std::vector<uint8_t> in = Body(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(CompressBound(in.size()));
    BesideFloor(
        state,
        [&] { benchmark::DoNotOptimize(CompressBuffer(in.data(), static_cast<uint16_t>(in.size()), out.data())); },
        [&] {
            memcpy(out.data(), in.data(), in.size());
            benchmark::DoNotOptimize(out.data());
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * in.size());
}
BENCHMARK(BM_Compress)->Arg(0)->Arg(1)->UseManualTime();   // 0: a message, 1: random bytes

void BM_CompressInPlace(benchmark::State& state) {
    std::vector<uint8_t> in = Body(0);
    std::vector<uint8_t> buf(kWork);
    BesideFloor(
        state,
        [&] {
            memcpy(buf.data(), in.data(), in.size());
            benchmark::DoNotOptimize(CompressBufferInPlace(buf.data(), static_cast<uint16_t>(in.size()), kWork));
        },
        [&] {
            memcpy(buf.data(), in.data(), in.size());
            benchmark::DoNotOptimize(buf.data());
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * in.size());
}
BENCHMARK(BM_CompressInPlace)->UseManualTime();

void BM_Decompress(benchmark::State& state) {
    std::vector<uint8_t> in = Body(static_cast<int>(state.range(0)));
    std::vector<uint8_t> packed(CompressBound(in.size()));
    uint16_t c = CompressBuffer(in.data(), static_cast<uint16_t>(in.size()), packed.data());
    std::vector<uint8_t> out(kWork);
    uint16_t outLen = 0;
    BesideFloor(
        state, [&] { benchmark::DoNotOptimize(DecompressBuffer(packed.data(), c, out.data(), kWork, &outLen)); },
        [&] {
            memcpy(out.data(), in.data(), in.size());
            benchmark::DoNotOptimize(out.data());
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * in.size());
}
BENCHMARK(BM_Decompress)->Arg(0)->Arg(1)->UseManualTime();

}  // namespace
