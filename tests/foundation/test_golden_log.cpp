// The log of a fixed run against the simulated ECR, line by line against a
// recorded copy (golden_log.txt): a pairing, an echo, an encrypted receipt
// with an item sale, hex dumps, TLV trees, a long text and a formatted line,
// with the default log switches; written directly and through the queue.
// What differs from run to run is masked (see Masked); every other byte of
// every line must stay as recorded.
//
// ZEPTEST_WRITE_GOLDEN=1 records the copy anew (only after a change that
// is meant to change the log).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "../receipt/receipt_support.h"
#include "TestSupport.h"
#include "VovInterface.h"
#include "VovPlatform.h"
#include "VovTrace.h"
#include "ZepLink.h"
#include "ZepTables.h"

namespace {

const char kSrc[] = "Common/Src/Test";
constexpr int32_t kTimeout = 3000;
const char kFixedBegin[] = "---- fixed dumps ----";
const char kFixedEnd[] = "---- end of fixed dumps ----";
const char kLast[] = "---- end of the run ----";

std::string GoldenPath() { return std::string(ZEP_SOURCE_DIR) + "/tests/foundation/golden_log.txt"; }

// Calls of fixed bytes: each kind of dump, at the sizes where its layout changes.
void FixedDumps(CVovInterface* intf) {
    std::vector<uint8_t> bytes(9000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    for (uint16_t n : {3, 501, 513, 1100, 9000})
        ExternalDeviceTraceMemory(n == 513 ? nullptr : "Memory Dump", bytes.data(), n);

    // A group with a sub-command, a secret, an element cut short; then a list
    // whose last bytes are no whole header.
    const uint8_t body[] = {0xDF, 0x6F, 0x0C, 0xDF, 0x82, 0x01, 0x02, 0x01, 0x00, 0xDF, 0xEF,
                            0x04, 0x02, 0x00, 0x05, 0xDF, 0xEF, 0x13, 0x20, 0x01, 0x02, 0x03};
    TraceTlv(intf, kSrc, 1, GENERAL, "Request", 0xFF8A89, body, sizeof body);
    TraceTlv(nullptr, kSrc, 2, GENERAL, nullptr, 0xFF8A64, body, 5);
    std::vector<uint8_t> wide = {0xDF, 0xEF, 0x13, 0x81, 0x90};
    for (int i = 0; i < 0x90; ++i) wide.push_back(static_cast<uint8_t>(i));
    TraceTlv(intf, kSrc, 3, GENERAL, "Long value", 0xFF8E89, wide.data(), static_cast<uint16_t>(wide.size()));

    std::string text;
    for (int i = 0; i < 2600; ++i) text += static_cast<char>('A' + i % 26);
    TraceLongText(nullptr, nullptr, kSrc, 4, JSon, "JSON", text.c_str());
    TraceLongText(intf, nullptr, kSrc, 5, JSon, "Empty", "");
    TraceWrite(intf, nullptr, kSrc, 6, FUNCTION, "value %d of %s", 42, "many\r\n");
    TraceWrite(intf, nullptr, nullptr, 7, FUNCTION, "continued %05.1f", 2.5);
    ExternalDeviceTrace("100%s %d as given");
}

// The fixed run; returns the lines it wrote.
std::vector<std::string> RunAndRead(const zeptest::TempDir& dir, bool queued) {
    // An empty LOG element: every switch at its default.
    zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(false, "\t<LOG>\r\n\t</LOG>\r\n"));
    EXPECT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    EXPECT_EQ(1u, EnsureConfigurationLoaded());
    // After the dump of the switches, so that both runs log the same dump.
    if (queued) SetLogSwitchForTests(LogThreadOpen, 1);
    {
        simecr::SimReceiptEcr ecr;
        simecr::SimEcrLink link(ecr, simecr::Line::Tcp);
        EXPECT_EQ(0u, link.Status());
        ecr.Attach(link.Transport());
        EXPECT_EQ(0u, link.Pair());
        uint32_t hInt = link.Handle();

        ST_ECHO echo;
        memset(&echo, 0, sizeof echo);
        EXPECT_EQ(0u, FP3_Echo(hInt, &echo, kTimeout));
        uint64_t h = 0;
        uint8_t uid[24] = "UID-0001";
        EXPECT_EQ(0u, FP3_Start(hInt, &h, 0, uid, 8, nullptr, 0, nullptr, 0, kTimeout));
        ST_ITEM bread = receipttest::Item("EKMEK", 1250, 2000);
        EXPECT_EQ(0u, FP3_ItemSale(hInt, h, &bread, nullptr, kTimeout));

        ExternalDeviceTrace(kFixedBegin);
        FixedDumps(link.Interface());
        ExternalDeviceTrace(kFixedEnd);

        // The exchanges' TLV trees too.
        SetLogSwitchForTests(LogZad3TagsOpen, 1);
        EXPECT_EQ(0u, FP3_Echo(hInt, &echo, kTimeout));
        EXPECT_EQ(0u, FP3_ItemSale(hInt, h, &bread, nullptr, kTimeout));
        SetLogSwitchForTests(LogZad3TagsOpen, 0);
    }
    ExternalDeviceTrace(kLast);
    for (int i = 0; i < 500 && !zeptest::LogContains(dir.path(), kLast); ++i) vovplat::SleepMs(10);
    return zeptest::LogLines(dir.path());
}

struct Rule {
    std::regex pattern;
    const char* with;
};

// What changes from run to run: the time field, the scratch directory and
// the programs' paths, the port, the build stamp, the time left of a wait
// and the time a step took; in the dumps of the exchanges the bytes
// themselves (dates, keys, ciphertext), where each row keeps its shape.
std::string Masked(const std::string& line, bool fixed) {
    static const Rule rules[] = {
        {std::regex(R"(^(\[.{12}\] \[.{12}\] )\[\d\d:\d\d:\d\d:\d{3}\])"), "$1[hh:mm:ss:mmm]"},
        {std::regex(R"((XML Path|EXE PATH|DLL PATH) : .*$)"), "$1 : <path>"},
        {std::regex(R"(127\.0\.0\.1:\d+)"), "127.0.0.1:<port>"},
        {std::regex(R"(Version = \d{10}$)"), "Version = <stamp>"},
        {std::regex(R"((TO=|TimeOunt:)\d+)"), "$1<ms>"},
        {std::regex(R"(Calculation Time \d+ms)"), "Calculation Time <n>ms"},
    };
    std::string out = line;
    for (const Rule& r : rules) out = std::regex_replace(out, r.pattern, r.with);
    const std::string blank(56, ' ');
    if (fixed || out.compare(0, blank.size(), blank) != 0) return out;
    std::string row = out.substr(blank.size());
    size_t per = row.size() / 4;
    bool hexRow = row.size() % 4 == 0 && (per == 16 || per == 32 || per == 64) &&
                  std::regex_match(row.substr(0, 3 * per), std::regex(R"(([0-9A-F]{2} |   )+)"));
    if (hexRow) {
        for (size_t i = 0; i < 3 * per; ++i)
            if (row[i] != ' ') row[i] = 'X';
        for (size_t i = 3 * per; i < row.size(); ++i)
            if (row[i] != ' ') row[i] = 'c';
        return blank + row;
    }
    static const std::regex kPair(R"(( )(?:[0-9A-F]{2}|\*\*)(?= ))");
    return blank + std::regex_replace(row, kPair, "$1XX");
}

std::vector<std::string> MaskedLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    bool fixed = false;
    for (const std::string& l : lines) {
        if (l.find(kFixedEnd) != std::string::npos) fixed = false;
        out.push_back(Masked(l, fixed));
        if (l.find(kFixedBegin) != std::string::npos) fixed = true;
    }
    return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t e = text.find('\n', pos);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(pos, e - pos));
        pos = e + 1;
    }
    return out;
}

class GoldenLog : public ::testing::TestWithParam<bool> {};

TEST_P(GoldenLog, SameLinesButForWhatChangesByRun) {
    zeptest::TempDir dir;
    std::vector<std::string> got = MaskedLines(RunAndRead(dir, GetParam()));
    if (getenv("ZEPTEST_WRITE_GOLDEN") && !GetParam()) {
        std::string text;
        for (const std::string& l : got) text += l + "\n";
        zeptest::WriteFile(GoldenPath(), text);
    }
    std::vector<std::string> want = SplitLines(zeptest::ReadFile(GoldenPath()));
    ASSERT_FALSE(want.empty()) << GoldenPath();
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        ASSERT_EQ(want[i], got[i]) << "line " << i + 1;
    EXPECT_EQ(want.size(), got.size());
}

INSTANTIATE_TEST_SUITE_P(DirectAndQueued, GoldenLog, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "Queued" : "Direct";
                         });

}  // namespace
