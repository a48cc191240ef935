// Record converters: the generic reader and writer of the member tables,
// and the tables of the item and ticket forms.
#include "VovJsonForms.h"

#include <cstring>

#include "VovJson.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepLinkFiscal.h"

// Converts fixed-layout records to and from JSON by walking tables whose rows give a member's key,
// kind, place in the record and versions. Read parses the text, zeroes the record and runs
// ReadTable, which takes the rows through ReadMember and recurses for objects and arrays; Write
// mirrors this with WriteTable and WriteMember. A shared context carries the version, which the
// reader works out from the members it finds, and on the writing side a failure flag that stops
// the work. Rows holding counts must be read before the arrays they size. Hooks handle members
// that a plain row cannot express.
static const char kSourceFile[] = "Common/Src/VovJsonForms";

namespace jsonform {

namespace {

// The value goes through memcpy because a field may sit at an address that is not aligned for its
// type, where a direct dereference would be undefined. A width other than 1, 2, 4 or 8 gives 0,
// which a caller reading a count takes as empty.
uint64_t LoadUnsigned(const uint8_t* p, uint16_t width) {
    switch (width) {
    case 1: return p[0];
    case 2: { uint16_t v; memcpy(&v, p, 2); return v; }
    case 4: { uint32_t v; memcpy(&v, p, 4); return v; }
    case 8: { uint64_t v; memcpy(&v, p, 8); return v; }
    default: return 0;
    }
}

// Differs from LoadUnsigned in that a narrow value is sign-extended: a one-byte field holding 0xFF
// gives -1 here and 255 there.
int64_t LoadSigned(const uint8_t* p, uint16_t width) {
    switch (width) {
    case 1: return static_cast<int8_t>(p[0]);
    case 2: { int16_t v; memcpy(&v, p, 2); return v; }
    case 4: { int32_t v; memcpy(&v, p, 4); return v; }
    case 8: { int64_t v; memcpy(&v, p, 8); return v; }
    default: return 0;
    }
}

// The number cut to the field's width (little-endian, as the records are).
void StoreNumber(uint8_t* p, uint16_t width, uint64_t v) {
    // High bytes that do not fit are dropped silently: 300 (0x012C) in a one-byte field is stored
    // as 0x2C, which is 44. The limit of 8 keeps the shift below 64 bits, beyond which it would be
    // undefined.
    for (uint16_t i = 0; i < width && i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Counts are widened to a signed 64-bit number whatever their field type, so callers can subtract
// them and test for values below zero without unsigned wrap-around.
int64_t LoadCount(const uint8_t* rec, const FormCount& c) {
    return c.isSigned ? LoadSigned(rec + c.offset, c.width) : static_cast<int64_t>(LoadUnsigned(rec + c.offset, c.width));
}

// Also traced for optional members and for the alternatives a hook tries in turn, so this line in
// a trace does not by itself mean that the read failed.
void NotFound(const ReadContext& c, const char* key) { VOV_TRACE(c.intf, JSon, "%s Not Found", key); }

// Text of a field: up to its terminator, never past its width.
uint16_t FieldLength(const uint8_t* field, uint16_t width) {
    // A text that fills its field has no terminator, and strnlen then stops at the width: 12
    // characters in a 12-byte field give 12.
    return static_cast<uint16_t>(strnlen(reinterpret_cast<const char*>(field), width));
}

// Failure is sticky: nothing resets the flag during a write, so one node that could not be created
// makes WriteTable stop before its next row and Write give up the whole text.
void Added(WriteContext& c, const void* node) {
    if (!node) c.failed = true;
}

// Declared ahead because the functions are mutually recursive: ReadTable reaches ReadArray through
// ReadMember, and ReadArray calls ReadTable for its elements. The depth follows the nesting of the
// tables, not that of the text.
bool ReadTable(ReadContext& c, const FormTable& t, const CVovJsonNode* obj, uint8_t* rec);
void WriteTable(WriteContext& c, const FormTable& t, CVovJsonNode* obj, const uint8_t* rec);

// Element i of the JSON array goes to entry i of the record's array. The counts come from the
// record itself, so their rows must already have been read; a count not read yet is still 0 from
// the initial clearing, and the array would be skipped.
bool ReadArray(ReadContext& c, const FormMember& m, const CVovJsonNode* node, uint8_t* rec) {
    const FormArray& a = *m.array;
    // Without a count field the array is expected to be full, and each of its capacity elements
    // must be in the text.
    const int64_t count = a.readCount.width ? LoadCount(rec, a.readCount) : a.capacity;
    if (count <= 0) return true;
    int64_t first = 0;
    if (a.total.width) {
        // With a total, the text carries only the last part of a longer list, in its final
        // positions: total 10 and count 3 give first 7, so elements 7, 8 and 9 are read into
        // entries 7, 8 and 9. A count larger than the total reads nothing and is no error.
        first = LoadCount(rec, a.total) - count;
        if (first < 0) return true;
    }
    // The capacity test protects the record from counts in the text that are too large; elements
    // beyond the capacity are ignored without failing the read.
    for (int64_t i = first; i < first + count && i < a.capacity; ++i) {
        const CVovJsonNode* el = node->GetItem(static_cast<int>(i));
        // The count promised this element, so its absence fails the whole record. The trace gives
        // its position and the array's label, which can differ from the member's key.
        if (!el) {
            VOV_TRACE(c.intf, JSon, "%d -> %s Not Found", static_cast<int>(i), a.label);
            return false;
        }
        // The entry keeps the zeros it was cleared to, which matches the writer's use of null for
        // an entry that is not present.
        if (el->IsNull() && a.skipNull) continue;
        if (!ReadTable(c, *m.nested, el, rec + m.offset + static_cast<size_t>(i) * a.stride)) return false;
    }
    return true;
}

// The elements of a list of bare values: its count field's (never past the
// field), or all of them.
int64_t BareElements(const FormMember& m, const uint8_t* rec, bool reading) {
    // Both sizes are in bytes: a field of 24 bytes with elements of 4 holds 6. A count of 9 is
    // then cut to 6, and a count of -1 becomes 0.
    const int64_t all = m.width / m.element;
    if (!m.array) return all;
    // Reading and writing may be governed by different count fields of the record, so the
    // direction picks which one applies.
    const FormCount& n = reading ? m.array->readCount : m.array->writeCount;
    if (!n.width) return all;
    const int64_t count = LoadCount(rec, n);
    return count < 0 ? 0 : count < all ? count : all;
}

// Every element is required; a missing one names the member.
bool ReadBare(ReadContext& c, const FormMember& m, const CVovJsonNode* node, uint8_t* rec) {
    uint8_t* field = rec + m.offset;
    // The count is taken from the record, so the row that fills it has to come before this one in
    // the read order.
    const int64_t n = BareElements(m, rec, true);
    for (int64_t i = 0; i < n; ++i) {
        const CVovJsonNode* el = node->GetItem(static_cast<int>(i));
        if (!el) {
            NotFound(c, m.key);
            return false;
        }
        // Texts lie one after another in slots of equal size, so each is bounded by the size of
        // its slot and not by the whole field.
        uint8_t* at = field + i * m.element;
        if (m.kind == Kind::Texts) {
            CopyStringBounded(reinterpret_cast<char*>(at), el->GetString(), m.element);
        } else {
            StoreNumber(at, m.element, el->GetUInt64());
        }
    }
    return true;
}

// Works in three steps: the row's need decides whether the member is skipped, required or
// optional, then the member is looked up and may move the version, and last its value is stored by
// kind. False means a required member or element is missing, and it ends the read of the whole
// record.
bool ReadMember(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, uint8_t* rec) {
    bool required = true;
    // A row without a count field gets 1, so the needs that depend on a count treat it as one that
    // has entries.
    const int64_t count = m.array && m.array->readCount.width ? LoadCount(rec, m.array->readCount) : 1;
    switch (m.need) {
    case Need::Required: break;
    case Need::Optional: required = false; break;
    // previousFound belongs to the last member looked up. Hooks and skipped rows leave it alone,
    // while a nested table resets it and overwrites it with its own rows, so such a row should
    // directly follow the plain member it depends on.
    case Need::RequiredIfPrevious: required = c.previousFound; break;
    // The version compared here is the one reached so far, not that of the finished read. Rows
    // that raise it must therefore come earlier in the read order than the rows that test it.
    case Need::RequiredAbove: required = c.version > m.needParam; break;
    case Need::OptionalAbove:
        // At or below the limit the member is not even looked up, so a value that is in the text
        // anyway is ignored.
        if (c.version <= m.needParam) return true;
        required = false;
        break;
    case Need::RequiredIfCount: required = count > 0; break;
    case Need::OnlyIfCount:
        if (count <= 0) return true;
        break;
    case Need::WriterOnly: return true;
    case Need::OnlyAbove:
        if (c.version <= m.needParam) return true;
        break;
    }
    // A hook looks up its own members and decides itself whether absence is a failure; the
    // required flag worked out above does not reach it. The skips above still apply.
    if (m.kind == Kind::Hook) return m.hook->read(c, m, obj, rec);
    const CVovJsonNode* node = obj->FindMember(m.key);
    c.previousFound = node != nullptr;
    if (!node) {
        NotFound(c, m.key);
        // This comes before the return because the absence of an optional member can be what tells
        // the version.
        if (m.step == VersionStep::SetIfMissing) c.version = m.stepValue;
        return !required;
    }
    const bool isNull = node->IsNull();
    // Set replaces the version even by a lower number and even when the member is null, so rows
    // using it need ascending values along the read order.
    if (m.step == VersionStep::Set) c.version = m.stepValue;
    // Used by members of nested tables, which are read after the outer record may have settled a
    // version of 10 or more; the test keeps them from lowering it. A null member proves nothing
    // about the version and is passed over.
    if (m.step == VersionStep::SetBelow10 && c.version < 10 && !isNull) c.version = m.stepValue;
    uint8_t* field = rec + m.offset;
    switch (m.kind) {
    case Kind::UInt:
    case Kind::Int:
        // Signed and unsigned fields share this path because only the low bytes are stored; the
        // difference in sign matters only when the field is loaded again.
        StoreNumber(field, m.width, node->GetUInt64());
        return true;
    case Kind::Text:
    case Kind::Base64OutTextIn:
        // The bound is textSize, which a row can set apart from the field's width; the writer uses
        // the width.
        CopyStringBounded(reinterpret_cast<char*>(field), node->GetString(), m.textSize);
        return true;
    case Kind::Base64:
    case Kind::TextOutBase64In:
        // The returned length is not looked at, so a binary value of unexpected length does not
        // fail the read.
        node->GetBinary(field, m.width);
        return true;
    case Kind::Object:
        // A null object counts as found and leaves its part of the record zero, so none of the
        // nested required members are asked for.
        return isNull || ReadTable(c, *m.nested, node, field);
    case Kind::Array:
        return isNull || ReadArray(c, m, node, rec);
    case Kind::Numbers:
    case Kind::Texts:
        return isNull || ReadBare(c, m, node, rec);
    case Kind::Hook:
    // For a constant only the presence of the key is checked; its value is neither compared nor
    // stored.
    case Kind::Constant:
        break;
    }
    return true;
}

// The context is shared with the nested tables, so a version found deep inside an object stays in
// force for the rows that follow outside it.
bool ReadTable(ReadContext& c, const FormTable& t, const CVovJsonNode* obj, uint8_t* rec) {
    // Runs before the rows so that it can settle the version from the keys of the object, whatever
    // place those keys have in the table.
    if (t.beforeRead) t.beforeRead(c, obj);
    // Cleared so that the first row cannot depend on a member of the table that was being read
    // before this one.
    c.previousFound = false;
    // Without a read order the rows are read as they are written. With one, its length decides how
    // many are read, so a row whose index is not listed is written but never read.
    const uint16_t n = t.readOrder ? t.readCount : t.rowCount;
    for (uint16_t i = 0; i < n; ++i) {
        const FormMember& m = t.rows[t.readOrder ? t.readOrder[i] : i];
        if (!ReadMember(c, m, obj, rec)) return false;
    }
    return true;
}

// Elements keep their index from the record, because ReadArray finds them by position. For a total
// of 10 with only the last 3 entries filled, a table with a presence test gives seven nulls
// followed by three objects.
void WriteArray(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    const FormArray& a = *m.array;
    // An explicit null says that the list has no entries in this text, even if its total is above
    // 0. It is tested before the empty case, which leaves the key out altogether.
    if (a.nullUnless.width && LoadCount(rec, a.nullUnless) == 0) {
        Added(c, obj->AddNull(m.key));
        return;
    }
    int64_t n = a.writeCount.width ? LoadCount(rec, a.writeCount) : a.capacity;
    // The count comes from the caller's record and may exceed the array, so it is cut before it is
    // used to step through memory.
    if (n > a.capacity) n = a.capacity;
    // When the row does not ask for omission, an empty list still appears as an empty array.
    if (n <= 0 && a.omitWhenEmpty) return;
    CVovJsonNode* arr = obj->AddArray(m.key);
    if (!arr) {
        c.failed = true;
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* entry = rec + m.offset + static_cast<size_t>(i) * a.stride;
        // A null stands in for the entry instead of skipping it; skipping would move all later
        // entries down by one position.
        if (a.present && !a.present(entry)) {
            Added(c, arr->AddNull(nullptr));
            continue;
        }
        // Elements of an array have no key, hence the null name.
        CVovJsonNode* el = arr->AddStruct(nullptr);
        if (!el) {
            if (a.elementLine) VOV_TRACE(c.intf, JSon, "%s", a.elementLine);
            c.failed = true;
            return;
        }
        WriteTable(c, *m.nested, el, entry);
    }
}

// Both ends of the version range are included: a member written from 5 on is left out at version 4
// and present at 5. Failures are reported only through the context.
void WriteMember(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    if (c.version < m.writeFrom || c.version > m.writeTo) return;
    const uint8_t* field = rec + m.offset;
    switch (m.kind) {
    case Kind::UInt:
        Added(c, obj->AddUInt64(m.key, LoadUnsigned(field, m.width)));
        return;
    case Kind::Int:
        Added(c, obj->AddInt64(m.key, LoadSigned(field, m.width)));
        return;
    case Kind::Text:
    case Kind::TextOutBase64In:
        // The length is passed explicitly because a full field has no terminator, and adding it as
        // a plain C string could run into the next field.
        Added(c, obj->AddStringN(m.key, reinterpret_cast<const char*>(field), FieldLength(field, m.width)));
        return;
    case Kind::Base64:
    case Kind::Base64OutTextIn:
        // The whole field goes out, including zero bytes after the used part, since binary data
        // has no terminator to stop at.
        Added(c, obj->AddBinary(m.key, field, m.width));
        return;
    case Kind::Object: {
        CVovJsonNode* child = obj->AddStruct(m.key);
        if (!child) {
            c.failed = true;
            return;
        }
        WriteTable(c, *m.nested, child, field);
        return;
    }
    case Kind::Array:
        WriteArray(c, m, obj, rec);
        return;
    case Kind::Hook:
        m.hook->write(c, m, obj, rec);
        return;
    case Kind::Constant:
        // The value comes from the row and not from the record; a text takes precedence over the
        // number.
        Added(c, m.constantText ? obj->AddString(m.key, m.constantText) : obj->AddInt64(m.key, m.constant));
        return;
    case Kind::Numbers:
    case Kind::Texts: {
        CVovJsonNode* arr = obj->AddArray(m.key);
        Added(c, arr);
        const int64_t n = BareElements(m, rec, false);
        // The test of arr covers an array that could not be created: Added has then set the
        // failure flag, and there is nothing to append to.
        for (int64_t i = 0; arr && i < n; ++i) {
            const uint8_t* at = field + i * m.element;
            Added(c, m.kind == Kind::Texts
                         ? arr->AddStringN(nullptr, reinterpret_cast<const char*>(at), FieldLength(at, m.element))
                         : arr->AddUInt64(nullptr, LoadUnsigned(at, m.element)));
        }
        return;
    }
    }
}

// Rows are written in table order whatever the read order says, so the order of the rows is the
// order of the members in the text.
void WriteTable(WriteContext& c, const FormTable& t, CVovJsonNode* obj, const uint8_t* rec) {
    for (uint16_t i = 0; i < t.rowCount && !c.failed; ++i) WriteMember(c, t.rows[i], obj, rec);
}

// The text itself serves as the format string, so args must match its conversions in number and
// order. Only None prints the text literally, with percent signs left as they are.
void TraceLine(CVovInterface* intf, const char* text, LineArgs args, int32_t max, int32_t version) {
    if (!text) return;   // a form without this converter
    switch (args) {
    case LineArgs::None: VOV_TRACE(intf, JSon, "%s", text); return;
    case LineArgs::Max: VOV_TRACE(intf, JSon, text, max); return;
    case LineArgs::Version: VOV_TRACE(intf, JSon, text, version); return;
    case LineArgs::MaxVersion: VOV_TRACE(intf, JSon, text, max, version); return;
    case LineArgs::VersionMax: VOV_TRACE(intf, JSon, text, version, max); return;
    }
}

}  // namespace

namespace {

// The shared steps of a reader: one record (count < 0) or the entries of a
// list, which are read by position from the root, whatever its kind.
bool Read(const FormRecord& f, CVovInterface* intf, const char* text, uint8_t* rec, int64_t count,
          int32_t* version) {
    // Set before anything can fail, so a caller sees a defined version even when the text does not
    // parse. With kKeepVersion the caller's own value stays until a root has been found.
    if (version && f.versionBeforeParse != kKeepVersion) *version = f.versionBeforeParse;
    VOV_TRACE(intf, JSon, "%s", f.texts->readStart);
    if (!rec) return false;
    CVovJson doc;
    // Parsing comes before the clearing below, so a text that does not parse leaves the caller's
    // record as it was. Later failures leave it partly filled.
    if (!doc.Parse(intf, text)) return false;
    doc.Dump(intf);
    const bool list = count >= 0;
    const size_t entries = list ? static_cast<size_t>(count) : 1;
    // Clearing is what makes missing optional members zero, unread counts 0 and short texts
    // terminated. A list clears all its entries at once, including those that turn out to be null
    // in the text.
    memset(rec, 0, entries * f.size);
    // A stamped record begins with a field holding its own size, which must be put back after the
    // clearing. The entries of a list are stamped one by one in the loop below.
    if (f.stamped && !list) memcpy(rec, &f.size, sizeof f.size);
    // One context serves all entries of a list, so the version reached in one entry is where the
    // next one starts.
    ReadContext c{intf, f.versionStart, false};
    const CVovJsonNode* root = doc.GetRoot();
    if (!root) {
        VOV_TRACE(intf, JSon, "Root Not Found");
        return false;
    }
    // Reports the starting version at once; the value is replaced after the rows have been read.
    if (version) *version = c.version;
    bool ok = true;
    if (!list) ok = ReadTable(c, *f.table, root, rec);
    for (size_t i = 0; list && ok && i < entries; ++i) {
        uint8_t* entry = rec + i * f.size;
        if (f.stamped) memcpy(entry, &f.size, sizeof f.size);
        // A missing element is an error, but a null one is accepted and leaves an entry that is
        // zero apart from its size stamp.
        const CVovJsonNode* el = root->GetItem(static_cast<int>(i));
        if (!el) {
            VOV_TRACE(intf, JSon, "%d -> %s Not Found", static_cast<int>(i), f.listLabel);
            ok = false;
        } else if (!el->IsNull()) {
            ok = ReadTable(c, *f.table, el, entry);
        }
    }
    // Stored on failure too, so the caller can see how far the version had got when a member was
    // missing.
    if (version) *version = c.version;
    if (!ok) return false;
    TraceLine(intf, f.texts->readEnd, f.texts->readEndArgs, 0, c.version);
    return true;
}

// The shared steps of a writer: one record (count < 0) as an object, or
// the first count entries as an array of objects.
bool Write(const FormRecord& f, CVovInterface* intf, char* buf, int32_t max, const uint8_t* rec, int64_t count,
           int32_t version, const void* arg) {
    // Traced before the record is checked, so a call with a null record still leaves its start
    // line.
    TraceLine(intf, f.texts->writeStart, f.texts->writeStartArgs, max, version);
    // Whatever fails below, the caller is left an empty text.
    if (buf && max > 0) buf[0] = 0;
    if (!rec) return false;
    const bool list = count >= 0;
    CVovJson doc;
    CVovJsonNode* root = doc.CreateRoot(list ? kJsonArray : kJsonStruct);
    if (!root) {
        VOV_TRACE(intf, JSon, "Root Can't Create!");
        return false;
    }
    WriteContext c{intf, version, false};
    c.arg = arg;
    if (!list) WriteTable(c, *f.table, root, rec);
    for (int64_t i = 0; list && !c.failed && i < count; ++i) {
        const uint8_t* entry = rec + static_cast<size_t>(i) * f.size;
        // An entry that is filtered out leaves no null behind, so positions in the text can be
        // lower than those in the caller's array: if entry 0 of three is dropped, entries 1 and 2
        // become elements 0 and 1.
        if (f.writeIf && !f.writeIf(entry)) continue;
        CVovJsonNode* el = root->AddStructWithNameLen(nullptr, 0);
        if (!el) {
            if (f.elementLine) VOV_TRACE(intf, JSon, "%s", f.elementLine);
            if (buf && max > 0) buf[0] = 0;
            return false;
        }
        // Hooks see the index in the caller's array here, not the position in the text, which
        // differ once writeIf has dropped an entry.
        c.entry = i;
        WriteTable(c, *f.table, el, entry);
    }
    // Checked once at the end because rows report failure only through the flag; a partly built
    // document is never serialized.
    if (c.failed) {
        VOV_TRACE(intf, JSon, "Member Can't Create!");
        if (buf && max > 0) buf[0] = 0;
        return false;
    }
    doc.Dump(intf);
    if (!doc.Serialize(buf, max)) return false;
    TraceJsonText(intf, kSourceFile, __LINE__, f.texts->outputTitle, buf);
    TraceLine(intf, f.texts->writeEnd, f.texts->writeEndArgs, max, version);
    return true;
}

}  // namespace

// NotFound has internal linkage in the unnamed namespace; this gives code outside it the same
// trace line.
void MemberNotFound(const ReadContext& c, const char* key) { NotFound(c, key); }

namespace {

// For these rows the element value is not a size but the offset in the record of the 16-bit length
// field. The length is cut to the field: 300 for a field of 256 bytes gives 256.
uint16_t CountedLength(const FormMember& m, const uint8_t* rec) {
    uint16_t n;
    memcpy(&n, rec + m.element, sizeof n);
    return n < m.width ? n : m.width;
}

// Bytes as many as their length field says, never more than the field:
// required, written and read only when the length is not 0.
bool ReadCountedBytes(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, uint8_t* rec) {
    // The length was filled by an earlier row, so that row must come first in the read order. An
    // unread length is 0, and the bytes would be skipped without an error.
    const uint16_t n = CountedLength(m, rec);
    if (n == 0) return true;
    const CVovJsonNode* node = obj->FindMember(m.key);
    if (!node) {
        NotFound(c, m.key);
        return false;
    }
    // At most the announced number of bytes is asked for, so a longer value in the text cannot
    // reach past them.
    node->GetBinary(rec + m.offset, n);
    return true;
}

void WriteCountedBytes(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    const uint16_t n = CountedLength(m, rec);
    if (n) Added(c, obj->AddBinary(m.key, rec + m.offset, n));
}

}  // namespace

const FormHook kCountedBytes{"CountedBytes", ReadCountedBytes, WriteCountedBytes};

// Lets a hook read a nested table with the context it was given. The call resets previousFound, so
// a row depending on the previous member should not follow such a hook.
bool ReadMembers(ReadContext& c, const FormTable& t, const CVovJsonNode* obj, uint8_t* rec) {
    return ReadTable(c, t, obj, rec);
}

void WriteMembers(WriteContext& c, const FormTable& t, CVovJsonNode* obj, const uint8_t* rec) {
    // The null check lets a hook pass on the result of creating a node directly; a failed creation
    // then ends the write like any other.
    if (!obj) {
        c.failed = true;
        return;
    }
    WriteTable(c, t, obj, rec);
}

// The count of -1 selects the single-record path. The version pointer may be null, in which case
// the detected version is only traced.
bool ReadRecord(const FormRecord& f, CVovInterface* intf, const char* text, void* record, int32_t* version) {
    return Read(f, intf, text, static_cast<uint8_t*>(record), -1, version);
}

bool WriteRecord(const FormRecord& f, CVovInterface* intf, char* buf, int32_t max, const void* record,
                 int32_t version) {
    return Write(f, intf, buf, max, static_cast<const uint8_t*>(record), -1, version, nullptr);
}

// A negative count is raised to 0, because Read would otherwise take it for the mark of a single
// record and expect an object. With 0 the text must still parse and have a root.
bool ReadList(const FormRecord& f, CVovInterface* intf, const char* text, void* records, int64_t count,
              int32_t* version) {
    return Read(f, intf, text, static_cast<uint8_t*>(records), count < 0 ? 0 : count, version);
}

// A negative count becomes 0 for the same reason as in ReadList and gives an empty array. The arg
// pointer is handed unchanged to the hooks through the context.
bool WriteList(const FormRecord& f, CVovInterface* intf, char* buf, int32_t max, const void* records,
               int64_t count, int32_t version, const void* arg) {
    return Write(f, intf, buf, max, static_cast<const uint8_t*>(records), count < 0 ? 0 : count, version, arg);
}

// ---- Hooks -------------------------------------------------------------------

namespace {

// Three packed BCD bytes of a member into the six digits of a date or time
// field; a member that is not three bytes of Base64 leaves the field zero.
void BcdMemberToDigits(const CVovJsonNode* node, uint8_t* field) {
    uint8_t bcd[3];
    // The decoded length is compared so that a short value never leaves undefined bytes of the
    // local buffer in the record. The caller is not told, so a bad value does not fail the read.
    if (node->GetBinary(bcd, sizeof bcd) == sizeof bcd) BcdToDigits(reinterpret_cast<char*>(field), bcd, 6);
}

// Inverse of BcdMemberToDigits: six digits at two per byte make the three bytes.
void AddBcdDigits(WriteContext& c, CVovJsonNode* obj, const char* key, const uint8_t* field) {
    uint8_t bcd[3];
    HexTextToPacked(bcd, reinterpret_cast<const char*>(field), 6);
    Added(c, obj->AddBinary(key, bcd, sizeof bcd));
}

// The ticket's date and time: text (key) from version 2 on, BCD (altKey)
// below; the reader takes the BCD member when there is one, else the text,
// which makes the version 2.
bool ReadTicketDateTime(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, uint8_t* rec) {
    // Once the BCD member exists the text is not tried, even if the BCD value has the wrong
    // length.
    if (const CVovJsonNode* bcd = obj->FindMember(m.altKey)) {
        BcdMemberToDigits(bcd, rec + m.offset);
        return true;
    }
    NotFound(c, m.altKey);
    const CVovJsonNode* text = obj->FindMember(m.key);
    if (!text) {
        NotFound(c, m.key);
        return false;
    }
    CopyStringBounded(reinterpret_cast<char*>(rec + m.offset), text->GetString(), m.width);
    // Replaces the version unconditionally. That is harmless for the ticket because its date and
    // time rows are read before any row that sets a higher version.
    c.version = 2;
    return true;
}

// One record field appears under one of two keys, never both, so the reader can tell the versions
// apart by which key exists.
void WriteTicketDateTime(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    const uint8_t* field = rec + m.offset;
    if (c.version >= 2) {
        Added(c, obj->AddStringN(m.key, reinterpret_cast<const char*>(field), FieldLength(field, m.width)));
    } else {
        AddBcdDigits(c, obj, m.altKey, field);
    }
}

// The item's date: "date" (a time value) for version 0, "Date" (BCD) for 1
// and 2, "szDate" (Base64 of the whole field) from 3 on; the reader takes
// "szDate" as plain text.
void LookForItemDate(ReadContext& c, const CVovJsonNode* obj) {
    // Runs as the item table's beforeRead step. A text with "date" stays at the starting version
    // 0; without it the version becomes 1, and later rows or ReadItemDate may raise it.
    if (obj->FindMember("date")) return;
    NotFound(c, "date");
    c.version = 1;
}

// Follows the version settled so far: 0 means the "date" seen by LookForItemDate; otherwise "Date"
// is tried and then "szDate". A text with neither of the first two thus ends at version 3, and one
// with "Date" stays at 1 or 2.
bool ReadItemDate(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, uint8_t* rec) {
    char* field = reinterpret_cast<char*>(rec + m.offset);
    if (c.version == 0) {
        const CVovJsonNode* date = obj->FindMember("date");
        if (!date) {
            NotFound(c, "date");
            return false;
        }
        TimeToDateText(date->GetUInt32(), field);
        return true;
    }
    if (const CVovJsonNode* bcd = obj->FindMember("Date")) {
        BcdMemberToDigits(bcd, rec + m.offset);
        return true;
    }
    NotFound(c, "Date");
    c.version = 3;
    const CVovJsonNode* text = obj->FindMember("szDate");
    if (!text) {
        NotFound(c, "szDate");
        return false;
    }
    CopyStringBounded(field, text->GetString(), m.width);
    return true;
}

// The limits mirror the reader's choice: 0 and below give a number, 1 and 2 the BCD form, 3 and
// above the field's bytes.
void WriteItemDate(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    const uint8_t* field = rec + m.offset;
    if (c.version <= 0) {
        Added(c, obj->AddUInt32("date", DigitsDateToTime(reinterpret_cast<const char*>(field))));
    } else if (c.version <= 2) {
        AddBcdDigits(c, obj, "Date", field);
    } else {
        Added(c, obj->AddBinary("szDate", field, m.width));
    }
}

// Completes the pair of functions of a hook that only writes. Its row is WriterOnly, so ReadMember
// returns before it would be called.
bool ReadNothing(ReadContext&, const FormMember&, const CVovJsonNode*, uint8_t*) { return true; }

// Writers of versions 0 and 1 carry an expiry date of four blanks.
void WriteBlankExpiry(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t*) {
    // The record is not used, which is why the row for this hook has offset and width 0.
    Added(c, obj->AddBinary(m.key, "    ", 4));
}

// Each hook joins a reader and a writer that must agree on keys and versions; a change to one side
// needs the same change in the other.
const FormHook kTicketDateTime{"TicketDateTime", ReadTicketDateTime, WriteTicketDateTime};
const FormHook kItemDate{"ItemDate", ReadItemDate, WriteItemDate};
const FormHook kBlankExpiry{"BlankExpiry", ReadNothing, WriteBlankExpiry};

// Presence tests of the ticket's list entries: an entry that fails is
// written as null.
bool ItemPresent(const uint8_t* entry) {
    // One value that is not zero is enough, and a text counts when its first byte is set. The
    // AccommodationTax members are not looked at, so they alone do not make an entry present.
    const ST_SALE_INFO& s = *reinterpret_cast<const ST_SALE_INFO*>(entry);
    return s.ItemType || s.ItemPrice || s.IncAmount || s.DecAmount || s.OrigialItemAmount ||
           s.OriginalItemAmountCurrency || s.ItemVatRate || s.ItemCurrencyType || s.ItemVatIndex ||
           s.ItemCountPrecision || s.ItemCount || s.ItemUnitType || s.DeptIndex || s.Flag || s.Name[0] ||
           s.Barcode[0];
}

// Looks into the nested bank, card and error records as well. Fields outside the test, such as
// typeOfPayment or balance, do not make an entry present on their own.
bool PaymentPresent(const uint8_t* entry) {
    const ST_PAYMENT& p = *reinterpret_cast<const ST_PAYMENT*>(entry);
    const ST_BANK_PAYMENT& b = p.stBankPayment;
    const ST_PAYMENT_ERR_MESSAGE& e = b.stPaymentErrMessage;
    return p.flags || p.dateOfPayment || p.orgAmount || p.orgAmountCurrencyCode || p.payAmount ||
           p.payAmountCurrencyCode || p.cashBackAmountInTL || p.cashBackAmountInDoviz || b.batchNo || b.stan ||
           b.bankBkmId || b.numberOfdiscount || b.numberOfbonus || b.stCard.inputType || b.stCard.type[0] ||
           b.authorizeCode[0] || b.transFlag[0] || b.terminalId[0] || b.merchantId[0] || b.bankName[0] ||
           b.stCard.pan[0] || b.stCard.holderName[0] || e.ErrorCode[0] || e.ErrorMsg[0] || e.AppErrorCode[0] ||
           e.AppErrorMsg[0];
}

// A line with a flag or a length but no text is still present, so blank lines that carry
// formatting survive the round trip.
bool LinePresent(const uint8_t* entry) {
    const ST_PRINTER_COPY& l = *reinterpret_cast<const ST_PRINTER_COPY*>(entry);
    return l.Flag || l.lineLen || l.line[0];
}

// TotalDiscountAmount is not tested, so an entry holding only that value is written as null.
bool LoyaltyPresent(const uint8_t* entry) {
    const ST_LOYALTY_SERVICE_INFO& l = *reinterpret_cast<const ST_LOYALTY_SERVICE_INFO*>(entry);
    return l.name[0] || l.CustomerId[0] || l.ServiceId || l.u16AppId || l.CustomerIdType;
}


// ---- Item form ---------------------------------------------------------------

const FormMember kPromotionRows[] = {
    UInt("type", JSON_FIELD(ST_ITEM_PROMOTION, type)),
    UInt("amount", JSON_FIELD(ST_ITEM_PROMOTION, amount)),
    Text("ticketMsg", JSON_FIELD(ST_ITEM_PROMOTION, ticketMsg)),
};
constexpr FormTable kPromotion = Table(kPromotionRows);

// The exception code row has to stay ahead of the date hook: it can move the version to 2, and the
// hook chooses its key by the version. New rows may go elsewhere, as there is no separate read
// order to renumber.
const FormMember kItemRows[] = {
    UInt("type", JSON_FIELD(ST_ITEM, type)),
    UInt("subType", JSON_FIELD(ST_ITEM, subType)),
    UInt("deptIndex", JSON_FIELD(ST_ITEM, deptIndex)),
    UInt("unitType", JSON_FIELD(ST_ITEM, unitType)),
    UInt("amount", JSON_FIELD(ST_ITEM, amount)),
    UInt("currency", JSON_FIELD(ST_ITEM, currency)),
    UInt("count", JSON_FIELD(ST_ITEM, count)),
    UInt("flag", JSON_FIELD(ST_ITEM, flag)),
    UInt("countPrecition", JSON_FIELD(ST_ITEM, countPrecition)),
    UInt("pluPriceIndex", JSON_FIELD(ST_ITEM, pluPriceIndex)),
    Text("name", JSON_FIELD(ST_ITEM, name)),
    Text("barcode", JSON_FIELD(ST_ITEM, barcode)),
    Text("firm", JSON_FIELD(ST_ITEM, firm)),
    Text("invoiceNo", JSON_FIELD(ST_ITEM, invoiceNo)),
    Text("subscriberId", JSON_FIELD(ST_ITEM, subscriberId)),
    Text("tckno", JSON_FIELD(ST_ITEM, tckno)).TextSize(12),   // at most 11 characters are the form's
    UInt("OnlineInvoiceItemExceptionCode", JSON_FIELD(ST_ITEM, OnlineInvoiceItemExceptionCode)).Optional().From(1).Sets(2),
    Hooked("szDate", "Date", JSON_FIELD(ST_ITEM, szDate), &kItemDate),
    Object("promotion", JSON_FIELD(ST_ITEM, promotion), &kPromotion),
};
// No read order is given, so the rows are read as listed after LookForItemDate has settled the
// first version.
const FormTable kItem{kItemRows, Capacity(kItemRows), nullptr, 0, LookForItemDate};

// Each text is paired with the arguments its conversions take. Changing a conversion means
// changing the LineArgs value beside it, since the text is used as the format.
const FormTexts kItemTexts{
    "JSON TO ITEM START >>>>",          "JSON TO ITEM END (Version=%d)<<<<<<", LineArgs::Version,
    "ITEM TO JSON START >>>> Max=%d (Version=%d)", LineArgs::MaxVersion,
    "ITEM TO JSON END (Version=%d)<<<<<<", LineArgs::Version,
};

// ---- Ticket form -------------------------------------------------------------

const FormMember kSaleRows[] = {
    UInt("ItemType", JSON_FIELD(ST_SALE_INFO, ItemType)),
    UInt("ItemPrice", JSON_FIELD(ST_SALE_INFO, ItemPrice)),
    UInt("IncAmount", JSON_FIELD(ST_SALE_INFO, IncAmount)),
    UInt("DecAmount", JSON_FIELD(ST_SALE_INFO, DecAmount)),
    UInt("OrigialItemAmount", JSON_FIELD(ST_SALE_INFO, OrigialItemAmount)),
    UInt("OriginalItemAmountCurrency", JSON_FIELD(ST_SALE_INFO, OriginalItemAmountCurrency)),
    UInt("ItemVatRate", JSON_FIELD(ST_SALE_INFO, ItemVatRate)),
    UInt("ItemCurrencyType", JSON_FIELD(ST_SALE_INFO, ItemCurrencyType)),
    UInt("ItemVatIndex", JSON_FIELD(ST_SALE_INFO, ItemVatIndex)),
    UInt("ItemCountPrecision", JSON_FIELD(ST_SALE_INFO, ItemCountPrecision)),
    UInt("ItemCount", JSON_FIELD(ST_SALE_INFO, ItemCount)),
    UInt("ItemUnitType", JSON_FIELD(ST_SALE_INFO, ItemUnitType)),
    UInt("DeptIndex", JSON_FIELD(ST_SALE_INFO, DeptIndex)),
    Int("Flag", JSON_FIELD(ST_SALE_INFO, Flag)),
    Text("Name", JSON_FIELD(ST_SALE_INFO, Name)),
    Text("Barcode", JSON_FIELD(ST_SALE_INFO, Barcode)),
    UInt("AccommodationTaxRate", JSON_FIELD(ST_SALE_INFO, AccommodationTaxRate)).Optional().From(10).SetsBelow10(10),
    UInt("AccommodationTaxAmount", JSON_FIELD(ST_SALE_INFO, AccommodationTaxAmount)).RequiredIfPrevious().From(10),
    UInt("IsExcludingAccommodationTax", JSON_FIELD(ST_SALE_INFO, IsExcludingAccommodationTax)).RequiredIfPrevious().From(10),
};
// The three accommodation tax members form a chain: if the rate is present, the amount becomes
// required, and a present amount requires the flag after it. Without the rate an older text passes
// with all of them zero.
constexpr FormTable kSale = Table(kSaleRows);

const FormMember kSubPaymentRows[] = {
    UInt("type", JSON_FIELD(ST_BANK_SUB_PAYMENT_INFO, type)),
    UInt("amount", JSON_FIELD(ST_BANK_SUB_PAYMENT_INFO, amount)),
    Text("name", JSON_FIELD(ST_BANK_SUB_PAYMENT_INFO, name)),
};
constexpr FormTable kSubPayment = Table(kSubPaymentRows);

// Only the hook row has no field in ST_CARD_INFO; it exists for the writer at versions up to 1.
const FormMember kCardRows[] = {
    UInt("inputType", JSON_FIELD(ST_CARD_INFO, inputType)),
    Text("pan", JSON_FIELD(ST_CARD_INFO, pan)),
    Text("holderName", JSON_FIELD(ST_CARD_INFO, holderName)),
    Base64("type", JSON_FIELD(ST_CARD_INFO, type)),
    Hooked("expireDate", nullptr, 0, 0, &kBlankExpiry).WriterOnly().Upto(1),
};
constexpr FormTable kCard = Table(kCardRows);

const FormMember kErrMessageRows[] = {
    Text("ErrorCode", JSON_FIELD(ST_PAYMENT_ERR_MESSAGE, ErrorCode)),
    Text("ErrorMsg", JSON_FIELD(ST_PAYMENT_ERR_MESSAGE, ErrorMsg)),
    Text("AppErrorCode", JSON_FIELD(ST_PAYMENT_ERR_MESSAGE, AppErrorCode)),
    Text("AppErrorMsg", JSON_FIELD(ST_PAYMENT_ERR_MESSAGE, AppErrorMsg)),
};
constexpr FormTable kErrMessage = Table(kErrMessageRows);

const FormMember kKdvRows[] = {
    UInt("VatRate", JSON_FIELD(ST_KDV, VatRate)),
    UInt("PaymentAmount", JSON_FIELD(ST_KDV, PaymentAmount)),
};
constexpr FormTable kKdv = Table(kKdvRows);
// Both directions take the number of rows from VatCount. There is no total, so reading starts at
// element 0.
const FormArray kKdvArray{sizeof(ST_KDV), ZEPLINK_COMBINED_MAX_VAT_ROWS,
                          JSON_COUNT(ST_COMBINED_SUB_PAYMENT, VatCount), kNoCount,
                          JSON_COUNT(ST_COMBINED_SUB_PAYMENT, VatCount), kNoCount,
                          true, false, nullptr, "stKdv"};

// VatCount is listed before stKdv because the array is sized from the record while reading; with a
// count of 0 the array may be missing.
const FormMember kCombinedSubRows[] = {
    UInt("PaymentType", JSON_FIELD(ST_COMBINED_SUB_PAYMENT, PaymentType)),
    UInt("currencyCode", JSON_FIELD(ST_COMBINED_SUB_PAYMENT, currencyCode)),
    UInt("Amount", JSON_FIELD(ST_COMBINED_SUB_PAYMENT, Amount)),
    Text("szAcquirerID", JSON_FIELD(ST_COMBINED_SUB_PAYMENT, szAcquirerID)),
    Text("szIssuerID", JSON_FIELD(ST_COMBINED_SUB_PAYMENT, szIssuerID)),
    Text("szAuthorizationCode", JSON_FIELD(ST_COMBINED_SUB_PAYMENT, szAuthorizationCode)),
    UInt("InstalmentCount", JSON_FIELD(ST_COMBINED_SUB_PAYMENT, InstalmentCount)),
    Text("szInstalmentDesc", JSON_FIELD(ST_COMBINED_SUB_PAYMENT, szInstalmentDesc)),
    Text("szDescription", JSON_FIELD(ST_COMBINED_SUB_PAYMENT, szDescription)),
    UInt("VatCount", JSON_FIELD(ST_COMBINED_SUB_PAYMENT, VatCount)),
    Array("stKdv", JSON_FIELD(ST_COMBINED_SUB_PAYMENT, stKdv), &kKdv, &kKdvArray).RequiredIfCount(),
};
constexpr FormTable kCombinedSub = Table(kCombinedSubRows);
const FormArray kCombinedSubArray{sizeof(ST_COMBINED_SUB_PAYMENT), ZEPLINK_COMBINED_MAX_SUB_PAYMENTS,
                                  JSON_COUNT(ST_COMBINED_PAYMENT, countOfSubPayment), kNoCount,
                                  JSON_COUNT(ST_COMBINED_PAYMENT, countOfSubPayment), kNoCount,
                                  true, false, nullptr, "stPayment"};

// The same order holds one level up: countOfSubPayment comes before stPayment, whose elements are
// read with their own nested VAT rows.
const FormMember kCombinedRows[] = {
    UInt("Type", JSON_FIELD(ST_COMBINED_PAYMENT, Type)),
    UInt("SubType", JSON_FIELD(ST_COMBINED_PAYMENT, SubType)),
    UInt("countOfSubPayment", JSON_FIELD(ST_COMBINED_PAYMENT, countOfSubPayment)),
    UInt("Amount", JSON_FIELD(ST_COMBINED_PAYMENT, Amount)),
    Text("szTransCode", JSON_FIELD(ST_COMBINED_PAYMENT, szTransCode)),
    Array("stPayment", JSON_FIELD(ST_COMBINED_PAYMENT, stPayment), &kCombinedSub, &kCombinedSubArray).RequiredIfCount(),
};
constexpr FormTable kCombined = Table(kCombinedRows);

// Sized by numberOfsubPayment, which is an optional member. When it is missing the count stays 0,
// and the reader does not ask for the list.
const FormArray kSubPaymentArray{sizeof(ST_BANK_SUB_PAYMENT_INFO), ZEPLINK_BANK_MAX_SUB_PAYMENTS,
                                 JSON_COUNT(ST_BANK_PAYMENT, numberOfsubPayment), kNoCount,
                                 JSON_COUNT(ST_BANK_PAYMENT, numberOfsubPayment), kNoCount,
                                 false, false, nullptr, "stBankSubPaymentInfo"};

// BankPaymentUniqueId is looked up only if the version already exceeds 4. The ticket's own members
// are read before its payments, so that version normally comes from them.
const FormMember kBankRows[] = {
    UInt("batchNo", JSON_FIELD(ST_BANK_PAYMENT, batchNo)),
    UInt("stan", JSON_FIELD(ST_BANK_PAYMENT, stan)),
    UInt("balance", JSON_FIELD(ST_BANK_PAYMENT, balance)).Optional(),
    UInt("bankBkmId", JSON_FIELD(ST_BANK_PAYMENT, bankBkmId)),
    UInt("numberOfdiscount", JSON_FIELD(ST_BANK_PAYMENT, numberOfdiscount)),
    UInt("numberOfbonus", JSON_FIELD(ST_BANK_PAYMENT, numberOfbonus)),
    Text("authorizeCode", JSON_FIELD(ST_BANK_PAYMENT, authorizeCode)),
    Base64("transFlag", JSON_FIELD(ST_BANK_PAYMENT, transFlag)),
    Text("terminalId", JSON_FIELD(ST_BANK_PAYMENT, terminalId)),
    Text("rrn", JSON_FIELD(ST_BANK_PAYMENT, rrn)),
    Text("referenceCodeOfTransaction", JSON_FIELD(ST_BANK_PAYMENT, referenceCodeOfTransaction)).Optional().From(7).SetsBelow10(7),
    Text("merchantId", JSON_FIELD(ST_BANK_PAYMENT, merchantId)),
    Row("bankName", Kind::TextOutBase64In, JSON_FIELD(ST_BANK_PAYMENT, bankName)),
    UInt("numberOfInstallments", JSON_FIELD(ST_BANK_PAYMENT, numberOfInstallments)).Optional(),
    UInt("numberOfsubPayment", JSON_FIELD(ST_BANK_PAYMENT, numberOfsubPayment)).Optional(),
    UInt("numberOferrorMessage", JSON_FIELD(ST_BANK_PAYMENT, numberOferrorMessage)).Optional(),
    Text("LoyaltyCustomerId", JSON_FIELD(ST_BANK_PAYMENT, LoyaltyCustomerId)).Optional(),
    Text("PaymentProvisionId", JSON_FIELD(ST_BANK_PAYMENT, PaymentProvisionId)).Optional(),
    UInt("LoyaltyServiceId", JSON_FIELD(ST_BANK_PAYMENT, LoyaltyServiceId)).Optional(),
    Text("BankPaymentUniqueId", JSON_FIELD(ST_BANK_PAYMENT, BankPaymentUniqueId)).OptionalAbove(4).From(5),
    Array("stBankSubPaymentInfo", JSON_FIELD(ST_BANK_PAYMENT, stBankSubPaymentInfo), &kSubPayment, &kSubPaymentArray).RequiredIfCount(),
    Object("stCard", JSON_FIELD(ST_BANK_PAYMENT, stCard), &kCard),
    Object("stPaymentErrMessage", JSON_FIELD(ST_BANK_PAYMENT, stPaymentErrMessage), &kErrMessage),
    Object("stCombinedPayment", JSON_FIELD(ST_BANK_PAYMENT, stCombinedPayment), &kCombined).From(9).SetsBelow10(9),
};
constexpr FormTable kBank = Table(kBankRows);

// The bank record is a nested object of each payment and is required, though it may be null in the
// text.
const FormMember kPaymentRows[] = {
    UInt("flags", JSON_FIELD(ST_PAYMENT, flags)),
    UInt("dateOfPayment", JSON_FIELD(ST_PAYMENT, dateOfPayment)),
    UInt("typeOfPayment", JSON_FIELD(ST_PAYMENT, typeOfPayment)),
    UInt("subtypeOfPayment", JSON_FIELD(ST_PAYMENT, subtypeOfPayment)),
    UInt("orgAmount", JSON_FIELD(ST_PAYMENT, orgAmount)),
    UInt("orgAmountCurrencyCode", JSON_FIELD(ST_PAYMENT, orgAmountCurrencyCode)),
    UInt("payAmount", JSON_FIELD(ST_PAYMENT, payAmount)),
    UInt("payAmountCurrencyCode", JSON_FIELD(ST_PAYMENT, payAmountCurrencyCode)),
    UInt("cashBackAmountInTL", JSON_FIELD(ST_PAYMENT, cashBackAmountInTL)),
    UInt("cashBackAmountInDoviz", JSON_FIELD(ST_PAYMENT, cashBackAmountInDoviz)),
    Text("paymentName", JSON_FIELD(ST_PAYMENT, paymentName)).Optional(),
    Text("paymentInfo", JSON_FIELD(ST_PAYMENT, paymentInfo)).Optional(),
    Object("stBankPayment", JSON_FIELD(ST_PAYMENT, stBankPayment), &kBank),
};
constexpr FormTable kPayment = Table(kPaymentRows);

const FormMember kTaxRows[] = {
    UInt("u32VAT", JSON_FIELD(ST_TAX_DETAILS, u32VAT)),
    UInt("u32Amount", JSON_FIELD(ST_TAX_DETAILS, u32Amount)),
    UInt("u16VATPercentage", JSON_FIELD(ST_TAX_DETAILS, u16VATPercentage)),
};
constexpr FormTable kTax = Table(kTaxRows);

// Reading is limited by the text size of 49 given here, while writing goes by the width of the
// field.
const FormMember kLineRows[] = {
    UInt("Flag", JSON_FIELD(ST_PRINTER_COPY, Flag)),
    UInt("lineLen", JSON_FIELD(ST_PRINTER_COPY, lineLen)),
    Text("line", JSON_FIELD(ST_PRINTER_COPY, line)).TextSize(49),   // the form's width
};
constexpr FormTable kLine = Table(kLineRows);

const FormMember kLoyaltyRows[] = {
    Row("name", Kind::Base64OutTextIn, JSON_FIELD(ST_LOYALTY_SERVICE_INFO, name)),
    Text("CustomerId", JSON_FIELD(ST_LOYALTY_SERVICE_INFO, CustomerId)),
    UInt("ServiceId", JSON_FIELD(ST_LOYALTY_SERVICE_INFO, ServiceId)),
    UInt("u16AppId", JSON_FIELD(ST_LOYALTY_SERVICE_INFO, u16AppId)),
    UInt("CustomerIdType", JSON_FIELD(ST_LOYALTY_SERVICE_INFO, CustomerIdType)),
    UInt("TotalDiscountAmount", JSON_FIELD(ST_LOYALTY_SERVICE_INFO, TotalDiscountAmount)),
};
// These are row indexes into kLoyaltyRows: 3 is u16AppId, 4 CustomerIdType, 5 TotalDiscountAmount,
// 2 ServiceId, 0 name and 1 CustomerId. Inserting or moving a row means renumbering them. The
// order decides which missing member is reported first.
const uint8_t kLoyaltyReadOrder[] = {3, 4, 5, 2, 0, 1};
const FormTable kLoyalty{kLoyaltyRows, Capacity(kLoyaltyRows), kLoyaltyReadOrder, Capacity(kLoyaltyReadOrder), nullptr};

// The text covers the full list but only numberOfItemsInThis entries at its end are read. With 12
// items in total and 5 in this ticket, entries 7 to 11 are filled and 0 to 6 stay zero, which lets
// several tickets be combined by position.
const FormArray kSaleArray{sizeof(ST_SALE_INFO), ZEPLINK_TICKET_MAX_ITEMS,
                           JSON_COUNT(ST_TICKET, numberOfItemsInThis), JSON_COUNT(ST_TICKET, totalNumberOfItems),
                           JSON_COUNT(ST_TICKET, totalNumberOfItems), JSON_COUNT(ST_TICKET, numberOfItemsInThis),
                           false, true, ItemPresent, "SaleInfo"};
// Payments follow the same scheme as the items, with their own pair of counts.
const FormArray kPaymentArray{sizeof(ST_PAYMENT), ZEPLINK_TICKET_MAX_PAYMENTS,
                              JSON_COUNT(ST_TICKET, numberOfPaymentsInThis), JSON_COUNT(ST_TICKET, totalNumberOfPayments),
                              JSON_COUNT(ST_TICKET, totalNumberOfPayments), JSON_COUNT(ST_TICKET, numberOfPaymentsInThis),
                              false, true, PaymentPresent, "stPayment"};
// No count field governs the tax lines, so the writer puts out all of them, zero ones included,
// and the reader expects just as many elements unless the whole member is null.
const FormArray kTaxArray{sizeof(ST_TAX_DETAILS), ZEPLINK_TICKET_MAX_TAX_LINES,
                          kNoCount, kNoCount, kNoCount, kNoCount,
                          false, true, nullptr, "stTaxDetails"};
// These counts are signed in the record and must be loaded as such: a negative number then counts
// as no lines, where an unsigned load would make it a huge one.
const FormArray kLineArray{sizeof(ST_PRINTER_COPY), ZEPLINK_TICKET_MAX_PRINTER_LINES,
                           JSON_SIGNED_COUNT(ST_TICKET, numberOfPrinterLinesInThis),
                           JSON_SIGNED_COUNT(ST_TICKET, totalNumberOfPrinterLines),
                           JSON_SIGNED_COUNT(ST_TICKET, totalNumberOfPrinterLines),
                           JSON_SIGNED_COUNT(ST_TICKET, numberOfPrinterLinesInThis),
                           false, true, LinePresent, "stPrinterCopy"};
// Loyalty entries have a count but no total, so they are read from element 0 on.
const FormArray kLoyaltyArray{sizeof(ST_LOYALTY_SERVICE_INFO), ZEPLINK_TICKET_MAX_LOYALTY,
                              JSON_COUNT(ST_TICKET, numberOfLoyaltyInThis), kNoCount,
                              JSON_COUNT(ST_TICKET, numberOfLoyaltyInThis), JSON_COUNT(ST_TICKET, numberOfLoyaltyInThis),
                              false, true, LoyaltyPresent, "LoyaltyService"};

// The optional members that set a version do so with rising values (3, 4, 5, 6, 8, 11), so the
// last one present decides. LastPaymentErrorMsg and GiderPusulasiBelgeSira become required once
// the member before them has raised the version. The counts stand ahead of the arrays they size. A
// new row shifts the indexes used in kTicketReadOrder.
const FormMember kTicketRows[] = {
    UInt("TransactionFlags", JSON_FIELD(ST_TICKET, TransactionFlags)),
    UInt("OptionFlags", JSON_FIELD(ST_TICKET, OptionFlags)),
    UInt("ZNo", JSON_FIELD(ST_TICKET, ZNo)),
    UInt("FNo", JSON_FIELD(ST_TICKET, FNo)),
    UInt("EJNo", JSON_FIELD(ST_TICKET, EJNo)),
    UInt("TotalReceiptAmount", JSON_FIELD(ST_TICKET, TotalReceiptAmount)),
    UInt("TotalReceiptTax", JSON_FIELD(ST_TICKET, TotalReceiptTax)),
    UInt("TotalReceiptDiscount", JSON_FIELD(ST_TICKET, TotalReceiptDiscount)),
    UInt("TotalReceiptIncrement", JSON_FIELD(ST_TICKET, TotalReceiptIncrement)),
    UInt("CashBackAmount", JSON_FIELD(ST_TICKET, CashBackAmount)),
    UInt("TotalReceiptItemCancel", JSON_FIELD(ST_TICKET, TotalReceiptItemCancel)),
    UInt("TotalReceiptPayment", JSON_FIELD(ST_TICKET, TotalReceiptPayment)),
    UInt("TotalReceiptReversedPayment", JSON_FIELD(ST_TICKET, TotalReceiptReversedPayment)),
    UInt("KasaAvansAmount", JSON_FIELD(ST_TICKET, KasaAvansAmount)),
    UInt("KasaPaymentAmount", JSON_FIELD(ST_TICKET, KasaPaymentAmount)),
    UInt("invoiceAmount", JSON_FIELD(ST_TICKET, invoiceAmount)),
    UInt("invoiceAmountCurrency", JSON_FIELD(ST_TICKET, invoiceAmountCurrency)),
    UInt("KatkiPayiAmount", JSON_FIELD(ST_TICKET, KatkiPayiAmount)),
    UInt("TaxFreeRefund", JSON_FIELD(ST_TICKET, TaxFreeRefund)),
    UInt("TaxFreeCalculated", JSON_FIELD(ST_TICKET, TaxFreeCalculated)),
    Hooked("szTicketDate", "bcdTicketDate", JSON_FIELD(ST_TICKET, szTicketDate), &kTicketDateTime),
    Hooked("szTicketTime", "bcdTicketTime", JSON_FIELD(ST_TICKET, szTicketTime), &kTicketDateTime),
    UInt("SourceVasAppID", JSON_FIELD(ST_TICKET, SourceVasAppID)),
    UInt("PaymentVasAppID", JSON_FIELD(ST_TICKET, PaymentVasAppID)),
    UInt("BankVasAppID", JSON_FIELD(ST_TICKET, BankVasAppID)),
    UInt("ticketType", JSON_FIELD(ST_TICKET, ticketType)),
    UInt("totalNumberOfItems", JSON_FIELD(ST_TICKET, totalNumberOfItems)),
    UInt("numberOfItemsInThis", JSON_FIELD(ST_TICKET, numberOfItemsInThis)),
    UInt("totalNumberOfPayments", JSON_FIELD(ST_TICKET, totalNumberOfPayments)),
    UInt("numberOfPaymentsInThis", JSON_FIELD(ST_TICKET, numberOfPaymentsInThis)),
    UInt("numberOfLoyaltyInThis", JSON_FIELD(ST_TICKET, numberOfLoyaltyInThis)),
    Text("TckNo", JSON_FIELD(ST_TICKET, TckNo)),
    Text("invoiceNo", JSON_FIELD(ST_TICKET, invoiceNo)),
    UInt("invoiceType", JSON_FIELD(ST_TICKET, invoiceType)),
    UInt("invoiceDate", JSON_FIELD(ST_TICKET, invoiceDate)),
    Int("totalNumberOfPrinterLines", JSON_FIELD(ST_TICKET, totalNumberOfPrinterLines)),
    Int("numberOfPrinterLinesInThis", JSON_FIELD(ST_TICKET, numberOfPrinterLinesInThis)),
    Base64("uniqueId", JSON_FIELD(ST_TICKET, uniqueId)),
    Base64("rawData", JSON_FIELD(ST_TICKET, rawData)),
    UInt("rawDataLen", JSON_FIELD(ST_TICKET, rawDataLen)),
    Base64("UserData", JSON_FIELD(ST_TICKET, UserData)).Optional().From(3).Sets(3),
    UInt("CurrencyProfileIndex", JSON_FIELD(ST_TICKET, CurrencyProfileIndex)).Optional().From(4).Sets(4),
    Text("LastPaymentErrorCode", JSON_FIELD(ST_TICKET, LastPaymentErrorCode)).Optional().From(5).Sets(5),
    Text("LastPaymentErrorMsg", JSON_FIELD(ST_TICKET, LastPaymentErrorMsg)).RequiredAbove(4).From(5),
    Text("BankPaymentUniqueId", JSON_FIELD(ST_TICKET, BankPaymentUniqueId)).Optional().From(6).Sets(6),
    Text("InvoiceETTN", JSON_FIELD(ST_TICKET, InvoiceETTN)).Optional().From(8).Sets(8),
    Text("GiderPusulasiBelgeSeri", JSON_FIELD(ST_TICKET, GiderPusulasiBelgeSeri)).Optional().Sets(11),
    Text("GiderPusulasiBelgeSira", JSON_FIELD(ST_TICKET, GiderPusulasiBelgeSira)).RequiredAbove(10),
    Array("SaleInfo", JSON_FIELD(ST_TICKET, SaleInfo), &kSale, &kSaleArray).OnlyIfCount(),
    Array("stPayment", JSON_FIELD(ST_TICKET, stPayment), &kPayment, &kPaymentArray).OnlyIfCount(),
    Array("stTaxDetails", JSON_FIELD(ST_TICKET, stTaxDetails), &kTax, &kTaxArray),
    Array("stPrinterCopy", JSON_FIELD(ST_TICKET, stPrinterCopy), &kLine, &kLineArray).OnlyIfCount(),
    Array("stLoyaltyService", JSON_FIELD(ST_TICKET, stLoyaltyService), &kLoyalty, &kLoyaltyArray).OnlyIfCount(),
};
// The invoice date before its type, the raw data's length before the data,
// the loyalty entries before the items.
const uint8_t kTicketReadOrder[] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
    26, 27, 28, 29, 30, 31, 32, 34, 33, 35, 36, 37, 39, 38, 40, 41, 42, 43, 44, 45, 46, 47, 52, 48, 49, 50, 51,
};
// Entries are one byte each, so the size equals the number of indexes, 53 for 53 rows. Only the
// number is compared; when adding a row, insert its index and renumber those behind it.
static_assert(sizeof kTicketReadOrder == sizeof kTicketRows / sizeof kTicketRows[0], "every row read once");
const FormTable kTicket{kTicketRows, Capacity(kTicketRows), kTicketReadOrder, Capacity(kTicketReadOrder), nullptr};

// The start line prints the version before the maximum, the reverse of the item's, hence
// VersionMax here and MaxVersion there.
const FormTexts kTicketTexts{
    "JSON TO TICKET START >>>>", "JSON TO TICKET END (Version = %d)<<<<<<", LineArgs::Version,
    "TICKET TO JSON START (Version = %d)>>>> Max=%d", LineArgs::VersionMax,
    "TICKET TO JSON END <<<<<<", LineArgs::None,
};

}  // namespace

// Reading starts at version 1, the form with BCD date and time; ReadTicketDateTime and later rows
// raise it as newer members are found.
const FormRecord kTicketForm{&kTicket, &kTicketTexts, sizeof(ST_TICKET), true, 1, nullptr, nullptr};
// Reading starts at 0 because the version without "Date" or "szDate" is recognized only by its
// "date" member; any other start would make ReadItemDate pass that member over.
const FormRecord kItemForm{&kItem, &kItemTexts, sizeof(ST_ITEM), true, 0, nullptr, nullptr};

}  // namespace jsonform

// ---- Converters ----------------------------------------------------------------

bool JsonToTicket(CVovInterface* intf, const char* text, ST_TICKET* ticket, int32_t* version) {
    // On success version holds the form that was detected, which can be given to TicketToJson to
    // answer in the same form.
    return jsonform::ReadRecord(jsonform::kTicketForm, intf, text, ticket, version);
}
// The version decides which members and which date form are written. Nothing is taken from the
// record to choose it, so the caller must know what the receiver reads.
bool TicketToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TICKET* ticket, int32_t version) {
    return jsonform::WriteRecord(jsonform::kTicketForm, intf, buf, max, ticket, version);
}
bool JsonToItem(CVovInterface* intf, const char* text, ST_ITEM* item, int32_t* version) {
    return jsonform::ReadRecord(jsonform::kItemForm, intf, text, item, version);
}
// On failure the buffer holds an empty text, provided it exists and max is above 0, so the result
// should be checked before the text is used.
bool ItemToJson(CVovInterface* intf, char* buf, int32_t max, const ST_ITEM* item, int32_t version) {
    return jsonform::WriteRecord(jsonform::kItemForm, intf, buf, max, item, version);
}
