// Name tables of tags, sub-commands and result codes (data in ZepTables.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// Name of a tag, or null when the table has no row for it.
const char* LookupTagName(uint32_t tag);
// Name of a sub-command code (first row with that code), or null.
const char* LookupSubCommandName(uint16_t code);
// English name and Turkish text (ISO-8859-9) of a result code (first row
// wins), or null when the code is not in the table.
const char* LookupResultName(uint32_t code);
const char* LookupResultText(uint32_t code);
// For exit lines: the name or "UNDEFINED ERROR %d (%04XH)" into buf, and the
// Turkish text or "" ; both never null.
const char* ResultNameForLog(uint32_t code, char* buf, int size);
const char* ResultTextForLog(uint32_t code);

// The tables themselves, in their listed order. Where a number has several
// rows, the first one names it; the look-ups above and below go through an
// index of those first rows built at compile time.
struct TagNameRow {
    uint32_t tag;
    const char* name;
};
struct SubCommandNameRow {
    uint16_t code;
    const char* name;
};
struct ErrorCodeRow {
    uint32_t code;
    const char* name;  // English name (a few are phrases, one holds a tab)
    const char* text;  // Turkish text, ISO-8859-9; "" for TRAN_RESULT_CONTINUE
};

constexpr size_t kTagNameRows = 938;        // followed by an end row {0, nullptr}
constexpr size_t kTagNameDistinct = 932;
constexpr size_t kSubCommandNameRows = 70;
constexpr size_t kSubCommandNameDistinct = 55;
constexpr size_t kErrorCodeRows = 482;
constexpr size_t kErrorCodeDistinct = 450;

extern const TagNameRow TagNameTable[kTagNameRows + 1];
extern const SubCommandNameRow SubCommandNameTable[kSubCommandNameRows];
extern const ErrorCodeRow ErrorCodeTable[kErrorCodeRows];

// "UNKNOWN SUB CMD" when the code has no row (TLV trace of tag 0xDFEDD0).
const char* GetSubCommandName(uint16_t code);

// Exit-line texts: the English name (or Turkish text) followed by " [%u]",
// the text cut so that text, suffix and terminator fit in max bytes; an
// unknown code gives "UNDEFINED ERROR %d (%04XH)" cut to max - 1 characters.
// max <= 0 or dst null writes nothing. Returns dst.
char* GetErrorNameText(uint32_t code, char* dst, int32_t max);
char* GetErrorTurkishText(uint32_t code, char* dst, int32_t max);

// Buffer sizes that hold every result of the exports GetErrorMessage and
// GetErrorTurkishDescription, terminator included.
constexpr size_t kErrorMessageSize = 68;
constexpr size_t kErrorTurkishDescriptionSize = 107;
