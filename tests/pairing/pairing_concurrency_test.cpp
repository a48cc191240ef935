// The ECR serial number changes with the pairings and answers of one thread
// while another thread traces lines of the same interface, whose prefix
// shows that serial number (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "Functions.h"
#include "SimEcr.h"
#include "TestSupport.h"
#include "VovInterface.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepLink.h"

using simecr::Bytes;
using simecr::EncodeTlv;
using simecr::Line;
using simecr::SimEcr;
using simecr::SimEcrLink;

namespace {

const char kSourceFile[] = "tests/pairing/pairing_concurrency_test";
const char kTracerText[] = "TRACED BESIDE THE EXCHANGE";

class PairingConcurrency : public ::testing::TestWithParam<Line> {};

TEST_P(PairingConcurrency, TraceLinesBesideExchangesShowAWholeSerial) {
    zeptest::TempDir dir;
    zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
    ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    SimEcr ecr;
    SimEcrLink link(ecr, GetParam());
    ASSERT_EQ(link.Status(), 0u);
    CVovInterface* iface = link.Interface();

    std::atomic<bool> stop{false};
    std::thread tracer([&] {
        while (!stop.load()) VOV_TRACE(iface, GENERAL, "%s", kTracerText);
    });
    // Each pairing clears the serial number and sets it again; each answer
    // of the encrypted command sets it from its prefix.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(link.Pair(), 0u);
        std::vector<uint8_t> buf(kMessageBufferSize, 0);
        const Bytes flat = EncodeTlv(0xDF72, EncodeTlv(0xDFEDD0, Bytes{0x00, 0x03}));
        memcpy(buf.data(), flat.data(), flat.size());
        int32_t len = static_cast<int32_t>(flat.size());
        uint32_t replyType = 0;
        EXPECT_EQ(SendToOkc(iface, 0xFF8B89, buf.data(), &len, &replyType, 5000), 0);
    }
    stop = true;
    tracer.join();

    const std::string whole = "[      SIMECR] [" + std::string(SimEcr::kSerial) + "] ";
    const std::string empty = "[      SIMECR] [            ] ";
    size_t traced = 0;
    for (const std::string& l : zeptest::LogLines(dir.path())) {
        if (l.find(kTracerText) == std::string::npos) continue;
        ++traced;
        EXPECT_TRUE(l.compare(0, whole.size(), whole) == 0 || l.compare(0, empty.size(), empty) == 0) << l;
    }
    EXPECT_GT(traced, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, PairingConcurrency, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const ::testing::TestParamInfo<Line>& i) {
                             return std::string(i.param == Line::Tcp ? "Tcp" : "Pty");
                         });

}  // namespace
