// TLV codec: tag and length encodings, the bounded writers and readers, and
// packed BCD values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZepFuntions.h"
#include "TlvBuilder.h"

namespace tlvtest {
const std::string& LogDir();
}

namespace {

using Bytes = std::vector<uint8_t>;
using zeptest::Hex;

Bytes Pattern(size_t n) {
    Bytes v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

// Header bytes of a TLV for each length class boundary, written by both
// writers and read back by both readers.
TEST(TlvEncoding, TagAndLengthBoundariesRoundTrip) {
    struct Case {
        uint32_t tag;
        uint16_t len;
        const char* header;
    } cases[] = {
        {0xDF72, 0, "DF 72 00"},
        {0xDF72, 1, "DF 72 01"},
        {0xDF8208, 0x7F, "DF 82 08 7F"},
        {0xDF8208, 0x80, "DF 82 08 81 80"},
        {0xDFEDD0, 200, "DF ED D0 81 C8"},
        {0xDFEDD0, 0xFF, "DF ED D0 81 FF"},
        {0xFF8B89, 0x100, "FF 8B 89 82 01 00"},
        {0xDF6E, 300, "DF 6E 82 01 2C"},
        {0xDF6E, 0xFFF9, "DF 6E 82 FF F9"},   // the largest that zepSetTLVEx still fits
        {0x12DF8208, 3, "DF 82 08 03"},       // bits 24-31 are never written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        Bytes value = Pattern(c.len);
        Bytes a(c.len + 8, 0xEE), b(c.len + 8, 0xEE);
        uint16_t na = zepSetTLV(a.data(), c.tag, value.data(), c.len);
        size_t headerLen = (strlen(c.header) + 1) / 3;
        ASSERT_EQ(na, headerLen + c.len);
        EXPECT_EQ(Hex(a.data(), headerLen), c.header);
        EXPECT_TRUE(std::equal(value.begin(), value.end(), a.begin() + headerLen));
        EXPECT_EQ(a[na], 0xEE);

        uint16_t nb = zepSetTLVEx(b.data(), static_cast<uint16_t>(na + 1), c.tag, value.data(), c.len);
        ASSERT_EQ(nb, na);
        EXPECT_EQ(0, memcmp(a.data(), b.data(), a.size()));

        // Read back from a buffer of exactly the TLV's size.
        Bytes exact(a.begin(), a.begin() + na);
        uint32_t tag = 1;
        uint16_t len = 1;
        const uint8_t* v = nullptr;
        EXPECT_EQ(zepReadTlv(exact.data(), &tag, &len, &v), na);
        EXPECT_EQ(tag, c.tag & 0xFFFFFF);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(v, exact.data() + headerLen);
        tag = 1;
        len = 1;
        v = nullptr;
        EXPECT_EQ(zepReadTlvEx(exact.data(), na, &tag, &len, &v), na);
        EXPECT_EQ(tag, c.tag & 0xFFFFFF);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(v, exact.data() + headerLen);
    }
}

TEST(TlvEncoding, LengthWritersAndReader) {
    struct Case {
        uint16_t len;
        const char* bytes;
    } cases[] = {
        {0, "00"}, {0x7F, "7F"}, {0x80, "81 80"}, {0xFF, "81 FF"},
        {0x100, "82 01 00"}, {0x1234, "82 12 34"}, {0xFFFF, "82 FF FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        uint16_t n = zepTlvSetLen(buf, c.len);
        EXPECT_EQ(Hex(buf, n), c.bytes);
        EXPECT_EQ(buf[n], 0xEE);
        uint16_t len = 1;
        EXPECT_EQ(zepReadTLVlen(&len, buf), n);
        EXPECT_EQ(len, c.len);
        // The bounded form writes only below its capacity but reports the
        // full size.
        for (uint16_t cap = 0; cap <= n; ++cap) {
            uint8_t cut[4] = {0xEE, 0xEE, 0xEE, 0xEE};
            EXPECT_EQ(zepTlvSetLenEx(cut, cap, c.len), n);
            for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(cut[i], i < cap ? buf[i] : 0xEE) << cap;
        }
    }
    // Every first byte other than 0x81 and 0x82 is a length of its own.
    for (int b : {0x00, 0x7F, 0x80, 0x83, 0x85, 0xFF}) {
        uint8_t p[3] = {static_cast<uint8_t>(b), 0x12, 0x34};
        uint16_t len = 0;
        EXPECT_EQ(zepReadTLVlen(&len, p), 1);
        EXPECT_EQ(len, b);
    }
}

TEST(TlvEncoding, TagWidthFollowsTheSecondByte) {
    struct Case {
        Bytes bytes;
        uint32_t tag;
        uint16_t size;
    } cases[] = {
        {{0xDF, 0x02, 0x99}, 0xDF02, 2},
        {{0xDF, 0x82, 0x08}, 0xDF8208, 3},
        {{0x80, 0x8B, 0x01}, 0x808B01, 3},   // never the 2-byte 0x808B
        {{0x00, 0xDF, 0x02}, 0x00DF02, 3},
        {{0xFF, 0x7F, 0x01}, 0xFF7F, 2},
    };
    for (const Case& c : cases) {
        uint32_t tag = 0xFFFFFFFF;
        EXPECT_EQ(zepReadTLVtag(&tag, c.bytes.data()), c.size);
        EXPECT_EQ(tag, c.tag);
        Bytes shifted(5, 0x00);
        shifted.insert(shifted.end(), c.bytes.begin(), c.bytes.end());
        tag = 0;
        EXPECT_EQ(zepReadTLVtag_HL(&tag, shifted.data(), 5), c.size);
        EXPECT_EQ(tag, c.tag);
    }
    uint8_t lenBytes[] = {0x00, 0x00, 0x82, 0x01, 0x2C};
    uint16_t len = 0;
    EXPECT_EQ(zepReadTLVlen_HL(&len, lenBytes, 2), 3);
    EXPECT_EQ(len, 300);

    // A 2-byte tag whose second byte has bit 7 set is written as 2 bytes but
    // reads back as the start of a 3-byte tag.
    uint8_t buf[8] = {};
    EXPECT_EQ(zepSetTLV(buf, 0x808B, "\x05", 1), 4);
    EXPECT_EQ(Hex(buf, 4), "80 8B 01 05");
    uint32_t tag = 0;
    EXPECT_EQ(zepReadTLVtag(&tag, buf), 3);
    EXPECT_EQ(tag, 0x808B01u);
}

// zepSetTLVEx at and around its capacity. Bytes the writer must not touch
// keep the 0xEE filler.
TEST(TlvBoundedWriter, CapacityEdges) {
    const Bytes v3 = {0x01, 0x02, 0x03};
    const Bytes v200 = Pattern(200);
    struct Case {
        const char* what;
        uint32_t tag;
        const Bytes* value;
        uint16_t max;
        uint16_t result;
        const char* written;   // the bytes in front of the untouched rest
    } cases[] = {
        {"fits", 0xDF8208, &v3, 100, 7, "DF 82 08 03 01 02 03"},
        {"2-byte tag", 0xDF72, &v3, 100, 6, "DF 72 03 01 02 03"},
        {"one byte spare", 0xDF72, &v3, 7, 6, "DF 72 03 01 02 03"},
        {"size equals max", 0xDF72, &v3, 6, 6, "DF 72 03 01 02"},
        {"value cut", 0xDF72, &v3, 5, 6, "DF 72 03 01"},
        {"header only", 0xDF72, &v3, 4, 6, "DF 72 03"},
        {"header exceeds max", 0xDF8208, &v200, 4, 205, "DF 82 08 81"},
        {"tag cut", 0xDF8208, &v3, 2, 7, "DF 82"},
        {"nothing fits", 0xDF8208, &v3, 0, 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes buf(300, 0xEE);
        uint16_t n = zepSetTLVEx(buf.data(), c.max, c.tag, c.value->data(),
                                 static_cast<uint16_t>(c.value->size()));
        EXPECT_EQ(n, c.result);
        size_t w = (strlen(c.written) + 1) / 3;
        EXPECT_EQ(Hex(buf.data(), w), c.written);
        for (size_t i = w; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << i;
    }
}

TEST(TlvBoundedWriter, EmptyValues) {
    Bytes buf(8, 0xEE);
    EXPECT_EQ(zepSetTLVEx(buf.data(), 100, 0xDFEFA4, "", 0), 4);
    EXPECT_EQ(Hex(buf.data(), 5), "DF EF A4 00 EE");
    // The single length byte is written even when it takes the last byte.
    Bytes exact(8, 0xEE);
    EXPECT_EQ(zepSetTLVEx(exact.data(), 3, 0xDF72, nullptr, 0), 3);
    EXPECT_EQ(Hex(exact.data(), 4), "DF 72 00 EE");
    Bytes unb(8, 0xEE);
    EXPECT_EQ(zepSetTLV(unb.data(), 0xDF72, nullptr, 0), 3);
    EXPECT_EQ(Hex(unb.data(), 4), "DF 72 00 EE");
}

// A TLV of more than 65535 bytes cannot be told in 16 bits: the result
// stays at 0xFFFF, which still reads as an overflow.
TEST(TlvBoundedWriter, SizesBeyondSixteenBitsStayOverflows) {
    Bytes value(0xFFFF, 0x55);
    Bytes buf(0x10000, 0xEE);
    EXPECT_EQ(zepSetTLVEx(buf.data(), 0xFFFF, 0xDF8208, value.data(), 0xFFFF), 0xFFFF);
    EXPECT_EQ(buf[0xFFFE], 0xEE);
    EXPECT_EQ(buf[0xFFFF], 0xEE);
    EXPECT_EQ(zepSetTLV_HL(buf.data(), 0, 0xDF8208, value.data(), 0xFFFF), 0xFFFF);
}

TEST(TlvBoundedWriter, OffsetFormsKeepTheirCapacity) {
    Bytes buf(32, 0xEE);
    const uint8_t v[] = {0xAA, 0xBB};
    // max is the room at the offset, not reduced by it.
    EXPECT_EQ(zepSetTLV_HLEx(buf.data(), 20, 6, 0xDF72, v, 2), 5);
    EXPECT_EQ(Hex(buf.data() + 19, 7), "EE DF 72 02 AA BB EE");
    EXPECT_EQ(zepSetTLV_HLEx(buf.data(), 10, 5, 0xDF72, v, 2), 5);
    EXPECT_EQ(Hex(buf.data() + 10, 5), "DF 72 02 AA EE");
    EXPECT_EQ(zepSetTLV_HL(buf.data(), 2, 0xDF8208, v, 2), 6);
    EXPECT_EQ(Hex(buf.data() + 2, 6), "DF 82 08 02 AA BB");
}

TEST(TlvBoundedWriter, OverflowIsLogged) {
    Bytes buf(16, 0xEE);
    const uint8_t v[] = {1, 2, 3};
    EXPECT_EQ(zepSetTLVEx(buf.data(), 6, 0xDF72, v, 3), 6);
    EXPECT_EQ(zepSetTLVEx(buf.data(), 100, 0xDF73, v, 3), 6);
    EXPECT_TRUE(zeptest::LogContains(tlvtest::LogDir(), "TLV Set Memory overflow: Tag=DF72, Len=3 Max:6"));
    EXPECT_FALSE(zeptest::LogContains(tlvtest::LogDir(), "Tag=DF73"));
}

TEST(TlvBcd, Writers) {
    struct Case {
        const char* what;
        uint64_t number;
        uint16_t width;
        bool wide;
        const char* bytes;
    } cases[] = {
        {"leading digits dropped", 2083, 1, false, "DF 82 08 01 83"},
        {"padded in front", 2083, 3, false, "DF 82 08 03 00 20 83"},
        {"process number", 999999, 3, false, "DF 82 08 03 99 99 99"},
        {"zero", 0, 2, false, "DF 82 08 02 00 00"},
        {"largest u32", 4294967295u, 5, false, "DF 82 08 05 42 94 96 72 95"},
        {"64-bit", 12345678901234ull, 8, true, "DF 82 08 08 00 12 34 56 78 90 12 34"},
        {"largest u64", 18446744073709551615ull, 10, true,
         "DF 82 08 0A 18 44 67 44 07 37 09 55 16 15"},
        {"64-bit cut", 12345678901234ull, 2, true, "DF 82 08 02 12 34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t a[64] = {}, b[64] = {};
        size_t n = (strlen(c.bytes) + 1) / 3;
        uint16_t ra, rb;
        if (c.wide) {
            ra = zepSetTLVbcd_64(a, 0xDF8208, c.number, c.width);
            rb = zepSetTLVbcd_64Ex(b, 64, 0xDF8208, c.number, c.width);
        } else {
            ra = zepSetTLVbcd(a, 0xDF8208, static_cast<uint32_t>(c.number), c.width);
            rb = zepSetTLVbcdEx(b, 64, 0xDF8208, static_cast<uint32_t>(c.number), c.width);
        }
        EXPECT_EQ(ra, n);
        EXPECT_EQ(rb, n);
        EXPECT_EQ(Hex(a, n), c.bytes);
        EXPECT_EQ(Hex(b, n), c.bytes);
    }
    // Bounded: the capacity applies as for any TLV.
    uint8_t small[8];
    memset(small, 0xEE, sizeof small);
    EXPECT_EQ(zepSetTLVbcdEx(small, 6, 0xDF8208, 2083, 3), 7);
    EXPECT_EQ(Hex(small, 7), "DF 82 08 03 00 EE EE");
    // Widths beyond the 128 bytes of scratch are held at 128.
    std::vector<uint8_t> wide(300, 0xEE);
    EXPECT_EQ(zepSetTLVbcd(wide.data(), 0xDF8208, 12, 200), 3 + 2 + 128);
    EXPECT_EQ(Hex(wide.data(), 5), "DF 82 08 81 80");
    EXPECT_EQ(wide[3 + 2 + 127], 0x12);
    EXPECT_EQ(wide[3 + 2 + 128], 0xEE);
}

// zepReadTlvEx reads nothing at or past max; a header or value that runs
// past it yields length 0, no value, and a size beyond max. Buffers are
// exactly as long as max so that a read past them is caught.
TEST(TlvBoundedReader, StaysWithinMax) {
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t tag;
        uint16_t len;
        bool hasValue;
        int32_t result;
        bool overflow;
    } cases[] = {
        {"whole", {0xDF, 0x72, 0x02, 0xAA, 0xBB}, 0xDF72, 2, true, 5, false},
        {"empty at the end", {0xDF, 0x72, 0x00}, 0xDF72, 0, true, 3, false},
        {"value cut", {0xDF, 0x72, 0x05, 0xAA, 0xBB}, 0xDF72, 0, false, 8, true},
        {"long length cut", {0xDF, 0x82, 0x08, 0x82, 0x01}, 0xDF8208, 0, false, 262, true},
        {"length missing", {0xDF, 0x82, 0x08}, 0xDF8208, 0, false, 4, true},
        {"third tag byte missing", {0xDF, 0x82}, 0xDF8200, 0, false, 4, true},
        {"one byte", {0x05}, 0, 0, false, 6, true},
        {"nothing", {}, 0, 0, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
        if (!c.bytes.empty()) memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        uint32_t tag = 7;
        uint16_t len = 7;
        const uint8_t* value = reinterpret_cast<const uint8_t*>(1);
        int32_t r = zepReadTlvEx(exact.get(), static_cast<uint16_t>(c.bytes.size()), &tag, &len, &value);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(tag, c.tag);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(value != nullptr, c.hasValue);
        if (c.overflow) {
            EXPECT_GT(r, static_cast<int32_t>(c.bytes.size()));
        }
        uint32_t t2;
        uint16_t l2;
        EXPECT_EQ(zepReadTlvEx(exact.get(), static_cast<uint16_t>(c.bytes.size()), &t2, &l2, nullptr), r);
    }
    EXPECT_TRUE(zeptest::LogContains(tlvtest::LogDir(), "TLV Read Memory overflow: MaxLen=5"));
    EXPECT_TRUE(zeptest::LogContains(tlvtest::LogDir(), "Source:(MAX:100): (Size = 3)"));
}

// A walk with zepReadTlvEx over a list that ends in a cut TLV stops at the
// list's end and never hands out more than the list holds.
TEST(TlvBoundedReader, WalkStopsAtTheEnd) {
    Bytes list;
    uint8_t tmp[16];
    uint16_t n = zepSetTLV(tmp, 0xDF8208, "\x00\x00\x01", 3);
    list.insert(list.end(), tmp, tmp + n);
    n = zepSetTLV(tmp, 0xDF72, "\x01\x02", 2);
    list.insert(list.end(), tmp, tmp + n);
    list.insert(list.end(), {0xDF, 0xED, 0xE1, 0x08, 0x01, 0x02});   // 8 declared, 2 present
    std::unique_ptr<uint8_t[]> exact(new uint8_t[list.size()]);
    memcpy(exact.get(), list.data(), list.size());
    std::vector<uint32_t> tags;
    size_t pos = 0;
    size_t copied = 0;
    while (pos < list.size()) {
        uint32_t tag;
        uint16_t len;
        const uint8_t* value;
        int32_t r = zepReadTlvEx(exact.get() + pos, static_cast<uint16_t>(list.size() - pos), &tag,
                                 &len, &value);
        ASSERT_GT(r, 0);
        if (value) {
            ASSERT_LE(value + len, exact.get() + list.size());
            copied += len;
        }
        tags.push_back(tag);
        pos += r;
    }
    EXPECT_EQ(tags, (std::vector<uint32_t>{0xDF8208, 0xDF72, 0xDFEDE1}));
    EXPECT_EQ(copied, 5u);
}

}  // namespace
