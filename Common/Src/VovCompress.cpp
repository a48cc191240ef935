// Byte-run codec of the message bodies (see VovCompress.h).
#include "VovCompress.h"

#include <cstring>
#include <new>

#include "Functions.h"

namespace {

// Output bounded by cap; false as soon as a block would not fit. *outLen
// is what was written either way.
class BlockWriter {
public:
    BlockWriter(uint8_t* out, size_t cap) : out_(out), cap_(cap) {}
    bool Put(uint8_t kind, const uint8_t* block, uint16_t count) {
        if (!ok_) return false;
        // Has to agree with what CompressPutBlock writes: header plus bytes for a literal, header
        // alone for a run of zeros, header and one byte for other runs.
        size_t need = kind == kCompressKindLiteral ? size_t(count) + 1
                      : (block[0] == 0 ? 1 : 2);
        if (len_ + need > cap_) {
            // The failure sticks, so a later, smaller block cannot slip in and leave a gap in the
            // stream.
            ok_ = false;
            return false;
        }
        len_ += CompressPutBlock(out_ + len_, kind, block, count);
        return true;
    }
    bool ok() const { return ok_; }
    size_t length() const { return len_; }
private:
    uint8_t* out_;
    size_t cap_;
    size_t len_ = 0;
    bool ok_ = true;
};

// Collects bytes in pending until the block type changes or the block is full. For 41 42 42 42 43
// it writes literal 41, a run of three 42 and literal 43: six bytes for five, so output can exceed
// input.
bool Compress(const uint8_t* in, uint16_t n, uint8_t* out, size_t cap, size_t* outLen) {
    BlockWriter w(out, cap);
    uint8_t pending[kCompressMaxBlock + 1];
    uint16_t count = 0;
    bool run = false;
    for (uint16_t i = 0; i < n && w.ok(); ++i) {
        uint8_t b = in[i];
        if (!run) {
            if (count == 0) {
                pending[count++] = b;
                continue;
            }
            if (b == pending[count - 1]) {
                // Two equal bytes start a run; what came before is a literal.
                if (count > 1) {
                    // The last pending byte is held back from the literal because it is the first
                    // byte of the new run.
                    w.Put(kCompressKindLiteral, pending, count - 1);
                    pending[0] = pending[count - 1];
                    count = 1;
                }
                pending[count++] = b;
                run = true;
                continue;
            }
        } else {
            if (count == 0) {
                pending[count++] = b;
                run = false;
                continue;
            }
            if (b != pending[0]) {
                w.Put(kCompressKindRun, pending, count);
                pending[0] = b;
                count = 1;
                run = false;
                continue;
            }
        }
        pending[count++] = b;
        // The count must fit the header's five bits. A longer run is split here, and its remainder
        // is recognised afresh from its next two equal bytes.
        if (count == kCompressMaxBlock) {
            w.Put(run ? kCompressKindRun : kCompressKindLiteral, pending, count);
            count = 0;
            run = false;
        }
    }
    // Writes the unfinished block; empty input has none and succeeds with length 0.
    if (count > 0) w.Put(run ? kCompressKindRun : kCompressKindLiteral, pending, count);
    *outLen = w.length();
    return w.ok();
}

}  // namespace

// Checks no room, so the caller must have measured it. The header holds the kind in the top three
// bits and the count in the low five; a run of zeros needs no value byte, as its kind implies it.
uint16_t CompressPutBlock(uint8_t* out, uint8_t kind, const uint8_t* block, uint16_t count) {
    if (kind == kCompressKindRun && block[0] == 0x00) kind = kCompressKindZeroRun;
    out[0] = static_cast<uint8_t>((kind << 5) | (count & 0x1F));
    switch (kind) {
    case kCompressKindLiteral:
        memcpy(out + 1, block, count);
        return static_cast<uint16_t>(count + 1);
    case kCompressKindRun:
        out[1] = block[0];
        return 2;
    default:
        return 1;
    }
}

// No capacity is passed, so out must have room for the expanded worst case. A result of 0 stands
// for empty input as well as for output over 0xFFFF bytes.
uint16_t CompressBuffer(const uint8_t* in, uint16_t n, uint8_t* out) {
    size_t len = 0;
    // The result must fit its 16 bits.
    if (!Compress(in, n, out, 0xFFFF, &len)) return 0;
    return static_cast<uint16_t>(len);
}

// buf must hold capacity bytes, not just n. Packing goes through a second buffer because output
// may overtake unread input; on failure buf keeps its content.
uint16_t CompressBufferInPlace(uint8_t* buf, uint16_t n, uint16_t capacity) {
    uint8_t* tmp = new (std::nothrow) uint8_t[capacity ? capacity : 1]();
    if (!tmp) return 0;
    size_t len = 0;
    bool ok = Compress(buf, n, tmp, capacity, &len);
    if (ok && len > 0) memcpy(buf, tmp, len);
    // The packed form keeps the request's bytes as they were: what was
    // written goes, the rest is still as made.
    ClearBuffer(tmp, len);
    delete[] tmp;
    return ok ? static_cast<uint16_t>(len) : 0;
}

uint32_t DecompressBuffer(const uint8_t* in, uint16_t n, uint8_t* out, uint16_t capacity,
                          uint16_t* outLen) {
    uint32_t i = 0;
    uint32_t k = 0;
    while (i < n) {
        uint8_t header = in[i++];
        uint8_t kind = header >> 5;
        uint32_t count = header & 0x1F;
        if (kind > kCompressKindZeroRun) return kDecompressInvalidData;
        // The header is already consumed, so i is at the payload, and all count bytes must lie
        // within n.
        if (kind == kCompressKindLiteral && i + count > n) return kDecompressInvalidData;
        if (kind == kCompressKindRun && i + 1 > n) return kDecompressInvalidData;
        // Checked before the block is written, so that nothing lands in the
        // margin or beyond the capacity.
        if (k + count + kDecompressMargin > capacity) return kDecompressResourceProblem;
        switch (kind) {
        case kCompressKindLiteral:
            memcpy(out + k, in + i, count);
            i += count;
            break;
        case kCompressKindRun:
            memset(out + k, in[i], count);
            i += 1;
            break;
        default:
            memset(out + k, 0, count);
            break;
        }
        k += count;
    }
    *outLen = static_cast<uint16_t>(k);
    return 0;
}
