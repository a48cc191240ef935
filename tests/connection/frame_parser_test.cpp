// The receive state machine and the masking of dumps, fed from buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <cctype>
#include <cstring>
#include <vector>

#include "SimTransport.h"
#include "VovLink.h"
#include "ZepLinkNames.h"

namespace {

using simecr::Bytes;

// Feeds the chunks in order as ReceiveFrame would; a lone busy byte is taken
// as followed when `followed` says so. Returns the result and the data.
struct Outcome {
    uint32_t code;
    Bytes data;
};

// The return value is the parser's final code, or kMore when the chunks run out before a decision,
// so a truncated input shows up as a non-zero code.
Outcome FeedAll(bool tcp, const std::vector<Bytes>& chunks, int32_t capacity = 24576,
            bool followed = false) {
    // The buffer is one byte longer than the capacity the parser is told about, and is filled with
    // 0xEE rather than zeros so that untouched bytes can be told from copied ones.
    Bytes data(static_cast<size_t>(capacity) + 1, 0xEE);
    CVovFrameParser p(nullptr, data.data(), capacity, tcp);
    uint32_t r = CVovFrameParser::kMore;
    for (const Bytes& c : chunks) {
        r = p.Feed(c.data(), static_cast<uint32_t>(c.size()));
        // A lone 0x11 is ambiguous on TCP: BUSY, or the high byte of a length. The parser leaves
        // that to its caller, so this must run before the kMore test below; the answer may be
        // kMore again, and then the next chunk is fed.
        if (r == CVovFrameParser::kLoneBusy) r = p.ResolveLoneBusy(followed);
        // kNoStx is an intermediate result as well; RejectNoStx turns it into the code the table
        // expects for noise before a frame.
        if (r == CVovFrameParser::kNoStx) r = p.RejectNoStx(0);
        // Chunks after a decision are never fed.
        if (r != CVovFrameParser::kMore) break;
    }
    // Data is kept only on success. A failed parse gives an empty vector, so comparing the data
    // with a non-empty value also proves that the code was 0.
    data.resize(r == 0 ? static_cast<size_t>(p.Received()) : 0);
    return {r, data};
}

// Builds STX, a two-byte length with the high byte first, the data, the LRC over the data alone,
// then ETX. kFive becomes 02 00 05 10 20 30 40 55 15 03, so its LRC is at index 8 and its ETX at
// index 9. Data must stay below 65536 bytes, as higher length bits are dropped.
Bytes SerialFrame(const Bytes& d) {
    Bytes f;
    f.reserve(d.size() + 5);
    f.push_back(0x02);
    f.push_back(static_cast<uint8_t>(d.size() >> 8));
    f.push_back(static_cast<uint8_t>(d.size()));
    for (uint8_t b : d) f.push_back(b);
    f.push_back(simecr::Lrc(d.data(), d.size()));
    f.push_back(0x03);
    return f;
}

const Bytes kFive = {0x10, 0x20, 0x30, 0x40, 0x55};

TEST(FrameParser, SerialFrameInAnySplitGivesItsData) {
    Bytes f = SerialFrame(kFive);
    // One chunk, the reads the receiver asks for, and one byte at a time.
    EXPECT_EQ(kFive, FeedAll(false, {f}).data);
    // The cuts of 1, 2 and 7 bytes are the values WantBytes gives for this frame.
    EXPECT_EQ(kFive, FeedAll(false, {Bytes(f.begin(), f.begin() + 1), Bytes(f.begin() + 1, f.begin() + 3),
                                 Bytes(f.begin() + 3, f.end())}).data);
    std::vector<Bytes> single;
    for (uint8_t b : f) single.push_back({b});
    Outcome o = FeedAll(false, single);
    // The code is checked here too, so that a failure shows the reason and not only missing data.
    EXPECT_EQ(0u, o.code);
    EXPECT_EQ(kFive, o.data);
}

TEST(FrameParser, AsksForExactlyWhatTheFrameStillLacks) {
    uint8_t data[16];
    CVovFrameParser serial(nullptr, data, sizeof data, false);
    EXPECT_EQ(1u, serial.WantBytes());   // STX or a control byte
    uint8_t stx = 0x02, len[2] = {0x00, 0x05}, two[2] = {0x10, 0x20};
    serial.Feed(&stx, 1);
    EXPECT_EQ(2u, serial.WantBytes());
    serial.Feed(len, 2);
    EXPECT_EQ(7u, serial.WantBytes());   // five data bytes, LRC, ETX
    serial.Feed(two, 2);
    // Two of the seven bytes have arrived, which leaves three data bytes, LRC and ETX. WantBytes
    // must shrink with each partial read, or a receiver would wait for bytes that never come.
    EXPECT_EQ(5u, serial.WantBytes());

    CVovFrameParser tcp(nullptr, data, sizeof data, true);
    // TCP has no STX, so the first request is already the two length bytes.
    EXPECT_EQ(2u, tcp.WantBytes());
    tcp.Feed(len, 2);
    EXPECT_EQ(6u, tcp.WantBytes());      // five data bytes, LRC
}

struct BadCase {
    const char* name;
    bool tcp;
    std::vector<Bytes> chunks;
    uint32_t code;
};
// GoogleTest finds this overload through the argument's namespace, so it must stay in the same one
// as BadCase; without it a failing case is printed as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }


class FrameParserFaults : public ::testing::TestWithParam<BadCase> {};

TEST_P(FrameParserFaults, GiveTheirCode) {
    const BadCase& c = GetParam();
    EXPECT_EQ(c.code, FeedAll(c.tcp, c.chunks).code) << c.name;
}

// The frame is taken by value, so the caller's copy stays intact. The index is not checked and
// must lie inside the frame.
Bytes WithByte(Bytes f, size_t at, uint8_t v) {
    f[at] = v;
    return f;
}

// The serial length 0x6001 is 24577, one more than FeedAll's default capacity of 24576, so it
// tests the exact limit. The bad LRC puts 0x00 where kFive needs 0x15. The lone TCP 0x11 ends as
// BUSY because FeedAll resolves it as not followed by default.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameParserFaults,
    ::testing::Values(
        BadCase{"EOT", false, {{0x04}}, DLL_RETCODE_ERROR_EOT},
        BadCase{"BUSY", false, {{0x11}}, DLL_RETCODE_RECV_BUSY},
        BadCase{"noise before STX", false, {{0x15, 0x02, 0x00}}, DLL_RETCODE_ERROR_STX},
        BadCase{"bad LRC", false, {WithByte(SerialFrame(kFive), 8, 0x00)}, DLL_RETCODE_ERROR_CRC},
        BadCase{"bad ETX", false, {WithByte(SerialFrame(kFive), 9, 0x7F)}, DLL_RETCODE_ERROR_ETX},
        BadCase{"length past the buffer", false, {{0x02, 0x60, 0x01}}, DLL_RETCODE_LENGHT_ERR},
        BadCase{"TCP bad LRC", true, {{0x00, 0x01, 0x33, 0x00}}, DLL_RETCODE_ERROR_CRC},
        BadCase{"TCP length past the buffer", true, {{0xFF, 0xFF}}, DLL_RETCODE_LENGHT_ERR},
        BadCase{"TCP lone 0x11", true, {{0x11}}, DLL_RETCODE_RECV_BUSY}),
    [](const ::testing::TestParamInfo<BadCase>& i) {
        // GoogleTest accepts only letters, digits and underscores here, so "TCP lone 0x11" becomes
        // "TCP_lone_0x11". Names must still differ from each other after the replacement.
        std::string n = i.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(FrameParser, LengthErrorComesBeforeAnyDataIsCopied) {
    Bytes data(8, 0xEE);
    CVovFrameParser p(nullptr, data.data(), 4, false);
    Bytes f = SerialFrame(kFive);   // 5 bytes into a capacity of 4
    EXPECT_EQ(DLL_RETCODE_LENGHT_ERR, p.Feed(f.data(), static_cast<uint32_t>(f.size())));
    // All eight bytes must still be 0xEE, including the four that would have fitted: the length is
    // refused as a whole, not cut to the capacity.
    EXPECT_EQ(Bytes(8, 0xEE), data);
}

// With length 0 there is no data phase, and the LRC over nothing is 0x00. A parser that waited for
// a first data byte would take the LRC for it.
TEST(FrameParser, EmptyFrameGoesStraightToItsLrc) {
    Outcome serial = FeedAll(false, {{0x02, 0x00, 0x00, 0x00, 0x03}});
    EXPECT_EQ(0u, serial.code);
    // Empty data is also what FeedAll returns on failure, so this line means something only
    // together with the code above.
    EXPECT_TRUE(serial.data.empty());
    EXPECT_EQ(0u, FeedAll(true, {{0x00, 0x00, 0x00}}).code);
}

TEST(FrameParser, TcpLengthHighOf0x11IsALengthWhenMoreFollows) {
    // 0x1105 is 4357 bytes, chosen so that the high length byte equals the BUSY value 0x11.
    Bytes d(0x1105, 0x5A);
    Bytes f = {0x11, 0x05};
    f.insert(f.end(), d.begin(), d.end());
    f.push_back(simecr::Lrc(d.data(), d.size()));
    // In one chunk with the next byte, and alone with the next byte in time.
    EXPECT_EQ(d, FeedAll(true, {f}).data);
    // The first chunk is the 0x11 alone. Passing true for followed stands for the next byte
    // arriving in time, so the parser must keep the 0x11 as the length's high byte and go on.
    Outcome apart = FeedAll(true, {Bytes(f.begin(), f.begin() + 1), Bytes(f.begin() + 1, f.end())},
                        24576, true);
    EXPECT_EQ(0u, apart.code);
    EXPECT_EQ(d, apart.data);
}

TEST(FrameParser, BytesAfterADecisionAreNotLookedAt) {
    Bytes f = SerialFrame(kFive);
    // At the start of a frame 0x04 would end the parse with the EOT code; after the ETX it must
    // change neither the result nor the received count.
    f.push_back(0x04);
    f.push_back(0x15);
    Outcome o = FeedAll(false, {f});
    EXPECT_EQ(0u, o.code);
    EXPECT_EQ(kFive, o.data);
}

// ---------------------------------------------------------------------------
// Masking.

constexpr uint32_t kSupervisorPassword = 0xDFEFA4;   // a secret tag
const Bytes kSecret = {'S', 'E', 'C', 'R', 'E', 'T'};

// The output has exactly the input's size, because masking replaces bytes in place and never
// shortens a dump.
Bytes Masked(LinkView view, const Bytes& in) {
    Bytes out(in.size());
    MaskLinkBytes(view, in.data(), in.size(), out.data());
    return out;
}

bool Contains(const Bytes& hay, const Bytes& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The secret sits inside a group, so the mask has to descend into nested values. The group holds
// 10 bytes of secret item and 8 bytes of ordinary item; its 3-byte header makes the body 21 bytes,
// and the 12-byte serial with 4 bytes of type and length makes the message 37.
Bytes PlainMessageWithSecret(uint32_t type) {
    Bytes inner = simecr::Tlv(kSupervisorPassword, kSecret);
    Bytes other = simecr::Tlv(0xDFEF04, {1, 2, 3, 4});
    inner.insert(inner.end(), other.begin(), other.end());
    return simecr::Message("SERIAL000001", type, simecr::Tlv(0xDF6E, inner));
}

TEST(LinkMask, SecretValuesOfPlainMessagesBecomeStarsAndNothingElseChanges) {
    Bytes m = PlainMessageWithSecret(0xFF8A81);
    Bytes frame = SerialFrame(m);
    Bytes out = Masked(LinkView::SerialFrame, frame);
    ASSERT_EQ(frame.size(), out.size());
    EXPECT_FALSE(Contains(out, kSecret));
    EXPECT_TRUE(Contains(out, Bytes(kSecret.size(), '*')));
    size_t changed = 0;
    // Counting differences catches masking that goes too far as well as too little. It works
    // because no letter of the secret is itself a star.
    for (size_t i = 0; i < out.size(); ++i) changed += out[i] != frame[i];
    EXPECT_EQ(kSecret.size(), changed);   // serial number, tags, other values, LRC, ETX stay

    // Dropping the STX and the ETX from the serial frame leaves length, data and LRC, which is the
    // TCP form.
    Bytes tcp(frame.begin() + 1, frame.end() - 1);
    EXPECT_FALSE(Contains(Masked(LinkView::TcpFrame, tcp), kSecret));
    EXPECT_FALSE(Contains(Masked(LinkView::Message, m), kSecret));
    // The body view starts after the 12-byte serial and the 4 bytes of type and length.
    Bytes body(m.begin() + 12 + 4, m.end());
    EXPECT_FALSE(Contains(Masked(LinkView::Body, body), kSecret));
}

TEST(LinkMask, AFrameCutInsideASecretValueHidesWhatCameOfIt) {
    Bytes frame = SerialFrame(PlainMessageWithSecret(0xFF8A81));
    // STX and length, serial, type and length, group header, tag and length, 3 of 6 bytes.
    Bytes cut(frame.begin(), frame.begin() + 3 + 12 + 4 + 3 + 4 + 3);
    // The declared lengths run past the end of the cut dump. The mask must cover the bytes that
    // are there and not give up because the value is incomplete.
    EXPECT_FALSE(Contains(Masked(LinkView::SerialFrame, cut), Bytes(kSecret.begin(), kSecret.begin() + 3)));
}

TEST(LinkMask, CiphertextAndControlBytesStayAsTheyAre) {
    // The content is really readable here; only the type differs from the plain message. This
    // shows that the type decides whether the mask looks inside.
    Bytes enc = SerialFrame(PlainMessageWithSecret(0xFF8B81));   // encrypted type: shown as sent
    EXPECT_EQ(enc, Masked(LinkView::SerialFrame, enc));
    EXPECT_EQ(Bytes({0x06}), Masked(LinkView::SerialFrame, {0x06}));
    EXPECT_EQ(Bytes({0x57}), Masked(LinkView::TcpFrame, {0x57}));
}

TEST(LinkMask, CompressedPlainBodiesAreHiddenWhole) {
    Bytes m = simecr::Message("SERIAL000001", 0xFF9A81, {0x06, 'S', 'E', 'C', 'R', 'E', 'T'});
    Bytes out = Masked(LinkView::Message, m);
    // The body's first byte is starred along with the six letters, since tags cannot be located in
    // compressed data. The 16 bytes of header before it stay readable.
    EXPECT_EQ(Bytes(7, '*'), Bytes(out.end() - 7, out.end()));
    EXPECT_EQ(Bytes(m.begin(), m.end() - 7), Bytes(out.begin(), out.end() - 7));
}

}  // namespace
