// Trace writer and log files: line prefix, switches, log-file choice and
// rotation, direct or queued appending.
//
// A line that will not be written costs one look at the switches: they are
// kept here as a bit mask beside the registry's settings generation, and read
// from the registry again only when that changes. The lines of one call (a
// dump is many) are gathered on the caller's stack with one reading of the
// time and one prefix, and handed over in one piece: one write, or one entry
// of the queue. The current file's size is kept as a running count, so no
// line needs a look at the disk for it.
#include "VovTrace.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "VovCriticalSection.h"
#include "VovInterface.h"
#include "VovPlatform.h"
#include "VovQueue.h"
#include "VovTextFile.h"
#include "VovUtil.h"
#include "ZepTables.h"

namespace {

struct KindInfo {
    const char* name;
    int switchByte;  // -1: always written
};

const KindInfo kKinds[] = {
    {"GENERAL ", LogGeneralOpen},  {"FUNCTION", LogFunctionOpen}, {"COMM    ", LogCommOpen},
    {"SECURITY", LogSecurityOpen}, {"PRIVSCRT", LogPrivScrtOpen}, {"EXTDEV  ", LogExtDevOpen},
    {"JSon    ", LogJsonOpen},     {"JSonData", LogJsonDataOpen}, {"ZAD3TAGS", LogZad3TagsOpen},
    {"THREAD  ", LogThreadOpen},   {"APP  ", -1},
};
constexpr uint32_t kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

// Longest path a log file may have; a longer one is not written at all.
constexpr size_t kMaxLogPath = 4095;

constexpr uint32_t Bit(int switchByte) { return 1u << switchByte; }

// The settings a written line needs, as read from the registry at one generation.
struct LogSettings {
    int32_t fileSize = 0;
    std::string dir;
    uint32_t generation = 0;
};

class CVovTrace : public CVovTextFile {
public:
    CVovCriticalSection lock;
    char lastDate[16] = {};
    // Shared with the queued lines that belong to it.
    std::shared_ptr<const std::string> currentPath;
    // Bytes in the current file: read when the file is chosen or named,
    // then counted line by line.
    uint64_t currentSize = 0;
    bool chosen = false;
    LogSettings settings;
    bool haveSettings = false;
};

std::atomic<bool> g_chosen{false};
// The generation the mask was read at (high half) and the switch mask (low
// half: bit b set when switch byte b is exactly 1); 0 until the configuration
// is loaded.
std::atomic<uint64_t> g_switchWord{0};

CVovTrace* Trace() {
    // Never destroyed: lines may be written until the very end of the process.
    static CVovTrace* t = new CVovTrace();
    return t;
}

uint32_t MaskOf(const uint8_t* sw) {
    uint32_t m = 0;
    for (int b = 0; b < kLogSwitchCount; ++b)
        if (sw[b] == 1) m |= Bit(b);
    return m;
}

std::string WithSeparator(const char* dir) {
    std::string d(dir);
    if (!d.empty() && d.back() != '/' && d.back() != '\\') d += '/';
    return d;
}

// Reads the settings again after a change (or while not yet loaded, when the
// first registry call loads the configuration).
uint32_t RefreshSettings() {
    uint8_t sw[kLogSwitchCount];
    char dir[kMaxLogPath + 2];
    LogSettings s;
    bool loaded = GetLogSettingsCopy(sw, &s.fileSize, dir, static_cast<int32_t>(kMaxLogPath),
                                     &s.generation);
    uint32_t mask = MaskOf(sw);
    if (!loaded) return mask;
    s.dir = WithSeparator(dir);
    CVovTrace* t = Trace();
    CVovAutoLock hold(&t->lock);
    // Two threads may refresh at once: the newer generation stays.
    if (!t->haveSettings || static_cast<int32_t>(s.generation - t->settings.generation) >= 0) {
        g_switchWord.store(static_cast<uint64_t>(s.generation) << 32 | mask, std::memory_order_release);
        t->settings = std::move(s);
        t->haveSettings = true;
    }
    return mask;
}

inline uint32_t Switches() {
    uint64_t w = g_switchWord.load(std::memory_order_acquire);
    if (static_cast<uint32_t>(w >> 32) == LogSettingsGeneration()) return static_cast<uint32_t>(w);
    return RefreshSettings();
}

// Whether a line of this kind is written: its switch, and the log file's
// switch unless the line goes to a file of its own.
inline bool Wanted(uint32_t kind, uint32_t mask, bool ownFile) {
    if (kind >= kKindCount || kind == PRIVSCRT) return false;
    int b = kKinds[kind].switchByte;
    if (b >= 0 && !(mask & Bit(b))) return false;
    return ownFile || (mask & Bit(LogPrintToFileOpen));
}

// Makes the current path a new name in dir; false when it would be too long.
bool MakeNewName(CVovTrace* t, const std::string& dir) {
    vovplat::LocalTime lt;
    vovplat::GetLocalTime(&lt);
    char name[64];
    snprintf(name, sizeof name, "ZEPDLL_%04d_%02d_%02d_%02d%02d%02d.TXT", lt.year, lt.month, lt.day,
             lt.hour, lt.minute, lt.second);
    // Within the same second the name is the current one: the lines go on
    // into it, and its count is already right.
    size_t n = strlen(name);
    if (t->currentPath) {
        const std::string& c = *t->currentPath;
        if (c.size() == dir.size() + n && c.compare(0, dir.size(), dir) == 0 &&
            c.compare(dir.size(), n, name) == 0)
            return true;
    }
    if (dir.size() + n > kMaxLogPath) {
        t->Close();
        t->currentPath.reset();
        return false;
    }
    std::string p = dir + name;
    t->Close();
    t->currentSize = vovplat::FileSize(p);
    // (No make_shared: its tag would be a unique symbol, and dlclose would keep the library.)
    t->currentPath = std::shared_ptr<const std::string>(new std::string(std::move(p)));
    return true;
}

void ChooseLogFile() {
    // Read the directory before the trace lock: the registry may trace.
    char buf[kMaxLogPath + 2];
    GetLogDirectory(buf, static_cast<int32_t>(kMaxLogPath));
    std::string dir = WithSeparator(buf);
    CVovTrace* t = Trace();
    CVovAutoLock hold(&t->lock);
    if (t->chosen) return;
    vovplat::LocalTime lt;
    vovplat::GetLocalTime(&lt);
    char pattern[64];
    snprintf(pattern, sizeof pattern, "ZEPDLL_%04d_%02d_%02d_*.TXT", lt.year, lt.month, lt.day);
    std::vector<std::string> names = vovplat::ListFiles(dir, pattern);
    if (names.empty()) {
        MakeNewName(t, dir);
    } else {
        std::string p = dir + *std::max_element(names.begin(), names.end());
        if (p.size() <= kMaxLogPath) {
            t->currentSize = vovplat::FileSize(p);
            t->currentPath = std::shared_ptr<const std::string>(new std::string(std::move(p)));
        }
    }
    t->chosen = true;
    g_chosen.store(true, std::memory_order_release);
}

inline void ChooseLogFileOnce() {
    if (!g_chosen.load(std::memory_order_acquire)) ChooseLogFile();
}

// Whether the next line must start a new file: none is named yet, the
// current one is of another date, or it has grown past its limit.
bool NeedsNewFile(const CVovTrace* t, const char* dateText, uint64_t size) {
    if (!t->currentPath) return true;
    const std::string& p = *t->currentPath;
    // dateText is always "YYYY_MM_DD".
    return p.size() < 21 || memcmp(p.data() + p.size() - 21, dateText, 10) != 0 ||
           static_cast<int64_t>(size) > static_cast<int64_t>(t->settings.fileSize);
}

// The hold of this thread, if any (see TraceHold), and the room for its lines.
thread_local TraceHold* t_hold = nullptr;
thread_local char t_heldLines[TraceHold::kRoom];

// Lines (each with its CR LF) into their file: to the queue when asked and
// it takes them, else written.
bool HandOver(CVovTrace* t, const std::shared_ptr<const std::string>& path, const char* bytes,
              size_t size, size_t lines, bool queued) {
    if (queued && VovQueue::Push(path, bytes, size, lines)) return true;
    vovplat::AppendFile::Piece piece{bytes, size};
    return t->AppendLogLines(*path, &piece, 1);
}

// Caller holds the trace lock.
void HandOverHeld(CVovTrace* t, TraceHold* h) {
    if (h->size == 0) return;
    // A line that cannot be written is lost, as when written at once.
    HandOver(t, h->path, t_heldLines, h->size, h->lines, h->queued);
    h->size = 0;
    h->lines = 0;
    h->path.reset();
}

// Lines (each with its CR LF) that all go to the current file. Within a
// hold they are kept, after the lines kept before them; lines of another
// file or of the other way in go after those.
bool AppendToCurrent(CVovTrace* t, const char* bytes, size_t size, size_t lines, uint32_t mask) {
    bool queued = (mask & Bit(LogThreadOpen)) != 0;
    if (TraceHold* h = t_hold) {
        if (h->size > 0 && (h->path != t->currentPath || h->queued != queued || size > TraceHold::kRoom - h->size))
            HandOverHeld(t, h);
        if (size <= TraceHold::kRoom) {
            memcpy(t_heldLines + h->size, bytes, size);
            h->size += size;
            h->lines += lines;
            h->path = t->currentPath;
            h->queued = queued;
            t->currentSize += size;
            return true;
        }
    }
    if (!HandOver(t, t->currentPath, bytes, size, lines, queued)) return false;
    t->currentSize += size;
    return true;
}

// The lines of one call (size bytes, each line with its CR LF; the last of
// them lastLine bytes long). Each line decides as before whether it starts a
// new file; when no line after the first can (the file stays within its
// limit up to the last line), they all go in one write.
void WriteLogLines(CVovTrace* t, const char* dateText, const char* bytes, size_t size, size_t lines,
                   size_t lastLine, uint32_t mask) {
    if (!(mask & Bit(LogPrintToFileOpen)) || !t->haveSettings) return;
    if (strcmp(dateText, t->lastDate) != 0) {
        t->Close();
        snprintf(t->lastDate, sizeof t->lastDate, "%s", dateText);
    }
    if (NeedsNewFile(t, dateText, t->currentSize) && !MakeNewName(t, t->settings.dir)) return;
    if (!NeedsNewFile(t, dateText, t->currentSize + size - lastLine)) {
        AppendToCurrent(t, bytes, size, lines, mask);
        return;
    }
    // The limit falls inside: line by line. Every line ends in LF, and only
    // there (the lines are cleaned of control bytes).
    const char* end = bytes + size;
    for (const char* p = bytes; p < end;) {
        const char* lf = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        size_t n = static_cast<size_t>((lf ? lf + 1 : end) - p);
        // A line that cannot be written is lost alone; the next one tries again.
        bool named = p == bytes || !NeedsNewFile(t, dateText, t->currentSize) || MakeNewName(t, t->settings.dir);
        if (named) AppendToCurrent(t, p, n, 1, mask);
        p += n;
    }
}

// Text from the ECR or the caller must not split a line or forge one. A tab
// does neither, and the log's own lines carry tabs (the JSON dump's indent,
// the port listing, a result text), so it stays.
inline bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

void ReplaceControlBytes(char* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a look, the last look ending at the end (overlapping
    // the one before): almost every line has no control byte at all.
    if (n >= 16) {
        const __m128i lastControl = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F);
        for (; i < n; i += 16) {
            size_t at = i + 16 <= n ? i : n - 16;
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, lastControl), x), _mm_cmpeq_epi8(x, del));
            if (_mm_movemask_epi8(hit) == 0) continue;
            for (size_t k = at; k < at + 16; ++k)
                if (IsControl(static_cast<unsigned char>(p[k]))) p[k] = '.';
        }
    }
#endif
    for (; i < n; ++i)
        if (IsControl(static_cast<unsigned char>(p[i]))) p[i] = '.';
}

// "[%12.12s] ": at most 12 characters, right-aligned. The id and the ECR's
// serial are the prefix's only outside text; the rest is the library's own.
char* PutField(char* o, const char* s) {
    size_t n = strnlen(s, 12);
    *o++ = '[';
    memset(o, ' ', 12 - n);
    memcpy(o + 12 - n, s, n);
    ReplaceControlBytes(o + 12 - n, n);
    o += 12;
    *o++ = ']';
    *o++ = ' ';
    return o;
}

// The two fields as the calling thread last made them, and the texts (each
// to its 12th character) they were made of: the lines of an exchange all
// name the same interface and ECR.
struct FieldsOnThread {
    char texts[26];
    char fields[2 * 15];
    bool made = false;
};
thread_local FieldsOnThread t_fields;

char* PutFields(char* o, const char* id, const char* serial) {
    char texts[sizeof t_fields.texts] = {};
    memcpy(texts, id, strnlen(id, 12));
    memcpy(texts + 13, serial, strnlen(serial, 12));
    FieldsOnThread& f = t_fields;
    if (!f.made || memcmp(texts, f.texts, sizeof texts) != 0) {
        PutField(PutField(f.fields, id), serial);
        memcpy(f.texts, texts, sizeof texts);
        f.made = true;
    }
    memcpy(o, f.fields, sizeof f.fields);
    return o + sizeof f.fields;
}

// Builds the prefix into line (room for at least 64 characters); returns its length.
int BuildPrefix(char* line, CVovInterface* intf, uint32_t kind, uint32_t mask,
                const vovplat::LocalTime& lt) {
    char serial[13] = {};
    const char* id = "";
    if (intf) {
        id = intf->id;
        GetInterfaceEcrSerial(intf, serial);
    }
    char* o = PutFields(line, id, serial);
    if (mask & Bit(LogPrintTimeOpen)) {
        *o++ = '[';
        o = PutDigits(o, lt.hour, 2);
        *o++ = ':';
        o = PutDigits(o, lt.minute, 2);
        *o++ = ':';
        o = PutDigits(o, lt.second, 2);
        *o++ = ':';
        o = PutDigits(o, lt.millisecond, 3);
        *o++ = ']';
        *o++ = ' ';
    }
    if (mask & Bit(LogPrintTypeOpen)) {
        size_t n = strlen(kKinds[kind].name);
        *o++ = '[';
        memcpy(o, kKinds[kind].name, n);
        o += n;
        *o++ = ']';
        *o++ = ' ';
    }
    return static_cast<int>(o - line);
}

// The longest line, its CR LF, and the terminator the formatting writes.
constexpr size_t kLineRoom = kTraceLineMax + 3;

}  // namespace

TraceCall::TraceCall(CVovInterface* intf, const char* path, uint32_t kind)
    : intf_(intf), path_(path), kind_(kind), data_(inline_) {
    mask_ = Switches();
    ChooseLogFileOnce();
    on_ = Wanted(kind, mask_, path != nullptr);
    if (!on_) return;
    vovplat::LocalTime lt;
    vovplat::GetLocalTime(&lt);
    char* d = PutDigits(dateText_, lt.year, 4);
    *d++ = '_';
    d = PutDigits(d, lt.month, 2);
    *d++ = '_';
    d = PutDigits(d, lt.day, 2);
    *d = 0;
    prefixLen_ = BuildPrefix(prefix_, intf_, kind_, mask_, lt);
}

TraceCall::~TraceCall() {
    if (size_ > 0) {
        CVovTrace* t = Trace();
        CVovAutoLock hold(&t->lock);
        if (path_) {
            // The last CR LF is the one the append adds.
            vovplat::AppendLine(path_, data_, size_ - 2);
        } else {
            WriteLogLines(t, dateText_, data_, size_, lines_, lastLine_, mask_);
        }
    }
    if (data_ != inline_) free(data_);
}

bool TraceCall::Grow() {
    size_t want = std::max(capacity_ * 2, size_ + kLineRoom);
    char* p = static_cast<char*>(malloc(want));
    if (!p) return false;
    memcpy(p, data_, size_);
    if (data_ != inline_) free(data_);
    data_ = p;
    capacity_ = want;
    return true;
}

// The prefix (blanks for a continuation line) of a new line; room is what
// the message may take, its terminator included. Null when there is no memory
// for the line, which is then lost.
char* TraceCall::StartLine(const char* srcFile, size_t* room) {
    if (!on_ || (capacity_ - size_ < kLineRoom && !Grow())) return nullptr;
    char* line = data_ + size_;
    if (srcFile) {
        memcpy(line, prefix_, static_cast<size_t>(prefixLen_));
    } else {
        memset(line, ' ', static_cast<size_t>(prefixLen_));
    }
    *room = kTraceLineMax + 1 - static_cast<size_t>(prefixLen_);
    return line + prefixLen_;
}

void TraceCall::EndLine(char* message, size_t len, bool clean) {
    if (clean) ReplaceControlBytes(message, len);
    message[len] = '\r';
    message[len + 1] = '\n';
    lastLine_ = static_cast<size_t>(message + len + 2 - (data_ + size_));
    size_ += lastLine_;
    ++lines_;
}

namespace {

// The conversions the library's lines use (d i u x X c s %, with flags
// - 0 space +, width, precision and the integer sizes), formatted as printf
// does; anything else (or a null string) gives -1 and the caller leaves the
// whole line to vsnprintf. Most lines are a few numbers and names, and the
// general formatter costs more than all the rest of a line.
class LineOut {
public:
    LineOut(char* out, size_t room) : out_(out), room_(room) {}
    void Put(char c) {
        if (n_ + 1 < room_) out_[n_] = c;
        ++n_;
    }
    void Put(const char* s, size_t len) {
        if (n_ + 1 < room_) memcpy(out_ + n_, s, std::min(len, room_ - 1 - n_));
        n_ += len;
    }
    void Fill(char c, size_t count) {
        if (count == 0) return;   // most conversions have no padding
        if (n_ + 1 < room_) memset(out_ + n_, c, std::min(count, room_ - 1 - n_));
        n_ += count;
    }
    int End() {
        if (room_ > 0) out_[std::min(n_, room_ - 1)] = 0;
        return n_ > static_cast<size_t>(INT32_MAX) ? -1 : static_cast<int>(n_);
    }

private:
    char* out_;
    size_t room_;
    size_t n_ = 0;
};

int FormatPlain(char* out, size_t room, const char* f, va_list ap) {
    LineOut o(out, room);
    while (*f) {
        const char* pct = strchr(f, '%');
        if (!pct) {
            o.Put(f, strlen(f));
            break;
        }
        o.Put(f, static_cast<size_t>(pct - f));
        f = pct + 1;
        bool left = false, zero = false, space = false, plus = false;
        for (;; ++f) {
            if (*f == '-') left = true;
            else if (*f == '0') zero = true;
            else if (*f == ' ') space = true;
            else if (*f == '+') plus = true;
            else break;
        }
        long width = 0;
        if (*f == '*') {
            int w = va_arg(ap, int);
            if (w == INT_MIN) return -1;
            if (w < 0) {
                left = true;
                w = -w;
            }
            width = w;
            ++f;
        } else {
            while (*f >= '0' && *f <= '9' && width < 100000) width = width * 10 + (*f++ - '0');
        }
        long precision = -1;
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                int p = va_arg(ap, int);
                precision = p < 0 ? -1 : p;
                ++f;
            } else {
                precision = 0;
                while (*f >= '0' && *f <= '9' && precision < 100000) precision = precision * 10 + (*f++ - '0');
            }
        }
        if ((*f >= '0' && *f <= '9') || width >= 100000 || precision >= 100000) return -1;
        int size = 0;  // 0 int, 1 long, 2 long long, -1 short, -2 char, 3 size_t
        if (*f == 'h') {
            size = f[1] == 'h' ? -2 : -1;
            f += f[1] == 'h' ? 2 : 1;
        } else if (*f == 'l') {
            size = f[1] == 'l' ? 2 : 1;
            f += f[1] == 'l' ? 2 : 1;
        } else if (*f == 'z') {
            size = 3;
            ++f;
        }
        char conv = *f++;
        // (A zero flag on a character or a string is left to printf.)
        if (zero && (conv == 'c' || conv == 's')) return -1;
        size_t pad = 0;
        switch (conv) {
        case '%':
            o.Put('%');
            continue;
        case 'c': {
            if (size != 0) return -1;  // a wide character
            char c = static_cast<char>(va_arg(ap, int));
            pad = width > 1 ? static_cast<size_t>(width - 1) : 0;
            if (!left) o.Fill(' ', pad);
            o.Put(c);
            if (left) o.Fill(' ', pad);
            continue;
        }
        case 's': {
            const char* str = va_arg(ap, const char*);
            if (!str || size != 0) return -1;
            size_t len = precision >= 0 ? strnlen(str, static_cast<size_t>(precision)) : strlen(str);
            pad = static_cast<size_t>(width) > len ? static_cast<size_t>(width) - len : 0;
            if (!left) o.Fill(' ', pad);
            o.Put(str, len);
            if (left) o.Fill(' ', pad);
            continue;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            break;
        default:
            return -1;
        }
        bool isSigned = conv == 'd' || conv == 'i';
        unsigned long long v;
        bool negative = false;
        if (isSigned) {
            long long sv;
            switch (size) {
            case -2: sv = static_cast<signed char>(va_arg(ap, int)); break;
            case -1: sv = static_cast<short>(va_arg(ap, int)); break;
            case 1: sv = va_arg(ap, long); break;
            case 2: sv = va_arg(ap, long long); break;
            case 3: sv = static_cast<long long>(va_arg(ap, ssize_t)); break;
            default: sv = va_arg(ap, int); break;
            }
            negative = sv < 0;
            v = negative ? 0ull - static_cast<unsigned long long>(sv) : static_cast<unsigned long long>(sv);
        } else {
            switch (size) {
            case -2: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
            case -1: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
            case 1: v = va_arg(ap, unsigned long); break;
            case 2: v = va_arg(ap, unsigned long long); break;
            case 3: v = va_arg(ap, size_t); break;
            default: v = va_arg(ap, unsigned); break;
            }
        }
        char digits[24];
        size_t nd = 0;
        // Constant divisors: a division by a variable base costs tens of
        // cycles a digit.
        if (conv == 'x' || conv == 'X') {
            const char* hex = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            for (unsigned long long r = v; r != 0; r >>= 4) digits[nd++] = hex[r & 15];
        } else {
            for (unsigned long long r = v; r != 0; r /= 10) digits[nd++] = static_cast<char>('0' + r % 10);
        }
        if (nd == 0 && precision != 0) digits[nd++] = '0';
        char sign = negative ? '-' : (isSigned && plus ? '+' : (isSigned && space ? ' ' : 0));
        size_t zeros = precision >= 0 && static_cast<size_t>(precision) > nd ? static_cast<size_t>(precision) - nd : 0;
        size_t body = nd + zeros + (sign ? 1 : 0);
        pad = static_cast<size_t>(width) > body ? static_cast<size_t>(width) - body : 0;
        if (zero && !left && precision < 0) {
            zeros += pad;
            pad = 0;
        }
        if (!left) o.Fill(' ', pad);
        if (sign) o.Put(sign);
        o.Fill('0', zeros);
        while (nd > 0) o.Put(digits[--nd]);
        if (left) o.Fill(' ', pad);
    }
    return o.End();
}

}  // namespace

void TraceCall::FormatV(const char* srcFile, const char* format, va_list args) {
    size_t room;
    char* m = StartLine(srcFile, &room);
    if (!m) return;
    va_list copy;
    va_copy(copy, args);
    int w = FormatPlain(m, room, format, copy);
    va_end(copy);
    if (w < 0) {
        va_copy(copy, args);
        w = vsnprintf(m, room, format, copy);
        va_end(copy);
    }
    EndLine(m, w < 0 ? 0 : std::min(static_cast<size_t>(w), room - 1), true);
}

void TraceCall::Format(const char* srcFile, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    FormatV(srcFile, format, ap);
    va_end(ap);
}

void TraceCall::Text(const char* srcFile, const char* text, size_t maxLen) {
    size_t room;
    char* m = StartLine(srcFile, &room);
    if (!m) return;
    size_t len = strnlen(text, std::min(maxLen, room - 1));
    memcpy(m, text, len);
    EndLine(m, len, true);
}

void TraceCall::DumpRow(const char* row, size_t len) {
    size_t room;
    char* m = StartLine(nullptr, &room);
    if (!m) return;
    len = std::min(len, room - 1);
    memcpy(m, row, len);
    EndLine(m, len, false);
}

void TraceHandOverHeld() {
    TraceHold* h = t_hold;
    if (!h || h->size == 0 || h->handing) return;
    // Waiting for the trace lock below must not come back here.
    h->handing = true;
    CVovTrace* t = Trace();
    {
        CVovAutoLock hold(&t->lock);
        HandOverHeld(t, h);
    }
    h->handing = false;
}

namespace {
const bool g_handsOverBeforeWaits = (vovplat::SetBeforeBlocking(&TraceHandOverHeld), true);
}  // namespace

TraceHold::TraceHold() : outermost_(t_hold == nullptr) {
    (void)g_handsOverBeforeWaits;
    if (outermost_) t_hold = this;
}

TraceHold::~TraceHold() {
    if (!outermost_) return;
    TraceHandOverHeld();
    t_hold = nullptr;
}

void TraceEnsureLogFileChosen() {
    Switches();
    ChooseLogFileOnce();
}

bool TraceKindEnabled(uint32_t kind) { return Wanted(kind, Switches(), false); }

namespace {

// Whether a call of this kind writes now (the first call of the process also
// chooses the log file). Asked before the call's room is taken, so that a
// call that writes nothing pays for nothing more.
inline bool WritesNow(uint32_t kind, const char* path) {
    uint32_t mask = Switches();
    ChooseLogFileOnce();
    return Wanted(kind, mask, path != nullptr);
}

template <typename Fill>
__attribute__((noinline)) void WithCall(CVovInterface* intf, const char* path, uint32_t kind,
                                        const Fill& fill) {
    TraceCall call(intf, path, kind);
    if (call.On()) fill(call);
}

// Each byte's "XX " cell and what the row's text part shows of it.
struct HexTable {
    char cell[256][4];
    char shown[256];
    HexTable() {
        static const char kHex[] = "0123456789ABCDEF";
        for (int c = 0; c < 256; ++c) {
            cell[c][0] = kHex[c >> 4];
            cell[c][1] = kHex[c & 15];
            cell[c][2] = ' ';
            cell[c][3] = ' ';
            shown[c] = (c >= 0x21 && c <= 0x7F) ? static_cast<char>(c) : '.';
        }
    }
};

const HexTable& TheHexTable() {
    static const HexTable table;
    return table;
}

void HexRows(TraceCall& call, const char* srcFile, const char* title, const uint8_t* p,
             uint16_t length) {
    int perLine = length > 1024 ? 64 : (length > 512 ? 32 : 16);
    if (title)
        call.Format(srcFile, "%s: (Size = %d) [LineByteCount:%d]", title, length, perLine);
    else
        call.Format(srcFile, "Size = %d: [LineByteCount:%d]", length, perLine);
    int lines = (length + perLine - 1) / perLine;
    bool clipped = lines > 128;
    if (clipped) lines = 128;
    const HexTable& hex = TheHexTable();
    char buf[64 * 4];
    for (int l = 0; l < lines; ++l) {
        char* o = buf;
        char* chars = buf + 3 * perLine;
        const uint8_t* row = p + l * perLine;
        int inLine = std::min(perLine, length - l * perLine);
        // Four bytes a cell, the fourth overwritten by the next cell (the
        // last one's by the text part, written after).
        for (int i = 0; i < inLine; ++i, o += 3) memcpy(o, hex.cell[row[i]], 4);
        for (int i = 0; i < inLine; ++i) chars[i] = hex.shown[row[i]];
        // Positions past the end of the data.
        memset(o, ' ', static_cast<size_t>(3 * (perLine - inLine)));
        memset(chars + inLine, ' ', static_cast<size_t>(perLine - inLine));
        call.DumpRow(buf, static_cast<size_t>(4 * perLine));
    }
    if (clipped) call.Text(nullptr, "!!! MEMORY CLIPPED !!!");
}

}  // namespace

void TraceWriteV(CVovInterface* intf, const char* path, const char* srcFile, int,
                 uint32_t kind, const char* format, va_list args) {
    if (!WritesNow(kind, path)) return;
    WithCall(intf, path, kind, [&](TraceCall& c) { c.FormatV(srcFile, format, args); });
}

void TraceWrite(CVovInterface* intf, const char* path, const char* srcFile, int srcLine,
                uint32_t kind, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    TraceWriteV(intf, path, srcFile, srcLine, kind, format, ap);
    va_end(ap);
}

void TraceWriteText(CVovInterface* intf, const char* srcFile, int, uint32_t kind,
                    const char* text) {
    if (!WritesNow(kind, nullptr)) return;
    WithCall(intf, nullptr, kind, [&](TraceCall& c) { c.Text(srcFile, text ? text : ""); });
}

void TraceHex(CVovInterface* intf, const char* path, const char* srcFile, int,
              uint32_t kind, const char* title, const void* data, uint16_t length) {
    if (!WritesNow(kind, path) || length == 0 || !data) return;
    WithCall(intf, path, kind, [&](TraceCall& c) {
        HexRows(c, srcFile, title, static_cast<const uint8_t*>(data), length);
    });
}

void TraceLongText(CVovInterface* intf, const char* path, const char* srcFile, int,
                   uint32_t kind, const char* title, const char* text) {
    if (!WritesNow(kind, path)) return;
    WithCall(intf, path, kind, [&](TraceCall& c) {
        const char* t = text ? text : "";
        size_t len = strlen(t);
        c.Format(srcFile, "%s (Len = %d)", title ? title : "", static_cast<int>(len));
        constexpr size_t kPiece = 1024;
        for (size_t off = 0; off < len; off += kPiece) c.Text(nullptr, t + off, kPiece);
    });
}

void TraceExit(CVovInterface* intf, const char* srcFile, int srcLine, const char* exportName,
               uint32_t code) {
    if (!TraceKindEnabled(FUNCTION)) {
        ChooseLogFileOnce();
        return;
    }
    char name[128], text[128];
    GetErrorNameText(code, name, sizeof name);
    GetErrorTurkishText(code, text, sizeof text);
    TraceWrite(intf, nullptr, srcFile, srcLine, FUNCTION, "<<<<< %s (return:%d-0x%08X:%s:%s)",
               exportName, static_cast<int>(code), code, name, text);
}
