// ECR data and set-data requests: what the getters (GetEcr.cpp) and the
// setters (SetEcr.cpp) share over the command frame.
#pragma once

#include <cstdint>

#include "FiscalFrame.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkNames.h"

namespace ecrdata {

constexpr uint32_t kGetDataType = ZAD3_EXT_DEVICE_GET_DATA_REQ;
constexpr uint32_t kSetDataType = ZAD3_EXT_DEVICE_SET_DATA_REQ_E;
// Data and set-data requests wait this long; the few that take the
// caller's time-out say so.
constexpr int32_t kFixedTimeout = 10000;
constexpr uint32_t kFamilyMask = 0xFFF0FF;

// Tags of the VAS lists that the tag-name table has no names for.
constexpr uint32_t kTagVasAppStatus = 0xDFEE88;
constexpr uint32_t kTagVasAppFlag = 0xDFEE89;
constexpr uint32_t kTagVasPaymentCount = 0xDFEE8A;
constexpr uint32_t kTagVasPaymentName = 0xDFEE8B;
constexpr uint32_t kTagVasPaymentType = 0xDFEE8C;

// The answer check of both families: another family than the request's
// gives 0x824, no result code 0x823, else the ECR's result (its first two
// bytes of packed BCD).
uint32_t CheckFamilyAndResult(uint32_t requestType, uint32_t replyType, const uint8_t* body, uint16_t len);

// A body built with a GroupWriter as a request builder returns it: its
// length, or the whole room when something did not fit (the frame then
// refuses it with 0xF03E and nothing is sent).
inline int32_t BodyLength(const fiscal::GroupWriter& w, int32_t maxSize) {
    return w.Full() ? maxSize : static_cast<int32_t>(w.Length());
}

// The work buffer as a body writer.
inline fiscal::GroupWriter BodyWriter(uint8_t* buf, int32_t maxSize) {
    return fiscal::GroupWriter(buf, static_cast<uint16_t>(maxSize < 0 ? 0 : (maxSize > 0xFFFF ? 0xFFFF : maxSize)));
}

// One request over the frame: no handle TLV, the row's type and check,
// then read (when not null) on a result of 0.
uint32_t RunDataRequest(CVovInterface* itf, uint8_t* buf, const fiscal::RequestDef& def, fiscal::BuildFn build,
                        const void* args, fiscal::AnswerHook read, void* ctx, int32_t timeout);

}  // namespace ecrdata

// The set-data answer check (no trace line): the answer of the request's
// family and its result code.
uint32_t parse_SetEcr(uint32_t requestType, uint32_t answerType, const uint8_t* body, uint16_t len);

// The application-function command group at buffer: its length, or
// MaxSize + 1 when it does not fit (its content in 24576 bytes, the group
// below MaxSize).
int32_t prepare_SetupApplicationFunction(uint8_t* buffer, int32_t MaxSize, const char* name1, uint32_t id1,
                                         const char* name2, uint32_t id2, uint32_t version, uint32_t flag,
                                         const uint8_t* value, uint16_t valueLen);

namespace ecrdata {

// The getters' answer readers on an answer body already held (the fuzz
// target drives them this way). records hold rows records of the reader's
// type (4 profiles; 35, 32 and 1 for the VAS, loyalty and payment-service
// lists); first and second receive the counts, current the cashier index;
// the result is the reader's.
// parse_GetEcr's walk without its trace lines and record conversion. With
// lengthStored a command group's lengthOfData becomes the bytes stored
// rather than the item's full length (the JSON forms report that).
uint32_t ParseGetEcr(ST_MULTIPLE_RETURN_CODE* records, uint16_t n, uint16_t* count, uint32_t replyTag,
                     const uint8_t* reply, uint16_t len, bool lengthStored);
// The most records ParseGetEcr can fill from this answer (each takes a TLV
// of its body): more would only be allocated and left empty.
uint16_t MostRecords(uint32_t replyTag, const uint8_t* reply, uint16_t len);

enum class DataReader : uint8_t {
    TaxRates, Departments, DepartmentsEx, Cashiers, TicketHeader, Plu, Profiles, VasApps, Loyalty,
    PaymentServices, Banks, ReaderCount
};
uint32_t ReadDataAnswer(DataReader reader, const uint8_t* answer, uint16_t len, void* records, uint8_t rows,
                        uint8_t* first, uint8_t* second, uint16_t* current);

}  // namespace ecrdata
