// The older record layouts as data: one row per field an older layout shares
// with the current one, one row per repeated part. The copy engine of
// StructVersion walks the same rows up (older to current) and down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace layouts {

enum class Kind : uint8_t {
    Copy,        // bytes at the narrower width: numbers widen with zeros, narrow to the low part
    Text,        // characters up to a zero byte, at most the bound, terminated
    BcdDigits,   // older packed BCD, current digit text
    BcdNumber,   // older packed BCD, current little-endian number
    HexBytes,    // older raw bytes, current upper-case hex text
    HighFirst,   // older u16 high byte first, current host order
    TimeDigits,  // older u32 time value, current YYMMDD text
    Fallback,    // up: fills the current field only while it is still zero
    Array,       // count entries of a sub-table at the two strides
};

struct Row {
    uint32_t cur = 0, old = 0;       // offsets in the current and the older record
    uint32_t curW = 0, oldW = 0;     // field widths (for Array: the strides)
    Kind kind = Kind::Copy;
    uint8_t upMax = 0, downMax = 0;  // text bounds in characters, 0: destination width less one
    uint16_t count = 0;              // Array entries
    const std::vector<Row>* sub = nullptr;
    // Array whose entries have one shape on both sides: the bytes its rows
    // carry over all entries (0xFF) and the padding between them (0), so
    // the engine copies the block at once and clears the padding.
    const std::vector<uint8_t>* carried = nullptr;
    // The same for one entry, where the strides differ.
    const std::vector<uint8_t>* entryCarried = nullptr;
};
using Rows = std::vector<Row>;

struct Layout {
    uint32_t size;      // the older size, its stamp
    const Rows* rows;
};

struct ConverterSet {
    uint8_t code;
    uint32_t currentSize;
    std::vector<Layout> older;   // in the order the stamps are tested
};

// Current size of a record type, 0 for a code that names no record.
uint32_t CurrentSize(uint8_t code);

// The converter set of a record type, null for a type without older layouts.
const ConverterSet* FindConverterSet(uint8_t code);

}  // namespace layouts
