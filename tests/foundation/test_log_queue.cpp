// The log queue and its writer thread, and the log file kept open between
// lines: fork, the end of the program, a long backlog, files shared with
// another process, deleted or moved away.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "VovPlatform.h"
#include "ZepLink.h"

using zeptest::TempDir;

namespace {

// Every switch on but the time field; the queue as asked; files as large as
// the tests need.
std::string LogConfig(bool queued) {
    std::string x = zeptest::ConfigXml(true);
    x.replace(x.find("<LogPrintTimeOpen>TRUE"), 22, "<LogPrintTimeOpen>FALSE");
    x.replace(x.find("<LogFileSize>5000000"), 20, "<LogFileSize>2000000000");
    if (queued) x.replace(x.find("<LogThreadOpen>FALSE"), 20, "<LogThreadOpen>TRUE ");
    return x;
}

void UseLogConfig(const TempDir& dir, bool queued) {
    zeptest::WriteFile(dir.file("ZEP.XML"), LogConfig(queued));
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
}

void Trace(const char* format, int n) {
    char buf[64];
    snprintf(buf, sizeof buf, format, n);
    ExternalDeviceTrace(buf);
}

// Today's log file as a named pipe: the writer blocks on it until the test
// opens it for reading, and the test sees every byte written to it.
class LogPipe {
public:
    explicit LogPipe(const TempDir& dir) {
        vovplat::LocalTime lt;
        vovplat::GetLocalTime(&lt);
        char name[64];
        snprintf(name, sizeof name, "ZEPDLL_%04d_%02d_%02d_235959.TXT", lt.year, lt.month, lt.day);
        path_ = dir.file(name);
        ok_ = mkfifo(path_.c_str(), 0644) == 0;
        signal(SIGPIPE, SIG_IGN);
    }
    ~LogPipe() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return ok_; }
    void Open() { fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK); }
    // Reads until the text has arrived (true) or nothing came for quietMs.
    bool ReadUntil(const std::string& text, int quietMs = 5000) {
        for (;;) {
            if (!text.empty() && got_.find(text) != std::string::npos) return true;
            struct pollfd p = {fd_, POLLIN, 0};
            int r = poll(&p, 1, quietMs);
            if (r <= 0) return false;
            char buf[65536];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0) {
                got_.append(buf, static_cast<size_t>(n));
            } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                // No writer has it open at the moment.
                vovplat::SleepMs(10);
                if (--quietMs <= 0) return false;
            }
        }
    }
    // How often each line containing key occurs.
    std::map<std::string, int> Count(const std::string& key) const {
        std::map<std::string, int> m;
        size_t pos = 0;
        while (pos < got_.size()) {
            size_t e = got_.find("\r\n", pos);
            if (e == std::string::npos) break;
            std::string line = got_.substr(pos, e - pos);
            if (line.find(key) != std::string::npos) ++m[line];
            pos = e + 2;
        }
        return m;
    }
    const std::string& got() const { return got_; }
private:
    std::string path_;
    bool ok_ = false;
    int fd_ = -1;
    std::string got_;
};

// What the process prints on its standard output meanwhile.
class CaptureStdout {
public:
    CaptureStdout() : file_("/tmp/zeptest_stdout.XXXXXX") {
        fflush(stdout);
        int fd = mkstemp(&file_[0]);
        saved_ = dup(1);
        dup2(fd, 1);
        close(fd);
    }
    ~CaptureStdout() { Restore(); unlink(file_.c_str()); }
    std::string Text() {
        fflush(stdout);
        return zeptest::ReadFile(file_);
    }
    void Restore() {
        if (saved_ < 0) return;
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
private:
    std::string file_;
    int saved_ = -1;
};

int Occurrences(const std::string& all, const std::string& text) {
    int n = 0;
    for (size_t p = all.find(text); p != std::string::npos; p = all.find(text, p + 1)) ++n;
    return n;
}

}  // namespace

// The parent's queued lines belong to the parent's writer: a child forked
// while they wait writes none of them, only its own.
TEST(LogQueue, ForkedChildWritesNoneOfTheParentsQueuedLines) {
    TempDir dir;
    LogPipe pipe(dir);
    ASSERT_TRUE(pipe.ok());
    UseLogConfig(dir, true);
    constexpr int kLines = 200;
    for (int i = 0; i < kLines; ++i) Trace("PARENT-%d-end", i);
    pid_t pid = fork();
    if (pid == 0) {
        ExternalDeviceTrace("CHILD-LINE");
        // Not exit: the sanitizers' leak check at exit waits for an allocator
        // lock that the writer thread may have held at the fork. The child's
        // exit path has its own test.
        _exit(0);
    }
    pipe.Open();
    EXPECT_TRUE(pipe.ReadUntil("PARENT-" + std::to_string(kLines - 1) + "-end"));
    EXPECT_TRUE(pipe.ReadUntil("CHILD-LINE"));
    int st = -1;
    waitpid(pid, &st, 0);
    EXPECT_EQ(0, st);
    pipe.ReadUntil("", 300);
    std::map<std::string, int> parent = pipe.Count("PARENT-");
    EXPECT_EQ(static_cast<size_t>(kLines), parent.size());
    int twice = 0;
    for (const auto& kv : parent) twice += kv.second != 1;
    EXPECT_EQ(0, twice);
    EXPECT_EQ(1u, pipe.Count("CHILD-LINE").size());
}

// More than 100000 lines behind: one message when the queue first overflows
// and one more only after it has drained; every line still arrives.
TEST(LogQueue, OverflowIsReportedOncePerBacklogAndLosesNoLine) {
    TempDir dir;
    LogPipe pipe(dir);
    ASSERT_TRUE(pipe.ok());
    UseLogConfig(dir, true);
    CaptureStdout out;
    // Traces lines until the queue reports (the writer may have taken a first
    // batch before it blocked), then as many again beyond.
    int traced = 0;
    auto overflow = [&](const char* format, int reported) {
        while (traced < 1000000) {
            for (int i = 0; i < 1000; ++i) Trace(format, traced++);
            if (Occurrences(out.Text(), "ReleaseSemaphore error: ") > reported) break;
        }
        for (int i = 0; i < 50000; ++i) Trace(format, traced++);
    };
    // The writer waits for a reader of the pipe: everything stays queued.
    overflow("AA-%d-end", 0);
    int first = traced;
    ExternalDeviceTrace("AA-LAST");
    int afterFirst = Occurrences(out.Text(), "ReleaseSemaphore error: ");
    pipe.Open();
    bool drained = pipe.ReadUntil("AA-LAST", 20000);
    vovplat::SleepMs(500);
    // Not read now: the writer stops once the pipe is full, and the queue grows again.
    overflow("BB-%d-end", afterFirst);
    int second = traced - first;
    ExternalDeviceTrace("BB-LAST");
    bool drainedAgain = pipe.ReadUntil("BB-LAST", 20000);
    int afterSecond = Occurrences(out.Text(), "ReleaseSemaphore error: ");
    // Standard output is the test's own again before anything is reported.
    out.Restore();
    ASSERT_TRUE(drained);
    ASSERT_TRUE(drainedAgain);
    EXPECT_EQ(1, afterFirst);
    EXPECT_EQ(2, afterSecond);
    EXPECT_EQ(static_cast<size_t>(first), pipe.Count("AA-").size() - 1);
    EXPECT_EQ(static_cast<size_t>(second), pipe.Count("BB-").size() - 1);
}

namespace {

// Runs one test of this program in a process of its own, so that it has a
// library of its own with the writer thread running (a forked child has
// none); the values go to its environment. Returns its exit status, or -1
// when it did not end in time.
pid_t StartAlone(const char* test, const std::vector<std::string>& env) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& kv : env) putenv(strdup(kv.c_str()));
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::string filter = std::string("--gtest_filter=") + test;
        execl("/proc/self/exe", "test_foundation", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int WaitAlone(pid_t pid, int timeoutMs = 60000) {
    int st = 0;
    for (int i = 0; i < timeoutMs / 10; ++i) {
        if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        vovplat::SleepMs(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    return -1;
}

const char* Env(const char* name) { return getenv(name); }

}  // namespace

// Bodies run by the tests below in processes of their own; skipped otherwise.
TEST(LogQueueAlone, TraceLines) {
    if (!Env("ZEPTEST_DIR")) GTEST_SKIP() << "run by the log tests";
    ASSERT_EQ(0u, SetXmlFilePath(Env("ZEPTEST_DIR")));
    int n = atoi(Env("ZEPTEST_LINES"));
    for (int i = 0; i < n; ++i) {
        char buf[64];
        snprintf(buf, sizeof buf, "%s-%d-end", Env("ZEPTEST_TAG"), i);
        ExternalDeviceTrace(buf);
    }
}

TEST(LogQueueAlone, DeleteAndMoveTheLogFile) {
    if (!Env("ZEPTEST_DIR")) GTEST_SKIP() << "run by the log tests";
    std::string dir = Env("ZEPTEST_DIR");
    ASSERT_EQ(0u, SetXmlFilePath(dir.c_str()));
    auto arrived = [&](const std::string& text) {
        for (int i = 0; i < 300 && !zeptest::LogContains(dir, text); ++i) vovplat::SleepMs(10);
        return zeptest::LogContains(dir, text);
    };
    ExternalDeviceTrace("first line");
    ASSERT_TRUE(arrived("first line"));
    std::string file = dir + "/" + zeptest::LogFiles(dir).at(0);
    ASSERT_EQ(0, unlink(file.c_str()));
    ExternalDeviceTrace("after delete");
    ASSERT_TRUE(arrived("after delete"));
    ASSERT_EQ(0, rename(file.c_str(), (file + ".moved").c_str()));
    ExternalDeviceTrace("after move");
    ASSERT_TRUE(arrived("after move"));
    // Each line went to the file of that name, not to the one before.
    EXPECT_EQ(std::string::npos, zeptest::ReadFile(file).find("after delete"));
    EXPECT_EQ(std::string::npos, zeptest::ReadFile(file).find("first line"));
    // Another file renamed over its name: the next line goes into that one.
    zeptest::WriteFile(dir + "/other.txt", "");
    ASSERT_EQ(0, rename((dir + "/other.txt").c_str(), file.c_str()));
    ExternalDeviceTrace("after replace");
    ASSERT_TRUE(arrived("after replace"));
    EXPECT_NE(std::string::npos, zeptest::ReadFile(file).find("after replace"));
    EXPECT_EQ(std::string::npos, zeptest::ReadFile(file).find("after move"));
    // Its directory moved away and made again: the file is made again in it.
    std::string away = dir + ".away";
    ASSERT_EQ(0, rename(dir.c_str(), away.c_str()));
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    ExternalDeviceTrace("after directory move");
    bool made = arrived("after directory move");
    std::string moved = zeptest::ReadFile(away + file.substr(dir.size()));
    std::filesystem::remove_all(away);
    ASSERT_TRUE(made);
    EXPECT_EQ(std::string::npos, moved.find("after directory move"));
    EXPECT_EQ(std::string::npos, zeptest::ReadFile(file).find("after replace"));
}

// Direct and queued: a log file deleted or moved away between lines is made
// again by the next line.
TEST(LogQueue, DeletedOrMovedLogFileIsMadeAgain) {
    for (bool queued : {false, true}) {
        TempDir dir;
        zeptest::WriteFile(dir.file("ZEP.XML"), LogConfig(queued));
        pid_t pid = StartAlone("LogQueueAlone.DeleteAndMoveTheLogFile", {"ZEPTEST_DIR=" + dir.path()});
        EXPECT_EQ(0, WaitAlone(pid)) << (queued ? "queued" : "direct");
    }
}

// Two processes append to the same log file, one directly and one through its
// queue: neither overwrites the other.
TEST(LogQueue, TwoProcessesAppendToOneFile) {
    // Each its own configuration, both logging into the first directory.
    TempDir direct, queued;
    zeptest::WriteFile(direct.file("ZEP.XML"), LogConfig(false));
    std::string q = LogConfig(true);
    q.insert(q.find("\t</DLL>"), "\t\t<LogPath>" + direct.path() + "</LogPath>\r\n");
    zeptest::WriteFile(queued.file("ZEP.XML"), q);
    // Both continue the one file of today that exists already.
    vovplat::LocalTime lt;
    vovplat::GetLocalTime(&lt);
    char name[64];
    snprintf(name, sizeof name, "ZEPDLL_%04d_%02d_%02d_000000.TXT", lt.year, lt.month, lt.day);
    zeptest::WriteFile(direct.file(name), "");
    constexpr int kLines = 5000;
    const std::string lines = "ZEPTEST_LINES=" + std::to_string(kLines);
    pid_t a = StartAlone("LogQueueAlone.TraceLines",
                         {"ZEPTEST_DIR=" + direct.path(), "ZEPTEST_TAG=DIRECT", lines});
    pid_t b = StartAlone("LogQueueAlone.TraceLines",
                         {"ZEPTEST_DIR=" + queued.path(), "ZEPTEST_TAG=QUEUED", lines});
    EXPECT_EQ(0, WaitAlone(a));
    EXPECT_EQ(0, WaitAlone(b));
    ASSERT_EQ(1u, zeptest::LogFiles(direct.path()).size());
    std::map<std::string, int> seen;
    for (const std::string& l : zeptest::LogLines(direct.path())) {
        size_t p = l.find("] [EXTDEV  ] ");
        if (p == std::string::npos) continue;
        std::string text = l.substr(p + 13);
        ASSERT_EQ(text.size() - 4, text.find("-end")) << l;
        ++seen[text];
    }
    EXPECT_EQ(static_cast<size_t>(2 * kLines), seen.size());
    int twice = 0;
    for (const auto& kv : seen) twice += kv.second != 1;
    EXPECT_EQ(0, twice);
}

// Run by the test below in a program of its own: a thread traces in a loop
// while the program ends.
TEST(LogQueueConcurrency, ExitChildBody) {
    if (!Env("ZEPTEST_DIR")) GTEST_SKIP() << "run by TracingThreadWhileTheProgramEnds";
    ASSERT_EQ(0u, SetXmlFilePath(Env("ZEPTEST_DIR")));
    static std::atomic<int> traced{0};
    std::thread([] {
        for (int i = 0;; ++i) {
            Trace("EXIT-%d-end", i);
            traced.store(i + 1);
        }
    }).detach();
    while (traced.load() < 20000) std::this_thread::yield();
    // As when main returns: the static objects are destroyed while the thread traces.
    exit(0);
}

// The queue stops at the end of the program while another thread still
// traces: the program ends normally, and the file holds the lines in their
// order without a gap, each line whole.
TEST(LogQueueConcurrency, TracingThreadWhileTheProgramEnds) {
    for (int run = 0; run < 5; ++run) {
        TempDir dir;
        zeptest::WriteFile(dir.file("ZEP.XML"), LogConfig(true));
        int st = WaitAlone(StartAlone("LogQueueConcurrency.ExitChildBody", {"ZEPTEST_DIR=" + dir.path()}));
        ASSERT_EQ(0, st) << "run " << run;
        int next = 0;
        for (const std::string& l : zeptest::LogLines(dir.path())) {
            size_t p = l.find("EXIT-");
            if (p == std::string::npos) continue;
            ASSERT_EQ("EXIT-" + std::to_string(next) + "-end", l.substr(p)) << "run " << run;
            ++next;
        }
        EXPECT_GE(next, 20000);
    }
}
