// Simulated ECR, dialogs and background half: the operator behind the
// dialogs of a data request (0xFF8A80) and of a dialog batch (0xFF8B80),
// the transaction handles and background transactions (0xFF8A84) and the
// load-to-front function (function 33 of 0xFF8B83). Once attached
// (SimEcr::AttachDialogs) it takes those requests by their sub-command or
// function before the data model sees them, so both serve one ECR.
//
// The operator is a script: per sub-command the value, the result code and
// how long the operator takes. Background answers are paged by the request's
// first index, the last data page with the SHA-256 of the items as they
// travel (computed here with mbed TLS). Faults (a table) make the answers
// wrong in the ways the library must survive; BUSY is the transport's.
//
// Test equipment: it decodes and encodes with the test side's own TLV code.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SimEcr.h"

namespace simecr {

// What the operator does in one dialog.
struct SimOperator {
    Bytes value;                 // returned under the request's tag id
    uint32_t resultCode = 0;     // DFEDE0, 4 bytes
    int delayMs = 0;             // before the answer
    bool noValue = false;        // the value is left out
    bool noResult = false;       // DFEDE0 is left out
    bool emptyResult = false;    // DFEDE0 of length 0
    bool noGroup = false;        // the answer has no command group
    size_t padding = 0;          // filler TLV of this many bytes ahead of the value
};

struct SimHandle {
    uint64_t handle = 0;
    uint64_t amount = 0;         // 12 BCD digits
    std::string master, group, subGroup;
    uint8_t status = 0;
    bool noStatus = false;
    uint8_t extra = 0;           // first byte of DFC177 in the background list
    std::vector<Bytes> items;    // the background transaction's data items
};

enum class BackgroundFault {
    None,
    StalledPage,     // pages after the first bring nothing, the total says more
    GrowingTotal,    // every page announces one more than the last
    WrongDigest,     // one byte of DF820E flipped
    NoDigest,        // DF820E left out
    NoDf6e,          // the content group is left out
    NoDf6f,          // the list's check group is left out
    NoErrorCode,     // the check group without DFEF06
    ErrorCode,       // the check group's DFEF06 = 21 01
    NoHandle,        // the second entry without its handle
    MissingEntry,    // the second entry's group is left out
};

class SimDialogs {
public:
    SimDialogs();
    void Attach(SimEcr& ecr);

    // ---- Script and state ----
    void Script(uint16_t subCommand, const SimOperator& op);
    void SetBarcodes(const std::vector<std::string>& codes, uint32_t resultCode = 0, bool noCount = false);
    void SetGroupsBeforeHeader(bool before);
    void SetHandles(const std::vector<SimHandle>& handles);
    void SetPageSize(uint16_t entries);
    void SetFault(BackgroundFault f);
    void SetFrontResult(uint16_t code);        // function 33's DFEF06

    // ---- Observations ----
    size_t RequestCount() const;
    // The command TLVs of every request served, in order.
    std::vector<Bytes> Bodies() const;
    Bytes LastBody() const;
    uint32_t LastType() const;

    // ---- Called by SimEcr under its lock ----
    static bool Serves(const SimRequest& request);
    void OnRequest(const SimRequest& request, SimAnswer* answer);

private:
    Bytes DialogGroup(const std::vector<TlvItem>& group, bool full, uint16_t index, int* delay) const;
    Bytes Dialogs(const std::vector<TlvItem>& body, bool full, int* delay) const;
    Bytes HandleList(const std::vector<TlvItem>& body) const;
    Bytes List(const std::vector<TlvItem>& body);
    Bytes Data(const std::vector<TlvItem>& body);

    mutable std::mutex m_;
    std::map<uint16_t, SimOperator> script_;
    std::vector<std::string> barcodes_;
    uint32_t barcodeResult_ = 0;
    bool noBarcodeCount_ = false;
    bool before_ = false;
    std::vector<SimHandle> handles_;
    uint16_t pageSize_ = 10;
    BackgroundFault fault_ = BackgroundFault::None;
    uint16_t frontResult_ = 0;
    uint32_t pages_ = 0;
    std::vector<Bytes> bodies_;
    uint32_t lastType_ = 0;
};

}  // namespace simecr
