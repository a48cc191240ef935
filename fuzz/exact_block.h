// What a fuzz target hands to the code under test: a copy of its input, or
// of a piece of it, in a heap block of exactly that many bytes, so that a
// read one byte past what the code was given is an ASan report. (An empty
// vector has no block at all, and a short string lives inside itself.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zepfuzz {

class ExactBlock {
public:
    ExactBlock() : ExactBlock(nullptr, 0) {}
    ExactBlock(const uint8_t* bytes, size_t size) : size_(size), block_(new uint8_t[size]) {
        if (size) memcpy(block_.get(), bytes, size);
    }
    // A text: the bytes up to the first zero, and the terminator as the
    // block's last byte.
    static ExactBlock Text(const uint8_t* bytes, size_t size) {
        const void* zero = size ? memchr(bytes, 0, size) : nullptr;
        size_t len = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : size;
        ExactBlock b;
        b.size_ = len + 1;
        b.block_.reset(new uint8_t[len + 1]);
        if (len) memcpy(b.block_.get(), bytes, len);
        b.block_[len] = 0;
        return b;
    }

    uint8_t* data() { return block_.get(); }
    const uint8_t* data() const { return block_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t& operator[](size_t i) { return block_[i]; }
    uint8_t operator[](size_t i) const { return block_[i]; }
    const char* c_str() const { return reinterpret_cast<const char*>(block_.get()); }

private:
    size_t size_;
    std::unique_ptr<uint8_t[]> block_;
};

}  // namespace zepfuzz
