// Conversion utilities: packed BCD, hex texts, checksums, dates and clocks,
// bounded copies and the build stamp. No state (but the build stamp), no
// tracing, no allocation. Callers provide the room the rows name.
#pragma once

#include <cstdint>
#include <cstddef>

#include "ZepLinkDialogs.h"

// Local date and time: the public date record.
using VovDateTime = ST_DATE_INFO;

struct VovDateTimeMs {
    uint16_t year;
    uint8_t month, day, hour, minute, second;
    uint8_t _pad;
    uint16_t millisecond;
};

// Day record of CompareBcdDateTime.
struct VovDayRecord {
    uint8_t day;
    uint8_t month;
    uint16_t year;
};

// Strings and numbers.
char* CopyStringBounded(char* dst, const char* src, uint64_t size);
void TrimText(char* text);
int DigitsToInt(const char* text, uint16_t count);
int64_t TextToInt64(const char* text, uint16_t count);
uint64_t TextToUInt64(const char* text, uint16_t count);
// Decimal text as the runtime's atoi reads it, clamped to the int range.
int32_t DecimalTextToInt32(const char* text);
void IntToBcd(uint32_t value, uint8_t* dst, uint16_t count);
void UInt64ToBcd(uint64_t value, uint8_t* dst, uint16_t count);
int BcdToInt(const uint8_t* data, uint16_t count);
uint64_t BcdToUInt64(const uint8_t* data, uint16_t count);
void BcdToDigits(char* dst, const uint8_t* data, uint16_t digitCount);
uint32_t SwapBytes32(uint32_t value);
uint16_t SwapBytes16(uint16_t value);

// Hex texts.
void BytesToHexText(char* dst, const uint8_t* data, uint16_t count);
void HexTextToPacked(uint8_t* dst, const char* text, uint16_t charCount);
bool IsHexDigit(char c);
uint8_t HexPairToByte(char high, char low);
// Reads at most maxDigits characters of text, so a field need not be terminated.
int HexTextToBytes(uint8_t* dst, const char* text, size_t maxDigits = SIZE_MAX);

// The last width decimal digits of v at o (no terminator); returns o + width.
char* PutDigits(char* o, unsigned v, int width);

// Checksums.
uint8_t CalcLrc(const uint8_t* data, size_t count);
uint16_t CalcCrc16(const uint8_t* data, uint16_t count);
// Continues a CRC-16/CCITT-FALSE over more bytes (start with 0xFFFF).
uint16_t CalcCrc16Update(uint16_t crc, const uint8_t* data, uint16_t count);

// Dates, times and clocks.
VovDateTime* GetLocalDateTime(VovDateTime* rec);
VovDateTimeMs* GetLocalDateTimeMs(VovDateTimeMs* rec);
uint32_t GetTickCountMs();
void SleepMs(int ms);
void BcdToDateTime(VovDateTime* rec, const uint8_t* bcdDate, const uint8_t* bcdTime);
int FormatBcdDate(char* dst, int flag, const uint8_t* data);
int CompareBcdDateTime(const VovDayRecord* day1, const uint8_t* time1,
                       const VovDayRecord* day2, const uint8_t* time2);
uint32_t BcdDateToTime(const uint8_t* bcdDate);
uint32_t DigitsDateToTime(const char* yymmdd);
int TimeToDateText(uint32_t value, char* dst);
void TimeToBcdDate(uint32_t value, uint8_t* dst);

// Version texts.
int GetDllVersionText(char* dst, int size);
int GetDllVersionExText(char* dst, int32_t size);
// The ten-digit stamp YYMMDDhhmm of a compile date ("Dec  3 2025") and
// time ("07:58:03"); dst takes 11 bytes.
void FormatBuildStamp(char* dst, const char* date, const char* time);
