// The export rows of the journal, the file system and the ECR's database.
#include "JSonFunctions.h"

#include "StorageFrame.h"
#include "VovJson.h"
#include "ZepLink.h"
#include "ZepLinkJson.h"

namespace jsonapi {
namespace {

// A null buffer has no room.
int32_t Room(const Out& o) { return o.buf ? o.max : 0; }

// The cast is unchecked: c.record is a void pointer to the first block that is not the ticket, so
// T must be the type the row sized that block for. For a counted block it is the first element of
// the array.
template <typename T>
T* Rec(Call& c) {
    return static_cast<T*>(c.record);
}

// The version the reader finds stays in c.version, because WriteModuleInfo needs it after the twin
// has run; the two functions must therefore be used as a pair on a row.
bool ReadModuleInfo(Call& c) { return JsonToEkuModuleInfo(c.itf, c.in, Rec<ST_EKU_MODULE_INFO>(c), &c.version); }
// The answer uses the naming of the request.
bool WriteModuleInfo(Call& c) {
    return EkuModuleInfoToJson(c.itf, c.recordOut.buf, Room(c.recordOut), Rec<ST_EKU_MODULE_INFO>(c), c.version);
}
bool ReadUsage(Call& c) { return JsonToModuleUsageInfo(c.itf, c.in, Rec<ST_MODULE_USAGE_INFO>(c)); }
bool WriteUsage(Call& c) {
    return ModuleUsageInfoToJson(c.itf, c.recordOut.buf, Room(c.recordOut), Rec<ST_MODULE_USAGE_INFO>(c));
}
bool ReadHeader(Call& c) { return JsonToEkuHeader(c.itf, c.in, Rec<ST_EKU_HEADER>(c)); }
bool WriteHeader(Call& c) {
    return EkuHeaderToJson(c.itf, c.recordOut.buf, Room(c.recordOut), Rec<ST_EKU_HEADER>(c));
}
// The record info's text carries no data buffer: its reader leaves it null.
bool ReadAppInfo(Call& c) { return JsonToEkuAppInfo(c.itf, c.in, Rec<ST_EKU_APP_INFO>(c)); }
bool WriteAppInfo(Call& c) {
    return EkuAppInfoToJson(c.itf, c.recordOut.buf, Room(c.recordOut), Rec<ST_EKU_APP_INFO>(c));
}
// The count is held as int64_t in the Call but came in as the uint16_t capacity of the export, so
// narrowing it back loses nothing: 300 stays 300. It must match the count that sized the block, or
// the reader would run past it.
bool ReadFiles(Call& c) {
    return JsonToFiles(c.itf, c.in, Rec<ST_FILE_INFO>(c), static_cast<uint16_t>(c.count));
}
// Converts by the capacity, not by the number the twin reports through fileCount: with a capacity
// of 10 and 3 files found, the converter is still handed 10 records.
bool WriteFiles(Call& c) {
    return FilesToJson(c.itf, c.recordOut.buf, Room(c.recordOut), Rec<ST_FILE_INFO>(c),
                       static_cast<uint16_t>(c.count));
}
// The twin's tables belong to the export once it returns: released after
// the writer, whether it succeeded or not.
bool WriteDatabase(Call& c) {
    // The result is kept in a variable so that the release below also runs when the text could not
    // be written.
    bool ok = DatabaseResultToJson(c.itf, c.recordOut.buf, Room(c.recordOut), Rec<ST_DATABASE_RESULT>(c));
    // Must come after the conversion, which reads the tables, and before the frame frees the block
    // that holds the pointers to them.
    storage::ReleaseTables(Rec<ST_DATABASE_RESULT>(c));
    return ok;
}

// Block for exactly one record. The stamp of 0 means that no size is written into its first field,
// so the record starts as all zeros.
template <typename T>
constexpr Block One() {
    return Block{sizeof(T), Times::One, 0};
}
// Fills Shell by position, so a change in the order of its members must be followed here. One
// block and a ticket index of -1 make that block c.record. The members after the writers keep
// their defaults: no check, no init, no second reader and no handle line.
constexpr Shell Row(const char* name, Block block, Step read, Step write) {
    return Shell{name, Entry::Handle, {block}, 1, -1, read, {write, nullptr}};
}

constexpr Shell kEkuReadInfo = Row("Json_FP3_FunctionEkuReadInfo", One<ST_EKU_MODULE_INFO>(), ReadModuleInfo,
                                   WriteModuleInfo);
constexpr Shell kModuleReadInfo = Row("Json_FP3_FunctionModuleReadInfo", One<ST_MODULE_USAGE_INFO>(), ReadUsage,
                                      WriteUsage);
constexpr Shell kEkuReadHeader = Row("Json_FP3_FunctionEkuReadHeader", One<ST_EKU_HEADER>(), ReadHeader, WriteHeader);
// Seek and read-data share the record type, the reader and the writer; the rows differ in the name
// alone, and the exports in the twin they call.
constexpr Shell kEkuSeek = Row("Json_FP3_FunctionEkuSeek", One<ST_EKU_APP_INFO>(), ReadAppInfo, WriteAppInfo);
constexpr Shell kEkuReadData = Row("Json_FP3_FunctionEkuReadData", One<ST_EKU_APP_INFO>(), ReadAppInfo, WriteAppInfo);
// The only row here with a counted block: the size is multiplied by c.count, so a capacity of 20
// allocates room for 20 ST_FILE_INFO records.
constexpr Shell kDirListFiles = Row("Json_FP3_FileSystem_DirListFiles", {sizeof(ST_FILE_INFO), Times::Count, 0},
                                    ReadFiles, WriteFiles);
// The database rows have no reader, so the twin starts from the zeroed record. WriteDatabase must
// stay on each of them, since it is also what releases the tables.
constexpr Shell kDatabaseExecute = Row("Json_FP3_Database_Execute", One<ST_DATABASE_RESULT>(), nullptr, WriteDatabase);
constexpr Shell kDatabaseCaptions = Row("Json_FP3_Database_QueryColomnCaptions", One<ST_DATABASE_RESULT>(), nullptr,
                                        WriteDatabase);
constexpr Shell kDatabaseReadLine = Row("Json_FP3_Database_QueryReadLine", One<ST_DATABASE_RESULT>(), nullptr,
                                        WriteDatabase);

// One record in (when the row reads) and out, the twin over the record.
template <typename T, typename F>
uint32_t StorageCommand(const Shell& row, uint32_t hInt, const char* json, char* buf, int32_t max, uint32_t timeout,
                        int64_t count, F&& twin) {
    // hTrx stays 0 and the handle pointer null, which fits rows built with Entry::Handle: their
    // entry line shows the interface only.
    Call c;
    c.hInt = hInt;
    c.in = json;
    c.recordOut = Out{buf, max};
    c.timeout = timeout;
    // Matters for a Times::Count block and its converters; the single-record rows pass 0, which
    // Times::One does not use.
    c.count = count;
    // The record is taken from the Call inside the closure because it is null until the frame has
    // allocated the blocks. T is given by the export and the block size by the row, and nothing
    // checks that the two agree.
    return RunShellWith(row, c, [&](Call& call) { return twin(static_cast<T*>(call.record)); });
}

}  // namespace
}  // namespace jsonapi

using namespace jsonapi;

uint32_t Json_FP3_FunctionEkuReadInfo(uint32_t hInt, uint16_t function, const char* infoJson, char* infoBuf,
                                      int32_t infoMax, uint32_t timeout) {
    // hInt goes in twice, once for the frame through the Call and once captured for the twin. The
    // function number reaches the twin alone and does not show in the JSON or the Call.
    return StorageCommand<ST_EKU_MODULE_INFO>(kEkuReadInfo, hInt, infoJson, infoBuf, infoMax, timeout, 0,
                                              [&](ST_EKU_MODULE_INFO* r) {
                                                  return FP3_FunctionEkuReadInfo(hInt, function, r, timeout);
                                              });
}

uint32_t Json_FP3_FunctionModuleReadInfo(uint32_t hInt, uint32_t moduleTag, const char* usageJson, char* usageBuf,
                                         int32_t usageMax, uint32_t timeout) {
    return StorageCommand<ST_MODULE_USAGE_INFO>(kModuleReadInfo, hInt, usageJson, usageBuf, usageMax, timeout, 0,
                                                [&](ST_MODULE_USAGE_INFO* r) {
                                                    return FP3_FunctionModuleReadInfo(hInt, moduleTag, r, timeout);
                                                });
}

uint32_t Json_FP3_FunctionEkuReadHeader(uint32_t hInt, uint16_t index, const char* headerJson, char* headerBuf,
                                        int32_t headerMax, uint32_t timeout) {
    return StorageCommand<ST_EKU_HEADER>(kEkuReadHeader, hInt, headerJson, headerBuf, headerMax, timeout, 0,
                                         [&](ST_EKU_HEADER* r) {
                                             return FP3_FunctionEkuReadHeader(hInt, index, r, timeout);
                                         });
}

uint32_t Json_FP3_FunctionEkuSeek(uint32_t hInt, const char* infoJson, char* infoBuf, int32_t infoMax,
                                  uint32_t timeout) {
    return StorageCommand<ST_EKU_APP_INFO>(kEkuSeek, hInt, infoJson, infoBuf, infoMax, timeout, 0,
                                           [&](ST_EKU_APP_INFO* r) { return FP3_FunctionEkuSeek(hInt, r, timeout); });
}

uint32_t Json_FP3_FunctionEkuReadData(uint32_t hInt, uint16_t* dataLen, const char* infoJson, char* infoBuf,
                                      int32_t infoMax, uint32_t timeout) {
    // dataLen is handed straight to the twin, so the length comes back through the caller's
    // pointer and not through the Call.
    return StorageCommand<ST_EKU_APP_INFO>(kEkuReadData, hInt, infoJson, infoBuf, infoMax, timeout, 0,
                                           [&](ST_EKU_APP_INFO* r) {
                                               return FP3_FunctionEkuReadData(hInt, dataLen, r, timeout);
                                           });
}

uint32_t Json_FP3_FileSystem_DirListFiles(uint32_t hInt, const char* dirName, const char* filesJson, char* filesBuf,
                                          int32_t filesMax, uint16_t capacity, uint16_t* fileCount) {
    // The same capacity sizes the block and limits the twin, so the twin cannot be told of more
    // records than were allocated. The time-out is 0 because the twin takes none.
    return StorageCommand<ST_FILE_INFO>(kDirListFiles, hInt, filesJson, filesBuf, filesMax, 0, capacity,
                                        [&](ST_FILE_INFO* r) {
                                            return FP3_FileSystem_DirListFiles(hInt, dirName, r, capacity, fileCount);
                                        });
}

uint32_t Json_FP3_Database_Execute(uint32_t hInt, const char* sql, char* resultBuf, int32_t resultMax) {
    // The JSON input is null, which is allowed because the row has no reader; the statement
    // travels in the closure instead.
    return StorageCommand<ST_DATABASE_RESULT>(kDatabaseExecute, hInt, nullptr, resultBuf, resultMax, 0, 0,
                                              [&](ST_DATABASE_RESULT* r) {
                                                  return FP3_Database_Execute(hInt, sql, r);
                                              });
}

uint32_t Json_FP3_Database_QueryColomnCaptions(uint32_t hInt, char* resultBuf, int32_t resultMax) {
    return StorageCommand<ST_DATABASE_RESULT>(kDatabaseCaptions, hInt, nullptr, resultBuf, resultMax, 0, 0,
                                              [&](ST_DATABASE_RESULT* r) {
                                                  return FP3_Database_QueryColomnCaptions(hInt, r);
                                              });
}

uint32_t Json_FP3_Database_QueryReadLine(uint32_t hInt, uint16_t lineCount, uint16_t columnCount, char* resultBuf,
                                         int32_t resultMax) {
    // lineCount and columnCount are arguments of the twin only. They do not size anything here:
    // the block is one ST_DATABASE_RESULT whatever their values.
    return StorageCommand<ST_DATABASE_RESULT>(kDatabaseReadLine, hInt, nullptr, resultBuf, resultMax, 0, 0,
                                              [&](ST_DATABASE_RESULT* r) {
                                                  return FP3_Database_QueryReadLine(hInt, lineCount, columnCount, r);
                                              });
}
