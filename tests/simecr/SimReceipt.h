// Simulated ECR, receipt half: the fiscal-printer mode (0xFF8A89 / 0xFF8B89)
// and the echo (0xFF8A64) over a small receipt model. One transaction at a
// time, with its 64-bit handle and unique id; items and payments by index;
// the printed lines; totals, VAT and counters; status pages by the counts
// the request carries. Faults on request turn its answers wrong in the ways
// the library must survive.
//
// Test equipment: it decodes and encodes with the test side's own TLV code.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "SimEcr.h"

namespace simecr {

// What goes wrong in a receipt answer (for `times` answers; -1 every one).
enum class ReceiptFault {
    None,
    EcrError,          // DFEF06 = code (four decimal digits) in the answer
    ReturnCode,        // the first reply group's DFEDE0 = code
    MissingReplyTag,   // reply groups without the tag `code` (DFEDE0, DFEDE8 or DFEDD0)
    ForeignHandle,     // reply groups name another transaction
    WrongFamily,       // the answer's message type is of another family
    NoReplyGroup,      // the answer holds no reply group
    MoreNeverClears,   // status pages keep "more items" and report one more item than held, bringing none
    MoreWithRepeats,   // status pages keep "more items", bring a page of one repeated item and grow the total
};

struct SimItem {
    uint8_t type = 0, subType = 0, dept = 0, unit = 0;
    uint32_t price = 0;
    uint16_t currency = 949;
    uint32_t count = 0;            // scaled by precision
    uint8_t precision = 0;
    uint32_t flag = 0;
    std::string name, barcode, tckno;
    uint32_t voidedCount = 0;      // scaled like count
    uint32_t Total() const;        // price times the count not voided
};

struct SimPayment {
    uint64_t type = 0;
    uint32_t subtype = 0;
    uint32_t amount = 0;
    uint16_t currency = 949;
    uint16_t bkm = 0;
    uint16_t installments = 0;
    uint32_t bonus = 0;
    uint32_t transactionFlag = 0;  // as the ECR read it (most significant byte first)
    uint8_t transType = 0, transSubtype = 0;
    std::string name, info, uniqueId;
    Bytes raw;
};

struct SimLine {
    uint32_t flag = 0;
    std::string text;
};

struct SimTransaction {
    uint64_t handle = 0;
    Bytes uniqueId;
    Bytes userData;
    uint8_t background = 0;
    std::vector<SimItem> items;
    std::vector<SimPayment> payments;
    std::vector<SimLine> lines;
    bool pretotal = false;
    bool closed = false;
    uint16_t fisNo = 0, zNo = 0, ejNo = 0;
    uint32_t Total() const;
    uint32_t Paid() const;
    uint32_t Cancelled() const;
    uint32_t Vat() const;
};

// One fiscal-mode request as the ECR read it.
struct SimFiscalRequest {
    uint32_t type = 0;
    bool hasHandle = false;
    uint64_t handle = 0;
    std::vector<uint16_t> subCommands;
    std::vector<Bytes> groups;     // the value of each DF72
};

class SimReceiptEcr : public SimEcr {
public:
    explicit SimReceiptEcr(EcrKey key = EcrKey::Rsa, const std::string& dataDir = "");

    // Serves this ECR on a transport with the message-level faults (the
    // answer type); SimEcrLink's own handler does not see them.
    RequestHandler Handler();
    void Attach(SimTransport& transport) { transport.SetHandler(Handler()); }
    // BUSY in place of the next `times` answers (-1: every one).
    static void BusyAnswers(SimTransport& transport, int times);

    // ---- Switches ----
    // The fault applies to `times` answers after the next `skip` ones.
    void SetFault(ReceiptFault f, uint32_t code = 0, int times = -1, int skip = 0);
    void SetPageSize(uint16_t items, uint16_t payments, uint16_t lines);
    void SetHashExpiry(const Bytes& bcd);          // sent in DF51 with the start answer
    void SetEchoVersions(bool old, bool fresh);    // which version texts the echo carries
    void SetCounters(uint16_t zNo, uint16_t fisNo, uint16_t ejNo);
    // Prints `lines` more lines on the open receipt: a long receipt without
    // as many items.
    void PrintFiller(size_t lines);

    // ---- Observations ----
    bool HasOpenTransaction() const;
    SimTransaction Current() const;                // the open one, or the last closed
    std::vector<SimFiscalRequest> FiscalRequests() const;
    SimFiscalRequest LastFiscalRequest() const;
    size_t FiscalRequestCount() const;
    // Statuses answered (status sub-commands seen).
    int StatusCount() const;

protected:
    void OnCommand(const SimRequest& request, SimAnswer* answer) override;

private:
    struct Delta;
    void Fiscal(const SimRequest& request, SimAnswer* answer);
    void Echo(const SimRequest& request, SimAnswer* answer);
    uint32_t Run(uint16_t sub, const std::vector<TlvItem>& group, uint64_t requestHandle, Bytes* extra,
                 Delta* delta);
    Bytes TicketTable(const SimTransaction& t, const Delta& d) const;
    Bytes PrintedLines(const SimTransaction& t, const Delta& d) const;
    SimTransaction* Target(uint64_t requestHandle, bool allowClosed);
    void Print(SimTransaction& t, const std::string& text, uint32_t flag = 0);
    bool FaultActive(ReceiptFault f);
    bool PostProcess(Bytes* answer);

    mutable std::mutex m_;
    SimTransaction open_;
    bool isOpen_ = false;
    SimTransaction last_;
    bool haveLast_ = false;
    uint64_t nextHandle_ = 0x5A4C000000000001ull;
    uint32_t nextUid_ = 1;
    uint16_t zNo_ = 1, fisNo_ = 1, ejNo_ = 1;
    uint16_t pageItems_ = 32, pagePayments_ = 24, pageLines_ = 64;
    Bytes hashExpiry_;
    bool echoOld_ = true, echoNew_ = true;
    ReceiptFault fault_ = ReceiptFault::None;
    uint32_t faultCode_ = 0;
    int faultTimes_ = 0;
    int faultSkip_ = 0;
    bool wrongFamilyPending_ = false;
    std::vector<SimFiscalRequest> seen_;
    int statusCount_ = 0;
};

// Amount in kurus as "12,50".
std::string FormatAmount(uint32_t kurus);

}  // namespace simecr
