// First calls from many threads at once: one load, one log file.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "VovInterface.h"
#include "ZepLink.h"

TEST(Concurrency, ThirtyTwoFirstCallsLoadOnce) {
    zeptest::TempDir dir;
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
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
            ASSERT_EQ(l.size() - 4, l.find("-end"));
        }
    }
}
