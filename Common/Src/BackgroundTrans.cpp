// Transaction handle list and background transactions over the command
// frame.
//
// The three requests of message 0xFF8A84 are PageDef rows: the empty tag
// that names what is asked, the TLVs after it (PagePut) and a page reader.
// RunPages sends a page, reads it, and asks for the next from the index
// behind what came while the total says more; a page that brings nothing,
// a total that grows or an index that would not fit its 2 bytes end it
// with 0x823. Each page is one exchange of its own, waiting the caller's
// time-out plus 3000 ms. Fields are read with the frame's field reader.
// Loading a transaction to the front is a row of the function request.
#include <cstddef>
#include <cstring>

#include "FiscalFrame.h"
#include "Function.h"
#include "GetDialogInput.h"
#include "GetEcr.h"
#include "VovPolarSSL.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepFuntions.h"
#include "ZepLinkNames.h"

static const char kSourceFile[] = "Common/Src/BackgroundTrans";

using namespace fiscal;
using dialogs::PageCounts;

namespace {

constexpr uint32_t kExtraMs = 3000;
// Entries longer than these areas are cut to them before their fields are read. The uncut length
// is handed to the field reader beside the cut one.
constexpr uint16_t kHandleEntryArea = 256;
constexpr uint16_t kItemArea = 6144;
constexpr uint32_t kMaxIndex = 0xFFFF;       // the next index travels in 2 bytes
constexpr uint32_t kDigestSize = 32;
constexpr uint32_t kLoadToFront = 33;

// The cast drops the upper bits, so a field has to start below 65536 in its record.
constexpr uint16_t Off(size_t o) { return static_cast<uint16_t>(o); }

// Row for a raw value that lands in slot 0 at the member's offset. Rows for another slot or for a
// BCD amount are written out in full in the tables below.
#define FIELD(tag, required, type, field, room) \
    {tag, 0, AnswerForm::Raw, 0, required, 0, Off(offsetof(type, field)), room}

// ---- Paging ---------------------------------------------------------------------

using PagePut = void (*)(GroupWriter& w, uint32_t next, const void* args);
using PageRead = uint32_t (*)(CVovInterface* itf, const uint8_t* answer, uint16_t len, uint32_t next,
                              PageCounts* counts, void* ctx);

// What stays the same for every page of one request. The reader is not part of it: each export
// hands its own to RunPages, together with the context it works on.
struct PageDef {
    RequestDef request;
    uint32_t askTag;      // sent empty, first
    PagePut put;
    bool paged;           // false: one exchange, whatever the counts say
};

// State of one RunPages call. The same object goes to BuildPage as its argument and to ReadPage as
// its context, which is how index and counts pass between sending, reading and the loop.
struct PageCall {
    const PageDef* def;
    const void* args;
    PageRead read;
    void* ctx;
    CVovInterface* itf;
    // Moves only between two exchanges, so a reader gets the very index that its page was asked
    // with.
    uint32_t next;
    PageCounts counts;
};

int32_t BuildPage(uint8_t* buf, int32_t maxSize, const void* a) {
    const PageCall& c = *static_cast<const PageCall*>(a);
    GroupWriter w = ecrdata::BodyWriter(buf, maxSize);
    w.Raw(c.def->askTag, nullptr, 0);
    c.def->put(w, c.next, c.args);
    return ecrdata::BodyLength(w, maxSize);
}

uint32_t ReadPage(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    PageCall& c = *static_cast<PageCall*>(ctx);
    // Cleared for each page: a reader that fails early or sets no counts then leaves zeros, not
    // the numbers of the page before.
    c.counts = PageCounts();
    uint32_t rc = c.read(c.itf, answer, len, c.next, &c.counts, c.ctx);
    // The reader's own error wins over the frame's result, which is passed on only when the page
    // was read without one.
    return rc != 0 ? rc : result;
}

// Pages until the total is reached; *total the last page's total.
uint32_t RunPages(CVovInterface* itf, uint8_t* buf, const PageDef& def, const void* args, PageRead read, void* ctx,
                  uint32_t timeout, uint32_t* total) {
    PageCall c = {&def, args, read, ctx, itf, 0, PageCounts()};
    // Worked out once and used for each exchange in full, so a run of four pages may take up to
    // four times this wait.
    const int32_t wait = SaturateTimeout(timeout, kExtraMs);
    // Keeps the first page's total for the whole run. A later total may shrink but not pass it:
    // after 30, a page that says 28 goes on, one that says 31 ends the run.
    uint32_t bound = 0;
    for (bool first = true;; first = false) {
        uint32_t rc = ecrdata::RunDataRequest(itf, buf, def.request, BuildPage, &c, ReadPage, &c, wait);
        // An error on a later page leaves *total as the last accepted page set it. A request that
        // is not paged does not touch it at all.
        if (rc != 0 || !def.paged) return rc;
        // The first total bounds the paging: an ECR that keeps announcing
        // more could hold the call for ever.
        if (first)
            bound = c.counts.total;
        else if (c.counts.total > bound)
            return APP_ERR_MISSING_PARAMETER;
        *total = c.counts.total;
        // With a total of 25 and pages of 10, 10 and 5, next becomes 10, then 20, then 25, and the
        // run ends there.
        const uint32_t next = c.next + c.counts.inPage;
        if (next >= c.counts.total) return 0;
        // Tested after the total, so an empty list (total 0, nothing in the page) is a success.
        // With more still due, an empty page would have the same index asked again without end,
        // and an index of 0x10000 would wrap to 0 when it is cast to 16 bits.
        if (c.counts.inPage == 0 || next > kMaxIndex) return APP_ERR_MISSING_PARAMETER;
        c.next = next;
    }
}

// The name serves for both name fields of the row. The row carries no handle TLV; a request that
// needs a handle writes it in its put, as kData does.
constexpr RequestDef PageRequest(const char* sub) {
    return RequestDef{sub, sub, kNoHandleTlv, 0, ZAD3_BACKGROUND_TRANSACTION_REQ, nullptr, kSourceFile};
}

// Used by the exports that give RunExportWith no transaction handle. Loading to the front works on
// a transaction and takes TrxExport instead.
constexpr ExportDef PageExport(const char* name) {
    return ExportDef{name, false, false, false, nullptr, false, kSourceFile, nullptr, 0};
}

// The value of occurrence 1 of a group; false when it is not there.
bool FindGroup(uint32_t tag, const uint8_t* list, uint16_t len, const uint8_t** group, uint16_t* glen) {
    // Serves for plain values too, such as the error code and the digest. The digest may be
    // missing; for the other lookups the callers turn false into 0x823.
    ZepTlvCursor cursor(tag, list, len);
    return cursor.Next(group, glen);
}

// ---- Handle list ------------------------------------------------------------------

struct HandleListArgs {
    uint8_t status;
    // Sent as the first index, and used again on the answer, where it decides which tag the first
    // entry's handle has.
    uint16_t start;
};

// One exchange by design: the caller walks through the list with start, so the index that RunPages
// offers to the put is ignored.
const PageDef kHandleList = {PageRequest("FP3_FunctionGetHandleList_Sub"), VOD_BGTRAN_HANDLE_LIST,
                             [](GroupWriter& w, uint32_t, const void* a) {
                                 const HandleListArgs& h = *static_cast<const HandleListArgs*>(a);
                                 w.U16(VOD_BGTRAN_FIRST_INDEX, h.start);
                                 w.U8(VOD_BGTRAN_STATUS, h.status);
                             },
                             false};

// What follows the handle; every one cleared when absent.
const AnswerField kHandleFields[] = {
    {VOD_BGTRAN_RECEIPT_AMOUNT, 0, AnswerForm::Bcd32, 6, false, 0, Off(offsetof(ST_HANDLE_LIST, ReceiptAmount)), 4},
    FIELD(VOD_BGTRAN_MASTER_OKC_SICIL_NO, false, ST_HANDLE_LIST, szMasterOkcSicilNo, 16),
    FIELD(VOD_BGTRAN_USER_SUB_GROUP, false, ST_HANDLE_LIST, szUserDefinedTranSubGroup, 16),
    FIELD(VOD_BGTRAN_USER_GROUP, false, ST_HANDLE_LIST, szUserDefinedTranGroup, 16),
    FIELD(VOD_BGTRAN_STATUS, false, ST_HANDLE_LIST, Status, 1),
};
// The entry is cleared from here to its end, so this depends on the order of the struct's members:
// Handle has to stay in front of ReceiptAmount, and an optional member added ahead of it would
// keep its old value.
constexpr size_t kHandleFieldsFrom = offsetof(ST_HANDLE_LIST, ReceiptAmount);

// ---- Background list -----------------------------------------------------------------

struct ListArgs {
    uint8_t status;
};

const PageDef kList = {PageRequest("FP3_GetListOfBackgroundTransaction_Sub"), VOD_BGTRAN_LIST,
                       [](GroupWriter& w, uint32_t next, const void* a) {
                           // The cast loses nothing, because RunPages ends the run before it would
                           // ask for an index above kMaxIndex.
                           w.U16(VOD_BGTRAN_FIRST_INDEX, static_cast<uint16_t>(next));
                           w.U8(VOD_BGTRAN_STATUS, static_cast<const ListArgs*>(a)->status);
                       },
                       true};

// Slot 0 the record, 1 the total, 2 the number in this page.
const AnswerField kListHeader[] = {
    FIELD(VOD_BGTRAN_MASTER_OKC_SICIL_NO, true, ST_BACKGROUND_TRANS_LIST, szMasterOkcSicilNo, 24),
    FIELD(VOD_BGTRAN_HEADER_TEXT, true, ST_BACKGROUND_TRANS_LIST, szHeaderText, 24),
    FIELD(VOD_BGTRAN_HEADER_VALUE, true, ST_BACKGROUND_TRANS_LIST, HeaderValue, 4),
    {VOD_BGTRAN_COUNTS, 1, AnswerForm::Raw, 0, true, 1, 0, 2},
    {VOD_BGTRAN_COUNTS, 2, AnswerForm::Raw, 0, true, 2, 0, 2},
};

// Handle is the one required field. An item without it ends the page with 0x823, while the others
// may be absent.
const AnswerField kItemFields[] = {
    FIELD(VOD_BGTRAN_HANDLE, true, ST_BACKGROUND_TRANS_ITEM, Handle, 8),
    FIELD(VOD_BGTRAN_MASTER_OKC_SICIL_NO, false, ST_BACKGROUND_TRANS_ITEM, szMasterOkcSicilNo, 13),
    FIELD(VOD_BGTRAN_USER_SUB_GROUP, false, ST_BACKGROUND_TRANS_ITEM, szUserDefinedTranSubGroup, 17),
    FIELD(VOD_BGTRAN_USER_GROUP, false, ST_BACKGROUND_TRANS_ITEM, szUserDefinedTranGroup, 17),
    FIELD(VOD_BGTRAN_RECEIPT_AMOUNT, false, ST_BACKGROUND_TRANS_ITEM, ExtraInfo, 1),
};

// ---- Background data ----------------------------------------------------------------

const PageDef kData = {PageRequest("FP3_GetDataOfBackgroundTransaction_Sub"), VOD_BGTRAN_DATA,
                       [](GroupWriter& w, uint32_t next, const void* a) {
                           // The argument is the address of the export's own handle parameter,
                           // which lives until RunPages has returned.
                           w.U64(VOD_BGTRAN_HANDLE, *static_cast<const uint64_t*>(a));
                           // The index goes out under the counts tag here, not under the
                           // first-index tag that the two lists use. In the answer the same tag
                           // brings the total and the number in the page.
                           w.U16(VOD_BGTRAN_COUNTS, static_cast<uint16_t>(next));
                       },
                       true};

// Same slots as in kListHeader, with the data record in slot 0. The header is read again with each
// page and written to the same members.
const AnswerField kDataHeader[] = {
    FIELD(VOD_BGTRAN_MASTER_OKC_SICIL_NO, true, ST_BACKGROUND_TRANS_DATA, szMasterOkcSicilNo, 12),
    FIELD(VOD_BGTRAN_HEADER_TEXT, true, ST_BACKGROUND_TRANS_DATA, szHeaderText, 24),
    FIELD(VOD_BGTRAN_HEADER_VALUE, true, ST_BACKGROUND_TRANS_DATA, HeaderValue, 4),
    {VOD_BGTRAN_COUNTS, 1, AnswerForm::Raw, 0, true, 1, 0, 2},
    {VOD_BGTRAN_COUNTS, 2, AnswerForm::Raw, 0, true, 2, 0, 2},
};

// Lives across all pages of one call. The used length keeps growing, while digest and hasDigest
// are set anew by each page, so in the end they tell about the last one.
struct DataRead {
    ST_BACKGROUND_TRANS_DATA* data;
    uint32_t used;
    uint8_t digest[kDigestSize];
    bool hasDigest;
};

// A TLV of the data item tag: 3 tag bytes, the BER length, the value.
uint32_t ItemTlvSize(uint16_t n) { return 3u + (n < 0x80 ? 1u : (n <= 0xFF ? 2u : 3u)) + n; }

}  // namespace

// ================================================================================
// Page readers

uint32_t dialogs::ReadHandleListAnswer(const uint8_t* answer, uint16_t len, ST_HANDLE_LIST* list, uint16_t start,
                                       uint16_t max, uint16_t* total, uint16_t* count) {
    // The slots are the caller's own variables, so total and count may already have changed when
    // the call ends with 0x823.
    const AnswerSlot counts[] = {{total, 2}, {count, 2}};
    const AnswerField countFields[] = {
        {VOD_BGTRAN_HANDLE_LIST, 0, AnswerForm::Raw, 0, true},
        {VOD_BGTRAN_PAGE_COUNT, 1, AnswerForm::Raw, 0, true},
    };
    // A malformed answer is read as far as it goes, then gives 0x823.
    if (ReadFieldsWithin(countFields, 2, counts, answer, len, kCutIsEnd) != 0) return APP_ERR_MISSING_PARAMETER;
    ZepTlvCursor entries(VOD_BGTRAN_ENTRY, answer, len);
    // With a count of 10 and a max of 4, four entries are filled and *count still says 10. The
    // caller has to take the smaller of the two as the number of records it may use.
    for (uint32_t i = 0; i < *count && i < max; ++i) {
        const uint8_t* group = nullptr;
        uint16_t glen = 0;
        if (!entries.Next(&group, &glen)) continue;   // the entry is passed over as it is
        // Kept before the cut, since the field reader is given both lengths.
        const uint16_t full = glen;
        if (glen > kHandleEntryArea) glen = kHandleEntryArea;
        ST_HANDLE_LIST& e = list[i];
        const AnswerSlot slot[] = {{&e, sizeof e}};
        // A list read from its start names its first handle as a transaction's.
        const uint32_t handleTag = (i == 0 && start == 0) ? VOD_FISCALPRINTER_MODE_HANDLE : VOD_BGTRAN_HANDLE;
        // Built for each entry and not kept in a table, because its tag depends on the position
        // and on start.
        const AnswerField handle = FIELD(handleTag, true, ST_HANDLE_LIST, Handle, 8);
        if (ReadFieldsWithin(&handle, 1, slot, group, glen, full) != 0) return APP_ERR_MISSING_PARAMETER;
        // Comes after the handle has been read and before the optional fields, so a field missing
        // from the entry reads as zero and the handle stays.
        memset(reinterpret_cast<uint8_t*>(&e) + kHandleFieldsFrom, 0, sizeof e - kHandleFieldsFrom);
        // A malformed entry ends the list with what it held.
        if (ReadFieldsWithin(kHandleFields, sizeof kHandleFields / sizeof kHandleFields[0], slot, group, glen,
                             full) != 0)
            return APP_ERR_MISSING_PARAMETER;
    }
    // Comes last, so the entries are already in the caller's list when a cut answer is reported.
    return UnlessCut(0, answer, len);
}

uint32_t dialogs::ReadListPage(const uint8_t* answer, uint16_t len, ST_BACKGROUND_TRANS_LIST* list, uint32_t next,
                               PageCounts* counts) {
    // The ECR's own verdict is looked at first. A code other than 0 becomes the result of the
    // page, and through ReadPage it ends the whole run.
    const uint8_t* check = nullptr;
    uint16_t checkLen = 0;
    if (!FindGroup(VOD_TAG_VERI_DOGRULAMA_GRUBU, answer, len, &check, &checkLen)) return APP_ERR_MISSING_PARAMETER;
    const uint8_t* code = nullptr;
    uint16_t codeLen = 0;
    if (!FindGroup(VOD_TAG_HATA_KODU, check, checkLen, &code, &codeLen)) return APP_ERR_MISSING_PARAMETER;
    // At most two BCD bytes, so four decimal digits: the bytes 12 34 give the number 1234.
    const uint32_t result = static_cast<uint32_t>(BcdToInt(code, codeLen < 2 ? codeLen : 2));
    if (result != 0) return result;
    // Asked only after the code, so an error that the ECR did name is returned even from a cut
    // group.
    if (ListCut(check, checkLen)) return APP_ERR_MISSING_PARAMETER;

    const uint8_t* group = nullptr;
    uint16_t glen = 0;
    if (!FindGroup(VOD_TAG_BANKACILIK_VERI_GRUBU, answer, len, &group, &glen)) return APP_ERR_MISSING_PARAMETER;
    uint16_t total = 0, inPage = 0;
    const AnswerSlot slots[] = {{list, sizeof *list}, {&total, 2}, {&inPage, 2}};
    if (ReadFieldsWithin(kListHeader, 5, slots, group, glen, kCutIsEnd) != 0) return APP_ERR_MISSING_PARAMETER;
    counts->total = total;
    counts->inPage = inPage;
    // Without an item array the pages are still walked for their counts. A caller can so learn
    // TotalCount first, make room, and call again.
    if (!list->pItems) return UnlessCut(0, group, glen);
    ZepTlvCursor entries(VOD_BGTRAN_ENTRY, group, glen);
    // Items go to their place in the whole list. With a capacity of 15 and pages of 10, the second
    // page fills 10 to 14 and passes over the rest without an error.
    for (uint32_t i = 0; i < inPage && next + i < list->Capacity; ++i) {
        const uint8_t* entry = nullptr;
        uint16_t elen = 0;
        // Stricter than the handle list: fewer entries than the page announced is an error here.
        if (!entries.Next(&entry, &elen)) return APP_ERR_MISSING_PARAMETER;
        const uint16_t full = elen;
        if (elen > kItemArea) elen = kItemArea;
        const AnswerSlot slot[] = {{&list->pItems[next + i], sizeof(ST_BACKGROUND_TRANS_ITEM)}};
        if (ReadFieldsWithin(kItemFields, 5, slot, entry, elen, full) != 0) return APP_ERR_MISSING_PARAMETER;
    }
    return UnlessCut(0, group, glen);
}

uint32_t dialogs::ReadDataPage(CVovInterface* itf, const uint8_t* answer, uint16_t len, ST_BACKGROUND_TRANS_DATA* data,
                               uint32_t* used, PageCounts* counts, uint8_t digest[32], bool* hasDigest) {
    *hasDigest = false;
    const uint8_t* group = nullptr;
    uint16_t glen = 0;
    if (!FindGroup(VOD_TAG_BANKACILIK_VERI_GRUBU, answer, len, &group, &glen)) return APP_ERR_MISSING_PARAMETER;
    uint16_t total = 0, inPage = 0;
    const AnswerSlot slots[] = {{data, sizeof *data}, {&total, 2}, {&inPage, 2}};
    if (ReadFieldsWithin(kDataHeader, 5, slots, group, glen, kCutIsEnd) != 0) return APP_ERR_MISSING_PARAMETER;
    counts->total = total;
    counts->inPage = inPage;
    ZepTlvCursor items(VOD_BGTRAN_DATA_ITEM, group, glen);
    for (uint32_t i = 0; i < inPage; ++i) {
        const uint8_t* item = nullptr;
        uint16_t ilen = 0;
        if (!items.Next(&item, &ilen)) return APP_ERR_MISSING_PARAMETER;
        // Cut before the size is worked out, so the room that is counted and the TLV that is
        // written agree.
        if (ilen > kItemArea) ilen = kItemArea;
        // The running length is not the 16-bit field: nothing is written
        // past Data, and DataLength stays what was stored.
        const uint32_t after = *used + ItemTlvSize(ilen);
        // An item of 200 bytes takes 3 + 2 + 200 = 205, so 1000 bytes in use become 1205. The test
        // also refuses an item that would fill Data to its very last byte.
        if (after >= ZEPLINK_BACKGROUND_DATA_MAX) {
            TraceWrite(itf, nullptr, kSourceFile, __LINE__, FUNCTION,
                       "FP3_GetDataOfBackgroundTransaction_Sub: Memory Overflow: lenOfData:%d", static_cast<int>(after));
            return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
        }
        GroupWriter w(data->Data + *used, static_cast<uint16_t>(ZEPLINK_BACKGROUND_DATA_MAX - *used));
        // Stored with its tag and length again, so Data becomes one unbroken run of TLVs over all
        // pages. The digest is later computed over exactly these bytes.
        w.Raw(VOD_BGTRAN_DATA_ITEM, item, ilen);
        *used = after;
        // Brought up to date with each item, so a run that breaks off leaves the length of what
        // Data really holds.
        data->DataLength = static_cast<uint16_t>(after);
    }
    const uint8_t* d = nullptr;
    uint16_t dlen = 0;
    if (FindGroup(VOD_BGTRAN_DIGEST, group, glen, &d, &dlen)) {
        // A digest shorter than 32 bytes is filled up with zeros, a longer one is cut.
        memset(digest, 0, kDigestSize);
        memcpy(digest, d, dlen < kDigestSize ? dlen : kDigestSize);
        *hasDigest = true;
    }
    return UnlessCut(0, group, glen);
}

void dialogs::CheckDataDigest(ST_BACKGROUND_TRANS_DATA* data, uint32_t used, uint32_t total) {
    uint8_t computed[kDigestSize];
    // Covers the stored TLVs of all pages, tags and lengths included, so it can only be done once
    // the last page is in.
    vovssl::Sha256(data->Data, used, computed);
    // A mismatch is no error of the call: the caller sees a cleared record.
    if (memcmp(computed, data->Sha256, kDigestSize) != 0) memset(data, 0, sizeof *data);
    // Set after the clearing so that both numbers survive it. A mismatch therefore shows as a zero
    // Handle and empty Data beside the lengths that were received.
    data->TotalItems = static_cast<uint16_t>(total);
    data->DataLength = static_cast<uint16_t>(used);
}

// ================================================================================
// Exports

uint32_t FP3_FunctionGetHandleList(uint32_t hInt, ST_HANDLE_LIST* list, uint8_t status, uint16_t start,
                                   uint16_t max, uint16_t* total, uint16_t* count, uint32_t timeout) {
    const ExportDef def = PageExport("FP3_FunctionGetHandleList");
    const int32_t shown = SaturateTimeout(timeout);
    // Has to come before RunExportWith, which is given the list to convert, and before the reader
    // writes through total and count.
    if (!list || !total || !count) return RefuseExport(def, hInt, shown, nullptr, DLL_RETCODE_POS_DATA_ERR);
    // A list without room holds no record: nothing of it is converted or read.
    return RunExportWith(def, hInt, shown, nullptr, {{list, ZEPLINK_STRUCT_HANDLE_LIST, max ? 1 : 0}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // PageRead is a plain function pointer, so the reader lambda cannot
                             // capture. What it needs travels in this struct; its list is recs[0],
                             // not the caller's pointer.
                             struct Ctx {
                                 ST_HANDLE_LIST* list;
                                 uint16_t start, max;
                                 uint16_t *total, *count;
                             } ctx = {static_cast<ST_HANDLE_LIST*>(recs[0]), start, max, total, count};
                             const HandleListArgs args = {status, start};
                             // RunPages leaves this alone for a request that is not paged. The
                             // caller's total is filled by ReadHandleListAnswer.
                             uint32_t unused = 0;
                             return RunPages(
                                 itf, buf, kHandleList, &args,
                                 [](CVovInterface*, const uint8_t* answer, uint16_t len, uint32_t, PageCounts*,
                                    void* p) {
                                     Ctx& c = *static_cast<Ctx*>(p);
                                     return dialogs::ReadHandleListAnswer(answer, len, c.list, c.start, c.max, c.total,
                                                                          c.count);
                                 },
                                 &ctx, timeout, &unused);
                         });
}

uint32_t FP3_GetListOfBackgroundTransaction(uint32_t hInt, uint8_t status, ST_BACKGROUND_TRANS_LIST* list,
                                            uint32_t timeout) {
    const ExportDef def = PageExport("FP3_GetListOfBackgroundTransaction");
    const int32_t shown = SaturateTimeout(timeout);
    if (!list) return RefuseExport(def, hInt, shown, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, shown, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        // Zero until the whole run has succeeded, so after an error the count does not vouch for
        // items that earlier pages filled in.
        list->TotalCount = 0;
        const ListArgs args = {status};
        uint32_t total = 0;
        uint32_t rc = RunPages(
            itf, buf, kList, &args,
            [](CVovInterface*, const uint8_t* answer, uint16_t len, uint32_t next, PageCounts* counts, void* p) {
                return dialogs::ReadListPage(answer, len, static_cast<ST_BACKGROUND_TRANS_LIST*>(p), next, counts);
            },
            list, timeout, &total);
        if (rc == 0) list->TotalCount = static_cast<uint16_t>(total);
        return rc;
    });
}

uint32_t FP3_GetDataOfBackgroundTransaction(uint32_t hInt, uint64_t handle, ST_BACKGROUND_TRANS_DATA* data,
                                            uint32_t timeout) {
    const ExportDef def = PageExport("FP3_GetDataOfBackgroundTransaction");
    const int32_t shown = SaturateTimeout(timeout);
    if (!data) return RefuseExport(def, hInt, shown, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, shown, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        // Reset before the first exchange, so a call that fails at once shows no length or count
        // of an earlier one.
        data->DataLength = 0;
        data->TotalItems = 0;
        data->Handle = handle;
        DataRead read = {data, 0, {}, false};
        uint32_t total = 0;
        uint32_t rc = RunPages(
            itf, buf, kData, &handle,
            [](CVovInterface* i, const uint8_t* answer, uint16_t len, uint32_t, PageCounts* counts, void* p) {
                DataRead& r = *static_cast<DataRead*>(p);
                return dialogs::ReadDataPage(i, answer, len, r.data, &r.used, counts, r.digest, &r.hasDigest);
            },
            &read, timeout, &total);
        // Items stored before the error stay in Data with their DataLength, and no digest is
        // checked for them.
        if (rc != 0) return rc;
        // The last page's digest; without one the caller's Sha256 is compared.
        if (read.hasDigest) memcpy(data->Sha256, read.digest, kDigestSize);
        dialogs::CheckDataDigest(data, read.used, total);
        return 0u;
    });
}

uint32_t FP3_FunctionLoadBackGroundHandleToFront(uint32_t hInt, uint64_t hTrx, uint32_t timeout) {
    // Built on the first call and kept. Being static, it can be used inside the lambda without
    // being captured.
    static const RequestDef kReq = function::FunctionRow("FP3_FunctionLoadBackGroundHandleToFront_Sub", kSourceFile);
    // One exchange with the caller's own time-out; the extra time of the page requests is not
    // added.
    const int32_t wait = SaturateTimeout(timeout);
    // The handle is used twice: its address goes to the export frame, and its value is written
    // into the request body below.
    return RunExportWith(TrxExport("FP3_FunctionLoadBackGroundHandleToFront"), hInt, wait, &hTrx, {},
                         [&](CVovInterface* itf, uint8_t* buf, void* const*) {
                             return function::Call(itf, buf, kReq, wait, [&](GroupWriter& w) {
                                 w.U32(VOD_EXT_DEVICE_TAG_FONK_FLAGS, kLoadToFront);
                                 w.U64(VOD_BGTRAN_HANDLE, hTrx);
                             });
                         });
}
