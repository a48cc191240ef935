// Dates, clocks and version texts.
#include "VovUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// POSIX rules, so the tests do not depend on the tz database: UTC, a zone
// ahead of UTC, one behind with DST, one far ahead with southern DST, and
// one whose DST starts at midnight (00:00 does not exist that day).
const char* const kZones[] = {
    "UTC0",
    "<+03>-3",
    "EST5EDT,M3.2.0,M11.1.0",
    "NZST-12NZDT,M9.5.0,M4.1.0/3",
    "<-03>3<-02>,M10.3.0/0,M2.3.0/0",
};

// The zone is process-wide state and nothing here restores it, so each test that depends on local
// time sets its own first. tzset() makes the C library reread TZ; localtime_r need not do that by
// itself.
void SetZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

// Takes a calendar month of 1 to 12 and a full year, and shifts both to what struct tm counts
// from. The -1 in tm_isdst lets mktime decide whether DST applies; a fixed 0 would put summer
// dates an hour off. The answer depends on the zone set last.
uint32_t LocalMidnightOf(int year, int month, int day) {
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = -1;
    return static_cast<uint32_t>(mktime(&t));
}

// Converts back through the C library rather than the functions under test, so an error in them
// cannot cancel itself out.
std::string LocalDateText(uint32_t v) {
    time_t t = v;
    struct tm tmv;
    localtime_r(&t, &tmv);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tmv.tm_year + 1900, tmv.tm_mon + 1,
                  tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    return buf;
}

class UtilZones : public ::testing::TestWithParam<const char*> {
protected:
    // Runs before each parameterised test, so the zone is in force before the first conversion.
    void SetUp() override { SetZone(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Zones, UtilZones, ::testing::ValuesIn(kZones));

// The expected result is the start of the following day, so the named day is still included in
// full. 25 12 31 therefore gives 2026-01-01 00:00:00, and 24 02 28 gives 29 February because 2024
// is a leap year. Two-digit years 00 to 99 mean 2000 to 2099.
TEST_P(UtilZones, BcdDateToTimeGivesMidnightEndingTheDay) {
    struct Case {
        Bytes bcd;
        const char* expect;  // local date and time of the result
    } cases[] = {
        {{0x25, 0x12, 0x31}, "2026-01-01 00:00:00"},
        {{0x25, 0x12, 0x03}, "2025-12-04 00:00:00"},
        {{0x24, 0x02, 0x28}, "2024-02-29 00:00:00"},
        {{0x23, 0x02, 0x28}, "2023-03-01 00:00:00"},
        {{0x00, 0x01, 0x01}, "2000-01-02 00:00:00"},
        {{0x99, 0x12, 0x31}, "2100-01-01 00:00:00"},
    };
    for (const auto& c : cases) {
        uint32_t v = BcdDateToTime(c.bcd.data());
        EXPECT_EQ(LocalDateText(v), c.expect);
    }
    const uint8_t end2025[] = {0x25, 0x12, 0x31};
    EXPECT_EQ(BcdDateToTime(end2025), LocalMidnightOf(2026, 1, 1));
    // Three zero bytes mean "no date" and must give 0, not a time worked out from month 0 and day
    // 0.
    const uint8_t zero[] = {0, 0, 0};
    EXPECT_EQ(BcdDateToTime(zero), 0u);
    // Year 2165 (bad nibbles) is past the 32-bit range.
    const uint8_t tooLate[] = {0xFF, 0x01, 0x01};
    // The year byte 0xFF reads as 15 * 10 + 15 = 165, hence 2165. The result must stop at the
    // largest 32-bit value; a wrapped one would look like an ordinary earlier date.
    EXPECT_EQ(BcdDateToTime(tooLate), 0xFFFFFFFFu);
}

// Every date of 2000-2099: text -> time is the first second of that local
// day, time -> text gives it back from any moment of the day, and the BCD
// form names the same date.
TEST_P(UtilZones, DateTextAndTimeAreInverses) {
    struct tm d;
    std::memset(&d, 0, sizeof d);
    d.tm_year = 100;
    d.tm_mon = 0;
    d.tm_mday = 1;
    // Noon exists on every day in all five zones and lies far from the DST changes, so it always
    // falls on the intended date.
    d.tm_hour = 12;
    d.tm_isdst = -1;
    for (;;) {
        // mktime also normalises d in place: 32 January becomes 1 February. The end test and the
        // text below rely on those corrected fields, and tm_year 200 is the year 2100.
        time_t noon = mktime(&d);
        if (d.tm_year >= 200) break;
        char text[32];
        std::snprintf(text, sizeof text, "%02d%02d%02d", d.tm_year % 100, d.tm_mon + 1, d.tm_mday);

        uint32_t v = DigitsDateToTime(text);
        char back[8];
        // The fill shows exactly what gets written: six digits, a terminator in byte 6, and byte 7
        // left alone.
        std::memset(back, '#', sizeof back);
        ASSERT_EQ(TimeToDateText(v, back), 6) << text;
        ASSERT_EQ(std::string(back, 8), std::string(text) + std::string("\0#", 2)) << text;
        // v was just shown to lie on this date, so if v - 1 lies on another one, v is the day's
        // first second. Checking for 00:00 instead would fail in the last zone, where one day a
        // year begins at 01:00.
        ASSERT_NE(std::string(text, 6), [&] {
            char prev[7];
            TimeToDateText(v - 1, prev);
            return std::string(prev, 6);
        }()) << "not the first second of " << text;
        ASSERT_EQ(TimeToDateText(static_cast<uint32_t>(noon), back), 6);
        ASSERT_EQ(std::string(back, 6), text);

        // The fourth byte is a guard, since TimeToBcdDate may write only three. HexTextToPacked
        // supplies the expected bytes by another route: "251231" packs to 25 12 31.
        uint8_t bcd[4] = {0, 0, 0, 0xEE};
        TimeToBcdDate(static_cast<uint32_t>(noon), bcd);
        uint8_t packed[3];
        HexTextToPacked(packed, text, 6);
        ASSERT_EQ(Bytes(bcd, bcd + 4), (Bytes{packed[0], packed[1], packed[2], 0xEE})) << text;

        // mktime stored the DST state it found, so hour and tm_isdst are set again. A stale flag
        // would move noon by an hour when the next day is across a DST change.
        d.tm_mday += 1;
        d.tm_hour = 12;
        d.tm_isdst = -1;
    }
}

TEST_P(UtilZones, DigitsDateSpecialValues) {
    // These are NUL bytes, not '0' characters; this is the text form of "no date".
    const char zeros[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(DigitsDateToTime(zeros), 0u);
    EXPECT_EQ(DigitsDateToTime("251231"), LocalMidnightOf(2025, 12, 31));
    EXPECT_EQ(DigitsDateToTime("240229"), LocalMidnightOf(2024, 2, 29));
    char text[7];
    // The largest input must still give six digits. The year is cut to two digits, so 2106 appears
    // as 06 and cannot be told from 2006 in the text.
    EXPECT_EQ(TimeToDateText(0xFFFFFFFFu, text), 6);  // 2106-02-07 in UTC
    EXPECT_EQ(std::string(text, 4), "0602");
    // "No date" survives the round trip.
    memset(text, 'x', sizeof text);
    // The return value is the text length, so 0 marks the missing date. The 'x' fill proves that
    // the six NUL bytes are really written.
    EXPECT_EQ(TimeToDateText(0, text), 0);
    EXPECT_EQ(0, memcmp(text, zeros, 6));
    EXPECT_EQ(DigitsDateToTime(text), 0u);
}

TEST(UtilDates, BcdToDateTimeKeepsTheTwoDigitYear) {
    VovDateTime rec;
    // The fill keeps a field that was never set from passing by chance.
    std::memset(&rec, 0x5A, sizeof rec);
    const uint8_t date[] = {0x25, 0x12, 0x03};
    const uint8_t time[] = {0x07, 0x58, 0x39};
    BcdToDateTime(&rec, date, time);
    // The year stays 25, while GetLocalDateTime stores the full year; the two kinds of record
    // cannot be compared directly.
    EXPECT_EQ(rec.year, 25);
    EXPECT_EQ(rec.month, 12);
    EXPECT_EQ(rec.day, 3);
    EXPECT_EQ(rec.hour, 7);
    EXPECT_EQ(rec.minute, 58);
    EXPECT_EQ(rec.second, 39);
}

// Flag 1 reads three bytes, year first, and writes day, month and a year starting with 20. Flag 0
// reads two bytes and writes their four digits in order. A bad byte keeps only its last two
// decimal digits: 0xFA is 15 * 10 + 10 = 160, printed as 60.
TEST(UtilDates, FormatBcdDate) {
    struct Case {
        int flag;
        Bytes data;
        std::string expect;
    } cases[] = {
        {1, {0x25, 0x12, 0x03}, "03122025"},
        {1, {0x00, 0x01, 0x31}, "31012000"},
        {0, {0x14, 0x05}, "1405"},
        {0, {0x00, 0x00}, "0000"},
        // Bad nibbles never make the text longer.
        {1, {0xFF, 0xAA, 0xFA}, "60102065"},
        {0, {0xFF, 0x9A}, "6500"},
    };
    for (const auto& c : cases) {
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(FormatBcdDate(buf, c.flag, c.data.data()), static_cast<int>(c.expect.size()));
        EXPECT_EQ(std::string(buf, c.expect.size() + 2), c.expect + std::string("\0#", 2));
    }
}

// The year decides first, then month, day and time, so 1 February beats 31 January. The last row
// needs the whole year compared: the low byte of 256 is 0, which would lose to 255. It also shows
// that a late time cannot outweigh an earlier date.
TEST(UtilDates, CompareBcdDateTime) {
    struct Case {
        VovDayRecord d1;
        Bytes t1;
        VovDayRecord d2;
        Bytes t2;
        int expect;
    } cases[] = {
        {{3, 12, 2025}, {7, 58, 3}, {3, 12, 2025}, {7, 58, 3}, 0},
        {{3, 12, 2025}, {7, 58, 3}, {3, 12, 2025}, {7, 58, 4}, -1},
        {{3, 12, 2025}, {8, 0, 0}, {3, 12, 2025}, {7, 59, 59}, 1},
        {{31, 12, 2024}, {23, 59, 59}, {1, 1, 2025}, {0, 0, 0}, -1},
        {{1, 2, 2025}, {0, 0, 0}, {31, 1, 2025}, {0, 0, 0}, 1},
        {{1, 1, 256}, {0, 0, 0}, {31, 12, 255}, {0xFF, 0xFF, 0xFF}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareBcdDateTime(&c.d1, c.t1.data(), &c.d2, c.t2.data()), c.expect);
        // Swapping the arguments must flip the sign, and equal moments must stay 0.
        EXPECT_EQ(CompareBcdDateTime(&c.d2, c.t2.data(), &c.d1, c.t1.data()), -c.expect);
    }
}

TEST(UtilClock, LocalDateTimeAndTicks) {
    // With local time equal to UTC, gmtime_r can supply the expected year.
    SetZone("UTC0");
    time_t before = time(nullptr);
    VovDateTime rec;
    std::memset(&rec, 0x5A, sizeof rec);
    EXPECT_EQ(GetLocalDateTime(&rec), &rec);
    VovDateTimeMs ms;
    EXPECT_EQ(GetLocalDateTimeMs(&ms), &ms);
    struct tm t;
    gmtime_r(&before, &t);
    EXPECT_EQ(rec.year, t.tm_year + 1900);
    // The fill byte 0x5A is 90, beyond each upper limit below, so an unset field fails.
    EXPECT_GE(rec.month, 1);
    EXPECT_LE(rec.month, 12);
    EXPECT_LE(rec.hour, 23);
    EXPECT_LE(rec.second, 59);
    EXPECT_EQ(ms.year, rec.year);
    EXPECT_LT(ms.millisecond, 1000);

    uint32_t t0 = GetTickCountMs();
    SleepMs(20);
    // Unsigned subtraction stays right if the counter wraps in between: from 0xFFFFFFFA to 14 is
    // still 20. Only a lower limit is checked, because a sleep may run longer.
    EXPECT_GE(static_cast<uint32_t>(GetTickCountMs() - t0), 20u);
}

// The size includes the terminator, so 4 leaves room for "v16". Spare room is filled with NUL
// bytes up to the size, and the byte after it must stay untouched.
TEST(UtilVersion, ExTextSizes) {
    struct Case {
        int32_t size;
        std::string expect;  // the first size bytes
    } cases[] = {
        {1, std::string("\0", 1)},
        {4, std::string("v16\0", 4)},
        {7, std::string("v16r29\0", 7)},
        {20, std::string("v16r29") + std::string(14, '\0')},
    };
    for (const auto& c : cases) {
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(GetDllVersionExText(buf, c.size), 0);
        EXPECT_EQ(std::string(buf, c.size + 1), c.expect + "#") << c.size;
    }
}

// Inputs have the layout of __DATE__ and __TIME__, where a one-digit day is padded with a blank.
// The stamp is year, month, day, hour and minute, two digits each, with seconds dropped: "Dec  3
// 2025" and "07:58:03" give 2512030758. An unknown month name becomes 00.
TEST(UtilVersion, StampFromCompileTexts) {
    struct Case {
        const char* date;
        const char* time;
        const char* expect;
    } cases[] = {
        {"Dec  3 2025", "07:58:03", "2512030758"},
        {"Jan 21 2024", "23:05:59", "2401212305"},
        {"Sep 30 2099", "00:00:00", "9909300000"},
        {"Xyz  1 2030", "12:34:56", "3000011234"},
    };
    for (const auto& c : cases) {
        char buf[12];
        std::memset(buf, '#', sizeof buf);
        FormatBuildStamp(buf, c.date, c.time);
        EXPECT_EQ(std::string(buf, 12), std::string(c.expect) + std::string("\0#", 2));
    }
}

// Each test runs in its own process, so these threads race for the first
// computation of the stamp.
TEST(UtilVersion, BuildStampIsTenDigitsAndStable) {
    std::atomic<bool> go{false};
    // Sized before the threads start, so each one writes its own element without a lock and
    // nothing is reallocated.
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value, since the loop changes i while the threads run.
        threads.emplace_back([&, i] {
            while (!go.load()) {
            }
            char buf[11];
            GetDllVersionText(buf, 11);
            seen[i] = std::string(buf, 11);
        });
    }
    go = true;
    // Joining first makes every thread's write visible before seen is read.
    for (auto& t : threads) t.join();

    const std::string stamp = seen[0];
    ASSERT_EQ(stamp.size(), 11u);
    EXPECT_EQ(stamp[10], '\0');
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
    int month = std::stoi(stamp.substr(2, 2)), day = std::stoi(stamp.substr(4, 2));
    int hour = std::stoi(stamp.substr(6, 2)), minute = std::stoi(stamp.substr(8, 2));
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59) << stamp;
    for (const auto& s : seen) EXPECT_EQ(s, stamp);

    char big[16];
    std::memset(big, '#', sizeof big);
    // Size 14 holds ten digits and four NUL bytes; the fifteenth byte is the guard.
    EXPECT_EQ(GetDllVersionText(big, 14), 0);
    EXPECT_EQ(std::string(big, 15), stamp + std::string("\0\0\0#", 4));
    // Too small a size still terminates inside it.
    char small[6];
    std::memset(small, '#', sizeof small);
    // Size 5 keeps four digits and the terminator.
    GetDllVersionText(small, 5);
    EXPECT_EQ(std::string(small, 6), stamp.substr(0, 4) + std::string("\0#", 2));
}

}  // namespace
