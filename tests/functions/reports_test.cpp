// The Z, P16 and DM readers against the simulated ECR: fields by their
// encodings, the repeated groups and detail records, the three-byte tag
// form, the faults that would write past a record, and the DM date rule.
#include "functions_support.h"

namespace fntest {
namespace {

// Feeds the three report readers either the model's full answer or a hand-built group, then checks
// where each value landed and which bytes stayed untouched. Records are often filled beforehand
// with 0xAA or marker values, because the readers follow different rules: the Z and DM readers
// write only what they find, while the P16 reader clears its record first. Faults with bad
// selectors, counts or date bytes run against exact-size heap blocks. The last tests cover
// requests that must be refused before the ECR sees them.
class Reports : public FnLink {};

// Encodes exactly as Tlv does; the separate name only marks, in the nested answers below, which
// level holds further TLVs.
Bytes Group(uint32_t tag, const Bytes& inner) { return SimFunctions::Tlv(tag, inner); }
Bytes Tlv(uint32_t tag, const Bytes& v) { return SimFunctions::Tlv(tag, v); }
// Joins parts that are already encoded, without adding a tag or length, so the result can serve as
// the inner value of a Group.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) simecr::Append(out, p);
    return out;
}

TEST_P(Reports, ZReportFullAnswer) {
    Exact<ST_FUNCTION_PARAMETERS> p;
    p->start.ZNo = 123;
    Exact<ST_Z_REPORT> z;
    ASSERT_EQ(FP3_FunctionReadZReport(hInt, p.get(), z.get(), 2000), 0u);
    EXPECT_EQ(model.LastCall().number, 7u);
    // The Z number goes out as six BCD digits in three bytes, 123 as 00 01 23.
    EXPECT_EQ(ValueOf(Sent(), 0xDFED06), (Bytes{0x00, 0x01, 0x23}));
    EXPECT_EQ(z->ZNo, 123u);
    EXPECT_EQ(z->FNo, 1234u);
    EXPECT_EQ(memcmp(z->Date, "\x25\x12\x31", 3), 0);
    EXPECT_EQ(z->fiscalReportReceipts, 21u);
    // This count is not BCD: its raw bytes 01 02 03 are taken as little-endian.
    EXPECT_EQ(z->openAccountReceipts, 0x030201u);
    EXPECT_EQ(z->IncTotAmount, 100000u);
    EXPECT_EQ(z->MatrahsizTotalAmount, 100010u);   // 0xA194, found as 00 A1 94
    EXPECT_EQ(z->OpenAccountTotalAmount, 1003u);
    EXPECT_EQ(z->otherAmount, 100033u);
    EXPECT_EQ(z->department[0].totalAmount, 500u);   // 0x808B, found as 00 80 8B
    // The simulated names count differently: departments from 1, so index 11 is "KISIM 12", but
    // currencies and cashiers from 0.
    EXPECT_STREQ(z->department[11].name, "KISIM 12");
    EXPECT_STREQ(z->exchange[5].name, "DOVIZ 5");
    EXPECT_EQ(z->tax[7].taxRate, 700u);
    EXPECT_STREQ(z->cashier[3].name, "KASIYER 3");
    EXPECT_EQ(z->cinema[7].sale.totalAmount, 4007u);
    EXPECT_EQ(z->cinema[0].invoiceSale.KoltukSayisi, 3u);
}

TEST_P(Reports, ZReportEdges) {
    Exact<ST_FUNCTION_PARAMETERS> p;
    struct Case {
        const char* what;
        Bytes answer;
        void (*check)(ST_Z_REPORT&);
    };
    Bytes fourteen, five;
    // Totals run from 1 to 14, so slot i must hold i + 1. That tells a dropped thirteenth group
    // from one that overwrote an earlier slot.
    for (int i = 0; i < 14; ++i) simecr::Append(fourteen, Group(0x808B, Tlv(0xA15E, simecr::Bcd(i + 1, 6))));
    for (int i = 0; i < 5; ++i) simecr::Append(five, Group(0x808B, Tlv(0xA15E, simecr::Bcd(i + 1, 6))));
    const Case cases[] = {
        {"only the Z number", Group(0xDF7F, Tlv(0xF400, {0x00, 0x01, 0x23})),
         [](ST_Z_REPORT& z) {
             EXPECT_EQ(z.ZNo, 123u);
             // The answer has no receipt number, so the fill pattern must survive: an absent field
             // is not zeroed.
             EXPECT_EQ(z.FNo, 0xAAAAAAAAu);
         }},
        {"fourteen departments fill twelve", Group(0xDF7F, fourteen),
         [](ST_Z_REPORT& z) {
             EXPECT_EQ(z.department[11].totalAmount, 12u);
             // The thirteenth and fourteenth groups are dropped. A reader that kept counting would
             // write past the department array, and the first exchange entry is watched for that.
             EXPECT_EQ(z.exchange[0].totalAmount, 0xAAAAAAAAAAAAAAAAull);
         }},
        {"five departments leave the rest", Group(0xDF7F, five),
         [](ST_Z_REPORT& z) {
             EXPECT_EQ(z.department[4].totalAmount, 5u);
             EXPECT_EQ(z.department[5].totalAmount, 0xAAAAAAAAAAAAAAAAull);
         }},
        {"a 30-character name keeps its 25th byte",
         Group(0xDF7F, Group(0x808B, Tlv(0xA15F, Text("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234")))),
         [](ST_Z_REPORT& z) {
             // At most 24 characters of the name are copied and no terminator is added after them,
             // so the byte at index 24 keeps its earlier value. Code that prints a full-length
             // name must have cleared the record first or must limit the length.
             EXPECT_EQ(memcmp(z.department[0].name, "ABCDEFGHIJKLMNOPQRSTUVWX", 24), 0);
             EXPECT_EQ(static_cast<uint8_t>(z.department[0].name[24]), 0xAA);
         }},
        {"raw three bytes keep the fourth", Group(0xDF7F, Tlv(0xA17E, {1, 2, 3})),
         [](ST_Z_REPORT& z) { EXPECT_EQ(z.openAccountReceipts, 0xAA030201u); }},
        {"a seat-ticket group never touches a cashier",
         Group(0xDF7F, Group(0x8091, Tlv(0xA170, simecr::Bcd(9, 6)))),
         [](ST_Z_REPORT& z) { EXPECT_EQ(z.cashier[0].totalAmount, 0xAAAAAAAAAAAAAAAAull); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.SetAnswer(7, c.answer);
        Exact<ST_Z_REPORT> z;
        // The pattern makes every byte the reader doesn't write recognisable. It also overwrites
        // the size stamp, so StructSize is set back to 0 before the call.
        memset(z.get(), 0xAA, sizeof(ST_Z_REPORT));
        z->StructSize = 0;
        ASSERT_EQ(FP3_FunctionReadZReport(hInt, p.get(), z.get(), 2000), 0u);
        c.check(*z.get());
    }
    // No report group: 0x823 and the record untouched.
    model.SetAnswer(7, Tlv(0xDF58, {}));
    Exact<ST_Z_REPORT> z;
    z->ZNo = 5;
    EXPECT_EQ(FP3_FunctionReadZReport(hInt, p.get(), z.get(), 2000), 0x823u);
    EXPECT_EQ(z->ZNo, 5u);
}

TEST_P(Reports, TwoByteTagFormIsNotFound) {
    // The inner tags now arrive without their leading 00, for example A1 94 in place of 00 A1 94.
    // The call still returns 0 and finds the Z number, while the amounts stay 0, so a zero amount
    // alone doesn't prove that the ECR sent zero.
    model.SetFault(FunctionFault::TwoByteTags);
    Exact<ST_FUNCTION_PARAMETERS> p;
    Exact<ST_Z_REPORT> z;
    ASSERT_EQ(FP3_FunctionReadZReport(hInt, p.get(), z.get(), 2000), 0u);
    EXPECT_EQ(z->ZNo, 123u);
    EXPECT_EQ(z->MatrahsizTotalAmount, 0u);
    EXPECT_EQ(z->department[0].totalAmount, 0u);
}

TEST_P(Reports, P16FullAnswer) {
    Exact<ST_FUNCTION_PARAMETERS> p;
    Exact<ST_Z_REPORT_P16> r;
    // A marker the answer doesn't replace: the 0 expected below can only come from the reader
    // clearing the record, which the Z reader doesn't do.
    r->TaxFreeRefundAmount = 99;
    ASSERT_EQ(FP3_FunctionReadZReportP16(hInt, p.get(), r.get(), 2000), 0u);
    EXPECT_EQ(model.LastCall().number, 41u);
    EXPECT_EQ(r->size, 0u);
    EXPECT_STREQ(r->szDate, "31/12/2025");
    EXPECT_STREQ(r->szTime, "09:05");
    EXPECT_EQ(r->Versiyon, 16u);
    // Seven bytes are compared, the six characters and the terminator behind them.
    EXPECT_EQ(memcmp(r->szEcrVersion, "V1.2.3", 7), 0);
    EXPECT_EQ(r->TaxFreeRefundAmount, 0u);
    // Entries are placed by the type in the record, not by arrival or by using the type as an
    // index: type 64 lands in slot 2.
    EXPECT_EQ(r->stInfoTicketDetail[0].Count, 1u);    // type 1
    EXPECT_EQ(r->stInfoTicketDetail[2].Count, 3u);    // type 64
    EXPECT_EQ(r->stInfoTicketDetail[15].Count, 0u);
    EXPECT_EQ(r->stECR_Document[6].TotalCount, 7u);
    EXPECT_EQ(r->stPaymentDetail[0].CurrencyCount, 6u);
    // Pass 2 takes the 13th to 18th currency records.
    EXPECT_EQ(r->stPaymentDetail[2].currency[0].PaymentCount, 12u);
    // Each of the 16 payment entries takes six currency records from one running sequence, so the
    // last is 15 * 6 + 5 = 95.
    EXPECT_EQ(r->stPaymentDetail[15].currency[5].PaymentCount, 95u);
    EXPECT_EQ(memcmp(r->stPaymentDetail[0].currency[0].CurrencyCode, "TRY", 3), 0);
    EXPECT_EQ(r->stVatTable[7].Rate, 700u);
    EXPECT_STREQ(r->stDepartment[11].Name, "DEPT 11");
    EXPECT_EQ(r->stCashier[3].TotalAmount, 703u);
    EXPECT_EQ(r->stMatrahsiz.Count, 4u);
    EXPECT_EQ(r->AccommondationTaxRate, 2u);
}

TEST_P(Reports, P16Edges) {
    Exact<ST_FUNCTION_PARAMETERS> p;
    auto general = [](const Bytes& inner) { return Group(0x809A, inner); };
    // Builds one info-ticket record from its type byte and a count of three BCD bytes.
    auto info = [](uint8_t type, uint32_t count) {
        return Group(0xA280, Cat({Tlv(0xA281, {type}), Tlv(0xA282, simecr::Bcd(count, 3))}));
    };
    struct Case {
        const char* what;
        Bytes report;
        void (*check)(ST_Z_REPORT_P16&);
    };
    const Case cases[] = {
        {"no total leaves the cleared 0", general(Tlv(0xA264, simecr::Bcd(70000, 3))),
         [](ST_Z_REPORT_P16& r) {
             // The record was filled with 0xAA before the call, so this 0 shows the clearing.
             EXPECT_EQ(r.TotalAmount, 0u);
             // Six BCD digits can exceed the 16-bit field. 70000 wraps to 70000 - 65536 = 4464,
             // and no error is returned.
             EXPECT_EQ(r.ReceiptSeqNo, 70000u % 65536u);
             EXPECT_EQ(r.szDate[0], '\0');
         }},
        {"the later record of a type wins", Cat({info(1, 5), info(1, 9)}),
         [](ST_Z_REPORT_P16& r) { EXPECT_EQ(r.stInfoTicketDetail[0].Count, 9u); }},
        {"type 10 is skipped, payment type 0 is cash",
         Cat({info(10, 5), Group(0xA2A0, Cat({Tlv(0xA2A1, {0}), Tlv(0xA2A2, {2})}))}),
         [](ST_Z_REPORT_P16& r) {
             // Type 10 has no slot, so its count of 5 must appear nowhere; the whole array is
             // searched to show that it wasn't put under another type.
             for (const ST_P16_INFO_TICKET& e : r.stInfoTicketDetail) EXPECT_EQ(e.Count, 0u);
             EXPECT_EQ(r.stPaymentDetail[0].CurrencyCount, 2u);
         }},
        {"department index 11 is the last entry",
         Group(0xA2E0, Cat({Tlv(0xA2E1, {11}), Tlv(0xA2E3, simecr::Bcd(77, 8))})),
         [](ST_Z_REPORT_P16& r) { EXPECT_EQ(r.stDepartment[11].TotalAmount, 77u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.SetAnswer(41, Group(0xDF7F, c.report));
        Exact<ST_Z_REPORT_P16> r;
        memset(r.get(), 0xAA, sizeof(ST_Z_REPORT_P16));
        // The fill must not remain in the stamp, so it is zeroed again; the rest of the pattern is
        // left for the reader to clear.
        r->size = 0;
        ASSERT_EQ(FP3_FunctionReadZReportP16(hInt, p.get(), r.get(), 2000), 0u);
        c.check(*r.get());
    }
}

// Selectors 8, 12, 4 and 255 and 0xFF date bytes: nothing lands outside
// the record (the guard zones of the exact block catch it under ASan).
TEST_P(Reports, P16FaultsStayInsideTheRecord) {
    Exact<ST_FUNCTION_PARAMETERS> p;
    model.SetFault(FunctionFault::Selectors);
    Exact<ST_Z_REPORT_P16> r;
    ASSERT_EQ(FP3_FunctionReadZReportP16(hInt, p.get(), r.get(), 2000), 0u);
    // Entries with a selector beyond their array are skipped instead of being clamped into a valid
    // slot, and the call still succeeds. The info ticket of type 1 is read as usual, so one bad
    // record doesn't stop the rest.
    EXPECT_EQ(r->stVatTable[0].TotalAmount, 0u);
    EXPECT_EQ(r->stDepartment[0].TotalAmount, 0u);
    EXPECT_EQ(r->stCashier[0].TotalAmount, 0u);
    EXPECT_EQ(r->stInfoTicketDetail[0].Count, 1u);
    model.SetFault(FunctionFault::DateBytesFF);
    ASSERT_EQ(FP3_FunctionReadZReportP16(hInt, p.get(), r.get(), 2000), 0u);
    // Each byte gives two hex digits whatever its value, so the text stays as long as
    // "31/12/2025". Converting 0xFF through a decimal number could give three digits and overrun
    // the field.
    EXPECT_EQ(strlen(r->szDate), 10u);
    EXPECT_STREQ(r->szTime, "FF:FF");
}

TEST_P(Reports, DmFullAnswer) {
    Exact<ST_FUNCTION_PARAMETERS> p;
    Exact<ST_DM_REPORT> d;
    // These markers show how much is written. The first has no value in the answer and stays 4242,
    // and of EkuNo only the low two bytes are replaced, so 0xBEEF0000 becomes 0xBEEF000C. A caller
    // who doesn't zero the record keeps stale upper bytes.
    d->IptalEdilenBelgeToplamTutari = 4242;
    d->EkuNo = 0xBEEF0000;
    ASSERT_EQ(FP3_FunctionReadDM_Report(hInt, p.get(), d.get(), 2000), 0u);
    EXPECT_EQ(model.LastCall().number, 38u);
    EXPECT_STREQ(d->RaporUretilmeTarihi, "07012025");
    EXPECT_STREQ(d->RaporUretilmeSaati, "1430");
    EXPECT_STREQ(d->RaporDonemiBitisTarihi, "31012025");
    EXPECT_EQ(d->KDV_GrupAdedi, 4u);
    EXPECT_EQ(d->stKDV_Grubu[3].VergiOrani, 300u);
    EXPECT_EQ(d->stKDV_Grubu[4].VergiToplamTutari, 0u);
    EXPECT_EQ(d->IptalEdilenBelgeToplamTutari, 4242u);
    EXPECT_EQ(d->EkuNo, 0xBEEF000Cu);
    EXPECT_EQ(d->stOKC_Belge.stBilgiFisleri.stGenelToplam.Adedi, 4000u + 0xE);
    EXPECT_EQ(d->stOKC_Belge.stBilgiFisleri.stGenelToplam.ToplamTutari, 4000u + 0xD);
    EXPECT_EQ(d->stOdemeToplami.Diger, 5009u);
}

TEST_P(Reports, DmEdges) {
    Exact<ST_FUNCTION_PARAMETERS> p;
    auto vat = [](uint32_t i) { return Group(0xD011, Tlv(0xD012, simecr::Bcd(i + 1, 6))); };
    // D010 announces three VAT groups but only two follow. The third slot must keep its 55, and
    // the missing date must leave "KEEP" in place, with no error for either.
    model.SetAnswer(38, Group(0xDF58, Cat({Tlv(0xD010, simecr::Bcd(3, 3)), vat(0), vat(1)})));
    Exact<ST_DM_REPORT> d;
    d->stKDV_Grubu[2].VergiToplamTutari = 55;
    strcpy(d->RaporUretilmeTarihi, "KEEP");
    ASSERT_EQ(FP3_FunctionReadDM_Report(hInt, p.get(), d.get(), 2000), 0u);
    EXPECT_EQ(d->stKDV_Grubu[1].VergiToplamTutari, 2u);
    EXPECT_EQ(d->stKDV_Grubu[2].VergiToplamTutari, 55u);
    EXPECT_STREQ(d->RaporUretilmeTarihi, "KEEP");

    // Without D010 the caller's count decides: 0 reads none.
    model.SetAnswer(38, Group(0xDF58, Cat({vat(0)})));
    Exact<ST_DM_REPORT> zero;
    ASSERT_EQ(FP3_FunctionReadDM_Report(hInt, p.get(), zero.get(), 2000), 0u);
    EXPECT_EQ(zero->stKDV_Grubu[0].VergiToplamTutari, 0u);
}

// KDV_GrupAdedi 9 and 255 read eight groups and keep the count; 0xFF date
// bytes fit their texts.
TEST_P(Reports, DmFaultsStayInsideTheRecord) {
    Exact<ST_FUNCTION_PARAMETERS> p;
    for (FunctionFault f : {FunctionFault::VatCount9, FunctionFault::VatCount255}) {
        model.SetFault(f);
        Exact<ST_DM_REPORT> d;
        ASSERT_EQ(FP3_FunctionReadDM_Report(hInt, p.get(), d.get(), 2000), 0u);
        // The count is returned as received, 9 or 255, although only eight groups are stored. Code
        // that loops over stKDV_Grubu must cap it at 8 itself.
        EXPECT_EQ(d->KDV_GrupAdedi, f == FunctionFault::VatCount9 ? 9u : 255u);
        EXPECT_EQ(d->stKDV_Grubu[7].VergiToplamTutari, 1007u);
        EXPECT_EQ(d->ToplamKDV_Tutari, 2000u);
    }
    model.SetFault(FunctionFault::DateBytesFF);
    Exact<ST_DM_REPORT> d;
    ASSERT_EQ(FP3_FunctionReadDM_Report(hInt, p.get(), d.get(), 2000), 0u);
    EXPECT_EQ(strlen(d->RaporUretilmeTarihi), 8u);
    EXPECT_EQ(strlen(d->RaporUretilmeSaati), 4u);
    EXPECT_EQ(d->GunlukRaporNo, 45u);
}

TEST_P(Reports, DmDateRange) {
    struct Case {
        const char* what;
        ST_FUNCTION_RANGE_END start, finish;
        uint32_t expected;
    };
    // The first case tells a real date comparison from one that looks at the day first: 1 March is
    // after 28 February although 1 is less than 28. Equal ends are allowed, and an unset finish
    // counts as earlier than a set start, not as an open end.
    const Case cases[] = {
        {"start after finish", {0, 0, {1, 3, 2025}, {0, 0, 0}, 0}, {0, 0, {28, 2, 2025}, {23, 59, 59}, 0}, 0x906},
        {"equal", {0, 0, {1, 3, 2025}, {1, 2, 3}, 0}, {0, 0, {1, 3, 2025}, {1, 2, 3}, 0}, 0},
        {"finish unset", {0, 0, {1, 3, 2025}, {0, 0, 0}, 0}, {0, 0, {0, 0, 0}, {0, 0, 0}, 0}, 0x906},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exact<ST_FUNCTION_PARAMETERS> p;
        p->start = c.start;
        p->finish = c.finish;
        Exact<ST_DM_REPORT> d;
        const size_t before = model.CallCount();
        EXPECT_EQ(FP3_FunctionReadDM_Report(hInt, p.get(), d.get(), 2000), c.expected);
        // A refused range returns 0x906 without a request, so the call count grows by one only in
        // the accepted case.
        EXPECT_EQ(model.CallCount(), before + (c.expected == 0 ? 1 : 0));
    }
}

TEST_P(Reports, OlderStampsRefusedUntilConverted) {
    SetCheck(true);
    Exact<ST_FUNCTION_PARAMETERS> p;
    // Stamps of other record sizes are refused with 0xF02A, two for the Z record here and two for
    // P16 below. The final call count of 0 shows that all four stop before the link is used.
    for (uint32_t stamp : {1984u, 2000u}) {
        Exact<ST_Z_REPORT> z;
        z->StructSize = stamp;
        EXPECT_EQ(FP3_FunctionReadZReport(hInt, p.get(), z.get(), 2000), 0xF02Au);
    }
    for (uint32_t stamp : {4696u, 4560u}) {
        Exact<ST_Z_REPORT_P16> r;
        r->size = stamp;
        EXPECT_EQ(FP3_FunctionReadZReportP16(hInt, p.get(), r.get(), 2000), 0xF02Au);
    }
    EXPECT_EQ(model.CallCount(), 0u);
    SetCheck(false);
}

INSTANTIATE_TEST_SUITE_P(Lines, Reports, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace fntest
