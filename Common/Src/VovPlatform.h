// Platform layer: the few operating-system services the library needs,
// in one place (threads, semaphores, time, sleeps, directory listing and
// module paths). Everything above it is plain C++.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>
#include <mutex>
#include <condition_variable>
#include <thread>

namespace vovplat {

// Done before the thread may wait long (a sleep, a wait for a descriptor, a
// lock another thread has): the trace hands over the lines it holds back.
// Set once, by the trace.
void SetBeforeBlocking(void (*hook)());
void BeforeBlocking();

// Recursive lock with the semantics of a Win32 critical section: the owner
// may enter again, and must leave as often as it entered.
class RecursiveLock {
public:
    // A lock another thread has is a wait: what must not wait goes first.
    void Enter() {
        if (!m_.try_lock()) {
            BeforeBlocking();
            m_.lock();
        }
    }
    void Leave() { m_.unlock(); }
private:
    std::recursive_mutex m_;
};

// Counting semaphore with a maximum count.
class Semaphore {
public:
    Semaphore(long initial, long maximum) : count_(initial), max_(maximum) {}
    // Adds one; false when the count is already at its maximum.
    bool Release();
    // Waits without limit for a count and takes it.
    void Wait();
    // Waits at most ms milliseconds; false on time-out.
    bool WaitFor(uint32_t ms);
private:
    std::mutex m_;
    std::condition_variable cv_;
    long count_;
    long max_;
};

// A joinable thread running fn(arg).
class Thread {
public:
    Thread() = default;
    ~Thread();
    bool Start(void (*fn)(void*), void* arg, int* err);
    void Join();
    // Drops the handle without joining (the thread no longer exists).
    void Forget();
    bool Running() const { return t_.joinable(); }
    bool IsCurrent() const { return t_.get_id() == std::this_thread::get_id(); }
private:
    std::thread t_;
};

struct LocalTime {
    uint16_t year;
    uint8_t month, day, hour, minute, second;
    uint16_t millisecond;
    uint16_t dayOfWeek;
};

void GetLocalTime(LocalTime* out);
// Shifts the local clock seen by the library (tests of date changes only).
void SetClockOffsetForTests(int64_t seconds);
// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TickCountMs();
// Microseconds since the same start, not wrapping.
int64_t MonotonicUs();
void SleepMs(int ms);

// File names (not paths) in dir that match the shell pattern; dir may be
// empty (the current directory).
std::vector<std::string> ListFiles(const std::string& dir, const std::string& pattern);
// Size of a file in bytes, 0 when it does not exist.
uint64_t FileSize(const std::string& path);
bool FileExists(const std::string& path);

// Appends one line and CR LF to a file with O_APPEND, so that concurrent
// writers never overwrite each other; creates the file when missing.
bool AppendLine(const std::string& path, const char* line, size_t len);

// A file kept open for appending between lines (O_APPEND, so other writers
// are never overwritten). Before each write the path is checked to still name
// the open file: a log file deleted or moved away is made again. The system
// tells of a change to the file or a directory above it; the path is looked
// up again only then (or where it cannot tell).
class AppendFile {
public:
    struct Piece {
        const char* data;
        size_t size;
    };
    AppendFile() = default;
    ~AppendFile() { Close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    // Writes the pieces in order, as few calls as the system allows; false
    // when the file cannot be opened or written.
    bool Write(const std::string& path, const Piece* pieces, size_t count);
    void Close();
private:
    bool Reopen(const std::string& path);
    bool StillNamed();
    void Watch();
    void Unwatch();
    int fd_ = -1;
    int watch_ = -1;  // change notices of the file and its directories, or -1
    int watchPid_ = 0;  // the process they belong to: a forked child makes its own
    std::string path_;
    uint64_t dev_ = 0, ino_ = 0;
};

// Writes a whole file atomically: a temporary file in the same directory,
// flushed to disk and renamed over the old one. On failure the old file stays.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);

// Path of the shared object that contains addr (the library's own file).
std::string ModulePathOf(const void* addr);
// Path of the running program.
std::string ExecutablePath();

// Last system error code of the calling thread.
int LastError();

// Copies a file to a new name, flushed to disk; fails when the new name
// exists (never overwrites) or the copy is incomplete (nothing is left).
bool CopyFileExclusive(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// True while a process with that id exists (also one of another user).
bool ProcessRunning(long pid);

}  // namespace vovplat
