// ECR data requests: the data answer parser, single items, the tables,
// PLU records and the application lists, as rows over the command frame.
//
// A getter is a RequestDef row (message 0xFF8A80, answer check parse_GetEcr),
// its request TLVs and the answer fields it reads: a field table at record
// offsets, read once at the top (ReadFields), once per row group (the row
// walker) or once per occurrence (FieldRows, one cursor per field). A TLV
// whose length runs past its list (the answer, a group) is never taken for
// an absent one: the reader keeps what it read before and gives 0x823.
#include <cstddef>
#include <cstring>
#include <optional>

#include "FiscalFrame.h"
#include "GetEcr.h"
#include "StructVersion.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepFuntions.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkNames.h"

// Asks the ECR for stored data and spreads the answer's TLVs over the caller's records. An export
// refuses null outputs, then passes its request builder, a reader hook and a context on its own
// stack through RunDataRequest; the hook runs on the answer still lying in the work buffer. List
// readers take the counts first, because these decide how many entries are read. parse_GetEcr is
// used in two ways: with records it unpacks an answer item by item, without them it is the check
// of type and error code behind each DataRow. ReadDataAnswer drives the same hooks on an answer
// that is already held, without an exchange.
static const char kSourceFile[] = "Common/Src/GetEcr";

using namespace fiscal;

namespace ecrdata {

// The type is compared before the body is touched, so an answer of another family gives a mismatch
// even if it holds an error code. Otherwise the result is the ECR's own code, taken from at most
// the first two bytes as BCD: 00 12 gives 12.
uint32_t CheckFamilyAndResult(uint32_t requestType, uint32_t replyType, const uint8_t* body, uint16_t len) {
    if ((replyType & kFamilyMask) != (requestType & kFamilyMask)) return APP_ERR_MISMATCH_PARAMETER;
    ZepTlvCursor cursor(VOD_TAG_HATA_KODU, body, len);
    const uint8_t* value = nullptr;
    uint16_t length = 0;
    if (!cursor.Next(&value, &length)) return APP_ERR_MISSING_PARAMETER;
    return static_cast<uint32_t>(BcdToInt(value, length < 2 ? length : 2));
}

// args and ctx are only borrowed, and both must live until this returns. buf must be a full work
// buffer, since kWorkBufferSize is passed on as its size.
uint32_t RunDataRequest(CVovInterface* itf, uint8_t* buf, const RequestDef& def, BuildFn build, const void* args,
                        AnswerHook read, void* ctx, int32_t timeout) {
    Request r;
    r.def = &def;
    r.build = build;
    r.args = args;
    r.hook = read;
    r.hookCtx = ctx;
    // A data request belongs to no transaction, yet RunRequest wants a place for a handle; a local
    // zero fills it and is dropped afterwards.
    uint64_t noHandle = 0;
    return RunRequest(itf, &noHandle, buf, kWorkBufferSize, r, timeout);
}

}  // namespace ecrdata

using namespace ecrdata;

namespace {

// ---- Data answer parser --------------------------------------------------------

constexpr uint16_t kCommandGroupArea = 6144;
// Bounds the recursion of WalkItems. The top list has depth 0, so lists down to depth 8 are read;
// a group nested deeper is passed over without an error.
constexpr int kMaxGroupDepth = 8;
constexpr uint16_t kSmallestTlv = 3;   // a 2-byte tag and a 1-byte length: each record takes one

// Field tables keep 16-bit offsets, and this does the narrowing of offsetof in one place.
constexpr uint16_t Off(size_t o) { return static_cast<uint16_t>(o); }

// A command group's four fields, in this order (the first missing ends the
// walk), each its raw bytes, at most room of them, in the record's integer.
enum CommandField { kRetcode, kSubCommandIndex, kSubCommand, kTagId, kCommandFieldCount };

// The number returned is also the index into the field and found arrays of CommandGroup, so the
// enum's order and these arrays belong together.
int CommandFieldOf(uint32_t tag) {
    switch (tag) {
    case VOD_FISCALPRINTER_MODE_RETURN_CODE: return kRetcode;
    case VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX: return kSubCommandIndex;
    case VOD_EXT_DEVICE_COMMAND_SUB_COMMAND: return kSubCommand;
    case VOD_TAG_DATA_TAG_ID: return kTagId;
    default: return -1;
    }
}

// Raw bytes as the record's little-endian integers hold them.
uint32_t RawValue(const uint8_t* value, uint16_t length, uint16_t room) {
    // The first byte is the lowest: 01 02 gives 0x0201, which is 513. Bytes beyond room are
    // dropped, and a short value leaves the upper bytes 0.
    const uint16_t n = length < room ? length : room;
    uint32_t v = 0;
    for (uint16_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(value[i]) << (8 * i);
    return v;
}

// The index is held to two bytes and the others to four. The default branch takes kTagId, the one
// value left of the four.
void StoreCommandField(ST_MULTIPLE_RETURN_CODE& r, int k, const uint8_t* value, uint16_t length) {
    switch (k) {
    case kRetcode: r.retcode = RawValue(value, length, 4); break;
    case kSubCommandIndex: r.indexOfSubCommand = static_cast<uint16_t>(RawValue(value, length, 2)); break;
    case kSubCommand: r.subCommand = RawValue(value, length, 4); break;
    default: r.tag = RawValue(value, length, 4); break;
    }
}

// One instance is handed down through the nested walks, so items found inside a group continue
// behind those already stored. filled is the next free record and never passes n.
struct ItemWalk {
    ST_MULTIPLE_RETURN_CODE* records;
    uint16_t n;
    uint16_t filled;
    bool lengthStored;   // a group's lengthOfData: the bytes stored, not the item's length
};

// A command group as one walk finds it, as the codec's cursor would find
// its TLVs (the search groups' contents in place) within the group's area:
// the four fields' first occurrences, the TLVs before DFEFB4 (up to
// kSeenBefore of them) and the data item's first occurrence from DFEFB4 on.
// Every TLV must lie wholly within the group itself.
constexpr int kSeenBefore = 8;

// value points into the answer itself, so an instance is good only while the answer buffer is
// unchanged.
struct GroupTlv {
    uint32_t tag;
    const uint8_t* value;
    uint16_t length;
};

// Only what found, beforeCount and hasData say is set is read.
struct CommandGroup {
    GroupTlv field[kCommandFieldCount];
    bool found[kCommandFieldCount] = {};
    GroupTlv before[kSeenBefore];
    int beforeCount = 0;
    // When this turns false the kept list no longer proves that a tag is absent, and
    // FindCommandData has to search the bytes again.
    bool beforeAll = true;   // every TLV before DFEFB4 is in before
    size_t tagIdAt = 0;      // where DFEFB4 starts
    // The value of DFEFB4: it names the tag under which this group carries its data.
    uint32_t dataTag = 0;
    GroupTlv data;
    bool hasData = false;
};

void OfferToGroup(CommandGroup& g, const ZepTlvItem& t, size_t at) {
    const GroupTlv tlv = {t.tag, t.value, t.length};
    // Taken before the block below can set the flag, so it tells whether DFEFB4 had appeared ahead
    // of this TLV.
    const bool afterTagId = g.found[kTagId];
    const int k = CommandFieldOf(t.tag);
    // The first occurrence wins. A repeated field does not replace it, though it may still be kept
    // as a possible data item.
    if (k >= 0 && !g.found[k]) {
        g.found[k] = true;
        g.field[k] = tlv;
        if (k == kTagId) {
            g.tagIdAt = at;
            g.dataTag = RawValue(t.value, t.length, 4);
        }
    }
    // Field TLVs are kept here as well as others, because DFEFB4 is not known yet and may turn out
    // to name one of them. The TLV that carries DFEFB4 takes the other branch, and is itself the
    // data item if it names its own tag.
    if (!g.found[kTagId]) {
        if (g.beforeCount < kSeenBefore)
            g.before[g.beforeCount++] = tlv;
        else
            g.beforeAll = false;
    } else if (!g.hasData && t.tag == g.dataTag && (afterTagId || k == kTagId)) {
        g.hasData = true;
        g.data = tlv;
    }
}

// False when a TLV of the group, or its last bytes, run past the group.
bool WalkCommandGroup(const uint8_t* group, size_t len, size_t area, CommandGroup& g) {
    // The bounds test runs over the full group, also past area, so a fault behind the part that is
    // read still makes the group malformed.
    size_t pos = 0;
    while (pos < len) {
        ZepTlvItem t{};
        if (!ZepReadTlvBounded(group + pos, len - pos, &t)) return false;
        // Only the header of such a group is stepped over, so its contents are walked as if they
        // were TLVs of this list.
        const bool searchGroup = t.tagSize == 2 && IsSearchContainerTag(t.tag);
        // A TLV has to end inside area to be noticed. With an area of 6144, one that starts at
        // 6140 and takes 13 bytes ends at 6153 and is passed over.
        if (!searchGroup && pos + t.headerSize + t.length <= area) OfferToGroup(g, t, pos);
        pos += t.headerSize;
        if (!searchGroup) pos += t.length;
    }
    return true;
}

// The data item: its tag's first occurrence in the group's area, before
// DFEFB4 or from it on. A search group's tag may hold DFEFB4 itself, and
// a long run before DFEFB4 is not all kept: the cursor looks then.
bool FindCommandData(const CommandGroup& g, const uint8_t* group, uint16_t area, GroupTlv* data) {
    const bool searchGroup = g.dataTag <= 0xFFFF && IsSearchContainerTag(g.dataTag);
    if (searchGroup || !g.beforeAll) {
        // For a search group the whole area is searched. Otherwise the cursor stops where DFEFB4
        // starts, since the walk has already recorded what comes from there on.
        ZepTlvCursor cursor(g.dataTag, group, searchGroup ? area : g.tagIdAt);
        data->tag = g.dataTag;
        if (cursor.Next(&data->value, &data->length)) return true;
        // The walk never offers a search group as an item, so g.data cannot hold one and there is
        // nothing to fall back to.
        if (searchGroup) return false;
    } else {
        // The TLVs ahead of DFEFB4 are tried before g.data, which keeps the rule that the first
        // occurrence in the group counts.
        for (int i = 0; i < g.beforeCount; ++i) {
            if (g.before[i].tag != g.dataTag) continue;
            *data = g.before[i];
            return true;
        }
    }
    *data = g.data;
    return g.hasData;
}

void ReadCommandData(ST_MULTIPLE_RETURN_CODE& r, const CommandGroup& g, const uint8_t* group, uint16_t area,
                     bool lengthStored) {
    // lengthOfData comes in as the room at pData and goes out as a length. No buffer or no room
    // means the caller wants the four fields alone.
    if (!r.pData || r.lengthOfData == 0) return;
    GroupTlv data = {};
    if (!FindCommandData(g, group, area, &data)) {
        // Reports that there is no data; the bytes at pData are left as they were.
        r.lengthOfData = 0;
        return;
    }
    memset(r.pData, 0, r.lengthOfData);
    const uint16_t stored = data.length < r.lengthOfData ? data.length : r.lengthOfData;
    memcpy(r.pData, data.value, stored);
    // With room for 4 bytes and an item of 10, four bytes are copied either way; lengthStored
    // reports 4, otherwise 10 is reported and the caller can see that the item was cut.
    r.lengthOfData = lengthStored ? stored : data.length;
}

// One command group into r: its four fields in order up to the first
// missing one, then its data item. A group that lacks a field gives 0x823
// and r is not counted; a malformed one gives 0x823 before anything is
// stored.
uint32_t ReadCommandGroup(ST_MULTIPLE_RETURN_CODE& r, const ZepTlvItem& t, bool lengthStored) {
    // The part of the group whose TLVs may be stored; the walk still checks the group over its
    // full length.
    const uint16_t area = t.length < kCommandGroupArea ? t.length : kCommandGroupArea;
    CommandGroup g;
    if (!WalkCommandGroup(t.value, t.length, area, g)) return APP_ERR_MISSING_PARAMETER;
    for (int k = 0; k < kCommandFieldCount; ++k) {
        // An empty field counts as missing. The fields stored before it stay in r, but the record
        // is not counted, so a caller must go by the count.
        if (!g.found[k] || g.field[k].length == 0) return APP_ERR_MISSING_PARAMETER;
        StoreCommandField(r, k, g.field[k].value, g.field[k].length);
    }
    ReadCommandData(r, g, t.value, area, lengthStored);
    return 0;
}

// For an item that stands outside a command group. The length reported is what was copied: with
// room for 16, an item of 3 gives 3 and one of 20 gives 16. Bytes behind a short item are not
// cleared.
void ReadPlainItem(ST_MULTIPLE_RETURN_CODE& r, const ZepTlvItem& t) {
    r.tag = t.tag;
    r.subCommand = 0;
    r.retcode = 0;
    r.indexOfSubCommand = 0;
    if (!r.pData || r.lengthOfData == 0) return;
    if (t.length < r.lengthOfData) r.lengthOfData = t.length;
    memcpy(r.pData, t.value, r.lengthOfData);
}

// The items of one TLV list: the header group is passed over whole, the
// banking and check groups are read in place as the search does.
uint32_t WalkItems(const uint8_t* p, size_t len, ItemWalk& w, int depth) {
    size_t pos = 0;
    while (pos < len) {
        ZepTlvItem t{};
        // A TLV running past its list ends the walk; nothing past it is read.
        if (!ZepReadTlvBounded(p + pos, len - pos, &t)) return APP_ERR_MISSING_PARAMETER;
        // Moves on before the cases below, so that each continue leaves pos at the next TLV.
        pos += static_cast<size_t>(t.headerSize) + t.length;
        // The error code has been judged by CheckFamilyAndResult before the walk starts, so it is
        // not offered as an item.
        if (t.tag == VOD_TAG_GROUP_ISLEM_GRUBU || t.tag == VOD_TAG_HATA_KODU || t.tag == VOD_TAG_VOD_VERSIYON)
            continue;
        if (t.tag == VOD_TAG_BANKACILIK_VERI_GRUBU || t.tag == VOD_TAG_VERI_DOGRULAMA_GRUBU) {
            // Passing over the group keeps a deeply nested answer from using up the stack.
            if (depth >= kMaxGroupDepth) continue;
            uint32_t rc = WalkItems(t.value, t.length, w, depth + 1);
            // A fault inside a group ends the outer walks as well; the records filled up to then
            // stay counted in w.
            if (rc != 0) return rc;
            continue;
        }
        // With the records full the walk still goes on, so a TLV that runs past this list further
        // along is reported.
        if (w.filled >= w.n) continue;
        ST_MULTIPLE_RETURN_CODE& r = w.records[w.filled];
        if (t.tag == VOD_TAG_GROUP_COMMON) {
            uint32_t rc = ReadCommandGroup(r, t, w.lengthStored);
            if (rc != 0) return rc;
        } else {
            ReadPlainItem(r, t);
        }
        // Reached only when the record was read completely; after a failed command group the count
        // does not include it.
        ++w.filled;
    }
    return 0;
}

// The body of a whole message TLV. A len above 0 is the bytes supplied: the
// header must lie within them (else false) and the body is cut to the rest,
// *cut telling so. With len 0 the declared length is taken on trust.
bool MessageBody(const uint8_t* reply, uint16_t len, uint32_t* type, const uint8_t** body, uint16_t* bodyLen,
                 bool* cut) {
    *cut = false;
    // Without a length there is nothing to check against, so the caller must be sure that the
    // message is complete in memory.
    if (len == 0) {
        uint16_t tagBytes = zepReadTLVtag(type, reply);
        uint16_t lenBytes = zepReadTLVlen(bodyLen, reply + tagBytes);
        *body = reply + tagBytes + lenBytes;
        return true;
    }
    ZepTlvItem t{};
    *cut = !ZepReadTlvBounded(reply, len, &t);
    // t starts zeroed; a header size still at 0 means that tag and length could not be read within
    // len, so there is no body to point at.
    if (t.headerSize == 0) return false;
    *type = t.tag;
    *body = t.value;
    // What is left behind the header. A message that declares 500 bytes but comes as 105 with a
    // 5-byte header gives a body of 100 and *cut set.
    const uint16_t room = static_cast<uint16_t>(len - t.headerSize);
    *bodyLen = t.length < room ? t.length : room;
    return true;
}

// Where ParseGetEcr finds the body; false when a whole message's header
// does not lie within len.
bool AnswerBody(uint32_t replyTag, const uint8_t* reply, uint16_t len, uint32_t* type, const uint8_t** body,
                uint16_t* bodyLen, bool* cut) {
    *type = replyTag;
    *body = reply;
    *bodyLen = reply ? len : 0;
    *cut = false;
    // A type other than 0 means that reply is already the bare body. With type 0 a whole message
    // is expected; a null reply passes as an empty body of type 0.
    if (replyTag != 0 || !reply) return true;
    return MessageBody(reply, len, type, body, bodyLen, cut);
}

}  // namespace

// Checks the type and the error code first and walks the items only when both are good. The count
// is set to 0 at the start and written again after a failed walk, so the records completed before
// a fault can be used beside the error. With null records only the checks are made.
uint32_t ecrdata::ParseGetEcr(ST_MULTIPLE_RETURN_CODE* records, uint16_t n, uint16_t* count, uint32_t replyTag,
                              const uint8_t* reply, uint16_t len, bool lengthStored) {
    if (count) *count = 0;
    uint32_t type = 0;
    const uint8_t* body = nullptr;
    uint16_t bodyLen = 0;
    bool cut = false;
    if (!AnswerBody(replyTag, reply, len, &type, &body, &bodyLen, &cut)) return APP_ERR_MISSING_PARAMETER;
    uint32_t result = CheckFamilyAndResult(kGetDataType, type, body, bodyLen);
    ItemWalk w = {records, n, 0, lengthStored};
    if (result == 0 && records) result = WalkItems(body, bodyLen, w, 0);
    // A message that declares more than it was given is cut, never whole.
    if (result == 0 && cut) result = APP_ERR_MISSING_PARAMETER;
    if (count) *count = w.filled;
    return result;
}

// An upper bound, not a count: a body of 100 bytes gives 33, since an item takes at least 3 bytes.
// It is 0 when the header of a whole message cannot be read.
uint16_t ecrdata::MostRecords(uint32_t replyTag, const uint8_t* reply, uint16_t len) {
    uint32_t type = 0;
    const uint8_t* body = nullptr;
    uint16_t bodyLen = 0;
    bool cut = false;
    if (!AnswerBody(replyTag, reply, len, &type, &body, &bodyLen, &cut)) return 0;
    return static_cast<uint16_t>(bodyLen / kSmallestTlv);
}

namespace {

// ---- Request bodies ---------------------------------------------------------------

enum class Put : uint8_t { Empty, Zero8, Arg8, Arg16 };

// Tells BuildList which value goes under the tag; an empty TLV names an item without giving a
// value.
struct PutTlv {
    uint32_t tag;
    Put put;
};

// There is one argument for the whole list, so all its Arg8 and Arg16 entries send the same
// number.
struct ListArgs {
    const PutTlv* tlvs;
    uint8_t count;
    uint32_t arg;
};

// Writes the TLVs in table order. BodyLength turns the writer's state into the return value, so an
// overflow is reported there and not inside the loop.
int32_t BuildList(uint8_t* buf, int32_t maxSize, const void* a) {
    const ListArgs& l = *static_cast<const ListArgs*>(a);
    GroupWriter w = BodyWriter(buf, maxSize);
    for (uint8_t i = 0; i < l.count; ++i) {
        const PutTlv& t = l.tlvs[i];
        switch (t.put) {
        case Put::Empty: w.Raw(t.tag, nullptr, 0); break;
        case Put::Zero8: w.U8(t.tag, 0); break;
        case Put::Arg8: w.U8(t.tag, static_cast<uint8_t>(l.arg)); break;
        case Put::Arg16: w.U16(t.tag, static_cast<uint16_t>(l.arg)); break;
        }
    }
    return BodyLength(w, maxSize);
}

// The adapter calls parse_GetEcr without records, which reduces it to the check of family and
// error code. The request type is left unnamed because the parser always compares with
// kGetDataType.
constexpr RequestDef DataRow(const char* sub) {
    return RequestDef{sub, sub, kNoHandleTlv, 0, kGetDataType,
                      [](uint32_t, uint32_t replyType, const uint8_t* answer, uint16_t len) {
                          return parse_GetEcr(nullptr, 0, nullptr, replyType, answer, len);
                      },
                      kSourceFile};
}

// Gives the frame little more than a name; a getter that wants more in its entry trace changes its
// own copy, as GetTable and FP3_GetTlvData do.
constexpr ExportDef DataExport(const char* name) {
    return ExportDef{name, false, false, false, nullptr, false, kSourceFile, nullptr, 0};
}

// Runs a getter whose request is a TLV list and whose answer is read by hook.
uint32_t ListRequest(CVovInterface* itf, uint8_t* buf, const RequestDef& def, const PutTlv* tlvs, uint8_t n,
                     uint32_t arg, AnswerHook read, void* ctx, int32_t timeout = kFixedTimeout) {
    // On this stack frame, which is enough because the request is built before RunDataRequest
    // returns.
    ListArgs args = {tlvs, n, arg};
    return RunDataRequest(itf, buf, def, BuildList, &args, read, ctx, timeout);
}

// Top-level fields read in one pass.
struct FieldsCtx {
    // The slots array belongs to the calling body and has to outlive the request.
    const AnswerField* fields;
    uint8_t count;
    const AnswerSlot* slots;
};

// A failure of the reading itself takes precedence; otherwise the result handed in is returned
// unchanged, so an earlier verdict is not lost.
uint32_t ReadTopFields(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    const FieldsCtx& c = *static_cast<const FieldsCtx*>(ctx);
    uint32_t rc = ReadFields(c.fields, c.count, c.slots, answer, len);
    return rc != 0 ? rc : result;
}

// ---- Occurrence rows -----------------------------------------------------------------

constexpr uint8_t kMaxRowFields = 12;

// Entry k of a list is occurrence k of each of its fields: one cursor per
// field walks the answer once for all entries.
class FieldRows {
public:
    // A cursor needs its tag and list when it is made, so the array holds optionals that are
    // filled here. Fields past kMaxRowFields would be ignored; a longer table needs a larger
    // limit.
    FieldRows(const AnswerField* fields, uint8_t count, const uint8_t* list, uint16_t len)
        : fields_(fields), count_(count > kMaxRowFields ? kMaxRowFields : count) {
        for (uint8_t i = 0; i < count_; ++i) cursors_[i].emplace(fields[i].tag, list, len);
    }
    // The next entry into slots. A required field missing stops the storing
    // (not the walk); false then.
    bool Next(const AnswerSlot* slots) {
        bool complete = true;
        // Each cursor moves on even after a required field was missing. Stopping early would pair
        // the next entry's first fields with this entry's later ones.
        for (uint8_t i = 0; i < count_; ++i) {
            const uint8_t* value = nullptr;
            uint16_t length = 0;
            bool found = cursors_[i]->Next(&value, &length);
            // An empty value counts as missing only for a required field; an optional empty one is
            // still passed to StoreField.
            if (!found || (fields_[i].required && length == 0)) {
                if (fields_[i].required) complete = false;
                continue;
            }
            // Fields ahead of the missing one have been stored by then, so an entry for which Next
            // returns false may be half filled; ReadBanks clears such a record.
            if (complete) StoreField(fields_[i], slots, value, length);
        }
        return complete;
    }

private:
    const AnswerField* fields_;
    uint8_t count_;
    std::optional<ZepTlvCursor> cursors_[kMaxRowFields];
};

// The two counts a list answer carries as occurrences 1 and 2 of one tag.
uint32_t ReadCountPair(uint32_t tag, const uint8_t* answer, uint16_t len, uint8_t* first, uint8_t* second) {
    // Each count has a slot of one byte, since both are uint8_t at the caller. Both occurrences
    // are required, so an answer with a single count is refused.
    const AnswerSlot slots[] = {{first, 1}, {second, 1}};
    const AnswerField fields[] = {
        {tag, 0, AnswerForm::Raw, 0, true, 1, 0, 0},
        {tag, 1, AnswerForm::Raw, 0, true, 2, 0, 0},
    };
    // As the table counts: the rows after them are read up to a fault.
    return ReadFieldsWithin(fields, 2, slots, answer, len, kCutIsEnd);
}

// ---- Tables: the row walker -------------------------------------------------------

struct RowTable {
    // The three tags serve both ways: BuildRows writes them into the request, and ReadRows looks
    // for the group and count in the answer.
    uint32_t group;
    uint32_t index;
    uint32_t count;
    uint16_t area;        // a row group is read over this many bytes at most
    uint16_t recordSize;
    uint8_t typeCode;
};

const RowTable kTaxTable = {VOD_TAG_GROUP_VERGI_TABLOSU, VOD_EXT_DEVICE_VERGI_INDEX, VOD_EXT_DEVICE_VERGI_SAYISI,
                            128, sizeof(ST_TAX_RATE), ZEPLINK_STRUCT_TAX_RATE};
const RowTable kDepartmentTable = {VOD_TAG_GROUP_OKC_KISIM_TABLOSU, VOD_EXT_DEVICE_OKC_KISIM_INDEX,
                                   VOD_EXT_DEVICE_OKC_KISIM_SAYISI, 256, sizeof(ST_DEPARTMENT),
                                   ZEPLINK_STRUCT_DEPARTMENT};
const RowTable kCashierTable = {VOD_TAG_GROUP_OKC_KASIYER_TABLOSU, VOD_EXT_DEVICE_KASIYER_INDEX,
                                VOD_EXT_DEVICE_KASIYER_SAYISI, 6144, sizeof(ST_CASHIER), ZEPLINK_STRUCT_CASHIER};

// Describes a required member of record slot 0; its offset and room are taken from the struct, so
// a changed member size follows without editing the tables.
#define ROW_FIELD(tag, form, width, type, field) \
    {tag, 0, AnswerForm::form, width, true, 0, Off(offsetof(type, field)), sizeof(((type*)nullptr)->field)}

// The index must be in the row but is stored nowhere: Presence makes a row without it fail. The
// rate is read as a two-byte BCD number.
const AnswerField kTaxFields[] = {
    {VOD_EXT_DEVICE_VERGI_INDEX, 0, AnswerForm::Presence, 0, true},
    ROW_FIELD(VOD_EXT_DEVICE_VERGI_ORANI, Bcd, 2, ST_TAX_RATE, taxRate),
};

// The meal-voucher flag last: the _Ex forms read one field fewer.
const AnswerField kDepartmentFields[] = {
    {VOD_EXT_DEVICE_OKC_KISIM_INDEX, 0, AnswerForm::Presence, 0, true},
    ROW_FIELD(VOD_EXT_DEVICE_OKC_KISIM_ADI, Raw, 0, ST_DEPARTMENT, szDeptName),
    ROW_FIELD(VOD_EXT_DEVICE_OKC_KISIM_BIRIMI, Bcd, 2, ST_DEPARTMENT, iUnitType),
    ROW_FIELD(VOD_EXT_DEVICE_OKC_KISIM_TUTARI, Bcd, 6, ST_DEPARTMENT, u64Price),
    ROW_FIELD(VOD_EXT_DEVICE_OKC_KISIM_KDV_INDEX, Bcd, 1, ST_DEPARTMENT, u8TaxIndex),
    ROW_FIELD(VOD_EXT_DEVICE_OKC_KISIM_PARABIRIMI, Bcd, 2, ST_DEPARTMENT, iCurrencyType),
    ROW_FIELD(VOD_EXT_DEVICE_OKC_KISIM_LIMIT, Bcd, 6, ST_DEPARTMENT, u64Limit),
    ROW_FIELD(VOD_EXT_DEVICE_OKC_KISIM_YEMEK_CEKI_FLAG, Bcd, 1, ST_DEPARTMENT, bLuchVoucher),
};

// The index is stored last, once the row is complete.
const AnswerField kCashierFields[] = {
    {VOD_EXT_DEVICE_KASIYER_INDEX, 0, AnswerForm::Presence, 0, true},
    ROW_FIELD(VOD_EXT_DEVICE_KASIYER_FLAGS, Raw, 0, ST_CASHIER, flags),
    ROW_FIELD(VOD_EXT_DEVICE_KASIYER_ADI, Raw, 0, ST_CASHIER, name),
    ROW_FIELD(VOD_EXT_DEVICE_KASIYER_INDEX, Raw, 1, ST_CASHIER, index),
};

// The rows asked for are first up to first + count - 1; GetTable keeps that range within one byte.
struct RowArgs {
    const RowTable* table;
    uint32_t first;
    uint32_t count;
};

// Writes one group for each wanted row, holding nothing but the row's index, and the number of
// rows last. With first 2 and count 3 the groups name 2, 3 and 4 and the count TLV says 3.
int32_t BuildRows(uint8_t* buf, int32_t maxSize, const void* a) {
    const RowArgs& r = *static_cast<const RowArgs*>(a);
    GroupWriter w = BodyWriter(buf, maxSize);
    for (uint32_t i = r.first; i < r.first + r.count; ++i) {
        // A small scratch for the inner group, which holds a single one-byte TLV; more TLVs in it
        // would need more room.
        uint8_t area[16];
        GroupWriter g(area, sizeof area);
        g.U8(r.table->index, static_cast<uint8_t>(i));
        w.Raw(r.table->group, g.Data(), g.Length());
    }
    w.U8(r.table->count, static_cast<uint8_t>(r.count));
    return BodyLength(w, maxSize);
}

// received doubles as the running index into records, so it must be 0 when ReadRows starts.
// GetTable and ReadHeld both clear it.
struct RowRead {
    const RowTable* table;
    const AnswerField* fields;
    uint8_t fieldCount;
    uint8_t* records;
    uint32_t asked;
    uint8_t* total;
    uint8_t* received;
    uint16_t* currentCashier;   // the cashier table only
};

uint32_t ReadRows(uint32_t, const uint8_t* answer, uint16_t len, void* ctx) {
    RowRead& r = *static_cast<RowRead*>(ctx);
    const RowTable& t = *r.table;
    // For the tables other than the cashiers the second slot is null, and it is not used because
    // only one count field is read then.
    const AnswerSlot countSlots[] = {{r.total, 1}, {r.currentCashier, 2}};
    const AnswerField counts[] = {
        {t.count, 0, AnswerForm::Raw, 0, true},
        {VOD_EXT_DEVICE_KASIYER_INDEX, 1, AnswerForm::Raw, 0, true},
    };
    // The counts stand ahead of the rows: a fault further on leaves the rows
    // before it to be read, and the verdict on the answer to its caller.
    uint32_t rc = ReadFieldsWithin(counts, r.currentCashier ? 2 : 1, countSlots, answer, len, kCutIsEnd);
    if (rc != 0) return rc;
    // The cashier table reads every row the ECR has and keeps what fits.
    const uint32_t rows = r.currentCashier ? *r.total : r.asked;
    // Takes the rows that no longer fit. Only the cashier table can need it: the other tables loop
    // asked times, so received stays below asked there. Its size must cover ST_CASHIER.
    uint8_t spare[sizeof(ST_CASHIER)];
    ZepTlvCursor cursor(t.group, answer, len);
    for (uint32_t k = 0; k < rows; ++k) {
        const uint8_t* group = nullptr;
        uint16_t glen = 0;
        // Fewer row groups than expected is an error. With 10 rows asked and 8 sent, the ninth
        // pass returns 0x823 while received stands at 8 and these rows are stored.
        if (!cursor.Next(&group, &glen) || ListCut(group, glen)) return APP_ERR_MISSING_PARAMETER;
        // Comes after ListCut, which has to judge the group at its full length.
        if (glen > t.area) glen = t.area;
        const bool keep = *r.received < r.asked;
        const AnswerSlot slot[] = {{keep ? r.records + static_cast<size_t>(*r.received) * t.recordSize : spare,
                                    t.recordSize}};
        // An incomplete row is not an error and is not counted. The next row is written over the
        // same record, so the counted records lie without gaps from index 0.
        if (ReadFields(r.fields, r.fieldCount, slot, group, glen) == 0 && keep) ++*r.received;
    }
    return 0;
}

// fieldCount may be smaller than the table of fields, and then only the leading ones are read. ex
// decides where the department getters trace the requested number.
struct TableCall {
    const char* name;
    const char* sub;
    const RowTable* table;
    const AnswerField* fields;
    uint8_t fieldCount;
    bool ex;
};

// One shape for the five table getters.
uint32_t GetTable(const TableCall& call, uint32_t hInt, uint32_t first, uint8_t* total, uint8_t* received,
                  void* records, uint8_t asked, uint16_t* currentCashier) {
    const bool departments = call.table == &kDepartmentTable;
    ExportDef def = DataExport(call.name);
    // The plain form writes the number asked for into the entry trace; the Ex form writes its own
    // line once the body runs.
    if (departments && !call.ex) {
        def.entryNote = "numberOfDepartmentRequested:%d";
        def.entryNoteValue = asked;
    }
    // The current cashier is required only for the table that reports it. ReadRows also takes a
    // null there as the sign that another table is being read.
    if (!total || !received || !records || (call.table == &kCashierTable && !currentCashier))
        return RefuseExport(def, hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
    // A row index is one byte: a run past 255 cannot be asked for.
    if (first + asked > 256) return RefuseExport(def, hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
    // Made from the call's own name and captured by reference below; it lives until RunExportWith
    // has returned.
    const RequestDef req = DataRow(call.sub);
    return RunExportWith(
        def, hInt, 0, nullptr, {{records, call.table->typeCode, asked}},
        [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
            if (departments && call.ex)
                TraceWrite(itf, nullptr, kSourceFile, __LINE__, FUNCTION, "numberOfDepartmentRequested:%d", asked);
            *received = 0;
            // Only borrowed by the request, like read below it. asked goes in as the number of
            // groups to send and again as the number of records that may be filled.
            RowArgs args = {call.table, first, asked};
            RowRead read = {call.table, call.fields, call.fieldCount, static_cast<uint8_t*>(recs[0]),
                            asked,      total,       received,        currentCashier};
            uint32_t rc = RunDataRequest(itf, buf, req, BuildRows, &args, ReadRows, &read, kFixedTimeout);
            if (departments)
                TraceWrite(itf, nullptr, kSourceFile, __LINE__, FUNCTION,
                           "*pnumberOfTotalDepartments:%d, *pnumberOfTotalDepartmentsReceived:%d", *total,
                           *received);
            return rc;
        });
}

// Both tax forms read the same two fields and differ in name and in the first row they ask for.
const TableCall kTaxRates = {"FP3_GetTaxRates", "FP3_GetTaxRates_Sub", &kTaxTable, kTaxFields, 2, false};
const TableCall kTaxRatesEx = {"FP3_GetTaxRates_Ex", "FP3_GetTaxRates_Ex_Sub", &kTaxTable, kTaxFields, 2, true};
// Reads all eight fields, so a department without the meal-voucher flag is incomplete and not
// counted; the Ex call reads seven and accepts it.
const TableCall kDepartments = {"FP3_GetDepartments", "FP3_GetDepartments_Sub", &kDepartmentTable,
                                kDepartmentFields, 8, false};
const TableCall kDepartmentsEx = {"FP3_GetDepartments_Ex", "FP3_GetDepartments_Ex_Sub", &kDepartmentTable,
                                  kDepartmentFields, 7, true};
const TableCall kCashiers = {"FP3_GetCashierTable", "FP3_GetCashierTable_Sub", &kCashierTable, kCashierFields, 4,
                             false};

// ---- Ticket header and counters ------------------------------------------------------

#define HEADER_FIELD(tag, occ, field) \
    {tag, 0, AnswerForm::Raw, 0, false, occ, Off(offsetof(ST_TICKET_HEADER, field)), sizeof(((ST_TICKET_HEADER*)nullptr)->field)}

// The total goes to slot 1, the rest into the header record in slot 0. Names and address lines
// repeat one tag and are told apart by occurrence: the second merchant name is occurrence 2. No
// field is required, so a header with gaps is accepted.
const AnswerField kHeaderFields[] = {
    {VOD_EXT_DEVICE_HEADER_HEADER_TOTAL, 1, AnswerForm::Raw, 0, false},
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_INDEX, 1, index),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_INIT_DATE_TIME, 1, initDateTime),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_EKU_COUNT, 1, EJNo),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_MERCHANT_NAME, 1, szMerchName1),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_MERCHANT_NAME, 2, szMerchName2),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_MERCHANT_ADDRESS, 1, szMerchAddr1),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_MERCHANT_ADDRESS, 2, szMerchAddr2),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_MERCHANT_ADDRESS, 3, szMerchAddr3),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_VAT_OFFICE, 1, VATOffice),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_VAT_NUMBER, 1, VATNumber),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_MERSIS_NO, 1, MersisNo),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_TICARI_SICIL_NO, 1, TicariSicilNo),
    HEADER_FIELD(VOD_EXT_DEVICE_HEADER_WEB_ADDRESS, 1, WebAddress),
};
// The index of the wanted header goes first as 16 bits, taken from the argument of ListRequest;
// the empty tag follows.
const PutTlv kHeaderRequest[] = {{VOD_EXT_DEVICE_HEADER_INDEX, Put::Arg16}, {VOD_EXT_DEVICE_HEADER, Put::Empty}};
const RequestDef kHeaderReq = DataRow("FP3_GetTicketHeader_Sub");

// Each counter has its own slot in the order Z, receipt, EKU, which the slots array of the export
// must follow. All are two-byte BCD numbers, so 01 23 is 123.
const AnswerField kCounterFields[] = {
    {VOD_EXT_DEVICE_TAG_Z_NO, 0, AnswerForm::Bcd, 2, true},
    {VOD_EXT_DEVICE_TAG_FIS_NO, 1, AnswerForm::Bcd, 2, true},
    {VOD_EXT_DEVICE_TAG_EKU_NO, 2, AnswerForm::Bcd, 2, true},
};
const PutTlv kCounterRequest[] = {{VOD_EXT_DEVICE_TAG_Z_NO, Put::Empty},
                                  {VOD_EXT_DEVICE_TAG_FIS_NO, Put::Empty},
                                  {VOD_EXT_DEVICE_TAG_EKU_NO, Put::Empty}};
const RequestDef kCounterReq = DataRow("FP3_GetCurrentFiscalCounters_Sub");

// ---- PLU ----------------------------------------------------------------------------

constexpr uint16_t kPluGroupArea = 2048;
const BuilderDef kPluBuilder = {"prepare_GetPLU", ZAD3_SUBCOMMAND_FISCALPRINTER_GET_PLU, kGroupScratch, true};
const RequestDef kPluReq = DataRow("FP3_GetPLU_Sub");

// room is written out here, unlike in the other field macros, so it has to be kept in step with
// the members of ST_PLU_RECORD by hand.
#define PLU_FIELD(tag, occ, field, room) \
    {tag, 0, AnswerForm::Raw, 0, false, occ, Off(offsetof(ST_PLU_RECORD, field)), room}

// Prices and currencies are repeated tags: occurrence n of each belongs to entry n - 1 of its
// array, so the second amount and the second currency form one pair.
const AnswerField kPluFields[] = {
    PLU_FIELD(VOD_EXT_PLU_BARCODE, 1, barcode, 32),
    PLU_FIELD(VOD_EXT_PLU_NAME, 1, name, 32),
    PLU_FIELD(VOD_EXT_PLU_DEPARTMENT_INDEX, 1, deptIndex, 1),
    PLU_FIELD(VOD_EXT_PLU_UNIT_TYPE, 1, unitType, 1),
    PLU_FIELD(VOD_EXT_PLU_FLAG, 1, flag, 4),
    PLU_FIELD(VOD_EXT_PLU_LAST_MODIFIED, 1, lastModified, 4),
    PLU_FIELD(VOD_EXT_PLU_PARENT_ID, 1, groupParentId, 4),
    PLU_FIELD(VOD_EXT_PLU_AMOUNT, 1, amount[0], 4),
    PLU_FIELD(VOD_EXT_PLU_AMOUNT, 2, amount[1], 4),
    PLU_FIELD(VOD_EXT_PLU_AMOUNT, 3, amount[2], 4),
    PLU_FIELD(VOD_EXT_PLU_CURRENCY, 1, currency[0], 2),
    PLU_FIELD(VOD_EXT_PLU_CURRENCY, 2, currency[1], 2),
    PLU_FIELD(VOD_EXT_PLU_CURRENCY, 3, currency[2], 2),
};
// No occurrence numbers are needed, because FieldRows moves through the repeats with a cursor for
// each tag.
const AnswerField kPluGroupFields[] = {
    {VOD_EXT_PLU_GROUP_ID, 0, AnswerForm::Raw, 0, false, 0, Off(offsetof(ST_PLU_GROUP, groupId)), 4},
    {VOD_EXT_PLU_GROUP_NAME, 0, AnswerForm::Raw, 0, false, 0, Off(offsetof(ST_PLU_GROUP, name)), 32},
    {VOD_EXT_PLU_GROUP_FLAG, 0, AnswerForm::Raw, 0, false, 0, Off(offsetof(ST_PLU_GROUP, groupFlag)), 4},
};

// groups may be null when groupCount is 0; the loop that uses it then does not run.
struct PluRead {
    ST_PLU_RECORD* plu;
    ST_PLU_GROUP* groups;
    int32_t groupCount;
};

uint32_t ReadPlu(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    PluRead& p = *static_cast<PluRead*>(ctx);
    ZepTlvCursor cursor(VOD_TAG_GROUP_COMMON, answer, len);
    const uint8_t* group = nullptr;
    uint16_t glen = 0;
    if (!cursor.Next(&group, &glen)) return APP_ERR_MISSING_PARAMETER;
    // Noted and not returned at once, so that the readable fields still reach the caller before
    // the function reports 0x823.
    const bool malformed = ListCut(group, glen);
    if (glen > kPluGroupArea) glen = kPluGroupArea;
    const AnswerSlot slot[] = {{p.plu, sizeof *p.plu}};
    // The result can be left unused: no field is required, and a malformed group has been noted
    // above.
    ReadFields(kPluFields, sizeof kPluFields / sizeof kPluFields[0], slot, group, glen);
    FieldRows rows(kPluGroupFields, 3, group, glen);
    // Runs over the records the caller gave, not over the groups sent. Further records receive
    // nothing and stay cleared as FP3_GetPLU prepared them.
    for (int32_t k = 0; k < p.groupCount; ++k) {
        const AnswerSlot g[] = {{&p.groups[k], sizeof p.groups[k]}};
        rows.Next(g);
    }
    return malformed ? APP_ERR_MISSING_PARAMETER : result;
}

const PutTlv kPluInfoRequest[] = {
    {VOD_EXT_DEVICE_TAG_PLU_DB_NAME, Put::Empty},
    {VOD_EXT_DEVICE_TAG_PLU_DB_TYPE, Put::Empty},
    {VOD_EXT_DEVICE_TAG_PLU_DB_SIZE, Put::Empty},
    {VOD_EXT_DEVICE_TAG_PLU_DB_GRUPS_LASTMODIFIED, Put::Empty},
    {VOD_EXT_DEVICE_TAG_PLU_DB_ITEMS_LASTMODIFIED, Put::Empty},
};
// Field number and slot number run in parallel; the export's slots must keep this order. All five
// are required.
const AnswerField kPluInfoFields[] = {
    {VOD_EXT_DEVICE_TAG_PLU_DB_NAME, 0, AnswerForm::Raw, 0, true},
    {VOD_EXT_DEVICE_TAG_PLU_DB_TYPE, 1, AnswerForm::Raw, 0, true},
    {VOD_EXT_DEVICE_TAG_PLU_DB_SIZE, 2, AnswerForm::Raw, 0, true},
    {VOD_EXT_DEVICE_TAG_PLU_DB_GRUPS_LASTMODIFIED, 3, AnswerForm::Raw, 0, true},
    {VOD_EXT_DEVICE_TAG_PLU_DB_ITEMS_LASTMODIFIED, 4, AnswerForm::Raw, 0, true},
};
const RequestDef kPluInfoReq = DataRow("FP3_GetPluDatabaseInfo_Sub");

// ---- Currency profiles -------------------------------------------------------------

constexpr uint16_t kProfileArea = 512;
// Limits one currency group inside a profile, whose own limit is kProfileArea.
constexpr uint16_t kCurrencyArea = 256;

const PutTlv kProfileRequest[] = {{VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_COUNT, Put::Zero8}};
const RequestDef kProfileReq = DataRow("FP3_GetCurrencyProfile_Sub");

// None of these is required, so a currency lacking a field keeps the others. Offset and room
// follow the members of ST_EXCHANGE.
#define CURRENCY_FIELD(tag, form, width, field) \
    {tag, 0, AnswerForm::form, width, false, 0, Off(offsetof(ST_EXCHANGE, field)), sizeof(((ST_EXCHANGE*)nullptr)->field)}

const AnswerField kCurrencyFields[] = {
    CURRENCY_FIELD(VOD_EXT_DEVICE_OKC_DOVIZ_KODU, Bcd, 2, code),
    CURRENCY_FIELD(VOD_EXT_DEVICE_OKC_DOVIZ_ADI, Raw, 0, sign),
    CURRENCY_FIELD(VOD_EXT_DEVICE_OKC_DOVIZ_ISARET, Raw, 0, prefix),
    CURRENCY_FIELD(VOD_EXT_DEVICE_OKC_DOVIZ_KURU, Bcd, 6, rate),
    CURRENCY_FIELD(VOD_EXT_DEVICE_OKC_DOVIZ_ISARET_YONU, Raw, 0, locationOfSign),
    CURRENCY_FIELD(VOD_EXT_DEVICE_OKC_DOVIZ_KURUS_BASAMAK_SAYISI, Raw, 0, numberOfCentDigit),
    CURRENCY_FIELD(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_THOUSAND_SEPERATOR, Raw, 0, tousandSeperator),
    CURRENCY_FIELD(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_CENT_SEPERATOR, Raw, 0, centSeperator),
};

// One raw byte of a list, present or not.
bool ReadByte(uint32_t tag, const uint8_t* list, uint16_t len, uint8_t* out) {
    const AnswerSlot slot[] = {{out, 1}};
    // Marked as required so that an absent or empty tag makes ReadFields fail, which the caller
    // sees as false.
    const AnswerField f[] = {{tag, 0, AnswerForm::Raw, 0, true}};
    return ReadFields(f, 1, slot, list, len) == 0;
}

// False when a currency group is malformed.
bool ReadCurrencies(ST_EXCHANGE_PROFILE& p, const uint8_t* group, uint16_t len) {
    ZepTlvCursor cursor(VOD_TAG_GROUP_OKC_DOVIZ_TABLOSU, group, len);
    // NumberOfCurrency is what the ECR announced. Fewer groups than that end the loop quietly, as
    // a missing group is not treated as a fault.
    for (uint8_t j = 0; j < p.NumberOfCurrency; ++j) {
        const uint8_t* c = nullptr;
        uint16_t clen = 0;
        if (!cursor.Next(&c, &clen)) break;
        if (ListCut(c, clen)) return false;
        if (clen > kCurrencyArea) clen = kCurrencyArea;
        uint8_t index = 0;
        // A currency without an index, or beyond the six, is passed over.
        if (!ReadByte(VOD_EXT_DEVICE_OKC_DOVIZ_INDEX, c, clen, &index) || index >= ZEPLINK_MAX_PROFILE_CURRENCIES)
            continue;
        // The index inside the group picks the record, not the group's position: a second group
        // with index 3 fills ExchangeRecords[3].
        const AnswerSlot slot[] = {{&p.ExchangeRecords[index], sizeof(ST_EXCHANGE)}};
        ReadFields(kCurrencyFields, sizeof kCurrencyFields / sizeof kCurrencyFields[0], slot, c, clen);
    }
    return true;
}

uint32_t ReadProfiles(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    ST_EXCHANGE_PROFILE* profiles = static_cast<ST_EXCHANGE_PROFILE*>(ctx);
    uint8_t count = 0;
    // The profile count is the one value the answer must have; without it no profile is touched.
    if (!ReadByte(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_COUNT, answer, len, &count)) return APP_ERR_MISSING_PARAMETER;
    ZepTlvCursor cursor(VOD_TAG_GROUP_DOVIZ_PROFIL_TABLOSU, answer, len);
    for (uint8_t k = 0; k < count; ++k) {
        const uint8_t* g = nullptr;
        uint16_t glen = 0;
        // Fewer profiles than announced is no error, and what was read remains.
        if (!cursor.Next(&g, &glen)) break;
        // Unlike a missing group, a malformed one fails the call. Profiles read earlier stay in
        // the records.
        if (ListCut(g, glen)) return APP_ERR_MISSING_PARAMETER;
        if (glen > kProfileArea) glen = kProfileArea;
        uint8_t index = 0;
        if (!ReadByte(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_INDEX, g, glen, &index)) continue;
        // Tested before the index is used as a subscript. An index out of range ends the reading,
        // while a group without an index is merely passed over.
        if (index >= ZEPLINK_MAX_CURRENCY_PROFILES) break;
        ST_EXCHANGE_PROFILE& p = profiles[index];
        ReadByte(VOD_EXT_DEVICE_OKC_DOVIZ_SAYISI, g, glen, &p.NumberOfCurrency);
        // Comes before ReadCurrencies, which takes the number as its loop limit.
        if (p.NumberOfCurrency > ZEPLINK_MAX_PROFILE_CURRENCIES) break;
        const AnswerSlot slot[] = {{p.ProfileName, sizeof p.ProfileName}};
        const AnswerField name[] = {{VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_NAME, 0, AnswerForm::Raw, 0, false}};
        ReadFields(name, 1, slot, g, glen);
        if (!ReadCurrencies(p, g, glen)) return APP_ERR_MISSING_PARAMETER;
    }
    return result;
}

// ---- Application lists --------------------------------------------------------------

#define APP_FIELD(tag, required, field) \
    {tag, 0, AnswerForm::Raw, 0, required, 0, Off(offsetof(ST_PAYMENT_APPLICATION_INFO, field)), \
     sizeof(((ST_PAYMENT_APPLICATION_INFO*)nullptr)->field)}

// No field is required, so a missing one leaves zero in a record that ReadVasApps has just
// cleared.
const AnswerField kVasAppFields[] = {
    APP_FIELD(VOD_EXT_DEVICE_VAS_APP_INDEX, false, index),
    APP_FIELD(VOD_EXT_DEVICE_BANKA_BKMID, false, u16BKMId),
    APP_FIELD(VOD_EXT_DEVICE_VAS_APP_ID, false, u16AppId),
    APP_FIELD(VOD_EXT_DEVICE_VAS_APP_NAME, false, name),
    APP_FIELD(VOD_EXT_DEVICE_VAS_APP_TYPE, false, AppType),
    APP_FIELD(kTagVasAppStatus, false, Status),
    APP_FIELD(kTagVasAppFlag, false, AppFlag),
};
// The two required fields stand first on purpose of the storing rule in FieldRows: without an
// index nothing of the entry is stored, and without the BKM id only the index is.
const AnswerField kBankAppFields[] = {
    APP_FIELD(VOD_EXT_DEVICE_BANKA_INDEX, true, index),
    APP_FIELD(VOD_EXT_DEVICE_BANKA_BKMID, true, u16BKMId),
    APP_FIELD(VOD_EXT_DEVICE_BANKA_APPLICATIONID, false, u16AppId),
    APP_FIELD(VOD_EXT_DEVICE_BANKA_ADI, false, name),
    APP_FIELD(VOD_EXT_DEVICE_BANKA_STATUS, false, Status),
    APP_FIELD(VOD_EXT_DEVICE_BANKA_SUPPORTED_PAYMENT, false, SupportedPayments),
    APP_FIELD(VOD_EXT_DEVICE_BANKA_PRIORITY, false, Priority),
    APP_FIELD(VOD_EXT_DEVICE_BANKA_FLAG1, false, AppOpt1),
    APP_FIELD(VOD_EXT_DEVICE_BANKA_FLAG2, false, AppOpt2),
};
// Each only when the one before it is there.
const AnswerField kLoyaltyFields[] = {
    {VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_ID, 0, AnswerForm::Raw, 0, true, 0, Off(offsetof(ST_LOYALTY_SERVICE_INFO, ServiceId)), 2},
    {VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_NAME, 0, AnswerForm::Raw, 0, true, 0, Off(offsetof(ST_LOYALTY_SERVICE_INFO, name)), 24},
    {VOD_EXT_DEVICE_VAS_APP_ID, 0, AnswerForm::Raw, 0, false, 0, Off(offsetof(ST_LOYALTY_SERVICE_INFO, u16AppId)), 2},
};
// The type is stored only when the name is there, because a missing required field stops the
// storing of those after it.
const AnswerField kPaymentServiceFields[] = {
    {kTagVasPaymentName, 0, AnswerForm::Raw, 0, true, 0, Off(offsetof(ST_VAS_PAYMENT_SERVICE, PaymentName)), 16},
    {kTagVasPaymentType, 0, AnswerForm::Raw, 0, false, 0, Off(offsetof(ST_VAS_PAYMENT_SERVICE, PaymentType)), 4},
};

template <typename T>
void ClearStamped(T* records, uint32_t n) {
    // The size has to be written after the memset. It stands in each record as the size of the
    // struct this code was built with.
    for (uint32_t i = 0; i < n; ++i) {
        memset(&records[i], 0, sizeof(T));
        records[i].size = sizeof(T);
    }
}

// capacity is how many records the caller's array holds; the second count may exceed it, so the
// readers check both. For payment services records points to one struct that holds the list.
struct ListRead {
    uint32_t countTag;
    uint8_t* first;
    uint8_t* second;
    uint32_t capacity;
    void* records;
};

uint32_t ReadVasApps(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    ListRead& l = *static_cast<ListRead*>(ctx);
    uint32_t rc = ReadCountPair(l.countTag, answer, len, l.first, l.second);
    if (rc != 0) return rc;
    auto* apps = static_cast<ST_PAYMENT_APPLICATION_INFO*>(l.records);
    FieldRows rows(kVasAppFields, 7, answer, len);
    // Both limits are needed. *l.second stays as the ECR sent it, so with more applications than
    // capacity it is larger than the number of records filled.
    for (uint32_t k = 0; k < *l.second && k < l.capacity; ++k) {
        // Only records that get an entry are cleared and stamped; those behind them are not
        // touched here.
        ClearStamped(&apps[k], 1);
        const AnswerSlot slot[] = {{&apps[k], sizeof apps[k]}};
        rows.Next(slot);
    }
    return result;
}

uint32_t ReadLoyalty(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    ListRead& l = *static_cast<ListRead*>(ctx);
    uint32_t rc = ReadCountPair(l.countTag, answer, len, l.first, l.second);
    if (rc != 0) return rc;
    auto* services = static_cast<ST_LOYALTY_SERVICE_INFO*>(l.records);
    FieldRows rows(kLoyaltyFields, 3, answer, len);
    // Holds the loop to the entries announced and to the array's room, as for the applications;
    // the second count is left uncut.
    for (uint32_t k = 0; k < *l.second && k < l.capacity; ++k) {
        // A service without an id or name stores nothing from the missing field on, so the
        // clearing decides what the caller sees there.
        ClearStamped(&services[k], 1);
        const AnswerSlot slot[] = {{&services[k], sizeof services[k]}};
        rows.Next(slot);
    }
    return result;
}

uint32_t ReadPaymentServices(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    ListRead& l = *static_cast<ListRead*>(ctx);
    // This answer carries one count instead of a pair, and both outputs receive it.
    if (!ReadByte(kTagVasPaymentCount, answer, len, l.first)) return APP_ERR_MISSING_PARAMETER;
    *l.second = *l.first;
    auto* info = static_cast<ST_VAS_PAYMENT_SERVICE_INFO*>(l.records);
    ClearStamped(info, 1);
    // The announced number is stored as it came, while the loop below stops at the room of List. A
    // reader of the struct must not take this count as the number of filled entries without
    // comparing it.
    info->nbPaymentCount = *l.first;
    FieldRows rows(kPaymentServiceFields, 2, answer, len);
    for (uint32_t k = 0; k < *l.first && k < ZEPLINK_MAX_VAS_PAYMENT_SERVICES; ++k) {
        const AnswerSlot slot[] = {{&info->List[k], sizeof info->List[k]}};
        rows.Next(slot);
    }
    return result;
}

// list has to stay the first member. GetList passes the address of a BankRead to hooks that cast
// it to ListRead, which works because the two share that address.
struct BankRead {
    ListRead list;
    CVovInterface* itf;
};

uint32_t ReadBanks(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    BankRead& b = *static_cast<BankRead*>(ctx);
    ListRead& l = b.list;
    uint32_t rc = ReadCountPair(l.countTag, answer, len, l.first, l.second);
    if (rc != 0) return rc;
    // The count is cut to the array here, so the caller can loop over the records with it; the VAS
    // readers leave theirs as sent.
    if (*l.second > l.capacity) *l.second = static_cast<uint8_t>(l.capacity);
    auto* apps = static_cast<ST_PAYMENT_APPLICATION_INFO*>(l.records);
    FieldRows rows(kBankAppFields, sizeof kBankAppFields / sizeof kBankAppFields[0], answer, len);
    for (uint32_t k = 0; k < *l.second; ++k) {
        const AnswerSlot slot[] = {{&apps[k], sizeof apps[k]}};
        // The false result must not end the loop: later entries keep their own position, so record
        // k remains entry k of the answer.
        if (!rows.Next(slot)) {
            // An entry without index or BKM id leaves its record cleared.
            ClearStamped(&apps[k], 1);
            continue;
        }
        TraceWrite(b.itf, nullptr, kSourceFile, __LINE__, FUNCTION, "%d->BKM ID:%04X F1:%08X F2:%08X",
                   static_cast<int>(k), apps[k].u16BKMId, apps[k].AppOpt1, apps[k].AppOpt2);
    }
    return result;
}

const PutTlv kVasAppRequest[] = {{VOD_EXT_DEVICE_VAS_APP_TYPE, Put::Arg16}};
// The single argument of the list is the application id. The service tag is sent with a zero byte
// beside it.
const PutTlv kLoyaltyRequest[] = {{VOD_EXT_DEVICE_VAS_LOYALTY_SERVICE, Put::Zero8},
                                  {VOD_EXT_DEVICE_VAS_APP_ID, Put::Arg16}};
const PutTlv kPaymentServiceRequest[] = {{kTagVasPaymentCount, Put::Zero8}, {VOD_EXT_DEVICE_VAS_APP_ID, Put::Arg16}};
// Sends the caller's maximum as one byte, the same number that later limits the reading.
const PutTlv kBankRequest[] = {{VOD_EXT_DEVICE_BANKA_SAYISI, Put::Arg8}};
const RequestDef kVasAppReq = DataRow("FP3_GetVasApplicationInfo_Sub");
const RequestDef kLoyaltyReq = DataRow("FP3_GetVasLoyaltyServiceInfo_Sub");
const RequestDef kPaymentServiceReq = DataRow("FP3_GetVasPaymentServiceInfo_Sub");
const RequestDef kBankReq = DataRow("FP3_GetPaymentApplicationInfo_Sub");

// The shape of the four list getters: records converted, second count
// cleared, one request, the list read.
uint32_t GetList(const char* name, uint32_t hInt, const RequestDef& req, const PutTlv* tlvs, uint8_t ntlv,
                 uint32_t arg, uint8_t* first, uint8_t* second, void* records, uint8_t typeCode, int32_t count,
                 AnswerHook read, uint32_t countTag) {
    const ExportDef def = DataExport(name);
    // Checked before the body runs, as the hooks write through all three pointers without testing
    // them.
    if (!first || !second || !records) return RefuseExport(def, hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, 0, nullptr, {{records, typeCode, count}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             *second = 0;
                             // Built as a BankRead for whichever hook is used. count serves twice:
                             // as the number of records the frame is given and as the capacity the
                             // reader respects.
                             BankRead ctx = {{countTag, first, second, static_cast<uint32_t>(count), recs[0]}, itf};
                             return ListRequest(itf, buf, req, tlvs, ntlv, arg, read, &ctx);
                         });
}

}  // namespace

// ================================================================================
// Data answer parser and single items

uint32_t parse_GetEcr(ST_MULTIPLE_RETURN_CODE* records, uint16_t n, uint16_t* count, uint32_t replyTag,
                      const uint8_t* reply, uint16_t len) {
    static const char kName[] = "parse_GetEcr";
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d)", kName, 0);
    uint32_t result;
    // The form used as answer check: no records need converting, and a count, if given, becomes 0.
    if (!records) {
        result = ParseGetEcr(nullptr, 0, count, replyTag, reply, len, false);
    } else {
        // Callers may pass records of their own struct size, so the parser works on the array that
        // conv hands out and not on records directly.
        StructArg conv(records, ZEPLINK_STRUCT_MULTIPLE_RETURN_CODE, n, kSourceFile);
        result = conv.Begin();
        if (result == 0) {
            result = ParseGetEcr(conv.As<ST_MULTIPLE_RETURN_CODE>(), n, count, replyTag, reply, len, false);
            // Runs whatever the parser returned, so records completed before a fault are finished
            // together with the count.
            conv.Finish();
        }
    }
    TraceExit(nullptr, kSourceFile, __LINE__, kName, result);
    return result;
}

uint32_t FP3_GetTlvData(uint32_t hInt, uint32_t tag, uint8_t* buffer, uint16_t maxLen, uint16_t* outLen) {
    ExportDef def = DataExport("FP3_GetTlvData");
    def.entryWithTag = true;
    const int32_t shown = static_cast<int32_t>(tag);
    // A null buffer is allowed with maxLen 0; the call then reports the item's length alone.
    if (!outLen || (!buffer && maxLen)) return RefuseExport(def, hInt, shown, nullptr, DLL_RETCODE_POS_DATA_ERR);
    static const RequestDef kReq = DataRow("FP3_GetTlvData_Sub");
    return RunExportWith(def, hInt, shown, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        const PutTlv item[] = {{tag, Put::Empty}};
        // The hook below is a plain function without captures, so the outputs travel through its
        // context pointer.
        struct Out {
            uint32_t tag;
            uint8_t* buffer;
            uint16_t maxLen;
            uint16_t* outLen;
        } out = {tag, buffer, maxLen, outLen};
        return ListRequest(itf, buf, kReq, item, 1, 0,
                           [](uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) -> uint32_t {
                               Out& o = *static_cast<Out*>(ctx);
                               ZepTlvCursor cursor(o.tag, answer, len);
                               const uint8_t* value = nullptr;
                               uint16_t length = 0;
                               // An item without bytes is reported like an absent one, with length
                               // 0 and 0x823.
                               if (!cursor.Next(&value, &length) || length == 0) {
                                   *o.outLen = 0;
                                   return APP_ERR_MISSING_PARAMETER;
                               }
                               if (o.maxLen) {
                                   memset(o.buffer, 0, o.maxLen);
                                   // The copy is cut to the buffer while the length reported is
                                   // the item's own: with maxLen 8 and an item of 20 bytes, 8 are
                                   // copied and 20 is reported, so a caller can tell that it was
                                   // cut.
                                   memcpy(o.buffer, value, length < o.maxLen ? length : o.maxLen);
                               }
                               *o.outLen = length;
                               return result;
                           },
                           &out);
    });
}

// ================================================================================
// Tables

uint32_t FP3_GetTaxRates(uint32_t hInt, uint8_t* pTotal, uint8_t* pReceived, ST_TAX_RATE* rates, uint8_t requested) {
    return GetTable(kTaxRates, hInt, 0, pTotal, pReceived, rates, requested, nullptr);
}

// first is the index of the first row wanted, and records[0] receives that row. GetTable refuses
// the call when first plus requested is above 256.
uint32_t FP3_GetTaxRates_Ex(uint32_t hInt, uint8_t first, uint8_t* pTotal, uint8_t* pReceived, ST_TAX_RATE* rates,
                            uint8_t requested) {
    return GetTable(kTaxRatesEx, hInt, first, pTotal, pReceived, rates, requested, nullptr);
}

// Starts at row 0 and requires the meal-voucher flag in each row that it counts.
uint32_t FP3_GetDepartments(uint32_t hInt, uint8_t* pnumberOfTotalDepartments,
                            uint8_t* pnumberOfTotalDepartmentsReceived, ST_DEPARTMENT* departments,
                            uint8_t numberOfDepartmentRequested) {
    return GetTable(kDepartments, hInt, 0, pnumberOfTotalDepartments, pnumberOfTotalDepartmentsReceived, departments,
                    numberOfDepartmentRequested, nullptr);
}

// Pages through the table from row first. If the table ends inside the run asked for, the call
// fails, but the received count covers the rows that came.
uint32_t FP3_GetDepartments_Ex(uint32_t hInt, uint8_t first, uint8_t* pnumberOfTotalDepartments,
                               uint8_t* pnumberOfTotalDepartmentsReceived, ST_DEPARTMENT* departments,
                               uint8_t numberOfDepartmentRequested) {
    return GetTable(kDepartmentsEx, hInt, first, pnumberOfTotalDepartments, pnumberOfTotalDepartmentsReceived,
                    departments, numberOfDepartmentRequested, nullptr);
}

// pTotal may come back larger than pReceived, since rows beyond requested are read and dropped.
// currentCashier is taken from the index tag that stands ahead of the rows.
uint32_t FP3_GetCashierTable(uint32_t hInt, uint8_t* pTotal, uint8_t* pReceived, ST_CASHIER* cashiers,
                             uint8_t requested, uint16_t* currentCashier) {
    return GetTable(kCashiers, hInt, 0, pTotal, pReceived, cashiers, requested, currentCashier);
}

uint32_t FP3_GetTicketHeader(uint32_t hInt, uint16_t index, ST_TICKET_HEADER* header, uint16_t* total,
                             uint32_t timeout) {
    const int32_t wait = SaturateTimeout(timeout);
    const ExportDef def = DataExport("FP3_GetTicketHeader");
    if (!header || !total) return RefuseExport(def, hInt, wait, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, wait, nullptr, {{header, ZEPLINK_STRUCT_TICKET_HEADER, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // Slot 0 is the record and slot 1 the total, matching the slot
                             // numbers in kHeaderFields.
                             const AnswerSlot slots[] = {{recs[0], sizeof(ST_TICKET_HEADER)}, {total, 2}};
                             FieldsCtx ctx = {kHeaderFields, sizeof kHeaderFields / sizeof kHeaderFields[0], slots};
                             // Passes the caller's time-out for the exchange, where the other
                             // getters built on ListRequest stay with kFixedTimeout.
                             return ListRequest(itf, buf, kHeaderReq, kHeaderRequest, 2, index, ReadTopFields, &ctx,
                                                wait);
                         });
}

uint32_t FP3_GetCurrentFiscalCounters(uint32_t hInt, uint16_t* zNo, uint16_t* fisNo, uint16_t* ejNo) {
    const ExportDef def = DataExport("FP3_GetCurrentFiscalCounters");
    if (!zNo || !fisNo || !ejNo) return RefuseExport(def, hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, 0, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        // Order and sizes mirror kCounterFields; swapping two entries would put a counter into the
        // wrong output without any error.
        const AnswerSlot slots[] = {{zNo, 2}, {fisNo, 2}, {ejNo, 2}};
        FieldsCtx ctx = {kCounterFields, 3, slots};
        return ListRequest(itf, buf, kCounterReq, kCounterRequest, 3, 0, ReadTopFields, &ctx);
    });
}

// ================================================================================
// PLU records

int32_t prepare_GetPLU(uint8_t* buf, int32_t MaxSize, const char* barcode) {
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d)", kPluBuilder.name, 0);
    // The room is 16-bit: a larger MaxSize is used as 65535.
    const int32_t room = MaxSize > 0xFFFF ? 0xFFFF : MaxSize;
    int32_t result = RunBuilder(
        kPluBuilder, buf, room,
        [](GroupWriter& w, const void* args, void*, uint32_t) {
            w.Text(VOD_EXT_DEVICE_FIS_ITEM_BARCODE, static_cast<const char*>(args));
        },
        barcode);
    // RunBuilder judged the overflow against room, but callers compare with their own MaxSize. For
    // MaxSize 100000 a result of 65535 or more becomes 100001. INT32_MAX is returned as it is,
    // because adding 1 would overflow.
    if (result >= room) result = MaxSize == INT32_MAX ? INT32_MAX : MaxSize + 1;
    return TraceBuilderExit(kPluBuilder.name, result, MaxSize, __LINE__);
}

uint32_t FP3_GetPLU(uint32_t hInt, const char* barcode, ST_PLU_RECORD* plu, ST_PLU_GROUP* groups, int32_t groupCount,
                    int32_t timeout) {
    const ExportDef def = DataExport("FP3_GetPLU");
    if (!barcode || !plu || (groupCount > 0 && !groups))
        return RefuseExport(def, hInt, timeout, nullptr, DLL_RETCODE_POS_DATA_ERR);
    // A negative count is treated like 0: no groups are converted, cleared or read.
    const int32_t count = groupCount > 0 ? groupCount : 0;
    auto body = [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
        // recs has a second entry only when groups were passed to the frame, so recs[1] may be
        // read only under count.
        PluRead read = {static_cast<ST_PLU_RECORD*>(recs[0]), count ? static_cast<ST_PLU_GROUP*>(recs[1]) : nullptr,
                        count};
        // Clearing comes before the request because ReadPlu stores just the fields that are
        // present; absent ones must read as zero.
        ClearStamped(read.plu, 1);
        if (count) ClearStamped(read.groups, static_cast<uint32_t>(count));
        return RunDataRequest(
            itf, buf, kPluReq,
            [](uint8_t* out, int32_t max, const void* a) { return prepare_GetPLU(out, max, static_cast<const char*>(a)); },
            barcode, ReadPlu, &read, timeout);
    };
    // The order of this list fixes recs[0] as the record and recs[1] as the groups.
    if (count)
        return RunExportWith(def, hInt, timeout, nullptr,
                             {{plu, ZEPLINK_STRUCT_PLU_RECORD, 1}, {groups, ZEPLINK_STRUCT_PLU_GROUP, count}}, body);
    return RunExportWith(def, hInt, timeout, nullptr, {{plu, ZEPLINK_STRUCT_PLU_RECORD, 1}}, body);
}

uint32_t FP3_GetPluDatabaseInfo(uint32_t hInt, char* name, uint16_t* type, uint32_t* size,
                                uint32_t* groupsLastModified, uint32_t* itemsLastModified) {
    const ExportDef def = DataExport("FP3_GetPluDatabaseInfo");
    if (!name || !type || !size || !groupsLastModified || !itemsLastModified)
        return RefuseExport(def, hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, 0, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        // name must have room for 16 bytes, since that size is assumed and not passed in. The
        // entries follow the slot numbers in kPluInfoFields.
        const AnswerSlot slots[] = {{name, 16}, {type, 2}, {size, 4}, {groupsLastModified, 4}, {itemsLastModified, 4}};
        FieldsCtx ctx = {kPluInfoFields, 5, slots};
        return ListRequest(itf, buf, kPluInfoReq, kPluInfoRequest, 5, 0, ReadTopFields, &ctx);
    });
}

// ================================================================================
// Currency profiles and application lists

uint32_t FP3_GetCurrencyProfile(uint32_t hInt, ST_EXCHANGE_PROFILE* profiles) {
    const ExportDef def = DataExport("FP3_GetCurrencyProfile");
    if (!profiles) return RefuseExport(def, hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
    // profiles must be an array of ZEPLINK_MAX_CURRENCY_PROFILES records even if fewer are
    // expected, because the answer's own indexes choose which ones are written.
    return RunExportWith(def, hInt, 0, nullptr,
                         {{profiles, ZEPLINK_STRUCT_EXCHANGE_PROFILE, ZEPLINK_MAX_CURRENCY_PROFILES}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             return ListRequest(itf, buf, kProfileReq, kProfileRequest, 1, 0, ReadProfiles, recs[0]);
                         });
}

// The array's size is fixed by contract: apps needs ZEPLINK_MAX_VAS_APPLICATIONS records, and
// second may report more than were stored.
uint32_t FP3_GetVasApplicationInfo(uint32_t hInt, uint8_t* first, uint8_t* second, ST_PAYMENT_APPLICATION_INFO* apps,
                                   uint16_t appType) {
    return GetList("FP3_GetVasApplicationInfo", hInt, kVasAppReq, kVasAppRequest, 1, appType, first, second, apps,
                   ZEPLINK_STRUCT_PAYMENT_APPLICATION_INFO, ZEPLINK_MAX_VAS_APPLICATIONS, ReadVasApps,
                   VOD_EXT_DEVICE_VAS_SAYISI);
}

// services needs room for ZEPLINK_MAX_LOYALTY_SERVICES records, as no size is passed in.
uint32_t FP3_GetVasLoyaltyServiceInfo(uint32_t hInt, uint8_t* first, uint8_t* second, uint16_t appId,
                                      ST_LOYALTY_SERVICE_INFO* services) {
    return GetList("FP3_GetVasLoyaltyServiceInfo", hInt, kLoyaltyReq, kLoyaltyRequest, 2, appId, first, second,
                   services, ZEPLINK_STRUCT_LOYALTY_SERVICE_INFO, ZEPLINK_MAX_LOYALTY_SERVICES, ReadLoyalty,
                   VOD_EXT_DEVICE_VAS_LOYALITY_SAYISI);
}

// info is a single struct holding the list, hence the record count of 1. Both outputs get the same
// number on success.
uint32_t FP3_GetVasPaymentServiceInfo(uint32_t hInt, uint8_t* count, uint8_t* countCopy, uint16_t appId,
                                      ST_VAS_PAYMENT_SERVICE_INFO* info) {
    return GetList("FP3_GetVasPaymentServiceInfo", hInt, kPaymentServiceReq, kPaymentServiceRequest, 2, appId, count,
                   countCopy, info, ZEPLINK_STRUCT_VAS_PAYMENT_SERVICE_INFO, 1, ReadPaymentServices, kTagVasPaymentCount);
}

// Does not use GetList because its array has the caller's size and is cleared whole before the
// request, so records past the last bank are empty but stamped.
uint32_t FP3_GetPaymentApplicationInfo(uint32_t hInt, uint8_t* first, uint8_t* read, ST_PAYMENT_APPLICATION_INFO* apps,
                                       uint8_t maximum) {
    const ExportDef def = DataExport("FP3_GetPaymentApplicationInfo");
    if (!first || !read || !apps) return RefuseExport(def, hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, 0, nullptr, {{apps, ZEPLINK_STRUCT_PAYMENT_APPLICATION_INFO, maximum}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             auto* cur = static_cast<ST_PAYMENT_APPLICATION_INFO*>(recs[0]);
                             ClearStamped(cur, maximum);
                             *read = 0;
                             // maximum is used three times: as converted records, as the byte sent
                             // to the ECR and as the capacity at which ReadBanks cuts the count.
                             BankRead ctx = {{VOD_EXT_DEVICE_BANKA_SAYISI, first, read, maximum, cur}, itf};
                             return ListRequest(itf, buf, kBankReq, kBankRequest, 1, maximum, ReadBanks, &ctx);
                         });
}

// ================================================================================
// Readers on a held answer

namespace {

uint32_t ReadHeld(DataReader reader, const uint8_t* answer, uint16_t len, void* records, uint8_t rows,
                  uint8_t* first, uint8_t* second, uint16_t* current) {
    // Indexed by the reader's number, so the order must match the first values of DataReader up to
    // Cashiers. The Ex form of the tax table is not needed here, since its fields are the same.
    const TableCall* tables[] = {&kTaxRates, &kDepartments, &kDepartmentsEx, &kCashiers};
    if (reader <= DataReader::Cashiers) {
        const TableCall& t = *tables[static_cast<int>(reader)];
        *second = 0;
        // current is passed on for the cashiers alone; any other table must see null, or ReadRows
        // would look for a cashier index in its answer.
        RowRead read = {t.table, t.fields, t.fieldCount, static_cast<uint8_t*>(records), rows, first, second,
                        reader == DataReader::Cashiers ? current : nullptr};
        return ReadRows(0, answer, len, &read);
    }
    switch (reader) {
    case DataReader::TicketHeader: {
        // For a ticket header the current argument receives the total number of headers.
        const AnswerSlot slots[] = {{records, sizeof(ST_TICKET_HEADER)}, {current, 2}};
        FieldsCtx ctx = {kHeaderFields, sizeof kHeaderFields / sizeof kHeaderFields[0], slots};
        return ReadTopFields(0, answer, len, &ctx);
    }
    case DataReader::Plu: {
        // One PLU record, then rows groups.
        auto* plu = static_cast<ST_PLU_RECORD*>(records);
        // records has to be one block: the PLU record followed directly by rows group records.
        PluRead read = {plu, reinterpret_cast<ST_PLU_GROUP*>(plu + 1), rows};
        return ReadPlu(0, answer, len, &read);
    }
    case DataReader::Profiles:
        return ReadProfiles(0, answer, len, records);
    case DataReader::Banks: {
        // There is no interface without an exchange, so the trace lines of ReadBanks are written
        // with a null one.
        BankRead ctx = {{VOD_EXT_DEVICE_BANKA_SAYISI, first, second, rows, records}, nullptr};
        return ReadBanks(0, answer, len, &ctx);
    }
    // The three remaining readers share the ListRead context. Payment services are the last
    // alternative in each choice below, so a new DataReader value needs its own case or it would
    // be read as one of them.
    default: {
        *second = 0;
        const bool vas = reader == DataReader::VasApps, loyalty = reader == DataReader::Loyalty;
        ListRead ctx = {vas ? VOD_EXT_DEVICE_VAS_SAYISI : loyalty ? VOD_EXT_DEVICE_VAS_LOYALITY_SAYISI : kTagVasPaymentCount,
                        first, second,
                        vas ? ZEPLINK_MAX_VAS_APPLICATIONS : loyalty ? ZEPLINK_MAX_LOYALTY_SERVICES : 1u, records};
        return (vas ? ReadVasApps : loyalty ? ReadLoyalty : ReadPaymentServices)(0, answer, len, &ctx);
    }
    }
}

}  // namespace

// The readers run first and fill what they can; UnlessCut then looks at the answer as a whole.
// That second look matters because the counts are read with kCutIsEnd, which lets a fault behind
// them pass.
uint32_t ecrdata::ReadDataAnswer(DataReader reader, const uint8_t* answer, uint16_t len, void* records,
                                 uint8_t rows, uint8_t* first, uint8_t* second, uint16_t* current) {
    return UnlessCut(ReadHeld(reader, answer, len, records, rows, first, second, current), answer, len);
}
