// The data items and the payment ticket against the simulated ECR: the
// reset window both ways, VAT rates and NACE codes, the last transaction,
// the drawer state and its lines, and the payment ticket's group, handle
// and return records.
#include "functions_support.h"

namespace fntest {
namespace {

// Exercises the item reads and writes by planting raw TLV values in the function model, calling
// the library, and comparing the decoded record or the stored item. The cases lean on what happens
// to a record that already holds data, because the reads differ: some clear it even on failure,
// another leaves it alone. Size stamps and capacity limits are checked with the same approach. The
// payment ticket is covered twice, first as a bare buffer builder without a link and then as a
// full exchange. Log lines need their own fixture with logging on.
class Items : public FnLink {};

TEST_P(Items, ResetWindow) {
    Exact<ST_PCI_24H_RESET_INFO> w;
    ASSERT_EQ(FP3_Get24HResetTime(hInt, w.get(), 400), 0u);
    EXPECT_EQ(model.LastCall().type, 0xFF8A80u);
    // The request is a single tag with length 0. Naming 0xDFF040 alone brings back the start time,
    // the end time and the manager flag.
    EXPECT_EQ(model.LastCall().body, (Bytes{0xDF, 0xF0, 0x40, 0x00}));
    EXPECT_EQ(w->size, 16u);
    EXPECT_STREQ(w->szStartTime, "2330");
    EXPECT_STREQ(w->szEndTime, "0500");
    EXPECT_EQ(w->BeforeManager, 1u);

    // The end time is missing from the next answer, though the record still holds "0500" from the
    // first read. The empty text expected below shows that a successful read doesn't keep old
    // content.
    model.DropItem(0xDFF041);
    ASSERT_EQ(FP3_Get24HResetTime(hInt, w.get(), 400), 0u);
    EXPECT_STREQ(w->szEndTime, "");

    // A failed read leaves the record as it was.
    model.SetFault(FunctionFault::WrongFamily);
    strcpy(w->szStartTime, "KEEP");
    EXPECT_EQ(FP3_Get24HResetTime(hInt, w.get(), 400), 0x824u);
    EXPECT_STREQ(w->szStartTime, "KEEP");
    model.SetFault(FunctionFault::None);

    Exact<ST_PCI_24H_RESET_INFO> set;
    strcpy(set->szStartTime, "0830");
    strcpy(set->szEndTime, "0915");
    set->BeforeManager = 1;
    ASSERT_EQ(FP3_Set24HResetTime(hInt, set.get(), 400), 0u);
    EXPECT_EQ(model.LastCall().type, 0xFF8A81u);
    // On the way out the four digits of each time are packed into two BCD bytes, "0830" to 08 30.
    // The flag goes as four bytes with the highest first, unlike the little-endian function
    // numbers.
    EXPECT_EQ(model.Item(0xDFF040), (Bytes{0x08, 0x30}));
    EXPECT_EQ(model.Item(0xDFF041), (Bytes{0x09, 0x15}));
    EXPECT_EQ(model.Item(0xDFF042), (Bytes{0x00, 0x00, 0x00, 0x01}));
}

TEST_P(Items, VatRatesAndNaceCodes) {
    struct Case {
        uint32_t tag;
        Bytes value;
        uint8_t count;
    };
    Bytes twenty;
    // Ten rates of two bytes each, values 0 to 9, are two more than the record takes.
    for (uint8_t i = 0; i < 10; ++i) simecr::Append(twenty, Bytes{i, 0});
    // The count is the number of whole two-byte rates, at most 8: six bytes give 3, twenty give 8,
    // and three give 1 with the odd byte ignored.
    const Case vat[] = {{0xDFED3D, {0x01, 0x00, 0x0A, 0x00, 0x14, 0x00}, 3}, {0xDFED3D, twenty, 8},
                        {0xDFED3D, {0x01, 0x00, 0x02}, 1}};
    for (const Case& c : vat) {
        model.SetItem(c.tag, c.value);
        Exact<ST_ALLOWED_KDV_INFO> k;
        ASSERT_EQ(FP3_GetAllowedKDVInfo(hInt, k.get(), 400), 0u);
        EXPECT_EQ(k->size, 24u);
        EXPECT_EQ(k->KdvCount, c.count);
        EXPECT_EQ(k->KdvList[0], c.value[0]);
        // Rates are little-endian, so comparing the low byte is enough. For a count of 3 this is
        // byte 4, 0x14, the rate 20.
        EXPECT_EQ(k->KdvList[c.count - 1], c.value[2 * (c.count - 1)]);
    }
    // A code takes three bytes: seven bytes hold 2 whole codes, and 400 bytes would hold 133 but
    // are cut to the 120 entries.
    const Case nace[] = {{0xDFED3E, {0x47, 0x11, 0x01}, 1}, {0xDFED3E, {1, 2, 3, 4, 5, 6, 7}, 2},
                         {0xDFED3E, Bytes(400, 0x12), 120}};
    for (const Case& c : nace) {
        model.SetItem(c.tag, c.value);
        Exact<ST_NACE_INFO> n;
        ASSERT_EQ(FP3_GetNACEInfo(hInt, n.get(), 400), 0u);
        EXPECT_EQ(n->size, 848u);
        EXPECT_EQ(n->NaceCount, c.count);
    }
    model.SetItem(0xDFED3E, {0x47, 0x11, 0x01});
    Exact<ST_NACE_INFO> n;
    ASSERT_EQ(FP3_GetNACEInfo(hInt, n.get(), 400), 0u);
    EXPECT_STREQ(n->NaceList[0], "471101");

    // A failed exchange leaves the record cleared and stamped.
    model.SetFault(FunctionFault::ErrorCode);
    // The 9 makes the clearing visible. This differs from the reset window above, whose record
    // survives a failed read.
    n->NaceCount = 9;
    EXPECT_EQ(FP3_GetNACEInfo(hInt, n.get(), 400), 2083u);
    EXPECT_EQ(n->size, 848u);
    EXPECT_EQ(n->NaceCount, 0u);
}

TEST_P(Items, LastTransaction) {
    Bytes all = SimFunctions::LastTrans(2);
    std::vector<TlvItem> top;
    ASSERT_TRUE(simecr::DecodeTlvList(all, &top));
    model.SetItem(0xDFED3F, top[0].value);
    // The model wants the container and the payment groups apart. Encoding the first TLV again
    // gives its full length, tag and length bytes included, and everything behind that offset is
    // the groups. This holds only while the re-encoded length equals the one in the original
    // bytes.
    Bytes groups(all.begin() + static_cast<long>(SimFunctions::Tlv(0xDFED3F, top[0].value).size()), all.end());
    model.SetLastTransGroups(groups);
    Exact<ST_LAST_TRANS_INFO> t;
    ASSERT_EQ(FP3_GetLastTransInfo(hInt, t.get(), 400), 0u);
    EXPECT_EQ(t->size, 5496u);
    EXPECT_EQ(t->Flags, 0x11u);
    // Fourteen characters are compared with memcmp, so the check doesn't depend on a terminator
    // after them.
    EXPECT_EQ(memcmp(t->DateOfTransaction, "20251231235959", 14), 0);
    EXPECT_EQ(t->TotalReceiptAmount, 12345u);
    EXPECT_EQ(t->EkuNo, 5u);
    EXPECT_EQ(t->stPayment[1].typeOfPayment, 2u);
    EXPECT_EQ(t->stPayment[1].payAmount, 901u);
    EXPECT_EQ(t->stPayment[1].stBankPayment.bankBkmId, 62u);
    EXPECT_STREQ(t->stPayment[1].stBankPayment.stPaymentErrMessage.AppErrorMsg, "TAMAM");
    EXPECT_EQ(t->stPayment[2].payAmount, 0u);
    EXPECT_EQ(t->stReversePayment.flags, 0x01020304u);
    EXPECT_EQ(t->stReversePayment.AmountTobeRefund, 500u);

    // With neither container nor groups the call still succeeds. The record must then be zeroed
    // and stamped, with nothing left of the Flags 0x11 and the payments read before.
    model.DropItem(0xDFED3F);
    model.SetLastTransGroups({});
    ASSERT_EQ(FP3_GetLastTransInfo(hInt, t.get(), 400), 0u);
    EXPECT_EQ(t->size, 5496u);
    EXPECT_EQ(t->Flags, 0u);
    EXPECT_EQ(t->stPayment[0].payAmount, 0u);
}

// Plain link with every log switch on, for the tests that look for entry and return lines.
class LoggedItems : public FnLink {
protected:
    void SetUp() override { StartFunctions(false, true); }
};

TEST_P(LoggedItems, DrawerState) {
    // 0x101 is stored as the single byte 01, so only the low byte of the state is sent.
    ASSERT_EQ(FP3_SetDrawerState(hInt, 0x101, 400), 0u);
    EXPECT_EQ(model.LastCall().type, 0xFF8A81u);
    EXPECT_EQ(model.Item(0xDFEFEA), Bytes{0x01});
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< FP3_SetDrawerState_Sub (return:0-"));
    // Its entry line comes before the prologue refuses the handle.
    EXPECT_EQ(FP3_SetDrawerState(0x26DFFFFF, 1, 400), 0xF034u);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> FP3_SetDrawerState(TO : 0)"));
}

TEST_P(Items, RecordsRefusedOnTheirStamps) {
    SetCheck(true);
    Exact<ST_ALLOWED_KDV_INFO> k;
    // Reads above stamp 24 on this record and 5496 on the next one; 20 and 5000 differ from those
    // and are refused before sending.
    k->size = 20;
    EXPECT_EQ(FP3_GetAllowedKDVInfo(hInt, k.get(), 400), 0xF02Au);
    Exact<ST_LAST_TRANS_INFO> t;
    t->size = 5000;
    EXPECT_EQ(FP3_GetLastTransInfo(hInt, t.get(), 400), 0xF02Au);
    EXPECT_EQ(model.CallCount(), 0u);
    SetCheck(false);
}

TEST(PaymentTicketBuilder, GroupBytesAndOverflow) {
    struct Case {
        uint16_t code;
        int32_t max;
        int32_t result;
        Bytes bytes;
    };
    // The group has tag DF 72 and length 0C, which covers two TLVs of six bytes each. With the
    // three bytes in front that makes 15, and the code fills the last two in BCD: 1234 becomes 12
    // 34, and 12345 keeps its low four digits as 23 45.
    const Bytes head = {0xDF, 0x72, 0x0C, 0xDF, 0xED, 0xD0, 0x02, 0x1E, 0x00, 0xDF, 0xEF, 0x06, 0x02};
    auto with = [&](uint8_t a, uint8_t b) {
        Bytes g = head;
        g.push_back(a);
        g.push_back(b);
        return g;
    };
    const Case cases[] = {
        {1234, 100, 15, with(0x12, 0x34)},
        {0, 100, 15, with(0x00, 0x00)},
        {12345, 100, 15, with(0x23, 0x45)},
        {1234, 16, 15, with(0x12, 0x34)},
        {1234, 15, 16, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        uint8_t buf[100];
        memset(buf, 0, sizeof buf);
        EXPECT_EQ(prepare_PrintPaymentTicket(buf, c.max, c.code), c.result);
        // The case with a limit of 15 returns 16, a value above the limit, and has no expected
        // bytes, so the buffer's content is not compared there.
        if (!c.bytes.empty()) {
            EXPECT_EQ(Bytes(buf, buf + 15), c.bytes);
        }
    }
}

TEST_P(Items, PaymentTicket) {
    Exact<ST_TRANS_PAYMENT_PRINT> p;
    p->retcode = 0;
    p->bankBkmId = 62;
    strcpy(p->terminalId, "T1");
    ASSERT_EQ(FP3_PrintPaymentTicket(hInt, 0x0102, p.get(), 400), 0u);
    const Bytes sent = model.LastCall().body;
    // The handle fills eight little-endian bytes, so 0x0102 starts with 02 01. With tag and length
    // that is 12 bytes, and the 15-byte group follows.
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 12), (Bytes{0xDF, 0xED, 0xE1, 0x08, 0x02, 0x01, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(sent.size(), 12u + 15u);
    EXPECT_EQ(Bytes(sent.begin() + 12, sent.end()),
              (Bytes{0xDF, 0x72, 0x0C, 0xDF, 0xED, 0xD0, 0x02, 0x1E, 0x00, 0xDF, 0xEF, 0x06, 0x02, 0x00, 0x00}));
    // The carried fields change nothing sent.
    p->bankBkmId = 1;
    p->batchNo = 99;
    ASSERT_EQ(FP3_PrintPaymentTicket(hInt, 0x0102, p.get(), 400), 0u);
    EXPECT_EQ(model.LastCall().body, sent);

    // Decimal 2001 is packed as BCD 20 01, and the reply's two bytes are read as a plain hex
    // number, hence 0x2001 and not 2001.
    p->retcode = 2001;   // the simulated ECR answers with the code it was handed
    EXPECT_EQ(FP3_PrintPaymentTicket(hInt, 0x0102, p.get(), 400), 0x2001u);

    // Eleven reply groups: ten records are read, the first decides.
    model.SetFault(FunctionFault::ElevenGroups);
    p->retcode = 0;
    EXPECT_EQ(FP3_PrintPaymentTicket(hInt, 0x0102, p.get(), 400), 0u);

    SetCheck(true);
    p->size = 24;
    EXPECT_EQ(FP3_PrintPaymentTicket(hInt, 0x0102, p.get(), 400), 0xF02Au);
    SetCheck(false);
}

INSTANTIATE_TEST_SUITE_P(Lines, Items, ::testing::Values(Line::Tcp, Line::Pty), Name);
INSTANTIATE_TEST_SUITE_P(Lines, LoggedItems, ::testing::Values(Line::Tcp), Name);

}  // namespace
}  // namespace fntest
