// Trace writer: formatted log lines, hex dumps, long texts and TLV trees,
// each under a trace kind whose log switch decides whether it is written.
#pragma once

#include <cstdint>
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>

class CVovInterface;

enum TraceKind : uint32_t {
    GENERAL = 0,
    FUNCTION = 1,
    COMM = 2,
    SECURITY = 3,
    PRIVSCRT = 4,   // key material; its switch can never be on
    EXTDEV = 5,
    JSon = 6,
    JSonData = 7,
    ZAD3TAGS = 8,
    THREAD = 9,
    APP = 10,       // always written
};

// A line is at most this many characters (prefix and message).
constexpr int kTraceLineMax = 2047;

// One line. srcFile null writes a continuation line (blank prefix); path is
// null for the log file, else a file that receives the line instead.
void TraceWrite(CVovInterface* intf, const char* path, const char* srcFile, int srcLine,
                uint32_t kind, const char* format, ...) __attribute__((format(printf, 6, 7)));
void TraceWriteV(CVovInterface* intf, const char* path, const char* srcFile, int srcLine,
                 uint32_t kind, const char* format, va_list args);
// The caller's text as the message, never as a format.
void TraceWriteText(CVovInterface* intf, const char* srcFile, int srcLine, uint32_t kind,
                    const char* text);
void TraceHex(CVovInterface* intf, const char* path, const char* srcFile, int srcLine,
              uint32_t kind, const char* title, const void* data, uint16_t length);
void TraceLongText(CVovInterface* intf, const char* path, const char* srcFile, int srcLine,
                   uint32_t kind, const char* title, const char* text);
// A message body as a tree of its TLV elements.
void TraceTlv(CVovInterface* intf, const char* srcFile, int srcLine, uint32_t kind,
              const char* title, uint32_t messageType, const uint8_t* body, uint16_t length);

// Exit line of an export: "<<<<< %s (return:%d-0x%08X:%s:%s)" with the
// result's English name and Turkish text.
void TraceExit(CVovInterface* intf, const char* srcFile, int srcLine, const char* exportName,
               uint32_t code);

// Whether lines of this kind reach the log file now: its switch and
// LogPrintToFileOpen are exactly 1. One look at a kept copy of the switches,
// so callers may ask it before preparing what they would trace.
bool TraceKindEnabled(uint32_t kind);
// Chooses the log file on the first call of the process (loads the configuration).
void TraceEnsureLogFileChosen();

// The lines of one trace call, gathered on the caller's stack and handed to
// the log file (or the queue) together when the call ends: they reach the
// file in one write, in their order, with no other thread's line between
// them. The switches, the time and the prefix are read once for them all.
class TraceCall {
public:
    // Reads the switches (the first call of the process also chooses the log
    // file); path as for TraceWrite.
    TraceCall(CVovInterface* intf, const char* path, uint32_t kind);
    // Hands the lines over.
    ~TraceCall();
    TraceCall(const TraceCall&) = delete;
    TraceCall& operator=(const TraceCall&) = delete;

    // Whether the kind is written now; when not, every line is dropped.
    bool On() const { return on_; }
    // One line each; a null srcFile gives a continuation line.
    void Format(const char* srcFile, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void FormatV(const char* srcFile, const char* format, va_list args);
    // The text as the message, never as a format: at most maxLen characters of it.
    void Text(const char* srcFile, const char* text, size_t maxLen = static_cast<size_t>(-1));
    // A continuation line of dump characters, shown as they are.
    void DumpRow(const char* row, size_t len);

private:
    char* StartLine(const char* srcFile, size_t* room);
    void EndLine(char* message, size_t len, bool clean);
    bool Grow();

    // Room for the lines of a typical call; a larger call takes a heap block.
    static constexpr size_t kInline = 8192;
    CVovInterface* intf_;
    const char* path_;
    uint32_t kind_;
    uint32_t mask_ = 0;
    bool on_ = false;
    int prefixLen_ = 0;
    char prefix_[64];
    char dateText_[16];
    char* data_;
    size_t size_ = 0;
    size_t capacity_ = kInline;
    size_t lines_ = 0;
    size_t lastLine_ = 0;  // bytes of the last line, with its CR LF
    char inline_[kInline];
};

// Within a hold, the lines of the log file are kept in a room the thread has
// and handed over together (written, or queued): before the thread may wait
// (a sleep, a wait for the line, a lock another thread has), when the room
// is full, and when the outermost hold ends. An exchange's few dozen trace
// calls then cost a few writes; every line is in the file before its thread
// waits and before the holding export returns. A nested hold adds nothing.
class TraceHold {
public:
    TraceHold();
    ~TraceHold();
    TraceHold(const TraceHold&) = delete;
    TraceHold& operator=(const TraceHold&) = delete;

    // Internal: what the trace keeps (the lines themselves in a room of
    // kRoom bytes the thread has, so that a nested hold costs no stack).
    static constexpr size_t kRoom = 8192;
    std::shared_ptr<const std::string> path;  // the kept lines' file
    bool queued = false;         // whether they go to the queue
    bool handing = false;        // handing over now: a wait inside must not hand over again
    size_t size = 0;
    size_t lines = 0;

private:
    bool outermost_;
};

// Hands over the lines this thread's hold keeps (nothing when none).
void TraceHandOverHeld();

// Each source file defines: static const char kSourceFile[] = "Common/Src/<Name>";
#define VOV_TRACE(intf, kind, ...) \
    TraceWrite((intf), nullptr, kSourceFile, __LINE__, (kind), __VA_ARGS__)
#define VOV_TRACE_CONT(intf, kind, ...) \
    TraceWrite((intf), nullptr, nullptr, __LINE__, (kind), __VA_ARGS__)
#define VOV_TRACE_HEX(intf, kind, title, data, len) \
    TraceHex((intf), nullptr, kSourceFile, __LINE__, (kind), (title), (data), (uint16_t)(len))
#define VOV_TRACE_TLV(intf, kind, title, type, body, len) \
    TraceTlv((intf), kSourceFile, __LINE__, (kind), (title), (type), (body), (uint16_t)(len))
