// Fiscal-printer mode: the ticket and transaction records (ZepLinkFiscal.h)
// and the decoding of its answers, shared by every receipt command.
#pragma once

#include <cstdint>

#include "ZepLinkFiscal.h"

// Reply groups one answer can report; the exported parser's block size.
constexpr uint16_t kMaxReturnCodes = ZEPLINK_MAX_RETURN_CODES;

// Answers of the mode: (type & mask) == family (plain or encrypted answer).
constexpr uint32_t kFiscalAnswerMask = 0xFFF0FF;
constexpr uint32_t kFiscalAnswerFamily = 0xFF8089;

// The first checks of every answer of the mode, in the parsers' order:
// the message family (0x92B) and the ECR's error code 0xDFEF06 (returned
// when present and not 0); then, when handle is not null, the top-level
// handle 0xDFEDE1 is taken into *handle when present. 0 when both pass.
// A reply parser of its own names itself in exitName: a wrong family then
// writes its exit line.
uint32_t CheckFiscalAnswer(uint32_t messageType, const uint8_t* list, uint16_t len, uint64_t* handle,
                           const char* exitName = nullptr);

// Bounds of one parse: a reply group or the ticket table is read as far as
// its first kParseGroupMax bytes, an item, loyalty or payment group and the
// parts of a combined payment as far as kParseEntryMax.
constexpr uint16_t kParseGroupMax = 24576;
constexpr uint16_t kParseEntryMax = 6144;

// parse_FP3 for a block of `capacity` return records (at most 1024 are
// used): the entry and exit lines, the record conversions of the ticket
// (count 1) and of the block (count capacity; none with capacity 0), then
// the decoding. Request functions that keep fewer than 1024 records pass
// their own count; records beyond it are never written. Every reply group
// (up to 1024) is still checked, so the result does not depend on the
// capacity; *count is the number stored, at most capacity.
// phTrx and count may be null (a local stands in).
uint32_t parse_FP3_Capacity(uint64_t* phTrx, ST_MULTIPLE_RETURN_CODE* results, uint16_t capacity,
                            uint16_t* count, uint32_t replyTag, const uint8_t* reply, uint16_t len,
                            ST_TICKET* ticket);

// The decoding alone, on current-layout records: no entry or exit line (but
// the one of a foreign handle), no conversion. Results as parse_FP3.
uint32_t parse_FP3_Sub(uint64_t* phTrx, ST_MULTIPLE_RETURN_CODE* results, uint16_t capacity,
                       uint16_t* count, uint32_t replyTag, const uint8_t* reply, uint16_t len,
                       ST_TICKET* ticket);
