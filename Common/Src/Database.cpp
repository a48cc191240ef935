// The ECR's SQL database: its exports as rows over the command frame (see
// StorageFrame.h) and the result tables. A request is DFEDD0 with the
// sub-command, the interface's database handle (DFEDC3, but for open and
// the PLU database set-up) and the sub-command's TLVs. Execute, captions and
// read build their tables with one builder; every table is allocated and
// released here (calloc/free) and nowhere else.
#include <cstring>
#include <new>

#include "StorageFrame.h"
#include "StructVersion.h"
#include "VovInterface.h"
#include "VovTrace.h"
#include "ZepLinkStorage.h"

static const char kSourceFile[] = "Common/Src/Database";

using namespace fiscal;
using namespace storage;

namespace {

enum : uint16_t {
    kOpen = ZAD3_SUBCOMMAND_DATABASE_OPEN,
    kClose = ZAD3_SUBCOMMAND_DATABASE_CLOSE,
    kExecute = ZAD3_SUBCOMMAND_DATABASE_EXECUTE,
    kQuery = ZAD3_SUBCOMMAND_DATABASE_QUERY,
    kCaptions = ZAD3_SUBCOMMAND_QUERY_COLOMN_DEFINATION,
    kRead = ZAD3_SUBCOMMAND_QUERY_READ,
    kFinish = ZAD3_SUBCOMMAND_QUERY_FINISH,
    kReset = ZAD3_SUBCOMMAND_QUERY_RESET,
    kInitPlu = ZAD3_SUBCOMMAND_INIT_PLU_DATABASE,
};

// The two results with which the ECR answers a read of rows.
constexpr uint32_t kRowsRemain = 100;
constexpr uint32_t kRowsDone = 101;

constexpr size_t kCellText = 256;          // of a cell's 1024 bytes, the part ever written
constexpr uint16_t kColumnGroupArea = 6144;
// No call allocates cells beyond this: an answer may claim 0xFFFF rows of
// 0xFFFF columns.
constexpr size_t kTableLimit = size_t(64) << 20;

const RequestDef kOpenReq = StorageRow("FP3_Database_Open_Sub", kDatabaseType, kSourceFile);
const RequestDef kCloseReq = StorageRow("FP3_Database_Close_Sub", kDatabaseType, kSourceFile);
const RequestDef kExecuteReq = StorageRow("FP3_Database_Execute_Sub", kDatabaseType, kSourceFile);
const RequestDef kQueryReq = StorageRow("FP3_Database_Query_Sub", kDatabaseType, kSourceFile);
const RequestDef kCaptionsReq = StorageRow("FP3_Database_QueryColomnCaptions_Sub", kDatabaseType, kSourceFile);
const RequestDef kReadReq = StorageRow("FP3_Database_QueryReadLine_Sub", kDatabaseType, kSourceFile);
const RequestDef kFinishReq = StorageRow("FP3_Database_QueryFinish_Sub", kDatabaseType, kSourceFile);
const RequestDef kResetReq = StorageRow("FP3_Database_QueryReset_Sub", kDatabaseType, kSourceFile);
const RequestDef kInitPluReq = StorageRow("FP3_Database_InitPluDatabase_Sub", kDatabaseType, kSourceFile);

// ---- Result tables ------------------------------------------------------------

// The tables of one call, within the call's cell budget. Any failure
// releases everything the call allocated.
class TableBuilder {
public:
    // cells: a line's cells, each of type 0, empty text and a terminator in
    // its last byte (only those bytes are cleared: a cell's text is written
    // with its own terminator); false when over the budget or out of memory.
    bool Cells(ST_DATABASE_LINE& line, size_t count) {
        if (count > (kTableLimit - used_) / sizeof(ST_DATABASE_COLOMN)) return false;
        line.numberOfColomns = static_cast<int32_t>(count);
        if (count == 0) return true;
        line.pstColomnArray = static_cast<ST_DATABASE_COLOMN*>(malloc(count * sizeof(ST_DATABASE_COLOMN)));
        if (!line.pstColomnArray) return false;
        for (size_t i = 0; i < count; ++i) {
            line.pstColomnArray[i].typeOfData = 0;
            line.pstColomnArray[i].data[0] = 0;
            line.pstColomnArray[i].data[sizeof line.pstColomnArray[i].data - 1] = 0;
        }
        used_ += count * sizeof(ST_DATABASE_COLOMN);
        return true;
    }
    // Whether lines × count cells would stay within the budget.
    bool Fits(size_t lines, size_t count) const {
        if (count == 0) return true;
        return lines <= (kTableLimit - used_) / sizeof(ST_DATABASE_COLOMN) / count;
    }
    static ST_DATABASE_LINE* Lines(size_t n) {
        return static_cast<ST_DATABASE_LINE*>(calloc(n ? n : 1, sizeof(ST_DATABASE_LINE)));
    }

private:
    size_t used_ = 0;
};

void ReleaseLines(ST_DATABASE_LINE* lines, size_t n) {
    if (!lines) return;
    for (size_t i = 0; i < n; ++i) {
        free(lines[i].pstColomnArray);
        lines[i].pstColomnArray = nullptr;
    }
    free(lines);
}

// Everything a record holds, as a failed call leaves it: cleared.
void ReleaseBuilt(ST_DATABASE_RESULT* r, size_t lines) {
    ReleaseLines(r->pstCaptionArray, 1);
    ReleaseLines(r->pstLineArray, lines);
    memset(r, 0, sizeof *r);
}

void CopyCell(ST_DATABASE_COLOMN& cell, const uint8_t* value, uint16_t length) {
    static_assert(kCellText < sizeof cell.data, "a cell's text keeps room for its terminator");
    const size_t n = length < kCellText ? length : kCellText;
    memcpy(cell.data, value, n);
    cell.data[n] = 0;
}

uint16_t U16(const uint8_t* value, uint16_t length) {
    return static_cast<uint16_t>((length > 0 ? value[0] : 0) | (length > 1 ? value[1] << 8 : 0));
}

// The column groups of an answer, counted from 1 over the whole answer;
// rows ask for them in rising order, so the walk is one pass.
class ColumnGroups {
public:
    ColumnGroups(const uint8_t* answer, size_t len) : answer_(answer), len_(len), cursor_(kTag, answer, len) {}
    bool Get(size_t k, const uint8_t** value, uint16_t* length) {
        if (k <= taken_) {
            cursor_ = ZepTlvCursor(kTag, answer_, len_);
            taken_ = 0;
        }
        while (taken_ < k) {
            if (!cursor_.Next(value, length)) return false;
            ++taken_;
        }
        // A cell's length past its group is malformed; the cells read stay.
        if (ListCut(*value, *length)) cut_ = true;
        if (*length > kColumnGroupArea) *length = kColumnGroupArea;
        return *length > 0;
    }
    // 0, or 0x823 once a group met was cut.
    uint32_t Result() const { return cut_ ? APP_ERR_MISSING_PARAMETER : 0; }

private:
    static constexpr uint32_t kTag = VOD_TAG_GROUP_DB_COLOMN_VERISI;
    const uint8_t* answer_;
    size_t len_;
    ZepTlvCursor cursor_;
    size_t taken_ = 0;
    bool cut_ = false;
};

bool Find(uint32_t tag, const uint8_t* list, size_t len, const uint8_t** value, uint16_t* length) {
    ZepTlvCursor cursor(tag, list, len);
    return cursor.Next(value, length);
}

// One cell group: its position p below limit, then the name into caption
// (when not null) and the value into row (when not null).
void ReadColumn(const uint8_t* group, uint16_t glen, size_t limit, ST_DATABASE_LINE* caption, ST_DATABASE_LINE* row) {
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (!Find(VOD_DATABASE_INDEX_OF_COLOMN, group, glen, &v, &n)) return;
    const size_t p = U16(v, n);
    if (p >= limit) return;
    if (caption && p < static_cast<size_t>(caption->numberOfColomns) &&
        Find(VOD_DATABASE_COLOMN_NAME, group, glen, &v, &n))
        CopyCell(caption->pstColomnArray[p], v, n);
    if (row && p < static_cast<size_t>(row->numberOfColomns) && Find(VOD_DATABASE_COLOMN_DATA, group, glen, &v, &n))
        CopyCell(row->pstColomnArray[p], v, n);
}

// Row r (from 1) is announced by occurrence r of DFEDCB and of DFEDC5 (its
// column count); its cells are the column groups (r - 1) × c + 1 to r × c.
class RowAnnouncements {
public:
    RowAnnouncements(const uint8_t* answer, size_t len)
        : rows_(VOD_DATABASE_INDEX_OF_ROW, answer, len), counts_(VOD_DATABASE_NUMBER_OF_COLOMN, answer, len) {}
    bool Next(size_t* columns) {
        const uint8_t* v = nullptr;
        uint16_t n = 0;
        if (!rows_.Next(&v, &n) || !counts_.Next(&v, &n)) return false;
        *columns = U16(v, n);
        return true;
    }

private:
    ZepTlvCursor rows_;
    ZepTlvCursor counts_;
};

size_t CountRows(const uint8_t* answer, size_t len) {
    ZepTlvCursor rows(VOD_DATABASE_INDEX_OF_ROW, answer, len);
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    size_t count = 0;
    while (rows.Next(&v, &n)) ++count;
    return count;
}

void ReadRowCells(ColumnGroups& groups, size_t r, size_t c, ST_DATABASE_LINE* caption, ST_DATABASE_LINE& row) {
    for (size_t j = 0; j < c; ++j) {
        const uint8_t* g = nullptr;
        uint16_t glen = 0;
        if (groups.Get((r - 1) * c + j + 1, &g, &glen)) ReadColumn(g, glen, c, caption, &row);
    }
}

}  // namespace

// Execute: rows for as long as the answer announces them, the caption row
// from the first. The row array grows by doubling; rows are moved, cells
// never copied.
uint32_t storage::BuildExecuteTables(ST_DATABASE_RESULT* r, const uint8_t* answer, size_t len) {
    TableBuilder tables;
    RowAnnouncements rows(answer, len);
    ColumnGroups groups(answer, len);
    size_t capacity = 0, n = 0, c = 0;
    auto addRow = [&]() -> bool {
        if (n == 0 && (!(r->pstCaptionArray = TableBuilder::Lines(1)) || !tables.Cells(*r->pstCaptionArray, c)))
            return false;
        if (n == capacity) {
            const size_t grown = capacity ? capacity * 2 : 8;
            ST_DATABASE_LINE* lines = TableBuilder::Lines(grown);
            if (!lines) return false;
            if (n) memcpy(lines, r->pstLineArray, n * sizeof *lines);
            free(r->pstLineArray);
            r->pstLineArray = lines;
            capacity = grown;
        }
        ST_DATABASE_LINE& row = r->pstLineArray[n++];
        if (!tables.Cells(row, c)) return false;
        ReadRowCells(groups, n, c, n == 1 ? r->pstCaptionArray : nullptr, row);
        r->numberOfLines = static_cast<int32_t>(n);
        return true;
    };
    while (rows.Next(&c)) {
        if (!addRow()) {
            ReleaseBuilt(r, n);
            return DLL_RETCODE_MEMORY_ERROR;
        }
    }
    return groups.Result();
}

uint32_t storage::BuildCaptionTables(ST_DATABASE_RESULT* r, const uint8_t* answer, size_t len) {
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (!Find(VOD_DATABASE_NUMBER_OF_COLOMN, answer, len, &v, &n)) return APP_ERR_MISSING_PARAMETER;
    const size_t c = U16(v, n);
    TableBuilder tables;
    r->pstCaptionArray = TableBuilder::Lines(1);
    if (!r->pstCaptionArray || !tables.Cells(*r->pstCaptionArray, c)) {
        ReleaseBuilt(r, 0);
        return DLL_RETCODE_MEMORY_ERROR;
    }
    ColumnGroups groups(answer, len);
    for (size_t j = 0; j < c; ++j) {
        const uint8_t* g = nullptr;
        uint16_t glen = 0;
        if (groups.Get(j + 1, &g, &glen)) ReadColumn(g, glen, c, r->pstCaptionArray, nullptr);
    }
    r->numberOfLines = 1;
    return groups.Result();
}

// Read: n rows announced by DFEDC9, each line with the first row's column
// count. A walk that stops before row n keeps nothing.
uint32_t storage::BuildReadTables(ST_DATABASE_RESULT* r, size_t announced, const uint8_t* answer, size_t len) {
    RowAnnouncements rows(answer, len);
    ColumnGroups groups(answer, len);
    TableBuilder tables;
    // Lines only for rows the answer holds.
    const size_t present = CountRows(answer, len);
    const size_t lines = announced < present ? announced : present;
    size_t walked = 0, c = 0;
    for (size_t k = 1; k <= lines && rows.Next(&c); ++k) {
        if (k == 1) {
            if (!tables.Fits(lines, c) || !(r->pstLineArray = TableBuilder::Lines(lines))) {
                ReleaseBuilt(r, 0);
                return DLL_RETCODE_MEMORY_ERROR;
            }
            for (size_t i = 0; i < lines; ++i) {
                if (!tables.Cells(r->pstLineArray[i], c)) {
                    ReleaseBuilt(r, lines);
                    return DLL_RETCODE_MEMORY_ERROR;
                }
            }
        }
        ReadRowCells(groups, k, c, nullptr, r->pstLineArray[k - 1]);
        walked = k;
    }
    if (walked == announced) {
        r->numberOfLines = static_cast<int32_t>(announced);
        return groups.Result();
    }
    ReleaseBuilt(r, lines);
    return 0;
}

void storage::ReleaseTables(ST_DATABASE_RESULT* r) {
    ReleaseLines(r->pstCaptionArray, 1);
    r->pstCaptionArray = nullptr;
    ReleaseLines(r->pstLineArray, r->numberOfLines > 0 ? static_cast<size_t>(r->numberOfLines) : 0);
    r->pstLineArray = nullptr;
}

namespace {

// ---- Requests -------------------------------------------------------------------

// The sub-command, the handle when the sub-command carries it, then more.
template <typename F>
uint32_t DatabaseRequest(CVovInterface* itf, uint8_t* buf, const RequestDef& def, uint16_t sub, const F& more,
                         AnswerHook read, void* ctx, int32_t timeout) {
    const bool withHandle = sub != kOpen && sub != kInitPlu;
    const uint32_t handle = withHandle ? GetDatabaseHandle(itf) : 0;
    return RunStorageRequest(
        itf, buf, def,
        [&](GroupWriter& w) {
            w.U16(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, sub);
            if (withHandle) w.U32(VOD_DATABASE_HANDLE, handle);
            more(w);
        },
        read, ctx, timeout);
}

const auto kNothingMore = [](GroupWriter&) {};

struct TableRead {
    ST_DATABASE_RESULT* record;
    uint32_t (*build)(ST_DATABASE_RESULT*, const uint8_t*, size_t);
};

uint32_t ReadTables(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    if (result != 0) return result;
    TableRead& t = *static_cast<TableRead*>(ctx);
    return t.record ? t.build(t.record, answer, len) : 0;
}

struct LineRead {
    ST_DATABASE_RESULT* record;
};

uint32_t ReadLines(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    if (result != kRowsRemain && result != kRowsDone) return result;
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (!Find(VOD_DATABASE_NUMBER_OF_RAW, answer, len, &v, &n)) return APP_ERR_MISSING_PARAMETER;
    ST_DATABASE_RESULT* r = static_cast<LineRead*>(ctx)->record;
    if (!r) return result;
    uint32_t rc = BuildReadTables(r, U16(v, n), answer, len);
    return rc != 0 ? rc : result;
}

// The records that Execute, captions and read fill are cleared before
// anything is allocated or sent; what they held is not released.
uint32_t ClearResult(void* const* records) {
    if (records[0]) memset(records[0], 0, sizeof(ST_DATABASE_RESULT));
    return 0;
}

constexpr ExportDef DbExport(const char* name) { return StorageExport(name, kSourceFile); }
constexpr ExportDef DbFillExport(const char* name) { return StorageExport(name, kSourceFile, ClearResult); }

uint32_t Refuse(const char* name, uint32_t hInt) {
    return RefuseExport(DbExport(name), hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
}

// An export that sends its sub-command and handle alone and returns the
// check's result.
uint32_t Simple(const char* name, uint32_t hInt, const RequestDef& req, uint16_t sub, int32_t timeout,
                bool clearHandle = false) {
    return RunExportWith(DbExport(name), hInt, 0, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        uint32_t rc = DatabaseRequest(itf, buf, req, sub, kNothingMore, nullptr, nullptr, timeout);
        if (rc == 0 && clearHandle) SetDatabaseHandle(itf, 0);
        return rc;
    });
}

uint32_t FillResult(const char* name, uint32_t hInt, ST_DATABASE_RESULT* result, const RequestDef& req, uint16_t sub,
                    uint32_t (*build)(ST_DATABASE_RESULT*, const uint8_t*, size_t), const char* sql) {
    return RunExportWith(DbFillExport(name), hInt, 0, nullptr, {{result, ZEPLINK_STRUCT_DATABASE_RESULT, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             TableRead t = {static_cast<ST_DATABASE_RESULT*>(recs[0]), build};
                             return DatabaseRequest(
                                 itf, buf, req, sub, [&](GroupWriter& w) { if (sql) w.Text(VOD_DATABASE_SQL_WORD, sql); },
                                 ReadTables, &t, kLongTimeout);
                         });
}

}  // namespace

uint32_t FP3_Database_Open(uint32_t hInt, const char* name) {
    static const char kName[] = "FP3_Database_Open";
    if (!name) return Refuse(kName, hInt);
    return RunExportWith(DbExport(kName), hInt, 0, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        return DatabaseRequest(
            itf, buf, kOpenReq, kOpen, [&](GroupWriter& w) { w.Text(VOD_DATABASE_NAME, name); },
            [](uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) -> uint32_t {
                if (result != 0) return result;
                uint32_t handle = 0;
                if (!ReadU32(VOD_DATABASE_HANDLE, answer, len, &handle)) return APP_ERR_MISSING_PARAMETER;
                SetDatabaseHandle(static_cast<CVovInterface*>(ctx), handle);
                return 0;
            },
            itf, kShortTimeout);
    });
}

uint32_t FP3_Database_Close(uint32_t hInt) {
    return Simple("FP3_Database_Close", hInt, kCloseReq, kClose, kShortTimeout, true);
}

uint32_t FP3_Database_Execute(uint32_t hInt, const char* sql, ST_DATABASE_RESULT* result) {
    static const char kName[] = "FP3_Database_Execute";
    if (!sql) return Refuse(kName, hInt);
    return FillResult(kName, hInt, result, kExecuteReq, kExecute, BuildExecuteTables, sql);
}

uint32_t FP3_Database_Query(uint32_t hInt, const char* sql, uint16_t* columnCount) {
    static const char kName[] = "FP3_Database_Query";
    if (!sql || !columnCount) return Refuse(kName, hInt);
    return RunExportWith(DbExport(kName), hInt, 0, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        return DatabaseRequest(
            itf, buf, kQueryReq, kQuery, [&](GroupWriter& w) { w.Text(VOD_DATABASE_SQL_WORD, sql); },
            [](uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) -> uint32_t {
                if (result != 0) return result;
                const uint8_t* v = nullptr;
                uint16_t n = 0;
                if (!Find(VOD_DATABASE_NUMBER_OF_COLOMN, answer, len, &v, &n)) return APP_ERR_MISSING_PARAMETER;
                *static_cast<uint16_t*>(ctx) = U16(v, n);
                return 0;
            },
            columnCount, kLongTimeout);
    });
}

uint32_t FP3_Database_QueryColomnCaptions(uint32_t hInt, ST_DATABASE_RESULT* result) {
    return FillResult("FP3_Database_QueryColomnCaptions", hInt, result, kCaptionsReq, kCaptions, BuildCaptionTables,
                      nullptr);
}

uint32_t FP3_Database_QueryReadLine(uint32_t hInt, uint16_t lineCount, uint16_t columnCount,
                                    ST_DATABASE_RESULT* result) {
    return RunExportWith(DbFillExport("FP3_Database_QueryReadLine"), hInt, 0, nullptr,
                         {{result, ZEPLINK_STRUCT_DATABASE_RESULT, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             LineRead read = {static_cast<ST_DATABASE_RESULT*>(recs[0])};
                             return DatabaseRequest(
                                 itf, buf, kReadReq, kRead,
                                 [&](GroupWriter& w) {
                                     w.U16(VOD_DATABASE_NUMBER_OF_RAW, lineCount);
                                     w.U16(VOD_DATABASE_NUMBER_OF_COLOMN, columnCount);
                                     for (uint16_t k = 0; k < columnCount && !w.Full(); ++k) {
                                         uint8_t area[16];
                                         GroupWriter g(area, sizeof area);
                                         g.U16(VOD_DATABASE_INDEX_OF_COLOMN, k);
                                         g.U16(VOD_DATABASE_COLOMN_TYPE, 0);
                                         w.Raw(VOD_TAG_GROUP_DB_COLOMN_VERISI, g.Data(), g.Length());
                                     }
                                 },
                                 ReadLines, &read, kLongTimeout);
                         });
}

uint32_t FP3_Database_QueryFinish(uint32_t hInt) {
    return Simple("FP3_Database_QueryFinish", hInt, kFinishReq, kFinish, kShortTimeout);
}

uint32_t FP3_Database_QueryReset(uint32_t hInt) {
    return Simple("FP3_Database_QueryReset", hInt, kResetReq, kReset, kShortTimeout);
}

uint32_t Database_InitPluDatabase(uint32_t hInt) {
    return Simple("Database_InitPluDatabase", hInt, kInitPluReq, kInitPlu, kShortTimeout);
}

uint32_t FP3_Database_GetHandle(uint32_t hInt) {
    static const char kName[] = "FP3_Database_GetHandle";
    uint32_t code = 0;
    CVovInterface* itf = RunHandlePrologue(hInt, kName, &code, kSourceFile, __LINE__);
    if (!itf) return code;
    TraceWrite(itf, nullptr, kSourceFile, __LINE__, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X)", kName, 0, hInt);
    const uint32_t handle = GetDatabaseHandle(itf);
    TraceWrite(itf, nullptr, kSourceFile, __LINE__, FUNCTION, "DatabaseHandle = %08X", handle);
    TraceExit(itf, kSourceFile, __LINE__, kName, handle);
    return handle;
}

uint32_t FP3_Database_FreeStructure(uint32_t hInt, ST_DATABASE_RESULT* result) {
    static const char kName[] = "FP3_Database_FreeStructure";
    uint32_t code = 0;
    CVovInterface* itf = RunHandlePrologue(hInt, kName, &code, kSourceFile, __LINE__);
    if (!itf) return code;
    TraceWrite(itf, nullptr, kSourceFile, __LINE__, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X)", kName, 0, hInt);
    StructArg conv(result, ZEPLINK_STRUCT_DATABASE_RESULT, 1, kSourceFile);
    code = conv.Begin();
    if (code == 0) {
        if (auto* r = conv.As<ST_DATABASE_RESULT>()) ReleaseTables(r);
        conv.Finish();
    }
    TraceExit(itf, kSourceFile, __LINE__, kName, code);
    return code;
}
