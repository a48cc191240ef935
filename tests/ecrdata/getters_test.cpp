// The getters against the simulated ECR's data model over loopback TCP and
// a pseudo-terminal: the requests as the ECR reads them, the records they
// fill, their 0x823 paths, the answers of another family or without a
// result, and the caller's time-outs.
#include <memory>

#include "ecrdata_support.h"

namespace ecrdatatest {
namespace {

// Start() runs here with its defaults: no pairing, the set-data types allowed plain, and a fresh
// ZEP.XML for the test. TearDown then fails the test if the simulated ECR recorded a violation, so
// a getter that returns the right values through a wrong request still does not pass.
class Get : public DataLink {
protected:
    // A fatal assertion inside Start() returns from Start() only, but gtest does not run the test
    // body after a fatal failure in SetUp, so the tests use hInt without checking it.
    void SetUp() override { Start(); }
};

// Record arrays as a caller would pass them. A fill of 0x5A makes a field the getter left alone
// tell itself apart from one it set to 0.
template <typename T>
std::vector<T> Records(size_t n, uint8_t fill = 0) {
    std::vector<T> v(n);
    memset(v.data(), fill, n * sizeof(T));
    // The fill must not reach the size field: a stamp of 0x5A bytes would match no layout and the
    // getter would return 0xF02A instead of asking. A size of 0 is accepted.
    for (T& r : v) r.size = 0;
    return v;
}

TEST_P(Get, TaxRatesAsked) {
    // No rows: the count alone goes, DF ED 2A 01 00.
    uint8_t total = 0, received = 9;
    // Left uninitialised: with 0 rows asked the call has to succeed whatever the record's size
    // field holds.
    ST_TAX_RATE none[1];
    ASSERT_EQ(FP3_GetTaxRates(hInt, &total, &received, none, 0), 0u);
    EXPECT_EQ(data.LastBody(), (Bytes{0xDF, 0xED, 0x2A, 0x01, 0x00}));
    EXPECT_EQ(total, 5);
    EXPECT_EQ(received, 0);

    auto rates = Records<ST_TAX_RATE>(3);
    ASSERT_EQ(FP3_GetTaxRates(hInt, &total, &received, rates.data(), 3), 0u);
    EXPECT_EQ(received, 3);
    EXPECT_EQ(rates[2].taxRate, 1800);   // 18 00
    std::vector<TlvItem> sent = Sent();
    // One DF77 group goes out per asked row, the count tag after them. For three rows the groups
    // carry the indexes 0, 1 and 2, and the count item holds 3, the rows asked, not the 5 the ECR
    // has.
    ASSERT_EQ(Tags(sent), (std::vector<uint32_t>{0xDF77, 0xDF77, 0xDF77, 0xDFED2A}));
    EXPECT_EQ(Inner(sent[2])[0].value, Bytes{2});
    EXPECT_EQ(sent[3].value, Bytes{3});

    // Rows 5 to 7 land in records 0 to 2.
    data.Update([](SimDataState& s) { s.taxRates = {0, 1, 2, 3, 4, 500, 600, 700}; });
    // The second argument is the first row's index, so the request's indexes start at 5 while the
    // records still fill from 0.
    ASSERT_EQ(FP3_GetTaxRates_Ex(hInt, 5, &total, &received, rates.data(), 3), 0u);
    EXPECT_EQ(Inner(Sent()[0])[0].value, Bytes{5});
    EXPECT_EQ(rates[0].taxRate, 500);
    EXPECT_EQ(rates[2].taxRate, 700);

    // A run past index 255 cannot be asked for.
    size_t before = data.RequestCount();
    // Seven rows from 250 would run to 256, which does not fit the one-byte index; six would end
    // at 255. The array holds only 3 records, so the refusal has to come before the records are
    // touched.
    EXPECT_EQ(FP3_GetTaxRates_Ex(hInt, 250, &total, &received, rates.data(), 7), 0xF002u);
    // The unchanged count shows that the refusal is local: no request reached the ECR.
    EXPECT_EQ(data.RequestCount(), before);
}

TEST_P(Get, TaxRowsMissingAFieldOrAGroup) {
    uint8_t total = 0, received = 0;
    auto rates = Records<ST_TAX_RATE>(5);
    // The middle row's group comes without its rate. That is no error, the row is just not stored:
    // 100, none, 1800 become records 0 and 1, so a record's position is not the tax index.
    data.Update([](SimDataState& s) { s.taxRates = {100, std::nullopt, 1800}; });
    ASSERT_EQ(FP3_GetTaxRates(hInt, &total, &received, rates.data(), 3), 0u);
    EXPECT_EQ(received, 2);
    EXPECT_EQ(rates[1].taxRate, 1800);   // the third row, packed
    // Five asked, three there: the rows present are stored.
    EXPECT_EQ(FP3_GetTaxRates(hInt, &total, &received, rates.data(), 5), 0x823u);
    // Three groups came for five asked, and the middle one still has no rate, so 2 is counted and
    // not 3.
    EXPECT_EQ(received, 2);
    // More groups than asked: only the asked ones are read.
    data.SetFault(DataFault::ExtraGroups);
    ASSERT_EQ(FP3_GetTaxRates(hInt, &total, &received, rates.data(), 1), 0u);
    EXPECT_EQ(received, 1);
    // Without the count.
    data.SetFault(DataFault::DropTag, 0xDFED2A);
    // The count tag is required even when the row itself arrived.
    EXPECT_EQ(FP3_GetTaxRates(hInt, &total, &received, rates.data(), 1), 0x823u);
}

TEST_P(Get, DepartmentsWithAndWithoutTheVoucherFlag) {
    uint8_t total = 0, received = 0;
    auto d = Records<ST_DEPARTMENT>(3, 0x5A);
    ASSERT_EQ(FP3_GetDepartments(hInt, &total, &received, d.data(), 3), 0u);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(received, 3);
    EXPECT_STREQ(d[0].szDeptName, "GIDA");
    EXPECT_EQ(d[0].u64Price, 12345u);
    // Above 4294967295, so a price cut to 32 bits on its way would fail here.
    EXPECT_EQ(d[2].u64Price, 5000000000ull);
    EXPECT_EQ(d[0].u64Limit, 100000u);
    EXPECT_EQ(d[1].u8TaxIndex, 2);
    EXPECT_EQ(d[1].iUnitType, 1);
    EXPECT_EQ(d[1].iCurrencyType, 949);
    EXPECT_EQ(d[1].bLuchVoucher, 1);

    data.Update([](SimDataState& s) {
        for (auto& dep : s.departments) dep.lunchVoucher.reset();
    });
    // Filled anew, so that values left by the first call cannot pass for results of the next ones.
    d = Records<ST_DEPARTMENT>(3, 0x5A);
    ASSERT_EQ(FP3_GetDepartments(hInt, &total, &received, d.data(), 3), 0u);
    // The plain form stores a row only if it has the voucher flag. With the flag gone from all
    // three departments it returns 0 with nothing received, while the _Ex form below takes the
    // same rows.
    EXPECT_EQ(received, 0);
    ASSERT_EQ(FP3_GetDepartments_Ex(hInt, 0, &total, &received, d.data(), 3), 0u);
    EXPECT_EQ(received, 3);
    EXPECT_EQ(d[1].bLuchVoucher, 0x5A);   // as passed
    EXPECT_STREQ(d[1].szDeptName, "ICECEK");
}

TEST_P(Get, CashiersAsManyAsTheEcrHas) {
    uint8_t total = 0, received = 0;
    uint16_t current = 0;
    auto c = Records<ST_CASHIER>(4);
    // Asking for more cashiers than exist is no error, unlike the tax rates: the rows are held
    // against the ECR's own total, here 2, and not against the 4 asked.
    ASSERT_EQ(FP3_GetCashierTable(hInt, &total, &received, c.data(), 4, &current), 0u);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(received, 2);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(c[1].index, 2);
    EXPECT_EQ(c[1].flags, 2u);
    EXPECT_STREQ(c[1].name, "KASIYER 2");
    // Four on the ECR, two asked: two stored, the missing rows are an error.
    data.Update([](SimDataState& s) { s.cashiers.push_back({3, 0, "C"}), s.cashiers.push_back({4, 0, "D"}); });
    auto two = Records<ST_CASHIER>(2);
    // The total is now 4 but the answer brings only the two rows asked for, and the two that lack
    // make it 0x823. The records and counts are filled all the same.
    EXPECT_EQ(FP3_GetCashierTable(hInt, &total, &received, two.data(), 2, &current), 0x823u);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(received, 2);
    // With every row in the answer, the rows beyond those asked are read and passed over.
    data.SetFault(DataFault::ExtraGroups);
    EXPECT_EQ(FP3_GetCashierTable(hInt, &total, &received, two.data(), 2, &current), 0u);
    EXPECT_EQ(received, 2);
}

TEST_P(Get, TicketHeaderAndCounters) {
    ST_TICKET_HEADER h;
    memset(&h, 0x5A, sizeof h);
    h.size = 0;
    uint16_t headers = 0;
    data.Update([](SimDataState& s) { s.headers[1].addresses.pop_back(); });
    ASSERT_EQ(FP3_GetTicketHeader(hInt, 1, &h, &headers, 2000), 0u);
    std::vector<TlvItem> sent = Sent();
    ASSERT_EQ(Tags(sent), (std::vector<uint32_t>{0xDFEF4B, 0xDFEF40}));
    // The header index travels as two bytes, low byte first: 1 becomes 01 00.
    EXPECT_EQ(sent[0].value, (Bytes{1, 0}));
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(h.index, 1);
    EXPECT_STREQ(h.szMerchName1, "IKINCI BASLIK");
    EXPECT_STREQ(h.szMerchAddr2, "KADIKOY");
    EXPECT_EQ(h.szMerchAddr3[0], 0x5A);   // only two addresses came
    EXPECT_STREQ(h.WebAddress, "www.example.com.tr");
    EXPECT_EQ(h.EJNo, 3);

    uint16_t z = 0, fis = 0, ej = 0;
    ASSERT_EQ(FP3_GetCurrentFiscalCounters(hInt, &z, &fis, &ej), 0u);
    EXPECT_EQ(z, 12);
    EXPECT_EQ(fis, 34);
    EXPECT_EQ(ej, 5);
    data.SetFault(DataFault::DropTag, 0xDFED07);
    data.Update([](SimDataState& s) { s.zNo = 13; });
    // Marker values: if they survive the failed call, the outputs were not written.
    fis = ej = 777;
    EXPECT_EQ(FP3_GetCurrentFiscalCounters(hInt, &z, &fis, &ej), 0x823u);
    // The counters are stored as they are read. The new Z number 13 arrives before the missing tag
    // ends the reading, so after 0x823 the outputs can be a mix of new and old values.
    EXPECT_EQ(z, 13);
    EXPECT_EQ(fis, 777);
    EXPECT_EQ(ej, 777);
}

TEST_P(Get, PluWithItsGroups) {
    ST_PLU_RECORD plu;
    memset(&plu, 0x5A, sizeof plu);
    plu.size = 0;
    // One record more than the answer has groups, to see what becomes of the spare one.
    auto groups = Records<ST_PLU_GROUP>(3, 0x5A);
    ASSERT_EQ(FP3_GetPLU(hInt, "8690000000012", &plu, groups.data(), 3, 2000), 0u);
    // The size passed as 0 comes back as the record's real size. The later calls pass this 108 in
    // again, which is accepted just as 0 is.
    EXPECT_EQ(plu.size, 108u);
    EXPECT_STREQ(plu.barcode, "8690000000012");
    EXPECT_STREQ(plu.name, "SU 0.5 LT");
    EXPECT_EQ(plu.deptIndex, 1);
    EXPECT_EQ(plu.flag, 0x10u);
    EXPECT_EQ(plu.groupParentId, 7u);
    EXPECT_EQ(plu.amount[2], 130u);
    EXPECT_EQ(plu.currency[2], 840);
    EXPECT_EQ(groups[1].groupId, 1u);
    EXPECT_STREQ(groups[0].name, "ICECEKLER");
    // A third group record the answer does not fill is cleared and stamped.
    EXPECT_EQ(groups[2].size, 48u);
    EXPECT_EQ(groups[2].groupId, 0u);

    data.Update([](SimDataState& s) {
        s.plus[0].name = std::string(40, 'N');
        s.plus[0].amounts.pop_back();
    });
    ASSERT_EQ(FP3_GetPLU(hInt, "8690000000012", &plu, nullptr, 0, 2000), 0u);
    // Of the 40 characters 32 are kept and a terminator follows, or the string read here would be
    // longer.
    EXPECT_EQ(std::string(plu.name), std::string(32, 'N'));
    // This was 130 after the first call. The answer now has only two amounts, so the 0 shows that
    // the record is cleared before it is filled.
    EXPECT_EQ(plu.amount[2], 0u);
    // No command group in the answer.
    data.SetFault(DataFault::DropTag, 0xDF72);
    EXPECT_EQ(FP3_GetPLU(hInt, "8690000000012", &plu, nullptr, 0, 2000), 0x823u);
    EXPECT_EQ(plu.size, 108u);
}

TEST_P(Get, PluDatabaseInfo) {
    char name[16];
    uint16_t type = 0;
    uint32_t size = 0, groups = 0, items = 0;
    data.Update([](SimDataState& s) { s.pluDbName = "ABCDEFGHIJKLMNOP"; });
    ASSERT_EQ(FP3_GetPluDatabaseInfo(hInt, name, &type, &size, &groups, &items), 0u);
    // A name of 16 characters fills the buffer and leaves no room for a terminator, so it is
    // compared by length. Reading it as a C string would run past the array.
    EXPECT_EQ(std::string(name, 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(type, 2);
    EXPECT_EQ(size, 4096u);
    EXPECT_EQ(items, 0x22222222u);
    data.SetFault(DataFault::DropTag, 0xDFEE53);
    items = 5;
    EXPECT_EQ(FP3_GetPluDatabaseInfo(hInt, name, &type, &size, &groups, &items), 0x823u);
    EXPECT_EQ(items, 5u);
}

TEST_P(Get, CurrencyProfiles) {
    // The call is given no record count and writes as far as p[3], so a shorter array would be
    // overrun.
    std::unique_ptr<ST_EXCHANGE_PROFILE[]> p(new ST_EXCHANGE_PROFILE[4]);
    memset(p.get(), 0, 4 * sizeof(ST_EXCHANGE_PROFILE));
    ASSERT_EQ(FP3_GetCurrencyProfile(hInt, p.get()), 0u);
    EXPECT_EQ(Sent()[0].value, Bytes{0});
    EXPECT_STREQ(p[3].ProfileName, "PROFIL 3");
    EXPECT_EQ(p[3].NumberOfCurrency, 6);
    EXPECT_EQ(p[0].ExchangeRecords[0].code, 840);
    EXPECT_EQ(p[0].ExchangeRecords[0].rate, 3210000u);
    EXPECT_EQ(p[1].ExchangeRecords[5].code, 845);
    EXPECT_EQ(p[1].ExchangeRecords[5].sign[2], 'F');
    EXPECT_EQ(p[1].ExchangeRecords[5].centSeperator, ',');

    // Each case changes one thing in the ECR's data and looks at one cell, the given currency of
    // the given profile; written says whether the answer should have reached that cell.
    struct Case {
        const char* what;
        std::function<void(SimDataState&)> change;
        int profile;
        int currency;
        bool written;
    } cases[] = {
        // A first profile naming index 4 ends the reading: nothing is written.
        {"profile index 4", [](SimDataState& s) { s.profiles[0].index = 4; }, 0, 0, false},
        // Currencies naming an index beyond the six are passed over.
        {"currency index 6", [](SimDataState& s) { s.profiles[0].currencies[0].index = 6; }, 0, 0, false},
        {"currency index 255", [](SimDataState& s) { s.profiles[0].currencies[0].index = 255; }, 0, 0, false},
        {"profile without index", [](SimDataState& s) { s.profiles[0].noIndex = true; }, 0, 1, false},
        {"rate 321", [](SimDataState& s) { s.profiles[2].currencies[1].rate = 321; }, 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.Update([&](SimDataState& s) {
            // Back to the default data first, so that one case's change does not carry over into
            // the next.
            s = SimEcrData().State();
            c.change(s);
        });
        memset(p.get(), 0x5A, 4 * sizeof(ST_EXCHANGE_PROFILE));
        for (int i = 0; i < 4; ++i) p[i].size = 0;
        // The call returns 0 even when a profile or currency was passed over; only the record
        // contents tell.
        ASSERT_EQ(FP3_GetCurrencyProfile(hInt, p.get()), 0u);
        const ST_EXCHANGE& e = p[c.profile].ExchangeRecords[c.currency];
        // An untouched code still reads 0x5A5A. A record cleared to 0 would count as written here,
        // so the cases also show that skipped entries are left as passed.
        EXPECT_EQ(e.code != 0x5A5A, c.written);
        if (c.written) {
            EXPECT_EQ(e.rate, 321u);
        }
    }
}

TEST_P(Get, ApplicationLists) {
    uint8_t first = 0, second = 0;
    // 40 VAS applications: 35 records filled, the count as the ECR says.
    data.Update([](SimDataState& s) {
        s.vasApps.resize(40);
        s.vasApps[34].name = "LAST";
    });
    // No record count is passed for this list either. 35 is the number of records the getter fills
    // at most, so the array must have them all.
    std::unique_ptr<ST_PAYMENT_APPLICATION_INFO[]> apps(new ST_PAYMENT_APPLICATION_INFO[35]);
    memset(apps.get(), 0, 35 * sizeof(ST_PAYMENT_APPLICATION_INFO));
    ASSERT_EQ(FP3_GetVasApplicationInfo(hInt, &first, &second, apps.get(), 3), 0u);
    EXPECT_EQ(Sent()[0].value, (Bytes{3, 0}));
    // The count can exceed the records filled, 40 against 35, so it must not be used alone as the
    // bound of a loop over the array.
    EXPECT_EQ(second, 40);
    EXPECT_STREQ(apps[0].name, "LOYAL APP");
    EXPECT_EQ(apps[0].u16AppId, 0x1001);
    EXPECT_EQ(apps[0].AppFlag, 5);
    EXPECT_STREQ(apps[34].name, "LAST");
    EXPECT_EQ(apps[34].size, 64u);

    // A loyalty service without its name keeps its id only.
    data.Update([](SimDataState& s) { s.loyalty[1].name.clear(); });
    std::unique_ptr<ST_LOYALTY_SERVICE_INFO[]> l(new ST_LOYALTY_SERVICE_INFO[32]());
    ASSERT_EQ(FP3_GetVasLoyaltyServiceInfo(hInt, &first, &second, 0x1001, l.get()), 0u);
    EXPECT_EQ(Tags(Sent()), (std::vector<uint32_t>{0xDFEED0, 0xDFEE83}));
    EXPECT_EQ(second, 2);
    EXPECT_STREQ(l[0].name, "PUAN");
    EXPECT_EQ(l[0].u16AppId, 0x1001);
    EXPECT_EQ(l[1].ServiceId, 102);
    EXPECT_EQ(l[1].name[0], 0);
    // The reading of this service ended at the missing name, before its application id was set,
    // although the call itself succeeded.
    EXPECT_EQ(l[1].u16AppId, 0);

    // Six payment services: four entries.
    data.Update([](SimDataState& s) { s.paymentServices.resize(6, {"X", 9}); });
    ST_VAS_PAYMENT_SERVICE_INFO ps;
    memset(&ps, 0x5A, sizeof ps);
    ps.size = 0;
    uint8_t count = 0, copy = 0;
    ASSERT_EQ(FP3_GetVasPaymentServiceInfo(hInt, &count, &copy, 0x1001, &ps), 0u);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(copy, 6);
    // All three counts say 6 while List was filled for four entries, so a loop over List has to
    // stop at four.
    EXPECT_EQ(ps.nbPaymentCount, 6);
    EXPECT_STREQ(ps.List[3].PaymentName, "X");
    EXPECT_EQ(ps.List[0].PaymentType, 1u);

    // Eight banks, five asked; entries are occurrences, so the fifth BKM id
    // missing (the last four leave theirs out) leaves record 4 cleared.
    data.Update([](SimDataState& s) {
        // The added banks are copies of the first, so the expected values of bank 0 hold for them
        // too.
        s.banks.resize(8, s.banks[0]);
        for (size_t i = 4; i < 8; ++i) s.banks[i].noBkm = true;
    });
    std::unique_ptr<ST_PAYMENT_APPLICATION_INFO[]> banks(new ST_PAYMENT_APPLICATION_INFO[5]);
    memset(banks.get(), 0x5A, 5 * sizeof(ST_PAYMENT_APPLICATION_INFO));
    for (int i = 0; i < 5; ++i) banks[i].size = 0;
    ASSERT_EQ(FP3_GetPaymentApplicationInfo(hInt, &first, &second, banks.get(), 5), 0u);
    EXPECT_EQ(Sent()[0].value, Bytes{5});
    EXPECT_EQ(first, 8);
    // The first count is what the ECR has, 8; the second is capped at the 5 asked, and it includes
    // record 4, which got no data.
    EXPECT_EQ(second, 5);
    EXPECT_EQ(banks[0].u16BKMId, 62);
    EXPECT_EQ(banks[0].SupportedPayments, 3u);
    EXPECT_EQ(banks[0].AppOpt2, 0xB1u);
    EXPECT_EQ(banks[3].u16BKMId, 62);
    // The 0x5A fill is gone and the size is stamped: the record was prepared but its bank was not
    // stored. The zero payments below show that the rest of the entry was dropped along with the
    // id.
    EXPECT_EQ(banks[4].size, 64u);
    EXPECT_EQ(banks[4].index, 0);
    EXPECT_EQ(banks[4].SupportedPayments, 0u);
    // A missing count touches no record.
    data.SetFault(DataFault::DropTag, 0xDFEE81);
    EXPECT_EQ(FP3_GetVasApplicationInfo(hInt, &first, &second, apps.get(), 3), 0x823u);
}

TEST_P(Get, SingleItems) {
    data.Update([](SimDataState& s) {
        s.items[0xDFEF41] = Bytes(40, 'V');
        s.items[0xDF41] = Bytes();
    });
    // Only 16 of the 20 bytes are offered to the getter; the last four are a guard that must keep
    // 0x5A.
    uint8_t buf[20];
    memset(buf, 0x5A, sizeof buf);
    uint16_t out = 0;
    ASSERT_EQ(FP3_GetTlvData(hInt, 0xDFEF41, buf, 16, &out), 0u);
    // The length reported is that of the ECR's value, not of the copy: 40 here with 16 bytes
    // stored. A caller has to take the smaller of this and its buffer size.
    EXPECT_EQ(out, 40);
    EXPECT_EQ(Bytes(buf, buf + 16), Bytes(16, 'V'));
    EXPECT_EQ(buf[16], 0x5A);
    EXPECT_EQ(data.LastBody(), (Bytes{0xDF, 0xEF, 0x41, 0x00}));
    out = 9;
    // An item present but empty gives the same 0x823 as a missing one, with the length set to 0 in
    // place of the 9.
    EXPECT_EQ(FP3_GetTlvData(hInt, 0xDF41, buf, 16, &out), 0x823u);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(data.LastBody(), (Bytes{0xDF, 0x41, 0x00}));
    EXPECT_EQ(FP3_GetTlvData(hInt, 0xDF41, buf, 16, nullptr), 0xF002u);

    // 300-byte values: cut to their fields, nothing written past them.
    data.SetFault(DataFault::LongValue, 0xDFEF45);
    std::unique_ptr<ST_TICKET_HEADER> h(new ST_TICKET_HEADER());
    uint16_t headers = 0;
    ASSERT_EQ(FP3_GetTicketHeader(hInt, 0, h.get(), &headers, 2000), 0u);
    // Compared by length because the 300-byte value fills the whole 33 characters looked at. The
    // address checked next still has its own text, so the cut value did not spill into it.
    EXPECT_EQ(std::string(h->szMerchName1, 33), std::string(33, 'L'));
    EXPECT_STREQ(h->szMerchAddr1, "ATATURK CAD. NO 1");
    // A row group longer than its 256-byte area is read over the area only:
    // its cut name is missing, so the row is left out.
    data.SetFault(DataFault::LongValue, 0xDFED22);
    std::unique_ptr<ST_DEPARTMENT[]> d(new ST_DEPARTMENT[2]());
    uint8_t total = 0, received = 9;
    ASSERT_EQ(FP3_GetDepartments(hInt, &total, &received, d.get(), 2), 0u);
    // The call returns 0 even so; only the count, down from 9, shows that no department was
    // stored.
    EXPECT_EQ(received, 0);
    data.SetFault(DataFault::LongValue, 0xDFEF41);
    ASSERT_EQ(FP3_GetTlvData(hInt, 0xDFEF41, buf, 16, &out), 0u);
    EXPECT_EQ(out, 300);
    EXPECT_EQ(buf[16], 0x5A);
}

// Each fault stays set until the next case replaces it. An answer of another family is told apart
// as 0x824, while an error code sent by the ECR is not passed on to the caller but becomes 0x823.
TEST_P(Get, AnswersTheChecksRefuse) {
    struct Case {
        DataFault fault;
        uint32_t expect;
        uint8_t received;
    } cases[] = {
        {DataFault::WrongFamily, 0x824, 0},
        {DataFault::NoErrorCode, 0x823, 0},
        {DataFault::ErrorCode, 0x823, 0},   // DFEF06 = 20 83
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        data.SetFault(c.fault);
        uint8_t total = 77, received = 0;
        auto rates = Records<ST_TAX_RATE>(2);
        EXPECT_EQ(FP3_GetTaxRates(hInt, &total, &received, rates.data(), 2), c.expect);
        EXPECT_EQ(received, c.received);
    }
}

// An answer whose last TLV claims more bytes than the body holds is
// malformed, not an answer without that TLV: 0x823, with what was read
// before it kept.
TEST_P(Get, AnswerWithATlvPastItsBodyIsMalformed) {
    // The fault holds for all three calls below, so each getter meets the same kind of broken
    // answer.
    data.SetFault(DataFault::PastBody);
    uint8_t total = 0, received = 0;
    auto rates = Records<ST_TAX_RATE>(2);
    EXPECT_EQ(FP3_GetTaxRates(hInt, &total, &received, rates.data(), 2), 0x823u);
    EXPECT_EQ(received, 2);
    EXPECT_EQ(rates[1].taxRate, 800);
    uint16_t z = 0, fis = 0, ej = 0;
    EXPECT_EQ(FP3_GetCurrentFiscalCounters(hInt, &z, &fis, &ej), 0x823u);
    EXPECT_EQ(z, 12);
    data.Update([](SimDataState& s) { s.items[0xDFEF41] = Bytes(4, 'V'); });
    uint8_t buf[16];
    uint16_t out = 0;
    EXPECT_EQ(FP3_GetTlvData(hInt, 0xDFEF41, buf, sizeof buf, &out), 0x823u);
    // The item was whole and its length is reported; the broken TLV after it is what turns the
    // result into 0x823.
    EXPECT_EQ(out, 4);
}

TEST_P(Get, RecordStamps) {
    uint8_t total = 0, received = 0;
    auto rates = Records<ST_TAX_RATE>(2);
    // The size is neither 0 nor the record's own, so with the check on the call is refused before
    // a request goes out.
    rates[0].size = 9;
    size_t before = data.RequestCount();
    EXPECT_EQ(FP3_GetTaxRates(hInt, &total, &received, rates.data(), 2), 0xF02Au);
    EXPECT_EQ(data.RequestCount(), before);
    auto d = Records<ST_DEPARTMENT>(1);
    d[0].size = 57;   // no department layout has this size
    EXPECT_EQ(FP3_GetDepartments(hInt, &total, &received, d.data(), 1), 0xF02Au);
    SetCheck(false);
    // The same array, still stamped 9, is accepted once the check is off, and the wrong size is
    // left as it was.
    EXPECT_EQ(FP3_GetTaxRates(hInt, &total, &received, rates.data(), 2), 0u);
    EXPECT_EQ(rates[0].size, 9u);   // used as is
    EXPECT_EQ(rates[0].taxRate, 100);
}

TEST_P(Get, BusyIsAskedAgain) {
    simecr::FaultPlan plan;
    plan.answer = simecr::AnswerFault::Busy;
    // Only the first answer is Busy. The getter has to repeat the request by itself, since the
    // test calls it once.
    plan.answerTimes = 1;
    link->Transport().SetFaults(plan);
    uint16_t z = 0, fis = 0, ej = 0;
    EXPECT_EQ(WithinSeconds(30, [&] { return FP3_GetCurrentFiscalCounters(hInt, &z, &fis, &ej); }), 0u);
    EXPECT_EQ(z, 12);
}

// The caller's time-out bounds the wait of the ticket header and the PLU,
// far below the fixed 10 s of the other data requests.
TEST_P(Get, CallersTimeOutBoundsTheWait) {
    simecr::FaultPlan plan;
    plan.answer = simecr::AnswerFault::Silence;
    // Silence has to last through both calls and any request they repeat, hence no limit on the
    // number of answers.
    plan.answerTimes = -1;
    link->Transport().SetFaults(plan);
    ST_TICKET_HEADER h;
    memset(&h, 0, sizeof h);
    uint16_t total = 0;
    ST_PLU_RECORD plu;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(WithinSeconds(60, [&] { return FP3_GetTicketHeader(hInt, 0, &h, &total, 300); }), 0u);
    auto t1 = std::chrono::steady_clock::now();
    EXPECT_NE(WithinSeconds(60, [&] { return FP3_GetPLU(hInt, "1", &plu, nullptr, 0, 300); }), 0u);
    auto t2 = std::chrono::steady_clock::now();
    // 9 s lies well above the 300 ms asked, to allow for repeats and a slow machine, yet a call
    // that waited the fixed 10 s would fail.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count(), 9000);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(t2 - t1).count(), 9000);

    // A late answer within the caller's time-out is taken.
    plan.answer = simecr::AnswerFault::None;
    plan.answerTimes = 0;
    // Longer than the 300 ms of the calls above, so success depends on the 5000 ms passed here
    // being used.
    plan.answerDelayMs = 400;
    link->Transport().SetFaults(plan);
    EXPECT_EQ(WithinSeconds(60, [&] { return FP3_GetTicketHeader(hInt, 0, &h, &total, 5000); }), 0u);
    EXPECT_EQ(total, 2);
}

// Each test runs once per line, with the suffix from Name. Name answers "Pty" for whatever is not
// Tcp, so a third line added here needs its own name there: gtest does not accept duplicates.
INSTANTIATE_TEST_SUITE_P(Lines, Get, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace ecrdatatest
