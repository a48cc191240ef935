// The ECR's database against the simulated ECR's SQLite engine, over TCP and
// a pseudo-terminal: the handle kept per interface, result tables from
// execute, captions and reads, the engine's codes, oversize and early-stopped
// answers, stamps, and two interfaces used from two threads.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "StorageFrame.h"
#include "storage_support.h"

namespace storagetest {
namespace {

constexpr uint32_t kRowsRemain = 100, kRowsDone = 101;

class Database : public StorageLink {
protected:
    void SetUp() override {
        Start();
        ASSERT_TRUE(model.Sql("SATIS", "CREATE TABLE T(AD TEXT, FIYAT INTEGER);"
                                       "INSERT INTO T VALUES('ELMA', 5),('ARMUT', 7),('KIRAZ', 9);"));
    }
    void Open() { ASSERT_EQ(FP3_Database_Open(hInt, "SATIS"), 0u); }
    static ST_DATABASE_RESULT Fresh() {
        ST_DATABASE_RESULT r;
        memset(&r, 0, sizeof r);
        return r;
    }
    static std::string CellText(const ST_DATABASE_LINE& line, int p) { return line.pstColomnArray[p].data; }
    std::vector<TlvItem> Sent() {
        std::vector<TlvItem> out;
        EXPECT_TRUE(simecr::DecodeTlvList(model.LastBody(), &out));
        return out;
    }
};

TEST_P(Database, HandleIsKeptAroundOpenAndClose) {
    EXPECT_EQ(FP3_Database_GetHandle(hInt), 0u);
    EXPECT_TRUE(Logged("DatabaseHandle = 00000000"));
    Open();
    const uint32_t h = FP3_Database_GetHandle(hInt);
    EXPECT_EQ(h, 0x5D8A0001u);
    EXPECT_TRUE(Logged("DatabaseHandle = 5D8A0001"));
    // Open sends the name alone, no handle; close sends the handle.
    ASSERT_EQ(FP3_Database_Close(hInt), 0u);
    std::vector<TlvItem> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].value, simecr::LittleEndianBytes(h, 4));
    EXPECT_EQ(FP3_Database_GetHandle(hInt), 0u);
    // A second open replaces the kept handle; nothing closes the first.
    Open();
    Open();
    EXPECT_EQ(FP3_Database_GetHandle(hInt), 0x5D8A0003u);
    // A failed close keeps it; a command without a database sends 0.
    model.SetFault(StorageFault::ErrorCode, 1);
    EXPECT_EQ(FP3_Database_Close(hInt), 1u);
    EXPECT_EQ(FP3_Database_GetHandle(hInt), 0x5D8A0003u);
    model.SetFault(StorageFault::None);
    Open();
    ASSERT_EQ(FP3_Database_Close(hInt), 0u);
    EXPECT_EQ(FP3_Database_QueryReset(hInt), 21u);   // SQLite's misuse for an unknown handle
    EXPECT_EQ(model.HandlesSeen().back(), 0u);
}

TEST_P(Database, ExecuteReturnsRowsWithACaptionRow) {
    Open();
    ST_DATABASE_RESULT r = Fresh();
    r.size = 24;   // the current layout's stamp comes back 0
    ASSERT_EQ(FP3_Database_Execute(hInt, "SELECT AD, FIYAT FROM T ORDER BY FIYAT", &r), 0u);
    EXPECT_EQ(r.size, 0u);
    ASSERT_EQ(r.numberOfLines, 3);
    ASSERT_NE(r.pstCaptionArray, nullptr);
    EXPECT_EQ(r.pstCaptionArray->numberOfColomns, 2);
    EXPECT_EQ(CellText(*r.pstCaptionArray, 0), "AD");
    EXPECT_EQ(CellText(*r.pstCaptionArray, 1), "FIYAT");
    EXPECT_EQ(CellText(r.pstLineArray[0], 0), "ELMA");
    EXPECT_EQ(CellText(r.pstLineArray[2], 0), "KIRAZ");
    EXPECT_EQ(CellText(r.pstLineArray[2], 1), "9");
    EXPECT_EQ(r.pstLineArray[1].indexOfLine, 0);
    std::vector<TlvItem> sent = Sent();
    EXPECT_EQ(Text("SELECT AD, FIYAT FROM T ORDER BY FIYAT"), sent.back().value);
    EXPECT_EQ(FP3_Database_FreeStructure(hInt, &r), 0u);
    EXPECT_EQ(r.pstCaptionArray, nullptr);
    EXPECT_EQ(r.pstLineArray, nullptr);
    EXPECT_EQ(r.numberOfLines, 3);
    EXPECT_EQ(FP3_Database_FreeStructure(hInt, &r), 0u);   // nothing left to release
}

TEST_P(Database, ExecuteEdgesOfTheAnswer) {
    Open();
    ST_DATABASE_RESULT r = Fresh();
    // No rows: no tables.
    ASSERT_EQ(FP3_Database_Execute(hInt, "UPDATE T SET FIYAT = FIYAT + 1", &r), 0u);
    EXPECT_EQ(r.numberOfLines, 0);
    EXPECT_EQ(r.pstCaptionArray, nullptr);
    EXPECT_EQ(r.pstLineArray, nullptr);
    // The engine's code, no tables.
    EXPECT_EQ(FP3_Database_Execute(hInt, "SELEKT 1", &r), 1u);
    EXPECT_EQ(r.pstLineArray, nullptr);
    // A 300-byte value leaves 256 bytes in its cell.
    ASSERT_EQ(FP3_Database_Execute(hInt, "SELECT printf('%.300c', 'Z')", &r), 0u);
    EXPECT_EQ(strlen(r.pstLineArray[0].pstColomnArray[0].data), 256u);
    FP3_Database_FreeStructure(hInt, &r);
    // Trailing cells absent: each row keeps its column count, the cell stays zero.
    model.SetFault(StorageFault::TrailingCellAbsent);
    ASSERT_EQ(FP3_Database_Execute(hInt, "SELECT AD, FIYAT, 'X' FROM T LIMIT 2", &r), 0u);
    ASSERT_EQ(r.numberOfLines, 2);
    EXPECT_EQ(r.pstLineArray[1].numberOfColomns, 3);
    EXPECT_EQ(CellText(r.pstLineArray[1], 1), "8");
    EXPECT_EQ(r.pstLineArray[1].pstColomnArray[2].data[0], 0);
    FP3_Database_FreeStructure(hInt, &r);
    // A null record: exchanged, nothing read.
    model.SetFault(StorageFault::None);
    EXPECT_EQ(FP3_Database_Execute(hInt, "SELECT 1", nullptr), 0u);
    // Cells past 64 MiB: refused before they are allocated, the record cleared.
    model.SetFault(StorageFault::HugeTable);
    r.numberOfLines = 9;
    EXPECT_EQ(FP3_Database_Execute(hInt, "SELECT 1", &r), 0xF022u);
    EXPECT_EQ(r.numberOfLines, 0);
    EXPECT_EQ(r.pstCaptionArray, nullptr);
}

TEST_P(Database, QueryCaptionsAndReadsUntilDone) {
    Open();
    uint16_t columns = 0;
    ASSERT_EQ(FP3_Database_Query(hInt, "SELECT AD, FIYAT FROM T ORDER BY FIYAT", &columns), 0u);
    EXPECT_EQ(columns, 2);
    ST_DATABASE_RESULT r = Fresh();
    ASSERT_EQ(FP3_Database_QueryColomnCaptions(hInt, &r), 0u);
    EXPECT_EQ(r.numberOfLines, 1);
    EXPECT_EQ(r.pstLineArray, nullptr);
    EXPECT_EQ(CellText(*r.pstCaptionArray, 1), "FIYAT");
    FP3_Database_FreeStructure(hInt, &r);
    std::vector<std::string> names;
    uint32_t rc = 0;
    int reads = 0;
    do {
        rc = FP3_Database_QueryReadLine(hInt, 2, columns, &r);
        ASSERT_TRUE(rc == kRowsRemain || rc == kRowsDone) << rc;
        for (int i = 0; i < r.numberOfLines; ++i) names.push_back(CellText(r.pstLineArray[i], 0));
        FP3_Database_FreeStructure(hInt, &r);
    } while (rc == kRowsRemain && ++reads < 5);
    EXPECT_EQ(names, (std::vector<std::string>{"ELMA", "ARMUT", "KIRAZ"}));
    // The read sends one column group {position, type 0} per column.
    std::vector<TlvItem> sent = Sent();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[4].tag, 0xDF76u);
    EXPECT_EQ(sent[5].value, Cat({{0xDF, 0xED, 0xCA, 0x02, 0x01, 0x00}, {0xDF, 0xED, 0xC7, 0x02, 0x00, 0x00}}));
    // After done: 101 with no rows; reset starts over.
    EXPECT_EQ(FP3_Database_QueryReadLine(hInt, 2, columns, &r), kRowsDone);
    EXPECT_EQ(r.numberOfLines, 0);
    EXPECT_EQ(FP3_Database_QueryReset(hInt), 0u);
    ASSERT_EQ(FP3_Database_QueryReadLine(hInt, 1, columns, &r), kRowsRemain);
    EXPECT_EQ(CellText(r.pstLineArray[0], 0), "ELMA");
    FP3_Database_FreeStructure(hInt, &r);
    EXPECT_EQ(FP3_Database_QueryFinish(hInt), 0u);
    EXPECT_EQ(FP3_Database_QueryReadLine(hInt, 1, columns, &r), 21u);   // no query: the engine's code
}

TEST_P(Database, AnEarlyStoppedReadKeepsNoRowsAndOtherCodesReadNone) {
    Open();
    uint16_t columns = 0;
    ASSERT_EQ(FP3_Database_Query(hInt, "SELECT AD FROM T", &columns), 0u);
    model.SetFault(StorageFault::RowsStopEarly);
    ST_DATABASE_RESULT r = Fresh();
    EXPECT_EQ(FP3_Database_QueryReadLine(hInt, 2, columns, &r), kRowsRemain);
    EXPECT_EQ(r.numberOfLines, 0);
    EXPECT_EQ(r.pstLineArray, nullptr);   // released, not left for nobody to free
    EXPECT_EQ(FP3_Database_FreeStructure(hInt, &r), 0u);
    // Rows answered with the engine's 0: the code, nothing read.
    model.SetFault(StorageFault::ReadCodeZero);
    EXPECT_EQ(FP3_Database_QueryReadLine(hInt, 1, columns, &r), 0u);
    EXPECT_EQ(r.pstLineArray, nullptr);
}

// The claim of 0xFFFF rows of 0xFFFF columns carried by two groups, in a
// child limited to 1 GB of address space: refused before anything is
// allocated for it.
TEST_P(Database, AHugeReadClaimIsRefusedWithinOneGigabyte) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit";
#endif
    Open();
    uint16_t columns = 0;
    ASSERT_EQ(FP3_Database_Query(hInt, "SELECT AD FROM T", &columns), 0u);
    model.SetFault(StorageFault::HugeTable);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit lim = {size_t(1) << 30, size_t(1) << 30};
        setrlimit(RLIMIT_AS, &lim);
        ST_DATABASE_RESULT r = Fresh();
        uint32_t rc = FP3_Database_QueryReadLine(hInt, 0xFFFF, columns, &r);
        _exit(rc == 0xF022 && r.pstLineArray == nullptr && r.numberOfLines == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_P(Database, AnswerChecksAndRequestsThatDoNotFit) {
    Open();
    struct Case {
        StorageFault fault;
        uint32_t result;
    } cases[] = {
        {StorageFault::NoResultTag, 0x823},
        {StorageFault::NoErrorCode, 0x823},
        {StorageFault::WrongFamily, 0x824},
    };
    for (const Case& c : cases) {
        model.SetFault(c.fault);
        ST_DATABASE_RESULT r = Fresh();
        EXPECT_EQ(FP3_Database_Execute(hInt, "SELECT 1", &r), c.result);
        EXPECT_EQ(r.pstCaptionArray, nullptr);
    }
    model.SetFault(StorageFault::None);
    const size_t before = model.RequestCount();
    ST_DATABASE_RESULT r = Fresh();
    // 1637 column groups pass the work buffer; 1636 fit it, and the message
    // layer's header then does not: neither is sent.
    EXPECT_EQ(FP3_Database_QueryReadLine(hInt, 1, 1637, &r), 0xF03Eu);
    EXPECT_TRUE(Logged("FP3_Database_QueryReadLine_Sub: Memory Overflow"));
    EXPECT_FALSE(Logged("SendToOkc: Memory Overflow"));
    EXPECT_EQ(FP3_Database_QueryReadLine(hInt, 1, 1636, &r), 0xF03Eu);
    EXPECT_TRUE(Logged("SendToOkc: Memory Overflow"));
    const std::string sql(24600, ' ');
    EXPECT_EQ(FP3_Database_Execute(hInt, sql.c_str(), &r), 0xF03Eu);
    EXPECT_EQ(model.RequestCount(), before);
    // Stamps: 48 names no layout of the result record.
    SetCheck(true);
    r.size = 48;
    r.numberOfLines = 5;
    EXPECT_EQ(FP3_Database_Execute(hInt, "SELECT 1", &r), 0xF02Au);
    EXPECT_EQ(r.numberOfLines, 5);   // untouched
    EXPECT_EQ(FP3_Database_FreeStructure(hInt, &r), 0xF02Au);
    EXPECT_EQ(model.RequestCount(), before);
}

TEST_P(Database, ThePluDatabaseSetUpSendsItsSubCommandAlone) {
    Open();
    EXPECT_EQ(Database_InitPluDatabase(hInt), 0u);
    std::vector<TlvItem> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value, Bytes({0x09, 0x00}));
    EXPECT_TRUE(Logged("<<<<< Database_InitPluDatabase"));
}

INSTANTIATE_TEST_SUITE_P(Lines, Database, ::testing::Values(Line::Tcp, Line::Pty), Name);

// Two interfaces with a database open, each used from a thread of its own:
// each sends its own handle.
TEST(DatabaseInterfaces, EachSendsItsOwnHandleFromItsThread) {
    zeptest::TempDir dir;
    zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(false));
    ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    SimEcr ecrA, ecrB;
    SimEcrLink linkA(ecrA, Line::Tcp, "DBA"), linkB(ecrB, Line::Pty, "DBB");
    ASSERT_EQ(linkA.Status(), 0u);
    ASSERT_EQ(linkB.Status(), 0u);
    SimStorage a, b;
    a.Attach(ecrA, linkA.Transport());
    b.Attach(ecrB, linkB.Transport());
    ASSERT_EQ(FP3_Database_Open(linkA.Handle(), "X"), 0u);
    ASSERT_EQ(FP3_Database_Open(linkB.Handle(), "Y"), 0u);
    ASSERT_EQ(FP3_Database_Open(linkB.Handle(), "Y"), 0u);   // B's handle differs from A's
    const uint32_t ha = FP3_Database_GetHandle(linkA.Handle()), hb = FP3_Database_GetHandle(linkB.Handle());
    ASSERT_NE(ha, hb);
    auto run = [](uint32_t hInt, int* failures) {
        for (int i = 0; i < 15; ++i) {
            ST_DATABASE_RESULT r;
            memset(&r, 0, sizeof r);
            if (FP3_Database_Execute(hInt, "SELECT 1, 2", &r) != 0 || r.numberOfLines != 1) ++*failures;
            FP3_Database_FreeStructure(hInt, &r);
        }
    };
    int fa = 0, fb = 0;
    std::thread ta(run, linkA.Handle(), &fa), tb(run, linkB.Handle(), &fb);
    ta.join();
    tb.join();
    EXPECT_EQ(fa, 0);
    EXPECT_EQ(fb, 0);
    for (uint32_t h : a.HandlesSeen()) ASSERT_EQ(h, ha);
    for (uint32_t h : b.HandlesSeen()) ASSERT_EQ(h, hb);
    EXPECT_EQ(a.HandlesSeen().size(), 15u);
    linkA.Transport().Stop();
    linkB.Transport().Stop();
}

}  // namespace
}  // namespace storagetest
