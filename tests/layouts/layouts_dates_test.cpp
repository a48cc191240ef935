// Dates in the older layouts are converted through the local time of the
// day: the conversions keep the days they have seen. Across DST changes,
// midnights that do not exist and a change of TZ, every value must stay the
// one mktime and localtime_r give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "VovUtil.h"

namespace {

uint32_t PlainMidnight(int y, int m, int d) {
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_isdst = -1;
    time_t v = mktime(&t);
    return v < 0 || v > static_cast<time_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(v);
}

std::string PlainDateText(uint32_t value) {
    time_t t = value;
    struct tm r;
    if (!localtime_r(&t, &r)) return "";
    char s[40];
    snprintf(s, sizeof s, "%02d%02d%02d", r.tm_year % 100, r.tm_mon + 1, r.tm_mday);
    return s;
}

uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}

struct Zone {
    const char* tz;
    int from, to;  // years
};

// Istanbul: DST changes up to 2016, then none; Berlin: two a year; Sao
// Paulo: changes at midnight, so some midnights do not exist.
const Zone kZones[] = {{"Europe/Istanbul", 2000, 2018}, {"Europe/Berlin", 2000, 2038},
                       {"America/Sao_Paulo", 2000, 2020}, {"Europe/Istanbul", 2005, 2012},
                       {"UTC", 2000, 2002}};

// Checks one date both ways; true when its day is not 24 hours long.
bool CheckDay(int y, int m, int d) {
    char text[40];
    snprintf(text, sizeof text, "%02d%02d%02d", y % 100, m, d);
    SCOPED_TRACE(text);
    const uint8_t bcd[3] = {Bcd(y % 100), Bcd(m), Bcd(d)};
    // The library first: it must notice a new TZ itself.
    const uint32_t got = DigitsDateToTime(text);
    const uint32_t gotEnd = BcdDateToTime(bcd);
    tzset();
    const uint32_t mid = PlainMidnight(y, m, d);
    const uint32_t next = PlainMidnight(y, m, d + 1);
    EXPECT_EQ(got, mid);
    EXPECT_EQ(gotEnd, next);
    const int64_t offsets[] = {-1, 0, 1, 3599, 3600, 7199, 7200, 10800, 43200, 86399, 86400};
    for (int64_t o : offsets) {
        const uint32_t v = static_cast<uint32_t>(mid + o);
        char back[8] = {};
        TimeToDateText(v, back);
        uint8_t backBcd[3];
        TimeToBcdDate(v, backBcd);
        const std::string want = PlainDateText(v);
        EXPECT_EQ(std::string(back), want) << "+" << o;
        const uint8_t wantBcd[3] = {Bcd(std::stoi(want.substr(0, 2))), Bcd(std::stoi(want.substr(2, 2))),
                                    Bcd(std::stoi(want.substr(4, 2)))};
        EXPECT_EQ(0, memcmp(backBcd, wantBcd, 3)) << "+" << o;
    }
    return next - mid != 86400;
}

TEST(LayoutDates, KeptDaysGiveWhatMktimeAndLocaltimeGive) {
    for (const Zone& z : kZones) {
        SCOPED_TRACE(z.tz);
        setenv("TZ", z.tz, 1);
        // A day the previous zone has just kept.
        CheckDay(2010, 6, 15);
        int changes = 0;
        for (int y = z.from; y <= z.to && !HasFailure(); ++y)
            for (int m = 1; m <= 12; ++m)
                for (int d = 1; d <= DaysIn(y, m); ++d) changes += CheckDay(y, m, d);
        CheckDay(2010, 6, 15);
        if (strcmp(z.tz, "UTC") != 0) {
            EXPECT_GT(changes, 0);
        }
    }
    unsetenv("TZ");
    tzset();
}

// Months and days out of their range are carried as mktime carries them,
// whether the day they land on was kept or not.
TEST(LayoutDates, FieldsOutOfRangeAreCarriedAsMktimeCarriesThem) {
    setenv("TZ", "Europe/Istanbul", 1);
    const int kCases[][3] = {{10, 0, 15}, {10, 13, 1}, {10, 12, 32}, {11, 0, 0}, {16, 99, 99}, {15, 2, 29},
                             {16, 3, 27}, {16, 3, 28}, {16, 9, 7}, {16, 9, 8}, {11, 3, 27}, {11, 3, 28}};
    for (int round = 0; round < 2; ++round)
        for (const auto& c : kCases) {
            char text[40];
            snprintf(text, sizeof text, "%02d%02d%02d", c[0], c[1], c[2]);
            const uint32_t got = DigitsDateToTime(text);
            tzset();
            EXPECT_EQ(got, PlainMidnight(2000 + c[0], c[1], c[2])) << text << " round " << round;
        }
    unsetenv("TZ");
    tzset();
}

}  // namespace
