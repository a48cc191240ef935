// Every row of the handle-less table in each process-wide situation: no
// default interface, the new style already chosen, and a default interface
// whose ECR cannot be reached. Each test is a process of its own.
#include <cstring>
#include <fstream>
#include <set>
#include <type_traits>

#include <memory>

#include "TicketAnswers.h"
#include "VovInterface.h"
#include "handleless_support.h"

namespace hltest {
namespace {

// Arguments for any row: every pointer the same zeroed area (empty texts,
// zero size stamps), integers by width so that the shown time-out is known.
alignas(16) unsigned char g_area[4 << 20];
constexpr uint32_t kRowTimeout = 321;

template <typename T>
T Fill() {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(g_area);
    else if constexpr (sizeof(T) == 4)
        return static_cast<T>(kRowTimeout);
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(7);
    else if constexpr (sizeof(T) == 1)
        return static_cast<T>(3);
    else
        return static_cast<T>(9);
}

template <typename R, typename... A>
uint32_t CallFilled(R (*f)(A...)) {
    memset(g_area, 0, sizeof g_area);
    return static_cast<uint32_t>(f(Fill<A>()...));
}

// The oracle: for each row, its twin called as the row says, and the
// time-out its entry line must show, over the same parameters.
#define ORACLE_TRX(twin, h, args) \
    twin(h, GetInterfaceTrxHandle(GetInterfaceByHandle((h) & 0x7FFFFFFFu)), ZEP_ORACLE_UNPACK args)
#define ORACLE_PLAIN(twin, h, args) twin(h, ZEP_ORACLE_UNPACK args)
#define ORACLE_BARE(twin, h, args) twin(h)
#define ZEP_ORACLE_UNPACK(...) __VA_ARGS__
#define ORACLE(kind, name, params, twin, shown, args, handleLine, tooWide)                   \
    uint32_t Twin_##name params {                                                           \
        uint32_t h = GetOldStyleDefaultHandle();                                            \
        return ORACLE_##kind(twin, h, args);                                                \
    }                                                                                       \
    uint32_t Shown_##name params { return static_cast<uint32_t>(shown); }
ZEPLINK_HANDLELESS_ROWS(ORACLE)

struct Row {
    const char* name;
    bool handleLine;
    uint32_t (*wrapper)();
    uint32_t (*twin)();
    uint32_t (*shown)();
};

#define ROW(kind, name, params, twin, shown, args, handleLine, tooWide)                    \
    Row{#name, handleLine != 0, [] { return CallFilled(&name); }, [] { return CallFilled(&Twin_##name); }, \
        [] { return CallFilled(&Shown_##name); }},
const Row kRows[] = {ZEPLINK_HANDLELESS_ROWS(ROW)};

class Rows : public ::testing::Test {
protected:
    void Configure(const std::string& interfaces) {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true, interfaces));
        ASSERT_EQ(SetIniFilePath(dir.path().c_str()), 0u);
    }
    void Unreachable(size_t from, size_t to);
    zeptest::TempDir dir;
};

TEST_F(Rows, WithoutDefaultInterfaceEachRefusesBeforeItsEntryLine) {
    Configure(InterfaceXml(false, true, 1, ""));
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        size_t mark = zeptest::LogLines(dir.path()).size();
        EXPECT_EQ(r.wrapper(), 0xF034u);
        std::vector<std::string> lines = LinesSince(dir.path(), mark);
        long err = Find(lines, std::string("Interface Handle Error in ") + r.name + " Function.");
        EXPECT_GE(err, 0);
        EXPECT_EQ(Find(lines, std::string(">>>>> ") + r.name + "("), -1);
        long dih = Find(lines, "DefaultInterfaceHandle : -2147483648");
        EXPECT_EQ(dih >= 0, r.handleLine);
        if (r.handleLine) {
            EXPECT_LT(dih, err);
            EXPECT_NE(lines[static_cast<size_t>(dih)].find("GENERAL"), std::string::npos);
        }
    }
}

TEST_F(Rows, WithoutDefaultInterfaceTheHandCalledOnesRefuseToo) {
    Configure(InterfaceXml(false, true, 1, ""));
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0xF034u);
    EXPECT_EQ(FiscalPrinter_Close(100), 0xF034u);
    uint8_t uid[24] = {};
    EXPECT_EQ(FiscalPrinter_Start(uid, 0, nullptr, 0, nullptr, 0, 100), 0xF034u);
    size_t mark = zeptest::LogLines(dir.path()).size();
    uint16_t count = 5;
    EXPECT_EQ(FiscalPrinter_MultipleCommand(nullptr, &count, nullptr, 0, nullptr, 100), 0xF034u);
    EXPECT_EQ(count, 5);
    std::vector<std::string> lines = LinesSince(dir.path(), mark);
    EXPECT_LT(Find(lines, "DefaultInterfaceHandle : -2147483648"),
              Find(lines, "Interface Handle Error in FiscalPrinter_MultipleCommand Function."));
    EXPECT_EQ(parse_FiscalPrinter(nullptr, &count, 0, nullptr, 0, nullptr), 0xF034u);
    FiscalPrinter_ResetHandle();
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "Interface Handle Error in FiscalPrinter_ResetHandle Function."));
    EXPECT_FALSE(zeptest::LogContains(dir.path(), ">>>>> FiscalPrinter_ResetHandle("));
}

TEST_F(Rows, AfterAPlainHandleCallEachRefusesWithItsLine) {
    ClosedPort port;
    Configure(InterfaceXml(true, true, port.Port(), "", 1));
    uint32_t plain = GetOldStyleDefaultHandle() & 0x7FFFFFFFu;
    CVovInterface* itf = GetInterfaceByHandle(plain);
    ASSERT_NE(itf, nullptr);
    EXPECT_NE(FP3_Ping(plain, 200), 0xF033u);
    SetInterfaceTrxHandle(itf, 0x1234567890ull);
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.wrapper(), 0xF032u);
        EXPECT_TRUE(zeptest::LogContains(
            dir.path(), std::string("New style Function Called. Old Function cannot usebel in ") + r.name + " function"));
    }
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0xF032u);
    EXPECT_EQ(FiscalPrinter_Close(100), 0xF032u);
    EXPECT_EQ(GetInterfaceTrxHandle(itf), 0x1234567890ull);   // the refused close changed nothing
    // Exempt: the reset (which logs and still resets), the builder, the
    // aliases and the stubs.
    FiscalPrinter_ResetHandle();
    EXPECT_EQ(GetInterfaceTrxHandle(itf), 0u);
    EXPECT_TRUE(zeptest::LogContains(
        dir.path(), "New style Function Called. Old Function cannot usebel in FiscalPrinter_ResetHandle function."));
    uint8_t buf[256];
    const uint8_t uid[] = "UID";
    EXPECT_GT(prepare_Start(buf, sizeof buf, uid, 3, nullptr, 0, nullptr, 0), 0);
    char path[4096];
    EXPECT_EQ(GetIniFilePath(path), path);
    EXPECT_EQ(FiscalPrinter_PaymentCash(0, 0, nullptr, 0), 1u);
}

TEST_F(Rows, AfterAHandleLessCallPlainHandlesAreRefused) {
    ClosedPort port;
    Configure(InterfaceXml(true, true, port.Port(), "", 1));
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0u);
    EXPECT_EQ(FP3_Ping(GetOldStyleDefaultHandle() & 0x7FFFFFFFu, 200), 0xF033u);
}

// Each failed connection takes its pause: the table runs in three processes.
void Rows::Unreachable(size_t from, size_t to) {
    ClosedPort port;
    Configure(InterfaceXml(true, true, port.Port(), "", 1));
    for (size_t i = from; i < to && i < sizeof kRows / sizeof kRows[0]; ++i) {
        const Row& r = kRows[i];
        SCOPED_TRACE(r.name);
        size_t mark = zeptest::LogLines(dir.path()).size();
        uint32_t rc = r.wrapper();
        std::vector<std::string> lines = LinesSince(dir.path(), mark);
        EXPECT_EQ(rc, r.twin());
        std::string entry = std::string(">>>>> ") + r.name + "(TO : " + std::to_string(r.shown()) + ")";
        long e = Find(lines, entry);
        ASSERT_GE(e, 0) << entry;
        EXPECT_TRUE(EndsWith(lines[static_cast<size_t>(e)], entry));
        long twinEntry = Find(lines, ">>>>> ", static_cast<size_t>(e) + 1);
        char exitLine[160];
        snprintf(exitLine, sizeof exitLine, "<<<<< %s (return:%d-0x%08X:", r.name, static_cast<int>(rc), rc);
        long x = Find(lines, exitLine, static_cast<size_t>(e) + 1);
        ASSERT_GE(x, 0) << exitLine;
        if (twinEntry >= 0 && twinEntry < x &&
            lines[static_cast<size_t>(twinEntry)].find("hInt:") != std::string::npos) {
            EXPECT_NE(lines[static_cast<size_t>(twinEntry)].find("hInt:A"), std::string::npos)
                << lines[static_cast<size_t>(twinEntry)];
        }
    }
}

TEST_F(Rows, UnreachableEcrEachReturnsItsTwinsCodeBetweenItsLines) { Unreachable(0, 50); }
TEST_F(Rows, UnreachableEcrEachReturnsItsTwinsCodeBetweenItsLinesToo) { Unreachable(50, 100); }
TEST_F(Rows, UnreachableEcrEachReturnsItsTwinsCodeBetweenItsLinesJson) { Unreachable(100, 1000); }

// A caller that fetched the answer itself: the parse fills its records and
// ticket, but the handle the answer carries never becomes the stored one.
TEST_F(Rows, ParseNeverStoresTheAnswersHandle) {
    ClosedPort port;
    Configure(InterfaceXml(true, true, port.Port(), "", 1));
    std::vector<uint8_t> page = zeptest::ReceiptPage(0);
    std::unique_ptr<ST_MULTIPLE_RETURN_CODE[]> recs(new ST_MULTIPLE_RETURN_CODE[1024]());
    std::unique_ptr<ST_TICKET> ticket(new ST_TICKET());
    std::unique_ptr<ST_TICKET> zero(new ST_TICKET());
    uint16_t count = 0;
    EXPECT_EQ(parse_FiscalPrinter(recs.get(), &count, zeptest::kReceiptAnswerType, page.data(),
                                  static_cast<uint16_t>(page.size()), ticket.get()),
              0u);
    EXPECT_GT(count, 0u);
    EXPECT_NE(memcmp(ticket.get(), zero.get(), sizeof *zero), 0);
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> parse_FiscalPrinter(TO : 0)"));
}

TEST(HandleLessStubs, TruthTables) {
    int x = 0;
    struct Case {
        uint32_t got, want;
    } cases[] = {
        {Json_Database_FreeStructure(nullptr, nullptr, 0), 1},
        {Json_Database_FreeStructure(&x, nullptr, 0), 0xF00B},
        {Json_Database_FreeStructure(nullptr, &x, 0), 0xF00B},
        {Json_Database_FreeStructure(nullptr, nullptr, 1), 0xF00B},
        {FiscalPrinter_PaymentBankingCard(nullptr, nullptr, 0), 1},
        {FiscalPrinter_PaymentBankingCard(&x, &x, 0), 0xF00B},
        {FiscalPrinter_PaymentBankingCard(nullptr, nullptr, 7), 0xF00B},
        {FiscalPrinter_PaymentCash(0, 0, nullptr, 0), 1},
        {FiscalPrinter_PaymentCash(1, 1, &x, 0), 1},
        {FiscalPrinter_PaymentCash(0, 1, &x, 1), 1},
        {FiscalPrinter_PaymentCash(1, 0, &x, 1), 1},
        {FiscalPrinter_PaymentCash(1, 1, nullptr, 1), 1},
        {FiscalPrinter_PaymentCash(1, 1, &x, 1), 0xF00B},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(cases[i].got, cases[i].want) << i;
    }
    // They reach no state: the style is still undecided.
    EXPECT_EQ(GetApiStyle(), 0u);
}

TEST(HandleLessAliases, IniPathNamesTheXmlFile) {
    zeptest::TempDir dir;
    std::string ini = dir.file("KASA.INI");
    ASSERT_EQ(SetIniFilePath(ini.c_str()), 0u);
    char back[4096];
    EXPECT_EQ(std::string(GetIniFilePath(back)), ini);
    FiscalPrinter_GetHandle();   // loads the configuration
    EXPECT_TRUE(zeptest::Exists(dir.file("KASA.XML")));
    EXPECT_FALSE(zeptest::Exists(ini));
    EXPECT_EQ(SetIniFilePath(ini.c_str()), 1u);   // too late once loaded
}

// The export list of this family is the table's names and the written-out
// ones, exactly.
TEST(HandleLessExports, ListIsTheTable) {
    std::set<std::string> want = {"FiscalPrinter_GetHandle", "FiscalPrinter_ResetHandle", "FiscalPrinter_Start",
                                  "FiscalPrinter_Close", "FiscalPrinter_MultipleCommand", "Json_FiscalPrinter_MultipleCommand", "prepare_Start",
                                  "parse_FiscalPrinter", "SetIniFilePath", "GetIniFilePath",
                                  "Json_Database_FreeStructure", "FiscalPrinter_PaymentCash",
                                  "FiscalPrinter_PaymentBankingCard"};
    for (const Row& r : kRows) EXPECT_TRUE(want.insert(r.name).second) << r.name;
    std::ifstream in(ZEP_SOURCE_DIR "/tests/exports/handleless.list");
    std::set<std::string> listed;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            EXPECT_TRUE(listed.insert(line).second) << line;
        }
    }
    EXPECT_EQ(listed, want);
}

}  // namespace
}  // namespace hltest
