// Fuzz target of the frame receiver: the bytes of a line, cut into reads the
// way the receiver asks for them (or shorter), go through the receive state
// machine; then the same bytes go through the dump masking in every view.
//
// Input: byte 0 = flags (bit 0 TCP, bit 1 a lone 0x11 is followed, bits 2-7
// the longest read), byte 1 = capacity selector, then the line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "VovLink.h"
#include "ZepLinkSettings.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The receiver's trace lines load the configuration: keep its file out of
    // the working directory, and the log off.
    zeptest::UseQuietConfiguration("/tmp/zep-fuzz-frame-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool tcp = data[0] & 1;
    const bool followed = data[0] & 2;
    const uint32_t longestRead = (data[0] >> 2) + 1u;
    static const int32_t kCapacities[] = {0, 1, 5, 16, 255, 4352, 24576};
    const int32_t capacity = kCapacities[data[1] % (sizeof kCapacities / sizeof kCapacities[0])];
    const size_t n = size - 2;
    zepfuzz::ExactBlock bytes(data + 2, n);
    const uint8_t* line = bytes.data();

    // Exactly the capacity, so that a write past it is caught.
    std::vector<uint8_t> out(static_cast<size_t>(capacity));
    CVovFrameParser parser(nullptr, out.data(), capacity, tcp);
    size_t pos = 0;
    uint32_t r = CVovFrameParser::kMore;
    while (pos < n && r == CVovFrameParser::kMore) {
        uint32_t want = parser.WantBytes();
        if (want == 0 || want > kLinkMaxData) abort();
        if (want > longestRead) want = longestRead;
        if (want > n - pos) want = static_cast<uint32_t>(n - pos);
        r = parser.Feed(line + pos, want);
        pos += want;
        if (r == CVovFrameParser::kLoneBusy) r = parser.ResolveLoneBusy(followed);
        if (r == CVovFrameParser::kNoStx) r = parser.RejectNoStx(0);
    }
    if (parser.Received() < 0 || parser.Received() > capacity) abort();

    std::vector<uint8_t> masked(n);
    for (LinkView v : {LinkView::SerialFrame, LinkView::TcpFrame, LinkView::Message, LinkView::Body}) {
        MaskLinkBytes(v, line, n, masked.data());
        // Masking only ever replaces bytes by '*'.
        for (size_t i = 0; i < n; ++i)
            if (masked[i] != line[i] && masked[i] != '*') abort();
    }
    return 0;
}
