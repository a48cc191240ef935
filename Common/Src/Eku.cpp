// Electronic journal and module usage: six exports as rows over the command
// frame (see StorageFrame.h). A journal request is DFEF30 with the
// sub-command and the sub-command's own TLVs; its answer is read by a field
// table at record offsets.
#include <cstddef>
#include <cstring>
#include <utility>

#include "StorageFrame.h"
#include "VovUtil.h"
#include "ZepLinkStorage.h"

// Turns calls for journal and module data into tagged requests and spreads the answers over the
// caller's records. An export that takes a record refuses a null pointer, then enters
// JournalExport with a body; the body fills the request group, and RunStorageRequest sends it
// along with ReadJournalHook and a JournalCtx. On result 0 the hook passes the answer to
// ReadJournalAnswer, which picks the field table for the kind of read. The context sits on the
// body's stack, so it is valid for that one request. The tables and request rows are constants,
// and this code keeps no state of its own between calls.
static const char kSourceFile[] = "Common/Src/Eku";

using namespace fiscal;
using namespace storage;

namespace {

// The cast is explicit, so an offset above 65535 would wrap without a diagnostic; the records in
// these tables have to stay below that size.
constexpr uint16_t Off(size_t o) { return static_cast<uint16_t>(o); }

constexpr uint16_t kPing = 0xEC01, kReadInfo = 0xEC03, kReadHeader = 0xEF47, kSeek = 0xEF43, kReadData = 0xEF44;
// Sizes both the local hash area and the text made from it: two digits per byte, so szHash
// receives 64 digits.
constexpr uint16_t kHashBytes = 32;

// One table row: an optional raw field of slot 0, with its offset and size taken from the same
// member, so a row follows when the member moves or grows. The null pointer inside sizeof is never
// evaluated; it merely names the member's type.
#define FIELD(type, tag, field) \
    {tag, 0, AnswerForm::Raw, 0, false, 0, Off(offsetof(type, field)), sizeof(((type*)nullptr)->field)}
// A nested member such as Device.Flash1 gives its offset from the start of the whole record, which
// is why one slot is enough for the nested structs too.
#define INFO(tag, field) FIELD(ST_EKU_MODULE_INFO, tag, field)
#define HEAD(tag, field) FIELD(ST_EKU_HEADER, tag, field)
#define APP(tag, field) FIELD(ST_EKU_APP_INFO, tag, field)
#define USAGE(tag, field) FIELD(ST_MODULE_USAGE_INFO, tag, field)

// The hash (DFEF80) is not here: it goes through a 32-byte area into hex.
const AnswerField kModuleInfoFields[] = {
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_SW_VERS, Device.szSoftVersion),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_HW_VERS, Device.szHardVersion),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_COMPILE_DATE, Device.szCompileDate),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_DESPCRIPTION, Device.szDescription),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_HW_REF, Device.szHardwareReference),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_HW_SERIAL, Device.szHardwareSerial),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_CPU_ID, Device.szCpuID),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_BOOT_VERS, Device.szBootVersion),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_INTEGRITY, Device.Integrity),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_FLASH1, Device.Flash1),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_FLASH2, Device.Flash2),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_FRAM, Device.Fram),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_CPU_CRC, Device.CpuCRC),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_AUTHENTICATE, Device.Authentication),
    INFO(kTagLastRecordDateTime, Eku.LastRecord.DateTime),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_EKU_LAST_RECORD_AMOUNT, Eku.LastRecord.Amount),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_EKU_LAST_RECORD_VAT, Eku.LastRecord.Vat),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_EKU_LAST_RECORD_FNO, Eku.LastRecord.FNo),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_EKU_LAST_RECORD_ZNO, Eku.LastRecord.ZNo),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_EKU_LAST_RECORD_TYPE, Eku.LastRecord.Type),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_EKU_LAST_RECORD_STATUS, Eku.LastRecord.Status),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_MAP_FREE_AREA, Eku.MapFreeArea),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_MAP_USED_AREA, Eku.MapUsedArea),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DATA_FREE_AREA, Eku.DataFreeArea),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_DATA_USED_AREA, Eku.DataUsedArea),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_EKU_HEADER_USED, Eku.HeaderUsed),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_EKU_HEADER_TOTAL, Eku.HeaderTotal),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_EKU_STATUS, Eku.Status),
    INFO(VOD_EXT_DEVICE_MODULE_INFO_EKU_CPU_CRC, Eku.CpuCRC),
};

// The index tag works in both directions: FP3_FunctionEkuReadHeader asks for a header by it, and
// the value in the answer lands in HeaderIndex.
const AnswerField kHeaderFields[] = {
    HEAD(VOD_EXT_DEVICE_HEADER_SICIL_KODU, SicilNo),
    HEAD(VOD_EXT_DEVICE_HEADER_TERM_SERI_NO, TerminalSerialNo),
    HEAD(VOD_EXT_DEVICE_HEADER_URUN_KODU, TerminalProductCode),
    HEAD(VOD_EXT_DEVICE_HEADER_SW_VERSIYON, SoftwareVersion),
    HEAD(VOD_EXT_DEVICE_HEADER_MERCHANT_NAME, MerchantName),
    HEAD(VOD_EXT_DEVICE_HEADER_MERCHANT_ADDRESS, MerchantAddress),
    HEAD(VOD_EXT_DEVICE_HEADER_VAT_OFFICE, VATOffice),
    HEAD(VOD_EXT_DEVICE_HEADER_VAT_NUMBER, VATNumber),
    HEAD(VOD_EXT_DEVICE_HEADER_INIT_DATE_TIME, InitDateTime),
    HEAD(VOD_EXT_DEVICE_HEADER_INIT_Z_NO, InitZNo),
    HEAD(VOD_EXT_DEVICE_HEADER_INIT_F_NO, InitFNo),
    HEAD(VOD_EXT_DEVICE_HEADER_CLOSE_DATE_TIME, CloseDateTime),
    HEAD(VOD_EXT_DEVICE_HEADER_CLOSE_Z_NO, CloseZNo),
    HEAD(VOD_EXT_DEVICE_HEADER_CLOSE_F_NO, CloseFNo),
    HEAD(VOD_EXT_DEVICE_HEADER_ACTIVE, Active),
    HEAD(VOD_EXT_DEVICE_HEADER_EKU_COUNT, EkuCount),
    HEAD(VOD_EXT_DEVICE_HEADER_INDEX, HeaderIndex),
    HEAD(VOD_EXT_DEVICE_HEADER_HEADER_TOTAL, HeaderTotal),
    HEAD(VOD_EXT_DEVICE_HEADER_MERSIS_NO, MersisNo),
    HEAD(VOD_EXT_DEVICE_HEADER_TICARI_SICIL_NO, TicariSicilNo),
    HEAD(VOD_EXT_DEVICE_HEADER_WEB_ADDRESS, WebAddress),
};

// Shared by the seek and the data read. Type, ZNo, FNo, DateTime and DateTimeDelta are also the
// keys a seek sends, so the answer can replace what the caller searched with. BufLen and Buffer
// have no row here and remain the caller's. The RecLen row must stay, since ReadRecordData limits
// its copy by that value.
const AnswerField kAppInfoFields[] = {
    APP(VOD_EXT_DEVICE_APPINFO_AMOUNT, Amount),
    APP(VOD_EXT_DEVICE_APPINFO_VAT, Vat),
    APP(VOD_EXT_DEVICE_APPINFO_RECLEN, RecLen),
    APP(VOD_EXT_DEVICE_APPINFO_REMLEN, RemLen),
    APP(VOD_EXT_DEVICE_APPINFO_Z_NO, ZNo),
    APP(VOD_EXT_DEVICE_APPINFO_F_NO, FNo),
    APP(VOD_EXT_DEVICE_APPINFO_TYPE, Type),
    APP(VOD_EXT_DEVICE_APPINFO_FUNC, Func),
    APP(VOD_EXT_DEVICE_APPINFO_DATE_TIME_COUNT, DateTimeCount),
    APP(VOD_EXT_DEVICE_APPINFO_STATUS, RecordStatus),
    APP(VOD_EXT_DEVICE_APPINFO_DATE_TIME, DateTime),
    APP(VOD_EXT_DEVICE_APPINFO_DATE_TIME_DELTA, DateTimeDelta),
};

// These are the tags of the module info table, but the offsets belong to ST_MODULE_USAGE_INFO, so
// rows cannot be shared between the two tables.
const AnswerField kUsageFields[] = {
    USAGE(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_HW_REF, szHardwareReference),
    USAGE(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_HW_SERIAL, szHardwareSerial),
    USAGE(VOD_EXT_DEVICE_MODULE_INFO_MAP_FREE_AREA, MapFreeArea),
    USAGE(VOD_EXT_DEVICE_MODULE_INFO_MAP_USED_AREA, MapUsedArea),
    USAGE(VOD_EXT_DEVICE_MODULE_INFO_DATA_FREE_AREA, DataFreeArea),
    USAGE(VOD_EXT_DEVICE_MODULE_INFO_DATA_USED_AREA, DataUsedArea),
};

const RequestDef kPingReq = StorageRow("FP3_FunctionEkuPing_Sub", kJournalType, kSourceFile);
const RequestDef kReadInfoReq = StorageRow("FP3_FunctionEkuReadInfo_Sub", kJournalType, kSourceFile);
const RequestDef kReadHeaderReq = StorageRow("FP3_FunctionEkuReadHeader_Sub", kJournalType, kSourceFile);
const RequestDef kSeekReq = StorageRow("FP3_FunctionEkuSeek_Sub", kJournalType, kSourceFile);
const RequestDef kReadDataReq = StorageRow("FP3_FunctionEkuReadData_Sub", kJournalType, kSourceFile);
// The odd one among these rows: it goes out under the get-data type instead of the journal type,
// and its group carries no sub-command.
const RequestDef kUsageReq = StorageRow("FP3_FunctionModuleReadInfo_Sub", ecrdata::kGetDataType, kSourceFile);

// Hands ReadFields a single slot that covers the whole record. Each row of the tables above
// therefore has to name slot 0 and reach its member by offset.
void ReadTable(const AnswerField* fields, uint8_t count, void* record, uint16_t size, const uint8_t* answer,
               uint16_t len) {
    const AnswerSlot slot[] = {{record, size}};
    ReadFields(fields, count, slot, answer, len);
}

// Takes the row count and the record size from the argument types. Nothing ties a table to its
// record type, so the caller must pair them correctly: a wrong pair still compiles and writes at
// foreign offsets. The count is narrowed to 8 bits, which limits a table to 255 rows; the longest
// here has 29.
template <size_t N, typename T>
void ReadTable(const AnswerField (&fields)[N], T* record, const uint8_t* answer, uint16_t len) {
    ReadTable(fields, static_cast<uint8_t>(N), record, sizeof(T), answer, len);
}

// The hash as 64 upper-case hex digits; without DFEF80 the field stays.
void ReadHash(ST_EKU_MODULE_INFO* info, const uint8_t* answer, uint16_t len) {
    ZepTlvCursor cursor(VOD_EXT_DEVICE_MODULE_INFO_DEVICE_HASH, answer, len);
    const uint8_t* value = nullptr;
    uint16_t length = 0;
    if (!cursor.Next(&value, &length)) return;
    // Zeroed first so that a short value is padded: 20 bytes sent give 40 digits of hash followed
    // by 24 zeros. A value longer than 32 bytes is cut to its first 32.
    uint8_t hash[kHashBytes] = {};
    memcpy(hash, value, length < kHashBytes ? length : kHashBytes);
    BytesToHexText(info->Device.szHash, hash, kHashBytes);
}

// The record's data into its buffer: at most min(BufLen, RecLen) bytes, none
// for a null buffer; *dataLen the length sent.
void ReadRecordData(ST_EKU_APP_INFO* info, uint16_t* dataLen, const uint8_t* answer, uint16_t len) {
    // Must run after the table read of the same answer, because info->RecLen is expected to be the
    // length of the record just received and not that of an earlier one.
    ZepTlvCursor cursor(VOD_EXT_DEVICE_APPINFO_DATA, answer, len);
    const uint8_t* value = nullptr;
    uint16_t length = 0;
    // Without a data TLV both the buffer and *dataLen stay as they were; the export has already
    // set the length to 0.
    if (!cursor.Next(&value, &length)) return;
    // With BufLen 512 and RecLen 200 the room is 200. If 180 bytes arrive, 180 are copied, the
    // next 20 are zero, the rest of the buffer is untouched and *dataLen is 180. With BufLen 100
    // and 300 bytes sent for a 300-byte record, 100 are copied while *dataLen says 300, so a
    // caller can see that the data was longer than its buffer.
    const uint16_t room = info->BufLen < info->RecLen ? info->BufLen : info->RecLen;
    if (info->Buffer && room) {
        memset(info->Buffer, 0, room);
        memcpy(info->Buffer, value, length < room ? length : room);
    }
    *dataLen = length;
}

// What the hook needs, carried through its untyped ctx argument. kind decides how record is cast,
// so the two must match. dataLen is set for JournalRead::Data and null for the other kinds.
struct JournalCtx {
    JournalRead kind;
    void* record;
    uint16_t* dataLen;
};

uint32_t ReadJournalHook(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    // A failed request leaves the record alone and its code goes back unchanged. After a good one
    // the read adds no verdict of its own: optional fields missing from the answer do not turn a 0
    // into an error.
    if (result != 0) return result;
    const JournalCtx& c = *static_cast<const JournalCtx*>(ctx);
    ReadJournalAnswer(c.kind, c.record, c.dataLen, answer, len);
    return result;
}

// The journal request: DFEF30 holds the sub-command in 2 bytes (the ping's
// in 4).
void SubCommand(GroupWriter& w, uint16_t sub) {
    if (sub == kPing)
        w.U32(VOD_EXT_DEVICE_PP_ACCESS_SUBCOMMAND, sub);
    else
        w.U16(VOD_EXT_DEVICE_PP_ACCESS_SUBCOMMAND, sub);
}

// Common entry of the exports here. The null argument is the place where receipt commands pass
// their transaction handle; journal requests have none. The timeout is brought into int32_t for
// the frame, and the bodies use the same saturated value for the request itself, so both see one
// wait.
template <typename F>
uint32_t JournalExport(const char* name, uint32_t hInt, uint32_t timeout, std::initializer_list<RecordArg> records,
                       F&& body) {
    return RunExportWith(StorageExport(name, kSourceFile), hInt, SaturateTimeout(timeout), nullptr, records,
                         std::forward<F>(body));
}

// The way out for a null argument: it passes through RefuseExport under the export's own name with
// DLL_RETCODE_POS_DATA_ERR, and no request is built.
uint32_t Refuse(const char* name, uint32_t hInt, uint32_t timeout) {
    return RefuseExport(StorageExport(name, kSourceFile), hInt, SaturateTimeout(timeout), nullptr,
                        DLL_RETCODE_POS_DATA_ERR);
}

}  // namespace

// The record must be of the type that belongs to kind, since each case casts the untyped pointer
// without a check. dataLen is dereferenced for JournalRead::Data alone and may be null for the
// rest.
void storage::ReadJournalAnswer(JournalRead kind, void* record, uint16_t* dataLen, const uint8_t* answer,
                                uint16_t len) {
    switch (kind) {
    case JournalRead::ModuleInfo:
        ReadTable(kModuleInfoFields, static_cast<ST_EKU_MODULE_INFO*>(record), answer, len);
        ReadHash(static_cast<ST_EKU_MODULE_INFO*>(record), answer, len);
        break;
    case JournalRead::Header:
        ReadTable(kHeaderFields, static_cast<ST_EKU_HEADER*>(record), answer, len);
        break;
    case JournalRead::AppInfo:
    // Both kinds read the table first. For Data the order matters: ReadRecordData needs the RecLen
    // that the table read has just stored.
    case JournalRead::Data:
        ReadTable(kAppInfoFields, static_cast<ST_EKU_APP_INFO*>(record), answer, len);
        if (kind == JournalRead::Data) ReadRecordData(static_cast<ST_EKU_APP_INFO*>(record), dataLen, answer, len);
        break;
    case JournalRead::Usage:
        ReadTable(kUsageFields, static_cast<ST_MODULE_USAGE_INFO*>(record), answer, len);
        break;
    }
}

// A ping has no record and no hook, so the request's result is all the caller gets.
uint32_t FP3_FunctionEkuPing(uint32_t hInt, uint32_t timeout) {
    const int32_t wait = SaturateTimeout(timeout);
    return JournalExport("FP3_FunctionEkuPing", hInt, timeout, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        return RunStorageRequest(itf, buf, kPingReq, [](GroupWriter& w) { SubCommand(w, kPing); }, nullptr, nullptr,
                                 wait);
    });
}

uint32_t FP3_FunctionEkuReadInfo(uint32_t hInt, uint16_t function, ST_EKU_MODULE_INFO* info, uint32_t timeout) {
    static const char kName[] = "FP3_FunctionEkuReadInfo";
    if (!info) return Refuse(kName, hInt, timeout);
    const int32_t wait = SaturateTimeout(timeout);
    return JournalExport(kName, hInt, timeout, {{info, ZEPLINK_STRUCT_EKU_MODULE_INFO, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // The body works on recs[0], the pointer that RunExportWith supplies
                             // for the first listed record, and not on the caller's info. A body
                             // that wrote to info directly would bypass whatever the frame does
                             // with its records.
                             JournalCtx c = {JournalRead::ModuleInfo, recs[0], nullptr};
                             return RunStorageRequest(
                                 itf, buf, kReadInfoReq,
                                 [&](GroupWriter& w) {
                                     SubCommand(w, kReadInfo);
                                     w.U16(VOD_EXT_DEVICE_PP_ACCESS_FUNC, function);
                                 },
                                 ReadJournalHook, &c, wait);
                         });
}

uint32_t FP3_FunctionEkuReadHeader(uint32_t hInt, uint16_t index, ST_EKU_HEADER* header, uint32_t timeout) {
    static const char kName[] = "FP3_FunctionEkuReadHeader";
    if (!header) return Refuse(kName, hInt, timeout);
    const int32_t wait = SaturateTimeout(timeout);
    return JournalExport(kName, hInt, timeout, {{header, ZEPLINK_STRUCT_EKU_HEADER, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // The context has no length pointer because a header is made of table
                             // fields alone.
                             JournalCtx c = {JournalRead::Header, recs[0], nullptr};
                             return RunStorageRequest(
                                 itf, buf, kReadHeaderReq,
                                 [&](GroupWriter& w) {
                                     SubCommand(w, kReadHeader);
                                     w.U16(VOD_EXT_DEVICE_HEADER_INDEX, index);
                                 },
                                 ReadJournalHook, &c, wait);
                         });
}

// The record is both question and answer. Its keys are read while the group is filled and the
// found record's fields are then stored over it, so a caller that repeats a search has to set the
// keys again.
uint32_t FP3_FunctionEkuSeek(uint32_t hInt, ST_EKU_APP_INFO* info, uint32_t timeout) {
    static const char kName[] = "FP3_FunctionEkuSeek";
    if (!info) return Refuse(kName, hInt, timeout);
    const int32_t wait = SaturateTimeout(timeout);
    return JournalExport(kName, hInt, timeout, {{info, ZEPLINK_STRUCT_EKU_APP_INFO, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             auto* cur = static_cast<ST_EKU_APP_INFO*>(recs[0]);
                             JournalCtx c = {JournalRead::AppInfo, cur, nullptr};
                             return RunStorageRequest(
                                 itf, buf, kSeekReq,
                                 [&](GroupWriter& w) {
                                     SubCommand(w, kSeek);
                                     w.U16(VOD_EXT_DEVICE_APPINFO_TYPE, cur->Type);
                                     w.U16(VOD_EXT_DEVICE_APPINFO_Z_NO, cur->ZNo);
                                     w.U16(VOD_EXT_DEVICE_APPINFO_F_NO, cur->FNo);
                                     // Date and delta go at their full array width, with no test
                                     // for an empty value, so a key left at zero is still sent.
                                     w.Raw(VOD_EXT_DEVICE_APPINFO_DATE_TIME, cur->DateTime, sizeof cur->DateTime);
                                     w.Raw(VOD_EXT_DEVICE_APPINFO_DATE_TIME_DELTA, cur->DateTimeDelta,
                                           sizeof cur->DateTimeDelta);
                                 },
                                 ReadJournalHook, &c, wait);
                         });
}

// The length is set to 0 inside the body, before the request, so a failed exchange leaves 0 and
// not the length of an earlier read. A call refused for a null argument does not touch it.
uint32_t FP3_FunctionEkuReadData(uint32_t hInt, uint16_t* dataLen, ST_EKU_APP_INFO* info, uint32_t timeout) {
    static const char kName[] = "FP3_FunctionEkuReadData";
    if (!dataLen || !info) return Refuse(kName, hInt, timeout);
    const int32_t wait = SaturateTimeout(timeout);
    return JournalExport(kName, hInt, timeout, {{info, ZEPLINK_STRUCT_EKU_APP_INFO, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             *dataLen = 0;
                             auto* cur = static_cast<ST_EKU_APP_INFO*>(recs[0]);
                             JournalCtx c = {JournalRead::Data, cur, dataLen};
                             return RunStorageRequest(
                                 itf, buf, kReadDataReq,
                                 [&](GroupWriter& w) {
                                     SubCommand(w, kReadData);
                                     // The request tells how much room the caller has and names no
                                     // record by key. The same BufLen later limits the copy in
                                     // ReadRecordData.
                                     w.U16(VOD_EXT_DEVICE_APPINFO_BUFLEN, cur->BufLen);
                                 },
                                 ReadJournalHook, &c, wait);
                         });
}

// moduleTag is sent as given, without a check against known modules. The answer is read through
// the usage table, whichever module was asked for.
uint32_t FP3_FunctionModuleReadInfo(uint32_t hInt, uint32_t moduleTag, ST_MODULE_USAGE_INFO* info, uint32_t timeout) {
    static const char kName[] = "FP3_FunctionModuleReadInfo";
    if (!info) return Refuse(kName, hInt, timeout);
    const int32_t wait = SaturateTimeout(timeout);
    return JournalExport(kName, hInt, timeout, {{info, ZEPLINK_STRUCT_MODULE_USAGE_INFO, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             JournalCtx c = {JournalRead::Usage, recs[0], nullptr};
                             // The module is named by its tag, holding its own number.
                             return RunStorageRequest(
                                 itf, buf, kUsageReq, [&](GroupWriter& w) { w.U32(moduleTag, moduleTag); },
                                 ReadJournalHook, &c, wait);
                         });
}
