// Command frame of the fiscal-printer mode: one export, request function and
// builder engine that every receipt command runs through.
//
// A new command is three things:
//   - a builder: a BuilderDef row (name, sub-command, scratch size) and a
//     GroupFill that appends the parameter TLVs through a GroupWriter; the
//     exported prepare_X calls RunBuilder;
//   - a request: a RequestDef row (request function's name, handle TLV,
//     message type, result rule) and RunRequest with the builder;
//   - the answer fields it reads: an AnswerReads row of AnswerField entries
//     (tag, destination slot, raw or BCD, required) read from the first
//     reply group or the top level once the parse allows it.
// The export itself is RunExport with an ExportDef row and its record
// arguments, which the frame converts through StructArg in argument order.
// Commands of other message families (the ECR data and set-data requests)
// name their message type and answer check in the RequestDef row and build
// their body with a GroupWriter over the work buffer; their answer fields
// may sit at an occurrence and at an offset of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "ZepFuntions.h"   // kTagSubCommand
#include "ZepLinkFiscal.h"
#include "ZepLinkNames.h"

class CVovInterface;
class StructArg;

namespace fiscal {

constexpr uint16_t kWorkBufferSize = 0x6000;       // one per export call
constexpr uint16_t kGroupScratch = 6144;           // most builders' group area
constexpr uint16_t kSmallScratch = 2048;           // payment and loyalty builders
constexpr uint16_t kPreparedReturnCodes = 10;      // return records a request prepares
constexpr uint32_t kTagGroupCommon = VOD_TAG_GROUP_COMMON;
constexpr uint32_t kTagHandle = VOD_FISCALPRINTER_MODE_HANDLE;
constexpr uint32_t kFiscalRequestType = ZAD3_FISCAL_PRINTER_MODE_REQ_E;
constexpr uint32_t kFiscalPlainType = ZAD3_FISCAL_PRINTER_MODE_REQ;

// ---- Builder half ----------------------------------------------------------

// The TLVs of one command group in a scratch area. A TLV is written only when
// it fits below the area's end; the first one that does not makes the writer
// full, and a full writer writes nothing more. A value longer than 65535
// bytes never fits.
class GroupWriter {
public:
    GroupWriter(uint8_t* area, uint16_t size) : area_(area), size_(size) {}
    void Raw(uint32_t tag, const void* value, size_t n);
    void U8(uint32_t tag, uint8_t v) { Raw(tag, &v, 1); }
    void U16(uint32_t tag, uint16_t v) { Raw(tag, &v, 2); }
    void U32(uint32_t tag, uint32_t v) { Raw(tag, &v, 4); }
    void U64(uint32_t tag, uint64_t v) { Raw(tag, &v, 8); }
    // Most significant byte first.
    void U32Reversed(uint32_t tag, uint32_t v);
    // width bytes of packed BCD (digits that do not fit are dropped).
    void Bcd(uint32_t tag, uint64_t v, uint16_t width);
    // A text field: the characters before its first zero byte within
    // fieldSize, at most maxChars of them (an empty text gives length 0).
    void Field(uint32_t tag, const char* field, size_t fieldSize, size_t maxChars);
    // A caller's terminated text of any length; null writes nothing.
    void Text(uint32_t tag, const char* text);
    bool Full() const { return full_; }
    uint16_t Length() const { return used_; }
    const uint8_t* Data() const { return area_; }
    void Reset() { used_ = 0; full_ = false; }

private:
    uint8_t* area_;
    uint16_t size_;
    uint16_t used_ = 0;
    bool full_ = false;
};

// Fills a group after its sub-command TLV. record is the current-layout
// record of a builder that takes one (else null); index counts the groups of
// a builder that writes several.
using GroupFill = void (*)(GroupWriter& w, const void* args, void* record, uint32_t index);

struct BuilderDef {
    const char* name;       // in the builder's trace lines
    uint16_t subCommand;
    uint16_t scratch;       // kGroupScratch or kSmallScratch
    bool quiet;             // writes no trace line
    GroupFill head = nullptr;   // TLVs ahead of the sub-command (one e-document has one)
};

// A builder's record argument (converted around the group).
struct BuilderRecord {
    void* ptr;
    uint8_t typeCode;
};

// One builder call: entry line, record conversion, `groups` groups of
// sub-command plus fill, the overflow rule, back conversion, exit line.
// Returns the bytes appended (below maxSize), maxSize + 1 when a group did
// not fit (nothing of it is written), or, for a record that cannot be
// converted, PREPARE_RESULT_MEMORY_ERROR / PREPARE_RESULT_INVALID_STRUCT_SIZE
// (0xF022 / 0xF02A when maxSize <= 0). maxSize <= 0 is an overflow.
// timeout: the builder's time-out argument, shown in its entry line.
int32_t RunBuilder(const BuilderDef& def, uint8_t* buf, int32_t maxSize, GroupFill fill,
                   const void* args, const BuilderRecord* record = nullptr, uint32_t groups = 1,
                   uint32_t timeout = 0);

// Converts a builder's record (conv, begun here): true when it can be used;
// else false with the builder's result in *result (a pseudo-length, or
// 0xF022 / 0xF02A when maxSize <= 0) and its lines written. A record that
// is not present is no record of any layout.
bool ConvertBuilderRecord(StructArg& conv, const BuilderDef& def, bool present, int32_t maxSize, int line,
                          int32_t* result);

// The builder trace lines, for builders that wrap another one.
void TraceBuilderEntry(const char* name, int32_t maxSize, uint32_t timeout = 0);
int32_t TraceBuilderExit(const char* name, int32_t result, int32_t maxSize, int line);

// ---- Request half ----------------------------------------------------------

enum RequestFlag : uint32_t {
    kNoHandleTlv = 1u << 0,       // the request is the groups alone
    kHandleTlvWhenSet = 1u << 1,  // the handle TLV only when the handle is not 0
    kPlainMessage = 1u << 2,      // 0xFF8A89 instead of 0xFF8B89
    kParserResultOnly = 1u << 3,  // the parser's result, never the first return code
    kClearHandle = 1u << 4,       // *phTrx = 0 before anything
};

// The check of an answer of another family than the fiscal-printer mode:
// the request's type, the answer's type and body; 0 or the result.
using AnswerCheck = uint32_t (*)(uint32_t requestType, uint32_t replyType, const uint8_t* answer,
                                 uint16_t len);

struct RequestDef {
    const char* name;             // request function, in its exit lines
    const char* overflowName;     // in its "Memory Overflow" line
    uint32_t flags;
    int32_t extraTimeoutMs;       // added to the caller's time-out
    // Not 0: the message type sent (the flags' type choice is not used) and
    // the answer runs check (none: 0) instead of the ticket parser.
    uint32_t messageType = 0;
    AnswerCheck check = nullptr;
    const char* source = nullptr; // source path in its lines (null: the frame's)
};

// A u32 time-out of an export, plus an addition, as the exchange's int32:
// anything above INT32_MAX waits the longest, never wraps to a short wait.
constexpr int32_t SaturateTimeout(uint32_t ms, uint32_t extra = 0) {
    return static_cast<uint64_t>(ms) + extra > static_cast<uint64_t>(INT32_MAX)
               ? INT32_MAX
               : static_cast<int32_t>(static_cast<uint64_t>(ms) + extra);
}

// Destination of a value read from the answer.
struct AnswerSlot {
    void* ptr;
    uint16_t room;                // bytes the destination holds
};

// Raw: zero-fill room, copy up to room bytes (at most bcdWidth when not 0);
// Bcd32: digits into a u32; Bcd: digits of up to bcdWidth bytes into an
// integer of room bytes (1, 2, 4 or 8); Presence: only looked for.
enum class AnswerForm : uint8_t { Raw, Bcd32, Bcd, Presence };
enum class AnswerScope : uint8_t { FirstGroup, Top };
// When the reads run: on a result of 0; on 0 or 0x820 (already open); after
// any successful exchange, whatever the parse gave.
enum class ReadWhen : uint8_t { Success, SuccessOrAlreadyDone, Exchanged };

struct AnswerField {
    uint32_t tag;
    uint8_t slot;                 // index into the call's AnswerSlot array
    AnswerForm form;              // Raw: zero-fill room, copy up to room bytes
    uint8_t bcdWidth;             // Bcd32: digits of up to this many bytes into a u32
    bool required;                // missing: 0x823
    uint8_t occurrence = 0;       // 0 and 1: the first
    uint16_t offset = 0;          // into the slot's record
    uint16_t room = 0;            // the field's size (0: the slot's room)
};

struct AnswerReads {
    const AnswerField* fields;
    uint8_t count;
    AnswerScope scope;
    ReadWhen when;
};

// A step of its own after the parse, before the reads, under the same
// condition as the reads: returns the (possibly changed) result.
using AnswerHook = uint32_t (*)(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx);

// A request builder as the request function calls it.
using BuildFn = int32_t (*)(uint8_t* buf, int32_t maxSize, const void* args);

// An exchange in place of SendToOkc, with ExchangeRequest's contract: the
// request in buf (*len bytes), on 0 the answer in buf (at most bufMax
// bytes) with its length and message type. A seam for scripted answers.
using ExchangeFn = uint32_t (*)(void* ctx, uint8_t* buf, uint16_t bufMax, uint16_t* len, uint32_t* replyType);

struct Request {
    const RequestDef* def;
    BuildFn build;
    const void* args;
    ST_TICKET* ticket = nullptr;
    const AnswerReads* reads = nullptr;
    const AnswerSlot* slots = nullptr;
    AnswerHook hook = nullptr;
    void* hookCtx = nullptr;
    // For batches: the caller's return records and count (else 10 local ones).
    ST_MULTIPLE_RETURN_CODE* results = nullptr;
    uint16_t resultCapacity = 0;
    uint16_t* count = nullptr;
    // In place of SendToOkc when set.
    ExchangeFn exchange = nullptr;
    void* exchangeCtx = nullptr;
};

// The steps of a request function, for those that loop or add groups.
// Appends the handle TLV (as the request's flags say) and the builder's groups at
// buf; 0, or 0xF022 / 0xF02A (builder's pseudo-lengths) / 0xF03E.
uint32_t BuildRequest(CVovInterface* itf, const Request& r, uint64_t hTrx, uint8_t* buf,
                      uint16_t bufMax, uint16_t* len);
// SendToOkc with the request's message type and time-out; on 0, *len is the
// answer's length.
uint32_t ExchangeRequest(CVovInterface* itf, const RequestDef& def, uint8_t* buf, uint16_t* len,
                         uint32_t* replyType, int32_t timeout);
// The request's exchange: its own when it has one, else ExchangeRequest.
uint32_t ExchangeFor(CVovInterface* itf, const Request& r, uint8_t* buf, uint16_t bufMax, uint16_t* len,
                     uint32_t* replyType, int32_t timeout);
// parse_FP3 into the request's records (or 10 prepared local ones); the
// parser's result, else (unless kParserResultOnly) the first return code.
uint32_t ParseAnswer(const Request& r, uint64_t* phTrx, uint32_t replyType, const uint8_t* answer,
                     uint16_t len);
// parse_FP3 as over a full block of return records whose first one is
// *first (cleared by the caller, stamped current here); only it is stored.
uint32_t ParseIntoFirstRecord(uint64_t* phTrx, ST_MULTIPLE_RETURN_CODE* first, uint32_t replyTag,
                              const uint8_t* reply, uint16_t len, ST_TICKET* ticket);
// The hook and the reads; a required field missing gives 0x823.
uint32_t ReadAnswer(const Request& r, uint32_t result, const uint8_t* answer, uint16_t len);

// Request function steps 1-7 with the reads. phTrx is the request function's
// own copy, or the caller's variable where the command returns the handle.
uint32_t RunRequest(CVovInterface* itf, uint64_t* phTrx, uint8_t* buf, uint16_t bufMax,
                    const Request& r, int32_t timeout);

// Reads answer fields (exposed for commands whose answers are not of the
// fiscal-printer mode, such as the echo). Returns 0 or 0x823 at the first
// required field missing (the fields before it stay read). A TLV whose length
// runs past the list is malformed, never absent: every field found ahead of
// it is stored and the result is 0x823.
uint32_t ReadFields(const AnswerField* fields, uint8_t count, const AnswerSlot* slots,
                    const uint8_t* list, uint16_t len);
// The same over the first len bytes of a list of full bytes: only a length
// past the full list is malformed.
uint32_t ReadFieldsWithin(const AnswerField* fields, uint8_t count, const AnswerSlot* slots,
                          const uint8_t* list, uint16_t len, size_t full);
// A full length no TLV runs past: a reader given it takes a cut TLV for the
// list's end and leaves the verdict on the list to its caller (UnlessCut).
constexpr size_t kCutIsEnd = ~size_t(0);

// Where one field stands in the one walk of its list.
struct FieldWalk {
    const uint8_t* value;
    uint16_t length;
    uint8_t seen;  // occurrences passed
    bool done;     // found, or its search would have stopped
};
// One walk of a list for several parts of one table of fields that are read
// in turn (the echo's): Read gives each part the stores and the verdict that
// ReadFieldsWithin gives it alone, without walking the list again.
class WalkedFields {
public:
    static constexpr uint8_t kMax = 32;
    // Fields past kMax are not walked: reading them gives 0x823.
    WalkedFields(const AnswerField* fields, uint8_t count, const uint8_t* list, uint16_t len, size_t full);
    uint32_t Read(uint8_t first, uint8_t count, const AnswerSlot* slots) const;

private:
    const AnswerField* fields_;
    uint8_t count_;
    const uint8_t* list_;
    uint16_t len_;
    bool cut_;
    FieldWalk walk_[kMax];
};
// True when a walk of the list (the search groups' contents in place) meets a
// TLV whose length runs past it.
bool ListCut(const uint8_t* list, size_t len);
// rc, or 0x823 when it is 0 and the list is cut: what was read stays read.
inline uint32_t UnlessCut(uint32_t rc, const uint8_t* list, size_t len) {
    return rc == 0 && ListCut(list, len) ? APP_ERR_MISSING_PARAMETER : rc;
}
// Stores one found value into its field as the field's form says.
void StoreField(const AnswerField& f, const AnswerSlot* slots, const uint8_t* value, uint16_t length);
// Copies the first reply group of an answer into area (room bytes); its
// length, 0 when there is none.
uint16_t FirstReplyGroup(const uint8_t* answer, uint16_t len, uint8_t* area, uint16_t room);
// The first reply group of an answer in place: its length (0 when there is
// none or it is empty), *group its value inside the answer.
uint16_t FindReplyGroup(const uint8_t* answer, uint16_t len, const uint8_t** group);

// A request whose builder is a closure over the command's arguments
// (called as build(out, max)); the closure must outlive the request.
template <typename F>
Request MakeRequest(const RequestDef& def, const F& build, ST_TICKET* ticket) {
    Request r;
    r.def = &def;
    r.build = [](uint8_t* out, int32_t max, const void* self) { return (*static_cast<const F*>(self))(out, max); };
    r.args = &build;
    r.ticket = ticket;
    return r;
}

// One command of the mode on the request function's own copy of hTrx.
template <typename F>
uint32_t Single(CVovInterface* itf, uint64_t hTrx, uint8_t* buf, const RequestDef& def, const F& build,
                ST_TICKET* ticket, int32_t timeout, const AnswerReads* reads = nullptr,
                const AnswerSlot* slots = nullptr, AnswerHook hook = nullptr, void* hookCtx = nullptr) {
    Request r = MakeRequest(def, build, ticket);
    r.reads = reads;
    r.slots = slots;
    r.hook = hook;
    r.hookCtx = hookCtx;
    uint64_t h = hTrx;
    return RunRequest(itf, &h, buf, kWorkBufferSize, r, timeout);
}

// ---- Export half -----------------------------------------------------------

struct RecordArg {
    void* ptr;
    uint8_t typeCode;
    int32_t count;
};

// Checks an export makes on its converted records before anything is
// allocated or sent; non-zero ends the call with that result.
using ExportCheck = uint32_t (*)(void* const* records);

struct ExportDef {
    const char* name;             // prologue texts, entry and exit lines
    bool entryWithHandle;         // ">>>>> %s(TO : %d) (hInt:%08X) (hTrx:%016llX)"
    bool exitWithHandle;          // exit line ends in " (hTrx:%08lX)"
    bool handleLine;              // "hTrx:%08lX" before the exit line
    ExportCheck check;
    // Tag form: ">>>>> %s(Tag : %08X) (hInt:%08X)", the time-out argument
    // of RunExport being the tag shown.
    bool entryWithTag = false;
    const char* source = nullptr;   // source path in its lines (null: the frame's)
    const char* entryNote = nullptr;   // a line with one %d after the entry line
    int32_t entryNoteValue = 0;
    // ">>>>> %s(TO : %d)" before the prologue, so that it stands even when
    // the handle is refused, in place of the entry line after it.
    bool entryBeforePrologue = false;
};

// Plain exports of a transaction: entry line with the handle, plain exit.
constexpr ExportDef TrxExport(const char* name, ExportCheck check = nullptr) {
    return ExportDef{name, true, false, false, check};
}

// Body of an export: the interface, the work buffer and the current-layout
// records in argument order.
using ExportBody = uint32_t (*)(CVovInterface* itf, uint8_t* buf, void* const* records, void* ctx);

constexpr int kMaxRecordArgs = 4;

// Export steps 1-7: prologue, entry line, conversions, check, work buffer,
// body, back conversions in argument order, exit line. handle is what the
// entry line shows (and the exit line or handle line after the body).
// Null required pointers are the caller's to check before.
uint32_t RunExport(const ExportDef& def, uint32_t hInt, int32_t timeout, const uint64_t* handle,
                   std::initializer_list<RecordArg> records, ExportBody body, void* ctx);

// Closure adaptor: RunExport with a lambda body.
template <typename F>
uint32_t RunExportWith(const ExportDef& def, uint32_t hInt, int32_t timeout,
                       const uint64_t* handle, std::initializer_list<RecordArg> records, F&& f) {
    return RunExport(def, hInt, timeout, handle, records,
                     [](CVovInterface* itf, uint8_t* buf, void* const* recs, void* ctx) -> uint32_t {
                         return (*static_cast<std::remove_reference_t<F>*>(ctx))(itf, buf, recs);
                     },
                     const_cast<void*>(static_cast<const void*>(&f)));
}

// An export refused on its arguments (a null required pointer): prologue,
// entry line, then the exit line with code; nothing is converted or sent.
uint32_t RefuseExport(const ExportDef& def, uint32_t hInt, int32_t timeout, const uint64_t* handle,
                      uint32_t code);

}  // namespace fiscal
