// Fuzz target of the dialog answer readers, the barcode join and the
// background page readers. The first byte chooses the run:
//   bits 0-2  what reads the rest: a dialog answer (256- or 6144-byte
//             area, a value buffer or a selection), the barcode join, the
//             handle list, a background list page, a background data page
//   bits 3-7  a size: the value buffer (0 to 31 bytes), the number of list
//             entries, the used bytes ahead of a data page (in 2048s)
// The rest is the answer body. Beyond what the sanitizers catch: guard
// bytes behind every output stay, the barcode text is terminated within
// its 1024 bytes, and a data page never reports more than it stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "GetDialogInput.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

constexpr size_t kGuard = 16;
constexpr uint8_t kFill = 0xEE;

void CheckGuard(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != kFill) abort();
}

void Dialog(bool small, uint8_t size, const uint8_t* p, uint16_t len) {
    std::vector<uint8_t> value(size + kGuard, kFill);
    uint32_t code = 0;
    dialogs::ReadDialogAnswer(p, len, small ? 256 : 6144, 0xDFEFB3, &code, value.data(), size, false);
    CheckGuard(value.data() + size, kGuard);
    uint32_t sel[2] = {7, 0xEEEEEEEE};
    dialogs::ReadDialogAnswer(p, len, 6144, 0xDFEFB3, &code, reinterpret_cast<uint8_t*>(sel), 4, true);
    if (sel[1] != 0xEEEEEEEE) abort();
}

void Barcodes(const uint8_t* p, uint16_t len) {
    std::vector<uint8_t> buf(ZEPLINK_BARCODE_BUFFER + kGuard, kFill);
    uint32_t code = 0;
    if (dialogs::ReadBarcodeAnswer(p, len, &code, reinterpret_cast<char*>(buf.data())) == 0 &&
        buf[0] != kFill && !memchr(buf.data(), 0, ZEPLINK_BARCODE_BUFFER))
        abort();
    CheckGuard(buf.data() + ZEPLINK_BARCODE_BUFFER, kGuard);
}

void HandleList(uint8_t n, const uint8_t* p, uint16_t len) {
    std::unique_ptr<ST_HANDLE_LIST[]> list(new ST_HANDLE_LIST[n ? n : 1]);
    uint16_t total = 0, count = 0;
    dialogs::ReadHandleListAnswer(p, len, list.get(), n & 1 ? 5 : 0, n, &total, &count);
}

void ListPage(uint8_t n, const uint8_t* p, uint16_t len) {
    std::unique_ptr<ST_BACKGROUND_TRANS_ITEM[]> items(new ST_BACKGROUND_TRANS_ITEM[n ? n : 1]);
    ST_BACKGROUND_TRANS_LIST list;
    memset(&list, 0, sizeof list);
    list.Capacity = n;
    list.pItems = n ? items.get() : nullptr;
    dialogs::PageCounts counts;
    dialogs::ReadListPage(p, len, &list, n / 2, &counts);
}

void DataPage(uint8_t k, const uint8_t* p, uint16_t len) {
    std::unique_ptr<ST_BACKGROUND_TRANS_DATA> data(new ST_BACKGROUND_TRANS_DATA);
    memset(data.get(), 0, sizeof *data);
    uint32_t used = static_cast<uint32_t>(k) * 2048;
    if (used >= ZEPLINK_BACKGROUND_DATA_MAX) used = ZEPLINK_BACKGROUND_DATA_MAX - 1;
    const uint32_t before = used;
    dialogs::PageCounts counts;
    uint8_t digest[32];
    bool has = false;
    dialogs::ReadDataPage(nullptr, p, len, data.get(), &used, &counts, digest, &has);
    if (used >= ZEPLINK_BACKGROUND_DATA_MAX || used < before) abort();
    dialogs::CheckDataDigest(data.get(), used, counts.total);
    if (data->DataLength != used) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = !zeptest::UseQuietConfiguration("/tmp/zep_fuzz_dialogs_XXXXXX").empty();
    (void)ready;
    if (size < 1 || size > 0x6000) return 0;
    const uint8_t mode = data[0] & 7, arg = data[0] >> 3;
    // The body in a buffer of its own size, so a read past it is seen.
    zepfuzz::ExactBlock body(data + 1, size - 1);
    const uint8_t* p = body.empty() ? nullptr : body.data();
    const uint16_t len = static_cast<uint16_t>(body.size());
    switch (mode) {
    case 0: Dialog(true, arg, p, len); break;
    case 1: Dialog(false, arg, p, len); break;
    case 2: Barcodes(p, len); break;
    case 3: HandleList(arg, p, len); break;
    case 4: ListPage(arg, p, len); break;
    default: DataPage(arg, p, len); break;
    }
    return 0;
}
