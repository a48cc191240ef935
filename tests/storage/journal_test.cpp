// The journal and module usage against the simulated ECR, over TCP and a
// pseudo-terminal: request bytes as the ECR read them, the records filled,
// the data read's copy rules, the answer checks, stamps and time-outs.
#include <chrono>
#include <functional>
#include <optional>

#include "storage_support.h"

namespace storagetest {
namespace {

// Passed as the caller's time-out, in milliseconds. SeekThenReadsReturnTheRecords looks for "TO :
// 5000" in the log, so a change here must be made there too.
constexpr uint32_t kTimeout = 5000;

// Tests change the model's records, headers and faults, then call the journal functions on hInt.
// The model keeps a reader position that a seek sets and a data read moves on, so tests that
// expect a certain record seek first or put reader back to 0.
class Journal : public StorageLink {
protected:
    void SetUp() override { Start(true); }
};

// Everything but the three keys is zero, so Buffer is null and BufLen is 0 until a test sets them.
// A seek takes the keys from this record and fills the same record with what it found.
ST_EKU_APP_INFO AppInfo(uint16_t type, uint16_t z, uint16_t f) {
    ST_EKU_APP_INFO a;
    memset(&a, 0, sizeof a);
    a.Type = type;
    a.ZNo = z;
    a.FNo = f;
    return a;
}

TEST_P(Journal, RequestBodiesAsTheEcrReadsThem) {
    ST_EKU_MODULE_INFO info;
    ST_EKU_HEADER header;
    ST_EKU_APP_INFO app = AppInfo(1, 7, 11);
    // One non-zero byte at the start of one array and one at the end of the other show in DFEF63
    // and DFEF64 that all six bytes go out in order.
    app.DateTime[0] = 0x26;
    app.DateTimeDelta[5] = 0x09;
    ST_MODULE_USAGE_INFO usage;
    memset(&info, 0, sizeof info);
    memset(&header, 0, sizeof header);
    memset(&usage, 0, sizeof usage);
    uint16_t dataLen = 0;
    // Numbers travel low byte first: header index 0x0102 is sent as 02 01, and BufLen 0x0140 as 40
    // 01. The usage request has no DFEF30 item; the tag asked for, DF41, is itself the item's tag
    // and is repeated as its four-byte value 41 DF 00 00.
    struct Case {
        const char* what;
        std::function<uint32_t()> call;
        Bytes body;
        uint32_t result = 0;
    } cases[] = {
        {"ping", [&] { return FP3_FunctionEkuPing(hInt, kTimeout); }, {0xDF, 0xEF, 0x30, 0x04, 0x01, 0xEC, 0x00, 0x00}},
        {"info", [&] { return FP3_FunctionEkuReadInfo(hInt, 1, &info, kTimeout); },
         {0xDF, 0xEF, 0x30, 0x02, 0x03, 0xEC, 0xDF, 0xEF, 0x31, 0x02, 0x01, 0x00}},
        {"header", [&] { return FP3_FunctionEkuReadHeader(hInt, 0x0102, &header, kTimeout); },
         {0xDF, 0xEF, 0x30, 0x02, 0x47, 0xEF, 0xDF, 0xEF, 0x4B, 0x02, 0x02, 0x01}, 2001},
        {"seek", [&] { return FP3_FunctionEkuSeek(hInt, &app, kTimeout); },
         Cat({{0xDF, 0xEF, 0x30, 0x02, 0x43, 0xEF}, {0xDF, 0xEF, 0x6A, 0x02, 0x01, 0x00},
              {0xDF, 0xEF, 0x68, 0x02, 0x07, 0x00}, {0xDF, 0xEF, 0x69, 0x02, 0x0B, 0x00},
              {0xDF, 0xEF, 0x63, 0x06, 0x26, 0, 0, 0, 0, 0}, {0xDF, 0xEF, 0x64, 0x06, 0, 0, 0, 0, 0, 0x09}})},
        {"data", [&] { app.BufLen = 0x0140; return FP3_FunctionEkuReadData(hInt, &dataLen, &app, kTimeout); },
         {0xDF, 0xEF, 0x30, 0x02, 0x44, 0xEF, 0xDF, 0xEF, 0x65, 0x02, 0x40, 0x01}},
        {"usage", [&] { return FP3_FunctionModuleReadInfo(hInt, 0xDF41, &usage, kTimeout); },
         {0xDF, 0x41, 0x04, 0x41, 0xDF, 0x00, 0x00}},
    };
    // The seek must run before the data read, which uses the same app record and continues from
    // the position reached.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(model.LastBody(), c.body);
    }
    // The data read echoes the record that the seek reached.
    EXPECT_EQ(app.FNo, 11);
    // This is the type of the last case, the usage request, not of the journal requests before it.
    EXPECT_EQ(model.LastType(), 0xFF8A80u);
}

TEST_P(Journal, ModuleInformationFillsItsFieldsAndTheHashInUpperCaseHex) {
    ST_EKU_MODULE_INFO info;
    memset(&info, 0, sizeof info);
    ASSERT_EQ(FP3_FunctionEkuReadInfo(hInt, 1, &info, kTimeout), 0u);
    EXPECT_STREQ(info.Device.szSoftVersion, "SW1.0");
    // The 32 hash bytes 00 to 1F become 64 characters, which with the terminator fill the 65 bytes
    // of szHash.
    EXPECT_STREQ(info.Device.szHash, "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    EXPECT_EQ(info.Device.Integrity.Event, 2);
    EXPECT_EQ(info.Device.Integrity.RFU, 4);
    EXPECT_EQ(info.Device.Flash1.ID[3], 0xA4);
    EXPECT_EQ(info.Device.Flash1.Size, 0x1000);
    EXPECT_EQ(info.Eku.LastRecord.DateTime, 0x12345678u);
    // Status is read as a signed value.
    EXPECT_EQ(info.Eku.Status, -2);
    EXPECT_EQ(info.size, 0u);

    // Without DFEF80 the hash stays as it was, the other fields are read.
    model.SetFault(StorageFault::NoHash);
    memset(info.Device.szHash, 'h', sizeof info.Device.szHash);
    // Emptied first, so that finding SW1.0 again proves this second call read it.
    info.Device.szSoftVersion[0] = 0;
    ASSERT_EQ(FP3_FunctionEkuReadInfo(hInt, 1, &info, kTimeout), 0u);
    EXPECT_EQ(std::string(info.Device.szHash, sizeof info.Device.szHash), std::string(65, 'h'));
    EXPECT_STREQ(info.Device.szSoftVersion, "SW1.0");
    model.SetFault(StorageFault::None);

    // Only DFEF06 in the answer, and no hash: every field stays as it was.
    model.Update([](SimStorageState& s) { s.moduleInfo.clear(); });
    ST_EKU_MODULE_INFO kept;
    memset(&kept, 0x5A, sizeof kept);
    // The stamp goes back to 0 while the other bytes keep 0x5A, so the memcmp below shows a write
    // to any field.
    kept.size = 0;
    ST_EKU_MODULE_INFO before = kept;
    ASSERT_EQ(FP3_FunctionEkuReadInfo(hInt, 1, &kept, kTimeout), 0u);
    EXPECT_EQ(memcmp(&kept, &before, sizeof kept), 0);
}

TEST_P(Journal, HeaderTextsOfFullWidthAndTheApplicationsArea) {
    const std::string name(64, 'M');
    model.Update([&](SimStorageState& s) { s.headers[0][0xDFEF45] = Text(name); });
    ST_EKU_HEADER h;
    memset(&h, 0, sizeof h);
    memset(h.ApplicationUse, 0xAB, sizeof h.ApplicationUse);
    ASSERT_EQ(FP3_FunctionEkuReadHeader(hInt, 0, &h, kTimeout), 0u);
    // The 64 characters fill the whole field and leave no room for a terminator, so it is compared
    // by its size and not as a C string.
    EXPECT_EQ(std::string(h.MerchantName, sizeof h.MerchantName), name);
    EXPECT_EQ(h.VATOffice[0], 0);   // the next field: nothing ran over
    EXPECT_STREQ(h.SicilNo, "SIC1");
    EXPECT_EQ(h.InitZNo, 3);
    // The answer carries nothing for this area, and the call must not clear it either.
    for (uint8_t b : h.ApplicationUse) ASSERT_EQ(b, 0xAB);
}

TEST_P(Journal, SeekThenReadsReturnTheRecords) {
    ST_EKU_APP_INFO a = AppInfo(1, 7, 11);
    // Finds FNo 11, which is records[1]. The first read after it returns that same record, and the
    // next read returns records[2] with FNo 12.
    ASSERT_EQ(FP3_FunctionEkuSeek(hInt, &a, kTimeout), 0u);
    EXPECT_EQ(a.Amount, 2000u);
    EXPECT_EQ(a.RecLen, 50);
    uint8_t data[128];
    memset(data, 0xEE, sizeof data);
    a.Buffer = data;
    a.BufLen = sizeof data;
    uint16_t len = 0;
    ASSERT_EQ(FP3_FunctionEkuReadData(hInt, &len, &a, kTimeout), 0u);
    const SimStorageState s = model.State();
    EXPECT_EQ(len, 50);
    EXPECT_EQ(Bytes(data, data + 50), s.records[1].data);
    EXPECT_EQ(data[50], 0xEE);   // cleared over min(BufLen, RecLen) only
    ASSERT_EQ(FP3_FunctionEkuReadData(hInt, &len, &a, kTimeout), 0u);
    EXPECT_EQ(a.FNo, 12);
    EXPECT_EQ(Bytes(data, data + len), s.records[2].data);
    // Past the last record the ECR answers its error and the length is 0.
    EXPECT_EQ(FP3_FunctionEkuReadData(hInt, &len, &a, kTimeout), 2001u);
    EXPECT_EQ(len, 0);
    EXPECT_TRUE(Logged(">>>>> FP3_FunctionEkuSeek(TO : 5000) (hInt:"));
    EXPECT_TRUE(Logged(">>> ItemCount:1"));
    // The log gives the code in decimal and in hexadecimal: 2001 is 0x7D1.
    EXPECT_TRUE(Logged("<<<<< FP3_FunctionEkuReadData (return:2001-0x000007D1:"));
}

TEST_P(Journal, DataReadCopiesTheSmallerOfBufLenAndRecLen) {
    // The length reported is what the ECR sent, whatever was copied. With BufLen 100 and RecLen
    // 300, 100 bytes are copied and 300 reported; with BufLen 500, RecLen 80 and 120 bytes sent,
    // 80 are copied and 120 reported. A null buffer copies nothing and still succeeds.
    struct Case {
        uint16_t bufLen;
        std::optional<uint16_t> recLen;
        size_t sent;
        bool nullBuffer;
        size_t copied;
    } cases[] = {
        {100, 300, 300, false, 100},
        {500, 80, 120, false, 80},
        {500, 80, 120, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufLen);
        // The reader is put back to 0 because the read of the case before has moved it past this
        // record.
        model.Update([&](SimStorageState& s) {
            s.records[0].data.assign(c.sent, 'D');
            s.records[0].recLen = c.recLen;
            s.reader = 0;
        });
        // Larger than every BufLen used, so a copy that goes too far lands in the 0xEE bytes and
        // is counted.
        std::vector<uint8_t> buffer(600, 0xEE);
        ST_EKU_APP_INFO a = AppInfo(1, 7, 10);
        a.Buffer = c.nullBuffer ? nullptr : buffer.data();
        a.BufLen = c.bufLen;
        uint16_t len = 0;
        ASSERT_EQ(FP3_FunctionEkuReadData(hInt, &len, &a, kTimeout), 0u);
        EXPECT_EQ(len, c.sent);
        EXPECT_EQ(a.RecLen, *c.recLen);
        size_t copied = 0;
        while (copied < buffer.size() && buffer[copied] == 'D') ++copied;
        EXPECT_EQ(copied, c.copied);
        // The byte after the copy must still be 0xEE; a zero here would mean that more was cleared
        // than copied.
        EXPECT_EQ(buffer[copied], 0xEE);
    }
}

TEST_P(Journal, AnswerChecksAndFaults) {
    struct Case {
        StorageFault fault;
        uint32_t result;
        bool read;   // the items ahead of the fault are read
    } cases[] = {
        {StorageFault::WrongFamily, 0x824, false},
        {StorageFault::NoErrorCode, 0x823, false},
        {StorageFault::ErrorCode, 911, false},
        // A length past the body is malformed, not the end of the answer.
        {StorageFault::PastBody, 0x823, true},
        {StorageFault::None, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // 911 is the code that the ErrorCode case expects back.
        model.SetFault(c.fault, 911);
        model.Update([](SimStorageState& s) { s.reader = 0; });
        ST_EKU_APP_INFO a = AppInfo(0, 0, 0);
        const ST_EKU_APP_INFO before = a;
        // A value that no case expects, so the 0 after a failed answer check must have been stored
        // by the call.
        uint16_t len = 77;
        EXPECT_EQ(FP3_FunctionEkuReadData(hInt, &len, &a, kTimeout), c.result);
        if (!c.read) {
            EXPECT_EQ(len, 0);
            EXPECT_EQ(memcmp(&a, &before, sizeof a), 0);
        } else {
            EXPECT_EQ(a.FNo, 10);   // the items before the cut TLV are read
        }
    }
    // The module usage is of the data family: a journal answer type is another.
    model.SetFault(StorageFault::WrongFamily);
    ST_MODULE_USAGE_INFO u;
    memset(&u, 0, sizeof u);
    // The same call succeeds below once the fault is gone, so the 0x824 comes from the answer's
    // type and not from the tag asked for.
    EXPECT_EQ(FP3_FunctionModuleReadInfo(hInt, 0xDFEF78, &u, kTimeout), 0x824u);
    model.SetFault(StorageFault::None);
    ASSERT_EQ(FP3_FunctionModuleReadInfo(hInt, 0xDFEF78, &u, kTimeout), 0u);
    EXPECT_STREQ(u.szHardwareSerial, "SN7");
    EXPECT_EQ(u.MapFreeArea, 100u);
    EXPECT_EQ(u.DataUsedArea, 400u);
}

TEST_P(Journal, StampsNamingNoLayoutAreRefusedBeforeSending) {
    SetCheck(true);
    const size_t before = model.RequestCount();
    ST_EKU_APP_INFO a = AppInfo(1, 7, 10);
    a.size = 48;
    uint16_t len = 5;
    EXPECT_EQ(FP3_FunctionEkuSeek(hInt, &a, kTimeout), 0xF02Au);
    EXPECT_EQ(FP3_FunctionEkuReadData(hInt, &len, &a, kTimeout), 0xF02Au);
    // A refused stamp leaves the length as it was, unlike a failed answer, which sets it to 0.
    EXPECT_EQ(len, 5);
    ST_EKU_MODULE_INFO info;
    memset(&info, 0, sizeof info);
    info.size = 253;   // no journal module layout has this size
    EXPECT_EQ(FP3_FunctionEkuReadInfo(hInt, 1, &info, kTimeout), 0xF02Au);
    EXPECT_EQ(model.RequestCount(), before);
    // The null length gives 0xF002 even though this record was refused with 0xF02A just above, so
    // the pointer is checked before the stamp.
    EXPECT_EQ(FP3_FunctionEkuReadData(hInt, nullptr, &a, kTimeout), 0xF002u);
}

TEST_P(Journal, BusyIsAskedAgainAndTheCallersTimeOutBoundsTheWait) {
    simecr::FaultPlan plan;
    plan.answer = simecr::AnswerFault::Busy;
    // Only the first answer is busy, so the ping can return 0 only if it is asked again.
    plan.answerTimes = 1;
    link->Transport().SetFaults(plan);
    EXPECT_EQ(WithinSeconds(30, [&] { return FP3_FunctionEkuPing(hInt, kTimeout); }), 0u);
    // Starts from a fresh plan, so the busy answer isn't carried into the delay test.
    plan = simecr::FaultPlan();
    // Longer than both limits checked below, so a call that ends within them gave up before the
    // answer came.
    plan.answerDelayMs = 6000;
    link->Transport().SetFaults(plan);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(WithinSeconds(60, [&] { return FP3_FunctionEkuPing(hInt, 300); }), 0u);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // A TCP read waits at least 3 s; the serial line the caller's 300 ms.
    EXPECT_LT(ms, GetParam() == Line::Tcp ? 5500 : 2500);
}

// Runs each test once per line; GetParam tells the time-out test which limit applies.
INSTANTIATE_TEST_SUITE_P(Lines, Journal, ::testing::Values(Line::Tcp, Line::Pty), Name);

// The journal's type stays encrypted when the ECR does not allow plain ones.
class JournalEncrypted : public StorageLink {
protected:
    void SetUp() override { Start(true, false); }
};

TEST_P(JournalEncrypted, TravelsEncryptedAndAnswers) {
    ST_EKU_APP_INFO a = AppInfo(1, 7, 12);
    ASSERT_EQ(FP3_FunctionEkuSeek(hInt, &a, kTimeout), 0u);
    // The type shows how the request travelled, and the amount of record 12 below shows that the
    // answer was decrypted and read.
    EXPECT_EQ(model.LastType(), 0xFF8B94u);
    EXPECT_EQ(a.Amount, 3000u);
}

INSTANTIATE_TEST_SUITE_P(Lines, JournalEncrypted, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace storagetest
