// Fuzz target of the journal, file-system and database answer readers. The
// first byte chooses the run:
//   bits 0-2  reader: the answer check of a family, the module information,
//             the header, the data read, the module usage, a file read, a
//             listing, or the database tables (execute, captions, read)
//   bits 3-4  room: the data read's BufLen, the read buffer's size, the
//             listing's entries, or which database table
//   bit  5    a null journal buffer
// The rest is the answer's list. Beyond what the sanitizers catch: nothing is
// written past the room given, a listing reports no more than it holds, and
// every result table is freed after each run (LSan finds what is not).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "StorageFrame.h"
#include "ZepLinkStorage.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

constexpr uint8_t kGuard = 0xEE;
const uint16_t kRooms[4] = {0, 1, 64, 700};

void Guarded(const std::vector<uint8_t>& area, size_t used) {
    for (size_t i = used; i < area.size(); ++i)
        if (area[i] != kGuard) abort();
}

void Tables(uint8_t which, const uint8_t* p, size_t n) {
    ST_DATABASE_RESULT r;
    memset(&r, 0, sizeof r);
    uint32_t rc;
    if (which == 0) rc = storage::BuildExecuteTables(&r, p, n);
    else if (which == 1) rc = storage::BuildCaptionTables(&r, p, n);
    else rc = storage::BuildReadTables(&r, which == 2 ? 3 : 0xFFFF, p, n);
    // A cut column group keeps the tables built (0x823); every other failure holds none.
    if (rc != 0 && rc != APP_ERR_MISSING_PARAMETER && (r.pstCaptionArray || r.pstLineArray)) abort();
    if (r.numberOfLines > 0 && !r.pstLineArray && !r.pstCaptionArray) abort();
    for (int32_t i = 0; r.pstLineArray && i < r.numberOfLines; ++i)
        for (int32_t j = 0; j < r.pstLineArray[i].numberOfColomns; ++j)
            if (r.pstLineArray[i].pstColomnArray[j].data[ZEPLINK_DATABASE_CELL_SIZE - 1] != 0) abort();
    storage::ReleaseTables(&r);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeptest::UseQuietConfiguration("/tmp/fuzz_storage.XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0xFFFF) return 0;
    const uint8_t ctl = data[0];
    const uint16_t room = kRooms[(ctl >> 3) & 3];
    // An exact copy, so that a read past the end is caught.
    zepfuzz::ExactBlock answer(data + 1, size - 1);
    const uint8_t* p = answer.empty() ? nullptr : answer.data();
    const uint16_t n = static_cast<uint16_t>(answer.size());
    switch (ctl & 7) {
    case 0: {
        static const uint32_t kTypes[4] = {0xFF8B94, 0xFF8A8B, 0xFF8A8A, 0xFF8A80};
        storage::CheckStorageResponse(kTypes[(ctl >> 3) & 3], (ctl & 0x20) ? 0xFF8F8A : 0xFF8E8B, p, n);
        break;
    }
    case 1: {
        ST_EKU_MODULE_INFO info;
        memset(&info, 0, sizeof info);
        storage::ReadJournalAnswer(storage::JournalRead::ModuleInfo, &info, nullptr, p, n);
        if (info.Device.szHash[64] != 0) abort();
        break;
    }
    case 2: {
        ST_EKU_HEADER h;
        memset(&h, 0, sizeof h);
        memset(h.ApplicationUse, kGuard, sizeof h.ApplicationUse);
        storage::ReadJournalAnswer(storage::JournalRead::Header, &h, nullptr, p, n);
        for (uint8_t b : h.ApplicationUse)
            if (b != kGuard) abort();
        break;
    }
    case 3: {
        std::vector<uint8_t> buf(room + 16, kGuard);
        ST_EKU_APP_INFO a;
        memset(&a, 0, sizeof a);
        a.Buffer = (ctl & 0x20) ? nullptr : buf.data();
        a.BufLen = room;
        a.RecLen = 0xFFFF;
        uint16_t len = 0;
        storage::ReadJournalAnswer(storage::JournalRead::Data, &a, &len, p, n);
        Guarded(buf, (ctl & 0x20) ? 0 : room);
        break;
    }
    case 4: {
        ST_MODULE_USAGE_INFO u;
        storage::ReadJournalAnswer(storage::JournalRead::Usage, &u, nullptr, p, n);
        break;
    }
    case 5: {
        std::vector<uint8_t> buf(room + 16, kGuard);
        uint16_t got = 0;
        storage::ReadFileData(room ? buf.data() : nullptr, room, &got, p, n);
        Guarded(buf, room);
        break;
    }
    case 6: {
        const uint16_t count = static_cast<uint16_t>(room > 64 ? 64 : room);
        std::vector<ST_FILE_INFO> files(count + 1);
        memset(files.data(), kGuard, files.size() * sizeof files[0]);
        uint16_t got = 0;
        storage::ReadFileList(files.data(), count, &got, p, n);
        if (got > count) abort();
        const uint8_t* tail = reinterpret_cast<const uint8_t*>(&files[count]);
        for (size_t i = 0; i < sizeof files[0]; ++i)
            if (tail[i] != kGuard) abort();
        break;
    }
    default:
        Tables((ctl >> 3) & 3, p, n);
        break;
    }
    return 0;
}
