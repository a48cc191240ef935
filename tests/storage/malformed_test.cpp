// A storage answer whose TLV length runs past its group or its body is
// malformed, not an answer that ends early: the database, file-system and
// journal reads give 0x823 and keep what they read ahead of the fault.
#include "CannedEcr.h"
#include "storage_support.h"

namespace storagetest {
namespace {

using zeptest::Hex;

using Malformed = zeptest::CannedLink;

// One row of two columns; the second column's group holds its data claiming
// 32 bytes with 1 left (pastGroup), or whole.
Bytes DatabaseRow(bool pastGroup) {
    return Hex(pastGroup ? "DFEDC1 04 00000000  DFEDCB 02 0000  DFEDC5 02 0200"
                           "  DF76 10 DFEDCA 02 0000 DFEDC6 01 41 DFEDC8 01 31"
                           "  DF76 0B DFEDCA 02 0100 DFEDC8 20 32"
                         : "DFEDC1 04 00000000  DFEDCB 02 0000  DFEDC5 02 0200"
                           "  DF76 10 DFEDCA 02 0000 DFEDC6 01 41 DFEDC8 01 31"
                           "  DF76 0B DFEDCA 02 0100 DFEDC8 01 32");
}

TEST_F(Malformed, ALengthPastTheGroupOrTheBodyIsNeverReadAsTheEnd) {
    // The database: the rows read stay with the caller, who frees them.
    for (bool pastGroup : {true, false}) {
        SCOPED_TRACE(pastGroup);
        ecr.Answer(DatabaseRow(pastGroup));
        ST_DATABASE_RESULT r;
        memset(&r, 0, sizeof r);
        r.size = sizeof r;
        EXPECT_EQ(FP3_Database_Execute(hInt, "SELECT 1", &r), pastGroup ? 0x823u : 0u);
        ASSERT_EQ(r.numberOfLines, 1);
        ASSERT_EQ(r.pstLineArray[0].numberOfColomns, 2);
        EXPECT_STREQ(r.pstLineArray[0].pstColomnArray[0].data, "1");
        EXPECT_STREQ(r.pstCaptionArray[0].pstColomnArray[0].data, "A");
        EXPECT_STREQ(r.pstLineArray[0].pstColomnArray[1].data, pastGroup ? "" : "2");
        EXPECT_EQ(FP3_Database_FreeStructure(hInt, &r), 0u);
    }

    // A file read and a listing whose last TLV claims 10 bytes with 1 left.
    ecr.Answer(Hex("DFEE40 04 00000000  DFEE42 03 414243  DFEE42 0A 01"));
    uint8_t buf[8];
    memset(buf, 0xEE, sizeof buf);
    uint16_t got = 0;
    EXPECT_EQ(FP3_FileSystem_FileRead(hInt, "/A", 0, 0, buf, sizeof buf, &got), 0x823u);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "ABC");
    ecr.Answer(Hex("DFEE40 04 00000000  DFEE41 01 41  DFEE41 0A 42"));
    ST_FILE_INFO files[2];
    memset(files, 0, sizeof files);
    for (ST_FILE_INFO& f : files) f.size = sizeof f;
    uint16_t count = 0;
    EXPECT_EQ(FP3_FileSystem_DirListFiles(hInt, "/", files, 2, &count), 0x823u);
    EXPECT_STREQ(files[0].fileName, "A");
    EXPECT_EQ(count, 1);

    // The journal's data read: its data TLV claims 64 bytes with 2 left.
    ecr.Answer(Hex("DFEF6E 40 4444"));
    ST_EKU_APP_INFO a;
    memset(&a, 0, sizeof a);
    a.size = sizeof a;
    uint16_t len = 77;
    EXPECT_EQ(FP3_FunctionEkuReadData(hInt, &len, &a, 5000), 0x823u);
}

}  // namespace
}  // namespace storagetest
