// Fuzz target of the answer unwrapping, fed any bytes as the ECR's answer
// message: the exchange's half (serial number, declared body, decryption
// with the session's keys, the answer message for the caller), then the
// message layer's half on what that gave (decompression, error code,
// process-order number), and the message layer's half on the raw bytes too.
//
// Input: byte 0 = flags (bits 0-2 the caller's room for the answer message,
// bits 3-7 the process-order number sent), then the received message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Functions.h"
#include "VovInterface.h"
#include "VovLink.h"
#include "VovSession.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

CVovInterface* Iface() {
    // A session with the keys of a fresh record (all zero), which an
    // encrypted seed answer was made with.
    static CVovInterface* it = [] {
        CVovInterface* i = new CVovInterface();
        i->session->SetPaired();
        return i;
    }();
    return it;
}

void UnwrapAsMessageLayer(const uint8_t* answer, uint32_t n, uint32_t sentNumber) {
    std::vector<uint8_t> buf(kMessageBufferSize);
    uint32_t replyType = 0;
    int32_t bodyLen = -1;
    UnwrapOkcAnswer(Iface(), answer, n, sentNumber, buf.data(), &replyType, &bodyLen);
    if (bodyLen > int32_t(kMessageBufferSize)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeptest::UseQuietConfiguration("/tmp/zep-fuzz-answer-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint32_t kRooms[] = {0, 1, 12, 13, 40, 300, 4096, kLinkMaxData};
    const uint32_t outMax = kRooms[data[0] & 7];
    const uint32_t sentNumber = data[0] >> 3;
    // The receiver never hands over more than a frame's data.
    size_t n = size - 1 > kLinkMaxData ? kLinkMaxData : size - 1;
    // Exactly the bytes received and exactly the caller's room, so that a
    // read or write past either is caught.
    zepfuzz::ExactBlock received(data + 1, n);
    std::vector<uint8_t> plain(kLinkMaxData);
    std::vector<uint8_t> out(outMax);
    uint32_t outLen = 0;
    uint32_t r = UnwrapExchangeAnswer(Iface(), received.data(), static_cast<int32_t>(n), plain.data(),
                                      out.data(), outMax, &outLen);
    if (r == 0) {
        if (outLen > outMax) abort();
        UnwrapAsMessageLayer(out.data(), outLen, sentNumber);
    }
    UnwrapAsMessageLayer(received.data(), static_cast<uint32_t>(n), sentNumber);
    return 0;
}
