// Command frame of the fiscal-printer mode: the builder engine, the request
// function steps and the export steps that every receipt command shares.
#include "FiscalFrame.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "FiscalPrinter.h"
#include "Functions.h"
#include "StructVersion.h"
#include "VovInterface.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepFuntions.h"
#include "ZepLinkNames.h"
#include "ZepTables.h"

static const char kSourceFile[] = "Common/Src/FiscalPrinter";

namespace fiscal {

namespace {

constexpr size_t kMaxTlvValue = 0xFFFF;
constexpr size_t kHandleTlvSize = 12;   // DF ED E1 08 + 8 bytes

size_t TlvHeaderSize(uint32_t tag, size_t n) {
    size_t tagSize = tag > 0xFFFF ? 3 : 2;
    size_t lenSize = n < 0x80 ? 1 : (n <= 0xFF ? 2 : 3);
    return tagSize + lenSize;
}

void ExitLine(CVovInterface* itf, int line, const char* name, uint32_t code, const uint64_t* handle,
              const char* src = kSourceFile) {
    if (!handle) {
        TraceExit(itf, src, line, name, code);
        return;
    }
    char en[128], tr[128];
    GetErrorNameText(code, en, sizeof en);
    GetErrorTurkishText(code, tr, sizeof tr);
    TraceWrite(itf, nullptr, src, line, FUNCTION, "<<<<< %s (return:%d-0x%08X:%s:%s) (hTrx:%08lX)", name,
               static_cast<int>(code), code, en, tr, static_cast<unsigned long>(*handle));
}

// The entry line a row writes before its prologue, if any.
void EarlyEntryLine(const ExportDef& def, int32_t timeout) {
    if (!def.entryBeforePrologue) return;
    TraceWrite(nullptr, nullptr, def.source ? def.source : kSourceFile, __LINE__, FUNCTION, ">>>>> %s(TO : %d)",
               def.name, timeout);
}

void EntryLine(CVovInterface* itf, const ExportDef& def, uint32_t hInt, int32_t timeout,
               const uint64_t* handle) {
    if (def.entryBeforePrologue) return;
    if (def.source || def.entryWithTag || def.entryNote) {
        const char* src = def.source ? def.source : kSourceFile;
        if (def.entryWithTag)
            TraceWrite(itf, nullptr, src, __LINE__, FUNCTION, ">>>>> %s(Tag : %08X) (hInt:%08X)", def.name,
                       static_cast<uint32_t>(timeout), hInt);
        else
            TraceWrite(itf, nullptr, src, __LINE__, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X)", def.name, timeout,
                       hInt);
        if (def.entryNote) TraceWrite(itf, nullptr, src, __LINE__, FUNCTION, def.entryNote, def.entryNoteValue);
        return;
    }
    if (def.entryWithHandle)
        VOV_TRACE(itf, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X) (hTrx:%016llX)", def.name, timeout, hInt,
                  static_cast<unsigned long long>(handle ? *handle : 0));
    else
        VOV_TRACE(itf, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X)", def.name, timeout, hInt);
}

// The builders' overflow result, maxSize + 1 (kept in range).
int32_t Overflow(int32_t maxSize) {
    return maxSize == INT32_MAX ? INT32_MAX : maxSize + 1;
}

int32_t AddTimeout(int32_t timeout, int32_t extra) {
    int64_t t = static_cast<int64_t>(timeout) + extra;
    if (t > INT32_MAX) return INT32_MAX;
    if (t < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(t);
}

}  // namespace

// ---- GroupWriter -----------------------------------------------------------

void GroupWriter::Raw(uint32_t tag, const void* value, size_t n) {
    if (full_) return;
    if (n > kMaxTlvValue || (n > 0 && !value)) {
        full_ = true;
        return;
    }
    size_t room = static_cast<size_t>(size_ - used_);
    size_t need = TlvHeaderSize(tag, n) + n;
    // A TLV fits only below the end of the area.
    if (need >= room) {
        full_ = true;
        return;
    }
    static const uint8_t kNone = 0;
    zepSetTLVEx(area_ + used_, static_cast<uint16_t>(room), tag, n ? value : &kNone, static_cast<uint16_t>(n));
    used_ = static_cast<uint16_t>(used_ + need);
}

void GroupWriter::U32Reversed(uint32_t tag, uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v)};
    Raw(tag, b, sizeof b);
}

void GroupWriter::Bcd(uint32_t tag, uint64_t v, uint16_t width) {
    uint8_t b[16];
    if (width > sizeof b) {
        full_ = true;
        return;
    }
    UInt64ToBcd(v, b, width);
    Raw(tag, b, width);
}

void GroupWriter::Field(uint32_t tag, const char* field, size_t fieldSize, size_t maxChars) {
    size_t n = 0;
    if (field) {
        const void* end = memchr(field, 0, fieldSize);
        n = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : fieldSize;
    }
    if (n > maxChars) n = maxChars;
    Raw(tag, field, n);
}

void GroupWriter::Text(uint32_t tag, const char* text) {
    if (!text) return;
    // Anything longer than a TLV can carry is an overflow, not a short read.
    const void* end = memchr(text, 0, kMaxTlvValue + 1);
    size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : kMaxTlvValue + 1;
    Raw(tag, text, n);
}

// ---- Builders --------------------------------------------------------------

void TraceBuilderEntry(const char* name, int32_t maxSize, uint32_t timeout) {
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(MaxSize: %d, TO: %d)", name, maxSize, static_cast<int>(timeout));
}

int32_t TraceBuilderExit(const char* name, int32_t result, int32_t maxSize, int line) {
    TraceWrite(nullptr, nullptr, kSourceFile, line, FUNCTION, "<<<<< %s (return:%d) %s (Max:%d Line:%d)", name,
               result, result >= maxSize ? "BUFFER OWERFLOW ERROR!" : "", maxSize, line);
    return result;
}

bool ConvertBuilderRecord(StructArg& conv, const BuilderDef& def, bool present, int32_t maxSize, int line,
                          int32_t* result) {
    uint32_t code = conv.Begin();
    if (code == 0 && !present) code = DLL_RETCODE_INVALID_STRUCT_SIZE;
    if (code == 0) return true;
    if (maxSize <= 0) {
        if (!def.quiet) TraceExit(nullptr, kSourceFile, line, def.name, code);
        *result = static_cast<int32_t>(code);
        return false;
    }
    bool memory = code == DLL_RETCODE_MEMORY_ERROR;
    if (memory)
        VOV_TRACE(nullptr, GENERAL, "Memory error in %s", def.name);
    else
        VOV_TRACE(nullptr, GENERAL, "%s struct size invalid in %s", def.name, def.name);
    int32_t pseudo = memory ? PREPARE_RESULT_MEMORY_ERROR : PREPARE_RESULT_INVALID_STRUCT_SIZE;
    *result = def.quiet ? pseudo : TraceBuilderExit(def.name, pseudo, maxSize, line);
    return false;
}

int32_t RunBuilder(const BuilderDef& def, uint8_t* buf, int32_t maxSize, GroupFill fill, const void* args,
                   const BuilderRecord* record, uint32_t groups, uint32_t timeout) {
    if (!def.quiet) TraceBuilderEntry(def.name, maxSize, timeout);
    std::optional<StructArg> conv;
    void* rec = nullptr;
    if (record) {
        conv.emplace(record->ptr, record->typeCode, 1, kSourceFile);
        int32_t refused = 0;
        if (!ConvertBuilderRecord(*conv, def, record->ptr != nullptr, maxSize, __LINE__, &refused)) return refused;
        rec = conv->Ptr();
    }

    int32_t result = 0;
    if (maxSize <= 0 || !buf) {
        result = Overflow(maxSize);
    } else {
        uint8_t scratch[kGroupScratch];
        uint16_t area = def.scratch > kGroupScratch ? kGroupScratch : def.scratch;
        GroupWriter w(scratch, area);
        for (uint32_t i = 0; i < groups; ++i) {
            w.Reset();
            if (def.head) def.head(w, args, rec, i);
            w.U16(kTagSubCommand, def.subCommand);
            if (fill) fill(w, args, rec, i);
            if (w.Full()) {
                result = Overflow(maxSize);
                break;
            }
            int64_t left = static_cast<int64_t>(maxSize) - result;
            int64_t need = static_cast<int64_t>(TlvHeaderSize(kTagGroupCommon, w.Length()) + w.Length());
            // A group that would fill the room exactly does not fit either;
            // nothing of it is written.
            if (need >= left) {
                result = Overflow(maxSize);
                break;
            }
            zepSetTLVEx(buf + result, static_cast<uint16_t>(need + 1), kTagGroupCommon, w.Data(), w.Length());
            result += static_cast<int32_t>(need);
        }
    }
    if (conv) conv->Finish();
    return def.quiet ? result : TraceBuilderExit(def.name, result, maxSize, __LINE__);
}

// ---- Request functions -----------------------------------------------------

uint32_t BuildRequest(CVovInterface* itf, const Request& r, uint64_t hTrx, uint8_t* buf, uint16_t bufMax,
                      uint16_t* len) {
    const RequestDef& def = *r.def;
    const char* src = def.source ? def.source : kSourceFile;
    size_t used = 0;
    bool handle = !(def.flags & kNoHandleTlv) && (!(def.flags & kHandleTlvWhenSet) || hTrx != 0);
    if (handle) {
        if (kHandleTlvSize >= bufMax) {
            TraceWrite(itf, nullptr, src, __LINE__, FUNCTION, "%s: Memory Overflow: BufLen:%d, BufMaxSize:%d", def.overflowName,
                      static_cast<int>(kHandleTlvSize), static_cast<int>(bufMax));
            return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
        }
        zepSetTLVEx(buf, bufMax, kTagHandle, &hTrx, 8);
        used = kHandleTlvSize;
    }
    int32_t built = r.build ? r.build(buf + used, static_cast<int32_t>(bufMax - used), r.args) : 0;
    if (built == PREPARE_RESULT_MEMORY_ERROR || built == PREPARE_RESULT_INVALID_STRUCT_SIZE) {
        uint32_t code = built == PREPARE_RESULT_MEMORY_ERROR ? DLL_RETCODE_MEMORY_ERROR
                                                              : DLL_RETCODE_INVALID_STRUCT_SIZE;
        TraceExit(itf, src, __LINE__, def.name, code);
        return code;
    }
    int64_t total = static_cast<int64_t>(used) + (built < 0 ? 0 : built);
    if (built < 0 || total >= bufMax) {
        TraceWrite(itf, nullptr, src, __LINE__, FUNCTION, "%s: Memory Overflow: BufLen:%d, BufMaxSize:%d", def.overflowName,
                  static_cast<int>(total), static_cast<int>(bufMax));
        return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
    }
    *len = static_cast<uint16_t>(total);
    return 0;
}

uint32_t ExchangeRequest(CVovInterface* itf, const RequestDef& def, uint8_t* buf, uint16_t* len,
                         uint32_t* replyType, int32_t timeout) {
    uint32_t type = def.messageType ? def.messageType
                                    : ((def.flags & kPlainMessage) ? kFiscalPlainType : kFiscalRequestType);
    int32_t n = *len;
    int32_t rc = SendToOkc(itf, type, buf, &n, replyType, AddTimeout(timeout, def.extraTimeoutMs));
    if (rc != 0) return static_cast<uint32_t>(rc);
    *len = static_cast<uint16_t>(n);
    return 0;
}

uint32_t ExchangeFor(CVovInterface* itf, const Request& r, uint8_t* buf, uint16_t bufMax, uint16_t* len,
                     uint32_t* replyType, int32_t timeout) {
    if (r.exchange) return r.exchange(r.exchangeCtx, buf, bufMax, len, replyType);
    return ExchangeRequest(itf, *r.def, buf, len, replyType, timeout);
}

uint32_t ParseAnswer(const Request& r, uint64_t* phTrx, uint32_t replyType, const uint8_t* answer, uint16_t len) {
    if (r.def->messageType)
        return r.def->check ? r.def->check(r.def->messageType, replyType, answer, len) : 0;
    if (r.results) {
        uint32_t rc = parse_FP3_Capacity(phTrx, r.results, r.resultCapacity, r.count, replyType, answer, len,
                                         r.ticket);
        if (rc != 0 || (r.def->flags & kParserResultOnly)) return rc;
        return (r.count && *r.count) ? r.results[0].retcode : 0;
    }
    // Only the first record's code is read back: the parser checks the
    // groups past it the same way, so nothing more is kept and nothing is
    // made per call. The block is still the full one to the parser's lines,
    // which the log shows; so do the exit lines' places in this file, kept
    // as they were.
    //
    ST_MULTIPLE_RETURN_CODE first{};
    // Zero as made: the code when the answer brings no reply group.
    uint32_t rc = ParseIntoFirstRecord(phTrx, &first, replyType, answer, len, r.ticket);
    if (rc != 0 || (r.def->flags & kParserResultOnly)) return rc;
    return first.retcode;
}

uint16_t FindReplyGroup(const uint8_t* answer, uint16_t len, const uint8_t** group) {
    ZepTlvCursor cursor(kTagGroupCommon, answer, len);
    uint16_t length = 0;
    *group = nullptr;
    if (!cursor.Next(group, &length)) return 0;
    return length;
}

uint16_t FirstReplyGroup(const uint8_t* answer, uint16_t len, uint8_t* area, uint16_t room) {
    const uint8_t* group = nullptr;
    uint16_t length = FindReplyGroup(answer, len, &group);
    uint16_t n = length < room ? length : room;
    if (n) memcpy(area, group, n);
    return n;
}

namespace {

uint8_t WantedOccurrence(const AnswerField& f) { return f.occurrence > 1 ? f.occurrence : 1; }

// A field that names a search group itself resumes after the group's
// declared end, which in a damaged list need not be where the walk of the
// group's contents stands: such a field keeps its own cursor.
bool NamesSearchGroup(const AnswerField& f) { return IsSearchContainerTag(f.tag); }

bool FindWithCursor(const AnswerField& f, const uint8_t* list, uint16_t len, const uint8_t** value,
                    uint16_t* length) {
    ZepTlvCursor cursor(f.tag, list, len);
    bool found = false;
    for (uint8_t k = 0; k < WantedOccurrence(f); ++k) found = cursor.Next(value, length);
    return found;
}

// Hands one TLV (whole or not) to every field still looking for its tag.
void OfferTlv(const AnswerField* fields, uint8_t count, FieldWalk* walk, const ZepTlvItem& item, bool whole) {
    for (uint8_t i = 0; i < count; ++i) {
        FieldWalk& w = walk[i];
        if (w.done || item.tag != fields[i].tag || NamesSearchGroup(fields[i])) continue;
        if (!whole) {
            w.done = true;  // a cut TLV of its own tag ends its search
            continue;
        }
        w.value = item.value;
        w.length = item.length;
        if (++w.seen == WantedOccurrence(fields[i])) w.done = true;
    }
}

// Every TLV of the list once, the search groups' contents in place, as the
// codec's cursor finds them. True when one declared a length past the
// list's full bytes (len of them are read: a TLV cut by that bound alone is
// not the answer's fault).
bool WalkFields(const AnswerField* fields, uint8_t count, FieldWalk* walk, const uint8_t* list, uint16_t len,
                size_t full) {
    size_t pos = 0;
    bool cut = false;
    while (list && pos < len) {
        ZepTlvItem item{};
        const bool whole = ZepReadTlvBounded(list + pos, len - pos, &item);
        const bool group = item.headerSize != 0 && item.tagSize == 2 && IsSearchContainerTag(item.tag);
        if (item.headerSize == 0) break;
        OfferTlv(fields, count, walk, item, whole);
        if (!whole && pos + item.headerSize + item.length > full) cut = true;
        if (!whole && !group) break;
        pos += item.headerSize;
        if (!group) pos += item.length;
    }
    return cut;
}

}  // namespace

bool ListCut(const uint8_t* list, size_t len) {
    ZepTlvCursor cursor(0, list, len);
    const uint8_t* value = nullptr;
    uint16_t length = 0;
    while (cursor.Next(&value, &length)) {
    }
    return cursor.Malformed();
}

uint32_t ReadFields(const AnswerField* fields, uint8_t count, const AnswerSlot* slots, const uint8_t* list,
                    uint16_t len) {
    return ReadFieldsWithin(fields, count, slots, list, len, len);
}

namespace {

// The fields of a walk stored in table order, and the verdict.
uint32_t StoreWalked(const AnswerField* fields, uint8_t count, const AnswerSlot* slots, const FieldWalk* walk,
                     bool cut, const uint8_t* list, uint16_t len) {
    for (uint8_t i = 0; i < count; ++i) {
        const AnswerField& f = fields[i];
        const uint8_t* value = walk[i].value;
        uint16_t length = walk[i].length;
        const bool found = NamesSearchGroup(f) ? FindWithCursor(f, list, len, &value, &length)
                                               : walk[i].done && walk[i].seen == WantedOccurrence(f);
        // An empty value carries nothing: for a required field it is as
        // missing as an absent tag, as the ticket parser reads it. In a cut
        // list every field found ahead of the cut is still stored.
        if (!found || (f.required && length == 0)) {
            if (f.required && !cut) return APP_ERR_MISSING_PARAMETER;
            continue;
        }
        StoreField(f, slots, value, length);
    }
    return cut ? APP_ERR_MISSING_PARAMETER : 0;
}

}  // namespace

// One walk of the list serves all fields (each field's place in it is its
// own); they are stored in table order.
uint32_t ReadFieldsWithin(const AnswerField* fields, uint8_t count, const AnswerSlot* slots, const uint8_t* list,
                          uint16_t len, size_t full) {
    FieldWalk walk[256];
    for (uint8_t i = 0; i < count; ++i) walk[i] = FieldWalk{};
    const bool cut = WalkFields(fields, count, walk, list, len, full);
    return StoreWalked(fields, count, slots, walk, cut, list, len);
}

WalkedFields::WalkedFields(const AnswerField* fields, uint8_t count, const uint8_t* list, uint16_t len,
                           size_t full)
    : fields_(fields), count_(count < kMax ? count : kMax), list_(list), len_(len) {
    for (uint8_t i = 0; i < count_; ++i) walk_[i] = FieldWalk{};
    cut_ = WalkFields(fields_, count_, walk_, list, len, full);
}

uint32_t WalkedFields::Read(uint8_t first, uint8_t count, const AnswerSlot* slots) const {
    if (first > count_ || count > count_ - first) return APP_ERR_MISSING_PARAMETER;
    return StoreWalked(fields_ + first, count, slots, walk_ + first, cut_, list_, len_);
}

void StoreField(const AnswerField& f, const AnswerSlot* slots, const uint8_t* value, uint16_t length) {
    const AnswerSlot& slot = slots[f.slot];
    if (!slot.ptr || f.form == AnswerForm::Presence) return;
    uint8_t* dst = static_cast<uint8_t*>(slot.ptr) + f.offset;
    const uint16_t room = f.room ? f.room : slot.room;
    if (room == 0) return;
    if (f.form == AnswerForm::Raw) {
        uint16_t n = length < room ? length : room;
        if (f.bcdWidth && n > f.bcdWidth) n = f.bcdWidth;
        memset(dst, 0, room);
        memcpy(dst, value, n);
    } else if (f.form == AnswerForm::Bcd32) {
        uint16_t width = length < f.bcdWidth ? length : f.bcdWidth;
        uint32_t v = static_cast<uint32_t>(BcdToInt(value, width));
        memcpy(dst, &v, room < 4 ? room : 4);
    } else {
        uint16_t width = length < f.bcdWidth ? length : f.bcdWidth;
        uint64_t v = BcdToUInt64(value, width);
        // Little-endian into the field's width, as every record integer is.
        for (uint16_t i = 0; i < room && i < 8; ++i) dst[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint32_t ReadAnswer(const Request& r, uint32_t result, const uint8_t* answer, uint16_t len) {
    if (!r.reads && !r.hook) return result;
    ReadWhen when = r.reads ? r.reads->when : ReadWhen::Success;
    bool go = when == ReadWhen::Exchanged || result == 0 ||
              (when == ReadWhen::SuccessOrAlreadyDone && result == APP_ERR_ALREADY_DONE);
    if (!go) return result;
    if (r.hook) result = r.hook(result, answer, len, r.hookCtx);
    // A length past the body is malformed, whatever was read ahead of it.
    if (result == 0 && ListCut(answer, len)) result = APP_ERR_MISSING_PARAMETER;
    if (!r.reads) return result;
    uint32_t rc;
    if (r.reads->scope == AnswerScope::Top) {
        rc = ReadFields(r.reads->fields, r.reads->count, r.slots, answer, len);
    } else {
        // Without a reply group (or with an empty one) nothing can be read.
        // The group is read in place over the first kGroupScratch bytes.
        const uint8_t* group = nullptr;
        const uint16_t full = FindReplyGroup(answer, len, &group);
        const uint16_t n = full < kGroupScratch ? full : kGroupScratch;
        if (n == 0) {
            for (uint8_t i = 0; i < r.reads->count; ++i)
                if (r.reads->fields[i].required) return APP_ERR_MISSING_PARAMETER;
            return result;
        }
        rc = ReadFieldsWithin(r.reads->fields, r.reads->count, r.slots, group, n, full);
    }
    return rc != 0 ? rc : result;
}

uint32_t RunRequest(CVovInterface* itf, uint64_t* phTrx, uint8_t* buf, uint16_t bufMax, const Request& r,
                    int32_t timeout) {
    if (r.def->flags & kClearHandle) *phTrx = 0;
    uint16_t len = 0;
    uint32_t rc = BuildRequest(itf, r, *phTrx, buf, bufMax, &len);
    if (rc != 0) return rc;
    uint32_t replyType = 0;
    rc = ExchangeFor(itf, r, buf, bufMax, &len, &replyType, timeout);
    if (rc != 0) return rc;
    uint32_t result = ParseAnswer(r, phTrx, replyType, buf, len);
    return ReadAnswer(r, result, buf, len);
}

// ---- Exports ---------------------------------------------------------------

uint32_t RunExport(const ExportDef& def, uint32_t hInt, int32_t timeout, const uint64_t* handle,
                   std::initializer_list<RecordArg> records, ExportBody body, void* ctx) {
    // The export's lines go out in a few writes, all before it returns.
    TraceHold held;
    uint32_t code = 0;
    const char* src = def.source ? def.source : kSourceFile;
    EarlyEntryLine(def, timeout);
    CVovInterface* itf = RunHandlePrologue(hInt, def.name, &code, src, __LINE__);
    if (!itf) return code;
    EntryLine(itf, def, hInt, timeout, handle);

    std::optional<StructArg> conv[kMaxRecordArgs];
    void* recs[kMaxRecordArgs] = {};
    size_t n = 0;
    uint32_t result = 0;
    for (const RecordArg& a : records) {
        if (n == kMaxRecordArgs) break;
        conv[n].emplace(a.ptr, a.typeCode, a.count, src);
        result = conv[n]->Begin();
        recs[n] = conv[n]->Ptr();
        ++n;
        if (result != 0) {
            // Nothing was sent; the copies made so far go back unchanged.
            ExitLine(itf, __LINE__, def.name, result, nullptr, src);
            return result;
        }
    }

    if (def.check) result = def.check(recs);
    if (result == 0) {
        uint8_t* buf = static_cast<uint8_t*>(AllocBuffer(kWorkBufferSize));
        if (!buf) {
            result = DLL_RETCODE_MEMORY_ERROR;
        } else {
            result = body(itf, buf, recs, ctx);
            FreeBuffer(buf);
        }
    }
    for (size_t i = 0; i < n; ++i) conv[i]->Finish();
    if (def.handleLine && handle)
        VOV_TRACE(itf, FUNCTION, "hTrx:%08lX", static_cast<unsigned long>(*handle));
    ExitLine(itf, __LINE__, def.name, result, def.exitWithHandle ? handle : nullptr, src);
    return result;
}

uint32_t RefuseExport(const ExportDef& def, uint32_t hInt, int32_t timeout, const uint64_t* handle,
                      uint32_t code) {
    uint32_t pc = 0;
    const char* src = def.source ? def.source : kSourceFile;
    EarlyEntryLine(def, timeout);
    CVovInterface* itf = RunHandlePrologue(hInt, def.name, &pc, src, __LINE__);
    if (!itf) return pc;
    EntryLine(itf, def, hInt, timeout, handle);
    ExitLine(itf, __LINE__, def.name, code, nullptr, src);
    return code;
}

}  // namespace fiscal
