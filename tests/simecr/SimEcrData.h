// Simulated ECR, data half: the tables and lists behind the data request
// (0xFF8A80) and the set-data request (0xFF8B81, or 0xFF8A81 when the ECR
// allows plain types). Any SimEcr routes those message types here once the
// model is attached (SimEcr::AttachData), so one ECR serves receipts,
// documents and data side by side. Rows are answered by index, lists by
// occurrence; set requests change the state and are checked against the
// supervisor password. Fault switches (a table) turn its answers wrong in
// the ways the library must survive; BUSY, delays and silence are the
// transport's (FaultPlan).
//
// Test equipment: it decodes and encodes with the test side's own TLV code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SimEcr.h"

namespace simecr {

struct SimDepartment {
    std::string name;
    uint8_t taxIndex = 0;
    uint32_t currency = 949;
    uint32_t unit = 0;
    uint64_t limit = 0;
    uint64_t price = 0;
    std::optional<uint8_t> lunchVoucher = 0;   // empty: the row carries no flag
};

struct SimCashier {
    uint8_t index = 0;
    uint32_t flags = 0;
    std::string name;
};

struct SimHeader {
    std::vector<std::string> names;
    std::vector<std::string> addresses;
    std::string vatOffice, vatNumber, mersis, registry, web;
    uint32_t initDateTime = 0;
    uint16_t ejNo = 0;
};

struct SimPluGroup {
    uint32_t id = 0;
    uint32_t flag = 0;
    std::string name;
};

struct SimPlu {
    std::string barcode, name;
    uint8_t dept = 0, unit = 0;
    uint32_t flag = 0, modified = 0, parent = 0;
    std::vector<uint32_t> amounts;
    std::vector<uint16_t> currencies;
    std::vector<SimPluGroup> groups;
};

struct SimCurrency {
    uint16_t code = 0;
    Bytes sign = Bytes(3, 0), prefix = Bytes(3, 0);
    uint8_t locationOfSign = 0, centDigits = 0;
    uint8_t thousand = 0, cent = 0;
    uint64_t rate = 0;
    std::optional<uint8_t> index;              // sent as DFED31 (default: its position)
};

struct SimProfile {
    bool present = false;
    std::string name;
    uint8_t processType = 0;
    std::vector<SimCurrency> currencies;
    std::optional<uint8_t> index;              // sent as DFEE99 (default: its slot); empty slot: no tag
    bool noIndex = false;
};

struct SimApplication {
    uint8_t index = 0;
    uint16_t bkm = 0, status = 0, priority = 0, appId = 0, type = 0, flag = 0;
    uint32_t opt1 = 0, opt2 = 0;
    uint64_t supported = 0;
    std::string name;
    bool noBkm = false;                        // the entry leaves DFEE7B out
};

struct SimLoyaltyService {
    uint16_t id = 0;
    std::string name;                          // empty: DFEED3 left out
    uint16_t appId = 0;
};

struct SimPaymentService {
    std::string name;
    uint32_t type = 0;
};

// The application function a set request last carried.
struct SimApplicationFunction {
    std::vector<std::string> names;
    std::vector<uint32_t> ids;
    uint32_t version = 0, flag = 0;
    Bytes value;
};

struct SimDataState {
    std::string supervisorPassword = "0000";
    uint16_t wrongPasswordCode = 2085;
    std::vector<std::optional<uint16_t>> taxRates;   // empty: the row carries no rate
    std::vector<SimDepartment> departments;
    std::vector<SimCashier> cashiers;
    uint16_t currentCashier = 1;
    std::vector<SimHeader> headers;
    uint16_t zNo = 0, fisNo = 0, ejNo = 0;
    std::vector<SimPlu> plus;
    std::string pluDbName;
    uint16_t pluDbType = 0;
    uint32_t pluDbSize = 0, pluGroupsModified = 0, pluItemsModified = 0;
    SimProfile profiles[4];
    std::vector<SimApplication> vasApps;
    uint8_t vasFirstCount = 0;                 // 0: the list's size
    std::vector<SimLoyaltyService> loyalty;
    std::vector<SimPaymentService> paymentServices;
    std::vector<SimApplication> banks;
    std::map<uint32_t, Bytes> items;           // single items by tag
    SimApplicationFunction application;
};

// What goes wrong in a data or set-data answer.
enum class DataFault {
    None,
    WrongFamily,      // answer type 0xFF8E89
    NoErrorCode,      // DFEF06 left out of the header group
    ErrorCode,        // DFEF06 = 20 83
    DropTag,          // the tag never appears in the answer, at any depth
    ExtraGroups,      // tables: two more row groups than asked for
    LongValue,        // the tag's value is 300 bytes
    PastBody,         // a last TLV that claims more bytes than the body holds
};

class SimEcrData {
public:
    SimEcrData();   // a small populated ECR

    // Routes the data message types of ecr here and serves it on transport
    // with the message-level faults.
    void Attach(SimEcr& ecr, SimTransport& transport);

    // ---- State and switches ----
    SimDataState State() const;
    void Update(const std::function<void(SimDataState&)>& change);
    void SetFault(DataFault f, uint32_t tag = 0);

    // ---- Observations ----
    size_t RequestCount() const;
    uint32_t LastType() const;
    Bytes LastBody() const;                    // the request's TLVs as the ECR read them

    // ---- Called by SimEcr under its lock ----
    static bool Serves(uint32_t type);
    void OnRequest(const SimRequest& request, SimAnswer* answer);

private:
    Bytes Get(const std::vector<TlvItem>& body);
    uint16_t Set(const std::vector<TlvItem>& body);
    void Put(Bytes& out, uint32_t tag, const Bytes& value) const;
    Bytes PostProcess(const Bytes& answer);

    mutable std::mutex m_;
    SimDataState s_;
    DataFault fault_ = DataFault::None;
    uint32_t faultTag_ = 0;
    size_t requests_ = 0;
    uint32_t lastType_ = 0;
    Bytes lastBody_;
};

}  // namespace simecr
