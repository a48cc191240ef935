// Fuzz target of the TLV readers: any bytes are walked with the bounded
// reader, searched (groups included), decoded as BCD and drawn as a dump
// tree; every TLV read whole is written again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZepFuntions.h"
#include "ZepLink.h"
#include "exact_block.h"

namespace {

void CountLine(void* ctx, const char* line) {
    // A dump line holds at most the indent, a label and 16 bytes or a note.
    if (strlen(line) > 1024) abort();
    ++*static_cast<size_t*>(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A configuration of our own with every log switch off, away from the
    // working directory: the overflow lines are formatted but not written.
    char tmpl[] = "/tmp/fuzz_tlv.XXXXXX";
    char* dir = mkdtemp(tmpl);
    if (!dir) return 0;
    std::string path = std::string(dir) + "/ZEP.XML";
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fputs("<?xml version=\"1.0\" encoding=\"iso-8859-9\" ?>\r\n<ZEP>\r\n\t<LOG>\r\n", f);
        const char* keys[] = {"LogPrintToFileOpen", "LogGeneralOpen", "LogFunctionOpen",
                              "LogCommOpen", "LogExtDevOpen", "LogJsonOpen"};
        for (const char* k : keys) fprintf(f, "\t\t<%s>FALSE</%s>\r\n", k, k);
        fputs("\t</LOG>\r\n</ZEP>\r\n", f);
        fclose(f);
    }
    SetXmlFilePath(path.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF) return 0;
    // An exact copy, so that a read past the end is caught.
    zepfuzz::ExactBlock copy(data, size);
    const uint8_t* p = copy.empty() ? nullptr : copy.data();
    uint16_t n = static_cast<uint16_t>(size);

    // Walk with the exported bounded reader.
    uint32_t pos = 0;
    while (p && pos < n) {
        uint32_t tag;
        uint16_t len;
        const uint8_t* value;
        int32_t r = zepReadTlvEx(p + pos, static_cast<uint16_t>(n - pos), &tag, &len, &value);
        if (r <= 0) abort();
        if (value && value + len > p + n) abort();
        if (!value && len != 0) abort();
        pos += static_cast<uint32_t>(r);
    }

    // Walk with the internal reader; rewrite every whole TLV and read it back.
    size_t at = 0;
    static uint8_t out[0xFFFF + 8];
    while (p && at < n) {
        ZepTlvItem item;
        if (!ZepReadTlvBounded(p + at, n - at, &item)) break;
        if (item.value + item.length > p + n) abort();
        // Tags whose written form reads back as the same number.
        if ((item.tagSize == 3) == (item.tag > 0xFFFF)) {
            uint16_t w = zepSetTLVEx(out, 0xFFFF, item.tag, item.value, item.length);
            if (w < 0xFFFF) {
                ZepTlvItem again;
                if (!ZepReadTlvBounded(out, w, &again)) abort();
                if (again.tag != item.tag || again.length != item.length) abort();
                if (size_t(again.headerSize) + again.length != w) abort();
                if (memcmp(again.value, item.value, item.length) != 0) abort();
            }
        }
        at += item.headerSize + item.length;
    }

    // Searches: fixed protocol tags and one taken from the input.
    uint32_t tags[] = {0xDF8208, 0xDFEF06, 0xDF72, 0xDF02, 0xDF6E, 0xDFEDE1, 0};
    if (size >= 3) tags[6] = (uint32_t(data[0]) << 16) | (uint32_t(data[1]) << 8) | data[2];
    int32_t occurrence = size ? static_cast<int8_t>(data[size - 1]) : 1;
    for (uint32_t tag : tags) {
        uint8_t dst[70];
        memset(dst, 0xEE, sizeof dst);
        uint16_t len = zepSearchTLV(tag, occurrence, p, n, dst, 64);
        if (len > n) abort();
        if (len == 0 && dst[0] != 0xEE && dst[0] != 0x00) abort();
        for (int i = 64; i < 70; ++i) {
            if (dst[i] != 0xEE) abort();
        }
        uint8_t v8;
        uint16_t v16;
        int32_t v32;
        uint64_t v64;
        if (zepSearchTLVbcd_8(tag, 1, p, n, &v8, 2) != zepSearchTLV(tag, 1, p, n, nullptr, 0)) abort();
        zepSearchTLVbcd_16(tag, 2, p, n, &v16, 2);
        zepSearchTLVbcd_32(tag, occurrence, p, n, &v32, 4);
        zepSearchTLVbcd_64(tag, 1, p, n, &v64, 255);
    }

    size_t lines = 0;
    TlvDumpTree(0xFF8B89, p, n, CountLine, &lines);
    if (lines == 0) abort();
    ZepSecretScope scope;
    ZepScanSecretScope(p, n, &scope);
    return 0;
}
