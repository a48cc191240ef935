// The setters against the simulated ECR's data model: the set-data bodies
// as the ECR reads them, set then get giving back the same records, the
// supervisor password, the answer check (and its absence for single items),
// requests that do not fit and are never sent, and a log without the
// password.
#include <memory>

#include "ecrdata_support.h"

namespace ecrdatatest {
namespace {

// Drives the FP3_ setters and a few getters against a simulated ECR and looks at both ends of an
// exchange: the TLV body the simulator received, and the result or records the caller gets. The
// fixtures differ in the flags they hand to Start; their tests take hInt, data and dir from
// DataLink. Sent(), LastType() and LastBody() describe the latest request, so they have to be read
// before the next one goes out. Helpers build zero-filled records, so that one set and read back
// can be compared byte for byte.
class SetData : public DataLink {
protected:
    void SetUp() override { Start(true); }
};

// The memset clears padding and unused bytes too, which the memcmp after a read-back depends on;
// it also supplies the name's terminator, since strncpy is stopped one byte short of the field.
ST_DEPARTMENT Department(const char* name, uint8_t tax, uint64_t price, uint8_t voucher = 1) {
    ST_DEPARTMENT d;
    memset(&d, 0, sizeof d);
    strncpy(d.szDeptName, name, sizeof d.szDeptName - 1);
    d.u8TaxIndex = tax;
    d.iCurrencyType = 949;
    d.iUnitType = 2;
    d.u64Limit = 99999;
    d.u64Price = price;
    d.bLuchVoucher = voucher;
    return d;
}

// Fills six records whatever currencies says, so a test can change NumberOfCurrency afterwards
// without touching the rows. Code, prefix and rate differ from row to row (row 2 has 980, 'c' and
// 350002), so swapped rows would show.
ST_EXCHANGE_PROFILE Profile(uint8_t currencies) {
    ST_EXCHANGE_PROFILE p;
    memset(&p, 0, sizeof p);
    strcpy(p.ProfileName, "DOVIZ");
    p.NumberOfCurrency = currencies;
    for (uint8_t c = 0; c < 6; ++c) {
        ST_EXCHANGE& e = p.ExchangeRecords[c];
        e.code = static_cast<uint16_t>(978 + c);
        memcpy(e.sign, "EU", 2);   // two letters and the terminator
        e.prefix[0] = static_cast<char>('a' + c);
        e.locationOfSign = 1;
        e.tousandSeperator = '.';
        e.centSeperator = ',';
        e.numberOfCentDigit = 2;
        e.rate = 350000ull + c;
    }
    return p;
}

TEST_P(SetData, DepartmentsSentAndReadBack) {
    // The second row carries the hard values: 12 has different binary and BCD forms, and
    // 5000000000 does not fit in 32 bits.
    ST_DEPARTMENT d[3] = {Department("ET", 1, 12345), Department("SUT", 12, 5000000000ull, 0),
                          Department("EKMEK", 3, 75)};
    ASSERT_EQ(FP3_SetDepartments(hInt, d, 3, "0000"), 0u);
    // The mask clears bit 8, so 0xFF8A81 and the 0xFF8B81 of an encrypted request both pass; this
    // test does not depend on which was used.
    EXPECT_EQ(data.LastType() & 0xFFFEFF, 0xFF8A81u);
    std::vector<TlvItem> sent = Sent();
    ASSERT_EQ(Tags(sent), (std::vector<uint32_t>{0xDFEFA4, 0xDF78, 0xDF78, 0xDF78, 0xDFED20}));
    EXPECT_EQ(sent[0].value, Text("0000"));
    EXPECT_EQ(sent[4].value, Bytes{3});
    for (uint8_t k = 0; k < 3; ++k) EXPECT_EQ(Inner(sent[1 + k])[0].value, Bytes{k});
    std::vector<TlvItem> second = Inner(sent[2]);
    // The items are not in tag order: the VAT index comes third and the price sixth, which is why
    // the checks below use positions 2 and 5.
    ASSERT_EQ(Tags(second), (std::vector<uint32_t>{0xDFED21, 0xDFED22, 0xDFED26, 0xDFED24, 0xDFED27, 0xDFED25,
                                                   0xDFED28, 0xDFED29}));
    EXPECT_EQ(second[2].value, Bytes{0x12});   // the VAT index in BCD
    // Twelve BCD digits, high digits first: 5000000000 is padded to 005000000000.
    EXPECT_EQ(second[5].value, (Bytes{0x00, 0x50, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Inner(sent[1])[5].value, (Bytes{0x00, 0x00, 0x00, 0x01, 0x23, 0x45}));

    ST_DEPARTMENT back[3];
    memset(back, 0, sizeof back);
    uint8_t total = 0, received = 0;
    ASSERT_EQ(FP3_GetDepartments(hInt, &total, &received, back, 3), 0u);
    ASSERT_EQ(received, 3);
    EXPECT_EQ(memcmp(back, d, sizeof d), 0);
}

TEST_P(SetData, DepartmentNamesRowIndexesAndNoRows) {
    // Thirteen rows are needed to reach row index 12, where binary 0x0C and BCD 0x12 differ.
    std::vector<ST_DEPARTMENT> d(13, Department("KISIM", 12, 1));
    strcpy(d[0].szDeptName, std::string(22, 'A').c_str());
    memset(d[1].szDeptName, 'B', sizeof d[1].szDeptName);   // 24 bytes, no terminator
    ASSERT_EQ(FP3_SetDepartments(hInt, d.data(), 13, "0000"), 0u);
    std::vector<TlvItem> sent = Sent();
    EXPECT_EQ(Inner(sent[1])[1].value, Text(std::string(22, 'A')));
    EXPECT_EQ(Inner(sent[2])[1].value, Text(std::string(23, 'B')));
    EXPECT_EQ(Inner(sent[13])[0].value, Bytes{0x0C});   // row 12 in binary
    EXPECT_EQ(Inner(sent[13])[2].value, Bytes{0x12});   // VAT index 12 in BCD

    // A null array is accepted when the count is zero; the request then holds the password and a
    // count of 0.
    ASSERT_EQ(FP3_SetDepartments(hInt, nullptr, 0, "0000"), 0u);
    EXPECT_EQ(Tags(Sent()), (std::vector<uint32_t>{0xDFEFA4, 0xDFED20}));
    EXPECT_EQ(Sent()[1].value, Bytes{0});
}

TEST_P(SetData, WrongPasswordIsTheEcrsAnswer) {
    ST_DEPARTMENT d = Department("ET", 1, 1);
    EXPECT_EQ(FP3_SetDepartments(hInt, &d, 1, "9999"), 2085u);
    EXPECT_EQ(FP3_SetDepartments(hInt, &d, 1, nullptr), 2085u);
    EXPECT_EQ(Sent()[0].value, Bytes());   // an empty password is sent empty
}

TEST_P(SetData, ProfileOfSixCurrenciesReadBack) {
    ST_EXCHANGE_PROFILE p = Profile(6);
    ASSERT_EQ(FP3_SetCurrencyProfile(hInt, "0000", 2, 1, &p), 0u);
    std::vector<TlvItem> sent = Sent();
    ASSERT_EQ(Tags(sent), (std::vector<uint32_t>{0xDFEFA4, 0xDFEE98}));
    std::vector<TlvItem> frame = Inner(sent[1]);
    // Four items of the profile itself plus one group for each of the six currencies; the first
    // currency is therefore frame[4].
    ASSERT_EQ(frame.size(), 10u);
    EXPECT_EQ(Tags(frame)[3], 0xDFEE9Eu);
    std::vector<TlvItem> cur = Inner(frame[4]);
    EXPECT_EQ(cur[2].value, (Bytes{'E', 'U', 0}));   // the whole field

    // The getter takes no array length, so the caller must provide enough records. The trailing
    // parentheses zero them for the memcmp at index 2, the profile number the setter was given.
    std::unique_ptr<ST_EXCHANGE_PROFILE[]> back(new ST_EXCHANGE_PROFILE[4]());
    ASSERT_EQ(FP3_GetCurrencyProfile(hInt, back.get()), 0u);
    EXPECT_EQ(memcmp(&back[2], &p, sizeof p), 0);

    // No currencies: the profile's four items alone.
    p.NumberOfCurrency = 0;
    ASSERT_EQ(FP3_SetCurrencyProfile(hInt, "0000", 1, 0, &p), 0u);
    EXPECT_EQ(Tags(Inner(Sent()[1])), (std::vector<uint32_t>{0xDFEE9B, 0xDFED30, 0xDFEE99, 0xDFEE9E}));
    // Seven cannot be read from a record of six.
    size_t before = data.RequestCount();
    p.NumberOfCurrency = 7;
    EXPECT_EQ(FP3_SetCurrencyProfile(hInt, "0000", 1, 0, &p), 0xF002u);
    // An unchanged count shows the refusal came before anything was sent.
    EXPECT_EQ(data.RequestCount(), before);
}

TEST_P(SetData, ItemsPluInfoAndApplicationFunction) {
    const uint8_t v[] = {1, 2, 3};
    ASSERT_EQ(FP3_SetTlvData(hInt, 0xDF41, v, 3), 0u);
    EXPECT_EQ(data.LastBody(), (Bytes{0xDF, 0x41, 0x03, 1, 2, 3}));
    ASSERT_EQ(FP3_SetTlvData(hInt, 0xDFEF4F, nullptr, 0), 0u);
    EXPECT_EQ(data.LastBody(), (Bytes{0xDF, 0xEF, 0x4F, 0x00}));

    ASSERT_EQ(FP3_SetPluDatabaseInfo(hInt, "YENIDB", 0x0102), 0u);
    // The type goes low byte first: 0x0102 becomes length 2, then 02 01, unlike the department
    // prices, which go high digits first.
    EXPECT_EQ(data.LastBody(), (Bytes{0xDF, 0xEE, 0x50, 6, 'Y', 'E', 'N', 'I', 'D', 'B', 0xDF, 0xEE, 0x51, 2, 2, 1}));
    char name[16];
    uint16_t type = 0;
    uint32_t size = 0, g = 0, i = 0;
    ASSERT_EQ(FP3_GetPluDatabaseInfo(hInt, name, &type, &size, &g, &i), 0u);
    EXPECT_STREQ(name, "YENIDB");
    EXPECT_EQ(type, 0x0102);

    const uint8_t value[] = {9, 8, 7, 6, 5};
    ASSERT_EQ(FP3_SetuApplicationFunction(hInt, "APP1", 11, "APP2", 22, 3, 4, value, 5, "0000"), 0u);
    EXPECT_EQ(Tags(Sent()), (std::vector<uint32_t>{0xDFEFA4, 0xDF72}));
    SimDataState s = data.State();
    EXPECT_EQ(s.application.names, (std::vector<std::string>{"APP1", "APP2"}));
    EXPECT_EQ(s.application.ids, (std::vector<uint32_t>{11, 22}));
    EXPECT_EQ(s.application.version, 3u);
    EXPECT_EQ(s.application.flag, 4u);
    EXPECT_EQ(s.application.value, Bytes(value, value + 5));
}

TEST_P(SetData, AnswerCheckAndSingleItemsWithout) {
    // Runs one fault through a call that checks the answer's contents and one that does not. With
    // WrongFamily the first returns 0x824 while FP3_SetTlvData still reports success; with
    // ErrorCode both fail, as the link reports that by itself.
    struct Case {
        DataFault fault;
        uint32_t checked;   // FP3_SetPluDatabaseInfo
        uint32_t single;    // FP3_SetTlvData runs no check
    } cases[] = {
        {DataFault::WrongFamily, 0x824, 0},
        {DataFault::NoErrorCode, 0x823, 0},
        {DataFault::ErrorCode, 0x823, 0x823},   // the link's own result
        {DataFault::None, 0, 0},
    };
    const uint8_t v[] = {1};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        data.SetFault(c.fault);
        EXPECT_EQ(FP3_SetPluDatabaseInfo(hInt, "DB", 1), c.checked);
        EXPECT_EQ(FP3_SetTlvData(hInt, 0xDF41, v, 1), c.single);
    }
}

// Each of these would write past an area without the bounded writers.
TEST_P(SetData, OversizeRequestsAreNeverSent) {
    // 70000 is past what 16 bits can hold: a length cut to 16 bits would be 4464 and seem to fit,
    // so the huge name tests that as well.
    const std::string big(30000, 'P'), huge(70000, 'H');
    ST_DEPARTMENT d = Department("ET", 1, 1);
    ST_EXCHANGE_PROFILE p = Profile(6);
    const uint8_t v[] = {1};
    size_t before = data.RequestCount();
    EXPECT_EQ(FP3_SetDepartments(hInt, &d, 1, big.c_str()), 0xF03Eu);
    EXPECT_EQ(FP3_SetCurrencyProfile(hInt, big.c_str(), 0, 0, &p), 0xF03Eu);
    EXPECT_EQ(FP3_SetPluDatabaseInfo(hInt, big.c_str(), 1), 0xF03Eu);
    EXPECT_EQ(FP3_SetPluDatabaseInfo(hInt, huge.c_str(), 1), 0xF03Eu);
    EXPECT_EQ(FP3_SetuApplicationFunction(hInt, big.c_str(), 1, "B", 2, 3, 4, v, 1, "0000"), 0xF03Eu);
    EXPECT_EQ(FP3_SetuApplicationFunction(hInt, "A", 1, "B", 2, 3, 4, v, 1, big.c_str()), 0xF03Eu);
    // The length passed, 24573, is less than the 30000 bytes big owns, so the call has no reason
    // to read past the string.
    EXPECT_EQ(FP3_SetTlvData(hInt, 0xDF41, reinterpret_cast<const uint8_t*>(big.data()), 24573), 0xF03Eu);
    EXPECT_EQ(data.RequestCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Lines, SetData, ::testing::Values(Line::Tcp, Line::Pty), Name);

// The set-data type stays encrypted when the ECR does not allow plain types.
class SetEncrypted : public DataLink {
protected:
    void SetUp() override { Start(true, false, true); }
};

TEST_P(SetEncrypted, DepartmentsGoEncryptedAndTheLogKeepsNoPassword) {
    ST_DEPARTMENT d = Department("ET", 1, 12345);
    const char* password = "S3CR3TPW";
    // The simulator gets a distinctive password because the usual "0000" also occurs in ordinary
    // log text such as 0x00000000, and a search for it would prove nothing.
    data.Update([&](SimDataState& s) { s.supervisorPassword = password; });
    ASSERT_EQ(FP3_SetDepartments(hInt, &d, 1, password), 0u);
    EXPECT_EQ(data.LastType(), 0xFF8B81u);
    ST_EXCHANGE_PROFILE p = Profile(1);
    ASSERT_EQ(FP3_SetCurrencyProfile(hInt, password, 0, 0, &p), 0u);
    const uint8_t v[] = {1};
    ASSERT_EQ(FP3_SetuApplicationFunction(hInt, "A", 1, "B", 2, 3, 4, v, 1, password), 0u);

    std::vector<std::string> lines = zeptest::LogLines(dir.path());
    for (const std::string& l : lines) EXPECT_EQ(l.find(password), std::string::npos) << l;
    // Nor its hex form in a dump.
    EXPECT_FALSE(zeptest::LogContains(dir.path(), "53 33 43 52 33 54 50 57"));
    EXPECT_FALSE(zeptest::LogContains(dir.path(), "5333435233545057"));
    // Positive checks: without them the searches above would also pass on an empty log.
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "numberOfDepartments:1"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> FP3_FunctionSetCurrencyProfile(TO : 0) (hInt:"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< FP3_FunctionSetCurrencyProfile (return:0-0x00000000:"));
    // The traced name differs from the called one; the open parenthesis limits the search to an
    // entry line's form.
    EXPECT_FALSE(zeptest::LogContains(dir.path(), "FP3_SetCurrencyProfile("));
    // The prologue's lines carry the same name.
    EXPECT_EQ(FP3_SetCurrencyProfile(0x26DFFFFF, password, 0, 0, &p), 0xF034u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "Interface Handle Error in FP3_FunctionSetCurrencyProfile Function."));
}

INSTANTIATE_TEST_SUITE_P(Lines, SetEncrypted, ::testing::Values(Line::Tcp), Name);

// Entry and exit lines of the getters, with every log switch on.
class GetLog : public DataLink {
protected:
    void SetUp() override { Start(false, true, true); }
};

TEST_P(GetLog, EntryExitAndNoteLines) {
    uint8_t buf[8];
    uint16_t out = 0;
    data.Update([](SimDataState& s) { s.items[0xDFEF41] = Bytes{1}; });
    ASSERT_EQ(FP3_GetTlvData(hInt, 0xDFEF41, buf, sizeof buf, &out), 0u);
    char entry[96];
    snprintf(entry, sizeof entry, ">>>>> FP3_GetTlvData(Tag : 00DFEF41) (hInt:%08X)", hInt);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), entry));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< FP3_GetTlvData (return:0-0x00000000:"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> parse_GetEcr(TO : 0)"));

    ST_DEPARTMENT d[2];
    memset(d, 0, sizeof d);
    uint8_t total = 0, received = 0;
    // Room for two while the simulator holds three: the total reports 3 and the received count
    // stops at 2.
    ASSERT_EQ(FP3_GetDepartments(hInt, &total, &received, d, 2), 0u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "numberOfDepartmentRequested:2"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "*pnumberOfTotalDepartments:3, *pnumberOfTotalDepartmentsReceived:2"));
    // The note comes between the entry line and the record count.
    std::vector<std::string> lines = zeptest::LogLines(dir.path());
    // If the count line were missing, items would stay 0 and the strict comparison would fail; the
    // note's presence was checked above.
    size_t note = 0, items = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("numberOfDepartmentRequested:2") != std::string::npos) note = i;
        if (lines[i].find(">>> ItemCount:2") != std::string::npos) items = i;
    }
    EXPECT_LT(note, items);

    ST_TICKET_HEADER h;
    memset(&h, 0, sizeof h);
    uint16_t n = 0;
    // The largest 32-bit timeout is logged as 2147483647, the largest signed value, not as -1.
    ASSERT_EQ(FP3_GetTicketHeader(hInt, 0, &h, &n, 0xFFFFFFFFu), 0u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> FP3_GetTicketHeader(TO : 2147483647)"));
    // A bank entry is traced with its ids.
    ST_PAYMENT_APPLICATION_INFO banks[2];
    memset(banks, 0, sizeof banks);
    ASSERT_EQ(FP3_GetPaymentApplicationInfo(hInt, &total, &received, banks, 2), 0u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "1->BKM ID:002E F1:000000A2 F2:000000B2"));
}

INSTANTIATE_TEST_SUITE_P(Lines, GetLog, ::testing::Values(Line::Tcp), Name);

}  // namespace
}  // namespace ecrdatatest
