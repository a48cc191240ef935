// The ECR's file system: six exports as rows over the command frame (see
// StorageFrame.h). A request is DFEDD0 with the sub-command and the
// operation's TLVs; every operation waits 10000 ms and its result, once the
// ECR has answered, is the file system's own return code (DFEE40).
#include <cstring>
#include <utility>

#include "StorageFrame.h"
#include "ZepLinkStorage.h"

// Reads, writes, removes and renames files on the ECR, changes its directory and lists it. The
// exports check their pointers, then FileExport runs a body that fills the request and sends it
// through RunStorageRequest. The operations that carry just names share NameOperation and need
// nothing from the answer beyond the result. Reading a file and listing a directory add a hook,
// which on result 0 passes the answer to ReadFileData or ReadFileList; their return value becomes
// the hook's result.
static const char kSourceFile[] = "Common/Src/Filesystem";

using namespace fiscal;
using namespace storage;

namespace {

// The values go on the wire as the 2-byte sub-command, so they must not be renumbered.
enum : uint16_t { kRead = 1, kWrite = 2, kRemove = 3, kRename = 4, kDirChange = 5, kDirList = 6 };

const RequestDef kReadReq = StorageRow("FP3_FileSystem_FileRead_Sub", kFileSystemType, kSourceFile);
const RequestDef kWriteReq = StorageRow("FP3_FileSystem_FileWrite_Sub", kFileSystemType, kSourceFile);
const RequestDef kRemoveReq = StorageRow("FP3_FileSystem_FileRemove_Sub", kFileSystemType, kSourceFile);
const RequestDef kRenameReq = StorageRow("FP3_FileSystem_FileRename_Sub", kFileSystemType, kSourceFile);
const RequestDef kDirChangeReq = StorageRow("FP3_FileSystem_DirChange_Sub", kFileSystemType, kSourceFile);
const RequestDef kDirListReq = StorageRow("FP3_FileSystem_DirListFiles_Sub", kFileSystemType, kSourceFile);

// Its every line names it so.
constexpr char kDirListName[] = "FileSystem_DirListFiles";

// Slot 0 is the name and slot 1 the size. The offsets are 0 because ReadFileList points the slots
// at the members of the current entry. The name is a required field, the size an optional one.
const AnswerField kEntryFields[] = {
    {VOD_FILESYSTEM_FILENAME, 0, AnswerForm::Raw, 0, true, 0, 0, sizeof(ST_FILE_INFO::fileName)},
    {VOD_FILESYSTEM_FILESIZE, 1, AnswerForm::Raw, 0, false, 0, 0, sizeof(ST_FILE_INFO::fileSize)},
};

// A piece of a file: the sub-command, the name, a length, offset and whence.
void Piece(GroupWriter& w, uint16_t sub, const char* name, uint16_t length, int32_t offset, int32_t whence) {
    w.U16(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, sub);
    w.Text(VOD_FILESYSTEM_FILENAME, name);
    w.U16(VOD_FILESYSTEM_BUFFERLEN, length);
    // Offset and whence travel as the 4 bytes they have in memory. They are signed, so an offset
    // of -1 goes out as FF FF FF FF.
    w.Raw(VOD_FILESYSTEM_OFFSET, &offset, 4);
    w.Raw(VOD_FILESYSTEM_WHENCE, &whence, 4);
}

struct FileRead {
    // The caller's buffer, borrowed for one request. size is both the length asked for and the
    // limit of the copy.
    uint8_t* buffer;
    uint16_t size;
    uint16_t* readLen;
};

uint32_t ReadPiece(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    // The data is looked at only after a good result; otherwise the code passes through and the
    // length stays at the 0 set by the export.
    if (result != 0) return result;
    FileRead& r = *static_cast<FileRead*>(ctx);
    return ReadFileData(r.buffer, r.size, r.readLen, answer, len);
}

struct DirRead {
    ST_FILE_INFO* files;
    uint16_t count;
    uint16_t* filesRead;
};

uint32_t ReadEntries(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    if (result != 0) return result;
    DirRead& d = *static_cast<DirRead*>(ctx);
    return ReadFileList(d.files, d.count, d.filesRead, answer, len);
}

// The frame gets a timeout of 0 here, as these exports have no timeout argument; the actual wait,
// kShortTimeout, is given with each request.
template <typename F>
uint32_t FileExport(const char* name, uint32_t hInt, std::initializer_list<RecordArg> records, F&& body) {
    return RunExportWith(StorageExport(name, kSourceFile), hInt, 0, nullptr, records, std::forward<F>(body));
}

uint32_t Refuse(const char* name, uint32_t hInt) {
    return RefuseExport(StorageExport(name, kSourceFile), hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
}

// The operations that carry names only.
uint32_t NameOperation(const char* exportName, const RequestDef& req, uint16_t sub, uint32_t nameTag, uint32_t hInt,
                       const char* first, const char* second = nullptr) {
    if (!first) return Refuse(exportName, hInt);
    return FileExport(exportName, hInt, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        return RunStorageRequest(
            itf, buf, req,
            [&](GroupWriter& w) {
                w.U16(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, sub);
                w.Text(nameTag, first);
                // A rename sends the same tag twice, and the order alone tells the names apart:
                // the old one first, then the new one.
                if (second) w.Text(nameTag, second);
            },
            nullptr, nullptr, kShortTimeout);
    });
}

}  // namespace

uint32_t storage::ReadFileData(uint8_t* buffer, uint16_t size, uint16_t* readLen, const uint8_t* answer,
                               uint16_t len) {
    ZepTlvCursor cursor(VOD_FILESYSTEM_DATA, answer, len);
    const uint8_t* value = nullptr;
    uint16_t length = 0;
    if (!cursor.Next(&value, &length)) return APP_ERR_MISSING_PARAMETER;
    // With size 0 the buffer may be null, so it must not be touched. With size 8 and 5 bytes sent,
    // 5 are copied and 3 are zero. With 12 bytes sent, 8 are copied and *readLen becomes 12, the
    // length sent and not the length copied.
    if (size) {
        memset(buffer, 0, size);
        memcpy(buffer, value, length < size ? length : size);
    }
    *readLen = length;
    // An empty piece gives the same code as an answer without the data TLV, so a return of 0 means
    // that at least one byte was sent.
    return length == 0 ? APP_ERR_MISSING_PARAMETER : 0;
}

// Entry i is occurrence i + 1 of the name and of the size: one cursor each.
uint32_t storage::ReadFileList(ST_FILE_INFO* files, uint16_t count, uint16_t* filesRead, const uint8_t* answer,
                               uint16_t len) {
    // Names and sizes are paired by position, each cursor moving one occurrence per entry. This
    // relies on the ECR sending one size for each name, in the same order.
    ZepTlvCursor names(kEntryFields[0].tag, answer, len);
    ZepTlvCursor sizes(kEntryFields[1].tag, answer, len);
    uint16_t i = 0;
    for (; i < count; ++i) {
        const uint8_t* value = nullptr;
        uint16_t length = 0;
        // The first missing or empty name ends the list, and the entries from there on keep their
        // old content.
        if (!names.Next(&value, &length) || length == 0) break;
        ST_FILE_INFO& f = files[i];
        const AnswerSlot slots[] = {{f.fileName, sizeof f.fileName}, {&f.fileSize, sizeof f.fileSize}};
        StoreField(kEntryFields[0], slots, value, length);
        // Cleared first, so an entry whose size is absent reads 0 and not a leftover value.
        f.fileSize = 0;
        if (sizes.Next(&value, &length)) StoreField(kEntryFields[1], slots, value, length);
    }
    *filesRead = i;
    // An empty directory is a success with *filesRead 0. A list longer than count is also a
    // success: the first count entries are stored.
    return 0;
}

uint32_t FP3_FileSystem_FileRead(uint32_t hInt, const char* fileName, int32_t offset, int32_t whence, uint8_t* buffer,
                                 uint16_t size, uint16_t* readLen) {
    static const char kName[] = "FP3_FileSystem_FileRead";
    // A null buffer is accepted together with size 0, where ReadFileData copies nothing.
    if (!fileName || !readLen || (!buffer && size)) return Refuse(kName, hInt);
    return FileExport(kName, hInt, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        *readLen = 0;
        FileRead r = {buffer, size, readLen};
        return RunStorageRequest(
            itf, buf, kReadReq, [&](GroupWriter& w) { Piece(w, kRead, fileName, size, offset, whence); }, ReadPiece,
            &r, kShortTimeout, true);
    });
}

uint32_t FP3_FileSystem_FileWrite(uint32_t hInt, const char* fileName, int32_t offset, int32_t whence,
                                  const uint8_t* data, uint16_t length) {
    static const char kName[] = "FP3_FileSystem_FileWrite";
    if (!fileName || (!data && length)) return Refuse(kName, hInt);
    return FileExport(kName, hInt, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        return RunStorageRequest(
            itf, buf, kWriteReq,
            [&](GroupWriter& w) {
                Piece(w, kWrite, fileName, length, offset, whence);
                // The length here must equal the one Piece has announced; both come from the same
                // argument.
                w.Raw(VOD_FILESYSTEM_DATA, data, length);
            },
            nullptr, nullptr, kShortTimeout, true);
    });
}

uint32_t FP3_FileSystem_FileRemove(uint32_t hInt, const char* fileName) {
    return NameOperation("FP3_FileSystem_FileRemove", kRemoveReq, kRemove, VOD_FILESYSTEM_FILENAME, hInt, fileName);
}

uint32_t FP3_FileSystem_FileRename(uint32_t hInt, const char* oldName, const char* newName) {
    // Checked here because NameOperation takes a null second name to mean that there is none, and
    // would send a rename with the old name alone.
    if (!newName) return Refuse("FP3_FileSystem_FileRename", hInt);
    return NameOperation("FP3_FileSystem_FileRename", kRenameReq, kRename, VOD_FILESYSTEM_FILENAME, hInt, oldName,
                         newName);
}

uint32_t FP3_FileSystem_DirChange(uint32_t hInt, const char* dirName) {
    return NameOperation("FP3_FileSystem_DirChange", kDirChangeReq, kDirChange, VOD_FILESYSTEM_DIRNAME, hInt, dirName);
}

uint32_t FP3_FileSystem_DirListFiles(uint32_t hInt, const char* dirName, ST_FILE_INFO* files, uint16_t count,
                                     uint16_t* filesRead) {
    // With count 0 the array may be null: ReadFileList then never enters its loop and reports 0
    // entries.
    if (!dirName || !filesRead || (!files && count)) return Refuse(kDirListName, hInt);
    return FileExport(kDirListName, hInt, {{files, ZEPLINK_STRUCT_FILE_INFO, count}},
                      [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                          DirRead d = {static_cast<ST_FILE_INFO*>(recs[0]), count, filesRead};
                          return RunStorageRequest(
                              itf, buf, kDirListReq,
                              [&](GroupWriter& w) {
                                  w.U16(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, kDirList);
                                  w.Text(VOD_FILESYSTEM_DIRNAME, dirName);
                              },
                              ReadEntries, &d, kShortTimeout);
                      });
}
