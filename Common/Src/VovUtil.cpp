// Conversion utilities. Integer readers work in unsigned arithmetic so that
// oversized inputs wrap like two's complement instead of overflowing.
#include "VovUtil.h"

#include "VovPlatform.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

unsigned BcdByte(uint8_t b) {
    return (b >> 4) * 10u + (b & 0x0Fu);
}

// Days from 1970-01-01 to a proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The last few local days a thread converted, each kept only when nothing
// about its local time changes from its 00:00:00 to its 23:59:59 (offset,
// DST flag, zone name): within such a day a value's local time is its
// distance from the day's start, and its midnight is what mktime gives. Layout copies convert dates on every
// call, and mktime/localtime_r take microseconds each. A day with a change
// in it is never kept, and a change of TZ drops what was kept.
struct KeptDay {
    bool valid;
    int64_t number;  // DaysFromCivil of the local date
    time_t start;
    struct tm midnight;  // localtime_r of start
};
struct DayCache {
    bool zoneKnown;
    bool tzSet;
    char tz[256];
    KeptDay days[4];  // a copy converts a date both ways: two days at least
    unsigned next;
};
thread_local DayCache t_days;

// True when the kept day may be used or replaced: TZ is the one it was kept
// under (a new TZ is read first, so the plain calls see it too).
bool ZoneSteady() {
    const char* tz = getenv("TZ");
    const size_t n = tz ? strlen(tz) : 0;
    DayCache& c = t_days;
    if (c.zoneKnown && c.tzSet == (tz != nullptr) && (!tz || strcmp(c.tz, tz) == 0)) return true;
    for (KeptDay& d : c.days) d.valid = false;
    c.zoneKnown = false;
    tzset();
    if (n >= sizeof c.tz) return false;
    c.tzSet = tz != nullptr;
    if (tz) memcpy(c.tz, tz, n + 1);
    c.zoneKnown = true;
    return true;
}

bool SameLocalState(const struct tm& a, const struct tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_gmtoff == b.tm_gmtoff && a.tm_isdst == b.tm_isdst && a.tm_zone && b.tm_zone &&
           strcmp(a.tm_zone, b.tm_zone) == 0;
}

// Keeps the day of v (t its local time) when its first and last second
// show the same local state as v.
void KeepDay(time_t v, const struct tm& t) {
    const time_t start = v - (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
    const time_t last = start + 86399;
    struct tm first, end;
    if (!localtime_r(&start, &first) || !localtime_r(&last, &end)) return;
    if (!SameLocalState(first, t) || !SameLocalState(end, t)) return;
    if (first.tm_hour || first.tm_min || first.tm_sec || end.tm_hour != 23 || end.tm_min != 59 ||
        end.tm_sec != 59)
        return;
    DayCache& c = t_days;
    c.days[c.next++ % (sizeof c.days / sizeof c.days[0])] =
        KeptDay{true, DaysFromCivil(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), start, first};
}

const KeptDay* KeptDayNumbered(int64_t number) {
    for (const KeptDay& d : t_days.days)
        if (d.valid && d.number == number) return &d;
    return nullptr;
}

const KeptDay* KeptDayHolding(time_t t) {
    for (const KeptDay& d : t_days.days)
        if (d.valid && t >= d.start && t - d.start < 86400) return &d;
    return nullptr;
}

uint32_t FitTime(time_t v) {
    if (v < 0 || static_cast<uint64_t>(v) > UINT32_MAX) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

// Time value of a local calendar date at 00:00 (mday may run past the
// month's end; mktime carries it). All bits set when it does not fit.
uint32_t LocalMidnight(unsigned year, int month, int mday) {
    const bool steady = ZoneSteady();
    // The date mktime carries the fields to, as a day number.
    int64_t y = static_cast<int64_t>(year), m0 = month - 1;
    y += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    m0 -= (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12)) * 12;
    const int64_t number = DaysFromCivil(y, m0 + 1, 1) + mday - 1;
    if (const KeptDay* d = steady ? KeptDayNumbered(number) : nullptr) return FitTime(d->start);
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = static_cast<int>(year) - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = mday;
    t.tm_isdst = -1;
    time_t v = mktime(&t);
    if (steady && v != static_cast<time_t>(-1)) {
        struct tm back;
        if (localtime_r(&v, &back) && !back.tm_hour && !back.tm_min && !back.tm_sec) KeepDay(v, back);
    }
    return FitTime(v);
}

bool LocalDate(uint32_t value, struct tm* out) {
    time_t t = static_cast<time_t>(value);
    const bool steady = ZoneSteady();
    if (const KeptDay* d = steady ? KeptDayHolding(t) : nullptr) {
        const int s = static_cast<int>(t - d->start);
        *out = d->midnight;
        out->tm_hour = s / 3600;
        out->tm_min = s / 60 % 60;
        out->tm_sec = s % 60;
        return true;
    }
    if (!localtime_r(&t, out)) return false;
    if (steady) KeepDay(t, *out);
    return true;
}

struct Crc16Table {
    uint16_t v[256];
    constexpr Crc16Table() : v() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned crc = i << 8;
            for (int b = 0; b < 8; ++b) crc = (crc & 0x8000u) ? ((crc << 1) ^ 0x1021u) : (crc << 1);
            v[i] = static_cast<uint16_t>(crc);
        }
    }
};
constexpr Crc16Table kCrc16Table;

const char kVersionText[] = "v16r29";

}  // namespace

// ---- Strings and numbers ---------------------------------------------------

char* CopyStringBounded(char* dst, const char* src, uint64_t size) {
    if (size == 0) return dst;
    const size_t n = strnlen(src, static_cast<size_t>(size - 1));
    std::memmove(dst, src, n);
    dst[n] = '\0';
    return dst;
}

void TrimText(char* text) {
    if (!text) return;
    auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    size_t start = 0;
    while (blank(text[start])) ++start;
    size_t len = std::strlen(text + start);
    while (len > 0 && blank(text[start + len - 1])) --len;
    std::memmove(text, text + start, len);
    text[len] = '\0';
}

int DigitsToInt(const char* text, uint16_t count) {
    uint32_t v = 0;
    for (uint16_t i = 0; i < count; ++i) v = v * 10u + static_cast<uint32_t>(text[i] - '0');
    return static_cast<int>(v);
}

namespace {

// Shared reader of TextToInt64/TextToUInt64; withSign selects whether a sign
// is read or ends the number.
uint64_t ReadDecimal(const char* text, uint16_t count, bool withSign, bool* negative) {
    *negative = false;
    uint16_t pos = 0;
    while (pos < count && (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
    if (pos < count && (text[pos] == '-' || text[pos] == '+')) {
        if (!withSign) return 0;
        *negative = text[pos] == '-';
        ++pos;
    }
    uint64_t v = 0;
    while (pos < count && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10u + static_cast<uint64_t>(text[pos] - '0');
        ++pos;
    }
    return v;
}

}  // namespace

int64_t TextToInt64(const char* text, uint16_t count) {
    bool negative;
    uint64_t v = ReadDecimal(text, count, true, &negative);
    return static_cast<int64_t>(negative ? 0u - v : v);
}

uint64_t TextToUInt64(const char* text, uint16_t count) {
    bool negative;
    return ReadDecimal(text, count, false, &negative);
}

int32_t DecimalTextToInt32(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Saturates just past the int range; further digits change nothing.
    const uint64_t limit = static_cast<uint64_t>(INT32_MAX) + 1u;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10u + static_cast<uint64_t>(*p - '0');
        if (v > limit) v = limit + 1u;
    }
    if (negative) return v >= limit ? INT32_MIN : -static_cast<int32_t>(v);
    return v > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(v);
}

void UInt64ToBcd(uint64_t value, uint8_t* dst, uint16_t count) {
    for (uint16_t i = count; i > 0; --i) {
        unsigned low = static_cast<unsigned>(value % 10u);
        value /= 10u;
        unsigned high = static_cast<unsigned>(value % 10u);
        value /= 10u;
        dst[i - 1] = static_cast<uint8_t>((high << 4) | low);
    }
}

void IntToBcd(uint32_t value, uint8_t* dst, uint16_t count) {
    UInt64ToBcd(value, dst, count);
}

uint64_t BcdToUInt64(const uint8_t* data, uint16_t count) {
    uint64_t v = 0;
    for (uint16_t i = 0; i < count; ++i) v = v * 100u + BcdByte(data[i]);
    return v;
}

int BcdToInt(const uint8_t* data, uint16_t count) {
    uint32_t v = 0;
    for (uint16_t i = 0; i < count; ++i) v = v * 100u + BcdByte(data[i]);
    return static_cast<int>(v);
}

void BcdToDigits(char* dst, const uint8_t* data, uint16_t digitCount) {
    // An odd count starts at the low nibble of the first byte.
    unsigned nibble = digitCount & 1u;
    for (uint16_t i = 0; i < digitCount; ++i, ++nibble) {
        uint8_t b = data[nibble / 2];
        dst[i] = static_cast<char>('0' + ((nibble & 1u) ? (b & 0x0F) : (b >> 4)));
    }
}

uint32_t SwapBytes32(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

uint16_t SwapBytes16(uint16_t value) {
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

// ---- Hex texts ---------------------------------------------------------------

void BytesToHexText(char* dst, const uint8_t* data, uint16_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (uint16_t i = 0; i < count; ++i) {
        dst[2 * i] = kDigits[data[i] >> 4];
        dst[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
}

void HexTextToPacked(uint8_t* dst, const char* text, uint16_t charCount) {
    for (uint16_t i = 0; i < charCount; ++i) {
        int v = HexValue(text[i]);
        if (i % 2 == 0)
            dst[i / 2] = static_cast<uint8_t>(v < 0 ? 0 : v << 4);
        else if (v >= 0)
            dst[i / 2] = static_cast<uint8_t>(dst[i / 2] + v);
    }
}

bool IsHexDigit(char c) {
    return HexValue(c) >= 0;
}

uint8_t HexPairToByte(char high, char low) {
    int h = HexValue(high), l = HexValue(low);
    return static_cast<uint8_t>((h < 0 ? 0 : h) * 16 + (l < 0 ? 0 : l));
}

int HexTextToBytes(uint8_t* dst, const char* text, size_t maxDigits) {
    if (!text) return -1;
    size_t len = strnlen(text, maxDigits);
    if (len % 2 != 0 || len / 2 > static_cast<size_t>(INT_MAX)) return -1;
    for (size_t i = 0; i < len; i += 2) {
        if (!IsHexDigit(text[i]) || !IsHexDigit(text[i + 1])) return -1;
        dst[i / 2] = HexPairToByte(text[i], text[i + 1]);
    }
    return static_cast<int>(len / 2);
}

namespace {
// "00" to "99".
struct DigitPairs {
    char d[200];
    constexpr DigitPairs() : d() {
        for (int i = 0; i < 100; ++i) {
            d[2 * i] = static_cast<char>('0' + i / 10);
            d[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;
}  // namespace

char* PutDigits(char* o, unsigned v, int width) {
    int i = width;
    for (; i >= 2; i -= 2, v /= 100) std::memcpy(o + i - 2, kDigitPairs.d + 2 * (v % 100), 2);
    if (i == 1) o[0] = static_cast<char>('0' + v % 10);
    return o + width;
}

// ---- Checksums ---------------------------------------------------------------

uint8_t CalcLrc(const uint8_t* data, size_t count) {
    // Eight bytes at a time, folded: every frame in and out is summed.
    uint64_t x = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        x ^= w;
    }
    x ^= x >> 32;
    x ^= x >> 16;
    x ^= x >> 8;
    uint8_t lrc = static_cast<uint8_t>(x);
    for (; i < count; ++i) lrc ^= data[i];
    return lrc;
}

uint16_t CalcCrc16Update(uint16_t crc, const uint8_t* data, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kCrc16Table.v[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

uint16_t CalcCrc16(const uint8_t* data, uint16_t count) {
    return CalcCrc16Update(0xFFFF, data, count);
}

// ---- Dates, times and clocks -------------------------------------------------

namespace {

// Both records begin with the same fields; one reading of the clock fills them.
template <typename Rec>
vovplat::LocalTime FillLocalDateTime(Rec* rec) {
    vovplat::LocalTime lt;
    vovplat::GetLocalTime(&lt);
    rec->year = lt.year;
    rec->month = lt.month;
    rec->day = lt.day;
    rec->hour = lt.hour;
    rec->minute = lt.minute;
    rec->second = lt.second;
    rec->_pad = 0;
    return lt;
}

}  // namespace

VovDateTime* GetLocalDateTime(VovDateTime* rec) {
    FillLocalDateTime(rec);
    return rec;
}

VovDateTimeMs* GetLocalDateTimeMs(VovDateTimeMs* rec) {
    rec->millisecond = FillLocalDateTime(rec).millisecond;
    return rec;
}

uint32_t GetTickCountMs() {
    return vovplat::TickCountMs();
}

void SleepMs(int ms) {
    vovplat::SleepMs(ms);
}

void BcdToDateTime(VovDateTime* rec, const uint8_t* bcdDate, const uint8_t* bcdTime) {
    rec->year = static_cast<uint16_t>(BcdByte(bcdDate[0]));
    rec->month = static_cast<uint8_t>(BcdByte(bcdDate[1]));
    rec->day = static_cast<uint8_t>(BcdByte(bcdDate[2]));
    rec->hour = static_cast<uint8_t>(BcdByte(bcdTime[0]));
    rec->minute = static_cast<uint8_t>(BcdByte(bcdTime[1]));
    rec->second = static_cast<uint8_t>(BcdByte(bcdTime[2]));
}

int FormatBcdDate(char* dst, int flag, const uint8_t* data) {
    // Bad nibbles can make a byte worth up to 165; each field stays two
    // characters so the text never outgrows its 9 (or 5) bytes.
    if (flag)
        return std::snprintf(dst, 9, "%02u%02u20%02u", BcdByte(data[2]) % 100u,
                             BcdByte(data[1]) % 100u, BcdByte(data[0]) % 100u);
    return std::snprintf(dst, 5, "%02u%02u", BcdByte(data[0]) % 100u, BcdByte(data[1]) % 100u);
}

int CompareBcdDateTime(const VovDayRecord* day1, const uint8_t* time1,
                       const VovDayRecord* day2, const uint8_t* time2) {
    auto key = [](const VovDayRecord* d, const uint8_t* t) {
        return (static_cast<uint64_t>(d->year) << 40) | (static_cast<uint64_t>(d->month) << 32) |
               (static_cast<uint64_t>(d->day) << 24) | (static_cast<uint64_t>(t[0]) << 16) |
               (static_cast<uint64_t>(t[1]) << 8) | t[2];
    };
    uint64_t a = key(day1, time1), b = key(day2, time2);
    return a < b ? -1 : (a > b ? 1 : 0);
}

uint32_t BcdDateToTime(const uint8_t* bcdDate) {
    if (bcdDate[0] == 0 && bcdDate[1] == 0 && bcdDate[2] == 0) return 0;
    // Midnight at the end of the day: the start of the next one.
    return LocalMidnight(2000u + BcdByte(bcdDate[0]), static_cast<int>(BcdByte(bcdDate[1])),
                         static_cast<int>(BcdByte(bcdDate[2])) + 1);
}

uint32_t DigitsDateToTime(const char* yymmdd) {
    static const char kZero[6] = {0, 0, 0, 0, 0, 0};
    if (std::memcmp(yymmdd, kZero, sizeof kZero) == 0) return 0;
    // Local 00:00 of the text's own day, so that TimeToDateText gives the
    // text back.
    return LocalMidnight(2000u + static_cast<uint32_t>(DigitsToInt(yymmdd, 2)),
                         DigitsToInt(yymmdd + 2, 2), DigitsToInt(yymmdd + 4, 2));
}

int TimeToDateText(uint32_t value, char* dst) {
    struct tm t;
    // 0 is "no date" both ways: six zero bytes, as DigitsDateToTime reads them.
    if (value == 0) {
        std::memset(dst, 0, 7);
        return 0;
    }
    if (!LocalDate(value, &t)) {
        dst[0] = '\0';
        return 0;
    }
    // A 32-bit time value falls in 1970-2106: always six digits. Layout
    // copies write this on every call, where printf would cost the most.
    char* o = PutDigits(dst, static_cast<unsigned>(t.tm_year % 100), 2);
    o = PutDigits(o, static_cast<unsigned>(t.tm_mon + 1), 2);
    *PutDigits(o, static_cast<unsigned>(t.tm_mday), 2) = '\0';
    return 6;
}

void TimeToBcdDate(uint32_t value, uint8_t* dst) {
    struct tm t;
    if (value == 0 || !LocalDate(value, &t)) {
        std::memset(dst, 0, 3);
        return;
    }
    IntToBcd(static_cast<uint32_t>(t.tm_year % 100), dst, 1);
    IntToBcd(static_cast<uint32_t>(t.tm_mon + 1), dst + 1, 1);
    IntToBcd(static_cast<uint32_t>(t.tm_mday), dst + 2, 1);
}

// ---- Version texts -----------------------------------------------------------

void FormatBuildStamp(char* dst, const char* date, const char* time) {
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (std::strncmp(date, kMonths[i], 3) == 0) {
            month = i + 1;
            break;
        }
    }
    int day = date[4] == ' ' ? date[5] - '0' : (date[4] - '0') * 10 + (date[5] - '0');
    size_t len = std::strlen(date);
    int year = (date[len - 2] - '0') * 10 + (date[len - 1] - '0');
    // Each field is kept to two digits so the stamp is always ten characters.
    auto two = [](int v) { return ((v % 100) + 100) % 100; };
    std::snprintf(dst, 11, "%02d%02d%02d%c%c%c%c", two(year), two(month), two(day), time[0], time[1],
                  time[3], time[4]);
}

namespace {

// Built on the first call; a function-local static is initialised exactly
// once, and concurrent first callers wait for it.
const std::array<char, 11>& BuildStamp() {
    static const std::array<char, 11> stamp = [] {
        std::array<char, 11> s{};
        FormatBuildStamp(s.data(), __DATE__, __TIME__);
        return s;
    }();
    return stamp;
}

}  // namespace

int GetDllVersionText(char* dst, int size) {
    if (size <= 0) return 0;
    std::memset(dst, 0, static_cast<size_t>(size));
    CopyStringBounded(dst, BuildStamp().data(), static_cast<uint64_t>(size));
    return 0;
}

int GetDllVersionExText(char* dst, int32_t size) {
    if (size <= 0) return 0;
    std::memset(dst, 0, static_cast<size_t>(size));
    CopyStringBounded(dst, kVersionText, static_cast<uint64_t>(size));
    return 0;
}
