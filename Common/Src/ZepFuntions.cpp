// TLV codec: tag and length encoding, bounded writers and readers, packed
// BCD numbers and the search of the n-th occurrence of a tag. Stateless and
// allocation-free; every function may run on any thread.
#include "ZepFuntions.h"

#include <cstring>

#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepLinkNames.h"

// Encodes and decodes tag-length-value records in buffers the caller owns. Most writers end in
// SetTlvBounded, which returns the size the TLV needs even when the capacity cuts it. Searches go
// through SearchTlv, whose ZepTlvCursor reads one bounded item at a time and steps into the search
// groups; the BCD searches then convert the bytes found. The middle part decides which tags a dump
// must hide: a list is scanned into a ZepSecretScope first, and ZepIsSecretInScope then answers
// for each tag. One thread-local tag is the only state kept between calls.
static const char kSourceFile[] = "Common/Src/ZepFuntions";

namespace {

constexpr uint16_t kUnboundedCapacity = 0xFFFF;   // "unbounded in practice"
// Longest BCD value in bytes; SetTlvBcd cuts a wider request down to it.
constexpr uint16_t kBcdWriteScratch = 128;
constexpr uint16_t kBcdSearchScratch = 64;

// Sizes above 16 bits cannot be returned; 0xFFFF still reads as overflow
// against any capacity.
uint16_t ClampSize(uint32_t size) { return size > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(size); }

// Lengths below 128 take one byte, up to 255 the marker 0x81 and one byte, above that 0x82 and two
// bytes, high byte first: 300 becomes 82 01 2C.
uint16_t WriteLengthBytes(uint8_t* buf, uint32_t cap, uint16_t len) {
    uint8_t enc[3];
    uint16_t n;
    if (len < 0x80) {
        enc[0] = static_cast<uint8_t>(len);
        n = 1;
    } else if (len < 0x100) {
        enc[0] = 0x81;
        enc[1] = static_cast<uint8_t>(len);
        n = 2;
    } else {
        enc[0] = 0x82;
        enc[1] = static_cast<uint8_t>(len >> 8);
        enc[2] = static_cast<uint8_t>(len);
        n = 3;
    }
    // Bytes past cap are dropped, but n is returned whole, so the caller's running size stays the
    // size needed.
    for (uint16_t i = 0; i < n && i < cap; ++i) buf[i] = enc[i];
    return n;
}

// A null value with a count writes zeros, which gives a TLV of the right length with a blank
// value. memmove allows the value to overlap its destination.
void CopyValue(uint8_t* dst, const void* value, size_t count) {
    if (count == 0) return;
    if (value) {
        memmove(dst, value, count);
    } else {
        memset(dst, 0, count);
    }
}

// The TLV counts as fitting only when the result is below max. With a three-byte tag and max 10, a
// 5-byte value gives 3 + 1 + 5 = 9 and is copied whole; a 6-byte value gives 10, so only 10 - 4 -
// 1 = 5 of its bytes are copied and the overflow is traced.
uint16_t SetTlvBounded(uint8_t* buf, uint16_t max, uint32_t tag, const void* value, uint16_t len) {
    uint32_t pos = 0;
    uint32_t tagSize = tag > 0xFFFF ? 3 : 2;
    if (pos < max) {
        // For a two-byte tag this byte is 0 and pos stays 0, so the next write replaces it.
        buf[0] = static_cast<uint8_t>(tag >> 16);
        if (tag > 0xFFFF) pos = 1;
    }
    if (pos < max) buf[pos++] = static_cast<uint8_t>(tag >> 8);
    if (pos < max) buf[pos++] = static_cast<uint8_t>(tag);
    // A tag cut by the capacity still counts with its full size, so that the
    // result is the size the TLV needs.
    pos = tagSize;
    uint32_t room = pos < max ? max - pos : 0;
    if (len > 0) {
        // With no room left the pointer falls back to buf and room is 0, so nothing is written and
        // only the length's size is added.
        pos += WriteLengthBytes(buf + (pos < max ? pos : 0), room, len);
        if (pos + len < max) {
            CopyValue(buf + pos, value, len);
        } else if (pos + 1 < max) {
            // The last byte of the capacity stays unwritten.
            CopyValue(buf + pos, value, max - pos - 1);
        }
        pos += len;
    } else {
        // An empty value is still a full TLV: the tag and one zero length byte.
        if (pos < max) buf[pos] = 0x00;
        pos += 1;
    }
    if (pos >= max) {
        TraceWrite(nullptr, nullptr, kSourceFile, __LINE__, FUNCTION,
                   "TLV Set Memory overflow: Tag=%X, Len=%d Max:%d", tag, len, max);
    }
    return ClampSize(pos);
}

// Reads the tag within avail bytes; 0 when it does not fit.
uint16_t ReadTagBounded(const uint8_t* p, size_t avail, uint32_t* tag) {
    if (avail < 2) return 0;
    // Bit 7 of the second byte announces a third one: DF ED 3B is one three-byte tag. The writers
    // go by the tag's numeric size instead, so a tag reads back unchanged only when both rules
    // agree.
    if (p[1] & 0x80) {
        if (avail < 3) return 0;
        *tag = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        return 3;
    }
    *tag = (uint32_t(p[0]) << 8) | p[1];
    return 2;
}

// Reads the length within avail bytes; 0 when it does not fit.
uint16_t ReadLengthBounded(const uint8_t* p, size_t avail, uint16_t* len) {
    if (avail < 1) return 0;
    if (p[0] == 0x81) {
        if (avail < 2) return 0;
        *len = p[1];
        return 2;
    }
    if (p[0] == 0x82) {
        if (avail < 3) return 0;
        *len = static_cast<uint16_t>((p[1] << 8) | p[2]);
        return 3;
    }
    *len = p[0];
    return 1;
}

// Returns the value's full length even when dst is shorter, so a result above dstMax tells the
// caller that the copy was cut. A result of 0 means either not found or found empty.
uint16_t SearchTlv(uint32_t tag, int32_t occurrence, const uint8_t* list, uint16_t listLen,
                   void* dst, uint16_t dstMax) {
    if (!list) return 0;
    // Occurrences count from 1; 0 is taken as the first.
    if (occurrence == 0) occurrence = 1;
    if (occurrence < 0) return 0;   // never reaches 0
    ZepTlvCursor cursor(tag, list, listLen);
    const uint8_t* value = nullptr;
    uint16_t length = 0;
    // The count runs across group borders, since the cursor also yields matches inside the search
    // groups.
    while (cursor.Next(&value, &length)) {
        if (--occurrence == 0) {
            if (dst && dstMax) {
                // The rest of dst is zeroed behind a short value. When nothing matches, dst keeps
                // its old content.
                memset(dst, 0, dstMax);
                memcpy(dst, value, length < dstMax ? length : dstMax);
            }
            return length;
        }
    }
    return 0;
}

// The n-th value of the tag read as BCD from its first width bytes (fewer
// when the value is shorter) with the given reader, 32 or 64 bits wide.
template <typename Out, typename Wide>
uint16_t SearchBcd(uint32_t tag, int32_t occurrence, const uint8_t* list, uint16_t listLen, Out* out,
                   uint8_t width, Wide (*read)(const uint8_t*, uint16_t)) {
    uint8_t scratch[kBcdSearchScratch] = {};
    uint16_t len = SearchTlv(tag, occurrence, list, listLen, scratch, sizeof scratch);
    // A missing or empty value leaves *out untouched, so the caller must check the result before
    // using the number.
    if (len == 0) return 0;
    uint16_t n = width;
    if (n > len) n = len;
    // len is the full length in the list, but scratch received at most 64 bytes of it, so the read
    // must stop there too.
    if (n > kBcdSearchScratch) n = kBcdSearchScratch;
    Wide value = read(scratch, n);
    if (out) *out = static_cast<Out>(value);
    return len;
}

// Fixes the reader to BcdToInt. Four bytes, eight digits, always fit its 32 bits; a fifth can make
// the number wrap.
template <typename Out>
uint16_t SearchBcd32(uint32_t tag, int32_t occurrence, const uint8_t* list, uint16_t listLen,
                     Out* out, uint8_t width) {
    return SearchBcd(tag, occurrence, list, listLen, out, width, BcdToInt);
}

}  // namespace

// Only these groups are opened by the cursor. Any other tag is stepped over together with its
// value, so nothing nested in it can be found.
bool IsSearchContainerTag(uint32_t tag) {
    return tag == kTagGroupIslem || tag == kTagGroupBankacilik || tag == kTagGroupDogrulama;
}

// The item is filled in stages, so a false result still tells how far the read came: headerSize 0
// means the header itself was cut, a nonzero one means only the value runs past avail.
// ZepTlvCursor::Next depends on this difference.
bool ZepReadTlvBounded(const uint8_t* p, size_t avail, ZepTlvItem* item) {
    item->tag = 0;
    item->tagSize = 0;
    item->headerSize = 0;
    item->length = 0;
    item->value = nullptr;
    if (!p) return false;
    uint16_t t = ReadTagBounded(p, avail, &item->tag);
    if (t == 0) return false;
    item->tagSize = t;
    uint16_t l = ReadLengthBounded(p + t, avail - t, &item->length);
    if (l == 0) return false;
    item->headerSize = static_cast<uint16_t>(t + l);
    item->value = p + item->headerSize;
    // The sum is made in size_t because header and length together can pass 16 bits. On false,
    // value may already point at bytes that are not all there.
    return size_t(item->headerSize) + item->length <= avail;
}

// Hands out pointers into the list, not copies, so they last only as long as the list does. Each
// pass moves pos_ by at least a header, which makes the loop end.
bool ZepTlvCursor::Next(const uint8_t** value, uint16_t* length) {
    while (pos_ < len_) {
        ZepTlvItem item{};
        if (!ZepReadTlvBounded(list_ + pos_, len_ - pos_, &item)) {
            // A header cut by the end of the list ends the walk. A value that
            // runs past the end is not found, but a group's inner TLVs that
            // do fit are still walked.
            if (item.headerSize != 0) malformed_ = true;
            if (item.headerSize != 0 && item.tag != tag_ && item.tagSize == 2 &&
                IsSearchContainerTag(item.tag)) {
                // Skipping only the header puts pos_ on the group's first inner TLV.
                pos_ += item.headerSize;
                continue;
            }
            break;
        }
        pos_ += item.headerSize;
        if (item.tag == tag_) {
            // A match is passed with its value, even if it is a group, so the same tag nested
            // inside it is not reported.
            pos_ += item.length;
            *value = item.value;
            *length = item.length;
            return true;
        }
        // A search group's inner TLVs come next, in document order.
        if (item.tagSize != 2 || !IsSearchContainerTag(item.tag)) pos_ += item.length;
    }
    // Parking at the end makes every later call return false, also after a cut TLV stopped the
    // walk.
    pos_ = len_;
    return false;
}

// ---------------------------------------------------------------------------
// Secrets. One table for every dump of the library.

namespace {

// Tags hidden wherever they appear, whatever the scope says.
const uint32_t kSecretTags[] = {
    0xDFEFA4,   // VOD_EXT_DEVICE_SUPERVISOR_PASSWORD
    0xDFED3B,   // VOD_EXT_DEVICE_KASIYER_SIFRESI
    0xDFED66,   // VOD_EXT_DEVICE_ODEME_KART_PAN
    0xDFEE32,   // VOD_EXT_DEVICE_CARDINFO_CARDHOLDERNAME
    0xDFED0B,   // VOD_EXT_DEVICE_TAG_FATURA_TCK
    0xDFED0C,   // VOD_EXT_DEVICE_TAG_FATURA_VKN
    0xDFEDF0,   // VOD_EXT_DEVICE_TCKNO
    0xDFEDF6,   // VOD_EXT_DEVICE_VKNO
    0xDFEE25,   // VOD_EXT_DIGER_BELGE_ALICI_TCKN_VKN
    0xDFEEA1,   // VOD_TAG_ONLINE_INVOICE_VKN
    0xDFEEC2,   // VOD_TAG_ONLINE_TAXFREE_BUYER_ID_NO
    0xDFEDBC,   // VOD_EXT_DEVICE_TAX_FREE_PASSPORT_NO
    0xDFF032,   // VOD_EXT_DEVICE_E_IRSALIYE_CUSTOMER_TCKN
    0xDFF035,   // VOD_EXT_DEVICE_E_IRSALIYE_DRIVER_TCKN
    0xA2D1,     // TAG_DOZAV_OKC_Z_REPORT_OKC_VKN
    // The randoms of the pairing go into the session keys and the message IV.
    0xDFC10D,   // VOD_EXTDEV_RANDNUM
    0xDFC10E,   // VOD_ECR_RANDNUM_RES
};

constexpr uint32_t kTagDataValue = VOD_TAG_DATA_VALUE;
constexpr uint32_t kTagDataTagId = VOD_TAG_DATA_TAG_ID;
// Travels low byte first, so it appears in a list as 03 02.
constexpr uint16_t kSubCommandGetInputPassword = 0x203;

}  // namespace

bool IsSecretTag(uint32_t tag) {
    for (uint32_t t : kSecretTags) {
        if (t == tag) return true;
    }
    return false;
}

// Looks at one level only and does not enter groups. The whole list must be scanned before its
// tags are judged, because the sub-command and the tag id may come after the value they make
// secret. A cut TLV ends the scan, and what was found before it stands.
void ZepScanSecretScope(const uint8_t* list, size_t length, ZepSecretScope* scope) {
    scope->passwordDialog = false;
    scope->hasValueTag = false;
    scope->valueTag = 0;
    bool haveSubCommand = false;
    size_t pos = 0;
    while (list && pos < length) {
        ZepTlvItem item;
        bool whole = ZepReadTlvBounded(list + pos, length - pos, &item);
        if (!whole) break;
        // Only the first two-byte sub-command decides; later ones are ignored.
        if (item.tag == kTagSubCommand && item.length == 2 && !haveSubCommand) {
            haveSubCommand = true;
            uint16_t code = static_cast<uint16_t>(item.value[0] | (item.value[1] << 8));
            scope->passwordDialog = code == kSubCommandGetInputPassword;
        } else if (item.tag == kTagDataTagId && item.length == 4 && !scope->hasValueTag) {
            // The builders copy the tag id in host order.
            scope->hasValueTag = true;
            scope->valueTag = uint32_t(item.value[0]) | (uint32_t(item.value[1]) << 8) |
                              (uint32_t(item.value[2]) << 16) | (uint32_t(item.value[3]) << 24);
        }
        pos += item.headerSize + item.length;
    }
}

namespace {
// Hides a tag learned from one list in other lists handled later on the same thread. It stays
// until ZepCarrySecretTag replaces it; 0 means none.
thread_local uint32_t carriedSecretTag = 0;

// Depth-first search for the first list that holds both the password sub-command and a tag id; the
// two must stand at the same level.
uint32_t FindPasswordValueTag(const uint8_t* list, size_t length, int depth) {
    ZepSecretScope scope;
    ZepScanSecretScope(list, length, &scope);
    if (scope.passwordDialog && scope.hasValueTag) return scope.valueTag;
    // Bounds the recursion on deeply nested input: levels 0 to 10 are scanned, and nothing below
    // them.
    if (depth >= 10) return 0;
    size_t pos = 0;
    while (list && pos < length) {
        ZepTlvItem item;
        if (!ZepReadTlvBounded(list + pos, length - pos, &item)) break;
        // Any two-byte tag is tried as a group, not just the search groups. If its value is plain
        // data, the inner walk ends at the first piece that does not read as a whole TLV.
        if (item.tagSize == 2) {
            uint32_t tag = FindPasswordValueTag(item.value, item.length, depth + 1);
            if (tag) return tag;
        }
        pos += item.headerSize + item.length;
    }
    return 0;
}
}  // namespace

void ZepCarrySecretTag(uint32_t tag) { carriedSecretTag = tag; }

uint32_t ZepFindPasswordValueTag(const uint8_t* list, size_t length) {
    return FindPasswordValueTag(list, length, 0);
}

// The fixed table and the carried tag count in any scope. Within a password dialog, the general
// data value and the tag named by the tag id are secret as well.
bool ZepIsSecretInScope(const ZepSecretScope& scope, uint32_t tag) {
    if (IsSecretTag(tag)) return true;
    // The test against 0 keeps tag 0 from matching while nothing is carried.
    if (carriedSecretTag != 0 && tag == carriedSecretTag) return true;
    if (!scope.passwordDialog) return false;
    if (tag == kTagDataValue) return true;
    return scope.hasValueTag && tag == scope.valueTag;
}

// ---------------------------------------------------------------------------
// Exports.

uint16_t zepReadTLVtag(uint32_t* tag, const uint8_t* p) {
    *tag = 0;
    // There is no bound here: the caller must guarantee two readable bytes, and a third when this
    // bit is set.
    if (p[1] & 0x80) {
        *tag = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        return 3;
    }
    *tag = (uint32_t(p[0]) << 8) | p[1];
    return 2;
}

// Needs one to three readable bytes, depending on the first. Returns the size of the length field,
// not the length.
uint16_t zepReadTLVlen(uint16_t* len, const uint8_t* p) {
    *len = 0;
    if (p[0] == 0x81) {
        *len = p[1];
        return 2;
    }
    if (p[0] == 0x82) {
        *len = static_cast<uint16_t>((p[1] << 8) | p[2]);
        return 3;
    }
    *len = p[0];
    return 1;
}

uint16_t zepTlvSetLen(uint8_t* buf, uint16_t len) { return WriteLengthBytes(buf, 3, len); }

// A result above cap means the length field was cut.
uint16_t zepTlvSetLenEx(uint8_t* buf, uint16_t cap, uint16_t len) {
    return WriteLengthBytes(buf, cap, len);
}

// Writes without a capacity, so buf must have room for up to six header bytes plus len.
uint16_t zepSetTLV(uint8_t* buf, uint32_t tag, const void* value, uint16_t len) {
    uint32_t pos = 0;
    buf[0] = static_cast<uint8_t>(tag >> 16);
    // A zero top byte means a two-byte tag: pos stays 0 and the next byte overwrites it.
    if (buf[0] != 0) pos = 1;
    buf[pos++] = static_cast<uint8_t>(tag >> 8);
    buf[pos++] = static_cast<uint8_t>(tag);
    if (len > 0) {
        pos += WriteLengthBytes(buf + pos, 3, len);
        CopyValue(buf + pos, value, len);
        pos += len;
    } else {
        buf[pos++] = 0x00;
    }
    // Three tag bytes, three length bytes and 65535 value bytes make 65541, which is returned as
    // 65535.
    return ClampSize(pos);
}

uint16_t zepSetTLVEx(uint8_t* buf, uint16_t max, uint32_t tag, const void* value, uint16_t len) {
    return SetTlvBounded(buf, max, tag, value, len);
}

namespace {

// A TLV whose value is the number in width bytes of BCD, written with the
// converter of the number's width.
template <typename Number>
uint16_t SetTlvBcd(uint8_t* buf, uint16_t max, uint32_t tag, Number number, uint16_t width,
                   void (*write)(Number, uint8_t*, uint16_t)) {
    uint8_t scratch[kBcdWriteScratch] = {};
    // Digits are right-aligned: 1234 in width 3 is 00 12 34, while width 1 keeps only 34. A width
    // above the scratch size also shortens the TLV's length field.
    if (width > kBcdWriteScratch) width = kBcdWriteScratch;
    write(number, scratch, width);
    return SetTlvBounded(buf, max, tag, scratch, width);
}

}  // namespace

uint16_t zepSetTLVbcdEx(uint8_t* buf, uint16_t max, uint32_t tag, uint32_t number, uint16_t width) {
    return SetTlvBcd(buf, max, tag, number, width, IntToBcd);
}

uint16_t zepSetTLVbcd(uint8_t* buf, uint32_t tag, uint32_t number, uint16_t width) {
    return zepSetTLVbcdEx(buf, kUnboundedCapacity, tag, number, width);
}

uint16_t zepSetTLVbcd_64Ex(uint8_t* buf, uint16_t max, uint32_t tag, uint64_t number,
                           uint16_t width) {
    return SetTlvBcd(buf, max, tag, number, width, UInt64ToBcd);
}

uint16_t zepSetTLVbcd_64(uint8_t* buf, uint32_t tag, uint64_t number, uint16_t width) {
    return zepSetTLVbcd_64Ex(buf, kUnboundedCapacity, tag, number, width);
}

// Returns the size of this TLV alone; the caller adds it to offset to find the next place.
uint16_t zepSetTLV_HL(uint8_t* buf, uint32_t offset, uint32_t tag, const void* value,
                      uint16_t len) {
    return SetTlvBounded(buf + offset, kUnboundedCapacity, tag, value, len);
}

// max is the room counted from buf + offset, not the size of the whole buffer.
uint16_t zepSetTLV_HLEx(uint8_t* buf, uint32_t offset, uint16_t max, uint32_t tag,
                        const void* value, uint16_t len) {
    return SetTlvBounded(buf + offset, max, tag, value, len);
}

uint16_t zepReadTLVtag_HL(uint32_t* tag, const uint8_t* buf, uint32_t offset) {
    return zepReadTLVtag(tag, buf + offset);
}

uint16_t zepReadTLVlen_HL(uint16_t* len, const uint8_t* buf, uint32_t offset) {
    return zepReadTLVlen(len, buf + offset);
}

// Takes the length in the data at its word, so the whole TLV must be known to be present. DF ED 3B
// 02 12 34 returns 3 + 1 + 2 = 6, the step to the next TLV.
int32_t zepReadTlv(const uint8_t* p, uint32_t* tag, uint16_t* len, const uint8_t** value) {
    uint16_t t = zepReadTLVtag(tag, p);
    uint16_t l = zepReadTLVlen(len, p + t);
    if (value) *value = p + t + l;
    return t + l + *len;
}

int32_t zepReadTlvEx(const uint8_t* p, uint16_t max, uint32_t* tag, uint16_t* len,
                     const uint8_t** value) {
    *tag = 0;
    *len = 0;
    uint32_t pos = 0;
    if (max >= 2) {
        uint32_t t = (uint32_t(p[0]) << 8) | p[1];
        pos = 2;
        if (p[1] & 0x80) {
            t <<= 8;
            // A missing third byte leaves the low byte 0; pos still becomes 3, which marks the
            // header as cut below.
            if (2 < max) t |= p[2];
            pos = 3;
        }
        *tag = t;
    }
    // Length bytes at or past max are not read.
    uint32_t length = 0;
    uint8_t first = pos < max ? p[pos] : 0;
    // pos advances for each length byte even when it is absent. With max 4 and DF ED 3B 81, pos
    // ends at 5, and that excess is what reveals the cut.
    if (pos < max && first == 0x81) {
        ++pos;
        if (pos < max) length = p[pos];
        ++pos;
    } else if (pos < max && first == 0x82) {
        ++pos;
        if (pos < max) length = uint32_t(p[pos]) << 8;
        ++pos;
        if (pos < max) length |= p[pos];
        ++pos;
    } else {
        if (pos < max) length = first;
        ++pos;
    }
    // max below 2 needs its own test: with max 1 no tag is read and pos ends at 1, which is not
    // past max.
    bool headerCut = max < 2 || pos > max;
    bool valueCut = !headerCut && pos + length > max;
    if (headerCut || valueCut) {
        // On a cut the caller gets a null value and length 0, while *tag keeps what was read.
        if (value) *value = nullptr;
        TraceWrite(nullptr, nullptr, kSourceFile, __LINE__, FUNCTION,
                   "TLV Read Memory overflow: MaxLen=%d", max);
        // A cut value is not dumped: it may be a secret.
        uint32_t shown = headerCut ? max : pos;
        if (shown > 100) shown = 100;
        TraceHex(nullptr, nullptr, kSourceFile, __LINE__, FUNCTION, "Source:(MAX:100)", p,
                 static_cast<uint16_t>(shown));
        // The result reaches past max, so a walk that adds it stops here.
        return static_cast<int32_t>(pos + length);
    }
    *len = static_cast<uint16_t>(length);
    if (value) *value = p + pos;
    return static_cast<int32_t>(pos + length);
}

uint16_t zepSearchTLV(uint32_t tag, int32_t occurrence, const uint8_t* list, uint16_t listLen,
                      void* dst, uint16_t dstMax) {
    return SearchTlv(tag, occurrence, list, listLen, dst, dstMax);
}

// The number is narrowed to 8 bits: 03 00 with width 2 reads as 300 and is stored as 44. Width 1
// always fits.
uint16_t zepSearchTLVbcd_8(uint32_t tag, int32_t occurrence, const uint8_t* list,
                           uint16_t listLen, uint8_t* out, uint8_t width) {
    return SearchBcd32(tag, occurrence, list, listLen, out, width);
}

uint16_t zepSearchTLVbcd_16(uint32_t tag, int32_t occurrence, const uint8_t* list,
                            uint16_t listLen, uint16_t* out, uint8_t width) {
    return SearchBcd32(tag, occurrence, list, listLen, out, width);
}

uint16_t zepSearchTLVbcd_32(uint32_t tag, int32_t occurrence, const uint8_t* list,
                            uint16_t listLen, int32_t* out, uint8_t width) {
    return SearchBcd32(tag, occurrence, list, listLen, out, width);
}

// Gives the same result as zepSearchTLVbcd_32.
uint16_t zepSearchTLVbcd(uint32_t tag, int32_t occurrence, const uint8_t* list, uint16_t listLen,
                         int32_t* out, uint8_t width) {
    return SearchBcd32(tag, occurrence, list, listLen, out, width);
}

// Nine bytes, 18 digits, always fit in 64 bits; a tenth can make the number wrap.
uint16_t zepSearchTLVbcd_64(uint32_t tag, int32_t occurrence, const uint8_t* list,
                            uint16_t listLen, uint64_t* out, uint8_t width) {
    return SearchBcd(tag, occurrence, list, listLen, out, width, BcdToUInt64);
}
