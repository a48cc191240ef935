// Helpers shared by the tests: scratch directories and file readers.
#pragma once

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace zeptest {

// A fresh directory under /tmp, removed with its files at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Names of the log files (ZEPDLL_*.TXT) in dir, sorted.
std::vector<std::string> LogFiles(const std::string& dir);
// All log lines of dir's log files in name order, without their CR LF.
std::vector<std::string> LogLines(const std::string& dir);
// True when some log line contains the text.
bool LogContains(const std::string& dir, const std::string& text);

// A configuration file with the given log switches all on (or the default
// LOG element when allLogs is false) and no interfaces but those given as
// ready-made INTERFACE elements.
std::string ConfigXml(bool allLogs, const std::string& interfaces = "",
                      const std::string& dllExtra = "");

// Runs fn on a thread of its own; a call that does not end within the bound
// ends the process with code 3 (a hang is the fault being tested), after
// report (the test's own failure call) has run.
template <typename F, typename R>
auto WithinSeconds(int seconds, F&& fn, R&& report) -> decltype(fn()) {
    std::packaged_task<decltype(fn())()> task(std::forward<F>(fn));
    auto result = task.get_future();
    std::thread t(std::move(task));
    if (result.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        report();
        std::_Exit(3);
    }
    t.join();
    return result.get();
}

}  // namespace zeptest
