// Fuzz target of the message compression: the bytes are expanded as a
// compressed body into capacities around their needs (never read or written
// out of bounds, never a success beyond capacity - 32), and compressed as a
// plain body, which must expand back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "VovCompress.h"
#include "exact_block.h"

namespace {

void CheckExpand(const uint8_t* in, uint16_t n, uint16_t capacity) {
    // Exactly the capacity, so that a write past it is caught.
    std::unique_ptr<uint8_t[]> out(new uint8_t[capacity ? capacity : 1]);
    memset(out.get(), 0xEE, capacity);
    uint16_t outLen = 0xBEEF;
    uint32_t r = DecompressBuffer(in, n, out.get(), capacity, &outLen);
    if (r == 0) {
        if (outLen > 0 && outLen + kDecompressMargin > capacity) abort();
        for (uint32_t i = outLen; i < capacity; ++i) {
            if (out[i] != 0xEE) abort();
        }
    } else {
        if (r != kDecompressResourceProblem && r != kDecompressInvalidData) abort();
        if (outLen != 0xBEEF) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 24576) return 0;
    zepfuzz::ExactBlock copy(data, size);
    const uint8_t* in = copy.empty() ? nullptr : copy.data();
    uint16_t n = static_cast<uint16_t>(size);

    for (uint16_t capacity : {0, 31, 32, 100, 1024, 24576}) CheckExpand(in, n, capacity);

    // As a plain body: compress, then expand again.
    std::vector<uint8_t> packed(CompressBound(size) + 1);
    uint16_t c = CompressBuffer(in, n, packed.data());
    if (size > 0 && c == 0) abort();
    if (c > CompressBound(size)) abort();
    std::vector<uint8_t> plain(size + kDecompressMargin);
    uint16_t plainLen = 0;
    uint32_t r = DecompressBuffer(packed.data(), c, plain.data(),
                                  static_cast<uint16_t>(plain.size()), &plainLen);
    if (r != 0 || plainLen != size) abort();
    if (size && memcmp(plain.data(), in, size) != 0) abort();

    // In place: the same bytes, or 0 when they do not fit the capacity.
    std::vector<uint8_t> buf(copy.data(), copy.data() + size);
    buf.resize(size + 1);
    uint16_t capacity = static_cast<uint16_t>(size + 1);
    uint16_t k = CompressBufferInPlace(buf.data(), n, capacity);
    if (k != 0 && (k != c || memcmp(buf.data(), packed.data(), k) != 0)) abort();
    if (k == 0 && c != 0 && c <= capacity) abort();
    return 0;
}
