// Database answers decoded into result tables (an execute of 1000 rows x 5
// columns, a read of 100 rows x 20 columns), each beside a single walk of
// the same answer, with the bytes the tables take; and a 100 KB file
// written and read back in 16 KB pieces over loopback TCP, beside raw
// exchanges of the same bytes, in bytes per second. Each figure reports its
// floor and the ratio in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchFloor.h"
#include "SimStorage.h"
#include "StorageFrame.h"
#include "VovInterface.h"
#include "VovLink.h"
#include "ZepLink.h"
#include "../tests/support/QuietConfig.h"
#include "../tests/support/TlvBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;

// An answer body of rows x columns; the first row carries the names.
std::vector<uint8_t> RowsAnswer(int rows, int columns, bool withCount) {
    zeptest::TlvList body;
    // Both status fields are zero, so the answer reads as a successful one and the rows follow.
    body.Group(VOD_TAG_GROUP_ISLEM_GRUBU, zeptest::TlvList().Bcd(VOD_TAG_HATA_KODU, 0, 2));
    body.U32(VOD_DATABASE_RETURN_CODE, 0);
    // Only the read answer carries the row count; Decode asks for it when execute is false. The
    // cast to 16 bits holds for the row counts used here, 1000 and 100.
    if (withCount) body.U16(VOD_DATABASE_NUMBER_OF_RAW, static_cast<uint16_t>(rows));
    for (int r = 0; r < rows; ++r) {
        body.U16(VOD_DATABASE_INDEX_OF_ROW, static_cast<uint16_t>(r)).U16(VOD_DATABASE_NUMBER_OF_COLOMN,
                                                                         static_cast<uint16_t>(columns));
        for (int c = 0; c < columns; ++c) {
            zeptest::TlvList g;
            g.U16(VOD_DATABASE_INDEX_OF_COLOMN, static_cast<uint16_t>(c));
            // Names travel once, with row 0, so a 1000 x 5 answer holds 5 names and 5000 data
            // fields.
            if (r == 0) g.Text(VOD_DATABASE_COLOMN_NAME, "KOLON" + std::to_string(c));
            // The text tells row and column apart while there are at most 100 columns: row 2,
            // column 3 gives "203".
            g.Text(VOD_DATABASE_COLOMN_DATA, std::to_string(r * 100 + c));
            body.Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, g);
        }
    }
    return body.bytes;
}

// The floor: a single walk of the answer and of its groups, nothing stored.
size_t Walk(const std::vector<uint8_t>& a) { return benchfloor::SingleWalk(a.data(), a.size()); }

// Mean seconds for one walk, over 200 walks. Decode calls it once before its own timed loop, so
// the floor adds nothing to the figure.
double FloorSeconds(const std::vector<uint8_t>& a) {
    const int runs = 200;
    auto t0 = Clock::now();
    for (int i = 0; i < runs; ++i) benchmark::DoNotOptimize(Walk(a));
    return std::chrono::duration<double>(Clock::now() - t0).count() / runs;
}

// Counts line and column structures only, the caption line included. It reads the arrays, so it
// has to run before ReleaseTables.
size_t TableBytes(const ST_DATABASE_RESULT& r) {
    size_t bytes = 0;
    if (r.pstCaptionArray) bytes += sizeof(ST_DATABASE_LINE) + r.pstCaptionArray->numberOfColomns * sizeof(ST_DATABASE_COLOMN);
    // The null test sits in the loop condition, so a result without a line array adds nothing,
    // whatever numberOfLines says.
    for (int32_t i = 0; r.pstLineArray && i < r.numberOfLines; ++i)
        bytes += sizeof(ST_DATABASE_LINE) + r.pstLineArray[i].numberOfColomns * sizeof(ST_DATABASE_COLOMN);
    return bytes;
}

// Shared body of the two database benchmarks. The figure covers a whole cycle for one result:
// clearing it, building the tables, sizing them and releasing them.
void Decode(benchmark::State& state, bool execute, int rows, int columns) {
    zeptest::UseQuietConfiguration("/tmp/bench_storage.XXXXXX");
    const std::vector<uint8_t> answer = RowsAnswer(rows, columns, !execute);
    const double floor = FloorSeconds(answer);
    size_t bytes = 0;
    int32_t lines = 0;
    auto t0 = Clock::now();
    for (auto _ : state) {
        ST_DATABASE_RESULT r;
        // Starts with null pointers and zero counts, so TableBytes has defined values to test even
        // where a builder leaves a field alone.
        memset(&r, 0, sizeof r);
        uint32_t rc = execute ? storage::BuildExecuteTables(&r, answer.data(), answer.size())
                              : storage::BuildReadTables(&r, static_cast<size_t>(rows), answer.data(), answer.size());
        benchmark::DoNotOptimize(rc);
        // Copied out here because r ends with the iteration, while the row check and the counters
        // come after the loop.
        lines = r.numberOfLines;
        bytes = TableBytes(r);
        storage::ReleaseTables(&r);
    }
    const double each = std::chrono::duration<double>(Clock::now() - t0).count() / double(state.iterations());
    if (lines != rows) state.SkipWithError("the rows were not all read");
    // Size of full tables: every row with all its columns, plus one caption line. For 1000 x 5
    // that is 5005 columns and 1001 lines; for 100 x 20, 2020 columns and 101 lines.
    const size_t bound = (size_t(rows) * columns + columns) * sizeof(ST_DATABASE_COLOMN) +
                         (size_t(rows) + 1) * sizeof(ST_DATABASE_LINE);
    state.counters["answer_bytes"] = double(answer.size());
    state.counters["table_bytes"] = double(bytes);
    state.counters["table_bound"] = double(bound);
    state.counters["floor_us"] = floor * 1e6;
    state.counters["figure_us"] = each * 1e6;
    state.counters["ratio"] = each / floor;
}

void BM_DatabaseExecute1000x5(benchmark::State& state) { Decode(state, true, 1000, 5); }
void BM_DatabaseRead100x20(benchmark::State& state) { Decode(state, false, 100, 20); }

// ---- The file over loopback TCP ---------------------------------------------------

constexpr size_t kFileBytes = 100 * 1024;
// 100 KB splits into seven pieces: six of 16384 bytes and a last one of 4096.
constexpr size_t kPiece = 16 * 1024;

// Two simulated ECRs, each with its own TCP link: one serves file storage, the other answers raw
// exchanges for the floor. ok turns true only after the configuration, both links and both
// handlers are in place.
struct World {
    std::unique_ptr<simecr::SimEcr> ecr, rawEcr;
    std::unique_ptr<simecr::SimEcrLink> link, raw;
    simecr::SimStorage storage;
    size_t rawAnswer = 0;   // the raw peer answers with a body this long
    bool ok = false;
    World() {
        if (zeptest::UseQuietConfiguration("/tmp/bench_storage.XXXXXX").empty()) return;
        ecr.reset(new simecr::SimEcr());
        rawEcr.reset(new simecr::SimEcr());
        link.reset(new simecr::SimEcrLink(*ecr, simecr::Line::Tcp, "FILES"));
        raw.reset(new simecr::SimEcrLink(*rawEcr, simecr::Line::Tcp, "RAW"));
        if (link->Status() != 0 || raw->Status() != 0) return;
        storage.Attach(*ecr, link->Transport());
        // The handler captures this and reads rawAnswer at each request, so the World must stay at
        // one address and the size must be set before sending.
        raw->Transport().SetHandler([this](const simecr::Bytes&) {
            return simecr::Message(simecr::SimEcr::kSerial, 0xFF8E8B, simecr::Bytes(rawAnswer, 0x5A));
        });
        ok = true;
    }
};

// Built on first use and never deleted, so repeated runs of the benchmark share the same links.
World& TheWorld() {
    static World* w = new World();
    return *w;
}

// One raw exchange: a request body of out bytes, an answer body of in bytes.
bool RawExchange(World& w, size_t out, size_t in, std::vector<uint8_t>& buf) {
    w.rawAnswer = in;
    std::vector<uint8_t> body(out, 0xA5);
    CVovInterface* itf = w.raw->Interface();
    // Held until the function returns, so the whole exchange runs under the interface lock.
    CVovAutoLock hold(&itf->lock);
    uint32_t got = 0;
    return ExchangeEcrMessage(itf, 0xFF8A8B, body.data(), static_cast<uint32_t>(body.size()), buf.data(),
                              static_cast<uint32_t>(buf.size()), &got, 5000) == 0;
}

void BM_FileWriteAndReadBack100K(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("simulated ECR not ready");
        return;
    }
    std::vector<uint8_t> content(kFileBytes);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 13);
    // buf must hold the largest raw answer, 16384 + 16 = 16400 bytes; 0x8000 is 32768.
    std::vector<uint8_t> back(kFileBytes), buf(0x8000);
    // The floor: the same pieces as raw exchanges, one connection each.
    auto f0 = Clock::now();
    const int floorRuns = 5;
    for (int k = 0; k < floorRuns; ++k)
        for (size_t at = 0; at < kFileBytes; at += kPiece) {
            const size_t n = std::min(kPiece, kFileBytes - at);
            // One exchange carries the piece out, the next brings it back. A full piece sends
            // 16424 bytes for 16, then 40 bytes for 16400.
            if (!RawExchange(w, n + 40, 16, buf) || !RawExchange(w, 40, n + 16, buf)) {
                state.SkipWithError("raw exchange failed");
                return;
            }
        }
    const double floor = std::chrono::duration<double>(Clock::now() - f0).count() / floorRuns;
    auto t0 = Clock::now();
    for (auto _ : state) {
        for (size_t at = 0; at < kFileBytes; at += kPiece) {
            const uint16_t n = static_cast<uint16_t>(std::min(kPiece, kFileBytes - at));
            uint16_t got = 0;
            // Each piece is written and read back at the same offset before the next one starts. A
            // short read counts as a failure, through got.
            if (FP3_FileSystem_FileWrite(w.link->Handle(), "BENCH.BIN", static_cast<int32_t>(at), 0,
                                         content.data() + at, n) != 0 ||
                FP3_FileSystem_FileRead(w.link->Handle(), "BENCH.BIN", static_cast<int32_t>(at), 0,
                                        back.data() + at, n, &got) != 0 || got != n) {
                state.SkipWithError("file exchange failed");
                return;
            }
        }
    }
    const double each = std::chrono::duration<double>(Clock::now() - t0).count() / double(state.iterations());
    // Compared after the clock has stopped, so the check costs the figure nothing. back holds what
    // the last iteration read.
    if (back != content) state.SkipWithError("the file came back different");
    // Every byte crosses twice, once written and once read, so a pass moves 204800 bytes.
    state.counters["bytes_per_s"] = 2.0 * kFileBytes / each;
    state.counters["floor_bytes_per_s"] = 2.0 * kFileBytes / floor;
    // A ratio of times, not of rates: 2 means the file calls take twice as long as the raw
    // exchanges.
    state.counters["ratio"] = each / floor;
}

}  // namespace

BENCHMARK(BM_DatabaseExecute1000x5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseRead100x20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileWriteAndReadBack100K)->Unit(benchmark::kMillisecond)->Iterations(5);
