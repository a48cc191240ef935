// Database model of the simulated ECR over SQLite.
#include "SimStorageDb.h"

#include <sqlite3.h>

#include <cstring>

namespace simecr {

namespace {

// Answers database requests by turning their tagged fields into SQLite calls and the results back
// into tags. A request carries a sub-command and, except for opening, usually a handle. Opening
// maps a fresh handle to a named database; later requests find the name and the prepared query
// through that handle. A query is prepared first, then described, read in portions, reset or
// finalized, while sub-command 3 does it all at once. The databases, handles and queries live in
// one Db object that lasts across requests.
constexpr uint32_t kTagSub = 0xDFEDD0, kName = 0xDFEDC0, kReturn = 0xDFEDC1, kHandle = 0xDFEDC3, kSql = 0xDFEDC4,
                   kColumns = 0xDFEDC5, kColumnName = 0xDFEDC6, kColumnData = 0xDFEDC8, kRows = 0xDFEDC9,
                   kColumnIndex = 0xDFEDCA, kRowIndex = 0xDFEDCB, kColumnGroup = 0xDF76;
// Rows stop being added once an answer holds this much (the message limit
// is 24576 bytes with the header).
constexpr size_t kAnswerRoom = 20000;

const TlvItem* Find(const std::vector<TlvItem>& l, uint32_t tag) {
    for (const TlvItem& t : l)
        if (t.tag == tag) return &t;
    return nullptr;
}

Bytes Text(const char* s) { return s ? Bytes(s, s + strlen(s)) : Bytes(); }

// A null pointer leaves its tag out, whereas an empty value still gets a tag, so a reader can tell
// an empty cell from a name-only description.
Bytes Cell(int p, const Bytes* name, const Bytes* data) {
    Bytes g = EncodeTlv(kColumnIndex, LittleEndianBytes(static_cast<uint64_t>(p), 2));
    if (name) Append(g, EncodeTlv(kColumnName, *name));
    if (data) Append(g, EncodeTlv(kColumnData, *data));
    return EncodeTlv(kColumnGroup, g);
}

// One row of a statement: its announcement and its cells.
Bytes Row(sqlite3_stmt* st, size_t r, bool names, bool dropLast) {
    const int c = sqlite3_column_count(st);
    Bytes out = EncodeTlv(kRowIndex, LittleEndianBytes(r, 2));
    // The announced count stays at the full number of columns even with dropLast: three columns
    // are announced as 3 while only cells 0 and 1 follow.
    Append(out, EncodeTlv(kColumns, LittleEndianBytes(static_cast<uint64_t>(c), 2)));
    for (int j = 0; j < c; ++j) {
        if (dropLast && j == c - 1) continue;
        Bytes name = Text(sqlite3_column_name(st, j));
        // The text must be fetched before its size, because the conversion to text can change the
        // byte count. SQL NULL comes back as a null pointer and becomes empty data.
        const unsigned char* v = sqlite3_column_text(st, j);
        Bytes data = v ? Bytes(v, v + sqlite3_column_bytes(st, j)) : Bytes();
        Append(out, Cell(j, names ? &name : nullptr, &data));
    }
    return out;
}

// The claim of 0xFFFF rows of 0xFFFF columns, carried by two groups.
Bytes HugeRows() {
    Bytes out = EncodeTlv(kRowIndex, LittleEndianBytes(0, 2));
    Append(out, EncodeTlv(kColumns, LittleEndianBytes(0xFFFF, 2)));
    Bytes v = Text("X");
    Append(out, Cell(0, &v, &v));
    Append(out, Cell(1, &v, &v));
    return out;
}

}  // namespace

// Queries go first: sqlite3_close refuses a connection that still has unfinalized statements and
// would leave it open.
SimStorage::Db::~Db() {
    for (auto& h : handles)
        if (h.second.query) sqlite3_finalize(h.second.query);
    for (auto& d : databases) sqlite3_close(d.second);
}

// Creates the database on first use and returns the same connection afterwards. Each open of
// ":memory:" makes a separate empty database, so the map is what lets several handles share data
// by name.
sqlite3* SimStorage::Db::Named(const std::string& name) {
    auto it = databases.find(name);
    if (it != databases.end()) return it->second;
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        // A failed open can still hand back a connection object, which has to be closed.
        sqlite3_close(db);
        return nullptr;
    }
    databases[name] = db;
    return db;
}

// Executes every statement in the text, creating the database if the name is new. Result rows are
// discarded.
bool SimStorage::Db::Run(const std::string& name, const std::string& sql) {
    sqlite3* db = Named(name);
    return db && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

Bytes SimStorage::Database(const std::vector<TlvItem>& body) {
    Db& d = *db_;
    const TlvItem* sub = Find(body, kTagSub);
    const uint16_t code = sub ? static_cast<uint16_t>(LittleEndian(sub->value)) : 0;
    const TlvItem* h = Find(body, kHandle);
    const uint32_t handle = h ? static_cast<uint32_t>(LittleEndian(h->value)) : 0;
    // Sub-commands 1 and 9 work without a handle. For the others the handle is recorded before it
    // is checked, so a missing one shows up in the list as 0.
    if (code != 1 && code != 9) {
        handles_.push_back(handle);
        if (!h || h->value.size() != 4) return EncodeTlv(kReturn, LittleEndianBytes(SQLITE_MISUSE, 4));
    }
    auto open = d.handles.find(handle);
    const bool known = open != d.handles.end();
    int rc = SQLITE_OK;
    Bytes out;
    const std::string sql = [&] { const TlvItem* t = Find(body, kSql); return t ? std::string(t->value.begin(), t->value.end()) : std::string(); }();
    sqlite3* db = known ? d.Named(open->second.name) : nullptr;
    switch (code) {
    case 1: {
        const TlvItem* name = Find(body, kName);
        if (!name || !d.Named(std::string(name->value.begin(), name->value.end()))) {
            rc = SQLITE_CANTOPEN;
            break;
        }
        // The number counts up and is not taken back on close, so an old handle does not reach a
        // later open: 0x5D8A0001 is followed by 0x5D8A0002.
        const uint32_t fresh = d.nextHandle++;
        d.handles[fresh].name.assign(name->value.begin(), name->value.end());
        out = EncodeTlv(kHandle, LittleEndianBytes(fresh, 4));
        break;
    }
    case 2:
        if (!known) { rc = SQLITE_MISUSE; break; }
        // The map entry holds the only pointer to the query, so it is finalized before the erase.
        // The database itself stays and can be opened again with its data.
        if (open->second.query) sqlite3_finalize(open->second.query);
        d.handles.erase(open);
        break;
    case 3: {
        if (!known) { rc = SQLITE_MISUSE; break; }
        // This statement is local, so a query already prepared on the handle keeps its position.
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK) break;
        size_t r = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (fault_ == StorageFault::HugeTable) {
                Append(out, HugeRows());
                break;
            }
            // Rows past the limit are still stepped, which lets the statement run to its end. The
            // size is checked before adding, so the last row may carry the answer beyond 20000
            // bytes.
            if (out.size() < kAnswerRoom)
                Append(out, Row(st, r, r == 0, fault_ == StorageFault::TrailingCellAbsent));
            ++r;
        }
        // SQLITE_ROW is left here only by the break above, so it counts as success like
        // SQLITE_DONE.
        rc = rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
        sqlite3_finalize(st);
        break;
    }
    case 4: {
        if (!known) { rc = SQLITE_MISUSE; break; }
        if (open->second.query) sqlite3_finalize(open->second.query);
        // Cleared before preparing, so after a failure the handle has no query and reads answer
        // SQLITE_MISUSE.
        open->second.query = nullptr;
        open->second.done = false;
        rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &open->second.query, nullptr);
        if (rc == SQLITE_OK) out = EncodeTlv(kColumns, LittleEndianBytes(static_cast<uint64_t>(sqlite3_column_count(open->second.query)), 2));
        break;
    }
    case 5: {
        if (!known || !open->second.query) { rc = SQLITE_MISUSE; break; }
        sqlite3_stmt* st = open->second.query;
        const int c = sqlite3_column_count(st);
        out = EncodeTlv(kColumns, LittleEndianBytes(static_cast<uint64_t>(c), 2));
        for (int j = 0; j < c; ++j) {
            Bytes name = Text(sqlite3_column_name(st, j));
            Append(out, Cell(j, &name, nullptr));
        }
        break;
    }
    case 6: {
        if (!known || !open->second.query) { rc = SQLITE_MISUSE; break; }
        sqlite3_stmt* st = open->second.query;
        const TlvItem* asked = Find(body, kRows);
        const size_t want = asked ? static_cast<size_t>(LittleEndian(asked->value)) : 0;
        Bytes rows;
        size_t n = 0;
        int step = SQLITE_ROW;
        if (fault_ == StorageFault::HugeTable) {
            rows = HugeRows();
            n = 0xFFFF;
        } else if (open->second.done) {
            // Stepping a finished statement again would restart it from the first row, so the flag
            // answers without a step.
            step = SQLITE_DONE;
        } else {
            // The limits are tested before the step, so no row is fetched and then lost. With
            // three rows and two wanted, the first read gives 2 rows and code 100, the second 1
            // row and 101.
            while (n < want && rows.size() < kAnswerRoom && (step = sqlite3_step(st)) == SQLITE_ROW)
                Append(rows, Row(st, n++, false, fault_ == StorageFault::TrailingCellAbsent));
        }
        if (step != SQLITE_ROW && step != SQLITE_DONE) {
            rc = step;
            break;
        }
        const size_t claimed = fault_ == StorageFault::RowsStopEarly ? n + 1 : n;
        out = EncodeTlv(kRows, LittleEndianBytes(claimed, 2));
        Append(out, rows);
        open->second.done = step == SQLITE_DONE;
        // 100 and 101 are the values of SQLITE_ROW and SQLITE_DONE: more may follow, or the end
        // was reached.
        rc = step == SQLITE_ROW ? 100 : 101;
        if (fault_ == StorageFault::ReadCodeZero) rc = SQLITE_OK;
        break;
    }
    case 7:
        if (!known) { rc = SQLITE_MISUSE; break; }
        if (open->second.query) sqlite3_finalize(open->second.query);
        open->second.query = nullptr;
        break;
    case 8:
        if (!known || !open->second.query) { rc = SQLITE_MISUSE; break; }
        // sqlite3_reset repeats the error of the last step if that failed, so the code here can be
        // nonzero although the query is rewound.
        rc = sqlite3_reset(open->second.query);
        open->second.done = false;
        break;
    case 9:
        break;
    default:
        rc = SQLITE_MISUSE;
    }
    // An error drops rows gathered before it, leaving only the return code in the answer.
    if (rc != SQLITE_OK && rc != 100 && rc != 101) out.clear();
    if (fault_ == StorageFault::NoResultTag) return out;
    Bytes tlv = EncodeTlv(kReturn, LittleEndianBytes(static_cast<uint64_t>(rc), 4));
    Append(tlv, out);
    return tlv;
}

}  // namespace simecr
