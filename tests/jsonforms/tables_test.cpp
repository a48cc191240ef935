// Tax rates, departments, currency records and profiles, ticket header:
// the written text, the version rules, counts and the profile's limits.
#include <gtest/gtest.h>

#include <functional>

#include "FormCases.h"
#include "ZepLinkEcrData.h"

using namespace formtest;

namespace {

// Drives the table and header converters in both directions and checks the exact text, the filled
// records and the logged lines. One test compares whole texts from Golden with literals; the
// others feed typed JSON to a reader or filled records to a writer and look at the edges: short
// lists, null entries, narrow counts and failing allocations. Some records start unset or filled
// with 0xA5, so a zero or a size found in them later is the reader's work. Where a test looks for
// a message, Mark() comes before the converter and Messages() after it.
class Tables : public FormTest {};


}  // namespace

TEST_F(Tables, WrittenText) {
    struct Row {
        const FormRecord* form;
        // Count is -1 in the one row whose text is a single object; the other rows write an array
        // of that many elements. The two department rows differ only by version, and their texts
        // only by bLuchVoucher.
        int count, version;
        const char* text;
    };
    // The integers show up a swapped byte or a mixed-up field: 218760964 is 0x0D0A0704 and its
    // neighbour 235603973 is 0x0E0B0805.
    const Row rows[] = {
        {&kTaxRateList, 2, 0, R"([{"taxRate":1282},{"taxRate":1539}])"},
        {&kDepartmentList, 1, 0, R"([{"szDeptName":"BC","u8TaxIndex":3,"iCurrencyType":218760964,"iUnitType":235603973,"u64Limit":1952333605771151622,"u64Price":2024673778609228295}])"},
        {&kDepartmentList, 1, 1, R"([{"szDeptName":"BC","u8TaxIndex":3,"iCurrencyType":218760964,"iUnitType":235603973,"u64Limit":1952333605771151622,"u64Price":2024673778609228295,"bLuchVoucher":8}])"},
        {&kExchangeList, 1, 0, R"([{"code":1282,"prefix":"CD","sign":"DE","locationOfSign":5,"tousandSeperator":6,"centSeperator":7,"numberOfCentDigit":8,"rate":2169354124285381641}])"},
        {&kExchangeProfileList, 4, 0, R"([{"ProfileName":"BC","NumberOfCurrency":2,"ExchangeRecords":[{"code":2053,"prefix":"FG","sign":"GH","locationOfSign":8,"tousandSeperator":9,"centSeperator":10,"numberOfCentDigit":11,"rate":2386374642799611660},{"code":4109,"prefix":"NO","sign":"OP","locationOfSign":16,"tousandSeperator":17,"centSeperator":18,"numberOfCentDigit":19,"rate":2965096025504225044}]},{"ProfileName":"UV","NumberOfCurrency":2,"ExchangeRecords":[{"code":6936,"prefix":"YZ","sign":"ZA","locationOfSign":27,"tousandSeperator":28,"centSeperator":29,"numberOfCentDigit":30,"rate":3760837926723068447},{"code":8992,"prefix":"GH","sign":"HI","locationOfSign":35,"tousandSeperator":36,"centSeperator":37,"numberOfCentDigit":38,"rate":4339559309427681831}]},{"ProfileName":"NO","NumberOfCurrency":2,"ExchangeRecords":[{"code":11819,"prefix":"RS","sign":"ST","locationOfSign":46,"tousandSeperator":47,"centSeperator":48,"numberOfCentDigit":49,"rate":5135301210646525234},{"code":13875,"prefix":"ZA","sign":"AB","locationOfSign":54,"tousandSeperator":55,"centSeperator":56,"numberOfCentDigit":57,"rate":5714022593351138618}]},{"ProfileName":"GH","NumberOfCurrency":2,"ExchangeRecords":[{"code":16702,"prefix":"KL","sign":"LM","locationOfSign":65,"tousandSeperator":66,"centSeperator":67,"numberOfCentDigit":68,"rate":6509764494569982021},{"code":18758,"prefix":"ST","sign":"TU","locationOfSign":73,"tousandSeperator":74,"centSeperator":75,"numberOfCentDigit":76,"rate":7088485877274595405}]}])"},
        {&kTicketHeaderForm, -1, 0, R"({"szMerchName1":"BC","szMerchName2":"CD","szMerchAddr1":"DE","szMerchAddr2":"EF","szMerchAddr3":"FG","VATOffice":"GH","VATNumber":"HI","MersisNo":"IJ","TicariSicilNo":"JK","WebAddress":"KL","initDateTime":353505036,"index":4109,"EJNo":4366})"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.text, Golden(*r.form, r.count, r.version));
}

TEST_F(Tables, DepartmentVersions) {
    ST_DEPARTMENT d[3];
    int32_t version = -1;
    // Only the second element has the flag: version 1, and no later element resets it.
    const char* text =
        R"([{"szDeptName":"A","u8TaxIndex":1,"iCurrencyType":-5,"iUnitType":0,"u64Limit":0,"u64Price":0},)"
        R"({"szDeptName":"B","u8TaxIndex":1,"iCurrencyType":0,"iUnitType":0,"u64Limit":0,"u64Price":0,"bLuchVoucher":1},)"
        R"({"szDeptName":"C","u8TaxIndex":1,"iCurrencyType":0,"iUnitType":0,"u64Limit":0,"u64Price":0}])";
    ASSERT_TRUE(JsonToDepartments(nullptr, text, d, 3, &version));
    EXPECT_EQ(1, version);
    EXPECT_EQ(-5, d[0].iCurrencyType);
    EXPECT_EQ(1, d[1].bLuchVoucher);
    // Same text, but a count of 1: the further elements are ignored, and with them the flag in the
    // second, so the version falls from 1 back to 0.
    ASSERT_TRUE(JsonToDepartments(nullptr, text, d, 1, &version));
    EXPECT_EQ(0, version);
    char buf[1024];
    ASSERT_TRUE(DepartmentsToJson(nullptr, buf, sizeof buf, d, 3, 0));
    EXPECT_EQ(nullptr, strstr(buf, "bLuchVoucher"));
    EXPECT_NE(nullptr, strstr(buf, "\"iCurrencyType\":-5"));
    ASSERT_TRUE(DepartmentsToJson(nullptr, buf, sizeof buf, d, 3, 1));
    // The closing brace in the pattern pins the flag as the last member, and the 0 shows that
    // version 1 writes it for a department that has none.
    EXPECT_NE(nullptr, strstr(buf, "\"bLuchVoucher\":0}"));
    // A text that does not parse reports version 0.
    version = -1;
    EXPECT_FALSE(JsonToDepartments(nullptr, "[{", d, 3, &version));
    EXPECT_EQ(0, version);
}

TEST_F(Tables, CountsAndTexts) {
    // 256 departments are 0: nothing read, an empty array written.
    std::vector<ST_DEPARTMENT> d(2);
    memset(d.data(), 0xA5, 2 * sizeof d[0]);
    int32_t version = 0;
    // The count is a byte, so 256 wraps to 0. The array does hold an entry, but with none asked
    // for the call succeeds and leaves the 0xA5 fill in place.
    EXPECT_TRUE(JsonToDepartments(nullptr, "[null]", d.data(), static_cast<uint8_t>(256), &version));
    EXPECT_EQ(0xA5A5A5A5u, d[0].size);
    char buf[256];
    ASSERT_TRUE(DepartmentsToJson(nullptr, buf, sizeof buf, d.data(), static_cast<uint8_t>(256), 1));
    EXPECT_STREQ("[]", buf);
    // A long name keeps 23 characters; a tax rate list stamps a null entry too.
    ASSERT_TRUE(JsonToDepartments(nullptr,
                                  R"([{"szDeptName":"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123","u8TaxIndex":300,)"
                                  R"("iCurrencyType":0,"iUnitType":0,"u64Limit":18446744073709551615,"u64Price":4294967295}])",
                                  d.data(), 1, &version));
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUVW", d[0].szDeptName);
    // 300 does not fit the byte-wide field and keeps its low eight bits: 300 - 256 = 44.
    EXPECT_EQ(44, d[0].u8TaxIndex);
    // 2^64 - 1 must survive exactly, which a detour through a double would not allow. The price
    // below fills 32 bits and must not be sign-extended.
    EXPECT_EQ(UINT64_MAX, d[0].u64Limit);
    EXPECT_EQ(UINT32_MAX, d[0].u64Price);
    ST_TAX_RATE t[3];
    memset(t, 0xA5, sizeof t);
    ASSERT_TRUE(JsonToTaxRates(nullptr, R"([{"taxRate":1},null,{"taxRate":65537}])", t, 3));
    for (const ST_TAX_RATE& r : t) EXPECT_EQ(8u, r.size);
    // The null entry is cleared, not skipped, or the 0xA5 fill would show. The third value wraps
    // in 16 bits: 65537 - 65536 = 1.
    EXPECT_EQ(0, t[1].taxRate);
    EXPECT_EQ(1, t[2].taxRate);
}

TEST_F(Tables, ProfilesAreFourOfAtMostSixRecords) {
    ST_EXCHANGE_PROFILE p[4];
    const std::string record = R"({"code":1,"prefix":"TL","sign":"T","locationOfSign":0,"tousandSeperator":46,)"
                               R"("centSeperator":44,"numberOfCentDigit":2,"rate":1})";
    // Builds one profile whose stated count and real number of records are chosen apart, so that
    // too many, too few and none can be given.
    auto profile = [&](int count, int records) {
        std::string s = R"({"ProfileName":"P","NumberOfCurrency":)" + std::to_string(count) + R"(,"ExchangeRecords":[)";
        for (int i = 0; i < records; ++i) s += (i ? "," : "") + record;
        return s + "]}";
    };
    const std::string three = "[" + profile(1, 1) + "," + profile(1, 1) + "," + profile(1, 1) + "]";
    Mark();
    EXPECT_FALSE(JsonToExchangeProfiles(nullptr, three.c_str(), p));
    // The index in the message is zero-based: elements 0 to 2 are present and the fourth, index 3,
    // is the one missed.
    EXPECT_EQ("3 -> ExchangeProfile Not Found", Messages("JSon").back());

    // Two counted of three given; none counted of an empty list, which must be there.
    const std::string text = "[" + profile(2, 3) + "," + profile(0, 0) + "," + profile(9, 7) + ",null]";
    ASSERT_TRUE(JsonToExchangeProfiles(nullptr, text.c_str(), p));
    EXPECT_EQ(1, p[0].ExchangeRecords[1].code);
    // The third record is in the text, but the count of 2 stops the reader before it. p has no
    // initialiser, so the zero is the reader's work.
    EXPECT_EQ(0, p[0].ExchangeRecords[2].code);
    EXPECT_EQ(0u, p[0].ExchangeRecords[0].size) << "currency records carry no stamp";
    EXPECT_EQ(168u, p[3].size);
    EXPECT_EQ(9, p[2].NumberOfCurrency) << "kept as given";
    // Nine are counted and seven given, but a profile holds six, so index 5 is the last one read
    // while the count itself stays 9.
    EXPECT_EQ(1, p[2].ExchangeRecords[5].code);
    // A count of 0 does not excuse the member: here ExchangeRecords is absent and the read fails,
    // while the empty list above was accepted.
    const std::string noList = "[" + std::string(R"({"ProfileName":"P","NumberOfCurrency":0})") + ",null,null,null]";
    Mark();
    EXPECT_FALSE(JsonToExchangeProfiles(nullptr, noList.c_str(), p));
    EXPECT_EQ("ExchangeRecords Not Found", Messages("JSon").back());
    const std::string shortList = "[" + profile(3, 2) + ",null,null,null]";
    Mark();
    EXPECT_FALSE(JsonToExchangeProfiles(nullptr, shortList.c_str(), p));
    EXPECT_EQ("2 -> ExchangeRecords Not Found", Messages("JSon").back());

    // Written: four profiles, at most six records each.
    char buf[8192];
    // The refused reads above worked on the same p, so the good text is read again before anything
    // is written.
    ASSERT_TRUE(JsonToExchangeProfiles(nullptr, text.c_str(), p));
    ASSERT_TRUE(ExchangeProfilesToJson(nullptr, buf, sizeof buf, p));
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, buf));
    ASSERT_EQ(4, doc.GetRoot()->Count());
    // The third profile still says nine, so the writer must apply the limit of six on its own. The
    // second keeps its array, empty, and so can be counted below.
    EXPECT_EQ(6, doc.GetRoot()->GetItem(2)->FindMember("ExchangeRecords")->Count());
    EXPECT_EQ(0, doc.GetRoot()->GetItem(1)->FindMember("ExchangeRecords")->Count());
}

TEST_F(Tables, AProfileThatCannotBeCreatedFailsTheWriter) {
    // Every allocation failing in turn: never a text with a profile left out.
    ST_EXCHANGE_PROFILE p[4];
    memset(p, 0, sizeof p);
    p[1].NumberOfCurrency = 1;
    char buf[4096];
    int lines = 0;
    // Fails allocation 1, then 2, and so on; the first k beyond what the writer needs lets it
    // succeed and ends the loop.
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        Mark();
        JsonFailAllocationAt(k);
        const bool ok = ExchangeProfilesToJson(nullptr, buf, sizeof buf, p);
        // Set back to 0 before the checks, so that the failure stays within the writer's call.
        JsonFailAllocationAt(0);
        if (ok) break;
        EXPECT_STREQ("", buf);
        lines += Has(Messages("JSon"), "Exchange Can't Create!");
        ASSERT_LT(k, 1000);
    }
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, buf));
    EXPECT_EQ(4, doc.GetRoot()->Count());
    // At least one failure must have hit the creation of a profile; otherwise the loop would have
    // shown nothing about that path.
    EXPECT_GT(lines, 0);
}

// The text stops at index and lacks EJNo. The read fails, yet the size stamp and the members
// before the gap stay in the record, so a caller must go by the return value and not by what the
// record holds.
TEST_F(Tables, TicketHeaderKeepsWhatItReadBeforeAMissingMember) {
    ST_TICKET_HEADER h;
    const char* text = R"({"szMerchName1":"M1","szMerchName2":"M2","szMerchAddr1":"A1","szMerchAddr2":"A2",)"
                       R"("szMerchAddr3":"A3","VATOffice":"V","VATNumber":"1234567890123","MersisNo":"M",)"
                       R"("TicariSicilNo":"T","WebAddress":"W","initDateTime":4294967295,"index":7})";
    Mark();
    EXPECT_FALSE(JsonToTicketHeader(nullptr, text, &h));
    EXPECT_EQ("EJNo Not Found", Messages("JSon").back());
    EXPECT_EQ(320u, h.size);
    EXPECT_STREQ("123456789012", h.VATNumber);
    EXPECT_EQ(UINT32_MAX, h.initDateTime);
    EXPECT_EQ(7, h.index);
}

TEST_F(Tables, StartAndEndLines) {
    ST_TAX_RATE t[1] = {};
    ST_DEPARTMENT d[1] = {};
    ST_EXCHANGE e[1] = {};
    ST_EXCHANGE_PROFILE p[4] = {};
    ST_TICKET_HEADER h = {};
    static char buf[8192];
    int32_t v = 0;
    // The order of the entries counts: each writer fills buf and the reader after it parses that
    // same text. Max repeats the size passed in; the profile writer's start line carries none.
    ExpectLines({
        {[&] { return TaxRatesToJson(nullptr, buf, 999, t, 1); }, "TaxRate TO JSON START >>>> Max=999", "TaxRate TO JSON END <<<<<<"},
        {[&] { return JsonToTaxRates(nullptr, buf, t, 1); }, "JSON TO TaxRates START >>>>", "JSON TO TaxRate END <<<<<<"},
        {[&] { return DepartmentsToJson(nullptr, buf, 999, d, 1, 1); }, "Department TO JSON START >>>> Max=999", "Department TO JSON END <<<<<<"},
        {[&] { return JsonToDepartments(nullptr, buf, d, 1, &v); }, "JSON TO Department START >>>>", "JSON TO Department END <<<<<<"},
        {[&] { return ExchangesToJson(nullptr, buf, 999, e, 1); }, "Exchange TO JSON START >>>> Max=999", "Exchange TO JSON END <<<<<<"},
        {[&] { return JsonToExchanges(nullptr, buf, e, 1); }, "JSON TO Exchange START >>>>", "JSON TO Exchange END <<<<<<"},
        {[&] { return ExchangeProfilesToJson(nullptr, buf, 8000, p); }, "Exchange Profile TO JSON START >>>>", "Exchange Profile TO JSON END <<<<<<"},
        {[&] { return JsonToExchangeProfiles(nullptr, buf, p); }, "JSON TO Exchange Profile START >>>>", "JSON TO Exchange Profile END <<<<<<"},
        {[&] { return TicketHeaderToJson(nullptr, buf, 999, &h); }, "TICKET HEADER TO JSON START >>>> Max=999", "TICKET HEADER TO JSON END <<<<<<"},
        {[&] { return JsonToTicketHeader(nullptr, buf, &h); }, "JSON TO TICKET HEADER START >>>>", "JSON TO TICKET HEADER END <<<<<<"},
    });
}
