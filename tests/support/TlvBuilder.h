// Builds TLV lists for canned ECR answers with the library's codec.
// Header-only, so benchmarks and fuzzers can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ZepLinkTlv.h"

namespace zeptest {

class TlvList {
public:
    TlvList& Raw(uint32_t tag, const void* data, size_t n) {
        std::vector<uint8_t> tmp(n + 8);
        uint16_t size = zepSetTLVEx(tmp.data(), static_cast<uint16_t>(tmp.size()), tag, data,
                                    static_cast<uint16_t>(n));
        bytes.insert(bytes.end(), tmp.begin(), tmp.begin() + size);
        return *this;
    }
    TlvList& Bytes(uint32_t tag, std::initializer_list<uint8_t> v) {
        std::vector<uint8_t> b(v);
        return Raw(tag, b.data(), b.size());
    }
    TlvList& Empty(uint32_t tag) { return Raw(tag, nullptr, 0); }
    TlvList& U8(uint32_t tag, uint8_t v) { return Raw(tag, &v, 1); }
    TlvList& U16(uint32_t tag, uint16_t v) { return Raw(tag, &v, 2); }
    TlvList& U32(uint32_t tag, uint32_t v) { return Raw(tag, &v, 4); }
    TlvList& U64(uint32_t tag, uint64_t v) { return Raw(tag, &v, 8); }
    TlvList& Bcd(uint32_t tag, uint64_t v, uint16_t width) {
        uint8_t tmp[32];
        uint16_t size = zepSetTLVbcd_64Ex(tmp, sizeof tmp, tag, v, width);
        bytes.insert(bytes.end(), tmp, tmp + size);
        return *this;
    }
    TlvList& Text(uint32_t tag, const std::string& s) { return Raw(tag, s.data(), s.size()); }
    TlvList& Group(uint32_t tag, const TlvList& inner) {
        return Raw(tag, inner.bytes.data(), inner.bytes.size());
    }
    TlvList& Append(const TlvList& other) {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
    // Empty TLVs of a tag the parsers do not read, up to size bytes.
    TlvList& Filler(size_t size, uint32_t tag = 0xDF01) {
        while (bytes.size() + 3 <= size) Empty(tag);
        return *this;
    }
    uint16_t size() const { return static_cast<uint16_t>(bytes.size()); }
    std::vector<uint8_t> bytes;
};

// Concatenation of byte strings.
inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// "0A FF 12": each byte as two hex digits, blank-separated.
inline std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

}  // namespace zeptest
