// Fuzz target of the JSON answer parser export: any answer bytes with any
// record count n and data length d. Bytes 0-3 give n, 4-5 d, 6 the output
// rooms, 7 the message type; the rest is the answer. n and d are mostly
// small (every 16th run takes them as they come, negative and huge
// included; counts it accepts stay below 1200). Both outputs are exact heap blocks, so a write past them is
// caught; a success leaves each a terminated text within its room.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "ZepLink.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

const int32_t kRooms[4] = {0, 1, 4096, 1 << 20};
const uint32_t kTypes[4] = {0, 0xFF8F89, 0xFF8E89, 0xFF8E80};

int32_t Le32(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    int32_t r;
    memcpy(&r, &v, sizeof r);
    return r;
}

void CheckText(const char* buf, int32_t room) {
    if (room <= 0) return;
    if (!memchr(buf, 0, static_cast<size_t>(room))) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeptest::UseQuietConfiguration("/tmp/fuzz_json_answers.XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 65535 + 8) return 0;
    int32_t n = Le32(data);
    int32_t d = static_cast<int32_t>(data[4] | data[5] << 8);
    const uint8_t ctl = data[6];
    if ((ctl & 0xF0) != 0xF0) {
        n = static_cast<int32_t>(static_cast<uint32_t>(n) % 1200);
        d %= 200;
    } else if (ctl & 0x08) {
        d = -d;
    }
    // Sizes the export takes are only a large allocation and a long write.
    if (n > 1200 && d >= 0 && static_cast<int64_t>(n) * d <= INT32_MAX) return 0;
    const int32_t ticketRoom = kRooms[ctl & 3];
    const int32_t resultsRoom = kRooms[(ctl >> 2) & 3];
    std::vector<char> ticket(static_cast<size_t>(ticketRoom));
    std::vector<char> results(static_cast<size_t>(resultsRoom));
    zepfuzz::ExactBlock answer(data + 8, size - 8);
    uint16_t count = 0;
    uint32_t rc = Json_parse_FP3(0x1234, resultsRoom ? results.data() : nullptr, resultsRoom, &count, kTypes[data[7] & 3],
                                 answer.data(), static_cast<uint16_t>(answer.size()),
                                 ticketRoom ? ticket.data() : nullptr, ticketRoom, n, d);
    if (rc != 0xF025u && rc != 0xF022u) {
        CheckText(ticket.data(), ticketRoom);
        CheckText(results.data(), resultsRoom);
    }
    if (rc != 0xF022u && count > (n < 1024 ? n : 1024)) abort();

    // The data answer parser on the same bytes, n and d. Length 0 with
    // type 0 is the caller's promise that the message's own length holds,
    // which no input of this target can keep.
    const uint32_t type = kTypes[data[7] & 3];
    if (answer.empty() && type == 0) return 0;
    count = 0;
    std::fill(results.begin(), results.end(), '\0');
    rc = Json_parse_GetEcr(resultsRoom ? results.data() : nullptr, resultsRoom, &count, type,
                           answer.data(), static_cast<uint16_t>(answer.size()), n, d);
    if (rc != 0xF025u && rc != 0xF022u) CheckText(results.data(), resultsRoom);
    if (rc != 0xF022u && count > n) abort();
    return 0;
}
