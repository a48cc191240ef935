// Message layer without the wire: the header and its counter, the V3
// regrouping with the banking-group HMAC, the pairing grouping.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <mbedtls/md.h>

#include "Functions.h"
#include "SimEcr.h"
#include "TestSupport.h"
#include "VovInterface.h"
#include "VovSession.h"
#include "VovUtil.h"
#include "ZepLink.h"

using simecr::Bytes;
using simecr::DecodeTlvList;
using simecr::EncodeTlv;
using simecr::TlvItem;

namespace {

// Feeds flat tag lists to the regrouping functions in memory and decodes what comes out, so
// neither an ECR nor a line is involved. A test builds its list, with or without the message
// header, passes it through Convert or the pairing function, and compares the tags at the top
// level and then inside the groups. The calls of one test share one interface record, which holds
// the version and the running message number, so the order of header calls matters.
class MessageGroups : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u); }

    // Regroups a flat list; returns the result code.
    int32_t Convert(const Bytes& flat, Bytes* out, uint16_t max = kMessageBufferSize) {
        // The vector keeps its full size even when max is small: max only tells the converter what
        // capacity to respect. On an error, out stays as the caller passed it.
        std::vector<uint8_t> buf(kMessageBufferSize, 0);
        memcpy(buf.data(), flat.data(), flat.size());
        uint16_t len = static_cast<uint16_t>(flat.size());
        int32_t rc = ConvertBufferToV3(&iface, buf.data(), max, &len);
        if (rc == 0) out->assign(buf.begin(), buf.begin() + len);
        return rc;
    }

    static std::vector<uint32_t> Tags(const std::vector<TlvItem>& l) {
        std::vector<uint32_t> t;
        for (const TlvItem& x : l) t.push_back(x.tag);
        return t;
    }

    static std::vector<TlvItem> Inner(const TlvItem& g) {
        std::vector<TlvItem> l;
        EXPECT_TRUE(DecodeTlvList(g.value, &l));
        return l;
    }

    // Each call uses up one message number of the shared record, so a second header in the same
    // test carries the next one.
    Bytes Header() {
        Bytes h(64);
        uint16_t n = AddMessageHeader(&iface, h.data(), static_cast<uint16_t>(h.size()));
        h.resize(n);
        return h;
    }

    zeptest::TempDir dir;
    CVovInterface iface;
};

TEST_F(MessageGroups, TicketCommandGoesIntoTheBankingGroupUnderTheHmac) {
    SetZepVersion(&iface, 3);
    Bytes flat = Header();
    // The value of DF72 is itself an encoded tag. It must travel as opaque bytes: the check on the
    // group below expects DF72, not DF8001, beside the handle.
    Bytes handle(8, 0x11), group = EncodeTlv(0xDF8001, Bytes{1, 2, 3});
    simecr::Append(flat, EncodeTlv(0xDFEDE1, handle));
    simecr::Append(flat, EncodeTlv(0xDF72, group));
    Bytes out;
    ASSERT_EQ(Convert(flat, &out), 0);
    std::vector<TlvItem> top;
    ASSERT_TRUE(DecodeTlvList(out, &top));
    ASSERT_EQ(Tags(top), (std::vector<uint32_t>{0xDFEF13, 0xDF02, 0xDF6E, 0xDF6F}));
    EXPECT_EQ(top[0].value, (Bytes{0x00, 0x03}));
    // The command did not carry 0xDFEF13: DF02 holds the header only.
    EXPECT_EQ(Tags(Inner(top[1])), (std::vector<uint32_t>{0xDF8208, 0xDF8209, 0xDF820A}));
    EXPECT_EQ(Tags(Inner(top[2])), (std::vector<uint32_t>{0xDFEDE1, 0xDF72}));
    std::vector<TlvItem> df6f = Inner(top[3]);
    ASSERT_EQ(Tags(df6f), (std::vector<uint32_t>{0xDFEF0F}));
    // HMAC-SHA-256 over the group's content; the unpaired key is all zero.
    uint8_t key[32] = {}, mac[32];
    // The MAC runs over the value of DF6E alone, without the group's own tag and length bytes. Any
    // change to the order or content of the banking tags therefore changes DFEF0F.
    mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), key, 32, top[2].value.data(),
                    top[2].value.size(), mac);
    EXPECT_EQ(df6f[0].value, Bytes(mac, mac + 32));
}

TEST_F(MessageGroups, EchoRequestKeepsItsVersionInTheTransactionGroupAndHasNoHmac) {
    SetZepVersion(&iface, 2);
    Bytes flat = Header();
    simecr::Append(flat, EncodeTlv(0xDFEF04, Bytes{0x01}));
    simecr::Append(flat, EncodeTlv(0xDFEF0E, Bytes(4, 0x22)));
    simecr::Append(flat, EncodeTlv(0xDFEF13, Bytes{0x99, 0x99}));   // replaced by the interface's
    Bytes out;
    ASSERT_EQ(Convert(flat, &out), 0);
    std::vector<TlvItem> top;
    ASSERT_TRUE(DecodeTlvList(out, &top));
    // No tag of this list belongs to the banking group, so DF6E is absent, and with it the HMAC:
    // DF6F ends after the two tags the command brought.
    ASSERT_EQ(Tags(top), (std::vector<uint32_t>{0xDFEF13, 0xDF02, 0xDF6F}));
    std::vector<TlvItem> df02 = Inner(top[1]);
    ASSERT_EQ(Tags(df02), (std::vector<uint32_t>{0xDF8208, 0xDF8209, 0xDF820A, 0xDFEF13}));
    // The caller's 99 99 must not get through. The value is the version set above, most
    // significant byte first, so 2 becomes 00 02.
    EXPECT_EQ(df02[3].value, (Bytes{0x00, 0x02}));
    EXPECT_EQ(Tags(Inner(top[2])), (std::vector<uint32_t>{0xDFEF04, 0xDFEF0E}));
}

TEST_F(MessageGroups, RoutesEveryFamilyAndKeepsTheGroupOrder) {
    Bytes flat;
    simecr::Append(flat, EncodeTlv(0xDFC109, Bytes{'S'}));        // DF41
    simecr::Append(flat, EncodeTlv(0xDFEFA2, Bytes(32, 7)));      // DF6F
    simecr::Append(flat, EncodeTlv(0xDF8209, Bytes{1, 2, 3}));    // DF02
    simecr::Append(flat, EncodeTlv(0xDFEFBD, Bytes{1, 0, 0, 0})); // top level
    simecr::Append(flat, EncodeTlv(0xDFEF0B, Bytes{'1'}));        // DF02
    simecr::Append(flat, EncodeTlv(0xDFC107, Bytes{'B'}));        // DF41
    simecr::Append(flat, EncodeTlv(0xDF77, Bytes{9}));            // DF6E
    Bytes out;
    ASSERT_EQ(Convert(flat, &out), 0);
    std::vector<TlvItem> top;
    ASSERT_TRUE(DecodeTlvList(out, &top));
    // The order of the groups is fixed and does not follow the input: DFC109 came first, yet DF41
    // is last, and DFEFBD moves from fourth place to the front. Inside a group the tags keep the
    // order in which they came, as DFC109 before DFC107 shows.
    ASSERT_EQ(Tags(top), (std::vector<uint32_t>{0xDFEFBD, 0xDFEF13, 0xDF02, 0xDF6E, 0xDF6F, 0xDF41}));
    EXPECT_EQ(Tags(Inner(top[2])), (std::vector<uint32_t>{0xDF8209, 0xDFEF0B}));
    // The HMAC is appended after the tags the command itself put into DF6F.
    EXPECT_EQ(Tags(Inner(top[4])), (std::vector<uint32_t>{0xDFEFA2, 0xDFEF0F}));
    EXPECT_EQ(Tags(Inner(top[5])), (std::vector<uint32_t>{0xDFC109, 0xDFC107}));
}

TEST_F(MessageGroups, GroupLimitsAndBrokenListsAreRefused) {
    struct Case {
        const char* what;
        Bytes flat;
        int32_t code;
    };
    Bytes big6f = EncodeTlv(0xDFEFA2, Bytes(1020, 1));   // 1025 bytes: DF6F stays below 1024
    Bytes df02Full;
    for (int i = 0; i < 15; ++i) simecr::Append(df02Full, EncodeTlv(0xDF8209, Bytes{1, 2, 3}));   // 105 bytes
    Bytes cut = EncodeTlv(0xDF72, Bytes(20, 5));
    // The length byte still says 20 while only 19 value bytes follow.
    cut.resize(cut.size() - 1);
    const Case cases[] = {
        {"DF6F at its limit", big6f, 0xF03E},
        {"DF02 at its limit", df02Full, 0xF03E},
        {"value past the end", cut, 0xF005},
        {"header cut", Bytes{0xDF, 0x82}, 0xF005},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(Convert(c.flat, &out), c.code) << c.what;
    }
    // A regrouped message that does not fit the caller's capacity.
    Bytes out;
    // The flat list is 2 + 1 + 40 = 43 bytes and would fit into 50. Wrapped in DF6E it takes 46,
    // and DFEF13 adds 6, so 52 bytes are needed even before the HMAC group.
    Bytes flat = EncodeTlv(0xDF72, Bytes(40, 5));
    EXPECT_EQ(Convert(flat, &out, 50), static_cast<int32_t>(0xF03E));
}

TEST_F(MessageGroups, HeaderCountsFromZeroAndWrapsToOne) {
    auto number = [](const Bytes& h) {
        std::vector<TlvItem> l;
        EXPECT_TRUE(DecodeTlvList(h, &l));
        EXPECT_EQ(l.size(), 3u);
        EXPECT_EQ(l[0].tag, 0xDF8208u);
        return simecr::BcdValue(l[0].value);
    };
    EXPECT_EQ(number(Header()), 0u);
    EXPECT_EQ(number(Header()), 1u);
    // The highest number that six decimal digits can hold. After it the count goes on with 1, so 0
    // appears only on the first message of a fresh record.
    iface.processOrderCounter = 999999;
    // Starts at a value that is not expected, so an output parameter left unwritten would show.
    uint32_t sent = 7;
    Bytes h(64);
    h.resize(AddMessageHeader(&iface, h.data(), 64, &sent));
    EXPECT_EQ(sent, 999999u);
    EXPECT_EQ(number(h), 999999u);
    EXPECT_EQ(number(Header()), 1u);
    EXPECT_EQ(number(Header()), 2u);
    // Too small a buffer: max + 1.
    uint8_t small[10];
    // The date and time tags alone take 7 bytes each, 14 together, so 10 cannot hold the header
    // and the result is 11. A caller has to compare the result with its capacity before using it
    // as a length.
    EXPECT_EQ(AddMessageHeader(&iface, small, sizeof small), sizeof small + 1);
}

TEST_F(MessageGroups, HeaderCarriesTodaysDateAndTime) {
    Bytes h = Header();
    std::vector<TlvItem> l;
    ASSERT_TRUE(DecodeTlvList(h, &l));
    ASSERT_EQ(l.size(), 3u);
    VovDateTime now;
    GetLocalDateTime(&now);
    EXPECT_EQ(l[1].tag, 0xDF8209u);
    // The date is read as one decimal number, year, month, day: 5 March 2024 would give 24 * 10000
    // + 3 * 100 + 5 = 240305.
    EXPECT_EQ(simecr::BcdValue(l[1].value), (now.year % 100) * 10000u + now.month * 100u + now.day);
    EXPECT_EQ(l[2].tag, 0xDF820Au);
    EXPECT_EQ(l[2].value.size(), 3u);
}

TEST_F(MessageGroups, PairingGroupingDropsForeignTagsAndAlwaysWritesDF6F) {
    Bytes flat = Header();
    simecr::Append(flat, EncodeTlv(0xDFC107, Bytes{'B'}));
    simecr::Append(flat, EncodeTlv(0xDFC10D, Bytes(16, 3)));
    simecr::Append(flat, EncodeTlv(0xDF72, Bytes{1}));           // dropped
    simecr::Append(flat, EncodeTlv(0xDFEF15, Bytes{1}));
    simecr::Append(flat, EncodeTlv(0xDFEF15, Bytes{1}));
    std::vector<uint8_t> buf(2048, 0);
    memcpy(buf.data(), flat.data(), flat.size());
    uint16_t len = static_cast<uint16_t>(flat.size());
    ConvertPairingBufferToV3(buf.data(), &len, 2048);
    // The pairing function returns nothing; a length above the capacity is its only sign of
    // failure.
    ASSERT_LT(len, 2048);
    std::vector<TlvItem> top;
    ASSERT_TRUE(DecodeTlvList(buf.data(), len, &top));
    ASSERT_EQ(Tags(top), (std::vector<uint32_t>{0xDF02, 0xDF41, 0xDF6F}));
    EXPECT_EQ(Tags(Inner(top[1])), (std::vector<uint32_t>{0xDFC107, 0xDFC10D}));
    // Repeated tags are not merged: both DFEF15 entries arrive.
    EXPECT_EQ(Tags(Inner(top[2])), (std::vector<uint32_t>{0xDFEF15, 0xDFEF15}));

    // Nothing for the groups: DF6F alone, empty.
    len = 0;
    // The buffer still holds the previous result, but a length of 0 makes it count as empty input.
    ConvertPairingBufferToV3(buf.data(), &len, 2048);
    ASSERT_EQ(len, 3);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 3), (Bytes{0xDF, 0x6F, 0x00}));

    // Too small a capacity leaves the buffer as it was.
    memcpy(buf.data(), flat.data(), flat.size());
    len = static_cast<uint16_t>(flat.size());
    ConvertPairingBufferToV3(buf.data(), &len, 40);
    // 41 is the capacity plus one. DF41 with its two tags needs 28 bytes, and the date and time
    // tags 14 more, which already exceeds 40.
    EXPECT_EQ(len, 41);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + flat.size()), flat);
}

TEST_F(MessageGroups, DataFlagIsTheWordOneLeastSignificantByteFirst) {
    uint8_t b[16];
    ASSERT_EQ(AddDataFlagTlv(b, sizeof b), 8);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{0xDF, 0xEF, 0xBD, 0x04, 0x01, 0x00, 0x00, 0x00}));
}

}  // namespace
