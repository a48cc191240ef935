// First calls from many threads at once: one load, one log file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "VovInterface.h"
#include "ZepLink.h"

// Checks that the configuration load and the log hold up when several threads call in at once. One
// test releases 32 threads together into different entry points and expects a single load; another
// expects unbroken lines from eight tracing threads; the last mixes memory dumps with other traces
// and expects a dump's rows in one block. The log file is the shared state: threads are joined
// first, then it is read, and where lines may be queued it is polled.
TEST(Concurrency, ThirtyTwoFirstCallsLoadOnce) {
    zeptest::TempDir dir;
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    // Each thread counts itself in and spins until go, so no call starts before the last thread
    // exists; otherwise an early one could finish the load alone.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 32; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (!go.load()) std::this_thread::yield();
            switch (i % 4) {
            case 0: { char v[11]; VOD_GetDllVersion(v); break; }
            case 1: { uint32_t h; FP3_GetInterfaceHandleByID(&h, "COM1"); break; }
            case 2: ExternalDeviceTrace("first"); break;
            default: { uint32_t list[4]; FP3_GetInterfaceHandleList(list, 4); break; }
            }
        });
    }
    while (ready.load() < 32) std::this_thread::yield();
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(1u, zeptest::LogFiles(dir.path()).size());
    int loads = 0;
    for (const std::string& l : zeptest::LogLines(dir.path()))
        if (l.find("XML Path : ") != std::string::npos) ++loads;
    EXPECT_EQ(1, loads);
    uint32_t list[4];
    EXPECT_EQ(1u, FP3_GetInterfaceHandleList(list, 4));
}

TEST(Concurrency, ManyThreadsWriteWholeLines) {
    zeptest::TempDir dir;
    std::string x = zeptest::ConfigXml(true);
    // Both texts are 20 characters, so the rest of the file keeps its place; the reader trims the
    // blank after TRUE.
    x.replace(x.find("<LogThreadOpen>FALSE"), 20, "<LogThreadOpen>TRUE ");
    zeptest::WriteFile(dir.file("ZEP.XML"), x);
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                char buf[64];
                snprintf(buf, sizeof buf, "T%d-L%d-end", t, i);
                ExternalDeviceTrace(buf);
            }
        });
    for (auto& t : threads) t.join();
    // The queue writes asynchronously: wait for the last lines.
    int count = 0;
    // Eight threads with 200 lines each make 1600; 200 tries of 20 ms give up after about four
    // seconds.
    for (int tries = 0; tries < 200; ++tries) {
        count = 0;
        for (const std::string& l : zeptest::LogLines(dir.path()))
            if (l.find("-end") != std::string::npos) ++count;
        if (count == 1600) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(1600, count);
    for (const std::string& l : zeptest::LogLines(dir.path())) {
        if (l.find("-L") != std::string::npos) {
            // The first "-end" must be the line's last four characters; two messages run together
            // would put one earlier.
            ASSERT_EQ(l.size() - 4, l.find("-end"));
        }
    }
}

namespace {

class CallsBesideOtherThreads : public ::testing::TestWithParam<bool> {};

}  // namespace

// The lines of one call stay together while other threads trace: no other
// line comes between a dump's header and its last row. Direct and queued.
TEST_P(CallsBesideOtherThreads, ADumpsLinesStayTogether) {
    zeptest::TempDir dir;
    std::string x = zeptest::ConfigXml(true);
    if (GetParam()) x.replace(x.find("<LogThreadOpen>FALSE"), 20, "<LogThreadOpen>TRUE ");
    zeptest::WriteFile(dir.file("ZEP.XML"), x);
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    constexpr int kDumps = 200, kRows = 10, kOthers = 2000;
    // A continuation row under a prefix of 56: sixteen "41 " and sixteen "A".
    std::string hex;
    for (int i = 0; i < 16; ++i) hex += "41 ";
    const std::string kRow = std::string(56, ' ') + hex + std::string(16, 'A');
    // 160 bytes give the size in the header and ten full rows of sixteen, all identical, so one
    // expected string serves for each.
    std::vector<uint8_t> data(kRows * 16, 0x41);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kDumps; ++i) ExternalDeviceTraceMemory("DUMP", data.data(), static_cast<uint16_t>(data.size()));
    });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kOthers; ++i) {
                char buf[64];
                snprintf(buf, sizeof buf, "OTHER-T%d-L%d-end", t, i);
                ExternalDeviceTrace(buf);
            }
        });
    for (auto& t : threads) t.join();
    // Traced after the joins, so once it is the last line in the file, the lines queued before it
    // have been written.
    ExternalDeviceTrace("LAST-LINE");
    std::vector<std::string> lines;
    for (int tries = 0; tries < 500; ++tries) {
        lines = zeptest::LogLines(dir.path());
        if (!lines.empty() && lines.back().find("LAST-LINE") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int dumps = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("] DUMP: (Size = 160)") == std::string::npos) continue;
        ++dumps;
        // Guards the row lookup: with a header in the last ten lines, lines[i + r] would read past
        // the end.
        ASSERT_LE(i + kRows, lines.size() - 1);
        for (size_t r = 1; r <= kRows; ++r)
            ASSERT_EQ(kRow, lines[i + r]) << "dump " << dumps << " row " << r;
    }
    EXPECT_EQ(kDumps, dumps);
}

INSTANTIATE_TEST_SUITE_P(DirectAndQueued, CallsBesideOtherThreads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Queued" : "Direct"; });
