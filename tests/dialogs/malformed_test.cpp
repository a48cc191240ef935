// A dialog answer whose TLV length runs past its group or its body is
// malformed, not a dialog without a value: the dialogs, the message box and
// the batch end with 0x823 and keep what they read ahead of the fault; a
// value truly left out is still no error.
#include "CannedEcr.h"
#include "dialogs_support.h"

namespace dialogstest {
namespace {

using simecr::Append;
using zeptest::Hex;

// The operator's group of a message box: result code 1, index 0, the
// sub-command 0x200, the tag id DFEE77, then a value under DFEE77.
const char kMsgBoxHead[] = "DFEDE0 04 01000000  DFEDE8 02 0000  DFEDD0 02 0002  DFEFB4 04 77EEDF00";
// DFEE77 claiming 64 bytes with 4 left.
const char kCutValue[] = "DFEE77 40 41424344";

Bytes Group(const std::string& inner) { return zeptest::HexGroup("DF72", inner); }

class Malformed : public zeptest::CannedLink {
protected:
    uint32_t MsgBox(uint32_t* code) { return FP3_GetDialogInput_MsgBox(hInt, code, 0xDFEE77, "UYARI", "", 2, 3, 200); }
    uint32_t Batch(uint16_t* count, ST_MULTIPLE_RETURN_CODE* r, uint8_t* data) {
        memset(r, 0, sizeof *r);
        r->size = sizeof *r;
        r->pData = data;
        r->lengthOfData = 8;
        uint8_t group[256];
        int32_t n = prepare_MsgBox(group, sizeof group, 0xDFEE77, "UYARI", "", 2, 3, 200);
        return FP3_GetDialogInput_MultipleCommand(hInt, r, 1, count, group, static_cast<uint16_t>(n), 2000);
    }
};

TEST_F(Malformed, ALengthPastTheGroupIsNeverReadAsAbsent) {
    const std::string head = kMsgBoxHead;
    // The message box and the batch over the group of the fault, and the
    // same group with the value left out.
    ecr.Answer(Group(head + kCutValue));
    uint32_t code = 77;
    EXPECT_EQ(MsgBox(&code), 0x823u);
    EXPECT_EQ(code, 77u);
    ST_MULTIPLE_RETURN_CODE r;
    uint8_t data[8] = {};
    uint16_t count = 9;
    EXPECT_EQ(Batch(&count, &r, data), 0x823u);
    EXPECT_EQ(count, 0u);

    ecr.Answer(Group(head));
    EXPECT_EQ(MsgBox(&code), 0u);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(Batch(&count, &r, data), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(r.retcode, 1u);
}

TEST_F(Malformed, InputDialogsAndTheBarcodeKeepWhatCameBeforeTheFault) {
    struct Case {
        const char* what;
        Bytes answer;
        uint32_t rc;
        uint32_t code;
        std::string value;   // the first bytes of the value buffer
    };
    Bytes pastBody = Group("DFEDE0 04 05000000  DFEE77 02 4142");
    Append(pastBody, Hex("DFEE01 40 0102"));   // a top-level TLV claiming 64 bytes with 2 left
    const Case cases[] = {
        {"value past its group", Group(std::string("DFEDE0 04 05000000  ") + kCutValue), 0x823, 5, std::string(4, '\0')},
        {"TLV past the body", pastBody, 0x823, 5, "AB"},
        {"value left out", Group("DFEDE0 04 05000000"), 0, 5, std::string(4, '\0')},
        {"whole value", Group("DFEDE0 04 05000000  DFEE77 02 4142"), 0, 5, "AB"},
    };
    for (const Case& c : cases) {
        ecr.Answer(c.answer);
        char value[8];
        memset(value, 'z', sizeof value);
        value[0] = 0;
        uint32_t code = 77;
        EXPECT_EQ(FP3_GetDialogInput_Text(hInt, &code, 0xDFEE77, "T", "AD", "", value, sizeof value, 200), c.rc)
            << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(std::string(value, c.value.size()), c.value) << c.what;
    }

    // Two barcodes announced, the second past the group: the first is joined.
    ecr.Answer(Group("DFEDE0 04 00000000  DFEE0C 04 02000000  DFEE00 04 34353637  DFEE00 20 3839"));
    char codes[ZEPLINK_BARCODE_BUFFER];
    memset(codes, '#', sizeof codes);
    uint32_t code = 9;
    EXPECT_EQ(FP3_GetDialogBarcode(hInt, &code, 2, codes, 100), 0x823u);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(std::string(codes, 4), "4567");
}

// The handle list: its second entry's group holds a TLV claiming 64 bytes
// with 2 left; the first entry and the handle ahead of the fault are read.
TEST_F(Malformed, ABackgroundPageEndsWithWhatCameBeforeTheFault) {
    for (bool cut : {true, false}) {
        SCOPED_TRACE(cut);
        ecr.Answer(Hex(cut ? "DFC183 02 0200  DFC182 02 0200"
                             "  DFC190 11 DFEDE1 08 0101000000000000 DFC176 01 01"
                             "  DFC190 12 DFC181 08 0202000000000000 DFC174 40 4142"
                           : "DFC183 02 0200  DFC182 02 0200"
                             "  DFC190 11 DFEDE1 08 0101000000000000 DFC176 01 01"
                             "  DFC190 12 DFC181 08 0202000000000000 DFC174 02 4142"));
        ST_HANDLE_LIST list[2];
        memset(list, 0, sizeof list);
        for (ST_HANDLE_LIST& e : list) e.size = sizeof e;
        uint16_t total = 0, count = 0;
        EXPECT_EQ(FP3_FunctionGetHandleList(hInt, list, 0, 0, 2, &total, &count, 200), cut ? 0x823u : 0u);
        EXPECT_EQ(list[0].Handle, 0x101u);
        EXPECT_EQ(list[0].Status, 1);
        EXPECT_EQ(list[1].Handle, 0x202u);
        EXPECT_EQ(std::string(list[1].szUserDefinedTranGroup), cut ? "" : "AB");
    }
}

}  // namespace
}  // namespace dialogstest
