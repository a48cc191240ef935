// TLV trace dump: a message body drawn as a tree, one line per element with
// its tag, length, name and value bytes. Secret values are masked.
#include <cstdio>
#include <cstring>
#include <initializer_list>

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

// "%0*X (%d) [%s]" into label (kTextRoom characters): a row's label is
// written for every element, so without the printf machinery.
void PutLabel(char* label, uint32_t tag, int minDigits, unsigned length, const char* name) {
    static const char kHex[] = "0123456789ABCDEF";
    char* o = label;
    int digits = 1;
    while (digits < 8 && (tag >> (4 * digits)) != 0) ++digits;
    if (digits < minDigits) digits = minDigits;
    for (int i = digits - 1; i >= 0; --i) *o++ = kHex[(tag >> (4 * i)) & 15];
    *o++ = ' ';
    *o++ = '(';
    char dec[12];
    int n = 0;
    do {
        dec[n++] = static_cast<char>('0' + length % 10);
        length /= 10;
    } while (length != 0);
    while (n > 0) *o++ = dec[--n];
    *o++ = ')';
    *o++ = ' ';
    *o++ = '[';
    size_t room = static_cast<size_t>(label + kTextRoom - 2 - o);
    size_t l = strnlen(name, room);
    memcpy(o, name, l);
    o += l;
    *o++ = ']';
    *o = '\0';
}

class Dump : public TlvTreeWalk {
public:
    Dump(TlvDumpLineSink sink, void* ctx) : sink_(sink), ctx_(ctx) {}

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
            // Indent, then "--" and the label or two blanks, cut to the room.
            int n = 0;
            for (const char* part : std::initializer_list<const char*>{indent, row == 0 ? "--" : "  ", row == 0 ? label : ""}) {
                size_t l = strnlen(part, static_cast<size_t>(kTextRoom - 1 - n));
                memcpy(text + n, part, l);
                n += static_cast<int>(l);
            }
            text[n] = '\0';
            int inRow = count - offset;
            if (inRow > kBytesPerRow) inRow = kBytesPerRow;
            if (inRow > 0 && n < fill && fill < kTextRoom) {
                memset(text + n, row == 0 ? '.' : ' ', fill - n);
                n = fill;
                text[n] = '\0';
            }
            // Then a blank, the bytes and either the note or blanks to 50 columns.
            static const char kHex[] = "0123456789ABCDEF";
            char line[kTextRoom + kBytesPerRow * 3 + 160];
            memcpy(line, text, static_cast<size_t>(n));
            char* o = line + n;
            *o++ = ' ';
            char* hex = o;
            for (int i = 0; i < inRow; ++i, o += 3) {
                uint8_t b = bytes[offset + i];
                o[0] = masked ? '*' : kHex[b >> 4];
                o[1] = masked ? '*' : kHex[b & 15];
                o[2] = ' ';
            }
            if (note && row == 0) {
                memcpy(o, " : ", 3);
                o += 3;
                size_t l = strnlen(note, 127);
                memcpy(o, note, l);
                o += l;
            } else {
                size_t used = static_cast<size_t>(o - hex);
                memset(o, ' ', 50 - used);
                o += 50 - used;
            }
            *o = '\0';
            Emit(line);
            offset += inRow;
            ++row;
        } while (offset < count);
    }

private:
    void Emit(const char* line) {
        if (sink_) sink_(ctx_, line);
    }

    void TooDeep(int level, const uint8_t*, size_t) override {
        char line[96];
        snprintf(line, sizeof line, "ZAD3 TRACE Interupted as level=%d seems not good!!", level);
        Emit(line);
    }

    void Incomplete(int level, const uint8_t* data, size_t length, int fill) override {
        char label[64];
        snprintf(label, sizeof label, "INCOMPLETE TLV (%d)", int(length));
        TreeLine(label, level, data, int(length), fill, nullptr, false);
    }

    // ctx is the fill width of the element's rows.
    bool Element(const TlvWalkElement& e, int fill, int* childFill) override {
        const ZepTlvItem& item = *e.item;
        char label[kTextRoom];
        bool groupLabel = e.group && !(item.tagSize == 3 && item.tag >= 0xFF0000);
        PutLabel(label, item.tag, groupLabel ? 4 : 6, item.length, TagName(item.tag));
        if (e.wide) *childFill = kWideFillWidth;
        char cutNote[64];
        const char* note = nullptr;
        if (!e.whole) {
            snprintf(cutNote, sizeof cutNote, "TRUNCATED: %d of %d bytes", int(e.shown),
                     int(item.length));
            note = cutNote;
        }
        if (e.group) {
            // A cut group still shows the elements that it holds.
            TreeLine(label, e.level, nullptr, 0, fill, note, false);
            return true;
        }
        if (e.whole && item.tag == kTagSubCommand && item.length == 2) {
            // The builders write the code low byte first.
            uint16_t code = static_cast<uint16_t>(item.value[0] | (item.value[1] << 8));
            note = SubCommandName(code);
        }
        TreeLine(label, e.level, item.value, int(e.shown), fill, note, e.secret);
        return false;
    }

    TlvDumpLineSink sink_;
    void* ctx_;
};

// Every line after the header is a continuation line.
// The rows hold only hex digits, blanks and the tables' names: nothing to clean.
void EmitToTrace(void* ctx, const char* line) {
    static_cast<TraceCall*>(ctx)->DumpRow(line, strlen(line));
}

}  // namespace

void TlvTreeWalk::Walk(int level, const uint8_t* data, size_t length, int ctx) {
    if (level > kMaxLevel) {
        TooDeep(level, data, length);
        return;
    }
    ZepSecretScope scope;
    ZepScanSecretScope(data, length, &scope);
    size_t pos = 0;
    while (pos < length) {
        ZepTlvItem item;
        bool whole = ZepReadTlvBounded(data + pos, length - pos, &item);
        if (item.headerSize == 0) {
            Incomplete(level, data + pos, length - pos, ctx);
            return;
        }
        TlvWalkElement e;
        e.level = level;
        e.item = &item;
        e.shown = whole ? item.length : length - pos - item.headerSize;
        e.whole = whole;
        e.wide = item.tagSize == 3 && IsWideGroupTag(item.tag);
        e.group = item.tagSize == 2 || item.tag >= 0xFF0000 || e.wide;
        e.secret = ZepIsSecretInScope(scope, item.tag);
        int childCtx = ctx;
        if (Element(e, ctx, &childCtx)) Walk(level + 1, item.value, e.shown, childCtx);
        if (!whole) return;
        pos += item.headerSize + item.length;
    }
}

void TlvDumpTree(uint32_t messageType, const uint8_t* body, uint16_t length,
                 TlvDumpLineSink sink, void* ctx) {
    Dump dump(sink, ctx);
    char label[kTextRoom];
    PutLabel(label, messageType, 1, length, TagName(messageType));
    dump.TreeLine(label, 0, nullptr, 0, kRootFillWidth, nullptr, false);
    if (body) dump.Walk(1, body, length, kRootFillWidth);
}

namespace {

__attribute__((noinline)) void WriteTree(CVovInterface* intf, const char* srcFile, uint32_t kind,
                                         const char* title, uint32_t messageType,
                                         const uint8_t* body, uint16_t length) {
    TraceCall call(intf, nullptr, kind);
    if (!call.On()) return;
    if (title) {
        call.Format(srcFile, "%s: (Size = %d)", title, length);
    } else {
        call.Format(srcFile, "Size = %d:", length);
    }
    TlvDumpTree(messageType, body, length, EmitToTrace, &call);
}

}  // namespace

void TraceTlv(CVovInterface* intf, const char* srcFile, int, uint32_t kind, const char* title,
              uint32_t messageType, const uint8_t* body, uint16_t length) {
    // The kind's switch before the call's room is taken: a tree that is not
    // written costs the look alone.
    TraceEnsureLogFileChosen();
    if (!TraceKindEnabled(kind) || length == 0 || !body) return;
    WriteTree(intf, srcFile, kind, title, messageType, body, length);
}
