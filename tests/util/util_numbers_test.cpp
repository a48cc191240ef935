// Strings, BCD, hex texts, integer readers and checksums.
#include "VovUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The size counts the terminator, so at most size - 1 characters are copied: "abcdef" with size 3
// gives "ab". Unlike strncpy, the copy is terminated even when cut short, and the rest of the
// buffer is not padded. Size 0 leaves no room for a terminator, so nothing is written at all.
TEST(UtilCopy, BoundedCopyWritesOnlyWithinSize) {
    struct Case {
        const char* src;
        uint64_t size;
        std::string expect;  // the buffer's first bytes afterwards ('#' untouched)
    } cases[] = {
        {"abc", 1, std::string("\0###", 4)},
        {"abc", 10, std::string("abc\0#", 5)},
        {"abc", 4, std::string("abc\0#", 5)},
        {"abcdef", 3, std::string("ab\0###", 6)},
        {"", 5, std::string("\0#", 2)},
        {"abc", 0, std::string("####", 4)},
    };
    for (const auto& c : cases) {
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(CopyStringBounded(buf, c.src, c.size), buf);
        EXPECT_EQ(std::string(buf, c.expect.size()), c.expect) << c.src << " size " << c.size;
    }
}

// Blanks here are space, TAB, CR and LF. Those between other characters stay, and a text made up
// of blanks becomes empty.
TEST(UtilCopy, TrimRemovesBlanksAtBothEnds) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  abc  ", "abc"}, {"\t\r\nab c\r\n", "ab c"}, {" \t\r\n", ""}, {"", ""}, {"x", "x"},
        {"a\tb", "a\tb"},
    };
    for (const auto& c : cases) {
        char buf[32];
        // TrimText edits its argument in place, so it needs a writable copy of the literal.
        CopyStringBounded(buf, c.in, sizeof buf);
        TrimText(buf);
        EXPECT_STREQ(buf, c.out) << "[" << c.in << "]";
    }
}

// The count is in bytes, two digits each, with the lowest digits in the last byte. Short values
// get leading zeros, and digits that do not fit are dropped from the front without any error: 1234
// in one byte leaves 0x34.
TEST(UtilBcd, IntToBcdFillsFromTheEnd) {
    struct Case {
        uint64_t value;
        uint16_t count;
        Bytes expect;
    } cases[] = {
        {1234, 1, {0x34}},
        {7, 3, {0x00, 0x00, 0x07}},
        {123456, 3, {0x12, 0x34, 0x56}},
        {4294967295u, 5, {0x42, 0x94, 0x96, 0x72, 0x95}},
        {0, 2, {0x00, 0x00}},
    };
    for (const auto& c : cases) {
        uint8_t buf[8];
        std::memset(buf, 0xEE, sizeof buf);
        IntToBcd(static_cast<uint32_t>(c.value), buf, c.count);
        EXPECT_EQ(Bytes(buf, buf + c.count), c.expect) << c.value;
        EXPECT_EQ(buf[c.count], 0xEE) << "wrote past the count";
    }
    // UINT64_MAX has 20 digits, 18446744073709551615, which fill ten bytes exactly. Reading them
    // back must not lose the top digit.
    uint8_t big[10];
    UInt64ToBcd(UINT64_MAX, big, 10);
    EXPECT_EQ(Bytes(big, big + 10), (Bytes{0x18, 0x44, 0x67, 0x44, 0x07, 0x37, 0x09, 0x55, 0x16, 0x15}));
    EXPECT_EQ(BcdToUInt64(big, 10), UINT64_MAX);
}

TEST(UtilBcd, BcdReaders) {
    const uint8_t a[] = {0x12, 0x34};
    EXPECT_EQ(BcdToInt(a, 2), 1234);
    // A count of 0 reads nothing and gives 0.
    EXPECT_EQ(BcdToInt(a, 0), 0);
    const uint8_t amount[] = {0x00, 0x00, 0x01, 0x23, 0x45, 0x67};
    EXPECT_EQ(BcdToUInt64(amount, 6), 1234567u);
    // Nibbles above 9 are read as they are.
    const uint8_t bad[] = {0xAF};
    // 0xAF counts as 10 * 10 + 15 = 115; the reader reports no error for it.
    EXPECT_EQ(BcdToInt(bad, 1), 115);

    // Here the count is in digits, and an odd one skips the first byte's high nibble: 01 23 with 3
    // digits gives "123", and 0x98 with 1 digit gives "8".
    struct Case {
        Bytes data;
        uint16_t digits;
        std::string expect;
    } cases[] = {
        {{0x01, 0x23}, 3, "123"},
        {{0x01, 0x23}, 4, "0123"},
        {{0x25, 0x12, 0x31}, 6, "251231"},
        {{0x98}, 1, "8"},
    };
    for (const auto& c : cases) {
        char buf[8];
        std::memset(buf, '#', sizeof buf);
        BcdToDigits(buf, c.data.data(), c.digits);
        // The guard comes directly after the digits, so BcdToDigits adds no terminator; a caller
        // who needs one must write it.
        EXPECT_EQ(std::string(buf, c.digits + 1), c.expect + "#");
    }
}

// Inputs far beyond the result types wrap like two's complement; under
// UBSan (ZEP_SANITIZE) any signed overflow would abort the test.
TEST(UtilBcd, OversizedInputsWrapWithoutOverflow) {
    uint8_t nines[10];
    std::memset(nines, 0x99, sizeof nines);
    EXPECT_EQ(BcdToInt(nines, 10), 1661992959);                  // (10^20 - 1) mod 2^32
    EXPECT_EQ(BcdToUInt64(nines, 10), 7766279631452241919ull);   // (10^20 - 1) mod 2^64
    // 99999999999 - 23 * 2^32 = 1215752191.
    EXPECT_EQ(DigitsToInt("99999999999", 11), 1215752191);
    // 2147483648 is 2^31, one more than an int can hold, so it wraps to the lowest value.
    EXPECT_EQ(DigitsToInt("2147483648", 10), INT_MIN);
    EXPECT_EQ(TextToInt64("99999999999999999999", 20), 7766279631452241919ll);
    // The count of 21 includes the sign. The negative result mirrors the positive one above, so
    // the sign is applied to the wrapped number.
    EXPECT_EQ(TextToInt64("-99999999999999999999", 21), -7766279631452241919ll);
    // This value is valid, but its digits alone already exceed INT64_MAX. Building them as a
    // signed number and negating afterwards would overflow.
    EXPECT_EQ(TextToInt64("-9223372036854775808", 20), INT64_MIN);
    EXPECT_EQ(TextToInt64("9223372036854775808", 19), INT64_MIN);
    EXPECT_EQ(TextToUInt64("18446744073709551615", 20), UINT64_MAX);
    // 2^64 wraps to exactly 0, so a zero result does not prove that the text was zero.
    EXPECT_EQ(TextToUInt64("18446744073709551616", 20), 0u);
}

// The count alone ends the number, so the digits may sit inside a longer text without a
// terminator: the first two of "251231" give 25.
TEST(UtilNumbers, DigitsToIntReadsExactlyCount) {
    EXPECT_EQ(DigitsToInt("251231", 2), 25);
    EXPECT_EQ(DigitsToInt("251231", 6), 251231);
    EXPECT_EQ(DigitsToInt("007", 3), 7);
    EXPECT_EQ(DigitsToInt("9", 0), 0);
}

// Both readers skip leading spaces, CR and LF, then stop at the first character that is not a
// digit, a NUL included. Skipped blanks and the sign use up the count. The signed reader takes one
// sign directly before the digits, so "+-5" and "- 5" give 0. The unsigned reader takes none: even
// "+5" gives 0.
TEST(UtilNumbers, TextToInt64AndUInt64) {
    struct Case {
        std::string text;
        uint16_t count;
        int64_t s;
        uint64_t u;
    } cases[] = {
        {"-12", 3, -12, 0},
        {"  +7x", 5, 7, 0},
        {"-", 1, 0, 0},
        {" 42", 3, 42, 42},
        {"-5", 2, -5, 0},
        {"+5", 2, 5, 0},
        {"12345", 3, 123, 123},          // the count ends the number
        {" \r\n9", 4, 9, 9},
        {"\t9", 2, 0, 0},                 // a TAB is not skipped
        {"   ", 2, 0, 0},
        {"+-5", 3, 0, 0},
        {"- 5", 3, 0, 0},
        {"0012", 4, 12, 12},
        {std::string("7\0" "8", 3), 3, 7, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToInt64(c.text.data(), c.count), c.s) << "[" << c.text << "]";
        EXPECT_EQ(TextToUInt64(c.text.data(), c.count), c.u) << "[" << c.text << "]";
    }
}

// Unlike the counted readers, this one needs a terminated text, skips TAB, VT and FF as well, and
// stops at the limits instead of wrapping: 2147483648 gives INT32_MAX. Overflow must be judged by
// value and not by length, since a long run of leading zeros before 42 still gives 42.
TEST(UtilNumbers, DecimalTextToInt32ReadsLikeAtoiAndClamps) {
    struct Case {
        const char* text;
        int32_t expect;
    } cases[] = {
        {"0", 0},
        {"123", 123},
        {" \t\n\v\f\r+12abc", 12},
        {"  -0012", -12},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"+ 5", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999", INT32_MIN},
        {"000000000000000000000000042", 42},
    };
    for (const auto& c : cases) EXPECT_EQ(DecimalTextToInt32(c.text), c.expect) << "[" << c.text << "]";
    // A null pointer counts as an empty text.
    EXPECT_EQ(DecimalTextToInt32(nullptr), 0);
}

TEST(UtilNumbers, SwapBytes) {
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    // The top bit is set here, so a signed right shift in the swap would smear ones over the other
    // bytes.
    EXPECT_EQ(SwapBytes32(0xFF000001u), 0x010000FFu);
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
}

TEST(UtilHex, BytesToHexTextIsUpperCaseWithoutTerminator) {
    const uint8_t data[] = {0x00, 0x0A, 0xFF, 0x5c};
    char buf[10];
    std::memset(buf, '#', sizeof buf);
    BytesToHexText(buf, data, 4);
    // Each byte takes two characters, leading zero included, so 4 bytes need 8. The ninth is still
    // the fill, and callers must terminate the text themselves.
    EXPECT_EQ(std::string(buf, 9), "000AFF5C#");
}

// The count is in characters, and (count + 1) / 2 bytes are written. Packing starts from the left,
// so an odd count leaves the last low nibble 0: "12345" gives 12 34 50. BcdToDigits treats odd
// counts the other way round, skipping the first nibble. Bad characters are not reported.
TEST(UtilHex, HexTextToPacked) {
    struct Case {
        const char* text;
        uint16_t count;
        Bytes expect;
    } cases[] = {
        {"251203", 6, {0x25, 0x12, 0x03}},
        {"12345", 5, {0x12, 0x34, 0x50}},
        {"aBcF", 4, {0xAB, 0xCF}},
        {"G5", 2, {0x05}},   // a bad high character gives 0
        {"5G", 2, {0x50}},   // a bad low character adds nothing
        {"1430", 4, {0x14, 0x30}},
    };
    for (const auto& c : cases) {
        uint8_t buf[8];
        std::memset(buf, 0xEE, sizeof buf);
        HexTextToPacked(buf, c.text, c.count);
        EXPECT_EQ(Bytes(buf, buf + c.expect.size()), c.expect) << c.text;
        EXPECT_EQ(buf[c.expect.size()], 0xEE) << c.text;
    }
}

TEST(UtilHex, DigitsAndPairs) {
    const std::string hex = "0123456789abcdefABCDEF";
    // The counter is an int because a char could not reach the end value 128. Negative values are
    // included since char may be signed, and a lookup indexed by it would then go out of range.
    for (int c = -128; c < 128; ++c)
        EXPECT_EQ(IsHexDigit(static_cast<char>(c)), c != 0 && hex.find(static_cast<char>(c)) != std::string::npos) << c;
    // The first argument is the high nibble, and either letter case is accepted.
    EXPECT_EQ(HexPairToByte('0', 'A'), 0x0A);
    EXPECT_EQ(HexPairToByte('f', 'e'), 0xFE);
    EXPECT_EQ(HexPairToByte('9', '9'), 0x99);
}

// Returns the number of bytes written, or -1. An odd length is rejected before anything is stored,
// but a bad pair is only found on reaching it: "0aff0G12" leaves 0A FF behind. After -1 the buffer
// must not be taken as unchanged. An empty text is valid and gives 0.
TEST(UtilHex, HexTextToBytes) {
    struct Case {
        const char* text;
        int result;
        Bytes written;  // bytes expected at the start of the buffer
    } cases[] = {
        {"0AFF", 2, {0x0A, 0xFF}},
        {"0AF", -1, {0xEE}},         // odd length: nothing is written
        {"0G", -1, {0xEE}},
        {"0aff0G12", -1, {0x0A, 0xFF, 0xEE}},  // bytes before the bad pair stay
        {"", 0, {0xEE}},
        {"deadBEEF", 4, {0xDE, 0xAD, 0xBE, 0xEF, 0xEE}},
    };
    for (const auto& c : cases) {
        uint8_t buf[8];
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(HexTextToBytes(buf, c.text), c.result) << c.text;
        EXPECT_EQ(Bytes(buf, buf + c.written.size()), c.written) << c.text;
    }
}

TEST(UtilChecksum, Lrc) {
    const uint8_t a[] = {0x01, 0x02, 0x03};
    EXPECT_EQ(CalcLrc(a, 3), 0x00);
    const uint8_t b[] = {0x02, 0x10, 0x41, 0x03};
    // 02 ^ 10 = 12, then ^ 41 = 53, then ^ 03 = 50, all in hex.
    EXPECT_EQ(CalcLrc(b, 4), 0x50);
    EXPECT_EQ(CalcLrc(b, 0), 0x00);
    // Every length up to a few words and a frame's, from every alignment:
    // the XOR of all the bytes, whatever the grouping.
    std::vector<uint8_t> bytes(600);
    // As 37 is odd, 256 bytes in a row all differ, so reading a neighbour in place of the right
    // byte changes the result. The largest start and length, 7 + 541 = 548, stay within the 600
    // bytes.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t start = 0; start < 8; ++start) {
        for (size_t n : {1, 7, 8, 9, 15, 16, 17, 31, 33, 541}) {
            uint8_t want = 0;
            // The plain byte loop is the reference that any faster grouping has to match.
            for (size_t i = 0; i < n; ++i) want = static_cast<uint8_t>(want ^ bytes[start + i]);
            EXPECT_EQ(CalcLrc(bytes.data() + start, n), want) << start << " " << n;
        }
    }
}

TEST(UtilChecksum, Crc16CcittFalse) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x29B1 is the published check value of this CRC for the digits 1 to 9.
    EXPECT_EQ(CalcCrc16(check, 9), 0x29B1);
    // An empty input returns the start value 0xFFFF. The chunk loop below relies on this: with
    // split 0 it passes that value on, and with split 9 it adds an empty chunk that must change
    // nothing.
    EXPECT_EQ(CalcCrc16(check, 0), 0xFFFF);
    const uint8_t a[] = {'A'};
    EXPECT_EQ(CalcCrc16(a, 1), 0xB915);
    // Each byte value occurs once, so bytes with the top bit set are covered too.
    uint8_t all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(CalcCrc16(all, 256), 0x3FBD);
    // Continuing in chunks gives the CRC of the whole.
    for (uint16_t split = 0; split <= 9; ++split)
        EXPECT_EQ(CalcCrc16Update(CalcCrc16(check, split), check + split, static_cast<uint16_t>(9 - split)),
                  0x29B1)
            << split;
}

}  // namespace
