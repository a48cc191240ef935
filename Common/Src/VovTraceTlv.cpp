// TLV trace dump: a message body drawn as a tree, one line per element with
// its tag, length, name and value bytes. Secret values are masked.
#include <cstdio>
#include <cstring>

#include "VovTrace.h"
#include "ZepFuntions.h"
#include "ZepTables.h"

namespace {

constexpr int kMaxLevel = 10;
constexpr int kRootFillWidth = 72;
constexpr int kWideFillWidth = 100;
constexpr int kBytesPerRow = 16;
constexpr int kMaxShownBytes = 4096;
constexpr int kTextRoom = 512;

// Groups of 3-byte tags whose contents are drawn with the wider fill.
const uint32_t kWideGroupTags[] = {
    0xDFED3F,   // VOD_EXT_DEVICE_LAST_TRANS_INFO
    0xDFEFD1,   // VOD_EXT_DEVICE_FIS_TAX_DETAIL_TABLE
    0xDFF07C,
    0xDFF080,
};

bool IsWideGroupTag(uint32_t tag) {
    for (uint32_t t : kWideGroupTags) {
        if (t == tag) return true;
    }
    return false;
}

const char* TagName(uint32_t tag) {
    const char* name = LookupTagName(tag);
    return name ? name : "UNKNOWN TAG";
}

const char* SubCommandName(uint16_t code) {
    const char* name = LookupSubCommandName(code);
    return name ? name : "UNKNOWN SUB CMD";
}

struct Dump {
    TlvDumpLineSink sink;
    void* ctx;

    void Emit(const char* line) {
        if (sink) sink(ctx, line);
    }

    // One element: the label row, then further rows of 16 bytes each.
    // masked shows every value byte as "**".
    void TreeLine(const char* label, int level, const uint8_t* bytes, int count, int fill,
                  const char* note, bool masked) {
        char indent[kTextRoom];
        int ip = 0;
        for (int i = 0; i < level && ip + 3 < kTextRoom - 1; ++i) {
            memcpy(indent + ip, "|  ", 3);
            ip += 3;
        }
        indent[ip++] = '|';
        indent[ip] = '\0';
        if (count > kMaxShownBytes) count = kMaxShownBytes;
        int row = 0;
        int offset = 0;
        do {
            char text[kTextRoom];
            int n = row == 0 ? snprintf(text, sizeof text, "%s--%s", indent, label)
                             : snprintf(text, sizeof text, "%s  ", indent);
            if (n < 0) n = 0;
            if (n >= kTextRoom) n = kTextRoom - 1;
            int inRow = count - offset;
            if (inRow > kBytesPerRow) inRow = kBytesPerRow;
            if (inRow > 0 && n < fill && fill < kTextRoom) {
                memset(text + n, row == 0 ? '.' : ' ', fill - n);
                n = fill;
                text[n] = '\0';
            }
            char hex[kBytesPerRow * 3 + 1];
            int hp = 0;
            for (int i = 0; i < inRow; ++i) {
                if (masked) {
                    memcpy(hex + hp, "** ", 3);
                } else {
                    snprintf(hex + hp, 4, "%02X ", bytes[offset + i]);
                }
                hp += 3;
            }
            hex[hp] = '\0';
            char line[kTextRoom + sizeof hex + 160];
            if (note && row == 0) {
                snprintf(line, sizeof line, "%s %s : %.127s", text, hex, note);
            } else {
                snprintf(line, sizeof line, "%s %-50.50s", text, hex);
            }
            Emit(line);
            offset += inRow;
            ++row;
        } while (offset < count);
    }

    void Walk(int level, const uint8_t* data, size_t length, int fill) {
        if (level > kMaxLevel) {
            char line[96];
            snprintf(line, sizeof line, "ZAD3 TRACE Interupted as level=%d seems not good!!",
                     level);
            Emit(line);
            return;
        }
        ZepSecretScope scope;
        ZepScanSecretScope(data, length, &scope);
        size_t pos = 0;
        while (pos < length) {
            ZepTlvItem item;
            bool whole = ZepReadTlvBounded(data + pos, length - pos, &item);
            size_t avail = length - pos;
            if (item.headerSize == 0) {
                // The rest is too short for a tag and a length.
                char label[64];
                snprintf(label, sizeof label, "INCOMPLETE TLV (%d)", int(avail));
                TreeLine(label, level, data + pos, int(avail), fill, nullptr, false);
                return;
            }
            char label[kTextRoom];
            const char* name = TagName(item.tag);
            bool group = false;
            int innerFill = fill;
            if (item.tagSize == 3 && item.tag >= 0xFF0000) {
                group = true;
                snprintf(label, sizeof label, "%06X (%d) [%s]", item.tag, item.length, name);
            } else if (item.tagSize == 2) {
                group = true;
                snprintf(label, sizeof label, "%04X (%d) [%s]", item.tag, item.length, name);
            } else if (IsWideGroupTag(item.tag)) {
                group = true;
                innerFill = kWideFillWidth;
                snprintf(label, sizeof label, "%04X (%d) [%s]", item.tag, item.length, name);
            } else {
                snprintf(label, sizeof label, "%06X (%d) [%s]", item.tag, item.length, name);
            }
            size_t shown = whole ? item.length : avail - item.headerSize;
            char cutNote[64];
            const char* note = nullptr;
            if (!whole) {
                snprintf(cutNote, sizeof cutNote, "TRUNCATED: %d of %d bytes", int(shown),
                         int(item.length));
                note = cutNote;
            }
            if (group) {
                TreeLine(label, level, nullptr, 0, fill, note, false);
                // A cut group still shows the elements that it holds.
                Walk(level + 1, item.value, shown, innerFill);
            } else {
                bool masked = ZepIsSecretInScope(scope, item.tag);
                if (whole && item.tag == kTagSubCommand && item.length == 2) {
                    // The builders write the code low byte first.
                    uint16_t code = static_cast<uint16_t>(item.value[0] | (item.value[1] << 8));
                    note = SubCommandName(code);
                }
                TreeLine(label, level, item.value, int(shown), fill, note, masked);
            }
            if (!whole) return;
            pos += item.headerSize + item.length;
        }
    }
};

struct TraceTarget {
    CVovInterface* intf;
    uint32_t kind;
    int srcLine;
};

// Every line after the header is a continuation line.
void EmitToTrace(void* ctx, const char* line) {
    const TraceTarget* t = static_cast<const TraceTarget*>(ctx);
    TraceWriteText(t->intf, nullptr, t->srcLine, t->kind, line);
}

}  // namespace

void TlvDumpTree(uint32_t messageType, const uint8_t* body, uint16_t length,
                 TlvDumpLineSink sink, void* ctx) {
    Dump dump{sink, ctx};
    char label[kTextRoom];
    snprintf(label, sizeof label, "%X (%d) [%s]", messageType, length, TagName(messageType));
    dump.TreeLine(label, 0, nullptr, 0, kRootFillWidth, nullptr, false);
    if (body) dump.Walk(1, body, length, kRootFillWidth);
}

void TraceTlv(CVovInterface* intf, const char* srcFile, int srcLine, uint32_t kind,
              const char* title, uint32_t messageType, const uint8_t* body, uint16_t length) {
    TraceEnsureLogFileChosen();
    if (!TraceKindEnabled(kind)) return;
    if (length == 0 || !body) return;
    if (title) {
        TraceWrite(intf, nullptr, srcFile, srcLine, kind, "%s: (Size = %d)", title, length);
    } else {
        TraceWrite(intf, nullptr, srcFile, srcLine, kind, "Size = %d:", length);
    }
    TraceTarget target{intf, kind, srcLine};
    TlvDumpTree(messageType, body, length, EmitToTrace, &target);
}
