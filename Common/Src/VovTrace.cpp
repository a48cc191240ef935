// Trace writer and log files: line prefix, switches, log-file choice and
// rotation, direct or queued appending.
#include "VovTrace.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "VovCriticalSection.h"
#include "VovInterface.h"
#include "VovPlatform.h"
#include "VovQueue.h"
#include "VovTextFile.h"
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

class CVovTrace : public CVovTextFile {
public:
    CVovCriticalSection lock;
    char lastDate[16] = {};
    std::string currentPath;
    bool chosen = false;
};

std::atomic<bool> g_chosen{false};

CVovTrace* Trace() {
    // Never destroyed: lines may be written until the very end of the process.
    static CVovTrace* t = new CVovTrace();
    return t;
}

bool KindPasses(uint32_t kind, const uint8_t* sw) {
    if (kind >= kKindCount) return false;
    if (kind == PRIVSCRT) return false;
    int b = kKinds[kind].switchByte;
    return b < 0 || sw[b] == 1;
}

std::string WithSeparator(const char* dir) {
    std::string d(dir);
    if (!d.empty() && d.back() != '/' && d.back() != '\\') d += '/';
    return d;
}

std::string LogDirectory() {
    std::vector<char> buf(kMaxLogPath + 2);
    GetLogDirectory(buf.data(), static_cast<int32_t>(kMaxLogPath));
    return WithSeparator(buf.data());
}

// Makes the current path a new name in dir; false when it would be too long.
bool MakeNewName(CVovTrace* t, const std::string& dir) {
    vovplat::LocalTime lt;
    vovplat::GetLocalTime(&lt);
    char name[64];
    snprintf(name, sizeof name, "ZEPDLL_%04d_%02d_%02d_%02d%02d%02d.TXT", lt.year, lt.month, lt.day,
             lt.hour, lt.minute, lt.second);
    std::string p = dir + name;
    if (p.size() > kMaxLogPath) {
        t->currentPath.clear();
        return false;
    }
    t->currentPath = p;
    return true;
}

void ChooseLogFile() {
    if (g_chosen.load(std::memory_order_acquire)) return;
    // Read the directory before the trace lock: the registry may trace.
    std::string dir = LogDirectory();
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
        std::string best = *std::max_element(names.begin(), names.end());
        std::string p = dir + best;
        if (p.size() <= kMaxLogPath) t->currentPath = p;
    }
    t->chosen = true;
    g_chosen.store(true, std::memory_order_release);
}

struct LogSettings {
    uint8_t toFile;
    uint8_t viaThread;
    int32_t fileSize;
    std::string dir;
};

void WriteLogLine(CVovTrace* t, const char* dateText, const char* line, const LogSettings& s) {
    if (s.toFile != 1) return;
    if (strcmp(dateText, t->lastDate) != 0) {
        t->Close();
        snprintf(t->lastDate, sizeof t->lastDate, "%s", dateText);
    }
    bool rotate = false;
    if (t->currentPath.empty()) {
        rotate = true;
    } else {
        const std::string& p = t->currentPath;
        if (p.size() < 21 || p.compare(p.size() - 21, 10, dateText) != 0) rotate = true;
        int64_t size = static_cast<int64_t>(vovplat::FileSize(p));
        if (size > static_cast<int64_t>(s.fileSize)) rotate = true;
    }
    if (rotate) {
        t->Close();
        if (!MakeNewName(t, s.dir)) return;
    }
    if (s.viaThread == 1) {
        VovQueue::Instance()->Push(t->currentPath.c_str(), line);
        return;
    }
    CVovTextFile::AppendLineTo(t->currentPath.c_str(), line);
}

// Builds the prefix into line; returns its length.
int BuildPrefix(char* line, size_t room, CVovInterface* intf, uint32_t kind, const uint8_t* sw,
                const vovplat::LocalTime& lt) {
    char serial[13] = {};
    const char* id = "";
    if (intf) {
        id = intf->id;
        GetInterfaceEcrSerial(intf, serial);
    }
    int n = snprintf(line, room, "[%12.12s] [%12.12s] ", id, serial);
    if (sw[LogPrintTimeOpen] == 1)
        n += snprintf(line + n, room - n, "[%02d:%02d:%02d:%03d] ", lt.hour, lt.minute, lt.second,
                      lt.millisecond);
    if (sw[LogPrintTypeOpen] == 1) n += snprintf(line + n, room - n, "[%s] ", kKinds[kind].name);
    return n;
}

void EmitLine(CVovInterface* intf, const char* path, const char* srcFile, uint32_t kind,
              const char* text, const char* format, va_list* args) {
    ChooseLogFile();
    uint8_t sw[kLogSwitchCount];
    GetLogSwitchesSnapshot(sw);
    if (!KindPasses(kind, sw)) return;

    vovplat::LocalTime lt;
    vovplat::GetLocalTime(&lt);
    char dateText[16];
    snprintf(dateText, sizeof dateText, "%04d_%02d_%02d", lt.year, lt.month, lt.day);

    char line[kTraceLineMax + 1];
    int n = BuildPrefix(line, sizeof line, intf, kind, sw, lt);
    if (!srcFile) memset(line, ' ', static_cast<size_t>(n));
    size_t room = sizeof line - static_cast<size_t>(n);
    if (text) {
        snprintf(line + n, room, "%s", text);
    } else {
        va_list copy;
        va_copy(copy, *args);
        vsnprintf(line + n, room, format, copy);
        va_end(copy);
    }

    CVovTrace* t = Trace();
    if (path) {
        CVovAutoLock hold(&t->lock);
        CVovTextFile::AppendLineTo(path, line);
        return;
    }
    LogSettings s;
    s.toFile = sw[LogPrintToFileOpen];
    s.viaThread = sw[LogThreadOpen];
    ST_GLOBAL_XML_DATA g = GetGlobalSettingsSnapshot();
    s.fileSize = g.LogFileSize;
    s.dir = LogDirectory();
    CVovAutoLock hold(&t->lock);
    WriteLogLine(t, dateText, line, s);
}

}  // namespace

void TraceEnsureLogFileChosen() { ChooseLogFile(); }

bool TraceKindEnabled(uint32_t kind) {
    uint8_t sw[kLogSwitchCount];
    GetLogSwitchesSnapshot(sw);
    return KindPasses(kind, sw);
}

void TraceWriteV(CVovInterface* intf, const char* path, const char* srcFile, int srcLine,
                 uint32_t kind, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    EmitLine(intf, path, srcFile, kind, nullptr, format, &copy);
    va_end(copy);
}

void TraceWrite(CVovInterface* intf, const char* path, const char* srcFile, int srcLine,
                uint32_t kind, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    EmitLine(intf, path, srcFile, kind, nullptr, format, &ap);
    va_end(ap);
}

void TraceWriteText(CVovInterface* intf, const char* srcFile, int srcLine, uint32_t kind,
                    const char* text) {
    EmitLine(intf, nullptr, srcFile, kind, text ? text : "", nullptr, nullptr);
}

void TraceHex(CVovInterface* intf, const char* path, const char* srcFile, int srcLine,
              uint32_t kind, const char* title, const void* data, uint16_t length) {
    ChooseLogFile();
    if (!TraceKindEnabled(kind)) return;
    if (length == 0 || !data) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    int perLine = length > 1024 ? 64 : (length > 512 ? 32 : 16);
    if (title)
        TraceWrite(intf, path, srcFile, srcLine, kind, "%s: (Size = %d) [LineByteCount:%d]", title,
                   length, perLine);
    else
        TraceWrite(intf, path, srcFile, srcLine, kind, "Size = %d: [LineByteCount:%d]", length,
                   perLine);
    int lines = (length + perLine - 1) / perLine;
    bool clipped = lines > 128;
    if (clipped) lines = 128;
    char buf[64 * 4 + 1];
    for (int l = 0; l < lines; ++l) {
        char* o = buf;
        int base = l * perLine;
        for (int i = 0; i < perLine; ++i) {
            if (base + i < length) {
                snprintf(o, 4, "%02X ", p[base + i]);
            } else {
                memcpy(o, "   ", 3);
            }
            o += 3;
        }
        for (int i = 0; i < perLine; ++i) {
            if (base + i < length) {
                uint8_t c = p[base + i];
                *o++ = (c >= 0x21 && c <= 0x7F) ? static_cast<char>(c) : '.';
            } else {
                *o++ = ' ';
            }
        }
        *o = 0;
        TraceWrite(intf, path, nullptr, srcLine, kind, "%s", buf);
    }
    if (clipped) TraceWrite(intf, path, nullptr, srcLine, kind, "!!! MEMORY CLIPPED !!!");
}

void TraceLongText(CVovInterface* intf, const char* path, const char* srcFile, int srcLine,
                   uint32_t kind, const char* title, const char* text) {
    if (!TraceKindEnabled(kind)) {
        ChooseLogFile();
        return;
    }
    if (!text) text = "";
    size_t len = strlen(text);
    TraceWrite(intf, path, srcFile, srcLine, kind, "%s (Len = %d)", title ? title : "",
               static_cast<int>(len));
    char chunk[1025];
    size_t off = 0;
    while (len - off >= 1024) {
        memcpy(chunk, text + off, 1024);
        chunk[1024] = 0;
        TraceWrite(intf, path, nullptr, srcLine, kind, "%s", chunk);
        off += 1024;
    }
    if (off < len) TraceWrite(intf, path, nullptr, srcLine, kind, "%s", text + off);
}

void TraceExit(CVovInterface* intf, const char* srcFile, int srcLine, const char* exportName,
               uint32_t code) {
    char name[128], text[128];
    GetErrorNameText(code, name, sizeof name);
    GetErrorTurkishText(code, text, sizeof text);
    TraceWrite(intf, nullptr, srcFile, srcLine, FUNCTION, "<<<<< %s (return:%d-0x%08X:%s:%s)",
               exportName, static_cast<int>(code), code, name, text);
}
