// JSON forms of the echo (the ECR's status) and of the pairing request and
// response, each of the two pairing records in a text shape and a Base64
// shape. Member tables on the converter frame (VovJsonForms.h).
#include <cstring>

#include "VovJson.h"
#include "VovJsonForms.h"
#include "VovUtil.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkPairing.h"

namespace jsonform {

namespace {

// JSON_FIELD expands to two arguments, the field's offset and its width, so a row ties a JSON key
// to a place in the record and the two can be named apart.
const FormMember kEchoCashierRows[] = {
    UInt("index", JSON_FIELD(ST_CASHIER, index)),
    UInt("flags", JSON_FIELD(ST_CASHIER, flags)),
    Text("name", JSON_FIELD(ST_CASHIER, name)),
};
// The nested tables stand before kEchoRows because its Object rows take their addresses.
constexpr FormTable kEchoCashier = Table(kEchoCashierRows);
const FormMember kEchoDateRows[] = {
    UInt("day", JSON_FIELD(ST_ECHO_DATE, day)),
    UInt("month", JSON_FIELD(ST_ECHO_DATE, month)),
    UInt("year", JSON_FIELD(ST_ECHO_DATE, year)),
};
constexpr FormTable kEchoDate = Table(kEchoDateRows);
const FormMember kEchoTimeRows[] = {
    UInt("second", JSON_FIELD(ST_ECHO_TIME, second)),
    UInt("minute", JSON_FIELD(ST_ECHO_TIME, minute)),
    UInt("hour", JSON_FIELD(ST_ECHO_TIME, hour)),
};
constexpr FormTable kEchoTime = Table(kEchoTimeRows);

// Version 0 names the two version texts differently and stops there.
const FormMember kEchoRows[] = {
    UInt("retcode", JSON_FIELD(ST_ECHO, retcode)),
    UInt("status", JSON_FIELD(ST_ECHO, status)),
    Base64("kvc", JSON_FIELD(ST_ECHO, kvc)),
    UInt("ecrMode", JSON_FIELD(ST_ECHO, ecrMode)),
    UInt("mtuSize", JSON_FIELD(ST_ECHO, mtuSize)),
    Text("szEcrVersion", JSON_FIELD(ST_ECHO, szEcrVersion)).From(1),
    Text("szEcrNewVersion", JSON_FIELD(ST_ECHO, szEcrNewVersion)).From(1),
    Text("ecrVersion", JSON_FIELD(ST_ECHO, szEcrVersion)).Upto(0),
    Text("ecrNewVersion", JSON_FIELD(ST_ECHO, szEcrNewVersion)).Upto(0),
    UInt("EkuNo", JSON_FIELD(ST_ECHO, EkuNo)).From(1),
    UInt("ZNo", JSON_FIELD(ST_ECHO, ZNo)).From(1),
    UInt("FisNo", JSON_FIELD(ST_ECHO, FisNo)).From(1),
    UInt("Handle", JSON_FIELD(ST_ECHO, Handle)).From(1),
    Base64("UniqueID", JSON_FIELD(ST_ECHO, UniqueID)).From(1),
    Object("activeCashier", JSON_FIELD(ST_ECHO, activeCashier), &kEchoCashier),
    Object("date", JSON_FIELD(ST_ECHO, date), &kEchoDate),
    Object("time", JSON_FIELD(ST_ECHO, time), &kEchoTime),
};
// activeCashier, date and time carry no version bound, so they go out in both forms. Version 0
// therefore has ten members and version 1 has fifteen: the two version texts change names, and
// EkuNo, ZNo, FisNo, Handle and UniqueID join.
constexpr FormTable kEcho = Table(kEchoRows);
// The reader's texts are null because the echo is only written here. Each LineArgs value must
// agree with the %d places of the text before it: Max supplies the one in the start line.
const FormTexts kEchoTexts{
    nullptr, nullptr, LineArgs::None,
    "ECHO TO JSON START >>>> Max=%d", LineArgs::Max, "ECHO TO JSON END <<<<<<", LineArgs::None,
};

// A request field from its Base64 member (altKey, decoded with the row's
// own capacity) or, without one, from its text member.
const CVovJsonNode* Base64OrText(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, bool& text) {
    // The Base64 key is looked up first, so it wins when an object carries both keys.
    const CVovJsonNode* node = obj->FindMember(m.altKey);
    // This is also true when neither key is found, so callers must test the returned node before
    // they act on it.
    text = node == nullptr;
    if (node) return node;
    MemberNotFound(c, m.altKey);
    // Only the szProcOrderNumber row asks for this step. An object without In_ProcOrderNum is
    // reported as shape 1, whichever form its later members take, since each row still looks for
    // both of its keys.
    if (m.step == VersionStep::SetIfMissing) c.version = m.stepValue;
    return obj->FindMember(m.key);
}

// Stores one member in the form Base64OrText found it. When neither key is there the result is
// false, unless the row is optional, as szExternalDeviceModel is; the field is then left alone.
bool ReadPairField(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, uint8_t* rec) {
    bool text = false;
    const CVovJsonNode* node = Base64OrText(c, m, obj, text);
    if (!node) {
        MemberNotFound(c, m.key);
        return m.need == Need::Optional;
    }
    char* field = reinterpret_cast<char*>(rec + m.offset);
    if (text) {
        // The two forms have separate bounds: text is cut to the row's textSize, Base64 to the
        // row's element, which PairRow sets to 6 or 16.
        CopyStringBounded(field, node->GetString(), m.textSize);
    } else {
        node->GetBinary(field, m.element);
    }
    return true;
}

// The Base64 date and time are packed BCD: three bytes, six digits.
bool ReadPairDigits(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, uint8_t* rec) {
    bool text = false;
    const CVovJsonNode* node = Base64OrText(c, m, obj, text);
    if (!node) {
        MemberNotFound(c, m.key);
        // Need is not consulted here, unlike in ReadPairField: a missing date or time fails even
        // if its row were marked optional.
        return false;
    }
    char* field = reinterpret_cast<char*>(rec + m.offset);
    if (text) {
        CopyStringBounded(field, node->GetString(), m.textSize);
        return true;
    }
    // The buffer matches the row's capacity of 6, although the six digits use only its first three
    // bytes. For example, the bytes 24 07 15 in hex stand for the digits 240715. It starts zeroed
    // so that a shorter value leaves zero digits and not stray memory.
    uint8_t scratch[6] = {};
    node->GetBinary(scratch, m.element);
    BcdToDigits(field, scratch, 6);
    return true;
}
// Fills the write slot of the pairing request hooks, so writing such a row would add no member.
void WriteNothing(WriteContext&, const FormMember&, CVovJsonNode*, const uint8_t*) {}

const FormHook kPairField{"PairField", ReadPairField, WriteNothing};
const FormHook kPairDigits{"PairDigits", ReadPairDigits, WriteNothing};

// Builds a row with two keys: the text key becomes the row's key and the Base64 key its altKey,
// which is the order Base64OrText relies on.
constexpr FormMember PairRow(const char* text, const char* base64, uint32_t offset, FieldWidth width,
                             uint16_t capacity, const FormHook* h) {
    FormMember m = Hooked(text, base64, offset, width, h);
    // The Base64 capacity is kept apart from the field's width, so the form's limit can stay at 16
    // bytes where the record's field has another width.
    m.element = capacity;
    return m;
}
// One PAIR(f) fills both the offset and the width parameter of PairRow, which is why the rows
// below seem to pass one argument too few.
#define PAIR(f) JSON_FIELD(ST_PAIRING_REQUEST, f)

const FormMember kPairingRequestRows[] = {
    PairRow("szProcOrderNumber", "In_ProcOrderNum", PAIR(szProcOrderNumber), 6, &kPairField).SetsIfMissing(1),
    PairRow("szProcDate", "In_ProcDate", PAIR(szProcDate), 6, &kPairDigits),
    PairRow("szProcTime", "In_ProcTime", PAIR(szProcTime), 6, &kPairDigits),
    PairRow("szExternalDeviceBrand", "In_DeviceBrand", PAIR(szExternalDeviceBrand), 16, &kPairField),
    PairRow("szExternalDeviceModel", "In_DeviceModel", PAIR(szExternalDeviceModel), 16, &kPairField).Optional(),
    PairRow("szExternalDeviceSerialNumber", "In_DeviceSerialNum", PAIR(szExternalDeviceSerialNumber), 16, &kPairField),
    // The field keeps its landed width; the form's text and Base64 bounds hold.
    PairRow("szEcrSerialNumber", "In_DeviceEcrRegisterNo", PAIR(szEcrSerialNumber), 16, &kPairField).TextSize(16),
};
constexpr FormTable kPairingRequest = Table(kPairingRequestRows);
const FormTexts kPairingRequestTexts{
    "JSON TO PAIR START >>>>", "JSON TO PAIR END <<<<<<", LineArgs::None, nullptr, LineArgs::None, nullptr, LineArgs::None,
};

// The Base64 shape's answer: zero blocks where the caller's device sent
// its process data and keys, the error code in packed BCD.
const uint8_t kZeroBlock[256] = {};
// The length comes from the row's element and the record is not looked at. No row may ask for more
// than the 256 bytes of kZeroBlock; Out_OKCCert and Out_DHp ask for exactly that many.
void WriteZeroBytes(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t*) {
    if (!obj->AddBinary(m.key, kZeroBlock, m.element)) c.failed = true;
}
// Gives the error code as four BCD bytes, room for eight decimal digits. Both WriteErrorCodeBcd
// and WriteVersionBlock take their bytes from here, so the members agree.
void ErrorCodeBcd(const uint8_t* rec, uint8_t (&bcd)[4]) {
    uint32_t code;
    // Copying the bytes out avoids any demand on the alignment of rec. It takes four bytes, so
    // ErrorCode has to stay a 32-bit field.
    memcpy(&code, rec + offsetof(ST_PAIRING_RESPONSE, ErrorCode), sizeof code);
    IntToBcd(code, bcd, sizeof bcd);
}
// Out_ErrorRespCode and Out_StatusCode both come through here and so carry the same four bytes.
// The row's offset is not used; ErrorCodeBcd finds the field itself.
void WriteErrorCodeBcd(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    uint8_t bcd[4];
    ErrorCodeBcd(rec, bcd);
    if (!obj->AddBinary(m.key, bcd, sizeof bcd)) c.failed = true;
}
// The version text with its terminator over a block that starts with the
// error code's BCD bytes.
void WriteVersionBlock(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    uint8_t block[16] = {};
    uint8_t bcd[4];
    ErrorCodeBcd(rec, bcd);
    // The BCD bytes must go in before the text, which then overwrites as many of them as it needs.
    memcpy(block, bcd, sizeof bcd);
    const char* version = reinterpret_cast<const char*>(rec + m.offset);
    // The length is bounded by the field's width because a full field may have no terminator. The
    // copy below relies on that width not exceeding the 16 bytes of the block.
    const size_t n = strnlen(version, m.width);
    memcpy(block, version, n);
    // A text of 16 characters fills the block and gets no terminator. With the text "12" the block
    // holds '1', '2', 0, then the last BCD byte, then zeros; from three characters on, no BCD byte
    // is left.
    if (n < sizeof block) block[n] = 0;
    if (!obj->AddBinary(m.key, block, sizeof block)) c.failed = true;
}
// Returns true so that a row without a reader does not count as a failed read.
bool ReadNothing(ReadContext&, const FormMember&, const CVovJsonNode*, uint8_t*) { return true; }
const FormHook kZeroBytes{"ZeroBytes", ReadNothing, WriteZeroBytes};
const FormHook kErrorCodeBcd{"ErrorCodeBcd", ReadNothing, WriteErrorCodeBcd};
const FormHook kVersionBlock{"VersionBlock", ReadNothing, WriteVersionBlock};

// Offset and width are 0 because these members have no field behind them; n travels in element,
// where WriteZeroBytes looks for the length.
constexpr FormMember Zeros(const char* key, uint16_t n) {
    FormMember m = Hooked(key, nullptr, 0, 0, &kZeroBytes);
    m.element = n;
    return m;
}
#define PRS(f) JSON_FIELD(ST_PAIRING_RESPONSE, f)

// Shape 0 (Base64) up to version 0, the text shape from 1.
const FormMember kPairingResponseRows[] = {
    UInt("ErrorCode", PRS(ErrorCode)).From(1),
    Text("szEcrBrand", PRS(szEcrBrand)).From(1),
    Text("szEcrModel", PRS(szEcrModel)).From(1),
    Text("szEcrSerialNumber", PRS(szEcrSerialNumber)).From(1),
    Text("szVersionNumber", PRS(szVersionNumber)).From(1),
    Text("szNewVersionNumber", PRS(szNewVersionNumber)).From(1),
    Text("szHashFirstDate", PRS(szHashFirstDate)).From(1),
    Text("szHashLastDate", PRS(szHashLastDate)).From(1),
    Text("szHashExpireDate", PRS(szHashExpireDate)).From(1),
    Zeros("Out_ProcOrderNum", 6).Upto(0),
    Zeros("Out_ProcDate", 6).Upto(0),
    Zeros("Out_ProcTime", 6).Upto(0),
    Base64("Out_DeviceBrand", PRS(szEcrBrand)).Upto(0),
    Base64("Out_DeviceModel", PRS(szEcrModel)).Upto(0),
    Base64("Out_DeviceSerialNum", PRS(szEcrSerialNumber)).Upto(0),
    Zeros("Out_OKCCert", 256).Upto(0),
    Zeros("Out_DHp", 256).Upto(0),
    Zeros("Out_DHg", 2).Upto(0),
    Hooked("Out_ErrorRespCode", nullptr, PRS(ErrorCode), &kErrorCodeBcd).Upto(0),
    Hooked("Out_StatusCode", nullptr, PRS(ErrorCode), &kErrorCodeBcd).Upto(0),
    Hooked("Out_VersionNumber", nullptr, PRS(szVersionNumber), &kVersionBlock).Upto(0),
};
constexpr FormTable kPairingResponse = Table(kPairingResponseRows);
const FormTexts kPairingResponseTexts{
    nullptr, nullptr, LineArgs::None,
    "PAIRING RESPONSE TO JSON START >>>> Max=%d", LineArgs::Max, "PAIRING RESPONSE TO JSON END <<<<<<", LineArgs::None,
};

}  // namespace

const FormRecord kEchoForm{&kEcho, &kEchoTexts, sizeof(ST_ECHO), false, 0, nullptr, nullptr};
// The version slot carries the shape report, untouched until the text parsed.
const FormRecord kPairingRequestForm{&kPairingRequest, &kPairingRequestTexts, sizeof(ST_PAIRING_REQUEST), true, kKeepVersion,
                                     nullptr, nullptr};
const FormRecord kPairingResponseForm{&kPairingResponse, &kPairingResponseTexts, sizeof(ST_PAIRING_RESPONSE), false,
                                      0, nullptr, nullptr};

}  // namespace jsonform

using namespace jsonform;

// The version selects the rows: 0 gives ecrVersion and ecrNewVersion, 1 gives the "sz" names and
// the counters.
bool EchoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_ECHO* echo, int32_t version) {
    return WriteRecord(kEchoForm, intf, buf, max, echo, version);
}
bool JsonToPairingRequest(CVovInterface* intf, const char* text, ST_PAIRING_REQUEST* request, uint8_t* shape) {
    // The start value -1 marks "nothing reported", so the caller's shape stays as it was when the
    // reader never got to set one. The shape does not depend on ok: it can be set even though the
    // read failed on a later member. A null shape is allowed.
    int32_t found = -1;
    const bool ok = ReadRecord(kPairingRequestForm, intf, text, request, &found);
    if (shape && found >= 0) *shape = static_cast<uint8_t>(found);
    return ok;
}
bool PairingResponseToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PAIRING_RESPONSE* response,
                           uint8_t shape) {
    // Every shape other than 0 is folded to version 1, the text form, so the shape taken from the
    // request can be passed back here as it is.
    return WriteRecord(kPairingResponseForm, intf, buf, max, response, shape != 0 ? 1 : 0);
}
