// Linux implementation of the platform layer.
#include "VovPlatform.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vovplat {

bool Semaphore::Release() {
    std::lock_guard<std::mutex> g(m_);
    if (count_ >= max_) return false;
    ++count_;
    cv_.notify_one();
    return true;
}

void Semaphore::Wait() {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [this] { return count_ > 0; });
    --count_;
}

bool Semaphore::WaitFor(uint32_t ms) {
    std::unique_lock<std::mutex> g(m_);
    if (!cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return count_ > 0; })) return false;
    --count_;
    return true;
}

Thread::~Thread() {
    if (t_.joinable()) t_.detach();
}

bool Thread::Start(void (*fn)(void*), void* arg, int* err) {
    try {
        t_ = std::thread(fn, arg);
        return true;
    } catch (const std::system_error& e) {
        if (err) *err = e.code().value();
        return false;
    }
}

void Thread::Forget() {
    // A std::thread cannot be dropped without join or detach; the handle of a
    // thread that did not survive fork is released by detaching it.
    if (t_.joinable()) t_.detach();
}

void Thread::Join() {
    if (t_.joinable()) t_.join();
}

static std::atomic<int64_t> g_clockOffset{0};

void SetClockOffsetForTests(int64_t seconds) { g_clockOffset.store(seconds); }

// The broken-down second last converted on this thread: the calls of one
// second (a trace call reads the time once, an exchange makes dozens of
// calls) then need no conversion, only the milliseconds.
struct SecondOnThread {
    time_t secs = -1;
    LocalTime lt{};
};
static thread_local SecondOnThread t_second;

void GetLocalTime(LocalTime* out) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t secs = tv.tv_sec + static_cast<time_t>(g_clockOffset.load());
    SecondOnThread& c = t_second;
    if (secs != c.secs) {
        struct tm tmv;
        localtime_r(&secs, &tmv);
        c.lt.year = static_cast<uint16_t>(tmv.tm_year + 1900);
        c.lt.month = static_cast<uint8_t>(tmv.tm_mon + 1);
        c.lt.day = static_cast<uint8_t>(tmv.tm_mday);
        c.lt.hour = static_cast<uint8_t>(tmv.tm_hour);
        c.lt.minute = static_cast<uint8_t>(tmv.tm_min);
        c.lt.second = static_cast<uint8_t>(tmv.tm_sec > 59 ? 59 : tmv.tm_sec);
        c.lt.dayOfWeek = static_cast<uint16_t>(tmv.tm_wday);
        c.secs = secs;
    }
    *out = c.lt;
    out->millisecond = static_cast<uint16_t>(tv.tv_usec / 1000);
}

int64_t MonotonicUs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

uint32_t TickCountMs() { return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicUs()) / 1000u); }

namespace {
std::atomic<void (*)()> g_beforeBlocking{nullptr};
}  // namespace

void SetBeforeBlocking(void (*hook)()) { g_beforeBlocking.store(hook, std::memory_order_release); }

void BeforeBlocking() {
    if (void (*hook)() = g_beforeBlocking.load(std::memory_order_acquire)) hook();
}

void SleepMs(int ms) {
    if (ms <= 0) return;
    // To a deadline taken first: what is done before the sleep counts within it.
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    BeforeBlocking();
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

std::vector<std::string> ListFiles(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (struct dirent* e = readdir(d)) {
        if (fnmatch(pattern.c_str(), e->d_name, 0) == 0) names.emplace_back(e->d_name);
    }
    closedir(d);
    return names;
}

uint64_t FileSize(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool AppendLine(const std::string& path, const char* line, size_t len) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // One write per line, so lines of concurrent writers never interleave.
    std::string buf;
    buf.reserve(len + 2);
    buf.append(line, len);
    buf.append("\r\n", 2);
    bool ok = WriteAll(fd, buf.data(), buf.size());
    if (close(fd) != 0) ok = false;
    return ok;
}

// The rename survives a power cut only once the directory is on disk too.
// Some file systems cannot sync a directory; the file is replaced anyway.
static void SyncDirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

void AppendFile::Close() {
    Unwatch();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    path_.clear();
}

void AppendFile::Unwatch() {
    if (watch_ >= 0) close(watch_);
    watch_ = -1;
}

// Whether the path names the open file (one lookup of it).
static bool NamesFile(const std::string& path, bool follow, uint64_t dev, uint64_t ino) {
    struct stat st;
    int r = follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
    return r == 0 && static_cast<uint64_t>(st.st_dev) == dev && static_cast<uint64_t>(st.st_ino) == ino;
}

// Asks for a notice when the open file loses a name (deleted, moved, another
// renamed over it) or a directory above it is moved or deleted. Only for a
// path from the root without symbolic links, and only once the path is seen
// to name the file with the notices in place: from then on the path can stop
// naming it only with a notice.
void AppendFile::Watch() {
    Unwatch();
    if (path_.empty() || path_[0] != '/') return;
    int w = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w < 0) return;
    bool ok = inotify_add_watch(w, path_.c_str(), IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW) >= 0;
    for (size_t slash = path_.rfind('/'); ok && slash != std::string::npos && slash > 0;
         slash = path_.rfind('/', slash - 1)) {
        std::string dir = path_.substr(0, slash);
        ok = inotify_add_watch(w, dir.c_str(), IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW) >= 0;
    }
    if (!ok || !NamesFile(path_, false, dev_, ino_)) {
        close(w);
        return;
    }
    watch_ = w;
    watchPid_ = static_cast<int>(getpid());
}

// Whether the path still names the open file.
bool AppendFile::StillNamed() {
    if (watch_ >= 0 && watchPid_ == static_cast<int>(getpid())) {
        alignas(struct inotify_event) char notices[4096];
        ssize_t n = read(watch_, notices, sizeof notices);
        if (n < 0 && errno == EAGAIN) return true;
    }
    // A notice came (perhaps of a change that leaves the name alone), or
    // there is no watch in this process: a lookup decides, and the watch
    // starts again.
    Unwatch();
    if (!NamesFile(path_, true, dev_, ino_)) return false;
    Watch();
    return true;
}

bool AppendFile::Reopen(const std::string& path) {
    Close();
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    dev_ = static_cast<uint64_t>(st.st_dev);
    ino_ = static_cast<uint64_t>(st.st_ino);
    Watch();
    return true;
}

bool AppendFile::Write(const std::string& path, const Piece* pieces, size_t count) {
    bool same = fd_ >= 0 && path == path_ && StillNamed();
    if (!same && !Reopen(path)) return false;
    constexpr size_t kMaxPieces = 256;
    struct iovec iov[kMaxPieces];
    size_t done = 0;     // pieces written whole
    size_t partial = 0;  // bytes of pieces[done] already written
    while (done < count) {
        size_t n = 0;
        for (size_t i = done; i < count && n < kMaxPieces; ++i, ++n) {
            size_t skip = i == done ? partial : 0;
            iov[n].iov_base = const_cast<char*>(pieces[i].data) + skip;
            iov[n].iov_len = pieces[i].size - skip;
        }
        ssize_t w = writev(fd_, iov, static_cast<int>(n));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        size_t left = static_cast<size_t>(w);
        while (done < count && left >= pieces[done].size - partial) {
            left -= pieces[done].size - partial;
            partial = 0;
            ++done;
        }
        partial += left;
    }
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
    if (path.empty()) return false;
    char suffix[64];
    snprintf(suffix, sizeof suffix, ".tmp%ld.%u", static_cast<long>(getpid()), TickCountMs());
    std::string tmp = path + suffix;
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    SyncDirectoryOf(path);
    return true;
}

std::string ModulePathOf(const void* addr) {
    Dl_info info;
    if (dladdr(addr, &info) == 0 || !info.dli_fname) return std::string();
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved)) return resolved;
    return info.dli_fname;
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    buf[n] = 0;
    return buf;
}

int LastError() { return errno; }

bool CopyFileExclusive(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        int e = errno;
        close(in);
        errno = e;
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAll(out, buf, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    if (ok && fsync(out) != 0) ok = false;
    if (close(out) != 0) ok = false;
    close(in);
    if (!ok) {
        unlink(to.c_str());
        errno = EIO;
        return false;
    }
    SyncDirectoryOf(to);
    return true;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool ProcessRunning(long pid) {
    if (pid <= 0) return true;  // no single process: never taken as gone
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace vovplat
