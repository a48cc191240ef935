// JSON forms of the record lists of messages and answers: user message
// lines (short and long), cashiers, per-sub-command return records. Member
// tables on the converter frame (VovJsonForms.h).
#include <cstring>

#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkFiscal.h"

namespace jsonform {

namespace {

// Shared by the short and the long user message list, so their start and end trace lines look the
// same. The write start line carries a %d, which is why its args are Max; the other lines take no
// value.
const FormTexts kUserMessageTexts{
    "JSON TO User Message START >>>>", "JSON TO User Message END <<<<<<", LineArgs::None,
    "User Message TO JSON START >>>> Max=%d", LineArgs::Max, "User Message TO JSON END <<<<<<", LineArgs::None,
};

// The writers give the whole text field as Base64, the readers take text.
const FormMember kUserMessageRows[] = {
    UInt("flag", JSON_FIELD(ST_USER_MESSAGE, flag)),
    UInt("len", JSON_FIELD(ST_USER_MESSAGE, len)),
    Row("message", Kind::Base64OutTextIn, JSON_FIELD(ST_USER_MESSAGE, message)),
};
// Table() sets no reading order and no hook before the rows, so members are read in the same order
// as they are written.
constexpr FormTable kUserMessage = Table(kUserMessageRows);

// Same keys and kinds as the short form; only the offsets and widths come from ST_USER_MESSAGE_EX.
// A key changed in one table has to change in the other for the two forms to keep the same JSON
// shape.
const FormMember kUserMessageExRows[] = {
    UInt("flag", JSON_FIELD(ST_USER_MESSAGE_EX, flag)),
    UInt("len", JSON_FIELD(ST_USER_MESSAGE_EX, len)),
    Row("message", Kind::Base64OutTextIn, JSON_FIELD(ST_USER_MESSAGE_EX, message)),
};
constexpr FormTable kUserMessageEx = Table(kUserMessageExRows);

// No row has a modifier, so each member is required when reading and written for any version. The
// text size of name is its field width, so the reader keeps at most one character less than that.
const FormMember kCashierRows[] = {
    UInt("flags", JSON_FIELD(ST_CASHIER, flags)),
    UInt("index", JSON_FIELD(ST_CASHIER, index)),
    Text("name", JSON_FIELD(ST_CASHIER, name)),
};
constexpr FormTable kCashier = Table(kCashierRows);
const FormTexts kCashierTexts{
    "JSON TO Cashier START >>>>", "JSON TO Cashier END <<<<<<", LineArgs::None,
    "Cashier TO JSON START >>>> Max=%d", LineArgs::Max, "Cashier TO JSON END <<<<<<", LineArgs::None,
};

// The data block of a return record: at most what its area holds, however
// long the answer's item said it was.
void WriteReturnData(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    const ST_MULTIPLE_RETURN_CODE& r = *reinterpret_cast<const ST_MULTIPLE_RETURN_CODE*>(rec);
    // A record without a data pointer just lacks the member; this does not count as a failure.
    if (!r.pData) return;
    // The extra argument given to WriteList by MultipleReturnCodesToJson: one capacity per list
    // entry, found by the entry's index.
    const uint32_t* capacities = static_cast<const uint32_t*>(c.arg);
    uint32_t n = r.lengthOfData;
    const uint32_t capacity = capacities ? capacities[c.entry] : 0;
    // With lengthOfData 500 and a capacity of 256, 256 bytes are written, while the lengthOfData
    // member still says 500. Without a capacity table the limit is 0, so no data byte is taken.
    if (n > capacity) n = capacity;
    if (!obj->AddBinary(m.key, r.pData, static_cast<uint16_t>(n))) c.failed = true;
}
// Returns true because false from a read hook would fail the reader; the record's pData stays
// untouched.
bool ReadNoData(ReadContext&, const FormMember&, const CVovJsonNode*, uint8_t*) { return true; }
const FormHook kReturnData{"ReturnData", ReadNoData, WriteReturnData};

// The width JSON_FIELD gives for pData is that of the pointer, not of the data behind it, so the
// hook works out the byte count itself.
const FormMember kReturnCodeRows[] = {
    UInt("indexOfSubCommand", JSON_FIELD(ST_MULTIPLE_RETURN_CODE, indexOfSubCommand)),
    UInt("lengthOfData", JSON_FIELD(ST_MULTIPLE_RETURN_CODE, lengthOfData)),
    UInt("retcode", JSON_FIELD(ST_MULTIPLE_RETURN_CODE, retcode)),
    UInt("subCommand", JSON_FIELD(ST_MULTIPLE_RETURN_CODE, subCommand)),
    UInt("tag", JSON_FIELD(ST_MULTIPLE_RETURN_CODE, tag)),
    Hooked("pData", nullptr, JSON_FIELD(ST_MULTIPLE_RETURN_CODE, pData), &kReturnData).WriterOnly(),
};
constexpr FormTable kReturnCode = Table(kReturnCodeRows);
const FormTexts kReturnCodeTexts{
    "JSON TO MULTIPLE RETURN CODE START >>>>", "JSON TO MULTIPLE RETURN CODE END <<<<<<", LineArgs::None,
    "MULTIPLE RETURN CODE TO JSON START >>>> Max=%d", LineArgs::Max, "MULTIPLE RETURN CODE TO JSON END <<<<<<",
    LineArgs::None,
};

// The list's writeIf test: an entry with sub-command index 0 is left out, so the written array can
// be shorter than count.
bool ReturnCodeUsed(const uint8_t* entry) {
    return reinterpret_cast<const ST_MULTIPLE_RETURN_CODE*>(entry)->indexOfSubCommand != 0;
}

}  // namespace

const FormRecord kUserMessageList{&kUserMessage, &kUserMessageTexts, sizeof(ST_USER_MESSAGE), true, 0,
                                  "stUserMessage", "UserMessage Can't Create!"};
// Label and trace lines match the short list; the table and the entry size, which must belong to
// the same struct, are what differ.
const FormRecord kUserMessageExList{&kUserMessageEx, &kUserMessageTexts, sizeof(ST_USER_MESSAGE_EX), true, 0,
                                    "stUserMessage", "UserMessage Can't Create!"};
const FormRecord kCashierList{&kCashier, &kCashierTexts, sizeof(ST_CASHIER), true, 0, "stCashier",
                              "Cashier Can't Create!"};
// No line of its own for an element it cannot create; it fails all the same.
const FormRecord kReturnCodeList{&kReturnCode, &kReturnCodeTexts, sizeof(ST_MULTIPLE_RETURN_CODE), true, 0,
                                 "stReturnCode", nullptr, ReturnCodeUsed};

}  // namespace jsonform

using namespace jsonform;

bool JsonToUserMessages(CVovInterface* intf, const char* text, ST_USER_MESSAGE* list, uint8_t count) {
    return ReadList(kUserMessageList, intf, text, list, count, nullptr);
}
bool UserMessagesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_USER_MESSAGE* list, uint8_t count) {
    // Version 0 drops nothing here, as the rows keep the full default version range.
    return WriteList(kUserMessageList, intf, buf, max, list, count, 0);
}
bool JsonToUserMessagesEx(CVovInterface* intf, const char* text, ST_USER_MESSAGE_EX* list, uint8_t count) {
    return ReadList(kUserMessageExList, intf, text, list, count, nullptr);
}
bool UserMessagesExToJson(CVovInterface* intf, char* buf, int32_t max, const ST_USER_MESSAGE_EX* list,
                          uint8_t count) {
    return WriteList(kUserMessageExList, intf, buf, max, list, count, 0);
}
bool JsonToCashiers(CVovInterface* intf, const char* text, ST_CASHIER* list, uint8_t count) {
    return ReadList(kCashierList, intf, text, list, count, nullptr);
}
bool CashiersToJson(CVovInterface* intf, char* buf, int32_t max, const ST_CASHIER* list, uint8_t count) {
    return WriteList(kCashierList, intf, buf, max, list, count, 0);
}
// Fills the numeric members only. The data blocks are not read back, so pData does not point to
// data from the JSON after this call.
bool JsonToMultipleReturnCodes(CVovInterface* intf, const char* text, ST_MULTIPLE_RETURN_CODE* list, int32_t count) {
    return ReadList(kReturnCodeList, intf, text, list, count, nullptr);
}
// A non-null capacities needs an element for each entry of list, giving the bytes available behind
// that entry's pData.
bool MultipleReturnCodesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_MULTIPLE_RETURN_CODE* list,
                               int32_t count, const uint32_t* capacities) {
    return WriteList(kReturnCodeList, intf, buf, max, list, count, 0, capacities);
}
