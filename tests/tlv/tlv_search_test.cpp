// zepSearchTLV and its BCD forms: occurrences across the container groups,
// destination handling, and lists that end in the middle of a TLV.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ZepFuntions.h"
#include "SimTransport.h"
#include "TlvBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using simecr::Tlv;
using zeptest::Cat;

// The list copied into a heap block of exactly its size, so that a read past
// its end is caught by the sanitizer build.
struct Exact {
    explicit Exact(const Bytes& b) : size(b.size()), data(new uint8_t[b.size() ? b.size() : 1]) {
        if (size) memcpy(data.get(), b.data(), size);
    }
    uint16_t len() const { return static_cast<uint16_t>(size); }
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

struct Found {
    uint16_t result;
    Bytes dst;
};

Found Search(uint32_t tag, int32_t occ, const Bytes& list, uint16_t dstMax = 16) {
    Exact e(list);
    Found f{0, Bytes(dstMax + 4, 0xEE)};
    f.result = zepSearchTLV(tag, occ, e.data.get(), e.len(), f.dst.data(), dstMax);
    return f;
}

// A reply shaped like the ECR's: top-level TLVs, the three container groups
// (one nested), and a command group whose content the search does not enter.
const Bytes kReply = Cat({
    Tlv(0xDFEF13, {0x00, 0x03}),
    Tlv(0xDF02, Cat({Tlv(0xDF8208, {0x00, 0x00, 0x01}), Tlv(0xDF8209, {0x25, 0x12, 0x03})})),
    Tlv(0xDF6E, Cat({Tlv(0xDFEDE1, {1, 2, 3, 4, 5, 6, 7, 8}),
                     Tlv(0xDF6F, Tlv(0xDFEF06, {0x20, 0x83})),
                     Tlv(0xDF72, Cat({Tlv(0xDFEDD0, {0x01, 0x00}), Tlv(0xDFEDE0, {9, 9})}))})),
    Tlv(0xDF8208, {0x00, 0x00, 0x02}),
    Tlv(0xDFEF06, {0x00, 0x00}),
});

TEST(TlvSearch, OccurrencesAcrossGroups) {
    struct Case {
        const char* what;
        uint32_t tag;
        int32_t occ;
        uint16_t result;
        Bytes value;
    } cases[] = {
        {"inside DF02", 0xDF8208, 1, 3, {0x00, 0x00, 0x01}},
        {"occurrence 0 is 1", 0xDF8208, 0, 3, {0x00, 0x00, 0x01}},
        {"second at top level after one in a group", 0xDF8208, 2, 3, {0x00, 0x00, 0x02}},
        {"no third", 0xDF8208, 3, 0, {}},
        {"negative never found", 0xDF8208, -1, 0, {}},
        {"DF6F nested in DF6E", 0xDFEF06, 1, 2, {0x20, 0x83}},
        {"then the top-level one", 0xDFEF06, 2, 2, {0x00, 0x00}},
        {"a group is found whole", 0xDF6F, 1, 6, {0xDF, 0xEF, 0x06, 0x02, 0x20, 0x83}},
        {"inside DF72: not found", 0xDFEDD0, 1, 0, {}},
        {"DF72 itself", 0xDF72, 1, 12,
         {0xDF, 0xED, 0xD0, 0x02, 0x01, 0x00, 0xDF, 0xED, 0xE0, 0x02, 0x09, 0x09}},
        {"absent", 0xDFEFA4, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Found f = Search(c.tag, c.occ, kReply);
        EXPECT_EQ(f.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(f.dst, Bytes(20, 0xEE)) << "a miss leaves the destination alone";
        } else {
            Bytes expect = c.value;
            expect.resize(16, 0x00);
            expect.resize(20, 0xEE);
            EXPECT_EQ(f.dst, expect);
        }
    }
    // The command group's content is searched by searching its value.
    Found group = Search(0xDF72, 1, kReply, 64);
    Bytes inner(group.dst.begin(), group.dst.begin() + group.result);
    Found sub = Search(0xDFEDD0, 1, inner);
    EXPECT_EQ(sub.result, 2);
    EXPECT_EQ(sub.dst[0], 0x01);
}

TEST(TlvSearch, DestinationIsClearedThenCut) {
    Bytes list = Tlv(0xDFED0D, Bytes(40, 0x41));
    Found f = Search(0xDFED0D, 1, list, 10);
    EXPECT_EQ(f.result, 40) << "the full length, not the copied amount";
    EXPECT_EQ(f.dst, Cat({Bytes(10, 0x41), Bytes(4, 0xEE)}));
    // A found empty value also returns 0, but clears the destination.
    Found empty = Search(0xDFED0D, 1, Tlv(0xDFED0D, {}), 6);
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.dst, Cat({Bytes(6, 0x00), Bytes(4, 0xEE)}));
    // No destination room: only the length.
    Exact e(list);
    EXPECT_EQ(zepSearchTLV(0xDFED0D, 1, e.data.get(), e.len(), nullptr, 0), 40);
}

TEST(TlvSearch, OnlyTwoByteContainerTagsAreEntered) {
    // 00 DF 02 reads as a 3-byte tag of value 0xDF02: not a group to enter,
    // but found when 0xDF02 itself is wanted.
    Bytes inner = Tlv(0xDF8208, {0x00, 0x00, 0x05});
    Bytes list = Cat({{0x00, 0xDF, 0x02, static_cast<uint8_t>(inner.size())}, inner});
    EXPECT_EQ(Search(0xDF8208, 1, list).result, 0);
    EXPECT_EQ(Search(0xDF02, 1, list).result, inner.size());
    // Other 2-byte groups (DF41) are opaque.
    EXPECT_EQ(Search(0xDF8208, 1, Tlv(0xDF41, inner)).result, 0);
    // A 2-byte tag with bit 7 in its second byte never matches as written.
    Bytes dozav = Tlv(0x808B, {0x01, 0x02});
    EXPECT_EQ(Search(0x808B, 1, dozav).result, 0);
}

// Lists that end inside a TLV: nothing is read past the end, and a TLV
// whose value is cut is not found.
TEST(TlvSearch, CutListsAreNotReadPastTheirEnd) {
    const Bytes good = Tlv(0xDF8209, {0x25, 0x12, 0x03});
    struct Case {
        const char* what;
        Bytes list;
        uint32_t tag;
        uint16_t result;
    } cases[] = {
        {"value cut", Cat({good, {0xDF, 0x82, 0x08, 0x03, 0x00}}), 0xDF8208, 0},
        {"whole TLV before the cut one", Cat({good, {0xDF, 0x82, 0x08, 0x03, 0x00}}), 0xDF8209, 3},
        {"length cut", Cat({good, {0xDF, 0x82, 0x08, 0x82, 0x01}}), 0xDF8208, 0},
        {"tag cut", Cat({good, {0xDF, 0x82}}), 0xDF8200, 0},
        {"single byte", {0xDF}, 0xDF00, 0},
        {"group cut, inner TLV whole", Cat({{0xDF, 0x02, 0x40}, good}), 0xDF8209, 3},
        {"group cut inside its inner TLV", Cat({{0xDF, 0x02, 0x40}, {0xDF, 0x82, 0x09, 0x03, 0x25}}),
         0xDF8209, 0},
        {"cut group wanted", Cat({{0xDF, 0x02, 0x40}, good}), 0xDF02, 0},
        {"long length claims the rest", Cat({{0xDF, 0x72, 0x82, 0xFF, 0xFF}, good}), 0xDF8209, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Found f = Search(c.tag, 1, c.list);
        EXPECT_EQ(f.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(f.dst, Bytes(20, 0xEE));
        }
    }
    EXPECT_EQ(zepSearchTLV(0xDF72, 1, nullptr, 10, nullptr, 0), 0);
}

TEST(TlvSearch, BcdForms) {
    const Bytes list = Cat({
        Tlv(0xDFEF06, {0x20, 0x83}),
        Tlv(0xDF8208, {0x12, 0x34, 0x56, 0x78}),
        Tlv(0xDFED62, {0x00, 0x00, 0x02, 0x56}),
        Tlv(0xDFEDE1, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90}),
        Tlv(0xDFEF0F, {}),
    });
    Exact e(list);
    const uint8_t* p = e.data.get();
    uint16_t n = e.len();

    uint16_t v16 = 0xAAAA;
    EXPECT_EQ(zepSearchTLVbcd_16(0xDFEF06, 1, p, n, &v16, 2), 2);
    EXPECT_EQ(v16, 2083);
    EXPECT_EQ(zepSearchTLVbcd_16(0xDF8208, 1, p, n, &v16, 2), 4) << "the found length";
    EXPECT_EQ(v16, 1234) << "only the first width bytes";

    int32_t v32 = 0, vAlias = 0;
    EXPECT_EQ(zepSearchTLVbcd_32(0xDF8208, 1, p, n, &v32, 4), 4);
    EXPECT_EQ(v32, 12345678);
    EXPECT_EQ(zepSearchTLVbcd(0xDF8208, 1, p, n, &vAlias, 4), 4);
    EXPECT_EQ(vAlias, v32);
    EXPECT_EQ(zepSearchTLVbcd_32(0xDF8208, 1, p, n, &v32, 9), 4) << "width beyond the value";
    EXPECT_EQ(v32, 12345678);

    uint8_t v8 = 0;
    EXPECT_EQ(zepSearchTLVbcd_8(0xDFED62, 1, p, n, &v8, 4), 4);
    EXPECT_EQ(v8, 256 & 0xFF) << "low 8 bits of 256";

    uint64_t v64 = 0;
    EXPECT_EQ(zepSearchTLVbcd_64(0xDFEDE1, 1, p, n, &v64, 10), 10);
    EXPECT_EQ(v64, 12345678901234567890ull);

    // Absent or empty: 0, output untouched.
    v16 = 0xAAAA;
    EXPECT_EQ(zepSearchTLVbcd_16(0xDFEFA4, 1, p, n, &v16, 2), 0);
    EXPECT_EQ(zepSearchTLVbcd_16(0xDFEF0F, 1, p, n, &v16, 2), 0);
    EXPECT_EQ(v16, 0xAAAA);
    v64 = 7;
    EXPECT_EQ(zepSearchTLVbcd_64(0xDFEF06, 2, p, n, &v64, 2), 0);
    EXPECT_EQ(v64, 7u);

    // Values longer than the 64-byte scratch still report their length.
    Bytes big = Tlv(0xDFED0D, Bytes(100, 0x11));
    Exact eb(big);
    EXPECT_EQ(zepSearchTLVbcd_32(0xDFED0D, 1, eb.data.get(), eb.len(), &v32, 255), 100);
}

// Random lists built with the writers: every occurrence of every tag is
// found with its value, in document order, groups included.
TEST(TlvSearch, RandomListsFindEveryOccurrence) {
    std::mt19937 rng(20251203);
    const uint32_t tags[] = {0xDF8208, 0xDFED0D, 0xDF72, 0xDFEDE1, 0xFF8B89};
    for (int round = 0; round < 200; ++round) {
        Bytes list;
        std::vector<std::pair<uint32_t, Bytes>> order;
        int items = 1 + rng() % 12;
        for (int i = 0; i < items; ++i) {
            uint32_t tag = tags[rng() % 5];
            Bytes value(rng() % 300);
            for (auto& b : value) b = static_cast<uint8_t>(rng());
            Bytes tlv = Tlv(tag, value);
            if (rng() % 3 == 0) {
                const uint32_t groups[] = {0xDF02, 0xDF6E, 0xDF6F};
                tlv = Tlv(groups[rng() % 3], tlv);
            }
            list.insert(list.end(), tlv.begin(), tlv.end());
            order.emplace_back(tag, value);
        }
        for (uint32_t tag : tags) {
            int occ = 0;
            for (const auto& item : order) {
                if (item.first != tag) continue;
                ++occ;
                Found f = Search(tag, occ, list, 300);
                ASSERT_EQ(f.result, item.second.size());
                ASSERT_TRUE(std::equal(item.second.begin(), item.second.end(), f.dst.begin()));
            }
            ASSERT_EQ(Search(tag, occ + 1, list).result, 0);
        }
        // Any prefix of the list can be searched without reading past it.
        size_t cut = rng() % (list.size() + 1);
        Bytes prefix(list.begin(), list.begin() + cut);
        for (uint32_t tag : tags) Search(tag, 1, prefix);
    }
}

}  // namespace
