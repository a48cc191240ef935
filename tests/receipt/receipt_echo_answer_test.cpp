// The echo answer's reading: its parts are read in turn (clock, the required
// three, either version, the optional rest), each verdict stopping what
// follows it, and a cut answer keeps what stood ahead of the cut.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FiscalDocuments.h"
#include "TlvBuilder.h"

namespace {

using zeptest::TlvList;

// Tags of the echo answer.
constexpr uint32_t kDate = 0xDF8209, kTime = 0xDF820A, kResult = 0xDFEF06, kStatus = 0xDFEF04,
                   kKeyCheck = 0xDFEF0E, kVersion = 0xDFEF0B, kNewVersion = 0xDFEF14, kMtu = 0xDFEF10;

// Bits to be joined with |, so one number describes a whole answer. Zero still gives date, status
// and MTU, but neither version. kCutAtEnd adds a tag with length 0x10, sixteen bytes, followed by
// a single value byte.
enum Part : unsigned { kNoDate = 1, kNoStatus = 2, kEmptyStatus = 4, kOldVersion = 8, kNewVersionOnly = 16,
                       kNoMtu = 32, kCutAtEnd = 64 };

// Appends the parts in the order the reader takes them, so leaving one out shows where the reading
// stops. Time, result and key check are there whatever the bits say.
TlvList Answer(unsigned parts) {
    TlvList t;
    // Packed decimal: the byte 0x26 has to come out as year 26, not 38.
    if (!(parts & kNoDate)) t.Bytes(kDate, {0x26, 0x12, 0x28});
    t.Bytes(kTime, {0x10, 0x20, 0x30});
    t.Bcd(kResult, 1234, 4);
    // An empty status is a tag without a value, a different case from no tag at all; it wins if
    // both bits are set.
    if (parts & kEmptyStatus)
        t.Empty(kStatus);
    else if (!(parts & kNoStatus))
        t.Bytes(kStatus, {1, 2, 3, 4});
    t.Bytes(kKeyCheck, {9, 8, 7, 6, 5, 4, 3, 2});
    if (parts & kOldVersion) t.Text(kVersion, "1.0.7");
    if (parts & kNewVersionOnly) t.Text(kNewVersion, "2.1.0");
    // Low byte first: 00 04 is read as 0x0400, which is 1024.
    if (!(parts & kNoMtu)) t.Bytes(kMtu, {0x00, 0x04});
    // A TLV whose length runs past the answer's end.
    if (parts & kCutAtEnd) t.bytes.insert(t.bytes.end(), {0xDF, 0xEF, 0x12, 0x10, 0x01});
    return t;
}

}  // namespace

TEST(EchoAnswer, PartsReadInTurn) {
    struct Case {
        const char* name;
        unsigned parts;
        uint32_t rc;
        bool clock, retcode, status, kvc, mtu;
        const char* version;
        const char* newVersion;
    };
    // After a missing required part the later flags are false although Answer still sends those
    // parts: without a status, the key check, version and MTU are in the bytes but must stay
    // unread.
    const Case cases[] = {
        {"whole, old version", kOldVersion, 0, true, true, true, true, true, "1.0.7", ""},
        {"new version only", kNewVersionOnly, 0, true, true, true, true, true, "", "2.1.0"},
        {"both versions", kOldVersion | kNewVersionOnly, 0, true, true, true, true, true, "1.0.7", "2.1.0"},
        {"no MTU (optional)", kOldVersion | kNoMtu, 0, true, true, true, true, false, "1.0.7", ""},
        {"no date", kNoDate | kOldVersion, 0x823, false, false, false, false, false, "", ""},
        {"no status", kNoStatus | kOldVersion, 0x823, true, true, false, false, false, "", ""},
        {"empty status", kEmptyStatus | kOldVersion, 0x823, true, true, false, false, false, "", ""},
        {"neither version", 0, 0x823, true, true, true, true, false, "", ""},
        {"cut after the MTU", kOldVersion | kCutAtEnd, 0x823, true, true, true, true, true, "1.0.7", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TlvList a = Answer(c.parts);
        ST_ECHO echo;
        // Unread fields are compared with these zeroes below.
        memset(&echo, 0, sizeof echo);
        EXPECT_EQ(c.rc, ReadEchoAnswer(a.bytes.data(), a.size(), &echo));
        EXPECT_EQ(c.clock ? 26 : 0, echo.date.year);
        EXPECT_EQ(c.clock ? 12 : 0, echo.date.month);
        EXPECT_EQ(c.clock ? 30 : 0, echo.time.second);
        EXPECT_EQ(c.retcode ? 1234u : 0u, echo.retcode);
        const uint8_t status[4] = {1, 2, 3, 4}, none[8] = {};
        // Compared as bytes in answer order, so no integer value of the status is assumed.
        EXPECT_EQ(0, memcmp(&echo.status, c.status ? status : none, 4));
        const uint8_t kvc[8] = {9, 8, 7, 6, 5, 4, 3, 2};
        EXPECT_EQ(0, memcmp(echo.kvc, c.kvc ? kvc : none, 8));
        EXPECT_EQ(c.mtu ? 0x0400 : 0, echo.mtuSize);
        // The search for the terminator stops at 16 characters, so a text without one is still
        // bounded.
        EXPECT_EQ(std::string(c.version), std::string(echo.szEcrVersion, strnlen(echo.szEcrVersion, 16)));
        EXPECT_EQ(std::string(c.newVersion), std::string(echo.szEcrNewVersion, strnlen(echo.szEcrNewVersion, 16)));
    }
}
