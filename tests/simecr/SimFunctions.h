// Simulated ECR, function half: the numbered functions behind the function
// request (0xFF8B83, or 0xFF8A83 when the ECR allows plain types), the data
// items of the reset window, VAT rates, NACE codes, last transaction and
// drawer (0xFF8A80 / 0xFF8A81 naming those tags), and the payment ticket
// command (sub-command 30 of the fiscal-printer mode). Any SimEcr routes them
// here once the model is attached (SimEcr::AttachFunctions), beside the data
// model and the receipts.
//
// Functions are a table of handlers keyed by number; a number without one
// answers the result code only. Every request body is recorded for byte
// checks. Fault switches (a table) turn the answers wrong in the ways the
// library must survive; BUSY and delays are the transport's (FaultPlan).
//
// Test equipment: it encodes with the test side's own TLV code and writes
// the tags whose second byte has bit 7 set in three bytes (00 80 8B), as the
// ECR does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "SimEcr.h"

namespace simecr {

enum class FunctionFault {
    None,
    WrongFamily,      // the answer's type is 0xFF8E80 (0xFF8E83 for the data items)
    NoErrorCode,      // DFEF06 left out
    ErrorCode,        // DFEF06 = faultCode (the refund adds its error pairs)
    TwoByteTags,      // tags with bit 7 in their second byte written in 2 bytes
    Selectors,        // P16 detail selectors 8, 12, 4 and 255
    VatCount9,        // DM KDV_GrupAdedi 9 with nine VAT groups
    VatCount255,      // DM KDV_GrupAdedi 255 with nine VAT groups
    DateBytesFF,      // DM and P16 date and time bytes all 0xFF
    ElevenGroups,     // the payment ticket answered with 11 reply groups
    ManyBanks,        // the batch reports 1500 banks with 1500 rows
};

// One request as the model saw it.
struct SimFunctionCall {
    uint32_t type = 0;                 // without the compression bit
    uint32_t number = 0;               // DFED13 (0 for data items and the ticket)
    Bytes body;                        // the request's command TLVs
};

class SimFunctions {
public:
    SimFunctions();

    // Routes the function, item and payment-ticket requests of ecr here.
    void Attach(SimEcr& ecr);

    // ---- Switches ----
    // The TLVs a function answers with (after the header group), replacing
    // its handler; the result code it answers with.
    void SetAnswer(uint32_t number, const Bytes& tlvs);
    void SetCode(uint32_t number, uint16_t code);
    // A data item's value (0xFF8A80 answers it; 0xFF8A81 stores it). Absent
    // items are left out of the answer.
    void SetItem(uint32_t tag, const Bytes& value);
    void DropItem(uint32_t tag);
    Bytes Item(uint32_t tag) const;
    // Extra TLVs of the last-transaction answer beside DFED3F.
    void SetLastTransGroups(const Bytes& tlvs);
    void SetFault(FunctionFault f, uint16_t code = 2083);

    // ---- Observations ----
    std::vector<SimFunctionCall> Calls() const;
    SimFunctionCall LastCall() const;
    size_t CallCount() const;

    // ---- Answers the handlers give (the benchmark and the fuzz seeds use them) ----
    static Bytes ZReport(FunctionFault f = FunctionFault::None);
    static Bytes ZReportP16(FunctionFault f = FunctionFault::None);
    static Bytes DmReport(FunctionFault f = FunctionFault::None);
    static Bytes LastTrans(size_t payments);
    // One TLV as the ECR writes it: a tag above 0xFF with bit 7 in its
    // second byte in three bytes with a leading 00 (unless twoByte).
    static Bytes Tlv(uint32_t tag, const Bytes& value, bool twoByte = false);

    // ---- Called by SimEcr under its lock ----
    bool Serves(const SimRequest& request) const;
    void OnRequest(const SimRequest& request, SimAnswer* answer);

private:
    using Handler = std::function<Bytes(const std::vector<TlvItem>& body, uint16_t* code)>;
    Bytes Function(uint32_t number, const std::vector<TlvItem>& body, uint16_t* code);
    Bytes DataItems(uint32_t type, const std::vector<TlvItem>& body, uint16_t* code);
    Bytes PaymentTicket(const std::vector<TlvItem>& body);

    mutable std::mutex m_;
    std::map<uint32_t, Handler> handlers_;
    std::map<uint32_t, Bytes> answers_;
    std::map<uint32_t, uint16_t> codes_;
    std::map<uint32_t, Bytes> items_;
    Bytes lastTransGroups_;
    FunctionFault fault_ = FunctionFault::None;
    uint16_t faultCode_ = 2083;
    std::vector<SimFunctionCall> calls_;
};

}  // namespace simecr
