// Simulated ECR, storage half: the electronic journal (0xFF8B94, or 0xFF8A94
// when the ECR allows plain types) with its records and reader position, the
// module usage (a 0xFF8A80 request naming a module by its tag), an
// in-memory file system with a current directory (0xFF8A8B) and a real SQL
// engine (SQLite, in-memory databases by name) behind the database requests
// (0xFF8A8A). Any SimEcr routes those requests here once the model is
// attached. Faults (a table) turn its answers wrong in the ways the library
// must survive; BUSY, delays and silence are the transport's (FaultPlan).
//
// Test equipment: it decodes and encodes with the test side's own TLV code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SimEcr.h"

namespace simecr {

struct SimJournalRecord {
    uint16_t type = 0, zNo = 0, fNo = 0;
    Bytes dateTime = Bytes(6, 0);
    uint32_t amount = 0, vat = 0;
    uint16_t func = 0, status = 0, dateTimeCount = 0;
    Bytes data;
    std::optional<uint16_t> recLen;   // DFEF66 as sent (default: the data's length)
};

struct SimStorageState {
    // Journal
    std::vector<SimJournalRecord> records;
    size_t reader = 0;                           // the record the reader is on
    std::map<uint32_t, Bytes> moduleInfo;        // the module information items
    std::vector<std::map<uint32_t, Bytes>> headers;
    std::map<uint32_t, Bytes> moduleUsage;       // usage items of any module
    // File system: full paths
    std::map<std::string, Bytes> files;
    std::set<std::string> dirs{"/"};
    std::string cwd = "/";
    std::optional<Bytes> fsReturnCode;           // DFEE40 as sent, whatever the operation did
    std::optional<Bytes> fsReadAnswer;           // a read's DFEE42 value as sent
    std::optional<Bytes> fsListAnswer;           // a listing's DFEE41/DFEE46 TLVs as sent
};

// What goes wrong in a storage answer.
enum class StorageFault {
    None,
    WrongFamily,      // answer type 0xFF8E80
    NoErrorCode,      // DFEF06 left out
    ErrorCode,        // DFEF06 = the fault's code
    NoResultTag,      // DFEE40 / DFEDC1 left out
    NoHash,           // module information without DFEF80
    HugeTable,        // rows announce 0xFFFF rows of 0xFFFF columns, with two column groups
    RowsStopEarly,    // a read announces one row more than it carries
    ReadCodeZero,     // a read answers the engine's 0 with its rows
    TrailingCellAbsent,   // the last column group of every row left out
    PastBody,         // a last TLV that claims more bytes than the body holds
};

class SimStorage {
public:
    SimStorage();   // a journal of three records, a small tree
    ~SimStorage();
    SimStorage(const SimStorage&) = delete;
    SimStorage& operator=(const SimStorage&) = delete;

    // Routes the storage requests of ecr here and serves it on transport
    // with the message-level faults.
    void Attach(SimEcr& ecr, SimTransport& transport);

    SimStorageState State() const;
    void Update(const std::function<void(SimStorageState&)>& change);
    void SetFault(StorageFault f, uint16_t code = 2083);
    // SQL run on the named database directly (test set-up).
    bool Sql(const std::string& db, const std::string& sql);

    // ---- Observations ----
    size_t RequestCount() const;
    uint32_t LastType() const;
    Bytes LastBody() const;                      // the request's TLVs as the ECR read them
    std::vector<uint32_t> HandlesSeen() const;   // DFEDC3 of every database request, in order

    // ---- Called by SimEcr under its lock ----
    static bool Serves(const SimRequest& request);
    void OnRequest(const SimRequest& request, SimAnswer* answer);

private:
    struct Db;
    Bytes Journal(const std::vector<TlvItem>& body, uint16_t* error);
    Bytes FileSystem(const std::vector<TlvItem>& body);
    Bytes Database(const std::vector<TlvItem>& body);
    Bytes Usage(const std::vector<TlvItem>& body);
    Bytes PostProcess(const Bytes& answer);
    std::string Path(const std::string& name) const;

    mutable std::mutex m_;
    SimStorageState s_;
    StorageFault fault_ = StorageFault::None;
    uint16_t faultCode_ = 2083;
    size_t requests_ = 0;
    uint32_t lastType_ = 0;
    Bytes lastBody_;
    std::vector<uint32_t> handles_;
    std::unique_ptr<Db> db_;
};

}  // namespace simecr
