// Trace writer and log files: prefix, switches, dumps, rotation, the queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <atomic>
#include <climits>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "VovCriticalSection.h"
#include "VovInterface.h"
#include "VovPlatform.h"
#include "VovSession.h"
#include "VovTrace.h"
#include "ZepLink.h"
#include "ZepTables.h"

using zeptest::LogLines;
using zeptest::TempDir;
using zeptest::WriteFile;

namespace {

const char kSrc[] = "Common/Src/Test";

std::string Iface(const char* id) {
    return std::string("\t<INTERFACE ID=\"") + id + "\"></INTERFACE>\r\n";
}

// A log with every switch on; time and type fields as asked.
void SetupLog(TempDir& dir, bool time = true, bool type = true, const std::string& ifs = "",
           const std::string& dll = "") {
    std::string x = zeptest::ConfigXml(true, ifs, dll);
    if (!time) x.replace(x.find("<LogPrintTimeOpen>TRUE"), 22, "<LogPrintTimeOpen>FALSE");
    if (!type) x.replace(x.find("<LogPrintTypeOpen>TRUE"), 22, "<LogPrintTypeOpen>FALSE");
    WriteFile(dir.file("ZEP.XML"), x);
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    ASSERT_EQ(1u, EnsureConfigurationLoaded());
}

// Lines written after the configuration dump.
std::vector<std::string> After(const TempDir& dir, const std::string& marker) {
    std::vector<std::string> all = LogLines(dir.path()), out;
    bool on = false;
    for (const std::string& l : all) {
        if (on) out.push_back(l);
        if (l.find(marker) != std::string::npos) on = true;
    }
    return out;
}

}  // namespace

TEST(TracePrefix, FieldsAlignmentAndContinuation) {
    TempDir dir;
    SetupLog(dir, true, true, Iface("COM1") + Iface("ABCDEFGHIJKLMN"));
    CVovInterface* a = GetInterfaceByHandle(RegistryGetInterfaceHandle("COM1"));
    CVovInterface* b = GetInterfaceByHandle(RegistryGetInterfaceHandle("ABCDEFGHIJKLMN"));
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "MARK");
    TraceWrite(a, nullptr, kSrc, 1, FUNCTION, "one %d", 1);
    TraceWrite(b, nullptr, kSrc, 1, COMM, "two");
    TraceWrite(b, nullptr, nullptr, 1, COMM, "cont");
    TraceWrite(nullptr, nullptr, kSrc, 1, APP, "app");
    // A serial the ECR gives shows from the interface's next line on.
    char serial[] = "SIM000012345";
    a->session->SetEcrSerial(serial, 12);
    TraceWrite(a, nullptr, kSrc, 1, FUNCTION, "three");
    TraceWrite(b, nullptr, kSrc, 1, FUNCTION, "four");
    std::vector<std::string> l = After(dir, "MARK");
    ASSERT_EQ(6u, l.size());
    EXPECT_EQ("[        COM1] [            ] [", l[0].substr(0, 31));
    EXPECT_EQ("] [FUNCTION] one 1", l[0].substr(43));
    EXPECT_EQ(':', l[0][33]);
    EXPECT_EQ("[ABCDEFGHIJKL] [            ] [", l[1].substr(0, 31));
    EXPECT_EQ(std::string(56, ' ') + "cont", l[2]);
    EXPECT_EQ("] [APP  ] app", l[3].substr(43));
    EXPECT_EQ("[        COM1] [SIM000012345] [", l[4].substr(0, 31));
    EXPECT_EQ("[ABCDEFGHIJKL] [            ] [", l[5].substr(0, 31));
}

TEST(TracePrefix, WithoutTimeAndTypeAndLineLimit) {
    TempDir dir;
    SetupLog(dir, false, false);
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "MARK");
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "plain");
    std::string big(5000, 'x');
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "%s", big.c_str());
    TraceWriteText(nullptr, kSrc, 1, EXTDEV, "100%s %d done");
    TraceWrite(nullptr, nullptr, kSrc, 1, PRIVSCRT, "secret");
    TraceWrite(nullptr, nullptr, kSrc, 1, 99, "unknown kind");
    std::vector<std::string> l = After(dir, "MARK");
    ASSERT_EQ(3u, l.size());
    EXPECT_EQ(std::string("[") + std::string(12, ' ') + "] [" + std::string(12, ' ') + "] plain", l[0]);
    EXPECT_EQ(2047u, l[1].size());
    EXPECT_EQ(std::string::npos, l[2].find("secret"));
    EXPECT_NE(std::string::npos, l[2].find("100%s %d done"));
}

TEST(TracePrefix, AppIsAlwaysWrittenPrivscrtNever) {
    TempDir dir;
    std::string x = zeptest::ConfigXml(true);
    size_t p;
    while ((p = x.find(">TRUE</Log")) != std::string::npos) x.replace(p, 5, ">FALSE");
    x.replace(x.find("<LogPrintToFileOpen>FALSE"), 25, "<LogPrintToFileOpen>TRUE");
    WriteFile(dir.file("ZEP.XML"), x);
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "general");
    TraceWrite(nullptr, nullptr, kSrc, 1, APP, "application");
    TraceWrite(nullptr, nullptr, kSrc, 1, PRIVSCRT, "key");
    ExternalDeviceTrace("extdev off");
    std::vector<std::string> l = LogLines(dir.path());
    ASSERT_EQ(1u, l.size());
    EXPECT_EQ(std::string("[") + std::string(12, ' ') + "] [" + std::string(12, ' ') + "] application", l[0]);
}

TEST(TraceDumps, HexLayoutAndClipping) {
    TempDir dir;
    SetupLog(dir, false, false);
    struct Case {
        int length;
        int perLine;
        int lines;
        bool clipped;
    } cases[] = {{512, 16, 32, false}, {513, 32, 17, false}, {1024, 32, 32, false}, {10000, 64, 128, true}};
    std::vector<unsigned char> data(10000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
    for (const Case& c : cases) {
        TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "MARK%d", c.length);
        TraceHex(nullptr, nullptr, kSrc, 1, GENERAL, "T", data.data(), static_cast<uint16_t>(c.length));
        std::vector<std::string> l = After(dir, "MARK" + std::to_string(c.length));
        ASSERT_GE(l.size(), static_cast<size_t>(c.lines + 1));
        EXPECT_NE(std::string::npos, l[0].find("T: (Size = " + std::to_string(c.length) +
                                               ") [LineByteCount:" + std::to_string(c.perLine) + "]"));
        EXPECT_EQ(static_cast<size_t>(30 + 4 * c.perLine), l[1].size());
        size_t expected = static_cast<size_t>(1 + c.lines + (c.clipped ? 1 : 0));
        if (c.clipped) {
            EXPECT_EQ(std::string(30, ' ') + "!!! MEMORY CLIPPED !!!", l[expected - 1]);
        }
    }
    // Characters: blank as ".", 0x7F as itself; short last line padded.
    unsigned char three[] = {0x20, 0x7F, 0x41};
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "MARKCHARS");
    TraceHex(nullptr, nullptr, kSrc, 1, GENERAL, nullptr, three, 3);
    TraceHex(nullptr, nullptr, kSrc, 1, GENERAL, "none", three, 0);
    std::vector<std::string> l = After(dir, "MARKCHARS");
    ASSERT_EQ(2u, l.size());
    EXPECT_NE(std::string::npos, l[0].find("Size = 3: [LineByteCount:16]"));
    EXPECT_EQ(std::string(30, ' ') + "20 7F 41 " + std::string(39, ' ') + ".\x7F" "A" + std::string(13, ' '), l[1]);
}

TEST(TraceDumps, LongTextChunks) {
    TempDir dir;
    SetupLog(dir, false, false);
    std::string text(2049, 'a');
    text[1024] = 'b';
    text[2048] = 'c';
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "MARK");
    TraceLongText(nullptr, nullptr, kSrc, 1, GENERAL, "J", text.c_str());
    std::vector<std::string> l = After(dir, "MARK");
    ASSERT_EQ(4u, l.size());
    EXPECT_NE(std::string::npos, l[0].find("J (Len = 2049)"));
    EXPECT_EQ(30u + 1024, l[1].size());
    EXPECT_EQ('b', l[2][30]);
    EXPECT_EQ(std::string(30, ' ') + "c", l[3]);
}

TEST(LibraryExports, VersionTexts) {
    TempDir dir;
    SetupLog(dir);
    char v1[11], v2[11];
    EXPECT_EQ(0u, VOD_GetDllVersion(v1));
    EXPECT_EQ(0u, VOD_GetDllVersion(v2));
    EXPECT_EQ(10u, strlen(v1));
    EXPECT_STREQ(v1, v2);
    char small[4];
    EXPECT_EQ(0u, VOD_GetDllVersionEx(small, 4));
    EXPECT_STREQ("v16", small);
    char big[20];
    EXPECT_EQ(0u, VOD_GetDllVersionEx(big, 20));
    EXPECT_STREQ("v16r29", big);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "VersionEx = v16r29"));
}

TEST(LogFiles, ContinuesNewestOfTodayAndRotatesBySize) {
    TempDir dir;
    vovplat::LocalTime lt;
    vovplat::GetLocalTime(&lt);
    char day[32];
    snprintf(day, sizeof day, "ZEPDLL_%04d_%02d_%02d_", lt.year, lt.month, lt.day);
    WriteFile(dir.file(std::string(day) + "000001.TXT"), "old\r\n");
    WriteFile(dir.file(std::string(day) + "000002.TXT"), std::string(1000000 - 2, 'x') + "\r\n");
    WriteFile(dir.file("ZEPDLL_2001_01_01_000003.TXT"), "other day\r\n");
    SetupLog(dir, false, false, "", "");
    // The configuration gives 5000000; lower it through the export (not raised).
    ST_GLOBAL_XML_DATA g = GetGlobalSettingsSnapshot();
    g.LogFileSize = 1000000;
    ASSERT_EQ(0u, RegistrySetGlobalXmlData(&g));
    // The dump went into ...000002 and took it past the limit: the next line starts a new file.
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "next");
    std::vector<std::string> files = zeptest::LogFiles(dir.path());
    ASSERT_EQ(4u, files.size());
    EXPECT_NE(std::string::npos, zeptest::ReadFile(dir.file(std::string(day) + "000002.TXT")).find("XML Path"));
    EXPECT_EQ("old\r\n", zeptest::ReadFile(dir.file(std::string(day) + "000001.TXT")));
    EXPECT_NE(std::string::npos, zeptest::ReadFile(dir.file(files.back())).find("next"));
}

TEST(LogFiles, ExactlyAtTheLimitStillTakesALine) {
    TempDir dir;
    SetupLog(dir, false, false);
    ST_GLOBAL_XML_DATA g = GetGlobalSettingsSnapshot();
    std::vector<std::string> files = zeptest::LogFiles(dir.path());
    ASSERT_EQ(1u, files.size());
    std::string path = dir.file(files[0]);
    size_t now = zeptest::ReadFile(path).size();
    g.LogFileSize = static_cast<int32_t>(now);
    ASSERT_EQ(0u, RegistrySetGlobalXmlData(&g));
    // SetGlobalXmlData traced nothing; the file is exactly at the limit.
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "fits");
    EXPECT_NE(std::string::npos, zeptest::ReadFile(path).find("fits"));
    // A new name made within the same second is the same name.
    vovplat::SleepMs(1100);
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "new");
    EXPECT_EQ(std::string::npos, zeptest::ReadFile(path).find("new"));
}

TEST(LogFiles, DateChangeStartsANewFile) {
    TempDir dir;
    SetupLog(dir, false, false);
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "today");
    vovplat::SetClockOffsetForTests(86400);
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "tomorrow");
    vovplat::SetClockOffsetForTests(0);
    std::vector<std::string> files = zeptest::LogFiles(dir.path());
    ASSERT_EQ(2u, files.size());
    EXPECT_NE(std::string::npos, zeptest::ReadFile(dir.file(files[1])).find("tomorrow"));
    EXPECT_EQ(std::string::npos, zeptest::ReadFile(dir.file(files[0])).find("tomorrow"));
}

TEST(LogFiles, LogPathAndNoFileWhenSwitchedOff) {
    TempDir dir, logs;
    SetupLog(dir, false, false, "", "\t\t<LogPath>" + logs.path() + "</LogPath>\r\n");
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "here");
    EXPECT_TRUE(zeptest::LogFiles(dir.path()).empty());
    EXPECT_TRUE(zeptest::LogContains(logs.path(), "here"));
}

// A child forked by the host has no writer thread: its lines are written
// directly and its exit does not wait for the thread.
TEST(LogFiles, ForkedChildWritesAndExits) {
    TempDir dir;
    std::string x = zeptest::ConfigXml(true);
    x.replace(x.find("<LogThreadOpen>FALSE"), 20, "<LogThreadOpen>TRUE ");
    WriteFile(dir.file("ZEP.XML"), x);
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "parent");
    pid_t pid = fork();
    if (pid == 0) {
        TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "child line");
        exit(0);
    }
    int st = -1;
    waitpid(pid, &st, 0);
    EXPECT_EQ(0, st);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "child line"));
}

// Text from the ECR (its serial number in the prefix) or from the caller
// (quoted values, device texts) cannot split a line or forge one; hex dumps
// keep their bytes.
TEST(TracePrefix, ControlBytesFromTheEcrOrCallerShowAsDots) {
    TempDir dir;
    SetupLog(dir, false, false, Iface("COM1"));
    CVovInterface* a = GetInterfaceByHandle(RegistryGetInterfaceHandle("COM1"));
    ASSERT_NE(nullptr, a);
    char serial[] = "X\r\nFORGED\x1b[1";
    a->session->SetEcrSerial(serial, 12);
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "MARK");
    TraceWrite(a, nullptr, kSrc, 1, GENERAL, "value = \"%s\"", "a\tb\x7f" "c\n");
    ExternalDeviceTrace("dev\r\n[        COM1] forged");
    const unsigned char bytes[] = {0x0D, 0x0A, 0x7F, 0x41};
    TraceHex(a, nullptr, kSrc, 1, GENERAL, "t\r", bytes, sizeof bytes);
    std::vector<std::string> l = After(dir, "MARK");
    ASSERT_EQ(4u, l.size());
    EXPECT_EQ("[        COM1] [X..FORGED.[1] value = \"a\tb.c.\"", l[0]);
    EXPECT_EQ(std::string("[") + std::string(12, ' ') + "] [" + std::string(12, ' ') +
                  "] dev..[        COM1] forged",
              l[1]);
    EXPECT_EQ("[        COM1] [X..FORGED.[1] t.: (Size = 4) [LineByteCount:16]", l[2]);
    EXPECT_EQ(std::string(30, ' ') + "0D 0A 7F 41 " + std::string(36, ' ') + "..\x7F" "A" +
                  std::string(12, ' '),
              l[3]);
    // The session keeps the serial as received.
    EXPECT_EQ(0, memcmp(a->session->EcrSerial(), "X\r\nFORGED\x1b[1", 12));
}

// Every byte value, at every place a byte can take in the message: only the
// control bytes (below a blank but the tab, and DEL) become dots.
TEST(TracePrefix, EveryControlByteAtEveryPlaceShowsAsADot) {
    TempDir dir;
    SetupLog(dir, false, false);
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "MARK");
    std::string want[9];
    for (int shift = 0; shift < 9; ++shift) {
        std::string text(static_cast<size_t>(shift), 'a');
        for (int b = 1; b < 256; ++b) {
            text += static_cast<char>(b);
            bool control = (b < 0x20 && b != 0x09) || b == 0x7F;
            want[shift] += control ? '.' : static_cast<char>(b);
        }
        want[shift] = std::string(static_cast<size_t>(shift), 'a') + want[shift] + "z";
        TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "%sz", text.c_str());
    }
    std::vector<std::string> l = After(dir, "MARK");
    ASSERT_EQ(9u, l.size());
    const std::string prefix = std::string("[") + std::string(12, ' ') + "] [" + std::string(12, ' ') + "] ";
    for (int shift = 0; shift < 9; ++shift) EXPECT_EQ(prefix + want[shift], l[shift]) << shift;
}

// Every exit line carries the result's name and text as the one exit-line
// writer forms them.
TEST(TracePrefix, ExitLinesOfThePathExportsUseTheOneWriter) {
    TempDir dir;
    SetupLog(dir, false, false);
    SetWebService(nullptr);
    SetJavaClassPath(nullptr);
    struct Case {
        const char* name;
        uint32_t code;
    } cases[] = {{"SetWebService", 0}, {"SetJavaClassPath", 1}};
    for (const Case& c : cases) {
        char name[128], text[128], want[512];
        GetErrorNameText(c.code, name, sizeof name);
        GetErrorTurkishText(c.code, text, sizeof text);
        snprintf(want, sizeof want, "<<<<< %s (return:%d-0x%08X:%s:%s)", c.name,
                 static_cast<int>(c.code), c.code, name, text);
        EXPECT_TRUE(zeptest::LogContains(dir.path(), want)) << want;
    }
}

// A line queued just before a rotation reaches the file it was traced for.
TEST(LogFiles, QueuedLinesRotateBySizeAsDirectOnes) {
    TempDir dir;
    std::string x = zeptest::ConfigXml(true);
    x.replace(x.find("<LogThreadOpen>FALSE"), 20, "<LogThreadOpen>TRUE ");
    x.replace(x.find("<LogPrintTimeOpen>TRUE"), 22, "<LogPrintTimeOpen>FALSE");
    WriteFile(dir.file("ZEP.XML"), x);
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    ASSERT_EQ(1u, EnsureConfigurationLoaded());
    ST_GLOBAL_XML_DATA g = GetGlobalSettingsSnapshot();
    g.LogFileSize = 0;
    ASSERT_EQ(0u, RegistrySetGlobalXmlData(&g));
    // With a limit of 0 every line after a file's first starts a new file,
    // one per second at most.
    vovplat::SleepMs(1100);
    ExternalDeviceTrace("before");
    vovplat::SleepMs(1100);
    ExternalDeviceTrace("after");
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) {
        files = zeptest::LogFiles(dir.path());
        if (files.size() == 3 && zeptest::LogContains(dir.path(), "after")) break;
        vovplat::SleepMs(10);
    }
    ASSERT_EQ(3u, files.size());
    EXPECT_EQ(std::string::npos, zeptest::ReadFile(dir.file(files[0])).find("before"));
    EXPECT_EQ("[            ] [            ] [EXTDEV  ] before\r\n", zeptest::ReadFile(dir.file(files[1])));
    EXPECT_EQ("[            ] [            ] [EXTDEV  ] after\r\n", zeptest::ReadFile(dir.file(files[2])));
}

namespace {

// Write calls this thread has made (the kernel's count); -1 when the system
// does not keep it.
long long WritesOfThisThread() {
    std::string io = zeptest::ReadFile("/proc/thread-self/io");
    size_t p = io.find("syscw: ");
    return p == std::string::npos ? -1 : atoll(io.c_str() + p + 7);
}

size_t LinesOf(const TempDir& dir) { return LogLines(dir.path()).size(); }

// Waits for the queue: until the log holds n lines.
bool LinesArrive(const TempDir& dir, size_t n) {
    for (int i = 0; i < 500 && LinesOf(dir) < n; ++i) vovplat::SleepMs(10);
    return LinesOf(dir) == n;
}

bool Arrives(const TempDir& dir, const char* text) {
    for (int i = 0; i < 500 && !zeptest::LogContains(dir.path(), text); ++i) vovplat::SleepMs(10);
    return zeptest::LogContains(dir.path(), text);
}

class TraceCalls : public ::testing::TestWithParam<bool> {};

}  // namespace

// Every trace call reaches the log file in one write, its lines whole and in
// their order: a line, the dump of a 501-byte answer, a dump past what a call
// holds on the stack, a TLV tree, a long text. Through the queue the calling
// thread writes nothing itself.
TEST_P(TraceCalls, OneWritePerCallAndNoneOnTheCallersThreadWhenQueued) {
    const bool queued = GetParam();
    TempDir dir;
    SetupLog(dir, false, false);
    SetLogSwitchForTests(LogThreadOpen, queued ? 1 : 0);
    std::vector<uint8_t> data(9000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    // A group of two elements: the root, the group and its two lines.
    const uint8_t body[] = {0xDF, 0x6F, 0x09, 0xDF, 0xEF, 0x04, 0x01, 0x05, 0xDF, 0xEF, 0x06, 0x00};
    const std::string text(5000, 'j');
    struct Case {
        const char* name;
        std::function<void()> call;
        size_t lines;
    } cases[] = {
        {"line", [] { TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "one %s", "line"); }, 1},
        {"hex 501", [&] { TraceHex(nullptr, nullptr, kSrc, 1, GENERAL, "T", data.data(), 501); }, 1 + 32},
        {"hex 9000", [&] { TraceHex(nullptr, nullptr, kSrc, 1, GENERAL, "T", data.data(), 9000); }, 1 + 128 + 1},
        {"tlv", [&] { TraceTlv(nullptr, kSrc, 1, GENERAL, "T", 0xFF8A64, body, sizeof body); }, 1 + 4},
        {"long text", [&] { TraceLongText(nullptr, nullptr, kSrc, 1, JSon, "J", text.c_str()); }, 1 + 5},
    };
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "the file is open");
    ASSERT_TRUE(Arrives(dir, "the file is open"));
    if (WritesOfThisThread() < 0) GTEST_SKIP() << "no write count of the thread";
    for (const Case& c : cases) {
        size_t before = LinesOf(dir);
        long long w = WritesOfThisThread();
        c.call();
#ifndef __SANITIZE_ADDRESS__
        // (The undefined-behaviour checker makes writes of its own on the
        // thread, to learn whether memory is readable.)
        EXPECT_EQ(queued ? 0 : 1, WritesOfThisThread() - w) << c.name;
#else
        (void)w;
#endif
        EXPECT_TRUE(LinesArrive(dir, before + c.lines)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(DirectAndQueued, TraceCalls, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Queued" : "Direct"; });

// A limit reached inside a dump splits it where it fell line by line: the
// file ends with the first line that took it past the limit, and the next
// line starts the new file. Direct and queued alike.
namespace {

// A limit reached inside a dump, the dump written alone or held with the
// lines around it: the same two files.
void SplitsADumpAtTheLimit(bool queued, bool held) {
    TempDir dir;
    SetupLog(dir, false, false);
    SetLogSwitchForTests(LogThreadOpen, queued ? 1 : 0);
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "first");
    ASSERT_TRUE(Arrives(dir, "first"));
    std::vector<std::string> files = zeptest::LogFiles(dir.path());
    ASSERT_EQ(1u, files.size());
    uint64_t now = zeptest::ReadFile(dir.file(files[0])).size();
    // Without the time and kind fields: a header line, then rows of 30 blanks,
    // 48 hex and 16 characters, each with CR LF.
    const std::string header = std::string("[") + std::string(12, ' ') + "] [" + std::string(12, ' ') +
                               "] T: (Size = 160) [LineByteCount:16]\r\n";
    const uint64_t row = 30 + 64 + 2;
    ST_GLOBAL_XML_DATA g = GetGlobalSettingsSnapshot();
    g.LogFileSize = static_cast<int32_t>(now + header.size() + 2 * row + row / 2);
    ASSERT_EQ(0u, RegistrySetGlobalXmlData(&g));
    // The new file's name is of another second.
    vovplat::SleepMs(1100);
    std::vector<uint8_t> data(160, 0x41);
    size_t before = LinesOf(dir);
    {
        std::unique_ptr<TraceHold> hold(held ? new TraceHold : nullptr);
        TraceHex(nullptr, nullptr, kSrc, 1, GENERAL, "T", data.data(), 160);
        if (held) TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "%s", "after");
    }
    ASSERT_TRUE(LinesArrive(dir, before + 11 + held));
    files = zeptest::LogFiles(dir.path());
    ASSERT_EQ(2u, files.size());
    // Before the fourth row the file holds the header and three rows: past the limit.
    std::string old = zeptest::ReadFile(dir.file(files[0]));
    EXPECT_EQ(now + header.size() + 3 * row, old.size());
    EXPECT_EQ(header, old.substr(now, header.size()));
    const std::string after = held ? std::string("[") + std::string(12, ' ') + "] [" + std::string(12, ' ') +
                                         "] after\r\n" : "";
    std::string next = zeptest::ReadFile(dir.file(files[1]));
    EXPECT_EQ(7 * row + after.size(), next.size());
    EXPECT_EQ(after, next.substr(next.size() - after.size()));
}

}  // namespace

TEST_P(TraceCalls, SizeLimitInsideADumpSplitsItAfterTheLineThatPassedIt) {
    SplitsADumpAtTheLimit(GetParam(), false);
}

TEST_P(TraceCalls, SizeLimitInsideAHeldDumpSplitsItTheSameWay) { SplitsADumpAtTheLimit(GetParam(), true); }

namespace {

bool HasLine(const TempDir& dir, const char* text) { return zeptest::LogContains(dir.path(), text); }

// A pause that is not one of the library's waits.
void Linger() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

}  // namespace

// Within a hold, lines are kept until the thread waits (here a sleep), and
// the rest until the outermost hold ends; a nested hold's end hands nothing
// over. Direct, each hand-over is one write.
TEST_P(TraceCalls, HeldLinesGoOutBeforeAWaitAndWhenTheHoldEnds) {
    const bool queued = GetParam();
    TempDir dir;
    SetupLog(dir, false, false);
    SetLogSwitchForTests(LogThreadOpen, queued ? 1 : 0);
    TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "the file is open");
    ASSERT_TRUE(Arrives(dir, "the file is open"));
    [[maybe_unused]] const bool counted = WritesOfThisThread() >= 0;
    std::vector<uint8_t> data(501, 0x5A);
    size_t before = LinesOf(dir);
    {
        TraceHold hold;
        long long w = WritesOfThisThread();
        TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "%s", "held one");
        TraceHex(nullptr, nullptr, kSrc, 1, GENERAL, "T", data.data(), 501);
        Linger();
        EXPECT_FALSE(HasLine(dir, "held one"));
        EXPECT_EQ(before, LinesOf(dir));
        vovplat::SleepMs(1);
        EXPECT_TRUE(LinesArrive(dir, before + 1 + 1 + 32));
        w = WritesOfThisThread() - w;
        {
            TraceHold nested;
            TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "%s", "held two");
        }
        Linger();
        EXPECT_FALSE(HasLine(dir, "held two"));
#ifndef __SANITIZE_ADDRESS__
        if (counted && !queued) {
            EXPECT_EQ(1, w);
        }
#endif
    }
    EXPECT_TRUE(Arrives(dir, "held two"));
    std::vector<std::string> lines = LogLines(dir.path());
    ASSERT_EQ(before + 35, lines.size());
    EXPECT_NE(std::string::npos, lines[before].find("held one"));
    EXPECT_NE(std::string::npos, lines[before + 1].find("T: (Size = 501)"));
    EXPECT_NE(std::string::npos, lines.back().find("held two"));
}

// A lock another thread has is a wait too: the held lines are in the file
// while the thread waits for it.
TEST_P(TraceCalls, HeldLinesGoOutBeforeWaitingForALock) {
    TempDir dir;
    SetupLog(dir, false, false);
    SetLogSwitchForTests(LogThreadOpen, GetParam() ? 1 : 0);
    CVovCriticalSection lock;
    std::atomic<bool> locked{false};
    bool seenWhileWaiting = false;
    std::thread other([&] {
        CVovAutoLock hold(&lock);
        locked = true;
        seenWhileWaiting = Arrives(dir, "before the lock");
    });
    while (!locked) std::this_thread::yield();
    {
        TraceHold hold;
        TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, "%s", "before the lock");
        CVovAutoLock wait(&lock);
    }
    other.join();
    EXPECT_TRUE(seenWhileWaiting);
}

namespace {

// What a line shows of a control byte.
std::string Cleaned(std::string s) {
    for (char& c : s)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '.';
    return s;
}

struct FormatCase {
    const char* name;
    std::function<void()> trace;
    std::function<int(char*, size_t)> print;
};

#define ZEP_FORMAT_CASE(...)                                                            \
    FormatCase {                                                                        \
        #__VA_ARGS__, [=] { TraceWrite(nullptr, nullptr, kSrc, 1, GENERAL, __VA_ARGS__); }, \
            [=](char* b, size_t n) { return snprintf(b, n, __VA_ARGS__); }              \
    }

}  // namespace

// A line's message is what printf makes of its format and arguments, for
// every kind of conversion the lines use and for those left to printf
// itself; a message longer than the line is cut where the line ends.
TEST(TraceFormat, MessagesAreWhatPrintfMakes) {
    TempDir dir;
    SetupLog(dir, false, false);
    const std::string longText(3000, 'L');
    const char* volatile none = nullptr;
    const char* text = longText.c_str();
    const FormatCase cases[] = {
        ZEP_FORMAT_CASE("%d|%d|%d|%i", 0, -42, INT_MIN, INT_MAX),
        ZEP_FORMAT_CASE("%u|%u", 0u, UINT_MAX),
        ZEP_FORMAT_CASE("%5d|%-5d|%05d|%05d|%+d|% d|% d", 42, 42, 42, -42, 5, 5, -5),
        ZEP_FORMAT_CASE("%.3d|%.0d|%.0d|%8.3d|%-8.3d", 7, 0, 1, -7, 7),
        ZEP_FORMAT_CASE("%08X|%02X|%02X|%04x|%X|%x|%06X", 0xDEADBEEFu, 0xAu, 0x1ABu, 0xBEEFu, 0u, 0xABCDEFu, 0x12u),
        ZEP_FORMAT_CASE("%016llX|%08lX|%lx", 0x0123456789ABCDEFull, 0xABCDul, ULONG_MAX),
        ZEP_FORMAT_CASE("%ld|%ld|%lld|%lld|%lu|%llu", LONG_MIN, 0L, LLONG_MAX, LLONG_MIN, ULONG_MAX, 0ull),
        ZEP_FORMAT_CASE("%hd|%hhu|%hu|%hhd", 70000, 300, 70000u, 200),
        ZEP_FORMAT_CASE("%zu|%zd|%zx", static_cast<size_t>(123), static_cast<ssize_t>(-5), static_cast<size_t>(255)),
        ZEP_FORMAT_CASE("%s|%16.16s|%12.12s|%-8s|%8s|%.2s|%s", "text", "short", "a name longer than twelve", "ab",
                        "ab", "abcdef", ""),
        ZEP_FORMAT_CASE("%.*s|%*d|%*d|%0*X|%-*d|%.*d", 3, "abcdef", 6, 42, -6, 42, 4, 0x1Fu, 4, 1, -2, 5),
        ZEP_FORMAT_CASE("%c%c|%3c|%-3c|", 'A', 'z', 'q', 'q'),
        ZEP_FORMAT_CASE("100%% done, %d%%", 50),
        ZEP_FORMAT_CASE("a %c and a %c in a line", 0, '\n'),
        ZEP_FORMAT_CASE("no conversion at all"),
        ZEP_FORMAT_CASE("%s", text),
        ZEP_FORMAT_CASE("%d %s", 12, text),
        // Left to printf: other conversions, a null string.
        ZEP_FORMAT_CASE("%5.1f|%e|%o|%#x|%p", 3.14159, 2.5, 8u, 255u, static_cast<void*>(nullptr)),
        ZEP_FORMAT_CASE("%s|%5s", none, none),
        ZEP_FORMAT_CASE("%lc|%ls", static_cast<wint_t>('w'), L"wide"),
    };
    const std::string prefix = std::string("[") + std::string(12, ' ') + "] [" + std::string(12, ' ') + "] ";
    for (const FormatCase& c : cases) {
        c.trace();
        std::vector<std::string> lines = LogLines(dir.path());
        ASSERT_FALSE(lines.empty());
        std::vector<char> want(4096);
        int n = c.print(want.data(), want.size());
        ASSERT_GE(n, 0) << c.name;
        std::string message(want.data(), std::min(static_cast<size_t>(n), want.size() - 1));
        message = Cleaned(message.substr(0, kTraceLineMax - prefix.size()));
        EXPECT_EQ(prefix + message, lines.back()) << c.name;
    }
}
