// Journal, file-system and database requests: what the three components
// (Eku.cpp, Filesystem.cpp, Database.cpp) share over the command frame.
//
// A storage command is a RequestDef row (request function's name, message
// type, CheckStorageResponse) and RunStorageRequest with a closure that
// writes the body through a GroupWriter and a hook that reads the answer.
// The answer check is the data family's check plus the result tag of the
// request's family from kResultTags; the hook runs after every exchange
// and decides itself on the check's result.
#pragma once

#include <cstdint>

#include "FiscalFrame.h"
#include "GetEcr.h"
#include "ZepFuntions.h"
#include "ZepLinkNames.h"

namespace storage {

constexpr uint32_t kJournalType = ZAD3_EXT_DEVICE_PP_PROCESS_REQ_E;
constexpr uint32_t kFileSystemType = ZAD3_FILESYSTEM_REQ;
constexpr uint32_t kDatabaseType = ZAD3_DATABASE_REQ;
// The journal module's last record date and time has no name in the tag table.
constexpr uint32_t kTagLastRecordDateTime = 0xDFEF90;

constexpr int32_t kShortTimeout = 10000;
constexpr int32_t kLongTimeout = 20000;

// The component's own result code that an accepted answer must carry, by
// the request's family; a family without a row has none.
struct ResultTagRow {
    uint32_t family;
    uint32_t tag;
};
constexpr ResultTagRow kResultTags[] = {
    {ZAD3_FILESYSTEM_REQ & ecrdata::kFamilyMask, VOD_FILESYSTEM_RETURN_CODE},
    {ZAD3_DATABASE_REQ & ecrdata::kFamilyMask, VOD_DATABASE_RETURN_CODE},
};

// An integer of up to 4 bytes, least significant first; false when absent
// or empty.
inline bool ReadU32(uint32_t tag, const uint8_t* list, uint16_t len, uint32_t* out) {
    ZepTlvCursor cursor(tag, list, len);
    const uint8_t* value = nullptr;
    uint16_t length = 0;
    if (!cursor.Next(&value, &length) || length == 0) return false;
    uint32_t v = 0;
    for (uint16_t i = 0; i < length && i < 4; ++i) v |= static_cast<uint32_t>(value[i]) << (8 * i);
    *out = v;
    return true;
}

// Another family: 0x824; no DFEF06: 0x823; the ECR's nonzero code; then the
// family's result tag (absent: 0x823) as the result.
inline uint32_t CheckStorageResponse(uint32_t requestType, uint32_t replyType, const uint8_t* body, uint16_t len) {
    uint32_t rc = ecrdata::CheckFamilyAndResult(requestType, replyType, body, len);
    if (rc != 0) return rc;
    for (const ResultTagRow& row : kResultTags) {
        if (row.family != (requestType & ecrdata::kFamilyMask)) continue;
        uint32_t code = 0;
        return ReadU32(row.tag, body, len, &code) ? code : APP_ERR_MISSING_PARAMETER;
    }
    return 0;
}

constexpr fiscal::RequestDef StorageRow(const char* name, uint32_t type, const char* source) {
    return fiscal::RequestDef{name, name, fiscal::kNoHandleTlv, 0, type, CheckStorageResponse, source};
}

constexpr fiscal::ExportDef StorageExport(const char* name, const char* source,
                                          fiscal::ExportCheck check = nullptr) {
    return fiscal::ExportDef{name, false, false, false, check, false, source, nullptr, 0};
}

// One request: the body that fill(GroupWriter&) writes, the exchange, the
// check, then read (when not null) whatever the check gave. A body that
// does not fit gives 0xF03E with nothing sent; quiet rows write no
// overflow line for it.
template <typename F>
uint32_t RunStorageRequest(CVovInterface* itf, uint8_t* buf, const fiscal::RequestDef& def, const F& fill,
                           fiscal::AnswerHook read, void* ctx, int32_t timeout, bool quiet = false) {
    fiscal::GroupWriter w = ecrdata::BodyWriter(buf, fiscal::kWorkBufferSize);
    fill(w);
    if (w.Full() && quiet) return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
    // The body is in place: the frame's build step only reports its length.
    const int32_t built = ecrdata::BodyLength(w, fiscal::kWorkBufferSize);
    static const fiscal::AnswerReads kAfterExchange = {nullptr, 0, fiscal::AnswerScope::Top,
                                                       fiscal::ReadWhen::Exchanged};
    fiscal::Request r;
    r.def = &def;
    r.build = [](uint8_t*, int32_t, const void* n) { return *static_cast<const int32_t*>(n); };
    r.args = &built;
    r.hook = read;
    r.hookCtx = ctx;
    r.reads = read ? &kAfterExchange : nullptr;
    uint64_t noHandle = 0;
    return fiscal::RunRequest(itf, &noHandle, buf, fiscal::kWorkBufferSize, r, timeout);
}

}  // namespace storage

struct ST_DATABASE_RESULT;
struct ST_FILE_INFO;

namespace storage {

// The journal's answer readers (the request functions' and the fuzz
// target's): the record the kind names (ST_EKU_MODULE_INFO, ST_EKU_HEADER,
// ST_EKU_APP_INFO for the seek and the data read, ST_MODULE_USAGE_INFO),
// and for the data read its buffer and *dataLen.
enum class JournalRead : uint8_t { ModuleInfo, Header, AppInfo, Data, Usage };
void ReadJournalAnswer(JournalRead kind, void* record, uint16_t* dataLen, const uint8_t* answer, uint16_t len);

// The file system's answer readers: a read's data into buffer (0, or 0x823
// with no data) and a listing into files (always 0).
uint32_t ReadFileData(uint8_t* buffer, uint16_t size, uint16_t* readLen, const uint8_t* answer, uint16_t len);
uint32_t ReadFileList(ST_FILE_INFO* files, uint16_t count, uint16_t* filesRead, const uint8_t* answer,
                      uint16_t len);

// The result-table builders over a database answer body (the request
// functions', the fuzz target's and the benchmark's): 0, 0xF022 with every
// table of the call released and the record cleared, or (captions) 0x823;
// 0x823 as well when a column group holds a length past the group, with
// the tables built so far kept.
uint32_t BuildExecuteTables(ST_DATABASE_RESULT* r, const uint8_t* answer, size_t len);
uint32_t BuildCaptionTables(ST_DATABASE_RESULT* r, const uint8_t* answer, size_t len);
// announced: the row count the answer gives; fewer rows keep none.
uint32_t BuildReadTables(ST_DATABASE_RESULT* r, size_t announced, const uint8_t* answer, size_t len);
// Releases a record's tables (its first numberOfLines rows) and nulls them.
void ReleaseTables(ST_DATABASE_RESULT* r);

}  // namespace storage

// Sub-command 9 on the ECR's database: an internal operation that no export
// reaches (the handle prologue and its lines, then one request).
uint32_t Database_InitPluDatabase(uint32_t hInt);
