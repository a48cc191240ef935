// ECR function commands over the command frame: what the function exports
// (Function.cpp) and the report readers (FunctionReports.cpp) share.
//
// A function command is a RequestDef row (message 0xFF8B83, answer check
// CheckFunctionResponse) whose body begins with the function number; its
// arguments are GroupWriter calls and its answer a field table read by the
// frame's ReadFields at record offsets. Call() runs one such request with a
// body closure and an answer closure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FiscalFrame.h"
#include "GetEcr.h"
#include "ZepLinkFunctions.h"
#include "ZepLinkNames.h"

namespace function {

constexpr uint32_t kFunctionType = ZAD3_EXT_DEVICE_FUNC_REQ_E;
constexpr int32_t kShortTimeout = 10000;
constexpr uint16_t kReportArea = 12288;     // a report group is read over this much
constexpr uint16_t kRecordArea = 6144;      // a detail record or entry group

constexpr uint16_t Off(size_t o) { return static_cast<uint16_t>(o); }

template <size_t N>
constexpr uint8_t Count(const fiscal::AnswerField (&)[N]) {
    return static_cast<uint8_t>(N);
}

// A field read raw into n bytes of a record member; as BCD of n bytes into
// the member (or into room bytes of it).
#define FN_RAW(type, tag, member, n) \
    {tag, 0, fiscal::AnswerForm::Raw, 0, false, 0, function::Off(offsetof(type, member)), n}
#define FN_BCD_IN(type, tag, member, n, room) \
    {tag, 0, fiscal::AnswerForm::Bcd, n, false, 0, function::Off(offsetof(type, member)), room}
#define FN_BCD(type, tag, member, n) FN_BCD_IN(type, tag, member, n, sizeof(((type*)nullptr)->member))

// The function answer check: another family than the request's 0x824, no
// result code 0x823, else the ECR's result.
inline uint32_t CheckFunctionResponse(uint32_t requestType, uint32_t replyType, const uint8_t* body,
                                      uint16_t len) {
    return ecrdata::CheckFamilyAndResult(requestType, replyType, body, len);
}

constexpr fiscal::RequestDef FunctionRow(const char* sub, const char* source) {
    return fiscal::RequestDef{sub, sub, fiscal::kNoHandleTlv, 0, kFunctionType, CheckFunctionResponse, source};
}

constexpr fiscal::ExportDef FunctionExport(const char* name, const char* source) {
    return fiscal::ExportDef{name, false, false, false, nullptr, false, source, nullptr, 0};
}

// The report request of a function number from its parameters: each TLV
// only when its field is given.
void WriteReportRequest(fiscal::GroupWriter& w, uint32_t number, const ST_FUNCTION_PARAMETERS& p);

// One request: body(GroupWriter&) writes the TLVs; read(result, answer, len)
// runs on a result of 0 and gives the final one.
template <typename Body, typename Read>
uint32_t Call(CVovInterface* itf, uint8_t* buf, const fiscal::RequestDef& def, int32_t timeout, const Body& body,
              Read& read) {
    return ecrdata::RunDataRequest(
        itf, buf, def,
        [](uint8_t* out, int32_t max, const void* self) {
            fiscal::GroupWriter w = ecrdata::BodyWriter(out, max);
            (*static_cast<const Body*>(self))(w);
            return ecrdata::BodyLength(w, max);
        },
        &body,
        [](uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
            return (*static_cast<Read*>(ctx))(result, answer, len);
        },
        &read, timeout);
}

template <typename Body>
uint32_t Call(CVovInterface* itf, uint8_t* buf, const fiscal::RequestDef& def, int32_t timeout, const Body& body) {
    auto none = [](uint32_t result, const uint8_t*, uint16_t) { return result; };
    return Call(itf, buf, def, timeout, body, none);
}

// A group's value found at its occurrence by a cursor walking once: the
// next one, bounded by area bytes.
struct Found {
    const uint8_t* value = nullptr;
    uint16_t length = 0;
};
inline uint16_t Bounded(uint16_t length, uint16_t area) { return length < area ? length : area; }

// The lists a decoder reads, noted as it reads them: once one holds a TLV
// whose length runs past it the answer is malformed, and the decoder's
// result is 0x823 with what it read kept.
class Cuts {
public:
    void List(const uint8_t* list, size_t len) { cut_ = cut_ || fiscal::ListCut(list, len); }
    // A group found in full, before it is bounded by its area.
    const Found& operator()(const Found& g) {
        List(g.value, g.length);
        return g;
    }
    uint32_t Result(uint32_t rc = 0) const { return rc == 0 && cut_ ? APP_ERR_MISSING_PARAMETER : rc; }

private:
    bool cut_ = false;
};

// Reads fields from a list into record (slot 0).
uint32_t ReadInto(const fiscal::AnswerField* fields, uint8_t count, void* record, uint16_t room,
                  const uint8_t* list, uint16_t len);

// The value of tag (occurrence 1) in list; false when absent.
bool FindValue(uint32_t tag, const uint8_t* list, uint16_t len, Found* out);

// The answer decoders over a body already held (the fuzz target and the
// benchmark drive them this way); each gives the reader's result.
uint32_t DecodeZReport(const uint8_t* answer, uint16_t len, ST_Z_REPORT* report);
uint32_t DecodeZReportP16(const uint8_t* answer, uint16_t len, ST_Z_REPORT_P16* report);
uint32_t DecodeDmReport(const uint8_t* answer, uint16_t len, ST_DM_REPORT* report);
uint32_t DecodeRefundErrors(const uint8_t* answer, uint16_t len, ST_PAYMENT_RESPONSE* response);
uint32_t DecodePaymentAnswer(const uint8_t* answer, uint16_t len, ST_PAYMENT_RESPONSE* response);
uint32_t DecodeInquiry(const uint8_t* answer, uint16_t len, ST_TRANS_INQUIRY* inquiry);
uint32_t DecodeUniqueIds(const uint8_t* answer, uint16_t len, ST_UNIQUE_ID* ids, uint16_t capacity,
                         uint16_t* total, uint16_t* count);
uint32_t DecodeBanks(const uint8_t* answer, uint16_t len, uint16_t* count, ST_MULTIPLE_BANK_RESPONSE* banks,
                     uint16_t capacity);
uint32_t DecodeLastTrans(const uint8_t* answer, uint16_t len, ST_LAST_TRANS_INFO* info);

// FP3_FunctionBankingBatch with the number of results the caller's array
// holds (the export's is 1024): the count keeps the ECR's number, no result
// beyond the capacity is written.
uint32_t BankingBatch(uint32_t hInt, uint16_t bkmId, uint16_t* bankCount, ST_MULTIPLE_BANK_RESPONSE* banks,
                      uint16_t capacity, uint32_t timeOut);

}  // namespace function
