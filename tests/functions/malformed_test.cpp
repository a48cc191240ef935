// A function answer whose TLV length runs past its group or its body is
// malformed, never read as absent: the report, last-transaction and
// unique-id reads give 0x823 with what they read ahead of the fault, and the
// same answers whole are read without error.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CannedEcr.h"
#include "TestSupport.h"
#include "ZepLink.h"

namespace {

using simecr::Bytes;
using simecr::Line;
using simecr::SimEcrLink;
using zeptest::Hex;

using Malformed = zeptest::CannedLink;

TEST_F(Malformed, ALengthPastTheGroupOrTheBodyIsNeverReadAsAbsent) {
    for (bool cut : {true, false}) {
        SCOPED_TRACE(cut);
        const uint32_t expected = cut ? 0x823u : 0u;

        // A monthly report of one VAT group, whose tax rate claims 64 bytes
        // with 2 left: the sale amount ahead of it is read.
        ecr.Answer(Hex(cut ? "DF58 17 D010 03 000001  D011 0E D012 06 000000001234 D014 40 1800"
                           : "DF58 17 D010 03 000001  D011 0E D012 06 000000001234 D014 02 1800"));
        ST_FUNCTION_PARAMETERS params;
        memset(&params, 0, sizeof params);
        std::unique_ptr<ST_DM_REPORT> dm(new ST_DM_REPORT());
        dm->StructSize = sizeof *dm;
        EXPECT_EQ(FP3_FunctionReadDM_Report(hInt, &params, dm.get(), 2000), expected);
        EXPECT_EQ(dm->KDV_GrupAdedi, 1u);
        EXPECT_EQ(dm->stKDV_Grubu[0].VergiToplamTutari, 1234u);
        EXPECT_EQ(dm->stKDV_Grubu[0].VergiOrani, cut ? 0u : 1800u);

        // The last transaction's container: its flags, then a TLV claiming
        // 64 bytes with 4 left.
        ecr.Answer(Hex(cut ? "DFED3F 10 DFF060 04 01000000 DFEE77 40 41424344" : "DFED3F 08 DFF060 04 01000000"));
        std::unique_ptr<ST_LAST_TRANS_INFO> last(new ST_LAST_TRANS_INFO());
        last->size = sizeof *last;
        EXPECT_EQ(FP3_GetLastTransInfo(hInt, last.get(), 2000), expected);
        EXPECT_EQ(last->Flags, 1u);

        // The unique ids, the answer's last TLV claiming 64 bytes with 1 left.
        ecr.Answer(Hex(cut ? "DFEDE5 02 0100  DFEDE5 02 0100  DFEDE4 03 414243  DFEE77 40 41"
                           : "DFEDE5 02 0100  DFEDE5 02 0100  DFEDE4 03 414243"));
        ST_UNIQUE_ID ids[2];
        memset(ids, 0, sizeof ids);
        for (ST_UNIQUE_ID& id : ids) id.size = sizeof id;
        uint16_t total = 0, count = 0;
        EXPECT_EQ(FP3_FunctionGetUniqueIdList(hInt, ids, 2, 0, &total, &count, 2000), expected);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ids[0].uniqueId), 3), "ABC");
    }
}

}  // namespace
