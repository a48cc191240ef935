// The result-table builders on answers the simulated ECR does not send:
// column groups passed over, rows of their own column counts, and the
// bound on what a claim may allocate.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "StorageFrame.h"
#include "TlvBuilder.h"
#include "ZepLink.h"

namespace {

using zeptest::TlvList;

TlvList Cell(int p, const std::string& name, const std::string& data, bool withPosition = true) {
    TlvList g;
    if (withPosition) g.U16(VOD_DATABASE_INDEX_OF_COLOMN, static_cast<uint16_t>(p));
    if (!name.empty()) g.Text(VOD_DATABASE_COLOMN_NAME, name);
    if (!data.empty()) g.Text(VOD_DATABASE_COLOMN_DATA, data);
    return g;
}

TlvList Row(int r, int columns) {
    TlvList t;
    t.U16(VOD_DATABASE_INDEX_OF_ROW, static_cast<uint16_t>(r)).U16(VOD_DATABASE_NUMBER_OF_COLOMN,
                                                                   static_cast<uint16_t>(columns));
    return t;
}

struct Result {
    ST_DATABASE_RESULT r;
    Result() { memset(&r, 0, sizeof r); }
    ~Result() { storage::ReleaseTables(&r); }
};

TEST(ResultTables, GroupsOutOfPlaceAreSkippedAndCellsLandByPosition) {
    TlvList a;
    a.Append(Row(0, 3))
        .Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(2, "C", "c0"))        // position 2 first
        .Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(3, "D", "bad"))       // not below 3
        .Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(0, "A", "a0", false)) // no position
        .Append(Row(1, 3))
        .Empty(VOD_TAG_GROUP_DB_COLOMN_VERISI)                            // empty group
        .Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(1, "", "b1"))
        .Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(0, "", "a1"));
    Result res;
    ASSERT_EQ(storage::BuildExecuteTables(&res.r, a.bytes.data(), a.bytes.size()), 0u);
    ASSERT_EQ(res.r.numberOfLines, 2);
    EXPECT_STREQ(res.r.pstCaptionArray->pstColomnArray[2].data, "C");
    EXPECT_EQ(res.r.pstCaptionArray->pstColomnArray[0].data[0], 0);
    EXPECT_STREQ(res.r.pstLineArray[0].pstColomnArray[2].data, "c0");
    EXPECT_EQ(res.r.pstLineArray[0].pstColomnArray[1].data[0], 0);
    EXPECT_STREQ(res.r.pstLineArray[1].pstColomnArray[0].data, "a1");
    EXPECT_STREQ(res.r.pstLineArray[1].pstColomnArray[1].data, "b1");
}

TEST(ResultTables, ReadLinesTakeTheFirstRowsColumnCount) {
    // Row 2 claims 4 columns; its line has the first row's 2 cells.
    TlvList a;
    a.Append(Row(0, 2))
        .Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(0, "", "x"))
        .Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(1, "", "y"))
        .Append(Row(1, 4))
        .Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(3, "", "q"))
        .Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(2, "", "r"))
        .Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(1, "", "w"))
        .Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(0, "", "z"));
    Result res;
    ASSERT_EQ(storage::BuildReadTables(&res.r, 2, a.bytes.data(), a.bytes.size()), 0u);
    ASSERT_EQ(res.r.numberOfLines, 2);
    EXPECT_EQ(res.r.pstLineArray[1].numberOfColomns, 2);
    // Row 2's groups are numbered by its own count, 5 to 8: of those present,
    // the ones below its line's two cells land.
    EXPECT_STREQ(res.r.pstLineArray[1].pstColomnArray[0].data, "z");
    EXPECT_STREQ(res.r.pstLineArray[1].pstColomnArray[1].data, "w");
    EXPECT_STREQ(res.r.pstLineArray[0].pstColomnArray[1].data, "y");
}

// A call's cells stay within 64 MiB: an execute's caption row and rows count
// together.
TEST(ResultTables, ClaimsPastTheBoundAreRefusedBeforeAllocating) {
    struct Case {
        int columns;
        uint32_t result;
    } cases[] = {{0xFFFF, 0xF022}, {30000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        TlvList a;
        a.Append(Row(0, c.columns)).Group(VOD_TAG_GROUP_DB_COLOMN_VERISI, Cell(0, "N", "V"));
        Result exec, read;
        EXPECT_EQ(storage::BuildExecuteTables(&exec.r, a.bytes.data(), a.bytes.size()), c.result);
        EXPECT_EQ(storage::BuildReadTables(&read.r, 0xFFFF, a.bytes.data(), a.bytes.size()), c.result);
        // Refused or kept: no rows of a read that announced more than it holds.
        EXPECT_EQ(read.r.pstLineArray, nullptr);
        EXPECT_EQ(read.r.numberOfLines, 0);
        EXPECT_EQ(exec.r.numberOfLines, c.result ? 0 : 1);
    }
}

}  // namespace
