// The handle list and the background transactions against the simulated
// ECR over loopback TCP and a pseudo-terminal: paging, the stop rules, the
// fields they fill, the digest check and the 64000-byte bound.
#include "dialogs_support.h"

namespace dialogstest {
namespace {

// Builds n handles whose fields all derive from the index, so a value in the wrong record or taken
// from the wrong page shows up at once. Handle i is 0x100 + i with amount 1000 + i. The status
// starts at 1, so the 0 of a cleared status cannot be mistaken for one the ECR sent.
std::vector<SimHandle> Handles(size_t n) {
    std::vector<SimHandle> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i].handle = 0x100 + i;
        v[i].amount = 1000 + i;
        v[i].master = "MASTER" + std::to_string(i);
        v[i].group = "G" + std::to_string(i);
        v[i].subGroup = "S" + std::to_string(i);
        v[i].status = static_cast<uint8_t>(i + 1);
        v[i].extra = static_cast<uint8_t>(0x40 + i);
    }
    return v;
}

// Reads a two-byte index, low byte first, from a request body. A missing tag or another length
// gives 0xFFFF, so a request without the index does not pass for one that starts at 0.
uint16_t FirstIndex(const Bytes& body, uint32_t tag) {
    const std::vector<TlvItem> list = Decode(body);
    const Bytes* v = Value(list, tag);
    return v && v->size() == 2 ? static_cast<uint16_t>((*v)[0] | ((*v)[1] << 8)) : 0xFFFF;
}

class Background : public DialogLink {
protected:
    // Not paired, but with the full logs on, because the tests look for lines in them.
    void SetUp() override { Start(false, true); }
};

TEST_P(Background, HandleListFromStartAndFromFive) {
    std::vector<SimHandle> h = Handles(12);
    h[2].noStatus = true;
    h[6].amount = 999999999999ull;   // 12 digits: the low 32 bits
    dialogs.SetHandles(h);
    ST_HANDLE_LIST list[6];
    // The pattern makes a record the call did not write recognisable: its Handle reads
    // 0x5A5A5A5A5A5A5A5A. The size is put back to 0 so that the pattern does not stand as a size
    // stamp.
    memset(list, 0x5A, sizeof list);
    for (ST_HANDLE_LIST& e : list) e.size = 0;
    uint16_t total = 0, count = 0;
    // After the 3 come the first index and the room in the list. Here that is 0 and 4, so of the
    // ten handles on the ECR's page the call may fill list[0] to list[3].
    ASSERT_EQ(FP3_FunctionGetHandleList(hInt, list, 3, 0, 4, &total, &count, 200), 0u);
    EXPECT_EQ(total, 12u);
    EXPECT_EQ(count, 10u);   // the ECR's number, above max
    EXPECT_EQ(list[0].Handle, 0x100u);   // from DFEDE1
    EXPECT_EQ(list[3].Handle, 0x103u);
    EXPECT_EQ(list[1].ReceiptAmount, 1001u);
    EXPECT_STREQ(list[1].szMasterOkcSicilNo, "MASTER1");
    EXPECT_STREQ(list[1].szUserDefinedTranGroup, "G1");
    EXPECT_STREQ(list[1].szUserDefinedTranSubGroup, "S1");
    EXPECT_EQ(list[1].Status, 2);
    EXPECT_EQ(list[2].Status, 0);        // absent: cleared
    EXPECT_EQ(list[4].Handle, 0x5A5A5A5A5A5A5A5Aull);   // past max: untouched
    std::vector<TlvItem> sent = Decode(dialogs.LastBody());
    EXPECT_EQ(Tags(sent), (std::vector<uint32_t>{0xDFC183, 0xDFC180, 0xDFC176}));
    EXPECT_EQ(dialogs.LastType(), 0xFF8A84u);
    // 3200 is the caller's 200 ms plus the 3000 ms the exchange adds.
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "SendToOkc(TO : 3200)"));

    // From 5 every handle comes from DFC181 (the ECR's first is a DFEDE1 only at 0).
    ASSERT_EQ(FP3_FunctionGetHandleList(hInt, list, 3, 5, 2, &total, &count, 200), 0u);
    EXPECT_EQ(FirstIndex(dialogs.LastBody(), 0xDFC180), 5u);
    EXPECT_EQ(list[0].Handle, 0x105u);
    // Index 6 is the second handle from 5. Of 999999999999 the low 32 bits remain, which is
    // 3567587327.
    EXPECT_EQ(list[1].ReceiptAmount, static_cast<uint32_t>(999999999999ull));

    // A missing entry group is passed over; a missing handle is 0x823.
    memset(list, 0x5A, sizeof list);
    for (ST_HANDLE_LIST& e : list) e.size = 0;
    dialogs.SetFault(BackgroundFault::MissingEntry);
    dialogs.SetPageSize(3);   // three announced, two groups
    ASSERT_EQ(FP3_FunctionGetHandleList(hInt, list, 3, 0, 3, &total, &count, 200), 0u);
    // Records are filled without gaps, so the position in the list is not the ECR's index: 0x102
    // lands in list[1] and list[2] keeps its pattern.
    EXPECT_EQ(list[1].Handle, 0x102u);   // occurrence 2 is the third handle
    EXPECT_EQ(list[2].Handle, 0x5A5A5A5A5A5A5A5Aull);
    dialogs.SetFault(BackgroundFault::NoHandle);
    EXPECT_EQ(FP3_FunctionGetHandleList(hInt, list, 3, 0, 3, &total, &count, 200), 0x823u);
    EXPECT_EQ(list[0].Handle, 0x100u);

    SetCheck(true);
    // A size stamp of 70 is refused once the structure check is on, while the 0 used in the calls
    // above was accepted.
    list[0].size = 70;
    EXPECT_EQ(FP3_FunctionGetHandleList(hInt, list, 3, 0, 3, &total, &count, 200), 0xF02Au);
}

TEST_P(Background, ListOf25In10APage) {
    dialogs.SetHandles(Handles(25));
    // One item more than the Capacity of 12 below. The thirteenth is a guard that has to keep its
    // pattern.
    std::vector<ST_BACKGROUND_TRANS_ITEM> items(13);
    memset(items.data(), 0x5A, items.size() * sizeof items[0]);
    ST_BACKGROUND_TRANS_LIST list;
    memset(&list, 0, sizeof list);
    list.Capacity = 12;
    list.pItems = items.data();
    // The simulated ECR keeps the bodies of all its requests, so the pages of this call are found
    // by counting from here.
    const size_t before = dialogs.RequestCount();
    ASSERT_EQ(FP3_GetListOfBackgroundTransaction(hInt, 1, &list, 200), 0u);
    std::vector<Bytes> bodies = dialogs.Bodies();
    // 25 handles at 10 a page take three requests, starting at 0, 10 and 20. The array is full
    // within the second page, yet the third is still fetched, and TotalCount reports 25 rather
    // than the 12 stored.
    ASSERT_EQ(bodies.size() - before, 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(FirstIndex(bodies[before + i], 0xDFC180), 10 * i);
    EXPECT_EQ(list.TotalCount, 25u);
    EXPECT_STREQ(list.szMasterOkcSicilNo, "MASTER000001");
    EXPECT_STREQ(list.szHeaderText, "ACIK MASALAR");
    EXPECT_EQ(list.HeaderValue, 7u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(items[i].Handle, 0x100 + i) << i;
    EXPECT_STREQ(items[11].szMasterOkcSicilNo, "MASTER11");
    EXPECT_STREQ(items[10].szUserDefinedTranGroup, "G10");
    EXPECT_STREQ(items[9].szUserDefinedTranSubGroup, "S9");
    EXPECT_EQ(items[9].ExtraInfo, 0x49);
    EXPECT_EQ(items[12].Handle, 0x5A5A5A5A5A5A5A5Aull);

    // No array: the pages and the total all the same; the longest time-out
    // waits the longest the link allows.
    list.pItems = nullptr;
    // Cleared so that the 25 checked below must come from this call.
    list.TotalCount = 0;
    ASSERT_EQ(FP3_GetListOfBackgroundTransaction(hInt, 1, &list, 0xFFFFFFFFu), 0u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "SendToOkc(TO : 2147483647)"));
    EXPECT_EQ(list.TotalCount, 25u);
    // Three pages for each of the two calls, so a missing array does not shorten the paging.
    EXPECT_EQ(dialogs.RequestCount() - before, 6u);
}

TEST_P(Background, ListFaultsEndTheCall) {
    // Two kinds of fault are told apart by the number of exchanges. A stalled page or a growing
    // total shows itself against the page before, so it takes two. The others are seen in the
    // first answer and stop the call there.
    struct Case {
        BackgroundFault fault;
        uint32_t rc;
        size_t exchanges;
    } cases[] = {
        {BackgroundFault::StalledPage, 0x823, 2},  {BackgroundFault::GrowingTotal, 0x823, 2},
        {BackgroundFault::NoDf6e, 0x823, 1},       {BackgroundFault::NoDf6f, 0x823, 1},
        {BackgroundFault::NoErrorCode, 0x823, 1},  {BackgroundFault::ErrorCode, 0x835, 1},
        {BackgroundFault::NoHandle, 0x823, 1},     {BackgroundFault::MissingEntry, 0x823, 1},
    };
    dialogs.SetHandles(Handles(25));
    for (const Case& c : cases) {
        dialogs.SetFault(c.fault);
        std::vector<ST_BACKGROUND_TRANS_ITEM> items(25);
        ST_BACKGROUND_TRANS_LIST list;
        memset(&list, 0, sizeof list);
        list.Capacity = 25;
        list.pItems = items.data();
        const size_t before = dialogs.RequestCount();
        // A paging loop that does not notice the stall would run on for good. The limit turns that
        // into a failed test instead of a hanging run.
        EXPECT_EQ(WithinSeconds(10, [&] { return FP3_GetListOfBackgroundTransaction(hInt, 1, &list, 200); }), c.rc)
            << static_cast<int>(c.fault);
        EXPECT_EQ(dialogs.RequestCount() - before, c.exchanges) << static_cast<int>(c.fault);
        // The total reads 0 even when a good first page came before the fault, so a caller cannot
        // take a partial list for a complete one.
        EXPECT_EQ(list.TotalCount, 0u);
        if (c.exchanges == 2) {
            EXPECT_EQ(items[9].Handle, 0x109u);   // the first page's data kept
        }
    }
}

// Makes n items of the same size, filled with 'a', 'b' and so on. Up to 26 of them differ, so a
// lost or swapped item changes the joined data.
std::vector<Bytes> Items(size_t n, size_t size) {
    std::vector<Bytes> v;
    for (size_t i = 0; i < n; ++i) v.push_back(Bytes(size, static_cast<uint8_t>('a' + i % 26)));
    return v;
}

TEST_P(Background, DataDigestKeepsOrClears) {
    std::vector<SimHandle> h = Handles(1);
    h[0].items = Items(25, 100);
    dialogs.SetHandles(h);
    std::unique_ptr<ST_BACKGROUND_TRANS_DATA> d(new ST_BACKGROUND_TRANS_DATA);
    // Filled with a pattern so that the fields checked below must have been written by the call.
    memset(d.get(), 0x5A, sizeof *d);
    const size_t before = dialogs.RequestCount();
    ASSERT_EQ(FP3_GetDataOfBackgroundTransaction(hInt, 0x100, d.get(), 200), 0u);
    std::vector<Bytes> bodies = dialogs.Bodies();
    // The items are paged like the list: 25 of them at 10 a page give requests from 0, 10 and 20.
    ASSERT_EQ(bodies.size() - before, 3u);
    EXPECT_EQ(FirstIndex(bodies[before + 2], 0xDFC178), 20u);
    EXPECT_EQ(d->Handle, 0x100u);
    EXPECT_EQ(d->TotalItems, 25u);
    // A record is three tag bytes, one length byte and 100 value bytes, 104 in all, so Data holds
    // 2600 bytes.
    EXPECT_EQ(d->DataLength, 25u * 104);   // DF C1 91 64 and the value
    EXPECT_EQ(Bytes(d->Data, d->Data + 4), (Bytes{0xDF, 0xC1, 0x91, 100}));
    EXPECT_STREQ(d->szHeaderText, "MASA VERISI");
    EXPECT_EQ(d->HeaderValue, 9u);

    dialogs.SetFault(BackgroundFault::WrongDigest);
    memset(d.get(), 0x5A, sizeof *d);
    // A wrong digest is not reported by the return value, which stays 0. The caller sees it in the
    // Handle of 0 and the cleared Data, while DataLength and TotalItems keep the 2600 and 25 of
    // the transfer.
    ASSERT_EQ(FP3_GetDataOfBackgroundTransaction(hInt, 0x100, d.get(), 200), 0u);
    EXPECT_EQ(d->Handle, 0u);
    EXPECT_EQ(d->DataLength, 25u * 104);
    EXPECT_EQ(d->TotalItems, 25u);
    EXPECT_EQ(d->Sha256[0], 0);
    EXPECT_EQ(d->Data[0], 0);

    // A stalled page ends the call with what came before.
    dialogs.SetFault(BackgroundFault::StalledPage);
    EXPECT_EQ(WithinSeconds(10, [&] { return FP3_GetDataOfBackgroundTransaction(hInt, 0x100, d.get(), 200); }),
              0x823u);
    // The first page of ten items was stored before the stall: 1040 bytes.
    EXPECT_EQ(d->DataLength, 10u * 104);
}

TEST_P(Background, DataReaching64000BytesStopsInsideTheRecord) {
    std::vector<SimHandle> h = Handles(1);
    h[0].items = Items(20, 3300);   // 3306 bytes a TLV: the 20th would pass 64000
    // Five records take 16530 bytes and fit in a message. A page of ten would need 33060.
    dialogs.SetPageSize(5);         // a message holds 24576 bytes
    dialogs.SetHandles(h);
    // Exactly the record on the heap: a write past Data is seen by ASan.
    std::unique_ptr<ST_BACKGROUND_TRANS_DATA> d(new ST_BACKGROUND_TRANS_DATA);
    memset(d.get(), 0, sizeof *d);
    EXPECT_EQ(FP3_GetDataOfBackgroundTransaction(hInt, 0x100, d.get(), 200), 0xF03Eu);
    // 19 records make 62814 bytes. The twentieth would bring them to 66120, the length in the log
    // line, so it is refused before it is copied and DataLength counts whole records.
    EXPECT_EQ(d->DataLength, 19u * 3306);
    EXPECT_TRUE(zeptest::LogContains(dir.path(),
                                     "FP3_GetDataOfBackgroundTransaction_Sub: Memory Overflow: lenOfData:66120"));
}

// Runs the tests above once over each line. Name supplies the suffix, Tcp or Pty, that tells the
// two runs apart.
INSTANTIATE_TEST_SUITE_P(Lines, Background, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace dialogstest

namespace dialogstest {
namespace {

class Front : public DialogLink {
protected:
    // Paired, unlike the Background fixture.
    void SetUp() override { Start(true, true); }
};

TEST_P(Front, LoadToFrontIsFunction33WithTheHandle) {
    ASSERT_EQ(FP3_FunctionLoadBackGroundHandleToFront(hInt, 0x1122334455667788ull, 700), 0u);
    EXPECT_EQ(dialogs.LastType(), 0xFF8B83u);
    std::vector<TlvItem> sent = Decode(dialogs.LastBody());
    ASSERT_EQ(Tags(sent), (std::vector<uint32_t>{0xDFED13, 0xDFC181}));
    // The function number goes as four bytes and the handle as eight, both low byte first. The log
    // line checked below shows the handle as a plain hexadecimal number instead.
    EXPECT_EQ(sent[0].value, (Bytes{33, 0, 0, 0}));
    EXPECT_EQ(sent[1].value, (Bytes{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    // The caller's 700 ms is the wait as it stands, without the 3000 ms added for the list of
    // handles.
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "SendToOkc(TO : 700)"));
    EXPECT_TRUE(zeptest::LogContains(
        dir.path(), ">>>>> FP3_FunctionLoadBackGroundHandleToFront(TO : 700) (hInt:"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "(hTrx:1122334455667788)"));
    // The ECR's refusal is the result.
    dialogs.SetFrontResult(2550);
    // 2550 is 0x9F6: the ECR's own code comes back unchanged.
    EXPECT_EQ(FP3_FunctionLoadBackGroundHandleToFront(hInt, 5, 700), 0x9F6u);
}

INSTANTIATE_TEST_SUITE_P(Lines, Front, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace dialogstest
