// Shell frame of the JSON exports: one run that every Json_ export goes
// through, driven by its Shell row.
//
// A new JSON export is two things:
//   - a Shell row: its name, its entry line, the blocks it allocates in
//     order (bytes, the count that multiplies them, the size stamp), which
//     block is the ticket, an optional check before anything is allocated,
//     the reader and the writers (Step functions over the Call) and the
//     handle line;
//   - the export itself: it fills a Call with its handle, time-out, JSON
//     input, output buffers and counts, and calls RunShell with its row and
//     the twin as a closure over its own arguments.
// The frame runs: prologue, entry line, check, zeroed blocks through the
// one allocator (0xF022, earlier blocks freed), init, the reader (0xF025,
// the twin not called), the twin, the writers whatever the twin returned
// (0xF025 after it), frees, the handle line and the exit line.
#pragma once

#include <cstddef>
#include <cstdint>

class CVovInterface;
struct ST_TICKET;

namespace jsonapi {

enum class Entry : uint8_t {
    TrxHandle,   // ">>>>> %s(TO : %d) (hInt:%08X) (hTrx:%016llX)"
    Handle,      // ">>>>> %s(TO : %d) (hInt:%08X)"
    NoHandle,    // ">>>>> %s(TO : %d)", no prologue, lines without interface
    Builder,     // ">>>>> %s(MaxSize: %d, TO: %d)", no prologue; the twin's
                 // result is a length, its exit line the builders' own
    HandleShown, // ">>>>> %s(TO : %d) (hInt:%08X)", no prologue, lines without
                 // interface (the twin checks the handle)
};

// What multiplies a block's bytes.
enum class Times : uint8_t { One, Count, CountTimesData };

struct Block {
    uint32_t bytes;   // of one record
    Times times;
    uint32_t stamp;   // written into the first u32 of a single record (0: none)
};

struct Out {
    char* buf;
    int32_t max;
};

constexpr int kMaxBlocks = 3;

struct Call {
    uint32_t hInt = 0;
    uint64_t hTrx = 0;
    uint32_t timeout = 0;
    const uint64_t* handle = nullptr;   // the entry and handle lines (null: &hTrx)
    const char* in = nullptr;           // JSON input
    const char* in2 = nullptr;          // a second JSON input
    const uint8_t* bytes = nullptr;     // a caller's command bytes (the batch)
    uint16_t bytesLen = 0;
    Out ticketOut{nullptr, 0};
    Out recordOut{nullptr, 0};
    Out secondOut{nullptr, 0};
    int64_t count = 0;                  // block count and the list converters' count
    int64_t dataLen = 0;                // bytes of each return record's data area
    int32_t version = 0;                // found by the reader, given to the writer
    uint8_t shape = 0;                  // the pairing request's shape, for its answer
    int32_t maxSize = 0;                // a builder's command buffer room
    const uint32_t* hIntOut = nullptr;  // the new interface's handle (hIntLine)
    bool refused = false;               // the result is the shell's, not the twin's
    CVovInterface* itf = nullptr;
    void* block[kMaxBlocks] = {};
    ST_TICKET* ticket = nullptr;        // the ticket block, when the row has one
    void* record = nullptr;             // the first block that is not the ticket
};

using Step = bool (*)(Call& c);
using Check = uint32_t (*)(const Call& c);   // non-zero: refused with that code
using Init = void (*)(Call& c);

struct Shell {
    const char* name;
    Entry entry;
    Block blocks[kMaxBlocks];
    uint8_t blockCount;
    int8_t ticketBlock;       // -1: none
    Step read;                // null: none
    Step write[2];            // after the twin, in order (null: none)
    Check check = nullptr;
    Init init = nullptr;
    bool handleLine = false;  // "hTrx:" with *handle before the exit line
    // A second reader, run right after the second block is allocated (the
    // first reader then runs right after the first block).
    Step readSecond = nullptr;
    bool clearOnNoMemory = false;   // an empty record text when a block cannot be had
    bool hIntLine = false;          // "hInt:" with *c.handle in 16 digits before the exit line
};

using Twin = uint32_t (*)(Call& c, void* ctx);

uint32_t RunShell(const Shell& row, Call& c, Twin twin, void* ctx);

template <typename F>
uint32_t RunShellWith(const Shell& row, Call& c, F&& twin) {
    return RunShell(row, c, [](Call& call, void* ctx) -> uint32_t { return (*static_cast<F*>(ctx))(call); },
                    &twin);
}

// The one allocator of the shells' blocks: zeroed, null on failure.
void* ShellAlloc(size_t bytes);
void ShellFree(void* p);
// Test hook: the k-th shell allocation from now fails (1 the next); 0 off.
void ShellFailAllocationAt(long k);

}  // namespace jsonapi
