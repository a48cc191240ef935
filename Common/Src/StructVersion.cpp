// Record layout conversion: dispatchers and the converter sets.
#include "StructVersion.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "StructLayouts.h"
#include "VovInterface.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepLinkSettings.h"

namespace {

using layouts::ConverterSet;
using layouts::Kind;
using layouts::Layout;
using layouts::Row;
using layouts::Rows;

void StoreStamp(uint8_t* rec, uint32_t size) { memcpy(rec, &size, 4); }

// The stamp is copied out with memcpy, so a record at an address not aligned for a uint32_t can be
// read as well.
uint32_t ReadStamp(const void* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Starting from zero makes a field under eight bytes widen with zeros; the bytes land at the low
// end, which relies on a little-endian host.
uint64_t ReadNumber(const uint8_t* p, uint32_t width) {
    uint64_t v = 0;
    memcpy(&v, p, width < 8 ? width : 8);
    return v;
}

// Keeps the low bytes: 0x12345 written at width 2 stores 0x2345. Past eight bytes a wider field is
// left as it was.
void WriteNumber(uint8_t* p, uint32_t width, uint64_t v) { memcpy(p, &v, width < 8 ? width : 8); }

bool AllZero(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// One field each way; dst is cleared, so what is not written stays zero.
void CopyText(uint8_t* dst, uint32_t dstW, const uint8_t* src, uint32_t srcW, uint8_t bound) {
    // With bound 0 one byte is kept back for the terminator. A nonzero bound is taken as given, so
    // a row must keep it below dstW. For example, dstW 21 and srcW 13 give 20, then 13 characters.
    uint32_t chars = bound ? bound : dstW - 1;
    if (chars > srcW) chars = srcW;   // the source is never read past its field
    CopyStringBounded(reinterpret_cast<char*>(dst), reinterpret_cast<const char*>(src), chars + 1ull);
}

void Walk(bool up, uint8_t* cur, uint8_t* old, const Rows& rows);

void Up(const Row& r, uint8_t* c, const uint8_t* o) {
    switch (r.kind) {
    case Kind::Copy: memcpy(c, o, r.curW < r.oldW ? r.curW : r.oldW); break;
    case Kind::Fallback:
        // The test sees what earlier rows stored, so a Fallback row has to come after the row that
        // is the field's first choice.
        if (AllZero(c, r.curW)) memcpy(c, o, r.curW < r.oldW ? r.curW : r.oldW);
        break;
    case Kind::Text: CopyText(c, r.curW, o, r.oldW, r.upMax); break;
    // Each packed byte holds two digits, so a 10-byte field yields 20 digits.
    case Kind::BcdDigits: BcdToDigits(reinterpret_cast<char*>(c), o, static_cast<uint16_t>(2 * r.oldW)); break;
    case Kind::BcdNumber: WriteNumber(c, r.curW, BcdToUInt64(o, static_cast<uint16_t>(r.oldW))); break;
    case Kind::HexBytes: BytesToHexText(reinterpret_cast<char*>(c), o, static_cast<uint16_t>(r.oldW)); break;
    // Bytes 12 34 (hex) become the number 0x1234.
    case Kind::HighFirst: WriteNumber(c, r.curW, static_cast<uint64_t>(o[0]) << 8 | o[1]); break;
    case Kind::TimeDigits: {
        char text[7];
        TimeToDateText(static_cast<uint32_t>(ReadNumber(o, r.oldW)), text);
        // A field of six takes the digits alone; from seven on, the last byte of text goes along
        // too.
        memcpy(c, text, r.curW < sizeof text ? r.curW : sizeof text);
        break;
    }
    // Walk takes arrays itself before it calls Up, so this case only completes the switch.
    case Kind::Array: break;
    }
}

void Down(const Row& r, uint8_t* o, const uint8_t* c) {
    switch (r.kind) {
    case Kind::Copy:
    // Going down there is no zero test: the older field gets the current value even if Up had
    // filled that value from another row.
    case Kind::Fallback: memcpy(o, c, r.curW < r.oldW ? r.curW : r.oldW); break;
    case Kind::Text: CopyText(o, r.oldW, c, r.curW, r.downMax); break;
    case Kind::BcdDigits:
        HexTextToPacked(o, reinterpret_cast<const char*>(c), static_cast<uint16_t>(2 * r.oldW));
        break;
    case Kind::BcdNumber:
        UInt64ToBcd(ReadNumber(c, r.curW), o, static_cast<uint16_t>(r.oldW));
        break;
    case Kind::HexBytes: HexTextToBytes(o, reinterpret_cast<const char*>(c), 2 * r.oldW); break;
    case Kind::HighFirst: {
        uint64_t v = ReadNumber(c, r.curW);
        o[0] = static_cast<uint8_t>(v >> 8);
        o[1] = static_cast<uint8_t>(v);
        break;
    }
    case Kind::TimeDigits: {
        // The zeroed seventh byte terminates the text, because at most six characters are copied
        // from a field that may carry no terminator.
        char text[7] = {};
        memcpy(text, c, r.curW < 6 ? r.curW : 6);
        WriteNumber(o, r.oldW, DigitsDateToTime(text));
        break;
    }
    case Kind::Array: break;
    }
}

// An array of one shape on both sides: one block copy, its padding cleared.
void CopyCarried(uint8_t* dst, const uint8_t* src, const std::vector<uint8_t>& carried) {
    const size_t n = carried.size();
    const uint8_t* mask = carried.data();
    // This overwrites the padding as well, so the zeros set by the caller's memset are lost there
    // and the mask has to restore them.
    memcpy(dst, src, n);
    size_t i = 0;
    // Eight bytes are masked at a time, through memcpy to stay free of alignment. With n = 21 this
    // loop covers 0 to 15 and the next one the last five.
    for (; i + 8 <= n; i += 8) {
        uint64_t d, m;
        memcpy(&d, dst + i, 8);
        memcpy(&m, mask + i, 8);
        d &= m;
        memcpy(dst + i, &d, 8);
    }
    for (; i < n; ++i) dst[i] &= mask[i];
}

// Every entry of every array, whatever the record's counts say.
void Walk(bool up, uint8_t* cur, uint8_t* old, const Rows& rows) {
    for (const Row& r : rows) {
        // The block forms are tested before the kind, so an Array row that has one never reaches
        // its sub-table.
        if (r.carried) {
            CopyCarried(up ? cur + r.cur : old + r.old, up ? old + r.old : cur + r.cur, *r.carried);
        } else if (r.entryCarried) {
            for (uint32_t i = 0; i < r.count; ++i) {
                // Each side advances by its own stride: with strides 16 and 12, entry 2 starts at
                // 32 in the current record and 24 in the older one.
                uint8_t* c = cur + r.cur + static_cast<size_t>(i) * r.curW;
                uint8_t* o = old + r.old + static_cast<size_t>(i) * r.oldW;
                CopyCarried(up ? c : o, up ? o : c, *r.entryCarried);
            }
        } else if (r.kind == Kind::Array) {
            for (uint32_t i = 0; i < r.count; ++i)
                Walk(up, cur + r.cur + static_cast<size_t>(i) * r.curW, old + r.old + static_cast<size_t>(i) * r.oldW,
                     *r.sub);
        } else if (up) {
            Up(r, cur + r.cur, old + r.old);
        } else {
            Down(r, old + r.old, cur + r.cur);
        }
    }
}

void CopyUp(const ConverterSet& set, const Layout& l, uint8_t* cur, const uint8_t* old) {
    // Must precede Walk: Fallback tests for zero, and fields without a row are to read as zero.
    memset(cur, 0, set.currentSize);
    StoreStamp(cur, set.currentSize);
    // The cast only fits Walk's shared signature; with up true the older record is only read.
    Walk(true, cur, const_cast<uint8_t*>(old), *l.rows);
}

void CopyDown(const ConverterSet& set, const Layout& l, uint8_t* old, const uint8_t* cur) {
    // This wipes the caller's whole record, so an older field that no row covers comes back as
    // zero, and the stamp has to be stored again.
    memset(old, 0, l.size);
    StoreStamp(old, l.size);
    Walk(false, const_cast<uint8_t*>(cur), old, *l.rows);
}

const Layout* FindOlder(const ConverterSet* set, uint32_t stamp) {
    for (const Layout& l : set->older)
        if (l.size == stamp) return &l;
    return nullptr;
}

}  // namespace

uint32_t CurrentStructSize(uint8_t typeCode) { return layouts::CurrentSize(typeCode); }

// The first record's stamp decides the layout for the whole array. The result is a malloc block
// that ConvertStructToCallerVersion or StructArg frees; null means a negative count or no memory,
// which callers must keep apart from VOV_STRUCT_INVALID.
void* ConvertStructToCurrentVersion(const void* callerArray, uint8_t typeCode, int32_t count) {
    const ConverterSet* set = layouts::FindConverterSet(typeCode);
    if (!set || !callerArray) return VOV_STRUCT_INVALID;
    const Layout* old = FindOlder(set, ReadStamp(callerArray));
    if (!old) return VOV_STRUCT_INVALID;
    if (count < 0) return nullptr;
    size_t total = static_cast<size_t>(count) * set->currentSize;
    // malloc(0) may return null, which would look like a lack of memory, so an empty array still
    // gets one byte.
    uint8_t* block = static_cast<uint8_t*>(malloc(total ? total : 1));
    if (!block) return nullptr;
    const uint8_t* src = static_cast<const uint8_t*>(callerArray);
    for (int32_t i = 0; i < count; ++i)
        CopyUp(*set, *old, block + static_cast<size_t>(i) * set->currentSize, src + static_cast<size_t>(i) * old->size);
    return block;
}

void ConvertStructToCallerVersion(void* currentArray, void* callerArray, uint8_t typeCode, int32_t count) {
    const ConverterSet* set = layouts::FindConverterSet(typeCode);
    if (!set) return;
    if (callerArray) {
        // The layout is found again from the caller's own stamp, which must therefore be unchanged
        // since the conversion up. If it matches nothing, no record is written but the copy is
        // still freed.
        const Layout* old = FindOlder(set, ReadStamp(callerArray));
        if (old) {
            uint8_t* dst = static_cast<uint8_t*>(callerArray);
            const uint8_t* src = static_cast<const uint8_t*>(currentArray);
            for (int32_t i = 0; i < count; ++i)
                CopyDown(*set, *old, dst + static_cast<size_t>(i) * old->size,
                         src + static_cast<size_t>(i) * set->currentSize);
        }
    }
    free(currentArray);
}

StructArg::StructArg(void* callerPtr, uint8_t typeCode, int32_t count, const char* srcFile)
    : caller_(callerPtr), work_(callerPtr), type_(typeCode), count_(count), src_(srcFile) {}

StructArg::~StructArg() {
    // Frees without converting back, so results in an unfinished copy are dropped.
    if (!finished_ && Converted()) {
        free(work_);
        work_ = caller_;
    }
}

uint32_t StructArg::Begin() {
    if (count_ > 0) TraceWrite(nullptr, nullptr, src_, __LINE__, FUNCTION, ">>> ItemCount:%d", count_);
    // No stamp is read from an empty block.
    if (!caller_ || count_ <= 0 || !IsCheckStructVersionOn()) return 0;
    uint32_t stamp = ReadStamp(caller_);
    // A zero stamp or the current size means the caller's record is used in place, without a copy.
    if (stamp == 0 || stamp == CurrentStructSize(type_)) return 0;
    void* p = ConvertStructToCurrentVersion(caller_, type_, count_);
    // The sentinel is not null, so it needs its own test before p can become work_. On either
    // error work_ stays the caller's pointer and nothing is left to free.
    if (p == VOV_STRUCT_INVALID) return DLL_RETCODE_INVALID_STRUCT_SIZE;
    if (!p) return DLL_RETCODE_MEMORY_ERROR;
    work_ = p;
    return 0;
}

void StructArg::Finish() {
    if (finished_) return;
    if (count_ > 0) TraceWrite(nullptr, nullptr, src_, __LINE__, FUNCTION, "<<< ItemCount:%d", count_);
    ConvertBack();
}

void StructArg::FinishQuiet() {
    if (!finished_) ConvertBack();
}

void StructArg::ConvertBack() {
    // Set first, so that neither a second Finish nor the destructor handles the copy again.
    finished_ = true;
    if (Converted()) {
        // Decided once: a copy made on entry always goes back and is freed,
        // whatever the setting says by now.
        ConvertStructToCallerVersion(work_, caller_, type_, count_);
        // The copy is gone by now; Ptr falls back to the caller's record instead of a freed block.
        work_ = caller_;
    }
}
