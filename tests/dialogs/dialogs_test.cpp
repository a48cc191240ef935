// The dialog exports and the batch against the simulated ECR over loopback
// TCP and a pseudo-terminal: the group the ECR saw, the value and result
// code they return, the 0x823 paths, the waits, and the batch's limits.
#include "dialogs_support.h"

namespace dialogstest {
namespace {

// Sent as a four-byte number, low byte first: 77 EE DF 00.
constexpr uint32_t kTag = 0xDFEE77;

class Dialog : public DialogLink {
protected:
    // Not paired: the single dialogs are tested on a plain link. The logs are on for the checks of
    // the waits.
    void SetUp() override { Start(false, true); }
};

TEST_P(Dialog, TextValueCases) {
    // A row gives the operator's scripted answer, the size passed as the buffer's and what must
    // come back. The flags at the end of an operator leave out parts of the answer, and the note
    // beside the row names the part.
    struct Case {
        SimOperator op;
        int32_t size;
        uint32_t rc;
        uint32_t code;      // result code afterwards (0xAA.. untouched)
        std::string value;  // the buffer's bytes over size
    } cases[] = {
        {{Text("AHMET"), 5}, 8, 0, 5, std::string("AHMET\0\0\0", 8)},
        {{Text("AHMET"), 0}, 5, 0, 0, "AHMET"},                          // exactly the size: no terminator
        {{Text("AHMETCAN"), 0}, 5, 0, 0, "AHMET"},                       // cut
        {{Text("X"), 3, 0, true}, 4, 0, 3, std::string(4, '\0')},         // no value: cleared, result 0
        {{Text("X"), 3, 0, false, true}, 4, 0x823, 0xAAAAAAAA, "zzzz"},   // no DFEDE0
        {{Text("X"), 3, 0, false, false, true}, 4, 0x823, 0, "zzzz"},     // empty DFEDE0: code cleared
        {{Text("X"), 3, 0, false, false, false, true}, 4, 0x823, 0xAAAAAAAA, "zzzz"},   // no group
        {{Text("X"), 3, 0, false, false, false, false, 300}, 4, 0, 3, std::string(4, '\0')},   // past 256 bytes
    };
    for (const Case& c : cases) {
        dialogs.Script(0x200, c.op);
        char value[16];
        memset(value, 'z', sizeof value);
        // The initial text takes five bytes with its terminator and the rest stay 'z'. This lets a
        // cleared buffer, a cut value and an untouched one be told apart.
        memcpy(value, "INIT", 5);
        // A pattern the ECR does not send here, so a result code left alone can be told from one
        // set to 0.
        uint32_t code = 0xAAAAAAAA;
        EXPECT_EQ(FP3_GetDialogInput_Text(hInt, &code, kTag, "BASLIK", "ADINIZ", "", value, c.size, 200), c.rc);
        EXPECT_EQ(code, c.code);
        if (c.rc == 0) { EXPECT_EQ(std::string(value, c.size), c.value); }
        else EXPECT_EQ(std::string(value + 5, 4), c.value);
    }
    // The request of the last case. The size there was 4, so the initial value is the four letters
    // of INIT without a terminator.
    std::vector<TlvItem> g = SentGroup();
    EXPECT_EQ(*Value(g, 0xDFEDD0), (Bytes{0x00, 0x02}));
    EXPECT_EQ(*Value(g, 0xDFEFB4), (Bytes{0x77, 0xEE, 0xDF, 0x00}));
    EXPECT_EQ(*Value(g, 0xDFEFB0), (Bytes{200, 0, 0, 0}));
    EXPECT_EQ(*Value(g, 0xDFEFB3), Text("INIT"));
    EXPECT_EQ(dialogs.LastType(), 0xFF8A80u);
    // The exchange waits the time-out plus 3000 ms.
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "SendToOkc(TO : 3200)"));
}

TEST_P(Dialog, AnOperatorTakingTheTimeOutPlus1000StillAnswers) {
    // The operator answers after 1300 ms, the caller's 300 plus 1000. The exchange waits 300 +
    // 3000, so the answer still arrives. With a wait of 300 alone the dialog would be given up
    // while the operator is typing.
    dialogs.Script(0x202, {Text("12,50"), 0, 1300});
    char value[8] = {};
    uint32_t code = 9;
    EXPECT_EQ(WithinSeconds(10, [&] {
                  return FP3_GetDialogInput_Amount(hInt, &code, kTag, "T", "TUTAR", "", value, sizeof value, "TL", 1,
                                                   300);
              }),
              0u);
    EXPECT_EQ(std::string(value), "12,50");
    std::vector<TlvItem> g = SentGroup();
    EXPECT_EQ(*Value(g, 0xDFEFB7), (Bytes{8, 0, 0, 0}));   // the value size, 4 bytes
    EXPECT_EQ(*Value(g, 0xDFEFB6), Bytes{1});
}

TEST_P(Dialog, DatePasswordAndMenu) {
    dialogs.Script(0x201, {Text("261231"), 0});
    uint8_t date[12];
    ST_DATE_INFO d = {2026, 1, 2, 3, 4, 5, 6};
    // The buffer serves both ways: the eight bytes of the date structure go out as the initial
    // value and the answer comes back as text. The four bytes behind it are marked to show that
    // the whole buffer of 12 is cleared behind the six digits.
    memcpy(date, &d, 8);
    memset(date + 8, 'q', 4);
    uint32_t code = 1;
    ASSERT_EQ(FP3_GetDialogInput_Date(hInt, &code, kTag, "T", "TARIH", "", date, sizeof date, 200), 0u);
    EXPECT_EQ(*Value(SentGroup(), 0xDFEFB3), Bytes(reinterpret_cast<uint8_t*>(&d), reinterpret_cast<uint8_t*>(&d) + 8));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(date), 12), std::string("261231\0\0\0\0\0\0", 12));
    // Seven bytes cannot hold the date structure of eight, so the call is refused.
    EXPECT_EQ(FP3_GetDialogInput_Date(hInt, &code, kTag, "T", "TARIH", "", date, 7, 200), 0xF002u);

    dialogs.Script(0x203, {Text("1234"), 0});
    char pw[70000];
    memset(pw, 0, sizeof pw);
    // The size goes to the ECR in two bytes. 65535 is the largest that fits and goes as FF FF,
    // while 65537 would arrive as 1 and is therefore refused.
    ASSERT_EQ(FP3_GetDialogInput_Password(hInt, &code, kTag, "T", "SIFRE", "****", pw, 65537, 200), 0xF002u);
    ASSERT_EQ(FP3_GetDialogInput_Password(hInt, &code, kTag, "T", "SIFRE", "****", pw, 65535, 200), 0u);
    EXPECT_EQ(*Value(SentGroup(), 0xDFEFB7), (Bytes{0xFF, 0xFF}));   // 2 bytes
    EXPECT_EQ(std::string(pw), "1234");

    const char* items[] = {"NAKIT", "KART", nullptr};
    uint32_t sel = 1;
    dialogs.Script(0x204, {Bytes{2, 0, 0, 0}, 0});
    ASSERT_EQ(FP3_GetDialogInput_Menu(hInt, &code, kTag, 1, "ODEME", items, &sel, 3, 200), 0u);
    EXPECT_EQ(sel, 2u);
    // What was sent is the selection from before the call, 1, although sel already holds the
    // operator's 2.
    EXPECT_EQ(*Value(SentGroup(), 0xDFEFB3), (Bytes{1, 0, 0, 0}));
    dialogs.Script(0x204, {Bytes{}, 0, 0, true});
    ASSERT_EQ(FP3_GetDialogInput_Menu(hInt, &code, kTag, 1, "ODEME", items, &sel, 3, 200), 0u);
    // An answer without a value leaves the selection as it was, whereas the text dialog clears its
    // buffer in that case.
    EXPECT_EQ(sel, 2u);   // kept
}

TEST_P(Dialog, MessageBoxWithTheHeaderBeforeAndAfter) {
    // The groups of an answer may stand before or after its header, and the result code must be
    // found either way.
    for (bool before : {false, true}) {
        dialogs.SetGroupsBeforeHeader(before);
        dialogs.Script(0x205, {Bytes{}, 4});
        uint32_t code = 0;
        ASSERT_EQ(FP3_GetDialogInput_MsgBox(hInt, &code, kTag, "UYARI", "EMIN MISINIZ", 2, 3, 200), 0u) << before;
        EXPECT_EQ(code, 4u);
    }
    // A group without its result code: parse_GetEcr's 0x823, the code untouched.
    dialogs.Script(0x205, {Bytes{}, 4, 0, false, true});
    // 77 is neither the operator's 4 nor 0, so it shows whether the code was written.
    uint32_t code = 77;
    EXPECT_EQ(FP3_GetDialogInput_MsgBox(hInt, &code, kTag, "UYARI", "", 2, 3, 200), 0x823u);
    EXPECT_EQ(code, 77u);
    // No group at all: 0 with result code 0.
    dialogs.Script(0x205, {Bytes{}, 4, 0, false, false, false, true});
    code = 77;
    // A message box has no value to fetch, so an answer without a group is accepted, where the
    // text dialog returns 0x823. The result code is set to 0 rather than left at 77.
    EXPECT_EQ(FP3_GetDialogInput_MsgBox(hInt, &code, kTag, "UYARI", "", 2, 3, 200), 0u);
    EXPECT_EQ(code, 0u);
}

TEST_P(Dialog, BarcodeWaitsFixed30000AndPassesTheTimeOutOn) {
    dialogs.SetBarcodes({"8690000000012", "4567"}, 0);
    char codes[ZEPLINK_BARCODE_BUFFER];
    uint32_t code = 9;
    // The 60000 ms go to the ECR in the request, as 60 EA 00 00, but the link waits a fixed 30000
    // ms. The 63000 ruled out below would be the time-out plus 3000 used by the other dialogs.
    ASSERT_EQ(FP3_GetDialogBarcode(hInt, &code, 2, codes, 60000), 0u);
    EXPECT_EQ(std::string(codes), "8690000000012\r\n4567");
    EXPECT_EQ(code, 0u);
    std::vector<TlvItem> g = SentGroup();
    EXPECT_EQ(*Value(g, 0xDFEDD0), (Bytes{0x01, 0x03}));
    EXPECT_EQ(*Value(g, 0xDFEE0C), (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(*Value(g, 0xDFEE0D), (Bytes{0x60, 0xEA, 0, 0}));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "SendToOkc(TO : 30000)"));
    EXPECT_FALSE(zeptest::LogContains(dir.path(), "SendToOkc(TO : 63000)"));
    // Without the count: 0x823 with the result code set.
    dialogs.SetBarcodes({"1"}, 5, true);
    memset(codes, '#', sizeof codes);
    // The result code is read before the count, so the caller gets the ECR's 5 along with the
    // error, while the buffer stays untouched.
    EXPECT_EQ(FP3_GetDialogBarcode(hInt, &code, 1, codes, 100), 0x823u);
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(codes[0], '#');
}

TEST_P(Dialog, TheLongestTimeOutNeverWraps) {
    dialogs.Script(0x200, {Text("A"), 0});
    char value[4] = {'A', 'B', 'C', 'D'};   // no terminator: read no further than its size
    uint32_t code = 0;
    // 0xFFFFFFFF plus 3000 would wrap to 2999 in 32 bits, or show as negative when taken as
    // signed. The wait stops at 2147483647 instead, the largest signed 32-bit value, and both
    // wrong forms are ruled out in the log.
    ASSERT_EQ(FP3_GetDialogInput_Text(hInt, &code, kTag, "", "", "", value, 4, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(*Value(SentGroup(), 0xDFEFB3), Text("ABCD"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "SendToOkc(TO : 2147483647)"));
    EXPECT_FALSE(zeptest::LogContains(dir.path(), "SendToOkc(TO : 2999)"));
    EXPECT_FALSE(zeptest::LogContains(dir.path(), "SendToOkc(TO : -"));
}

TEST_P(Dialog, BusyIsAskedAgain) {
    simecr::FaultPlan plan;
    plan.answer = simecr::AnswerFault::Busy;
    // One busy answer, then the scripted one. The call has to repeat the request by itself, so the
    // caller sees just the 0 and the operator's text.
    plan.answerTimes = 1;
    link->Transport().SetFaults(plan);
    dialogs.Script(0x200, {Text("OK"), 0});
    char value[4] = {'w', 'x', 'y', 'z'};
    uint32_t code = 0;
    EXPECT_EQ(FP3_GetDialogInput_Text(hInt, &code, kTag, "", "", "", value, 4, 200), 0u);
    EXPECT_EQ(std::string(value, 2), "OK");
}

TEST_P(Dialog, NoPasswordValueInTheLog) {
    // Unusual strings, so that a match in the log is not a coincidence. One is the operator's
    // answer and the other the initial value, which covers both directions of the link.
    const std::string secret = "S3CR3TPW", typed = "T1PED9X7";
    dialogs.Script(0x203, {Text(typed), 0});
    char pw[16] = {};
    uint32_t code = 0;
    ASSERT_EQ(FP3_GetDialogInput_Password(hInt, &code, kTag, "T", "SIFRE", "", pw, sizeof pw, 200), 0u);
    EXPECT_EQ(std::string(pw), typed);
    // The initial value goes in the request.
    char initial[16];
    memcpy(initial, secret.c_str(), secret.size() + 1);
    ASSERT_EQ(FP3_GetDialogInput_Password(hInt, &code, kTag, "T", "SIFRE", "", initial, sizeof initial, 200), 0u);
    // Shows that received data does reach the log. Without this the searches below would also pass
    // on an empty log.
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "Received ZAD3 Data"));
    // The log may show data as text or as bytes, so both values are looked for in three forms. The
    // first two characters of the secret, for example, would appear as S3, as 5333 or as 53 33.
    for (const std::string& s : {secret, typed}) {
        for (const std::string& l : zeptest::LogLines(dir.path())) EXPECT_EQ(l.find(s), std::string::npos) << l;
        std::string hex, spaced;
        char b[4];
        // Unsigned, so that a byte from 0x80 up would still print as two digits.
        for (unsigned char ch : s) {
            snprintf(b, sizeof b, "%02X", ch);
            hex += b;
            spaced += (spaced.empty() ? "" : " ") + std::string(b);
        }
        EXPECT_FALSE(zeptest::LogContains(dir.path(), hex)) << s;
        EXPECT_FALSE(zeptest::LogContains(dir.path(), spaced)) << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, Dialog, ::testing::Values(Line::Tcp, Line::Pty), Name);

// ---- Batches ------------------------------------------------------------------

class Batch : public DialogLink {
protected:
    // Paired, because the batch travels encrypted.
    void SetUp() override { Start(true, true); }

    // A text, an amount and a menu group, values 'A', "12" and 3.
    Bytes ThreeGroups() {
        // Packs the three groups end to end, each builder getting the room left behind the one
        // before, so n is both the length so far and the next position. The scripted operators are
        // set here too, with result codes 1, 2 and 3 to match the groups to their records.
        uint8_t buf[1024];
        int32_t n = prepare_Text(buf, sizeof buf, 0xDFEE01, "T", "AD", "", "", 100);
        n += prepare_Amount(buf + n, sizeof buf - n, 0xDFEE02, "T", "TUTAR", "", "", 8, "TL", 0, 100);
        const char* items[] = {"A", "B", "C", nullptr};
        const uint32_t sel = 0;
        n += prepare_Menu(buf + n, sizeof buf - n, 0xDFEE03, 0, "T", items, &sel, 0, 100);
        dialogs.Script(0x200, {Text("A"), 1});
        dialogs.Script(0x202, {Text("12"), 2});
        dialogs.Script(0x204, {Bytes{3, 0, 0, 0}, 3});
        return Bytes(buf, buf + n);
    }
};

TEST_P(Batch, ThreeGroupsIntoTheirRecordsOverAnEncryptedLink) {
    Bytes groups = ThreeGroups();
    // With room for three records and then for two. In the second round the third answer is
    // dropped: its record and its data stay at 0 and the count is 2.
    for (uint16_t max : {3, 2}) {
        ST_MULTIPLE_RETURN_CODE r[3];
        uint8_t data[3][8];
        memset(r, 0, sizeof r);
        memset(data, 0, sizeof data);
        for (int i = 0; i < 3; ++i) {
            r[i].pData = data[i];
            r[i].lengthOfData = 8;
        }
        // The value is optional for each record. Without a place for it the result code, tag and
        // sub-command are still filled in.
        r[1].pData = nullptr;   // the code and the tag, no value
        // A starting value the call cannot produce here, so the count must have been written.
        uint16_t count = 9;
        ASSERT_EQ(FP3_GetDialogInput_MultipleCommand(hInt, r, max, &count, groups.data(),
                                                     static_cast<uint16_t>(groups.size()), 2000),
                  0u);
        EXPECT_EQ(dialogs.LastType(), 0xFF8B80u);
        EXPECT_TRUE(ecr->LastRequest().encrypted);
        EXPECT_EQ(dialogs.LastBody(), groups);   // sent unchanged
        EXPECT_EQ(count, max);
        EXPECT_EQ(r[0].retcode, 1u);
        EXPECT_EQ(r[0].tag, 0xDFEE01u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data[0])), "A");
        EXPECT_EQ(r[1].retcode, 2u);
        EXPECT_EQ(r[1].subCommand, 0x202u);
        // Counted from 1: the second group has index 2.
        EXPECT_EQ(r[1].indexOfSubCommand, 2u);
        EXPECT_EQ(r[2].retcode, max == 3 ? 3u : 0u);
        // The menu's value is four bytes, low byte first, so the selection of 3 stands in the
        // first one.
        EXPECT_EQ(data[2][0], max == 3 ? 3 : 0);
    }
    // Records null: the answer is only checked.
    uint16_t count = 9;
    EXPECT_EQ(FP3_GetDialogInput_MultipleCommand(hInt, nullptr, 3, &count, groups.data(),
                                                 static_cast<uint16_t>(groups.size()), 2000),
              0u);
    // No record was filled, so the count is 0 although three groups were answered.
    EXPECT_EQ(count, 0u);
    // With the header after the groups as well.
    dialogs.SetGroupsBeforeHeader(true);
    // The records have no place for values here, which is enough to check the codes and the count.
    ST_MULTIPLE_RETURN_CODE r[3] = {};
    ASSERT_EQ(FP3_GetDialogInput_MultipleCommand(hInt, r, 3, &count, groups.data(),
                                                 static_cast<uint16_t>(groups.size()), 2000),
              0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(r[2].retcode, 3u);
}

TEST_P(Batch, LimitsAndStampsSendNothing) {
    std::vector<uint8_t> big(24576, 0);
    uint16_t count = 0;
    ST_MULTIPLE_RETURN_CODE r[1] = {};
    // Two limits in a row. A batch of 24576 bytes is stopped by the export's own check. One of
    // 24575 or 24560 passes that check but is refused in SendToOkc, where the same bound applies
    // to the message. The result is 0xF03E in all three cases, so the log line tells which limit
    // it was.
    struct Case {
        uint16_t len;
        const char* line;
    } cases[] = {
        {24576, "FP3_GetDialogInput_MultipleCommand_Sub: Memory Overflow: sendBufferLen:24576, BufMaxSize:24576"},
        {24575, "SendToOkc: Memory Overflow: sendBufferLen:"},
        {24560, "SendToOkc: Memory Overflow: sendBufferLen:"},
    };
    const size_t before = dialogs.RequestCount();
    for (const Case& c : cases) {
        EXPECT_EQ(FP3_GetDialogInput_MultipleCommand(hInt, r, 1, &count, big.data(), c.len, 500), 0xF03Eu) << c.len;
        EXPECT_TRUE(zeptest::LogContains(dir.path(), c.line)) << c.len;
    }
    SetCheck(true);
    // 28 is not the size the library expects of a record, so with the check on the batch is
    // refused although its groups are valid.
    r[0].size = 28;
    Bytes groups = ThreeGroups();
    EXPECT_EQ(FP3_GetDialogInput_MultipleCommand(hInt, r, 1, &count, groups.data(),
                                                 static_cast<uint16_t>(groups.size()), 500),
              0xF02Au);
    // Covers the refusals by length and by stamp together: they happen before anything goes to the
    // ECR.
    EXPECT_EQ(dialogs.RequestCount(), before);
}

// As for the single dialogs, the batch tests run once over TCP and once over the pseudo-terminal.
INSTANTIATE_TEST_SUITE_P(Lines, Batch, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace dialogstest
