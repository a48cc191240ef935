// Fuzz target of the user-data and merchant-slip answer readers. The first
// byte chooses the run:
//   bits 0-1  reader: parse_GetUserData, parse_SendUserData, parse_MerchantSlip
//             (twice: 3 reads two pages into one area)
//   bits 2-4  room: the user-data buffer (none, exactly 64 bytes, 4096 bytes
//             with a guard) or the slip area's start position (from empty to
//             full, and a position before the area)
//   bit  5    message type: an answer of the mode or one of another family
//   bit  6    no handle (and no length for the user data)
// The rest is the answer's list. Beyond what the sanitizers catch: nothing is
// written past 64 bytes of user data, the slip position stays in its area and
// only the bytes from the start position to it change.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FiscalDocuments.h"
#include "ZepLinkDocuments.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

constexpr int32_t kSlip = ZEPLINK_MERCHANT_SLIP_SIZE;
const int32_t kStarts[8] = {0, 1, 201, kSlip / 2, kSlip - 202, kSlip - 2, kSlip, -1};

void UserData(uint8_t room, uint32_t type, bool bare, const uint8_t* p, uint16_t n) {
    // None, exactly the 64 bytes, or a large buffer whose tail must stay.
    const size_t sizes[3] = {0, ZEPLINK_USER_DATA_SIZE, 4096};
    const size_t size = sizes[room % 3];
    std::unique_ptr<uint8_t[]> buf(size ? new uint8_t[size] : nullptr);
    if (size) memset(buf.get(), 0xEE, size);
    uint64_t h = 0;
    int32_t len = -7;
    parse_GetUserData(bare ? nullptr : &h, type, p, n, buf.get(), bare ? nullptr : &len);
    for (size_t i = ZEPLINK_USER_DATA_SIZE; i < size; ++i)
        if (buf[i] != 0xEE) abort();
    if (!bare && len != -7 && (len < 0 || len > 0xFFFF)) abort();
}

void Slip(uint8_t room, uint32_t type, bool bare, bool twoPages, const uint8_t* p, uint16_t n) {
    // Exactly the area a slip is read into.
    std::unique_ptr<char[]> area(new char[kSlip]);
    memset(area.get(), ' ', kSlip);
    int32_t start = kStarts[room];
    int32_t position = start, pageRead = -3, total = -5;
    uint64_t h = 0;
    for (int page = 0; page < (twoPages ? 2 : 1); ++page) {
        uint32_t rc = parse_MerchantSlip(bare ? nullptr : &h, type, p, n, area.get(), &position, &pageRead, &total);
        if (start < 0) {
            if (position != start) abort();
        } else if (position < start || position > kSlip) {
            abort();
        }
        if (rc != 0) break;
    }
    if (pageRead < -3 || total < -5) abort();
    for (int32_t i = 0; i < kSlip; ++i) {
        bool written = start >= 0 && i >= start && i < position;
        if (!written && area[i] != ' ') abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeptest::UseQuietConfiguration("/tmp/fuzz_docparse.XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0xFFFF) return 0;
    const uint8_t ctl = data[0];
    const uint8_t room = (ctl >> 2) & 7;
    const uint32_t type = (ctl & 0x20) ? 0xFF9E89 : ((ctl & 0x80) ? 0xFF8E89 : 0xFF8F89);
    const bool bare = (ctl & 0x40) != 0;
    // An exact copy, so that a read past the end is caught.
    zepfuzz::ExactBlock answer(data + 1, size - 1);
    const uint8_t* p = answer.empty() ? nullptr : answer.data();
    const uint16_t n = static_cast<uint16_t>(answer.size());
    switch (ctl & 3) {
    case 0: UserData(room, type, bare, p, n); break;
    case 1: {
        uint64_t h = 0x1234;
        parse_SendUserData(bare ? nullptr : &h, type, p, n);
        if (h != 0x1234) abort();   // the send answer's handle is not taken
        break;
    }
    case 2: Slip(room, type, bare, false, p, n); break;
    default: Slip(room, type, bare, true, p, n); break;
    }
    return 0;
}
