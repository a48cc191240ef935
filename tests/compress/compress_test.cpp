// Message compression: the block forms, round trips on message-like and
// random data, the decoder's margin, and invalid compressed bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "VovCompress.h"
#include "ZepFuntions.h"
#include "TlvBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zeptest::Hex;

// Eight guard bytes beyond the bound, and the whole buffer, start as 0xEE. Whatever lies past the
// returned length must still hold that value, so an encoder that overruns its own result fails in
// every test that uses this helper. The length is cast to 16 bits, so inputs must stay below 65536
// bytes.
Bytes Compress(const Bytes& in) {
    Bytes out(CompressBound(in.size()) + 8, 0xEE);
    uint16_t n = CompressBuffer(in.data(), static_cast<uint16_t>(in.size()), out.data());
    for (size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past its result";
    out.resize(n);
    return out;
}

// Decoded in a heap block of exactly the capacity, from an input of exactly
// its size, so that any access outside either is caught.
struct Expanded {
    uint32_t result;
    // Preset to 0xBEEF by Expand, so a test can tell a length that was never written from a real
    // one.
    uint16_t outLen;
    // Holds the full capacity, not just outLen bytes, so that tests can check what lies past the
    // result.
    Bytes out;
};
Expanded Expand(const Bytes& in, uint16_t capacity) {
    // An empty input or a zero capacity still gets a one-byte block, while the lengths handed to
    // the decoder stay zero.
    std::unique_ptr<uint8_t[]> src(new uint8_t[in.size() ? in.size() : 1]);
    if (!in.empty()) memcpy(src.get(), in.data(), in.size());
    std::unique_ptr<uint8_t[]> dst(new uint8_t[capacity ? capacity : 1]);
    memset(dst.get(), 0xEE, capacity);
    Expanded e{0, 0xBEEF, {}};
    e.result = DecompressBuffer(src.get(), static_cast<uint16_t>(in.size()), dst.get(), capacity, &e.outLen);
    e.out.assign(dst.get(), dst.get() + capacity);
    return e;
}

// A block starts with one byte: the kind in its top three bits and the count, at most 31, in the
// low five. 0x23 is kind 1 (run) with count 3, 0x5F is kind 2 (zero run) with count 31, and 0x03
// is kind 0 (literal) with count 3. A run needs two equal bytes, so a lone zero becomes the
// literal 01 00.
TEST(Compression, BlockForms) {
    struct Case {
        const char* what;
        Bytes in;
        const char* out;
    } cases[] = {
        {"literal", {0x41, 0x42, 0x43}, "03 41 42 43"},
        {"zero runs of 31 and 9", Bytes(40, 0x00), "5F 49"},
        {"run then literal", {0x41, 0x41, 0x41, 0x42}, "23 41 01 42"},
        {"literal then run", {0x41, 0x42, 0x42}, "01 41 22 42"},
        {"two equal bytes", {0x07, 0x07}, "22 07"},
        {"single byte", {0x00}, "01 00"},
        {"run of 31", Bytes(31, 0x55), "3F 55"},
        {"run of 32: the 32nd starts a literal", Bytes(32, 0x55), "3F 55 01 55"},
        {"run of 33", Bytes(33, 0x55), "3F 55 22 55"},
        {"empty", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Hex(Compress(c.in).data(), Compress(c.in).size()), c.out);
    }
    // 31 different bytes are one literal block; a 32nd starts the next.
    Bytes distinct(32);
    for (int i = 0; i < 32; ++i) distinct[i] = static_cast<uint8_t>(0x80 + i);
    Bytes out = Compress(distinct);
    // One header, 31 literal bytes, a second header and the last byte: 1 + 31 + 1 + 1 = 34. The
    // second header therefore sits at index 32.
    ASSERT_EQ(out.size(), 34u);
    EXPECT_EQ(out[0], 0x1F);
    EXPECT_EQ(out[32], 0x01);
    EXPECT_EQ(out[33], 0x9F);
}

// The return value is the encoded size: header plus data for a literal, two for a run, one for a
// zero run. For a run the pointer names a single byte and the last argument is the repeat count.
TEST(Compression, PutBlock) {
    uint8_t out[40];
    const uint8_t lit[] = {1, 2, 3};
    EXPECT_EQ(CompressPutBlock(out, kCompressKindLiteral, lit, 3), 4);
    EXPECT_EQ(Hex(out, 4), "03 01 02 03");
    const uint8_t b = 0x99, z = 0x00;
    EXPECT_EQ(CompressPutBlock(out, kCompressKindRun, &b, 31), 2);
    EXPECT_EQ(Hex(out, 2), "3F 99");
    EXPECT_EQ(CompressPutBlock(out, kCompressKindRun, &z, 5), 1) << "a run of zeros is a zero run";
    EXPECT_EQ(Hex(out, 1), "45");
}

Bytes MessageLike() {
    // A regrouped ticket request: header group, banking group with texts,
    // zero-filled fields and the HMAC.
    Bytes msg(2048);
    // The inner groups are built first because zepSetTLV needs the finished length of the value it
    // wraps. Each call returns the bytes it wrote, which advances the offset.
    uint8_t inner[1800];
    uint16_t n = 0;
    n += zepSetTLVbcd(inner + n, 0xDF8208, 17, 3);
    n += zepSetTLVbcd(inner + n, 0xDF8209, 251203, 3);
    n += zepSetTLVbcd(inner + n, 0xDF820A, 101500, 3);
    uint8_t group[1500] = {};
    uint16_t g = 0;
    g += zepSetTLV(group + g, 0xDFEDE1, "\x00\x00\x00\x00\x00\x00\x12\x34", 8);
    char text[64] = "EKMEK 1 KG                      ";
    g += zepSetTLV(group + g, 0xDFED42, text, 40);
    uint8_t zeros[120] = {};
    g += zepSetTLV(group + g, 0xDFEDE9, zeros, sizeof zeros);
    for (int i = 0; i < 10; ++i) g += zepSetTLVbcd(group + g, 0xDFED45, 1000 + i, 6);
    uint16_t pos = zepSetTLV(msg.data(), 0xDF02, inner, n);
    pos += zepSetTLV(msg.data() + pos, 0xDF6E, group, g);
    uint8_t hmac[32];
    // 37 is odd, so the 32 values are all different modulo 256 and contain no run the encoder
    // could shorten.
    for (int i = 0; i < 32; ++i) hmac[i] = static_cast<uint8_t>(i * 37 + 11);
    pos += zepSetTLV(msg.data() + pos, 0xDFEF0F, hmac, 32);
    msg.resize(pos);
    return msg;
}

// The capacity is the input size plus the decoder's margin, the smallest that may succeed for a
// non-empty input. The ASSERT macros leave only this helper, so a caller's loop goes on after a
// failure.
void RoundTrip(const Bytes& in) {
    Bytes c = Compress(in);
    ASSERT_LE(c.size(), CompressBound(in.size()));
    uint16_t capacity = static_cast<uint16_t>(in.size() + kDecompressMargin);
    Expanded e = Expand(c, capacity);
    ASSERT_EQ(e.result, 0u);
    ASSERT_EQ(e.outLen, in.size());
    ASSERT_TRUE(std::equal(in.begin(), in.end(), e.out.begin()));
    for (size_t i = in.size(); i < capacity; ++i) ASSERT_EQ(e.out[i], 0xEE) << "the margin is untouched";
}

TEST(Compression, RoundTrips) {
    Bytes msg = MessageLike();
    RoundTrip(msg);
    EXPECT_LT(Compress(msg).size(), msg.size()) << "zero fields and texts shrink";

    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        size_t n = rng() % 3000;
        Bytes in(n);
        // From few symbols (long runs) to all 256 (hardly any).
        unsigned alphabet = 1u + rng() % 256;
        // An alphabet of one makes the whole input zero; larger ones mix zeros with other values.
        for (auto& b : in) b = static_cast<uint8_t>(rng() % alphabet);
        RoundTrip(in);
    }
    // Every string of up to nine bytes over three symbols, one of them zero:
    // all the boundaries between literals, runs and zero runs.
    const uint8_t sym[] = {0x00, 0x41, 0x42};
    for (int len = 0; len <= 9; ++len) {
        int total = 1;
        for (int i = 0; i < len; ++i) total *= 3;
        for (int v = 0; v < total; ++v) {
            Bytes in(len);
            int x = v;
            // The digits of v in base 3, lowest first, choose the symbols. With len 3, v = 5 gives
            // digits 2, 1, 0 and so the bytes 42 41 00.
            for (int i = 0; i < len; ++i, x /= 3) in[i] = sym[x % 3];
            RoundTrip(in);
        }
    }
    // Runs around the block limit.
    for (size_t n : {30, 31, 32, 61, 62, 63, 64, 93, 1000}) {
        RoundTrip(Bytes(n, 0x00));
        RoundTrip(Bytes(n, 0x7E));
    }
}

TEST(Compression, WorstCaseStaysWithinTheBound) {
    Bytes in;
    for (int i = 0; i < 3000; ++i) {
        in.push_back(0x10);
        in.push_back(0x20);
        in.push_back(0x20);
    }
    Bytes c = Compress(in);
    // Each 10 20 20 becomes 01 10 22 20, so 9000 bytes grow to 12000.
    EXPECT_EQ(c.size(), in.size() / 3 * 4) << "a byte and a pair: four for three";
    EXPECT_LE(c.size(), CompressBound(in.size()));
    RoundTrip(in);
}

TEST(Compression, InPlace) {
    Bytes msg = MessageLike();
    Bytes expect = Compress(msg);
    Bytes buf(24576, 0);
    memcpy(buf.data(), msg.data(), msg.size());
    uint16_t n = CompressBufferInPlace(buf.data(), static_cast<uint16_t>(msg.size()), 24576);
    ASSERT_EQ(n, expect.size());
    EXPECT_EQ(0, memcmp(buf.data(), expect.data(), n));

    // A form that does not fit the capacity fails and leaves the buffer.
    Bytes noisy(300);
    std::mt19937 rng(3);
    for (auto& b : noisy) b = static_cast<uint8_t>(rng());
    Bytes c = Compress(noisy);
    // The noise has to grow when compressed; otherwise the capacity checks below would not
    // exercise the limit.
    ASSERT_GT(c.size(), noisy.size());
    Bytes copy = noisy;
    copy.resize(c.size(), 0);
    EXPECT_EQ(CompressBufferInPlace(copy.data(), 300, static_cast<uint16_t>(c.size())), c.size());
    copy = noisy;
    copy.resize(c.size(), 0);
    // One byte less than the compressed size gives 0, and the original message must still be there
    // for the caller to use.
    EXPECT_EQ(CompressBufferInPlace(copy.data(), 300, static_cast<uint16_t>(c.size() - 1)), 0);
    EXPECT_EQ(0, memcmp(copy.data(), noisy.data(), noisy.size()));

    uint8_t empty[4] = {};
    EXPECT_EQ(CompressBufferInPlace(empty, 0, 4), 0) << "empty compresses to nothing: a failure";
}

// A result that 16 bits cannot tell is refused rather than cut.
TEST(Compression, OversizedResultIsRefused) {
    // 51000 input bytes still fit the 16-bit length, but as 17000 triples of four bytes each they
    // would need 68000, more than 65535.
    Bytes in;
    while (in.size() < 51000) {
        in.push_back(0x10);
        in.push_back(0x20);
        in.push_back(0x20);
    }
    Bytes out(CompressBound(in.size()), 0xEE);
    EXPECT_EQ(CompressBuffer(in.data(), static_cast<uint16_t>(in.size()), out.data()), 0);
    // Bytes below 0xFFFF may have been written before the refusal; from there on none may be.
    for (size_t i = 0xFFFF; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
}

TEST(Decompression, MarginOfTheCapacity) {
    // The two zero runs expand to 31 + 9 = 40 bytes. With the margin of 32 that needs a capacity
    // of 72, which 100 covers and 60 does not.
    Expanded ok = Expand({0x5F, 0x49}, 100);
    EXPECT_EQ(ok.result, 0u);
    EXPECT_EQ(ok.outLen, 40);
    EXPECT_EQ(Bytes(ok.out.begin(), ok.out.begin() + 40), Bytes(40, 0x00));

    Expanded refused = Expand({0x5F, 0x49}, 60);
    EXPECT_EQ(refused.result, kDecompressResourceProblem);
    EXPECT_EQ(refused.outLen, 0xBEEF) << "no length on failure";

    // Exactly capacity - 32 bytes still pass; one more is refused.
    EXPECT_EQ(Expand({0x5F, 0x49}, 72).result, 0u);
    EXPECT_EQ(Expand({0x5F, 0x49}, 71).result, kDecompressResourceProblem);
    // Below 32 bytes of capacity every block is refused, writing nothing.
    Expanded tiny = Expand({0x01, 0x41}, 20);
    EXPECT_EQ(tiny.result, kDecompressResourceProblem);
    EXPECT_EQ(tiny.out, Bytes(20, 0xEE));
    // An empty body expands to nothing.
    Expanded none = Expand({}, 0);
    // With no block to write the margin is not asked for, so even a capacity of zero succeeds.
    EXPECT_EQ(none.result, 0u);
    EXPECT_EQ(none.outLen, 0);
}

// Kinds 3 to 7 are not defined, so a first byte of 0x60 or more is refused. That covers the plain
// TLV body: 0xDF has 6 in its top three bits. The capacity of 200 leaves ample room, so these
// failures come from the data alone.
TEST(Decompression, InvalidBodiesFail) {
    struct Case {
        const char* what;
        Bytes in;
    } cases[] = {
        {"kind 3", {0x61}},
        {"kind 4", {0x80}},
        {"kind 5", {0xA5}},
        {"kind 6", {0xC1}},
        {"kind 7", {0xFF}},
        {"invalid after good blocks", {0x02, 0x41, 0x42, 0x45, 0xE0}},
        {"literal cut", {0x05, 0x41, 0x42}},
        {"run without its byte", {0x01, 0x41, 0x23}},
        {"a plain TLV body", {0xDF, 0x82, 0x08, 0x03, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Expanded e = Expand(c.in, 200);
        EXPECT_EQ(e.result, kDecompressInvalidData);
        // The length stays unwritten even when valid blocks came before the bad one.
        EXPECT_EQ(e.outLen, 0xBEEF);
    }
}

// Arbitrary bytes never make the decoder read or write out of bounds, and
// whatever it accepts stays within the capacity less its margin.
TEST(Decompression, ArbitraryInput) {
    std::mt19937 rng(99);
    for (int round = 0; round < 5000; ++round) {
        Bytes in(rng() % 200);
        for (auto& b : in) b = static_cast<uint8_t>(rng());
        uint16_t capacity = static_cast<uint16_t>(rng() % 400);
        Expanded e = Expand(in, capacity);
        if (e.result == 0) {
            if (e.outLen > 0) {
                // Empty results are exempt because an empty body succeeds at a capacity below the
                // margin.
                ASSERT_LE(e.outLen + kDecompressMargin, capacity);
            }
            for (size_t i = e.outLen; i < capacity; ++i) ASSERT_EQ(e.out[i], 0xEE);
        } else {
            ASSERT_TRUE(e.result == kDecompressInvalidData || e.result == kDecompressResourceProblem);
        }
    }
}

}  // namespace
